/*
 * Holds the larger operations of the value types: colour conversion, exposure and the arithmetic
 * of the boxes. Colours are kept as RGB, and the process-wide settings made by Color::colorSpace
 * decide how they become samples of the scene interface and back. Access to one sample outside RGB
 * mode converts the whole colour through a temporary buffer. The box operations read an unset box
 * as unbounded, and the homogeneous versions add a w range to the work of their base class.
 */
#include "common/point.h"

#include <cmath>
#include <cstring>
#include <new>

#include "common/error.h"

namespace {

constexpr double kTiny = 1e-10;
// The same cap that div applies to an overflowing quotient.
constexpr double kHuge = 1e38;

// Sample buffer for colour conversions: on the stack for the usual counts,
// on the heap only for very wide colour spaces (null when that fails).
class SampleBuffer {
 public:
  // A failed allocation is reported here, but callers still have to test data() for null before
  // using it.
  explicit SampleBuffer(TsyLong n) : fData(n <= kLocal ? fLocal : new (std::nothrow) double[n]) {
    if (!fData) noteOutOfMemory();
  }
  ~SampleBuffer() {
    // Only memory from the heap differs from fLocal; deleting null after a failed allocation does
    // nothing.
    if (fData != fLocal) delete[] fData;
  }
  // A copy would point into the other object's fLocal or free the same heap block twice.
  SampleBuffer(SampleBuffer const&) = delete;
  SampleBuffer& operator=(SampleBuffer const&) = delete;
  double* data() { return fData; }

 private:
  static constexpr TsyLong kLocal = 32;
  double fLocal[kLocal];
  double* fData;
};

}  // namespace

void reportPointDivision() { error(16, kSeverityError, "dividing point by zero"); }

void reportPointComponentDivision() { error(16, kSeverityError, "dividing by zero point"); }

void reportColorDivision() { error(16, kSeverityError, "dividing color by zero"); }

void reportColorComponentDivision() { error(16, kSeverityError, "dividing by zero color"); }

// ---------------------------------------------------------------- Color

Color::Color(double const* s) {
  if (fIsRGB) {
    r = s[0];
    g = s[1];
    b = s[2];
  } else {
    fromNsamples(s);
  }
}

// Both copies are made before any setting changes, so running out of memory leaves the former
// colour space fully in force.
void Color::colorSpace(short isRGB, TsyLong n, double const* nRGB, double const* RGBn) {
  if (n < 1) {
    error(11, kSeverityError, "number of color samples %ld out of range", static_cast<long>(n));
    return;
  }
  double* toRGB = nullptr;
  double* fromRGB = nullptr;
  if (nRGB) {
    toRGB = new (std::nothrow) double[3 * static_cast<size_t>(n)];
    if (!toRGB) {
      noteOutOfMemory();
      return;
    }
    std::memcpy(toRGB, nRGB, sizeof(double) * 3 * static_cast<size_t>(n));
  }
  if (RGBn) {
    fromRGB = new (std::nothrow) double[3 * static_cast<size_t>(n)];
    if (!fromRGB) {
      delete[] toRGB;
      noteOutOfMemory();
      return;
    }
    std::memcpy(fromRGB, RGBn, sizeof(double) * 3 * static_cast<size_t>(n));
  }
  // Freed only now, which also lets a caller pass the matrices currently in use as arguments.
  delete[] fnRGB;
  delete[] fRGBn;
  fIsRGB = isRGB;
  fColorSamples = n;
  fnRGB = toRGB;
  fRGBn = fromRGB;
}

void Color::toNsamples(double* s) const {
  if (fIsRGB) {
    s[0] = r;
    s[1] = g;
    s[2] = b;
    return;
  }
  TsyLong n = fColorSamples;
  if (!fRGBn) {
    // No conversion given: the first three samples carry r, g, b.
    double rgb[3] = {r, g, b};
    // With five samples the result is r, g, b, 0, 0; with one, only r is passed on.
    for (TsyLong i = 0; i < n; ++i) s[i] = i < 3 ? rgb[i] : 0;
    return;
  }
  // The matrix has one row of n weights for each of r, g and b, hence the offsets 0, n and 2n. For
  // n = 4, the weight of g in sample 1 is entry 5.
  for (TsyLong i = 0; i < n; ++i) s[i] = fRGBn[i] * r + fRGBn[n + i] * g + fRGBn[2 * n + i] * b;
}

