// Renders a .tsy scene through the reader and the core, as tsyrun does, and
// prints the work done beside the time: pieces taken from the buckets,
// grids and micropolygons diced, micropolygon-bucket visits, seam strips,
// peak grids alive, samples placed, seconds.
//
//   bench_tsy scene.tsy
#include <chrono>
#include <cstdio>

#include "core/render/scene.h"
#include "interfaces/render/include/tsy.h"
#include "readers/tsyrun/tsyreader.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_tsy scene.tsy\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "r");
    if (!file) {
        std::fprintf(stderr, "Cannot open %s for input\n", argv[1]);
        return 1;
    }
    auto start = std::chrono::steady_clock::now();
    tsyBegin();
    {
        ByteInput input(file);
        TsyReader reader(input, argv[1]);
        reader.parseAll();
    }
    std::fclose(file);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    RenderStats const& stats = renderStats();
    std::printf("pieces %llu\n", (unsigned long long)stats.pieces);
    std::printf("grids %llu\n", (unsigned long long)stats.grids);
    std::printf("micropolygons %llu\n", (unsigned long long)stats.micropolygons);
    std::printf("visits %llu\n", (unsigned long long)stats.visits);
    std::printf("seams %llu\n", (unsigned long long)stats.seams);
    std::printf("peak grids %llu\n", (unsigned long long)stats.peakGrids);
    std::printf("samples %llu\n", (unsigned long long)stats.samples);
    std::printf("seconds %.3f\n", seconds);
    tsyEnd();
    return 0;
}
