// The atmosphere shaders.
#include "shaders/volumes.h"

#include <cmath>

#include "common/mathfn.h"

namespace {

// A divisor within 1e-10 of zero is taken as 1.
inline double guarded(double d) { return d > -1e-10 && d < 1e-10 ? 1 : d; }

}  // namespace

DepthcueVolume::DepthcueVolume(Transform* transform)
    : Volume(transform), hither(0), yon(1), background(0, 0, 0) {
  fParms.add(kTokHither, &hither);
  fParms.add(kTokYon, &yon);
  fParms.add(kTokBackground, &background);
}

void DepthcueVolume::evaluate() {
  // The weight of the background: with hither 2, yon 4 and depth 3.5 it is 1.5 / 2 = 0.75. When
  // yon equals hither the divisor becomes 1.
  double x = (depth(P) - hither) / guarded(yon - hither);
  // Without the clamp, lerp would extrapolate past either colour outside hither..yon.
  x = x < 0 ? 0 : x > 1 ? 1 : x;
  Ci = lerp(x, Ci, background);
}

FogVolume::FogVolume(Transform* transform) : Volume(transform), distance(1), background(0, 0, 0) {
  fParms.add(kTokDistance, &distance);
  fParms.add(kTokBackground, &background);
}

void FogVolume::evaluate() {
  double x = 1 - std::exp(-length(I) / guarded(distance));
  Ci = lerp(x, Ci, background);
}
