// The ranking of a complex's values: the extreme values found by a scan, and the values kept in
// ascending order while the worst vertex alone changes. Part of the bounded search (search.h).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "numeric/search_forms.h"

#if defined(RWYTOLL_X86_FORMS)
#include <immintrin.h>
#endif

namespace dbcpol_detail {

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

#if defined(RWYTOLL_X86_FORMS)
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
  const __m512i idx =
      _mm512_add_epi32(_mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), _mm512_set1_epi32(b));
  const __m512i v = _mm512_mask_mov_epi32(cur, _mm512_cmpgt_epi32_mask(idx, pp), shifted);
  return _mm512_mask_mov_epi32(v, _mm512_cmpeq_epi32_mask(idx, pp), ww);
}

// replace_worst_512 for K = 8 * C (C even, up to 8): every chunk is read once into a register,
// for the count and for its rewrite, and the loops are unrolled. The entries above p take their
// lower neighbour's in one masked shift per chunk, its mask cut from one word of bits (entry i
// moves when bit i is set), and the new entry goes to p last: a chunk wholly below p is written
// back as it was, so that nothing branches on p.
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
#if defined(RWYTOLL_X86_FORMS)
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

}  // namespace dbcpol_detail
