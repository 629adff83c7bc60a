#include "run/driver.h"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_pipeline.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "input/capacity.h"
#include "input/reference.h"
#include "model/rules.h"
#include "records/channels.h"
#include "records/own_files.h"
#include "records/stop.h"
#include "run/airport.h"
#include "run/limits.h"
#include "run/provenance.h"
#include "run/setup.h"
#include "run/threads.h"

namespace {

// A batch closes after this many periods with traffic or this many records, whichever comes
// first: periods without traffic cost next to nothing, so a batch holds few of the expensive ones.
constexpr std::size_t kTrafficPerBatch = 4;
constexpr int kRecordsPerBatch = 1024;

// A period with traffic in its batch. Its result is computed into `r`, or into `kept` in the
// airport's store when it is the first of its kind, or is not computed at all when it takes
// `reused`, the result of an earlier period of the airport with the same inputs.
struct Item {
  PeriodInputs in;
  PeriodResult r;
  PeriodResult* kept = nullptr;
  const PeriodResult* reused = nullptr;
  PeriodResult& computed() { return kept != nullptr ? *kept : r; }
  const PeriodResult& result() const { return reused != nullptr ? *reused : kept != nullptr ? *kept : r; }
};

// Consecutive period records of an airport: the periods with traffic among them, and the read
// failure that ended the batch, if any. A failure travels in its batch after the periods read
// before it, so that it is met in period order.
struct Batch {
  std::vector<Item> items;
  int records = 0;  // records read without failure, with or without traffic
  IoStatus failure;
};

// Applied batches go back to the reading stage, so that the pipeline runs in memory it already
// has: a batch made on one thread and freed on another has the allocator take locks and grow and
// trim its heaps, system calls that would cost more than the reading itself.
struct BatchPool {
  std::mutex m;
  std::vector<std::unique_ptr<Batch>> free;

  std::unique_ptr<Batch> take() {
    std::unique_ptr<Batch> b;
    {
      std::lock_guard<std::mutex> lock(m);
      if (!free.empty()) {
        b = std::move(free.back());
        free.pop_back();
      }
    }
    if (!b) return std::make_unique<Batch>();
    b->items.clear();
    b->records = 0;
    b->failure = IoStatus{};
    return b;
  }
  void give(std::unique_ptr<Batch> b) {
    std::lock_guard<std::mutex> lock(m);
    free.push_back(std::move(b));
  }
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
  clear_store(loop.store);

  int left = NPERIOD;             // records still to read; the reading stage's own
  IoStatus failure;               // the first failure in period order; the applying stage's own
  std::atomic<bool> stop{false};  // set by the applying stage once `failure` is set
  BatchPool pool;
  namespace tbb = oneapi::tbb;
  auto read = [&](tbb::flow_control& fc) -> Batch* {
    if (left == 0 || stop.load(std::memory_order_acquire)) {
      fc.stop();
      return nullptr;
    }
    std::unique_ptr<Batch> b = pool.take();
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
      Item& it = b->items.emplace_back(Item{PeriodInputs{ap, CAPAC, T.ELAST, P, TRAFSUM}, PeriodResult{}});
      if (loop.reuse) it.reused = reuse_or_keep(loop.store, it.in, &it.kept);
    }
    return b.release();
  };
  auto compute = [&](Batch* b) -> Batch* {
    // A batch met after the stop comes after the failure and is never applied.
    if (stop.load(std::memory_order_acquire)) return b;
    const int slot = tbb::this_task_arena::current_thread_index();
    NumContext& ctx = loop.contexts[static_cast<std::size_t>(slot)]->ctx;
    for (Item& it : b->items) {
      if (it.reused != nullptr) continue;
      PeriodResult& r = it.computed();
      model.compute(it.in, ctx, r);
      if (r.stopped) {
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
    struct Back {  // the batch goes back to the pool however the applying ends
      BatchPool& pool;
      std::unique_ptr<Batch> b;
      ~Back() { pool.give(std::move(b)); }
    } back{pool, std::unique_ptr<Batch>(raw)};
    Batch* b = back.b.get();
    if (!failure.ok()) return;
    std::int64_t traffic = 0;
    PeriodResult restamped;
    for (const Item& it : b->items) {
      const PeriodResult* r = &it.result();
      if (!r->console.empty()) {
        progress_clear(loop.progress);
        // A reused result's search diagnostics carry the stamps of the period it was computed
        // for: this period's own take their place.
        if (it.reused != nullptr && (r->search_line_at[0] >= 0 || r->search_line_at[1] >= 0)) {
          restamped = *r;
          restamped.console = console_for(*r, ap->code, it.in.rec);
          r = &restamped;
        }
      }
      IoStatus s = model.apply(IAPT, it.in.rec, *r);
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
  loop.reused += loop.store.reused;
  clear_store(loop.store);
  if (!failure.ok()) return failure;
  return model.airport_end(IAPT);
}

int run_steps(std::span<const std::string> args, RunRecord& rec) {
  if (int st = answer_options(args); st >= 0) return st;
  record_start(rec);
  // The thread count and the reuse setting are settled before any file is touched.
  int threads = 1;
  std::string bad_setting = thread_count(std::getenv("RWYTOLL_THREADS"), available_cores(), &threads);
  bool reuse = true;
  if (bad_setting.empty()) bad_setting = reuse_setting(std::getenv("RWYTOLL_REUSE"), &reuse);
  if (!bad_setting.empty()) {
    std::fputs(bad_setting.c_str(), stderr);
    return 2;
  }
  threads = startable_threads(threads);
  namespace tbb = oneapi::tbb;
  // The limit lets an arena of more threads than cores have them; the arena sets the count.
  tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  auto loop = std::make_unique<PeriodLoop>();
  init_period_loop(*loop, threads);
  loop->reuse = reuse;
  auto or_stop = [&loop, &rec](const IoStatus& st) {
    if (st.ok()) return;
    progress_clear(loop->progress);
    log_stop(rec, st);
    stop_run(st);
  };

  auto T = std::make_unique<RunTables>();
  or_stop(load_capacity(T->cap));
  or_stop(load_reference(T->ref));

  std::string refusal;
  if (!command_run_string(args, T->ref.APTCODE, &T->RUNSTR, &refusal)) {
    std::fputs(refusal.c_str(), stderr);
    return 2;
  }
  const IoStatus read = read_run_string(T->RUNSTR, T->ELAST, T->IAPT1, T->IAPT2);
  // Notices go before the run's own diagnostics, on standard error.
  std::fputs(run_string_notice(args, T->RUNSTR, read.ok(), T->ELAST, T->IAPT1, T->IAPT2, T->ref.APTCODE).c_str(),
             stderr);
  or_stop(read);
  refusal = run_refusal(T->ELAST, T->IAPT1, T->IAPT2);
  if (!refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return 2;
  }
  const EarlierResults earlier = earlier_results(T->RUNSTR, T->IAPT1, T->IAPT2, T->ref.APTCODE);
  std::fputs(earlier_results_text(earlier, T->RUNSTR, "rwytoll: notice: ").c_str(), stderr);
  or_stop(open_output_channels(T->RUNSTR));
  or_stop(refuse_shared_files(run_input_files(*T), RUN_LOG, RUN_LOG_UNIT));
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
