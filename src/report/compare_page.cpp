// The page that compares runs at several elasticities: its findings, the totals over the airports
// against the elasticity, the airports with the largest gains, the first-optimum gain of every
// airport as sorted bars, the gains and revenues of every airport at each elasticity with a total
// row, the glossary and, folded at the end, the run log lines of every run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "report/findings.h"
#include "report/glossary.h"
#include "report/page.h"
#include "report/plot.h"

namespace {

// The money figures compared, in the order of the tables.
// clang-format off
constexpr const char* kMeasures[] = {
    "gain_opt1_musd", "gain_opt2_musd", "gain_atomistic_musd", "revenue_uniform_opt2_musd",
    "revenue_uniform_atomistic_musd", "revenue_external_opt1_musd", "revenue_own_opt1_musd"};
// clang-format on
constexpr std::size_t kGains = 3;  // the first three are the welfare gains
// These two go only into the totals table, after the money figures; the charts and the airport
// table leave them out.
constexpr const char* kTotalsAlso[] = {"traffic_total", "traffic_total_opt1"};
constexpr std::size_t kTopAirports = 8;

// The name must be in the summary table, because the index found is used unchecked.
const OutputColumn& column(const char* name) {
  return line_columns(summary_line_table())[static_cast<std::size_t>(column_index(summary_line_table(), name))];
}
std::size_t at(const char* name) { return static_cast<std::size_t>(column_index(summary_line_table(), name)); }

// The airports of all runs by code (a run has one row per code); rows[k][r] is airport k's
// summary row in run r, or null.
struct Airports {
  std::vector<std::string> codes;
  std::vector<std::vector<const SummaryRow*>> rows;
};

Airports match_airports(const std::vector<ComparedRun>& runs) {
  Airports a;
  std::map<std::string, std::size_t> index;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (const SummaryRow& row : runs[r].run->airports) {
      auto [it, fresh] = index.try_emplace(row.code, a.codes.size());
      if (fresh) {
        a.codes.push_back(row.code);
        a.rows.emplace_back(runs.size(), nullptr);
      }
      a.rows[it->second][r] = &row;
    }
  }
  return a;
}

// NaN stands for an airport missing from a run, so the means leave it out and callers need no null
// check.
double value_of(const SummaryRow* row, std::size_t col) { return row == nullptr ? NAN : row->values[col]; }

std::string run_label(const ComparedRun& r) { return elasticity_label(r.run->ee); }

LineChart over_elasticity(const std::vector<ComparedRun>& runs, const char* file, const char* title,
                          const char* y_label) {
  LineChart c{file, title, "price elasticity of demand", y_label, {}, {}, {}, {}, {}};
  for (const ComparedRun& r : runs) {
    c.x.push_back(run_elasticity(r.run->ee));
    c.x_labels.push_back(run_label(r));
  }
  c.values.resize(runs.size());
  return c;
}

// The texts go into the page unescaped, so they must already be valid HTML. `alt` serves twice: as
// the image's alternative text, and to complete the sentence of the note when there is no chart.
std::string figure(bool drawn, const char* file, const char* alt, const char* caption) {
  if (!drawn) return std::string("<p class=\"note\">Nothing finite to draw for ") + alt + ".</p>\n";
  return std::string("<figure><img src=\"") + file + "\" alt=\"" + alt + "\"><figcaption>" + caption +
         "</figcaption></figure>\n";
}

// The totals over the airports, one row per run; a run without airports says so.
std::string totals_table(const std::vector<ComparedRun>& runs) {
  std::string t = "<table>\n<tr><th>Price elasticity</th>";
  std::vector<const char*> cols(std::begin(kMeasures), std::end(kMeasures));
  cols.insert(cols.end(), std::begin(kTotalsAlso), std::end(kTotalsAlso));
  for (const char* name : cols) t += quantity_th(name);
  t += "</tr>\n";
  for (const ComparedRun& r : runs) {
    t += "<tr><td><a href=\"" + url(r.page) + "\">" + html(run_label(r)) + "</a></td>";
    if (r.run->airports.empty()) {
      t += "<td colspan=\"" + std::to_string(cols.size()) +
           "\" class=\"na\">no airport: the run selected none</td></tr>\n";
      continue;
    }
    for (const char* name : cols) {
      long left_out = 0;
      const double sum = column_total(r.run->airports, static_cast<int>(at(name)), &left_out);
      t += total_cell(sum, left_out, column(name).field->decimals);
    }
    t += "</tr>\n";
  }
  return t + "</table>\n";
}

