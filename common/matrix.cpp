/*
 * Builds, multiplies and inverts 4x4 matrices and uses them to carry points, vectors, normals and
 * boxes between coordinate systems. The editing methods fill an elementary matrix and hand it to
 * premultiply. For a projection, spaceToSpace joins the matrices of two spaces into a full and a
 * depth matrix; x and y are then taken from the first and z from the second. The camera matrices,
 * gTransform, the clipping range in Space and the table filled by markSpace are shared state, so
 * they must be set before a projection that depends on them.
 */
#include "common/matrix.h"

#include <cmath>
#include <new>
#include <ostream>
#include <utility>

#include "common/enums.h"
#include "common/error.h"

namespace {

// An absolute limit, not scaled to the data: it bounds vector lengths, window sizes, the cosine
// margin in skew and the pivots in invert. A uniform scale of 1e-11 therefore counts as singular.
constexpr double kTiny = 1e-10;
constexpr double kPi = 3.14159265358979323846;

// E * M stored in M: the common tail of every editing operation.
void premultiply(Matrix& m, Matrix const& e) { m = e * m; }

}  // namespace

// ---------------------------------------------------------------- globals

Matrix gWorldToCamera;
Matrix gCameraToScreen;
Matrix gScreenToRaster;
Matrix gCameraToRaster;
Transform* gTransform = nullptr;
Transform* gTransformClose = nullptr;

Matrix const& gIdentity() {
  // Initialised at compile time, so the reference can be used even while globals of other files
  // are being constructed.
  static constexpr Matrix identity;
  return identity;
}

// ---------------------------------------------------------------- Matrix

