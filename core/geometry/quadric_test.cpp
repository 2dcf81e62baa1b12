/*
 * Checks the parametric quadric primitives against independent evidence: bounds against sampled
 * points, split pieces against their parent, derivatives against differences, and the dicing
 * shortcut against plain evaluation. Most tests walk one shared table of shapes, building each one
 * afresh under the transform and attributes set at that moment. Calling split() puts the children
 * into the fixture's `pieces` list, which is why the table-driven tests clear that list before
 * splitting. Tests that need grids take them from dice() and delete them, and the dicing
 * comparisons reseed the random sequence so that two runs start alike.
 */
#include "core/geometry/quadric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "common/platform.h"
#include "core/geometry/geometry_test_env.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

using QuadricTest = GeometryTest;

// One row of the shape table. It holds a factory rather than an object, so the primitive is
// constructed inside the running test, after that test has set its transform. Each call returns a
// new object that the caller must own.
struct ShapeCase {
  char const* name;
  std::function<Quadric*()> make;
  bool exact;  // the bound is tight (not merely containing)
};

// End points of the segments that the hyperboloids sweep about the z axis. A segment may pass
// closer to the axis than either end does: p1a and p2a both lie at radius 1, but their midpoint
// (0.5, 0.5, 0.5) lies at about 0.707. They sit at namespace scope so that the captureless lambdas
// can name them.
double const p1a[3] = {1, 0, 0}, p2a[3] = {0, 1, 1};
double const p1b[3] = {1, 1, -1}, p2b[3] = {1, -1, 1};
double const p1c[3] = {0.5, 0, 0}, p2c[3] = {2, 0.3, 1};

// The rows vary sign and order on purpose: negative radii, reversed z or phi limits, clockwise
// sweeps and partial ranges. A bound that assumes its minimum parameter gives its minimum
// coordinate would fail on some of them. A row added here is picked up by every test that loops
// over the table.
std::vector<ShapeCase> shapeCases() {
  return {
      {"sphere", [] { return new Sphere(1, -1, 1, 360, 0, nullptr, nullptr); }, true},
      {"sphere band", [] { return new Sphere(2, -0.5, 1.5, 270, 0, nullptr, nullptr); }, true},
      {"sphere cap", [] { return new Sphere(1, 0.5, 1, 360, 0, nullptr, nullptr); }, true},
      {"sphere reversed z", [] { return new Sphere(1, 1, -1, 360, 0, nullptr, nullptr); }, true},
      {"sphere negative radius",
       [] { return new Sphere(-1.5, -1, 0.5, 200, 0, nullptr, nullptr); }, true},
      {"sphere clockwise", [] { return new Sphere(1, -0.3, 0.8, -130, 0, nullptr, nullptr); },
       true},
      {"cone", [] { return new Cone(1, 2, 2, 360, 0, nullptr, nullptr); }, true},
      {"cone cut", [] { return new Cone(1.5, 2, 1, 300, 0, nullptr, nullptr); }, true},
      {"cone downward", [] { return new Cone(1, -2, -1, 360, 0, nullptr, nullptr); }, true},
      {"cone clockwise", [] { return new Cone(1, 1, 0.5, -120, 0, nullptr, nullptr); }, true},
      {"cylinder", [] { return new Cylinder(1, -1, 1, 360, 0, nullptr, nullptr); }, true},
      {"cylinder clockwise", [] { return new Cylinder(1, 0, 2, -90, 0, nullptr, nullptr); },
       true},
      {"cylinder negative radius",
       [] { return new Cylinder(-1, 0, 1, 90, 0, nullptr, nullptr); }, true},
      {"hyperboloid", [] { return new Hyperboloid(p1a, p2a, 360, 0, nullptr, nullptr); }, true},
      {"hyperboloid partial",
       [] { return new Hyperboloid(p1b, p2b, 270, 0, nullptr, nullptr); }, true},
      {"hyperboloid clockwise",
       [] { return new Hyperboloid(p1c, p2c, -200, 0, nullptr, nullptr); }, true},
      {"paraboloid", [] { return new Paraboloid(1, 0, 1, 360, 0, nullptr, nullptr); }, true},
      {"paraboloid band", [] { return new Paraboloid(2, 0.5, 2, 180, 0, nullptr, nullptr); },
       true},
      {"paraboloid below",
       [] { return new Paraboloid(1, -2, -0.5, 360, 0, nullptr, nullptr); }, true},
      {"paraboloid reversed", [] { return new Paraboloid(1, 1, 0.25, 360, 0, nullptr, nullptr); },
       true},
      {"disk", [] { return new Disk(0.5, 1, 360, 0, nullptr, nullptr); }, true},
      {"disk quarter", [] { return new Disk(0, 2, 90, 0, nullptr, nullptr); }, true},
      {"disk clockwise", [] { return new Disk(0.2, 1, -270, 0, nullptr, nullptr); }, true},
      {"torus", [] { return new Torus(2, 0.5, 0, 360, 360, 0, nullptr, nullptr); }, true},
      {"torus inner half", [] { return new Torus(2, 0.5, 270, 450, 360, 0, nullptr, nullptr); },
       true},
      {"torus partial", [] { return new Torus(1, 0.25, -90, 180, 200, 0, nullptr, nullptr); },
       true},
      {"torus clockwise", [] { return new Torus(1.5, 0.5, 45, 135, -300, 0, nullptr, nullptr); },
       true},
      {"torus backwards phi", [] { return new Torus(2, 1, 100, 10, 360, 0, nullptr, nullptr); },
       true},
      // Tubes wider than their ring cross the axis (spindle tori).
      {"spindle torus", [] { return new Torus(0.5, 1, 0, 360, 90, 0, nullptr, nullptr); },
       false},
      {"spindle torus partial",
       [] { return new Torus(0.2, 1, -90, 200, 300, 0, nullptr, nullptr); }, false},
      {"torus negative minor",
       [] { return new Torus(2, -0.5, 0, 180, 360, 0, nullptr, nullptr); }, false},
  };
}

