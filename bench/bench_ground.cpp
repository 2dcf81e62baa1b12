// Large-primitive benchmark: renders one huge primitive through the core's
// flat functions and prints the work it took (pieces, grids, micropolygons,
// micropolygon-bucket visits, peak grids alive) beside the seconds spent.
//
//   bench_ground ground R [output.tif]   the ground plane: 640 x 480,
//       perspective 40, a distant light shining straight down, a plastic disk of radius R lying
//       1 unit below the eye, centred 5 units in front of it
//   bench_ground ortho R [output.tif]    a 16 x 16 orthographic view of a
//       constant disk of radius R centred on the view
//
// Both at 4 x 4 samples and shading rate 1. Peak memory is the process's:
// tools/bench.sh measures it around this program and around tsyrun.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/enums.h"
#include "common/token.h"
#include "core/render/scene.h"
#include "core/state/tsycore.h"

int main(int argc, char** argv) {
    if (argc < 3 || (std::strcmp(argv[1], "ground") != 0 && std::strcmp(argv[1], "ortho") != 0)) {
        std::fprintf(stderr, "usage: bench_ground ground|ortho R [output.tif]\n");
        return 2;
    }
    bool const ground = std::strcmp(argv[1], "ground") == 0;
    double const radius = std::atof(argv[2]);
    std::string file = argc > 3 ? argv[3] : "bench_ground.tif";

    auto start = std::chrono::steady_clock::now();
    tsycoreBegin();
    tsycoreOutputFile(kOutputTiff, file.c_str());
    tsycoreSampleUniform(4, 4);
    tsycoreShadingRate(1);
    if (ground) {
        tsycoreRasterViewport(640, 480);
        tsycoreViewPerspective(40);
        tsycoreSceneBegin();
        double from[3] = {0, 1, 0};  // straight down onto the plane
        double to[3] = {0, 0, 0};
        unsigned tokens[2] = {kTokFrom, kTokTo};
        void* values[2] = {from, to};
        tsycoreLightSource(kTokDistant, 2, tokens, values);
        tsycoreTranslate(0, -1, 5);
        tsycoreRotate(-90, 1, 0, 0);
        tsycoreSurface(kTokPlastic, 0, nullptr, nullptr);
    } else {
        tsycoreRasterViewport(16, 16);
        tsycoreViewOrthographic();
        tsycoreSceneBegin();
        tsycoreTranslate(0, 0, 5);
        tsycoreSurface(kTokConstant, 0, nullptr, nullptr);
    }
    tsycoreDisk(0, radius, 360, 0, nullptr, nullptr);
    tsycoreSceneEnd();
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    RenderStats const& stats = renderStats();
    std::printf("bench_ground: %s R = %g\n", ground ? "ground plane" : "orthographic disk", radius);
    std::printf("pieces %llu\n", (unsigned long long)stats.pieces);
    std::printf("grids %llu\n", (unsigned long long)stats.grids);
    std::printf("micropolygons %llu\n", (unsigned long long)stats.micropolygons);
    std::printf("visits %llu\n", (unsigned long long)stats.visits);
    std::printf("seams %llu\n", (unsigned long long)stats.seams);
    std::printf("peak grids %llu\n", (unsigned long long)stats.peakGrids);
    std::printf("seconds %.3f\n", seconds);
    tsycoreEnd();
    return 0;
}
