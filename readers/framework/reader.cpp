#include "readers/framework/reader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/enums.h"
#include "common/token.h"
#include "interfaces/render/include/tsy.h"

// ---------------------------------------------------------------------------
// Tables.

namespace {

// Deletes every chain of a table's buckets.
template <class Node, unsigned N>
void freeChains(Node* (&buckets)[N]) {
  for (Node* n : buckets) {
    while (n) {
      Node* next = n->fNext;
      delete n;
      n = next;
    }
  }
}

}  // namespace

WordTable::WordTable() {
  for (Node*& b : fBuckets) b = nullptr;
}

WordTable::~WordTable() { freeChains(fBuckets); }

void WordTable::add(char const* word, int32_t value) {
  Node*& head = fBuckets[hashName(word) % kBuckets];
  head = new Node{head, word, value};
}

bool WordTable::find(char const* word, int32_t& value) const {
  for (Node* n = fBuckets[hashName(word) % kBuckets]; n; n = n->fNext) {
    if (std::strcmp(n->fWord, word) == 0) {
      value = n->fValue;
      return true;
    }
  }
  return false;
}

HandleTable::HandleTable() {
  for (Node*& b : fBuckets) b = nullptr;
}

HandleTable::~HandleTable() { freeChains(fBuckets); }

void HandleTable::add(TsyLong number, void* handle) {
  uint16_t key = static_cast<uint16_t>(number);
  Node*& head = fBuckets[key % kBuckets];
  head = new Node{head, key, handle};
}

