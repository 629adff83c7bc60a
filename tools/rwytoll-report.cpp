// rwytoll-report: turns the output files of a rwytoll run into a small static report.
//
//   rwytoll-report [--run EE] [--out DIR] [RUN_DIR]
//
// Converts the run's period results and airport summary files to CSV with rwytoll-export (found
// beside this program), and from those CSV files writes DIR (default RUN_DIR/report): index.html
// with the airport summary as a table, and PNG charts drawn with gnuplot: the welfare gains of the
// first optimum, the second optimum and the atomistic equilibrium by airport; the uniform toll
// revenue by airport; and per airport the mean uniform toll and the mean observed and optimal
// traffic by hour of day (the hour is the third stamp of a period line, the quarter the fourth).
// The gnuplot data, script and log stay in DIR/plot. Prints the path of the page on standard output.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "records/fields.h"
#include "records/streams.h"
#include "run/habits.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

const char kUsage[] =
    "usage: rwytoll-report [--run EE] [--out DIR] [RUN_DIR]\n"
    "Builds a static report of the rwytoll run in RUN_DIR (default .): DIR/index.html (default\n"
    "RUN_DIR/report) with the airport summary table and gnuplot charts, and the CSV files of the\n"
    "run. --run EE names the run by the first two characters of its run string (the elasticity);\n"
    "without it RUN_DIR must hold the files of exactly one run. Prints the path of the page.\n";

using Row = std::vector<std::string>;

// A CSV file: its header and its rows, cells as text.
struct Table {
  Row header;
  std::vector<Row> rows;

  // Index of the column `name`, or -1.
  int column(std::string_view name) const {
    for (std::size_t k = 0; k < header.size(); ++k)
      if (header[k] == name) return static_cast<int>(k);
    return -1;
  }
};

// Split RFC 4180 text into rows of cells (quoted cells, doubled quotes, CR LF or LF line ends).
std::vector<Row> parse_csv(std::string_view text) {
  std::vector<Row> rows;
  Row row;
  std::string cell;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
      continue;
    }
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(cell));
      cell.clear();
    } else if (c == '\n' || c == '\r') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      row.push_back(std::move(cell));
      cell.clear();
      rows.push_back(std::move(row));
      row.clear();
      any = false;
    } else {
      cell += c;
    }
  }
  if (any) {
    row.push_back(std::move(cell));
    rows.push_back(std::move(row));
  }
  return rows;
}

bool read_table(const std::string& path, Table* t) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  std::vector<Row> rows = parse_csv(s.str());
  if (rows.empty()) return false;
  t->header = std::move(rows.front());
  t->rows.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
  return true;
}

// The number in a cell; an empty cell (a field of asterisks) is not a number.
double number(const std::string& cell) {
  double v = NAN;
  const char* b = cell.data();
  const char* e = b + cell.size();
  if (!cell.empty() && *b == '+') ++b;
  if (std::from_chars(b, e, v).ptr != e) return NAN;
  return v;
}

std::string html(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A cell shown with `decimals` places, as the fixed-column file shows it.
std::string shown(const std::string& cell, int decimals) {
  if (cell.empty()) return "<span class=\"na\" title=\"too wide for its column in the file\">&ndash;</span>";
  double v = number(cell);
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "&infin;" : "&minus;&infin;";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// A value for a gnuplot data file: missing ("?") unless finite.
std::string plotted(double v) {
  if (!std::isfinite(v)) return "?";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// An airport code as a chart label and as part of a file name.
std::string label_text(std::string_view code) {
  std::string out;
  for (char c : code) out += (c == '"' || c == '\t' || static_cast<unsigned char>(c) < 32) ? '?' : c;
  return out;
}
std::string file_part(std::string_view code) {
  std::string out;
  for (char c : code)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// Run `argv` in the folder `cwd` (empty: this one), its standard error going to the file
// `err_path` (empty: this program's), and wait. Returns its exit status, or -1 when it could not
// be started or did not exit normally.
int run(const std::vector<std::string>& argv, const std::string& cwd = "", const std::string& err_path = "") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!err_path.empty())
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// rwytoll-export beside this program, else the one on the PATH.
std::string exporter_path() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / "rwytoll-export";
    if (fs::exists(beside)) return beside.string();
  }
  return "rwytoll-export";
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "rwytoll-report: %s\n", why.c_str());
  std::exit(1);
}

