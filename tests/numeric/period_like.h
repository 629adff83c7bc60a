// A period-like social-cost objective over 24 traffic categories, written out on its own, for
// search problems shaped like a period.
#pragma once

#include <array>
#include <cmath>

// One period's data: costs per category, demand scales, delay coefficient, capacity, elasticity,
// and the search's start point and bounds. Categories without traffic have bounds 0..0.
struct PeriodLike {
  static constexpr int kCategories = 24;
  std::array<double, kCategories> cbase{}, cdel{}, dscal{}, xobs{}, xlo{}, xhi{};
  double elast = -1.5;
  double alfapt = 1.0;
  double capac = 30.0;

  // The social cost at x: cost of all flights at the delay factor of the total traffic, minus the
  // users' gross benefit under the constant-elasticity demand curves (same evaluation order as
  // the program's objective).
  void operator()(int, const double* x, double& f) const {
    const double e = (elast + 1.0) / elast;
    const double r = elast / (elast + 1.0);
    double g = 0.0;
    for (int j = 0; j < kCategories; ++j) {
      if (dscal[j] > 0.0) {
        const double p = elast < -1.0 ? std::pow(x[j], e) : std::pow(x[j], e) - 1.0;
        g = g + r * std::pow(1.0 / dscal[j], 1.0 / elast) * p;
      }
    }
    double q = 0.0;
    for (int j = 0; j < kCategories; ++j) q += x[j];
    const double d = std::exp(q * alfapt / capac);
    double v = 0.0;
    for (int j = 0; j < kCategories; ++j) v += x[j] * (cdel[j] * d + cbase[j]);
    f = v - g;
  }
};

// A plausible period: `active` categories (at most 24) carry the counts 1 + (3 j + 2) mod 9 in
// categories j = 0, 5, 10, ... (wrapping); costs near 5000 per flight plus near 100 per unit of
// delay factor; demand calibrated so that the observed count is demanded at the observed price.
inline PeriodLike make_period_like(int active, double elast = -1.5) {
  PeriodLike p;
  p.elast = elast;
  for (int j = 0; j < PeriodLike::kCategories; ++j) {
    p.cbase[j] = 4000.0 + 97.0 * j;
    p.cdel[j] = 80.0 + 3.5 * j;
  }
  double total = 0.0;
  for (int a = 0; a < active; ++a) {
    const int j = (5 * a) % PeriodLike::kCategories;
    p.xobs[j] = 1 + (3 * j + 2) % 9;
    total += p.xobs[j];
  }
  const double d0 = std::exp(total * p.alfapt / p.capac);
  for (int j = 0; j < PeriodLike::kCategories; ++j) {
    p.xhi[j] = 10.0 * p.xobs[j];
    if (p.xobs[j] > 0.0) {
      const double price = p.cbase[j] + p.cdel[j] * d0 * (1.0 + p.xobs[j] * p.alfapt / p.capac);
      p.dscal[j] = p.xobs[j] / std::pow(price, elast);
    }
  }
  return p;
}
