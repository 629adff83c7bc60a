// Uniform random numbers: the minimal standard multiplicative congruential generator.
#pragma once

#include <cstdint>

// Generator state of one worker context.
struct RandomState {
  std::int32_t state = 0;
  bool seeded = false;
  bool first_draw = true;
};

struct NumContext;

// Return the current state, seeding from the clock first if nothing seeded the generator.
std::int32_t GETSEED(NumContext& ctx);
// Restart the sequence at `seed` (1..2147483646; 0 takes a clock seed; other values change nothing).
void SETSEED(NumContext& ctx, std::int32_t seed);
// Advance one step and return the new state scaled into (0, 1).
double URAND(NumContext& ctx);
// Make n draws, u[0..n), the same and in the same order as n calls of URAND.
void draw_uniform(NumContext& ctx, double* u, int n);

// The generator's step, 16807 * state mod (2^31 - 1), for a state in 0..2^31 - 1.
inline std::int32_t minstd_step(std::int32_t state) {
  // The product has at most 46 bits; 2^31 = 1 modulo 2^31 - 1, so its high part (below 2^15)
  // added to its low 31 bits leaves the remainder, or the remainder plus 2^31 - 1.
  const std::uint64_t p = static_cast<std::uint64_t>(static_cast<std::uint32_t>(state)) * 16807;
  std::uint64_t t = (p & 0x7fffffff) + (p >> 31);
  if (t >= 0x7fffffff) t -= 0x7fffffff;
  return static_cast<std::int32_t>(t);
}