// The bound of q (with the identity transform) contains q's surface, and
// when `exact` each of its sides lies near the surface's own extreme.
void checkBound(Quadric const& q, bool exact, std::string const& label) {
  Boundw const b = q.bound();
  // A fatal failure leaves only this helper, and the calling test carries on with its next shape
  // or piece.
  ASSERT_TRUE(b.set) << label;
  // The ranges start inverted, so the first sample replaces both ends.
  double lo[3] = {1e38, 1e38, 1e38}, hi[3] = {-1e38, -1e38, -1e38};
  // The surface is sampled at 65 x 65 points, including both ends of each parameter. An extreme
  // can still fall between samples: a 270 degree sweep steps by about 4.2 degrees, so 180 degrees
  // is missed by about 1.4, which at radius 2 costs about 0.0006. The tightness limit of 0.01
  // below leaves room for that.
  int const n = 64;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      Point const p(q.evalP(double(i) / n, double(j) / n));
      double const c[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], c[k]);
        hi[k] = std::max(hi[k], c[k]);
      }
    }
  }
  double const bmin[3] = {b.xmin, b.ymin, b.zmin}, bmax[3] = {b.xmax, b.ymax, b.zmax};
  char const axis[3] = {'x', 'y', 'z'};
  for (int k = 0; k < 3; ++k) {
    // Containment allows only for rounding. Coarse sampling cannot cause a false failure here,
    // since samples that miss an extreme only make the range to be contained smaller.
    EXPECT_LE(bmin[k], lo[k] + 1e-9) << label << " " << axis[k];
    EXPECT_GE(bmax[k], hi[k] - 1e-9) << label << " " << axis[k];
    if (exact) {
      EXPECT_NEAR(bmin[k], lo[k], 0.01) << label << " " << axis[k];
      EXPECT_NEAR(bmax[k], hi[k], 0.01) << label << " " << axis[k];
    }
  }
  // The positions have weight 1, so the bound must not widen in w.
  EXPECT_EQ(b.wmin, 1);
  EXPECT_EQ(b.wmax, 1);
}

TEST_F(QuadricTest, BoundsContainTheSurfaceAndArePieceTight) {
  for (ShapeCase const& c : shapeCases()) {
    std::unique_ptr<Quadric> q(c.make());
    checkBound(*q, c.exact, c.name);
    // Two levels of quarter splits: sixteen narrower parameter ranges.
    pieces.clear();
    q->split();
    ASSERT_EQ(pieces.size(), 4u) << c.name;
    // Splitting appends to the list being indexed, so the loop stops at the fixed count of 4 and
    // does not follow size(). The list then holds the 4 quarters followed by their 16 children, 20
    // in all, and the loop below checks both levels.
    for (size_t k = 0; k < 4; ++k) pieces[k]->split();
    ASSERT_EQ(pieces.size(), 20u);
    for (size_t k = 0; k < pieces.size(); ++k) {
      // The list stores primitives, so the cast also proves that a split quadric yields quadrics;
      // the type() check then requires the same kind of shape.
      Quadric const* piece = dynamic_cast<Quadric const*>(pieces[k].get());
      ASSERT_NE(piece, nullptr);
      EXPECT_EQ(piece->type(), q->type());
      checkBound(*piece, c.exact, std::string(c.name) + " piece " + std::to_string(k));
    }
  }
}

TEST_F(QuadricTest, CameraBoundContainsEveryDicedVertex) {
  // A rotation about a skew axis turns the object's box away from the camera axes, so a bound that
  // ignored the rotation would leave vertices outside.
  transform().rotate(30, 1, 2, 3);
  transform().translate(0.5, -1, 4);
  for (ShapeCase const& c : shapeCases()) {
    std::unique_ptr<Quadric> q(c.make());
    pieces.clear();
    q->split();
    // The whole shape is tested along with its four quarters. The list owns its entries and q is
    // owned here already, so a second instance is made for it.
    pieces.emplace_back(c.make());
    for (auto const& p : pieces) {
      Boundw const b = p->bound();
      // Setting the size directly means that dice() needs no preceding diceable() call. Eight
      // steps each way give the 9 x 9 vertices read below, with v choosing the row and u the place
      // in it.
      p->setDiceSize(8, 8);
      Grid* g = p->dice();
      for (int j = 0; j <= 8; ++j) {
        for (int i = 0; i <= 8; ++i) {
          Point const& v = g->fRows[j][i].P;
          EXPECT_TRUE(v.x >= b.xmin - 1e-9 && v.x <= b.xmax + 1e-9 && v.y >= b.ymin - 1e-9 &&
                      v.y <= b.ymax + 1e-9 && v.z >= b.zmin - 1e-9 && v.z <= b.zmax + 1e-9)
              << c.name << " vertex " << i << ", " << j;
        }
      }
      // The grid belongs to the caller of dice().
      delete g;
    }
  }
}

