/*
 * Checks the matrix class, the coordinate spaces built on it and the reference-counted transforms
 * against results worked out by hand or by an independent route. A fixture sends error reports to
 * a shared list, so a test can require a certain report or none at all. It also swaps in a private
 * current transform and puts the process-wide matrices back afterwards, which keeps the tests
 * independent of their order. Points are row vectors on the left of the matrix and each edit is
 * multiplied in front, so the last edit written is the first one a point meets.
 */
#include "common/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"

namespace {

struct Report {
  TsyLong code;
  std::string message;
};
// Global because the handler is a plain function with no context to carry a pointer to the
// fixture.
std::vector<Report> gReports;
// Drops the middle argument and stores a null message as an empty string, since a std::string must
// not be built from null.
void captureHandler(TsyLong code, TsyLong, char const* message) { gReports.push_back({code, message ? message : ""}); }

// Captures reports and keeps the process-wide camera state of each test apart.
class Matrices : public testing::Test {
 protected:
  // The saves come before the first change, so TearDown restores what was there before the test.
  // The current transform then points at fLive, which the tests edit to control what markSpace
  // records.
  void SetUp() override {
    gReports.clear();
    setErrorHandler(0xB0F, captureHandler);
    fSaved[0] = gWorldToCamera;
    fSaved[1] = gCameraToScreen;
    fSaved[2] = gScreenToRaster;
    fSaved[3] = gCameraToRaster;
    fSavedTransform = gTransform;
    gTransform = &fLive;
    fLive.init();
  }
  // Runs before the fixture is destroyed, so gTransform stops pointing at fLive while fLive still
  // exists.
  void TearDown() override {
    gWorldToCamera = fSaved[0];
    gCameraToScreen = fSaved[1];
    gScreenToRaster = fSaved[2];
    gCameraToRaster = fSaved[3];
    gTransform = fSavedTransform;
    // The clipping range is process-wide as well; without this the range 1 to 101 of the
    // projection test would leak into later tests.
    Space::clip(1e-10, 1e38);
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
  }
  // In order: world to camera, camera to screen, screen to raster, camera to raster. SetUp and
  // TearDown must agree on it.
  Matrix fSaved[4];
  Transform* fSavedTransform = nullptr;
  Transform fLive;
};

void expectNear(Point const& p, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

// Exact element comparison, needed because == on matrices tests object identity. A NaN anywhere
// makes the result false.
bool sameContents(Matrix const& a, Matrix const& b) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (a.m[i][j] != b.m[i][j]) return false;
  return true;
}

TEST_F(Matrices, CameraMatricesStartAsIdentity) {
  // Checked against the saved start-up values, before any test wrote them.
  Matrix identity;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(identity.m[i][j], i == j ? 1.0 : 0.0);
  EXPECT_TRUE(sameContents(gIdentity(), identity));
  for (Matrix const& m : fSaved) EXPECT_TRUE(sameContents(m, identity));
}

// The fixed seed makes a failing matrix repeatable with the same standard library.
TEST_F(Matrices, InverseTimesMatrixIsIdentity) {
  std::mt19937 generator(12345);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  for (int n = 0; n < 2000; ++n) {
    Matrix m;
    // After both loops each diagonal entry has a size between 4 and 6 while the others stay within
    // 2, which keeps the 1e-12 tolerance realistic.
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) m.m[i][j] = value(generator);
    // Keep the random matrices well conditioned.
    for (int i = 0; i < 4; ++i) m.m[i][i] += m.m[i][i] < 0 ? -4 : 4;
    // invert overwrites its argument and returns that same pointer, so the original is kept for
    // the two products.
    Matrix inv(m);
    ASSERT_EQ(invert(&inv), &inv);
    // Both orders are checked, so the result has to be a left and a right inverse.
    Matrix p = m * inv;
    Matrix q = inv * m;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        ASSERT_NEAR(p.m[i][j], i == j ? 1 : 0, 1e-12);
        ASSERT_NEAR(q.m[i][j], i == j ? 1 : 0, 1e-12);
      }
  }
  // A permutation needs row exchanges: its inverse is its transpose.
  double rows[4][4] = {{0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 1, 0, 0}};
  // Every diagonal entry is zero, so elimination cannot start without exchanging rows. The entries
  // are only 0 and 1, which allows the exact comparison below.
  Matrix perm(rows);
  Matrix inv(perm);
  ASSERT_NE(invert(&inv), nullptr);
  EXPECT_TRUE(sameContents(inv, transpose(perm)));
  EXPECT_TRUE(gReports.empty());
}

