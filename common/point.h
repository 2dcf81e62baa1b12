// The value types the renderer computes with: Point (point, vector or
// normal), Pointw (homogeneous point), Color (RGB inside the renderer, with
// the conversion to and from the colour samples of the scene interface), and
// the axis-aligned boxes Bound and Boundw. All reals are doubles.
//
// Divisions by a scalar or component in the open interval (-1e-10, 1e-10)
// report code 16 and leave the operand unchanged. Products with a Matrix are
// defined in common/matrix.cpp.
#ifndef TSY_COMMON_POINT_H
#define TSY_COMMON_POINT_H

#include <cmath>
#include <cstdint>

#include "common/platform.h"

class Matrix;
class Pointw;

// Guarded division used wherever a coordinate is divided by w: when |b| < 1
// and |a| >= |b| * 1e38 the result is sign(a) * 1e38 (0 for a = 0), else a / b.
// A zero divisor never faults: 0 / 0 gives 0.
inline double div(double a, double b) {
  if (std::fabs(b) < 1 && std::fabs(a) >= std::fabs(b) * 1e38) {
    if (a > 0) return 1e38;
    if (a < 0) return -1e38;
    return 0;
  }
  return a / b;
}

// In place: x, y, z divided by w with div, then w = 1.
inline void homogenize(double& x, double& y, double& z, double& w) {
  x = div(x, w);
  y = div(y, w);
  z = div(z, w);
  w = 1;
}

// The reports of a division by a value, or by a component, in the open
// interval (-1e-10, 1e-10); kept out of line, off the arithmetic's path.
void reportPointDivision();
void reportPointComponentDivision();
void reportColorDivision();
void reportColorComponentDivision();

// True for a divisor that counts as zero.
inline bool nearZeroDivisor(double v) { return v > -1e-10 && v < 1e-10; }

class Point {
 public:
  double x, y, z;

