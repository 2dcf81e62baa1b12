#include "readers/framework/lexer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/enums.h"

namespace {

char const* const kParseErrorTexts[] = {
    "",
    "insufficient memory to construct array",
    "incorrect parameter value",
    "invalid array value",
    "undefined basis matrix name",
    "invalid color value",
    "invalid light or object handle",
    "parameter list type mismatch",
    "",  // 8: the dialect's
    "undefined encoded string token",
    "invalid binary token",
    "protocol version number mismatch",
    "overflowing an internal limit",
    "generic instance of insufficient memory",
    "malformed binary encoding",
    "insufficient memory to read string",
    "general syntactic error",
    "",  // 17: the dialect's
};

// The bytes that end keywords and numbers.
inline bool isDelimiter(int c) {
  return c == 9 || c == 10 || c == 13 || c == 32 || c == '"' || c == '#' || c == '[' || c == ']';
}
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Room for every piece of a message; longer details are cut.
constexpr size_t kMessageMax = 512;

}  // namespace

ReaderDialect const kTsyDialect = {
    {"TSY info: ", "TSY warning: ", "TSY error: ", "severe TSY error: "},
    {kSeverityInfo, kSeverityWarning, kSeverityError, kSeveritySevere},
    "invalid encoded TSY request code",
    "undefined TSY request",
    "severe TSY error: generic instance of insufficient memory\n",
    "quark",
    false,
};

ReaderDialect const kRibDialect = {
    {"RIB info: ", "RIB warning: ", "RIB error: ", "severe RIB error: "},
    {0, 1, 2, 3},
    "invalid encoded RIB request code",
    "undefined RIB request",
    "severe RIB error: generic instance of insufficient memory\n",
    "token",
    true,
};

namespace {
// The dialect of the message being handed to an error handler.
ReaderDialect const* gReporting = &kTsyDialect;

// The index (info 0 ... severe 3) of one of the renderer's severity codes;
// any other value counts as an error.
int severityIndex(int severity) {
  switch (severity) {
    case kSeverityInfo: return 0;
    case kSeverityWarning: return 1;
    case kSeveritySevere: return 3;
    default: return 2;
  }
}
}  // namespace

char const* parseErrorText(int code, ReaderDialect const& dialect) {
  if (code == kParseBadRequestCode) return dialect.badRequestCode;
  if (code == kParseUndefinedRequest) return dialect.undefinedRequest;
  return code >= 1 && code <= 17 ? kParseErrorTexts[code] : "";
}

void defaultPrinter(char const* text) {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
}

ReaderPrinter gPrinter = defaultPrinter;

void ignoreError(int, int, char const*) {}

void printError(int code, int severity, char const* text) {
  ReaderDialect const& d = *gReporting;
  // The dialect's number for each severity; any other value prints as an error.
  char const* prefix = d.prefix[2];
  for (int i = 0; i < 4; ++i)
    if (d.severity[i] == severity) prefix = d.prefix[i];
  char line[2 * kMessageMax];
  if (text)
    std::snprintf(line, sizeof line, "%s%s %s", prefix, parseErrorText(code, d), text);
  else
    std::snprintf(line, sizeof line, "%s%s", prefix, parseErrorText(code, d));
  gPrinter(line);
}

void abortError(int code, int severity, char const* text) {
  printError(code, severity, text);
  std::abort();
}

Lexer::Lexer(ByteInput& input, char const* name, ReaderDialect const& dialect)
    : fDialect(&dialect), fHandler(printError), fInput(input), fName(name), fTokenLine(1),
      fLine(1), fKind(kLexNone), fInt(0), fIntOutOfRange(false), fReal(0), fPendingOn(false),
      fReplay(0), fUndefinedCode(false), fStopped(false), fCut(false) {
  terminate();  // the empty text
}

double Lexer::floatValue() const {
  if (fKind == kLexReal || fIntOutOfRange) return fReal;
  return fInt;
}

uint16_t Lexer::nextToken() {
  if (fPendingOn) {
    if (fReplay < fPending.size()) {
      fReal = fPending[fReplay++];
      fKind = kLexReal;
      return kLexReal;
    }
    fPendingOn = false;
    return kLexClose;
  }
  fUndefinedCode = false;
  if (fStopped) return fKind = kLexEnd;
  fTokenLine = fLine;
  for (;;) {
    int c = fInput.get();
    switch (c) {
      case ByteInput::kEnd:
        return fKind = kLexEnd;
      case 9:
      case 13:
      case 32:
        continue;
      case 10:
        ++fLine;
        continue;
      case '#':
        do c = fInput.get();
        while (c != 10 && c != ByteInput::kEnd);
        ++fLine;
        continue;
      case '"':
        scanString();
        return fKind = kLexString;
      case '+':
      case '-':
      case '.':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        return fKind = scanNumber(c);
      case '[':
        return kLexOpen;
      case ']':
        return kLexClose;
      default:
        if (c >= 128 && fDialect->binary) {
          uint16_t t = decodeBinary(c);
          if (t == kLexNone) continue;  // a definition: no token
          if (t == kLexOpen) return t;
          return fKind = t;
        }
        fText.clear();
        scanKeyword(c);
        return fKind = kLexKeyword;
    }
  }
}

void Lexer::scanKeyword(int c) {
  // In the binary dialect a byte of 128 or more starts the next token.
  while (c != ByteInput::kEnd && !isDelimiter(c) && !(c >= 128 && fDialect->binary)) {
    append(static_cast<char>(c));
    c = fInput.get();
  }
  if (c != ByteInput::kEnd) fInput.unget();
  terminate();
}

