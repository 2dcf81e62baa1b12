// Helpers of the map tests: small TIFF pictures written for the making and
// lookups to read, and the directories of a written map read back.
#ifndef TSY_COMMON_MAP_TEST_UTIL_H
#define TSY_COMMON_MAP_TEST_UTIL_H

#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace maptest {

// A file name under the test temporary folder, distinct per process.
inline std::string tempFile(std::string const& name) {
  return ::testing::TempDir() + "map_" + std::to_string(getpid()) + "_" + name;
}

struct Rgb {
  unsigned char r, g, b;
};

// Writes a w by h 8-bit RGB picture, rows from the top, texel (x, y) = f(x, y).
inline void writePicture(std::string const& path, uint32_t w, uint32_t h,
                         std::function<Rgb(uint32_t, uint32_t)> const& f) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  std::vector<unsigned char> row(size_t(w) * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      Rgb c = f(x, y);
      row[3 * x] = c.r;
      row[3 * x + 1] = c.g;
      row[3 * x + 2] = c.b;
    }
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  TIFFClose(t);
}

inline void writeGrey(std::string const& path, uint32_t w, uint32_t h, unsigned char v) {
  writePicture(path, w, h, [v](uint32_t, uint32_t) { return Rgb{v, v, v}; });
}

// Writes a w by h picture of spp samples of `bits` bits (format 3: floats)
// from raw bytes, rows from the top, with a description when not null.
inline void writeRaw(std::string const& path, uint32_t w, uint32_t h, uint16_t spp, uint16_t bits,
                     uint16_t format, char const* description, void const* bytes,
                     uint16_t compression = COMPRESSION_NONE) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(t, nullptr);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
  TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, format);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  if (spp == 4) {
    uint16_t extra = EXTRASAMPLE_UNSPECIFIED;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (description) TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, description);
  size_t line = (size_t(w) * spp * bits + 7) / 8;
  for (uint32_t y = 0; y < h; ++y)
    TIFFWriteScanline(t, const_cast<unsigned char*>(static_cast<unsigned char const*>(bytes) + line * y), y, 0);
  TIFFClose(t);
}

// One directory of a map file as read back.
struct Directory {
  uint32_t width = 0, length = 0, rowsPerStrip = 0;
  uint16_t spp = 0, bits = 0, format = 1, photometric = 0;
  std::string description, software;
  bool hasDescription = false, hasSoftware = false;
  std::vector<unsigned char> bytes;  // all rows, from the top
};

inline std::vector<Directory> readMap(std::string const& path) {
  std::vector<Directory> dirs;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return dirs;
  do {
    Directory d;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &d.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &d.length);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &d.rowsPerStrip);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &d.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &d.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &d.format);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &d.photometric);
    char* text = nullptr;
    if (TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text) && text) {
      d.hasDescription = true;
      d.description = text;
    }
    if (TIFFGetField(t, TIFFTAG_SOFTWARE, &text) && text) {
      d.hasSoftware = true;
      d.software = text;
    }
    tmsize_t line = TIFFScanlineSize(t);
    d.bytes.resize(size_t(line) * d.length);
    for (uint32_t y = 0; y < d.length; ++y) TIFFReadScanline(t, d.bytes.data() + size_t(line) * y, y, 0);
    dirs.push_back(std::move(d));
  } while (TIFFReadDirectory(t));
  TIFFClose(t);
  return dirs;
}

// Channel c of texel (x, y) of an 8-bit RGB directory.
inline int texel(Directory const& d, uint32_t x, uint32_t y, int c = 0) {
  return d.bytes[(size_t(y) * d.width + x) * 3 + size_t(c)];
}

// Texel (x, y) of a 32-bit float one-sample directory.
inline float depth(Directory const& d, uint32_t x, uint32_t y) {
  float f;
  std::memcpy(&f, d.bytes.data() + (size_t(y) * d.width + x) * 4, 4);
  return f;
}

}  // namespace maptest

#endif
