#include "interfaces/render/collect.h"

CollectedParameters::CollectedParameters(va_list args)
    : fCount(0), fTokens(nullptr), fValues(nullptr) {
  va_list walk;
  va_copy(walk, args);
  TsyLong count = 0;
  while (va_arg(walk, unsigned int) != 0) {
    (void)va_arg(walk, void*);
    ++count;
  }
  va_end(walk);
  if (count == 0) return;
  if (count <= kInline) {
    fTokens = fInlineTokens;
    fValues = fInlineValues;
  } else {
    // Allocated under the caller's name, so that a failure is reported by
    // the core's out-of-memory hook (which then throws).
    fTokens = new unsigned int[count];
    try {
      fValues = new void*[count];
    } catch (...) {
      delete[] fTokens;
      throw;
    }
  }
  for (TsyLong i = 0; i < count; ++i) {
    fTokens[i] = va_arg(args, unsigned int);
    fValues[i] = va_arg(args, void*);
  }
  fCount = count;
}

CollectedParameters::~CollectedParameters() {
  if (fTokens != fInlineTokens) {
    delete[] fTokens;
    delete[] fValues;
  }
}
