// Sub-pixel samples: each Sample placed by a bucket collects the
// micropolygons that cover it as SampleHit records ordered front to back,
// then composites them into one colour, alpha and depth, kept as a
// PixelSample until the bucket filters its pixels.
#ifndef TSY_CORE_RENDER_SAMPLE_H
#define TSY_CORE_RENDER_SAMPLE_H

#include <cstdint>

#include "common/platform.h"
#include "common/point.h"
#include "core/state/option.h"

class MicroPolygon;

// One surface seen by a sample.
struct SampleHit {
  // Copies the values; opaque is 1 when all three opacity channels are
  // above 0.9999999999.
  SampleHit(double key, Color const& colour, Color const& opacity, uint16_t matte);
  SampleHit(SampleHit const& other) = default;
  SampleHit& operator=(SampleHit const& other) = default;

  // Under the paint hider: this hit's serial (key) is greater than the
  // other's. Otherwise: this key is strictly less than the other's.
  uint16_t inFront(SampleHit const& other) const;

  double fKey;       // normalised depth; the grid serial under the paint hider
  Color fColour;     // shaded colour (premultiplied by opacity)
  Color fOpacity;
  uint16_t fOpaque;
  uint16_t fMatte;
  SampleHit* fNext;  // the hit behind this one
};

// Hit nodes come from one process-wide pool of fixed blocks; a node given
// back is reused by the next hit, so sampling allocates nothing per hit.
SampleHit* newSampleHit(SampleHit const& value);
// Gives a whole chain (linked by fNext) back to the pool.
void freeSampleHits(SampleHit* chain);

// One sub-pixel sample: its raster position, lens position (raster units),
// time in [0, 1] and its hits front to back.
class Sample {
 public:
  Sample() : fX(0), fY(0), fLensX(0), fLensY(0), fTime(0), fHits(nullptr), fOpaqueKey(kNoKey) {}
  ~Sample() { clear(); }
  Sample(Sample const&) = delete;
  Sample& operator=(Sample const&) = delete;

  // Sets the position and draws the lens position and the time stratum.
  inline void place(double x, double y);
  // Tests the micropolygon at this sample; on a hit inserts it (with the
  // grid's matte flag) and returns 1, whether or not the insert kept it.
  short hit(MicroPolygon* mp);
  // Inserts in depth order: 1 when stored, 0 when dropped behind an opaque
  // hit. An opaque hit frees every hit behind it.
  short insert(SampleHit const& hit);
  // The same test for renders that write depth alone: only the front-most
  // hit that can decide the depth is kept (a matte hit, an opaque one, or
  // one whose opacity passes the opacity limit), so the list holds at most
  // one hit and composite gives the depth the full list would give.
  short hitDepthOnly(MicroPolygon* mp);
  // The insertion behind hitDepthOnly: 1 when the hit became the kept one.
  short insertDepthOnly(SampleHit const& hit);
  // Front-to-back compositing: colour, alpha = mean of (1 - transmittance),
  // depth of the first hit that passes the opacity limit (1.0 when none).
  void composite(Color* colour, double* alpha, double* depth) const;
  // Frees every hit.
  void clear() {
    if (fHits) freeSampleHits(fHits);
    fHits = nullptr;
    fOpaqueKey = kNoKey;
  }

  double fX, fY;
  double fLensX, fLensY;
  double fTime;
  SampleHit* fHits;  // front first
  // The key of the front hit when it is opaque, else kNoKey: buckets read
  // it without following the list.
  double fOpaqueKey;
  static constexpr double kNoKey = 1e300;

 private:
  void noteFront() { fOpaqueKey = fHits && fHits->fOpaque ? fHits->fKey : kNoKey; }
  // Draws the lens position for a lens of non-zero radius (n strata).
  void placeLens(int n);
};

// A composited sample.
struct PixelSample {
  double fX, fY;
  Color fColour;
  double fAlpha;
  double fDepth;
};

// A node of the adaptive bucket's per-cell list (newest first).
struct PixelSampleNode {
  PixelSample fSample;
  PixelSampleNode* fNext;
};

// Filter-weighted mean of one cell's samples around the pixel centre
// (px, py): colour, alpha and depth (0, 0, 1.0 when the weights sum to
// zero). Returns the mean weight of the samples that counted, 0 when none.
double filterSamples(PixelSampleNode const* list, double px, double py, Color* colour,
                     double* alpha, double* depth);

// The signed counter of time strata (starts at 0, never reset).
extern int gTimeStratum;

// Inline: the buckets place millions of samples a frame.
inline void Sample::place(double x, double y) {
  Option const& option = *gOption;
  // The number of strata: the sample count less one, clamped to 1 .. 7, odd.
  int n = static_cast<int>(option.fSampleCount) - 1;
  if (n < 1) n = 1;
  if (n > 7) n = 7;
  n |= 1;
  // (stratum + 1) mod n, without a division while the stratum is in range.
  if (gTimeStratum >= 0 && gTimeStratum < n)
    gTimeStratum = gTimeStratum + 1 < n ? gTimeStratum + 1 : 0;
  else
    gTimeStratum = (gTimeStratum + 1) % n;
  fX = x;
  fY = y;
  if (option.fLensRadius <= 1e-10) {
    fLensX = 0;
    fLensY = 0;
  } else {
    placeLens(n);
  }
  fTime = (gTimeStratum + randomUnit()) / n;
}

#endif