// A refusal is a null return plus one report of code 16 for each call.
TEST_F(Matrices, SingularMatrixIsRefused) {
  Matrix m;
  m.m[2][0] = m.m[2][1] = m.m[2][2] = m.m[2][3] = 0;
  EXPECT_EQ(invert(&m), nullptr);
  Matrix tiny;
  // The determinant is 1e-11 and not zero, yet the matrix must be refused: values this small count
  // as singular.
  tiny.scale(1, 1e-11, 1);
  EXPECT_EQ(invert(&tiny), nullptr);
  // Asserted and not just expected, because the next lines index into the list.
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].code, 16);
  EXPECT_EQ(gReports[0].message, "cannot invert a singular Matrix");
}

TEST_F(Matrices, EditingPreMultiplies) {
  // translate then scale: the scale applies to points first.
  Matrix m;
  m.translate(1, 0, 0);
  m.scale(2);
  // The scale takes x from 1 to 2 and the translation adds 1, giving 3. In the opposite order the
  // result would be (1 + 1) * 2 = 4.
  expectNear(Point(1, 0, 0) * m, 3, 0, 0);
  Matrix r;
  r.rotate(90, 0, 0, 1);
  // A positive angle about z carries the x axis onto the y axis.
  expectNear(Point(1, 0, 0) * r, 0, 1, 0);
  // The axis is normalised: a long axis gives the same rotation.
  Matrix r2;
  r2.rotate(90, 0, 0, 7);
  expectNear(Point(0, 1, 0) * r2, -1, 0, 0);
  Matrix s;
  s.scale(2, 3, 4);
  expectNear(Point(1, 1, 1) * s, 2, 3, 4);
  EXPECT_DOUBLE_EQ(determinant(s), 24);
  EXPECT_TRUE(gReports.empty());
  Matrix z;
  // A zero axis has no direction to normalise, so the call reports and leaves the matrix as it
  // was.
  z.rotate(30, 0, 0, 0);
  EXPECT_TRUE(sameContents(z, Matrix()));
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].message, "rotation basis vector must be non-zero");
}

TEST_F(Matrices, Skew) {
  Matrix a;
  // The arguments are the angle, the vector A and the vector B. A point one unit along A moves by
  // tan(45) = 1 along B, so (0, 1, 0) becomes (1, 1, 0).
  a.skew(45, 0, 1, 0, 1, 0, 0);
  expectNear(Point(0, 1, 0) * a, 1, 1, 0);
  // Points along B do not move.
  expectNear(Point(3, 0, 0) * a, 3, 0, 0);

  // (1, 1, 0) at 45 degrees from the x axis ends 30 degrees further toward it.
  Matrix b;
  b.skew(30, 1, 1, 0, 1, 0, 0);
  Point p = Point(1, 1, 0) * b;
  // Measures the direction of the result in degrees from the x axis: 45 - 30 = 15.
  EXPECT_NEAR(std::atan2(p.y, p.x) * 180 / M_PI, 15, 1e-9);
  EXPECT_NEAR(p.z, 0, 1e-12);
  EXPECT_TRUE(gReports.empty());

  // Inputs that must be refused: angles of 90 degrees or more, a zero vector on either side, and
  // parallel vectors even when their lengths differ.
  struct Refusal {
    double angle, a[3], b[3];
    TsyLong code;
    char const* message;
  } const refusals[] = {
      {90, {0, 1, 0}, {1, 0, 0}, 11, "invalid skew angle"},
      {120, {0, 1, 0}, {1, 0, 0}, 11, "invalid skew angle"},
      {10, {0, 0, 0}, {1, 0, 0}, 16, "skew basis vectors must be non-zero"},
      {10, {1, 0, 0}, {0, 0, 0}, 16, "skew basis vectors must be non-zero"},
      {10, {1, 0, 0}, {2, 0, 0}, 16, "skew basis vectors must non-colinear"},
  };
  for (Refusal const& r : refusals) {
    // Cleared for each row, so that entry 0 belongs to this row and a count of 1 means exactly one
    // report.
    gReports.clear();
    Matrix m;
    m.skew(r.angle, r.a[0], r.a[1], r.a[2], r.b[0], r.b[1], r.b[2]);
    EXPECT_TRUE(sameContents(m, Matrix())) << r.message;
    ASSERT_EQ(gReports.size(), 1u) << r.message;
    EXPECT_EQ(gReports[0].code, r.code);
    EXPECT_EQ(gReports[0].message, r.message);
  }
}

