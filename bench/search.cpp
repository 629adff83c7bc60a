// Timing of the bounded complex search on a period-like objective of 24 categories.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/numeric/search_reference.h"
#include "numeric/search.h"
#include "period_like.h"

namespace {

constexpr double kFtol = 1.0000000116860974e-07;
constexpr int kLimit = 5000000;

// Points inside the period's box at which the objective is timed: the observed counts scaled.
std::vector<std::array<double, 24>> sample_points(const PeriodLike& p) {
  std::vector<std::array<double, 24>> pts;
  for (int s = 0; s < 64; ++s) {
    std::array<double, 24> x{};
    for (int j = 0; j < 24; ++j) x[j] = p.xobs[j] * (0.25 + 0.05 * ((s * 7 + j) % 40));
    pts.push_back(x);
  }
  return pts;
}

void BM_Objective(benchmark::State& state) {
  const PeriodLike p = make_period_like(static_cast<int>(state.range(0)));
  const auto pts = sample_points(p);
  std::size_t k = 0;
  for (auto _ : state) {
    double f;
    p(24, pts[k].data(), f);
    benchmark::DoNotOptimize(f);
    k = (k + 1) & 63;
  }
  state.counters["ns_per_eval"] =
      benchmark::Counter(static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One whole search per benchmark iteration. The iteration count of the search comes from the
// plain form, which takes exactly the same steps (the tests prove it bit for bit).
template <bool kPlain>
void run_search(benchmark::State& state) {
  const PeriodLike p = make_period_like(static_cast<int>(state.range(0)));
  std::vector<double> start(p.xobs.begin(), p.xobs.end());
  std::vector<double> lo(p.xlo.begin(), p.xlo.end()), hi(p.xhi.begin(), p.xhi.end());
  PeriodLike probe = p;
  const ReferenceResult ref = reference_search(probe, 24, start, lo, hi, kFtol, kLimit);
  NumContext ctx;
  int neval = 0;
  for (auto _ : state) {
    if constexpr (kPlain) {
      PeriodLike obj = p;
      ReferenceResult r = reference_search(obj, 24, start, lo, hi, kFtol, kLimit);
      neval = r.neval;
      benchmark::DoNotOptimize(r.f);
    } else {
      int n = 24, ibtype = 0;
      double ftol = kFtol, fbest;
      double xbest[24];
      neval = kLimit;
      DBCPOL(ctx, p, n, start.data(), ibtype, lo.data(), hi.data(), ftol, neval, xbest, fbest);
      benchmark::DoNotOptimize(fbest);
    }
  }
  if (neval != ref.neval) state.SkipWithError("the search and its plain form disagree");
  const double runs = static_cast<double>(state.iterations());
  const auto per = benchmark::Counter::kIsRate | benchmark::Counter::kInvert;
  state.counters["evals"] = ref.neval;
  state.counters["iters"] = ref.iterations;
  state.counters["ns_per_iter"] = benchmark::Counter(runs * ref.iterations, per);
  state.counters["ns_per_eval"] = benchmark::Counter(runs * ref.neval, per);
}

void BM_Search(benchmark::State& state) { run_search<false>(state); }
void BM_SearchPlain(benchmark::State& state) { run_search<true>(state); }

}  // namespace

BENCHMARK(BM_Objective)->Arg(5)->Arg(24);
BENCHMARK(BM_Search)->Arg(5)->Arg(24)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchPlain)->Arg(5)->Arg(24)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
