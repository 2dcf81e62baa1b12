// The primitive base: the shared context, the generic diceable test, the
// generic dicing into a grid and the eye-plane split limit.
#include "core/geometry/primitive.h"

#include <cmath>
#include <cstddef>

#include "common/error.h"
#include "common/matrix.h"
#include "common/token.h"
#include "core/render/scene.h"
#include "core/render/seam.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"

uint32_t gSerial = 0;
uint16_t gDiceU = 1;
uint16_t gDiceV = 1;

namespace {
// Numbers the surfaces (Primitive::fSurface); wraps after four thousand
// million primitives, long after any two of one context are alive at once.
uint32_t gSurfaceCount = 0;

constexpr int kMaxSide = 65535;

// Grid side for an extent of `extent` raster units at micropolygons of side
// s: the ceiling of extent / s, or with dice-binary the next power of two.
uint16_t chooseSide(double extent, double s, bool binary) {
  double const n = extent / s;
  if (!binary) return gridSide(std::ceil(n));
  double e = std::ceil(std::log2(n));
  if (!(e > 0)) return 1;
  if (e > 15) e = 15;  // the largest power of two of a 16-bit side
  return static_cast<uint16_t>(1u << static_cast<int>(e));
}

// The direction to split in from the raster extents along u and v: the
// one that is more than twice the other, else both.
inline uint8_t longerDirection(double extentU, double extentV) {
  if (extentU > 2 * extentV) return kSplitU;
  if (extentV > 2 * extentU) return kSplitV;
  return kSplitBoth;
}

// Raster x and y of p under the object-to-raster m, as rasterXY gives
// them, with the homogeneous w (above 0 in front of the eye).
inline RasterXY rasterXYW(Point const& p, Matrix const& m, double& w) {
  double x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  double y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
  if (w != 1) {
    x = div(x, w);
    y = div(y, w);
  }
  return {x, y};
}

// The raster length of the step from p (raster image rp, homogeneous w
// wp) to q, telling whether q lies in front of the eye. Under perspective
// the image of a step whose far end is more than twice as near the eye as
// p, or more than twice as far from it, measures that end rather than the
// surface around p: a ring of a ground plane whose inner radius equals its
// width has steps from its inner edge that end at the disk's centre, right
// in front of the eye, and would measure tens of pixels across a ring a
// tenth of a pixel tall. Such a step is halved until its ends lie within a
// factor of two in depth, and its length scaled back up by as much.
// The step's raster vector, scaled alike, is left in `d`.
inline double stepLength(Point const& p, Point const& q, RasterXY const& rp, double wp,
                         Matrix const& m, bool& inFront, RasterXY& d) {
  double wq;
  RasterXY const rq = rasterXYW(q, m, wq);
  double const length = rasterDistance(rq, rp);
  d = {rq.x - rp.x, rq.y - rp.y};
  inFront = wq > 0;
  if (!inFront || !(wp > 0) || (wq >= 0.5 * wp && wq <= 2 * wp)) return length;
  Point step = q - p;
  double scale = 1;
  for (int halvings = 0; (wq < 0.5 * wp || wq > 2 * wp) && halvings < 60; ++halvings) {
    step = step * 0.5;
    scale *= 2;
    Point const end = p + step;
    wq = end.x * m.m[0][3] + end.y * m.m[1][3] + end.z * m.m[2][3] + m.m[3][3];
  }
  RasterXY const re = rasterXY(p + step, m);
  d = {scale * (re.x - rp.x), scale * (re.y - rp.y)};
  return scale * rasterDistance(re, rp);
}

// A homogeneous point as a Point: w = 1 (every surface but the rational
// ones) needs no division, since a division by 1 changes nothing.
inline Point toPoint(Pointw const& p) {
  if (p.w == 1) return Point(p.x, p.y, p.z);
  return Point(p);
}

PieceSink gPieceSink = nullptr;
void* gPieceSinkData = nullptr;

}  // namespace

uint16_t gridSide(double n) {
  if (!(n >= 1)) return 1;
  if (n >= kMaxSide) return kMaxSide;
  return static_cast<uint16_t>(n);
}

