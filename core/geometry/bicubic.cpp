// Control meshes and bicubic patches: power-form evaluation through the
// coefficient cache, and the dice by forward differences.
#include "core/geometry/bicubic.h"

#include <algorithm>
#include <cstring>

#include "common/matrix.h"
#include "common/token.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"

Point gPatchCoeff[4][4];
Point gPatchCoeffClose[4][4];
BicubicPatch const* gPatchCoeffOwner = nullptr;

namespace {

// The coefficients C[r][k] = sum over j of M[k][j] G[r][j] of four control
// rows G.
void coefficients(Matrix const& M, Point const (&G)[4][4], Point (&C)[4][4]) {
  for (int r = 0; r < 4; ++r)
    for (int k = 0; k < 4; ++k) C[r][k] = weight(M, static_cast<unsigned short>(k), G[r]);
}

// The cubic c0 t^3 + c1 t^2 + c2 t + c3 (coefficients c[0], c[s], c[2s],
// c[3s]) rewritten in x with t = a + h x.
void rescale(Point* c, int stride, double a, double h) {
  Point& c0 = c[0];
  Point& c1 = c[stride];
  Point& c2 = c[2 * stride];
  Point& c3 = c[3 * stride];
  Point const k0 = c0 * (h * h * h);
  Point const k1 = (c0 * (3 * a) + c1) * (h * h);
  Point const k2 = (c0 * (3 * a * a) + c1 * (2 * a) + c2) * h;
  Point const k3 = ((c0 * a + c1) * a + c2) * a + c3;
  c0 = k0;
  c1 = k1;
  c2 = k2;
  c3 = k3;
}

// The position at (u, v) of a power form K (rows cubics in u, their values
// the coefficients of the cubic in v), component by component.
// (Point coefficients, or Pointw ones carried to camera space.)
template <class P>
inline double valueOf(P const (&K)[4][4], double P::*c, double u, double v) {
  double a[4];
  for (int k = 0; k < 4; ++k) {
    P const* q = K[k];
    a[k] = ((q[0].*c * u + q[1].*c) * u + q[2].*c) * u + q[3].*c;
  }
  return ((a[0] * v + a[1]) * v + a[2]) * v + a[3];
}

inline Point position(Point const (&K)[4][4], double u, double v) {
  return Point(valueOf(K, &Point::x, u, v), valueOf(K, &Point::y, u, v),
               valueOf(K, &Point::z, u, v));
}

// Sum over r of M[k][r] a[r].
inline Point blend(Matrix const& M, int k, Point const (&a)[4]) {
  double const* m = M.m[k];
  return Point(m[0] * a[0].x + m[1] * a[1].x + m[2] * a[2].x + m[3] * a[3].x,
               m[0] * a[0].y + m[1] * a[1].y + m[2] * a[2].y + m[3] * a[3].y,
               m[0] * a[0].z + m[1] * a[1].z + m[2] * a[2].z + m[3] * a[3].z);
}

// Forward differences of a cubic a t^3 + b t^2 + c t + d from t0 in steps
// of h: one addition per term and step.
struct Cubic {
  Point f, d1, d2, d3;
  void start(Point const& a, Point const& b, Point const& c, Point const& d, double t0,
             double h) {
    f = ((a * t0 + b) * t0 + c) * t0 + d;
    d1 = a * (3 * t0 * t0 * h + 3 * t0 * h * h + h * h * h) + b * (2 * t0 * h + h * h) + c * h;
    d2 = a * (6 * t0 * h * h + 6 * h * h * h) + b * (2 * h * h);
    d3 = a * (6 * h * h * h);
  }
  void step() {
    f += d1;
    d1 += d2;
    d2 += d3;
  }
};

// The same for a quadratic a t^2 + b t + c.
struct Quadratic {
  Point f, d1, d2;
  void start(Point const& a, Point const& b, Point const& c, double t0, double h) {
    f = (a * t0 + b) * t0 + c;
    d1 = a * (2 * t0 * h + h * h) + b * h;
    d2 = a * (2 * h * h);
  }
  void step() {
    f += d1;
    d1 += d2;
  }
};

}  // namespace

Point bicubicPoint(Matrix const& Mu, Matrix const& Mv, Point const (&G)[4][4], double u,
                   double v) {
  Point C[4][4];
  coefficients(Mu, G, C);
  Point A[4];
  for (int r = 0; r < 4; ++r) A[r] = ((C[r][0] * u + C[r][1]) * u + C[r][2]) * u + C[r][3];
  return ((blend(Mv, 0, A) * v + blend(Mv, 1, A)) * v + blend(Mv, 2, A)) * v + blend(Mv, 3, A);
}

