// The light shaders. Positions given as parameters are in shader space;
// instance() carries them into the current space.
#ifndef TSY_SHADERS_LIGHTS_H
#define TSY_SHADERS_LIGHTS_H

#include "shaders/shader.h"

// Shines only through Surface::ambient(): Cl = intensity lightcolor.
class AmbientLight : public Light {
 public:
  explicit AmbientLight(Transform* transform);
  short isAmbient() override;
  void evaluate() override;
  double intensity;
  Color lightcolor;
};

// A point light at `from` with inverse-square falloff.
class OmniLight : public Light {
 public:
  explicit OmniLight(Transform* transform);
  void instance(ArgList const& args) override;
  double illuminate(Point const& P, Point const& axis, double angle, TsyLong samples) override;
  void evaluate() override;
  double intensity;
  Color lightcolor;
  Point from;
};

// Parallel light shining from `from` towards `to`.
class DistantLight : public Light {
 public:
  explicit DistantLight(Transform* transform);
  void instance(ArgList const& args) override;
  double illuminate(Point const& P, Point const& axis, double angle, TsyLong samples) override;
  void evaluate() override;
  double intensity;
  Color lightcolor;
  Point from, to;
};

// A distant light attenuated by the shadow map `shadowname`.
class ShadDistantLight : public DistantLight {
 public:
  explicit ShadDistantLight(Transform* transform);
  void evaluate() override;
  String shadowname;
};

// A spot light at `from` aimed at `to`: full beam within
// coneangle - conedeltaangle of the axis, a smooth edge out to coneangle.
// instance() converts the angles to radians in place.
class SpotLight : public Light {
 public:
  explicit SpotLight(Transform* transform);
  void instance(ArgList const& args) override;
  double illuminate(Point const& P, Point const& axis, double angle, TsyLong samples) override;
  void evaluate() override;
  double intensity;
  Color lightcolor;
  Point from, to;
  double coneangle, conedeltaangle, beamdistribution;
  Point fAxis;      // unit direction of the beam
  double fCosCone;  // cosine of the cone's edge
  double fCosDelta; // cosine where the edge's ramp begins

 protected:
  // The beam's attenuation for the current L: cosine power, inverse-square
  // falloff and the smooth edge.
  double attenuation() const;
};

// A spot light attenuated by the shadow map `shadowname`.
class ShadSpotLight : public SpotLight {
 public:
  explicit ShadSpotLight(Transform* transform);
  void evaluate() override;
  String shadowname;
};

#endif
