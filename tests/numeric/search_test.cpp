#include "numeric/search/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "context_state.h"
#include "numeric/context.h"
#include "period_like.h"
#include "search_forms_param.h"
#include "search_reference.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Objective = std::function<void(int, const double*, double&)>;

constexpr double kFtol = 1.0000000116860974e-07;  // 1e-7 as a single, widened
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// An objective wrapped so that every call is counted and folded into a hash of the points and
// values it saw, in order.
struct Recorder {
  // keep_points is for tests that look at single points; the long comparisons do without it,
  // because it stores a copy of every point.
  explicit Recorder(Objective fn, bool keep_points = false) : f(std::move(fn)), keep(keep_points) {}
  Objective f;
  bool keep;  // keep every point seen
  int calls = 0;
  std::uint64_t hash = 1469598103934665603ull;
  std::vector<std::vector<double>> points;

  // Works on the bit pattern, so 0.0 and -0.0 count as different, and the multiplication makes the
  // result depend on the order of the values.
  void mix(double v) { hash = (hash ^ std::bit_cast<std::uint64_t>(v)) * 1099511628211ull; }
  void operator()(int n, const double* x, double& v) {
    f(n, x, v);
    ++calls;
    for (int i = 0; i < n; ++i) mix(x[i]);
    mix(v);
    if (keep) points.emplace_back(x, x + n);
  }
};

// start, lo and hi hold n values each. The problems are built with brace lists, so the order of
// the members matters.
struct Problem {
  std::string name;
  int n;
  Objective f;
  std::vector<double> start, lo, hi;
  double ftol = kFtol;
  int limit = 5000000;
};

// code is the error code DBCPOL leaves for its caller: 0 for a normal end, 1 when the evaluation
// limit was passed.
struct Outcome {
  std::vector<double> x;
  double f = 0.0;
  int neval = 0;
  int code = 0;
};

Outcome run_dbcpol(NumContext& ctx, Recorder& obj, const Problem& p, int ibtype = 0) {
  Outcome out;
  // The -7 marks results that the search did not write.
  out.x.assign(p.n, -7.0);
  out.f = -7.0;
  int n = p.n;
  // Copies, because DBCPOL fills in the bounds itself in modes 1 to 3 and the problem may be run
  // again.
  std::vector<double> lo = p.lo, hi = p.hi;
  double ftol = p.ftol;
  // The same argument carries the limit in and the number of evaluations out.
  out.neval = p.limit;
  DBCPOL(ctx, obj, n, p.start.data(), ibtype, lo.data(), hi.data(), ftol, out.neval, out.x.data(), out.f);
  // Has to be read before the context is used for another routine, whose code would take its
  // place.
  out.code = N1RCD(ctx, 1);
  return out;
}

// Stricter than ==: it tells 0.0 from -0.0 and accepts two values that are not numbers if their
// bits agree.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::vector<std::string> console_lines(const NumContext& ctx) {
  std::vector<std::string> out;
  std::size_t pos = 0, end;
  while ((end = ctx.console.find("\r\n", pos)) != std::string::npos) {
    out.push_back(ctx.console.substr(pos, end - pos));
    pos = end + 2;
  }
  // Whatever follows the last "\r\n" would be an unterminated line, and pos would then fall short
  // of the end.
  EXPECT_EQ(pos, ctx.console.size());
  return out;
}

// --- objectives ---

Objective quadratic(std::vector<double> w, std::vector<double> c, double coupling) {
  // Captured by value, so the objective outlives the vectors it was built from. The second sum
  // ties neighbouring variables together and disappears for a coupling of 0.
  return [w, c, coupling](int n, const double* x, double& f) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += w[i] * (x[i] - c[i]) * (x[i] - c[i]);
    for (int i = 0; i + 1 < n; ++i) s += coupling * (x[i] - x[i + 1]) * (x[i] - x[i + 1]);
    f = s;
  };
}

void rosenbrock(int n, const double* x, double& f) {
  double s = 0.0;
  for (int i = 0; i + 1 < n; ++i) {
    s += 100.0 * (x[i + 1] - x[i] * x[i]) * (x[i + 1] - x[i] * x[i]) + (1.0 - x[i]) * (1.0 - x[i]);
  }
  f = s;
}

