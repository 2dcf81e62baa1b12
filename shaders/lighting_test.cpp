#include "shaders/lighting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "shaders/lights.h"
#include "shaders/surfaces.h"
#include "shaders/test_util.h"

using namespace testutil;

namespace {

// A light with a chosen weight and colour that records how it was used.
class ProbeLight : public Light {
 public:
  ProbeLight(double weight, Color colour, Point towardsPoint, short ambient = 0)
      : Light(nullptr), fWeight(weight), fColour(colour), fToPoint(towardsPoint),
        fAmbient(ambient) {}
  short isAmbient() override { return fAmbient; }
  double illuminate(Point const&, Point const&, double, TsyLong) override {
    ++fIlluminated;
    L = fToPoint;
    return fWeight;
  }
  void evaluate() override {
    ++fEvaluated;
    Cl = fColour;
  }
  using Light::coneWeight;
  using Light::solarWeight;

  double fWeight;
  Color fColour;
  Point fToPoint;
  short fAmbient;
  int fIlluminated = 0;
  int fEvaluated = 0;
};

// Exposes the protected lighting sums of a surface.
class SumProbe : public Surface {
 public:
  SumProbe() : Surface(nullptr) {}
  using Surface::ambient;
  using Surface::diffuse;
  using Surface::specular;
};

class LightingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    placeElement(sf);
    sf.fLights = &lights;
  }
  SumProbe sf;
  List<Light*> lights;
};

TEST_F(LightingTest, NoLightsGiveBlack) {
  Point n(0, 0, -1), v(0, 0, -1);
  EXPECT_EQ(sf.ambient(), Color(0, 0, 0));
  EXPECT_EQ(sf.diffuse(n), Color(0, 0, 0));
  EXPECT_EQ(sf.specular(n, v, 0.1), Color(0, 0, 0));
  sf.fLights = nullptr;
  EXPECT_EQ(sf.diffuse(n), Color(0, 0, 0));
  EXPECT_EQ(sf.ambient(), Color(0, 0, 0));
}

TEST_F(LightingTest, WeightMustExceedTheThreshold) {
  // Light straight ahead of the normal: diffuse is weight x colour.
  struct Case {
    double weight;
    double expected;
  };
  Case const cases[] = {{1e-10, 0.0}, {2e-10, 2e-10}, {0.5, 0.5}, {-1.0, 0.0}};
  for (Case const& c : cases) {
    ProbeLight light(c.weight, Color(1, 1, 1), Point(0, 0, 1));
    lights.flush();
    lights.add(&light);
    Color d = sf.diffuse(Point(0, 0, -1));
    EXPECT_EQ(d.r, c.expected) << c.weight;
    EXPECT_EQ(light.fEvaluated, c.expected > 0 ? 1 : 0) << c.weight;
  }
}

TEST_F(LightingTest, LoopGivesEachLightItsInputs) {
  ProbeLight light(1.0, Color(0.5, 0.25, 1), Point(0, 0, 3));
  light.Ol = Color(0.3, 0.3, 0.3);
  lights.add(&light);
  sf.du = 0.2;
  sf.dv = 0.4;
  sf.dPdu = Point(2, 0, 0);
  sf.dPdv = Point(0, 1, 0);
  sf.E = Point(0, 0, -1);
  IlluminanceIterator it(&sf, sf.P, Point(0, 0, -1), kPi / 2, 16);
  ASSERT_TRUE(it.next());
  // hu = (0.2, 0, 0), hv = (0, 0.2, 0) around P = (0, 0, 5).
  EXPECT_POINT_NEAR(light.Ps, Point(0, 0, 5), 0);
  EXPECT_POINT_NEAR(light.Ps0, Point(-0.2, -0.2, 5), 1e-15);
  EXPECT_POINT_NEAR(light.Ps1, Point(0.2, -0.2, 5), 1e-15);
  EXPECT_POINT_NEAR(light.Ps2, Point(-0.2, 0.2, 5), 1e-15);
  EXPECT_POINT_NEAR(light.Ps3, Point(0.2, 0.2, 5), 1e-15);
  EXPECT_EQ(light.E, Point(0, 0, -1));
  EXPECT_EQ(sf.L, Point(0, 0, -3));
  EXPECT_EQ(sf.Cl, Color(0.5, 0.25, 1));
  EXPECT_EQ(sf.Ol, Color(1, 1, 1));  // defaultOutputs ran before evaluate
  EXPECT_FALSE(it.next());
}