TEST_F(QuadricTest, PartBoundsAreTheBoundsOfThePiecesOverThoseRanges) {
  // The scene culls a primitive by the bounds of its parts; each must be
  // the bound the piece over the same range would have (whose containment
  // of the surface the tests above check).
  transform().rotate(30, 1, 2, 3);
  transform().translate(0.5, -1, 4);
  // Each row is u from, u to, v from, v to, listed in the order in which split() must deliver its
  // pieces: u advances first, then v. Entry k here is compared with pieces[k], so a changed split
  // order fails this test even if the pieces are right.
  double const ranges[4][4] = {
      {0, 0.5, 0, 0.5}, {0.5, 1, 0, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 1, 0.5, 1}};
  for (ShapeCase const& c : shapeCases()) {
    std::unique_ptr<Quadric> q(c.make());
    pieces.clear();
    q->split();
    ASSERT_EQ(pieces.size(), 4u) << c.name;
    for (size_t k = 0; k < 4; ++k) {
      double const* r = ranges[k];
      Boundw part;
      ASSERT_TRUE(q->boundPart(r[0], r[1], r[2], r[3], part)) << c.name;
      Boundw const piece = pieces[k]->bound();
      double const got[8] = {part.xmin, part.xmax, part.ymin, part.ymax,
                             part.zmin, part.zmax, part.wmin, part.wmax};
      double const want[8] = {piece.xmin, piece.xmax, piece.ymin, piece.ymax,
                              piece.zmin, piece.zmax, piece.wmin, piece.wmax};
      // The comparison is exact, without a tolerance: a part's bound and the bound of the matching
      // piece must agree to the last bit, which in practice asks that both be computed in the same
      // way.
      for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << c.name << " part " << k;
    }
  }
}

TEST_F(QuadricTest, SplitPiecesCoverTheParentRangeInOrder) {
  double const ranges[4][4] = {
      {0, 0.5, 0, 0.5}, {0.5, 1, 0, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 1, 0.5, 1}};
  // Places within a piece, in the piece's own parameters: three corners and two inner points. For
  // piece 1, (0.3, 0.7) maps to u = 0.5 + 0.3 * 0.5 = 0.65 and v = 0 + 0.7 * 0.5 = 0.35 on the
  // parent.
  double const at[][2] = {{0, 0}, {1, 1}, {0.3, 0.7}, {1, 0}, {0.5, 0.25}};
  for (ShapeCase const& c : shapeCases()) {
    std::unique_ptr<Quadric> q(c.make());
    pieces.clear();
    q->split();
    ASSERT_EQ(pieces.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      Primitive const& piece = *pieces[k];
      // A piece must carry its parent's context, so that it goes on with the same state as the
      // parent.
      EXPECT_EQ(piece.fContext, q->fContext);
      for (auto const& uv : at) {
        double const u = ranges[k][0] + uv[0] * (ranges[k][1] - ranges[k][0]);
        double const v = ranges[k][2] + uv[1] * (ranges[k][3] - ranges[k][2]);
        Pointw const a = piece.evalP(uv[0], uv[1]);
        Pointw const e = q->evalP(u, v);
        EXPECT_NEAR(a.x, e.x, 1e-12) << c.name << " piece " << k;
        EXPECT_NEAR(a.y, e.y, 1e-12) << c.name << " piece " << k;
        EXPECT_NEAR(a.z, e.z, 1e-12) << c.name << " piece " << k;
      }
    }
  }
}

TEST_F(QuadricTest, SplitInterpolatesTextureCoordinatesFromTheCorners) {
  Sphere sphere(1, -1, 1, 360, 0, nullptr, nullptr);
  sphere.split();
  ASSERT_EQ(pieces.size(), 4u);
  // Default corners: s = (0, 1, 0, 1), t = (0, 0, 1, 1), so a piece over
  // [ua, ub] x [va, vb] has st = (ua, va), (ub, va), (ua, vb), (ub, vb).
  double const ranges[4][4] = {
      {0, 0.5, 0, 0.5}, {0.5, 1, 0, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 1, 0.5, 1}};
  for (int k = 0; k < 4; ++k) {
    ArgAssoc const* st = pieces[k]->fArgs.find(kTokSt);
    ASSERT_NE(st, nullptr);
    // The count is in corners, not numbers: four corners with two coordinates each give the eight
    // doubles read below.
    ASSERT_EQ(st->fCount, 4u);
    double const* v = static_cast<double const*>(st->fValues);
    double const* r = ranges[k];
    // For piece 1, with u from 0.5 to 1 and v from 0 to 0.5, this gives (0.5, 0), (1, 0), (0.5,
    // 0.5), (1, 0.5).
    double const expected[8] = {r[0], r[2], r[1], r[2], r[0], r[3], r[1], r[3]};
    for (int i = 0; i < 8; ++i) EXPECT_DOUBLE_EQ(v[i], expected[i]) << k << " " << i;
    // The sphere's pieces halve its angles.
    SphereShape const* s = dynamic_cast<SphereShape const*>(
        static_cast<Quadric const*>(pieces[k].get())->openShape());
    ASSERT_NE(s, nullptr);
    // The parent runs over theta 0 to 2 pi and phi -pi/2 to pi/2. Piece 3, the upper half of both
    // ranges, therefore gets theta pi to 2 pi and phi 0 to pi/2.
    EXPECT_NEAR(s->fThetaMin, r[0] * 2 * kPi, 1e-12);
    EXPECT_NEAR(s->fThetaMax, r[1] * 2 * kPi, 1e-12);
    EXPECT_NEAR(s->fPhiMin, -kPi / 2 + r[2] * kPi, 1e-12);
    EXPECT_NEAR(s->fPhiMax, -kPi / 2 + r[3] * kPi, 1e-12);
  }
}

