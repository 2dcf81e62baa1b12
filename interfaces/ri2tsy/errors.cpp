// The binding's error reporting: the request name of its messages, the
// standard handlers, RiErrorHandler (which hands the choice to the core as
// well) and the allocation-failure handler of a running request.
#include <cstdio>
#include <cstdlib>
#include <new>

#include "interfaces/ri2tsy/binding.h"
#include "interfaces/stream/include/tsystream.h"

extern "C" {
// Written by the standard handlers below; a client's own handler has to set it itself if the
// program reads it.
RtInt RiLastError = 0;
}

namespace ri2tsy {

namespace {

// The pointer is kept, not a copy, so the text must outlive its use here. Null means no named
// request is running, and messages then have no prefix.
char const* gRequestName = nullptr;
RtErrorHandler gErrorHandler = RiErrorPrint;
// The program's own new-handler, held while a named request has riFreeStoreExhausted in its place.
std::new_handler gSavedNewHandler = nullptr;
// The client's handler as the core reaches it (through coreToClient).
RtErrorHandler gCoreClientHandler = nullptr;

// The core's messages for a client's RI handler: the standard's severity
// numbers, and a text of the client's own to receive.
void coreToClient(TsyLong code, TsyLong severity, char const* message) {
  RtInt level = severity;
  switch (severity) {
    case TSY_SEVERITY_INFO: level = RIE_INFO; break;
    case TSY_SEVERITY_WARNING: level = RIE_WARNING; break;
    case TSY_SEVERITY_ERROR: level = RIE_ERROR; break;
    case TSY_SEVERITY_SEVERE: level = RIE_SEVERE; break;
    default: break;
  }
  // RI handlers take a writable char*, so the client gets this local copy, cut to 127 characters
  // and gone once the handler returns.
  char text[128];
  if (message) std::snprintf(text, sizeof text, "%s", message);
  if (gCoreClientHandler) gCoreClientHandler(code, level, message ? text : nullptr);
}

// The texts begin with a space because RiErrorPrint joins them straight to its label. Null for an
// unlisted code makes it print the number instead.
char const* codeText(RtInt code) {
  switch (code) {
    case 1: return " Out of memory.";
    case 2: return " Miscellaneous system error.";
    case 3: return " File nonexistent.";
    case 4: return " Bad file format.";
    case 5: return " File version mismatch.";
    case 11: return " Optional RI feature.";
    case 12: return " Unimplemented feature.";
    case 13: return " Arbitrary program limit.";
    case 14: return " Probably a bug in renderer.";
    case 23: return " RiBegin not called.";
    case 24: return " Bad begin-end nesting.";
    case 25: return " Invalid state for options.";
    case 26: return " Invalid state for attribs.";
    case 27: return " Invalid state for primitives.";
    case 28: return " Invalid state.";
    case 29: return " Badly formed motion block.";
    case 30: return " Badly formed solid block.";
    case 41: return " Invalid token for request.";
    case 42: return " Parameter out of range.";
    case 43: return " Parameters inconsistent.";
    case 44: return " Bad object/light handle.";
    case 45: return " Can't load requested shader.";
    case 46: return " Required parameters not provided.";
    case 47: return " Declare type syntax error.";
    case 61: return " Undefined mathematical operation.";
    default: return nullptr;
  }
}

}  // namespace

char const* setRequestName(char const* name) {
  char const* previous = gRequestName;
  gRequestName = name;
  // The new-handler is swapped when the first name is set and restored at null. Going from one
  // name to another does neither, or riFreeStoreExhausted would be saved as the program's own
  // handler.
  if (!name)
    std::set_new_handler(gSavedNewHandler);
  else if (!previous)
    gSavedNewHandler = std::set_new_handler(riFreeStoreExhausted);
  return previous;
}

RtErrorHandler installErrorHandler(RtErrorHandler handler) {
  RtErrorHandler previous = gErrorHandler;
  gErrorHandler = handler;
  return previous;
}

void riError(RtInt code, RtInt severity, char const* format, ...) {
  // Room for 123 characters and the zero, prefix included: "RiSphere: " takes 10, which leaves 113
  // for the text.
  char message[124];
  int used = 0;
  if (gRequestName) used = std::snprintf(message, sizeof message, "%s: ", gRequestName);
  // snprintf returns the length it wanted, not what it wrote. Unclamped, a long prefix would put
  // the next write, and the size given to vsnprintf, out of range.
  if (used < 0 || used >= static_cast<int>(sizeof message)) used = sizeof message - 1;
  message[used] = 0;
  va_list args;
  va_start(args, format);
  std::vsnprintf(message + used, sizeof message - used, format, args);
  va_end(args);
  if (gErrorHandler) gErrorHandler(code, severity, message);
}

void riFreeStoreExhausted() {
  riError(1, 3, "free store exhausted");
  // Returning would make operator new try again forever.
  throw std::bad_alloc();
}

}  // namespace ri2tsy

using namespace ri2tsy;

extern "C" {

RtVoid RiErrorIgnore(RtInt code, RtInt, char*) { RiLastError = code; }

// Code 42, severity 2 and message "x" print "error: Parameter out of range. x"; an unlisted code
// 99 prints "error: Error code: 99 x".
RtVoid RiErrorPrint(RtInt code, RtInt severity, char* message) {
  RiLastError = code;
  char const* label = severity == 0   ? "info:"
                      : severity == 1 ? "warning:"
                      : severity == 3 ? "severe error:"
                                      : "error:";
  char number[32] = "";
  char const* text = code == 0 ? "" : codeText(code);
  if (!text) {
    std::snprintf(number, sizeof number, " Error code: %d", static_cast<int>(code));
    text = number;
  }
  std::fprintf(stderr, "%s%s%s%s\n", label, text, message ? " " : "", message ? message : "");
}

RtVoid RiErrorAbort(RtInt code, RtInt severity, char* message) {
  RiErrorPrint(code, severity, message);
  // Warnings end the program too; severity 0 returns to the caller.
  if (severity > 0) std::abort();
}

RtVoid RiErrorHandler(RtErrorHandler handler) {
  // Done first, so the binding's own messages reach the new handler even if the core's call below
  // runs out of memory.
  installErrorHandler(handler);
  // A bad_alloc must not travel out into a C caller.
  try {
    if (handler == RiErrorIgnore) {
      tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_IGNORE);
    } else if (handler == RiErrorPrint) {
      tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_PRINT);
    } else if (handler == RiErrorAbort) {
      tsyErrorHandler(TSY_SEVERITY_ALL, TSY_ACTION_ABORT);
    } else {
      // Stored before coreToClient is registered, so that a message finds its receiver. A null
      // handler also lands here, and both riError and coreToClient then drop their messages.
      gCoreClientHandler = handler;
      tsyCustomErrorHandler(TSY_SEVERITY_ALL, coreToClient);
    }
  } catch (std::bad_alloc const&) {
  }
}

}  // extern "C"
