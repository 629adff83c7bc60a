/*
 * Holds the column tables of the two result lines and derives from them the layout text, the
 * parsed layout and a flat list with one column per written field. Field order and widths in the
 * tables decide where a column starts, so one edit there moves layout, offsets and line width
 * together. The parsed layouts and column lists are built on first use and kept for the rest of
 * the program. They are chosen by the address of the table, so callers must pass the reference
 * that period_line_table() or summary_line_table() returned.
 */
#include "output/fields.h"

#include <cstdio>

#include "input/sizes.h"

namespace {

// The order must match the value list in format_period_line, which carries no names. The 12 single
// fields take 14 + 18 + 40 = 72 columns and the two category runs 24 * 10 each, which makes the
// 552 of the line.
constexpr OutputField kPeriodFields[] = {
    {"airport", "Airport", 'A', 3, 0, 1, false},
    {"stamp1", "Month (first stamp)", 'I', 3, 0, 1, false},
    {"stamp2", "Day (second stamp)", 'I', 3, 0, 1, false},
    {"stamp3", "Hour of day (third stamp)", 'I', 3, 0, 1, false},
    {"stamp4", "Quarter of the hour (fourth stamp)", 'I', 2, 0, 1, false},
    {"traffic", "Observed traffic (flights)", 'F', 6, 0, 1, true},
    {"traffic_opt1", "Traffic, first optimum", 'F', 6, 0, 1, true},
    {"toll_uniform", "Uniform toll per flight", 'F', 6, 0, 1, false},
    {"gain_opt1", "Welfare gain, first optimum", 'F', 10, 0, 1, true},
    {"gain_atomistic", "Welfare gain, atomistic equilibrium", 'F', 10, 0, 1, true},
    {"revenue_uniform_opt2", "Uniform toll revenue, second optimum", 'F', 10, 0, 1, true},
    {"revenue_external_opt1", "Toll revenue for delay to other categories, first optimum", 'F', 10, 0, 1, true},
    {"cbase", "Cost per flight without delay, by category", 'F', 10, 0, NCAT, false},
    {"cdel", "Cost per flight per unit of the delay factor, by category", 'F', 10, 0, NCAT, false},
};

// After the airport code the order must follow the array from summary_figures. The single fields
// take 3 + 77 + 14 + 30 + 12 = 136 columns and the two runs 2 * 24 * 8 = 384, together 520.
constexpr OutputField kSummaryFields[] = {
    {"airport", "Airport", 'A', 3, 0, 1, false},
    {"gain_opt1_musd", "Welfare gain, first optimum (millions)", 'F', 11, 2, 1, true},
    {"gain_atomistic_musd", "Welfare gain, atomistic equilibrium (millions)", 'F', 11, 2, 1, true},
    {"gain_opt2_musd", "Welfare gain, second optimum (millions)", 'F', 11, 2, 1, true},
    {"revenue_uniform_opt2_musd", "Uniform toll revenue, second optimum (millions)", 'F', 11, 2, 1, true},
    {"revenue_external_opt1_musd", "Toll revenue for delay to other categories, first optimum (millions)", 'F', 11, 2,
     1, true},
    {"revenue_own_opt1_musd", "Toll revenue for delay to own category, first optimum (millions)", 'F', 11, 2, 1, true},
    {"revenue_uniform_atomistic_musd", "Uniform toll revenue, atomistic equilibrium (millions)", 'F', 11, 2, 1, true},
    {"delay_factor_mean", "Mean delay factor, observed traffic", 'F', 7, 2, 1, false},
    {"delay_factor_mean_opt1", "Mean delay factor, first optimum", 'F', 7, 2, 1, false},
    {"traffic_total", "Observed traffic (flights)", 'F', 10, 0, 1, true},
    {"traffic_total_opt1", "Traffic, first optimum", 'F', 10, 0, 1, true},
    {"traffic_total_opt2", "Traffic, second optimum", 'F', 10, 0, 1, true},
    {"share_max", "Largest category share", 'F', 6, 3, 1, false},
    {"concentration_mean", "Mean concentration (sum of squared category shares)", 'F', 6, 3, 1, false},
    {"count", "Observed traffic by category", 'F', 8, 0, NCAT, true},
    {"traffic_opt1", "Traffic at the first optimum by category", 'F', 8, 0, NCAT, true},
};

std::vector<OutputColumn> spread_columns(const LineTable& table) {
  std::vector<OutputColumn> out;
  std::size_t at = 0;
  for (const OutputField& f : table.fields) {
    for (int k = 1; k <= f.count; ++k) {
      std::string name = f.name;
      if (f.count > 1) {
        char num[16];
        std::snprintf(num, sizeof num, "_%02d", k);
        name += num;
      }
      // The pointer into the table stays valid because the field arrays are static. In the period
      // line cbase_07 gets category 7 and start 72 + 6 * 10 = 132.
      out.push_back({name, &f, f.count > 1 ? k : 0, at});
      at += static_cast<std::size_t>(f.width);
    }
  }
  return out;
}

}  // namespace

const LineTable& period_line_table() {
  static const LineTable table{"a period results line", kPeriodFields};
  return table;
}

const LineTable& summary_line_table() {
  static const LineTable table{"an airport summary line", kSummaryFields};
  return table;
}

std::string layout_text(const LineTable& table) {
  std::string out = "(";
  for (const OutputField& f : table.fields) {
    if (out.size() > 1) out += ',';
    if (f.count > 1) out += std::to_string(f.count);
    out += f.form;
    out += std::to_string(f.width);
    if (f.form == 'F') out += "." + std::to_string(f.decimals);
  }
  return out + ")";
}

const Layout& line_layout(const LineTable& table) {
  static const Layout period = make_layout(layout_text(period_line_table()));
  static const Layout summary = make_layout(layout_text(summary_line_table()));
  // Any table but the period table itself, even a copy of it, gets the summary layout.
  return &table == &period_line_table() ? period : summary;
}

const std::vector<OutputColumn>& line_columns(const LineTable& table) {
  static const std::vector<OutputColumn> period = spread_columns(period_line_table());
  static const std::vector<OutputColumn> summary = spread_columns(summary_line_table());
  return &table == &period_line_table() ? period : summary;
}

std::size_t line_width(const LineTable& table) {
  const OutputColumn& last = line_columns(table).back();
  return last.start + static_cast<std::size_t>(last.field->width);
}

// Searches the spread names, so a category run is found by its numbered names alone:
// "traffic_opt1" is a column of the period line, but the summary line has "traffic_opt1_01" and so
// on.
int column_index(const LineTable& table, std::string_view name) {
  const std::vector<OutputColumn>& cols = line_columns(table);
  for (std::size_t k = 0; k < cols.size(); ++k)
    if (cols[k].name == name) return static_cast<int>(k);
  return -1;
}
