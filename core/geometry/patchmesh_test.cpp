#include "core/geometry/patchmesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "core/geometry/geometry_test_env.h"

namespace {

using PatchMeshTest = GeometryTest;

std::vector<std::string> gMessages;
void record(TsyLong, TsyLong, char const* message) { gMessages.push_back(message ? message : ""); }

// A flat grid of nu x nv points: point (j, i) = (i, j, 0) plus z[j nu + i]
// when z is given.
std::vector<double> gridPoints(int nu, int nv, std::vector<double> const& z = {}) {
  std::vector<double> p;
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      p.push_back(i);
      p.push_back(j);
      p.push_back(z.empty() ? 0 : z[j * nu + i]);
    }
  return p;
}

PatchMesh* makeMesh(int type, int nu, int uwrap, int nv, int vwrap, std::vector<double>& points,
                    std::vector<unsigned> tokens = {}, std::vector<void*> values = {}) {
  tokens.insert(tokens.begin(), kTokPoint);
  values.insert(values.begin(), points.data());
  return new PatchMesh(type, nu, uwrap, nv, vwrap, static_cast<TsyLong>(tokens.size()),
                       tokens.data(), values.data());
}

void expectPoint(Point const& p, double x, double y, double z) {
  EXPECT_NEAR(p.x, x, 1e-12);
  EXPECT_NEAR(p.y, y, 1e-12);
  EXPECT_NEAR(p.z, z, 1e-12);
}

double const* floats(Primitive const& p, unsigned token, unsigned expectedCount) {
  ArgAssoc const* e = p.fArgs.find(token);
  EXPECT_NE(e, nullptr);
  if (!e) return nullptr;
  EXPECT_EQ(e->count(), expectedCount);
  return static_cast<double const*>(e->values());
}

TEST_F(PatchMeshTest, PatchCountsFollowTheStepsAndWraps) {
  setErrorHandler(kSeverityError, record);
  struct Case {
    int type, nu, uwrap, nv, vwrap, basis;
    uint32_t U, V;
    char const* message;
  } const cases[] = {
      {kPatchBicubic, 7, kPatchNoWrap, 4, kPatchNoWrap, kBasisBSpline, 4, 1, nullptr},
      {kPatchBicubic, 7, kPatchNoWrap, 4, kPatchNoWrap, kBasisBezier, 2, 1, nullptr},
      {kPatchBicubic, 8, kPatchNoWrap, 4, kPatchNoWrap, kBasisBezier, 2, 1,
       "extra control points in u will be ignored"},
      {kPatchBicubic, 4, kPatchNoWrap, 8, kPatchNoWrap, kBasisBezier, 1, 2,
       "extra control points in v will be ignored"},
      {kPatchBicubic, 8, kPatchWrap, 4, kPatchNoWrap, kBasisBSpline, 8, 1, nullptr},
      {kPatchBicubic, 9, kPatchWrap, 4, kPatchNoWrap, kBasisBezier, 3, 1, nullptr},
      {kPatchBilinear, 3, kPatchNoWrap, 3, kPatchNoWrap, kBasisBezier, 2, 2, nullptr},
      {kPatchBilinear, 4, kPatchWrap, 2, kPatchNoWrap, kBasisBezier, 4, 1, nullptr},
  };
  for (Case const& c : cases) {
    gMessages.clear();
    Matrix const& M = c.basis == kBasisBezier ? bezierBasis() : bsplineBasis();
    attrib().fUBasis = attrib().fVBasis = M;
    attrib().fUStep = attrib().fVStep = c.basis == kBasisBezier ? 3 : 1;
    std::vector<double> p = gridPoints(c.nu, c.nv);
    std::unique_ptr<PatchMesh> m(makeMesh(c.type, c.nu, c.uwrap, c.nv, c.vwrap, p));
    EXPECT_EQ(m->uPatches(), c.U) << c.nu;
    EXPECT_EQ(m->vPatches(), c.V) << c.nv;
    if (c.message) {
      ASSERT_EQ(gMessages.size(), 1u);
      EXPECT_EQ(gMessages[0], c.message);
    } else {
      EXPECT_TRUE(gMessages.empty());
    }
  }
  setErrorHandler(kSeverityError, kActionPrint);
}

