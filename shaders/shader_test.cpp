/*
 * Tests the shader base classes through concrete surfaces and lights, mostly built on the stack
 * and often without a transform. The cases cover starting values, the reference held on the
 * transform, parameter binding and the conversions between spaces. Expected results are small
 * enough to work out by hand. Two tests change process-wide state, the camera matrix and the error
 * handler, and set it again before they end.
 */
#include "shaders/shader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "common/error.h"
#include "shaders/lights.h"
#include "shaders/surfaces.h"
#include "shaders/test_util.h"

using namespace testutil;

namespace {

// The token table must be ready before a test declares names.
class ShaderBaseTest : public ::testing::Test {
 protected:
  void SetUp() override { initQuark(); }
};

// Exposes the protected space conversions.
class SpaceProbe : public Surface {
 public:
  using Surface::Surface;
  using Shader::ntransform;
  using Shader::transform;
  using Shader::vtransform;
};

TEST_F(ShaderBaseTest, SurfaceOutputsStartBlackAndDefaultToOpaqueBlack) {
  ConstantSurface sf(nullptr);
  // Construction leaves the opacity at zero, and only defaultOutputs() makes it one, so the two
  // states are checked separately.
  EXPECT_EQ(sf.Ci, Color(0, 0, 0));
  EXPECT_EQ(sf.Oi, Color(0, 0, 0));
  EXPECT_EQ(sf.Cs, Color(0, 0, 0));
  EXPECT_EQ(sf.fRefCount, 0u);
  EXPECT_EQ(sf.fLights, nullptr);
  sf.defaultOutputs();
  EXPECT_EQ(sf.Ci, Color(0, 0, 0));
  EXPECT_EQ(sf.Oi, Color(1, 1, 1));
}

// The geometric inputs start at zero even in storage that held other bytes:
// nothing a surface reads before the renderer binds a grid is left unset.
TEST_F(ShaderBaseTest, GeometricInputsStartAtZero) {
  // Raw bytes carry no alignment of their own, so alignas is needed before an object may be built
  // in them.
  alignas(ConstantSurface) unsigned char storage[sizeof(ConstantSurface)];
  // The pattern is nonzero in every byte, so a member that the constructor skips cannot pass for
  // zero by chance.
  std::memset(storage, 0x5a, sizeof storage);
  ConstantSurface* sf = new (storage) ConstantSurface(nullptr);
  Point const zero(0, 0, 0);
  for (Point const* p : {&sf->P, &sf->dPdu, &sf->dPdv, &sf->N, &sf->dNdu, &sf->dNdv, &sf->Ng,
                         &sf->E, &sf->I, &sf->L})
    EXPECT_EQ(*p, zero);
  for (double x : {sf->u, sf->v, sf->du, sf->dv, sf->s, sf->t, sf->dsdu, sf->dtdu, sf->dsdv,
                   sf->dtdv})
    EXPECT_EQ(x, 0.0);
  // The object was built in place, so its destructor is called by hand; delete would try to free
  // stack memory.
  sf->~ConstantSurface();

  alignas(OmniLight) unsigned char lightStorage[sizeof(OmniLight)];
  std::memset(lightStorage, 0x5a, sizeof lightStorage);
  OmniLight* light = new (lightStorage) OmniLight(nullptr);
  // P is left out because the light's constructor computes it from shader space.
  for (Point const* p : {&light->dNdu, &light->dNdv, &light->E, &light->L, &light->Ps,
                         &light->Ps0, &light->Ps1, &light->Ps2, &light->Ps3})
    EXPECT_EQ(*p, zero);
  for (double x : {light->dsdu, light->dtdu, light->dsdv, light->dtdv}) EXPECT_EQ(x, 0.0);
  light->~OmniLight();
}

TEST_F(ShaderBaseTest, LightSitsAtTheOriginOfShaderSpace) {
  struct Case {
    Matrix m;
    Point expected;
  };
  Matrix moved;
  moved.translate(1, 2, 3);
  Matrix turnedAndMoved;
  turnedAndMoved.translate(1, 2, 3);
  turnedAndMoved.rotate(90, 0, 0, 1);  // applied first: the origin stays put
  Case const cases[] = {{Matrix(), Point(0, 0, 0)},
                        {moved, Point(1, 2, 3)},
                        {turnedAndMoved, Point(1, 2, 3)}};
  for (Case const& c : cases) {
    // Each case gets its own transform, since the light reads the matrix once, during
    // construction.
    Transform* t = makeTransform(c.m);
    AmbientLight light(t);
    EXPECT_POINT_NEAR(light.P, c.expected, 1e-12);
    EXPECT_EQ(light.N, Point(0, 0, 0));
    EXPECT_EQ(light.du, 0.0);
    light.defaultOutputs();
    EXPECT_EQ(light.Cl, Color(0, 0, 0));
    EXPECT_EQ(light.Ol, Color(1, 1, 1));
    // Drops the test's reference while the light still holds one; the light releases it at the end
    // of the iteration.
    unref(t);
  }
}

TEST_F(ShaderBaseTest, ShaderHoldsOneReferenceToItsTransform) {
  Transform* t = makeTransform();
  {
    DiffuseSurface a(t);
    // makeTransform starts with one reference and each shader adds one, giving 2 and then 3.
    // Leaving the block destroys both shaders and returns the count to 1.
    EXPECT_EQ(t->fRefCount, 2u);
    PlasticSurface b(t);
    EXPECT_EQ(t->fRefCount, 3u);
  }
  EXPECT_EQ(t->fRefCount, 1u);
  // A marked transform held only by a shader goes with it (checked by the
  // leak checker of the sanitizer build).
  t->markDirty();
  // The count rises to 2 here and falls to 1 with the unref, so the shader is the last holder when
  // it is deleted.
  Shader* last = new PlasticSurface(t);
  unref(t);
  ASSERT_EQ(last->fTransform->fRefCount, 1u);
  delete last;
}

TEST_F(ShaderBaseTest, InstanceAppliesOnlyBoundUniformValues) {
  PlasticSurface sf(nullptr);
  double ka = 0.25, roughness = 0.5, unrelated = 7;
  double highlight[3] = {0.1, 0.2, 0.3};
  // Tokens and value pointers pair up by position; the colour points to three doubles, the others
  // to one. Intensity is not bound by this surface and must be ignored.
  ArgList args = uniformArgs({kTokKa, kTokRoughness, kTokSpecularcolor, kTokIntensity},
                             {&ka, &roughness, highlight, &unrelated});
  sf.instance(args);
  EXPECT_EQ(sf.ka, 0.25);
  EXPECT_EQ(sf.roughness, 0.5);
  EXPECT_EQ(sf.specularcolor, Color(0.1, 0.2, 0.3));
  EXPECT_EQ(sf.kd, 0.5);  // not given: default kept
  EXPECT_EQ(sf.ks, 0.5);
}

TEST_F(ShaderBaseTest, InterpolateLeavesBuiltInParametersAlone) {
  PlasticSurface sf(nullptr);
  // A varying "ka" and a varying "s" with four corner values each.
  unsigned varyingKa = declare("shader-test-varying-ka", kClassVary, kTypeFloat);
  double corners[4] = {0.1, 0.2, 0.3, 0.4};
  ArgList args = uniformArgs({varyingKa, kTokS}, {corners, corners});
  // Bilinear interpolation at the centre averages the corners: (0.1 + 0.2 + 0.3 + 0.4) / 4 = 0.25.
  // That differs from all the defaults checked below, so a stray write would show.
  sf.interpolate(0.5, 0.5, args);
  EXPECT_EQ(sf.ka, 1.0);
  EXPECT_EQ(sf.kd, 0.5);
  EXPECT_EQ(sf.roughness, 0.1);
}

TEST_F(ShaderBaseTest, SpaceConversionsFromShaderSpace) {
  Matrix m;
  m.translate(1, 2, 3);
  m.rotate(90, 0, 0, 1);
  Transform* t = makeTransform(m);
  SpaceProbe sp(t);
  // World and camera coincide while gWorldToCamera is the identity.
  EXPECT_POINT_NEAR(sp.transform(kSpaceWorld, Point(0, 0, 0)), Point(1, 2, 3), 1e-12);
  // The rotation acts first and takes (1, 0, 0) to (0, 1, 0); the move then gives (1, 3, 3). The
  // vector on the next line gets the rotation alone.
  EXPECT_POINT_NEAR(sp.transform(kSpaceWorld, Point(1, 0, 0)), Point(1, 3, 3), 1e-12);
  EXPECT_POINT_NEAR(sp.vtransform(kSpaceWorld, Point(1, 0, 0)), Point(0, 1, 0), 1e-12);
  EXPECT_POINT_NEAR(sp.ntransform(kSpaceWorld, Point(0, 0, 1)), Point(0, 0, 1), 1e-12);
  // Into the camera's space when the camera is moved.
  Matrix saved = gWorldToCamera;
  gWorldToCamera = Matrix();
  gWorldToCamera.translate(0, 0, 5);
  // The shader's origin lies at (1, 2, 3) in camera space. The camera matrix adds 5 to a world z,
  // so going back to the world subtracts it: 3 - 5 = -2.
  EXPECT_POINT_NEAR(sp.transform(kSpaceShader, kSpaceWorld, Point(0, 0, 0)), Point(1, 2, -2),
                    1e-12);
  // The matrix is global, so later tests would see the moved camera if it were not restored.
  gWorldToCamera = saved;
  unref(t);
}

int gUnknownSpaceReports = 0;
// Counts the reports instead of printing them, so the test can tell that the unknown space was
// noticed.
void countReports(TsyLong, TsyLong, char const*) { ++gUnknownSpaceReports; }

TEST_F(ShaderBaseTest, UnknownSpaceLeavesTheValueUnchanged) {
  Transform* t = makeTransform();
  SpaceProbe sp(t);
  unsigned foo = declare("shader-test-foo", kClassNone, kTypeNone);  // never marked
  setErrorHandler(kSeverityError, countReports);
  Point p(1, 2, 3);
  // The unknown space is tried as source, as target, and as target from shader space, once for
  // each sort of value.
  EXPECT_EQ(sp.transform(foo, kSpaceWorld, p), p);
  EXPECT_EQ(sp.vtransform(kSpaceWorld, foo, p), p);
  EXPECT_EQ(sp.ntransform(foo, p), p);
  setErrorHandler(kSeverityError, kActionPrint);
  // Three conversions must give at least three reports; the lower bound leaves room for more than
  // one per conversion.
  EXPECT_GE(gUnknownSpaceReports, 3);
  unref(t);
}

}  // namespace