TEST_F(QuadricTest, ConstructionClampsAndNormalises) {
  // Both z limits lie beyond the radius and the sweep exceeds a full turn. The limits must stop at
  // -1 and 1, which puts phi exactly at the poles, and the sweep at 360 degrees.
  SphereShape const clamped(1, -2, 2, 400);
  EXPECT_EQ(clamped.fZMin, -1);
  EXPECT_EQ(clamped.fZMax, 1);
  EXPECT_DOUBLE_EQ(clamped.fPhiMin, -kPi / 2);
  EXPECT_DOUBLE_EQ(clamped.fPhiMax, kPi / 2);
  EXPECT_DOUBLE_EQ(clamped.fThetaMax, 2 * kPi);
  Boundw const b = clamped.bound();
  EXPECT_DOUBLE_EQ(b.xmin, -1);
  EXPECT_DOUBLE_EQ(b.xmax, 1);
  EXPECT_DOUBLE_EQ(b.ymin, -1);
  EXPECT_DOUBLE_EQ(b.ymax, 1);
  EXPECT_DOUBLE_EQ(b.zmin, -1);
  EXPECT_DOUBLE_EQ(b.zmax, 1);

  Boundw const cap = SphereShape(1, 0.5, 1, 360).bound();  // rin 0, rout sqrt(0.75)
  EXPECT_NEAR(cap.xmax, std::sqrt(0.75), 1e-12);
  EXPECT_NEAR(cap.xmin, -std::sqrt(0.75), 1e-12);

  // A clockwise quarter runs from (1, 0) to (0, -1), so x covers 0 to 1 and y covers -1 to 0.
  // Mixing up the start and end angles would put it in the wrong quadrant.
  Boundw const quarter = CylinderShape(1, 0, 1, -90).bound();
  EXPECT_NEAR(quarter.xmin, 0, 1e-12);
  EXPECT_NEAR(quarter.xmax, 1, 1e-12);
  EXPECT_NEAR(quarter.ymin, -1, 1e-12);
  EXPECT_NEAR(quarter.ymax, 0, 1e-12);

  struct DiskCase {
    double inner, outer;
    double storedInner, storedOuter;
  };
  // The outer radius is held at zero or more, and the inner one between zero and the stored outer
  // radius. The last row shows that the order matters: outer -1 becomes 0 first, and inner 0.5 is
  // then cut down to that 0.
  DiskCase const disks[] = {{2, 1, 1, 1}, {-1, 1, 0, 1}, {0.5, 2, 0.5, 2}, {0.5, -1, 0, 0}};
  for (DiskCase const& d : disks) {
    DiskShape const s(d.inner, d.outer, 360);
    EXPECT_EQ(s.fInner, d.storedInner) << d.inner << " " << d.outer;
    EXPECT_EQ(s.fOuter, d.storedOuter);
  }

  // Phi limits are shifted by whole turns, so 270 to 450 is stored as -90 to 90. That is the half
  // of the tube facing away from the axis, whose outermost point is at 2 + 0.5 = 2.5.
  TorusShape const torus(2, 0.5, 270, 450, 360);
  EXPECT_DOUBLE_EQ(torus.fPhiMin, -kPi / 2);
  EXPECT_DOUBLE_EQ(torus.fPhiMax, kPi / 2);
  Boundw const tb = torus.bound();
  EXPECT_DOUBLE_EQ(tb.xmax, 2.5);
  EXPECT_DOUBLE_EQ(tb.zmin, -0.5);
  EXPECT_DOUBLE_EQ(tb.zmax, 0.5);

  // Cut heights: clamped into the cone, and the cone ends at the cut.
  struct ConeCase {
    double radius, height, cut;
    Point top;  // P(0, 1)
  };
  // With radius 1, height 2 and cut 1, the top keeps half the radius: 1 * (1 - 1/2) = 0.5. A cut
  // beyond the apex stops at the apex, and one on the wrong side of the base stops at 0, which
  // leaves a cone of no height. For a negative height the valid range runs down from 0, so there a
  // cut of 1 is the one on the wrong side.
  ConeCase const cones[] = {
      {1, 2, 2, Point(0, 0, 2)},      {1, 2, 1, Point(0.5, 0, 1)},
      {1, 2, 5, Point(0, 0, 2)},      {1, 2, -1, Point(1, 0, 0)},
      {1, -2, -1, Point(0.5, 0, -1)}, {1, -2, 1, Point(1, 0, 0)},
  };
  for (ConeCase const& c : cones) {
    ConeShape const s(c.radius, c.height, c.cut, 360);
    Point const top(s.evalP(0, 1));
    EXPECT_NEAR(top.x, c.top.x, 1e-12) << c.height << " " << c.cut;
    EXPECT_NEAR(top.z, c.top.z, 1e-12) << c.height << " " << c.cut;
    Point const base(s.evalP(0, 0));
    // The base stays at the full radius whatever the cut, even when the cone has no height.
    EXPECT_EQ(base, Point(c.radius, 0, 0));
  }

  // At its tip a paraboloid's radius grows with the square root of z, so the slope in v is
  // infinite there. The result must be a plain zero vector with weight 1 instead of an infinity or
  // a NaN.
  Pointw const flatStart = ParaboloidShape(1, 0, 1, 360).evalDv(0.3, 0);
  EXPECT_EQ(flatStart.x, 0);
  EXPECT_EQ(flatStart.y, 0);
  EXPECT_EQ(flatStart.z, 0);
  EXPECT_EQ(flatStart.w, 1);
}

