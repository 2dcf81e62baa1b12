/*
 * Builds flat polygons with holes from literal loops, splits them or gives them a shutter-close
 * shape, and compares the pieces, their values and the reports with literals. makeGeneral lays the
 * loops end to end in one vertex array, so vertex numbers run on from one loop to the next. In the
 * geometry tests the fixture's sink gathers the pieces of a split in pieces and the messages in
 * reports(). Both pile up within a test, so the split tables clear them before each case. The last
 * test sends requests to a scene instead and therefore runs on another fixture.
 */
#include "core/geometry/generalpolygon.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "core/geometry/geometry_test_env.h"
#include "core/render/scene.h"
#include "core/state/core_fixture_test.h"

namespace {

struct XY {
  double x, y;
};
using Loop = std::vector<XY>;

// A general polygon of the given loops in the plane z = 0, scaled by k,
// with "s" = the vertex number when `numbered`.
GeneralPolygon* makeGeneral(std::vector<Loop> const& loops, double k = 1,
                            bool numbered = false) {
  // These arrays end with the function, so the polygon handed back must not depend on them.
  std::vector<double> p, s;
  std::vector<TsyLong> counts;
  for (Loop const& l : loops) {
    counts.push_back(static_cast<TsyLong>(l.size()));
    for (XY const& v : l) {
      // The size is read before the push, so the first vertex gets 0; with kSquare4 and kHoleCW
      // the hole's vertices get 4 to 7.
      s.push_back(static_cast<double>(s.size()));
      p.push_back(v.x * k);
      p.push_back(v.y * k);
      p.push_back(0);
    }
  }
  unsigned tokens[2] = {kTokPoint, kTokS};
  void* values[2] = {p.data(), s.data()};
  // The parameter count alone decides whether s is passed: with 1 the second entry of both arrays
  // stays outside the list.
  return new GeneralPolygon(static_cast<TsyLong>(loops.size()), counts.data(), numbered ? 2 : 1,
                            tokens, values);
}

// Reads the corners back in stored order, without z, and divides by k so that one literal list
// serves each scale. A null piece or one that is not a PolygonBase gives an empty outline, which
// then fails the size check in expectOutline.
std::vector<XY> outline(Primitive const* piece, double k = 1) {
  std::vector<XY> out;
  auto const* p = dynamic_cast<PolygonBase const*>(piece);
  if (!p) return out;
  for (TsyLong i = 0; i < p->vertexCount(); ++i)
    out.push_back({p->positions()[i].x / k, p->positions()[i].y / k});
  return out;
}

// The order and the starting vertex count too: the same outline begun at another corner fails.
void expectOutline(Primitive const* piece, Loop const& want, std::string const& label,
                   double k = 1) {
  std::vector<XY> got = outline(piece, k);
  // A fatal check leaves just this helper, not the calling test; it keeps the indices below inside
  // both lists.
  ASSERT_EQ(got.size(), want.size()) << label;
  for (size_t i = 0; i < want.size(); ++i) {
    // Equality within a few units in the last place, which absorbs the rounding of multiplying by
    // k and dividing again.
    EXPECT_DOUBLE_EQ(got[i].x, want[i].x) << label << " vertex " << i;
    EXPECT_DOUBLE_EQ(got[i].y, want[i].y) << label << " vertex " << i;
  }
}

Loop const kSquare4 = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
Loop const kHoleCW = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};  // wound against the outline
Loop const kL = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};

using GeneralPolygonTest = GeometryMessagesTest;

