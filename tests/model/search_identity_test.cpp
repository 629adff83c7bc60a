// The period's searches as the program runs them against the plain objective and the plain
// search, bit for bit, over generated periods.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "../numeric/search_reference.h"
#include "model/objective.h"
#include "model/period.h"
#include "numeric/context.h"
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

}  // namespace
