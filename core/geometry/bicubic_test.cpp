#include "core/geometry/bicubic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/geometry/geometry_test_env.h"

namespace {

using BicubicTest = GeometryTest;

void expectNear(Point const& p, double x, double y, double z, double eps = 1e-12) {
  EXPECT_NEAR(p.x, x, eps);
  EXPECT_NEAR(p.y, y, eps);
  EXPECT_NEAR(p.z, z, eps);
}

BicubicPatch* heightPatch(double const (&z)[16]) {
  unsigned tokens[1] = {kTokHeight};
  void* values[1] = {const_cast<double*>(z)};
  return new BicubicPatch(1, tokens, values);
}

BicubicPatch* pointPatch(double const* p) {
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {const_cast<double*>(p)};
  return new BicubicPatch(1, tokens, values);
}

// A curved patch: points over a 3 x 3 square with heights that bend it.
std::vector<double> curvedPoints(double shift = 0) {
  std::vector<double> p;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      p.push_back(i + shift);
      p.push_back(j + 0.3 * i * j);
      p.push_back(((i * 7 + j * 3) % 5) * 0.5);
    }
  return p;
}

TEST_F(BicubicTest, UnitSquareAndItsFirstPiece) {
  double const z[16] = {0};
  std::unique_ptr<BicubicPatch> p(heightPatch(z));
  for (double u : {0.0, 0.4, 1.0})
    for (double v : {0.0, 0.7, 1.0}) {
      expectNear(Point(p->evalP(u, v)), u, v, 0);
      expectNear(Point(p->evalDu(u, v)), 1, 0, 0);
      expectNear(Point(p->evalDv(u, v)), 0, 1, 0);
    }
  p->split();
  ASSERT_EQ(pieces.size(), 4u);
  auto* first = dynamic_cast<BicubicPatch*>(pieces[0].get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->mesh(), p->mesh());
  EXPECT_EQ(p->mesh()->fCount, 5);
  expectNear(Point(first->evalP(1, 1)), 0.5, 0.5, 0);
  expectNear(Point(first->evalDu(1, 1)), 0.5, 0, 0);
  expectNear(Point(first->evalDv(0.2, 0.3)), 0, 0.5, 0);

  // Its 4 x 2 dice under the identity.
  first->setDiceSize(4, 2);
  std::unique_ptr<Grid> g(first->dice());
  ASSERT_EQ(g->fNu, 4);
  ASSERT_EQ(g->fNv, 2);
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 4; ++i) {
      GridVertex const& vx = g->fRows[j][i];
      expectNear(vx.P, 0.125 * i, 0.25 * j, 0);
      expectNear(vx.dPdu, 0.5, 0, 0);
      expectNear(vx.dPdv, 0, 0.5, 0);
    }
  pieces.clear();
  EXPECT_EQ(p->mesh()->fCount, 1);
}

Matrix basis(std::vector<std::vector<double>> const& rows, double scale) {
  Matrix m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m.m[i][j] = rows[i][j] * scale;
  return m;
}

TEST_F(BicubicTest, EveryBasisReproducesItsLinearCurve) {
  // For each basis, control values X whose curve is x(t) = x0 + t and
  // values O whose curve is 1; the points (X[c] O[r], O[c] X[r], X[c] X[r])
  // then make the surface (x(u), x(v), x(u) x(v)).
  struct Case {
    Matrix basis;
    double X[4], O[4];
    double x0;
  } const cases[] = {
      {basis({{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 3, 0, 0}, {1, 0, 0, 0}}, 1),
       {0, 1.0 / 3, 2.0 / 3, 1}, {1, 1, 1, 1}, 0},  // Bezier
      {basis({{-1, 3, -3, 1}, {3, -6, 3, 0}, {-3, 0, 3, 0}, {1, 4, 1, 0}}, 1.0 / 6),
       {0, 1, 2, 3}, {1, 1, 1, 1}, 1},  // B-spline
      {basis({{-1, 3, -3, 1}, {2, -5, 4, -1}, {-1, 0, 1, 0}, {0, 2, 0, 0}}, 0.5),
       {0, 1, 2, 3}, {1, 1, 1, 1}, 1},  // Catmull-Rom
      // Hermite: p0, tangent, p1, tangent.
      {basis({{2, 1, -2, 1}, {-3, -2, 3, -1}, {0, 1, 0, 0}, {1, 0, 0, 0}}, 1), {0, 1, 1, 1},
       {1, 0, 1, 0}, 0},
      {Matrix(), {0, 0, 1, 0}, {0, 0, 0, 1}, 0},  // power: t^3, t^2, t, 1
  };
  for (Case const& c : cases) {
    attrib().fUBasis = c.basis;
    attrib().fVBasis = c.basis;
    std::vector<double> p;
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 4; ++k) {
        p.push_back(c.X[k] * c.O[r]);
        p.push_back(c.O[k] * c.X[r]);
        p.push_back(c.X[k] * c.X[r]);
      }
    std::unique_ptr<BicubicPatch> patch(pointPatch(p.data()));
    for (double u : {0.0, 0.25, 1.0})
      for (double v : {0.0, 0.5, 0.9}) {
        double const x = c.x0 + u, y = c.x0 + v;
        Pointw P, du, dv;
        patch->evalAll(u, v, P, du, dv);
        expectNear(Point(P), x, y, x * y);
        expectNear(Point(du), 1, 0, y);
        expectNear(Point(dv), 0, 1, x);
        expectNear(Point(patch->evalP(u, v)), x, y, x * y);
      }
  }
}