void Color::fromNsamples(double const* s) {
  if (fIsRGB) {
    r = s[0];
    g = s[1];
    b = s[2];
    return;
  }
  TsyLong n = fColorSamples;
  // Cleared first because the loop below adds to them, and because fewer than three samples leave
  // the rest at 0.
  r = g = b = 0;
  if (!fnRGB) {
    if (n > 0) r = s[0];
    if (n > 1) g = s[1];
    if (n > 2) b = s[2];
    return;
  }
  // Row i holds what sample i contributes to r, g and b; sample 2 uses entries 6, 7 and 8.
  for (TsyLong i = 0; i < n; ++i) {
    r += fnRGB[3 * i] * s[i];
    g += fnRGB[3 * i + 1] * s[i];
    b += fnRGB[3 * i + 2] * s[i];
  }
}

double Color::comp(TsyLong i) const {
  if (i < 0 || i > fColorSamples - 1) {
    error(11, kSeverityError, "color component %ld out of range", static_cast<long>(i));
    return 0;
  }
  if (fIsRGB) return i == 0 ? r : i == 1 ? g : b;
  SampleBuffer s(fColorSamples);
  if (!s.data()) return 0;
  toNsamples(s.data());
  return s.data()[i];
}

void Color::setcomp(TsyLong i, double v) {
  if (i < 0 || i > fColorSamples - 1) {
    error(11, kSeverityError, "color component %ld out of range", static_cast<long>(i));
    return;
  }
  if (fIsRGB) {
    if (i == 0)
      r = v;
    else if (i == 1)
      g = v;
    else
      b = v;
    return;
  }
  SampleBuffer s(fColorSamples);
  if (!s.data()) return;
  // Converts to samples, replaces one and converts back. The other samples are kept exactly only
  // as far as the two matrices undo each other.
  toNsamples(s.data());
  s.data()[i] = v;
  fromNsamples(s.data());
}

void expose(Color& c, double gain, double power) {
  if (power == 1.0) {
    // |v|^1 is |v| itself (the power function is exact where the result
    // is representable), so the usual gamma of 1 costs no power calls.
    auto plain = [gain](double& x) {
      double const v = x * gain;
      // Zero and NaN fail both comparisons and become 0, as in the general case below.
      x = v > 0 || v < 0 ? v : 0;
    };
    plain(c.r);
    plain(c.g);
    plain(c.b);
    return;
  }
  auto one = [gain, power](double& x) {
    double v = x * gain;
    // The power is taken of the magnitude and the sign put back, since pow gives NaN for a
    // negative base with a fractional power. For example, -4 with power 0.5 gives -2.
    if (v > 0)
      x = std::pow(v, power);
    else if (v < 0)
      x = -std::pow(-v, power);
    else
      x = 0;
  };
  one(c.r);
  one(c.g);
  one(c.b);
}

Color const& gWhite() {
  // Built at the first call, so it can also be used while other static objects are being
  // initialised.
  static Color const white(1, 1, 1);
  return white;
}

Color const& gBlack() {
  static Color const black(0, 0, 0);
  return black;
}

Point const& gOrigin() {
  static Point const origin(0, 0, 0);
  return origin;
}

// ---------------------------------------------------------------- Bound

bool operator==(Bound const& a, Bound const& b) {
  return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax && a.zmin == b.zmin &&
         a.zmax == b.zmax;
}

Bound& Bound::expand(double m) {
  // A negative m shrinks the box and may reverse a range: 0 to 1 with m = -1 becomes 1 to 0.
  if (set && std::fabs(m) >= kTiny) {
    xmin -= m;
    ymin -= m;
    zmin -= m;
    xmax += m;
    ymax += m;
    zmax += m;
  }
  return *this;
}

