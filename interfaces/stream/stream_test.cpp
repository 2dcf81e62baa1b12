/*
 * Checks the text that requests write to standard output, and when that text leaves the buffer. A
 * test opens a CapturedOutput, issues requests and compares what was captured with the expected
 * lines, while error messages are looked up in gMessages, which the handler record fills. Some
 * state outlives a single test: handle numbers keep counting through the process, so tests compare
 * them relative to each other or skip, and the flush decision is cached, so it must be reset
 * whenever stdout is pointed elsewhere. Requests inside a test also depend on order, because
 * blocks must be opened before they are closed and basis steps last until their block ends.
 */
#include "interfaces/stream/include/tsystream.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/state/option.h"
#include "interfaces/render/interface_test.h"
#include "interfaces/stream/capture_test.h"
#include "interfaces/stream/writer.h"

namespace {

using StreamTest = InterfaceTest;

// Each value equals its index, so a printed array shows how many values were read and from where:
// three points print 0 to 8, and &kPoints[2] prints 2.
double const kPoints[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
TsyLong const kThree[3] = {3, 3, 3};
// The number of vertices follows from the largest index used. Two faces of three use all six
// indices, whose largest is 4, so five heights are printed; one face uses 0 1 2, so three are.
TsyLong const kIndices[6] = {0, 1, 2, 2, 1, 4};

// Leaves the detail it was called with in the caller's double and issues one request, so the
// expansion shows up both in data and in the output.
void subdivide(void* data, double detail) {
  *static_cast<double*>(data) = detail;
  tsySphere(1, -1, 1, 360, 0);
}
void freeData(void* data) { *static_cast<double*>(data) += 1; }
double userFilter(double, double, double, double) { return 1; }

TEST_F(StreamTest, RequestLines) {
  double const m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  double const bound[6] = {-1, 1, -2, 2, -3, 3};
  double const p1[3] = {1, 0, 0}, p2[3] = {0, 1, 1};
  double const kd = 0.5, colour[3] = {1, 0.5, 0.25};
  double const rgb[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Serves in two roles. tsyGeneralPolygon takes it as one loop of 1 vertex and prints one height;
  // tsyGeneralPolygonMesh takes it as a polygon with one loop, whose 3 vertices come from kThree.
  TsyLong const loops[1] = {1};
  double const knots[4] = {0, 0, 1, 1};
  // The cases form one session and run in table order: the frame, scene and attribute blocks
  // opened by early entries are closed by later ones. Insert a new case where its request is
  // legal, since any message fails the check after the loop.
  struct Case {
    std::function<void()> call;
    char const* lines;
  } const cases[] = {
      {[] { tsyFrameBegin(); }, "tsyFrameBegin\n"},
      {[] { tsyRasterViewport(320, 240); }, "tsyRasterViewport 320 240\n"},
      {[] { tsyOutputFile(TSY_FORMAT_TIFF, "out.tif"); }, "tsyOutputFile \"tiff\" \"out.tif\"\n"},
      {[] { tsyOutputFile(0x200, "out.tif"); }, ""},
      {[] { tsyOutputSamples(TSY_SAMPLES_RGBA); }, "tsyOutputSamples \"rgba\"\n"},
      {[] { tsyOutputResolution(72, 72, TSY_UNIT_INCH); },
       "tsyOutputResolution 72 72 \"inch\"\n"},
      {[] { tsyOutputDisplay(nullptr); }, "tsyOutputDisplay \"null\"\n"},
      {[] { tsyHider(TSY_HIDER_NONE); }, "tsyHider \"null\"\n"},
      {[] { tsyFilter(0x105); }, "tsyFilter \"null\"\n"},
      {[] { tsyCustomFilter(userFilter); }, ""},
      {[] { tsyColorQuantize(255, 0, 255); }, "tsyColorQuantize 255 0 255\n"},
      {[] { tsyTune(64, 32, 8); }, "tsyTune 64 32 8\n"},
      {[] { tsyShadowBias(0.003, 0.004); }, "tsyShadowBias 0.003 0.004\n"},
      {[] { tsyViewPerspective(1.0 / 3.0); }, "tsyViewPerspective 0.333333\n"},
      {[&] { tsyColorSpace(3, rgb, rgb); },
       "tsyColorSpace 3 [1 0 0 0 1 0 0 0 1] [1 0 0 0 1 0 0 0 1]\n"},
      {[] { tsySceneBegin(); }, "tsySceneBegin\n"},
      {[] { tsyAttributePush(); }, "tsyAttributePush\n"},
      {[&] { tsyColor(colour); }, "tsyColor [1 0.5 0.25]\n"},
      {[&] { tsyBound(bound); }, "tsyBound [-1 1 -2 2 -3 3]\n"},
      {[&] { tsyDetail(bound); }, "tsyDetail [-1 1 -2 2 -3 3]\n"},
      {[] { tsyDetailRange(0, 1, 2, 3); }, "tsyDetailRange 0 1 2 3\n"},
      {[] { tsyMatteObject(5); }, "tsyMatteObject 1\n"},
      {[] { tsyBackface(0); }, "tsyBackface 0\n"},
      {[&] { tsySurface(TSY_PLASTIC, TSY_KD, &kd, 0); }, "tsySurface \"plastic\" \"kd\" [0.5]\n"},
      {[&] { tsySurfaceV(TSY_PLASTIC, 0, nullptr, nullptr); }, "tsySurface \"plastic\"\n"},
      {[] { tsySurface(9999, 0); }, "tsySurface \"null\"\n"},
      {[&] { tsyInterior(TSY_FOG, TSY_KD, &kd, 0); }, "tsyInterior \"fog\" \"kd\" [0.5]\n"},
      {[] { tsyShadingModel(TSY_SHADING_GOURAUD); }, "tsyShadingModel \"gouraud\"\n"},
      {[] { tsyOrientation(TSY_ORIENT_REVERSE); }, "tsyOrientation \"reverse\"\n"},
      {[&] { tsyLoadMatrix(m); },
       "tsyLoadMatrix [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]\n"},
      {[] { tsyRotate(90, 0, 0, 1); }, "tsyRotate 90 0 0 1\n"},
      {[] { tsySkew(45, 0, 1, 0, 1, 0, 0); }, "tsySkew 45 0 1 0 1 0 0\n"},
      {[] { tsyMarkSpace(tsyQuark("myspace")); }, "tsyQuark \"myspace\"\ntsyMarkSpace \"myspace\"\n"},
      {[] { tsyMotionBegin(); }, "tsyMotionBegin\n"},
      {[] { tsyMotionEnd(); }, "tsyMotionEnd\n"},
      {[] { tsyPolygon(3, TSY_POINT, kPoints, 0); }, "tsyPolygon 3 \"point\" [0 1 2 3 4 5 6 7 8]\n"},
      {[&] { tsyGeneralPolygon(1, loops, TSY_HEIGHT, kPoints, 0); },
       "tsyGeneralPolygon 1 [1] \"height\" [0]\n"},
      {[] { tsyPolygonMesh(2, kThree, kIndices, TSY_HEIGHT, kPoints, 0); },
       "tsyPolygonMesh 2 [3 3] [0 1 2 2 1 4] \"height\" [0 1 2 3 4]\n"},
      {[] { tsyPolygonMesh(0, kThree, kIndices, TSY_HEIGHT, kPoints, 0); },
       "tsyPolygonMesh 0 [] [] \"height\" [0]\n"},
      {[&] { tsyGeneralPolygonMesh(1, loops, kThree, kIndices, TSY_HEIGHT, kPoints, 0); },
       "tsyGeneralPolygonMesh 1 [1] [3] [0 1 2] \"height\" [0 1 2]\n"},
      {[] { tsyPatch(TSY_PATCH_BICUBIC, TSY_S, kPoints, 0); },
       "tsyPatch \"bicubic\" \"s\" [0 1 2 3]\n"},
      {[&] { tsyNurb(2, knots, 0, 1, 2, knots, 0, 1, TSY_HEIGHT, kPoints, 0); },
       "tsyNurb 2 [0 0 1 1] 0 1 2 [0 0 1 1] 0 1 \"height\" [0 1 2 3]\n"},
      {[] { tsySphere(1, -1, 1, 360, 0); }, "tsySphere 1 -1 1 360\n"},
      {[] { tsyCone(1, 2, 2, 360, 0); }, "tsyCone 1 2 2 360\n"},
      {[] { tsyDiskV(0, 1, 360, 0, nullptr, nullptr); }, "tsyDisk 0 1 360\n"},
      {[&] { tsyHyperboloid(p1, p2, 270, 0); }, "tsyHyperboloid 1 0 0 0 1 1 270\n"},
      {[] { tsyTorus(1, 0.25, 0, 360, 180, 0); }, "tsyTorus 1 0.25 0 360 180\n"},
      {[] { tsyAttributePop(); }, "tsyAttributePop\n"},
      {[] { tsySolidBegin(1); }, "tsySolidBegin \"null\"\n"},
      {[] { tsySolidEnd(); }, "tsySolidEnd\n"},
      {[] { tsyMakeTexture("a.tif", "a.tx", TSY_SWIDTH, &kPoints[2], 0); },
       "tsyMakeTexture \"a.tif\" \"a.tx\" \"swidth\" [2]\n"},
      {[] { tsyMakeCubeEnv("px", "nx", "py", "ny", "pz", "nz", "c.env", 0); },
       "tsyMakeCubeEnv \"px\" \"nx\" \"py\" \"ny\" \"pz\" \"nz\" \"c.env\"\n"},
      {[] { tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_IGNORE); },
       "tsyErrorHandler \"iwes\" \"ignore\"\n"},
      {[] { tsyComment("pass %d", 3); }, "# pass 3\n"},
      // A line feed in a comment starts another comment line.
      {[] { tsyComment("one\ntsySphere 1 -1 1 360"); }, "# one\n# tsySphere 1 -1 1 360\n"},
      {[] { tsySceneEnd(); }, "tsySceneEnd\n"},
      {[] { tsyFrameEnd(); }, "tsyFrameEnd\n"},
      // Passed to the core only.
      {[] { tsyReset(); }, ""},
      {[] { (void)tsyFind("point"); }, ""},
  };
  for (Case const& c : cases) {
    // A new capture for each case keeps the text of earlier cases out of the comparison.
    CapturedOutput out;
    // Installed again before each call because one case sets the error action to ignore; without
    // this, messages from the cases after it could go unrecorded.
    tsyCustomErrorHandler(TSY_SEVERITY_ALL, record);
    c.call();
    EXPECT_EQ(out.text(), c.lines);
  }
  // The streamed operand is evaluated only when the check fails, so gMessages[0] is not touched
  // while the list is empty.
  EXPECT_TRUE(gMessages.empty()) << gMessages[0].text;
}

// Earlier tests in the same process may have taken handles, so the first light's number is read
// back and the rest is expected relative to it: the area light must be h + 1. Objects are checked
// against their own number o.
TEST_F(StreamTest, HandlesCountFromZeroAcrossLightKinds) {
  CapturedOutput out;
  void* first = tsyLightSource(TSY_OMNI, 0);
  void* second = tsyAreaLightSourceV(TSY_OMNI, 0, nullptr, nullptr);
  void* object = tsyObjectBegin();
  tsyObjectEnd();
  tsyLightSwitch(second, 0);
  tsyObjectCall(object);
  // A handle is a small integer carried in a pointer, and the same integer is what the stream
  // prints.
  long const h = reinterpret_cast<intptr_t>(first);
  long const o = reinterpret_cast<intptr_t>(object);
  EXPECT_EQ(reinterpret_cast<intptr_t>(second), h + 1);
  std::string const expected =
      "tsyLightSource \"omni\" " + std::to_string(h) + "\ntsyAreaLightSource \"omni\" " +
      std::to_string(h + 1) + "\ntsyObjectBegin " + std::to_string(o) + "\ntsyObjectEnd\n" +
      "tsyLightSwitch " + std::to_string(h + 1) + " 0\ntsyObjectCall " + std::to_string(o) + "\n";
  EXPECT_EQ(out.text(), expected);
}

TEST_F(StreamTest, FirstHandlesAreZero) {
  // Run alone (as ctest runs each test), the process's first light and
  // object are 0, the null pointer.
  if (testing::GTEST_FLAG(filter) == "*")
    GTEST_SKIP() << "other tests of this process made lights before";
  CapturedOutput out;
  EXPECT_EQ(tsyLightSource(TSY_OMNI, 0), nullptr);
  EXPECT_EQ(tsyAreaLightSource(TSY_OMNI, 0), reinterpret_cast<void*>(1));
  // Still 0 after two lights, because objects are counted separately from lights.
  EXPECT_EQ(tsyObjectBegin(), nullptr);
  EXPECT_EQ(out.text(), "tsyLightSource \"omni\" 0\ntsyAreaLightSource \"omni\" 1\ntsyObjectBegin 0\n");
}

// "[0 1 ... n-1]".
std::string sequence(int n) {
  std::string s = "[";
  // The separator goes before every element but the first, so sequence(3) gives "[0 1 2]" and
  // sequence(0) gives "[]".
  for (int i = 0; i < n; ++i) s += (i ? " " : "") + std::to_string(i);
  return s + "]";
}

// Counts of patch meshes follow the core's steps, which attribute blocks
// restore, so they agree with what the reader's core will count.
TEST_F(StreamTest, PatchMeshCountsFollowTheCoresSteps) {
  // Must hold at least as many values as the longest list printed, which is the 28 heights of the
  // 7 by 4 mesh.
  static double values[64];
  for (int i = 0; i < 64; ++i) values[i] = i;
  // One variable per patch and one per patch corner, next to the per-vertex height, make a single
  // line show all three counts, since writeParameter picks the count by the token's class. Both
  // are declared before a capture starts, so nothing they write can enter the compared text.
  unsigned const uf = tsyVariable("st_uniform", TSY_CLASS_CONST, TSY_TYPE_FLOAT);
  unsigned const vf = tsyVariable("st_varying", TSY_CLASS_VARY, TSY_TYPE_FLOAT);
  tsySceneBegin();
  auto mesh = [&](int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap) {
    CapturedOutput out;
    tsyPatchMesh(type, nu, uwrap, nv, vwrap, uf, values, vf, values, TSY_HEIGHT, values, 0);
    std::string line = out.text();
    // Drops the type, sizes and wrap words and keeps the parameters. If the name is missing, find
    // returns npos and substr throws, which fails the test.
    return line.substr(line.find(" \"st_uniform\""));
  };
  // For the nonperiodic bicubic meshes the varying count is one more than the patches in each
  // direction, multiplied: 2 by 1 patches give 3 x 2 = 6, and 4 by 1 give 5 x 2 = 10. The vertex
  // count stays 7 x 4 = 28 whatever the step.
  auto counts = [](int uniform, int varying, int vertex) {
    return " \"st_uniform\" " + sequence(uniform) + " \"st_varying\" " + sequence(varying) +
           " \"height\" " + sequence(vertex) + "\n";
  };
  // Bilinear, 4 periodic by 3 not: 4 x 2 patches, 4 x 3 varying, 12 vertices.
  EXPECT_EQ(mesh(TSY_PATCH_BILINEAR, 4, TSY_WRAP_PERIODIC, 3, TSY_WRAP_NONPERIODIC),
            counts(8, 12, 12));
  // Bicubic 7 by 4, default steps 3: (7 - 4) / 3 + 1 = 2 by 1 patches.
  EXPECT_EQ(mesh(TSY_PATCH_BICUBIC, 7, TSY_WRAP_NONPERIODIC, 4, TSY_WRAP_NONPERIODIC),
            counts(2, 6, 28));
  {
    // The braces end this capture before mesh opens its own.
    CapturedOutput out;
    tsyAttributePush();
    tsyBasis(TSY_BASIS_UV, TSY_BASIS_CATMULLROM);
    EXPECT_EQ(out.text(), "tsyAttributePush\ntsyBasis \"uvbasis\" \"catmullrom\"\n");
  }
  // Step 1 in both directions: (7 - 4) / 1 + 1 = 4 by 1 patches.
  EXPECT_EQ(mesh(TSY_PATCH_BICUBIC, 7, TSY_WRAP_NONPERIODIC, 4, TSY_WRAP_NONPERIODIC),
            counts(4, 10, 28));
  TsyLong samples = 0, ustep = 0, vstep = 0;
  tsyStreamCounts(&samples, &ustep, &vstep);
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(ustep, 1);
  EXPECT_EQ(vstep, 1);
  tsyAttributePop();
  // The block's end restores the steps of 3.
  EXPECT_EQ(mesh(TSY_PATCH_BICUBIC, 7, TSY_WRAP_NONPERIODIC, 4, TSY_WRAP_NONPERIODIC),
            counts(2, 6, 28));
  // A step of 0 is refused by the core and changes nothing.
  double const m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  {
    CapturedOutput out;
    tsyCustomBasis(TSY_BASIS_U, m, 0);
    // The line is written even though the core refuses the request; only the core's step stays as
    // it was.
    EXPECT_EQ(out.text(), "tsyCustomBasis \"ubasis\" [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1] 0\n");
  }
  // Stops the test here if there is no message, because the next lines index the list.
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].code, 11);
  EXPECT_EQ(gMessages[0].text, "tsyCustomBasis: basis step 0 out of range");
  // A custom step of 2 in v: (4 - 4) / 2 + 1 = 1, (7 - 4) / 3 + 1 = 2.
  CapturedOutput out;
  tsyCustomBasis(TSY_BASIS_V, m, 2);
  // A null pointer skips a count that is not wanted.
  tsyStreamCounts(nullptr, &ustep, &vstep);
  // Still 3, as the refused step left it, and the later request for v does not touch u.
  EXPECT_EQ(ustep, 3);
  EXPECT_EQ(vstep, 2);
  tsySceneEnd();
}

