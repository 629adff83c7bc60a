// The pricing model as the run driver calls it: airport start, each period with traffic, airport end.
#pragma once

#include "input/run_tables.h"
#include "input/traffic.h"
#include "records/status.h"

// The model's state for the airport in progress: its accumulators and ALFAPT.
struct AirportState {};

// Start airport IAPT: clear the accumulators in *st and set its ALFAPT to ALPHA(IAPT).
void airport_start(const RunTables& run, int IAPT, AirportState& st);

// Price the period P of airport IAPT, whose counts sum to TRAFSUM != 0, at capacity CAPAC, and
// write its records (the period line on unit 2, solver trace on unit 7, console lines). Returns
// ok, or the failure that ends the run: a write failure, or halt after a stopping message.
IoStatus period_with_traffic(const RunTables& run, int IAPT, const PeriodRecord& P, double CAPAC,
                             double TRAFSUM, AirportState& st);

// End airport IAPT after its last period: its largest category share and its summary line on
// unit 3. Returns ok or the failure that ends the run.
IoStatus airport_end(const RunTables& run, int IAPT, AirportState& st);
