/*
 * Provides an owning, length-counted text class and a table that gives each distinct name a small
 * integer id. To declare a name, the table hashes it and probes an open-addressed index of 32-bit
 * words, which pack the id with the class, the type and some hash bits. The id then leads through
 * a directory of fixed-size chunks to the stored name. The table is global and takes no lock, so
 * callers must not change it concurrently. initQuark has to run before other declarations for the
 * predefined ids to come out right, and freeQuark returns everything to the starting state.
 */
#include "common/token.h"

#include <cstring>

#include "common/enums.h"
#include "common/error.h"

// ---------------------------------------------------------------- String

namespace {
// Target for out-of-range indexing. It is zeroed on each such access, so an earlier write through
// the reference is not read back.
char gSpareByte = 0;
}  // namespace

// Shifts in four bits per byte and folds the top four bits back down, so the result stays below
// 2^28. For "st": 115 * 16 + 116 = 1956. Null hashes to 0, like empty text.
uint32_t hashName(char const* s) {
  uint32_t h = 0;
  if (!s) return 0;
  for (; *s; ++s) {
    // Bytes count as signed 8-bit values.
    int32_t c = static_cast<signed char>(*s);
    // The addition wraps modulo 2^32, so byte 0xE9, being -23, subtracts 23.
    h = (h << 4) + static_cast<uint32_t>(c);
    uint32_t g = h & 0xF0000000u;
    if (g) h = h ^ (g >> 24) ^ g;
  }
  return h;
}

// Takes a copy of the n bytes at s; fText must not own anything yet.
void String::assign(char const* s, unsigned long n) {
  if (n > kStringMaxLength) {
    error(11, kSeverityError, "text of %lu bytes is longer than 65535", n);
    n = 0;
  }
  // Empty text still gets its own one-byte array, so fText is not null and can be compared or
  // deleted without a special case. Overlong text ends up here too.
  if (n == 0) {
    fText = new char[1];
    fText[0] = 0;
    fLength = 0;
    return;
  }
  fText = new char[n + 1];
  std::memcpy(fText, s, n);
  fText[n] = 0;
  fLength = static_cast<unsigned short>(n);
}

String::String() : fText(nullptr), fLength(0) { assign("", 0); }

String::String(char const* s) : fText(nullptr), fLength(0) {
  if (s)
    assign(s, std::strlen(s));
  else
    assign("", 0);
}

String::String(String const& other) : fText(nullptr), fLength(0) {
  assign(other.fText, other.fLength);
}

// Copies first and deletes the old text afterwards. If the allocation throws, the old pointer is
// put back; fLength is still the old one because assign sets it last.
String& String::operator=(String const& other) {
  if (this == &other) return *this;
  char* old = fText;
  fText = nullptr;
  try {
    assign(other.fText, other.fLength);
  } catch (...) {
    fText = old;
    throw;
  }
  delete[] old;
  return *this;
}

String::~String() { delete[] fText; }

// Both parts are copied before the old text is deleted, so appending a String to itself works. A
// sum that is too long is reported and leaves the left side unchanged.
String& String::operator+=(String const& other) {
  unsigned long n = static_cast<unsigned long>(fLength) + other.fLength;
  if (n > kStringMaxLength) {
    error(11, kSeverityError, "text of %lu bytes is longer than 65535", n);
    return *this;
  }
  char* text = new char[n + 1];
  std::memcpy(text, fText, fLength);
  std::memcpy(text + fLength, other.fText, other.fLength);
  text[n] = 0;
  delete[] fText;
  fText = text;
  fLength = static_cast<unsigned short>(n);
  return *this;
}

// The text "null" converts to a null pointer. Otherwise the result points into this object and
// dies with its next assignment, append or destruction.
String::operator char*() const {
  if (std::strcmp(fText, "null") == 0) return nullptr;
  return fText;
}

char& String::operator[](unsigned short i) {
  // An index equal to the length is allowed and reaches the closing zero.
  if (i <= fLength) return fText[i];
  gSpareByte = 0;
  return gSpareByte;
}

char const& String::operator[](unsigned short i) const {
  if (i <= fLength) return fText[i];
  gSpareByte = 0;
  return gSpareByte;
}

uint32_t String::hash() const { return hashName(fText); }

