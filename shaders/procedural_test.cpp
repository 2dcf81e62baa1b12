#include "shaders/procedural.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/mathfn.h"
#include "shaders/lights.h"
#include "shaders/registry.h"
#include "shaders/test_util.h"

using namespace testutil;

namespace {

class ProceduralTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    registerShaders();
    ambientLight.intensity = 1;
    lights.add(&ambientLight);
  }
  // Places the element at an integer lattice point (where every octave of
  // noise is exactly 0.5) with one ambient light of intensity 1.
  void at(Surface& sf, Point const& p) {
    placeElement(sf);
    sf.P = p;
    sf.fLights = &lights;
  }
  AmbientLight ambientLight{nullptr};
  List<Light*> lights;
};

TEST_F(ProceduralTest, StarfieldLightsOnlyWhereNoisePeaks) {
  StarfieldSurface dark(nullptr), wide(nullptr);
  at(dark, Point(3, 1, 2));
  shade(dark);
  EXPECT_EQ(dark.Ci, Color(0, 0, 0));  // noise 0.5 is not above 0.99
  EXPECT_EQ(dark.Oi, Color(1, 1, 1));
  wide.pswidth = 1;
  wide.intensity = 2;
  at(wide, Point(3, 1, 2));
  shade(wide);
  // smoothstep(0, 1, 0.5) = 0.5: 2 * 0.5 * 0.5.
  EXPECT_COLOR_NEAR(wide.Ci, Color(0.5, 0.5, 0.5), 1e-12);
}

TEST_F(ProceduralTest, CloudWithoutOctavesIsSkyAndManyOctavesStayFinite) {
  CloudSurface none(nullptr);
  none.octaves = 0;
  at(none, Point(0.3, 0.7, 0.1));
  shade(none);
  EXPECT_EQ(none.Ci, none.skycolor);
  // 40 doublings of the integer frequency wrap it; nothing is undefined.
  CloudSurface many(nullptr);
  many.octaves = 40;
  many.omega = 0.5;
  at(many, Point(0.3, 0.7, 0.1));
  shade(many);
  EXPECT_TRUE(std::isfinite(many.Ci.r));
  EXPECT_EQ(many.Oi, Color(1, 1, 1));
}

TEST_F(ProceduralTest, TerranSeaAtTheLattice) {
  // At a lattice point every octave is 0: sum 0 (at sea level), latitude
  // (|nz| + 0) 0.95 = 0.95, not above 0.95: open sea (0.1, 0.2, 0.5),
  // lit by 0.5 of the ambient light.
  TerranSurface sf(nullptr);
  at(sf, Point(0, 0, 5));
  sf.Os = Color(1, 0.5, 1);
  shade(sf);
  EXPECT_COLOR_NEAR(sf.Ci, Color(0.05, 0.05, 0.25), 1e-12);
}

TEST_F(ProceduralTest, PlankFromAfarUsesItsAverages) {
  PlankSurface sf(nullptr);
  at(sf, Point(0, 0, 5));
  sf.s = 0.3;
  sf.t = 0.6;
  sf.du = sf.dv = 1;
  sf.dsdu = sf.dtdv = 10;  // elements far wider than a plank
  sf.ks = 0;
  shade(sf);
  double ss = 0.3 * 19.6078431372549;
  double whichrow = std::floor(ss);
  double tt = 0.6 * 1.3315579227696406 + 10 * (2 * noise(whichrow + 0.5) - 1);
  double whichplank = std::floor(tt) + 20 * whichrow;
  Color wood = lerp(0.4875, sf.lightwood, sf.darkwood) * (0.8 * noise(whichplank + 0.5) + 0.6);
  double groovy = 0.9803921568627451 * 0.9986684420772304;
  Color Ct = lerp(groovy, Color(0.05, 0.04, 0.015), wood);
  EXPECT_COLOR_NEAR(sf.Ci, Ct * sf.ka, 1e-12);  // ambient 1, no other light
}

TEST_F(ProceduralTest, CloudsOpacityFollowsTheOffset) {
  CloudsSurface clear(nullptr), thick(nullptr);
  clear.offset = -10;  // no sum of octaves reaches 10
  at(clear, Point(0.2, 0.4, 0.6));
  shade(clear);
  EXPECT_EQ(clear.Oi, Color(0, 0, 0));
  EXPECT_EQ(clear.Ci, Color(0, 0, 0));
  thick.offset = 1e9;  // (sum + offset) / (offset + 1) is within 1e-8 of 1
  at(thick, Point(0.2, 0.4, 0.6));
  thick.Os = Color(0.5, 0.5, 0.5);
  shade(thick);
  EXPECT_COLOR_NEAR(thick.Oi, Color(0.5, 0.5, 0.5), 1e-8);
  EXPECT_COLOR_NEAR(thick.Ci, 0.5 * thick.Oi, 1e-8);  // 0.5 ambient
}

TEST_F(ProceduralTest, PatternsStayFixedToTheObject) {
  // The same object point, moved by the shader's transform, shades alike.
  Transform* moved = makeTransform(Matrix().translate(2, -1, 3));
  struct Pair {
    Surface* still;
    Surface* carried;
  };
  WoodSurface w0(nullptr), w1(moved);
  MarbleSurface m0(nullptr), m1(moved);
  BellySurface b0(nullptr), b1(moved);
  ShellSurface s0(nullptr), s1(moved);
  BeachSurface e0(nullptr), e1(moved);
  Pair const pairs[] = {{&w0, &w1}, {&m0, &m1}, {&b0, &b1}, {&s0, &s1}, {&e0, &e1}};
  Point const p(0.37, 0.21, -0.13);
  for (Pair const& pr : pairs) {
    at(*pr.still, p);
    at(*pr.carried, p + Point(2, -1, 3));
    shade(*pr.still);
    shade(*pr.carried);
    EXPECT_COLOR_NEAR(pr.still->Ci, pr.carried->Ci, 1e-9);
  }
  unref(moved);
}

}  // namespace