// The writer's core never renders: each world block starts with no hider,
// whatever hider the stream asked for (that request is only written).
TEST_F(StreamTest, TheCoreRendersNothing) {
  CapturedOutput out;
  tsyHider(TSY_HIDER_ZBUFFER);
  tsyFrameBegin();
  tsySceneBegin();
  ASSERT_NE(gOption, nullptr);
  EXPECT_EQ(gOption->fHider, TSY_HIDER_NONE);
  tsySphere(1, -1, 1, 360, 0);
  tsySceneEnd();
  tsyFrameEnd();
  EXPECT_EQ(out.text(),
            "tsyHider \"zbuffer\"\ntsyFrameBegin\ntsySceneBegin\ntsySphere 1 -1 1 360\n"
            "tsySceneEnd\ntsyFrameEnd\n");
  EXPECT_TRUE(gMessages.empty());
}

TEST_F(StreamTest, ProceduralsExpandAtOnce) {
  double data = 0;
  CapturedOutput out;
  tsyProcedural(&data, nullptr, subdivide, freeData);
  EXPECT_EQ(data, 1e38 + 1);
  // With no callbacks the call adds nothing, so the text below holds just the sphere from the
  // first call.
  tsyProcedural(&data, nullptr, nullptr, nullptr);
  EXPECT_EQ(out.text(), "tsySphere 1 -1 1 360\n");
}

