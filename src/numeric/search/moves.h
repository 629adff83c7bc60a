// A complex's packed columns and the moves on them: the centroid, the reflection, the steps from
// the centroid and the copy of a column. Part of the bounded search (search.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "numeric/search/forms.h"

namespace dbcpol_detail {

// The views of one call's workspace. The search moves `n` of the N variables, the others being
// held at +0; a vertex is a packed column of S >= n doubles (coordinate i is variable live[i];
// the padding up to S holds 0). Vertex j (0-based) is the column at V + j * S. S is even (see
// column_height) and every array below starts on a 16-byte boundary, so pairs of doubles are
// loaded aligned.
struct Complex {
  int N;
  int K;
  int n;
  int S;
  // Sums the centroid for this S (see centroid_routine).
  void (*sum_centroid)(const Complex& c, int worst, double* xc);
  int* live;
  double* V;
  double* F;
  double* xc;
  double* r;
  double* e;
  double* lo;
  double* hi;
  double* x;   // the full point of N values handed to the objective; held entries stay +0
  double* sv;  // the K values in the order `ord` (see Order)
  int* ord;    // K vertex indices
  double* vertex(int j) const { return V + static_cast<std::ptrdiff_t>(j) * S; }
};

// A routine that sums coordinates of the centroid (see centroid_block).
using CentroidSum = void (*)(const Complex& c, int worst, double* xc);

// Two doubles side by side, one SSE2 register on x86-64; every operation on it is the IEEE
// operation on each of the two values, so the results are those of the scalar code.
typedef double Pair __attribute__((vector_size(16)));

// The two doubles at p, which is 16-byte aligned.
inline Pair load_aligned(const double* p) {
  Pair v;
  std::memcpy(&v, __builtin_assume_aligned(p, 16), sizeof v);
  return v;
}
inline void store_aligned(double* p, Pair v) { std::memcpy(__builtin_assume_aligned(p, 16), &v, sizeof v); }

#if defined(RWYTOLL_X86_FORMS)
// Four doubles side by side, one AVX register; used only in functions compiled for AVX.
typedef double Quad __attribute__((vector_size(32)));
#endif

// Coordinates off .. off + W - 1 of the centroid of all vertices but `worst` (W even): the sums are
// held in registers of V (a Pair; a Quad in the routines compiled for AVX, with one Pair for the
// last two coordinates when W is not a multiple of four; an Oct, for W a multiple of eight, in
// those compiled for AVX-512F) while the vertices are added in increasing order, starting from 0.0,
// and then divided by K - 1. Each lane is the same IEEE addition whatever V is, so the bits do not
// depend on it.
template <int W, class V>
__attribute__((always_inline)) inline void centroid_block(const Complex& c, int worst, int off, double* xc) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(double));
  constexpr int L = W / kLanes;
  constexpr bool kRest = W % kLanes != 0;  // a Pair left over
  static_assert(!kRest || W % kLanes == 2, "what is left over is one Pair");
  V acc[L > 0 ? L : 1];
  Pair rest = {0.0, 0.0};
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) acc[l] = V{};
  auto add = [&](const double* u) __attribute__((always_inline)) {
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l) {
      V t;
      std::memcpy(&t, __builtin_assume_aligned(u + kLanes * l, 16), sizeof t);
      acc[l] += t;
    }
    if constexpr (kRest) rest += load_aligned(u + kLanes * L);
  };
  for (int j = 0; j < worst; ++j) add(c.vertex(j) + off);
  for (int j = worst + 1; j < c.K; ++j) add(c.vertex(j) + off);
  const double d = static_cast<double>(c.K - 1);
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) {
    const V q = acc[l] / d;
    std::memcpy(__builtin_assume_aligned(xc + off + kLanes * l, 16), &q, sizeof q);
  }
  if constexpr (kRest) store_aligned(xc + off + kLanes * L, rest / d);
}

#if defined(RWYTOLL_X86_FORMS)
// Eight doubles side by side, one AVX-512 register; used only in functions compiled for AVX-512F.
typedef double Oct __attribute__((vector_size(64)));
#endif

// The height S of a column for n moving variables: n rounded up to a multiple of eight when
// `eight_high` and n <= 24 (the layout for the moves in eight-double registers: a column is whole
// registers and, in a workspace on a 64-byte boundary, starts on one); else n rounded up to even.
// The padding holds 0 and no value depends on it.
inline int column_height(int n, bool eight_high) {
  if (n <= 24 && eight_high) return (n + 7) / 8 * 8;
  return n + (n & 1);
}
// The heights with moves and a centroid of their own in eight-double registers: whole registers,
// no more than the program's 24 variables.
constexpr bool exact_height(int S) { return S == 8 || S == 16 || S == 24; }
// The program's shape, the one the pair's inlined loop is compiled for: 48 vertices (its 24
// variables) in columns of an exact height.
constexpr bool program_shape(int K, int S) { return K == 48 && exact_height(S); }

// The largest column_height(n) for n <= N (positive), on any processor, without overflow for
// every int N.
constexpr std::size_t largest_column_height(int N) {
  const std::size_t n = static_cast<std::size_t>(N);
  return n <= 24 ? (n + 7) / 8 * 8 : n + (n & 1);
}

