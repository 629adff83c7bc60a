#include "run/driver.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "input/capacity.h"
#include "input/reference.h"
#include "model/rules.h"
#include "records/channels.h"
#include "records/stop.h"
#include "run/airport.h"
#include "run/provenance.h"
#include "run/setup.h"
#include "run/threads.h"

namespace {

// A batch closes after this many periods with traffic or this many records, whichever comes
// first: periods without traffic cost next to nothing, so a batch holds few of the expensive ones.
constexpr std::size_t kTrafficPerBatch = 4;
constexpr int kRecordsPerBatch = 1024;

struct Item {
  PeriodInputs in;
  PeriodResult r;
};

// Consecutive period records of an airport: the periods with traffic among them, and the read
// failure that ended the batch, if any. A failure travels in its batch after the periods read
// before it, so that it is met in period order.
struct Batch {
  std::vector<Item> items;
  int records = 0;  // records read without failure, with or without traffic
  IoStatus failure;
};

}  // namespace

void init_period_loop(PeriodLoop& loop, int threads) {
  if (threads > 0)
    loop.arena.initialize(threads);
  else
    loop.arena.initialize();
  const int slots = loop.arena.max_concurrency();
  loop.tokens = 4 * static_cast<std::size_t>(slots);
  loop.contexts.clear();
  for (int n = 0; n < slots; ++n) loop.contexts.push_back(std::make_unique<PeriodLoop::Slot>());
}

IoStatus run_airport(const RunTables& T, int IAPT, const ModelCalls& model, PeriodLoop& loop) {
  static const Layout kProcessing = make_layout("(\"processing airport \",A3)");
  const std::string& code = T.ref.APTCODE[IAPT];
  progress_clear(loop.progress);
  IoStatus st = write_record(CONSOLE, kProcessing, {code});
  if (st.ok()) st = open_traffic(code);
  if (!st.ok()) return st;
  const AirportInputs* ap = model.airport_start(IAPT);
  progress_airport(loop.progress, code);

  int left = NPERIOD;             // records still to read; the reading stage's own
  IoStatus failure;               // the first failure in period order; the applying stage's own
  std::atomic<bool> stop{false};  // set by the applying stage once `failure` is set
  namespace tbb = oneapi::tbb;
  auto read = [&](tbb::flow_control& fc) -> Batch* {
    if (left == 0 || stop.load(std::memory_order_acquire)) {
      fc.stop();
      return nullptr;
    }
    auto b = std::make_unique<Batch>();
    while (left > 0 && b->items.size() < kTrafficPerBatch && b->records < kRecordsPerBatch) {
      PeriodRecord P;
      IoStatus s = read_period(P);
      if (!s.ok()) {
        b->failure = std::move(s);
        left = 0;  // nothing is read after a failure
        break;
      }
      --left;
      ++b->records;
      double CAPAC = static_cast<double>(capacity_of(T.cap, code));
      const double TRAFSUM = category_total(P.TRAF);
      if (!period_has_traffic(TRAFSUM)) continue;  // no model step, no accumulator, no line
      b->items.push_back(Item{PeriodInputs{ap, CAPAC, T.ELAST, P, TRAFSUM}, PeriodResult{}});
    }
    return b.release();
  };
  auto compute = [&](Batch* b) -> Batch* {
    // A batch met after the stop comes after the failure and is never applied.
    if (stop.load(std::memory_order_acquire)) return b;
    const int slot = tbb::this_task_arena::current_thread_index();
    NumContext& ctx = loop.contexts[static_cast<std::size_t>(slot)]->ctx;
    for (Item& it : b->items) {
      model.compute(it.in, ctx, it.r);
      if (it.r.stopped) {
        // The run ends at this period, unless an earlier one fails first; that earlier period
        // may still be computed with this context, which the stop left in the middle of a
        // routine. A fresh context computes it as the run's own would (the error state's
        // settings differ only for types no search posts, the searches reseed the generator).
        ctx = NumContext{};
        break;
      }
    }
    return b;
  };
  auto apply = [&](Batch* raw) {
    std::unique_ptr<Batch> b(raw);
    if (!failure.ok()) return;
    std::int64_t traffic = 0;
    for (const Item& it : b->items) {
      if (!it.r.console.empty()) progress_clear(loop.progress);
      IoStatus s = model.apply(IAPT, it.in.rec, it.r);
      if (!s.ok()) {
        failure = std::move(s);
        break;
      }
      ++traffic;
    }
    if (failure.ok() && !b->failure.ok()) failure = b->failure;
    if (!failure.ok()) stop.store(true, std::memory_order_release);
    progress_periods(loop.progress, failure.ok() ? b->records : 0, traffic);
  };
  loop.arena.execute([&] {
    tbb::parallel_pipeline(loop.tokens, tbb::make_filter<void, Batch*>(tbb::filter_mode::serial_in_order, read) &
                                            tbb::make_filter<Batch*, Batch*>(tbb::filter_mode::parallel, compute) &
                                            tbb::make_filter<Batch*, void>(tbb::filter_mode::serial_in_order, apply));
  });
  if (!failure.ok()) return failure;
  return model.airport_end(IAPT);
}

