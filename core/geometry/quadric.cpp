// The quadric shapes (parametrisation, sub-ranges and exact object-space
// bounds) and the quadric primitives (camera-space bound over the shutter
// interval and the split into four quarters).
#include "core/geometry/quadric.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/matrix.h"
#include "core/state/attrib.h"
#include "core/state/option.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = kPi / 2;
// Distance below which the sphere treats a ring as a point, the cone treats its height as zero and
// the paraboloid treats a z as lying at its vertex; it keeps square roots and divisions away from
// rounding noise.
constexpr double kTiny = 1e-10;

inline double radians(double degrees) { return degrees * kPi * (1.0 / 180); }

// v scaled by k, except that a short vector under a scale of at least 1
// comes back unscaled.
inline Pointw scaled(double x, double y, double z, double k) {
  // A vector (0.0005, 0, 0) with k = 2 comes back as it is, while with k = 0.5 it becomes 0.00025.
  // A negative k fails the first test, so it scales and flips the vector whatever its length.
  if (k >= 1 && std::sqrt(x * x + y * y + z * z) <= 0.001) return Pointw(x, y, z, 1);
  return Pointw(x * k, y * k, z * k, 1);
}

// A fresh object-space bound of the given z range (ordered) with w = 1.
Boundw shapeBound(double z0, double z1) {
  // The x and y ranges are left at zero: sweepBound overwrites them, and the hyperboloid resets
  // them itself before it merges points in.
  return Boundw(0, 0, 0, 0, std::min(z0, z1), std::max(z0, z1), 1, 1);
}

// Mirrors the x and y ranges of b through the z axis (negated radii).
void mirrorXY(Boundw& b) {
  // The old minima are saved first because the next assignments overwrite them while the new
  // maxima still need them. An x range of [-1, 3] becomes [-3, 1], which is still ordered.
  double const x0 = b.xmin, y0 = b.ymin;
  b.xmin = -b.xmax;
  b.xmax = -x0;
  b.ymin = -b.ymax;
  b.ymax = -y0;
}

// Linear interpolation from a to b. Two neighbouring pieces cut at the same fraction evaluate the
// same expression, so their common edge gets an identical value and no gap opens between them.
inline double sub(double a, double b, double f) { return a + f * (b - a); }

// A bound that the scene recognises as empty (and so culls).
Boundw emptyBound() { return Boundw(1, -1, 1, -1, 1, -1, 1, 1); }

}  // namespace

// Clamps the sweep to one full turn either way and keeps its sign: 540 degrees gives 2 pi and -90
// gives -pi/2. The bounds below depend on the sweep staying within one turn.
double quadricSweep(double thetamaxDegrees) {
  double t = thetamaxDegrees;
  if (t > 360) t = 360;
  if (t < -360) t = -360;
  return radians(t);
}

// Fills the x and y ranges of a ring sector with radii rin <= rout, swept from a0 to a1; z is left
// alone. It expects a0 and a1 to have the same sign, with |a0| <= |a1| <= 2 pi, which holds for
// sweeps that start at 0 and for their sub-ranges. With radii 1 and 2 and angles 0 to 120 degrees,
// x is [-0.5 x 2, 1 x 2] = [-1, 2] and y is [0, 2].
void sweepBound(Boundw& b, double rin, double rout, double a0, double a1) {
  double const c0 = std::cos(a0), s0 = std::sin(a0);
  double const c1 = std::cos(a1), s1 = std::sin(a1);
  double const A0 = std::fabs(a0), A1 = std::fabs(a1);
  // Where the cosine is nowhere negative, the leftmost point lies on the inner radius. If the
  // sweep crosses pi, the leftmost point is -rout itself; otherwise it is at one of the ends, on
  // the outer radius.
  if (A1 <= kHalfPi || A0 >= 3 * kHalfPi)
    b.xmin = std::min(c0, c1) * rin;
  else if (A1 >= kPi && A0 <= kPi)
    b.xmin = -rout;
  else
    b.xmin = std::min(c0, c1) * rout;

  // No crossing case is needed here: within one turn the cosine peaks only at 0 and at plus or
  // minus 2 pi, which can only be ends of the sweep, so c0 or c1 already holds the peak.
  if (A0 >= kHalfPi && A1 <= 3 * kHalfPi)
    b.xmax = std::max(c0, c1) * rin;
  else
    b.xmax = std::max(c0, c1) * rout;

  // The sine of a is the cosine of pi/2 - a, so measuring the angles from pi/2 lets the three
  // cases of xmin serve again: distance pi now means the lowest point, at 3 pi/2 or -pi/2.
  double const P0 = std::fabs(kHalfPi - a0), P1 = std::fabs(kHalfPi - a1);
  if (P1 <= kHalfPi || P0 >= 3 * kHalfPi)
    b.ymin = std::min(s0, s1) * rin;
  else if (P1 >= kPi && P0 <= kPi)
    b.ymin = -rout;
  else
    b.ymin = std::min(s0, s1) * rout;

  // The same shift from -pi/2 for the largest sine: distance pi is reached at pi/2 or -3 pi/2,
  // where y is rout. When the sine is nowhere positive, the highest point is on the inner radius.
  double const Q0 = std::fabs(a0 + kHalfPi), Q1 = std::fabs(a1 + kHalfPi);
  if (Q1 <= kHalfPi || Q0 >= 3 * kHalfPi)
    b.ymax = std::max(s0, s1) * rin;
  else if (Q1 >= kPi && Q0 <= kPi)
    b.ymax = rout;
  else
    b.ymax = std::max(s0, s1) * rout;
  b.set = 1;
}

// ---------------------------------------------------------------------------
// Sphere

SphereShape::SphereShape(double radius, double zmin, double zmax, double thetamax)
    : fRadius(radius), fZMin(zmin), fZMax(zmax), fThetaMin(0), fThetaMax(quadricSweep(thetamax)) {
  // The z limits are compared with the unsigned radius and turned into latitudes. For radius 2,
  // zmin = -5 is clamped to -2 at latitude -pi/2, and zmax = 1 gives asin(0.5) = pi/6. With a zero
  // radius an ordinary limit meets one of the two clamps, so the division is not reached. Limits
  // given in reverse order stay reversed, which reverses v.
  double const R = std::fabs(radius);
  if (zmin <= -R) {
    fZMin = -R;
    fPhiMin = -kHalfPi;
  } else if (zmin >= R) {
    fZMin = R;
    fPhiMin = kHalfPi;
  } else {
    fPhiMin = std::asin(zmin / R);
  }
  if (zmax >= R) {
    fZMax = R;
    fPhiMax = kHalfPi;
  } else if (zmax <= -R) {
    fZMax = -R;
    fPhiMax = -kHalfPi;
  } else {
    fPhiMax = std::asin(zmax / R);
  }
}

