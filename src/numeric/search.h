// Bounded complex search: minimises a function of N variables within simple bounds.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <vector>
#include <coroutine>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "numeric/context.h"

// Minimise OBJFN over the box given by IBTYPE, XLO and XHI, starting from XBEGIN (N doubles).
// OBJFN is any callable invocable as OBJFN(int n, const double* x, double& f); it carries its own
// state. On return XBEST and FBEST hold the best vertex and its value and NEVAL the number of
// evaluations made; errors are posted to ctx's error state (N1RCD(ctx, 1) after the call).
//
// The search's steps are one coroutine in search.cpp (search_steps) that stops at every point
// whose value it needs and goes on with the value it is handed: DBCPOL, a template in this header,
// evaluates the objective between the steps (a packed objective's own form is reached through the
// one pointer it picked for the search), and DBCPOL_PAIR does so for two searches taking turns.
// The steps allocate nothing after they are made and take the same steps, value for value, as the
// method written out coordinate by coordinate; they only leave out work whose result is known:
// - a variable whose bounds are both +0 and whose start is +0 keeps the value +0 in every vertex
//   and every trial point (every step maps zeros to +0), so the loop works on the other
//   coordinates only, packed into short columns, and hands the objective full points whose held
//   entries are +0 (every random draw is still made);
// - while every value is finite, the ranking reads the values kept in ascending order, which
//   the replacement of the worst vertex updates in place (without a branch on the new place
//   where the processor has AVX-512F) and a shrink re-sorts (see Order);
//   otherwise it finds the extreme values with running extremes in registers and then the first
//   indices holding them (see rank);
// - an objective with a packed form (kPackedObjective) is handed the packed points as they are;
// - the reflection, expansion, contraction and copies work two coordinates at a time, or, on a
//   processor with AVX-512F, on exactly the column's height without a loop (see moves_for);
// - the centroid sums each coordinate in increasing vertex order in registers, a block of
//   coordinates at a time (four to a register where the processor has AVX), and starts from the
//   running sum over the leading vertices that have not changed since an earlier centroid added
//   them;
// - the deviation test is decided from two values when that decision is certain (see
//   surely_spread_out) or when a value is not finite (then it always finishes);
// - for an objective that declares itself pure (kPureObjective), an iteration that changed
//   nothing is known to repeat itself until the evaluation limit, so the count jumps there.
template <class Obj>
void DBCPOL(NumContext& ctx, Obj&& OBJFN, int& N, const double* XBEGIN, int& IBTYPE, double* XLO, double* XHI,
            double& FTOL, int& NEVAL, double* XBEST, double& FBEST);

// Two searches as DBCPOL makes them with bound mode 0, for the pure packed objectives F1 and F2,
// which share N, the start and the bounds (which mode 0 leaves as they are) and the tolerance:
// every result and every effect on ctx (messages, error codes, the generator) are those of
//   DBCPOL(ctx, F1, ... NEVAL1, XBEST1, FBEST1); between(); DBCPOL(ctx, F2, ... NEVAL2, ...);
// but the two take turns evaluation by evaluation, so that the processor works on one search's
// calls while the other's wait for the value before them. Arguments that DBCPOL refuses, or
// workspace that cannot be had, make the two calls one after the other.
template <class Obj, class Between>
void DBCPOL_PAIR(NumContext& ctx, const Obj& F1, const Obj& F2, int N, const double* XBEGIN, double* XLO, double* XHI,
                 double FTOL, int& NEVAL1, double* XBEST1, double& FBEST1, int& NEVAL2, double* XBEST2, double& FBEST2,
                 Between&& between);

// Whether an objective type declares `static constexpr bool kPure = true`: its value depends on
// the point alone (the same bits for the same point) and calling it has no effect the caller can
// see. The search may then leave out evaluations whose outcome is certain; NEVAL, the warning and
// the results stay what the evaluations would have given.
template <class Obj>
inline constexpr bool kPureObjective = requires {
  requires std::remove_cvref_t<Obj>::kPure;
};

// Whether an objective type declares `static constexpr bool kPacked = true` and offers
// `packed(const int* live, int n)`: a callable p(const double* packed, double* full, double& f)
// that gives OBJFN(N, x, f)'s value for the point x whose variables live[0..n) (ascending) hold
// packed[0..n) and whose others hold +0. `full` is N doubles that p may use for x (its other
// entries hold +0). The search then hands its packed points as they are.
template <class Obj>
inline constexpr bool kPackedObjective = requires {
  requires std::remove_cvref_t<Obj>::kPacked;
};

