/*
 * Takes one airport from cleared sums through its periods to its summary line, all in one
 * AirportState.
 */
#include "run/airport.h"

#include "model/airport.h"

void airport_start(const RunTables& run, int IAPT, AirportState& st) {
  airport_inputs(run, IAPT, st.ap);
  st.sums = AirportSums{};
}

IoStatus apply_result(const PeriodRecord& P, const PeriodResult& r, AirportState& st) {
  IoStatus io = write_period_messages(st.out, r);
  if (!io.ok()) return io;
  // Checked after the messages are written, so a stopped period still leaves its explanation.
  if (r.stopped) return IoStatus::failure(IoCode::halt, 0, "");
  apply_period(st.sums, P, r);
  return write_period_line(st.out, st.ap.code, P, r);
}

IoStatus airport_end(AirportState& st) { return write_summary_line(st.out, st.ap.code, st.sums); }
