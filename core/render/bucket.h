// Buckets: the rectangles of pixels that the image is rendered in. A bucket
// holds the primitives the scene filed in it and the shaded, projected grids
// that reach it; render() places sub-pixel samples over its pixels (widened
// by the filter margin), tests the micropolygons against them, composites,
// filters, exposes and quantises the pixels and hands each row to the image
// output. UniformBucket samples a jittered lattice; AdaptiveBucket takes
// passes of 8 stratified samples per pixel until the colour variance falls
// below the pass threshold.
#ifndef TSY_CORE_RENDER_BUCKET_H
#define TSY_CORE_RENDER_BUCKET_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/platform.h"
#include "common/point.h"
#include "core/render/sample.h"

class Grid;
class Option;
class Primitive;

// The pixel filter weight of Option::evalfilter, looked up in the option's
// table without a call per sample. Widths that are powers of two divide by
// multiplying with their exact reciprocal, which gives the same quotient.
class FilterWeights {
 public:
  FilterWeights()
      : fOption(nullptr), fTable(nullptr), fW(1), fH(1), fInvW(1), fInvH(1), fExactX(true),
        fExactY(true) {}
  explicit FilterWeights(Option& option);
  double operator()(double x, double y) const {
    if (!fTable) return slow(x, y);
    int const r = row(y), c = column(x);
    return r < 0 || c < 0 ? 0.0 : fTable[r * kCells + c];
  }
  // The table row of offset y and the column of offset x; -1 outside.
  int row(double y) const {
    double const fr = ((fExactY ? y * fInvH : y / fH) + 0.5) * kCells;
    return fr > -1.0 && fr < kCells ? static_cast<int>(fr) : -1;
  }
  int column(double x) const {
    double const fc = ((fExactX ? x * fInvW : x / fW) + 0.5) * kCells;
    return fc > -1.0 && fc < kCells ? static_cast<int>(fc) : -1;
  }
  // The weight of a cell found by row and column (both at least 0).
  double cell(int r, int c) const { return fTable[r * kCells + c]; }
  bool tabled() const { return fTable != nullptr; }

  static constexpr int kCells = 11;  // the option's table is 11 x 11

 private:
  double slow(double x, double y) const;
  Option* fOption;
  double const* fTable;
  double fW, fH, fInvW, fInvH;
  bool fExactX, fExactY;
};

class Bucket {
 public:
  Bucket();
  // Releases every grid still held, then deletes every waiting primitive.
  // A primitive queued again after extreme displacement (flag 0x04) waits
  // in several buckets: it is deleted only by the bucket whose cell
  // (setCell) is the primitive's last row and last column, the last of
  // them in grid order, so buckets destroyed in grid order delete it once
  // (the others still read its flags); a bucket without a cell never
  // deletes such a primitive.
  virtual ~Bucket();
  Bucket(Bucket const&) = delete;
  Bucket& operator=(Bucket const&) = delete;

  // Samples every grid over the raster region; the base does nothing.
  virtual void sample(double xmin, double xmax, double ymin, double ymax);
  // Footprint of the pixel centred at (px, py) in sample (or cell) index
  // units, and its step per pixel; the base does nothing.
  virtual void filterRange(double px, double py, double regionXmin, double regionYmin,
                           double* i0, double* i1, double* j0, double* j1, double* stepX,
                           double* stepY);
  // The filtered pixel; the base returns colour 0 and leaves alpha and
  // depth untouched.
  virtual Color filterPixel(double px, double py, double i0, double i1, double j0, double j1,
                            double* alpha, double* depth);

  // The pixel rectangle, both ends inclusive.
  void setRegion(TsyLong x0, TsyLong x1, TsyLong y0, TsyLong y1);
  // The bucket's cell in the scene's bucket grid (decides which bucket
  // deletes a re-queued primitive).
  void setCell(TsyLong row, TsyLong column) {
    fRow = row;
    fColumn = column;
  }
  // Takes one reference on the grid and puts it at the head of the list.
  void add(Grid* grid);

  // The waiting primitives (owned). addPrimitive puts p at the head;
  // takePrimitive unlinks and returns the head (null when none).
  void addPrimitive(Primitive* p) { fPrimitives.push_back(p); }
  Primitive* takePrimitive() {
    if (fPrimitives.empty()) return nullptr;
    Primitive* p = fPrimitives.back();
    fPrimitives.pop_back();
    return p;
  }
  bool hasPrimitives() const { return !fPrimitives.empty(); }

  // Samples, filters and writes the bucket's rows to gImageOutput.
  void render();

  TsyLong fX0, fX1, fY0, fY1;
  TsyLong fRow, fColumn;             // cell in the bucket grid, -1 when unset
  std::vector<Primitive*> fPrimitives;  // waiting primitives; the head is the back
  std::vector<Grid*> fGrids;            // grids to sample; the head is the back
};

class UniformBucket : public Bucket {
 public:
  UniformBucket() : fNx(0), fNy(0), fJitter(0) {}
  ~UniformBucket() override { freeSamples(); }

  void sample(double xmin, double xmax, double ymin, double ymax) override;
  void filterRange(double px, double py, double regionXmin, double regionYmin, double* i0,
                   double* i1, double* j0, double* j1, double* stepX, double* stepY) override;
  Color filterPixel(double px, double py, double i0, double i1, double j0, double j1,
                    double* alpha, double* depth) override;
  void freeSamples();

