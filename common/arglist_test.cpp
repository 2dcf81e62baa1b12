/*
 * Checks the parameter lists on small inputs whose results can be worked out by hand: which count
 * a token's class selects, the order entries end up in, the splits, the projection and the copying
 * into bound members. Each test runs on a freshly built token table, with errors diverted into a
 * global record that tests compare or expect to be empty. Token ids, the colour space and the
 * error handlers are process-wide state, so the fixture sets up what the tests need and puts the
 * colour space and handlers back afterwards. Expected values are mostly exact; tolerant
 * comparisons are used where interpolation or normalisation rounds.
 */
#include "common/arglist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "common/matrix.h"
#include "common/point.h"
#include "common/token.h"

namespace {

// Holds its own copy of the text, so a record stays readable after the handler's argument is gone.
struct Reported {
  TsyLong code;
  std::string message;
};
// Global because the handler is a plain function with no access to the fixture. A test that
// provokes errors in several steps must clear it between them.
std::vector<Reported> gReported;

// The middle argument is ignored. A null message is stored as empty text, since building a
// std::string from null is undefined.
void recordError(TsyLong code, TsyLong, char const* message) {
  gReported.push_back({code, message ? message : ""});
}

class ParamListTest : public ::testing::Test {
 protected:
  // The token table is rebuilt before the declarations, which need it. 0xB0F joins the bits of the
  // four severities (1, 2, 4, 8), so one call routes them all to the recorder.
  void SetUp() override {
    freeQuark();
    initQuark();
    gReported.clear();
    setErrorHandler(0xB0F, recordError);
    fVaryInt = declare("varyint", kClassVary, kTypeInteger);
    fVaryPointw = declare("varypw", kClassVary, kTypePointw);
    fVaryColor = declare("varycolor", kClassVary, kTypeColor);
    fConstInt = declare("constint", kClassConst, kTypeInteger);
    fVertexFloat = declare("vertexfloat", kClassVertex, kTypeFloat);
    fVaryString = declare("varystring", kClassVary, kTypeString);
  }
  // One test switches to four colour samples, so the space returns to three here; otherwise later
  // tests would read their colours at the wrong stride. The recorder is replaced by severity: info
  // ignored, warning and error (0xB06 = 0xB02 | 0xB04) printed, severe aborting.
  void TearDown() override {
    Color::colorSpace(1, 3, nullptr, nullptr);
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
    freeQuark();
  }
  // Token ids declared anew for each test; they are of no use once the table is freed.
  unsigned fVaryInt, fVaryPointw, fVaryColor, fConstInt, fVertexFloat, fVaryString;
};

// Tokens from head to tail, so a comparison checks order and duplicates as well as membership.
std::vector<unsigned> tokensOf(ArgList const& list) {
  std::vector<unsigned> out;
  for (ArgListIterator it(list); it; ++it) out.push_back(it.current()->fToken);
  return out;
}

// Valid only for entries stored as plain doubles, such as float and pair; no type check is made.
// Gives null for an empty entry.
double const* doublesOf(ArgAssoc const* a) { return static_cast<double const*>(a->fValues); }

TEST_F(ParamListTest, CountsFollowTheClassAndColoursBecomeRgb) {
  double colours[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0.5, 0.5};
  double ss[4] = {0.1, 0.2, 0.3, 0.4};
  unsigned tokens[2] = {kTokColor, kTokS};
  void* values[2] = {colours, ss};
  ArgList list(2, tokens, values, 4, 1, 4);
  EXPECT_EQ(tokensOf(list), (std::vector<unsigned>{kTokColor, kTokS}));
  ArgAssoc const* c = list.find(kTokColor);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->fCount, 4u);
  Color const* rgb = static_cast<Color const*>(c->fValues);
  EXPECT_EQ(rgb[1], Color(0, 1, 0));
  EXPECT_EQ(rgb[3], Color(0.5, 0.5, 0.5));
  ArgAssoc const* s = list.find(kTokS);
  ASSERT_EQ(s->fCount, 4u);
  EXPECT_EQ(doublesOf(s)[3], 0.4);

