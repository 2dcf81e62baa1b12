/*
 * Computes smooth steps, Catmull-Rom splines, gradient noise, random triples and the vectors of
 * reflection and refraction. The noise functions share one set of tables, built on first use from
 * the process-wide random sequence, so the first noise call also changes what later random draws
 * return. Each scalar noise splits its coordinates into a lattice cell and a fraction, takes
 * gradient products at the cell's corners and blends them; the colour and point forms call it
 * three times at shifted positions.
 */
#include "common/mathfn.h"

#include <cmath>
#include <cstdint>

#include "common/enums.h"
#include "common/error.h"

double smoothstep(double e0, double e1, double x) {
  if (e0 > e1) {
    double t = e0;
    e0 = e1;
    e1 = t;
  }
  // Equal edges never reach the division below: x is either under e0 or at least e1. For edges 2
  // and 4, x = 2.5 gives t = 0.25 and 0.0625 * 2.5 = 0.15625.
  if (x < e0) return 0;
  if (x >= e1) return 1;
  double t = (x - e0) / (e1 - e0);
  return t * t * (3 - 2 * t);
}

// ---------------------------------------------------------------- splines

namespace {

// One Catmull-Rom segment at fraction f; the same expression for doubles,
// points and colours, so every component follows the scalar arithmetic.
template <class T>
inline T catmullRom(double f, T const& p0, T const& p1, T const& p2, T const& p3) {
  double f2 = f * f;
  double f3 = f * f * f;
  // At f = 0 this reduces to p1 and at f = 1 to p2, so neighbouring segments meet at the shared
  // control point.
  return 0.5 * (2 * p1 + (p2 - p0) * f + (2 * p0 - 5 * p1 + 4 * p2 - p3) * f2 +
                (3 * p1 - p0 - 3 * p2 + p3) * f3);
}

// n values form n - 3 segments, since each needs a neighbour on both sides; the first and last
// values only shape the curve. The caller passes zero because T may be a scalar, a point or a
// colour.
template <class T>
T splineOf(double t, TsyLong n, T const* v, T const& zero) {
  if (n < 4 || !v) {
    error(16, kSeverityError, "Catmull-Rom splines require at least 4 control points");
    return (v && n >= 1) ? v[0] : zero;
  }
  if (!(t > 0)) return v[1];  // t <= 0, and NaN
  if (t >= 1) return v[n - 2];
  // With n = 5 and t = 0.75, x = 1.5: segment 1 at fraction 0.5, between v[2] and v[3].
  double x = (n - 3) * t;
  TsyLong seg = static_cast<TsyLong>(x);
  // A product that rounds up to n - 3 stays in the last segment.
  if (seg > n - 4) seg = n - 4;
  double f = x - seg;
  return catmullRom(f, v[seg], v[seg + 1], v[seg + 2], v[seg + 3]);
}

}  // namespace

double spline(double t, TsyLong n, double const* v) { return splineOf(t, n, v, 0.0); }
Color spline(double t, TsyLong n, Color const* v) { return splineOf(t, n, v, Color(0.0)); }
Point spline(double t, TsyLong n, Point const* v) { return splineOf(t, n, v, Point(0.0)); }

// ------------------------------------------------------------------ noise

