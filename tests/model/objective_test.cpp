#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "model/objective.h"
#include "model/pricing.h"
#include "plain_objective.h"

namespace {

// A state with one category (index `c`) that has demand, no delay and no cost.
PricingState one_category(double elast, int c, double A) {
  PricingState s;
  s.ELAST = elast;
  s.ALFAPT = 0;
  s.CAPAC = 30;
  s.DSCAL[c] = A;
  s.DSCALN[c] = 2 * A;
  s.MODE = 0;
  prepare_benefit(s);
  return s;
}

double objective(const PricingState& s, const CatVec& x) {
  double f = 0;
  XXNB(s, 24, x.data(), f);
  return f;
}

}  // namespace

TEST(Objective, BenefitTermsOfTheClosedForms) {
  CatVec x{};
  x[3] = 9;
  // ELAST = -2: the benefit of a category is 2 * A^0.5 * X^0.5.
  EXPECT_NEAR(objective(one_category(-2, 3, 16), x), -2 * 4 * 3, 1e-12);
  // ELAST = -0.5: the benefit is -A^2 * (1/X - 1).
  EXPECT_NEAR(objective(one_category(-0.5, 3, 2), x), 4 * (1.0 / 9 - 1), 1e-12);
}

TEST(Objective, ModeSelectsTheDemandScale) {
  CatVec x{};
  x[3] = 9;
  PricingState s = one_category(-2, 3, 16);
  s.MODE = 1;
  prepare_benefit(s);
  EXPECT_NEAR(objective(s, x), -2 * std::sqrt(32.0) * 3, 1e-12);
}

TEST(Objective, UnitElasticityIsTheLimitOfTheGeneralForm) {
  CatVec x{};
  x[0] = 7;
  x[5] = 0.5;
  PricingState limit = one_category(-1, 0, 1000);
  PricingState near = one_category(-0.999999, 0, 1000);
  for (PricingState* s : {&limit, &near}) {
    s->DSCAL[5] = 40;
    prepare_benefit(*s);
  }
  const double a = objective(limit, x);
  const double b = objective(near, x);
  EXPECT_NEAR(a, -(1000 * std::log(7.0) + 40 * std::log(0.5)), 1e-9);
  EXPECT_NEAR(b / a, 1, 1e-5);
}

TEST(Objective, CostUsesTheDelayOfTheTotalForEveryCategory) {
  PricingState s;
  s.ELAST = -1.5;
  s.ALFAPT = 0.6;
  s.CAPAC = 30;
  s.CBASE[0] = 5000;
  s.CDEL[0] = 100;
  s.CBASE[7] = 2000;
  s.CDEL[7] = 50;
  prepare_benefit(s);  // no demand anywhere: the benefit is 0
  CatVec x{};
  x[0] = 4;
  x[7] = 6;
  const double D = std::exp(10 * 0.6 / 30);
  EXPECT_DOUBLE_EQ(objective(s, x), 4 * (100 * D + 5000) + 6 * (50 * D + 2000));
}

TEST(Objective, ZeroTrafficOfACategoryWithDemandIsInfiniteCost) {
  CatVec x{};
  EXPECT_EQ(objective(one_category(-0.5, 2, 3), x), INFINITY);
}

TEST(Residuals, DemandEquationAndNonPositiveTrialValues) {
  PricingState s;
  s.ELAST = -1;
  s.ALFAPT = 0;
  s.CAPAC = 30;
  s.CBASE[1] = 100;
  s.CDEL[1] = 10;
  s.NACT = 2;
  s.IACT = {2, 5};
  s.DACT[0] = 1000;
  double x[2] = {1000.0 / 110, -2};
  double f[2];
  std::int64_t count = 0;
  XATOMISTIC(s, x, f, 2, &count);
  EXPECT_NEAR(f[0], 0, 1e-12);
  EXPECT_EQ(f[1], 6);
  x[1] = 0;
  XATOMISTIC(s, x, f, 2, &count);
  EXPECT_EQ(f[1], 10);
  EXPECT_EQ(count, 2);
}

// --- the search's form of the objective ---

namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct HeldCase {
  const char* what;
  double CAPAC;
  double held_CDEL, held_CBASE;  // of the held categories 3 and 17
  bool skip;                     // whether held categories can be left out at all
};

}  // namespace

