#include "core/render/bucket.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "common/enums.h"
#include "common/filter.h"
#include "common/platform.h"
#include "common/token.h"
#include "core/geometry/primitive.h"
#include "core/render/grid.h"
#include "core/render/imageoutput.h"
#include "core/state/attrib.h"
#include "core/state/core_fixture_test.h"
#include "core/state/option.h"

namespace {

// Keeps every cell it is given, per pixel, so tests can read the image.
class CaptureOutput : public ImageOutput {
 public:
  CaptureOutput(TsyLong w, TsyLong h, unsigned channels)
      : fChannels(channels), fCells(static_cast<std::size_t>(w) * h * channels, 0xDEADBEEF) {
    fWidth = w;
    fHeight = h;
  }
  void writeSpan(TsyLong x0, TsyLong x1, TsyLong y, ImageCell const* cells) override {
    for (TsyLong x = x0; x <= x1; ++x)
      for (unsigned c = 0; c < fChannels; ++c)
        fCells[(static_cast<std::size_t>(y) * fWidth + x) * fChannels + c] = *cells++;
    ++fSpans;
  }
  ImageCell cell(TsyLong x, TsyLong y, unsigned c) const {
    return fCells[(static_cast<std::size_t>(y) * fWidth + x) * fChannels + c];
  }
  float real(TsyLong x, TsyLong y, unsigned c) const {
    ImageCell const v = cell(x, y, c);
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
  }
  unsigned fChannels;
  std::vector<ImageCell> fCells;
  int fSpans = 0;
};

class RenderBucketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    option.init();
    // Box filter of one pixel, 2 x 2 samples on their cell centres.
    option.fFilter = tsyBoxFilter;
    option.fFilterWidth[0] = option.fFilterWidth[1] = 1;
    option.fXSamples = option.fYSamples = 2;
    option.fSampleCount = 4;
    option.fSampleJitter = 0;
    option.fColorQuantize = Quantize{255, 0, 255, 0};
    setSamples(kSamplesRGBA);
    gOption = &option;
    attrib = new Attrib();
    ref(attrib);
    saved = gImageOutput;
  }
  void TearDown() override {
    gImageOutput = saved;
    unref(attrib);
    gOption = nullptr;
  }
  void setSamples(int code) {
    option.fOutputSamples = code;
    option.fOutputRgb = code & 1 ? 1 : 0;
    option.fOutputAlpha = code & 2 ? 1 : 0;
    option.fOutputDepth = code & 4 ? 1 : 0;
    option.fChannels = static_cast<uint16_t>(3 * option.fOutputRgb + option.fOutputAlpha +
                                             option.fOutputDepth);
  }
  // A flat raster-space rectangle of nu x nv micropolygons at one depth.
  Grid* plane(double x0, double x1, double y0, double y1, double depth, Color ci, Color oi,
              uint16_t nu = 4, uint16_t nv = 4) {
    GridVertex** rows = newGridVertices(nu, nv);
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i) {
        GridVertex& v = rows[j][i];
        v.P = Point(x0 + (x1 - x0) * i / nu, y0 + (y1 - y0) * j / nv, depth);
        v.Ci = ci;
        v.Oi = oi;
      }
    return new Grid(nu, nv, rows, attrib, nullptr, 1, 0, 0, 0, ArgList());
  }

  Option option;
  Attrib* attrib = nullptr;
  ImageOutput* saved = nullptr;
};

TEST_F(RenderBucketTest, UniformLatticeStaysWithinItsJitter) {
  struct Case {
    double xs, ys, jitter, J;
  };
  Case const cases[] = {{2, 2, 0.5, 0.125}, {1, 1, 1, 0.5}, {3, 1, 1, 1.0 / 6}, {4, 4, 0, 0}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.xs * 10 + c.ys);
    option.fXSamples = c.xs;
    option.fYSamples = c.ys;
    option.fSampleJitter = c.jitter;
    UniformBucket b;
    b.setRegion(0, 3, 0, 1);
    double const xmin = -0.25, xmax = 4.25, ymin = -0.25, ymax = 2.25;
    b.sample(xmin, xmax, ymin, ymax);
    EXPECT_NEAR(b.fJitter, c.J, 1e-15);
    EXPECT_EQ(b.fNx, static_cast<TsyLong>(std::ceil(4.5 * c.xs)));
    EXPECT_EQ(b.fNy, static_cast<TsyLong>(std::ceil(2.5 * c.ys)));
    for (TsyLong j = 0; j < b.fNy; ++j)
      for (TsyLong i = 0; i < b.fNx; ++i) {
        PixelSample const& s = b.pixelSample(i, j);
        EXPECT_LE(std::fabs(s.fX - (xmin + (i + 0.5) / c.xs)), c.J / 2 + 1e-12);
        EXPECT_LE(std::fabs(s.fY - (ymin + (j + 0.5) / c.ys)), c.J / 2 + 1e-12);
        // Nothing was hit.
        EXPECT_EQ(s.fAlpha, 0.0);
        EXPECT_EQ(s.fDepth, 1.0);
      }
  }
}

