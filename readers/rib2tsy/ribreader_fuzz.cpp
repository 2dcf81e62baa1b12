// Fuzz target: arbitrary bytes through the RIB reader, the binding and the
// bytestream writer, whose output goes to /dev/null. Built only by
// tools/fuzz.sh (clang, libFuzzer with AddressSanitizer and
// UndefinedBehaviorSanitizer).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "readers/rib2tsy/ribreader.h"
#include "tsy.h"

namespace {

void quiet(char const*) {}
void quietBinding(RtInt, RtInt, char*) {}

// Leaves out the requests that write files under names from the input (the
// map-making requests), the error handler that would end the run, and Begin
// and End: the binding keeps every token table it made (a Token pointer
// never dangles), so a Begin for each input would grow without end. The
// binding is begun once; each input starts from the writer core's initial
// state.
class FuzzReader : public RibReader {
 public:
  using RibReader::RibReader;
  void parseAll() override { RequestReader::parseAll(); }

 protected:
  void handleRequest(int index) override {
    if ((index >= kRibMakeTexture && index <= kRibErrorHandler) || index == kRibBegin ||
        index == kRibEnd)
      return recover();
    RibReader::handleRequest(index);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  // The bytestream is not looked at; the writer's work is.
  static bool begun = [] {
    if (!std::freopen("/dev/null", "w", stdout)) return false;
    RiBegin(nullptr);
    return true;
  }();
  if (!begun) return 0;
  tsyReset();
  ByteInput input(data, size);
  FuzzReader reader(input, "fuzz");
  reader.setPrinter(quiet);
  RiErrorHandler(quietBinding);
  reader.parseAll();
  return 0;
}
