/*
 * Parses a stream of requests with one token of lookahead: fToken is the token not yet consumed,
 * and next() moves on to the following one. parseAll and parseOne let dispatch look up the request
 * keyword, step past it and pass its index to handleRequest; the read functions then take the
 * parameters. A read that ends in fail() has already reported the error and skipped to the next
 * known request, so its caller need only return. Parameter values lie in the reader's own buffers
 * until they are overwritten, and copyParameterValues makes a block that outlasts them.
 */
#include "readers/framework/reader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "common/enums.h"
#include "common/token.h"

// ---------------------------------------------------------------------------
// Tables.

namespace {

// Deletes every chain of a table's buckets.
template <class Node, unsigned N>
void freeChains(Node* (&buckets)[N]) {
  for (Node* n : buckets) {
    while (n) {
      // The link is read before the node is deleted, since it lies inside the node.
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

// The node keeps the pointer and not a copy of the word, so the text must live as long as the
// table. New nodes go to the head of the chain, so a word added twice is found with its later
// value.
void WordTable::add(char const* word, int32_t value) {
  Node*& head = fBuckets[hashName(word) % kBuckets];
  head = new Node{head, word, value};
}

// On a miss value is left as it was.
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

// Frees the nodes but not the objects the handles point to.
HandleTable::~HandleTable() { freeChains(fBuckets); }

// Numbers are cut to their low 16 bits here and in find, so 65537 and 1 name the same entry.
// Adding a number again hides the earlier handle, which stays in the chain until the table is
// destroyed.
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

char* copyParameterValues(int type, uint32_t& count, void const* values, TsyLong colorSamples) {
  // The result is one block from new char[], which the caller releases with delete[].
  char* block;
  if (type == kTypeString) {
    // One block: the text pointer and, behind it, the copied text.
    count = 1;
    // For a string, values points to a text pointer, the same form that readParameterValue leaves
    // in ParameterValue::data.
    char const* text = *static_cast<char const* const*>(values);
    size_t len = text ? std::strlen(text) : 0;
    // With 8-byte pointers, "abc" takes 8 + 3 + 1 = 12 bytes. The stored pointer refers to the
    // text in the same block, so moving the bytes elsewhere would leave it pointing into the old
    // one.
    block = new char[sizeof(char*) + len + 1];
    char* copy = block + sizeof(char*);
    if (text) std::memcpy(copy, text, len);
    copy[len] = '\0';
    // The text "null" stands for a null pointer, as does a null text; the text part of the block
    // is still filled in.
    char* pointer = text && std::strcmp(text, "null") != 0 ? copy : nullptr;
    std::memcpy(block, &pointer, sizeof pointer);
  } else {
    // Size of one element, which count multiplies: two colours of 3 samples take 2 * 3 *
    // sizeof(double) bytes.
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
    // A count of zero still gives a block that can be deleted, and values is not read, so it may
    // be null then.
    block = new char[bytes ? bytes : 1];
    if (bytes) std::memcpy(block, values, bytes);
  }
  return block;
}

// ---------------------------------------------------------------------------
// The reader.

namespace {

// The dialect of the reader that is parsing.
ReaderDialect const* gParsing = &kTsyDialect;

// While a reader parses, running out of memory is reported and the failing
// allocation fails; the reader then gives up the rest of its input.
void readerOutOfMemory() {
  std::fputs(gParsing->outOfMemory, stderr);
  std::fputs("Exceptions are not supported: the error is fatal to this input\n", stderr);
  // A new-handler that returned would make operator new try again, without end if no memory came
  // free. The exception is caught in parseAll and parseOne.
  throw std::bad_alloc();
}

// Puts the previous out-of-memory handler back when parsing ends.
class OutOfMemoryScope {
 public:
  // Both the new-handler and gParsing are process-wide. The previous values are kept so that a
  // parse started inside another one hands the outer reader its own settings back, also when an
  // exception ends it.
  explicit OutOfMemoryScope(ReaderDialect const& dialect)
      : fPrevious(std::set_new_handler(readerOutOfMemory)), fOuter(gParsing) {
    gParsing = &dialect;
  }
  ~OutOfMemoryScope() {
    std::set_new_handler(fPrevious);
    gParsing = fOuter;
  }
  OutOfMemoryScope(OutOfMemoryScope const&) = delete;
  OutOfMemoryScope& operator=(OutOfMemoryScope const&) = delete;

 private:
  std::new_handler fPrevious;
  ReaderDialect const* fOuter;
};

}  // namespace

// No input is read here: kLexNone marks a reader that has not begun, which parseOne tests. Colours
// have three samples and both patch steps are 3 until something changes them.
RequestReader::RequestReader(ByteInput& input, char const* name, ReaderDialect const& dialect)
    : fColorSamples(3), fUStep(3), fVStep(3), fLightMax(0), fObjectMax(0),
      fLexer(input, name, dialect), fToken(kLexNone), fValuePointer(nullptr), fValueCode(0) {}

RequestReader::~RequestReader() = default;

// The printer is shared by the whole process, so this changes it for every reader.
void RequestReader::setPrinter(ReaderPrinter printer) { gPrinter = printer; }

void RequestReader::parseAll() {
  OutOfMemoryScope scope(fLexer.dialect());
  try {
    // The state is reset before the first token is read, because dispatch expects a current token.
    reset();
    next();
    while (fToken != kLexEnd) dispatch();
  } catch (std::bad_alloc const&) {
    // Marking the end of input makes a later parseOne return false without reading on.
    fToken = kLexEnd;
  }
}

// Handles one request per call; the first call also resets the reader and reads the first token.
// The result tells whether input remains, not whether a request was handled: the call that handles
// the last request already returns false.
bool RequestReader::parseOne() {
  OutOfMemoryScope scope(fLexer.dialect());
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

// Reports without moving the current token, for errors after which the request can go on or whose
// values are already consumed.
void RequestReader::report(int code, int severity, char const* format, ...) {
  va_list args;
  va_start(args, format);
  fLexer.formatError(code, severity, format, args);
  va_end(args);
}

// Returns false in all cases so that a caller can report, skip and leave in one return statement.
bool RequestReader::fail(int code, char const* format, ...) {
  va_list args;
  va_start(args, format);
  // The message must be formed before recover: it quotes the current token, and the arguments
  // often point into the lexer's text buffer, which the next token overwrites.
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
  // The keyword is looked up before next() because its text is gone once another token is read.
  int32_t index;
  if (!fRequests.find(fLexer.tokenText(), index)) {
    if (fLexer.undefinedRequestCode())
      recover();  // the lexer has reported the code
    else
      fail(kParseUndefinedRequest, nullptr);
    return;
  }
  // The handler starts with the first token after the keyword as the current one.
  next();
  handleRequest(index);
}

// Stops on a known request keyword without consuming it. If that keyword is already current,
// nothing is skipped, so a request that lacks its last argument does not cost the request after
// it. Unknown keywords on the way are passed over without a message.
void RequestReader::recover() {
  while (fToken != kLexEnd && !(fToken == kLexKeyword && isRequest(fLexer.tokenText()))) next();
}

bool RequestReader::expectChar(char c) {
  // A bracket token has its character's code, while the other token codes start at 256, so a plain
  // character matches no other kind of token.
  if (fToken == static_cast<unsigned char>(c)) {
    next();
    return true;
  }
  return fail(kParseSyntax, "Expected character '%c'", c);
}

bool RequestReader::readBoolean(short& value) {
  // The range test is needed because an integer that does not fit has the value 0 and would
  // otherwise pass as false.
  if (fToken == kLexInteger && !fLexer.intOutOfRange() &&
      (fLexer.intValue() == 0 || fLexer.intValue() == 1)) {
    value = static_cast<short>(fLexer.intValue());
    next();
    return true;
  }
  return fail(kParseSyntax, "Expected Boolean");
}

// On failure value is unchanged. An integer too large for 32 bits is a bad value and not a syntax
// error, and its text is quoted since its number is not available.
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

// Takes 16 numbers in one pair of brackets, row by row, so the fifth goes to m[1][0]. Brackets
// around single rows are refused. A failure partway leaves the earlier elements overwritten.
bool RequestReader::readMatrix(double (&m)[4][4]) {
  if (!expectChar('[')) return false;
  for (auto& row : m)
    for (double& v : row)
      if (!readFloat(v)) return false;
  return expectChar(']');
}

// The brackets are optional, but an opening one must be matched. On failure p may be partly
// written.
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
  // The text is copied before next() reuses the lexer's buffer; it ends at the first NUL inside
  // the string.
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

bool RequestReader::readQuark(unsigned& token, TokenTyping<unsigned>& typing) {
  if (fToken != kLexString) return fail(kParseSyntax, "Expected Quark");
  char const* name = fLexer.tokenText();
  unsigned id = 0;
  // The name "null" is accepted without a definition, and id starts at 0 for that case.
  if (!typing.find(name, id) && std::strcmp(name, "null") != 0)
    return fail(kParseBadValue, "Undefined quark '%s'", name);
  token = id;
  next();
  return true;
}

// A positive n asks for exactly n integers, a negative n for one or more, and 0 for none. The
// brackets flag makes brackets compulsory; otherwise they are optional. The result is the number
// read. For n other than 0 a result of 0 means failure, but for n = 0 it is also the result of
// success.
uint32_t RequestReader::readIntArray(GrowArray<TsyLong>& a, TsyLong n, bool brackets) {
  a.clear();
  bool bracketed = brackets || fToken == kLexOpen;
  if (bracketed) {
    if (!expectChar('[')) return 0;
  } else if (n < 0) {
    // Without brackets nothing marks the end of an open-ended list, so one value is taken: from "5
    // 6" the 6 stays for the next read.
    n = 1;
  }
  if (n == 1) {
    TsyLong v = 0;
    if (!readInteger(v)) return 0;
    a.push(v);
  } else {
    // Reading stops at n, so for n = 2 the input "[1 2 3]" fails at the closing bracket, while
    // "[1]" fails the count check below.
    while (fToken == kLexInteger && (n < 0 || a.size() < static_cast<uint32_t>(n))) {
      TsyLong v = 0;
      if (!readInteger(v)) return 0;
      a.push(v);
    }
  }
  // The order of the checks picks the message: ["a"] has no integer, [1 "a"] is reported as mixed
  // even when the count is wrong too. The comma expression turns the false of fail into a count of
  // 0.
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

// Reads elements of width numbers each, with the same meaning of n and brackets as readIntArray.
// The result counts elements and not numbers: for width 3, "[0 0 0 1 1 1]" puts six doubles in a
// and returns 2. Both texts are used as formats; counted takes one long.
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
    // Sized for the widest element; a point uses the first three places.
    double p[4] = {0, 0, 0, 0};
    if (width == 1) {
      if (!readFloat(p[0])) return 0;
    } else if (width == 3) {
      // A single point is read through readPoint, so it may have brackets of its own inside the
      // outer ones, as in "[[1 2 3]]". The loop for several elements takes bare numbers.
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
        // An element cut short is an error and not dropped: for width 3, "[0 0 0 1]" fails with
        // "Expected float" at the bracket.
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

// Stops at the first closing bracket, so nested arrays are not skipped as a whole. The test for
// the end of input keeps an unclosed array from looping forever, and expectChar then reports it.
bool RequestReader::skipArray() {
  if (!expectChar('[')) return false;
  while (fToken != kLexClose && fToken != kLexEnd) next();
  return expectChar(']');
}

bool RequestReader::unknownParameter(char const* name, bool) {
  return fail(kParseBadValue, "Undefined quark '%s'", name);
}

// On success v.data points into members of the reader, so it holds until the next value is read
// and must not be freed. On false the error is dealt with and the input stands at the next request
// or its end.
bool RequestReader::readParameterValue(TokenInfo const& info, bool brackets, ParameterValue& v) {
  int type = info.type;
  char const* word = fLexer.dialect().tokenWord;
  if (type == kTypeNone)
    return fail(kParseTypeMismatch, "%s '%s' doesn't take value", word, info.name ? info.name : "");
  // A token of no class takes one value, and its first token must suit the type before anything is
  // read. Points, pairs and colours must then open with a bracket; a bare number is a type
  // mismatch.
  bool single = info.cls == kClassNone;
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
      return fail(kParseTypeMismatch, "Type of value did not agree with declared type of %s", word);
  }
  // This becomes n of the array readers: exactly one element for a single value, one or more
  // otherwise.
  TsyLong any = single ? 1 : -1;
  v.type = type;
  switch (type) {
    case kTypeEnum: {
      int code;
      if (!readEnum(code)) return false;
      fValueCode = code;
      v.count = 1;
      v.data = &fValueCode;
      return true;
    }
    case kTypeInteger:
      v.count = readIntArray(fIntegers, any, brackets && !single);
      v.data = fIntegers.data();
      // An empty array is an error for this n, so a count of 0 can only mean a failure already
      // reported.
      return v.count != 0;
    case kTypeFloat:
      v.count = readFloatArray(fNumbers, any, brackets && !single);
      v.data = fNumbers.data();
      return v.count != 0;
    case kTypeString:
      if (!readString(fValueText)) return false;
      // Callers get the address of a text pointer, so the pointer itself needs a place that
      // outlives this call.
      fValuePointer = fValueText.c_str();
      v.count = 1;
      v.data = &fValuePointer;
      return true;
    case kTypePoint:
    case kTypePointw:
      v.count = type == kTypePoint ? readPointArray(fNumbers, any, brackets && !single)
                                   : readPointwArray(fNumbers, any, brackets && !single);
      v.data = fNumbers.data();
      return v.count != 0;
    case kTypePair:
    case kTypeColor: {
      // The width divides below, so fColorSamples must not be 0.
      TsyLong width = type == kTypePair ? 2 : fColorSamples;
      bool const bracketed = fToken == kLexOpen;
      uint32_t numbers = readFloatArray(fNumbers, single ? width : -1, brackets && !single);
      if (numbers == 0) return false;
      // Only whole elements count: with three samples, six numbers make 2 colours, and two numbers
      // make none.
      v.count = numbers / static_cast<uint32_t>(width);
      v.data = fNumbers.data();
      // A pair or colour given without brackets reads a single number, never
      // a whole element: say so, or the request would vanish silently. Too
      // few numbers inside brackets drop it quietly.
      if (v.count == 0 && !bracketed)
        return fail(kParseBadValue, "Expected %ld floats", static_cast<long>(width));
      if (v.count == 0) {
        recover();
        return false;
      }
      return true;
    }
    default:
      return fail(kParseTypeMismatch, "Type of value did not agree with declared type of %s", word);
  }
}

// Called for k from 0 to n - 1, it builds a list such as 'a', 'b', or 'c'. The comma also comes
// before "or" when there are just two names.
void RequestReader::addRequiredName(std::string& names, char const* name, size_t k, size_t n) {
  if (k > 0) names += ", ";
  if (k > 0 && k + 1 == n) names += "or ";
  names += '\'';
  names += name ? name : "";
  names += '\'';
}

// Here present is the number of alternatives given, for a request that wants exactly one. The
// error is reported without recover, so the current token stays put, and the false result is for
// the caller to pass on.
bool RequestReader::requiredMissing(int present, std::string const& names) {
  if (present > 1)
    report(kParseBadValue, kSeverityError, "More than one of %s was specified", names.c_str());
  else
    report(kParseBadValue, kSeverityError, "%s argument is required", names.c_str());
  return false;
}

// Compares the element count of a value with what its storage class calls for, times the array
// size: 4 varying values of array size 2 need 8 items. A colour counts as one item whatever its
// samples. A mismatch is reported without skipping input.
bool RequestReader::checkEntry(TokenInfo const& info, uint32_t count, TsyLong uniform,
                               TsyLong varying, TsyLong vertex) {
  // Wider than TsyLong so that multiplying by the array size does not overflow 32 bits.
  long long expected;
  switch (info.cls) {
    case kClassConst: expected = uniform; break;
    case kClassVary: expected = varying; break;
    case kClassVertex: expected = vertex; break;
    default: expected = 1; break;
  }
  expected *= info.arraySize;
  if (expected >= 0 && count == expected) return true;
  report(info.type == kTypeColor ? kParseBadColor : kParseBadArray, kSeverityError,
         "%lld items expected for parameter '%s'", expected, info.name ? info.name : "");
  return false;
}

bool RequestReader::checkCount(TsyLong n) {
  if (n < 0) return fail(kParseBadValue, "negative count %ld", static_cast<long>(n));
  return true;
}

// A total equal to the limit passes.
bool RequestReader::checkLimit(long long values, long long limit) {
  if (values > limit) return fail(kParseBadValue, "%lld values is more than %lld", values, limit);
  return true;
}

bool RequestReader::readKnownHandle(HandleTable const& table, void*& handle,
                                    char const* unknownText) {
  TsyLong h = 0;
  if (!readInteger(h)) return false;
  // The number is already consumed here, so the warning below quotes the token after it;
  // unknownText must therefore name the handle itself, through one long argument.
  if (table.find(h, handle)) return true;
  report(kParseBadHandle, kSeverityWarning, unknownText, static_cast<long>(h));
  // An unknown handle is only a warning, yet the request cannot be carried out, so the rest of it
  // is skipped.
  recover();
  return false;
}

// Only reports, and does not stop the request. With max at 10, handle 1010 passes quietly and 1011
// draws the jump warning, being 1001 above. The maximum then moves up, so neighbouring numbers do
// not warn again. A negative handle leaves it alone.
void RequestReader::checkHandle(TsyLong h, uint16_t& max, char const* rangeText,
                                char const* jumpText) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  if (h < 0 || h > 65535) report(kParseBadHandle, kSeverityError, rangeText, static_cast<long>(h));
  if (h > static_cast<TsyLong>(max)) {
    if (h - static_cast<TsyLong>(max) > 1000)
      report(kParseBadHandle, kSeverityWarning, jumpText, static_cast<long>(h),
             static_cast<unsigned>(max));
    max = static_cast<uint16_t>(h);
  }
#pragma GCC diagnostic pop
}

// ---------------------------------------------------------------------------
// Counts shared by the readers.

TsyLong RequestReader::basisStep(int basis) {
  // The number of control points from one curve segment to the next; an unknown basis steps as
  // Bezier does.
  switch (basis) {
    case kBasisBezier: return 3;
    case kBasisBSpline:
    case kBasisCatmullRom: return 1;
    case kBasisHermite: return 2;
    case kBasisPower: return 4;
    default: return 3;
  }
}

void RequestReader::patchMeshCounts(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap,
                                    TsyLong ustep, TsyLong vstep, TsyLong& uniform,
                                    TsyLong& varying, TsyLong& vertex) {
  // Keeps the divisions below from dividing by zero.
  if (ustep < 1) ustep = 1;
  if (vstep < 1) vstep = 1;
  bool uperiodic = uwrap == kPatchWrap;
  bool vperiodic = vwrap == kPatchWrap;
  TsyLong pu, pv;
  if (type == kPatchBicubic) {
    // Each bicubic patch spans four points and the next starts ustep further on: 7 points at step
    // 3 give (7 - 4) / 3 + 1 = 2 patches. A wrapped direction reuses its first points, so 6 points
    // give 6 / 3 = 2.
    pu = uperiodic ? nu / ustep : (nu - 4) / ustep + 1;
    pv = vperiodic ? nv / vstep : (nv - 4) / vstep + 1;
  } else {
    pu = uperiodic ? nu : nu - 1;
    pv = vperiodic ? nv : nv - 1;
  }
  uniform = pu * pv;
  // Varying values sit at patch corners. An open direction has one more corner than patches, while
  // a wrapped one shares its seam: 2 by 1 open patches have 3 * 2 = 6.
  varying = (pu + (uperiodic ? 0 : 1)) * (pv + (vperiodic ? 0 : 1));
  vertex = nu * nv;
}

// The sum of counts, or -1 for a negative one (reported by the caller).
long long RequestReader::sumCounts(GrowArray<TsyLong> const& a, TsyLong& negative) {
  // Summed in long long, since counts that each fit a TsyLong can exceed it together.
  long long sum = 0;
  for (uint32_t i = 0; i < a.size(); ++i) {
    if (a[i] < 0) {
      negative = a[i];
      return -1;
    }
    sum += a[i];
  }
  return sum;
}

long long RequestReader::countTotal(GrowArray<TsyLong> const& counts, long long limit) {
  TsyLong negative = 0;
  long long total = sumCounts(counts, negative);
  if (total < 0) {
    // Called for its message and recovery; the count is known to be negative.
    checkCount(negative);
    return -1;
  }
  return checkLimit(total, limit) ? total : -1;
}

// The number of vertices the indices need is the largest plus one: 0, 4, 2 need 5. An empty array
// gives 1. As in countTotal, -1 means the error is reported and the request skipped.
long long RequestReader::vertexTotal(GrowArray<TsyLong> const& indices, long long limit) {
  TsyLong negative = 0;
  // Held in long long so that adding one to the largest TsyLong does not overflow.
  long long m = largestIndex(indices, negative);
  if (m < 0) {
    fail(kParseBadValue, "negative vertex index %ld", static_cast<long>(negative));
    return -1;
  }
  return checkLimit(m + 1, limit) ? m + 1 : -1;
}

// The largest index (0 when none is larger), or -1 for a negative index.
long long RequestReader::largestIndex(GrowArray<TsyLong> const& a, TsyLong& negative) {
  TsyLong m = 0;
  for (uint32_t i = 0; i < a.size(); ++i) {
    if (a[i] < 0) {
      negative = a[i];
      return -1;
    }
    if (a[i] > m) m = a[i];
  }
  return m;
}
