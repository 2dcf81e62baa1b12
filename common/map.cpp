// Map lookups: finding and opening map files, level choice, filtering,
// texel access through the strip cache, environment coordinates, bump and
// percentage-closer shadows.
#include "common/map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/enums.h"
#include "common/error.h"
#include "common/mathfn.h"
#include "common/point.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The strip cache the library starts with: 128 empty lines.
constexpr TsyLong kInitialCacheLines = 128;
// Static storage for the first cache, so the library can cache before resizeCache is called.
// freeCache compares against this array, because it must not be passed to delete[].
CacheLine gInitialCache[kInitialCacheLines];
// Lines of one hash share a set of this many ways, replaced least recently
// used first.
constexpr TsyLong kWays = 4;
// The largest strip a map may ask to decode.
constexpr uint64_t kMaxStripBytes = uint64_t(64) << 20;
// Clock for the replacement order: a line takes the next value when it is filled or found by the
// search of its set, so a smaller stamp means an older use.
uint64_t gUseClock = 0;

// The search path text (Map::fMapPath points into it once set).
std::string& mapPathText() {
  static std::string text;
  return text;
}

// Frees the strips and then the array itself, unless it is the static one. The lines are reset so
// that the static array stays usable and holds no dangling pointers; the maps they name are not
// owned here.
void freeCache(CacheLine* cache, TsyLong lines) {
  if (!cache) return;
  for (TsyLong i = 0; i < lines; ++i) {
    delete[] cache[i].data;
    cache[i] = CacheLine{nullptr, 0, 0, nullptr, 0, 0};
  }
  if (cache != gInitialCache) delete[] cache;
}

// Folds the top four bits back into bits 4 to 7 and clears them, so the result stays below 2^28
// and can be shifted by 4 again without losing bits. For example 0x12345678 has g = 0x10000000 and
// becomes 0x02345668.
inline uint32_t fold(uint32_t h) {
  uint32_t g = h & 0xF0000000u;
  if (g) h = h ^ (g >> 24) ^ g;
  return h;
}

// The name hash continued with the directory and the strip.
inline uint32_t cacheHash(uint32_t nameHash, unsigned dir, uint32_t strip) {
  uint32_t h = fold((nameHash << 4) + dir);
  return fold((h << 4) + strip);
}

