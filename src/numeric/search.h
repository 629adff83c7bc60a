// Bounded complex search: minimises a function of N variables within simple bounds.
#pragma once

#include "numeric/context.h"

// Minimise OBJFN over the box given by IBTYPE, XLO and XHI, starting from XBEGIN (N doubles).
// OBJFN is any callable invocable as OBJFN(int n, const double* x, double& f); it carries its own
// state. On return XBEST and FBEST hold the best vertex and its value and NEVAL the number of
// evaluations made; errors are posted to ctx's error state (N1RCD(ctx, 1) after the call).
template <class Obj>
void DBCPOL(NumContext& ctx, Obj&& OBJFN, int& N, const double* XBEGIN, int& IBTYPE, double* XLO,
            double* XHI, double& FTOL, int& NEVAL, double* XBEST, double& FBEST);
