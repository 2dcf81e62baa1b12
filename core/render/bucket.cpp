#include "core/render/bucket.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "common/enums.h"
#include "common/error.h"
#include "common/mathfn.h"
#include "core/geometry/primitive.h"
#include "core/render/grid.h"
#include "core/render/imageoutput.h"
#include "core/render/scene.h"
#include "core/state/attrib.h"
#include "core/state/option.h"

double const gChiSquareTable[12] = {1.239,   5.229,   10.196, 15.678, 21.4386, 27.4208,
                                    33.5693, 39.8488, 46.2349, 52.71, 59.2607, 65.8768};
double gAdaptiveThreshold[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr double kTiny = 1e-10;
// Far more than the rounding of a depth interpolated between corners.
constexpr double kBehindMargin = 1e-9;

// Two doubles in one vector register.
typedef double Pair __attribute__((vector_size(16)));
// The filter loop reads red, green, blue, alpha as two pairs.
static_assert(offsetof(PixelSample, fAlpha) == offsetof(PixelSample, fColour) + 3 * sizeof(double),
              "alpha follows the colour");

// Names of the grid's object and shading group for messages (null when empty).
void nameGrid(Grid const* grid) {
  Attrib const* a = grid->fAttrib;
  setAttribNames(!a->fObjectName ? nullptr : a->fObjectName.text(),
                 !a->fGroupName ? nullptr : a->fGroupName.text());
}

// A count of lattice samples or cells: ceil(extent), never negative.
TsyLong latticeCount(double extent) {
  double const n = std::ceil(extent);
  if (!(n > 0)) return 0;
  if (n > 1e7) return 10000000;
  return static_cast<TsyLong>(n);
}

// v clamped to lo .. hi (a NaN gives lo), as an integer index.
inline TsyLong clampIndex(double v, TsyLong lo, TsyLong hi) {
  if (!(v > lo)) return lo;
  if (v > hi) return hi;
  return static_cast<TsyLong>(v);
}

// clampIndex(std::ceil(v), 0, hi) and clampIndex(std::floor(v), 0, hi)
// (std::trunc alike, the two agreeing wherever the index is above 0)
// without the rounding call, which the baseline instruction set makes a
// long sequence: the comparisons with the integral bounds decide the
// clamped cases exactly as they do after rounding, and in between the
// conversion truncates a positive value.
inline TsyLong ceilIndex(double v, TsyLong hi) {
  if (!(v > 0)) return 0;
  if (v > hi) return hi;
  TsyLong const t = static_cast<TsyLong>(v);
  return static_cast<double>(t) < v ? t + 1 : t;
}
inline TsyLong floorIndex(double v, TsyLong hi) {
  if (!(v >= 1)) return 0;
  if (v >= static_cast<double>(hi) + 1) return hi;
  return static_cast<TsyLong>(v);
}

// A 32-bit float cell.
inline ImageCell floatCell(double v) {
  if (!(v > 0)) v = 0;  // also maps NaN to 0
  if (v > 1) v = 1;
  float const f = static_cast<float>(v);
  ImageCell cell;
  std::memcpy(&cell, &f, sizeof cell);
  return cell;
}

inline ImageCell quantizeCell(double v, Quantize const& q, RandomRun& random) {
  if (q.one < 1) return floatCell(v);
  return static_cast<ImageCell>(quantizeDrawn(v, q.one, q.min, q.max, q.amplitude, random.next()));
}

// The state of the sequence after k draws from state s. One draw is the
// affine map s * 214013 + 2531011 (mod 2^32); k of them compose by
// squaring the map.
uint32_t randomAdvanced(uint32_t s, uint64_t k) {
  uint32_t a = 214013u, c = 2531011u;  // the map of 2^bit draws
  uint32_t ka = 1u, kc = 0u;           // the map of the draws so far
  while (k) {
    if (k & 1) {
      ka = ka * a;
      kc = kc * a + c;
    }
    c = c * a + c;
    a = a * a;
    k >>= 1;
  }
  return s * ka + kc;
}

bool isPowerOfTwo(double w) {
  int e = 0;
  return w > 0 && std::frexp(w, &e) == 0.5;
}

// Storage recycled from one bucket to the next (buckets are sampled one at
// a time), so that a frame does not allocate and fault in fresh pages for
// every bucket.
std::vector<PixelSample>& sparePixels() {
  static std::vector<PixelSample>* spare = new std::vector<PixelSample>;
  return *spare;
}

// The samples of a bucket, kept from one bucket to the next. Between
// buckets every sample is clear (a bucket clears what it composites) unless
// one ended early on an exception, and holds the strata count of the last
// lattice. What is known of them is kept here, so that a lattice writes
// only what changes from sample to sample. (Lens positions are read only
// through a lens, and such a lattice places them.)
struct SampleScratch {
  std::unique_ptr<Sample[]> fSamples;
  std::size_t fCapacity = 0;
  bool fClear = true;  // no sample holds a hit
  int fStrata = 1;     // the strata count of every sample (0: not one count)

  Sample* get(std::size_t count) {
    if (fCapacity < count) {
      fSamples.reset();
      fCapacity = 0;
      fSamples.reset(new Sample[count]);
      fCapacity = count;
      fClear = true;
      fStrata = 1;
    }
    return fSamples.get();
  }
  // Every sample clear, with n time strata.
  void prepareLattice(int n) {
    Sample* const samples = fSamples.get();
    for (std::size_t k = 0; k < fCapacity; ++k) {
      Sample& s = samples[k];
      if (!fClear) s.clear();
      if (fStrata != n) s.fTimeStrata = n;
    }
    fClear = true;
    fStrata = n;
  }
};

SampleScratch& sampleScratch() {
  static SampleScratch* scratch = new SampleScratch;
  return *scratch;
}

}  // namespace

