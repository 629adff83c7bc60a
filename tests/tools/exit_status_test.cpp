// Each program's exit status says whether its own output arrived: standard output on a full
// device is a failure with a message on standard error; standard output closed (opened on
// /dev/null in its place) is no failure.
#include <gtest/gtest.h>

#include "../support/fixture.h"
#include "../support/runs.h"

namespace {

struct Case {
  std::string program;  // in the build folder
  std::string args;
  std::string full_says;  // standard error with standard output on /dev/full
};

TEST(ExitStatus, StandardOutputOnAFullDeviceFailsWithAMessageAndClosedIsNoFailure) {
  TempDir dir;
  make_sample(dir.path + "/run", "1", 20);
  const std::string run = dir.path + "/run";
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, run).status, 0);
  const std::string nospace = "No space left on device\n";
  const Case cases[] = {
      {"rwytoll-check", "15 1 1", "rwytoll-check: the report did not reach standard output: " + nospace},
      {"rwytoll-report", "--out rep .",
       "rwytoll-report: the report is in place, but the path of its page did not reach standard output: " + nospace},
      {"rwytoll-export", "--names 15", "rwytoll-export: the names did not reach standard output: " + nospace},
      {"rwytoll-export", "--run 15 --period", "rwytoll-export: cannot write standard output: " + nospace},
      {"rwytoll", "20 1 1", "write failure, unit 6, file stdout: " + nospace},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args);
    const std::string prog = std::string(RWYTOLL_BIN_DIR) + "/" + c.program;
    ProgramResult full = run_program("/bin/sh", {"-c", "exec \"$0\" " + c.args + " >/dev/full", prog}, run);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, c.full_says);
    ProgramResult closed = run_program("/bin/sh", {"-c", "exec \"$0\" " + c.args + " >&-", prog}, run);
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.err, "");
  }
}

}  // namespace
