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
