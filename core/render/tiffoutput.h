// The TIFF image output: writes the rendered image through libtiff in
// strips, with the channel layout, sample width (1, 2, 4, 8 or 16-bit
// integers, or 32-bit floats), compression and tags that the options ask
// for. Rows arrive one bucket span at a time and are packed into a ring of
// strip buffers; a strip is written once every row of it is complete. When
// depth is written the image carries a "shadow ..." description of the
// camera, so the depth image serves directly as a one-level shadow map.
#ifndef TSY_CORE_RENDER_TIFFOUTPUT_H
#define TSY_CORE_RENDER_TIFFOUTPUT_H

#include <cstdint>
#include <string>
#include <vector>

#include "core/render/imageoutput.h"

struct tiff;

class TiffOutput : public ImageOutput {
 public:
  TiffOutput();
  // Frees the buffers; a file still open is closed.
  ~TiffOutput() override;

  // Chooses the sample width from the quantisation (adjusting the current
  // options' quantisation to the width's full scale), the strip layout and
  // the ring, opens the file and writes its tags. A file that cannot be
  // opened leaves the output without a file: spans are packed and dropped.
  void open(char const* name, TsyLong width, TsyLong height, TsyLong xOrigin,
            TsyLong yOrigin) override;
  void writeSpan(TsyLong x0, TsyLong x1, TsyLong y, ImageCell const* cells) override;
  // Writes the strips that rows first .. last complete.
  void flushRows(TsyLong first, TsyLong last) override;
  void close() override;

  // Writes strip s from its ring buffer (when a file is open).
  void writeStrip(TsyLong s);
  void freeBuffers();

  // The description written for depth images.
  static std::string shadowDescription();

  bool isOpen() const { return fFile != nullptr; }

  tiff* fFile;
  std::string fName;
  std::vector<std::vector<uint8_t>> fRing;  // strip buffers
  uint32_t fStripBytes, fRowBytes, fRowsPerStrip;
  uint16_t fInteger;        // 1 integer samples, 0 32-bit floats
  uint16_t fBitsPerSample;  // 1, 2, 4, 8, 16 or 32
  uint16_t fChannels;       // cells per pixel of the spans
};

#endif
