/*
 * Checks the error channel from the outside: each test sets handlers, names or masks, raises
 * errors, and compares what came out. Output is observed at two points: capturePrinter collects
 * finished lines in gLines, and captureHandler collects the raw handler arguments in gReports. A
 * test that replaces a handler with captureHandler therefore sees no line for that severity. The
 * ErrorChannel fixture resets the shared state before and after each test, because the channel is
 * process-wide and one test's settings would otherwise leak into the next.
 */
#include "common/error.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gLines;
void capturePrinter(char const* line) { gLines.push_back(line); }

// One handler call. The message is copied into a string because the pointer may lead to verror's
// stack buffer, which is gone once the report returns.
struct Report {
  TsyLong code;
  TsyLong severity;
  std::string message;
  // Tells a null message from an empty one, since both are stored as an empty string.
  bool hadMessage;
};
std::vector<Report> gReports;
void captureHandler(TsyLong code, TsyLong severity, char const* message) {
  gReports.push_back({code, severity, message ? message : "", message != nullptr});
}

// Restores the channel to its start-up settings around every test, with the
// lines captured instead of written to the standard error stream.
class ErrorChannel : public testing::Test {
 protected:
  void SetUp() override {
    reset();
    setErrorPrinter(capturePrinter);
  }
  void TearDown() override {
    reset();
    setErrorPrinter(nullptr);
  }
  // Each mask names the severities by bit: 0xB06 covers warning and error together. Clearing the
  // function name also puts back the new-handler if a test left a call named. The last recorded
  // code is not reset, so a test must raise its own error before reading it.
  static void reset() {
    setErrorHandler(0xB01, kActionIgnore);
    setErrorHandler(0xB06, kActionPrint);
    setErrorHandler(0xB08, kActionAbort);
    setErrorFuncName(nullptr);
    setAttribNames(nullptr, nullptr);
    gLines.clear();
    gReports.clear();
  }
};

// Each row runs the whole path from error to the printer, so a row's lines cover the severity
// prefix, the code text or number, the call name and the "While rendering" line. The last row has
// both names set but expects one line, because info reports omit the second.
TEST_F(ErrorChannel, PrintsLinesByteForByte) {
  struct Case {
    char const* name;
    TsyLong code;
    ErrorSeverity severity;
    char const* text;  // null: no format
    char const* object;
    char const* group;
    std::vector<std::string> lines;
  };
  // Severe and odd severities are routed to the print handler for this table.
  std::vector<Case> const cases = {
      {"tsySphere", 11, kSeverityError, "radius 2", nullptr, nullptr,
       {"error: Parameter out of range. tsySphere: radius 2"}},
      {nullptr, 17, kSeverityWarning, nullptr, nullptr, nullptr, {"warning: Error code: 17"}},
      {nullptr, -4, kSeverityError, "x", nullptr, nullptr, {"error: Error code: -4 x"}},
      {nullptr, 0, kSeverityWarning, "plain", nullptr, nullptr, {"warning: plain"}},
      {"tsyWorldEnd", 9, kSeverityError, nullptr, nullptr, nullptr, {"error: Invalid state. tsyWorldEnd"}},
      {nullptr, 1, kSeveritySevere, "free", nullptr, nullptr, {"severe error: Out of memory. free"}},
      {nullptr, 16, static_cast<ErrorSeverity>(0xB03), "odd", nullptr, nullptr,
       {"error: Undefined mathematical operation. odd"}},
      {nullptr, 2, kSeverityWarning, "w", "ball", "glass",
       {"warning: Optional TSY feature. w", "While rendering object ball; shading group glass"}},
      {nullptr, 8, kSeverityError, "e", "ball", nullptr,
       {"error: Invalid state for primitives. e", "While rendering object ball"}},
      {nullptr, 8, kSeverityError, "e", nullptr, "glass",
       {"error: Invalid state for primitives. e", "While rendering shading group glass"}},
      {nullptr, 4, kSeverityInfo, "i", "ball", "glass", {"info: tsyBegin never called. i"}},
  };
  // Slot 3 would otherwise abort the test process on the severe row and on the 0xB03 row, which
  // matches no single severity.
  setErrorHandler(0xB0F, kActionPrint);
  for (Case const& c : cases) {
    gLines.clear();
    setErrorFuncName(c.name);
    setAttribNames(c.object, c.group);
    if (c.text)
      error(c.code, c.severity, "%s", c.text);
    else
      error(c.code, c.severity, nullptr);
    EXPECT_EQ(gLines, c.lines) << "code " << c.code;
    EXPECT_EQ(getErrorLast(), c.code);
    // Unnames the call so that the next row starts from the unnamed state and the new-handler is
    // restored.
    setErrorFuncName(nullptr);
  }
}

