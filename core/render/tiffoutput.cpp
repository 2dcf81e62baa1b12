/*
 * Packs quantised pixel cells into TIFF samples and writes them through libtiff one strip at a
 * time. open() turns the global options into a sample width, a strip layout and a set of tags, and
 * writes its adjustments back into those options, so cells have to be quantised after it.
 * writeSpan() fills a ring of strip buffers, and flushRows() passes finished strips to
 * writeStrip(), which creates the file on first use. close() ends a good image and fail() removes
 * and counts a bad one. fPending, fFile and fFailed say whether the file is still to be made, open
 * or given up.
 */
#include "core/render/tiffoutput.h"

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <locale>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "common/enums.h"
#include "common/error.h"
#include "common/map.h"
#include "common/matrix.h"
#include "core/state/option.h"

namespace {

constexpr char kSoftware[] = "Tessaly renderer";

// Largest value a quantisation can produce; 0 when the channel is float.
long quantizeRange(Quantize const& q) {
  // A full scale of zero or less is the mark of a float channel.
  if (q.one <= 0) return 0;
  // A negative minimum needs as many value bits as -1 - min: -128 counts as 127. With min = 0 this
  // is -1, so a max below that yields a negative range, which bitsForRange turns into 16 bits.
  long const low = -1L - static_cast<long>(q.min);
  return q.max > low ? static_cast<long>(q.max) : low;
}

// Nearest integer, halves away from zero.
TsyLong roundAway(double v) {
  // Adding half before cutting works in both directions: 2.5 gives 3, and -7.65 gives ceil(-8.15)
  // = -8.
  return static_cast<TsyLong>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// All four values scale together so that their proportions stay. The amplitude is not rounded:
// with k = 2.55 an amplitude of 1 becomes 2.55 while one = 100 becomes 255.
void rescale(Quantize& q, double k) {
  q.one = roundAway(q.one * k);
  q.min = roundAway(q.min * k);
  q.max = roundAway(q.max * k);
  q.amplitude *= k;
}

// Sample width for an integer range: the smallest of 1, 2, 4, 8, 16 bits
// that holds 0 .. range; a range that is not positive takes the widest.
uint16_t bitsForRange(long range) {
  if (range <= 0) return 16;
  int length = 0;
  // Counts the binary digits of the range: 100 has 7 and gets 8 bits, 1000 has 10 and gets 16.
  // open cuts the range to 65535 first, so the doubling below ends at 16.
  for (long r = range; r; r >>= 1) ++length;
  uint16_t bits = 1;
  while (bits < length) bits = static_cast<uint16_t>(bits * 2);
  return bits;
}

// Removes an image file that could not be completed; anything but a
// regular file (a device, a pipe) is left alone.
void removeRegularFile(char const* name) {
  struct stat st;
  if (name && *name && ::stat(name, &st) == 0 && S_ISREG(st.st_mode)) ::unlink(name);
}

uint16_t tiffCompression(int code) {
  switch (code) {
    case 0:
      return COMPRESSION_NONE;
    case kCompressPackBits:
      return COMPRESSION_PACKBITS;
    case kCompressJPEG:
      return COMPRESSION_JPEG;
    case kCompressDeflate:
      return COMPRESSION_DEFLATE;
    case kCompressPixarLog:
      return COMPRESSION_PIXARLOG;
    default:
      // Any code without a case of its own is written as LZW.
      return COMPRESSION_LZW;
  }
}

}  // namespace

// The ring starts empty, and writeSpan, flushRows and writeStrip do nothing on an empty ring, so
// calls before open have no effect.
TiffOutput::TiffOutput()
    : fFile(nullptr),
      fStripBytes(0),
      fRowBytes(0),
      fRowsPerStrip(1),
      fInteger(1),
      fBitsPerSample(8),
      fChannels(0),
      fPending(false),
      fFailed(false) {}

TiffOutput::~TiffOutput() {
  // Closing here keeps a deleted output from leaking its handle and
  // leaving a file whose directory was never written.
  close();
  freeBuffers();
}

void TiffOutput::freeBuffers() {
  fRing.clear();
  fRing.shrink_to_fit();
}

std::string TiffOutput::shadowDescription() {
  std::ostringstream s;
  // The classic locale keeps the decimal point a '.' whatever locale the program has set. Numbers
  // keep the stream's default six significant digits, so 1/3 is written as 0.333333.
  s.imbue(std::locale::classic());
  s << "shadow ";
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) s << (i || j ? " " : "") << gWorldToCamera.m[i][j];
  s << ' ';
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) s << (i || j ? " " : "") << gCameraToRaster.m[i][j];
  s << ' ' << gOption->fNear << ' ' << gOption->fFar << " single black black";
  return s.str();
}