FilterWeights::FilterWeights(Option& option) : fOption(&option) {
  option.evalfilter(0, 0);  // builds the table on first use
  fTable = option.fFilterTable;
  fW = option.fFilterWidth[0];
  fH = option.fFilterWidth[1];
  fExactX = isPowerOfTwo(fW);
  fExactY = isPowerOfTwo(fH);
  fInvW = fExactX ? 1 / fW : 0;
  fInvH = fExactY ? 1 / fH : 0;
}

double FilterWeights::slow(double x, double y) const { return fOption->evalfilter(x, y); }

// ---------------------------------------------------------------- Bucket

Bucket::Bucket() : fX0(0), fX1(0), fY0(0), fY1(0), fRow(-1), fColumn(-1) {}

Bucket::~Bucket() {
  for (Grid* g : fGrids) Grid::release(g);
  fGrids.clear();
  for (Primitive* p : fPrimitives) {
    if (p->fFlags & kFlagRequeued) {
      // Waits in every later bucket of its range: the last one owns it.
      if (fRow < 0 || fColumn < 0 || p->fLastRow != fRow || p->fLastColumn != fColumn) continue;
    }
    delete p;
  }
  fPrimitives.clear();
}

void Bucket::sample(double, double, double, double) {}

void Bucket::filterRange(double, double, double, double, double*, double*, double*, double*,
                         double*, double*) {}

Color Bucket::filterPixel(double, double, double, double, double, double, double*, double*) {
  return Color(0.0);
}

void Bucket::setRegion(TsyLong x0, TsyLong x1, TsyLong y0, TsyLong y1) {
  fX0 = x0;
  fX1 = x1;
  fY0 = y0;
  fY1 = y1;
}

void Bucket::add(Grid* grid) {
  grid->addRef();
  fGrids.push_back(grid);
}

void Bucket::render() {
  Option& option = *gOption;
  double const fw = option.fFilterWidth[0];
  double const fh = option.fFilterWidth[1];
  double const xmin = fX0 + 0.5 - fw / 2;
  double const xmax = fX1 + 0.5 + fw / 2;
  double const ymin = fY0 + 0.5 - fh / 2;
  double const ymax = fY1 + 0.5 + fh / 2;
  sample(xmin, xmax, ymin, ymax);

  if (fX1 < fX0 || fY1 < fY0) return;
  unsigned const channels = option.fChannels;
  std::size_t const width = static_cast<std::size_t>(fX1 - fX0 + 1);
  std::unique_ptr<ImageCell[]> span(new ImageCell[width * channels + 1]);

  double i0 = 0, i1 = 0, j0 = 0, j1 = 0, stepX = 0, stepY = 0;
  filterRange(fX0 + 0.5, fY0 + 0.5, xmin, ymin, &i0, &i1, &j0, &j1, &stepX, &stepY);

  bool const rgb = option.fOutputRgb != 0;
  bool const alphaOut = option.fOutputAlpha != 0;
  bool const depthOut = option.fOutputDepth != 0;
  // In locals: the cells written could alias the option's fields.
  Quantize const colourQuantize = option.fColorQuantize;
  Quantize const depthQuantize = option.fDepthQuantize;
  double const gain = option.fGain, invGamma = option.fInvGamma;
  for (TsyLong y = fY0; y <= fY1; ++y) {
    double ri0 = i0, ri1 = i1;
    ImageCell* cell = span.get();
    // Filtering and exposing draw nothing: the row's dither draws run in
    // a register, and the state is stored before the span is written.
    RandomRun random;
    for (TsyLong x = fX0; x <= fX1; ++x) {
      double alpha = 0, depth = 1.0;
      Color colour = filterPixel(x + 0.5, y + 0.5, ri0, ri1, j0, j1, &alpha, &depth);
      if (rgb) {
        expose(colour, gain, invGamma);
        *cell++ = quantizeCell(colour.r, colourQuantize, random);
        *cell++ = quantizeCell(colour.g, colourQuantize, random);
        *cell++ = quantizeCell(colour.b, colourQuantize, random);
      }
      if (alphaOut) *cell++ = quantizeCell(alpha, colourQuantize, random);
      if (depthOut) *cell++ = quantizeCell(depth, depthQuantize, random);
      ri0 += stepX;
      ri1 += stepX;
    }
    random.finish();
    if (gImageOutput) gImageOutput->writeSpan(fX0, fX1, y, span.get());
    j0 += stepY;
    j1 += stepY;
  }
}

// ---------------------------------------------------------------- UniformBucket

void UniformBucket::freeSamples() {
  fEmpty = false;
  fCacheValid = false;
  fNextReady = false;
  fCoverage = kCoverageUnknown;
  std::vector<PixelSample>& spare = sparePixels();
  if (spare.capacity() < fPixels.capacity()) fPixels.swap(spare);
  std::vector<PixelSample>().swap(fPixels);
}

