// The request-reader framework under the scene-file readers.
//
// A RequestReader owns the lexer of one input and the current token. It
// looks each request keyword up in its request table and hands the request
// to the derived reader's handler, which reads the arguments with the typed
// readers below and makes one interface call when they all succeeded. Every
// reader that fails has reported its error (severity error) and skipped to
// the next known request keyword; the request is then dropped.
#ifndef TSY_READERS_FRAMEWORK_READER_H
#define TSY_READERS_FRAMEWORK_READER_H

#include <cstdint>
#include <initializer_list>
#include <string>

#include "common/platform.h"
#include "readers/framework/growarray.h"
#include "readers/framework/input.h"
#include "readers/framework/lexer.h"
#include "readers/framework/typing.h"

// A chained hash table of 111 buckets from a word to a 32-bit value. The
// bucket is the name hash of the word; a new entry goes to the head of its
// bucket, so that of two entries for one word the later is found.
class WordTable {
 public:
  WordTable();
  ~WordTable();
  WordTable(WordTable const&) = delete;
  WordTable& operator=(WordTable const&) = delete;

  // The word is kept by pointer: it must outlive the table (a literal).
  void add(char const* word, int32_t value);
  // Whether the word is in the table; its value in value.
  bool find(char const* word, int32_t& value) const;

 private:
  struct Node {
    Node* fNext;
    char const* fWord;
    int32_t fValue;
  };
  static constexpr unsigned kBuckets = 111;
  Node* fBuckets[kBuckets];
};

// Handle numbers (their low 16 bits) to the handles the interface returned.
class HandleTable {
 public:
  HandleTable();
  ~HandleTable();
  HandleTable(HandleTable const&) = delete;
  HandleTable& operator=(HandleTable const&) = delete;

  // Files the handle under the low 16 bits of number, hiding an older one.
  void add(TsyLong number, void* handle);
  // Whether the number (its low 16 bits) was entered; the handle, which may
  // be null, in handle.
  bool find(TsyLong number, void*& handle) const;

 private:
  struct Node {
    Node* fNext;
    uint16_t fNumber;
    void* fHandle;
  };
  static constexpr unsigned kBuckets = 111;
  Node* fBuckets[kBuckets];
};

// Copies count values of a type into a new block for a parameter list (a
// string, values being one char const*, is copied with its text; "null" is
// kept as a null text; count becomes 1). A colour element has colorSamples
// doubles. Freed with delete[] of char.
char* copyParameterValues(int type, uint32_t& count, void const* values, TsyLong colorSamples);

// The parameter list of a request under construction: tokens (the native
// interface's ids in the TSY reader, the binding's tokens in the RIB reader),
// pointers to value blocks owned by the list, and element counts, in parallel.
template <class Tok>
class ParameterList {
 public:
  ParameterList() = default;
  ~ParameterList() { clear(); }
  ParameterList(ParameterList const&) = delete;
  ParameterList& operator=(ParameterList const&) = delete;

  // Copies count elements of the type from values (see copyParameterValues).
  void append(Tok token, int type, uint32_t count, void const* values, TsyLong colorSamples) {
    char* block = copyParameterValues(type, count, values, colorSamples);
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
  // Frees the value blocks; the arrays keep their room.
  void clear() {
    for (uint32_t i = 0; i < fValues.size(); ++i) delete[] static_cast<char*>(fValues[i]);
    fTokens.clear();
    fValues.clear();
    fCounts.clear();
  }

  TsyLong size() const { return static_cast<TsyLong>(fTokens.size()); }
  Tok const* tokens() const { return fTokens.data(); }
  Tok* tokens() { return fTokens.data(); }
  void* const* values() const { return fValues.data(); }
  void** values() { return fValues.data(); }
  uint32_t count(TsyLong i) const { return fCounts[i]; }
  Tok token(TsyLong i) const { return fTokens[i]; }

 private:
  GrowArray<Tok> fTokens;
  GrowArray<void*> fValues;
  GrowArray<uint32_t> fCounts;
};

class RequestReader {
 public:
  // The reader reads input (not owned) under the given name, in the
  // dialect's words. The derived reader fills the request and enumeration
  // tables in its constructor.
  RequestReader(ByteInput& input, char const* name, ReaderDialect const& dialect = kTsyDialect);
  virtual ~RequestReader();
  RequestReader(RequestReader const&) = delete;
  RequestReader& operator=(RequestReader const&) = delete;

