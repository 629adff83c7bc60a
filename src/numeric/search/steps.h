// The bounded search's steps as a machine that stops at every point whose value it needs. Part of
// the bounded search (search.h).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "numeric/search/moves.h"
#include "numeric/search/order.h"

namespace dbcpol_detail {

// The search proper, from vertex 1 (column 0 of c.V) and the random complex to the best vertex,
// left in column 0 with its value in F[0]. While it is not done(), `at` is the packed point whose
// value it needs next, which advance() (or answer()) hands in; it then goes on to the next such
// point or to the end. It touches neither the error state nor the generator, so that the caller
// decides where those effects fall, and it allocates nothing. Every field is its own working
// state; a caller reads `at`, `count` and `limited` only.
struct Steps {
  enum Phase { kVertices, kReflection, kExpansion, kContraction, kShrink, kDone };
  const Complex* c = nullptr;
  double FTOL = 0;
  std::int64_t limit = 0;
  bool pure = false;  // the objective declares itself pure (see kPureObjective)
  double deviation_bound = 0;

  Phase phase = kVertices;
  const double* at = nullptr;  // the point whose value comes next
  int j = 0;                   // the vertex evaluated next, in kVertices and kShrink
  std::int64_t count = 0;      // evaluations made (complete once done)
  bool limited = false;        // the count passed the limit
  // Values that are infinite or not a number: while there is one, the deviation test finishes.
  int nonfinite = 0;
  // While every value is finite the ranking comes from the values kept in order, updated in place
  // when the worst vertex alone changes and sorted afresh after a shrink. A value that is not
  // finite drops the order: the ranking scans the values (rank), and the deviation test ends the
  // search in the same iteration (only the values of the initial complex can be ranked so).
  Order order{};
  bool ordered = false;
  // This iteration's ranking, its values, the worst vertex's column, the reflection's value and
  // whether the iteration changed a vertex.
  Rank k{0, 0, 0};
  double fbest = 0, fworst = 0, fsecond = 0, fr = 0;
  double* w = nullptr;
  bool changed = true;
  // The worst vertex after a replacement that kept the order, worked out from the new value
  // (what the order's last place then holds, so that the centroid need not wait for the order's
  // update); -1 when not known.
  int next_worst = -1;

