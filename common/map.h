// Texture, environment, bump and shadow maps: the map files (TIFF, one
// directory per pyramid level and cube face, the kind, level pattern and
// wrap modes named by the ImageDescription of the first directory), their
// making from TIFF pictures and depth images, and their lookups.
//
// Ownership: the map requests of the core make a map object named after the
// output file, call its make() and delete it. Lookups find maps by name in
// a process-wide list (Map::fFileList): a name is opened once, at its first
// lookup, along the search path, and stays listed (also when it cannot be
// used, marked bad, so that it is reported once) until a file of that name
// is written again (Map::forget), which drops the entry so that the next
// lookup opens the new file. Decoded strips live in the strip cache
// (Map::fCache), which the list's maps share; a line never owns its map.
#ifndef TSY_COMMON_MAP_H
#define TSY_COMMON_MAP_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/matrix.h"
#include "common/platform.h"
#include "common/token.h"

class Point;
class Color;
class Map;
class ParmList;

// libtiff's file handle (declared here so that users of maps need not
// include libtiff).
typedef struct tiff TIFF;

enum MapKind : int16_t { kMapNone = 0, kMapTexture = 1, kMapSphere = 2, kMapCube = 3, kMapShadow = 4 };

// One line of the strip cache: one decoded strip of one directory of a map.
struct CacheLine {
  Map* map;               // not owned
  uint16_t dir;
  uint32_t strip;
  unsigned char* data;    // owned; null when the line is empty
  size_t size;            // bytes at data
  uint64_t used;          // when the line was last used (replacement order)
};

// One TIFF directory of a map: one level of one face.
struct Subfile {
  uint32_t width = 0;
  uint32_t length = 0;
  uint32_t rowsPerStrip = 0;
  // Kept at opening, so that reading a strip needs no directory switch:
  // where each strip lies and how long it is, and whether it is stored as
  // is (read straight from the file) or compressed (decoded by libtiff).
  uint64_t scanline = 0;  // bytes of one row
  bool raw = false;
  std::vector<uint64_t> offsets;
  std::vector<uint64_t> counts;
};

class Map {
 public:
  explicit Map(char const* name);
  virtual ~Map();

  Map(Map const&) = delete;
  Map& operator=(Map const&) = delete;

  char const* name() const { return fName; }
  bool bad() const { return fBad != 0; }
  int16_t kind() const { return fKind; }

  // ---- Lookups ----

  // The listed map of that name, or null when it cannot be used. A name not
  // listed yet is opened; when that fails, a bad map of the name is listed.
  static Map* find(char const* name);
  // Opens a map file found along the search path; null on any failure
  // (reported, except for an empty or null name).
  static Map* open(char const* name);
  // Drops the entry of a file that is about to be written under that name
  // (or whose file was found at that path): its file is closed, its cache
  // lines freed and the object deleted, so that the next lookup opens the
  // file anew.
  static void forget(char const* name);

  // Replaces the search path (a copy of the text is kept): directories
  // separated by ':', "$(NAME)" standing for the environment variable NAME
  // (a directory naming an unset variable is skipped).
  static void mapPath(char const* path);
  // Sets the shadow bias range.
  static void shadowBias(double b0, double b1);
  // Frees every cache line with its data and makes kilobytes / 8 empty lines,
  // or no cache when that is 0 or less.
  static void resizeCache(TsyLong kilobytes);
  // Strips decoded from files since the process started (cache misses and
  // uncached reads).
  static uint64_t stripReads() { return fStripReads; }

  // Filters the map over the four corners (s0, t0) .. (s3, t3), in the order
  // (0, 0), (1, 0), (0, 1), (1, 1) of the shaded area: bilinear within the
  // level(s) that fit the footprint, blended between two levels. The first
  // sample (filter) or the first three (filterc); a bad map gives 0 or white.
  virtual double filter(double s0, double t0, double s1, double t1, double s2, double t2,
                        double s3, double t3);
  virtual Color filterc(double s0, double t0, double s1, double t1, double s2, double t2,
                        double s3, double t3);
  // Chooses fLevelA, fLevelB, fBlend and fBlendFraction for a footprint of
  // ds by dt.
  virtual void selectSubfiles(double ds, double dt);

  // Texel (row, column) of directory dir, wrapped by the map's wrap modes:
  // the first sample (sample) or the first three (samplec), 8 bits read
  // as byte / 255, 16 bits as value / 65535, 32 bits as a float. Outside
  // under black wrap: 0 or black; a strip that cannot be read: 0 or white.
  double sample(unsigned dir, int64_t row, int64_t column);
  Color samplec(unsigned dir, int64_t row, int64_t column);
  // Follows a change of camera since the map's matrices were derived
  // (environment and shadow maps).
  void follow() { followCamera(); }