void UniformBucket::placeEmpty() const {
  if (!fEmpty) return;
  fEmpty = false;
  std::size_t const count = static_cast<std::size_t>(fNx) * static_cast<std::size_t>(fNy);
  double const xs = fEmptyXs, ys = fEmptyYs, J = fJitter;
  double const xmin = fEmptyXmin, ymin = fEmptyYmin;
  bool const exactX = isPowerOfTwo(xs), exactY = isPowerOfTwo(ys);
  double const invX = 1 / xs, invY = 1 / ys;
  fPixels.swap(sparePixels());
  fPixels.resize(count);
  uint32_t state = fEmptyState;
  for (TsyLong j = 0; j < fNy; ++j) {
    double const cy = exactY ? (j + 0.5) * invY : (j + 0.5) / ys;
    PixelSample* row = fPixels.data() + static_cast<std::size_t>(j) * fNx;
    for (TsyLong i = 0; i < fNx; ++i) {
      double const cx = exactX ? (i + 0.5) * invX : (i + 0.5) / xs;
      // The draws for x and y; the third (the time) is not needed.
      uint32_t const sx = randomAdvanced(state, 1);
      uint32_t const sy = randomAdvanced(state, 2);
      state = randomAdvanced(state, 3);
      int const rx = static_cast<int>((sx >> 16) & 0x7FFFu);
      int const ry = static_cast<int>((sy >> 16) & 0x7FFFu);
      PixelSample& p = row[i];
      p.fX = xmin + cx + (rx * (1.0 / kRandMax) - 0.5) * J;
      p.fY = ymin + cy + (ry * (1.0 / kRandMax) - 0.5) * J;
      p.fColour = Color(0.0);
      p.fAlpha = 0;
      p.fDepth = 1.0;
    }
  }
}

void UniformBucket::sample(double xmin, double xmax, double ymin, double ymax) {
  freeSamples();
  Option& option = *gOption;
  double const xs = option.fXSamples;
  double const ys = option.fYSamples;
  double const J = option.fSampleJitter / xs / 2;
  fJitter = J;
  fStepX = xs;
  fNx = latticeCount((xmax - xmin) * xs);
  fNy = latticeCount((ymax - ymin) * ys);
  std::size_t const count = static_cast<std::size_t>(fNx) * static_cast<std::size_t>(fNy);
  SampleScratch& scratch = sampleScratch();
  Sample* samples = scratch.get(count ? count : 1);

  // (i + 0.5) / xs; a power-of-two rate multiplies by its exact reciprocal.
  bool const exactX = isPowerOfTwo(xs), exactY = isPowerOfTwo(ys);
  double const invX = 1 / xs, invY = 1 / ys;
  if (fGrids.empty() && !(option.fLensRadius > kTiny)) {
    // Nothing to test: every sample composites to colour 0, alpha 0 and
    // depth 1. The sequence moves on by the lattice's draws (x, y and time
    // per sample) and the strata by one per sample, as below. Only the
    // positions are left: they are worked out when something reads them
    // (a depth written for an empty footprint weighs every sample, so then
    // at once); filtering an empty footprint needs none.
    int const n = Sample::timeStrata(option);
    fEmptyState = gRandomState;
    fEmptyXmin = xmin;
    fEmptyYmin = ymin;
    fEmptyXs = xs;
    fEmptyYs = ys;
    fEmpty = true;
    gRandomState = randomAdvanced(gRandomState, 3 * static_cast<uint64_t>(count));
    if (count) {
      int const first = Sample::nextStratum(gTimeStratum, n);
      gTimeStratum = static_cast<int>((first + (count - 1) % static_cast<std::size_t>(n)) % n);
    }
    renderStats().samples += count;
    fCoverage = kCoverageNone;
    if (option.fOutputDepth) placeEmpty();
    return;
  }
  if (option.fLensRadius > kTiny) {
    scratch.fStrata = 0;
    for (TsyLong j = 0; j < fNy; ++j) {
      double const cy = exactY ? (j + 0.5) * invY : (j + 0.5) / ys;
      for (TsyLong i = 0; i < fNx; ++i) {
        double const cx = exactX ? (i + 0.5) * invX : (i + 0.5) / xs;
        double const x = xmin + cx + (randomUnit() - 0.5) * J;
        double const y = ymin + cy + (randomUnit() - 0.5) * J;
        Sample& s = samples[j * fNx + i];
        s.clear();
        s.place(x, y);
      }
    }
  } else {
    // Sample::place without a lens, with the strata count and the stratum
    // kept in registers: the draws are x, y and time, in that order. The
    // samples come clear and with the strata count already in place; the
    // lens position is read only through a lens and is left as it is.
    int const n = Sample::timeStrata(option);
    if (!scratch.fClear || scratch.fStrata != n) scratch.prepareLattice(n);
    int stratum = gTimeStratum;
    RandomRun random;
    for (TsyLong j = 0; j < fNy; ++j) {
      double const cy = exactY ? (j + 0.5) * invY : (j + 0.5) / ys;
      Sample* row = samples + static_cast<std::size_t>(j) * fNx;
      for (TsyLong i = 0; i < fNx; ++i) {
        double const cx = exactX ? (i + 0.5) * invX : (i + 0.5) / xs;
        int rx, ry, rt;
        random.next3(rx, ry, rt);
        double const x = xmin + cx + (rx * (1.0 / kRandMax) - 0.5) * J;
        double const y = ymin + cy + (ry * (1.0 / kRandMax) - 0.5) * J;
        stratum = Sample::nextStratum(stratum, n);
        Sample& s = row[i];
        s.fX = x;
        s.fY = y;
        s.fTimeStratum = stratum + rt * (1.0 / kRandMax);
      }
    }
    gTimeStratum = stratum;
    random.finish();
  }
  renderStats().samples += count;

  // Renders that write depth alone keep only the hit that decides it.
  bool const depthOnly = option.fOutputSamples == kSamplesZ;
  // Under the paint hider the order is the serial, not the depth.
  bool const cullBehind = option.fHider != kHiderPaint;
  bool const lens = option.fLensRadius > kTiny;
  // Hits go in from here until the loop below has composited them.
  scratch.fClear = false;
  while (!fGrids.empty()) {
    Grid* grid = fGrids.back();
    fGrids.pop_back();
    nameGrid(grid);
    if (count) {
      if (!grid->fMoving && !lens && cullBehind)
        sampleStill(grid, samples, xmin, xmax, ymin, ymax, depthOnly);
      else
        sampleGeneral(grid, samples, xmin, xmax, ymin, ymax, depthOnly);
    }
    setAttribNames(nullptr, nullptr);
    Grid::release(grid);
  }

  fPixels.swap(sparePixels());
  fPixels.resize(count);
  std::size_t const stride = static_cast<std::size_t>(fNx) + 1;
  // The loop below writes every entry but those of the first row and
  // column, which stay zero.
  fCovered.resize(stride * (static_cast<std::size_t>(fNy) + 1));
  std::fill(fCovered.begin(), fCovered.begin() + static_cast<std::ptrdiff_t>(stride), 0);
  for (TsyLong j = 1; j <= fNy; ++j) fCovered[static_cast<std::size_t>(j) * stride] = 0;
  // In locals: the stores below could alias the members and the option.
  double const opacityLimit = option.fOpacityLimit;
  TsyLong const nx = fNx;
  for (TsyLong j = 0; j < fNy; ++j) {
    int32_t rowSum = 0;
    Sample* srow = samples + static_cast<std::size_t>(j) * nx;
    PixelSample* prow = &fPixels[static_cast<std::size_t>(j) * nx];
    int32_t const* above = &fCovered[static_cast<std::size_t>(j) * stride + 1];
    int32_t* here = &fCovered[static_cast<std::size_t>(j + 1) * stride + 1];
    for (TsyLong i = 0; i < nx; ++i) {
      Sample& s = srow[i];
      PixelSample& p = prow[i];
      p.fX = s.fX;
      p.fY = s.fY;
      if (s.fHits) {
        // Samples with hits count as covered even when they composite to
        // nothing; the filter then weighs them in full.
        s.compositeWith(opacityLimit, &p.fColour, &p.fAlpha, &p.fDepth);
        s.clear();
        ++rowSum;
      } else {
        // What compositing an empty hit list gives.
        p.fColour = Color(0.0);
        p.fAlpha = 0;
        p.fDepth = 1.0;
      }
      here[i] = above[i] + rowSum;
    }
  }
  fCoverage = kCoverageTable;
  scratch.fClear = true;
}

