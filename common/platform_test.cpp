#include "common/platform.h"

#include <gtest/gtest.h>

// The first values of the sequence from state 1 and from seed 42, worked out
// by hand from state = state * 214013 + 2531011, result (state >> 16) & 0x7FFF.
TEST(Random, ReproducesTheLinearCongruentialSequence) {
  randomSeed(1);
  EXPECT_EQ(randomNext(), 41);
  EXPECT_EQ(randomNext(), 18467);
  EXPECT_EQ(randomNext(), 6334);
  randomSeed(42);
  EXPECT_EQ(randomNext(), 175);
  EXPECT_EQ(randomNext(), 400);
}

TEST(Random, UnitStaysInRange) {
  randomSeed(7);
  for (int i = 0; i < 100000; ++i) {
    double u = randomUnit();
    ASSERT_GE(u, 0.0);
    ASSERT_LE(u, 1.0);
  }
}

// A run gives the values of the sequence in order, three at once as well
// as one by one (the composed multipliers wrap modulo 2^32 like the single
// steps), and leaves the state where single draws would have left it.
TEST(Random, RunMatchesSingleDraws) {
  uint32_t const seeds[] = {0u, 1u, 42u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 123456789u};
  for (uint32_t seed : seeds) {
    randomSeed(seed);
    int want[5];
    for (int& w : want) w = randomNext();
    int const after = randomNext();
    randomSeed(seed);
    int got[5] = {-1, -1, -1, -1, -1};
    {
      RandomRun run;
      run.next3(got[0], got[1], got[2]);
      got[3] = run.next();
      got[4] = run.next();
    }
    for (int k = 0; k < 5; ++k) EXPECT_EQ(got[k], want[k]) << seed << " draw " << k;
    EXPECT_EQ(randomNext(), after) << seed;
  }
}
