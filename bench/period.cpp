// CPU time of the program's period computation against the floor of its pow and exp calls: the
// same calls, with the same arguments, timed in a tight loop on the same core in the same run.
//
//   bench_period [--rounds N] [--only periods|floor|replay]
//
// Over a fixed sample of real periods (every 120th period with traffic of the full sample
// airport-year, airport 1 of seed 1, elasticity -1.5), each round times on one thread, pinned to
// the core it started on:
// - the period: compute_period on every period of the sample, as the run calls it;
// - the searches: the two optimal searches of every period, from its prepared state;
// - the solver: the nonlinear solve inside compute_period (its entry, DNEQNFCore, timed);
// - the floor of each: its pow and exp calls, recorded once, made again in a tight loop.
// It prints the medians per period of the rounds and the ratio actual/floor, which does not
// depend much on the load of the machine (both sides run on the same core, one after the other).
// --only periods runs only compute_period over the sample, --only floor only the floor loop of
// its calls, each for the rounds given, and print the time per period: for profilers (perf stat,
// perf record), which then see one side alone. --only replay times the program with every pow and
// exp call answered from a recording of a first pass (the same path at the cost of a load per
// call): the cost of the program's own code, apart from its calls.
//
// The program's calls to pow, exp and DNEQNFCore reach this benchmark through the link's --wrap:
// each __wrap_NAME jumps through a pointer that holds the library function while timing (one
// direct call and one indirect jump, as the call through the PLT makes it) and a recorder or a
// timer otherwise.
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "input/run_tables.h"
#include "input/traffic.h"
#include "model/airport.h"
#include "model/period.h"
#include "numeric/solver.h"
#include "records/channels.h"

namespace fs = std::filesystem;

// --- the wrapped calls -------------------------------------------------------------------------

#define DNEQNF_CORE _Z10DNEQNFCoreR10NumContextPFvPvPKdPdiES1_RdRiS8_S3_S4_S7_
#define WRAP2(a, b) a##b
#define WRAP(a, b) WRAP2(a, b)

extern "C" {
double __real_pow(double, double);
double __real_exp(double);
void WRAP(__real_, DNEQNF_CORE)(NumContext&, NeqResidualFn, void*, double&, int&, int&, const double*, double*,
                                double&);
}

namespace {

using PowFn = double (*)(double, double);
using ExpFn = double (*)(double);
using SolverFn = void (*)(NumContext&, NeqResidualFn, void*, double&, int&, int&, const double*, double*, double&);

// The pointers sit at the start of a page of their own: every call loads one, and where in a page
// it lies decides whether that load waits on the callee's stack stores (whose page offsets are the
// same in every build), which would otherwise differ from build to build.
alignas(4096) PowFn g_pow = __real_pow;
ExpFn g_exp = __real_exp;
SolverFn g_solver = WRAP(__real_, DNEQNF_CORE);

}  // namespace

// The wrappers and the floor loop start on 64-byte boundaries, so that their code sits the same
// way in every build of this benchmark whatever the program's code before them: the floor then
// does not move with the layout of the rest (by several percent otherwise).
#define ALIGNED_CODE __attribute__((aligned(64)))

extern "C" {
ALIGNED_CODE double __wrap_pow(double x, double y) { return g_pow(x, y); }
ALIGNED_CODE double __wrap_exp(double x) { return g_exp(x); }
void WRAP(__wrap_, DNEQNF_CORE)(NumContext& ctx, NeqResidualFn fn, void* state, double& ERRREL, int& N, int& ITMAX,
                                const double* XBEGIN, double* XROOT, double& RESSQ) {
  g_solver(ctx, fn, state, ERRREL, N, ITMAX, XBEGIN, XROOT, RESSQ);
}
}

