/*
 * Words the findings at the head of the report pages as HTML: run_findings for one run,
 * study_findings for several runs compared. Both put the items of run_warnings in a box first,
 * then a list of sentences built from column totals over a run's airports. Helpers turn numbers
 * into text and return an empty string or a phrase such as "not finite" where a figure is missing,
 * so the callers can drop the words around it. Nothing is written to disk here and no state is
 * kept between calls; the strings go back to the code that assembles the page.
 */
#include "report/findings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "records/status.h"
#include "report/glossary.h"

namespace {

std::size_t at(const char* name) { return static_cast<std::size_t>(column_index(summary_line_table(), name)); }

// The count of left-out values is dropped here, because run_warnings gathers those counts itself
// and reports them once for the run.
double total(const RunData& run, const char* name) {
  long left_out = 0;
  return column_total(run.airports, static_cast<int>(at(name)), &left_out);
}

// The value is already in millions and is not scaled: 1234.5 gives "1,234.50 million". The check
// keeps NaN and infinity from being printed as numbers.
std::string millions(double v) { return std::isfinite(v) ? text_number(v, 2) + " million" : "not finite"; }

// An empty result means there is no meaningful percentage (a part that is not finite, or a whole
// of zero). Callers test for it and leave out the whole phrase. Otherwise it is rounded to a whole
// number: 45 of 60 gives "75%".
std::string percent(double part, double whole) {
  if (!std::isfinite(part) || !std::isfinite(whole) || whole == 0) return "";
  return text_number(100.0 * part / whole, 0) + "%";
}

// A link to a glossary entry.
std::string term(const char* anchor, const char* text) {
  return std::string("<a class=\"g\" href=\"#g-") + anchor + "\">" + text + "</a>";
}

// The codes of the `n` rows with the largest finite values of column `col`, with their values.
std::vector<std::pair<std::string, double>> largest(const std::vector<SummaryRow>& rows, const char* col,
                                                    std::size_t n) {
  std::vector<std::pair<std::string, double>> v;
  // Values that are not finite must stay out: a NaN would break the strict ordering that the sort
  // below relies on.
  for (const SummaryRow& r : rows)
    if (std::isfinite(r.values[at(col)])) v.emplace_back(r.code, r.values[at(col)]);
  // The stable sort keeps airports with equal values in the order of the rows, so the same input
  // gives the same list.
  std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (v.size() > n) v.resize(n);
  return v;
}

// Keeps the order it is given, so callers pass a list already sorted and cut to length. The values
// carry no unit; the sentence around the list names it.
std::string code_list(const std::vector<std::pair<std::string, double>>& top) {
  std::string out;
  for (std::size_t k = 0; k < top.size(); ++k)
    out += (k == 0 ? "" : ", ") + std::string("<strong>") + html(escaped(top[k].first)) + "</strong> " +
           text_number(top[k].second, 2);
  return out;
}

// How one total moves over the runs, in the order of the runs (least elastic demand first).
std::string movement(const std::vector<ComparedRun>& runs, const char* col) {
  // Runs without airports or with a total that is not finite are skipped, so the comparisons below
  // are between neighbours among the remaining points, which need not be neighbouring runs.
  std::vector<std::pair<std::string, double>> points;
  for (const ComparedRun& r : runs)
    if (!r.run->airports.empty() && std::isfinite(total(*r.run, col)))
      points.emplace_back(elasticity_label(r.run->ee), total(*r.run, col));
  if (points.empty()) return "no finite total";
  if (points.size() == 1) return millions(points[0].second) + " at " + html(points[0].first);
  // Both flags start true and one step the wrong way clears them. The comparisons are strict and
  // use unrounded totals, so a flat step clears both: 5, 7, 7 is reported as "goes from ... not
  // steadily", with lowest 5 and highest 7. With fewer than two points both would stay true, hence
  // the returns above.
  bool up = true, down = true;
  for (std::size_t k = 1; k < points.size(); ++k) {
    up &= points[k].second > points[k - 1].second;
    down &= points[k].second < points[k - 1].second;
  }
  const std::string ends = millions(points.front().second) + " at " + html(points.front().first) + " to " +
                           millions(points.back().second) + " at " + html(points.back().first);
  if (up) return "rises from " + ends;
  if (down) return "falls from " + ends;
  // On ties, minmax_element gives the first of the smallest and the last of the largest, which
  // decides the elasticity named beside each.
  const auto [lo, hi] = std::minmax_element(points.begin(), points.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
  return "goes from " + ends + ", not steadily (lowest " + millions(lo->second) + " at " + html(lo->first) +
         ", highest " + millions(hi->second) + " at " + html(hi->first) + ")";
}

// The items must be complete list elements, since they go straight into the list. Without items
// there is no box at all.
std::string warnings_box(const std::string& items) {
  if (items.empty()) return "";
  return "<div class=\"warn\"><p><strong>Read this first.</strong></p><ul>\n" + items + "</ul></div>\n";
}

}  // namespace

// Formats the magnitude, groups the thousands, then puts the sign in front. The minus is an HTML
// entity, so the result goes into the page as it is; escaping it again would show the entity's
// text. With no decimals there is no point in the text, and the search result is cut back to the
// length.
std::string text_number(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, std::fabs(v));
  std::string digits = buf;
  const std::size_t point = std::min(digits.find('.'), digits.size());
  // Works from the right, so an insertion does not shift the places still to come. For 1234567.89
  // the point is at 7: commas go in at 4 and then 1, giving 1,234,567.89.
  for (std::size_t k = point; k > 3; k -= 3) digits.insert(k - 3, ",");
  // The sign depends on the rounded text, so -0.004 with two decimals gives "0.00" without a
  // minus. It reads buf, not digits, because the commas would stop the parse early.
  return (v < 0 && std::stod(buf) != 0 ? "&minus;" : "") + digits;
}

