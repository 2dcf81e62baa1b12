/*
 * Checks the TIFF output by writing small images into the temporary folder and reading them back
 * through libtiff. Each test sets the fixture's options, which open() reads and may change, then
 * sends spans, flushes and closes, and compares the file, the output's own fields and the messages
 * caught by record(). The tests cover the layout and rescaling chosen by open(), the packing at
 * each sample width, the order in which strips are written, and the tags. The last ones make
 * creation, a strip write or the final flush fail and check that the image is reported, counted
 * once and leaves no file.
 */
#include "core/render/tiffoutput.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/enums.h"
#include "common/error.h"
#include "common/matrix.h"
#include "common/token.h"
#include "core/render/imageoutput.h"
#include "core/state/option.h"

namespace {

// One message as the error handler received it, kept so that a test can check its code, severity
// and text.
struct Message {
  long code, severity;
  std::string text;
};
std::vector<Message>& messages() {
  // The list is shared by all tests and made at its first use, so SetUp has to empty it.
  static std::vector<Message> m;
  return m;
}
void record(TsyLong code, TsyLong severity, char const* text) {
  messages().push_back({static_cast<long>(code), static_cast<long>(severity), text ? text : ""});
}

// What a written file says about itself.
struct Layout {
  // The defaults stand for tags the file does not carry, since TIFFGetField leaves its target
  // alone when a tag is absent. The 9 in extra is a value the tests never expect from a file, so
  // it shows an extra sample that is not there.
  uint32_t width = 0, height = 0, rowsPerStrip = 0;
  uint16_t bits = 0, compression = 0, predictor = 0, photometric = 0, samples = 0,
           format = SAMPLEFORMAT_UINT, extraCount = 0, extra[2] = {9, 9};
  bool hasDescription = false, hasX = false;
  std::string description;
  float x = -1, y = -1;
};

Layout readLayout(std::string const& path) {
  Layout l;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  EXPECT_NE(t, nullptr) << path;
  // The expectation has already recorded the failure; returning the defaults lets the calling test
  // go on without a null handle.
  if (!t) return l;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l.height);
  TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &l.compression);
  TIFFGetField(t, TIFFTAG_PREDICTOR, &l.predictor);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &l.photometric);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &l.format);
  uint16_t* extra = nullptr;
  // libtiff hands out a pointer into its own storage here, and for the description below, so both
  // are copied before the file is closed.
  if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &l.extraCount, &extra) && extra)
    for (int i = 0; i < l.extraCount && i < 2; ++i) l.extra[i] = extra[i];
  char* d = nullptr;
  l.hasDescription = TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &d) && d;
  if (l.hasDescription) l.description = d;
  l.hasX = TIFFGetField(t, TIFFTAG_XPOSITION, &l.x);
  TIFFGetField(t, TIFFTAG_YPOSITION, &l.y);
  TIFFClose(t);
  return l;
}

