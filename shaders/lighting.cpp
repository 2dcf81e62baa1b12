// The lighting functions the shaders are written with: the light loop,
// ambient, diffuse and specular sums, environment reflection, the
// visibility tests of point-like and distant lights, and the map lookups
// filtered over the shaded element.
#include "shaders/lighting.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "common/map.h"
#include "common/mathfn.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

List<Light*> const& noLights() {
  static List<Light*> const empty;
  return empty;
}

// Whether two points are the same bit for bit (signed zeros told apart).
bool sameBits(Point const& a, Point const& b) {
  double const pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z};
  for (int k = 0; k < 3; ++k) {
    uint64_t x, y;
    std::memcpy(&x, &pa[k], sizeof x);
    std::memcpy(&y, &pb[k], sizeof y);
    if (x != y) return false;
  }
  return true;
}

double clampUnit(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }

// Cosine limits of the distant-light test for one cone angle and spread: a
// cosine above `inside` has an angle a with a + spread <= sangle, one below
// `outside` an angle with a > spread + sangle. The margin of 1e-9 in the
// cosine is an angle margin of at least 1e-9, far beyond the rounding of the
// arc cosine and of the sums, so the shortcut answers exactly as the angle
// tests would. Limits outside [0, pi] never take the shortcut.
struct SolarLimits {
  double sangle, spread;
  double inside, outside;
};

SolarLimits const& solarLimits(double sangle, double spread) {
  static SolarLimits last = {std::nan(""), std::nan(""), 2.0, -2.0};
  if (last.sangle == sangle && last.spread == spread) return last;
  constexpr double kMargin = 1e-9;
  last.sangle = sangle;
  last.spread = spread;
  double const in = sangle - spread;
  last.inside = in >= 0.0 && in <= kPi - 1e-6 ? std::cos(in) + kMargin : 2.0;
  double const out = spread + sangle;
  last.outside = out >= 0.0 && out <= kPi - 1e-6 ? std::cos(out) - kMargin : -2.0;
  return last;
}

}  // namespace

// ---------------------------------------------------------------------------
// Light loop

IlluminanceIterator::IlluminanceIterator(Surface* surface, Point const& P, Point const& axis,
                                         double angle, TsyLong samples)
    : fSurface(surface),
      fList(surface->fLights ? surface->fLights : &noLights()),
      fNode(*fList),
      fP(P),
      fAxis(axis),
      fAngle(angle),
      fSamples(samples) {}