TEST_F(PatchMeshTest, VerifyRefusesWhatCannotBeAMesh) {
  setErrorHandler(kSeverityError, record);
  double a[4] = {0};
  unsigned const point[1] = {kTokPoint}, height[1] = {kTokHeight};
  void* values[1] = {a};
  struct Case {
    int type;
    TsyLong nu;
    int uwrap;
    TsyLong nv;
    int vwrap;
    unsigned const* tokens;
    TsyLong n;
    TsyLong step;
    char const* message;  // null: accepted
  } const cases[] = {
      {0x702, 4, kPatchNoWrap, 4, kPatchNoWrap, point, 1, 3, "unknown patch type 1794"},
      {kPatchBicubic, 4, 0xa02, 4, kPatchNoWrap, point, 1, 3, "unknown wrap treatment 2562"},
      {kPatchBicubic, 4, kPatchNoWrap, 4, 7, point, 1, 3, "unknown wrap treatment 7"},
      {kPatchBicubic, 4, kPatchNoWrap, 4, kPatchNoWrap, point, 0, 3, "required argument missing"},
      {kPatchBilinear, 65536, kPatchNoWrap, 2, kPatchNoWrap, point, 1, 3,
       "patch mesh of 65536 by 2 control points is too large"},
      {kPatchBicubic, 3, kPatchNoWrap, 4, kPatchNoWrap, point, 1, 3, "too few control points in u"},
      {kPatchBicubic, 4, kPatchNoWrap, 3, kPatchNoWrap, point, 1, 3, "too few control points in v"},
      {kPatchBicubic, 2, kPatchWrap, 4, kPatchNoWrap, point, 1, 3, "too few control points in u"},
      {kPatchBicubic, 3, kPatchWrap, 4, kPatchNoWrap, point, 1, 3, nullptr},
      {kPatchBilinear, 1, kPatchNoWrap, 2, kPatchNoWrap, point, 1, 3,
       "too few control points in u"},
      {kPatchBilinear, 1, kPatchWrap, 2, kPatchNoWrap, point, 1, 3, nullptr},
      {kPatchBilinear, 1, kPatchWrap, 2, kPatchNoWrap, height, 1, 3,
       "too few control points in u"},
      {kPatchBilinear, 2, kPatchNoWrap, 0, kPatchWrap, point, 1, 3, "too few control points in v"},
      {kPatchBilinear, 2, kPatchNoWrap, -5, kPatchNoWrap, point, 1, 3,
       "too few control points in v"},
  };
  for (Case const& c : cases) {
    gMessages.clear();
    attrib().fUStep = attrib().fVStep = c.step;
    int const ok = PatchMesh::verify(c.type, c.nu, c.uwrap, c.nv, c.vwrap, c.n, c.tokens, values);
    EXPECT_EQ(ok, c.message ? 0 : 1) << c.nu << " " << c.nv;
    if (c.message) {
      ASSERT_EQ(gMessages.size(), 1u) << c.message;
      EXPECT_EQ(gMessages[0], c.message);
    } else {
      EXPECT_TRUE(gMessages.empty());
    }
  }
  setErrorHandler(kSeverityError, kActionPrint);
}

TEST_F(PatchMeshTest, BilinearThreeByThreeSplitsIntoFourCells) {
  std::vector<double> p = gridPoints(3, 3);
  std::unique_ptr<PatchMesh> m(makeMesh(kPatchBilinear, 3, kPatchNoWrap, 3, kPatchNoWrap, p));
  m->split();
  ASSERT_EQ(pieces.size(), 4u);
  double const ranges[4][4] = {
      {0, 0.5, 0, 0.5}, {0.5, 1, 0, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 1, 0.5, 1}};
  for (int k = 0; k < 4; ++k) {
    auto* cell = dynamic_cast<BilinearPatch*>(pieces[k].get());
    ASSERT_NE(cell, nullptr);
    // Corners: mesh points (row, column) (q, p), (q, p + 1), (q + 1, p),
    // (q + 1, p + 1) with p = k % 2 and q = k / 2, so point (j, i) = (i, j).
    double const i0 = k % 2, j0 = k / 2;
    expectPoint(cell->corners()[0], i0, j0, 0);
    expectPoint(cell->corners()[1], i0 + 1, j0, 0);
    expectPoint(cell->corners()[2], i0, j0 + 1, 0);
    expectPoint(cell->corners()[3], i0 + 1, j0 + 1, 0);
    double const* st = static_cast<double const*>(cell->fArgs.find(kTokSt)->values());
    EXPECT_DOUBLE_EQ(st[0], ranges[k][0]);
    EXPECT_DOUBLE_EQ(st[1], ranges[k][2]);
    EXPECT_DOUBLE_EQ(st[6], ranges[k][1]);
    EXPECT_DOUBLE_EQ(st[7], ranges[k][3]);
  }
  // The whole mesh: evalP(1, 1) is the last patch's corner, evalP(0.5, 0)
  // the start of the second patch column.
  expectPoint(Point(m->evalP(1, 1)), 2, 2, 0);
  expectPoint(Point(m->evalP(0.5, 0)), 1, 0, 0);
  expectPoint(Point(m->evalP(0.75, 0.25)), 1.5, 0.5, 0);
}

