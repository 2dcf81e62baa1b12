#include "common/filter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct FilterCase {
  char const* name;
  FilterFunction f;
  double x, y, xwidth, ywidth;
  double want;
};

const double kPi = 3.14159265358979323846;

// Weights worked out from each filter's formula by hand.
const FilterCase kCases[] = {
    // On the support's edge (widths 2 x 2) every filter is evaluated.
    {"box edge", tsyBoxFilter, 1.0, 0, 2, 2, 1},
    {"box corner", tsyBoxFilter, -1.0, 1.0, 2, 2, 1},
    {"triangle edge", tsyTriangleFilter, 1.0, 0, 2, 2, 0},
    {"triangle centre", tsyTriangleFilter, 0, 0, 2, 2, 1},
    {"triangle x", tsyTriangleFilter, 0.5, 0, 2, 2, 0.5},
    {"triangle min", tsyTriangleFilter, 0.5, -1.5, 2, 4, 0.25},
    {"catmullrom centre", tsyCatmullRomFilter, 0, 0, 2, 2, 1},
    {"catmullrom edge", tsyCatmullRomFilter, 1.0, 0, 2, 2, 0},
    {"catmullrom zero crossing", tsyCatmullRomFilter, 1, 0, 4, 4, 0},
    // The cubic kernel at r = 0.5: 1.5 r^3 - 2.5 r^2 + 1.
    {"catmullrom inner", tsyCatmullRomFilter, 0.3, 0.4, 4, 4, 0.5625},
    // At r = 1.5: -0.5 r^3 + 2.5 r^2 - 4 r + 2, the negative lobe.
    {"catmullrom lobe", tsyCatmullRomFilter, 0, 1.5, 4, 4, -0.0625},
    {"catmullrom beyond radius 2", tsyCatmullRomFilter, 1.5, 1.5, 4, 4, 0},
    {"sinc centre", tsySincFilter, 0, 0, 2, 2, 1},
    {"sinc half", tsySincFilter, 0.5, 0, 4, 4, 2 / kPi},
    {"sinc radial", tsySincFilter, 0.3, 0.4, 4, 4, 2 / kPi},
    // 1 / (s sqrt(2 pi)) with s = 0.5 sqrt(2) for widths 2 x 2.
    {"gaussian centre", tsyGaussianFilter, 0, 0, 2, 2, 1 / (0.5 * std::sqrt(2.0) * std::sqrt(2 * kPi))},
    {"gaussian edge", tsyGaussianFilter, 1.0, 0, 2, 2,
     std::exp(-1.0) / (0.5 * std::sqrt(2.0) * std::sqrt(2 * kPi))},
    // Widths 4 x 2: s = 0.5 sqrt((16 + 4) / 4), s^2 = 1.25, from both widths; r^2 = 1.
    {"gaussian wide", tsyGaussianFilter, 0.6, 0.8, 4, 2,
     std::exp(-1 / (2 * 1.25)) / (std::sqrt(1.25) * std::sqrt(2 * kPi))},
};

TEST(PixelFilters, WeightsFollowTheirFormulas) {
  for (FilterCase const& c : kCases)
    EXPECT_NEAR(c.f(c.x, c.y, c.xwidth, c.ywidth), c.want, 1e-10) << c.name;
  EXPECT_EQ(tsySincFilter(0, 0, 2, 2), 1.0);
  EXPECT_EQ(tsyCatmullRomFilter(0, 0, 2, 2), 1.0);
  // sin(pi) / pi is not exactly zero in doubles.
  EXPECT_NEAR(tsySincFilter(1, 0, 4, 4), std::sin(kPi) / kPi, 1e-30);
  EXPECT_NEAR(tsyGaussianFilter(0, 0, 2, 2), 0.5642, 1e-4);
}

TEST(PixelFilters, NothingOutsideTheSupport) {
  const FilterFunction filters[] = {tsyGaussianFilter, tsyCatmullRomFilter, tsyBoxFilter,
                                    tsyTriangleFilter, tsySincFilter};
  struct Offset {
    double x, y, xwidth, ywidth;
  } const outside[] = {{1.0001, 0, 2, 2}, {0, -1.0001, 2, 2}, {-2.5, 0.1, 4, 8}, {0.1, 0.6, 4, 1}};
  for (FilterFunction f : filters) {
    for (Offset const& o : outside) EXPECT_EQ(f(o.x, o.y, o.xwidth, o.ywidth), 0.0);
    // The support is a rectangle: a corner is inside.
    EXPECT_NE(f(0.999, 0.0, 2, 2), 0.0);
  }
  // A point support gives the centre its full weight, not 0/0.
  EXPECT_EQ(tsyTriangleFilter(0, 0, 0, 0), 1.0);
}

}  // namespace