// An opaque plane over x < 2.5 of a 4 x 2 bucket: two full pixels, one
// half covered (of its samples at x 2.25 and 2.75 one is inside), one empty.
// A bucket without grids places its lattice as one with grids does: the
// same positions from the same draws (x, y, time per sample, worked out
// here from the sequence itself), and the sequence and the time strata
// end where those draws leave them. Grids outside the region leave the
// lattice as it is, so they check the bucket's other path.
TEST_F(RenderBucketTest, EmptyBucketDrawsTheWholeLattice) {
  struct Case {
    double xs, ys, jitter, sampleCount;
    int samples;
    bool grid;
  };
  Case const cases[] = {{4, 4, 1, 16, kSamplesRGBA, false}, {4, 4, 1, 16, kSamplesRGBA, true},
                        {3, 1, 0.7, 3, kSamplesRGB, false}, {3, 1, 0.7, 3, kSamplesRGB, true},
                        {2, 2, 1, 4, kSamplesRGBAZ, false}, {2, 2, 1, 4, kSamplesRGBAZ, true}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.xs * 100 + c.ys * 10 + c.grid);
    option.fXSamples = c.xs;
    option.fYSamples = c.ys;
    option.fSampleJitter = c.jitter;
    option.fSampleCount = c.sampleCount;
    setSamples(c.samples);
    double const xmin = 9.5, xmax = 13.5, ymin = 4.5, ymax = 7.5;
    TsyLong const nx = static_cast<TsyLong>(std::ceil((xmax - xmin) * c.xs));
    TsyLong const ny = static_cast<TsyLong>(std::ceil((ymax - ymin) * c.ys));
    double const J = c.jitter / c.xs / 2;
    int const strata = Sample::timeStrata(option);

    uint32_t const seed = 12345u + static_cast<uint32_t>(c.xs);
    int const stratum0 = 1;
    randomSeed(seed);
    std::vector<double> wantX, wantY;
    int wantStratum = stratum0;
    for (TsyLong j = 0; j < ny; ++j)
      for (TsyLong i = 0; i < nx; ++i) {
        double const rx = randomNext() / 32767.0;
        double const ry = randomNext() / 32767.0;
        randomNext();  // the time
        wantX.push_back(xmin + (i + 0.5) / c.xs + (rx - 0.5) * J);
        wantY.push_back(ymin + (j + 0.5) / c.ys + (ry - 0.5) * J);
        wantStratum = (wantStratum + 1) % strata;
      }
    uint32_t const wantState = gRandomState;

    randomSeed(seed);
    gTimeStratum = stratum0;
    UniformBucket b;
    b.setRegion(10, 12, 5, 6);
    if (c.grid) b.add(plane(30, 31, 30, 31, 0.5, Color(1.0), Color(1.0)));
    b.sample(xmin, xmax, ymin, ymax);
    EXPECT_EQ(gRandomState, wantState);
    EXPECT_EQ(gTimeStratum, wantStratum);
    ASSERT_EQ(b.fNx, nx);
    ASSERT_EQ(b.fNy, ny);
    for (TsyLong j = 0; j < ny; ++j)
      for (TsyLong i = 0; i < nx; ++i) {
        PixelSample const& s = b.pixelSample(i, j);
        std::size_t const k = static_cast<std::size_t>(j * nx + i);
        ASSERT_NEAR(s.fX, wantX[k], 1e-12) << i << "," << j;
        ASSERT_NEAR(s.fY, wantY[k], 1e-12) << i << "," << j;
        ASSERT_EQ(s.fColour, Color(0.0));
        ASSERT_EQ(s.fAlpha, 0.0);
        ASSERT_EQ(s.fDepth, 1.0);
      }
    // Filtered, every pixel is clear, at depth 1 when depth is written.
    CaptureOutput out(16, 16, option.fChannels);
    gImageOutput = &out;
    b.render();
    for (TsyLong y = 5; y <= 6; ++y)
      for (TsyLong x = 10; x <= 12; ++x) {
        for (unsigned ch = 0; ch + 1 < option.fChannels; ++ch) EXPECT_EQ(out.cell(x, y, ch), 0u);
        unsigned const last = option.fChannels - 1u;
        if (option.fOutputDepth)
          EXPECT_EQ(out.real(x, y, last), 1.0f) << x << "," << y;  // depth as a float
        else
          EXPECT_EQ(out.cell(x, y, last), 0u) << x << "," << y;
      }
  }
  gTimeStratum = 0;
}

TEST_F(RenderBucketTest, RendersCoverageIntoQuantisedSpans) {
  CaptureOutput out(4, 2, 4);
  gImageOutput = &out;
  UniformBucket b;
  b.setRegion(0, 3, 0, 1);
  b.add(plane(-1, 2.5, -1, 3, 0.5, Color(1, 0.6, 0.2), Color(1.0)));
  b.render();
  EXPECT_EQ(out.fSpans, 2);
  struct Expect {
    TsyLong x;
    ImageCell r, g, b, a;
  };
  // 255 times the covered share, halves rounded away from zero.
  Expect const expect[] = {{0, 255, 153, 51, 255}, {1, 255, 153, 51, 255},
                           {2, 128, 77, 26, 128},  {3, 0, 0, 0, 0}};
  for (TsyLong y = 0; y < 2; ++y)
    for (Expect const& e : expect) {
      SCOPED_TRACE(e.x);
      EXPECT_EQ(out.cell(e.x, y, 0), e.r);
      EXPECT_EQ(out.cell(e.x, y, 1), e.g);
      EXPECT_EQ(out.cell(e.x, y, 2), e.b);
      EXPECT_EQ(out.cell(e.x, y, 3), e.a);
    }
}

// Exposure applies to the colour alone; a quantise one of 0 writes floats
// clamped to 0 .. 1.
TEST_F(RenderBucketTest, ExposureAndFloatCells) {
  struct Case {
    double gain;
    float r, g, a;
  };
  Case const cases[] = {{1, 0.5f, 0.25f, 0.5f}, {0.5, 0.25f, 0.125f, 0.5f}, {4, 1.0f, 1.0f, 0.5f}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.gain);
    option.fColorQuantize.one = 0;
    option.fGain = c.gain;
    option.fInvGamma = 1;
    CaptureOutput out(2, 1, 4);
    gImageOutput = &out;
    UniformBucket b;
    b.setRegion(0, 1, 0, 0);
    // Half opacity, colour premultiplied: (1, 0.5, 0) * 0.5.
    b.add(plane(-1, 3, -1, 2, 0.5, Color(0.5, 0.25, 0), Color(0.5)));
    b.render();
    EXPECT_FLOAT_EQ(out.real(1, 0, 0), c.r);
    EXPECT_FLOAT_EQ(out.real(1, 0, 1), c.g);
    EXPECT_FLOAT_EQ(out.real(1, 0, 2), 0.0f);
    EXPECT_FLOAT_EQ(out.real(1, 0, 3), c.a);
  }
}

