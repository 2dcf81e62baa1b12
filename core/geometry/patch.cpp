// The sampled patch bound and the bilinear patch.
#include "core/geometry/patch.h"

#include <cmath>

#include "common/mathfn.h"
#include "common/matrix.h"
#include "common/token.h"
#include "core/state/attrib.h"
#include "core/state/option.h"
#include "core/state/state.h"

namespace {

// Builds camera-space bounds and implements the four-cornered patch. A bound starts from
// emptyBound(), is widened by each transformed point, and ends in finish(), which applies the user
// clip and the displacement margin. The sampled path also pads the box between those two steps,
// while BilinearPatch widens by its corners alone. A bilinear patch takes its corners out of the
// parameter list when it is built, and split() interpolates corners and remaining parameters into
// the pieces it passes to addPiece().
constexpr double kTiny = 1e-10;

// Widens [lo, hi] by a tenth of its extent on each side; an extent that is
// not positive (none, an empty range, NaN) leaves it as it is.
void widenRange(double& lo, double& hi) {
  double const e = hi - lo;
  if (!(e > 0)) return;
  // The extent is measured before either end moves, so both sides grow by the same amount: [1, 21]
  // becomes [-1, 23].
  lo -= 0.1 * e;
  hi += 0.1 * e;
}

}  // namespace

// ---------------------------------------------------------------------------
// Patch

Boundw Patch::emptyBound() { return Boundw(1e38, -1e38, 1e38, -1e38, 1e38, -1e38, 1e38, -1e38); }

void Patch::widenByExtent(Boundw& b) {
  widenRange(b.xmin, b.xmax);
  widenRange(b.ymin, b.ymax);
  widenRange(b.zmin, b.zmax);
  // The floor refers to the minimum before widening. For w in [1, 21] the widened minimum is -1,
  // which is raised to 0.5.
  double const w0 = b.wmin;
  widenRange(b.wmin, b.wmax);
  if (w0 > 0 && b.wmin < 0.5 * w0) b.wmin = 0.5 * w0;
}

void Patch::widen(Boundw& b, Pointw const& q) {
  double const L = gOption->fLensRadius, F = gOption->fFocalDistance;
  // The margin is zero on the focal plane and grows linearly away from it: with L = 1, F = 10 and
  // z = 13 it is 0.3. With a lens radius of at most kTiny the division by F is not evaluated.
  widen(b, q, L > kTiny ? std::fabs((q.z - F) * L / F) : 0.0);
}

Boundw Patch::finish(Boundw b) const {
  Attrib const& attr = *attrib();
  // Clipping comes before growing, so displacement can carry the result past the user bound: a
  // clip to x in [1, 2] with a displacement bound of 0.25 ends as [0.75, 2.25].
  b.intersect(attr.fBound * transform()->fMatrix);
  b.expand(attr.fDisplacementBound);
  return b;
}

void Patch::boundPoint(Boundw& b, double u, double v) const {
  Pointw const p = evalP(u, v);
  // With w this near zero the point lies at or near infinity, so the sample is dropped for shutter
  // close too and b stays as it was.
  if (p.w > -kTiny && p.w < kTiny) return;
  Matrix const& T = transform()->fMatrix;
  widen(b, p * T);
  Transform const* close = transformClose();
  bool const moving = isMoving() != 0;
  // Points and transform can move independently. Whichever of them does not move contributes its
  // shutter-open value to the closing sample.
  if (close || moving) {
    Pointw const pc = moving ? evalPClose(u, v) : p;
    widen(b, pc * (close ? close->fMatrix : T));
  }
}

Boundw Patch::bound() const {
  Boundw b = emptyBound();
  sampleBound([&](double u, double v) { boundPoint(b, u, v); });
  // Samples can miss the extremes of the surface, hence the padding. It has to precede finish(),
  // or it would loosen the user clip again.
  widenByExtent(b);
  return finish(b);
}

int Patch::verify(TsyLong n, unsigned const* tokens, void* const* values) {
  return ::verify(n, tokens, values, kTokPoint, kTokPointw, kTokHeight, 0u);
}

// ---------------------------------------------------------------------------
// BilinearPatch

BilinearPatch::BilinearPatch(TsyLong n, unsigned const* tokens, void* const* values)
    : Patch(), fMoving(false) {
  fArgs.init(n, tokens, values, 4, 1, 4);
  readPoints(fArgs, fCorners);
}

BilinearPatch::BilinearPatch(double umin, double umax, double vmin, double vmax,
                             BilinearPatch const& parent)
    : Patch(parent), fMoving(parent.fMoving) {
  // The two tables follow the corner order, u varying fastest: k = 1 is (umax, vmin) and k = 2 is
  // (umin, vmax).
  double const us[4] = {umin, umax, umin, umax};
  double const vs[4] = {vmin, vmin, vmax, vmax};
  Point const* c = parent.fCorners;
  Point const* cc = parent.fCloseCorners;
  for (int k = 0; k < 4; ++k) {
    fCorners[k] = bilerp(us[k], vs[k], c[0], c[1], c[2], c[3]);
    if (fMoving) fCloseCorners[k] = bilerp(us[k], vs[k], cc[0], cc[1], cc[2], cc[3]);
  }
  fArgs.split(umin, umax, vmin, vmax, parent.fArgs);
  // The piece's point at (u, v) is the parent's at the same fraction of
  // its range: the grid's vertices lie at parameters linear in it.
  narrowRange(umin, umax, vmin, vmax);
}