namespace {

// How often a packed form took its short form and how often it fell back to the full point.
struct PathTally {
  int short_form = 0, full_point = 0;
};

// The benefit form a packed form uses at elasticity elast.
SearchObjective::Packed::Form form_at(double elast) {
  return elast == -1  ? SearchObjective::Packed::kLog
         : elast < -1 ? SearchObjective::Packed::kPow
                      : SearchObjective::Packed::kPowLess1;
}

// Which way packed form k evaluates x: its short form unless the delay factor of x passes its DMAX.
void tally_path(const SearchObjective::Packed& k, const CatVec& x, PathTally& t) {
  double Q = 0;
  for (int j = 0; j < 24; ++j) Q = Q + x[j];
  const double D = std::exp(Q * k.ALFAPT / k.CAPAC);
  ++(D <= k.DMAX ? t.short_form : t.full_point);
}

// A state at elasticity elast with the delay's ALFAPT and the capacity CAPAC.
PricingState state_at(double elast, double ALFAPT, double CAPAC) {
  PricingState s;
  s.ELAST = elast;
  s.ALFAPT = ALFAPT;
  s.CAPAC = CAPAC;
  return s;
}

// Packed form k of s's objective at the full point x (its held entries +0 or -0) has XXNB's bits.
void expect_packed_is_XXNB(const SearchObjective::Packed& k, const PricingState& s, const CatVec& x,
                           const std::string& where) {
  double p[24], whole[24] = {}, f, want;
  for (int i = 0; i < k.n; ++i) p[i] = x[k.live[i]];
  k(p, whole, f);
  XXNB(s, 24, x.data(), want);
  EXPECT_EQ(bits(f), bits(want)) << "packed over " << k.n << " at " << where << ": " << f << " " << want;
}

// The search's objective, full and packed, against XXNB (and the plain form, which leaves out
// ELAST = -1) for the held categories of case c at elasticity elast.
void check_held_case(const HeldCase& c, double elast, PathTally& tally) {
  PricingState s = state_at(elast, 2.5, c.CAPAC);
  CatVec XLOWER{}, XUPPER{}, XINIT{};
  for (int j = 0; j < 24; ++j) {
    s.CBASE[j] = 3000 + 50 * j;
    s.CDEL[j] = 90 + j;
    if (j % 3 != 0) continue;  // categories 1, 4, 7, ... have traffic
    XINIT[j] = 1 + j % 5;
    XUPPER[j] = 10 * XINIT[j];
    s.DSCAL[j] = 1e5 * XINIT[j];
  }
  for (int j : {3, 17}) {  // categories 4 and 18: without traffic, held at 0
    XUPPER[j] = 0;
    XINIT[j] = 0;
    s.DSCAL[j] = 0;
    s.CDEL[j] = c.held_CDEL;
    s.CBASE[j] = c.held_CBASE;
  }
  prepare_benefit(s);
  const SearchObjective o = search_objective(s, XLOWER, XUPPER, XINIT);
  EXPECT_EQ(o.skip, c.skip);
  // The packed form for the categories a search moves (those with traffic), and for a search
  // that moves a held category as well (category 4: its value is then +0 or -0), whose packed
  // positions of the total and of the benefit then differ from the categories' order there.
  std::array<int, 24> live{}, live4{};
  int n = 0, n4 = 0;
  for (int j = 0; j < 24; ++j) {
    if (XUPPER[j] > 0) live[n++] = j;
    if (XUPPER[j] > 0 || j == 3) live4[n4++] = j;
  }
  const SearchObjective::Packed packed = o.packed(live.data(), n);
  const SearchObjective::Packed packed4 = o.packed(live4.data(), n4);
  EXPECT_EQ(packed.packed, c.skip) << "a held category's terms are only left out when finite";
  EXPECT_EQ(packed.dense, c.skip);
  EXPECT_FALSE(packed4.dense);
  EXPECT_EQ(packed.form, form_at(elast));
  // Totals from small to the top of the box, where the delay factor overflows.
  for (double scale : {0.0, 0.05, 0.3, 1.0, 3.0, 7.0, 10.0}) {
    CatVec x{};
    for (int j = 0; j < 24; ++j) x[j] = scale * XUPPER[j];
    x[17] = -0.0;
    double fast, full, plain;
    o(24, x.data(), fast);
    XXNB(s, 24, x.data(), full);
    EXPECT_EQ(bits(fast), bits(full)) << "at " << scale << ": " << fast << " " << full;
    if (elast != -1) {
      plain_XXNB(s, x.data(), plain);
      EXPECT_EQ(bits(full), bits(plain)) << "at " << scale;
    }
    for (const auto* k : {&packed, &packed4}) {
      expect_packed_is_XXNB(*k, s, x, std::to_string(scale));
      if (k->packed) tally_path(*k, x, tally);
    }
  }
}

}  // namespace