// Depth alone: the plane's depth where it covers, 1.0 elsewhere; planes
// wholly in front of depth 0 or behind depth 1 are never tested.
TEST_F(RenderBucketTest, DepthOnlyWritesTheNearestDepth) {
  struct Case {
    double depth;
    float covered;
  };
  Case const cases[] = {{0.3, 0.3f}, {0.75, 0.75f}, {1.5, 1.0f}, {-0.5, 1.0f}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.depth);
    setSamples(kSamplesZ);
    option.fDepthQuantize = Quantize{0, 0, 0, 0};
    CaptureOutput out(4, 1, 1);
    gImageOutput = &out;
    UniformBucket b;
    b.setRegion(0, 3, 0, 0);
    // Grids are sampled newest first: the plane at 0.95 comes after the
    // others and lies behind them everywhere.
    b.add(plane(-1, 5, -1, 2, 0.95, Color(0.0), Color(1.0)));
    b.add(plane(-1, 2, -1, 2, c.depth, Color(0.0), Color(1.0)));
    // A farther plane over everything; the nearer one hides it where both lie.
    b.add(plane(-1, 5, -1, 2, 0.9, Color(0.0), Color(1.0)));
    b.render();
    float const far = c.depth > 0.9 || c.depth < 0 ? 0.9f : c.covered;
    EXPECT_FLOAT_EQ(out.real(0, 0, 0), far);
    EXPECT_FLOAT_EQ(out.real(1, 0, 0), far);
    EXPECT_FLOAT_EQ(out.real(3, 0, 0), 0.9f);
  }
}

TEST_F(RenderBucketTest, GridReferencesAreReleasedWhenSampled) {
  Grid* g = plane(0, 4, 0, 4, 0.5, Color(1.0), Color(1.0));
  UniformBucket* first = new UniformBucket;
  AdaptiveBucket* second = new AdaptiveBucket;
  first->setRegion(0, 1, 0, 1);
  second->setRegion(2, 3, 0, 1);
  first->add(g);
  second->add(g);
  EXPECT_EQ(g->fCount, 2u);
  first->sample(0, 2, 0, 2);  // the uniform sampler consumes its grids
  EXPECT_TRUE(first->fGrids.empty());
  EXPECT_EQ(g->fCount, 1u);
  AdaptiveBucket::setThreshold(0.01);
  second->sample(2, 4, 0, 2);  // the adaptive one keeps them
  EXPECT_EQ(second->fGrids.size(), 1u);
  EXPECT_EQ(g->fCount, 1u);
  delete first;
  delete second;  // releases the last reference (the sanitizer build checks the free)
}

// Buckets share their samples, and a lattice writes only what changes
// from one bucket to the next. A moving grid reads each sample's time
// (stratum and draw over the strata count): after a bucket of another
// strata count, or one seen through a lens, it must be sampled exactly as
// after a bucket like itself. The plane moves 2 pixels to the right over
// the shutter, so the time decides which samples it covers.
TEST_F(RenderBucketTest, MovingGridSamplesAlikeWhateverBucketCameBefore) {
  auto moving = [&] {
    uint16_t const nu = 2, nv = 2;
    GridVertex** rows = newGridVertices(nu, nv);
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i) {
        GridVertex& v = rows[j][i];
        v.P = Point(0.5 * i, 1.0 * j, 0.5);
        v.PClose = Point(0.5 * i + 2, 1.0 * j, 0.5);
        v.Ci = v.Oi = Color(1.0);
      }
    return new Grid(nu, nv, rows, attrib, nullptr, 1, 0, 0, 1, ArgList());
  };
  // Renders a bucket of a still plane with the given strata count (and a
  // lens), then the moving one with 9 samples' strata: its sample alphas.
  auto after = [&](double sampleCount, bool lens) {
    option.fSampleCount = sampleCount;
    if (lens) {
      option.fLensRadius = 0.5;
      option.fDofScale[0] = option.fDofScale[1] = 2;
      option.fDofTerms[0] = option.fDofTerms[1] = 0;
      option.fDofTerms[2] = 1;
    }
    UniformBucket first;
    first.add(plane(0, 4, 0, 2, 0.5, Color(1.0), Color(1.0)));
    first.sample(0, 4, 0, 2);
    option.fLensRadius = 0;
    option.fSampleCount = 9;
    randomSeed(77);
    gTimeStratum = 5;
    UniformBucket b;
    b.add(moving());
    b.sample(0, 4, 0, 2);
    std::vector<double> alphas;
    for (TsyLong j = 0; j < b.fNy; ++j)
      for (TsyLong i = 0; i < b.fNx; ++i) alphas.push_back(b.pixelSample(i, j).fAlpha);
    return alphas;
  };
  std::vector<double> const alike = after(9, false);
  ASSERT_EQ(alike.size(), 32u);
  // Some samples the plane reaches at some time of the shutter only.
  int covered = 0;
  for (double a : alike) covered += a > 0;
  EXPECT_GT(covered, 4);
  EXPECT_LT(covered, 24);
  EXPECT_EQ(after(4, false), alike);
  EXPECT_EQ(after(16, true), alike);
  EXPECT_EQ(after(9, false), alike);
}

