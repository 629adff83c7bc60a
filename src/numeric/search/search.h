// Bounded complex search: minimises a function of N variables within simple bounds. The API; the
// work is in the files beside this one (driver.h, steps.h, moves.h, order.h, forms.h).
#pragma once

#include "numeric/context.h"

// Minimise OBJFN over the box given by IBTYPE, XLO and XHI, starting from XBEGIN (N doubles).
// OBJFN is any callable invocable as OBJFN(int n, const double* x, double& f); it carries its own
// state. On return XBEST and FBEST hold the best vertex and its value and NEVAL the number of
// evaluations made; errors are posted to ctx's error state (N1RCD(ctx, 1) after the call).
//
// The search's steps are a machine (Steps, in steps.h) that stops at every point whose value it
// needs and goes on with the value it is handed: DBCPOL evaluates the objective between the
// steps, and DBCPOL_PAIR does so for two searches taking turns (with the steps for the complexes'
// height inlined into its loop where the processor has AVX-512F). Which forms run is the
// context's SearchForms (forms.h). The steps allocate nothing and take the same steps, value for
// value, as the method written out coordinate by coordinate (the plain search of the tests); they
// only leave out work whose result is known. The shortcuts, each with what it relies on and the
// test that fails when it is wrong:
// - held variables: a variable whose bounds and start are all +0 keeps +0 in every vertex and
//   trial point (every step maps zeros to +0), so the columns hold the others only and the
//   objective gets full points with +0 there (every random draw is still made).
//   SearchForm.SameBitsAsThePlainForm ("held at zero" problems), SearchPair;
// - the order: while every value is finite the ranking reads the values kept in ascending order
//   (by index descending among equals), updated in place by the replacement of the worst vertex
//   and sorted afresh after a shrink (order.h).
//   SearchForm.OrderKeptInPlaceIsTheOrderWorkedOutAfresh;
// - the certain spread decision: the deviation test goes on at once when (b - a)^2 / 4 of the
//   smallest and largest value exceeds its bound within [2^-1000, largest double]
//   (surely_spread_out, steps.h). Search.CertainSpreadDecisionAtItsBoundAndItsGuards;
// - the pure jump: for an objective that declares itself pure (kPureObjective), an iteration that
//   changed nothing repeats itself until the evaluation limit, so the count jumps there.
//   SearchForm.PureObjectiveSkipsTheRepeatsOfAStepThatChangesNothing;
// - the pair's effects: DBCPOL_PAIR replays each call's effects on the context (routines entered
//   and left, the user-entry mark, the limit's warning) in the calls' order.
//   SearchPair.SameAsTheTwoSearchesAndThePlainReference (the whole numerical state, from a
//   context an earlier routine left marked).
template <class Obj>
void DBCPOL(NumContext& ctx, Obj&& OBJFN, int& N, const double* XBEGIN, int& IBTYPE, double* XLO, double* XHI,
            double& FTOL, int& NEVAL, double* XBEST, double& FBEST);

// Two searches as DBCPOL makes them with bound mode 0, for the pure packed objectives F1 and F2,
// which share N, the start and the bounds (which mode 0 leaves as they are) and the tolerance:
// every result and every effect on ctx (messages, error codes, the generator) are those of
//   DBCPOL(ctx, F1, ... NEVAL1, XBEST1, FBEST1); between(); DBCPOL(ctx, F2, ... NEVAL2, ...);
// but the two take turns evaluation by evaluation, so that the processor works on one search's
// calls while the other's wait for the value before them. Arguments that DBCPOL refuses, or
// workspace that cannot be had, make the two calls one after the other.
template <class Obj, class Between>
void DBCPOL_PAIR(NumContext& ctx, const Obj& F1, const Obj& F2, int N, const double* XBEGIN, double* XLO, double* XHI,
                 double FTOL, int& NEVAL1, double* XBEST1, double& FBEST1, int& NEVAL2, double* XBEST2, double& FBEST2,
                 Between&& between);

#include "numeric/search/driver.h"
