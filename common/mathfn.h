// The scalar and shading-language functions that shaders and the core
// compute with: interpolation, Catmull-Rom splines, smooth steps, gradient
// noise, random values, quantisation and the vectors of lighting. The Point
// and Color forms apply the scalar form to each component.
#ifndef TSY_COMMON_MATHFN_H
#define TSY_COMMON_MATHFN_H

#include <cmath>

#include "common/platform.h"
#include "common/point.h"

// a + (b - a) t.
inline double lerp(double t, double a, double b) { return a + (b - a) * t; }
inline Color lerp(double t, Color const& a, Color const& b) { return a + (b - a) * t; }
inline Point lerp(double t, Point const& a, Point const& b) { return a + (b - a) * t; }

// lerp(v, lerp(u, a, b), lerp(u, c, d)): a, b at v = 0; c, d at v = 1.
inline double bilerp(double u, double v, double a, double b, double c, double d) {
  return lerp(v, lerp(u, a, b), lerp(u, c, d));
}
inline Color bilerp(double u, double v, Color const& a, Color const& b, Color const& c,
                    Color const& d) {
  return lerp(v, lerp(u, a, b), lerp(u, c, d));
}
inline Point bilerp(double u, double v, Point const& a, Point const& b, Point const& c,
                    Point const& d) {
  return lerp(v, lerp(u, a, b), lerp(u, c, d));
}
// All four components.
inline Pointw bilerp(double u, double v, Pointw const& a, Pointw const& b, Pointw const& c,
                     Pointw const& d) {
  return Pointw(bilerp(u, v, a.x, b.x, c.x, d.x), bilerp(u, v, a.y, b.y, c.y, d.y),
                bilerp(u, v, a.z, b.z, c.z, d.z), bilerp(u, v, a.w, b.w, c.w, d.w));
}

// bilerp(u, v, a, b, c, c + b - a) = a + u (b - a) + v (c - a).
inline double barylerp(double u, double v, double a, double b, double c) {
  return bilerp(u, v, a, b, c, c + b - a);
}
inline Color barylerp(double u, double v, Color const& a, Color const& b, Color const& c) {
  return bilerp(u, v, a, b, c, c + b - a);
}
inline Point barylerp(double u, double v, Point const& a, Point const& b, Point const& c) {
  return bilerp(u, v, a, b, c, c + b - a);
}

// lerp(w, bilerp(u, v, a0..a3), bilerp(u, v, a4..a7)).
inline double trilerp(double u, double v, double w, double a0, double a1, double a2, double a3,
                      double a4, double a5, double a6, double a7) {
  return lerp(w, bilerp(u, v, a0, a1, a2, a3), bilerp(u, v, a4, a5, a6, a7));
}
inline Color trilerp(double u, double v, double w, Color const& a0, Color const& a1,
                     Color const& a2, Color const& a3, Color const& a4, Color const& a5,
                     Color const& a6, Color const& a7) {
  return lerp(w, bilerp(u, v, a0, a1, a2, a3), bilerp(u, v, a4, a5, a6, a7));
}
inline Point trilerp(double u, double v, double w, Point const& a0, Point const& a1,
                     Point const& a2, Point const& a3, Point const& a4, Point const& a5,
                     Point const& a6, Point const& a7) {
  return lerp(w, bilerp(u, v, a0, a1, a2, a3), bilerp(u, v, a4, a5, a6, a7));
}

// 0 below the lower edge, 1 from the upper edge on, the cubic step between;
// the edges are swapped when e0 > e1.
double smoothstep(double e0, double e1, double x);

// The Catmull-Rom spline through n values, from v[1] at t <= 0 to v[n-2] at
// t >= 1. Fewer than 4 values: error 16 and v[0] (0 when v is null).
double spline(double t, TsyLong n, double const* v);
Color spline(double t, TsyLong n, Color const* v);
Point spline(double t, TsyLong n, Point const* v);

// Gradient noise with values around 0.5, exactly 0.5 at integer coordinates.
// The first call of any noise function builds the tables, reseeding the
// process-wide random sequence with 1.
double noise(double x);
double noise(double x, double y);
double noise(Point const& p);
// Three decorrelated components: offsets 0, 123.456 and 456.789.
Color noisec(double x);
Color noisec(double x, double y);
Color noisec(Point const& p);
Point noisep(double x);
Point noisep(double x, double y);
Point noisep(Point const& p);

// Three draws r1, r2, r3 in this order; the result is (r2, r1, r3) / 32767.
Color randomc();
Point randomp();

// one * value plus dither times a random value in [-1, 1] (a draw is taken
// even when dither is 0), rounded half away from zero, clamped to [min, max].
// quantize with the random value already drawn (draw in [0, kRandMax]):
// for loops that take their draws from a RandomRun.
inline TsyLong quantizeDrawn(double value, TsyLong one, TsyLong min, TsyLong max, double dither,
                             int draw) {
  double const v = one * value + dither * (2.0 * draw / kRandMax - 1.0);
  // Half away from zero: floor(v + 0.5) for v >= 0, ceil(v - 0.5) below;
  // both are the truncation of t = v + copysign(0.5, v), which needs no
  // branch on the sign (dithered zeros fall on either side at random).
  // The only other t it gives is -0.5 for v = -0, which truncates to the
  // same 0. Far from the integer range (and for a NaN, which goes to min)
  // the rounded double is clamped before any conversion, so no value is
  // ever out of the integer's range.
  double const t = v + std::copysign(0.5, v);
  if (t > -4.0e18 && t < 4.0e18) {
    int64_t const r = static_cast<int64_t>(t);
    if (r <= min) return min;
    if (r > max) return max;
    return static_cast<TsyLong>(r);
  }
  if (!(t > min)) return min;
  return max;
}

// Inline: every channel of every pixel passes through it.
inline TsyLong quantize(double value, TsyLong one, TsyLong min, TsyLong max, double dither) {
  return quantizeDrawn(value, one, min, max, dither, randomNext());
}

// N sign(dot(-I, Nref)); the zero vector when dot(I, Nref) is 0.
Point faceforward(Point const& N, Point const& I, Point const& Nref);
// I - 2 dot(I, N) N.
Point reflect(Point const& I, Point const& N);
// The refracted direction for the index ratio eta; zero beyond the critical angle.
Point refract(Point const& I, Point const& N, double eta);
// Reflection and transmission coefficients and directions.
void fresnel(Point const& I, Point const& N, double eta, double& Kr, double& Kt, Point& R,
             Point& T);
// p.z.
inline double depth(Point const& p) { return p.z; }

#endif
