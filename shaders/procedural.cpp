// The procedural surface shaders.
#include "shaders/procedural.h"

#include <cmath>
#include <cstdint>

#include "common/mathfn.h"
#include "shaders/displacements.h"
#include "shaders/registry.h"

namespace {

// Turns a shading point into colour Ci and, in most of the shaders, opacity Oi by building a
// pattern from noise and lighting it. Each constructor sets default parameters and hands their
// addresses to fParms under tokens, so that values can be bound by name before evaluate runs. An
// evaluate method then reads the inputs of the point (P, N, I, s, t), derives a pattern colour
// and, except in the two unlit shaders, weights it with ambient, diffuse and in some cases
// specular light. Results pass to the caller only through the members inherited from the base
// class.
constexpr double kPi = 3.14159265358979323846;

// gShaderTokens holds zeros until registerShaders fills it, so registration has to come before a
// constructor below runs; otherwise its parameters would be filed under token 0.
unsigned token(int index) { return gShaderTokens[index]; }


inline double clamp01(double x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

// Recentres the noise on zero, so that a component of 0.5 becomes 0 and displaces nothing.
inline Point coordinateNoise(Point const& p) {
  Point n = noisep(p);
  return Point(2 * n.x - 1, 2 * n.y - 1, 2 * n.z - 1);
}

// The length is repeated as the knot count in MarbleSurface::evaluate; change both together.
Color const kMarbleKnots[13] = {
    Color(0.25, 0.25, 0.35), Color(0.25, 0.25, 0.35), Color(0.1, 0.1, 0.3),
    Color(0.1, 0.1, 0.3),    Color(0.1, 0.1, 0.3),    Color(0.25, 0.25, 0.35),
    Color(0.25, 0.25, 0.35), Color(0.05, 0.05, 0.26), Color(0.05, 0.05, 0.26),
    Color(0.03, 0.03, 0.2),  Color(0.03, 0.03, 0.2),  Color(0.25, 0.25, 0.35),
    Color(0.03, 0.03, 0.2)};

// Indexed by latitude and height together: browns and greens come first, and the two white knots
// at the end give snow. TerranSurface::evaluate repeats the count 10.
Color const kTerranKnots[10] = {
    Color(0.5, 0.39, 0.2),    Color(0.5, 0.39, 0.2),   Color(0.5, 0.39, 0.2), Color(0.2, 0.3, 0),
    Color(0.085, 0.2, 0.04),  Color(0.065, 0.22, 0.04), Color(0.5, 0.42, 0.28),
    Color(0.6, 0.5, 0.23),    Color(1, 1, 1),          Color(1, 1, 1)};

// The plank's box step: (x - a) / (b - a) clamped to [0, 1].
inline double boxstep(double a, double b, double x) { return clamp01((x - a) / (b - a)); }
// lo below lo, else at most hi.
inline double clampTo(double x, double lo, double hi) { return x < lo ? lo : (x < hi ? x : hi); }

}  // namespace

// ---- wood ----

WoodSurface::WoodSurface(Transform* transform)
    : Surface(transform),
      ringscale(10),
      lightwood(0.3, 0.12, 0.03),
      darkwood(0.05, 0.01, 0.005),
      ka(0.2),
      kd(0.4),
      ks(0.6),
      roughness(0.1),
      fInverse(shaderInverse(transform)) {
  // The member behind an address must match the type the registry declares for its token: double
  // for a float, Color for a color, TsyLong for an integer.
  fParms.add(token(kShTokRingscale), &ringscale);
  fParms.add(token(kShTokLightwood), &lightwood);
  fParms.add(token(kShTokDarkwood), &darkwood);
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
}

void WoodSurface::evaluate() {
  // Turns the normal against the viewing direction I, so that both sides of the surface are lit
  // alike.
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  Point PP = P * fInverse;
  double n = noise(PP);
  // One noise value shifts the three coordinates equally, which makes the rings wobble instead of
  // being perfect cylinders.
  PP = PP + Point(n, n, n);
  double r = std::sqrt(PP.y * PP.y + PP.z * PP.z) * ringscale;
  // The added noise depends on the radius alone, so it varies the spacing of the rings; the
  // fraction left by fmod is the position within one ring.
  r = std::fmod(r + std::fabs(noise(r)), 1.0);
  // Climbs slowly to 1 at r = 0.8 and drops back to 0 between 0.83 and 1. Being 0 at both ends, it
  // has no jump where one ring meets the next. For example, r = 0.4 gives 0.5.
  double w = smoothstep(0, 0.8, r) - smoothstep(0.83, 1, r);
  Color C = lerp(w, lightwood, darkwood);
  Oi = Os;
  double k = (0.7 + 0.3 * w) * ks;
  Ci = Os * C * (ka * ambient() + kd * diffuse(Nf)) + k * specular(Nf, V, roughness);
}

// ---- plank ----

PlankSurface::PlankSurface(Transform* transform)
    : Surface(transform),
      specularcolor(1, 1, 1),
      lightwood(0.57, 0.292, 0.125),
      darkwood(0.275, 0.15, 0.06),
      ka(1),
      kd(0.75),
      ks(0.15),
      roughness(0.05),
      ringscale(15),
      txtscale(1) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
  fParms.add(kTokSpecularcolor, &specularcolor);
  fParms.add(token(kShTokRingscale), &ringscale);
  fParms.add(token(kShTokTxtscale), &txtscale);
  fParms.add(token(kShTokLightwood), &lightwood);
  fParms.add(token(kShTokDarkwood), &darkwood);
}

