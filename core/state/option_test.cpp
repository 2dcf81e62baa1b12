/*
 * Calls the option setters through the tsycore functions and checks what reaches gOption, the
 * error reports and the statics fed by options, such as Space::fNClip and Map::fBias0. Tests of
 * plain setters read gOption straight after the call. Derived values exist after
 * tsycoreSceneBegin, because State::sceneBegin runs derive, so those tests set their options
 * first, open the world block, read, and close it again. Tests of nesting open a frame, change the
 * copied level and look at the level below after tsycoreFrameEnd. Expected reports are read after
 * a clear, so that earlier calls do not count.
 */
#include "core/state/option.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include "common/filter.h"
#include "common/map.h"
#include "common/matrix.h"
#include "core/render/imageoutput.h"
#include "core/state/core_fixture_test.h"
#include "core/state/state.h"

namespace {

using OptionTest = CoreTest;

// One row of the setter table: a call, the report it should raise and the option values it should
// leave behind. With a null message, code and severity are not compared, which is why those rows
// carry 0 there.
struct MessageCase {
  char const* what;
  std::function<void()> call;
  long code;
  long severity;
  char const* message;  // null: no report expected
  // Runs on gOption after the call, whether or not a report was expected, so a refused value is
  // checked for its fallback too.
  std::function<bool(Option const&)> stored;
};

// Refused arguments end in two ways: a substitute is stored, as fov 180 gives 90, or the option
// shows its reset value, as filter width 0 by 3 leaves 2 by 2. Codes are written in hex in the
// calls but appear in decimal in the messages: 0x105 is 261 and 0x202 is 514. Stored doubles are
// compared exactly.
TEST_F(OptionTest, SettersReportAndStoreOrFallBack) {
  const MessageCase cases[] = {
      {"fov 180", [] { tsycoreViewPerspective(180); }, 11, 0xB04,
       "fov 180 out of range, using 90 degrees",
       [](Option const& o) { return o.fFov == 90 && o.fPerspective == 1; }},
      {"fov just below 180", [] { tsycoreViewPerspective(179.9999999999); }, 0, 0, nullptr,
       [](Option const& o) { return o.fFov == 179.9999999999; }},
      {"fov 0", [] { tsycoreViewPerspective(0); }, 11, 0xB04,
       "fov 0 out of range, using 90 degrees", [](Option const& o) { return o.fFov == 90; }},
      {"near 0", [] { tsycoreClip(0, 10); }, 11, 0xB04,
       "near clipping distance 0 out of range, using minimum",
       [](Option const& o) { return o.fNear == 1e-10 && o.fFar == 10; }},
      {"near equals far", [] { tsycoreClip(5, 5); }, 11, 0xB04,
       "near clipping distance 5 out of range, using minimum",
       [](Option const& o) { return o.fNear == 1e-10 && o.fFar == 5; }},
      {"far too far", [] { tsycoreClip(1, 2e38); }, 11, 0xB04,
       "far clipping distance 2e+38 out of range, using maximum",
       [](Option const& o) { return o.fNear == 1 && o.fFar == 1e38; }},
      {"crop reversed and outside", [] { tsycoreImageCrop(0.8, 0.2, -0.5, 0.5); }, 11, 0xB04,
       "values should be in range 0 to 1, clamping",
       [](Option const& o) {
         // The x pair 0.8, 0.2 is put in ascending order and the y minimum -0.5 is clamped to 0,
         // all under a single report.
         return o.fCrop[0] == 0.2 && o.fCrop[1] == 0.8 && o.fCrop[2] == 0 && o.fCrop[3] == 0.5;
       }},
      {"aperture without focus", [] { tsycoreDepthOfField(2, 0); }, 11, 0xB04,
       "focal distance 0 out of range, using pin-hole model",
       [](Option const& o) { return o.fLensRadius == 0; }},
      {"gamma 0", [] { tsycoreColorGamma(0); }, 11, 0xB04, "gamma must be greater than 0",
       [](Option const& o) { return o.fInvGamma == 1; }},
      {"gamma 2", [] { tsycoreColorGamma(2); }, 0, 0, nullptr,
       [](Option const& o) { return o.fInvGamma == 0.5; }},
      {"filter 0x105", [] { tsycoreFilter(0x105); }, 11, 0xB04, "unknown filter function 261",
       [](Option const& o) { return o.fFilter == tsyGaussianFilter; }},
      {"filter width 0", [] { tsycoreFilterWidth(0, 3); }, 11, 0xB04,
       "filter width 0 by 3 out of range",
       [](Option const& o) { return o.fFilterWidth[0] == 2 && o.fFilterWidth[1] == 2; }},
      {"file format", [] { tsycoreOutputFile(0x202, "x.tif"); }, 11, 0xB04,
       "unknown graphics file format 514",
       [](Option const& o) { return std::string(o.fFileName.text()) == "tsy.tif"; }},
      {"samples 0x308", [] { tsycoreOutputSamples(0x308); }, 11, 0xB04, "unknown samples 776",
       [](Option const& o) { return o.fOutputSamples == 0x301 && o.fChannels == 3; }},
      {"samples 0x300", [] { tsycoreOutputSamples(0x300); }, 11, 0xB04, "unknown samples 768",
       [](Option const& o) { return o.fOutputSamples == 0x301; }},
      {"resolution unit", [] { tsycoreOutputResolution(300, 300, 0x1102); }, 11, 0xB04,
       "unknown display resolution unit 4354",
       [](Option const& o) { return o.fResolution[0] == 72 && o.fResolutionUnit == 0x1100; }},
      {"compression", [] { tsycoreOutputCompression(7); }, 11, 0xB04,
       "unknown compression type 7, using LZW",
       [](Option const& o) { return o.fCompression == 0x1200; }},
      {"hider 0x402", [] { tsycoreHider(0x402); }, 11, 0xB04,
       "unknown hider type 1026, using hidden", [](Option const& o) { return o.fHider == 0x400; }},
      {"hider none", [] { tsycoreHider(0); }, 0, 0, nullptr,
       [](Option const& o) { return o.fHider == 0; }},
      {"grid size 0", [] { tsycoreTune(0, 32, 32); }, 11, 0xB04, "grid size 0 out of range",
       [](Option const& o) { return o.fRootGridSize == 16 && o.fBucketSize[0] == 16; }},
      {"bucket size 0", [] { tsycoreTune(64, 0, 8); }, 11, 0xB04,
       "bucket size 0 by 8 out of range",
       [](Option const& o) { return o.fBucketSize[0] == 16 && o.fBucketSize[1] == 16; }},
      {"tune", [] { tsycoreTune(64, 8, 4); }, 0, 0, nullptr,
       [](Option const& o) {
         // The grid size is kept as its square root, so 64 is stored as 8; the bucket sizes are
         // stored unchanged, width before height.
         return o.fRootGridSize == 8 && o.fBucketSize[0] == 8 && o.fBucketSize[1] == 4;
       }},
      {"no colour samples", [] { tsycoreColorSpace(0, nullptr, nullptr); }, 11, 0xB04,
       "0 color samples out of range", [](Option const& o) { return o.fColorSamples == 3; }},
      {"colour samples past the count range",
       [] {
         // Three values are enough for one sample only, so the count has to be refused before the
         // arrays are read. At three values a sample, 800000000 samples would need 2400000000
         // entries, more than the signed 32-bit maximum of 2147483647. The null fColorToRgb shows
         // that nothing was allocated.
         static double const m[3] = {1, 1, 1};
         tsycoreColorSpace(800000000, m, m);
       },
       11, 0xB04, "800000000 color samples out of range",
       [](Option const& o) { return o.fColorSamples == 3 && o.fColorToRgb == nullptr; }},
      {"display", [] { tsycoreOutputDisplay("img"); }, 0, 0xB02,
       "Feature not implemented.  Creating img.tif",
       [](Option const& o) {
         // The display name gets the .tif ending and output goes to a file. The report has code 0
         // and the severity 0xB02, unlike the range errors in this table.
         return std::string(o.fFileName.text()) == "img.tif" && o.fOutputToFile == 1;
       }},
      {"uniform sampling", [] { tsycoreSampleAdaptive(0.1); tsycoreSampleUniform(0.5, 3); }, 0,
       0, nullptr,
       [](Option const& o) {
         // A rate of 0.5 is raised to 1 while 3 is kept. The threshold 0.1 set just before is
         // replaced by -1, since a negative threshold is what selects uniform sampling.
         return o.fXSamples == 1 && o.fYSamples == 3 && o.fAdaptiveThreshold == -1;
       }},
      {"adaptive threshold", [] { tsycoreSampleAdaptive(0); }, 0, 0, nullptr,
       [](Option const& o) { return o.fAdaptiveThreshold == 1e-10; }},
  };
  for (MessageCase const& c : cases) {
    SCOPED_TRACE(c.what);
    // Gives every row the default options, so rows do not depend on their order. The clear follows
    // it so that a report from the reset could not be taken for one from the call.
    tsycoreReset();
    clear();
    c.call();
    if (c.message) {
      Report r = only();
      EXPECT_EQ(r.code, c.code);
      EXPECT_EQ(r.severity, c.severity);
      EXPECT_EQ(r.message, c.message);
    } else {
      EXPECT_TRUE(reports().empty());
    }
    EXPECT_TRUE(c.stored(*gOption));
  }
}

// Checks the complete printed line: the severity word, the general text for code 11, the function
// name set beforehand, and then the setter's own message.
TEST_F(OptionTest, PrintedLineOfARefusedFov) {
  // Static so that the printer lambda can reach it without a capture. It therefore outlives the
  // test and is emptied first, in case the test runs more than once in a process.
  static std::string printed;
  printed.clear();
  setErrorHandler(0xB04, kActionPrint);
  setErrorPrinter([](char const* line) { printed += line; printed += '\n'; });
  tsycoreErrorFuncName("tsyViewPerspective");
  tsycoreViewPerspective(180);
  // The name and the printer are taken away again, so that later errors are not labelled with this
  // function or appended to the string.
  tsycoreErrorFuncName(nullptr);
  setErrorPrinter(nullptr);
  EXPECT_EQ(printed,
            "error: Parameter out of range. tsyViewPerspective: fov 180 out of range, using 90 "
            "degrees\n");
  // Printing the error does not keep it from being recorded as the last error.
  EXPECT_EQ(tsycoreLastError(), 11);
}

// In the low digit of the code, 1 stands for colour, 2 for alpha and 4 for depth, and they add up.
// Colour counts as three channels and the others as one, so 0x307 gives 3 + 1 + 1 = 5 and 0x306
// gives 1 + 1 = 2.
TEST_F(OptionTest, OutputSamplesSetChannels) {
  struct Case {
    int code;
    uint16_t channels, rgb, alpha, depth;
  };
  const Case cases[] = {{0x301, 3, 1, 0, 0}, {0x302, 1, 0, 1, 0}, {0x304, 1, 0, 0, 1},
                        {0x306, 2, 0, 1, 1}, {0x307, 5, 1, 1, 1}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.code);
    tsycoreOutputSamples(c.code);
    EXPECT_EQ(gOption->fOutputSamples, c.code);
    EXPECT_EQ(gOption->fChannels, c.channels);
    EXPECT_EQ(gOption->fOutputRgb, c.rgb);
    EXPECT_EQ(gOption->fOutputAlpha, c.alpha);
    EXPECT_EQ(gOption->fOutputDepth, c.depth);
  }
}

