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

void BicubicPatch::loadCoefficients() const {
  if (gPatchCoeffOwner == this) return;
  gPatchCoeffOwner = this;
  Matrix const& Mu = attrib()->fUBasis;
  Point G[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) G[r][c] = fMesh->open(fRowOffset + r, fColOffset + c);
  coefficients(Mu, G, gPatchCoeff);
  if (fMesh->hasClose()) {
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) G[r][c] = fMesh->close(fRowOffset + r, fColOffset + c);
    coefficients(Mu, G, gPatchCoeffClose);
  }
}

void BicubicPatch::evaluate(Point const (&C)[4][4], double u, double v, Point* P, Point* du,
                            Point* dv) const {
  Matrix const& Mv = attrib()->fVBasis;
  double const su = fUMax - fUMin, sv = fVMax - fVMin;
  u = fUMin + u * su;
  v = fVMin + v * sv;
  Point A[4], B[4];
  for (int r = 0; r < 4; ++r) {
    Point const* c = C[r];
    A[r] = ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
    if (du) B[r] = ((c[0] * (3 * u) + c[1] * 2) * u + c[2]) * su;
  }
  Point const W0 = blend(Mv, 0, A), W1 = blend(Mv, 1, A), W2 = blend(Mv, 2, A),
              W3 = blend(Mv, 3, A);
  if (P) *P = ((W0 * v + W1) * v + W2) * v + W3;
  if (dv) *dv = ((W0 * (3 * v) + W1 * 2) * v + W2) * sv;
  if (du) {
    Point const Z0 = blend(Mv, 0, B), Z1 = blend(Mv, 1, B), Z2 = blend(Mv, 2, B),
                Z3 = blend(Mv, 3, B);
    *du = ((Z0 * v + Z1) * v + Z2) * v + Z3;
  }
}

Pointw BicubicPatch::evalP(double u, double v) const {
  loadCoefficients();
  Point P;
  evaluate(gPatchCoeff, u, v, &P, nullptr, nullptr);
  return Pointw(P, 1);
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
  Point P;
  evaluate(fMesh->hasClose() ? gPatchCoeffClose : gPatchCoeff, u, v, &P, nullptr, nullptr);
  return Pointw(P, 1);
}

void BicubicPatch::evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
  loadCoefficients();
  Point p, pu, pv;
  evaluate(gPatchCoeff, u, v, &p, &pu, &pv);
  P = Pointw(p, 1);
  du = Pointw(pu, 1);
  dv = Pointw(pv, 1);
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
  Matrix const& Mv = attrib()->fVBasis;
  double const su = fUMax - fUMin, sv = fVMax - fVMin;
  double const hu = su / nu, hv = sv / nv;
  loadCoefficients();

  // Along u, each control row's cubic and its scaled derivative.
  Cubic rowA[4];
  Quadratic rowB[4];
  for (int r = 0; r < 4; ++r) {
    Point const* c = gPatchCoeff[r];
    rowA[r].start(c[0], c[1], c[2], c[3], fUMin, hu);
    rowB[r].start(c[0] * (3 * su), c[1] * (2 * su), c[2] * su, fUMin, hu);
  }

  GridVertex** rows = newGridVertices(nu, nv);
  for (int i = 0; i <= nu; ++i) {
    Point const A[4] = {rowA[0].f, rowA[1].f, rowA[2].f, rowA[3].f};
    Point const B[4] = {rowB[0].f, rowB[1].f, rowB[2].f, rowB[3].f};
    Point const W0 = blend(Mv, 0, A), W1 = blend(Mv, 1, A), W2 = blend(Mv, 2, A),
                W3 = blend(Mv, 3, A);
    Point const Z0 = blend(Mv, 0, B), Z1 = blend(Mv, 1, B), Z2 = blend(Mv, 2, B),
                Z3 = blend(Mv, 3, B);
    Cubic P, Pu;
    Quadratic Pv;
    P.start(W0, W1, W2, W3, fVMin, hv);
    Pu.start(Z0, Z1, Z2, Z3, fVMin, hv);
    Pv.start(W0 * (3 * sv), W1 * (2 * sv), W2 * sv, fVMin, hv);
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
  static double const ranges[4][4] = {
      {0, 0.5, 0, 0.5}, {0.5, 1, 0, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 1, 0.5, 1}};
  for (auto const& r : ranges) addPiece(new BicubicPatch(r[0], r[1], r[2], r[3], *this));
}
