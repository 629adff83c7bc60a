// The progress line of a run on a terminal: airport, periods done, rate, time left, drawn in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

// What one drawing of the progress line shows.
struct ProgressFigures {
  std::string_view code;          // airport in progress
  int airport = 0, airports = 0;  // its place in the run (1-based) and the airports of the run
  std::int64_t done = 0;          // periods of this airport applied, of NPERIOD
  double traffic_rate = 0;        // periods with traffic per second over the run so far
  double seconds_left = -1;       // estimated time left for the run; negative: not known yet
};

// The text of the progress line, without the carriage return and the clearing sequence, e.g.
// "airport QAB 2/3  17520/35040 periods  50.0%  412 with traffic/s  1m05s left".
std::string progress_text(const ProgressFigures& f);

// Time left, in seconds, for `periods_left` periods when `periods_done` periods, `traffic_done`
// of them with traffic, took `elapsed` seconds: the periods left are assumed to carry traffic in
// the same share, computed at the mean rate of periods with traffic so far. Negative when nothing
// with traffic has been done yet.
double estimated_seconds_left(std::int64_t periods_done, std::int64_t traffic_done, std::int64_t periods_left,
                              double elapsed);

// The progress of a run. When `shown` is false (standard error is not a terminal), every
// operation does nothing.
struct Progress {
  using Clock = std::chrono::steady_clock;
  bool shown = false;
  int airports = 0;  // airports of the run
  int airport = 0;   // airport in progress, 1-based
  std::string code;
  std::int64_t done = 0;     // periods of the airport in progress applied
  std::int64_t periods = 0;  // periods of the run applied
  std::int64_t traffic = 0;  // of them with traffic
  Clock::time_point start{}, drawn{};
  bool visible = false;  // the line is on the terminal now
};

// Start the progress of a run of `airports` airports, shown when standard error is a terminal.
void progress_start(Progress& p, int airports);
// The next airport, with code `code`, begins.
void progress_airport(Progress& p, std::string_view code);
// `records` more periods of the airport were applied, `traffic` of them with traffic; redraws the
// line when it was last drawn a quarter of a second ago or more.
void progress_periods(Progress& p, std::int64_t records, std::int64_t traffic);
// Take the line off the terminal (before any other output there); it comes back at the next
// redraw.
void progress_clear(Progress& p);