  bool done() const { return phase == kDone; }
};

// The steps of the search over c (laid out; its initial complex drawn before the first point is
// evaluated) with tolerance FTOL and evaluation limit `limit`, at the first point; c must outlive
// them.
// `wide_order`: the update of the values in order in 512-bit registers (SearchForms::wide_order).
Steps search_steps(const Complex& c, double FTOL, std::int64_t limit, bool pure, bool wide_order);
// advance() with the moves through c's routines: for any height and any processor.
void answer(Steps& s, double f);
// The count of the values that are not finite, afresh (after the initial complex and a shrink).
void count_nonfinite(Steps& s);
// The values, all finite, ordered afresh.
void sort_values(Steps& s);
// The ranking by a scan of the values (some value is not finite).
Rank scan_rank(const Complex& c);

// Whether the values are spread out enough to go on: the sum of squared deviations from their
// mean exceeds `bound` (false when the sum is not a number).
inline bool spread_out(const double* F, int K, double bound) {
  double sum = 0.0;
  for (int j = 0; j < K; ++j) sum += F[j];
  const double mean = sum / K;
  double ss = 0.0;
  for (int j = 0; j < K; ++j) {
    const double d = F[j] - mean;
    ss += d * d;
  }
  return ss > bound;
}

// True only when spread_out would be true, decided from the values a and b of two vertices of a
// complex whose values are all finite. The sum of squared deviations from any mean is at least
// the larger of (a - mean)^2 and (b - mean)^2, and one of |a - mean|, |b - mean| is at least
// |a - b| / 2. In floating point: the computed deviation of that vertex is at least
// fl(|a - b|) / 2 in size (rounding is monotone, and halving is exact in the normal range), so
// its computed square is at least q = fl(fl(a - b)^2) / 4, and a computed sum of nonnegative
// terms is at least each of them (an overflowing mean gives an infinite sum, which is also
// greater). Hence q > bound decides it. q is asked to lie in [2^-1000, largest double] so that
// every quantity of the argument is normal and none overflows.
inline bool surely_spread_out(double a, double b, double bound) {
  const double d = b - a;
  const double q = d * d / 4;
  return q > bound && q >= 0x1p-1000 && q <= std::numeric_limits<double>::max();
}

// The moves of advance() for any height and any processor: the centroid through the routine c
// picked for its height (see centroid_routine), the other moves as loops over the height.
struct RoutineMoves {
  static void centroid(const Complex& c, int worst) { dbcpol_detail::centroid(c, worst, c.xc); }
  static void reflect(const Complex& c, const double* w) { dbcpol_detail::reflect(c.S, c.xc, w, c.lo, c.hi, c.r); }
  static void step(const Complex& c, const double* from, double s) {
    step_from_centroid(c.S, c.xc, from, s, c.lo, c.hi, c.e);
  }
  static void copy(const Complex& c, double* to, const double* from) { copy_column(c.S, to, from); }
  static void replace_worst(Order& o, double f) { o.replace_worst(f); }
};

#if defined(RWYTOLL_X86_FORMS)
// The same moves for exactly S coordinates (8, 16 or 24: see exact_height) and 48 vertices on a
// processor with AVX-512F: the moves without a loop, the order's update and the centroid in
// eight-double registers, named where advance() calls them so that a function compiled for
// AVX-512F with advance<ExactMoves<S>> inlined has no call left but the objective's (see
// take_turns_exact in driver.h).
template <int S>
struct ExactMoves {
  static_assert(S % 8 == 0 && S <= 24, "whole eight-double registers");
  __attribute__((target("avx512f,popcnt"))) static void centroid(const Complex& c, int worst) {
    centroid_block<S, Oct>(c, worst, 0, c.xc);
  }
  __attribute__((target("avx512f,popcnt"))) static void reflect(const Complex& c, const double* w) {
    reflect_whole<S>(S, c.xc, w, c.lo, c.hi, c.r);
  }
  __attribute__((target("avx512f,popcnt"))) static void step(const Complex& c, const double* from, double s) {
    step_whole<S>(S, c.xc, from, s, c.lo, c.hi, c.e);
  }
  __attribute__((target("avx512f,popcnt"))) static void copy(const Complex&, double* to, const double* from) {
    copy_whole<S>(S, to, from);
  }
  __attribute__((target("avx512f,popcnt"))) static void replace_worst(Order& o, double f) {
    replace_worst_whole<6>(o.sv, o.ord, f);
  }
};
#endif

// The end of the search: the best vertex into column 0.
inline void finish(Steps& s) {
  const Complex& c = *s.c;
  s.phase = Steps::kDone;
  s.at = nullptr;
  if (s.k.best != 0) {
    std::copy(c.vertex(s.k.best), c.vertex(s.k.best) + c.n, c.vertex(0));
    c.F[0] = c.F[s.k.best];
  }
}

// The top of an iteration: the ranking, the convergence test, the centroid and the reflection,
// which is then the point asked for; or the end.
template <class Moves>
inline void begin_iteration(Steps& s) {
  const Complex& c = *s.c;
  double* const F = c.F;
  s.k = s.ordered ? s.order.rank() : scan_rank(c);
  if (s.next_worst >= 0) s.k.worst = s.next_worst;
  s.next_worst = -1;
  s.fbest = F[s.k.best];
  s.fworst = F[s.k.worst];
  s.fsecond = F[s.k.second];
  if (s.fworst - s.fbest < s.FTOL * (std::fabs(s.fbest) + 1.0)) return finish(s);
  Moves::centroid(c, s.k.worst);
  s.w = c.vertex(s.k.worst);
  Moves::reflect(c, s.w);
  s.at = c.r;
  s.phase = Steps::kReflection;
}

// Vertex k.worst becomes the packed point p with value f; the worst vertex after it when the order
// stays.
template <class Moves>
inline void replace_worst_vertex(Steps& s, const double* p, double f) {
  const Complex& c = *s.c;
  const int worst = s.k.worst;
  Moves::copy(c, s.w, p);  // padding too
  const bool finite = std::isfinite(f);
  s.nonfinite += !finite - !std::isfinite(c.F[worst]);
  c.F[worst] = f;
  if (s.ordered && finite) {
    Moves::replace_worst(s.order, f);
  } else {
    s.ordered = false;
  }
  // After vertex k.worst takes the value f (not above its old one) and the order stays: the
  // largest value is f alone, or the second's value, held first by the second (whose index is the
  // lowest among the others holding it), or shared by both.
  s.next_worst = !s.ordered ? -1 : f < s.fsecond ? s.k.second : f > s.fsecond ? worst : std::min(s.k.second, worst);
}

// The next vertex of a shrink towards the best one from vertex s.j on, which is then the point
// asked for; false when none is left.
inline bool shrink_from(Steps& s) {
  const Complex& c = *s.c;
  if (s.j == s.k.best) ++s.j;
  if (s.j >= c.K) return false;
  double* const v = c.vertex(s.j);
  const double* const b = c.vertex(s.k.best);
  for (int i = 0; i < c.n; ++i) v[i] = (v[i] + b[i]) * 0.5;
  s.at = v;
  return true;
}

// The steps with the value f at point `at`, up to the next point whose value they need or to the
// end. Moves: RoutineMoves, or ExactMoves<S> inlined into a function compiled for AVX-512F.
template <class Moves>
inline void advance(Steps& s, double f) {
  const Complex& c = *s.c;
  double* const F = c.F;
  switch (s.phase) {
    case Steps::kVertices:
      F[s.j] = f;
      if (++s.j < c.K) {
        s.at = c.vertex(s.j);
        return;
      }
      count_nonfinite(s);
      if (s.nonfinite == 0) sort_values(s);
      s.count = c.K;
      return begin_iteration<Moves>(s);
    case Steps::kReflection:
      ++s.count;
      s.fr = f;
      s.changed = true;
      if (s.fbest <= f && f <= s.fsecond) {
        replace_worst_vertex<Moves>(s, c.r, f);
      } else if (f < s.fbest) {
        Moves::step(c, c.r, 2.0);
        s.at = c.e;
        s.phase = Steps::kExpansion;
        return;
      } else if (f > s.fsecond) {
        Moves::step(c, f >= s.fworst ? s.w : c.r, 0.5);
        s.at = c.e;
        s.phase = Steps::kContraction;
        return;
      } else {
        s.changed = false;  // fr (or fbest and fsecond) not a number: nothing changes
      }
      break;
    case Steps::kExpansion: {
      ++s.count;
      const bool expanded = f < s.fr;
      replace_worst_vertex<Moves>(s, expanded ? c.e : c.r, expanded ? f : s.fr);
      break;
    }
    case Steps::kContraction:
      ++s.count;
      // fr is a number here; std::min then gives fr when fworst is not a number.
      if (f < std::min(s.fr, s.fworst)) {
        replace_worst_vertex<Moves>(s, c.e, f);
        break;
      }
      s.j = 0;
      if (shrink_from(s)) {
        s.phase = Steps::kShrink;
        return;
      }
      break;
    case Steps::kShrink:
      F[s.j] = f;
      ++s.j;
      if (shrink_from(s)) return;
      s.count += c.K - 1;
      s.ordered = false;
      count_nonfinite(s);
      break;
    case Steps::kDone: return;
  }

  // The end of an iteration: the limit, the deviation test (with every value finite the values
  // are kept in order, whose ends are furthest apart), then the next iteration.
  if (s.count > s.limit) {
    s.limited = true;
    return finish(s);
  }
  if (s.nonfinite == 0 && !s.ordered) sort_values(s);
  const int K = c.K;
  const bool go_on = s.nonfinite == 0 && (surely_spread_out(s.order.sv[0], s.order.sv[K - 1], s.deviation_bound) ||
                                          spread_out(F, K, s.deviation_bound));
  if (!go_on) return finish(s);
  // For a pure objective, the next iteration ranks the same values, reflects the same point
  // through the same centroid, gets the same value and again changes nothing, one evaluation each
  // time, until the count passes the limit.
  if (s.pure && !s.changed) {
    s.count = s.limit + 1;
    s.limited = true;
    return finish(s);
  }
  begin_iteration<Moves>(s);
}

}  // namespace dbcpol_detail
