/*
 * Turns a failed check into a message in a fixed stack buffer, picks one of four handler slots by
 * severity, and lets the built-in handlers record the code, print it or abort. The slots, the
 * printer and the current names are process-wide variables, so a change affects every later
 * report. The call name also decides who reports a failed allocation: while one is set the
 * new-handler does, otherwise noteOutOfMemory does. Name pointers are only stored, so their
 * strings must stay alive while set.
 */
#include "common/error.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// All channel state is plain data, constant-initialised.
ErrorHandler gHandlers[4] = {errorIgnore, errorPrint, errorPrint, errorAbort};
ErrorPrinter gPrinter = defaultErrorPrinter;
TsyLong gErrorLast = 0;
char const* gFuncName = nullptr;
char const* gObjectName = nullptr;
char const* gGroupName = nullptr;
// The new-handler that was active before a call was named; it has a meaning only while gFuncName
// is set.
std::new_handler gSavedNewHandler = nullptr;

// Position is the code minus one, so code 11 reads index 10 and the entries cannot be reordered.
char const* const kCodeTexts[16] = {
    " Out of memory.",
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
    " Undefined mathematical operation.",
};

ErrorHandler handlerFor(TsyLong severity) {
  switch (severity) {
    case kSeverityInfo:
      return gHandlers[0];
    case kSeverityWarning:
      return gHandlers[1];
    case kSeverityError:
      return gHandlers[2];
    // Severe lands here, and so does a value that matches no single severity, such as 0xB0C.
    default:
      return gHandlers[3];
  }
}

// The new-handler installed while an interface call is named.
void newHandlerHook() { freeStoreExhausted(); }

// Appends text to a fixed buffer, cutting it at the end of the buffer.
class LineBuffer {
 public:
  // One byte is kept for the terminator, so at most 1023 characters are stored and the rest is
  // dropped.
  void add(char const* s) {
    while (*s && fLength + 1 < sizeof(fText)) fText[fLength++] = *s++;
    fText[fLength] = '\0';
  }
  char const* text() const { return fText; }

 private:
  char fText[1024] = {0};
  size_t fLength = 0;
};

}  // namespace

char const* errorCodeText(TsyLong code) {
  if (code < 1 || code > 16) return nullptr;
  return kCodeTexts[code - 1];
}

void verror(TsyLong code, ErrorSeverity severity, char const* format, va_list args) {
  char message[kErrorMessageMax + 1];
  message[0] = '\0';
  int used = 0;
  if (gFuncName) {
    used = std::snprintf(message, sizeof(message), "%s: ", gFuncName);
    if (used < 0) used = 0;
    // snprintf returns the length it wanted, not the length it wrote. A 200-character name gives
    // 202, cut here to 123, which keeps message + used inside the buffer and skips the text.
    if (used > kErrorMessageMax) used = kErrorMessageMax;
  }
  if (format && used < kErrorMessageMax) std::vsnprintf(message + used, sizeof(message) - used, format, args);
  message[kErrorMessageMax] = '\0';
  handlerFor(severity)(code, severity, message);
}

void error(TsyLong code, ErrorSeverity severity, char const* format, ...) {
  if (!format) {
    // The bare name is passed on, without the ": " and without going through the 123-character
    // buffer.
    handlerFor(severity)(code, severity, gFuncName);
    return;
  }
  va_list args;
  va_start(args, format);
  verror(code, severity, format, args);
  va_end(args);
}

void setErrorHandler(int mask, int action) {
  ErrorHandler handler;
  switch (action) {
    case kActionIgnore:
      handler = errorIgnore;
      break;
    case kActionPrint:
      handler = errorPrint;
      break;
    case kActionAbort:
      handler = errorAbort;
      break;
    default:
      error(11, kSeverityError, "unknown error handler %d", action);
      return;
  }
  setErrorHandler(mask, handler);
}

void setErrorHandler(int mask, ErrorHandler handler) {
  // A null handler would be called on the next report: refuse it.
  if (!handler) {
    error(11, kSeverityError, "error handler missing");
    return;
  }
  // 0xB10 fails the second test and 0xA01 the first; 0xB00 passes but selects no slot.
  if ((mask & 0xFF00) != 0xB00 || (mask & 0xF0) != 0) {
    error(11, kSeverityError, "unknown severity mask %ld", static_cast<long>(mask));
    return;
  }
  // Bits 0 to 3 stand for info, warning, error and severe, so 0xB05 replaces slots 0 and 2.
  for (int bit = 0; bit < 4; ++bit)
    if (mask & (1 << bit)) gHandlers[bit] = handler;
}

void setErrorPrinter(ErrorPrinter printer) { gPrinter = printer ? printer : defaultErrorPrinter; }

TsyLong getErrorLast() { return gErrorLast; }

char const* setErrorFuncName(char const* name) {
  char const* previous = gFuncName;
  // Only the step from unnamed to named saves the old handler. Saving again on a rename would
  // store newHandlerHook itself and lose the one to restore.
  if (name && !previous) {
    gSavedNewHandler = std::set_new_handler(newHandlerHook);
  } else if (!name && previous) {
    std::set_new_handler(gSavedNewHandler);
    gSavedNewHandler = nullptr;
  }
  gFuncName = name;
  return previous;
}

char const* getErrorFuncName() { return gFuncName; }

void setAttribNames(char const* object, char const* group) {
  gObjectName = object;
  gGroupName = group;
}

void errorIgnore(TsyLong code, TsyLong, char const*) { gErrorLast = code; }

void errorPrint(TsyLong code, TsyLong severity, char const* message) {
  gErrorLast = code;
  LineBuffer line;
  switch (severity) {
    case kSeverityInfo:
      line.add("info:");
      break;
    case kSeverityWarning:
      line.add("warning:");
      break;
    case kSeveritySevere:
      line.add("severe error:");
      break;
    default:
      line.add("error:");
      break;
  }
  // Code 0 gets neither a text nor a number, so a warning with message "plain" prints "warning:
  // plain".
  if (char const* text = errorCodeText(code)) {
    line.add(text);
  } else if (code != 0) {
    char number[40];
    std::snprintf(number, sizeof(number), " Error code: %ld", static_cast<long>(code));
    line.add(number);
  }
  if (message) {
    line.add(" ");
    line.add(message);
  }
  gPrinter(line.text());

  if (severity > kSeverityInfo && (gObjectName || gGroupName)) {
    LineBuffer where;
    where.add("While rendering ");
    if (gObjectName) {
      where.add("object ");
      where.add(gObjectName);
    }
    if (gObjectName && gGroupName) where.add("; ");
    if (gGroupName) {
      where.add("shading group ");
      where.add(gGroupName);
    }
    gPrinter(where.text());
  }
}

void errorAbort(TsyLong code, TsyLong severity, char const* message) {
  errorPrint(code, severity, message);
  // Printing comes first because abort does not return; at info severity the call returns
  // normally.
  if (severity >= kSeverityWarning) std::abort();
}

void defaultErrorPrinter(char const* line) {
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
}

void freeStoreExhausted() {
  // With errorAbort in the severe slot the process ends here; the throw is reached only when the
  // handler returns.
  error(1, kSeveritySevere, "free store exhausted");
  throw std::bad_alloc();
}

void noteOutOfMemory() {
  if (!gFuncName) error(1, kSeveritySevere, "free store exhausted");
}
