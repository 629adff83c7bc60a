#include "output/lines.h"

#include <string_view>

#include "model/period.h"
#include "output/fields.h"
#include "records/fields.h"

static std::string_view code_text(const std::array<char, 3>& code) {
  return std::string_view(code.data(), code.size());
}

void format_search_line(std::string& out, const std::array<char, 3>& code,
                        const PeriodRecord& rec, int mode) {
  static const Layout layout = make_layout("(A3,5I3)");
  format_record(out, layout, {code_text(code), rec.STAMP1, rec.STAMP2, rec.STAMP3, rec.STAMP4, mode});
}

void format_trace_record(std::string& out, const PricingState& s) {
  static const Layout layout = make_layout("(30F10.0)");
  std::array<double, 48> pairs;
  for (int k = 0; k < s.NACT; ++k) {
    pairs[2 * k] = s.CBASE[s.IACT[k] - 1];
    pairs[2 * k + 1] = s.CDEL[s.IACT[k] - 1];
  }
  const Value values[] = {std::span<const double>(pairs.data(), 2 * s.NACT)};
  format_record(out, layout, values);
}

void format_period_line(std::string& out, const std::array<char, 3>& code,
                        const PeriodRecord& rec, const PeriodResult& r) {
  const Layout& layout = line_layout(period_line_table());
  format_record(out, layout,
                {code_text(code), rec.STAMP1, rec.STAMP2, rec.STAMP3,
                 rec.STAMP4,
                 r.TRAFSUM, r.QOPT1, r.UTOLL, r.FOBS0 - r.FOPT1, r.FOBS0 - r.FATOM,
                 r.QOPT2 * r.UTOLL, r.XREV, r.CBASE, r.CDEL});
}

void format_summary_line(std::string& out, const std::array<char, 3>& code,
                         const AirportSums& sums) {
  const Layout& layout = line_layout(summary_line_table());
  const std::array<double, 62> figures = summary_figures(sums);
  format_record(out, layout, {code_text(code), figures});
}
