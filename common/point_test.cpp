/*
 * Checks point, homogeneous point, colour and bound arithmetic against values worked out by hand,
 * using GoogleTest. Tests on the Values fixture redirect error reports into the shared list
 * gReports, so a refused operation is checked twice: by the value it leaves behind and by the code
 * or text it reports. The error handlers and the colour space are global settings, so the fixture
 * installs its capture before a test and puts ordinary settings back after it. The two tests
 * outside the fixture cover only guarded division and never look at reports.
 */
#include "common/point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/error.h"

namespace {

// One captured error. The text is held as a std::string, so it stays valid after the handler has
// returned.
struct Report {
  TsyLong code;
  std::string message;
};
// Reports in order of arrival. Tests index into it, so the order of the provoking calls matters.
std::vector<Report> gReports;
// Drops the second argument and stores a null message as empty text, because a std::string must
// not be built from null.
void captureHandler(TsyLong code, TsyLong, char const* message) { gReports.push_back({code, message ? message : ""}); }

// Captures every report and puts the colour space back to RGB afterwards.
class Values : public testing::Test {
 protected:
  void SetUp() override {
    gReports.clear();
    setErrorHandler(0xB0F, captureHandler);
  }
  void TearDown() override {
    Color::colorSpace(1, 3, nullptr, nullptr);
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
  }
};

void expectPoint(Point const& p, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
  EXPECT_DOUBLE_EQ(p.z, z);
}

// Results are held within 1e38 either way: 1e30 / 1e-10 would be 1e40 and becomes 1e38, while 1e27
// / 1e-10 = 1e37 passes unchanged. 0 / 0 counts as 0.
TEST(GuardedDivision, CasesByHand) {
  struct Case {
    double a, b, expected;
  } const cases[] = {
      {6, 3, 2},         {1, 2, 0.5},         {1, 0, 1e38},         {-1, 0, -1e38},     {0, 0, 0},
      {1e30, 1e-10, 1e38}, {-1e30, 1e-10, -1e38}, {1e27, 1e-10, 1e37}, {-3, -1e-300, -1e38}, {5, 1e40, 5e-40},
  };
  // The sign of a huge result is the sign of the dividend alone.
  for (Case const& c : cases) EXPECT_DOUBLE_EQ(div(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

// Conversion, assignment and homogenize all divide by w. With w = 0 a coordinate of 1 becomes 1e38
// and a coordinate of 0 stays 0, as in the guarded division cases.
TEST(Homogeneous, DivisionByWIsGuarded) {
  expectPoint(Point(Pointw(1, 2, 3, 0)), 1e38, 1e38, 1e38);
  expectPoint(Point(Pointw(-1, 0, 0, 0)), -1e38, 0, 0);
  expectPoint(Point(Pointw(2, 4, 6, 2)), 1, 2, 3);
  Point p;
  p = Pointw(3, 6, 9, 3);
  expectPoint(p, 1, 2, 3);
  Pointw w(4, 8, 12, 4);
  w.homogenize();
  EXPECT_EQ(w.w, 1);
  expectPoint(Point(w.x, w.y, w.z), 1, 2, 3);
  Pointw d;
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.w, 1);
}

TEST_F(Values, PointArithmetic) {
  Point a(1, 2, 3), b(4, 5, 6);
  expectPoint(a + b, 5, 7, 9);
  expectPoint(b - a, 3, 3, 3);
  expectPoint(-a, -1, -2, -3);
  expectPoint(a * b, 4, 10, 18);
  expectPoint(2.0 * a, 2, 4, 6);
  // Division goes by component: 4/2, 5/5, 6/3.
  expectPoint(b / Point(2, 5, 3), 2, 1, 2);
  EXPECT_DOUBLE_EQ(dot(a, b), 32);
  // Cross product: (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4).
  expectPoint(a ^ b, -3, 6, -3);
  Point c = a;
  // The left side is both input and result, so the old coordinates must survive until the end. If
  // x were overwritten with -3 first, y would come out as 3*4 + 3*6 = 30 instead of 6.
  c ^= b;
  expectPoint(c, -3, 6, -3);
  EXPECT_DOUBLE_EQ(length(Point(3, 4, 12)), 13);
  EXPECT_DOUBLE_EQ(distance(Point(1, 1, 1), Point(4, 5, 1)), 5);
  expectPoint(normalize(Point(0, 3, 4)), 0, 0.6, 0.8);
  // A zero vector has no direction; it comes back as zero, and the next check shows that nothing
  // is reported.
  expectPoint(normalize(Point(0, 0, 0)), 0, 0, 0);
  EXPECT_TRUE(gReports.empty());
  EXPECT_TRUE(Point(1, 2, 3) == a);
  // A difference of 1e-7 in one coordinate is enough to make points unequal.
  EXPECT_TRUE(Point(1, 2, 3.0000001) != a);
}

// The limit is a magnitude of 1e-10, which itself is still accepted. A refused division returns
// the dividend unchanged and reports it.
TEST_F(Values, DivisionByNearZeroIsRefused) {
  struct Case {
    double s;
    bool refused;
  } const cases[] = {{0.0, true}, {5e-11, true}, {-9e-11, true}, {1e-10, false}, {-1e-10, false}};
  for (Case const& c : cases) {
    // Cleared per case so that the count below covers just this point and this colour.
    gReports.clear();
    Point p = Point(1, 2, 3) / c.s;
    Color k = Color(1, 2, 3) / c.s;
    if (c.refused) {
      expectPoint(p, 1, 2, 3);
      EXPECT_EQ(k, Color(1, 2, 3));
      // ASSERT rather than EXPECT, since the lines below index the list and must not run when it
      // is too short.
      ASSERT_EQ(gReports.size(), 2u) << c.s;
      EXPECT_EQ(gReports[0].code, 16);
      EXPECT_EQ(gReports[0].message, "dividing point by zero");
      EXPECT_EQ(gReports[1].message, "dividing color by zero");
    } else {
      EXPECT_DOUBLE_EQ(p.x, 1 / c.s);
      EXPECT_DOUBLE_EQ(k.b, 3 / c.s);
      EXPECT_TRUE(gReports.empty()) << c.s;
    }
  }
  gReports.clear();
  Point p(1, 2, 3);
  // One component near zero refuses the whole division, even where the other components could be
  // divided.
  p /= Point(1, 0, 1);
  Color k(1, 2, 3);
  k /= Color(1, 1, 5e-11);
  expectPoint(p, 1, 2, 3);
  EXPECT_EQ(k, Color(1, 2, 3));
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].message, "dividing by zero point");
  EXPECT_EQ(gReports[1].message, "dividing by zero color");
}

TEST_F(Values, ColorOperations) {
  EXPECT_EQ(Color(), Color(0, 0, 0));
  EXPECT_EQ(gWhite(), Color(1, 1, 1));
  EXPECT_EQ(gBlack(), Color(0, 0, 0));
  EXPECT_TRUE(gOrigin() == Point(0, 0, 0));
  // Weights are 0.75 and 0.25: green is 0.75 * 2 + 0 = 1.5, blue is 3 + 2 = 5.
  EXPECT_EQ(mix(Color(0, 2, 4), Color(1, 0, 8), 0.25), Color(0.25, 1.5, 5));
  EXPECT_DOUBLE_EQ(dot(Color(1, 2, 3), Color(2, 2, 2)), 12);
  Color c(2, -8, 0);
  // gain 2, power 0.5: sqrt(4) = 2, -sqrt(16) = -4, 0 stays 0.
  expose(c, 2, 0.5);
  EXPECT_EQ(c, Color(2, -4, 0));

  // With power 1 each channel is sign(v) |v|^1 with v = c * gain, which the
  // power function gives exactly; zero and NaN become 0.
  double const values[] = {0.3, -0.7, 1e-300, -2.5e10, 0.1 + 0.2, 0.0, -0.0, std::nan("")};
  for (double gain : {1.0, 0.37, 3.0}) {
    for (double v : values) {
      Color e(v, v, v);
      expose(e, gain, 1.0);
      double const scaled = v * gain;
      // Both comparisons below are false for NaN and for either zero, so want keeps this 0.
      double want = 0;
      if (scaled > 0) want = std::pow(scaled, 1.0);
      if (scaled < 0) want = -std::pow(-scaled, 1.0);
      EXPECT_EQ(e, Color(want, want, want)) << v << " gain " << gain;
      // Needed separately because -0 == +0, so the comparison above cannot tell them apart.
      EXPECT_FALSE(std::signbit(e.r) && e.r == 0) << "zero comes out as +0";
    }
  }
}

TEST_F(Values, RgbColorSpaceComponents) {
  Color c(0.1, 0.2, 0.3);
  EXPECT_EQ(c.comp(0), 0.1);
  EXPECT_EQ(c.comp(2), 0.3);
  EXPECT_EQ(c.comp(3), 0);
  EXPECT_EQ(c.comp(-1), 0);
  c.setcomp(1, 0.7);
  c.setcomp(3, 9);
  EXPECT_EQ(c, Color(0.1, 0.7, 0.3));
  // Two bad reads and one bad write. The reads gave 0 and the write left the colour alone.
  ASSERT_EQ(gReports.size(), 3u);
  EXPECT_EQ(gReports[0].code, 11);
  EXPECT_EQ(gReports[0].message, "color component 3 out of range");
  EXPECT_EQ(gReports[1].message, "color component -1 out of range");
  double s[3] = {0.5, 0.25, 0.125};
  EXPECT_EQ(Color(s), Color(0.5, 0.25, 0.125));
}

TEST_F(Values, FourSampleColorSpace) {
  // Samples to RGB: sample i contributes row i; RGB to samples: three rows of 4.
  double const nRGB[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  double const RGBn[12] = {1, 0, 0, 0.5, 0, 1, 0, 0.25, 0, 0, 1, 0.125};
  Color::colorSpace(0, 4, nRGB, RGBn);
  EXPECT_EQ(Color::colorSamples(), 4);
  Color c(1, 2, 4);
  double s[4];
  c.toNsamples(s);
  // s[3] = 0.5 * 1 + 0.25 * 2 + 0.125 * 4.
  EXPECT_EQ(s[0], 1);
  EXPECT_EQ(s[1], 2);
  EXPECT_EQ(s[2], 4);
  EXPECT_EQ(s[3], 1.5);
  EXPECT_EQ(c.comp(3), 1.5);
  EXPECT_TRUE(gReports.empty());
  // From samples (1, 2, 3, 10): r = 1 + 10, g = 2 + 10, b = 3 + 10.
  double in[4] = {1, 2, 3, 10};
  EXPECT_EQ(Color(in), Color(11, 12, 13));
  // setcomp converts to samples, replaces one, converts back.
  c.setcomp(3, 0);
  EXPECT_EQ(c, Color(1, 2, 4));
  // Only RGB is kept, so the 0 written to the fourth sample is not remembered: (1, 2, 4) gives 1.5
  // there again, and that is added to each channel on the way back.
  c.setcomp(0, 5);
  EXPECT_EQ(c, Color(5 + 1.5, 2 + 1.5, 4 + 1.5));
  EXPECT_EQ(c.comp(4), 0);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].message, "color component 4 out of range");