TEST_F(BicubicTest, DiceMatchesTheEvaluationsAndMovesWithTheCloseRows) {
  attrib().fUBasis = basis({{-1, 3, -3, 1}, {2, -5, 4, -1}, {-1, 0, 1, 0}, {0, 2, 0, 0}}, 0.5);
  transform().rotate(30, 1, 1, 0).translate(0.5, -1, 6);
  std::vector<double> open = curvedPoints(), close = curvedPoints(2);
  std::unique_ptr<BicubicPatch> p(pointPatch(open.data()));
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {close.data()};
  p->setClose(1, tokens, values);
  ASSERT_EQ(p->isMoving(), 1);
  BicubicPatch piece(0.25, 0.75, 0.5, 1, *p);
  Matrix const& T = gTransform->fMatrix;
  piece.setDiceSize(7, 5);
  std::unique_ptr<Grid> g(piece.dice());
  EXPECT_EQ(g->fMoving, 1);
  for (int j = 0; j <= 5; ++j)
    for (int i = 0; i <= 7; ++i) {
      double const u = i / 7.0, v = j / 5.0;
      GridVertex const& vx = g->fRows[j][i];
      Point P = Point(piece.evalP(u, v)) * T;
      Point du = Point(piece.evalDu(u, v)), dv = Point(piece.evalDv(u, v));
      vtransform(du, T);
      vtransform(dv, T);
      Point Pc = Point(piece.evalPClose(u, v)) * T;
      expectNear(vx.P, P.x, P.y, P.z, 1e-9);
      expectNear(vx.dPdu, du.x, du.y, du.z, 1e-9);
      expectNear(vx.dPdv, dv.x, dv.y, dv.z, 1e-9);
      expectNear(vx.PClose, Pc.x, Pc.y, Pc.z, 1e-9);
    }
  // The close surface is the open one shifted by 2 in x, in object space.
  Point d = Point(piece.evalPClose(0.3, 0.6)) - Point(piece.evalP(0.3, 0.6));
  expectNear(d, 2, 0, 0);
}

TEST_F(BicubicTest, CloseTransformWithoutCloseRowsCarriesThePosition) {
  double const z[16] = {0};
  closeTransform().translate(0, 0, 3);
  std::unique_ptr<BicubicPatch> p(heightPatch(z));
  EXPECT_EQ(p->isMoving(), 0);
  p->setDiceSize(2, 2);
  std::unique_ptr<Grid> g(p->dice());
  EXPECT_EQ(g->fMoving, 1);
  expectNear(g->fRows[1][2].PClose, 1, 0.5, 3);
}

TEST_F(BicubicTest, CoefficientCacheFollowsThePatchEvaluated) {
  std::vector<double> a = curvedPoints(), b = curvedPoints(10);
  std::unique_ptr<BicubicPatch> A(pointPatch(a.data())), B(pointPatch(b.data()));
  double const xa = A->evalP(0.5, 0.5).x;
  EXPECT_EQ(gPatchCoeffOwner, A.get());
  double const xb = B->evalP(0.5, 0.5).x;
  EXPECT_EQ(gPatchCoeffOwner, B.get());
  EXPECT_DOUBLE_EQ(xb - xa, 10);
  EXPECT_DOUBLE_EQ(A->evalP(0.5, 0.5).x, xa);
  EXPECT_EQ(gPatchCoeffOwner, A.get());
  A.reset();
  EXPECT_EQ(gPatchCoeffOwner, nullptr);
}

TEST_F(BicubicTest, DiceableCapsTheEdgeAtTwoHundredFiftySixSteps) {
  double const z[16] = {0};
  struct Case {
    double rootGrid;
    double scale;  // raster extent of the unit square
    short answer;
  } const cases[] = {
      {16, 15.5, 1}, {16, 16.5, 0}, {300, 255, 1}, {300, 257, 0}, {4, 4.5, 0},
  };
  attrib().fRootShadingRate = 1;
  for (Case const& c : cases) {
    option.fRootGridSize = c.rootGrid;
    transform() = Matrix().scale(c.scale);
    std::unique_ptr<BicubicPatch> p(heightPatch(z));
    EXPECT_EQ(p->diceable(-1), c.answer) << c.rootGrid << " " << c.scale;
  }
}

