// Reading the run log: what is one line and what is not; picking a run's lines out of a log.
#include "output/run_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../support/fixture.h"

namespace {

TEST(RunLogLine, RefusesWhatIsNotOneObject) {
  RunLogEntry e;
  for (const char* bad : {"", "{", "{\"program\":\"rwytoll\",\"inputs\":[{\"file\":\"a\"}", "[]", "{} x",
                          "{\"a\":\"\\q\"}", "{\"a\":tru}", "{\"a\":\"\x01\"}"})
    EXPECT_FALSE(parse_run_log_line(bad, &e)) << bad;
  std::string deep(100, '[');
  EXPECT_FALSE(parse_run_log_line("{\"a\":" + deep + "}", &e));
  // Fields it does not know, of any kind, are passed over.
  ASSERT_TRUE(parse_run_log_line("{\"later\":{\"x\":[1,null,true]},\"status\":0,\"run_string\":\"15 1 2\"}", &e));
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.run_string, "15 1 2");
}

TEST(RunLogRead, GivesTheLinesOfOneRunInFileOrder) {
  TempDir dir;
  std::vector<RunLogEntry> e;
  std::string error;
  ASSERT_TRUE(read_run_log(dir.path, "15", &e, &error));  // no log: files of an older build
  EXPECT_TRUE(e.empty());
  write_file(RUN_LOG,
             "{\"run_string\":\"15 1 2  \",\"pid\":1}\n"
             "{\"run_string\":\"20 1 2  \",\"pid\":2}\n"
             "{\"run_string\":\"15 3 3  \",\"pid\":3}\n"
             "{\"run_string\":\"15 4 4  \",\"pid\"\n"  // cut off by a killed writer
             "{\"run_string\":\" 5 1 1  \",\"pid\":5}\n"
             "{\"program\":\"rwytoll\",\"run_string\":\"15 5 5  \",\"inp"  // cut, then a whole line after it
             "{\"program\":\"rwytoll\",\"run_string\":\"15 6 6  \",\"pid\":7}\n"
             "{\"program\":\"rwytoll-spread\",\"run_string\":\"15 1 3  \",\"pid\":6}");
  int skipped = 0;
  ASSERT_TRUE(read_run_log(dir.path, "15", &e, &error, &skipped));
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].pid, 1);
  EXPECT_EQ(e[1].pid, 3);
  EXPECT_EQ(e[2].pid, 7);
  EXPECT_EQ(e[2].run_string, "15 6 6  ");
  EXPECT_EQ(e[3].pid, 6);
  EXPECT_EQ(e[3].program, "rwytoll-spread");
  EXPECT_EQ(skipped, 2);
  ASSERT_TRUE(read_run_log(dir.path, " 5", &e, &error));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].pid, 5);
  ASSERT_TRUE(read_run_log(dir.path, "", &e, &error));
  EXPECT_EQ(e.size(), 6u);
}

// A log that is not a regular file is refused at once, never waited on.
TEST(RunLogRead, RefusesALogThatIsNotARegularFile) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(RUN_LOG, 0644), 0);
  std::vector<RunLogEntry> e;
  std::string error;
  EXPECT_FALSE(read_run_log(dir.path, "15", &e, &error));
  EXPECT_EQ(error, "cannot read " + dir.path + "/" + RUN_LOG + ": not a regular file");
}

}  // namespace
