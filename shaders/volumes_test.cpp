/*
 * Runs the two atmosphere shaders on a fixed surface colour and checks how far Ci moves to the
 * background. Each table row gives the distances and the expected weight x, and the colour must be
 * surface + x * (background - surface). Rows with a zero range or distance cover the divisor that
 * is replaced by 1.
 */
#include "shaders/volumes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shaders/test_util.h"

using namespace testutil;

namespace {

TEST(VolumeTest, DepthcueBlendsLinearlyBetweenHitherAndYon) {
  struct Case {
    double hither, yon, z, x;  // x: the weight of the background
  };
  Case const cases[] = {
      {0, 1, 0.25, 0.25}, {0, 1, 2, 1}, {0, 1, -1, 0},
      {2, 4, 3.5, 0.75},  // (3.5 - 2) / 2
      {3, 3, 3.5, 0.5},   // no range: depth - hither as it is
  };
  Color const surface(0.8, 0.4, 0.2), background(0, 0, 1);
  for (Case const& c : cases) {
    DepthcueVolume v(nullptr);
    v.hither = c.hither;
    v.yon = c.yon;
    v.background = background;
    v.P = Point(1, 1, c.z);
    v.Ci = surface;
    v.Oi = Color(0.5, 0.5, 0.5);
    // Called after Ci and Oi are set: for a volume these are inputs, and the checks below need
    // them to survive this call.
    v.defaultOutputs();
    v.evaluate();
    EXPECT_COLOR_NEAR(v.Ci, surface + c.x * (background - surface), 1e-12);
    EXPECT_EQ(v.Oi, Color(0.5, 0.5, 0.5));
  }
}

TEST(VolumeTest, FogReachesHalfwayAtLn2Distances) {
  struct Case {
    double distance, length, x;
  };
  // At distance * ln 2 the weight is 1 - exp(-ln 2) = 0.5, whatever the distance.
  Case const cases[] = {{1, std::log(2.0), 0.5}, {2, 2 * std::log(2.0), 0.5},
                        {0, std::log(4.0), 0.75},  // no distance: 1
                        {1, 0, 0}};
  Color const surface(0.2, 0.6, 1), background(1, 1, 1);
  for (Case const& c : cases) {
    FogVolume v(nullptr);
    v.distance = c.distance;
    v.background = background;
    v.I = Point(0, c.length * 0.6, c.length * 0.8);
    v.Ci = surface;
    v.evaluate();
    EXPECT_COLOR_NEAR(v.Ci, surface + c.x * (background - surface), 1e-12);
  }
}

}  // namespace
