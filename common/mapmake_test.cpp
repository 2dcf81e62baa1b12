/*
 * Makes texture, cube and shadow maps from small TIFF pictures written on the spot, reads the
 * resulting directories back and compares sizes, descriptions and texels with worked-out values.
 * The tests share one path: register a name with file(), write the picture, call make, then
 * readMap on the output. The fixture sets up the tokens and routes errors into gMessages before a
 * test, and afterwards restores printing and deletes the registered files. Uniform grey inputs
 * keep the expected texels computable by hand, since only the wrap mode can then change a value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "common/map.h"
#include "common/map_test_util.h"
#include "common/token.h"

namespace {

using maptest::Directory;
using maptest::readMap;
using maptest::tempFile;
using maptest::texel;

// Global because collect is a plain function with no argument through which it could reach the
// fixture.
std::vector<std::string> gMessages;
// A null message is stored as an empty string: std::string must not be built from null, and the
// call still counts in gMessages.size().
void collect(TsyLong, TsyLong, char const* message) { gMessages.push_back(message ? message : ""); }

class MapMakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();  // the map parameters' tokens
    gMessages.clear();
    setErrorHandler(kSeverityError, collect);
  }
  // The handler is put back first, so that later tests do not go on filling gMessages.
  void TearDown() override {
    setErrorHandler(kSeverityError, kActionPrint);
    // The result of remove is ignored, because some registered names are never created and some
    // are registered more than once.
    for (std::string const& f : fFiles) std::remove(f.c_str());
  }
  // Registers the name before anything is written, so the file is removed even when an assertion
  // ends the test early. Returns a copy, which stays valid when fFiles grows.
  std::string file(std::string const& name) {
    fFiles.push_back(tempFile(name));
    return fFiles.back();
  }
  // Makes a texture of `in` into `out` with the wraps and pattern given.
  static void makeTexture(std::string const& in, std::string const& out, TsyLong swrap,
                          TsyLong twrap, TsyLong pattern) {
    // tokens[i] names the parameter that values[i] points to, so both arrays must keep the same
    // order. The pointers refer to this function's own arguments, which live until make has
    // returned.
    unsigned tokens[3] = {kTokSwrap, kTokTwrap, kTokPattern};
    void* values[3] = {&swrap, &twrap, &pattern};
    TextureMap map(out.c_str());
    map.make(in.c_str(), 3, tokens, values);
  }
  std::vector<std::string> fFiles;
};

// The sizes and RowsPerStrip of every directory.
std::vector<std::vector<uint32_t>> layout(std::vector<Directory> const& dirs) {
  // Plain nested vectors let one EXPECT_EQ compare a whole map and print both sides when it fails.
  std::vector<std::vector<uint32_t>> l;
  for (Directory const& d : dirs) l.push_back({d.width, d.length, d.rowsPerStrip});
  return l;
}

// 300 x 200 grows to the next powers of two, 512 x 256, which leaves margins of (512 - 300) / 2 =
// 106 columns and (256 - 200) / 2 = 28 rows on each side.
TEST_F(MapMakeTest, PictureIsCentredInPowerOfTwoDiagonalLevels) {
  std::string in = file("300x200.tif"), out = file("300x200.tx");
  maptest::writeGrey(in, 300, 200, 200);
  makeTexture(in, out, kWrapBlack, kWrapBlack, kPatternDiagonal);
  std::vector<Directory> dirs = readMap(out);
  // Each entry is width, length, RowsPerStrip. The strips match 8192 bytes divided by the row
  // size, capped at the length: 512 * 3 = 1536 bytes gives 5 rows, 128 * 3 = 384 gives 21, and 64
  // * 3 = 192 would give 42 but the level has only 32.
  std::vector<std::vector<uint32_t>> const expected = {
      {512, 256, 5}, {256, 128, 10}, {128, 64, 21}, {64, 32, 32}, {32, 16, 16},
      {16, 8, 8},    {8, 4, 4},      {4, 2, 2},     {2, 1, 1},    {1, 1, 1}};
  EXPECT_EQ(layout(dirs), expected);
  // Stops the test here on a wrong count, because the lines below index dirs.
  ASSERT_EQ(dirs.size(), 10u);
  EXPECT_EQ(dirs[0].description, "texture diagonal black black");
  EXPECT_TRUE(dirs[0].hasSoftware);
  // The description and software tags belong to the first directory alone.
  for (size_t k = 1; k < dirs.size(); ++k) {
    EXPECT_FALSE(dirs[k].hasDescription) << k;
    EXPECT_FALSE(dirs[k].hasSoftware) << k;
  }
  Directory const& d = dirs[0];
  EXPECT_EQ(d.bits, 8);
  EXPECT_EQ(d.spp, 3);
  // Columns 106 to 405 and rows 28 to 227 hold the picture.
  EXPECT_EQ(texel(d, 105, 128), 0);
  EXPECT_GT(texel(d, 106, 128), 0);
  EXPECT_GT(texel(d, 405, 128), 0);
  EXPECT_EQ(texel(d, 406, 128), 0);
  EXPECT_EQ(texel(d, 250, 27), 0);
  EXPECT_GT(texel(d, 250, 28), 0);
  EXPECT_GT(texel(d, 250, 227), 0);
  EXPECT_EQ(texel(d, 250, 228), 0);
  // Level 0 is resampled: next to the black padding the Catmull-Rom taps
  // at the diagonals (weight -0.0711 each) lift the edge:
  // 200 (1 - 2 * 0.0711) / (1 - 4 * 0.0711) = 239.7.
  EXPECT_EQ(texel(d, 106, 128), 240);
  // Far from the padding every tap reads 200, so the normalised weights give back 200.
  EXPECT_EQ(texel(d, 250, 128), 200);
}

// 8 x 8 is already a power of two, so there is no padding and the wrap mode alone supplies the
// taps outside the picture. Tile and clamp find 200 there and change nothing; black removes the
// negative taps and brightens the border.
TEST_F(MapMakeTest, WrapModesDecideTheEdgesOfLevelZero) {
  struct Case {
    TsyLong wrap;
    int edge, corner;
  };
  // Black: the edge as above, the corner (one inside diagonal)
  // 200 (1 - 0.0711) / (1 - 4 * 0.0711) = 259.6, clamped to 255.
  Case const cases[] = {{kWrapBlack, 240, 255}, {kWrapTile, 200, 200}, {kWrapClamp, 200, 200}};
  std::string in = file("grey8.tif"), out = file("grey8.tx");
  maptest::writeGrey(in, 8, 8, 200);
  for (Case const& c : cases) {
    // The same output is written again for each wrap; a single directory afterwards shows that the
    // earlier map was replaced, not appended to.
    makeTexture(in, out, c.wrap, c.wrap, kPatternSingle);
    std::vector<Directory> dirs = readMap(out);
    ASSERT_EQ(dirs.size(), 1u);
    // Column 0, row 3 lies on the left edge away from the corners, so two of its four diagonal
    // taps fall outside.
    EXPECT_EQ(texel(dirs[0], 0, 3), c.edge) << c.wrap;
    EXPECT_EQ(texel(dirs[0], 0, 0), c.corner) << c.wrap;
    EXPECT_EQ(texel(dirs[0], 3, 4), 200) << c.wrap;
  }
}

TEST_F(MapMakeTest, UniformPictureStaysUniformAtEveryLevelWhenTiled) {
  // Means a hair below 200 must round to 200, not truncate to 199.
  std::string in = file("uniform.tif"), out = file("uniform.tx");
  maptest::writeGrey(in, 4, 8, 200);
  for (TsyLong pattern : {TsyLong(kPatternDiagonal), TsyLong(kPatternAll)}) {
    makeTexture(in, out, kWrapTile, kWrapTile, pattern);
    std::vector<Directory> dirs = readMap(out);
    // Without this check the loops below would pass on a map with no directories.
    ASSERT_FALSE(dirs.empty());
    for (size_t k = 0; k < dirs.size(); ++k)
      for (unsigned char b : dirs[k].bytes) ASSERT_EQ(b, 200) << "directory " << k;
  }
}

TEST_F(MapMakeTest, ReducedLevelsAreCentredOnTheTexelsTheyCover) {
  // An 8 x 8 grey 128 under black wrap: level 1 darkens its outer ring
  // symmetrically, top and bottom alike.
  std::string in = file("grey128.tif"), out = file("grey128.tx");
  maptest::writeGrey(in, 8, 8, 128);
  makeTexture(in, out, kWrapBlack, kWrapBlack, kPatternDiagonal);
  std::vector<Directory> dirs = readMap(out);
  ASSERT_EQ(dirs.size(), 4u);
  // Corners have black on two sides and fall to 109, edges have it on one side and fall to 119,
  // and the middle four keep 128. A filter centred off the covered texels would make opposite
  // sides differ.
  int const expected[4][4] = {
      {109, 119, 119, 109}, {119, 128, 128, 119}, {119, 128, 128, 119}, {109, 119, 119, 109}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(texel(dirs[1], x, y), expected[y][x]) << x << "," << y;
}

TEST_F(MapMakeTest, PatternsGiveTheirDirectories) {
  std::string in = file("4x2.tif"), out = file("4x2.tx");
  maptest::writeGrey(in, 4, 2, 50);
  struct Case {
    TsyLong pattern;
    std::vector<std::vector<uint32_t>> sizes;
  };
  // From 4 x 2, the full pattern combines the widths 4, 2, 1 with the lengths 2, 1 into 6
  // directories, the width changing fastest. The diagonal halves both at once and holds a side
  // that has reached 1, hence 2 x 1 before 1 x 1.
  Case const cases[] = {
      {kPatternAll, {{4, 2}, {2, 2}, {1, 2}, {4, 1}, {2, 1}, {1, 1}}},
      {kPatternDiagonal, {{4, 2}, {2, 1}, {1, 1}}},
      {kPatternSingle, {{4, 2}}},
  };
  for (Case const& c : cases) {
    makeTexture(in, out, kWrapBlack, kWrapBlack, c.pattern);
    std::vector<std::vector<uint32_t>> sizes;
    for (Directory const& d : readMap(out)) sizes.push_back({d.width, d.length});
    EXPECT_EQ(sizes, c.sizes) << c.pattern;
    // levelCount must agree with the number of directories really written.
    EXPECT_EQ(Map::levelCount(c.pattern, 4, 2), c.sizes.size());
  }
}

TEST_F(MapMakeTest, CubeMapHoldsSixFacesEachDescribed) {
  std::vector<std::string> faces;
  for (int k = 0; k < 6; ++k) {
    faces.push_back(file("face" + std::to_string(k) + ".tif"));
    // The greys 10, 50, 90, 130, 170, 210 differ per face and fit a byte, so a swapped face shows
    // up.
    maptest::writeGrey(faces.back(), 4, 4, static_cast<unsigned char>(40 * k + 10));
  }
  std::string out = file("cube.env");
  double fov = 95;
  TsyLong swrap = kWrapClamp;
  unsigned tokens[2] = {kTokFov, kTokSwrap};
  // The pointed-to types differ by token: a double for the field of view, a TsyLong for the wrap.
  void* values[2] = {&fov, &swrap};
  CubeEnvMap map(out.c_str());
  map.make(faces[0].c_str(), faces[1].c_str(), faces[2].c_str(), faces[3].c_str(),
           faces[4].c_str(), faces[5].c_str(), 2, tokens, values);
  std::vector<Directory> dirs = readMap(out);
  ASSERT_EQ(dirs.size(), 18u);  // 3 levels of 4 x 4 per face
  for (size_t k = 0; k < dirs.size(); ++k) {
    // With 3 levels per face, directory k belongs to face k / 3 and starts it when k % 3 is 0; k =
    // 6 opens face 2 with grey 90. The t wrap and the pattern are not passed, so their description
    // words are the defaults.
    if (k % 3 == 0) {
      EXPECT_EQ(dirs[k].description, "cube 95 diagonal clamp black") << k;
      // Each face holds its own picture (interior texel, clamped wrap in s).
      EXPECT_EQ(texel(dirs[k], 1, 1), 40 * int(k / 3) + 10) << k;
    } else {
      EXPECT_FALSE(dirs[k].hasDescription) << k;
    }
  }
}

TEST_F(MapMakeTest, FovIsBoundForCubeMapsOnly) {
  std::string in = file("fov.tif"), out = file("fov.tx");
  maptest::writeGrey(in, 2, 2, 10);
  double fov = 120;
  unsigned tokens[1] = {kTokFov};
  void* values[1] = {&fov};
  TextureMap map(out.c_str());
  // The field of view is accepted but leaves no trace in a texture's description, which shows the
  // default pattern and wraps.
  map.make(in.c_str(), 1, tokens, values);
  std::vector<Directory> dirs = readMap(out);
  ASSERT_FALSE(dirs.empty());
  EXPECT_EQ(dirs[0].description, "texture diagonal black black");
}

TEST_F(MapMakeTest, MapMadeInPlaceReadsItsPictureFirst) {
  std::string path = file("inplace.tif");
  maptest::writeGrey(path, 4, 4, 90);
  // Input and output are one path, so the picture has to be read before the file is opened for
  // writing, which would destroy it.
  makeTexture(path, path, kWrapTile, kWrapTile, kPatternDiagonal);
  std::vector<Directory> dirs = readMap(path);
  ASSERT_EQ(dirs.size(), 3u);
  EXPECT_EQ(dirs[0].description, "texture diagonal tile tile");
  EXPECT_EQ(texel(dirs[0], 2, 2), 90);
}

TEST_F(MapMakeTest, MissingPictureWritesNothing) {
  std::string out = file("never.tx");
  // Silences libtiff's own message about the file that cannot be opened. The handler is
  // process-wide, so the old one is put back right after the call.
  TIFFErrorHandler old = TIFFSetErrorHandler(nullptr);
  makeTexture(file("no-such-picture.tif"), out, kWrapBlack, kWrapBlack, kPatternDiagonal);
  TIFFSetErrorHandler(old);
  EXPECT_EQ(std::fopen(out.c_str(), "r"), nullptr);
}

// ---- Shadow maps ----

std::string const kCamera =
    "shadow 1 0 0 0 0 1 0 0 0 0 1 0 0 0 5 1 2 0 0 0 0 -2 0 0 1 1 1 1 0 0 0 0 0.5 20";

TEST_F(MapMakeTest, ShadowMapKeepsTheCameraAndHoldsFloatDepthLevels) {
  std::string z = file("depth.z"), out = file("depth.sm");
  // 4 x 3 depths, rows from the top.
  float const depths[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 0.05f, 1, 1};
  std::string description = kCamera + " single black black";
  maptest::writeRaw(z, 4, 3, 1, 32, SAMPLEFORMAT_IEEEFP, description.c_str(), depths,
                    COMPRESSION_LZW);
  // The depth image says single but no pattern is passed to make, so the map must carry the camera
  // numbers over and replace the pattern word with the default, diagonal.
  ShadowMap map(out.c_str());
  map.make(z.c_str(), 0, nullptr, nullptr);
  std::vector<Directory> dirs = readMap(out);
  ASSERT_EQ(dirs.size(), 3u);  // 4 x 3, 2 x 2, 1 x 1
  EXPECT_EQ(dirs[0].description, kCamera + " diagonal black black");
  EXPECT_TRUE(dirs[0].hasSoftware);
  EXPECT_FALSE(dirs[1].hasDescription);
  for (Directory const& d : dirs) {
    EXPECT_EQ(d.bits, 32);
    EXPECT_EQ(d.spp, 1);
    EXPECT_EQ(d.format, SAMPLEFORMAT_IEEEFP);
    EXPECT_EQ(d.photometric, PHOTOMETRIC_MINISBLACK);
  }
  // Compared exactly: level 0 holds the depths unfiltered, and 4 x 3 is not enlarged to powers of
  // two.
  for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(maptest::depth(dirs[0], i % 4, i / 4), depths[i]);
  // Each coarser texel holds the nearest depth it covers.
  ASSERT_EQ(dirs[1].width, 2u);
  ASSERT_EQ(dirs[1].length, 2u);
  // The smallest depth of each block: 0.1 from {0.1, 0.2, 0.5, 0.6} and 0.3 from {0.3, 0.4, 0.7,
  // 0.8}. The third row has no partner, so the lower texels cover {0.9, 0.05} and {1, 1}.
  float const level1[4] = {0.1f, 0.3f, 0.05f, 1};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(maptest::depth(dirs[1], i % 2, i / 2), level1[i]);
  EXPECT_EQ(maptest::depth(dirs[2], 0, 0), 0.05f);
}

TEST_F(MapMakeTest, ShadowMapTakesTheLastSampleOfIntegerDepthImages) {
  std::string z = file("rgbz.z");
  // rgbz, 16 bits: red first, the depth last.
  uint16_t const texels[2 * 4] = {65535, 0, 0, 0, 65535, 0, 0, 65535};
  std::string description = kCamera + " single black black";
  maptest::writeRaw(z, 2, 1, 4, 16, SAMPLEFORMAT_UINT, description.c_str(), texels);
  TsyLong pattern = kPatternSingle;
  unsigned tokens[1] = {kTokPattern};
  void* values[1] = {&pattern};
  ShadowMap map(z.c_str());  // written over its own depth image
  map.make(z.c_str(), 1, tokens, values);
  std::vector<Directory> dirs = readMap(z);
  ASSERT_EQ(dirs.size(), 1u);
  EXPECT_EQ(dirs[0].description, kCamera + " single black black");
  // Both texels have red at 65535, so reading the first sample would give 1 twice. The last
  // samples, 0 and 65535, scale to 0 and 1.
  EXPECT_EQ(maptest::depth(dirs[0], 0, 0), 0.0f);
  EXPECT_EQ(maptest::depth(dirs[0], 1, 0), 1.0f);
}

TEST_F(MapMakeTest, DepthImageOfAnotherMakerIsRefused) {
  float const depths[1] = {0.5f};
  struct Case {
    char const* description;
  };
  // No description at all, one of another kind of map, and one that begins like kCamera but stops
  // after three of its 34 numbers.
  Case const cases[] = {{nullptr}, {"texture diagonal black black"}, {"shadow 1 2 3"}};
  for (Case const& c : cases) {
    // Cleared for each case, so that the count of one below refers to this depth image alone.
    gMessages.clear();
    std::string z = file("foreign.z"), out = file("foreign.sm");
    maptest::writeRaw(z, 1, 1, 1, 32, SAMPLEFORMAT_IEEEFP, c.description, depths);
    ShadowMap map(out.c_str());
    map.make(z.c_str(), 0, nullptr, nullptr);
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], "z-file not created with Tessaly");
    EXPECT_EQ(std::fopen(out.c_str(), "r"), nullptr);
  }
}

}  // namespace