TEST_F(QuadricTest, DerivativesMatchDifferencesOfPositions) {
  // Central differences of evalP give the derivatives, for every shape,
  // except where the scaling rule keeps a short vector unscaled.
  double const at[][2] = {{0.3, 0.4}, {0.7, 0.2}, {0.5, 0.9}};
  double const h = 1e-6;
  for (ShapeCase const& c : shapeCases()) {
    std::unique_ptr<Quadric> q(c.make());
    for (auto const& uv : at) {
      double const u = uv[0], v = uv[1];
      Point const du(q->evalDu(u, v)), dv(q->evalDv(u, v));
      // The factor 0.5 / h divides by the distance 2h between the two samples. With h = 1e-6 the
      // rounding error of the difference is around 1e-10 for shapes of this size, far below the
      // limit of 1e-5.
      Point const nu = (Point(q->evalP(u + h, v)) - Point(q->evalP(u - h, v))) * (0.5 / h);
      Point const nv = (Point(q->evalP(u, v + h)) - Point(q->evalP(u, v - h))) * (0.5 / h);
      if (length(nu) > 0.001) {
        EXPECT_LT(length(du - nu), 1e-5) << c.name << " du";
      }
      if (length(nv) > 0.001) {
        EXPECT_LT(length(dv - nv), 1e-5) << c.name << " dv";
      }
    }
  }
}

TEST_F(QuadricTest, EvalAllGivesExactlyWhatTheThreeEvaluationsGive) {
  // The corners (0, 0) and (1, 1) are included because degenerate places such as poles and tips
  // lie on the edges of the range, where a combined evaluation is most likely to take another
  // branch than the single ones.
  double const at[][2] = {{0.3, 0.4}, {0.7, 0.2}, {0.5, 0.9}, {0, 0}, {1, 1}};
  for (ShapeCase const& c : shapeCases()) {
    std::unique_ptr<Quadric> q(c.make());
    for (auto const& uv : at) {
      double const u = uv[0], v = uv[1];
      Pointw P, du, dv;
      q->evalAll(u, v, P, du, dv);
      Pointw const eP = q->evalP(u, v), eu = q->evalDu(u, v), ev = q->evalDv(u, v);
      double const got[] = {P.x, P.y, P.z, P.w, du.x, du.y, du.z, du.w, dv.x, dv.y, dv.z, dv.w};
      double const want[] = {eP.x, eP.y, eP.z, eP.w, eu.x, eu.y, eu.z, eu.w,
                             ev.x, ev.y, ev.z, ev.w};
      // Equality is exact, so a caller may switch between evalAll and the three separate calls
      // without changing any result.
      for (int k = 0; k < 12; ++k) EXPECT_EQ(got[k], want[k]) << c.name << " " << u << " " << k;
    }
  }
}

TEST_F(QuadricTest, DicedSphereLiesOnTheSphereWithOutwardNormals) {
  transform().translate(1, 2, 3);
  Sphere sphere(2, -2, 2, 360, 0, nullptr, nullptr);
  sphere.setDiceSize(8, 8);
  Grid* g = sphere.dice();
  // The test on the cross product below relies on an unflipped grid, where dPdu ^ dPdv itself
  // points outward.
  ASSERT_EQ(g->fFlip, 0);
  Point const centre(1, 2, 3);
  for (int j = 0; j <= 8; ++j) {
    for (int i = 0; i <= 8; ++i) {
      GridVertex const& v = g->fRows[j][i];
      // Grid positions are already transformed, so the distance is taken from the translated
      // centre and not from the origin.
      EXPECT_NEAR(length(v.P - centre), 2, 1e-12) << i << ", " << j;
      double const outward = dot(v.dPdu ^ v.dPdv, v.P - centre);
      if (j > 0 && j < 8) {
        EXPECT_GT(outward, 0) << i << ", " << j;
      } else {
        EXPECT_GE(outward, -1e-9);  // the poles: no u derivative
      }
    }
  }
  delete g;
}

