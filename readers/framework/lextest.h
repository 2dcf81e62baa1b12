// For the lexer's tests: every token of a lexer up to the end of input as
// "kind:value" ("int:5", "real:1.5", "str:s", "kw:x", "[", "end"; "undef:"
// for the keyword of an undefined request code).
#ifndef TSY_READERS_FRAMEWORK_LEXTEST_H
#define TSY_READERS_FRAMEWORK_LEXTEST_H

#include <cstdio>
#include <string>
#include <vector>

#include "readers/framework/lexer.h"

inline std::vector<std::string> describeTokens(Lexer& lexer) {
  std::vector<std::string> out;
  for (;;) {
    uint16_t t = lexer.nextToken();
    char buf[64];
    switch (t) {
      case kLexInteger: std::snprintf(buf, sizeof buf, "int:%d", lexer.intValue()); break;
      case kLexReal: std::snprintf(buf, sizeof buf, "real:%g", lexer.floatValue()); break;
      case kLexString: out.push_back("str:" + std::string(lexer.tokenText())); continue;
      case kLexKeyword:
        out.push_back((lexer.undefinedRequestCode() ? "undef:" : "kw:") +
                      std::string(lexer.tokenText()));
        continue;
      case kLexEnd: std::snprintf(buf, sizeof buf, "end"); break;
      default: std::snprintf(buf, sizeof buf, "%c", t); break;
    }
    out.push_back(buf);
    if (t == kLexEnd) return out;
  }
}

#endif
