// The system's output records: period line, airport summary line, solver trace record and the
// search diagnostic line of the console.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/pricing.h"

struct AirportSums;
struct PeriodRecord;
struct PeriodResult;

// Append the console line (A3,5I3) of a search that reported an error: code, stamps, mode.
void format_search_line(std::string& out, const std::array<char, 3>& code,
                        const PeriodRecord& rec, int mode);

// Append the solver trace record of the active categories of s: CBASE and CDEL of each, (30F10.0).
void format_trace_record(std::string& out, const PricingState& s);

// Append the period line of a period with traffic (552 columns).
void format_period_line(std::string& out, const std::array<char, 3>& code,
                        const PeriodRecord& rec, const PeriodResult& r);

// Append the summary line of an airport from its sums (520 columns).
void format_summary_line(std::string& out, const std::array<char, 3>& code,
                         const AirportSums& sums);
