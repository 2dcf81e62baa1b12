// tiffmake PICTURE WIDTH HEIGHT R G B: writes an 8-bit RGB TIFF picture of
// one colour.
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: tiffmake PICTURE WIDTH HEIGHT R G B\n");
    return 2;
  }
  // Text that is not a number gives 0, which the size check below turns into exit status 2.
  uint32_t const w = std::strtoul(argv[2], nullptr, 10), h = std::strtoul(argv[3], nullptr, 10);
  // The cast keeps the low eight bits, so 256 becomes 0 and -1 becomes 255.
  unsigned char const rgb[3] = {static_cast<unsigned char>(std::atoi(argv[4])),
                                static_cast<unsigned char>(std::atoi(argv[5])),
                                static_cast<unsigned char>(std::atoi(argv[6]))};
  // Tested before opening, so a zero size leaves no file behind.
  if (w == 0 || h == 0) return 2;
  TIFF* tif = TIFFOpen(argv[1], "w");
  if (!tif) return 1;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
  // Widened to size_t before multiplying, so 3 * w is not cut to 32 bits. One row is enough, as it
  // is written for each line.
  std::vector<unsigned char> row(size_t(w) * 3);
  for (uint32_t x = 0; x < w; ++x)
    for (int c = 0; c < 3; ++c) row[x * 3 + c] = rgb[c];
  bool ok = true;
  // Stops at the first row that fails. The file is closed either way, and the exit status reports
  // the failure.
  for (uint32_t y = 0; y < h && ok; ++y) ok = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
  TIFFClose(tif);
  return ok ? 0 : 1;
}