namespace dbcpol_detail {

// Doubles of workspace for N variables (the vertices, their values padded for the ranking, the
// centroid, two trial points, the packed bounds, the full point handed to the objective, the
// centroid's running sums and the values in order, each an even number of doubles, and one
// double to start them on a 16-byte boundary), computed without overflow for every positive
// int N.
std::size_t workspace_size(int N);
// Ints of workspace for N variables: the indices of the moving variables and the vertices in the
// order of their values.
std::size_t index_workspace_size(int N);
// Post the workspace failure of DBCPOL (TERMINAL, code 2).
void post_no_storage(NumContext& ctx, int N);
// Post N <= 0 (TERMINAL, code 1) and return false, or return true.
bool check_n(NumContext& ctx, int N);
// The argument checks of DB2POL with the bound mode applied to XLO and XHI in between: post the
// first failure (TERMINAL, codes 2 to 4) and return false, or return true.
bool check_and_apply_bounds(NumContext& ctx, int N, int IBTYPE, double* XLO, double* XHI, double FTOL);
// The first variable whose lower bound is above its upper one, or -1.
int first_inconsistent_bound(int N, const double* XLO, const double* XHI);
// Post the evaluation-limit warning (WARNING, code 1).
void post_limit(NumContext& ctx);

// The zero-filled workspace of one search of N variables.
struct Workspace {
  std::vector<double> work;
  std::vector<int> live;
  // Allocate it; false when it cannot be had.
  bool allocate(int N);
};

// v clamped into [lo, hi]: below lo gives lo, otherwise above hi gives hi; not-a-number stays.
inline double clamp_into(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// The views of one call's workspace. The search moves `n` of the N variables, the others being
// held at +0; a vertex is a packed column of S >= n doubles (coordinate i is variable live[i];
// the padding up to S holds 0). Vertex j (0-based) is the column at V + j * S. S is even and
// every array below starts on a 16-byte boundary, so pairs of doubles are loaded aligned.
struct Complex {
  int N;
  int K;
  int n;
  int S;
  // Sums the centroid for this S (see centroid_routine).
  void (*sum_centroid)(const Complex& c, int worst, int start, double* xc);
  // The reflection, the steps from the centroid and the copy of a column for this S (see
  // moves_for): reflect, step_from_centroid and copy_column, or their forms for exactly S.
  void (*reflect)(int S, const double* xc, const double* w, const double* lo, const double* hi, double* r);
  void (*step)(int S, const double* xc, const double* from, double s, const double* lo, const double* hi,
               double* out);
  void (*copy)(int S, double* to, const double* from);
  int* live;
  double* V;
  double* F;
  double* xc;
  double* r;
  double* e;
  double* lo;
  double* hi;
  double* x;   // the full point of N values handed to the objective; held entries stay +0
  double* P;   // K columns of S: the running sums of the centroid (see centroid_block)
  double* sv;  // the K values in the order `ord` (see Order)
  int* ord;    // K vertex indices
  double* vertex(int j) const { return V + static_cast<std::ptrdiff_t>(j) * S; }
  double* prefix(int j) const { return P + static_cast<std::ptrdiff_t>(j) * S; }
};

// Lay out c over the zero-filled, 16-byte aligned workspace `work` (workspace_size(N) - 1
// doubles) and `live` (index_workspace_size(N) ints) for the bounds XLO, XHI and the clamped
// start XBEST: a variable is held when its bounds and its start are all +0. Fills the packed
// bounds and vertex 1.
void lay_out(Complex& c, int N, double* work, int* live, const double* XLO, const double* XHI, const double* XBEST);
// The clamped start in XBEST and c laid out over ws (allocated) from it.
void start_at(Complex& c, int N, Workspace& ws, const double* XBEGIN, const double* XLO, const double* XHI,
              double* XBEST);
// The search's best vertex and value (column 0 of c after the steps) into XBEST and FBEST.
void copy_out(const Complex& c, double* XBEST, double& FBEST);
// Fill vertices 2..2N with the seeded random draws: N draws per vertex in variable order, of
// which the held variables' (whose value would be +0) are not stored.
void initial_complex(NumContext& ctx, const double* XLO, const double* XHI, const Complex& c);

// Indices of the lowest-numbered smallest value, the lowest-numbered largest value, and the
// lowest-numbered largest value among the others. Ordinary comparisons: a not-a-number never wins.
struct Rank {
  int best, worst, second;
};

// How rank() finds the indices without keeping one in its scans. A scan that starts at index 0
// and takes every later value strictly below the one it holds never moves when F[0] is not a
// number; otherwise it ends at the first index whose value equals (==) the smallest number m of
// the values: each number it passes leaves it holding a value <= that number, and once it holds
// a value equal to m it takes no other. The same holds for the largest number, and for second,
// the scan over the others from the first index that is not worst. So rank() finds the smallest
// number, the largest number h1 and the largest number h2 left when one value equal to h1 is
// taken out, with independent running extremes in registers (in any order, since == ignores the
// sign of a zero), and then the first indices holding them. The values are padded with
// not-a-numbers up to a multiple of kScans; they are never numbers and never equal anything.
constexpr int kScans = 4;

// K values rounded up to the padded length.
constexpr int padded_values(int K) { return (K + kScans - 1) / kScans * kScans; }

// The smallest number lo of F[0..KP), the largest h1 and the largest h2 of the others when one
// value equal to h1 is left out; +inf or -inf where there is no such number. The running
// extremes are kScans chains of
//   l = f < l ? f : l,  down = a < f ? a : f,  b = down > b ? down : b,  a = f > a ? f : a
// over every kScans-th value: `down` is what leaves or misses the top, f itself when it is not a
// number, which then changes nothing.
inline void extremes(const double* F, int KP, double& lo, double& h1, double& h2) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double l[kScans], a[kScans], b[kScans];
#if defined(__SSE2__)
  // Two chains to a register; minpd(x, y) is x < y ? x : y and maxpd(x, y) is x > y ? x : y,
  // lane by lane, exactly the selections above (and without branches).
  __m128d l0 = _mm_set1_pd(inf), l1 = l0, a0 = _mm_set1_pd(-inf), a1 = a0, b0 = a0, b1 = a0;
  for (int t = 0; t < KP; t += kScans) {
    const __m128d f0 = _mm_loadu_pd(F + t), f1 = _mm_loadu_pd(F + t + 2);
    l0 = _mm_min_pd(f0, l0);
    l1 = _mm_min_pd(f1, l1);
    b0 = _mm_max_pd(_mm_min_pd(a0, f0), b0);
    b1 = _mm_max_pd(_mm_min_pd(a1, f1), b1);
    a0 = _mm_max_pd(f0, a0);
    a1 = _mm_max_pd(f1, a1);
  }
  _mm_storeu_pd(l, l0);
  _mm_storeu_pd(l + 2, l1);
  _mm_storeu_pd(a, a0);
  _mm_storeu_pd(a + 2, a1);
  _mm_storeu_pd(b, b0);
  _mm_storeu_pd(b + 2, b1);
#else
  for (int p = 0; p < kScans; ++p) {
    l[p] = inf;
    a[p] = b[p] = -inf;
  }
  for (int t = 0; t < KP; t += kScans) {
    for (int p = 0; p < kScans; ++p) {
      const double f = F[t + p];
      l[p] = f < l[p] ? f : l[p];
      const double down = a[p] < f ? a[p] : f;
      b[p] = down > b[p] ? down : b[p];
      a[p] = f > a[p] ? f : a[p];
    }
  }
#endif
  lo = l[0];
  h1 = a[0];
  h2 = b[0];
  for (int p = 1; p < kScans; ++p) {
    lo = l[p] < lo ? l[p] : lo;
    const double down = h1 < a[p] ? h1 : a[p];
    h2 = down > h2 ? down : h2;
    h2 = b[p] > h2 ? b[p] : h2;
    h1 = a[p] > h1 ? a[p] : h1;
  }
}

// The first index from j on whose value equals v, which one of F[j..KP) does.
inline int first_equal(const double* F, int KP, double v, int j = 0) {
#if defined(__SSE2__)
  const __m128d vv = _mm_set1_pd(v);
  for (; j + 4 <= KP; j += 4) {
    const int m = _mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(F + j), vv)) |
                  _mm_movemask_pd(_mm_cmpeq_pd(_mm_loadu_pd(F + j + 2), vv)) << 2;
    if (m != 0) return j + std::countr_zero(static_cast<unsigned>(m));
  }
