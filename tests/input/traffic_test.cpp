/*
 * Checks that a traffic record yields four stamps and 24 counts, with short and malformed records
 * included, and that the file name follows from the airport code.
 */
#include "input/traffic.h"

#include <gtest/gtest.h>

TEST(PeriodRecord, ReadsTheStampsAndTheFirst24CountFields) {
  PeriodRecord p;
  std::string rec = "01 02 13 3 ";
  // Counts are two columns wide, hence the leading zero below 10.
  for (int j = 1; j <= 23; ++j) rec += (j < 10 ? "0" : "") + std::to_string(j);
  rec += " 4";
  ASSERT_TRUE(parse_period(rec, p));
  EXPECT_EQ(p.STAMP1, 1);
  EXPECT_EQ(p.STAMP2, 2);
  EXPECT_EQ(p.STAMP3, 13);
  EXPECT_EQ(p.STAMP4, 3);
  for (int j = 1; j <= 23; ++j) EXPECT_EQ(p.TRAF[j - 1], j);
  EXPECT_EQ(p.TRAF[23], 4);

  // 96 count columns: only the first 48 are read, whatever follows.
  ASSERT_TRUE(parse_period(rec + std::string(48, 'x'), p));
  EXPECT_EQ(p.TRAF[23], 4);

  // Stamps only: all counts 0. '1 ' and ' 1' are both 1; '.5' is a half.
  ASSERT_TRUE(parse_period("1   1 1  1 ", p));
  EXPECT_EQ(p.STAMP1, 1);
  EXPECT_EQ(p.STAMP2, 1);
  EXPECT_EQ(p.STAMP3, 1);
  EXPECT_EQ(p.STAMP4, 1);
  for (double n : p.TRAF) EXPECT_EQ(n, 0);
  ASSERT_TRUE(parse_period("07 04 13 2 .5 7 7", p));
  EXPECT_EQ(p.TRAF[0], 0.5);
  EXPECT_EQ(p.TRAF[1], 7);
  EXPECT_EQ(p.TRAF[2], 7);

  // Here the x lies in the first count field, columns 12-13, so the record is refused.
  EXPECT_FALSE(parse_period("07 04 13 2  x", p));
  EXPECT_EQ(traffic_file_name("ABC"), "ABC2005.dat");
}