TEST_F(ErrorChannel, EveryCodeHasItsText) {
  char const* const texts[] = {" Out of memory.",
                               " Optional TSY feature.",
                               " Probably a bug in renderer.",
                               " tsyBegin never called.",
                               " Bad begin-end nesting.",
                               " Invalid state for parameters.",
                               " Invalid state for attribs.",
                               " Invalid state for primitives.",
                               " Invalid state.",
                               " Invalid enumerator for request.",
                               " Parameter out of range.",
                               " Parameters inconsistent.",
                               " Bad object/light handle.",
                               " Required parameters not provided.",
                               " Declare type syntax error.",
                               " Undefined mathematical operation."};
  // No call is named and the format is null, so the message is null and the line holds only the
  // prefix and the code's text.
  for (int code = 1; code <= 16; ++code) {
    gLines.clear();
    error(code, kSeverityError, nullptr);
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0], std::string("error:") + texts[code - 1]);
  }
  // The values just outside 1 to 16, and a negative one, must not index the table.
  EXPECT_EQ(errorCodeText(0), nullptr);
  EXPECT_EQ(errorCodeText(17), nullptr);
  EXPECT_EQ(errorCodeText(-1), nullptr);
}

// Uses captureHandler to see the message before errorPrint adds its prefix and code text.
TEST_F(ErrorChannel, MessageIsCutAt123Characters) {
  setErrorHandler(0xB04, captureHandler);
  std::string longText(300, 'x');
  setErrorFuncName("tsySphere");
  error(11, kSeverityError, "%s", longText.c_str());
  ASSERT_EQ(gReports.size(), 1u);
  // "tsySphere: " takes 11 of the 123 characters, which leaves room for 112 of the 300.
  EXPECT_EQ(gReports[0].message, "tsySphere: " + std::string(123 - 11, 'x'));

  // A name longer than the buffer is cut as well.
  std::string longName(200, 'n');
  setErrorFuncName(nullptr);
  setErrorFuncName(longName.c_str());
  error(11, kSeverityError, "tail");
  ASSERT_EQ(gReports.size(), 2u);
  // The name alone fills the buffer, so neither the ": " nor "tail" appears.
  EXPECT_EQ(gReports[1].message, std::string(123, 'n'));

  // Exactly 123 characters pass whole.
  setErrorFuncName(nullptr);
  std::string exact(123, 'e');
  error(11, kSeverityError, "%s", exact.c_str());
  EXPECT_EQ(gReports[2].message, exact);
}

// The first report has no name to hand over and the second has one; the name arrives without the
// ": " that a formatted message would have.
TEST_F(ErrorChannel, NullFormatHandsOverTheFunctionName) {
  setErrorHandler(0xB04, captureHandler);
  error(5, kSeverityError, nullptr);
  setErrorFuncName("tsyWorldBegin");
  error(5, kSeverityError, nullptr);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_FALSE(gReports[0].hadMessage);
  EXPECT_EQ(gReports[1].message, "tsyWorldBegin");
}

TEST_F(ErrorChannel, InfoIsIgnoredButRecorded) {
  error(3, kSeverityInfo, "hidden");
  EXPECT_TRUE(gLines.empty());
  EXPECT_EQ(getErrorLast(), 3);
}

// Recording the code is the work of the built-in handlers, not of error itself. The first error
// goes through errorPrint and leaves 7, which must survive the two later reports.
TEST_F(ErrorChannel, CustomHandlerDoesNotRecordAndReceivesSeverityUnchanged) {
  error(7, kSeverityError, "first");
  ASSERT_EQ(getErrorLast(), 7);
  setErrorHandler(0xB0F, captureHandler);
  error(12, kSeverityWarning, "w");
  // 0xB0C combines two severity bits and equals no named severity, so it is served by slot 3 but
  // reaches the handler unchanged.
  error(13, static_cast<ErrorSeverity>(0xB0C), "odd");
  EXPECT_EQ(getErrorLast(), 7);
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].severity, 0xB02);
  EXPECT_EQ(gReports[1].severity, 0xB0C);
}

// The warning slot keeps errorPrint, so code 2 shows up in gLines while codes 1 and 3 go to
// gReports.
TEST_F(ErrorChannel, MaskSelectsSlots) {
  setErrorHandler(0xB05, captureHandler);  // info and error
  error(1, kSeverityInfo, "a");
  error(2, kSeverityWarning, "b");
  error(3, kSeverityError, "c");
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].code, 1);
  EXPECT_EQ(gReports[1].code, 3);
  EXPECT_EQ(gLines, std::vector<std::string>{"warning: Optional TSY feature. b"});
}

