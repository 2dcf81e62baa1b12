#include "core/geometry/nurb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "core/geometry/bicubic.h"
#include "core/geometry/geometry_test_env.h"

namespace {

using NurbTest = GeometryTest;

std::vector<std::string> gMessages;
void record(TsyLong, TsyLong, char const* message) { gMessages.push_back(message ? message : ""); }

// Points (x, y, z) of a grid, as the request's "point" values.
std::vector<double> gridPoints(int nu, int nv, double zraise = 0, int ri = -1, int rj = -1) {
  std::vector<double> p;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      p.push_back(i);
      p.push_back(j + 0.25 * i * j);
      p.push_back(i == ri && j == rj ? zraise : 0.1 * ((i * 3 + j) % 4));
    }
  return p;
}

NurbMesh* mesh(int nu, int uorder, std::vector<double> const& uk, double umin, double umax,
               int nv, int vorder, std::vector<double> const& vk, double vmin, double vmax,
               std::vector<double>& points, std::vector<unsigned> tokens = {},
               std::vector<void*> values = {}) {
  tokens.insert(tokens.begin(), kTokPoint);
  values.insert(values.begin(), points.data());
  return new NurbMesh(nu, uorder, uk.data(), umin, umax, nv, vorder, vk.data(), vmin, vmax,
                      static_cast<TsyLong>(tokens.size()), tokens.data(), values.data());
}

void expectNear(Pointw const& a, Pointw const& b, double eps = 1e-12) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
  EXPECT_NEAR(a.w, b.w, eps);
}

TEST_F(NurbTest, PowerBasisMatricesOfKnownSpans) {
  struct Case {
    int n;
    std::vector<double> knots;
    double tmin, tmax;
    std::vector<double> expected;  // row r: the coefficients of s^(n - 1 - r)
  } const cases[] = {
      // Linear over [0, 1]: 1 - s and s.
      {2, {0, 0, 1, 1}, 0, 1, {-1, 1, 1, 0}},
      // Quadratic Bezier (zero knot intervals on both sides): (1 - s)^2,
      // 2 s (1 - s), s^2.
      {3, {0, 0, 0, 1, 1, 1}, 0, 1, {1, -2, 1, -2, 2, 0, 1, 0, 0}},
      // Uniform quadratic B-spline on [2, 3] of knots 0..5: (1 - s)^2 / 2,
      // (-2 s^2 + 2 s + 1) / 2, s^2 / 2.
      {3, {0, 1, 2, 3, 4, 5}, 2, 3, {0.5, -1, 0.5, -1, 1, 0, 0.5, 0.5, 0}},
      // Linear over the second half of [0, 1]: t = 0.5 + s / 2.
      {2, {0, 0, 1, 1}, 0.5, 1, {-0.5, 0.5, 0.5, 0.5}},
      // Order 1: the constant 1.
      {1, {0, 1}, 0, 1, {1}},
  };
  for (Case const& c : cases) {
    std::vector<double> M(c.n * c.n, -7);
    powerBasisMatrix(c.n, c.knots.data(), c.tmin, c.tmax, M.data());
    for (int k = 0; k < c.n * c.n; ++k) EXPECT_NEAR(M[k], c.expected[k], 1e-14) << c.n << " " << k;
  }
}