// Points the global options at a fresh set for each test, catches messages in messages(), and
// restores the camera matrices afterwards. writeBlank is the shortest full run: open, one span a
// row, flush, close.
class TiffOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initQuark();
    option.init();
    gOption = &option;
    setSamples(kSamplesRGB);
    setErrorHandler(0xB0F, record);
    // Messages left by an earlier test would upset the checks on their number.
    messages().clear();
    // One test overwrites the global matrices, so they are kept here and put back in TearDown.
    savedWorld = gWorldToCamera;
    savedRaster = gCameraToRaster;
  }
  void TearDown() override {
    gWorldToCamera = savedWorld;
    gCameraToRaster = savedRaster;
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
    // The options are a member of the fixture and must not be reachable through the global once it
    // is gone.
    gOption = nullptr;
    // Goes through each name that path() handed out. Some tests leave no file behind, and a failed
    // remove is ignored.
    for (std::string const& f : files) std::remove(f.c_str());
  }
  void setSamples(int code) {
    // The code is read as bits, 1 for rgb, 2 for alpha and 4 for depth, and the channel count
    // follows: 5 means rgb with depth, 3 + 1 = 4 channels.
    option.fOutputSamples = code;
    option.fOutputRgb = code & 1 ? 1 : 0;
    option.fOutputAlpha = code & 2 ? 1 : 0;
    option.fOutputDepth = code & 4 ? 1 : 0;
    option.fChannels = static_cast<uint16_t>(3 * option.fOutputRgb + option.fOutputAlpha +
                                             option.fOutputDepth);
  }
  // Named by process too: several builds of the project may run their tests
  // at the same time over one temporary folder.
  std::string path(char const* name) {
    // The name is noted for removal before any file exists, so a test that stops early still
    // cleans up.
    files.push_back(testing::TempDir() + "tsy_tiffout_" + std::to_string(getpid()) + "_" + name +
                    ".tif");
    // Returned as a copy, so it stays good when a later call makes the vector grow.
    return files.back();
  }
  std::vector<std::string> files;  // removed after each test
  // Opens, writes every row as zero cells, flushes and closes.
  void writeBlank(TiffOutput& out, std::string const& file, TsyLong w, TsyLong h) {
    // Origins of -1 leave out the position tags.
    out.open(file.c_str(), w, h, -1, -1);
    std::vector<ImageCell> span(static_cast<std::size_t>(w) * option.fChannels, 0);
    for (TsyLong y = 0; y < h; ++y) out.writeSpan(0, w - 1, y, span.data());
    out.flushRows(0, h - 1);
    out.close();
  }

  Option option;
  Matrix savedWorld, savedRaster;
};

