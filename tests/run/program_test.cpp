// The built program end to end on small hand-made inputs: set-up, the airport loop, its failures.
#include <gtest/gtest.h>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "input/sizes.h"

namespace {

// Runs the built program in temporary folders filled with generated tables and traffic files, then
// checks its status, console, diagnostics and the files it leaves. The tests follow the run's own
// order: reading the tables named here, checking the run string, opening the outputs, then looping
// over the airports. A stop before the outputs are opened is recognised by a listing that equals
// with_inputs({}), and a stop inside the loop by how many lines of console() were printed. Tests
// that run the program twice in one folder rely on outputs being appended to.
const std::vector<std::string> kInputs = {"acinfobyaptp05.dat", "alphabyapt.dat", "odpctbus.dat", "runways.sum"};

// The list is taken by value, extended with the four tables and sorted, because comparing vectors
// is sensitive to order. Callers may therefore give the extra names in any order.
std::vector<std::string> with_inputs(std::vector<std::string> names) {
  names.insert(names.end(), kInputs.begin(), kInputs.end());
  std::sort(names.begin(), names.end());
  return names;
}

// Positions count from 1, so 2 gives the line for QAB. Each line ends in CR LF, which the exact
// comparisons with standard output depend on.
std::string console(std::initializer_list<int> airports) {
  std::string s;
  for (int k : airports) s += "processing airport " + airport_code(k) + "\r\n";
  return s;
}

// With every table absent, the one named in the diagnostic is the first the program tries to open.
TEST(Program, EmptyFolderStopsAtTheCapacityFile) {
  TempDir dir;
  ProgramResult r = run_program(rwytoll_path(), {"15", "1", "74"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "file not found, unit 1, file runways.sum\n");
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(list_dir(dir.path).empty());
}

TEST(Program, TableFailuresStopBeforeAnyOutputFileIsOpened) {
  struct Case {
    const char* file;
    std::string content;
    const char* err;
  };
  std::vector<std::string> alpha = alpha_records(airport_codes());
  // One record short of a full list, so the read fails at the last airport and not at the first as
  // with the empty file.
  alpha.pop_back();
  std::vector<std::string> acinfo = acinfo_records();
  // Index 73 is the record of position 74, so the reading has to get that far before the bad
  // character stops it.
  acinfo[73][100] = '?';
  auto text = [](const std::vector<std::string>& recs) {
    std::string s;
    for (const std::string& r : recs) s += r + "\n";
    return s;
  };
  const Case cases[] = {
      {"runways.sum", "ABC     1 2 3\nDEF       +-1\n", "input conversion error, unit 1, file runways.sum\n"},
      {"alphabyapt.dat", "", "end-of-file during read, unit 1, file alphabyapt.dat\n"},
      {"alphabyapt.dat", text(alpha), "end-of-file during read, unit 1, file alphabyapt.dat\n"},
      {"odpctbus.dat", "QAA" + std::string(26, ' ') + "   x\n", "input conversion error, unit 1, file odpctbus.dat\n"},
      {"acinfobyaptp05.dat", text(acinfo), "input conversion error, unit 1, file acinfobyaptp05.dat\n"},
      {"acinfobyaptp05.dat", "", "end-of-file during read, unit 1, file acinfobyaptp05.dat\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_tables();
    // Good tables are written first and one is then replaced, so the failure can come only from
    // the file under test.
    write_file(c.file, c.content);
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "2"}, dir.path);
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(list_dir(dir.path), with_inputs({}));
  }
  for (const std::string& missing : kInputs) {
    TempDir dir;
    write_tables();
    std::remove(missing.c_str());
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "2"}, dir.path);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "file not found, unit 1, file " + missing + "\n");
  }
}

// The ranges miss the list on either side: 0 lies below position 1 and 75 above position 74.
// Running with no arguments at all is also answered with the range message.
TEST(Program, RefusesARangeOutsideTheListOrElasticityZeroWithStatus2AndCreatesNoFile) {
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"15", "0", "5"}, {"15", "70", "75"}, {}}) {
    TempDir dir;
    write_tables();
    ProgramResult r = run_program(rwytoll_path(), args, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("lies outside the airport list, whose positions run from 1 to 74\nusage: rwytoll --elasticity E"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(list_dir(dir.path), with_inputs({}));
  }
  TempDir dir;
  write_tables();
  // The range 1 to 5 is valid here, which leaves the elasticity as the only reason to refuse. The
  // exact comparison also shows that no usage text follows this message.
  ProgramResult r = run_program(rwytoll_path(), {"00", "1", "5"}, dir.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "the price elasticity must not be 0\n");
  EXPECT_EQ(list_dir(dir.path), with_inputs({}));
}

// An unreadable number ends with status 1, like a failed read, and not with the 2 of a value that
// was read and refused. The diagnostic names an internal read with unit -1 because the text comes
// from the run string and not from a file.
TEST(Program, RunStringThatIsNotANumberStopsBeforeOpeningOutputs) {
  TempDir dir;
  write_tables();
  ProgramResult r = run_program(rwytoll_path(), {"1x", "1", "74"}, dir.path);
  EXPECT_EQ(r.status, 1);
  // The diagnostic stays the last line; the notice before it names the columns.
  EXPECT_EQ(without_notices(r.err), "input conversion error, unit -1, file Internal Formatted Read\n");
  EXPECT_NE(r.err.find("\n  not numbers columns 1-2 ('1x')\n"), std::string::npos) << r.err;
  EXPECT_EQ(list_dir(dir.path), with_inputs({}));
}

TEST(Program, EmptyRangeCreatesTheThreeOutputFilesAndAppendsNothing) {
  TempDir dir;
  write_tables();
  write_file("fcvc.tmp", "earlier\r\n");
  // Joined with blanks the arguments are "5 1 74": columns 1-2 hold "5 ", columns 3-5 hold "1 7",
  // read as 17, and columns 6-8 hold "4". The first airport lies after the last, so the loop has
  // nothing to do. The blank in column 2 also ends up in the file names, as in "opt5 c.tmp".
  ProgramResult r = run_program(rwytoll_path(), {"5", "1", "74"}, dir.path);  // first 17, last 4
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("no airport is processed"), std::string::npos) << r.err;
  EXPECT_EQ(list_dir(dir.path), with_inputs({"fcvc.tmp", "opt5 c.tmp", "opt5 c.tmpp", "rwytoll-runs.log"}));
  EXPECT_EQ(read_file("opt5 c.tmp"), "");
  EXPECT_EQ(read_file("fcvc.tmp"), "earlier\r\n");
}

