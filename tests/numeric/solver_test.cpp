#include "numeric/solver.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "numeric/context.h"
#include "numeric/errors.h"

namespace {

// The relative error bound and iteration factor the pricing model passes.
constexpr double kModelErrrel = 9.999999747378752e-06;
constexpr int kModelItmax = 5000;

// Residuals of an atomistic equilibrium over n active categories, computed as the pricing model
// does: a positive trial value gets its demand equation, any other one the residual 10 - x*x.
struct Atomistic {
  int n = 0;
  std::array<double, 24> cbase{}, cdel{}, dact{};
  double utoll = 0.0, alfapt = 0.0, capac = 1.0, elast = -1.0;
  int evaluations = 0;

  void operator()(const double* x, double* f, int nx) {
    ++evaluations;
    double sx = 0.0;
    for (int k = 0; k < nx; ++k) sx += x[k];
    for (int k = 0; k < nx; ++k) {
      const double xk = x[k];
      if (xk > 0.0) {
        const double t = xk / capac * alfapt * cdel[k];
        const double e = std::exp(sx * alfapt / capac);
        const double p = cdel[k] * e + cbase[k] + utoll + t * e;
        f[k] = std::pow(p, elast) * dact[k] - xk;
      } else {
        f[k] = 10.0 - xk * xk;
      }
    }
  }
};

// A quarter hour at a busy airport with n active categories: counts between 1 and 15, demand
// scales calibrated so that the counts are demanded at their own-delay price under the current
// charges, and the uniform toll of an optimum at 80% of the observed traffic.
struct PeriodSystem {
  Atomistic eq;
  std::array<double, 24> xobs{};
};

PeriodSystem make_period(int n) {
  PeriodSystem s;
  s.eq.n = n;
  s.eq.alfapt = 1.0;
  s.eq.capac = 30.0;
  s.eq.elast = -1.5;
  std::array<double, 24> charge{};
  double q = 0.0;
  for (int k = 0; k < n; ++k) {
    s.xobs[k] = 1 + (7 * k + 3) % 15;
    s.eq.cdel[k] = 100.0 + 5.0 * (k % 5);
    s.eq.cbase[k] = 5000.0 + 150.0 * (k % 7);
    charge[k] = 150.0 + 40.0 * (k % 4);
    q += s.xobs[k];
  }
  const double a = s.eq.alfapt, c = s.eq.capac;
  const double delay0 = std::exp(q * a / c);
  double q2 = 0.0, bsum = 0.0;
  for (int k = 0; k < n; ++k) {
    const double m = a / c * s.xobs[k] * delay0;
    const double p1 = m * s.eq.cdel[k] + (delay0 * s.eq.cdel[k] + s.eq.cbase[k]) + charge[k];
    s.eq.dact[k] = s.xobs[k] / std::pow(p1, s.eq.elast);
    q2 += 0.8 * s.xobs[k];
    bsum += s.eq.cdel[k] * (0.8 * s.xobs[k]);
  }
  s.eq.utoll = q2 / c * (bsum / q2) * a * std::exp(q2 * a / c);
  return s;
}

// The outcome of one solve, with the error state's view of it.
struct Solve {
  std::vector<double> root;
  double ressq = -1.0;
  int code = -99;
  int type = -99;
};

// Solve from `start` under the error state's current actions.
template <class Eq>
Solve solve_from(NumContext& ctx, Eq&& eq, std::vector<double> start, double errrel, int itmax) {
  Solve out;
  out.root.assign(start.size(), -7.0);
  int n = static_cast<int>(start.size());
  DNEQNF(ctx, eq, errrel, n, itmax, start.data(), out.root.data(), out.ressq);
  out.code = N1RCD(ctx, 1);
  out.type = N1RTY(ctx, 1);
  return out;
}

// Solve with type 4 silenced, as the pricing model does before every solve.
template <class Eq>
Solve silenced_solve(NumContext& ctx, Eq&& eq, std::vector<double> start, double errrel, int itmax) {
  int sev = 4, pact = 0, sact = 0;
  ERSET(ctx, sev, pact, sact);
  return solve_from(ctx, eq, std::move(start), errrel, itmax);
}

double sum_squares(const std::vector<double>& f) {
  double s = 0.0;
  for (double v : f) s += v * v;
  return s;
}

// RESSQ must belong to XROOT: evaluating the residuals there again gives the same sum, bit for bit.
template <class Eq>
void expect_ressq_at_root(Eq eq, const Solve& s) {
  std::vector<double> f(s.root.size());
  eq(s.root.data(), f.data(), static_cast<int>(f.size()));
  EXPECT_EQ(sum_squares(f), s.ressq);
}

// ---------------------------------------------------------------------------------------------
// Argument checks.

struct BadArgs {
  const char* name;
  int n;
  double errrel;
  int itmax;
  std::string console;
  friend void PrintTo(const BadArgs& c, std::ostream* os) { *os << c.name; }
};

class SolverArguments : public ::testing::TestWithParam<BadArgs> {};

TEST_P(SolverArguments, PrintTerminalMessageAndStopWithoutSolving) {
  const BadArgs& c = GetParam();
  NumContext ctx;
  int calls = 0;
  auto eq = [&calls](const double*, double* f, int n) {
    ++calls;
    for (int i = 0; i < n; ++i) f[i] = 0.0;
  };
  double errrel = c.errrel;
  int n = c.n, itmax = c.itmax;
  double start[2] = {1.0, 2.0}, root[2] = {-7.0, -7.0}, ressq = -7.0;
  EXPECT_THROW(DNEQNF(ctx, eq, errrel, n, itmax, start, root, ressq), NumericStop);
  EXPECT_EQ(ctx.console, c.console);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(root[0], -7.0);
  EXPECT_EQ(ressq, -7.0);
}

const std::string kNMessage0 =
    "\r\n"
    " *** TERMINAL ERROR 1 from DNEQNF.  The argument N = 0.  The number of\r\n"
    " ***          equations to be solved and the number of unknowns must be at \r\n"
    " ***          least equal to 1.\r\n";

INSTANTIATE_TEST_SUITE_P(
    Checks, SolverArguments,
    ::testing::Values(BadArgs{"NZero", 0, 1e-5, 10, kNMessage0},
                      // The N check comes first and ends the checks: the other bad arguments go unreported.
                      BadArgs{"NZeroHidesOthers", 0, -1.0, 0, kNMessage0},
                      BadArgs{"NNegative", -3, 1e-5, 10,
                              "\r\n"
                              " *** TERMINAL ERROR 1 from DNEQNF.  The argument N = -3.  The number of\r\n"
                              " ***          equations to be solved and the number of unknowns must be at \r\n"
                              " ***          least equal to 1.\r\n"},
                      // The library addresses its Jacobian with int: no workspace for this many equations,
                      // and the start vector is never read.
                      BadArgs{"Workspace", 100000, 1e-5, 10,
                              "\r\n"
                              " *** TERMINAL ERROR 2 from DNEQNF.  The required storage cannot be allocated.\r\n"
                              " ***          The workspace requirement is based on N = 100000.\r\n"},
                      BadArgs{"ErrrelNegative", 2, -1e-5, 10,
                              "\r\n"
                              " *** TERMINAL ERROR 2 from DNEQNF.  The argument ERRREL = -1e-05.  The bound\r\n"
                              " ***          for the relative error should be at least equal to 0.\r\n"},
                      BadArgs{"ItmaxZero", 2, 1e-5, 0,
                              "\r\n"
                              " *** TERMINAL ERROR 3 from DNEQNF.  The argument ITMAX = 0.  The maximum\r\n"
                              " ***          number of iterations must be at least 1.\r\n"},
                      // ERRREL and ITMAX are both checked: each message prints when posted, then the stop.
                      BadArgs{"ErrrelAndItmax", 1, -0.5, -2,
                              "\r\n"
                              " *** TERMINAL ERROR 2 from DNEQNF.  The argument ERRREL = -0.5.  The bound\r\n"
                              " ***          for the relative error should be at least equal to 0.\r\n"
                              "\r\n"
                              " *** TERMINAL ERROR 3 from DNEQNF.  The argument ITMAX = -2.  The maximum\r\n"
                              " ***          number of iterations must be at least 1.\r\n"}),
    [](const ::testing::TestParamInfo<BadArgs>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------------------
// Solves that converge.

// Without delay the equations decouple: x = DSCAL * (CBASE + CDEL)^ELAST for each category.
TEST(SolverRoots, DecoupledAtomisticSystem) {
  Atomistic eq;
  eq.n = 3;
  eq.elast = -1.0;
  eq.capac = 30.0;
  for (int k = 0; k < 3; ++k) {
    eq.cbase[k] = 100.0;
    eq.cdel[k] = 10.0;
    eq.dact[k] = 1000.0;
  }
  NumContext ctx;
  const std::vector<double> start = {4.0, 9.0, 20.0};
  Solve s = silenced_solve(ctx, eq, start, kModelErrrel, kModelItmax);
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(ctx.console, "");
  for (double x : s.root) EXPECT_NEAR(x, 1000.0 / 110.0, 1e-9);
  expect_ressq_at_root(eq, s);
  EXPECT_EQ(start, (std::vector<double>{4.0, 9.0, 20.0}));
}

// A single active category: the delay depends on its own trial value only.
TEST(SolverRoots, SingleCategoryWithDelay) {
  PeriodSystem p = make_period(1);
  NumContext ctx;
  Solve s = silenced_solve(ctx, p.eq, {p.xobs[0]}, kModelErrrel, kModelItmax);
  EXPECT_EQ(s.code, 0);
  std::array<double, 1> f{};
  p.eq(s.root.data(), f.data(), 1);
  EXPECT_LT(std::fabs(f[0]), 1e-9 * s.root[0]);
}

struct Published {
  const char* name;
  std::vector<double> start;
  std::vector<double> root;
  double tol;
  void (*fn)(const double* x, double* f, int n);
  friend void PrintTo(const Published& c, std::ostream* os) { *os << c.name; }
};

class PublishedProblems : public ::testing::TestWithParam<Published> {};

// Standard test problems for Powell's hybrid method, from their usual starting points.
TEST_P(PublishedProblems, AreSolved) {
  const Published& c = GetParam();
  NumContext ctx;
  Solve s = silenced_solve(ctx, c.fn, c.start, 1e-10, 200);
  EXPECT_EQ(s.code, 0);
  for (std::size_t i = 0; i < c.root.size(); ++i) EXPECT_NEAR(s.root[i], c.root[i], c.tol) << i;
  expect_ressq_at_root(c.fn, s);
}

void rosenbrock(const double* x, double* f, int) {
  f[0] = 1.0 - x[0];
  f[1] = 10.0 * (x[1] - x[0] * x[0]);
}

void powell_singular(const double* x, double* f, int) {
  f[0] = x[0] + 10.0 * x[1];
  f[1] = std::sqrt(5.0) * (x[2] - x[3]);
  f[2] = (x[1] - 2.0 * x[2]) * (x[1] - 2.0 * x[2]);
  f[3] = std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3]);
}

void helical_valley(const double* x, double* f, int) {
  const double pi = 3.141592653589793;
  double theta = std::atan(x[1] / x[0]) / (2.0 * pi);
  if (x[0] < 0.0) theta += 0.5;
  f[0] = 10.0 * (x[2] - 10.0 * theta);
  f[1] = 10.0 * (std::sqrt(x[0] * x[0] + x[1] * x[1]) - 1.0);
  f[2] = x[2];
}

void powell_badly_scaled(const double* x, double* f, int) {
  f[0] = 1e4 * x[0] * x[1] - 1.0;
  f[1] = std::exp(-x[0]) + std::exp(-x[1]) - 1.0001;
}

INSTANTIATE_TEST_SUITE_P(
    Hybrid, PublishedProblems,
    ::testing::Values(
        Published{"Rosenbrock", {-1.2, 1.0}, {1.0, 1.0}, 1e-12, rosenbrock},
        Published{"PowellSingular", {3.0, -1.0, 0.0, 1.0}, {0, 0, 0, 0}, 1e-6, powell_singular},
        Published{"HelicalValley", {-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, 1e-10, helical_valley},
        Published{
            "PowellBadlyScaled", {0.0, 1.0}, {1.098159329699759e-05, 9.106146739867318}, 1e-9, powell_badly_scaled}),
    [](const ::testing::TestParamInfo<Published>& i) { return std::string(i.param.name); });

// Period-like systems with 3, 8 and 20 active categories converge well inside their limit.
TEST(SolverRoots, PeriodLikeSystems) {
  for (int n : {3, 8, 20}) {
    PeriodSystem p = make_period(n);
    NumContext ctx;
    Solve s =
        silenced_solve(ctx, p.eq, std::vector<double>(p.xobs.begin(), p.xobs.begin() + n), kModelErrrel, kModelItmax);
    EXPECT_EQ(s.code, 0) << n;
    EXPECT_EQ(ctx.console, "") << n;
    RecordProperty("evaluations_" + std::to_string(n), p.eq.evaluations);
    std::vector<double> f(n);
    p.eq(s.root.data(), f.data(), n);
    for (int k = 0; k < n; ++k) EXPECT_LT(std::fabs(f[k]), 1e-5 * s.root[k]) << n << " " << k;
  }
}

// ---------------------------------------------------------------------------------------------
// The root-norm rule: an iterate whose residual norm is below eps^2 is a root.

struct Shifted {
  double offset;
  int evaluations = 0;
  void operator()(const double* x, double* f, int n) {
    ++evaluations;
    for (int i = 0; i < n; ++i) f[i] = (x[i] - (i + 1.0)) + offset;
  }
};

// Before its first iteration report the library evaluates the start and one difference
// Jacobian: a start that is a root costs exactly 1 + N evaluations and is returned unchanged.
TEST(SolverRootNorm, StartThatIsARootStopsAtFirstReport) {
  // Norms 0 and sqrt(2)*1e-33 are below eps^2 (about 4.93e-32); the library alone would go on
  // iterating on the second.
  for (double offset : {0.0, 1e-33}) {
    Shifted eq{offset};
    NumContext ctx;
    Solve s = silenced_solve(ctx, eq, {1.0, 2.0}, kModelErrrel, kModelItmax);
    EXPECT_EQ(eq.evaluations, 3) << offset;
    EXPECT_EQ(s.code, 0) << offset;
    EXPECT_EQ(s.root, (std::vector<double>{1.0, 2.0})) << offset;
    EXPECT_EQ(s.ressq, 2.0 * offset * offset) << offset;
  }
}

TEST(SolverRootNorm, ResidualsAboveTheBoundKeepIterating) {
  Shifted eq{1e-31};
  NumContext ctx;
  silenced_solve(ctx, eq, {1.0, 2.0}, kModelErrrel, kModelItmax);
  EXPECT_GT(eq.evaluations, 3);
}

// ---------------------------------------------------------------------------------------------
// Outcomes that are not convergence.

struct Failing {
  const char* name;
  double start;
  double errrel;
  int itmax;
  int code;
  void (*fn)(const double* x, double* f, int n);
  friend void PrintTo(const Failing& c, std::ostream* os) { *os << c.name; }
};

void no_root(const double* x, double* f, int) { f[0] = x[0] * x[0] + 1.0; }
void sqrt2(const double* x, double* f, int) { f[0] = x[0] * x[0] - 2.0; }
void abs_plus_one(const double* x, double* f, int) { f[0] = std::fabs(x[0]) + 1.0; }

class SolverOutcomes : public ::testing::TestWithParam<Failing> {};

// With FATAL silenced the outcome is posted, nothing is printed and the solve returns the last
// accepted iterate.
TEST_P(SolverOutcomes, PostFatalSilently) {
  const Failing& c = GetParam();
  NumContext ctx;
  Solve s = silenced_solve(ctx, c.fn, {c.start}, c.errrel, c.itmax);
  EXPECT_EQ(s.type, 4);
  EXPECT_EQ(s.code, c.code);
  EXPECT_EQ(ctx.console, "");
  expect_ressq_at_root(c.fn, s);
}

INSTANTIATE_TEST_SUITE_P(Fatal, SolverOutcomes,
                         ::testing::Values(
                             // Limit 2 evaluations; the library notices only after its first step, at 3.
                             Failing{"EvaluationLimit", 1.0, 1e-5, 1, 1, no_root},
                             // ERRREL 0: the steps shrink to rounding before a residual norm below eps^2 is reached,
                             // ending on the step bound (code 2) or on ten iterations without progress (code 3).
                             Failing{"ErrrelTooSmall", 3.0, 0.0, 100, 2, sqrt2},
                             Failing{"NoProgressInIterations", 1.0, 0.0, 100, 3, sqrt2},
                             // A kink with no root: five Jacobians without progress (code 3 as well).
                             Failing{"NoProgressOverJacobians", 1.0, 1e-5, 5000, 3, abs_plus_one}),
                         [](const ::testing::TestParamInfo<Failing>& i) { return std::string(i.param.name); });

TEST(SolverOutcomesTest, EvaluationLimitCountsEvaluations) {
  int calls = 0;
  auto eq = [&calls](const double* x, double* f, int n) {
    ++calls;
    no_root(x, f, n);
  };
  NumContext ctx;
  silenced_solve(ctx, eq, {1.0}, 1e-5, 1);
  EXPECT_EQ(calls, 3);
}

// Under the default actions FATAL prints and stops.
TEST(SolverOutcomesTest, FatalPrintsAndStopsByDefault) {
  NumContext ctx;
  EXPECT_THROW(solve_from(ctx, no_root, {1.0}, 1e-5, 1), NumericStop);
  EXPECT_EQ(ctx.console,
            "\r\n"
            " *** FATAL    ERROR 1 from DNEQNF.  The number of calls to the function has\r\n"
            " ***          exceeded ITMAX*(N+1) = 2.  The user may try a new initial guess.\r\n");
}

// ---------------------------------------------------------------------------------------------
// The residual routine inside the library's callback.

// An exception from the residual routine ends the solve inside the library and reaches the caller
// afterwards; the routine stack is left balanced.
TEST(SolverCallback, ExceptionFromResidualsReachesTheCaller) {
  NumContext ctx;
  int calls = 0;
  auto eq = [&calls](const double* x, double* f, int) {
    if (++calls == 2) throw std::runtime_error("residuals failed");
    f[0] = x[0] - 1.0;
  };
  EXPECT_THROW(solve_from(ctx, eq, {3.0}, 1e-5, 100), std::runtime_error);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(ctx.console, "");
  // DNEQNF is back at level 2: its message has no traceback.
  EXPECT_THROW(solve_from(ctx, eq, {}, 1e-5, 100), NumericStop);
  EXPECT_EQ(ctx.console, kNMessage0);
}

// The residual routine runs as the program's: a numerical routine called from it is a user entry,
// and a stop inside it ends the solve and reaches the caller.
TEST(SolverCallback, ResidualsRunAsUserCode) {
  NumContext ctx;
  auto eq = [&ctx](const double*, double* f, int) {
    int sev = 0, pact = 7, sact = 0;
    ERSET(ctx, sev, pact, sact);
    f[0] = 1.0;
  };
  EXPECT_THROW(solve_from(ctx, eq, {3.0}, 1e-5, 100), NumericStop);
  // Without the user-entry mark ERSET's line would end in "(Called internally)".
  EXPECT_EQ(ctx.console,
            "\r\n"
            " *** TERMINAL ERROR 2 from ERSET.  Invalid value specified for printing\r\n"
            " ***          action.  IPACT must be -1 to 2.  IPACT = 7\r\n"
            "     Here is a traceback of subprogram calls in reverse order:\r\n"
            "     Routine name                    Error type  Error code\r\n"
            "     ------------                    ----------  ----------\r\n"
            "     ERSET                                5           2\r\n"
            "     DNEQNF                               0           0\r\n"
            "     USER                                 0           0\r\n");
}

}  // namespace