// Every cell, however deep in the splits, takes the range of its patch in
// the request's parameters, patch k of n from k / n to (k + 1) / n, so that
// cells of different sub-meshes name their shared edges alike; a periodic
// direction says that the mesh closes on itself.
TEST_F(PatchMeshTest, CellsTakeTheRangeOfTheirPatchInTheMeshsParameters) {
  struct Case {
    int nu, uwrap, nv, vwrap;
    uint32_t U, V;
  } cases[] = {
      {4, kPatchNoWrap, 4, kPatchNoWrap, 3, 3},
      {5, kPatchWrap, 3, kPatchWrap, 5, 3},
  };
  for (Case const& c : cases) {
    std::vector<double> p = gridPoints(c.nu, c.nv);
    std::unique_ptr<PatchMesh> m(makeMesh(kPatchBilinear, c.nu, c.uwrap, c.nv, c.vwrap, p));
    m->split();
    std::vector<bool> seen(c.U * c.V, false);
    for (size_t k = 0; k < pieces.size(); ++k) {
      Primitive* piece = pieces[k].get();
      EXPECT_EQ(piece->fWrapsU, c.uwrap == kPatchWrap);
      EXPECT_EQ(piece->fWrapsV, c.vwrap == kPatchWrap);
      EXPECT_EQ(piece->fSurface, m->fSurface);
      if (dynamic_cast<PatchMesh*>(piece)) {
        piece->split();  // its pieces join the list
        continue;
      }
      auto* cell = dynamic_cast<BilinearPatch*>(piece);
      ASSERT_NE(cell, nullptr);
      // Corner 0 is point (q, p) = (p, q, 0) of the grid (columns wrap).
      uint32_t const i = static_cast<uint32_t>(cell->corners()[0].x);
      uint32_t const j = static_cast<uint32_t>(cell->corners()[0].y);
      ASSERT_LT(i, c.U);
      ASSERT_LT(j, c.V);
      EXPECT_FALSE(seen[j * c.U + i]);
      seen[j * c.U + i] = true;
      EXPECT_EQ(cell->fRange[0], static_cast<double>(i) / c.U);
      EXPECT_EQ(cell->fRange[1], i + 1 == c.U ? 1.0 : static_cast<double>(i + 1) / c.U);
      EXPECT_EQ(cell->fRange[2], static_cast<double>(j) / c.V);
      EXPECT_EQ(cell->fRange[3], j + 1 == c.V ? 1.0 : static_cast<double>(j + 1) / c.V);
      // The cell's parameters run linearly over its range of the mesh's.
      for (double u : {0.0, 0.3, 1.0})
        for (double v : {0.0, 0.6, 1.0}) {
          double const mu = cell->fRange[0] + u * (cell->fRange[1] - cell->fRange[0]);
          double const mv = cell->fRange[2] + v * (cell->fRange[3] - cell->fRange[2]);
          Point const a(cell->evalP(u, v)), b(m->evalP(mu, mv));
          if (mu < 1 && mv < 1) expectPoint(a, b.x, b.y, b.z);  // the last column wraps
        }
      // A piece of the cell narrows it further.
      if (i == 1 && j == 1) {
        size_t const before = pieces.size();
        cell->fSplitDirection = kSplitU;
        cell->split();
        ASSERT_EQ(pieces.size(), before + 2);
        Primitive const& half = *pieces.back();
        EXPECT_DOUBLE_EQ(half.fRange[0], 1.5 / c.U);
        EXPECT_EQ(half.fRange[1], cell->fRange[1]);
        EXPECT_EQ(half.fRange[2], cell->fRange[2]);
        EXPECT_EQ(half.fRange[0], pieces[before]->fRange[1]);  // the halves meet
        pieces.resize(before);
      }
    }
    for (bool b : seen) EXPECT_TRUE(b);
    pieces.clear();
  }
  // A bicubic mesh periodic over 7 points in steps of 3 has two patches
  // that end on point 6, not on point 0 where they began: it does not
  // close. Over 6 points it does.
  for (int n : {7, 6}) {
    std::vector<double> p = gridPoints(n, 4);
    std::unique_ptr<PatchMesh> m(makeMesh(kPatchBicubic, n, kPatchWrap, 4, kPatchNoWrap, p));
    EXPECT_EQ(m->uPatches(), 2u);
    EXPECT_EQ(m->fWrapsU, n == 6) << n;
    EXPECT_FALSE(m->fWrapsV);
  }
}

