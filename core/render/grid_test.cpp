#include "core/render/grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/enums.h"
#include "common/matrix.h"
#include "common/mathfn.h"
#include "common/token.h"
#include "core/state/attrib.h"
#include "core/state/option.h"

namespace {

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    option.init();
    gOption = &option;
    attrib = new Attrib();
    ref(attrib);
    savedToRaster = gCameraToRaster;
  }
  void TearDown() override {
    gCameraToRaster = savedToRaster;
    unref(attrib);
    gOption = nullptr;
  }

  // A 1 x 1 grid whose only cell has the given (raster) corners.
  Grid* quad(Point const& p00, Point const& p10, Point const& p01, Point const& p11,
             short moving = 0) {
    GridVertex** rows = newGridVertices(1, 1);
    rows[0][0].P = p00;
    rows[0][1].P = p10;
    rows[1][0].P = p01;
    rows[1][1].P = p11;
    return new Grid(1, 1, rows, attrib, nullptr, 7, 0, 0, moving, ArgList());
  }

  Option option;
  Attrib* attrib = nullptr;
  Matrix savedToRaster;
};

// Fresh vertices are zero in every field, whatever the memory held
// before: a grid of the same size is filled with other values and freed
// first, so that its block is likely to be handed out again.
TEST_F(GridTest, NewVerticesAreZeroInEveryField) {
  struct Size {
    uint16_t nu, nv;
  };
  for (Size const z : {Size{1, 1}, Size{3, 2}, Size{16, 16}}) {
    SCOPED_TRACE(testing::Message() << z.nu << " x " << z.nv);
    size_t const count = static_cast<size_t>(z.nu + 1) * (z.nv + 1);
    GridVertex** used = newGridVertices(z.nu, z.nv);
    for (size_t k = 0; k < count; ++k) {
      GridVertex& v = used[0][k];
      v.P = v.PClose = v.N = v.dPdu = v.dPdv = Point(-7.5);
      v.Ci = v.Oi = Color(-7.5);
    }
    delete new Grid(z.nu, z.nv, used, attrib, nullptr, 0, 0, 0, 0, ArgList());
    GridVertex** rows = newGridVertices(z.nu, z.nv);
    for (int j = 0; j <= z.nv; ++j) {
      // One block, row after row.
      ASSERT_EQ(rows[j], rows[0] + j * (z.nu + 1));
      for (int i = 0; i <= z.nu; ++i) {
        GridVertex const& v = rows[j][i];
        for (Point const* p : {&v.P, &v.PClose, &v.N, &v.dPdu, &v.dPdv}) {
          ASSERT_EQ(p->x, 0.0) << i << "," << j;
          ASSERT_EQ(p->y, 0.0) << i << "," << j;
          ASSERT_EQ(p->z, 0.0) << i << "," << j;
        }
        for (Color const* c : {&v.Ci, &v.Oi}) ASSERT_EQ(*c, Color(0.0)) << i << "," << j;
      }
    }
    delete new Grid(z.nu, z.nv, rows, attrib, nullptr, 0, 0, 0, 0, ArgList());
  }
}

TEST_F(GridTest, IteratorVisitsRowsOfTheTriangularRule) {
  struct Case {
    uint16_t nu, nv;
    short triangular;
    std::vector<int> rows;  // micropolygons per row, worked out by hand
  };
  Case const cases[] = {
      {4, 4, 1, {4, 3, 2, 1}},
      {4, 2, 1, {4, 2}},
      {3, 2, 0, {3, 3}},
      {1, 1, 0, {1}},
      {2, 5, 1, {2, 2, 2, 1, 1}},
  };
  for (Case const& c : cases) {
    Grid* g = new Grid(c.nu, c.nv, newGridVertices(c.nu, c.nv), attrib, nullptr, 0, 0,
                       c.triangular, 0, ArgList());
    std::vector<int> seen(c.nv, 0);
    GridIterator it(g);
    int lastRow = 0, lastColumn = -1;
    while (MicroPolygon* mp = it.next()) {
      ASSERT_LT(mp->fV, c.nv);
      // Cells come row by row, columns in order.
      if (mp->fV == lastRow) {
        EXPECT_EQ(mp->fU, lastColumn + 1);
      } else {
        EXPECT_EQ(mp->fV, lastRow + 1);
        EXPECT_EQ(mp->fU, 0);
      }
      lastRow = mp->fV;
      lastColumn = mp->fU;
      // Every corner the cell reads lies within the vertices of its rows.
      EXPECT_LT(mp->fU + 1, g->rowVertices(mp->fV));
      EXPECT_LT(mp->fU + 1, g->rowVertices(mp->fV + 1));
      ++seen[mp->fV];
    }
    EXPECT_EQ(seen, c.rows) << c.nu << " x " << c.nv;
    EXPECT_EQ(it.next(), nullptr);
    it.reset();
    EXPECT_NE(it.next(), nullptr);
    delete g;
  }
}