// Every micropolygon of a grid that moves, or seen through a lens, or
// under the paint hider: the general hit test at every sample its bound
// reaches.
void UniformBucket::sampleGeneral(Grid* grid, Sample* samples, double xmin, double xmax,
                                  double ymin, double ymax, bool depthOnly) {
  Option const& option = *gOption;
  double const xs = option.fXSamples;
  double const ys = option.fYSamples;
  double const J = fJitter;
  bool const cullBehind = option.fHider != kHiderPaint;
  GridIterator it(grid);
  for (MicroPolygon* mp = it.next(); mp; mp = it.next()) {
    Bound const B = mp->bound();
    if (!(B.xmin <= xmax && xmin <= B.xmax && B.ymin <= ymax && ymin <= B.ymax && B.zmax >= 0 &&
          B.zmin <= 1))
      continue;
    if (mp->isCulled()) continue;
    TsyLong const ia = ceilIndex((B.xmin - xmin - J) * xs - 0.5, fNx - 1);
    TsyLong const ib = floorIndex((B.xmax - xmin + J) * xs - 0.5, fNx - 1);
    TsyLong const ja = ceilIndex((B.ymin - ymin - J) * ys - 0.5, fNy - 1);
    TsyLong const jb = floorIndex((B.ymax - ymin + J) * ys - 0.5, fNy - 1);
    // A sample whose front hit is opaque drops every hit that is not
    // strictly in front of it; a micropolygon whose nearest corner lies
    // clearly behind that hit cannot be in front (its depths are
    // interpolated between its corners'), so the test is skipped.
    double const behind = B.zmin - kBehindMargin;
    for (TsyLong j = ja; j <= jb; ++j) {
      Sample* row = &samples[j * fNx];
      for (TsyLong i = ia; i <= ib; ++i) {
        Sample& s = row[i];
        if (cullBehind && behind > s.fOpaqueKey) continue;
        if (depthOnly)
          s.hitDepthOnly(mp);
        else
          s.hit(mp);
      }
    }
  }
}

