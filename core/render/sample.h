// Sub-pixel samples: each Sample placed by a bucket collects the
// micropolygons that cover it as SampleHit records ordered front to back,
// then composites them into one colour, alpha and depth, kept as a
// PixelSample until the bucket filters its pixels.
#ifndef TSY_CORE_RENDER_SAMPLE_H
#define TSY_CORE_RENDER_SAMPLE_H

#include <cstddef>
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

// The pool's free nodes as a stack of pointers (constant-initialised; the
// blocks behind them live until the process ends), so taking a node reads
// nothing from the node itself. growSampleHits adds a block of nodes; it
// throws std::bad_alloc, changing nothing, when no memory is left.
extern SampleHit** gFreeSampleHits;
extern std::size_t gFreeSampleHitCount;
void growSampleHits();
// A node from the pool; its fields hold whatever it held before.
inline SampleHit* takeSampleHit() {
  if (!gFreeSampleHitCount) growSampleHits();
  return gFreeSampleHits[--gFreeSampleHitCount];
}

// One sub-pixel sample: its raster position, lens position (raster units),
// time in [0, 1] and its hits front to back.
class Sample {
 public:
  Sample()
      : fX(0),
        fY(0),
        fLensX(0),
        fLensY(0),
        fTimeStratum(0),
        fTimeStrata(1),
        fHits(nullptr),
        fOpaqueKey(kNoKey) {}
  ~Sample() { clear(); }
  Sample(Sample const&) = delete;
  Sample& operator=(Sample const&) = delete;

  // Sets the position and draws the lens position and the time stratum.
  inline void place(double x, double y);
  // The number of time strata: the sample count less one, clamped to
  // 1 .. 7, made odd.
  static int timeStrata(Option const& option) {
    int n = static_cast<int>(option.fSampleCount) - 1;
    if (n < 1) n = 1;
    if (n > 7) n = 7;
    return n | 1;
  }
  // (stratum + 1) mod n, without a division while the stratum is in range.
  static int nextStratum(int stratum, int n) {
    if (stratum >= 0 && stratum < n) return stratum + 1 < n ? stratum + 1 : 0;
    return (stratum + 1) % n;
  }
  // Tests the micropolygon at this sample; on a hit inserts it (with the
  // grid's matte flag) and returns 1, whether or not the insert kept it.
  short hit(MicroPolygon* mp);
  // Inserts in depth order: 1 when stored, 0 when dropped behind an opaque
  // hit. An opaque hit frees every hit behind it.
  short insert(SampleHit const& hit);
  // The same insertion from the hit's values (opaque given by the caller,
  // computed as SampleHit does), without building a record first; paint
  // tells whether the paint hider orders the hits.
  inline short insertHit(double key, Color const& colour, Color const& opacity, uint16_t opaque,
                         uint16_t matte, bool paint);
  // The same test for renders that write depth alone: only the front-most
  // hit that can decide the depth is kept (a matte hit, an opaque one, or
  // one whose opacity passes the opacity limit), so the list holds at most
  // one hit and composite gives the depth the full list would give.
  short hitDepthOnly(MicroPolygon* mp);
  // The insertion behind hitDepthOnly: 1 when the hit became the kept one.
  short insertDepthOnly(SampleHit const& hit);
  // Front-to-back compositing: colour, alpha = mean of (1 - transmittance),
  // depth of the first hit that passes the opacity limit (1.0 when none).
  void composite(Color* colour, double* alpha, double* depth) const {
    compositeWith(gOption->fOpacityLimit, colour, alpha, depth);
  }
  // The same with the option's opacity limit given (a loop over many
  // samples reads it once).
  inline void compositeWith(double limit, Color* colour, double* alpha, double* depth) const;
  // Frees every hit; a single one (the usual case) without the call.
  void clear() {
    if (fHits) {
      if (!fHits->fNext)
        gFreeSampleHits[gFreeSampleHitCount++] = fHits;
      else
        freeSampleHits(fHits);
    }
    fHits = nullptr;
    fOpaqueKey = kNoKey;
  }

