// The TIFF image output: writes the rendered image through libtiff in
// strips, with the channel layout, sample width (1, 2, 4, 8 or 16-bit
// integers, or 32-bit floats), compression and tags that the options ask
// for. Rows arrive one bucket span at a time and are packed into a ring of
// strip buffers; a strip is written once every row of it is complete. When
// depth is written the image carries a "shadow ..." description of the
// camera, so the depth image serves directly as a one-level shadow map.
//
// The file is created when the first strip is written, so a scene that never
// renders leaves an existing file as it was. An image that cannot be
// completed (a strip or the closing directory not written) is reported once
// and its file removed: no run leaves an unreadable image behind.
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
  // options' quantisation to the width's full scale), the strip layout, the
  // ring and the tags; the file itself is made by the first strip. A file
  // that cannot be created leaves the output without a file (libtiff says
  // why): spans are packed and dropped, and the image counts as failed.
  void open(char const* name, TsyLong width, TsyLong height, TsyLong xOrigin,
            TsyLong yOrigin) override;
  void writeSpan(TsyLong x0, TsyLong x1, TsyLong y, ImageCell const* cells) override;
  // Writes the strips that rows first .. last complete.
  void flushRows(TsyLong first, TsyLong last) override;
  // Finishes the file (its directory); a file that cannot be finished is
  // reported and removed.
  void close() override;
  // Drops the image unfinished: a file already begun is removed.
  void abandon() override;

  // Writes strip s from its ring buffer, creating the file first when this
  // is the first strip. The first strip that fails is reported, the file is
  // removed and nothing more is written for this image.
  void writeStrip(TsyLong s);
  void freeBuffers();

  // The description written for depth images.
  static std::string shadowDescription();

  bool isOpen() const { return fFile != nullptr; }
  // The image was given up (not created, a strip or its end not written).
  bool failed() const { return fFailed; }

  tiff* fFile;
  std::string fName;
  std::vector<std::vector<uint8_t>> fRing;  // strip buffers
  uint32_t fStripBytes, fRowBytes, fRowsPerStrip;
  uint16_t fInteger;        // 1 integer samples, 0 32-bit floats
  uint16_t fBitsPerSample;  // 1, 2, 4, 8, 16 or 32
  uint16_t fChannels;       // cells per pixel of the spans

 private:
  // Creates the file and writes the tags chosen by open; false (and the
  // image failed) when it cannot be created.
  bool create();
  // Closes and removes any file begun; nothing more is written.
  void discard();
  // Gives the image up (discard) and counts it as failed.
  void fail();

  // What open chose, written into the file when it is created.
  struct Tags {
    TsyLong width = 0, height = 0, xOrigin = -1, yOrigin = -1;
    uint16_t resolutionUnit = 0;  // 0: no resolution tags
    float xResolution = 0, yResolution = 0;
    uint16_t compression = 1, photometric = 2, extraCount = 0, extra[2] = {0, 0};
    bool predictor = false;
    std::string description;  // empty: none
  } fTags;
  bool fPending;  // open chose a layout; the file is not made yet
  bool fFailed;
};

#endif
