// Periods with traffic per second of the pricing model on the periods of the sample data set, on
// one thread: the rate behind the run-time estimate of rwytoll-check.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "input/run_tables.h"
#include "input/traffic.h"
#include "model/airport.h"
#include "model/period.h"
#include "records/channels.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAirports = 3;          // sample airports 1..3
constexpr int kPeriodsEach = 700;     // periods with traffic kept per airport, spread over the year
constexpr double kElast = -1.5;       // the demo's elasticity

// The sample's airports and their periods with traffic, each pointing at its airport's data.
struct Sample {
  std::unique_ptr<RunTables> tables = std::make_unique<RunTables>();
  std::vector<AirportInputs> ap = std::vector<AirportInputs>(kAirports + 1);  // airports 1..3
  std::vector<PeriodInputs> periods;
};

// Generate the sample data with rwytoll-sample, which is built beside this benchmark, and read
// its periods with traffic as the run does.
const Sample& sample() {
  static const Sample s = [] {
    Sample out;
    const fs::path self = fs::read_symlink("/proc/self/exe");
    std::string dir = (fs::temp_directory_path() / "rwytoll-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) std::abort();
    const std::string cmd = "'" + (self.parent_path() / "rwytoll-sample").string() + "' --out '" + dir +
                            "' --seed 1 --airports 1-" + std::to_string(kAirports) +
                            " --traffic-periods " + std::to_string(kPeriodsEach) + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "bench_period: %s failed\n", cmd.c_str());
      std::abort();
    }
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    bool ok = load_capacity(out.tables->cap).ok() && load_reference(out.tables->ref).ok();
    for (int k = 1; ok && k <= kAirports; ++k) {
      const std::string& code = out.tables->ref.APTCODE[k];
      const AirportInputs* ap = &out.ap[static_cast<std::size_t>(k)];
      airport_inputs(*out.tables, k, out.ap[static_cast<std::size_t>(k)]);
      const double CAPAC = static_cast<double>(capacity_of(out.tables->cap, code));
      ok = open_traffic(code).ok();
      PeriodRecord P;
      for (int n = 0; ok && n < NPERIOD; ++n) {
        ok = read_period(P).ok();
        double TRAFSUM = 0;
        for (double c : P.TRAF) TRAFSUM += c;
        if (ok && TRAFSUM != 0)
          out.periods.push_back(PeriodInputs{ap, CAPAC, kElast, P, TRAFSUM});
      }
    }
    close_channel(INPUT_UNIT);
    fs::current_path(cwd);
    fs::remove_all(dir);
    if (!ok || out.periods.empty()) {
      std::fprintf(stderr, "bench_period: cannot read the sample data\n");
      std::abort();
    }
    return out;
  }();
  return s;
}

// The sample's periods with traffic in run order, airport by airport, per iteration.
void BM_Period(benchmark::State& state) {
  const Sample& s = sample();
  NumContext ctx;
  PeriodResult r;
  for (auto _ : state) {
    for (const PeriodInputs& p : s.periods) {
      r = PeriodResult{};
      compute_period(p, ctx, r);
      benchmark::DoNotOptimize(r.FATOM);
    }
  }
  state.counters["periods_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<std::int64_t>(s.periods.size())),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Period)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