uint16_t Lexer::scanNumber(int c) {
  fText.clear();
  bool digit = false;
  bool real = false;
  // The decimal value as it is scanned: the significant digits as an
  // integer, the digits after the point and the exponent. A number of few
  // digits and a small exponent then converts exactly by one correctly
  // rounded product or quotient of exact values, which is what strtod
  // gives; any other goes through strtod.
  uint64_t mantissa = 0;
  int significant = 0, fraction = 0, exponent = 0, exponentDigits = 0;
  bool negative = false, negativeExponent = false, inFraction = false, inExponent = false;
  auto digits = [&] {
    while (c != ByteInput::kEnd && isDigit(c)) {
      append(static_cast<char>(c));
      digit = true;
      int const d = c - '0';
      if (inExponent) {
        if (++exponentDigits <= 4) exponent = exponent * 10 + d;
      } else {
        if (mantissa != 0 || d != 0) ++significant;
        if (significant <= 19) mantissa = mantissa * 10 + static_cast<uint64_t>(d);
        if (inFraction) ++fraction;
      }
      c = fInput.get();
    }
  };
  if (c == '+' || c == '-') {
    negative = c == '-';
    append(static_cast<char>(c));
    c = fInput.get();
  }
  digits();
  if (c == '.') {
    append('.');
    c = fInput.get();
    real = true;
    digit = false;
    inFraction = true;
    digits();
  }
  if ((c == 'e' || c == 'E') && digit) {
    append(static_cast<char>(c));
    c = fInput.get();
    real = true;
    if (c == '+' || c == '-') {
      negativeExponent = c == '-';
      append(static_cast<char>(c));
      c = fInput.get();
    }
    digit = false;
    inExponent = true;
    digits();
  }
  // A binary token needs no delimiter before it, so in the binary dialect a
  // byte of 128 or more ends a number as it ends a keyword.
  if (digit && (c == ByteInput::kEnd || isDelimiter(c) || (c >= 128 && fDialect->binary))) {
    if (c != ByteInput::kEnd) fInput.unget();
    terminate();
    if (real) {
      static double const kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      int const e10 = (negativeExponent ? -exponent : exponent) - fraction;
      if (significant <= 19 && exponentDigits <= 4 && mantissa <= (uint64_t(1) << 53) &&
          e10 >= -22 && e10 <= 22) {
        double const m = static_cast<double>(mantissa);
        double const v = e10 >= 0 ? m * kPowers[e10] : m / kPowers[-e10];
        fReal = negative ? -v : v;
      } else {
        fReal = std::strtod(fText.data(), nullptr);
      }
      return kLexReal;
    }
    errno = 0;
    long v = std::strtol(fText.data(), nullptr, 10);
    fIntOutOfRange = errno == ERANGE || v < INT32_MIN || v > INT32_MAX;
    if (fIntOutOfRange) {
      fInt = 0;
      fReal = std::strtod(fText.data(), nullptr);
    } else {
      fInt = static_cast<TsyLong>(v);
    }
    return kLexInteger;
  }
  // Not a number: the text read so far continues as a keyword. A delimiter
  // that stopped the scan ends the keyword and stays in the stream.
  scanKeyword(c);
  reportError(*this, kParseSyntax, kSeverityWarning, "Interpreting invalid number as keyword");
  return kLexKeyword;
}

void Lexer::scanString() {
  fText.clear();
  for (;;) {
    int c = fInput.get();
    if (c == ByteInput::kEnd) break;
    if (c == '"') {
      terminate();
      return;
    }
    if (c == 10 || c == 13) {
      // A carriage return and line feed pair is one line break.
      if (c == 13) {
        int next = fInput.get();
        if (next != 10 && next != ByteInput::kEnd) fInput.unget();
      }
      ++fLine;
      terminate();
      reportError(*this, kParseSyntax, kSeverityWarning, "String runs past end of line");
      continue;
    }
    if (c == '\\') {
      c = fInput.get();
      if (c == ByteInput::kEnd) break;
      switch (c) {
        case 'n': append(10); break;
        case 'r': append(13); break;
        case 't': append(9); break;
        case 'b': append(8); break;
        case 'f': append(12); break;
        case 10: ++fLine; break;
        case '0': case '1': case '2': case '3':
        case '4': case '5': case '6': case '7': {
          int value = c - '0';
          for (int i = 1; i < 3; ++i) {
            int d = fInput.get();
            if (d < '0' || d > '7') {
              if (d != ByteInput::kEnd) fInput.unget();
              break;
            }
            value = value * 8 + (d - '0');
          }
          append(static_cast<char>(value & 0xff));
          break;
        }
        default: append(static_cast<char>(c)); break;  // backslash, quote, any other
      }
      continue;
    }
    append(static_cast<char>(c));
  }
  terminate();
  reportError(*this, kParseSyntax, kSeverityError, "Unterminated string");
}

void Lexer::formatError(int code, int severity, char const* format, va_list args) {
  char text[kMessageMax];
  int used = std::snprintf(text, sizeof text, "at line %ld", fTokenLine);
  if (fText.size() < 30) {
    size_t len = strnlen(fText.data(), fText.size());
    used += std::snprintf(text + used, sizeof text - used, " '%.*s'", static_cast<int>(len),
                          fText.data());
  }
  if (format && static_cast<size_t>(used) + 2 < sizeof text) {
    text[used++] = ':';
    text[used++] = ' ';
    std::vsnprintf(text + used, sizeof text - used, format, args);
  }
  // The handler may print: it speaks this lexer's dialect meanwhile.
  ReaderDialect const* outer = gReporting;
  gReporting = fDialect;
  fHandler(code, fDialect->severity[severityIndex(severity)], text);
  gReporting = outer;
}

void reportError(Lexer& lexer, int code, int severity, char const* format, ...) {
  va_list args;
  va_start(args, format);
  lexer.formatError(code, severity, format, args);
  va_end(args);
}
