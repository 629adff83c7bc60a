// Bounded complex search: minimises a function of N variables within simple bounds.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "numeric/context.h"

// Minimise OBJFN over the box given by IBTYPE, XLO and XHI, starting from XBEGIN (N doubles).
// OBJFN is any callable invocable as OBJFN(int n, const double* x, double& f); it carries its own
// state. On return XBEST and FBEST hold the best vertex and its value and NEVAL the number of
// evaluations made; errors are posted to ctx's error state (N1RCD(ctx, 1) after the call).
//
// The search is a template in this header so that the objective is inlined into the loop that
// calls it millions of times; the parts that do not call the objective (argument checks and their
// messages, the random initial complex) are plain functions in search.cpp. The loop allocates
// nothing: one workspace of 2N^2 + 5N doubles per call holds the vertices as contiguous columns,
// their values, the centroid and the two trial points. Each step of an iteration (ranking,
// centroid, reflection, the trial steps, the deviation test) is a small function over that
// workspace, so a faster form of one step can replace it alone; any such form must keep every
// result bit, which the plain form kept in the tests checks.
template <class Obj>
void DBCPOL(NumContext& ctx, Obj&& OBJFN, int& N, const double* XBEGIN, int& IBTYPE, double* XLO,
            double* XHI, double& FTOL, int& NEVAL, double* XBEST, double& FBEST);