TEST_F(LightingTest, AmbientLightsShineOnlyThroughAmbient) {
  ProbeLight amb(1.0, Color(0.2, 0.4, 0.6), Point(0, 0, 1), 1);
  ProbeLight amb2(1.0, Color(0.1, 0.1, 0.1), Point(0, 0, 1), 1);
  ProbeLight direct(1.0, Color(1, 1, 1), Point(0, 0, 1));
  lights.add(&amb);
  lights.add(&direct);
  lights.add(&amb2);
  EXPECT_COLOR_NEAR(sf.ambient(), Color(0.3, 0.5, 0.7), 1e-15);
  EXPECT_EQ(direct.fEvaluated, 0);
  EXPECT_EQ(direct.fIlluminated, 0);
  Color d = sf.diffuse(Point(0, 0, -1));
  EXPECT_EQ(d, Color(1, 1, 1));
  EXPECT_EQ(amb.fIlluminated, 0);
  EXPECT_EQ(amb.fEvaluated, 1);  // only from ambient()
}

TEST_F(LightingTest, PointLightBehindTheSurfaceContributesNothing) {
  // An omni light at distance 2 from P, at an angle to the normal.
  struct Case {
    double degrees;
    bool lit;
  };
  Case const cases[] = {{0, true}, {45, true}, {80, true}, {100, false}, {180, false}};
  for (Case const& c : cases) {
    double a = radians(c.degrees);
    // Light position relative to P along (sin a, 0, -cos a): the normal is -z.
    Point from = sf.P + 2.0 * Point(std::sin(a), 0, -std::cos(a));
    OmniLight omni(nullptr);
    omni.from = from;
    lights.flush();
    lights.add(&omni);
    Color d = sf.diffuse(Point(0, 0, -1));
    Color s = sf.specular(Point(0, 0, -1), Point(0, 0, -1), 0.1);
    double expected = c.lit ? std::cos(a) / 4.0 : 0.0;
    EXPECT_NEAR(d.g, expected, 1e-12) << c.degrees;
    if (!c.lit) {
      EXPECT_EQ(s, Color(0, 0, 0)) << c.degrees;
    }
  }
}

TEST_F(LightingTest, ConeWeightTestsBothCones) {
  ProbeLight probe(0, Color(0, 0, 0), Point(0, 0, 0));
  Point from(0, 0, 0);
  struct Case {
    Point P;          // lit point
    Point laxis;      // light's beam axis
    double langle;    // light's half-angle
    Point saxis;      // surface's axis
    double sangle;    // surface's half-angle
    double expected;
  };
  Case const cases[] = {
      // Inside the beam, light in front of the surface.
      {Point(0, 0, 2), Point(0, 0, 1), radians(30), Point(0, 0, -1), kPi / 2, 1},
      // 40 degrees off a 30 degree beam.
      {Point(std::sin(radians(40)), 0, std::cos(radians(40))), Point(0, 0, 1), radians(30),
       Point(0, 0, -1), kPi / 2, 0},
      // Light behind the surface.
      {Point(0, 0, 2), Point(0, 0, 1), radians(30), Point(0, 0, 1), kPi / 2, 0},
      // A beam of pi never excludes; a surface cone of pi never excludes.
      {Point(0, 0, -2), Point(0, 0, 1), kPi, Point(0, 0, 1), kPi, 1},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(probe.coneWeight(c.P, c.saxis, c.sangle, from, c.laxis, c.langle), c.expected);
    EXPECT_EQ(probe.L, c.P - from);
  }
}

