/*
 * Checks map lookups end to end: each test writes small TIFF files or fills a level table, calls
 * the lookup functions by file name or the map methods, and compares with values worked out by
 * hand. A shared fixture collects reported messages, silences libtiff and, after a test, drops its
 * maps and removes its files. The map list, strip cache, search path, bias range and camera are
 * process-wide, so a test that changes one puts it back for those that follow. Bytes are read as
 * byte / 255, hence the many comparisons after multiplying by 255.
 */
#include "common/map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/enums.h"
#include "common/error.h"
#include "common/map_test_util.h"
#include "common/matrix.h"
#include "common/platform.h"
#include "common/point.h"
#include "common/token.h"

namespace {

// Filled by collect in order of reporting and emptied by SetUp; a test that reuses a message text
// clears it between cases.
std::vector<std::string> gMessages;

// A null message is kept as an empty string, so that it still counts in gMessages.size() and no
// string is built from a null pointer.
void collect(TsyLong, TsyLong, char const* message) { gMessages.push_back(message ? message : ""); }

// Holds what a test must give back: the files it named through file() and the two libtiff handlers
// that SetUp replaced.
class MapLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    gMessages.clear();
    // The first argument is a mask of severities: errors and warnings go to collect until TearDown
    // sends them back to printing.
    setErrorHandler(kSeverityError | kSeverityWarning, collect);
    fOldTiffError = TIFFSetErrorHandler(nullptr);
    fOldTiffWarning = TIFFSetWarningHandler(nullptr);
  }
  void TearDown() override {
    setErrorHandler(kSeverityError | kSeverityWarning, kActionPrint);
    TIFFSetErrorHandler(fOldTiffError);
    TIFFSetWarningHandler(fOldTiffWarning);
    // Tests that move the camera change this global; the identity is restored here as well, so
    // that no camera reaches the next test.
    gWorldToCamera = Matrix();
    for (std::string const& f : fFiles) {
      // The map is dropped before its file is removed, since a listed map keeps the file open and
      // would go on answering for that name.
      Map::forget(f.c_str());
      std::remove(f.c_str());
    }
  }
  // A fresh file name of this test (removed, and its map dropped, after it).
  std::string file(std::string const& name) {
    // Remembered first, so that TearDown cleans up even if the test never writes the file.
    // Forgetting the name at once also drops an entry that an earlier use may have left listed,
    // possibly marked bad.
    fFiles.push_back(maptest::tempFile(name));
    Map::forget(fFiles.back().c_str());
    return fFiles.back();
  }
  // A 4 x 4 8-bit RGB map written by hand: red 10 x + 50 y, green twice
  // that, blue 7, under the description given.
  std::string ramp(std::string const& name, char const* description) {
    std::string path = file(name);
    unsigned char bytes[4 * 4 * 3];
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        unsigned char* p = bytes + (y * 4 + x) * 3;
        p[0] = static_cast<unsigned char>(10 * x + 50 * y);
        // Green is stored modulo 256: red 180 in the last texel doubles to 360 and is kept as 104.
        // Colour checks therefore stay near the centre, where red is at most 120 and green at most
        // 240.
        p[1] = static_cast<unsigned char>(2 * p[0]);
        p[2] = 7;
      }
    maptest::writeRaw(path, 4, 4, 3, 8, SAMPLEFORMAT_UINT, description, bytes);
    return path;
  }
  // A w x h one-sample float depth map under the description given.
  std::string depthMap(std::string const& name, uint32_t w, uint32_t h, float value,
                       std::string const& description) {
    std::string path = file(name);
    // One value in all texels makes the stored depth the same wherever the jittered samples of a
    // shadow lookup fall.
    std::vector<float> z(size_t(w) * h, value);
    maptest::writeRaw(path, w, h, 1, 32, SAMPLEFORMAT_IEEEFP, description.c_str(), z.data());
    return path;
  }
  std::vector<std::string> fFiles;
  TIFFErrorHandler fOldTiffError = nullptr;
  TIFFErrorHandler fOldTiffWarning = nullptr;

  // How many collected messages equal text.
  static int count(std::string const& text) {
    int n = 0;
    for (auto const& m : gMessages) n += (m == text);
    return n;
  }
};

// The failed name stays listed as bad, so of the six lookups of the first name, through two
// functions, one reports. The total of 2 also rules out messages with another text.
TEST_F(MapLookupTest, MissingMapIsReportedOncePerName) {
  Point d(0, 0, 1);
  for (int i = 0; i < 3; ++i) {
    texture("lookup-missing-a.tx", 0, 0, 1, 0, 0, 1, 1, 1);
    texturec("lookup-missing-a.tx", 0, 0, 1, 0, 0, 1, 1, 1);
    shadow("lookup-missing-b.sm", d, d, d, d);
  }
  EXPECT_EQ(count("lookup-missing-a.tx: map file not found"), 1);
  EXPECT_EQ(count("lookup-missing-b.sm: map file not found"), 1);
  EXPECT_EQ(gMessages.size(), 2u);
}