void TiffOutput::open(char const* name, TsyLong width, TsyLong height, TsyLong xOrigin,
                      TsyLong yOrigin) {
  // An image still open is finished before fName changes, since close uses that name for its
  // message and for the file it removes.
  close();
  freeBuffers();
  fPending = false;
  fFailed = false;
  ImageOutput::open(name, width, height, xOrigin, yOrigin);
  fName = name ? name : "";
  Option& option = *gOption;
  fChannels = option.fChannels;

  bool const colourOut = option.fOutputRgb || option.fOutputAlpha;
  bool const depthOut = option.fOutputDepth != 0;
  long const colourRange = quantizeRange(option.fColorQuantize);
  long const depthRange = quantizeRange(option.fDepthQuantize);
  long range;
  // All channels share one sample width, so the larger range wins, and a single float channel
  // makes the whole image float. Colour 255 with depth 65535 gives 65535, which is 16 bits.
  if (!colourOut)
    range = depthRange;
  else if (depthOut)
    range = colourRange == 0 || depthRange == 0 ? 0 : (colourRange > depthRange ? colourRange : depthRange);
  else
    range = colourRange;

  if (range == 0) {
    fInteger = 0;
    fBitsPerSample = 32;
    // Both scales are cleared, so an integer channel stored beside a float one is treated as float
    // too.
    option.fColorQuantize.one = 0;
    option.fDepthQuantize.one = 0;
  } else {
    fInteger = 1;
    if (range > 65535) range = 65535;
    fBitsPerSample = bitsForRange(range);
    double const full = static_cast<double>((1L << fBitsPerSample) - 1);
    // Stretches the colour so that its largest value meets the top of the sample: range 100 in 8
    // bits scales by 255 / 100. A negative range is left alone, and so is the colour of a
    // depth-only image.
    if (colourRange > 0 && colourRange != static_cast<long>(full) &&
        option.fOutputSamples != kSamplesZ)
      rescale(option.fColorQuantize, full / colourRange);
    if (depthOut && depthRange > 0 && depthRange != static_cast<long>(full))
      rescale(option.fDepthQuantize, full / depthRange);
  }

  // Codecs that cannot hold the chosen width write uncompressed instead:
  // JPEG and PixarLog keep 8-bit samples only (PixarLog would narrow wider
  // samples to 8 bits without a word).
  uint16_t compression = tiffCompression(option.fCompression);
  bool refused = (compression == COMPRESSION_JPEG || compression == COMPRESSION_PIXARLOG) &&
                 fBitsPerSample != 8;
  if (refused || !TIFFIsCODECConfigured(compression)) {
    error(0, kSeverityWarning, "compression %d cannot store %d-bit samples, writing uncompressed",
          static_cast<int>(compression), static_cast<int>(fBitsPerSample));
    // The options are changed too, so they agree with what is written.
    option.fCompression = 0;
    compression = COMPRESSION_NONE;
  }

  uint64_t const w = width > 0 ? static_cast<uint64_t>(width) : 0;
  // A row is rounded up to whole bytes: 2 RGB pixels at 1 bit are 6 bits and take 1 byte.
  uint64_t const rowBytes = (static_cast<uint64_t>(fChannels) * w * fBitsPerSample + 7) / 8;
  fRowBytes = static_cast<uint32_t>(rowBytes);
  long const bucketHeight = option.fBucketSize[1] > 0 ? option.fBucketSize[1] : 1;
  // Aims at strips of about 8 KB, with at least one row and at most a bucket's height. 640 RGB
  // pixels of 8 bits are 1920 bytes a row, so 4 rows. An empty row would divide by zero and takes
  // the bucket height.
  long rows = rowBytes ? static_cast<long>(8192 / rowBytes) : bucketHeight;
  if (rows < 1) rows = 1;
  if (rows > bucketHeight) rows = bucketHeight;
  // JPEG codes blocks 8 rows high, so a strip must hold a multiple of 8: 12 rows become 8. Fewer
  // rows are raised to 8 if a bucket is that tall; otherwise the image is written uncompressed.
  if (compression == COMPRESSION_JPEG) {
    if (rows >= 8) {
      rows -= rows % 8;
    } else if (bucketHeight >= 8) {
      rows = 8;
    } else {
      option.fCompression = 0;
      compression = COMPRESSION_NONE;
    }
  }
  fRowsPerStrip = static_cast<uint32_t>(rows);
  fStripBytes = static_cast<uint32_t>(rows * rowBytes);
  // Counts the strips that one bucket can touch wherever it starts. With buckets of 16 rows and
  // strips of 4, rows 3 to 18 touch strips 0 to 4, so 5 buffers: (16 + 4 - 2) / 4 + 1.
  std::size_t const ring = static_cast<std::size_t>((bucketHeight + rows - 2) / rows + 1);
  fRing.assign(ring, std::vector<uint8_t>(fStripBytes, 0));

  // An image without pixels stays not pending, so no file is made for it.
  if (width < 1 || height < 1) return;
  Tags& t = fTags;
  // Clears what an earlier image chose; several tags below are set only under a condition.
  t = Tags();
  t.width = width;
  t.height = height;
  t.xOrigin = xOrigin;
  t.yOrigin = yOrigin;
  if (option.fResolutionUnit != 0) {
    // A unit other than inch or centimetre keeps its two resolutions but is recorded as having no
    // unit.
    t.resolutionUnit = RESUNIT_NONE;
    if (option.fResolutionUnit == kUnitInch) t.resolutionUnit = RESUNIT_INCH;
    if (option.fResolutionUnit == kUnitCentimeter) t.resolutionUnit = RESUNIT_CENTIMETER;
    t.xResolution = static_cast<float>(option.fResolution[0]);
    t.yResolution = static_cast<float>(option.fResolution[1]);
  }
  t.compression = compression;
  t.predictor = compression == COMPRESSION_LZW && (fBitsPerSample == 8 || fBitsPerSample == 16);
  // The camera is recorded as it is now, at world begin.
  if (depthOut) t.description = shadowDescription();
  t.photometric = PHOTOMETRIC_RGB;
  switch (option.fOutputSamples) {
    case kSamplesA:
      t.photometric = PHOTOMETRIC_MINISBLACK;
      break;
    case kSamplesRGBA:
      t.extra[0] = EXTRASAMPLE_ASSOCALPHA;
      t.extraCount = 1;
      break;
    case kSamplesZ:
      t.photometric = PHOTOMETRIC_MINISWHITE;
      break;
    case kSamplesRGBZ:
      t.extra[0] = EXTRASAMPLE_UNSPECIFIED;
      t.extraCount = 1;
      break;
    case kSamplesAZ:
      t.photometric = PHOTOMETRIC_MINISBLACK;
      t.extra[0] = EXTRASAMPLE_UNSPECIFIED;
      t.extraCount = 1;
      break;
    case kSamplesRGBAZ:
      t.extra[0] = EXTRASAMPLE_ASSOCALPHA;
      t.extra[1] = EXTRASAMPLE_UNSPECIFIED;
      t.extraCount = 2;
      break;
    default:
      break;
  }
  fPending = true;
}

