// Writing the three output files (period, summary and trace records) and a period's console lines.
#pragma once

#include <array>
#include <string>

#include "model/period.h"
#include "records/status.h"

// Text buffers the writers reuse from one call to the next, so that a run formats into memory it
// already has. One per applying thread.
struct OutputBuffers {
  std::string line;   // the period or summary line
  std::string trace;  // the trace records of one period
  int unwritten = 0;  // periods whose records are gathered but not yet handed to the files
};

// The output files receive the records of this many periods with traffic in one write each (the
// last periods of an airport with its summary line): a run killed at any moment has every period
// but at most this many of the last ones complete in every file, and never part of one.
inline constexpr int kPeriodsPerWrite = 64;

// Write what the computed period r produced before its line, in the order it produced it: its
// console lines (search diagnostics and numerical messages) on the console, then its trace record
// r.trace_count times on unit 7.
IoStatus write_period_messages(OutputBuffers& b, const PeriodResult& r);

// Write the period line of r on unit 2; after every kPeriodsPerWrite-th period hand every output
// unit's buffer to its file, so that the periods reach each output file in writes of whole records.
IoStatus write_period_line(OutputBuffers& b, const std::array<char, 3>& code, const PeriodRecord& P,
                           const PeriodResult& r);

// Write the summary line of an airport on unit 3 and hand every output unit's buffer to its file.
IoStatus write_summary_line(OutputBuffers& b, const std::array<char, 3>& code, const AirportSums& sums);
