// End-to-end tests of rwytoll-report on small runs of the built program on sample data: the
// charts are PNG images of some size, the page shows them and the summary with its total, the
// CSV the report is made from reads back in Python as the fixed columns, a folder of several runs
// gets a page that compares them, and no text from the files reaches gnuplot as a command.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "../support/fixture.h"
#include "../support/study.h"
#include "output/fields.h"
#include "output/run_log.h"
#include "records/fields.h"
#include "records/sha256.h"
#include "report/glossary.h"
#include "report/page.h"

namespace fs = std::filesystem;

namespace {

std::string tool(const char* name) { return std::string(RWYTOLL_BIN_DIR) + "/" + name; }

// Sample data for airports 1 to 3 with 50 periods of traffic each, and the run `rwytoll 15 1 3`
// on it, in the folder `dir`.
void make_run(const std::string& dir) {
  ProgramResult g = run_program(tool("rwytoll-sample"),
                                {"--out", dir, "--seed", "1", "--airports", "1-3", "--traffic-periods", "50"}, ".");
  ASSERT_EQ(g.status, 0) << g.err;
  ProgramResult r = run_program(rwytoll_path(), {"15", "1", "3"}, dir);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
}

std::uint32_t big_endian(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(s[at + k]);
  return v;
}

// Every PNG file of `dir` is a whole image of some size: the signature, an IHDR chunk first with
// a sensible size, the IEND chunk last. Returns their names.
std::set<std::string> checked_pngs(const std::string& dir) {
  std::set<std::string> pngs;
  for (const std::string& name : list_dir(dir)) {
    if (!name.ends_with(".png")) continue;
    pngs.insert(name);
    SCOPED_TRACE(dir + "/" + name);
    const std::string png = read_file(dir + "/" + name);
    EXPECT_GT(png.size(), 5000u);
    if (png.size() < 40) continue;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png.substr(12, 4), "IHDR");
    EXPECT_GE(big_endian(png, 16), 400u);
    EXPECT_GE(big_endian(png, 20), 300u);
    EXPECT_EQ(png.substr(png.size() - 8, 4), "IEND");
  }
  return pngs;
}

// The file names in the src attributes of the page's images.
std::set<std::string> image_sources(const std::string& page) {
  std::set<std::string> out;
  static const std::regex kImg("<img src=\"([^\"]+)\"");
  for (std::sregex_iterator it(page.begin(), page.end(), kImg), end; it != end; ++it) out.insert((*it)[1]);
  return out;
}

// The airport codes of a summary CSV, in its order.
std::vector<std::string> csv_codes(const std::string& csv) {
  std::vector<std::string> codes;
  for (std::size_t at = csv.find("\r\n"); at + 2 < csv.size(); at = csv.find("\r\n", at + 2))
    codes.push_back(csv.substr(at + 2, 3));
  return codes;
}

// The total of a summary field over the lines of a summary file, as the page shows it.
std::string shown_total(const std::string& summary_file, const char* name) {
  const OutputColumn& c = line_columns(summary_line_table())[column_index(summary_line_table(), name)];
  double sum = 0;
  const std::string text = read_file(summary_file);
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    double v = 0;
    EXPECT_TRUE(read_real_field(std::string_view(text).substr(at + c.start, c.field->width), c.field->decimals, &v));
    sum += v;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", c.field->decimals, sum);
  return buf;
}