TEST_F(QuadricTest, LargeSphereIsSplitUntilEveryPieceDices) {
  pieces.emplace_back(new Sphere(10, -10, 10, 360, 0, nullptr, nullptr));
  // The whole sphere must be refused at first, or the loop below would never reach split().
  ASSERT_EQ(pieces[0]->diceable(-1), 0);
  std::vector<size_t> diced;
  // The list serves as a work queue: split() appends children while the loop runs, so size() is
  // read afresh on each pass and the loop ends once the last entries dice. The limit of 5000 turns
  // endless splitting into a failure.
  for (size_t k = 0; k < pieces.size(); ++k) {
    ASSERT_LT(pieces.size(), 5000u) << "splitting does not end";
    // This refers to the primitive itself and not to the list entry, so it stays valid when
    // split() makes the list grow.
    Primitive& p = *pieces[k];
    if (p.diceable(-1)) {
      diced.push_back(k);
      // The grid size is left in globals by diceable(), so it is read here before another call can
      // overwrite it.
      EXPECT_LE(gDiceU, 16);
      EXPECT_LE(gDiceV, 16);
      Grid* g = p.dice();
      for (int j = 0; j <= g->fNv; ++j)
        for (int i = 0; i <= g->fNu; ++i)
          EXPECT_NEAR(length(g->fRows[j][i].P), 10, 1e-9);
      delete g;
    } else {
      p.split();
    }
  }
  // More than four means that one level of splitting was not enough and that pieces were split
  // again.
  EXPECT_GT(diced.size(), 4u);
  // The diced pieces tile the parameter square: their areas add up to 1.
  double area = 0;
  for (size_t k : diced) {
    SphereShape const* s = dynamic_cast<SphereShape const*>(
        static_cast<Quadric const*>(pieces[k].get())->openShape());
    // A piece's share is its fraction of the full turn times its fraction of the pi range of phi.
    // A first-level quarter gives (pi / 2 pi) * ((pi/2) / pi) = 0.25. Pieces that were split are
    // left out of the sum, since their children stand for them.
    area += (s->fThetaMax - s->fThetaMin) / (2 * kPi) * (s->fPhiMax - s->fPhiMin) / kPi;
  }
  EXPECT_NEAR(area, 1, 1e-12);
}

TEST_F(QuadricTest, MovingQuadricBoundsBothShapes) {
  Sphere sphere(1, -1, 1, 360, 0, nullptr, nullptr);
  EXPECT_EQ(sphere.isMoving(), 0);
  sphere.setClose(2, -2, 2, 360);
  EXPECT_EQ(sphere.isMoving(), 1);
  // u = 0 is angle zero and v = 0.5 is the equator, so this point is (radius, 0, 0) and shows the
  // close radius directly.
  Point const close(sphere.evalPClose(0, 0.5));
  EXPECT_NEAR(close.x, 2, 1e-12);
  // The bound must cover the open and the close shape together, so the larger close sphere decides
  // all its sides.
  Boundw const b = sphere.bound();
  EXPECT_DOUBLE_EQ(b.xmin, -2);
  EXPECT_DOUBLE_EQ(b.zmax, 2);
  sphere.setDiceSize(2, 2);
  Grid* g = sphere.dice();
  EXPECT_EQ(g->fMoving, 1);
  // With two steps in v, row 1 is the equator. The same vertex carries both ends of the motion: 2
  // for the close shape and 1 for the open one.
  EXPECT_NEAR(g->fRows[1][0].PClose.x, 2, 1e-12);
  EXPECT_NEAR(g->fRows[1][0].P.x, 1, 1e-12);
  delete g;
  // A copy owns copies of both shapes and of the parameters.
  double const ka = 0.5;
  unsigned const token = kTokKa;
  void* const value = const_cast<double*>(&ka);
  Sphere* original = new Sphere(1, -1, 1, 360, 1, &token, &value);
  original->setClose(3, -3, 3, 360);
  Sphere copy(*original);
  EXPECT_EQ(copy.fContext, original->fContext);
  // The original is destroyed before the copy is read, so shapes or parameters still shared with
  // it would be gone by the time of the checks below.
  delete original;
  EXPECT_NEAR(Point(copy.evalPClose(0, 0.5)).x, 3, 1e-12);
  ASSERT_NE(copy.fArgs.find(kTokKa), nullptr);
  EXPECT_EQ(*static_cast<double const*>(copy.fArgs.find(kTokKa)->fValues), 0.5);
}

TEST_F(QuadricTest, CloseTransformWidensTheBound) {
  closeTransform().translate(5, 0, 0);
  Sphere sphere(1, -1, 1, 360, 0, nullptr, nullptr);
  Boundw const b = sphere.bound();
  // The sphere covers x -1 to 1 under the open transform and 4 to 6 under the close one; the bound
  // joins them to -1 to 6, although the shape itself does not change.
  EXPECT_DOUBLE_EQ(b.xmin, -1);
  EXPECT_DOUBLE_EQ(b.xmax, 6);
  // Moving as well: the open shape under the open transform, the close
  // shape under the close transform.
  transform().translate(-3, 0, 0);
  Sphere moving(1, -1, 1, 360, 0, nullptr, nullptr);
  moving.setClose(2, -2, 2, 360);
  Boundw const m = moving.bound();
  // The open sphere spans x -4 to -2, the close one of radius 2 spans 3 to 7, so the joint range
  // is -4 to 7. Pairing the shapes with the wrong transforms would give -5 to 6 instead. The z
  // limit of -2 can come only from the close shape.
  EXPECT_DOUBLE_EQ(m.xmin, -4);
  EXPECT_DOUBLE_EQ(m.xmax, 7);
  EXPECT_DOUBLE_EQ(m.zmin, -2);
}

