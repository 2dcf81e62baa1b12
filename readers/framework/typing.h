// How a reader learns what a parameter name takes. The framework reads
// parameter lists and checks their counts without knowing whose token
// table names the parameters: the TSY reader asks the native interface, the
// RIB reader the binding's table. A typing finds a name's token and tells a
// token's class and type (in the renderer's codes of common/enums.h,
// kClassConst, kTypeFloat), how many values of that type make one
// element (the binding's array size: 4 for "Pw"), and its name.
#ifndef TSY_READERS_FRAMEWORK_TYPING_H
#define TSY_READERS_FRAMEWORK_TYPING_H

#include "common/platform.h"

struct TokenInfo {
  int cls;
  int type;
  TsyLong arraySize;
  char const* name;
};

template <class Tok>
class TokenTyping {
 public:
  virtual ~TokenTyping() = default;
  // Whether the name is known; its token in token.
  virtual bool find(char const* name, Tok& token) = 0;
  virtual TokenInfo info(Tok token) = 0;
};

#endif