// Everything comes from the one generator in a fixed order, so a seed always gives the same
// problem. Adding or moving a draw changes every later value.
Problem random_quadratic(std::uint64_t seed, int n) {
  std::mt19937_64 g(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Problem p{"quadratic seed " + std::to_string(seed) + " n " + std::to_string(n), n, {}, {}, {}, {}};
  std::vector<double> w(n), c(n);
  for (int i = 0; i < n; ++i) {
    p.lo.push_back(-5.0 * u(g));
    p.hi.push_back(g() % 7 == 0 ? p.lo[i] : p.lo[i] + 10.0 * u(g));  // some equal bounds
    p.start.push_back(-8.0 + 16.0 * u(g));                           // often outside
    w[i] = 0.1 + 3.0 * u(g);
    c[i] = -7.0 + 14.0 * u(g);  // the minimum is often outside the box
  }
  p.f = quadratic(w, c, u(g) < 0.5 ? 0.0 : u(g));
  // Consecutive seeds rotate through four settings: the defaults, a loose tolerance, a zero
  // tolerance and a small limit.
  const int mode = static_cast<int>(seed % 4);
  if (mode == 1) p.ftol = 1e-3;
  // With a zero tolerance the test on the spread of the values cannot end the search, so a lower
  // limit bounds the run.
  if (mode == 2) {
    p.ftol = 0.0;
    p.limit = 3000;
  }
  // Gives 40 to 239, which for 24 variables can be below the 48 evaluations of the first complex.
  if (mode == 3) p.limit = 40 + static_cast<int>(g() % 200);
  return p;
}

// Gives every variable the same bounds and start. Tests that need others overwrite single entries
// afterwards.
Problem box(std::string name, int n, Objective f, double lo, double hi, double start) {
  return Problem{std::move(name),           n, std::move(f), std::vector<double>(n, start), std::vector<double>(n, lo),
                 std::vector<double>(n, hi)};
}

// Starts from the observed counts. Categories without traffic have bounds 0..0: with one active
// category just variable 0 moves, from 3 within 0..30, and the other 23 are held.
Problem period_problem(int active, double elast) {
  const PeriodLike pl = make_period_like(active, elast);
  Problem p{"period active " + std::to_string(active) + " elasticity " + std::to_string(elast),
            24,
            pl,
            std::vector<double>(pl.xobs.begin(), pl.xobs.end()),
            std::vector<double>(pl.xlo.begin(), pl.xlo.end()),
            std::vector<double>(pl.xhi.begin(), pl.xhi.end())};
  return p;
}

std::vector<Problem> identity_problems() {
  std::vector<Problem> ps;
  std::uint64_t seed = 1;
  // Eight consecutive seeds per size run through each of the four settings of random_quadratic
  // twice.
  for (int n : {1, 2, 3, 4, 6, 10, 24}) {
    for (int rep = 0; rep < 8; ++rep) ps.push_back(random_quadratic(seed++, n));
  }
  for (int n : {2, 3, 4}) ps.push_back(box("rosenbrock", n, rosenbrock, -2.0, 2.0, -1.2));
  ps.push_back(box("rosenbrock cut off", 3, rosenbrock, -2.0, 0.5, 0.0));
  // Not a number over part of the box: reflected points there change nothing.
  for (int n : {2, 5}) {
    Problem p = box("nan region", n, nullptr, -1.0, 1.0, -0.5);
    p.f = [](int n, const double* x, double& f) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += (x[i] - 0.9) * (x[i] - 0.9);
      // The minimum without the cut, 0.9 in every variable, lies inside the excluded region
      // because 0.9 + 0.9 exceeds 1.2. The search is drawn to the edge and keeps stepping over it.
      f = x[0] + x[n - 1] > 1.2 ? kNaN : s;
    };
    p.limit = 20000;
    ps.push_back(p);
  }
  // Not a number at the start: vertex 1 is then both best and worst of the first ranking.
  for (int n : {1, 2, 3, 5}) {
    Problem p = box("nan start", n, nullptr, 0.0, 1.0, 1.0);
    // The start has x[0] = 1, above 0.99, so vertex 1 has no usable value from the beginning.
    p.f = [](int n, const double* x, double& f) { f = x[0] > 0.99 ? kNaN : 0.1 * x[n - 1] - x[0]; };
    p.limit = 20000;
    ps.push_back(p);
  }
  // Infinite over part of the box.
  {
    Problem p = box("infinite region", 3, nullptr, 0.0, 2.0, 1.0);
    p.f = [](int n, const double* x, double& f) {
      // The finite part falls towards x[0] = 0.2, which is beyond the edge at 0.3, so steps
      // towards the minimum meet infinite values.
      f = x[0] < 0.3 ? kInf : (x[0] - 0.2) * (x[0] - 0.2) + x[n - 1] * x[n - 1];
    };
    ps.push_back(p);
  }
  // Variables with bounds 0..0 of either sign and starts of every kind: held at +0 only when the
  // bounds and the clamped start are all +0.
  for (std::uint64_t seed : {101, 102, 103, 104, 105, 106}) {
    // Odd seeds give 7 variables and even ones 24, so held and moving variables are mixed at both
    // sizes.
    Problem p = random_quadratic(seed, seed % 2 == 0 ? 24 : 7);
    const double starts[] = {0.0, -0.0, 3.0, -2.0, 0.0, 0.0};
    for (int i = 0; i < p.n; i += 2) {
      // The two zeros compare equal, so clamping does not turn one into the other: a start of -0.0
      // against a bound of 0.0 stays -0.0. Just a comparison of bits shows whether such a variable
      // was wrongly held at +0.
      p.lo[i] = (i / 2) % 5 == 3 ? -0.0 : 0.0;
      p.hi[i] = (i / 2) % 7 == 5 ? -0.0 : 0.0;
      p.start[i] = starts[(i / 2 + seed) % 6];
    }
    if (seed == 106) p.start[2] = kNaN;  // not clamped: the variable moves and spreads the NaN
    p.name = "held at zero " + p.name;
    ps.push_back(p);
  }
  // More variables than the initial complex draws at a time, some held: the draws of each vertex
  // run on across the chunks, the held ones' too.
  for (int n : {64, 65, 130}) {
    Problem p = random_quadratic(200 + n, n);
    // Holds every third variable from the second on, which leaves held ones spread among moving
    // ones rather than grouped at the end.
    for (int i = 1; i < n; i += 3) p.lo[i] = p.hi[i] = p.start[i] = 0.0;
    p.limit = 600;
    p.name = "many variables " + p.name;
    ps.push_back(p);
  }
  // Minus infinity over part of the box: a reflection or expansion that lands there makes a vertex
  // value infinite while the best and second values stay finite.
  for (int n : {2, 3}) {
    Problem p = box("minus infinity region", n, nullptr, 0.0, 1.0, 0.2);
    p.f = [](int n, const double* x, double& f) {
      // The finite part also falls towards x[0] = 1, so the search is led into the region above
      // 0.98.
      f = x[0] > 0.98 ? -kInf : (x[0] - 1.0) * (x[0] - 1.0) + 0.1 * x[n - 1];
    };
    ps.push_back(p);
  }
  // Many equal values: ranking ties everywhere.
  for (int n : {2, 3, 6}) {
    Problem p = box("ties", n, nullptr, -3.0, 3.0, 2.0);
    p.f = [](int n, const double* x, double& f) {
      double s = 0.0;
      for (int i = 0; i < n; ++i) s += std::fabs(x[i] - 1.0);
      // Rounds down to steps of one half, which makes many different points share a value.
      f = std::floor(s * 2.0) / 2.0;
    };
    p.limit = 20000;
    ps.push_back(p);
  }
  // Rugged: a bowl with noise on top, where contractions fail and the complex shrinks.
  for (int n : {2, 4, 7}) {
    Problem p = box("rugged", n, nullptr, -2.0, 2.0, 1.5);
    p.f = [](int n, const double* x, double& f) {
      double s = 0.0;
      double dot = 0.0;
      for (int i = 0; i < n; ++i) {
        s += x[i] * x[i];
        dot += (12.9898 + i) * x[i];
      }
      const double noise = std::sin(dot) * 43758.5453;
      // Adds a fractional part scaled to between 0 and 0.3 that changes wildly between near
      // points, so a step towards better ground often fails.
      f = s + 0.3 * (noise - std::floor(noise));
    };
    p.limit = 20000;
    ps.push_back(p);
  }
  // The elasticities lie on both sides of -1, where PeriodLike changes the form of its benefit
  // term.
  for (double elast : {-1.5, -0.5, -2.0}) {
    for (int active : {1, 5, 24}) ps.push_back(period_problem(active, elast));
  }
  return ps;
}