// ---------------------------------------------------------------------------
// ControlMesh

ControlMesh::ControlMesh(uint32_t nu, uint32_t nv, Point const* points)
    : fNu(nu), fNv(nv), fOpen(new Point[static_cast<size_t>(nu) * nv]), fClose(nullptr),
      fCount(0) {
  std::copy(points, points + static_cast<size_t>(nu) * nv, fOpen);
}

ControlMesh::~ControlMesh() {
  delete[] fOpen;
  delete[] fClose;
}

void ControlMesh::setClose(Point const* points) {
  size_t const n = static_cast<size_t>(fNu) * fNv;
  if (!fClose) fClose = new Point[n];
  std::copy(points, points + n, fClose);
}

// ---------------------------------------------------------------------------
// BicubicPatch

BicubicPatch::BicubicPatch(TsyLong n, unsigned const* tokens, void* const* values)
    : Patch(), fUMin(0), fUMax(1), fVMin(0), fVMax(1), fRowOffset(0), fColOffset(0) {
  fArgs.init(n, tokens, values, 4, 1, 16);
  Point points[16];
  readPoints(fArgs, points);
  fMesh = new ControlMesh(4, 4, points);
  fMesh->take();
}

BicubicPatch::BicubicPatch(double a, double b, double c, double d, BicubicPatch const& parent)
    : Patch(parent),
      fUMin(parent.fUMin + a * (parent.fUMax - parent.fUMin)),
      fUMax(parent.fUMin + b * (parent.fUMax - parent.fUMin)),
      fVMin(parent.fVMin + c * (parent.fVMax - parent.fVMin)),
      fVMax(parent.fVMin + d * (parent.fVMax - parent.fVMin)),
      fRowOffset(parent.fRowOffset),
      fColOffset(parent.fColOffset),
      fMesh(parent.fMesh) {
  fMesh->take();
  fArgs.split(a, b, c, d, parent.fArgs);
  // The window narrows linearly, and the dice steps evenly across it.
  narrowRange(a, b, c, d);
}

BicubicPatch::BicubicPatch(BicubicPatch const& other)
    : Patch(other),
      fUMin(other.fUMin),
      fUMax(other.fUMax),
      fVMin(other.fVMin),
      fVMax(other.fVMax),
      fRowOffset(other.fRowOffset),
      fColOffset(other.fColOffset),
      fMesh(other.fMesh) {
  fMesh->take();
  fArgs.init(other.fArgs);
}

BicubicPatch::BicubicPatch(Primitive const& patchMesh, ControlMesh* mesh, uint32_t row,
                           uint32_t column)
    : Patch(patchMesh),
      fUMin(0),
      fUMax(1),
      fVMin(0),
      fVMax(1),
      fRowOffset(row),
      fColOffset(column),
      fMesh(mesh) {
  fMesh->take();
}

BicubicPatch::~BicubicPatch() {
  // A later patch at this address must not find these coefficients.
  if (gPatchCoeffOwner == this) gPatchCoeffOwner = nullptr;
  ControlMesh::release(fMesh);
}

bool BicubicPatch::readPoints(ArgList& list, Point points[16]) {
  if (ArgAssoc const* e = list.find(kTokPoint)) {
    if (e->count() < 16) return false;
    std::memcpy(static_cast<void*>(points), e->values(), 16 * sizeof(Point));
    list.detach(kTokPoint);
    return true;
  }
  if (ArgAssoc const* e = list.find(kTokPointw)) {
    if (e->count() < 16) return false;
    Pointw const* p = static_cast<Pointw const*>(e->values());
    for (int k = 0; k < 16; ++k) points[k] = Point(p[k]);
    list.detach(kTokPointw);
    return true;
  }
  if (ArgAssoc const* e = list.find(kTokHeight)) {
    if (e->count() < 16) return false;
    double const* z = static_cast<double const*>(e->values());
    double const h = 0.3333333333333333;
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) points[4 * j + i] = Point(i * h, j * h, z[4 * j + i]);
    list.detach(kTokHeight);
    return true;
  }
  return false;
}

void BicubicPatch::setClose(TsyLong n, unsigned const* tokens, void* const* values) {
  ArgList list(n, tokens, values, 4, 1, 16);
  Point points[16];
  if (!readPoints(list, points)) return;
  fMesh->setClose(points);
  if (gPatchCoeffOwner == this) gPatchCoeffOwner = nullptr;
}

