/*
 * Keeps one flag that tells whether an error went by, through the core's printer or libtiff's
 * error handler, while the text is still passed on. watchMakeFailures() clears it and installs
 * both hooks, and makeFailed() reads it. Once set, the flag stays set until watchMakeFailures()
 * runs again.
 */
#include "tools/maptool/failurewatch.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "interfaces/render/include/tsy.h"

namespace {

bool gFailed = false;
TIFFErrorHandler gPreviousTiff = nullptr;

void notingPrinter(char const* line) {
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
  if (isFailureLine(line)) gFailed = true;
}

void notingTiffError(char const* module, char const* format, va_list args) {
  // Noted before forwarding, and also when there was no earlier handler to call.
  gFailed = true;
  if (gPreviousTiff) gPreviousTiff(module, format, args);
}

bool startsWith(char const* text, char const* prefix) {
  // Matches only at the very start, so an indented " error:" does not count.
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

bool isFailureLine(char const* line) {
  return startsWith(line, "error:") || startsWith(line, "severe error:");
}

void watchMakeFailures() {
  gFailed = false;
  tsyErrorPrinter(notingPrinter);
  // Installing twice must not chain the watch to itself.
  TIFFErrorHandler previous = TIFFSetErrorHandler(notingTiffError);
  if (previous != notingTiffError) gPreviousTiff = previous;
}

bool makeFailed() { return gFailed; }