// Compares the full counted length, whereas the char const* form stops at the first zero byte and
// treats null as empty.
int operator==(String const& a, String const& b) {
  return a.length() == b.length() && std::memcmp(a.text(), b.text(), a.length()) == 0;
}

int operator==(String const& a, char const* b) { return std::strcmp(a.text(), b ? b : "") == 0; }

String operator+(String const& a, String const& b) {
  String sum(a);
  sum += b;
  // A refused sum is empty rather than the first text alone.
  if (static_cast<unsigned long>(a.length()) + b.length() > kStringMaxLength) return String();
  return sum;
}

// ------------------------------------------------------------ Token table

namespace {

// Tied to the shift by 8 that splits an id into chunk and entry; the two must change together.
constexpr unsigned kChunkSize = 256;       // names per chunk
constexpr unsigned kDirectoryStep = 8;     // chunk pointers added at a time

struct Predefined {
  char const* name;
  int cls;
  int type;
};

// Position decides the id: "point" gets 1 and "fov" gets 58. Rows must stay in step with the token
// constants, and a repeated name would get the earlier id and shift the ones after it.
constexpr Predefined kPredefined[] = {
    {"point", kClassVertex, kTypePoint},        {"pointw", kClassVertex, kTypePointw},
    {"height", kClassVertex, kTypeFloat},       {"normal", kClassVary, kTypePoint},
    {"plane", kClassConst, kTypePoint},         {"color", kClassVary, kTypeColor},
    {"opacity", kClassVary, kTypeColor},        {"s", kClassVary, kTypeFloat},
    {"t", kClassVary, kTypeFloat},              {"st", kClassVary, kTypePair},
    {"constant", kClassNone, kTypeNone},        {"diffuse", kClassNone, kTypeNone},
    {"metal", kClassNone, kTypeNone},           {"reflectmetal", kClassNone, kTypeNone},
    {"plastic", kClassNone, kTypeNone},         {"textureplastic", kClassNone, kTypeNone},
    {"ka", kClassConst, kTypeFloat},            {"kd", kClassConst, kTypeFloat},
    {"ks", kClassConst, kTypeFloat},            {"roughness", kClassConst, kTypeFloat},
    {"kr", kClassConst, kTypeFloat},            {"texturename", kClassConst, kTypeString},
    {"specularcolor", kClassConst, kTypeColor}, {"ambient", kClassNone, kTypeNone},
    {"omni", kClassNone, kTypeNone},            {"distant", kClassNone, kTypeNone},
    {"spot", kClassNone, kTypeNone},            {"intensity", kClassConst, kTypeFloat},
    {"lightcolor", kClassConst, kTypeColor},    {"from", kClassConst, kTypePoint},
    {"to", kClassConst, kTypePoint},            {"coneangle", kClassConst, kTypeFloat},
    {"conedeltaangle", kClassConst, kTypeFloat}, {"beamdistribution", kClassConst, kTypeFloat},
    {"depthcue", kClassNone, kTypeNone},        {"fog", kClassNone, kTypeNone},
    {"hither", kClassConst, kTypeFloat},        {"yon", kClassConst, kTypeFloat},
    {"background", kClassConst, kTypeColor},    {"distance", kClassConst, kTypeFloat},
    {"bumpy", kClassNone, kTypeNone},           {"amplitude", kClassConst, kTypeFloat},
    {"raster", kClassNone, kTypeNone},          {"image", kClassNone, kTypeNone},
    {"eye", kClassNone, kTypeNone},             {"world", kClassNone, kTypeNone},
    {"model", kClassNone, kTypeNone},           {"shader", kClassNone, kTypeNone},
    {"current", kClassNone, kTypeNone},         {"swrap", kClassConst, kTypeEnum},
    {"twrap", kClassConst, kTypeEnum},          {"channels", kClassConst, kTypeString},
    {"texdepth", kClassConst, kTypeInteger},    {"pattern", kClassConst, kTypeEnum},
    {"filter", kClassConst, kTypeEnum},         {"swidth", kClassConst, kTypeFloat},
    {"twidth", kClassConst, kTypeFloat},        {"fov", kClassConst, kTypeFloat},
};
static_assert(sizeof(kPredefined) / sizeof(kPredefined[0]) == 58, "58 predefined tokens");

// The whole table is constant-initialised: no start-up order to depend on.
int gInit = 1;                   // predefined tokens still to be declared
// Starts at 1 because 0 means both "no token" and a free index slot.
uint32_t gNext = 1;              // next id to hand out
char*** gDirectory = nullptr;    // chunk pointers
uint32_t gDirectorySize = 0;     // chunk pointers in the directory
// Lets a lookup run before anything is allocated: mask 0 selects this slot, it is empty, and the
// search ends before gModulus, still 0, is used as a divisor.
uint32_t gStaticSlot = 0;        // the single empty slot of the empty index
uint32_t* gIndex = &gStaticSlot;
// Slot count minus one; the count is a power of two, so masking replaces a division.
uint32_t gMask = 0;
uint32_t gModulus = 0;

// Id 300, for example, is entry 44 of chunk 1. The id must already have a stored name.
inline char* nameOf(uint32_t id) { return gDirectory[id >> 8][id & (kChunkSize - 1)]; }

// Probes the index for name (of hash h): the slot of the name, or the free
// slot that ends the search, with found telling which.
uint32_t probe(char const* name, uint32_t h, bool& found) {
  uint32_t i = h & gMask;
  uint32_t step = 0;
  while (gIndex[i] != 0) {
    uint32_t slot = gIndex[i];
    // The ten hash bits kept in the slot are compared first, which avoids most string comparisons;
    // the mask drops the class and type bits above them.
    if ((((slot >> 16) - h) & 0x3FF) == 0 && std::strcmp(nameOf(slot & 0xFFFF), name) == 0) {
      found = true;
      return i;
    }
    // An odd step in a power-of-two table reaches every slot before repeating. With hash 1956 and
    // 512 slots the search starts at 420, steps by 1956 % 509 + 2 = 431, and goes on to slot 339.
    if (step == 0) step = ((h % gModulus) + 2) | 1;
    i = (i + step) & gMask;
  }
  found = false;
  return i;
}

// The slot word of id, found by probing with its stored name's hash; null
// when no slot carries the id.
uint32_t const* slotOf(uint32_t id) {
  char const* name = nameOf(id);
  uint32_t h = hashName(name);
  uint32_t i = h & gMask;
  uint32_t step = 0;
  while (gIndex[i] != 0) {
    // Matches the id instead of the text, but must walk exactly the same path as probe to find it.
    if ((gIndex[i] & 0xFFFF) == id) return &gIndex[i];
    if (step == 0) step = ((h % gModulus) + 2) | 1;
    i = (i + step) & gMask;
  }
  return nullptr;
}

// The first call creates 512 slots plus the directory and chunk 0; later calls double the slots.
// Allocation comes before the index variables change, so an exception leaves the old index in use.
void growQuarkIndex() {
  uint32_t* old = gIndex;
  uint32_t oldSize = gMask + 1;
  uint32_t mask = (old == &gStaticSlot) ? 511 : 2 * gMask + 1;
  uint32_t* table = new uint32_t[mask + 1]();
  if (old == &gStaticSlot) {
    try {
      gDirectory = new char**[kDirectoryStep]();
      gDirectory[0] = new char*[kChunkSize]();
    } catch (...) {
      delete[] gDirectory;
      gDirectory = nullptr;
      delete[] table;
      throw;
    }
    gDirectorySize = kDirectoryStep;
  }
  // The new table must be in place before the loop, because probe works on these globals. Stored
  // names are distinct, so each probe ends at a free slot, and the slot word moves over unchanged.
  gIndex = table;
  gMask = mask;
  gModulus = mask - 2;
  if (old != &gStaticSlot) {
    for (uint32_t k = 0; k < oldSize; ++k) {
      uint32_t slot = old[k];
      if (slot == 0) continue;
      bool found;
      uint32_t i = probe(nameOf(slot & 0xFFFF), hashName(nameOf(slot & 0xFFFF)), found);
      gIndex[i] = slot;
    }
    delete[] old;
  }
}

}  // namespace