TEST_F(TiffOutputTest, LayoutFollowsTheOptions) {
  // One row holds what a test sets, then what the output object and the file should show. In
  // extra0 and extra1 a 9 means no such extra sample.
  struct Case {
    char const* name;
    int samples;
    Quantize colour, depth;
    int compression;
    TsyLong width;
    uint16_t bits;
    uint32_t rowsPerStrip;
    std::size_t ring;
    uint16_t tiffCompression, predictor /* 2 horizontal, 1 none */, photometric, format, extraCount, extra0, extra1;
    bool description, warned;
  };
  // The members are full scale, minimum, maximum and dither amplitude; a full scale of 0 asks for
  // float samples.
  Quantize const c8{255, 0, 255, 0.5}, d16{65535, 0, 65535, 0}, flt{0, 0, 0, 0};
  // The strip numbers follow from 8192 bytes a strip and buckets of 16 rows. Default: 1920 bytes a
  // row, so 4 rows and (16 + 4 - 2) / 4 + 1 = 5 buffers. One bit: 240 bytes a row would allow 34
  // rows, cut to 16, with 2 buffers. Wide JPEG: 9000 bytes a row allow a single row, raised to 8,
  // with 3 buffers.
  Case const cases[] = {
      {"default", kSamplesRGB, c8, flt, kCompressLZW, 640, 8, 4, 5, 5, 2, 2, 1, 0, 9, 9, false, false},
      {"one bit", kSamplesRGB, {1, 0, 1, 0}, flt, kCompressLZW, 640, 1, 16, 2, 5, 1, 2, 1, 0, 9, 9, false, false},
      {"rgbz 16", kSamplesRGBZ, c8, d16, kCompressLZW, 640, 16, 1, 16, 5, 2, 2, 1, 1, 0, 9, true, false},
      {"rgbz float", kSamplesRGBZ, c8, flt, kCompressLZW, 640, 32, 1, 16, 5, 1, 2, 3, 1, 0, 9, true, false},
      {"z float", kSamplesZ, c8, flt, kCompressLZW, 640, 32, 3, 6, 5, 1, 0, 3, 0, 9, 9, true, false},
      {"rgba packbits", kSamplesRGBA, c8, flt, kCompressPackBits, 640, 8, 3, 6, 32773, 1, 2, 1, 1, 1, 9, false, false},
      {"a deflate", kSamplesA, c8, flt, kCompressDeflate, 640, 8, 12, 3, 32946, 1, 1, 1, 0, 9, 9, false, false},
      {"az", kSamplesAZ, c8, d16, 0, 640, 16, 3, 6, 1, 1, 1, 1, 1, 0, 9, true, false},
      {"rgbaz", kSamplesRGBAZ, c8, d16, kCompressLZW, 640, 16, 1, 16, 5, 2, 2, 1, 2, 1, 0, true, false},
      {"wide jpeg", kSamplesRGB, c8, flt, kCompressJPEG, 3000, 8, 8, 3, 7, 1, 2, 1, 0, 9, 9, false, false},
      {"rgba jpeg", kSamplesRGBA, c8, flt, kCompressJPEG, 640, 8, 8, 3, 7, 1, 2, 1, 1, 1, 9, false, false},
      {"jpeg 16 bits", kSamplesRGB, {65535, 0, 65535, 0}, flt, kCompressJPEG, 640, 16, 2, 9, 1, 1, 2, 1, 0, 9, 9, false, true},
      {"pixarlog 1 bit", kSamplesRGB, {1, 0, 1, 0}, flt, kCompressPixarLog, 640, 1, 16, 2, 1, 1, 2, 1, 0, 9, 9, false, true},
      {"pixarlog 8 bits", kSamplesRGB, c8, flt, kCompressPixarLog, 640, 8, 4, 5, 32909, 1, 2, 1, 0, 9, 9, false, false},
      {"pixarlog 16 bits", kSamplesRGB, {65535, 0, 65535, 0}, flt, kCompressPixarLog, 640, 16, 2, 9, 1, 1, 2, 1, 0, 9, 9, false, true},
      {"pixarlog float", kSamplesRGB, flt, flt, kCompressPixarLog, 640, 32, 1, 16, 1, 1, 2, 3, 0, 9, 9, false, true},
      {"max below min", kSamplesRGB, {255, 0, -5, 0}, flt, kCompressLZW, 640, 16, 2, 9, 5, 2, 2, 1, 0, 9, 9, false, false},
      {"unknown code", kSamplesRGB, c8, flt, 0x1299, 640, 8, 4, 5, 5, 2, 2, 1, 0, 9, 9, false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    messages().clear();
    setSamples(c.samples);
    // Set anew for each case, because open rescales the quantisation and clears the compression
    // when a codec is refused.
    option.fColorQuantize = c.colour;
    option.fDepthQuantize = c.depth;
    option.fCompression = c.compression;
    TiffOutput out;
    std::string const file = path("layout");
    // Forty rows are not a multiple of every strip height in the table: with 12 rows a strip, the
    // last strip holds only 4.
    TsyLong const height = 40;
    writeBlank(out, file, c.width, height);
    EXPECT_EQ(out.fBitsPerSample, c.bits);
    EXPECT_EQ(out.fRowsPerStrip, c.rowsPerStrip);
    // The ring can still be read after close, which leaves the buffers in place.
    EXPECT_EQ(out.fRing.size(), c.ring);
    EXPECT_EQ(out.fInteger, c.bits == 32 ? 0 : 1);
    Layout const l = readLayout(file);
    EXPECT_EQ(l.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(l.height, static_cast<uint32_t>(height));
    EXPECT_EQ(l.bits, c.bits);
    EXPECT_EQ(l.rowsPerStrip, c.rowsPerStrip);
    EXPECT_EQ(l.compression, c.tiffCompression);
    // Only the horizontal predictor matters; a file that has no predictor tag and one that says
    // none both count as none.
    EXPECT_EQ(l.predictor == PREDICTOR_HORIZONTAL, c.predictor == 2);
    EXPECT_EQ(l.photometric, c.photometric);
    EXPECT_EQ(l.samples, option.fChannels);
    EXPECT_EQ(l.format, c.format);
    EXPECT_EQ(l.extraCount, c.extraCount);
    EXPECT_EQ(l.extra[0], c.extra0);
    EXPECT_EQ(l.extra[1], c.extra1);
    EXPECT_EQ(l.hasDescription, c.description);
    EXPECT_FALSE(l.hasX);
    if (c.warned) {
      // ASSERT ends the test when there is no message, so that the lines below do not index an
      // empty list.
      ASSERT_EQ(messages().size(), 1u);
      EXPECT_EQ(messages()[0].code, 0);
      EXPECT_EQ(messages()[0].severity, kSeverityWarning);
      EXPECT_NE(messages()[0].text.find("cannot store " + std::to_string(c.bits) +
                                        "-bit samples, writing uncompressed"),
                std::string::npos);
    } else {
      // The streamed text is evaluated only when the expectation fails, which means the list then
      // has a first entry.
      EXPECT_TRUE(messages().empty()) << messages()[0].text;
    }
  }
}

TEST_F(TiffOutputTest, QuantisationIsRescaledToTheFullScale) {
  struct Case {
    // The first two quantisations go into open, and the last two are what it should leave in the
    // options.
    int samples;
    Quantize colour, depth;
    Quantize colourAfter, depthAfter;
  };
  Case const cases[] = {
      // 65535 / 255 = 257 for the colour; the depth already spans 16 bits.
      {kSamplesRGBZ, {255, 0, 255, 0.5}, {65535, 0, 65535, 0.25},
       {65535, 0, 65535, 128.5}, {65535, 0, 65535, 0.25}},
      // Range 100 is written in 8 bits: k = 2.55, halves rounded away from zero.
      {kSamplesRGB, {100, -3, 100, 1}, {0, 0, 0, 0}, {255, -8, 255, 2.55}, {0, 0, 0, 0}},
      // Depth alone never rescales the colour; range 1000 needs 10 bits, so
      // 16-bit samples, and the depth is rescaled by 65535 / 1000.
      {kSamplesZ, {255, 0, 255, 0.5}, {1000, 0, 1000, 1}, {255, 0, 255, 0.5},
       {65535, 0, 65535, 65.535}},
      // Float depth makes every channel float.
      {kSamplesRGBZ, {255, 0, 255, 0.5}, {0, 0, 0, 0}, {0, 0, 255, 0.5}, {0, 0, 0, 0}},
  };
  for (Case const& c : cases) {
    setSamples(c.samples);
    option.fColorQuantize = c.colour;
    option.fDepthQuantize = c.depth;
    TiffOutput out;
    out.open(path("scale").c_str(), 8, 8, -1, -1);
    // No strip was flushed, so this ends the image without making a file; open alone does the
    // rescaling.
    out.close();
    Quantize const& q = option.fColorQuantize;
    Quantize const& d = option.fDepthQuantize;
    EXPECT_EQ(q.one, c.colourAfter.one);
    EXPECT_EQ(q.min, c.colourAfter.min);
    EXPECT_EQ(q.max, c.colourAfter.max);
    // The amplitude is scaled without rounding, so it is compared with a small tolerance, while
    // the other three are whole numbers and must match exactly.
    EXPECT_NEAR(q.amplitude, c.colourAfter.amplitude, 1e-9);
    EXPECT_EQ(d.one, c.depthAfter.one);
    EXPECT_EQ(d.min, c.depthAfter.min);
    EXPECT_EQ(d.max, c.depthAfter.max);
    EXPECT_NEAR(d.amplitude, c.depthAfter.amplitude, 1e-9);
  }
}

// Values packed at every width read back as the bytes worked out by hand.
TEST_F(TiffOutputTest, PacksEverySampleWidth) {
  float const quarter = 0.25f, eighth = 0.125f, one = 1.0f;
  // A cell is an integer type, so the floats are carried as bit patterns. The three values are
  // powers of two, which a float holds exactly.
  ImageCell fq, fe, fo;
  std::memcpy(&fq, &quarter, 4);
  std::memcpy(&fe, &eighth, 4);
  std::memcpy(&fo, &one, 4);
  // The two bytes of each nonzero value differ, so samples with swapped bytes would not pass.
  uint16_t const a = 0x1234, b = 0xFEDC, z = 0;
  // The expected bytes are built with memcpy in the machine's own order, which is also the order
  // libtiff gives back when reading, so the test holds on either kind of machine.
  std::vector<uint8_t> sixteen(12);
  std::memcpy(&sixteen[0], &a, 2);
  std::memcpy(&sixteen[2], &b, 2);
  std::memcpy(&sixteen[4], &z, 2);
  std::memcpy(&sixteen[6], &b, 2);
  std::memcpy(&sixteen[8], &a, 2);
  std::memcpy(&sixteen[10], &b, 2);
  std::vector<uint8_t> floats(24);
  ImageCell const fcells[6] = {fq, fe, fo, fo, fq, fe};
  std::memcpy(floats.data(), fcells, 24);
  struct Case {
    TsyLong one;
    std::vector<ImageCell> cells;  // two rgb pixels
    std::vector<uint8_t> bytes;    // the packed row
  };
  // By hand: at 1 bit 1 0 1 1 1 0 and two filler bits make 10111000, B8. At 2 bits 3 0 1 2 make 11
  // 00 01 10, C6, and 3 3 with four filler bits make F0. At 4 bits the cells pair up as A1, F3 and
  // 07.
  Case const cases[] = {
      {1, {1, 0, 1, 1, 1, 0}, {0xB8}},
      {3, {3, 0, 1, 2, 3, 3}, {0xC6, 0xF0}},
      {15, {0xA, 0x1, 0xF, 0x3, 0x0, 0x7}, {0xA1, 0xF3, 0x07}},
      {255, {0x12, 0xFF, 0x00, 0x80, 0x7F, 0x01}, {0x12, 0xFF, 0x00, 0x80, 0x7F, 0x01}},
      {65535, {0x1234, 0xFEDC, 0, 0xFEDC, 0x1234, 0xFEDC}, sixteen},
      {0, {fq, fe, fo, fo, fq, fe}, floats},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.one);
    // Minimum 0 and a maximum equal to the full scale fill the sample width, so open does not
    // rescale and the cells arrive unchanged.
    option.fColorQuantize = Quantize{c.one, 0, c.one, 0};
    option.fCompression = kCompressLZW;
    TiffOutput out;
    std::string const file = path("pack");
    out.open(file.c_str(), 2, 3, -1, -1);
    std::vector<ImageCell> blank(6, 0);
    // Blank rows above and below the packed one would show a write that lands in the wrong row.
    out.writeSpan(0, 1, 0, blank.data());
    // Two spans side by side fill row 1, as neighbouring buckets do.
    out.writeSpan(0, 0, 1, c.cells.data());
    // The second pixel starts inside a byte at the narrow widths, at bit 3 when samples are 1 bit
    // wide, so this span has to keep the bits that the first one set.
    out.writeSpan(1, 1, 1, c.cells.data() + 3);
    out.writeSpan(0, 1, 2, blank.data());
    out.flushRows(0, 2);
    out.close();
    TIFF* t = TIFFOpen(file.c_str(), "r");
    ASSERT_NE(t, nullptr);
    std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(t)));
    ASSERT_EQ(row.size(), c.bytes.size());
    // Rows are read in order from the top, since libtiff cannot jump to any row of a compressed
    // strip.
    ASSERT_EQ(TIFFReadScanline(t, row.data(), 0, 0), 1);
    EXPECT_EQ(row, std::vector<uint8_t>(c.bytes.size(), 0));
    ASSERT_EQ(TIFFReadScanline(t, row.data(), 1, 0), 1);
    EXPECT_EQ(row, c.bytes);
    TIFFClose(t);
  }
}

