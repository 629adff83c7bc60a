/*
 * Pins sampled table entries to exact doubles, so a constant written as a double literal rather
 * than a widened float fails.
 */
#include "input/builtin.h"

#include <gtest/gtest.h>

TEST(BuiltinTables, HoldTheSinglePrecisionValuesWidenedToDouble) {
  EXPECT_EQ(CATADD[1], 486.3699951171875);
  EXPECT_EQ(CATADD[2], 366.79998779296875);
  EXPECT_EQ(CATADD[24], 276.1600036621094);
  EXPECT_EQ(CATEXP[1], 4.928409099578857);
  EXPECT_EQ(CATEXP[2], 0.09376099705696106);
  EXPECT_EQ(CATEXP[25], -0.10037799924612045);
  EXPECT_EQ(SIZFAC[0], 0.9399999976158142);
  EXPECT_EQ(SIZFAC[4], 1.5800000429153442);
  int zeros = 0, most = 0;
  for (int j = 1; j <= 24; ++j) {
    zeros += CATEXP[j + 1] == 0;
    most += CATADD[j] == CATADD[2];
  }
  EXPECT_EQ(zeros, 7);
  EXPECT_EQ(most, 10);
  // These seven distinct entries account for all the zeros counted above.
  for (int j : {2, 6, 12, 15, 18, 19, 23}) EXPECT_EQ(CATEXP[j + 1], 0) << j;
}
