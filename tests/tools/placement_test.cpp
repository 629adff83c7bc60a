// A report is put in place all or nothing: when a rename fails part way (a failing device, made to
// fail by the fault-injection library on the N-th rename to a name), the files moved in before it
// go back out, the earlier report's files it replaced get their bytes back, the folders it made go
// and the manifest is as it was; a report killed part way is known through its manifest, and the
// next report puts its folder right. A folder bound into the report folder from elsewhere on the
// same file system (another mount, which no rename crosses) takes its files the same way.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../support/fixture.h"
#include "../support/runs.h"
#include "records/sha256.h"

namespace fs = std::filesystem;

namespace {

const std::string kReport = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-report";

// What a folder holds: every entry below it, a folder as "/", a file by the SHA-256 of its bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    entries[fs::relative(e.path(), folder).string()] = e.is_directory() ? "/" : sha256_of(read_file(e.path().string()));
  return entries;
}

// The staging folders (".rwytoll-report-new.*") anywhere below `folder`.
std::vector<std::string> staging_left(const std::string& folder) {
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().filename().string().starts_with(".rwytoll-report-new.")) left.push_back(e.path().string());
  return left;
}

// The report folder `rep` made by the reports `earlier` (each a list of arguments before --out),
// with a file of the user beside them.
void prepare(const std::string& run, const std::string& rep, const std::vector<std::vector<std::string>>& earlier) {
  fs::remove_all(rep);
  fs::create_directories(rep);
  for (std::vector<std::string> args : earlier) {
    args.insert(args.end(), {"--out", rep, "."});
    ProgramResult r = run_program(kReport, args, run);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  write_file(rep + "/notes.txt", "mine\n");
}

struct Case {
  const char* what;
  std::vector<std::vector<std::string>> earlier;  // the reports already in the folder
  const char* file;                               // the rename that fails (or is killed) is the
  int nth;                                        // nth to a name of this last component
};

// Reports of two runs (15 and 20) over a folder that is empty, or holds the page of run 15 alone:
// the report of both puts its comparison page over that page, adds folders run-15/ and run-20/
// and the comparison's files, and replaces plot/report.gp.
const std::vector<Case> kCases{
    {"a new file deep in a new folder, into an empty folder", {}, "index.html", 3},
    {"a new file deep in a new folder, over the page of one run", {{"--run", "15"}}, "index.html", 3},
    {"a file that replaces one of the earlier report", {{"--run", "15"}}, "report.gp", 1},
    {"the first file of the report, over the page of one run", {{"--run", "15"}}, "compare-gains.png", 1},
    {"the last file of the report", {{"--run", "15"}}, "total-revenue.png", 1},
    {"the manifest of the report", {{"--run", "15"}}, ".rwytoll-report", 2},
};

class Placement : public ::testing::Test {
 protected:
  void SetUp() override {
    make_sample(dir.path + "/run", "1", 300);
    ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, run).status, 0);
    ASSERT_EQ(run_program(rwytoll_path(), {"20", "1", "1"}, run).status, 0);
    // What the reports leave without any fault: the reference for each case's recovery.
    for (const Case& c : kCases) {
      ASSERT_NO_FATAL_FAILURE(prepare(run, ref, c.earlier));
      ASSERT_EQ(run_program(kReport, {"--out", ref, "."}, run).status, 0);
      clean[c.what] = snapshot(ref);
    }
  }
  // The files a report writes the same each time: all but gnuplot's logs and the manifest that
  // lists them.
  static std::map<std::string, std::string> steady(std::map<std::string, std::string> s) {
    std::erase_if(s, [](const auto& e) { return e.first.ends_with("gnuplot.log") || e.first == ".rwytoll-report"; });
    return s;
  }
  TempDir dir;
  const std::string run = dir.path + "/run", rep = dir.path + "/rep", ref = dir.path + "/ref";
  std::map<std::string, std::map<std::string, std::string>> clean;
};

TEST_F(Placement, ARenameThatFailsPartWayPutsTheFolderBackAsItWas) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(prepare(run, rep, c.earlier));
    const auto before = snapshot(rep);
    ProgramResult r =
        run_program(kReport, {"--out", rep, "."}, run, fault_env("rename:" + std::to_string(c.nth), c.file));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(std::string(c.file) + ": Input/output error; the report folder " + rep +
                         " is as it was before this report\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(snapshot(rep), before);  // every byte, the earlier files and manifest included
    // And the next report puts itself in place as if nothing had happened.
    r = run_program(kReport, {"--out", rep, "."}, run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(steady(snapshot(rep)), steady(clean[c.what]));
  }
}

