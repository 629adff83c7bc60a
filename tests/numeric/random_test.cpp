/*
 * Checks the uniform generator against separate forms of the sequence s -> 16807 s mod (2^31 - 1).
 * A draw steps the state kept in the context and returns the new state times 1/(2^31 - 1), so the
 * tests read the state with GETSEED after URAND and compare both exactly. A context that nothing
 * seeded takes its seed from the clock, and such seeds can just be checked against a range.
 */
#include "numeric/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "numeric/context.h"

namespace {

// Hour, minute and second packed as decimal digits, plus 1: 23:59:59 gives 235959 + 1 = 235960.
constexpr std::int32_t kLargestClockSeed = 10000 * 23 + 100 * 59 + 59 + 1;

TEST(Random, FollowsTheMinimalStandardSequence) {
  NumContext ctx;
  SETSEED(ctx, 123456);
  std::minstd_rand0 ref(123456);
  // 16807 * 123456 = 2074924992 is below 2^31 - 1, so the product is itself the next state.
  EXPECT_EQ(URAND(ctx), 16807.0 * 123456 * 4.656612875245797e-10) << "first state needs no reduction";
  EXPECT_EQ(GETSEED(ctx), 16807 * 123456);
  // Brings the reference level with the one draw already made.
  ref();
  for (int i = 0; i < 100000; ++i) {
    double u = URAND(ctx);
    std::int32_t want = static_cast<std::int32_t>(ref());
    ASSERT_EQ(GETSEED(ctx), want) << "step " << i;
    ASSERT_EQ(u, want * 4.656612875245797e-10);
    ASSERT_TRUE(u > 0.0 && u < 1.0);
  }
  // The scale is the double nearest to 1/(2^31 - 1).
  EXPECT_EQ(4.656612875245797e-10, 1.0 / 2147483647.0);
}

// 16807 * s mod (2^31 - 1) by Schrage's decomposition, whose intermediates stay within 32 bits.
std::int32_t schrage_step(std::int32_t s) {
  // The first product is at most 16807 * 127772 = 2147464004, which fits. For s = 2^31 - 1 the
  // quotient is 16807 and the remainder 2836, so the two products cancel to 0.
  const std::int32_t t = 16807 * (s % 127773) - 2836 * (s / 127773);
  return t < 0 ? t + 2147483647 : t;
}

TEST(Random, StepIsTheExactRemainderOverTheStatesWhereEitherFormTurns) {
  // States a small prime apart across the whole range, and a few on each side of the places
  // where Schrage's quotient steps (multiples of 127773) and where the folded product needs its
  // subtraction (16807 * s just below a multiple of 2^31); 0 and 2^31 - 1 both go to 0.
  std::vector<std::int64_t> states;
  for (std::int64_t s = 0; s <= 2147483647; s += 9973) states.push_back(s);
  for (std::int64_t k = 0; k <= 16807; ++k) {
    for (std::int64_t at : {k * 127773, (k << 31) / 16807}) {
      for (std::int64_t d = -3; d <= 3; ++d) states.push_back(at + d);
    }
  }
  for (std::int64_t s : {0LL, 1LL, 2LL, 2147483645LL, 2147483646LL, 2147483647LL}) states.push_back(s);
  int folded = 0;
  for (std::int64_t s : states) {
    // The offsets of -3 to 3 around both ends step outside the range of states.
    if (s < 0 || s > 2147483647) continue;
    const std::int32_t x = static_cast<std::int32_t>(s);
    const std::uint64_t p = static_cast<std::uint64_t>(x) * 16807;
    // Since 2^31 leaves remainder 1, the low 31 bits plus the rest equal the product modulo 2^31 -
    // 1; a sum this large needs one subtraction. Counting these states shows that the case is
    // covered.
    folded += (p & 0x7fffffff) + (p >> 31) >= 2147483647;
    ASSERT_EQ(minstd_step(x), schrage_step(x)) << "state " << x;
  }
  EXPECT_GT(folded, 1000) << "the subtraction is reached";
  EXPECT_EQ(minstd_step(2147483647), 0);
}

TEST(Random, DrawsInBulkAreTheSingleDraws) {
  for (std::int32_t seed : {1, 123456, 2147483646}) {
    NumContext one, bulk;
    SETSEED(one, seed);
    SETSEED(bulk, seed);
    double u[100];
    // A draw of no numbers must leave the state alone, or the 37 and 63 that follow would be
    // shifted.
    draw_uniform(bulk, u, 0);
    draw_uniform(bulk, u, 37);
    draw_uniform(bulk, u + 37, 63);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(u[i], URAND(one)) << "draw " << i << " from seed " << seed;
    EXPECT_EQ(GETSEED(bulk), GETSEED(one));
  }
  // The first draw of a context that nothing seeded seeds it, in bulk as singly.
  NumContext bulk;
  double u;
  draw_uniform(bulk, &u, 1);
  EXPECT_TRUE(bulk.rng.seeded);
  EXPECT_TRUE(u > 0.0 && u < 1.0);
}

TEST(Random, PublishedCheckValue) {
  NumContext ctx;
  SETSEED(ctx, 1);
  for (int i = 0; i < 10000; ++i) URAND(ctx);
  EXPECT_EQ(GETSEED(ctx), 1043618065);
}

TEST(Random, LargestAndSmallestStates) {
  NumContext ctx;
  // 2147483646 = -1 mod (2^31 - 1), so its successor is 2^31 - 1 - 16807.
  SETSEED(ctx, 2147483646);
  URAND(ctx);
  EXPECT_EQ(GETSEED(ctx), 2147483647 - 16807);
  SETSEED(ctx, 1);
  EXPECT_EQ(URAND(ctx), 16807 * 4.656612875245797e-10);
}

TEST(Random, SeedsOutsideTheRangeChangeNothing) {
  NumContext ctx;
  SETSEED(ctx, 777);
  // The first is the modulus itself, one above the largest valid seed; the last is the smallest
  // 32-bit value.
  for (std::int32_t bad : {2147483647, -5, -2147483647 - 1}) {
    SETSEED(ctx, bad);
    EXPECT_EQ(GETSEED(ctx), 777);
  }
  EXPECT_TRUE(ctx.console.empty());
}

TEST(Random, ClockSeedWhenNothingSeeded) {
  NumContext first;
  std::int32_t seed = GETSEED(first);
  EXPECT_GE(seed, 2);
  EXPECT_LE(seed, kLargestClockSeed);
  EXPECT_EQ(GETSEED(first), seed) << "seeded once";

  NumContext bad;
  SETSEED(bad, -5);
  EXPECT_TRUE(bad.rng.seeded) << "an invalid seed seeds from the clock if nothing did";
  EXPECT_LE(GETSEED(bad), kLargestClockSeed);

  NumContext zero;
  SETSEED(zero, 0);
  EXPECT_FALSE(zero.rng.seeded) << "seed 0 takes a clock seed but leaves the flag";
  EXPECT_LE(zero.rng.state, kLargestClockSeed);

  NumContext draw;
  double u = URAND(draw);
  EXPECT_TRUE(draw.rng.seeded);
  EXPECT_TRUE(u > 0.0 && u < 1.0);
}

TEST(Random, SetThenGet) {
  NumContext ctx;
  for (std::int32_t seed : {1, 123456, 2147483646}) {
    SETSEED(ctx, seed);
    EXPECT_EQ(GETSEED(ctx), seed);
  }
}

}  // namespace