TEST_F(Matrices, ProjectionMatrices) {
  // fov 90: t = 1, so a camera point gives x / z, y / z, 1 - 1 / z.
  Matrix p;
  p.perspective(90);
  // With z = 4 this gives 1 / 4, 2 / 4 and 1 - 1 / 4.
  expectNear(Point(1, 2, 4) * p, 0.25, 0.5, 0.75);

  Matrix z;
  // Maps z linearly, so that 1 becomes 0 and 11 becomes 1, and leaves x and y alone.
  z.zmap(1, 11);
  expectNear(Point(5, 6, 1) * z, 5, 6, 0);
  expectNear(Point(5, 6, 11) * z, 5, 6, 1);
  Matrix zs;
  // The limits may be given in falling order: z = 6 gives (6 - 11) / (1 - 11) = 0.5.
  zs.zmap(11, 1);
  expectNear(Point(0, 0, 6) * zs, 0, 0, 0.5);

  Matrix m;
  m.map(-1, 1, -1, 1, 640, 480);
  // Raster y runs downward, so the top left screen corner (-1, 1) lands on (0, 0) and the bottom
  // right one on (640, 480).
  expectNear(Point(-1, 1, 0) * m, 0, 0, 0);
  expectNear(Point(1, -1, 0) * m, 640, 480, 0);
  EXPECT_TRUE(gReports.empty());
  Matrix bad;
  bad.map(1, 1, -1, 1, 640, 480);
  // A height of 5e-11 is refused like the zero width above; neither call may alter the matrix.
  bad.map(-1, 1, 2, 2 + 5e-11, 640, 480);
  EXPECT_TRUE(sameContents(bad, Matrix()));
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].code, 3);
  EXPECT_EQ(gReports[0].message, "screen space must have non-zero width and height");
}

TEST_F(Matrices, PointAndVectorProducts) {
  Matrix m;
  m.scale(2, 1, 1);
  m.translate(0, 0, 5);  // applied before the scale
  expectNear(Point(1, 1, 1) * m, 2, 1, 6);
  Pointw w = Pointw(1, 1, 1, 2) * m;
  // Built from the components on purpose: converting the Pointw itself would divide by w = 2. The
  // undivided z is 1 + 5 * 2 = 11, because the translation is multiplied by w.
  expectNear(Point(w.x, w.y, w.z), 2, 1, 11);
  EXPECT_EQ(w.w, 2);
  Point v(1, 1, 1);
  // Works in place and ignores the translation, so z stays 1 while x is doubled.
  vtransform(v, m);
  expectNear(v, 2, 1, 1);
  Point q(1, 1, 1);
  q *= m;
  expectNear(q, 2, 1, 6);
  Pointw wq(1, 0, 0, 1);
  wq *= m;
  EXPECT_EQ(wq.x, 2);

  // weight: row 1 of the matrix weights four points.
  double rows[4][4] = {{1, 0, 0, 0}, {1, 2, 3, 4}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  Point pts[4] = {Point(1, 0, 0), Point(0, 1, 0), Point(0, 0, 1), Point(1, 1, 1)};
  // Row 1 is (1, 2, 3, 4), so x = 1 + 4, y = 2 + 4 and z = 3 + 4. The sum is not divided by the
  // total weight of 10.
  expectNear(weight(Matrix(rows), 1, pts), 5, 6, 7);
}

// Only the upper 3 by 3 part is random; the last row and column stay those of the identity.
TEST_F(Matrices, NormalsStayPerpendicular) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int n = 0; n < 200; ++n) {
    Matrix m;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m.m[i][j] = value(generator);
    Point t1(value(generator), value(generator), value(generator));
    Point t2(value(generator), value(generator), value(generator));
    // Taken from the original tangents, so it must come before they are transformed in place.
    Point normal = t1 ^ t2;
    vtransform(t1, m);
    vtransform(t2, m);
    ntransform(normal, m);
    EXPECT_NEAR(dot(normal, t1), 0, 1e-12);
    EXPECT_NEAR(dot(normal, t2), 0, 1e-12);
    // Unnormalised: the normal is the cross product of the carried tangents.
    Point cross = t1 ^ t2;
    // This also fixes length and sign: the result equals the determinant times the inverse
    // transpose applied to the normal, so a mirroring matrix turns it round.
    expectNear(normal, cross.x, cross.y, cross.z, 1e-12);
  }
}

