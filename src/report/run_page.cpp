// The page of one run: its findings, the airport summary with a total row, sorted bar charts of
// the gains and the uniform toll revenue, per airport the means by hour of day, the glossary and,
// folded at the end, the run log lines that made the files.
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>

#include "report/findings.h"
#include "report/glossary.h"
#include "report/page.h"
#include "report/plot.h"

namespace {

// An airport code as part of a file name: letters and digits only.
std::string file_part(std::string_view code) {
  // The tests are on ASCII ranges, so the result does not change with the locale. Different codes
  // can give the same part ("A-1" and "A1" both give "A1") and a code of other characters gives an
  // empty one; build_run_page puts the airport's number in front to keep the file names apart and
  // drops the dash when the part is empty.
  std::string out;
  for (char c : code)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

// Two digits are the least width, not a limit: 7 gives "07" and 123 gives "123". build_run_page
// uses it with k + 1 both in the chart's file name and in the id of the heading.
std::string two_digits(std::size_t k) {
  char num[32];
  std::snprintf(num, sizeof num, "%02zu", k);
  return num;
}

// The summary columns of the two tables of the page, money first.
// clang-format off
constexpr const char* kMoney[] = {
    "gain_opt1_musd", "gain_opt2_musd", "gain_atomistic_musd", "revenue_uniform_opt2_musd",
    "revenue_uniform_atomistic_musd", "revenue_external_opt1_musd", "revenue_own_opt1_musd"};
// build_run_page passes the entries of kMoney and kTraffic to summary_table one by one, [0] to
// [6], because an initializer_list cannot be made from an array. A column added here is not shown
// until it is added there too; only totals_table takes kMoney as a whole.
constexpr const char* kTraffic[] = {
    "traffic_total", "traffic_total_opt1", "traffic_total_opt2", "delay_factor_mean", "delay_factor_mean_opt1",
    "share_max", "concentration_mean"};
// clang-format on

// A bar chart of summary columns by airport, each in its quantity's colour.
BarChart bars(const RunData& run, const char* file, const char* title,
              std::initializer_list<std::pair<const char*, const char*>> series) {
  // The members are filled by position, so a change in the order of BarChart's members has to be
  // followed here. The vectors start empty and are filled below.
  BarChart c{file, title, "millions per year", {}, {}, {}, {}, {}};
  std::vector<int> cols;
  for (const auto& [column, name] : series) {
    // The columns are looked up once, in the order of `series`. Names, colours and the values of
    // each airport all keep this order, so the i-th value of a label belongs to the i-th series.
    cols.push_back(column_index(summary_line_table(), column));
    c.series.push_back(name);
    c.colors.push_back(quantity(column).color);
  }
  for (const SummaryRow& r : run.airports) {
    c.labels.push_back(r.code);
    std::vector<double> v;
    // Values go in as they were read, in the order of the summary file: NaN and infinite ones are
    // not filtered here and nothing is sorted.
    for (int col : cols) v.push_back(r.values[static_cast<std::size_t>(col)]);
    c.values.push_back(v);
  }
  return c;
}

// A summary table of the columns `names`: a link from each airport to its hour charts, a total
// row where a column's sum means something.
std::string summary_table(const RunData& run, const std::vector<std::string>& hour_anchor,
                          std::initializer_list<const char*> names) {
  const std::vector<OutputColumn>& cols = line_columns(summary_line_table());
  std::vector<std::size_t> shown_cols;
  std::string t = "<table>\n<tr><th>Airport</th>";
  for (const char* name : names) {
    // One index serves for `cols`, `row.values` and `row.starred`, since a SummaryRow holds its
    // fields in the order of line_columns(summary_line_table()).
    shown_cols.push_back(static_cast<std::size_t>(column_index(summary_line_table(), name)));
    t += quantity_th(name);
  }
  t += "</tr>\n";
  // hour_anchor runs parallel to run.airports, one entry per row. An empty entry means there is no
  // heading to jump to, and the code is then shown as plain text.
  for (std::size_t r = 0; r < run.airports.size(); ++r) {
    const SummaryRow& row = run.airports[r];
    t += "<tr><td>" +
         (hour_anchor[r].empty() ? html(row.code) : "<a href=\"#" + hour_anchor[r] + "\">" + html(row.code) + "</a>") +
         "</td>";
    for (std::size_t k : shown_cols)
      t += "<td class=\"n\">" + shown(row.values[k], row.starred[k], cols[k].field->decimals) + "</td>";
    t += "</tr>\n";
  }
  t += "<tr class=\"total\"><td>Total</td>";
  for (std::size_t k : shown_cols) {
    long left_out = 0;
    const double sum = column_total(run.airports, static_cast<int>(k), &left_out);
    // A column whose sum has no meaning, such as a mean, still gets an empty cell so that the
    // cells after it stay under their headings.
    t += cols[k].field->summed ? total_cell(sum, left_out, cols[k].field->decimals) : "<td></td>";
  }
  return t + "</tr>\n</table>\n";
}

// The totals over the airports of the run in one row: money, then traffic.
std::string totals_table(const RunData& run) {
  const std::vector<OutputColumn>& cols = line_columns(summary_line_table());
  std::vector<const char*> names(std::begin(kMoney), std::end(kMoney));
  names.insert(names.end(), {"traffic_total", "traffic_total_opt1", "traffic_total_opt2"});
  // The heading row and the value row grow together in the one loop below and are joined at the
  // end, so each sum stands under its own heading.
  std::string t = "<table>\n<tr><th>Airports</th>",
              row =
                  "<tr><td>" +
                  (run.airports.size() == 1 ? std::string("1 airport") : "all " + std::to_string(run.airports.size())) +
                  "</td>";
  for (const char* name : names) {
    const std::size_t k = static_cast<std::size_t>(column_index(summary_line_table(), name));
    long left_out = 0;
    t += quantity_th(name);
    const double sum = column_total(run.airports, static_cast<int>(k), &left_out);  // before left_out is read
    row += total_cell(sum, left_out, cols[k].field->decimals);
  }
  return t + "</tr>\n" + row + "</tr>\n</table>\n";
}

// The folded tables of a category field (observed counts, first-optimum traffic), categories 1 to
// 12 and 13 to 24 in two tables so that each fits the page.
std::string category_table(const RunData& run, const OutputField& f) {
  const std::vector<OutputColumn>& cols = line_columns(summary_line_table());
  std::string t =
      "<details><summary>" + html(quantity(f.name).heading) + " (" + quantity(f.name).unit + ")</summary>\n";
  // The first pass (half = 0) covers categories 1 to 12, the second (half = 1) 13 to 24. The test
  // (category - 1) / 12 agrees with this: category 12 gives 11 / 12 = 0 and category 13 gives 12 /
  // 12 = 1.
  for (int half = 0; half < 2; ++half) {
    t += "<table>\n<tr><th>Airport</th>";
    for (int c = 1 + 12 * half; c <= 12 + 12 * half; ++c) t += "<th>category " + std::to_string(c) + "</th>";
    t += "</tr>\n";
    // The total row is built ahead of the airport rows but appended after them.
    std::string total = "<tr class=\"total\"><td>Total</td>";
    for (std::size_t k = 0; k < cols.size(); ++k) {
      // The field is matched by address, so `f` has to be the element of
      // summary_line_table().fields itself; with a copy no column would match and the rows would
      // have no value cells.
      if (cols[k].field != &f || (cols[k].category - 1) / 12 != half) continue;
      long left_out = 0;
      const double sum = column_total(run.airports, static_cast<int>(k), &left_out);  // before left_out is read
      total += total_cell(sum, left_out, f.decimals);
    }
    for (const SummaryRow& row : run.airports) {
      t += "<tr><td>" + html(row.code) + "</td>";
      // The same filter over the same column order as in the total row keeps the cells of both
      // under the right category.
      for (std::size_t k = 0; k < cols.size(); ++k)
        if (cols[k].field == &f && (cols[k].category - 1) / 12 == half)
          t += "<td class=\"n\">" + shown(row.values[k], row.starred[k], f.decimals) + "</td>";
      t += "</tr>\n";
    }
    t += total + "</tr>\n</table>\n";
  }
  return t + "</details>\n";
}

// The hour chart's title: airport and elasticity when they are plain text, the airport's place
// in the period file otherwise (gnuplot gets no text of the files as a command).
std::string hour_title(const RunData& run, const AirportHours& a, std::size_t k) {
  // Blanks are allowed here, unlike in file_part, but an empty code is not plain. With k = 2, a
  // code holding a quote gives "airport 3 of the period file".
  bool plain = !a.code.empty();
  for (char c : a.code) plain &= (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
  const std::string who = plain ? a.code : "airport " + std::to_string(k + 1) + " of the period file";
  // The elasticity is left out when the run's characters are no number, because elasticity_label
  // would then return those characters themselves. For "15" the text is ", price elasticity -1.5".
  const std::string at = std::isfinite(run_elasticity(run.ee)) ? ", price elasticity " + elasticity_label(run.ee) : "";
  return who + at + ": means by hour of day";
}

}  // namespace

// Works in a fixed order: the charts are added to one plot script, gnuplot draws them, then the
// HTML is put together and written last, so a failure on the way returns false before the page is
// written. The page links the run's CSV files by bare name, so they have to be in `dir`, where
// read_run puts them when given it as csv_dir.
bool build_run_page(const std::string& dir, const RunData& run, const PageContext& ctx, std::string* error) {
  PlotScript plot{dir, {}, {}};
  // Each flag tells whether its chart has anything to draw. When it stays false the page shows a
  // sentence instead of an image that would not exist.
  bool gains = false, revenue = false;
  if (!add_bar_chart(&plot,
                     bars(run, "gains.png", "Welfare gains by airport, largest first-optimum gain at the top",
                          {{"gain_opt1_musd", "first optimum"},
                           {"gain_opt2_musd", "second optimum"},
                           {"gain_atomistic_musd", "atomistic equilibrium"}}),
                     &gains, error) ||
      !add_bar_chart(&plot,
                     bars(run, "revenue.png", "Uniform toll revenue by airport, largest at the top",
                          {{"revenue_uniform_opt2_musd", "at the second optimum"},
                           {"revenue_uniform_atomistic_musd", "in the atomistic equilibrium"}}),
                     &revenue, error))
    return false;

  // Hour charts, and for each summary row the anchor of its airport's hours.
  const HourColors colors{quantity("toll_uniform").color, quantity("traffic_total").color,
                          quantity("traffic_total_opt1").color};
  // hour_chart is parallel to run.hours and anchor to run.airports. The two lists come from
  // different files and may differ in length and order, so an index of one must not be used in the
  // other.
  std::vector<std::string> hour_chart(run.hours.size()), anchor(run.airports.size());
  for (std::size_t k = 0; k < run.hours.size(); ++k) {
    const AirportHours& a = run.hours[k];
    // There are no hours when collapse marked the airport left_out or when none of its lines had a
    // readable hour. Its chart name stays empty, which the loop over the hours below tests before
    // it writes an image.
    if (a.hours.empty()) continue;
    const std::string part = file_part(a.code);
    // The number alone makes the name unique. The third airport with code "A B" gets
    // "hours-03-AB.png".
    hour_chart[k] = "hours-" + two_digits(k + 1) + (part.empty() ? "" : "-" + part) + ".png";
    if (!add_hour_chart(&plot, hour_chart[k], hour_title(run, a, k), colors, a, error)) return false;
  }
  for (std::size_t r = 0; r < run.airports.size(); ++r) anchor[r] = hour_anchor(run, run.airports[r].code);
  // gnuplot runs only after the last chart was added, and before the page that refers to the
  // images.
  if (!run_gnuplot(plot, error)) return false;

  // `ee` is escaped once here and goes into the HTML as it is from then on; escaping it again
  // would show the entities. The two CSV names must stay equal to those read_run builds from the
  // same stem.
  const std::string ee = html(run.ee), summary_csv = run.files.stem + "-summary.csv",
                    period_csv = run.files.stem + "-period.csv";
  // The file name is escaped twice in different ways, as a URL in the attribute and as HTML in the
  // visible text.
  auto link = [](const std::string& file) { return "<a href=\"" + url(file) + "\">" + html(file) + "</a>"; };
  // The link back is left out when the context gives none. The period CSV is linked only with
  // have_periods, since read_run writes that file only then.
  std::string page =
      page_start("rwytoll report: run " + ee) +
      (ctx.back_link.empty() ? "" : "<p><a href=\"" + url(ctx.back_link) + "\">&larr; all runs compared</a></p>\n") +
      "<h1>Runway congestion pricing at price elasticity " + html(elasticity_label(run.ee)) +
      "</h1>\n<p class=\"sub\">Run &lsquo;" + ee + "&rsquo;. Price elasticity of demand " +
      html(elasticity_label(run.ee)) + ". Files: <code>" + html(run.files.period) + "</code> and <code>" +
      html(run.files.summary) + "</code> in <code>" + html(ctx.run_folder) + "</code>; as CSV: " + link(summary_csv) +
      (run.have_periods ? ", " + link(period_csv) : std::string()) + ".</p>\n" + run_findings(run);

  // Without summary rows the totals, the two bar charts and the summary tables are all skipped,
  // while the hour section, the glossary and the log still follow.
  if (!run.airports.empty()) {
    page +=
        "<h2>Totals over the airports</h2>\n<p class=\"note\">Sums over the airports of the summary file "
        "(the last line of an airport the file holds more than once): money in millions for the whole "
        "year, traffic in flights.</p>\n" +
        totals_table(run);
    page += "<h2>Welfare gains and toll revenue</h2>\n";
    page += gains ? "<figure><img src=\"gains.png\" alt=\"Welfare gains by airport\">"
                    "<figcaption>Welfare gain of the first optimum, the second optimum and the uniform toll in "
                    "the atomistic equilibrium: the fall of the social cost from its value at the observed "
                    "traffic, summed over the year, in millions.</figcaption></figure>\n"
                  : "<p class=\"note\">No airport has a finite welfare gain to draw.</p>\n";
    page += revenue ? "<figure><img src=\"revenue.png\" alt=\"Uniform toll revenue by airport\">"
                      "<figcaption>Revenue of the uniform toll at the second optimum and in the atomistic "
                      "equilibrium, summed over the year, in millions.</figcaption></figure>\n"
                    : "<p class=\"note\">No airport has a finite uniform toll revenue to draw.</p>\n";
    page +=
        "<h2>Airport summary</h2>\n<p class=\"note\">One row per airport (the last line of an airport the file "
        "holds more than once), in the order of the file, and their total. Money figures are for the whole "
        "year, in millions; traffic counts flights; delays are minutes per flight. A heading shows what it "
        "means when pointed at and links to the glossary. An airport links to its charts by hour of day.</p>\n"
        "<h3>Welfare gains and toll revenue (millions)</h3>\n" +
        summary_table(run, anchor, {kMoney[0], kMoney[1], kMoney[2], kMoney[3], kMoney[4], kMoney[5], kMoney[6]}) +
        "<h3>Traffic and delay</h3>\n" +
        summary_table(run, anchor,
                      {kTraffic[0], kTraffic[1], kTraffic[2], kTraffic[3], kTraffic[4], kTraffic[5], kTraffic[6]});
    // The scan covers the whole of each row, so it also accounts for asterisks in the category
    // tables that come after the note.
    bool any_na = false;
    for (const SummaryRow& r : run.airports)
      for (unsigned char s : r.starred) any_na |= s != 0;
    if (any_na) page += "<p class=\"note\">&ndash; : a value too wide for its column in the file.</p>\n";
    // A field with more than one value per line is one spread over categories; single-valued
    // fields get no table here.
    for (const OutputField& f : summary_line_table().fields)
      if (f.count > 1) page += category_table(run, f);
  }

  // Maps a repeated code to its number of summary lines. Codes that occur once are absent, which
  // the count() test below relies on.
  std::map<std::string, int> repeated;
  for (const RepeatedAirport& r : run.repeated) repeated[r.code] = r.lines;
  page +=
      "<h2>By hour of day</h2>\n<p class=\"note\">The hour of day is the third stamp of each period "
      "line (<code>stamp3</code>), the quarter of the hour the fourth (<code>stamp4</code>). Each "
      "point is the mean over the periods of that hour that had traffic (the period file has lines "
      "only for those), over all days and quarters. The uniform toll is money per flight; traffic "
      "counts flights per quarter hour.</p>\n";
  // A missing period file and an empty one are told apart. In both cases run.hours is empty and
  // the loop below does nothing.
  if (!run.have_periods)
    page += "<p class=\"note\">The run has no period results file.</p>\n";
  else if (run.hours.empty())
    page += "<p class=\"note\">The period results file has no lines.</p>\n";
  for (std::size_t k = 0; k < run.hours.size(); ++k) {
    const AirportHours& a = run.hours[k];
    // This id is the target of the links in the summary tables, so its form has to agree with what
    // hour_anchor returns.
    page += "<h3 id=\"hours-" + two_digits(k + 1) + "\">" + html(a.code) + "</h3>\n<p class=\"note\">";
    // collapse marks only codes with two or more summary lines, so the lookup in `repeated` finds
    // its entry. It also sets the counts of such an airport to zero, so they must not be printed.
    if (a.left_out) {
      page += "Run more than once (" + std::to_string(repeated[a.code]) +
              " summary lines), and its lines in the period file do not tell the runs apart: its charts "
              "by hour are left out.</p>\n";
      continue;
    }
    // The number includes the periods without a readable hour, because visit_period counts a line
    // before it looks at the hour: 100 lines with 3 unreadable ones show as 100 periods and 3 left
    // out.
    page += std::to_string(a.periods) + " periods with traffic";
    if (repeated.count(a.code) != 0) page += " in the last of its " + std::to_string(repeated[a.code]) + " runs";
    if (a.skipped > 0) page += "; " + std::to_string(a.skipped) + " without a readable hour left out";
    // These are values, not periods: one line can add up to three, for its toll, its traffic and
    // its first-optimum traffic.
    if (a.unusable > 0)
      page += "; " + std::to_string(a.unusable) + " values left out of the means (too wide, NaN or infinite)";
    page += ".</p>\n";
    if (!hour_chart[k].empty())
      page += "<figure><img src=\"" + url(hour_chart[k]) + "\" alt=\"" + html(a.code) +
              ": mean uniform toll and traffic by hour of day\"></figure>\n";
  }
  page += glossary_section() + "<details id=\"provenance\"><summary><h2>How these files were made</h2></summary>\n" +
          run_log_section(run, "", ctx.run_folder) + "</details>\n</body>\n</html>\n";
  return write_page(dir, page, error);
}
