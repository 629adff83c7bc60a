// The run log of the built program: the line a run appends beside its output files, after a
// normal run, a stopped run and many runs at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "../support/runs.h"
#include "input/sizes.h"
#include "output/run_log.h"
#include "records/sha256.h"
#include "run/build_info.h"
#include "run/provenance.h"

namespace {

const std::vector<std::string> kTables = {"runways.sum", "alphabyapt.dat", "odpctbus.dat", "acinfobyaptp05.dat"};

std::vector<RunLogEntry> log_of(const std::string& dir, int* skipped = nullptr) {
  std::vector<RunLogEntry> e;
  std::string error;
  EXPECT_TRUE(read_run_log(dir, "", &e, &error, skipped)) << error;
  return e;
}

// The size and digest of each file as sha256sum and the file system tell them.
std::vector<InputDigest> digests(const std::vector<std::string>& files) {
  ProgramResult r = run_program("/usr/bin/sha256sum", files, ".");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<InputDigest> d;
  std::size_t at = 0;
  for (const std::string& f : files) {
    InputDigest x;
    x.file = f;
    x.size = read_file(f).size();
    x.sha256 = r.out.substr(at, 64);
    at = r.out.find('\n', at) + 1;
    d.push_back(x);
  }
  return d;
}

void expect_inputs(const std::vector<InputDigest>& got, const std::vector<InputDigest>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(got[k].file, want[k].file);
    EXPECT_EQ(got[k].size, want[k].size) << want[k].file;
    EXPECT_EQ(got[k].sha256, want[k].sha256) << want[k].file;
    EXPECT_EQ(got[k].error, "") << want[k].file;
  }
}

TEST(RunLog, ANormalRunAppendsItsLineAfterEarlierOnes) {
  TempDir dir;
  write_tables();
  write_traffic(airport_code(2), NPERIOD, {{1, " 1 2"}});
  write_traffic(airport_code(3), NPERIOD);
  const std::string earlier = "{\"program\":\"rwytoll\",\"run_string\":\"20 1 1  \",\"status\":0}\n";
  write_file(RUN_LOG, earlier);
  char host[256] = "";
  ::gethostname(host, sizeof host);

  const auto before = std::chrono::system_clock::now();
  ProgramResult r = run_program(rwytoll_path(), {"15", "2", "3"}, dir.path, {"RWYTOLL_THREADS=3"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text = read_file(RUN_LOG);
  ASSERT_EQ(text.rfind(earlier, 0), 0u);
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  std::vector<RunLogEntry> e = log_of(dir.path);
  ASSERT_EQ(e.size(), 2u);
  const RunLogEntry& l = e[1];
  EXPECT_EQ(l.program, "rwytoll");
  EXPECT_EQ(l.version, project_version());
  EXPECT_EQ(l.build, build_flags());
  EXPECT_NE(l.build.find("-ffp-contract=off"), std::string::npos);
  EXPECT_EQ(l.status, 0);
  EXPECT_EQ(l.diagnostic, "");
  EXPECT_EQ(l.line.find("\"diagnostic\""), std::string::npos);
  EXPECT_EQ(l.run_string, "15 2 3  ");
  EXPECT_EQ(l.threads, 3);
  EXPECT_EQ(l.host, host);
  EXPECT_EQ(l.dir, std::filesystem::current_path().string());
  EXPECT_GT(l.pid, 0);
  EXPECT_LE(log_time(before), l.start);  // the times are ISO 8601 in UTC: text order is time order
  EXPECT_LE(l.start, l.end);
  EXPECT_LE(l.end, log_time(std::chrono::system_clock::now()));
  std::vector<std::string> files = kTables;
  files.push_back(airport_code(2) + "2005.dat");
  files.push_back(airport_code(3) + "2005.dat");
  expect_inputs(l.inputs, digests(files));
  // Only the log is new beside the inputs and the three output files.
  EXPECT_EQ(list_dir(dir.path).size(), 4u + 2u + 3u + 1u);
}

TEST(RunLog, AStoppedRunWritesItsStatusAndDiagnostic) {
  struct Case {
    const char* what;
    std::map<int, std::string> counts;  // of airport 2's traffic file; none: the file is missing
    bool missing;
    std::string diagnostic;
  };
  const std::string file = airport_code(2) + "2005.dat";
  const Case cases[] = {
      {"missing traffic file", {}, true, "file not found, unit 1, file " + file},
      {"conversion error", {{5, " 1 x"}}, false, "input conversion error, unit 1, file " + file},
      {"terminal error of the solver",
       {{5, "-3-2"}},
       false,
       " *** TERMINAL ERROR 1 from DNEQNF.  The argument N = 0.  The number of\n"
       " ***          equations to be solved and the number of unknowns must be at \n"
       " ***          least equal to 1."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_tables();
    write_traffic(airport_code(1), NPERIOD, {{1, " 1 2"}});
    if (!c.missing) write_traffic(airport_code(2), NPERIOD, c.counts);
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "3"}, dir.path);
    EXPECT_EQ(r.status, 1);
    std::vector<RunLogEntry> e = log_of(dir.path);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].status, 1);
    EXPECT_EQ(e[0].diagnostic, c.diagnostic);
    EXPECT_EQ(e[0].run_string, "15 1 3  ");
    std::vector<std::string> files = kTables;
    files.push_back(airport_code(1) + "2005.dat");
    if (c.missing) {
      expect_inputs({e[0].inputs.begin(), e[0].inputs.end() - 1}, digests(files));
      EXPECT_EQ(e[0].inputs.back().file, file);
      EXPECT_EQ(e[0].inputs.back().error, "No such file or directory");
    } else {
      files.push_back(file);
      expect_inputs(e[0].inputs, digests(files));
    }
  }
}

