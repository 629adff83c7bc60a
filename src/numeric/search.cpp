#include "numeric/search.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace dbcpol_detail {

std::size_t workspace_size(int N) {
  const std::size_t n = static_cast<std::size_t>(N);
  const std::size_t stride = n + (n & 1);
  const std::size_t k = 2 * n;
  // A size that does not fit in size_t saturates, so that the allocation fails without being tried.
  std::size_t vertices = 0, size = 0;
  // Must cover what lay_out carves: two blocks of k strides for V and P, 2k for F and sv, kScans -
  // 1 for the padding of F, six strides for xc to x, and one double for the alignment shift in
  // start_at. With N = 3, stride is 4, k is 6 and the two blocks take 48.
  if (__builtin_mul_overflow(2 * k, stride, &vertices) ||
      __builtin_add_overflow(vertices, 2 * k + (kScans - 1) + 6 * stride + 1, &size))
    return std::numeric_limits<std::size_t>::max();
  return size;
}

// N entries for live, then 2N for ord, one per vertex.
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
  for (int i = 0; i < N; ++i) {
    if (IBTYPE == 1) {
      XLO[i] = 0.0;
      XHI[i] = 1.0e20;
    } else if (IBTYPE == 2) {
      XLO[i] = -1.0e20;
      XHI[i] = 0.0;
    } else if (IBTYPE == 3) {
      // The first variable's bounds overwrite the caller's entries for the others.
      XLO[i] = XLO[0];
      XHI[i] = XHI[0];
    }
  }
  // Types 1 and 2 have just been given consistent bounds, so only caller-supplied ones need the
  // test.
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

int first_inconsistent_bound(int N, const double* XLO, const double* XHI) {
  for (int i = 0; i < N; ++i) {
    if (XLO[i] > XHI[i]) return i;
  }
  return -1;
}

