// End-to-end tests of rwytoll-export: small period and summary files written with the program's
// own line layouts, converted by the built tool, compared with the CSV they must give.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "../support/fixture.h"
#include "output/fields.h"
#include "records/fields.h"
#include "records/layout.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

std::string exporter() { return std::string(RWYTOLL_BIN_DIR) + "/rwytoll-export"; }

ProgramResult run_export(const std::vector<std::string>& args) { return run_program(exporter(), args, "."); }

// Write a file, making its folder first.
void put(const std::string& path, const std::string& content) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent);
  write_file(path, content);
}

template <std::size_t N>
std::array<double, N> filled(double v) {
  std::array<double, N> a;
  a.fill(v);
  return a;
}

// Two period lines: asterisks in an integer and in real fields, NaN, both infinities, negative
// values, a negative value that rounds to zero, and a code that needs quoting in CSV.
std::string period_fixture() {
  const Layout& layout = line_layout(period_line_table());
  std::array<double, 24> cbase;
  for (int c = 0; c < 24; ++c) cbase[c] = c + 1;
  std::string out;
  format_record(out, layout,
                {"ABC", 7, 4, 13, 2, 57.0, 12.7, 1e6, -1234.4, kNaN, kInf, -kInf, cbase, filled<24>(-0.4)});
  format_record(out, layout,
                {"Q\"Z", -5, 1000, 23, 4, 0.0, 0.0, 99999.4, 5e9, 123.6, -0.0, 0.0, filled<24>(1e8), filled<24>(0.0)});
  return out;
}

const char kPeriodHeader[] =
    "airport,stamp1,stamp2,stamp3,stamp4,traffic,traffic_opt1,toll_uniform,gain_opt1,gain_atomistic,"
    "revenue_uniform_opt2,revenue_external_opt1,"
    "cbase_01,cbase_02,cbase_03,cbase_04,cbase_05,cbase_06,cbase_07,cbase_08,cbase_09,cbase_10,"
    "cbase_11,cbase_12,cbase_13,cbase_14,cbase_15,cbase_16,cbase_17,cbase_18,cbase_19,cbase_20,"
    "cbase_21,cbase_22,cbase_23,cbase_24,"
    "cdel_01,cdel_02,cdel_03,cdel_04,cdel_05,cdel_06,cdel_07,cdel_08,cdel_09,cdel_10,"
    "cdel_11,cdel_12,cdel_13,cdel_14,cdel_15,cdel_16,cdel_17,cdel_18,cdel_19,cdel_20,"
    "cdel_21,cdel_22,cdel_23,cdel_24\r\n";

const std::string kPeriodCsv = std::string(kPeriodHeader) +
                               "ABC,7,4,13,2,57,13,,-1234,NaN,inf,-inf,"
                               "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,"
                               "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                               "\"Q\"\"Z\",-5,,23,4,0,0,99999,,124,0,0,"
                               "100000000,100000000,100000000,100000000,100000000,100000000,100000000,100000000,"
                               "100000000,100000000,100000000,100000000,100000000,100000000,100000000,100000000,"
                               "100000000,100000000,100000000,100000000,100000000,100000000,100000000,100000000,"
                               "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n";

// Two summary lines: an airport without traffic (0/0 quotients) and one with a value too wide
// for F11.2, an infinity too wide for F7.2, negative and rounded figures.
std::string summary_fixture() {
  const Layout& layout = line_layout(summary_line_table());
  std::array<double, 24> counts;
  for (int c = 0; c < 24; ++c) counts[c] = c + 1;
  std::string out;
  format_record(out, layout,
                {"QAA", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, kNaN, kNaN, 0.0, 0.0, 0.0, 0.0, kNaN, filled<24>(0.0),
                 filled<24>(0.0)});
  format_record(out, layout,
                {"QAB", 1.5e8, -12.3456, 0.004, 1234.5, 7.0, 0.126, -0.5, 1.25, kInf, 2191.0, 1826.4, 1753.0, 0.5, 1.0,
                 counts, filled<24>(2.6)});
  return out;
}