namespace {

constexpr int kEvery = 120;      // the sample: every 120th period with traffic of the year
constexpr double kElast = -1.5;  // the macro benchmark's elasticity (run string 15)
constexpr int kDefaultRounds = 9;

double cpu_ns() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The arguments of the pow and exp calls of a stretch of periods, in call order, with the first
// call of each period: period k made the calls pow_at[k] .. pow_at[k + 1] - 1 (and likewise exp).
// For the floor loop the arguments are copied once recorded into page-aligned blocks (pow's two
// side by side): where the vectors happened to land in the heap, which moves with every change of
// the program's allocations, would otherwise change the floor by several percent.
struct Calls {
  std::vector<double> pow_x, pow_y, exp_x;
  std::vector<std::size_t> pow_at{0}, exp_at{0};
  struct PageAligned {
    void operator()(double* p) const { ::operator delete[](p, std::align_val_t(4096)); }
  };
  std::unique_ptr<double[], PageAligned> pow_xy, exp_a;
  void end_period() {
    pow_at.push_back(pow_x.size());
    exp_at.push_back(exp_x.size());
  }
  void freeze() {
    auto block = [](std::size_t n) {
      return std::unique_ptr<double[], PageAligned>(
          static_cast<double*>(::operator new[](std::max<std::size_t>(n, 1) * sizeof(double), std::align_val_t(4096))));
    };
    pow_xy = block(2 * pow_x.size());
    exp_a = block(exp_x.size());
    for (std::size_t i = 0; i < pow_x.size(); ++i) {
      pow_xy[2 * i] = pow_x[i];
      pow_xy[2 * i + 1] = pow_y[i];
    }
    std::copy(exp_x.begin(), exp_x.end(), exp_a.get());
  }
};

// Where the recorder writes: the solver's calls go to *g_solver_calls as well.
Calls* g_into = nullptr;
Calls* g_solver_calls = nullptr;
bool g_in_solver = false;

double record_pow(double x, double y) {
  g_into->pow_x.push_back(x);
  g_into->pow_y.push_back(y);
  if (g_in_solver) {
    g_solver_calls->pow_x.push_back(x);
    g_solver_calls->pow_y.push_back(y);
  }
  return __real_pow(x, y);
}
double record_exp(double x) {
  g_into->exp_x.push_back(x);
  if (g_in_solver) g_solver_calls->exp_x.push_back(x);
  return __real_exp(x);
}
void record_solver(NumContext& ctx, NeqResidualFn fn, void* state, double& ERRREL, int& N, int& ITMAX,
                   const double* XBEGIN, double* XROOT, double& RESSQ) {
  g_in_solver = true;
  WRAP(__real_, DNEQNF_CORE)(ctx, fn, state, ERRREL, N, ITMAX, XBEGIN, XROOT, RESSQ);
  g_in_solver = false;
}

// The answers of the pow and exp calls of a pass over the sample, in call order, for the replay:
// the program then takes the same path with each call answered by a load.
std::vector<double> g_pow_answers, g_exp_answers;
std::size_t g_pow_next = 0, g_exp_next = 0;
double keep_pow(double x, double y) {
  const double v = __real_pow(x, y);
  g_pow_answers.push_back(v);
  return v;
}
double keep_exp(double x) {
  const double v = __real_exp(x);
  g_exp_answers.push_back(v);
  return v;
}
double replay_pow(double, double) { return g_pow_answers[g_pow_next++]; }
double replay_exp(double) { return g_exp_answers[g_exp_next++]; }

double g_solver_ns = 0;
void timed_solver(NumContext& ctx, NeqResidualFn fn, void* state, double& ERRREL, int& N, int& ITMAX,
                  const double* XBEGIN, double* XROOT, double& RESSQ) {
  const double t0 = cpu_ns();
  WRAP(__real_, DNEQNF_CORE)(ctx, fn, state, ERRREL, N, ITMAX, XBEGIN, XROOT, RESSQ);
  g_solver_ns += cpu_ns() - t0;
}

// The floor of period k of a stretch: its calls made again in a tight loop, through the same route
// as the program's, pow first, then exp; adds the CPU time of each to *pow_ns and *exp_ns. The
// results are summed so that none can be left out.
volatile double g_sink = 0;
ALIGNED_CODE void make_calls(const Calls& c, std::size_t k, double* pow_ns, double* exp_ns) {
  double s = 0;
  const double* xy = c.pow_xy.get();
  const double t0 = cpu_ns();
  for (std::size_t i = c.pow_at[k]; i < c.pow_at[k + 1]; ++i) s += std::pow(xy[2 * i], xy[2 * i + 1]);
  const double t1 = cpu_ns();
  const double* e = c.exp_a.get();
  for (std::size_t i = c.exp_at[k]; i < c.exp_at[k + 1]; ++i) s += std::exp(e[i]);
  const double t2 = cpu_ns();
  *pow_ns += t1 - t0;
  *exp_ns += t2 - t1;
  g_sink = g_sink + s;
}

struct Sample {
  std::unique_ptr<RunTables> tables = std::make_unique<RunTables>();
  std::unique_ptr<AirportInputs> ap = std::make_unique<AirportInputs>();
  std::vector<PeriodInputs> periods;
  int with_traffic = 0;
};

// Generate the full sample airport-year with rwytoll-sample, built beside this benchmark, and
// keep every kEvery-th period with traffic.
bool load_sample(Sample& out) {
  const fs::path self = fs::read_symlink("/proc/self/exe");
  std::string dir = (fs::temp_directory_path() / "rwytoll-bench-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) return false;
  const std::string cmd =
      "'" + (self.parent_path() / "rwytoll-sample").string() + "' --out '" + dir + "' --seed 1 --airports 1 >/dev/null";
  bool ok = std::system(cmd.c_str()) == 0;
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  ok = ok && load_capacity(out.tables->cap).ok() && load_reference(out.tables->ref).ok();
  const std::string& code = out.tables->ref.APTCODE[1];
  if (ok) airport_inputs(*out.tables, 1, *out.ap);
  const double CAPAC = static_cast<double>(capacity_of(out.tables->cap, code));
  ok = ok && open_traffic(code).ok();
  for (int n = 0; ok && n < NPERIOD; ++n) {
    PeriodRecord P;
    ok = read_period(P).ok();
    double TRAFSUM = 0;
    for (double c : P.TRAF) TRAFSUM += c;
    if (!ok || TRAFSUM == 0) continue;
    if (out.with_traffic++ % kEvery == 0) out.periods.push_back(PeriodInputs{out.ap.get(), CAPAC, kElast, P, TRAFSUM});
  }
  close_channel(INPUT_UNIT);
  fs::current_path(cwd);
  fs::remove_all(dir);
  return ok && !out.periods.empty();
}

void run_period(const Sample& s, std::size_t k, NumContext& ctx) {
  PeriodResult r;
  compute_period(s.periods[k], ctx, r);
  if (r.stopped) {
    std::fprintf(stderr, "bench_period: a period stopped the run\n");
    std::exit(1);
  }
}

// The two searches of period k, as compute_period makes them; returns the CPU time they took (the
// preparation before them is not counted).
double run_searches(const Sample& s, std::size_t k, NumContext& ctx) {
  const PeriodInputs& p = s.periods[k];
  PricingState st;
  CatVec XLOWER, XUPPER;
  PeriodResult out;
  prepare_period(p, st, XLOWER, XUPPER, out);
  st.MODE = 0;
  prepare_benefit(st);
  const double t0 = cpu_ns();
  optimal_searches(ctx, st, p, XLOWER, XUPPER, out);
  return cpu_ns() - t0;
}

// CPU time of `rounds` passes over the sample's periods, in all and of the fastest pass: on a
// machine shared with other work the fastest is the pass that other work slowed the least, which
// compares builds more steadily than the mean. With `replay` each pass takes the recorded answers
// of the calls from the start.
struct Passes {
  double total = 0, fastest = 0;
};
Passes time_passes(const Sample& s, NumContext& ctx, int rounds, bool replay) {
  Passes p;
  for (int t = 0; t < rounds; ++t) {
    if (replay) g_pow_next = g_exp_next = 0;
    const double r0 = cpu_ns();
    for (std::size_t k = 0; k < s.periods.size(); ++k) run_period(s, k, ctx);
    const double r = cpu_ns() - r0;
    p.total += r;
    if (t == 0 || r < p.fastest) p.fastest = r;
  }
  return p;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string load_average() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = kDefaultRounds;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc &&
               (std::strcmp(argv[i + 1], "periods") == 0 || std::strcmp(argv[i + 1], "floor") == 0 ||
                std::strcmp(argv[i + 1], "replay") == 0)) {
      only = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_period [--rounds N] [--only periods|floor|replay]\n");
      return 2;
    }
  }
  if (rounds < 1) rounds = 1;
  // One core for everything: the program and its floor run where the other ran.
  const int cpu = sched_getcpu();
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("bench_period: sched_setaffinity");

