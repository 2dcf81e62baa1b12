// Convex polygons, triangles and polygon meshes: the polygon bound, the
// triangle's dicing test and triangular grid, and the splits (triangle
// into four, polygon along a diagonal, mesh into faces).
#include "core/geometry/polygon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/error.h"
#include "common/matrix.h"
#include "common/token.h"
#include "core/state/attrib.h"
#include "core/state/option.h"

namespace {

constexpr TsyLong kCodeInconsistent = 12;

Point* copyPoints(Point const* src, TsyLong n) {
  if (!src || n < 1) return nullptr;
  Point* p = new Point[n];
  std::memcpy(static_cast<void*>(p), src, sizeof(Point) * static_cast<size_t>(n));
  return p;
}

// Moves the values of a point entry of n values out of it; null when the
// entry is not that.
Point* stealPoints(ArgAssoc* entry, TsyLong n) {
  if (!entry || entry->type() != kTypePoint || !entry->fValues ||
      entry->fCount != static_cast<unsigned>(n))
    return nullptr;
  Point* p = static_cast<Point*>(entry->fValues);
  entry->fValues = nullptr;
  entry->fCount = 0;
  return p;
}

Point* zeroPoints(TsyLong n) {
  if (n < 1) return nullptr;
  Point* p = new Point[n];
  for (TsyLong k = 0; k < n; ++k) p[k] = Point(0, 0, 0);
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------
// PolygonBase

PolygonBase::PolygonBase() : Primitive(), fVertexCount(0), fP(nullptr), fClose(nullptr) {}

PolygonBase::PolygonBase(PolygonBase const& other)
    : Primitive(other),
      fVertexCount(other.fVertexCount),
      fP(copyPoints(other.fP, other.fVertexCount)),
      fClose(copyPoints(other.fClose, other.fVertexCount)) {
  fArgs.init(other.fArgs);
}

PolygonBase::PolygonBase(TsyLong n, TsyLong const* index, TsyLong face, PolygonBase const& parent)
    : Primitive(parent), fVertexCount(n), fP(nullptr), fClose(nullptr) {
  fP = new Point[n];
  for (TsyLong k = 0; k < n; ++k) fP[k] = parent.fP[index[k]];
  if (parent.fClose) {
    fClose = new Point[n];
    for (TsyLong k = 0; k < n; ++k) fClose[k] = parent.fClose[index[k]];
  }
  // Each piece takes its own vertices' values and its face's uniform
  // values: a piece's cost stays within its size, whatever the mesh's.
  fArgs.splitFace(n, index, face, parent.fArgs);
}

PolygonBase::PolygonBase(PolygonBase const& parent, TsyLong n)
    : Primitive(parent), fVertexCount(n), fP(n > 0 ? new Point[n] : nullptr), fClose(nullptr) {}

PolygonBase::~PolygonBase() {
  delete[] fP;
  delete[] fClose;
}

Point* PolygonBase::takePositions(ArgList& list, TsyLong n) {
  Point* p = stealPoints(list.find(kTokPoint), n);
  list.detach(kTokPoint);
  return p ? p : zeroPoints(n);
}

Point* PolygonBase::closePositionsOf(TsyLong n, unsigned const* tokens, void* const* values,
                                     unsigned nvary, unsigned nconst, unsigned nvertex) {
  // Only the "point" entry is read: the first one, as a list's find gives.
  for (TsyLong i = 0; tokens && values && i < n; ++i) {
    if (tokens[i] != kTokPoint) continue;
    ArgAssoc entry(kTokPoint, values[i], nvary, nconst, nvertex);
    TsyLong const count = static_cast<TsyLong>(nvertex);
    Point* p = stealPoints(&entry, count);
    return p ? p : zeroPoints(count);
  }
  return zeroPoints(static_cast<TsyLong>(nvertex));
}

TsyLong* PolygonBase::copyCounts(TsyLong const* src, TsyLong n) {
  if (!src || n < 1) return nullptr;
  TsyLong* p = new TsyLong[n];
  std::memcpy(p, src, sizeof(TsyLong) * static_cast<size_t>(n));
  return p;
}

TsyLong PolygonBase::largestIndex(TsyLong const* indices, TsyLong n) {
  TsyLong largest = -1;
  for (TsyLong k = 0; k < n; ++k) largest = std::max(largest, indices[k]);
  return largest;
}

void PolygonBase::replaceClose(Point* close) {
  delete[] fClose;
  fClose = close;
}

Boundw PolygonBase::bound() const {
  Attrib const& attr = *attrib();
  Matrix const& T = transform()->fMatrix;
  Transform const* close = transformClose();
  double const L = gOption->fLensRadius;
  double const F = gOption->fFocalDistance;
  bool const lens = L > 1e-10;
  Boundw b(1e38, -1e38, 1e38, -1e38, 1e38, -1e38, 1e38, -1e38);
  auto widen = [&](double x, double y, double z, double w) {
    double const d = lens ? std::fabs(div((z - F) * L, F)) : 0;
    b.xmin = std::min(b.xmin, x - d);
    b.xmax = std::max(b.xmax, x + d);
    b.ymin = std::min(b.ymin, y - d);
    b.ymax = std::max(b.ymax, y + d);
    b.zmin = std::min(b.zmin, z);
    b.zmax = std::max(b.zmax, z);
    b.wmin = std::min(b.wmin, w);
    b.wmax = std::max(b.wmax, w);
  };
  for (TsyLong k = 0; k < fVertexCount; ++k) {
    Point const p = fP[k] * T;
    widen(p.x, p.y, p.z, 1);
  }
  if (close || fClose) {
    Matrix const& Tc = close ? close->fMatrix : T;
    Point const* src = fClose ? fClose : fP;
    for (TsyLong k = 0; k < fVertexCount; ++k) {
      Pointw const q = Pointw(src[k].x, src[k].y, src[k].z, 1) * Tc;
      widen(q.x, q.y, q.z, q.w);
    }
  }
  b.intersect(attr.fBound * T);
  b.expand(attr.fDisplacementBound);
  return b;
}

// ---------------------------------------------------------------------------
// Triangle

Triangle::Triangle(TsyLong i0, TsyLong i1, TsyLong i2, PolygonBase const& parent, TsyLong face)
    : PolygonBase(3, std::array<TsyLong, 3>{{i0, i1, i2}}.data(), face, parent) {
  if (fArgs.find(kTokSt)) return;
  bool const hasS = fArgs.find(kTokS) != nullptr;
  bool const hasT = fArgs.find(kTokT) != nullptr;
  if (!hasS && !hasT) {
    double const st[6] = {fP[0].x, fP[0].y, fP[1].x, fP[1].y, fP[2].x, fP[2].y};
    fArgs.add(kTokSt, st, 3, 1, 1);
    return;
  }
  if (!hasS) {
    double const s[3] = {fP[0].x, fP[1].x, fP[2].x};
    fArgs.add(kTokS, s, 3, 1, 1);
  }
  if (!hasT) {
    double const t[3] = {fP[0].y, fP[1].y, fP[2].y};
    fArgs.add(kTokT, t, 3, 1, 1);
  }
}

Triangle::Triangle(double ua, double va, double ub, double vb, double uc, double vc,
                   Triangle const& parent)
    : PolygonBase(parent, 3) {
  double const us[3] = {ua, ub, uc};
  double const vs[3] = {va, vb, vc};
  Point const* p = parent.fP;
  for (int k = 0; k < 3; ++k) fP[k] = barylerp(us[k], vs[k], p[0], p[1], p[2]);
  if (Point const* c = parent.fClose) {
    fClose = new Point[3];
    for (int k = 0; k < 3; ++k) fClose[k] = barylerp(us[k], vs[k], c[0], c[1], c[2]);
  }
  fArgs.split(ua, va, ub, vb, uc, vc, parent.fArgs);
}

Pointw Triangle::evalP(double u, double v) const {
  Point const p = fP[0] + u * (fP[1] - fP[0]) + v * (fP[2] - fP[0]);
  return Pointw(p.x, p.y, p.z, 1);
}

Pointw Triangle::evalDu(double, double) const {
  Point const d = fP[1] - fP[0];
  return Pointw(d.x, d.y, d.z, 1);
}

Pointw Triangle::evalDv(double, double) const {
  Point const d = fP[2] - fP[0];
  return Pointw(d.x, d.y, d.z, 1);
}

Pointw Triangle::evalPClose(double u, double v) const {
  Point const* c = fClose ? fClose : fP;
  Point const p = c[0] + u * (c[1] - c[0]) + v * (c[2] - c[0]);
  return Pointw(p.x, p.y, p.z, 1);
}

void balanceTriangleGrid(int& nu, int& nv, double g) {
  if (nu == nv) return;
  // The longer side a and the shorter b.
  bool const uLonger = nu > nv;
  int const a = uLonger ? nu : nv;
  int const b = uLonger ? nv : nu;
  int k = 1;
  if (g > 1) {
    for (;;) {
      if (b >= a / (2 * k)) break;
      k *= 2;
      if (!(k < g)) break;
    }
  }
  int const a2 = (a + k - 1) / k * k;
  int longSide, shortSide;
  if (static_cast<int64_t>(a2) * a2 <= 2 * static_cast<int64_t>(b) * b) {
    longSide = a2;
    shortSide = a2 / k;
  } else {
    longSide = 2 * k * b;
    shortSide = b;
  }
  nu = uLonger ? longSide : shortSide;
  nv = uLonger ? shortSide : longSide;
}

short Triangle::diceable(double maxEdge) {
  Attrib const& attr = *attrib();
  double const g = gOption->fRootGridSize;
  if (maxEdge < 0) maxEdge = attr.fRootShadingRate * g;
  Matrix const M = transform()->fMatrix * gCameraToRaster;
  Point const du = fP[1] - fP[0];
  Point const dv = fP[2] - fP[0];
  double maxU = 0, maxV = 0, maxW = 0;
  double areaMax = 0, areaMin = 1e38;
  StepSkew skew;
  // Past the edge limit a piece goes on only while it is skewed, without
  // jitter (see Primitive::diceable).
  bool past = false;
  double pastU = 0, pastV = 0, pastW = 0;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      double s = (i + (past ? 0.5 : randomUnit())) / 4;
      double t = (j + (past ? 0.5 : randomUnit())) / 4;
      if (s + t > 1) {
        s = 1 - s;
        t = 1 - t;
      }
      Point const p = fP[0] + s * du + t * dv;
      bool front, frontU, frontV;
      RasterXY const rp = rasterXY(p, M, front);
      RasterXY const ru = rasterXY(p + du, M, frontU);
      RasterXY const rv = rasterXY(p + dv, M, frontV);
      double lu = rasterDistance(ru, rp);
      double lv = rasterDistance(rv, rp);
      // The third edge's step, from the same images: it only steers the
      // split.
      double lw = rasterDistance(rv, ru);
      skew.add(ru.x - rp.x, ru.y - rp.y, rv.x - rp.x, rv.y - rp.y, lu, lv);
      // A step that ends behind the eye has no raster length: too long.
      if (!front || !frontU) lu = 1e300;
      if (!front || !frontV) lv = 1e300;
      if (!front || !frontU || !frontV) lw = 1e300;
      if (lw > maxW) maxW = lw;
      if (lu > maxU) maxU = lu;
      if (lv > maxV) maxV = lv;
      if (maxU > maxEdge || maxV > maxEdge) {
        // A skewed piece may be longer (see StepSkew).
        bool const skewed = skew.skewed();
        // Refused here, the piece splits as it would have when it first
        // passed the limit.
        if (!past) {
          pastU = maxU;
          pastV = maxV;
          pastW = maxW;
        }
        if (!skewed || maxU > kSkewedLength * maxEdge || maxV > kSkewedLength * maxEdge) {
          chooseSplit(skewed, pastU, pastV, pastW);
          return 0;
        }
        past = true;
      }
      double const area = lu * lv;
      if (area > areaMax) areaMax = area;
      if (area < areaMin) areaMin = area;
      skew.addLengths(lu, lv);
    }
  }
  double const rate = attr.fRootShadingRate;
  // A skewed image: the shorter direction at the stretched rate.
  double const stretch = skew.stretch(kSkewedLength * g);
  int nu = gridSide(std::ceil((maxU < maxV ? maxU / stretch : maxU) / rate));
  int nv = gridSide(std::ceil((maxU < maxV ? maxV : maxV / stretch) / rate));
  // The rows of a skewed piece's strip need no balancing: its shorter
  // side is already as coarse as its micropolygons may be.
  bool const skewed = skew.skewed();
  if (!skewed) balanceTriangleGrid(nu, nv, g);
  nu = std::min(nu, 65535);
  nv = std::min(nv, 65535);
  if (skew.uneven(areaMin, areaMax) && static_cast<int64_t>(nu) * nv > 16) {
    fApex = kNoApex;
    if (skewed) chooseSplit(true, maxU, maxV, maxW);
    return 0;
  }
  if (skewed) {
    // Longer than one grid's edge: diced when its stretched grid holds
    // no more micropolygons than a square one.
    if ((maxU > maxEdge || maxV > maxEdge) && static_cast<int64_t>(nu) * nv > g * g) {
      chooseSplit(true, maxU, maxV, maxW);
      return 0;
    }
  } else {
    // A long thin triangle whose short edge is the one opposite vertex 0
    // would be diced along both long edges, into a grid of as many rows
    // as columns for the area of a strip: split it instead, into pieces
    // whose first vertex ends the short edge.
    chooseApex(maxU, maxV, maxW);
    if (fApex == 0 && static_cast<int64_t>(nu) * nv > 16) return 0;
  }
  fApex = kNoApex;
  fBisect = kNoApex;
  setDiceSize(static_cast<uint16_t>(nu), static_cast<uint16_t>(nv));
  return 1;
}