bool isFile(std::string const& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directories of the search path: "$(NAME)" replaced by the variable's
// value; a directory naming an unset variable is left out.
std::vector<std::string> searchDirectories(char const* path) {
  // The text is split at colons before variables are replaced, so a colon inside a variable's
  // value does not start a new directory. With TSYROOT=/opt/tsy, ".:$(TSYROOT)/textures" gives "."
  // and "/opt/tsy/textures"; with TSYROOT unset it gives just ".".
  std::vector<std::string> dirs;
  std::string p = path ? path : "";
  size_t start = 0;
  for (;;) {
    size_t end = p.find(':', start);
    std::string entry = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string dir;
    bool skip = false;
    for (size_t i = 0; i < entry.size();) {
      if (entry.compare(i, 2, "$(") == 0) {
        size_t close = entry.find(')', i + 2);
        // A "$(" without its closing parenthesis falls through and is copied as plain text. A
        // replaced value is not scanned again for variables.
        if (close != std::string::npos) {
          std::string name = entry.substr(i + 2, close - i - 2);
          char const* value = std::getenv(name.c_str());
          if (!value) {
            skip = true;
            break;
          }
          dir += value;
          i = close + 1;
          continue;
        }
      }
      dir += entry[i++];
    }
    // Empty entries, as in "a::b", are dropped here, and locate relies on that when it calls
    // back() on each directory.
    if (!skip && !dir.empty()) dirs.push_back(dir);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return dirs;
}

// The file a map name stands for: an absolute name as is; a relative one in
// the working directory, then in each directory of the path. Empty: none.
std::string locate(char const* name) {
  if (name[0] == '/') return isFile(name) ? std::string(name) : std::string();
  if (isFile(name)) return name;
  for (std::string const& dir : searchDirectories(Map::fMapPath)) {
    std::string p = dir;
    if (p.back() != '/') p += '/';
    p += name;
    if (isFile(p)) return p;
  }
  return std::string();
}

// Splits the text at blanks into words (pointers into text).
std::vector<char*> splitWords(char* text) {
  // The blanks in text are overwritten with zeros, so the caller must pass a writable buffer and
  // keep it alive as long as the words are in use.
  std::vector<char*> words;
  for (char* p = text; *p;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') *p++ = '\0';
    if (!*p) break;
    words.push_back(p);
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
  }
  return words;
}

bool parseNumber(std::vector<char*> const& words, size_t& at, double& v) {
  if (at >= words.size()) return false;
  char* end = nullptr;
  v = std::strtod(words[at], &end);
  // strtod returns 0 both for a real zero and for no conversion; the end pointer tells them apart.
  // The position moves on only after a success.
  if (v == 0 && end == words[at]) return false;
  ++at;
  return true;
}

bool parseMatrix(std::vector<char*> const& words, size_t& at, Matrix& m) {
  // Reads 16 words row by row. On failure m is partly overwritten and the position stays at the
  // word that failed, so a caller has to give up the whole parse, as ShadowMap::parseSpecific
  // does.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (!parseNumber(words, at, m.m[i][j])) return false;
  return true;
}

// Compares bits, not numbers. 0.0 and -0.0 count as different, which merely costs a recomputation,
// while a matrix holding NaN equals itself and is not recomputed at each lookup.
bool sameMatrix(Matrix const& a, Matrix const& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// The inverse of the camera matrix, or false when it is singular (quietly).
bool cameraToWorld(Matrix& out) {
  // The determinant is tested before invert is called, and the inversion works on a copy, so the
  // global camera stays as it is. As out is written on success alone, a caller keeps its former
  // matrix when the camera is singular.
  if (std::fabs(determinant(gWorldToCamera)) < 1e-300) return false;
  Matrix m = gWorldToCamera;
  if (!invert(&m)) return false;
  out = m;
  return true;
}

// Brings a texel index into 0 to n - 1 according to the wrap mode. The flag is set but not cleared
// here, so one flag can collect the result for both the row and the column.
inline int64_t wrapTexel(int64_t c, int64_t n, TsyLong wrap, bool& outside) {
  if (c >= 0 && c < n) return c;
  // The remainder of a negative number is negative or zero in C++, hence the second step: for c =
  // -1 and n = 4, -1 % 4 is -1, plus 4 is 3, and 3 % 4 is 3, the last texel.
  if (wrap == kWrapTile) return ((c % n) + n) % n;
  if (wrap == kWrapClamp) return c < 0 ? 0 : n - 1;
  outside = true;
  return 0;
}

// A coordinate made safe to floor into a 64-bit integer.
inline double bounded(double x) {
  if (!(x > -1e15)) return -1e15;  // also NaN
  // 1e15 is below 2^53, so a bounded coordinate and its neighbour one texel on are still exact in
  // a double and fit easily in 64 bits.
  if (x > 1e15) return 1e15;
  return x;
}

inline uint32_t log2Ceil(uint64_t v) {
  // Smallest n with 2^n >= v: 0 for v = 0 or 1, 3 for both 5 and 8. The caller passes a 32-bit
  // image width, well below the values at which the shift count would reach 64.
  uint32_t n = 0;
  while ((uint64_t(1) << n) < v) ++n;
  return n;
}

}  // namespace

char const* Map::fMapPath = ".:$(TSYROOT)/textures";
// The two ends of the shadow bias, as fractions of the point's depth from the shadow camera.
// percentCloser draws a value between them for each depth comparison.
double Map::fBias0 = 0.003;
double Map::fBias1 = 0.004;
CacheLine* Map::fCache = gInitialCache;
TsyLong Map::fNCacheLines = kInitialCacheLines;
// Head of the list of maps looked up so far, linked through fNext. It also holds names that failed
// to open, marked by fBad, so that they are not tried on disk at each lookup.
Map* Map::fFileList = nullptr;
uint64_t Map::fStripReads = 0;

Map::Map(char const* name)
    : fLevelA(0),
      fLevelB(0),
      fBlend(0),
      fBlendFraction(0),
      fName(nullptr),
      fTiff(nullptr),
      fKind(kMapNone),
      fSWrap(kWrapBlack),
      fTWrap(kWrapBlack),
      fChannels(""),
      fTexDepth(1),
      fPattern(kPatternDiagonal),
      fFilter(kFilterCatmullRom),
      fSWidth(3.0),
      fTWidth(3.0),
      fBad(0),
      fSamplesPerPixel(0),
      fBitsPerSample(0),
      fNext(nullptr),
      fPath(nullptr),
      fNameHash(0),
      fSampleOffset(0),
      fSwab(false),
      fFd(-1),
      fCurrentDir(0),
      fLastLine(-1),
      fPrevLine(-1) {
  if (!name) name = "";
  size_t n = std::strlen(name);
  fName = new char[n + 1];
  std::memcpy(fName, name, n + 1);
  // The hash is computed once here because strip uses it to choose a cache set, which can happen
  // for many texels.
  fNameHash = hashName(fName);
}

Map::~Map() {
  // The cache is shared by all maps and tells their lines apart by address. Lines left behind
  // would match a later map allocated at the same address and give it this map's texels.
  dropLines();
  if (fTiff) TIFFClose(fTiff);
  delete[] fName;
  delete[] fPath;
}

TextureMap::TextureMap(char const* name) : Map(name) { fKind = kMapTexture; }
EnvMap::EnvMap(char const* name) : Map(name) {}
SphereEnvMap::SphereEnvMap(char const* name) : EnvMap(name) { fKind = kMapSphere; }
// These starting values agree with each other: for 90 degrees the half angle is 45 degrees, whose
// tangent is 1.
CubeEnvMap::CubeEnvMap(char const* name) : EnvMap(name), fFov(90), fInvTanHalfFov(1), fFace(0) {
  fKind = kMapCube;
}
ShadowMap::ShadowMap(char const* name) : Map(name), fNear(0), fFar(1) { fKind = kMapShadow; }

// ---- Words ----

TsyLong Map::wrapEnum(char const* word) {
  // The result 0 means an unknown or null word; parseCommon turns it into a failure to open the
  // map.
  if (!word) return 0;
  if (!std::strcmp(word, "tile")) return kWrapTile;
  if (!std::strcmp(word, "clamp")) return kWrapClamp;
  if (!std::strcmp(word, "black")) return kWrapBlack;
  return 0;
}

TsyLong Map::patternEnum(char const* word) {
  if (!word) return 0;
  if (!std::strcmp(word, "single")) return kPatternSingle;
  if (!std::strcmp(word, "diagonal")) return kPatternDiagonal;
  if (!std::strcmp(word, "all")) return kPatternAll;
  return 0;
}

char const* Map::wrapstring(TsyLong code) {
  if (code == kWrapTile) return "tile";
  if (code == kWrapClamp) return "clamp";
  // An unknown code reads as "black", the wrap mode a new map starts with; patternstring likewise
  // falls back to the constructor's "diagonal".
  return "black";
}

char const* Map::patternstring(TsyLong code) {
  if (code == kPatternSingle) return "single";
  if (code == kPatternAll) return "all";
  return "diagonal";
}

// ---- Opening ----

bool Map::parseSpecific(std::vector<char*> const&, size_t&) { return true; }

bool Map::parseCommon(std::vector<char*> const& words, size_t& at) {
  // Takes exactly three words: pattern, wrap in s, wrap in t. The codes are stored even when one
  // is unknown, but then the false result makes open discard the map.
  if (at + 3 > words.size()) return false;
  fPattern = patternEnum(words[at]);
  fSWrap = wrapEnum(words[at + 1]);
  fTWrap = wrapEnum(words[at + 2]);
  at += 3;
  return fPattern && fSWrap && fTWrap;
}

bool EnvMap::parseSpecific(std::vector<char*> const&, size_t&) {
  // Environment maps add no words of their own here; what they need is the camera at opening time.
  // A singular camera makes the opening fail.
  if (!cameraToWorld(fCameraToWorld)) return false;
  fSeenWorldToCamera = gWorldToCamera;
  return true;
}

void EnvMap::followCamera() {
  if (sameMatrix(gWorldToCamera, fSeenWorldToCamera)) return;
  // With a singular camera the old matrix stays in use and the seen camera is not updated, so the
  // next call tries again.
  if (cameraToWorld(fCameraToWorld)) fSeenWorldToCamera = gWorldToCamera;
}

bool CubeEnvMap::parseSpecific(std::vector<char*> const& words, size_t& at) {
  double fov = 0;
  if (!parseNumber(words, at, fov) || fov == 0) return false;
  // The limits keep the half angle between 45 and 89.5 degrees, where the tangent is positive and
  // finite.
  if (fov < 90 || fov > 179) {
    error(11, kSeverityWarning, "clamping cube env FOV to [90, 179]");
    fov = fov < 90 ? 90 : 179;
  }
  fFov = fov;
  // fov * pi / 360 is half the angle in radians. 90 degrees gives 1 and 120 degrees gives about
  // 0.577, so a wider view shrinks the coordinates towards the centre of the face.
  fInvTanHalfFov = 1 / std::tan(fov * kPi / 360);
  return EnvMap::parseSpecific(words, at);
}

bool ShadowMap::parseSpecific(std::vector<char*> const& words, size_t& at) {
  Matrix toWorld;
  if (!cameraToWorld(toWorld)) return false;
  if (!parseMatrix(words, at, fWorldToShadow) || !parseMatrix(words, at, fShadowToRaster))
    return false;
  if (!parseNumber(words, at, fNear) || !parseNumber(words, at, fFar)) return false;
  // Points are row vectors multiplied from the left, so the leftmost matrix applies first: camera
  // to world, then world to shadow camera, then to raster.
  fCameraToShadow = toWorld * fWorldToShadow;
  fCameraToRaster = fCameraToShadow * fShadowToRaster;
  fSeenWorldToCamera = gWorldToCamera;
  return true;
}

void ShadowMap::followCamera() {
  if (sameMatrix(gWorldToCamera, fSeenWorldToCamera)) return;
  Matrix toWorld;
  // Returning before anything is written keeps the two derived matrices consistent with each other
  // and with the camera they were made for.
  if (!cameraToWorld(toWorld)) return;
  fCameraToShadow = toWorld * fWorldToShadow;
  fCameraToRaster = fCameraToShadow * fShadowToRaster;
  fSeenWorldToCamera = gWorldToCamera;
}

uint32_t Map::directoryCount() const {
  // Before any directory is known a 1 by 1 image stands in. readLayout puts in a provisional first
  // level so that this count comes from the real size.
  return levelCount(fPattern, fSubfiles.empty() ? 1 : fSubfiles[0].width,
                    fSubfiles.empty() ? 1 : fSubfiles[0].length);
}

// The levels of each face are stored together, so face f starts at f times the count of one face;
// selectSubfiles uses the same arithmetic.
uint32_t CubeEnvMap::directoryCount() const { return 6 * Map::directoryCount(); }

void Map::setPath(char const* path) {
  // The old text is freed before the new one is read, so path must not point into fPath.
  delete[] fPath;
  size_t n = std::strlen(path);
  fPath = new char[n + 1];
  std::memcpy(fPath, path, n + 1);
}

Map* Map::open(char const* name) {
  if (!name || !*name) return nullptr;
  setenv("MAP_PATH", fMapPath ? fMapPath : "", 1);
  std::string path = locate(name);
  if (path.empty()) {
    error(0, kSeverityError, "%s: map file not found", name);
    return nullptr;
  }
  // The "m" turns off libtiff's memory mapping. If the open fails the function returns without a
  // message of its own.
  TIFF* tif = TIFFOpen(path.c_str(), "rm");
  if (!tif) return nullptr;

  Map* map = nullptr;
  bool ok = false;
  char* description = nullptr;
  std::string text;
  if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
    text = description;
  // The words are cut in place, so the description is copied into a writable, zero-terminated
  // buffer instead of changing text that libtiff owns.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  std::vector<char*> words = splitWords(buffer.data());
  if (!words.empty()) {
    char const* kind = words[0];
    try {
      if (!std::strcmp(kind, "texture"))
        map = new TextureMap(name);
      else if (!std::strcmp(kind, "sphere"))
        map = new SphereEnvMap(name);
      else if (!std::strcmp(kind, "cube"))
        map = new CubeEnvMap(name);
      else if (!std::strcmp(kind, "shadow"))
        map = new ShadowMap(name);
    } catch (std::bad_alloc const&) {
      map = nullptr;
    }
  }
  if (map) {
    // The map now owns the file. Clearing tif makes sure that the failure path below closes it
    // once: through the map's destructor if there is a map, directly otherwise.
    map->fTiff = tif;
    tif = nullptr;
    map->setPath(path.c_str());
    ok = map->readLayout(words);
  }
  if (!ok) {
    if (map) delete map;  // closes its file
    if (tif) TIFFClose(tif);
    error(0, kSeverityError, "%s is not an TSY map file", name);
    return nullptr;
  }
  return map;
}

bool Map::readLayout(std::vector<char*> const& words) {
  TIFF* tif = fTiff;
  uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  fSamplesPerPixel = spp;
  fBitsPerSample = bits;
  fFloat = format == SAMPLEFORMAT_IEEEFP;
  // Whole bytes are required because texel addresses are computed in bytes. Maps other than shadow
  // maps also need three samples, since samplec reads three channels.
  if (bits != 8 && bits != 16 && bits != 32) return false;
  if (spp < 1 || (fKind != kMapShadow && spp < 3)) return false;
  // The sample that sample() reads: the depth of a shadow map is its last.
  fSampleOffset = uint16_t(fKind == kMapShadow ? (spp - 1) * (bits / 8) : 0);

  // Word 0 is the kind, already used by open to choose the class.
  size_t at = 1;
  uint32_t w0 = 0, h0 = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w0);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h0);
  if (w0 == 0 || h0 == 0) return false;
  // The kind's own words come before the three common ones, so the order of the calls matters. A
  // cube map might read "cube 90 diagonal clamp clamp". Words left over make the file invalid, and
  // the pattern parsed here is needed for the directory count below.
  if (!parseSpecific(words, at) || !parseCommon(words, at) || at != words.size()) return false;

  fSubfiles.clear();
  // A provisional level, holding just the size of the first image, lets directoryCount work out
  // how many directories the pattern calls for. It is removed again before the real levels are
  // read.
  fSubfiles.push_back(Subfile());
  fSubfiles[0].width = w0;
  fSubfiles[0].length = h0;
  uint32_t const count = directoryCount();
  if (count > 65535) return false;  // libtiff numbers directories in 16 bits
  fSubfiles.clear();
  fSwab = TIFFIsByteSwapped(tif) != 0;
  // The descriptor belongs to the TIFF handle and is closed with it, so it must not be used or
  // closed after TIFFClose.
  fFd = TIFFFileno(tif);
  for (uint32_t d = 0; d < count; ++d) {
    // The file opens at directory 0, so the first pass needs no read. Directories are taken in
    // file order, which makes their number the level index.
    if (d > 0 && !TIFFReadDirectory(tif)) return false;
    Subfile sf;
    uint16_t dspp = 1, dbits = 1, compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &sf.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &sf.length);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &sf.rowsPerStrip);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &dspp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &dbits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    if (sf.width == 0 || sf.length == 0 || sf.rowsPerStrip == 0) return false;
    // Sample count and sample size are kept once per map, not per level, so all directories must
    // agree with the first. With a single sample the planar layout makes no difference.
    if (dspp != spp || dbits != bits || TIFFIsTiled(tif)) return false;
    if (planar != PLANARCONFIG_CONTIG && spp > 1) return false;
    // The TIFF default for this tag is the largest 32-bit number, meaning the whole image in one
    // strip; here it becomes the image's real number of rows.
    if (sf.rowsPerStrip > sf.length) sf.rowsPerStrip = sf.length;
    sf.scanline = uint64_t(sf.width) * spp * (bits / 8);
    if (sf.scanline * sf.rowsPerStrip > kMaxStripBytes) return false;
    // Rounded up: 100 rows in strips of 16 give (100 + 15) / 16 = 7 strips, the last holding 4
    // rows.
    uint64_t strips = (uint64_t(sf.length) + sf.rowsPerStrip - 1) / sf.rowsPerStrip;
    // libtiff's two arrays have as many entries as the file has strips; asking for more would make
    // the copies below read past their end.
    if (strips > TIFFNumberOfStrips(tif)) return false;
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    if (!TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) || !offsets) return false;
    if (!TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &counts) || !counts) return false;
    sf.raw = compression == COMPRESSION_NONE;
    // Copied because libtiff's arrays go away when it moves to another directory, while readStrip
    // needs them for any level later.
    sf.offsets.assign(offsets, offsets + strips);
    sf.counts.assign(counts, counts + strips);
    // Uncompressed strips are read straight from the file, so their byte count must cover all
    // their rows. For compressed strips the count says nothing about the decoded size, which is
    // checked after decoding.
    if (sf.raw) {
      for (uint64_t k = 0; k < strips; ++k) {
        uint64_t rows = sf.length - k * sf.rowsPerStrip;
        if (rows > sf.rowsPerStrip) rows = sf.rowsPerStrip;
        if (sf.counts[k] < rows * sf.scanline) return false;  // a short strip
      }
    }
    fSubfiles.push_back(std::move(sf));
  }
  // After the loop libtiff stands at the last directory. readStrip compares with this value to
  // avoid changing directory needlessly.
  fCurrentDir = int(count - 1);
  return true;
}

