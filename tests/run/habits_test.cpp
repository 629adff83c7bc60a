// --help, -h and --version of every program, and the run strings beginning with '-' that rwytoll
// still reads as it always did.
#include <gtest/gtest.h>

#include <filesystem>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "run/build_info.h"

namespace {

namespace fs = std::filesystem;

struct Program {
  std::string path;
  std::string name;
};

std::vector<Program> programs() {
  std::vector<Program> p;
  for (const char* n :
       {"rwytoll", "rwytoll-append", "rwytoll-check", "rwytoll-export", "rwytoll-report", "rwytoll-sample"})
    p.push_back({std::string(RWYTOLL_BIN_DIR) + "/" + n, n});
  return p;
}

// Names, sizes and times of everything in `dir`: what "nothing touched" compares.
std::vector<std::string> state_of(const std::string& dir) {
  std::vector<std::string> s;
  for (const auto& e : fs::directory_iterator(dir)) {
    s.push_back(e.path().filename().string() + " " + std::to_string(e.file_size()) + " " +
                std::to_string(e.last_write_time().time_since_epoch().count()));
  }
  std::sort(s.begin(), s.end());
  return s;
}

TEST(Habits, EveryProgramAnswersHelpAndVersionOnStandardOutputTouchingNothing) {
  TempDir dir;
  write_tables();
  write_file("opt15c.tmpp", "earlier\r\n");  // a run folder, with the files of a run
  const std::vector<std::string> before = state_of(dir.path);
  const std::string version = std::string(" ") + project_version() +
                              "\nCopyright (c) the rwytoll authors. Free software under the MIT License (the file "
                              "LICENSE); no warranty.\n";
  ASSERT_NE(std::string(project_version()).find('.'), std::string::npos) << project_version();
  std::vector<Program> all = programs();
  all.push_back({std::string(RWYTOLL_SOURCE_DIR) + "/tools/rwytoll-spread", "rwytoll-spread"});
  for (const Program& p : all) {
    SCOPED_TRACE(p.name);
    const std::vector<std::string> extra =
        p.name == "rwytoll-spread" ? std::vector<std::string>{"--rwytoll", rwytoll_path()} : std::vector<std::string>{};
    auto with = [&](std::vector<std::string> args) {
      args.insert(args.begin(), extra.begin(), extra.end());
      return args;
    };
    ProgramResult v = run_program(p.path, with({"--version"}), dir.path);
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out, p.name + version);
    EXPECT_EQ(v.err, "");
    for (const char* h : {"--help", "-h"}) {
      ProgramResult r = run_program(p.path, with({h}), dir.path);
      EXPECT_EQ(r.status, 0) << h;
      EXPECT_EQ(r.out.rfind("usage: " + p.name + " ", 0), 0u) << h << ": " << r.out;
      EXPECT_EQ(r.out.back(), '\n');
      EXPECT_EQ(r.err, "") << h;
    }
    // Asked beside other arguments, the answer is the same.
    ProgramResult late = run_program(p.path, with({"15", "--version"}), dir.path);
    if (p.name != "rwytoll") {
      EXPECT_EQ(late.out, p.name + version);
    }
  }
  EXPECT_EQ(state_of(dir.path), before);
}

TEST(Habits, RwytollRefusesOtherOptionsWithoutTouchingTheFolder) {
  TempDir dir;
  write_tables();
  const std::vector<std::string> before = state_of(dir.path);
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"-x"}, {"--"}, {"--threads", "4"}, {"-help"}, {"-e5", "1", "2"}, {"--version2"}, {"-D"}}) {
    ProgramResult r = run_program(rwytoll_path(), args, dir.path);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("rwytoll: unknown option " + args[0] + " (see rwytoll --help)\nusage: rwytoll --elasticity E", 0),
              0u)
        << r.err;
  }
  EXPECT_EQ(state_of(dir.path), before);
}