void PlankSurface::evaluate() {
  constexpr double kAcross = 19.6078431372549;      // 1 / 0.051
  constexpr double kAlong = 1.3315579227696406;     // 1 / 0.751
  // Estimates how far s and t move across one element. These filter widths decide below whether
  // detail is drawn or replaced by its average; the floor of 1e-7 keeps the later divisions away
  // from zero.
  double sw = std::fabs(dsdu * du) + std::fabs(dsdv * dv);
  double tw = std::fabs(dtdu * du) + std::fabs(dtdv * dv);
  double swidth = (sw > 1e-7 ? sw : 1e-7) * txtscale * kAcross;
  double twidth = (tw > 1e-7 ? tw : 1e-7) * txtscale * kAlong;
  double fwidth = swidth > twidth ? swidth : twidth;

  double ss = s * txtscale * kAcross;
  double whichrow = std::floor(ss);
  ss -= whichrow;
  // Slides each row by its own amount so that plank ends do not line up. The 0.5 matters: at whole
  // numbers noise is 0.5, and the rows would all get the same shift of 0.
  double tt = t * txtscale * kAlong + 10 * (2 * noise(whichrow + 0.5) - 1);
  double whichplank = std::floor(tt);
  tt -= whichplank;
  // Spaces the numbers of neighbouring rows 20 apart, so that planks side by side get different
  // seeds for rings and brightness.
  whichplank += 20 * whichrow;

  double w, h;
  // A filter at least one cell wide sees only the average, which is the share of the cell outside
  // the groove: 1 - 2 * 0.0098 = 0.9804.
  if (swidth >= 1) {
    w = 0.9803921568627451;
  } else {
    double const g = 0.00980392156862745;
    double lo = 1 - g / swidth;
    // The difference of two box steps is the share of the filter that lies on the plank, between
    // the half grooves at the cell's edges. The limits account for the groove continuing into the
    // neighbouring cell. With swidth 0.1 and ss 0.95, the first term is 1 and the second, 0.598,
    // is capped at 0.196, so w is 0.804.
    w = clampTo(boxstep(g - swidth, g, ss), lo > 0 ? lo : 0, 1) -
        clampTo(boxstep(0.9901960784313726 - swidth, 0.9901960784313726, ss), 0,
                0.0196078431372549 / swidth);
  }
  if (twidth >= 1) {
    h = 0.9986684420772304;
  } else {
    double const e = 0.0006657789613848203;
    double lo = 1 - e / twidth;
    // The same filtering along the plank, with the narrower groove at its ends.
    h = clampTo(boxstep(e - twidth, e, tt), lo > 0 ? lo : 0, 1) -
        clampTo(boxstep(0.9993342210386151 - twidth, 0.9993342210386151, tt), 0,
                0.0013315579227696406 / twidth);
  }
  double groovy = w * h;

  // With ringscale 15 the rings begin to fade at a width of 0.067 and are gone at 0.533, before
  // they could alias.
  double fade = smoothstep(1 / ringscale, 8 / ringscale, fwidth);
  double r;
  if (fade < 0.999) {
    // The plank number moves the lookup in both noise coordinates, so that neighbouring planks do
    // not continue one ring pattern.
    double ttt = tt + 0.08 * noise(8 * ss, tt) + whichplank * 0.035236081747709654;
    r = ringscale * noise(ss - whichplank, ttt);
    // Keeping only the fraction turns smooth noise into bands that follow its contours.
    r -= std::floor(r);
    r = 0.3 + 0.7 * smoothstep(0.2, 0.55, r) * (1 - smoothstep(0.75, 0.8, r));
    r = (1 - fade) * r + 0.65 * fade;
    // The grain is 60 times finer than the plank coordinates, so it fades out at smaller widths
    // than the rings do.
    double fade2 = smoothstep(0.03333333333333333, 0.13333333333333333, fwidth);
    if (fade2 < 0.999) {
      double g2 = 1.3 - noise(60 * ss, 60 * tt);
      r *= (1 - fade2) * g2 * g2 + 0.75 * fade2;
    } else {
      r *= 0.75;
    }
  } else {
    // The product of the two averages used above, 0.65 * 0.75, so the colour does not jump when
    // the detailed branch is skipped.
    r = 0.4875;
  }
  // Brightness varies per plank around 1, the factor at noise 0.5. The half again avoids whole
  // numbers, where planks would all look the same.
  Color woodcolor = lerp(r, lightwood, darkwood) * (0.8 * noise(whichplank + 0.5) + 0.6);
  Color Ct = lerp(groovy, Color(0.05, 0.04, 0.015), woodcolor);

  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  Oi = Os;
  Ci = Os * (Ct * (ka * ambient() + kd * diffuse(Nf)) +
             ks * specularcolor * specular(Nf, V, roughness));
}

