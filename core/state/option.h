// One level of the option stack: camera and projection, image size and
// window, clipping, depth of field, sampling, the pixel filter, exposure and
// quantisation, the output file and channels, the hider, the colour space,
// bucket and grid sizes and the rendering limits. The top level is gOption.
// Every setter first passes the nesting check (allowed outside frames and in
// a frame, never inside the world block) and does nothing when refused.
// The render pipeline reads the fields directly.
#ifndef TSY_CORE_STATE_OPTION_H
#define TSY_CORE_STATE_OPTION_H

#include <cstdint>

#include "common/platform.h"
#include "common/token.h"

// A pixel filter: weight at offset (x, y) from the pixel centre, for the
// full filter widths xwidth and ywidth.
typedef double (*TsyFilterFunc)(double x, double y, double xwidth, double ywidth);

// Quantisation of colour or depth: value = round(one * v + dither), clamped
// to min .. max. one 0 means the channel is written as float.
struct Quantize {
  TsyLong one;
  TsyLong min;
  TsyLong max;
  double amplitude;  // dither amplitude
};

class Option {
 public:
  // Empty strings and null arrays; call init for the defaults.
  Option();
  // Copies every field, with new copies of the colour-space arrays; the copy
  // starts without a filter table (it is rebuilt on first use).
  Option(Option const& other);
  Option& operator=(Option const& other);
  ~Option();
  // Identity: true only for the same object.
  bool operator==(Option const& other) const { return this == &other; }

  // Every default, no filter table, then refresh.
  void init();

  // Setters (each passes the nesting check first).
  void rasterViewport(TsyLong xres, TsyLong yres);
  void rasterOrigin(TsyLong x, TsyLong y);
  void rasterAspect(double aspect);
  void imageWindow(double left, double right, double bottom, double top);
  void imageAspect(double aspect);
  void imageCrop(double xmin, double xmax, double ymin, double ymax);
  void viewOrthographic();
  void viewPerspective(double fov);
  void viewIdentity();
  void clip(double nearDistance, double farDistance);
  void depthOfField(double aperture, double focalDistance);
  void sampleAdaptive(double threshold);
  void sampleUniform(double xs, double ys);
  void sampleJitter(double jitter);
  void filter(int kind);
  void customFilter(TsyFilterFunc f);
  void filterWidth(double xwidth, double ywidth);
  void colorGain(double gain);
  void colorGamma(double gamma);
  void imager(unsigned int shader, TsyLong n, unsigned int const* tokens, void* const* values);
  void colorQuantize(TsyLong one, TsyLong min, TsyLong max);
  void colorJitter(double amplitude);
  void depthQuantize(TsyLong one, TsyLong min, TsyLong max);
  void depthJitter(double amplitude);
  void outputDisplay(char const* name);
  void outputFile(int format, char const* name);
  void outputSamples(int code);
  void outputResolution(double x, double y, int unit);
  void outputCompression(int compression);
  void hider(int kind);
  void colorSpace(TsyLong n, double const* nRGB, double const* RGBn);
  void relativeDetail(double detail);
  void tune(TsyLong gridsize, TsyLong bucketwidth, TsyLong bucketheight);
  void mapMemory(TsyLong kilobytes);
  void opacityLimit(double limit);
  void displaceLimit(TsyLong pixels);
  void splitLimit(TsyLong splits);
  void shadowBias(double min, double max);
  void mapPath(char const* path);

  // Re-applies the options that live in `common`: the map cache size, the
  // colour space and the clipping distances.
  void refresh();
  // Completes, in place, the values left to be asked of the image output or
  // derived (resolution, pixel aspect, frame aspect, screen window, depth of
  // field terms, sample count). Called at world begin.
  void derive();
  // Filter weight at offset (x, y) pixels from the pixel centre, from an
  // 11 by 11 table of the filter's support built on first use.
  double evalfilter(double x, double y);
  // (z - a) / (b z + c) with the derived depth-of-field terms.
  double evalDof(double z) const {
    return (z - fDofTerms[0]) / (fDofTerms[1] * z + fDofTerms[2]);
  }

  TsyLong fXRes, fYRes;          // below 1: ask the image output
  double fPixelAspect;           // at most 1e-10: ask the image output
  double fCrop[4];               // xmin, xmax, ymin, ymax
  double fFrameAspect;           // at most 1e-10: derive
  double fScreenWindow[4];       // left, right, bottom, top
  uint16_t fProjection;          // a projection is set
  uint16_t fPerspective;         // 1 perspective, 0 orthographic
  double fFov;                   // degrees
  double fNear, fFar;
  double fLensRadius;            // 0: pin-hole camera
  double fDofScale[2];           // lens offset scale in raster units
  double fFocalDistance;
  double fAdaptiveThreshold;     // below 0: uniform sampling
  double fXSamples, fYSamples;
  TsyLong fSampleCount;
  TsyFilterFunc fFilter;
  double fFilterWidth[2];
  double fGain;
  double fInvGamma;
  Quantize fColorQuantize;
  Quantize fDepthQuantize;
  uint16_t fOutputToFile;
  int fFileFormat;
  String fFileName;
  int fOutputSamples;
  uint16_t fChannels;
  uint16_t fOutputRgb, fOutputAlpha, fOutputDepth;
  uint16_t fHider;               // HiderKind; 0: nothing is rendered
  uint16_t fDefaultSpace;        // 1: RGB, 0: the matrices below
  TsyLong fColorSamples;
  double* fColorToRgb;           // fColorSamples x 3, owned
  double* fRgbToColor;           // 3 x fColorSamples, owned
  double fRelativeDetail;
  TsyLong fBucketSize[2];        // width, height in pixels
  double fRootGridSize;          // square root of the largest grid size
  TsyLong fMapMemory;            // kilobytes
  double fOpacityLimit;
  TsyLong fDisplaceLimit;        // pixels
  TsyLong fSplitLimit;
  double fShadowBias[2];
  double fSampleJitter;
  TsyLong fOrigin[2];            // negative: none
  double fResolution[2];
  int fResolutionUnit;           // ResolutionUnit, 0: none
  int fCompression;              // Compression, 0: none
  String fMapPath;
  double* fFilterTable;          // 11 x 11 weights or null, owned
  double fDofTerms[3];           // a, b, c of evalDof

 protected:
  void loadFilter();

 private:
  void copyFrom(Option const& other);
  void freeArrays();
};

// The current option level (the top of the option stack of gState).
extern Option* gOption;

#endif
