#include "report/plot.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numeric>

#include "records/status.h"

namespace fs = std::filesystem;

extern char** environ;

namespace {

// A text for a cell of a tab-separated gnuplot data file: quotes, tabs and control bytes, which
// gnuplot would read as the ends of cells or strings, become '?'.
std::string cell_text(std::string_view s) {
  std::string out;
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there, pass
  // the test below 32 and turn into '?'.
  for (char c : s) out += (c == '"' || c == '\'' || static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
  return out.empty() ? "?" : out;
}

// A value for a data file: "?" (missing) unless finite.
std::string cell_number(double v) {
  if (!std::isfinite(v)) return "?";
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A number written into the script by us: always plain and finite.
std::string num(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The range an axis needs to show every finite value in `values` and zero, with some room beyond
// the largest magnitude so that no bar or point touches the border; with pad_zero also beyond zero
// (for points, which would sit half outside on an axis at zero).
std::pair<double, double> padded_range(const std::vector<double>& values, bool pad_zero = false) {
  double lo = 0, hi = 0;
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // lo <= 0 <= hi holds throughout, so the ends are equal only when both are still zero: no finite
  // value, or nothing but zeros. The axis then gets a range of 0 to 1, or -1 to 1 with pad_zero,
  // instead of an empty one.
  if (hi == lo) return pad_zero ? std::pair{lo - 1, lo + 1} : std::pair{lo, lo + 1};
  const double pad = 0.07 * (hi - lo);
  // An end that stayed at zero is padded only with pad_zero. Values 2 and 10 give lo 0, hi 10 and
  // pad 0.7, so the range is 0 to 10.7, or -0.7 to 10.7 with pad_zero.
  return {lo < 0 || pad_zero ? lo - pad : lo, hi > 0 || pad_zero ? hi + pad : hi};
}

std::string range(std::pair<double, double> r) { return "[" + num(r.first) + ":" + num(r.second) + "]"; }

// The commands every chart starts with. Data files are tab-separated, "?" is missing, and no
// character starts a comment, so that a cell of any text is read as data.
std::string chart_start(const std::string& file, int width, int height) {
  // clang-format off
  return "reset\n"
         "set terminal pngcairo noenhanced font \"DejaVu Sans,10\" size " + std::to_string(width) + "," +
         std::to_string(height) + "\n"
         "set datafile separator \"\\t\"\n"
         "set datafile missing \"?\"\n"
         "set datafile commentschars \"\"\n"
         "set output \"" + file + "\"\n";
  // clang-format on
}

bool write_data(const PlotScript& p, const std::string& name, const std::string& text, std::string* error) {
  std::error_code ec;
  fs::create_directories(p.dir / "plot", ec);
  return write_report_file(p.dir / "plot" / name, text, error);
}

// Expects a name that ends in a dot and three letters: "gains.png" gives "gains".
std::string stem_of(const std::string& png) { return png.substr(0, png.size() - 4); }

// The x range of a chart over the runs: by elasticity, the largest (least elastic demand, the
// first run) on the left; by position, the first on the left.
std::string x_range(bool by_value, double lo, double hi, double pad) {
  return by_value ? "[" + num(hi + pad) + ":" + num(lo - pad) + "]" : "[" + num(lo - pad) + ":" + num(hi + pad) + "]";
}

// Point types of the lines of a chart, one per series, so that lines differ beyond their colour.
constexpr int kPoints[] = {7, 5, 9, 11, 13, 4, 6, 8};

}  // namespace

bool write_report_file(const fs::path& path, std::string_view text, std::string* error) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  // close flushes what is still buffered, so a full disk shows up in the test below. A failed open
  // leaves the stream failed too, so one test covers all the steps.
  f.close();
  if (!f) {
    *error = "cannot write " + path.string();
    return false;
  }
  return true;
}

bool add_bar_chart(PlotScript* p, const BarChart& c, bool* drawn, std::string* error) {
  const std::size_t n = c.labels.size(), k = c.series.size();
  std::vector<double> all;
  for (const auto& row : c.values) all.insert(all.end(), row.begin(), row.end());
  *drawn = std::any_of(all.begin(), all.end(), [](double v) { return std::isfinite(v); });
  if (!*drawn) return true;

  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const double va = c.sort_by.empty() ? c.values[a][0] : c.sort_by[a];
    const double vb = c.sort_by.empty() ? c.values[b][0] : c.sort_by[b];
    if (!std::isfinite(va) || !std::isfinite(vb)) return std::isfinite(va) && !std::isfinite(vb);
    return va > vb;
  });
  // Row r (0 at the top) sits at y = -r; the first line names the columns, giving the series titles.
  std::string dat = "row\tlabel";
  for (const std::string& s : c.series) dat += "\t" + cell_text(s);
  dat += "\n";
  for (std::size_t r = 0; r < n; ++r) {
    dat += std::to_string(r) + "\t" + cell_text(c.labels[order[r]]);
    for (double v : c.values[order[r]]) dat += "\t" + cell_number(v);
    dat += "\n";
  }
  const std::string name = stem_of(c.file) + ".dat";
  if (!write_data(*p, name, dat, error)) return false;