// Returns list items without a box, or an empty string when there is nothing to warn about. The
// prefix `which` opens each item and is inserted as HTML, so the caller escapes it: run_findings
// passes an empty one, study_findings names the elasticity.
std::string run_warnings(const RunData& run, const std::string& which) {
  std::string items;
  const std::string file = "<code>" + html(run.files.summary) + "</code>";
  if (!run.repeated.empty()) {
    std::string codes;
    for (std::size_t k = 0; k < run.repeated.size(); ++k)
      codes += (k == 0 ? "" : ", ") + html(escaped(run.repeated[k].code)) + " (" +
               std::to_string(run.repeated[k].lines) + " lines)";
    items += "<li>" + which + file + " holds " + std::to_string(run.summary_lines) + " lines for " +
             std::to_string(run.airports.size()) + " airports: the runs of rwytoll append to their files, so " +
             std::to_string(run.repeated.size()) + (run.repeated.size() == 1 ? " airport was" : " airports were") +
             " run more than once: " + codes +
             ". Every total, chart and table here uses the <strong>last line</strong> of each airport. To keep "
             "studies apart, run each study in a folder of its own (one folder per study), or move the files of "
             "earlier runs away before running again.</li>\n";
  }
  for (const std::string& rs : empty_selections(run))
    items += "<li>" + which + "the run <code class=\"rs\">" + html(escaped(rs)) +
             "</code> of the run log selected no airport (its first airport comes after its last) and added "
             "nothing to the files.</li>\n";
  // Counts over every column that passes the filter below, not just those quoted in the findings,
  // so an airport with two unusable columns adds two. The sums themselves are discarded.
  long unusable = 0;
  const std::vector<OutputColumn>& cols = line_columns(summary_line_table());
  for (std::size_t k = 0; k < cols.size(); ++k) {
    if (cols[k].field->count != 1 || cols[k].field->form != 'F' || !cols[k].field->summed) continue;
    long left_out = 0;
    column_total(run.airports, static_cast<int>(k), &left_out);
    unusable += left_out;
  }
  if (unusable > 0)
    items += "<li>" + which + std::to_string(unusable) + (unusable == 1 ? " value" : " values") + " of " + file +
             " that the totals add " + (unusable == 1 ? "is" : "are") +
             " too wide for its column, NaN or infinite, and left out of the totals (marked &dagger;).</li>\n";
  if (run.airports.empty())
    items += "<li>" + which + file +
             " has no line: the run selected no airport. It has no totals and no point on the charts.</li>\n";
  return items;
}