// The nesting check refuses the setter with code 6 and no message of its own.
TEST_F(OptionTest, RefusedInsideTheWorldBlock) {
  tsycoreSceneBegin();
  clear();
  tsycoreRasterViewport(10, 20);
  Report r = only();
  EXPECT_EQ(r.code, 6);
  EXPECT_EQ(r.message, "");
  // Tested as not 10 rather than as the default 0, because derive has already filled in the
  // resolution at scene begin.
  EXPECT_NE(gOption->fXRes, 10);
  tsycoreSceneEnd();
}

// The frame works on a copy of the options, so its end brings back the old resolution. The
// clipping distances also live in statics of Space, which popOption has to restore through
// refresh.
TEST_F(OptionTest, FrameEndRestoresTheOptionsOfTheLevelBelow) {
  tsycoreFrameBegin();
  tsycoreRasterViewport(100, 50);
  tsycoreClip(2, 20);
  EXPECT_EQ(Space::fNClip, 2);
  tsycoreFrameEnd();
  EXPECT_EQ(gOption->fXRes, 0);
  // The clipping distances of `common` come back with the level.
  EXPECT_EQ(Space::fNClip, 1e-10);
  EXPECT_EQ(Space::fFClip, 1e38);
}

TEST_F(OptionTest, MapPathAndShadowBiasReachTheMapsAndComeBackWithTheLevel) {
  tsycoreFrameBegin();
  // The path is kept as written: the variable in it is still unexpanded when read back.
  tsycoreMapPath("maps:$(HOME)/maps");
  tsycoreShadowBias(0.01, 0.02);
  EXPECT_STREQ(Map::fMapPath, "maps:$(HOME)/maps");
  EXPECT_EQ(Map::fBias0, 0.01);
  EXPECT_EQ(Map::fBias1, 0.02);
  tsycoreFrameEnd();
  EXPECT_STREQ(Map::fMapPath, ".:$(TSYROOT)/textures");
  EXPECT_EQ(Map::fBias0, 0.003);
  EXPECT_EQ(Map::fBias1, 0.004);
}