// ---------------------------------------------------------------------------
// PrimitiveContext

PrimitiveContext::PrimitiveContext()
    : fSerial(gSerial++), fCount(0), fDropReported(false), fSeams(nullptr) {
  take();
}

PrimitiveContext::PrimitiveContext(uint32_t serial)
    : fSerial(serial), fCount(0), fDropReported(false), fSeams(nullptr) {
  take();
}

PrimitiveContext::~PrimitiveContext() {
  delete fSeams;
  drop();
}

SeamTable& PrimitiveContext::seams() {
  if (!fSeams) fSeams = new SeamTable();
  return *fSeams;
}

void PrimitiveContext::take() {
  fAttrib = sharedAttrib();
  ref(fAttrib);
  fTransform = sharedTransform();
  ref(fTransform);
  fTransformClose = sharedTransformClose();
  ref(fTransformClose);
}

void PrimitiveContext::drop() {
  unref(fAttrib);
  unref(fTransform);
  unref(fTransformClose);
  fAttrib = nullptr;
  fTransform = nullptr;
  fTransformClose = nullptr;
}

void PrimitiveContext::rebind(uint32_t serial) {
  delete fSeams;
  fSeams = nullptr;
  drop();
  take();
  fSerial = serial;
}

// ---------------------------------------------------------------------------
// Primitive

Primitive::Primitive()
    : fFlags(0),
      fEyeSplits(0),
      fSplits(0),
      fSplitDirection(kSplitBoth),
      fLastColumn(0),
      fLastRow(0),
      fRange{0, 1, 0, 1},
      fWrapsU(false),
      fWrapsV(false),
      fSurface(++gSurfaceCount),
      fContext(new PrimitiveContext()),
      fDiceU(0),
      fDiceV(0) {
  fContext->fCount = 1;
}

Primitive::Primitive(Primitive const& parent)
    : fFlags(0),
      fEyeSplits(parent.fEyeSplits),
      fSplits(parent.fSplits),
      fSplitDirection(kSplitBoth),
      fLastColumn(0),
      fLastRow(0),
      fRange{parent.fRange[0], parent.fRange[1], parent.fRange[2], parent.fRange[3]},
      fWrapsU(parent.fWrapsU),
      fWrapsV(parent.fWrapsV),
      fSurface(parent.fSurface),
      fContext(parent.fContext),
      fDiceU(0),
      fDiceV(0) {
  ++fContext->fCount;
}

Primitive::~Primitive() {
  if (fContext) {
    if (fContext->fCount > 0) --fContext->fCount;
    if (fContext->fCount < 1) delete fContext;
  }
}

int Primitive::type() const { return kPrimitiveNone; }

Boundw Primitive::bound() const { return Boundw(); }

short Primitive::isRational() const { return 0; }

short Primitive::isMoving() const { return 0; }

Pointw Primitive::evalP(double, double) const { return Pointw(); }

Pointw Primitive::evalDu(double, double) const { return Pointw(); }

Pointw Primitive::evalDv(double, double) const { return Pointw(); }

Pointw Primitive::evalPClose(double, double) const { return Pointw(); }

bool Primitive::chordEnds(double, double, double, bool, Point&, Point&, double&) const {
  return false;
}

void Primitive::evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
  P = evalP(u, v);
  du = evalDu(u, v);
  dv = evalDv(u, v);
}

void Primitive::split() {}

void Primitive::setDiceSize(uint16_t nu, uint16_t nv) {
  if (nu < 1) nu = 1;
  if (nv < 1) nv = 1;
  gDiceU = nu;
  gDiceV = nv;
  fDiceU = nu;
  fDiceV = nv;
}

void Primitive::narrowRange(double ua, double ub, double va, double vb) {
  double const u0 = fRange[0], u1 = fRange[1], v0 = fRange[2], v1 = fRange[3];
  // The ends of a half are the parent's ends or its midpoint, computed the
  // same way on either side of the split, so that neighbours agree exactly.
  auto at = [](double a, double b, double f) { return f == 0 ? a : (f == 1 ? b : a + (b - a) * f); };
  fRange[0] = at(u0, u1, ua);
  fRange[1] = at(u0, u1, ub);
  fRange[2] = at(v0, v1, va);
  fRange[3] = at(v0, v1, vb);
}