// Every micropolygon of a grid that does not move, seen without a lens and
// ordered by depth: the same tests as sampleGeneral, with the bound, the
// culling test and the terms of the hit test worked out once per
// micropolygon from its four corners, the edge tests run inline before any
// division, and the hit put straight into the sample's list.
void UniformBucket::sampleStill(Grid* grid, Sample* samples, double xmin, double xmax,
                                double ymin, double ymax, bool depthOnly) {
  Option const& option = *gOption;
  double const xs = option.fXSamples;
  double const ys = option.fYSamples;
  double const J = fJitter;
  Attrib const& attrib = *grid->fAttrib;
  uint16_t const matte = attrib.fMatte;
  bool const smooth = attrib.fShadingModel == kShadingGouraud;
  bool const oneSided = attrib.fSides <= 1;
  uint16_t const flip = grid->fFlip;
  TsyLong const lastI = fNx - 1, lastJ = fNy - 1;
  MicroPolygon mp(grid);
  QuadSetup quad;
  int const nv = grid->fNv;
  for (int v = 0; v < nv; ++v) {
    GridVertex const* r0 = grid->fRows[v];
    GridVertex const* r1 = grid->fRows[v + 1];
    int const nu = grid->microRow(v);
    for (int u = 0; u < nu; ++u) {
      // The bound: the plain box of the four corners, one axis at a time,
      // so that most micropolygons outside the region are passed over after
      // their x or y range alone. Paired, std::min and std::max give what
      // they give in a chain from a: the first of equal values, and a NaN
      // only from a.
      Point const& a = r0[u].P;
      Point const& b = r0[u + 1].P;
      Point const& c = r1[u].P;
      Point const& d = r1[u + 1].P;
      double const bx0 = std::min(std::min(a.x, b.x), std::min(c.x, d.x));
      double const bx1 = std::max(std::max(a.x, b.x), std::max(c.x, d.x));
      if (!(bx0 <= xmax && xmin <= bx1)) continue;
      // The grid was shaded long before: fetch the corners a few cells on
      // (along the part of the row that reaches the region).
      if (u + 4 <= nu) {
        __builtin_prefetch(&r0[u + 4].P);
        __builtin_prefetch(&r1[u + 4].P);
      }
      double const by0 = std::min(std::min(a.y, b.y), std::min(c.y, d.y));
      double const by1 = std::max(std::max(a.y, b.y), std::max(c.y, d.y));
      if (!(by0 <= ymax && ymin <= by1)) continue;
      double const bz0 = std::min(std::min(a.z, b.z), std::min(c.z, d.z));
      double const bz1 = std::max(std::max(a.z, b.z), std::max(c.z, d.z));
      if (!(bz1 >= 0 && bz0 <= 1)) continue;
      // The culling test of MicroPolygon::isCulled.
      double const area = MicroPolygon::quadArea(a, b, c, d);
      if (area > -kTiny && area < kTiny) continue;
      uint16_t const facing = area > 0 ? 1 : 0;
      if ((facing ^ flip) && oneSided) continue;
      TsyLong const ia = ceilIndex((bx0 - xmin - J) * xs - 0.5, lastI);
      TsyLong const ib = floorIndex((bx1 - xmin + J) * xs - 0.5, lastI);
      TsyLong const ja = ceilIndex((by0 - ymin - J) * ys - 0.5, lastJ);
      TsyLong const jb = floorIndex((by1 - ymin + J) * ys - 0.5, lastJ);
      // No sample within reach (a micropolygon between two lattice lines):
      // nothing to prepare.
      if (ia > ib || ja > jb) continue;
      mp.set(static_cast<uint16_t>(u), static_cast<uint16_t>(v));
      mp.fFacing = facing;
      quad.prepare(mp);
      GridVertex const& v00 = r0[u];
      uint16_t const flatOpaque = opaqueOpacity(v00.Oi);
      // Samples whose front hit is opaque and clearly nearer are skipped,
      // as in sampleGeneral.
      double const behind = bz0 - kBehindMargin;
      // The rows reached, walked by pointer (never beyond the last row).
      // A cell inside the grid (the usual case) has its edge tests made
      // without reading which of its edges are strict.
      Sample* const first = samples + ja * fNx + ia;
      TsyLong const width = ib - ia;
      auto walk = [&](auto interior) {
        Sample* row = first;
        for (TsyLong rowsLeft = jb - ja;; --rowsLeft, row += fNx) {
          for (Sample *s = row, *const last = row + width; s <= last; ++s) {
            if (behind > s->fOpaqueKey) continue;
            if (interior ? !quad.insideBothBackwardStrict(s->fX, s->fY)
                         : !quad.inside(s->fX, s->fY))
              continue;
            if (!smooth) {
              double const depth = quad.depthAt(s->fX, s->fY);
              if (depthOnly)
                s->insertDepthOnly(SampleHit(depth, v00.Ci, v00.Oi, matte));
              else
                s->insertHit(depth, v00.Ci, v00.Oi, flatOpaque, matte, false);
              continue;
            }
            double pu, pv;
            double const depth = quad.locate(s->fX, s->fY, &pu, &pv);
            Color const colour = bilerp(pu, pv, v00.Ci, r0[u + 1].Ci, r1[u].Ci, r1[u + 1].Ci);
            Color const opacity = bilerp(pu, pv, v00.Oi, r0[u + 1].Oi, r1[u].Oi, r1[u + 1].Oi);
            if (depthOnly)
              s->insertDepthOnly(SampleHit(depth, colour, opacity, matte));
            else
              s->insertHit(depth, colour, opacity, opaqueOpacity(opacity), matte, false);
          }
          if (rowsLeft == 0) break;
        }
      };
      if (quad.bothBackwardStrict())
        walk(std::true_type());
      else
        walk(std::false_type());
    }
  }
}

void UniformBucket::filterRange(double px, double py, double regionXmin, double regionYmin,
                                double* i0, double* i1, double* j0, double* j1, double* stepX,
                                double* stepY) {
  Option const& option = *gOption;
  double const fw = option.fFilterWidth[0];
  double const fh = option.fFilterWidth[1];
  double const xs = option.fXSamples;
  double const ys = option.fYSamples;
  double const J = fJitter;
  *i0 = (px - fw / 2 - regionXmin - J) * xs;
  *i1 = (px + fw / 2 - regionXmin + J) * xs;
  *j0 = (py - fh / 2 - regionYmin - J) * ys;
  *j1 = (py + fh / 2 - regionYmin + J) * ys;
  *stepX = xs;
  *stepY = ys;
}