// Each refused call reports code 11 through the error slot, which still prints because none of the
// calls changed it. The numbers in the lines are decimal: 0xB10 is 2832, 0xA01 is 2561 and 0xC05
// is 3077.
TEST_F(ErrorChannel, RefusesBadMaskAndBadAction) {
  setErrorHandler(0xB10, captureHandler);
  setErrorHandler(0xA01, kActionPrint);
  setErrorHandler(0xB0F, 0xC05);
  setErrorHandler(0xB0F, static_cast<ErrorHandler>(nullptr));
  EXPECT_EQ(gLines, (std::vector<std::string>{"error: Parameter out of range. unknown severity mask 2832",
                                              "error: Parameter out of range. unknown severity mask 2561",
                                              "error: Parameter out of range. unknown error handler 3077",
                                              "error: Parameter out of range. error handler missing"}));
  // Nothing changed: info is still ignored.
  gLines.clear();
  error(4, kSeverityInfo, "still ignored");
  EXPECT_TRUE(gLines.empty());
  EXPECT_TRUE(gReports.empty());
}

// A null printer selects defaultErrorPrinter, which adds the line end that captured lines do not
// have.
TEST_F(ErrorChannel, DefaultPrinterWritesALineToStandardError) {
  setErrorPrinter(nullptr);
  testing::internal::CaptureStderr();
  error(11, kSeverityWarning, "to stderr");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "warning: Parameter out of range. to stderr\n");
}

// The death statements run in a child process, so the printer and handler they install do not
// change this one. They switch to defaultErrorPrinter because EXPECT_DEATH matches its pattern
// against the child's standard error stream.
TEST_F(ErrorChannel, AbortHandlerEndsTheProcessFromWarningsUp) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        setErrorPrinter(defaultErrorPrinter);
        setErrorHandler(0xB02, kActionAbort);
        error(2, kSeverityWarning, "fatal now");
      },
      "warning: Optional TSY feature. fatal now");
  // Installs no handler: the severe slot already aborts after the fixture's reset.
  EXPECT_DEATH(
      {
        setErrorPrinter(defaultErrorPrinter);
        error(3, kSeveritySevere, "by default");
      },
      "severe error: Probably a bug in renderer. by default");
  // At info the abort handler only prints.
  errorAbort(3, kSeverityInfo, "survives");
  // The line is captured here because capturePrinter is still installed in the parent process.
  EXPECT_EQ(gLines, std::vector<std::string>{"info: Probably a bug in renderer. survives"});
}

// Follows one naming cycle: name, rename, clear. The handler found before the first step must be
// back after the last, even though the name changed in between.
TEST_F(ErrorChannel, FunctionNameInstallsAndRestoresTheOutOfMemoryHook) {
  std::new_handler before = std::get_new_handler();
  EXPECT_EQ(setErrorFuncName("tsySphere"), nullptr);
  std::new_handler hook = std::get_new_handler();
  ASSERT_NE(hook, nullptr);
  ASSERT_NE(hook, before);
  // Renaming keeps the hook and the saved handler.
  EXPECT_STREQ(setErrorFuncName("tsyCone"), "tsySphere");
  EXPECT_EQ(std::get_new_handler(), hook);

  // With the abort handler left in the severe slot, calling the hook would end the process before
  // it could throw.
  setErrorHandler(0xB08, captureHandler);
  // Calls the hook directly, as operator new would after a failed request. The report carries the
  // newer name, tsyCone.
  EXPECT_THROW(hook(), std::bad_alloc);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].code, 1);
  EXPECT_EQ(gReports[0].severity, 0xB08);
  EXPECT_EQ(gReports[0].message, "tsyCone: free store exhausted");

  EXPECT_STREQ(setErrorFuncName(nullptr), "tsyCone");
  EXPECT_EQ(std::get_new_handler(), before);
}

// A null result of a nothrow allocation is reported once: by the hook while a
// call is named, else by noteOutOfMemory.
TEST_F(ErrorChannel, NothrowFailureIsReportedOnce) {
  setErrorHandler(0xB08, captureHandler);
  // Unnamed, so this call makes the report, without a name prefix. The later call under tsySurface
  // stays silent, which leaves exactly one entry.
  noteOutOfMemory();
  setErrorFuncName("tsySurface");
  noteOutOfMemory();
  setErrorFuncName(nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].code, 1);
  EXPECT_EQ(gReports[0].severity, 0xB08);
  EXPECT_EQ(gReports[0].message, "free store exhausted");
}

#if !defined(__SANITIZE_ADDRESS__)
// A real failed allocation reaches the hook once and fails instead of
// retrying. (The address sanitizer's allocator reports such requests itself,
// so this runs in the plain build only.)
TEST_F(ErrorChannel, FailedAllocationIsReportedAndNotRetried) {
  setErrorHandler(0xB08, captureHandler);
  setErrorFuncName("tsyPolygon");
  // The size is far beyond what can be allocated, and volatile keeps the compiler from treating it
  // as a known constant.
  volatile size_t huge = size_t(1) << 62;
  // Operator new calls its new-handler again after each failed attempt until the handler throws,
  // so a hook that returned would loop here. A single report shows that it threw the first time.
  EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
  setErrorFuncName(nullptr);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].message, "tsyPolygon: free store exhausted");
}
#endif

}  // namespace
