#include "interfaces/stream/writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/enums.h"
#include "common/error.h"
#include "core/state/tsycore.h"

namespace tsystream {

namespace {

// The words of each enumeration, indexed by the code's low byte; a code
// past a table's end or with a null entry has no word.
char const* const kFilterWords[] = {"gaussian", "catmullrom", "box", "triangle", "sinc"};
char const* const kFormatWords[] = {nullptr, "tiff"};
char const* const kSampleWords[] = {nullptr, "rgb", "a", "rgba", "z", "rgbz", "az", "rgbaz"};
char const* const kHiderWords[] = {"zbuffer", "paint"};
char const* const kShadingWords[] = {"flat", "gouraud"};
char const* const kOrientWords[] = {"lh", "rh", "inside", "outside", "reverse"};
char const* const kPatchWords[] = {"bilinear", "bicubic"};
char const* const kTargetWords[] = {"ubasis", "vbasis", "uvbasis"};
char const* const kBasisWords[] = {"bezier", "bspline", "hermite", nullptr, "power"};
char const* const kWrapWords[] = {"wrap", "nowrap"};
char const* const kSeverityWords[] = {nullptr, "info", "warning", "iw",  "error", "ie",
                                      "we",    "iwe",  "severe",  "is",  "ws",    "iws",
                                      "es",    nullptr, "wes",    "iwes"};
char const* const kActionWords[] = {"ignore", "print", "abort"};
char const* const kClassWords[] = {"no", "const", "vary", "vertex"};
char const* const kTypeWords[] = {"no",    "enum",  "integer", "float", "string",
                                  "pair", "point", "pointw",  "color"};
char const* const kMapWrapWords[] = {"tile", "clamp", "black"};
char const* const kPatternWords[] = {"single", "diagonal", "all"};
char const* const kUnitWords[] = {"inch", "centimeter"};
char const* const kCompressWords[] = {"lzw", "packbits", "jpeg", "deflate", "pixarlog"};

struct WordTable {
  char const* const* words;
  unsigned count;
};
#define TSY_WORDS(table) {table, sizeof table / sizeof table[0]}
// Indexed by the code's high byte (0x100 to 0x1200).
WordTable const kWordTables[] = {
    {nullptr, 0},           TSY_WORDS(kFilterWords),   TSY_WORDS(kFormatWords),
    TSY_WORDS(kSampleWords), TSY_WORDS(kHiderWords),   TSY_WORDS(kShadingWords),
    TSY_WORDS(kOrientWords), TSY_WORDS(kPatchWords),   TSY_WORDS(kTargetWords),
    TSY_WORDS(kBasisWords),  TSY_WORDS(kWrapWords),    TSY_WORDS(kSeverityWords),
    TSY_WORDS(kActionWords), TSY_WORDS(kClassWords),   TSY_WORDS(kTypeWords),
    TSY_WORDS(kMapWrapWords), TSY_WORDS(kPatternWords), TSY_WORDS(kUnitWords),
    TSY_WORDS(kCompressWords)};
#undef TSY_WORDS

// The line being built. It only grows; one buffer serves every request.
char* gLine = nullptr;
size_t gLength = 0;
size_t gCapacity = 0;

// -1 undecided, 0 buffer (regular file), 1 flush each line with arguments.
int gFlushLines = -1;

void grow(size_t needed) {
  size_t capacity = gCapacity ? gCapacity : 4096;
  while (capacity < needed) capacity *= 2;
  char* line = static_cast<char*>(std::realloc(gLine, capacity));
  if (!line) throw std::bad_alloc();
  gLine = line;
  gCapacity = capacity;
}

// Room for n more bytes.
inline char* room(size_t n) {
  if (gLength + n > gCapacity) grow(gLength + n);
  return gLine + gLength;
}

inline void put(char c) {
  *room(1) = c;
  ++gLength;
}

inline void put(char const* s, size_t n) {
  std::memcpy(room(n), s, n);
  gLength += n;
}

inline void integer(long i) {
  char* p = room(24);
  std::to_chars_result r = std::to_chars(p, p + 24, i);
  gLength += static_cast<size_t>(r.ptr - p);
}

// The powers of ten that doubles hold exactly.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// |x| rounded to six significant digits: m in [100000, 999999] and the
// decimal exponent of its first digit. False when the rounding could differ
// from that of the exact binary value (too close to a tie), or x is out of
// the range taken here.
bool sixDigits(double x, long& m, int& exponent) {
  double const a = std::fabs(x);
  if (!std::isnormal(a) || a < 1e-17 || a >= 1e21) return false;
  int e = static_cast<int>(std::floor(std::ilogb(a) * 0.30102999566398120));
  for (int tries = 0; tries < 3; ++tries) {
    int const shift = 5 - e;
    if (shift > 22 || shift < -22) return false;
    double const y = shift >= 0 ? a * kPowersOfTen[shift] : a / kPowersOfTen[-shift];
    double const whole = std::floor(y);
    // The estimate of the exponent may be one off either way.
    if (whole < 100000) {
      --e;
      continue;
    }
    if (whole >= 1000000) {
      ++e;
      continue;
    }
    double const fraction = y - whole;
    // y carries an error of a few units in its last place (below 1e-9 here).
    if (std::fabs(fraction - 0.5) < 1e-6) return false;
    long r = static_cast<long>(whole) + (fraction > 0.5 ? 1 : 0);
    if (r == 1000000) {
      r = 100000;
      ++e;
    }
    m = r;
    exponent = e;
    return true;
  }
  return false;
}

// The text %g gives for six significant digits.
void generalSix(double x, long m, int exponent) {
  char digits[6];
  for (int i = 5; i >= 0; --i, m /= 10) digits[i] = static_cast<char>('0' + m % 10);
  int n = 6;
  while (n > 1 && digits[n - 1] == '0') --n;
  char* p = room(32);
  char* q = p;
  if (std::signbit(x)) *q++ = '-';
  if (exponent < -4 || exponent >= 6) {
    *q++ = digits[0];
    if (n > 1) {
      *q++ = '.';
      for (int i = 1; i < n; ++i) *q++ = digits[i];
    }
    *q++ = 'e';
    *q++ = exponent < 0 ? '-' : '+';
    int const e = exponent < 0 ? -exponent : exponent;
    if (e >= 100) *q++ = static_cast<char>('0' + e / 100);
    *q++ = static_cast<char>('0' + e / 10 % 10);
    *q++ = static_cast<char>('0' + e % 10);
  } else if (exponent >= 0) {
    for (int i = 0; i <= exponent; ++i) *q++ = i < n ? digits[i] : '0';
    if (n > exponent + 1) {
      *q++ = '.';
      for (int i = exponent + 1; i < n; ++i) *q++ = digits[i];
    }
  } else {
    *q++ = '0';
    *q++ = '.';
    for (int i = -1; i > exponent; --i) *q++ = '0';
    for (int i = 0; i < n; ++i) *q++ = digits[i];
  }
  gLength += static_cast<size_t>(q - p);
}

// The form of %g with six significant digits, whatever the locale. Whole
// numbers below a million are their integer; other values are rounded to
// six digits here, and only those too close to a rounding tie (and values
// out of the usual range) take the exact, slower conversion.
inline void real(double x) {
  if (std::trunc(x) == x && x > -1e6 && x < 1e6 && !(x == 0 && std::signbit(x))) {
    integer(static_cast<long>(x));
    return;
  }
  long m;
  int exponent;
  if (sixDigits(x, m, exponent)) {
    generalSix(x, m, exponent);
    return;
  }
  char* p = room(32);
  std::to_chars_result r = std::to_chars(p, p + 32, x, std::chars_format::general, 6);
  gLength += static_cast<size_t>(r.ptr - p);
}

void quoted(char const* s) {
  put('"');
  if (!s) s = "null";
  for (; *s; ++s) {
    switch (*s) {
      case '\\': put("\\\\", 2); break;
      case '"': put("\\\"", 2); break;
      case '\n': put("\\n", 2); break;
      case '\r': put("\\r", 2); break;
      default: put(*s); break;
    }
  }
  put('"');
}

void realsBody(double const* a, long n) {
  put('[');
  for (long i = 0; i < n; ++i) {
    if (i) put(' ');
    real(a[i]);
  }
  put(']');
}

// Lines are flushed one by one only where a reader may be waiting for
// them: a pipe, a socket or a terminal. Files (and /dev/null) are written
// a buffer at a time.
bool flushLines() {
  if (gFlushLines < 0) {
    int const fd = fileno(stdout);
    struct stat st;
    bool const stream = fstat(fd, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
    gFlushLines = stream || isatty(fd) ? 1 : 0;
  }
  return gFlushLines == 1;
}

}  // namespace

char const* enumWord(int code) {
  unsigned high = static_cast<unsigned>(code) >> 8, low = static_cast<unsigned>(code) & 0xff;
  if (high >= sizeof kWordTables / sizeof kWordTables[0]) return nullptr;
  WordTable const& t = kWordTables[high];
  return low < t.count ? t.words[low] : nullptr;
}

void begin(char const* keyword) {
  gLength = 0;
  put(keyword, std::strlen(keyword));
}

void writeFloat(double x) {
  put(' ');
  real(x);
}

void writeInt(long i) {
  put(' ');
  integer(i);
}

void writeFloats(double const* a, long n) {
  put(' ');
  realsBody(a, n);
}

void writeInts(TsyLong const* a, long n) {
  put(" [", 2);
  for (long i = 0; i < n; ++i) {
    if (i) put(' ');
    integer(a[i]);
  }
  put(']');
}

void writeString(char const* s) {
  put(' ');
  quoted(s);
}

void writeStrings(char* const* a, long n) {
  put(" [", 2);
  for (long i = 0; i < n; ++i) {
    if (i) put(' ');
    quoted(a[i]);
  }
  put(']');
}

void writePoint(double const* p) { writeFloats(p, 3); }

void writePoints(double const* a, long n) { writeFloats(a, 3 * n); }

void writeEnum(int code) { writeString(enumWord(code) ? enumWord(code) : "null"); }

void writeParameter(unsigned token, void const* value, long uniform, long varying, long vertex) {
  if (token == 0) return;
  int const type = tsycoreGetType(token);
  if (type == kTypeNone) return;
  writeString(tsycoreGetString(token));
  int const cls = tsycoreGetClass(token);
  auto const* reals = static_cast<double const*>(value);
  auto const* ints = static_cast<TsyLong const*>(value);
  long const samples = tsycoreColorSamples();
  if (cls != kClassConst && cls != kClassVary && cls != kClassVertex) {
    switch (type) {
      case kTypeInteger: writeInt(*ints); break;
      case kTypeFloat: writeFloat(*reals); break;
      case kTypeString: writeString(*static_cast<char* const*>(value)); break;
      case kTypePair: writeFloats(reals, 2); break;
      case kTypePoint: writePoint(reals); break;
      case kTypePointw: writeFloats(reals, 4); break;
      case kTypeColor: writeFloats(reals, samples); break;
      case kTypeEnum: writeEnum(*ints); break;
      default: break;
    }
    return;
  }
  long const n = cls == kClassConst ? uniform : cls == kClassVary ? varying : vertex;
  switch (type) {
    case kTypeInteger: writeInts(ints, n); break;
    case kTypeFloat: writeFloats(reals, n); break;
    case kTypeString: writeStrings(static_cast<char* const*>(value), n); break;
    case kTypePair: writeFloats(reals, 2 * n); break;
    case kTypePoint: writePoints(reals, n); break;
    case kTypePointw: writeFloats(reals, 4 * n); break;
    case kTypeColor: writeFloats(reals, n * samples); break;
    case kTypeEnum: writeEnum(*ints); break;
    default: break;
  }
}

void writeParameterList(va_list pairs, long uniform, long varying, long vertex) {
  if (vertex < 0) vertex = varying;
  for (;;) {
    unsigned token = va_arg(pairs, unsigned);
    if (token == 0) return;
    void const* value = va_arg(pairs, void*);
    writeParameter(token, value, uniform, varying, vertex);
  }
}

void writeParameterArrays(long n, unsigned const* tokens, void* const* values, long uniform,
                          long varying, long vertex) {
  if (vertex < 0) vertex = varying;
  for (long i = 0; i < n; ++i) writeParameter(tokens[i], values[i], uniform, varying, vertex);
}

void end(bool withArguments) {
  put('\n');
  std::fwrite(gLine, 1, gLength, stdout);
  if (withArguments && flushLines()) std::fflush(stdout);
  gLength = 0;
}

void writeComment(char const* text) {
  begin("#");
  put(' ');
  for (char const* s = text ? text : ""; *s; ++s) {
    if (*s == '\n')
      put("\n# ", 3);
    else
      put(*s);
  }
  end(true);
}

void resetFlushRule() { gFlushLines = -1; }

bool checkOutput() {
  bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
  if (!failed) return true;
  std::clearerr(stdout);
  error(3, kSeverityError, "cannot write the bytestream to standard output");
  return false;
}

char const* lineText() {
  *room(1) = 0;
  return gLine;
}

}  // namespace tsystream
