// The scene-file lexer and the readers' diagnostics.
//
// The lexer turns a byte stream into tokens: integers, reals, strings,
// keywords, the brackets "[" and "]", and the end of input. Blanks are tab,
// carriage return and space; a line feed separates and counts a line; "#"
// starts a comment to the end of the line. Every message of a reader goes
// through reportError: it is formed as "at line N 'token': detail" and handed
// to the lexer's error handler, which by default prints it through gPrinter
// with a severity prefix and the text of the reader's error code.
#ifndef TSY_READERS_FRAMEWORK_LEXER_H
#define TSY_READERS_FRAMEWORK_LEXER_H

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"
#include "readers/framework/dialect.h"
#include "readers/framework/growarray.h"
#include "readers/framework/input.h"

// Token codes returned by Lexer::nextToken.
enum LexerToken : uint16_t {
  kLexNone = 256,  // nothing read yet (never returned)
  kLexInteger = 257,
  kLexReal = 258,
  kLexString = 259,
  kLexKeyword = 260,
  kLexEnd = 261,
  kLexOpen = '[',
  kLexClose = ']'
};

// The reader's error codes; parseErrorText gives their fixed texts.
enum ParseError {
  kParseArrayMemory = 1,
  kParseBadValue = 2,
  kParseBadArray = 3,
  kParseBadBasis = 4,
  kParseBadColor = 5,
  kParseBadHandle = 6,
  kParseTypeMismatch = 7,
  kParseBadRequestCode = 8,
  kParseBadStringToken = 9,
  kParseBadBinaryToken = 10,
  kParseVersion = 11,
  kParseLimit = 12,
  kParseMemory = 13,
  kParseBadEncoding = 14,
  kParseStringMemory = 15,
  kParseSyntax = 16,
  kParseUndefinedRequest = 17
};

// The fixed text of a reader error code in a dialect; "" for a code outside
// 1 to 17.
char const* parseErrorText(int code, ReaderDialect const& dialect = kTsyDialect);

// A reader's error handler: (error code, severity, formatted text).
typedef void (*ReaderErrorHandler)(int code, int severity, char const* text);
// The printer that receives each finished message, without a line end.
typedef void (*ReaderPrinter)(char const* text);

// Writes the text and a line feed to the standard error stream.
void defaultPrinter(char const* text);
// The process-wide printer of the readers' messages.
extern ReaderPrinter gPrinter;

// The built-in handlers: drop, print ("TSY error: " and so on, the code's
// text, a blank and the text, through gPrinter), print and abort. Printing
// speaks the dialect of the lexer whose message it is (TSY when called
// outside a report).
void ignoreError(int code, int severity, char const* text);
void printError(int code, int severity, char const* text);
[[noreturn]] void abortError(int code, int severity, char const* text);

class Lexer {
 public:
  // The lexer reads from input (which it does not own) under the given name.
  Lexer(ByteInput& input, char const* name, ReaderDialect const& dialect = kTsyDialect);
  Lexer(Lexer const&) = delete;
  Lexer& operator=(Lexer const&) = delete;

  // Reads and returns the next token.
  uint16_t nextToken();

  // The value of the last integer token (0 when it did not fit in 32 bits).
  TsyLong intValue() const { return fInt; }
  // Whether the last integer token's text lies outside the 32-bit range.
  bool intOutOfRange() const { return fIntOutOfRange; }
  // The value of the last number as a double.
  double floatValue() const;
  // The text of the last keyword, string or number (up to its first NUL).
  char const* tokenText() const { return fText.data(); }
  // The length of the text buffer, counting its terminating NUL.
  uint32_t textLength() const { return fText.size(); }
  // The kind of the last integer, real, string, keyword or end token.
  uint16_t lastKind() const { return fKind; }

  // The line on which the scan for the current token began, and the line
  // the scan is on now.
  long tokenLine() const { return fTokenLine; }
  long currentLine() const { return fLine; }
  char const* name() const { return fName; }
  ReaderDialect const& dialect() const { return *fDialect; }

  ReaderErrorHandler errorHandler() const { return fHandler; }
  void setErrorHandler(ReaderErrorHandler handler) { fHandler = handler; }

  // Forms the message text and hands it to the error handler. A null
  // format gives no detail. The severity is one of the renderer's codes
  // (kSeverityInfo ...); the handler receives the dialect's number for it.
  void formatError(int code, int severity, char const* format, va_list args);

  // Reals handed out as real tokens, then a "]", before anything is read
  // from the stream again (filled by a binary decoder).
  GrowArray<double>& pendingReals() { return fPending; }
  void startPending() {
    fPendingOn = true;
    fReplay = 0;
  }

  // Whether the current token is the keyword of an encoded request whose
  // code the definitions do not reach (already reported): the reader skips
  // to the next request without a further message.
  bool undefinedRequestCode() const { return fUndefinedCode; }
  // Whether the input was ended by a byte that starts no token (reported).
  bool stoppedAtBadByte() const { return fStopped; }

 private:
  // Binary decoding (binary.cpp), for a byte of 128 or more where a token
  // starts: the token decoded, or kLexNone after a definition.
  uint16_t decodeBinary(int b);
  // n bytes as a big-endian unsigned number; a byte the input lacks is left
  // out (and the token is reported as cut short).
  uint32_t readUnsigned(int n);
  uint16_t decodeNumber(int b);
  void decodeString(int b);
  double decodeFloat();
  double decodeDouble();
  uint16_t decodeFloatArray(int b);
  void decodeDefinition(int b);
  void setText(std::string const& text);
  // Reports (once per token) that the input ended inside a binary token.
  void cutShort();

  uint16_t scanNumber(int c);
  void scanKeyword(int c);
  void scanString();
  void append(char c) { fText.push(c); }
  void terminate() { fText.push('\0'); }

  ReaderDialect const* fDialect;
  ReaderErrorHandler fHandler;
  ByteInput& fInput;
  char const* fName;
  long fTokenLine;
  long fLine;
  uint16_t fKind;
  TsyLong fInt;
  bool fIntOutOfRange;
  double fReal;
  GrowArray<char> fText;
  GrowArray<double> fPending;
  bool fPendingOn;
  uint32_t fReplay;
  // The binary encoding's definitions, kept whole, by request code and by
  // string number; entries never defined are empty.
  std::vector<std::string> fRequestDefs;
  std::vector<std::string> fStringDefs;
  bool fUndefinedCode;
  bool fStopped;
  bool fCut;
};

// The single entry of every reader diagnostic.
void reportError(Lexer& lexer, int code, int severity, char const* format, ...)
    __attribute__((format(printf, 4, 5)));

#endif
