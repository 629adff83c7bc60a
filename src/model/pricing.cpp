#include "model/pricing.h"

#include <cmath>

void prepare_benefit(PricingState& s) {
  const CatVec& A = s.MODE == 0 ? s.DSCAL : s.DSCALN;
  const double r = s.ELAST / (s.ELAST + 1);
  s.BEXP = (s.ELAST + 1) / s.ELAST;
  s.NBACT = 0;
  for (int j = 0; j < NCAT; ++j) {
    if (!(A[j] > 0)) {
      s.BFAC[j] = 0;
      continue;
    }
    s.IBACT[s.NBACT++] = j;
    const double w = std::pow(1 / A[j], 1 / s.ELAST);
    // At ELAST = -1 the benefit is the limit of the general form: w * ln X.
    s.BFAC[j] = s.ELAST == -1 ? w : r * w;
  }
}