TEST_F(Matrices, ConstructionAndIdentityComparison) {
  Point a(1, 2, 3), b(4, 5, 6), c(7, 8, 9);
  // The last argument chooses the layout: nonzero makes the points rows, 0 makes them columns. The
  // rest is filled from the identity.
  Matrix rows(a, b, c, 1);
  Matrix cols(a, b, c, 0);
  // Multiplying (1, 0, 0) picks out row 0, which is a itself in the first layout and the three x
  // values in the second.
  expectNear(Point(1, 0, 0) * rows, 1, 2, 3);
  expectNear(Point(1, 0, 0) * cols, 1, 4, 7);
  EXPECT_EQ(rows.m[3][3], 1);
  EXPECT_EQ(cols.m[0][3], 0);
  EXPECT_TRUE(sameContents(transpose(rows), cols));

  Pointw wa(1, 2, 3, 4), wb(5, 6, 7, 8), wc(9, 10, 11, 12), wd(13, 14, 15, 16);
  Matrix w4(wa, wb, wc, wd, 1);
  Matrix w4c(wa, wb, wc, wd, 0);
  // The first point of the last argument, 13, sits at the start of row 3 or at the end of row 0
  // depending on the layout.
  EXPECT_EQ(w4.m[3][0], 13);
  EXPECT_EQ(w4c.m[0][3], 13);

  // Equality is identity of the object, not of the contents.
  Matrix x, y;
  EXPECT_EQ(x == x, 1);
  EXPECT_EQ(x == y, 0);
  Matrix self(rows);
  Matrix& alias = self;  // self-assignment, through an alias
  self = alias;
  EXPECT_TRUE(sameContents(self, rows));
  double const fixed[4][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1}};
  expectNear(Point(1, 1, 1) * Matrix(fixed), 2, 2, 2);
}