  // Level choice for a footprint asking x texels of level 0 per texel:
  // coarser level a, finer level b = a - 1 and the weight f of b, with a
  // capped at log2 of the side `side` and f within [0, 1]; a = b, f = 0
  // when no reduction is possible.
  static void selectLevel(double x, double side, unsigned& a, unsigned& b, double& f);
  // Levels for a wanted resolution (rs, rt) in the directories of one face
  // starting at first.
  void dimToSubfiles(double rs, double rt, unsigned first);

  // ---- Making ----

  // Binds the map parameters (tokens 50-57) into parms and applies the
  // uniform values of the request's list.
  void override(ParmList& parms, TsyLong n, unsigned const* tokens, void* const* values);
  // Converts one picture raster (w by h RGBA words, rows bottom to top, as
  // libtiff's RGBA reader gives them) into the levels of one face, the
  // first carrying Software and the description `kind` followed by the
  // pattern and wrap words. 1 on success.
  short cvtFile(uint32_t const* raster, uint32_t w, uint32_t h, TIFF* out, char const* kind);
  // Centres the w by h raster src in the zeroed W by H raster dst.
  static void padRaster(uint32_t W, uint32_t H, uint32_t* dst, uint32_t w, uint32_t h,
                        uint32_t const* src);
  // Writes one level of w' by h' resampled from the W by H raster: its tags
  // and strips. 1 on success.
  short cvtRaster(TIFF* out, uint32_t const* raster, uint32_t W, uint32_t H, uint32_t w,
                  uint32_t h);
  // Resamples n rows of a w' by h' level, starting at row `row` from the
  // top, into 8-bit RGB texels at buffer.
  void cvtStrip(uint32_t w, uint32_t h, uint32_t row, uint32_t n, unsigned char* buffer,
                uint32_t W, uint32_t H, uint32_t const* raster);
  // Sets the resampling filter widths of making.
  static void filterWidth(double h, double v) {
    fHFiltWidth = h;
    fVFiltWidth = v;
  }

  static TsyLong wrapEnum(char const* word);
  static TsyLong patternEnum(char const* word);
  static char const* wrapstring(TsyLong code);
  static char const* patternstring(TsyLong code);
  // Directories of one face of a level-0 size w by h under a pattern.
  static uint32_t levelCount(TsyLong pattern, uint32_t w, uint32_t h);

  static char const* fMapPath;   // ".:$(TSYROOT)/textures" at start
  static double fBias0;          // 0.003 at start
  static double fBias1;          // 0.004 at start
  static CacheLine* fCache;      // 128 empty lines at start; null: no cache
  static TsyLong fNCacheLines;   // 128 at start
  static Map* fFileList;         // every map requested so far, newest first
  static double fHFiltWidth;     // 2 at start
  static double fVFiltWidth;     // 2 at start

 protected:
  // Reads the kind's own words of the description from words[at], moving
  // at past them; false when they do not parse.
  virtual bool parseSpecific(std::vector<char*> const& words, size_t& at);
  // Follows a change of camera (environment and shadow maps).
  virtual void followCamera() {}
  // The pattern word and the two wrap words.
  bool parseCommon(std::vector<char*> const& words, size_t& at);
  // Number of directories the map needs (all faces).
  virtual uint32_t directoryCount() const;
  // The sample stored at p.
  double readSample(unsigned char const* p) const;
  // Strip k of directory dir (from the cache, or read for this access into
  // *scratch), with its size; null when none.
  unsigned char const* strip(unsigned dir, uint32_t k, size_t* size, unsigned char** scratch);
  // The bytes of a wrapped texel, checked against its strip; null with
  // *state 1 (outside under black wrap) or 2 (no data).
  unsigned char const* texel(unsigned dir, int64_t row, int64_t column, unsigned bytes,
                             unsigned char** scratch, int* state);
  // Reads the level table after the description's words; false when the
  // file breaks a promise of its tags.
  bool readLayout(std::vector<char*> const& words);
  // Marks the map bad: its lines freed, its file closed.
  void markBad();
  // Decodes one strip into a new buffer; null on failure.
  unsigned char* readStrip(unsigned dir, uint32_t strip, size_t* size);
  // Frees the cache lines of this map.
  void dropLines();
  // Makes a resolved path of the found file name.
  void setPath(char const* path);
  // One bilinear lookup in directory dir at (s, t).
  double lookup(unsigned dir, double s, double t);
  Color lookupc(unsigned dir, double s, double t);