// ---- shell and belly ----

ShellSurface::ShellSurface(Transform* transform)
    : Surface(transform),
      fInverse(shaderInverse(transform)),
      ka(1),
      kd(0.5),
      ks(0.5),
      roughness(0.1),
      specularcolor(1, 1, 1) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
  fParms.add(kTokSpecularcolor, &specularcolor);
}

namespace {

// The green-brown of shell and belly below the white.
inline Color bellyColour(Point const& PP) {
  // Squaring the noise keeps red mostly low: n = 0.5 gives 0.125.
  double n = noise(4 * PP);
  return Color(0.5 * n * n, 0.5, 0.2);
}

}  // namespace

void ShellSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  Point PP = P * fInverse;
  double d = 0.02 * (2 * noise(2 * PP) - 1);
  double x = PP.x + d, y = PP.y + d;
  // Working with |x| mirrors the grooves about the y axis.
  double ax = std::fabs(x);
  double r = std::sqrt(ax * ax + y * y);
  bool groove;
  if (r > 0.8) {
    // The angle runs from 0 to 180 degrees on either side. An ax of 0 is fine, since y is then
    // nonzero and atan of infinity is 90 degrees. Grooves are a ring from radius 0.8 to 0.83 and
    // spokes one degree wide every 15 degrees.
    double A = 90 + std::atan(y / ax) * 180 / kPi;
    groove = r - 0.8 < 0.03 || std::fmod(A, 15.0) < 1;
  } else if (ax > 0.4) {
    // Inside the rim y is at least -0.8, so adding 1 keeps fmod's argument positive and the
    // spacing even across y = 0.
    groove = std::fmod(y + 1, 0.3) < 0.03;
  } else if (ax > 0.25) {
    double m = std::fmod(y + 1, 0.3);
    // Two slanted grooves join the neighbouring zones: both start at m = 0.15 where ax is 0.25 and
    // reach m = 0 and m = 0.3 where ax is 0.4, meeting the horizontal grooves there.
    double e = m < 0.15 ? std::fabs(m - (0.4 - ax)) : std::fabs((m - 0.15) - (ax - 0.25));
    groove = e < 0.03;
  } else {
    // The extra 0.15 puts these grooves halfway between the outer ones, where the slanted pair
    // begins.
    double m = std::fmod(y + 1.15, 0.3);
    groove = m < 0.03;
    if (!groove) {
      double mm = m <= 0.15 ? m : 0.3 - m;
      // Strongest on the centre line, gone at ax = 0.1 and near the grooves. It tilts the normal
      // sideways to suggest a ridge, so it must happen before Nf is used for lighting.
      double b = (1 - smoothstep(0, 0.1, ax)) * smoothstep(0.05, 0.1, mm);
      double sign = x > 0 ? 1 : (x < 0 ? -1 : 0);
      Nf.x += sign * b;
    }
  }
  Color Ct = groove ? Color(0.2, 0.2, 0.2)
                    : lerp(smoothstep(-0.4, 0, PP.z), bellyColour(PP), Color(1, 1, 1));
  Oi = Color(1, 1, 1);
  Ci = Ct * (ka * ambient() + kd * diffuse(Nf)) + ks * specularcolor * specular(Nf, V, roughness);
}