// Maps u to longitude and v to latitude within the current sub-range. The signed radius multiplies
// all three coordinates, so a negative one reflects the point through the origin; bound() mirrors
// its box to match.
Pointw SphereShape::evalP(double u, double v) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  // The at() call has to come before c and s are read: they belong to the last angle asked for,
  // which may have been another one.
  fThetaCache.at(theta);
  double const phi = fPhiMin + v * (fPhiMax - fPhiMin);
  fPhiCache.at(phi);
  double const cp = fPhiCache.c;
  return Pointw(fRadius * fThetaCache.c * cp, fRadius * fThetaCache.s * cp,
                fRadius * fPhiCache.s, 1);
}

Pointw SphereShape::evalDu(double u, double v) const {
  double const dTheta = fThetaMax - fThetaMin;
  double const theta = fThetaMin + u * dTheta;
  fThetaCache.at(theta);
  double const phi = fPhiMin + v * (fPhiMax - fPhiMin);
  fPhiCache.at(phi);
  double const cp = fPhiCache.c;
  // The radius is held back as the scale instead of being multiplied in. Near a pole cp goes to
  // zero and the vector gets short, and this is where scaled() may leave it unscaled.
  return scaled(-dTheta * cp * fThetaCache.s, dTheta * cp * fThetaCache.c, 0, fRadius);
}

// Derivative along the latitude. Its length before scaling is |dPhi| at any (u, v), so unlike
// evalDu it does not shrink towards the poles.
Pointw SphereShape::evalDv(double u, double v) const {
  double const dPhi = fPhiMax - fPhiMin;
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const phi = fPhiMin + v * dPhi;
  fPhiCache.at(phi);
  double const sp = fPhiCache.s;
  return scaled(-dPhi * fThetaCache.c * sp, -dPhi * fThetaCache.s * sp,
                dPhi * fPhiCache.c, fRadius);
}

void SphereShape::evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
  // The expressions of evalP, evalDu and evalDv, with the angles and
  // their sines and cosines found once.
  double const dTheta = fThetaMax - fThetaMin;
  double const dPhi = fPhiMax - fPhiMin;
  fThetaCache.at(fThetaMin + u * dTheta);
  fPhiCache.at(fPhiMin + v * dPhi);
  double const ct = fThetaCache.c, st = fThetaCache.s;
  double const cp = fPhiCache.c, sp = fPhiCache.s;
  P = Pointw(fRadius * ct * cp, fRadius * st * cp, fRadius * sp, 1);
  du = scaled(-dTheta * cp * st, dTheta * cp * ct, 0, fRadius);
  dv = scaled(-dPhi * ct * sp, -dPhi * st * sp, dPhi * cp, fRadius);
}

// Gives the points at parameter distance d on either side of (u, v), along u or v, and a tolerance
// for how far they may lie from what evalP would give. The outputs are written even when the
// answer is false, so the return value must be checked before they are used.
bool SphereShape::chordEnds(double u, double v, double d, bool alongU, Point& a, Point& b,
                            double& tolerance) const {
  // The angles at (u, v) (evalP has just asked for them, so the caches
  // hold them) turned by the chord's half angle with the sum formulas: no
  // new sine or cosine per end. The half angle repeats from sample to
  // sample, so its sine and cosine are kept too.
  double const dTheta = fThetaMax - fThetaMin;
  double const dPhi = fPhiMax - fPhiMin;
  fThetaCache.at(fThetaMin + u * dTheta);
  fPhiCache.at(fPhiMin + v * dPhi);
  // One cache per direction, since the half angles along u and v generally differ and would
  // otherwise push each other out. Being static, they are shared by all sphere shapes.
  static AngleCache halfU, halfV;
  AngleCache& half = alongU ? halfU : halfV;
  half.at(d * (alongU ? dTheta : dPhi));
  double const ct = fThetaCache.c, st = fThetaCache.s;
  double const cp = fPhiCache.c, sp = fPhiCache.s;
  double const ch = half.c, sh = half.s;
  if (alongU) {
    double const c0 = ct * ch + st * sh, s0 = st * ch - ct * sh;  // theta - half
    double const c1 = ct * ch - st * sh, s1 = st * ch + ct * sh;  // theta + half
    a = Point(fRadius * c0 * cp, fRadius * s0 * cp, fRadius * sp);
    b = Point(fRadius * c1 * cp, fRadius * s1 * cp, fRadius * sp);
  } else {
    double const c0 = cp * ch + sp * sh, s0 = sp * ch - cp * sh;  // phi - half
    double const c1 = cp * ch - sp * sh, s1 = sp * ch + cp * sh;  // phi + half
    a = Point(fRadius * ct * c0, fRadius * st * c0, fRadius * s0);
    b = Point(fRadius * ct * c1, fRadius * st * c1, fRadius * s1);
  }
  // The angles evalP would use differ from these by a few units in the last
  // place of angles within 4 pi (under 1e-14 radians), and the sums round a
  // few times more: far below 1e-12 of the radius.
  tolerance = 1e-12 * std::fabs(fRadius);
  // The tolerance argument needs angles of bounded size, because the rounding error of an angle
  // grows with it. Larger ranges, and a radius that is infinite or not a number, are refused.
  return std::isfinite(tolerance) && std::fabs(fThetaMin) <= 8 * kPi &&
         std::fabs(fThetaMax) <= 8 * kPi && std::fabs(fPhiMin) <= kPi &&
         std::fabs(fPhiMax) <= kPi;
}