TEST_F(GridTest, CullingFollowsFacingSidesAndFlip) {
  // The unit square 00 (0,0), 10 (1,0), 01 (0,1), 11 (1,1) has quadArea -2;
  // mirrored in x it has +2 and faces the other way.
  EXPECT_DOUBLE_EQ(MicroPolygon::quadArea(Point(0, 0, 0), Point(1, 0, 0), Point(0, 1, 0),
                                          Point(1, 1, 0)),
                   -2);
  struct Case {
    double mirror;
    TsyLong sides;
    short flip;
    short culled;
    uint16_t facing;
  };
  Case const cases[] = {
      {1, 2, 0, 0, 0},  {-1, 2, 0, 0, 1}, {1, 2, 1, 0, 0},  {-1, 2, 1, 0, 1},
      {1, 1, 0, 0, 0},  {-1, 1, 0, 1, 1}, {1, 1, 1, 1, 0},  {-1, 1, 1, 0, 1},
  };
  for (Case const& c : cases) {
    attrib->fSides = c.sides;
    Grid* g = quad(Point(0, 0, 0.5), Point(c.mirror, 0, 0.5), Point(0, 1, 0.5),
                   Point(c.mirror, 1, 0.5));
    g->fFlip = c.flip;
    MicroPolygon mp(g);
    EXPECT_EQ(mp.isCulled(), c.culled) << c.mirror << " " << c.sides << " " << c.flip;
    EXPECT_EQ(mp.fFacing, c.facing);
    delete g;
  }
  // A degenerate cell is culled, unless the grid moves (decided per sample).
  Grid* flat = quad(Point(0, 0, 0), Point(1, 1, 0), Point(2, 2, 0), Point(3, 3, 0));
  MicroPolygon mp(flat);
  EXPECT_EQ(mp.isCulled(), 1);
  flat->fMoving = 1;
  EXPECT_EQ(mp.isCulled(), 0);
  Color c, o;
  double depth = -5;
  EXPECT_EQ(mp.sample(1, 1, 0, 0, 0.5, &depth, &c, &o), 0);
  EXPECT_EQ(depth, -5);
  delete flat;
}

// The point of the cell at bilinear coordinates (p along 00 -> 10, q along
// 00 -> 01).
Point bilinearPoint(Point const* c, double p, double q) {
  return bilerp(p, q, c[0], c[1], c[2], c[3]);
}