namespace {

// The second 256 entries repeat the first. A perm value plus a masked coordinate reaches at most
// 255 + 255 = 510, so the sum can index either table without another mask.
struct NoiseTables {
  double grad[512][3];
  uint16_t perm[512];
};

// Built on the first noise call; zero-initialised storage, no constructor.
NoiseTables gNoise;
bool gNoiseBuilt = false;

// The order of draws fixes the noise pattern: all gradients first, then the permutation. An added,
// dropped or reordered draw changes every noise value.
void buildNoiseTables() {
  gNoiseBuilt = true;
  // The tables come from the process-wide sequence restarted at seed 1, so
  // they are the same in every run; everything else that draws from the
  // sequence continues from here.
  randomSeed(1);
  for (int i = 0; i < 256; ++i) {
    double x, y, z;
    // Points outside the unit ball are drawn again, so directions do not crowd towards the cube's
    // corners. Each component runs from -1 to 255/256.
    do {
      x = (randomNext() % 512 - 256) / 256.0;
      y = (randomNext() % 512 - 256) / 256.0;
      z = (randomNext() % 512 - 256) / 256.0;
    } while (x * x + y * y + z * z > 1);
    Point g = normalize(Point(x, y, z));  // a zero vector stays zero
    gNoise.grad[i][0] = g.x;
    gNoise.grad[i][1] = g.y;
    gNoise.grad[i][2] = g.z;
  }
  for (int i = 0; i < 256; ++i) gNoise.perm[i] = static_cast<uint16_t>(i);
  // Only odd positions are visited, 128 draws in all, but j may be any position. Swapping keeps
  // every value 0 to 255 present exactly once.
  for (int i = 255; i > 0; i -= 2) {
    int j = randomNext() % 256;
    if (j != i) {
      uint16_t t = gNoise.perm[i];
      gNoise.perm[i] = gNoise.perm[j];
      gNoise.perm[j] = t;
    }
  }
  for (int i = 0; i < 256; ++i) {
    gNoise.grad[256 + i][0] = gNoise.grad[i][0];
    gNoise.grad[256 + i][1] = gNoise.grad[i][1];
    gNoise.grad[256 + i][2] = gNoise.grad[i][2];
    gNoise.perm[256 + i] = gNoise.perm[i];
  }
}

// Must run before any table is read: with the tables still zero, every noise value would be 0.5.
inline void ensureNoise() {
  if (!gNoiseBuilt) buildNoiseTables();
}

// Splits c + 10000 into its lattice cell (the low 8 bits of the part
// truncated toward zero) and its fraction fmod(c + 10000, 1).
inline void lattice(double c, int& i, double& f) {
  double s = c + 10000;
  // Converting a double outside the int32_t range is undefined, so larger values take the fmod
  // path.
  if (s > -2147483648.0 && s < 2147483648.0) {
    int32_t k = static_cast<int32_t>(s);
    i = k & 255;
    f = s - k;  // exact: equal to fmod(s, 1)
  } else if (std::isfinite(s)) {
    double t = std::trunc(s);
    double m = std::fmod(t, 256.0);
    // fmod keeps the sign of t; adding 256 gives the same cell as the mask above, -3 becoming 253.
    if (m < 0) m += 256;
    i = static_cast<int>(m);
    f = s - t;
  } else {
    i = 0;
    f = s - s;  // NaN: the result is NaN, as the arithmetic gives
  }
}

// Runs from 0 to 1 with zero slope at both ends, so the noise has no creases at cell borders.
inline double blend(double f) { return (3 - 2 * f) * f * f; }

}  // namespace

double noise(double x) {
  ensureNoise();
  int i;
  double f;
  lattice(x, i, f);
  // Each end contributes its gradient times the signed distance to it. At an integer x both a and
  // blend(f) are 0, which leaves 0.5.
  double a = gNoise.grad[i][0] * f;
  double b = gNoise.grad[(i + 1) & 255][0] * (f - 1);
  return 0.5 + 0.75 * (a + blend(f) * (b - a));
}

double noise(double x, double y) {
  ensureNoise();
  int ix, iy;
  double fx, fy;
  lattice(x, ix, fx);
  lattice(y, iy, fy);
  double g[2][2];
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx) {
      int k = gNoise.perm[(ix + dx) & 255] + ((iy + dy) & 255);
      g[dy][dx] = gNoise.grad[k][0] * (fx - dx) + gNoise.grad[k][1] * (fy - dy);
    }
  return 0.5 + 0.75 * bilerp(blend(fx), blend(fy), g[0][0], g[0][1], g[1][0], g[1][1]);
}

