// Shared pricing state of a period and the two routines that read it: the social-cost objective
// and the residuals of the atomistic equilibrium.
#pragma once

#include <array>
#include <cstdint>

#include "input/sizes.h"

// Category vectors hold category c (1..NCAT) at index c - 1.
using CatVec = std::array<double, NCAT>;

// What the objective and the residual routine read. The period driver fills it before each search
// or solve and leaves it alone while they run; the routines change nothing in it.
struct PricingState {
  double ELAST = 0;              // price elasticity of demand (negative)
  double ALFAPT = 0;             // delay coefficient of the airport
  double CAPAC = 0;              // capacity of the airport
  CatVec CBASE{};                // cost of one flight without the delay term
  CatVec CDEL{};                 // cost of one flight per unit of the delay factor
  CatVec DSCAL{};                // demand scales calibrated with the own-delay term; 0 without traffic
  CatVec DSCALN{};               // demand scales calibrated without it; 0 without traffic
  int MODE = 0;                  // 0: the objective uses DSCAL; otherwise DSCALN
  double UTOLL = 0;              // uniform toll of the period
  int NACT = 0;                  // number of active categories
  std::array<int, NCAT> IACT{};  // active categories (1..24), ascending
  CatVec DACT{};                 // DSCAL of the active categories

  // Derived once per period and mode by prepare_benefit(): for each category with A(j) > 0 the
  // factor r * (1/A(j))^(1/ELAST) of its benefit term, and the exponent e = (ELAST + 1)/ELAST;
  // the NBACT categories with A(j) > 0 are IBACT[0..NBACT) (0-based, ascending).
  CatVec BFAC{};
  double BEXP = 0;
  int NBACT = 0;
  std::array<int, NCAT> IBACT{};
};

// Fill the benefit factors of `s` for its current MODE. Must be called after the demand scales,
// ELAST or MODE change and before the objective is evaluated.
void prepare_benefit(PricingState& s);

// The social cost at traffic X (24 values): cost of all flights at the delay of the total traffic
// minus the users' gross benefit under the demand curves of s.MODE. N is not read.
inline void XXNB(const PricingState& s, int /*N*/, const double* X, double& F);

// The benefit G of XXNB at X: the terms of the categories with demand, added in category order.
inline double XXNB_benefit(const PricingState& s, const double* X);

// Residuals of the atomistic equilibrium at the N trial values X (active categories s.IACT) into F.
// Counts the call in *evaluations; the trace record of a call depends only on the state, so the
// caller writes it once per counted call.
inline void XATOMISTIC(const PricingState& s, const double* X, double* F, int N, std::int64_t* evaluations);

#include "model/pricing_inl.h"
