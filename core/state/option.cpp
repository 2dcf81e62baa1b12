// Options: defaults, setters with their checks and fallbacks, the values
// derived at world begin, and the pixel filter table.
#include "core/state/option.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "common/enums.h"
#include "common/error.h"
#include "common/filter.h"
#include "common/map.h"
#include "common/matrix.h"
#include "common/point.h"
#include "core/render/imageoutput.h"
#include "core/state/state.h"

Option* gOption = nullptr;

namespace {

// Serves both as the smallest accepted near distance, field of view, gamma and filter width, and
// as the margin below which a screen window or an aspect counts as not set.
constexpr double kTiny = 1e-10;
constexpr double kHuge = 1e38;
// Cells along each side of the filter table, 121 in all. loadFilter() also has the 11 written out
// in its cell centres, so the two have to change together.
constexpr int kFilterCells = 11;

// The nesting check of every option setter.
bool allowed() {
  // Without a state there is nothing to ask about nesting, so the call is reported with code 4 and
  // refused before gState is used.
  if (!gState) {
    error(4, kSeverityError, nullptr);
    return false;
  }
  return gState->verify(kMaskOption, 6) != 0;
}

// Gives null for a null source or a count below 1, so an option set without colour matrices copies
// to one without them. The caller owns the result and frees it with delete[].
double* copyArray(double const* a, TsyLong n) {
  if (!a || n < 1) return nullptr;
  double* c = new double[n];
  std::memcpy(c, a, sizeof(double) * n);
  return c;
}

// NaN fails both comparisons and comes out unchanged, which is why imageCrop() still looks for it
// after clamping.
double clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

// Only makes the object well defined; the working defaults come from init(). Until then there is
// no filter function and the filter width is 0, so evalfilter() must not be called. The three
// array pointers have to start as null because freeArrays() deletes them.
Option::Option()
    : fXRes(0), fYRes(0), fPixelAspect(0), fCrop{0, 1, 0, 1}, fFrameAspect(0),
      fScreenWindow{0, 0, 0, 0}, fProjection(0), fPerspective(0), fFov(90), fNear(kTiny),
      fFar(kHuge), fLensRadius(0), fDofScale{0, 0}, fFocalDistance(0), fAdaptiveThreshold(-1),
      fXSamples(0), fYSamples(0), fSampleCount(0), fFilter(nullptr), fFilterWidth{0, 0}, fGain(0),
      fInvGamma(0), fColorQuantize{0, 0, 0, 0}, fDepthQuantize{0, 0, 0, 0}, fOutputToFile(0),
      fFileFormat(0), fOutputSamples(0), fChannels(0), fOutputRgb(0), fOutputAlpha(0),
      fOutputDepth(0), fHider(0), fDefaultSpace(1), fColorSamples(3), fColorToRgb(nullptr),
      fRgbToColor(nullptr), fRelativeDetail(0), fBucketSize{0, 0}, fRootGridSize(0),
      fMapMemory(0), fOpacityLimit(0), fDisplaceLimit(0), fSplitLimit(0), fShadowBias{0, 0},
      fSampleJitter(0), fOrigin{-1, -1}, fResolution{0, 0}, fResolutionUnit(0), fCompression(0),
      fFilterTable(nullptr), fDofTerms{0, 0, 0} {}

// The pointers are set to null first because copyFrom() overwrites them without freeing anything.
Option::Option(Option const& other) : fColorToRgb(nullptr), fRgbToColor(nullptr),
                                      fFilterTable(nullptr) {
  copyFrom(other);
}

Option& Option::operator=(Option const& other) {
  // Assigning an object to itself would otherwise free the colour matrices before they could be
  // copied.
  if (this != &other) {
    freeArrays();
    copyFrom(other);
  }
  return *this;
}

Option::~Option() { freeArrays(); }

void Option::freeArrays() {
  delete[] fColorToRgb;
  delete[] fRgbToColor;
  delete[] fFilterTable;
  // Null pointers make a second call harmless, as when init() runs on a set that is destroyed
  // later.
  fColorToRgb = fRgbToColor = fFilterTable = nullptr;
}

// Every field by value; new copies of the colour-space arrays; no filter
// table (the arrays of this object are already freed).
void Option::copyFrom(Option const& o) {
  fXRes = o.fXRes;
  fYRes = o.fYRes;
  fPixelAspect = o.fPixelAspect;
  std::memcpy(fCrop, o.fCrop, sizeof fCrop);
  fFrameAspect = o.fFrameAspect;
  std::memcpy(fScreenWindow, o.fScreenWindow, sizeof fScreenWindow);
  fProjection = o.fProjection;
  fPerspective = o.fPerspective;
  fFov = o.fFov;
  fNear = o.fNear;
  fFar = o.fFar;
  fLensRadius = o.fLensRadius;
  fDofScale[0] = o.fDofScale[0];
  fDofScale[1] = o.fDofScale[1];
  fFocalDistance = o.fFocalDistance;
  fAdaptiveThreshold = o.fAdaptiveThreshold;
  fXSamples = o.fXSamples;
  fYSamples = o.fYSamples;
  fSampleCount = o.fSampleCount;
  fFilter = o.fFilter;
  fFilterWidth[0] = o.fFilterWidth[0];
  fFilterWidth[1] = o.fFilterWidth[1];
  fGain = o.fGain;
  fInvGamma = o.fInvGamma;
  fColorQuantize = o.fColorQuantize;
  fDepthQuantize = o.fDepthQuantize;
  fOutputToFile = o.fOutputToFile;
  fFileFormat = o.fFileFormat;
  fFileName = o.fFileName;
  fOutputSamples = o.fOutputSamples;
  fChannels = o.fChannels;
  fOutputRgb = o.fOutputRgb;
  fOutputAlpha = o.fOutputAlpha;
  fOutputDepth = o.fOutputDepth;
  fHider = o.fHider;
  fDefaultSpace = o.fDefaultSpace;
  fColorSamples = o.fColorSamples;
  // Each matrix holds three values per colour sample, so a set with 4 samples has 12 values copied
  // into each new array.
  fColorToRgb = copyArray(o.fColorToRgb, o.fColorSamples * 3);
  fRgbToColor = copyArray(o.fRgbToColor, o.fColorSamples * 3);
  fRelativeDetail = o.fRelativeDetail;
  fBucketSize[0] = o.fBucketSize[0];
  fBucketSize[1] = o.fBucketSize[1];
  fRootGridSize = o.fRootGridSize;
  fMapMemory = o.fMapMemory;
  fOpacityLimit = o.fOpacityLimit;
  fDisplaceLimit = o.fDisplaceLimit;
  fSplitLimit = o.fSplitLimit;
  fShadowBias[0] = o.fShadowBias[0];
  fShadowBias[1] = o.fShadowBias[1];
  fSampleJitter = o.fSampleJitter;
  fOrigin[0] = o.fOrigin[0];
  fOrigin[1] = o.fOrigin[1];
  fResolution[0] = o.fResolution[0];
  fResolution[1] = o.fResolution[1];
  fResolutionUnit = o.fResolutionUnit;
  fCompression = o.fCompression;
  fMapPath = o.fMapPath;
  // The table follows from fFilter and fFilterWidth, both copied above, so evalfilter() can build
  // a new one at the first lookup.
  fFilterTable = nullptr;
  std::memcpy(fDofTerms, o.fDofTerms, sizeof fDofTerms);
}

// Puts every field back to its default and passes the shared ones on through refresh(). Zeros in
// the raster size, the pixel and frame aspect and the screen window mean "not set"; derive() fills
// them in later.
void Option::init() {
  freeArrays();
  fXRes = fYRes = 0;
  fPixelAspect = 0;
  fCrop[0] = 0;
  fCrop[1] = 1;
  fCrop[2] = 0;
  fCrop[3] = 1;
  fFrameAspect = 0;
  fScreenWindow[0] = fScreenWindow[1] = fScreenWindow[2] = fScreenWindow[3] = 0;
  fProjection = 1;
  fPerspective = 0;
  fFov = 90;
  fNear = kTiny;
  fFar = kHuge;
  fLensRadius = 0;
  fDofScale[0] = fDofScale[1] = 0;
  fFocalDistance = 0;
  // A negative threshold selects uniform sampling, so the 2 by 2 samples below are what counts,
  // giving the 4 in fSampleCount.
  fAdaptiveThreshold = -1;
  fXSamples = fYSamples = 2;
  fSampleCount = 4;
  fFilter = tsyGaussianFilter;
  fFilterWidth[0] = fFilterWidth[1] = 2;
  fGain = 1;
  fInvGamma = 1;
  fColorQuantize = Quantize{255, 0, 255, 0.5};
  fDepthQuantize = Quantize{0, 0, 0, 0};
  fOutputToFile = 1;
  fFileFormat = kOutputTiff;
  fFileName = String("tsy.tif");
  fOutputSamples = kSamplesRGB;
  fChannels = 3;
  fOutputRgb = 1;
  fOutputAlpha = 0;
  fOutputDepth = 0;
  fHider = kHiderZbuffer;
  fDefaultSpace = 1;
  fColorSamples = 3;
  fRelativeDetail = 1;
  fBucketSize[0] = fBucketSize[1] = 16;
  // This is the square root of the grid size, as tune() stores it, so the default stands for a
  // grid size of 256.
  fRootGridSize = 16;
  fMapMemory = 1024;
  fOpacityLimit = 0;
  fDisplaceLimit = 32;
  fSplitLimit = 10;
  fShadowBias[0] = 0.003;
  fShadowBias[1] = 0.004;
  fSampleJitter = 0.5;
  fOrigin[0] = fOrigin[1] = -1;
  fResolution[0] = fResolution[1] = 72;
  fResolutionUnit = kUnitInch;
  fCompression = kCompressLZW;
  fMapPath = String(".:$(TSYROOT)/textures");
  fDofTerms[0] = fDofTerms[1] = fDofTerms[2] = 0;
  refresh();
}

// Map, Color and Space keep their own class-wide settings, and this brings them in line with this
// option set. It is needed whenever these fields change without going through their setters, as in
// init().
void Option::refresh() {
  Map::resizeCache(fMapMemory);
  Map::mapPath(fMapPath.text());
  Map::shadowBias(fShadowBias[0], fShadowBias[1]);
  Color::colorSpace(static_cast<short>(fDefaultSpace), fColorSamples, fColorToRgb, fRgbToColor);
  Space::clip(fNear, fFar);
}

void Option::rasterViewport(TsyLong xres, TsyLong yres) {
  if (!allowed()) return;
  fXRes = xres;
  fYRes = yres;
}

void Option::rasterOrigin(TsyLong x, TsyLong y) {
  if (!allowed()) return;
  fOrigin[0] = x;
  fOrigin[1] = y;
}

void Option::rasterAspect(double aspect) {
  if (!allowed()) return;
  fPixelAspect = aspect;
}

// A window with no width or no height is taken as not set, and derive() then replaces all four
// values with ones based on the frame aspect.
void Option::imageWindow(double left, double right, double bottom, double top) {
  if (!allowed()) return;
  fScreenWindow[0] = left;
  fScreenWindow[1] = right;
  fScreenWindow[2] = bottom;
  fScreenWindow[3] = top;
}

void Option::imageAspect(double aspect) {
  if (!allowed()) return;
  fFrameAspect = aspect;
}

void Option::imageCrop(double xmin, double xmax, double ymin, double ymax) {
  if (!allowed()) return;
  // Swapping comes before clamping, so reversed limits keep their meaning: 1.5 and -0.5 become
  // -0.5 and 1.5, and then 0 and 1.
  if (xmin > xmax) std::swap(xmin, xmax);
  if (ymin > ymax) std::swap(ymin, ymax);
  // The negated tests also catch NaN, which clamps like an out-of-range value.
  if (!(xmin >= 0) || !(xmax <= 1) || !(ymin >= 0) || !(ymax <= 1)) {
    error(11, kSeverityError, "values should be in range 0 to 1, clamping");
    xmin = clamp01(xmin);
    xmax = clamp01(xmax);
    ymin = clamp01(ymin);
    ymax = clamp01(ymax);
    // A lower limit that is NaN opens to 0 and an upper one to 1, so a bad value widens the crop
    // window on its side instead of emptying it.
    if (std::isnan(xmin)) xmin = 0;
    if (std::isnan(xmax)) xmax = 1;
    if (std::isnan(ymin)) ymin = 0;
    if (std::isnan(ymax)) ymax = 1;
  }
  fCrop[0] = xmin;
  fCrop[1] = xmax;
  fCrop[2] = ymin;
  fCrop[3] = ymax;
}

// The current transform becomes the camera-to-screen matrix (followed by
// the projection, if any), and the current transform is reset.
static void takeScreenTransform(Matrix const& projection) {
  gCameraToScreen = gTransform->fMatrix * projection;
  // Uses the camera-to-screen matrix just computed, so it has to follow that line, and it takes
  // gScreenToRaster as it stands at this moment.
  gCameraToRaster = gCameraToScreen * gScreenToRaster;
  // Must come last, since the product above still reads the current matrix.
  gTransform->init();
}

void Option::viewOrthographic() {
  if (!allowed()) return;
  fProjection = 1;
  fPerspective = 0;
  takeScreenTransform(gIdentity());
}

void Option::viewPerspective(double fov) {
  if (!allowed()) return;
  fProjection = 1;
  fPerspective = 1;
  // The angle is in degrees and is checked before the matrix is built from it. The negated test
  // sends NaN to the 90 degree fallback as well.
  if (!(fov >= kTiny && fov <= 179.9999999999)) {
    error(11, kSeverityError, "fov %g out of range, using 90 degrees", fov);
    fov = 90;
  }
  fFov = fov;
  Matrix projection;
  projection.perspective(fov);
  takeScreenTransform(projection);
}

// Uses the same matrix as viewOrthographic(); only fProjection tells the two apart.
void Option::viewIdentity() {
  if (!allowed()) return;
  fProjection = 0;
  fPerspective = 0;
  takeScreenTransform(gIdentity());
}

void Option::clip(double nearDistance, double farDistance) {
  if (!allowed()) return;
  // The near distance is judged against the far distance as given, and the far distance then
  // against the corrected near one. With 5 and 2 only the near value is replaced, giving 1e-10 and
  // 2; with 5 and -1 both are replaced.
  if (!(nearDistance >= kTiny && nearDistance < farDistance - kTiny)) {
    error(11, kSeverityError, "near clipping distance %g out of range, using minimum",
          nearDistance);
    nearDistance = kTiny;
  }
  if (!(farDistance <= kHuge && farDistance > nearDistance + kTiny)) {
    error(11, kSeverityError, "far clipping distance %g out of range, using maximum",
          farDistance);
    farDistance = kHuge;
  }
  fNear = nearDistance;
  fFar = farDistance;
  Space::clip(fNear, fFar);
}

void Option::depthOfField(double aperture, double focalDistance) {
  if (!allowed()) return;
  if (aperture > kTiny && focalDistance < kTiny) {
    error(11, kSeverityError, "focal distance %g out of range, using pin-hole model",
          focalDistance);
    // An aperture of 0 makes the lens radius 0, so derive() arrives at a depth of field scale of 0
    // in both directions.
    aperture = 0;
  }
  fLensRadius = aperture / 2;
  fFocalDistance = focalDistance;
}

void Option::sampleAdaptive(double threshold) {
  if (!allowed()) return;
  // The floor keeps the threshold positive, because a negative one means uniform sampling. NaN
  // fails the comparison and also ends up as kTiny.
  fAdaptiveThreshold = threshold > kTiny ? threshold : kTiny;
}

void Option::sampleUniform(double xs, double ys) {
  if (!allowed()) return;
  fAdaptiveThreshold = -1;
  fXSamples = xs < 1 || std::isnan(xs) ? 1 : xs;
  fYSamples = ys < 1 || std::isnan(ys) ? 1 : ys;
}

void Option::sampleJitter(double jitter) {
  if (!allowed()) return;
  fSampleJitter = jitter;
}

void Option::filter(int kind) {
  if (!allowed()) return;
  TsyFilterFunc f;
  switch (kind) {
    case kFilterGaussian: f = tsyGaussianFilter; break;
    case kFilterCatmullRom: f = tsyCatmullRomFilter; break;
    case kFilterBox: f = tsyBoxFilter; break;
    case kFilterTriangle: f = tsyTriangleFilter; break;
    case kFilterSinc: f = tsySincFilter; break;
    default:
      error(11, kSeverityError, "unknown filter function %d", kind);
      return;
  }
  fFilter = f;
  // The table holds values of the previous function, so it is dropped here and rebuilt at the next
  // lookup. An unknown kind returns earlier and keeps both the old function and its table.
  delete[] fFilterTable;
  fFilterTable = nullptr;
}

void Option::customFilter(TsyFilterFunc f) {
  if (!allowed()) return;
  // A missing function would be called for every sample.
  if (!f) {
    error(11, kSeverityError, "custom filter function missing");
    return;
  }
  fFilter = f;
  delete[] fFilterTable;
  fFilterTable = nullptr;
}

void Option::filterWidth(double xwidth, double ywidth) {
  if (!allowed()) return;
  // A support without width gives every sample the weight 0 (and the table
  // lookups a division by zero), so no pixel could be filtered.
  if (!(xwidth >= kTiny) || !(ywidth >= kTiny)) {
    error(11, kSeverityError, "filter width %g by %g out of range", xwidth, ywidth);
    return;
  }
  fFilterWidth[0] = xwidth;
  fFilterWidth[1] = ywidth;
  // The cells are spread over the filter width, so a table built for the old width would give
  // wrong weights.
  delete[] fFilterTable;
  fFilterTable = nullptr;
}

void Option::colorGain(double gain) {
  if (!allowed()) return;
  fGain = gain;
}

void Option::colorGamma(double gamma) {
  if (!allowed()) return;
  if (!(gamma >= kTiny)) {
    error(11, kSeverityError, "gamma must be greater than 0");
    return;
  }
  // Stored as the inverse: a gamma of 2 becomes 0.5. The test above keeps 0, negative values and
  // NaN out of this division.
  fInvGamma = 1 / gamma;
}

void Option::imager(unsigned int, TsyLong, unsigned int const*, void* const*) { allowed(); }

// Leaves the jitter amplitude as it is; colorJitter() sets that on its own, so the two calls may
// come in either order.
void Option::colorQuantize(TsyLong one, TsyLong min, TsyLong max) {
  if (!allowed()) return;
  fColorQuantize.one = one;
  fColorQuantize.min = min;
  fColorQuantize.max = max;
}

void Option::colorJitter(double amplitude) {
  if (!allowed()) return;
  fColorQuantize.amplitude = amplitude;
}

void Option::depthQuantize(TsyLong one, TsyLong min, TsyLong max) {
  if (!allowed()) return;
  fDepthQuantize.one = one;
  fDepthQuantize.min = min;
  fDepthQuantize.max = max;
}

void Option::depthJitter(double amplitude) {
  if (!allowed()) return;
  fDepthQuantize.amplitude = amplitude;
}

void Option::outputDisplay(char const* name) {
  // A missing name (also the word null read from a file) names no file.
  if (!name) {
    error(11, kSeverityError, "display name missing");
    return;
  }
  String file(name);
  file += String(".tif");
  error(0, kSeverityWarning, "Feature not implemented.  Creating %s", file.text());
  // The nesting check is left to outputFile(), so the warning above appears even where the option
  // itself is then refused.
  outputFile(kOutputTiff, file.text());
}

void Option::outputFile(int format, char const* name) {
  if (!allowed()) return;
  // This format is accepted without a report and changes nothing, not even the file name.
  if (format == 0x200) return;
  if (format != kOutputTiff) {
    error(11, kSeverityError, "unknown graphics file format %ld", static_cast<long>(format));
    return;
  }
  // A missing or empty name cannot be opened; the file name stays.
  if (!name || !*name) {
    error(11, kSeverityError, "file name missing");
    return;
  }
  fOutputToFile = 1;
  fFileFormat = kOutputTiff;
  fFileName = String(name);
}

void Option::outputSamples(int code) {
  if (!allowed()) return;
  int bits = code & 0xFF;
  // A valid code is 0x300 plus a bit set from 1 to 7, so 0x300 alone and 0x308 are both refused.
  // Bit 1 stands for colour, 2 for alpha and 4 for depth.
  if ((code & ~0xFF) != 0x300 || bits < 1 || bits > 7) {
    error(11, kSeverityError, "unknown samples %ld", static_cast<long>(code));
    return;
  }
  fOutputSamples = code;
  fOutputRgb = (bits & 1) ? 1 : 0;
  fOutputAlpha = (bits & 2) ? 1 : 0;
  fOutputDepth = (bits & 4) ? 1 : 0;
  // Colour counts as three channels, alpha and depth as one each: 0x303 gives 4 and 0x307 gives 5.
  fChannels = static_cast<uint16_t>(3 * fOutputRgb + fOutputAlpha + fOutputDepth);
}

void Option::outputResolution(double x, double y, int unit) {
  if (!allowed()) return;
  if (unit != 0 && unit != kUnitInch && unit != kUnitCentimeter) {
    error(11, kSeverityError, "unknown display resolution unit %ld", static_cast<long>(unit));
    return;
  }
  fResolution[0] = x;
  fResolution[1] = y;
  fResolutionUnit = unit;
}

void Option::outputCompression(int compression) {
  if (!allowed()) return;
  // Accepts 0 and everything from kCompressLZW to kCompressPixarLog, so it relies on the codes
  // between those two all being valid. An unknown code falls back to LZW, whereas an unknown file
  // format leaves the old setting.
  if (compression != 0 && (compression < kCompressLZW || compression > kCompressPixarLog)) {
    error(11, kSeverityError, "unknown compression type %ld, using LZW",
          static_cast<long>(compression));
    compression = kCompressLZW;
  }
  fCompression = compression;
}

void Option::hider(int kind) {
  if (!allowed()) return;
  if (kind != kHiderNone && kind != kHiderZbuffer && kind != kHiderPaint) {
    error(11, kSeverityError, "unknown hider type %ld, using hidden", static_cast<long>(kind));
    kind = kHiderZbuffer;
  }
  fHider = static_cast<uint16_t>(kind);
}

void Option::colorSpace(TsyLong n, double const* nRGB, double const* RGBn) {
  if (!allowed()) return;
  // Each matrix holds 3 n values; a count whose 3 n does not fit is refused.
  if (n < 1 || n > INT32_MAX / 3) {
    error(11, kSeverityError, "%ld color samples out of range", static_cast<long>(n));
    return;
  }
  // Both matrices are needed to carry colours in and out of the samples.
  if (!nRGB || !RGBn) {
    error(11, kSeverityError, "color space matrices missing");
    return;
  }
  // Both copies are made before the old arrays are freed, so a caller may even pass in the
  // matrices this object already holds.
  double* toRgb = copyArray(nRGB, n * 3);
  double* fromRgb = copyArray(RGBn, n * 3);
  delete[] fColorToRgb;
  delete[] fRgbToColor;
  fColorToRgb = toRgb;
  fRgbToColor = fromRgb;
  fDefaultSpace = 0;
  fColorSamples = n;
  Color::colorSpace(0, n, fColorToRgb, fRgbToColor);
}

void Option::relativeDetail(double detail) {
  if (!allowed()) return;
  fRelativeDetail = detail;
}

// Both sizes are checked before returning, so one call can give two reports. Nothing is stored
// unless both are valid, and a good bucket size is dropped along with a bad grid size.
void Option::tune(TsyLong gridsize, TsyLong bucketwidth, TsyLong bucketheight) {
  if (!allowed()) return;
  bool ok = true;
  if (bucketwidth < 1 || bucketheight < 1) {
    error(11, kSeverityError, "bucket size %ld by %ld out of range",
          static_cast<long>(bucketwidth), static_cast<long>(bucketheight));
    ok = false;
  }
  if (gridsize < 1) {
    error(11, kSeverityError, "grid size %ld out of range", static_cast<long>(gridsize));
    ok = false;
  }
  if (!ok) return;
  fBucketSize[0] = bucketwidth;
  fBucketSize[1] = bucketheight;
  // Kept as the square root, the side of a square grid: a grid size of 256 is stored as 16.
  fRootGridSize = std::sqrt(static_cast<double>(gridsize));
}

void Option::mapMemory(TsyLong kilobytes) {
  if (!allowed()) return;
  fMapMemory = kilobytes;
  Map::resizeCache(kilobytes);
}

void Option::opacityLimit(double limit) {
  if (!allowed()) return;
  fOpacityLimit = limit;
}

void Option::displaceLimit(TsyLong pixels) {
  if (!allowed()) return;
  fDisplaceLimit = pixels;
}

void Option::splitLimit(TsyLong splits) {
  if (!allowed()) return;
  fSplitLimit = splits;
}

void Option::shadowBias(double min, double max) {
  if (!allowed()) return;
  fShadowBias[0] = min;
  fShadowBias[1] = max;
  Map::shadowBias(min, max);
}

void Option::mapPath(char const* path) {
  if (!allowed()) return;
  fMapPath = String(path);
  // Map receives the text of the stored string, the same that refresh() hands over later.
  Map::mapPath(fMapPath.text());
}

// Fills in what the setters left open, then computes the values that depend on several options, so
// it has to run after the last setter. Results go into the option fields themselves: a window
// computed here counts as set in a later call and no longer follows the raster size.
void Option::derive() {
  ImageOutput* out = gImageOutput;
  // Without an image output the raster falls back to 640 by 480 with square pixels.
  if (fXRes < 1) fXRes = out ? out->width() : 640;
  if (fYRes < 1) fYRes = out ? out->height() : 480;
  if (fPixelAspect <= kTiny) fPixelAspect = out ? out->pixelAspect() : 1.0;

  double width = fScreenWindow[1] - fScreenWindow[0];
  double height = fScreenWindow[3] - fScreenWindow[2];
  // Tests for a size close to 0 from both sides, so a window with reversed limits, whose width or
  // height is negative, is kept as given.
  if ((width > -kTiny && width < kTiny) || (height > -kTiny && height < kTiny)) {
    if (fFrameAspect <= kTiny)
      fFrameAspect = fXRes * fPixelAspect / (fYRes > 0 ? fYRes : 1);
    double a = fFrameAspect;
    // The shorter side spans -1 to 1 and the longer one grows with the aspect. 640 by 480 gives an
    // aspect of 4/3 and a window of 4/3 to each side by 1; 480 by 640 gives 1 by 4/3.
    if (a < 1) {
      fScreenWindow[0] = -1;
      fScreenWindow[1] = 1;
      fScreenWindow[2] = -1 / a;
      fScreenWindow[3] = 1 / a;
    } else {
      fScreenWindow[0] = -a;
      fScreenWindow[1] = a;
      fScreenWindow[2] = -1;
      fScreenWindow[3] = 1;
    }
  }

  // Position of the focal distance within the clipping range: near 1, far 11 and focus 6 give 0.5.
  double d = (fFocalDistance - fNear) / (fFar - fNear);
  // Pixels per screen unit times the lens radius. The y scale subtracts top from bottom, so it is
  // negative for an upright window: 480 lines over -1 to 1 give -240 times the radius.
  fDofScale[0] = fXRes / (fScreenWindow[1] - fScreenWindow[0]) * fLensRadius;
  fDofScale[1] = fYRes / (fScreenWindow[2] - fScreenWindow[3]) * fLensRadius;
  fDofTerms[0] = d;
  if (fPerspective) {
    // Tangent of half the field of view, since dividing by 360 both halves the angle and turns it
    // into radians; 90 degrees give 1. With near 1, far 11 and focus 6 the three terms become 0.5,
    // 5 and 0.5.
    double t = std::tan(fFov * M_PI / 360);
    fDofTerms[2] = t * d * fNear;
    fDofTerms[1] = t * d * fFar - fDofTerms[2];
  } else {
    fDofTerms[2] = d;
    fDofTerms[1] = 0;
  }

  // Uniform sampling cuts the product to a whole number, so 1.5 by 1.5 gives 2 samples. Adaptive
  // sampling has a fixed count of 8 here.
  fSampleCount = fAdaptiveThreshold < 0 ? static_cast<TsyLong>(fXSamples * fYSamples) : 8;

  // Decided here and not in a setter, because hider() and outputSamples() may be called in either
  // order.
  if (fHider == kHiderPaint && fOutputDepth) fHider = kHiderZbuffer;
}

// Calls the filter function once for each cell, at the cell's centre, with y choosing the row and
// x the column. The function and the widths have to be set before. The member is assigned only
// once the table is complete.
void Option::loadFilter() {
  delete[] fFilterTable;
  fFilterTable = nullptr;
  double* table = new double[kFilterCells * kFilterCells];
  double xw = fFilterWidth[0], yw = fFilterWidth[1];
  for (int j = 0; j < kFilterCells; ++j) {
    double y = ((2 * j + 1) / 11.0 - 1) * yw / 2;
    for (int i = 0; i < kFilterCells; ++i) {
      // For a width of 2 the centres run from -10/11 in cell 0 through 0 in cell 5 to 10/11 in
      // cell 10.
      double x = ((2 * i + 1) / 11.0 - 1) * xw / 2;
      table[j * kFilterCells + i] = fFilter(x, y, xw, yw);
    }
  }
  fFilterTable = table;
}

double Option::evalfilter(double x, double y) {
  // Maps offsets from minus half to plus half the width onto 0 to 11. With a width of 2, offset 0
  // gives 5.5 and so cell 5, while offset 1 gives 11 and falls outside.
  double fr = (y / fFilterWidth[1] + 0.5) * kFilterCells;
  double fc = (x / fFilterWidth[0] + 0.5) * kFilterCells;
  // Truncation toward zero: offsets less than one cell below the support
  // still land in the first cell; anything else outside (and NaN) weighs 0.
  if (!(fr > -1.0 && fr < kFilterCells) || !(fc > -1.0 && fc < kFilterCells)) return 0;
  int row = static_cast<int>(fr);
  int col = static_cast<int>(fc);
  // Built at the first lookup after filter(), customFilter(), filterWidth() or a copy has left the
  // object without a table, so setting several options costs one build.
  if (!fFilterTable) loadFilter();
  return fFilterTable[row * kFilterCells + col];
}