TEST(Report, BuildsPageAndChartsFromARun) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/run"));
  ProgramResult r = run_program(tool("rwytoll-report"), {"run"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = dir.path + "/run/report";
  EXPECT_EQ(r.out, report + "/index.html\n");

  // The three airports of the run, each with a chart by hour, and the two bar charts.
  const std::vector<std::string> codes = csv_codes(read_file(report + "/opt15c-summary.csv"));
  ASSERT_EQ(codes.size(), 3u);
  std::set<std::string> expected{"gains.png", "revenue.png"};
  for (std::size_t k = 0; k < codes.size(); ++k)
    expected.insert("hours-0" + std::to_string(k + 1) + "-" + codes[k] + ".png");
  EXPECT_EQ(checked_pngs(report), expected);

  // Each airport of the table links to its hour charts; the table ends in the total row.
  const std::string page = read_file(report + "/index.html");
  EXPECT_EQ(image_sources(page), expected);
  for (std::size_t k = 0; k < codes.size(); ++k) {
    const std::string anchor = "hours-0" + std::to_string(k + 1);
    EXPECT_NE(page.find("<td><a href=\"#" + anchor + "\">" + codes[k] + "</a></td>"), std::string::npos) << codes[k];
    EXPECT_NE(page.find("<h3 id=\"" + anchor + "\">" + codes[k] + "</h3>"), std::string::npos) << codes[k];
  }
  EXPECT_NE(page.find("<tr class=\"total\"><td>Total</td><td class=\"n\">" +
                      shown_total(dir.path + "/run/opt15c.tmpp", "gain_opt1_musd") + "</td>"),
            std::string::npos);
  EXPECT_NE(page.find("The hour of day is the third stamp"), std::string::npos);
  EXPECT_NE(page.find("href=\"opt15c-period.csv\""), std::string::npos);
  EXPECT_NE(page.find("Price elasticity of demand -1.5."), std::string::npos);
  EXPECT_EQ(page.find("all runs compared"), std::string::npos);

  // The CSV files of the report hold the values of the fixed columns.
  const std::string script = std::string(RWYTOLL_SOURCE_DIR) + "/tests/tools/csv_readback.py";
  for (const auto& [kind, file] : {std::pair{"period", "opt15c.tmp"}, std::pair{"summary", "opt15c.tmpp"}}) {
    ProgramResult p = run_program(
        "/usr/bin/env", {"python3", script, kind, dir.path + "/run/" + file, report + "/opt15c-" + kind + ".csv"}, ".");
    EXPECT_EQ(p.status, 0) << kind << ": " << p.out << p.err;
  }
}

// A folder of three runs gets the comparison page, each run its own page below it, with links
// both ways; --run still builds one run's page.
TEST(Report, ComparesTheRunsOfAFolder) {
  TempDir dir;
  const std::string study = dir.path + "/study";
  ASSERT_NO_FATAL_FAILURE(make_study(study));
  ProgramResult r = run_program(tool("rwytoll-report"), {"study"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = study + "/report";
  EXPECT_EQ(r.out, report + "/index.html\n");

  const std::set<std::string> charts{"compare-gains.png", "top-gains.png", "total-gains.png", "total-revenue.png"};
  EXPECT_EQ(checked_pngs(report), charts);
  const std::string page = read_file(report + "/index.html");
  EXPECT_EQ(image_sources(page), charts);
  for (const char* section : {"<h2>Totals over the airports</h2>", "<h2>Airports with the largest gains</h2>",
                              "<h2>First-optimum gain by airport</h2>", "<h2>By airport and elasticity</h2>"})
    EXPECT_NE(page.find(section), std::string::npos) << section;

  // The runs in the order of their elasticities, told apart by their file names, blanks kept.
  const std::size_t a = page.find("<code>opt5 c.tmp</code>"), b = page.find("<code>opt15c.tmp</code>"),
                    c = page.find("<code>opt20c.tmp</code>");
  ASSERT_NE(a, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(page.find("price elasticity of demand -0.5:"), std::string::npos);
  EXPECT_NE(page.find("<td><a href=\"run-15/index.html\">-1.5</a></td>" + std::string("<td class=\"n\">") +
                      shown_total(study + "/opt15c.tmpp", "gain_opt1_musd") + "</td>"),
            std::string::npos);

  const std::vector<std::string> codes = csv_codes(read_file(report + "/run-15/opt15c-summary.csv"));
  ASSERT_EQ(codes.size(), 3u);
  for (const auto& [folder, stem] :
       {std::pair{"run-5_20", "opt5 c"}, std::pair{"run-15", "opt15c"}, std::pair{"run-20", "opt20c"}}) {
    SCOPED_TRACE(folder);
    const std::string run_dir = report + "/" + folder;
    const std::string run_page = read_file(run_dir + "/index.html");
    EXPECT_NE(run_page.find("<a href=\"../index.html\">"), std::string::npos);
    EXPECT_TRUE(file_exists(run_dir + "/" + stem + "-summary.csv"));
    EXPECT_EQ(checked_pngs(run_dir).size(), 2 + codes.size());
    // The comparison table links each airport to its hour charts on this run's page.
    EXPECT_NE(page.find("<a href=\"" + std::string(folder) + "/index.html#hours-01\">"), std::string::npos);
    EXPECT_NE(run_page.find("<h3 id=\"hours-01\">" + codes[0] + "</h3>"), std::string::npos);
  }

  ProgramResult one = run_program(tool("rwytoll-report"), {"--run", "5 ", "--out", "one", "study"}, dir.path);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(file_exists("one/opt5 c-summary.csv"));
  const std::string one_page = read_file("one/index.html");
  EXPECT_NE(one_page.find("Price elasticity of demand -0.5."), std::string::npos);
  EXPECT_EQ(one_page.find("runs compared"), std::string::npos);
}

// The part of `page` from `from` to the next `to`, empty when either is missing.
std::string between(const std::string& page, const std::string& from, const std::string& to) {
  const std::size_t a = page.find(from);
  if (a == std::string::npos) return {};
  const std::size_t b = page.find(to, a + from.size());
  return b == std::string::npos ? std::string() : page.substr(a, b - a);
}

// Both kinds of page lead with their findings, then the totals, then the charts; the glossary and
// the run log come last, the log folded. Every heading that links to the glossary finds its
// entry there, and carries its meaning as a tooltip.
TEST(Report, PagesLeadWithFindingsAndExplainTheirHeadings) {
  TempDir dir;
  const std::string study = dir.path + "/study";
  ASSERT_NO_FATAL_FAILURE(make_study(study));
  ASSERT_EQ(run_program(tool("rwytoll-report"), {"study"}, dir.path).status, 0);
  const std::string compare = read_file(study + "/report/index.html");
  const std::string run = read_file(study + "/report/run-15/index.html");
  // (the comparison's findings give the totals at the ends of the elasticities' range)
  for (const auto& [name, page, chart, summary] : {std::tuple{"comparison", compare, "total-gains.png", "opt5 c.tmpp"},
                                                   std::tuple{"run", run, "gains.png", "opt15c.tmpp"}}) {
    SCOPED_TRACE(name);
    std::vector<std::size_t> at;
    for (const std::string& part :
         {std::string("<h1>"), std::string("<h2>Findings</h2>"), std::string("<h2>Totals over the airports</h2>"),
          "<img src=\"" + std::string(chart) + "\"", std::string("<h2 id=\"glossary\">Glossary</h2>"),
          std::string("<details id=\"provenance\"><summary><h2>How these files were made</h2></summary>")}) {
      at.push_back(page.find(part));
      EXPECT_NE(at.back(), std::string::npos) << part;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_EQ(page.find("<h2", at[0]), at[1]) << "the first section after the title is the findings";
    // The findings give the total first-optimum gain as the totals table does.
    const std::string findings = between(page, "<h2>Findings</h2>", "</section>");
    EXPECT_NE(findings.find(shown_total(study + "/" + summary, "gain_opt1_musd") + " million"), std::string::npos)
        << findings;
    EXPECT_NE(findings.find("second optimum"), std::string::npos);

    static const std::regex kLink("href=\"#(g-[a-z0-9_-]+)\""), kTip("<th title=\"[^\"]{40,}\"><a class=\"g\"");
    int links = 0;
    for (std::sregex_iterator it(page.begin(), page.end(), kLink), end; it != end; ++it, ++links)
      EXPECT_NE(page.find("id=\"" + (*it)[1].str() + "\""), std::string::npos) << (*it)[1];
    EXPECT_GT(links, 10);
    EXPECT_TRUE(std::regex_search(page, kTip));
  }
  // The glossary says why the second optimum gains more, and in which units money is given.
  const std::string glossary = between(compare, "<h2 id=\"glossary\">", "</dl>");
  for (const char* says : {"expected to exceed the first optimum", "second calibration", "first calibration",
                           "in millions", "minutes", "flights", "money per flight"})
    EXPECT_NE(glossary.find(says), std::string::npos) << says;

  // Each charted quantity has a colour of its own, the same on every chart.
  std::map<std::string, std::string> owner;
  for (const char* key : {"gain_opt1_musd", "gain_opt2_musd", "gain_atomistic_musd", "revenue_uniform_opt2_musd",
                          "revenue_uniform_atomistic_musd", "revenue_external_opt1_musd", "revenue_own_opt1_musd",
                          "toll_uniform", "traffic_total", "traffic_total_opt1"}) {
    auto [it, fresh] = owner.try_emplace(quantity(key).color, key);
    EXPECT_TRUE(fresh) << key << " has the colour of " << it->second;
  }
  const std::string run_gp = read_file(study + "/report/run-15/plot/report.gp");
  const std::string compare_gp = read_file(study + "/report/plot/report.gp");
  for (const char* key : {"gain_opt1_musd", "revenue_uniform_opt2_musd"}) {
    const std::string colour = "lc rgb \"" + std::string(quantity(key).color) + "\"";
    EXPECT_NE(run_gp.find(colour), std::string::npos) << key;
    EXPECT_NE(compare_gp.find(colour), std::string::npos) << key;
  }
}

// Runs that append to the same files: the summary file holds airports 1 to 3, then 2 and 3, then
// 3 again. The page says so at the top, naming the airports, and counts each airport once, by
// its last line: its totals and tables are those of one run. Airport 2's hour chart is made of its
// last stretch of the period file; airport 3's last two runs are one stretch there, so its hour
// chart is left out with a note.
TEST(Report, CountsAnAirportOfSeveralRunsOnceAndSaysSo) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/once"));
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/again"));
  for (const char* run : {"15 2 3", "15 3 3"}) ASSERT_EQ(run_program(rwytoll_path(), {run}, "again").status, 0);
  for (const char* folder : {"once", "again"})
    ASSERT_EQ(run_program(tool("rwytoll-report"), {folder}, dir.path).status, 0) << folder;
  const std::string once = read_file("once/report/index.html"), again = read_file("again/report/index.html");
  const std::vector<std::string> codes = csv_codes(read_file("again/report/opt15c-summary.csv"));
  ASSERT_EQ(codes.size(), 6u);  // the CSV file is the whole summary file

  const std::string warning = between(again, "<div class=\"warn\">", "</div>");
  EXPECT_LT(again.find("<div class=\"warn\">"), again.find("<h2>Totals over the airports</h2>"));
  for (const std::string& says : {codes[1] + " (2 lines)", codes[2] + " (3 lines)", std::string("6 lines for 3"),
                                  std::string("last line"), std::string("one folder per study")})
    EXPECT_NE(warning.find(says), std::string::npos) << says << " in " << warning;
  EXPECT_EQ(once.find("<div class=\"warn\">"), std::string::npos);

  // Totals, the airport table and the charts' data are those of the single run.
  // (but for the link of airport 3 to its hour chart, which is not there)
  for (const char* part : {"<h2>Totals over the airports</h2>", "<h3>Welfare gains and toll revenue (millions)</h3>"}) {
    std::string a = between(once, part, "</table>");
    const std::string link = "<a href=\"#hours-03\">" + codes[2] + "</a>", b = between(again, part, "</table>");
    if (const std::size_t at = a.find(link); at != std::string::npos) a.replace(at, link.size(), codes[2]);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b) << part;
  }
  EXPECT_EQ(read_file("again/report/plot/gains.dat"), read_file("once/report/plot/gains.dat"));
  EXPECT_EQ(read_file("again/report/plot/hours-02-" + codes[1] + ".dat"),
            read_file("once/report/plot/hours-02-" + codes[1] + ".dat"));
  EXPECT_FALSE(file_exists("again/report/hours-03-" + codes[2] + ".png"));
  EXPECT_NE(between(again, "<h3 id=\"hours-03\">", "</p>").find("left out"), std::string::npos);
  EXPECT_NE(between(again, "<h3 id=\"hours-02\">", "</p>").find("in the last of its 2 runs"), std::string::npos);
}

// A run that selected no airport is named as such, on its own page and on the comparison page,
// and has no point on the charts (never a zero); a run log line of a run with airports whose
// range selects none is named on that run's page; runs that hold different airports are named as
// runs whose totals do not compare.
TEST(Report, ShowsARunThatSelectedNoAirportAsSuch) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/run"));
  for (const std::vector<std::string>& run :
       {std::vector<std::string>{"20 3 1"}, {"15 3 1"}, {"15", "1"}, {"25", "2", "3"}})
    ASSERT_EQ(run_program(rwytoll_path(), run, "run").status, 0);
  ASSERT_EQ(fs::file_size("run/opt20c.tmpp"), 0u);
  ProgramResult r = run_program(tool("rwytoll-report"), {"run"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string compare = read_file("run/report/index.html");
  const std::string empty = read_file("run/report/run-20/index.html");
  const std::string full = read_file("run/report/run-15/index.html");

  EXPECT_NE(between(compare, "<div class=\"warn\">", "</div>")
                .find("At elasticity -2: <code>opt20c.tmpp</code> has "
                      "no line: the run selected no airport"),
            std::string::npos);
  EXPECT_NE(compare.find("<td><a href=\"run-20/index.html\">-2</a></td><td colspan=\"9\" class=\"na\">no airport"),
            std::string::npos);
  // The run of two airports beside the run of three: totals that do not compare (the run without
  // airports is no part of it).
  EXPECT_NE(between(compare, "<div class=\"warn\">", "</div>")
                .find("The runs do not hold the same airports (3 at -1.5, 2 at -2.5)"),
            std::string::npos);
  EXPECT_NE(between(empty, "<h2>Findings</h2>", "</section>").find("selected no airport"), std::string::npos);
  EXPECT_NE(between(empty, "<h2>Findings</h2>", "</section>").find("<code class=\"rs\">20 3 1  </code>"),
            std::string::npos);
  EXPECT_EQ(empty.find("<img"), std::string::npos);
  for (const char* rs : {"15 3 1  ", "15 1    "})
    EXPECT_NE(between(full, "<div class=\"warn\">", "</div>").find("<code class=\"rs\">" + std::string(rs) + "</code>"),
              std::string::npos)
        << rs;
  EXPECT_EQ(full.find("<code class=\"rs\">15 1 3  </code> of the run log selected"), std::string::npos);

  // In the charts' data the run at -2 is missing, not zero.
  for (const char* data : {"total-gains.dat", "total-revenue.dat", "top-gains.dat"}) {
    SCOPED_TRACE(data);
    const std::string text = read_file("run/report/plot/" + std::string(data));
    const std::size_t row = text.find("\n-2\t-2\t");
    ASSERT_NE(row, std::string::npos) << text;
    const std::string line = text.substr(row + 1, text.find('\n', row + 1) - row - 1);
    EXPECT_EQ(line.find_first_of("0123456789", 6), std::string::npos) << line;
  }
}

// A value too wide for its column (asterisks in the file) or NaN is left out of the totals: the
// findings say how many, the total is that of the other airports and carries its mark, in the
// totals and in the folded tables by category alike.
TEST(Report, LeavesUnusableValuesOutOfTheTotalsAndSaysSo) {
  TempDir dir;
  std::string summary;
  for (const auto& [code, gain] : {std::pair{"AAA", 1e12}, std::pair{"BBB", 2.5}, std::pair{"CCC", double{NAN}}}) {
    std::array<double, 62> figures{};
    figures.fill(1.0);
    figures[0] = gain;                                  // the first-optimum gain
    if (code == std::string("CCC")) figures[14] = NAN;  // its observed traffic of category 1
    format_record(summary, line_layout(summary_line_table()), {code, figures});
  }
  fs::create_directories("files");
  write_file("files/opt15c.tmpp", summary);
  ProgramResult r = run_program(tool("rwytoll-report"), {"files"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file("files/report/index.html");
  EXPECT_NE(between(page, "<div class=\"warn\">", "</div>").find("2 values of <code>opt15c.tmpp</code>"),
            std::string::npos);
  EXPECT_NE(between(page, "<h2>Totals over the airports</h2>", "</table>")
                .find("<td class=\"n\">2.50<span class=\"na\" title=\"2 values left out"),
            std::string::npos);
  EXPECT_NE(between(page, "<summary>Observed traffic by category", "</table>")
                .find("<tr class=\"total\"><td>Total</td><td class=\"n\">2<span class=\"na\" title=\"1 values"),
            std::string::npos);
  EXPECT_NE(between(page, "<h2>Findings</h2>", "</section>").find("first optimum</a> 2.50 million"), std::string::npos);
}

// Each run's page shows the run log lines of that run, with their inputs' sizes and digests, and
// the comparison page shows them per run; a cut-off line is counted, not shown; every text from
// the log is escaped; a run whose folder has no log says so.
TEST(Report, ShowsTheRunLogLinesOfEachRun) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/run"));
  ProgramResult r20 = run_program(rwytoll_path(), {"20", "1", "3"}, dir.path + "/run");
  ASSERT_EQ(r20.status, 0) << r20.err;
  std::vector<RunLogEntry> logged;
  std::string error;
  ASSERT_TRUE(read_run_log("run", "", &logged, &error));
  ASSERT_EQ(logged.size(), 2u);
  const std::string log = read_file("run/rwytoll-runs.log");
  write_file("run/rwytoll-runs.log",
             log +
                 "{\"program\":\"rwytoll\",\"run_string\":\"15 9 9\n"  // cut off by a killed writer
                 "{\"program\":\"<script>alert(1)</script>\",\"run_string\":\"15<b>x\",\"status\":1,"
                 "\"diagnostic\":\"a & b <i>\",\"host\":\"\\\"><img src=x onerror=alert(2)>\","
                 "\"inputs\":[{\"file\":\"<u>f</u>\",\"error\":\"</td>\"}]}\n");

  ProgramResult r = run_program(tool("rwytoll-report"), {"run"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page15 = read_file("run/report/run-15/index.html");
  const std::string page20 = read_file("run/report/run-20/index.html");
  const std::string compare = read_file("run/report/index.html");
  std::uint64_t size = 0;
  std::string sha;
  ASSERT_EQ(sha256_file("run/runways.sum", &size, &sha), "");
  for (const auto& [name, page, own, other] :
       {std::tuple{"run-15", page15, logged[0], logged[1]}, std::tuple{"run-20", page20, logged[1], logged[0]}}) {
    SCOPED_TRACE(name);
    EXPECT_NE(page.find("<h2>How these files were made</h2>"), std::string::npos);
    EXPECT_NE(page.find("<code class=\"rs\">" + own.run_string + "</code>"), std::string::npos);
    EXPECT_EQ(page.find("<code class=\"rs\">" + other.run_string + "</code>"), std::string::npos);
    EXPECT_NE(page.find("<td>" + own.start + "</td><td>" + own.end + "</td><td>0 (normal end)</td><td>" +
                        html(own.version) + "</td>"),
              std::string::npos);
    EXPECT_NE(page.find("<details><summary>" + std::to_string(own.inputs.size()) + " input files</summary>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><td><code>runways.sum</code></td><td class=\"n\">" + std::to_string(size) +
                        "</td><td><code>" + sha + "</code></td></tr>"),
              std::string::npos);
    EXPECT_NE(page.find("1 line of <code>"), std::string::npos);
    EXPECT_NE(compare.find("<code class=\"rs\">" + own.run_string + "</code>"), std::string::npos);
  }
  // The hostile line belongs to run 15: shown there escaped, nowhere as markup.
  for (const std::string& page : {page15, compare}) {
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("1: a &amp; b &lt;i&gt;"), std::string::npos);
    EXPECT_NE(page.find("&quot;&gt;&lt;img src=x onerror=alert(2)&gt;"), std::string::npos);
    EXPECT_NE(page.find("<code>&lt;u&gt;f&lt;/u&gt;</code></td><td colspan=\"2\">not read: &lt;/td&gt;"),
              std::string::npos);
    for (const char* raw : {"<script>", "<img src=x", "<i>", "<u>", "<b>x"})
      EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  EXPECT_EQ(page20.find("alert"), std::string::npos);

  // Files without a log beside them: made by a build that kept none.
  fs::create_directories("old");
  fs::copy_file("run/opt15c.tmpp", "old/opt15c.tmpp");
  ProgramResult old = run_program(tool("rwytoll-report"), {"old"}, dir.path);
  ASSERT_EQ(old.status, 0) << old.err;
  EXPECT_NE(read_file("old/report/index.html")
                .find("<p>no run log lines for this run: its files were made by an older build of rwytoll</p>"),
            std::string::npos);
}

// A run without its period file still gets a page, with the summary and the bar charts alone;
// bad arguments show the usage.
TEST(Report, CopesWithoutPeriodFileAndRefusesBadArguments) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/run"));
  fs::copy_file("run/opt15c.tmpp", "run/opt20c.tmpp");

  ProgramResult r = run_program(tool("rwytoll-report"), {"--run", "20", "--out", "rep20", "run"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_file("rep20/index.html");
  EXPECT_EQ(image_sources(page), (std::set<std::string>{"gains.png", "revenue.png"}));
  EXPECT_NE(page.find("The run has no period results file."), std::string::npos);
  EXPECT_TRUE(file_exists("rep20/opt20c-summary.csv"));

  ProgramResult none = run_program(tool("rwytoll-report"), {"--run", "30", "run"}, dir.path);
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "rwytoll-report: no airport summary file opt30c.tmpp in run\n");
  fs::create_directory("empty");
  ProgramResult empty = run_program(tool("rwytoll-report"), {"empty"}, dir.path);
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, "rwytoll-report: no airport summary file (optEEc.tmpp) in empty\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--run", "1", "run"}, {"run", "other"}, {"--bogus"}, {"--out"}}) {
    ProgramResult u = run_program(tool("rwytoll-report"), args, dir.path);
    EXPECT_EQ(u.status, 2);
    EXPECT_NE(u.err.find("usage: rwytoll-report"), std::string::npos);
  }
}

// Write an executable shell script.
void put_script(const std::string& path, const std::string& body) {
  write_file(path, "#!/bin/sh\n" + body);
  fs::permissions(path, fs::perms::owner_all);
}

// Codes made of backquotes, quotes, semicolons, '<', '&' and '#' (all within the code
// characters the files may hold), and run characters of the same kind in the file names, go
// through the report. gnuplot would run `w` for a backquoted code if it met one in its command
// text; the stand-in `w` on the PATH leaves a mark when run. The page shows the codes escaped.
TEST(Report, TextFromTheFilesNeverReachesGnuplotAsACommand) {
  TempDir dir;
  const std::string marks = dir.path + "/marks";
  fs::create_directories("bin");
  fs::create_directories(marks);
  for (const char* name : {"w", "x"}) put_script("bin/" + std::string(name), "touch '" + marks + "/" + name + "'\n");

  const std::array<const char*, 7> codes = {"`w`", "'\";", "<&;", "\"`x", "#`w", "a\\`", "M\x1b["};
  std::string period, summary;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    std::array<double, 48> costs{};
    costs.fill(1.0);
    for (int hour : {7, 8, 13}) {
      format_record(period, line_layout(period_line_table()),
                    {codes[k], 1, 2, hour, 1, 10.0 + hour, 9.0, 5.0 + k, 100.0, 90.0, 50.0, 20.0,
                     std::span<const double>(costs)});
    }
    std::array<double, 62> figures{};
    figures.fill(1.0 + static_cast<double>(k));
    format_record(summary, line_layout(summary_line_table()), {codes[k], figures});
  }
  fs::create_directories("files");
  for (const char* ee : {"`w", ";\"", "15"}) {
    write_file("files/opt" + std::string(ee) + "c.tmp", period);
    write_file("files/opt" + std::string(ee) + "c.tmpp", summary);
  }
  const std::vector<std::string> env = {"PATH=" + dir.path + "/bin:" + std::getenv("PATH")};
  ProgramResult r = run_program(tool("rwytoll-report"), {"files"}, dir.path, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(list_dir(marks), std::vector<std::string>{});
  const std::string log =
      read_file("files/report/plot/gnuplot.log") + read_file("files/report/run-15/plot/gnuplot.log");
  EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  EXPECT_EQ(checked_pngs("files/report").size(), 4u);
  EXPECT_EQ(checked_pngs("files/report/run-15").size(), 2 + codes.size());

  const std::string page = read_file("files/report/index.html");
  for (const char* shown : {"<td>&lt;&amp;;</td>", "<td>'&quot;;</td>", "<td>`w`</td>", "<td>#`w</td>", "<td>M\\x1b[</td>"})
    EXPECT_NE(page.find(shown), std::string::npos) << shown;
  EXPECT_EQ(page.find('\x1b'), std::string::npos) << "a control byte reached the page";
  EXPECT_NE(page.find("<code>opt`wc.tmp</code>"), std::string::npos);
  EXPECT_NE(page.find("<a href=\"run-_60w/index.html\">"), std::string::npos);
}

// The report never replaces a file it did not write. Its manifest lists what it wrote; a later
// report into the same folder replaces those files while they are unchanged, leaves files of an
// earlier report it does not write again, and refuses, before writing anything, any other file in
// its way.
TEST(Report, ReplacesOnlyItsOwnUnchangedFiles) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/run"));
  auto report = [&](const std::string& out) {
    return run_program(tool("rwytoll-report"), {"--out", out, "run"}, dir.path);
  };
  // What a folder holds: every file below it with its bytes.
  auto snapshot = [](const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = read_file(e.path());
    return files;
  };
  ASSERT_EQ(report("first").status, 0);
  const auto first = snapshot("first");
  ASSERT_EQ(first.count(".rwytoll-report"), 1u);
  for (const auto& [name, bytes] : first) {
    if (name == ".rwytoll-report") continue;
    std::uint64_t size = 0;
    std::string sha;
    ASSERT_EQ(sha256_file("first/" + name, &size, &sha), "");
    EXPECT_NE(first.at(".rwytoll-report").find(sha + " " + std::to_string(size) + " " + name + "\n"), std::string::npos)
        << name;
  }

  struct Case {
    const char* what;
    std::string file;     // below the report folder
    std::string content;  // put there (after the first report, if any); "/" a folder
    bool first_report;    // the folder holds a first report
    int status;
  };
  const std::vector<Case> cases{
      {"an empty folder", "", "", false, 0},
      {"its own earlier report", "", "", true, 0},
      {"its own earlier report and a file of the user beside it", "notes.txt", "mine\n", true, 0},
      {"a stale file of an earlier report", "hours-09-XYZ.png", "", true, 0},
      {"a page the report did not write", "index.html", "<p>my page</p>\n", false, 2},
      {"a chart the report did not write", "gains.png", "not a chart", false, 2},
      {"a report page edited since", "index.html", "<p>edited</p>\n", true, 2},
      {"a report CSV edited since", "opt15c-summary.csv", "a,b\r\n", true, 2},
      {"a folder where a file goes", "plot/report.gp", "/", false, 2},
      {"a file where a folder goes", "plot", "a file", false, 2},
      {"a manifest not of the report", ".rwytoll-report", "my list\n", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all("rep");
    fs::create_directories("rep");
    if (c.first_report) {
      ASSERT_EQ(report("rep").status, 0);
    }
    if (c.what == std::string("a stale file of an earlier report")) {
      // A file the earlier report wrote that this one does not: it stays, and stays in the manifest.
      fs::rename("rep/hours-01-" + csv_codes(read_file("rep/opt15c-summary.csv"))[0] + ".png", "rep/" + c.file);
      std::string m = read_file("rep/.rwytoll-report");
      const std::string png = read_file("rep/" + c.file);
      m += sha256_of(png) + " " + std::to_string(png.size()) + " " + c.file + "\n";
      write_file("rep/.rwytoll-report", m);
    } else if (c.content == "/") {
      fs::create_directories("rep/" + c.file);
    } else if (!c.file.empty()) {
      fs::remove_all("rep/" + c.file);
      fs::create_directories(fs::path("rep/" + c.file).parent_path());
      write_file("rep/" + c.file, c.content);
    }
    const auto before = snapshot("rep");
    ProgramResult r = report("rep");
    ASSERT_EQ(r.status, c.status) << r.err;
    const auto after = snapshot("rep");
    if (c.status == 2) {
      EXPECT_EQ(after, before);  // nothing written, no folder of the report left behind
      for (const std::string& name : list_dir("rep")) EXPECT_FALSE(name.starts_with(".rwytoll-report-new")) << name;
      EXPECT_NE(r.err.find("rep/" + c.file), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
    } else {
      // The report's files are those of the first report (its charts and pages have the same
      // bytes); the user's file and the stale file are still there.
      for (const auto& [name, bytes] : first) {
        if (name == ".rwytoll-report" || name.starts_with("plot/gnuplot")) continue;
        EXPECT_TRUE(after.count(name) == 1 && after.at(name) == bytes) << name;
      }
      if (!c.file.empty()) {
        EXPECT_EQ(after.count(c.file), 1u);
        EXPECT_EQ(after.at(".rwytoll-report").find(" " + c.file + "\n") != std::string::npos, c.file != "notes.txt");
      }
      ASSERT_EQ(report("rep").status, 0);  // and again
    }
  }
}

// A gnuplot that fails fails the report, showing the end of gnuplot's log; nothing of the
// unfinished report is left.
TEST(Report, GnuplotFailureFailsTheReport) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(make_run(dir.path + "/run"));
  fs::create_directories("bin");
  put_script("bin/gnuplot", "echo 'line 3: invalid command' >&2\nexit 1\n");
  const std::vector<std::string> env = {"PATH=" + dir.path + "/bin:" + std::getenv("PATH")};
  ProgramResult r = run_program(tool("rwytoll-report"), {"run"}, dir.path, env);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "rwytoll-report: gnuplot failed on run/report/plot/report.gp; its log ends:\n"
            "  line 3: invalid command\n");
  EXPECT_EQ(list_dir("run/report"), std::vector<std::string>{});
  EXPECT_EQ(r.out, "");
}

}  // namespace