void BicubicPatch::powerForm(bool close, Point (&K)[4][4]) const {
  double const (*Mu)[4] = attrib()->fUBasis.m;
  double const (*Mv)[4] = attrib()->fVBasis.m;
  Point G[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      G[r][c] = close ? fMesh->close(fRowOffset + r, fColOffset + c)
                      : fMesh->open(fRowOffset + r, fColOffset + c);
  // K = Mv G Mu^T component by component: K[k][l] is the coefficient of
  // v'^(3 - k) u'^(3 - l); then u' and v' in the patch's own parameters.
  for (double Point::*m : {&Point::x, &Point::y, &Point::z}) {
    double C[4][4];  // C[r][l] = sum over j of Mu[l][j] G[r][j]
    for (int r = 0; r < 4; ++r)
      for (int l = 0; l < 4; ++l)
        C[r][l] = Mu[l][0] * (G[r][0].*m) + Mu[l][1] * (G[r][1].*m) + Mu[l][2] * (G[r][2].*m) +
                  Mu[l][3] * (G[r][3].*m);
    for (int k = 0; k < 4; ++k)
      for (int l = 0; l < 4; ++l)
        K[k][l].*m = Mv[k][0] * C[0][l] + Mv[k][1] * C[1][l] + Mv[k][2] * C[2][l] +
                     Mv[k][3] * C[3][l];
  }
  for (int k = 0; k < 4; ++k) rescale(K[k], 1, fUMin, fUMax - fUMin);
  for (int l = 0; l < 4; ++l) rescale(&K[0][l], 4, fVMin, fVMax - fVMin);
}

void BicubicPatch::loadCoefficients() const {
  if (gPatchCoeffOwner == this) return;
  gPatchCoeffOwner = this;
  powerForm(false, gPatchCoeff);
  if (fMesh->hasClose()) powerForm(true, gPatchCoeffClose);
}

namespace {

// One component of the position and both derivatives of a power form.
inline void allOf(Point const (&K)[4][4], double Point::*c, double u, double v, double& P,
                  double& du, double& dv) {
  double a[4], b[4];
  for (int k = 0; k < 4; ++k) {
    Point const* q = K[k];
    double const c0 = q[0].*c, c1 = q[1].*c, c2 = q[2].*c, c3 = q[3].*c;
    a[k] = ((c0 * u + c1) * u + c2) * u + c3;
    b[k] = (3 * c0 * u + 2 * c1) * u + c2;
  }
  P = ((a[0] * v + a[1]) * v + a[2]) * v + a[3];
  dv = (3 * a[0] * v + 2 * a[1]) * v + a[2];
  du = ((b[0] * v + b[1]) * v + b[2]) * v + b[3];
}

}  // namespace

void BicubicPatch::evaluate(Point const (&K)[4][4], double u, double v, Point* P, Point* du,
                            Point* dv) {
  Point p, pu, pv;
  allOf(K, &Point::x, u, v, p.x, pu.x, pv.x);
  allOf(K, &Point::y, u, v, p.y, pu.y, pv.y);
  allOf(K, &Point::z, u, v, p.z, pu.z, pv.z);
  if (P) *P = p;
  if (du) *du = pu;
  if (dv) *dv = pv;
}

Pointw BicubicPatch::evalP(double u, double v) const {
  loadCoefficients();
  return Pointw(position(gPatchCoeff, u, v), 1);
}

Pointw BicubicPatch::evalDu(double u, double v) const {
  loadCoefficients();
  Point du;
  evaluate(gPatchCoeff, u, v, nullptr, &du, nullptr);
  return Pointw(du, 1);
}

Pointw BicubicPatch::evalDv(double u, double v) const {
  loadCoefficients();
  Point dv;
  evaluate(gPatchCoeff, u, v, nullptr, nullptr, &dv);
  return Pointw(dv, 1);
}

Pointw BicubicPatch::evalPClose(double u, double v) const {
  loadCoefficients();
  return Pointw(position(fMesh->hasClose() ? gPatchCoeffClose : gPatchCoeff, u, v), 1);
}

void BicubicPatch::evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
  loadCoefficients();
  Point p, pu, pv;
  evaluate(gPatchCoeff, u, v, &p, &pu, &pv);
  P = Pointw(p, 1);
  du = Pointw(pu, 1);
  dv = Pointw(pv, 1);
}

