// The model's rules on its inputs, shared with the driver and rwytoll-check: which periods are
// computed, which categories are active, which group gives a category its costs, the size classes.
#pragma once

#include "input/sizes.h"
#include "model/pricing.h"

// The sum of x over the categories, in category order; of a record's counts, the period's TRAFSUM.
inline double category_total(const CatVec& x) {
  double q = 0;
  for (int j = 0; j < NCAT; ++j) q = q + x[j];
  return q;
}

// Whether a period whose counts total TRAFSUM is computed: any total but 0. A period of total 0
// gets no model step, adds nothing to the airport sums and writes no line.
inline bool period_has_traffic(double TRAFSUM) { return TRAFSUM != 0; }

// Whether a category with count n is active: above 0. Only an active category has its demand
// calibrated and room in the searches (upper bound 10 n), and the atomistic equilibrium solves for
// the active categories alone, so a period with traffic and none active stops the run in the solver.
inline bool category_active(double n) { return n > 0; }

// The group whose data a category takes its costs from when its own group has none.
inline constexpr int FALLBACK_GROUP = 19;

// Whether a group has cost data of its own: ACINF1 and ACINF2 both above 0. Category j takes its
// costs from its own group j + 1 when it has, else from FALLBACK_GROUP.
inline bool group_has_costs(double ACINF1, double ACINF2) { return ACINF1 > 0 && ACINF2 > 0; }

// The sizes of one size class, and the end of the sizes the NSIZE classes hold: 0 to below 500.
inline constexpr double SIZE_CLASS_WIDTH = 100;
inline constexpr double SIZE_CLASSES_END = NSIZE * SIZE_CLASS_WIDTH;

// The size class (0..NSIZE - 1) of size s: s/100 truncated; 500 and more take the largest class,
// -100 and less (and a size that is not a number) the smallest.
inline int size_class(double s) {
  const double q = s / SIZE_CLASS_WIDTH;
  if (q >= NSIZE) return NSIZE - 1;
  if (q > -1) return static_cast<int>(q);
  return 0;
}

// Whether size s lies outside 0 to below 500, where size_class gives it an end class rather than
// its own hundreds (a size that is not a number compares false both ways and is not outside).
inline bool size_outside_classes(double s) { return s >= SIZE_CLASSES_END || s < 0; }
