// rwytoll's notices on standard error: a run string that reads otherwise than its arguments look,
// and a summary file that already holds lines of the run's airports. Standard output, the files
// and the exit status stay those of the run without them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "../support/runs.h"

namespace {

const char* kNotice = "rwytoll: notice: ";

// The cases of tests/run/run_strings.txt: arguments with every text their notice must hold
// (none: no notice).
std::map<std::vector<std::string>, std::vector<std::string>> run_string_cases() {
  std::ifstream in(RWYTOLL_SOURCE_DIR "/tests/run/run_strings.txt");
  std::map<std::vector<std::string>, std::vector<std::string>> cases;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t sep = line.find(" => ");
    if (sep == std::string::npos) continue;
    std::vector<std::string> args;
    const std::string left = line.substr(0, sep);
    if (left != "(none)") {
      std::istringstream parts(left);
      for (std::string a; std::getline(parts, a, '|');) args.push_back(a);
    }
    std::vector<std::string>& texts = cases[args];
    if (line.substr(sep + 4) != "-") texts.push_back(line.substr(sep + 4));
  }
  return cases;
}

TEST(Notice, RunStringsThatReadOtherwiseThanTheyLookAreExplainedOnStandardError) {
  TempDir dir;
  write_tables();
  const auto cases = run_string_cases();
  ASSERT_GT(cases.size(), 20u);
  for (const auto& [args, texts] : cases) {
    std::string shown;
    for (const std::string& a : args) shown += "'" + a + "' ";
    SCOPED_TRACE(shown);
    ProgramResult r = run_program(rwytoll_path(), args, dir.path);
    EXPECT_EQ(r.out.find("notice"), std::string::npos);
    if (texts.empty()) {
      EXPECT_EQ(r.err.find(kNotice), std::string::npos) << r.err;
      continue;
    }
    // The notice comes first, once, before any diagnostic of the run.
    EXPECT_EQ(r.err.rfind(kNotice, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find(kNotice, 1), std::string::npos) << r.err;
    for (const std::string& t : texts) EXPECT_NE(r.err.find(t), std::string::npos) << t << "\nin:\n" << r.err;
  }
}

// A summary file that already holds lines of the run's airports is said before the run, with the
// run log lines of the runs that wrote them; other elasticities and other airports are not.
TEST(Notice, EarlierResultsOfTheRunsAirportsAreNamedWithTheirRunLogLines) {
  TempDir dir;
  make_sample(dir.path, "1-3", 20);
  std::string codes[4];
  {
    std::ifstream alpha("alphabyapt.dat");
    for (int k = 1; k <= 3; ++k) std::getline(alpha, codes[k]), codes[k].resize(3);
  }
  ProgramResult first = run_program(rwytoll_path(), {"15", "1", "2"}, dir.path);
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(run_program(rwytoll_path(), {"20", "1", "2"}, dir.path).err, "");  // other files
  EXPECT_EQ(run_program(rwytoll_path(), {"15", "3", "3"}, dir.path).err, "");  // other airports
  const std::string summary = read_file("opt15c.tmpp");

  ProgramResult again = run_program(rwytoll_path(), {"15", "2", "3"}, dir.path);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "processing airport " + codes[2] + "\r\nprocessing airport " + codes[3] + "\r\n");
  EXPECT_EQ(again.err, std::string(kNotice) + "'opt15c.tmpp' already holds 2 summary lines for airports of this run: " +
                           codes[2] + ", " + codes[3] +
                           "\n"
                           "  written by the runs on lines 1, 3 of rwytoll-runs.log\n"
                           "  this run appends after them, so 'opt15c.tmp', 'opt15c.tmpp' and 'fcvc.tmp' will hold "
                           "several runs\n"
                           "  keep each study in a folder of its own\n");
  EXPECT_EQ(read_file("opt15c.tmpp").substr(0, summary.size()), summary);  // appended after, as ever
}

// A summary file or run log that is not a regular file is never read (a FIFO would wait for a
// writer): the run goes on to its own refusal of such an output, and says nothing else.
TEST(Notice, EarlierResultsAreNeverWaitedForInAFifo) {
  TempDir dir;
  make_sample(dir.path, "1", 20);
  ASSERT_EQ(::mkfifo("opt15c.tmpp", 0644), 0);
  ProgramResult r = run_program(rwytoll_path(), {"15", "1", "1"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "open failure, unit 3, file opt15c.tmpp: not a regular file\n");
  ::unlink("opt15c.tmpp");
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, dir.path).status, 0);
  ::rename("rwytoll-runs.log", "runs.log");
  ASSERT_EQ(::mkfifo("rwytoll-runs.log", 0644), 0);
  r = run_program(std::string(RWYTOLL_BIN_DIR) + "/rwytoll-check", {"15", "1", "1"}, dir.path);
  EXPECT_NE(r.out.find("already holds 1 summary line"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("rwytoll-runs.log names no run of these airports that wrote it"), std::string::npos) << r.out;
}

}  // namespace