// Returns a new shape, owned by the caller, that covers the given fractions of the current ranges.
// All interpolation reads this object and not the copy, so the minimum already written to the copy
// cannot disturb the maximum. Narrowing a narrowed shape therefore works as well.
QuadricShape* SphereShape::narrow(double ua, double ub, double va, double vb) const {
  SphereShape* s = new SphereShape(*this);
  s->fThetaMin = sub(fThetaMin, fThetaMax, ua);
  s->fThetaMax = sub(fThetaMin, fThetaMax, ub);
  s->fPhiMin = sub(fPhiMin, fPhiMax, va);
  s->fPhiMax = sub(fPhiMin, fPhiMax, vb);
  // The z limits are those of the unsigned radius, as at construction.
  double const R = std::fabs(fRadius);
  // evalP works from the latitudes but bound() from the z limits, so both have to be updated
  // together or the piece would keep its parent's box.
  s->fZMin = R * std::sin(s->fPhiMin);
  s->fZMax = R * std::sin(s->fPhiMax);
  return s;
}

Boundw SphereShape::bound() const {
  // The z range is ordered here only: the parametrisation keeps its order.
  double const R = std::fabs(fRadius);
  double const zlo = std::min(fZMin, fZMax), zhi = std::max(fZMin, fZMax);
  // The ring at height z has radius sqrt(R^2 - z^2). The widest ring is the equator if the z range
  // straddles it, else the one nearest to it; the narrowest is the one farthest away. For R = 5
  // and z from 3 to 4 this gives rout = 4 and rin = 3.
  double rout = R;
  if (!(zlo < 0 && 0 < zhi)) {
    double const m = std::min(std::fabs(zlo), std::fabs(zhi));
    // The test keeps the root's argument from going negative when rounding puts a limit at or just
    // past the pole.
    rout = R - m <= kTiny ? 0 : std::sqrt(R * R - m * m);
  }
  double const M = std::max(std::fabs(zlo), std::fabs(zhi));
  double const rin = R - M <= kTiny ? 0 : std::sqrt(R * R - M * M);
  Boundw b = shapeBound(zlo, zhi);
  sweepBound(b, rin, rout, fThetaMin, fThetaMax);
  if (fRadius < 0) {
    // A negative radius reflects every point through the origin.
    mirrorXY(b);
    // Negating a range swaps its ends, so the old minimum is saved before it is overwritten.
    double const z0 = b.zmin;
    b.zmin = -b.zmax;
    b.zmax = -z0;
  }
  return b;
}

// ---------------------------------------------------------------------------
// Cone

ConeShape::ConeShape(double radius, double height, double cutHeight, double thetamax)
    : fRadius(radius),
      fHeight(height),
      fCutHeight(cutHeight),
      fVMin(0),
      fVMax(1),
      fThetaMin(0),
      fThetaMax(quadricSweep(thetamax)) {
  // Ordering 0 and the height first lets a cone with a negative height be clamped the same way:
  // the cut ends up between the base and the apex.
  double const lo = std::min(0.0, height), hi = std::max(0.0, height);
  if (fCutHeight < lo) fCutHeight = lo;
  if (fCutHeight > hi) fCutHeight = hi;
}

// Fraction of the full height at which the cone is cut, between 0 and 1 thanks to the
// constructor's clamp. Height 4 cut at 3 gives 0.75, so the top edge has a quarter of the base
// radius. A height of practically zero gives 1: a flat shape that closes on the axis, without
// dividing by zero.
double ConeShape::k() const { return std::fabs(fHeight) > kTiny ? fCutHeight / fHeight : 1; }

Pointw ConeShape::evalP(double u, double v) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  // t runs over the piece's part of the cut cone and kt is the matching fraction of the full
  // height, so radius and z both follow from it linearly.
  double const t = fVMin + v * (fVMax - fVMin);
  double const kt = k() * t;
  double const r = fRadius * (1 - kt);
  return Pointw(r * fThetaCache.c, r * fThetaCache.s, kt * fHeight, 1);
}

Pointw ConeShape::evalDu(double u, double v) const {
  double const dTheta = fThetaMax - fThetaMin;
  double const theta = fThetaMin + u * dTheta;
  fThetaCache.at(theta);
  double const t = fVMin + v * (fVMax - fVMin);
  // The factor 1 - k t shrinks the derivative along with the radius; at an apex it is zero and the
  // u direction vanishes.
  double const f = dTheta * (1 - k() * t);
  return scaled(-f * fThetaCache.s, f * fThetaCache.c, 0, fRadius);
}

Pointw ConeShape::evalDv(double u, double) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const dv = fVMax - fVMin;
  double const kk = k();
  // The minus sign is there because the radius shrinks as v grows. The radius itself is applied
  // below to x and y but not to z, which is why scaled() cannot be used.
  double const x = -dv * kk * fThetaCache.c;
  double const y = -dv * kk * fThetaCache.s;
  double const z = dv * kk * fHeight;
  // Scaled by (radius, radius, 1).
  if (fRadius >= 1 && std::sqrt(x * x + y * y + z * z) <= 0.001) return Pointw(x, y, z, 1);
  return Pointw(x * fRadius, y * fRadius, z, 1);
}

// Only the angle and v ranges are cut. Radius, height and cut height stay those of the whole cone,
// since the profile is computed from them.
QuadricShape* ConeShape::narrow(double ua, double ub, double va, double vb) const {
  ConeShape* s = new ConeShape(*this);
  s->fThetaMin = sub(fThetaMin, fThetaMax, ua);
  s->fThetaMax = sub(fThetaMin, fThetaMax, ub);
  s->fVMin = sub(fVMin, fVMax, va);
  s->fVMax = sub(fVMin, fVMax, vb);
  return s;
}

Boundw ConeShape::bound() const {
  double const kk = k();
  double const R = std::fabs(fRadius);
  // The radius falls linearly with v, so the two ends of the v range give its extremes. They are
  // unsigned here, and a negative radius is handled by mirroring afterwards.
  double const r0 = R * (1 - kk * fVMax), r1 = R * (1 - kk * fVMin);
  Boundw b = shapeBound(kk * fVMin * fHeight, kk * fVMax * fHeight);
  sweepBound(b, std::min(r0, r1), std::max(r0, r1), fThetaMin, fThetaMax);
  if (fRadius < 0) mirrorXY(b);
  return b;
}

// ---------------------------------------------------------------------------
// Cylinder

CylinderShape::CylinderShape(double radius, double zmin, double zmax, double thetamax)
    : fRadius(radius), fZMin(zmin), fZMax(zmax), fThetaMin(0), fThetaMax(quadricSweep(thetamax)) {}