// The links of airport k to its hour charts on each run's page.
std::string hour_links(const std::vector<ComparedRun>& runs, const Airports& a, std::size_t k) {
  std::string links;
  for (const ComparedRun& r : runs) {
    const std::string anchor = hour_anchor(*r.run, a.codes[k]);
    if (anchor.empty()) continue;
    links += std::string(links.empty() ? "" : " ") + "<a href=\"" + url(r.page) + "#" + anchor + "\">" +
             html(run_label(r)) + "</a>";
  }
  return links;
}

// Every airport's figure `name` at each elasticity and its total; the open table also links each
// airport to its charts by hour of day. Folded unless `open`.
std::string airport_table(const std::vector<ComparedRun>& runs, const Airports& a, const char* name, bool open) {
  const std::size_t col = at(name);
  const int decimals = column(name).field->decimals;
  std::string t = std::string("<details") + (open ? " open" : "") + "><summary title=\"" +
                  html(quantity(name).meaning) + "\">" + html(quantity(name).heading) + " (" + quantity(name).unit +
                  ")</summary>\n<table>\n<tr><th rowspan=\"2\">Airport</th><th colspan=\"" +
                  std::to_string(runs.size()) + "\">at price elasticity of demand</th>" +
                  (open ? "<th rowspan=\"2\">By hour of day, at elasticity</th>" : "") + "</tr>\n<tr>";
  for (const ComparedRun& r : runs) t += "<th>" + html(run_label(r)) + "</th>";
  t += "</tr>\n";
  for (std::size_t k = 0; k < a.codes.size(); ++k) {
    t += "<tr><td>" + html(a.codes[k]) + "</td>";
    for (const SummaryRow* row : a.rows[k])
      t += row == nullptr ? "<td></td>"
                          : "<td class=\"n\">" + shown(row->values[col], row->starred[col] != 0, decimals) + "</td>";
    if (open) t += "<td>" + hour_links(runs, a, k) + "</td>";
    t += "</tr>\n";
  }
  t += "<tr class=\"total\"><td>Total</td>";
  for (const ComparedRun& r : runs) {
    long left_out = 0;
    const double sum = column_total(r.run->airports, static_cast<int>(col), &left_out);
    t += r.run->airports.empty() ? "<td></td>" : total_cell(sum, left_out, decimals);
  }
  return t + (open ? "<td></td>" : "") + "</tr>\n</table>\n</details>\n";
}

// Each airport's mean of column `col` over the runs, from the finite values (not-a-number without).
std::vector<double> mean_gains(const Airports& a, std::size_t col) {
  // NaN remains for an airport with no finite value in any run, and largest_first then puts it at
  // the end.
  std::vector<double> mean(a.codes.size(), NAN);
  for (std::size_t k = 0; k < a.codes.size(); ++k) {
    double sum = 0;
    int n = 0;
    for (const SummaryRow* row : a.rows[k]) {
      const double v = value_of(row, col);
      // Missing runs are not counted as zero: 2.0, missing and 4.0 give a sum of 6.0 with n = 2,
      // so a mean of 3.0.
      if (std::isfinite(v)) sum += v, ++n;
    }
    if (n > 0) mean[k] = sum / n;
  }
  return mean;
}

// The indices of `v`, largest value first, the values that are not finite last.
std::vector<std::size_t> largest_first(const std::vector<double>& v) {
  std::vector<std::size_t> order(v.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Two values that are not finite compare as equal, and a finite one comes before either; a plain
  // > on NaN would not give the sort a valid order. Ties keep their order in the list. For
  // example, {1, NaN, 3} gives 2, 0, 1.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    if (!std::isfinite(v[x]) || !std::isfinite(v[y])) return std::isfinite(v[x]) && !std::isfinite(v[y]);
    return v[x] > v[y];
  });
  return order;
}

