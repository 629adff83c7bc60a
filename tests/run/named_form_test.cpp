// rwytoll's named form, --elasticity E --airports A-B: the same run string, console and files as
// the positional arguments, and the values the columns cannot hold refused before any file.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "../support/runs.h"

namespace {

// Runs the built program in temporary folders and compares what it leaves behind. For accepted
// arguments, run_in gathers the process result, the output files and the logged run string into
// one RunOutputs, and the named and positional results are then compared member by member. For
// refused arguments the checks are status 2, the first line of standard error and an unchanged
// folder listing. Accepted runs each need a folder without earlier results, because outputs are
// appended to and the log is searched from its start.
struct RunOutputs {
  ProgramResult r;
  std::string periods, summaries, trace, run_string;
};

// elast holds the elasticity digits as they stand in the file names, so "15" reads opt15c.tmp and
// opt15c.tmpp. The run string is cut out by position: the search text is 14 characters long and
// the 8 characters after it are the columns. The first match is taken, so an earlier run in the
// same log would be read instead. A log without the key gives an empty string, since substr is not
// reached with npos.
RunOutputs run_in(const std::string& dir, const std::vector<std::string>& args, const std::string& elast) {
  RunOutputs x;
  x.r = run_program(rwytoll_path(), args, dir);
  x.periods = read_file(dir + "/opt" + elast + "c.tmp");
  x.summaries = read_file(dir + "/opt" + elast + "c.tmpp");
  x.trace = read_file(dir + "/fcvc.tmp");
  const std::string log = read_file(dir + "/rwytoll-runs.log");
  const std::size_t at = log.find("\"run_string\":\"");
  x.run_string = at == std::string::npos ? "" : log.substr(at + 14, 8);
  return x;
}

TEST(NamedForm, GivesTheFilesConsoleAndRunStringOfThePositionalForm) {
  TempDir data;
  make_sample(data.path, "1-3", 30);
  std::string code2, code3;
  {
    std::ifstream alpha(data.path + "/alphabyapt.dat");
    std::string rec;
    // This record is read only to step past it, so code2 and code3 come from positions 2 and 3 and
    // can be paired with the positional 2 and 3 below.
    std::getline(alpha, rec);
    std::getline(alpha, code2), code2.resize(3);
    std::getline(alpha, code3), code3.resize(3);
  }
  struct Case {
    std::vector<std::string> named, positional;
    const char* elast;
  };
  // Each pair spells one run in two ways: a range of codes against positions, a minus sign that
  // leaves no trace in the digits 05, .5 without its leading zero, a whole 2 that becomes 20
  // tenths, and a lone airport that stands as both first and last.
  const Case cases[] = {
      {{"--elasticity", "1.5", "--airports", "1-3"}, {"15", "1", "3"}, "15"},
      {{"--airports=" + code2 + "-" + code3, "--elasticity=-0.5"}, {"05", "2", "3"}, "05"},
      {{"--elasticity", ".5", "--airports", "2"}, {"05", "2", "2"}, "05"},
      {{"--elasticity", "2", "--airports", code3}, {"20", "3", "3"}, "20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named[0] + " " + c.named[1]);
    TempDir a, b;
    copy_files(data.path, a.path);
    copy_files(data.path, b.path);
    const RunOutputs named = run_in(a.path, c.named, c.elast), positional = run_in(b.path, c.positional, c.elast);
    EXPECT_EQ(named.r.status, 0);
    EXPECT_EQ(named.r.status, positional.r.status);
    EXPECT_EQ(named.r.out, positional.r.out);
    EXPECT_EQ(named.r.err, positional.r.err);
    // Two runs that wrote nothing would also compare equal, so the period file must hold something
    // for the equality below to count.
    EXPECT_FALSE(named.periods.empty());
    EXPECT_TRUE(named.periods == positional.periods);
    EXPECT_TRUE(named.summaries == positional.summaries);
    EXPECT_TRUE(named.trace == positional.trace);
    EXPECT_EQ(named.run_string, positional.run_string);
  }
}

TEST(NamedForm, RefusesWhatTheColumnsCannotHoldSayingWhyBeforeTheUsage) {
  TempDir dir;
  write_tables();
  const std::vector<std::string> before = list_dir(dir.path);
  struct Case {
    std::vector<std::string> args;
    const char* why;
  };
  const Case cases[] = {
      {{"--elasticity", "0.05", "--airports", "1"},
       "--elasticity '0.05' has more than one decimal: the run string holds the elasticity in tenths (columns 1-2), "
       "0.1 to 9.9"},
      {{"--elasticity", "15", "--airports", "1"},
       "--elasticity '15' is too large: the run string holds the elasticity in tenths (columns 1-2), 0.1 to 9.9 (the "
       "positional 15 is --elasticity 1.5)"},
      {{"--elasticity", "0", "--airports", "1"}, "--elasticity '0': the price elasticity must not be 0"},
      {{"--elasticity", "x", "--airports", "1"},
       "--elasticity 'x' is not a number: give the elasticity's size as 0.5, 1.5 or 2"},
      {{"--elasticity", "1.5"}, "--airports is missing"},
      {{"--airports", "1"}, "--elasticity is missing"},
      {{"--elasticity"}, "--elasticity needs a value"},
      {{"--elasticity", "1.5", "--airports", "1", "--elasticity", "2"}, "--elasticity is given twice"},
      {{"--elasticity", "1.5", "--airports", "1", "2"},
       "'2' is not an option: the named form is --elasticity E --airports A-B alone"},
      {{"--elasticity", "1.5", "--threads", "2"}, "unknown option --threads (see rwytoll --help)"},
      {{"--elasticity", "1.5", "--airports", "1-2-3"}, "--airports '1-2-3' is not one airport nor a range A-B of two"},
      // Refused once the airport list is read.
      {{"--elasticity", "1.5", "--airports", "75"}, "--airports: '75' is not a position in the airport list, 1 to 74"},
      {{"--elasticity", "1.5", "--airports", "0-2"}, "--airports: '0' is not a position in the airport list, 1 to 74"},
      {{"--elasticity", "1.5", "--airports", "5-2"},
       "--airports '5-2': the last airport (2) comes before the first (5)"},
      {{"--elasticity", "1.5", "--airports", "ZZZ"},
       "--airports: 'ZZZ' is neither a position 1 to 74 nor an airport code of alphabyapt.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ProgramResult r = run_program(rwytoll_path(), c.args, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // The reason must be the whole first line and the usage must start the second, of which 33
    // characters are compared. If there is no newline, npos + 1 wraps to 0, the compared line is
    // empty and this check fails.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "rwytoll: " + std::string(c.why) + "\n");
    EXPECT_EQ(r.err.substr(r.err.find('\n') + 1, 33), "usage: rwytoll --elasticity E --a");
  }
  // One comparison after the loop is enough: a file created by any of the refused runs would still
  // be in the listing.
  EXPECT_EQ(list_dir(dir.path), before);
  // A code in the list twice names its positions.
  std::vector<std::string> codes = airport_codes();
  // Indexes 4 and 9 count from zero, which makes them positions 5 and 10 in the message expected
  // below.
  codes[9] = codes[4];
  write_tables(codes);
  ProgramResult r = run_program(rwytoll_path(), {"--elasticity", "1.5", "--airports", codes[4]}, dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "rwytoll: --airports: the code '" + codes[4] +
                                                   "' is at positions 5 and 10 of alphabyapt.dat: give the position");
}

TEST(NamedForm, HelpSaysWhatTheProgramDoesItsArgumentsOptionsAndAnExample) {
  TempDir dir;
  // The folder holds no tables here, so status 0 also shows that help is answered without reading
  // any input.
  ProgramResult r = run_program(rwytoll_path(), {"--help"}, dir.path);
  EXPECT_EQ(r.status, 0);
  for (const char* part :
       {"Values congestion pricing", "\narguments:\n", "\noptions:\n", "  --elasticity E", "  --airports A-B",
        "\nenvironment:\n", "\nexample:\n  rwytoll --elasticity 1.5 --airports 1-74"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  EXPECT_TRUE(list_dir(dir.path).empty());
}

}  // namespace
