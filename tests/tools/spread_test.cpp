// End-to-end tests of tools/rwytoll-spread and tools/slurm/rwytoll-array.sbatch: a run split into
// jobs must leave the input folder and standard output exactly as one rwytoll run of its range.
// The runs on other machines and on a real Slurm are tested by ssh_test.sh and slurm_test.sh.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/fixture.h"
#include "../support/runs.h"
#include "output/run_log.h"
#include "run/build_info.h"

namespace fs = std::filesystem;

namespace {

const std::string kSpread = RWYTOLL_SOURCE_DIR "/tools/rwytoll-spread";
const std::string kArray = RWYTOLL_SOURCE_DIR "/tools/slurm/rwytoll-array.sbatch";
const std::string kEarlier = "a line of an earlier run\r\n";

using Strings = std::vector<std::string>;

// What a folder holds after a run: its names and the content of the three output files.
struct Folder {
  Strings names;
  std::map<std::string, std::string> outputs;  // absent files are missing here
};

Strings output_names(const std::string& ee) { return {"opt" + ee + "c.tmp", "opt" + ee + "c.tmpp", "fcvc.tmp"}; }

Folder snapshot(const std::string& dir, const std::string& ee) {
  Folder f;
  f.names = list_dir(dir);
  for (const std::string& n : output_names(ee))
    if (file_exists(dir + "/" + n)) f.outputs[n] = read_file(dir + "/" + n);
  return f;
}

// Output files are compared by equality only: a difference prints the file and the sizes, not
// megabytes of records.
void expect_same(const Folder& got, const Folder& want) {
  EXPECT_EQ(got.names, want.names);
  for (const auto& [name, content] : want.outputs) {
    auto it = got.outputs.find(name);
    ASSERT_NE(it, got.outputs.end()) << name << " is missing";
    EXPECT_TRUE(it->second == content) << name << ": " << it->second.size() << " bytes, one run wrote "
                                       << content.size();
  }
  EXPECT_EQ(got.outputs.size(), want.outputs.size());
}

void make_executable(const std::string& path, const std::string& text) {
  write_file(path, text);
  ::chmod(path.c_str(), 0755);
}

// Six airports with 30 periods of traffic each, generated once per test program; every test works
// in input folders of links to these files, with output files that already hold an earlier line.
class Spread : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new TempDir;
    ProgramResult r =
        run_program(std::string(RWYTOLL_BIN_DIR) + "/rwytoll-sample",
                    {"--out", data_->path, "--airports", "1-6", "--traffic-periods", "30", "--seed", "1"}, data_->path);
    ASSERT_EQ(r.status, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete data_;
    data_ = nullptr;
  }

  // A fresh input folder named `name`, whose output files for elasticity columns `ee` hold kEarlier.
  std::string input(const std::string& name, const std::string& ee = "15") {
    std::string dir = scratch_.path + "/" + name;
    fs::create_directory(dir);
    for (const std::string& n : list_dir(data_->path)) fs::create_symlink(data_->path + "/" + n, dir + "/" + n);
    for (const std::string& n : output_names(ee)) write_file(dir + "/" + n, kEarlier);
    return dir;
  }

  // The code of airport k of the sample list.
  static std::string code(int k) {
    std::string alpha = read_file(data_->path + "/alphabyapt.dat");
    std::size_t at = 0;
    for (int i = 1; i < k; ++i) at = alpha.find('\n', at) + 1;
    return alpha.substr(at, 3);
  }

  // rwytoll itself, run once over the whole range in a fresh input folder.
  ProgramResult one_run(const std::string& name, const Strings& args, const std::string& ee = "15") {
    std::string dir = input(name, ee);
    return run_program(rwytoll_path(), args, dir);
  }

  // rwytoll-spread on input folder `dir` with environment settings `env` ("NAME=value").
  ProgramResult spread(const std::string& dir, const Strings& options, const Strings& args, const Strings& env = {},
                       const std::string& program = rwytoll_path()) {
    Strings all = env;
    // A stand-in rwytoll has neither beside it.
    for (const char* tool :
         {"RWYTOLL_APPEND=" RWYTOLL_BIN_DIR "/rwytoll-append", "RWYTOLL_EXPORT=" RWYTOLL_BIN_DIR "/rwytoll-export"})
      if (std::none_of(env.begin(), env.end(), [&](const std::string& e) {
            return e.compare(0, e.find('='), std::string(tool).substr(0, std::string(tool).find('='))) == 0;
          }))
        all.push_back(tool);
    all.insert(all.end(), {kSpread, "--rwytoll", program, "--input", dir});
    all.insert(all.end(), options.begin(), options.end());
    all.insert(all.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", all, dir);
  }

  // A stand-in for rwytoll that notes its threads setting and its folder in `log`, then runs it.
  std::string logged_rwytoll(const std::string& log) {
    std::string path = scratch_.path + "/rwytoll-logged";
    make_executable(path, "#!/bin/sh\necho \"${RWYTOLL_THREADS-unset} ${PWD##*/}\" >>'" + log + "'\nexec '" +
                              rwytoll_path() + "' \"$@\"\n");
    return path;
  }

  static TempDir* data_;
  TempDir scratch_;
};

TempDir* Spread::data_ = nullptr;

TEST_F(Spread, JobsGiveTheFilesAndConsoleOfOneRun) {
  struct Case {
    Strings options, args;
    std::string ee;
  };
  const Case cases[] = {
      {{"-j", "3"}, {"15", "1", "6"}, "15"},             // six jobs, three at a time
      {{"-j", "3", "-n", "2"}, {"15", "1", "6"}, "15"},  // three jobs of two airports
      {{"-j", "2", "-n", "4"}, {"15", "1", "6"}, "15"},  // a short last job
      {{"-j", "3"}, {"15  2  5"}, "15"},                 // the run string as one argument
      {{"-j", "2"}, {" 5", "2", "4"}, " 5"},             // a blank in the elasticity columns
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options) + " " + testing::PrintToString(c.args));
    std::string tag = std::to_string(++n);
    ProgramResult want = one_run("one" + tag, c.args, c.ee);
    ASSERT_EQ(want.status, 0) << want.err;
    std::string dir = input("spread" + tag, c.ee);
    ProgramResult got = spread(dir, c.options, c.args);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(got.out == want.out) << got.out;
    expect_same(snapshot(dir, c.ee), snapshot(scratch_.path + "/one" + tag, c.ee));
    EXPECT_EQ(snapshot(dir, c.ee).outputs.at("fcvc.tmp").substr(0, kEarlier.size()), kEarlier);
  }
}

