#include "output/files.h"

#include <cstdint>

#include "output/lines.h"
#include "records/channels.h"

namespace {

// *block = `count` copies of `record`, built by doubling.
void repeat_block(std::string& block, const std::string& record, std::int64_t count) {
  const std::size_t want = record.size() * static_cast<std::size_t>(count);
  block.clear();
  block.reserve(want);
  block = record;
  while (block.size() * 2 <= want) block.append(block);
  block.append(block.data(), want - block.size());
}

}  // namespace

IoStatus write_period_messages(OutputBuffers& b, const PeriodResult& r) {
  // Console lines and trace records come in the order the period produced them: the searches'
  // lines before the solve, the solve's trace records after them.
  IoStatus io = r.console.empty() ? IoStatus{} : write_records(CONSOLE, r.console);
  if (!io.ok() || r.trace_count <= 0 || r.NACT <= 0) return io;
  b.line.clear();
  format_trace_record(b.line, r);
  repeat_block(b.trace, b.line, r.trace_count);
  return write_records(TRACE_UNIT, b.trace);
}

IoStatus write_period_line(OutputBuffers& b, const std::array<char, 3>& code, const PeriodRecord& P,
                           const PeriodResult& r) {
  b.line.clear();
  format_period_line(b.line, code, P, r);
  IoStatus io = write_records(PERIOD_UNIT, b.line);
  if (!io.ok() || ++b.unwritten < kPeriodsPerWrite) return io;
  b.unwritten = 0;
  return flush_outputs();
}

IoStatus write_summary_line(OutputBuffers& b, const std::array<char, 3>& code, const AirportSums& sums) {
  b.line.clear();
  format_summary_line(b.line, code, sums);
  IoStatus io = write_records(SUMMARY_UNIT, b.line);
  b.unwritten = 0;
  return io.ok() ? flush_outputs() : io;
}
