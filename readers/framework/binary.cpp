// Binary RIB tokens. A byte of 128 or more where a token starts begins one;
// multi-byte quantities are big-endian. Each decoder leaves its token as the
// lexer's current token (text buffer, integer or real value), so that the
// request reader above cannot tell which encoding a token came in.
#include <cstring>

#include "common/enums.h"
#include "readers/framework/lexer.h"

void Lexer::cutShort() {
  if (fCut) return;
  fCut = true;
  reportError(*this, kParseBadEncoding, kSeverityError, "input ends inside a binary token");
}

uint32_t Lexer::readUnsigned(int n) {
  uint32_t value = 0;
  for (int i = 0; i < n; ++i) {
    int c = fInput.get();
    if (c == ByteInput::kEnd) {
      cutShort();
      break;
    }
    value = value << 8 | static_cast<uint32_t>(c);
  }
  return value;
}

void Lexer::setText(std::string const& text) {
  fText.clear();
  for (char c : text) append(c);
  terminate();
}

uint16_t Lexer::decodeBinary(int b) {
  fCut = false;
  if (b <= 0x8f) return decodeNumber(b);
  if (b <= 0xa3) {
    decodeString(b);
    return kLexString;
  }
  switch (b) {
    case 0xa4:
      fReal = decodeFloat();
      return kLexReal;
    case 0xa5:
      fReal = decodeDouble();
      return kLexReal;
    case 0xa6: {
      uint32_t code = readUnsigned(1);
      if (code < fRequestDefs.size()) {
        setText(fRequestDefs[code]);
      } else {
        // Reported here; the reader then skips to the next request.
        fText.clear();
        terminate();
        reportError(*this, kParseBadRequestCode, kSeverityError, "request code %d not defined",
                    static_cast<int>(code));
        fUndefinedCode = true;
      }
      return kLexKeyword;
    }
    case 0xcc:
    case 0xcd:
    case 0xce:
      decodeDefinition(b);
      return kLexNone;
    case 0xcf:
    case 0xd0: {
      uint32_t number = readUnsigned(b == 0xcf ? 1 : 2);
      if (number < fStringDefs.size()) {
        setText(fStringDefs[number]);
      } else {
        fText.clear();
        terminate();
        reportError(*this, kParseBadStringToken, kSeverityError, "string %u not defined", number);
      }
      return kLexString;
    }
    default:
      if (b >= 0xc8 && b <= 0xcb) return decodeFloatArray(b);
      // 0xa7 to 0xc7 and 0xd1 to 0xff start no token: the input ends here.
      reportError(*this, kParseBadBinaryToken, kSeverityError, "byte 0x%02x cannot start a token",
                  static_cast<unsigned>(b));
      fStopped = true;
      return kLexEnd;
  }
}

uint16_t Lexer::decodeNumber(int b) {
  int bytes = (b & 3) + 1;
  int fraction = (b >> 2) & 3;
  // Four bytes with the top bit set make a negative number.
  fInt = static_cast<TsyLong>(readUnsigned(bytes));
  fIntOutOfRange = false;
  if (fraction == 0) return kLexInteger;
  // The last fraction bytes are below the binary point; the integer value
  // stays the undivided number.
  fReal = fInt / static_cast<double>(1u << (8 * fraction));
  return kLexReal;
}

void Lexer::decodeString(int b) {
  uint32_t length = b <= 0x9f ? static_cast<uint32_t>(b - 0x90) : readUnsigned(b - 0x9f);
  fText.clear();
  // Bytes are appended as they arrive: a length from the input is never
  // allocated ahead.
  for (uint32_t i = 0; i < length; ++i) {
    int c = fInput.get();
    if (c == ByteInput::kEnd) {
      cutShort();
      break;
    }
    append(static_cast<char>(c));
  }
  terminate();
}

namespace {
// The top n bytes of a big-endian value from the bytes read; a value cut
// short keeps its leading bytes in place.
template <class Bits>
Bits assemble(ByteInput& input, int n, bool& cut) {
  Bits bits = 0;
  for (int i = 0; i < n; ++i) {
    int c = input.get();
    if (c == ByteInput::kEnd) {
      cut = true;
      // Nothing read stays 0 (a shift by the whole width is undefined).
      if (i > 0) bits = static_cast<Bits>(bits << 8 * (n - i));
      break;
    }
    bits = static_cast<Bits>(bits << 8 | static_cast<Bits>(c));
  }
  return bits;
}

// An IEEE value of sizeof(Value) big-endian bytes.
template <class Value, class Bits>
Value ieee(ByteInput& input, bool& cut) {
  Bits bits = assemble<Bits>(input, sizeof(Bits), cut);
  Value v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
}  // namespace

double Lexer::decodeFloat() {
  bool cut = false;
  float f = ieee<float, uint32_t>(fInput, cut);
  if (cut) cutShort();
  return f;
}

double Lexer::decodeDouble() {
  bool cut = false;
  double d = ieee<double, uint64_t>(fInput, cut);
  if (cut) cutShort();
  return d;
}

uint16_t Lexer::decodeFloatArray(int b) {
  uint32_t count = readUnsigned(b - 0xc7);
  fPending.clear();
  for (uint32_t i = 0; i < count && !fCut; ++i) {
    double v = decodeFloat();
    if (fCut) break;  // a float cut short is not one of the array's
    fPending.push(v);
  }
  startPending();
  return kLexOpen;
}

void Lexer::decodeDefinition(int b) {
  bool request = b == 0xcc;
  uint32_t index = readUnsigned(b == 0xce ? 2 : 1);
  int c = fInput.get();
  if (c == ByteInput::kEnd) {
    cutShort();
    return;
  }
  if (c >= 0x90 && c <= 0xa3) {
    decodeString(c);
  } else if (c >= 128) {
    // Any other binary token where the definition's text must stand: it is
    // left to be read as a token of its own.
    fInput.unget();
    reportError(*this, kParseBadEncoding, kSeverityError, "definition without a string");
    return;
  } else {
    // A byte below 128 opens a string of the text encoding.
    scanString();
  }
  std::vector<std::string>& table = request ? fRequestDefs : fStringDefs;
  if (index >= table.size()) table.resize(index + 1);
  // The whole text, up to the NUL that ends the buffer.
  table[index].assign(fText.data(), fText.size() - 1);
}
