/*
 * Prepares and supports a bounded search over a complex of 2N vertices: it checks arguments, sizes
 * and divides one workspace, draws the starting vertices and sets up the state for the steps. The
 * clamped start decides which variables move; lay_out records them and points every array of the
 * complex into the workspace. initial_complex and search_steps read that layout, so they must come
 * after it. Values then enter through answer, and copy_out turns packed vertex 0 back into a full
 * point.
 */
#include "numeric/search/driver.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>

namespace dbcpol_detail {

std::size_t workspace_size(int N) {
  const std::size_t n = static_cast<std::size_t>(N);
  const std::size_t stride = largest_column_height(N);
  const std::size_t k = 2 * n;
  // A size that does not fit in size_t saturates, so that the allocation fails without being tried.
  std::size_t vertices = 0, size = 0;
  // K columns, then 2K for F and sv, six strides for xc, r, e, lo, hi and x, and 7 spare doubles
  // for alignment. N = 24 gives 1152 + 96 + 144 + 7 = 1399.
  if (__builtin_mul_overflow(k, stride, &vertices) || __builtin_add_overflow(vertices, 2 * k + 6 * stride + 7, &size))
    return std::numeric_limits<std::size_t>::max();
  return size;
}

double* aligned_work(double* work) {
  const std::uintptr_t misaligned = reinterpret_cast<std::uintptr_t>(work) % 64;
  // Skips at most the 7 spare doubles: an address 16 bytes past a boundary moves on by 48 / 8 = 6.
  return work + (misaligned == 0 ? 0 : (64 - misaligned) / sizeof(double));
}

// N entries for live, then 2N for ord.
std::size_t index_workspace_size(int N) { return 3 * static_cast<std::size_t>(N); }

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

bool check_and_apply_bounds(NumContext& ctx, int N, int IBTYPE, double* XLO, double* XHI, double FTOL) {
  if (FTOL < 0.0) {
    E1STD(ctx, 1, FTOL);
    E1MES(ctx, 5, 2, "The function tolerance must be nonnegative while FTOL = %(D1) is given.");
    return false;
  }
  if (IBTYPE < 0 || IBTYPE > 3) {
    E1STI(ctx, 1, IBTYPE);
    E1MES(ctx, 5, 3,
          "The value for the type of bounds on the variables, IBTYPE, must be greater than or "
          "equal to zero and less than or equal to three while IBTYPE = %(I1) is given.");
    return false;
  }
  // Types 1 to 3 overwrite the caller's arrays, type 3 spreading element 0 over the rest; type 0
  // leaves them as given.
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
  // Types 1 and 2 were just filled with ordered constants, so only the caller's own bounds need
  // the test.
  if (IBTYPE == 0 || IBTYPE == 3) {
    const int i = first_inconsistent_bound(N, XLO, XHI);
    if (i >= 0) {
      E1STI(ctx, 1, i + 1);
      E1MES(ctx, 5, 4, "The bounds on the %(I1)th variable are inconsistent.");
      return false;
    }
  }
  return true;
}

// Returns a 0-based index, or -1 if there is none. Equal bounds are consistent.
int first_inconsistent_bound(int N, const double* XLO, const double* XHI) {
  for (int i = 0; i < N; ++i) {
    if (XLO[i] > XHI[i]) return i;
  }
  return -1;
}

bool Workspace::allocate(int N) {
  try {
    work.resize(workspace_size(N));  // zero-filled
    live.resize(index_workspace_size(N));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void start_at(Complex& c, int N, Workspace& ws, const double* XBEGIN, const double* XLO, const double* XHI,
              double* XBEST, const SearchForms& forms) {
  // The clamp comes first because lay_out reads XBEST to decide which variables move.
  for (int i = 0; i < N; ++i) XBEST[i] = clamp_into(XBEGIN[i], XLO[i], XHI[i]);
  lay_out(c, N, aligned_work(ws.work.data()), ws.live.data(), XLO, XHI, XBEST, forms);
}

// Takes vertex 0 and F[0] without searching, so the answer must already be there.
void copy_out(const Complex& c, double* XBEST, double& FBEST) {
  FBEST = c.F[0];
  // Held variables are +0 in the clamped start already.
  for (int i = 0; i < c.n; ++i) XBEST[c.live[i]] = c.V[i];
}

void lay_out(Complex& c, int N, double* work, int* live, const double* XLO, const double* XHI, const double* XBEST,
             const SearchForms& forms) {
  // Compares bits, not values: a bound of -0.0 equals zero but keeps its variable moving, since
  // held entries are +0. A variable fixed at 5 also stays among the moving ones.
  auto is_plus_zero = [](double v) { return std::bit_cast<std::uint64_t>(v) == 0; };
  int n = 0;
  for (int i = 0; i < N; ++i) {
    if (!(is_plus_zero(XLO[i]) && is_plus_zero(XHI[i]) && is_plus_zero(XBEST[i]))) live[n++] = i;
  }
  const int S = column_height(n, forms.eight_high);
  const int K = 2 * N;
  c.N = N;
  c.K = K;
  c.n = n;
  c.S = S;
  c.sum_centroid = centroid_routine(S, forms.centroid);
  c.live = live;
  c.V = work;
  c.F = c.V + static_cast<std::ptrdiff_t>(K) * S;
  c.xc = c.F + K;
  c.r = c.xc + S;
  c.e = c.r + S;
  c.lo = c.e + S;
  c.hi = c.lo + S;
  c.x = c.hi + S;
  // Every array starts at an even offset, 16-byte aligned; for 48 vertices (N = 24) and a height
  // of eight doubles a register, every one starts on a 64-byte boundary.
  c.sv = c.x + (N + (N & 1));
  c.ord = live + N;
  // Only the first n entries are written; the padding up to S and all of x rely on the workspace
  // being zero already.
  for (int i = 0; i < n; ++i) {
    c.lo[i] = XLO[live[i]];
    c.hi[i] = XHI[live[i]];
    c.V[i] = XBEST[live[i]];
  }
}

// Vertex 0 is the start, so drawing begins at vertex 1. Held variables use up their draws too,
// which keeps the random sequence independent of how many are held. As live ascends, m carries on
// from chunk to chunk: with N = 100 the chunks are 64 and 36, and variable 70 takes u[6] of the
// second.
void initial_complex(NumContext& ctx, const double* XLO, const double* XHI, const Complex& c) {
  // Each vertex takes N draws, one per variable in order; a chunk of them is drawn at a time.
  constexpr int kChunk = 64;
  double u[kChunk];
  for (int j = 1; j < c.K; ++j) {
    double* v = c.vertex(j);
    int m = 0;
    for (int i0 = 0; i0 < c.N; i0 += kChunk) {
      const int len = std::min(kChunk, c.N - i0);
      draw_uniform(ctx, u, len);
      for (; m < c.n && c.live[m] < i0 + len; ++m) {
        const int i = c.live[m];
        v[m] = XLO[i] + u[i - i0] * (XHI[i] - XLO[i]);
      }
    }
  }
}

void post_limit(NumContext& ctx) { E1MES(ctx, 3, 1, "Maximum number of function evaluations exceeded."); }

Steps search_steps(const Complex& c, double FTOL, std::int64_t limit, bool pure, bool wide_order) {
  Steps s;
  // Only the address is kept, so the complex must outlive the steps.
  s.c = &c;
  s.FTOL = FTOL;
  s.limit = limit;
  s.pure = pure;
  s.deviation_bound = c.K * (FTOL * FTOL);
  // Shares the complex's sv and ord, which hold no ranking until sort_values fills them.
  s.order = Order{c.sv, c.ord, c.K, wide_order};
  s.at = c.vertex(0);
  return s;
}

void answer(Steps& s, double f) { advance<RoutineMoves>(s, f); }

void count_nonfinite(Steps& s) {
  const Complex& c = *s.c;
  s.nonfinite = 0;
  for (int j = 0; j < c.K; ++j) s.nonfinite += !std::isfinite(c.F[j]);
}

// Needs every value finite: a not-a-number would break the strict ordering that std::sort
// requires.
void sort_values(Steps& s) {
  s.order.sort(s.c->F);
  s.ordered = true;
}

Rank scan_rank(const Complex& c) { return rank(c.F, c.K); }

// The checks on N, FTOL and bounds as a plain yes or no, posting no error and changing no bounds.
// N is tested first, before the bounds are read.
bool arguments_pass(int N, const double* XLO, const double* XHI, double FTOL) {
  return N > 0 && !(FTOL < 0.0) && first_inconsistent_bound(N, XLO, XHI) < 0;
}

}  // namespace dbcpol_detail
