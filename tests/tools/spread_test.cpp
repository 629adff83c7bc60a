// End-to-end tests of tools/rwytoll-spread and tools/slurm/rwytoll-array.sbatch: a run split into
// jobs must leave the input folder and standard output exactly as one rwytoll run of its range.
// The runs on other machines and on a real Slurm are tested by ssh_test.sh and slurm_test.sh.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../support/fixture.h"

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
    ProgramResult r = run_program(std::string(RWYTOLL_BIN_DIR) + "/rwytoll-sample",
                                  {"--out", data_->path, "--airports", "1-6", "--traffic-periods", "30", "--seed", "1"},
                                  data_->path);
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
      {{"-j", "3"}, {"15", "1", "6"}, "15"},                       // six jobs, three at a time
      {{"-j", "3", "-n", "2"}, {"15", "1", "6"}, "15"},            // three jobs of two airports
      {{"-j", "2", "-n", "4"}, {"15", "1", "6"}, "15"},            // a short last job
      {{"-j", "3"}, {"15  2  5"}, "15"},                           // the run string as one argument
      {{"-j", "2"}, {" 5", "2", "4"}, " 5"},                       // a blank in the elasticity columns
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
  EXPECT_EQ(read_file(log), "unset preflight\nunset job-004\nunset spread\n");  // the merge opens the files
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
    write_file(dir + "/" + file, read_file(data_->path + "/" + file) + read_file(data_->path + "/" + code(5) + "2005.dat"));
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
  ASSERT_NE(read_file(alone + "/opt15c.tmpp"), kEarlier + summaries.substr(fourth, summaries.find('\n', fourth) + 1 - fourth));

  std::string dir = make("spread");
  ProgramResult plan = spread(dir, {"--plan"}, args);
  EXPECT_EQ(plan.out, "job 1: airports 1-1 (" + code(1) + ")\njob 2: airports 2-2 (" + code(2) +
                          ")\njob 3: airports 3-4 (" + code(3) + " " + code(3) + ")\njob 4: airports 5-5 (" +
                          code(5) + ")\njob 5: airports 6-6 (" + code(6) + ")\n");
  ProgramResult got = spread(dir, {"-j", "3"}, args);
  EXPECT_EQ(got.status, 0) << got.err;
  EXPECT_TRUE(got.out == want.out) << got.out;
  expect_same(snapshot(dir, "15"), snapshot(one, "15"));
}

TEST_F(Spread, RunStringsWithoutAirportsToSplitRunOnceAsTheyStand) {
  struct Case {
    Strings args;
    std::string ee;
    int status;
    std::string err_part;
  };
  const Case cases[] = {
      {{"15", "4", "3"}, "15", 0, ""},                                   // an empty range
      {{"5", "1", "6"}, "5 ", 0, ""},                                    // columns '1 6' and '   '
      {{"15", "70", "75"}, "15", 2, "lies outside the airport list"},    // refused by rwytoll
      {{"15", "1x", "6"}, "15", 1, "input conversion error"},            // not a number
      {{"00", "1", "6"}, "00", 1, "the price elasticity must not be 0"}, // refused before any job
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
}

}  // namespace