// The count of samples hit over lattice ranges, sampling one bucket again
// and again at other sizes (its table's storage is reused): 2 x 2 samples
// a pixel on their cell centres, planes whose edges fall between lattice
// columns or rows, counted by hand.
TEST_F(RenderBucketTest, CoveredCountsFollowEachSampling) {
  UniformBucket b;
  // 8 x 4 samples; the plane reaches x 2.5: columns 0 .. 4.
  b.add(plane(-1, 2.5, -1, 3, 0.5, Color(1.0), Color(1.0)));
  b.sample(0, 4, 0, 2);
  ASSERT_EQ(b.fNx, 8);
  ASSERT_EQ(b.fNy, 4);
  EXPECT_EQ(b.coveredCount(0, 7, 0, 3), 20);
  EXPECT_EQ(b.coveredCount(5, 7, 0, 3), 0);
  EXPECT_EQ(b.coveredCount(4, 4, 2, 2), 1);
  // 4 x 2 samples; the plane reaches x 1: columns 0 and 1.
  b.add(plane(-1, 1, -1, 3, 0.5, Color(1.0), Color(1.0)));
  b.sample(0, 2, 0, 1);
  ASSERT_EQ(b.fNx, 4);
  EXPECT_EQ(b.coveredCount(0, 3, 0, 1), 4);
  EXPECT_EQ(b.coveredCount(0, 0, 0, 0), 1);
  EXPECT_EQ(b.coveredCount(2, 3, 0, 1), 0);
  // Nothing to sample: nothing hit anywhere.
  b.sample(0, 4, 0, 2);
  EXPECT_EQ(b.coveredCount(0, 7, 0, 3), 0);
  // 8 x 4 again; the plane reaches y 1: rows 0 and 1.
  b.add(plane(-1, 5, -1, 1, 0.5, Color(1.0), Color(1.0)));
  b.sample(0, 4, 0, 2);
  EXPECT_EQ(b.coveredCount(0, 7, 0, 3), 16);
  EXPECT_EQ(b.coveredCount(0, 7, 2, 3), 0);
  EXPECT_EQ(b.coveredCount(3, 3, 1, 1), 1);
}

TEST_F(RenderBucketTest, AdaptiveThresholdsScaleTheTable) {
  AdaptiveBucket::setThreshold(65.8768);
  for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(gAdaptiveThreshold[i], gChiSquareTable[i]);
  AdaptiveBucket::setThreshold(0.5);
  EXPECT_DOUBLE_EQ(gAdaptiveThreshold[11], 0.5);
  EXPECT_DOUBLE_EQ(gAdaptiveThreshold[0], 1.239 * 0.5 / 65.8768);
}

// A uniform pixel stops after one pass of 8; a pixel striped finer than its
// quadrants keeps its variance and takes all 96 samples (12 passes).
TEST_F(RenderBucketTest, AdaptivePassesFollowTheVariance) {
  option.fSampleCount = 8;
  AdaptiveBucket::setThreshold(1e-4);
  {
    CaptureOutput out(2, 2, 4);
    gImageOutput = &out;
    AdaptiveBucket b;
    b.setRegion(0, 1, 0, 1);
    b.add(plane(-2, 4, -2, 4, 0.5, Color(0.2, 0.4, 0.6), Color(1.0)));
    b.render();
    for (TsyLong r = 0; r < b.fNy; ++r)
      for (TsyLong c = 0; c < b.fNx; ++c) EXPECT_EQ(b.cellCount(c, r), 8);
    for (TsyLong y = 0; y < 2; ++y)
      for (TsyLong x = 0; x < 2; ++x) {
        EXPECT_EQ(out.cell(x, y, 0), 51u);
        EXPECT_EQ(out.cell(x, y, 1), 102u);
        EXPECT_EQ(out.cell(x, y, 2), 153u);
        EXPECT_EQ(out.cell(x, y, 3), 255u);
      }
  }
  {
    // Stripes 0.05 pixel wide, alternately black and white (flat shading
    // takes each micropolygon's first vertex).
    uint16_t const nu = 120;
    GridVertex** rows = newGridVertices(nu, 1);
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= nu; ++i) {
        GridVertex& v = rows[j][i];
        v.P = Point(-1 + 0.05 * i, j ? 6.0 : -2.0, 0.5);
        v.Ci = Color(i % 2 ? 0.0 : 1.0);
        v.Oi = Color(1.0);
      }
    Grid* g = new Grid(nu, 1, rows, attrib, nullptr, 1, 0, 0, 0, ArgList());
    AdaptiveBucket b;
    b.setRegion(0, 1, 0, 1);
    b.add(g);
    randomSeed(5);
    b.sample(0, 2, 0, 2);
    // Once a quadrant has seen both colours its variance stays, so a cell
    // takes all 96 samples; it stops at 8 only when each quadrant's first
    // two samples agree (the list is newest first: sample k is node 7 - k).
    int full = 0;
    for (TsyLong r = 0; r < b.fNy; ++r)
      for (TsyLong c = 0; c < b.fNx; ++c) {
        TsyLong const n = b.cellCount(c, r);
        if (n == 96) {
          ++full;
          continue;
        }
        ASSERT_EQ(n, 8);
        std::vector<double> red;
        for (PixelSampleNode const* p = b.cell(c, r); p; p = p->fNext) red.push_back(p->fSample.fColour.r);
        for (int q = 0; q < 4; ++q) EXPECT_EQ(red[7 - q], red[3 - q]);
      }
    EXPECT_GT(full, 0);
  }
}