  const int row_px = std::max(16, 5 * static_cast<int>(k) + 7);
  const int height = std::max(300, 150 + row_px * static_cast<int>(n));
  const double band = 0.8 / static_cast<double>(k);  // each series' share of a row
  // clang-format off
  std::string gp = chart_start(c.file, 1000, height) +
                   "set title \"" + c.title + " (" + c.axis_label + ")\"\n"
                   "set key outside right top vertical Left reverse samplen 2\n"
                   "set style fill solid 0.85 border -1\n"
                   "set grid xtics\n"
                   "set yzeroaxis lt -1\n"
                   "set xtics nomirror\n"
                   "set x2tics\n"
                   "set link x2\n"
                   "set ytics scale 0 nomirror\n"
                   "set xrange " + range(padded_range(all)) + "\n"
                   "set yrange [" + num(-static_cast<double>(n) + 0.5) + ":0.5]\n"
                   "plot \"plot/" + name + "\" skip 1 using (0):(-$1):ytic(2) with points lc rgb \"#ff000000\" notitle";
  // clang-format on
  for (std::size_t s = 0; s < k; ++s) {
    const double mid = 0.4 - band * (static_cast<double>(s) + 0.5);
    const std::string y = "(-$1+" + num(mid) + ")";
    gp += ", \\\n  \"\" using (0):" + y + ":(0):" + std::to_string(s + 3) + ":(-$1+" + num(mid - 0.45 * band) +
          "):(-$1+" + num(mid + 0.45 * band) + ") with boxxyerror title columnheader(" + std::to_string(s + 3) +
          ") lc rgb \"" + c.colors[s] + "\"";
  }
  p->text += gp + "\n";
  p->charts.push_back(c.file);
  return true;
}

namespace {

// What a chart over the runs draws from: its data file (named in *name) with one row per x, the
// x positions (*xs: the elasticities, or 1, 2, ... when one is no number) and every value (*all).
// *drawn false, and nothing written, when no value is finite.
bool write_line_data(PlotScript* p, const LineChart& c, bool* drawn, std::string* name, std::vector<double>* xs,
                     std::vector<double>* all, bool* by_value, std::string* error) {
  for (const auto& row : c.values) all->insert(all->end(), row.begin(), row.end());
  *drawn = std::any_of(all->begin(), all->end(), [](double v) { return std::isfinite(v); });
  if (!*drawn) return true;
  *by_value = std::all_of(c.x.begin(), c.x.end(), [](double v) { return std::isfinite(v); });
  std::string dat = "x\tlabel";
  for (const std::string& s : c.series) dat += "\t" + cell_text(s);
  dat += "\n";
  for (std::size_t i = 0; i < c.x.size(); ++i) {
    xs->push_back(*by_value ? c.x[i] : static_cast<double>(i + 1));
    dat += cell_number(xs->back()) + "\t" + cell_text(c.x_labels[i]);
    for (double v : c.values[i]) dat += "\t" + cell_number(v);
    dat += "\n";
  }
  *name = stem_of(c.file) + ".dat";
  return write_data(*p, *name, dat, error);
}

}  // namespace