// A name already present returns its existing id, and its first class and type stay. Null or a
// full table gives 0.
unsigned declare(char const* name, int cls, int type) {
  if (!name) return 0;
  uint32_t h = hashName(name);
  bool found;
  uint32_t i = probe(name, h, found);
  if (found) return gIndex[i] & 0xFFFF;
  if (gNext > kTokenMaxCount) {
    error(11, kSeverityError, "token table is full");
    return 0;
  }
  // Keeps about a fifth of the slots free, so searches end. With 512 slots, id 409 still fits (409
  // + 102 = 511) and id 410 triggers growth.
  if (gNext + gNext / 4 > gMask) {
    growQuarkIndex();
    // The earlier position belonged to the old table.
    i = probe(name, h, found);
  }
  uint32_t id = gNext;
  // Room for the id's name: a wider directory every 2048 ids, a new chunk
  // every 256 (chunk 0 comes with the first index). Both are made only when
  // missing, so a failed allocation leaves nothing behind to leak.
  if ((id >> 8) >= gDirectorySize) {
    char*** directory = new char**[gDirectorySize + kDirectoryStep]();
    std::memcpy(directory, gDirectory, gDirectorySize * sizeof(char**));
    delete[] gDirectory;
    gDirectory = directory;
    gDirectorySize += kDirectoryStep;
  }
  if (!gDirectory[id >> 8]) gDirectory[id >> 8] = new char*[kChunkSize]();
  size_t n = std::strlen(name);
  char* copy = new char[n + 1];
  std::memcpy(copy, name, n + 1);
  gDirectory[id >> 8][id & (kChunkSize - 1)] = copy;
  // Reached only after every allocation has succeeded, so a failure uses up no id and leaves no
  // slot pointing at a missing name.
  ++gNext;
  // From the top: 2 bits of class, 4 of type, 10 of hash, 16 of id. The id is at least 1, so a
  // used slot is never 0.
  gIndex[i] = ((static_cast<uint32_t>(cls) & 3u) << 30) |
              ((static_cast<uint32_t>(type) & 15u) << 26) | ((h & 0x3FFu) << 16) | id;
  return id;
}

