/*
 * Turns one constant table of quantities into the HTML that explains them: heading cells with
 * tooltips, and the glossary those cells link to. Both read the same entries, so a wording changed
 * in the table changes in both places. The link works through the key: a heading cell points to
 * "#g-" plus the key, and the glossary gives its entry that very id, so a page with such cells
 * also needs the glossary section.
 */
#include "report/glossary.h"

#include <iterator>

#include "report/page.h"

namespace {

// Colours after Okabe and Ito, with a wine, an olive and greys beside them: distinct under the
// common colour vision deficiencies, and dark enough for lines on white.
// clang-format off
constexpr Quantity kQuantities[] = {
    {"gain_opt1_musd", "Welfare gain, first optimum", "millions", "#0072B2",
     "The fall of the social cost from its value at the observed traffic to its value at the first optimum, "
     "summed over the quarter hours of the year; demand of the first calibration."},
    {"gain_opt2_musd", "Welfare gain, second optimum", "millions", "#56B4E9",
     "The same fall of the social cost at the second optimum, with demand of the second calibration at both "
     "ends. Expected to exceed the first optimum's gain (see second optimum)."},
    {"gain_atomistic_musd", "Welfare gain, atomistic equilibrium", "millions", "#009E73",
     "The fall of the social cost from the observed traffic to the atomistic equilibrium under the uniform "
     "toll; demand of the first calibration, as for the first optimum."},
    {"revenue_uniform_opt2_musd", "Uniform toll revenue, second optimum", "millions", "#D55E00",
     "The uniform toll times the traffic of the second optimum, summed over the year."},
    {"revenue_uniform_atomistic_musd", "Uniform toll revenue, atomistic equilibrium", "millions", "#E69F00",
     "The uniform toll times the traffic of the atomistic equilibrium, summed over the year."},
    {"revenue_external_opt1_musd", "Toll revenue, delay to other categories, first optimum", "millions", "#CC79A7",
     "At the first optimum, the revenue of per-category tolls equal to the delay cost that one more flight of a "
     "category causes to the flights of all other categories."},
    {"revenue_own_opt1_musd", "Toll revenue, delay to own category, first optimum", "millions", "#882255",
     "At the first optimum, the revenue of tolls for the delay cost that one more flight causes to the flights "
     "of its own category. With the previous figure: the revenue of a toll equal to the full delay cost."},
    {"delay_factor_mean", "Mean delay, observed traffic", "minutes per flight", "#444444",
     "The delay per flight at the observed traffic, averaged over the year with each quarter hour weighted "
     "by its traffic."},
    {"delay_factor_mean_opt1", "Mean delay, first optimum", "minutes per flight", "#888888",
     "The delay per flight at the first optimum, averaged over the year with each quarter hour weighted by "
     "the traffic of its first optimum."},
    {"traffic_total", "Observed traffic", "flights", "#000000",
     "The flights of the traffic file: the count of every category in every quarter hour of the year."},
    {"traffic_total_opt1", "Traffic, first optimum", "flights", "#888888",
     "The flights of the first optima, summed over the quarter hours and categories."},
    {"traffic_total_opt2", "Traffic, second optimum", "flights", "#999933",
     "The flights of the second optima, summed over the quarter hours and categories."},
    {"share_max", "Largest category share", "a share of 1", "#444444",
     "The share of the airport's largest traffic category in its observed traffic of the year."},
    {"concentration_mean", "Mean concentration", "a share of 1", "#444444",
     "The sum of the squared category shares of a quarter hour, averaged over the year with each quarter "
     "hour weighted by its traffic times its delay."},
    {"count", "Observed traffic by category", "flights", "#000000",
     "The observed flights of each of the 24 traffic categories over the year."},
    {"traffic_opt1", "Traffic at the first optimum by category", "flights", "#888888",
     "The flights of each of the 24 categories at the first optima, summed over the year."},
    {"toll_uniform", "Uniform toll", "money per flight", "#999933",
     "The one toll every flight of a quarter hour pays: the delay cost that one more flight causes to all "
     "flights of the quarter hour at the second optimum."},
};
// clang-format on

}  // namespace

// Scans the table and returns a reference to the entry itself, valid for the whole run because
// table and fallback both have static storage. The match is exact: "count" finds its entry,
// "count_01" does not.
const Quantity& quantity(std::string_view key) {
  // The first match wins, so a second entry with the same key would never be found here, though
  // glossary_section would still print it, with a duplicate id.
  for (const Quantity& q : kQuantities)
    if (key == q.key) return q;
  // Static, because the function returns a reference: a plain local would be gone by the time the
  // caller reads it. This entry is the one with an empty unit, the case the tests of q.unit in
  // quantity_th provide for.
  static const Quantity unknown{"?", "?", "", "#444444", ""};
  return unknown;
}