  // Replaces the printer of the readers' messages.
  virtual void setPrinter(ReaderPrinter printer);
  // Reads and dispatches every request of the input.
  virtual void parseAll();
  // Reads and dispatches one request; whether input remains.
  virtual bool parseOne();

  Lexer& lexer() { return fLexer; }

  // Patch counts of a patch mesh of nu by nv vertices with the given type,
  // wrap codes and steps: uniform, varying and vertex counts.
  static void patchMeshCounts(int type, TsyLong nu, int uwrap, TsyLong nv, int vwrap,
                              TsyLong ustep, TsyLong vstep, TsyLong& uniform, TsyLong& varying,
                              TsyLong& vertex);
  // The step of a basis code.
  static TsyLong basisStep(int basis);
  uint16_t token() const { return fToken; }

  TsyLong fColorSamples;
  TsyLong fUStep, fVStep;
  uint16_t fLightMax, fObjectMax;

 protected:
  // Called before the first token of the input.
  virtual void reset() {}
  // Runs the handler of the request with the given table index; the
  // current token is the request's first argument.
  virtual void handleRequest(int index) = 0;

  void addRequest(char const* keyword, int index) { fRequests.add(keyword, index); }
  void addEnum(char const* word, int32_t code) { fEnums.add(word, code); }

  void next() { fToken = fLexer.nextToken(); }
  // Reports a diagnostic at the current token.
  void report(int code, int severity, char const* format, ...)
      __attribute__((format(printf, 4, 5)));
  // Reports an error (severity error), skips to the next known request and
  // returns false.
  bool fail(int code, char const* format, ...) __attribute__((format(printf, 3, 4)));

  // Dispatch of one request at the current token.
  void dispatch();
  // Skips tokens until the current one is a known request keyword or the end.
  void recover();

  // The typed readers: true on success, the current token then being the one
  // after the value; on failure the error is reported and recovery done.
  bool expectChar(char c);
  bool readBoolean(short& value);
  bool readInteger(TsyLong& value);
  bool readFloat(double& value);
  bool readMatrix(double (&m)[4][4]);
  bool readPoint(double (&p)[3]);
  bool readPointw(double (&p)[4]);
  // A string, alone in brackets or not.
  bool readString(std::string& value);
  bool readEnum(int& code);
  // A token name that the typing knows; "null" gives 0.
  bool readQuark(unsigned& token, TokenTyping<unsigned>& typing);
  // Arrays of n elements (n negative: any number), cleared first; the number
  // of elements read, 0 on failure.
  uint32_t readIntArray(GrowArray<TsyLong>& a, TsyLong n, bool brackets);
  uint32_t readFloatArray(GrowArray<double>& a, TsyLong n, bool brackets);
  uint32_t readPointArray(GrowArray<double>& a, TsyLong n, bool brackets);
  uint32_t readPointwArray(GrowArray<double>& a, TsyLong n, bool brackets);
  bool skipArray();

