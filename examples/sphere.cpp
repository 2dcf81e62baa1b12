// A client of the native interface: renders one lit sphere to a TIFF image.
//   example_sphere [IMAGE]      (default sphere.tif in the current folder)
#include <cstdio>

#include "tsy.h"

int main(int argc, char** argv) {
  char const* image = argc > 1 ? argv[1] : "sphere.tif";
  double const orange[3] = {1.0, 0.5, 0.1};
  double const intensity = 0.8, ambient = 0.15, kd = 0.7;
  double const from[3] = {-1, 1, -1}, to[3] = {0, 0, 0};

  tsyBegin();
  tsyRasterViewport(320, 240);
  tsyOutputFile(TSY_FORMAT_TIFF, image);
  tsyOutputSamples(TSY_SAMPLES_RGBA);
  tsyViewPerspective(40);
  tsyFrameBegin();
  tsyTranslate(0, 0, 4);
  tsySceneBegin();
  tsyLightSource(TSY_AMBIENT, TSY_INTENSITY, &ambient, 0);
  tsyLightSource(TSY_DISTANT, TSY_INTENSITY, &intensity, TSY_FROM, from, TSY_TO, to, 0);
  tsyColor(orange);
  tsySurface(TSY_PLASTIC, TSY_KD, &kd, 0);
  tsySphere(1, -1, 1, 360, 0);
  tsySceneEnd();
  tsyFrameEnd();
  tsyEnd();
  std::printf("Wrote %s\n", image);
  return 0;
}
