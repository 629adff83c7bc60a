// The run driver: the whole program from its command-line arguments to its exit status.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "input/run_tables.h"
#include "input/traffic.h"
#include "records/status.h"

// Run rwytoll in the working directory on `args` (the arguments after the program name) and
// return the exit status: 0 at the normal end, 2 for a run string that set-up refuses. A failure
// of input or output ends the process through stop_run with status 1.
int run_rwytoll(std::span<const std::string> args);

// What the airport loop hands to the pricing model. The run passes the functions of
// model/period.h; tests may pass their own.
struct ModelCalls {
  std::function<void(int IAPT)> airport_start;
  std::function<IoStatus(int IAPT, const PeriodRecord& P, double CAPAC, double TRAFSUM)> period;
  std::function<IoStatus(int IAPT)> airport_end;
};

// Process airport IAPT of T: the console line "processing airport " + code, its traffic file on
// unit 1, exactly 35,040 period reads, each period whose counts sum to non-zero handed to
// model.period, then model.airport_end. Returns the first failure, which ends the airport there.
IoStatus run_airport(const RunTables& T, int IAPT, const ModelCalls& model);
