/* A client of the RenderMan binding that writes N attribute blocks, each
 * with a translate, a colour and a sphere (100,000 by default), as a TSY
 * bytestream on standard output. Run it with standard output pointed at a
 * file (tools/bench.sh); it prints the requests made on standard error.
 *   bench_ri [N] > spheres.tsy */
#include <stdio.h>
#include <stdlib.h>

#include "ri.h"

int main(int argc, char** argv) {
  long n = argc > 1 ? atol(argv[1]) : 100000;
  long side = 1;
  while (side * side < n) ++side;
  RtFloat fov = 40, intensity = 0.9, ambient = 0.2, roughness = 0.1;
  RtPoint from = {-2, 3, -4}, to = {0, 0, 0};
  RtFloat radius = 1.0 / side, spacing = 2.0 * radius;

  RiBegin(RI_NULL);
  RiFormat(640, 480, 1);
  RiDisplay("spheres.tif", "file", "rgb", RI_NULL);
  RiPixelSamples(4, 4);
  RiProjection("perspective", "fov", &fov, RI_NULL);
  RiFrameBegin(1);
  RiTranslate(0, 0, 3);
  RiWorldBegin();
  RiLightSource("ambientlight", "intensity", &ambient, RI_NULL);
  RiLightSource("distantlight", "intensity", &intensity, "from", from, "to", to, RI_NULL);
  RiSurface("plastic", "roughness", &roughness, RI_NULL);
  for (long i = 0; i < n; ++i) {
    RtColor c = {0.3 + 0.7 * (i % 7) / 6.0, 0.3 + 0.7 * (i % 11) / 10.0, 0.5};
    RiAttributeBegin();
    RiTranslate(-1 + radius + spacing * (i % side), -1 + radius + spacing * (i / side), 0);
    RiColor(c);
    RiSphere(radius, -radius, radius, 360, RI_NULL);
    RiAttributeEnd();
  }
  RiWorldEnd();
  RiFrameEnd();
  RiEnd();
  fprintf(stderr, "bench_ri: %ld attribute blocks, %ld requests\n", n, 5 * n + 13);
  return 0;
}