Color UniformBucket::filterPixel(double px, double py, double i0, double i1, double j0, double j1,
                                 double* alpha, double* depth) {
  // The pixel after the previous one may have been filtered with it.
  if (fNextReady) {
    fNextReady = false;
    if (px == fNextPx && py == fNextPy && i0 == fNextI0 && i1 == fNextI1 && j0 == fNextJ0 &&
        j1 == fNextJ1) {
      *alpha = fNextAlpha;
      *depth = fNextDepth;
      return fNextColour;
    }
  }
  double cr = 0, cg = 0, cb = 0, a = 0, d = 0, total = 0;
  if (fNx > 0 && fNy > 0) {
    TsyLong const ia = ceilIndex(i0 - 0.5, fNx - 1);
    TsyLong const ib = floorIndex(i1 - 0.5, fNx - 1);
    TsyLong const ja = ceilIndex(j0 - 0.5, fNy - 1);
    TsyLong const jb = floorIndex(j1 - 0.5, fNy - 1);
    if (coveredCount(ia, ib, ja, jb) == 0) {
      // Every sample is (0, 0, 1): the sums of colour and alpha are zero
      // and the depth sum equals the weight sum, so only that is needed,
      // and only when depth is written.
      *alpha = 0;
      *depth = 1.0;
      if (gOption->fOutputDepth) {
        double const t = footprintWeight(px, py, ia, ib, ja, jb);
        if (!(t > -kTiny && t < kTiny)) *depth = t * (1 / t);
      }
      return Color(0.0);
    }
    placeEmpty();
    if (!fCacheValid || py != fCachePy || ja != fCacheJa || jb != fCacheJb) {
      fWeights = FilterWeights(*gOption);
      fCachePy = py;
      fCacheJa = ja;
      fCacheJb = jb;
      fCacheValid = true;
      if (fWeights.tabled()) {
        int const n = FilterWeights::kCells;
        for (int r = 0; r <= n; ++r)
          for (int c = 0; c <= n; ++c) {
            double const w = r < n && c < n ? fWeights.cell(r, c) : 0.0;
            fPadded[r * (n + 1) + c] = w > -kTiny && w < kTiny ? 0.0 : w;
          }
        fRowCells.resize(static_cast<std::size_t>(jb - ja + 1) * fNx);
        for (TsyLong j = ja; j <= jb; ++j) {
          PixelSample const* row = &fPixels[static_cast<std::size_t>(j) * fNx];
          int8_t* cells = &fRowCells[static_cast<std::size_t>(j - ja) * fNx];
          for (TsyLong i = 0; i < fNx; ++i) {
            int const r = fWeights.row(row[i].fY - py);
            cells[i] = static_cast<int8_t>(r < 0 ? n : r);
          }
        }
      }
    }
    FilterWeights const& weights = fWeights;
    if (weights.tabled()) {
      // A zero weight adds exactly nothing, as skipping the sample would.
      // The six sums run two to a vector register; each lane does the same
      // operations in the same order as the scalar sums.
      Pair rg = {0, 0}, ba = {0, 0}, dt = {0, 0};
      // The pixel to the right, as Bucket::render will ask for it next (its
      // footprint one step on), is summed in the same pass when its
      // footprint has as many columns and holds a sample that was hit: the
      // two sets of sums are independent, so they run side by side, each
      // in its own order.
      double const pxNext = px + 1.0;
      double const i0Next = i0 + fStepX, i1Next = i1 + fStepX;
      TsyLong const iaNext = ceilIndex(i0Next - 0.5, fNx - 1);
      TsyLong const ibNext = floorIndex(i1Next - 0.5, fNx - 1);
      bool pair = pxNext <= fX1 + 0.5 && ibNext - iaNext == ib - ia;
      if (pair) pair = coveredCount(iaNext, ibNext, ja, jb) != 0;
      if (pair) {
        Pair rg2 = {0, 0}, ba2 = {0, 0}, dt2 = {0, 0};
        TsyLong const shift = iaNext - ia;
        for (TsyLong j = ja; j <= jb; ++j) {
          PixelSample const* row = &fPixels[static_cast<std::size_t>(j) * fNx];
          int8_t const* cells = &fRowCells[static_cast<std::size_t>(j - ja) * fNx];
          for (TsyLong i = ia; i <= ib; ++i) {
            PixelSample const& s = row[i];
            PixelSample const& t = row[i + shift];
            int const c = weights.column(s.fX - px);
            int const c2 = weights.column(t.fX - pxNext);
            double const w = fPadded[cells[i] * 12 + (c < 0 ? 11 : c)];
            double const w2 = fPadded[cells[i + shift] * 12 + (c2 < 0 ? 11 : c2)];
            Pair const wv = {w, w};
            Pair const wv2 = {w2, w2};
            Pair v1, v2, u1, u2;
            char const* bytes = reinterpret_cast<char const*>(&s);
            char const* bytes2 = reinterpret_cast<char const*>(&t);
            std::memcpy(&v1, bytes + offsetof(PixelSample, fColour), sizeof v1);
            std::memcpy(&v2, bytes + offsetof(PixelSample, fColour) + 2 * sizeof(double), sizeof v2);
            std::memcpy(&u1, bytes2 + offsetof(PixelSample, fColour), sizeof u1);
            std::memcpy(&u2, bytes2 + offsetof(PixelSample, fColour) + 2 * sizeof(double), sizeof u2);
            Pair const v3 = {s.fDepth, 1.0};
            Pair const u3 = {t.fDepth, 1.0};
            rg += wv * v1;
            ba += wv * v2;
            dt += wv * v3;
            rg2 += wv2 * u1;
            ba2 += wv2 * u2;
            dt2 += wv2 * u3;
          }
        }
        fNextColour = finishPixel(rg2[0], rg2[1], ba2[0], ba2[1], dt2[0], dt2[1], &fNextAlpha,
                                  &fNextDepth);
        fNextPx = pxNext;
        fNextPy = py;
        fNextI0 = i0Next;
        fNextI1 = i1Next;
        fNextJ0 = j0;
        fNextJ1 = j1;
        fNextReady = true;
        return finishPixel(rg[0], rg[1], ba[0], ba[1], dt[0], dt[1], alpha, depth);
      }
      for (TsyLong j = ja; j <= jb; ++j) {
        PixelSample const* row = &fPixels[static_cast<std::size_t>(j) * fNx];
        int8_t const* cells = &fRowCells[static_cast<std::size_t>(j - ja) * fNx];
        for (TsyLong i = ia; i <= ib; ++i) {
          PixelSample const& s = row[i];
          int const c = weights.column(s.fX - px);
          double const w = fPadded[cells[i] * 12 + (c < 0 ? 11 : c)];
          Pair const wv = {w, w};
          Pair v1, v2;
          char const* bytes = reinterpret_cast<char const*>(&s);
          std::memcpy(&v1, bytes + offsetof(PixelSample, fColour), sizeof v1);
          std::memcpy(&v2, bytes + offsetof(PixelSample, fColour) + 2 * sizeof(double), sizeof v2);
          Pair const v3 = {s.fDepth, 1.0};
          rg += wv * v1;
          ba += wv * v2;
          dt += wv * v3;
        }
      }
      cr = rg[0];
      cg = rg[1];
      cb = ba[0];
      a = ba[1];
      d = dt[0];
      total = dt[1];
    } else {
      for (TsyLong j = ja; j <= jb; ++j) {
        PixelSample const* row = &fPixels[static_cast<std::size_t>(j) * fNx];
        for (TsyLong i = ia; i <= ib; ++i) {
          PixelSample const& s = row[i];
          double const w = weights(s.fX - px, s.fY - py);
          if (w > -kTiny && w < kTiny) continue;
          cr += w * s.fColour.r;
          cg += w * s.fColour.g;
          cb += w * s.fColour.b;
          a += w * s.fAlpha;
          d += w * s.fDepth;
          total += w;
        }
      }
    }
  }
  return finishPixel(cr, cg, cb, a, d, total, alpha, depth);
}

