// Owned text (String) and the process-wide token table. Every parameter,
// shader, light, space and map-option name of a scene becomes an unsigned id
// with a storage class (TokenClass) and a value type (TokenType); parameter
// lists and shaders carry and compare ids, not names. Ids 1 to 58 are
// predefined with fixed numbers that other layers pass as literals.
#ifndef TSY_COMMON_TOKEN_H
#define TSY_COMMON_TOKEN_H

#include <cstdint>

// The longest text a String holds (its length is 16 bits).
constexpr unsigned long kStringMaxLength = 65535;
// The most tokens the table holds (ids live in 16 bits of an index slot).
constexpr unsigned kTokenMaxCount = 65535;

// Owned, NUL-terminated text with a 16-bit length. An empty string owns the
// one-byte text "". A text longer than kStringMaxLength is refused with an
// error and leaves the string empty.
class String {
 public:
  String();
  String(char const* s);
  String(String const& other);
  String& operator=(String const& other);
  ~String();

  // 1 when the length is 0.
  int operator!() const { return fLength == 0; }
  // Appends other; a sum longer than kStringMaxLength is refused with an
  // error and the string is left as it was.
  String& operator+=(String const& other);
  unsigned short length() const { return fLength; }
  // The text, or null when the text is exactly "null".
  operator char*() const;
  // Byte i for i <= length (i == length is the terminating NUL); a larger i
  // yields a reference to a spare static byte instead.
  char& operator[](unsigned short i);
  char const& operator[](unsigned short i) const;
  // The name hash of the text (the one the token table uses).
  uint32_t hash() const;
  // The raw text, never null ("" when empty).
  char const* text() const { return fText; }

 private:
  void assign(char const* s, unsigned long n);
  char* fText;
  unsigned short fLength;
};

int operator==(String const& a, String const& b);
// Byte-for-byte comparison with a plain text (null compares as "").
int operator==(String const& a, char const* b);
String operator+(String const& a, String const& b);

// The name hash: bytes taken as signed 8-bit values, h = (h << 4) + c, the
// top four bits folded into bits 4-7 and cleared.
uint32_t hashName(char const* s);

// Predefined token ids.
enum PredefinedToken : unsigned {
  kTokPoint = 1, kTokPointw, kTokHeight, kTokNormal, kTokPlane, kTokColor,
  kTokOpacity, kTokS, kTokT, kTokSt, kTokConstant, kTokDiffuse, kTokMetal,
  kTokReflectmetal, kTokPlastic, kTokTextureplastic, kTokKa, kTokKd, kTokKs,
  kTokRoughness, kTokKr, kTokTexturename, kTokSpecularcolor, kTokAmbient,
  kTokOmni, kTokDistant, kTokSpot, kTokIntensity, kTokLightcolor, kTokFrom,
  kTokTo, kTokConeangle, kTokConedeltaangle, kTokBeamdistribution,
  kTokDepthcue, kTokFog, kTokHither, kTokYon, kTokBackground, kTokDistance,
  kTokBumpy, kTokAmplitude, kTokRaster, kTokImage, kTokEye, kTokWorld,
  kTokModel, kTokShader, kTokCurrent, kTokSwrap, kTokTwrap, kTokChannels,
  kTokTexdepth, kTokPattern, kTokFilter, kTokSwidth, kTokTwidth, kTokFov
};
static_assert(kTokFov == 58, "predefined token numbering");

// Declares the 58 predefined tokens on the first call after start or after
// freeQuark; later calls do nothing.
void initQuark();
// The id of name, declared with cls (TokenClass) and type (TokenType) when it
// is new; an existing name keeps its first class and type. Null name: 0.
// A full table reports "token table is full" and returns 0.
unsigned declare(char const* name, int cls, int type);
// The id of name; 0 for null or an undeclared name.
unsigned find(char const* name);
// The stored name; null for 0 and ids not handed out.
char* getString(unsigned id);
// The TokenClass of id; 0xD00 for 0 and ids not handed out.
int getClass(unsigned id);
// The TokenType of id; 0xE00 for 0 and ids not handed out.
int getType(unsigned id);
// Frees the table; the next initQuark declares the predefined tokens again.
void freeQuark();
// The number of slots of the index (1 before the first declaration, then
// 512, 1024, ...): kept at most 80 percent full.
unsigned quarkIndexSlots();

#endif
