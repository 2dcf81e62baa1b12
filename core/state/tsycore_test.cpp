/*
 * Checks the core's call interface by what it leaves behind in the shared globals, in files and in
 * the recorded error reports. The tests on the CoreTest fixture issue requests and then read
 * reports() or only(), emptying the record with clear() where an earlier call's report would get
 * in the way. The lifecycle test is a plain TEST that calls tsycoreBegin and tsycoreEnd itself, so
 * it also installs and takes out the error handlers on its own.
 */
#include "core/state/tsycore.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "common/map_test_util.h"
#include "common/matrix.h"
#include "core/render/imageoutput.h"
#include "core/state/core_fixture_test.h"
#include "core/state/option.h"
#include "core/state/state.h"

namespace {

using TsycoreTest = CoreTest;

TEST_F(TsycoreTest, MapRequestsMakeTheirMapsWithoutNestingCheck) {
  std::string const base = ::testing::TempDir() + "tsycore_maps_" + std::to_string(getpid());
  std::string const picture = base + ".tif";
  maptest::writeGrey(picture, 2, 2, 100);
  tsycoreObjectBegin();   // a mode in which every nesting check would refuse
  // Drops anything reported while opening the object, so that the single report expected further
  // down can only come from the map calls.
  clear();
  struct Case {
    char const* suffix;
    char const* description;
    size_t directories;
  };
  // A 2 by 2 picture gives two directories, the picture and its 1 by 1 reduction; the cube has six
  // faces, so 6 * 2 = 12.
  Case const cases[] = {{".tx", "texture diagonal black black", 2},
                        {".bump", "texture diagonal black black", 2},
                        {".sphere", "sphere diagonal black black", 2},
                        {".cube", "cube 90 diagonal black black", 12}};
  std::string const p = picture;
  for (Case const& c : cases) {
    std::string const out = base + c.suffix;
    std::string const kind = c.suffix;
    if (kind == ".tx") tsycoreMakeTexture(p.c_str(), out.c_str(), 0, nullptr, nullptr);
    if (kind == ".bump") tsycoreMakeBump(p.c_str(), out.c_str(), 0, nullptr, nullptr);
    if (kind == ".sphere") tsycoreMakeSphereEnv(p.c_str(), out.c_str(), 0, nullptr, nullptr);
    if (kind == ".cube")
      tsycoreMakeCubeEnv(p.c_str(), p.c_str(), p.c_str(), p.c_str(), p.c_str(), p.c_str(),
                         out.c_str(), 0, nullptr, nullptr);
    std::vector<maptest::Directory> dirs = maptest::readMap(out);
    EXPECT_EQ(dirs.size(), c.directories) << kind;
    if (!dirs.empty()) {
      EXPECT_EQ(dirs[0].description, c.description) << kind;
    }
    std::remove(out.c_str());
  }
  // A picture that is not a depth image of this renderer.
  std::string const shadow = base + ".sm";
  tsycoreMakeShadow(p.c_str(), shadow.c_str(), 0, nullptr, nullptr);
  // ASSERT, because without a report the index on the next line would be out of range. A count of
  // exactly one also shows that the four maps above were made without a report.
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].message, "z-file not created with Tessaly");
  EXPECT_EQ(std::fopen(shadow.c_str(), "r"), nullptr);
  tsycoreObjectEnd();
  std::remove(picture.c_str());
}

TEST_F(TsycoreTest, UnknownObjectHandleIsReportedAfterTheNestingCheck) {
  int notAnObject = 0;
  tsycoreObjectCall(&notAnObject);   // outside the world: refused first
  EXPECT_EQ(only().code, 8);
  clear();
  tsycoreSceneBegin();
  tsycoreObjectCall(&notAnObject);
  Report r = only();
  EXPECT_EQ(r.code, 13);
  EXPECT_EQ(r.message, "unknown object handle");
  tsycoreSceneEnd();
}