#endif
  (void)KP;
  while (!(F[j] == v)) ++j;
  return j;
}

inline Rank rank(const double* F, int K) {
  const int KP = padded_values(K);
  double lo, h1, h2;
  extremes(F, KP, lo, h1, h2);
  if (std::isnan(F[0])) {
    // Best and worst stay at 0; second is the first largest number among the others.
    return Rank{0, 0, std::isnan(F[1]) ? 1 : first_equal(F, KP, h1)};
  }
  Rank k{first_equal(F, KP, lo), first_equal(F, KP, h1), 0};
  const int first = k.worst == 0 ? 1 : 0;
  if (std::isnan(F[first])) {
    k.second = first;
  } else if (h2 == h1) {
    k.second = first_equal(F, KP, h1, k.worst + 1);  // worst is the first value equal to h1
  } else {
    k.second = first_equal(F, KP, h2);  // worst's value h1 is not equal to it
  }
  return k;
}

// The place of f among the ascending values sv[0..K): the count of the values below f, then past
// the entries equal to f whose vertex index is above w.
inline int place_of(const double* sv, const int* ord, int K, double f, int w, int below) {
  int p = below;
  while (p < K - 1 && sv[p] == f && ord[p] > w) ++p;
  return p;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define RWYTOLL_WIDE_ORDER 1
// Order::replace_worst with 512-bit registers, for a processor with AVX-512F: the count of the
// values below f eight at a time, then every entry rewritten in place from the top chunk down as
// new[i] = i < p ? old[i] : i == p ? f : old[i - 1] (old[K - 1], the worst's, drops out), which is
// what moving the entries p..K-2 up by one does, without a branch on p.
// The chunk of eight values at b after the new value f's insertion at p: cur holds its old
// values, lower the chunk below's (zeros below the first); pp is p and ff is f in every lane.
__attribute__((target("avx512f"), always_inline)) inline __m512d chunk_values_512(int b, __m512d cur, __m512d lower,
                                                                                 __m512i pp, __m512d ff) {
  // lanes: lower[7], cur[0..6]
  const __m512d shifted =
      _mm512_castsi512_pd(_mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(cur), _mm512_castpd_si512(lower), 7));
  const __m512i idx = _mm512_add_epi64(_mm512_set_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi64(b));
  const __m512d v = _mm512_mask_mov_pd(cur, _mm512_cmpgt_epi64_mask(idx, pp), shifted);
  return _mm512_mask_mov_pd(v, _mm512_cmpeq_epi64_mask(idx, pp), ff);
}
// The same for the chunk of sixteen vertex indices at b, with ww the moved vertex w in every lane.
__attribute__((target("avx512f"), always_inline)) inline __m512i chunk_indices_512(int b, __m512i cur, __m512i lower,
                                                                                  __m512i pp, __m512i ww) {
  const __m512i shifted = _mm512_maskz_alignr_epi32(0xFFFF, cur, lower, 15);
  const __m512i idx = _mm512_add_epi32(
      _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi32(b));
  const __m512i v = _mm512_mask_mov_epi32(cur, _mm512_cmpgt_epi32_mask(idx, pp), shifted);
  return _mm512_mask_mov_epi32(v, _mm512_cmpeq_epi32_mask(idx, pp), ww);
}

