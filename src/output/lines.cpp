/*
 * Formats the output records by pairing a layout with a list of values and appending the result to
 * the caller's string. The period and summary layouts come from the field tables, so their values
 * must stand in table order.
 */
#include "output/lines.h"

#include <string_view>

#include "output/fields.h"
#include "records/fields.h"

namespace {

std::string_view code_text(const std::array<char, 3>& code) { return std::string_view(code.data(), code.size()); }

}  // namespace

void format_trace_record(std::string& out, const PeriodResult& r) {
  static const Layout layout = make_layout("(30F10.0)");
  if (r.NACT <= 0) return;
  std::array<double, 2 * NCAT> pairs;
  for (int k = 0; k < r.NACT; ++k) {
    // IACT holds category numbers counted from 1: with IACT = {2, 5} the pairs are CBASE[1],
    // CDEL[1], CBASE[4], CDEL[4].
    pairs[2 * k] = r.CBASE[r.IACT[k] - 1];
    pairs[2 * k + 1] = r.CDEL[r.IACT[k] - 1];
  }
  // The span stops at 2 * NACT because the rest of pairs is never set.
  const Value values[] = {std::span<const double>(pairs.data(), 2 * r.NACT)};
  format_record(out, layout, values);
}

void format_period_line(std::string& out, const std::array<char, 3>& code, const PeriodRecord& rec,
                        const PeriodResult& r) {
  const Layout& layout = line_layout(period_line_table());
  format_record(out, layout,
                {code_text(code), rec.STAMP1, rec.STAMP2, rec.STAMP3, rec.STAMP4, r.TRAFSUM, r.QOPT1, r.UTOLL,
                 r.FOBS0 - r.FOPT1, r.FOBS0 - r.FATOM, r.QOPT2 * r.UTOLL, r.XREV, r.CBASE, r.CDEL});
}

void format_summary_line(std::string& out, const std::array<char, 3>& code, const AirportSums& sums) {
  const Layout& layout = line_layout(summary_line_table());
  const std::array<double, NSUMMARY> figures = summary_figures(sums);
  format_record(out, layout, {code_text(code), figures});
}