// A run without airports returns early with its section closed; the warnings box then already
// holds the item saying so. Past that point there is at least one airport, though totals may still
// fail to be finite.
std::string run_findings(const RunData& run) {
  std::string out = "<section id=\"findings\">\n<h2>Findings</h2>\n" + warnings_box(run_warnings(run, ""));
  if (run.airports.empty()) return out + "<p>No airport: nothing to report for this run.</p>\n</section>\n";
  const double g1 = total(run, "gain_opt1_musd"), g2 = total(run, "gain_opt2_musd"),
               ga = total(run, "gain_atomistic_musd");
  const double r2 = total(run, "revenue_uniform_opt2_musd"), ra = total(run, "revenue_uniform_atomistic_musd");
  const double t0 = total(run, "traffic_total"), t1 = total(run, "traffic_total_opt1");
  const std::size_t n = run.airports.size();
  // The remark on the second optimum appears only when both totals are finite and the second is
  // larger, so the text does not call a smaller gain expected.
  out += "<ul class=\"findings\">\n<li>" + std::to_string(n) + (n == 1 ? " airport" : " airports") +
         " at price elasticity of demand " + html(elasticity_label(run.ee)) +
         ". Welfare gain over the year, all airports together: " + term("gain_opt1_musd", "first optimum") + " " +
         millions(g1) + "; " + term("gain_opt2_musd", "second optimum") + " " + millions(g2) +
         (std::isfinite(g1) && std::isfinite(g2) && g2 > g1
              ? " (larger, as expected: its " + term("calibration", "demand calibration") +
                    " leaves more congestion unpriced)"
              : "") +
         "; " + term("gain_atomistic_musd", "uniform toll in the atomistic equilibrium") + " " + millions(ga) +
         (percent(ga, g1).empty() ? "" : ", " + percent(ga, g1) + " of the first optimum's gain") + ".</li>\n";
  out += "<li>" + term("toll_uniform", "Uniform toll") + " revenue over the year: " + millions(r2) +
         " at the second optimum, " + millions(ra) + " in the atomistic equilibrium.</li>\n";
  out += "<li>Traffic at the first optimum: " + text_number(t1, 0) + " flights, " +
         (percent(t1, t0).empty() ? std::string("") : percent(t1, t0) + " of the ") + text_number(t0, 0) +
         " flights observed.";
  // Mean delays over all airports, each airport's mean weighted by its traffic as within an airport.
  double d0 = 0, w0 = 0, d1 = 0, w1 = 0;
  // Weighting by flights: delays of 10 minutes over 100 flights and 4 over 300 give 2200 / 400 =
  // 5.5, not 7. The observed and first-optimum pairs are tested separately, so a row may count in
  // one mean and not the other.
  for (const SummaryRow& r : run.airports) {
    const double a = r.values[at("delay_factor_mean")], b = r.values[at("traffic_total")];
    const double c = r.values[at("delay_factor_mean_opt1")], d = r.values[at("traffic_total_opt1")];
    if (std::isfinite(a) && std::isfinite(b) && b > 0) d0 += a * b, w0 += b;
    if (std::isfinite(c) && std::isfinite(d) && d > 0) d1 += c * d, w1 += d;
  }
  // Both weights must be positive, which avoids a division by zero and keeps the sentence from
  // giving half a comparison.
  if (w0 > 0 && w1 > 0)
    out += " Mean " + term("delay", "delay") + " per flight: " + text_number(d0 / w0, 2) + " minutes observed, " +
           text_number(d1 / w1, 2) + " at the first optimum.";
  out += "</li>\n";
  const auto top = largest(run.airports, "gain_opt1_musd", 3);
  // With a single airport the list would only repeat the total above. Gains of 50, 30 and 20 in a
  // total of 200 end with "together 50% of the total".
  if (n > 1 && !top.empty()) {
    double sum = 0;
    for (const auto& t : top) sum += t.second;
    out += "<li>Largest first-optimum gains (millions): " + code_list(top) +
           (percent(sum, g1).empty() ? "" : "; together " + percent(sum, g1) + " of the total") + ".</li>\n";
  }
  return out + "</ul>\n<p class=\"note\">Money in the unit of the cost inputs, in millions over the year; see the " +
         "<a href=\"#glossary\">glossary</a> for what each figure means.</p>\n</section>\n";
}