  // The sample's time in [0, 1]: (stratum + draw) / strata. Only moving
  // grids read it, so the division waits until they ask.
  double time() const { return fTimeStratum / fTimeStrata; }

  double fX, fY;
  double fLensX, fLensY;  // read only when the camera has a lens
  double fTimeStratum;  // the time stratum plus the draw in [0, 1]
  int32_t fTimeStrata;  // the number of strata
  SampleHit* fHits;     // front first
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

// 1 when all three opacity channels are above 0.9999999999.
inline uint16_t opaqueOpacity(Color const& o) {
  constexpr double kOpaque = 0.9999999999;
  return o.r > kOpaque && o.g > kOpaque && o.b > kOpaque ? 1 : 0;
}

// Inline: every hit of a frame passes here. A hit that goes in front of
// the list is linked in at once (an opaque one reuses the front node and
// gives back the rest); every other case takes the general insertion.
inline short Sample::insertHit(double key, Color const& colour, Color const& opacity,
                               uint16_t opaque, uint16_t matte, bool paint) {
  SampleHit* first = fHits;
  if (first) {
    bool const front = paint ? static_cast<uint32_t>(key) > static_cast<uint32_t>(first->fKey)
                             : key < first->fKey;
    if (!front) {
      // Behind (or level with) an opaque front hit, which has nothing
      // behind it: the general insertion would stop at it and drop the hit.
      if (first->fOpaque && !first->fNext) return 0;
      SampleHit hit(key, colour, opacity, matte);
      return insert(hit);
    }
  }
  SampleHit* node;
  if (first && opaque) {
    node = first;
    if (first->fNext) freeSampleHits(first->fNext);
    node->fNext = nullptr;
  } else {
    node = takeSampleHit();
    node->fNext = first;
  }
  node->fKey = key;
  node->fColour = colour;
  node->fOpacity = opacity;
  node->fOpaque = opaque;
  node->fMatte = matte;
  fHits = node;
  fOpaqueKey = opaque ? key : kNoKey;
  return 1;
}

// Inline: every sample of a frame is composited.
inline void Sample::compositeWith(double limit, Color* colour, double* alpha,
                                  double* depth) const {
  double d = 1.0;
  double cr = 0, cg = 0, cb = 0;
  double tr = 1, tg = 1, tb = 1;
  for (SampleHit const* h = fHits; h; h = h->fNext) {
    if (h->fMatte) break;
    // Shaded colours arrive premultiplied by their opacity.
    cr += tr * h->fColour.r;
    cg += tg * h->fColour.g;
    cb += tb * h->fColour.b;
    tr *= 1 - h->fOpacity.r;
    tg *= 1 - h->fOpacity.g;
    tb *= 1 - h->fOpacity.b;
    // The depth: the first hit that passes the opacity limit (any hit when
    // there is no limit), every channel strictly above it.
    if (d >= 1.0 && (limit < 1e-10 || (h->fOpacity.r > limit && h->fOpacity.g > limit &&
                                       h->fOpacity.b > limit)))
      d = h->fKey;
  }
  *colour = Color(cr, cg, cb);
  *alpha = (3 - tr - tg - tb) / 3;
  *depth = d;
}

// Inline: the buckets place millions of samples a frame.
inline void Sample::place(double x, double y) {
  Option const& option = *gOption;
  int const n = timeStrata(option);
  gTimeStratum = nextStratum(gTimeStratum, n);
  fX = x;
  fY = y;
  if (option.fLensRadius <= 1e-10) {
    fLensX = 0;
    fLensY = 0;
  } else {
    placeLens(n);
  }
  fTimeStratum = gTimeStratum + randomUnit();
  fTimeStrata = n;
}

#endif
