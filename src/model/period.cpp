#include "model/period.h"

#include <cmath>

#include "model/objective.h"
#include "model/rules.h"
#include "numeric/search/search.h"
#include "numeric/solver.h"
#include "records/fields.h"

namespace {

// Coefficients of the cost model, single-precision values widened to double.
const double kSizeExp = double(0.649292f);
const double kIntercept = double(4.928409f);
const double kFallbackAdd = double(366.8f);
const double kFallbackExp = 138.1595393394664;  // exp of the widened intercept

// Controls of the two searches and the solve.
const double kFtol = double(1e-7f);
const int kMaxEval = 5000000;
const double kErrRel = double(1e-5f);
const int kItMax = 5000;

}  // namespace

void prepare_period(const PeriodInputs& in, PricingState& st, CatVec& XLOWER, CatVec& XUPPER, PeriodResult& out) {
  const AirportInputs& ap = *in.ap;
  const double CAPAC = in.CAPAC, ELAST = in.ELAST, TRAFSUM = in.TRAFSUM;
  const CatVec& TRAF = in.rec.TRAF;
  st = PricingState{};
  st.ELAST = ELAST;
  st.ALFAPT = ap.ALFAPT;
  st.CAPAC = CAPAC;
  out.TRAFSUM = TRAFSUM;

  // Delay factor of the observed traffic.
  const double DELAY0 = std::exp(TRAFSUM * st.ALFAPT / CAPAC);
  out.DELAY0 = DELAY0;
  XLOWER = CatVec{};
  XUPPER = CatVec{};

  // Per category: costs from the category's own group or the fallback group 19, the delay-weighted
  // concentration term, and the demand calibration on the observed count.
  for (int j = 1; j <= NCAT; ++j) {
    const int g = j + 1;
    const int i = j - 1;
    double TBASE, CHARGE;
    if (group_has_costs(ap.ACINF1[g], ap.ACINF2[g])) {
      const double s = ap.ACINF2[g];
      TBASE = ap.ACINF4[g] - DELAY0;
      const double H =
          std::pow(s, kSizeExp) * std::exp(ap.CATEXP[j + 1] + kIntercept) + ap.PCTBUS * ap.ACINF3[g] + ap.CATADD[j];
      st.CBASE[i] = H * TBASE / 60;
      st.CDEL[i] = st.CBASE[i] / TBASE;
      CHARGE = ap.SIZFAC[size_class(s)] * s;
    } else {
      const int f = FALLBACK_GROUP;
      const double s = ap.ACINF2[f];
      TBASE = ap.ACINF4[f] - DELAY0;
      const double H = std::pow(s, kSizeExp) * kFallbackExp + ap.PCTBUS * ap.ACINF3[f] + kFallbackAdd;
      st.CBASE[i] = H * TBASE / 60;
      st.CDEL[i] = st.CBASE[i] / TBASE;
      CHARGE = ap.SIZFAC[size_class(s)] * s;
      if (std::isnan(st.CBASE[i])) st.CBASE[i] = 0;
      if (std::isnan(st.CDEL[i])) st.CDEL[i] = 0;
      if (std::isnan(CHARGE)) CHARGE = 0;
    }
    const double r = TRAF[i] / TRAFSUM;
    out.HHI[i] = r * r * TRAFSUM * DELAY0;
    if (category_active(TRAF[i])) {
      const double m = st.ALFAPT / CAPAC * TRAF[i] * DELAY0;
      const double t = DELAY0 * st.CDEL[i] + st.CBASE[i];
      const double P1 = m * st.CDEL[i] + t + CHARGE;
      st.DSCAL[i] = TRAF[i] / std::pow(P1, ELAST);
      const double P2 = t + CHARGE;
      st.DSCALN[i] = TRAF[i] / std::pow(P2, ELAST);
      XUPPER[i] = 10 * TRAF[i];
    } else {
      st.DSCAL[i] = 0;
      st.DSCALN[i] = 0;
      XUPPER[i] = 0;
    }
  }
  out.CBASE = st.CBASE;
  out.CDEL = st.CDEL;
}

void optimal_search(NumContext& ctx, PricingState& st, const CatVec& XINIT, CatVec& XLOWER, CatVec& XUPPER, int& NEVAL,
                    CatVec& XOPT, double& FOPT) {
  prepare_benefit(st);
  int N = NCAT, IBTYPE = 0;
  double FTOL = kFtol;
  const SearchObjective objective = search_objective(st, XLOWER, XUPPER, XINIT);
  DBCPOL(ctx, objective, N, XINIT.data(), IBTYPE, XLOWER.data(), XUPPER.data(), FTOL, NEVAL, XOPT.data(), FOPT);
}