Map* Map::find(char const* name) {
  if (!name) name = "";
  for (Map* m = fFileList; m; m = m->fNext)
    if (std::strcmp(m->fName, name) == 0) return m->fBad ? nullptr : m;

  // Not listed yet, so the file is opened now. Whatever the result, an entry normally goes to the
  // head of the list, and later lookups of the name do not come here again until forget removes
  // it.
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

void Map::forget(char const* name) {
  if (!name) return;
  // Copied first because name may point into the fName or fPath of a map deleted in the loop, and
  // the comparison goes on after that.
  std::string written = name;
  // Walks the links rather than the maps, so the head needs no special case. Both the name as
  // given and the located path match, and the loop goes on after a match because several names can
  // lead to one file. A forgotten name is opened afresh at its next lookup.
  for (Map** link = &fFileList; *link;) {
    Map* m = *link;
    if (written == m->fName || (m->fPath && written == m->fPath)) {
      *link = m->fNext;
      delete m;
    } else {
      link = &m->fNext;
    }
  }
}

void Map::mapPath(char const* path) {
  mapPathText() = path ? path : "";
  // The assignment may have moved the string's characters, so the pointer is taken again each
  // time. Maps already listed are unaffected.
  fMapPath = mapPathText().c_str();
}

void Map::shadowBias(double b0, double b1) {
  fBias0 = b0;
  fBias1 = b1;
}

void Map::resizeCache(TsyLong kilobytes) {
  // All cached strips are lost here. Maps may still remember line numbers from the old cache;
  // strip checks the range and the contents of a remembered line before using it.
  freeCache(fCache, fNCacheLines);
  fCache = nullptr;
  fNCacheLines = 0;
  // One line per 8 kilobytes asked for: 1024 gives 128 lines, and less than 8 gives none, which
  // turns caching off. This sets the number of strips held, not a limit in bytes, as a strip can
  // be larger or smaller.
  TsyLong lines = kilobytes / 8;
  if (lines <= 0) return;
  CacheLine* cache = new (std::nothrow) CacheLine[lines];
  if (!cache) return;  // out of memory: the lookups run without a cache
  for (TsyLong i = 0; i < lines; ++i) cache[i] = CacheLine{nullptr, 0, 0, nullptr, 0, 0};
  fCache = cache;
  fNCacheLines = lines;
}

// ---- Strips and texels ----

void Map::dropLines() {
  // Searches the whole cache, because lines of one map can lie in any set. The remembered lines
  // are reset too, as they may now be empty.
  for (TsyLong i = 0; fCache && i < fNCacheLines; ++i) {
    if (fCache[i].map != this) continue;
    delete[] fCache[i].data;
    fCache[i] = CacheLine{nullptr, 0, 0, nullptr, 0, 0};
  }
  fLastLine = fPrevLine = -1;
}

void Map::markBad() {
  // The map stays in the list, so find answers null for its name from now on. Clearing fTiff keeps
  // the destructor from closing the file a second time.
  fBad = 1;
  dropLines();
  if (fTiff) TIFFClose(fTiff);
  fTiff = nullptr;
  fFd = -1;
}

unsigned char* Map::readStrip(unsigned dir, uint32_t k, size_t* size) {
  // On success the caller owns the returned array, which holds the whole strip in native byte
  // order; on failure it gets null and size is not set.
  if (fBad || dir >= fSubfiles.size()) return nullptr;
  Subfile const& sf = fSubfiles[dir];
  if (k >= sf.offsets.size()) return nullptr;
  // The last strip may be shorter: with 100 rows in strips of 16, strip 6 has 100 - 96 = 4 rows.
  uint64_t rows = sf.length - uint64_t(k) * sf.rowsPerStrip;
  if (rows > sf.rowsPerStrip) rows = sf.rowsPerStrip;
  size_t const need = size_t(rows * sf.scanline);
  unsigned char* data = new (std::nothrow) unsigned char[need];
  if (!data) return nullptr;
  ++fStripReads;
  if (sf.raw) {
    size_t got = 0;
    // pread may deliver less than asked or be interrupted by a signal, so the loop goes on until
    // the strip is complete, the file ends or a real error occurs. It does not move the file
    // position that libtiff relies on.
    while (got < need) {
      ssize_t n = ::pread(fFd, data + got, need - got, off_t(sf.offsets[k] + got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    if (got < need) {
      delete[] data;
      return nullptr;
    }
    // Reading the file directly bypasses libtiff's byte swapping, so it is done here; 8-bit
    // samples need none. Strips decoded by libtiff below arrive already swapped.
    if (fSwab && fBitsPerSample == 16) TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(data), tmsize_t(need / 2));
    if (fSwab && fBitsPerSample == 32) TIFFSwabArrayOfLong(reinterpret_cast<uint32_t*>(data), tmsize_t(need / 4));
  } else {
    if (fCurrentDir != int(dir)) {
      if (!TIFFSetDirectory(fTiff, uint16_t(dir))) {
        delete[] data;
        error(3, kSeverityError, "Error, seeking to directory %d", int(dir));
        markBad();
        return nullptr;
      }
      fCurrentDir = int(dir);
    }
    tmsize_t n = TIFFReadEncodedStrip(fTiff, k, data, tmsize_t(need));
    // The comparison is signed so that libtiff's error value -1 also counts as too short.
    if (n < tmsize_t(need)) {
      delete[] data;
      return nullptr;
    }
  }
  *size = need;
  return data;
}

unsigned char const* Map::strip(unsigned dir, uint32_t k, size_t* size, unsigned char** scratch) {
  // Without a cache the caller owns the strip through scratch and must delete it. With a cache
  // scratch is left alone and the result belongs to its cache line, valid until that line is
  // reused or dropped.
  if (!fCache || fNCacheLines <= 0) {
    *scratch = readStrip(dir, k, size);
    return *scratch;
  }
  // The two lines this map read last: lookups nearby read the same strips.
  for (TsyLong line : {fLastLine, fPrevLine}) {
    // A remembered number is just a hint: the cache may have been resized or the line given to
    // another strip, so owner, directory, strip and data are all checked.
    if (line < 0 || line >= fNCacheLines) continue;
    CacheLine& l = fCache[line];
    if (l.map == this && l.dir == dir && l.strip == k && l.data) {
      if (line != fLastLine) {
        fPrevLine = fLastLine;
        fLastLine = line;
      }
      *size = l.size;
      return l.data;
    }
  }
  TsyLong const ways = fNCacheLines < kWays ? fNCacheLines : kWays;
  TsyLong const sets = fNCacheLines / ways;
  TsyLong const first = TsyLong(cacheHash(fNameHash, dir, k) % uint32_t(sets)) * ways;
  TsyLong victim = first;
  for (TsyLong i = first; i < first + ways; ++i) {
    CacheLine& l = fCache[i];
    if (l.map == this && l.dir == dir && l.strip == k && l.data) {
      l.used = ++gUseClock;
      fPrevLine = fLastLine;
      fLastLine = i;
      *size = l.size;
      return l.data;
    }
    // The first empty line is preferred as the place for a new strip; failing that, the line with
    // the smallest stamp is taken.
    if (!l.data) {
      if (fCache[victim].data) victim = i;
    } else if (fCache[victim].data && l.used < fCache[victim].used) {
      victim = i;
    }
  }
  CacheLine& l = fCache[victim];
  // The line is emptied before the read, since the read can fail and can also call markBad, which
  // walks the cache; either way no line is left pointing at freed data.
  delete[] l.data;
  l = CacheLine{nullptr, 0, 0, nullptr, 0, 0};
  size_t got = 0;
  unsigned char* data = readStrip(dir, k, &got);
  if (!data) return nullptr;
  l = CacheLine{this, uint16_t(dir), k, data, got, ++gUseClock};
  fPrevLine = fLastLine;
  fLastLine = victim;
  *size = got;
  return data;
}

double Map::readSample(unsigned char const* p) const {
  // Integer samples are scaled so that their largest value gives 1: 51 in 8 bits is 51 / 255 =
  // 0.2. Floats are returned unscaled. The bytes are copied out with memcpy because the address
  // need not be aligned for the type.
  if (fBitsPerSample == 16) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v / 65535.0;
  }
  if (fBitsPerSample == 32) {
    if (fFloat) {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v / 4294967295.0;
  }
  return *p / 255.0;
}

// The byte of texel (row, column) of dir in its strip and the strip, or
// null with *state telling why: 1 outside under black wrap, 2 no data.
unsigned char const* Map::texel(unsigned dir, int64_t row, int64_t column, unsigned bytes,
                                unsigned char** scratch, int* state) {
  *state = 0;
  if (fBad || dir >= fSubfiles.size()) {
    *state = 2;
    return nullptr;
  }
  Subfile const& sf = fSubfiles[dir];
  bool outside = false;
  // fSWrap governs columns and fTWrap rows. Under black wrap one coordinate outside is enough to
  // make the texel black.
  column = wrapTexel(column, sf.width, fSWrap, outside);
  row = wrapTexel(row, sf.length, fTWrap, outside);
  if (outside) {
    *state = 1;
    return nullptr;
  }
  size_t size = 0;
  // With 16 rows to a strip, row 37 lies in strip 2, at row 37 % 16 = 5 within it.
  unsigned char const* data = strip(dir, uint32_t(row / sf.rowsPerStrip), &size, scratch);
  uint64_t at = uint64_t(row % sf.rowsPerStrip) * sf.scanline +
                uint64_t(column) * fSamplesPerPixel * (fBitsPerSample / 8);
  // The requested bytes count from the start of the texel, so the whole sample or colour must fit
  // in the strip before a pointer is handed out.
  if (!data || at + bytes > size) {
    *state = 2;
    return nullptr;
  }
  return data + at;
}

double Map::sample(unsigned dir, int64_t row, int64_t column) {
  if (fBad) return 0;
  unsigned char* scratch = nullptr;
  int state = 0;
  unsigned char const* p =
      texel(dir, row, column, fSampleOffset + fBitsPerSample / 8, &scratch, &state);
  double v = p ? readSample(p + fSampleOffset) : 0.0;
  // Frees the strip when there is no cache; with one, scratch is still null and this does nothing.
  delete[] scratch;
  return v;
}

Color Map::samplec(unsigned dir, int64_t row, int64_t column) {
  if (fBad) return Color(1, 1, 1);
  unsigned const step = fBitsPerSample / 8;
  // Maps with fewer than three samples give grey, the first sample repeated.
  unsigned const n = fSamplesPerPixel >= 3 ? 3 : 1;
  unsigned char* scratch = nullptr;
  int state = 0;
  unsigned char const* p = texel(dir, row, column, n * step, &scratch, &state);
  // Black wrap gives black, but a texel that cannot be read gives white, the same answer as a map
  // that has gone bad.
  Color c = state == 1 ? Color(0, 0, 0) : Color(1, 1, 1);
  if (p) {
    double r = readSample(p);
    c = n == 3 ? Color(r, readSample(p + step), readSample(p + 2 * step)) : Color(r, r, r);
  }
  delete[] scratch;
  return c;
}

// ---- Levels and filtering ----

void Map::selectLevel(double x, double side, unsigned& a, unsigned& b, double& f) {
  // x is the wanted reduction. Level a is the coarser neighbour, b the finer, and f the weight of
  // b. For x = 3 on a side of 256, log2 is 1.58, so a = 2, b = 1 and f = (4 - 3) / 2 = 0.5; for x
  // = 4, f is 0 and level 2 stands alone.
  a = b = 0;
  f = 0;
  if (!(x > 1)) return;  // also NaN
  // Keeps an infinite ratio from reaching the conversion to int, which would be undefined.
  if (x > 1e30) x = 1e30;
  int la = int(std::ceil(std::log2(x)));
  while (la > 0 && std::ldexp(1.0, la) > side) --la;
  if (la <= 0) return;
  a = unsigned(la);
  b = a - 1;
  f = (std::ldexp(1.0, la) - x) / std::ldexp(1.0, la - 1);
  // f goes negative when the side limited the level: for side 8 and x = 100 the level is 3 and f =
  // (8 - 100) / 4, so the coarsest level is used alone.
  if (f < 0) f = 0;
  if (f > 1) f = 1;
}

void Map::dimToSubfiles(double rs, double rt, unsigned first) {
  // Level and blend are reset before anything can return, so a lookup does not pick up the choice
  // made for the one before.
  fLevelA = fLevelB = 0;
  fBlend = 0;
  fBlendFraction = 0;
  if (first >= fSubfiles.size()) return;
  fLevelA = fLevelB = uint16_t(first);
  double const W = fSubfiles[first].width, H = fSubfiles[first].length;
  if (fPattern == kPatternSingle) return;
  unsigned a = 0, b = 0;
  double f = 0;
  if (fPattern == kPatternAll) {
    unsigned tA = 0, tB = 0, sA = 0, sB = 0;
    double fT = 0, fS = 0;
    if (H > rt) selectLevel(div(H, rt), H, tA, tB, fT);
    if (W > rs) selectLevel(div(W, rs), W, sA, sB, fS);
    // In this pattern s and t are reduced independently, and the levels form a grid with one row
    // per reduction in t. A width of 256 has 9 reductions, so t level 2 with s level 3 is
    // directory first + 2 * 9 + 3 = first + 21.
    unsigned const nw = log2Ceil(uint64_t(W)) + 1;
    a = first + nw * tA + sA;
    b = first + nw * tB + sB;
    bool const tReduces = tA != tB, sReduces = sA != sB;
    // One fraction has to serve both directions. When both reduce, the smaller one wins, which
    // leans towards the coarser level; otherwise the direction that reduces decides.
    f = tReduces && sReduces ? (fS < fT ? fS : fT) : tReduces ? fT : fS;
  } else {
    if (W <= rs && H <= rt) return;
    double xs = div(W, rs), xt = div(H, rt);
    // One level serves both directions, chosen by the larger reduction: a 256 by 256 map wanted at
    // 64 by 128 has ratios 4 and 2, so 4 leads to level 2.
    selectLevel(xs >= xt ? xs : xt, W > H ? W : H, a, b, f);
    a += first;
    b += first;
  }
  // A level the file does not hold leaves the unreduced image chosen above in place.
  if (a >= fSubfiles.size() || b >= fSubfiles.size()) return;
  fLevelA = uint16_t(a);
  fLevelB = uint16_t(b);
  fBlend = a != b;
  fBlendFraction = a != b ? f : 0;
}

// The extents are fractions of the map, so their reciprocals are the texel counts wanted across
// it: ds = 1/64 asks for a map 64 texels wide.
void Map::selectSubfiles(double ds, double dt) { dimToSubfiles(div(1.0, ds), div(1.0, dt), 0); }

void CubeEnvMap::selectSubfiles(double ds, double dt) {
  // The base class version is called by name because the override counts all six faces. With 9
  // levels to a face, face 2 starts at directory 18.
  uint32_t perFace = Map::directoryCount();
  dimToSubfiles(div(1.0, ds), div(1.0, dt), unsigned(fFace) * perFace);
}

namespace {

// Bilinear interpolation of the four texels around (s, t) of a level, the
// corner texels at s, t = 0 and 1.
template <class T, class Texel>
T bilinear(Subfile const& sf, double s, double t, Texel texel) {
  // The span is width - 1, so s = 0 and s = 1 fall on the centres of the outer texels: s = 0.5 on
  // 5 texels gives x = 2. At s = 1 the neighbour beyond the edge is fetched but has weight 0.
  double x = bounded((double(sf.width) - 1) * s), y = bounded((double(sf.length) - 1) * t);
  double fx = std::floor(x), fy = std::floor(y);
  int64_t ix = int64_t(fx), iy = int64_t(fy);
  fx = x - fx;
  fy = y - fy;
  return bilerp(fx, fy, texel(iy, ix), texel(iy, ix + 1), texel(iy + 1, ix), texel(iy + 1, ix + 1));
}

}  // namespace

double Map::lookup(unsigned dir, double s, double t) {
  return bilinear<double>(fSubfiles[dir], s, t,
                          [this, dir](int64_t r, int64_t c) { return sample(dir, r, c); });
}

Color Map::lookupc(unsigned dir, double s, double t) {
  return bilinear<Color>(fSubfiles[dir], s, t,
                         [this, dir](int64_t r, int64_t c) { return samplec(dir, r, c); });
}

namespace {

inline void footprint(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                      double t3, double& ds, double& dt) {
  // Corners 0-1 and 2-3 are the edges along s, 0-2 and 1-3 those along t. The longer of two
  // opposite edges counts, so an uneven quadrilateral is blurred rather than undersampled.
  double a = std::fabs(s1 - s0), b = std::fabs(s3 - s2);
  ds = a > b ? a : b;
  a = std::fabs(t2 - t0);
  b = std::fabs(t3 - t1);
  dt = a > b ? a : b;
}

}  // namespace

double Map::filter(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                   double t3) {
  double ds, dt;
  footprint(s0, t0, s1, t1, s2, t2, s3, t3, ds, dt);
  // Stores the levels and the blend in the map itself, so it must come before the lookups below,
  // and two filter calls on one map must not overlap.
  selectSubfiles(ds, dt);
  if (fBad || fSubfiles.empty()) return 0;
  double s = bilerp(0.5, 0.5, s0, s1, s2, s3), t = bilerp(0.5, 0.5, t0, t1, t2, t3);
  double vA = lookup(fLevelA, s, t);
  if (!fBlend) return vA;
  double vB = lookup(fLevelB, s, t);
  // The fraction is the weight of the finer level B: 0 gives vA, 1 gives vB.
  return vA + (vB - vA) * fBlendFraction;
}

Color Map::filterc(double s0, double t0, double s1, double t1, double s2, double t2, double s3,
                   double t3) {
  double ds, dt;
  footprint(s0, t0, s1, t1, s2, t2, s3, t3, ds, dt);
  selectSubfiles(ds, dt);
  if (fBad || fSubfiles.empty()) return Color(1, 1, 1);
  double s = bilerp(0.5, 0.5, s0, s1, s2, s3), t = bilerp(0.5, 0.5, t0, t1, t2, t3);
  Color vA = lookupc(fLevelA, s, t);
  if (!fBlend) return vA;
  Color vB = lookupc(fLevelB, s, t);
  return vA + (vB - vA) * fBlendFraction;
}

// ---- Environment coordinates ----

void EnvMap::selectFace(Point const&, Point const&, Point const&, Point const&) {}

void SphereEnvMap::dirToCoords(Point const& D, double& s, double& t) {
  Point d = normalize(D);
  double angle;
  // Near x = 0 the quotient below would blow up, so the angle is set to 90 or 270 degrees by the
  // sign of y. The poles, where y is 0 too, get 270 degrees, s = 0.75.
  if (std::fabs(d.x) < 1e-10) {
    angle = d.y > 0 ? kPi / 2 : 3 * kPi / 2;
  } else {
    angle = std::atan(d.y / d.x);
    // atan covers just -90 to 90 degrees. Adding 180 for negative x, or 360 for negative y, gives
    // the full turn from 0: direction (-1, 0, 0) gets 180 degrees and s = 0.5.
    if (d.x < 0)
      angle += kPi;
    else if (d.y < 0)
      angle += 2 * kPi;
  }
  // Rounding in the normalisation may push z slightly past 1, for which asin would return NaN. t
  // runs from 0 at z = 1 to 1 at z = -1.
  double z = d.z < -1 ? -1 : d.z > 1 ? 1 : d.z;
  s = angle / (2 * kPi);
  t = (kPi / 2 - std::asin(z)) / kPi;
}

void CubeEnvMap::selectFace(Point const& D0, Point const& D1, Point const& D2, Point const& D3) {
  // One face is chosen for the whole element from the sum of its corners, so that all four
  // coordinates lie in the same plane. This must run before dirToCoords and the level choice,
  // which both read fFace. Ties between axes favour y, then z.
  Point S = D0 + D1 + D2 + D3;
  double ax = std::fabs(S.x), ay = std::fabs(S.y), az = std::fabs(S.z);
  if (ax > ay && ax > az)
    fFace = S.x > 0 ? 0 : 1;
  else if (az > ay)
    fFace = S.z > 0 ? 4 : 5;
  else
    fFace = S.y > 0 ? 2 : 3;
}

void CubeEnvMap::dirToCoords(Point const& d, double& s, double& t) {
  // The face spans tan(fov / 2) each side of its centre: the bracket is
  // scaled before it is halved, so the centre is at 0.5 for any fov.
  double const k = fInvTanHalfFov;
  // Dividing by the size of the main axis projects the direction onto the face. For face 0, d =
  // (2, 1, 0) and k = 1, ax is 0.5, so s = 0.5 and t = (1 - 0.5) / 2 = 0.25. Corners beyond the
  // face fall outside 0 to 1 and are left to the wrap mode.
  double const ax = div(1.0, std::fabs(d.x)), ay = div(1.0, std::fabs(d.y)), az = div(1.0, std::fabs(d.z));
  switch (fFace) {
    case 0: s = (1 - k * d.z * ax) / 2; t = (1 - k * d.y * ax) / 2; break;
    case 1: s = (1 + k * d.z * ax) / 2; t = (1 - k * d.y * ax) / 2; break;
    case 2: s = (1 + k * d.x * ay) / 2; t = (1 + k * d.z * ay) / 2; break;
    case 3: s = (1 + k * d.x * ay) / 2; t = (1 - k * d.z * ay) / 2; break;
    case 4: s = (1 + k * d.x * az) / 2; t = (1 - k * d.y * az) / 2; break;
    default: s = (1 - k * d.x * az) / 2; t = (1 - k * d.y * az) / 2; break;
  }
}

// ---- Shadows ----

double ShadowMap::percentCloser(Point const& P0, Point const& P1, Point const& P2,
                                Point const& P3) {
  if (fBad || fSubfiles.empty()) return 0;
  double const range = fFar - fNear;
  Point R[4];
  Point const* P[4] = {&P0, &P1, &P2, &P3};
  Matrix const& M = fCameraToShadow;
  // The last column decides whether w stays 1. If so, the combined matrix can be used and z needs
  // a single column; otherwise the two transforms are applied one after the other.
  bool const affine = M.m[0][3] == 0 && M.m[1][3] == 0 && M.m[2][3] == 0 && M.m[3][3] == 1;
  for (int k = 0; k < 4; ++k) {
    // Raster x and y through the product of the two matrices; the depth
    // from the shadow camera's z (its matrix is affine: w stays 1).
    Point const& p = *P[k];
    double z;
    Point r;
    if (affine) {
      z = p.x * M.m[0][2] + p.y * M.m[1][2] + p.z * M.m[2][2] + M.m[3][2];
      r = p * fCameraToRaster;
    } else {
      Point c = p * M;
      z = c.z;
      r = c * fShadowToRaster;
    }
    R[k] = Point(r.x, r.y, div(z - fNear, range));
  }
  // The bilinear interpolation of the corners as a + u b + v c + u v d.
  Point const a = R[0], b = R[1] - R[0], c = R[2] - R[0], d = R[3] - R[2] - R[1] + R[0];
  Subfile const& sf = fSubfiles[0];
  // Positions are rounded to the nearest texel, so x may go up to half a texel past the last
  // centre: a width of 512 allows x < 511.5, which rounds to column 511 at most.
  double const colLimit = double(sf.width) - 0.5, rowLimit = double(sf.length) - 0.5;
  double const bias0 = fBias0, biasStep = (fBias1 - fBias0) / kRandMax;
  double const near = fNear;
  uint32_t const rps = sf.rowsPerStrip;
  size_t const scanline = size_t(sf.scanline);
  size_t const texelBytes = size_t(fSamplesPerPixel) * (fBitsPerSample / 8u);
  size_t const sampleOffset = fSampleOffset, sampleEnd = fSampleOffset + fBitsPerSample / 8u;
  bool const floats = fBitsPerSample == 32 && fFloat;
  // The two strips last read: the samples of one element span a row or
  // two of texels. Reading a strip replaces the least recently used line of
  // its set, so with two ways or more the other strip read here stays; with
  // fewer, or without a cache, one is kept.
  struct Held {
    uint32_t k = UINT32_MAX;
    unsigned char const* data = nullptr;
    size_t size = 0;
    unsigned char* scratch = nullptr;
  } held[2];
  bool const keepTwo = !fCache || fNCacheLines <= 0 || fNCacheLines >= 2;
  int newest = 0;
  int shadowed = 0;
  RandomRun random;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      // The element is divided into 4 by 4 cells with one random point in each; for i = 2, u
      // starts at 0.5 and spans a quarter. This spreads the samples evenly and turns banding into
      // noise.
      double const u = i * 0.25 + random.next() * (0.25 / kRandMax);
      double const v = j * 0.25 + random.next() * (0.25 / kRandMax);
      double const uv = u * v;
      double const x = a.x + u * b.x + v * c.x + uv * d.x;
      double const y = a.y + u * b.y + v * c.y + uv * d.y;
      double const z = a.z + u * b.z + v * c.z + uv * d.z;
      // Rounded half away from zero, the texel must lie in the map (this
      // also refuses NaN).
      if (!(z >= 0) || !(x > -0.5 && x < colLimit) || !(y > -0.5 && y < rowLimit)) continue;
      // Adding 0.5 and truncating rounds correctly because the test above keeps x + 0.5 and y +
      // 0.5 positive.
      uint32_t const column = uint32_t(x + 0.5), row = uint32_t(y + 0.5);
      uint32_t const k = row / rps;
      if (held[newest].k != k) {
        if (keepTwo && held[1 - newest].k == k) {
          newest = 1 - newest;
        } else {
          Held& h = keepTwo ? held[1 - newest] : held[newest];
          delete[] h.scratch;
          h.scratch = nullptr;
          h.data = strip(0, k, &h.size, &h.scratch);
          h.k = k;
          newest = int(&h - held);
        }
      }
      unsigned char const* const data = held[newest].data;
      size_t const size = held[newest].size;
      size_t const at = size_t(row - k * rps) * scanline + size_t(column) * texelBytes;
      double T = 0.0;
      if (data && at + sampleEnd <= size) {
        if (floats) {
          float f;
          std::memcpy(&f, data + at + sampleOffset, 4);
          T = f;
        } else {
          T = readSample(data + at + sampleOffset);
        }
      }
      // A stored depth of 1 or more means nothing lies within the clipping range there, so the
      // sample is lit. NaN also ends here.
      if (!(T < 1)) continue;
      // Beyond the far end the point lies behind whatever the map holds, so no bias is needed.
      if (z > 1) {
        ++shadowed;
        continue;
      }
      double const bias = bias0 + biasStep * random.next();
      // Depths are compared in the shadow camera's own units, the bias a
      // fraction of the point's distance: stored depths are normalised to
      // the clipping range, which by default spans 1e38, so a bias in
      // normalised units would hide every shadow.
      double const zc = near + z * range, Tc = near + T * range;
      if (zc - Tc > bias * zc) ++shadowed;
    }
  }
  random.finish();
  delete[] held[0].scratch;
  delete[] held[1].scratch;
  // Samples skipped above count as lit, as the divisor is the full 16: 5 shadowed samples give
  // 0.3125.
  return shadowed / 16.0;
}

// ---- Lookups ----

double texture(char const* name, double s0, double t0, double s1, double t1, double s2, double t2,
               double s3, double t3) {
  Map* m = Map::find(name);
  if (!m) return 0.0;
  if (m->kind() != kMapTexture) {
    error(12, kSeverityError, "texture() called on non-texture map %s", name);
    return 0.0;
  }
  return m->filter(s0, t0, s1, t1, s2, t2, s3, t3);
}

Color texturec(char const* name, double s0, double t0, double s1, double t1, double s2, double t2,
               double s3, double t3) {
  Map* m = Map::find(name);
  // Without a usable map the colour is white, which leaves a surface unchanged when multiplied in;
  // environment answers black instead, adding no reflection.
  if (!m) return Color(1.0, 1.0, 1.0);
  if (m->kind() != kMapTexture) {
    error(12, kSeverityError, "texture() called on non-texture map %s", name);
    return Color(1.0, 1.0, 1.0);
  }
  return m->filterc(s0, t0, s1, t1, s2, t2, s3, t3);
}

Color environment(char const* name, Point const& D0, Point const& D1, Point const& D2,
                  Point const& D3) {
  Map* m = Map::find(name);
  if (!m) return Color(0.0, 0.0, 0.0);
  if (m->kind() != kMapSphere && m->kind() != kMapCube) {
    error(12, kSeverityError, "environment() called on non-environment map %s", name);
    return Color(0.0, 0.0, 0.0);
  }
  // The cast relies on the kind test above: the two kinds let through are set by the constructors
  // of classes derived from EnvMap.
  EnvMap* e = static_cast<EnvMap*>(m);
  e->follow();
  // The directions are copied because they are transformed in place. The steps depend on each
  // other: the camera is followed first, then the directions go to world space, the face is chosen
  // from them, and the coordinates are taken on that face.
  Point D[4] = {D0, D1, D2, D3};
  for (Point& d : D) vtransform(d, e->fCameraToWorld);
  e->selectFace(D[0], D[1], D[2], D[3]);
  double s[4], t[4];
  for (int k = 0; k < 4; ++k) e->dirToCoords(D[k], s[k], t[k]);
  return e->filterc(s[0], t[0], s[1], t[1], s[2], t[2], s[3], t[3]);
}

Point bump(char const* name, Point const& N, Point const& dPdu, Point const& dPdv, double s0,
           double t0, double s1, double t1, double s2, double t2, double s3, double t3) {
  Map* m = Map::find(name);
  if (!m) return Point(0.0, 0.0, 0.0);
  if (m->kind() != kMapTexture) {
    error(12, kSeverityError, "bump() called on non-bump map %s", name);
    return Point(0.0, 0.0, 0.0);
  }
  // The element is replaced by its bounding box in s and t, which gives the slopes below a clear
  // width and height.
  double smin = s0, smax = s0, tmin = t0, tmax = t0;
  for (double s : {s1, s2, s3}) {
    if (s < smin) smin = s;
    if (s > smax) smax = s;
  }
  for (double t : {t1, t2, t3}) {
    if (t < tmin) tmin = t;
    if (t > tmax) tmax = t;
  }
  double const ds = smax - smin, dt = tmax - tmin;
  // Passes the corners in the order footprint expects, 0-1 along s and 0-2 along t.
  auto box = [m](double s0_, double s1_, double t0_, double t1_) {
    return m->filter(s0_, t0_, s1_, t0_, s0_, t1_, s1_, t1_);
  };
  // Four boxes of the element's size surround it: A and B on either side in s, C and D in t. The
  // differences B - A and D - C measure how the height changes across the element.
  double A = box(smin - ds, smin, tmin, tmax);
  double B = box(smax, smax + ds, tmin, tmax);
  double C = box(smin, smax, tmin - dt, tmin);
  double D = box(smin, smax, tmax, tmax + dt);
  // The normal of the height field in the frame of dPdu, dPdv and N. A flat map gives (0, 0, ds *
  // dt), which is N itself. With ds = dt = 0.1 and B - A = 0.1 it is (-0.01, 0, 0.01), a tilt of
  // 45 degrees away from rising s when the axes are perpendicular.
  Point R(-(B - A) * dt, -ds * (D - C), ds * dt);
  Point S = normalize(dPdu) * R.x + normalize(dPdv) * R.y + normalize(N) * R.z;
  // The result is the change to add to N, not the new normal; scaling by the length of N keeps
  // that length after the addition.
  return length(N) * normalize(S) - N;
}

double shadow(char const* name, Point const& P0, Point const& P1, Point const& P2,
              Point const& P3) {
  Map* m = Map::find(name);
  if (!m) return 0.0;
  if (m->kind() != kMapShadow) {
    error(12, kSeverityError, "shadow() called on non-shadow map %s", name);
    return 0.0;
  }
  ShadowMap* sm = static_cast<ShadowMap*>(m);
  // Must precede percentCloser, which uses the stored camera-to-shadow matrices without checking
  // the camera itself.
  sm->follow();
  return sm->percentCloser(P0, P1, P2, P3);
}