const char kSummaryHeader[] =
    "airport,gain_opt1_musd,gain_atomistic_musd,gain_opt2_musd,revenue_uniform_opt2_musd,"
    "revenue_external_opt1_musd,revenue_own_opt1_musd,revenue_uniform_atomistic_musd,"
    "delay_factor_mean,delay_factor_mean_opt1,traffic_total,traffic_total_opt1,traffic_total_opt2,"
    "share_max,concentration_mean,"
    "count_01,count_02,count_03,count_04,count_05,count_06,count_07,count_08,count_09,count_10,"
    "count_11,count_12,count_13,count_14,count_15,count_16,count_17,count_18,count_19,count_20,"
    "count_21,count_22,count_23,count_24,"
    "traffic_opt1_01,traffic_opt1_02,traffic_opt1_03,traffic_opt1_04,traffic_opt1_05,"
    "traffic_opt1_06,traffic_opt1_07,traffic_opt1_08,traffic_opt1_09,traffic_opt1_10,"
    "traffic_opt1_11,traffic_opt1_12,traffic_opt1_13,traffic_opt1_14,traffic_opt1_15,"
    "traffic_opt1_16,traffic_opt1_17,traffic_opt1_18,traffic_opt1_19,traffic_opt1_20,"
    "traffic_opt1_21,traffic_opt1_22,traffic_opt1_23,traffic_opt1_24\r\n";

const std::string kSummaryCsv = std::string(kSummaryHeader) +
                                "QAA,0,0,0,0,0,0,0,NaN,NaN,0,0,0,0,NaN,"
                                "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,"
                                "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0\r\n"
                                "QAB,,-12.35,0,1234.5,7,0.13,-0.5,1.25,,2191,1826,1753,0.5,1,"
                                "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,"
                                "3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3,3\r\n";

TEST(Export, FixtureLinesGiveTheExpectedCsv) {
  TempDir dir;
  const std::string period = period_fixture(), summary = summary_fixture();
  ASSERT_EQ(period.substr(0, 72), "ABC  7  4 13 2   57.   13.******    -1234. NaN       Infinity  -Infinity");
  write_file("opt15c.tmp", period);
  write_file("opt15c.tmpp", summary);

  ProgramResult p = run_export({"opt15c.tmp"});
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(p.out, kPeriodCsv);
  EXPECT_EQ(p.err,
            "rwytoll-export: warning: opt15c.tmp: 3 fields of asterisks (a value too wide for its "
            "columns) written as empty cells; the first at line 1, toll_uniform\n");

  ProgramResult s = run_export({"opt15c.tmpp"});
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_EQ(s.out, kSummaryCsv);
  EXPECT_NE(s.err.find("opt15c.tmpp: 2 fields of asterisks"), std::string::npos) << s.err;
  EXPECT_NE(s.err.find("line 2, gain_opt1_musd"), std::string::npos) << s.err;

  // Line ends of LF alone, and a last line without one, read the same; an empty file gives the
  // header alone.
  std::string lf = summary;
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  lf.pop_back();
  write_file("lf.tmpp", lf);
  EXPECT_EQ(run_export({"lf.tmpp"}).out, kSummaryCsv);
  write_file("empty.tmp", "");
  ProgramResult e = run_export({"empty.tmp"});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.out, kPeriodHeader);
}

TEST(Export, CsvReadBackByPythonHoldsTheFieldValues) {
  TempDir dir;
  write_file("opt15c.tmp", period_fixture());
  write_file("opt15c.tmpp", summary_fixture());
  ASSERT_EQ(run_export({"--run", "15", "--out-dir", "csv"}).status, 0);
  const std::string script = std::string(RWYTOLL_SOURCE_DIR) + "/tests/tools/csv_readback.py";
  for (const char* kind : {"period", "summary"}) {
    const std::string fixed = kind == std::string("period") ? "opt15c.tmp" : "opt15c.tmpp";
    ProgramResult r =
        run_program("/usr/bin/env",
                    {"python3", script, kind, dir.path + "/" + fixed, dir.path + "/csv/opt15c-" + kind + ".csv"}, ".");
    EXPECT_EQ(r.status, 0) << kind << ": " << r.out << r.err;
  }
}