// Strips are written once complete, and a reused ring buffer starts empty.
TEST_F(TiffOutputTest, FlushWritesCompleteStripsOnly) {
  // Without compression a written strip has its plain size, 5 rows of 1500 bytes.
  option.fCompression = 0;
  TiffOutput out;
  std::string const file = path("flush");
  out.open(file.c_str(), 500, 480, -1, -1);  // 1500 bytes a row: 5 rows a strip
  ASSERT_EQ(out.fRowsPerStrip, 5u);
  // With 5 rows a strip a bucket of 16 rows can touch 4 strips: (16 + 5 - 2) / 5 + 1 = 4. Strips 3
  // and 7 therefore use the same buffer.
  ASSERT_EQ(out.fRing.size(), 4u);
  std::vector<ImageCell> full(1500, 200);
  out.flushRows(0, 0);  // strip -1: nothing
  // These 17 rows fill strips 3 to 5 and the first two rows of strip 6, which uses all four
  // buffers once.
  for (TsyLong y = 15; y <= 31; ++y) out.writeSpan(0, 499, y, full.data());
  out.flushRows(16, 31);  // strips 3 to 5; rows 30 and 31 wait
  out.writeSpan(7, 7, 35, full.data());  // strip 7 shares strip 3's buffer
  out.flushRows(32, 47);                  // strips 6 to 8
  out.close();

  TIFF* t = TIFFOpen(file.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint64_t* counts = nullptr;
  // The array belongs to libtiff and is valid only until the file is closed.
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts));
  for (uint32_t s = 0; s < 12; ++s) {
    // Strips 0 to 2 lie before the flushed rows and 9 to 11 after them. They were never written,
    // so their byte counts are 0.
    bool const written = s >= 3 && s <= 8;
    EXPECT_EQ(counts[s] != 0, written) << "strip " << s;
  }
  std::vector<uint8_t> strip(7500);
  ASSERT_EQ(TIFFReadEncodedStrip(t, 7, strip.data(), 7500), 7500);
  for (std::size_t k = 0; k < strip.size(); ++k) {
    // k / 1500 is the row within the strip, and (k % 1500) / 3 the column. A buffer not cleared
    // after strip 3 would show 200 everywhere.
    bool const set = k / 1500 == 0 && (k % 1500) / 3 == 7;  // row 35, column 7
    ASSERT_EQ(strip[k], set ? 200 : 0) << k;
  }
  ASSERT_EQ(TIFFReadEncodedStrip(t, 6, strip.data(), 7500), 7500);
  EXPECT_EQ(strip[0], 200);  // rows 30 and 31 came with the second flush
  // Row 32 got no span, so its bytes are still the zeros of the cleared buffer.
  EXPECT_EQ(strip[2 * 1500], 0);
  TIFFClose(t);
}