int run_rwytoll(std::span<const std::string> args) {
  if (int st = answer_options(args); st >= 0) return st;
  RunRecord rec;  // the run's line in the run log (run/provenance.h)
  record_start(rec);
  // The thread count is settled before any file is touched.
  int threads = 1;
  std::string bad_threads = thread_count(std::getenv("RWYTOLL_THREADS"), available_cores(), &threads);
  if (!bad_threads.empty()) {
    std::fputs(bad_threads.c_str(), stderr);
    return 2;
  }
  namespace tbb = oneapi::tbb;
  // The limit lets an arena of more threads than cores have them; the arena sets the count.
  tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  auto loop = std::make_unique<PeriodLoop>();
  init_period_loop(*loop, threads);
  auto or_stop = [&loop, &rec](const IoStatus& st) {
    if (st.ok()) return;
    progress_clear(loop->progress);
    log_stop(rec, st);
    stop_run(st);
  };

  auto T = std::make_unique<RunTables>();
  or_stop(load_capacity(T->cap));
  or_stop(load_reference(T->ref));
  // The built-in coefficient tables are constants (input/builtin.h).
  for (const char* f : {CAPACITY_FILE, ALPHA_FILE, PCTBUS_FILE, ACINFO_FILE}) record_input(rec, f);

  GETCL(T->RUNSTR, args);
  or_stop(read_run_string(T->RUNSTR, T->ELAST, T->IAPT1, T->IAPT2));
  std::string refusal = run_refusal(T->ELAST, T->IAPT1, T->IAPT2);
  if (!refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return 2;
  }
  or_stop(open_output_channels(T->RUNSTR));
  rec.run_string = T->RUNSTR;
  rec.threads = threads;
  or_stop(open_run_log(rec));

  auto state = std::make_unique<AirportState>();
  const RunTables& run = *T;
  ModelCalls model{
      [&](int IAPT) {
        airport_start(run, IAPT, *state);
        return &state->ap;
      },
      compute_period,
      [&](int, const PeriodRecord& P, const PeriodResult& r) {
        if (r.stopped) rec.halt_message = r.console;
        return apply_result(P, r, *state);
      },
      [&](int) { return airport_end(*state); },
  };
  const int airports = T->IAPT2 - T->IAPT1 + 1;
  progress_start(loop->progress, airports > 0 ? airports : 0);
  for (int n = 0; n < airports; ++n) {
    record_input(rec, traffic_file_name(run.ref.APTCODE[T->IAPT1 + n]));
    or_stop(run_airport(run, T->IAPT1 + n, model, *loop));
  }
  progress_clear(loop->progress);

  for (int unit : {INPUT_UNIT, PERIOD_UNIT, SUMMARY_UNIT}) or_stop(close_channel(unit));
  // Unit 7 and the console are written out and closed at the end of the process.
  or_stop(close_all_channels());
  IoStatus logged = log_end(rec);
  if (!logged.ok()) {
    std::fprintf(stderr, "%s\n", diagnostic(logged).c_str());
    return 1;
  }
  return 0;
}