double noise(Point const& p) {
  ensureNoise();
  int ix, iy, iz;
  double fx, fy, fz;
  lattice(p.x, ix, fx);
  lattice(p.y, iy, fy);
  lattice(p.z, iz, fz);
  double g[2][2][2];
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        // Hashes x, then y, then z; each lookup returns at most 255, so the next index stays
        // within 510.
        int k = gNoise.perm[gNoise.perm[(ix + dx) & 255] + ((iy + dy) & 255)] + ((iz + dz) & 255);
        double const* G = gNoise.grad[k];
        g[dz][dy][dx] = G[0] * (fx - dx) + G[1] * (fy - dy) + G[2] * (fz - dz);
      }
  // The corners are passed with x changing fastest, then y, then z, as trilerp expects.
  return 0.5 + 0.75 * trilerp(blend(fx), blend(fy), blend(fz), g[0][0][0], g[0][0][1], g[0][1][0],
                              g[0][1][1], g[1][0][0], g[1][0][1], g[1][1][0], g[1][1][1]);
}

Color noisec(double x) { return Color(noise(x), noise(x + 123.456), noise(x + 456.789)); }
Color noisec(double x, double y) {
  return Color(noise(x, y), noise(x + 123.456, y + 123.456), noise(x + 456.789, y + 456.789));
}
Color noisec(Point const& p) {
  return Color(noise(p), noise(p + Point(123.456)), noise(p + Point(456.789)));
}
Point noisep(double x) { return Point(noise(x), noise(x + 123.456), noise(x + 456.789)); }
Point noisep(double x, double y) {
  return Point(noise(x, y), noise(x + 123.456, y + 123.456), noise(x + 456.789, y + 456.789));
}
Point noisep(Point const& p) {
  return Point(noise(p), noise(p + Point(123.456)), noise(p + Point(456.789)));
}

// ------------------------------------------------------- random, quantize

Color randomc() {
  // Separate statements fix the order of the draws, which function arguments would not. From seed
  // 1 the draws 41, 18467, 6334 give (18467, 41, 6334) / 32767.
  int r1 = randomNext();
  int r2 = randomNext();
  int r3 = randomNext();
  return Color(r2, r1, r3) * (1.0 / kRandMax);
}

Point randomp() {
  int r1 = randomNext();
  int r2 = randomNext();
  int r3 = randomNext();
  return Point(r2, r1, r3) * (1.0 / kRandMax);
}

// --------------------------------------------------------------- lighting

Point faceforward(Point const& N, Point const& I, Point const& Nref) {
  double d = dot(-I, Nref);
  double sign = d > 0 ? 1.0 : (d < 0 ? -1.0 : 0.0);
  return N * sign;
}

Point reflect(Point const& I, Point const& N) { return I - 2 * dot(I, N) * N; }

Point refract(Point const& I, Point const& N, double eta) {
  double c = dot(I, N);
  double k = 1 - (1 - c * c) * eta * eta;
  if (k < 0) return Point(0.0);
  return eta * I - (eta * c + std::sqrt(k)) * N;
}

void fresnel(Point const& I, Point const& N, double eta, double& Kr, double& Kt, Point& R,
             Point& T) {
  double c = dot(I, N);
  double k = 1 - (1 - c * c) * eta * eta;
  // The small threshold, rather than 0, keeps ct = -sqrt(k) away from zero; at or near the
  // critical angle everything is reflected.
  if (k < 1e-10) {
    T = Point(0.0);
    Kt = 0;
    Kr = 1;
  } else {
    T = eta * I - (std::sqrt(k) + eta * c) * N;
    double ct = dot(T, N);
    // a and b are the amplitudes of the two polarisations, and Kr is the mean of their squares. At
    // normal incidence with eta = 1 / 1.5, c = ct = -1 gives a = -0.2, b = 0.2 and Kr = 0.04.
    double a = (eta * c - ct) / (ct + eta * c);
    double b = (c - eta * ct) / (c + eta * ct);
    Kr = (a * a + b * b) / 2;
    Kt = 1 - Kr;
  }
  R = reflect(I, N);
}