TEST(Program, RunsEveryAirportOfTheRangeAndExits0) {
  TempDir dir;
  write_tables();
  write_traffic(airport_code(2), NPERIOD, {{1, " 1 2"}, {500, " 5-5"}});
  // The extra record would be a conversion error if it were read, so a clean run shows that
  // reading stops after NPERIOD records.
  write_traffic(airport_code(3), NPERIOD + 1, {{NPERIOD + 1, "this record is never read"}});
  write_traffic(airport_code(4), NPERIOD);
  ProgramResult r = run_program(rwytoll_path(), {"15", "2", "4"}, dir.path);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, console({2, 3, 4}));
  // One period line for the one period with traffic (the 5/-5 period sums to 0), one summary
  // line per airport.
  const std::string lines = read_file("opt15c.tmp");
  ASSERT_EQ(lines.size(), 554u);
  EXPECT_EQ(lines.substr(0, 14), "QAB  1  1  0 1");
  const std::string sums = read_file("opt15c.tmpp");
  // A summary line takes 522 bytes, so the three airport codes start at offsets 0, 522 and 1044.
  ASSERT_EQ(sums.size(), 3 * 522u);
  EXPECT_EQ(sums.substr(0, 3) + sums.substr(522, 3) + sums.substr(1044, 3), "QABQACQAD");
  const std::string periods = lines, summaries = sums;
  // The single argument holding all 8 columns is the same run.
  ProgramResult again = run_program(rwytoll_path(), {"15  2  4"}, dir.path);
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, r.out);
  // The second run appends to the first one's files, so identical results show up as the same
  // bytes twice.
  EXPECT_EQ(read_file("opt15c.tmp"), periods + periods);
  EXPECT_EQ(read_file("opt15c.tmpp"), summaries + summaries);
}

// The three runs share one folder and each fails at a different point: a missing file, a file one
// record short, and a bad field in an earlier airport. From the second run on, summary lines of
// the earlier runs are present and bring a notice, so without_notices strips it before the
// comparison.
TEST(Program, TrafficFailuresStopAfterWhatEarlierAirportsDid) {
  TempDir dir;
  write_tables();
  write_traffic(airport_code(1), NPERIOD);
  write_traffic(airport_code(2), NPERIOD);
  // The console line of an airport comes before its file is opened, also when it is missing.
  ProgramResult r = run_program(rwytoll_path(), {"15", "1", "3"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, console({1, 2, 3}));
  EXPECT_EQ(r.err, "file not found, unit 1, file QAC2005.dat\n");

  write_traffic(airport_code(3), NPERIOD - 1);
  r = run_program(rwytoll_path(), {"15", "1", "3"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, console({1, 2, 3}));
  EXPECT_EQ(without_notices(r.err), "end-of-file during read, unit 1, file QAC2005.dat\n");

  write_traffic(airport_code(2), NPERIOD, {{20000, " 1 2 3 4 5 6 7 8 9 x"}});
  r = run_program(rwytoll_path(), {"15", "1", "3"}, dir.path);
  EXPECT_EQ(r.status, 1);
  // Airport 2 now fails while being read, so the loop ends there and airport 3 is never announced.
  EXPECT_EQ(r.out, console({1, 2}));
  EXPECT_EQ(without_notices(r.err), "input conversion error, unit 1, file QAB2005.dat\n");
}

// Each traffic file holds just NPERIOD records, enough for one airport. For QAA twice in a row the
// second airport continues where the first stopped and meets the end of the file at once. With QAD
// in between, QAC is opened again from its start and the run succeeds.
TEST(Program, TheSameCodeTwiceInARowReadsOnInTheOpenFile) {
  TempDir dir;
  std::vector<std::string> codes = airport_codes();
  codes[1] = codes[0];  // airports 1 and 2: QAA
  codes[4] = codes[2];  // airports 3 and 5: QAC, with QAD between them
  write_tables(codes);
  write_traffic("QAA", NPERIOD);
  write_traffic("QAC", NPERIOD);
  write_traffic("QAD", NPERIOD);
  ProgramResult r = run_program(rwytoll_path(), {"15", "3", "5"}, dir.path);
  EXPECT_EQ(r.status, 0) << r.err;  // QAC, QAD, QAC: the third opens its file afresh
  r = run_program(rwytoll_path(), {"15", "1", "2"}, dir.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "processing airport QAA\r\nprocessing airport QAA\r\n");
  EXPECT_EQ(r.err, "end-of-file during read, unit 1, file QAA2005.dat\n");
}

}  // namespace
