// The standard surface shaders. Each binds its parameters (uniform, named
// by predefined tokens) in its constructor and overrides evaluate().
#ifndef TSY_SHADERS_SURFACES_H
#define TSY_SHADERS_SURFACES_H

#include "shaders/shader.h"

// Ci = Os Cs.
class ConstantSurface : public Surface {
 public:
  explicit ConstantSurface(Transform* transform);
  void evaluate() override;
};

// Ci = Cs Os (ka ambient + kd diffuse).
class DiffuseSurface : public Surface {
 public:
  explicit DiffuseSurface(Transform* transform);
  void evaluate() override;
  double ka, kd;
};

// Ci = Cs Os (ka ambient + ks specular).
class MetalSurface : public Surface {
 public:
  explicit MetalSurface(Transform* transform);
  void evaluate() override;
  double ka, ks, roughness;
};

// Metal plus the environment map named by texturename, scaled by kr.
class ReflectMetalSurface : public Surface {
 public:
  explicit ReflectMetalSurface(Transform* transform);
  void evaluate() override;
  double ka, ks, kr, roughness;
  String texturename;
};

// Ci = Os (Cs (ka ambient + kd diffuse) + ks specularcolor specular).
class PlasticSurface : public Surface {
 public:
  explicit PlasticSurface(Transform* transform);
  void evaluate() override;
  double ka, kd, ks, roughness;
  Color specularcolor;
};

// Plastic whose diffuse colour is multiplied by the texture texturename.
class TexturePlasticSurface : public Surface {
 public:
  explicit TexturePlasticSurface(Transform* transform);
  void evaluate() override;
  double ka, kd, ks, roughness;
  Color specularcolor;
  String texturename;
};

// Shows the texture coordinates: Ci = (s, t, 0), Oi = 1; runs no lights.
class ShowstSurface : public Surface {
 public:
  explicit ShowstSurface(Transform* transform);
  void evaluate() override;
};

#endif
