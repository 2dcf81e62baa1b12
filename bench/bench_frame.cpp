// Whole-frame benchmark: renders a fixed scene of quadrics at 640 x 480
// through the core's flat functions and prints the micropolygons diced, the
// samples taken and the seconds spent.
//
//   bench_frame [copies] [output.tif]
//
// The scene: two plastic spheres of radius 1 side by side, under a distant
// and an ambient light, 4 x 4 samples, shading rate 1, perspective fov 40,
// rgba output. With copies > 1 every sphere is given that many times at the
// same place (ten times the primitives must cost about ten times the work).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/enums.h"
#include "common/token.h"
#include "core/render/scene.h"
#include "core/state/tsycore.h"

int main(int argc, char** argv) {
    int copies = argc > 1 ? std::atoi(argv[1]) : 1;
    if (copies < 1) copies = 1;
    std::string file = argc > 2 ? argv[2] : "bench_frame.tif";

    auto start = std::chrono::steady_clock::now();
    tsycoreBegin();
    tsycoreOutputFile(kOutputTiff, file.c_str());
    tsycoreRasterViewport(640, 480);
    tsycoreOutputSamples(kSamplesRGBA);
    tsycoreSampleUniform(4, 4);
    tsycoreViewPerspective(40);
    tsycoreTranslate(0, 0, 8);
    tsycoreSceneBegin();
    TsyLong columns = gScene ? gScene->columns() : 0, rows = gScene ? gScene->rows() : 0;

    double intensity = 1.0;
    double from[3] = {0, 0, 0};
    double to[3] = {1, -1, 1};
    unsigned distTokens[3] = {kTokIntensity, kTokFrom, kTokTo};
    void* distValues[3] = {&intensity, from, to};
    tsycoreLightSource(kTokDistant, 3, distTokens, distValues);
    double ambient = 0.2;
    unsigned ambTokens[1] = {kTokIntensity};
    void* ambValues[1] = {&ambient};
    tsycoreLightSource(kTokAmbient, 1, ambTokens, ambValues);

    double color[3] = {0.8, 0.4, 0.2};
    tsycoreColor(color);
    tsycoreShadingRate(1);
    tsycoreSurface(kTokPlastic, 0, nullptr, nullptr);
    for (int side = -1; side <= 1; side += 2) {
        tsycoreMatrixPush();
        tsycoreTranslate(1.25 * side, 0, 0);
        for (int k = 0; k < copies; ++k) tsycoreSphere(1, -1, 1, 360, 0, nullptr, nullptr);
        tsycoreMatrixPop();
    }
    tsycoreSceneEnd();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    RenderStats const& stats = renderStats();
    std::printf("bench_frame: %d sphere(s) per side, 640 x 480, 4 x 4 samples\n", copies);
    std::printf("buckets %ld x %ld\n", (long)columns, (long)rows);
    std::printf("micropolygons %llu\n", (unsigned long long)stats.micropolygons);
    std::printf("samples %llu\n", (unsigned long long)stats.samples);
    std::printf("grids %llu, seams %llu\n", (unsigned long long)stats.grids, (unsigned long long)stats.seams);
    std::printf("seconds %.3f\n", seconds);
    tsycoreEnd();
    return 0;
}
