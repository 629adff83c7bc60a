// The airport loop with a recording model in place of the pricing model.
#include "run/driver.h"

#include <gtest/gtest.h>

#include <memory>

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
    T->cap.RWYCAP[static_cast<std::size_t>(code_slot("ABC"))] = 42;
    model.airport_start = [this](int IAPT) { calls.push_back({'s', IAPT}); };
    model.period = [this](int IAPT, const PeriodRecord& P, double CAPAC, double TRAFSUM) {
      calls.push_back({'p', IAPT, P.STAMP3, CAPAC, TRAFSUM});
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
  ModelCalls model;
  std::vector<Call> calls;
};

TEST_F(Driver, HandsOnlyPeriodsWithTrafficToTheModel) {
  write_traffic("ABC", NPERIOD, {{3, " 1 2 3"}, {4, " 5-5"}, {5, ".5"}, {6, std::string(46, ' ') + "10"},
                                 {7, std::string(48, ' ') + " 9"}});
  ASSERT_TRUE(run_airport(*T, 7, model).ok());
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
  IoStatus st = run_airport(*T, 7, model);
  EXPECT_EQ(diagnostic(st), "end-of-file during read, unit 1, file ABC2005.dat");
  ASSERT_EQ(calls.size(), 1u);  // started, never ended: no summary for a short file

  // Unit 1 still holds the file: the same airport again reads on past its end at once.
  calls.clear();
  write_traffic("ABC", NPERIOD, {{NPERIOD, " 1"}});
  close_channel(1);
  ASSERT_TRUE(run_airport(*T, 7, model).ok());
  EXPECT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].stamp3, 23);
  calls.clear();
  EXPECT_EQ(run_airport(*T, 7, model).code, IoCode::end_of_file);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