// Which charts of the comparison were drawn (a chart without a finite value is not).
struct Drawn {
  // draw_charts hands each flag to the call that adds its chart; the page then reads it to choose
  // between the image and a note.
  bool gains = false, revenue = false, top = false, bars = false;
};

// Links to the pages of the runs, by elasticity.
std::string run_links(const std::vector<ComparedRun>& runs) {
  std::string out;
  for (const ComparedRun& r : runs)
    out += std::string(out.empty() ? " " : ", ") + "<a href=\"" + url(r.page) + "\">" + html(run_label(r)) + "</a>";
  return out;
}

// The colour of run r of n in the first-optimum gain's hue: light for the least elastic demand,
// dark for the most, so that the chart keeps one colour per quantity.
std::string shade(std::size_t r, std::size_t n) {
  const double t = n > 1 ? static_cast<double>(r) / static_cast<double>(n - 1) : 1.0;
  const int from[3] = {189, 215, 238}, to[3] = {8, 48, 107};
  char buf[16];
  int c[3];
  for (int k = 0; k < 3; ++k) c[k] = static_cast<int>(std::lround(from[k] + t * (to[k] - from[k])));
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", c[0], c[1], c[2]);
  return buf;
}

// Draw the comparison's charts in `dir`: the totals against the elasticity, the airports with the
// largest gains against it (one panel each), and every airport's first-optimum gain as sorted
// bars. A run without airports has no point on the charts.
bool draw_charts(const std::string& dir, const std::vector<ComparedRun>& runs, const Airports& a,
                 const std::vector<std::size_t>& order, Drawn* drawn, std::string* error) {
  PlotScript plot{dir, {}, {}};

  LineChart gains =
      over_elasticity(runs, "total-gains.png", "Welfare gains, total over the airports", "millions per year");
  LineChart revenue =
      over_elasticity(runs, "total-revenue.png", "Toll revenue, total over the airports", "millions per year");
  for (std::size_t m = 0; m < std::size(kMeasures); ++m) {
    LineChart& c = m < kGains ? gains : revenue;
    c.series.push_back(quantity(kMeasures[m]).heading);
    c.colors.push_back(quantity(kMeasures[m]).color);
  }
  for (std::size_t r = 0; r < runs.size(); ++r)
    for (std::size_t m = 0; m < std::size(kMeasures); ++m) {
      long left_out = 0;
      const double sum = column_total(runs[r].run->airports, static_cast<int>(at(kMeasures[m])), &left_out);
      (m < kGains ? gains : revenue).values[r].push_back(runs[r].run->airports.empty() ? NAN : sum);
    }

  const std::size_t g1 = at("gain_opt1_musd");
  const std::size_t top_n = std::min(kTopAirports, order.size());
  LineChart top = over_elasticity(runs, "top-gains.png", "Welfare gain of the first optimum, largest mean gain first",
                                  "millions per year");
  for (std::size_t i = 0; i < top_n; ++i) {
    top.series.push_back(a.codes[order[i]]);
    top.colors.push_back(quantity("gain_opt1_musd").color);
  }
  for (std::size_t r = 0; r < runs.size(); ++r)
    for (std::size_t i = 0; i < top_n; ++i) top.values[r].push_back(value_of(a.rows[order[i]][r], g1));

  BarChart by_airport{"compare-gains.png",
                      "Welfare gain of the first optimum by airport and elasticity",
                      "millions per year",
                      a.codes,
                      {},
                      {},
                      {},
                      mean_gains(a, g1)};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    by_airport.series.push_back("elasticity " + run_label(runs[r]));
    by_airport.colors.push_back(shade(r, runs.size()));
  }
  for (std::size_t k = 0; k < a.codes.size(); ++k) {
    by_airport.values.emplace_back();
    for (const SummaryRow* row : a.rows[k]) by_airport.values.back().push_back(value_of(row, g1));
  }

  return add_line_chart(&plot, gains, &drawn->gains, error) && add_line_chart(&plot, revenue, &drawn->revenue, error) &&
         add_panel_chart(&plot, top, 4, &drawn->top, error) && add_bar_chart(&plot, by_airport, &drawn->bars, error) &&
         run_gnuplot(plot, error);
}

}  // namespace