TEST_F(GridTest, SampleInvertsTheBilinearMapForDepthAndColour) {
  attrib->fShadingModel = kShadingGouraud;
  // Corners 00, 10, 01, 11 of cells of several shapes: a general convex
  // quad, a trapezoid, a parallelogram and a cell collapsed to a triangle
  // (11 == 01, as at a sphere's pole).
  Point const shapes[][4] = {
      {Point(0, 0, 0.2), Point(4, 0.5, 0.4), Point(0.5, 3, 0.3), Point(5, 4, 0.9)},
      {Point(0, 0, 0.1), Point(6, 0, 0.1), Point(2, 2, 0.6), Point(4, 2, 0.6)},
      {Point(1, 1, 0.5), Point(3, 2, 0.7), Point(0, 3, 0.2), Point(2, 4, 0.4)},
      {Point(0, 0, 0.3), Point(4, 0, 0.5), Point(2, 3, 0.8), Point(2, 3, 0.8)},
  };
  Color const colours[4] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1)};
  double const params[][2] = {{0.5, 0.5}, {0.1, 0.2}, {0.8, 0.3}, {0.25, 0.7}, {0.6, 0.6}};
  for (auto const& shape : shapes) {
    for (double mirror : {1.0, -1.0}) {  // both windings
      Point c[4];
      for (int k = 0; k < 4; ++k) c[k] = Point(shape[k].x * mirror, shape[k].y, shape[k].z);
      Grid* g = quad(c[0], c[1], c[2], c[3]);
      g->fRows[0][0].Ci = colours[0];
      g->fRows[0][1].Ci = colours[1];
      g->fRows[1][0].Ci = colours[2];
      g->fRows[1][1].Ci = colours[3];
      for (int k = 0; k < 4; ++k) g->fRows[k / 2][k % 2].Oi = Color(0.5);
      MicroPolygon mp(g);
      ASSERT_EQ(mp.isCulled(), 0);
      for (auto const& pq : params) {
        Point const s = bilinearPoint(c, pq[0], pq[1]);
        double depth = -1;
        Color colour, opacity;
        ASSERT_EQ(mp.sample(s.x, s.y, 0, 0, 0, &depth, &colour, &opacity), 1)
            << s.x << " " << s.y;
        EXPECT_NEAR(depth, bilerp(pq[0], pq[1], c[0].z, c[1].z, c[2].z, c[3].z), 1e-9);
        Color const expected =
            bilerp(pq[0], pq[1], colours[0], colours[1], colours[2], colours[3]);
        EXPECT_NEAR(colour.r, expected.r, 1e-9);
        EXPECT_NEAR(colour.g, expected.g, 1e-9);
        EXPECT_NEAR(colour.b, expected.b, 1e-9);
        EXPECT_NEAR(opacity.g, 0.5, 1e-12);
      }
      // Well outside the cell: no hit, outputs untouched.
      double depth = -1;
      Color colour(9), opacity(9);
      EXPECT_EQ(mp.sample(100 * mirror, 100, 0, 0, 0, &depth, &colour, &opacity), 0);
      EXPECT_EQ(depth, -1);
      EXPECT_EQ(colour.r, 9);
      delete g;
    }
  }
}

TEST_F(GridTest, SampleFindsTheRightRootOnManyConvexCells) {
  // Random convex cells, both windings: every point of the cell hits, with
  // the depth of its own bilinear coordinates.
  std::mt19937 rng(12345);
  std::uniform_real_distribution<double> coord(-5, 5), unit(0.02, 0.98), depthOf(0, 1);
  int cells = 0;
  while (cells < 2000) {
    Point c[4];  // outline order 00, 10, 11, 01
    for (Point& p : c) p = Point(coord(rng), coord(rng), depthOf(rng));
    double turn[4];
    for (int k = 0; k < 4; ++k) {
      Point const& a = c[k];
      Point const& b = c[(k + 1) % 4];
      Point const& d = c[(k + 2) % 4];
      turn[k] = (b.x - a.x) * (d.y - b.y) - (b.y - a.y) * (d.x - b.x);
    }
    bool const convex = (turn[0] > 0.5 && turn[1] > 0.5 && turn[2] > 0.5 && turn[3] > 0.5) ||
                        (turn[0] < -0.5 && turn[1] < -0.5 && turn[2] < -0.5 && turn[3] < -0.5);
    if (!convex) continue;
    ++cells;
    Grid* g = quad(c[0], c[1], c[3], c[2]);
    MicroPolygon mp(g);
    ASSERT_EQ(mp.isCulled(), 0);
    for (int k = 0; k < 5; ++k) {
      double const p = unit(rng), q = unit(rng);
      Point const s = bilerp(p, q, c[0], c[1], c[3], c[2]);
      double depth = -1;
      Color colour, opacity;
      ASSERT_EQ(mp.sample(s.x, s.y, 0, 0, 0, &depth, &colour, &opacity), 1) << cells;
      EXPECT_NEAR(depth, bilerp(p, q, c[0].z, c[1].z, c[3].z, c[2].z), 1e-9) << cells;
    }
    delete g;
  }
}

TEST_F(GridTest, EdgeToleranceAndFlatColour) {
  Grid* g = quad(Point(0, 0, 0.5), Point(1, 0, 0.5), Point(0, 1, 0.5), Point(1, 1, 0.5));
  g->fRows[0][0].Ci = Color(0.25, 0.5, 0.75);
  g->fRows[1][1].Ci = Color(1, 1, 1);
  MicroPolygon mp(g);
  ASSERT_EQ(mp.isCulled(), 0);
  struct Case {
    double x, y;
    short hit;
  };
  Case const cases[] = {
      {0.5, 0.5, 1},      {-0.00005, 0.5, 1}, {-0.001, 0.5, 0}, {1.00005, 0.5, 1},
      {1.001, 0.5, 0},    {0.5, -0.00005, 1}, {0.5, 1.001, 0},  {1, 1, 1},
  };
  for (Case const& c : cases) {
    double depth = 0;
    Color colour, opacity;
    EXPECT_EQ(mp.sample(c.x, c.y, 0, 0, 0, &depth, &colour, &opacity), c.hit)
        << c.x << ", " << c.y;
    if (c.hit) {
      EXPECT_NEAR(depth, 0.5, 1e-12);
      EXPECT_EQ(colour, Color(0.25, 0.5, 0.75));  // flat: vertex 00's colour
    }
  }
  delete g;
}