bool HandleTable::find(TsyLong number, void*& handle) const {
  uint16_t key = static_cast<uint16_t>(number);
  for (Node* n = fBuckets[key % kBuckets]; n; n = n->fNext) {
    if (n->fNumber == key) {
      handle = n->fHandle;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// Parameter lists.

ParameterList::~ParameterList() { clear(); }

void ParameterList::clear() {
  for (uint32_t i = 0; i < fValues.size(); ++i) delete[] static_cast<char*>(fValues[i]);
  fTokens.clear();
  fValues.clear();
  fCounts.clear();
}

void ParameterList::append(unsigned token, int type, uint32_t count, void const* values,
                           TsyLong colorSamples) {
  char* block;
  if (type == kTypeString) {
    // One block: the text pointer and, behind it, the copied text.
    count = 1;
    char const* text = *static_cast<char const* const*>(values);
    size_t len = text ? std::strlen(text) : 0;
    block = new char[sizeof(char*) + len + 1];
    char* copy = block + sizeof(char*);
    if (text) std::memcpy(copy, text, len);
    copy[len] = '\0';
    char* pointer = text && std::strcmp(text, "null") != 0 ? copy : nullptr;
    std::memcpy(block, &pointer, sizeof pointer);
  } else {
    size_t element;
    switch (type) {
      case kTypeFloat: element = sizeof(double); break;
      case kTypePair: element = 2 * sizeof(double); break;
      case kTypePoint: element = 3 * sizeof(double); break;
      case kTypePointw: element = 4 * sizeof(double); break;
      case kTypeColor: element = sizeof(double) * static_cast<size_t>(colorSamples); break;
      default: element = sizeof(TsyLong); break;  // integer, enum
    }
    size_t bytes = element * count;
    block = new char[bytes ? bytes : 1];
    if (bytes) std::memcpy(block, values, bytes);
  }
  // Reserve every slot before filing the block, so that a failed append
  // leaves the three arrays in step.
  try {
    fTokens.push(token);
    fCounts.push(count);
    fValues.push(block);
  } catch (...) {
    if (fCounts.size() > fValues.size()) fCounts.pop();
    if (fTokens.size() > fValues.size()) fTokens.pop();
    delete[] block;
    throw;
  }
}

// ---------------------------------------------------------------------------
// The reader.

namespace {

// While a reader parses, running out of memory is reported and the failing
// allocation fails; the reader then gives up the rest of its input.
void readerOutOfMemory() {
  std::fputs("severe TSY error: generic instance of insufficient memory\n", stderr);
  std::fputs("Exceptions are not supported: the error is fatal to this input\n", stderr);
  throw std::bad_alloc();
}

// Puts the previous out-of-memory handler back when parsing ends.
class OutOfMemoryScope {
 public:
  OutOfMemoryScope() : fPrevious(std::set_new_handler(readerOutOfMemory)) {}
  ~OutOfMemoryScope() { std::set_new_handler(fPrevious); }
  OutOfMemoryScope(OutOfMemoryScope const&) = delete;
  OutOfMemoryScope& operator=(OutOfMemoryScope const&) = delete;

 private:
  std::new_handler fPrevious;
};

}  // namespace

RequestReader::RequestReader(ByteInput& input, char const* name)
    : fColorSamples(3), fUStep(3), fVStep(3), fLightMax(0), fObjectMax(0), fLexer(input, name),
      fToken(kLexNone) {}

RequestReader::~RequestReader() = default;

void RequestReader::setPrinter(ReaderPrinter printer) { gPrinter = printer; }

void RequestReader::parseAll() {
  OutOfMemoryScope scope;
  try {
    reset();
    next();
    while (fToken != kLexEnd) dispatch();
  } catch (std::bad_alloc const&) {
    fToken = kLexEnd;
  }
}

bool RequestReader::parseOne() {
  OutOfMemoryScope scope;
  try {
    if (fToken == kLexNone) {
      reset();
      next();
    }
    if (fToken != kLexEnd) dispatch();
  } catch (std::bad_alloc const&) {
    fToken = kLexEnd;
  }
  return fToken != kLexEnd;
}

void RequestReader::report(int code, int severity, char const* format, ...) {
  va_list args;
  va_start(args, format);
  fLexer.formatError(code, severity, format, args);
  va_end(args);
}

bool RequestReader::fail(int code, char const* format, ...) {
  va_list args;
  va_start(args, format);
  fLexer.formatError(code, kSeverityError, format, args);
  va_end(args);
  recover();
  return false;
}

bool RequestReader::isRequest(char const* keyword) const {
  int32_t index;
  return fRequests.find(keyword, index);
}

void RequestReader::dispatch() {
  if (fToken != kLexKeyword) {
    fail(kParseSyntax, "Expected Keyword");
    return;
  }
  int32_t index;
  if (!fRequests.find(fLexer.tokenText(), index)) {
    fail(kParseUndefinedRequest, nullptr);
    return;
  }
  next();
  handleRequest(index);
}

void RequestReader::recover() {
  while (fToken != kLexEnd && !(fToken == kLexKeyword && isRequest(fLexer.tokenText()))) next();
}

bool RequestReader::expectChar(char c) {
  if (fToken == static_cast<unsigned char>(c)) {
    next();
    return true;
  }
  return fail(kParseSyntax, "Expected character '%c'", c);
}

bool RequestReader::readBoolean(short& value) {
  if (fToken == kLexInteger && !fLexer.intOutOfRange() &&
      (fLexer.intValue() == 0 || fLexer.intValue() == 1)) {
    value = static_cast<short>(fLexer.intValue());
    next();
    return true;
  }
  return fail(kParseSyntax, "Expected Boolean");
}

bool RequestReader::readInteger(TsyLong& value) {
  if (fToken != kLexInteger) return fail(kParseSyntax, "Expected integer");
  if (fLexer.intOutOfRange()) return fail(kParseBadValue, "integer %s out of range", fLexer.tokenText());
  value = fLexer.intValue();
  next();
  return true;
}

bool RequestReader::readFloat(double& value) {
  if (!isNumber()) return fail(kParseSyntax, "Expected float");
  value = fLexer.floatValue();
  next();
  return true;
}

bool RequestReader::readMatrix(double (&m)[4][4]) {
  if (!expectChar('[')) return false;
  for (auto& row : m)
    for (double& v : row)
      if (!readFloat(v)) return false;
  return expectChar(']');
}

bool RequestReader::readPoint(double (&p)[3]) {
  bool bracketed = fToken == kLexOpen;
  if (bracketed && !expectChar('[')) return false;
  for (double& v : p)
    if (!readFloat(v)) return false;
  return !bracketed || expectChar(']');
}

bool RequestReader::readPointw(double (&p)[4]) {
  bool bracketed = fToken == kLexOpen;
  if (bracketed && !expectChar('[')) return false;
  for (double& v : p)
    if (!readFloat(v)) return false;
  return !bracketed || expectChar(']');
}

bool RequestReader::readString(std::string& value) {
  bool bracketed = fToken == kLexOpen;
  if (bracketed && !expectChar('[')) return false;
  if (fToken != kLexString) return fail(kParseSyntax, "Expected String");
  value.assign(fLexer.tokenText());
  next();
  return !bracketed || expectChar(']');
}

bool RequestReader::readEnum(int& code) {
  if (fToken != kLexString) return fail(kParseSyntax, "Expected Enumerator");
  int32_t value;
  if (!fEnums.find(fLexer.tokenText(), value))
    return fail(kParseBadValue, "Undefined enumerator '%s'", fLexer.tokenText());
  code = value;
  next();
  return true;
}

bool RequestReader::readQuark(unsigned& token) {
  if (fToken != kLexString) return fail(kParseSyntax, "Expected Quark");
  char const* name = fLexer.tokenText();
  unsigned id = tsyFind(name);
  if (id == 0 && std::strcmp(name, "null") != 0)
    return fail(kParseBadValue, "Undefined quark '%s'", name);
  token = id;
  next();
  return true;
}

uint32_t RequestReader::readIntArray(GrowArray<TsyLong>& a, TsyLong n, bool brackets) {
  a.clear();
  bool bracketed = brackets || fToken == kLexOpen;
  if (bracketed) {
    if (!expectChar('[')) return 0;
  } else if (n < 0) {
    n = 1;
  }
  if (n == 1) {
    TsyLong v = 0;
    if (!readInteger(v)) return 0;
    a.push(v);
  } else {
    while (fToken == kLexInteger && (n < 0 || a.size() < static_cast<uint32_t>(n))) {
      TsyLong v = 0;
      if (!readInteger(v)) return 0;
      a.push(v);
    }
  }
  if (a.size() == 0 && n != 0) return fail(kParseBadValue, "Expected at least one int"), 0;
  if (bracketed && fToken == kLexString)
    return fail(kParseBadArray, "Array has both numbers and strings"), 0;
  if (n > 0 && a.size() != static_cast<uint32_t>(n))
    return fail(kParseBadValue, "Expected %ld ints", static_cast<long>(n)), 0;
  if (bracketed && !expectChar(']')) return 0;
  return a.size();
}

uint32_t RequestReader::readFloatArray(GrowArray<double>& a, TsyLong n, bool brackets) {
  return readTupleArray(a, n, brackets, 1, "Expected at least one float", "Expected %ld floats");
}

uint32_t RequestReader::readPointArray(GrowArray<double>& a, TsyLong n, bool brackets) {
  return readTupleArray(a, n, brackets, 3, "Expected at least one point", "Expected %ld points");
}

uint32_t RequestReader::readPointwArray(GrowArray<double>& a, TsyLong n, bool brackets) {
  return readTupleArray(a, n, brackets, 4, "Expected at least one pointw",
                        "Expected %ld pointws");
}

uint32_t RequestReader::readTupleArray(GrowArray<double>& a, TsyLong n, bool brackets, int width,
                                       char const* none, char const* counted) {
  a.clear();
  bool bracketed = brackets || fToken == kLexOpen;
  if (bracketed) {
    if (!expectChar('[')) return 0;
  } else if (n < 0) {
    n = 1;
  }
  uint32_t elements = 0;
  if (n == 1) {
    double p[4] = {0, 0, 0, 0};
    if (width == 1) {
      if (!readFloat(p[0])) return 0;
    } else if (width == 3) {
      if (!readPoint(reinterpret_cast<double(&)[3]>(p))) return 0;
    } else {
      if (!readPointw(p)) return 0;
    }
    for (int i = 0; i < width; ++i) a.push(p[i]);
    elements = 1;
  } else {
    while (isNumber() && (n < 0 || elements < static_cast<uint32_t>(n))) {
      for (int i = 0; i < width; ++i) {
        double v = 0;
        if (!readFloat(v)) return 0;
        a.push(v);
      }
      ++elements;
    }
  }
  // The checks do not pass a literal format, so the compiler cannot check them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (elements == 0 && n != 0) return fail(kParseBadValue, none), 0;
  if (bracketed && fToken == kLexString)
    return fail(kParseBadArray, "Array has both numbers and strings"), 0;
  if (n > 0 && elements != static_cast<uint32_t>(n))
    return fail(kParseBadValue, counted, static_cast<long>(n)), 0;
#pragma GCC diagnostic pop
  if (bracketed && !expectChar(']')) return 0;
  return elements;
}

bool RequestReader::skipArray() {
  if (!expectChar('[')) return false;
  while (fToken != kLexClose && fToken != kLexEnd) next();
  return expectChar(']');
}

bool RequestReader::readParamList(ParameterList& list) {
  list.clear();
  while (fToken == kLexString) {
    if (!readString(fName)) return false;
    unsigned token = tsyFind(fName.c_str());
    if (token == 0) return fail(kParseBadValue, "Undefined quark '%s'", fName.c_str());
    int type = tsyGetType(token);
    int cls = tsyGetClass(token);
    if (type == kTypeNone) {
      char const* name = tsyGetString(token);
      return fail(kParseTypeMismatch, "quark '%s' doesn't take value", name ? name : "");
    }
    bool single = cls == kClassNone;
    if (single) {
      bool suits;
      switch (type) {
        case kTypeEnum:
        case kTypeString: suits = fToken == kLexString; break;
        case kTypeInteger: suits = fToken == kLexInteger; break;
        case kTypeFloat: suits = isNumber(); break;
        default: suits = fToken == kLexOpen; break;
      }
      if (!suits)
        return fail(kParseTypeMismatch, "Type of value did not agree with declared type of quark");
    }
    switch (type) {
      case kTypeEnum: {
        int code;
        if (!readEnum(code)) return false;
        TsyLong value = code;
        list.append(token, type, 1, &value, fColorSamples);
        break;
      }
      case kTypeInteger: {
        uint32_t n = readIntArray(fIntegers, single ? 1 : -1, false);
        if (n == 0) return false;
        list.append(token, type, n, fIntegers.data(), fColorSamples);
        break;
      }
      case kTypeFloat: {
        uint32_t n = readFloatArray(fNumbers, single ? 1 : -1, false);
        if (n == 0) return false;
        list.append(token, type, n, fNumbers.data(), fColorSamples);
        break;
      }
      case kTypeString: {
        std::string text;
        if (!readString(text)) return false;
        char const* pointer = text.c_str();
        list.append(token, type, 1, &pointer, fColorSamples);
        break;
      }
      case kTypePoint:
      case kTypePointw: {
        uint32_t n = type == kTypePoint ? readPointArray(fNumbers, single ? 1 : -1, false)
                                        : readPointwArray(fNumbers, single ? 1 : -1, false);
        if (n == 0) return false;
        list.append(token, type, n, fNumbers.data(), fColorSamples);
        break;
      }
      case kTypePair:
      case kTypeColor: {
        TsyLong width = type == kTypePair ? 2 : fColorSamples;
        bool const bracketed = fToken == kLexOpen;
        uint32_t numbers = readFloatArray(fNumbers, single ? width : -1, false);
        if (numbers == 0) return false;
        uint32_t n = numbers / static_cast<uint32_t>(width);
        // A pair or colour given without brackets reads a single number,
        // never a whole element: say so, or the request would vanish
        // silently. Too few numbers inside brackets drop it quietly.
        if (n == 0 && !bracketed)
          return fail(kParseBadValue, "Expected %ld floats", static_cast<long>(width));
        if (n == 0) {
          recover();
          return false;
        }
        list.append(token, type, n, fNumbers.data(), fColorSamples);
        break;
      }
      default:
        return fail(kParseTypeMismatch, "Type of value did not agree with declared type of quark");
    }
  }
  return true;
}

bool RequestReader::checkParams(ParameterList const& list, TsyLong uniform, TsyLong varying,
                                TsyLong vertex, std::initializer_list<unsigned> required) {
  if (required.size() > 0) {
    int present = 0;
    for (unsigned r : required)
      for (TsyLong i = 0; i < list.size(); ++i)
        if (list.token(i) == r) {
          ++present;
          break;
        }
    if (present != 1) {
      std::string names;
      size_t k = 0;
      for (unsigned r : required) {
        if (k > 0) names += ", ";
        if (k > 0 && k + 1 == required.size()) names += "or ";
        char const* name = tsyGetString(r);
        names += '\'';
        names += name ? name : "";
        names += '\'';
        ++k;
      }
      if (present > 1)
        report(kParseBadValue, kSeverityError, "More than one of %s was specified", names.c_str());
      else
        report(kParseBadValue, kSeverityError, "%s argument is required", names.c_str());
      return false;
    }
  }
  for (TsyLong i = 0; i < list.size(); ++i) {
    unsigned token = list.token(i);
    TsyLong expected;
    switch (tsyGetClass(token)) {
      case kClassConst: expected = uniform; break;
      case kClassVary: expected = varying; break;
      case kClassVertex: expected = vertex; break;
      default: expected = 1; break;
    }
    if (expected < 0 || list.count(i) != static_cast<uint32_t>(expected)) {
      char const* name = tsyGetString(token);
      report(tsyGetType(token) == kTypeColor ? kParseBadColor : kParseBadArray, kSeverityError,
             "%ld items expected for parameter '%s'", static_cast<long>(expected),
             name ? name : "");
      return false;
    }
  }
  return true;
}
