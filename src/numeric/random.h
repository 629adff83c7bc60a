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
