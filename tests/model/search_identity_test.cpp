// The period's searches as the program runs them against the plain objective and the plain
// search, bit for bit, over generated periods.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "../numeric/search_reference.h"
#include "model/objective.h"
#include "model/period.h"
#include "numeric/context.h"
#include "numeric/errors.h"
#include "numeric/random.h"
#include "numeric/search.h"
#include "period_samples.h"
#include "plain_objective.h"
#include "run/setup.h"

namespace {

constexpr double kFtol = 1.0000000116860974e-07;  // 1e-7 as a single, widened
constexpr int kMaxEval = 5000000;
// Unusual periods may repeat a step with a value that is not a number up to the limit; the plain
// search makes every one of those evaluations, so they run with a smaller limit.
constexpr int kOddMaxEval = 20000;

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }

struct Tally {
  int limited = 0, nan_values = 0;
};

// Both searches of period p (modes 0 and 1) as compute_period makes them, against the plain
// objective and plain search from the same start, bounds and limit; and the objective at the
// observed traffic in both modes.
void compare_period(const SamplePeriod& p, double ELAST, Tally& tally) {
  PricingState st;
  CatVec XLOWER, XUPPER;
  PeriodResult out;
  prepare_period(inputs_at(p, ELAST), st, XLOWER, XUPPER, out);
  const CatVec& XOBS = p.in.rec.TRAF;
  const int limit = p.odd >= 0 ? kOddMaxEval : kMaxEval;
  NumContext ctx;
  for (int mode : {0, 1}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    st.MODE = mode;
    int NEVAL = limit;
    CatVec XOPT{};
    double FOPT = 0;
    optimal_search(ctx, st, XOBS, XLOWER, XUPPER, NEVAL, XOPT, FOPT);
    const int code = N1RCD(ctx, 1);

    PlainObjective plain{&st};
    const std::vector<double> start(XOBS.begin(), XOBS.end());
    const std::vector<double> lo(XLOWER.begin(), XLOWER.end()), hi(XUPPER.begin(), XUPPER.end());
    const ReferenceResult want = reference_search(plain, 24, start, lo, hi, kFtol, limit);

    ASSERT_EQ(NEVAL, want.neval);
    ASSERT_EQ(code, want.limited ? 1 : 0);
    ASSERT_EQ(bits(FOPT), bits(want.f)) << FOPT << " " << want.f;
    for (int j = 0; j < 24; ++j) ASSERT_EQ(bits(XOPT[j]), bits(want.x[j])) << "category " << j + 1;

    double fobs, fobs_plain;
    XXNB(st, 24, XOBS.data(), fobs);
    plain_XXNB(st, XOBS.data(), fobs_plain);
    ASSERT_EQ(bits(fobs), bits(fobs_plain));
    tally.limited += want.limited;
    tally.nan_values += FOPT != FOPT;
  }
}

class SearchIdentity : public ::testing::TestWithParam<const char*> {};

TEST_P(SearchIdentity, ProgramSearchesGiveThePlainFormsBits) {
  // The elasticity as a run string carries it.
  double ELAST = 0;
  int IAPT1 = 0, IAPT2 = 0;
  ASSERT_TRUE(read_run_string(std::string(GetParam()) + "  1  1", ELAST, IAPT1, IAPT2).ok());
  Tally usual, odd;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("usual period, seed " + std::to_string(seed));
    compare_period(sample_period(seed, false), ELAST, usual);
    if (HasFatalFailure()) return;
  }
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const SamplePeriod p = sample_period(seed, true);
    SCOPED_TRACE("odd period of kind " + std::to_string(p.odd) + ", seed " + std::to_string(seed));
    compare_period(p, ELAST, odd);
    if (HasFatalFailure()) return;
  }
  // The unusual periods do reach the evaluation limit (by steps to a value that is not a number,
  // repeated) and results that are not numbers.
  EXPECT_EQ(usual.nan_values, 0);
  EXPECT_GT(odd.limited, 0);
  EXPECT_GT(odd.nan_values, 0);
}

INSTANTIATE_TEST_SUITE_P(Elasticity, SearchIdentity, ::testing::Values("05", "15", "20"));

// What a caller can see of the numerical routines' state after a search.
struct Seen {
  int code = 0;
  std::int32_t seed = 0;
  std::string console;
  bool operator==(const Seen&) const = default;
};
Seen seen(NumContext& ctx) { return Seen{N1RCD(ctx, 1), GETSEED(ctx), ctx.console}; }

