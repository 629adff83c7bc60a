// The applying side of one airport: its inputs and sums, and the writing of its periods in order.
#pragma once

#include "input/run_tables.h"
#include "input/traffic.h"
#include "model/period.h"
#include "output/files.h"
#include "records/status.h"

// The applying side of the run: the airport in progress, its sums and output buffers. The
// numerical contexts belong to the threads that compute the periods.
struct AirportState {
  AirportInputs ap;
  AirportSums sums;
  OutputBuffers out;
};

// Start airport IAPT: clear the sums in *st and take its reference data.
void airport_start(const RunTables& run, int IAPT, AirportState& st);

// Apply the computed period `r` of record P of the airport in progress: write its console lines,
// its solver trace on unit 7 and its period line on unit 2, and add it to the sums in *st.
// Returns ok, or the failure that ends the run: a write failure, or halt after a terminal message
// of the numerical routines (then nothing is added and the period line is not written).
IoStatus apply_result(const PeriodRecord& P, const PeriodResult& r, AirportState& st);

// End the airport in progress: its summary line on unit 3.
IoStatus airport_end(AirportState& st);