void Primitive::rebindContext(uint32_t serial) {
  if (fContext->fCount <= 1) {
    fContext->rebind(serial);
    return;
  }
  --fContext->fCount;
  fContext = new PrimitiveContext(serial);
  fContext->fCount = 1;
}

void Primitive::shareContext(PrimitiveContext* context) {
  if (context == fContext) return;
  ++context->fCount;
  if (fContext && --fContext->fCount < 1) delete fContext;
  fContext = context;
}

Primitive* Primitive::copy() const { return nullptr; }

bool Primitive::boundPart(double, double, double, double, Boundw&) const { return false; }

short Primitive::flip() const {
  return transform()->fHandedness != static_cast<int16_t>(attrib()->fOrientation) ? 1 : 0;
}

short Primitive::diceable(double maxEdge) {
  Attrib const& attr = *attrib();
  Option const& option = *gOption;
  if (maxEdge < 0) maxEdge = attr.fRootShadingRate * option.fRootGridSize;
  Matrix const M = transform()->fMatrix * gCameraToRaster;
  bool const rational = isRational() != 0;

  // Raster edge lengths along u and v at sixteen jittered samples.
  double maxU = 0, maxV = 0;
  double areaMax = 0, areaMin = 1e38;
  StepSkew skew;
  // Past the edge limit a piece goes on only while it is skewed, and then
  // without jitter: the random numbers drawn are those of a piece refused
  // at once, unless it is skewed to the end.
  bool past = false;
  uint8_t pastDirection = kSplitBoth;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      double const u = (i + (past ? 0.5 : randomUnit())) / 4;
      double const v = (j + (past ? 0.5 : randomUnit())) / 4;
      Point p, pu, pv;
      Pointw w, du, dv;
      evalAll(u, v, w, du, dv);
      if (rational) {
        p = Point(w);
        pu = Point(Pointw(w.x + du.x, w.y + du.y, w.z + du.z, w.w + du.w));
        pv = Point(Pointw(w.x + dv.x, w.y + dv.y, w.z + dv.z, w.w + dv.w));
      } else {
        p = toPoint(w);
        pu = p + toPoint(du);
        pv = p + toPoint(dv);
      }
      bool frontU, frontV;
      double wp;
      RasterXY const rp = rasterXYW(p, M, wp);
      bool const front = wp > 0;
      RasterXY stepU, stepV;
      double eu = stepLength(p, pu, rp, wp, M, frontU, stepU);
      double ev = stepLength(p, pv, rp, wp, M, frontV, stepV);
      skew.add(stepU.x, stepU.y, stepV.x, stepV.y, eu, ev);
      // A step that ends behind the eye (or starts there) has no raster
      // length: count it as too long, so that the piece is split until
      // its tangent steps stay in front.
      if (!front || !frontU) eu = 1e300;
      if (!front || !frontV) ev = 1e300;
      if (eu > maxU) maxU = eu;
      if (ev > maxV) maxV = ev;
      if (maxU > maxEdge || maxV > maxEdge) {
        // Refused here, the piece splits as it would have when it first
        // passed the limit.
        if (!past) pastDirection = longerDirection(maxU, maxV);
        if (!skew.skewed() || maxU > kSkewedLength * maxEdge || maxV > kSkewedLength * maxEdge) {
          fSplitDirection = pastDirection;
          return 0;
        }
        past = true;
      }
      double const area = eu * ev;
      if (area > areaMax) areaMax = area;
      if (area < areaMin) areaMin = area;
      skew.addLengths(eu, ev);
    }
  }

  // Grid size from the shading rate.
  double const s = attr.fRootShadingRate;
  bool const binary = attr.fDiceBinary != 0;
  // A skewed image: the shorter direction at the stretched rate.
  double const stretch = skew.stretch(kSkewedLength * option.fRootGridSize);
  int nu = chooseSide(maxU < maxV ? maxU / stretch : maxU, s, binary);
  int nv = chooseSide(maxU < maxV ? maxV : maxV / stretch, s, binary);
  gDiceU = static_cast<uint16_t>(nu);
  gDiceV = static_cast<uint16_t>(nv);

  // The direction any later refusal splits in.
  fSplitDirection = longerDirection(maxU, maxV);
  // Longer than one grid's edge: only a skewed piece gets here, diced
  // when its stretched grid holds no more micropolygons than a square one.
  if ((maxU > maxEdge || maxV > maxEdge) &&
      static_cast<int64_t>(nu) * nv > option.fRootGridSize * option.fRootGridSize)
    return 0;

  // Very uneven micropolygon areas: split rather than dice one large grid.
  if (skew.uneven(areaMin, areaMax) && static_cast<int64_t>(nu) * nv > 16) return 0;

  // Flatness: the midpoint of a chord across one micropolygon must lie
  // within the flatness of the surface point, in raster x and y.
  double const flatness = attr.fFlatness;
  double const limit = option.fRootGridSize;
  // Lengths of the x, y and w columns of M: how far an error in an object
  // position can move its raster image.
  auto column = [&M](int k) {
    return std::sqrt(M.m[0][k] * M.m[0][k] + M.m[1][k] * M.m[1][k] + M.m[2][k] * M.m[2][k]);
  };
  double const cx = column(0), cy = column(1), cw = column(3);
  double u = 0, v = 0;
  RasterXY r = {0, 0};
  // Whether the midpoint of the chord across 2d at the sample lies farther
  // than the flatness from the sample's raster point.
  auto farFromChord = [&](double d, bool alongU) -> bool {
    Point a, b;
    double tolerance = 0;
    if (chordEnds(u, v, d, alongU, a, b, tolerance)) {
      // The shortcut decides only when the distance clears the flatness by
      // far more than the ends' error can move it in raster (first order
      // in the error, with a factor of many thousands to spare), else the
      // exact ends decide. A NaN anywhere falls to the exact ends too.
      Point const mid = (a + b) * 0.5;
      double x = mid.x * M.m[0][0] + mid.y * M.m[1][0] + mid.z * M.m[2][0] + M.m[3][0];
      double y = mid.x * M.m[0][1] + mid.y * M.m[1][1] + mid.z * M.m[2][1] + M.m[3][1];
      double const w = mid.x * M.m[0][3] + mid.y * M.m[1][3] + mid.z * M.m[2][3] + M.m[3][3];
      if (w != 1) {
        x = div(x, w);
        y = div(y, w);
      }
      double const aw = std::fabs(w);
      if (tolerance * cw < 1e-6 * aw) {
        double const dist = rasterDistance({x, y}, r);
        double const spread =
            std::fabs(x) + std::fabs(y) + std::fabs(r.x) + std::fabs(r.y) + 1;
        double const guard = tolerance * (cx + cy + spread * cw) / aw * 4 + 1e-9 * spread;
        if (std::fabs(dist - flatness) > guard) return dist > flatness;
      }
    }
    Point const mid = alongU ? (toPoint(evalP(u - d, v)) + toPoint(evalP(u + d, v))) * 0.5
                             : (toPoint(evalP(u, v - d)) + toPoint(evalP(u, v + d))) * 0.5;
    return rasterDistance(rasterXY(mid, M), r) > flatness;
  };
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      u = (i + randomUnit()) / 4;
      v = (j + randomUnit()) / 4;
      r = rasterXY(toPoint(evalP(u, v)), M);
      for (;;) {
        double d = 0.5 / nu;
        if (u < d) d = u;
        if (1 - u < d) d = 1 - u;
        if (!farFromChord(d, true)) break;
        nu = binary ? nu * 2 : nu + 1;
        if (nu > limit || nu > kMaxSide) return 0;
        gDiceU = static_cast<uint16_t>(nu);
      }
      for (;;) {
        double d = 0.5 / nv;
        if (v < d) d = v;
        if (1 - v < d) d = 1 - v;
        if (!farFromChord(d, false)) break;
        nv = binary ? nv * 2 : nv + 1;
        if (nv > limit || nv > kMaxSide) return 0;
        gDiceV = static_cast<uint16_t>(nv);
      }
    }
  }
  setDiceSize(static_cast<uint16_t>(nu), static_cast<uint16_t>(nv));
  return 1;
}

