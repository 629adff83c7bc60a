// The ranking of a complex's values: the extreme values found by a scan, and the values kept in
// ascending order while the worst vertex alone changes. Part of the bounded search (search.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "numeric/search/forms.h"

#if defined(RWYTOLL_X86_FORMS)
#include <immintrin.h>
#endif

namespace dbcpol_detail {

// Indices of the lowest-numbered smallest value, the lowest-numbered largest value, and the
// lowest-numbered largest value among the others. Ordinary comparisons: a not-a-number never wins.
struct Rank {
  int best, worst, second;
};

// The ranking by a scan of F[0..K), as the method states it (the search takes it only while some
// value is not finite, which ends the search at that iteration's deviation test).
inline Rank rank(const double* F, int K) {
  Rank k{0, 0, -1};
  for (int j = 1; j < K; ++j) {
    if (F[j] < F[k.best]) k.best = j;
    if (F[j] > F[k.worst]) k.worst = j;
  }
  for (int j = 0; j < K; ++j) {
    if (j != k.worst && (k.second < 0 || F[j] > F[k.second])) k.second = j;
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

#if defined(RWYTOLL_X86_FORMS)
// Order::replace_worst with 512-bit registers, for a processor with AVX-512F and K = 8 * C (C
// even, up to 8; the program's 48 vertices are C = 6): the count of the values below f eight at a
// time, then every entry rewritten in place without a branch on the new place p. Every chunk is read once into a
// register, for the count and for its rewrite, and the loops are unrolled. The entries above p take their lower
// neighbour's in one masked shift per chunk, its mask cut from one word of bits (entry i moves when bit i is set), and
// the new entry goes to p last: a chunk wholly below p is written back as it was, so that nothing branches on p.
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
  const std::uint64_t above = (~std::uint64_t{0} << p) << 1;  // the entries p + 1 .. K - 1
  // alignr(cur, lower) by one lane less than a chunk: lane i is cur[i - 1], lane 0 lower's last.
#pragma GCC unroll 4
  for (int q = C / 2 - 1; q >= 0; --q) {
    const __mmask16 m = static_cast<__mmask16>(above >> (16 * q));
    const __m512i lower = q > 0 ? o[q - 1] : _mm512_setzero_si512();
    _mm512_storeu_si512(ord + 16 * q, _mm512_mask_alignr_epi32(o[q], m, o[q], lower, 15));
  }
#pragma GCC unroll 8
  for (int q = C - 1; q >= 0; --q) {
    const __mmask8 m = static_cast<__mmask8>(above >> (8 * q));
    const __m512i cur = _mm512_castpd_si512(v[q]);
    const __m512i lower = q > 0 ? _mm512_castpd_si512(v[q - 1]) : _mm512_setzero_si512();
    _mm512_storeu_pd(sv + 8 * q, _mm512_castsi512_pd(_mm512_mask_alignr_epi64(cur, m, cur, lower, 7)));
  }
  sv[p] = f;
  ord[p] = w;
}

// replace_worst_whole for the program's 48 vertices, for code compiled without AVX-512F
// (centroid_avx512.cpp).
void replace_worst_48(double* sv, int* ord, double f);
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
  bool wide = false;  // replace_worst in 512-bit registers for K = 48 (see replace_worst_whole)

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
#if defined(RWYTOLL_X86_FORMS)
    if (wide && K == 48) {
      replace_worst_48(sv, ord, f);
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

}  // namespace dbcpol_detail