TEST_F(NurbTest, SingleSpanBezierNurbIsTheBicubicPatch) {
  std::vector<double> p = gridPoints(4, 4);
  std::vector<double> const k = {0, 0, 0, 0, 1, 1, 1, 1};
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  Nurb nurb(4, k.data(), 0, 1, 4, k.data(), 0, 1, 1, tokens, values);
  BicubicPatch patch(1, tokens, values);
  EXPECT_EQ(nurb.type(), kPrimitivePatch);
  EXPECT_EQ(nurb.isRational(), 1);
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.55, 1.0}) {
      expectNear(nurb.evalP(u, v), patch.evalP(u, v));
      Pointw du = nurb.evalDu(u, v), dv = nurb.evalDv(u, v);
      expectNear(du, Pointw(Point(patch.evalDu(u, v)), 0));
      expectNear(dv, Pointw(Point(patch.evalDv(u, v)), 0));
      Pointw P, a, b;
      nurb.evalAll(u, v, P, a, b);
      expectNear(P, nurb.evalP(u, v));
      expectNear(a, du);
      expectNear(b, dv);
      // Unit weights: w is exactly 1 and its derivatives exactly 0.
      EXPECT_EQ(P.w, 1);
      EXPECT_EQ(a.w, 0);
      EXPECT_EQ(b.w, 0);
    }
  // Its grid is the patch's (which dices by forward differences).
  nurb.setDiceSize(5, 3);
  patch.setDiceSize(5, 3);
  std::unique_ptr<Grid> gn(nurb.dice()), gp(patch.dice());
  for (int j = 0; j <= 3; ++j)
    for (int i = 0; i <= 5; ++i) {
      GridVertex const &a = gn->fRows[j][i], &b = gp->fRows[j][i];
      expectNear(Pointw(a.P, 1), Pointw(b.P, 1));
      expectNear(Pointw(a.dPdu, 1), Pointw(b.dPdu, 1));
      expectNear(Pointw(a.dPdv, 1), Pointw(b.dPdv, 1));
    }
  // Its split pieces and its copy are the same surface.
  nurb.split();
  ASSERT_EQ(pieces.size(), 4u);
  expectNear(pieces[3]->evalP(0.5, 0.5), nurb.evalP(0.75, 0.75));
  Pointw half = pieces[1]->evalDu(0.2, 0.4), whole = nurb.evalDu(0.6, 0.2);
  expectNear(half, Pointw(whole.x * 0.5, whole.y * 0.5, whole.z * 0.5, 0));
  std::unique_ptr<Primitive> copy(nurb.copy());
  expectNear(copy->evalP(0.3, 0.7), nurb.evalP(0.3, 0.7));
  // The same surface as a one-span mesh becomes one Nurb over (0, 1, 0, 1).
  pieces.clear();
  std::unique_ptr<NurbMesh> m(mesh(4, 4, k, 0, 1, 4, 4, k, 0, 1, p));
  m->split();
  ASSERT_EQ(pieces.size(), 1u);
  ASSERT_NE(dynamic_cast<Nurb*>(pieces[0].get()), nullptr);
  expectNear(pieces[0]->evalP(0.3, 0.8), patch.evalP(0.3, 0.8));
}

TEST_F(NurbTest, OrderOneDerivativesAreZeroAndPointwStaysHomogeneous) {
  // Order 1 along u (knots 0, 1), linear along v; homogeneous points with
  // w = 2 and 4.
  double const pw[8] = {0, 0, 0, 2, 0, 4, 4, 4};
  std::vector<double> const ku = {0, 1}, kv = {0, 0, 1, 1};
  unsigned tokens[1] = {kTokPointw};
  void* values[1] = {const_cast<double*>(pw)};
  Nurb nurb(1, ku.data(), 0, 1, 2, kv.data(), 0, 1, 1, tokens, values);
  expectNear(nurb.evalDu(0.3, 0.6), Pointw(0, 0, 0, 0));
  expectNear(nurb.evalDv(0.3, 0.6), Pointw(0, 4, 4, 2));
  expectNear(nurb.evalP(0.3, 0.5), Pointw(0, 2, 2, 3));
  // Diced, the positions are the projected points: v = 0.5 gives
  // (0, 2, 2) / 3.
  nurb.setDiceSize(1, 2);
  std::unique_ptr<Grid> g(nurb.dice());
  EXPECT_NEAR(g->fRows[1][0].P.y, 2.0 / 3, 1e-12);
  EXPECT_NEAR(g->fRows[1][0].P.z, 2.0 / 3, 1e-12);
  // The v derivative of (0, 4v, 4v) / (2 + 2v) is (0, 8, 8) / (2 + 2v)^2.
  EXPECT_NEAR(g->fRows[1][0].dPdv.y, 8 / 9.0, 1e-12);
}

