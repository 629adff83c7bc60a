// The social-cost objective as the bounded search of one period evaluates it: XXNB without the
// categories that the search's bounds hold at 0, whenever leaving them out changes no bit.
#pragma once

#include <array>
#include <cmath>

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
  // the total and the delay factor come first (its exp call then runs while the benefit's calls
  // do), then the benefit's pow (or log) terms, called back to back, each multiplied by its
  // factor into a table, and then the cost and benefit sums, added one by one in category order.
  // The form of the benefit and the layout of the positions are decided once per search: `eval`
  // is the evaluation made for them (one call through it per value), reading only this struct's
  // copies of the state's constants. Where the delay factor passes DMAX the full form is
  // evaluated instead, before any of the benefit's calls.
  struct Packed {
    enum Form { kLog, kPow, kPowLess1 };  // benefit terms ln x (ELAST = -1), x^e (< -1), x^e - 1
    void (*eval)(const Packed&, const double* p, double* full, double& F) = nullptr;
    const SearchObjective* o = nullptr;
    const int* live = nullptr;
    int n = 0;
    bool packed = false;  // the tables below cover every category the value reads
    bool all = false;     // no category is left out of Q and V: the short form is XXNB's
    bool dense = false;   // QPOS[k] == k for every k < NQ and BPOS[a] == a for every a < NB
    Form form = kPow;
    double ALFAPT = 0, CAPAC = 0;  // the state's
    double DMAX = 0;               // the short form holds while D <= DMAX: o->DMAX, or +inf when `all`
    int NQ = 0;                    // categories summed into Q and V, at packed positions QPOS
    std::array<int, NCAT> QPOS{};
    CatVec PCDEL{};
    CatVec PCBASE{};
    int NB = 0;  // categories with demand, at packed positions BPOS
    std::array<int, NCAT> BPOS{};
    CatVec PBFAC{};
    CatVec PBEXP{};  // the state's BEXP in each of the NB entries

    void operator()(const double* p, double* full, double& F) const { eval(*this, p, full, F); }
  };
  static constexpr bool kPacked = true;
  // The packed form for a search moving live[0..n) of the NCAT categories; *this must outlive it.
  Packed packed(const int* live, int n) const;
};

// The objective of a search in the current mode of s (after prepare_benefit), which must outlive
// it and stay unchanged while the search runs.
SearchObjective search_objective(const PricingState& s, const CatVec& XLOWER, const CatVec& XUPPER,
                                 const CatVec& XINIT);
