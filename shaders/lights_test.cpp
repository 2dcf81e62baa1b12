#include "shaders/lights.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/error.h"
#include "shaders/registry.h"
#include "shaders/test_util.h"

using namespace testutil;

namespace {

// What a surface at Pt whose normal faces the light position `at` receives
// from the light: the weight times Cl, as the light loop computes it.
Color lightAt(Light& light, Point const& Pt, Point const& at) {
  Point axis = normalize(at - Pt);
  double w = light.illuminate(Pt, axis, kPi / 2, 16);
  if (!(w > 1e-10)) return Color(0, 0, 0);
  light.Ps = light.Ps0 = light.Ps1 = light.Ps2 = light.Ps3 = Pt;
  light.defaultOutputs();
  light.evaluate();
  return w * light.Cl;
}

// Independent cubic step between lo and hi.
double step(double lo, double hi, double x) {
  if (x < lo) return 0;
  if (x >= hi) return 1;
  double t = (x - lo) / (hi - lo);
  return t * t * (3 - 2 * t);
}

class LightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    registerShaders();  // declares "shadowname"
  }
};

TEST_F(LightTest, AmbientIsIntensityTimesColour) {
  AmbientLight amb(nullptr);
  double intensity = 0.5;
  double colour[3] = {1, 0.5, 0.2};
  amb.instance(uniformArgs({kTokIntensity, kTokLightcolor}, {&intensity, colour}));
  EXPECT_EQ(amb.isAmbient(), 1);
  amb.defaultOutputs();
  amb.evaluate();
  EXPECT_EQ(amb.Cl, Color(0.5, 0.25, 0.1));
  EXPECT_EQ(amb.illuminate(Point(0, 0, 0), Point(0, 0, 1), kPi / 2, 16), 0.0);
  OmniLight omni(nullptr);
  EXPECT_EQ(omni.isAmbient(), 0);
}

TEST_F(LightTest, OmniFallsOffWithTheSquareOfTheDistance) {
  struct Case {
    Point from;       // parameter, in shader space
    Matrix shader;    // shader space to current space
    Point lit;        // lit point
    double expected;  // received green
  };
  Matrix up;
  up.translate(0, 0, 1);
  Case const cases[] = {
      {Point(0, 0, 0), Matrix(), Point(0, 0, 2), 0.5 / 4},
      {Point(0, 0, 0), Matrix(), Point(3, 0, 4), 0.5 / 25},
      // from (1, 0, 0) in shader space is (1, 0, 1) in the current space.
      {Point(1, 0, 0), up, Point(1, 0, 3), 0.5 / 4},
  };
  for (Case const& c : cases) {
    Transform* t = makeTransform(c.shader);
    OmniLight omni(t);
    double colour[3] = {1, 0.5, 0};
    Point from = c.from;
    omni.instance(uniformArgs({kTokLightcolor, kTokFrom}, {colour, &from}));
    Color got = lightAt(omni, c.lit, omni.from);
    EXPECT_NEAR(got.g, c.expected, 1e-15);
    EXPECT_NEAR(got.r, 2 * c.expected, 1e-15);
    EXPECT_EQ(got.b, 0.0);
    unref(t);
  }
}

TEST_F(LightTest, OmniBehindTheSurfaceGivesNothing) {
  OmniLight omni(nullptr);
  // The surface at (0, 0, 2) faces +z, away from the light at the origin.
  EXPECT_EQ(omni.illuminate(Point(0, 0, 2), Point(0, 0, 1), kPi / 2, 16), 0.0);
  EXPECT_EQ(omni.illuminate(Point(0, 0, 2), Point(0, 0, -1), kPi / 2, 16), 1.0);
}

TEST_F(LightTest, SpotConeAndPenumbraEdges) {
  struct Case {
    double cone, delta, beam;  // parameters in degrees (beam: exponent)
    double degrees;            // angle of the lit point off the beam axis
  };
  Case const cases[] = {
      // Defaults: full beam inside 25 degrees, ramp to 30, dark beyond.
      {30, 5, 2, 0}, {30, 5, 2, 10}, {30, 5, 2, 24.9}, {30, 5, 2, 25.5},
      {30, 5, 2, 27.5}, {30, 5, 2, 29.9}, {30, 5, 2, 30.1}, {30, 5, 2, 60},
      // A wider cone with a wider edge and another falloff exponent.
      {40, 10, 1, 29}, {40, 10, 1, 31}, {40, 10, 1, 35}, {40, 10, 1, 39.5},
      {40, 10, 1, 40.5},
  };
  for (Case const& c : cases) {
    SpotLight spot(nullptr);
    double cone = c.cone, delta = c.delta, beam = c.beam;
    spot.instance(uniformArgs({kTokConeangle, kTokConedeltaangle, kTokBeamdistribution},
                              {&cone, &delta, &beam}));
    EXPECT_NEAR(spot.coneangle, radians(c.cone), 1e-15);
    double a = radians(c.degrees);
    double dist = 2;
    Point lit(dist * std::sin(a), 0, dist * std::cos(a));
    double cosA = std::cos(a);
    double expected = 0;
    if (c.degrees < c.cone) {
      double edge = step(std::cos(radians(c.cone)), std::cos(radians(c.cone - c.delta)), cosA);
      expected = std::pow(cosA, c.beam) / (dist * dist) * edge;
    }
    Color got = lightAt(spot, lit, spot.from);
    EXPECT_NEAR(got.r, expected, 1e-12) << c.cone << " " << c.degrees;
    if (c.degrees < c.cone - c.delta) {
      EXPECT_NEAR(got.r, std::pow(cosA, c.beam) / 4, 1e-12) << "full beam at " << c.degrees;
    }
    if (c.degrees > c.cone) {
      EXPECT_EQ(spot.illuminate(lit, normalize(-lit), kPi / 2, 16), 0.0) << c.degrees;
    }
  }
}

