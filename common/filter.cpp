#include "common/filter.h"

#include <cmath>

#include "common/mathfn.h"

namespace {

// The support test every filter makes first: |x| against xwidth/2, then |y|
// against ywidth/2, edges included.
inline bool outside(double x, double y, double xwidth, double ywidth) {
  return std::fabs(x) > xwidth / 2 || std::fabs(y) > ywidth / 2;
}

const double kCatmullRomValues[5] = {0, 1, 0, 0, 0};

}  // namespace

double tsyGaussianFilter(double x, double y, double xwidth, double ywidth) {
  if (outside(x, y, xwidth, ywidth)) return 0;
  double r = std::sqrt(x * x + y * y);
  double s = 0.5 * std::sqrt((xwidth * xwidth + ywidth * ywidth) / 4);
  return std::pow(2.718281828459045, -(r * r) / (2 * s * s)) / (s * 2.50662827462);
}

double tsyCatmullRomFilter(double x, double y, double xwidth, double ywidth) {
  if (outside(x, y, xwidth, ywidth)) return 0;
  double r = std::sqrt(x * x + y * y);
  if (r < 2) return spline(r / 2, 5, kCatmullRomValues);
  return 0;
}

double tsyBoxFilter(double x, double y, double xwidth, double ywidth) {
  if (outside(x, y, xwidth, ywidth)) return 0;
  return 1;
}

double tsyTriangleFilter(double x, double y, double xwidth, double ywidth) {
  if (outside(x, y, xwidth, ywidth)) return 0;
  // A zero width is a point support: its term is 1 at the centre instead of
  // the 0/0 of the formula.
  double wx = xwidth > 0 ? 1 - 2 * std::fabs(x) / xwidth : 1;
  double wy = ywidth > 0 ? 1 - 2 * std::fabs(y) / ywidth : 1;
  return wx < wy ? wx : wy;
}

double tsySincFilter(double x, double y, double xwidth, double ywidth) {
  if (outside(x, y, xwidth, ywidth)) return 0;
  double a = 3.14159265358979323846 * std::sqrt(x * x + y * y);
  if (a <= 1e-10) return 1;
  return std::sin(a) / a;
}
