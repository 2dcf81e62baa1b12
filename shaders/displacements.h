// The displacement shaders: they move P only; the core derives the
// derivatives and normals of the moved grid.
#ifndef TSY_SHADERS_DISPLACEMENTS_H
#define TSY_SHADERS_DISPLACEMENTS_H

#include "shaders/shader.h"

// Moves P along the unit normal by amplitude times the height read from
// the texture map texturename (0 where there is none).
class BumpyDisplacement : public Displacement {
 public:
  explicit BumpyDisplacement(Transform* transform);
  void evaluate() override;
  double amplitude;
  String texturename;
};

// Waves in camera z from noise in shader space, calming above shader-space
// height 2 and dying out near the crest line.
class WaveDisplacement : public Displacement {
 public:
  explicit WaveDisplacement(Transform* transform);
  void evaluate() override;
  Matrix fInverse;  // current to shader space
  double amplitude;
};

// Terrain relief: seven octaves of noise above sealevel lift P along the
// unit geometric normal.
class TerranDisplacement : public Displacement {
 public:
  explicit TerranDisplacement(Transform* transform);
  void evaluate() override;
  Matrix fInverse;
  double sealevel;
};

// The inverse of the shader's matrix (the identity when it is singular).
Matrix shaderInverse(Transform const* transform);

#endif
