// The binding's token table, its errors and the entry points that the
// project's own programs (the RIB reader) use beside ri.h.
//
// The table maps each name the binding knows to the id handed to `stream`
// (an enumeration code, a core token, or an id of the binding's own) with
// the type, class and array length of a parameter of that name. A pointer
// to a Token may be passed wherever the standard takes a token name: it
// begins with the byte 0xFF, and find() recognises the pointers it made.
// Tables replaced by a later RiBegin stay allocated, so a Token pointer a
// client kept never dangles.
#ifndef TSY_INTERFACES_RI2TSY_BINDING_H
#define TSY_INTERFACES_RI2TSY_BINDING_H

#include <cstdarg>
#include <cstdint>

#include "common/token.h"
#include "interfaces/ri2tsy/include/ri.h"

// Classes and types of the binding's tokens.
enum BindingClass : int32_t { kBindNone = 0, kBindUniform = 1, kBindVarying = 2, kBindVertex = 3 };
enum BindingType : int32_t {
  kBindNoType = 0,
  kBindFloat = 1,
  kBindInteger = 2,
  kBindString = 3,
  kBindPoint = 4,
  kBindColor = 5
};

struct Token {
  uint8_t fMarker;  // always 0xFF
  uint16_t fId;     // the id handed to `stream`
  String fName;
  int32_t fClass;   // BindingClass
  int32_t fType;    // BindingType
  int32_t fCount;   // values of one element (an "st" pair is 2 floats)
};

// The Token of a name, or the Token that the pointer is (a pointer that the
// binding made); null for a null pointer or an unknown name. A name that
// merely starts with the byte 0xFF is looked up like any other.
Token* find(char* name);

// The counts that `stream` sizes values with at this point: colour samples
// and the u and v steps of bicubic patch meshes (see tsyStreamCounts).
struct BindingCounts {
  int32_t colorSamples;
  int32_t uStep;
  int32_t vStep;
};
BindingCounts bindingCounts();

namespace ri2tsy {

// find() for the binding's own callers (a constant text is accepted).
Token* lookup(char const* name);
// lookup(), reporting error 41 "undeclared token" when it gives null.
Token* findDeclared(char const* name);
// The name of a token or text for a message; never null.
char const* nameOf(char const* name);
// A known name's Token unchanged; else a new one (a type without a class,
// and every integer or string, is uniform).
Token* declareToken(char const* name, unsigned id, int32_t type, int32_t cls, int32_t count);
// Reads the declaration grammar ([uniform | varying] type); a bad one
// reports error 47 and gives null.
Token* parseDeclaration(char const* name, unsigned id, char const* declaration);
// Skips white space and copies the run of lower-case letters after it into
// out (size bytes with its terminating zero); false when the run is empty
// or does not fit. The cursor moves past the run.
bool scanWord(char const*& cursor, char* out, int size);
// The id of a name for `stream`: an unknown name is declared on the spot
// (a token of the core through tsyQuark), ids private to the binding give 0.
unsigned tokenId(char const* name);
// The ids of a parameter list; short lists use the object's own storage.
class TokenIds {
 public:
  TokenIds(RtInt n, RtToken const* names);
  ~TokenIds();
  TokenIds(TokenIds const&) = delete;
  TokenIds& operator=(TokenIds const&) = delete;
  unsigned const* ids() const { return fIds; }

 private:
  static constexpr int kInline = 16;
  unsigned* fIds;
  unsigned fInline[kInline];
};
// A fresh table of the standard tokens; the RI_ variables point into it.
void initTokens();

// The standard tokens the requests compare against (the binding's own
// pointers: clients may overwrite the RI_ variables).
enum StandardToken : int {
#define TSY_RI_TOKEN(VAR, NAME, ID, TYPE, CLASS, COUNT) kStd##VAR,
#include "interfaces/ri2tsy/standard_tokens.h"
#undef TSY_RI_TOKEN
  kStandardCount
};
Token* standard(StandardToken which);

// Errors: the request name that prefixes the binding's messages, the RI
// handler in force and the allocation-failure handler of named requests.
char const* setRequestName(char const* name);
RtErrorHandler installErrorHandler(RtErrorHandler handler);
void riError(RtInt code, RtInt severity, char const* format, ...)
    __attribute__((format(printf, 3, 4)));
// Reports error 1, severity 3, "free store exhausted" and throws
// std::bad_alloc (a new-handler that returned would be retried forever).
void riFreeStoreExhausted();

}  // namespace ri2tsy

#endif