TEST_F(TiffOutputTest, DescriptionRecordsTheCamera) {
  gWorldToCamera = Matrix();
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) gWorldToCamera.m[i][j] = i == j ? 1 : 0;
  // An entry off the diagonal shows the order of the numbers: [3][2] is the fifteenth of the first
  // matrix, so rows are written one after another.
  gWorldToCamera.m[3][2] = 5;
  gCameraToRaster = gWorldToCamera;
  gCameraToRaster.m[0][0] = 320;
  // Covers a sign and a fraction; the 1/3 below covers the cut to six significant digits.
  gCameraToRaster.m[1][1] = -240.5;
  gCameraToRaster.m[2][3] = 1;
  gCameraToRaster.m[3][3] = 0;
  gCameraToRaster.m[3][0] = 1.0 / 3;
  option.fNear = 0.1;
  option.fFar = 1000;
  setSamples(kSamplesZ);
  // A full scale of 0 stores the depth as 32-bit floats.
  option.fDepthQuantize = Quantize{0, 0, 0, 0};
  std::string const expected =
      "shadow 1 0 0 0 0 1 0 0 0 0 1 0 0 0 5 1 320 0 0 0 0 -240.5 0 0 0 0 1 1 0.333333 0 5 0 "
      "0.1 1000 single black black";
  EXPECT_EQ(TiffOutput::shadowDescription(), expected);
  TiffOutput out;
  std::string const file = path("shadow");
  writeBlank(out, file, 4, 4);
  // The text is checked a second time through the file, which shows that open put it into the tag
  // of a depth image.
  EXPECT_EQ(readLayout(file).description, expected);
}

