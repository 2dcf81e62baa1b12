/* A client of the RenderMan Interface binding: the lit sphere of
 * examples/sphere.cpp, written to standard output as a TSY bytestream.
 *   ri_sphere [IMAGE] > sphere.tsy && tsyrun sphere.tsy </dev/null
 * (the image, default sphere.tif, is written by tsyrun). */
#include "ri.h"

int main(int argc, char** argv) {
  char* image = argc > 1 ? argv[1] : "sphere.tif";
  RtColor orange = {1.0, 0.5, 0.1};
  RtFloat fov = 40, intensity = 0.8, ambient = 0.15, kd = 0.7;
  RtPoint from = {-1, 1, -1}, to = {0, 0, 0};

  RiBegin(RI_NULL);
  RiFormat(320, 240, 1);
  RiDisplay(image, "file", "rgba", RI_NULL);
  RiProjection("perspective", "fov", &fov, RI_NULL);
  RiFrameBegin(1);
  RiTranslate(0, 0, 4);
  RiWorldBegin();
  RiLightSource("ambientlight", "intensity", &ambient, RI_NULL);
  RiLightSource("distantlight", "intensity", &intensity, "from", from, "to", to, RI_NULL);
  RiColor(orange);
  RiSurface("plastic", "Kd", &kd, RI_NULL);
  RiSphere(1, -1, 1, 360, RI_NULL);
  RiWorldEnd();
  RiFrameEnd();
  RiEnd();
  return 0;
}