// replace_worst_512 for K = 8 * C (C even, up to 8): every chunk is read once into a register,
// for the count and for its rewrite, and the loops are unrolled.
template <int C>
__attribute__((target("avx512f,popcnt"), always_inline)) inline void replace_worst_whole(double* sv, int* ord,
                                                                                       double f) {
  constexpr int K = 8 * C;
  const int w = ord[K - 1];
  const __m512d ff = _mm512_set1_pd(f);
  __m512d v[C];
  int below = 0;
#pragma GCC unroll 8
  for (int q = 0; q < C; ++q) {
    v[q] = _mm512_loadu_pd(sv + 8 * q);
    below += __builtin_popcount(_mm512_cmp_pd_mask(v[q], ff, _CMP_LT_OQ));
  }
  __m512i o[C / 2];
#pragma GCC unroll 4
  for (int q = 0; q < C / 2; ++q) o[q] = _mm512_loadu_si512(ord + 16 * q);
  const int p = place_of(sv, ord, K, f, w, below);
  const __m512i pp32 = _mm512_set1_epi32(p);
  const __m512i ww = _mm512_set1_epi32(w);
#pragma GCC unroll 4
  for (int q = C / 2 - 1; q >= 0; --q)
    _mm512_storeu_si512(ord + 16 * q,
                        chunk_indices_512(16 * q, o[q], q > 0 ? o[q - 1] : _mm512_setzero_si512(), pp32, ww));
  const __m512i pp64 = _mm512_set1_epi64(p);
#pragma GCC unroll 8
  for (int q = C - 1; q >= 0; --q)
    _mm512_storeu_pd(sv + 8 * q, chunk_values_512(8 * q, v[q], q > 0 ? v[q - 1] : _mm512_setzero_pd(), pp64, ff));
}

__attribute__((target("avx512f,popcnt"))) inline void replace_worst_512(double* sv, int* ord, int K, double f) {
  switch (K) {
    case 16: return replace_worst_whole<2>(sv, ord, f);
    case 32: return replace_worst_whole<4>(sv, ord, f);
    case 48: return replace_worst_whole<6>(sv, ord, f);
    case 64: return replace_worst_whole<8>(sv, ord, f);
    default: break;
  }
  const int w = ord[K - 1];
  const __m512d ff = _mm512_set1_pd(f);
  // Whole chunks are read and written with plain moves, the chunk at the top (when K is not a
  // multiple of the chunk) with masked ones: a load that a masked store has yet to reach memory
  // for waits for it.
  int below = 0;
  int b = 0;
  for (; b + 8 <= K; b += 8) below += __builtin_popcount(_mm512_cmp_pd_mask(_mm512_loadu_pd(sv + b), ff, _CMP_LT_OQ));
  if (b < K) {
    const __mmask8 m = static_cast<__mmask8>((1u << (K - b)) - 1);
    below += __builtin_popcount(_mm512_mask_cmp_pd_mask(m, _mm512_maskz_loadu_pd(m, sv + b), ff, _CMP_LT_OQ));
  }
  const int p = place_of(sv, ord, K, f, w, below);
  const __m512i pp64 = _mm512_set1_epi64(p);
  b = (K - 1) / 8 * 8;
  if (K - b < 8) {
    const __mmask8 m = static_cast<__mmask8>((1u << (K - b)) - 1);
    const __m512d lower = b > 0 ? _mm512_loadu_pd(sv + b - 8) : _mm512_setzero_pd();
    _mm512_mask_storeu_pd(sv + b, m, chunk_values_512(b, _mm512_maskz_loadu_pd(m, sv + b), lower, pp64, ff));
    b -= 8;
  }
  for (; b >= 0; b -= 8) {
    const __m512d lower = b > 0 ? _mm512_loadu_pd(sv + b - 8) : _mm512_setzero_pd();
    _mm512_storeu_pd(sv + b, chunk_values_512(b, _mm512_loadu_pd(sv + b), lower, pp64, ff));
  }
  const __m512i pp32 = _mm512_set1_epi32(p);
  const __m512i ww = _mm512_set1_epi32(w);
  b = (K - 1) / 16 * 16;
  if (K - b < 16) {
    const __mmask16 m = static_cast<__mmask16>((1u << (K - b)) - 1);
    const __m512i lower = b > 0 ? _mm512_loadu_si512(ord + b - 16) : _mm512_setzero_si512();
    _mm512_mask_storeu_epi32(ord + b, m, chunk_indices_512(b, _mm512_maskz_loadu_epi32(m, ord + b), lower, pp32, ww));
    b -= 16;
  }
  for (; b >= 0; b -= 16) {
    const __m512i lower = b > 0 ? _mm512_loadu_si512(ord + b - 16) : _mm512_setzero_si512();
    _mm512_storeu_si512(ord + b, chunk_indices_512(b, _mm512_loadu_si512(ord + b), lower, pp32, ww));
  }
}

// Whether this processor runs replace_worst_512.
inline bool wide_order_available() { return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("popcnt"); }
#else
inline bool wide_order_available() { return false; }
#endif

// The values of a complex whose values are all finite, kept in ascending order while one vertex
// at a time changes: ord[0..K) are the vertex indices ordered by value ascending and, among equal
// values, by index descending, and sv[p] = F[ord[p]]. Then the worst (lowest index of the largest
// value) is ord[K - 1], second (the lowest index of the largest value of the others) is ord[K - 2],
// and best (lowest index of the smallest value) is the last of the leading entries equal to sv[0].
struct Order {
  double* sv;
  int* ord;
  int K;
  bool wide = false;  // replace_worst in 512-bit registers (see replace_worst_512)