bool Workspace::allocate(int N) {
  // A saturated size makes resize throw a length error instead of a failed allocation; catching
  // std::exception covers both.
  try {
    work.resize(workspace_size(N));  // zero-filled
    live.resize(index_workspace_size(N));
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void start_at(Complex& c, int N, Workspace& ws, const double* XBEGIN, const double* XLO, const double* XHI,
              double* XBEST) {
  for (int i = 0; i < N; ++i) XBEST[i] = clamp_into(XBEGIN[i], XLO[i], XHI[i]);
  // Skips one double when the buffer starts only 8-byte aligned, so that the even offsets in
  // lay_out fall on 16-byte boundaries.
  double* const work = ws.work.data() + (reinterpret_cast<std::uintptr_t>(ws.work.data()) % 16 != 0);
  lay_out(c, N, work, ws.live.data(), XLO, XHI, XBEST);
}

// Reads vertex 0 alone, so the best point and its value must be there when this is called.
void copy_out(const Complex& c, double* XBEST, double& FBEST) {
  FBEST = c.F[0];
  // Held variables are +0 in the clamped start already.
  for (int i = 0; i < c.n; ++i) XBEST[c.live[i]] = c.V[i];
}

void lay_out(Complex& c, int N, double* work, int* live, const double* XLO, const double* XHI, const double* XBEST) {
  auto is_plus_zero = [](double v) { return std::bit_cast<std::uint64_t>(v) == 0; };
  int n = 0;
  for (int i = 0; i < N; ++i) {
    // The test is on bits, so a -0 keeps its variable live, as does a variable fixed at a nonzero
    // value. If only the second of three variables can move, live is {1}, n = 1 and S = 2.
    if (!(is_plus_zero(XLO[i]) && is_plus_zero(XHI[i]) && is_plus_zero(XBEST[i]))) live[n++] = i;
  }
  const int S = n + (n & 1);
  // Counts all N variables, so holding some at zero does not change the number of vertices.
  const int K = 2 * N;
  c.N = N;
  c.K = K;
  c.n = n;
  c.S = S;
  c.sum_centroid = centroid_routine(S, true);
  moves_for(c, true);
  c.live = live;
  c.V = work;
  c.F = c.V + static_cast<std::ptrdiff_t>(K) * S;
  // The values, padded for the ranking scans with not-a-numbers.
  const int KP = padded_values(K);
  std::fill(c.F + K, c.F + KP, std::numeric_limits<double>::quiet_NaN());
  c.xc = c.F + KP;
  c.r = c.xc + S;
  c.e = c.r + S;
  c.lo = c.e + S;
  c.hi = c.lo + S;
  // Unlike the vectors before it, x gets room for all N variables, not just the live ones.
  c.x = c.hi + S;
  c.P = c.x + (N + (N & 1));  // every array starts at an even offset: 16-byte aligned
  c.sv = c.P + static_cast<std::ptrdiff_t>(K) * S;
  c.ord = live + N;
  for (int i = 0; i < n; ++i) {
    c.lo[i] = XLO[live[i]];
    c.hi[i] = XHI[live[i]];
    c.V[i] = XBEST[live[i]];
  }
}

void initial_complex(NumContext& ctx, const double* XLO, const double* XHI, const Complex& c) {
  // Each vertex takes N draws, one per variable in order; a chunk of them is drawn at a time.
  constexpr int kChunk = 64;
  double u[kChunk];
  for (int j = 1; j < c.K; ++j) {
    double* v = c.vertex(j);
    int m = 0;
    for (int i0 = 0; i0 < c.N; i0 += kChunk) {
      const int len = std::min(kChunk, c.N - i0);
      // Held variables use up their draws too, so the live ones get the same random numbers
      // whether or not others are held.
      draw_uniform(ctx, u, len);
      // live ascends, so m carries on across chunks. With N = 100 the second chunk has 36 draws,
      // and variable 70 takes u[6].
      for (; m < c.n && c.live[m] < i0 + len; ++m) {
        const int i = c.live[m];
        v[m] = XLO[i] + u[i - i0] * (XHI[i] - XLO[i]);
      }
    }
  }
}

void post_limit(NumContext& ctx) { E1MES(ctx, 3, 1, "Maximum number of function evaluations exceeded."); }

namespace {

// Suspends the steps with the point whose value they need; gives that value back.
struct Ask {
  const double* p;
  Steps::promise_type* pr = nullptr;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<Steps::promise_type> h) noexcept {
    pr = &h.promise();
    pr->point = p;
  }
  double await_resume() const noexcept { return pr->value; }
};

// Gives the steps their own promise, without suspending them.
struct FindPromise {
  Steps::promise_type* pr = nullptr;
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<Steps::promise_type> h) noexcept {
    pr = &h.promise();
    return false;
  }
  Steps::promise_type& await_resume() const noexcept { return *pr; }
};

}  // namespace

