// The system's output records: period line, airport summary line and solver trace record.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "model/period.h"

// Append the solver trace record of the computed period r: CBASE and CDEL of each of its r.NACT
// active categories, (30F10.0). Appends nothing when it has none.
void format_trace_record(std::string& out, const PeriodResult& r);

// Append the period line of a period with traffic (552 columns).
void format_period_line(std::string& out, const std::array<char, 3>& code, const PeriodRecord& rec,
                        const PeriodResult& r);

// Append the summary line of an airport from its sums (520 columns).
void format_summary_line(std::string& out, const std::array<char, 3>& code, const AirportSums& sums);
