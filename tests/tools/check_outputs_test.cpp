// rwytoll-check on what the run writes: output files and a run log that the run cannot open for
// appending (a read-only folder), a file system without room for the run, earlier results, and
// the named form. The read-only folder and the small file system are real mounts in a mount
// namespace of the test's own (unshare), which ends with the checked program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "../support/fixture.h"
#include "../support/runs.h"

namespace {

std::string check_path() { return std::string(RWYTOLL_BIN_DIR) + "/rwytoll-check"; }

std::string first_code(const std::string& dir) {
  std::ifstream alpha(dir + "/alphabyapt.dat");
  std::string code;
  std::getline(alpha, code);
  return code.substr(0, 3);
}

// Run the shell `script` in a mount namespace of its own (as root, or as root of a user namespace
// of its own). Skips the test, with one line, where the system allows neither.
ProgramResult in_own_mounts(const std::string& script, const std::string& cwd) {
  std::vector<std::string> args = {"-m", "/bin/sh", "-c",
                                   "mount -t tmpfs -o size=4k tmpfs /mnt 2>/dev/null && umount /mnt && " + script};
  if (::geteuid() != 0) args.insert(args.begin(), "-r");
  return run_program("/usr/bin/unshare", args, cwd);
}

bool may_mount(const std::string& cwd) {
  ProgramResult r = in_own_mounts("true", cwd);
  return r.status == 0;
}

TEST(CheckOutputs, AReadOnlyFolderIsAnErrorForEachFileTheRunWouldOpenAndTheRunStopsThere) {
  TempDir dir;
  if (!may_mount(dir.path))
    GTEST_SKIP() << "no mount namespace of our own here (unshare -m): read-only folder not tested";
  make_sample(dir.path + "/earlier", "1", 20);
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, dir.path + "/earlier").status, 0);
  make_sample(dir.path + "/fresh", "1", 20);
  for (const char* folder : {"earlier", "fresh"}) {
    SCOPED_TRACE(folder);
    const std::string d = dir.path + "/" + folder;
    const std::string ro = "mount --bind " + d + " " + d + " && mount -o remount,bind,ro " + d + " && cd " + d + " && ";
    ProgramResult check = in_own_mounts(ro + "exec " + check_path() + " 15 1 1", dir.path);
    ProgramResult run = in_own_mounts(ro + "exec " + rwytoll_path() + " 15 1 1", dir.path);
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(run.status, 1);
    for (const char* f : {"opt15c.tmp", "opt15c.tmpp", "fcvc.tmp", "rwytoll-runs.log"}) {
      const std::string why = std::string(folder) == "earlier"
                                  ? std::string(
                                        "the run cannot open it for appending and stops at the start: open "
                                        "failure, unit 2, file ") +
                                        f + ": Read-only file system"
                                  : "the run cannot create it in this folder and stops at the start: Read-only file "
                                    "system";
      EXPECT_NE(check.out.find(std::string("\n") + f + ":0: error: " + why + "\n"), std::string::npos) << f << "\n"
                                                                                                       << check.out;
    }
    EXPECT_NE(run.err.find("open failure, unit 2, file opt15c.tmp: Read-only file system\n"), std::string::npos)
        << run.err;
  }
}

TEST(CheckOutputs, WarnsWithBothFiguresWhenTheFileSystemHasNoRoomForTheRun) {
  TempDir dir;
  if (!may_mount(dir.path))
    GTEST_SKIP() << "no mount namespace of our own here (unshare -m): small file system not tested";
  make_sample(dir.path + "/data", "1", 300);
  const std::string small = dir.path + "/small";
  ASSERT_EQ(run_program("/bin/mkdir", {small}, dir.path).status, 0);
  // The inputs take about 2.15 MB; 2.4 MB leaves about 250 kB for a run that writes 300 periods'
  // lines and trace, about 590 kB.
  ProgramResult full = in_own_mounts("mount -t tmpfs -o size=2400k tmpfs " + small + " && cp " + dir.path + "/data/* " +
                                         small + "/ && cd " + small + " && exec " + check_path() + " 15 1 1",
                                     dir.path);
  EXPECT_EQ(full.status, 0) << full.err;  // a warning: the run may still be wanted elsewhere
  const std::size_t at = full.out.find("disk space:0: warning: the run will write about ");
  ASSERT_NE(at, std::string::npos) << full.out;
  const std::string line = full.out.substr(at, full.out.find('\n', at) - at);
  EXPECT_NE(line.find(" kB of period lines, "), std::string::npos) << line;
  EXPECT_NE(line.find(" kB of solver trace for 300 periods with traffic) and the file system of this folder has "),
            std::string::npos)
      << line;
  EXPECT_NE(line.find(" kB free: the run stops when it is full"), std::string::npos) << line;
  // With room, nothing is said.
  ProgramResult roomy = run_program(check_path(), {"15", "1", "1"}, dir.path + "/data");
  EXPECT_EQ(roomy.out.find("disk space"), std::string::npos) << roomy.out;
}

TEST(CheckOutputs, ReportsEarlierResultsAndReadsTheNamedFormAsTheRunDoes) {
  TempDir dir;
  make_sample(dir.path, "1", 20);
  const std::string code = first_code(dir.path);
  ProgramResult before = run_program(check_path(), {"15", "1", "1"}, dir.path);
  EXPECT_EQ(before.out.find("already holds"), std::string::npos);
  EXPECT_EQ(run_program(check_path(), {"--elasticity", "1.5", "--airports", code}, dir.path).out, before.out);
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, dir.path).status, 0);
  ProgramResult after = run_program(check_path(), {"--elasticity=1.5", "--airports=1"}, dir.path);
  EXPECT_EQ(after.status, 0);
  EXPECT_NE(after.out.find("opt15c.tmpp:0: warning: already holds 1 summary line for airports of this run: " + code +
                           "; written by the run on line 1 of rwytoll-runs.log; this run appends after them, so "
                           "'opt15c.tmp', 'opt15c.tmpp' and 'fcvc.tmp' will hold several runs; keep each study in "
                           "a folder of its own\n"),
            std::string::npos)
      << after.out;
  // A run string that reads otherwise than it looks, and a named form the run refuses.
  ProgramResult shifted = run_program(check_path(), {"1.5", "1", "1"}, dir.path);
  EXPECT_NE(shifted.out.find("you may mean rwytoll 15 1 1   or   rwytoll --elasticity 1.5 --airports 1"),
            std::string::npos)
      << shifted.out;
  ProgramResult refused = run_program(check_path(), {"--elasticity", "1.5", "--airports", "9-2"}, dir.path);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.out.find("run string:1: error: --airports '9-2': the last airport (2) comes before the first (9): "
                             "the run refuses to start\n"),
            std::string::npos)
      << refused.out;
}

}  // namespace
