// The bounded complex search in its plain form, the yardstick for the production search.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "numeric/context.h"
#include "numeric/errors.h"
#include "numeric/random.h"

// What one plain search returns.
struct ReferenceResult {
  std::vector<double> x;
  double f = 0.0;
  int neval = 0;
  int iterations = 0;  // rankings made, the last one included
  bool limited = false;
};

// Minimise obj over [lo, hi] from start, step by step as the method is described: its own
// vertex lists, its own generator (the same minimal standard sequence from 123456), the centroid
// one coordinate at a time. Bounds must be consistent and ftol nonnegative.
template <class Obj>
ReferenceResult reference_search(Obj& obj, int n, const std::vector<double>& start, const std::vector<double>& lo,
                                 const std::vector<double>& hi, double ftol, int limit) {
  auto clamp = [&](std::vector<double>& x) {
    for (int i = 0; i < n; ++i) {
      if (x[i] < lo[i]) {
        x[i] = lo[i];
      } else if (x[i] > hi[i]) {
        x[i] = hi[i];
      }
    }
  };
  auto value = [&](const std::vector<double>& x) {
    double f;
    obj(n, x.data(), f);
    return f;
  };
  const int k = 2 * n;
  std::vector<std::vector<double>> vert(k, std::vector<double>(n));
  std::vector<double> val(k);
  vert[0] = start;
  clamp(vert[0]);
  std::minstd_rand0 gen(123456);
  for (int j = 1; j < k; ++j) {
    for (int i = 0; i < n; ++i) {
      const double u = static_cast<double>(gen()) * 4.656612875245797e-10;
      vert[j][i] = lo[i] + u * (hi[i] - lo[i]);
    }
  }
  for (int j = 0; j < k; ++j) val[j] = value(vert[j]);
  int count = k;
  bool limited = false;
  int best = 0;
  int iterations = 0;
  while (true) {
    iterations = iterations + 1;
    best = 0;
    for (int j = 0; j < k; ++j) {
      if (val[j] < val[best]) best = j;
    }
    int worst = 0;
    for (int j = 0; j < k; ++j) {
      if (val[j] > val[worst]) worst = j;
    }
    int second = -1;
    for (int j = 0; j < k; ++j) {
      if (j == worst) continue;
      if (second == -1 || val[j] > val[second]) second = j;
    }
    const double fbest = val[best], fworst = val[worst], fsecond = val[second];
    if (fworst - fbest < ftol * (std::fabs(fbest) + 1.0)) break;

    std::vector<double> xc(n);
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int j = 0; j < k; ++j) {
        if (j != worst) s = s + vert[j][i];
      }
      xc[i] = s / (k - 1);
    }
    std::vector<double> r(n);
    for (int i = 0; i < n; ++i) r[i] = xc[i] + 1.0 * (xc[i] - vert[worst][i]);
    clamp(r);
    const double fr = value(r);
    count = count + 1;

    if (fbest <= fr && fr <= fsecond) {
      vert[worst] = r;
      val[worst] = fr;
    } else if (fr < fbest) {
      std::vector<double> e(n);
      for (int i = 0; i < n; ++i) e[i] = xc[i] + 2.0 * (r[i] - xc[i]);
      clamp(e);
      const double fe = value(e);
      count = count + 1;
      if (fe < fr) {
        vert[worst] = e;
        val[worst] = fe;
      } else {
        vert[worst] = r;
        val[worst] = fr;
      }
    } else if (fr > fsecond) {
      std::vector<double> e(n);
      for (int i = 0; i < n; ++i) {
        e[i] = fr >= fworst ? xc[i] + 0.5 * (vert[worst][i] - xc[i]) : xc[i] + 0.5 * (r[i] - xc[i]);
      }
      clamp(e);
      const double fc = value(e);
      count = count + 1;
      if (fc < std::min(fr, fworst)) {
        vert[worst] = e;
        val[worst] = fc;
      } else {
        for (int j = 0; j < k; ++j) {
          if (j == best) continue;
          for (int i = 0; i < n; ++i) vert[j][i] = (vert[j][i] + vert[best][i]) * 0.5;
          val[j] = value(vert[j]);
        }
        count = count + (k - 1);
      }
    }

    if (count > limit) {
      limited = true;
      break;
    }
    double sum = 0.0;
    for (int j = 0; j < k; ++j) sum = sum + val[j];
    const double mean = sum / k;
    double dev = 0.0;
    for (int j = 0; j < k; ++j) dev = dev + (val[j] - mean) * (val[j] - mean);
    if (!(dev > k * (ftol * ftol))) break;
  }
  return ReferenceResult{vert[best], val[best], count, iterations, limited};
}

// The plain search as one call of the routine makes it, with every effect on ctx written out in
// the order the method gives them: the three routines entered, the generator saved, restarted at
// 123456 and advanced by the draws of the initial complex (N for each vertex after the first),
// every evaluation marked as a call of the supplied routine, the limit's warning, the generator
// given back and the routines left. Returns the plain search's result.
template <class Obj>
ReferenceResult reference_dbcpol(NumContext& ctx, Obj& obj, int n, const std::vector<double>& start,
                                 const std::vector<double>& lo, const std::vector<double>& hi, double ftol, int limit) {
  E1PSH(ctx, "DBCPOL");
  E1PSH(ctx, "DB2POL");
  E1PSH(ctx, "DB4POL");
  const std::int32_t saved = GETSEED(ctx);
  SETSEED(ctx, 123456);
  for (int d = 0; d < n * (2 * n - 1); ++d) URAND(ctx);
  auto marked = [&](int m, const double* x, double& f) {
    E1USR(ctx, "ON");
    obj(m, x, f);
    E1USR(ctx, "OFF");
  };
  const ReferenceResult r = reference_search(marked, n, start, lo, hi, ftol, limit);
  if (r.limited) E1MES(ctx, 3, 1, "Maximum number of function evaluations exceeded.");
  SETSEED(ctx, saved);
  E1POP(ctx, "DB4POL");
  E1POP(ctx, "DB2POL");
  E1POP(ctx, "DBCPOL");
  return r;
}