// An empty and a null name both mean that no map is wanted: each lookup function is given one of
// them and must report nothing.
TEST_F(MapLookupTest, EmptyOrNullNameIsQuiet) {
  Point d(1, 0, 0);
  texture("", 0, 0, 0, 0, 0, 0, 0, 0);
  texturec(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
  environment("", d, d, d, d);
  bump(nullptr, d, d, d, 0, 0, 0, 0, 0, 0, 0, 0);
  shadow("", d, d, d, d);
  EXPECT_TRUE(gMessages.empty());
  EXPECT_EQ(Map::find(""), nullptr);
}

TEST_F(MapLookupTest, MissingMapGivesTheMissingValueOfEachKind) {
  Point n(0, 0, 1), du(1, 0, 0), dv(0, 1, 0);
  char const* name = "lookup-missing-values.tx";
  for (int i = 0; i < 2; ++i) {  // first (reported) and later (quiet) lookups
    EXPECT_EQ(texture(name, 0.2, 0.2, 0.3, 0.2, 0.2, 0.3, 0.3, 0.3), 0.0);
    // Missing colour textures give white, so that multiplying by them changes nothing, while the
    // other four lookups give zero.
    EXPECT_EQ(texturec(name, 0.2, 0.2, 0.3, 0.2, 0.2, 0.3, 0.3, 0.3), Color(1, 1, 1));
    EXPECT_EQ(environment(name, n, n, n, n), Color(0, 0, 0));
    EXPECT_EQ(bump(name, n, du, dv, 0, 0, 1, 0, 0, 1, 1, 1), Point(0, 0, 0));
    EXPECT_EQ(shadow(name, n, n, n, n), 0.0);
  }
  EXPECT_EQ(count(std::string(name) + ": map file not found"), 1);
}

TEST_F(MapLookupTest, ResizeCacheSetsTheLineCount) {
  struct Case {
    TsyLong kilobytes;
    TsyLong lines;
  };
  // The line count is kilobytes / 8 rounded down: 1023 gives 127, and 7 gives 0, which like a
  // negative size means no cache at all (a null fCache).
  Case const cases[] = {{64, 8}, {1023, 127}, {7, 0}, {0, 0}, {-16, 0}, {1024, 128}};
  for (Case const& c : cases) {
    Map::resizeCache(c.kilobytes);
    EXPECT_EQ(Map::fNCacheLines, c.lines) << c.kilobytes;
    if (c.lines == 0) {
      EXPECT_EQ(Map::fCache, nullptr) << c.kilobytes;
    } else {
      ASSERT_NE(Map::fCache, nullptr) << c.kilobytes;
      for (TsyLong i = 0; i < c.lines; ++i) EXPECT_EQ(Map::fCache[i].data, nullptr);
    }
  }
  // Lookups run without a cache as well.
  Map::resizeCache(0);
  EXPECT_EQ(texturec("", 0, 0, 0, 0, 0, 0, 0, 0), Color(1, 1, 1));
  // Back to 1024 / 8 = 128 lines, the count that SettingsStartAtTheirDefaults expects when it runs
  // later in the same process.
  Map::resizeCache(1024);
}

// Reads process-wide settings, so it holds only while the tests run before it restore what they
// change; it puts back the bias range and search path itself.
TEST_F(MapLookupTest, SettingsStartAtTheirDefaults) {
  EXPECT_EQ(Map::fNCacheLines, 128);
  EXPECT_NE(Map::fCache, nullptr);
  EXPECT_STREQ(Map::fMapPath, ".:$(TSYROOT)/textures");
  EXPECT_EQ(Map::fBias0, 0.003);
  EXPECT_EQ(Map::fBias1, 0.004);
  Map::shadowBias(0.01, 0.02);
  EXPECT_EQ(Map::fBias0, 0.01);
  EXPECT_EQ(Map::fBias1, 0.02);
  Map::shadowBias(0.003, 0.004);
  char path[] = "maps:more";
  Map::mapPath(path);
  path[0] = 'X';  // the map code keeps a copy
  EXPECT_STREQ(Map::fMapPath, "maps:more");
  Map::mapPath(".:$(TSYROOT)/textures");
}

// Lookup at one point (all four corners equal: level 0).
double at(char const* name, double s, double t) { return texture(name, s, t, s, t, s, t, s, t); }

TEST_F(MapLookupTest, PointLookupsInterpolateBilinearlyWithinLevelZero) {
  std::string m = ramp("ramp.tx", "texture single black black");
  // Texel x = 3 s, y = 3 t (corner texels at 0 and 1).
  struct Case {
    double s, t, red;
  };
  // With red = 10 x + 50 y, (0.5, 0.5) is x = y = 1.5 and gives 15 + 75 = 90, the mean of the four
  // texels 60, 70, 110 and 120.
  Case const cases[] = {
      {0, 0, 0},        {1, 1, 180},     {1.0 / 3, 0, 10},
      {0.5, 0.5, 90},   {0.5, 0, 15},    {0, 0.5, 75},
  };
  for (Case const& c : cases) EXPECT_NEAR(at(m.c_str(), c.s, c.t) * 255, c.red, 1e-9) << c.s << "," << c.t;
  Color c = texturec(m.c_str(), 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5);
  EXPECT_NEAR(c.r * 255, 90, 1e-9);
  EXPECT_NEAR(c.g * 255, 180, 1e-9);
  EXPECT_NEAR(c.b * 255, 7, 1e-9);
}

TEST_F(MapLookupTest, WrapModesMapTexelsOutsideTheLevel) {
  struct Case {
    char const* description;
    double s;
    double red;  // row 0
  };
  // A step of 1/3 in s is one column, because x = 3 s in a map 4 texels wide; -third is thus
  // column -1 and 5 * third column 5.
  double const third = 1.0 / 3;
  Case const cases[] = {
      {"texture single tile black", -third, 30},       // column -1 is column 3
      {"texture single clamp black", -third, 0},       // column 0
      {"texture single black black", -third, 0},       // no texel
      {"texture single tile black", 5 * third, 10},    // column 5 is column 1
      {"texture single clamp black", 5 * third, 30},   // column 3
      {"texture single black black", 4 * third, 0},
      // Negative coordinates floor: x = -0.1 blends columns -1 and 0.
      {"texture single tile black", -0.1 * third, 0.1 * 30 + 0.9 * 0},
      {"texture single black black", -0.1 * third, 0},
  };
  int k = 0;
  for (Case const& c : cases) {
    // Each case gets its own file name, because lookups find a map by name and the description is
    // read when the map is opened.
    std::string m = ramp("wrap" + std::to_string(k++) + ".tx", c.description);
    EXPECT_NEAR(at(m.c_str(), c.s, 0) * 255, c.red, 1e-9) << c.description << " " << c.s;
  }
  // Outside under black wrap, colour lookups give black.
  std::string m = ramp("wrapc.tx", "texture single black black");
  EXPECT_EQ(texturec(m.c_str(), 2, 2, 2, 2, 2, 2, 2, 2), Color(0, 0, 0));
}

// A map with only its level table set, for the level choice.
struct Levels : Map {
  // Fills in the pattern and the directory sizes, which is what selectSubfiles needs here; no
  // texel is read, so no file has to exist.
  Levels(TsyLong pattern, std::vector<std::pair<uint32_t, uint32_t>> const& sizes) : Map("levels") {
    fPattern = pattern;
    for (auto const& s : sizes) {
      Subfile sf;
      sf.width = s.first;
      sf.length = s.second;
      fSubfiles.push_back(sf);
    }
  }
};

// Sizes of the diagonal pyramid, halved with rounding up until both sides are 1: 5 x 2 gives 3 x
// 1, 2 x 1, 1 x 1. A side that has reached 1 stays there while the other shrinks. Both sides must
// start at 1 or more, as 0 would stay 0 and the loop would not end.
std::vector<std::pair<uint32_t, uint32_t>> diagonal(uint32_t w, uint32_t h) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  for (;;) {
    sizes.emplace_back(w, h);
    if (w == 1 && h == 1) return sizes;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
}

TEST_F(MapLookupTest, FootprintChoosesTwoLevelsAndTheirBlend) {
  struct Case {
    char const* what;
    TsyLong pattern;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    double ds, dt;
    unsigned a, b;
    bool blend;
    double f;
  };
  std::vector<std::pair<uint32_t, uint32_t>> const all4x2 = {{4, 2}, {2, 2}, {1, 2},
                                                             {4, 1}, {2, 1}, {1, 1}};
  std::vector<std::pair<uint32_t, uint32_t>> all4x4;
  // Width runs fastest, so a directory's index is 3 times the t level plus the s level: t level 2
  // at full width is directory 6. Both loops end because 1 / 2 is 0 in whole numbers.
  for (uint32_t h = 4; h >= 1; h /= 2)
    for (uint32_t w = 4; w >= 1; w /= 2) all4x4.emplace_back(w, h);
  // The footprint times the side gives x in texels, and the expected weights fit f = (2^a - x) /
  // 2^b, held within 0 and 1. For x = 3, a = 2 and b = 1 give (4 - 3) / 2 = 0.5; for x = 4 the
  // finer level has weight 0. A footprint of 4 on the 4 x 4 map asks for 16 texels, but a stops at
  // log2 4 = 2.
  Case const cases[] = {
      {"x = 4", kPatternDiagonal, diagonal(256, 256), 1.0 / 64, 1.0 / 64, 2, 1, true, 0},
      {"x = 3", kPatternDiagonal, diagonal(256, 256), 3.0 / 256, 3.0 / 256, 2, 1, true, 0.5},
      {"zero footprint", kPatternDiagonal, diagonal(256, 256), 0, 0, 0, 0, false, 0},
      {"one texel", kPatternDiagonal, diagonal(256, 256), 1.0 / 256, 1.0 / 256, 0, 0, false, 0},
      // Wider than the whole map: the coarsest level, not extrapolated.
      {"wider than the map", kPatternDiagonal, diagonal(4, 4), 4, 4, 2, 1, true, 0},
      {"1 x 1 map", kPatternDiagonal, diagonal(1, 1), 10, 10, 0, 0, false, 0},
      // t capped at log2 2 = 1: directory 3 (4 x 1), never past the table.
      {"all, t footprint 1.5", kPatternAll, all4x2, 0, 1.5, 3, 0, true, 0},
      // Only t reduces: its own fraction (3 texels: levels 2 and 1, f 0.5).
      {"all, t alone", kPatternAll, all4x4, 0, 0.75, 6, 3, true, 0.5},
      {"all, s alone", kPatternAll, all4x4, 0.75, 0, 2, 1, true, 0.5},
      {"single", kPatternSingle, {{8, 8}}, 1, 1, 0, 0, false, 0},
  };
  for (Case const& c : cases) {
    Levels m(c.pattern, c.sizes);
    m.selectSubfiles(c.ds, c.dt);
    EXPECT_EQ(m.fLevelA, c.a) << c.what;
    // Without blending the finer level is not compared, so the b of those cases is a mere filler.
    if (c.blend) {
      EXPECT_EQ(m.fLevelB, c.b) << c.what;
    }
    EXPECT_EQ(m.fBlend != 0, c.blend) << c.what;
    EXPECT_NEAR(m.fBlendFraction, c.f, 1e-12) << c.what;
  }
}

TEST_F(MapLookupTest, BlendedLevelsAreSampledAtTheSamePlace) {
  // An 8 x 8 grey 128 (black wrap): level 0 has 166 in its corners, level 1
  // 109. A footprint of 1.5 texels blends them half and half, alike in all
  // four corners of the map.
  std::string in = file("grey.tif"), m = file("grey.tx");
  maptest::writeGrey(in, 8, 8, 128);
  TextureMap(m.c_str()).make(in.c_str(), 0, nullptr, nullptr);
  // Half the width of a footprint of 1.5 level-0 texels, in map units. With x = 1.5 the levels are
  // 1 and 0 and the weight is (2 - 1.5) / 1 = 0.5, hence the plain mean of 166 and 109.
  double const h = 1.5 / 8 / 2;
  for (double s : {0.0, 1.0})
    for (double t : {0.0, 1.0}) {
      double v = texture(m.c_str(), s - h, t - h, s + h, t - h, s - h, t + h, s + h, t + h);
      EXPECT_NEAR(v * 255, (166 + 109) / 2.0, 1e-9) << s << "," << t;
    }
}

TEST_F(MapLookupTest, SphereCoordinatesFollowLongitudeAndLatitude) {
  SphereEnvMap m("sphere");
  struct Case {
    Point d;
    double s, t;
  };
  // s is the angle of (x, y) as a fraction of a full turn and t the angle from +z as a fraction of
  // half a turn. Direction (1, 0, -1) lies 135 degrees from +z, so t = 135 / 180 = 0.75. The
  // lengths 2 and 3 show that directions need not be normalized.
  Case const cases[] = {{Point(1, 0, 0), 0, 0.5},    {Point(0, 2, 0), 0.25, 0.5},
                        {Point(-1, 0, 0), 0.5, 0.5}, {Point(0, -1, 0), 0.75, 0.5},
                        // x = 0 and y not above 0: the angle is 3 pi / 2.
                        {Point(0, 0, 3), 0.75, 0},   {Point(1, 0, -1), 0, 0.75}};
  for (Case const& c : cases) {
    double s, t;
    m.dirToCoords(c.d, s, t);
    EXPECT_NEAR(s, c.s, 1e-12);
    EXPECT_NEAR(t, c.t, 1e-12);
  }
}

TEST_F(MapLookupTest, CubeFacesAndTheirCoordinates) {
  CubeEnvMap m("cube");
  struct Face {
    Point d;
    uint16_t face;
    double s, t;  // at fov 90
  };
  // The largest component picks the face, and the other two are divided by its size and mapped
  // from [-1, 1] to [0, 1], with a sign that depends on the face. For (2, 1, 0.5) on face 0, s =
  // 0.5 - 0.25 / 2 = 0.375 and t = 0.5 - 0.5 / 2 = 0.25.
  Face const faces[] = {
      {Point(2, 1, 0.5), 0, 0.375, 0.25},  {Point(-2, 1, 0.5), 1, 0.625, 0.25},
      {Point(0.5, 2, 1), 2, 0.625, 0.75},  {Point(0.5, -2, 1), 3, 0.625, 0.25},
      {Point(0.5, 1, 2), 4, 0.625, 0.25},  {Point(0.5, 1, -2), 5, 0.375, 0.25},
  };
  for (Face const& f : faces) {
    // Must come before dirToCoords, which works on the face left in fFace. Four equal directions
    // leave no doubt which face is meant.
    m.selectFace(f.d, f.d, f.d, f.d);
    EXPECT_EQ(m.fFace, f.face);
    double s, t;
    m.dirToCoords(f.d, s, t);
    EXPECT_NEAR(s, f.s, 1e-12) << f.face;
    EXPECT_NEAR(t, f.t, 1e-12) << f.face;
  }
  // A wider face keeps its centre at 0.5 and reaches its edge at tan(fov / 2).
  m.fInvTanHalfFov = 1 / std::tan(60 * 3.14159265358979323846 / 180);
  m.fFace = 0;
  double s, t;
  m.dirToCoords(Point(1, 0, 0), s, t);
  EXPECT_NEAR(s, 0.5, 1e-12);
  EXPECT_NEAR(t, 0.5, 1e-12);
  // y / x is -tan 60, which the factor 1 / tan 60 scales to -1, so t = 0.5 + 1 / 2 = 1, the very
  // edge of a face of 120 degrees.
  m.dirToCoords(Point(1, -std::tan(60 * 3.14159265358979323846 / 180), 0), s, t);
  EXPECT_NEAR(t, 1, 1e-12);
}

TEST_F(MapLookupTest, CubeMapFovIsClampedWhenOpened) {
  std::string in = file("face.tif"), m = file("wide.env");
  maptest::writeGrey(in, 2, 2, 100);
  double fov = 200;
  TsyLong clamp = kWrapClamp;
  // tokens and values run in parallel, and each value is a pointer to the type its token takes: a
  // double for the field of view, a TsyLong for a wrap mode. Clamping keeps the grey at 100 up to
  // the edges; the default black wrap alters a flat picture there, as the blending test shows.
  unsigned tokens[3] = {kTokFov, kTokSwrap, kTokTwrap};
  void* values[3] = {&fov, &clamp, &clamp};
  char const* f = in.c_str();
  CubeEnvMap(m.c_str()).make(f, f, f, f, f, f, 3, tokens, values);
  Point d(0, 0, 1);
  Color c = environment(m.c_str(), d, d, d, d);
  EXPECT_EQ(count("clamping cube env FOV to [90, 179]"), 1);
  // The cast is valid because the map was opened from a file made as a cube map; a null result
  // stays null and is caught by the assertion.
  CubeEnvMap* cube = static_cast<CubeEnvMap*>(Map::find(m.c_str()));
  ASSERT_NE(cube, nullptr);
  EXPECT_EQ(cube->fFov, 179);
  EXPECT_NEAR(c.r, 100 / 255.0, 1e-9);  // the face's interior
}

TEST_F(MapLookupTest, BumpTiltsTheNormalAgainstTheSlope) {
  // Red rises by 20 a texel along s in an 8 x 1 map: h = 140 s / 255.
  std::string path = file("slope.tx");
  unsigned char bytes[8 * 3];
  for (int x = 0; x < 8; ++x) bytes[3 * x] = bytes[3 * x + 1] = bytes[3 * x + 2] = static_cast<unsigned char>(20 * x);
  maptest::writeRaw(path, 8, 1, 3, 8, SAMPLEFORMAT_UINT, "texture single black clamp", bytes);
  // N, du and dv have lengths 2, 3 and 5 on purpose: the tilt must not depend on the lengths of
  // the tangents, and the result must keep that of N.
  Point N(0, 0, 2), du(3, 0, 0), dv(0, 5, 0);
  double const e = 1e-3, s = 0.5, t = 0.5;
  Point b = bump(path.c_str(), N, du, dv, s - e, t - e, s + e, t - e, s - e, t + e, s + e, t + e);
  // The boxes beside the 2e-wide footprint have their centres 4e apart:
  // B - A = 4 e a with a = 140 / 255, so the new normal leans as (-2 a, 0, 1)
  // and keeps the length of N.
  double a = 140 / 255.0;
  // bump returns the change to add to the normal, not the new normal, so N is subtracted. The lean
  // of 2 a is the difference 4 e a divided by the footprint's width 2 e.
  Point expected = 2.0 * normalize(Point(-2 * a, 0, 1)) - N;
  EXPECT_NEAR(b.x, expected.x, 1e-9);
  EXPECT_NEAR(b.y, expected.y, 1e-9);
  EXPECT_NEAR(b.z, expected.z, 1e-9);
}

// The shadow camera is the world (camera) space; raster x = x + 2, y = y + 2.
std::string shadowCamera(double near, double far) {
  char text[256];
  // Two matrices for row vectors, the second with its translation (2, 2, 0) in the last row, then
  // the clipping distances. With 17 significant digits a double is read back exactly, which
  // matters for the range 1e-10 to 1e38.
  std::snprintf(text, sizeof text,
                "shadow 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 2 2 0 1 %.17g %.17g "
                "single black black",
                near, far);
  return text;
}

// The four corners of a unit square around (0, 0, z).
double shadowAt(std::string const& m, double z) {
  // In raster space the square spans 1.5 to 2.5 both ways, well inside the 5 x 5 maps, so the
  // black wrap does not come into play.
  return shadow(m.c_str(), Point(-0.5, -0.5, z), Point(0.5, -0.5, z), Point(-0.5, 0.5, z),
                Point(0.5, 0.5, z));
}

TEST_F(MapLookupTest, PercentCloserComparesWithTheStoredDepths) {
  struct Case {
    char const* what;
    double near, far;
    float texel;
    double z;
    double shadowed;
    int draws;
  };
  double const big = 1e38;
  // A texel is a depth as a fraction of the clipping range: 0.5 between 0 and 10 is an occluder at
  // 5, and 1.0 means nothing was hit. The 16 samples take two random numbers each for their place
  // (32) and a third for the bias (48), which is not drawn when the map is empty or the point
  // beyond far. At 5.001 the point is 0.001 behind the occluder, less than the smallest bias of
  // 0.003, and stays lit.
  Case const cases[] = {
      {"empty map", 0, 10, 1.0f, 5, 0, 32},
      {"beyond far", 0, 10, 0.5f, 20, 1, 32},
      {"behind the occluder", 0, 10, 0.5f, 8, 1, 48},
      {"at the occluder", 0, 10, 0.5f, 5, 0, 48},
      {"in front of it", 0, 10, 0.5f, 4, 0, 48},
      // The default clipping range: depths of about 5e-38 still shadow.
      {"default range, behind", 1e-10, big, float(5 / big), 8, 1, 48},
      {"default range, at", 1e-10, big, float(5 / big), 5.001, 0, 48},
  };
  int k = 0;
  for (Case const& c : cases) {
    std::string m = depthMap("pc" + std::to_string(k++) + ".sm", 5, 5, c.texel, shadowCamera(c.near, c.far));
    randomSeed(77);
    EXPECT_EQ(shadowAt(m, c.z), c.shadowed) << c.what;
    // Counts the random numbers the lookup used without a counter: after the same seed and c.draws
    // plain draws, the next number must be the same. A changed count would shift the random
    // sequence of whatever runs after a shadow lookup.
    int next = randomNext();
    randomSeed(77);
    for (int i = 0; i < c.draws; ++i) randomNext();
    EXPECT_EQ(next, randomNext()) << c.what;
  }
}

TEST_F(MapLookupTest, ShadowMapsFollowTheCameraAndTheFiles) {
  std::string m = depthMap("follow.sm", 5, 5, 0.5f, shadowCamera(0, 10));
  EXPECT_EQ(shadowAt(m, 8), 1);  // world z 8 behind the occluder at 5
  // A camera 3 units further back: camera z 8 is world z 5.
  gWorldToCamera = Matrix().translate(0, 0, 3);
  // The point now lies at the occluder's own depth, where the bias keeps it lit.
  EXPECT_EQ(shadowAt(m, 8), 0);
  gWorldToCamera = Matrix();
  // The map written again under its name is read anew.
  std::vector<float> z(25, 0.9f);
  maptest::writeRaw(m, 5, 5, 1, 32, SAMPLEFORMAT_IEEEFP, shadowCamera(0, 10).c_str(), z.data());
  // Needed because writeRaw writes the file without the map code, which would otherwise go on
  // using the listed map and its cached strips.
  Map::forget(m.c_str());
  EXPECT_EQ(shadowAt(m, 8), 0);  // occluder now at 9
}

TEST_F(MapLookupTest, ShadowLookupsReadTheLastSampleOfADepthImage) {
  // rgbz floats: red 0.9 (an occluder at 9 if it were read), depth 0.5.
  std::string path = file("rgbz.z");
  std::vector<float> texels;
  for (int i = 0; i < 25; ++i) texels.insert(texels.end(), {0.9f, 0.2f, 0.1f, 0.5f});
  maptest::writeRaw(path, 5, 5, 4, 32, SAMPLEFORMAT_IEEEFP, shadowCamera(0, 10).c_str(),
                    texels.data());
  // Depth 8 tells the samples apart: it is behind the last sample's occluder at 5 but in front of
  // the 9 that red would give.
  EXPECT_EQ(shadowAt(path, 8), 1);
  EXPECT_EQ(shadowAt(path, 4), 0);
}

TEST_F(MapLookupTest, EnvironmentMapsFollowTheCamera) {
  // A sphere map whose left half (s < 0.5) is dark and right half bright,
  // clamped: world +y (s 0.25) is dark, world -y (s 0.75) bright.
  std::string path = file("halves.env");
  unsigned char bytes[4 * 4 * 3];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) bytes[(y * 4 + x) * 3 + c] = x < 2 ? 20 : 220;
  maptest::writeRaw(path, 4, 4, 3, 8, SAMPLEFORMAT_UINT, "sphere single clamp clamp", bytes);
  Point up(0, 1, 0);
  // s = 0.25 is x = 0.75, between columns 0 and 1, which are both dark; s = 0.75 is x = 2.25,
  // between two bright ones. Interpolation thus gives exactly 20 or 220.
  EXPECT_NEAR(environment(path.c_str(), up, up, up, up).r * 255, 20, 1e-9);
  // A camera turned half a turn about z: camera +y is world -y.
  gWorldToCamera = Matrix().rotate(180, 0, 0, 1);
  EXPECT_NEAR(environment(path.c_str(), up, up, up, up).r * 255, 220, 1e-9);
  gWorldToCamera = Matrix();
  EXPECT_NEAR(environment(path.c_str(), up, up, up, up).r * 255, 20, 1e-9);
}