Grid* Primitive::dice() {
  Transform const* T = transform();
  Transform const* Tc = transformClose();
  bool const hasClose = Tc != nullptr;
  bool const moving = isMoving() != 0;
  bool const rational = isRational() != 0;
  uint16_t nu = diceU();
  uint16_t nv = diceV();
  if (nu < 1) nu = 1;
  if (nv < 1) nv = 1;
  Matrix const& M = T->fMatrix;
  GridVertex** rows = newGridVertices(nu, nv);
  // Column by column or row by row, as the surface asks, walking the one
  // block the rows are in.
  bool const byColumn = dicesByColumn(nu, nv);
  int const outer = byColumn ? nu : nv, inner = byColumn ? nv : nu;
  std::ptrdiff_t const width = static_cast<std::ptrdiff_t>(nu) + 1;
  std::ptrdiff_t const outerStep = byColumn ? 1 : width, innerStep = byColumn ? width : 1;
  for (int m = 0; m <= outer; ++m) {
    double const outerT = static_cast<double>(m) / outer;
    GridVertex* at = rows[0] + m * outerStep;
    for (int n = 0; n <= inner; ++n, at += innerStep) {
      double const innerT = static_cast<double>(n) / inner;
      double const u = byColumn ? outerT : innerT;
      double const v = byColumn ? innerT : outerT;
      GridVertex& vertex = *at;
      Pointw w, du, dv;
      evalAll(u, v, w, du, dv);
      Point const P(w);
      vertex.P = P * M;
      if (!moving && hasClose) vertex.PClose = P * Tc->fMatrix;
      if (rational) {
        vertex.dPdu = rationalDerivative(w, du);
        vertex.dPdv = rationalDerivative(w, dv);
      } else {
        vertex.dPdu = Point(du);
        vertex.dPdv = Point(dv);
      }
      if (moving) {
        Point const Pc(evalPClose(u, v));
        vertex.PClose = Pc * (hasClose ? Tc->fMatrix : M);
      }
      vtransform(vertex.dPdu, M);
      vtransform(vertex.dPdv, M);
    }
  }
  return new Grid(nu, nv, rows, attrib(), fContext->fTransform, fContext->fSerial, flip(), 0,
                  (hasClose || moving) ? 1 : 0, fArgs);
}