bool add_line_chart(PlotScript* p, const LineChart& c, bool* drawn, std::string* error) {
  std::string name;
  std::vector<double> xs, all;
  bool by_value = false;
  if (!write_line_data(p, c, drawn, &name, &xs, &all, &by_value, error)) return false;
  if (!*drawn) return true;

  const auto [xlo, xhi] = std::minmax_element(xs.begin(), xs.end());
  const double xpad = *xhi > *xlo ? 0.08 * (*xhi - *xlo) : 0.5;
  // clang-format off
  p->text += chart_start(c.file, 1000, 500 + 18 * static_cast<int>(c.series.size())) +
             "set title \"" + c.title + ", against the " + c.x_label + "\"\n"
             "set ylabel \"" + c.y_label + "\"\n"
             "set key outside below left vertical maxcols 1 Left reverse samplen 2\n"
             "set grid\n"
             "set xzeroaxis lt -1\n"
             "set xrange " + x_range(by_value, *xlo, *xhi, xpad) + "\n"
             "set yrange " + range(padded_range(all, true)) + "\n"
             "plot ";
  // clang-format on
  for (std::size_t s = 0; s < c.series.size(); ++s) {
    const std::string k = std::to_string(s + 3);
    p->text += std::string(s == 0 ? "\"plot/" + name + "\"" : ", \\\n  \"\"") + " using 1:" + k +
               ":xtic(2) with linespoints lw 2 pt " + std::to_string(kPoints[s % std::size(kPoints)]) + " ps 1.3" +
               (s < c.colors.size() ? " lc rgb \"" + c.colors[s] + "\"" : std::string()) + " title columnheader(" + k +
               ")";
  }
  p->text += "\n";
  p->charts.push_back(c.file);
  return true;
}

bool add_panel_chart(PlotScript* p, const LineChart& c, int columns, bool* drawn, std::string* error) {
  std::string name;
  std::vector<double> xs, all;
  bool by_value = false;
  if (!write_line_data(p, c, drawn, &name, &xs, &all, &by_value, error)) return false;
  if (!*drawn) return true;

  const int n = static_cast<int>(c.series.size());
  const int rows = (n + columns - 1) / columns;
  const auto [xlo, xhi] = std::minmax_element(xs.begin(), xs.end());
  const double xpad = *xhi > *xlo ? 0.12 * (*xhi - *xlo) : 0.5;
  // clang-format off
  std::string gp = chart_start(c.file, 1000, 70 + 260 * rows) +
                   "set multiplot layout " + std::to_string(rows) + "," + std::to_string(columns) +
                   " title \"" + c.title + " (" + c.y_label + "), against the " + c.x_label + "\"\n"
                   "set key outside top center Left reverse samplen 2\n"
                   "set tmargin 3\n"
                   "set grid\n"
                   "set xzeroaxis lt -1\n"
                   "set xtics font \",9\"\n"
                   "set xrange " + x_range(by_value, *xlo, *xhi, xpad) + "\n"
                   "set yrange " + range(padded_range(all, true)) + "\n";
  // clang-format on
  for (int s = 0; s < n; ++s) {
    const std::string k = std::to_string(s + 3);
    gp += "plot \"plot/" + name + "\" using 1:" + k + ":xtic(2) with linespoints lw 2 pt 7 ps 1.2" +
          (static_cast<std::size_t>(s) < c.colors.size() ? " lc rgb \"" + c.colors[s] + "\"" : std::string()) +
          " title columnheader(" + k + ")\n";
  }
  p->text += gp + "unset multiplot\n";
  p->charts.push_back(c.file);
  return true;
}