  Sample s;
  if (!load_sample(s)) {
    std::fprintf(stderr, "bench_period: cannot generate or read the sample airport-year\n");
    return 1;
  }
  const std::size_t n = s.periods.size();
  const double np = static_cast<double>(n);
  NumContext ctx;

  if (only == "replay") {
    // The program's own work alone: one pass keeps the answers of its pow and exp calls, and each
    // round makes the same pass with every call answered from them (the same values, so the same
    // path), timed; the difference to --only periods is what the calls cost where they are made.
    g_pow = keep_pow;
    g_exp = keep_exp;
    for (std::size_t k = 0; k < n; ++k) run_period(s, k, ctx);
    g_pow = replay_pow;
    g_exp = replay_exp;
    const Passes p = time_passes(s, ctx, rounds, true);
    std::printf(
        "compute_period with pow and exp answered from a recording: fastest round %.1f us per period "
        "(%d rounds)\n",
        p.fastest / 1e3 / np, rounds);
    return 0;
  }
  if (only == "periods") {
    const Passes p = time_passes(s, ctx, rounds, false);
    std::printf("compute_period: %.1f us per period (%d rounds), fastest round %.1f us\n", p.total / 1e3 / np / rounds,
                rounds, p.fastest / 1e3 / np);
    return 0;
  }

