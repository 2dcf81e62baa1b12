#include "core/geometry/polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "core/geometry/geometry_test_env.h"
#include "core/render/scene.h"
#include "core/state/core_fixture_test.h"

namespace {

class PolygonTest : public GeometryTest {
 protected:
  // The unit right triangle (0, 0), (1, 0), (0, 1) at depth z, made by
  // splitting a polygon of three vertices.
  std::unique_ptr<Primitive> unitTriangle(double z = 0, double scale = 1, double zFar = -1) {
    return triangleOf({0, 0, z, scale, 0, z, 0, scale, zFar < 0 ? z : zFar});
  }
  // The triangle of the three points' x, y, z, made by splitting a polygon.
  std::unique_ptr<Primitive> triangleOf(std::vector<double> p) {
    unsigned tokens[1] = {kTokPoint};
    void* values[1] = {p.data()};
    Polygon poly(3, 1, tokens, values);
    pieces.clear();
    poly.split();
    std::unique_ptr<Primitive> tri = std::move(pieces[0]);
    pieces.clear();
    return tri;
  }
};

struct XY {
  double x, y;
};

// The "point" values of the given outline (z = 0, or the given z).
std::vector<double> flatten(std::vector<XY> const& pts, double z = 0) {
  std::vector<double> v;
  for (XY const& p : pts) {
    v.push_back(p.x);
    v.push_back(p.y);
    v.push_back(z);
  }
  return v;
}

Polygon* makePolygon(std::vector<XY> const& pts) {
  std::vector<double> p = flatten(pts);
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  return new Polygon(static_cast<TsyLong>(pts.size()), 1, tokens, values);
}

std::vector<XY> outline(PolygonBase const& p) {
  std::vector<XY> out;
  for (TsyLong k = 0; k < p.vertexCount(); ++k) out.push_back({p.positions()[k].x, p.positions()[k].y});
  return out;
}

void expectOutline(Primitive const* piece, std::vector<XY> const& want, std::string const& label) {
  auto const* p = dynamic_cast<PolygonBase const*>(piece);
  ASSERT_NE(p, nullptr) << label;
  std::vector<XY> got = outline(*p);
  ASSERT_EQ(got.size(), want.size()) << label;
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_DOUBLE_EQ(got[k].x, want[k].x) << label << " vertex " << k;
    EXPECT_DOUBLE_EQ(got[k].y, want[k].y) << label << " vertex " << k;
  }
}

std::vector<double> doubles(ArgAssoc const* a, unsigned perValue) {
  if (!a) return {};
  double const* d = static_cast<double const*>(a->fValues);
  return std::vector<double>(d, d + a->fCount * perValue);
}

