// The run kept to its exit statuses whatever the machine refuses it: memory that runs out and
// threads that cannot be had end the run with status 1, a diagnostic and its run log line.
#pragma once

#include <string>

#include "input/run_tables.h"
#include "run/provenance.h"

// What the run was doing when it was stopped, told from its record: "reading the input tables",
// "opening the output files" or "processing airport MIH (MIH2005.dat)".
std::string run_activity(const RunRecord& rec);

// Stop the run because the machine refused it `what` ("not enough memory", "no thread could be
// started: ..."): the diagnostic "rwytoll: WHAT while ACTIVITY; the run stops" on standard error,
// the run log's line when the run gets one, the output channels written out, status 1.
[[noreturn]] void stop_for_limit(RunRecord& rec, const std::string& what);

// Every input file the run of T reads: the four tables and the traffic file of each airport of
// its range, in the order it reads them.
std::vector<std::string> run_input_files(const RunTables& T);
