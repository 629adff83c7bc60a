#include "numeric/search.h"

namespace dbcpol_detail {

std::size_t workspace_size(int N) {
  const std::size_t n = static_cast<std::size_t>(N);
  return 2 * n * n + 5 * n;
}

void post_no_storage(NumContext& ctx, int N) {
  E1STI(ctx, 1, N);
  E1MES(ctx, 5, 2,
        "The required storage cannot be allocated.  The workspace is based on N, where N = %(i1) "
        "is given.");
}

bool check_n(NumContext& ctx, int N) {
  if (N > 0) return true;
  E1STI(ctx, 1, N);
  E1MES(ctx, 5, 1, "The number of variables N = %(i1) must be positive.");
  return false;
}

bool check_and_apply_bounds(NumContext& ctx, int N, int IBTYPE, double* XLO, double* XHI,
                            double FTOL) {
  if (FTOL < 0.0) {
    E1STD(ctx, 1, FTOL);
    E1MES(ctx, 5, 2,
          "The function tolerance must be nonnegative while FTOL = %(D1) is given.");
    return false;
  }
  if (IBTYPE < 0 || IBTYPE > 3) {
    E1STI(ctx, 1, IBTYPE);
    E1MES(ctx, 5, 3,
          "The value for the type of bounds on the variables, IBTYPE, must be greater than or "
          "equal to zero and less than or equal to three while IBTYPE = %(I1) is given.");
    return false;
  }
  for (int i = 0; i < N; ++i) {
    if (IBTYPE == 1) {
      XLO[i] = 0.0;
      XHI[i] = 1.0e20;
    } else if (IBTYPE == 2) {
      XLO[i] = -1.0e20;
      XHI[i] = 0.0;
    } else if (IBTYPE == 3) {
      XLO[i] = XLO[0];
      XHI[i] = XHI[0];
    }
  }
  if (IBTYPE == 0 || IBTYPE == 3) {
    for (int i = 0; i < N; ++i) {
      if (XLO[i] > XHI[i]) {
        E1STI(ctx, 1, i + 1);
        E1MES(ctx, 5, 4, "The bounds on the %(I1)th variable are inconsistent.");
        return false;
      }
    }
  }
  return true;
}

void initial_complex(NumContext& ctx, int N, const double* XLO, const double* XHI, double* V) {
  const std::ptrdiff_t n = N;
  for (std::ptrdiff_t j = 1; j < 2 * n; ++j) {
    double* v = V + j * n;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
      const double u = URAND(ctx);
      v[i] = XLO[i] + u * (XHI[i] - XLO[i]);
    }
  }
}

void post_limit(NumContext& ctx) {
  E1MES(ctx, 3, 1, "Maximum number of function evaluations exceeded.");
}

}  // namespace dbcpol_detail
