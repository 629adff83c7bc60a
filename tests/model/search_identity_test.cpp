// The period's searches as the program runs them against the plain objective and the plain
// search, bit for bit, over generated periods.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "context_state.h"
#include "../numeric/search_forms_param.h"
#include "search_reference.h"
#include "model/objective.h"
#include "model/period.h"
#include "numeric/context.h"
#include "numeric/errors.h"
#include "numeric/random.h"
#include "numeric/search/search.h"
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
void compare_period(const SamplePeriod& p, double ELAST, const SearchForms& forms, Tally& tally) {
  PricingState st;
  CatVec XLOWER, XUPPER;
  PeriodResult out;
  prepare_period(inputs_at(p, ELAST), st, XLOWER, XUPPER, out);
  const CatVec& XOBS = p.in.rec.TRAF;
  const int limit = p.odd >= 0 ? kOddMaxEval : kMaxEval;
  NumContext ctx;
  ctx.forms = forms;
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

class SearchIdentity : public ::testing::TestWithParam<std::tuple<const char*, NamedSearchForms>> {};

TEST_P(SearchIdentity, ProgramSearchesGiveThePlainFormsBits) {
  const NamedSearchForms& forms = std::get<1>(GetParam());
  SKIP_UNLESS_FORMS_RUN_HERE(forms);
  // The elasticity as a run string carries it.
  double ELAST = 0;
  int IAPT1 = 0, IAPT2 = 0;
  ASSERT_TRUE(read_run_string(std::string(std::get<0>(GetParam())) + "  1  1", ELAST, IAPT1, IAPT2).ok());
  Tally usual, odd;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("usual period, seed " + std::to_string(seed));
    compare_period(sample_period(seed, false), ELAST, forms.forms, usual);
    if (HasFatalFailure()) return;
  }
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    const SamplePeriod p = sample_period(seed, true);
    SCOPED_TRACE("odd period of kind " + std::to_string(p.odd) + ", seed " + std::to_string(seed));
    compare_period(p, ELAST, forms.forms, odd);
    if (HasFatalFailure()) return;
  }
  // The unusual periods do reach the evaluation limit (by steps to a value that is not a number,
  // repeated) and results that are not numbers.
  EXPECT_EQ(usual.nan_values, 0);
  EXPECT_GT(odd.limited, 0);
  EXPECT_GT(odd.nan_values, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Elasticity, SearchIdentity,
    ::testing::Combine(::testing::Values("05", "15", "20"), ::testing::ValuesIn(named_search_forms())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param)) + "_" + forms_test_name({std::get<1>(info.param), info.index});
    });

// The period's two searches taking turns (DBCPOL_PAIR), in every form, against the two calls one
// after the other and against the plain search made as two calls (reference_dbcpol, with the
// plain objective): the same points, values and counts, and the same whole numerical state (error
// codes and types at every level, user-entry marks, pending message, generator, console) after
// each search, from a context that an earlier routine left marked. Over usual and unusual periods
// (these reach the evaluation limit and post its warning), periods with traffic in 1 to 24
// categories (every count of moving variables: every column height of the loops made for one,
// with every amount of padding), and with bounds that the searches refuse (then the pair and the
// two calls post the same error and stop alike).
class SearchPair : public ::testing::TestWithParam<NamedSearchForms> {};

TEST_P(SearchPair, SameAsTheTwoSearchesAndThePlainReference) {
  SKIP_UNLESS_FORMS_RUN_HERE(GetParam());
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
        const int limit = p.odd >= 0 ? kOddMaxEval : kMaxEval;

        struct Run {
          CatVec x1{}, x2{};
          double f1 = 0, f2 = 0;
          int n1 = 0, n2 = 0;
          NumContext ctx = used_context();
          NumContext after_first;  // the state between the searches
          bool stopped = false;
        };
        Run a, b;
        a.n1 = a.n2 = b.n1 = b.n2 = limit;
        a.ctx.forms = b.ctx.forms = GetParam().forms;
        {
          CatVec lo = XLOWER, hi = XUPPER;
          try {
            int N = 24, IBTYPE = 0;
            double FTOL = kFtol;
            DBCPOL(a.ctx, o1, N, XOBS.data(), IBTYPE, lo.data(), hi.data(), FTOL, a.n1, a.x1.data(), a.f1);
            a.after_first = a.ctx;
            N = 24;
            DBCPOL(a.ctx, o2, N, XOBS.data(), IBTYPE, lo.data(), hi.data(), FTOL, a.n2, a.x2.data(), a.f2);
          } catch (const NumericStop&) {
            a.stopped = true;
          }
        }
        {
          CatVec lo = XLOWER, hi = XUPPER;
          try {
            DBCPOL_PAIR(b.ctx, o1, o2, 24, XOBS.data(), lo.data(), hi.data(), kFtol, b.n1, b.x1.data(), b.f1, b.n2,
                        b.x2.data(), b.f2, [&] { b.after_first = b.ctx; });
          } catch (const NumericStop&) {
            b.stopped = true;
          }
        }
        ASSERT_EQ(a.stopped, b.stopped);
        ASSERT_EQ(context_difference(a.ctx, b.ctx), "");
        refused += a.stopped;
        if (a.stopped) continue;
        ASSERT_EQ(context_difference(a.after_first, b.after_first), "");
        ASSERT_EQ(a.n1, b.n1);
        ASSERT_EQ(a.n2, b.n2);
        ASSERT_EQ(bits(a.f1), bits(b.f1));
        ASSERT_EQ(bits(a.f2), bits(b.f2));
        for (int j = 0; j < 24; ++j) {
          ASSERT_EQ(bits(a.x1[j]), bits(b.x1[j])) << "category " << j + 1;
          ASSERT_EQ(bits(a.x2[j]), bits(b.x2[j])) << "category " << j + 1;
        }

        // The plain search made as two calls, from the same used context.
        NumContext r = used_context();
        const std::vector<double> start(XOBS.begin(), XOBS.end());
        const std::vector<double> lo(XLOWER.begin(), XLOWER.end()), hi(XUPPER.begin(), XUPPER.end());
        PlainObjective plain1{&st}, plain2{&st2};
        const ReferenceResult r1 = reference_dbcpol(r, plain1, 24, start, lo, hi, kFtol, limit);
        NumContext r_after_first = r;
        const ReferenceResult r2 = reference_dbcpol(r, plain2, 24, start, lo, hi, kFtol, limit);
        ASSERT_EQ(context_difference(b.after_first, r_after_first), "");
        ASSERT_EQ(context_difference(b.ctx, r), "");
        ASSERT_EQ(b.n1, r1.neval);
        ASSERT_EQ(b.n2, r2.neval);
        ASSERT_EQ(bits(b.f1), bits(r1.f));
        ASSERT_EQ(bits(b.f2), bits(r2.f));
        for (int j = 0; j < 24; ++j) {
          ASSERT_EQ(bits(b.x1[j]), bits(r1.x[j])) << "category " << j + 1;
          ASSERT_EQ(bits(b.x2[j]), bits(r2.x[j])) << "category " << j + 1;
        }
        limited += r1.limited || r2.limited;
        heights.insert(moving + (moving & 1));
      }
    }
  }
  for (int S = 2; S <= 24; S += 2) EXPECT_TRUE(heights.count(S)) << "no search of column height " << S;
  EXPECT_GT(limited, 0) << "some searches reach the limit and post its warning";
  EXPECT_GT(refused, 0) << "the refused bounds stop both alike";
}

INSTANTIATE_FOR_EVERY_SEARCH_FORM(SearchPair);

}  // namespace
