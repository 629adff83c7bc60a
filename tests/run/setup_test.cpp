/*
 * Checks how command-line arguments become an eight-column run string, and how that string yields
 * the elasticity, the airport range and the output file names. The tests follow that order:
 * joining, fixed-column reading, refusal of bad values, naming. They share no state and touch no
 * files, so each can run alone.
 */
#include "run/setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TEST(GETCL, JoinsArgumentsWithSingleBlanksAndCutsAtEight) {
  struct Case {
    std::vector<std::string> args;
    const char* runstr;
  };
  // The cut at eight can change a number without an error: 15, 10, 200 leaves "15 10 20", whose
  // last airport reads as 20.
  const Case cases[] = {
      {{}, "        "},
      {{"15", "1", "74"}, "15 1 74 "},
      {{"15", "10", "20"}, "15 10 20"},
      {{"15 10 20"}, "15 10 20"},
      {{"5", "1", "74"}, "5 1 74  "},
      {{"15", "10", "200"}, "15 10 20"},
      {{"15", "1", "9"}, "15 1 9  "},
      {{"15"}, "15      "},
      {{"123456789"}, "12345678"},
      {{"1234567", "8", "9"}, "1234567 "},  // full: later arguments add only the blank
      {{"12345678", "9"}, "12345678"},
      {{"", "15"}, " 15     "},
      {{" 5", "1", "74"}, " 5 1 74 "},
      {{"15", "", "74"}, "15 74   "},  // an empty argument's trailing blanks are not kept
      {{"15 ", "1"}, "15 1    "},
  };
  for (const Case& c : cases) {
    // Old contents, shorter than the result, show that the string is replaced and padded, not
    // appended to.
    std::string S = "garbage";
    GETCL(S, c.args);
    EXPECT_EQ(S, c.runstr);
  }
}

TEST(RunString, ReadsElasticityAndRangeAndNegatesTheElasticity) {
  struct Case {
    const char* runstr;
    double elast;
    int first, last;
  };
  // Columns split 2, 3 and 3, blanks inside a number are skipped, and an elasticity without a
  // point has one implied decimal. So "5 1 74  " splits into "5 ", "1 7" and "4  ", giving -0.5,
  // 17 and 4, while "5." gives -5.0.
  const Case cases[] = {
      {"15 1 74 ", -1.5, 1, 74}, {"15 10 20", -1.5, 10, 20}, {"5 1 74  ", -0.5, 17, 4},  {"15 1 9  ", -1.5, 1, 9},
      {"-5 1 74 ", 0.5, 1, 74},  {"00 1 74 ", 0.0, 1, 74},   {"        ", 0.0, 0, 0},    {"15      ", -1.5, 0, 0},
      {"5. 1  2 ", -5.0, 1, 2},  {" 5 1 74 ", -0.5, 1, 74},  {"15-1  -2", -1.5, -1, -2},
  };
  for (const Case& c : cases) {
    // Starting at 99 proves that blank fields are stored as 0 and not left untouched.
    double e = 99;
    int a = 99, b = 99;
    ASSERT_TRUE(read_run_string(c.runstr, e, a, b).ok()) << c.runstr;
    EXPECT_EQ(e, c.elast) << c.runstr;
    EXPECT_EQ(a, c.first) << c.runstr;
    EXPECT_EQ(b, c.last) << c.runstr;
  }
  for (const char* bad : {"1a 1 74 ", "+-1 1 74", "15 1 7x ", "15 1-1  "}) {
    double e = 0;
    int a = 0, b = 0;
    IoStatus st = read_run_string(bad, e, a, b);
    EXPECT_EQ(diagnostic(st), "input conversion error, unit -1, file Internal Formatted Read") << bad;
  }
}

TEST(RunString, RefusesAnAirportRangeOutsideTheListAndElasticityZero) {
  EXPECT_EQ(run_refusal(-1.5, 1, 74), "");
  EXPECT_EQ(run_refusal(-1.5, 17, 4), "");  // empty range: nothing to do, not an error
  EXPECT_EQ(run_refusal(-1.5, 0, -5), "");
  EXPECT_EQ(run_refusal(-1.5, 74, 74), "");
  for (auto [a, b] : {std::pair{0, 0}, {0, 5}, {1, 75}, {-3, 200}}) {
    std::string r = run_refusal(-1.5, a, b);
    EXPECT_EQ(r.substr(0, r.find('\n') + 1), "airport range " + std::to_string(a) + " to " + std::to_string(b) +
                                                 " lies outside the airport list, whose positions run from 1 to 74\n");
    EXPECT_EQ(r.substr(r.find('\n') + 1), usage_line());
    EXPECT_EQ(std::count(r.begin(), r.end(), '\n'), 3);
  }
  EXPECT_EQ(run_refusal(0.0, 1, 74), "the price elasticity must not be 0\n");
  EXPECT_EQ(run_refusal(-0.0, 5, 1), "the price elasticity must not be 0\n");
  EXPECT_EQ(run_refusal(0.0, 0, 0).substr(0, 14), "airport range ");  // the range is checked first
}

TEST(RunString, OutputFileNamesKeepTheFirstTwoColumnsAsTheyStand) {
  EXPECT_EQ(period_file_name("15 1 74 "), "opt15c.tmp");
  EXPECT_EQ(summary_file_name("15 1 74 "), "opt15c.tmpp");
  // " 5" and "5 " both read as -0.5 but name different files, because the columns are copied with
  // their blanks.
  EXPECT_EQ(period_file_name(" 5 1 74 "), "opt 5c.tmp");
  EXPECT_EQ(summary_file_name("5 1 74  "), "opt5 c.tmpp");
}

}  // namespace
