// The run log: one line per run beside the output files, saying what produced them.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/run_log.h"
#include "records/status.h"

// What the run log will say about the run in progress.
struct RunRecord {
  std::chrono::system_clock::time_point start{};
  std::string run_string;
  int threads = 0;
  std::vector<InputDigest> inputs;  // in the order the run read them (settle_inputs)
  std::string halt_message;         // the console text of a stop of the numerical routines
  bool logged = false;              // the run gets a line: its output files are open
};

// Begin the record of a run: its start time is now.
void record_start(RunRecord& r);

// Take into r.inputs every file the run's read channel has read so far, with the size and digest
// of the very bytes read (records/channels.h), or why it could not be read.
void settle_inputs(RunRecord& r);

// The run's line (of the inputs settled so far), ending in '\n': one JSON object (ASCII only; bytes above 127 of the
// run string or a name are written as \u0080 to \u00ff, one per byte) with the fields "program" ("rwytoll"), "version",
// "build", "start", "end" (UTC, e.g. "2026-12-21T02:50:00.123Z"), "status" (the exit status), "diagnostic" (present
// when the run stopped), "run_string", "threads", "host", "pid", "dir" (the working folder) and "inputs" (objects of
// "file", "size", "sha256" or "error").
std::string run_line(const RunRecord& r, int status, std::string_view diagnostic,
                     std::chrono::system_clock::time_point end);

// Create RUN_LOG if it is missing (the run then stops before its work if it cannot be written)
// and note that the run gets a line: its output files are open.
IoStatus open_run_log(RunRecord& r);

// The run stops because of `st`: when it gets a line, append it with status 1 and the stopping
// diagnostic (for a stop of the numerical routines their console message); a failure to append
// is said on standard error. Called just before stop_run.
void log_stop(RunRecord& r, const IoStatus& st);

// The run ends normally: append its line with status 0. Returns the failure to append it.
IoStatus log_end(RunRecord& r);

// Append the run's line, ending now, to RUN_LOG in one write under the lock of the output files.
IoStatus append_run_line(RunRecord& r, int status, std::string_view diagnostic);

// A time as the log writes it, e.g. "2026-12-21T02:50:00.123Z".
std::string log_time(std::chrono::system_clock::time_point t);

// `text` as a JSON string with its quotes, ASCII only as run_line writes it.
std::string json_string(std::string_view text);