  // const, vertex, none and string counts.
  TsyLong ints[3] = {7, 8, 9};
  double floats[5] = {1, 2, 3, 4, 5};
  char const* text = "grid.tex";
  double kd[3] = {0.25, 0.5, 0.75};
  unsigned more[4] = {fConstInt, fVertexFloat, kTokTexturename, kTokKd};
  void* moreValues[4] = {ints, floats, &text, kd};
  // The counts differ (vary 2, const 3, vertex 5), so each entry's count shows which class was
  // applied. The string keeps count 1 regardless.
  ArgList other(4, more, moreValues, 2, 3, 5);
  EXPECT_EQ(other.find(fConstInt)->fCount, 3u);
  EXPECT_EQ(static_cast<TsyLong const*>(other.find(fConstInt)->fValues)[2], 9);
  EXPECT_EQ(other.find(fVertexFloat)->fCount, 5u);
  // The value passed is the address of a char pointer, not the text itself; the entry holds a
  // String made from it.
  ArgAssoc const* name = other.find(kTokTexturename);
  ASSERT_EQ(name->fCount, 1u);
  EXPECT_STREQ(static_cast<String const*>(name->fValues)->text(), "grid.tex");
  EXPECT_EQ(other.find(kTokKd)->fCount, 3u);
  EXPECT_EQ(doublesOf(other.find(kTokKd))[2], 0.75);

  // A type-none token, a null value pointer: entries without values.
  unsigned empties[2] = {kTokPlastic, kTokKa};
  void* emptyValues[2] = {kd, nullptr};
  ArgList none(2, empties, emptyValues, 1, 1, 1);
  EXPECT_EQ(none.find(kTokPlastic)->fValues, nullptr);
  EXPECT_EQ(none.find(kTokKa)->fCount, 0u);
  // Entries without values are a normal outcome and raise no error.
  EXPECT_TRUE(gReported.empty());
}