  // Order the finite values F[0..K) afresh.
  void sort(const double* F) {
    for (int j = 0; j < K; ++j) ord[j] = j;
    std::sort(ord, ord + K, [F](int a, int b) { return F[a] < F[b] || (F[a] == F[b] && a > b); });
    for (int p = 0; p < K; ++p) sv[p] = F[ord[p]];
  }
  Rank rank() const {
    int g = 1;
    while (g < K && sv[g] == sv[0]) ++g;
    return Rank{ord[g - 1], ord[K - 1], ord[K - 2]};
  }
  // The worst vertex, ord[K - 1], now has the finite value f, which is not above its old value:
  // move it down to its place. The place is the count of the values below f (K is even: counted
  // two at a time), then past the entries equal to f of higher index.
  void replace_worst(double f) {
#if defined(RWYTOLL_WIDE_ORDER)
    if (wide) {
      replace_worst_512(sv, ord, K, f);
      return;
    }
#endif
    typedef double D2 __attribute__((vector_size(16)));
    typedef long long L2 __attribute__((vector_size(16)));
    const int w = ord[K - 1];
    const D2 ff = {f, f};
    L2 below = {0, 0};
    for (int q = 0; q < K; q += 2) {
      D2 v;
      std::memcpy(&v, sv + q, sizeof v);
      below -= v < ff;  // -1 where true
    }
    const int p = place_of(sv, ord, K, f, w, static_cast<int>(below[0] + below[1]));
    const std::size_t m = static_cast<std::size_t>(K - 1 - p);
    std::memmove(sv + p + 1, sv + p, m * sizeof *sv);
    std::memmove(ord + p + 1, ord + p, m * sizeof *ord);
    sv[p] = f;
    ord[p] = w;
  }
};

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

#if defined(__x86_64__) && defined(__GNUC__)
#define RWYTOLL_WIDE_CENTROID 1
// Four doubles side by side, one AVX register; used only in functions compiled for AVX.
typedef double Quad __attribute__((vector_size(32)));
#endif

// Coordinates off .. off + W - 1 of the centroid of all vertices but `worst` (W even): the sums
// are held in registers of V (a Pair, or a Quad in the routines compiled for AVX, with one Pair
// for the last two coordinates when W is not a multiple of four) while the vertices are added in
// increasing order, starting from 0.0, and then divided by K - 1. Each lane is the same IEEE
// addition whatever V is, so the bits do not depend on it. The running sums over vertices 0..j for
// j < worst are what every later centroid whose worst is above j adds first, so they are kept in
// c.P (column j) and the sum starts from the last one kept of those below `start` (exactly the
// bits it would reach). The vertices above worst are added one to a loop step: with two, an odd
// one is left over about every other time, a branch the processor cannot foresee.
template <int W, class V>
__attribute__((always_inline)) inline void centroid_block(const Complex& c, int worst, int start, int off, double* xc) {
  constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(double));
  constexpr int L = W / kLanes;
  constexpr bool kRest = W % kLanes != 0;  // a Pair left over
  const std::ptrdiff_t S = c.S;
  V acc[L > 0 ? L : 1];
  Pair rest = {0.0, 0.0};
  if (start > 0) {
    const double* const from = c.prefix(start - 1) + off;
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l) std::memcpy(&acc[l], __builtin_assume_aligned(from + kLanes * l, 16), sizeof(V));
    if constexpr (kRest) rest = load_aligned(from + kLanes * L);
  } else {
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l) acc[l] = V{};
  }
  auto add = [&](const double* u) __attribute__((always_inline)) {
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l) {
      V t;
      std::memcpy(&t, __builtin_assume_aligned(u + kLanes * l, 16), sizeof t);
      acc[l] += t;
    }
    if constexpr (kRest) rest += load_aligned(u + kLanes * L);
  };
  const double* v = c.vertex(start) + off;
  double* keep = c.prefix(start) + off;
  for (int j = start; j < worst; ++j, v += S, keep += S) {
    add(v);
#pragma GCC unroll 16
    for (int l = 0; l < L; ++l) std::memcpy(__builtin_assume_aligned(keep + kLanes * l, 16), &acc[l], sizeof(V));
    if constexpr (kRest) store_aligned(keep + kLanes * L, rest);
  }
  v = c.vertex(worst + 1) + off;
  for (int j = worst + 1; j < c.K; ++j, v += S) add(v);
  const double d = static_cast<double>(c.K - 1);
#pragma GCC unroll 16
  for (int l = 0; l < L; ++l) {
    const V q = acc[l] / d;
    std::memcpy(__builtin_assume_aligned(xc + off + kLanes * l, 16), &q, sizeof q);
  }
  if constexpr (kRest) store_aligned(xc + off + kLanes * L, rest / d);
}

// The centroid of exactly W coordinates.
template <int W>
void centroid_one(const Complex& c, int worst, int start, double* xc) {
  centroid_block<W, Pair>(c, worst, start, 0, xc);
}

#if defined(RWYTOLL_WIDE_CENTROID)
// The centroid of exactly W coordinates with four-double registers, for a processor with AVX;
// the rest of the program stays baseline x86-64.
template <int W>
__attribute__((target("avx"))) void centroid_one_wide(const Complex& c, int worst, int start, double* xc) {
  centroid_block<W, Quad>(c, worst, start, 0, xc);
}

// Whether this processor runs the four-double routines.
inline bool wide_centroid_available() { return __builtin_cpu_supports("avx"); }

// Eight doubles side by side, one AVX-512 register; used only in functions compiled for AVX-512F.
typedef double Oct __attribute__((vector_size(64)));

// Whether this processor runs the routines for AVX-512F (see moves_for).
inline bool wide_moves_available() { return __builtin_cpu_supports("avx512f"); }
#else
inline bool wide_centroid_available() { return false; }
inline bool wide_moves_available() { return false; }
#endif

