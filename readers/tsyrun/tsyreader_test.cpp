/*
 * Feeds short request texts to the TSY reader and compares its messages, and the state it leaves,
 * with expected values. The fixture starts the core once for its suite, and its run helper parses
 * a text with a new reader while a capturing printer gathers the messages in one global list.
 * Tests that need the reader's state between requests step it by hand instead. The printer and
 * error handler outlive a reader, so they are put back after each fixture test, and the message
 * table also resets the handler after each row.
 */
#include "readers/tsyrun/tsyreader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "interfaces/render/include/tsy.h"

namespace {

using Lines = std::vector<std::string>;
// The printer callback has no object to write to, so messages collect in a global. It must be
// cleared before each parse, or lines from an earlier one would be compared too.
Lines gLines;
// Each text is copied into a string, so the list does not depend on the caller's buffer after the
// callback returns.
void capture(char const* text) { gLines.push_back(text); }

class TsyReaderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { tsyBegin(); }
  static void TearDownTestSuite() { tsyEnd(); }
  // The capturing printer and whatever handler a test's input set are global and would otherwise
  // leak into the next test. GoogleTest also calls this when an ASSERT has ended the test early.
  void TearDown() override {
    gPrinter = defaultPrinter;
    tsyErrorPrinter(nullptr);
    tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_PRINT);
  }
  // Reads the whole text; every message, the reader's and the core's.
  Lines run(std::string const& text) {
    gLines.clear();
    ByteInput in(text.data(), text.size());
    // A new reader for each run keeps light handles apart: in the diagnostics table one row
    // defines lights 5 and 2000, yet the next expects "previous 0".
    TsyReader reader(in, "test");
    // The printer has to be in place before parsing starts, since messages are captured only from
    // then on.
    reader.setPrinter(capture);
    reader.parseAll();
    return gLines;
  }
};

// Bilinear rows ignore the steps: 4 wrapped by 3 unwrapped points give 4 x 2 = 8 patches. An
// unwrapped bicubic direction has (n - 4) / step + 1 patches, so 7 points make 2 at step 3 and 4
// at step 1; a wrapped one has n / step, so 6 points make 2. Varying values sit at patch corners,
// one more than the patches in an unwrapped direction and equal to them in a wrapped one: 2 x 1
// patches need 3 x 2 = 6. Vertex values are simply nu x nv.
TEST(TsyReaderCounts, PatchMeshCounts) {
  struct Case {
    int type;
    TsyLong nu;
    int uwrap;
    TsyLong nv;
    int vwrap;
    TsyLong ustep, vstep;
    TsyLong uniform, varying, vertex;
  } const cases[] = {
      {kPatchBilinear, 4, kPatchWrap, 3, kPatchNoWrap, 3, 3, 8, 12, 12},
      {kPatchBicubic, 7, kPatchNoWrap, 4, kPatchNoWrap, 3, 3, 2, 6, 28},
      {kPatchBicubic, 7, kPatchNoWrap, 4, kPatchNoWrap, 1, 1, 4, 10, 28},
      {kPatchBicubic, 6, kPatchWrap, 4, kPatchNoWrap, 3, 3, 2, 4, 24},
      {kPatchBicubic, 8, kPatchWrap, 8, kPatchWrap, 2, 4, 8, 8, 64},
  };
  for (Case const& c : cases) {
    TsyLong u, va, ve;
    TsyReader::patchMeshCounts(c.type, c.nu, c.uwrap, c.nv, c.vwrap, c.ustep, c.vstep, u, va, ve);
    EXPECT_EQ(u, c.uniform) << c.nu << "x" << c.nv;
    EXPECT_EQ(va, c.varying) << c.nu << "x" << c.nv;
    EXPECT_EQ(ve, c.vertex) << c.nu << "x" << c.nv;
  }
  struct Step {
    int basis;
    TsyLong step;
  } const steps[] = {{kBasisBezier, 3}, {kBasisBSpline, 1}, {kBasisCatmullRom, 1},
                     {kBasisHermite, 2}, {kBasisPower, 4}, {0x123, 3}};
  // The last row passes a bare number instead of a named basis and expects 3, the same step as
  // Bezier.
  for (Step const& s : steps) EXPECT_EQ(TsyReader::basisStep(s.basis), s.step) << s.basis;
}