TEST_F(ParamListTest, ColoursAreReadAtTheSampleStride) {
  // Four samples; sample i contributes to r, g, b by row i of nRGB.
  double nRGB[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  double RGBn[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  // With four samples per colour, the second colour starts at samples[4]. The fourth sample adds
  // to all three channels: (1+10, 2+10, 3+10) = (11, 12, 13) and (4+20, 5+20, 6+20) = (24, 25,
  // 26). A stride of three would start the second colour at the 10.
  Color::colorSpace(0, 4, nRGB, RGBn);
  double samples[8] = {1, 2, 3, 10, 4, 5, 6, 20};
  ArgAssoc a(kTokColor, samples, 2, 1, 2);
  ASSERT_EQ(a.fCount, 2u);
  Color const* c = static_cast<Color const*>(a.fValues);
  EXPECT_EQ(c[0], Color(11, 12, 13));
  EXPECT_EQ(c[1], Color(24, 25, 26));
}

TEST_F(ParamListTest, OrderRulesOfTheBuilders) {
  double a = 1, b = 2, c = 3;
  ArgList list;
  // Added first, so it ends up last: later entries go in front of it.
  list.add(kTokKa, &a, 1, 1, 1);
  unsigned tokens[3] = {kTokKd, 0, kTokKs};
  void* values[3] = {&b, &a, &c};
  list.init(3, tokens, values, 1, 1, 1);  // input order, in front, token 0 skipped
  EXPECT_EQ(tokensOf(list), (std::vector<unsigned>{kTokKd, kTokKs, kTokKa}));

  ArgBlockEntry block[] = {{kTokKd, &a}, {kTokKd, &c}, {kTokRoughness, &b}, {0, nullptr}};
  ArgList fromBlock;
  fromBlock.init(block, 1, 1, 1);  // reverse block order
  EXPECT_EQ(tokensOf(fromBlock), (std::vector<unsigned>{kTokRoughness, kTokKd, kTokKd}));
  // With a duplicate token the entry nearest the head wins: the later one.
  EXPECT_EQ(doublesOf(fromBlock.find(kTokKd))[0], 3);

  ArgList copy(list);  // reverse order
  EXPECT_EQ(tokensOf(copy), (std::vector<unsigned>{kTokKa, kTokKs, kTokKd}));
  ArgList assigned;
  assigned.add(kTokKr, &a, 1, 1, 1);
  assigned = list;  // replaces, keeping the order
  EXPECT_EQ(tokensOf(assigned), (std::vector<unsigned>{kTokKd, kTokKs, kTokKa}));
  // With a repeated token, find answers as on the original.
  ArgList twice;
  twice.add(kTokKd, &a, 1, 1, 1);
  twice.add(kTokKd, &c, 1, 1, 1);
  assigned = twice;
  EXPECT_EQ(doublesOf(assigned.find(kTokKd))[0], 3);
  // The list is its own source here. New entries land at the head, behind the walk, so the walk
  // still meets just the three old ones and ends.
  copy.init(copy);  // reversed copies in front of the entries
  EXPECT_EQ(tokensOf(copy), (std::vector<unsigned>{kTokKd, kTokKs, kTokKa, kTokKa, kTokKs, kTokKd}));

  EXPECT_EQ(list.detach(kTokKs), 1);
  EXPECT_EQ(list.detach(kTokKs), 0);
  EXPECT_EQ(tokensOf(list), (std::vector<unsigned>{kTokKd, kTokKa}));
  list.flush();
  EXPECT_EQ(list.find(kTokKd), nullptr);

  ArgAssoc x(kTokKd, &b, 1, 1, 1), y(kTokKd, &c, 1, 1, 1);
  // Equality compares tokens only: the values here are 2 and 3.
  EXPECT_TRUE(x == y);
  x = y;  // a deep copy: both own their values
  // Emptying y releases its array; had x shared it, the next read would touch freed memory.
  y = ArgAssoc();
  EXPECT_EQ(doublesOf(&x)[0], 3);
}

// A null message marks a case that must pass without a report.
struct VerifyCase {
  std::vector<unsigned> tokens;
  int result;
  TsyLong code;
  char const* message;
};

TEST_F(ParamListTest, RequiredArgumentCheck) {
  // The required tokens are 1 and 2. Occurrences are counted, not distinct tokens: {1, 2, 8} gives
  // 2 and {1, 1, 1} gives 3, while {8, 2, 9} gives the single match that passes.
  const VerifyCase cases[] = {
      {{1, 2, 8}, 0, 12, "required argument specified 2 times"},
      {{8}, 0, 14, "required argument missing"},
      {{}, 0, 14, "required argument missing"},
      {{8, 2, 9}, 1, 0, nullptr},
      {{1, 1, 1}, 0, 12, "required argument specified 3 times"},
  };
  for (VerifyCase const& c : cases) {
    gReported.clear();
    std::vector<void*> values(c.tokens.size(), nullptr);
    // The closing 0u ends the variadic list; without it the reading would run past the arguments.
    // The values are all null, so the result rests on the tokens alone.
    int r = verify(static_cast<TsyLong>(c.tokens.size()), c.tokens.data(), values.data(), 1u, 2u, 0u);
    EXPECT_EQ(r, c.result);
    if (c.message) {
      ASSERT_EQ(gReported.size(), 1u);
      EXPECT_EQ(gReported[0].code, c.code);
      EXPECT_EQ(gReported[0].message, c.message);
    } else {
      EXPECT_TRUE(gReported.empty());
    }
  }
}

TEST_F(ParamListTest, SubPatchSplitInterpolatesVaryingOnly) {
  // st at the corners (0,0), (1,0), (0,1), (1,1).
  double st[8] = {0, 0, 10, 0, 0, 20, 10, 20};
  TsyLong vi[4] = {1, 2, 3, 4};
  // Each corner has w = 2, yet the results below are neither halved nor given w = 2: x, y and z
  // are interpolated as they stand and w is set to 1.
  double pw[16] = {0, 0, 0, 2, 4, 0, 0, 2, 0, 8, 0, 2, 4, 8, 12, 2};
  double kd = 0.5;
  unsigned tokens[4] = {kTokSt, fVaryInt, fVaryPointw, kTokKd};
  void* values[4] = {st, vi, pw, &kd};
  ArgList src(4, tokens, values, 4, 1, 4);
  ArgList piece;
  piece.split(0.5, 1, 0.25, 0.75, src);
  // Reversed against the source, because the source is walked from its head and each piece is put
  // at the head of the new list.
  EXPECT_EQ(tokensOf(piece), (std::vector<unsigned>{kTokKd, fVaryPointw, fVaryInt, kTokSt}));

  ArgAssoc const* s = piece.find(kTokSt);
  ASSERT_EQ(s->fCount, 4u);
  // The first corner is (0.5, 0.25): s = 10 * 0.5 = 5 and t = 20 * 0.25 = 5. The third is (0.5,
  // 0.75), where t = 20 * 0.75 = 15.
  const double expected[8] = {5, 5, 10, 5, 5, 15, 10, 15};
  for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(doublesOf(s)[k], expected[k]) << k;

  // Integers are not interpolated, but the entry stays in the list without values. Finding a token
  // is therefore no proof that there is something to read.
  ArgAssoc const* i = piece.find(fVaryInt);
  EXPECT_EQ(i->fCount, 0u);
  EXPECT_EQ(i->fValues, nullptr);

  ArgAssoc const* w = piece.find(fVaryPointw);
  ASSERT_EQ(w->fCount, 4u);
  Pointw const* p = static_cast<Pointw const*>(w->fValues);
  // At (1, 0.75): x from 4, y from 8 * 0.75, z from 12 * 0.75; w is 1.
  EXPECT_DOUBLE_EQ(p[3].x, 4);
  EXPECT_DOUBLE_EQ(p[3].y, 6);
  EXPECT_DOUBLE_EQ(p[3].z, 9);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(p[k].w, 1);

  ArgAssoc const* c = piece.find(kTokKd);
  EXPECT_EQ(c->fCount, 1u);
  EXPECT_EQ(doublesOf(c)[0], 0.5);
}

TEST_F(ParamListTest, TriangleAndIndexSplits) {
  double s[3] = {1, 3, 7};  // values at the corners a, b, c
  double h[4] = {10, 11, 12, 13};
  unsigned tokens[2] = {kTokS, kTokHeight};
  void* values[2] = {s, h};
  ArgList src(2, tokens, values, 3, 1, 4);

  ArgList tri;
  tri.split(0, 0, 1, 0, 0.5, 0.5, src);
  ArgAssoc const* t = tri.find(kTokS);
  ASSERT_EQ(t->fCount, 3u);
  // a + u (b - a) + v (c - a) at (0,0), (1,0), (0.5,0.5).
  EXPECT_DOUBLE_EQ(doublesOf(t)[0], 1);
  EXPECT_DOUBLE_EQ(doublesOf(t)[1], 3);
  // b - a is 2 and c - a is 6, so (0.5, 0.5) gives 1 + 0.5 * 2 + 0.5 * 6 = 5.
  EXPECT_DOUBLE_EQ(doublesOf(t)[2], 1 + 1 + 3);
  EXPECT_EQ(tri.find(kTokHeight)->fCount, 4u);  // vertex: copied whole

  TsyLong pick[2] = {2, 0};
  ArgList picked;
  // The index array sets both count and order: {2, 0} takes 7, then 1. The vertex entry keeps its
  // four values here, whereas splitFace would pick from it.
  picked.split(2, pick, src);
  ArgAssoc const* p = picked.find(kTokS);
  ASSERT_EQ(p->fCount, 2u);
  EXPECT_EQ(doublesOf(p)[0], 7);
  EXPECT_EQ(doublesOf(p)[1], 1);
  EXPECT_EQ(picked.find(kTokHeight)->fCount, 4u);

  // An index outside the source's values is refused, not read.
  TsyLong bad[2] = {0, 3};
  // Index 0 is valid, but the one bad index empties the whole entry rather than shortening it.
  ArgAssoc refused(2, bad, *src.find(kTokS));
  EXPECT_EQ(refused.fCount, 0u);
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].message, "value index 3 out of range");
  // Too few corner values for a sub-patch: empty, nothing read.
  ArgAssoc few(0, 1, 0, 1, *src.find(kTokS));
  EXPECT_EQ(few.fCount, 0u);
}