BellySurface::BellySurface(Transform* transform)
    : Surface(transform),
      fInverse(shaderInverse(transform)),
      ka(1),
      kd(0.5),
      ks(0.5),
      roughness(0.1),
      specularcolor(1, 1, 1) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
  fParms.add(kTokSpecularcolor, &specularcolor);
}

void BellySurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  Point PP = P * fInverse;
  // A narrow blend centred on z = 0, where the two colours mix equally; the shell's blend is wider
  // and ends at 0.
  Color Ct = lerp(smoothstep(-0.04, 0.04, PP.z), bellyColour(PP), Color(1, 1, 1));
  Oi = Color(1, 1, 1);
  Ci = Ct * (ka * ambient() + kd * diffuse(Nf)) + ks * specularcolor * specular(Nf, V, roughness);
}

// ---- beach ----

BeachSurface::BeachSurface(Transform* transform)
    : Surface(transform),
      fInverse(shaderInverse(transform)),
      ka(0.2),
      kd(1),
      ks(0.5),
      roughness(0.1),
      specularcolor(1, 1, 1),
      distortionscale(0.2),
      omega(0.7),
      lambda(2),
      octaves(2),
      offset(0.25) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
  fParms.add(kTokSpecularcolor, &specularcolor);
  fParms.add(token(kShTokDistortionscale), &distortionscale);
  fParms.add(token(kShTokOmega), &omega);
  fParms.add(token(kShTokLambda), &lambda);
  fParms.add(token(kShTokOctaves), &octaves);
  fParms.add(token(kShTokOffset), &offset);
}

void BeachSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  Point PP = P * fInverse;
  // Falls as y grows. With neutral noise h is 1 at y = 0 and 0.9 at y = 0.2, so w2 below gives
  // sand at y = 0 and less, and water from 0.2 on.
  double h = (2 * noise(0.3 * PP) - 1) - 0.5 * PP.y + 1;
  Point PPd = PP + distortionscale * coordinateNoise(PP);
  double sum = 0, f = 1, a = 1;
  // The amplitude test also bounds the work: with omega 0.7 at most 20 octaves run, however large
  // octaves is. An omega of 1 or more leaves octaves as the only limit.
  for (TsyLong i = 0; i < octaves && a >= 0.001; ++i) {
    Point q = f * PPd;
    sum += a * (2 * noise(q + coordinateNoise(q)) - 1);
    f *= lambda;
    a *= omega;
  }
  double v = sum + offset > 0 ? sum + offset : 0;
  // Zero at h = 1 and growing inland, so the dark patches in the sand fade out towards the water.
  double x = (h - 1) * v / (offset + 1);
  Color sand = Color(0.8, 0.8, 0.5) * (1 - 0.3 * x);
  Point q2 = 0.25 * PP;
  double turb = 0;
  // The factor 0.25 in q2 makes the first octave's frequency 1. The weights 1/4 to 1/128 sum to
  // 63/128.
  for (double fi = 4, i = 0; i < 6; ++i, fi *= 2) turb += std::fabs(2 * noise(fi * q2) - 1) / fi;
  Color water = lerp(turb, Color(0.1, 0.8, 0.8), Color(0, 0.2, 1.2));
  Color foam = lerp(smoothstep(0, 1, turb + h), water, Color(1, 1, 1));
  double w2 = smoothstep(0.9, 1, h);
  // Water is half opaque regardless of Os; sand takes Os.
  Oi = lerp(w2, Color(0.5, 0.5, 0.5), Os);
  // Overwrites the surface's own colour Cs with the pattern, and must precede the line that lights
  // it.
  Cs = lerp(w2, foam, sand);
  Ci = Oi * (Cs * (ka * ambient() + kd * diffuse(Nf)) + ks * specularcolor * specular(Nf, V, roughness));
}

// ---- cloud ----

CloudSurface::CloudSurface(Transform* transform)
    : Surface(transform),
      fInverse(shaderInverse(transform)),
      txtscale(1),
      skycolor(0.15, 0.15, 0.6),
      cloudcolor(1, 1, 1),
      octaves(8),
      omega(0.5),
      threshold(0) {
  fParms.add(token(kShTokTxtscale), &txtscale);
  fParms.add(token(kShTokSkycolor), &skycolor);
  fParms.add(token(kShTokCloudcolor), &cloudcolor);
  fParms.add(token(kShTokOctaves), &octaves);
  fParms.add(token(kShTokOmega), &omega);
  fParms.add(token(kShTokThreshold), &threshold);
}

void CloudSurface::evaluate() {
  Point PP = (txtscale * P) * fInverse;
  double sum = 0, a = 1;
  // The frequency is a 32-bit integer that doubles each octave; past 2^31
  // it wraps (to -2^31, then 0) as two's complement, computed unsigned so
  // that no overflow is undefined.
  uint32_t f = 1;
  for (TsyLong i = 0; i < octaves; ++i) {
    int32_t fs = static_cast<int32_t>(f);
    // From the 33rd octave on the frequency is 0 and noise is read at the origin, where it is 0.5,
    // so those octaves add nothing.
    sum += a * (2 * noise(double(fs) * PP) - 1);
    a *= omega;
    f *= 2u;
  }
  Ci = lerp(smoothstep(threshold, 1, sum), skycolor, cloudcolor);
  Oi = Color(1, 1, 1);
}

// ---- marble ----

MarbleSurface::MarbleSurface(Transform* transform)
    : Surface(transform),
      ka(0.1),
      kd(0.6),
      ks(0.4),
      roughness(0.1),
      txtscale(1),
      specularcolor(1, 1, 1),
      fInverse(shaderInverse(transform)) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
  fParms.add(token(kShTokTxtscale), &txtscale);
  fParms.add(kTokSpecularcolor, &specularcolor);
}

void MarbleSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  // Scales after the transform, whereas CloudSurface scales before it. With txtscale 2, a
  // coordinate of 3 and a shift of 1, this gives 2 * (3 - 1) = 4 and the other order gives 5.
  Point PP = txtscale * (P * fInverse);
  double sum = 0, f = 1;
  for (int i = 0; i < 4; ++i) {
    sum += (2 * noise(f * PP) - 1) / f;
    f *= 2.17;
  }
  // Sums from -0.375 to 0.125 span the whole spline; values outside stay at its ends.
  double x = clamp01(0.75 + 2 * sum);
  Color Ct = spline(x, 13, kMarbleKnots);
  Oi = Os;
  // The highlight is inside the product too, so it is tinted by the marble.
  Ci = Os * Ct * (ka * ambient() + kd * diffuse(Nf) + ks * specularcolor * specular(Nf, V, roughness));
}