TEST_F(Matrices, StreamOutput) {
  std::ostringstream out;
  // Sixteen numbers in row order with single blanks between them and nothing after the last.
  out << Matrix();
  EXPECT_EQ(out.str(), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");
  std::ostringstream out2;
  Matrix m;
  m.translate(0.5, -2, 1e-7);
  out2 << m;
  // The translation appears in the last row, as the row vector convention requires, and numbers
  // use the stream's default format.
  EXPECT_EQ(out2.str(), "1 0 0 0 0 1 0 0 0 0 1 0 0.5 -2 1e-07 1");
}

TEST_F(Matrices, BoundProducts) {
  Matrix r;
  r.rotate(90, 0, 0, 1);  // (x, y) -> (-y, x)
  // The new x range is the negated old y range, 0 to 2 becoming -2 to 0, and the new y range is
  // the old x range.
  Bound b = Bound(0, 1, 0, 2, 0, 3) * r;
  EXPECT_EQ(b.set, 1);
  EXPECT_NEAR(b.xmin, -2, 1e-12);
  EXPECT_NEAR(b.xmax, 0, 1e-12);
  EXPECT_NEAR(b.ymin, 0, 1e-12);
  EXPECT_NEAR(b.ymax, 1, 1e-12);
  EXPECT_NEAR(b.zmax, 3, 1e-12);
  Bound unset;
  // A changed limit on an unset bound shows that the product returns it untouched, where a
  // transformed one would have new limits.
  unset.xmin = 5;
  Bound u = unset * r;
  EXPECT_EQ(u.set, 0);
  EXPECT_EQ(u.xmin, 5);

  // The perspective matrix carries z into w: w ranges over the z range.
  Matrix p;
  p.perspective(90);
  // With t = 1 the new w is the old z, 2 to 4, and the new z is z - w, so 2 - 1 = 1 and 4 - 1 = 3.
  // No division takes place.
  Boundw bw = Boundw(-1, 1, -1, 1, 2, 4, 1, 1) * p;
  EXPECT_EQ(bw.set, 1);
  EXPECT_DOUBLE_EQ(bw.wmin, 2);
  EXPECT_DOUBLE_EQ(bw.wmax, 4);
  EXPECT_DOUBLE_EQ(bw.zmin, 1);  // t z - t w at z = 2
  EXPECT_DOUBLE_EQ(bw.zmax, 3);
  Boundw bw2(-1, 1, -1, 1, 2, 4, 1, 1);
  bw2 *= p;
  EXPECT_EQ(bw2, bw);
  Bound b2(0, 1, 0, 2, 0, 3);
  b2 *= r;
  // An exact comparison of the six limits, so both forms of the product have to agree to the last
  // bit.
  EXPECT_EQ(b2, b);
}

TEST_F(Matrices, TransformCountsAndMarks) {
  Transform t;
  EXPECT_EQ(t.refCount(), 0u);
  EXPECT_TRUE(t.isClean());
  // Mirroring one axis makes the determinant negative, which is what turns the orientation to
  // right-handed.
  t.fMatrix.scale(-1, 1, 1);
  t.setHandedness();
  EXPECT_EQ(t.fHandedness, kOrientRH);
  t.markDirty();
  ref(&t);
  // A copy takes over the matrix, the handedness and the change mark, but not the holders, which
  // refer to the original object.
  Transform copy(t);
  EXPECT_EQ(copy.refCount(), 0u);
  EXPECT_FALSE(copy.isClean());
  EXPECT_EQ(copy.fHandedness, kOrientRH);
  EXPECT_EQ(copy.fMatrix.m[0][0], -1);
  Transform target;
  ref(&target);
  // Assignment treats the count like a copy does: the reference taken on the target one line
  // earlier is no longer counted.
  target = t;
  EXPECT_EQ(target.refCount(), 0u);
  EXPECT_FALSE(target.isClean());
  target.markClean();
  EXPECT_TRUE(target.isClean());
  target.setHandedness();
  target.fMatrix.scale(1, 1, 1);
  target.init();
  EXPECT_TRUE(sameContents(target.fMatrix, Matrix()));
  EXPECT_FALSE(target.isClean());
  // Handedness follows the matrix at the time of the call, so the identity from init gives the
  // left-handed value again.
  target.setHandedness();
  EXPECT_EQ(target.fHandedness, kOrientLH);
  EXPECT_EQ(t == t, 1);
  EXPECT_EQ(t == copy, 0);
}

TEST_F(Matrices, HundredThousandHoldersShareOneTransform) {
  Transform* t = new Transform;
  t->markDirty();
  // 100000 is beyond the 65535 that a 16-bit count could hold.
  for (int i = 0; i < 100000; ++i) ref(t);
  EXPECT_EQ(t->refCount(), 100000u);
  EXPECT_FALSE(t->isClean());  // the count never reaches the change mark
  t->markClean();
  for (int i = 0; i < 99999; ++i) {
    unref(t);
    // Stops at once if an earlier release already deleted the object.
    ASSERT_NE(t, nullptr);
  }
  EXPECT_EQ(t->refCount(), 1u);
  EXPECT_TRUE(t->isClean());
  // The last release deletes the transform and sets the caller's pointer to null, which is why
  // unref needs a pointer variable.
  unref(t);
  EXPECT_EQ(t, nullptr);

  // A dirty transform with one holder is deleted by its last release.
  Transform* d = new Transform;
  d->markDirty();
  ref(d);
  unref(d);
  EXPECT_EQ(d, nullptr);
  // Null pointers are ignored; a transform without holders is left alone.
  Transform* none = nullptr;
  ref(none);
  unref(none);
  Transform stack;
  Transform* unheld = &stack;
  // Acting on a count of 0 here would try to delete an object that lives on the stack.
  unref(unheld);
  EXPECT_EQ(unheld, &stack);
  EXPECT_EQ(stack.refCount(), 0u);
}

TEST_F(Matrices, NamedSpaces) {
  // Tokens 43 to 49 are the standard spaces. Their level is the position in the chain: 0 is raster
  // and 3 holds the spaces that lead straight to the camera.
  struct Level {
    uint32_t token;
    TsyLong level;
  } const levels[] = {{43, 0}, {44, 1}, {45, 2}, {49, 2}, {46, 3}, {47, 3}, {48, 3}};
  for (Level const& l : levels) EXPECT_EQ(spaceLevel(l.token), l.level) << l.token;
  EXPECT_TRUE(gReports.empty());

  // Each of the seven tokens is refused with one report, so entry 3 belongs to token 46.
  for (uint32_t token = 43; token <= 49; ++token) markSpace(token);
  ASSERT_EQ(gReports.size(), 7u);
  EXPECT_EQ(gReports[3].code, 11);
  EXPECT_EQ(gReports[3].message, "cannot redefine standard coordinate system 46");

  gReports.clear();
  // An unknown space gives level -1 or the identity matrix. The two calls share a message but
  // differ in code, 11 and 3.
  EXPECT_EQ(spaceLevel(1000), -1);
  EXPECT_TRUE(sameContents(spaceMatrix(1000), Matrix()));
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].code, 11);
  EXPECT_EQ(gReports[0].message, "unknown coordinate space 1000");
  EXPECT_EQ(gReports[1].code, 3);
  EXPECT_EQ(gReports[1].message, "unknown coordinate space 1000");

  // Two names in the same bucket (17 apart) keep their own matrices; marking
  // again replaces the matrix.
  gReports.clear();
  fLive.fMatrix.translate(1, 0, 0);
  markSpace(1100);
  fLive.fMatrix.translate(0, 1, 0);
  markSpace(1117);
  EXPECT_EQ(spaceLevel(1100), 3);
  EXPECT_EQ(spaceLevel(1117), 3);
  // The matrix is stored by value when the space is marked: 1100 still gives (1, 0, 0) although
  // the current transform has been moved since.
  expectNear(gOrigin() * spaceMatrix(1100), 1, 0, 0);
  expectNear(gOrigin() * spaceMatrix(1117), 1, 1, 0);
  fLive.init();
  markSpace(1100);
  expectNear(gOrigin() * spaceMatrix(1100), 0, 0, 0);
  EXPECT_TRUE(gReports.empty());

  // The standard matrices.
  gWorldToCamera = Matrix().translate(0, 0, 5);
  gCameraToScreen = Matrix().perspective(90);
  gScreenToRaster = Matrix().map(-1, 1, -1, 1, 64, 48);
  fLive.fMatrix.translate(3, 0, 0);
  // Addresses are compared because spaceMatrix returns references to the live matrices. Each leads
  // from its space to the next lower level, and raster, with nothing below it, has the identity.
  EXPECT_TRUE(&spaceMatrix(43) == &gIdentity());
  EXPECT_TRUE(&spaceMatrix(44) == &gScreenToRaster);
  EXPECT_TRUE(&spaceMatrix(45) == &gCameraToScreen);
  EXPECT_TRUE(&spaceMatrix(49) == &gCameraToScreen);
  EXPECT_TRUE(&spaceMatrix(46) == &gWorldToCamera);
  EXPECT_TRUE(&spaceMatrix(47) == &fLive.fMatrix);
  EXPECT_TRUE(gReports.empty());
  // Token 48 has a level but no matrix of its own, so this lookup produces two reports.
  spaceMatrix(48);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].message, "shader space matrix unknown");
  EXPECT_EQ(gReports[1].message, "unknown coordinate space 48");
}