// `runs` must not be empty, since its front and back are read for the range of elasticities, and
// must be in order of elasticity for the wording of movement to hold. `top` comes sorted and cut
// to length from the caller.
std::string study_findings(const std::vector<ComparedRun>& runs,
                           const std::vector<std::pair<std::string, double>>& top) {
  std::string items;
  for (const ComparedRun& r : runs)
    items += run_warnings(*r.run, "At elasticity " + html(elasticity_label(r.run->ee)) + ": ");
  // Totals compare across the elasticities only when every run with airports holds the same ones.
  std::set<std::string> first;
  std::string counts;
  bool same = true, seen = false;
  for (const ComparedRun& r : runs) {
    if (r.run->airports.empty()) continue;
    std::set<std::string> codes;
    for (const SummaryRow& row : r.run->airports) codes.insert(row.code);
    // The first run that has airports becomes the reference and so matches itself. Sets are
    // compared, not sizes: two runs of 30 airports differ when one code does, and the order of
    // rows does not matter.
    if (!seen) first = codes;
    same &= codes == first;
    seen = true;
    counts += std::string(counts.empty() ? "" : ", ") + std::to_string(codes.size()) + " at " +
              html(elasticity_label(r.run->ee));
  }
  if (!same)
    items += "<li>The runs do not hold the same airports (" + counts +
             "): their totals are not comparable across the elasticities. The tables by airport compare "
             "airport by airport.</li>\n";
  std::string out = "<section id=\"findings\">\n<h2>Findings</h2>\n" + warnings_box(items);
  // The starting value of lo is replaced by the first run with airports; when there is none, the
  // case with == 0 is chosen before lo could be printed.
  std::size_t lo = SIZE_MAX, hi = 0, with = 0, second_larger = 0;
  for (const ComparedRun& r : runs) {
    if (r.run->airports.empty()) continue;
    ++with;
    lo = std::min(lo, r.run->airports.size());
    hi = std::max(hi, r.run->airports.size());
    // The comparison is false when either total is NaN, so such a run counts as not larger.
    if (total(*r.run, "gain_opt2_musd") > total(*r.run, "gain_opt1_musd")) ++second_larger;
  }
  // Three runs with 10, 12 and no airports read "10 to 12 airports a run with airports (1
  // without)".
  out += "<ul class=\"findings\">\n<li>" + std::to_string(runs.size()) + " runs, price elasticity of demand " +
         html(elasticity_label(runs.front().run->ee)) + " to " + html(elasticity_label(runs.back().run->ee)) + ", " +
         (with == 0  ? std::string("none with an airport")
          : lo == hi ? std::to_string(lo) + (lo == 1 ? " airport" : " airports") + " in each run"
                     : std::to_string(lo) + " to " + std::to_string(hi) + " airports a run") +
         (with > 0 && with < runs.size() ? " with airports (" + std::to_string(runs.size() - with) + " without)"
                                         : std::string()) +
         ". Totals over the airports, as demand grows more elastic:\n<ul>\n";
  // Each name serves as the summary column, the glossary key and the link anchor, so a new entry
  // must exist as all three.
  for (const char* col : {"gain_opt1_musd", "gain_opt2_musd", "gain_atomistic_musd", "revenue_uniform_opt2_musd",
                          "revenue_uniform_atomistic_musd"})
    out += "<li>" + term(col, quantity(col).heading) + " " + movement(runs, col) + ".</li>\n";
  out += "</ul></li>\n";
  // Without this test, no run with airports would make 0 == 0 and claim "every run".
  if (with > 0)
    out += "<li>The second optimum's gain exceeds the first's in " +
           (second_larger == with ? std::string("every run")
                                  : std::to_string(second_larger) + " of " + std::to_string(with) + " runs") +
           ": expected, since its " + term("calibration", "demand calibration") +
           " leaves more of the observed congestion unpriced.</li>\n";
  if (!top.empty())
    out += "<li>Largest first-optimum gains, mean over the runs (millions): " + code_list(top) + ".</li>\n";
  return out + "</ul>\n<p class=\"note\">Money in the unit of the cost inputs, in millions over the year; see the " +
         "<a href=\"#glossary\">glossary</a> for what each figure means.</p>\n</section>\n";
}
