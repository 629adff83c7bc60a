// The bounded search's work behind search.h: the routines DBCPOL is made of, the pair's loop and
// the templates' bodies. Included by search.h only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "numeric/context.h"
#include "numeric/search/moves.h"
#include "numeric/search/order.h"
#include "numeric/search/steps.h"

// Whether an objective type declares `static constexpr bool kPure = true`: its value depends on
// the point alone (the same bits for the same point) and calling it has no effect the caller can
// see. The search may then leave out evaluations whose outcome is certain; NEVAL, the warning and
// the results stay what the evaluations would have given.
template <class Obj>
inline constexpr bool kPureObjective = requires {
  requires std::remove_cvref_t<Obj>::kPure;
};

// Whether an objective type declares `static constexpr bool kPacked = true` and offers
// `packed(const int* live, int n)`: a callable p(const double* packed, double* full, double& f)
// that gives OBJFN(N, x, f)'s value for the point x whose variables live[0..n) (ascending) hold
// packed[0..n) and whose others hold +0. `full` is N doubles that p may use for x (its other
// entries hold +0). The search then hands its packed points as they are.
template <class Obj>
inline constexpr bool kPackedObjective = requires {
  requires std::remove_cvref_t<Obj>::kPacked;
};

namespace dbcpol_detail {

// Doubles of workspace for N variables (the vertices, their values, the centroid, two trial
// points, the packed bounds, the full point handed to the objective and the values in order,
// each an even number of doubles, and seven doubles to start them on a 64-byte boundary),
// computed without overflow for every positive int N.
std::size_t workspace_size(int N);
// The first 64-byte boundary in `work`, at most seven doubles on (where lay_out wants the
// workspace to start).
double* aligned_work(double* work);
// Ints of workspace for N variables: the indices of the moving variables and the vertices in the
// order of their values.
std::size_t index_workspace_size(int N);
// Post the workspace failure of DBCPOL (TERMINAL, code 2).
void post_no_storage(NumContext& ctx, int N);
// Post N <= 0 (TERMINAL, code 1) and return false, or return true.
bool check_n(NumContext& ctx, int N);
// The argument checks of DB2POL with the bound mode applied to XLO and XHI in between: post the
// first failure (TERMINAL, codes 2 to 4) and return false, or return true.
bool check_and_apply_bounds(NumContext& ctx, int N, int IBTYPE, double* XLO, double* XHI, double FTOL);
// The first variable whose lower bound is above its upper one, or -1.
int first_inconsistent_bound(int N, const double* XLO, const double* XHI);
// Post the evaluation-limit warning (WARNING, code 1).
void post_limit(NumContext& ctx);

// The zero-filled workspace of one search of N variables.
struct Workspace {
  std::vector<double> work;
  std::vector<int> live;
  // Allocate it; false when it cannot be had.
  bool allocate(int N);
};

// v clamped into [lo, hi]: below lo gives lo, otherwise above hi gives hi; not-a-number stays.
inline double clamp_into(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Lay out c over the zero-filled, 64-byte aligned workspace `work` (workspace_size(N) - 7
// doubles) and `live` (index_workspace_size(N) ints) for the bounds XLO, XHI and the clamped
// start XBEST: a variable is held when its bounds and its start are all +0. Fills the packed
// bounds and vertex 1. The column height and the routines come from `forms` (which must run here).
void lay_out(Complex& c, int N, double* work, int* live, const double* XLO, const double* XHI, const double* XBEST,
             const SearchForms& forms);
// The clamped start in XBEST and c laid out over ws (allocated) from it.
void start_at(Complex& c, int N, Workspace& ws, const double* XBEGIN, const double* XLO, const double* XHI,
              double* XBEST, const SearchForms& forms);
// The search's best vertex and value (column 0 of c after the steps) into XBEST and FBEST.
void copy_out(const Complex& c, double* XBEST, double& FBEST);
// Fill vertices 2..2N with the seeded random draws: N draws per vertex in variable order, of
// which the held variables' (whose value would be +0) are not stored.
void initial_complex(NumContext& ctx, const double* XLO, const double* XHI, const Complex& c);

// The search with OBJFN: the initial complex from seed 123456 (the generator's own state is given
// back at the end), the steps of search_steps with every value from OBJFN, and the limit warning.
// NEVAL: limit in, count out.
template <class Obj>
void DB4POL(NumContext& ctx, Obj& OBJFN, int& N, const double* XLO, const double* XHI, int& NEVAL, const Complex& c,
            Steps& steps) {
  E1PSH(ctx, "DB4POL");
  const std::int32_t saved = GETSEED(ctx);
  SETSEED(ctx, 123456);
  initial_complex(ctx, XLO, XHI, c);

  ErrorState& es = ctx.err;
  const int n = c.n;
  // Evaluate at packed point p: by the objective's packed form when it has one, else in place
  // when every variable moves, else through the full point.
  const auto packed = [&] {
    if constexpr (kPackedObjective<Obj>) {
      return OBJFN.packed(c.live, n);
    } else {
      return 0;
    }
  }();
  auto eval = [&](const double* p, double& f) {
    if constexpr (kPackedObjective<Obj>) {
      E1USR_ON(es);
      packed(p, c.x, f);
      E1USR_OFF(es);
    } else {
      const double* x = p;
      if (n != N) {
        for (int i = 0; i < n; ++i) c.x[c.live[i]] = p[i];
        x = c.x;
      }
      E1USR_ON(es);
      OBJFN(N, x, f);
      E1USR_OFF(es);
    }
  };
  while (!steps.done()) {
    double f;
    eval(steps.at, f);
    answer(steps, f);
  }
  if (steps.limited) post_limit(ctx);
  NEVAL = static_cast<int>(steps.count);
  SETSEED(ctx, saved);
  E1POP(ctx, "DB4POL");
}

// Argument checks, bound modes, the clamped start, the search and the copy-out.
template <class Obj>
void DB2POL(NumContext& ctx, Obj& OBJFN, int& N, const double* XBEGIN, int IBTYPE, double* XLO, double* XHI,
            double FTOL, int& NEVAL, double* XBEST, double& FBEST, Workspace& ws) {
  E1PSH(ctx, "DB2POL");
  if (check_and_apply_bounds(ctx, N, IBTYPE, XLO, XHI, FTOL)) {
    Complex c;
    start_at(c, N, ws, XBEGIN, XLO, XHI, XBEST, ctx.forms);
    Steps steps = search_steps(c, FTOL, NEVAL, kPureObjective<Obj>, ctx.forms.wide_order);
    DB4POL(ctx, OBJFN, N, XLO, XHI, NEVAL, c, steps);
    copy_out(c, XBEST, FBEST);
  }
  E1POP(ctx, "DB2POL");
}

// The loop of DBCPOL_PAIR: each search's point evaluated by its packed objective (p0, p1) in
// turn, then each value handed in, until both searches are done. Moves: see advance().
template <class Moves, class P>
inline void take_turns_with(Steps (&steps)[2], const P& p0, const P& p1) {
  for (;;) {
    const bool go0 = !steps[0].done(), go1 = !steps[1].done();
    if (!go0 && !go1) break;
    double f0 = 0, f1 = 0;
    if (go0) p0(steps[0].at, steps[0].c->x, f0);
    if (go1) p1(steps[1].at, steps[1].c->x, f1);
    if (go0) advance<Moves>(steps[0], f0);
    if (go1) advance<Moves>(steps[1], f1);
  }
}

#if defined(RWYTOLL_X86_FORMS)
// The loop for exactly S coordinates and 48 vertices, compiled for AVX-512F with every call but
// the objective's inlined.
template <int S, class P>
__attribute__((target("avx512f,popcnt"), flatten)) void take_turns_exact(Steps (&steps)[2], const P& p0, const P& p1) {
  take_turns_with<ExactMoves<S>>(steps, p0, p1);
}
#endif

// The loop of DBCPOL_PAIR for two searches over complexes of the same height: the form for
// exactly that height when `inlined` (SearchForms::inlined_pair, which runs only on AVX-512F)
// and the complexes have 48 vertices with columns 8, 16 or 24 doubles high (see column_height),
// else the one through the complexes' routines.
template <class P>
void take_turns(Steps (&steps)[2], const P& p0, const P& p1, bool inlined) {
#if defined(RWYTOLL_X86_FORMS)
  const Complex& c = *steps[0].c;
  using Loop = void (*)(Steps(&)[2], const P&, const P&);
  static constexpr Loop loops[] = {nullptr, take_turns_exact<8, P>, take_turns_exact<16, P>, take_turns_exact<24, P>};
  if (inlined && program_shape(c.K, c.S)) return loops[c.S / 8](steps, p0, p1);
#else
  (void)inlined;
#endif
  take_turns_with<RoutineMoves>(steps, p0, p1);
}

// Whether DBCPOL's argument checks pass for these arguments with bound mode 0 (which leaves the
// bounds as they are), without posting anything.
bool arguments_pass(int N, const double* XLO, const double* XHI, double FTOL);

}  // namespace dbcpol_detail

template <class Obj>
void DBCPOL(NumContext& ctx, Obj&& OBJFN, int& N, const double* XBEGIN, int& IBTYPE, double* XLO, double* XHI,
            double& FTOL, int& NEVAL, double* XBEST, double& FBEST) {
  using namespace dbcpol_detail;
  E1PSH(ctx, "DBCPOL");
  if (check_n(ctx, N)) {
    Workspace ws;
    if (!ws.allocate(N)) {
      post_no_storage(ctx, N);
    } else {
      DB2POL(ctx, OBJFN, N, XBEGIN, IBTYPE, XLO, XHI, FTOL, NEVAL, XBEST, FBEST, ws);
    }
  }
  E1POP(ctx, "DBCPOL");
}

// DBCPOL_PAIR: the two searches' evaluations taken in turn, then each search's effects on ctx in
// the order of the two calls.
template <class Obj, class Between>
void DBCPOL_PAIR(NumContext& ctx, const Obj& F1, const Obj& F2, int N, const double* XBEGIN, double* XLO, double* XHI,
                 double FTOL, int& NEVAL1, double* XBEST1, double& FBEST1, int& NEVAL2, double* XBEST2, double& FBEST2,
                 Between&& between) {
  static_assert(kPackedObjective<Obj> && kPureObjective<Obj>, "only a pure packed objective can wait its turn");
  using namespace dbcpol_detail;
  auto one_after_the_other = [&] {
    int n = N, ibtype = 0;
    double ftol = FTOL;
    DBCPOL(ctx, F1, n, XBEGIN, ibtype, XLO, XHI, ftol, NEVAL1, XBEST1, FBEST1);
    between();
    n = N;
    ibtype = 0;
    ftol = FTOL;
    DBCPOL(ctx, F2, n, XBEGIN, ibtype, XLO, XHI, ftol, NEVAL2, XBEST2, FBEST2);
  };
  if (!arguments_pass(N, XLO, XHI, FTOL)) return one_after_the_other();
  Workspace ws[2];
  if (!ws[0].allocate(N) || !ws[1].allocate(N)) return one_after_the_other();
  double* const XBEST[2] = {XBEST1, XBEST2};
  Complex c[2];
  const SearchForms forms = ctx.forms;
  for (int s = 0; s < 2; ++s) start_at(c[s], N, ws[s], XBEGIN, XLO, XHI, XBEST[s], forms);
  Steps steps[2] = {search_steps(c[0], FTOL, NEVAL1, true, forms.wide_order),
                    search_steps(c[1], FTOL, NEVAL2, true, forms.wide_order)};
  // Both complexes from seed 123456, the generator's state given back: as each call does.
  const std::int32_t saved = GETSEED(ctx);
  for (int s = 0; s < 2; ++s) {
    SETSEED(ctx, 123456);
    initial_complex(ctx, XLO, XHI, c[s]);
  }
  SETSEED(ctx, saved);
  const auto p1 = F1.packed(c[0].live, c[0].n);
  const auto p2 = F2.packed(c[1].live, c[1].n);
  take_turns(steps, p1, p2, forms.inlined_pair);
  // What each call posts, in the order the calls make it: the routines entered, the objective's
  // mark set and cleared, the limit warning. (The generator's state inside the call is seen by
  // nothing: each call gives it back.)
  auto finish = [&](int s, int& NEVAL, double& FBEST) {
    E1PSH(ctx, "DBCPOL");
    E1PSH(ctx, "DB2POL");
    E1PSH(ctx, "DB4POL");
    E1USR_ON(ctx.err);
    E1USR_OFF(ctx.err);
    if (steps[s].limited) post_limit(ctx);
    NEVAL = static_cast<int>(steps[s].count);
    E1POP(ctx, "DB4POL");
    copy_out(c[s], XBEST[s], FBEST);
    E1POP(ctx, "DB2POL");
    E1POP(ctx, "DBCPOL");
  };
  finish(0, NEVAL1, FBEST1);
  between();
  finish(1, NEVAL2, FBEST2);
}
