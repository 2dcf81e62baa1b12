// The process-wide error channel of the renderer's libraries.
//
// A check that fails calls error(code, severity, format, ...). The message is
// formatted into a fixed buffer (never longer than 123 characters), prefixed
// with the name of the interface call in progress, and handed to the handler
// installed for its severity. The built-in handlers ignore, print, or print
// and abort; printing goes through a replaceable printer. Nothing here throws
// except the out-of-memory hook, and the reporting path allocates nothing.
//
// Outside text (names from a scene, file names) must never be passed as the
// format: pass it as an argument of "%s".
#ifndef TSY_COMMON_ERROR_H
#define TSY_COMMON_ERROR_H

#include <cstdarg>

#include "common/enums.h"
#include "common/platform.h"

// A handler receives the error code, the severity (unchanged, as given to
// error) and the formatted message, which may be null.
typedef void (*ErrorHandler)(TsyLong code, TsyLong severity, char const* message);
// A printer receives one finished line, without its line end.
typedef void (*ErrorPrinter)(char const* line);

// Size of the message buffer: a message is cut to kErrorMessageMax characters.
constexpr int kErrorMessageMax = 123;

// Reports an error. With a format, the message is "name: " (when an interface
// call is named) followed by the formatted text. With a null format the
// handler receives the current function name (possibly null) as the message.
void error(TsyLong code, ErrorSeverity severity, char const* format, ...)
    __attribute__((format(printf, 3, 4)));
// The same with the arguments already collected.
void verror(TsyLong code, ErrorSeverity severity, char const* format, va_list args);

// Installs a built-in handler (kActionIgnore, kActionPrint, kActionAbort) for
// every severity bit of the mask (0xB00 or'ed with bits 1, 2, 4, 8). An
// unknown action reports code 11 and changes nothing.
void setErrorHandler(int mask, int action);
// Installs a handler of the caller for every severity bit of the mask; a mask
// outside 0xB00..0xB0F reports code 11 and changes nothing.
void setErrorHandler(int mask, ErrorHandler handler);
// Replaces the printer used by errorPrint (null restores defaultErrorPrinter).
void setErrorPrinter(ErrorPrinter printer);
// The code recorded by the last built-in handler that ran (0 at start).
TsyLong getErrorLast();

// Names the interface call in progress (the pointer is kept, not copied) and
// returns the previous name. Naming a call while none is named installs the
// out-of-memory hook (freeStoreExhausted); clearing the name (null) puts the
// previous hook back.
char const* setErrorFuncName(char const* name);
// The name currently set (null when none).
char const* getErrorFuncName();
// Records the object and shading-group names for the "While rendering" line
// (pointers kept, not copied; null when none).
void setAttribNames(char const* object, char const* group);

// Built-in handlers.
void errorIgnore(TsyLong code, TsyLong severity, char const* message);
void errorPrint(TsyLong code, TsyLong severity, char const* message);
void errorAbort(TsyLong code, TsyLong severity, char const* message);
// Writes the line and a line end to the standard error stream.
void defaultErrorPrinter(char const* line);

// The fixed text of codes 1 to 16 (each beginning with a blank); null for
// any other code.
char const* errorCodeText(TsyLong code);

// The out-of-memory hook: reports code 1, severity severe, "free store
// exhausted", then makes the failed allocation fail by throwing
// std::bad_alloc (it never returns, so operator new never retries).
void freeStoreExhausted();
// For allocations made with std::nothrow that came back null: reports as
// freeStoreExhausted does, unless the hook already reported it (it is
// installed while an interface call is named). Returns normally.
void noteOutOfMemory();

#endif