// Two cells side by side, x 0 .. 1 and 1 .. 2, y 0 .. 1 (mirrored in y for
// the other facing): a sample on or within the tolerance of the edge they
// share belongs to exactly one of them, while the grid's outer edges keep
// the tolerance. The prepared test agrees with the hit test.
TEST_F(GridTest, SharedEdgeBelongsToOneCell) {
  for (double sy : {1.0, -1.0}) {
    GridVertex** rows = newGridVertices(2, 1);
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 3; ++i) rows[j][i].P = Point(i, sy * j, 0.5);
    Grid g(2, 1, rows, attrib, nullptr, 7, 0, 0, 0, ArgList());
    struct Case {
      double x, y;
      int hits;  // cells hit
    } const cases[] = {
        {1, 0.5, 1},       {1.00005, 0.5, 1}, {0.99995, 0.5, 1}, {1, 0, 1},
        {1, 1, 1},         {0.5, 0.5, 1},     {-0.00005, 0.5, 1}, {2.00005, 0.5, 1},
        {1.5, -0.00005, 1}, {1.5, 1.00005, 1}, {-0.001, 0.5, 0},  {1.5, 1.001, 0},
    };
    for (Case const& c : cases) {
      double const y = sy * c.y;
      int hits = 0;
      for (uint16_t u = 0; u < 2; ++u) {
        MicroPolygon mp(&g);
        mp.set(u, 0);
        ASSERT_EQ(mp.isCulled(), 0);
        double depth = 0;
        Color colour, opacity;
        short const hit = mp.sample(c.x, y, 0, 0, 0, &depth, &colour, &opacity);
        QuadSetup setup;
        setup.prepare(mp);
        EXPECT_EQ(setup.inside(c.x, y), hit != 0) << c.x << ", " << y << " cell " << u;
        hits += hit;
      }
      EXPECT_EQ(hits, c.hits) << c.x << ", " << y;
    }
  }
}

// How many micropolygons of g a sample at (x, y) hits; the prepared test
// must agree with the hit test on every one.
int cellsHit(Grid& g, double x, double y) {
  int hits = 0;
  GridIterator it(&g);
  while (MicroPolygon* mp = it.next()) {
    if (mp->isCulled()) continue;
    double depth = 0;
    Color colour, opacity;
    short const hit = mp->sample(x, y, 0, 0, 0, &depth, &colour, &opacity);
    QuadSetup setup;
    setup.prepare(*mp);
    EXPECT_EQ(setup.inside(x, y), hit != 0) << x << ", " << y << " cell " << mp->fU << " " << mp->fV;
    if (setup.bothBackwardStrict()) {
      EXPECT_EQ(setup.insideBothBackwardStrict(x, y), hit != 0)
          << x << ", " << y << " cell " << mp->fU << " " << mp->fV;
    }
    hits += hit;
  }
  return hits;
}

// A 3 x 3 grid of unit cells (mirrored in y for the other facing): its
// middle cell shares every edge, so both of its backward edges are strict,
// and every sample on the lattice of quarters over the grid, on the shared
// lines and at the corners where four cells meet, belongs to exactly one
// cell; the prepared tests agree with the hit test (cellsHit).
TEST_F(GridTest, EverySampleOfAGridOfCellsBelongsToOneCell) {
  for (double sy : {1.0, -1.0}) {
    GridVertex** rows = newGridVertices(3, 3);
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) rows[j][i].P = Point(i, sy * j, 0.5);
    Grid g(3, 3, rows, attrib, nullptr, 7, 0, 0, 0, ArgList());
    MicroPolygon middle(&g);
    middle.set(1, 1);
    ASSERT_EQ(middle.isCulled(), 0);
    QuadSetup setup;
    setup.prepare(middle);
    EXPECT_TRUE(setup.bothBackwardStrict());
    for (int a = 0; a <= 12; ++a)
      for (int b = 0; b <= 12; ++b) EXPECT_EQ(cellsHit(g, a * 0.25, sy * b * 0.25), 1) << a << " " << b;
  }
}

