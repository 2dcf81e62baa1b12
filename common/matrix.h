// 4x4 transformation matrices, reference-counted transforms, named
// coordinate systems and the level chain between the standard spaces.
//
// Points are row vectors: p' = p * M, the translation lies in row 3 and the
// projective column in column 3. Every editing operation (translate, scale,
// rotate, skew, perspective, zmap, map) pre-multiplies, M <- E * M, so the new
// step applies to points before the steps already in M.
#ifndef TSY_COMMON_MATRIX_H
#define TSY_COMMON_MATRIX_H

#include <cstdint>
#include <iosfwd>

#include "common/platform.h"
#include "common/point.h"

class Matrix {
 public:
  double m[4][4];

  // The identity.
  constexpr Matrix() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}} {}
  Matrix(Matrix const& a) = default;
  explicit Matrix(double const (*a)[4]);
  explicit Matrix(double (*a)[4]);
  // rows nonzero: rows 0-2 are (a, 0), (b, 0), (c, 0); else columns 0-2 are
  // a, b, c with column 3 (0, 0, 0); row 3 is (0, 0, 0, 1) in both cases.
  Matrix(Point const& a, Point const& b, Point const& c, short rows);
  // rows nonzero: the four points are rows 0-3; else columns 0-3.
  Matrix(Pointw const& a, Pointw const& b, Pointw const& c, Pointw const& d, short rows);

  // Plain copy of the 16 doubles (self-assignment changes nothing).
  Matrix& operator=(Matrix const& a) = default;

  double* operator[](int i) { return m[i]; }
  double const* operator[](int i) const { return m[i]; }

  Matrix& translate(double dx, double dy, double dz);
  Matrix& scale(double s);
  Matrix& scale(double sx, double sy, double sz);
  // Rotation by angle degrees about the axis (x, y, z); a zero axis reports
  // code 16 and leaves the matrix unchanged.
  Matrix& rotate(double angle, double x, double y, double z);
  // Shear that turns the direction (dx1, dy1, dz1) by angle degrees toward
  // (dx2, dy2, dz2).
  Matrix& skew(double angle, double dx1, double dy1, double dz1, double dx2, double dy2, double dz2);
  // Perspective projection with the field of view fov in degrees.
  Matrix& perspective(double fov);
  // Maps z = near to 0 and z = far to 1 (the two are swapped when near > far).
  Matrix& zmap(double near, double far);
  // Screen window to raster: x = left to 0, y = top to 0, y = bottom to yres.
  Matrix& map(double left, double right, double bottom, double top, TsyLong xres, TsyLong yres);

  Matrix& operator*=(Matrix const& b);
};

// 1 when both operands are the same object (contents are not compared).
int operator==(Matrix const& a, Matrix const& b);

// A reference to a constant identity matrix.
Matrix const& gIdentity();

Matrix operator*(Matrix const& a, Matrix const& b);
// (p, 1) * M, then divided by w (guarded). Inline: dicing, bounding and
// shading transform points by the million.
inline Point operator*(Point const& p, Matrix const& m) {
  double x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  double y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  double z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  double w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  // w is exactly 1 under an affine matrix, and a division by 1 changes
  // nothing: skip the guarded divisions then.
  if (w != 1) homogenize(x, y, z, w);
  return Point(x, y, z);
}
// p * M, no division.
inline Pointw operator*(Pointw const& p, Matrix const& m) {
  return Pointw(p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + p.w * m.m[3][0],
                p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + p.w * m.m[3][1],
                p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + p.w * m.m[3][2],
                p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + p.w * m.m[3][3]);
}
Bound operator*(Bound const& b, Matrix const& m);
Boundw operator*(Boundw const& b, Matrix const& m);
// v <- v * (upper 3x3 of M).
inline void vtransform(Point& v, Matrix const& m) {
  double x = v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0];
  double y = v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1];
  double z = v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2];
  v = Point(x, y, z);
}
// n <- n * (upper 3x3 of invtranspose(M)).
void ntransform(Point& n, Matrix const& m);
// Sum over j of M[row][j] * p[j] (four points weighted by one row).
Point weight(Matrix const& m, unsigned short row, Point const* p);
// Determinant of the upper 3x3 block times m[3][3].
double determinant(Matrix const& m);
// Inverts in place by Gauss-Jordan elimination with partial pivoting and
// returns m; a singular matrix reports code 16 and returns null, leaving *m
// partly eliminated.
Matrix* invert(Matrix* m);
Matrix transpose(Matrix const& m);
// Identity with the upper 3x3 replaced by the cofactor matrix of the upper
// 3x3 of M (not divided by the determinant).
Matrix invtranspose(Matrix const& m);
// The 16 elements row by row, single blanks between, no line end.
std::ostream& operator<<(std::ostream& os, Matrix const& m);