  // Leaves the components unset.
  Point() {}
  Point(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
  Point(double v) : x(v), y(v), z(v) {}
  explicit Point(double const* a) : x(a[0]), y(a[1]), z(a[2]) {}
  // The homogeneous point divided by its w (guarded).
  inline Point(Pointw const& p);
  inline Point& operator=(Pointw const& p);

  Point& operator+=(Point const& b) {
    x += b.x;
    y += b.y;
    z += b.z;
    return *this;
  }
  Point& operator-=(Point const& b) {
    x -= b.x;
    y -= b.y;
    z -= b.z;
    return *this;
  }
  Point& operator*=(Point const& b) {
    x *= b.x;
    y *= b.y;
    z *= b.z;
    return *this;
  }
  Point& operator*=(double s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Point& operator/=(double s) {
    if (nearZeroDivisor(s)) {
      reportPointDivision();
      return *this;
    }
    double const t = 1 / s;
    x *= t;
    y *= t;
    z *= t;
    return *this;
  }
  Point& operator/=(Point const& b) {
    if (nearZeroDivisor(b.x) || nearZeroDivisor(b.y) || nearZeroDivisor(b.z)) {
      reportPointComponentDivision();
      return *this;
    }
    x /= b.x;
    y /= b.y;
    z /= b.z;
    return *this;
  }
  // Cross product stored in this point.
  inline Point& operator^=(Point const& b);
  // (x, y, z, 1) times the matrix, then divided by w (guarded).
  Point& operator*=(Matrix const& m);
};

inline Point operator+(Point const& a, Point const& b) { return Point(a.x + b.x, a.y + b.y, a.z + b.z); }
inline Point operator-(Point const& a, Point const& b) { return Point(a.x - b.x, a.y - b.y, a.z - b.z); }
inline Point operator-(Point const& a) { return Point(-a.x, -a.y, -a.z); }
inline Point operator*(Point const& a, Point const& b) { return Point(a.x * b.x, a.y * b.y, a.z * b.z); }
inline Point operator*(double s, Point const& a) { return Point(s * a.x, s * a.y, s * a.z); }
inline Point operator*(Point const& a, double s) { return Point(a.x * s, a.y * s, a.z * s); }
inline Point operator/(Point const& a, double s) {
  Point r(a);
  return r /= s;
}
inline Point operator/(Point const& a, Point const& b) {
  Point r(a);
  return r /= b;
}
inline bool operator==(Point const& a, Point const& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool operator!=(Point const& a, Point const& b) { return !(a == b); }
inline double dot(Point const& a, Point const& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Cross product.
inline Point operator^(Point const& a, Point const& b) {
  return Point(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline Point& Point::operator^=(Point const& b) {
  *this = *this ^ b;
  return *this;
}
inline double length(Point const& p) { return std::sqrt(dot(p, p)); }
inline double distance(Point const& p, Point const& q) { return length(q - p); }
// p / length(p); a vector shorter than 1e-10 comes back unchanged, silently.
inline Point normalize(Point const& p) {
  double const l = length(p);
  if (l < 1e-10) return p;
  return p / l;
}

class Pointw {
 public:
  double x, y, z, w;

  Pointw() : x(0), y(0), z(0), w(1) {}
  Pointw(double v) : x(v), y(v), z(v), w(1) {}
  Pointw(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
  explicit Pointw(double const* a) : x(a[0]), y(a[1]), z(a[2]), w(a[3]) {}
  Pointw(Point const& p, double w_) : x(p.x), y(p.y), z(p.z), w(w_) {}

  // x, y, z divided by w (guarded), w set to 1.
  Pointw& homogenize() {
    ::homogenize(x, y, z, w);
    return *this;
  }
  // The row vector times the matrix, no division.
  Pointw& operator*=(Matrix const& m);
};

inline Point::Point(Pointw const& p) : x(div(p.x, p.w)), y(div(p.y, p.w)), z(div(p.z, p.w)) {}

inline Point& Point::operator=(Pointw const& p) {
  x = div(p.x, p.w);
  y = div(p.y, p.w);
  z = div(p.z, p.w);
  return *this;
}

class Color {
 public:
  double r, g, b;

  Color() : r(0), g(0), b(0) {}
  Color(double r_, double g_, double b_) : r(r_), g(g_), b(b_) {}
  Color(double v) : r(v), g(v), b(v) {}
  // From the colour samples of the scene interface: s[0..2] when the colour
  // space is RGB, else converted with fromNsamples.
  explicit Color(double const* s);

  Color& operator+=(Color const& c) {
    r += c.r;
    g += c.g;
    b += c.b;
    return *this;
  }
  Color& operator-=(Color const& c) {
    r -= c.r;
    g -= c.g;
    b -= c.b;
    return *this;
  }
  Color& operator*=(Color const& c) {
    r *= c.r;
    g *= c.g;
    b *= c.b;
    return *this;
  }
  Color& operator*=(double s) {
    r *= s;
    g *= s;
    b *= s;
    return *this;
  }
  Color& operator/=(double s) {
    if (nearZeroDivisor(s)) {
      reportColorDivision();
      return *this;
    }
    double const t = 1 / s;
    r *= t;
    g *= t;
    b *= t;
    return *this;
  }
  Color& operator/=(Color const& c) {
    if (nearZeroDivisor(c.r) || nearZeroDivisor(c.g) || nearZeroDivisor(c.b)) {
      reportColorComponentDivision();
      return *this;
    }
    r /= c.r;
    g /= c.g;
    b /= c.b;
    return *this;
  }

  // Colour space of the scene interface (process-wide).
  // isRGB nonzero: colours pass as RGB triples and the matrices are unused.
  // n: number of samples; nRGB: n rows of 3 (samples to RGB); RGBn: 3 rows of
  // n (RGB to samples). Both matrices are copied; a null argument leaves that
  // matrix unset, and an unset matrix converts as the identity on the first
  // three samples. A count below 1 reports code 11 and changes nothing.
  static void colorSpace(short isRGB, TsyLong n, double const* nRGB, double const* RGBn);
  static TsyLong colorSamples() { return fColorSamples; }

  // This colour as n samples of the scene interface.
  void toNsamples(double* s) const;
  // Sets this colour from n samples of the scene interface.
  void fromNsamples(double const* s);
  // Sample i of the scene interface; out of range reports code 11 and gives 0.
  double comp(TsyLong i) const;
  // Replaces sample i; out of range reports code 11 and changes nothing.
  void setcomp(TsyLong i, double v);

  static inline int16_t fIsRGB = 1;
  static inline TsyLong fColorSamples = 3;
  static inline double* fnRGB = nullptr;
  static inline double* fRGBn = nullptr;
};

inline Color operator+(Color const& a, Color const& c) { return Color(a.r + c.r, a.g + c.g, a.b + c.b); }
inline Color operator-(Color const& a, Color const& c) { return Color(a.r - c.r, a.g - c.g, a.b - c.b); }
inline Color operator*(Color const& a, Color const& c) { return Color(a.r * c.r, a.g * c.g, a.b * c.b); }
inline Color operator*(double s, Color const& a) { return Color(s * a.r, s * a.g, s * a.b); }
inline Color operator*(Color const& a, double s) { return Color(a.r * s, a.g * s, a.b * s); }
inline Color operator/(Color const& a, double s) {
  Color r(a);
  return r /= s;
}
inline Color operator/(Color const& a, Color const& c) {
  Color r(a);
  return r /= c;
}
inline bool operator==(Color const& a, Color const& c) { return a.r == c.r && a.g == c.g && a.b == c.b; }
inline bool operator!=(Color const& a, Color const& c) { return !(a == c); }
inline double dot(Color const& a, Color const& c) { return a.r * c.r + a.g * c.g + a.b * c.b; }
// a + (b - a) * t.
inline Color mix(Color const& a, Color const& c, double t) { return a + (c - a) * t; }
// Each component: v = c * gain, then c = sign(v) * |v|^power.
void expose(Color& c, double gain, double power);

Color const& gWhite();
Color const& gBlack();
Point const& gOrigin();

// An axis-aligned box. An unset bound (set == 0) stands for an unbounded
// region.
class Bound {
 public:
  double xmin, xmax, ymin, ymax, zmin, zmax;
  int16_t set;

  // Every range [-1e38, 1e38], not set.
  Bound() : xmin(-1e38), xmax(1e38), ymin(-1e38), ymax(1e38), zmin(-1e38), zmax(1e38), set(0) {}
  // All six limits v, set.
  explicit Bound(double v) : xmin(v), xmax(v), ymin(v), ymax(v), zmin(v), zmax(v), set(1) {}
  Bound(double x0, double x1, double y0, double y1, double z0, double z1)
      : xmin(x0), xmax(x1), ymin(y0), ymax(y1), zmin(z0), zmax(z1), set(1) {}
  // Six doubles: xmin, xmax, ymin, ymax, zmin, zmax.
  explicit Bound(double const* a) : xmin(a[0]), xmax(a[1]), ymin(a[2]), ymax(a[3]), zmin(a[4]), zmax(a[5]), set(1) {}

  // Grows every limit by m outward when set and |m| >= 1e-10.
  Bound& expand(double m);
  // Union when both are set; when either is unset the result is unset.
  Bound& merge(Bound const& b);
  // Intersection, set, unless neither is set (then unchanged).
  Bound& intersect(Bound const& b);
  // Depth-of-field growth of x and y by c * max(|zmin - d|, |zmax - d|) / d.
  Bound& focus(double c, double d);
  // Bound of the eight transformed corners; an unset bound stays unchanged.
  Bound& operator*=(Matrix const& m);
  // True when some range is reversed by more than 1e-10: the box holds no
  // point (a culled piece's bound, or one clipped away).
  bool isEmpty() const {
    return xmax + 1e-10 < xmin || ymax + 1e-10 < ymin || zmax + 1e-10 < zmin;
  }
};

// Exact comparison of the six limits; the flag is not compared.
bool operator==(Bound const& a, Bound const& b);
inline bool operator!=(Bound const& a, Bound const& b) { return !(a == b); }

class Boundw : public Bound {
 public:
  double wmin, wmax;

  Boundw() : Bound(), wmin(-1e38), wmax(1e38) {}
  Boundw(double x0, double x1, double y0, double y1, double z0, double z1, double w0, double w1)
      : Bound(x0, x1, y0, y1, z0, z1), wmin(w0), wmax(w1) {}
  Boundw(Bound const& b, double w0, double w1) : Bound(b), wmin(w0), wmax(w1) {}

  // x, y and z only.
  Boundw& expand(double m);
  // The w range takes part.
  Boundw& merge(Boundw const& b);
  Boundw& intersect(Boundw const& b);
  Boundw& focus(double c, double d);
  // 1 when the spatial limits can be divided by the w range without passing
  // 1e38, else 0.
  int homogenizable() const;
  // Divides the spatial limits by the w range; a w range reaching below
  // 1e-10 reports code 16 and leaves the bound unchanged.
  Boundw& homogenize();
  // Bound of the sixteen transformed corners (no division); an unset bound
  // stays unchanged.
  Boundw& operator*=(Matrix const& m);
};

#endif
