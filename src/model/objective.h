// The social-cost objective as the bounded search of one period evaluates it: XXNB without the
// categories that the search's bounds hold at 0, whenever leaving them out changes no bit.
#pragma once

#include <array>
#include <cmath>
#include <cstring>

#include "model/pricing.h"

// XXNB of the state *s for one search with bounds XLOWER..XUPPER from XINIT. A category with
// bounds 0 and 0 and a start that is a number is 0 at every point the search evaluates, so it adds
// a zero to the total traffic Q, which changes no bit of a sum that starts at +0, and
// 0 * (CDEL(j) * D + CBASE(j)) to the cost V, which is a zero as well while that bracket is finite
// and not a number otherwise. Such categories are left out of Q and V when their CDEL and CBASE
// are finite with |CBASE| <= 2^1000 and the delay factor D of the point is at most DMAX, which
// bounds every |CDEL(j) * D| by about 2^1000: then each bracket is finite. At any other point the
// value is XXNB's own. The benefit is XXNB's (categories without demand add nothing to it).
struct SearchObjective {
  static constexpr bool kPure = true;  // the value depends on the point alone
  const PricingState* s = nullptr;
  bool skip = false;  // held categories exist and can be left out while D <= DMAX
  double DMAX = 0;
  int NLIVE = 0;  // categories summed into Q and V: ILIVE[0..NLIVE), ascending
  std::array<int, NCAT> ILIVE{};

  void operator()(int n, const double* X, double& F) const {
    const PricingState& st = *s;
    if (skip) {
      double Q = 0;
      for (int k = 0; k < NLIVE; ++k) Q = Q + X[ILIVE[k]];
      const double D = std::exp(Q * st.ALFAPT / st.CAPAC);
      if (D <= DMAX) {
        double V = 0;
        for (int k = 0; k < NLIVE; ++k) {
          const int j = ILIVE[k];
          V = V + X[j] * (st.CDEL[j] * D + st.CBASE[j]);
        }
        F = V - XXNB_benefit(st, X);
        return;
      }
    }
    XXNB(st, n, X, F);
  }

  // The objective of one search on its packed points: the search moves the variables live[0..n)
  // (ascending) and hands their values alone, p[i] being category live[i]. The value is
  // operator()'s at the full point (the others +0), computed on p through per-search tables of
  // packed positions and packed costs and benefit factors, in the same order; where operator()
  // takes XXNB's full form, and wherever a category it reads is not among the moving ones, the
  // full point is written into `full` (N values whose other entries hold +0) and evaluated.
  //
  // Every value is computed as XXNB computes it; only independent work is arranged differently:
  // the benefit's pow (or log) terms are all called first, back to back, into a table, and the
  // products of the benefit and of the cost are formed two at a time before each sum adds them
  // one by one in category order.
  struct Packed {
    const SearchObjective* o = nullptr;
    const int* live = nullptr;
    int n = 0;
    bool packed = false;  // the tables below cover every category the value reads
    bool all = false;     // no category is left out of Q and V: the short form is XXNB's
    bool dense = false;   // QPOS[k] == k for every k < NQ
    bool bdense = false;  // BPOS[a] == a for every a < NB
    int NQ = 0;           // categories summed into Q and V, at packed positions QPOS
    std::array<int, NCAT> QPOS{};
    alignas(16) CatVec PCDEL{};
    alignas(16) CatVec PCBASE{};
    int NB = 0;  // categories with demand, at packed positions BPOS
    std::array<int, NCAT> BPOS{};
    alignas(16) CatVec PBFAC{};

    void operator()(const double* p, double* full, double& F) const;
  };
  static constexpr bool kPacked = true;
  // The packed form for a search moving live[0..n) of the NCAT categories; *this must outlive it.
  Packed packed(const int* live, int n) const;
};

// The objective of a search in the current mode of s (after prepare_benefit), which must outlive
// it and stay unchanged while the search runs.
SearchObjective search_objective(const PricingState& s, const CatVec& XLOWER, const CatVec& XUPPER,
                                 const CatVec& XINIT);

// --- the packed form's evaluation, inlined into the search ---

namespace objective_detail {

typedef double Pair __attribute__((vector_size(16)));

inline Pair load_pair(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// ((0 + t[0]) + t[1]) + ... + t[n - 1] for the products t[k] = a[k] * b[k], formed two at a time.
inline double sum_of_products(const double* a, const double* b, int n) {
  double s = 0;
  int k = 0;
#pragma GCC unroll 2
  for (; k + 1 < n; k += 2) {
    const Pair t = load_pair(a + k) * load_pair(b + k);
    s = s + t[0];
    s = s + t[1];
  }
  if (k < n) s = s + a[k] * b[k];
  return s;
}

// The cost V = ((0 + t[0]) + t[1]) + ... for t[k] = x[k] * (cdel[k] * D + cbase[k]), formed two
// at a time.
inline double dense_cost(const double* x, const double* cdel, const double* cbase, double D, int n) {
  const Pair dd = {D, D};
  double V = 0;
  int k = 0;
#pragma GCC unroll 2
  for (; k + 1 < n; k += 2) {
    const Pair t = load_pair(x + k) * (load_pair(cdel + k) * dd + load_pair(cbase + k));
    V = V + t[0];
    V = V + t[1];
  }
  if (k < n) V = V + x[k] * (cdel[k] * D + cbase[k]);
  return V;
}

// ((0 + x[0]) + x[1]) + ... + x[n - 1].
inline double dense_sum(const double* x, int n) {
  double s = 0;
#pragma GCC unroll 4
  for (int k = 0; k < n; ++k) s = s + x[k];
  return s;
}

}  // namespace objective_detail

inline void SearchObjective::Packed::operator()(const double* p, double* full, double& F) const {
  using namespace objective_detail;
  const PricingState& st = *o->s;
  if (packed) {
    double Q = 0;
    if (dense) {
      Q = dense_sum(p, NQ);
    } else {
      for (int k = 0; k < NQ; ++k) Q = Q + p[QPOS[k]];
    }
    const double D = std::exp(Q * st.ALFAPT / st.CAPAC);
    if (all || D <= o->DMAX) {
      // The benefit's terms: ln x (ELAST = -1), x^e (ELAST < -1) or x^e - 1.
      alignas(16) double T[NCAT];
      const double e = st.BEXP;
      if (st.ELAST == -1) {
        for (int a = 0; a < NB; ++a) T[a] = std::log(p[BPOS[a]]);
      } else if (bdense) {
        if (st.ELAST < -1) {
#pragma GCC unroll 2
          for (int a = 0; a < NB; ++a) T[a] = std::pow(p[a], e);
        } else {
#pragma GCC unroll 2
          for (int a = 0; a < NB; ++a) T[a] = std::pow(p[a], e) - 1;
        }
      } else if (st.ELAST < -1) {
        for (int a = 0; a < NB; ++a) T[a] = std::pow(p[BPOS[a]], e);
      } else {
        for (int a = 0; a < NB; ++a) T[a] = std::pow(p[BPOS[a]], e) - 1;
      }
      double V;
      if (dense) {
        V = dense_cost(p, PCDEL.data(), PCBASE.data(), D, NQ);
      } else {
        V = 0;
        for (int k = 0; k < NQ; ++k) V = V + p[QPOS[k]] * (PCDEL[k] * D + PCBASE[k]);
      }
      F = V - sum_of_products(PBFAC.data(), T, NB);
      return;
    }
  }
  for (int i = 0; i < n; ++i) full[live[i]] = p[i];
  (*o)(NCAT, full, F);
}
