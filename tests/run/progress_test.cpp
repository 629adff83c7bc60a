// The progress line's text and time estimate, and the thread count from RWYTOLL_THREADS.
#include "run/progress.h"

#include <gtest/gtest.h>

#include "run/threads.h"

namespace {

TEST(Progress, LineShowsAirportPeriodsShareRateAndTimeLeft) {
  struct Case {
    ProgressFigures f;
    const char* text;
  };
  const Case cases[] = {
      // clang-format off
      {{"QAB", 2, 3, 17520, 412.4, 65}, "airport QAB 2/3  17520/35040 periods  50.0%  412 with traffic/s  1m05s left"},
      {{"ABC", 1, 74, 0, 0, -1}, "airport ABC 1/74  0/35040 periods  0.0%  0 with traffic/s  -- left"},
      {{"XYZ", 74, 74, 35040, 5498.6, 0.4}, "airport XYZ 74/74  35040/35040 periods  100.0%  5499 with traffic/s  0s left"},
      {{"QAA", 9, 74, 1234, 1200, 3725}, "airport QAA 9/74  1234/35040 periods  3.5%  1200 with traffic/s  1h02m left"},
      {{"QAA", 9, 74, 1234, 1200, 59.6}, "airport QAA 9/74  1234/35040 periods  3.5%  1200 with traffic/s  1m00s left"},
      // A control byte of the code never reaches the terminal as it is.
      {{"M\x1b[", 1, 1, 0, 0, -1}, "airport M\\x1b[ 1/1  0/35040 periods  0.0%  0 with traffic/s  -- left"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(progress_text(c.f), c.text);
}

TEST(Progress, TimeLeftAssumesTheTrafficShareAndRateSoFar) {
  // 1000 periods, 250 with traffic, in 10 s: 25 per second; 4000 left hold about 1000 with traffic.
  EXPECT_DOUBLE_EQ(estimated_seconds_left(1000, 250, 4000, 10), 40);
  // With no periods left the answer is known to be 0, which must stay distinct from the negative
  // value for unknown.
  EXPECT_DOUBLE_EQ(estimated_seconds_left(1000, 250, 0, 10), 0);
  // Nothing with traffic yet, or no time measured: not known.
  EXPECT_LT(estimated_seconds_left(1000, 0, 4000, 10), 0);
  EXPECT_LT(estimated_seconds_left(0, 0, 4000, 10), 0);
  EXPECT_LT(estimated_seconds_left(1000, 250, 4000, 0), 0);
}

TEST(Progress, NotShownItCountsAndNeverDraws) {
  Progress p;
  p.shown = false;
  p.airports = 2;
  progress_airport(p, "QAA");
  progress_periods(p, 100, 10);
  progress_airport(p, "QAB");
  progress_periods(p, 5, 1);
  progress_clear(p);
  EXPECT_EQ(p.airport, 2);
  EXPECT_EQ(p.code, "QAB");
  // The count of periods done starts again at each airport, while periods and traffic add up over
  // the run: 100 + 5 and 10 + 1.
  EXPECT_EQ(p.done, 5);
  EXPECT_EQ(p.periods, 105);
  EXPECT_EQ(p.traffic, 11);
  EXPECT_FALSE(p.visible);
}

TEST(ThreadCount, UnsetOrEmptyMeansAllCoresElseAWholeNumberFrom1To1024) {
  struct Case {
    const char* setting;
    int threads;  // 0: refused
  };
  const Case cases[] = {
      // clang-format off
      {nullptr, 15}, {"", 0},     {"1", 1},    {"2", 2},  {"64", 64}, {"1024", 1024}, {"0001", 1},
      {"0", 0},      {"1025", 0}, {"-1", 0},   {"+2", 0}, {" 2", 0},  {"2 ", 0},      {"2x", 0},
      {"x", 0},      {"1.5", 0},  {"99999999999999999999", 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    int threads = -1;
    std::string refusal = thread_count(c.setting, 15, &threads);
    const std::string shown = c.setting ? c.setting : "(unset)";
    if (c.threads > 0) {
      EXPECT_EQ(refusal, "") << shown;
      EXPECT_EQ(threads, c.threads) << shown;
    } else {
      // clang-format off
      EXPECT_EQ(refusal, "RWYTOLL_THREADS must be a whole number from 1 to 1024 (the threads that compute "
                         "periods; unset for all cores), not '" + shown + "'\n");
      // clang-format on
      EXPECT_EQ(threads, -1) << shown;
    }
  }
}

}  // namespace