TEST_F(QuadricTest, UserBoundClipsAndDisplacementGrows) {
  // One setting of user bound and displacement with the expected object-space limits. Clipping
  // comes first and growth second: x -1 to 1 clipped to 0 to 0.5 and grown by 0.25 gives -0.25 to
  // 0.75. Whether the box is empty is settled only after growth, so 5 to 1 grown by 1.5 is still
  // inverted at 3.5 to 2.5. The limits of an empty case are not looked at.
  struct Case {
    Boundw user;
    double displacement;
    bool empty;
    double xmin, xmax, ymax;
  };
  Case const cases[] = {
      {Boundw(), 0, false, -1, 1, 1},
      {Boundw(), 0.1, false, -1.1, 1.1, 1.1},
      {Boundw(0, 0.5, -10, 10, -10, 10, 1, 1), 0, false, 0, 0.5, 1},
      {Boundw(0, 0.5, -10, 10, -10, 10, 1, 1), 0.25, false, -0.25, 0.75, 1.25},
      {Boundw(5, 6, -10, 10, -10, 10, 1, 1), 0, true, 0, 0, 0},
      // Outside the user bound until grown: the displaced surface reaches
      // back into it and is kept (x 2 .. 1 grows to 0.5 .. 2.5).
      {Boundw(2, 10, -10, 10, -10, 10, 1, 1), 1.5, false, 0.5, 2.5, 2.5},
      {Boundw(5, 6, -10, 10, -10, 10, 1, 1), 1.5, true, 0, 0, 0},
  };
  for (Case const& c : cases) {
    Attrib& a = attrib();
    a.fBound = c.user;
    a.fDisplacementBound = c.displacement;
    transform().rotate(90, 0, 0, 1);  // an empty box must stay empty when transformed
    Sphere sphere(1, -1, 1, 360, 0, nullptr, nullptr);
    Boundw const b = sphere.bound();
    // The rotation adds to the current transform, so without this reset the second case would be
    // turned by 180 degrees.
    transform() = Matrix();
    if (c.empty) {
      // An empty box is one whose maximum lies below its minimum on at least one axis.
      EXPECT_TRUE(b.xmax < b.xmin || b.ymax < b.ymin || b.zmax < b.zmin);
      continue;
    }
    // The rotation by 90 degrees about z carries x to y.
    EXPECT_NEAR(b.ymin, c.xmin, 1e-12);
    EXPECT_NEAR(b.ymax, c.xmax, 1e-12);
    // The same rotation carries y to -x. The y range is symmetric about zero in these cases, so
    // its upper limit can be compared with the upper x limit without a change of sign.
    EXPECT_NEAR(b.xmax, c.ymax, 1e-12);
  }
}

// A sphere seen only through evalP, evalDu and evalDv: the dicing test of
// such a primitive has no shortcut for its chord ends and evaluates every
// one of them.
class PlainSurface : public Primitive {
 public:
  // Only the surface is taken from q, not its context, so this object must be built while the
  // state that q was made under still holds. It keeps a reference, so q must outlive it.
  explicit PlainSurface(Quadric const& q) : fQ(q) {}
  Pointw evalP(double u, double v) const override { return fQ.evalP(u, v); }
  Pointw evalDu(double u, double v) const override { return fQ.evalDu(u, v); }
  Pointw evalDv(double u, double v) const override { return fQ.evalDv(u, v); }

 private:
  Quadric const& fQ;
};

// The chord ends of q at a table of samples: each within its tolerance (at
// most 1e-10 of size) of the exact positions, and well inside it.
void expectChordEndsExact(Quadric const& q, double size) {
  // Each sample is u, v and the half length d of the chord. The values keep u - d, u + d and their
  // v counterparts within 0 to 1, touching 0 in places. The row with d = 0 makes both ends fall on
  // the middle point.
  double const samples[][3] = {{0.3, 0.6, 0.125}, {0.05, 0.9, 0.05}, {0.97, 0.02, 0.02},
                               {0.5, 0.5, 0.0}, {0.71, 0.33, 0.25}};
  for (auto const& sample : samples) {
    double const u = sample[0], v = sample[1], d = sample[2];
    for (bool alongU : {true, false}) {
      // The result is dropped; the call makes chordEnds() follow directly on an evaluation at the
      // chord's own middle point.
      q.evalP(u, v);
      Point a, b;
      // A negative start makes the check below fail if the call succeeds without setting a
      // tolerance.
      double tolerance = -1;
      ASSERT_TRUE(q.chordEnds(u, v, d, alongU, a, b, tolerance));
      EXPECT_GT(tolerance, 0);
      EXPECT_LE(tolerance, 1e-10 * size);
      Point const ea(alongU ? q.evalP(u - d, v) : q.evalP(u, v - d));
      Point const eb(alongU ? q.evalP(u + d, v) : q.evalP(u, v + d));
      // Well inside the tolerance that the dicing test allows for.
      EXPECT_LT(length(a - ea), tolerance / 100) << size << " " << u << " " << alongU;
      EXPECT_LT(length(b - eb), tolerance / 100) << size << " " << u << " " << alongU;
    }
  }
}

// A 640 x 480 raster seen in perspective 40.
void perspectiveRaster() {
  Matrix perspective;
  perspective.perspective(40);
  Matrix toRaster;
  // The window is 8/3 wide and 2 high, so both axes get 240 pixels per unit and pixels are square.
  toRaster.map(-4.0 / 3, 4.0 / 3, -1, 1, 640, 480);
  gCameraToRaster = perspective * toRaster;
}

