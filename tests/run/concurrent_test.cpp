// Several runs of the built program at once in one folder: each writes its own period and summary
// files and all of them append to the one trace file, and none tears another's records.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/fixture.h"
#include "../support/runs.h"

namespace {

struct RunOf {
  std::vector<std::string> args;
  std::string elast;
  std::string period, summary, trace;  // what it writes when it runs alone
};

TEST(Concurrent, RunsInOneFolderKeepTheirRecordsWholeAndInOrder) {
  TempDir dir;
  make_sample(dir.path + "/data", "1-2", 300);
  // Two runs on airport 1 with different elasticities write the same trace records (the trace
  // holds costs, which do not depend on the elasticity); the run on airport 2 writes its own.
  std::vector<RunOf> runs = {
      {{"15", "1", "1"}, "15", "", "", ""}, {{"20", "2", "2"}, "20", "", "", ""}, {{"25", "1", "1"}, "25", "", "", ""}};
  // Each alone, in a folder of its own (all at the same time, to save time).
  std::vector<Started> started;
  for (RunOf& r : runs) {
    const std::string alone = dir.path + "/alone" + r.elast;
    copy_files(dir.path + "/data", alone);
    started.push_back(start_program(rwytoll_path(), r.args, alone));
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    ProgramResult res = wait_program(started[k]);
    ASSERT_EQ(res.status, 0) << res.err;
    const std::string alone = dir.path + "/alone" + runs[k].elast + "/";
    runs[k].period = read_file(alone + output_file(Output::period, runs[k].elast));
    runs[k].summary = read_file(alone + output_file(Output::summary, runs[k].elast));
    runs[k].trace = read_file(alone + output_file(Output::trace, runs[k].elast));
    ASSERT_FALSE(runs[k].trace.empty());
  }

  // All together in one folder whose trace file already holds a record; whether the runs overlap
  // is up to the scheduler (on a busy machine one may finish before another starts), so the
  // attempt is made again, in a new folder, until they do.
  const std::string earlier(40, ' ');
  const std::vector<std::string> own = records_of(runs[1].trace);
  const std::set<std::string> own_set(own.begin(), own.end());
  // The records of the two airport-1 runs, each as often as the two write it.
  std::map<std::string, long> expected;
  for (std::size_t k : {0u, 2u})
    for (const std::string& rec : records_of(runs[k].trace)) {
      ASSERT_EQ(own_set.count(rec), 0u) << "the airport-2 trace must be told apart from the others";
      ++expected[rec];
    }
  auto together = [&](const std::string& shared, bool& overlapped) {
    copy_files(dir.path + "/data", shared);
    write_file(shared + "/fcvc.tmp", earlier + "\r\n");
    started.clear();
    for (RunOf& r : runs) started.push_back(start_program(rwytoll_path(), r.args, shared));
    for (Started& s : started) {
      ProgramResult res = wait_program(s);
      EXPECT_EQ(res.status, 0);
      EXPECT_EQ(res.err, "");
    }

    for (const RunOf& r : runs) {
      SCOPED_TRACE(r.elast);
      EXPECT_TRUE(read_file(shared + "/" + output_file(Output::period, r.elast)) == r.period);
      EXPECT_TRUE(read_file(shared + "/" + output_file(Output::summary, r.elast)) == r.summary);
    }
    const std::string trace = read_file(shared + "/fcvc.tmp");
    ASSERT_EQ(record_problem(Output::trace, trace), "");
    std::vector<std::string> recs = records_of(trace);
    ASSERT_FALSE(recs.empty());
    EXPECT_EQ(recs.front(), earlier + "\r\n");
    recs.erase(recs.begin());

    // The records of the airport-2 run, picked out of the file, are its trace in order.
    std::vector<std::string> picked, rest;
    for (const std::string& rec : recs) (own_set.count(rec) ? picked : rest).push_back(rec);
    EXPECT_TRUE(picked == own);
    // The rest are the records of the two airport-1 runs, each record as often as the two wrote it.
    std::map<std::string, long> seen;
    for (const std::string& rec : rest) ++seen[rec];
    EXPECT_TRUE(seen == expected);
    // The runs did overlap: other records stand between the first and the last airport-2 record.
    auto is_own = [&](const std::string& r) { return own_set.count(r) > 0; };
    const auto first = std::find_if(recs.begin(), recs.end(), is_own);
    const auto last = std::find_if(recs.rbegin(), recs.rend(), is_own).base();
    overlapped = last - first > static_cast<std::ptrdiff_t>(own.size());
  };
  bool overlapped = false;
  for (int attempt = 1; attempt <= 5 && !overlapped && !HasFailure(); ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    together(dir.path + "/shared" + std::to_string(attempt), overlapped);
  }
  EXPECT_TRUE(overlapped) << "the runs did not overlap in five attempts";
}

}  // namespace
