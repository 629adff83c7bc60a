// rwytoll-check end to end: one small fixture per kind of problem, each reported with its file,
// record and message; a clean sample data set that reports nothing but the summary; and the run
// itself stopping exactly where the check reports an error.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "input/sizes.h"
#include "records/fields.h"

namespace {

// Runs the built rwytoll-check as a separate process on small input files and compares its output
// and exit status with exact expectations. Inputs starts as a valid set of files; a case changes
// it in memory, write() puts it on disk, and only then do the programs run in that folder. The
// files are written by relative name, so a test creates its TempDir before it calls write(). In
// the table test rwytoll itself then runs on the same folder and arguments, which ties the check's
// verdict to what the run does. The last test takes its data from the sample generator instead,
// and clean_group_data() repairs it between two checks.
std::string check_path() { return std::string(RWYTOLL_BIN_DIR) + "/rwytoll-check"; }

// A final newline adds no empty last line, so the last element is the summary. Empty text gives an
// empty vector, which callers must rule out before they use back() or an index.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The 48 count columns of a period record with the given two-column fields of categories 1..24.
std::string counts(const std::map<int, std::string>& fields) {
  // Category j sits at offset 2 * (j - 1), so category 24 fills the last two of the 48 columns.
  // Each text must be exactly two characters, or the replacement changes the length and shifts the
  // categories after it. Categories not named stay blank.
  std::string s(2 * NCAT, ' ');
  for (const auto& [j, text] : fields) s.replace(static_cast<std::size_t>(2 * (j - 1)), 2, text);
  return s;
}

// Value `which` (1..4) of group g in a record of "acinfobyaptp05.dat" becomes the six columns `text`.
void set_group_value(std::string& record, int g, int which, const std::string& text) {
  // Three columns precede the groups and each group takes 26, of which the four values fill 24.
  // For group 3, value 3 the offset is 3 + 52 + 12 = 67, the columns 68-73 that the check names
  // for it. The text must be six characters, or every later value moves.
  record.replace(static_cast<std::size_t>(3 + 26 * (g - 1) + 6 * (which - 1)), 6, text);
}

// The input files of a run of airports 1 and 2 that the check finds nothing wrong with; a case
// changes one thing.
struct Inputs {
  // Zero-based, while airports count from 1: airport k has codes[k - 1]. The traffic file is named
  // after this code, so changing a code also changes which file gets written.
  std::vector<std::string> codes = airport_codes();
  // Built from a fresh airport_codes(), not from the member above, so a case that changes codes
  // leaves runways.sum with the original ones.
  std::vector<std::string> runways = runways_records(airport_codes());
  // alpha stays empty here so that write() can build it from the codes as the case left them.
  std::vector<std::string> alpha, pctbus = pctbus_records(), acinfo = acinfo_records();
  // Erasing an airport here means that no traffic file is written for it; a smaller number gives a
  // file that ends early.
  std::map<int, int> records{{1, NPERIOD}, {2, NPERIOD}};  // airport -> records of its traffic file
  // Airport, then period record, then its count columns. The counts are blank-filled on the left,
  // blank-filled on the right and zero-filled, and none of these draws a report. Together they
  // make three periods with traffic, the number that the run time estimates below rest on.
  std::map<int, std::map<int, std::string>> traffic{
      {1, {{2, counts({{1, " 1"}, {2, "2 "}})}, {40, counts({{1, "03"}})}}},
      {2, {{3, counts({{24, " 3"}})}}},
  };
  // Elasticity, first airport and last airport. The two digits of the elasticity carry one
  // decimal, so 15 means 1.5.
  std::vector<std::string> args{"15", "1", "2"};
  std::vector<std::string> missing;  // files removed after writing