namespace dbcpol_detail {

// Doubles of workspace for N variables: the 2N vertices, their values, the centroid, the reflected
// point and one trial point. Computed without overflow for every positive int N.
std::size_t workspace_size(int N);
// Post the workspace failure of DBCPOL (TERMINAL, code 2).
void post_no_storage(NumContext& ctx, int N);
// Post N <= 0 (TERMINAL, code 1) and return false, or return true.
bool check_n(NumContext& ctx, int N);
// The argument checks of DB2POL with the bound mode applied to XLO and XHI in between: post the
// first failure (TERMINAL, codes 2 to 4) and return false, or return true.
bool check_and_apply_bounds(NumContext& ctx, int N, int IBTYPE, double* XLO, double* XHI,
                            double FTOL);
// Fill vertices 2..2N (columns 1..2N-1 of V, N doubles each) with the seeded random draws.
void initial_complex(NumContext& ctx, int N, const double* XLO, const double* XHI, double* V);
// Post the evaluation-limit warning (WARNING, code 1).
void post_limit(NumContext& ctx);

// v clamped into [lo, hi]: below lo gives lo, otherwise above hi gives hi; not-a-number stays.
inline double clamp_into(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// The views of one call's workspace. Vertex j (0-based) is the column at V + j * N.
struct Complex {
  int N;
  int K;
  double* V;
  double* F;
  double* xc;
  double* r;
  double* e;
  double* vertex(int j) const { return V + static_cast<std::ptrdiff_t>(j) * N; }
};

// Indices of the lowest-numbered smallest value, the lowest-numbered largest value, and the
// lowest-numbered largest value among the others. Ordinary comparisons: a not-a-number never wins.
struct Rank {
  int best, worst, second;
};

inline Rank rank(const double* F, int K) {
  Rank k{0, 0, 0};
  for (int j = 1; j < K; ++j) {
    if (F[j] < F[k.best]) k.best = j;
    if (F[j] > F[k.worst]) k.worst = j;
  }
  k.second = k.worst == 0 ? 1 : 0;
  for (int j = k.second + 1; j < K; ++j) {
    if (j != k.worst && F[j] > F[k.second]) k.second = j;
  }
  return k;
}

// The centroid of all vertices but `worst`: per coordinate the sum from 0.0 in increasing vertex
// order, divided by K - 1. Whole columns are added one after the other, which keeps that order
// for every coordinate and lets the additions of one column run side by side.
inline void centroid(const Complex& c, int worst, double* xc) {
  const int N = c.N;
  for (int i = 0; i < N; ++i) xc[i] = 0.0;
  for (int j = 0; j < c.K; ++j) {
    if (j == worst) continue;
    const double* v = c.vertex(j);
    for (int i = 0; i < N; ++i) xc[i] += v[i];
  }
  const double d = static_cast<double>(c.K - 1);
  for (int i = 0; i < N; ++i) xc[i] /= d;
}

// r = clamp(xc + 1.0 * (xc - w)): the reflection of vertex w through the centroid.
inline void reflect(int N, const double* xc, const double* w, const double* lo, const double* hi,
                    double* r) {
  for (int i = 0; i < N; ++i) r[i] = clamp_into(xc[i] + 1.0 * (xc[i] - w[i]), lo[i], hi[i]);
}

// out = clamp(xc + s * (from - xc)): expansion (s = 2) and contraction (s = 0.5).
inline void step_from_centroid(int N, const double* xc, const double* from, double s,
                               const double* lo, const double* hi, double* out) {
  for (int i = 0; i < N; ++i) out[i] = clamp_into(xc[i] + s * (from[i] - xc[i]), lo[i], hi[i]);
}

// Whether the values are spread out enough to go on: the sum of squared deviations from their
// mean exceeds `bound` (false when the sum is not a number).
inline bool spread_out(const double* F, int K, double bound) {
  double sum = 0.0;
  for (int j = 0; j < K; ++j) sum += F[j];
  const double mean = sum / K;
  double ss = 0.0;
  for (int j = 0; j < K; ++j) {
    const double d = F[j] - mean;
    ss += d * d;
  }
  return ss > bound;
}

// The search proper: from vertex 1 (column 0 of c.V) and the random complex to the best vertex,
// left in column 0 with its value in F[0]. NEVAL: limit in, count out.
template <class Obj>
void DB4POL(NumContext& ctx, Obj& OBJFN, int& N, const double* XLO, const double* XHI, double FTOL,
            int& NEVAL, const Complex& c) {
  E1PSH(ctx, "DB4POL");
  const std::int32_t saved = GETSEED(ctx);
  SETSEED(ctx, 123456);
  initial_complex(ctx, N, XLO, XHI, c.V);

  ErrorState& es = ctx.err;
  const int n = c.N;
  const int K = c.K;
  double* const F = c.F;
  auto eval = [&](const double* x, double& f) {
    E1USR_ON(es);
    OBJFN(N, x, f);
    E1USR_OFF(es);
  };
  for (int j = 0; j < K; ++j) eval(c.vertex(j), F[j]);
  std::int64_t count = K;
  const std::int64_t limit = NEVAL;
  const double deviation_bound = K * (FTOL * FTOL);

  Rank k{0, 0, 0};
  for (;;) {
    k = rank(F, K);
    const double fbest = F[k.best];
    const double fworst = F[k.worst];
    const double fsecond = F[k.second];
    if (fworst - fbest < FTOL * (std::fabs(fbest) + 1.0)) break;

    centroid(c, k.worst, c.xc);
    double* const w = c.vertex(k.worst);
    reflect(n, c.xc, w, XLO, XHI, c.r);
    double fr;
    eval(c.r, fr);
    ++count;

    if (fbest <= fr && fr <= fsecond) {
      std::copy(c.r, c.r + n, w);
      F[k.worst] = fr;
    } else if (fr < fbest) {
      step_from_centroid(n, c.xc, c.r, 2.0, XLO, XHI, c.e);
      double fe;
      eval(c.e, fe);
      ++count;
      const bool expanded = fe < fr;
      std::copy(expanded ? c.e : c.r, (expanded ? c.e : c.r) + n, w);
      F[k.worst] = expanded ? fe : fr;
    } else if (fr > fsecond) {
      step_from_centroid(n, c.xc, fr >= fworst ? w : c.r, 0.5, XLO, XHI, c.e);
      double fc;
      eval(c.e, fc);
      ++count;
      // fr is a number here; std::min then gives fr when fworst is not a number.
      if (fc < std::min(fr, fworst)) {
        std::copy(c.e, c.e + n, w);
        F[k.worst] = fc;
      } else {
        const double* const b = c.vertex(k.best);
        for (int j = 0; j < K; ++j) {
          if (j == k.best) continue;
          double* v = c.vertex(j);
          for (int i = 0; i < n; ++i) v[i] = (v[i] + b[i]) * 0.5;
          eval(v, F[j]);
        }
        count += K - 1;
      }
    }

    if (count > limit) {
      post_limit(ctx);
      break;
    }
    if (!spread_out(F, K, deviation_bound)) break;
  }

  NEVAL = static_cast<int>(count);
  if (k.best != 0) {
    std::copy(c.vertex(k.best), c.vertex(k.best) + n, c.vertex(0));
    F[0] = F[k.best];
  }
  SETSEED(ctx, saved);
  E1POP(ctx, "DB4POL");
}

// Argument checks, bound modes, the clamped start, the search and the copy-out.
template <class Obj>
void DB2POL(NumContext& ctx, Obj& OBJFN, int& N, const double* XBEGIN, int IBTYPE, double* XLO,
            double* XHI, double FTOL, int& NEVAL, double* XBEST, double& FBEST, const Complex& c) {
  E1PSH(ctx, "DB2POL");
  if (check_and_apply_bounds(ctx, N, IBTYPE, XLO, XHI, FTOL)) {
    for (int i = 0; i < N; ++i) XBEST[i] = clamp_into(XBEGIN[i], XLO[i], XHI[i]);
    std::copy(XBEST, XBEST + N, c.vertex(0));
    DB4POL(ctx, OBJFN, N, XLO, XHI, FTOL, NEVAL, c);
    FBEST = c.F[0];
    std::copy(c.vertex(0), c.vertex(0) + N, XBEST);
  }
  E1POP(ctx, "DB2POL");
}

}  // namespace dbcpol_detail

template <class Obj>
void DBCPOL(NumContext& ctx, Obj&& OBJFN, int& N, const double* XBEGIN, int& IBTYPE, double* XLO,
            double* XHI, double& FTOL, int& NEVAL, double* XBEST, double& FBEST) {
  using namespace dbcpol_detail;
  E1PSH(ctx, "DBCPOL");
  if (check_n(ctx, N)) {
    std::vector<double> work;
    bool have_work = true;
    try {
      work.resize(workspace_size(N));
    } catch (const std::exception&) {
      have_work = false;
    }
    if (!have_work) {
      post_no_storage(ctx, N);
    } else {
      const std::ptrdiff_t n = N;
      const int K = 2 * N;
      double* V = work.data();
      double* F = V + n * K;
      Complex c{N, K, V, F, F + K, F + K + n, F + K + 2 * n};
      DB2POL(ctx, OBJFN, N, XBEGIN, IBTYPE, XLO, XHI, FTOL, NEVAL, XBEST, FBEST, c);
    }
  }
  E1POP(ctx, "DBCPOL");
}