void Triangle::chooseSplit(bool skewed, double lu, double lv, double lw) {
  fBisect = kNoApex;
  if (!skewed) {
    chooseApex(lu, lv, lw);
    return;
  }
  fApex = kNoApex;
  // The longest edge in camera space: halving it keeps the pieces' shapes
  // (the longest edge in raster could be one whose far end lies beyond
  // the horizon, and halving that again and again would make pieces ever
  // thinner).
  Matrix const& T = transform()->fMatrix;
  Point const a = fP[0] * T, b = fP[1] * T, c = fP[2] * T;
  double const eu = distance(b, a), ev = distance(c, a), ew = distance(c, b);
  if (ew >= eu && ew >= ev)
    fBisect = 0;
  else if (ev >= eu)
    fBisect = 1;
  else
    fBisect = 2;
}

void Triangle::chooseApex(double lu, double lv, double lw) {
  // Edge 0-1 runs along u, 0-2 along v and 1-2 along v - u; the apex is
  // the vertex opposite the short edge.
  fApex = kNoApex;
  if (2 * lw < lu && 2 * lw < lv) fApex = 0;
  if (2 * lv < lu && 2 * lv < lw) fApex = 1;
  if (2 * lu < lv && 2 * lu < lw) fApex = 2;
}

short Triangle::eyeSplit() {
  // A piece in front of the eye keeps what its dicing test chose. One
  // across the eye plane takes its apex from the camera-space edges
  // (exact for a flat piece): long and thin, it is halved along its
  // length only.
  if (fFlags & kFlagHomogenizable) return 1;
  Matrix const& T = transform()->fMatrix;
  Point const a = fP[0] * T, b = fP[1] * T, c = fP[2] * T;
  fBisect = kNoApex;
  chooseApex(distance(b, a), distance(c, a), distance(c, b));
  return Primitive::eyeSplit();
}

