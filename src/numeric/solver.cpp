// Nonlinear system solver: argument checks, workspace, the cminpack hybrd call and its outcome.
#include "numeric/solver.h"

#include <cminpack.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

#include "numeric/errors.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;
// An iterate whose residual vector has a Euclidean norm below this counts as a root.
constexpr double kRootNorm = kEps * kEps;
constexpr double kStepBoundFactor = 100.0;

// What the library hands back to the residual callback through its user pointer.
struct CallbackState {
  NumContext* ctx;
  NeqResidualFn fn;
  void* state;
  // Set when the residual routine (or the bracketing around it) threw; the solve is then ended
  // through the library's own user-termination path and the exception rethrown after it returns.
  std::exception_ptr error;
};

// Residual callback of hybrd. iflag 1 and 2 ask for residuals at x (one evaluation each; 2 is a
// difference step of the Jacobian). iflag 0 is the library's per-iteration report on the current
// iterate: it evaluates nothing and ends the solve (negative result) when the residuals are small
// enough to count as a root. Nothing escapes this function as an exception.
int hybrd_residuals(void* p, int n, const double* x, double* fvec, int iflag) {
  auto* cb = static_cast<CallbackState*>(p);
  if (iflag == 0) {
    double sumsq = 0.0;
    for (int i = 0; i < n; ++i) sumsq += fvec[i] * fvec[i];
    return std::sqrt(sumsq) < kRootNorm ? -1 : 0;
  }
  // The residual routine runs as one the program supplied: numerical routines called from it
  // count as called by the program. The bracketing only sets a flag and cannot throw.
  E1USR_ON(cb->ctx->err);
  try {
    cb->fn(cb->state, x, fvec, n);
  } catch (...) {
    cb->error = std::current_exception();
    E1USR_OFF(cb->ctx->err);
    return -1;
  }
  E1USR_OFF(cb->ctx->err);
  return 0;
}

// Number of doubles of workspace for n equations, or 0 when it cannot be provided: the library
// indexes its Jacobian (n*n) and triangular factor (n(n+1)/2) with int.
std::size_t workspace_size(int n) {
  const std::uint64_t nn = static_cast<std::uint64_t>(n);
  if (nn * nn > static_cast<std::uint64_t>(INT_MAX)) return 0;
  const std::uint64_t count = nn * (3 * nn + 15) / 2;
  if (count > SIZE_MAX / sizeof(double)) return 0;
  return static_cast<std::size_t>(count);
}

}  // namespace

void DNEQNFCore(NumContext& ctx, NeqResidualFn fn, void* state, double& ERRREL, int& N, int& ITMAX,
                const double* XBEGIN, double* XROOT, double& RESSQ) {
  E1PSH(ctx, "DNEQNF");
  if (N < 1) {
    E1STI(ctx, 1, N);
    E1MES(ctx, 5, 1,
          "The argument N = %(i1).  The number of equations to be solved and the number of "
          "unknowns must be at least equal to 1.");
    E1POP(ctx, "DNEQNF");
    return;
  }
  const int n = N;
  const std::size_t lwork = workspace_size(n);
  std::unique_ptr<double[]> work(lwork == 0 ? nullptr : new (std::nothrow) double[lwork]);
  if (!work) {
    E1STI(ctx, 1, N);
    E1MES(ctx, 5, 2,
          "The required storage cannot be allocated.  The workspace requirement is based on "
          "N = %(i1).");
    E1POP(ctx, "DNEQNF");
    return;
  }
  bool bad_argument = false;
  if (ERRREL < 0.0) {
    E1STD(ctx, 1, ERRREL);
    E1MES(ctx, 5, 2,
          "The argument ERRREL = %(d1).  The bound for the relative error should be at least "
          "equal to 0.");
    bad_argument = true;
  }
  if (ITMAX < 1) {
    E1STI(ctx, 1, ITMAX);
    E1MES(ctx, 5, 3, "The argument ITMAX = %(I1).  The maximum number of iterations must be at least 1.");
    bad_argument = true;
  }
  if (bad_argument) {
    work.reset();
    E1POP(ctx, "DNEQNF");
    return;
  }

  // Evaluation limit ITMAX*(N+1), held at the largest int when the product does not fit.
  const std::int64_t limit = static_cast<std::int64_t>(ITMAX) * (static_cast<std::int64_t>(n) + 1);
  const int maxfev = limit > INT_MAX ? INT_MAX : static_cast<int>(limit);

  double* fvec = work.get();
  double* diag = fvec + n;
  double* qtf = diag + n;
  double* wa1 = qtf + n;
  double* wa2 = wa1 + n;
  double* wa3 = wa2 + n;
  double* wa4 = wa3 + n;
  double* r = wa4 + n;
  const int lr = n * (n + 1) / 2;
  double* fjac = r + lr;
  for (int i = 0; i < n; ++i) {
    XROOT[i] = XBEGIN[i];
    diag[i] = 1.0;
  }

  CallbackState cb{&ctx, fn, state, nullptr};
  int nfev = 0;
  // Dense Jacobian (ml = mu = n-1), difference step from the machine precision (epsfcn 0), no
  // scaling (mode 2, unit diag), an iteration report before every iteration (nprint 1).
  const int info = hybrd(hybrd_residuals, &cb, n, XROOT, fvec, ERRREL, maxfev, n - 1, n - 1, 0.0, diag, 2,
                         kStepBoundFactor, 1, &nfev, fjac, n, r, lr, qtf, wa1, wa2, wa3, wa4);

  // hybrd leaves x and fvec at the last accepted iterate, whatever ended the solve.
  double sumsq = 0.0;
  for (int i = 0; i < n; ++i) sumsq += fvec[i] * fvec[i];
  RESSQ = sumsq;
  work.reset();

  if (cb.error) {
    try {
      std::rethrow_exception(cb.error);
    } catch (const NumericStop&) {
      throw;
    } catch (...) {
      E1POP(ctx, "DNEQNF");
      throw;
    }
  }

  // info 1 (step below ERRREL) and a negative info (the root-norm rule) are convergence; info 0
  // (invalid input) cannot occur after the checks above.
  switch (info) {
    case 2:
      E1STI(ctx, 1, maxfev);
      E1MES(ctx, 4, 1,
            "The number of calls to the function has exceeded ITMAX*(N+1) = %(I1).  The user may "
            "try a new initial guess.");
      break;
    case 3:
      E1STD(ctx, 1, ERRREL);
      E1MES(ctx, 4, 2,
            "The bound for the relative error, ERRREL = %(d1), is too small.  No further "
            "improvement in the approximate solution is possible.  The user should increase "
            "ERRREL.");
      break;
    case 4:
    case 5: E1MES(ctx, 4, 3, "The iteration has not made good progress.  The user may try a new initial guess."); break;
    default: break;
  }
  E1POP(ctx, "DNEQNF");
}