namespace {

// Append the console line (A3,5I3) of a search that reported an error: code, stamps, mode.
void format_search_line(std::string& out, const std::array<char, 3>& code, const PeriodRecord& rec, int mode) {
  static const Layout layout = make_layout("(A3,5I3)");
  format_record(out, layout,
                {std::string_view(code.data(), code.size()), rec.STAMP1, rec.STAMP2, rec.STAMP3, rec.STAMP4, mode});
}

}  // namespace

void optimal_searches(NumContext& ctx, PricingState& st, const PeriodInputs& in, CatVec& XLOWER, CatVec& XUPPER,
                      PeriodResult& out) {
  PricingState second = st;
  second.MODE = 1;
  prepare_benefit(second);
  const SearchObjective o1 = search_objective(st, XLOWER, XUPPER, in.rec.TRAF);
  const SearchObjective o2 = search_objective(second, XLOWER, XUPPER, in.rec.TRAF);
  out.NEVAL1 = out.NEVAL2 = kMaxEval;
  auto report = [&](int mode) {
    if (N1RCD(ctx, 1) < 1) return;
    out.search_line_at[static_cast<std::size_t>(mode)] = static_cast<int>(ctx.console.size());
    format_search_line(ctx.console, in.ap->code, in.rec, mode);
  };
  DBCPOL_PAIR(ctx, o1, o2, NCAT, in.rec.TRAF.data(), XLOWER.data(), XUPPER.data(), kFtol, out.NEVAL1, out.XOPT1.data(),
              out.FOPT1, out.NEVAL2, out.XOPT2.data(), out.FOPT2, [&] { report(0); });
  report(1);
  st = second;
}

std::string console_for(const PeriodResult& r, const std::array<char, 3>& code, const PeriodRecord& P) {
  std::string text = r.console;
  std::string line;
  for (int mode = 0; mode < 2; ++mode) {
    const int at = r.search_line_at[static_cast<std::size_t>(mode)];
    if (at < 0) continue;
    // The line has fixed columns, so the other period's stamps fill exactly the same place.
    line.clear();
    format_search_line(line, code, P, mode);
    text.replace(static_cast<std::size_t>(at), line.size(), line);
  }
  return text;
}

namespace {

void run_period(const PeriodInputs& in, NumContext& ctx, PeriodResult& out) {
  // Costs, delay, demand calibration and the bounds of both searches.
  PricingState st;
  CatVec XLOWER, XUPPER;
  prepare_period(in, st, XLOWER, XUPPER, out);
  const double CAPAC = in.CAPAC;
  const CatVec& XOBS = in.rec.TRAF;

  // First optimum, with the demand calibrated on the price including the own delay, and second
  // optimum, with the demand calibrated on the price without it: the two searches take turns.
  st.MODE = 0;
  prepare_benefit(st);
  XXNB(st, NCAT, XOBS.data(), out.FOBS0);
  optimal_searches(ctx, st, in, XLOWER, XUPPER, out);
  out.QOPT1 = category_total(out.XOPT1);
  out.DELAY1 = std::exp(out.QOPT1 * st.ALFAPT / CAPAC);
  XXNB(st, NCAT, XOBS.data(), out.FOBS1);

  // Revenue at the first optimum of tolls for the delay each category causes to the others, and
  // to its own flights.
  double CX1 = 0;
  for (int c = 0; c < NCAT; ++c) CX1 = CX1 + st.CDEL[c] * out.XOPT1[c];
  const double QOPT1 = out.QOPT1;
  const double BBAR1 = CX1 / QOPT1;
  out.XREV = 0;
  for (int c = 0; c < NCAT; ++c) {
    const double x = out.XOPT1[c];
    if (!(x > 0)) continue;
    const double L = QOPT1 > x ? (BBAR1 * QOPT1 - st.CDEL[c] * x) / (QOPT1 - x) : 0;
    const double R = st.ALFAPT / CAPAC;
    const double T = (QOPT1 - x) * R * L;
    const double DELAY1 = std::exp(QOPT1 * st.ALFAPT / CAPAC);
    const double V = T * DELAY1 * x;
    out.REVX[c] = V;
    out.XREV = out.XREV + V;
    out.REVS[c] = x * x * R * st.CDEL[c] * DELAY1;
  }

  // Uniform toll: the delay cost one more flight causes to all flights at the second optimum.
  out.QOPT2 = category_total(out.XOPT2);
  double CX2 = 0;
  for (int c = 0; c < NCAT; ++c) CX2 = CX2 + st.CDEL[c] * out.XOPT2[c];
  const double BBAR2 = CX2 / out.QOPT2;
  const double DELAY2 = std::exp(out.QOPT2 * st.ALFAPT / CAPAC);
  st.UTOLL = out.QOPT2 / CAPAC * BBAR2 * st.ALFAPT * DELAY2;
  out.UTOLL = st.UTOLL;

  // Atomistic equilibrium under the uniform toll, over the categories with traffic.
  CatVec XSTART{}, XSOL{};
  int k = 0;
  for (int c = 0; c < NCAT; ++c) {
    if (category_active(XOBS[c])) {
      XSTART[k] = XOBS[c];
      st.IACT[k] = c + 1;
      st.DACT[k] = st.DSCAL[c];
      ++k;
    }
  }
  st.NACT = k;
  // Every evaluation writes the same trace record: it depends only on the active list and costs.
  out.NACT = st.NACT;
  out.IACT = st.IACT;
  int IERSVR = 4, IPACT = 0, ISACT = 0;
  ERSET(ctx, IERSVR, IPACT, ISACT);
  double ERRREL = kErrRel, RESSQ = 0;
  int NACT = st.NACT, ITMAX = kItMax;
  std::int64_t* count = &out.trace_count;
  auto residuals = [&st, count](const double* x, double* f, int n) { XATOMISTIC(st, x, f, n, count); };
  DNEQNF(ctx, residuals, ERRREL, NACT, ITMAX, XSTART.data(), XSOL.data(), RESSQ);
  out.XATOM = CatVec{};
  for (int a = 0; a < st.NACT; ++a) out.XATOM[st.IACT[a] - 1] = XSOL[a];
  out.QATOM = category_total(out.XATOM);
  st.MODE = 0;
  prepare_benefit(st);
  XXNB(st, NCAT, out.XATOM.data(), out.FATOM);
}

}  // namespace