// Cells that meet at a point (an hourglass: the middle row of vertices
// coincides) and the cells of a triangular grid, whose last cell in a row
// has two corners in one place: an edge of no length has no neighbour, so
// it never takes samples away, and edges that are shared split theirs.
TEST_F(GridTest, DegenerateAndTriangularCellsShareEdgesOnce) {
  struct Case {
    double x, y;
    int hits;
  };
  {
    GridVertex** rows = newGridVertices(1, 2);
    Point const p[3][2] = {{Point(0, 0, 0.5), Point(2, 0, 0.5)},
                           {Point(1, 1, 0.5), Point(1, 1, 0.5)},
                           {Point(0, 2, 0.5), Point(2, 2, 0.5)}};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 2; ++i) rows[j][i].P = p[j][i];
    Grid g(1, 2, rows, attrib, nullptr, 7, 0, 0, 0, ArgList());
    Case const cases[] = {{1, 0.5, 1}, {1, 1.5, 1}, {1, 0.1, 1}, {1, 1.9, 1}, {0.2, 1, 0}};
    for (Case const& c : cases) EXPECT_EQ(cellsHit(g, c.x, c.y), c.hits) << c.x << ", " << c.y;
  }
  {
    // The triangle (0, 0), (2, 0), (0, 2) diced 2 by 2: rows of 2 and 1
    // cells, vertices beyond the long side moved onto it.
    GridVertex** rows = newGridVertices(2, 2);
    Point const r0[3] = {Point(0, 0, 0.5), Point(1, 0, 0.5), Point(2, 0, 0.5)};
    Point const r1[3] = {Point(0, 1, 0.5), Point(1, 1, 0.5), Point(2, 0, 0.5)};
    Point const r2[2] = {Point(0, 2, 0.5), Point(1, 1, 0.5)};
    for (int i = 0; i < 3; ++i) rows[0][i].P = r0[i], rows[1][i].P = r1[i];
    for (int i = 0; i < 2; ++i) rows[2][i].P = r2[i];
    Grid g(2, 2, rows, attrib, nullptr, 7, 0, 1, 0, ArgList());
    Case const cases[] = {
        {1, 0.5, 1},   {1.00005, 0.5, 1}, {0.99995, 0.5, 1}, {0.5, 1, 1},   {0.5, 1.00005, 1},
        {1, 1, 1},     {0.5, 0.5, 1},     {1.3, 0.3, 1},     {0.3, 1.3, 1}, {1.5, 0.5, 1},
        {1.6, 1.6, 0}, {-0.001, 1, 0},
    };
    for (Case const& c : cases) EXPECT_EQ(cellsHit(g, c.x, c.y), c.hits) << c.x << ", " << c.y;
  }
}

TEST_F(GridTest, PaintHiderWithFlatShadingGivesTheSerial) {
  option.fHider = kHiderPaint;
  Grid* g = quad(Point(0, 0, 0.5), Point(2, 0, 0.5), Point(0, 2, 0.5), Point(2, 2, 0.5));
  g->fRows[0][0].Ci = Color(0.1, 0.2, 0.3);
  g->fRows[0][0].Oi = Color(1);
  MicroPolygon mp(g);
  ASSERT_EQ(mp.isCulled(), 0);
  double depth = 0;
  Color colour, opacity;
  ASSERT_EQ(mp.sample(1, 1, 0, 0, 0, &depth, &colour, &opacity), 1);
  EXPECT_EQ(depth, 7);
  EXPECT_EQ(colour, Color(0.1, 0.2, 0.3));
  EXPECT_EQ(opacity, Color(1));
  // Smooth shading under the paint hider still orders by serial.
  attrib->fShadingModel = kShadingGouraud;
  ASSERT_EQ(mp.sample(1, 1, 0, 0, 0, &depth, &colour, &opacity), 1);
  EXPECT_EQ(depth, 7);
  delete g;
}