// --- the production search against the plain form, in every form ---

class SearchForm : public ::testing::TestWithParam<NamedSearchForms> {};

TEST_P(SearchForm, SameBitsAsThePlainForm) {
  SKIP_UNLESS_FORMS_RUN_HERE(GetParam());
  for (const Problem& p : identity_problems()) {
    SCOPED_TRACE(p.name);
    NumContext ctx = used_context(), plain_ctx = used_context();
    ctx.forms = GetParam().forms;
    Recorder fast{p.f}, plain{p.f};
    const Outcome got = run_dbcpol(ctx, fast, p);
    const ReferenceResult want = reference_dbcpol(plain_ctx, plain, p.n, p.start, p.lo, p.hi, p.ftol, p.limit);
    EXPECT_EQ(context_difference(ctx, plain_ctx), "") << "the whole numerical state after the call";
    ASSERT_EQ(got.neval, want.neval);
    EXPECT_EQ(fast.calls, got.neval);
    EXPECT_EQ(fast.hash, plain.hash) << "same points and values in the same order";
    EXPECT_TRUE(same_bits(got.f, want.f)) << got.f << " " << want.f;
    for (int i = 0; i < p.n; ++i) EXPECT_TRUE(same_bits(got.x[i], want.x[i])) << i;
    EXPECT_EQ(got.code, want.limited ? 1 : 0);
  }
}

// An objective that declares itself pure, counting its calls.
struct PureCounted {
  // The search reads this to learn that equal points give equal values, so it may leave out a call
  // whose result it already has.
  static constexpr bool kPure = true;
  Objective f;
  // A pointer, so the count reaches the test however often the object is copied, and can be raised
  // in a const call.
  int* calls;
  void operator()(int n, const double* x, double& v) const {
    ++*calls;
    f(n, x, v);
  }
};

TEST_P(SearchForm, PureObjectiveSkipsTheRepeatsOfAStepThatChangesNothing) {
  SKIP_UNLESS_FORMS_RUN_HERE(GetParam());
  int skipped = 0;
  for (const Problem& p : identity_problems()) {
    SCOPED_TRACE(p.name);
    NumContext ctx;
    ctx.forms = GetParam().forms;
    int calls = 0;
    Outcome got;
    got.x.assign(p.n, -7.0);
    int n = p.n, ibtype = 0;
    std::vector<double> lo = p.lo, hi = p.hi;
    double ftol = p.ftol;
    got.neval = p.limit;
    DBCPOL(ctx, PureCounted{p.f, &calls}, n, p.start.data(), ibtype, lo.data(), hi.data(), ftol, got.neval,
           got.x.data(), got.f);
    Recorder plain{p.f};
    const ReferenceResult want = reference_search(plain, p.n, p.start, p.lo, p.hi, p.ftol, p.limit);
    ASSERT_EQ(got.neval, want.neval);
    EXPECT_EQ(N1RCD(ctx, 1), want.limited ? 1 : 0);
    EXPECT_TRUE(same_bits(got.f, want.f)) << got.f << " " << want.f;
    for (int i = 0; i < p.n; ++i) EXPECT_TRUE(same_bits(got.x[i], want.x[i])) << i;
    EXPECT_LE(calls, got.neval);
    skipped += calls < got.neval;
  }
  EXPECT_GT(skipped, 0) << "some problems repeat a step to a value that is not a number";
}

// --- behaviour of the search ---

Problem constant_problem(int n, double ftol) {
  // The start 5 lies above the upper bound 2, so the first vertex is the clamped point.
  Problem p = box(
      "constant", n, [](int, const double*, double& f) { f = 3.25; }, -1.0, 2.0, 5.0);
  p.ftol = ftol;
  return p;
}

TEST(Search, ConstantObjectiveWithTolerance) {
  NumContext ctx;
  Recorder obj{constant_problem(3, kFtol).f};
  const Outcome got = run_dbcpol(ctx, obj, constant_problem(3, kFtol));
  // Just the 2 * 3 vertices: the spread of 0 is below ftol * (3.25 + 1), so the first ranking ends
  // the search.
  EXPECT_EQ(got.neval, 6);
  EXPECT_THAT(got.x, ElementsAre(2.0, 2.0, 2.0)) << "the clamped start";
  EXPECT_EQ(got.f, 3.25);
  EXPECT_EQ(got.code, 0);
}

TEST(Search, ConstantObjectiveWithoutToleranceReturnsTheReflectedStart) {
  const Problem p = constant_problem(3, 0.0);
  NumContext ctx;
  Recorder obj{p.f, true};
  const Outcome got = run_dbcpol(ctx, obj, p);
  // With ftol 0 the test 0 < 0 fails, so one reflection follows the six vertices. Its value ties
  // with the others and is accepted, and the zero deviation then ends the search.
  EXPECT_EQ(got.neval, 7);
  EXPECT_EQ(got.x, obj.points.back()) << "the one reflection replaced vertex 1 and is returned";
  EXPECT_NE(got.x, obj.points.front());
  EXPECT_EQ(got.code, 0);
}

TEST(Search, StartOutsideTheBoundsIsClampedBeforeItsEvaluation) {
  Problem p = box("q", 3, quadratic({1, 1, 1}, {0, 0, 0}, 0.0), -1.0, 1.0, 0.0);
  p.start = {-4.0, 0.25, 9.0};
  NumContext ctx;
  Recorder obj{p.f, true};
  run_dbcpol(ctx, obj, p);
  // The first call is for the start: -4 and 9 go to the bounds, while 0.25 is already inside.
  EXPECT_THAT(obj.points.front(), ElementsAre(-1.0, 0.25, 1.0));
  for (const auto& x : obj.points) {
    for (int i = 0; i < 3; ++i) {
      ASSERT_GE(x[i], -1.0);
      ASSERT_LE(x[i], 1.0);
    }
  }
}