// A reference-counted matrix shared as a snapshot of the current transform.
// The count and the change mark are kept apart, so any number of holders can
// share one transform.
class Transform {
 public:
  uint32_t fRefCount;
  bool fDirty;
  Matrix fMatrix;
  int16_t fHandedness;

  // Identity, count 0, clean; handedness not set (0).
  Transform();
  // Copies the matrix, the handedness and the change mark; count 0.
  Transform(Transform const& t);
  // (Not on itself.) Copies the matrix, the handedness and the change mark;
  // the count of the target becomes 0.
  Transform& operator=(Transform const& t);

  // Matrix set to the identity, marked dirty, count kept.
  Transform& init();
  void markDirty() { fDirty = true; }
  void markClean() { fDirty = false; }
  bool isClean() const { return !fDirty; }
  uint32_t refCount() const { return fRefCount; }
  // kOrientRH when the determinant is negative, else kOrientLH.
  void setHandedness();
};

// 1 when both are the same object.
int operator==(Transform const& a, Transform const& b);

// Adds a holder (t may be null).
void ref(Transform* t);
// Drops a holder (t may be null); the last one deletes the transform and sets
// t to null. A transform that has no holders is left alone.
void unref(Transform*& t);

// A named coordinate system: a token and the matrix from it to the next
// lower level.
class Space {
 public:
  uint32_t fToken;
  Matrix fMatrix;

  Space() : fToken(0), fMatrix() {}
  Space(uint32_t token, Matrix const& m) : fToken(token), fMatrix(m) {}

  uint32_t hash() const { return fToken; }

  // Sets the clipping distances used between the camera and screen levels.
  static void clip(double near, double far);
  static inline double fNClip = 1e-10;
  static inline double fFClip = 1e38;
};

// Equal when the tokens are equal.
inline bool operator==(Space const& a, Space const& b) { return a.fToken == b.fToken; }

// Process-wide camera matrices, the identity until the core writes them.
extern Matrix gWorldToCamera;
extern Matrix gCameraToScreen;
extern Matrix gScreenToRaster;
extern Matrix gCameraToRaster;

// The live current transform (object to camera) and the shutter-close
// transform of a motion block (null when none); written by the core.
extern Transform* gTransform;
extern Transform* gTransformClose;

// Token ids of the standard spaces.
constexpr uint32_t kSpaceRaster = 43;
constexpr uint32_t kSpaceImage = 44;
constexpr uint32_t kSpaceEye = 45;
constexpr uint32_t kSpaceWorld = 46;
constexpr uint32_t kSpaceModel = 47;
constexpr uint32_t kSpaceShader = 48;
constexpr uint32_t kSpaceCurrent = 49;

// Space levels: raster 0, image 1, eye 2, world 3.
constexpr TsyLong kLevelRaster = 0;
constexpr TsyLong kLevelImage = 1;
constexpr TsyLong kLevelEye = 2;
constexpr TsyLong kLevelWorld = 3;

// Stores the matrix of gTransform under the token; the standard spaces (43
// to 49) cannot be redefined (code 11).
void markSpace(uint32_t token);
// The level of a standard or named space; unknown reports code 11 and gives -1.
TsyLong spaceLevel(uint32_t token);
// The matrix from the space to the next lower level; unknown reports code 3
// and gives the identity. The reference stays valid until the matrix it
// names is written again.
Matrix const& spaceMatrix(uint32_t token);

// Builds the full and depth matrices that carry points from one level to
// another (both start as the identity in the caller). Returns 1, or 0 when a
// needed inversion fails.
int spaceToSpace(TsyLong fromLevel, Matrix const& fromMatrix, TsyLong toLevel, Matrix const& toMatrix,
                 Matrix& full, Matrix& depth);
// x and y through the full matrix, z through the depth matrix; on failure p.
Point projectPoint(TsyLong fromLevel, Matrix const& fromMatrix, TsyLong toLevel, Matrix const& toMatrix,
                   Point const& p);
Point projectVector(TsyLong fromLevel, Matrix const& fromMatrix, TsyLong toLevel, Matrix const& toMatrix,
                    Point const& v);
Point projectNormal(TsyLong fromLevel, Matrix const& fromMatrix, TsyLong toLevel, Matrix const& toMatrix,
                    Point const& n);
// Carries n points in place from one named or standard space to another;
// returns pts, or null when a space is unknown or the chain cannot be
// inverted.
double (*projectPoints(uint32_t fromToken, uint32_t toToken, TsyLong n, double (*pts)[3]))[3];

#endif
