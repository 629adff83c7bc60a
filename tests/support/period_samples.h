// Plausible periods drawn from a seed, each with its own airport, for running the program's
// period path against plain forms.
#pragma once

#include <cstdint>
#include <random>

#include "input/builtin.h"
#include "input/traffic.h"
#include "model/period.h"

// One period with traffic and the airport data it is priced with. in.ap and in.ELAST are not
// set (a sample is copied by value): inputs_at gives the inputs to compute it with.
struct SamplePeriod {
  AirportInputs ap;
  PeriodInputs in;
  int odd = -1;  // >= 0: which of the unusual kinds below the period was drawn as
};

// The inputs of p at elasticity ELAST, pointing at p's airport data.
inline PeriodInputs inputs_at(const SamplePeriod& p, double ELAST) {
  PeriodInputs in = p.in;
  in.ap = &p.ap;
  in.ELAST = ELAST;
  return in;
}

// Unusual periods: delay factors, costs or counts that make values infinite or not a number.
enum OddKind {
  kNoCapacity,      // capacity 0: every delay factor is infinite
  kSteepDelay,      // delay factors that overflow once the traffic grows a few times
  kZeroFlightTime,  // a group whose flight time net of delay is 0: 0/0 cost rate
  kHugeCost,        // a group whose cost per unit of delay is near the top of the doubles
  kNegativeCount,   // a category with a negative count, held at 0 like one without traffic
  kFallingCost,     // costs falling as the delay grows, toward an overflowing delay factor
  kOddKinds
};

// A period like those of the sample data (delay coefficients 0.5 to 3, capacities 10 to 60, up to
// 15 flights in each of 1 to 12 categories, about one group in six without data); with odd = true
// one of the unusual kinds on top.
inline SamplePeriod sample_period(std::uint64_t seed, bool odd) {
  std::mt19937_64 gen(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  SamplePeriod p;
  AirportInputs& ap = p.ap;
  ap.code = {'S', 'M', 'P'};
  ap.ALFAPT = pick(500, 3000) / 1000.0;
  ap.PCTBUS = pick(150, 600) / 1000.0;
  ap.CATADD = CATADD;
  ap.CATEXP = CATEXP;
  ap.SIZFAC = SIZFAC;
  p.in.CAPAC = pick(10, 60);
  for (int g = 1; g <= 25; ++g) {
    const int seats = pick(9, 560);
    ap.ACINF1[g] = pick(100, 3000);
    ap.ACINF2[g] = seats;
    ap.ACINF3[g] = seats * pick(55, 92) / 100;
    ap.ACINF4[g] = pick(300, 4000) / 10.0;
    if (pick(1, 6) == 1) {
      const int form = pick(0, 3);
      if (form == 0) ap.ACINF1[g] = 0;
      if (form == 1) ap.ACINF2[g] = 0;
      if (form == 2) ap.ACINF1[g] = -1;
      if (form == 3) ap.ACINF1[g] = ap.ACINF2[g] = ap.ACINF3[g] = ap.ACINF4[g] = 0;
    }
  }
  const int categories = pick(1, 12);
  for (int a = 0; a < categories; ++a) p.in.rec.TRAF[pick(0, 23)] = pick(1, 15);
  if (odd) {
    p.odd = pick(0, kOddKinds - 1);
    const int g = pick(2, 25);
    switch (p.odd) {
      case kNoCapacity: p.in.CAPAC = 0; break;
      case kSteepDelay: ap.ALFAPT = pick(20, 300); break;  // per flight of TRAFSUM, set below
      case kZeroFlightTime:
        ap.ALFAPT = 0;  // delay factor 1
        ap.ACINF1[g] = ap.ACINF2[g] = 100;
        ap.ACINF4[g] = 1;
        break;
      case kHugeCost: ap.ACINF1[g] = ap.ACINF2[g] = 100, ap.ACINF3[g] = 1e290; break;
      case kNegativeCount: p.in.rec.TRAF[pick(0, 23)] = -pick(1, 5); break;
      case kFallingCost:
        for (double& passengers : ap.ACINF3) passengers = -1e5;  // negative cost rates
        ap.ALFAPT = pick(72, 90);
        break;
    }
  }
  auto total = [&] {
    p.in.TRAFSUM = 0;
    for (int j = 0; j < 24; ++j) p.in.TRAFSUM = p.in.TRAFSUM + p.in.rec.TRAF[j];
  };
  total();
  if (p.in.TRAFSUM == 0) {  // a negative count cancelled the rest: make it a period with traffic
    p.in.rec.TRAF[23] += 1;
    total();
  }
  // Steep and falling: the observed traffic's exponent is ALFAPT itself, so a few times the
  // observed total overflows the delay factor.
  if (p.odd == kSteepDelay || p.odd == kFallingCost) ap.ALFAPT = ap.ALFAPT * p.in.CAPAC / p.in.TRAFSUM;
  p.in.rec.STAMP1 = static_cast<int>(seed % 12) + 1;
  return p;
}
