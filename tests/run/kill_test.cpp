// The built program killed at any moment: every output file keeps whole records only (a kill that
// cuts a write between two pages leaves the start of one record at the very end, which the next
// run moves to the side file NAME.cut), and the next run appends after them as if nothing had happened.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "../support/fixture.h"
#include "../support/runs.h"
#include "output/files.h"

namespace {

constexpr Output kOutputs[] = {Output::period, Output::summary, Output::trace};

std::string content_of(Output kind) {
  std::string f = output_file(kind, "15");
  return file_exists(f) ? read_file(f) : "";
}

// The length of the whole records at the start of `content`: up to its last line end.
std::size_t whole_part(const std::string& content) {
  const std::size_t at = content.rfind('\n');
  return at == std::string::npos ? 0 : at + 1;
}

// Make the sample data set for `airports` with `periods` periods in `dir`/data, run `args` on it
// alone, and return the three output files of that run and how long it took (*seconds). Then
// work in `dir`/runs, which holds the same data set.
std::vector<std::string> prepare(const std::string& dir, const std::string& airports, int periods,
                                 const std::vector<std::string>& args, double* seconds) {
  make_sample(dir + "/data", airports, periods);
  const std::string alone = dir + "/alone";
  copy_files(dir + "/data", alone);
  auto t0 = std::chrono::steady_clock::now();
  ProgramResult r = run_program(rwytoll_path(), args, alone);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> files;
  for (Output kind : kOutputs) files.push_back(read_file(alone + "/" + output_file(kind, "15")));
  copy_files(dir + "/data", dir + "/runs");
  if (chdir((dir + "/runs").c_str()) != 0) ADD_FAILURE() << "cannot work in " << dir << "/runs";
  return files;
}

TEST(Killed, OutputFilesHoldWholeRecordsAfterSigkillAtRandomMomentsAndTheNextRunFollowsCleanly) {
  TempDir dir;
  const std::vector<std::string> args = {"15", "1", "2"};
  double seconds = 0;
  const std::vector<std::string> alone = prepare(dir.path, "1-2", 250, args, &seconds);
  ASSERT_FALSE(alone[2].empty());

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("kill moments from seed " + std::to_string(seed));
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> moment(0.0, seconds);
  for (int kill_no = 1; kill_no <= 6; ++kill_no) {
    std::vector<std::string> before;
    for (Output kind : kOutputs) before.push_back(content_of(kind));
    const double at = moment(gen);
    Started p = start_program(rwytoll_path(), args, ".");
    std::this_thread::sleep_for(std::chrono::duration<double>(at));
    ASSERT_EQ(::kill(p.pid, SIGKILL), 0);
    wait_program(p);
    for (std::size_t f = 0; f < 3; ++f) {
      const std::string now = content_of(kOutputs[f]);
      SCOPED_TRACE("kill " + std::to_string(kill_no) + " after " + std::to_string(at) + " s, file " +
                   output_file(kOutputs[f], "15"));
      const std::size_t whole = whole_part(now);
      EXPECT_EQ(record_problem(kOutputs[f], now.substr(0, whole)), "");
      EXPECT_LT(now.size() - whole, 300u) << "more than the start of one record after the last line end";
      // A run killed before it opened this file left it as it was. Otherwise it moved a cut
      // record left at the end and added the start of what the run writes when left alone.
      if (now == before[f]) continue;
      const std::size_t base = whole_part(before[f]);
      ASSERT_GE(now.size(), base);
      EXPECT_TRUE(now.compare(0, base, before[f], 0, base) == 0);
      EXPECT_TRUE(now.compare(base, std::string::npos, alone[f], 0, now.size() - base) == 0);
    }
  }

  // A run left alone afterwards appends exactly what it writes into empty files, after removing a
  // cut record that a kill may have left (and saying so).
  std::vector<std::string> before;
  for (Output kind : kOutputs) before.push_back(content_of(kind));
  ProgramResult r = run_program(rwytoll_path(), args, ".");
  EXPECT_EQ(r.status, 0);
  std::string notes;
  for (std::size_t f = 0; f < 3; ++f) {
    const std::size_t base = whole_part(before[f]);
    if (base < before[f].size())
      notes += "cut record moved, unit " +
               std::string(f == 0   ? "2"
                           : f == 1 ? "3"
                                    : "7") +
               ", file " + output_file(kOutputs[f], "15") + ": " + std::to_string(before[f].size() - base) +
               " characters after the last line end appended to " + output_file(kOutputs[f], "15") + ".cut\n";
    EXPECT_TRUE(content_of(kOutputs[f]) == before[f].substr(0, base) + alone[f]) << f;
  }
  EXPECT_EQ(without_notices(r.err), notes);
}

// A kill inside a write can leave the start of a record at the end of a file; the next run
// moves it to the side file, says so, and appends after the last whole record.
TEST(Killed, APartialRecordLeftByAKillInsideAWriteIsMovedAsideByTheNextRun) {
  TempDir dir;
  const std::vector<std::string> args = {"15", "1", "1"};
  double seconds = 0;
  // Enough periods for the fifth write of each file (kPeriodsPerWrite periods a write).
  const std::vector<std::string> alone = prepare(dir.path, "1", 6 * kPeriodsPerWrite, args, &seconds);

  for (Output kind : {Output::trace, Output::period}) {
    const std::string file = output_file(kind, "15");
    SCOPED_TRACE(file);
    const std::string kept = content_of(kind);
    Started p = start_program(rwytoll_path(), args, ".", fault_env("tear:5", file));
    ProgramResult torn = wait_program(p);
    ASSERT_EQ(torn.status, -1) << torn.err;  // killed
    const std::string cut = content_of(kind);
    ASSERT_NE(record_problem(kind, cut), "");  // ends inside a record
    const std::size_t whole = cut.rfind('\n') + 1;
    ASSERT_GT(cut.size(), whole);

    std::vector<std::string> before;
    for (Output k : kOutputs) before.push_back(k == kind ? cut.substr(0, whole) : content_of(k));
    ProgramResult r = run_program(rwytoll_path(), args, ".");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(without_notices(r.err), "cut record moved, unit " + std::string(kind == Output::trace ? "7" : "2") + ", file " + file +
                         ": " + std::to_string(cut.size() - whole) +
                         " characters after the last line end appended to " + file + ".cut\n");
    EXPECT_EQ(read_file(file + ".cut"), cut.substr(whole) + "\r\n");
    std::filesystem::remove(file + ".cut");
    for (std::size_t f = 0; f < 3; ++f) {
      EXPECT_EQ(record_problem(kOutputs[f], content_of(kOutputs[f])), "");
      EXPECT_TRUE(content_of(kOutputs[f]) == before[f] + alone[f]) << f;
    }
  }
}

}  // namespace
