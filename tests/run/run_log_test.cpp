// Writing a run log line and reading it back; picking a run's lines out of a log.
#include "run/run_log.h"

#include <gtest/gtest.h>

#include "../support/fixture.h"

namespace {

TEST(RunLogLine, ReadsBackWhatItWrote) {
  RunRecord r;
  record_start(r);
  // Bytes a run string may hold: quotes, backslashes, control characters and bytes above 127.
  r.run_string = std::string("1\"\\\t\x01\xe9\xff", 7) + "9";
  r.threads = 7;
  r.inputs.push_back({"a.dat", 12, std::string(64, 'f'), ""});
  r.inputs.push_back({"QAB2005.dat", 0, "", "No such file or directory"});
  const std::string line = run_line(r, 1, "end-of-file during read, unit 1, file \"x\"\nsecond line",
                                    r.start + std::chrono::milliseconds(1500));
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  for (char c : line) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << int(c);

  RunLogEntry e;
  ASSERT_TRUE(parse_run_log_line(line.substr(0, line.size() - 1), &e));
  EXPECT_EQ(e.run_string, r.run_string);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.diagnostic, "end-of-file during read, unit 1, file \"x\"\nsecond line");
  EXPECT_EQ(e.threads, 7);
  EXPECT_EQ(e.start, log_time(r.start));
  EXPECT_EQ(e.end, log_time(r.start + std::chrono::milliseconds(1500)));
  ASSERT_EQ(e.inputs.size(), 2u);
  EXPECT_EQ(e.inputs[0].file, "a.dat");
  EXPECT_EQ(e.inputs[0].size, 12u);
  EXPECT_EQ(e.inputs[0].sha256, std::string(64, 'f'));
  EXPECT_EQ(e.inputs[1].error, "No such file or directory");
  EXPECT_EQ(log_time(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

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

}  // namespace
