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

namespace {

constexpr double kTiny = 1e-10;
constexpr double kOpaque = 0.9999999999;
constexpr double kTwoPi = 6.283185307179586;

// Free hit nodes, linked by fNext, carved from blocks that live until the
// process ends (the pool is reachable from a static pointer).
struct HitPool {
  SampleHit* fFree = nullptr;
  std::vector<SampleHit*> fBlocks;
};

HitPool& hitPool() {
  static HitPool* pool = new HitPool;
  return *pool;
}

constexpr std::size_t kHitBlock = 4096;

void growPool(HitPool& pool) {
  SampleHit* block = static_cast<SampleHit*>(::operator new(kHitBlock * sizeof(SampleHit)));
  pool.fBlocks.push_back(block);
  for (std::size_t i = 0; i < kHitBlock; ++i) {
    new (&block[i]) SampleHit(0.0, Color(), Color(), 0);
    block[i].fNext = i + 1 < kHitBlock ? &block[i + 1] : pool.fFree;
  }
  pool.fFree = block;
}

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

SampleHit* newSampleHit(SampleHit const& value) {
  HitPool& pool = hitPool();
  if (!pool.fFree) growPool(pool);
  SampleHit* node = pool.fFree;
  pool.fFree = node->fNext;
  *node = value;
  node->fNext = nullptr;
  return node;
}

void freeSampleHits(SampleHit* chain) {
  if (!chain) return;
  SampleHit* last = chain;
  while (last->fNext) last = last->fNext;
  HitPool& pool = hitPool();
  last->fNext = pool.fFree;
  pool.fFree = chain;
}

void Sample::placeLens(int n) {
  Option const& option = *gOption;
  double const r1 = randomUnit();
  double const r2 = randomUnit();
  double const angle = kTwoPi * (gTimeStratum + r2) / n;
  fLensX = std::cos(angle) * option.fDofScale[0] * r1;
  fLensY = std::sin(angle) * option.fDofScale[1] * r1;
}

short Sample::hit(MicroPolygon* mp) {
  double depth = 0;
  Color colour(0.0), opacity(0.0);
  if (!mp->sample(fX, fY, fLensX, fLensY, fTime, &depth, &colour, &opacity)) return 0;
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
  if (!mp->sample(fX, fY, fLensX, fLensY, fTime, &depth, &colour, &opacity)) return 0;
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
    fHits->fNext = nullptr;
  }
  noteFront();
  return 1;
}

void Sample::composite(Color* colour, double* alpha, double* depth) const {
  double const limit = gOption->fOpacityLimit;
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
    if (d >= 1.0 && (limit < kTiny || passesLimit(h->fOpacity, limit))) d = h->fKey;
  }
  *colour = Color(cr, cg, cb);
  *alpha = (3 - tr - tg - tb) / 3;
  *depth = d;
}

double filterSamples(PixelSampleNode const* list, double px, double py, Color* colour,
                     double* alpha, double* depth) {
  Option& option = *gOption;
  double cr = 0, cg = 0, cb = 0, a = 0, d = 0, total = 0;
  long count = 0;
  for (PixelSampleNode const* n = list; n; n = n->fNext) {
    PixelSample const& s = n->fSample;
    double const w = option.evalfilter(s.fX - px, s.fY - py);
    if (w > -kTiny && w < kTiny) continue;
    cr += w * s.fColour.r;
    cg += w * s.fColour.g;
    cb += w * s.fColour.b;
    a += w * s.fAlpha;
    d += w * s.fDepth;
    total += w;
    ++count;
  }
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
