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

SearchObjective::Packed SearchObjective::packed(const int* live, int n) const {
  Packed k;
  k.o = this;
  k.live = live;
  k.n = n;
  std::array<int, NCAT> at;
  at.fill(-1);
  for (int i = 0; i < n; ++i) at[live[i]] = i;
  const PricingState& st = *s;
  // The short form is operator()'s form without the held categories when it has one (while
  // D <= DMAX), else XXNB's own over all NCAT, which needs them all among the moving ones.
  k.all = !skip;
  bool covered = true;
  const int nq = skip ? NLIVE : NCAT;
  for (int q = 0; q < nq; ++q) {
    const int j = skip ? ILIVE[q] : q;
    covered = covered && at[j] >= 0;
    k.QPOS[k.NQ] = at[j];
    k.PCDEL[k.NQ] = st.CDEL[j];
    k.PCBASE[k.NQ] = st.CBASE[j];
    ++k.NQ;
  }
  for (int a = 0; a < st.NBACT; ++a) {
    const int j = st.IBACT[a];
    covered = covered && at[j] >= 0;
    k.BPOS[a] = at[j];
    k.PBFAC[a] = st.BFAC[j];
  }
  k.NB = st.NBACT;
  k.packed = covered;
  return k;
}