// What derive makes of the image size, frame aspect and screen window.
TEST_F(OptionTest, DeriveFramesTheScreenWindow) {
  // A zero in xres, yres, pixelAspect or frameAspect leaves that option unset. Without a frame
  // aspect, it comes from the image: 100 by 100 pixels of aspect 2 give 100 * 2 / 100 = 2. The
  // shorter side of the window then spans -1 to 1 and the other is stretched: aspect 2 gives a
  // width of -2 to 2, aspect 0.5 a height of -2 to 2.
  struct Case {
    char const* what;
    TsyLong xres, yres;
    double pixelAspect, frameAspect;
    double aspect;      // expected frame aspect
    double window[4];   // expected screen window
  };
  const double k = 4.0 / 3.0;
  const Case cases[] = {
      {"default display", 0, 0, 0, 0, k, {-k, k, -1, 1}},
      {"portrait", 480, 640, 0, 0, 0.75, {-1, 1, -k, k}},
      {"square pixels twice as wide", 100, 100, 2, 0, 2, {-2, 2, -1, 1}},
      {"frame aspect above 1", 640, 480, 0, 2, 2, {-2, 2, -1, 1}},
      {"frame aspect below 1", 640, 480, 0, 0.5, 0.5, {-1, 1, -2, 2}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    tsycoreReset();
    // With no hider, sceneBegin still derives the options and builds the matrices but opens no
    // image, and sceneEnd renders nothing.
    tsycoreHider(0);
    if (c.xres) tsycoreRasterViewport(c.xres, c.yres);
    if (c.pixelAspect) tsycoreRasterAspect(c.pixelAspect);
    if (c.frameAspect) tsycoreImageAspect(c.frameAspect);
    tsycoreSceneBegin();
    Option const& o = *gOption;
    EXPECT_EQ(o.fXRes, c.xres ? c.xres : 640);
    EXPECT_EQ(o.fYRes, c.yres ? c.yres : 480);
    EXPECT_DOUBLE_EQ(o.fFrameAspect, c.aspect);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(o.fScreenWindow[i], c.window[i]) << i;
    // Screen (left, top) is raster (0, 0); (right, bottom) the far corner.
    Point tl = Point(c.window[0], c.window[3], 0) * gScreenToRaster;
    Point br = Point(c.window[1], c.window[2], 0) * gScreenToRaster;
    EXPECT_NEAR(tl.x, 0, 1e-9);
    EXPECT_NEAR(tl.y, 0, 1e-9);
    EXPECT_NEAR(br.x, o.fXRes, 1e-9);
    EXPECT_NEAR(br.y, o.fYRes, 1e-9);
    tsycoreSceneEnd();
  }
}

TEST_F(OptionTest, DeriveKeepsAGivenWindowAndSetsSamplesAndLens) {
  tsycoreImageWindow(-1, 3, -2, 2);
  tsycoreSampleUniform(2.5, 3);
  tsycoreViewPerspective(90);   // t = tan(45 degrees) = 1
  tsycoreClip(1, 11);
  tsycoreDepthOfField(2, 6);    // lens radius 1, d = (6 - 1) / (11 - 1) = 0.5
  tsycoreSceneBegin();
  Option const& o = *gOption;
  EXPECT_EQ(o.fScreenWindow[0], -1);
  EXPECT_EQ(o.fScreenWindow[1], 3);
  // The exact 0 shows that a window set by the caller bypasses the frame aspect altogether, even
  // though this window is off centre.
  EXPECT_EQ(o.fFrameAspect, 0);   // not derived when the window is given
  EXPECT_EQ(o.fSampleCount, 7);   // 2.5 * 3 truncated
  // Pixels per screen unit: 640 or 480 pixels over a window 4 units wide and high, giving 160 and
  // -120. The y scale is negative because raster y grows downwards while screen y grows upwards.
  EXPECT_DOUBLE_EQ(o.fDofScale[0], 640.0 / 4.0);
  EXPECT_DOUBLE_EQ(o.fDofScale[1], -480.0 / 4.0);
  // a = 0.5, c = 0.5 * 1, b = 0.5 * 11 - 0.5 = 5: (z - 0.5) / (5 z + 0.5).
  EXPECT_DOUBLE_EQ(o.evalDof(6), 5.5 / 30.5);
  EXPECT_DOUBLE_EQ(o.evalDof(1), 0.5 / 5.5);
  tsycoreSceneEnd();
}

// Code 0x305 asks for colour and depth. The hider 0x401 does not stay in force with depth output,
// so scene begin turns it into 0x400.
TEST_F(OptionTest, PaintHiderBecomesZbufferWhenDepthIsWritten) {
  // The process number in the name keeps test runs in parallel from writing to the same file.
  tsycoreOutputFile(0x201, (::testing::TempDir() + "paint_" + std::to_string(getpid()) + ".tif").c_str());
  tsycoreHider(0x401);
  tsycoreOutputSamples(0x305);
  tsycoreFrameBegin();
  tsycoreSceneBegin();
  // Has to be read before the frame ends, since the changed hider belongs to the frame's own
  // option level.
  EXPECT_EQ(gOption->fHider, 0x400);
  tsycoreSceneEnd();
  tsycoreFrameEnd();
}

// Cell centres of the 11 by 11 division of the support, in filter widths.
double cellCentre(int i, double width) { return ((2 * i + 1) / 11.0 - 1) * width / 2; }

// For width 2, a cell is 2/11 wide: column 0 has its centre at -10/11 and column 5 at 0. Weights
// are compared exactly, so even a reordering of the arithmetic in cellCentre can make this fail.
TEST_F(OptionTest, FilterTableHoldsTheFilterAtCellCentres) {
  struct Case {
    int kind;
    FilterFunction f;
    double xw, yw;
  };
  const Case cases[] = {{0x100, tsyGaussianFilter, 2, 2},  {0x101, tsyCatmullRomFilter, 4, 4},
                        {0x102, tsyBoxFilter, 2, 3},       {0x103, tsyTriangleFilter, 3, 2},
                        {0x104, tsySincFilter, 4, 4}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.kind);
    // Going through several filters on one option level also shows that a change of kind or width
    // discards the old table; otherwise the weights of the previous case would come back.
    tsycoreFilter(c.kind);
    tsycoreFilterWidth(c.xw, c.yw);
    for (int j = 0; j < 11; ++j) {
      for (int i = 0; i < 11; ++i) {
        double x = cellCentre(i, c.xw), y = cellCentre(j, c.yw);
        EXPECT_EQ(gOption->evalfilter(x, y), c.f(x, y, c.xw, c.yw)) << i << "," << j;
      }
    }
    // The upper edge of the support counts as outside: half a width from the centre would be
    // column 11, one past the last.
    EXPECT_EQ(gOption->evalfilter(c.xw / 2, 0), 0);
    EXPECT_EQ(gOption->evalfilter(0, c.yw / 2), 0);
  }
  tsycoreFilter(0x100);
  tsycoreFilterWidth(2, 2);
  // Offset (0, 0) is exactly the centre of cell 5, 5, so this is the filter's peak, about 0.5642.
  EXPECT_NEAR(gOption->evalfilter(0, 0), 1 / (std::sqrt(0.5) * 2.50662827462), 1e-12);
}