// The input folder's run log gets each job's line, in job order, and one line for the merge; a
// job's line records the same inputs as one run of the whole range reads.
TEST_F(Spread, EveryJobAndTheMergeLeaveTheirLineInTheInputFoldersLog) {
  ProgramResult want = one_run("one", {"15", "1", "6"});
  ASSERT_EQ(want.status, 0) << want.err;
  std::vector<RunLogEntry> one;
  std::string error;
  ASSERT_TRUE(read_run_log(scratch_.path + "/one", "15", &one, &error)) << error;
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0].inputs.size(), 4u + 6u);

  std::string dir = input("spread");
  ProgramResult got = spread(dir, {"-j", "3", "-n", "2"}, {"15", "1", "6"});
  ASSERT_EQ(got.status, 0) << got.err;
  std::vector<RunLogEntry> log;
  int skipped = -1;
  ASSERT_TRUE(read_run_log(dir, "", &log, &error, &skipped)) << error;
  EXPECT_EQ(skipped, 0);
  ASSERT_EQ(log.size(), 4u);
  const char* runs[] = {"15  1  2", "15  3  4", "15  5  6"};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(log[k].program, "rwytoll");
    EXPECT_EQ(log[k].status, 0);
    EXPECT_EQ(log[k].run_string, runs[k]);
    ASSERT_EQ(log[k].inputs.size(), 4u + 2u);
    for (std::size_t m = 0; m < log[k].inputs.size(); ++m) {
      const InputDigest& in = log[k].inputs[m];
      const InputDigest& of_one = one[0].inputs[m < 4 ? m : 4 + 2 * k + (m - 4)];
      EXPECT_EQ(in.file, of_one.file);
      EXPECT_EQ(in.size, of_one.size);
      EXPECT_EQ(in.sha256, of_one.sha256);
    }
  }
  const RunLogEntry& merge = log[3];
  EXPECT_EQ(merge.program, "rwytoll-spread");
  EXPECT_EQ(merge.version, project_version());
  EXPECT_EQ(merge.status, 0);
  EXPECT_EQ(merge.run_string, "15 1 6  ");
  EXPECT_EQ(merge.jobs, 3);
  EXPECT_EQ(merge.dir, fs::canonical(dir).string());
  EXPECT_EQ(merge.rwytoll, fs::canonical(rwytoll_path()).string());
  EXPECT_LE(log[0].end, merge.end);
}

TEST_F(Spread, FailedJobAppendsNothingAndRunsAloneOnTheNextAttempt) {
  std::string dir = input("spread");
  const std::string missing = code(4) + "2005.dat";
  fs::remove(dir + "/" + missing);
  Folder before = snapshot(dir, "15");
  std::string log = scratch_.path + "/rwytoll.log";
  const Strings options = {"-j", "3"}, args = {"15", "1", "6"};

  ProgramResult failed = spread(dir, options, args, {}, logged_rwytoll(log));
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_NE(failed.err.find("job 4, airports 4-4, failed with exit status 1 at airport " + code(4)), std::string::npos)
      << failed.err;
  EXPECT_NE(failed.err.find("    file not found, unit 1, file " + missing), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("jobs without a result: 4\n"), std::string::npos) << failed.err;
  Folder after = snapshot(dir, "15");
  EXPECT_EQ(after.outputs, before.outputs);
  Strings names = before.names;
  names.push_back("rwytoll-spread-opt15c-1-6");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(after.names, names);

  // The same command again, the file back in place: only job 4 runs, and the files are complete.
  fs::create_symlink(data_->path + "/" + missing, dir + "/" + missing);
  write_file(log, "");
  ProgramResult resumed = spread(dir, options, args, {}, logged_rwytoll(log));
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(read_file(log), "unset preflight\nunset job-004\n");
  ProgramResult want = one_run("one", args);
  EXPECT_TRUE(resumed.out == want.out) << resumed.out;
  expect_same(snapshot(dir, "15"), snapshot(scratch_.path + "/one", "15"));
}

TEST_F(Spread, NeighboursWithOneCodeStayInOneJob) {
  // Airports 3 and 4 share a code whose traffic file holds two years: one run reads the first year
  // for airport 3 and the second for airport 4, which a job starting at airport 4 would not.
  auto make = [&](const std::string& name) {
    std::string dir = input(name);
    std::string alpha = read_file(data_->path + "/alphabyapt.dat");
    std::size_t line4 = alpha.find('\n', alpha.find('\n', alpha.find('\n') + 1) + 1) + 1;
    alpha.replace(line4, 3, code(3));
    fs::remove(dir + "/alphabyapt.dat");
    write_file(dir + "/alphabyapt.dat", alpha);
    const std::string file = code(3) + "2005.dat";
    fs::remove(dir + "/" + file);
    write_file(dir + "/" + file,
               read_file(data_->path + "/" + file) + read_file(data_->path + "/" + code(5) + "2005.dat"));
    return dir;
  };
  const Strings args = {"15", "1", "6"};
  std::string one = make("one");
  ProgramResult want = run_program(rwytoll_path(), args, one);
  ASSERT_EQ(want.status, 0) << want.err;
  std::string alone = make("alone");
  ASSERT_EQ(run_program(rwytoll_path(), {"15", "4", "4"}, alone).status, 0);
  const std::string summaries = read_file(one + "/opt15c.tmpp");
  std::size_t fourth = kEarlier.size();
  for (int i = 0; i < 3; ++i) fourth = summaries.find('\n', fourth) + 1;
  ASSERT_NE(read_file(alone + "/opt15c.tmpp"),
            kEarlier + summaries.substr(fourth, summaries.find('\n', fourth) + 1 - fourth));

  std::string dir = make("spread");
  ProgramResult plan = spread(dir, {"--plan"}, args);
  EXPECT_EQ(plan.out, "job 1: airports 1-1 (" + code(1) + ")\njob 2: airports 2-2 (" + code(2) +
                          ")\njob 3: airports 3-4 (" + code(3) + " " + code(3) + ")\njob 4: airports 5-5 (" + code(5) +
                          ")\njob 5: airports 6-6 (" + code(6) + ")\n");
  ProgramResult got = spread(dir, {"-j", "3"}, args);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_TRUE(got.out == want.out) << got.out;
  expect_same(snapshot(dir, "15"), snapshot(one, "15"));
}

