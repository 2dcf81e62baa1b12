// The binding's token table: the standard tokens behind the RI_ variables,
// declarations, and the translation of names into the ids `stream` takes.
#include <cctype>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "interfaces/ri2tsy/binding.h"
#include "interfaces/stream/include/tsystream.h"

static_assert(std::is_same<RtInt, TsyLong>::value, "RtInt arrays pass to stream unconverted");
static_assert(std::is_same<RtBoolean, TsyLong>::value, "RtBoolean is the interface's integer");
static_assert(std::is_same<RtFloat, double>::value, "RtFloat arrays pass to stream unconverted");

extern "C" {
// The token list is included twice with different macros, here to define the RI_ variables and
// below to fill kStandard. The variables stay null until initTokens points them at Tokens.
#define TSY_RI_TOKEN(VAR, NAME, ID, TYPE, CLASS, COUNT) RtToken RI_##VAR = nullptr;
#include "interfaces/ri2tsy/standard_tokens.h"
#undef TSY_RI_TOKEN
}

namespace ri2tsy {

namespace {

constexpr unsigned kBuckets = 111;

// Each node is allocated on its own and never moves, so a Token's address can be handed out as an
// RtToken.
struct Node {
  Node* next;
  Token token;
};

struct Table {
  Node* buckets[kBuckets];
};

struct Standard {
  char const* name;
  unsigned id;
  int32_t type, cls, count;
  RtToken* variable;
};

Standard const kStandard[] = {
#define TSY_RI_TOKEN(VAR, NAME, ID, TYPE, CLASS, COUNT) {NAME, ID, TYPE, CLASS, COUNT, &RI_##VAR},
#include "interfaces/ri2tsy/standard_tokens.h"
#undef TSY_RI_TOKEN
};
static_assert(sizeof kStandard / sizeof kStandard[0] == 109, "109 standard tokens");

// Every table ever made: a replaced one stays, so its Tokens stay valid.
std::vector<Table*>& tables() {
  static std::vector<Table*>* all = new std::vector<Table*>;
  return *all;
}
Table* gTable = nullptr;

// The Tokens the binding made, for the constant-time test of find.
std::unordered_set<Token const*>& made() {
  static std::unordered_set<Token const*>* all = new std::unordered_set<Token const*>;
  return *all;
}

Token* gStandard[kStandardCount];
// What a standard token compares equal to before the first RiBegin: nothing.
Token gNever = {0xFF, 0, String(), 0, 0, 0};

// Ids that the binding keeps for itself. The core has no tokens for them, so tokenId answers 0
// instead of passing them on.
bool isPrivate(unsigned id) { return id == 0xf02 || (id >= 0xff01 && id <= 0xff2b); }

Token* byName(char const* name) {
  if (!gTable) return nullptr;
  for (Node* n = gTable->buckets[hashName(name) % kBuckets]; n; n = n->next)
    if (std::strcmp(n->token.fName.text(), name) == 0) return &n->token;
  return nullptr;
}

// Integers and strings are uniform whatever was declared, so "varying integer" becomes uniform
// while "varying color" stays varying. A type without a class also becomes uniform.
int32_t normalClass(int32_t type, int32_t cls) {
  if (type != kBindNoType && cls == kBindNone) return kBindUniform;
  if (type == kBindInteger || type == kBindString) return kBindUniform;
  return cls;
}

}  // namespace

// An RtToken is either plain text or the address of a Token, whose first byte is 0xFF. Text may
// begin with that byte too, so the address must also be in made() before it is treated as a Token;
// otherwise the name is compared as text.
Token* lookup(char const* name) {
  if (!name) return nullptr;
  if (static_cast<unsigned char>(name[0]) == 0xFF) {
    auto const* t = reinterpret_cast<Token const*>(name);
    if (made().count(t)) return const_cast<Token*>(t);
  }
  return byName(name);
}

Token* findDeclared(char const* name) {
  Token* t = lookup(name);
  if (!t) riError(41, 2, "undeclared token \"%s\"", nameOf(name));
  return t;
}

char const* nameOf(char const* name) {
  if (!name) return "(null)";
  if (static_cast<unsigned char>(name[0]) == 0xFF) {
    auto const* t = reinterpret_cast<Token const*>(name);
    if (made().count(t)) return t->fName.text();
  }
  return name;
}

// Never returns null. Before initTokens has run it gives gNever, so a comparison with a failed
// lookup, which is null, does not come out equal by accident.
Token* standard(StandardToken which) {
  return gStandard[which] ? gStandard[which] : &gNever;
}

// The first declaration wins: a known name returns its Token with the old id, type and class.
// Otherwise the new Token goes to the head of its bucket and into made(), which lets lookup
// recognize its address later. The name must not be null.
Token* declareToken(char const* name, unsigned id, int32_t type, int32_t cls, int32_t count) {
  if (Token* known = lookup(name)) return known;
  if (!gTable) return nullptr;
  Node*& head = gTable->buckets[hashName(name) % kBuckets];
  Node* node = new Node{head, Token{0xFF, static_cast<uint16_t>(id), String(name),
                                    normalClass(type, cls), type, count}};
  head = node;
  made().insert(&node->token);
  return &node->token;
}

// Skips leading space, then copies letters a to z and leaves the cursor at the first other
// character. The size includes the closing zero, so 16 allows 15 letters; a longer or empty word
// fails.
bool scanWord(char const*& cursor, char* out, int size) {
  while (*cursor && std::isspace(static_cast<unsigned char>(*cursor))) ++cursor;
  int n = 0;
  while (*cursor >= 'a' && *cursor <= 'z') {
    if (n + 1 >= size) return false;
    out[n++] = *cursor++;
  }
  out[n] = 0;
  return n > 0;
}

namespace {

// The class and type of a declaration; false when it is bad.
bool parseWords(char const* declaration, int32_t& cls, int32_t& type) {
  if (!declaration) return false;
  char const* c = declaration;
  char word[16];
  if (!scanWord(c, word, sizeof word)) return false;
  cls = kBindUniform;
  if (std::strcmp(word, "uniform") == 0 || std::strcmp(word, "varying") == 0) {
    cls = word[0] == 'u' ? kBindUniform : kBindVarying;
    if (!scanWord(c, word, sizeof word)) return false;
  }
  static char const* const kTypes[] = {"float", "integer", "string", "point", "color"};
  type = kBindNoType;
  // The position plus 1 is the binding's type number, so kTypes must keep the order of the kBind
  // constants: "string" at index 2 gives 3.
  for (int i = 0; i < 5; ++i)
    if (std::strcmp(word, kTypes[i]) == 0) type = i + 1;
  if (type == kBindNoType) return false;
  while (*c && std::isspace(static_cast<unsigned char>(*c))) ++c;
  // Text left after the type makes the declaration bad; for "float[3]" the scan stops at the
  // bracket.
  if (*c) return false;
  cls = normalClass(type, cls);
  return true;
}

void badDeclaration(char const* declaration) {
  riError(47, 2, "bad declaration \"%s\"", declaration ? declaration : "");
}

int coreClass(int32_t cls) {
  switch (cls) {
    case kBindUniform: return TSY_CLASS_CONST;
    case kBindVarying: return TSY_CLASS_VARY;
    case kBindVertex: return TSY_CLASS_VERTEX;
    default: return TSY_CLASS_NONE;
  }
}

int coreType(int32_t type) {
  switch (type) {
    case kBindFloat: return TSY_TYPE_FLOAT;
    case kBindInteger: return TSY_TYPE_INTEGER;
    case kBindString: return TSY_TYPE_STRING;
    case kBindPoint: return TSY_TYPE_POINT;
    case kBindColor: return TSY_TYPE_COLOR;
    default: return TSY_TYPE_NONE;
  }
}

// The binding's class, type and count for a token the core holds, so that
// the RIB reader copies what the writer will read.
void fromCore(unsigned id, int32_t& cls, int32_t& type, int32_t& count) {
  switch (tsyGetClass(id)) {
    case TSY_CLASS_CONST: cls = kBindUniform; break;
    case TSY_CLASS_VARY: cls = kBindVarying; break;
    case TSY_CLASS_VERTEX: cls = kBindVertex; break;
    default: cls = kBindNone; break;
  }
  count = 1;
  switch (tsyGetType(id)) {
    case TSY_TYPE_FLOAT: type = kBindFloat; break;
    case TSY_TYPE_PAIR: type = kBindFloat; count = 2; break;
    case TSY_TYPE_POINTW: type = kBindFloat; count = 4; break;
    case TSY_TYPE_INTEGER:
    case TSY_TYPE_ENUM: type = kBindInteger; break;
    case TSY_TYPE_STRING: type = kBindString; break;
    case TSY_TYPE_POINT: type = kBindPoint; break;
    case TSY_TYPE_COLOR: type = kBindColor; break;
    default: type = kBindNoType; cls = kBindNone; break;
  }
}

}  // namespace

Token* parseDeclaration(char const* name, unsigned id, char const* declaration) {
  int32_t cls, type;
  if (!parseWords(declaration, cls, type)) {
    badDeclaration(declaration);
    return nullptr;
  }
  return declareToken(name, id, type, cls, 1);
}

// An unknown name is interned in the core once and then stored in the table, so later uses need
// only the lookup. If the core has no type for it, it is kept as a uniform string. A null name, a
// missing table or a private id gives 0.
unsigned tokenId(char const* name) {
  Token* t = lookup(name);
  if (!t) {
    if (!name || !gTable) return 0;
    unsigned const id = tsyQuark(name);
    int32_t cls, type, count;
    fromCore(id, cls, type, count);
    if (type != kBindNoType)
      t = declareToken(name, id, type, cls, count);
    else
      t = declareToken(name, id, kBindString, kBindUniform, 1);
  }
  return t && !isPrivate(t->fId) ? t->fId : 0;
}

// Lists of up to kInline names use the array inside the object and longer ones the heap. With n of
// 0 or less fIds stays null, which the destructor can pass to delete[] without effect.
TokenIds::TokenIds(RtInt n, RtToken const* names) : fIds(nullptr) {
  if (n <= 0) return;
  fIds = n <= kInline ? fInline : new unsigned[n];
  for (RtInt i = 0; i < n; ++i) fIds[i] = tokenId(names[i]);
}

TokenIds::~TokenIds() {
  if (fIds != fInline) delete[] fIds;
}

void initTokens() {
  Table* table = new Table();
  tables().push_back(table);
  // Must be set before the loop, because declareToken searches and fills gTable. Starting from an
  // empty table also drops the names declared in the previous one.
  gTable = table;
  int i = 0;
  for (Standard const& s : kStandard) {
    Token* t = declareToken(s.name, s.id, s.type, s.cls, s.count);
    *s.variable = reinterpret_cast<RtToken>(t);
    // gStandard is indexed by StandardToken, so the rows of the token list must keep the order of
    // that enumeration.
    gStandard[i++] = t;
  }
}

}  // namespace ri2tsy

