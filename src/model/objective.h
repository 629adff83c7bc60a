// The social-cost objective as the bounded search of one period evaluates it: XXNB without the
// categories that the search's bounds hold at 0, whenever leaving them out changes no bit.
#pragma once

#include <array>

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
  int NLIVE = 0;                // categories summed into Q and V: ILIVE[0..NLIVE), ascending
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
};

// The objective of a search in the current mode of s (after prepare_benefit), which must outlive
// it and stay unchanged while the search runs.
SearchObjective search_objective(const PricingState& s, const CatVec& XLOWER, const CatVec& XUPPER,
                                 const CatVec& XINIT);