short Primitive::eyeSplit() {
  if (fFlags & kFlagHomogenizable) return 1;
  // Along the longer direction in camera space: halving the shorter one
  // of a long piece across the eye plane would only make more pieces that
  // still cross it. The lengths are those of the polylines through five
  // points along each of three parameter lines (no random draws).
  {
    Matrix const& T = transform()->fMatrix;
    double lengthU = 0, lengthV = 0;
    for (int k = 0; k <= 2; ++k) {
      double const c = k * 0.5;
      double lu = 0, lv = 0;
      Point pu = Point(evalP(0, c)) * T, pv = Point(evalP(c, 0)) * T;
      for (int i = 1; i <= 4; ++i) {
        Point const nu = Point(evalP(i * 0.25, c)) * T;
        Point const nv = Point(evalP(c, i * 0.25)) * T;
        lu += distance(nu, pu);
        lv += distance(nv, pv);
        pu = nu;
        pv = nv;
      }
      if (lu > lengthU) lengthU = lu;
      if (lv > lengthV) lengthV = lv;
    }
    fSplitDirection = lengthV > lengthU ? kSplitV : kSplitU;
  }
  // A piece larger than its distance from the eye is not counted: only
  // splitting makes it smaller, and few such pieces exist around the eye
  // at any size. Splitting stays bounded by the split depth limit.
  if (fFlags & kFlagNearEye) return 1;
  // The count saturates; a saturated count always ends the splitting, so
  // a large split limit cannot make it wrap into an endless split.
  if (fEyeSplits < 255) ++fEyeSplits;
  if (fEyeSplits < 255 && fEyeSplits <= gOption->fSplitLimit) return 1;
  reportDrop("object %s will not split at eye plane");
  return 0;
}

