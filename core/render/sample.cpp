/*
 * Keeps a front-to-back list of surface hits for each sub-pixel sample, and weighs composited
 * samples into one pixel value. Sample::hit turns a covering micropolygon into a SampleHit and
 * hands it to insert, which takes list nodes from a shared pool and gives hidden ones back to it;
 * hitDepthOnly follows the same path but keeps at most one hit. Hit order, opacity limit, lens
 * scale and filter come from gOption, which must be set before samples are placed, filled or
 * filtered. The pool and the time stratum are plain globals, so calls from several threads must
 * not overlap.
 */
#include "core/render/sample.h"

#include <cmath>
#include <new>
#include <vector>

#include "common/enums.h"
#include "common/platform.h"
#include "core/render/grid.h"
#include "core/state/attrib.h"
#include "core/state/option.h"

int gTimeStratum = 0;
SampleHit** gFreeSampleHits = nullptr;
std::size_t gFreeSampleHitCount = 0;

namespace {

constexpr double kTiny = 1e-10;
// Must equal the bound in opaqueOpacity, or insertHit and insert would disagree on which hits are
// opaque.
constexpr double kOpaque = 0.9999999999;
constexpr double kTwoPi = 6.283185307179586;

// The blocks that hit nodes are carved from; they live until the process
// ends (reachable from a static pointer).
std::vector<SampleHit*>& hitBlocks() {
  static std::vector<SampleHit*>* blocks = new std::vector<SampleHit*>;
  return *blocks;
}

constexpr std::size_t kHitBlock = 4096;

// Strict in both modes, so of two hits with equal keys neither is in front and the insertion walk
// decides their order.
inline bool hitInFront(SampleHit const& a, SampleHit const& b, bool paint) {
  if (paint) return static_cast<uint32_t>(a.fKey) > static_cast<uint32_t>(b.fKey);
  return a.fKey < b.fKey;
}

// Every opacity channel strictly above the limit.
inline bool passesLimit(Color const& o, double limit) {
  return o.r > limit && o.g > limit && o.b > limit;
}

}  // namespace

SampleHit::SampleHit(double key, Color const& colour, Color const& opacity, uint16_t matte)
    : fKey(key),
      fColour(colour),
      fOpacity(opacity),
      fOpaque(opacity.r > kOpaque && opacity.g > kOpaque && opacity.b > kOpaque ? 1 : 0),
      fMatte(matte),
      fNext(nullptr) {}

uint16_t SampleHit::inFront(SampleHit const& other) const {
  return hitInFront(*this, other, gOption->fHider == kHiderPaint) ? 1 : 0;
}

void growSampleHits() {
  std::vector<SampleHit*>& blocks = hitBlocks();
  // Room for every node in the stack, and for the block in the list, is
  // made before anything changes.
  std::size_t const total = (blocks.size() + 1) * kHitBlock;
  // Sized for the nodes of every block, so giving nodes back needs no capacity check: with one
  // block present, the new stack holds 2 * 4096 pointers.
  SampleHit** stack = new SampleHit*[total];
  SampleHit* block = nullptr;
  try {
    blocks.reserve(blocks.size() + 1);
    block = static_cast<SampleHit*>(::operator new(kHitBlock * sizeof(SampleHit)));
  } catch (...) {
    // The block is the last allocation that can throw, so only the stack needs freeing here.
    delete[] stack;
    throw;
  }
  blocks.push_back(block);
  for (std::size_t i = 0; i < gFreeSampleHitCount; ++i) stack[i] = gFreeSampleHits[i];
  delete[] gFreeSampleHits;
  gFreeSampleHits = stack;
  // The new nodes go on the stack so that they are taken in address order.
  for (std::size_t i = kHitBlock; i-- > 0;) {
    new (&block[i]) SampleHit(0.0, Color(), Color(), 0);
    gFreeSampleHits[gFreeSampleHitCount++] = &block[i];
  }
}

SampleHit* newSampleHit(SampleHit const& value) {
  SampleHit* node = takeSampleHit();
  *node = value;
  // The copied record may carry a link into another list, which must not be joined to this one.
  node->fNext = nullptr;
  return node;
}

void freeSampleHits(SampleHit* chain) {
  while (chain) {
    SampleHit* next = chain->fNext;
    gFreeSampleHits[gFreeSampleHitCount++] = chain;
    chain = next;
  }
}

