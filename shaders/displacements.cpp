// The displacement shaders.
#include "shaders/displacements.h"

#include <cmath>

#include "common/mathfn.h"
#include "shaders/registry.h"

Matrix shaderInverse(Transform const* transform) {
  if (!transform) return Matrix();
  Matrix m = transform->fMatrix;
  if (!invert(&m)) return Matrix();
  return m;
}

BumpyDisplacement::BumpyDisplacement(Transform* transform)
    : Displacement(transform), amplitude(1) {
  fParms.add(kTokAmplitude, &amplitude);
  fParms.add(kTokTexturename, &texturename);
}

void BumpyDisplacement::evaluate() {
  double h = textureAt(texturename, s, t);
  // N is dPdu x dPdv of the piece being shaded, which shrinks with every
  // split: only its direction may count, or the relief follows split depth
  // and neighbouring pieces crack apart.
  if (h != 0) P = P + h * (amplitude * normalize(N));
}

WaveDisplacement::WaveDisplacement(Transform* transform)
    : Displacement(transform), fInverse(shaderInverse(transform)), amplitude(1) {
  fParms.add(kTokAmplitude, &amplitude);
}

void WaveDisplacement::evaluate() {
  Point PP = P * fInverse;
  double f = smoothstep(2, 5, PP.y);
  double a = (amplitude * 0.2 - amplitude) * f + amplitude;
  double n = 2 * noise(0.3 * PP) - 1;
  double w = std::sin(4 * (PP.y - n)) * a * 0.5;
  double g = smoothstep(0.9, 1, n - 0.5 * PP.y + 1);
  P.z = P.z - w * (1 - g);
}

TerranDisplacement::TerranDisplacement(Transform* transform)
    : Displacement(transform), fInverse(shaderInverse(transform)), sealevel(0) {
  fParms.add(gShaderTokens[kShTokSealevel], &sealevel);
}

void TerranDisplacement::evaluate() {
  Point PP = P * fInverse;
  double sum = 0, frequency = 1, scale = 1;
  for (int i = 0; i < 7; ++i) {
    sum += (2 * noise(frequency * PP) - 1) * scale;
    frequency *= 2;
    scale *= 0.5;
  }
  if (sum > sealevel) P = P + normalize(Ng) * ((sum - sealevel) * 0.04);
}
