// A run under the limits of its process: a memory limit (`ulimit -v`) or a process limit
// (`ulimit -u`) that leaves fewer threads than asked for gives the same bytes on fewer threads, and
// one that leaves too little memory stops the run with status 1, a diagnostic saying what it was
// doing and its run log line; never an abort.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "../support/fixture.h"
#include "../support/runs.h"
#include "output/run_log.h"

namespace {

// The sanitizers reserve far more address space than any limit here leaves, and need threads of
// their own at the end; their builds are not run under such limits.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

constexpr Output kOutputs[] = {Output::period, Output::summary, Output::trace};

std::string outputs_of(const std::string& dir) {
  std::string all;
  for (Output o : kOutputs) all += read_file(dir + "/" + output_file(o, "15")) + "|";
  return all;
}

std::string last_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const std::size_t lf = t.rfind('\n');
  return lf == std::string::npos ? t : t.substr(lf + 1);
}

// A run limited by `limit` (the arguments of the shell's ulimit) in a fresh copy of `data`: status
// 0 with the bytes of the unlimited run, or status 1 with a diagnostic and, once the run opened
// its files, its run log line saying the same.
void expect_whole_or_stopped(const std::string& data, const std::string& run, const std::string& limit,
                             const std::string& alone, const std::string& prefix = "", int* stops = nullptr,
                             const std::string& program = rwytoll_path()) {
  SCOPED_TRACE(limit);
  copy_files(data, run);
  ::chmod(run.c_str(), 0777);
  ProgramResult r = run_program(
      "/bin/sh", {"-c", prefix + "bash -c 'ulimit " + limit + " && exec \"$0\" 15 1 2' \"$0\"", program}, run);
  if (r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos)
    return;  // the loader's
  ASSERT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << r.err;
  EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << r.err;
  std::vector<RunLogEntry> log;
  std::string error;
  ASSERT_TRUE(read_run_log(run, "", &log, &error)) << error;
  if (r.status == 0) {
    EXPECT_TRUE(outputs_of(run) == alone) << "the bytes differ from the unlimited run's";
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].status, 0);
    return;
  }
  if (stops != nullptr) ++*stops;
  const std::string said = last_line(r.err);
  EXPECT_FALSE(said.empty());
  if (!file_exists(run + "/" + output_file(Output::period, "15"))) {
    EXPECT_TRUE(log.empty()) << "a run stopped before it opened its files gets no line";
    return;
  }
  ASSERT_EQ(log.size(), 1u) << r.err;
  EXPECT_EQ(log[0].status, 1);
  EXPECT_FALSE(log[0].diagnostic.empty());
  EXPECT_NE(said.find(log[0].diagnostic), std::string::npos) << said << "\n" << log[0].diagnostic;
}

TEST(Limits, UnderAMemoryLimitTheRunGivesTheSameBytesOrStopsWithADiagnosticAndItsLogLine) {
  if (kSanitized) GTEST_SKIP() << "not under the sanitizers";
  TempDir dir;
  make_sample(dir.path + "/data", "1-2", 100);
  copy_files(dir.path + "/data", dir.path + "/alone");
  ProgramResult ref = run_program(rwytoll_path(), {"15", "1", "2"}, dir.path + "/alone");
  ASSERT_EQ(ref.status, 0) << ref.err;
  const std::string alone = outputs_of(dir.path + "/alone");
  // Below the address space the program needs to be loaded and reach its first line, the process
  // is the loader's (or the kernel's, that cannot grow its stack): start where --version runs.
  int floor = 4000;
  while (floor < 100000 &&
         run_program("/bin/sh",
                     {"-c", "ulimit -v " + std::to_string(floor) + " && exec \"$0\" --version", rwytoll_path()},
                     dir.path)
                 .status != 0)
    floor += 1000;
  int stops = 0;
  // From too little to read the inputs through a few threads to all of them.
  for (int kb = floor + 1000; kb <= 200000; kb += kb < floor + 70000 ? 3000 : 40000)
    expect_whole_or_stopped(dir.path + "/data", dir.path + "/v" + std::to_string(kb), "-v " + std::to_string(kb), alone,
                            "", &stops);
  EXPECT_GT(stops, 0) << "no limit was low enough to stop the run";
}

TEST(Limits, UnderAProcessLimitTheRunComputesOnTheThreadsItCanHave) {
  if (kSanitized) GTEST_SKIP() << "not under the sanitizers";
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user, whose processes alone the limit counts";
  TempDir dir;
  make_sample(dir.path + "/data", "1-2", 100);
  copy_files(dir.path + "/data", dir.path + "/alone");
  ProgramResult ref = run_program(rwytoll_path(), {"15", "1", "2"}, dir.path + "/alone");
  ASSERT_EQ(ref.status, 0) << ref.err;
  const std::string alone = outputs_of(dir.path + "/alone");
  ::chmod(dir.path.c_str(), 0777);
  // A copy of the program that the other user can reach (the build folder may be closed to it).
  const std::string program = dir.path + "/rwytoll";
  write_file(program, read_file(rwytoll_path()));
  ::chmod(program.c_str(), 0755);
  for (int n : {1, 2, 3, 6}) {
    expect_whole_or_stopped(dir.path + "/data", dir.path + "/u" + std::to_string(n), "-u " + std::to_string(n), alone,
                            "exec setpriv --reuid=65534 --regid=65534 --clear-groups ", nullptr, program);
  }
}

}  // namespace