TEST_F(LightTest, SpotPositionsAreCarriedFromShaderSpace) {
  Matrix turn;
  turn.rotate(90, 0, 1, 0);  // the default beam along +z now points along +x
  turn.translate(0, 1, 0);   // applied before the turn: from (0, 0, 0) -> (0, 1, 0)
  Transform* t = makeTransform(turn);
  SpotLight spot(t);
  spot.instance(ArgList());
  EXPECT_POINT_NEAR(spot.from, Point(0, 1, 0), 1e-12);
  EXPECT_POINT_NEAR(spot.fAxis, Point(1, 0, 0), 1e-12);
  Color got = lightAt(spot, Point(2, 1, 0), spot.from);
  EXPECT_NEAR(got.g, 0.25, 1e-12);
  EXPECT_EQ(lightAt(spot, Point(0, 1, 2), spot.from), Color(0, 0, 0));
  unref(t);
}

TEST_F(LightTest, DistantLightsOnlyTheSideFacingIt) {
  Matrix turn;
  turn.rotate(180, 0, 1, 0);  // shines along -z instead
  turn.translate(5, 5, 5);    // a shift moves from and to alike
  struct Case {
    Matrix shader;
    Point normal;
    double expected;
  };
  Case const cases[] = {
      {Matrix(), Point(0, 0, -1), 1}, {Matrix(), Point(0, 0, 1), 0},
      {Matrix(), Point(1, 0, 0.2), 0}, {turn, Point(0, 0, 1), 1},
      {turn, Point(0, 0, -1), 0},
  };
  for (Case const& c : cases) {
    Transform* t = makeTransform(c.shader);
    DistantLight light(t);
    light.instance(ArgList());
    Point Pt(0, 0, 3);
    double w = light.illuminate(Pt, c.normal, kPi / 2, 16);
    EXPECT_EQ(w, c.expected);
    if (w > 0) {
      light.evaluate();
      EXPECT_EQ(light.Cl, Color(1, 1, 1));
      EXPECT_POINT_NEAR(light.L, light.to - light.from, 0);
    }
    unref(t);
  }
}

int gReports = 0;
void countReports(TsyLong, TsyLong, char const*) { ++gReports; }

TEST_F(LightTest, ShadowedLightsWithoutAMapShineUnshadowed) {
  setErrorHandler(kSeverityError, countReports);
  gReports = 0;
  DistantLight plain(nullptr);
  ShadDistantLight shadowed(nullptr);
  SpotLight spot(nullptr);
  ShadSpotLight shadspot(nullptr);
  ShadSpotLight named(nullptr);
  char const* name = "light-test-missing.shd";
  double intensity = 3;
  ArgList none;
  plain.instance(uniformArgs({kTokIntensity}, {&intensity}));
  shadowed.instance(uniformArgs({kTokIntensity}, {&intensity}));
  spot.instance(none);
  shadspot.instance(none);
  named.instance(uniformArgs({gShaderTokens[kShTokShadowname]}, {&name}));
  EXPECT_STREQ(named.shadowname.text(), name);
  Point lit(0.3, 0, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(lightAt(shadowed, lit, Point(0, 0, 0)), lightAt(plain, lit, Point(0, 0, 0)));
    EXPECT_EQ(lightAt(shadowed, lit, Point(0, 0, 0)), Color(3, 3, 3));
    Color s = lightAt(spot, lit, spot.from);
    EXPECT_GT(s.r, 0.0);
    EXPECT_EQ(lightAt(shadspot, lit, shadspot.from), s);
    EXPECT_EQ(lightAt(named, lit, named.from), s);
  }
  setErrorHandler(kSeverityError, kActionPrint);
  EXPECT_EQ(gReports, 1);  // the named map, once
}

}  // namespace