// The run's file names come from rwytoll-export --names, found beside rwytoll (or given with
// RWYTOLL_EXPORT); without it the spread stops before any job, saying so.
TEST_F(Spread, TakesTheRunsFileNamesFromRwytollExport) {
  const std::string log = scratch_.path + "/export.log";
  const std::string noted = scratch_.path + "/rwytoll-export-noted";
  make_executable(noted, "#!/bin/sh\necho \"$@\" >>'" + log + "'\nexec '" RWYTOLL_BIN_DIR "/rwytoll-export' \"$@\"\n");
  ProgramResult want = one_run("one", {" 5", "1", "2"}, " 5");
  ASSERT_EQ(want.status, 0) << want.err;
  const std::string dir = input("spread", " 5");
  ProgramResult got = spread(dir, {"-j", "2"}, {" 5", "1", "2"}, {"RWYTOLL_EXPORT=" + noted});
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_EQ(read_file(log), "--names  5\n");
  expect_same(snapshot(dir, " 5"), snapshot(scratch_.path + "/one", " 5"));

  const std::string bare = input("bare");
  ProgramResult none = spread(bare, {}, {"15", "1", "2"}, {"RWYTOLL_EXPORT=" + scratch_.path + "/none"});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("no rwytoll-export beside"), std::string::npos) << none.err;
  EXPECT_FALSE(fs::exists(bare + "/rwytoll-spread-opt15c-1-2"));
}

TEST_F(Spread, RunStringsWithoutAirportsToSplitRunOnceAsTheyStand) {
  struct Case {
    Strings args;
    std::string ee;
    int status;
    std::string err_part;
  };
  const Case cases[] = {
      {{"15", "4", "3"}, "15", 0, ""},                                    // an empty range
      {{"5", "1", "6"}, "5 ", 0, ""},                                     // columns '1 6' and '   '
      {{"15", "70", "75"}, "15", 2, "lies outside the airport list"},     // refused by rwytoll
      {{"15", "1x", "6"}, "15", 1, "input conversion error"},             // not a number
      {{"00", "1", "6"}, "00", 1, "the price elasticity must not be 0"},  // refused before any job
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::string tag = std::to_string(++n);
    ProgramResult want = one_run("one" + tag, c.args, c.ee);
    std::string dir = input("spread" + tag, c.ee);
    ProgramResult got = spread(dir, {"-j", "2"}, c.args);
    EXPECT_EQ(got.status, c.status) << got.err;
    EXPECT_NE(got.err.find(c.err_part), std::string::npos) << got.err;
    EXPECT_EQ(got.out, want.out);
    expect_same(snapshot(dir, c.ee), snapshot(scratch_.path + "/one" + tag, c.ee));
  }
}

// The array script's task body under a made-up SLURM_ARRAY_TASK_ID, then its merge body.
class SlurmArray : public Spread {
 protected:
  ProgramResult array(const std::string& dir, const std::string& task, const Strings& args) {
    Strings all;
    if (!task.empty()) all.push_back("SLURM_ARRAY_TASK_ID=" + task);
    all.insert(all.end(), {"bash", kArray});
    all.insert(all.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", all, dir);
  }
  Strings args(const std::string& first_option = "") {
    Strings a;
    if (!first_option.empty()) a.push_back(first_option);
    a.insert(a.end(), {"--rwytoll", rwytoll_path(), "-n", "2", "15", "1", "6"});
    return a;
  }
};

TEST_F(SlurmArray, ScriptsParse) {
  for (const std::string& script : {kArray, kSpread}) {
    ProgramResult r = run_program("/bin/bash", {"-n", script}, scratch_.path);
    EXPECT_EQ(r.status, 0) << script << ": " << r.err;
  }
}

TEST_F(SlurmArray, FailedTaskStopsTheMergeUntilItIsRunAgain) {
  std::string dir = input("array");
  const std::string missing = code(5) + "2005.dat";
  fs::remove(dir + "/" + missing);
  Folder before = snapshot(dir, "15");

  for (const char* task : {"1", "2", "4"}) EXPECT_EQ(array(dir, task, args()).status, 0) << task;
  ProgramResult failed = array(dir, "3", args());
  EXPECT_EQ(failed.status, 1);
  ProgramResult refused = array(dir, "", args("--merge"));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_NE(refused.err.find("job 3, airports 5-6, failed with exit status 1 at airport " + code(5)), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("jobs without a result: 3\n"), std::string::npos) << refused.err;
  EXPECT_EQ(snapshot(dir, "15").outputs, before.outputs);
  EXPECT_EQ(array(dir, "", args()).status, 2);  // neither a task nor the merge

  fs::create_symlink(data_->path + "/" + missing, dir + "/" + missing);
  EXPECT_EQ(array(dir, "3", args()).status, 0);
  ProgramResult merged = array(dir, "", args("--merge"));
  EXPECT_EQ(merged.status, 0) << merged.err;
  ProgramResult want = one_run("one", {"15", "1", "6"});
  EXPECT_TRUE(merged.out == want.out) << merged.out;
  expect_same(snapshot(dir, "15"), snapshot(scratch_.path + "/one", "15"));
}

TEST_F(SlurmArray, MergeCutShortIsRedoneWithoutDoubleLines) {
  std::string dir = input("array");
  for (const char* task : {"1", "2", "3"}) ASSERT_EQ(array(dir, task, args()).status, 0) << task;
  // Job 2's summary file unreadable: the merge stops after appending part of the results.
  std::string part = dir + "/rwytoll-spread-opt15c-1-6/job-002/opt15c.tmpp";
  fs::rename(part, part + ".aside");
  fs::create_directory(part);
  ProgramResult cut = array(dir, "", args("--merge"));
  EXPECT_EQ(cut.status, 1);
  EXPECT_NE(read_file(dir + "/opt15c.tmp"), kEarlier);  // appended before the failure

  fs::remove(part);
  fs::rename(part + ".aside", part);
  ProgramResult merged = array(dir, "", args("--merge"));
  EXPECT_EQ(merged.status, 0) << merged.err;
  ProgramResult want = one_run("one", {"15", "1", "6"});
  EXPECT_TRUE(merged.out == want.out) << merged.out;
  expect_same(snapshot(dir, "15"), snapshot(scratch_.path + "/one", "15"));
  // The run log got the three jobs' lines and the merge's once.
  std::vector<RunLogEntry> log;
  std::string error;
  ASSERT_TRUE(read_run_log(dir, "15", &log, &error)) << error;
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3].program, "rwytoll-spread");
}