TEST_F(PolygonTest, DiagonalSplitKeepsTheLowestScoreAndTheEarlierTie) {
  struct Case {
    char const* name;
    std::vector<XY> pts;
    TsyLong a, b;
    std::vector<XY> first, second;
  } const cases[] = {
      // Both diagonals of a square score cos 45 degrees; (0, 2) is earlier.
      {"square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0, 2,
       {{0, 0}, {1, 0}, {1, 1}}, {{1, 1}, {0, 1}, {0, 0}}},
      // The long diagonal of a flat rhombus meets its edges at 26.6
      // degrees (cos 0.894), the short one at 63.4 (cos 0.447).
      {"rhombus", {{-2, 0}, {0, -1}, {2, 0}, {0, 1}}, 1, 3,
       {{0, -1}, {2, 0}, {0, 1}}, {{0, 1}, {-2, 0}, {0, -1}}},
      // Three diagonals all at cos 45 degrees: the first is kept, and both
      // pieces are quadrilaterals.
      {"hexagon", {{0, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}, {-1, 1}}, 0, 3,
       {{0, 0}, {2, 0}, {3, 1}, {2, 2}}, {{2, 2}, {0, 2}, {-1, 1}, {0, 0}}},
      // The house: (2, 4) scores cos 45 degrees, every other candidate
      // 2 / sqrt 5 or more. The odd count tries (i, i + 3) too.
      {"house", {{0, 0}, {2, 0}, {2, 1}, {1, 2}, {0, 1}}, 2, 4,
       {{2, 1}, {1, 2}, {0, 1}}, {{0, 1}, {0, 0}, {2, 0}, {2, 1}}},
  };
  for (Case const& c : cases) {
    pieces.clear();
    std::unique_ptr<Polygon> p(makePolygon(c.pts));
    TsyLong a, b;
    p->diagonal(a, b);
    EXPECT_EQ(a, c.a) << c.name;
    EXPECT_EQ(b, c.b) << c.name;
    p->split();
    ASSERT_EQ(pieces.size(), 2u) << c.name;
    expectOutline(pieces[0].get(), c.first, std::string(c.name) + " first");
    expectOutline(pieces[1].get(), c.second, std::string(c.name) + " second");
    for (auto const& piece : pieces) {
      bool const triangle = dynamic_cast<Triangle*>(piece.get()) != nullptr;
      EXPECT_EQ(triangle, dynamic_cast<PolygonBase*>(piece.get())->vertexCount() == 3) << c.name;
    }
  }
  std::unique_ptr<Polygon> square(makePolygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
  EXPECT_DOUBLE_EQ(square->score(0, 2), std::sqrt(0.5));
}

TEST_F(PolygonTest, TriangleTakesTextureCoordinatesFromObjectXAndY) {
  std::vector<double> p = flatten({{2, 3}, {5, 3}, {2, 7}}, 1);
  double const s[3] = {0.1, 0.2, 0.3};
  double const st[6] = {0, 0, 1, 0, 0, 1};
  struct Case {
    char const* name;
    unsigned token;  // 0: none
    void const* value;
    std::vector<double> st, s, t;
  } const cases[] = {
      {"none", 0, nullptr, {2, 3, 5, 3, 2, 7}, {}, {}},
      {"s given", kTokS, s, {}, {0.1, 0.2, 0.3}, {3, 3, 7}},
      {"st given", kTokSt, st, {0, 0, 1, 0, 0, 1}, {}, {}},
  };
  for (Case const& c : cases) {
    pieces.clear();
    unsigned tokens[2] = {kTokPoint, c.token};
    void* values[2] = {p.data(), const_cast<void*>(c.value)};
    Polygon poly(3, 2, tokens, values);
    EXPECT_EQ(poly.fArgs.find(kTokPoint), nullptr) << "point is taken out of the list";
    poly.split();
    ASSERT_EQ(pieces.size(), 1u);
    Triangle* t = dynamic_cast<Triangle*>(pieces[0].get());
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(doubles(t->fArgs.find(kTokSt), 2), c.st) << c.name;
    EXPECT_EQ(doubles(t->fArgs.find(kTokS), 1), c.s) << c.name;
    EXPECT_EQ(doubles(t->fArgs.find(kTokT), 1), c.t) << c.name;
  }
}

TEST(TriangleGrid, BalanceTable) {
  struct Case {
    int nu, nv, wantU, wantV;
  } const cases[] = {
      {10, 3, 12, 3}, {9, 5, 10, 5}, {4, 3, 4, 4}, {16, 1, 16, 1}, {3, 10, 3, 12}, {6, 6, 6, 6},
  };
  for (Case const& c : cases) {
    int nu = c.nu, nv = c.nv;
    balanceTriangleGrid(nu, nv, 16);  // a grid size of 256
    EXPECT_EQ(nu, c.wantU) << c.nu << " x " << c.nv;
    EXPECT_EQ(nv, c.wantV) << c.nu << " x " << c.nv;
  }
}

TEST_F(PolygonTest, TriangularDiceFoldsRowsOntoTheHypotenuse) {
  struct Vertex {
    int i, j;
    double x, y;
  };
  struct Case {
    int nu, nv;
    std::vector<int> rows;
    std::vector<Vertex> vertices;
  } const cases[] = {
      {4, 4, {5, 5, 4, 3, 2},
       {{3, 0, 0.75, 0}, {4, 1, 1, 0}, {3, 2, 0.75, 0.25}, {1, 4, 0.25, 0.75}, {0, 4, 0, 1}}},
      // More rows than columns: the fold keeps v and moves u.
      {2, 4, {3, 3, 3, 2, 2}, {{2, 2, 0.5, 0.5}, {1, 3, 0.25, 0.75}, {1, 4, 0, 1}}},
  };
  std::unique_ptr<Primitive> tri = unitTriangle();
  for (Case const& c : cases) {
    tri->setDiceSize(static_cast<uint16_t>(c.nu), static_cast<uint16_t>(c.nv));
    std::unique_ptr<Grid> g(tri->dice());
    EXPECT_EQ(g->fTriangular, 1);
    std::vector<int> rows;
    for (int j = 0; j <= c.nv; ++j) rows.push_back(g->rowVertices(j));
    EXPECT_EQ(rows, c.rows) << c.nu << " x " << c.nv;
    for (Vertex const& v : c.vertices) {
      GridVertex const& x = g->fRows[v.j][v.i];
      EXPECT_DOUBLE_EQ(x.P.x, v.x) << v.i << ", " << v.j;
      EXPECT_DOUBLE_EQ(x.P.y, v.y) << v.i << ", " << v.j;
      EXPECT_EQ(x.dPdu.x, 1);
      EXPECT_EQ(x.dPdv.y, 1);
    }
  }
}

TEST_F(PolygonTest, TriangleSplitsIntoFourAtItsMidpoints) {
  std::unique_ptr<Primitive> tri = unitTriangle();
  tri->split();
  ASSERT_EQ(pieces.size(), 4u);
  std::vector<std::vector<XY>> const want = {{{0, 0}, {0.5, 0}, {0, 0.5}},
                                             {{0, 0.5}, {0.5, 0.5}, {0, 1}},
                                             {{0.5, 0}, {1, 0}, {0.5, 0.5}},
                                             {{0.5, 0.5}, {0, 0.5}, {0.5, 0}}};
  for (size_t k = 0; k < 4; ++k) {
    expectOutline(pieces[k].get(), want[k], "piece " + std::to_string(k));
    // The texture coordinates follow: "st" is the object x and y.
    std::vector<double> st = doubles(pieces[k]->fArgs.find(kTokSt), 2);
    std::vector<double> xy;
    for (XY const& p : want[k]) {
      xy.push_back(p.x);
      xy.push_back(p.y);
    }
    EXPECT_EQ(st, xy) << k;
  }
}

TEST_F(PolygonTest, TriangleDicingTestSplitsUnevenLargeGridsAndLongEdges) {
  // Raster = camera x / z, y / z: a triangle reaching from depth 1 to 5
  // has micropolygon areas that differ by far more than two.
  Matrix persp;
  persp.m[2][3] = 1;
  persp.m[3][3] = 0;
  struct Case {
    char const* name;
    double scale, zFar, maxEdge;
    bool perspective;
    short want;
  } const cases[] = {
      {"uneven, 1 micropolygon", 1, 5, 1e9, true, 1},
      {"uneven, about 10 x 10", 10, 5, 1e9, true, 0},
      {"even, 10 x 10", 9.5, 1, 1e9, false, 1},
      {"edge of 20 over the limit of 16", 20, 1, -1, false, 0},
      {"edge of 9.5 within the limit", 9.5, 1, -1, false, 1},
  };
  attrib().fRootShadingRate = 1;  // micropolygons of 1 raster unit; grid edges up to 16
  for (Case const& c : cases) {
    gCameraToRaster = c.perspective ? persp : Matrix();
    std::unique_ptr<Primitive> tri = unitTriangle(1, c.scale, c.zFar);
    EXPECT_EQ(tri->diceable(c.maxEdge), c.want) << c.name;
    if (c.want && !c.perspective) {
      // Edges of 9.5 units: an even 10 x 10 grid.
      EXPECT_EQ(tri->diceU(), 10) << c.name;
      EXPECT_EQ(tri->diceV(), 10) << c.name;
    }
  }
}

TEST_F(PolygonTest, LongThinTriangleIsHalvedAlongItsLengthOnly) {
  // Raster = camera x and y, shading rate 1, grid edges up to 16. A thin
  // triangle over the limit keeps its short edge and halves its two long
  // ones: the apex's half-size triangle and the strip left, in two, each
  // piece starting at an end of its short edge and turning as the parent.
  // A thin triangle within the limit whose short edge is opposite vertex
  // 0 would dice 9 x 9 for the area of a strip: it is split the same way.
  // A fat one over the limit is quartered; a small thin one is diced.
  attrib().fRootShadingRate = 1;
  struct Case {
    char const* name;
    std::vector<XY> triangle;
    short diceable;
    std::vector<std::vector<XY>> pieces;
  } const cases[] = {
      {"64 long, short edge 0-2",
       {{0, 0}, {64, 0}, {0, 4}},
       0,
       {{{32, 2}, {32, 0}, {64, 0}}, {{0, 4}, {0, 0}, {32, 2}}, {{32, 0}, {32, 2}, {0, 0}}}},
      {"8 long, short edge 1-2",
       {{0, 0}, {8, -1}, {8, 1}},
       0,
       {{{4, -0.5}, {4, 0.5}, {0, 0}}, {{8, -1}, {8, 1}, {4, -0.5}}, {{4, 0.5}, {4, -0.5}, {8, 1}}}},
      {"fat, 64 wide",
       {{0, 0}, {64, 0}, {0, 64}},
       0,
       {{{0, 0}, {32, 0}, {0, 32}},
        {{0, 32}, {32, 32}, {0, 64}},
        {{32, 0}, {64, 0}, {32, 32}},
        {{32, 32}, {0, 32}, {32, 0}}}},
      {"3 long, short edge 1-2", {{0, 0}, {3, -0.25}, {3, 0.25}}, 1, {}},
  };
  for (Case const& c : cases) {
    std::unique_ptr<Polygon> poly(makePolygon(c.triangle));
    pieces.clear();
    poly->split();
    ASSERT_EQ(pieces.size(), 1u) << c.name;
    std::unique_ptr<Primitive> tri = std::move(pieces[0]);
    pieces.clear();
    ASSERT_EQ(tri->diceable(-1), c.diceable) << c.name;
    if (c.diceable) continue;
    tri->split();
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
    for (size_t k = 0; k < pieces.size(); ++k)
      expectOutline(pieces[k].get(), c.pieces[k], std::string(c.name) + " piece " + std::to_string(k));
  }
}

TEST_F(PolygonTest, SkewedTriangleIsDicedAsAStripOrHalvedAcrossItsLongestEdge) {
  // Raster = camera x and y, shading rate 1, grid edges up to 16. Edges
  // 0-1 and 0-2 run almost parallel in raster (a far ground plane seen at
  // a grazing angle): the sine between them is below 1/8. Along 0-1, 40
  // long, it is diced at the edge rate; along 0-2 one row is enough (the
  // stretch 1 / (8 x sine) = 75 exceeds its length), and the strip is not
  // balanced into 32 x 1. One whose grid would hold more than 16 x 16
  // micropolygons is halved across its longest edge, 1-2, from vertex 0:
  // two pieces that start at its midpoint and turn as the parent.
  attrib().fRootShadingRate = 1;
  std::unique_ptr<Polygon> strip(makePolygon({{0, 0}, {40, 0}, {-30, 0.05}}));
  pieces.clear();
  strip->split();
  ASSERT_EQ(pieces.size(), 1u);
  std::unique_ptr<Primitive> tri = std::move(pieces[0]);
  pieces.clear();
  ASSERT_EQ(tri->diceable(-1), 1);
  EXPECT_EQ(tri->diceU(), 40);
  EXPECT_EQ(tri->diceV(), 1);
  // The strip covers the triangle: row 0 along 0-1, row 1 along 2-1.
  std::unique_ptr<Grid> g(tri->dice());
  ASSERT_EQ(g->rowVertices(1), 41);
  for (int i = 0; i <= 40; ++i) {
    double const t = i / 40.0;
    EXPECT_DOUBLE_EQ(g->fRows[0][i].P.x, 40 * t);
    EXPECT_NEAR(g->fRows[1][i].P.x, -30 + 70 * t, 1e-12) << i;
    EXPECT_NEAR(g->fRows[1][i].P.y, 0.05 * (1 - t), 1e-12) << i;
  }

  // 60 x ceil(8 x 0.9) = 60 x 8 micropolygons: halved.
  std::unique_ptr<Polygon> wide(makePolygon({{0, 0}, {60, 0}, {-50, 0.9}}));
  pieces.clear();
  wide->split();
  tri = std::move(pieces[0]);
  pieces.clear();
  ASSERT_EQ(tri->diceable(-1), 0);
  tri->split();
  ASSERT_EQ(pieces.size(), 2u);
  expectOutline(pieces[0].get(), {{5, 0.45}, {0, 0}, {60, 0}}, "first half");
  expectOutline(pieces[1].get(), {{5, 0.45}, {-50, 0.9}, {0, 0}}, "second half");
}

TEST_F(PolygonTest, ThinTriangleAcrossTheEyePlaneIsHalvedAlongItsLength) {
  // Camera space = object space. A triangle from z = -8 to 56 whose edge
  // 0-1 is 1 long and the others about 90: its eye split keeps edge 0-1
  // and halves the two long ones (apex vertex 2). One as wide as it is
  // long is quartered.
  struct Case {
    std::vector<double> p;
    std::vector<std::vector<XY>> pieces;
  } const cases[] = {
      {{-0.5, 0, -8, 0.5, 0, -8, 0, 64, 56},
       {{{-0.25, 32}, {0.25, 32}, {0, 64}},
        {{-0.5, 0}, {0.5, 0}, {-0.25, 32}},
        {{0.25, 32}, {-0.25, 32}, {0.5, 0}}}},
      {{0, 0, -8, 64, 0, -8, 0, 64, 56},
       {{{0, 0}, {32, 0}, {0, 32}},
        {{0, 32}, {32, 32}, {0, 64}},
        {{32, 0}, {64, 0}, {32, 32}},
        {{32, 32}, {0, 32}, {32, 0}}}},
  };
  for (Case const& c : cases) {
    std::unique_ptr<Primitive> tri = triangleOf(c.p);
    ASSERT_EQ(tri->eyeSplit(), 1);
    tri->split();
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (size_t k = 0; k < pieces.size(); ++k)
      expectOutline(pieces[k].get(), c.pieces[k], "piece " + std::to_string(k));
  }
}

TEST_F(PolygonTest, TriangleSeenEdgeOnSplitsIntoNothing) {
  // A triangle in the plane y = c through x and z. Raster = camera x, y
  // (and w = 1) with the identity, x / z and y / z with the perspective:
  // for c = 0 both see the plane edge-on, its image the line y = 0, and
  // the split makes no pieces. Off that plane, facing the view, or through
  // a lens (which sees the plane from off it) it is quartered as ever.
  Matrix persp;
  persp.m[2][3] = 1;
  persp.m[3][3] = 0;
  struct Case {
    char const* name;
    bool perspective;
    double c, lens;
    bool facing;
    size_t pieces;
  } const cases[] = {
      {"edge-on, identity", false, 0, 0, false, 0},
      {"edge-on, perspective", true, 0, 0, false, 0},
      {"just off the eye's plane", true, 1e-3, 0, false, 4},
      {"edge-on through a lens", true, 0, 0.1, false, 4},
      {"facing the view", false, 0, 0, true, 4},
  };
  for (Case const& c : cases) {
    gCameraToRaster = c.perspective ? persp : Matrix();
    option.fLensRadius = c.lens;
    option.fFocalDistance = 5;
    std::unique_ptr<Primitive> tri =
        triangleOf(c.facing ? std::vector<double>{0, 0, 2, 4, 0, 2, 0, 4, 2}
                            : std::vector<double>{0, c.c, 1, 4, c.c, 1, 0, c.c, 5});
    tri->split();
    EXPECT_EQ(pieces.size(), c.pieces) << c.name;
  }
}

TEST_F(PolygonTest, BoundCoversVerticesLensMotionAndUserBound) {
  std::vector<XY> const square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<double> p = flatten(square, 5);
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  struct Case {
    char const* name;
    double lens, focal, displacement, userXMin, closeShiftX;
    double xmin, xmax, ymin, ymax, zmin, zmax;
  } const cases[] = {
      {"plain", 0, 1, 0, -1e38, 0, 0, 1, 0, 1, 5, 5},
      // Lens 0.5 focused at 3: the vertices at depth 5 blur by 2 * 0.5 / 3.
      {"lens", 0.5, 3, 0, -1e38, 0, -1.0 / 3, 4.0 / 3, -1.0 / 3, 4.0 / 3, 5, 5},
      {"displacement", 0, 1, 0.25, -1e38, 0, -0.25, 1.25, -0.25, 1.25, 4.75, 5.25},
      {"user bound", 0, 1, 0, 0.5, 0, 0.5, 1, 0, 1, 5, 5},
      {"close transform", 0, 1, 0, -1e38, 2, 0, 3, 0, 1, 5, 5},
  };
  for (Case const& c : cases) {
    option.fLensRadius = c.lens;
    option.fFocalDistance = c.focal;
    attrib().fDisplacementBound = c.displacement;
    attrib().fBound = c.userXMin > -1e38 ? Boundw(c.userXMin, 10, -10, 10, -10, 10, 1, 1) : Boundw();
    delete gTransformClose;
    gTransformClose = nullptr;
    if (c.closeShiftX != 0) closeTransform().m[3][0] = c.closeShiftX;
    Polygon poly(4, 1, tokens, values);
    Boundw const b = poly.bound();
    EXPECT_DOUBLE_EQ(b.xmin, c.xmin) << c.name;
    EXPECT_DOUBLE_EQ(b.xmax, c.xmax) << c.name;
    EXPECT_DOUBLE_EQ(b.ymin, c.ymin) << c.name;
    EXPECT_DOUBLE_EQ(b.ymax, c.ymax) << c.name;
    EXPECT_DOUBLE_EQ(b.zmin, c.zmin) << c.name;
    EXPECT_DOUBLE_EQ(b.zmax, c.zmax) << c.name;
    EXPECT_EQ(b.wmin, 1) << c.name;
    EXPECT_EQ(b.wmax, 1) << c.name;
  }
}

// A mesh over the six points 0..5 = (k, k * k).
std::vector<double> meshPoints(int n) {
  std::vector<double> p;
  for (int k = 0; k < n; ++k) {
    p.push_back(k);
    p.push_back(k * k);
    p.push_back(0);
  }
  return p;
}

TEST_F(PolygonTest, MeshSplitsIntoOnePiecePerFaceInOrder) {
  std::vector<double> p = meshPoints(6);
  TsyLong const counts[3] = {3, 2, 5};
  TsyLong const indices[10] = {0, 1, 2, 4, 5, 2, 3, 4, 5, 1};
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  PolygonMesh mesh(3, counts, indices, 1, tokens, values);
  EXPECT_EQ(mesh.vertexCount(), 6);
  mesh.split();
  // The face of two vertices is left out.
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_NE(dynamic_cast<Triangle*>(pieces[0].get()), nullptr);
  expectOutline(pieces[0].get(), {{0, 0}, {1, 1}, {2, 4}}, "triangle");
  Polygon* pentagon = dynamic_cast<Polygon*>(pieces[1].get());
  ASSERT_NE(pentagon, nullptr);
  expectOutline(pentagon, {{2, 4}, {3, 9}, {4, 16}, {5, 25}, {1, 1}}, "pentagon");
}

TEST_F(PolygonTest, FacePiecesTakeTheirOwnFaceAndVertexValues) {
  std::vector<double> p = meshPoints(5);
  double const planes[6] = {0, 0, 1, 1, 0, 0};
  double const heights[5] = {10, 11, 12, 13, 14};
  TsyLong const counts[2] = {3, 4};
  TsyLong const indices[7] = {0, 1, 2, 4, 3, 2, 1};
  unsigned tokens[3] = {kTokPoint, kTokPlane, kTokHeight};
  void* values[3] = {p.data(), const_cast<double*>(planes), const_cast<double*>(heights)};
  PolygonMesh mesh(2, counts, indices, 3, tokens, values);
  mesh.split();
  ASSERT_EQ(pieces.size(), 2u);
  struct Want {
    double planeX, planeZ;
    std::vector<double> heights;
  } const want[2] = {{0, 1, {10, 11, 12}}, {1, 0, {14, 13, 12, 11}}};
  for (size_t k = 0; k < 2; ++k) {
    ArgAssoc const* plane = pieces[k]->fArgs.find(kTokPlane);
    ASSERT_EQ(plane->fCount, 1u) << k;
    EXPECT_EQ(static_cast<Point const*>(plane->fValues)->x, want[k].planeX) << k;
    EXPECT_EQ(static_cast<Point const*>(plane->fValues)->z, want[k].planeZ) << k;
    EXPECT_EQ(doubles(pieces[k]->fArgs.find(kTokHeight), 1), want[k].heights) << k;
  }
  // The quadrilateral face splits on: its triangles keep its one plane
  // and their own vertices' heights.
  std::unique_ptr<Primitive> quad = std::move(pieces[1]);
  pieces.clear();
  quad->split();
  ASSERT_EQ(pieces.size(), 2u);
  for (auto const& t : pieces) {
    ArgAssoc const* plane = t->fArgs.find(kTokPlane);
    ASSERT_EQ(plane->fCount, 1u);
    EXPECT_EQ(static_cast<Point const*>(plane->fValues)->x, 1);
    EXPECT_EQ(t->fArgs.find(kTokHeight)->fCount, 3u);
  }
}

TEST_F(PolygonTest, CopiesAreDeep) {
  std::vector<double> p = meshPoints(4);
  std::vector<double> close = meshPoints(4);
  for (double& v : close) v += 1;
  double const colours[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  TsyLong const counts[2] = {3, 3};
  TsyLong const indices[6] = {0, 1, 2, 2, 1, 3};
  unsigned tokens[2] = {kTokPoint, kTokColor};
  void* values[2] = {p.data(), const_cast<double*>(colours)};
  auto* mesh = new PolygonMesh(2, counts, indices, 2, tokens, values);
  mesh->setClose(2, counts, indices, 1, tokens, std::vector<void*>{close.data()}.data());
  ASSERT_TRUE(mesh->isMoving());
  PolygonMesh copy(*mesh);
  std::unique_ptr<Primitive> instance(mesh->copy());  // what an object instance holds
  ASSERT_NE(dynamic_cast<PolygonMesh*>(instance.get()), nullptr);
  EXPECT_EQ(static_cast<PolygonMesh*>(instance.get())->polygonCount(), 2);
  EXPECT_EQ(copy.fContext, mesh->fContext);
  EXPECT_NE(copy.positions(), mesh->positions());
  EXPECT_NE(copy.closePositions(), mesh->closePositions());
  EXPECT_NE(copy.vertexIndices(), mesh->vertexIndices());
  EXPECT_NE(copy.fArgs.find(kTokColor)->fValues, mesh->fArgs.find(kTokColor)->fValues);
  delete mesh;  // the copy owns everything it reads
  EXPECT_EQ(copy.vertexCount(), 4);
  EXPECT_EQ(copy.closePositions()[3].y, 10);
  EXPECT_EQ(copy.vertexIndices()[5], 3);
  EXPECT_EQ(static_cast<Color const*>(copy.fArgs.find(kTokColor)->fValues)[3].g, 1);
  copy.split();
  ASSERT_EQ(pieces.size(), 2u);
  expectOutline(pieces[1].get(), {{2, 4}, {1, 1}, {3, 9}}, "second face of the copy");

  // Polygons and triangles alike.
  auto* poly = makePolygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  Polygon polyCopy(*poly);
  delete poly;
  expectOutline(&polyCopy, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, "polygon copy");
  std::unique_ptr<Primitive> tri = unitTriangle();
  Triangle triCopy(*static_cast<Triangle*>(tri.get()));
  tri.reset();
  expectOutline(&triCopy, {{0, 0}, {1, 0}, {0, 1}}, "triangle copy");
  EXPECT_EQ(doubles(triCopy.fArgs.find(kTokSt), 2), (std::vector<double>{0, 0, 1, 0, 0, 1}));
}

using PolygonMessages = GeometryMessagesTest;

TEST_F(PolygonMessages, MotionPairsMustMatch) {
  std::vector<double> p = meshPoints(5);
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  TsyLong const counts[2] = {3, 4};
  TsyLong const indices[7] = {0, 1, 2, 1, 2, 3, 4};
  TsyLong const fewer[7] = {0, 1, 2, 1, 2, 3, 3};  // reaches 4 vertices only
  TsyLong const other[2] = {4, 3};
  struct Case {
    char const* name;
    TsyLong npolys;
    TsyLong const* counts;
    TsyLong const* indices;
    char const* message;  // null: paired
  } const cases[] = {
      {"match", 2, counts, indices, nullptr},
      {"polygons", 1, counts, indices, "blurred polygon mesh must match in number of polygons"},
      {"vertices per polygon", 2, other, indices,
       "blurred polygon mesh must match in number of vertices per polygon"},
      {"vertices", 2, counts, fewer, "blurred polygon mesh must match in number of vertices"},
  };
  for (Case const& c : cases) {
    reports().clear();
    PolygonMesh mesh(2, counts, indices, 1, tokens, values);
    mesh.setClose(c.npolys, c.counts, c.indices, 1, tokens, values);
    EXPECT_EQ(mesh.isMoving(), c.message ? 0 : 1) << c.name;
    if (c.message) {
      ASSERT_EQ(reports().size(), 1u) << c.name;
      EXPECT_EQ(reports()[0].code, 12);
      EXPECT_EQ(reports()[0].severity, kSeverityError);
      EXPECT_EQ(reports()[0].message, c.message);
    } else {
      EXPECT_TRUE(reports().empty()) << c.name;
    }
  }
  reports().clear();
  Polygon poly(4, 1, tokens, values);
  poly.setClose(5, 1, tokens, values);
  EXPECT_FALSE(poly.isMoving());
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].message, "blurred polygon must match in number of vertices");
  poly.setClose(4, 1, tokens, values);
  EXPECT_TRUE(poly.isMoving());
}