Pointw CylinderShape::evalP(double u, double v) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  return Pointw(fRadius * fThetaCache.c, fRadius * fThetaCache.s,
                fZMin + v * (fZMax - fZMin), 1);
}

Pointw CylinderShape::evalDu(double u, double) const {
  double const dTheta = fThetaMax - fThetaMin;
  double const theta = fThetaMin + u * dTheta;
  fThetaCache.at(theta);
  return scaled(-dTheta * fThetaCache.s, dTheta * fThetaCache.c, 0, fRadius);
}

// The wall is straight along the axis, so this is the same at all points. It is negative in z when
// zmin is above zmax, in step with evalP.
Pointw CylinderShape::evalDv(double, double) const { return Pointw(0, 0, fZMax - fZMin, 1); }

QuadricShape* CylinderShape::narrow(double ua, double ub, double va, double vb) const {
  CylinderShape* s = new CylinderShape(*this);
  s->fThetaMin = sub(fThetaMin, fThetaMax, ua);
  s->fThetaMax = sub(fThetaMin, fThetaMax, ub);
  s->fZMin = sub(fZMin, fZMax, va);
  s->fZMax = sub(fZMin, fZMax, vb);
  return s;
}

Boundw CylinderShape::bound() const {
  double const R = std::fabs(fRadius);
  Boundw b = shapeBound(fZMin, fZMax);
  // All points lie at the same distance from the axis, so the inner and outer radii are equal.
  sweepBound(b, R, R, fThetaMin, fThetaMax);
  if (fRadius < 0) mirrorXY(b);
  return b;
}

// ---------------------------------------------------------------------------
// Hyperboloid

HyperboloidShape::HyperboloidShape(double const* point1, double const* point2, double thetamax)
    : fPoint1(point1), fPoint2(point2), fThetaMin(0), fThetaMax(quadricSweep(thetamax)) {}

// Finds the point q on the segment from point1 to point2 at v, then turns it about the z axis by
// theta. The segment need not meet the axis or lie in one plane with it.
Pointw HyperboloidShape::evalP(double u, double v) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const c = fThetaCache.c, s = fThetaCache.s;
  double const qx = fPoint1.x + v * (fPoint2.x - fPoint1.x);
  double const qy = fPoint1.y + v * (fPoint2.y - fPoint1.y);
  double const qz = fPoint1.z + v * (fPoint2.z - fPoint1.z);
  return Pointw(qx * c - qy * s, qx * s + qy * c, qz, 1);
}

Pointw HyperboloidShape::evalDu(double u, double v) const {
  double const dTheta = fThetaMax - fThetaMin;
  double const theta = fThetaMin + u * dTheta;
  fThetaCache.at(theta);
  double const c = fThetaCache.c, s = fThetaCache.s;
  double const qx = fPoint1.x + v * (fPoint2.x - fPoint1.x);
  double const qy = fPoint1.y + v * (fPoint2.y - fPoint1.y);
  // The derivative of the rotation with respect to theta, times dTheta. The point's distance from
  // the axis is already in qx and qy, so no separate scale is applied.
  return Pointw(dTheta * (-qx * s - qy * c), dTheta * (qx * c - qy * s), 0, 1);
}

Pointw HyperboloidShape::evalDv(double u, double) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const c = fThetaCache.c, s = fThetaCache.s;
  double const dx = fPoint2.x - fPoint1.x, dy = fPoint2.y - fPoint1.y, dz = fPoint2.z - fPoint1.z;
  return Pointw(dx * c - dy * s, dx * s + dy * c, dz, 1);
}

QuadricShape* HyperboloidShape::narrow(double ua, double ub, double va, double vb) const {
  HyperboloidShape* s = new HyperboloidShape(*this);
  s->fThetaMin = sub(fThetaMin, fThetaMax, ua);
  s->fThetaMax = sub(fThetaMin, fThetaMax, ub);
  // Both new ends are taken from this object's segment. The surface is linear in v, so a part of
  // the segment sweeps exactly a part of the surface.
  s->fPoint1 = fPoint1 + (fPoint2 - fPoint1) * va;
  s->fPoint2 = fPoint1 + (fPoint2 - fPoint1) * vb;
  return s;
}

// Merges into b the arc that p draws over the sweep. Point (0, 2) turned by 180 degrees runs from
// 90 to 270 degrees: it crosses 180, so xlo = -2, while xhi is 2 x max(0, 0) = 0.
void HyperboloidShape::sweepPoint(Boundw& b, Point const& p) const {
  double const rho = std::sqrt(p.x * p.x + p.y * p.y);
  double alpha = std::atan2(p.y, p.x);
  // Brings the point's own angle to the same sign as the sweep: [0, 2 pi) for a positive one, [-2
  // pi, 0) for a negative one. Start and end then have the same sign and magnitudes of at most 4
  // pi, which lets the tests below work on absolute values.
  if (alpha < 0) alpha += 2 * kPi;
  if (fThetaMax < 0) alpha -= 2 * kPi;
  double const b0 = fThetaMin + alpha, b1 = alpha + fThetaMax;
  double const c0 = std::cos(b0), s0 = std::sin(b0);
  double const c1 = std::cos(b1), s1 = std::sin(b1);
  double const B0 = std::fabs(b0), B1 = std::fabs(b1);

  double xlo = -rho;
  // The arc can reach -rho only at pi or 3 pi. If it lies wholly before, between or beyond these,
  // its ends decide; otherwise the default stays.
  if (B1 < kPi || (B0 > kPi && B1 < 3 * kPi) || B0 > 3 * kPi) xlo = rho * std::min(c0, c1);
  b.xmin = std::min(b.xmin, xlo);

  double xhi = rho;
  // Within 4 pi the one interior peak of the cosine is at 2 pi; peaks at 0 or 4 pi are ends of the
  // arc and so are covered by c0 and c1.
  if (B1 < 2 * kPi || B0 > 2 * kPi) xhi = rho * std::max(c0, c1);
  b.xmax = std::max(b.xmax, xhi);

  // As in sweepBound, the angles are measured from pi/2 and then from -pi/2, so that the lowest
  // and highest points of the circle again fall at distances pi and 3 pi.
  double const P0 = std::fabs(kHalfPi - b0), P1 = std::fabs(kHalfPi - b1);
  double ylo = -rho;
  if (P1 < kPi || (P0 > kPi && P1 < 3 * kPi) || P0 > 3 * kPi) ylo = rho * std::min(s0, s1);
  b.ymin = std::min(b.ymin, ylo);

  double const Q0 = std::fabs(b0 + kHalfPi), Q1 = std::fabs(b1 + kHalfPi);
  double yhi = rho;
  if (Q1 < kPi || (Q0 > kPi && Q1 < 3 * kPi) || Q0 > 3 * kPi) yhi = rho * std::max(s0, s1);
  b.ymax = std::max(b.ymax, yhi);
}