TEST_F(MapLookupTest, TextureMadeAgainIsReadAgain) {
  std::string in = file("again.tif"), m = file("again.tx");
  TsyLong clamp = kWrapClamp;
  unsigned tokens[2] = {kTokSwrap, kTokTwrap};
  void* values[2] = {&clamp, &clamp};
  maptest::writeGrey(in, 2, 2, 100);
  TextureMap(m.c_str()).make(in.c_str(), 2, tokens, values);
  EXPECT_NEAR(at(m.c_str(), 0.5, 0.5) * 255, 100, 1e-9);
  maptest::writeGrey(in, 2, 2, 60);
  // No call to Map::forget here, unlike after writeRaw: making a map must itself drop the listed
  // entry, or the lookup below would still give 100.
  TextureMap(m.c_str()).make(in.c_str(), 2, tokens, values);
  EXPECT_NEAR(at(m.c_str(), 0.5, 0.5) * 255, 60, 1e-9);
}

// A readable map of the wrong kind stays usable for its own kind, so it is not marked bad and each
// wrong call reports again, giving the same value as a missing map.
TEST_F(MapLookupTest, LookupOfAnotherKindIsReportedEachTime) {
  std::string sm = depthMap("kind.sm", 2, 2, 0.5f, shadowCamera(0, 1));
  std::string tx = ramp("kind.tx", "texture single black black");
  Point d(0, 0, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(at(sm.c_str(), 0.5, 0.5), 0.0);
    EXPECT_EQ(texturec(sm.c_str(), 0, 0, 0, 0, 0, 0, 0, 0), Color(1, 1, 1));
    EXPECT_EQ(environment(tx.c_str(), d, d, d, d), Color(0, 0, 0));
    EXPECT_EQ(bump(sm.c_str(), d, d, d, 0, 0, 0, 0, 0, 0, 0, 0), Point(0, 0, 0));
    EXPECT_EQ(shadow(tx.c_str(), d, d, d, d), 0.0);
  }
  // Two rounds of texture and texturec, which share one message text, make 4; the other lookups
  // are called once a round.
  EXPECT_EQ(count("texture() called on non-texture map " + sm), 4);
  EXPECT_EQ(count("environment() called on non-environment map " + tx), 2);
  EXPECT_EQ(count("bump() called on non-bump map " + sm), 2);
  EXPECT_EQ(count("shadow() called on non-shadow map " + tx), 2);
}