TEST(SearchObjective, SameBitsAsXXNBWhereverTheHeldTermsAreOrAreNotZero) {
  const double inf = INFINITY, nan = NAN;
  const HeldCase cases[] = {
      {"usual costs", 30, 120, 5000, true},
      {"held cost rate so large that moderate delays overflow its bracket", 30, 1e300, 5000, true},
      {"held cost rate just within reach", 30, 1e280, -1e300, true},
      {"no capacity: infinite delay factor", 0, 120, 5000, true},
      {"held cost rate 0", 30, 0, 5000, true},
      {"held base cost infinite", 30, 120, inf, false},
      {"held base cost beyond 2^1000", 30, 120, -0x1p1001, false},
      {"held cost rate not a number", 30, nan, 5000, false},
  };
  PathTally tally;
  for (const HeldCase& c : cases) {
    for (double elast : {-1.5, -0.5, -1.0}) {  // benefit terms x^e, x^e - 1 and ln x
      SCOPED_TRACE(std::string(c.what) + ", elasticity " + std::to_string(elast));
      check_held_case(c, elast, tally);
    }
  }
  EXPECT_GT(tally.short_form, 0);
  EXPECT_GT(tally.full_point, 0) << "delay factors beyond DMAX take the full point";
}

TEST(SearchObjective, PackedFormWithEveryCategoryMovingIsXXNBs) {
  // Categories without demand among the others (the benefit's positions then differ from the
  // categories' order) or after them all (the positions are the order, with fewer benefit terms
  // than costs); totals up to an infinite delay factor, which the short form takes as well.
  for (bool demand_last : {false, true}) {
    for (double elast : {-1.5, -0.5, -1.0}) {
      SCOPED_TRACE(std::string(demand_last ? "without demand last" : "without demand among them") + ", elasticity " +
                   std::to_string(elast));
      PricingState s = state_at(elast, 1.5, 40);
      CatVec XLOWER{}, XUPPER{}, XINIT{};
      std::array<int, 24> live{};
      for (int j = 0; j < 24; ++j) {
        s.CBASE[j] = 2000 + 75 * j;
        s.CDEL[j] = 60 + 2 * j;
        XINIT[j] = 1 + j % 4;
        XUPPER[j] = 10 * XINIT[j];
        const bool without = demand_last ? j >= 20 : j % 5 == 2;
        s.DSCAL[j] = without ? 0 : 1e4 * XINIT[j];
        live[j] = j;
      }
      prepare_benefit(s);
      const SearchObjective o = search_objective(s, XLOWER, XUPPER, XINIT);
      ASSERT_FALSE(o.skip);
      const SearchObjective::Packed k = o.packed(live.data(), 24);
      EXPECT_TRUE(k.packed && k.all);
      EXPECT_EQ(k.dense, demand_last);
      EXPECT_EQ(k.form, form_at(elast));
      EXPECT_EQ(k.DMAX, INFINITY);
      for (double scale : {0.0, 0.1, 0.6, 2.0, 10.0, 1000.0}) {
        CatVec x{};
        for (int j = 0; j < 24; ++j) x[j] = scale * XUPPER[j];
        expect_packed_is_XXNB(k, s, x, std::to_string(scale));
      }
    }
  }
}

TEST(SearchObjective, DenseFormForEveryCountIsXXNBs) {
  // N categories with traffic and demand (spread over the 24, the others held at 0), for every N. Totals from 0 up to
  // where the delay factor passes DMAX (the full point is then taken), a coordinate at -0, and all 24 moving (nothing
  // held, DMAX infinite).
  for (int N = 1; N <= 24; ++N) {
    for (double elast : {-1.5, -0.5, -1.0}) {
      SCOPED_TRACE("N " + std::to_string(N) + ", elasticity " + std::to_string(elast));
      PricingState s = state_at(elast, 2.0, 25);
      CatVec XLOWER{}, XUPPER{}, XINIT{};
      std::array<int, 24> live{};
      int n = 0;
      for (int j = 0; j < 24; ++j) {
        s.CBASE[j] = 1500 + 40 * j;
        s.CDEL[j] = 1e250 * (j % 3 == 0) + 70 + j;  // held ones with a huge rate: D passes DMAX
        if ((j * 7) % 24 >= N) continue;
        live[n++] = j;
        XINIT[j] = 1 + j % 6;
        XUPPER[j] = 10 * XINIT[j];
        s.DSCAL[j] = 2e4 * XINIT[j];
      }
      ASSERT_EQ(n, N);
      prepare_benefit(s);
      const SearchObjective o = search_objective(s, XLOWER, XUPPER, XINIT);
      const SearchObjective::Packed k = o.packed(live.data(), n);
      EXPECT_TRUE(k.dense);
      EXPECT_EQ(k.form, form_at(elast));
      PathTally tally;
      for (double scale : {0.0, 0.05, 0.3, 1.0, 4.0, 10.0, 1000.0}) {
        CatVec x{};
        for (int j = 0; j < 24; ++j) x[j] = scale * XUPPER[j];
        x[live[n - 1]] = scale == 0.3 ? -0.0 : x[live[n - 1]];
        expect_packed_is_XXNB(k, s, x, std::to_string(scale));
        tally_path(k, x, tally);
      }
      if (N < 24) {
        EXPECT_GT(tally.full_point, 0) << "delay factors beyond DMAX take the full point";
      }
      EXPECT_GT(tally.short_form, 0);
    }
  }
}
