#include "core/geometry/patch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "core/geometry/geometry_test_env.h"

namespace {

using PatchTest = GeometryTest;

void expectPoint(Pointw const& p, double x, double y, double z, double w = 1) {
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
  EXPECT_DOUBLE_EQ(p.z, z);
  EXPECT_DOUBLE_EQ(p.w, w);
}

void expectPoint(Point const& p, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(p.x, x);
  EXPECT_DOUBLE_EQ(p.y, y);
  EXPECT_DOUBLE_EQ(p.z, z);
}

std::vector<std::string> gMessages;
std::vector<TsyLong> gCodes;
void record(TsyLong code, TsyLong, char const* message) {
  gCodes.push_back(code);
  gMessages.push_back(message ? message : "");
}

// Four corners as the request's "point" values.
BilinearPatch* pointPatch(double const (&p)[12]) {
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {const_cast<double*>(p)};
  return new BilinearPatch(1, tokens, values);
}

TEST_F(PatchTest, HeightPatchEvaluatesOverTheUnitSquare) {
  double z[4] = {0, 1, 2, 3};
  unsigned tokens[1] = {kTokHeight};
  void* values[1] = {z};
  BilinearPatch p(1, tokens, values);
  expectPoint(p.corners()[0], 0, 0, 0);
  expectPoint(p.corners()[1], 1, 0, 1);
  expectPoint(p.corners()[2], 0, 1, 2);
  expectPoint(p.corners()[3], 1, 1, 3);
  expectPoint(p.evalP(0.5, 0.5), 0.5, 0.5, 1.5);
  for (double t : {0.0, 0.3, 1.0}) {
    expectPoint(p.evalDu(t, 1 - t), 1, 0, 1);
    expectPoint(p.evalDv(t, 1 - t), 0, 1, 2);
    Pointw P, du, dv;
    p.evalAll(t, 1 - t, P, du, dv);
    expectPoint(P, t, 1 - t, t + 2 * (1 - t));
    expectPoint(du, 1, 0, 1);
    expectPoint(dv, 0, 1, 2);
  }
  EXPECT_EQ(p.fArgs.find(kTokHeight), nullptr);  // the entry used is detached
  EXPECT_EQ(p.type(), kPrimitivePatch);
  EXPECT_EQ(p.isMoving(), 0);

  // "pointw" is divided by w: w = 2 halves the coordinates.
  double pw[16] = {0, 0, 0, 2, 2, 0, 2, 2, 0, 2, 4, 2, 2, 2, 6, 2};
  tokens[0] = kTokPointw;
  values[0] = pw;
  BilinearPatch q(1, tokens, values);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(q.corners()[k].x, p.corners()[k].x);
    EXPECT_EQ(q.corners()[k].y, p.corners()[k].y);
    EXPECT_EQ(q.corners()[k].z, p.corners()[k].z);
  }
}

TEST_F(PatchTest, VerifyWantsExactlyOnePosition) {
  setErrorHandler(kSeverityError, record);
  double a[16] = {0};
  struct Case {
    std::vector<unsigned> tokens;
    int result;
    TsyLong code;
    char const* message;
  } const cases[] = {
      {{kTokPoint, kTokPointw}, 0, 12, "required argument specified 2 times"},
      {{kTokPoint, kTokHeight, kTokPointw}, 0, 12, "required argument specified 3 times"},
      {{kTokColor}, 0, 14, "required argument missing"},
      {{}, 0, 14, "required argument missing"},
      {{kTokHeight, kTokColor}, 1, -1, nullptr},
      {{kTokPointw}, 1, -1, nullptr},
  };
  for (Case const& c : cases) {
    gMessages.clear();
    gCodes.clear();
    std::vector<void*> values(c.tokens.size(), a);
    EXPECT_EQ(Patch::verify(static_cast<TsyLong>(c.tokens.size()), c.tokens.data(), values.data()),
              c.result);
    if (c.message) {
      ASSERT_EQ(gMessages.size(), 1u);
      EXPECT_EQ(gMessages[0], c.message);
      EXPECT_EQ(gCodes[0], c.code);
    } else {
      EXPECT_TRUE(gMessages.empty());
    }
  }
  setErrorHandler(kSeverityError, kActionPrint);
}

