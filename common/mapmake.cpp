// Making map files: texture, sphere and cube environment maps from TIFF
// pictures, shadow maps from depth images.
//
// Every input is read whole before the output is opened, so that a map made
// over its own picture (or a shadow map written over its depth image) reads
// what was there. Writing the output also drops the listed map of that name,
// so that later lookups read the new file.
#include <tiffio.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "common/arglist.h"
#include "common/enums.h"
#include "common/error.h"
#include "common/filter.h"
#include "common/map.h"

namespace {

// The largest raster (in texels) that making allocates.
constexpr uint64_t kMaxTexels = uint64_t(1) << 28;
// Written together with the description, so of the levels of one picture only the first directory
// carries it.
char const kSoftware[] = "Tessaly";

// A picture read whole: w by h RGBA words, rows bottom to top.
struct Picture {
  // Each word holds red in its low byte, then green, blue and alpha, the order in which cvtStrip()
  // unpacks it.
  std::vector<uint32_t> raster;
  uint32_t w = 0, h = 0;
};

void noSpace(char const* name) { TIFFErrorExt(nullptr, name, "No space for raster buffer"); }

// Reads a picture with libtiff's RGBA reader; false when it cannot.
bool readPicture(char const* name, Picture& p) {
  // A null or empty name fails without a message; later failures inside libtiff report through its
  // own error handler.
  if (!name || !*name) return false;
  TIFF* in = TIFFOpen(name, "r");
  if (!in) return false;
  uint32_t w = 0, h = 0;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
  bool ok = w > 0 && h > 0;
  // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the limit.
  if (ok && uint64_t(w) * h > kMaxTexels) {
    noSpace(name);
    ok = false;
  }
  if (ok) {
    try {
      p.raster.assign(size_t(w) * h, 0);
    } catch (std::bad_alloc const&) {
      noSpace(name);
      ok = false;
    }
  }
  // The last argument, 0, tells libtiff not to stop at a decoding error, so a partly damaged
  // picture can still give a raster.
  if (ok) ok = TIFFReadRGBAImage(in, w, h, p.raster.data(), 0) != 0;
  TIFFClose(in);
  if (!ok) return false;
  // The sizes are set only after a successful read, so a nonzero size goes with a filled raster.
  p.w = w;
  p.h = h;
  return true;
}

// The smallest power of two not below v: 5 gives 8, 8 gives 8, 0 gives 1. A 64-bit result is
// needed because v above 2^31 gives 2^32, which a 32-bit shift would lose, leaving the loop
// without an end.
uint64_t nextPow2(uint32_t v) {
  uint64_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

// 1024 RGB texels take 3072 bytes, so 2 rows fit a strip; 4096 texels take 12288 bytes, where the
// division gives 0 and is raised to 1. The strip loops advance by this value, so it must not be 0
// for a level that has rows.
uint32_t rowsPerStrip(uint64_t scanline, uint32_t length) {
  uint64_t rps = scanline ? 8192 / scanline : 1;
  if (rps < 1) rps = 1;
  if (rps > length) rps = length;
  return static_cast<uint32_t>(rps);
}

FilterFunction filterFunction(TsyLong kind) {
  switch (kind) {
    case kFilterGaussian: return tsyGaussianFilter;
    case kFilterBox: return tsyBoxFilter;
    case kFilterTriangle: return tsyTriangleFilter;
    case kFilterSinc: return tsySincFilter;
    // Values that match no case fall back to Catmull-Rom here.
    default: return tsyCatmullRomFilter;
  }
}

// c wrapped into [0, n - 1] by a wrap mode; -1 for a black tap.
inline int64_t wrapIndex(int64_t c, int64_t n, TsyLong wrap) {
  if (c >= 0 && c < n) return c;
  // The remainder of a negative number is negative or zero in C++, hence the second step: for n =
  // 8, -1 gives -1, then 7, and 9 gives 1.
  if (wrap == kWrapTile) return ((c % n) + n) % n;
  if (wrap == kWrapClamp) return c < 0 ? 0 : n - 1;
  return -1;
}

// The sizes of the levels of one face, in directory order.
std::vector<std::pair<uint32_t, uint32_t>> levelSizes(TsyLong pattern, uint32_t W, uint32_t H) {
  // The order here is the order of the directories in the file. For 4 by 2, kPatternAll gives 4x2,
  // 2x2, 1x2, 4x1, 2x1, 1x1, with the width changing fastest; the last branch gives 4x2, 2x1, 1x1.
  // Both sides must be at least 1, since a side of 0 would never reach the end test.
  std::vector<std::pair<uint32_t, uint32_t>> sizes;
  // Rounding up keeps a side of 1 at 1, so the shorter side waits there while the longer one goes
  // on shrinking.
  auto half = [](uint32_t v) { return (v + 1) / 2; };
  if (pattern == kPatternSingle) {
    sizes.emplace_back(W, H);
  } else if (pattern == kPatternAll) {
    for (uint32_t h = H;; h = half(h)) {
      for (uint32_t w = W;; w = half(w)) {
        sizes.emplace_back(w, h);
        if (w == 1) break;
      }
      if (h == 1) break;
    }
  } else {
    uint32_t w = W, h = H;
    for (;;) {
      sizes.emplace_back(w, h);
      if (w == 1 && h == 1) break;
      w = half(w);
      h = half(h);
    }
  }
  return sizes;
}

// The description of a converted map: the kind word(s), then the pattern
// and wrap words.
std::string describe(Map const& m, char const* kind) {
  // An empty kind leaves a leading space, which ShadowMap::make() uses as the separator after its
  // numbers. The words come from the map's fields, so override() has to run first.
  std::string d = kind;
  d += ' ';
  d += Map::patternstring(m.fPattern);
  d += ' ';
  d += Map::wrapstring(m.fSWrap);
  d += ' ';
  d += Map::wrapstring(m.fTWrap);
  return d;
}

// The tags of every level (uncompressed, rows from the top, samples
// interleaved); gives the RowsPerStrip set: as many rows as fit 8192 bytes,
// at least 1, at most the level's height.
uint32_t levelTags(TIFF* out, uint32_t w, uint32_t h, uint16_t bits, uint16_t spp,
                   uint16_t photometric) {
  TIFFSetField(out, TIFFTAG_SUBFILETYPE, FILETYPE_REDUCEDIMAGE);
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(out, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Dividing bits by 8 needs whole-byte samples; the callers pass 8 or 32.
  uint32_t rps = rowsPerStrip(uint64_t(w) * spp * (bits / 8), h);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, rps);
  return rps;
}

// Writes a depth level: one 32-bit float sample per texel.
bool writeDepthLevel(TIFF* out, std::vector<float> const& z, uint32_t w, uint32_t h,
                     char const* description) {
  uint32_t rps = levelTags(out, w, h, 32, 1, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(out, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  // Lower levels pass null, so the matrices and map words stand only in the full-size directory.
  if (description) {
    TIFFSetField(out, TIFFTAG_SOFTWARE, kSoftware);
    TIFFSetField(out, TIFFTAG_IMAGEDESCRIPTION, description);
  }
  for (uint32_t row = 0, k = 0; row < h; row += rps, ++k) {
    // The last strip holds just the rows left: 10 rows in strips of 4 are written as 4, 4 and 2.
    uint32_t rows = rps < h - row ? rps : h - row;
    tmsize_t bytes = tmsize_t(rows) * w * 4;
    if (TIFFWriteEncodedStrip(out, k, const_cast<float*>(z.data() + size_t(row) * w), bytes) < 0)
      return false;
  }
  // This closes the current directory and starts an empty one, so the next level has to set its
  // tags again.
  return TIFFWriteDirectory(out) != 0;
}

// Halves the rows (dy) and/or columns (dx) of a depth raster, each texel the
// nearest (smallest) depth of those it covers; sides round up.
std::vector<float> reduceDepth(std::vector<float> const& z, uint32_t w, uint32_t h, bool dx,
                               bool dy, uint32_t& nw, uint32_t& nh) {
  // w and h are taken by value, so a caller can pass the same variables as nw and nh and have them
  // updated in place.
  nw = dx ? (w + 1) / 2 : w;
  nh = dy ? (h + 1) / 2 : h;
  std::vector<float> r(size_t(nw) * nh);
  for (uint32_t y = 0; y < nh; ++y) {
    // An odd last row has no partner and stands for itself: with h = 5, y = 2 gives y0 = 4 and y1
    // = 4. Columns work the same way.
    uint32_t y0 = dy ? 2 * y : y, y1 = dy && 2 * y + 1 < h ? 2 * y + 1 : y0;
    for (uint32_t x = 0; x < nw; ++x) {
      uint32_t x0 = dx ? 2 * x : x, x1 = dx && 2 * x + 1 < w ? 2 * x + 1 : x0;
      float m = z[size_t(y0) * w + x0];
      float c[3] = {z[size_t(y0) * w + x1], z[size_t(y1) * w + x0], z[size_t(y1) * w + x1]};
      for (float v : c)
        if (v < m) m = v;
      r[size_t(y) * nw + x] = m;
    }
  }
  return r;
}

// The value of sample `sample` of texel x of a decoded scanline.
double unpackSample(unsigned char const* line, uint32_t x, uint16_t spp, uint16_t sample,
                    uint16_t bits, bool isFloat) {
  // Index of the sample counted from the start of the line, with the samples of a texel side by
  // side.
  uint64_t k = uint64_t(x) * spp + sample;
  switch (bits) {
    case 8: return line[k] / 255.0;
    case 16: {
      uint16_t v;
      std::memcpy(&v, line + 2 * k, 2);
      return v / 65535.0;
    }
    case 32: {
      // Floats come back unscaled, while integers of any size are mapped to 0 to 1. The flag
      // matters only at 32 bits.
      if (isFloat) {
        float f;
        std::memcpy(&f, line + 4 * k, 4);
        return f;
      }
      uint32_t v;
      std::memcpy(&v, line + 4 * k, 4);
      return v / 4294967295.0;
    }
    default: {  // 1, 2 or 4 bits, the first value in the high bits of a byte
      // With 2-bit samples, k = 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4 and
      // masked with 3.
      uint64_t bit = k * bits;
      unsigned v = (line[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
      return v / double((1u << bits) - 1);
    }
  }
}

}  // namespace

// Full width of the filter in texels of the level being made, shared by all maps; cvtStrip() takes
// half of it to each side.
double Map::fHFiltWidth = 2.0;
double Map::fVFiltWidth = 2.0;

// Ties the common tokens to this map's fields and then applies the argument list. The caller
// supplies parms so that it can add tokens of its own first, as CubeEnvMap::make() does with the
// field of view.
void Map::override(ParmList& parms, TsyLong n, unsigned const* tokens, void* const* values) {
  parms.add(kTokSwrap, &fSWrap);
  parms.add(kTokTwrap, &fTWrap);
  parms.add(kTokChannels, &fChannels);
  parms.add(kTokTexdepth, &fTexDepth);
  parms.add(kTokPattern, &fPattern);
  parms.add(kTokFilter, &fFilter);
  parms.add(kTokSwidth, &fSWidth);
  parms.add(kTokTwidth, &fTWidth);
  parms.override(ArgList(n, tokens, values, 1, 1, 1));
}

// Centres the picture in a black W by H raster; W and H must not be smaller than w and h, as the
// differences are unsigned. A width of 5 in 8 leaves 1 column on the left and 2 on the right.
void Map::padRaster(uint32_t W, uint32_t H, uint32_t* dst, uint32_t w, uint32_t h,
                    uint32_t const* src) {
  std::memset(dst, 0, size_t(W) * H * sizeof(uint32_t));
  uint32_t x0 = (W - w) / 2, y0 = (H - h) / 2;
  for (uint32_t y = 0; y < h; ++y)
    std::memcpy(dst + size_t(y0 + y) * W + x0, src + size_t(y) * w, size_t(w) * sizeof(uint32_t));
}

// Filters rows row to row + n - 1 of the w by h level straight from the full-size raster into
// packed RGB bytes, top row first. Nothing is carried between calls, so the strips of a level can
// be made one by one.
void Map::cvtStrip(uint32_t w, uint32_t h, uint32_t row, uint32_t n, unsigned char* buffer,
                   uint32_t W, uint32_t H, uint32_t const* raster) {
  // The ratios are whole because cvtFile() makes W and H powers of two and the level sizes are
  // repeated halves of them.
  int64_t const sx = W / w, sy = H / h;
  int64_t const kx = sx > 1 ? int64_t(std::ceil(sx * fHFiltWidth / 2)) : 1 + int64_t(fHFiltWidth / 2);
  int64_t const ky = sy > 1 ? int64_t(std::ceil(sy * fVFiltWidth / 2)) : 1 + int64_t(fVFiltWidth / 2);
  // When shrinking, the ratio is even and the centre of a level texel falls between two source
  // texels, so offsets are moved by half a texel. With sx = 4 and a width of 2, kx is 4 and the 8
  // taps run from -4 to 3, weighed at -3.5/4 to 3.5/4. At equal size the taps centre on the texel
  // itself.
  int64_t const bx = sx > 1 ? 1 : 0, by = sy > 1 ? 1 : 0;
  FilterFunction const f = filterFunction(fFilter);
  std::vector<double> wt(size_t(kx * ky));
  for (int64_t j = 0; j < ky; ++j)
    for (int64_t i = 0; i < kx; ++i)
      wt[size_t(j * kx + i)] = f((i + bx / 2.0) / double(sx), (j + by / 2.0) / double(sy), fSWidth, fTWidth);

  // Per column of the level: its taps' wrapped source columns and weight
  // indices (the kernel is symmetric about -b/2: offset o < 0 weighs as
  // index -o - b).
  int64_t const ntx = 2 * kx + bx - 1, nty = 2 * ky + by - 1;
  // Source columns do not depend on the row, so they are worked out once, with wrapping included;
  // -1 marks a black tap.
  std::vector<int64_t> colSrc(size_t(w) * size_t(ntx));
  std::vector<int64_t> colIdx(static_cast<size_t>(ntx));
  for (int64_t t = 0; t < ntx; ++t) {
    int64_t i = 1 - kx - bx + t;
    colIdx[size_t(t)] = i >= 0 ? i : -i - bx;
  }
  for (uint32_t c = 0; c < w; ++c)
    for (int64_t t = 0; t < ntx; ++t)
      colSrc[size_t(c * ntx + t)] = wrapIndex(int64_t(c) * sx + sx / 2 + (1 - kx - bx + t), W, fSWrap);

  for (uint32_t r = 0; r < n; ++r) {
    // With H = 8, h = 4 and a filter width of 2, level row 0 covers raster rows 7 and 6. The base
    // is then 6, and offsets -2 to 1 reach rows 8 to 5, centred on 6.5; row 8 lies outside and
    // goes through the wrap mode.
    uint32_t const R = row + r;
    // Source rows are counted from the bottom of the raster; the taps are
    // centred on the rows the texel covers, as the columns are.
    int64_t const base = (int64_t(h) - R) * sy - 1 - sy / 2;
    for (uint32_t c = 0; c < w; ++c) {
      double cr = 0, cg = 0, cb = 0, total = 0;
      for (int64_t tj = 0; tj < nty; ++tj) {
        int64_t j = 1 - ky - by + tj;
        int64_t jIdx = j >= 0 ? j : -j - by;
        int64_t srow = wrapIndex(base - j, H, fTWrap);
        double const* wrow = &wt[size_t(jIdx * kx)];
        for (int64_t t = 0; t < ntx; ++t) {
          double wgt = wrow[colIdx[size_t(t)]];
          if (wgt > -1e-10 && wgt < 1e-10) continue;
          // The weight counts before the test for a black tap, so texels outside the picture
          // darken the edge rather than being left out of the mean.
          total += wgt;
          int64_t scol = colSrc[size_t(c * ntx + t)];
          if (srow < 0 || scol < 0) continue;
          uint32_t p = raster[size_t(srow) * W + size_t(scol)];
          cr += wgt * (p & 0xff);
          cg += wgt * ((p >> 8) & 0xff);
          cb += wgt * ((p >> 16) & 0xff);
        }
      }
      // Dividing by the total spares the filters from having to sum to 1. A total near zero is
      // left out to avoid dividing by it.
      double scale = (total <= -1e-10 || total >= 1e-10) ? 1 / (255.0 * total) : 1 / 255.0;
      double v[3] = {cr * scale, cg * scale, cb * scale};
      unsigned char* out = buffer + (size_t(r) * w + c) * 3;
      for (int k = 0; k < 3; ++k) {
        // Filters with negative lobes, such as Catmull-Rom and sinc, can overshoot at sharp edges,
        // and the conversion to a byte needs a value in range.
        double x = v[k] < 0 ? 0 : v[k] > 1 ? 1 : v[k];
        // Rounded: a mean a hair below its value must not drop a step.
        out[k] = static_cast<unsigned char>(x * 255 + 0.5);
      }
    }
  }
}

// Writes the tags and strips of one level but leaves the directory open; cvtFile() closes it.
// Returns 0 at the first strip that fails.
short Map::cvtRaster(TIFF* out, uint32_t const* raster, uint32_t W, uint32_t H, uint32_t w,
                     uint32_t h) {
  uint32_t rps = levelTags(out, w, h, 8, 3, PHOTOMETRIC_RGB);
  std::vector<unsigned char> buffer(size_t(rps) * w * 3);
  for (uint32_t row = 0, k = 0; row < h; row += rps, ++k) {
    uint32_t rows = rps < h - row ? rps : h - row;
    cvtStrip(w, h, row, rows, buffer.data(), W, H, raster);
    if (TIFFWriteEncodedStrip(out, k, buffer.data(), tmsize_t(rows) * w * 3) < 0) return 0;
  }
  return 1;
}

// Turns one picture into all its levels, padding it to powers of two first: 5 by 3 becomes 8 by 4.
// Returns 0 when memory runs out or a write fails, leaving the file for the caller to close.
short Map::cvtFile(uint32_t const* raster, uint32_t w, uint32_t h, TIFF* out, char const* kind) {
  uint64_t W = nextPow2(w), H = nextPow2(h);
  std::vector<uint32_t> padded;
  if (W != w || H != h) {
    if (W * H > kMaxTexels) {
      noSpace(TIFFFileName(out));
      return 0;
    }
    try {
      padded.resize(size_t(W * H));
    } catch (std::bad_alloc const&) {
      noSpace(TIFFFileName(out));
      return 0;
    }
    padRaster(uint32_t(W), uint32_t(H), padded.data(), w, h, raster);
    // From here on raster points into padded, which must therefore outlive the level loop.
    raster = padded.data();
  }
  std::string description = describe(*this, kind);
  // Kept per call, so in a cube map the first level of each of the six faces carries the
  // description.
  bool first = true;
  for (auto const& size : levelSizes(fPattern, uint32_t(W), uint32_t(H))) {
    if (first) {
      TIFFSetField(out, TIFFTAG_SOFTWARE, kSoftware);
      TIFFSetField(out, TIFFTAG_IMAGEDESCRIPTION, description.c_str());
      first = false;
    }
    if (!cvtRaster(out, raster, uint32_t(W), uint32_t(H), size.first, size.second)) return 0;
    if (!TIFFWriteDirectory(out)) return 0;
  }
  return 1;
}

// Gives the number of entries levelSizes() lists for the same arguments. The logarithm rounds up
// as the halving does: a side of 5 goes 5, 3, 2, 1, and lg(5) + 1 is 4. For kPatternAll, 4 by 2
// gives 3 * 2 = 6.
uint32_t Map::levelCount(TsyLong pattern, uint32_t w, uint32_t h) {
  auto lg = [](uint32_t v) {
    uint32_t n = 0;
    while ((uint64_t(1) << n) < v) ++n;
    return n;
  };
  if (pattern == kPatternSingle) return 1;
  if (pattern == kPatternAll) return (lg(w) + 1) * (lg(h) + 1);
  return lg(w > h ? w : h) + 1;
}

void TextureMap::makeKind(Map& map, char const* kind, char const* input, TsyLong n,
                          unsigned const* tokens, void* const* values) {
  ParmList parms;
  map.override(parms, n, tokens, values);
  Picture picture;
  // An unreadable picture ends the call here, before the existing output file is touched.
  if (!readPicture(input, picture)) return;
  Map::forget(map.fName);
  TIFF* out = TIFFOpen(map.fName, "w");
  if (!out) return;
  map.cvtFile(picture.raster.data(), picture.w, picture.h, out, kind);
  TIFFClose(out);
}

void TextureMap::make(char const* input, TsyLong n, unsigned const* tokens, void* const* values) {
  makeKind(*this, "texture", input, n, tokens, values);
}

void SphereEnvMap::make(char const* input, TsyLong n, unsigned const* tokens,
                        void* const* values) {
  // Sphere maps differ from textures in the file only by the kind word.
  TextureMap::makeKind(*this, "sphere", input, n, tokens, values);
}

void CubeEnvMap::make(char const* px, char const* nx, char const* py, char const* ny,
                      char const* pz, char const* nz, TsyLong n, unsigned const* tokens,
                      void* const* values) {
  ParmList parms;
  // The token must be known before override() walks the arguments, and fFov must be final before
  // it is printed into the kind.
  parms.add(kTokFov, &fFov);
  override(parms, n, tokens, values);
  // This order is also the order of the faces in the file.
  char const* inputs[6] = {px, nx, py, ny, pz, nz};
  // All six faces are held in memory at once, and one that cannot be read abandons the map before
  // the output is opened. Each face is padded on its own, so their sizes may differ.
  Picture faces[6];
  for (int k = 0; k < 6; ++k)
    if (!readPicture(inputs[k], faces[k])) return;
  char kind[64];
  std::snprintf(kind, sizeof kind, "cube %g", fFov);
  Map::forget(fName);
  TIFF* out = TIFFOpen(fName, "w");
  if (!out) return;
  for (int k = 0; k < 6; ++k)
    if (!cvtFile(faces[k].raster.data(), faces[k].w, faces[k].h, out, kind)) break;
  TIFFClose(out);
}

void ShadowMap::make(char const* zfile, TsyLong n, unsigned const* tokens, void* const* values) {
  ParmList parms;
  override(parms, n, tokens, values);
  if (!zfile || !*zfile) return;
  TIFF* in = TIFFOpen(zfile, "r");
  if (!in) return;

  // The description: "shadow", the 32 numbers of the two matrices, near and
  // far, kept as written.
  char* text = nullptr;
  std::vector<std::string> words;
  if (TIFFGetField(in, TIFFTAG_IMAGEDESCRIPTION, &text) && text) {
    // The text belongs to libtiff and lasts only while the file is open, so it is copied. Runs of
    // white space produce no empty words.
    std::string d(text), w;
    for (char c : d) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (!w.empty()) words.push_back(w);
        w.clear();
      } else {
        w += c;
      }
    }
    if (!w.empty()) words.push_back(w);
  }
  // 35 is the kind word, 32 matrix numbers, near and far. Further words are ignored, so a finished
  // shadow map, which adds pattern and wrap words, is accepted as input too.
  if (words.size() < 35 || words[0] != "shadow") {
    TIFFClose(in);
    error(0, kSeverityError, "z-file not created with Tessaly");
    return;
  }

  uint32_t w = 0, h = 0;
  uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG;
  TIFFGetField(in, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(in, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(in, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(in, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(in, TIFFTAG_PLANARCONFIG, &planar);
  // Rows are read with TIFFReadScanline(), which does not work on tiled files.
  bool ok = w > 0 && h > 0 && spp > 0 && !TIFFIsTiled(in) &&
            (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16 || bits == 32);
  if (ok && uint64_t(w) * h > kMaxTexels) {
    noSpace(zfile);
    ok = false;
  }
  // The depth is the last sample of each texel.
  std::vector<float> z;
  if (ok) {
    // With separate planes a scanline holds one sample per texel, so the last plane is read and
    // indexed as a single sample; otherwise the last of the spp interleaved samples is picked.
    bool const separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
    uint16_t const sample = separate ? 0 : uint16_t(spp - 1);
    uint16_t const perTexel = separate ? 1 : spp;
    uint64_t need = (uint64_t(w) * perTexel * bits + 7) / 8;
    tmsize_t line = TIFFScanlineSize(in);
    try {
      z.resize(size_t(w) * h);
      std::vector<unsigned char> buf(size_t(line > 0 ? line : 0) + 8);
      // A line shorter than the computed need would have unpackSample() read bytes that were never
      // filled.
      ok = line > 0 && uint64_t(line) >= need;
      for (uint32_t y = 0; ok && y < h; ++y) {
        if (TIFFReadScanline(in, buf.data(), y, separate ? uint16_t(spp - 1) : 0) < 0) {
          ok = false;
          break;
        }
        for (uint32_t x = 0; x < w; ++x)
          z[size_t(y) * w + x] = static_cast<float>(
              unpackSample(buf.data(), x, perTexel, sample, bits, format == SAMPLEFORMAT_IEEEFP));
      }
    } catch (std::bad_alloc const&) {
      noSpace(zfile);
      ok = false;
    }
  }
  // The input is closed before the output opens, as both names may be the same file.
  TIFFClose(in);
  if (!ok) return;

  std::string description = "shadow";
  // The numbers are copied as text, so the matrices lose no digits by being parsed and printed
  // again.
  for (size_t k = 1; k < 35; ++k) description += " " + words[k];
  description += describe(*this, "");

  Map::forget(fName);
  TIFF* out = TIFFOpen(fName, "w");
  if (!out) return;
  // Depth images are not padded; the levels start at the picture's own size and round up when
  // halved.
  bool written = writeDepthLevel(out, z, w, h, description.c_str());
  if (written && fPattern == kPatternAll) {
    // rows keeps the full width while its height shrinks; level starts from it and is narrowed,
    // which gives the directory order of levelSizes().
    std::vector<float> rows = z;
    uint32_t rw = w, rh = h;
    for (bool firstRow = true;; firstRow = false) {
      if (!firstRow) {
        if (rh == 1) break;
        rows = reduceDepth(rows, rw, rh, false, true, rw, rh);
      }
      std::vector<float> level = rows;
      uint32_t lw = rw, lh = rh;
      for (bool firstCol = true; written; firstCol = false) {
        if (!firstCol) {
          if (lw == 1) break;
          level = reduceDepth(level, lw, lh, true, false, lw, lh);
        }
        // The full-size level was already written with its description, so the first pass of both
        // loops skips it.
        if (!(firstRow && firstCol)) written = writeDepthLevel(out, level, lw, lh, nullptr);
      }
      if (!written) break;
    }
  } else if (written && fPattern != kPatternSingle) {
    std::vector<float> level = z;
    uint32_t lw = w, lh = h;
    while (written && (lw > 1 || lh > 1)) {
      // Each level can be made from the one before, since the smallest of smallest depths is still
      // the smallest of all texels covered. A side already at 1 stays at 1 until the other gets
      // there.
      level = reduceDepth(level, lw, lh, true, true, lw, lh);
      written = writeDepthLevel(out, level, lw, lh, nullptr);
    }
  }
  TIFFClose(out);
}
