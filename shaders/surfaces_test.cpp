/*
 * Shades one surface element at a time and compares Ci and Oi with values worked out from each
 * shader's formula. The usual path is placeElement() for the geometry, then colours, lights and,
 * where needed, parameters through instance(), then shade(), which runs defaultOutputs() and
 * evaluate(). placeElement() overwrites I, Cs and Os, so it has to come before a test sets its
 * own. The SurfaceTest fixture prepares the tokens and holds the light list.
 */
#include "shaders/surfaces.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/error.h"
#include "shaders/lights.h"
#include "shaders/test_util.h"

using namespace testutil;

namespace {

// A distant light whose direction towards it makes `degrees` with the
// normal (0, 0, -1) in the x-z plane.
void aimDistant(DistantLight& light, double degrees) {
  // The direction back to the light is from - to = (sin a, 0, -cos a), whose dot product with the
  // normal (0, 0, -1) is cos a. At 30 degrees it is (0.5, 0, -0.866).
  double a = radians(degrees);
  light.from = Point(0, 0, 0);
  light.to = Point(-std::sin(a), 0, std::cos(a));
}

class SurfaceTest : public ::testing::Test {
 protected:
  // Runs before each test body, ahead of the surface constructors that use the predefined tokens.
  void SetUp() override { initQuark(); }
  // Holds addresses of lights local to a test body. Each test gets a new fixture, so no light
  // carries over to the next one.
  List<Light*> lights;
};

TEST_F(SurfaceTest, ConstantIsOpacityTimesColour) {
  ConstantSurface sf(nullptr);
  placeElement(sf);
  sf.Cs = Color(1, 0.5, 0);
  sf.Os = Color(0.5, 0.5, 0.5);
  shade(sf);
  EXPECT_EQ(sf.Ci, Color(0.5, 0.25, 0));
  EXPECT_EQ(sf.Oi, Color(0.5, 0.5, 0.5));
  // Lights change nothing.
  OmniLight omni(nullptr);
  omni.from = Point(0, 0, 4);
  lights.add(&omni);
  sf.fLights = &lights;
  shade(sf);
  EXPECT_EQ(sf.Ci, Color(0.5, 0.25, 0));
}

TEST_F(SurfaceTest, DiffuseFollowsTheCosineLaw) {
  DiffuseSurface sf(nullptr);
  placeElement(sf);
  sf.Cs = Color(1, 0.5, 0.25);
  sf.Os = Color(0.8, 0.8, 0.8);
  DistantLight light(nullptr);
  lights.add(&light);
  sf.fLights = &lights;
  for (double degrees : {0.0, 30.0, 60.0, 75.0, 89.0, 91.0, 135.0}) {
    aimDistant(light, degrees);
    SCOPED_TRACE(degrees);
    shade(sf);
    // Past 90 degrees the light is behind the surface and the cosine would be negative, so black
    // is expected at 91 and 135.
    double c = degrees < 90 ? std::cos(radians(degrees)) : 0.0;
    EXPECT_COLOR_NEAR(sf.Ci, Color(0.8 * c, 0.4 * c, 0.2 * c), 1e-12);
    EXPECT_EQ(sf.Oi, sf.Os);
  }
}

TEST_F(SurfaceTest, DiffuseUnderAnAmbientLightIsColourTimesKa) {
  DiffuseSurface sf(nullptr);
  placeElement(sf);
  sf.Cs = Color(0.5, 1, 0.2);
  sf.Os = Color(1, 0.5, 1);
  double ka = 0.3;
  // Only ka is passed, so kd keeps its default of 1. The expected colour still has no diffuse
  // part, as an ambient light adds nothing to diffuse(): red is 0.5 * 1 * 0.3 = 0.15.
  sf.instance(uniformArgs({kTokKa}, {&ka}));
  AmbientLight amb(nullptr);
  lights.add(&amb);
  sf.fLights = &lights;
  shade(sf);
  EXPECT_COLOR_NEAR(sf.Ci, Color(0.15, 0.15, 0.06), 1e-15);
}

TEST_F(SurfaceTest, PlasticHighlightHasExponentEightyAndPeaksAtTheMirror) {
  PlasticSurface sf(nullptr);
  placeElement(sf);
  double zero = 0, one = 1;
  // With ka and kd at 0, and Cs, Os and specularcolor white, Ci.r is the bare value of specular().
  sf.instance(uniformArgs({kTokKa, kTokKd, kTokKs}, {&zero, &zero, &one}));
  DistantLight light(nullptr);
  aimDistant(light, 30);  // towards the light: 30 degrees on the +x side
  lights.add(&light);
  sf.fLights = &lights;
  // The viewer at alpha degrees on the -x side: the mirror is alpha = 30,
  // where the half vector meets the normal; elsewhere it is (30 - alpha) / 2
  // away from it.
  double peak = -1;
  for (double alpha : {10.0, 20.0, 25.0, 29.0, 30.0, 31.0, 35.0, 50.0}) {
    double a = radians(alpha);
    sf.I = Point(std::sin(a), 0, std::cos(a));  // from the eye to P
    shade(sf);
    // At alpha = 10 the half vector is 10 degrees off the normal, giving cos(10)^80, about 0.29.
    // The exponent 80 belongs to the default roughness of 0.1, so changing that default breaks
    // this test.
    double expected = std::pow(std::cos(radians(30 - alpha) / 2), 80);
    EXPECT_NEAR(sf.Ci.r, expected, 1e-12) << alpha;
    if (alpha == 30.0) peak = sf.Ci.r;
  }
  EXPECT_NEAR(peak, 1.0, 1e-12);
}

TEST_F(SurfaceTest, PlasticCombinesDiffuseAndHighlight) {
  PlasticSurface sf(nullptr);
  placeElement(sf);
  sf.Cs = Color(1, 0, 0);
  sf.Os = Color(0.5, 0.5, 0.5);
  // A blue highlight on a red surface puts the two terms in separate channels: red holds ambient
  // and diffuse, blue the highlight alone.
  double highlight[3] = {0, 0, 1};
  sf.instance(uniformArgs({kTokSpecularcolor}, {highlight}));
  DistantLight light(nullptr);
  aimDistant(light, 0);  // head-on light, head-on view: highlight 1
  AmbientLight amb(nullptr);
  amb.intensity = 0.2;
  lights.add(&light);
  lights.add(&amb);
  sf.fLights = &lights;
  shade(sf);
  // Os (Cs (1 * 0.2 + 0.5 * 1) + 0.5 * (0, 0, 1) * 1)
  EXPECT_COLOR_NEAR(sf.Ci, Color(0.35, 0, 0.25), 1e-12);
}

TEST_F(SurfaceTest, MetalIsHighlightOnlyAndReflectMetalWithoutMapMatchesIt) {
  MetalSurface metal(nullptr);
  ReflectMetalSurface reflect(nullptr);
  placeElement(metal);
  placeElement(reflect);
  metal.Cs = reflect.Cs = Color(1, 0.5, 0.25);
  DistantLight light(nullptr);
  aimDistant(light, 20);
  lights.add(&light);
  metal.fLights = reflect.fLights = &lights;
  double a = radians(20);
  // Light and viewer sit 20 degrees either side of the normal, so the half vector is the normal,
  // specular() is 1 and Ci equals Cs.
  metal.I = reflect.I = Point(std::sin(a), 0, std::cos(a));  // mirror view
  shade(metal);
  shade(reflect);
  EXPECT_COLOR_NEAR(metal.Ci, Color(1, 0.5, 0.25), 1e-12);
  // A tolerance of 0 demands equal values, so the branch without a map may not disturb even the
  // last bit.
  EXPECT_COLOR_NEAR(reflect.Ci, metal.Ci, 0);
}

// Global because the error handler is a plain function and cannot capture a local.
std::vector<std::string> gReports;
void collect(TsyLong, TsyLong, char const* m) { gReports.push_back(m ? m : ""); }

TEST_F(SurfaceTest, MissingMapsLeaveTheUnmappedResult) {
  // textureplastic with a map that is not found multiplies by white;
  // reflectmetal with one adds black. Each name is reported once.
  setErrorHandler(kSeverityError, collect);
  gReports.clear();
  PlasticSurface plain(nullptr);
  TexturePlasticSurface textured(nullptr);
  MetalSurface metal(nullptr);
  ReflectMetalSurface mirror(nullptr);
  char const* tex = "surface-test-missing.tx";
  char const* env = "surface-test-missing.env";
  // Each value is passed by address, so a string parameter takes the address of the char pointer,
  // not the pointer itself.
  textured.instance(uniformArgs({kTokTexturename}, {&tex}));
  mirror.instance(uniformArgs({kTokTexturename}, {&env}));
  EXPECT_STREQ(textured.texturename.text(), tex);
  DistantLight light(nullptr);
  aimDistant(light, 40);
  lights.add(&light);
  Surface* all[] = {&plain, &textured, &metal, &mirror};
  for (Surface* sf : all) {
    placeElement(*sf);
    sf->Cs = Color(0.2, 0.6, 1);
    sf->fLights = &lights;
    sf->I = Point(std::sin(radians(35)), 0, std::cos(radians(35)));
    shade(*sf);
    // The second shading repeats the lookup of the missing map. The count of two reports below
    // fails if a name is reported again.
    shade(*sf);
  }
  EXPECT_COLOR_NEAR(textured.Ci, plain.Ci, 0);
  EXPECT_COLOR_NEAR(mirror.Ci, metal.Ci, 0);
  // Rules out a comparison of black with black, which would let the equalities above hold for
  // nothing.
  EXPECT_GT(plain.Ci.b, 0.0);
  // Put back before the ASSERT, which leaves the function on failure and would otherwise keep
  // collect() installed for later tests.
  setErrorHandler(kSeverityError, kActionPrint);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0], std::string(tex) + ": map file not found");
  EXPECT_EQ(gReports[1], std::string(env) + ": map file not found");
}

TEST_F(SurfaceTest, ShowstShowsTextureCoordinatesAndRunsNoLights) {
  // Counts both entry points of a light, so running it either way would show up in calls.
  class CountingLight : public Light {
   public:
    CountingLight() : Light(nullptr) {}
    double illuminate(Point const&, Point const&, double, TsyLong) override {
      ++calls;
      return 1;
    }
    void evaluate() override { ++calls; }
    int calls = 0;
  } counting;
  ShowstSurface sf(nullptr);
  placeElement(sf);
  lights.add(&counting);
  sf.fLights = &lights;
  sf.s = 0.25;
  sf.t = 0.75;
  // An opacity other than 1 shows that neither output depends on Os.
  sf.Os = Color(0.1, 0.2, 0.3);
  shade(sf);
  EXPECT_EQ(sf.Ci, Color(0.25, 0.75, 0));
  EXPECT_EQ(sf.Oi, Color(1, 1, 1));
  EXPECT_EQ(counting.calls, 0);
}

}  // namespace