TEST_F(GridTest, MovingCellIsSampledAtItsPositionInTime) {
  Grid* g = quad(Point(0, 0, 0.2), Point(1, 0, 0.2), Point(0, 1, 0.2), Point(1, 1, 0.2), 1);
  // At shutter close the cell has moved 10 pixels to the right and deeper.
  for (int k = 0; k < 4; ++k) {
    GridVertex& vertex = g->fRows[k / 2][k % 2];
    vertex.PClose = vertex.P + Point(10, 0, 0.4);
  }
  MicroPolygon mp(g);
  EXPECT_EQ(mp.isCulled(), 0);
  double depth = 0;
  Color colour, opacity;
  EXPECT_EQ(mp.sample(0.5, 0.5, 0, 0, 0, &depth, &colour, &opacity), 1);
  EXPECT_NEAR(depth, 0.2, 1e-12);
  EXPECT_EQ(mp.sample(0.5, 0.5, 0, 0, 1, &depth, &colour, &opacity), 0);
  EXPECT_EQ(mp.sample(10.5, 0.5, 0, 0, 1, &depth, &colour, &opacity), 1);
  EXPECT_NEAR(depth, 0.6, 1e-12);
  EXPECT_EQ(mp.sample(5.5, 0.5, 0, 0, 0.5, &depth, &colour, &opacity), 1);
  EXPECT_NEAR(depth, 0.4, 1e-12);
  // The bound spans both positions.
  Bound b = mp.bound();
  EXPECT_DOUBLE_EQ(b.xmin, 0);
  EXPECT_DOUBLE_EQ(b.xmax, 11);
  EXPECT_DOUBLE_EQ(b.zmin, 0.2);
  EXPECT_DOUBLE_EQ(b.zmax, 0.6);
  // So does the grid's raster range, which picks its buckets.
  Bound r;
  ASSERT_TRUE(g->rasterBound(r));
  EXPECT_DOUBLE_EQ(r.xmin, 0);
  EXPECT_DOUBLE_EQ(r.xmax, 11);
  EXPECT_DOUBLE_EQ(r.ymax, 1);
  // One-sided attributes drop the cell when it faces away at that time.
  attrib->fSides = 1;
  EXPECT_EQ(mp.sample(0.5, 0.5, 0, 0, 0, &depth, &colour, &opacity), 1);
  g->fFlip = 1;  // the unit cell faces 0; flipped it counts as facing away
  EXPECT_EQ(mp.sample(0.5, 0.5, 0, 0, 0, &depth, &colour, &opacity), 0);
  g->fFlip = 0;
  for (int k = 0; k < 4; ++k) {  // mirror both positions: now it faces 1
    GridVertex& vertex = g->fRows[k / 2][k % 2];
    vertex.P.x = -vertex.P.x;
    vertex.PClose.x = -vertex.PClose.x;
  }
  EXPECT_EQ(mp.sample(-0.5, 0.5, 0, 0, 0, &depth, &colour, &opacity), 0);
  delete g;
}

// The x and y range of a grid's raster bound.
void expectRange(Bound const& r, double xmin, double xmax, double ymin, double ymax) {
  EXPECT_DOUBLE_EQ(r.xmin, xmin);
  EXPECT_DOUBLE_EQ(r.xmax, xmax);
  EXPECT_DOUBLE_EQ(r.ymin, ymin);
  EXPECT_DOUBLE_EQ(r.ymax, ymax);
}

// Without a lens the raster range is the plain range of the vertices; a
// vertex that is not a number counts in none, and when none is a number
// there is no range.
TEST_F(GridTest, RasterRangeLeavesOutVerticesThatAreNotNumbers) {
  Grid* g = quad(Point(2, -1, 0.5), Point(std::nan(""), 7, 0.5), Point(-3, 4, 0.5),
                 Point(5, std::nan(""), 0.5));
  Bound r;
  ASSERT_TRUE(g->rasterBound(r));
  expectRange(r, -3, 5, -1, 7);
  for (int k = 0; k < 4; ++k) g->fRows[k / 2][k % 2].P.y = std::nan("");
  EXPECT_FALSE(g->rasterBound(r));
  delete g;
}