// The dicing test of q answers as that of q seen only through its
// evaluations: the same answer, grid size and use of the random sequence.
// True when q was diceable at a grid of more than one micropolygon. Failures
// name `what`.
bool expectDecidesAsPlain(Quadric& q, double what) {
  PlainSurface plain(q);
  // The dicing test may draw random numbers. Both runs start from the same seed, and the number
  // drawn after each run shows whether they consumed equally many.
  randomSeed(777);
  short const answer = q.diceable(-1);
  // These globals must be saved now, since the second diceable() call overwrites them.
  uint16_t const nu = gDiceU, nv = gDiceV;
  int const next = randomNext();
  randomSeed(777);
  EXPECT_EQ(plain.diceable(-1), answer) << what;
  EXPECT_EQ(gDiceU, nu) << what;
  EXPECT_EQ(gDiceV, nv) << what;
  EXPECT_EQ(randomNext(), next) << what;
  return answer && (nu > 1 || nv > 1);
}

TEST_F(QuadricTest, SphereChordEndsAreTheExactPositionsWithinTheirTolerance) {
  struct Case {
    double radius, zmin, zmax, thetamax;
  };
  Case const spheres[] = {{1, -1, 1, 360}, {2, -0.5, 1.5, 270}, {-1.5, -1, 0.5, 200},
                          {0.01, -0.01, 0.01, -130}};
  for (Case const& s : spheres) {
    Sphere sphere(s.radius, s.zmin, s.zmax, s.thetamax, 0, nullptr, nullptr);
    // The tolerance limit scales with the size, which must be positive even for the sphere of
    // negative radius.
    expectChordEndsExact(sphere, std::fabs(s.radius));
  }
}

TEST_F(QuadricTest, DiskChordEndsAreTheExactPositionsWithinTheirTolerance) {
  struct Case {
    double inner, outer, thetamax;
  };
  Case const disks[] = {{0, 1, 360}, {0.5, 2, 270}, {3, 1e6, -130}, {0, 0.01, 45}};
  for (Case const& c : disks) {
    Disk disk(c.inner, c.outer, c.thetamax, 0, nullptr, nullptr);
    expectChordEndsExact(disk, c.outer);
  }
}

// The dicing test of a disk with the chord shortcut answers as the plain
// one does, for a disk facing the eye and one lying below it.
TEST_F(QuadricTest, DiceableOfADiskDecidesAsWithoutTheShortcut) {
  perspectiveRaster();
  option.fRootGridSize = 16;
  double const flatnesses[] = {0.5, 0.05, 0.004};
  int refined = 0;
  for (bool ground : {false, true}) {
    for (double flatness : flatnesses) {
      // Translations and rotations add up, so each pass starts again from the identity.
      transform() = Matrix();
      if (ground) {
        transform().translate(0, -1, 5);
        transform().rotate(-90, 1, 0, 0);
      } else {
        transform().translate(0.3, -0.2, 6);
      }
      attrib().fFlatness = flatness;
      Disk disk(0, ground ? 0.12 : 0.04, 360, 0, nullptr, nullptr);
      // A piece covering a quarter of each parameter range is tested beside the whole disk, so the
      // shortcut must also hold for ranges that do not begin at 0.
      Disk piece(0.25, 0.5, 0.5, 0.75, disk);
      for (Quadric* q : {static_cast<Quadric*>(&disk), static_cast<Quadric*>(&piece)}) {
        if (expectDecidesAsPlain(*q, flatness) && flatness < 0.5) ++refined;
      }
    }
  }
  // Without this the comparisons could all agree trivially on grids where the tighter flatness
  // limits never came into play.
  EXPECT_GT(refined, 0);
}

// The dicing test with the chord shortcut answers as the plain one does:
// the same answer, grid size and use of the random sequence, for spheres
// near and far under a perspective raster mapping, at flatness limits that
// refine the grid and limits that do not.
TEST_F(QuadricTest, DiceableOfASphereDecidesAsWithoutTheShortcut) {
  perspectiveRaster();
  option.fRootGridSize = 16;
  double const distances[] = {2.5, 6, 20, 80, 400};
  double const flatnesses[] = {0.5, 0.05, 0.004};
  int refined = 0, compared = 0;
  for (double z : distances) {
    for (double flatness : flatnesses) {
      for (short binary : {0, 1}) {
        transform() = Matrix();
        transform().translate(0.3, -0.2, z);
        attrib().fFlatness = flatness;
        attrib().fDiceBinary = binary;
        Sphere sphere(1, -1, 1, 360, 0, nullptr, nullptr);
        Sphere piece(0.25, 0.5, 0.5, 0.75, sphere);
        for (Quadric* q : {static_cast<Quadric*>(&sphere), static_cast<Quadric*>(&piece)}) {
          ++compared;
          if (expectDecidesAsPlain(*q, z) && flatness < 0.5) ++refined;
        }
      }
    }
  }
  // Five distances, three flatness limits, two settings of fDiceBinary and two shapes make 5 * 3 *
  // 2 * 2 = 60 comparisons.
  EXPECT_EQ(compared, 60);
  EXPECT_GT(refined, 0);
}

}  // namespace