TEST_F(BicubicTest, SampledBoundNearTheEyeKeepsItsDepth) {
  // A flat patch 0.05 in front of the eye: its depth range has no extent
  // and stays at 0.05 (a floor of 1 on the extent would widen it to -0.05,
  // through the eye plane).
  double const z[16] = {0};
  transform().translate(-0.5, -0.5, 0.05);
  std::unique_ptr<BicubicPatch> p(heightPatch(z));
  Boundw b = p->bound();
  EXPECT_DOUBLE_EQ(b.zmin, 0.05);
  EXPECT_DOUBLE_EQ(b.zmax, 0.05);
  EXPECT_DOUBLE_EQ(b.wmin, 1);
  // x spans -0.5 .. 0.5 (the corners are sampled): widened by 0.1 each side.
  EXPECT_NEAR(b.xmin, -0.6, 1e-12);
  EXPECT_NEAR(b.xmax, 0.6, 1e-12);

  // A bent Bezier patch: heights 0.9 at the four inner points, 0 elsewhere,
  // so z(u, v) = 0.9 (b1 + b2)(u) (b1 + b2)(v) with b1 + b2 = 3t(1 - t): its
  // top is z(0.5, 0.5) = 0.9 (3/4)^2 = 0.50625 and the corners are at 0.
  // The sampled range [0, s] (s at most the top) becomes [-0.1 s, 1.1 s].
  double const bump[16] = {0, 0, 0, 0, 0, 0.9, 0.9, 0, 0, 0.9, 0.9, 0, 0, 0, 0, 0};
  transform() = Matrix();
  std::unique_ptr<BicubicPatch> q(heightPatch(bump));
  Boundw c = q->bound();
  double const top = q->evalP(0.5, 0.5).z;
  EXPECT_NEAR(top, 0.50625, 1e-12);
  double const sampled = c.zmax / 1.1;
  EXPECT_LE(sampled, top + 1e-12);
  // Each of the four inner cells holds one sample, where 3t(1 - t) is at
  // least 3 (1/4)(3/4) in both directions: z >= 0.9 (9/16)^2 = 0.2848.
  EXPECT_GT(sampled, 0.2847);
  EXPECT_NEAR(c.zmin, -0.1 * sampled, 1e-12);
}

TEST_F(BicubicTest, CameraSpaceBoundSamplesAsTheGenericOne) {
  // The same draws give the same samples as evaluating the surface and
  // carrying each point (Patch::bound), open and close, with depth of field.
  transform().rotate(25, 0.3, 1, 0.2).translate(0.5, -1, 6);
  closeTransform().translate(0.2, 0.1, 6.5);
  option.fLensRadius = 0.2;
  option.fFocalDistance = 5;
  std::vector<double> open = curvedPoints(), close = curvedPoints(1);
  std::unique_ptr<BicubicPatch> p(pointPatch(open.data()));
  for (bool moving : {false, true}) {
    if (moving) {
      unsigned tokens[1] = {kTokPoint};
      void* values[1] = {close.data()};
      p->setClose(1, tokens, values);
    }
    BicubicPatch piece(0.25, 0.5, 0, 0.75, *p);
    randomSeed(99);
    Boundw const a = piece.bound();
    randomSeed(99);
    Boundw const b = piece.Patch::bound();
    EXPECT_NEAR(a.xmin, b.xmin, 1e-12);
    EXPECT_NEAR(a.xmax, b.xmax, 1e-12);
    EXPECT_NEAR(a.ymin, b.ymin, 1e-12);
    EXPECT_NEAR(a.ymax, b.ymax, 1e-12);
    EXPECT_NEAR(a.zmin, b.zmin, 1e-12);
    EXPECT_NEAR(a.zmax, b.zmax, 1e-12);
    EXPECT_NEAR(a.wmin, b.wmin, 1e-12);
    EXPECT_NEAR(a.wmax, b.wmax, 1e-12);
  }
}

TEST_F(BicubicTest, CopySharesTheMeshAndOwnsItsParameters) {
  std::vector<double> a = curvedPoints();
  double colours[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  unsigned tokens[2] = {kTokPoint, kTokColor};
  void* values[2] = {a.data(), colours};
  BicubicPatch* p = new BicubicPatch(2, tokens, values);
  BicubicPatch piece(0.5, 1, 0, 0.5, *p);
  std::unique_ptr<Primitive> made(piece.copy());
  auto& copy = dynamic_cast<BicubicPatch&>(*made);
  EXPECT_EQ(copy.mesh(), p->mesh());
  Pointw const expected = piece.evalP(0.3, 0.8);
  delete p;
  EXPECT_EQ(copy.mesh()->fCount, 2);
  Pointw const got = copy.evalP(0.3, 0.8);
  EXPECT_DOUBLE_EQ(got.x, expected.x);
  EXPECT_DOUBLE_EQ(got.y, expected.y);
  EXPECT_DOUBLE_EQ(got.z, expected.z);
  ArgAssoc const* colour = copy.fArgs.find(kTokColor);
  ASSERT_NE(colour, nullptr);
  EXPECT_EQ(colour->count(), 4u);
  // The piece's colours: corner 0 of the piece is the parent's (0.5, 0).
  EXPECT_DOUBLE_EQ(static_cast<Color const*>(colour->values())[0].r, 0.5);
}

}  // namespace