TEST_F(SlurmArray, MergeCutShortAfterTheRunLogAddsItsLinesOnce) {
  std::string dir = input("array");
  for (const char* task : {"1", "2", "3"}) ASSERT_EQ(array(dir, task, args()).status, 0) << task;
  // Job 2's console output unreadable: the merge stops after the outputs and the run log.
  std::string part = dir + "/rwytoll-spread-opt15c-1-6/job-002/console.out";
  fs::rename(part, part + ".aside");
  fs::create_directory(part);
  EXPECT_EQ(array(dir, "", args("--merge")).status, 1);
  fs::remove(part);
  fs::rename(part + ".aside", part);
  ProgramResult merged = array(dir, "", args("--merge"));
  EXPECT_EQ(merged.status, 0) << merged.err;
  std::vector<RunLogEntry> log;
  std::string error;
  ASSERT_TRUE(read_run_log(dir, "", &log, &error)) << error;
  EXPECT_EQ(log.size(), 4u);
  ProgramResult want = one_run("one", {"15", "1", "6"});
  expect_same(snapshot(dir, "15"), snapshot(scratch_.path + "/one", "15"));
}

}  // namespace

namespace {

// The merge of a study beside other writers of the same files: another run at the same elasticity
// appending while the merge appends, a merge cut short by a kill inside a write, and a merge that
// cannot write. The study is airports 1-2; the other run takes airport 3, so that its records can
// be told apart from the study's.
class SharedMerge : public Spread {
 protected:
  const Strings study_ = {"15", "1", "2"}, other_ = {"15", "3", "3"};

  // The records of `content` after kEarlier, split into those of the other run (in `other`) and
  // the rest, each in file order and joined.
  static void split(const std::string& content, const std::string& other, std::string* others, std::string* rest) {
    const Strings own = records_of(other);
    const std::set<std::string> set(own.begin(), own.end());
    others->clear();
    rest->clear();
    for (const std::string& r : records_of(content.substr(kEarlier.size()))) (set.count(r) ? *others : *rest) += r;
  }

