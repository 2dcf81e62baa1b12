// tiffpixel IMAGE X Y [X Y ...]: prints the width and height of a TIFF
// image, then the red, green, blue and alpha values (0..255) of each pixel
// named (x to the right, y down from the top row), one pixel per line.
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2 || argc % 2 != 0) {
    std::fprintf(stderr, "usage: tiffpixel IMAGE X Y [X Y ...]\n");
    return 2;
  }
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(argv[1], "r");
  if (!tif) return 1;
  uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  std::vector<uint32_t> raster(size_t(w) * h);
  if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0)) {
    TIFFClose(tif);
    return 1;
  }
  TIFFClose(tif);
  std::printf("%u %u\n", w, h);
  for (int i = 2; i + 1 < argc; i += 2) {
    long x = std::strtol(argv[i], nullptr, 10), y = std::strtol(argv[i + 1], nullptr, 10);
    if (x < 0 || y < 0 || x >= long(w) || y >= long(h)) {
      std::printf("outside\n");
      continue;
    }
    uint32_t p = raster[size_t(y) * w + size_t(x)];
    std::printf("%u %u %u %u\n", TIFFGetR(p), TIFFGetG(p), TIFFGetB(p), TIFFGetA(p));
  }
  return 0;
}