int Primitive::splitRanges(double const (*&ranges)[4]) const {
  static double const quarters[4][4] = {
      {0, 0.5, 0, 0.5}, {0.5, 1, 0, 0.5}, {0, 0.5, 0.5, 1}, {0.5, 1, 0.5, 1}};
  static double const halvesU[2][4] = {{0, 0.5, 0, 1}, {0.5, 1, 0, 1}};
  static double const halvesV[2][4] = {{0, 1, 0, 0.5}, {0, 1, 0.5, 1}};
  if (fSplitDirection == kSplitU) {
    ranges = halvesU;
    return 2;
  }
  if (fSplitDirection == kSplitV) {
    ranges = halvesV;
    return 2;
  }
  ranges = quarters;
  return 4;
}

bool Primitive::countSplit() {
  if (finiteSplit()) return true;
  if (fSplits < kSplitDepthLimit) {
    ++fSplits;
    return true;
  }
  reportDrop("object %s will not split small enough to dice");
  return false;
}

void Primitive::reportDrop(char const* format) {
  if (fContext->fDropReported) return;
  fContext->fDropReported = true;
  String const& name = attrib()->fObjectName;
  error(0, kSeverityError, format, !name ? "<unnamed>" : name.text());
}

void Primitive::addTextureCoordinates() { addTextureCoordinates(fArgs); }

void Primitive::addTextureCoordinates(ArgList& into) {
  auto has = [&](unsigned token) { return fArgs.find(token) || into.find(token); };
  if (has(kTokSt)) return;
  Attrib const& attr = *attrib();
  bool const hasS = has(kTokS);
  bool const hasT = has(kTokT);
  if (!hasS && !hasT) {
    double st[8];
    for (int k = 0; k < 4; ++k) {
      st[2 * k] = attr.fTextureS[k];
      st[2 * k + 1] = attr.fTextureT[k];
    }
    into.add(kTokSt, st, 4, 1, 1);
    return;
  }
  if (!hasS) into.add(kTokS, attr.fTextureS, 4, 1, 1);
  if (!hasT) into.add(kTokT, attr.fTextureT, 4, 1, 1);
}

// ---------------------------------------------------------------------------
// Pieces

void setPieceSink(PieceSink sink, void* data) {
  gPieceSink = sink;
  gPieceSinkData = data;
}

void addPiece(Primitive* piece) {
  if (gPieceSink) {
    gPieceSink(piece, gPieceSinkData);
  } else if (gScene) {
    gScene->add(piece);
  } else {
    delete piece;
  }
}

bool Primitive::seenEdgeOn(Point const* points, int n) const {
  if (n < 3 || n > 4 || gOption->fLensRadius > 1e-10 || transformClose() || isMoving() ||
      attrib()->fDisplacement)
    return false;
  Matrix const M = transform()->fMatrix * gCameraToRaster;
  double r[4][3];
  for (int k = 0; k < n; ++k) {
    Point const& p = points[k];
    for (int c = 0; c < 3; ++c) {
      int const col = c == 2 ? 3 : c;
      r[k][c] = p.x * M.m[0][col] + p.y * M.m[1][col] + p.z * M.m[2][col] + M.m[3][col];
    }
  }
  // Every three of the points: a determinant within rounding of zero
  // (against the product of the rows' lengths, its largest possible size).
  for (int skip = n == 4 ? 0 : 3; skip < 4; ++skip) {
    double const* a[3];
    int m = 0;
    for (int k = 0; k < n; ++k)
      if (k != skip) a[m++] = r[k];
    double const det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    auto length = [](double const* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    if (!(std::fabs(det) <= 1e-12 * length(a[0]) * length(a[1]) * length(a[2]))) return false;
  }
  return true;
}
