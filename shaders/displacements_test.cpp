#include "shaders/displacements.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>

#include "common/map.h"
#include "common/map_test_util.h"
#include "common/mathfn.h"
#include "shaders/registry.h"
#include "shaders/test_util.h"

using namespace testutil;

namespace {

class DisplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    registerShaders();
  }
  // A point of a piece whose normal has the given length.
  static void place(Geometry& g, double normalLength) {
    g.P = Point(1, 2, 5);
    g.N = g.Ng = Point(0, 0, -normalLength);
    g.dPdu = Point(1, 0, 0);
    g.dPdv = Point(0, 1, 0);
    g.s = g.t = 0.5;
    g.du = g.dv = 0;
    g.dsdu = g.dtdv = 1;
    g.dtdu = g.dsdv = 0;
  }
};

TEST_F(DisplacementTest, BumpyMovesAlongTheUnitNormalWhateverItsLength) {
  std::string in = maptest::tempFile("bumpy.tif"), map = maptest::tempFile("bumpy.tx");
  maptest::writeGrey(in, 4, 4, 51);  // height 0.2
  TsyLong clamp = kWrapClamp;
  unsigned tokens[2] = {kTokSwrap, kTokTwrap};
  void* values[2] = {&clamp, &clamp};
  TextureMap(map.c_str()).make(in.c_str(), 2, tokens, values);
  for (double length : {1.0, 0.25, 1.0 / 16}) {  // the normal of a piece split 0, 1, 2 times
    BumpyDisplacement d(nullptr);
    d.amplitude = 2;
    d.texturename = String(map.c_str());
    place(d, length);
    d.evaluate();
    EXPECT_POINT_NEAR(d.P, Point(1, 2, 5 - 0.4), 1e-12);
  }
  BumpyDisplacement none(nullptr);
  place(none, 1);
  none.evaluate();
  EXPECT_EQ(none.P, Point(1, 2, 5));
  Map::forget(map.c_str());
  std::remove(in.c_str());
  std::remove(map.c_str());
}

TEST_F(DisplacementTest, WaveChangesOnlyCameraDepth) {
  Transform* t = makeTransform(Matrix().translate(0.3, 1.7, 2));
  WaveDisplacement d(t);
  for (double x : {0.1, 1.3, 2.9}) {
    place(d, 1);
    d.P = Point(x, 2 * x, 4);
    d.evaluate();
    EXPECT_EQ(d.P.x, x);
    EXPECT_EQ(d.P.y, 2 * x);
  }
  unref(t);
}

TEST_F(DisplacementTest, TerrainRisesAlongTheGeometricNormalAboveSeaLevel) {
  TerranDisplacement high(nullptr), low(nullptr), lower(nullptr);
  high.sealevel = 100;  // no noise sum reaches it
  low.sealevel = -99;
  lower.sealevel = -100;
  for (TerranDisplacement* d : {&high, &low, &lower}) {
    place(*d, 3);
    d->Ng = Point(0, 3, 4);
    d->evaluate();
  }
  EXPECT_EQ(high.P, Point(1, 2, 5));
  Point moved = low.P - Point(1, 2, 5);
  EXPECT_NEAR(dot(normalize(moved), Point(0, 0.6, 0.8)), 1, 1e-12);
  // A sea level one lower lifts the point by 0.04 more.
  EXPECT_NEAR(length(lower.P - Point(1, 2, 5)) - length(moved), 0.04, 1e-12);
}

}  // namespace