TEST_F(StreamTest, CommentsAreCutAt255Characters) {
  std::string longText(300, 'x');
  CapturedOutput out;
  // The long text arrives through a short format, so the limit is tested on the formatted result.
  // The leading "# " does not count towards the 255.
  tsyComment("%s", longText.c_str());
  EXPECT_EQ(out.text(), "# " + std::string(255, 'x') + "\n");
}

TEST_F(StreamTest, LinesAreFlushedToPipesAndBufferedToFiles) {
  {
    CapturedOutput out(true);
    // The flush decision is made once, at the first line with arguments, and then kept. It has to
    // be cleared after stdout is redirected, or the choice made for the previous target would
    // still apply.
    tsystream::resetFlushRule();
    tsyTranslate(1, 2, 3);
    EXPECT_EQ(out.text(false), "tsyTranslate 1 2 3\n");
    // A line without arguments waits for the next flush.
    tsyMatrixPush();
    EXPECT_EQ(out.text(false), "tsyTranslate 1 2 3\n");
    tsyMatrixPop();
  }
  {
    CapturedOutput out;
    tsystream::resetFlushRule();
    tsyTranslate(1, 2, 3);
    // Passing false reads what has already left the buffer, and true flushes first. The pair shows
    // that the line was held back, not lost.
    EXPECT_EQ(out.text(false), "");
    EXPECT_EQ(out.text(true), "tsyTranslate 1 2 3\n");
  }
  // /dev/null is no reader either: the line waits in the buffer (seen when
  // stdout is fully buffered, as under ctest, not line by line to a terminal).
  if (!__flbf(stdout)) {
    // Empties the buffer before the switch. Older bytes would otherwise end up in /dev/null and be
    // counted by __fpending below.
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    ASSERT_GE(null, 0);
    dup2(null, 1);
    close(null);
    tsystream::resetFlushRule();
    tsyTranslate(1, 2, 3);
    // sizeof includes the terminating zero, hence the minus 1: 19 bytes must be waiting.
    EXPECT_EQ(__fpending(stdout), sizeof "tsyTranslate 1 2 3\n" - 1);
    // Drains the line into /dev/null before stdout is restored, so that it does not appear in the
    // test's real output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
  // The cached decision belongs to a target that is gone, so later tests must decide afresh.
  tsystream::resetFlushRule();
}

TEST_F(StreamTest, AWriteErrorIsReportedAtTheEnd) {
  std::fflush(stdout);
  int saved = dup(1);
  // On Linux every write to /dev/full fails for lack of space, which gives a repeatable write
  // error.
  int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  dup2(full, 1);
  close(full);
  tsystream::resetFlushRule();
  tsyTranslate(1, 2, 3);
  tsyEnd();
  // checkOutput clears the error flag when it reports. This covers a run where it did not, as a
  // flag left set would make a later check fail on a good descriptor.
  std::clearerr(stdout);
  dup2(saved, 1);
  close(saved);
  tsystream::resetFlushRule();
  // tsyEnd closed the session, so another is opened, after stdout is back in place, and record is
  // installed again at the end.
  tsyBegin();
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0].code, 3);
  EXPECT_EQ(gMessages[0].text, "tsyEnd: cannot write the bytestream to standard output");
  tsyCustomErrorHandler(TSY_SEVERITY_ALL, record);
}

}  // namespace