TEST(Search, NotANumberEverywhere) {
  Problem p = box(
      "nan", 4, [](int, const double*, double& f) { f = kNaN; }, 0.0, 1.0, 3.0);
  NumContext ctx;
  Recorder obj{p.f};
  const Outcome got = run_dbcpol(ctx, obj, p);
  // Eight vertices and one reflection. That reflection fits no branch, since comparisons with such
  // a value are false, and the deviation, not a number either, ends the search.
  EXPECT_EQ(got.neval, 9);
  EXPECT_THAT(got.x, ElementsAre(1.0, 1.0, 1.0, 1.0));
  EXPECT_TRUE(std::isnan(got.f));
  EXPECT_EQ(got.code, 0) << "no warning";
  EXPECT_THAT(ctx.console, IsEmpty());
}

TEST(Search, LimitBelowTheComplexSizeStillEvaluatesEveryVertexThenWarns) {
  Problem p = box("q", 3, quadratic({1, 2, 3}, {0.3, 0.6, 0.1}, 0.0), 0.0, 1.0, 0.9);
  // All are below the six vertices of three variables.
  for (int limit : {0, 1, 5}) {
    p.limit = limit;
    NumContext ctx;
    Recorder obj{p.f}, plain{p.f};
    const Outcome got = run_dbcpol(ctx, obj, p);
    const ReferenceResult want = reference_search(plain, 3, p.start, p.lo, p.hi, p.ftol, limit);
    // The limit is tested after a full iteration, so at least one reflection follows the six
    // vertices.
    EXPECT_GE(got.neval, 7);
    EXPECT_EQ(got.neval, want.neval);
    EXPECT_EQ(got.code, 1);
    EXPECT_EQ(N1RTY(ctx, 1), 3);
    EXPECT_THAT(console_lines(ctx),
                ElementsAre("", " *** WARNING  ERROR 1 from DBCPOL.  Maximum number of function evaluations",
                            " ***          exceeded."));
  }
}

TEST(Search, EqualBoundsHoldTheirVariable) {
  // With x[1] held at 2.5 and x[3] at 0, the free minima are x[0] = 6.25 / 1.5, about 4.17, and
  // x[2] = 6.25 / 2 = 3.125. Both exceed 3, so both variables end at the upper bound.
  Problem p = box("q", 4, quadratic({1, 1, 1, 1}, {5, 5, 5, 5}, 0.5), 0.0, 3.0, 1.0);
  p.lo[1] = p.hi[1] = 2.5;
  p.lo[3] = p.hi[3] = 0.0;
  NumContext ctx;
  Recorder obj{p.f, true};
  const Outcome got = run_dbcpol(ctx, obj, p);
  for (const auto& x : obj.points) {
    ASSERT_EQ(x[1], 2.5);
    ASSERT_EQ(x[3], 0.0);
  }
  EXPECT_NEAR(got.x[0], 3.0, 1e-3);
  EXPECT_NEAR(got.x[2], 3.0, 1e-3);
}

TEST(Search, KnownMinimaWithinTolerance) {
  {
    // The unconstrained minimum (2, -1, 0.5) lies outside the box: the answer sits on its faces.
    Problem p = box("q", 3, quadratic({1, 2, 0.5}, {2, -1, 0.5}, 0.0), 0.0, 1.0, 0.5);
    NumContext ctx;
    Recorder obj{p.f};
    const Outcome got = run_dbcpol(ctx, obj, p);
    EXPECT_EQ(got.code, 0);
    EXPECT_NEAR(got.x[0], 1.0, 1e-3);
    EXPECT_NEAR(got.x[1], 0.0, 1e-3);
    EXPECT_NEAR(got.x[2], 0.5, 1e-2);
    // At (1, 0, 0.5) the terms are 1 * 1, 2 * 1 and 0.
    EXPECT_NEAR(got.f, 3.0, 1e-5);
  }
  // Rosenbrock's valley; in four variables the start is in the basin of the global minimum (from
  // -1.2 the search ends, correctly, in the local minimum near x1 = -0.776).
  for (int n : {2, 3, 4}) {
    SCOPED_TRACE(n);
    Problem p = box("rosenbrock", n, rosenbrock, -2.0, 2.0, n < 4 ? -1.2 : 0.5);
    NumContext ctx;
    Recorder obj{p.f};
    const Outcome got = run_dbcpol(ctx, obj, p);
    EXPECT_EQ(got.code, 0);
    // The valley floor is nearly flat, so points fairly far from the minimum already have small
    // values; hence the wide tolerance here and the separate check on f.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(got.x[i], 1.0, 0.05);
    EXPECT_LT(got.f, 1e-3);
  }
}

TEST(Search, CallsTheObjectiveAsTheProgramsRoutine) {
  NumContext ctx;
  int calls = 0;
  Problem p = box("q", 2, nullptr, 0.0, 1.0, 0.5);
  p.f = [&](int n, const double* x, double& f) {
    ++calls;
    // USER is level 1, DBCPOL 2, DB2POL 3 and DB4POL 4. The flag for a routine the objective might
    // push is one higher, at 5.
    EXPECT_EQ(ctx.err.level, 4);
    EXPECT_EQ(ctx.err.name[4], "DB4POL");
    EXPECT_TRUE(ctx.err.user[5]) << "bracketed by E1USR ON";
    f = x[0] + x[n - 1];
  };
  Recorder obj{p.f};
  run_dbcpol(ctx, obj, p);
  // More than the 2 * 2 vertices of the first complex, so the expectations inside the objective
  // also ran for later steps.
  EXPECT_GT(calls, 4);
  EXPECT_FALSE(ctx.err.user[5]) << "and OFF";
  EXPECT_EQ(ctx.err.level, 1);
}

