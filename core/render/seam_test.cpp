#include "core/render/seam.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/arglist.h"
#include "common/token.h"
#include "core/render/grid.h"
#include "core/state/attrib.h"
#include "core/state/option.h"

namespace {

class SeamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    option.init();
    gOption = &option;
    attrib = new Attrib();
    ref(attrib);
  }
  void TearDown() override {
    for (Grid* g : made) delete g;
    unref(attrib);
    gOption = nullptr;
  }

  // A projected grid of one row of cells whose vertex rows are given in
  // raster x, y; every vertex opaque, coloured `red`.
  Grid* strip(std::vector<Point> const& row0, std::vector<Point> const& row1, double red) {
    uint16_t const nu = static_cast<uint16_t>(row0.size() - 1);
    GridVertex** rows = newGridVertices(nu, 1);
    for (uint16_t i = 0; i <= nu; ++i) {
      rows[0][i].P = row0[i];
      rows[1][i].P = row1[i];
      for (int j = 0; j < 2; ++j) {
        rows[j][i].Ci = Color(red, 0, 0);
        rows[j][i].Oi = Color(1, 1, 1);
      }
    }
    Grid* g = new Grid(nu, 1, rows, attrib, nullptr, 0, 0, 0, 0, ArgList());
    made.push_back(g);
    return g;
  }

  // Whether any cell of the grids covers the raster point, and the red of
  // the last hit.
  static bool covers(std::vector<Grid*> const& grids, double x, double y, double* red = nullptr) {
    bool hit = false;
    for (Grid* g : grids) {
      GridIterator it(g);
      for (MicroPolygon* mp = it.next(); mp; mp = it.next()) {
        if (mp->isCulled()) continue;
        double depth;
        Color colour, opacity;
        if (mp->sample(x, y, 0, 0, 0, &depth, &colour, &opacity)) {
          hit = true;
          if (red) *red = colour.r;
        }
      }
    }
    return hit;
  }

  Option option;
  Attrib* attrib = nullptr;
  std::vector<Grid*> made;
};

// Two pieces of one primitive meet along v = 0.5: the lower one (v 0 ..
// 0.5) was diced as one cell, raster y 0 .. 1 with a straight top edge; the
// upper one (v 0.5 .. 1) as two cells whose bottom edge passes through
// (1, 1 + bulge). With the bulge upwards the pieces leave a triangle open
// between y = 1 and the upper polyline; downwards they overlap and nothing
// is open.
TEST_F(SeamTest, AStripClosesTheGapBetweenTwoRatesAndOnlyTheGap) {
  double const lower[4] = {0, 1, 0, 0.5}, upper[4] = {0, 1, 0.5, 1};
  struct Case {
    double bulge;
    bool lowerFirst;
    bool open;  // a strip is made
  } cases[] = {{0.2, true, true}, {0.2, false, true}, {-0.2, true, false}, {-0.2, false, false}};
  for (Case const& c : cases) {
    SeamTable table;
    Grid* a = strip({Point(0, 0, 0), Point(2, 0, 0)}, {Point(0, 1, 0), Point(2, 1, 0)}, 0.25);
    Grid* b = strip({Point(0, 1, 0), Point(1, 1 + c.bulge, 0), Point(2, 1, 0)},
                    {Point(0, 2, 0), Point(1, 2, 0), Point(2, 2, 0)}, 0.75);
    std::vector<Grid*> seams;
    table.stitch(1, c.lowerFirst ? lower : upper, false, c.lowerFirst ? *a : *b, seams);
    EXPECT_TRUE(seams.empty());
    EXPECT_EQ(table.waiting(), 1u);  // the edge at v = 0.5 waits; the others are the border
    table.stitch(1, c.lowerFirst ? upper : lower, false, c.lowerFirst ? *b : *a, seams);
    EXPECT_EQ(table.waiting(), 0u) << "the shared edge was consumed whole";
    made.insert(made.end(), seams.begin(), seams.end());
    ASSERT_EQ(seams.size(), c.open ? 1u : 0u) << c.bulge << " " << c.lowerFirst;
    if (!c.open) continue;
    // Inside the open triangle (0, 1), (1, 1.2), (2, 1): covered by the
    // strip alone, in the colour of the grid diced second.
    double red = -1;
    EXPECT_FALSE(covers({a, b}, 1, 1.1));
    EXPECT_TRUE(covers(seams, 1, 1.1, &red));
    EXPECT_DOUBLE_EQ(red, c.lowerFirst ? 0.75 : 0.25);
    EXPECT_TRUE(covers(seams, 0.5, 1.05));
    // The strip faces the way the grids do, so that one-sided attributes
    // treat it alike.
    MicroPolygon cell(c.lowerFirst ? b : a);
    ASSERT_EQ(cell.isCulled(), 0);
    GridIterator it(seams[0]);
    for (MicroPolygon* mp = it.next(); mp; mp = it.next()) {
      if (mp->isCulled()) continue;
      EXPECT_EQ(mp->fFacing, cell.fFacing) << mp->fU;
    }
    // Not beyond it: inside either piece, or outside both.
    for (Point const& p : {Point(1, 0.9, 0), Point(1, 1.3, 0), Point(3, 1, 0), Point(-1, 1, 0)})
      EXPECT_FALSE(covers(seams, p.x, p.y)) << p.x << "," << p.y;
  }
}