// The files of a run are found by its two characters; --period and --summary pick one of them.
TEST(Export, RunSelectsItsFilesInAFolder) {
  TempDir dir;
  put("run/opt5 c.tmp", period_fixture());  // run string "5 1 1": a blank in column 2
  put("run/opt5 c.tmpp", summary_fixture());

  ProgramResult both = run_export({"--run", "5 ", "--dir", "run", "--out-dir", "out"});
  EXPECT_EQ(both.status, 0) << both.err;
  EXPECT_EQ(list_dir("out"), (std::vector<std::string>{"opt5 c-period.csv", "opt5 c-summary.csv"}));
  EXPECT_EQ(read_file("out/opt5 c-period.csv"), kPeriodCsv);
  EXPECT_EQ(read_file("out/opt5 c-summary.csv"), kSummaryCsv);

  ProgramResult one = run_export({"--run", "5 ", "--dir", "run", "--summary"});
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.out, kSummaryCsv);
  ProgramResult to_file = run_export({"--run", "5 ", "--dir", "run", "--period", "-o", "p.csv"});
  EXPECT_EQ(to_file.status, 0);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(read_file("p.csv"), kPeriodCsv);

  // A run with only its summary file: --out-dir converts what there is.
  put("half/opt15c.tmpp", summary_fixture());
  EXPECT_EQ(run_export({"--run", "15", "--dir", "half", "--out-dir", "half-out"}).status, 0);
  EXPECT_EQ(list_dir("half-out"), std::vector<std::string>{"opt15c-summary.csv"});

  ProgramResult none = run_export({"--run", "99", "--dir", "run", "--out-dir", "out2"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no file opt99c.tmp or opt99c.tmpp in run"), std::string::npos) << none.err;
}

// A line of the wrong length or a field that is no number stops the export with the file and the
// line, and leaves no CSV under the target name, nor a temporary file.
TEST(Export, MalformedLineStopsWithoutLeavingACsv) {
  TempDir dir;
  const std::string good = period_fixture();
  const std::string line = good.substr(0, good.find("\r\n"));
  std::string text_field = line;
  text_field.replace(20, 6, "   abc");
  struct Case {
    const char* name;
    std::string content;
    const char* message;
  };
  const Case cases[] = {
      {"short.tmp", good + line.substr(0, 551) + "\r\n",
       "rwytoll-export: short.tmp: line 3 has 551 columns; a period results line has 552\n"},
      {"long.tmp", line + " \r\n", "rwytoll-export: long.tmp: line 1 has 553 columns; a period results line has 552\n"},
      {"blank.tmp", good + "\r\n" + good,
       "rwytoll-export: blank.tmp: line 3 has 0 columns; a period results line has 552\n"},
      {"letters.tmp", good + text_field + "\r\n",
       "rwytoll-export: letters.tmp: line 3, columns 21-26 (traffic_opt1): '   abc' is not a "
       "number\n"},
  };
  put("out/keep.txt", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(c.name, c.content);
    ProgramResult r = run_export({c.name, "-o", "out/x.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
  }
  EXPECT_EQ(list_dir("out"), std::vector<std::string>{"keep.txt"});

  // With --out-dir, the period CSV converted before the summary file failed is not left either.
  // A summary file is checked against its own length.
  put("in/opt15c.tmp", good);
  put("in/opt15c.tmpp", good);
  put("res/keep.txt", "");
  ProgramResult r = run_export({"--run", "15", "--dir", "in", "--out-dir", "res"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("in/opt15c.tmpp: line 1 has 552 columns; an airport summary line has 520"), std::string::npos)
      << r.err;
  EXPECT_EQ(list_dir("res"), std::vector<std::string>{"keep.txt"});

  // A missing input.
  EXPECT_EQ(run_export({"missing.tmp"}).status, 1);
}

TEST(Export, NeverWritesOntoItsOwnInputByAnyPathOrLink) {
  TempDir dir;
  const std::string content = period_fixture();
  put("runs/opt15c.tmp", content);
  std::filesystem::create_directory("other");
  ASSERT_EQ(::symlink("runs/opt15c.tmp", "soft.tmp"), 0);
  ASSERT_EQ(::link("runs/opt15c.tmp", "hard.csv"), 0);
  struct Case {
    std::vector<std::string> args;
    std::string output;  // as the message names it
  };
  const Case cases[] = {
      {{"runs/opt15c.tmp", "-o", "runs/opt15c.tmp"}, "runs/opt15c.tmp"},
      {{"runs/opt15c.tmp", "-o", "other/../runs/./opt15c.tmp"}, "other/../runs/./opt15c.tmp"},
      {{"soft.tmp", "-o", "runs/opt15c.tmp"}, "runs/opt15c.tmp"},
      {{"runs/opt15c.tmp", "-o", "hard.csv"}, "hard.csv"},
      {{"--run", "15", "--dir", "runs", "--period", "-o", "soft.tmp"}, "soft.tmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ProgramResult r = run_export(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("rwytoll-export: the output " + c.output + " is the input ", 0), 0u) << r.err;
    EXPECT_TRUE(read_file("runs/opt15c.tmp") == content);
  }
  // Standard output appending to the input.
  ProgramResult r = run_program("/bin/sh", {"-c", "exec \"$0\" runs/opt15c.tmp >>runs/opt15c.tmp", exporter()}, ".");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(
      r.err,
      "rwytoll-export: the output standard output is the input runs/opt15c.tmp: the CSV must not be written into it; "
      "write it elsewhere\n");
  EXPECT_TRUE(read_file("runs/opt15c.tmp") == content);
}

// The export never replaces a file: a target that exists is refused (status 2, named, untouched,
// no temporary left) unless it holds exactly the bytes of the export, which is then left as it is.
TEST(Export, NeverReplacesAnExistingFile) {
  TempDir dir;
  put("runs/opt15c.tmp", period_fixture());
  put("runs/opt15c.tmpp", summary_fixture());
  ASSERT_EQ(run_export({"runs/opt15c.tmp", "-o", "mine.csv"}).status, 0);
  const std::string period_csv = read_file("mine.csv");
  std::filesystem::remove("mine.csv");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string target;   // the file put in the way ("" none)
    std::string content;  // what it holds; "/" makes it a folder
    int status;
  };
  const std::vector<Case> cases{
      {"-o onto a file of other bytes", {"runs/opt15c.tmp", "-o", "mine.csv"}, "mine.csv", "my notes\n", 2},
      {"-o onto a file one byte short",
       {"runs/opt15c.tmp", "-o", "mine.csv"},
       "mine.csv",
       period_csv.substr(0, period_csv.size() - 1),
       2},
      {"-o onto a folder", {"runs/opt15c.tmp", "-o", "mine.csv"}, "mine.csv", "/", 2},
      {"-o onto the same bytes", {"runs/opt15c.tmp", "-o", "mine.csv"}, "mine.csv", period_csv, 0},
      {"--out-dir, the second file in the way",
       {"--run", "15", "--dir", "runs", "--out-dir", "csv"},
       "csv/opt15c-summary.csv",
       "a,b\r\n",
       2},
      {"--out-dir, the first file the same",
       {"--run", "15", "--dir", "runs", "--out-dir", "csv"},
       "csv/opt15c-period.csv",
       period_csv,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("mine.csv");
    std::filesystem::remove_all("csv");
    if (c.content == "/") {
      std::filesystem::create_directories(c.target);
    } else {
      put(c.target, c.content);
    }
    const auto before = std::filesystem::last_write_time(c.target);
    ProgramResult r = run_export(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(std::filesystem::last_write_time(c.target), before);
    if (c.content != "/") {
      EXPECT_TRUE(read_file(c.target) == c.content);
    }
    const std::string folder = std::filesystem::path(c.target).parent_path().string();
    const std::vector<std::string> left = list_dir(folder.empty() ? "." : folder);
    if (c.status == 2) {
      EXPECT_NE(r.err.find("\nrwytoll-export: " + c.target + " exists and "), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("never replaces a file; remove it first"), std::string::npos) << r.err;
      // Nothing written beside it: no temporary, no other CSV of the set.
      for (const std::string& name : left) {
        EXPECT_TRUE(name == std::filesystem::path(c.target).filename() || name == "runs" || name == "csv") << name;
      }
    } else {
      EXPECT_EQ(r.err.find("exists"), std::string::npos) << r.err;
      if (folder == "csv") {
        EXPECT_EQ(left, (std::vector<std::string>{"opt15c-period.csv", "opt15c-summary.csv"}));
      }
    }
  }
}

TEST(Export, BadArgumentsShowTheUsage) {
  TempDir dir;
  write_file("a.tmp", "");
  write_file("b.tmpp", "");
  write_file("c.txt", "");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus", "a.tmp"},
      {"--run", "1"},
      {"--run", "150"},
      {"--run"},
      {"--run", "15", "a.tmp"},
      {"a.tmp", "-o", "x.csv", "--out-dir", "d"},
      {"a.tmp", "b.tmpp"},
      {"a.tmp", "b.tmpp", "-o", "x.csv"},
      {"c.txt"},
      {"--period", "--summary", "a.tmp"},
      {"--run", "15"},
      {"a.tmp", "-o"},
      {"--names", "1"},
      {"--names", "15", "a.tmp"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args) shown += " '" + a + "'";
    SCOPED_TRACE(shown);
    write_file("opt15c.tmp", "");
    ProgramResult r = run_export(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("usage: rwytoll-export"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A name without a known ending is read as the kind it is told to be.
  EXPECT_EQ(run_export({"--period", "c.txt"}).out, kPeriodHeader);
  // --names gives the run's three output file names, blanks kept, for scripts.
  ProgramResult names = run_export({"--names", "5 "});
  EXPECT_EQ(names.status, 0);
  EXPECT_EQ(names.out, "opt5 c.tmp\nopt5 c.tmpp\nfcvc.tmp\n");
  ProgramResult help = run_export({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: rwytoll-export"), std::string::npos);
}

}  // namespace
