/*
 * Checks how three-character codes map to table slots and how runway capacities are loaded from
 * fixed-column records. The fixture tests write runways.sum, load it into a table and query it by
 * code. TearDown closes the channels because a failed load leaves unit 1 open, which would
 * otherwise carry over into the next test.
 */
#include "input/capacity.h"

#include <gtest/gtest.h>

#include <memory>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "records/channels.h"

namespace {

TEST(CodeIndex, AddressesEveryCodeOfZeroToZAndNothingElse) {
  EXPECT_EQ(code_slot("000"), 0);
  // The characters '0' to 'Z' are 43 consecutive ASCII codes, so a code is a three-digit number in
  // base 43, first character most significant: "010" is 1 * 43 + 0 = 43.
  EXPECT_EQ(code_slot("ZZZ"), 43 * 43 * 43 - 1);
  EXPECT_EQ(code_slot("001"), 1);
  EXPECT_EQ(code_slot("010"), 43);
  EXPECT_GE(code_slot("@:?"), 0);  // the signs between '9' and 'A' are code characters
  for (const char* bad : {"AB ", " AB", "abc", "AB[", "A/B", "AB", "ABCD", ""}) EXPECT_EQ(code_slot(bad), -1) << bad;
}

class Capacity : public ::testing::Test {
 protected:
  void TearDown() override { close_all_channels(); }
  TempDir dir;
  std::unique_ptr<CapacityTable> t = std::make_unique<CapacityTable>();
};

TEST_F(Capacity, LaterRecordsWinAndBlankOrShortFieldsGiveZero) {
  // The number sits in columns 9-13. ABC appears twice to show overwriting, and the second BLK
  // record, which ends before column 9, replaces the 7 with 0.
  write_records("runways.sum", {"ABC     00010", "ABC        20", "123         5", "BLK         7", "BLK", "",
                                "abc        33", " AB        44", "NUL          ", "SHO     1", "X Y     55"});
  ASSERT_TRUE(load_capacity(*t).ok());
  EXPECT_EQ(capacity_of(*t, "ABC"), 20);
  EXPECT_EQ(capacity_of(*t, "123"), 5);
  EXPECT_EQ(capacity_of(*t, "BLK"), 0);
  EXPECT_EQ(capacity_of(*t, "NUL"), 0);
  EXPECT_EQ(capacity_of(*t, "SHO"), 1);  // columns 9-13 read as '1' and blanks
  EXPECT_EQ(capacity_of(*t, "abc"), 0);  // codes outside '0'..'Z' have no entry
  EXPECT_EQ(capacity_of(*t, "ABD"), 0);
  EXPECT_FALSE(channel_is_open(INPUT_UNIT));
}

TEST_F(Capacity, ReadsAtMostTenThousandRecords) {
  // LST is record 10000, the last one read. The three records pushed after it would add BBB,
  // change AAA to 9 and fail conversion if the limit were one or more too high.
  std::vector<std::string> recs(10000, "AAA         1");
  recs.back() = "LST         3";
  recs.push_back("BBB         5");
  recs.push_back("AAA         9");
  recs.push_back("garbage record xx");
  write_records("runways.sum", recs);
  ASSERT_TRUE(load_capacity(*t).ok());
  EXPECT_EQ(capacity_of(*t, "AAA"), 1);
  EXPECT_EQ(capacity_of(*t, "LST"), 3);
  EXPECT_EQ(capacity_of(*t, "BBB"), 0);
}

TEST_F(Capacity, FailuresNameTheFile) {
  EXPECT_EQ(diagnostic(load_capacity(*t)), "file not found, unit 1, file runways.sum");
  write_records("runways.sum", {"ABC        10", "DEF       1x0"});
  EXPECT_EQ(diagnostic(load_capacity(*t)), "input conversion error, unit 1, file runways.sum");
  close_channel(INPUT_UNIT);  // a failed load leaves unit 1 where it failed (the run stops there)
  // Even a record that is passed over must hold a number.
  write_records("runways.sum", {"abc       1x0"});
  EXPECT_EQ(load_capacity(*t).code, IoCode::conversion_error);
  close_channel(INPUT_UNIT);
  // A file without records is no error.
  write_file("runways.sum", "");
  EXPECT_TRUE(load_capacity(*t).ok());
}

}  // namespace