TEST_F(TiffOutputTest, OriginAndResolutionTags) {
  option.fResolutionUnit = kUnitCentimeter;
  option.fResolution[0] = 30;
  option.fResolution[1] = 40;
  TiffOutput out;
  std::string const file = path("origin");
  // Origins of zero or more are recorded, unlike the -1 used in most of the other tests.
  out.open(file.c_str(), 4, 2, 10, 20);
  std::vector<ImageCell> span(12, 0);
  out.writeSpan(0, 3, 0, span.data());
  out.writeSpan(0, 3, 1, span.data());
  out.flushRows(0, 1);
  out.close();
  Layout const l = readLayout(file);
  EXPECT_TRUE(l.hasX);
  EXPECT_EQ(l.x, 10.0f);
  EXPECT_EQ(l.y, 20.0f);
  // Layout does not hold the resolution or the software name, so the file is opened once more for
  // them.
  TIFF* t = TIFFOpen(file.c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint16_t unit = 0;
  float xr = 0, yr = 0;
  TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &xr);
  TIFFGetField(t, TIFFTAG_YRESOLUTION, &yr);
  EXPECT_EQ(unit, RESUNIT_CENTIMETER);
  EXPECT_EQ(xr, 30.0f);
  EXPECT_EQ(yr, 40.0f);
  char* software = nullptr;
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_SOFTWARE, &software));
  TIFFClose(t);
}