TEST_F(TsycoreTest, TransformRequestsPreMultiply) {
  // Translate then rotate: the rotation acts on points first.
  tsycoreTranslate(1, 0, 0);
  tsycoreRotate(90, 0, 0, 1);
  // The turn takes (1, 0, 0) to (0, 1, 0) and the translation then moves it to (1, 1, 0). In the
  // opposite order the result would be (0, 2, 0).
  Point p = Point(1, 0, 0) * gTransform->fMatrix;
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
  static const double twice[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
  tsycoreMultMatrix(twice);
  p = Point(1, 0, 0) * gTransform->fMatrix;
  EXPECT_NEAR(p.x, 1, 1e-12);
  EXPECT_NEAR(p.y, 2, 1e-12);
  tsycoreLoadIdentity();
  tsycoreScale(1, 2, 3);
  p = Point(1, 1, 1) * gTransform->fMatrix;
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, 3);
  EXPECT_TRUE(gTransform->fDirty);
}

TEST_F(TsycoreTest, TokensGoToTheTable) {
  unsigned id = tsycoreVariable("myfloat", 0xD01, 0xE03);
  EXPECT_EQ(tsycoreFind("myfloat"), id);
  EXPECT_EQ(tsycoreGetClass(id), 0xD01);
  EXPECT_EQ(tsycoreGetType(id), 0xE03);
  EXPECT_EQ(std::string(tsycoreGetString(id)), "myfloat");
  unsigned q = tsycoreQuark("plainname");
  EXPECT_EQ(tsycoreGetClass(q), 0xD00);
  // A predefined name yields its fixed id, the value of TSY_PLASTIC in tsy.h, and not a new one.
  EXPECT_EQ(tsycoreQuark("plastic"), 15u);
}

// A whole frame rendered to a file, twice, each time from begin to end: the
// second run starts from the defaults and (under the sanitizers) nothing of
// the first stays allocated.
TEST(TsycoreLifecycle, TwoRunsEachLeaveNothingBehind) {
  std::string file = ::testing::TempDir() + "tsycore_lifecycle_" + std::to_string(getpid()) + ".tif";
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    std::remove(file.c_str());
    tsycoreBegin();
    setErrorHandler(0xB0F, recordReport);
    reports().clear();
    EXPECT_EQ(gOption->fXRes, 0);
    tsycoreRasterViewport(32, 24);
    tsycoreOutputFile(0x201, file.c_str());
    tsycoreViewPerspective(40);
    tsycoreTranslate(0, 0, 5);
    tsycoreFrameBegin();
    tsycoreSceneBegin();
    // Shader 26 is TSY_DISTANT, and the 12 given to tsycoreSurface below is TSY_DIFFUSE.
    void* light = tsycoreLightSource(26, 0, nullptr, nullptr);
    EXPECT_NE(light, nullptr);
    tsycoreAttributePush();
    tsycoreSurface(12, 0, nullptr, nullptr);
    tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
    tsycoreAttributePop();
    tsycoreSceneEnd();
    tsycoreFrameEnd();
    tsycoreEnd();
    // Read after tsycoreEnd, so that reports raised while shutting down count too. Severity 0xB01,
    // information, is allowed.
    for (Report const& r : reports())
      if (r.severity != 0xB01) ADD_FAILURE() << "report " << r.code << ": " << r.message;
    // recordReport was set for all severities and is replaced here by hand: information is
    // ignored, warnings and errors are printed (0xB06 is 0xB02 | 0xB04), severe errors abort.
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
    EXPECT_EQ(gState, nullptr);
    EXPECT_EQ(gImageOutput, nullptr);
    FILE* f = std::fopen(file.c_str(), "rb");
    // EXPECT rather than ASSERT, so that a failure still lets the loop go on and the file be
    // removed at the end.
    EXPECT_NE(f, nullptr);
    if (f) std::fclose(f);
  }
  std::remove(file.c_str());
}

}  // namespace