TEST_F(GeneralPolygonTest, LoopTests) {
  std::unique_ptr<GeneralPolygon> g(makeGeneral({kSquare4, kHoleCW}));
  Point const up = g->loopNormal(0);
  // The normal follows the winding: the outline turns counterclockwise seen from +z, the hole
  // clockwise, so the two are opposite.
  Point const down = g->loopNormal(1);
  EXPECT_DOUBLE_EQ(up.z, 1);
  EXPECT_DOUBLE_EQ(down.z, -1);
  EXPECT_TRUE(g->isConvex(0, up));
  EXPECT_TRUE(g->isConvex(1, down));
  // Convexity is judged against the normal passed in: seen from the outline's side each corner of
  // the hole turns the wrong way.
  EXPECT_FALSE(g->isConvex(1, up));
  // From (0, 0): to the hole's near corner the way is free; to its far
  // corner (3, 3) the segment passes through the hole.
  EXPECT_FALSE(g->crossesEdge(0, 4, up));
  // Vertex 6 is the hole's third, as the hole has 4 to 7. The diagonal meets the hole's edges just
  // at their ends (1, 1) and (3, 3), so touching a corner on the way has to count as a crossing.
  EXPECT_TRUE(g->crossesEdge(0, 6, up));
  std::unique_ptr<GeneralPolygon> l(makeGeneral({kL}));
  // One reflex corner, (1, 1), is enough to fail even against the loop's own normal.
  EXPECT_FALSE(l->isConvex(0, l->loopNormal(0)));
}

TEST_F(GeneralPolygonTest, SplitTable) {
  // The corners of kHoleCW in the opposite order, so the loop's normal agrees with the outline's.
  Loop const sameWound = {{1, 1}, {3, 1}, {3, 3}, {1, 3}};
  // The expected pieces stand in the order in which the sink receives them, and loopsPerPiece runs
  // parallel to them.
  struct Case {
    char const* name;
    std::vector<Loop> loops;
    std::vector<Loop> pieces;
    std::vector<TsyLong> loopsPerPiece;  // 0: a polygon or triangle
  } const cases[] = {
      // Cut once from the reflex vertex 3 to vertex 0 (three candidates
      // at equal distance, the first kept).
      {"L", {kL}, {{{1, 1}, {1, 2}, {0, 2}, {0, 0}}, {{0, 0}, {2, 0}, {2, 1}, {1, 1}}}, {1, 1}},
      // Bridged between (0, 0) and (1, 1): 0, 4, 5, 6, 7, 4, 0, 1, 2, 3.
      {"hole",
       {kSquare4, kHoleCW},
       {{{0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}, {0, 0}, {4, 0}, {4, 4}, {0, 4}}},
       {1}},
      // A second loop wound like the outline is a polygon of its own; the
      // outline, convex, is one polygon.
      {"island", {kSquare4, sameWound}, {sameWound, kSquare4}, {0, 0}},
      {"convex", {kSquare4}, {kSquare4}, {0}},
      {"triangle", {{{0, 0}, {1, 0}, {0, 1}}}, {{{0, 0}, {1, 0}, {0, 1}}}, {0}},
  };
  for (Case const& c : cases) {
    pieces.clear();
    reports().clear();
    std::unique_ptr<GeneralPolygon> g(makeGeneral(c.loops));
    g->split();
    EXPECT_TRUE(reports().empty()) << c.name;
    // Fatal, because the loop below indexes the expected lists with the number of pieces found.
    ASSERT_EQ(pieces.size(), c.pieces.size()) << c.name;
    for (size_t k = 0; k < pieces.size(); ++k) {
      std::string const label = std::string(c.name) + " piece " + std::to_string(k);
      expectOutline(pieces[k].get(), c.pieces[k], label);
      auto* general = dynamic_cast<GeneralPolygon*>(pieces[k].get());
      if (c.loopsPerPiece[k] == 0) {
        EXPECT_EQ(general, nullptr) << label;
        // A loop of three vertices must arrive as a Triangle, and one of four must not.
        bool const triangle = dynamic_cast<Triangle*>(pieces[k].get()) != nullptr;
        EXPECT_EQ(triangle, c.pieces[k].size() == 3) << label;
      } else {
        // One split does one step: the halves of the L and the bridged square are still general
        // polygons, each of a single loop.
        ASSERT_NE(general, nullptr) << label;
        EXPECT_EQ(general->loopCount(), c.loopsPerPiece[k]) << label;
      }
    }
  }
}