// Each row fixes the exact text, including the line and the token quoted as the place of the
// error. The limit rows sit just past 2147483647: a vertex index of 2147483647 needs 2147483648
// values, and 1073741824 pairs need the same number. The two sphere rows part a bad name from a
// bad count: a varying colour needs 4 x 3 = 12 numbers, which "colr" has and the 9-number "color"
// lacks.
TEST_F(TsyReaderTest, DiagnosticsByteForByte) {
  struct Case {
    char const* input;
    Lines lines;
  } const cases[] = {
      {"tsyLightSwitch 6 0",
       {"TSY warning: invalid light or object handle at line 1 '0': Unknown light handle 6"}},
      {"tsyLightSource \"ambient\" 5\ntsyLightSwitch 5 0\ntsyLightSource \"ambient\" 2000",
       {"TSY warning: invalid light or object handle at line 3 '2000': Light handle 2000 is "
        "signficantly larger than previous 5"}},
      // Out of range: reported, filed under the low 16 bits (70000 - 65536).
      {"tsyLightSource \"ambient\" 70000 tsyLightSwitch 4464 1",
       {"TSY error: invalid light or object handle at line 1 'tsyLightSwitch': Light handle "
        "70000 is not in range 0 - 65535",
        "TSY warning: invalid light or object handle at line 1 'tsyLightSwitch': Light handle "
        "70000 is signficantly larger than previous 0"}},
      {"tsyObjectCall 3",
       {"TSY warning: invalid light or object handle at line 1 '3': Unknown object handle 3"}},
      {"tsyRasterViewport 3000000000 10",
       {"TSY error: incorrect parameter value at line 1 '3000000000': integer 3000000000 out of "
        "range"}},
      {"tsyPolygon -3 \"point\" [0 0 0]",
       {"TSY error: incorrect parameter value at line 1 'point': negative count -3"}},
      {"tsyGeneralPolygon 2 [3 -1] \"point\" [0 0 0]",
       {"TSY error: incorrect parameter value at line 1 'point': negative count -1"}},
      {"tsyPolygonMesh 1 [3] [0 -1 2] \"point\" [0 0 0]",
       {"TSY error: incorrect parameter value at line 1 'point': negative vertex index -1"}},
      // The patch and NURBS requests count in 32 bits too: 90000 values
      // are checked against the count, products past 2147483647 refused.
      {"tsyPatchMesh \"bilinear\" 300 \"nowrap\" 300 \"nowrap\" \"point\" [0 0 0]",
       {"TSY error: invalid array value at line 1 '0': 90000 items expected for "
        "parameter 'point'"}},
      {"tsyPatchMesh \"bilinear\" 70000 \"nowrap\" 70000 \"nowrap\" \"point\" [0 0 0]",
       {"TSY error: incorrect parameter value at line 1 'point': 4900000000 values is more than "
        "2147483647"}},
      // The polygon requests count in 32 bits: past 65535 the values are
      // checked against the count, past 2147483647 (sums and the largest
      // index formed in 64 bits) they are refused.
      {"tsyPolygon 70000 \"point\" [0 0 0]",
       {"TSY error: invalid array value at line 1 '0': 70000 items expected for "
        "parameter 'point'"}},
      {"tsyGeneralPolygon 2 [2000000000 2000000000] \"point\" [0 0 0]",
       {"TSY error: incorrect parameter value at line 1 'point': 4000000000 values is more than "
        "2147483647"}},
      {"tsyPolygonMesh 1 [3] [0 1 2147483647] \"point\" [0 0 0]",
       {"TSY error: incorrect parameter value at line 1 'point': 2147483648 values is more than "
        "2147483647"}},
      {"tsyGeneralPolygonMesh 1 [2] [2147483647 1] \"point\" [0 0 0]",
       {"TSY error: incorrect parameter value at line 1 'point': 2147483648 values is more than "
        "2147483647"}},
      {"tsyNurb 40000 [0 1] 0 1 2 [0 0 1 1] 0 1",
       {"TSY error: incorrect parameter value at line 1 '1': Expected 80000 floats"}},
      {"tsyNurb 1073741824 [0 1] 0 1 2 [0 0 1 1] 0 1",
       {"TSY error: incorrect parameter value at line 1 '1073741824': 2147483648 values is more "
        "than 2147483647"}},
      {"tsyColorSpace 0 [] []",
       {"TSY error: invalid color value at line 1 '0'"}},
      {"tsyCustomBasis \"ubasis\" [1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1] 0",
       {"TSY error: incorrect parameter value at line 1 '0': basis step 0 out of range"}},
      {"tsySphere 1 -1 1 360 \"colr\" [1 0 0 0 1 0 0 0 1 1 1 1]",
       {"TSY error: incorrect parameter value at line 1 'colr': Undefined quark 'colr'"}},
      {"tsySphere 1 -1 1 360 \"color\" [1 0 0 0 1 0 0 0 1]",
       {"TSY error: invalid color value at line 1 '1': 4 items expected for parameter "
        "'color'"}},
      {"tsyTranslate 1 2\ntsySphere 1 -1 1 360",
       {"TSY error: general syntactic error at line 1 'tsySphere': Expected float",
        "error: Invalid state for primitives. tsySphereV"}},
      // A count of zero drops the request without a message.
      {"tsyGeneralPolygon 0 [] \"point\" [0 0 0]", {}},
      {"tsyFoo 1 2 tsyFrameBegin tsyFrameEnd",
       {"TSY error: undefined TSY request at line 1 'tsyFoo'"}},
      {"tsyFilter \"mitchell\"",
       {"TSY error: incorrect parameter value at line 1 'mitchell': Undefined enumerator "
        "'mitchell'"}},
      {"tsyMatteObject 2",
       {"TSY error: general syntactic error at line 1 '2': Expected Boolean"}},
      // The reader's own diagnostics follow a handler for errors.
      {"tsyErrorHandler \"error\" \"ignore\" tsyFoo tsyLightSwitch 1 1", {}},
      {"tsyErrorHandler \"warning\" \"ignore\" tsyFoo",
       {"TSY error: undefined TSY request at line 1 'tsyFoo'"}},
  };
  for (Case const& c : cases) {
    // Whole lists are compared, so an extra, missing or reordered message fails the row, and an
    // empty list demands silence.
    EXPECT_EQ(run(c.input), c.lines) << c.input;
    // A handler set by a row's input outlasts its reader. Without this reset, the row that ignores
    // errors would also silence the next one, which expects its error to be printed.
    tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_PRINT);
  }
}