// The centroid of S > 24 coordinates, a block of 24 at a time (the program's searches have at
// most 24; such heights come from other callers).
inline void centroid_blocks(const Complex& c, int worst, int start, double* xc) {
  constexpr int kMax = 24;  // 12 registers of sums, with room for the loads
  int off = 0;
  for (; c.S - off > kMax; off += kMax) centroid_block<kMax, Pair>(c, worst, start, off, xc);
  switch (c.S - off) {
    case 2: centroid_block<2, Pair>(c, worst, start, off, xc); break;
    case 4: centroid_block<4, Pair>(c, worst, start, off, xc); break;
    case 6: centroid_block<6, Pair>(c, worst, start, off, xc); break;
    case 8: centroid_block<8, Pair>(c, worst, start, off, xc); break;
    case 10: centroid_block<10, Pair>(c, worst, start, off, xc); break;
    case 12: centroid_block<12, Pair>(c, worst, start, off, xc); break;
    case 14: centroid_block<14, Pair>(c, worst, start, off, xc); break;
    case 16: centroid_block<16, Pair>(c, worst, start, off, xc); break;
    case 18: centroid_block<18, Pair>(c, worst, start, off, xc); break;
    case 20: centroid_block<20, Pair>(c, worst, start, off, xc); break;
    case 22: centroid_block<22, Pair>(c, worst, start, off, xc); break;
    case 24: centroid_block<24, Pair>(c, worst, start, off, xc); break;
    default: break;
  }
}

inline void centroid_none(const Complex&, int, int, double*) {}  // no coordinate moves

// The routine that sums the centroid of S coordinates (S even), with four-double registers when
// `wide`, the processor has them and S <= 24: chosen once per search, so that each centroid is
// one call.
inline void (*centroid_routine(int S, bool wide))(const Complex&, int, int, double*) {
  using Fn = void (*)(const Complex&, int, int, double*);
  static constexpr Fn narrow[] = {centroid_none,    centroid_one<2>,  centroid_one<4>,  centroid_one<6>,
                                  centroid_one<8>,  centroid_one<10>, centroid_one<12>, centroid_one<14>,
                                  centroid_one<16>, centroid_one<18>, centroid_one<20>, centroid_one<22>,
                                  centroid_one<24>};
  if (S > 24) return centroid_blocks;
#if defined(RWYTOLL_WIDE_CENTROID)
  static constexpr Fn four[] = {
      centroid_none,         centroid_one_wide<2>,  centroid_one_wide<4>,  centroid_one_wide<6>,  centroid_one_wide<8>,
      centroid_one_wide<10>, centroid_one_wide<12>, centroid_one_wide<14>, centroid_one_wide<16>, centroid_one_wide<18>,
      centroid_one_wide<20>, centroid_one_wide<22>, centroid_one_wide<24>};
  if (wide && wide_centroid_available()) return four[S / 2];
#else
  (void)wide;
#endif
  return narrow[S / 2];
}

// The centroid xc of all vertices but `worst`: per coordinate the sum from 0.0 in increasing
// vertex order, divided by K - 1 (the padding coordinates come out 0). `kept` is the number of
// leading vertices whose running sums c.P holds for the vertices as they are now; the caller
// lowers it to j when vertex j changes.
inline void centroid(const Complex& c, int worst, int& kept, double* xc) {
  c.sum_centroid(c, worst, std::min(kept, worst), xc);
  kept = std::max(kept, worst);
}

// clamp_into for two values at once, without branches: t = hi < v ? hi : v, then lo > t ? lo : t.
// With lo <= hi this is clamp_into: below lo, t <= v is below lo too; otherwise t is v or hi,
// neither below lo; a not-a-number v passes both selections. (These are minpd and maxpd.)
inline Pair clamp_pair(Pair v, Pair lo, Pair hi) {
  const Pair t = hi < v ? hi : v;
  return lo > t ? lo : t;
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
    const Pair v = clamp_pair(x + one * (x - load_pair(w + i)), load_pair(lo + i), load_pair(hi + i));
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
    const Pair v = clamp_pair(x + ss * (load_pair(from + i) - x), load_pair(lo + i), load_pair(hi + i));
    std::memcpy(out + i, &v, sizeof v);
  }
}

// The S doubles of column `from` into column `to`, the padding too.
inline void copy_column(int S, double* to, const double* from) {
  for (int i = 0; i < S; i += 2) std::memcpy(to + i, from + i, 2 * sizeof *to);
}

#if defined(RWYTOLL_WIDE_CENTROID)
// reflect, step_from_centroid and copy_column for exactly W coordinates, eight at a time in
// AVX-512 registers, then four, then two: the same operations lane by lane (the reflection's
// factor 1.0 is left out, which changes no value), without a loop.
template <class V>
__attribute__((always_inline)) inline void clamped_step(const double* xc, const double* from, const double* s,
                                                        const double* lo, const double* hi, double* out, bool reflection) {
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
  const V t = h < v ? h : v;
  const V o = l > t ? l : t;
  std::memcpy(out, &o, sizeof o);
}