// The island leaves as a piece of its own before the hole is bridged, so the hole's values must
// still be found at 7 to 10 and not move down by three.
TEST_F(GeneralPolygonTest, ValuesFollowTheirVerticesPastARemovedIsland) {
  Loop const outer = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  Loop const island = {{6, 6}, {8, 6}, {8, 8}};  // vertices 4 to 6
  Loop const hole = {{1, 1}, {1, 3}, {3, 3}, {3, 1}};  // vertices 7 to 10
  std::unique_ptr<GeneralPolygon> g(makeGeneral({outer, island, hole}, 1, true));
  g->split();
  ASSERT_EQ(pieces.size(), 2u);
  expectOutline(pieces[0].get(), island, "island");
  auto const* bridged = dynamic_cast<GeneralPolygon*>(pieces[1].get());
  ASSERT_NE(bridged, nullptr);
  ArgAssoc const* s = bridged->fArgs.find(kTokS);
  ASSERT_NE(s, nullptr);
  double const* v = static_cast<double const*>(s->fValues);
  // Ten values from eight vertices: both ends of the bridge, 0 and 7, appear twice.
  EXPECT_EQ(std::vector<double>(v, v + s->fCount),
            (std::vector<double>{0, 7, 8, 9, 10, 7, 0, 1, 2, 3}));
  expectOutline(bridged,
                {{0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}, {0, 0}, {10, 0}, {10, 10}, {0, 10}},
                "bridged");
}

TEST_F(GeneralPolygonTest, SmallPolygonsBridgeAsLargeOnesDo) {
  // Distances below 0.01 once made every edge cross: a square 0.01 wide
  // found no bridge for its hole.
  for (double k : {0.0025, 0.01, 1.0, 100.0}) {
    pieces.clear();
    reports().clear();
    std::unique_ptr<GeneralPolygon> g(makeGeneral({kSquare4, kHoleCW}, k));
    g->split();
    EXPECT_TRUE(reports().empty()) << k;
    ASSERT_EQ(pieces.size(), 1u) << k;
    // At k = 0.0025 the square is 0.01 wide and its hole 0.005. The outline is divided by k, so
    // the unscaled corners are expected each time.
    expectOutline(pieces[0].get(),
                  {{0, 0}, {1, 1}, {1, 3}, {3, 3}, {3, 1}, {1, 1}, {0, 0}, {4, 0}, {4, 4}, {0, 4}},
                  "scale " + std::to_string(k), k);
  }
}

TEST_F(GeneralPolygonTest, DecompositionIsNotCountedAgainstTheSplitLimit) {
  // A plate with a hundred holes needs a hundred bridges, one per split,
  // and its cuts after them: polygon splits end by themselves (each piece
  // has fewer loops or vertices), so only splits for size are counted.
  std::unique_ptr<GeneralPolygon> g(makeGeneral({kSquare4, kHoleCW}));
  g->fSplits = kSplitDepthLimit;
  // Already at the limit, the polygon must still be allowed to split.
  EXPECT_TRUE(g->countSplit());
  g->split();
  ASSERT_EQ(pieces.size(), 1u);
  // The bridged piece has cuts to come, so it must be let through as well.
  EXPECT_TRUE(pieces[0]->countSplit());
  std::unique_ptr<Primitive> tri(new Triangle(0, 1, 2, *g));
  // Set by hand, so that the test does not depend on what a triangle takes over from its polygon.
  tri->fSplits = kSplitDepthLimit;
  EXPECT_FALSE(tri->countSplit());  // a triangle splits for size
  // A single report also shows that the two polygon calls above reported nothing.
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0].message, "object <unnamed> will not split small enough to dice");
}