bool write_text(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  f.close();
  return static_cast<bool>(f);
}

// The summary columns of the table: CSV name, heading, unit, decimals of the fixed field.
struct SummaryColumn {
  const char* name;
  const char* heading;
  int decimals;
};
const SummaryColumn kSummaryColumns[] = {
    {"gain_opt1_musd", "Welfare gain, first optimum (millions)", 2},
    {"gain_atomistic_musd", "Welfare gain, atomistic equilibrium (millions)", 2},
    {"gain_opt2_musd", "Welfare gain, second optimum (millions)", 2},
    {"revenue_uniform_opt2_musd", "Uniform toll revenue, second optimum (millions)", 2},
    {"revenue_external_opt1_musd", "Toll revenue for delay to other categories, first optimum (millions)", 2},
    {"revenue_own_opt1_musd", "Toll revenue for delay to own category, first optimum (millions)", 2},
    {"revenue_uniform_atomistic_musd", "Uniform toll revenue, atomistic equilibrium (millions)", 2},
    {"delay_factor_mean", "Mean delay factor, observed traffic", 2},
    {"delay_factor_mean_opt1", "Mean delay factor, first optimum", 2},
    {"traffic_total", "Observed traffic (flights)", 0},
    {"traffic_total_opt1", "Traffic, first optimum", 0},
    {"traffic_total_opt2", "Traffic, second optimum", 0},
    {"share_max", "Largest category share", 3},
    {"concentration_mean", "Mean concentration (sum of squared category shares)", 3},
};

// The series of the two bar charts, chart by chart, in the order of their bars.
struct BarSeries {
  const char* chart;        // file name
  const char* chart_title;
  const char* column;       // in the summary CSV
  const char* title;
  const char* color;
};
const BarSeries kBarSeries[] = {
    {"gains.png", "Welfare gains by airport", "gain_opt1_musd", "first optimum", "#1f77b4"},
    {"gains.png", "Welfare gains by airport", "gain_opt2_musd", "second optimum", "#2ca02c"},
    {"gains.png", "Welfare gains by airport", "gain_atomistic_musd", "atomistic equilibrium (uniform toll)", "#ff7f0e"},
    {"revenue.png", "Uniform toll revenue by airport", "revenue_uniform_opt2_musd", "at the second optimum", "#9467bd"},
    {"revenue.png", "Uniform toll revenue by airport", "revenue_uniform_atomistic_musd", "in the atomistic equilibrium", "#8c564b"},
};

// Means by hour of one airport's period lines.
struct HourSums {
  long periods = 0;
  double toll = 0, traffic = 0, opt1 = 0;
  long n_toll = 0, n_traffic = 0, n_opt1 = 0;
};
struct AirportHours {
  std::string code;
  std::map<int, HourSums> hours;
  long periods = 0, skipped = 0;  // skipped: lines without a usable hour
  long unusable = 0;              // cells left out of a mean (empty, NaN or infinite)
};

void add(double v, double* sum, long* n, long* unusable) {
  if (std::isfinite(v)) {
    *sum += v;
    ++*n;
  } else {
    ++*unusable;
  }
}

std::vector<AirportHours> hour_means(const Table& t) {
  const int c_air = t.column("airport"), c_hour = t.column("stamp3"), c_toll = t.column("toll_uniform"),
            c_traf = t.column("traffic"), c_opt1 = t.column("traffic_opt1");
  if (c_air < 0 || c_hour < 0 || c_toll < 0 || c_traf < 0 || c_opt1 < 0)
    fail("the period CSV lacks one of the columns airport, stamp3, toll_uniform, traffic, traffic_opt1");
  std::vector<AirportHours> out;
  std::map<std::string, std::size_t> at;
  for (const Row& r : t.rows) {
    if (r.size() != t.header.size()) fail("the period CSV has a row of the wrong width");
    auto [it, fresh] = at.try_emplace(r[c_air], out.size());
    if (fresh) out.push_back({r[c_air], {}, 0, 0, 0});
    AirportHours& a = out[it->second];
    ++a.periods;
    double h = number(r[c_hour]);
    if (!std::isfinite(h)) {
      ++a.skipped;
      continue;
    }
    HourSums& s = a.hours[static_cast<int>(h)];
    ++s.periods;
    add(number(r[c_toll]), &s.toll, &s.n_toll, &a.unusable);
    add(number(r[c_traf]), &s.traffic, &s.n_traffic, &a.unusable);
    add(number(r[c_opt1]), &s.opt1, &s.n_opt1, &a.unusable);
  }
  return out;
}

