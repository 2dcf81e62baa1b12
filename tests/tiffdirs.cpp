// tiffdirs MAP: one line per TIFF directory, "WIDTHxHEIGHT", followed by the
// ImageDescription in double quotes when the directory has one.
#include <tiffio.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tiffdirs MAP\n");
    return 2;
  }
  TIFFSetWarningHandler(nullptr);
  TIFF* tif = TIFFOpen(argv[1], "r");
  if (!tif) return 1;
  do {
    uint32_t w = 0, h = 0;
    char* description = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    std::printf("%ux%u", w, h);
    if (TIFFGetField(tif, TIFFTAG_IMAGEDESCRIPTION, &description) && description)
      std::printf(" \"%s\"", description);
    std::printf("\n");
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  return 0;
}
