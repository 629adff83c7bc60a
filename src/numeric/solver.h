// Nonlinear system solver: N equations in N unknowns by Powell's hybrid method (cminpack).
#pragma once

#include <memory>
#include <type_traits>

#include "numeric/context.h"

// The residual routine as the solver core sees it: `state` is the caller's callable.
using NeqResidualFn = void (*)(void* state, const double* x, double* f, int n);

// The solver behind DNEQNF, for one residual routine given as a function and its state. It runs
// the argument checks, obtains the workspace, calls the library and posts the outcome.
void DNEQNFCore(NumContext& ctx, NeqResidualFn fn, void* state, double& ERRREL, int& N, int& ITMAX,
                const double* XBEGIN, double* XROOT, double& RESSQ);

// Solve EQFN(x) = 0 from XBEGIN (N doubles, not changed). EQFN is any callable invocable as
// EQFN(const double* x, double* f, int n), filling the n residuals f at x; it carries its own
// state and must not throw. On return XROOT holds the last accepted iterate and RESSQ the sum of
// its squared residuals; outcomes are posted to ctx's error state.
template <class Eq>
void DNEQNF(NumContext& ctx, Eq&& EQFN, double& ERRREL, int& N, int& ITMAX, const double* XBEGIN, double* XROOT,
            double& RESSQ) {
  using Callable = std::remove_reference_t<Eq>;
  if constexpr (std::is_function_v<Callable>) {
    // A plain function: solve with a pointer to it, which the core can carry as state.
    Callable* pointer = EQFN;
    DNEQNF(ctx, pointer, ERRREL, N, ITMAX, XBEGIN, XROOT, RESSQ);
  } else {
    NeqResidualFn fn = [](void* state, const double* x, double* f, int n) {
      (*static_cast<Callable*>(state))(x, f, n);
    };
    void* state = const_cast<void*>(static_cast<const void*>(std::addressof(EQFN)));
    DNEQNFCore(ctx, fn, state, ERRREL, N, ITMAX, XBEGIN, XROOT, RESSQ);
  }
}