bool add_hour_chart(PlotScript* p, const std::string& file, const std::string& title, const HourColors& colors,
                    const AirportHours& a, std::string* error) {
  std::string dat;
  std::vector<double> tolls, traffic;
  bool day_hours = true;
  int last = 0;
  auto mean = [](double sum, long n) { return n > 0 ? sum / static_cast<double>(n) : NAN; };
  for (const auto& [h, s] : a.hours) {
    if (!dat.empty() && h != last + 1) dat += "\n";  // a blank line: no line across hours without data
    last = h;
    const double toll = mean(s.toll, s.n_toll), obs = mean(s.traffic, s.n_traffic), opt = mean(s.opt1, s.n_opt1);
    // clang-format off
    dat += std::to_string(h) + "\t" + std::to_string(s.periods) + "\t" + cell_number(toll) + "\t" +
           cell_number(obs) + "\t" + cell_number(opt) + "\n";
    // clang-format on
    tolls.push_back(toll);
    traffic.push_back(obs);
    traffic.push_back(opt);
    day_hours &= h >= 0 && h <= 23;
  }
  const std::string name = stem_of(file) + ".dat";
  if (!write_data(*p, name, dat, error)) return false;
  const bool any_toll = std::any_of(tolls.begin(), tolls.end(), [](double v) { return std::isfinite(v); });
  const std::string data = "\"plot/" + name + "\"";
  std::string gp = chart_start(file, 900, 640) + "set multiplot layout 2,1 title \"" + title +
                   "\" font \",12\"\n"
                   "set grid\n"
                   "set lmargin 10\n"
                   "set rmargin at screen 0.70\n" +
                   std::string(day_hours ? "set xrange [-0.5:23.5]\nset xtics 0,1,23\n" : "set xtics 1\n") +
                   "set key outside right top vertical Left reverse samplen 2\n"
                   "set style fill solid 0.8 border -1\n"
                   "set boxwidth 0.7\n"
                   "set ylabel \"uniform toll, money per flight\"\n";
  if (any_toll) {
    // clang-format off
    gp += "set yrange " + range(padded_range(tolls)) + "\n"
          "plot " + data + " using 1:3 with boxes lc rgb \"" + colors.toll + "\" title \"mean uniform toll\"\n";
    // clang-format on
  } else {
    // clang-format off
    gp += "set yrange [0:1]\nset label 1 \"no finite toll in any hour\" at graph 0.5,0.5 center\n"
          "plot 2 notitle\nunset label 1\n";
  }
  gp += "set xlabel \"hour of day\"\n"
        "set ylabel \"flights per quarter hour\"\n"
        "set yrange " + range(padded_range(traffic, true)) + "\n"
        "plot " + data + " using 1:4 with linespoints lw 2 pt 7 lc rgb \"" + colors.traffic + "\" title \"observed traffic\", "
        "'' using 1:5 with linespoints lw 2 dt 2 pt 5 lc rgb \"" + colors.opt1 + "\" title \"traffic at the first optimum\"\n"
        "unset multiplot\n";
  // clang-format on
  p->text += gp;
  p->charts.push_back(file);
  return true;
}

namespace {

// The last lines of gnuplot's log, each on a line of its own, indented, control bytes escaped
// (a failed report is not kept, so its log is shown).
std::string log_tail(const std::string& log) {
  std::ifstream f(log, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(f, line);) {
    lines.push_back(escaped(line));
    if (lines.size() > 10) lines.erase(lines.begin());
  }
  if (lines.empty()) return "; its log is empty";
  std::string out = "; its log ends:";
  for (const std::string& line : lines) out += "\n  " + line;
  return out;
}

}  // namespace

bool run_gnuplot(const PlotScript& p, std::string* error) {
  const fs::path script = p.dir / "plot" / "report.gp";
  if (!write_report_file(script, "# Charts of the report; run in the report folder: gnuplot plot/report.gp\n" + p.text,
                         error))
    return false;
  // The script is written even without charts, but gnuplot is not started then and need not be
  // installed.
  if (p.charts.empty()) return true;
  std::error_code ec;
  for (const std::string& c : p.charts) fs::remove(p.dir / c, ec);  // so that an old chart never passes
  const std::string log = fs::absolute(p.dir / "plot" / "gnuplot.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  // Has to follow the open of descriptor 1: standard error joins the log there, where log_tail
  // picks up gnuplot's messages.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, p.dir.c_str());
  char arg0[] = "gnuplot", arg1[] = "plot/report.gp";
  char* argv[] = {arg0, arg1, nullptr};
  pid_t pid;
  int rc = posix_spawnp(&pid, "gnuplot", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *error = "cannot run gnuplot: install Debian's gnuplot-nox (scripts/setup-deps does it)";
    return false;
  }
  int status = 0;
  // WIFEXITED is false when a signal ended gnuplot, so a crash counts as a failure just like a
  // nonzero exit status.
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *error = "gnuplot failed on " + script.string() + log_tail(log);
    return false;
  }
  for (const std::string& c : p.charts) {
    // file_size sets ec for a missing chart and returns 0 for an empty one. The call stands first
    // so that ec belongs to this chart when it is tested.
    if (fs::file_size(p.dir / c, ec) == 0 || ec) {
      *error = "gnuplot did not draw " + (p.dir / c).string() + log_tail(log);
      return false;
    }
  }
  return true;
}