TEST_F(TiffOutputTest, UnopenableFileDropsSpansAndCountsAsFailed) {
  // The count covers the whole run, so only its change during this test is checked.
  TsyLong const failedBefore = imagesFailed();
  // Silences libtiff's own message for the open that is meant to fail.
  TIFFErrorHandler previous = TIFFSetErrorHandler(nullptr);
  TiffOutput out;
  out.open((testing::TempDir() + "no/such/dir/x.tif").c_str(), 8, 8, -1, -1);
  // Twelve columns of three cells are 36. Columns -2, -1, 8 and 9 lie outside the image, as do
  // rows -1 and 8 below, so clipping is exercised as well.
  std::vector<ImageCell> span(36, 9);  // columns -2 .. 9, partly outside
  for (TsyLong y = -1; y <= 8; ++y) out.writeSpan(-2, 9, y, span.data());
  // The file is first tried here, by the strip that these rows complete. The attempt fails and the
  // image is given up.
  out.flushRows(0, 7);
  out.close();
  TIFFSetErrorHandler(previous);
  EXPECT_FALSE(out.isOpen());
  EXPECT_TRUE(out.failed());
  // libtiff says why; the core adds nothing, but the image counts once.
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(imagesFailed(), failedBefore + 1);
}

bool exists(std::string const& file) { return access(file.c_str(), F_OK) == 0; }

