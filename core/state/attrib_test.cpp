/*
 * Drives the attribute setters, mostly through the tsycore calls, and checks what they leave in
 * gAttrib and which reports the fixture recorded. A refused value has to yield one report, with
 * the field left alone or set to a fallback. Further tests follow shaders and lights through
 * reference counts, handles and attribute push and pop. The report list is shared and only() wants
 * exactly one entry, so a test clears the list before it provokes a second report.
 */
#include "core/state/attrib.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/matrix.h"
#include "common/token.h"
#include "core/state/core_fixture_test.h"
#include "core/state/state.h"
#include "shaders/lights.h"
#include "shaders/registry.h"
#include "shaders/shader.h"
#include "shaders/surfaces.h"

namespace {

using AttribTest = CoreTest;

// One row of the table: call runs on freshly reset attributes, and stored then judges gAttrib
// whether or not a report was due. The code is compared only when message is set, so rows without
// a report carry a 0 there.
struct MessageCase {
  char const* what;
  std::function<void()> call;
  long code;
  char const* message;  // null: no report expected
  std::function<bool(Attrib const&)> stored;
};

TEST_F(AttribTest, SettersReportOrStore) {
  static const double identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  // The messages print the codes in decimal: 0x502 shows up as 1282 and 0x605 as 1541. The shading
  // rate is kept as its square root, so a rate of 4 is stored as 2.
  const MessageCase cases[] = {
      {"rate 0", [] { tsycoreShadingRate(0); }, 11, "shading rate 0 too small",
       [](Attrib const& a) { return a.fRootShadingRate == 0.5; }},
      {"rate 4", [] { tsycoreShadingRate(4); }, 0, nullptr,
       [](Attrib const& a) { return a.fRootShadingRate == 2; }},
      {"interpolation", [] { tsycoreShadingModel(0x502); }, 11,
       "unknown shading interpolation 1282",
       [](Attrib const& a) { return a.fShadingModel == 0x500; }},
      {"detail range accepted", [] { gAttrib->detailRange(0, 1, 1, 2); }, 0, nullptr,
       [](Attrib const& a) { return a.fDetailRange[2] == 1 && a.fDetailRange[3] == 2; }},
      {"detail range decreasing", [] { gAttrib->detailRange(1, 0, 2, 3); }, 11,
       "arguments must increase in value",
       [](Attrib const& a) { return a.fDetailRange[0] == 0 && a.fDetailRange[3] == 1e38; }},
      {"detail range negative", [] { gAttrib->detailRange(-1, 0, 2, 3); }, 11,
       "negative number encountered", [](Attrib const& a) { return a.fDetailRange[1] == 0; }},
      {"flatness 0", [] { tsycoreFlatness(0); }, 11, "flatness must be greater than 0",
       [](Attrib const& a) { return a.fFlatness == 0.5; }},
      {"orientation", [] { tsycoreOrientation(0x605); }, 11, "unknown orientation 1541",
       [](Attrib const& a) { return a.fOrientation == 0x600; }},
      {"basis kind", [] { tsycoreBasis(0x802, 0x903); }, 11, "unknown bicubic patch basis 2307",
       [](Attrib const& a) { return a.fUStep == 3 && a.fVStep == 3; }},
      {"basis target", [] { tsycoreBasis(0x803, 0x901); }, 11, "unknown basis application 2051",
       [](Attrib const& a) { return a.fUStep == 3 && a.fVStep == 3; }},
      {"basis step 0", [] { tsycoreCustomBasis(0x800, identity, 0); }, 11,
       "basis step 0 out of range", [](Attrib const& a) { return a.fUStep == 3; }},
      {"custom basis", [] { tsycoreCustomBasis(0x801, identity, 2); }, 0, nullptr,
       [](Attrib const& a) {
         // V takes the new step and the identity matrix while U keeps step 3 and its own first
         // entry of -1, which shows that 0x801 addresses V alone.
         return a.fVStep == 2 && a.fUStep == 3 && a.fVBasis.m[0][0] == 1 &&
                a.fUBasis.m[0][0] == -1;
       }},
      {"backface", [] { tsycoreBackface(1); }, 0, nullptr,
       [](Attrib const& a) { return a.fSides == 1; }},
      {"bound", [] {
         const double b[6] = {-1, 1, -2, 2, 0, 3};
         tsycoreBound(b);
       }, 0, nullptr,
       [](Attrib const& a) {
         return a.fBound.set && a.fBound.ymin == -2 && a.fBound.zmax == 3 &&
                a.fBound.wmin == 1 && a.fBound.wmax == 1;
       }},
  };
  for (MessageCase const& c : cases) {
    SCOPED_TRACE(c.what);
    tsycoreReset();
    clear();
    c.call();
    if (c.message) {
      Report r = only();
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(r.severity, 0xB04);
      EXPECT_EQ(r.message, c.message);
    } else {
      EXPECT_TRUE(reports().empty());
    }
    EXPECT_TRUE(c.stored(*gAttrib));
  }
}

// The rows run without a reset between them, since 0x802 replaces the step and the matrix of both
// directions at once.
TEST_F(AttribTest, BasesByName) {
  struct Case {
    int kind;
    TsyLong step;
    double row3[4];   // the last row of the standard matrix
  };
  const Case cases[] = {
      {0x900, 3, {1, 0, 0, 0}},
      {0x901, 1, {1.0 / 6, 4.0 / 6, 1.0 / 6, 0}},
      {0x101, 1, {0, 1, 0, 0}},
      {0x902, 2, {1, 0, 0, 0}},
      {0x904, 4, {0, 0, 0, 1}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.kind);
    tsycoreBasis(0x802, c.kind);
    EXPECT_EQ(gAttrib->fUStep, c.step);
    EXPECT_EQ(gAttrib->fVStep, c.step);
    // At t = 0 the powers are 0, 0, 0, 1, so the last row alone holds the weights there; for 0x901
    // they are 1/6, 4/6, 1/6 and 0.
    for (int j = 0; j < 4; ++j) {
      EXPECT_DOUBLE_EQ(gAttrib->fUBasis.m[3][j], c.row3[j]);
      EXPECT_DOUBLE_EQ(gAttrib->fVBasis.m[3][j], c.row3[j]);
    }
  }
  // The approximating and interpolating bases reproduce a constant: the
  // weights of any parameter t sum to 1.
  for (int kind : {0x900, 0x901, 0x101}) {
    tsycoreBasis(0x800, kind);
    Matrix const& m = gAttrib->fUBasis;
    // Row i belongs to the power 3 - i, so tv runs from t cubed down to 1; here that is 0.027,
    // 0.09, 0.3 and 1.
    double t = 0.3, tv[4] = {t * t * t, t * t, t, 1}, sum = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) sum += tv[i] * m.m[i][j];
    EXPECT_NEAR(sum, 1, 1e-12) << kind;
  }
}

