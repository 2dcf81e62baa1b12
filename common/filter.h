// The five pixel reconstruction filters: weight = f(x, y, xwidth, ywidth),
// where (x, y) is a sample's offset from the pixel centre in pixels and
// xwidth, ywidth are the full filter widths. The support is the rectangle
// |x| <= xwidth/2, |y| <= ywidth/2, edges included; outside it every filter
// gives 0. Weights are not normalised: the caller divides by their sum.
#ifndef TSY_COMMON_FILTER_H
#define TSY_COMMON_FILTER_H

typedef double (*FilterFunction)(double x, double y, double xwidth, double ywidth);

// FilterKind 0x100: a Gaussian whose deviation follows both widths.
double tsyGaussianFilter(double x, double y, double xwidth, double ywidth);
// FilterKind 0x101: the radial Catmull-Rom spline through 0, 1, 0, 0, 0, zero for r >= 2.
double tsyCatmullRomFilter(double x, double y, double xwidth, double ywidth);
// FilterKind 0x102: 1 inside the support.
double tsyBoxFilter(double x, double y, double xwidth, double ywidth);
// FilterKind 0x103: min(1 - 2|x|/xwidth, 1 - 2|y|/ywidth).
double tsyTriangleFilter(double x, double y, double xwidth, double ywidth);
// FilterKind 0x104: the radial, unwindowed sin(a)/a with a = pi r.
double tsySincFilter(double x, double y, double xwidth, double ywidth);

#endif