  // The calls of each period and of its searches alone; the solver's calls also apart.
  Calls period_calls, solver_calls, search_calls;
  g_pow = record_pow;
  g_exp = record_exp;
  g_solver = record_solver;
  g_solver_calls = &solver_calls;
  for (std::size_t k = 0; k < n; ++k) {
    g_into = &period_calls;
    run_period(s, k, ctx);
    g_into = &search_calls;
    run_searches(s, k, ctx);
    period_calls.end_period();
    search_calls.end_period();
    solver_calls.end_period();
  }
  g_pow = __real_pow;
  g_exp = __real_exp;
  g_solver = WRAP(__real_, DNEQNF_CORE);
  for (Calls* c : {&period_calls, &solver_calls, &search_calls}) c->freeze();

  if (only == "floor") {
    double pow_ns = 0, exp_ns = 0;
    for (int t = 0; t < rounds; ++t) {
      for (std::size_t k = 0; k < n; ++k) make_calls(period_calls, k, &pow_ns, &exp_ns);
    }
    std::printf("floor: %.1f us per period (%d rounds)\n", (pow_ns + exp_ns) / 1e3 / np / rounds, rounds);
    return 0;
  }

  // Per round, summed over the periods: the time of the period, its searches and its solver, each
  // followed at once by the time of its calls in the floor loop.
  enum { kPeriod, kSearches, kSolver, kRows };
  struct Round {
    double actual[kRows] = {}, pow_ns[kRows] = {}, exp_ns[kRows] = {};
  };
  std::vector<Round> r(static_cast<std::size_t>(rounds));
  for (Round& t : r) {
    for (std::size_t k = 0; k < n; ++k) {
      const double t0 = cpu_ns();
      run_period(s, k, ctx);
      t.actual[kPeriod] += cpu_ns() - t0;
      make_calls(period_calls, k, &t.pow_ns[kPeriod], &t.exp_ns[kPeriod]);
      t.actual[kSearches] += run_searches(s, k, ctx);
      make_calls(search_calls, k, &t.pow_ns[kSearches], &t.exp_ns[kSearches]);
      g_solver_ns = 0;
      g_solver = timed_solver;
      run_period(s, k, ctx);
      g_solver = WRAP(__real_, DNEQNF_CORE);
      t.actual[kSolver] += g_solver_ns;
      make_calls(solver_calls, k, &t.pow_ns[kSolver], &t.exp_ns[kSolver]);
    }
  }
  auto med = [&](auto of) {
    std::vector<double> v;
    for (const Round& t : r) v.push_back(of(t));
    return median(v);
  };
  double a[kRows], f[kRows];
  for (int k = 0; k < kRows; ++k) {
    a[k] = med([&](const Round& t) { return t.actual[k]; }) / np;
    f[k] = med([&](const Round& t) { return t.pow_ns[k] + t.exp_ns[k]; }) / np;
  }
  const double ratio = med([&](const Round& t) { return t.actual[kPeriod] / (t.pow_ns[kPeriod] + t.exp_ns[kPeriod]); });
  const double per_pow =
      med([&](const Round& t) { return t.pow_ns[kPeriod]; }) / static_cast<double>(period_calls.pow_x.size());
  const double per_exp =
      med([&](const Round& t) { return t.exp_ns[kPeriod]; }) / static_cast<double>(period_calls.exp_x.size());
  auto per = [&](const std::vector<double>& v) { return static_cast<double>(v.size()) / np; };