TEST(RunLog, RunsThatOpenNoOutputFileWriteNoLine) {
  const std::vector<std::vector<std::string>> refused = {{"15", "0", "5"}, {"1x", "1", "2"}, {"--version"}};
  for (const auto& args : refused) {
    TempDir dir;
    write_tables();
    run_program(rwytoll_path(), args, dir.path);
    EXPECT_FALSE(file_exists(RUN_LOG)) << args[0];
  }
  TempDir dir;  // the tables are missing
  run_program(rwytoll_path(), {"15", "1", "2"}, dir.path);
  EXPECT_FALSE(file_exists(RUN_LOG));
}

TEST(RunLog, ALogThatCannotBeWrittenStopsTheRunBeforeItsWork) {
  TempDir dir;
  write_tables();
  write_traffic(airport_code(1), NPERIOD, {{1, " 1 2"}});
  std::filesystem::create_directory(RUN_LOG);
  ProgramResult r = run_program(rwytoll_path(), {"15", "1", "1"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("open failure, unit 8, file ") + RUN_LOG + ": Is a directory\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file("opt15c.tmp"), "");
}

// The line cannot be appended at the end: the run's outputs are complete, its status is 1 with the
// diagnostic naming the log, and a log cut off part way is cut back to its earlier lines.
TEST(RunLog, ALineThatCannotBeAppendedGivesStatus1AndLeavesTheLogWhole) {
  TempDir dir;
  make_sample(dir.path + "/data", "1", 20);
  copy_files(dir.path + "/data", dir.path + "/alone");
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "1"}, dir.path + "/alone").status, 0);
  const std::string earlier = "{\"run_string\":\"20 1 1  \"}\n";
  struct Case {
    std::string fault;  // "full": the log is a link to /dev/full
    std::string log;    // what the log holds afterwards
  };
  for (const Case& c : {Case{"full", ""}, Case{"short:1", earlier}}) {
    SCOPED_TRACE(c.fault);
    const std::string run = dir.path + "/" + c.fault;
    copy_files(dir.path + "/data", run);
    std::vector<std::string> env;
    if (c.fault == "full") {
      std::filesystem::create_symlink("/dev/full", run + "/" + RUN_LOG);
    } else {
      write_file(run + "/" + RUN_LOG, earlier);
      env = fault_env(c.fault, RUN_LOG);
    }
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "1"}, run, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("write failure, unit 8, file ") + RUN_LOG + ": No space left on device\n");
    for (Output kind : {Output::period, Output::summary, Output::trace}) {
      const std::string name = output_file(kind, "15");
      EXPECT_TRUE(read_file(run + "/" + name) == read_file(dir.path + "/alone/" + name)) << name;
    }
    if (c.fault != "full") {
      EXPECT_EQ(read_file(run + "/" + RUN_LOG), c.log);
    }
  }
}

