// Polygon mesh benchmark.
//
//   bench_mesh render FILE.tsy   renders the scene as tsyrun does (the same
//       reader and native interface) and prints the work it took: pieces,
//       grids, micropolygons, peak grids alive, seconds
//   bench_mesh split N           builds a height-field mesh of about N
//       quadrilaterals through the core and times its split into faces
//       alone (the pieces are counted and dropped)
//
// Peak memory is the process's: tools/bench.sh measures it around this
// program. The scenes come from bench/make_mesh.py.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/token.h"
#include "core/geometry/polygon.h"
#include "core/render/scene.h"
#include "core/state/tsycore.h"
#include "interfaces/render/include/tsy.h"
#include "readers/tsyrun/tsyreader.h"

namespace {

double since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int render(char const* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) {
    std::fprintf(stderr, "bench_mesh: cannot open %s\n", path);
    return 1;
  }
  auto const start = std::chrono::steady_clock::now();
  tsyBegin();
  {
    ByteInput input(file);
    TsyReader reader(input, path);
    reader.parseAll();
  }
  double const seconds = since(start);
  std::fclose(file);
  RenderStats const& stats = renderStats();
  std::printf("pieces %llu\n", static_cast<unsigned long long>(stats.pieces));
  std::printf("grids %llu\n", static_cast<unsigned long long>(stats.grids));
  std::printf("micropolygons %llu\n", static_cast<unsigned long long>(stats.micropolygons));
  std::printf("peak grids %llu\n", static_cast<unsigned long long>(stats.peakGrids));
  std::printf("seconds %.3f\n", seconds);
  tsyEnd();
  return 0;
}

long gPieces = 0;
void countPiece(Primitive* piece, void*) {
  ++gPieces;
  delete piece;
}

int split(long n) {
  TsyLong const ny = std::max(1L, std::lround(std::sqrt(n * 3.0 / 4)));
  TsyLong const nx = std::max(1L, std::lround(static_cast<double>(n) / ny));
  TsyLong const faces = nx * ny;
  std::vector<double> points, normals, planes;
  std::vector<TsyLong> counts(static_cast<size_t>(faces), 4), indices;
  for (TsyLong j = 0; j <= ny; ++j)
    for (TsyLong i = 0; i <= nx; ++i) {
      double const x = static_cast<double>(i) / nx, y = static_cast<double>(j) / ny;
      points.insert(points.end(), {x, y, 0.1 * std::sin(6 * x) * std::cos(4 * y)});
      normals.insert(normals.end(), {0, 0, -1});
    }
  for (TsyLong j = 0; j < ny; ++j)
    for (TsyLong i = 0; i < nx; ++i) {
      TsyLong const a = j * (nx + 1) + i;
      indices.insert(indices.end(), {a, a + 1, a + nx + 2, a + nx + 1});
      planes.insert(planes.end(), {0, 0, -1});
    }
  tsycoreBegin();
  tsycoreHider(0);  // nothing is rendered, no image written
  tsycoreSceneBegin();
  unsigned tokens[3] = {kTokPoint, kTokNormal, kTokPlane};
  void* values[3] = {points.data(), normals.data(), planes.data()};
  auto const made = std::chrono::steady_clock::now();
  PolygonMesh* mesh = new PolygonMesh(faces, counts.data(), indices.data(), 3, tokens, values);
  double const build = since(made);
  setPieceSink(countPiece, nullptr);
  auto const start = std::chrono::steady_clock::now();
  mesh->split();
  double const seconds = since(start);
  setPieceSink(nullptr, nullptr);
  delete mesh;
  std::printf("faces %ld pieces %ld build %.3f s split %.3f s (%.0f ns per face)\n",
              static_cast<long>(faces), gPieces, build, seconds, seconds * 1e9 / faces);
  tsycoreSceneEnd();
  tsycoreEnd();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "render") == 0) return render(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "split") == 0) return split(std::atol(argv[2]));
  std::fprintf(stderr, "usage: bench_mesh render FILE.tsy | bench_mesh split N\n");
  return 2;
}
