// Collection of a variadic parameter list (token, value pointer pairs ended
// by a token 0) into the counted arrays that the core takes.
#ifndef TSY_INTERFACES_RENDER_COLLECT_H
#define TSY_INTERFACES_RENDER_COLLECT_H

#include <cstdarg>

#include "common/platform.h"

// The collected list. Short lists live in the object itself; longer ones in
// two heap arrays freed by the destructor. With no pairs both pointers are
// null and the count is 0.
class CollectedParameters {
 public:
  // Walks the pairs of args (which is left at an unspecified position).
  explicit CollectedParameters(va_list args);
  ~CollectedParameters();
  CollectedParameters(CollectedParameters const&) = delete;
  CollectedParameters& operator=(CollectedParameters const&) = delete;

  TsyLong count() const { return fCount; }
  unsigned int const* tokens() const { return fTokens; }
  void* const* values() const { return fValues; }

 private:
  static constexpr int kInline = 16;
  TsyLong fCount;
  unsigned int* fTokens;
  void** fValues;
  unsigned int fInlineTokens[kInline];
  void* fInlineValues[kInline];
};

#endif
