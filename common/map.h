// Texture, environment, bump and shadow map lookups, and the process-wide
// settings of the map code (search path, shadow bias, strip cache).
//
// Map files are not read yet: every lookup behaves as for a map that is not
// found. A name is reported once, at its first lookup, with
// "<name>: map file not found" (an empty or null name quietly), and every
// lookup gives the missing value of its kind: 0 for texture and shadow,
// white for texturec, black for environment, (0, 0, 0) for bump. Reading the
// map files (levels, filtering, strips) comes with the map files themselves.
#ifndef TSY_COMMON_MAP_H
#define TSY_COMMON_MAP_H

#include <cstdint>

#include "common/platform.h"

class Point;
class Color;
class Map;

// One line of the strip cache: one decoded strip of one directory of a map.
struct CacheLine {
  Map* map;               // not owned
  uint16_t dir;
  uint32_t strip;
  unsigned char* data;    // owned; null when the line is empty
};

// A map file as the lookups know it. One object exists per requested name;
// names that cannot be used are kept too, marked bad, so that they are
// reported only once.
class Map {
 public:
  explicit Map(char const* name);
  virtual ~Map();

  Map(Map const&) = delete;
  Map& operator=(Map const&) = delete;

  char const* name() const { return fName; }
  bool bad() const { return fBad != 0; }
  int16_t kind() const { return fKind; }

  // The listed map of that name, or null when it cannot be used. A name not
  // listed yet is opened; when that fails, a bad map of the name is listed.
  static Map* find(char const* name);
  // Opens a map file; null on any failure (reported, except for an empty
  // or null name).
  static Map* open(char const* name);

  // Replaces the search path (the pointer is kept, not the text).
  static void mapPath(char const* path);
  // Sets the shadow bias range.
  static void shadowBias(double b0, double b1);
  // Frees every cache line with its data and makes kilobytes / 8 empty lines,
  // or no cache when that is 0 or less.
  static void resizeCache(TsyLong kilobytes);

  static char const* fMapPath;   // ".:$(TSYROOT)/textures" at start
  static double fBias0;          // 0.003 at start
  static double fBias1;          // 0.004 at start
  static CacheLine* fCache;      // 128 empty lines at start; null: no cache
  static TsyLong fNCacheLines;   // 128 at start
  static Map* fFileList;         // every map requested so far, newest first

 protected:
  char* fName;      // owned copy of the requested name
  int16_t fKind;    // 0 none, 1 texture, 2 sphere, 3 cube, 4 shadow
  int16_t fBad;     // set when the file cannot be used
  Map* fNext;       // next older entry of fFileList
};

// Lookups over the four corners of the shaded area, in the order
// (0, 0), (1, 0), (0, 1), (1, 1).
double texture(char const* name, double s0, double t0, double s1, double t1,
               double s2, double t2, double s3, double t3);
Color texturec(char const* name, double s0, double t0, double s1, double t1,
               double s2, double t2, double s3, double t3);
Color environment(char const* name, Point const& D0, Point const& D1,
                  Point const& D2, Point const& D3);
Point bump(char const* name, Point const& N, Point const& dPdu,
           Point const& dPdv, double s0, double t0, double s1, double t1,
           double s2, double t2, double s3, double t3);
double shadow(char const* name, Point const& P0, Point const& P1,
              Point const& P2, Point const& P3);

#endif
