// One period of the pricing model: costs and delay, the two optimal searches, the uniform toll and
// the atomistic equilibrium, computed from explicit inputs into a result the driver applies.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "input/traffic.h"
#include "model/pricing.h"
#include "numeric/context.h"

// What a period needs of its airport's reference data and the built-in coefficients.
struct AirportInputs {
  std::array<char, 3> code{};  // APTCODE(IAPT)
  double ALFAPT = 0;           // delay coefficient
  double PCTBUS = 0;
  // Group g (1..25) of the airport's aircraft record at index g; index 0 is unused.
  std::array<double, NGROUP + 1> ACINF1{}, ACINF2{}, ACINF3{}, ACINF4{};
  std::array<double, NCAT + 1> CATADD{};    // category c at index c; index 0 unused
  std::array<double, NGROUP + 1> CATEXP{};  // m = 1..25 at index m; index 0 unused
  std::array<double, NSIZE> SIZFAC{};       // size classes 0..4
};

// What one period with traffic is computed from.
struct PeriodInputs {
  const AirportInputs* ap = nullptr;  // its airport's data; must outlive the computation
  double CAPAC = 0;                   // capacity of the airport
  double ELAST = 0;                   // price elasticity of demand (negative)
  PeriodRecord rec;                   // stamps and counts
  double TRAFSUM = 0;                 // the counts' total, not 0
};

// Everything one period with traffic writes or adds, in the order the driver applies it.
struct PeriodResult {
  // Airport-sum contributions; every sum adds its terms one by one in category order so that a
  // replay gives the bits of a direct update.
  double TRAFSUM = 0, DELAY0 = 0;  // DLYSUM += TRAFSUM*DELAY0, TRFTOT += TRAFSUM
  CatVec HHI{};                    // HHISUM += HHI[c] for every c
  CatVec XOPT1{}, XOPT2{}, XATOM{};
  double QOPT1 = 0, DELAY1 = 0;  // DLYSUM1 += QOPT1*DELAY1
  double QOPT2 = 0, UTOLL = 0, QATOM = 0;
  CatVec REVX{}, REVS{};  // REVX1 += REVX[c], REVS1 += REVS[c] where XOPT1(c) > 0
  double XREV = 0;
  double FOBS0 = 0, FOBS1 = 0, FOPT1 = 0, FOPT2 = 0, FATOM = 0;
  int NEVAL1 = 0, NEVAL2 = 0;  // objective evaluations of the two searches
  CatVec CBASE{}, CDEL{};
  // Console records of the period (search diagnostics and numerical messages), in order.
  std::string console;
  // Where in `console` the diagnostic line of the first and of the second search starts (the only
  // console text that shows the period's stamps), -1 when the search wrote none.
  std::array<int, 2> search_line_at{-1, -1};
  // Number of residual evaluations of the solve: its trace record (CBASE and CDEL of the active
  // categories) is written this many times.
  std::int64_t trace_count = 0;
  int NACT = 0;                  // active categories of the solve: those with traffic
  std::array<int, NCAT> IACT{};  // their numbers (1..24), ascending
  // Set when a terminal error stopped the run inside the period; the period line is not written.
  bool stopped = false;
};

// The preparation of the period `in`: *st gets the elasticity, the airport's delay coefficient
// and capacity, the category costs and both demand calibrations; XLOWER and XUPPER the bounds of
// both searches (0 and 10 times the count, 0 and 0 without traffic); *out the delay factor, the
// concentration terms and the costs of the period.
void prepare_period(const PeriodInputs& in, PricingState& st, CatVec& XLOWER, CatVec& XUPPER, PeriodResult& out);

// One optimal search of a prepared period in the current mode of *st (its benefit factors are
// refreshed first): the social cost minimised from XINIT within XLOWER..XUPPER with at most NEVAL
// evaluations, into XOPT and FOPT; NEVAL becomes the count made. Errors are left in ctx's error
// state (N1RCD(ctx, 1)).
void optimal_search(NumContext& ctx, PricingState& st, const CatVec& XINIT, CatVec& XLOWER, CatVec& XUPPER, int& NEVAL,
                    CatVec& XOPT, double& FOPT);

// Both optimal searches of a prepared period as compute_period makes them, with *st prepared in
// mode 0 (prepare_benefit): from the observed counts within XLOWER..XUPPER, in mode 0 into
// out.XOPT1, FOPT1 and NEVAL1 and in mode 1 into XOPT2, FOPT2 and NEVAL2, with the console line of
// each search that reported an error (ctx.console); the results and everything posted to ctx are
// those of optimal_search in mode 0 and then in mode 1, though the two take turns. *st is left
// prepared in mode 1.
void optimal_searches(NumContext& ctx, PricingState& st, const PeriodInputs& in, CatVec& XLOWER, CatVec& XUPPER,
                      PeriodResult& out);

// Compute the period `in` with the numerical routines' state in ctx. Console output of the
// numerical routines goes through ctx.console and is moved into the result.
void compute_period(const PeriodInputs& in, NumContext& ctx, PeriodResult& out);

// The console text of the computed period r as the period of record P, with the same counts, gives
// it: r.console with the stamps of P in its search diagnostics. `code` is the airport's.
std::string console_for(const PeriodResult& r, const std::array<char, 3>& code, const PeriodRecord& P);

// The airport sums of one airport.
struct AirportSums {
  double GAIN1 = 0, GAINA = 0, GAIN2 = 0, DLYSUM = 0, TRFTOT = 0, REVU2 = 0, REVX1 = 0, REVUA = 0, REVS1 = 0, QSUM2 = 0,
         DLYSUM1 = 0, HHISUM = 0;
  CatVec CNTSUM{}, XSUM1{};
};

// Add the contributions of one period (with its record) to the airport sums, in step order.
void apply_period(AirportSums& sums, const PeriodRecord& rec, const PeriodResult& r);

// Numbers of an airport's summary line after its code: 14 figures and two category vectors.
inline constexpr int NSUMMARY = 14 + 2 * NCAT;

// The 62 numbers of an airport's summary line after its last period, in line order: the seven
// money sums in millions, the two mean delay factors, the three traffic totals, the largest
// category share, the delay-weighted concentration, CNTSUM(1..24) and XSUM1(1..24).
std::array<double, NSUMMARY> summary_figures(const AirportSums& s);