TEST_F(NurbTest, RationalQuarterCylinderHasRadialNormals) {
  // A quarter circle of radius 2 as a rational quadratic (weights 1,
  // sqrt(2)/2, 1), swept linearly along z.
  double const h = std::sqrt(0.5);
  std::vector<double> pw;
  for (int j = 0; j < 2; ++j) {
    double const z = 3.0 * j;
    double const row[12] = {2, 0, z, 1, 2 * h, 2 * h, z * h, h, 0, 2, z, 1};
    pw.insert(pw.end(), row, row + 12);
  }
  std::vector<double> const ku = {0, 0, 0, 1, 1, 1}, kv = {0, 0, 1, 1};
  unsigned tokens[1] = {kTokPointw};
  void* values[1] = {pw.data()};
  Nurb nurb(3, ku.data(), 0, 1, 2, kv.data(), 0, 1, 1, tokens, values);
  nurb.setDiceSize(16, 2);
  std::unique_ptr<Grid> g(nurb.dice());
  for (int j = 0; j <= 2; ++j)
    for (int i = 0; i <= 16; ++i) {
      GridVertex const& vx = g->fRows[j][i];
      EXPECT_NEAR(std::hypot(vx.P.x, vx.P.y), 2, 1e-12);
      // The normal dPdu x dPdv against the radial direction (x, y, 0).
      Point const n(vx.dPdu.y * vx.dPdv.z - vx.dPdu.z * vx.dPdv.y,
                    vx.dPdu.z * vx.dPdv.x - vx.dPdu.x * vx.dPdv.z,
                    vx.dPdu.x * vx.dPdv.y - vx.dPdu.y * vx.dPdv.x);
      double const len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      ASSERT_GT(len, 0);
      double const cross = (n.x * vx.P.y - n.y * vx.P.x) / (len * 2);
      EXPECT_NEAR(cross, 0, 1e-6) << i << " " << j;
      EXPECT_NEAR(n.z / len, 0, 1e-6);
    }
}

TEST_F(NurbTest, VerifyReportsInOrder) {
  setErrorHandler(kSeverityError, record);
  double a[3] = {0};
  unsigned const point[1] = {kTokPoint}, both[2] = {kTokPoint, kTokPointw};
  void* values[2] = {a, a};
  std::vector<double> const k01 = {0, 0, 1, 1}, bad = {0, 1, 0.5, 2};
  struct Case {
    TsyLong nu, uorder;
    std::vector<double> uk;
    double umin, umax;
    TsyLong nv, vorder;
    unsigned const* tokens;
    TsyLong n;
    int result;
    std::vector<std::string> messages;
  } const cases[] = {
      {2, 0, k01, 0, 1, 2, 2, point, 1, 0, {"order may not be less than 1"}},
      {1, 2, k01, 0, 1, 2, 2, point, 1, 0,
       {"number of control points may not be less than the order"}},
      {2, 2, k01, 0, 1, 2, 2, point, 1, 1, {}},
      {2, 2, k01, 0.5, 0.5, 2, 2, point, 1, 0, {"parametric limit min must be less than max"}},
      {2, 2, k01, -1, 1, 2, 2, point, 1, 1,
       {"parametric limits must lie between knot[order-1] and knot[n]"}},
      {2, 2, bad, 0.6, 0.9, 2, 2, point, 1, 1,
       {"knot values must appear in non-decreasing order",
        "parametric limits must lie between knot[order-1] and knot[n]"}},
      {2, 2, k01, 0, 1, 2, 2, both, 2, 0, {"required argument specified 2 times"}},
      {2, 2, k01, 0, 1, 2, 2, point, 0, 0, {"required argument missing"}},
  };
  for (Case const& c : cases) {
    gMessages.clear();
    EXPECT_EQ(NurbMesh::verify(c.nu, c.uorder, c.uk.data(), c.umin, c.umax, c.nv, c.vorder,
                               k01.data(), 0, 1, c.n, c.tokens, values),
              c.result);
    EXPECT_EQ(gMessages, c.messages);
  }
  // Counts are multiplied in 64 bits.
  gMessages.clear();
  std::vector<double> big(70002, 0.0);
  EXPECT_EQ(NurbMesh::verify(70000, 2, big.data(), 0, 0, 70000, 2, big.data(), 0, 0, 1, point,
                             values),
            0);
  EXPECT_EQ(gMessages,
            std::vector<std::string>{"nurb mesh of 70000 by 70000 control points is too large"});
  setErrorHandler(kSeverityError, kActionPrint);
}