TEST_F(PatchMeshTest, PeriodicMeshesWrapAroundTheirPoints) {
  // Bilinear, 4 x 2 points periodic in u: U = 4, V = 1, so only the
  // quarters of the second v half: columns 0..2 and 2..4 (4 is column 0).
  std::vector<double> p = gridPoints(4, 2);
  std::unique_ptr<PatchMesh> m(makeMesh(kPatchBilinear, 4, kPatchWrap, 2, kPatchNoWrap, p));
  m->split();
  ASSERT_EQ(pieces.size(), 2u);
  auto* a = dynamic_cast<PatchMesh*>(pieces[0].get());
  auto* b = dynamic_cast<PatchMesh*>(pieces[1].get());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->fNu, 3u);
  EXPECT_EQ(b->fNu, 3u);
  EXPECT_EQ(a->uPatches(), 2u);
  EXPECT_EQ(b->fColOffset, 2u);
  EXPECT_EQ(b->mesh(), m->mesh());
  expectPoint(Point(b->evalP(1, 0)), 0, 0, 0);  // column 4 wraps to column 0
  expectPoint(Point(b->evalP(0.5, 1)), 3, 1, 0);
  ArgAssoc const* st = b->cornerArgs().find(kTokSt);
  ASSERT_NE(st, nullptr);
  EXPECT_DOUBLE_EQ(static_cast<double const*>(st->values())[0], 0.5);
  EXPECT_DOUBLE_EQ(static_cast<double const*>(st->values())[7], 1);

  // Bicubic B-spline, 8 x 4 periodic in u: the second u half uses columns
  // 4 to 10, where 8, 9 and 10 are 0, 1 and 2.
  pieces.clear();
  attrib().fUBasis = attrib().fVBasis = bsplineBasis();
  attrib().fUStep = attrib().fVStep = 1;
  std::vector<double> q = gridPoints(8, 4);
  std::unique_ptr<PatchMesh> n(makeMesh(kPatchBicubic, 8, kPatchWrap, 4, kPatchNoWrap, q));
  ASSERT_EQ(n->uPatches(), 8u);
  n->split();
  ASSERT_EQ(pieces.size(), 2u);
  auto* second = dynamic_cast<PatchMesh*>(pieces[1].get());
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->fColOffset, 4u);
  EXPECT_EQ(second->fNu, 7u);
  EXPECT_EQ(second->uPatches(), 4u);
  // Its last patch has the points of columns 7, 0, 1, 2 (x = 7, 0, 1, 2):
  // the B-spline at its start is (7 + 4 * 0 + 1) / 6 = 4/3 in x.
  EXPECT_NEAR(second->evalP(0.75, 0).x, (7 + 4 * 0 + 1) / 6.0, 1e-12);
  pieces.clear();
  second = nullptr;
  // A one-patch mesh becomes the single cell of the fourth quarter.
  attrib().fUBasis = attrib().fVBasis = bezierBasis();
  attrib().fUStep = attrib().fVStep = 3;
  std::vector<double> r = gridPoints(4, 4);
  std::unique_ptr<PatchMesh> one(makeMesh(kPatchBicubic, 4, kPatchNoWrap, 4, kPatchNoWrap, r));
  one->split();
  ASSERT_EQ(pieces.size(), 1u);
  auto* cell = dynamic_cast<BicubicPatch*>(pieces[0].get());
  ASSERT_NE(cell, nullptr);
  expectPoint(Point(cell->evalP(1, 1)), 3, 3, 0);
}

