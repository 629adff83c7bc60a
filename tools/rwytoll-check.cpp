// rwytoll-check: reads every input a run of rwytoll would read and reports every problem at once.
//
//   rwytoll-check [--rate N] [--all] EE FFF LLL
//
// Run it with the arguments of the run, in the run's folder. It writes one line per problem on
// standard output as `file:record: error: message` or `file:record: warning: message` (the checks
// and what they report are src/check/check.h), and a last line that sums up: errors, warnings,
// airports checked, periods with traffic and an estimate of the run time. Exit status: 1 when there
// is an error or the report could not be written (said on standard error), 0 otherwise, 2 for a
// wrong command line. --all shows every line of a kind of problem
// that repeats within a file, not only its first 10; --rate N sets the rate of the estimate in
// periods with traffic per second.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "check/check.h"
#include "check/options.h"
#include "records/streams.h"
#include "run/habits.h"
#include "run/threads.h"

namespace {

// Periods with traffic that one thread computes per second, and the share of that rate each
// further thread adds: both measured with `scripts/bench-macro build all` (the one-thread line, and
// the speedup at all cores divided by the cores) on an idle development machine. Measure again and
// update both when the period computation gets measurably faster or slower; doc/performance.md
// holds the figures and the machine. --rate N overrides the estimate's rate.
constexpr double kPeriodsPerSecond = 2520;
constexpr double kParallelShare = 0.92;

// The rate of a whole run on the threads it will use (one when RWYTOLL_THREADS is refused).
double run_rate() {
  int threads = 1;
  if (!thread_count(std::getenv("RWYTOLL_THREADS"), available_cores(), &threads).empty()) threads = 1;
  return threads == 1 ? kPeriodsPerSecond : kPeriodsPerSecond * threads * kParallelShare;
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-check");
  const std::string usage = check_usage(kPeriodsPerSecond);
  if (int st = answer_habits(argc, argv, "rwytoll-check", usage); st >= 0) return st;
  CheckOptions o;
  o.rate = run_rate();
  std::string why;
  if (!parse_check_options(argc, argv, &o, &why)) return usage_error("rwytoll-check", why, usage);
  const CheckTotals t = check_run(o.args, o.all, stdout);
  std::fputs(closing_line(t, o.rate).c_str(), stdout);
  if (const std::string lost = finish_standard_output(); !lost.empty()) {
    std::fprintf(stderr, "rwytoll-check: the report did not reach standard output: %s\n", lost.c_str());
    return 1;
  }
  return t.errors > 0 ? 1 : 0;
}