std::string mean(double sum, long n) { return n > 0 ? plotted(sum / static_cast<double>(n)) : "?"; }

const char kStyle[] =
    "body{font-family:DejaVu Sans,Helvetica,Arial,sans-serif;margin:2em;color:#222;max-width:1400px}"
    "h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em}h3{font-size:1em}"
    "table{border-collapse:collapse;font-size:0.85em}"
    "th,td{border:1px solid #bbb;padding:0.25em 0.5em}th{background:#eee;vertical-align:bottom}"
    "td.n{text-align:right;font-variant-numeric:tabular-nums}"
    "th code{display:block;font-weight:normal;color:#666;font-size:0.85em}"
    ".wide{overflow-x:auto}.na{color:#999}.note{color:#555;font-size:0.9em}"
    "figure{margin:1em 0}figcaption{font-size:0.9em;color:#444}";

struct Options {
  std::string run, out, dir = ".";
  bool has_run = false;
};

bool parse_options(int argc, char** argv, Options* o) {
  bool has_dir = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "--run" && i + 1 < argc) {
      o->run = argv[++i];
      o->has_run = true;
      if (o->run.size() != 2) return false;
    } else if (a == "--out" && i + 1 < argc) {
      o->out = argv[++i];
      if (o->out.empty()) return false;
    } else if (a.starts_with("-") || has_dir || a.empty()) {
      return false;
    } else {
      o->dir = a;
      has_dir = true;
    }
  }
  return true;
}

// The two characters of the one run whose summary file is in `dir`.
std::string find_run(const std::string& dir) {
  std::vector<std::string> runs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string n = e.path().filename().string();
    if (n.size() == 11 && n.starts_with("opt") && n.ends_with("c.tmpp")) runs.push_back(n.substr(3, 2));
  }
  if (ec) fail("cannot read folder " + dir + ": " + ec.message());
  if (runs.empty()) fail("no airport summary file (optEEc.tmpp) in " + dir);
  std::sort(runs.begin(), runs.end());
  if (runs.size() > 1) {
    std::string list;
    for (const std::string& r : runs) list += (list.empty() ? "'" : ", '") + r + "'";
    fail("files of several runs in " + dir + " (" + list + "): choose one with --run");
  }
  return runs.front();
}

}  // namespace

