// The page of one run: the airport summary with a total row, sorted bar charts of the gains and
// the uniform toll revenue, and per airport the means by hour of day.
#include <cmath>
#include <cstdio>

#include "report/page.h"
#include "report/plot.h"

namespace {

// An airport code as part of a file name: letters and digits only.
std::string file_part(std::string_view code) {
  // Other bytes are dropped, so the result may be empty, and two codes may give the same one:
  // "A-1" and "A1" both give "A1". The number in the chart's name keeps the files apart.
  std::string out;
  for (char c : code)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// Pads to two digits but cuts nothing: 7 gives "07", 123 gives "123".
std::string two_digits(std::size_t k) {
  char num[32];
  std::snprintf(num, sizeof num, "%02zu", k);
  return num;
}

// A bar chart of summary columns by airport.
BarChart bars(const RunData& run, const char* file, const char* title,
              std::initializer_list<std::pair<const char*, const char*>> series) {
  // The five empty lists are labels, series, colors, values and sort_by. sort_by stays empty, so
  // add_bar_chart sorts the airports by the first series given here.
  BarChart c{file, title, "millions per year", {}, {}, {}, {}, {}};
  // Five colors, so a call may name at most five series.
  static const char* kColors[] = {"#1f77b4", "#2ca02c", "#ff7f0e", "#9467bd", "#8c564b"};
  std::vector<int> cols;
  for (const auto& [column, name] : series) {
    // Columns are looked up once by name and then index the values of every row. The names must
    // exist in the summary table, as the result is not checked before it is used as an index.
    cols.push_back(column_index(summary_line_table(), column));
    c.series.push_back(name);
    c.colors.push_back(kColors[c.colors.size()]);
  }
  for (const SummaryRow& r : run.airports) {
    c.labels.push_back(r.code);
    std::vector<double> v;
    for (int col : cols) v.push_back(r.values[static_cast<std::size_t>(col)]);
    c.values.push_back(v);
  }
  return c;
}

// The summary table: the single fields, a link from each airport to its hour chart, a total row.
std::string summary_table(const RunData& run, const std::vector<std::string>& hour_anchor) {
  // cols, row.values and row.starred run in parallel, so one k stands for a column's definition,
  // its value and its mark. The loops for the header, the rows and the total must select with the
  // same test, or cells slip out from under their headings.
  const std::vector<OutputColumn>& cols = line_columns(summary_line_table());
  std::string t = "<div class=\"wide\"><table>\n<tr><th>Airport<code>airport</code></th>";
  for (const OutputColumn& c : cols)
    if (c.field->count == 1 && c.field->form == 'F')
      t += std::string("<th>") + c.field->heading + "<code>" + c.name + "</code></th>";
  t += "</tr>\n";
  for (std::size_t r = 0; r < run.airports.size(); ++r) {
    const SummaryRow& row = run.airports[r];
    // An airport with an empty anchor is shown as plain text instead of a link.
    t += "<tr><td>" +
         (hour_anchor[r].empty() ? html(row.code) : "<a href=\"#" + hour_anchor[r] + "\">" + html(row.code) + "</a>") +
         "</td>";
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (cols[k].field->count == 1 && cols[k].field->form == 'F')
        t += "<td class=\"n\">" + shown(row.values[k], row.starred[k], cols[k].field->decimals) + "</td>";
    t += "</tr>\n";
  }
  t += "<tr class=\"total\"><td>Total</td>";
  for (std::size_t k = 0; k < cols.size(); ++k) {
    if (cols[k].field->count != 1 || cols[k].field->form != 'F') continue;
    long left_out = 0;
    const double sum = column_total(run.airports, static_cast<int>(k), &left_out);
    // A field that is not to be summed still gets an empty cell, which keeps the later totals in
    // their columns.
    t += cols[k].field->summed ? total_cell(sum, left_out, cols[k].field->decimals) : "<td></td>";
  }
  return t + "</tr>\n</table></div>\n";
}

// The folded tables of a category field (observed counts, first-optimum traffic).
std::string category_table(const RunData& run, const OutputField& f) {
  const std::vector<OutputColumn>& cols = line_columns(summary_line_table());
  std::string t =
      std::string("<details><summary>") + f.heading + "</summary>\n<div class=\"wide\"><table>\n<tr><th>Airport</th>";
  for (int c = 1; c <= f.count; ++c) t += "<th>" + std::to_string(c) + "</th>";
  t += "</tr>\n";
  // The total row is collected in a string of its own and appended after the airports' rows.
  std::string total = "<tr class=\"total\"><td>Total</td>";
  for (std::size_t k = 0; k < cols.size(); ++k) {
    // Compares addresses, not contents: f has to be the field object inside summary_line_table()
    // itself, as in build_run_page's loop by reference. A copy would match no column.
    if (cols[k].field != &f) continue;
    long left_out = 0;
    total += total_cell(column_total(run.airports, static_cast<int>(k), &left_out), left_out, f.decimals);
  }
  for (const SummaryRow& row : run.airports) {
    t += "<tr><td>" + html(row.code) + "</td>";
    for (std::size_t k = 0; k < cols.size(); ++k)
      if (cols[k].field == &f) t += "<td class=\"n\">" + shown(row.values[k], row.starred[k], f.decimals) + "</td>";
    t += "</tr>\n";
  }
  return t + total + "</tr>\n</table></div></details>\n";
}

}  // namespace

// Draws the charts before any HTML is made and writes the page last, so a failed chart leaves no
// page. gains, revenue, hour_chart and anchor carry the outcome from the first half to the second,
// where they decide between a figure or link and plain text.
bool build_run_page(const std::string& dir, const RunData& run, const PageContext& ctx, std::string* error) {
  PlotScript plot{dir, {}, {}};
  bool gains = false, revenue = false;
  if (!add_bar_chart(&plot,
                     bars(run, "gains.png", "Welfare gains by airport, largest first-optimum gain at the top",
                          {{"gain_opt1_musd", "first optimum"},
                           {"gain_opt2_musd", "second optimum"},
                           {"gain_atomistic_musd", "atomistic equilibrium (uniform toll)"}}),
                     &gains, error) ||
      !add_bar_chart(&plot,
                     bars(run, "revenue.png", "Uniform toll revenue by airport, largest at the top",
                          {{"revenue_uniform_opt2_musd", "at the second optimum"},
                           {"revenue_uniform_atomistic_musd", "in the atomistic equilibrium"}}),
                     &revenue, error))
    return false;

  // Hour charts, and for each summary row the anchor of its airport's hours.
  std::vector<std::string> hour_chart(run.hours.size()), anchor(run.airports.size());
  // k + 1 numbers the airport in the chart's name here and in the heading's id further down. An
  // airport without hours is skipped: its hour_chart entry stays empty, and the page shows its
  // heading without a figure.
  for (std::size_t k = 0; k < run.hours.size(); ++k) {
    const AirportHours& a = run.hours[k];
    if (a.hours.empty()) continue;
    const std::string part = file_part(a.code);
    // The seventh airport, with the code "ABC", gets "hours-07-ABC.png"; when no letter or digit
    // is left of the code, it gets "hours-07.png".
    hour_chart[k] = "hours-" + two_digits(k + 1) + (part.empty() ? "" : "-" + part) + ".png";
    if (!add_hour_chart(&plot, hour_chart[k], a, error)) return false;
  }
  for (std::size_t r = 0; r < run.airports.size(); ++r) anchor[r] = hour_anchor(run, run.airports[r].code);
  // This one call draws all the charts added above, so a chart added after it would never be
  // drawn.
  if (!run_gnuplot(plot, error)) return false;

  const std::string ee = html(run.ee), summary_csv = run.files.stem + "-summary.csv",
                    period_csv = run.files.stem + "-period.csv";
  // The file name is escaped in two ways: as a URL in the link's target and as HTML in its text.
  auto link = [](const std::string& file) { return "<a href=\"" + url(file) + "\">" + html(file) + "</a>"; };
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>rwytoll report: run " +
      ee + "</title>\n<style>" + REPORT_STYLE +
      "</style>\n"
      "</head>\n<body>\n" +
      (ctx.back_link.empty() ? "" : "<p><a href=\"" + url(ctx.back_link) + "\">&larr; all runs compared</a></p>\n") +
      "<h1>Runway congestion pricing: run &lsquo;" + ee +
      "&rsquo;</h1>\n"
      "<p>Price elasticity of demand " +
      html(elasticity_label(run.ee)) + ". Files: <code>" + html(run.files.period) + "</code> and <code>" +
      html(run.files.summary) + "</code> in <code>" + html(ctx.run_folder) + "</code>; as CSV: " + link(summary_csv) +
      (run.have_periods ? ", " + link(period_csv) : std::string()) + ".</p>\n" +
      run_log_section(run, "<h2>How these files were made</h2>", ctx.run_folder);

  page +=
      "<h2>Airport summary</h2>\n<p class=\"note\">One row per summary line, in the order of the "
      "file, and their total. Money figures are for the whole year, in millions; traffic figures "
      "count flights. An airport links to its charts by hour of day.</p>\n" +
      summary_table(run, anchor);
  // The note that explains the dash is added only when some value is starred, including one that
  // stands in the folded category tables.
  bool any_na = false;
  for (const SummaryRow& r : run.airports)
    for (unsigned char s : r.starred) any_na |= s != 0;
  if (any_na) page += "<p class=\"note\">&ndash; : a value too wide for its column in the file.</p>\n";
  // The counterpart of summary_table, which shows only fields with a count of 1.
  for (const OutputField& f : summary_line_table().fields)
    if (f.count > 1) page += category_table(run, f);

  page += "<h2>Welfare gains and toll revenue</h2>\n";
  page += gains ? "<figure><img src=\"gains.png\" alt=\"Welfare gains by airport\">"
                  "<figcaption>Welfare gain of the tolls of the first optimum, the second optimum and the "
                  "uniform toll in the atomistic equilibrium: the fall of the social cost from its value at "
                  "the observed traffic, summed over the year.</figcaption></figure>\n"
                : "<p class=\"note\">No airport has a finite welfare gain to draw.</p>\n";
  page += revenue ? "<figure><img src=\"revenue.png\" alt=\"Uniform toll revenue by airport\">"
                    "<figcaption>Revenue of the uniform toll at the second optimum and in the atomistic "
                    "equilibrium, summed over the year.</figcaption></figure>\n"
                  : "<p class=\"note\">No airport has a finite uniform toll revenue to draw.</p>\n";

  page +=
      "<h2>By hour of day</h2>\n<p class=\"note\">The hour of day is the third stamp of each period "
      "line (<code>stamp3</code>), the quarter of the hour the fourth (<code>stamp4</code>). Each "
      "point is the mean over the periods of that hour that had traffic (the period file has lines "
      "only for those), over all days and quarters. Traffic counts flights per quarter hour.</p>\n";
  // have_periods is tested first, so that a missing period file is not described as one without
  // lines.
  if (!run.have_periods)
    page += "<p class=\"note\">The run has no period results file.</p>\n";
  else if (run.hours.empty())
    page += "<p class=\"note\">The period results file has no lines.</p>\n";
  for (std::size_t k = 0; k < run.hours.size(); ++k) {
    const AirportHours& a = run.hours[k];
    page += "<h3 id=\"hours-" + two_digits(k + 1) + "\">" + html(a.code) + "</h3>\n<p class=\"note\">" +
            std::to_string(a.periods) + " periods with traffic";
    // Both counts are mentioned only when above zero, so an airport with nothing left out reads
    // just "96 periods with traffic."
    if (a.skipped > 0) page += "; " + std::to_string(a.skipped) + " without a readable hour left out";
    if (a.unusable > 0)
      page += "; " + std::to_string(a.unusable) + " values left out of the means (too wide, NaN or infinite)";
    page += ".</p>\n";
    if (!hour_chart[k].empty())
      page += "<figure><img src=\"" + url(hour_chart[k]) + "\" alt=\"" + html(a.code) +
              ": mean uniform toll and traffic by hour of day\"></figure>\n";
  }
  page += "</body>\n</html>\n";
  return write_page(dir, page, error);
}
