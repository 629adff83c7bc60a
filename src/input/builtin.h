// The built-in coefficient tables of the cost model: CATADD, CATEXP and SIZFAC.
#pragma once

#include <array>

#include "input/sizes.h"

// Each non-zero constant is the single-precision number nearest to its decimal, widened to double.

// CATADD[j]: additive cost term of category j = 1..24 (entry 0 unused).
// clang-format off
inline constexpr std::array<double, NCAT + 1> CATADD = {
    0.0,
    double(486.37f), double(366.8f),  double(269.99f), double(285.31f), double(96.39f),  double(366.8f),
    double(388.8f),  double(457.78f), double(72.27f),  double(415.43f), double(33.67f),  double(366.8f),
    double(366.8f),  double(366.8f),  double(366.8f),  double(187.99f), double(488.81f), double(366.8f),
    double(366.8f),  double(266.29f), double(366.8f),  double(526.46f), double(366.8f),  double(276.16f),
};
// clang-format on

// CATEXP[m], m = 1..25 (entry 0 unused): m = 1 the intercept of the exponential cost term, m = j + 1
// the term of category j, in line with the 25 reference groups.
// clang-format off
inline constexpr std::array<double, NGROUP + 1> CATEXP = {
    0.0,
    double(4.928409f),  // intercept
    double(0.093761f),  0.0,                 double(0.150612f),  double(-0.004315f), double(0.06539f),
    0.0,                double(-0.485417f),  double(-0.02454f),  double(-0.164472f), double(0.018539f),
    double(-0.196543f), 0.0,                 double(0.281444f),  double(0.260775f),  0.0,
    double(-0.399711f), double(0.125113f),   0.0,                0.0,                double(-0.339911f),
    double(-0.254438f), double(0.043057f),   0.0,                double(-0.100378f),
};
// clang-format on

// SIZFAC[k]: factor of size class k = 0..4 (indexed from 0), the class of a size s being s/100
// truncated toward zero.
inline constexpr std::array<double, NSIZE> SIZFAC = {
    double(0.94f), double(0.94f), double(1.24f), double(1.35f), double(1.58f),
};