// The period's two searches taking turns (DBCPOL_PAIR) against the two calls one after the other:
// the same results, and the same error codes, console and generator state after each search, over
// usual and unusual periods (these reach the evaluation limit and post its warning), periods with
// traffic in 1 to 24 categories (every count of moving variables: every column height of the
// loops made for one, with every amount of padding), and with bounds that the searches refuse
// (then both post the same error and stop alike).
TEST(SearchPair, SameAsTheTwoSearchesOneAfterTheOther) {
  int limited = 0, refused = 0;
  std::set<int> heights;  // column heights of the searches compared
  for (double ELAST : {-0.5, -1.5, -2.0}) {
    for (int kind = 0; kind < 4; ++kind) {
      for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("elasticity " + std::to_string(ELAST) + " kind " + std::to_string(kind) + " seed " +
                     std::to_string(seed));
        SamplePeriod p = sample_period(seed, kind == 1);
        if (kind == 3) {
          const int busy = static_cast<int>(seed % 24) + 1;
          for (int j = 0; j < 24; ++j) p.in.rec.TRAF[j] = j < busy ? static_cast<double>(1 + (seed + j) % 15) : 0.0;
        }
        PricingState st;
        CatVec XLOWER, XUPPER;
        PeriodResult out;
        prepare_period(inputs_at(p, ELAST), st, XLOWER, XUPPER, out);
        if (kind == 2) XLOWER[seed % 24] = XUPPER[seed % 24] + 1;  // inconsistent bounds
        st.MODE = 0;
        prepare_benefit(st);
        PricingState st2 = st;
        st2.MODE = 1;
        prepare_benefit(st2);
        const CatVec& XOBS = p.in.rec.TRAF;
        int moving = 0;
        for (int j = 0; j < 24; ++j) moving += !(bits(XLOWER[j]) == 0 && bits(XUPPER[j]) == 0 && bits(XOBS[j]) == 0);
        const SearchObjective o1 = search_objective(st, XLOWER, XUPPER, XOBS);
        const SearchObjective o2 = search_objective(st2, XLOWER, XUPPER, XOBS);

        CatVec xa1{}, xa2{}, xb1{}, xb2{};
        double fa1 = 0, fa2 = 0, fb1 = 0, fb2 = 0;
        int na1 = kMaxEval, na2 = kMaxEval, nb1 = kMaxEval, nb2 = kMaxEval;
        Seen a1, a2, b1, b2;
        bool stop_a = false, stop_b = false;
        {
          NumContext a;
          SETSEED(a, 4711);
          CatVec lo = XLOWER, hi = XUPPER;
          try {
            int N = 24, IBTYPE = 0;
            double FTOL = kFtol;
            DBCPOL(a, o1, N, XOBS.data(), IBTYPE, lo.data(), hi.data(), FTOL, na1, xa1.data(), fa1);
            a1 = seen(a);
            N = 24;
            DBCPOL(a, o2, N, XOBS.data(), IBTYPE, lo.data(), hi.data(), FTOL, na2, xa2.data(), fa2);
            a2 = seen(a);
          } catch (const NumericStop&) {
            stop_a = true;
            a2 = seen(a);
          }
        }
        {
          NumContext b;
          SETSEED(b, 4711);
          CatVec lo = XLOWER, hi = XUPPER;
          try {
            DBCPOL_PAIR(b, o1, o2, 24, XOBS.data(), lo.data(), hi.data(), kFtol, nb1, xb1.data(), fb1, nb2, xb2.data(),
                        fb2, [&] { b1 = seen(b); });
            b2 = seen(b);
          } catch (const NumericStop&) {
            stop_b = true;
            b2 = seen(b);
          }
        }
        ASSERT_EQ(stop_a, stop_b);
        ASSERT_TRUE(a2 == b2) << a2.console << "\n--- taking turns:\n" << b2.console;
        refused += stop_a;
        if (stop_a) continue;
        ASSERT_TRUE(a1 == b1) << a1.console << "\n--- taking turns:\n" << b1.console;
        ASSERT_EQ(na1, nb1);
        ASSERT_EQ(na2, nb2);
        ASSERT_EQ(bits(fa1), bits(fb1));
        ASSERT_EQ(bits(fa2), bits(fb2));
        for (int j = 0; j < 24; ++j) {
          ASSERT_EQ(bits(xa1[j]), bits(xb1[j])) << "category " << j + 1;
          ASSERT_EQ(bits(xa2[j]), bits(xb2[j])) << "category " << j + 1;
        }
        limited += a1.code >= 1 || a2.code >= 1;
        heights.insert(moving + (moving & 1));
      }
    }
  }
  for (int S = 2; S <= 24; S += 2) EXPECT_TRUE(heights.count(S)) << "no search of column height " << S;
  EXPECT_GT(limited, 0) << "some searches reach the limit and post its warning";
  EXPECT_GT(refused, 0) << "the refused bounds stop both alike";
}

}  // namespace