// The adaptive sampler files micropolygons by cell; a pixel half covered
// by an opaque plane still averages to about half coverage.
TEST_F(RenderBucketTest, AdaptiveCoverageAtAnEdge) {
  option.fSampleCount = 8;
  AdaptiveBucket::setThreshold(1e-6);
  CaptureOutput out(3, 1, 4);
  gImageOutput = &out;
  AdaptiveBucket b;
  b.setRegion(0, 2, 0, 0);
  b.add(plane(-1, 1.5, -1, 2, 0.5, Color(1.0), Color(1.0), 10, 3));
  b.render();
  EXPECT_EQ(out.cell(0, 0, 3), 255u);
  EXPECT_NEAR(static_cast<double>(out.cell(1, 0, 3)), 127.5, 12);
  EXPECT_EQ(out.cell(2, 0, 3), 0u);
}

// A primitive queued again after extreme displacement waits in several
// buckets; destroying them all deletes it once, in its last bucket.
class CountedPrimitive : public Primitive {
 public:
  explicit CountedPrimitive(int* deaths) : fDeaths(deaths) {}
  ~CountedPrimitive() override { ++*fDeaths; }
  int* fDeaths;
};

using RenderBucketOwnershipTest = CoreTest;

TEST_F(RenderBucketOwnershipTest, RequeuedPrimitiveIsDeletedOnce) {
  int deaths = 0;
  CountedPrimitive* shared = new CountedPrimitive(&deaths);
  shared->fFlags = kFlagRequeued | kFlagExtremeDisplacement;
  shared->fLastRow = 1;
  shared->fLastColumn = 1;
  int plainDeaths = 0;
  CountedPrimitive* plain = new CountedPrimitive(&plainDeaths);
  std::vector<Bucket*> buckets;
  TsyLong const cells[][2] = {{0, 1}, {1, 0}, {1, 1}};
  for (auto const& cell : cells) {
    Bucket* b = new UniformBucket;
    b->setCell(cell[0], cell[1]);
    b->addPrimitive(shared);
    buckets.push_back(b);
  }
  buckets[0]->addPrimitive(plain);
  EXPECT_EQ(buckets[0]->takePrimitive(), plain);
  buckets[0]->addPrimitive(plain);
  // Destroyed in grid order, as the scene does: the owner comes last.
  delete buckets[0];
  EXPECT_EQ(plainDeaths, 1);
  delete buckets[1];
  EXPECT_EQ(deaths, 0);
  delete buckets[2];
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(plainDeaths, 1);
}

}  // namespace