void Sample::placeLens(int n) {
  Option const& option = *gOption;
  double const r1 = randomUnit();
  double const r2 = randomUnit();
  // Relies on place having advanced gTimeStratum already: stratum 1 of 3 gives an angle between
  // 2pi/3 and 4pi/3, tying lens sector to time.
  double const angle = kTwoPi * (gTimeStratum + r2) / n;
  fLensX = std::cos(angle) * option.fDofScale[0] * r1;
  fLensY = std::sin(angle) * option.fDofScale[1] * r1;
}

short Sample::hit(MicroPolygon* mp) {
  double depth = 0;
  Color colour(0.0), opacity(0.0);
  if (!mp->sample(fX, fY, fLensX, fLensY, time(), &depth, &colour, &opacity)) return 0;
  insert(SampleHit(depth, colour, opacity, mp->fGrid->fAttrib->fMatte));
  return 1;
}

short Sample::insert(SampleHit const& hit) {
  bool const paint = gOption->fHider == kHiderPaint;
  SampleHit* node;
  if (!fHits || hitInFront(hit, *fHits, paint)) {
    node = newSampleHit(hit);
    node->fNext = fHits;
    fHits = node;
  } else {
    SampleHit* at = fHits;
    while (at->fNext && hitInFront(*at->fNext, hit, paint)) at = at->fNext;
    // An opaque hit is the last in its list, since storing one frees what lies behind, so testing
    // the hit just ahead is enough.
    if (at->fOpaque) return 0;
    node = newSampleHit(hit);
    node->fNext = at->fNext;
    at->fNext = node;
  }
  if (node->fOpaque && node->fNext) {
    freeSampleHits(node->fNext);
    node->fNext = nullptr;
  }
  noteFront();
  return 1;
}

short Sample::hitDepthOnly(MicroPolygon* mp) {
  double depth = 0;
  Color colour(0.0), opacity(0.0);
  if (!mp->sample(fX, fY, fLensX, fLensY, time(), &depth, &colour, &opacity)) return 0;
  insertDepthOnly(SampleHit(depth, colour, opacity, mp->fGrid->fAttrib->fMatte));
  return 1;
}

short Sample::insertDepthOnly(SampleHit const& hit) {
  double const limit = gOption->fOpacityLimit;
  // Hits that neither stop compositing (matte), nor set the depth, nor hide
  // what lies behind them (opaque) cannot change the depth.
  if (!hit.fMatte && !hit.fOpaque && limit >= kTiny && !passesLimit(hit.fOpacity, limit)) return 0;
  bool const paint = gOption->fHider == kHiderPaint;
  if (!fHits) {
    fHits = newSampleHit(hit);
  } else {
    if (!hitInFront(hit, *fHits, paint)) return 0;
    *fHits = hit;
    // The list held one node, now overwritten in place, so nothing is lost by cutting the link.
    fHits->fNext = nullptr;
  }
  noteFront();
  return 1;
}

double filterSamples(PixelSampleNode const* list, double px, double py, Color* colour,
                     double* alpha, double* depth) {
  Option& option = *gOption;
  double cr = 0, cg = 0, cb = 0, a = 0, d = 0, total = 0;
  long count = 0;
  for (PixelSampleNode const* n = list; n; n = n->fNext) {
    PixelSample const& s = n->fSample;
    double const w = option.evalfilter(s.fX - px, s.fY - py);
    // Samples outside the filter's support are left out of the count too, so they don't lower the
    // mean weight returned.
    if (w > -kTiny && w < kTiny) continue;
    cr += w * s.fColour.r;
    cg += w * s.fColour.g;
    cb += w * s.fColour.b;
    a += w * s.fAlpha;
    d += w * s.fDepth;
    total += w;
    ++count;
  }
  // Weights of opposite sign can cancel even when samples counted; dividing by such a sum would
  // blow up.
  if (total > -kTiny && total < kTiny) {
    *colour = Color(0.0);
    *alpha = 0;
    *depth = 1.0;
  } else {
    *colour = Color(cr / total, cg / total, cb / total);
    *alpha = a / total;
    *depth = d / total;
  }
  return count ? total / count : 0.0;
}