TEST(Search, RestoresTheGeneratorAndRepeats) {
  const Problem p = period_problem(5, -1.5);
  NumContext ctx;
  SETSEED(ctx, 777);
  Recorder a{p.f}, b{p.f};
  const Outcome first = run_dbcpol(ctx, a, p);
  EXPECT_EQ(GETSEED(ctx), 777);
  // Moves the caller's state, so the second run starts from a different one. Equal hashes then
  // show that the search uses its own fixed sequence.
  URAND(ctx);
  const Outcome second = run_dbcpol(ctx, b, p);
  EXPECT_EQ(a.hash, b.hash);
  EXPECT_EQ(first.x, second.x);
  EXPECT_EQ(first.neval, second.neval);
  NumContext unseeded;
  Recorder c{p.f};
  run_dbcpol(unseeded, c, p);
  EXPECT_EQ(c.hash, a.hash) << "whatever the clock";
  // The run leaves a seeded context behind even though the caller had set no seed.
  EXPECT_TRUE(unseeded.rng.seeded);
}

// The layout of every count of moving variables up to 40 (the program's 24 and past the heights
// padded to whole eight-double registers) inside a workspace of exactly workspace_size(N)
// doubles: each column at least as high as the moving variables and even (a multiple of eight
// where the moves run in eight-double registers), and every array within the workspace, the values
// in order last. A height above what workspace_size allows for would overrun the allocation.
TEST(Search, LayoutFitsTheWorkspaceForEveryHeight) {
  using namespace dbcpol_detail;
  for (bool eight_high : {false, true}) {
    for (int N = 1; N <= 40; ++N) {
      for (int n = 0; n <= N; ++n) {
        SCOPED_TRACE("N " + std::to_string(N) + " moving " + std::to_string(n) +
                     (eight_high ? " eight high" : " even"));
        std::vector<double> work(workspace_size(N), 0.0);
        std::vector<int> live(index_workspace_size(N));
        double* const w = aligned_work(work.data());
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(w) % 64, 0u);
        ASSERT_LE(w - work.data(), 7);
        std::vector<double> lo(N, 0.0), hi(N, 0.0), start(N, 0.0);
        for (int i = 0; i < n; ++i) hi[i] = 1.0;  // the first n move, the others are held at +0
        Complex c;
        lay_out(c, N, w, live.data(), lo.data(), hi.data(), start.data(), SearchForms{.eight_high = eight_high});
        ASSERT_EQ(c.n, n);
        EXPECT_GE(c.S, n);
        EXPECT_EQ(c.S % 2, 0);
        if (n <= 24 && eight_high) {
          EXPECT_EQ(c.S % 8, 0);
        }
        EXPECT_LE(static_cast<std::size_t>(c.S), largest_column_height(N));
        EXPECT_LE(c.sv + c.K, work.data() + work.size()) << "the values in order end past the workspace";
      }
    }
  }
}

// The centroid, in the registers of each form (pairs, quads or octs of doubles), against the plain sum from 0.0 in
// increasing vertex order without the worst vertex, divided by K - 1; over column heights up to and past one block of
// registers (for 48 vertices, the program's, from 1 to 24 moving variables), values of every kind,
// and a sequence of worst vertices and changed vertices.
TEST_P(SearchForm, CentroidSameBitsAsThePlainSum) {
  using namespace dbcpol_detail;
  SKIP_UNLESS_FORMS_RUN_HERE(GetParam());
  const SearchForms forms = GetParam().forms;
  std::mt19937_64 g(7);
  const double odd[] = {kNaN, kInf, -kInf, -0.0, 0.0, 1e308, -1e308, 5e-324};
  struct Shape {
    int N, held;  // the last `held` variables are held at +0
  };
  const Shape shapes[] = {{1, 0},  {2, 0},   {3, 0},   {5, 0},   {6, 0},   {7, 0},   {12, 0}, {13, 0}, {24, 0},
                          {24, 9}, {24, 13}, {24, 14}, {24, 17}, {24, 20}, {24, 23}, {25, 0}, {30, 0}};
  for (const Shape& shape : shapes) {
    const int N = shape.N;
    {
      SCOPED_TRACE("N " + std::to_string(N) + " held " + std::to_string(shape.held));
      std::vector<double> work(workspace_size(N), 0.0);
      std::vector<int> live(index_workspace_size(N));
      double* w = aligned_work(work.data());
      std::vector<double> lo(N, -1.0), hi(N, 1.0), start(N, 0.5);
      for (int i = N - shape.held; i < N; ++i) lo[i] = hi[i] = start[i] = 0.0;
      Complex c;
      lay_out(c, N, w, live.data(), lo.data(), hi.data(), start.data(), forms);
      std::uniform_real_distribution<double> u(-4.0, 4.0);
      auto fill = [&](int j) {
        for (int i = 0; i < c.n; ++i) c.vertex(j)[i] = g() % 29 == 0 ? odd[g() % 8] : u(g);
      };
      for (int j = 0; j < c.K; ++j) fill(j);
      std::vector<double> xc(c.S);
      for (int step = 0; step < 300; ++step) {
        const int worst = static_cast<int>(g() % c.K);
        centroid(c, worst, xc.data());
        for (int i = 0; i < c.n; ++i) {
          double sum = 0.0;
          for (int j = 0; j < c.K; ++j) {
            if (j != worst) sum += c.vertex(j)[i];
          }
          // A not-a-number's sign and payload depend on which operand the compiler puts first
          // (addition is commutative for every other value) and never reach an output.
          const double want = sum / (c.K - 1);
          ASSERT_TRUE(same_bits(xc[i], want) || (std::isnan(xc[i]) && std::isnan(want)))
              << "step " << step << " coordinate " << i;
        }
        const int changed = static_cast<int>(g() % c.K);  // as when a vertex is replaced
        fill(changed);
      }
    }
  }
}

