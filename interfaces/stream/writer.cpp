#include "interfaces/stream/writer.h"

#include <sys/stat.h>

#include <charconv>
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

// The shortest form of %g with six significant digits, whatever the locale.
inline void real(double x) {
  char* p = room(32);
  std::to_chars_result r = std::to_chars(p, p + 32, x, std::chars_format::general, 6);
  gLength += static_cast<size_t>(r.ptr - p);
}

inline void integer(long i) {
  char* p = room(24);
  std::to_chars_result r = std::to_chars(p, p + 24, i);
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

bool flushLines() {
  if (gFlushLines < 0) {
    struct stat st;
    gFlushLines = fstat(fileno(stdout), &st) == 0 && S_ISREG(st.st_mode) ? 0 : 1;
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