Matrix::Matrix(double const (*a)[4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = a[i][j];
}

// Adds const to the rows and delegates, so a writable array goes through the same copy loop.
Matrix::Matrix(double (*a)[4]) : Matrix(const_cast<double const(*)[4]>(a)) {}

Matrix::Matrix(Point const& a, Point const& b, Point const& c, short rows) : Matrix() {
  Point const* p[3] = {&a, &b, &c};
  for (int k = 0; k < 3; ++k) {
    double v[3] = {p[k]->x, p[k]->y, p[k]->z};
    for (int j = 0; j < 3; ++j) {
      if (rows)
        m[k][j] = v[j];
      else
        m[j][k] = v[j];
    }
    if (rows)
      m[k][3] = 0;
    else
      m[3][k] = 0;
  }
  // Row 3 is (0, 0, 0, 1) and, by columns, column 3 is (0, 0, 0, 1) as well.
  m[3][0] = m[3][1] = m[3][2] = 0;
  m[0][3] = m[1][3] = m[2][3] = 0;
  m[3][3] = 1;
}

// Nothing is initialised beforehand; the loops write all 16 elements in either layout.
Matrix::Matrix(Pointw const& a, Pointw const& b, Pointw const& c, Pointw const& d, short rows) {
  Pointw const* p[4] = {&a, &b, &c, &d};
  for (int k = 0; k < 4; ++k) {
    double v[4] = {p[k]->x, p[k]->y, p[k]->z, p[k]->w};
    for (int j = 0; j < 4; ++j) {
      if (rows)
        m[k][j] = v[j];
      else
        m[j][k] = v[j];
    }
  }
}

int operator==(Matrix const& a, Matrix const& b) { return &a == &b ? 1 : 0; }

Matrix& Matrix::translate(double dx, double dy, double dz) {
  Matrix e;
  e.m[3][0] = dx;
  e.m[3][1] = dy;
  e.m[3][2] = dz;
  premultiply(*this, e);
  return *this;
}

// Only the upper 3x3 is scaled and m[3][3] stays 1, so w is not affected.
Matrix& Matrix::scale(double s) { return scale(s, s, s); }

Matrix& Matrix::scale(double sx, double sy, double sz) {
  Matrix e;
  e.m[0][0] = sx;
  e.m[1][1] = sy;
  e.m[2][2] = sz;
  premultiply(*this, e);
  return *this;
}

Matrix& Matrix::rotate(double angle, double x, double y, double z) {
  double len = std::sqrt(x * x + y * y + z * z);
  if (len < kTiny) {
    error(16, kSeverityError, "rotation basis vector must be non-zero");
    return *this;
  }
  // The formula below holds only for a unit axis, hence the division by the length.
  x /= len;
  y /= len;
  z /= len;
  double a = angle * kPi / 180;
  double c = std::cos(a);
  double s = std::sin(a);
  double t = 1 - c;
  Matrix e;
  // Axis-angle rotation laid out for row vectors: row i is the image of axis i. With 90 degrees
  // about z, c = 0 and s = 1, so row 0 becomes (0, 1, 0) and x turns into y.
  e.m[0][0] = t * x * x + c;
  e.m[0][1] = t * x * y + s * z;
  e.m[0][2] = t * x * z - s * y;
  e.m[1][0] = t * x * y - s * z;
  e.m[1][1] = t * y * y + c;
  e.m[1][2] = t * y * z + s * x;
  e.m[2][0] = t * x * z + s * y;
  e.m[2][1] = t * y * z - s * x;
  e.m[2][2] = t * z * z + c;
  premultiply(*this, e);
  return *this;
}

Matrix& Matrix::skew(double angle, double dx1, double dy1, double dz1, double dx2, double dy2, double dz2) {
  Point a(dx1, dy1, dz1);
  Point b(dx2, dy2, dz2);
  if (length(a) < kTiny || length(b) < kTiny) {
    error(16, kSeverityError, "skew basis vectors must be non-zero");
    return *this;
  }
  // Unit vectors make the dot products below plain cosines and make lc the sine of the angle
  // between A and B.
  a = normalize(a);
  b = normalize(b);
  Point c = b ^ a;
  double lc = length(c);
  if (lc < kTiny) {
    error(16, kSeverityError, "skew basis vectors must non-colinear");
    return *this;
  }
  // A turned by the angle toward B within their plane.
  Matrix r;
  // c is B x A, so a positive rotation about it would turn B toward A; the minus sign turns A
  // toward B instead.
  r.rotate(-angle, c.x, c.y, c.z);
  Point d = a;
  vtransform(d, r);
  // Compares cosines: the turn must stop short of B, since at B itself the shear would be
  // infinite. With A and B at 90 degrees, 45 passes (0.707 against 0) and 90 is refused.
  if (dot(a, d) < dot(a, b) + kTiny) {
    error(11, kSeverityError, "invalid skew angle");
    return *this;
  }
  // G lies along D at the same distance from the line of B as A; H = G - A
  // is a multiple of B.
  Point g = d * (lc / length(b ^ d));
  Point h = g - a;
  // J is the part of A perpendicular to B, and s = J . A is its squared length. Points on the line
  // of B have no J component and so stay fixed under the shear.
  Point j = c ^ b;
  double s = dot(j, a);
  double bv[3] = {b.x, b.y, b.z};
  double hv[3] = {h.x, h.y, h.z};
  double jv[3] = {j.x, j.y, j.z};
  int i;
  if (std::fabs(b.x) > std::fabs(b.y) && std::fabs(b.x) > std::fabs(b.z))
    i = 0;
  else if (std::fabs(b.y) > std::fabs(b.x) && std::fabs(b.y) > std::fabs(b.z))
    i = 1;
  else
    i = 2;
  double k = hv[i] / (s * bv[i]);
  Matrix e;
  // Identity plus a multiple of the outer product of J and B, which moves a point along B in
  // proportion to its J component. For A = (0, 1, 0), B = (1, 0, 0) and 45 degrees, G = (1, 1, 0),
  // H = (1, 0, 0), J = (0, 1, 0), and the only change is e[1][0] = 1, so A lands on G.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) e.m[row][col] = (row == col ? 1.0 : 0.0) + k * jv[row] * bv[col];
  premultiply(*this, e);
  return *this;
}

Matrix& Matrix::perspective(double fov) {
  // Dividing by 360 rather than 180 also halves the angle: t is the tangent of half the field of
  // view.
  double t = std::tan(fov * kPi / 360);
  Matrix e;
  // Gives w = t * z and z' = t * z - t, so after the division depth is 1 - 1/z: 0 at z = 1 and
  // nearing 1 far away. With fov = 90, t = 1 and (2, 0, 4) goes to (0.5, 0, 0.75).
  e.m[2][2] = t;
  e.m[2][3] = t;
  e.m[3][2] = -t;
  e.m[3][3] = 0;
  premultiply(*this, e);
  return *this;
}

Matrix& Matrix::zmap(double near, double far) {
  if (near > far) {
    double t = near;
    near = far;
    far = t;
  }
  double r = 1 / (far - near);
  Matrix e;
  // For near = 1 and far = 5, r = 0.25 and the offset is -0.25, so z = 3 gives 0.5.
  e.m[2][2] = r;
  e.m[3][2] = -near * r;
  premultiply(*this, e);
  return *this;
}

Matrix& Matrix::map(double left, double right, double bottom, double top, TsyLong xres, TsyLong yres) {
  if (std::fabs(right - left) < kTiny || std::fabs(top - bottom) < kTiny) {
    error(3, kSeverityError, "screen space must have non-zero width and height");
    return *this;
  }
  double sx = xres / (right - left);
  // Negative when top is above bottom, because raster y grows downward. For a window of -1 to 1
  // both ways at 640 by 480, sx = 320, sy = -240 and the offsets are 320 and 240, so y = 1 gives 0
  // and y = -1 gives 480.
  double sy = yres / (bottom - top);
  Matrix e;
  e.m[0][0] = sx;
  e.m[1][1] = sy;
  e.m[3][0] = -left * sx;
  e.m[3][1] = yres - bottom * sy;
  premultiply(*this, e);
  return *this;
}

Matrix& Matrix::operator*=(Matrix const& b) {
  *this = *this * b;
  return *this;
}

Matrix operator*(Matrix const& a, Matrix const& b) {
  // The product is built in a local, so the result may be assigned to either operand, as
  // premultiply and operator*= do. Under row vectors a acts first, then b.
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

Point& Point::operator*=(Matrix const& m) {
  *this = *this * m;
  return *this;
}

Pointw& Pointw::operator*=(Matrix const& m) {
  *this = *this * m;
  return *this;
}

// Transforms the eight corners and takes their extremes, since a rotation can make any corner the
// outermost one. Turning x 0..1, y 0..2 by 90 degrees about z gives x -2..0, y 0..1. An unset box
// comes back unchanged.
Bound operator*(Bound const& b, Matrix const& m) {
  if (!b.set) return b;
  double xs[2] = {b.xmin, b.xmax};
  double ys[2] = {b.ymin, b.ymax};
  double zs[2] = {b.zmin, b.zmax};
  Bound r;
  bool first = true;
  for (double x : xs)
    for (double y : ys)
      for (double z : zs) {
        Point p = Point(x, y, z) * m;
        // The first corner seeds both ends of each range, so the result doesn't depend on what a
        // default Bound holds.
        if (first) {
          r = Bound(p.x, p.x, p.y, p.y, p.z, p.z);
          first = false;
          continue;
        }
        if (p.x < r.xmin) r.xmin = p.x;
        if (p.x > r.xmax) r.xmax = p.x;
        if (p.y < r.ymin) r.ymin = p.y;
        if (p.y > r.ymax) r.ymax = p.y;
        if (p.z < r.zmin) r.zmin = p.z;
        if (p.z > r.zmax) r.zmax = p.z;
      }
  return r;
}

Bound& Bound::operator*=(Matrix const& m) {
  *this = *this * m;
  return *this;
}

// As for Bound, but with 16 corners: w has a range of its own and no division takes place.
Boundw operator*(Boundw const& b, Matrix const& m) {
  if (!b.set) return b;
  double xs[2] = {b.xmin, b.xmax};
  double ys[2] = {b.ymin, b.ymax};
  double zs[2] = {b.zmin, b.zmax};
  double ws[2] = {b.wmin, b.wmax};
  Boundw r;
  bool first = true;
  for (double x : xs)
    for (double y : ys)
      for (double z : zs)
        for (double w : ws) {
          Pointw p = Pointw(x, y, z, w) * m;
          if (first) {
            r = Boundw(p.x, p.x, p.y, p.y, p.z, p.z, p.w, p.w);
            first = false;
            continue;
          }
          if (p.x < r.xmin) r.xmin = p.x;
          if (p.x > r.xmax) r.xmax = p.x;
          if (p.y < r.ymin) r.ymin = p.y;
          if (p.y > r.ymax) r.ymax = p.y;
          if (p.z < r.zmin) r.zmin = p.z;
          if (p.z > r.zmax) r.zmax = p.z;
          if (p.w < r.wmin) r.wmin = p.w;
          if (p.w > r.wmax) r.wmax = p.w;
        }
  return r;
}

Boundw& Boundw::operator*=(Matrix const& m) {
  *this = *this * m;
  return *this;
}

// The cofactor matrix equals the inverse transpose times the determinant, so no inversion can fail
// here, but lengths change and a mirroring matrix reverses the sign. Under scale(2, 1, 1) the
// normal (1, 1, 0) becomes (1, 2, 0), still perpendicular to the stretched surface.
void ntransform(Point& n, Matrix const& m) { vtransform(n, invtranspose(m)); }

// p must point to at least four points and row must be 0 to 3; neither is checked.
Point weight(Matrix const& m, unsigned short row, Point const* p) {
  Point r(0, 0, 0);
  for (int j = 0; j < 4; ++j) r += m.m[row][j] * p[j];
  return r;
}

double determinant(Matrix const& m) {
  double const(*a)[4] = m.m;
  double d = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
             a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  return d * a[3][3];
}

Matrix* invert(Matrix* m) {
  if (!m) return nullptr;
  // Elimination runs on the copy while *m, reset to the identity, receives the same row operations
  // and ends up as the inverse.
  Matrix a(*m);
  *m = Matrix();
  double(*b)[4] = m->m;
  for (int i = 0; i < 4; ++i) {
    int pivot = i;
    // Taking the largest remaining entry limits rounding error and gets past a zero on the
    // diagonal, as in a matrix that swaps x and y.
    for (int r = i + 1; r < 4; ++r)
      if (std::fabs(a.m[r][i]) > std::fabs(a.m[pivot][i])) pivot = r;
    if (pivot != i)
      for (int j = 0; j < 4; ++j) {
        std::swap(a.m[i][j], a.m[pivot][j]);
        std::swap(b[i][j], b[pivot][j]);
      }
    // Saved first, because the loop below turns a.m[i][i] itself into 1 partway along the row; f
    // further down is saved for the same reason.
    double p = a.m[i][i];
    if (p > -kTiny && p < kTiny) {
      error(16, kSeverityError, "cannot invert a singular Matrix");
      return nullptr;
    }
    for (int j = 0; j < 4; ++j) {
      a.m[i][j] /= p;
      b[i][j] /= p;
    }
    for (int r = 0; r < 4; ++r) {
      if (r == i) continue;
      double f = a.m[r][i];
      for (int j = 0; j < 4; ++j) {
        a.m[r][j] -= f * a.m[i][j];
        b[r][j] -= f * b[i][j];
      }
    }
  }
  return m;
}

Matrix transpose(Matrix const& m) {
  Matrix r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  return r;
}

Matrix invtranspose(Matrix const& m) {
  double const(*a)[4] = m.m;
  // Row 3 and column 3 keep their identity values, so translation and projection don't enter the
  // result.
  Matrix r;
  r.m[0][0] = a[1][1] * a[2][2] - a[1][2] * a[2][1];
  r.m[0][1] = -(a[1][0] * a[2][2] - a[1][2] * a[2][0]);
  r.m[0][2] = a[1][0] * a[2][1] - a[1][1] * a[2][0];
  r.m[1][0] = -(a[0][1] * a[2][2] - a[0][2] * a[2][1]);
  r.m[1][1] = a[0][0] * a[2][2] - a[0][2] * a[2][0];
  r.m[1][2] = -(a[0][0] * a[2][1] - a[0][1] * a[2][0]);
  r.m[2][0] = a[0][1] * a[1][2] - a[0][2] * a[1][1];
  r.m[2][1] = -(a[0][0] * a[1][2] - a[0][2] * a[1][0]);
  r.m[2][2] = a[0][0] * a[1][1] - a[0][1] * a[1][0];
  return r;
}

std::ostream& operator<<(std::ostream& os, Matrix const& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      if (i || j) os << ' ';
      os << m.m[i][j];
    }
  return os;
}

// ---------------------------------------------------------------- Transform

Transform::Transform() : fRefCount(0), fDirty(false), fMatrix(), fHandedness(0) {}

Transform::Transform(Transform const& t)
    : fRefCount(0), fDirty(t.fDirty), fMatrix(t.fMatrix), fHandedness(t.fHandedness) {}

Transform& Transform::operator=(Transform const& t) {
  if (this != &t) {
    fRefCount = 0;
    fDirty = t.fDirty;
    fMatrix = t.fMatrix;
    fHandedness = t.fHandedness;
  }
  return *this;
}

Transform& Transform::init() {
  fMatrix = Matrix();
  fDirty = true;
  return *this;
}

// A snapshot of the sign at the time of the call: later edits to fMatrix, and init too, leave
// fHandedness as it was. A mirror such as scale(-1, 1, 1) has determinant -1 and gives kOrientRH.
void Transform::setHandedness() { fHandedness = determinant(fMatrix) < 0 ? kOrientRH : kOrientLH; }

int operator==(Transform const& a, Transform const& b) { return &a == &b ? 1 : 0; }

// A new Transform starts at count 0, so its creator must also call this to become a holder.
void ref(Transform* t) {
  if (t) ++t->fRefCount;
}

// The transform must come from new. Only the pointer passed in is cleared, and only on deletion;
// while other holders remain it keeps its value, and the caller must stop using it.
void unref(Transform*& t) {
  if (!t || t->fRefCount == 0) return;
  if (--t->fRefCount == 0) {
    delete t;
    t = nullptr;
  }
}

// ---------------------------------------------------------------- Space

namespace {

struct SpaceEntry {
  Space fSpace;
  SpaceEntry* fNext;
};

// Tokens that agree modulo 17 share a chain: 60 and 77 both fall in bucket 9.
constexpr int kSpaceBuckets = 17;
// Created at the first markSpace and kept until the process ends.
SpaceEntry* gSpaceTable[kSpaceBuckets] = {nullptr};

SpaceEntry* findSpace(uint32_t token) {
  for (SpaceEntry* e = gSpaceTable[token % kSpaceBuckets]; e; e = e->fNext)
    if (e->fSpace.fToken == token) return e;
  return nullptr;
}

// Relies on the standard tokens forming one unbroken run from kSpaceRaster to kSpaceCurrent.
bool isStandardSpace(uint32_t token) { return token >= kSpaceRaster && token <= kSpaceCurrent; }

Matrix const& currentMatrix() { return gTransform ? gTransform->fMatrix : gIdentity(); }

}  // namespace

void Space::clip(double near, double far) {
  fNClip = near;
  fFClip = far;
}

void markSpace(uint32_t token) {
  if (isStandardSpace(token)) {
    error(11, kSeverityError, "cannot redefine standard coordinate system %ld", static_cast<long>(token));
    return;
  }
  if (SpaceEntry* e = findSpace(token)) {
    // Overwritten in place, so a token keeps a single entry and references obtained earlier from
    // spaceMatrix show the new matrix.
    e->fSpace.fMatrix = currentMatrix();
    return;
  }
  // The current matrix is copied, so later changes to gTransform don't move the marked space. If
  // allocation fails, the token stays unknown.
  SpaceEntry* e = new (std::nothrow) SpaceEntry{Space(token, currentMatrix()), nullptr};
  if (!e) {
    noteOutOfMemory();
    return;
  }
  SpaceEntry*& head = gSpaceTable[token % kSpaceBuckets];
  e->fNext = head;
  head = e;
}

TsyLong spaceLevel(uint32_t token) {
  switch (token) {
    case kSpaceRaster:
      return kLevelRaster;
    case kSpaceImage:
      return kLevelImage;
    case kSpaceEye:
    case kSpaceCurrent:
      return kLevelEye;
    case kSpaceWorld:
    // Model, shader and marked spaces share the world level because the matrix of each leads
    // straight to the camera.
    case kSpaceModel:
    case kSpaceShader:
      return kLevelWorld;
    default:
      break;
  }
  if (findSpace(token)) return kLevelWorld;
  error(11, kSeverityError, "unknown coordinate space %ld", static_cast<long>(token));
  return -1;
}

Matrix const& spaceMatrix(uint32_t token) {
  switch (token) {
    case kSpaceRaster:
      // Raster is the lowest level, so there is no further step to take.
      return gIdentity();
    case kSpaceImage:
      return gScreenToRaster;
    case kSpaceEye:
    case kSpaceCurrent:
      return gCameraToScreen;
    case kSpaceWorld:
      return gWorldToCamera;
    case kSpaceModel:
      return currentMatrix();
    case kSpaceShader:
      error(3, kSeverityError, "shader space matrix unknown");
      break;
    default:
      break;
  }
  if (SpaceEntry* e = findSpace(token)) return e->fSpace.fMatrix;
  error(3, kSeverityError, "unknown coordinate space %ld", static_cast<long>(token));
  return gIdentity();
}

namespace {

// The chain from fromLevel - 1 down to toLevel + 1, applied to full and
// depth. Between the eye and screen levels the depth matrix takes the
// mapping of the clipping range to [0, 1] in place of the projection.
void chainDown(TsyLong from, TsyLong to, Matrix& full, Matrix& depth) {
  // Starts one below from, as the caller has already seeded both matrices with the step out of
  // that level. From world to raster the loop applies levels 2 and 1.
  for (TsyLong l = from - 1; l > to; --l) {
    // Level l is turned into a token by offset (1 is image, 2 is eye), so the order of those
    // tokens must match the order of the levels.
    Matrix const& step = spaceMatrix(kSpaceRaster + static_cast<uint32_t>(l));
    full = full * step;
    if (l == kLevelEye) {
      Matrix z;
      z.zmap(Space::fNClip, Space::fFClip);
      depth = depth * z;
    } else {
      depth = depth * step;
    }
  }
}

}  // namespace

// Going down multiplies the steps; going up builds the downward chain from the target and inverts
// it. On 0 the outputs must not be used, since full may be partly eliminated.
int spaceToSpace(TsyLong fromLevel, Matrix const& fromMatrix, TsyLong toLevel, Matrix const& toMatrix,
                 Matrix& full, Matrix& depth) {
  if (fromLevel > toLevel) {
    full = fromMatrix;
    depth = fromMatrix;
    chainDown(fromLevel, toLevel, full, depth);
    return 1;
  }
  if (fromLevel < toLevel) {
    full = toMatrix;
    depth = toMatrix;
    Matrix unusedDepth;
    chainDown(toLevel, fromLevel, full, unusedDepth);
    if (!invert(&full)) return 0;
    // Going up, depth travels with x and y through the inverted chain.
    depth = full;
    return 1;
  }
  // Two world-level spaces meet at the camera: down through the first, back up through the inverse
  // of the second. If they translate z by 5 and by 2, the result translates by 3. At other equal
  // levels the outputs are not written, which is why callers pass identities.
  if (fromLevel == kLevelWorld) {
    Matrix t(toMatrix);
    if (!invert(&t)) return 0;
    full = fromMatrix * t;
    depth = full;
  }
  return 1;
}

// A failed inversion returns p unchanged, so the caller can't tell it from an identity mapping by
// the result alone.
Point projectPoint(TsyLong fromLevel, Matrix const& fromMatrix, TsyLong toLevel, Matrix const& toMatrix,
                   Point const& p) {
  Matrix full, depth;
  if (!spaceToSpace(fromLevel, fromMatrix, toLevel, toMatrix, full, depth)) return p;
  Point d = p * depth;
  Point f = p * full;
  return Point(f.x, f.y, d.z);
}

// Uses just the upper 3x3 of both matrices: translation has no effect on a direction and there is
// no division by w.
Point projectVector(TsyLong fromLevel, Matrix const& fromMatrix, TsyLong toLevel, Matrix const& toMatrix,
                    Point const& v) {
  Matrix full, depth;
  if (!spaceToSpace(fromLevel, fromMatrix, toLevel, toMatrix, full, depth)) return v;
  Point d = v;
  Point f = v;
  vtransform(d, depth);
  vtransform(f, full);
  return Point(f.x, f.y, d.z);
}

// The result is not of unit length in general, because ntransform works with undivided cofactors.
Point projectNormal(TsyLong fromLevel, Matrix const& fromMatrix, TsyLong toLevel, Matrix const& toMatrix,
                    Point const& n) {
  Matrix full, depth;
  if (!spaceToSpace(fromLevel, fromMatrix, toLevel, toMatrix, full, depth)) return n;
  Point d = n;
  Point f = n;
  ntransform(d, depth);
  ntransform(f, full);
  return Point(f.x, f.y, d.z);
}

double (*projectPoints(uint32_t fromToken, uint32_t toToken, TsyLong n, double (*pts)[3]))[3] {
  TsyLong fromLevel = spaceLevel(fromToken);
  TsyLong toLevel = spaceLevel(toToken);
  // Tested before spaceMatrix is called, because that function answers an unknown token with the
  // identity instead of failing.
  if (fromLevel < 0 || toLevel < 0) return nullptr;
  Matrix full, depth;
  // The matrices are built once for the whole array, so the cost of the chain doesn't grow with n.
  if (!spaceToSpace(fromLevel, spaceMatrix(fromToken), toLevel, spaceMatrix(toToken), full, depth)) return nullptr;
  if (!pts) return nullptr;
  for (TsyLong i = 0; i < n; ++i) {
    Point p(pts[i]);
    // Both products are taken from the original point before its slot is overwritten.
    Point d = p * depth;
    Point f = p * full;
    pts[i][0] = f.x;
    pts[i][1] = f.y;
    pts[i][2] = d.z;
  }
  return pts;
}