BilinearPatch::BilinearPatch(BilinearPatch const& other) : Patch(other), fMoving(other.fMoving) {
  for (int k = 0; k < 4; ++k) {
    fCorners[k] = other.fCorners[k];
    fCloseCorners[k] = other.fCloseCorners[k];
  }
  fArgs.init(other.fArgs);
}

BilinearPatch::BilinearPatch(Primitive const& mesh, Point const corners[4],
                             Point const* closeCorners)
    : Patch(mesh), fMoving(closeCorners != nullptr) {
  for (int k = 0; k < 4; ++k) {
    fCorners[k] = corners[k];
    if (fMoving) fCloseCorners[k] = closeCorners[k];
  }
}

bool BilinearPatch::readPoints(ArgList& list, Point corners[4]) {
  // The first kind of position found decides. If it holds fewer than four values the read fails at
  // once, without trying the next kind or detaching anything. On success the values are copied
  // before detach(), because p points into the entry.
  if (ArgAssoc const* e = list.find(kTokPoint)) {
    if (e->count() < 4) return false;
    Point const* p = static_cast<Point const*>(e->values());
    for (int k = 0; k < 4; ++k) corners[k] = p[k];
    list.detach(kTokPoint);
    return true;
  }
  if (ArgAssoc const* e = list.find(kTokPointw)) {
    if (e->count() < 4) return false;
    Pointw const* p = static_cast<Pointw const*>(e->values());
    for (int k = 0; k < 4; ++k) corners[k] = Point(p[k]);
    list.detach(kTokPointw);
    return true;
  }
  if (ArgAssoc const* e = list.find(kTokHeight)) {
    if (e->count() < 4) return false;
    double const* z = static_cast<double const*>(e->values());
    // The low bit of k is u and the high bit is v, so k = 2 gives (0, 1, z[2]).
    for (int k = 0; k < 4; ++k) corners[k] = Point(k & 1, k >> 1, z[k]);
    list.detach(kTokHeight);
    return true;
  }
  return false;
}

void BilinearPatch::setClose(TsyLong n, unsigned const* tokens, void* const* values) {
  ArgList list(n, tokens, values, 4, 1, 4);
  // A failed read leaves fMoving alone, so the patch goes on using its open corners.
  if (readPoints(list, fCloseCorners)) fMoving = true;
}

Pointw BilinearPatch::evalP(double u, double v) const {
  return Pointw(bilerp(u, v, fCorners[0], fCorners[1], fCorners[2], fCorners[3]), 1);
}

Pointw BilinearPatch::evalDu(double, double v) const {
  // The u derivative does not depend on u: it blends the edge vectors at v = 0 and v = 1.
  return Pointw(lerp(v, fCorners[1] - fCorners[0], fCorners[3] - fCorners[2]), 1);
}

Pointw BilinearPatch::evalDv(double u, double) const {
  return Pointw(lerp(u, fCorners[2], fCorners[3]) - lerp(u, fCorners[0], fCorners[1]), 1);
}

Pointw BilinearPatch::evalPClose(double u, double v) const {
  Point const* c = fMoving ? fCloseCorners : fCorners;
  return Pointw(bilerp(u, v, c[0], c[1], c[2], c[3]), 1);
}

void BilinearPatch::evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
  // a and b are the points at u on the edges v = 0 and v = 1. Both P and dv come from them.
  Point const a = lerp(u, fCorners[0], fCorners[1]);
  Point const b = lerp(u, fCorners[2], fCorners[3]);
  P = Pointw(lerp(v, a, b), 1);
  du = Pointw(lerp(v, fCorners[1] - fCorners[0], fCorners[3] - fCorners[2]), 1);
  dv = Pointw(b - a, 1);
}

Boundw BilinearPatch::bound() const {
  Boundw b = emptyBound();
  Matrix const& T = transform()->fMatrix;
  Transform const* close = transformClose();
  for (int k = 0; k < 4; ++k) {
    // For u and v in [0, 1] the surface is a weighted mean of its corners, so their box holds it
    // and no padding by extent is needed.
    widen(b, Pointw(fCorners[k], 1) * T);
    if (close || fMoving)
      widen(b, Pointw(fMoving ? fCloseCorners[k] : fCorners[k], 1) * (close ? close->fMatrix : T));
  }
  return finish(b);
}

void BilinearPatch::split() {
  // Flat and seen edge-on (a ground plane at the eye's height): nothing
  // of it, nor of any piece, can be drawn.
  if (seenEdgeOn(fCorners, 4)) return;
  // This must run before any piece is built, since the piece constructor interpolates from this
  // patch's fArgs.
  addTextureCoordinates();
  // Quarters, or halves across the one direction that is too long.
  double const (*ranges)[4];
  // Each row holds umin, umax, vmin, vmax as fractions of this patch. Halving in u gives {0, 0.5,
  // 0, 1} and {0.5, 1, 0, 1}.
  int const count = splitRanges(ranges);
  for (int k = 0; k < count; ++k)
    addPiece(new BilinearPatch(ranges[k][0], ranges[k][1], ranges[k][2], ranges[k][3], *this));
}