TEST_F(NurbTest, MeshSplitsAtItsMiddleSpan) {
  // Linear in u over 3 spans (knots 0, 0, 1, 2, 3, 3), one span in v.
  std::vector<double> p = gridPoints(4, 2);
  std::vector<double> const ku = {0, 0, 1, 2, 3, 3}, kv = {0, 0, 1, 1};
  std::unique_ptr<NurbMesh> m(mesh(4, 2, ku, 0, 3, 2, 2, kv, 0, 1, p));
  EXPECT_EQ(m->type(), kPrimitiveNurbMesh);
  m->split();
  ASSERT_EQ(pieces.size(), 2u);
  auto* first = dynamic_cast<Nurb*>(pieces[0].get());
  auto* rest = dynamic_cast<NurbMesh*>(pieces[1].get());
  ASSERT_TRUE(first && rest);
  EXPECT_EQ(first->openEvaluator()->fUMin, 0);
  EXPECT_EQ(first->openEvaluator()->fUMax, 1);
  EXPECT_EQ(rest->openEvaluator()->fNu, 3);
  // The texture coordinates split at 1/3.
  double const* st = static_cast<double const*>(first->fArgs.find(kTokSt)->values());
  EXPECT_NEAR(st[2], 1.0 / 3, 1e-15);
  st = static_cast<double const*>(rest->fArgs.find(kTokSt)->values());
  EXPECT_NEAR(st[0], 1.0 / 3, 1e-15);
  // Each piece is the mesh's surface over its part.
  for (double u : {0.0, 0.4, 1.0})
    for (double v : {0.0, 0.5, 1.0}) {
      expectNear(first->evalP(u, v), m->evalP(u / 3, v));
      expectNear(rest->evalP(u, v), m->evalP((1 + 2 * u) / 3, v));
    }
}

TEST_F(NurbTest, QuartersOutsideTheLimitsAreDroppedAndSplitsFollowTheKnots) {
  // 3 spans in u, limited to the first: the quarter of spans 2 and 3 lies
  // wholly outside and is not made; the one made covers u in [0, 1].
  std::vector<double> p = gridPoints(4, 2);
  std::vector<double> const ku = {0, 0, 1, 2, 3, 3}, kv = {0, 0, 1, 1};
  std::unique_ptr<NurbMesh> m(mesh(4, 2, ku, 0, 1, 2, 2, kv, 0, 1, p));
  m->split();
  ASSERT_EQ(pieces.size(), 1u);
  auto* only = dynamic_cast<Nurb*>(pieces[0].get());
  ASSERT_NE(only, nullptr);
  for (double u : {0.0, 0.5, 1.0}) expectNear(only->evalP(u, 0.5), m->evalP(u, 0.5));
  double const* st = static_cast<double const*>(only->fArgs.find(kTokSt)->values());
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(st[2], 1);
  // Knots 0, 0, 3, 4, 5, 5 over [0, 5]: the split knot 3 is 3/5 of the way,
  // so the first piece's texture coordinates run to 0.6 and follow the
  // surface (span counts would put the split at 1/3).
  pieces.clear();
  std::vector<double> const kw = {0, 0, 3, 4, 5, 5};
  std::unique_ptr<NurbMesh> w(mesh(4, 2, kw, 0, 5, 2, 2, kv, 0, 1, p));
  w->split();
  ASSERT_EQ(pieces.size(), 2u);
  st = static_cast<double const*>(pieces[0]->fArgs.find(kTokSt)->values());
  EXPECT_NEAR(st[2], 0.6, 1e-15);
  expectNear(pieces[0]->evalP(1, 0), w->evalP(0.6, 0));
}

