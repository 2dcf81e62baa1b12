// The bytestream writer's values: numbers, strings, arrays, enumeration
// words and parameter lists as they appear on a line of a TSY bytestream.
//
// A request is built in one process-wide line buffer (it grows to the
// longest line seen and is reused, so a request allocates nothing once the
// buffer is large enough) and handed to C stdout with one write. Lines with
// arguments are flushed at once when standard output is a pipe, a socket or
// a terminal, where a reader consumes them as they come; to a file (or
// /dev/null) they are left to stdio's buffer, which is flushed when full, at
// tsyEnd and at exit.
#ifndef TSY_INTERFACES_STREAM_WRITER_H
#define TSY_INTERFACES_STREAM_WRITER_H

#include <cstdarg>
#include <cstddef>

#include "common/platform.h"

namespace tsystream {

// The word of an enumeration code, or null for a code without one.
char const* enumWord(int code);

// Starts a line with its keyword.
void begin(char const* keyword);
// Each writer puts one blank before its value.
void writeFloat(double x);
void writeInt(long i);
void writeFloats(double const* a, long n);
void writeInts(TsyLong const* a, long n);
// Quoted; a null text is written "null". Backslash, double quote, line feed
// and carriage return are escaped so that the text reads back unchanged.
void writeString(char const* s);
void writeStrings(char* const* a, long n);
void writePoint(double const* p);
void writePoints(double const* a, long n);
// The quoted word of code, or "null".
void writeEnum(int code);
// Writes one parameter from the core's name, class and type of token; the
// count of a class comes from uniform, varying, vertex.
void writeParameter(unsigned token, void const* value, long uniform, long varying, long vertex);
// Pairs up to a token 0. A negative vertex count stands for the varying one.
void writeParameterList(va_list pairs, long uniform, long varying, long vertex);
void writeParameterArrays(long n, unsigned const* tokens, void* const* values, long uniform,
                          long varying, long vertex);
// Ends the line and writes it. withArguments: the line carries arguments or
// a parameter list, so it is flushed under the line rule.
void end(bool withArguments);
// A comment: "# " and the text, every line feed of the text starting a new
// "# " line, so that nothing of it reads as requests.
void writeComment(char const* text);

// Chooses the flush rule again on the next line (standard output may have
// been pointed elsewhere).
void resetFlushRule();
// Flushes standard output and reports a write error seen since the last
// check (code 3, severity error); true when the output is sound.
bool checkOutput();

// The text the current line holds so far (for tests).
char const* lineText();

}  // namespace tsystream

#endif
