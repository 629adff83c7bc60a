// Timing of the period's objective against its pow/exp floor, and of the period's search in the
// program's form against the plain form (plain objective, plain search), with a table of the
// medians and their ratios at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "period_samples.h"
#include "plain_objective.h"
#include "search_reference.h"
#include "model/objective.h"
#include "model/period.h"
#include "numeric/context.h"

namespace {

constexpr double kFtol = 1.0000000116860974e-07;
constexpr int kLimit = 5000000;
constexpr int kRepetitions = 9;

// A prepared period of a sample airport with traffic in `active` of the 24 categories (counts 1
// to 9 in categories 1, 6, 11, ... wrapping), elasticity -1.5, first search (mode 0).
struct BenchPeriod {
  PricingState st;
  CatVec XLOWER{}, XUPPER{}, XOBS{};
};

BenchPeriod bench_period(int active) {
  SamplePeriod p = sample_period(1, false);
  p.in.rec.TRAF = {};
  p.in.TRAFSUM = 0;
  for (int a = 0; a < active; ++a) p.in.rec.TRAF[(5 * a) % 24] = 1 + (3 * a + 2) % 9;
  for (double t : p.in.rec.TRAF) p.in.TRAFSUM = p.in.TRAFSUM + t;
  BenchPeriod b;
  PeriodResult out;
  prepare_period(inputs_at(p, -1.5), b.st, b.XLOWER, b.XUPPER, out);
  b.st.MODE = 0;
  prepare_benefit(b.st);
  b.XOBS = p.in.rec.TRAF;
  return b;
}

// Points inside the period's box at which the objective is timed: the observed counts scaled.
std::vector<CatVec> sample_points(const BenchPeriod& b) {
  std::vector<CatVec> pts;
  for (int s = 0; s < 64; ++s) {
    CatVec x{};
    for (int j = 0; j < 24; ++j) x[j] = b.XOBS[j] * (0.25 + 0.05 * ((s * 7 + j) % 40));
    pts.push_back(x);
  }
  return pts;
}

using Clock = std::chrono::steady_clock;

double ns_since(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

// The objective as the program's search calls it, its floor (the pow calls of the benefit and the
// exp call of the delay factor alone, on the same arguments) and the plain objective, timed in
// turn over the same 64 points in every benchmark iteration, so that a load on the machine weighs
// on all three alike.
void BM_Objective(benchmark::State& state) {
  const BenchPeriod b = bench_period(static_cast<int>(state.range(0)));
  const PricingState& st = b.st;
  const SearchObjective obj = search_objective(st, b.XLOWER, b.XUPPER, b.XOBS);
  const auto pts = sample_points(b);
  std::vector<double> exponent;
  for (const CatVec& x : pts) {
    double Q = 0;
    for (double v : x) Q = Q + v;
    exponent.push_back(Q * st.ALFAPT / st.CAPAC);
  }
  double t_obj = 0, t_floor = 0, t_plain = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for (const CatVec& x : pts) {
      double f;
      obj(24, x.data(), f);
      benchmark::DoNotOptimize(f);
    }
    t_obj += ns_since(t0);
    t0 = Clock::now();
    for (std::size_t k = 0; k < pts.size(); ++k) {
      const double* x = pts[k].data();
      double s = std::exp(exponent[k]);
      for (int a = 0; a < st.NBACT; ++a) s = s + std::pow(x[st.IBACT[a]], st.BEXP);
      benchmark::DoNotOptimize(s);
    }
    t_floor += ns_since(t0);
    t0 = Clock::now();
    for (const CatVec& x : pts) {
      double f;
      plain_XXNB(st, x.data(), f);
      benchmark::DoNotOptimize(f);
    }
    t_plain += ns_since(t0);
  }
  const double evals = static_cast<double>(state.iterations()) * static_cast<double>(pts.size());
  state.counters["ns_per_eval"] = t_obj / evals;
  state.counters["floor_ns"] = t_floor / evals;
  state.counters["plain_ns"] = t_plain / evals;
  state.counters["over_floor"] = t_obj / t_floor;
}

// In every benchmark iteration, kFastRuns whole searches in the program's form and one in the
// plain form (plain objective, plain search), timed apart, so that a load on the machine weighs
// on both alike while the fast form runs mostly warm. The iteration count of the search comes
// from the plain form, which takes exactly the same steps (the tests prove it bit for bit).
constexpr int kFastRuns = 4;

void BM_Search(benchmark::State& state) {
  BenchPeriod b = bench_period(static_cast<int>(state.range(0)));
  const std::vector<double> start(b.XOBS.begin(), b.XOBS.end());
  const std::vector<double> lo(b.XLOWER.begin(), b.XLOWER.end());
  const std::vector<double> hi(b.XUPPER.begin(), b.XUPPER.end());
  PlainObjective plain{&b.st};
  const ReferenceResult ref = reference_search(plain, 24, start, lo, hi, kFtol, kLimit);
  NumContext ctx;
  double t_fast = 0, t_plain = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    for (int run = 0; run < kFastRuns; ++run) {
      CatVec xopt;
      double fopt;
      int neval = kLimit;
      optimal_search(ctx, b.st, b.XOBS, b.XLOWER, b.XUPPER, neval, xopt, fopt);
      benchmark::DoNotOptimize(fopt);
      if (neval != ref.neval) state.SkipWithError("the search and its plain form disagree");
    }
    t_fast += ns_since(t0);
    t0 = Clock::now();
    const ReferenceResult r = reference_search(plain, 24, start, lo, hi, kFtol, kLimit);
    benchmark::DoNotOptimize(r.f);
    t_plain += ns_since(t0);
  }
  const double iters = static_cast<double>(state.iterations()) * ref.iterations;
  state.counters["evals"] = ref.neval;
  state.counters["iters"] = ref.iterations;
  state.counters["ns_per_iter"] = t_fast / (kFastRuns * iters);
  state.counters["plain_ns"] = t_plain / iters;
  state.counters["speedup"] = kFastRuns * t_plain / t_fast;
}