Boundw HyperboloidShape::bound() const {
  Boundw b = shapeBound(fPoint1.z, fPoint2.z);
  // An inverted range that the first point replaces. Starting from shapeBound's zeros would pull
  // the axis into the box even when the arc stays clear of it.
  b.xmin = b.ymin = 1e38;
  b.xmax = b.ymax = -1e38;
  // The two end points are enough: at a fixed angle the surface is a straight line between their
  // turned images, so it cannot leave the box that holds both arcs.
  sweepPoint(b, fPoint1);
  sweepPoint(b, fPoint2);
  return b;
}

// ---------------------------------------------------------------------------
// Paraboloid

ParaboloidShape::ParaboloidShape(double rmax, double zmin, double zmax, double thetamax)
    : fRMax(rmax), fZMin(zmin), fZMax(zmax), fThetaMin(0), fThetaMax(quadricSweep(thetamax)) {}

namespace {
// z / zmax, never negative (the request refuses ranges that cross z = 0 and
// a zero zmax; a shape made directly is kept finite anyway).
inline double paraboloidRatio(double z, double zmax) {
  // With z and zmax both negative the ratio is positive, so a paraboloid that opens downwards has
  // the same profile. A ratio of the wrong sign becomes 0, which keeps the square root real.
  if (zmax == 0) return 0;
  double const r = z / zmax;
  return r > 0 ? r : 0;
}
}  // namespace

Pointw ParaboloidShape::evalP(double u, double v) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const z = fZMin + v * (fZMax - fZMin);
  // The radius grows with the square root of the height and equals fRMax exactly at fZMax, so
  // those two fields belong together.
  double const rho = fRMax * std::sqrt(paraboloidRatio(z, fZMax));
  return Pointw(rho * fThetaCache.c, rho * fThetaCache.s, z, 1);
}

Pointw ParaboloidShape::evalDu(double u, double v) const {
  double const dTheta = fThetaMax - fThetaMin;
  double const theta = fThetaMin + u * dTheta;
  fThetaCache.at(theta);
  double const z = fZMin + v * (fZMax - fZMin);
  double const rho = fRMax * std::sqrt(paraboloidRatio(z, fZMax));
  return Pointw(-rho * dTheta * fThetaCache.s, rho * dTheta * fThetaCache.c, 0, 1);
}

Pointw ParaboloidShape::evalDv(double u, double v) const {
  // At the vertex the radius rises infinitely fast with z, so no finite derivative exists and a
  // zero vector is returned.
  if (std::fabs(v) < kTiny && std::fabs(fZMin) < kTiny) return Pointw(0, 0, 0, 1);
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const dz = fZMax - fZMin;
  double const z = fZMin + v * dz;
  // From rho = rmax sqrt(z / zmax), the slope is d rho / dz = rmax / (2 sqrt(z / zmax) zmax). For
  // rmax 2 and z from 0 to 4, v = 0.25 gives z = 1, den = 4 and g = 2 x 4 / 4 = 2.
  double const den = 2 * std::sqrt(paraboloidRatio(z, fZMax)) * fZMax;
  if (den == 0) return Pointw(0, 0, dz, 1);
  double const g = fRMax * dz / den;
  return Pointw(g * fThetaCache.c, g * fThetaCache.s, dz, 1);
}

QuadricShape* ParaboloidShape::narrow(double ua, double ub, double va, double vb) const {
  ParaboloidShape* s = new ParaboloidShape(*this);
  s->fThetaMin = sub(fThetaMin, fThetaMax, ua);
  s->fThetaMax = sub(fThetaMin, fThetaMax, ub);
  s->fZMin = sub(fZMin, fZMax, va);
  s->fZMax = sub(fZMin, fZMax, vb);
  // The same surface: the radius at the new top follows the old profile.
  if (std::fabs(s->fZMax) >= kTiny) s->fRMax = fRMax * std::sqrt(paraboloidRatio(s->fZMax, fZMax));
  return s;
}

Boundw ParaboloidShape::bound() const {
  double const R = std::fabs(fRMax);
  // The radius changes in one direction along z, so the two ends suffice. They are ordered in the
  // call below because the z limits may come in either order.
  double const r0 = R * std::sqrt(paraboloidRatio(fZMin, fZMax));
  double const r1 = R;
  Boundw b = shapeBound(fZMin, fZMax);
  sweepBound(b, std::min(r0, r1), std::max(r0, r1), fThetaMin, fThetaMax);
  if (fRMax < 0) mirrorXY(b);
  return b;
}

// ---------------------------------------------------------------------------
// Disk

DiskShape::DiskShape(double inner, double outer, double thetamax)
    : fThetaMin(0), fThetaMax(quadricSweep(thetamax)) {
  fOuter = std::max(outer, 0.0);
  // The inner radius never exceeds the (clamped) outer one, so both stay
  // non-negative.
  fInner = inner < 0 ? 0 : std::min(inner, fOuter);
}

Pointw DiskShape::evalP(double u, double v) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  // v = 0 is the outer rim and v = 1 the inner one, so v runs towards the centre; narrow() and
  // evalDv follow the same direction.
  double const rho = fOuter + v * (fInner - fOuter);
  return Pointw(rho * fThetaCache.c, rho * fThetaCache.s, 0, 1);
}

Pointw DiskShape::evalDu(double u, double v) const {
  double const dTheta = fThetaMax - fThetaMin;
  double const theta = fThetaMin + u * dTheta;
  fThetaCache.at(theta);
  double const rho = fOuter + v * (fInner - fOuter);
  // The scale is the radius at this v, so at the centre of a full disk the u derivative becomes
  // zero.
  return scaled(-dTheta * fThetaCache.s, dTheta * fThetaCache.c, 0, rho);
}

Pointw DiskShape::evalDv(double u, double) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const d = fInner - fOuter;
  return Pointw(d * fThetaCache.c, d * fThetaCache.s, 0, 1);
}