template <int W>
__attribute__((always_inline)) inline void clamped_steps(const double* xc, const double* from, const double* s,
                                                         const double* lo, const double* hi, double* out,
                                                         bool reflection) {
#pragma GCC unroll 3
  for (int l = 0; l < W / 8; ++l)
    clamped_step<Oct>(xc + 8 * l, from + 8 * l, s, lo + 8 * l, hi + 8 * l, out + 8 * l, reflection);
  constexpr int q = W / 8 * 8;
  if constexpr (W % 8 >= 4) clamped_step<Quad>(xc + q, from + q, s, lo + q, hi + q, out + q, reflection);
  constexpr int t = W / 4 * 4;
  if constexpr (W % 4 != 0) clamped_step<Pair>(xc + t, from + t, s, lo + t, hi + t, out + t, reflection);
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

// The reflection, steps and copy of c for its S: the forms for exactly S where the processor has
// AVX-512F and S <= 24, else the loops over S.
inline void moves_for(Complex& c, bool wide) {
  c.reflect = reflect;
  c.step = step_from_centroid;
  c.copy = copy_column;
#if defined(RWYTOLL_WIDE_CENTROID)
  using R = decltype(c.reflect);
  using T = decltype(c.step);
  using C = decltype(c.copy);
#define RWYTOLL_WHOLE_TABLE(f)                                                                                     \
  {nullptr, f<2>, f<4>, f<6>, f<8>, f<10>, f<12>, f<14>, f<16>, f<18>, f<20>, f<22>, f<24>}
  static constexpr R reflects[] = RWYTOLL_WHOLE_TABLE(reflect_whole);
  static constexpr T steps[] = RWYTOLL_WHOLE_TABLE(step_whole);
  static constexpr C copies[] = RWYTOLL_WHOLE_TABLE(copy_whole);
#undef RWYTOLL_WHOLE_TABLE
  if (wide && c.S >= 2 && c.S <= 24 && wide_moves_available()) {
    c.reflect = reflects[c.S / 2];
    c.step = steps[c.S / 2];
    c.copy = copies[c.S / 2];
  }
#else
  (void)wide;
#endif
}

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

// The search proper as a coroutine that hands out its evaluations: from vertex 1 (column 0 of
// c.V) and the random complex (drawn before it starts) to the best vertex, left in column 0 with
// its value in F[0]. Each time it stops short of the end, point() is the packed point whose value
// it needs next, which answer() hands in before it goes on. It touches neither the error state nor
// the generator, so that the caller decides where those effects fall, and it allocates nothing
// after it is made. `pure`: the objective declares itself pure (see kPureObjective).
struct Steps {
  struct promise_type {
    const double* point = nullptr;
    double value = 0;
    std::int64_t count = 0;  // evaluations made
    bool limited = false;    // the count passed the limit
    Steps get_return_object() noexcept { return Steps{std::coroutine_handle<promise_type>::from_promise(*this)}; }
    // A frame that cannot be allocated gives a Steps without one (see made()).
    static Steps get_return_object_on_allocation_failure() noexcept { return Steps{}; }
    static void* operator new(std::size_t n) noexcept { return ::operator new(n, std::nothrow); }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { std::terminate(); }  // the loop itself throws nothing
  };
  std::coroutine_handle<promise_type> h;

  Steps() = default;
  explicit Steps(std::coroutine_handle<promise_type> hh) : h(hh) {}
  Steps(Steps&& o) noexcept : h(std::exchange(o.h, {})) {}
  Steps& operator=(Steps&&) = delete;
  ~Steps() {
    if (h) h.destroy();
  }
  bool made() const { return static_cast<bool>(h); }
  // Run up to the first evaluation.
  void start() { h.resume(); }
  bool done() const { return h.done(); }
  const double* point() const { return h.promise().point; }
  // The value at point(); runs up to the next evaluation or the end.
  void answer(double f) {
    h.promise().value = f;
    h.resume();
  }
  std::int64_t count() const { return h.promise().count; }
  bool limited() const { return h.promise().limited; }
};

// The steps of the search over c (laid out and filled with the initial complex before start())
// with tolerance FTOL and evaluation limit `limit`; c must outlive them.
Steps search_steps(const Complex& c, double FTOL, std::int64_t limit, bool pure);

// The search with OBJFN: the initial complex from seed 123456 (the generator's own state is given
// back at the end), the steps of search_steps with every value from OBJFN, and the limit warning.
// NEVAL: limit in, count out.
template <class Obj>
void DB4POL(NumContext& ctx, Obj& OBJFN, int& N, const double* XLO, const double* XHI, int& NEVAL, const Complex& c,
            Steps& steps) {
  E1PSH(ctx, "DB4POL");
  const std::int32_t saved = GETSEED(ctx);
  SETSEED(ctx, 123456);
  initial_complex(ctx, XLO, XHI, c);

  ErrorState& es = ctx.err;
  const int n = c.n;
  // Evaluate at packed point p: by the objective's packed form when it has one, else in place
  // when every variable moves, else through the full point.
  const auto packed = [&] {
    if constexpr (kPackedObjective<Obj>) {
      return OBJFN.packed(c.live, n);
    } else {
      return 0;
    }
  }();
  auto eval = [&](const double* p, double& f) {
    if constexpr (kPackedObjective<Obj>) {
      E1USR_ON(es);
      packed(p, c.x, f);
      E1USR_OFF(es);
    } else {
      const double* x = p;
      if (n != N) {
        for (int i = 0; i < n; ++i) c.x[c.live[i]] = p[i];
        x = c.x;
      }
      E1USR_ON(es);
      OBJFN(N, x, f);
      E1USR_OFF(es);
    }
  };
  steps.start();
  while (!steps.done()) {
    double f;
    eval(steps.point(), f);
    steps.answer(f);
  }
  if (steps.limited()) post_limit(ctx);
  NEVAL = static_cast<int>(steps.count());
  SETSEED(ctx, saved);
  E1POP(ctx, "DB4POL");
}

// Argument checks, bound modes, the clamped start, the search and the copy-out.
template <class Obj>
void DB2POL(NumContext& ctx, Obj& OBJFN, int& N, const double* XBEGIN, int IBTYPE, double* XLO, double* XHI,
            double FTOL, int& NEVAL, double* XBEST, double& FBEST, Workspace& ws) {
  E1PSH(ctx, "DB2POL");
  if (check_and_apply_bounds(ctx, N, IBTYPE, XLO, XHI, FTOL)) {
    Complex c;
    start_at(c, N, ws, XBEGIN, XLO, XHI, XBEST);
    Steps steps = search_steps(c, FTOL, NEVAL, kPureObjective<Obj>);
    if (!steps.made()) {
      post_no_storage(ctx, N);
    } else {
      DB4POL(ctx, OBJFN, N, XLO, XHI, NEVAL, c, steps);
      copy_out(c, XBEST, FBEST);
    }
  }
  E1POP(ctx, "DB2POL");
}

// Whether DBCPOL's argument checks pass for these arguments with bound mode 0 (which leaves the
// bounds as they are), without posting anything.
bool arguments_pass(int N, const double* XLO, const double* XHI, double FTOL);

}  // namespace dbcpol_detail