TEST_F(ParamListTest, FaceSplitPicksVerticesAndTheFacesUniformValue) {
  double s[4] = {1, 3, 7, 9};
  double h[4] = {10, 11, 12, 13};
  TsyLong ci[3] = {5, 6, 7};
  char const* name = "label";
  unsigned const constText = declare("consttext", kClassConst, kTypeString);
  unsigned tokens[4] = {kTokS, kTokHeight, fConstInt, constText};
  void* values[4] = {s, h, ci, &name};
  // nconst is 3, one value for each of three faces, which is what lets splitFace cut the integers
  // down to a single face's value.
  ArgList src(4, tokens, values, 4, 3, 4);
  TsyLong pick[2] = {3, 1};
  struct Case {
    TsyLong face;
    // Face 2 selects the third value, 7, and face 0 the first, 5. Face -1 names no value, so all
    // three are kept, and no error is reported.
    std::vector<TsyLong> constints;
  } const cases[] = {{2, {7}}, {0, {5}}, {-1, {5, 6, 7}}};
  for (Case const& c : cases) {
    ArgList piece;
    piece.splitFace(2, pick, c.face, src);
    ArgAssoc const* ps = piece.find(kTokS);
    ArgAssoc const* ph = piece.find(kTokHeight);
    ASSERT_EQ(ps->fCount, 2u);
    ASSERT_EQ(ph->fCount, 2u);  // vertex values are picked like varying ones
    EXPECT_EQ(doublesOf(ps)[0], 9);
    EXPECT_EQ(doublesOf(ps)[1], 3);
    EXPECT_EQ(doublesOf(ph)[0], 13);
    EXPECT_EQ(doublesOf(ph)[1], 11);
    ArgAssoc const* pc = piece.find(fConstInt);
    TsyLong const* v = static_cast<TsyLong const*>(pc->fValues);
    // Building a vector from the entry compares its count and its values in one step.
    EXPECT_EQ(std::vector<TsyLong>(v, v + pc->fCount), c.constints) << c.face;
    // A string holds one value whatever the class: it stays as it is.
    EXPECT_STREQ(static_cast<String const*>(piece.find(constText)->fValues)->text(), "label");
  }
  EXPECT_TRUE(gReported.empty());
}