TEST_F(GeneralPolygonTest, MeshFacesBecomePiecesInOrder) {
  // Vertices 0-7: the square and its hole; 8-10 a triangle.
  std::vector<double> p;
  for (Loop const& l : {kSquare4, kHoleCW, Loop{{5, 0}, {6, 0}, {5, 1}}})
    for (XY const& v : l) {
      p.push_back(v.x);
      p.push_back(v.y);
      p.push_back(0);
    }
  // Loops per face; counts then has one entry a loop, 2 + 1 + 0 = 3, and indices one a vertex, 4 +
  // 4 + 3 = 11.
  TsyLong const loops[3] = {2, 1, 0};  // the face without a loop is left out
  TsyLong const counts[3] = {4, 4, 3};
  TsyLong const indices[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  auto* mesh = new GeneralPolygonMesh(3, loops, counts, indices, 1, tokens, values);
  EXPECT_EQ(mesh->vertexCount(), 11);
  GeneralPolygonMesh copy(*mesh);  // deep: the original goes first
  delete mesh;
  copy.split();
  ASSERT_EQ(pieces.size(), 2u);
  auto* face = dynamic_cast<GeneralPolygon*>(pieces[0].get());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->loopCount(), 2);
  EXPECT_EQ(face->verticesPerLoop()[1], 4);
  // The face still has its two loops end to end; a bridge would come with the face's own split.
  expectOutline(face, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}}, "face 0");
  EXPECT_NE(dynamic_cast<Triangle*>(pieces[1].get()), nullptr);
  expectOutline(pieces[1].get(), {{5, 0}, {6, 0}, {5, 1}}, "face 1");

  std::unique_ptr<GeneralPolygon> g(makeGeneral({kSquare4, kHoleCW}));
  std::unique_ptr<Primitive> instance(g->copy());
  // The original goes before the copy is read, so shared storage would show up here.
  g.reset();
  auto* c = dynamic_cast<GeneralPolygon*>(instance.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->loopCount(), 2);
  expectOutline(c, {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}}, "copy");
}