TEST_F(LightingTest, SolarWeightWithoutSpreadIsAllOrNothing) {
  ProbeLight probe(0, Color(0, 0, 0), Point(0, 0, 0));
  Point axis(0, 0, -1);
  struct Case {
    double degrees;  // angle between the axis and the direction towards the light
    double sangle;
    double expected;
  };
  Case const cases[] = {{0, kPi / 2, 1}, {60, kPi / 2, 1}, {89.9, kPi / 2, 1},
                        {90.1, kPi / 2, 0}, {170, kPi / 2, 0}, {20, radians(30), 1},
                        {40, radians(30), 0}};
  for (Case const& c : cases) {
    double a = radians(c.degrees);
    Point towards(std::sin(a), 0, -std::cos(a));
    Point direction = -towards;  // the light travels away from itself
    EXPECT_EQ(probe.solarWeight(Point(0, 0, 0), axis, c.sangle, direction, 0, 16), c.expected)
        << c.degrees;
    if (c.expected > 0) {
      EXPECT_EQ(probe.L, direction);
    }
  }
}

// Directions a hair either side of the cone's edge: the weight must be what
// the angle test itself gives (arc cosine of the cosine against the cone
// angle), however close to the edge, for several cone angles and spreads
// in a row (the limits are worked out once per angle and spread).
TEST_F(LightingTest, SolarWeightAtTheConeEdgeFollowsTheAngle) {
  ProbeLight probe(0, Color(0, 0, 0), Point(0, 0, 0));
  Point axis(0, 0, -1);
  double const sangles[] = {kPi / 2, radians(30), kPi / 2};
  double const offsets[] = {-1e-3, -1e-8, -1e-9, -2e-10, -1e-12, 0,
                            1e-12, 2e-10, 1e-9,  1e-8,   1e-3};
  for (double sangle : sangles) {
    for (double offset : offsets) {
      double a = sangle + offset;
      Point towards(std::sin(a), 0, -std::cos(a));
      Point direction = -towards;
      double cosine = dot(normalize(towards), normalize(axis));
      double angle = std::acos(cosine < -1 ? -1 : (cosine > 1 ? 1 : cosine));
      double expected = angle <= sangle ? 1.0 : 0.0;
      EXPECT_EQ(probe.solarWeight(Point(0, 0, 0), axis, sangle, direction, 0, 16), expected)
          << sangle << " " << offset;
    }
  }
}

TEST_F(LightingTest, SolarWeightSpreadOfPiSeesEverything) {
  ProbeLight probe(0, Color(0, 0, 0), Point(0, 0, 0));
  Point axis(0.6, 0, -0.8);
  EXPECT_EQ(probe.solarWeight(Point(0, 0, 0), axis, 0.1, Point(1, 0, 0), kPi, 16), 1.0);
  EXPECT_EQ(probe.L, -axis);
}

TEST_F(LightingTest, SolarWeightSamplesTheSpreadFromTheSharedSequence) {
  // The light shines straight down (towards it: +y) and the surface's cone
  // is the half-space x >= 0: exactly the samples of the two quadrants with
  // x >= 0 are visible, half of them.
  ProbeLight probe(0, Color(0, 0, 0), Point(0, 0, 0));
  struct Case {
    TsyLong samples;
    int used;  // samples taken: 4 * max(1, ceil(samples / 4))
  };
  Case const cases[] = {{16, 16}, {5, 8}, {1, 4}, {0, 4}};
  for (Case const& c : cases) {
    randomSeed(12345);
    double w = probe.solarWeight(Point(0, 0, 0), Point(1, 0, 0), kPi / 2, Point(0, -1, 0), 0.2,
                                 c.samples);
    int next = randomNext();
    // Two draws per sample.
    randomSeed(12345);
    for (int i = 0; i < 2 * c.used; ++i) randomNext();
    EXPECT_EQ(next, randomNext()) << c.samples;
    EXPECT_EQ(w, 0.5) << c.samples;
  }
}

TEST_F(LightingTest, ReflectDirMirrorsAboutTheFacedNormal) {
  struct Case {
    Point I, N, expected;
  };
  double r = std::sqrt(0.5);
  Case const cases[] = {
      {Point(0, 0, 1), Point(0, 0, -1), Point(0, 0, -1)},
      {Point(1, 0, 1), Point(0, 0, -1), Point(r, 0, -r)},
      // An oblique, unnormalised normal.
      {Point(0, 0, 1), Point(1, 0, -1), Point(1, 0, 0)},
  };
  sf.Ng = Point(0, 0, -1);
  for (Case const& c : cases) EXPECT_POINT_NEAR(sf.reflectDir(c.I, c.N), c.expected, 1e-12);
}

}  // namespace
