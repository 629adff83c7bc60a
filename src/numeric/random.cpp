/*
 * Produces reproducible uniform draws from the state each context owns, taking a clock seed only
 * when nothing set one before. A single draw is a batch of length one, so single and batched draws
 * continue the same sequence.
 */
#include "numeric/random.h"

#include <ctime>

#include "numeric/context.h"

namespace {

// Seed from the local time of day: 10000*hour + 100*minute + second + 1, or 123457 at midnight.
std::int32_t clock_seed() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // At 13:05:09 this is 130000 + 500 + 9 + 1 = 130510.
  std::int32_t seed = 10000 * local.tm_hour + 100 * local.tm_min + local.tm_sec + 1;
  return seed <= 1 ? 123457 : seed;
}

void seed_if_needed(RandomState& r) {
  if (!r.seeded) {
    r.state = clock_seed();
    r.seeded = true;
  }
}

}  // namespace

std::int32_t GETSEED(NumContext& ctx) {
  seed_if_needed(ctx.rng);
  return ctx.rng.state;
}

void SETSEED(NumContext& ctx, std::int32_t seed) {
  RandomState& r = ctx.rng;
  if (seed >= 1 && seed <= 2147483646) {
    r.state = seed;
    r.seeded = true;
  } else if (seed == 0) {
    r.state = clock_seed();
  } else {
    seed_if_needed(r);
  }
}

double URAND(NumContext& ctx) {
  double u;
  draw_uniform(ctx, &u, 1);
  return u;
}

void draw_uniform(NumContext& ctx, double* u, int n) {
  // An empty request returns before the first-draw check, so it neither seeds nor advances the
  // generator.
  if (n <= 0) return;
  RandomState& r = ctx.rng;
  if (r.first_draw) {
    r.first_draw = false;
    seed_if_needed(r);
  }
  std::int32_t state = r.state;
  for (int i = 0; i < n; ++i) {
    state = minstd_step(state);
    // From state 1 the step gives 16807, and the draw is about 7.826e-6.
    u[i] = state * 4.656612875245797e-10;
  }
  r.state = state;
}