// A filter that encodes where it was asked: 100 x + y.
double whereFilter(double x, double y, double, double) { return 100 * x + y; }

// Since whereFilter returns its own arguments, each expected value names the cell centre that was
// used, and swapped rows and columns would show at once.
TEST_F(OptionTest, FilterLookupPicksRowFromYAndColumnFromX) {
  tsycoreCustomFilter(whereFilter);
  tsycoreFilterWidth(11, 22);   // cells 1 by 2 pixels; centres at -5 .. 5 and -10 .. 10
  struct Case {
    double x, y, expected;
  };
  // The rows agree with a column of x + 5.5 cut towards zero: 3.2 gives 8.7, so column 8 with
  // centre 3. Cutting towards zero explains the lower edge, where -6.2 gives -0.7 and still lands
  // in column 0, while -6.6 gives -1.1 and falls outside. In y the cells are 2 high, so 7.5 gives
  // 7.5 / 2 + 5.5 = 9.25, row 9.
  const Case cases[] = {
      {0, 0, 0},
      {0.4, -0.9, 0},                  // inside the centre cell
      {3.2, 0, 300},                   // column 8, centre x = 3
      {0, 7.5, 8},                     // row 9: y from 7 to 9, centre 8
      {-5.4, -10.9, -500 - 10},        // first cell
      {-6.2, 0, -500},                 // less than one cell below: still the first cell
      {-6.6, 0, 0},                    // more than one cell below: outside
      {5.6, 0, 0},                     // beyond the upper edge
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_DOUBLE_EQ(gOption->evalfilter(c.x, c.y), c.expected);
  }
  clear();
  // A null filter is refused and the earlier one stays in use, as the lookup below still returns
  // 300.
  tsycoreCustomFilter(nullptr);
  EXPECT_EQ(only().code, 11);
  EXPECT_DOUBLE_EQ(gOption->evalfilter(3.2, 0), 300);
}