// The deviation test's certain decision from the smallest and the largest value: q = (b - a)^2 / 4
// strictly above the bound, within [2^-1000, largest double] (where the argument for it holds);
// at the bound, below the guard or past the largest double the plain sum decides. Then, over
// random complexes, every certain decision agrees with the plain sum.
TEST(Search, CertainSpreadDecisionAtItsBoundAndItsGuards) {
  using namespace dbcpol_detail;
  const double big = std::numeric_limits<double>::max();
  struct Case {
    const char* what;
    double a, b, bound;
    bool certain;
  };
  const Case cases[] = {
      {"q at the bound", 0.0, 2.0, 1.0, false},
      {"q just above the bound", 0.0, 2.0, std::nextafter(1.0, 0.0), true},
      {"q just below the bound", 0.0, 2.0, std::nextafter(1.0, 2.0), false},
      {"the values in either order", 2.0, 0.0, 0.5, true},
      {"q at the guard 2^-1000", 0.0, 0x1p-499, 0.0, true},
      {"q just below the guard", 0.0, std::nextafter(0x1p-499, 0.0), 0.0, false},
      {"q of subnormal spread", 0.0, 0x1p-1060, 0.0, false},
      {"equal values, zero tolerance", 3.0, 3.0, 0.0, false},
      {"q near the largest double", 0.0, 0x1p511, 1.0, true},
      {"q overflowing", -big, big, 1.0, false},
      {"bound not a number", 0.0, 2.0, kNaN, false},
  };
  for (const Case& c : cases) EXPECT_EQ(surely_spread_out(c.a, c.b, c.bound), c.certain) << c.what;

  std::mt19937_64 g(3);
  int certain = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const int K = 2 + static_cast<int>(g() % 7);
    const int e = -1010 + static_cast<int>(g() % 1030);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    double F[8];
    for (int j = 0; j < K; ++j) F[j] = std::ldexp(u(g), e);
    const double lo = *std::min_element(F, F + K), hi = *std::max_element(F, F + K);
    const double q = (hi - lo) * (hi - lo) / 4;
    const double bound = g() % 2 ? q : q * (0.25 + u(g) * 0.2);
    if (!surely_spread_out(lo, hi, bound)) continue;
    ++certain;
    ASSERT_TRUE(spread_out(F, K, bound)) << "trial " << trial;
  }
  EXPECT_GT(certain, 1000);
}

// The reflection, the steps from the centroid and the copy of a column in the forms for exactly
// the column's height against the loops over it, for every height the program's searches have,
// with values of every kind (bounds too, lower never above upper).
TEST(Search, MovesForExactHeightsSameBitsAsTheLoops) {
  using namespace dbcpol_detail;
  const NamedSearchForms exact{"exact moves", SearchForms{.inlined_pair = true}};
  SKIP_UNLESS_FORMS_RUN_HERE(exact);
#if defined(RWYTOLL_X86_FORMS)
  using Reflect = void (*)(int, const double*, const double*, const double*, const double*, double*);
  using Step = void (*)(int, const double*, const double*, double, const double*, const double*, double*);
  using Copy = void (*)(int, double*, const double*);
  struct Exact {
    Reflect reflect;
    Step step;
    Copy copy;
  };
  const Exact forms[] = {{nullptr, nullptr, nullptr},
                         {reflect_whole<8>, step_whole<8>, copy_whole<8>},
                         {reflect_whole<16>, step_whole<16>, copy_whole<16>},
                         {reflect_whole<24>, step_whole<24>, copy_whole<24>}};
  std::mt19937_64 g(5);
  const double odd[] = {kNaN, kInf, -kInf, -0.0, 0.0, 1e308, -1e308, 5e-324};
  std::uniform_real_distribution<double> u(-4.0, 4.0);
  auto draw = [&] { return g() % 7 == 0 ? odd[g() % 8] : u(g); };
  for (int S : {8, 16, 24}) {
    const Exact& c = forms[S / 8];
    SCOPED_TRACE("height " + std::to_string(S));
    for (int trial = 0; trial < 200; ++trial) {
      alignas(64) double xc[24], w[24], lo[24], hi[24], got[26], want[26];
      for (int i = 0; i < S; ++i) {
        xc[i] = draw();
        w[i] = draw();
        lo[i] = draw();
        hi[i] = draw();
        if (std::isnan(lo[i]) || std::isnan(hi[i]) || lo[i] > hi[i]) lo[i] = hi[i] = std::isnan(hi[i]) ? 1.0 : hi[i];
      }
      auto same = [&](const char* what) {
        for (int i = 0; i < S; ++i)
          ASSERT_TRUE(same_bits(got[i], want[i]) || (std::isnan(got[i]) && std::isnan(want[i])))
              << what << " coordinate " << i << ": " << got[i] << " " << want[i];
        ASSERT_EQ(got[S], 99.0) << what << ": nothing written past the column";
      };
      got[S] = 99.0;
      c.reflect(S, xc, w, lo, hi, got);
      reflect(S, xc, w, lo, hi, want);
      same("reflection");
      for (double step : {2.0, 0.5}) {
        c.step(S, xc, w, step, lo, hi, got);
        step_from_centroid(S, xc, w, step, lo, hi, want);
        same(step == 2.0 ? "expansion" : "contraction");
      }
      c.copy(S, got, w);
      copy_column(S, want, w);
      same("copy");
    }
  }
#endif
}

// The values kept in order, updated in place, against the order worked out afresh: by value
// ascending and, among equal values, by vertex index descending, and the ranking read from them;
// on both routines.
TEST_P(SearchForm, OrderKeptInPlaceIsTheOrderWorkedOutAfresh) {
  using namespace dbcpol_detail;
  SKIP_UNLESS_FORMS_RUN_HERE(GetParam());
  const bool wide = GetParam().forms.wide_order;
  std::mt19937_64 g(11);
  for (int K : {2, 4, 6, 8, 10, 16, 18, 32, 48, 50, 64, 130}) {
    {
      SCOPED_TRACE("K " + std::to_string(K));
      // Few distinct values, so that ties are everywhere, and -0 beside +0.
      auto draw = [&] { return g() % 5 == 0 ? -0.0 : static_cast<double>(static_cast<int>(g() % 9) - 4) * 0.5; };
      std::vector<double> F(K), sv(K + 1, 99.0);
      std::vector<int> ord(K + 1, -7);
      for (double& f : F) f = draw();
      Order order{sv.data(), ord.data(), K, wide};
      order.sort(F.data());
      for (int step = 0; step < 400; ++step) {
        const int worst = ord[K - 1];
        // The new value is not above the old one, as the search's replacement is.
        double f = draw();
        if (f > F[worst]) f = F[worst];
        F[worst] = f;
        order.replace_worst(f);
        Order fresh{nullptr, nullptr, K};
        std::vector<double> want_sv(K);
        std::vector<int> want_ord(K);
        fresh.sv = want_sv.data();
        fresh.ord = want_ord.data();
        fresh.sort(F.data());
        for (int q = 0; q < K; ++q) {
          ASSERT_EQ(ord[q], want_ord[q]) << "step " << step << " place " << q;
          ASSERT_TRUE(same_bits(sv[q], want_sv[q])) << "step " << step << " place " << q;
        }
        const Rank got = order.rank(), want = fresh.rank();
        ASSERT_EQ(got.best, want.best) << "step " << step;
        ASSERT_EQ(got.worst, want.worst) << "step " << step;
        ASSERT_EQ(got.second, want.second) << "step " << step;
        ASSERT_EQ(ord[K], -7) << "nothing written past the end";
        ASSERT_EQ(sv[K], 99.0);
        if (step % 50 == 49) {
          for (double& v : F) v = draw();  // start over from fresh values now and then
          order.sort(F.data());
        }
      }
    }
  }
}