void DiskShape::evalAll(double u, double v, Pointw& P, Pointw& du, Pointw& dv) const {
  // The expressions of evalP, evalDu and evalDv, with the angle looked up
  // once.
  double const dTheta = fThetaMax - fThetaMin;
  fThetaCache.at(fThetaMin + u * dTheta);
  double const c = fThetaCache.c, s = fThetaCache.s;
  double const d = fInner - fOuter;
  double const rho = fOuter + v * d;
  P = Pointw(rho * c, rho * s, 0, 1);
  du = scaled(-dTheta * s, dTheta * c, 0, rho);
  dv = Pointw(d * c, d * s, 0, 1);
}

bool DiskShape::chordEnds(double u, double v, double d, bool alongU, Point& a, Point& b,
                          double& tolerance) const {
  // Across u: the angle at (u, v) (evalP has just asked for it, so the
  // cache holds it) turned by the chord's half angle with the sum formulas,
  // the half angle's sine and cosine kept from sample to sample as it
  // repeats. Across v: the same angle at two radii, as evalP works them out.
  double const dTheta = fThetaMax - fThetaMin;
  fThetaCache.at(fThetaMin + u * dTheta);
  double const ct = fThetaCache.c, st = fThetaCache.s;
  double const dRho = fInner - fOuter;
  if (alongU) {
    // Its own static cache, for the u direction alone: chords along v change the radius and need
    // no half angle.
    static AngleCache half;
    half.at(d * dTheta);
    double const ch = half.c, sh = half.s;
    double const rho = fOuter + v * dRho;
    double const c0 = ct * ch + st * sh, s0 = st * ch - ct * sh;  // theta - half
    double const c1 = ct * ch - st * sh, s1 = st * ch + ct * sh;  // theta + half
    a = Point(rho * c0, rho * s0, 0);
    b = Point(rho * c1, rho * s1, 0);
  } else {
    double const r0 = fOuter + (v - d) * dRho, r1 = fOuter + (v + d) * dRho;
    a = Point(r0 * ct, r0 * st, 0);
    b = Point(r1 * ct, r1 * st, 0);
  }
  // The angles evalP would use differ from these by a few units in the last
  // place of angles within 4 pi (under 1e-14 radians), and the sums round a
  // few times more: far below 1e-12 of the larger radius.
  tolerance = 1e-12 * std::max(std::fabs(fOuter), std::fabs(fInner));
  // The tolerance must also be positive, which refuses a disk whose two radii are zero.
  return std::isfinite(tolerance) && tolerance > 0 && std::fabs(fThetaMin) <= 8 * kPi &&
         std::fabs(fThetaMax) <= 8 * kPi;
}

QuadricShape* DiskShape::narrow(double ua, double ub, double va, double vb) const {
  DiskShape* s = new DiskShape(*this);
  s->fThetaMin = sub(fThetaMin, fThetaMax, ua);
  s->fThetaMax = sub(fThetaMin, fThetaMax, ub);
  // The outer radius comes from va and the inner from vb. A disk from 4 to 0 narrowed to v in [0,
  // 0.5] gets outer 4 and inner 2.
  s->fOuter = fOuter + va * (fInner - fOuter);
  s->fInner = fOuter + vb * (fInner - fOuter);
  return s;
}

Boundw DiskShape::bound() const {
  Boundw b = shapeBound(0, 0);
  sweepBound(b, std::min(fInner, fOuter), std::max(fInner, fOuter), fThetaMin, fThetaMax);
  return b;
}

// ---------------------------------------------------------------------------
// Torus

TorusShape::TorusShape(double majorRadius, double minorRadius, double phimin, double phimax,
                       double thetamax)
    : fMajor(majorRadius), fMinor(minorRadius), fThetaMin(0), fThetaMax(quadricSweep(thetamax)) {
  // The angles are treated as a start and a span, so the clamp to one turn cannot move the start.
  double span = phimax - phimin;
  if (span > 360) span = 360;
  if (span < -360) span = -360;
  // fmod keeps the sign of phimin, leaving the start within one turn of 0. If the end would then
  // pass 360 degrees either way, both ends move back by a full turn: 300 to 480 becomes -60 to
  // 120. The same points are covered, and bound() can rely on both angles lying within 2 pi of 0.
  double const m = std::fmod(phimin, 360.0);
  double phi0 = m;
  if (span + m > 360)
    phi0 = m - 360;
  else if (span + m < -360)
    phi0 = m + 360;
  fPhiMin = radians(phi0);
  fPhiMax = radians(phi0 + span);
}

Pointw TorusShape::evalP(double u, double v) const {
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const phi = fPhiMin + v * (fPhiMax - fPhiMin);
  fPhiCache.at(phi);
  // Distance from the axis: the ring's radius plus the tube's reach at this phi. It can be
  // negative when the tube is wider than the ring, and evalDu then uses it as a negative scale.
  double const rho = fMajor + fMinor * fPhiCache.c;
  return Pointw(rho * fThetaCache.c, rho * fThetaCache.s, fMinor * fPhiCache.s, 1);
}

Pointw TorusShape::evalDu(double u, double v) const {
  double const dTheta = fThetaMax - fThetaMin;
  double const theta = fThetaMin + u * dTheta;
  fThetaCache.at(theta);
  double const phi = fPhiMin + v * (fPhiMax - fPhiMin);
  fPhiCache.at(phi);
  double const rho = fMajor + fMinor * fPhiCache.c;
  return scaled(-dTheta * fThetaCache.s, dTheta * fThetaCache.c, 0, rho);
}

Pointw TorusShape::evalDv(double u, double v) const {
  double const dPhi = fPhiMax - fPhiMin;
  double const theta = fThetaMin + u * (fThetaMax - fThetaMin);
  fThetaCache.at(theta);
  double const phi = fPhiMin + v * dPhi;
  fPhiCache.at(phi);
  double const sp = fPhiCache.s;
  return scaled(-dPhi * fThetaCache.c * sp, -dPhi * fThetaCache.s * sp, dPhi * fPhiCache.c,
                fMinor);
}