namespace {

// The table lookup without a call matches the option's own evalfilter.
TEST_F(RenderBucketTest, FilterWeightsMatchTheOption) {
  struct Case {
    TsyFilterFunc filter;
    double w, h;
  };
  Case const cases[] = {{tsyGaussianFilter, 2, 2},
                        {tsyCatmullRomFilter, 3, 3},
                        {tsyBoxFilter, 1, 0.7},
                        {tsyTriangleFilter, 1.3, 4}};
  for (Case const& c : cases) {
    Option o;
    o.init();
    o.fFilter = c.filter;
    o.fFilterWidth[0] = c.w;
    o.fFilterWidth[1] = c.h;
    FilterWeights const weights(o);
    for (double y = -2.6; y <= 2.6; y += 0.0373)
      for (double x = -2.6; x <= 2.6; x += 0.0419) ASSERT_EQ(weights(x, y), o.evalfilter(x, y)) << x << " " << y;
  }
}

// Pixels filtered from a lattice of varied samples equal the weighted sums
// written out directly with evalfilter over the footprint's index ranges.
TEST_F(RenderBucketTest, FilterPixelMatchesTheDirectSum) {
  struct Case {
    TsyFilterFunc filter;
    double width, xs, ys;
  };
  Case const cases[] = {{tsyGaussianFilter, 2, 4, 4}, {tsyCatmullRomFilter, 3, 3, 2},
                        {tsyTriangleFilter, 1.5, 2, 5}};
  for (Case const& c : cases) {
    option.fFilter = c.filter;
    option.fFilterWidth[0] = option.fFilterWidth[1] = c.width;
    delete[] option.fFilterTable;
    option.fFilterTable = nullptr;
    option.fXSamples = c.xs;
    option.fYSamples = c.ys;
    option.fSampleJitter = 1;
    UniformBucket b;
    b.setRegion(0, 5, 0, 4);
    double const xmin = 0.5 - c.width / 2, xmax = 5.5 + c.width / 2;
    double const ymin = 0.5 - c.width / 2, ymax = 4.5 + c.width / 2;
    // Stripes of colour and depth so that every sample differs from its
    // neighbours, over x < 2.8 only: the right pixels see nothing.
    setSamples(kSamplesRGBAZ);
    GridVertex** rows = newGridVertices(24, 1);
    for (int j = 0; j <= 1; ++j)
      for (int i = 0; i <= 24; ++i) {
        GridVertex& v = rows[j][i];
        v.P = Point(-2 + 0.2 * i, j ? 9.0 : -3.0, 0.1 + 0.03 * i);
        v.Ci = Color(0.04 * i, 1 - 0.04 * i, (i % 3) * 0.3);
        v.Oi = Color(0.5 + 0.02 * i);
      }
    b.add(new Grid(24, 1, rows, attrib, nullptr, 1, 0, 0, 0, ArgList()));
    b.sample(xmin, xmax, ymin, ymax);
    double i0, i1, j0, j1, sx, sy;
    b.filterRange(0.5, 0.5, xmin, ymin, &i0, &i1, &j0, &j1, &sx, &sy);
    for (TsyLong y = 0; y <= 4; ++y) {
      double ri0 = i0, ri1 = i1;
      for (TsyLong x = 0; x <= 5; ++x) {
        double alpha = -1, depth = -1;
        Color const got = b.filterPixel(x + 0.5, y + 0.5, ri0, ri1, j0, j1, &alpha, &depth);
        // The direct sum.
        auto clamp = [](double v, TsyLong hi) { return v < 0 ? 0 : (v > hi ? hi : static_cast<TsyLong>(v)); };
        TsyLong const ia = clamp(std::ceil(ri0 - 0.5), b.fNx - 1), ib = clamp(std::trunc(ri1 - 0.5), b.fNx - 1);
        TsyLong const ja = clamp(std::ceil(j0 - 0.5), b.fNy - 1), jb = clamp(std::trunc(j1 - 0.5), b.fNy - 1);
        double r = 0, g = 0, bl = 0, a = 0, d = 0, t = 0;
        for (TsyLong j = ja; j <= jb; ++j)
          for (TsyLong i = ia; i <= ib; ++i) {
            PixelSample const& s = b.pixelSample(i, j);
            double const w = option.evalfilter(s.fX - (x + 0.5), s.fY - (y + 0.5));
            if (std::fabs(w) < 1e-10) continue;
            r += w * s.fColour.r;
            g += w * s.fColour.g;
            bl += w * s.fColour.b;
            a += w * s.fAlpha;
            d += w * s.fDepth;
            t += w;
          }
        ASSERT_GT(std::fabs(t), 1e-10);
        EXPECT_DOUBLE_EQ(got.r, r / t);
        EXPECT_DOUBLE_EQ(got.g, g / t);
        EXPECT_DOUBLE_EQ(got.b, bl / t);
        EXPECT_DOUBLE_EQ(alpha, a / t);
        EXPECT_DOUBLE_EQ(depth, d / t);
        ri0 += sx;
        ri1 += sx;
      }
      j0 += sy;
      j1 += sy;
    }
  }
}

// The adaptive sampler files micropolygons by cell once; the result must be
// the one of testing every micropolygon of every grid for every cell and
// pass, which this reference does.
TEST_F(RenderBucketTest, AdaptiveBinningGivesTheUnbinnedResult) {
  option.fSampleCount = 8;
  AdaptiveBucket::setThreshold(0.002);
  std::vector<Grid*> grids;
  for (int k = 0; k < 3; ++k) {
    uint16_t const nu = 9, nv = 7;
    GridVertex** rows = newGridVertices(nu, nv);
    for (int j = 0; j <= nv; ++j)
      for (int i = 0; i <= nu; ++i) {
        GridVertex& v = rows[j][i];
        double const x = -0.7 + k * 1.1 + 0.43 * i + 0.05 * j, y = -0.4 + 0.37 * j + 0.03 * k * i;
        v.P = Point(x, y, 0.2 + 0.2 * k + 0.01 * i);
        v.Ci = Color((i + j) % 2 ? 0.9 : 0.1, 0.3 * k, 0.5);
        v.Oi = Color(k == 1 ? 0.6 : 1.0);
      }
    grids.push_back(new Grid(nu, nv, rows, attrib, nullptr, 1, 0, 0, 0, ArgList()));
  }
  double const xmin = -0.25, xmax = 4.25, ymin = -0.25, ymax = 3.25;
  randomSeed(77);
  gTimeStratum = 0;
  AdaptiveBucket b;
  for (Grid* g : grids) b.add(g);
  b.sample(xmin, xmax, ymin, ymax);

  randomSeed(77);
  gTimeStratum = 0;
  TsyLong const nx = static_cast<TsyLong>(std::ceil(xmax - xmin)), ny = static_cast<TsyLong>(std::ceil(ymax - ymin));
  ASSERT_EQ(b.fNx, nx);
  ASSERT_EQ(b.fNy, ny);
  for (TsyLong r = 0; r < ny; ++r)
    for (TsyLong c = 0; c < nx; ++c) {
      double const cornerX = xmin + c, cornerY = ymin + r;
      std::vector<PixelSample> expected;  // oldest first
      Color S[4], Q[4];
      int m = 0, total = 0;
      double v = 0;
      do {
        Sample s[8];
        for (int k = 0; k < 8; ++k) {
          double const dx = randomNext() * 0.5 / 32767, dy = randomNext() * 0.5 / 32767;
          int const q = k % 4;
          s[k].place(cornerX + 0.5 + (q == 0 || q == 2 ? dx : -dx), cornerY + 0.5 + (q < 2 ? dy : -dy));
        }
        // Grid list order is newest first.
        for (auto g = grids.rbegin(); g != grids.rend(); ++g) {
          GridIterator it(*g);
          for (MicroPolygon* mp = it.next(); mp; mp = it.next()) {
            Bound const B = mp->bound();
            if (!(B.xmin <= cornerX + 1 && B.xmax >= cornerX && B.ymin <= cornerY + 1 &&
                  B.ymax >= cornerY && B.zmin <= 1 && B.zmax >= 0) || mp->isCulled())
              continue;
            for (int k = 0; k < 8; ++k) s[k].hit(mp);
          }
        }
        for (int k = 0; k < 8; ++k) {
          PixelSample p;
          p.fX = s[k].fX;
          p.fY = s[k].fY;
          s[k].composite(&p.fColour, &p.fAlpha, &p.fDepth);
          S[k % 4] += p.fColour;
          Q[k % 4] += p.fColour * p.fColour;
          expected.push_back(p);
        }
        m += 2;
        Color V(0.0);
        for (int q = 0; q < 4; ++q) {
          Color const mean = S[q] / static_cast<double>(m);
          V += (Q[q] + (static_cast<double>(m) * mean - 2.0 * S[q]) * mean) / static_cast<double>(m);
        }
        V = V / 4.0;
        v = std::max(V.r, std::max(V.g, V.b));
        total += 8;
      } while (total < 96 && v > gAdaptiveThreshold[m / 2 - 1]);
      SCOPED_TRACE(testing::Message() << "cell " << c << "," << r);
      ASSERT_EQ(b.cellCount(c, r), static_cast<TsyLong>(expected.size()));
      std::size_t k = expected.size();
      for (PixelSampleNode const* n = b.cell(c, r); n; n = n->fNext) {
        PixelSample const& e = expected[--k];
        EXPECT_EQ(n->fSample.fX, e.fX);
        EXPECT_EQ(n->fSample.fY, e.fY);
        EXPECT_EQ(n->fSample.fColour, e.fColour);
        EXPECT_EQ(n->fSample.fAlpha, e.fAlpha);
        EXPECT_EQ(n->fSample.fDepth, e.fDepth);
      }
    }
}

}  // namespace