// 0x602 and 0x603 are resolved against the current transform when the call is made: 0x602 stores
// 0x601 under a positive determinant and 0x600 under a negative one, and 0x603 does the reverse.
// 0x604 flips whatever is stored.
TEST_F(AttribTest, OrientationFollowsTheDeterminant) {
  struct Case {
    double sx;     // scale in x of the current transform
    int code;
    uint16_t expected;
  };
  const Case cases[] = {
      {1, 0x601, 0x601}, {1, 0x602, 0x601}, {-1, 0x602, 0x600},
      {1, 0x603, 0x600}, {-1, 0x603, 0x601},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sx << " " << c.code);
    // Without the reset the scales would pile up, and the -1 of the third row would still mirror
    // the fourth.
    tsycoreReset();
    tsycoreScale(c.sx, 1, 1);
    tsycoreOrientation(c.code);
    EXPECT_EQ(gAttrib->fOrientation, c.expected);
  }
  tsycoreReset();
  tsycoreOrientation(0x604);
  EXPECT_EQ(gAttrib->fOrientation, 0x601);
  tsycoreOrientation(0x604);
  EXPECT_EQ(gAttrib->fOrientation, 0x600);
}

TEST_F(AttribTest, UnknownSurfaceFallsBackToPlasticWithTheGivenParameters) {
  unsigned nosuch = tsycoreQuark("nosuch");
  unsigned ka = 17;
  double value = 0.25;
  void* values[] = {&value};
  Surface* before = gAttrib->fSurface;
  tsycoreSurface(nosuch, 1, &ka, values);
  Report r = only();
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.severity, 0xB02);
  EXPECT_EQ(r.message, "\"nosuch\" surface not supported, using plastic");
  auto* plastic = dynamic_cast<PlasticSurface*>(gAttrib->fSurface);
  ASSERT_NE(plastic, nullptr);
  EXPECT_NE(gAttrib->fSurface, before);
  EXPECT_EQ(plastic->ka, 0.25);
  EXPECT_EQ(plastic->fRefCount, 1u);
}

TEST_F(AttribTest, UnknownLightFallsBackToOmni) {
  unsigned nosuch = tsycoreQuark("nolight");
  void* handle = tsycoreLightSource(nosuch, 0, nullptr, nullptr);
  Report r = only();
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.severity, 0xB02);
  EXPECT_EQ(r.message, "\"nolight\" light not supported, using omni");
  ASSERT_NE(handle, nullptr);
  // dynamic_cast cannot start from a void pointer, so the handle is first turned back into a Light
  // pointer.
  EXPECT_NE(dynamic_cast<OmniLight*>(static_cast<Light*>(handle)), nullptr);
  EXPECT_NE(gAttrib->fLights.find(static_cast<Light*>(handle)), nullptr);
}

// A volume that counts its instances, to see the attribute sets release it.
int gLiveVolumes = 0;
struct CountedVolume : Volume {
  explicit CountedVolume(Transform* t) : Volume(t) { ++gLiveVolumes; }
  ~CountedVolume() override { --gLiveVolumes; }
};
Shader* makeCountedVolume(Transform* t) { return new CountedVolume(t); }