Steps search_steps(const Complex& c, double FTOL, std::int64_t limit, bool pure) {
  Steps::promise_type& me = co_await FindPromise{};
  const int n = c.n;
  const int K = c.K;
  double* const F = c.F;
  // Values that are infinite or not a number: while there is one, the deviation test finishes.
  int nonfinite = 0;
  auto count_nonfinite = [&] {
    nonfinite = 0;
    for (int j = 0; j < K; ++j) nonfinite += !std::isfinite(F[j]);
  };
  // Leading vertices whose centroid running sums are kept (see centroid).
  int kept = 0;
  // While every value is finite the ranking comes from the values kept in order, updated in place
  // when the worst vertex alone changes and sorted afresh after a shrink. A value that is not
  // finite drops the order: the ranking scans the values (rank), and the deviation test ends the
  // search in the same iteration (only the values of the initial complex can be ranked so).
  Order order{c.sv, c.ord, K, wide_order_available()};
  bool ordered = false;
  // Vertex `worst` becomes the packed point p with value f.
  auto replace = [&](double* w, int worst, const double* p, double f) {
    c.copy(c.S, w, p);  // padding too
    kept = std::min(kept, worst);
    const bool finite = std::isfinite(f);
    nonfinite += !finite - !std::isfinite(F[worst]);
    F[worst] = f;
    if (ordered && finite) {
      order.replace_worst(f);
    } else {
      ordered = false;
    }
  };

  for (int j = 0; j < K; ++j) F[j] = co_await Ask{c.vertex(j)};
  count_nonfinite();
  if (nonfinite == 0) {
    order.sort(F);
    ordered = true;
  }
  std::int64_t count = K;
  const double deviation_bound = K * (FTOL * FTOL);

  Rank k{0, 0, 0};
  // The worst vertex after a replacement that kept the order, worked out from the new value
  // (what the order's last place then holds, so that the centroid need not wait for the order's
  // update); -1 when not known.
  int next_worst = -1;
  for (;;) {
    k = ordered ? order.rank() : rank(F, K);
    if (next_worst >= 0) k.worst = next_worst;
    next_worst = -1;
    const double fbest = F[k.best];
    const double fworst = F[k.worst];
    const double fsecond = F[k.second];
    // After vertex k.worst takes the value f (not above its old one) and the order stays: the
    // largest value is f alone, or the second's value, held first by the second (whose index is
    // the lowest among the others holding it), or shared by both.
    auto worst_after = [&](double f) {
      if (!ordered) return -1;
      return f < fsecond ? k.second : f > fsecond ? k.worst : std::min(k.second, k.worst);
    };
    if (fworst - fbest < FTOL * (std::fabs(fbest) + 1.0)) break;

    centroid(c, k.worst, kept, c.xc);
    double* const w = c.vertex(k.worst);
    c.reflect(c.S, c.xc, w, c.lo, c.hi, c.r);
    const double fr = co_await Ask{c.r};
    ++count;

    bool changed = true;
    if (fbest <= fr && fr <= fsecond) {
      replace(w, k.worst, c.r, fr);
      next_worst = worst_after(fr);
    } else if (fr < fbest) {
      c.step(c.S, c.xc, c.r, 2.0, c.lo, c.hi, c.e);
      const double fe = co_await Ask{c.e};
      ++count;
      const bool expanded = fe < fr;
      replace(w, k.worst, expanded ? c.e : c.r, expanded ? fe : fr);
      next_worst = worst_after(expanded ? fe : fr);
    } else if (fr > fsecond) {
      c.step(c.S, c.xc, fr >= fworst ? w : c.r, 0.5, c.lo, c.hi, c.e);
      const double fc = co_await Ask{c.e};
      ++count;
      // fr is a number here; std::min then gives fr when fworst is not a number.
      if (fc < std::min(fr, fworst)) {
        replace(w, k.worst, c.e, fc);
        next_worst = worst_after(fc);
      } else {
        const double* const b = c.vertex(k.best);
        for (int j = 0; j < K; ++j) {
          if (j == k.best) continue;
          double* v = c.vertex(j);
          for (int i = 0; i < n; ++i) v[i] = (v[i] + b[i]) * 0.5;
          F[j] = co_await Ask{v};
        }
        count += K - 1;
        count_nonfinite();
        ordered = false;
        kept = std::min(kept, k.best == 0 ? 1 : 0);
      }
    } else {
      changed = false;  // fr (or fbest and fsecond) not a number: nothing changes
    }

    if (count > limit) {
      me.limited = true;
      break;
    }
    // With every value finite the values are kept in order, whose ends are furthest apart.
    if (nonfinite == 0 && !ordered) {
      order.sort(F);
      ordered = true;
    }
    const bool go_on = nonfinite == 0 &&
                       (surely_spread_out(c.sv[0], c.sv[K - 1], deviation_bound) || spread_out(F, K, deviation_bound));
    if (!go_on) break;
    // For a pure objective, the next iteration ranks the same values, reflects the same point
    // through the same centroid, gets the same value and again changes nothing, one evaluation
    // each time, until the count passes the limit.
    if (pure && !changed) {
      count = limit + 1;
      me.limited = true;
      break;
    }
  }

  me.count = count;
  if (k.best != 0) {
    std::copy(c.vertex(k.best), c.vertex(k.best) + n, c.vertex(0));
    F[0] = F[k.best];
  }
}

// Posts no error and leaves the bounds as they are, so they must already be in their final form.
bool arguments_pass(int N, const double* XLO, const double* XHI, double FTOL) {
  return N > 0 && !(FTOL < 0.0) && first_inconsistent_bound(N, XLO, XHI) < 0;
}

}  // namespace dbcpol_detail