// The routine that sums the centroid of S coordinates (S even) in the registers `kind` names
// (eight doubles for S of 8, 16 and 24 only, four for the other S <= 24; S above 24 in pairs):
// chosen once per search, so that each centroid is one call. The caller has checked that the
// processor runs `kind` (forms_run_here). In centroid.cpp; the forms for each instruction set in
// centroid_avx.cpp and centroid_avx512.cpp.
CentroidSum centroid_routine(int S, SearchForms::Centroid kind);
#if defined(RWYTOLL_X86_FORMS)
// The four-double form for S even, at most 24 (AVX).
CentroidSum centroid_quads(int S);
// The eight-double form for S of 8, 16 or 24 (AVX-512F).
CentroidSum centroid_octs(int S);
#endif

// The centroid xc of all vertices but `worst`: per coordinate the sum from 0.0 in increasing vertex
// order, divided by K - 1 (the padding coordinates come out 0), by c's routine for its height.
inline void centroid(const Complex& c, int worst, double* xc) { c.sum_centroid(c, worst, xc); }

// v clamped into [lo, hi] lane by lane (V a Pair, a Quad or an Oct), without branches:
// t = hi < v ? hi : v, then lo > t ? lo : t. With lo <= hi this is clamp_into: below lo, t <= v is
// below lo too; otherwise t is v or hi, neither below lo; a not-a-number v passes both selections.
// (These are minpd and maxpd.) The vectors go by reference: by value, a wider one would change
// the calling convention of a function compiled without its extension.
template <class V>
__attribute__((always_inline)) inline void clamp_lanes(V& v, const V& lo, const V& hi) {
  const V t = hi < v ? hi : v;
  v = lo > t ? lo : t;
}

inline Pair load_pair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// r = clamp(xc + 1.0 * (xc - w)): the reflection of vertex w through the centroid, over all S
// coordinates of the packed columns (the padding gives 0).
inline void reflect(int S, const double* xc, const double* w, const double* lo, const double* hi, double* r) {
  const Pair one = {1.0, 1.0};
  for (int i = 0; i < S; i += 2) {
    const Pair x = load_pair(xc + i);
    Pair v = x + one * (x - load_pair(w + i));
    clamp_lanes(v, load_pair(lo + i), load_pair(hi + i));
    std::memcpy(r + i, &v, sizeof v);
  }
}

// out = clamp(xc + s * (from - xc)): expansion (s = 2) and contraction (s = 0.5), over all S
// coordinates.
inline void step_from_centroid(int S, const double* xc, const double* from, double s, const double* lo,
                               const double* hi, double* out) {
  const Pair ss = {s, s};
  for (int i = 0; i < S; i += 2) {
    const Pair x = load_pair(xc + i);
    Pair v = x + ss * (load_pair(from + i) - x);
    clamp_lanes(v, load_pair(lo + i), load_pair(hi + i));
    std::memcpy(out + i, &v, sizeof v);
  }
}

// The S doubles of column `from` into column `to`, the padding too.
inline void copy_column(int S, double* to, const double* from) {
  for (int i = 0; i < S; i += 2) std::memcpy(to + i, from + i, 2 * sizeof *to);
}

#if defined(RWYTOLL_X86_FORMS)
// reflect, step_from_centroid and copy_column for exactly W coordinates (8, 16 or 24: the heights
// column_height gives where the processor has AVX-512F), eight at a time in AVX-512 registers: the
// same operations lane by lane (the reflection's factor 1.0 is left out, which changes no value),
// without a loop.
template <class V>
__attribute__((always_inline)) inline void clamped_step(const double* xc, const double* from, const double* s,
                                                        const double* lo, const double* hi, double* out,
                                                        bool reflection) {
  V x, f, l, h;
  std::memcpy(&x, xc, sizeof x);
  std::memcpy(&f, from, sizeof f);
  std::memcpy(&l, lo, sizeof l);
  std::memcpy(&h, hi, sizeof h);
  V v;
  if (reflection) {
    v = x + (x - f);
  } else {
    V ss;
    std::memcpy(&ss, s, sizeof ss);
    v = x + ss * (f - x);
  }
  clamp_lanes(v, l, h);
  std::memcpy(out, &v, sizeof v);
}

template <int W>
__attribute__((always_inline)) inline void clamped_steps(const double* xc, const double* from, const double* s,
                                                         const double* lo, const double* hi, double* out,
                                                         bool reflection) {
  static_assert(W % 8 == 0 && W <= 24, "whole eight-double registers");
#pragma GCC unroll 3
  for (int l = 0; l < W / 8; ++l)
    clamped_step<Oct>(xc + 8 * l, from + 8 * l, s, lo + 8 * l, hi + 8 * l, out + 8 * l, reflection);
}

template <int W>
__attribute__((target("avx512f"))) void reflect_whole(int, const double* xc, const double* w, const double* lo,
                                                      const double* hi, double* r) {
  clamped_steps<W>(xc, w, nullptr, lo, hi, r, true);
}

template <int W>
__attribute__((target("avx512f"))) void step_whole(int, const double* xc, const double* from, double s,
                                                   const double* lo, const double* hi, double* out) {
  double ss[8] = {s, s, s, s, s, s, s, s};
  clamped_steps<W>(xc, from, ss, lo, hi, out, false);
}

template <int W>
__attribute__((target("avx512f"))) void copy_whole(int, double* to, const double* from) {
  std::memcpy(to, from, W * sizeof *to);
}
#endif

}  // namespace dbcpol_detail
