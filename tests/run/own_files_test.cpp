// A run's output and side files kept apart from every other file: an output that is a link into
// another file, the same file as an input, another output, the run log or the run's own standard
// output or error, and a side file NAME.cut that is a FIFO, link or folder, are refused before
// anything is computed, naming the unit, the file and why; nothing is written anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "../support/runs.h"
#include "input/sizes.h"
#include "records/channels.h"

namespace {

void write_inputs() {
  write_tables();
  const std::string counts = " 3 1" + std::string(44, ' ');
  write_traffic("QAA", NPERIOD, {{2, counts}});
  write_traffic("QAB", NPERIOD, {{7, counts}});
}

// Every regular file of the folder and its bytes.
std::vector<std::pair<std::string, std::string>> folder_bytes() {
  std::vector<std::pair<std::string, std::string>> all;
  for (const std::string& name : list_dir(".")) {
    struct stat st;
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) all.push_back({name, read_file(name)});
  }
  return all;
}

struct Refusal {
  std::string name;
  std::function<void()> arrange;
  std::string err;             // the whole of standard error
  std::string shell = "exec";  // how the shell starts the run ("exec ... >> FILE" and so on)
};

TEST(OwnFiles, OutputsAndSideFilesSharedWithAnotherFileAreRefusedBeforeAnythingIsComputed) {
  const std::string link =
      ": a symbolic link: records are appended only to the file itself, never through a link, "
      "which may lead into another file\n";
  const Refusal cases[] = {
      {"period file linked to a user's file",
       [] {
         write_file("user/notes.txt", "my last line, no line end");
         ASSERT_EQ(::symlink("user/notes.txt", "opt15c.tmp"), 0);
       },
       "open failure, unit 2, file opt15c.tmp" + link},
      {"trace file a dangling link", [] { ASSERT_EQ(::symlink("elsewhere", "fcvc.tmp"), 0); },
       "open failure, unit 7, file fcvc.tmp" + link},
      {"run log a link", [] { ASSERT_EQ(::symlink("runways.sum", "rwytoll-runs.log"), 0); },
       "open failure, unit 8, file rwytoll-runs.log" + link},
      {"period file a hard link to a traffic file", [] { ASSERT_EQ(::link("QAB2005.dat", "opt15c.tmp"), 0); },
       "open failure, unit 2, file opt15c.tmp: the same file as the input QAB2005.dat\n"},
      {"trace file a hard link to the code index", [] { ASSERT_EQ(::link("runways.sum", "fcvc.tmp"), 0); },
       "open failure, unit 7, file fcvc.tmp: the same file as the input runways.sum\n"},
      {"summary file the period file",
       [] {
         write_file("opt15c.tmp", "");
         ASSERT_EQ(::link("opt15c.tmp", "opt15c.tmpp"), 0);
       },
       "open failure, unit 3, file opt15c.tmpp: the same file as the output opt15c.tmp\n"},
      {"run log the trace file",
       [] {
         write_file("fcvc.tmp", "");
         ASSERT_EQ(::link("fcvc.tmp", "rwytoll-runs.log"), 0);
       },
       "open failure, unit 8, file rwytoll-runs.log: the same file as the output fcvc.tmp\n"},
      {"console appended to the period file", [] { write_file("opt15c.tmp", ""); },
       "open failure, unit 2, file opt15c.tmp: the same file as the run's standard output\n", "exec >>opt15c.tmp"},
      {"diagnostics appended to the trace file", [] { write_file("fcvc.tmp", ""); }, "", "exec 2>>fcvc.tmp"},
      {"side file a FIFO", [] { ASSERT_EQ(::mkfifo("fcvc.tmp.cut", 0666), 0); },
       "open failure, unit 7, file fcvc.tmp: its side file fcvc.tmp.cut is not a regular file\n"},
      {"side file of the run log a link",
       [] {
         write_file("user/cut.txt", "x\n");
         ASSERT_EQ(::symlink("user/cut.txt", "rwytoll-runs.log.cut"), 0);
       },
       "open failure, unit 8, file rwytoll-runs.log: its side file rwytoll-runs.log.cut is a symbolic link\n"},
      {"side file a folder", [] { ASSERT_EQ(::mkdir("opt15c.tmpp.cut", 0777), 0); },
       "open failure, unit 3, file opt15c.tmpp: its side file opt15c.tmpp.cut is not a regular file\n"},
      {"side file a hard link to an input", [] { ASSERT_EQ(::link("odpctbus.dat", "opt15c.tmp.cut"), 0); },
       "open failure, unit 2, file opt15c.tmp: its side file opt15c.tmp.cut is the same file as the input "
       "odpctbus.dat\n"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_inputs();
    ::mkdir("user", 0777);  // a user's own files
    c.arrange();
    const auto before = folder_bytes();
    const std::string notes = file_exists("user/notes.txt") ? read_file("user/notes.txt") : "";
    ProgramResult r = run_program("/bin/sh", {"-c", c.shell + " \"$0\" 15 1 2", rwytoll_path()}, dir.path);
    EXPECT_EQ(r.status, 1);
    if (c.shell == "exec 2>>fcvc.tmp") {
      EXPECT_EQ(read_file("fcvc.tmp"),
                "open failure, unit 7, file fcvc.tmp: the same file as the run's standard error\n");
      continue;
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "") << "nothing is computed";
    // Files that were there keep their bytes; opening the outputs may only have created them empty.
    for (const auto& [name, bytes] : folder_bytes()) {
      const auto was = std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == name; });
      if (was == before.end())
        EXPECT_EQ(bytes, "") << name << " was written";
      else
        EXPECT_TRUE(bytes == was->second) << name << " was changed";
    }
    if (!notes.empty()) {
      EXPECT_EQ(read_file("user/notes.txt"), notes);
    }
    EXPECT_EQ(list_dir("user").size(), notes.empty() ? list_dir("user").size() : 1u) << "no side file beside it";
  }
}