TEST_F(GridTest, LensWidensTheBoundAndShiftsTheCell) {
  option.fLensRadius = 1;
  option.fDofScale[0] = 2;
  option.fDofScale[1] = -3;
  // dof(z) = (z - 0.5) / (0 z + 1) = z - 0.5.
  option.fDofTerms[0] = 0.5;
  option.fDofTerms[1] = 0;
  option.fDofTerms[2] = 1;
  Grid* g = quad(Point(0, 0, 1), Point(1, 0, 1), Point(0, 1, 0), Point(1, 1, 0));
  MicroPolygon mp(g);
  Bound b = mp.bound();
  // Depth 1 corners widen by |0.5 * 2| = 1 in x and |0.5 * -3| = 1.5 in y;
  // depth 0 corners by the same amounts (|-0.5|).
  EXPECT_DOUBLE_EQ(b.xmin, -1);
  EXPECT_DOUBLE_EQ(b.xmax, 2);
  EXPECT_DOUBLE_EQ(b.ymin, -1.5);
  EXPECT_DOUBLE_EQ(b.ymax, 2.5);
  EXPECT_DOUBLE_EQ(b.zmin, 0);
  EXPECT_DOUBLE_EQ(b.zmax, 1);
  // The grid's raster range is widened alike; vertices that are not
  // numbers give none.
  Bound r;
  ASSERT_TRUE(g->rasterBound(r));
  expectRange(r, -1, 2, -1.5, 2.5);
  ASSERT_EQ(mp.isCulled(), 0);
  // A lens offset of (1, 0) moves the depth-1 row by +0.5 and the depth-0
  // row by -0.5 in x: (1.3, 0.1) is inside only with the lens.
  double depth;
  Color colour, opacity;
  EXPECT_EQ(mp.sample(1.3, 0.1, 0, 0, 0, &depth, &colour, &opacity), 0);
  EXPECT_EQ(mp.sample(1.3, 0.1, 1, 0, 0, &depth, &colour, &opacity), 1);
  for (int k = 0; k < 4; ++k) g->fRows[k / 2][k % 2].P.x = std::nan("");
  EXPECT_FALSE(g->rasterBound(r));
  delete g;
}

TEST_F(GridTest, ProjectNormalisesDepthUnderAProjection) {
  gCameraToRaster = Matrix();
  gCameraToRaster.scale(10, 20, 1);
  gCameraToRaster.translate(5, 6, 0);  // pre-multiplied: applied before the scale
  option.fNear = 1;
  option.fFar = 5;
  struct Case {
    uint16_t projection;
    double depth;  // expected depth of a vertex at camera z = 3
  };
  Case const cases[] = {{1, 0.5}, {0, 3}};
  for (Case const& c : cases) {
    option.fProjection = c.projection;
    GridVertex** rows = newGridVertices(1, 1);
    for (int k = 0; k < 4; ++k) {
      rows[k / 2][k % 2].P = Point(k % 2, k / 2, 3);
      rows[k / 2][k % 2].PClose = Point(k % 2 + 1, k / 2, 1);
    }
    Grid* g = new Grid(1, 1, rows, attrib, nullptr, 0, 0, 0, 1, ArgList());
    g->project();
    GridVertex const& v11 = g->fRows[1][1];
    EXPECT_DOUBLE_EQ(v11.P.x, (1 + 5) * 10.0);
    EXPECT_DOUBLE_EQ(v11.P.y, (1 + 6) * 20.0);
    EXPECT_DOUBLE_EQ(v11.P.z, c.depth);
    EXPECT_DOUBLE_EQ(v11.PClose.x, (2 + 5) * 10.0);
    EXPECT_DOUBLE_EQ(v11.PClose.z, c.projection ? 0.0 : 1.0);
    delete g;
  }
}

TEST_F(GridTest, ParametersAreSortedAndCarriedToCameraSpace) {
  double const point[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  double const colours[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1};
  double const s[4] = {0, 1, 0, 1};
  double const ka = 0.3;
  double const normals[12] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  unsigned const tokens[5] = {kTokPoint, kTokColor, kTokKa, kTokS, kTokNormal};
  void* const values[5] = {const_cast<double*>(point), const_cast<double*>(colours),
                           const_cast<double*>(&ka), const_cast<double*>(s),
                           const_cast<double*>(normals)};
  ArgList params(5, tokens, values, 4, 1, 1);
  Transform* t = new Transform();
  t->fMatrix.scale(1, 1, 2);  // normals scale by the cofactors: z by 1, x and y by 2
  Grid* g = new Grid(1, 1, newGridVertices(1, 1), attrib, t, 0, 0, 0, 0, params);
  std::vector<unsigned> predefined, user;
  for (ArgListIterator it(g->fPredefined); it; ++it) predefined.push_back(it.current()->fToken);
  for (ArgListIterator it(g->fUser); it; ++it) user.push_back(it.current()->fToken);
  EXPECT_EQ(predefined, (std::vector<unsigned>{kTokColor, kTokS, kTokNormal}));
  EXPECT_EQ(user, (std::vector<unsigned>{kTokKa}));
  ArgAssoc const* n = g->fPredefined.find(kTokNormal);
  ASSERT_NE(n, nullptr);
  Point const* nv = static_cast<Point const*>(n->fValues);
  EXPECT_DOUBLE_EQ(nv[0].z, 1);
  delete g;
  delete t;
}

}  // namespace

