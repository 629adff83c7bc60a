#include "numeric/random.h"

#include <gtest/gtest.h>

#include <random>

#include "numeric/context.h"

namespace {

constexpr std::int32_t kLargestClockSeed = 10000 * 23 + 100 * 59 + 59 + 1;

TEST(Random, FollowsTheMinimalStandardSequence) {
  NumContext ctx;
  SETSEED(ctx, 123456);
  std::minstd_rand0 ref(123456);
  EXPECT_EQ(URAND(ctx), 16807.0 * 123456 * 4.656612875245797e-10) << "first state needs no reduction";
  EXPECT_EQ(GETSEED(ctx), 16807 * 123456);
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