namespace {

// A power form carried to camera space by M: the homogeneous coefficients
// of (P, 1) M, which is linear in the coefficients but for the constant
// term's 1.
void cameraForm(Point const (&K)[4][4], Matrix const& M, Pointw (&C)[4][4]) {
  double const (*m)[4] = M.m;
  for (int k = 0; k < 4; ++k)
    for (int l = 0; l < 4; ++l) {
      Point const& p = K[k][l];
      double const one = (k == 3 && l == 3) ? 1.0 : 0.0;
      C[k][l] = Pointw(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + one * m[3][0],
                       p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + one * m[3][1],
                       p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + one * m[3][2],
                       p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + one * m[3][3]);
    }
}

inline Pointw valueAt(Pointw const (&C)[4][4], double u, double v) {
  return Pointw(valueOf(C, &Pointw::x, u, v), valueOf(C, &Pointw::y, u, v),
                valueOf(C, &Pointw::z, u, v), valueOf(C, &Pointw::w, u, v));
}

}  // namespace

Boundw BicubicPatch::bound() const {
  // The samples of the sampled bound, each evaluated from the power form
  // already carried to camera space (a point costs two Horner passes and
  // no transform).
  loadCoefficients();
  Matrix const& T = transform()->fMatrix;
  Transform const* close = transformClose();
  bool const moving = fMesh->hasClose();
  bool const second = close || moving;
  Pointw open[4][4], shut[4][4];
  cameraForm(gPatchCoeff, T, open);
  if (second) cameraForm(moving ? gPatchCoeffClose : gPatchCoeff, close ? close->fMatrix : T, shut);
  Boundw b = emptyBound();
  auto sample = [&](double u, double v) {
    widen(b, valueAt(open, u, v));
    if (second) widen(b, valueAt(shut, u, v));
  };
  sampleBound(sample);
  widenByExtent(b);
  return finish(b);
}

short BicubicPatch::diceable(double) {
  double const side = std::min(gOption->fRootGridSize, 256.0);
  return Primitive::diceable(attrib()->fRootShadingRate * side);
}

Grid* BicubicPatch::dice() {
  uint16_t const nu = std::max<uint16_t>(diceU(), 1);
  uint16_t const nv = std::max<uint16_t>(diceV(), 1);
  Matrix const& T = transform()->fMatrix;
  Transform const* Tc = transformClose();
  bool const moving = isMoving() != 0;
  bool const closeT = Tc != nullptr;
  double const hu = 1.0 / nu, hv = 1.0 / nv;
  loadCoefficients();

  // Along u, each row of the power form (a cubic in u) and its derivative.
  Cubic rowA[4];
  Quadratic rowB[4];
  for (int k = 0; k < 4; ++k) {
    Point const* c = gPatchCoeff[k];
    rowA[k].start(c[0], c[1], c[2], c[3], 0, hu);
    rowB[k].start(c[0] * 3, c[1] * 2, c[2], 0, hu);
  }

  GridVertex** rows = newGridVertices(nu, nv);
  for (int i = 0; i <= nu; ++i) {
    // This column's cubics in v: the position, its u derivative and its
    // v derivative (a quadratic).
    Cubic P, Pu;
    Quadratic Pv;
    P.start(rowA[0].f, rowA[1].f, rowA[2].f, rowA[3].f, 0, hv);
    Pu.start(rowB[0].f, rowB[1].f, rowB[2].f, rowB[3].f, 0, hv);
    Pv.start(rowA[0].f * 3, rowA[1].f * 2, rowA[2].f, 0, hv);
    double const u = static_cast<double>(i) / nu;
    for (int j = 0; j <= nv; ++j) {
      GridVertex& vertex = rows[j][i];
      vertex.P = P.f * T;
      if (moving || closeT) {
        Point const pc =
            moving ? Point(evalPClose(u, static_cast<double>(j) / nv)) : P.f;
        vertex.PClose = pc * (closeT ? Tc->fMatrix : T);
      }
      vertex.dPdu = Pu.f;
      vertex.dPdv = Pv.f;
      vtransform(vertex.dPdu, T);
      vtransform(vertex.dPdv, T);
      if (j < nv) {
        P.step();
        Pu.step();
        Pv.step();
      }
    }
    if (i < nu)
      for (int r = 0; r < 4; ++r) {
        rowA[r].step();
        rowB[r].step();
      }
  }
  return new Grid(nu, nv, rows, attrib(), fContext->fTransform, fContext->fSerial, flip(), 0,
                  (moving || closeT) ? 1 : 0, fArgs);
}

void BicubicPatch::split() {
  addTextureCoordinates();
  // Quarters, or halves across the one direction that is too long.
  double const (*ranges)[4];
  int const count = splitRanges(ranges);
  for (int k = 0; k < count; ++k)
    addPiece(new BicubicPatch(ranges[k][0], ranges[k][1], ranges[k][2], ranges[k][3], *this));
}
