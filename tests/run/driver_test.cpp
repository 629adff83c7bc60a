// The airport loop with a recording model in place of the pricing model.
#include "run/driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "records/channels.h"

namespace {

struct Call {
  char what;  // 's' start, 'p' period, 'e' end
  int IAPT;
  int stamp3 = 0;
  double CAPAC = 0, TRAFSUM = 0;
};

class Driver : public ::testing::Test {
 protected:
  Driver() {
    T->ref.APTCODE[7] = "ABC";
    T->ELAST = -1.5;
    T->cap.RWYCAP[static_cast<std::size_t>(code_slot("ABC"))] = 42;
    init_period_loop(loop, 0);
    model.airport_start = [this](int IAPT) {
      calls.push_back({'s', IAPT});
      return &ap;
    };
    model.compute = [this](const PeriodInputs& in, NumContext&, PeriodResult& r) {
      EXPECT_EQ(in.ap, &ap);
      EXPECT_EQ(in.ELAST, T->ELAST);
      r.TRAFSUM = in.TRAFSUM;
      r.DELAY0 = in.CAPAC;
    };
    model.apply = [this](int IAPT, const PeriodRecord& P, const PeriodResult& r) {
      calls.push_back({'p', IAPT, P.STAMP3, r.DELAY0, r.TRAFSUM});
      return IoStatus{};
    };
    model.airport_end = [this](int IAPT) {
      calls.push_back({'e', IAPT});
      return IoStatus{};
    };
  }
  void TearDown() override { close_all_channels(); }
  TempDir dir;
  std::unique_ptr<RunTables> T = std::make_unique<RunTables>();
  AirportInputs ap;
  ModelCalls model;
  PeriodLoop loop;
  std::vector<Call> calls;
};

TEST_F(Driver, HandsOnlyPeriodsWithTrafficToTheModel) {
  write_traffic(
      "ABC", NPERIOD,
      {{3, " 1 2 3"}, {4, " 5-5"}, {5, ".5"}, {6, std::string(46, ' ') + "10"}, {7, std::string(48, ' ') + " 9"}});
  ASSERT_TRUE(run_airport(*T, 7, model, loop).ok());
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].what, 's');
  EXPECT_EQ(calls[1].what, 'p');
  EXPECT_EQ(calls[1].stamp3, 0);
  EXPECT_EQ(calls[1].TRAFSUM, 6);
  EXPECT_EQ(calls[1].CAPAC, 42);
  EXPECT_EQ(calls[2].TRAFSUM, 0.5);  // the period of 5 and -5 is skipped
  EXPECT_EQ(calls[3].TRAFSUM, 10);   // category 24; period 7 counts only in the unread 25th field
  EXPECT_EQ(calls[4].what, 'e');
  EXPECT_EQ(calls[4].IAPT, 7);
}

TEST_F(Driver, ReadsExactlyAYearOfPeriods) {
  write_traffic("ABC", NPERIOD - 1);
  IoStatus st = run_airport(*T, 7, model, loop);
  EXPECT_EQ(diagnostic(st), "end-of-file during read, unit 1, file ABC2005.dat");
  ASSERT_EQ(calls.size(), 1u);  // started, never ended: no summary for a short file

  // Unit 1 still holds the file: the same airport again reads on past its end at once.
  calls.clear();
  write_traffic("ABC", NPERIOD, {{NPERIOD, " 1"}});
  close_channel(INPUT_UNIT);
  ASSERT_TRUE(run_airport(*T, 7, model, loop).ok());
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].stamp3, 23);
  calls.clear();
  EXPECT_EQ(run_airport(*T, 7, model, loop).code, IoCode::end_of_file);
  EXPECT_EQ(calls.size(), 1u);
}

// Many batches in flight on all cores: each period is applied once, in period order, with the
// result computed from its own record, and nothing is applied after the first failure, whether
// a read or an apply meets it.
TEST_F(Driver, AppliesInPeriodOrderUpToTheFirstFailure) {
  std::vector<int> order;
  model.compute = [](const PeriodInputs& in, NumContext&, PeriodResult& r) {
    // Some periods take long, so that later batches finish first and the reading runs ahead.
    if (static_cast<int>(in.rec.TRAF[0]) % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    r.TRAFSUM = in.TRAFSUM;
    r.XOPT1 = in.rec.TRAF;
  };
  int fail_at = 0;
  model.apply = [&](int, const PeriodRecord& P, const PeriodResult& r) {
    EXPECT_EQ(r.XOPT1, P.TRAF);
    order.push_back(static_cast<int>(P.TRAF[0]));
    if (static_cast<int>(order.size()) == fail_at) return IoStatus::failure(IoCode::halt, 0, "");
    return IoStatus{};
  };
  // Period p carries the count p in category 1, or nothing when p is a multiple of 3.
  auto counts = [](int records) {
    std::map<int, std::string> c;
    char buf[8];
    for (int p = 1; p <= records; ++p) {
      if (p % 3 == 0) continue;
      std::snprintf(buf, sizeof buf, "%2d", p % 97 + 1);
      c[p] = buf;
    }
    return c;
  };
  auto expected = [](int periods) {
    std::vector<int> v;
    for (int p = 1; p <= periods; ++p)
      if (p % 3 != 0) v.push_back(p % 97 + 1);
    return v;
  };
  struct Case {
    int apply_fails_at;  // the n-th applied period fails (0: none)
    int bad_record;      // record that is not a number (0: none)
    IoCode code;
    int applied_records;  // records whose periods are applied
  };
  const Case cases[] = {
      {0, 0, IoCode::ok, NPERIOD},
      {5000, 0, IoCode::halt, 7499},  // the 5000th period with traffic is record 7499
      {0, 9001, IoCode::conversion_error, 9000},
      {6000, 9001, IoCode::halt, 8999},
  };
  for (const Case& c : cases) {
    std::map<int, std::string> traffic = counts(NPERIOD);
    if (c.bad_record > 0) traffic[c.bad_record] = " x";
    write_traffic("ABC", NPERIOD, traffic);
    close_channel(INPUT_UNIT);
    order.clear();
    calls.clear();
    fail_at = c.apply_fails_at;
    IoStatus st = run_airport(*T, 7, model, loop);
    EXPECT_EQ(st.code, c.code) << c.applied_records;
    EXPECT_EQ(order, expected(c.applied_records));
    EXPECT_EQ(calls.size(), c.code == IoCode::ok ? 2u : 1u);  // start, and the end only without failure
  }
}

// A computation that stops leaves its context in the middle of a routine; the next period that
// thread computes gets a fresh one. Here the applying side lets every period through.
TEST_F(Driver, AContextThatAStopLeftBehindIsNotUsedAgain) {
  std::map<int, std::string> traffic;
  for (int p = 1; p <= 3000; ++p) traffic[p] = p % 2 ? " 1" : " 2";
  write_traffic("ABC", NPERIOD, traffic);
  std::atomic<int> dirty{0}, stops{0};
  model.compute = [&](const PeriodInputs& in, NumContext& ctx, PeriodResult& r) {
    if (ctx.err.level != 1) ++dirty;
    if (in.rec.TRAF[0] == 2) {
      ctx.err.level = 2;
      r.stopped = true;
      ++stops;
    }
  };
  model.apply = [](int, const PeriodRecord&, const PeriodResult&) { return IoStatus{}; };
  ASSERT_TRUE(run_airport(*T, 7, model, loop).ok());
  EXPECT_GT(stops.load(), 100);
  EXPECT_EQ(dirty.load(), 0);
}

}  // namespace