// Runs once until freeQuark rearms it. A different name declared beforehand shifts the ids, which
// the check on the last one reports.
void initQuark() {
  if (!gInit) return;
  gInit = 0;
  unsigned id = 0;
  for (Predefined const& p : kPredefined) id = declare(p.name, p.cls, p.type);
  if (id != kTokFov) error(3, kSeverityError, "predefined quark mismatch");
}

unsigned find(char const* name) {
  if (!name) return 0;
  bool found;
  uint32_t i = probe(name, hashName(name), found);
  return found ? (gIndex[i] & 0xFFFF) : 0;
}

// Returns the table's own copy. Growth moves only slots and chunk pointers, so the pointer holds
// until freeQuark.
char* getString(unsigned id) {
  if (id == 0 || id >= gNext) return nullptr;
  return nameOf(id);
}

// Searches again by name because growth moves slots and no position is kept per id. Only the low
// two bits are stored; 0xD00 is added back, so a stored 2 becomes 0xD02.
int getClass(unsigned id) {
  if (id == 0 || id >= gNext) return kClassNone;
  uint32_t const* slot = slotOf(id);
  if (!slot) {
    error(3, kSeverityError, "lost quark %s", nameOf(id));
    return kClassNone;
  }
  return static_cast<int>((*slot >> 30) | 0xD00u);
}

int getType(unsigned id) {
  if (id == 0 || id >= gNext) return kTypeNone;
  uint32_t const* slot = slotOf(id);
  if (!slot) {
    error(3, kSeverityError, "lost quark %s", nameOf(id));
    return kTypeNone;
  }
  // Same scheme as the class, with four stored bits and 0xE00.
  return static_cast<int>(((*slot >> 26) & 15u) | 0xE00u);
}

// Names go first, then chunks, then the directory, since nameOf reads through both. Ids and
// getString pointers handed out earlier become invalid.
void freeQuark() {
  for (uint32_t id = 1; id < gNext; ++id) delete[] nameOf(id);
  for (uint32_t c = 0; c < gDirectorySize; ++c) delete[] gDirectory[c];
  delete[] gDirectory;
  gDirectory = nullptr;
  gDirectorySize = 0;
  if (gIndex != &gStaticSlot) delete[] gIndex;
  gIndex = &gStaticSlot;
  gStaticSlot = 0;
  gMask = 0;
  gModulus = 0;
  gNext = 1;
  gInit = 1;
}

// Gives 1 until the first declaration, then 512 and its doublings.
unsigned quarkIndexSlots() { return gMask + 1; }