TEST_F(MapLookupTest, FilesBreakingTheirPromisesAreRefusedAtOpening) {
  struct Case {
    char const* what;
    uint32_t w, h;
    uint16_t spp, bits, format;
    char const* description;
  };
  // Each case breaks one rule, and the map must be refused as a whole by find, before a texel is
  // read. A diagonal 4 x 4 map, for one, needs three directories (4, 2 and 1 texels wide) where
  // the file has one. A format of 1 is libtiff's SAMPLEFORMAT_UINT.
  Case const cases[] = {
      {"one sample for colour", 4, 4, 1, 8, 1, "texture single black black"},
      {"4-bit depth", 4, 4, 1, 4, 1, "shadow 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 0 1 single black black"},
      {"too few directories", 4, 4, 3, 8, 1, "texture diagonal black black"},
      {"a word too many", 4, 4, 3, 8, 1, "texture single black black black"},
      {"a word missing", 4, 4, 3, 8, 1, "texture single black"},
      {"an unknown wrap", 4, 4, 3, 8, 1, "texture single black mirror"},
      {"an unknown kind", 4, 4, 3, 8, 1, "picture single black black"},
      {"no description", 4, 4, 3, 8, 1, nullptr},
  };
  int k = 0;
  for (Case const& c : cases) {
    std::string path = file("bad" + std::to_string(k++) + ".tx");
    // Four bytes a sample are enough for each bit depth in the table, so writeRaw does not read
    // past the end.
    std::vector<unsigned char> bytes(size_t(c.w) * c.h * c.spp * 4, 0);
    maptest::writeRaw(path, c.w, c.h, c.spp, c.bits, c.format, c.description, bytes.data());
    gMessages.clear();
    EXPECT_EQ(Map::find(path.c_str()), nullptr) << c.what;
    EXPECT_EQ(count(path + " is not an TSY map file"), 1) << c.what;
  }
  // A strip shorter than its rows (the second of two).
  std::string path = file("short.tx");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 4);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
  TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "texture single black black");
  unsigned char rows[24] = {};
  TIFFWriteRawStrip(t, 0, rows, 24);
  // Two rows of four RGB texels need 2 * 4 * 3 = 24 bytes, as in the first strip; this one holds
  // 5. Raw strips are written as given, so the file records the short length.
  TIFFWriteRawStrip(t, 1, rows, 5);
  TIFFClose(t);
  gMessages.clear();
  EXPECT_EQ(Map::find(path.c_str()), nullptr);
  EXPECT_EQ(count(path + " is not an TSY map file"), 1);
}

