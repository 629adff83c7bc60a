// The run driver: the whole program from its command-line arguments to its exit status.
#pragma once

#include <oneapi/tbb/task_arena.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "input/run_tables.h"
#include "input/traffic.h"
#include "model/period.h"
#include "numeric/context.h"
#include "records/status.h"
#include "run/progress.h"
#include "run/reuse.h"

// Run rwytoll in the working directory on `args` (the arguments after the program name) and
// return the exit status: 0 at the normal end and after --help or --version, 2 for a run string
// that set-up refuses, a named form it cannot build, an unknown option (run/setup.h), an
// RWYTOLL_THREADS that is not a thread count (run/threads.h) or an RWYTOLL_REUSE other than 0 or 1
// (run/reuse.h). Before the first airport, standard error has the notices of run/setup.h: a run
// string that reads otherwise than its arguments look, and earlier results of the run's airports in
// its summary file. A failure of input or output, or a stop of the numerical routines, ends the
// process through stop_run with status 1. A run that opened its output files appends its line to
// the run log (run/provenance.h) at its end or stop; when that line cannot be written the status
// is 1.
// Memory or threads that run out stop the run the same way (run/limits.h), never with an abort.
int run_rwytoll(std::span<const std::string> args);

// run_rwytoll's steps, with the run's record `rec` kept by the caller; exceptions of memory and
// threads pass through to it.
struct RunRecord;
int run_steps(std::span<const std::string> args, RunRecord& rec);

// What the airport loop hands to the pricing model. The run passes the functions of
// run/airport.h and model/period.h; tests may pass their own.
struct ModelCalls {
  // Start airport IAPT; returns its data for the periods' inputs, kept until the airport's end.
  std::function<const AirportInputs*(int IAPT)> airport_start;
  // Compute a period with traffic into *r (a fresh result) with the calling thread's context.
  // Called from several threads at once for different periods; must not touch the channels.
  std::function<void(const PeriodInputs& in, NumContext& ctx, PeriodResult& r)> compute;
  // Apply a computed period: called in period order, one call at a time. A failure ends the
  // airport and the run.
  std::function<IoStatus(int IAPT, const PeriodRecord& P, const PeriodResult& r)> apply;
  std::function<IoStatus(int IAPT)> airport_end;
};

// How the periods of an airport run: a pipeline that reads batches of period records on one
// thread, computes their periods with traffic on any thread, and applies them in period order.
struct PeriodLoop {
  oneapi::tbb::task_arena arena;  // the threads of the pipeline
  std::size_t tokens = 0;         // batches in flight at most
  // One numerical context per thread slot of the arena (this_task_arena::current_thread_index),
  // kept for the whole run, each a heap object of its own aligned to 128 bytes so that computing
  // threads never write to a shared cache line.
  struct alignas(128) Slot {
    NumContext ctx;
  };
  std::vector<std::unique_ptr<Slot>> contexts;
  Progress progress;  // drawn by the applying stage
  // Whether a period with the same inputs as an earlier one of its airport takes that one's
  // result instead of being computed (run/reuse.h), the results kept for the airport in progress,
  // and the periods so far that took one.
  bool reuse = false;
  PeriodStore store;
  std::int64_t reused = 0;
};

// Set *loop up for `threads` threads (0: all cores): its arena, four batches in flight per
// thread and the contexts.
void init_period_loop(PeriodLoop& loop, int threads);

// Process airport IAPT of T: the console line "processing airport " + code, its traffic file on
// unit 1, exactly 35,040 period reads, each period whose counts sum to non-zero computed by
// model.compute (at the capacity of the code and the run's elasticity T.ELAST) and applied by
// model.apply in period order, then model.airport_end. Returns the
// first failure in period order (a read, an apply or the end), after everything before it has
// been applied and nothing after it; the reading stops soon after.
IoStatus run_airport(const RunTables& T, int IAPT, const ModelCalls& model, PeriodLoop& loop);