bool IlluminanceIterator::next() {
  while (Light** entry = fNode++) {
    Light* light = *entry;
    if (!light || light->isAmbient()) continue;
    double w = light->illuminate(fP, fAxis, fAngle, fSamples);
    if (!(w > 1e-10)) continue;

    Surface& sf = *fSurface;
    Point hu = (sf.du * 0.5) * sf.dPdu;
    Point hv = (sf.dv * 0.5) * sf.dPdv;
    light->Ps = sf.P;
    light->Ps0 = sf.P - hu - hv;
    light->Ps1 = sf.P + hu - hv;
    light->Ps2 = sf.P - hu + hv;
    light->Ps3 = sf.P + hu + hv;
    light->E = sf.E;
    light->defaultOutputs();
    light->evaluate();

    sf.L = -light->L;
    sf.Cl = w * light->Cl;
    sf.Ol = light->Ol;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Surface sums

Color Surface::ambient() {
  Color sum(0, 0, 0);
  if (!fLights) return sum;
  for (ListIterator<Light*> it(*fLights); Light** entry = it.current(); ++it) {
    Light* light = *entry;
    if (!light || !light->isAmbient()) continue;
    light->defaultOutputs();
    light->evaluate();
    sum += light->Cl;
  }
  return sum;
}

Point const& Surface::unitL() {
  if (!fUnitKnown || !sameBits(L, fUnitFor)) {
    fUnitFor = L;
    fUnitL = normalize(L);
    fUnitKnown = true;
  }
  return fUnitL;
}

Color Surface::diffuse(Point const& Nn) {
  Point n = normalize(Nn);
  Color sum(0, 0, 0);
  IlluminanceIterator lights(this, P, n, kPi / 2, 16);
  while (lights.next()) sum += Cl * dot(unitL(), n);
  return sum;
}

Color Surface::specular(Point const& Nn, Point const& V, double roughness) {
  Point n = normalize(Nn);
  Point vn = normalize(V);
  double e = 8.0 / roughness;
  Color sum(0, 0, 0);
  IlluminanceIterator lights(this, P, n, kPi / 2, 16);
  while (lights.next()) {
    Point H = normalize(unitL() + vn);
    double c = dot(n, H);
    sum += Cl * std::pow(c > 0.0 ? c : 0.0, e);
  }
  return sum;
}

Point Surface::reflectDir(Point const& In, Point const& Nn) {
  Point Nf = faceforward(normalize(Nn), In);
  // I and N are camera-space vectors, and environment() carries the
  // direction from camera into world space itself: R stays as it is (taking
  // it for a shader-space vector would turn reflections with the object).
  return reflect(normalize(In), Nf);
}

Color Surface::reflection(char const* name) {
  Point Ep = P - I;
  Point hu = (du * 0.5) * dPdu, hv = (dv * 0.5) * dPdv;
  Point nu = (du * 0.5) * dNdu, nv = (dv * 0.5) * dNdv;
  Point R0 = reflectDir(P - hu - hv - Ep, N - nu - nv);
  Point R1 = reflectDir(P + hu - hv - Ep, N + nu - nv);
  Point R2 = reflectDir(P - hu + hv - Ep, N - nu + nv);
  Point R3 = reflectDir(P + hu + hv - Ep, N + nu + nv);
  return ::environment(name, R0, R1, R2, R3);
}

// ---------------------------------------------------------------------------
// Element lookups

Point Geometry::faceforward(Point const& Nn, Point const& In) const {
  return ::faceforward(Nn, In, Ng);
}

double Geometry::textureAt(char const* name, double ss, double tt) const {
  double a = dsdu * du * 0.5, b = dtdu * du * 0.5;
  double c = dsdv * dv * 0.5, d = dtdv * dv * 0.5;
  return ::texture(name, ss - a - c, tt - b - d, ss + a - c, tt + b - d, ss - a + c, tt - b + d,
                   ss + a + c, tt + b + d);
}

Color Geometry::texturecAt(char const* name, double ss, double tt) const {
  double a = dsdu * du * 0.5, b = dtdu * du * 0.5;
  double c = dsdv * dv * 0.5, d = dtdv * dv * 0.5;
  return ::texturec(name, ss - a - c, tt - b - d, ss + a - c, tt + b - d, ss - a + c, tt - b + d,
                    ss + a + c, tt + b + d);
}

Point Geometry::bumpAt(char const* name, Point const& A, Point const& B, Point const& C,
                       double ss, double tt) const {
  double a = dsdu * du * 0.5, b = dtdu * du * 0.5;
  double c = dsdv * dv * 0.5, d = dtdv * dv * 0.5;
  return ::bump(name, A, B, C, ss - a - c, tt - b - d, ss + a - c, tt + b - d, ss - a + c,
                tt - b + d, ss + a + c, tt + b + d);
}

double Geometry::texture(char const* name) const { return textureAt(name, s, t); }

Color Geometry::texturec(char const* name) const { return texturecAt(name, s, t); }

Point Geometry::bump(char const* name, Point const& A, Point const& B, Point const& C) const {
  return bumpAt(name, A, B, C, s, t);
}

// ---------------------------------------------------------------------------
// Light visibility

double Light::coneWeight(Point const& Pl, Point const& saxis, double sangle, Point const& from,
                         Point const& laxis, double langle) {
  L = Pl - from;
  Point nL = normalize(L);
  if (langle < kPi && std::cos(langle) > dot(nL, normalize(laxis))) return 0.0;
  if (sangle < kPi && std::cos(sangle) > dot(-nL, normalize(saxis))) return 0.0;
  return 1.0;
}

double Light::solarWeight(Point const&, Point const& saxis, double sangle,
                          Point const& direction, double spread, TsyLong samples) {
  if (spread >= kPi) {
    L = -saxis;
    return 1.0;
  }
  Point nA = normalize(saxis);
  if (!fSolarKnown || !sameBits(direction, fSolarDirection)) {
    fSolarDirection = direction;
    fSolarUnit = normalize(-direction);
    fSolarKnown = true;
  }
  Point const nD = fSolarUnit;
  double const c = clampUnit(dot(nD, nA));
  // This runs per light for every point shaded. Cosines clearly on one side
  // of the two limits give the answer of the angle tests below without the
  // arc cosine; only those within a margin of a limit compute the angle.
  SolarLimits const& limits = solarLimits(sangle, spread);
  if (c > limits.inside) {
    L = direction;
    return 1.0;
  }
  if (c < limits.outside) return 0.0;
  double a = std::acos(c);
  if (a + spread <= sangle) {
    L = direction;
    return 1.0;
  }
  if (a > spread + sangle) return 0.0;
  return solarPartial(nA, sangle, direction, nD, spread, samples);
}

double Light::solarPartial(Point nA, double sangle, Point const& direction, Point const& nD,
                           double spread, TsyLong samples) {
  // Partly visible: the light's disc straddles the edge of the surface's
  // cone. L is turned towards the axis; the visible fraction is estimated by
  // sampling directions within the spread.
  L = direction;
  Point k = nD ^ nA;
  if (length(k) > 1e-10) {
    Matrix turn;
    turn.rotate((spread + sangle) * 90.0 / kPi, k.x, k.y, k.z);
    L = L * turn;
  }
  if (!(std::fabs(nD.x) < 1e-10 && std::fabs(nD.z) < 1e-10)) {
    Matrix frame;
    frame.rotate(std::acos(clampUnit(nD.y)) * 180.0 / kPi, -nD.z, 0.0, nD.x);
    nA = nA * frame;
  }
  double quarter = std::ceil(samples * 0.25);
  TsyLong n = static_cast<TsyLong>(4.0 * (quarter > 1.0 ? quarter : 1.0));
  double cosCone = std::cos(sangle);
  TsyLong count = 0;
  for (TsyLong i = 0; i < n; ++i) {
    double theta = randomNext() * spread / 32767.0;
    double phi = randomNext() * kPi / 65534.0;
    Point d(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
    switch (i % 4) {
      case 1: d.x = -d.x; break;
      case 2: d.x = -d.x; d.z = -d.z; break;
      case 3: d.z = -d.z; break;
      default: break;
    }
    if (dot(d, nA) >= cosCone) ++count;
  }
  return static_cast<double>(count) / n;
}

double Light::shadow(char const* name) const { return ::shadow(name, Ps0, Ps1, Ps2, Ps3); }
