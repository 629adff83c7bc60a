// Nonlinear system solver: N equations in N unknowns by Powell's hybrid method (cminpack).
#pragma once

#include "numeric/context.h"

// Solve EQFN(x) = 0 from XBEGIN (N doubles, not changed). EQFN is any callable invocable as
// EQFN(const double* x, double* f, int n), filling the n residuals f at x; it carries its own
// state and must not throw. On return XROOT holds the last accepted iterate and RESSQ the sum of
// its squared residuals; outcomes are posted to ctx's error state.
template <class Eq>
void DNEQNF(NumContext& ctx, Eq&& EQFN, double& ERRREL, int& N, int& ITMAX, const double* XBEGIN,
            double* XROOT, double& RESSQ);