// Both radii are copied unchanged; the two angle ranges alone select the part of the surface.
QuadricShape* TorusShape::narrow(double ua, double ub, double va, double vb) const {
  TorusShape* s = new TorusShape(*this);
  s->fThetaMin = sub(fThetaMin, fThetaMax, ua);
  s->fThetaMax = sub(fThetaMin, fThetaMax, ub);
  s->fPhiMin = sub(fPhiMin, fPhiMax, va);
  s->fPhiMax = sub(fPhiMin, fPhiMax, vb);
  return s;
}

Boundw TorusShape::bound() const {
  double const R = fMajor, r = fMinor;
  if (R < 0 || r < 0 || R < r) {
    // Negative radii fold the tube through the axis or inside out, and a
    // tube wider than its ring (a spindle torus) crosses the axis, where
    // R + r cos(phi) turns negative and the sweep below no longer holds;
    // the box of the whole torus contains it.
    double const reach = std::fabs(R) + std::fabs(r);
    return Boundw(-reach, reach, -reach, reach, -std::fabs(r), std::fabs(r), 1, 1);
  }
  double const p0 = fPhiMin, p1 = fPhiMax;
  double const c0 = std::cos(p0), s0 = std::sin(p0);
  double const c1 = std::cos(p1), s1 = std::sin(p1);
  double const A0 = std::fabs(p0), A1 = std::fabs(p1);
  // The smallest cosine is -1 unless the range stays clear of pi and -pi. Both ends on the same
  // side of pi in absolute value prove that: ends of opposite sign that both lie beyond pi would
  // span more than a turn, which the constructor rules out.
  double cmin = -1;
  if ((A0 <= kHalfPi && A1 <= kHalfPi) || (A0 >= 3 * kHalfPi && A1 >= 3 * kHalfPi) ||
      (A0 - kPi) * (A1 - kPi) > 0)
    cmin = std::min(c0, c1);
  // Ends of the same sign cannot have 0 between them, so the larger end wins; otherwise the
  // outermost point of the tube, at cosine 1, is included. For phi from 0 to 90 degrees with radii
  // 3 and 1, the ring runs from 3 to 4.
  double const cmax = p0 * p1 > 0 ? std::max(c0, c1) : 1;

  // The tube's lowest point is at -pi/2 or 3 pi/2. If neither lies in the range the ends decide,
  // else zlo stays -r. zhi does the same with pi/2 and -3 pi/2.
  double zlo = -r;
  if ((p0 <= -kPi && p1 <= -kPi) || (p0 >= 0 && p0 <= kPi && p1 >= 0 && p1 <= kPi) ||
      ((p0 - 3 * kHalfPi) * (p1 - 3 * kHalfPi) > 0 && (p0 + kHalfPi) * (p1 + kHalfPi) > 0))
    zlo = r * std::min(s0, s1);
  double zhi = r;
  if ((p0 >= kPi && p1 >= kPi) || (p0 >= -kPi && p0 <= 0 && p1 >= -kPi && p1 <= 0) ||
      ((p0 - kHalfPi) * (p1 - kHalfPi) > 0 && (p0 + 3 * kHalfPi) * (p1 + 3 * kHalfPi) > 0))
    zhi = r * std::max(s0, s1);

  Boundw b = shapeBound(zlo, zhi);
  double const rin = R + r * cmin, rout = R + r * cmax;
  sweepBound(b, std::min(rin, rout), std::max(rin, rout), fThetaMin, fThetaMax);
  return b;
}

// ---------------------------------------------------------------------------
// Quadric

Quadric::Quadric(QuadricShape* open, TsyLong n, unsigned const* tokens, void* const* values)
    : Primitive(), fOpen(open), fClose(nullptr) {
  // The shape passed as open now belongs to this primitive, whose destructor deletes it.
  fArgs.init(n, tokens, values, 4, 1, 1);
  // A full turn about the axis closes the surface on itself: its edges at
  // u = 0 and u = 1 are one line that pieces share.
  bool closed = true;
  // Three heights are compared because at an apex or on the axis the two edges meet whatever the
  // sweep. A half-turn cone closes at its tip, for instance, but fails at v = 0. The tolerance is
  // relative to the point's size.
  for (double v : {0.0, 0.5, 1.0}) {
    Point const a(fOpen->evalP(0, v)), b(fOpen->evalP(1, v));
    double const scale = std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z) + 1e-300;
    closed = closed && distance(a, b) <= 1e-9 * scale;
  }
  fWrapsU = closed;
}

Quadric::Quadric(Quadric const& other)
    : Primitive(other),
      fOpen(other.fOpen->clone()),
      fClose(other.fClose ? other.fClose->clone() : nullptr) {
  // The shapes are cloned rather than shared, so either primitive can be deleted or given another
  // close shape without touching the other.
  fArgs.init(other.fArgs);
}

Quadric::Quadric(double ua, double ub, double va, double vb, Quadric const& parent)
    : Primitive(parent),
      fOpen(parent.fOpen->narrow(ua, ub, va, vb)),
      fClose(parent.fClose ? parent.fClose->narrow(ua, ub, va, vb) : nullptr) {
  // The variables are cut with the same four fractions as both shapes, so values, geometry and
  // shutter-close geometry of a piece keep matching at each (u, v).
  fArgs.split(ua, ub, va, vb, parent.fArgs);
  narrowRange(ua, ub, va, vb);
}

Quadric::~Quadric() {
  delete fOpen;
  delete fClose;
}

// Takes ownership of the new shape and frees the earlier one, so a repeated setClose does not
// leak.
void Quadric::replaceClose(QuadricShape* close) {
  delete fClose;
  fClose = close;
}

Boundw Quadric::bound() const { return boundOf(fOpen, fClose); }

// The bound that a piece over this range would have, worked out without building the piece: only
// temporary shapes are made, and they are freed on return. The result can be the empty bound if
// this part lies outside the user bound.
bool Quadric::boundPart(double ua, double ub, double va, double vb, Boundw& b) const {
  std::unique_ptr<QuadricShape> const open(fOpen->narrow(ua, ub, va, vb));
  std::unique_ptr<QuadricShape> const close(fClose ? fClose->narrow(ua, ub, va, vb) : nullptr);
  b = boundOf(open.get(), close.get());
  return true;
}