bool TiffOutput::create() {
  // Cleared before the attempt, so that a file which cannot be opened is not tried again at each
  // later strip.
  fPending = false;
  // A map listed under this name is read anew at its next lookup.
  Map::forget(fName.c_str());
  fFile = TIFFOpen(fName.c_str(), "w");
  if (!fFile) {
    // libtiff has said why; the image is lost.
    fail();
    return false;
  }
  Tags const& t = fTags;
  // TIFFSetField takes variable arguments and cannot convert them, so each value must already have
  // the type that libtiff expects for its tag.
  TIFFSetField(fFile, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(t.width));
  TIFFSetField(fFile, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(t.height));
  if (t.resolutionUnit != 0) {
    TIFFSetField(fFile, TIFFTAG_RESOLUTIONUNIT, t.resolutionUnit);
    TIFFSetField(fFile, TIFFTAG_XRESOLUTION, t.xResolution);
    TIFFSetField(fFile, TIFFTAG_YRESOLUTION, t.yResolution);
  }
  // A negative origin means no position tag.
  if (t.xOrigin >= 0) TIFFSetField(fFile, TIFFTAG_XPOSITION, static_cast<float>(t.xOrigin));
  if (t.yOrigin >= 0) TIFFSetField(fFile, TIFFTAG_YPOSITION, static_cast<float>(t.yOrigin));
  TIFFSetField(fFile, TIFFTAG_BITSPERSAMPLE, fBitsPerSample);
  // Has to come before the predictor: libtiff knows that tag only once a codec that uses it is
  // set.
  TIFFSetField(fFile, TIFFTAG_COMPRESSION, t.compression);
  if (t.predictor) TIFFSetField(fFile, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (!fInteger) TIFFSetField(fFile, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(fFile, TIFFTAG_SOFTWARE, kSoftware);
  if (!t.description.empty()) TIFFSetField(fFile, TIFFTAG_IMAGEDESCRIPTION, t.description.c_str());
  TIFFSetField(fFile, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(fFile, TIFFTAG_SAMPLESPERPIXEL, fChannels);
  TIFFSetField(fFile, TIFFTAG_PHOTOMETRIC, t.photometric);
  if (t.extraCount) TIFFSetField(fFile, TIFFTAG_EXTRASAMPLES, t.extraCount, t.extra);
  TIFFSetField(fFile, TIFFTAG_ROWSPERSTRIP, fRowsPerStrip);
  TIFFSetField(fFile, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  return true;
}

void TiffOutput::discard() {
  fPending = false;
  // With no file begun nothing is removed, so an older file under this name survives.
  if (!fFile) return;
  TIFFClose(fFile);
  fFile = nullptr;
  removeRegularFile(fName.c_str());
}

void TiffOutput::fail() {
  discard();
  // Counts an image once, however often it fails; open clears the mark for the next one.
  if (!fFailed) noteImageFailed();
  fFailed = true;
}

void TiffOutput::writeSpan(TsyLong x0, TsyLong x1, TsyLong y, ImageCell const* cells) {
  if (fRing.empty() || !cells || y < 0 || y >= fHeight || fChannels == 0) return;
  TsyLong const first = x0 < 0 ? 0 : x0;
  TsyLong const last = x1 >= fWidth ? fWidth - 1 : x1;
  if (last < first) return;
  std::vector<uint8_t>& strip = fRing[(static_cast<uint32_t>(y) / fRowsPerStrip) % fRing.size()];
  uint8_t* row = strip.data() + static_cast<std::size_t>(static_cast<uint32_t>(y) % fRowsPerStrip) * fRowBytes;
  // The cells start at x0 even when the span is clipped: with x0 = -2 the first two pixels are
  // skipped.
  ImageCell const* cell = cells + static_cast<std::size_t>(first - x0) * fChannels;
  std::size_t k = static_cast<std::size_t>(first) * fChannels;
  std::size_t const end = (static_cast<std::size_t>(last) + 1) * fChannels;
  switch (fInteger ? fBitsPerSample : 32) {
    case 8:
      for (; k < end; ++k) row[k] = static_cast<uint8_t>(*cell++);
      break;
    case 16:
      for (; k < end; ++k) {
        // memcpy stores the sample in the machine's byte order without needing an aligned address.
        uint16_t const v = static_cast<uint16_t>(*cell++);
        std::memcpy(row + 2 * k, &v, 2);
      }
      break;
    case 32:
      // A float cell already carries the bit pattern of its value, so its four bytes are copied as
      // they are.
      for (; k < end; ++k) std::memcpy(row + 4 * k, cell++, 4);
      break;
    default: {
      unsigned const bits = fBitsPerSample;
      unsigned const mask = (1u << bits) - 1;
      for (; k < end; ++k) {
        std::size_t const bit = k * bits;
        // Samples fill each byte from its high bit down. At 2 bits, sample 1 starts at bit 2 and
        // shifts by 8 - 2 - 2 = 4. OR keeps the neighbours that share the byte, which works only
        // on a zeroed buffer.
        unsigned const shift = 8 - bits - static_cast<unsigned>(bit % 8);
        row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | ((*cell++ & mask) << shift));
      }
      break;
    }
  }
}

void TiffOutput::flushRows(TsyLong first, TsyLong last) {
  if (fRing.empty()) return;
  long const R = static_cast<long>(fRowsPerStrip);
  if (first < 0) first = 0;
  if (last >= fHeight) last = fHeight - 1;
  long lastStrip = last / R;
  // A strip whose last rows are still to come waits for a later flush: with 5 rows a strip and
  // last = 31, strip 6 needs rows up to 34, so strip 5 is the last one written. The image's final
  // strip may be short and is not held back.
  if (last < fHeight - 1 && (last + 1) % R != 0) --lastStrip;
  if (last < 0 || lastStrip < 0) return;
  for (long s = first / R; s <= lastStrip; ++s) {
    writeStrip(static_cast<TsyLong>(s));
    std::vector<uint8_t>& strip = fRing[static_cast<std::size_t>(s) % fRing.size()];
    // The buffer goes on to serve a later strip. Old bits would mix with that strip's packed
    // samples and show through wherever no span is written.
    std::memset(strip.data(), 0, strip.size());
  }
}

void TiffOutput::writeStrip(TsyLong s) {
  if (fRing.empty() || s < 0) return;
  // After a failure there is neither a file nor a pending one, so later strips end here without
  // another message.
  if (!fFile && !(fPending && create())) return;
  uint32_t const row = static_cast<uint32_t>(s) * fRowsPerStrip;
  if (static_cast<long>(row) >= fHeight) return;
  uint32_t rows = fRowsPerStrip;
  // The final strip holds only the rows that are left: 10 rows in strips of 4 leave 2.
  if (static_cast<long>(rows) > fHeight - static_cast<long>(row)) rows = static_cast<uint32_t>(fHeight - row);
  std::vector<uint8_t>& strip = fRing[static_cast<std::size_t>(s) % fRing.size()];
  tmsize_t const size = static_cast<tmsize_t>(rows) * fRowBytes;
  if (TIFFWriteEncodedStrip(fFile, TIFFComputeStrip(fFile, row, 0), strip.data(), size) < 0) {
    error(3, kSeverityError, "cannot write strip %ld of %s", static_cast<long>(s), fName.c_str());
    fail();
  }
}

void TiffOutput::close() {
  fPending = false;
  if (!fFile) return;
  // The directory is written by the flush; a close that cannot write it
  // would leave a file that no reader opens.
  if (TIFFFlush(fFile) == 1) {
    // TIFFClose returns nothing, so a failure to write the directory can be seen only at the flush
    // before it.
    TIFFClose(fFile);
    fFile = nullptr;
    Map::forget(fName.c_str());
    return;
  }
  error(3, kSeverityError, "cannot finish image %s", fName.c_str());
  fail();
}

// Dropping an image on purpose is not counted as a failure, unlike fail().
void TiffOutput::abandon() { discard(); }