// Pieces carry their range in the request's parameters: a mesh quarter
// the part of the limits that its knots cover, a piece of one span the
// parent's halves. Over knots 0, 0, 3, 4, 5, 5 limited to [1, 5], the spans
// [1, 3], [3, 4] and [4, 5] are 0 .. 0.5, 0.5 .. 0.75 and 0.75 .. 1, and
// each piece's surface runs linearly over its range.
TEST_F(NurbTest, PiecesTakeTheirRangeOfTheLimits) {
  std::vector<double> p = gridPoints(4, 2);
  std::vector<double> const ku = {0, 0, 3, 4, 5, 5}, kv = {0, 0, 1, 1};
  std::unique_ptr<NurbMesh> m(mesh(4, 2, ku, 1, 5, 2, 2, kv, 0, 1, p));
  m->split();
  std::vector<Primitive*> spans;
  for (size_t k = 0; k < pieces.size(); ++k) {
    if (dynamic_cast<NurbMesh*>(pieces[k].get()))
      pieces[k]->split();
    else
      spans.push_back(pieces[k].get());
  }
  ASSERT_EQ(spans.size(), 3u);
  std::sort(spans.begin(), spans.end(),
            [](Primitive* a, Primitive* b) { return a->fRange[0] < b->fRange[0]; });
  double const ends[4] = {0, 0.5, 0.75, 1};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(spans[k]->fRange[0], ends[k]);
    EXPECT_EQ(spans[k]->fRange[1], ends[k + 1]);
    EXPECT_EQ(spans[k]->fRange[2], 0);
    EXPECT_EQ(spans[k]->fRange[3], 1);
  }
  // A quarter of the middle span: the parent's halves.
  spans[1]->fSplitDirection = kSplitBoth;
  size_t const before = pieces.size();
  spans[1]->split();
  ASSERT_EQ(pieces.size(), before + 4);
  Primitive const& last = *pieces.back();
  EXPECT_EQ(last.fRange[0], 0.625);
  EXPECT_EQ(last.fRange[1], 0.75);
  EXPECT_EQ(last.fRange[2], 0.5);
  EXPECT_EQ(last.fRange[3], 1);
  spans.push_back(pieces.back().get());
  for (Primitive* s : spans)
    for (double u : {0.0, 0.3, 1.0})
      for (double v : {0.0, 0.6, 1.0})
        expectNear(s->evalP(u, v), m->evalP(s->fRange[0] + u * (s->fRange[1] - s->fRange[0]),
                                            s->fRange[2] + v * (s->fRange[3] - s->fRange[2])));
}

TEST_F(NurbTest, VaryingValuesAreTheCornerPointsValues) {
  unsigned const lat = declare("nurbvary", kClassVary, kTypeFloat);
  std::vector<double> p = gridPoints(3, 2);
  std::vector<double> s = {10, 11, 12, 13, 14, 15};
  std::vector<double> const ku = {0, 0, 1, 2, 2}, kv = {0, 0, 1, 1};
  std::unique_ptr<NurbMesh> m(mesh(3, 2, ku, 0, 2, 2, 2, kv, 0, 1, p, {lat}, {s.data()}));
  ArgAssoc const* e = m->fArgs.find(lat);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->count(), 4u);
  double const* v = static_cast<double const*>(e->values());
  EXPECT_EQ(v[0], 10);  // point 0
  EXPECT_EQ(v[1], 12);  // nu - 1
  EXPECT_EQ(v[2], 13);  // (nv - 1) nu
  EXPECT_EQ(v[3], 15);  // nu nv - 1
  EXPECT_EQ(m->fArgs.find(kTokPoint), nullptr);
}