// Motion comes from two independent sources, a second shape and a second transform, and the cases
// below cover their combinations. Clipping is done in object space, where the user bound applies,
// and the transforms come after it.
Boundw Quadric::boundOf(QuadricShape const* open, QuadricShape const* close) const {
  Attrib const& attr = *attrib();
  Matrix const& T = transform()->fMatrix;
  Transform const* closeT = transformClose();
  // Clips an object-space bound to the user bound and grows it by the
  // displacement bound; false when nothing of it is left. Emptiness is
  // judged after growing: a displaced surface may reach back into the
  // user bound.
  auto clip = [&attr](Boundw& b) {
    b.intersect(attr.fBound);
    b.expand(attr.fDisplacementBound);
    return !b.isEmpty();
  };
  Boundw b = open->bound();
  bool keep;
  if (!closeT) {
    // With a single transform the two shapes share one object space, so their boxes are merged
    // before clipping and transformed once.
    if (close) b.merge(close->bound());
    keep = clip(b);
    if (keep) b *= T;
  } else if (!close) {
    keep = clip(b);
    if (keep) {
      // The box under the close transform is computed first, because the next line overwrites b
      // with the one under the open transform.
      Boundw const b2 = b * closeT->fMatrix;
      b *= T;
      b.merge(b2);
    }
  } else {
    keep = clip(b);
    if (keep) b *= T;
    // Each shape is clipped on its own and goes through its own transform. One of them may vanish
    // while the other stays: if just the close shape is left, its box becomes the result instead
    // of being merged with an empty one.
    Boundw c = close->bound();
    if (clip(c)) {
      c *= closeT->fMatrix;
      if (keep)
        b.merge(c);
      else
        b = c;
      keep = true;
    }
  }
  // A primitive wholly outside the user bound has an empty bound, which a
  // transform would turn into a box around nothing: keep it empty.
  if (!keep) return emptyBound();
  // The lens adjustment comes last because it needs the box in camera space, after the transforms
  // and the merge.
  b.focus(gOption->fLensRadius, gOption->fFocalDistance);
  return b;
}

template <class Q>
void Quadric::splitQuarters() {
  // This has to come before the pieces are made: their constructor splits the parent's variables,
  // so coordinates added later would not reach them.
  addTextureCoordinates();
  // Q must be the object's real class, which each split() below ensures by naming its own. The
  // pieces then have the same class and can be split again in the same way.
  Q const& self = static_cast<Q const&>(*this);
  // Four quarters, or two halves when the piece is too long in one
  // direction only (around a disk's centre, quarters would make wedges
  // whose count grows with the radius).
  double const (*ranges)[4];
  int const count = splitRanges(ranges);
  for (int k = 0; k < count; ++k)
    addPiece(new Q(ranges[k][0], ranges[k][1], ranges[k][2], ranges[k][3], self));
}

// ---------------------------------------------------------------------------
// The seven primitives

Sphere::Sphere(double radius, double zmin, double zmax, double thetamax, TsyLong n,
               unsigned const* tokens, void* const* values)
    : Quadric(new SphereShape(radius, zmin, zmax, thetamax), n, tokens, values) {}
// The close sphere goes through the same constructor as the open one, so its z limits are clamped
// to its own radius.
void Sphere::setClose(double radius, double zmin, double zmax, double thetamax) {
  replaceClose(new SphereShape(radius, zmin, zmax, thetamax));
}
void Sphere::split() { splitQuarters<Sphere>(); }

Cone::Cone(double radius, double height, double cutHeight, double thetamax, TsyLong n,
           unsigned const* tokens, void* const* values)
    : Quadric(new ConeShape(radius, height, cutHeight, thetamax), n, tokens, values) {}
void Cone::setClose(double radius, double height, double cutHeight, double thetamax) {
  // The cut height is clamped against the close height, so the cut fraction may change during the
  // shutter interval.
  replaceClose(new ConeShape(radius, height, cutHeight, thetamax));
}
void Cone::split() { splitQuarters<Cone>(); }

Cylinder::Cylinder(double radius, double zmin, double zmax, double thetamax, TsyLong n,
                   unsigned const* tokens, void* const* values)
    : Quadric(new CylinderShape(radius, zmin, zmax, thetamax), n, tokens, values) {}
void Cylinder::setClose(double radius, double zmin, double zmax, double thetamax) {
  replaceClose(new CylinderShape(radius, zmin, zmax, thetamax));
}
void Cylinder::split() { splitQuarters<Cylinder>(); }

Hyperboloid::Hyperboloid(double const* point1, double const* point2, double thetamax, TsyLong n,
                         unsigned const* tokens, void* const* values)
    : Quadric(new HyperboloidShape(point1, point2, thetamax), n, tokens, values) {}
void Hyperboloid::setClose(double const* point1, double const* point2, double thetamax) {
  replaceClose(new HyperboloidShape(point1, point2, thetamax));
}
void Hyperboloid::split() { splitQuarters<Hyperboloid>(); }

Paraboloid::Paraboloid(double rmax, double zmin, double zmax, double thetamax, TsyLong n,
                       unsigned const* tokens, void* const* values)
    : Quadric(new ParaboloidShape(rmax, zmin, zmax, thetamax), n, tokens, values) {}
void Paraboloid::setClose(double rmax, double zmin, double zmax, double thetamax) {
  // The close shape has its own pair of rmax and zmax, and its profile is measured against that
  // pair rather than the open one.
  replaceClose(new ParaboloidShape(rmax, zmin, zmax, thetamax));
}
void Paraboloid::split() { splitQuarters<Paraboloid>(); }

Disk::Disk(double inner, double outer, double thetamax, TsyLong n, unsigned const* tokens,
           void* const* values)
    : Quadric(new DiskShape(inner, outer, thetamax), n, tokens, values) {}
void Disk::setClose(double inner, double outer, double thetamax) {
  replaceClose(new DiskShape(inner, outer, thetamax));
}
void Disk::split() { splitQuarters<Disk>(); }

Torus::Torus(double majorRadius, double minorRadius, double phimin, double phimax,
             double thetamax, TsyLong n, unsigned const* tokens, void* const* values)
    : Quadric(new TorusShape(majorRadius, minorRadius, phimin, phimax, thetamax), n, tokens,
              values) {}
void Torus::setClose(double majorRadius, double minorRadius, double phimin, double phimax,
                     double thetamax) {
  // The close angles are wrapped on their own and may be shifted by a different full turn from the
  // open ones; the points evaluated are the same up to rounding.
  replaceClose(new TorusShape(majorRadius, minorRadius, phimin, phimax, thetamax));
}
void Torus::split() { splitQuarters<Torus>(); }
