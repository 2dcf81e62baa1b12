// The light shaders.
#include "shaders/lights.h"

#include <cmath>

#include "common/mathfn.h"
#include "shaders/registry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

AmbientLight::AmbientLight(Transform* transform)
    : Light(transform), intensity(1), lightcolor(1, 1, 1) {
  fParms.add(kTokIntensity, &intensity);
  fParms.add(kTokLightcolor, &lightcolor);
}

short AmbientLight::isAmbient() { return 1; }

void AmbientLight::evaluate() { Cl = intensity * lightcolor; }

OmniLight::OmniLight(Transform* transform)
    : Light(transform), intensity(1), lightcolor(1, 1, 1), from(0, 0, 0) {
  fParms.add(kTokIntensity, &intensity);
  fParms.add(kTokLightcolor, &lightcolor);
  fParms.add(kTokFrom, &from);
}

void OmniLight::instance(ArgList const& args) {
  Light::instance(args);
  from = from * shaderMatrix(kSpaceShader);
}

double OmniLight::illuminate(Point const& Pl, Point const& axis, double angle, TsyLong) {
  return coneWeight(Pl, axis, angle, from, Point(0, 0, 0), kPi);
}

void OmniLight::evaluate() {
  // A lit point at the light itself divides by zero; the result stands.
  double dist2 = dot(L, L);
  Color c = intensity * lightcolor;
  Cl = Color(c.r / dist2, c.g / dist2, c.b / dist2);
}

DistantLight::DistantLight(Transform* transform)
    : Light(transform), intensity(1), lightcolor(1, 1, 1), from(0, 0, 0), to(0, 0, 1) {
  fParms.add(kTokIntensity, &intensity);
  fParms.add(kTokLightcolor, &lightcolor);
  fParms.add(kTokFrom, &from);
  fParms.add(kTokTo, &to);
}

void DistantLight::instance(ArgList const& args) {
  Light::instance(args);
  Matrix m = shaderMatrix(kSpaceShader);
  from = from * m;
  to = to * m;
}

double DistantLight::illuminate(Point const& Pl, Point const& axis, double angle,
                                TsyLong samples) {
  return solarWeight(Pl, axis, angle, to - from, 0.0, samples);
}

void DistantLight::evaluate() { Cl = intensity * lightcolor; }

ShadDistantLight::ShadDistantLight(Transform* transform) : DistantLight(transform) {
  fParms.add(gShaderTokens[kShTokShadowname], &shadowname);
}

void ShadDistantLight::evaluate() {
  // Looked up even without a name: a map that is not found gives no shadow.
  Cl = ((1.0 - shadow(shadowname)) * intensity) * lightcolor;
}

SpotLight::SpotLight(Transform* transform)
    : Light(transform),
      intensity(1),
      lightcolor(1, 1, 1),
      from(0, 0, 0),
      to(0, 0, 1),
      coneangle(30),
      conedeltaangle(5),
      beamdistribution(2),
      fAxis(0, 0, 1),
      fCosCone(0),
      fCosDelta(0) {
  fParms.add(kTokIntensity, &intensity);
  fParms.add(kTokLightcolor, &lightcolor);
  fParms.add(kTokFrom, &from);
  fParms.add(kTokTo, &to);
  fParms.add(kTokConeangle, &coneangle);
  fParms.add(kTokConedeltaangle, &conedeltaangle);
  fParms.add(kTokBeamdistribution, &beamdistribution);
}

void SpotLight::instance(ArgList const& args) {
  Light::instance(args);
  Matrix m = shaderMatrix(kSpaceShader);
  from = from * m;
  to = to * m;
  coneangle = kPi * coneangle * (1.0 / 180.0);
  conedeltaangle = kPi * conedeltaangle * (1.0 / 180.0);
  fAxis = normalize(to - from);
  fCosCone = std::cos(coneangle);
  fCosDelta = std::cos(coneangle - conedeltaangle);
}

double SpotLight::illuminate(Point const& Pl, Point const& axis, double angle, TsyLong) {
  return coneWeight(Pl, axis, angle, from, fAxis, coneangle);
}

double SpotLight::attenuation() const {
  double dist2 = dot(L, L);
  double c = dot(L, fAxis) / std::sqrt(dist2);
  return std::pow(c, beamdistribution) / dist2 * smoothstep(fCosCone, fCosDelta, c);
}

void SpotLight::evaluate() { Cl = (intensity * attenuation()) * lightcolor; }

ShadSpotLight::ShadSpotLight(Transform* transform) : SpotLight(transform) {
  fParms.add(gShaderTokens[kShTokShadowname], &shadowname);
}

void ShadSpotLight::evaluate() {
  Cl = ((1.0 - shadow(shadowname)) * intensity * attenuation()) * lightcolor;
}