  // Call it once the case has made its changes, since the file names and the alpha records are
  // derived from codes at this moment.
  void write() {
    // A case that filled alpha itself keeps its own records.
    if (alpha.empty()) alpha = alpha_records(codes);
    write_records("runways.sum", runways);
    write_records("alphabyapt.dat", alpha);
    write_records("odpctbus.dat", pctbus);
    write_records("acinfobyaptp05.dat", acinfo);
    for (const auto& [k, n] : records) write_traffic(codes[static_cast<std::size_t>(k - 1)], n, traffic[k]);
    // Removal comes last because the lines above would write the files again.
    for (const std::string& f : missing) std::remove(f.c_str());
  }
};

// One row of the table. The lines must match the report in full and in order, and the expected
// totals and exit status are derived from them, so a row does not state these separately.
struct Case {
  const char* name;
  std::function<void(Inputs&)> change;
  std::vector<std::string> lines;  // every line before the summary
};

std::vector<Case> cases() {
  return {
      {"clean", [](Inputs&) {}, {}},
      {"a code repeated, but not in a row, reads its file afresh",
       [](Inputs& in) {
         // Airport 2 stands between the two uses of the code, so airport 3 starts again at record
         // 1 of the QAA file. With the codes next to each other the second airport would read on
         // past the end, which a later case expects as an error.
         in.codes[2] = in.codes[0];
         in.args = {"15", "1", "3"};
       },
       {}},
      // Errors.
      {"missing capacity file",
       [](Inputs& in) { in.missing = {"runways.sum"}; },
       {"runways.sum:0: error: file not found"}},
      {"missing reference file",
       [](Inputs& in) { in.missing = {"alphabyapt.dat"}; },
       {"alphabyapt.dat:0: error: file not found"}},
      {"missing traffic file", [](Inputs& in) { in.records.erase(2); }, {"QAB2005.dat:0: error: file not found"}},
      {"short reference file",
       [](Inputs& in) { in.pctbus.pop_back(); },
       {"odpctbus.dat:74: error: the file ends after 73 records; the run reads 74"}},
      {"short traffic file",
       [](Inputs& in) { in.records[1] = 100; },
       {"QAA2005.dat:101: error: the file ends after 100 records; the run reads 35040"}},
      {"capacity not a number",
       [](Inputs& in) { in.runways[2] = "QAA        x1"; },
       {"runways.sum:3: error: columns 9-13 ('   x1') are not a number"}},
      {"delay coefficient not a number",
       [](Inputs& in) {
         // alpha is still empty at this point, so it has to be built before record 0 can be
         // changed. Being filled, it is then left alone by write().
         in.alpha = alpha_records(in.codes);
         in.alpha[0] = "QAA   0.5x";
       },
       {"alphabyapt.dat:1: error: columns 4-10 ('   0.5x') are not a number"}},
      {"group value not a number",
       [](Inputs& in) { set_group_value(in.acinfo[1], 3, 3, "  1.2x"); },
       {"acinfobyaptp05.dat:2: error: columns 68-73 ('  1.2x') are not a number"}},
      {"counts not numbers, each field reported",
       [](Inputs& in) {
         // Category j starts at column 10 + 2j of a traffic record, so categories 2 and 3 are
         // reported at columns 14-15 and 16-17. Both lines are expected: the first bad field does
         // not hide the second.
         in.traffic[1][5] = counts({{2, " x"}, {3, "1-"}});
       },
       {"QAA2005.dat:5: error: columns 14-15 (' x') are not a number",
        "QAA2005.dat:5: error: columns 16-17 ('1-') are not a number"}},
      {"run string not a number",
       [](Inputs& in) {
         // The message quotes the arguments joined by blanks and padded to eight columns, which is
         // why two blanks follow the last airport number.
         in.args = {"1x", "1", "2"};
       },
       {"run string:1: error: columns 1-2 ('1x') are not a number (the run string is '1x 1 2  ')"}},
      {"airport range outside the list",
       [](Inputs& in) {
         // Airports count from 1, so 0 lies just below the list.
         in.args = {"15", "0", "2"};
       },
       {"run string:1: error: the airport range 0 to 2 lies outside the airport list 1..74 (the run string "
        "is '15 0 2  ')"}},
      {"elasticity 0",
       [](Inputs& in) {
         in.args = {"00", "1", "2"};
       },
       {"run string:1: error: the price elasticity (columns 1-2) is 0 (the run string is '00 1 2  ')"}},
      {"same code twice in a row",
       [](Inputs& in) { in.codes[1] = in.codes[0]; },
       {"QAA2005.dat:35041: error: airport 2 (QAA) has the code of airport 1 just before it, so it reads on "
        "from record 35041 where that one stopped, and the file ends after 35040 records"}},
      {"the same file twice in a row, by a code in other letter case",
       [](Inputs& in) { in.codes[1] = "qaa"; },
       {"alphabyapt.dat:2: warning: airport 2 (qaa): the code has characters outside '0'..'Z', so it has no "
        "capacity (0) and its delay factors are infinite",
        "QAA2005.dat:35041: error: airport 2 (qaa) has the code of airport 1 just before it, so it reads on "
        "from record 35041 where that one stopped, and the file ends after 35040 records"}},
      {"a NUL byte in a code: its file name cannot be made, and the file named by the bytes before it is not read",
       [](Inputs& in) { in.codes[1] = std::string("Q\0B", 3); },  // the fixture writes the traffic file as "Q"
       {"alphabyapt.dat:2: warning: airport 2 (Q\\0B): the code has characters outside '0'..'Z', so it has no "
        "capacity (0) and its delay factors are infinite",
        "Q\\0B2005.dat:0: error: the file cannot be read: a file name cannot hold a NUL byte"}},
      {"negative counts and none positive",
       [](Inputs& in) {
         // The counts sum to -1 and the 0 does not count as positive. This is the one mix of
         // negative counts in the table that is an error; the two cases with a positive count
         // beside the negative ones give warnings.
         in.traffic[2][7] = counts({{5, "-1"}, {6, " 0"}});
       },
       {"QAB2005.dat:7: error: the counts are negative with none positive: the solver gets no equation and "
        "stops the run"}},
      // Warnings.
      {"empty airport range",
       [](Inputs& in) {
         // The bounds are swapped. A range without airports is a warning, so both the check and
         // the run must still exit with 0.
         in.args = {"15", "2", "1"};
       },
       {"run string:1: warning: the airport range 2 to 1 is empty: the run processes no airport (the run "
        "string is '15 2 1  '); you may mean rwytoll 15 1 2   or   rwytoll --elasticity 1.5 --airports 1-2"}},
      {"airport not in the capacity file",
       [](Inputs& in) { in.runways.erase(in.runways.begin() + 3); },
       {"alphabyapt.dat:2: warning: airport 2 (QAB) is not in runways.sum: its capacity is 0, so its delay "
        "factors are infinite"}},
      {"capacity 0",
       [](Inputs& in) { in.runways[3] = "QAB" + std::string(5, ' ') + "    0"; },
       {"runways.sum:4: warning: airport 2 (QAB) has capacity 0: its delay factors are infinite"}},
      {"airport code outside '0'..'Z'",
       [](Inputs& in) { in.codes[1] = "Qab"; },
       {"alphabyapt.dat:2: warning: airport 2 (Qab): the code has characters outside '0'..'Z', so it has no "
        "capacity (0) and its delay factors are infinite"}},
      {"capacity code outside '0'..'Z'",
       [](Inputs& in) { in.runways.push_back("ab         5"); },
       {"runways.sum:77: warning: code 'ab ' has characters outside '0'..'Z': the record is passed over"}},
      {"capacity records past the last one read",
       [](Inputs& in) {
         // Fills the file to 10001 records, one more than the run reads, so the warning names
         // exactly the first unread one. The codes run 1AA, 1AB and so on, repeating after 676;
         // they stay within '0'..'Z' and cannot match QAA or QAB, so they cause no other report.
         for (int i = 0; static_cast<int>(in.runways.size()) < 10001; ++i)
           in.runways.push_back(
               std::string{'1', static_cast<char>('A' + i / 26 % 26), static_cast<char>('A' + i % 26)} + "        20");
       },
       {"runways.sum:10001: warning: records from here on are never read: the run reads at most 10000"}},
      {"negative count beside a positive one",
       [](Inputs& in) {
         // The sum is 3 - 1 = 2, so the period still counts as traffic and just the negative
         // category is reported.
         in.traffic[1][9] = counts({{1, " 3"}, {2, "-1"}});
       },
       {"QAA2005.dat:9: warning: negative count in category 2"}},
      {"negative counts in a period whose counts sum to 0",
       [](Inputs& in) {
         // The sum is 5 - 2 - 3 = 0, so the period is skipped although it has a positive count.
         in.traffic[1][9] = counts({{1, " 5"}, {2, "-2"}, {3, "-3"}});
       },
       {"QAA2005.dat:9: warning: negative counts in categories 2, 3 (the period is skipped: its counts sum "
        "to 0)"}},
      {"a category of the fallback branch",
       [](Inputs& in) {
         // For the categories used here the group number is one higher than the category: groups
         // 4, 8 and 10 belong to categories 3, 7 and 9. Value 1 is ACINF1, value 2 the size,
         // ACINF2.
         set_group_value(in.acinfo[0], 4, 1, "     0");   // category 3: no ACINF1 above 0
         set_group_value(in.acinfo[0], 8, 2, "  -0.5");   // category 7: no size above 0
         set_group_value(in.acinfo[0], 10, 2, "      ");  // category 9: no traffic, not reported
         // Traffic in categories 3 and 7 is what makes their gaps reportable; both end up in one
         // line for the airport.
         in.traffic[1][50] = counts({{3, " 1"}, {7, " 2"}});
       },
       {"acinfobyaptp05.dat:1: warning: airport 1 (QAA): categories 3, 7 have traffic but no group data with "
        "ACINF1 and ACINF2 both above 0: they take the costs of group 19"}},
      {"sizes outside the size classes",
       [](Inputs& in) {
         // 500 is the first size outside the classes, as the range ends just below it.
         set_group_value(in.acinfo[0], 5, 2, "   500");   // category 4
         set_group_value(in.acinfo[1], 19, 2, "  -5.5");  // group 19, which category 18 falls back on
         // Without traffic in categories 4 and 18 these sizes would go unreported. Airport 2 gets
         // two lines: one because category 18 falls back on group 19, one because the size it then
         // takes from there is -5.5.
         in.traffic[1][50] = counts({{4, " 1"}});
         in.traffic[2][50] = counts({{18, " 1"}});
       },
       {"acinfobyaptp05.dat:1: warning: airport 1 (QAA): sizes outside 0 to below 500, which the size classes "
        "do not cover: category 4 size 500 (group 5)",
        "acinfobyaptp05.dat:2: warning: airport 2 (QAB): category 18 has traffic but no group data with ACINF1 "
        "and ACINF2 both above 0: it takes the costs of group 19",
        "acinfobyaptp05.dat:2: warning: airport 2 (QAB): sizes outside 0 to below 500, which the size classes "
        "do not cover: category 18 size -5.5 (group 19)"}},
      {"period totals far above capacity",
       [](Inputs& in) {
         in.traffic[1][12] = counts({{1, "30"}, {2, "26"}});  // 56 > 5 x 11
         in.traffic[1][13] = counts({{1, "30"}, {2, "25"}});  // 55: not above
         // 90 is above 55 as well, so the single line counts two periods, records 12 and 99, and
         // names the first.
         in.traffic[1][99] = counts({{5, "90"}});
       },
       {"QAA2005.dat:12: warning: 2 periods have a total above 5 times the capacity 11 of airport 1 (QAA), the "
        "first at this record"}},
  };
}

TEST(Check, ReportsEachProblemWithItsFileRecordAndMessage) {
  for (const Case& c : cases()) {
    // A new folder for each case, so no file of an earlier case can stand in for one that this
    // case leaves out.
    TempDir dir;
    Inputs in;
    c.change(in);
    in.write();
    ProgramResult r = run_program(check_path(), in.args, dir.path);
    std::vector<std::string> lines = lines_of(r.out);
    // ASSERT rather than EXPECT, because back() on an empty vector is undefined. A failure here
    // ends the test, and the remaining cases do not run.
    ASSERT_FALSE(lines.empty()) << c.name;
    const std::string summary = lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(r.err, "") << c.name;

    int errors = 0, warnings = 0;
    // The conditional picks the counter to increment. A line without ": error: " counts as a
    // warning, so each expected line must be one or the other.
    for (const std::string& l : c.lines) (l.find(": error: ") != std::string::npos ? errors : warnings)++;
    // rfind with position 0 tests for a prefix, so the airport and period figures that follow are
    // not compared here. The wording changes at one: "1 error, 0 warnings, ".
    EXPECT_EQ(summary.rfind("rwytoll-check: " + std::to_string(errors) + (errors == 1 ? " error, " : " errors, ") +
                                std::to_string(warnings) + (warnings == 1 ? " warning, " : " warnings, "),
                            0),
              0u)
        << c.name << ": " << summary;
    // Warnings alone leave the status at 0.
    EXPECT_EQ(r.status, errors > 0 ? 1 : 0) << c.name;

    // The run stops exactly when the check reports an error.
    ProgramResult run = run_program(rwytoll_path(), in.args, dir.path);
    // Any nonzero status counts as a stop here; the text on standard error appears just in the
    // failure message.
    EXPECT_EQ(run.status != 0, errors > 0) << c.name << ": " << run.err;
  }
}

TEST(Check, ShowsTenOfARepeatingProblemPerFileAndCountsTheRest) {
  TempDir dir;
  Inputs in;
  // Thirteen records with the same problem. Each sums to 2 - 1 = 1, so they remain periods with
  // traffic and draw no other report.
  for (int p = 101; p <= 113; ++p) in.traffic[1][p] = counts({{1, " 2"}, {4, "-1"}});
  in.write();
  ProgramResult r = run_program(check_path(), in.args, dir.path);
  std::vector<std::string> lines = lines_of(r.out);
  // Ten shown warnings, one line for the rest and the summary. The indexes below rely on this
  // size.
  ASSERT_EQ(lines.size(), 12u) << r.out;
  EXPECT_EQ(lines[0], "QAA2005.dat:101: warning: negative count in category 4");
  EXPECT_EQ(lines[9], "QAA2005.dat:110: warning: negative count in category 4");
  EXPECT_EQ(lines[10],
            "QAA2005.dat:111: warning: 3 more records with negative counts from this record on (--all "
            "shows them)");
  // The summary counts all 13 warnings, not the 11 lines printed. The 16 periods are these 13 and
  // the three of the unchanged set.
  EXPECT_EQ(lines[11].rfind("rwytoll-check: 0 errors, 13 warnings, 2 airports checked, 16 periods with traffic", 0), 0u)
      << lines[11];

  r = run_program(check_path(), {"--all", "15", "1", "2"}, dir.path);
  lines = lines_of(r.out);
  // With --all there are 13 warnings and the summary, and no line for the rest.
  ASSERT_EQ(lines.size(), 14u) << r.out;
  EXPECT_EQ(lines[12], "QAA2005.dat:113: warning: negative count in category 4");
}

TEST(Check, CommandLineOptions) {
  TempDir dir;
  Inputs in;
  in.write();
  // Three periods with traffic at 2 per second: 1.5 s.
  ProgramResult r = run_program(check_path(), {"--rate", "2", "15", "1", "2"}, dir.path);
  EXPECT_EQ(r.out,
            "rwytoll-check: 0 errors, 0 warnings, 2 airports checked, 3 periods with traffic; estimated run time 1.5 s "
            "at 2 periods with traffic per second\n");
  // 3 periods at 0.001 per second take 3000 s, which is 50 minutes.
  r = run_program(check_path(), {"--rate", "0.001", "15", "1", "2"}, dir.path);
  EXPECT_NE(r.out.find("estimated run time 50 min 00 s at 0.001 periods"), std::string::npos) << r.out;
  // 3 / 0.0001 = 30000 s, which is 8 hours and 20 minutes; from hours on the seconds are no longer
  // shown.
  r = run_program(check_path(), {"--rate", "0.0001", "15", "1", "2"}, dir.path);
  EXPECT_NE(r.out.find("estimated run time 8 h 20 min at 0.0001 periods"), std::string::npos) << r.out;
  // A rate so small that the time is beyond any clock is still shown as a time.
  r = run_program(check_path(), {"--rate", "1e-300", "15", "1", "2"}, dir.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("estimated run time more than a million hours at 1e-300 periods"), std::string::npos) << r.out;
  // An option without its value and an unknown option. Status 2 marks a wrong command line, apart
  // from status 1 for errors found in the data.
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"--rate"}, {"--fast", "15", "1", "2"}}) {
    r = run_program(check_path(), bad, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("rwytoll-check: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("\nusage: rwytoll-check"), std::string::npos) << r.err;
  }
  // 1e-400 is too small for a double and ends as 0 or a range error, so it has to be refused like
  // 0. -2 must be taken as the value of --rate, not as another option.
  for (const std::string& rate :
       std::vector<std::string>{"0", "-2", "3x", "inf", "nan", "", "1e-400", std::string("1\x01")}) {
    r = run_program(check_path(), {"--rate", rate, "15", "1", "2"}, dir.path);
    EXPECT_EQ(r.status, 2) << rate;
    // The message repeats the value as given, except that the control character is shown as the
    // four characters \x01.
    EXPECT_EQ(
        r.err.rfind("rwytoll-check: --rate must be a positive finite number (periods with traffic per second), not '" +
                        (rate == "1\x01" ? std::string("1\\x01") : rate) + "'\nusage: rwytoll-check",
                    0),
        0u)
        << r.err;
  }
}

TEST(Check, AThreadCountTheRunRefusesIsAnError) {
  TempDir dir;
  Inputs in;
  in.write();
  // 0 and 1025 lie just outside the two ends of the accepted range; the third is no number at all.
  for (const char* bad : {"0", "many", "1025"}) {
    ProgramResult r = run_program(check_path(), in.args, dir.path, {std::string("RWYTOLL_THREADS=") + bad});
    EXPECT_EQ(r.status, 1) << bad;
    // The environment error comes before anything about the files, and the summary still follows
    // it.
    EXPECT_EQ(lines_of(r.out).front(),
              "environment:0: error: RWYTOLL_THREADS must be a whole number from 1 to 1024 (the "
              "threads that compute periods; unset for all cores), not '" +
                  std::string(bad) + "': the run refuses to start");
    // The check reports the bad setting as an error, status 1, while the run itself refuses it
    // with status 2.
    EXPECT_EQ(run_program(rwytoll_path(), in.args, dir.path, {std::string("RWYTOLL_THREADS=") + bad}).status, 2);
  }
  EXPECT_EQ(run_program(check_path(), in.args, dir.path, {"RWYTOLL_THREADS=3"}).status, 0);
}

// The generator's data set, with the group data that its airports lack on purpose (groups that
// send their categories to the fallback branch) and its sizes of 500 and more replaced by the
// default group's data, so that nothing is left to report.
void clean_group_data(const std::string& file) {
  // Four fields of six columns, the 24 columns of one group's values; the groups themselves are 26
  // columns apart.
  const Layout group = make_layout("(4F6.0)");
  std::vector<std::string> recs = lines_of(read_file(file));
  for (std::string& rec : recs) {
    // Pads a short record so that substr and replace below stay within it, and cuts off anything
    // after the last group.
    rec.resize(3 + 26 * NGROUP, ' ');
    // Group 1 supplies the replacement and is not tested itself, as the loop starts at group 2.
    const std::string first = rec.substr(3, 24);
    for (int g = 2; g <= NGROUP; ++g) {
      double v[4] = {};
      // A failed ASSERT returns from this helper alone, before the file is rewritten; the calling
      // test goes on.
      ASSERT_TRUE(
          read_fields(rec.substr(static_cast<std::size_t>(3 + 26 * (g - 1)), 24), group, {v[0], v[1], v[2], v[3]}));
      // Keeps a group if its first value is above 0 and its size lies between 0 and 500, both ends
      // excluded. A size of 499 stays, 500 is replaced. Written as a negated test, it also
      // replaces a group holding NaN.
      if (!(v[0] > 0 && v[1] > 0 && v[1] < 500)) rec.replace(static_cast<std::size_t>(3 + 26 * (g - 1)), 24, first);
    }
  }
  write_records(file, recs);
}

TEST(Check, SampleDataSet) {
  TempDir dir;
  ProgramResult gen =
      run_program(std::string(RWYTOLL_BIN_DIR) + "/rwytoll-sample",
                  {"--out", dir.path, "--airports", "1-3", "--seed", "1", "--traffic-periods", "100"}, dir.path);
  ASSERT_EQ(gen.status, 0) << gen.err;

  // As generated: only the warnings of the generator's deliberate gaps and very large aircraft.
  ProgramResult r = run_program(check_path(), {"15", "1", "3"}, dir.path);
  EXPECT_EQ(r.status, 0);
  std::vector<std::string> lines = lines_of(r.out);
  // Requires at least one warning besides the summary, so the loop below cannot pass by having
  // nothing to look at.
  ASSERT_GE(lines.size(), 2u) << r.out;
  // Stops before the last line, the summary.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& l = lines[i];
    EXPECT_EQ(l.rfind("acinfobyaptp05.dat:", 0), 0u) << l;
    EXPECT_TRUE(l.find("they take the costs of group 19") != std::string::npos ||
                l.find("it takes the costs of group 19") != std::string::npos ||
                l.find("which the size classes do not cover") != std::string::npos)
        << l;
  }

  clean_group_data(dir.path + "/acinfobyaptp05.dat");
  // 3 airports with 100 traffic periods each make 300 periods; at 100 per second that is 3.0 s.
  r = run_program(check_path(), {"--rate", "100", "15", "1", "3"}, dir.path);
  EXPECT_EQ(r.status, 0);
  // Compares the whole output, so a single leftover warning fails the test.
  EXPECT_EQ(r.out,
            "rwytoll-check: 0 errors, 0 warnings, 3 airports checked, 300 periods with traffic; estimated run time "
            "3.0 s at 100 periods with traffic per second\n");
}

}  // namespace
