// Writes and closes of the output files that fail: the run stops with the diagnostic that names
// the unit, the file and the system's reason, with status 1, and every file keeps the whole
// records written before.
#include <gtest/gtest.h>
#include <unistd.h>

#include "../support/fixture.h"
#include "../support/runs.h"
#include "output/files.h"

namespace {

constexpr Output kOutputs[] = {Output::period, Output::summary, Output::trace};

// What a run added to a file: all that it writes when nothing fails, the start of that in
// whole records, or exactly its first `records` records.
enum class Added { all, start, records };

struct Case {
  Output file;        // the file that fails
  std::string fault;  // "full": a link to /dev/full; otherwise an injected fault (tests/faults)
  std::string err;
  Added others, failing;
  int records = 0;
};

TEST(WriteFailure, StopsTheRunNamingUnitFileAndReasonAndTheFilesKeepWholeRecords) {
  TempDir dir;
  // Enough periods for several writes of kPeriodsPerWrite periods each.
  make_sample(dir.path + "/data", "1", 5 * kPeriodsPerWrite);
  const std::vector<std::string> args = {"15", "1", "1"};
  copy_files(dir.path + "/data", dir.path + "/alone");
  ProgramResult r = run_program(rwytoll_path(), args, dir.path + "/alone");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> alone;
  for (Output kind : kOutputs) alone.push_back(read_file(dir.path + "/alone/" + output_file(kind, "15")));

  const std::string nospace = "No space left on device\n", io = "Input/output error\n";
  const Case cases[] = {
      {Output::trace, "full", "write failure, unit 7, file fcvc.tmp: " + nospace, Added::start, Added::records},
      {Output::period, "full", "write failure, unit 2, file opt15c.tmp: " + nospace, Added::start, Added::records},
      {Output::summary, "full", "write failure, unit 3, file opt15c.tmpp: " + nospace, Added::all, Added::records},
      // The disk fills up inside a write: what that write put in the file is cut back off.
      {Output::period, "short:3", "write failure, unit 2, file opt15c.tmp: " + nospace, Added::start, Added::records,
       2 * kPeriodsPerWrite},
      {Output::trace, "short:4", "write failure, unit 7, file fcvc.tmp: " + nospace, Added::start, Added::start},
      // A close that fails after every record was written.
      {Output::period, "close", "write failure, unit 2, file opt15c.tmp: " + io, Added::all, Added::all},
      {Output::trace, "close", "write failure, unit 7, file fcvc.tmp: " + io, Added::all, Added::all},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string run = dir.path + "/run" + std::to_string(++n);
    const std::string failing = output_file(c.file, "15");
    SCOPED_TRACE(failing + " " + c.fault);
    copy_files(dir.path + "/data", run);
    // Every file already holds the records of an earlier run, except a link to the device.
    for (std::size_t f = 0; f < 3; ++f) write_file(run + "/" + output_file(kOutputs[f], "15"), alone[f]);
    std::vector<std::string> env;
    if (c.fault == "full") {
      ASSERT_EQ(::unlink((run + "/" + failing).c_str()), 0);
      ASSERT_EQ(::symlink("/dev/full", (run + "/" + failing).c_str()), 0);
    } else {
      env = fault_env(c.fault, failing);
    }
    Started p = start_program(rwytoll_path(), args, run, env);
    ProgramResult res = wait_program(p);
    EXPECT_EQ(res.status, 1);
    EXPECT_EQ(without_notices(res.err), c.err);
    for (std::size_t f = 0; f < 3; ++f) {
      const bool fails = kOutputs[f] == c.file;
      if (fails && c.fault == "full") continue;  // the device, not a file
      const std::string now = read_file(run + "/" + output_file(kOutputs[f], "15"));
      SCOPED_TRACE(output_file(kOutputs[f], "15"));
      EXPECT_EQ(record_problem(kOutputs[f], now), "");
      ASSERT_GE(now.size(), alone[f].size());
      EXPECT_TRUE(now.compare(0, alone[f].size(), alone[f]) == 0) << "an earlier record was lost";
      const std::string added = now.substr(alone[f].size());
      const Added expect = fails ? c.failing : c.others;
      if (expect == Added::all) {
        EXPECT_TRUE(added == alone[f]);
      } else {
        EXPECT_TRUE(alone[f].compare(0, added.size(), added) == 0);
      }
      if (expect == Added::records) {
        EXPECT_EQ(records_of(added).size(), static_cast<std::size_t>(c.records));
      }
    }
  }
}

}  // namespace