void compute_period(const PeriodInputs& in, NumContext& ctx, PeriodResult& out) {
  ctx.console.clear();
  try {
    run_period(in, ctx, out);
  } catch (const NumericStop&) {
    out.stopped = true;
  }
  out.console.swap(ctx.console);
}

void apply_period(AirportSums& s, const PeriodRecord& rec, const PeriodResult& r) {
  s.DLYSUM = s.DLYSUM + r.TRAFSUM * r.DELAY0;
  s.TRFTOT = s.TRFTOT + r.TRAFSUM;
  for (int c = 0; c < NCAT; ++c) {
    s.CNTSUM[c] = s.CNTSUM[c] + rec.TRAF[c];
    s.HHISUM = s.HHISUM + r.HHI[c];
  }
  for (int c = 0; c < NCAT; ++c) s.XSUM1[c] = s.XSUM1[c] + r.XOPT1[c];
  s.DLYSUM1 = s.DLYSUM1 + r.QOPT1 * r.DELAY1;
  s.QSUM2 = s.QSUM2 + r.QOPT2;
  for (int c = 0; c < NCAT; ++c) {
    if (!(r.XOPT1[c] > 0)) continue;
    s.REVX1 = s.REVX1 + r.REVX[c];
    s.REVS1 = s.REVS1 + r.REVS[c];
  }
  s.REVU2 = s.REVU2 + r.QOPT2 * r.UTOLL;
  s.GAIN1 = s.GAIN1 + (r.FOBS0 - r.FOPT1);
  s.GAIN2 = s.GAIN2 + (r.FOBS1 - r.FOPT2);
  s.REVUA = s.REVUA + r.QATOM * r.UTOLL;
  s.GAINA = s.GAINA + (r.FOBS0 - r.FATOM);
}

std::array<double, NSUMMARY> summary_figures(const AirportSums& s) {
  // Largest share of one category in the airport's total count; only a strictly greater share
  // replaces the maximum, so shares that are not numbers never do.
  const double S = category_total(s.CNTSUM);
  double SHRMAX = 0;
  for (int c = 0; c < NCAT; ++c) {
    const double r = s.CNTSUM[c] / S;
    if (r > SHRMAX) SHRMAX = r;
  }
  const double X1 = category_total(s.XSUM1);
  std::array<double, NSUMMARY> f{};
  f[0] = s.GAIN1 / 1000000;
  f[1] = s.GAINA / 1000000;
  f[2] = s.GAIN2 / 1000000;
  f[3] = s.REVU2 / 1000000;
  f[4] = s.REVX1 / 1000000;
  f[5] = s.REVS1 / 1000000;
  f[6] = s.REVUA / 1000000;
  f[7] = s.DLYSUM / s.TRFTOT;
  f[8] = s.DLYSUM1 / X1;
  f[9] = S;
  f[10] = X1;
  f[11] = s.QSUM2;
  f[12] = SHRMAX;
  f[13] = s.HHISUM / s.DLYSUM;
  for (int c = 0; c < NCAT; ++c) {
    f[14 + c] = s.CNTSUM[c];
    f[14 + NCAT + c] = s.XSUM1[c];
  }
  return f;
}
