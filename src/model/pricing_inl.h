// Bodies of the objective and the residual routine, inlined into the numerical routines' loops.
#pragma once

#include <cmath>

inline double XXNB_benefit(const PricingState& s, const double* X) {
  // The area under each category's inverse demand curve, from 0 (ELAST < -1) or from 1.
  double G = 0;
  const int* const c = s.IBACT.data();
  const int n = s.NBACT;
  if (s.ELAST == -1) {
    for (int k = 0; k < n; ++k) G = G + s.BFAC[c[k]] * std::log(X[c[k]]);
  } else if (s.ELAST < -1) {
    for (int k = 0; k < n; ++k) G = G + s.BFAC[c[k]] * std::pow(X[c[k]], s.BEXP);
  } else {
    for (int k = 0; k < n; ++k) G = G + s.BFAC[c[k]] * (std::pow(X[c[k]], s.BEXP) - 1);
  }
  return G;
}

inline void XXNB(const PricingState& s, int, const double* X, double& F) {
  const double G = XXNB_benefit(s, X);
  // Cost of all flights at the delay factor of the total traffic.
  double Q = 0;
  for (int j = 0; j < NCAT; ++j) Q = Q + X[j];
  const double D = std::exp(Q * s.ALFAPT / s.CAPAC);
  double V = 0;
  for (int j = 0; j < NCAT; ++j) V = V + X[j] * (s.CDEL[j] * D + s.CBASE[j]);
  F = V - G;
}

inline void XATOMISTIC(const PricingState& s, const double* X, double* F, int N, std::int64_t* evaluations) {
  double SX = 0;
  for (int k = 0; k < N; ++k) SX = SX + X[k];
  ++*evaluations;
  const double E = std::exp(SX * s.ALFAPT / s.CAPAC);
  for (int k = 0; k < N; ++k) {
    const int c = s.IACT[k] - 1;
    const double x = X[k];
    if (x > 0) {
      const double T = x / s.CAPAC * s.ALFAPT * s.CDEL[c];
      const double P = s.CDEL[c] * E + s.CBASE[c] + s.UTOLL + T * E;
      F[k] = std::pow(P, s.ELAST) * s.DACT[k] - x;
    } else {
      F[k] = 10 - x * x;
    }
  }
}