// Many runs at once append to one log: every line is whole and each run has its own.
TEST(RunLog, ConcurrentRunsGiveWholeLines) {
  TempDir dir;
  write_tables();
  constexpr int kRuns = 24;
  std::vector<Started> started;
  for (int k = 0; k < kRuns; ++k) {
    // Empty ranges of elasticities of their own: each run opens its files and ends at once.
    std::vector<std::string> args = {std::to_string(10 + k), "1", "0"};
    started.push_back(start_program(rwytoll_path(), args, dir.path, {"RWYTOLL_THREADS=1"}));
  }
  for (Started& s : started) EXPECT_EQ(wait_program(s).status, 0);
  int skipped = -1;
  std::vector<RunLogEntry> e = log_of(dir.path, &skipped);
  EXPECT_EQ(skipped, 0);
  ASSERT_EQ(e.size(), static_cast<std::size_t>(kRuns));
  std::set<std::string> runs;
  for (const RunLogEntry& l : e) {
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(l.inputs.size(), kTables.size());
    runs.insert(l.run_string.substr(0, 2));
  }
  EXPECT_EQ(runs.size(), static_cast<std::size_t>(kRuns));
}

}  // namespace

namespace {

// The period lines of the airport `code` in a period file.
std::string lines_of(const std::string& periods, const std::string& code) {
  std::string out;
  for (std::size_t at = 0; at < periods.size();) {
    std::size_t end = periods.find('\n', at);
    end = end == std::string::npos ? periods.size() : end + 1;
    if (periods.compare(at, code.size(), code) == 0) out.append(periods, at, end - at);
    at = end;
  }
  return out;
}

// An input replaced by rename again and again while runs read it: each run's log line gives the
// digest of the version whose results the run wrote, since the bytes hashed are the bytes read.
TEST(RunLog, TheDigestOfAnInputIsOfTheBytesTheRunComputedFrom) {
  TempDir dir;
  make_sample(dir.path, "1-3", 150);
  std::istringstream alpha(read_file("alphabyapt.dat"));
  std::vector<std::string> codes;
  for (std::string rec; codes.size() < 3 && std::getline(alpha, rec);) codes.push_back(rec.substr(0, 3));
  const std::string file = codes[1] + "2005.dat";
  const std::string versions[2] = {read_file(file), read_file(codes[2] + "2005.dat")};
  std::string lines[2];
  for (int v = 0; v < 2; ++v) {
    write_file(file, versions[v]);
    std::remove("opt15c.tmp");
    ASSERT_EQ(run_program(rwytoll_path(), {"15", "1", "2"}, dir.path).status, 0);
    lines[v] = lines_of(read_file("opt15c.tmp"), codes[1]);
  }
  ASSERT_NE(lines[0], lines[1]);
  const std::string digests[2] = {sha256_of(versions[0]), sha256_of(versions[1])};
  for (int trial = 0; trial < 12; ++trial) {
    std::remove("opt15c.tmp");
    std::atomic<bool> done{false};
    std::thread flipper([&] {
      for (int v = 0; !done.load(); v = 1 - v) {
        write_file("next.tmp", versions[v]);
        std::rename("next.tmp", file.c_str());
      }
    });
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "2"}, dir.path);
    done = true;
    flipper.join();
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<RunLogEntry> e = log_of(dir.path);
    ASSERT_FALSE(e.empty());
    ASSERT_EQ(e.back().inputs.back().file, file);
    const std::string& digest = e.back().inputs.back().sha256;
    const int v = digest == digests[0] ? 0 : 1;
    EXPECT_EQ(digest, digests[v]) << "trial " << trial;
    EXPECT_TRUE(lines_of(read_file("opt15c.tmp"), codes[1]) == lines[v]) << "trial " << trial;
  }
}

}  // namespace