  // What `args` writes into the output files when it runs alone (without kEarlier).
  std::map<std::string, std::string> alone(const Strings& args, const std::string& name) {
    ProgramResult r = one_run(name, args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> out;
    for (const std::string& n : output_names("15"))
      out[n] = read_file(scratch_.path + "/" + name + "/" + n).substr(kEarlier.size());
    return out;
  }

  // Every output file holds kEarlier, then whole records: the study's exactly as one run writes
  // them, and the other run's exactly as it writes them alone, each record of either whole.
  void expect_both(const std::string& dir, const std::map<std::string, std::string>& study,
                   const std::map<std::string, std::string>& other) {
    for (const std::string& n : output_names("15")) {
      SCOPED_TRACE(n);
      const std::string now = read_file(dir + "/" + n);
      const Output kind = n == "fcvc.tmp" ? Output::trace : n.ends_with("tmpp") ? Output::summary : Output::period;
      ASSERT_EQ(now.substr(0, kEarlier.size()), kEarlier);
      EXPECT_EQ(record_problem(kind, now.substr(kEarlier.size())), "");
      std::string others, rest;
      split(now, other.at(n), &others, &rest);
      EXPECT_TRUE(others == other.at(n)) << others.size() << " bytes of the other run's records, it wrote "
                                         << other.at(n).size();
      EXPECT_TRUE(rest == study.at(n)) << rest.size() << " bytes of the study's records, one run wrote "
                                       << study.at(n).size();
    }
  }
};

TEST_F(SharedMerge, AMergeBesideAnotherRunAtTheSameElasticityKeepsEveryRecordOfBothWhole) {
  const auto other = alone(other_, "other");
  // The study's jobs, run once; their files made large (whole records repeated) so that the merge
  // takes long enough for the other run to meet it part way.
  const std::string base = input("base");
  ASSERT_EQ(spread(base, {"--task", "1"}, study_).status, 0);
  ASSERT_EQ(spread(base, {"--task", "2"}, study_).status, 0);
  const std::string work = base + "/rwytoll-spread-opt15c-1-2";
  constexpr int kRepeat = 150;
  std::map<std::string, std::string> big;  // the study as the merge of the large files gives it
  for (const std::string& n : output_names("15")) {
    for (const char* job : {"/job-001/", "/job-002/"}) {
      const std::string part = read_file(work + job + n);
      std::string grown;
      for (int i = 0; i < kRepeat; ++i) grown += part;
      write_file(work + job + n, grown);
      big[n] += grown;
    }
  }
  for (double delay : {0.0, 0.03, 0.08, 0.15, 0.3}) {
    SCOPED_TRACE("the other run started " + std::to_string(delay) + " s after the merge");
    const std::string dir = input("shared" + std::to_string(static_cast<int>(delay * 1000)));
    fs::copy(work, dir + "/rwytoll-spread-opt15c-1-2",
             fs::copy_options::recursive | fs::copy_options::create_hard_links);
    Started merge = start_program("/usr/bin/env",
                                  {"RWYTOLL_APPEND=" + std::string(RWYTOLL_BIN_DIR) + "/rwytoll-append", kSpread,
                                   "--rwytoll", rwytoll_path(), "--input", dir, "--merge", "15", "1", "2"},
                                  dir);
    std::this_thread::sleep_for(std::chrono::duration<double>(delay));
    ProgramResult run = run_program(rwytoll_path(), other_, dir);
    ProgramResult merged = wait_program(merge);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // never a cut record to move: the merge's appends are whole when it sees them
    EXPECT_EQ(merged.status, 0) << merged.err;
    expect_both(dir, big, other);
    for (const std::string& n : output_names("15")) EXPECT_FALSE(file_exists(dir + "/" + n + ".cut"));
  }
}

TEST_F(SharedMerge, AMergeKilledInsideAWriteThenAnotherRunThenTheMergeAgainLosesAndDoublesNothing) {
  const auto study = alone(study_, "one");
  const auto other = alone(other_, "other");
  for (bool other_runs : {false, true}) {
    SCOPED_TRACE(other_runs ? "another run appends in between" : "nothing in between");
    const std::string dir = input(other_runs ? "with-other" : "alone");
    // The jobs, then a merge whose append to the period file is killed inside its write of job 2's part.
    for (const char* task : {"1", "2"}) ASSERT_EQ(spread(dir, {"--task", task}, study_).status, 0);
    ProgramResult cut = spread(dir, {"--merge"}, study_, fault_env("tear:2", "opt15c.tmp"));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(cut.err.find("rwytoll-spread: appending the results to the files in " + dir +
                           " failed (see above); the "
                           "jobs' results are kept in " +
                           dir +
                           "/rwytoll-spread-opt15c-1-2: fix the cause and run the "
                           "same command again to finish the merge"),
              std::string::npos)
        << cut.err;
    EXPECT_EQ(cut.err.find("failed jobs only"), std::string::npos) << cut.err;
    // Starting over would append the study twice: refused, nothing changes.
    const Folder before_fresh = snapshot(dir, "15");
    ProgramResult fresh = spread(dir, {"-j", "2", "--fresh"}, study_);
    EXPECT_EQ(fresh.status, 2);
    EXPECT_NE(fresh.err.find("--fresh would append its results a second time"), std::string::npos) << fresh.err;
    EXPECT_EQ(snapshot(dir, "15").outputs, before_fresh.outputs);

    if (!other_runs) {
      ProgramResult again = spread(dir, {"--merge"}, study_);
      EXPECT_EQ(again.status, 0) << again.err;
      expect_same(snapshot(dir, "15"), snapshot(scratch_.path + "/one", "15"));
      continue;
    }
    // Another run appends: it moves the cut piece of the merge's record aside first.
    ProgramResult run = run_program(rwytoll_path(), other_, dir);
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("cut record moved, unit 2, file opt15c.tmp: "), std::string::npos) << run.err;
    const Folder before = snapshot(dir, "15");
    ProgramResult stopped = spread(dir, {"--merge"}, study_);
    EXPECT_EQ(stopped.status, 1);
    // The count is that of the part's whole records the torn write left (a little over half the part).
    const std::string part2 = read_file(dir + "/rwytoll-spread-opt15c-1-2/job-002/opt15c.tmp");
    const std::size_t whole = part2.substr(0, part2.size() / 2 + 1).rfind('\n') + 1;
    EXPECT_NE(stopped.err.find("rwytoll-append: " + dir + "/opt15c.tmp: the interrupted merge appended the first " +
                               std::to_string(whole) + " bytes (whole records) of "),
              std::string::npos)
        << stopped.err;
    EXPECT_NE(
        stopped.err.find("another writer has appended after them since; nothing was changed. Run the merge again with "
                         "--after-others"),
        std::string::npos)
        << stopped.err;
    EXPECT_EQ(snapshot(dir, "15").outputs, before.outputs);
    ProgramResult finished = spread(dir, {"--merge", "--after-others"}, study_);
    EXPECT_EQ(finished.status, 0) << finished.err;
    // Every record of the study and of the other run is there once, and whole.
    const std::string period = read_file(dir + "/opt15c.tmp");
    EXPECT_EQ(record_problem(Output::period, period.substr(kEarlier.size())), "");
    std::string others, rest;
    split(period, other.at("opt15c.tmp"), &others, &rest);
    EXPECT_TRUE(others == other.at("opt15c.tmp"));
    EXPECT_TRUE(rest == study.at("opt15c.tmp")) << rest.size() << " vs " << study.at("opt15c.tmp").size();
    // The files the merge had not begun: the other run's records came first.
    for (const std::string n : {"opt15c.tmpp", "fcvc.tmp"})
      EXPECT_TRUE(read_file(dir + "/" + n) == kEarlier + other.at(n) + study.at(n)) << n;
    EXPECT_TRUE(file_exists(dir + "/opt15c.tmp.cut"));
  }
}

TEST_F(SharedMerge, AMergeThatCannotWriteSaysSoAndAppendsTheRestOnceTheCauseIsFixed) {
  const std::string dir = input("blocked");
  fs::remove(dir + "/opt15c.tmpp");
  fs::create_directory(dir + "/opt15c.tmpp");
  ProgramResult r = spread(dir, {"-j", "2"}, study_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("rwytoll-append: cannot open " + dir + "/opt15c.tmpp for reading and appending: Is a directory"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("fix the cause and run the same command again to finish the merge"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("failed jobs only"), std::string::npos) << r.err;
  fs::remove(dir + "/opt15c.tmpp");
  write_file(dir + "/opt15c.tmpp", kEarlier);
  ProgramResult again = spread(dir, {"-j", "2"}, study_);
  EXPECT_EQ(again.status, 0) << again.err;
  one_run("one", study_);
  expect_same(snapshot(dir, "15"), snapshot(scratch_.path + "/one", "15"));
}

// The issue of a merge that knew its bytes by their content: killed right after its journal noted
// the start of a part, then another run appends the very records of that part (the same airport at
// another elasticity into the trace file they share, the same study's first airport into the
// period file), then the merge again: both writers' records are there, each once.
TEST_F(SharedMerge, AMergeKilledAfterItsJournalNotedAPartKeepsAnotherRunsIdenticalRecords) {
  struct Case {
    const char* name;
    std::string journal;  // of the file whose first part's start the kill follows
    Strings other;        // the other run
  };
  const Case cases[] = {
      {"the trace file, airport 1 at elasticity 2 in between", "merge-3.journal", {"20", "1", "1"}},
      {"the period file, the study's airport 1 in between", "merge-1.journal", {"15", "1", "1"}},
  };
  const auto study = alone(study_, "one");
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(++k);
    ProgramResult o = one_run("other" + tag, c.other, c.other[0]);
    ASSERT_EQ(o.status, 0) << o.err;
    std::map<std::string, std::string> other;
    for (const std::string& n : output_names(c.other[0]))
      other[n] = read_file(scratch_.path + "/other" + tag + "/" + n).substr(kEarlier.size());
    const std::string dir = input("killed" + tag);
    for (const char* task : {"1", "2"}) ASSERT_EQ(spread(dir, {"--task", task}, study_).status, 0);
    ProgramResult cut = spread(dir, {"--merge"}, study_, fault_env("kill:1", c.journal));
    ASSERT_EQ(cut.status, 1) << cut.err;
    ProgramResult run = run_program(rwytoll_path(), c.other, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    ProgramResult again = spread(dir, {"--merge"}, study_);
    EXPECT_EQ(again.status, 0) << again.err;
    const bool trace_only = c.journal == "merge-3.journal";
    for (const std::string& n : output_names("15")) {
      SCOPED_TRACE(n);
      // Files the merge had finished before the kill hold the study alone; the file it was at and
      // those after it the other run's records first.
      const bool shared = n == "fcvc.tmp" || !trace_only;
      const std::string want = kEarlier + (shared ? other.at(n) : "") + study.at(n);
      const std::string got = read_file(dir + "/" + n);
      EXPECT_TRUE(got == want) << got.size() << " bytes, " << want.size() << " wanted";
    }
  }
}

}  // namespace

namespace {

// The spread's own folders and locks: folders of any name, a work folder that is its own, one
// spread of a study at a time, and an exit status that says whether its output arrived.
class SpreadFolders : public Spread {
 protected:
  const Strings study_ = {"15", "1", "2"};

  // The one run of the study, once, in folder "one".
  const Folder& want() {
    if (!want_) {
      ProgramResult r = one_run("one", study_);
      EXPECT_EQ(r.status, 0) << r.err;
      want_out_ = r.out;
      want_.reset(new Folder(snapshot(scratch_.path + "/one", "15")));
    }
    return *want_;
  }
  std::string want_out_;

  // A stand-in for rwytoll that notes the folder it runs in in `log`, waits `seconds`, then runs it.
  std::string slow_rwytoll(const std::string& log, double seconds) {
    std::string path = scratch_.path + "/rwytoll-slow";
    make_executable(path, "#!/bin/sh\necho \"${PWD##*/}\" >>'" + log + "'\nsleep " + std::to_string(seconds) +
                              "\nexec '" + rwytoll_path() + "' \"$@\"\n");
    return path;
  }

  // Wait until `log` has `lines` lines starting with "job-" (at most 20 s).
  static void wait_for_jobs(const std::string& log, int lines) {
    for (int i = 0; i < 2000; ++i) {
      if (file_exists(log)) {
        const std::string text = read_file(log);
        int n = 0;
        for (std::size_t at = text.find("job-"); at != std::string::npos; at = text.find("job-", at + 1)) ++n;
        if (n >= lines) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the jobs did not start";
  }

  std::unique_ptr<Folder> want_;
};

// Every name the file system allows for the input folder and the work folder works exactly:
// line ends at the end, pattern characters, quotes, blanks and command text.
TEST_F(SpreadFolders, FolderNamesOfAnyBytesWorkExactly) {
  const Folder& one = want();
  const Strings names = {"st[1]", "a*b?", "q'\"", " two  blanks ", "$(touch x)`id`", "line end\n", "-dash", "nl\n\n"};
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    const Strings before = list_dir(scratch_.path);
    const std::string dir = input(name);
    const std::string work = scratch_.path + "/" + name + "w";
    for (const Strings& options : {Strings{"-j", "2"}, Strings{"-j", "2", "--work", work}}) {
      SCOPED_TRACE(testing::PrintToString(options));
      for (const std::string& n : output_names("15")) write_file(dir + "/" + n, kEarlier);
      ProgramResult got = spread(dir, options, study_);
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_TRUE(got.out == want_out_) << got.out;
      expect_same(snapshot(dir, "15"), one);
      EXPECT_FALSE(fs::exists(work));
    }
    // Nothing was made anywhere else.
    Strings after = before;
    after.push_back(name);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(list_dir(scratch_.path), after);
  }
}

// The interrupted merge of a study in a folder whose name reads as a pattern: --fresh must see
// that the merge had begun, or the results would go in twice.
TEST_F(SpreadFolders, FreshSeesAnInterruptedMergeInAFolderNamedLikeAPattern) {
  const Folder& one = want();
  const std::string dir = input("st[1]");
  fs::create_directory(scratch_.path + "/st1");  // what the pattern would name
  ProgramResult cut = spread(dir, {"-j", "2"}, study_, fault_env("kill:1", "merge-2.journal"));
  EXPECT_EQ(cut.status, 1) << cut.err;
  ProgramResult fresh = spread(dir, {"-j", "2", "--fresh"}, study_);
  EXPECT_EQ(fresh.status, 2);
  EXPECT_NE(fresh.err.find("--fresh would append its results a second time"), std::string::npos) << fresh.err;
  ProgramResult again = spread(dir, {"-j", "2"}, study_);
  EXPECT_EQ(again.status, 0) << again.err;
  expect_same(snapshot(dir, "15"), one);
}

TEST_F(SpreadFolders, TheWorkFolderIsOneItMadeAndItRemovesOnlyWhatItMade) {
  const Folder& one = want();
  struct Case {
    const char* name;
    std::string work;                 // under the scratch folder; "INPUT" for the input folder itself
    std::vector<std::string> before;  // files in it beforehand ("" for an empty folder)
    Strings options;
  };
  const Case cases[] = {
      {"the input folder", "INPUT", {}, {}},
      {"a folder of the user's", "mine", {"notes.txt"}, {"--fresh", "--keep"}},
      {"an empty folder", "empty", {""}, {}},
      {"a folder in no folder", "none/work", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = input(std::string("in-") + c.name);
    const std::string work = c.work == "INPUT" ? dir : scratch_.path + "/" + c.work;
    for (const std::string& f : c.before) {
      fs::create_directories(work);
      if (!f.empty()) write_file(work + "/" + f, "the user's\n");
    }
    const Strings names = list_dir(scratch_.path);
    const Folder in = snapshot(dir, "15");
    const Strings inside = fs::is_directory(work) ? list_dir(work) : Strings{};
    Strings options = {"-j", "2", "--work", work};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ProgramResult r = spread(dir, options, study_);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.work == "none/work" ? "there is no folder" : "is not a work folder of rwytoll-spread"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(list_dir(scratch_.path), names);
    EXPECT_EQ(snapshot(dir, "15").names, in.names);
    EXPECT_EQ(snapshot(dir, "15").outputs, in.outputs);
    if (fs::is_directory(work)) {
      EXPECT_EQ(list_dir(work), inside);
    }
  }
  // A work folder it made, kept, then given a file of the user's: the study goes on in it, and
  // the folder stays with that file alone.
  const std::string dir = input("kept");
  const std::string work = scratch_.path + "/kept-work";
  ProgramResult first = spread(dir, {"--task", "1", "--work", work}, study_);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_FALSE(file_exists(dir + "/.rwytoll-spread-opt15c-1-2.lock"));  // the last holder removes it
  write_file(work + "/notes.txt", "the user's\n");
  ProgramResult r = spread(dir, {"-j", "2", "--work", work}, study_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("kept " + work + ": it holds files that rwytoll-spread did not make"), std::string::npos)
      << r.err;
  EXPECT_EQ(list_dir(work), (Strings{".rwytoll-spread-work", "notes.txt"}));
  expect_same(snapshot(dir, "15"), one);
}

// A second spread of a study that is running is refused at once, naming the first's pid.
TEST_F(SpreadFolders, ASecondSpreadOfTheSameStudyIsRefusedNamingTheFirst) {
  const Folder& one = want();
  const std::string dir = input("busy");
  const std::string log = scratch_.path + "/started.log";
  const std::string slow = slow_rwytoll(log, 1.0);
  Started first = start_program(
      "/usr/bin/env",
      {"RWYTOLL_APPEND=" RWYTOLL_BIN_DIR "/rwytoll-append", "RWYTOLL_EXPORT=" RWYTOLL_BIN_DIR "/rwytoll-export",
       kSpread, "--rwytoll", slow, "--input", dir, "-j", "2", "15", "1", "2"},
      dir);
  ASSERT_NO_FATAL_FAILURE(wait_for_jobs(log, 1));
  for (const Strings& options : {Strings{"-j", "2"}, Strings{"--merge"}, Strings{"-j", "2", "--fresh"}}) {
    SCOPED_TRACE(testing::PrintToString(options));
    ProgramResult second = spread(dir, options, study_);
    EXPECT_EQ(second.status, 2);
    EXPECT_NE(second.err.find("another rwytoll-spread of this study (run string '15 1 2  ' in " + dir +
                              ") is running: pid " + std::to_string(first.pid) + " on "),
              std::string::npos)
        << second.err;
  }
  ProgramResult r = wait_program(first);
  EXPECT_EQ(r.status, 0) << r.err;
  expect_same(snapshot(dir, "15"), one);
}

// A spread killed with SIGKILL while its jobs run, and the same command at once: the killed
// spread's jobs are ended with it or waited for, and the folder and the run log end as after one
// spread.
TEST_F(SpreadFolders, TheJobsOfAKilledSpreadEndBeforeTheNextOneGoesOn) {
  const Strings args = {"15", "1", "6"};
  ProgramResult want6 = one_run("one6", args);
  ASSERT_EQ(want6.status, 0);
  const Folder one = snapshot(scratch_.path + "/one6", "15");
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE(trial);
    const std::string dir = input("killed" + std::to_string(trial));
    const std::string log = scratch_.path + "/started" + std::to_string(trial) + ".log";
    const std::string slow = slow_rwytoll(log, 0.5);
    const Strings command = {"RWYTOLL_APPEND=" RWYTOLL_BIN_DIR "/rwytoll-append",
                             "RWYTOLL_EXPORT=" RWYTOLL_BIN_DIR "/rwytoll-export",
                             kSpread,
                             "--rwytoll",
                             slow,
                             "--input",
                             dir,
                             "-j",
                             "6",
                             "15",
                             "1",
                             "6"};
    Started first = start_program("/usr/bin/env", command, dir);
    ASSERT_NO_FATAL_FAILURE(wait_for_jobs(log, 2 + trial * 2));
    ::kill(first.pid, SIGKILL);
    wait_program(first);
    Started again = start_program("/usr/bin/env", command, dir);
    ProgramResult r = wait_program(again);
    EXPECT_EQ(r.status, 0) << r.err;
    // GNU parallel, told to stop with the spread, may end the jobs before the second spread
    // looks (no wait then), or they still run and it says that it waits for them.
    expect_same(snapshot(dir, "15"), one);
    std::vector<RunLogEntry> entries;
    std::string error;
    ASSERT_TRUE(read_run_log(dir, "", &entries, &error)) << error;
    ASSERT_EQ(entries.size(), 7u);  // each job once, then the merge
    for (int k = 0; k < 6; ++k)
      EXPECT_EQ(entries[k].run_string,
                "15" + std::string(2, ' ') + std::to_string(k + 1) + std::string(2, ' ') + std::to_string(k + 1));
  }
}

// A job of a spread that has ended still holds the study's lock (here a process that took it, the
// lock file naming a pid that has ended): the next spread says so and waits for it.
TEST_F(SpreadFolders, ASpreadWaitsForTheLockHeldByAJobOfOneThatEnded) {
  const Folder& one = want();
  const std::string dir = input("waits");
  Started ended = start_program("/bin/true", {}, dir);
  wait_program(ended);
  const std::string lock = dir + "/.rwytoll-spread-opt15c-1-2.lock";
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  write_file(lock, std::to_string(ended.pid) + " 1 " + host + "\n");
  const std::string held = scratch_.path + "/held";
  Started job = start_program("/usr/bin/flock", {lock, "-c", "touch '" + held + "'; sleep 1"}, dir);
  for (int i = 0; i < 1000 && !file_exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(file_exists(held));
  ProgramResult r = spread(dir, {"-j", "2"}, study_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("the jobs of a rwytoll-spread of this study that was ended (pid " + std::to_string(ended.pid) +
                       ") are still running; waiting for them to end"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(wait_program(job).status, 0);
  expect_same(snapshot(dir, "15"), one);
}

// A task that ends holds the study's lock alone for a moment, to see whether it was the last
// (then it removes the lock file); a task that starts in that moment waits for it instead of
// taking it for a spread and giving up. The moment is drawn out here to a second by an exclusive
// holder that wrote no pid, as the ending task writes none. Then the tasks and the merge give
// one run's files.
TEST_F(SpreadFolders, ATaskStartingWhileAnotherEndsWaitsForItsMoment) {
  const Folder& one = want();
  const std::string dir = input("tasks");
  const std::string lock = dir + "/.rwytoll-spread-opt15c-1-2.lock";
  write_file(lock, "");
  const std::string held = scratch_.path + "/held-by-task";
  Started ending = start_program("/usr/bin/flock", {"-x", lock, "-c", "touch '" + held + "'; sleep 1"}, dir);
  for (int i = 0; i < 1000 && !file_exists(held); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(file_exists(held));
  for (const char* task : {"1", "2"}) {
    ProgramResult r = spread(dir, {"--task", task}, study_);
    EXPECT_EQ(r.status, 0) << r.err;
  }
  EXPECT_EQ(wait_program(ending).status, 0);
  ProgramResult merged = spread(dir, {"--merge"}, study_);
  EXPECT_EQ(merged.status, 0) << merged.err;
  expect_same(snapshot(dir, "15"), one);
}

// Standard output closed, or full: the exit status says whether the console output arrived, and
// never claims that appending the results failed.
TEST_F(SpreadFolders, TheExitStatusSaysWhetherItsOutputArrived) {
  const Folder& one = want();
  struct Case {
    const char* name;
    std::string redirect;
    Strings options;
    int status;
    std::string err_part;
  };
  const Case cases[] = {
      {"standard output closed", ">&-", {"-j", "2"}, 0, ""},
      {"standard output full", ">/dev/full", {"-j", "2"}, 1, "write failure, standard output: the console lines"},
      {"all three closed", "<&- >&- 2>&-", {"-j", "2"}, 0, ""},
      {"the plan, full", ">/dev/full", {"--plan"}, 1, "write failure, standard output: the plan could not be written"},
  };
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = input("out" + std::to_string(++k));
    Strings all = {"-c",
                   "exec \"$@\" " + c.redirect,
                   "sh",
                   "/usr/bin/env",
                   "RWYTOLL_APPEND=" RWYTOLL_BIN_DIR "/rwytoll-append",
                   "RWYTOLL_EXPORT=" RWYTOLL_BIN_DIR "/rwytoll-export",
                   kSpread,
                   "--rwytoll",
                   rwytoll_path(),
                   "--input",
                   dir};
    all.insert(all.end(), c.options.begin(), c.options.end());
    all.insert(all.end(), study_.begin(), study_.end());
    ProgramResult r = run_program("/bin/sh", all, dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("appending the results"), std::string::npos) << r.err;
    if (c.options[0] == "--plan") continue;
    EXPECT_EQ(snapshot(dir, "15").outputs, one.outputs);
  }
}

// Neighbours that one run reads from one traffic file (the same code in other letter case, or a
// link to the other's file) share a job; where one run stops there, the spread stops too.
TEST_F(SpreadFolders, NeighboursThatReadOneFileShareAJobAndStopWhereOneRunStops) {
  struct Case {
    const char* name;
    bool lower;      // airport 4 takes airport 3's code in small letters, else its file is a link to 3's
    bool two_years;  // airport 3's file holds a second year for airport 4 to read on in
    int status;
  };
  const Case cases[] = {
      {"the code in small letters", true, true, 0},
      {"a link to the other's file", false, true, 0},
      {"a link, and one run stops at the end of the file", false, false, 1},
  };
  const Strings args = {"15", "1", "6"};
  int k = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tag = std::to_string(++k);
    auto make = [&](const std::string& name) {
      std::string dir = input(name + tag);
      const std::string file3 = code(3) + "2005.dat";
      if (c.lower) {
        std::string alpha = read_file(data_->path + "/alphabyapt.dat");
        std::size_t line4 = alpha.find('\n', alpha.find('\n', alpha.find('\n') + 1) + 1) + 1;
        std::string lower = code(3);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        alpha.replace(line4, 3, lower);
        fs::remove(dir + "/alphabyapt.dat");
        write_file(dir + "/alphabyapt.dat", alpha);
      } else {
        fs::remove(dir + "/" + code(4) + "2005.dat");
        fs::create_symlink(file3, dir + "/" + code(4) + "2005.dat");
      }
      if (c.two_years) {
        fs::remove(dir + "/" + file3);
        write_file(dir + "/" + file3,
                   read_file(data_->path + "/" + file3) + read_file(data_->path + "/" + code(5) + "2005.dat"));
      }
      return dir;
    };
    const std::string one = make("one");
    ProgramResult want = run_program(rwytoll_path(), args, one);
    ASSERT_EQ(want.status, c.status) << want.err;
    const std::string dir = make("spread");
    ProgramResult plan = spread(dir, {"--plan"}, args);
    EXPECT_NE(plan.out.find("job 3: airports 3-4 ("), std::string::npos) << plan.out;
    ProgramResult got = spread(dir, {"-j", "3"}, args);
    EXPECT_EQ(got.status, c.status) << got.err;
    if (c.status == 0) {
      EXPECT_TRUE(got.out == want.out) << got.out;
      expect_same(snapshot(dir, "15"), snapshot(one, "15"));
    } else {
      EXPECT_NE(got.err.find("job 3, airports 3-4, failed with exit status 1"), std::string::npos) << got.err;
    }
  }
}

// A code holding a '/' names a traffic file in another folder, for which a job folder has no
// place: the run is not split but run once as it stands, with the files of one run.
TEST_F(SpreadFolders, ACodeThatNamesAFileInAnotherFolderIsRunAsItStands) {
  auto make = [&](const std::string& name) {
    std::string dir = input(name);
    std::string alpha = read_file(data_->path + "/alphabyapt.dat");
    const std::size_t line2 = alpha.find('\n') + 1;
    alpha.replace(line2, 3, "s/" + code(2).substr(0, 1));
    fs::remove(dir + "/alphabyapt.dat");
    write_file(dir + "/alphabyapt.dat", alpha);
    fs::create_directory(dir + "/s");
    fs::copy_file(data_->path + "/" + code(2) + "2005.dat", dir + "/s/" + code(2).substr(0, 1) + "2005.dat");
    return dir;
  };
  const Strings args = {"15", "1", "3"};
  const std::string one = make("one");
  ProgramResult want = run_program(rwytoll_path(), args, one);
  ASSERT_EQ(want.status, 0) << want.err;
  const std::string dir = make("spread");
  ProgramResult got = spread(dir, {"-j", "2"}, args);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_NE(got.err.find("names a file in another folder: the run is not split"), std::string::npos) << got.err;
  EXPECT_TRUE(got.out == want.out) << got.out;
  expect_same(snapshot(dir, "15"), snapshot(one, "15"));
}

}  // namespace