// For "traffic_total" the tooltip ends "Unit: flights. Column traffic_total of the CSV file."
// attrs is inserted as it is right after the tag name, so it must be empty or start with a space,
// with its values already quoted and escaped.
std::string quantity_th(std::string_view key, const std::string& attrs) {
  const Quantity& q = quantity(key);
  std::string tip = q.meaning;
  if (*q.unit != '\0') tip += std::string(" Unit: ") + q.unit + ".";
  // Uses q.key, not the key passed in, so for an unknown key the cell shows "?" and never the
  // caller's string.
  tip += std::string(" Column ") + q.key + " of the CSV file.";
  // The tooltip stands in a double-quoted attribute, so its quotes must be escaped. Key and unit
  // go into the link and the span as they are, which holds as long as the table keeps them free of
  // markup characters. Both arms of the choice are std::string because they need one common type.
  return "<th" + attrs + " title=\"" + html(tip) + "\"><a class=\"g\" href=\"#g-" + q.key + "\">" + html(q.heading) +
         "</a>" + (*q.unit != '\0' ? std::string("<span class=\"u\">") + q.unit + "</span>" : std::string()) + "</th>";
}

// Joins the hand-written terms with one entry per table row, in table order. The fixed text is
// HTML already, with tags and entities, so it must not pass through html(), while headings and
// meanings from the table are plain text and must. Both kinds share the "g-" prefix: a new key
// named "gain" or "delay" would clash with an id used here.
std::string glossary_section() {
  // clang-format off
  std::string out =
      "<h2 id=\"glossary\">Glossary</h2>\n<dl class=\"glossary\">\n"
      "<dt id=\"g-units\">Units</dt><dd>Money is in the unit of the cost inputs (the cost rates per hour of "
      "flight of the aircraft tables; the CSV column names read it as US dollars, <code>_musd</code>). Welfare "
      "gains and revenues are sums over the quarter hours of the year, shown in millions. Traffic counts "
      "flights. Delays are minutes per flight. The uniform toll is money per flight.</dd>\n"
      "<dt id=\"g-social-cost\">Social cost</dt><dd>The cost of all flights of a quarter hour, delay included, "
      "minus the gross benefit the flights give their users under the calibrated demand curves. Tolls that "
      "lower it raise welfare.</dd>\n"
      "<dt id=\"g-delay\">Delay</dt><dd>The delay of every flight of a quarter hour, in minutes: "
      "exp(traffic &times; the airport's delay coefficient / its capacity). It grows with the quarter "
      "hour's total traffic, so each flight delays all others.</dd>\n"
      "<dt id=\"g-calibration\">Demand calibrations</dt><dd>Each category's demand has the run's constant "
      "price elasticity and returns the observed count at a generalised price: the cost of a flight at "
      "the observed delay plus its present charge. The <em>first calibration</em> adds to that price the delay "
      "cost a category's flights cause to its own flights (users who count their own congestion); the "
      "<em>second calibration</em> leaves it out (users who count none of the delay they cause).</dd>\n"
      "<dt id=\"g-opt1\">First optimum</dt><dd>The traffic per category that minimises the social cost of "
      "each quarter hour, between no flights and ten times the observed count, with demand of the first "
      "calibration: the outcome of tolls equal to the full delay cost each flight causes.</dd>\n"
      "<dt id=\"g-opt2\">Second optimum</dt><dd>The same search with demand of the second calibration, its "
      "gain measured against the observed traffic under that calibration. It reads the observed traffic "
      "as chosen by users who ignore even the delay to their own flights, so more of the observed "
      "congestion is unpriced and the optimum removes more of it: <strong>its welfare gain is expected to "
      "exceed the first optimum's</strong>. The uniform toll is taken from it.</dd>\n"
      "<dt id=\"g-gain\">Welfare gain</dt><dd>The fall of the social cost from its value at the observed "
      "traffic to its value at an outcome (an optimum or the atomistic equilibrium), summed over the quarter "
      "hours with traffic of the year; positive when the outcome is better than what was observed. Each gain "
      "uses the demand calibration of its outcome.</dd>\n"
      "<dt id=\"g-revenue\">Toll revenue</dt><dd>What a toll raises: the toll per flight times the flights "
      "of the outcome, summed over the year. Tolls do not enter the social cost, so revenue is not part of "
      "the welfare gain.</dd>\n"
      "<dt id=\"g-atomistic\">Atomistic equilibrium</dt><dd>The traffic when every category pays the uniform "
      "toll and counts the delay its flights cause to its own flights but not the delay they cause to other "
      "categories; demand of the first calibration. It shows what the one uniform toll achieves next to "
      "the first optimum's tolls.</dd>\n";
  // clang-format on
  for (const Quantity& q : kQuantities) {
    // This id has to stay the same text as the link target built in quantity_th, or the headings
    // lead nowhere.
    out += std::string("<dt id=\"g-") + q.key + "\">" + html(q.heading) + "</dt><dd>" + html(q.meaning);
    if (*q.unit != '\0') out += std::string(" Unit: ") + q.unit + ".";
    // The two quantities kept per category stand for 24 columns each, so "count" is shown as
    // "count_01 .. _24". The comparison goes through string_view because == between two char
    // pointers would compare addresses, not characters.
    out += std::string(" <span class=\"note\">CSV column <code>") + q.key +
           (q.key == std::string_view("count") || q.key == std::string_view("traffic_opt1") ? "_01 .. _24" : "") +
           "</code></span></dd>\n";
  }
  return out + "</dl>\n";
}