  // The matrices are copied: changing the caller's arrays changes nothing.
  double local[12];
  for (int i = 0; i < 12; ++i) local[i] = nRGB[i];
  Color::colorSpace(0, 4, local, RGBn);
  // This is the red weight of the fourth sample. Were the array merely referenced, red would
  // become 1 + 10 * 100 = 1001.
  local[9] = 100;
  EXPECT_EQ(Color(in), Color(11, 12, 13));
}

TEST_F(Values, ColorSpaceWithoutMatricesOrSamples) {
  // Without matrices the first three samples carry r, g, b.
  Color::colorSpace(0, 5, nullptr, nullptr);
  Color c(1, 2, 3);
  double s[5];
  c.toNsamples(s);
  EXPECT_EQ(s[2], 3);
  // Samples beyond the third are filled with 0 on output and ignored on input.
  EXPECT_EQ(s[4], 0);
  double in[5] = {4, 5, 6, 7, 8};
  EXPECT_EQ(Color(in), Color(4, 5, 6));
  // A count below 1 is refused and the colour space stays.
  Color::colorSpace(0, 0, nullptr, nullptr);
  EXPECT_EQ(Color::colorSamples(), 5);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].code, 11);
}

TEST_F(Values, BoundOperations) {
  Bound unset;
  EXPECT_EQ(unset.set, 0);
  EXPECT_EQ(unset.xmin, -1e38);
  EXPECT_EQ(unset.zmax, 1e38);

  Bound a(0, 1, 0, 1, 0, 1);
  Bound b(-1, 0.5, 0.5, 2, 0, 3);
  Bound m = a;
  m.merge(b);
  EXPECT_EQ(m, Bound(-1, 1, 0, 2, 0, 3));
  EXPECT_EQ(m.set, 1);
  Bound i = a;
  i.intersect(b);
  EXPECT_EQ(i, Bound(0, 0.5, 0.5, 1, 0, 1));

  // Merging with an unset bound leaves an unset bound with its own limits.
  Bound mu = a;
  mu.merge(unset);
  EXPECT_EQ(mu.set, 0);
  // Equal although mu is unset, because the comparison looks at limits alone; the flag therefore
  // needs its own check.
  EXPECT_EQ(mu, a);
  // Two unset bounds: intersect leaves the first as it was.
  Bound u1(0, 1, 2, 3, 4, 5);
  u1.set = 0;
  u1.intersect(unset);
  EXPECT_EQ(u1, Bound(0, 1, 2, 3, 4, 5));
  EXPECT_EQ(u1.set, 0);
  // One set operand: the result is the set one's limits, set.
  Bound iu = unset;
  iu.intersect(a);
  EXPECT_EQ(iu, a);
  EXPECT_EQ(iu.set, 1);

  Bound e = a;
  // An amount this small changes nothing.
  e.expand(5e-11);
  EXPECT_EQ(e, a);
  e.expand(0.5);
  EXPECT_EQ(e, Bound(-0.5, 1.5, -0.5, 1.5, -0.5, 1.5));

  // Focus: r = c * max(|zmin - d|, |zmax - d|) / d = 0.5 * max(1, 3) / 2.
  Bound f(0, 1, 0, 1, 1, 5);
  // With c = 0 the radius is 0, so x and y stay. Focus never widens z in these cases.
  f.focus(0, 2);
  EXPECT_EQ(f, Bound(0, 1, 0, 1, 1, 5));
  f.focus(0.5, 2);
  EXPECT_EQ(f, Bound(-0.75, 1.75, -0.75, 1.75, 1, 5));

  // The flag takes no part in the comparison.
  Bound g = a;
  g.set = 0;
  EXPECT_TRUE(g == a);
  double six[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Bound(six), Bound(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(Bound(2.0), Bound(2, 2, 2, 2, 2, 2));
}

TEST_F(Values, BoundwOperations) {
  Boundw d;
  EXPECT_EQ(d.wmin, -1e38);
  EXPECT_EQ(d.wmax, 1e38);
  EXPECT_EQ(d.set, 0);

  Boundw a(0, 1, 0, 1, 0, 1, 1, 2);
  Boundw b(0, 2, 0, 2, 0, 2, 0.5, 1.5);
  Boundw m = a;
  m.merge(b);
  EXPECT_EQ(m.wmin, 0.5);
  EXPECT_EQ(m.wmax, 2);
  Boundw i = a;
  i.intersect(b);
  EXPECT_EQ(i.wmin, 1);
  EXPECT_EQ(i.wmax, 1.5);
  Boundw e = a;
  e.expand(1);
  // Expanding moves x, y and z but not w. Comparing with a Bound covers the box only, hence the
  // separate w checks.
  EXPECT_EQ(e, Bound(-1, 2, -1, 2, -1, 2));
  EXPECT_EQ(e.wmin, 1);
  EXPECT_EQ(e.wmax, 2);

  Boundw fromBound(Bound(1, 2, 3, 4, 5, 6), 2, 3);
  EXPECT_EQ(fromBound.set, 1);
  EXPECT_EQ(fromBound.wmax, 3);
}

// For wmin between 0 and 1 the coordinates must stay below wmin * 1e38: 1e37 is under 2e37 for
// 0.2, but over 1e36 for 0.01.
TEST_F(Values, BoundwHomogenize) {
  struct Case {
    Boundw b;
    int homogenizable;
  } const cases[] = {
      {Boundw(-1e39, 1e39, 0, 0, 0, 0, 1, 2), 1},     // wmin >= 1
      {Boundw(-1e39, 1e39, 0, 0, 0, 0, -2, -1), 1},   // wmax <= -1
      {Boundw(0, 1e37, 0, 0, 0, 0, 0.2, 0.5), 1},     // below 0.2 * 1e38
      {Boundw(0, 1e37, 0, 0, 0, 0, 0.01, 0.5), 0},    // reaches 0.01 * 1e38
      {Boundw(0, 0, 0, 0, -1e-30, 0, 0, 0.5), 0},     // w reaches 0
  };
  for (Case const& c : cases) EXPECT_EQ(c.b.homogenizable(), c.homogenizable) << c.b.xmax << " " << c.b.wmin;

  // Minima by wmax when >= 0 and by wmin when negative; maxima the other way.
  Boundw h(-4, 8, 2, 4, -8, -2, 2, 4);
  h.homogenize();
  EXPECT_EQ(h, Bound(-2, 4, 0.5, 2, -4, -0.5));
  EXPECT_EQ(h.wmin, 1);
  EXPECT_EQ(h.wmax, 1);
  EXPECT_TRUE(gReports.empty());

  // An entirely negative w range passes homogenizable, yet homogenize refuses it, reports, and
  // leaves both box and w as they were.
  Boundw split(0, 1, 0, 1, 0, 1, -2, -1);
  EXPECT_EQ(split.homogenizable(), 1);
  split.homogenize();
  EXPECT_EQ(split, Bound(0, 1, 0, 1, 0, 1));
  EXPECT_EQ(split.wmin, -2);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].code, 16);
  EXPECT_EQ(gReports[0].message, "cannot homogenize a split bound");
}

}  // namespace
