// Writing a run log line and reading it back.
#include <gtest/gtest.h>

#include "output/run_log.h"
#include "run/provenance.h"

namespace {

TEST(RunLogLine, ReadsBackWhatItWrote) {
  RunRecord r;
  record_start(r);
  // Bytes a run string may hold: quotes, backslashes, control characters and bytes above 127.
  r.run_string = std::string("1\"\\\t\x01\xe9\xff", 7) + "9";
  r.threads = 7;
  r.inputs.push_back({"a.dat", 12, std::string(64, 'f'), ""});
  // An input that could not be read has size 0, no digest and the reason as its error.
  r.inputs.push_back({"QAB2005.dat", 0, "", "No such file or directory"});
  // The end time is passed in, so the test does not depend on the clock.
  const std::string line = run_line(r, 1, "end-of-file during read, unit 1, file \"x\"\nsecond line",
                                    r.start + std::chrono::milliseconds(1500));
  ASSERT_EQ(line.back(), '\n');
  // The diagnostic holds a line break of its own. It must be written escaped, since a raw one
  // would split the record into two log lines.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  for (char c : line) EXPECT_TRUE(c == '\n' || (c >= ' ' && c <= '~')) << int(c);

  RunLogEntry e;
  // The parser takes the line without its line end.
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
  // The clock's epoch fixes the format: UTC, with milliseconds always written as three digits.
  EXPECT_EQ(log_time(std::chrono::system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
}

}  // namespace