  std::printf(
      "The period computation against its pow/exp floor: %zu periods with traffic (every %dth of\n"
      "the %d of airport 1 of seed 1), elasticity %.1f, one thread on cpu %d; medians of %d "
      "rounds;\nload average %s at the end\n\n",
      s.periods.size(), kEvery, s.with_traffic, kElast, cpu, rounds, load_average().c_str());
  std::printf("%-10s %12s %12s %8s %12s %12s\n", "per period", "actual us", "floor us", "ratio", "pow calls",
              "exp calls");
  auto row = [](const char* name, double a, double f, double p, double e) {
    std::printf("%-10s %12.1f %12.1f %8.2f %12.1f %12.1f\n", name, a / 1e3, f / 1e3, a / f, p, e);
  };
  row("searches", a[kSearches], f[kSearches], per(search_calls.pow_x), per(search_calls.exp_x));
  row("solver", a[kSolver], f[kSolver], per(solver_calls.pow_x), per(solver_calls.exp_x));
  // The rest makes few calls: its floor is their count at the period's cost per call (the
  // difference of the measured floors would be mostly noise).
  const double rest_pow = per(period_calls.pow_x) - per(search_calls.pow_x) - per(solver_calls.pow_x);
  const double rest_exp = per(period_calls.exp_x) - per(search_calls.exp_x) - per(solver_calls.exp_x);
  row("the rest", a[kPeriod] - a[kSearches] - a[kSolver], rest_pow * per_pow + rest_exp * per_exp, rest_pow, rest_exp);
  row("period", a[kPeriod], f[kPeriod], per(period_calls.pow_x), per(period_calls.exp_x));
  std::printf(
      "\nfloor loop: %.1f ns per pow, %.1f ns per exp\n"
      "ratio actual/floor per period: %.2f (median of the rounds' ratios)\n"
      "periods with traffic per second on one thread: %.0f\n",
      per_pow, per_exp, ratio, 1e9 / a[kPeriod]);
  return 0;
}