TEST(OwnFiles, AnOutputMayStillBeALinkToADeviceAndTheConsoleMayGoToADevice) {
  TempDir dir;
  write_inputs();
  ASSERT_EQ(::symlink("/dev/null", "fcvc.tmp"), 0);
  ProgramResult r = run_program("/bin/sh", {"-c", "exec \"$0\" 15 1 2 >/dev/null 2>&1", rwytoll_path()}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(record_problem(Output::period, read_file("opt15c.tmp")), "");
  EXPECT_FALSE(read_file("opt15c.tmp").empty());
}

// A side file that turns into a FIFO, link or folder after the run opened its files: the move of
// a cut record fails at once, naming why, and the lock is released (never held while waiting).
TEST(OwnFiles, ASideFileThatBecomesAFifoFailsTheMoveAtOnceAndReleasesTheLock) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string why;
  };
  const Case cases[] = {
      {"FIFO", [] { ASSERT_EQ(::mkfifo("log.cut", 0666), 0); }, "not a regular file"},
      {"link", [] { ASSERT_EQ(::symlink("other", "log.cut"), 0); }, "a symbolic link"},
      {"folder", [] { ASSERT_EQ(::mkdir("log.cut", 0777), 0); }, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file("log", "a whole line\ncut off");
    c.make();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(10);  // a hang on the FIFO ends the child with SIGALRM
      IoStatus s = append_to_file(RUN_LOG_UNIT, "log", "next line\n");
      const bool expected = s.code == IoCode::write_failure &&
                            diagnostic(s) ==
                                "write failure, unit 8, file log: the characters after its last line end "
                                "cannot be moved to log.cut: " +
                                    c.why;
      if (!expected) std::fprintf(stderr, "%s\n", diagnostic(s).c_str());
      ::_exit(expected ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(read_file("log"), "a whole line\ncut off");
    const int fd = ::open("log", O_RDONLY);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the lock is free";
    ::close(fd);
  }
}

}  // namespace