template <class Obj>
void DBCPOL(NumContext& ctx, Obj&& OBJFN, int& N, const double* XBEGIN, int& IBTYPE, double* XLO, double* XHI,
            double& FTOL, int& NEVAL, double* XBEST, double& FBEST) {
  using namespace dbcpol_detail;
  E1PSH(ctx, "DBCPOL");
  if (check_n(ctx, N)) {
    Workspace ws;
    if (!ws.allocate(N)) {
      post_no_storage(ctx, N);
    } else {
      DB2POL(ctx, OBJFN, N, XBEGIN, IBTYPE, XLO, XHI, FTOL, NEVAL, XBEST, FBEST, ws);
    }
  }
  E1POP(ctx, "DBCPOL");
}

// DBCPOL_PAIR: the two searches' evaluations taken in turn, then each search's effects on ctx in
// the order of the two calls.
template <class Obj, class Between>
void DBCPOL_PAIR(NumContext& ctx, const Obj& F1, const Obj& F2, int N, const double* XBEGIN, double* XLO, double* XHI,
                 double FTOL, int& NEVAL1, double* XBEST1, double& FBEST1, int& NEVAL2, double* XBEST2, double& FBEST2,
                 Between&& between) {
  static_assert(kPackedObjective<Obj> && kPureObjective<Obj>, "only a pure packed objective can wait its turn");
  using namespace dbcpol_detail;
  auto one_after_the_other = [&] {
    int n = N, ibtype = 0;
    double ftol = FTOL;
    DBCPOL(ctx, F1, n, XBEGIN, ibtype, XLO, XHI, ftol, NEVAL1, XBEST1, FBEST1);
    between();
    n = N;
    ibtype = 0;
    ftol = FTOL;
    DBCPOL(ctx, F2, n, XBEGIN, ibtype, XLO, XHI, ftol, NEVAL2, XBEST2, FBEST2);
  };
  if (!arguments_pass(N, XLO, XHI, FTOL)) return one_after_the_other();
  Workspace ws[2];
  if (!ws[0].allocate(N) || !ws[1].allocate(N)) return one_after_the_other();
  double* const XBEST[2] = {XBEST1, XBEST2};
  Complex c[2];
  for (int s = 0; s < 2; ++s) start_at(c[s], N, ws[s], XBEGIN, XLO, XHI, XBEST[s]);
  Steps steps[2] = {search_steps(c[0], FTOL, NEVAL1, true), search_steps(c[1], FTOL, NEVAL2, true)};
  if (!steps[0].made() || !steps[1].made()) return one_after_the_other();
  // Both complexes from seed 123456, the generator's state given back: as each call does.
  const std::int32_t saved = GETSEED(ctx);
  std::int32_t drawn[2];  // the generator after each complex, which is where each call leaves it until its end
  for (int s = 0; s < 2; ++s) {
    SETSEED(ctx, 123456);
    initial_complex(ctx, XLO, XHI, c[s]);
    drawn[s] = GETSEED(ctx);
  }
  SETSEED(ctx, saved);
  const auto p1 = F1.packed(c[0].live, c[0].n);
  const auto p2 = F2.packed(c[1].live, c[1].n);
  steps[0].start();
  steps[1].start();
  for (;;) {
    const bool go0 = !steps[0].done(), go1 = !steps[1].done();
    if (!go0 && !go1) break;
    double f0 = 0, f1 = 0;
    if (go0) p1(steps[0].point(), c[0].x, f0);
    if (go1) p2(steps[1].point(), c[1].x, f1);
    if (go0) steps[0].answer(f0);
    if (go1) steps[1].answer(f1);
  }
  // What each call posts, in the order the calls make it: the routines entered, the objective's
  // mark set and cleared, the limit warning.
  auto finish = [&](int s, int& NEVAL, double& FBEST) {
    E1PSH(ctx, "DBCPOL");
    E1PSH(ctx, "DB2POL");
    E1PSH(ctx, "DB4POL");
    SETSEED(ctx, drawn[s]);
    E1USR_ON(ctx.err);
    E1USR_OFF(ctx.err);
    if (steps[s].limited()) post_limit(ctx);
    NEVAL = static_cast<int>(steps[s].count());
    SETSEED(ctx, saved);
    E1POP(ctx, "DB4POL");
    copy_out(c[s], XBEST[s], FBEST);
    E1POP(ctx, "DB2POL");
    E1POP(ctx, "DBCPOL");
  };
  finish(0, NEVAL1, FBEST1);
  between();
  finish(1, NEVAL2, FBEST2);
}