using namespace ri2tsy;

Token* find(char* name) { return lookup(name); }

BindingCounts bindingCounts() {
  BindingCounts c = {3, 3, 3};
  tsyStreamCounts(&c.colorSamples, &c.uStep, &c.vStep);
  return c;
}

// A known name is returned before the declaration is even read, so redeclaring can't change a
// type. A new one is parsed, compared with the core, and only then registered in both. The catch
// keeps C++ exceptions from reaching C callers, who get null when memory runs out.
extern "C" RtToken RiDeclare(char* name, char* declaration) {
  try {
    if (Token* known = lookup(name)) return reinterpret_cast<RtToken>(known);
    if (!name || !gTable) return nullptr;
    int32_t cls, type;
    if (!parseWords(declaration, cls, type)) {
      badDeclaration(declaration);
      return nullptr;
    }
    // The core must read values as the binding hands them on.
    unsigned const held = tsyFind(name);
    // Zero means the core doesn't hold the name and there is nothing to conflict with. Otherwise
    // class and type must both match, as for "swidth" declared "uniform float".
    if (held != 0 && (tsyGetClass(held) != coreClass(cls) || tsyGetType(held) != coreType(type))) {
      riError(43, 2, "declaration \"%s\" conflicts with the type of \"%s\"", declaration, name);
      return nullptr;
    }
    unsigned const id = tsyVariable(name, coreClass(cls), coreType(type));
    return reinterpret_cast<RtToken>(declareToken(name, id, type, cls, 1));
  } catch (std::bad_alloc const&) {
    return nullptr;
  }
}
