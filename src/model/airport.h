// The pricing model as the run driver calls it: airport start, each period with traffic computed
// (model/period.h, on any thread) and then applied in period order, airport end.
#pragma once

#include <string>

#include "input/run_tables.h"
#include "input/traffic.h"
#include "model/period.h"
#include "numeric/context.h"
#include "records/status.h"

// The applying side of the model across a run: the airport in progress, its sums and output
// buffers. The numerical contexts belong to the threads that compute the periods.
struct AirportState {
  AirportInputs ap;
  AirportSums sums;
  std::string out;    // the period or summary line
  std::string trace;  // the trace records of one period
};

// Copy what a period needs of airport IAPT of `run` into *ap.
void airport_inputs(const RunTables& run, int IAPT, AirportInputs& ap);

// Start airport IAPT: clear the sums in *st and take its reference data.
void airport_start(const RunTables& run, int IAPT, AirportState& st);

// Apply the computed period `r` of record P of the airport in progress: write its console lines,
// its solver trace on unit 7 and its period line on unit 2, and add it to the sums in *st.
// Returns ok, or the failure that ends the run: a write failure, or halt after a terminal message
// of the numerical routines (then nothing is added and the period line is not written).
IoStatus apply_result(const PeriodRecord& P, const PeriodResult& r, AirportState& st);

// End the airport in progress: its summary line on unit 3.
IoStatus airport_end(AirportState& st);
