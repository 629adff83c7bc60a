// The built program's set-up: what it refuses, what it creates.
#include <gtest/gtest.h>

#include "../support/fixture.h"

namespace {

TEST(ProgramSetup, RefusesARangeOutsideTheListWithStatus2AndCreatesNoFile) {
  // With no arguments the run string is eight blanks, which read as elasticity 0 and range 0 to 0.
  // The range is checked before the elasticity, so this case gets the same refusal as the other
  // two.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{"15", "0", "5"}, {"15", "70", "75"}, {}}) {
    TempDir dir;
    ProgramResult r = run_program(rwytoll_path(), args, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("lies outside the airport list, whose positions run from 1 to 74\nusage: rwytoll EE FFF LLL"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(list_dir(dir.path).empty());
  }
}

TEST(ProgramSetup, RefusesElasticityZeroWithStatus2AndCreatesNoFile) {
  TempDir dir;
  ProgramResult r = run_program(rwytoll_path(), {"00", "1", "5"}, dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "the price elasticity must not be 0\n");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(ProgramSetup, EmptyRangeCreatesTheThreeOutputFilesEmpty) {
  TempDir dir;
  write_file("fcvc.tmp", "earlier\r\n");
  // The run string is "5 1 74  " and is cut by column into "5 ", "1 7" and "4  ". Blanks inside a
  // number are skipped, so the range is 17 to 4, which is empty.
  ProgramResult r = run_program(rwytoll_path(), {"5", "1", "74"}, dir.path);  // first 17, last 4
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(list_dir(dir.path), (std::vector<std::string>{"fcvc.tmp", "opt5 c.tmp", "opt5 c.tmpp"}));
  EXPECT_EQ(read_file("opt5 c.tmp"), "");
  // An output file that already exists must be opened for appending, since truncating it would
  // lose the earlier line.
  EXPECT_EQ(read_file("fcvc.tmp"), "earlier\r\n");
}

TEST(ProgramSetup, RunStringThatIsNotANumberStopsWithStatus1) {
  TempDir dir;
  ProgramResult r = run_program(rwytoll_path(), {"1x", "1", "74"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "input conversion error, unit -1, file Internal Formatted Read\n");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

}  // namespace