TEST_F(PatchTest, SplitMakesFourPiecesOnTheParent) {
  double const c[12] = {0, 0, 0, 4, 0, 0, 0, 2, 0, 4, 2, 8};
  double const cc[12] = {1, 0, 0, 5, 0, 0, 1, 2, 0, 5, 2, 8};
  BilinearPatch* p = pointPatch(c);
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {const_cast<double*>(cc)};
  p->setClose(1, tokens, values);
  ASSERT_EQ(p->isMoving(), 1);
  p->split();
  ASSERT_EQ(pieces.size(), 4u);
  auto* first = dynamic_cast<BilinearPatch*>(pieces[0].get());
  ASSERT_NE(first, nullptr);
  expectPoint(first->corners()[0], 0, 0, 0);
  expectPoint(first->corners()[1], 2, 0, 0);
  expectPoint(first->corners()[2], 0, 1, 0);
  expectPoint(first->corners()[3], 2, 1, 2);
  ASSERT_NE(first->closeCorners(), nullptr);
  expectPoint(first->closeCorners()[3], 3, 1, 2);
  // The last piece evaluates the parent's surface over its quarter.
  auto* last = dynamic_cast<BilinearPatch*>(pieces[3].get());
  for (double u : {0.0, 0.25, 1.0})
    for (double v : {0.0, 0.6, 1.0}) {
      Pointw a = last->evalP(u, v), b = p->evalP(0.5 + 0.5 * u, 0.5 + 0.5 * v);
      EXPECT_NEAR(a.x, b.x, 1e-12);
      EXPECT_NEAR(a.z, b.z, 1e-12);
      Pointw ac = last->evalPClose(u, v), bc = p->evalPClose(0.5 + 0.5 * u, 0.5 + 0.5 * v);
      EXPECT_NEAR(ac.x, bc.x, 1e-12);
    }
  // The pieces interpolate the attributes' texture coordinates: the last
  // piece's "st" runs from (0.5, 0.5) to (1, 1).
  ArgAssoc const* st = last->fArgs.find(kTokSt);
  ASSERT_NE(st, nullptr);
  double const* v = static_cast<double const*>(st->values());
  EXPECT_DOUBLE_EQ(v[0], 0.5);
  EXPECT_DOUBLE_EQ(v[1], 0.5);
  EXPECT_DOUBLE_EQ(v[6], 1);
  EXPECT_DOUBLE_EQ(v[7], 1);
  EXPECT_EQ(first->fContext, p->fContext);
  delete p;
}

TEST_F(PatchTest, LongPatchIsHalvedAcrossItsLengthOnly) {
  // Raster = camera x and y: a flat patch 64 long in u and 4 in v has
  // edges far over the limit of 16 (shading rate 1) in u only, so it is
  // halved in u; one as long both ways is quartered, and one long in v is
  // halved in v.
  attrib().fRootShadingRate = 1;
  struct Case {
    double lu, lv;
    std::vector<std::vector<double>> pieces;  // u range, v range of each piece
  } const cases[] = {
      {64, 4, {{0, 32, 0, 4}, {32, 64, 0, 4}}},
      {4, 64, {{0, 4, 0, 32}, {0, 4, 32, 64}}},
      {64, 64, {{0, 32, 0, 32}, {32, 64, 0, 32}, {0, 32, 32, 64}, {32, 64, 32, 64}}},
  };
  for (Case const& c : cases) {
    double const corners[12] = {0, 0, 1, c.lu, 0, 1, 0, c.lv, 1, c.lu, c.lv, 1};
    std::unique_ptr<BilinearPatch> p(pointPatch(corners));
    pieces.clear();
    ASSERT_EQ(p->diceable(-1), 0) << c.lu << " x " << c.lv;
    p->split();
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.lu << " x " << c.lv;
    for (size_t k = 0; k < pieces.size(); ++k) {
      auto* q = dynamic_cast<BilinearPatch*>(pieces[k].get());
      ASSERT_NE(q, nullptr);
      std::vector<double> const& r = c.pieces[k];
      expectPoint(q->corners()[0], r[0], r[2], 1);
      expectPoint(q->corners()[3], r[1], r[3], 1);
      // "st" follows the piece's share of the parent in each direction.
      double const* st = static_cast<double const*>(q->fArgs.find(kTokSt)->values());
      EXPECT_DOUBLE_EQ(st[0], r[0] / c.lu);
      EXPECT_DOUBLE_EQ(st[1], r[2] / c.lv);
      EXPECT_DOUBLE_EQ(st[6], r[1] / c.lu);
      EXPECT_DOUBLE_EQ(st[7], r[3] / c.lv);
    }
  }
}

TEST_F(PatchTest, FlatPatchSeenEdgeOnSplitsIntoNothing) {
  // Raster = camera x / z and y / z. The patch y = 0 from z = 1 to 5 is
  // seen edge-on (its image is the line y = 0): no pieces. With one corner
  // raised it is no longer flat and is split as ever.
  Matrix persp;
  persp.m[2][3] = 1;
  persp.m[3][3] = 0;
  gCameraToRaster = persp;
  for (double raised : {0.0, 0.5}) {
    double const corners[12] = {-1, 0, 1, 1, 0, 1, -1, 0, 5, 1, raised, 5};
    std::unique_ptr<BilinearPatch> p(pointPatch(corners));
    pieces.clear();
    p->split();
    EXPECT_EQ(pieces.size(), raised == 0 ? 0u : 4u) << raised;
  }
}

