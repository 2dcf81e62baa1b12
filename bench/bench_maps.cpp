// Map benchmark: a bilinear patch filling a 640 x 480 frame (orthographic,
// 4 x 4 samples, shading rate 1, an ambient and a distant light), shaded
// without maps, with a texture over the frame, and lit through a shadow
// map; and the making of a texture. Prints seconds beside the work done
// (strips decoded from map files); tools/bench.sh measures peak memory
// around each run.
//
//   bench_maps picture FILE          writes a 1024 x 1024 RGB picture
//   bench_maps make PICTURE MAP      makes a diagonal texture map of it
//   bench_maps depth FILE            renders a 1024 x 1024 depth image of
//                                    the patch and a small square in front
//                                    of it, seen along the light
//   bench_maps shadowmap DEPTH MAP   makes a diagonal shadow map of it
//   bench_maps frame plastic|texture|shadow [MAP [CACHE_KB]]
//       plastic: "plastic" lit by "distant"; texture: "textureplastic"
//       with MAP; shadow: "plastic" lit by "shaddistant" with MAP.
//       CACHE_KB sets the map memory (default: the option's default).
#include <tiffio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/enums.h"
#include "common/map.h"
#include "common/token.h"
#include "core/render/scene.h"
#include "core/state/tsycore.h"
#include "shaders/registry.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int writePicture(char const* file) {
  TIFF* t = TIFFOpen(file, "w");
  if (!t) return 1;
  uint32_t const n = 1024;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, n);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, n);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 8);
  std::vector<unsigned char> row(n * 3);
  for (uint32_t y = 0; y < n; ++y) {
    for (uint32_t x = 0; x < n; ++x) {
      bool check = ((x / 64) + (y / 64)) % 2 != 0;
      row[3 * x] = static_cast<unsigned char>(check ? 230 : 40);
      row[3 * x + 1] = static_cast<unsigned char>(x / 4);
      row[3 * x + 2] = static_cast<unsigned char>(y / 4);
    }
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
  return 0;
}

// The patch over the frame: the screen window of 640 x 480 is 4/3 by 1
// each side of the centre.
void patch(double z, double half) {
  double P[12] = {-half * 4 / 3, -half, z, half * 4 / 3, -half, z,
                  -half * 4 / 3, half,  z, half * 4 / 3, half,  z};
  unsigned tokens[1] = {kTokPoint};
  void* values[1] = {P};
  tsycorePatch(kPatchBilinear, 1, tokens, values);
}

int renderDepth(char const* file) {
  tsycoreBegin();
  tsycoreOutputFile(kOutputTiff, file);
  tsycoreOutputSamples(kSamplesZ);
  tsycoreRasterViewport(1024, 1024);
  tsycoreViewOrthographic();
  tsycoreImageWindow(-1.4, 1.4, -1.4, 1.4);
  tsycoreSampleUniform(2, 2);
  tsycoreSceneBegin();
  tsycoreTranslate(0, 0, 5);
  patch(0, 1.05);
  patch(-1, 0.3);  // a square in front: its shadow falls on the patch
  tsycoreSceneEnd();
  tsycoreEnd();
  return 0;
}

int renderFrame(std::string const& kind, char const* map, TsyLong cacheKb) {
  auto start = std::chrono::steady_clock::now();
  tsycoreBegin();
  tsycoreOutputFile(kOutputTiff, "bench_maps.tif");
  tsycoreRasterViewport(640, 480);
  tsycoreViewOrthographic();
  tsycoreSampleUniform(4, 4);
  tsycoreShadingRate(1);
  if (cacheKb >= 0) tsycoreMapMemory(cacheKb);
  tsycoreSceneBegin();
  double intensity = 0.2;
  unsigned ambientTokens[1] = {kTokIntensity};
  void* ambientValues[1] = {&intensity};
  tsycoreLightSource(kTokAmbient, 1, ambientTokens, ambientValues);
  double from[3] = {0, 0, 0}, to[3] = {0, 0, 1};
  char const* name = map ? map : "";
  if (kind == "shadow") {
    registerShaders();
    unsigned tokens[3] = {kTokFrom, kTokTo, gShaderTokens[kShTokShadowname]};
    void* values[3] = {from, to, &name};
    tsycoreLightSource(gShaderTokens[kShTokShaddistant], 3, tokens, values);
  } else {
    unsigned tokens[2] = {kTokFrom, kTokTo};
    void* values[2] = {from, to};
    tsycoreLightSource(kTokDistant, 2, tokens, values);
  }
  tsycoreTranslate(0, 0, 5);
  if (kind == "texture") {
    unsigned tokens[1] = {kTokTexturename};
    void* values[1] = {&name};
    tsycoreSurface(kTokTextureplastic, 1, tokens, values);
  } else {
    tsycoreSurface(kTokPlastic, 0, nullptr, nullptr);
  }
  patch(0, 1.05);
  tsycoreSceneEnd();
  double seconds = since(start);
  RenderStats const& stats = renderStats();
  std::printf("bench_maps: frame %s%s%s\n", kind.c_str(), map ? " " : "", map ? map : "");
  std::printf("grids %llu\n", (unsigned long long)stats.grids);
  std::printf("micropolygons %llu\n", (unsigned long long)stats.micropolygons);
  std::printf("strips read %llu\n", (unsigned long long)Map::stripReads());
  std::printf("seconds %.3f\n", seconds);
  tsycoreEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "picture" && argc > 2) return writePicture(argv[2]);
  if (mode == "depth" && argc > 2) return renderDepth(argv[2]);
  if (mode == "make" && argc > 3) {
    auto start = std::chrono::steady_clock::now();
    tsycoreBegin();
    tsycoreMakeTexture(argv[2], argv[3], 0, nullptr, nullptr);
    tsycoreEnd();
    std::printf("bench_maps: make %s\nseconds %.3f\n", argv[3], since(start));
    return 0;
  }
  if (mode == "shadowmap" && argc > 3) {
    tsycoreBegin();
    tsycoreMakeShadow(argv[2], argv[3], 0, nullptr, nullptr);
    tsycoreEnd();
    return 0;
  }
  if (mode == "frame" && argc > 2)
    return renderFrame(argv[2], argc > 3 ? argv[3] : nullptr, argc > 4 ? std::atoi(argv[4]) : -1);
  std::fprintf(stderr,
               "usage: bench_maps picture FILE | make PICTURE MAP | depth FILE | shadowmap DEPTH MAP |\n"
               "       frame plastic|texture|shadow [MAP [CACHE_KB]]\n");
  return 2;
}