Color UniformBucket::finishPixel(double cr, double cg, double cb, double a, double d,
                                 double total, double* alpha, double* depth) {
  if (total > -kTiny && total < kTiny) {
    *alpha = 0;
    *depth = 1.0;
    return Color(0.0);
  }
  double const inv = 1 / total;
  *alpha = a * inv;
  *depth = d * inv;
  return Color(cr * inv, cg * inv, cb * inv);
}

double UniformBucket::footprintWeight(double px, double py, TsyLong ia, TsyLong ib, TsyLong ja,
                                      TsyLong jb) {
  placeEmpty();
  FilterWeights const weights(*gOption);
  double total = 0;
  for (TsyLong j = ja; j <= jb; ++j) {
    PixelSample const* row = &fPixels[static_cast<std::size_t>(j) * fNx];
    for (TsyLong i = ia; i <= ib; ++i) {
      double const w = weights(row[i].fX - px, row[i].fY - py);
      if (w > -kTiny && w < kTiny) continue;
      total += w;
    }
  }
  return total;
}

// ---------------------------------------------------------------- AdaptiveBucket

namespace {

constexpr std::size_t kNodeBlock = 2048;

// One micropolygon filed in a rectangle of cells.
struct BinnedPoly {
  Grid* fGrid;
  uint16_t fU, fV, fFacing;
  TsyLong fC0, fC1, fR0, fR1;
};

// Where a micropolygon sits in a cell's bin.
struct BinEntry {
  Grid* fGrid;
  uint16_t fU, fV, fFacing;
};

}  // namespace

void AdaptiveBucket::setThreshold(double t) {
  for (int i = 0; i < 12; ++i) gAdaptiveThreshold[i] = gChiSquareTable[i] * t / 65.8768;
}

PixelSampleNode* AdaptiveBucket::newNode() {
  if (fBlocks.empty() || fBlockUsed == kNodeBlock) {
    fBlocks.push_back(new PixelSampleNode[kNodeBlock]);
    fBlockUsed = 0;
  }
  return &fBlocks.back()[fBlockUsed++];
}

void AdaptiveBucket::freeSamples() {
  for (PixelSampleNode* b : fBlocks) delete[] b;
  fBlocks.clear();
  fBlockUsed = 0;
  fCells.clear();
  fCells.shrink_to_fit();
}

TsyLong AdaptiveBucket::cellCount(TsyLong c, TsyLong r) const {
  TsyLong n = 0;
  for (PixelSampleNode const* p = cell(c, r); p; p = p->fNext) ++n;
  return n;
}