TEST_F(AttribTest, AtmosphereAndDisplacementNoneOrUnknown) {
  unsigned counted = tsycoreQuark("countedvolume");
  registerShaders();
  registerVolume(counted, makeCountedVolume);
  tsycoreAtmosphere(counted, 0, nullptr, nullptr);
  ASSERT_NE(gAttrib->fAtmosphere, nullptr);
  // The pushed set shares the volume instead of making another, hence the count of 2; the pop
  // gives one hold back and the volume lives on.
  tsycoreAttributePush();
  EXPECT_EQ(gAttrib->fAtmosphere->fRefCount, 2u);
  tsycoreAttributePop();
  EXPECT_EQ(gLiveVolumes, 1);
  // Token 0 takes the atmosphere away without a report. That drops the last hold, so the
  // destructor runs at once and the count returns to 0.
  tsycoreAtmosphere(0, 0, nullptr, nullptr);
  EXPECT_EQ(gAttrib->fAtmosphere, nullptr);
  EXPECT_EQ(gLiveVolumes, 0);
  EXPECT_TRUE(reports().empty());
  unsigned nosuch = tsycoreQuark("nofog");
  tsycoreAtmosphere(nosuch, 0, nullptr, nullptr);
  EXPECT_EQ(only().message, "unknown atmosphere nofog");
  clear();
  tsycoreDisplacement(nosuch, 0, nullptr, nullptr);
  EXPECT_EQ(only().message, "unknown displacement nofog");
  EXPECT_EQ(gAttrib->fDisplacement, nullptr);
}

int count(List<Light*> const& lights) {
  int n = 0;
  for (ListIterator<Light*> it(lights); it; ++it) ++n;
  return n;
}

TEST_F(AttribTest, LightSwitch) {
  void* a = tsycoreLightSource(25, 0, nullptr, nullptr);
  void* b = tsycoreLightSource(26, 0, nullptr, nullptr);
  EXPECT_EQ(count(gAttrib->fLights), 2);
  tsycoreLightSwitch(a, 1);
  EXPECT_EQ(count(gAttrib->fLights), 2);   // already on: one entry
  tsycoreLightSwitch(a, 0);
  EXPECT_EQ(count(gAttrib->fLights), 1);
  EXPECT_EQ(gAttrib->fLights.find(static_cast<Light*>(a)), nullptr);
  // Leaves the set clean, so that the mark made by the next switch can be seen.
  sharedAttrib();
  EXPECT_TRUE(gAttrib->isClean());
  tsycoreLightSwitch(a, 0);   // not on: nothing changes but the mark
  EXPECT_EQ(count(gAttrib->fLights), 1);
  EXPECT_FALSE(gAttrib->isClean());
  EXPECT_TRUE(reports().empty());
  // The address of a plain int is a handle that was never handed out, so the call has to refuse it
  // and leave the light list alone.
  int notALight = 0;
  tsycoreLightSwitch(&notALight, 1);
  Report r = only();
  EXPECT_EQ(r.code, 13);
  EXPECT_EQ(r.message, "unknown light handle");
  EXPECT_EQ(count(gAttrib->fLights), 1);
  (void)b;
}

// The handle of a light made inside the scene stops being known at tsycoreSceneEnd, so it is
// refused just like a foreign pointer and adds nothing to the list.
TEST_F(AttribTest, LightOfAClosedWorldIsUnknown) {
  tsycoreSceneBegin();
  void* light = tsycoreLightSource(25, 0, nullptr, nullptr);
  tsycoreSceneEnd();
  clear();
  tsycoreLightSwitch(light, 1);
  Report r = only();
  EXPECT_EQ(r.code, 13);
  EXPECT_EQ(r.message, "unknown light handle");
  EXPECT_EQ(count(gAttrib->fLights), 0);
}

TEST_F(AttribTest, CopiesKeepLightOrderAndHoldShaders) {
  void* a = tsycoreLightSource(25, 0, nullptr, nullptr);
  void* b = tsycoreLightSource(26, 0, nullptr, nullptr);
  void* c = tsycoreLightSource(24, 0, nullptr, nullptr);
  Surface* s = gAttrib->fSurface;
  uint32_t before = s->fRefCount;
  {
    // The copy lives in an inner block, so its destructor has run, and given back its hold on the
    // surface, before the last check.
    Attrib copy(*gAttrib);
    EXPECT_EQ(s->fRefCount, before + 1);
    EXPECT_EQ(copy.fRefs, 0u);
    // A new light goes to the front of the list, so the one made last comes first, and the copy
    // has to keep that order.
    ListIterator<Light*> it(copy.fLights);
    EXPECT_EQ(*it++, c);
    EXPECT_EQ(*it++, b);
    EXPECT_EQ(*it++, a);
    EXPECT_FALSE(it);
  }
  EXPECT_EQ(s->fRefCount, before);
}

TEST_F(AttribTest, RefusedInsideAnObjectDefinition) {
  tsycoreObjectBegin();
  clear();
  const double red[3] = {1, 0, 0};
  tsycoreColor(red);
  Report r = only();
  EXPECT_EQ(r.code, 7);
  EXPECT_EQ(r.message, "");
  // Storing red would have set g to 0, so a 1 shows that the color was left alone.
  EXPECT_EQ(gAttrib->fColor.g, 1);
  tsycoreObjectEnd();
}

}  // namespace