  // Composited sample at lattice column i, row j.
  PixelSample const& pixelSample(TsyLong i, TsyLong j) const {
    placeEmpty();
    return fPixels[j * fNx + i];
  }

  // The samples that were hit within lattice columns ia .. ib and rows
  // ja .. jb of the last sampling, or -1 when that is not known.
  int32_t coveredCount(TsyLong ia, TsyLong ib, TsyLong ja, TsyLong jb) const {
    if (fCoverage == kCoverageNone) return 0;
    if (fCoverage != kCoverageTable) return -1;
    std::size_t const stride = static_cast<std::size_t>(fNx) + 1;
    return fCovered[(jb + 1) * stride + ib + 1] - fCovered[ja * stride + ib + 1] -
           fCovered[(jb + 1) * stride + ia] + fCovered[ja * stride + ia];
  }

  TsyLong fNx, fNy;                // samples across and down the sampled region
  double fJitter;                  // jitter width J (both axes)
  // fNy rows of fNx. A bucket without grids fills them only when they are
  // read (placeEmpty): until then fEmpty is set and they are empty.
  mutable std::vector<PixelSample> fPixels;

 private:
  // The hit tests of one grid against the lattice (see bucket.cpp).
  void sampleGeneral(Grid* grid, Sample* samples, double xmin, double xmax, double ymin,
                     double ymax, bool depthOnly);
  void sampleStill(Grid* grid, Sample* samples, double xmin, double xmax, double ymin,
                   double ymax, bool depthOnly);
  // The filter rows of the samples of lattice rows fCacheJa .. fCacheJb
  // for the pixel row centred at fCachePy: every pixel of a row reuses them.
  // fPadded is the filter table with a row and a column of zeros added
  // (index 11 stands for "outside the support") and weights that count as
  // zero stored as 0, so the inner loop needs no branch.
  FilterWeights fWeights;
  double fPadded[12 * 12];
  // The lattice of a bucket sampled without grids, kept as the state of
  // the sequence it was drawn from, its origin and rates; placeEmpty
  // writes the positions (all samples clear) on first use.
  void placeEmpty() const;
  mutable bool fEmpty = false;
  uint32_t fEmptyState = 0;
  double fEmptyXmin = 0, fEmptyYmin = 0, fEmptyXs = 1, fEmptyYs = 1;
  // Summed-area table of the samples that were hit ((fNx + 1) x (fNy + 1)):
  // a pixel whose footprint holds none is black and clear without weighing.
  // Its storage is kept from one sampling to the next; fCoverage tells
  // whether it holds this one's (kCoverageTable), or no sample was hit
  // (kCoverageNone: no table is needed), or neither (kCoverageUnknown).
  std::vector<int32_t> fCovered;
  enum { kCoverageUnknown, kCoverageTable, kCoverageNone } fCoverage = kCoverageUnknown;
  // The filter weights' sum over a footprint (the depth of an empty one).
  double footprintWeight(double px, double py, TsyLong ia, TsyLong ib, TsyLong ja, TsyLong jb);
  std::vector<int8_t> fRowCells;
  // The filtered values from the sums (zero weight: 0, 0 and depth 1).
  static Color finishPixel(double cr, double cg, double cb, double a, double d, double total,
                           double* alpha, double* depth);
  // The next pixel of the row, filtered together with the one before it,
  // and the arguments it was filtered for.
  double fStepX = 1;
  bool fNextReady = false;
  double fNextPx = 0, fNextPy = 0, fNextI0 = 0, fNextI1 = 0, fNextJ0 = 0, fNextJ1 = 0;
  Color fNextColour;
  double fNextAlpha = 0, fNextDepth = 1;
  double fCachePy = 0;
  TsyLong fCacheJa = 0, fCacheJb = -1;
  bool fCacheValid = false;
};

class AdaptiveBucket : public Bucket {
 public:
  AdaptiveBucket() : fNx(0), fNy(0) {}
  ~AdaptiveBucket() override { freeSamples(); }

  void sample(double xmin, double xmax, double ymin, double ymax) override;
  void filterRange(double px, double py, double regionXmin, double regionYmin, double* i0,
                   double* i1, double* j0, double* j1, double* stepX, double* stepY) override;
  Color filterPixel(double px, double py, double i0, double i1, double j0, double j1,
                    double* alpha, double* depth) override;
  void freeSamples();

  // The per-pass thresholds: table[i] * t / 65.8768.
  static void setThreshold(double t);

  // The list of cell (column c, row r), newest first.
  PixelSampleNode const* cell(TsyLong c, TsyLong r) const { return fCells[r * fNx + c]; }
  // Samples taken in the cell.
  TsyLong cellCount(TsyLong c, TsyLong r) const;

  TsyLong fNx, fNy;                       // one-pixel cells across and down
  std::vector<PixelSampleNode*> fCells;   // fNy rows of fNx lists

 private:
  // Nodes of the cell lists come from blocks owned by the bucket.
  PixelSampleNode* newNode();
  std::vector<PixelSampleNode*> fBlocks;
  std::size_t fBlockUsed = 0;
};

// The lower 1 % points of the chi-square distribution for 7, 15, ..., 95
// degrees of freedom, and the thresholds derived from them.
extern double const gChiSquareTable[12];
extern double gAdaptiveThreshold[12];

#endif
