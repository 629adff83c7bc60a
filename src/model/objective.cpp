#include "model/objective.h"

#include <cmath>
#include <limits>

SearchObjective search_objective(const PricingState& s, const CatVec& XLOWER, const CatVec& XUPPER,
                                 const CatVec& XINIT) {
  SearchObjective o;
  o.s = &s;
  bool held_any = false, finite = true;
  double M = 0;  // largest |CDEL| of a held category
  for (int j = 0; j < NCAT; ++j) {
    const bool held = XLOWER[j] == 0 && XUPPER[j] == 0 && !std::isnan(XINIT[j]);
    if (!held) {
      o.ILIVE[o.NLIVE++] = j;
      continue;
    }
    held_any = true;
    finite = finite && std::isfinite(s.CDEL[j]) && std::fabs(s.CBASE[j]) <= 0x1p1000;
    M = std::fmax(M, std::fabs(s.CDEL[j]));
  }
  const double largest = std::numeric_limits<double>::max();
  o.skip = held_any && finite;
  o.DMAX = M > 0 ? std::fmin(0x1p1000 / M, largest) : largest;
  return o;
}