TEST_F(GeneralPolygonTest, MotionPairsMustMatch) {
  // The positions are all zero because the pairs are compared by their structure, not by where the
  // points lie.
  std::vector<double> p(3 * 11, 0.0);
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  TsyLong const counts[2] = {4, 4};
  TsyLong const other[2] = {4, 3};
  struct Case {
    TsyLong nloops;
    TsyLong const* counts;
    char const* message;
  } const polygonCases[] = {
      {2, counts, nullptr},
      {1, counts, "blurred polygon must match in number of loops"},
      {2, other, "blurred polygon must match in number of vertices per loop"},
  };
  for (Case const& c : polygonCases) {
    reports().clear();
    // A new polygon for each case, so that a close shape accepted earlier cannot make a later one
    // count as moving.
    GeneralPolygon g(2, counts, 1, tokens, values);
    g.setClose(c.nloops, c.counts, 1, tokens, values);
    EXPECT_EQ(g.isMoving(), c.message ? 0 : 1);
    EXPECT_EQ(reports().size(), c.message ? 1u : 0u);
    if (c.message && !reports().empty()) {
      EXPECT_EQ(reports()[0].code, 12);
      EXPECT_EQ(reports()[0].message, c.message);
    }
  }
  TsyLong const loops[2] = {1, 1};
  // The total is still two loops, so just their distribution over the polygons differs.
  TsyLong const twoLoops[2] = {2, 0};
  TsyLong const indices[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  // As many indices as before, but they name vertices 0 to 6: seven instead of eight.
  TsyLong const fewer[8] = {0, 1, 2, 3, 4, 5, 6, 6};
  // The case with other also names fewer vertices, since its seven indices end at 6, yet it
  // expects the message about loops: that check has to come before the one on vertices.
  struct MeshCase {
    TsyLong npolys;
    TsyLong const* loops;
    TsyLong const* counts;
    TsyLong const* indices;
    char const* message;
  } const meshCases[] = {
      {2, loops, counts, indices, nullptr},
      {1, loops, counts, indices, "blurred polygon mesh must match in number of polygons"},
      {2, twoLoops, counts, indices,
       "blurred polygon mesh must match in number of loops per polygon"},
      {2, loops, other, indices, "blurred polygon mesh must match in number of vertices per loop"},
      {2, loops, counts, fewer, "blurred polygon mesh must match in number of vertices"},
  };
  for (MeshCase const& c : meshCases) {
    reports().clear();
    GeneralPolygonMesh m(2, loops, counts, indices, 1, tokens, values);
    m.setClose(c.npolys, c.loops, c.counts, c.indices, 1, tokens, values);
    EXPECT_EQ(m.isMoving(), c.message ? 0 : 1);
    EXPECT_EQ(reports().size(), c.message ? 1u : 0u);
    if (c.message && !reports().empty()) {
      EXPECT_EQ(reports()[0].code, 12);
      EXPECT_EQ(reports()[0].message, c.message);
    }
  }
}

using GeneralPolygonRequests = CoreTest;

TEST_F(GeneralPolygonRequests, BadLoopsAreRefusedWithTheirMessages) {
  tsycoreSceneBegin();
  std::vector<double> p(3 * 12, 0.0);
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {p.data()};
  TsyLong const two[2] = {4, 2};
  TsyLong const negative[2] = {4, -1};
  // Face 0 takes the loop of 4, face 1 none, and face 2 the loops of 4 and 2; its short second
  // loop drops the whole face.
  TsyLong const loops[3] = {1, 0, 2};
  TsyLong const counts[3] = {4, 4, 2};
  TsyLong const indices[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  TsyLong const badIndex[10] = {0, 1, 2, 3, 4, 5, 6, -7, 8, 9};
  struct Case {
    char const* name;
    std::function<void()> call;
    char const* message;
    bool made;
  } const cases[] = {
      {"no loop", [&] { tsycoreGeneralPolygon(0, two, 1, tokens, values); },
       "general polygon needs at least one loop", false},
      {"short loop", [&] { tsycoreGeneralPolygon(2, two, 1, tokens, values); },
       "general polygon loop needs at least 3 vertices", false},
      {"negative loop", [&] { tsycoreGeneralPolygon(2, negative, 1, tokens, values); },
       "negative count -1", false},
      {"negative loops", [&] { tsycoreGeneralPolygon(-2, two, 1, tokens, values); },
       "negative count -2", false},
      {"negative index",
       [&] { tsycoreGeneralPolygonMesh(3, loops, counts, badIndex, 1, tokens, values); },
       "negative vertex index -7", false},
      // Faces 1 (no loop) and 2 (a loop of 2) are left out; face 0 stays.
      {"short faces",
       [&] { tsycoreGeneralPolygonMesh(3, loops, counts, indices, 1, tokens, values); },
       "faces of fewer than 3 vertices left out: 2", true},
  };
  for (Case const& c : cases) {
    clear();
    // Inside a motion block a primitive that was made shows up as gScene->blurred(), which tells a
    // refused request from one that was merely reported.
    tsycoreMotionBegin();
    c.call();
    EXPECT_EQ(gScene->blurred() != nullptr, c.made) << c.name;
    tsycoreMotionEnd();
    tsycoreReset();
    tsycoreHider(0);
    tsycoreSceneBegin();
    // Read after the block and the scene have been closed, so the expected message must be the
    // first of the whole sequence.
    ASSERT_FALSE(reports().empty()) << c.name;
    EXPECT_EQ(reports()[0].code, 11) << c.name;
    EXPECT_EQ(reports()[0].severity, kSeverityError) << c.name;
    EXPECT_EQ(reports()[0].message, c.message) << c.name;
  }
}

}  // namespace