TEST_F(ParamListTest, ProjectionOfPointsAndNormals) {
  double P[6] = {1, 2, 3, 0, 0, 0};
  double N[3] = {1, 1, 0};
  unsigned tokens[2] = {kTokPoint, kTokNormal};
  void* values[2] = {P, N};
  ArgList list(2, tokens, values, 1, 1, 2);
  Matrix m;
  m.translate(10, 0, 0);
  // The point (1, 2, 3) goes to x = 1 * 2 + 10 = 12. The opposite order would give (1 + 10) * 2 =
  // 22.
  m.scale(2, 1, 1);  // pre-multiplied: scale first, then translate
  list.project(m);
  Point const* p = static_cast<Point const*>(list.find(kTokPoint)->fValues);
  EXPECT_EQ(p[0], Point(12, 2, 3));
  EXPECT_EQ(p[1], Point(10, 0, 0));
  // A normal stays perpendicular to the scaled surface: direction (0.5, 1, 0).
  Point n = *static_cast<Point const*>(list.find(kTokNormal)->fValues);
  // The inverse transpose halves x where the scale doubles it, and the translation plays no part:
  // (1, 1, 0) becomes (0.5, 1, 0). Both sides are normalised because only the direction matters.
  Point want = normalize(Point(0.5, 1, 0));
  Point got = normalize(n);
  EXPECT_NEAR(got.x, want.x, 1e-12);
  EXPECT_NEAR(got.y, want.y, 1e-12);
  EXPECT_NEAR(got.z, want.z, 1e-12);
}