  // Reads name-value pairs while the current token is a string, typed by
  // the typing. With brackets, every numeric value must be bracketed.
  template <class Tok>
  bool readParamList(ParameterList<Tok>& list, TokenTyping<Tok>& typing, bool brackets = false) {
    list.clear();
    while (fToken == kLexString) {
      if (!readString(fName)) return false;
      Tok token;
      if (!typing.find(fName.c_str(), token)) {
        if (!unknownParameter(fName.c_str(), brackets)) return false;
        continue;
      }
      ParameterValue v;
      if (!readParameterValue(typing.info(token), brackets, v)) return false;
      list.append(token, v.type, v.count, v.data, fColorSamples);
    }
    return true;
  }
  // Checks the element count of every entry against its class (times its
  // array size) and, when required tokens are given, that exactly one of
  // them is present.
  template <class Tok>
  bool checkParams(ParameterList<Tok> const& list, TokenTyping<Tok>& typing, TsyLong uniform,
                   TsyLong varying, TsyLong vertex, std::initializer_list<Tok> required = {}) {
    if (required.size() > 0) {
      int present = 0;
      std::string names;
      size_t k = 0;
      for (Tok r : required) {
        for (TsyLong i = 0; i < list.size(); ++i)
          if (list.token(i) == r) {
            ++present;
            break;
          }
        addRequiredName(names, typing.info(r).name, k++, required.size());
      }
      if (present != 1) return requiredMissing(present, names);
    }
    for (TsyLong i = 0; i < list.size(); ++i)
      if (!checkEntry(typing.info(list.token(i)), list.count(i), uniform, varying, vertex))
        return false;
    return true;
  }

  // Refuses a negative count.
  bool checkCount(TsyLong n);
  // The most values one array of a request may hold: kValueLimit where the
  // core counts the request's values in 16 bits, kWideValueLimit where it
  // counts them in 32 bits. Sums and indices are formed in 64 bits first.
  static constexpr long long kValueLimit = 65535;
  static constexpr long long kWideValueLimit = 2147483647;
  // Refuses an array of more values than the request's limit.
  bool checkLimit(long long values, long long limit = kValueLimit);
  // The sum of counts, or -1 for a negative one (in negative; reported by
  // the caller).
  static long long sumCounts(GrowArray<TsyLong> const& a, TsyLong& negative);
  // The largest index (0 when none is larger), or -1 for a negative index.
  static long long largestIndex(GrowArray<TsyLong> const& a, TsyLong& negative);
  // The total of an array of counts, checked: a negative count is refused
  // ("negative count"), and so is a total past the limit; -1 then.
  long long countTotal(GrowArray<TsyLong> const& counts, long long limit);
  // The number of vertices an array of vertex indices names (the largest
  // index plus one), checked: a negative index is refused ("negative vertex
  // index"), and so is a number past the limit; -1 then.
  long long vertexTotal(GrowArray<TsyLong> const& indices, long long limit);
  // Reads a handle number and the handle it stands for in `table`; an
  // unknown number is reported with `unknownText` (a format taking the
  // number as %ld), and the request recovers.
  bool readKnownHandle(HandleTable const& table, void*& handle, char const* unknownText);
  // A handle number's range and the warning for a big jump over the largest.
  void checkHandle(TsyLong h, uint16_t& max, char const* rangeText, char const* jumpText);

  // A parameter name that the typing does not know: reports and recovers
  // ("Undefined quark"), and the list fails. A reader that skips such
  // parameters skips the value and returns true.
  virtual bool unknownParameter(char const* name, bool brackets);

  bool isNumber() const { return fToken == kLexInteger || fToken == kLexReal; }

  HandleTable fLights;
  HandleTable fObjects;

 private:
  struct ParameterValue {
    int type;
    uint32_t count;
    void const* data;
  };
  // Reads one parameter's value by its token's class and type.
  bool readParameterValue(TokenInfo const& info, bool brackets, ParameterValue& v);
  static void addRequiredName(std::string& names, char const* name, size_t k, size_t n);
  bool requiredMissing(int present, std::string const& names);
  bool checkEntry(TokenInfo const& info, uint32_t count, TsyLong uniform, TsyLong varying,
                  TsyLong vertex);
  uint32_t readTupleArray(GrowArray<double>& a, TsyLong n, bool brackets, int width,
                          char const* none, char const* counted);
  bool isRequest(char const* keyword) const;

  Lexer fLexer;
  uint16_t fToken;
  WordTable fRequests;
  WordTable fEnums;
  std::string fName;       // scratch: a parameter name
  GrowArray<double> fNumbers;  // scratch: a parameter's numbers
  GrowArray<TsyLong> fIntegers;
  std::string fValueText;      // scratch: a string parameter's text
  char const* fValuePointer;   // and the pointer to it
  TsyLong fValueCode;          // scratch: an enum parameter's code
};

#endif
