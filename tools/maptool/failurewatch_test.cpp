#include "tools/maptool/failurewatch.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "interfaces/render/include/tsy.h"

namespace {

TEST(FailureWatch, CountsErrorLinesOnly) {
  struct Case {
    char const* line;
    bool failure;
  };
  Case const cases[] = {
      {"error: Parameter out of range. tsyMakeTexture: x", true},
      {"severe error: Out of memory.", true},
      {"warning: Optional TSY feature.", false},
      {"info: something", false},
      {"While rendering object ball", false},
      {" error: indented", false},
      {"", false},
  };
  for (Case const& c : cases) EXPECT_EQ(isFailureLine(c.line), c.failure) << c.line;
}

std::string gPreviousText;
void recordingTiffError(char const* module, char const* format, va_list args) {
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  gPreviousText = std::string(module) + ": " + text;
}

// A libtiff error is noted and still reaches the handler installed before,
// with its text unchanged.
TEST(FailureWatch, ChainsTheTiffErrorHandler) {
  TIFFErrorHandler const original = TIFFSetErrorHandler(recordingTiffError);
  TIFFErrorHandler const warnings = TIFFSetWarningHandler(nullptr);
  watchMakeFailures();
  watchMakeFailures();  // installing again must not loop
  EXPECT_FALSE(makeFailed());
  TIFFWarning("picture.tif", "warned %d", 1);
  EXPECT_FALSE(makeFailed());
  TIFFError("picture.tif", "Cannot open, code %d", 7);
  EXPECT_TRUE(makeFailed());
  EXPECT_EQ(gPreviousText, "picture.tif: Cannot open, code 7");
  TIFFSetErrorHandler(original);
  TIFFSetWarningHandler(warnings);
}

// A core error raised inside a request is printed as before and noted; a
// warning is printed and not noted.
TEST(FailureWatch, NotesCoreErrorsThroughThePrinter) {
  tsyBegin();
  watchMakeFailures();
  testing::internal::CaptureStderr();
  tsyTranslate(1, 2, 3);  // valid: nothing printed
  std::string const quiet = testing::internal::GetCapturedStderr();
  EXPECT_EQ(quiet, "");
  EXPECT_FALSE(makeFailed());
  testing::internal::CaptureStderr();
  tsyFrameEnd();  // no frame open: refused with an error
  std::string const text = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text.rfind("error:", 0), 0u) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(makeFailed());
  tsyErrorPrinter(nullptr);
  tsyEnd();
}

}  // namespace