Grid* Triangle::dice() {
  Transform const* T = transform();
  Transform const* Tc = transformClose();
  bool const hasClose = Tc != nullptr;
  bool const moving = fClose != nullptr;
  int const nu = std::max<int>(diceU(), 1);
  int const nv = std::max<int>(diceV(), 1);
  Matrix const& M = T->fMatrix;
  Matrix const& Mc = hasClose ? Tc->fMatrix : M;
  Point const du = fP[1] - fP[0];
  Point const dv = fP[2] - fP[0];
  Point const* c = fClose ? fClose : fP;
  Point const cu = c[1] - c[0];
  Point const cv = c[2] - c[0];
  Point dPdu = du, dPdv = dv;
  vtransform(dPdu, M);
  vtransform(dPdv, M);
  GridVertex** rows =
      newGridVertices(static_cast<uint16_t>(nu), static_cast<uint16_t>(nv));
  for (int j = 0; j <= nv; ++j) {
    int const count =
        j == 0 ? nu + 1
               : nu - static_cast<int>(static_cast<int64_t>(j - 1) * nu / nv) + 1;
    GridVertex* row = rows[j];
    for (int i = 0; i < count; ++i) {
      double u = static_cast<double>(i) / nu;
      double v = static_cast<double>(j) / nv;
      if (u + v > 1) {
        if (nv > nu)
          u = 1 - v;
        else
          v = 1 - u;
      }
      GridVertex& x = row[i];
      x.P = (fP[0] + u * du + v * dv) * M;
      if (moving)
        x.PClose = (c[0] + u * cu + v * cv) * Mc;
      else if (hasClose)
        x.PClose = (fP[0] + u * du + v * dv) * Mc;
      x.dPdu = dPdu;
      x.dPdv = dPdv;
    }
  }
  return new Grid(static_cast<uint16_t>(nu), static_cast<uint16_t>(nv), rows, attrib(),
                  fContext->fTransform, fContext->fSerial, flip(), 1,
                  (hasClose || moving) ? 1 : 0, fArgs);
}