TEST_F(Matrices, ProjectPointsAlongTheLevelChain) {
  gWorldToCamera = Matrix().translate(0, 0, 5);
  gCameraToScreen = Matrix().perspective(90);
  gScreenToRaster = Matrix().map(-1, 1, -1, 1, 640, 480);
  Space::clip(1, 101);

  // World to raster: camera (1, 1, 5) -> screen (0.2, 0.2) -> raster
  // (384, 192); the depth is the camera z over the clipping range.
  double pts[2][3] = {{0, 0, 0}, {1, 1, 0}};
  // The arguments are source space, target space, count and points. The points are changed in
  // place and the same pointer comes back.
  ASSERT_EQ(projectPoints(46, 43, 2, pts), pts);
  EXPECT_NEAR(pts[0][0], 320, 1e-9);
  EXPECT_NEAR(pts[0][1], 240, 1e-9);
  // The camera z of 5 over the range 1 to 101 gives (5 - 1) / 100.
  EXPECT_NEAR(pts[0][2], 0.04, 1e-12);
  EXPECT_NEAR(pts[1][0], 384, 1e-9);
  EXPECT_NEAR(pts[1][1], 192, 1e-9);

  // Raster back to world: screen z 1 - 1/5 belongs to camera z 5.
  double back[1][3] = {{384, 192, 0.8}};
  // The depth taken here is the perspective one, 0.8, and not the 0.04 produced on the way to
  // raster, so feeding the forward result back would not give the original point.
  ASSERT_EQ(projectPoints(43, 46, 1, back), back);
  EXPECT_NEAR(back[0][0], 1, 1e-9);
  EXPECT_NEAR(back[0][1], 1, 1e-9);
  EXPECT_NEAR(back[0][2], 0, 1e-9);

  // Between two level-3 spaces: world -> camera -> named space.
  fLive.fMatrix.translate(1, 2, 3);
  markSpace(2000);
  double named[1][3] = {{0, 0, 0}};
  ASSERT_EQ(projectPoints(46, 2000, 1, named), named);
  // The world origin is (0, 0, 5) in camera space; undoing the translation (1, 2, 3) leaves (-1,
  // -2, 2).
  EXPECT_NEAR(named[0][0], -1, 1e-12);
  EXPECT_NEAR(named[0][1], -2, 1e-12);
  EXPECT_NEAR(named[0][2], 2, 1e-12);

  // Camera to screen.
  double eye[1][3] = {{2, 4, 4}};
  ASSERT_EQ(projectPoints(45, 44, 1, eye), eye);
  EXPECT_NEAR(eye[0][0], 0.5, 1e-12);
  EXPECT_NEAR(eye[0][1], 1, 1e-12);
  // Short of raster the depth is still the perspective one: 1 - 1 / 4.
  EXPECT_NEAR(eye[0][2], 0.75, 1e-12);
  EXPECT_TRUE(gReports.empty());

  // Unknown spaces and no points.
  double keep[1][3] = {{7, 8, 9}};
  // An unknown space gives null, whereas a count of 0 succeeds and returns the array untouched.
  EXPECT_EQ(projectPoints(46, 3000, 1, keep), nullptr);
  EXPECT_EQ(projectPoints(46, 43, 0, keep), keep);
  EXPECT_EQ(keep[0][0], 7);
  // A singular chain cannot be inverted.
  gWorldToCamera = Matrix().scale(0);
  gReports.clear();
  // The way back to world needs the inverse of the zero matrix. The failure is null plus one
  // report, and the points keep their values.
  EXPECT_EQ(projectPoints(43, 46, 1, keep), nullptr);
  EXPECT_EQ(keep[0][2], 9);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].message, "cannot invert a singular Matrix");
}

TEST_F(Matrices, ProjectSingleValues) {
  Matrix w2c;
  w2c.rotate(90, 0, 0, 1);
  w2c.translate(0, 0, 1);  // applied first: vectors do not see it
  Matrix ident;
  // The arguments are source level and matrix, target level and matrix, then the value. The point
  // moves to (1, 0, 1) and then turns to (0, 1, 1); the vector skips the move.
  expectNear(projectPoint(3, w2c, 2, ident, Point(1, 0, 0)), 0, 1, 1);
  expectNear(projectVector(3, w2c, 2, ident, Point(1, 0, 0)), 0, 1, 0);
  expectNear(projectNormal(3, w2c, 2, ident, Point(0, 2, 0)), -2, 0, 0);
  // Same levels below the world level keep the identity.
  expectNear(projectPoint(1, w2c, 1, w2c, Point(4, 5, 6)), 4, 5, 6);
  // A failed chain returns the value unchanged.
  Matrix singular;
  singular.scale(0);
  expectNear(projectPoint(3, w2c, 3, singular, Point(4, 5, 6)), 4, 5, 6);
}

}  // namespace
