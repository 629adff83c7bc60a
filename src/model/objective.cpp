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

namespace {

using Packed = SearchObjective::Packed;

// operator()'s value at the full point of p.
void full_value(const Packed& k, const double* p, double* full, double& F) {
  for (int i = 0; i < k.n; ++i) full[k.live[i]] = p[i];
  (*k.o)(NCAT, full, F);
}

template <Packed::Form B>
inline double benefit_term(double x, double e) {
  if constexpr (B == Packed::kLog) {
    return std::log(x);
  } else if constexpr (B == Packed::kPow) {
    return std::pow(x, e);
  } else {
    return std::pow(x, e) - 1;
  }
}

// The short form on p, the positions being the identity (Dense) or QPOS and BPOS. The delay
// factor comes first: its sum and its exp call are then under way while the benefit's pow calls
// run, rather than waiting for the last of them, and the fall-back (D above DMAX) makes no pow
// call of its own before operator()'s. The benefit's terms follow, each multiplied by its factor
// as soon as it is called, so that nothing but D, the table and the pointers lives across the
// calls (each call reads the exponent from its own entry of PBEXP for the same reason); then the
// cost's terms and both sums.
template <Packed::Form B, bool Dense>
void packed_value(const Packed& k, const double* p, double* full, double& F) {
  const int nq = k.NQ, nb = k.NB;
  double Q = 0;
#pragma GCC unroll 4
  for (int q = 0; q < nq; ++q) Q = Q + p[Dense ? q : k.QPOS[q]];
  const double D = std::exp(Q * k.ALFAPT / k.CAPAC);
  if (!(D <= k.DMAX)) return full_value(k, p, full, F);
  double T[NCAT];
#pragma GCC unroll 2
  for (int a = 0; a < nb; ++a) {
    const double t = benefit_term<B>(p[Dense ? a : k.BPOS[a]], k.PBEXP[a]);
    T[a] = k.PBFAC[a] * t;
  }
  double V = 0, G = 0;
#pragma GCC unroll 2
  for (int q = 0; q < nq; ++q) V = V + p[Dense ? q : k.QPOS[q]] * (k.PCDEL[q] * D + k.PCBASE[q]);
#pragma GCC unroll 2
  for (int a = 0; a < nb; ++a) G = G + T[a];
  F = V - G;
}

using Eval = void (*)(const Packed&, const double*, double*, double&);

// The general short form for benefit form `form`, the positions being the identity or not.
Eval packed_eval(Packed::Form form, bool dense) {
  switch (form) {
    case Packed::kLog: return dense ? packed_value<Packed::kLog, true> : packed_value<Packed::kLog, false>;
    case Packed::kPow: return dense ? packed_value<Packed::kPow, true> : packed_value<Packed::kPow, false>;
    case Packed::kPowLess1: break;
  }
  return dense ? packed_value<Packed::kPowLess1, true> : packed_value<Packed::kPowLess1, false>;
}

}  // namespace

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
    k.PBEXP[a] = st.BEXP;
  }
  k.NB = st.NBACT;
  k.packed = covered;
  k.dense = true;
  for (int q = 0; q < k.NQ; ++q) k.dense = k.dense && k.QPOS[q] == q;
  for (int a = 0; a < k.NB; ++a) k.dense = k.dense && k.BPOS[a] == a;
  k.form = st.ELAST == -1 ? Packed::kLog : st.ELAST < -1 ? Packed::kPow : Packed::kPowLess1;
  k.ALFAPT = st.ALFAPT;
  k.CAPAC = st.CAPAC;
  k.DMAX = k.all ? std::numeric_limits<double>::infinity() : DMAX;
  k.eval = !k.packed ? full_value : packed_eval(k.form, k.dense);
  return k;
}
