// The procedural surface shaders of this renderer: patterns made from
// noise, splines and the texture coordinates. Most work on the shaded
// point in shader space (P times fInverse, the inverse of the shader's
// matrix), so that the pattern stays fixed to the object.
#ifndef TSY_SHADERS_PROCEDURAL_H
#define TSY_SHADERS_PROCEDURAL_H

#include "shaders/shader.h"

// Rings around the shader-space x axis, darker and glossier in the rings.
class WoodSurface : public Surface {
 public:
  explicit WoodSurface(Transform* transform);
  void evaluate() override;
  double ringscale;
  Color lightwood, darkwood;
  double ka, kd, ks, roughness;
  Matrix fInverse;
};

// Planks laid out in s and t with filtered grooves, rings and grain.
class PlankSurface : public Surface {
 public:
  explicit PlankSurface(Transform* transform);
  void evaluate() override;
  Color specularcolor, lightwood, darkwood;
  double ka, kd, ks, roughness, ringscale, txtscale;
};

// A badge of grooves in the shader-space xy plane.
class ShellSurface : public Surface {
 public:
  explicit ShellSurface(Transform* transform);
  void evaluate() override;
  Matrix fInverse;
  double ka, kd, ks, roughness;
  Color specularcolor;
};

// Noisy green-brown below shader-space z = 0, white above.
class BellySurface : public Surface {
 public:
  explicit BellySurface(Transform* transform);
  void evaluate() override;
  Matrix fInverse;
  double ka, kd, ks, roughness;
  Color specularcolor;
};

// Sand, surf and sea along the shader-space y direction.
class BeachSurface : public Surface {
 public:
  explicit BeachSurface(Transform* transform);
  void evaluate() override;
  Matrix fInverse;
  double ka, kd, ks, roughness;
  Color specularcolor;
  double distortionscale, omega, lambda;
  TsyLong octaves;
  double offset;
};

// Unlit sky with clouds of summed octaves of noise.
class CloudSurface : public Surface {
 public:
  explicit CloudSurface(Transform* transform);
  void evaluate() override;
  Matrix fInverse;
  double txtscale;
  Color skycolor, cloudcolor;
  TsyLong octaves;
  double omega, threshold;
};

// Veined blue marble from a spline over turbulence.
class MarbleSurface : public Surface {
 public:
  explicit MarbleSurface(Transform* transform);
  void evaluate() override;
  double ka, kd, ks, roughness, txtscale;
  Color specularcolor;
  Matrix fInverse;
};

// A planet: land, sea and polar ice.
class TerranSurface : public Surface {
 public:
  explicit TerranSurface(Transform* transform);
  void evaluate() override;
  Matrix fInverse;
  double sealevel;
};

// A transparent layer of cloud.
class CloudsSurface : public Surface {
 public:
  explicit CloudsSurface(Transform* transform);
  void evaluate() override;
  Matrix fInverse;
  double offset;
};

// Unlit points of light where noise peaks.
class StarfieldSurface : public Surface {
 public:
  explicit StarfieldSurface(Transform* transform);
  void evaluate() override;
  Matrix fInverse;
  double txtscale, intensity, pswidth;
};

#endif