// ---- terran ----

TerranSurface::TerranSurface(Transform* transform)
    : Surface(transform), fInverse(shaderInverse(transform)), sealevel(0) {
  fParms.add(token(kShTokSealevel), &sealevel);
}

void TerranSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point PP = P * fInverse;
  double nz = normalize(PP).z;
  double sum = 0, f = 1;
  for (int i = 0; i < 7; ++i, f *= 2) sum += (2 * noise(f * PP) - 1) / f;
  // nz is 1 at a pole and 0 at the equator. Adding the height makes high ground look like ground
  // nearer the pole.
  double lat = (std::fabs(nz) + 0.9 * sum) * 0.95;
  Color C;
  if (sum > sealevel) {
    C = spline(lat, 10, kTerranKnots);
    // Fine variation for vegetation and soil only, leaving the snowy end of the spline even.
    if (lat < 0.75) {
      Point q = 20 * PP;
      double v = 0, fi = 1, ai = 1;
      for (int i = 0; i < 6; ++i, fi *= 2, ai *= 0.25) v += (2 * noise(fi * q) - 1) * ai;
      v *= 0.02;
      C = C + Color(0.5 * v, 0.175 * v, 0.5 * v);
    }
  } else if (lat > 0.95) {
    C = Color(1, 1, 1);
  } else {
    // Darkens the sea with depth, down to half brightness at 0.5 below sea level.
    double depthBelow = sum - sealevel > -0.5 ? sum - sealevel : -0.5;
    C = Color(0.1, 0.2, 0.5) * (1 + depthBelow);
  }
  Oi = Color(1, 1, 1);
  Ci = Os * C * (0.5 * ambient() + 0.7 * diffuse(Nf));
}

// ---- clouds ----

CloudsSurface::CloudsSurface(Transform* transform)
    : Surface(transform), fInverse(shaderInverse(transform)), offset(0.25) {
  fParms.add(token(kShTokOffset), &offset);
}

void CloudsSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point PP = P * fInverse;
  Point PPd = PP + coordinateNoise(PP);
  double sum = 0, f = 1, a = 1;
  for (int i = 0; i < 9 && a >= 0.001; ++i) {
    Point q = f * PPd;
    sum += a * (2 * noise(q + coordinateNoise(q)) - 1);
    f *= 2;
    a *= 0.7;
  }
  // Negative sums leave clear sky. Dividing by offset + 1 brings a sum of 1 to full cover, so
  // offset must not be -1; with 0.25, a sum of 0 gives 0.2.
  double v = (sum + offset > 0 ? sum + offset : 0) / (offset + 1);
  Oi = v * Os;
  Ci = Oi * (0.5 * ambient() + 0.75 * diffuse(Nf));
}

// ---- starfield ----

StarfieldSurface::StarfieldSurface(Transform* transform)
    : Surface(transform), fInverse(shaderInverse(transform)), txtscale(1), intensity(1), pswidth(0.01) {
  fParms.add(kTokIntensity, &intensity);
  fParms.add(token(kShTokTxtscale), &txtscale);
  fParms.add(token(kShTokPswidth), &pswidth);
}

void StarfieldSurface::evaluate() {
  Point PP = (txtscale * P) * fInverse;
  // Only noise above 1 - pswidth gives light. With pswidth 0.01, noise 0.995 yields b = 0.5 and,
  // squared, a quarter of the intensity. Oi is not written here and keeps its value from before
  // the call.
  double b = smoothstep(1 - pswidth, 1, noise(PP));
  double v = intensity * b * b;
  Ci = Color(v, v, v);
}