// Gives an empty string for a missing file as well as for an empty one; exists() tells the two
// apart.
std::string contents(std::string const& file) {
  std::string text;
  if (std::FILE* f = std::fopen(file.c_str(), "rb")) {
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// The file is made by the first strip: an image dropped before that (its
// scene never rendered) leaves a file of the same name as it was.
TEST_F(TiffOutputTest, FileIsCreatedByTheFirstStrip) {
  std::string const file = path("late");
  {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("earlier image", f);
    std::fclose(f);
  }
  // Both ways of ending an image before its first strip are tried on the same file, which has to
  // survive each of them.
  for (bool abandon : {true, false}) {
    SCOPED_TRACE(abandon ? "abandoned" : "closed");
    TiffOutput out;
    out.open(file.c_str(), 8, 8, -1, -1);
    std::vector<ImageCell> span(24, 7);
    // The rows reach the ring only; without a flush no strip is written.
    for (TsyLong y = 0; y < 8; ++y) out.writeSpan(0, 7, y, span.data());
    if (abandon)
      out.abandon();
    else
      out.close();
    EXPECT_EQ(contents(file), "earlier image");
    // An image that was never begun is not a failed one, whether it was closed or abandoned.
    EXPECT_FALSE(out.failed());
  }
  TiffOutput out;
  out.open(file.c_str(), 8, 8, -1, -1);
  std::vector<ImageCell> span(24, 7);
  for (TsyLong y = 0; y < 8; ++y) out.writeSpan(0, 7, y, span.data());
  out.flushRows(0, 7);  // the one strip: 8 rows of 24 bytes
  EXPECT_TRUE(out.isOpen());
  // Creating the file replaces what was stored under this name, so the earlier text is gone from
  // here on.
  EXPECT_NE(contents(file), "earlier image");
  // An image begun and then dropped leaves no file at all.
  out.abandon();
  EXPECT_FALSE(exists(file));
  EXPECT_TRUE(messages().empty());
}

// Runs f with writes beyond `bytes` of any file failing, as on a full disk.
template <class F>
void withFileLimit(rlim_t bytes, F f) {
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
  // again afterwards.
  small.rlim_cur = bytes;
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored the write returns an error that libtiff can report.
  auto previousSignal = std::signal(SIGXFSZ, SIG_IGN);
  TIFFErrorHandler previous = TIFFSetErrorHandler(nullptr);
  setrlimit(RLIMIT_FSIZE, &small);
  f();
  // The limit goes back first, while the signal is still ignored, and only then the handlers.
  setrlimit(RLIMIT_FSIZE, &saved);
  TIFFSetErrorHandler(previous);
  std::signal(SIGXFSZ, previousSignal);
}

// A strip that cannot be written is reported once, the image is given up
// (no later strip is tried) and its file removed.
TEST_F(TiffOutputTest, FailedStripIsReportedOnceAndTheFileRemoved) {
  option.fCompression = 0;
  TsyLong const failedBefore = imagesFailed();
  TiffOutput out;
  std::string const file = path("limit");
  out.open(file.c_str(), 2000, 16, -1, -1);  // 6000 bytes a row: one row a strip
  std::vector<ImageCell> span(6000, 1);
  for (TsyLong y = 0; y < 16; ++y) out.writeSpan(0, 1999, y, span.data());
  // A strip of 6000 bytes cannot fit under 4096, so strip 0 fails. The flush still goes on to the
  // other 15, which writeStrip skips because there is no file any more.
  withFileLimit(4096, [&] { out.flushRows(0, 15); });
  // The file is already gone, so close has nothing to do and adds neither a message nor a count.
  out.close();
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].code, 3);
  EXPECT_EQ(messages()[0].severity, kSeverityError);
  EXPECT_EQ(messages()[0].text, "cannot write strip 0 of " + file);
  EXPECT_TRUE(out.failed());
  EXPECT_FALSE(exists(file));
  EXPECT_EQ(imagesFailed(), failedBefore + 1);
}

// Every strip written, but no room for the directory: the file could not
// be read, so it is reported and removed.
TEST_F(TiffOutputTest, UnfinishedFileIsReportedAndRemoved) {
  option.fCompression = 0;
  TsyLong const failedBefore = imagesFailed();
  TiffOutput out;
  std::string const file = path("finish");
  out.open(file.c_str(), 8, 8, -1, -1);
  std::vector<ImageCell> span(24, 1);
  for (TsyLong y = 0; y < 8; ++y) out.writeSpan(0, 7, y, span.data());
  // The 8 rows of 24 bytes make a single strip, and this flush writes it. Only the directory is
  // still to come.
  out.flushRows(0, 7);
  // The test depends on a file that is begun but not finished; without one, close would have
  // nothing to fail on.
  ASSERT_TRUE(out.isOpen());
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // The 8-byte header and the strips are on disk; nothing more fits.
  withFileLimit(static_cast<rlim_t>(st.st_size), [&] { out.close(); });
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].code, 3);
  EXPECT_EQ(messages()[0].severity, kSeverityError);
  EXPECT_EQ(messages()[0].text, "cannot finish image " + file);
  EXPECT_FALSE(exists(file));
  // The count rises by one although every strip was stored, since an image without its directory
  // is as lost as one without its strips.
  EXPECT_EQ(imagesFailed(), failedBefore + 1);
}

}  // namespace
