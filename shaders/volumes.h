// The atmosphere shaders: they pull the colour a surface shader produced
// (Ci, handed in by the core) towards a background colour, leaving Oi.
#ifndef TSY_SHADERS_VOLUMES_H
#define TSY_SHADERS_VOLUMES_H

#include "shaders/shader.h"

// Linear in camera depth: Ci itself at hither, the background from yon on.
class DepthcueVolume : public Volume {
 public:
  explicit DepthcueVolume(Transform* transform);
  void evaluate() override;
  double hither, yon;
  Color background;
};

// Exponential in the distance to the eye, 1 - exp(-|I| / distance).
class FogVolume : public Volume {
 public:
  explicit FogVolume(Transform* transform);
  void evaluate() override;
  double distance;
  Color background;
};

#endif