// Run strings that begin with '-' but not with '-' and a letter or a second '-' are read as ever:
// a negative elasticity (negated to a positive one), or the conversion error of the run string.
TEST(Habits, RunStringsBeginningWithMinusKeepTheirReading) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;          // standard error
    std::string period_file;  // the period file the run creates, "" for none
  };
  const std::string conversion = "input conversion error, unit -1, file Internal Formatted Read\n";
  const Case cases[] = {
      {{"-5", "1", "0"}, 0, "", "opt-5c.tmp"},   // elasticity -0.5 read, 0.5 used; empty range
      {{"-15", "1", "0"}, 0, "", "opt-1c.tmp"},  // '-1' in columns 1-2, '5 1' then ' 0 ' after it
      {{"-.", "1", "0"}, 1, conversion, ""},     // a sign and a point without digits
      {{"-", "1", "0"}, 1, conversion, ""},      // a lone sign
      {{"- 5", "1", "0"}, 1, conversion, ""},    // '- ' is a lone sign, columns 3-5 '5 1'
      {{"-+", "1", "0"}, 1, conversion, ""},     // a second sign
      {{"-,", "1", "0"}, 1, conversion, ""},
      {{"-5 1 0"}, 0, "", "opt-5c.tmp"},  // the columns as one argument
      {{"-0", "1", "2"}, 2, "the price elasticity must not be 0\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    TempDir dir;
    write_tables();
    ProgramResult r = run_program(rwytoll_path(), c.args, dir.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(without_notices(r.err), c.err);  // the columns' notice comes before
    EXPECT_EQ(r.out, "");
    if (c.period_file.empty()) {
      EXPECT_EQ(list_dir(dir.path).size(), 4u);  // the four tables only
    } else {
      EXPECT_TRUE(file_exists(c.period_file));
      EXPECT_TRUE(file_exists(c.period_file + "p"));
    }
  }
}

// A tool's help says what it does, its options and one example; a wrong command line says what is
// wrong, then the usage lines, on standard error, with status 2 and nothing touched.
TEST(Habits, ToolsExplainTheirCommandLine) {
  TempDir dir;
  write_tables();
  const std::vector<std::string> before = state_of(dir.path);
  const std::string spread = std::string(RWYTOLL_SOURCE_DIR) + "/tools/rwytoll-spread";
  auto path_of = [&](const std::string& name) {
    return name == "rwytoll-spread" ? spread : std::string(RWYTOLL_BIN_DIR) + "/" + name;
  };
  for (const char* name :
       {"rwytoll-append", "rwytoll-check", "rwytoll-export", "rwytoll-report", "rwytoll-sample", "rwytoll-spread"}) {
    SCOPED_TRACE(name);
    const std::string help = run_program(path_of(name), {"--help"}, dir.path).out;
    for (const char* part : {"\n\nOptions:\n", "\n\nExit status: ", "\n\nExample:\n  "})
      EXPECT_NE(help.find(part), std::string::npos) << part << "\n" << help;
    EXPECT_NE(help.find(std::string("\nExample:\n  ") + name + " "), std::string::npos) << help;
  }
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* why;  // the first line, after "PROGRAM: "
  };
  const Case cases[] = {
      {"rwytoll-check", {"--fast", "15", "1", "2"}, "unknown option --fast"},
      {"rwytoll-check", {"15", "1", "2", "--rate"}, "--rate needs a number (periods with traffic per second)"},
      {"rwytoll-export",
       {"--names", "5"},
       "--names wants the two characters EE of the run string (e.g. 15 or \"5 \"), not '5'"},
      {"rwytoll-export", {"--run", "15", "a.tmp"}, "give the input files or --run EE, not both"},
      {"rwytoll-export", {}, "no input: give the files to convert or --run EE"},
      {"rwytoll-export", {"--period", "--summary", "a.tmp"}, "--period and --summary exclude each other"},
      {"rwytoll-export", {"a.tmp", "-o"}, "-o needs a file name"},
      {"rwytoll-report", {"--out"}, "--out needs a folder name"},
      {"rwytoll-report", {"a", "b"}, "one run folder only: 'a' and 'b'"},
      {"rwytoll-report", {"--bogus"}, "unknown option --bogus"},
      {"rwytoll-sample",
       {"--airports", "0-3"},
       "--airports wants all, none or positions and ranges of 1-74 such as 1-3,7, not '0-3'"},
      {"rwytoll-sample", {"stray"}, "'stray' is not an option: every value follows its option"},
      {"rwytoll-sample", {"--seed"}, "--seed needs a value"},
      {"rwytoll-append", {"target", "part"}, "--journal JOURNAL is missing"},
      {"rwytoll-append", {"--journal", "j"}, "TARGET and PART... are missing"},
      {"rwytoll-append", {"--journal", "j", "-x", "t"}, "unknown option -x"},
      {"rwytoll-spread", {}, "the run's arguments EE FFF LLL are missing"},
      {"rwytoll-spread", {"-j", "0", "15", "1", "2"}, "--jobs wants a whole number from 1 up, not '0'"},
      {"rwytoll-spread", {"--frobnicate", "15", "1", "2"}, "unknown option --frobnicate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]));
    ProgramResult r = run_program(path_of(c.program), c.args, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const std::string first = std::string(c.program) + ": " + c.why + "\nusage: " + c.program + " ";
    EXPECT_EQ(r.err.rfind(first, 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with("(" + std::string(c.program) + " --help tells more)\n")) << r.err;
  }
  EXPECT_EQ(state_of(dir.path), before);
}

}  // namespace
