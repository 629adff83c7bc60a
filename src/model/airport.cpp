#include "model/airport.h"

#include "input/builtin.h"
#include "output/lines.h"
#include "records/channels.h"

// *block = `count` copies of `record`, built by doubling.
static void repeat_block(std::string& block, const std::string& record, std::int64_t count) {
  const std::size_t want = record.size() * static_cast<std::size_t>(count);
  block.clear();
  block.reserve(want);
  block = record;
  while (block.size() * 2 <= want) block.append(block);
  block.append(block.data(), want - block.size());
}

void airport_inputs(const RunTables& run, int IAPT, AirportInputs& ap) {
  const ReferenceTables& ref = run.ref;
  for (int i = 0; i < 3; ++i) ap.code[i] = ref.APTCODE[IAPT][i];
  ap.ALFAPT = ref.ALPHA[IAPT];
  ap.PCTBUS = ref.PCTBUS[IAPT];
  ap.ACINF1 = ref.ACINF1[IAPT];
  ap.ACINF2 = ref.ACINF2[IAPT];
  ap.ACINF3 = ref.ACINF3[IAPT];
  ap.ACINF4 = ref.ACINF4[IAPT];
  ap.CATADD = CATADD;
  ap.CATEXP = CATEXP;
  ap.SIZFAC = SIZFAC;
}

void airport_start(const RunTables& run, int IAPT, AirportState& st) {
  airport_inputs(run, IAPT, st.ap);
  st.sums = AirportSums{};
}

IoStatus apply_result(const PeriodRecord& P, const PeriodResult& r, AirportState& st) {
  // Console lines and trace records come in the order the period produced them: the searches'
  // lines before the solve, the solve's trace records after them.
  IoStatus io = r.console.empty() ? IoStatus{} : write_records(CONSOLE, r.console);
  if (!io.ok()) return io;
  if (r.trace_count > 0 && !r.trace_record.empty()) {
    repeat_block(st.trace, r.trace_record, r.trace_count);
    io = write_records(7, st.trace);
    if (!io.ok()) return io;
  }
  if (r.stopped) return IoStatus::failure(IoCode::halt, 0, "");
  apply_period(st.sums, P, r);
  st.out.clear();
  format_period_line(st.out, st.ap.code, P, r);
  io = write_records(2, st.out);
  // Each period reaches each output file in one write of whole records.
  return io.ok() ? flush_outputs() : io;
}

IoStatus airport_end(AirportState& st) {
  st.out.clear();
  format_summary_line(st.out, st.ap.code, st.sums);
  IoStatus io = write_records(3, st.out);
  return io.ok() ? flush_outputs() : io;
}
