// The standard surface shaders.
#include "shaders/surfaces.h"

#include "common/map.h"

ConstantSurface::ConstantSurface(Transform* transform) : Surface(transform) {}

void ConstantSurface::evaluate() {
  // Ci leaves the shader already multiplied by opacity, as in the other lit shaders here: Cs (1,
  // 0.5, 0) with Os 0.5 gives (0.5, 0.25, 0).
  Oi = Os;
  Ci = Os * Cs;
}

DiffuseSurface::DiffuseSurface(Transform* transform) : Surface(transform), ka(1), kd(1) {
  // The list gets the member's address, so a value passed to instance() lands where evaluate()
  // reads it. A parameter that is not passed keeps its initialiser value.
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
}

void DiffuseSurface::evaluate() {
  // The normal is brought to unit length for the cosine law and turned against I, so both sides of
  // a surface shade alike.
  Point Nf = faceforward(normalize(N), I);
  Oi = Os;
  Ci = Cs * Os * (ka * ambient() + kd * diffuse(Nf));
}

MetalSurface::MetalSurface(Transform* transform)
    : Surface(transform), ka(1), ks(1), roughness(0.1) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
}

void MetalSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  Oi = Os;
  Ci = Cs * Os * (ka * ambient() + ks * specular(Nf, V, roughness));
}

ReflectMetalSurface::ReflectMetalSurface(Transform* transform)
    : Surface(transform), ka(1), ks(1), kr(1), roughness(0.1) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokKr, &kr);
  fParms.add(kTokRoughness, &roughness);
  fParms.add(kTokTexturename, &texturename);
}

void ReflectMetalSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  Color R(0, 0, 0);
  // Without a map name R stays black and the result is that of MetalSurface.
  if (!!texturename) R = kr * reflection(texturename);
  Oi = Os;
  // The reflection is scaled by ks as well as kr: with both at 0.5, a quarter of the map's value
  // remains.
  Ci = Cs * Os * (ka * ambient() + ks * (specular(Nf, V, roughness) + R));
}

PlasticSurface::PlasticSurface(Transform* transform)
    : Surface(transform), ka(1), kd(0.5), ks(0.5), roughness(0.1), specularcolor(1, 1, 1) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
  fParms.add(kTokSpecularcolor, &specularcolor);
}

void PlasticSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  Oi = Os;
  // The highlight stays outside the product with Cs, so it takes its tint from specularcolor
  // alone.
  Ci = Os * (Cs * (ka * ambient() + kd * diffuse(Nf)) +
             ks * specularcolor * specular(Nf, V, roughness));
}

TexturePlasticSurface::TexturePlasticSurface(Transform* transform)
    : Surface(transform), ka(1), kd(0.5), ks(0.5), roughness(0.1), specularcolor(1, 1, 1) {
  fParms.add(kTokKa, &ka);
  fParms.add(kTokKd, &kd);
  fParms.add(kTokKs, &ks);
  fParms.add(kTokRoughness, &roughness);
  fParms.add(kTokSpecularcolor, &specularcolor);
  fParms.add(kTokTexturename, &texturename);
}

void TexturePlasticSurface::evaluate() {
  Point Nf = faceforward(normalize(N), I);
  Point V = -normalize(I);
  // Looked up even without a name: a map that is not found gives white.
  Color T = texturecAt(texturename, s, t);
  Oi = Os;
  Ci = Os * (Cs * T * (ka * ambient() + kd * diffuse(Nf)) +
             ks * specularcolor * specular(Nf, V, roughness));
}

ShowstSurface::ShowstSurface(Transform* transform) : Surface(transform) {}

void ShowstSurface::evaluate() {
  // Os is not applied, and coordinates outside 0..1 go into the colour unclamped.
  Ci = Color(s, t, 0);
  Oi = Color(1, 1, 1);
}