Bound& Bound::merge(Bound const& b) {
  if (set && b.set) {
    if (b.xmin < xmin) xmin = b.xmin;
    if (b.ymin < ymin) ymin = b.ymin;
    if (b.zmin < zmin) zmin = b.zmin;
    if (b.xmax > xmax) xmax = b.xmax;
    if (b.ymax > ymax) ymax = b.ymax;
    if (b.zmax > zmax) zmax = b.zmax;
  } else {
    // A union with an unbounded region is unbounded. Only the flag changes; the limits keep their
    // old values.
    set = 0;
  }
  return *this;
}

Bound& Bound::intersect(Bound const& b) {
  if (!set && !b.set) return *this;
  // Default limits of an unset box are so wide that the other box wins. Disjoint boxes leave a
  // reversed range, such as xmin 2 with xmax 1 from 0 to 1 and 2 to 3, which isEmpty recognises.
  if (b.xmin > xmin) xmin = b.xmin;
  if (b.ymin > ymin) ymin = b.ymin;
  if (b.zmin > zmin) zmin = b.zmin;
  if (b.xmax < xmax) xmax = b.xmax;
  if (b.ymax < ymax) ymax = b.ymax;
  if (b.zmax < zmax) zmax = b.zmax;
  set = 1;
  return *this;
}

Bound& Bound::focus(double c, double d) {
  if (set && c > kTiny) {
    // The z limit farther from d decides the growth. With c = 0.1, d = 10 and z from 5 to 30, the
    // distances are 5 and 20, so x and y grow by 0.1 * 20 / 10 = 0.2.
    double a = std::fabs(zmin - d);
    double e = std::fabs(zmax - d);
    // A focal distance of 0 would divide by zero; the guarded division keeps
    // the growth finite.
    double r = div(c * (a > e ? a : e), d);
    xmin -= r;
    ymin -= r;
    xmax += r;
    ymax += r;
  }
  return *this;
}

// ---------------------------------------------------------------- Boundw

Boundw& Boundw::expand(double m) {
  Bound::expand(m);
  return *this;
}

Boundw& Boundw::merge(Boundw const& b) {
  if (set && b.set) {
    Bound::merge(b);
    if (b.wmin < wmin) wmin = b.wmin;
    if (b.wmax > wmax) wmax = b.wmax;
  } else {
    set = 0;
  }
  return *this;
}

Boundw& Boundw::intersect(Boundw const& b) {
  // Tested here as well, because the base version returns without a sign that it did nothing and w
  // would still be narrowed.
  if (!set && !b.set) return *this;
  Bound::intersect(b);
  if (b.wmin > wmin) wmin = b.wmin;
  if (b.wmax < wmax) wmax = b.wmax;
  return *this;
}

Boundw& Boundw::focus(double c, double d) {
  Bound::focus(c, d);
  return *this;
}

int Boundw::homogenizable() const {
  // Dividing by a w of size 1 or more cannot enlarge a limit.
  if (wmin >= 1 || wmax <= -1) return 1;
  double a = std::fabs(wmin);
  double b = std::fabs(wmax);
  // The smallest divisor gives the largest quotient. For w from 0.5 to 2 each limit must stay
  // below 5e37; an end at 0 makes m zero and the answer 0.
  double m = (a < b ? a : b) * kHuge;
  double const limits[6] = {xmin, xmax, ymin, ymax, zmin, zmax};
  for (double l : limits)
    if (std::fabs(l) >= m) return 0;
  return 1;
}

Boundw& Boundw::homogenize() {
  // Below this the range comes too close to zero or crosses it, and the quotients would no longer
  // form one box.
  if (wmin < kTiny) {
    error(16, kSeverityError, "cannot homogenize a split bound");
    return *this;
  }
  // Picks the divisor that moves each limit farthest outward. With w from 1 to 2, a lower limit of
  // 2 becomes 2 / 2 = 1, while one of -2 becomes -2 / 1 = -2.
  auto lower = [this](double& v) { v = v >= 0 ? v / wmax : v / wmin; };
  auto upper = [this](double& v) { v = v >= 0 ? v / wmin : v / wmax; };
  lower(xmin);
  lower(ymin);
  lower(zmin);
  upper(xmax);
  upper(ymax);
  upper(zmax);
  // Must follow the six divisions, which read wmin and wmax through the captured object.
  wmin = wmax = 1;
  set = 1;
  return *this;
}