void Triangle::split() {
  // Seen edge-on (a ground plane at the eye's height): nothing of it, nor
  // of any piece, can be drawn.
  if (seenEdgeOn(fP, 3)) return;
  static double const corners[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  if (fBisect != kNoApex) {
    // Skewed: the chosen edge is halved from the vertex opposite, into
    // two pieces whose first vertex is its midpoint. Each keeps the
    // parent's turning sense; a right triangle halved across its
    // hypotenuse gives two right triangles like it, so a square ground
    // plane stays well shaped however often it is halved.
    double const* a = corners[fBisect];
    double const* b = corners[(fBisect + 1) % 3];
    double const* c = corners[(fBisect + 2) % 3];
    double const m[2] = {(b[0] + c[0]) / 2, (b[1] + c[1]) / 2};
    addPiece(new Triangle(m[0], m[1], a[0], a[1], b[0], b[1], *this));
    addPiece(new Triangle(m[0], m[1], c[0], c[1], a[0], a[1], *this));
    return;
  }
  if (fApex != kNoApex) {
    // Long and thin: the two long edges are halved and the short one kept,
    // giving the apex's half-size triangle and the rest of the strip in
    // two (the quarters would halve the short edge too, and their count
    // would grow with the triangle's length).
    double const* a = corners[fApex];
    double const* b = corners[(fApex + 1) % 3];
    double const* c = corners[(fApex + 2) % 3];
    double const ab[2] = {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2};
    double const ac[2] = {(a[0] + c[0]) / 2, (a[1] + c[1]) / 2};
    // Each piece starts at an end of its short edge (the dice runs its u
    // and v along the edges from the first vertex) and keeps the parent's
    // turning sense.
    addPiece(new Triangle(ab[0], ab[1], ac[0], ac[1], a[0], a[1], *this));
    addPiece(new Triangle(b[0], b[1], c[0], c[1], ab[0], ab[1], *this));
    addPiece(new Triangle(ac[0], ac[1], ab[0], ab[1], c[0], c[1], *this));
    return;
  }
  addPiece(new Triangle(0, 0, 0.5, 0, 0, 0.5, *this));
  addPiece(new Triangle(0, 0.5, 0.5, 0.5, 0, 1, *this));
  addPiece(new Triangle(0.5, 0, 1, 0, 0.5, 0.5, *this));
  addPiece(new Triangle(0.5, 0.5, 0, 0.5, 0.5, 0, *this));
}

// ---------------------------------------------------------------------------
// Polygon

int Polygon::verify(TsyLong n, unsigned const* tokens, void* const* values) {
  return ::verify(n, tokens, values, kTokPoint, 0u);
}

Polygon::Polygon(TsyLong nvertices, TsyLong n, unsigned const* tokens, void* const* values)
    : PolygonBase() {
  unsigned const count = static_cast<unsigned>(nvertices);
  fVertexCount = nvertices;
  fArgs.init(n, tokens, values, count, 1, count);
  fP = takePositions(fArgs, nvertices);
}

Polygon::Polygon(TsyLong n, TsyLong const* index, PolygonBase const& parent, TsyLong face)
    : PolygonBase(n, index, face, parent) {}

void Polygon::setClose(TsyLong nvertices, TsyLong n, unsigned const* tokens,
                       void* const* values) {
  if (nvertices != fVertexCount) {
    error(kCodeInconsistent, kSeverityError, "blurred polygon must match in number of vertices");
    return;
  }
  unsigned const count = static_cast<unsigned>(nvertices);
  replaceClose(closePositionsOf(n, tokens, values, count, 1, count));
}

double Polygon::score(TsyLong i, TsyLong j) const {
  TsyLong const n = fVertexCount;
  auto at = [&](TsyLong k) -> Point const& { return fP[((k % n) + n) % n]; };
  Point const d = normalize(at(j) - at(i));
  Point const e = -d;
  double s = dot(normalize(at(i - 1) - at(i)), d);
  s = std::max(s, dot(normalize(at(i + 1) - at(i)), d));
  s = std::max(s, dot(normalize(at(j - 1) - at(j)), e));
  s = std::max(s, dot(normalize(at(j + 1) - at(j)), e));
  return s;
}

void Polygon::diagonal(TsyLong& a, TsyLong& b) const {
  TsyLong const n = fVertexCount;
  TsyLong const h = n / 2;
  TsyLong const o = n % 2;
  double best = 1.0;
  a = 0;
  b = h;
  for (TsyLong i = 0; i < h + o; ++i) {
    double const s = score(i, i + h);
    if (s < best) {
      best = s;
      a = i;
      b = i + h;
    }
    if (o && i + h + 1 < n) {
      double const s1 = score(i, i + h + 1);
      if (s1 < best) {
        best = s1;
        a = i;
        b = i + h + 1;
      }
    }
  }
}

void Polygon::split() {
  TsyLong const n = fVertexCount;
  if (n <= 3) {
    if (n == 3) addPiece(new Triangle(0, 1, 2, *this));
    return;
  }
  TsyLong a, b;
  diagonal(a, b);
  std::vector<TsyLong> index;
  index.reserve(static_cast<size_t>(n));
  auto piece = [&]() {
    TsyLong const m = static_cast<TsyLong>(index.size());
    if (m > 3)
      addPiece(new Polygon(m, index.data(), *this));
    else
      addPiece(new Triangle(index[0], index[1], index[2], *this));
  };
  for (TsyLong k = a; k <= b; ++k) index.push_back(k);
  piece();
  index.clear();
  for (TsyLong k = b; k != a; k = (k + 1) % n) index.push_back(k);
  index.push_back(a);
  piece();
}

// ---------------------------------------------------------------------------
// PolygonMesh

int PolygonMesh::verify(TsyLong n, unsigned const* tokens, void* const* values) {
  return ::verify(n, tokens, values, kTokPoint, 0u);
}

PolygonMesh::PolygonMesh(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                         TsyLong n, unsigned const* tokens, void* const* values)
    : PolygonBase(), fPolygons(npolys), fVerticesPer(copyCounts(nvertices, npolys)),
      fIndices(nullptr), fIndexCount(0) {
  int64_t sum = 0;
  for (TsyLong f = 0; f < npolys; ++f) sum += nvertices[f];
  fIndexCount = static_cast<TsyLong>(sum);
  fIndices = copyCounts(vertices, fIndexCount);
  fVertexCount = largestIndex(fIndices, fIndexCount) + 1;
  unsigned const count = static_cast<unsigned>(fVertexCount);
  fArgs.init(n, tokens, values, count, static_cast<unsigned>(npolys), count);
  fP = takePositions(fArgs, fVertexCount);
}

PolygonMesh::PolygonMesh(PolygonMesh const& other)
    : PolygonBase(other),
      fPolygons(other.fPolygons),
      fVerticesPer(copyCounts(other.fVerticesPer, other.fPolygons)),
      fIndices(copyCounts(other.fIndices, other.fIndexCount)),
      fIndexCount(other.fIndexCount) {}

PolygonMesh::~PolygonMesh() {
  delete[] fVerticesPer;
  delete[] fIndices;
}

void PolygonMesh::setClose(TsyLong npolys, TsyLong const* nvertices, TsyLong const* vertices,
                           TsyLong n, unsigned const* tokens, void* const* values) {
  if (npolys != fPolygons) {
    error(kCodeInconsistent, kSeverityError,
          "blurred polygon mesh must match in number of polygons");
    return;
  }
  for (TsyLong f = 0; f < npolys; ++f) {
    if (nvertices[f] != fVerticesPer[f]) {
      error(kCodeInconsistent, kSeverityError,
            "blurred polygon mesh must match in number of vertices per polygon");
      return;
    }
  }
  // The second request's "point" holds as many positions as its own
  // indices reach; fewer than this mesh's vertices cannot be read.
  if (largestIndex(vertices, fIndexCount) + 1 < fVertexCount) {
    error(kCodeInconsistent, kSeverityError,
          "blurred polygon mesh must match in number of vertices");
    return;
  }
  unsigned const count = static_cast<unsigned>(fVertexCount);
  replaceClose(closePositionsOf(n, tokens, values, count, static_cast<unsigned>(fPolygons), count));
}

void PolygonMesh::split() {
  TsyLong largestFace = 0;
  for (TsyLong f = 0; f < fPolygons; ++f) largestFace = std::max(largestFace, fVerticesPer[f]);
  std::vector<TsyLong> scratch(static_cast<size_t>(largestFace));
  TsyLong offset = 0;
  for (TsyLong f = 0; f < fPolygons; ++f) {
    TsyLong const m = fVerticesPer[f];
    TsyLong const* face = fIndices + offset;
    offset += m;
    if (m < 3) continue;  // left out (reported by the request)
    std::copy(face, face + m, scratch.begin());
    if (m > 3)
      addPiece(new Polygon(m, scratch.data(), *this, f));
    else
      addPiece(new Triangle(scratch[0], scratch[1], scratch[2], *this, f));
  }
}