// The requests through the core, with their messages.
using PolygonRequests = CoreTest;

TEST_F(PolygonRequests, BadCountsAreRefusedWithTheirMessages) {
  tsycoreSceneBegin();
  std::vector<double> p = meshPoints(6);
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  TsyLong const negative[2] = {3, -2};
  TsyLong const indices[6] = {0, 1, 2, 3, 4, 5};
  TsyLong const badIndex[6] = {0, 1, -3, 3, 4, 5};
  TsyLong const threes[2] = {3, 3};
  TsyLong const huge[2] = {2000000000, 2000000000};
  struct Case {
    char const* name;
    std::function<void()> call;
    long code;
    char const* message;  // null: silent
  } const cases[] = {
      {"polygon of 2", [&] { tsycorePolygon(2, 1, tokens, values); }, 11,
       "polygon needs at least 3 vertices"},
      {"negative polygon", [&] { tsycorePolygon(-1, 1, tokens, values); }, 11,
       "negative count -1"},
      {"negative face count", [&] { tsycorePolygonMesh(2, negative, indices, 1, tokens, values); },
       11, "negative count -2"},
      {"negative polygon count",
       [&] { tsycorePolygonMesh(-4, threes, indices, 1, tokens, values); }, 11,
       "negative count -4"},
      {"negative index", [&] { tsycorePolygonMesh(2, threes, badIndex, 1, tokens, values); }, 11,
       "negative vertex index -3"},
      {"no point", [&] { tsycorePolygon(3, 0, nullptr, nullptr); }, 14,
       "required argument missing"},
      {"zero faces", [&] { tsycorePolygonMesh(0, nullptr, nullptr, 1, tokens, values); }, 0,
       nullptr},
      // Sums are formed in 64 bits and refused past the 32-bit counts,
      // before any index is read.
      {"too many", [&] { tsycorePolygonMesh(2, huge, nullptr, 1, tokens, values); }, 11,
       "4000000000 values is more than 2147483647"},
  };
  for (Case const& c : cases) {
    clear();
    tsycoreMotionBegin();
    c.call();
    EXPECT_EQ(gScene->blurred(), nullptr) << c.name << ": nothing is made";
    tsycoreMotionEnd();
    if (c.message) {
      Report r = only();
      EXPECT_EQ(r.code, c.code) << c.name;
      EXPECT_EQ(r.severity, kSeverityError) << c.name;
      EXPECT_EQ(r.message, c.message) << c.name;
    } else {
      EXPECT_TRUE(reports().empty()) << c.name;
    }
  }
}

TEST_F(PolygonRequests, ShortFacesAreLeftOutOnceAndTheRestKeepTheirNumbers) {
  tsycoreSceneBegin();
  std::vector<double> p = meshPoints(6);
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  TsyLong const counts[4] = {2, 3, 0, 3};
  TsyLong const indices[8] = {0, 1, 0, 1, 2, 3, 4, 5};
  tsycoreMotionBegin();
  tsycorePolygonMesh(4, counts, indices, 1, tokens, values);
  Report r = only();
  EXPECT_EQ(r.code, 11);
  EXPECT_EQ(r.message, "faces of fewer than 3 vertices left out: 2");
  auto* mesh = dynamic_cast<PolygonMesh*>(gScene->blurred());
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->polygonCount(), 4);
  EXPECT_EQ(mesh->vertexCount(), 6);
  clear();
  tsycorePolygonMesh(4, counts, indices, 1, tokens, values);  // pairs
  EXPECT_EQ(gScene->blurred(), nullptr);
  tsycoreMotionEnd();
}

}  // namespace