int main(int argc, char** argv) {
  open_standard_streams("rwytoll-report");
  if (int st = answer_habits(argc, argv, "rwytoll-report", kUsage); st >= 0) return st;
  Options o;
  if (!parse_options(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!fs::is_directory(o.dir)) fail("no folder " + o.dir);
  const std::string run_chars = o.has_run ? o.run : find_run(o.dir);
  const std::string stem = "opt" + run_chars + "c";
  if (!fs::exists(fs::path(o.dir) / (stem + ".tmpp")))
    fail("no airport summary file " + stem + ".tmpp in " + o.dir);
  const fs::path out = o.out.empty() ? fs::path(o.dir) / "report" : fs::path(o.out);
  std::error_code ec;
  fs::create_directories(out / "plot", ec);
  if (ec) fail("cannot create folder " + (out / "plot").string() + ": " + ec.message());

  // The CSV files: the report's data, and part of the report for whoever wants the numbers.
  const std::string period_csv = stem + "-period.csv", summary_csv = stem + "-summary.csv";
  fs::remove(out / period_csv, ec);
  if (run({exporter_path(), "--run", run_chars, "--dir", o.dir, "--out-dir", out.string()}) != 0)
    fail("rwytoll-export could not convert the files of run '" + run_chars + "' in " + o.dir);
  Table summary, periods;
  if (!read_table((out / summary_csv).string(), &summary)) fail("cannot read " + (out / summary_csv).string());
  const bool have_periods = read_table((out / period_csv).string(), &periods);

  // Elasticity: the two characters read as a number with one implied decimal, negated.
  double elast = 0;
  std::string elast_text = "'" + run_chars + "'";
  if (read_real_field(run_chars, 1, &elast)) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", -elast);
    elast_text = buf;
  }

  const int c_air = summary.column("airport");
  if (c_air < 0) fail("the summary CSV has no airport column");
  for (const Row& r : summary.rows)
    if (r.size() != summary.header.size()) fail("the summary CSV has a row of the wrong width");
  auto cell = [&](const Row& r, const char* name) -> const std::string& {
    int c = summary.column(name);
    if (c < 0) fail(std::string("the summary CSV has no column ") + name);
    return r[static_cast<std::size_t>(c)];
  };

  // Chart data and the gnuplot script. A series without any finite value is left out of its
  // chart, and a chart without any series is not drawn.
  const std::size_t n_air = summary.rows.size();
  std::string bars;
  std::vector<bool> finite_in(std::size(kBarSeries), false);
  for (const Row& r : summary.rows) {
    bars += label_text(r[c_air]);
    for (std::size_t k = 0; k < std::size(kBarSeries); ++k) {
      double v = number(cell(r, kBarSeries[k].column));
      finite_in[k] = finite_in[k] || std::isfinite(v);
      bars += "\t" + plotted(v);
    }
    bars += "\n";
  }
  if (!write_text(out / "plot" / "summary.dat", bars)) fail("cannot write " + (out / "plot").string());

  const int bar_width = static_cast<int>(std::min<std::size_t>(4000, std::max<std::size_t>(800, 160 + 40 * n_air)));
  std::string gp =
      "# Charts of the report; run in the report folder: gnuplot plot/report.gp\n"
      "set terminal pngcairo noenhanced font \"DejaVu Sans,10\" size " + std::to_string(bar_width) + ",480\n"
      "set datafile separator \"\\t\"\n"
      "set datafile missing \"?\"\n"
      "set style data histograms\n"
      "set style histogram clustered gap 1\n"
      "set style fill solid 0.85 border -1\n"
      "set boxwidth 0.9 relative\n"
      "set grid ytics\n"
      "set xzeroaxis lt -1\n"
      "set yrange [*<0:0<*]\n"  // bars start at zero, also when every value is far from it
      "set key outside bottom center horizontal\n"
      "set ylabel \"millions per year\"\n" +
      std::string(n_air > 12 ? "set xtics rotate by -60 nomirror\n" : "set xtics nomirror\n");
  std::set<std::string> drawn;  // the bar charts the page shows
  for (std::size_t k = 0; k < std::size(kBarSeries);) {
    const char* chart = kBarSeries[k].chart;
    std::string plot;
    for (; k < std::size(kBarSeries) && kBarSeries[k].chart == chart; ++k) {
      if (!finite_in[k]) continue;
      plot += std::string(plot.empty() ? "plot \"plot/summary.dat\" using " + std::to_string(k + 2) + ":xtic(1)"
                                       : ", '' using " + std::to_string(k + 2)) +
              " title \"" + kBarSeries[k].title + "\" lc rgb \"" + kBarSeries[k].color + "\"";
    }
    if (plot.empty()) continue;
    gp += std::string("set output \"") + chart + "\"\nset title \"" + kBarSeries[k - 1].chart_title +
          "\"\n" + plot + "\n";
    drawn.insert(chart);
  }

  std::vector<AirportHours> hours;
  std::vector<std::string> hour_charts;
  if (have_periods) hours = hour_means(periods);
  for (std::size_t k = 0; k < hours.size(); ++k) {
    const AirportHours& a = hours[k];
    char num[32];
    std::snprintf(num, sizeof num, "%02zu", k + 1);
    std::string name = std::string("hours-") + num + (file_part(a.code).empty() ? "" : "-" + file_part(a.code));
    std::string dat;
    bool any_toll = false, day_hours = true;
    int last = 0;
    for (const auto& [h, s] : a.hours) {
      if (!dat.empty() && h != last + 1) dat += "\n";  // a blank line: no line across hours without data
      last = h;
      dat += std::to_string(h) + "\t" + std::to_string(s.periods) + "\t" + mean(s.toll, s.n_toll) + "\t" +
             mean(s.traffic, s.n_traffic) + "\t" + mean(s.opt1, s.n_opt1) + "\n";
      any_toll |= s.n_toll > 0;
      day_hours &= h >= 0 && h <= 23;
    }
    if (a.hours.empty()) {
      hour_charts.push_back("");
      continue;
    }
    if (!write_text(out / "plot" / (name + ".dat"), dat)) fail("cannot write " + (out / "plot").string());
    const std::string data = "\"plot/" + name + ".dat\"";
    gp += "\nreset\n"
          "set terminal pngcairo noenhanced font \"DejaVu Sans,10\" size 900,640\n"
          "set datafile separator \"\\t\"\n"
          "set datafile missing \"?\"\n"
          "set output \"" + name + ".png\"\n"
          "set multiplot layout 2,1 title \"" + label_text(a.code) + ": means by hour of day (third stamp)\"\n"
          "set grid\n" +
          std::string(day_hours ? "set xrange [-0.5:23.5]\nset xtics 0,1,23\n" : "set xtics 1\n") +
          "set key top left\n"
          "set yrange [*<0:0<*]\n"
          "set offsets 0, 0, graph 0.08, 0\n"
          "set style fill solid 0.8 border -1\n"
          "set boxwidth 0.7\n"
          "set ylabel \"uniform toll per flight\"\n";
    if (any_toll) {
      gp += "plot " + data + " using 1:3 with boxes lc rgb \"#d62728\" title \"mean uniform toll\"\n";
    } else {
      gp += "set yrange [0:1]\nset label 1 \"no finite toll in any hour\" at graph 0.5,0.5 center\n"
            "plot 2 notitle\nunset label 1\nset yrange [*<0:0<*]\n";
    }
    gp += "set xlabel \"hour of day\"\n"
          "set ylabel \"flights per quarter hour\"\n"
          "plot " + data + " using 1:4 with linespoints pt 7 lc rgb \"#1f77b4\" title \"observed traffic\", "
          "'' using 1:5 with linespoints pt 5 lc rgb \"#2ca02c\" title \"traffic at the first optimum\"\n"
          "unset multiplot\n";
    hour_charts.push_back(name + ".png");
  }
  if (!write_text(out / "plot" / "report.gp", gp)) fail("cannot write " + (out / "plot").string());
  if (!drawn.empty() || !hours.empty()) {
    // The script names its data and charts relative to the report folder. gnuplot's remarks
    // (such as the widening of a flat range) go to plot/gnuplot.log, shown when it fails.
    const fs::path log = out / "plot" / "gnuplot.log";
    int rc = run({"gnuplot", "plot/report.gp"}, out.string(), fs::absolute(log).string());
    if (rc == -1) fail("cannot run gnuplot: install Debian's gnuplot-nox (scripts/setup-deps does it)");
    if (rc != 0) {
      std::ifstream in(log);
      std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(in), {}).c_str());
      fail("gnuplot failed on " + (out / "plot" / "report.gp").string());
    }
  }

  // The page.
  fs::path run_folder = fs::absolute(o.dir).lexically_normal();
  if (!run_folder.has_filename()) run_folder = run_folder.parent_path();  // "/a/b/" is "/a/b"
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>rwytoll report: run " + html(run_chars) + "</title>\n<style>" + kStyle + "</style>\n"
      "</head>\n<body>\n<h1>Runway congestion pricing: run &lsquo;" + html(run_chars) + "&rsquo;</h1>\n"
      "<p>Price elasticity of demand " + html(elast_text) + ". Files: <code>" + html(stem) +
      ".tmp</code> and <code>" + html(stem) + ".tmpp</code> in <code>" + html(run_folder.string()) +
      "</code>; as CSV: <a href=\"" + html(summary_csv) + "\">" + html(summary_csv) + "</a>" +
      (have_periods ? ", <a href=\"" + html(period_csv) + "\">" + html(period_csv) + "</a>" : std::string()) +
      ".</p>\n";

  page += "<h2>Airport summary</h2>\n<p class=\"note\">One row per summary line, in the order of the "
          "file. Money figures are for the whole year, in millions; traffic figures count flights.</p>\n"
          "<div class=\"wide\"><table>\n<tr><th>Airport<code>airport</code></th>";
  for (const SummaryColumn& c : kSummaryColumns)
    page += std::string("<th>") + c.heading + "<code>" + c.name + "</code></th>";
  page += "</tr>\n";
  bool any_na = false;
  for (const Row& r : summary.rows) {
    page += "<tr><td>" + html(r[c_air]) + "</td>";
    for (const SummaryColumn& c : kSummaryColumns) {
      any_na |= cell(r, c.name).empty();
      page += "<td class=\"n\">" + shown(cell(r, c.name), c.decimals) + "</td>";
    }
    page += "</tr>\n";
  }
  page += "</table></div>\n";
  if (any_na) page += "<p class=\"note\">&ndash; : a value too wide for its column in the file.</p>\n";

  for (const char* stem_name : {"count", "traffic_opt1"}) {
    page += std::string("<details><summary>") +
            (std::string_view(stem_name) == "count" ? "Observed traffic by category" : "Traffic at the first optimum by category") +
            "</summary>\n<div class=\"wide\"><table>\n<tr><th>Airport</th>";
    for (int c = 1; c <= 24; ++c) page += "<th>" + std::to_string(c) + "</th>";
    page += "</tr>\n";
    for (const Row& r : summary.rows) {
      page += "<tr><td>" + html(r[c_air]) + "</td>";
      for (int c = 1; c <= 24; ++c) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%02d", stem_name, c);
        page += "<td class=\"n\">" + shown(cell(r, name), 0) + "</td>";
      }
      page += "</tr>\n";
    }
    page += "</table></div></details>\n";
  }

  page += "<h2>Welfare gains and toll revenue</h2>\n";
  if (drawn.count("gains.png"))
    page += "<figure class=\"wide\"><img src=\"gains.png\" alt=\"Welfare gains by airport\">"
            "<figcaption>Welfare gain of the tolls of the first optimum, the second optimum and the "
            "uniform toll in the atomistic equilibrium: the fall of the social cost from its value at "
            "the observed traffic, summed over the year.</figcaption></figure>\n";
  else
    page += "<p class=\"note\">No airport has a finite welfare gain to draw.</p>\n";
  if (drawn.count("revenue.png"))
    page += "<figure class=\"wide\"><img src=\"revenue.png\" alt=\"Uniform toll revenue by airport\">"
            "<figcaption>Revenue of the uniform toll at the second optimum and in the atomistic "
            "equilibrium, summed over the year.</figcaption></figure>\n";
  else
    page += "<p class=\"note\">No airport has a finite uniform toll revenue to draw.</p>\n";

  page += "<h2>By hour of day</h2>\n<p class=\"note\">The hour of day is the third stamp of each period "
          "line (<code>stamp3</code>), the quarter of the hour the fourth (<code>stamp4</code>). Each "
          "point is the mean over the periods of that hour that had traffic (the period file has lines "
          "only for those), over all days and quarters. Traffic counts flights per quarter hour.</p>\n";
  if (!have_periods) page += "<p class=\"note\">The run has no period results file.</p>\n";
  else if (hours.empty()) page += "<p class=\"note\">The period results file has no lines.</p>\n";
  for (std::size_t k = 0; k < hours.size(); ++k) {
    const AirportHours& a = hours[k];
    page += "<h3>" + html(a.code) + "</h3>\n<p class=\"note\">" + std::to_string(a.periods) +
            " periods with traffic";
    if (a.skipped > 0) page += "; " + std::to_string(a.skipped) + " without a readable hour left out";
    if (a.unusable > 0)
      page += "; " + std::to_string(a.unusable) + " values left out of the means (too wide, NaN or infinite)";
    page += ".</p>\n";
    if (!hour_charts[k].empty())
      page += "<figure><img src=\"" + html(hour_charts[k]) + "\" alt=\"" + html(a.code) +
              ": mean uniform toll and traffic by hour of day\"></figure>\n";
  }
  page += "</body>\n</html>\n";
  const fs::path index = out / "index.html";
  if (!write_text(index, page)) fail("cannot write " + index.string());
  std::printf("%s\n", fs::absolute(index).lexically_normal().string().c_str());
  return 0;
}