TEST_F(PatchMeshTest, EveryPieceKeepsItsOwnValues) {
  unsigned const lat = declare("meshlat", kClassVary, kTypeFloat);
  unsigned const id = declare("meshid", kClassConst, kTypeFloat);
  unsigned const pt = declare("meshpt", kClassVertex, kTypeFloat);
  // Bilinear, 4 x 3 points, not periodic: 3 x 2 patches, a lattice of
  // 4 x 3 corner values, 6 uniform values and 12 vertex values, each
  // numbered by its place (u fastest).
  std::vector<double> p = gridPoints(4, 3);
  std::vector<double> latv, idv, ptv;
  for (int k = 0; k < 12; ++k) latv.push_back(100 + k);
  for (int k = 0; k < 6; ++k) idv.push_back(200 + k);
  for (int k = 0; k < 12; ++k) ptv.push_back(300 + k);
  std::unique_ptr<PatchMesh> m(makeMesh(kPatchBilinear, 4, kPatchNoWrap, 3, kPatchNoWrap, p,
                                        {lat, id, pt}, {latv.data(), idv.data(), ptv.data()}));
  m->split();
  // hu = 1, hv = 1: quarter 1 is the cell of patch (0, 0); quarter 2 the
  // sub-mesh of patches (1..2, 0); 3 the cell of patch (0, 1); 4 the
  // sub-mesh of patches (1..2, 1).
  ASSERT_EQ(pieces.size(), 4u);
  Primitive const& cell = *pieces[2];  // patch (0, 1)
  double const* v = floats(cell, lat, 4);
  EXPECT_EQ(v[0], 104);  // lattice (0, 1), (1, 1), (0, 2), (1, 2)
  EXPECT_EQ(v[1], 105);
  EXPECT_EQ(v[2], 108);
  EXPECT_EQ(v[3], 109);
  EXPECT_EQ(floats(cell, id, 1)[0], 203);  // patch 0 of row 1
  double const* w = floats(cell, pt, 4);
  EXPECT_EQ(w[0], 304);  // points (1, 0), (1, 1), (2, 0), (2, 1)
  EXPECT_EQ(w[3], 309);
  auto const& sub = dynamic_cast<PatchMesh const&>(*pieces[3]);  // patches (1..2, 1)
  double const* sl = floats(sub, lat, 6);  // lattice columns 1..3, rows 1..2
  EXPECT_EQ(sl[0], 105);
  EXPECT_EQ(sl[2], 107);
  EXPECT_EQ(sl[3], 109);
  EXPECT_EQ(sl[5], 111);
  double const* si = floats(sub, id, 2);
  EXPECT_EQ(si[0], 204);
  EXPECT_EQ(si[1], 205);
  double const* sp = floats(sub, pt, 6);  // points columns 1..3, rows 1..2
  EXPECT_EQ(sp[0], 305);
  EXPECT_EQ(sp[5], 311);
  // The sub-mesh's last cell: patch (1, 0) of the sub-mesh, (2, 1) of the
  // mesh.
  pieces[3]->split();
  ASSERT_EQ(pieces.size(), 6u);
  Primitive const& last = *pieces[5];
  double const* lv = floats(last, lat, 4);
  EXPECT_EQ(lv[0], 106);
  EXPECT_EQ(lv[3], 111);
  EXPECT_EQ(floats(last, id, 1)[0], 205);
  EXPECT_EQ(floats(last, pt, 4)[0], 306);
  // Its texture coordinates come from the mesh's square: u 2/3..1, v 0.5..1.
  double const* st = static_cast<double const*>(last.fArgs.find(kTokSt)->values());
  EXPECT_NEAR(st[0], 2.0 / 3, 1e-12);
  EXPECT_NEAR(st[1], 0.5, 1e-12);
  EXPECT_NEAR(st[6], 1, 1e-12);

  // A periodic 2 x 2 mesh has a lattice of 4 values: they are per corner,
  // not the mesh's own corners. Patch (1, 0) of the bilinear mesh periodic
  // both ways has the lattice corners (1, 0), (0, 0), (1, 1), (0, 1).
  pieces.clear();
  std::vector<double> q = gridPoints(2, 2);
  std::vector<double> l4 = {10, 11, 12, 13};
  std::unique_ptr<PatchMesh> periodic(
      makeMesh(kPatchBilinear, 2, kPatchWrap, 2, kPatchWrap, q, {lat}, {l4.data()}));
  periodic->split();
  ASSERT_EQ(pieces.size(), 4u);
  double const* pv = floats(*pieces[1], lat, 4);
  EXPECT_EQ(pv[0], 11);
  EXPECT_EQ(pv[1], 10);
  EXPECT_EQ(pv[2], 13);
  EXPECT_EQ(pv[3], 12);
}