TEST_F(ParamListTest, BindingsOverrideAndInterpolate) {
  // The start values -1 and 42 differ from the inputs, so a member that was not written can be
  // told apart.
  struct Members {
    double kd = -1;
    Color specular;
    String texname;
    double s = -1;
    Color tint;
    TsyLong vi = 42;
  } m;
  // The bindings hold bare addresses into m, so m must outlive this list and its copies.
  ParmList parms;
  parms.add(kTokKd, &m.kd);
  parms.add(kTokSpecularcolor, &m.specular);
  parms.add(kTokTexturename, &m.texname);
  parms.add(kTokS, &m.s);
  parms.add(fVaryColor, &m.tint);
  parms.add(fVaryInt, &m.vi);

  double kd = 0.75;
  double specular[3] = {0.1, 0.2, 0.3};
  char const* name = "wood.tex";
  double s3[3] = {1, 3, 7};
  double tint[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  TsyLong vi[4] = {1, 2, 3, 4};
  unsigned tokens[6] = {kTokKd, kTokSpecularcolor, kTokTexturename, kTokS, fVaryColor, fVaryInt};
  void* values[6] = {&kd, specular, &name, s3, tint, vi};
  ArgList args(4, tokens, values, 3, 1, 3);  // s varying, with 3 values
  // The offsets leave only the varying colour and integer. Their count of 4 selects the bilinear
  // form, unlike the three values of s.
  ArgList four(2, tokens + 4, values + 4, 4, 1, 4);

  parms.override(args);
  EXPECT_EQ(m.kd, 0.75);
  EXPECT_EQ(m.specular, Color(0.1, 0.2, 0.3));
  EXPECT_STREQ(m.texname.text(), "wood.tex");
  EXPECT_EQ(m.s, -1);  // varying: not overridden

  ArgList sOnly(1, tokens + 3, values + 3, 3, 1, 3);
  parms.bilerp(0.5, 0.25, sOnly);
  EXPECT_DOUBLE_EQ(m.s, 1 + 0.5 * 2 + 0.25 * 6);  // the triangle form

  gReported.clear();
  // At v = 1 only the last two corners count, and u = 0.5 averages (0, 1, 0) and (1, 1, 0) to
  // (0.5, 1, 0). The refused integer keeps its 42, reports once and does not stop the colour from
  // being interpolated.
  parms.bilerp(0.5, 1, four);
  EXPECT_EQ(m.tint, Color(0.5, 1, 0));
  EXPECT_EQ(m.vi, 42);
  ASSERT_EQ(gReported.size(), 1u);
  EXPECT_EQ(gReported[0].code, 3);
  EXPECT_EQ(gReported[0].message, "cannot interpolate integers nor strings");

  // Direct interpolation of one binding: pointw takes all four components
  // bilinearly, and w = 1 in the triangle form.
  Pointw dest;
  ParmAssoc pw(fVaryPointw, &dest);
  // At the centre each component is the mean of the corners: z = 4 / 4 = 1 and w = (1 + 3 + 1 + 3)
  // / 4 = 2.
  Pointw corners[4] = {Pointw(0, 0, 0, 1), Pointw(2, 0, 0, 3), Pointw(0, 2, 0, 1), Pointw(2, 2, 4, 3)};
  pw.bilerp(0.5, 0.5, corners);
  EXPECT_DOUBLE_EQ(dest.x, 1);
  EXPECT_DOUBLE_EQ(dest.z, 1);
  EXPECT_DOUBLE_EQ(dest.w, 2);
  // (1, 0) lands on the second corner, so x is 2, but that corner's w of 3 is not carried over.
  pw.barylerp(1, 0, corners);
  EXPECT_DOUBLE_EQ(dest.x, 2);
  EXPECT_EQ(dest.w, 1);

  ParmList copy(parms);  // reverse order: the first binding added is first
  EXPECT_EQ(copy.head()->fToken, kTokKd);
  // Copying a binding copies the address, so both lists write to the same members.
  EXPECT_EQ(copy.find(kTokS)->fDest, &m.s);
  ParmBlockEntry block[] = {{kTokKa, &m.kd}, {kTokKs, &m.s}, {0, nullptr}};
  ParmList fromBlock;
  fromBlock.init(block);
  EXPECT_EQ(fromBlock.head()->fToken, kTokKs);
  ParmList assigned;
  assigned = fromBlock;  // the same order: the head stays the head
  EXPECT_EQ(assigned.head()->fToken, kTokKs);
}

}  // namespace