namespace {

class QuadSetupTest : public GridTest {};

// The prepared form of a still cell against the hit test itself, over a
// dense set of sample positions around cells of every kind: convex,
// parallelograms (no quadratic term), cells collapsed to a triangle or a
// segment, twisted (bow-tie) cells and cells with coincident corners, in
// both windings. Inside or not, depth and the smooth-shading parameters
// must agree bit for bit.
TEST_F(QuadSetupTest, PreparedCellGivesTheHitTestResult) {
  attrib->fShadingModel = kShadingGouraud;
  Point const shapes[][4] = {
      {Point(0, 0, 0.2), Point(4, 0.5, 0.4), Point(0.5, 3, 0.3), Point(5, 4, 0.9)},
      {Point(1, 1, 0.5), Point(3, 2, 0.7), Point(0, 3, 0.2), Point(2, 4, 0.4)},
      {Point(0, 0, 0.3), Point(4, 0, 0.5), Point(2, 3, 0.8), Point(2, 3, 0.8)},
      {Point(0, 0, 0.1), Point(4, 0, 0.2), Point(4, 3, 0.3), Point(0, 3, 0.4)},
      {Point(0, 0, 0.1), Point(2, 2, 0.2), Point(4, 4, 0.3), Point(6, 6, 0.4)},
      {Point(0, 0, 0.5), Point(3, 0, 0.5), Point(0, 0, 0.5), Point(3, 2, 0.6)},
      {Point(0, 0, 0.5), Point(1e-6, 0, 0.5), Point(0, 2, 0.5), Point(1e-6, 2, 0.6)},
  };
  Color const colours[4] = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1), Color(1, 1, 1)};
  int inside = 0, outside = 0;
  // Cells a millionth of a pixel across make every term of the solve fall
  // below the zero tolerance: the fallback parameter and the signed
  // infinite second parameter.
  for (double scale : {1.0, 1e-6})
  for (auto const& shape : shapes) {
    for (double mirror : {1.0, -1.0}) {
      Point c[4];
      for (int k = 0; k < 4; ++k)
        c[k] = Point(shape[k].x * mirror * scale, shape[k].y * scale, shape[k].z);
      Grid* g = quad(c[0], c[1], c[2], c[3]);
      for (int k = 0; k < 4; ++k) {
        g->fRows[k / 2][k % 2].Ci = colours[k];
        g->fRows[k / 2][k % 2].Oi = Color(0.5 + 0.1 * k);
      }
      MicroPolygon mp(g);
      if (mp.isCulled()) {  // zero area: never sampled
        delete g;
        continue;
      }
      QuadSetup setup;
      setup.prepare(mp);
      for (int sy = -10; sy <= 70; ++sy)
        for (int sx = -10; sx <= 70; ++sx) {
          double const x = ((mirror > 0 ? -0.5 : -6.5) + sx * 0.1 + 0.0003 * sy) * scale;
          double const y = (-0.5 + sy * 0.1 + 0.0007 * sx) * scale;
          double depth = -1;
          Color colour, opacity;
          short const hit = mp.sample(x, y, 0, 0, 0, &depth, &colour, &opacity);
          ASSERT_EQ(setup.inside(x, y), hit != 0) << x << " " << y;
          if (!hit) {
            ++outside;
            continue;
          }
          ++inside;
          double pu = -1, pv = -1;
          double const d = setup.locate(x, y, &pu, &pv);
          ASSERT_EQ(d, depth) << x << " " << y;
          Color const c2 = bilerp(pu, pv, colours[0], colours[1], colours[2], colours[3]);
          ASSERT_EQ(c2, colour) << x << " " << y;
        }
      delete g;
    }
  }
  EXPECT_GT(inside, 1000);
  EXPECT_GT(outside, 1000);
}

}  // namespace