TEST(Search, BoundModesFillTheBounds) {
  Problem p = box("q", 3, quadratic({1, 1, 1}, {-3, 2, 4}, 0.0), 0.0, 0.0, 1.0);
  struct Case {
    int ibtype;
    double lo, hi;
  };
  for (const Case& c : {Case{1, 0.0, 1.0e20}, Case{2, -1.0e20, 0.0}}) {
    NumContext ctx;
    int n = 3, ibtype = c.ibtype, neval = 5000000;
    double ftol = kFtol, f;
    // Deliberately the wrong way round: modes 1 and 2 must ignore what the caller passed and
    // overwrite it.
    std::vector<double> lo(3, 7.0), hi(3, -7.0), x(3);
    Recorder obj{p.f};
    DBCPOL(ctx, obj, n, p.start.data(), ibtype, lo.data(), hi.data(), ftol, neval, x.data(), f);
    EXPECT_THAT(lo, ElementsAre(c.lo, c.lo, c.lo));
    EXPECT_THAT(hi, ElementsAre(c.hi, c.hi, c.hi));
  }
  NumContext ctx;
  int n = 3, ibtype = 3, neval = 5000000;
  double ftol = kFtol, f;
  // Mode 3 copies the first pair to the other variables. The second pair, 9 above -9, would be an
  // error if it were checked before the copy.
  std::vector<double> lo = {-1.0, 9.0, 9.0}, hi = {1.0, -9.0, 5.0}, x(3);
  Recorder obj{p.f};
  DBCPOL(ctx, obj, n, p.start.data(), ibtype, lo.data(), hi.data(), ftol, neval, x.data(), f);
  EXPECT_THAT(lo, ElementsAre(-1.0, -1.0, -1.0));
  EXPECT_THAT(hi, ElementsAre(1.0, 1.0, 1.0));
  EXPECT_EQ(N1RCD(ctx, 1), 0) << "mode 3 checks the bounds after copying them";
  // The targets -3 and 2 lie outside -1..1, so these variables end on the nearest bound.
  EXPECT_NEAR(x[0], -1.0, 1e-3);
  EXPECT_NEAR(x[1], 1.0, 1e-3);
}

// A pure objective with a packed form over any number of variables.
struct PackedPure {
  static constexpr bool kPure = true;
  static constexpr bool kPacked = true;
  Objective f;
  int N;
  void operator()(int n, const double* x, double& v) const { f(n, x, v); }
  struct Packed {
    const PackedPure* o;
    const int* live;
    int n;
    void operator()(const double* p, double* full, double& v) const {
      for (int i = 0; i < n; ++i) full[live[i]] = p[i];
      o->f(o->N, full, v);
    }
  };
  Packed packed(const int* live, int n) const { return Packed{this, live, n}; }
};

// The pair against the two calls one after the other (results and the whole numerical state) for
// problems of N variables with every count of them held at +0, in the forms `forms`.
void pair_is_the_two_calls(const SearchForms& forms, int N) {
  for (int held = 0; held<N; held += N> 8 ? 3 : 1) {
    SCOPED_TRACE("N " + std::to_string(N) + " held " + std::to_string(held));
    Problem p = random_quadratic(300 + N * 31 + held, N);
    for (int i = 0; i < held; ++i) p.lo[N - 1 - i] = p.hi[N - 1 - i] = p.start[N - 1 - i] = 0.0;
    const Problem q = random_quadratic(900 + N * 31 + held, N);
    const PackedPure f1{p.f, N}, f2{q.f, N};
    struct Run {
      std::vector<double> x1, x2;
      double f1 = 0, f2 = 0;
      int n1, n2;
      NumContext ctx = used_context();
      NumContext between;
    };
    Run a, b;
    for (Run* r : {&a, &b}) {
      r->x1.assign(N, -7.0);
      r->x2.assign(N, -7.0);
      r->n1 = r->n2 = p.limit;
      r->ctx.forms = forms;
    }
    std::vector<double> lo = p.lo, hi = p.hi;
    int n = N, ibtype = 0;
    double ftol = p.ftol;
    DBCPOL(a.ctx, f1, n, p.start.data(), ibtype, lo.data(), hi.data(), ftol, a.n1, a.x1.data(), a.f1);
    a.between = a.ctx;
    DBCPOL(a.ctx, f2, n, p.start.data(), ibtype, lo.data(), hi.data(), ftol, a.n2, a.x2.data(), a.f2);
    DBCPOL_PAIR(b.ctx, f1, f2, N, p.start.data(), lo.data(), hi.data(), p.ftol, b.n1, b.x1.data(), b.f1, b.n2,
                b.x2.data(), b.f2, [&] { b.between = b.ctx; });
    ASSERT_EQ(context_difference(a.between, b.between), "");
    ASSERT_EQ(context_difference(a.ctx, b.ctx), "");
    ASSERT_EQ(a.n1, b.n1);
    ASSERT_EQ(a.n2, b.n2);
    ASSERT_TRUE(same_bits(a.f1, b.f1) && same_bits(a.f2, b.f2));
    for (int i = 0; i < N; ++i) ASSERT_TRUE(same_bits(a.x1[i], b.x1[i]) && same_bits(a.x2[i], b.x2[i])) << i;
  }
}

// The pair's inlined loop holds for 48 vertices only: other counts take the routines' loop.
TEST_P(SearchForm, PairWithOtherThan48VerticesIsTheTwoCalls) {
  SKIP_UNLESS_FORMS_RUN_HERE(GetParam());
  for (int N : {4, 8, 23, 25}) pair_is_the_two_calls(GetParam().forms, N);
}

