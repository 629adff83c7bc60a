// The social-cost objective in its plain form, the yardstick for the program's objective.
#pragma once

#include <cmath>

#include "model/pricing.h"

// XXNB written term by term as the model states it: the demand scales of the mode, the exponent
// and factor of the benefit and the benefit factor of every category formed afresh at each call,
// all 24 categories in the total and the cost. Defined for ELAST other than -1 and 0.
inline void plain_XXNB(const PricingState& s, const double* X, double& F) {
  const CatVec& A = s.MODE == 0 ? s.DSCAL : s.DSCALN;
  const double e = (s.ELAST + 1) / s.ELAST;
  const double r = s.ELAST / (s.ELAST + 1);
  double G = 0;
  for (int j = 0; j < 24; ++j) {
    if (A[j] > 0) {
      double P;
      if (s.ELAST < -1) {
        P = std::pow(X[j], e);
      } else {
        P = std::pow(X[j], e) - 1;
      }
      G = G + r * std::pow(1 / A[j], 1 / s.ELAST) * P;
    }
  }
  double Q = 0;
  for (int j = 0; j < 24; ++j) Q = Q + X[j];
  const double D = std::exp(Q * s.ALFAPT / s.CAPAC);
  double V = 0;
  for (int j = 0; j < 24; ++j) V = V + X[j] * (s.CDEL[j] * D + s.CBASE[j]);
  F = V - G;
}

// plain_XXNB as the callable a search is handed.
struct PlainObjective {
  const PricingState* s;
  void operator()(int, const double* X, double& F) const { plain_XXNB(*s, X, F); }
};
