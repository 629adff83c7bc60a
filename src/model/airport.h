// The pricing model as the run driver calls it, one period after the other: airport start, each
// period with traffic (computed, then applied to the sums and written), airport end.
#pragma once

#include <string>

#include "input/run_tables.h"
#include "input/traffic.h"
#include "model/period.h"
#include "numeric/context.h"
#include "records/status.h"

// The model's state across a run: the airport in progress, its sums, the numerical routines'
// context (whose error-state settings last for the whole run) and an output buffer.
struct AirportState {
  AirportInputs ap;
  AirportSums sums;
  NumContext ctx;
  PeriodResult result;
  std::string out;
};

// Copy what a period needs of airport IAPT of `run` into *ap.
void airport_inputs(const RunTables& run, int IAPT, AirportInputs& ap);

// Start airport IAPT: clear the sums in *st and take its reference data.
void airport_start(const RunTables& run, int IAPT, AirportState& st);

// Price the period P of the airport in progress, whose counts sum to TRAFSUM != 0, at capacity
// CAPAC; write its console lines, its solver trace on unit 7 and its period line on unit 2, and
// add it to the sums. Returns ok, or the failure that ends the run: a write failure, or halt after
// a terminal message of the numerical routines (then the period line is not written).
IoStatus period_with_traffic(const RunTables& run, const PeriodRecord& P, double CAPAC,
                             double TRAFSUM, AirportState& st);

// Write the outputs of a computed period `r` and add it to the sums in *st (see above).
IoStatus apply_result(const PeriodRecord& P, const PeriodResult& r, AirportState& st);

// End the airport in progress: its summary line on unit 3.
IoStatus airport_end(AirportState& st);
