/*
 * Runs the checks in the order of the run and sums up their findings. One CheckedInputs is filled
 * step by step: the reference files give the airport codes that the run string may need, and the
 * run string decides whether airports and outputs are looked at. The outputs come last because
 * their check needs the count of periods with traffic.
 */
#include "check/check.h"

#include <cmath>
#include <cstdlib>
#include <memory>

#include "check/formula.h"
#include "check/inputs.h"
#include "records/channels.h"
#include "run/threads.h"

namespace {

std::string plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string duration(double seconds) {
  char buf[64];
  // The negated comparison also catches NaN, so lround below gets only numbers it can hold.
  if (!(seconds < 3.6e9)) return "more than a million hours";
  if (seconds < 60) {
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  } else if (seconds < 3600) {
    // Rounding comes before the split, so the seconds part never shows 60: 119.6 becomes 120,
    // shown as "2 min 00 s".
    long s = std::lround(seconds);
    std::snprintf(buf, sizeof buf, "%ld min %02ld s", s / 60, s % 60);
  } else {
    long m = std::lround(seconds / 60);
    std::snprintf(buf, sizeof buf, "%ld h %02ld min", m / 60, m % 60);
  }
  return buf;
}

}  // namespace

CheckTotals check_run(std::span<const std::string> args, bool all, std::FILE* out) {
  ProblemLog log;
  log.out = out;
  log.all = all;

  // A thread count the run refuses stops it before it reads anything.
  int threads = 0;
  const std::string refused = thread_count(std::getenv("RWYTOLL_THREADS"), available_cores(), &threads);
  if (!refused.empty())
    report_error(log, "environment", 0, refused.substr(0, refused.size() - 1) + ": the run refuses to start");

  auto in = std::make_unique<CheckedInputs>();
  check_capacity(log, *in);
  check_reference(log, *in);
  check_run_string(log, *in, args);
  if (in->range_ok) {
    // Lives outside the loop because an airport that repeats the previous code reads on in the
    // file still open; restarting the count would give its problems wrong record numbers.
    long records = 0;
    for (int k = in->IAPT1; k <= in->IAPT2; ++k) {
      if (!in->code_read[k]) continue;  // "alphabyapt.dat" is short: reported
      ++in->airports;
      check_formula_code(log, *in, k);
      check_airport(log, *in, k, &records);
    }
    close_channel(INPUT_UNIT);
  }
  if (in->opens) check_outputs(log, *in);
  return CheckTotals{log.errors, log.warnings, in->airports, in->periods};
}

std::string closing_line(const CheckTotals& t, double rate) {
  return "rwytoll-check: " + plural(t.errors, "error", "errors") + ", " + plural(t.warnings, "warning", "warnings") +
         ", " + plural(t.airports, "airport", "airports") + " checked, " +
         plural(t.periods, "period with traffic", "periods with traffic") + "; estimated run time " +
         duration(static_cast<double>(t.periods) / rate) + " at " + number(rate) + " periods with traffic per second\n";
}