TEST_F(TsyReaderTest, CoreMessagesReachTheSamePrinter) {
  Lines lines = run("tsySphere 1 -1 1 360\ntsyErrorHandler \"error\" \"ignore\"\ntsySphere 1 -1 1 360");
  // Two spheres fail but only the first may print, because the handler request between them turns
  // errors off in the core as well. The assertion also guards the indexing below.
  ASSERT_EQ(lines.size(), 1u);
  // The core names the V form that the reader called.
  EXPECT_NE(lines[0].find("tsySphereV"), std::string::npos) << lines[0];
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  // Core messages begin with "error:", the reader's own with "TSY".
  EXPECT_EQ(lines[0].rfind("error:", 0), 0u) << lines[0];
}

TEST_F(TsyReaderTest, VariablesTakeTheirClassAndType) {
  EXPECT_EQ(run("tsyVariable \"rt_none\" \"no\" \"float\"\n"
                "tsyVariable \"rt_vary\" \"vary\" \"color\"\n"
                "tsyVariable \"rt_vertex\" \"vertex\" \"no\""),
            Lines{});
  struct Case {
    char const* name;
    int cls, type;
  } const cases[] = {{"rt_none", kClassNone, kTypeFloat},
                     {"rt_vary", kClassVary, kTypeColor},
                     {"rt_vertex", kClassVertex, kTypeNone}};
  for (Case const& c : cases) {
    // The declarations belong to the native interface, so they can still be looked up after the
    // run's reader is gone. A zero token means the name was not found, and the assertion stops
    // before its class and type are queried.
    unsigned t = tsyFind(c.name);
    ASSERT_NE(t, 0u) << c.name;
    EXPECT_EQ(tsyGetClass(t), c.cls) << c.name;
    EXPECT_EQ(tsyGetType(t), c.type) << c.name;
  }
}

