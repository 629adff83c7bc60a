// Writes refused by a file size limit (`ulimit -f`) or a reader that went away (a pipe closed
// early) fail like those to a full disk: every program reports "File too large" or "Broken pipe",
// ends with status 1 and removes its temporary files; rwytoll also writes its run log line. None
// is killed by SIGXFSZ or SIGPIPE.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../support/fixture.h"
#include "../support/runs.h"
#include "output/run_log.h"

namespace {

const std::string kExport = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-export";
const std::string kReport = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-report";

// Run `program` in `cwd` with its standard output a pipe whose reader is already gone.
ProgramResult run_into_closed_pipe(const std::string& program, const std::vector<std::string>& args,
                                   const std::string& cwd) {
  const std::string err_file = cwd + "/.stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    int p[2];
    if (::chdir(cwd.c_str()) != 0 || ::pipe(p) != 0) ::_exit(120);
    ::close(p[0]);
    ::dup2(p[1], 1);
    const int e = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ::dup2(e, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProgramResult r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = read_file(err_file);
  ::unlink(err_file.c_str());
  return r;
}

// Names in `dir` that a program left behind as temporaries (beginning with '.').
std::vector<std::string> hidden_in(const std::string& dir) {
  std::vector<std::string> left;
  for (const std::string& n : list_dir(dir))
    if (n[0] == '.') left.push_back(n);
  return left;
}

TEST(WriteSignals, AFileSizeLimitIsAWriteFailureOfEveryProgram) {
  TempDir dir;
  make_sample(dir.path + "/run", "1", 100);
  const std::string run = dir.path + "/run";
  auto limited = [&](const std::string& program, const std::string& args) {
    return run_program("/bin/bash", {"-c", "ulimit -f 16 && exec \"$0\" " + args, program}, run);
  };

  ProgramResult r = limited(rwytoll_path(), "15 1 1");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("write failure, unit "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": File too large\n"), std::string::npos) << r.err;
  for (Output o : {Output::period, Output::summary, Output::trace})
    EXPECT_EQ(record_problem(o, read_file(run + "/" + output_file(o, "15"))), "");
  std::vector<RunLogEntry> log;
  std::string error;
  ASSERT_TRUE(read_run_log(run, "", &log, &error)) << error;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].status, 1);
  EXPECT_EQ(log[0].diagnostic + "\n", r.err);

  // Whole files for the tools to convert, then the same limit for them.
  for (Output o : {Output::period, Output::summary, Output::trace})
    ::unlink((run + "/" + output_file(o, "15")).c_str());
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, run).status, 0);
  ::mkdir((run + "/csv").c_str(), 0777);
  r = limited(kExport, "--run 15 --out-dir csv");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(list_dir(run + "/csv"), std::vector<std::string>{}) << "no CSV file and no temporary file is left";

  r = limited(kReport, "--out rep .");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  EXPECT_EQ(hidden_in(run + "/rep"), std::vector<std::string>{}) << "the report's temporary folder is removed";
  EXPECT_FALSE(file_exists(run + "/rep/index.html"));
}

TEST(WriteSignals, AReaderThatWentAwayIsAWriteFailureOfTheConsoleWithItsLogLine) {
  TempDir dir;
  make_sample(dir.path + "/run", "1-2", 20);
  const std::string run = dir.path + "/run";
  ProgramResult r = run_into_closed_pipe(rwytoll_path(), {"15", "1", "2"}, run);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "write failure, unit 6, file stdout: Broken pipe\n");
  std::vector<RunLogEntry> log;
  std::string error;
  ASSERT_TRUE(read_run_log(run, "", &log, &error)) << error;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].status, 1);
  EXPECT_EQ(log[0].diagnostic, "write failure, unit 6, file stdout: Broken pipe");

  // The tools that write to standard output say so too.
  r = run_into_closed_pipe(kExport, {"--run", "15", "--period"}, run);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
  r = run_into_closed_pipe(kReport, {"--out", "rep", "."}, run);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Broken pipe"), std::string::npos) << r.err;
}

}  // namespace
