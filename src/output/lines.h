// The system's output records: period line, airport summary line and solver trace record.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/period.h"

// Layouts of the period line and the summary line; tools that read these files back use them too.
inline constexpr std::string_view PERIOD_LINE_LAYOUT = "(A3,3I3,I2,3F6.0,4F10.0,48F10.0)";
inline constexpr std::string_view SUMMARY_LINE_LAYOUT = "(A3,7F11.2,2F7.2,3F10.0,2F6.3,48F8.0)";

// Append the solver trace record of the computed period r: CBASE and CDEL of each of its r.NACT
// active categories, (30F10.0). Appends nothing when it has none.
void format_trace_record(std::string& out, const PeriodResult& r);

// Append the period line of a period with traffic (552 columns).
void format_period_line(std::string& out, const std::array<char, 3>& code,
                        const PeriodRecord& rec, const PeriodResult& r);

// Append the summary line of an airport from its sums (520 columns).
void format_summary_line(std::string& out, const std::array<char, 3>& code,
                         const AirportSums& sums);