TEST_F(TsyReaderTest, ColourSamplesFollowTheColourSpace) {
  // One sample per colour: a colour is a single number.
  EXPECT_EQ(run("tsyColorSpace 1 [1 1 1] [0.3 0.6 0.1]\ntsyColor [0.5]\ntsyColor 0.5 0.5"),
            (Lines{"TSY error: general syntactic error at line 3 '0.5': Expected Keyword"}));
  // The one-sample colour space does not carry over: a new reader takes three numbers per colour
  // again, both bare and in brackets.
  EXPECT_EQ(run("tsyColor 0.5 0.5 0.5 tsyOpacity [1 1 1]"), Lines{});
}

TEST_F(TsyReaderTest, LargeNurbMeshReachesTheCore) {
  // 300 x 300 control points (90,000 values, past the 16-bit counts) are
  // read and handed to the core, which refuses them only for being outside
  // a world block.
  std::string knots = "[0";
  for (int k = 0; k <= 299; ++k) knots += " " + std::to_string(k);
  knots += " 299]";  // 0, 0, 1, ..., 298, 299, 299: 302 knots of order 2
  std::string text = "tsyNurbMesh 300 2 " + knots + " 0 299 300 2 " + knots + " 0 299 \"point\" [";
  // One point per control point, 300 x 300 = 90000, makes 270000 numbers.
  for (int k = 0; k < 90000; ++k) text += "0 0 0 ";
  text += "]";
  // The single expected line has no "TSY" prefix, so it comes from the core: the reader must have
  // accepted both knot vectors and the full point count without a message of its own.
  EXPECT_EQ(run(text), Lines{"error: Invalid state for primitives. tsyNurbMeshV"});
}

TEST_F(TsyReaderTest, CountsFollowTheCoresStateNotTheRequestsAlone) {
  std::string text =
      "tsyAttributePush tsyBasis \"uvbasis\" \"bspline\" tsyAttributePop\n"
      "tsyFrameBegin tsySceneBegin tsyColorSpace 1 [1 1 1] [1 1 1] tsyColor [0.5]";
  ByteInput in(text.data(), text.size());
  TsyReader reader(in, "test");
  gLines.clear();
  reader.setPrinter(capture);
  std::vector<TsyLong> ustep, samples;
  // Stepping one request at a time exposes the state after each. The text holds seven requests but
  // six entries are expected, as the loop ends on the failing tsyColor at the end of the input.
  while (reader.parseOne()) {
    ustep.push_back(reader.fUStep);
    samples.push_back(reader.fColorSamples);
  }
  // The pop restores the core's bezier steps, and the core refuses a colour
  // space inside the world, so colours keep three numbers.
  EXPECT_EQ(ustep, (std::vector<TsyLong>{3, 1, 3, 3, 3, 3}));
  EXPECT_EQ(samples, (std::vector<TsyLong>{3, 3, 3, 3, 3, 3}));
  // The core's refusal of the colour space comes first, then the reader's complaint that one
  // number is too few for a colour. The size is asserted because both entries are indexed next.
  ASSERT_EQ(gLines.size(), 2u);
  EXPECT_NE(gLines[0].find("tsyColorSpace"), std::string::npos);
  EXPECT_EQ(gLines[1], "TSY error: incorrect parameter value at line 2 '0.5': Expected 3 floats");
}

}  // namespace