TEST_F(PatchMeshTest, BoundHoldsEveryPatchOfTheMesh) {
  struct Case {
    Matrix basis;
    TsyLong step;
  };
  Matrix catmull;
  double const cr[4][4] = {{-1, 3, -3, 1}, {2, -5, 4, -1}, {-1, 0, 1, 0}, {0, 2, 0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) catmull.m[i][j] = 0.5 * cr[i][j];
  Case const cases[] = {{bezierBasis(), 3}, {bsplineBasis(), 1}, {catmull, 1}};
  for (Case const& c : cases) {
    attrib().fUBasis = attrib().fVBasis = c.basis;
    attrib().fUStep = attrib().fVStep = c.step;
    // A long mesh, 61 x 4 points, flat but for one raised point in row 1:
    // 20 Bezier patches or 58 spline ones, the feature in one of them.
    int const nu = 61, nv = 4;
    std::vector<double> z(nu * nv, 0.0);
    z[1 * nu + 31] = 10;
    std::vector<double> p = gridPoints(nu, nv, z);
    std::unique_ptr<PatchMesh> m(makeMesh(kPatchBicubic, nu, kPatchNoWrap, nv, kPatchNoWrap, p));
    Boundw b = m->bound();
    if (c.step == 3) {
      EXPECT_EQ(b.zmax, 10);  // the raised point itself
    }
    for (int j = 0; j <= 60; ++j)
      for (int i = 0; i <= 1200; ++i) {
        Point const s(m->evalP(i / 1200.0, j / 60.0));
        ASSERT_LE(s.z, b.zmax + 1e-12) << i << " " << j;
        ASSERT_GE(s.z, b.zmin - 1e-12) << i << " " << j;
        ASSERT_LE(s.x, b.xmax + 1e-12);
        ASSERT_GE(s.x, b.xmin - 1e-12);
      }
    // The feature reaches far above the flat part.
    EXPECT_GT(b.zmax, 1);
  }
}

TEST_F(PatchMeshTest, MovingMeshSharesItsCloseRowsWithItsCells) {
  setErrorHandler(kSeverityError, record);
  std::vector<double> p = gridPoints(3, 2), c = gridPoints(3, 2, {5, 5, 5, 5, 5, 5});
  std::unique_ptr<PatchMesh> m(makeMesh(kPatchBilinear, 3, kPatchNoWrap, 2, kPatchNoWrap, p));
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {c.data()};
  gMessages.clear();
  m->setClose(kPatchBilinear, 4, kPatchNoWrap, 2, kPatchNoWrap, 1, tokens, values);
  ASSERT_EQ(gMessages.size(), 1u);
  EXPECT_EQ(gMessages[0], "blurred patch mesh must match in type and dimensions");
  EXPECT_EQ(m->isMoving(), 0);
  m->setClose(kPatchBilinear, 3, kPatchWrap, 2, kPatchNoWrap, 1, tokens, values);
  EXPECT_EQ(m->isMoving(), 1);
  Boundw b = m->bound();
  EXPECT_EQ(b.zmin, 0);
  EXPECT_EQ(b.zmax, 5);
  m->split();
  ASSERT_EQ(pieces.size(), 2u);
  auto* cell = dynamic_cast<BilinearPatch*>(pieces[1].get());
  ASSERT_NE(cell, nullptr);
  ASSERT_NE(cell->closeCorners(), nullptr);
  expectPoint(cell->closeCorners()[3], 2, 1, 5);
  // A copy shares the control mesh and keeps its own values.
  std::unique_ptr<Primitive> copy(m->copy());
  auto* mc = dynamic_cast<PatchMesh*>(copy.get());
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mc->mesh(), m->mesh());
  EXPECT_EQ(mc->uPatches(), 2u);
  expectPoint(Point(mc->evalPClose(1, 1)), 2, 1, 5);
  setErrorHandler(kSeverityError, kActionPrint);
}

}  // namespace
