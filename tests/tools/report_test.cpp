// End-to-end tests of rwytoll-report on a small run of the built program on sample data: the
// charts are PNG images of some size, the page shows them and the summary, and the CSV the
// report is made from reads back in Python as the fixed columns.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../support/fixture.h"

namespace fs = std::filesystem;

namespace {

std::string tool(const char* name) { return std::string(RWYTOLL_BIN_DIR) + "/" + name; }

// Sample data for airports 1 to 3 with 50 periods of traffic each, and the run `rwytoll 15 1 3`
// on it, in the folder `dir`.
void make_run(const std::string& dir) {
  ProgramResult g = run_program(tool("rwytoll-sample"), {"--out", dir, "--seed", "1", "--airports",
                                                         "1-3", "--traffic-periods", "50"}, ".");
  ASSERT_EQ(g.status, 0) << g.err;
  ProgramResult r = run_program(rwytoll_path(), {"15", "1", "3"}, dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

std::uint32_t big_endian(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}

// The file names in the src attributes of the page's images.
std::set<std::string> image_sources(const std::string& page) {
  std::set<std::string> out;
  static const std::regex kImg("<img src=\"([^\"]+)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), kImg), end; it != end; ++it) out.insert((*it)[1]);
  return out;
}

TEST(Report, BuildsPageAndChartsFromARun) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/run"));
  ProgramResult r = run_program(tool("rwytoll-report"), {"run"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = dir.path + "/run/report";
  EXPECT_EQ(r.out, report + "/index.html\n");

  // Every chart is a whole PNG image of some size: the signature, an IHDR chunk first with a
  // sensible size, the IEND chunk last.
  std::set<std::string> pngs;
  for (const std::string& name : list_dir(report)) {
    if (!name.ends_with(".png")) continue;
    pngs.insert(name);
    SCOPED_TRACE(name);
    const std::string png = read_file(report + "/" + name);
    ASSERT_GT(png.size(), 5000u);
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_GE(big_endian(png, 16), 400u);
    EXPECT_GE(big_endian(png, 20), 300u);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  }

  // The three airports of the run, each with a chart by hour, and the two bar charts.
  const std::string summary = read_file(report + "/opt15c-summary.csv");
  std::vector<std::string> codes;
  for (std::size_t at = summary.find("\r\n"); at + 2 < summary.size(); at = summary.find("\r\n", at + 2))
    codes.push_back(summary.substr(at + 2, 3));
  ASSERT_EQ(codes.size(), 3u);
  std::set<std::string> expected{"gains.png", "revenue.png"};
  for (std::size_t k = 0; k < codes.size(); ++k)
    expected.insert("hours-0" + std::to_string(k + 1) + "-" + codes[k] + ".png");
  EXPECT_EQ(pngs, expected);

  const std::string page = read_file(report + "/index.html");
  EXPECT_EQ(image_sources(page), expected);
  for (const std::string& code : codes) EXPECT_NE(page.find("<td>" + code + "</td>"), std::string::npos) << code;
  EXPECT_NE(page.find("The hour of day is the third stamp"), std::string::npos);
  EXPECT_NE(page.find("href=\"opt15c-period.csv\""), std::string::npos);
  EXPECT_NE(page.find("Price elasticity of demand -1.5."), std::string::npos);

  // The CSV files of the report hold the values of the fixed columns.
  const std::string script = std::string(RWYTOLL_SOURCE_DIR) + "/tests/tools/csv_readback.py";
  for (const auto& [kind, file] : {std::pair{"period", "opt15c.tmp"}, std::pair{"summary", "opt15c.tmpp"}}) {
    ProgramResult p = run_program("/usr/bin/env", {"python3", script, kind, dir.path + "/run/" + file,
                                                   report + "/opt15c-" + kind + ".csv"}, ".");
    EXPECT_EQ(p.status, 0) << kind << ": " << p.out << p.err;
  }
}

// A folder with the files of two runs needs --run; a run without its period file still gets a
// page, with the summary and the bar charts alone.
TEST(Report, ChoosesTheRunAndCopesWithoutPeriodFile) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/run"));
  fs::copy_file("run/opt15c.tmpp", "run/opt20c.tmpp");

  ProgramResult two = run_program(tool("rwytoll-report"), {"run"}, dir.path);
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "rwytoll-report: files of several runs in run ('15', '20'): choose one with --run\n");

  ProgramResult r = run_program(tool("rwytoll-report"), {"--run", "20", "--out", "rep20", "run"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file("rep20/index.html");
  EXPECT_EQ(image_sources(page), (std::set<std::string>{"gains.png", "revenue.png"}));
  EXPECT_NE(page.find("The run has no period results file."), std::string::npos);
  EXPECT_TRUE(file_exists("rep20/opt20c-summary.csv"));

  ProgramResult none = run_program(tool("rwytoll-report"), {"--run", "30", "run"}, dir.path);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "rwytoll-report: no airport summary file opt30c.tmpp in run\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--run", "1", "run"}, {"run", "other"}, {"--bogus"}, {"--out"}}) {
    ProgramResult u = run_program(tool("rwytoll-report"), args, dir.path);
    EXPECT_EQ(u.status, 2);
    EXPECT_NE(u.err.find("usage: rwytoll-report"), std::string::npos);
  }
}

}  // namespace
