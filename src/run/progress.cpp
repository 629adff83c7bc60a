/*
 * Draws one status line on standard error and estimates the time left in a run. The caller starts
 * the progress, announces an airport before reporting its periods, and clears the line before
 * other terminal output. Reports add to the counts, while drawing is limited to a terminal and to
 * one redraw per quarter second. The rate and the time left come from the run's totals; the done
 * count shown starts again at each airport.
 */
#include "run/progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "input/sizes.h"
#include "records/status.h"

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(250);

// "1h02m", "3m05s", "12s".
std::string duration_text(double seconds) {
  // Rounded before the form is chosen, so 59.6 becomes 60 and prints as "1m00s", not "60s".
  const long s = std::lround(seconds);
  char buf[48];
  // 3725 gives 3725 / 3600 = 1 and 125 / 60 = 2, hence "1h02m"; the 5 seconds are dropped.
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ldh%02ldm", s / 3600, s % 3600 / 60);
  else if (s >= 60)
    std::snprintf(buf, sizeof buf, "%ldm%02lds", s / 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lds", s);
  return buf;
}

// Write all of `text` to standard error; a failure leaves the terminal as it is.
void put(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::string progress_text(const ProgressFigures& f) {
  char buf[160];
  const double percent = 100.0 * static_cast<double>(f.done) / NPERIOD;
  // A control byte of the code (an escape sequence, say) is shown escaped, never sent to the terminal.
  const std::string code = escaped(f.code);
  std::snprintf(buf, sizeof buf, "airport %.*s %d/%d  %lld/%d periods  %.1f%%  %.0f with traffic/s  ",
                static_cast<int>(code.size()), code.data(), f.airport, f.airports, static_cast<long long>(f.done),
                NPERIOD, percent, f.traffic_rate);
  std::string s = buf;
  s += f.seconds_left < 0 ? std::string("--") : duration_text(f.seconds_left);
  s += " left";
  return s;
}

double estimated_seconds_left(std::int64_t periods_done, std::int64_t traffic_done, std::int64_t periods_left,
                              double elapsed) {
  // -1 is what progress_text shows as "--"; the tests also keep the divisions below from a zero
  // divisor.
  if (traffic_done <= 0 || periods_done <= 0 || !(elapsed > 0)) return -1;
  // With 1000 periods done, 400 of them with traffic, in 10 s and 2000 left: share 0.4, rate 40
  // per second, 2000 * 0.4 / 40 = 20 s.
  const double share = static_cast<double>(traffic_done) / static_cast<double>(periods_done);
  const double rate = static_cast<double>(traffic_done) / elapsed;
  return static_cast<double>(periods_left) * share / rate;
}

void progress_start(Progress& p, int airports) {
  p = Progress{};
  p.shown = ::isatty(STDERR_FILENO) == 1;
  p.airports = airports;
  // Counting the start as a drawing holds the first line back for a quarter of a second, so a
  // shorter run draws nothing.
  p.start = p.drawn = Progress::Clock::now();
}

void progress_airport(Progress& p, std::string_view code) {
  ++p.airport;
  p.code = code;
  p.done = 0;
}

void progress_periods(Progress& p, std::int64_t records, std::int64_t traffic) {
  // Counted before the tests below, so that reports which draw nothing still enter the next
  // drawing.
  p.done += records;
  p.periods += records;
  p.traffic += traffic;
  if (!p.shown) return;
  const Progress::Clock::time_point now = Progress::Clock::now();
  if (now - p.drawn < kRedrawEvery) return;
  p.drawn = now;
  const double elapsed = std::chrono::duration<double>(now - p.start).count();
  const std::int64_t total = static_cast<std::int64_t>(p.airports) * NPERIOD;
  ProgressFigures f;
  f.code = p.code;
  f.airport = p.airport;
  f.airports = p.airports;
  f.done = p.done;
  f.traffic_rate = elapsed > 0 ? static_cast<double>(p.traffic) / elapsed : 0;
  f.seconds_left = estimated_seconds_left(p.periods, p.traffic, total - p.periods, elapsed);
  // The carriage return lets the new text overwrite the old, and the closing sequence erases what
  // a longer earlier line leaves behind.
  put("\r" + progress_text(f) + "\x1b[K");
  p.visible = true;
}

void progress_clear(Progress& p) {
  if (!p.visible) return;
  put("\r\x1b[K");
  p.visible = false;
}