// The uniform bucket's sampling of grids that do not move, without a lens,
// against the plain per-sample hit test (Sample::hit or hitDepthOnly on the
// MicroPolygon view, no skipping of samples behind an opaque hit): bent
// and twisted cells, cells of zero area, both facings, one- and two-sided,
// flipped, smooth and flat, translucent, opaque and matte grids, in full
// output and depth alone. Every composited sample must be the same bit for
// bit, and the random sequence and the time stratum must end in the same
// place.
TEST_F(RenderBucketTest, StillGridSamplingMatchesThePlainHitTest) {
  struct Variant {
    uint16_t model, matte, flip;
    TsyLong sides;
    double opacity;
  };
  Variant const variants[] = {
      {kShadingFlat, 0, 0, 2, 1.0},    {kShadingGouraud, 0, 0, 2, 0.55},
      {kShadingFlat, 0, 1, 1, 0.8},    {kShadingGouraud, 0, 0, 1, 1.0},
      {kShadingFlat, 1, 0, 2, 1.0},
  };
  option.fFilterWidth[0] = option.fFilterWidth[1] = 2;
  option.fXSamples = 3;
  option.fYSamples = 2;
  option.fSampleCount = 6;
  option.fSampleJitter = 1;
  double const xmin = -0.5, xmax = 6.5, ymin = -0.5, ymax = 5.5;
  for (int samples : {kSamplesRGBA, kSamplesZ}) {
    setSamples(samples);
    for (int layout = 0; layout < 3; ++layout) {
      SCOPED_TRACE(testing::Message() << "samples " << samples << " layout " << layout);
      std::vector<Attrib*> attribs;
      std::vector<Grid*> grids;
      for (std::size_t k = 0; k < sizeof variants / sizeof variants[0]; ++k) {
        Variant const& w = variants[(k + layout) % 5];
        Attrib* a = new Attrib();
        ref(a);
        a->fShadingModel = w.model;
        a->fMatte = w.matte;
        a->fSides = w.sides;
        attribs.push_back(a);
        uint16_t const nu = 6, nv = 5;
        GridVertex** rows = newGridVertices(nu, nv);
        for (int j = 0; j <= nv; ++j)
          for (int i = 0; i <= nu; ++i) {
            GridVertex& v = rows[j][i];
            // A wavy sheet, folded over itself at one column (cells facing
            // the other way) and pinched to a point at one corner (cells of
            // zero area).
            double x = 0.9 * i + 0.3 * std::sin(1.7 * j + k) - 0.4 * k + layout * 0.3;
            double y = 0.95 * j + 0.25 * std::cos(2.3 * i + layout) + 0.2 * k;
            if (i == 4 && j % 2 == layout % 2) x -= 1.5;
            if (i == 0 && j == 0) x = 0.9, y = 0.95;
            v.P = Point(x, y, 0.1 + 0.13 * k + 0.05 * std::sin(i + 2.0 * j));
            v.Ci = Color(0.1 * i, 0.15 * j, 0.2 * k) * w.opacity;
            v.Oi = Color(w.opacity, w.opacity * (j % 2 ? 1.0 : 0.9), w.opacity);
          }
        grids.push_back(new Grid(nu, nv, rows, a, nullptr, 1 + k, w.flip, 0, 0, ArgList()));
      }

      randomSeed(2024 + layout);
      gTimeStratum = 3;
      UniformBucket b;
      for (Grid* g : grids) {
        g->addRef();  // kept for the reference below
        b.add(g);
      }
      b.sample(xmin, xmax, ymin, ymax);
      int const nextDraw = randomNext();
      int const stratum = gTimeStratum;

      randomSeed(2024 + layout);
      gTimeStratum = 3;
      double const xs = option.fXSamples, ys = option.fYSamples;
      double const J = option.fSampleJitter / xs / 2;
      TsyLong const nx = static_cast<TsyLong>(std::ceil((xmax - xmin) * xs));
      TsyLong const ny = static_cast<TsyLong>(std::ceil((ymax - ymin) * ys));
      ASSERT_EQ(b.fNx, nx);
      ASSERT_EQ(b.fNy, ny);
      std::vector<Sample> lattice(static_cast<std::size_t>(nx * ny));
      for (TsyLong j = 0; j < ny; ++j)
        for (TsyLong i = 0; i < nx; ++i) {
          double const x = xmin + (i + 0.5) / xs + (randomNext() / 32767.0 - 0.5) * J;
          double const y = ymin + (j + 0.5) / ys + (randomNext() / 32767.0 - 0.5) * J;
          lattice[j * nx + i].place(x, y);
        }
      EXPECT_EQ(randomNext(), nextDraw);
      EXPECT_EQ(gTimeStratum, stratum);
      int hits = 0;
      for (auto g = grids.rbegin(); g != grids.rend(); ++g) {
        GridIterator it(*g);
        for (MicroPolygon* mp = it.next(); mp; mp = it.next()) {
          Bound const B = mp->bound();
          if (!(B.xmin <= xmax && xmin <= B.xmax && B.ymin <= ymax && ymin <= B.ymax &&
                B.zmax >= 0 && B.zmin <= 1) ||
              mp->isCulled())
            continue;
          auto clampTo = [](double v, TsyLong hi) {
            return v < 0 ? TsyLong(0) : (v > hi ? hi : static_cast<TsyLong>(v));
          };
          TsyLong const ia = clampTo(std::ceil((B.xmin - xmin - J) * xs - 0.5), nx - 1);
          TsyLong const ib = clampTo(std::floor((B.xmax - xmin + J) * xs - 0.5), nx - 1);
          TsyLong const ja = clampTo(std::ceil((B.ymin - ymin - J) * ys - 0.5), ny - 1);
          TsyLong const jb = clampTo(std::floor((B.ymax - ymin + J) * ys - 0.5), ny - 1);
          for (TsyLong j = ja; j <= jb; ++j)
            for (TsyLong i = ia; i <= ib; ++i) {
              Sample& s = lattice[j * nx + i];
              hits += samples == kSamplesZ ? s.hitDepthOnly(mp) : s.hit(mp);
            }
        }
      }
      EXPECT_GT(hits, 200);  // the sheets cover much of the region
      for (TsyLong j = 0; j < ny; ++j)
        for (TsyLong i = 0; i < nx; ++i) {
          PixelSample want;
          lattice[j * nx + i].composite(&want.fColour, &want.fAlpha, &want.fDepth);
          PixelSample const& got = b.pixelSample(i, j);
          ASSERT_EQ(got.fX, lattice[j * nx + i].fX) << i << "," << j;
          ASSERT_EQ(got.fY, lattice[j * nx + i].fY) << i << "," << j;
          ASSERT_EQ(got.fColour, want.fColour) << i << "," << j;
          ASSERT_EQ(got.fAlpha, want.fAlpha) << i << "," << j;
          ASSERT_EQ(got.fDepth, want.fDepth) << i << "," << j;
        }
      for (Grid* g : grids) Grid::release(g);
      for (Attrib* a : attribs) unref(a);
    }
  }
}