TEST_F(PatchTest, CopyOwnsItsCornersAndParameters) {
  double const c[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1};
  double colours[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  unsigned tokens[2] = {kTokPoint, kTokColor};
  void* values[2] = {const_cast<double*>(c), colours};
  BilinearPatch* p = new BilinearPatch(2, tokens, values);
  std::unique_ptr<Primitive> made(p->copy());
  auto& copy = dynamic_cast<BilinearPatch&>(*made);
  EXPECT_EQ(copy.fContext, p->fContext);
  delete p;  // the copy keeps what it needs
  expectPoint(copy.evalP(1, 1), 1, 1, 1);
  ArgAssoc const* colour = copy.fArgs.find(kTokColor);
  ASSERT_NE(colour, nullptr);
  ASSERT_EQ(colour->count(), 4u);
  EXPECT_EQ(static_cast<Color const*>(colour->values())[1].g, 1);
  EXPECT_EQ(copy.isMoving(), 0);
}

TEST_F(PatchTest, BilinearBoundIsTheBoxOfTheTransformedCorners) {
  double const c[12] = {0, 0, 0, 2, 0, 1, 0, 1, 3, 2, 1, -1};
  transform().translate(1, 2, 10);
  struct Case {
    bool closeTransform;
    bool moving;
    double lens;
    Boundw expected;
  } const cases[] = {
      {false, false, 0, Boundw(1, 3, 2, 3, 9, 13, 1, 1)},
      // The close corners are shifted by 5 in x.
      {false, true, 0, Boundw(1, 8, 2, 3, 9, 13, 1, 1)},
      // The close transform moves the corners by 1 in y.
      {true, false, 0, Boundw(1, 3, 2, 4, 9, 13, 1, 1)},
      // Depth of field (lens 1, focal distance 10): x and y grow by
      // |z - 10| / 10 of each corner: 0.3 at z = 13 and 0.1 at 9 or 11.
      {false, false, 1, Boundw(1 - 0.3, 3 + 0.1, 2 - 0.1, 3 + 0.3, 9, 13, 1, 1)},
  };
  for (Case const& k : cases) {
    if (k.closeTransform) closeTransform().translate(1, 3, 10);
    option.fLensRadius = k.lens;
    option.fFocalDistance = 10;
    BilinearPatch* p = pointPatch(c);
    if (k.moving) {
      double cc[12];
      for (int i = 0; i < 12; ++i) cc[i] = c[i] + (i % 3 == 0 ? 5 : 0);
      unsigned tokens[1] = {kTokPoint};
      void* values[1] = {cc};
      p->setClose(1, tokens, values);
    }
    Boundw b = p->bound();
    EXPECT_NEAR(b.xmin, k.expected.xmin, 1e-12);
    EXPECT_NEAR(b.xmax, k.expected.xmax, 1e-12);
    EXPECT_NEAR(b.ymin, k.expected.ymin, 1e-12);
    EXPECT_NEAR(b.ymax, k.expected.ymax, 1e-12);
    EXPECT_DOUBLE_EQ(b.zmin, k.expected.zmin);
    EXPECT_DOUBLE_EQ(b.zmax, k.expected.zmax);
    EXPECT_DOUBLE_EQ(b.wmin, 1);
    EXPECT_DOUBLE_EQ(b.wmax, 1);
    delete p;
    delete gTransformClose;
    gTransformClose = nullptr;
  }
  // A user bound clips in camera space; the displacement bound grows.
  attrib().fBound = Boundw(0, 1, 0, 0.5, -100, 100, 1, 1);
  attrib().fDisplacementBound = 0.25;
  option.fLensRadius = 0;
  BilinearPatch* p = pointPatch(c);
  Boundw b = p->bound();
  EXPECT_DOUBLE_EQ(b.xmin, 0.75);
  EXPECT_DOUBLE_EQ(b.xmax, 2.25);
  EXPECT_DOUBLE_EQ(b.ymax, 2.75);
  delete p;
}

TEST_F(PatchTest, WideningByExtentKeepsDegenerateRangesAndThePositiveW) {
  double const nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double lo, hi;        // the sampled range (x and w alike)
    double xlo, xhi;      // x afterwards
    double wlo, whi;      // w afterwards
  } const cases[] = {
      {0, 1, -0.1, 1.1, -0.1, 1.1},       // a w minimum of 0 has no floor
      {2, 2, 2, 2, 2, 2},                 // no extent: as sampled
      {1, 21, -1, 23, 0.5, 23},           // w: 1 - 2 floors at 0.5
      {1e38, -1e38, 1e38, -1e38, 1e38, -1e38},  // empty: as it is
      {-3, -1, -3.2, -0.8, -3.2, -0.8},   // a negative w minimum has no floor
  };
  for (Case const& c : cases) {
    Boundw b(c.lo, c.hi, 0, 0, 0, 0, c.lo, c.hi);
    Patch::widenByExtent(b);
    EXPECT_DOUBLE_EQ(b.xmin, c.xlo) << c.lo;
    EXPECT_DOUBLE_EQ(b.xmax, c.xhi) << c.lo;
    EXPECT_DOUBLE_EQ(b.wmin, c.wlo) << c.lo;
    EXPECT_DOUBLE_EQ(b.wmax, c.whi) << c.lo;
    EXPECT_EQ(b.ymin, 0);
    EXPECT_EQ(b.ymax, 0);
  }
  Boundw n(nan, 1, 0, 0, 0, 0, 1, 1);
  Patch::widenByExtent(n);
  EXPECT_TRUE(std::isnan(n.xmin));
  EXPECT_EQ(n.xmax, 1);
}

}  // namespace