bool build_comparison_page(const std::string& dir, const std::vector<ComparedRun>& runs, const PageContext& ctx,
                           std::string* error) {
  const Airports a = match_airports(runs);
  const std::vector<double> mean_gain = mean_gains(a, at("gain_opt1_musd"));
  const std::vector<std::size_t> order = largest_first(mean_gain);
  Drawn drawn;
  if (!draw_charts(dir, runs, a, order, &drawn, error)) return false;
  std::vector<std::pair<std::string, double>> top;
  for (std::size_t i = 0; i < order.size() && top.size() < 5; ++i)
    if (std::isfinite(mean_gain[order[i]])) top.emplace_back(a.codes[order[i]], mean_gain[order[i]]);

  std::string page = page_start("rwytoll report: " + std::to_string(runs.size()) + " runs compared") +
                     "<h1>Runway congestion pricing: " + std::to_string(runs.size()) +
                     " runs compared</h1>\n<p class=\"sub\">The runs in <code>" + html(ctx.run_folder) +
                     "</code>, one per price elasticity of demand. The page of each run:" + run_links(runs) +
                     ".</p>\n" + study_findings(runs, top);
  page +=
      "<h2>Totals over the airports</h2>\n<p class=\"note\">Sums over the airports of each run's "
      "summary file (the last line of an airport the file holds more than once); money figures in "
      "millions for the whole year, traffic in flights.</p>\n" +
      totals_table(runs) +
      figure(drawn.gains, "total-gains.png", "the total welfare gains",
             "The three welfare gains summed over the airports, against the price elasticity of demand, in "
             "millions.") +
      figure(drawn.revenue, "total-revenue.png", "the total toll revenue",
             "The four toll revenues summed over the airports, against the price elasticity of demand, in "
             "millions.");
  page += "<h2>Airports with the largest gains</h2>\n" +
          figure(drawn.top, "top-gains.png", "the airports with the largest gains",
                 "The welfare gain of the first optimum of the airports with the largest gains (by their mean "
                 "over the runs), one panel each on the same scale, against the price elasticity of demand, in "
                 "millions.") +
          "<h2>First-optimum gain by airport</h2>\n" +
          figure(drawn.bars, "compare-gains.png", "the first-optimum gain by airport",
                 "Every airport's welfare gain of the first optimum at each elasticity, largest mean gain at "
                 "the top, in millions; the darker the bar, the more elastic the demand.");
  page +=
      "<h2>By airport and elasticity</h2>\n<p class=\"note\">The welfare gains and toll revenues of "
      "every airport at each elasticity, in millions, in the order of the summary files, with their "
      "total; one table per figure (click a title to open it). The last column of the first links to "
      "the airport's charts by hour of day on each run's page.</p>\n";
  for (std::size_t m = 0; m < std::size(kMeasures); ++m) page += airport_table(runs, a, kMeasures[m], m == 0);

  page += glossary_section() +
          "<details id=\"provenance\"><summary><h2>How these files were made</h2></summary>\n"
          "<p>The runs, told apart by the names of their files:</p>\n<ul>\n";
  for (const ComparedRun& r : runs)
    page += "<li>price elasticity of demand " + html(run_label(r)) + ": <code>" + html(r.run->files.period) +
            "</code>, <code>" + html(r.run->files.summary) + "</code> (" + std::to_string(r.run->airports.size()) +
            " airports" +
            (r.run->summary_lines != static_cast<long>(r.run->airports.size())
                 ? ", " + std::to_string(r.run->summary_lines) + " summary lines"
                 : std::string()) +
            ") &mdash; <a href=\"" + url(r.page) + "\">its own page</a></li>\n";
  page += "</ul>\n";
  for (const ComparedRun& r : runs)
    page +=
        run_log_section(*r.run,
                        "<h3>Price elasticity of demand " + html(run_label(r)) + ": <code>" +
                            html(r.run->files.period) + "</code>, <code>" + html(r.run->files.summary) + "</code></h3>",
                        ctx.run_folder);
  page += "</details>\n</body>\n</html>\n";
  return write_page(dir, page, error);
}
