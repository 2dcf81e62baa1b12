// The image output device: answers the default image size and pixel aspect,
// receives the image's size and origin, takes finished rows one bucket span
// at a time and is told when rows are complete. The base class is the null
// device, which keeps the size and discards every pixel; TiffOutput
// (core/render/tiffoutput.h) writes a TIFF file.
#ifndef TSY_CORE_RENDER_IMAGEOUTPUT_H
#define TSY_CORE_RENDER_IMAGEOUTPUT_H

#include <cstdint>

#include "common/platform.h"

// One channel value of a span: an unsigned integer when the channel is
// quantised, the bits of a 32-bit float otherwise.
typedef uint32_t ImageCell;

class ImageOutput {
 public:
  // 640 x 480, origin (0, 0).
  ImageOutput() : fWidth(640), fHeight(480), fXOrigin(0), fYOrigin(0) {}
  virtual ~ImageOutput() {}
  ImageOutput(ImageOutput const&) = delete;
  ImageOutput& operator=(ImageOutput const&) = delete;

  virtual TsyLong width() const { return fWidth; }
  virtual TsyLong height() const { return fHeight; }
  virtual double pixelAspect() const { return 1.0; }
  // Stores the size and origin (the name is only used by file devices).
  virtual void open(char const* name, TsyLong width, TsyLong height, TsyLong xOrigin,
                    TsyLong yOrigin) {
    (void)name;
    fWidth = width;
    fHeight = height;
    fXOrigin = xOrigin;
    fYOrigin = yOrigin;
  }
  // Columns x0 .. x1 of image row y: Option::fChannels cells per pixel in
  // the order red, green, blue, alpha, depth (those that are written).
  virtual void writeSpan(TsyLong x0, TsyLong x1, TsyLong y, ImageCell const* cells) {
    (void)x0;
    (void)x1;
    (void)y;
    (void)cells;
  }
  // Rows first .. last are complete (every bucket over them has written).
  virtual void flushRows(TsyLong first, TsyLong last) {
    (void)first;
    (void)last;
  }
  virtual void close() {}
  // Drops an image that will never be completed (its scene did not end):
  // a file device removes what it had begun. Nothing in the base.
  virtual void abandon() {}

  TsyLong fWidth, fHeight;
  TsyLong fXOrigin, fYOrigin;
};

// The current output of the process, made and deleted by the graphics state
// (null when none exists).
extern ImageOutput* gImageOutput;

// Images of this process that could not be written (a file not created, a
// strip or the end of a file not written, a scene that never ended): a
// program over the core turns this into its exit status.
void noteImageFailed();
TsyLong imagesFailed();

#endif