 public:
  std::vector<Subfile> fSubfiles;  // level table, one entry per directory
  uint16_t fLevelA, fLevelB;
  int16_t fBlend;
  double fBlendFraction;
  char* fName;          // owned copy of the requested name
  TIFF* fTiff;          // open file while the map is in use
  int16_t fKind;        // MapKind
  TsyLong fSWrap, fTWrap;
  String fChannels;
  TsyLong fTexDepth;
  TsyLong fPattern;
  TsyLong fFilter;
  double fSWidth, fTWidth;
  int16_t fBad;         // set when the file cannot be used
  uint16_t fSamplesPerPixel, fBitsPerSample;

 protected:
  Map* fNext;           // next older entry of fFileList
  char* fPath;          // owned: the file found along the search path
  uint32_t fNameHash;   // hashName(fName), for the cache
  uint16_t fSampleOffset;  // bytes from a texel's start to the sample read by sample()
  bool fSwab;           // raw strips hold 16/32-bit samples in the other byte order
  bool fFloat = false;  // 32-bit samples are floats
  int fFd;              // the file's descriptor, for raw strip reads
  int fCurrentDir;      // directory libtiff has selected
  TsyLong fLastLine;    // cache line of the last texel read, or -1
  TsyLong fPrevLine;    // the line read before it, or -1
  Matrix fSeenWorldToCamera;  // the camera the derived matrices follow

  static uint64_t fStripReads;
};

// A texture (also bump) map.
class TextureMap : public Map {
 public:
  explicit TextureMap(char const* name);
  // Makes the texture map file fName from the picture file input.
  void make(char const* input, TsyLong n, unsigned const* tokens, void* const* values);
  // The same with the kind word `kind` (texture or sphere).
  static void makeKind(Map& map, char const* kind, char const* input, TsyLong n,
                       unsigned const* tokens, void* const* values);
};

// The base of the environment maps: directions are carried into world space
// by fCameraToWorld, the inverse of the camera at the lookup.
class EnvMap : public Map {
 public:
  explicit EnvMap(char const* name);
  // The face of four directions (cube maps).
  virtual void selectFace(Point const& D0, Point const& D1, Point const& D2, Point const& D3);
  // Map coordinates of a world-space direction.
  virtual void dirToCoords(Point const& D, double& s, double& t) = 0;

  Matrix fCameraToWorld;

 protected:
  bool parseSpecific(std::vector<char*> const& words, size_t& at) override;
  void followCamera() override;
};

// A latitude-longitude environment map.
class SphereEnvMap : public EnvMap {
 public:
  explicit SphereEnvMap(char const* name);
  void make(char const* input, TsyLong n, unsigned const* tokens, void* const* values);
  void dirToCoords(Point const& D, double& s, double& t) override;
};

// A cube environment map: six faces of fov degrees, +x, -x, +y, -y, +z, -z.
class CubeEnvMap : public EnvMap {
 public:
  explicit CubeEnvMap(char const* name);
  void make(char const* px, char const* nx, char const* py, char const* ny, char const* pz,
            char const* nz, TsyLong n, unsigned const* tokens, void* const* values);
  void selectSubfiles(double ds, double dt) override;
  void selectFace(Point const& D0, Point const& D1, Point const& D2, Point const& D3) override;
  void dirToCoords(Point const& D, double& s, double& t) override;

  double fFov;
  double fInvTanHalfFov;
  uint16_t fFace;

 protected:
  bool parseSpecific(std::vector<char*> const& words, size_t& at) override;
  uint32_t directoryCount() const override;
};

// A shadow map: depths seen by a shadow camera, with that camera's matrices
// and clipping distances. A depth image written by the renderer is one.
class ShadowMap : public Map {
 public:
  explicit ShadowMap(char const* name);
  // Makes the shadow map file fName from the depth image zfile.
  void make(char const* zfile, TsyLong n, unsigned const* tokens, void* const* values);
  // Fraction of 16 jittered samples over the corners (camera space) that
  // lie behind the stored depths.
  double percentCloser(Point const& P0, Point const& P1, Point const& P2, Point const& P3);

  Matrix fCameraToShadow;
  Matrix fShadowToRaster;
  double fNear, fFar;
  Matrix fWorldToShadow;  // the first matrix of the description
  Matrix fCameraToRaster; // fCameraToShadow times fShadowToRaster

 protected:
  bool parseSpecific(std::vector<char*> const& words, size_t& at) override;
  void followCamera() override;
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