// The console report, keeping the median of every counter by benchmark name and argument.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> median;  // "BM_Search/5 speedup" -> value
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.aggregate_name != "median") continue;
      for (const auto& [name, c] : r.counters) {
        median[r.run_name.function_name + "/" + r.run_name.args + " " + name] = c.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

const int kActive[] = {5, 12, 24};

void summary(const MedianReporter& rep) {
  auto get = [&](const std::string& name, int active, const char* counter) {
    auto it = rep.median.find(name + "/" + std::to_string(active) + " " + counter);
    return it == rep.median.end() ? NAN : it->second;
  };
  std::printf(
      "\nMedians of %d repetitions; a period of a sample airport at elasticity -1.5 whose traffic\n"
      "is in the given number of the 24 categories (the other ones held at 0):\n\n",
      kRepetitions);
  std::printf("%-8s | %10s %10s %10s %7s | %10s %10s %7s\n", "active", "objective", "pow+exp", "plain", "ratio",
              "search", "plain", "ratio");
  std::printf("%-8s | %10s %10s %10s %7s | %10s %10s %7s\n", "", "ns/eval", "ns/eval", "ns/eval", "<=1.3", "ns/iter",
              "ns/iter", ">=3.5");
  for (int a : kActive) {
    std::printf("%-8d | %10.1f %10.1f %10.1f %7.2f | %10.1f %10.1f %7.2f\n", a, get("BM_Objective", a, "ns_per_eval"),
                get("BM_Objective", a, "floor_ns"), get("BM_Objective", a, "plain_ns"),
                get("BM_Objective", a, "over_floor"), get("BM_Search", a, "ns_per_iter"),
                get("BM_Search", a, "plain_ns"), get("BM_Search", a, "speedup"));
  }
}

}  // namespace

BENCHMARK(BM_Objective)->Arg(5)->Arg(12)->Arg(24)->Repetitions(kRepetitions)->ReportAggregatesOnly();
BENCHMARK(BM_Search)
    ->Arg(5)
    ->Arg(12)
    ->Arg(24)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MedianReporter rep;
  benchmark::RunSpecifiedBenchmarks(&rep);
  summary(rep);
  benchmark::Shutdown();
  return 0;
}