TEST_F(OptionTest, CopiesOwnTheirColourSpace) {
  // Four samples as rows of three, and below it the way back as three rows of four. The fourth
  // sample has weight 0 on the way from RGB, so a colour converted there and back is unchanged.
  const double nRGB[] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0.5, 0.5};
  const double RGBn[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  tsycoreFrameBegin();
  tsycoreColorSpace(4, nRGB, RGBn);
  EXPECT_EQ(tsycoreColorSamples(), 4);
  EXPECT_EQ(Color::colorSamples(), 4);
  Option copy(*gOption);
  // Both objects delete their arrays when destroyed, so sharing one pointer would free it twice.
  EXPECT_NE(copy.fColorToRgb, gOption->fColorToRgb);
  // Index 9 is 3 * 3 + 0, the first value of the fourth sample, which proves that the copy goes
  // past the usual three.
  EXPECT_EQ(copy.fColorToRgb[9], 0.5);
  EXPECT_EQ(copy.fFilterTable, nullptr);
  tsycoreFrameEnd();
  // The count must fall back both in the option level and in the static state of Color, which is a
  // separate copy.
  EXPECT_EQ(tsycoreColorSamples(), 3);
  EXPECT_EQ(Color::colorSamples(), 3);
}

// A view call takes the current transform as part of the camera-to-screen matrix and leaves the
// identity in its place. The origin is first moved to z = 5 and then projected, giving 1 - 1/5 =
// 0.8.
TEST_F(OptionTest, ViewCallsMoveTheTransformIntoTheScreenMatrix) {
  tsycoreTranslate(0, 0, 5);
  tsycoreViewPerspective(90);
  // The camera point (0, 0, 5) then goes through the perspective: z' = 1 - 1/z.
  Point p = Point(0, 0, 0) * gCameraToScreen;
  EXPECT_NEAR(p.z, 1 - 1.0 / 5.0, 1e-12);
  // The matrix was replaced, so the flag must be set for sharedTransform to take a new snapshot.
  EXPECT_TRUE(gTransform->fDirty);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(gTransform->fMatrix.m[i][j], i == j ? 1 : 0);
}

}  // namespace