TEST_F(MapLookupTest, SearchPathExpandsVariablesAndSkipsUnsetOnes) {
  std::string m = ramp("onpath.tx", "texture single black black");
  std::string dir = m.substr(0, m.rfind('/'));
  std::string base = m.substr(m.rfind('/') + 1);
  // The list goes by the requested name, so the bare name is a separate entry from the full path
  // that ramp used.
  Map::forget(base.c_str());
  setenv("TSY_MAP_TEST_DIR", dir.c_str(), 1);
  unsetenv("TSY_MAP_TEST_UNSET");
  Map::mapPath("/no/such/place:$(TSY_MAP_TEST_UNSET)/x:$(TSY_MAP_TEST_DIR)");
  EXPECT_NEAR(at(base.c_str(), 0.5, 0.5) * 255, 90, 1e-9);
  // mapPath also puts its text into the environment variable MAP_PATH, with the $(NAME) parts left
  // unexpanded.
  EXPECT_STREQ(std::getenv("MAP_PATH"), "/no/such/place:$(TSY_MAP_TEST_UNSET)/x:$(TSY_MAP_TEST_DIR)");
  // Without this the listed map would be found again and the new search path never tried.
  Map::forget(base.c_str());
  Map::mapPath("$(TSY_MAP_TEST_UNSET)");
  EXPECT_EQ(at(base.c_str(), 0.5, 0.5), 0.0);
  EXPECT_EQ(count(base + ": map file not found"), 1);
  Map::forget(base.c_str());
  Map::mapPath(".:$(TSYROOT)/textures");
}

TEST_F(MapLookupTest, StripsAreReadOnceWhileCachedAndEachTimeWithout) {
  std::string m = ramp("cached.tx", "texture single black black");
  Map::resizeCache(1024);
  at(m.c_str(), 0.5, 0.5);
  // Taken after a first lookup has loaded the strips; the counter runs for the whole process, so
  // only differences from here mean anything.
  uint64_t reads = Map::stripReads();
  for (int i = 0; i < 10; ++i) EXPECT_NEAR(at(m.c_str(), 0.5, 0.5) * 255, 90, 1e-9);
  EXPECT_EQ(Map::stripReads(), reads);
  Map::resizeCache(0);
  // The centre blends texels from rows 1 and 2, two in each. With no cache to hold a strip, each
  // texel reads its own again, which makes 4 reads for 2 different strips.
  EXPECT_NEAR(at(m.c_str(), 0.5, 0.5) * 255, 90, 1e-9);
  EXPECT_EQ(Map::stripReads(), reads + 4);  // one strip of one row per texel
  Map::resizeCache(1024);
}

}  // namespace
