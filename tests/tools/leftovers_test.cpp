// The temporary files and folders of a killed export or report are removed by the next run of the
// same command, and nothing else is: an export's temporary file is known by its name and by its
// lock (a live export holds it), a report's staging folder by its name and its stamp file. A
// report whose plot folder is on another file system is put in place whole, or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "../support/fixture.h"
#include "../support/runs.h"

namespace {

const std::string kExport = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-export";
const std::string kReport = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-report";
const std::string kStamp =
    "rwytoll-report: the folder a report is built in; the next report of this folder removes it\n";

std::vector<std::string> hidden_in(const std::string& dir) {
  std::vector<std::string> left;
  for (const std::string& n : list_dir(dir))
    if (n[0] == '.' && n != ".rwytoll-report") left.push_back(n);
  return left;
}

// Start `program` and kill it with SIGKILL after `micros`, as a user's kill or a machine that goes down would.
void start_and_kill(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    int micros) {
  Started p = start_program(program, args, cwd);
  std::this_thread::sleep_for(std::chrono::microseconds(micros));
  ::kill(p.pid, SIGKILL);
  wait_program(p);
}

TEST(Leftovers, TheNextExportRemovesTheTemporaryFilesOfAKilledOneAndNothingElse) {
  TempDir dir;
  make_sample(dir.path + "/run", "1-2", 3000);
  const std::string run = dir.path + "/run";
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "2"}, run).status, 0);
  ::mkdir((run + "/csv").c_str(), 0777);
  for (int k = 0; k < 12; ++k) {
    start_and_kill(kExport, {"--run", "15", "--out-dir", "csv"}, run, 500 * k);
    // What a kill leaves, also when it came too early or too late to leave anything: a temporary
    // file, which the next export removes (its finished CSV files hold the bytes it writes again).
    write_file(run + "/csv/.opt15c-period.csv.rwytoll-export.k" + std::to_string(10000 + k), "partial,row");
  }
  // Not removed: a user's files of other name forms, and the file of an export still writing (locked).
  const std::vector<std::string> kept = {".opt15c-period.csv.mine", ".opt15c-period.csv.rwytoll-export.AbC12",
                                         ".opt15c-other.csv.rwytoll-export.AbC123",
                                         ".opt15c-period.csv.rwytoll-export.LiVe01"};
  for (const std::string& f : kept) write_file(run + "/csv/" + f, "mine\n");
  const int live = ::open((run + "/csv/.opt15c-period.csv.rwytoll-export.LiVe01").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  ProgramResult r = run_program(kExport, {"--run", "15", "--out-dir", "csv"}, run);
  ::close(live);
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> want = kept;
  std::sort(want.begin(), want.end());
  EXPECT_EQ(hidden_in(run + "/csv"), want);
  for (const std::string& f : kept) EXPECT_EQ(read_file(run + "/csv/" + f), "mine\n");
  EXPECT_TRUE(file_exists(run + "/csv/opt15c-period.csv"));
  EXPECT_TRUE(file_exists(run + "/csv/opt15c-summary.csv"));
}

TEST(Leftovers, TheNextReportRemovesTheStagingFoldersOfAKilledOneAndNothingElse) {
  TempDir dir;
  make_sample(dir.path + "/run", "1", 300);
  const std::string run = dir.path + "/run";
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, run).status, 0);
  ASSERT_EQ(run_program(rwytoll_path(), {"20", "1", "1"}, run).status, 0);
  int killed_inside = 0;
  for (int k = 0; k < 12; ++k) {
    start_and_kill(kReport, {"--out", "rep", "."}, run, 3000 * k);
    if (!file_exists(run + "/rep")) continue;
    for (const std::string& n : hidden_in(run + "/rep")) killed_inside += n.rfind(".rwytoll-report-new.", 0) == 0;
  }
  // A user's folders that only look alike: no stamp, or another text in it.
  ::mkdir((run + "/rep").c_str(), 0777);
  ::mkdir((run + "/rep/.rwytoll-report-new.user01").c_str(), 0777);
  write_file(run + "/rep/.rwytoll-report-new.user01/notes", "mine\n");
  ::mkdir((run + "/rep/.rwytoll-report-new.user02").c_str(), 0777);
  write_file(run + "/rep/.rwytoll-report-new.user02/.rwytoll-report-stamp", "my notes\n");
  // And one a killed report left deeper down, as a staging folder on another file system is.
  ::mkdir((run + "/rep/plot").c_str(), 0777);
  ::mkdir((run + "/rep/plot/.rwytoll-report-new.Dead01").c_str(), 0777);
  write_file(run + "/rep/plot/.rwytoll-report-new.Dead01/.rwytoll-report-stamp", kStamp);
  // And those of reports killed while they made their staging folder: empty, or a stamp begun.
  ::mkdir((run + "/rep/.rwytoll-report-new.Dead02").c_str(), 0777);
  ::mkdir((run + "/rep/.rwytoll-report-new.Dead03").c_str(), 0777);
  write_file(run + "/rep/.rwytoll-report-new.Dead03/.rwytoll-report-stamp", kStamp.substr(0, 9));

  ProgramResult r = run_program(kReport, {"--out", "rep", "."}, run);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(hidden_in(run + "/rep"),
            (std::vector<std::string>{".rwytoll-report-new.user01", ".rwytoll-report-new.user02"}))
      << killed_inside << " kills left a staging folder";
  EXPECT_EQ(read_file(run + "/rep/.rwytoll-report-new.user02/.rwytoll-report-stamp"), "my notes\n");
  EXPECT_EQ(hidden_in(run + "/rep/plot"), std::vector<std::string>{});
  EXPECT_TRUE(file_exists(run + "/rep/index.html"));
}

TEST(Leftovers, AReportWithItsPlotFolderOnAnotherFileSystemIsPlacedWholeOrNotAtAll) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs as the plot folder";
  TempDir dir;
  make_sample(dir.path + "/run", "1", 300);
  const std::string run = dir.path + "/run";
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, run).status, 0);
  for (const char* size : {"size=4k", "size=16m"}) {
    SCOPED_TRACE(size);
    const std::string rep = run + "/rep-" + std::string(size).substr(5), plot = rep + "/plot";
    ::mkdir(rep.c_str(), 0777);
    ::mkdir(plot.c_str(), 0777);
    if (::mount("tmpfs", plot.c_str(), "tmpfs", 0, size) != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
      std::string at;
      ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{plot};
    ProgramResult r = run_program(kReport, {"--out", rep, "."}, run);
    if (std::string(size) == "size=4k") {
      // The chart data do not fit: nothing is moved, not even the page.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
      EXPECT_FALSE(file_exists(rep + "/index.html"));
      EXPECT_EQ(list_dir(plot), std::vector<std::string>{});
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(file_exists(rep + "/index.html"));
      EXPECT_TRUE(file_exists(plot + "/report.gp"));
      EXPECT_TRUE(file_exists(plot + "/gains.dat"));
      EXPECT_EQ(hidden_in(plot), std::vector<std::string>{});
    }
    EXPECT_EQ(hidden_in(rep), std::vector<std::string>{});
  }
}

}  // namespace