void AdaptiveBucket::sample(double xmin, double xmax, double ymin, double ymax) {
  freeSamples();
  fNx = latticeCount(xmax - xmin);
  fNy = latticeCount(ymax - ymin);
  std::size_t const cells = static_cast<std::size_t>(fNx) * static_cast<std::size_t>(fNy);
  fCells.assign(cells, nullptr);
  if (!cells) return;

  // File every micropolygon once in the cells its bound reaches, keeping
  // grid order (head first) and iterator order within each cell. A cell
  // (c, r) with corner (xmin + c, ymin + r) takes a micropolygon when
  // B.xmin <= corner x + 1, B.xmax >= corner x (and likewise in y).
  std::vector<BinnedPoly> polys;
  for (std::size_t g = fGrids.size(); g-- > 0;) {
    Grid* grid = fGrids[g];
    nameGrid(grid);
    GridIterator it(grid);
    for (MicroPolygon* mp = it.next(); mp; mp = it.next()) {
      Bound const B = mp->bound();
      if (!(B.zmin <= 1 && B.zmax >= 0)) continue;
      // Candidate ranges, then narrowed with the exact comparisons.
      TsyLong c0 = clampIndex(std::floor(B.xmin - xmin - 1) - 1, 0, fNx - 1);
      TsyLong c1 = clampIndex(std::floor(B.xmax - xmin) + 1, 0, fNx - 1);
      TsyLong r0 = clampIndex(std::floor(B.ymin - ymin - 1) - 1, 0, fNy - 1);
      TsyLong r1 = clampIndex(std::floor(B.ymax - ymin) + 1, 0, fNy - 1);
      while (c0 <= c1 && !(B.xmin <= (xmin + c0) + 1)) ++c0;
      while (c1 >= c0 && !(B.xmax >= xmin + c1)) --c1;
      while (r0 <= r1 && !(B.ymin <= (ymin + r0) + 1)) ++r0;
      while (r1 >= r0 && !(B.ymax >= ymin + r1)) --r1;
      if (c0 > c1 || r0 > r1) continue;
      if (!(B.xmin <= (xmin + c1) + 1 && B.xmax >= xmin + c0 && B.ymin <= (ymin + r1) + 1 &&
            B.ymax >= ymin + r0))
        continue;
      if (mp->isCulled()) continue;
      polys.push_back({grid, mp->fU, mp->fV, mp->fFacing, c0, c1, r0, r1});
    }
    setAttribNames(nullptr, nullptr);
  }
  std::vector<std::size_t> start(cells + 1, 0);
  for (BinnedPoly const& p : polys)
    for (TsyLong r = p.fR0; r <= p.fR1; ++r)
      for (TsyLong c = p.fC0; c <= p.fC1; ++c) ++start[static_cast<std::size_t>(r) * fNx + c + 1];
  for (std::size_t k = 0; k < cells; ++k) start[k + 1] += start[k];
  std::vector<BinEntry> bins(start[cells]);
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    for (BinnedPoly const& p : polys)
      for (TsyLong r = p.fR0; r <= p.fR1; ++r)
        for (TsyLong c = p.fC0; c <= p.fC1; ++c)
          bins[fill[static_cast<std::size_t>(r) * fNx + c]++] = {p.fGrid, p.fU, p.fV, p.fFacing};
  }
  std::vector<BinnedPoly>().swap(polys);

  Sample samples[8];
  uint64_t placed = 0;
  for (TsyLong r = 0; r < fNy; ++r) {
    for (TsyLong c = 0; c < fNx; ++c) {
      std::size_t const index = static_cast<std::size_t>(r) * fNx + c;
      double const cx = xmin + c + 0.5;
      double const cy = ymin + r + 0.5;
      Color S[4], Q[4];
      int m = 0;
      int total = 0;
      double v = 0;
      do {
        for (int k = 0; k < 8; ++k) {
          double const dx = randomNext() * 0.5 / kRandMax;
          double const dy = randomNext() * 0.5 / kRandMax;
          int const q = k & 3;
          samples[k].place(q & 1 ? cx - dx : cx + dx, q & 2 ? cy - dy : cy + dy);
        }
        for (std::size_t e = start[index]; e < start[index + 1]; ++e) {
          BinEntry const& b = bins[e];
          MicroPolygon mp(b.fGrid);
          mp.set(b.fU, b.fV);
          mp.fFacing = b.fFacing;
          for (int k = 0; k < 8; ++k) samples[k].hit(&mp);
        }
        for (int k = 0; k < 8; ++k) {
          PixelSampleNode* node = newNode();
          PixelSample& p = node->fSample;
          p.fX = samples[k].fX;
          p.fY = samples[k].fY;
          samples[k].composite(&p.fColour, &p.fAlpha, &p.fDepth);
          int const q = k & 3;
          S[q] += p.fColour;
          Q[q] += p.fColour * p.fColour;
          node->fNext = fCells[index];
          fCells[index] = node;
          samples[k].clear();
        }
        m += 2;
        Color V(0.0);
        for (int q = 0; q < 4; ++q) {
          Color const mean = S[q] / static_cast<double>(m);
          V += (Q[q] + (static_cast<double>(m) * mean - 2.0 * S[q]) * mean) / static_cast<double>(m);
        }
        V = V / 4.0;
        v = V.r;
        if (V.g > v) v = V.g;
        if (V.b > v) v = V.b;
        total += 8;
        placed += 8;
      } while (total < 96 && v > gAdaptiveThreshold[m / 2 - 1]);
    }
  }
  renderStats().samples += placed;
}

void AdaptiveBucket::filterRange(double px, double py, double regionXmin, double regionYmin,
                                 double* i0, double* i1, double* j0, double* j1, double* stepX,
                                 double* stepY) {
  Option const& option = *gOption;
  double const fw = option.fFilterWidth[0];
  double const fh = option.fFilterWidth[1];
  *i0 = px - fw / 2 - regionXmin;
  *i1 = px + fw / 2 - regionXmin - 1e-10;
  *j0 = py - fh / 2 - regionYmin;
  *j1 = py + fh / 2 - regionYmin - 1e-10;
  *stepX = 1.0;
  *stepY = 1.0;
}

Color AdaptiveBucket::filterPixel(double px, double py, double i0, double i1, double j0,
                                  double j1, double* alpha, double* depth) {
  double cr = 0, cg = 0, cb = 0, a = 0, d = 0, total = 0;
  if (fNx > 0 && fNy > 0) {
    TsyLong const ia = floorIndex(i0, fNx - 1);
    TsyLong const ib = floorIndex(i1, fNx - 1);
    TsyLong const ja = floorIndex(j0, fNy - 1);
    TsyLong const jb = floorIndex(j1, fNy - 1);
    for (TsyLong j = ja; j <= jb; ++j) {
      for (TsyLong i = ia; i <= ib; ++i) {
        Color c;
        double ca = 0, cd = 0;
        double const w = filterSamples(cell(i, j), px, py, &c, &ca, &cd);
        if (w > -kTiny && w < kTiny) continue;
        cr += w * c.r;
        cg += w * c.g;
        cb += w * c.b;
        a += w * ca;
        d += w * cd;
        total += w;
      }
    }
  }
  if (total > -kTiny && total < kTiny) {
    *alpha = 0;
    *depth = 1.0;
    return Color(0.0);
  }
  *alpha = a / total;
  *depth = d / total;
  return Color(cr / total, cg / total, cb / total);
}