// Bucket::render asks for the pixels of a row left to right, and the
// uniform bucket filters a pixel's right neighbour in the same pass. Asked
// right to left (no neighbour is ever ready) or one pixel at a time on a
// fresh bucket, every pixel must come out the same bit for bit, at the edge
// of the covered area too.
TEST_F(RenderBucketTest, PixelsFilteredInPairsEqualPixelsFilteredAlone) {
  struct Case {
    TsyFilterFunc filter;
    double width, xs, ys;
  };
  Case const cases[] = {{tsyGaussianFilter, 2, 4, 4}, {tsyCatmullRomFilter, 3, 3, 2},
                        {tsyBoxFilter, 1, 2, 2}};
  for (Case const& c : cases) {
    SCOPED_TRACE(c.width);
    option.fFilter = c.filter;
    option.fFilterWidth[0] = option.fFilterWidth[1] = c.width;
    delete[] option.fFilterTable;
    option.fFilterTable = nullptr;
    option.fXSamples = c.xs;
    option.fYSamples = c.ys;
    option.fSampleJitter = 1;
    setSamples(kSamplesRGBAZ);
    double const xmin = 0.5 - c.width / 2, xmax = 7.5 + c.width / 2;
    double const ymin = 0.5 - c.width / 2, ymax = 2.5 + c.width / 2;
    auto makeBucket = [&](UniformBucket& b) {
      b.setRegion(0, 7, 0, 2);
      GridVertex** rows = newGridVertices(12, 2);
      for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 12; ++i) {
          GridVertex& v = rows[j][i];
          v.P = Point(-1 + 0.35 * i + 0.1 * j, -1 + 2.4 * j, 0.2 + 0.02 * i + 0.01 * j);
          v.Ci = Color(0.07 * i, 0.3 + 0.2 * j, (i % 4) * 0.2);
          v.Oi = Color(0.4 + 0.05 * i);
        }
      b.add(new Grid(12, 2, rows, attrib, nullptr, 1, 0, 0, 0, ArgList()));
      randomSeed(99);
      b.sample(xmin, xmax, ymin, ymax);
    };
    struct Result {
      Color colour;
      double alpha, depth;
    };
    auto filterAt = [&](UniformBucket& b, TsyLong x, TsyLong y) {
      double i0, i1, j0, j1, sx, sy;
      b.filterRange(0.5, 0.5, xmin, ymin, &i0, &i1, &j0, &j1, &sx, &sy);
      // The footprint moved on as Bucket::render moves it.
      for (TsyLong k = 0; k < x; ++k) i0 += sx, i1 += sx;
      for (TsyLong k = 0; k < y; ++k) j0 += sy, j1 += sy;
      Result r;
      r.colour = b.filterPixel(x + 0.5, y + 0.5, i0, i1, j0, j1, &r.alpha, &r.depth);
      return r;
    };
    UniformBucket forward, backward;
    makeBucket(forward);
    makeBucket(backward);
    int covered = 0, empty = 0;
    for (TsyLong y = 0; y <= 2; ++y) {
      std::vector<Result> left(8), right(8);
      for (TsyLong x = 0; x <= 7; ++x) left[x] = filterAt(forward, x, y);
      for (TsyLong x = 7; x >= 0; --x) right[x] = filterAt(backward, x, y);
      for (TsyLong x = 0; x <= 7; ++x) {
        UniformBucket alone;
        makeBucket(alone);
        Result const one = filterAt(alone, x, y);
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y);
        EXPECT_EQ(left[x].colour, right[x].colour);
        EXPECT_EQ(left[x].alpha, right[x].alpha);
        EXPECT_EQ(left[x].depth, right[x].depth);
        EXPECT_EQ(left[x].colour, one.colour);
        EXPECT_EQ(left[x].alpha, one.alpha);
        EXPECT_EQ(left[x].depth, one.depth);
        (left[x].alpha > 0 ? covered : empty) += 1;
      }
    }
    EXPECT_GT(covered, 4);
    EXPECT_GT(empty, 2);
  }
}