// The gap is measured across the edge, not toward the line inside: here
// the lower piece's one cell is skewed far along the edge (its inside row
// runs from x = 10 to 12 just below y = 1), and the upper piece's polyline
// (0, 1), (1.5, 1.2), (2, 1) lies above y = 1 but, at equal parameters,
// ahead of the lower edge along x, toward the line inside.
TEST_F(SeamTest, AGapBesideASkewedGridIsClosed) {
  double const lower[4] = {0, 1, 0, 0.5}, upper[4] = {0, 1, 0.5, 1};
  SeamTable table;
  Grid* b = strip({Point(0, 1, 0), Point(1.5, 1.2, 0), Point(2, 1, 0)},
                  {Point(0, 2, 0), Point(1, 2, 0), Point(2, 2, 0)}, 0.75);
  Grid* a = strip({Point(10, 0.9, 0), Point(12, 0.9, 0)}, {Point(0, 1, 0), Point(2, 1, 0)}, 0.25);
  std::vector<Grid*> seams;
  table.stitch(1, upper, 0, *b, seams);
  table.stitch(1, lower, 0, *a, seams);
  made.insert(made.end(), seams.begin(), seams.end());
  EXPECT_FALSE(covers({a, b}, 1.4, 1.1));
  EXPECT_TRUE(covers(seams, 1.4, 1.1));
  EXPECT_FALSE(covers(seams, 1, 1.3));  // above the upper polyline
}

TEST_F(SeamTest, EdgesOnlyMeetWhereTheyAreShared) {
  SeamTable table;
  Grid* a = strip({Point(0, 0, 0), Point(2, 0, 0)}, {Point(0, 1, 0), Point(2, 1, 0)}, 0.25);
  Grid* b = strip({Point(0, 1, 0), Point(1, 1.2, 0), Point(2, 1, 0)},
                  {Point(0, 2, 0), Point(1, 2, 0), Point(2, 2, 0)}, 0.75);
  std::vector<Grid*> seams;
  // Two pieces on the same side of the line, and one whose range along it
  // does not overlap: nothing to close.
  double const lowerLeft[4] = {0, 0.5, 0, 0.5}, alsoLower[4] = {0, 0.5, 0.25, 0.5};
  double const upperRight[4] = {0.5, 1, 0.5, 1};
  table.stitch(1, lowerLeft, false, *a, seams);
  table.stitch(1, alsoLower, false, *a, seams);
  table.stitch(1, upperRight, false, *b, seams);
  EXPECT_TRUE(seams.empty());
  // Pieces of another surface with the same ranges (two members of one
  // object share a table) are no neighbours either.
  double const upper[4] = {0, 1, 0.5, 1};
  table.stitch(2, upper, false, *b, seams);
  EXPECT_TRUE(seams.empty());
  // A primitive closed in u shares its edges u = 0 and u = 1: a piece at
  // u 0 .. 0.5 meets one at u 0.5 .. 1 there as well as at u = 0.5.
  SeamTable closed;
  Grid* left = strip({Point(0, 0, 0), Point(0, 1, 0)}, {Point(1, 0, 0), Point(1, 1, 0)}, 0.25);
  double const first[4] = {0, 0.5, 0, 1}, second[4] = {0.5, 1, 0, 1};
  closed.stitch(1, first, SeamTable::kWrapU, *left, seams);
  EXPECT_EQ(closed.waiting(), 2u);  // u = 0 (also u = 1) and u = 0.5
  closed.stitch(1, second, SeamTable::kWrapU, *left, seams);
  EXPECT_EQ(closed.waiting(), 0u);
  // Alike in v; a closure in one direction shares no border of the other
  // (and a piece across the whole of u meets itself at u = 0).
  double const below[4] = {0, 1, 0, 0.5}, above[4] = {0, 1, 0.5, 1};
  closed.stitch(1, below, SeamTable::kWrapU, *left, seams);
  EXPECT_EQ(closed.waiting(), 1u);  // v = 0.5
  closed.stitch(1, above, SeamTable::kWrapU, *left, seams);
  EXPECT_EQ(closed.waiting(), 0u);
  closed.stitch(1, below, SeamTable::kWrapV, *left, seams);
  EXPECT_EQ(closed.waiting(), 2u);  // v = 0 (also v = 1) and v = 0.5
  closed.stitch(1, above, SeamTable::kWrapV, *left, seams);
  EXPECT_EQ(closed.waiting(), 0u);
  made.insert(made.end(), seams.begin(), seams.end());
}

}  // namespace
