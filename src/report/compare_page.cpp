// The page that compares runs at several elasticities: totals over the airports against the
// elasticity, the airports with the largest gains, the first-optimum gain of every airport as
// sorted bars, and the gains and revenues of every airport at each elasticity with a total row.
#include <algorithm>
#include <cmath>
#include <map>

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

// The airports of all runs, told apart by code and by how often the code came before in its run
// (the list may hold a code twice); rows[k][r] is airport k's summary row in run r, or null.
struct Airports {
  std::vector<std::string> codes;
  std::vector<std::vector<const SummaryRow*>> rows;
};

// Airports keep the order in which they are first met, run by run. With runs listing ABC, XYZ, ABC
// and then ABC, QQQ, the codes become ABC, XYZ, ABC, QQQ, and rows[3] is null for the first run.
// The rows point into the runs' own data, so the result must not outlive them or a change to their
// airport lists.
Airports match_airports(const std::vector<ComparedRun>& runs) {
  Airports a;
  std::map<std::pair<std::string, int>, std::size_t> index;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    std::map<std::string, int> seen;
    for (const SummaryRow& row : runs[r].run->airports) {
      // The count in `seen` starts at 0 in each run, so a second ABC gets the key (ABC, 1) and its
      // own row. The index offered is the next free one and is ignored when the key is already
      // known.
      auto [it, fresh] = index.try_emplace({row.code, seen[row.code]++}, a.codes.size());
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

// Returns the chart with its x axis set and no series yet. The caller adds the series names, and
// for each run r one value per series to values[r].
LineChart over_elasticity(const std::vector<ComparedRun>& runs, const char* file, const char* title,
                          const char* y_label) {
  LineChart c{file, title, "price elasticity of demand", y_label, {}, {}, {}, {}};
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

// The totals over the airports, one row per run.
std::string totals_table(const std::vector<ComparedRun>& runs) {
  std::string t = "<div class=\"wide\"><table>\n<tr><th>Price elasticity</th>";
  std::vector<const char*> cols(std::begin(kMeasures), std::end(kMeasures));
  cols.insert(cols.end(), std::begin(kTotalsAlso), std::end(kTotalsAlso));
  for (const char* name : cols)
    t += std::string("<th>") + column(name).field->heading + "<code>" + name + "</code></th>";
  t += "</tr>\n";
  for (const ComparedRun& r : runs) {
    t += "<tr><td><a href=\"" + url(r.page) + "\">" + html(run_label(r)) + "</a></td>";
    for (const char* name : cols) {
      long left_out = 0;
      const double sum = column_total(r.run->airports, static_cast<int>(at(name)), &left_out);
      t += total_cell(sum, left_out, column(name).field->decimals);
    }
    t += "</tr>\n";
  }
  return t + "</table></div>\n";
}

// Every airport's money figures at each elasticity, a total row, and links to the hour charts.
std::string airport_table(const std::vector<ComparedRun>& runs, const Airports& a) {
  // Each measure takes one column per run: with 3 runs the table has 1 + 7 x 3 + 1 = 23 columns.
  const std::string span = std::to_string(runs.size());
  std::string t = "<div class=\"wide\"><table>\n<tr><th rowspan=\"2\">Airport</th>";
  for (const char* name : kMeasures)
    t += "<th colspan=\"" + span + "\">" + column(name).field->heading + "<code>" + name + "</code></th>";
  t += "<th rowspan=\"2\">By hour of day, at elasticity</th></tr>\n<tr>";
  // The second heading row holds only the elasticities; the first and last columns are covered by
  // cells two rows high.
  for (std::size_t m = 0; m < std::size(kMeasures); ++m)
    for (const ComparedRun& r : runs) t += "<th>" + html(run_label(r)) + "</th>";
  t += "</tr>\n";
  for (std::size_t k = 0; k < a.codes.size(); ++k) {
    t += "<tr><td>" + html(a.codes[k]) + "</td>";
    for (const char* name : kMeasures) {
      const std::size_t col = at(name);
      // A run without the airport gets an empty cell, since leaving it out would shift the rest of
      // the row to the left.
      for (const SummaryRow* row : a.rows[k])
        t += row == nullptr
                 ? "<td></td>"
                 : "<td class=\"n\">" + shown(row->values[col], row->starred[col] != 0, column(name).field->decimals) +
                       "</td>";
    }
    std::string links;
    for (const ComparedRun& r : runs) {
      const std::string anchor = hour_anchor(*r.run, a.codes[k]);
      // A run without hour charts of this airport gets no link, as there is no anchor to lead to.
      if (anchor.empty()) continue;
      links += std::string(links.empty() ? "" : " &middot; ") + "<a href=\"" + url(r.page) + "#" + anchor + "\">" +
               html(run_label(r)) + "</a>";
    }
    t += "<td class=\"links\">" + links + "</td></tr>\n";
  }
  t += "<tr class=\"total\"><td>Total</td>";
  for (const char* name : kMeasures)
    for (const ComparedRun& r : runs) {
      // The totals come from each run's own rows, not from the matched ones, so they agree with
      // the totals table.
      long left_out = 0;
      const double sum = column_total(r.run->airports, static_cast<int>(at(name)), &left_out);
      t += total_cell(sum, left_out, column(name).field->decimals);
    }
  return t + "<td></td></tr>\n</table></div>\n";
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

// Draw the comparison's charts in `dir`: the totals against the elasticity, the airports with the
// largest gains against it, and every airport's first-optimum gain as sorted bars.
bool draw_charts(const std::string& dir, const std::vector<ComparedRun>& runs, const Airports& a, Drawn* drawn,
                 std::string* error) {
  PlotScript plot{dir, {}, {}};

  // Totals against the elasticity.
  LineChart gains =
      over_elasticity(runs, "total-gains.png", "Welfare gains, total over the airports", "millions per year");
  LineChart revenue =
      over_elasticity(runs, "total-revenue.png", "Toll revenue, total over the airports", "millions per year");
  // The first 3 measures become lines of the gains chart and the other 4 become lines of the
  // revenue chart.
  for (std::size_t m = 0; m < std::size(kMeasures); ++m)
    (m < kGains ? gains : revenue).series.push_back(column(kMeasures[m]).field->heading);
  // The measures run in the same order as in the loop above, so values[r][i] belongs to series[i].
  // A change to one loop must be made in the other.
  for (std::size_t r = 0; r < runs.size(); ++r)
    for (std::size_t m = 0; m < std::size(kMeasures); ++m) {
      long left_out = 0;
      (m < kGains ? gains : revenue)
          .values[r]
          .push_back(column_total(runs[r].run->airports, static_cast<int>(at(kMeasures[m])), &left_out));
    }

  const std::size_t g1 = at("gain_opt1_musd");
  const std::vector<double> mean_gain = mean_gains(a, g1);
  const std::vector<std::size_t> order = largest_first(mean_gain);
  // With fewer than 8 airports the chart shows them all, and order[i] below stays in range.
  const std::size_t top_n = std::min(kTopAirports, order.size());
  LineChart top =
      over_elasticity(runs, "top-gains.png", "Welfare gain of the first optimum: the airports with the largest gains",
                      "millions per year");
  for (std::size_t i = 0; i < top_n; ++i) top.series.push_back(a.codes[order[i]]);
  // An airport that a run lacks still gets an entry, NaN, so that the row keeps one value per
  // series.
  for (std::size_t r = 0; r < runs.size(); ++r)
    for (std::size_t i = 0; i < top_n; ++i) top.values[r].push_back(value_of(a.rows[order[i]][r], g1));

  // Airports go in in list order, with mean_gain beside them; codes, values and means all share
  // the index k.
  BarChart by_airport{"compare-gains.png",
                      "Welfare gain of the first optimum by airport and elasticity",
                      "millions per year",
                      a.codes,
                      {},
                      {},
                      {},
                      mean_gain};
  static const char* kColors[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728",
                                  "#9467bd", "#8c564b", "#e377c2", "#7f7f7f"};
  for (std::size_t r = 0; r < runs.size(); ++r) {
    by_airport.series.push_back("elasticity " + run_label(runs[r]));
    // Colours repeat after 8 runs: the ninth, r = 8, gets the first colour again.
    by_airport.colors.push_back(kColors[r % std::size(kColors)]);
  }
  for (std::size_t k = 0; k < a.codes.size(); ++k) {
    // Here the outer index is the airport and the inner one the run, the other way round from the
    // line charts.
    by_airport.values.emplace_back();
    for (const SummaryRow* row : a.rows[k]) by_airport.values.back().push_back(value_of(row, g1));
  }

  // The first failure ends the chain, so gnuplot runs only once all four charts have been added,
  // and *error comes from the step that failed.
  return add_line_chart(&plot, gains, &drawn->gains, error) && add_line_chart(&plot, revenue, &drawn->revenue, error) &&
         add_line_chart(&plot, top, &drawn->top, error) && add_bar_chart(&plot, by_airport, &drawn->bars, error) &&
         run_gnuplot(plot, error);
}

}  // namespace

// The charts come first because the page text depends on which of them were drawn, and a failure
// there returns before index.html is written.
bool build_comparison_page(const std::string& dir, const std::vector<ComparedRun>& runs, const PageContext& ctx,
                           std::string* error) {
  const Airports a = match_airports(runs);
  Drawn drawn;
  if (!draw_charts(dir, runs, a, &drawn, error)) return false;

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>rwytoll report: " +
      std::to_string(runs.size()) + " runs compared</title>\n<style>" + REPORT_STYLE +
      "</style>\n</head>\n<body>\n"
      "<h1>Runway congestion pricing: " +
      std::to_string(runs.size()) +
      " runs compared</h1>\n"
      "<p>The runs in <code>" +
      html(ctx.run_folder) + "</code>, told apart by the names of their files:</p>\n<ul>\n";
  for (const ComparedRun& r : runs)
    page += "<li>price elasticity of demand " + html(run_label(r)) + ": <code>" + html(r.run->files.period) +
            "</code>, <code>" + html(r.run->files.summary) + "</code> (" + std::to_string(r.run->airports.size()) +
            " airports) &mdash; <a href=\"" + url(r.page) + "\">its own page</a></li>\n";
  page += "</ul>\n<h2>How these files were made</h2>\n";
  // The heading is passed on as ready HTML, so the label and file names in it are escaped here.
  for (const ComparedRun& r : runs)
    page +=
        run_log_section(*r.run,
                        "<h3>Price elasticity of demand " + html(run_label(r)) + ": <code>" +
                            html(r.run->files.period) + "</code>, <code>" + html(r.run->files.summary) + "</code></h3>",
                        ctx.run_folder);

  page +=
      "<h2>Totals over the airports</h2>\n<p class=\"note\">Sums over the airports of each run's "
      "summary file; money figures in millions for the whole year.</p>\n" +
      totals_table(runs) +
      figure(drawn.gains, "total-gains.png", "the total welfare gains",
             "The three welfare gains summed over the airports, against the price elasticity of demand.") +
      figure(drawn.revenue, "total-revenue.png", "the total toll revenue",
             "The four toll revenues summed over the airports, against the price elasticity of demand.");
  page += "<h2>Airports with the largest gains</h2>\n" +
          figure(drawn.top, "top-gains.png", "the airports with the largest gains",
                 "The welfare gain of the first optimum of the airports with the largest gains (by their mean "
                 "over the runs), against the price elasticity of demand.") +
          "<h2>First-optimum gain by airport</h2>\n" +
          figure(drawn.bars, "compare-gains.png", "the first-optimum gain by airport",
                 "Every airport's welfare gain of the first optimum at each elasticity, largest mean gain at "
                 "the top.");
  page +=
      "<h2>By airport and elasticity</h2>\n<p class=\"note\">The welfare gains and toll revenues of "
      "every airport at each elasticity, in millions, in the order of the summary files, with their "
      "total. The last column links to the airport's charts by hour of day on each run's page.</p>\n" +
      airport_table(runs, a) + "</body>\n</html>\n";
  return write_page(dir, page, error);
}