TEST_F(Placement, AReportKilledPartWayIsKnownAndTheNextOnePutsTheFolderRight) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(prepare(run, rep, c.earlier));
    ProgramResult r =
        run_program(kReport, {"--out", rep, "."}, run, fault_env("renamekill:" + std::to_string(c.nth), c.file));
    EXPECT_EQ(r.status, -1) << "not killed: " << r.err;
    // Every file it left is one of the reports' in the manifest, so the next report replaces it
    // (it refuses any file it does not know) and removes the staging folders.
    r = run_program(kReport, {"--out", rep, "."}, run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(steady(snapshot(rep)), steady(clean[c.what]));
    EXPECT_EQ(staging_left(rep), std::vector<std::string>{});
  }
}

// Another program writes a file at a name the report is about to use: the report leaves that file
// alone (status 2) and undoes the rest; a folder the report made that now holds it stays, and the
// message says what could not be put back. Once the user moves the file away, the next report
// puts itself in place.
TEST_F(Placement, AFileThatAppearsAtAFreeNameIsLeftAloneAndTheRestUndone) {
  const std::string theirs = "another writer's\n";
  struct Appears {
    const char* what;
    const char* file;
    int nth;
    const char* name;  // below the report folder
    const char* kept;  // the folder the report made that stays, or ""
  };
  const std::vector<Appears> cases{
      {"the last file of the report", "total-revenue.png", 1, "total-revenue.png", ""},
      {"a file in a folder the report made", "index.html", 3, "run-20/index.html", "run-20"},
  };
  for (const Appears& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(prepare(run, rep, {{"--run", "15"}}));
    auto want = snapshot(rep);
    if (*c.kept != '\0') want[c.kept] = "/";
    want[c.name] = sha256_of(theirs);
    ProgramResult r =
        run_program(kReport, {"--out", rep, "."}, run, fault_env("appear:" + std::to_string(c.nth), c.file));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(rep + "/" + c.name + " appeared while the report was written; it is left as it is"),
              std::string::npos)
        << r.err;
    if (*c.kept == '\0') {
      EXPECT_NE(r.err.find("is as it was before this report"), std::string::npos) << r.err;
      EXPECT_EQ(snapshot(rep), want);
    } else {
      EXPECT_NE(r.err.find("could not be put back whole:\n  " + rep + "/" + c.kept + ": cannot remove"),
                std::string::npos)
          << r.err;
      auto got = snapshot(rep);
      want.erase(".rwytoll-report");  // it lists both contents of each name now
      got.erase(".rwytoll-report");
      EXPECT_EQ(got, want);
    }
    EXPECT_EQ(read_file(rep + "/" + c.name), theirs);
    fs::remove(rep + "/" + c.name);
    r = run_program(kReport, {"--out", rep, "."}, run);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(steady(snapshot(rep)), steady(clean["a file that replaces one of the earlier report"]));
  }
}

TEST_F(Placement, AFolderBoundInFromTheSameFileSystemTakesItsFilesWholeOrNotAtAll) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to bind a folder into the report folder";
  const std::string elsewhere = dir.path + "/elsewhere", plot = rep + "/plot";
  fs::create_directories(elsewhere);
  fs::create_directories(plot);
  if (::mount(elsewhere.c_str(), plot.c_str(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "cannot bind here";
  struct Unmount {
    std::string at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{plot};
  // The page of one run, its chart data in the bound folder.
  ProgramResult r = run_program(kReport, {"--run", "15", "--out", rep, "."}, run);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(file_exists(elsewhere + "/report.gp"));
  write_file(rep + "/notes.txt", "mine\n");
  // The report of both runs, its rename over plot/report.gp failing after plot/compare-gains.dat
  // went in: undone there too.
  const auto before = snapshot(rep);
  r = run_program(kReport, {"--out", rep, "."}, run, fault_env("rename:1", "report.gp"));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("is as it was before this report"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(rep), before);
  r = run_program(kReport, {"--out", rep, "."}, run);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(steady(snapshot(rep)), steady(clean["a file that replaces one of the earlier report"]));
  EXPECT_EQ(staging_left(rep), std::vector<std::string>{});
}

}  // namespace