// The pair's inlined loop holds for columns 8, 16 or 24 doubles high only: with 48 vertices in
// the even layout the other heights take the routines' loop, whatever the forms ask for.
TEST(Search, PairWithHeightsOtherThan8Or16Or24IsTheTwoCalls) {
  NamedSearchForms even{"avx512 with even columns", {}};
  for (const NamedSearchForms& n : named_search_forms()) {
    if (std::string(n.name) == "avx512") even.forms = n.forms;
  }
  even.forms.eight_high = false;
  SKIP_UNLESS_FORMS_RUN_HERE(even);
  pair_is_the_two_calls(even.forms, 24);
  pair_is_the_two_calls(fastest_search_forms(), 24);
}

INSTANTIATE_FOR_EVERY_SEARCH_FORM(SearchForm);

// --- argument errors ---

struct BadCall {
  // what names the case in failure output, and code is the error expected from the call.
  const char* what;
  int n, ibtype;
  double ftol;
  int bad_bound;  // 0-based variable given XLO > XHI, or -1
  int code;
};

// Later tests pick cases by index, so new ones belong at the end. Code 2 occurs twice because
// DBCPOL raises it for storage and DB2POL for the tolerance.
const BadCall kBadCalls[] = {
    {"N zero", 0, 0, kFtol, -1, 1},
    {"N negative", -3, 0, kFtol, -1, 1},
    {"no storage", INT_MAX, 0, kFtol, -1, 2},
    {"FTOL negative", 3, 0, -1.0, -1, 2},
    {"IBTYPE 4", 3, 4, kFtol, -1, 3},
    {"IBTYPE -1", 3, -1, kFtol, -1, 3},
    {"bounds", 3, 0, kFtol, 2, 4},
    {"bounds in mode 3", 3, 3, kFtol, 0, 4},
};

void call_bad(NumContext& ctx, const BadCall& c, int& neval, double* x, double& f) {
  int n = c.n, ibtype = c.ibtype;
  double ftol = c.ftol;
  // Three elements whatever n is, so the cases with another n depend on being rejected before the
  // arrays are read.
  std::vector<double> lo(3, 0.0), hi(3, 1.0), start(3, 0.5);
  // Puts the lower bound above the upper bound of 1. In mode 3 the bad pair must be the first,
  // since the others are overwritten by it.
  if (c.bad_bound >= 0) lo[c.bad_bound] = 2.0;
  auto obj = [](int, const double*, double& v) { v = 0.0; };
  DBCPOL(ctx, obj, n, start.data(), ibtype, lo.data(), hi.data(), ftol, neval, x, f);
}

TEST(Search, ArgumentErrorsTouchNoResult) {
  for (const BadCall& c : kBadCalls) {
    SCOPED_TRACE(c.what);
    NumContext ctx;
    int sev = 5, pact = 0, sact = 0;
    // Type 5 neither prints nor stops now, so the call returns and its arguments can be inspected.
    ERSET(ctx, sev, pact, sact);
    int neval = 123;
    double x[3] = {-7.0, -7.0, -7.0}, f = -7.0;
    call_bad(ctx, c, neval, x, f);
    EXPECT_EQ(N1RCD(ctx, 1), c.code);
    EXPECT_EQ(N1RTY(ctx, 1), 5);
    // neval still holds the limit passed in, not a count.
    EXPECT_EQ(neval, 123);
    EXPECT_THAT(x, ElementsAre(-7.0, -7.0, -7.0));
    EXPECT_EQ(f, -7.0);
    EXPECT_THAT(ctx.console, IsEmpty());
  }
}

TEST(Search, ArgumentErrorsStopByDefault) {
  for (const BadCall& c : kBadCalls) {
    SCOPED_TRACE(c.what);
    NumContext ctx;
    int neval = 123;
    double x[3], f;
    EXPECT_THROW(call_bad(ctx, c, neval, x, f), NumericStop);
    EXPECT_THAT(ctx.console, ::testing::HasSubstr(" *** TERMINAL ERROR " + std::to_string(c.code)));
  }
}

TEST(Search, InconsistentBoundsMessageAndTraceback) {
  NumContext ctx;
  int neval = 100;
  double x[3], f;
  // The case "bounds" spoils the variable with 0-based index 2, which the message counts from 1 as
  // the third.
  EXPECT_THROW(call_bad(ctx, kBadCalls[6], neval, x, f), NumericStop);
  EXPECT_THAT(
      console_lines(ctx),
      ElementsAre("", " *** TERMINAL ERROR 4 from DB2POL.  The bounds on the 3th variable are",
                  " ***          inconsistent.", "     Here is a traceback of subprogram calls in reverse order:",
                  "     Routine name                    Error type  Error code",
                  "     ------------                    ----------  ----------",
                  "     DB2POL                               5           4    (Called internally)",
                  "     DBCPOL                               0           0",
                  "     USER                                 0           0"));
}

TEST(Search, OtherArgumentMessages) {
  struct Case {
    // index selects the entry of kBadCalls, and lines holds the message without any traceback.
    int index;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {0, {"", " *** TERMINAL ERROR 1 from DBCPOL.  The number of variables N = 0 must be", " ***          positive."}},
      {2,
       {"", " *** TERMINAL ERROR 2 from DBCPOL.  The required storage cannot be allocated.",
        " ***          The workspace is based on N, where N = 2147483647 is given."}},
      {3,
       {"", " *** TERMINAL ERROR 2 from DB2POL.  The function tolerance must be",
        " ***          nonnegative while FTOL = -1 is given."}},
  };
  for (const Case& c : cases) {
    NumContext ctx;
    int neval = 100;
    double x[3], f;
    EXPECT_THROW(call_bad(ctx, kBadCalls[c.index], neval, x, f), NumericStop);
    std::vector<std::string> lines = console_lines(ctx);
    // Drops the traceback that follows an error from DB2POL. The minimum keeps resize from padding
    // a short output with empty lines.
    lines.resize(std::min(lines.size(), c.lines.size()));
    EXPECT_EQ(lines, c.lines) << kBadCalls[c.index].what;
  }
}

}  // namespace
