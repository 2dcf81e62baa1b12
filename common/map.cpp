// Map lookups and the settings of the map code.
//
// Map files are not read yet: Map::open finds no file for any name, so every
// lookup behaves as for a map that is not found. Each name is reported once,
// at its first lookup, and then kept in the list of requested maps, marked
// bad, so that later lookups of it quietly give the missing value.
#include "common/map.h"

#include <cstring>
#include <new>

#include "common/enums.h"
#include "common/error.h"
#include "common/point.h"

namespace {

// The strip cache the library starts with: 128 empty lines.
constexpr TsyLong kInitialCacheLines = 128;
CacheLine gInitialCache[kInitialCacheLines];

// The lines of a cache hold decoded strips; frees them and, unless it is the
// initial static array, the array itself.
void freeCache(CacheLine* cache, TsyLong lines) {
  if (!cache) return;
  for (TsyLong i = 0; i < lines; ++i) {
    delete[] cache[i].data;
    cache[i].data = nullptr;
    cache[i].map = nullptr;
  }
  if (cache != gInitialCache) delete[] cache;
}

}  // namespace

char const* Map::fMapPath = ".:$(TSYROOT)/textures";
double Map::fBias0 = 0.003;
double Map::fBias1 = 0.004;
CacheLine* Map::fCache = gInitialCache;
TsyLong Map::fNCacheLines = kInitialCacheLines;
Map* Map::fFileList = nullptr;

Map::Map(char const* name) : fName(nullptr), fKind(0), fBad(0), fNext(nullptr) {
  if (!name) name = "";
  size_t n = std::strlen(name);
  fName = new char[n + 1];
  std::memcpy(fName, name, n + 1);
}

Map::~Map() { delete[] fName; }

Map* Map::open(char const* name) {
  if (!name || !*name) return nullptr;
  // No map file is read yet, so no name leads to a usable map.
  error(0, kSeverityError, "%s: map file not found", name);
  return nullptr;
}

Map* Map::find(char const* name) {
  if (!name) name = "";
  for (Map* m = fFileList; m; m = m->fNext)
    if (std::strcmp(m->fName, name) == 0) return m->fBad ? nullptr : m;

  Map* m = open(name);
  if (!m) {
    // Listed as bad so that the name is reported only at its first lookup.
    // Out of memory here only means that the name may be reported again.
    try {
      m = new Map(name);
    } catch (std::bad_alloc const&) {
      return nullptr;
    }
    m->fBad = 1;
  }
  m->fNext = fFileList;
  fFileList = m;
  return m->fBad ? nullptr : m;
}

void Map::mapPath(char const* path) { fMapPath = path; }

void Map::shadowBias(double b0, double b1) {
  fBias0 = b0;
  fBias1 = b1;
}

void Map::resizeCache(TsyLong kilobytes) {
  freeCache(fCache, fNCacheLines);
  fCache = nullptr;
  fNCacheLines = 0;
  TsyLong lines = kilobytes / 8;
  if (lines <= 0) return;
  CacheLine* cache = new (std::nothrow) CacheLine[lines];
  if (!cache) return;  // out of memory: the lookups run without a cache
  for (TsyLong i = 0; i < lines; ++i) cache[i] = CacheLine{nullptr, 0, 0, nullptr};
  fCache = cache;
  fNCacheLines = lines;
}

// Every lookup below first asks Map::find for the map, which reports a name
// that cannot be used at its first lookup. While no map file is read, find
// gives null for every name and each lookup gives its kind's missing value.

double texture(char const* name, double, double, double, double, double, double, double,
               double) {
  Map::find(name);
  return 0.0;
}

Color texturec(char const* name, double, double, double, double, double, double, double,
               double) {
  Map::find(name);
  return Color(1.0, 1.0, 1.0);
}

Color environment(char const* name, Point const&, Point const&, Point const&, Point const&) {
  Map::find(name);
  return Color(0.0, 0.0, 0.0);
}

Point bump(char const* name, Point const&, Point const&, Point const&, double, double, double,
           double, double, double, double, double) {
  Map::find(name);
  return Point(0.0, 0.0, 0.0);
}

double shadow(char const* name, Point const&, Point const&, Point const&, Point const&) {
  Map::find(name);
  return 0.0;
}