TEST_F(NurbTest, MeshBoundHoldsARaisedControlPoint) {
  // A long cubic mesh of 40 spans, flat but for one control point raised
  // to 8 (with weight 2: homogeneous z 16): the bound is the box of the
  // homogeneous points and holds the whole surface.
  int const nu = 43, nv = 4;
  std::vector<double> pw;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      double const w = (i == 21 && j == 2) ? 2 : 1;
      double const z = (i == 21 && j == 2) ? 8 : 0;
      double const q[4] = {i * w, j * w, z * w, w};
      pw.insert(pw.end(), q, q + 4);
    }
  std::vector<double> ku = {0, 0, 0};
  for (int k = 0; k <= 40; ++k) ku.push_back(k);
  ku.insert(ku.end(), {40, 40, 40});
  std::vector<double> const kv = {0, 0, 0, 0, 1, 1, 1, 1};
  unsigned tokens[1] = {kTokPointw};
  void* values[1] = {pw.data()};
  NurbMesh m(nu, 4, ku.data(), 0, 40, nv, 4, kv.data(), 0, 1, 1, tokens, values);
  Boundw b = m.bound();
  EXPECT_EQ(b.zmax, 16);
  EXPECT_EQ(b.wmax, 2);
  EXPECT_EQ(b.wmin, 1);
  double top = 0;
  for (int i = 0; i <= 800; ++i)
    for (int j = 0; j <= 20; ++j) {
      Pointw const s = m.evalP(i / 800.0, j / 20.0);
      ASSERT_LE(s.z, b.zmax);
      ASSERT_LE(s.x, b.xmax);
      ASSERT_GE(s.w, b.wmin - 1e-12);
      top = std::max(top, s.z / s.w);
    }
  EXPECT_GT(top, 1);  // the feature is there, and inside the bound
  // A copy keeps the surface.
  std::unique_ptr<Primitive> copy(m.copy());
  ASSERT_NE(dynamic_cast<NurbMesh*>(copy.get()), nullptr);
  expectNear(copy->evalP(0.52, 0.6), m.evalP(0.52, 0.6));
  EXPECT_EQ(copy->bound().zmax, b.zmax);
}

TEST_F(NurbTest, MotionPairsCheckOrdersAndCounts) {
  setErrorHandler(kSeverityError, record);
  std::vector<double> p = gridPoints(2, 2), q = gridPoints(2, 2, 5, 1, 1);
  std::vector<double> const k = {0, 0, 1, 1}, k3 = {0, 0, 0, 1, 1, 1};
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  void* closeValues[1] = {q.data()};
  Nurb nurb(2, k.data(), 0, 1, 2, k.data(), 0, 1, 1, tokens, values);
  gMessages.clear();
  nurb.setClose(3, k3.data(), 0, 1, 2, k.data(), 0, 1, 1, tokens, closeValues);
  EXPECT_EQ(gMessages, std::vector<std::string>{"blurred nurb must match in order"});
  EXPECT_EQ(nurb.isMoving(), 0);
  nurb.setClose(2, k.data(), 0, 1, 2, k.data(), 0, 1, 1, tokens, closeValues);
  EXPECT_EQ(nurb.isMoving(), 1);
  EXPECT_NEAR(nurb.evalPClose(1, 1).z, 5, 1e-12);
  // The bound holds the surface at close (the raised corner), and the
  // open surface's corners.
  Boundw const nb = nurb.bound();
  EXPECT_GE(nb.zmax, 5);
  EXPECT_LE(nb.xmin, 0);
  EXPECT_GE(nb.xmax, 1);
  std::unique_ptr<NurbMesh> m(mesh(2, 2, k, 0, 1, 2, 2, k, 0, 1, p));
  gMessages.clear();
  std::vector<double> r = gridPoints(3, 2);
  std::vector<double> const ku3 = {0, 0, 1, 2, 2};
  void* rValues[1] = {r.data()};
  m->setClose(3, 2, ku3.data(), 0, 2, 2, 2, k.data(), 0, 1, 1, tokens, rValues);
  m->setClose(2, 1, k.data(), 0, 1, 2, 2, k.data(), 0, 1, 1, tokens, closeValues);
  EXPECT_EQ(gMessages, (std::vector<std::string>{
                           "blurred nurb mesh must match in number of control points",
                           "blurred nurb mesh must match in order"}));
  m->setClose(2, 2, k.data(), 0, 1, 2, 2, k.data(), 0, 1, 1, tokens, closeValues);
  EXPECT_EQ(m->isMoving(), 1);
  EXPECT_EQ(m->bound().zmax, 5);
  m->split();
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0]->isMoving(), 1);
  setErrorHandler(kSeverityError, kActionPrint);
}

}  // namespace
