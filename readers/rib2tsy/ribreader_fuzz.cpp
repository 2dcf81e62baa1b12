// Fuzz target: arbitrary bytes through the RIB reader, the binding and the
// bytestream writer, whose output goes to /dev/null. Built only by
// tools/fuzz.sh (clang, libFuzzer with AddressSanitizer and
// UndefinedBehaviorSanitizer).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "readers/rib2tsy/ribreader.h"

namespace {

void quiet(char const*) {}
void quietBinding(RtInt, RtInt, char*) {}

// Leaves out the requests that write files under names from the input (the
// map-making requests) and the error handler that would end the run.
class FuzzReader : public RibReader {
 public:
  using RibReader::RibReader;

 protected:
  void handleRequest(int index) override {
    if (index >= kRibMakeTexture && index <= kRibErrorHandler) return recover();
    RibReader::handleRequest(index);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  // The bytestream is not looked at; the writer's work is.
  static bool quietOutput = std::freopen("/dev/null", "w", stdout) != nullptr;
  if (!quietOutput) return 0;
  ByteInput input(data, size);
  FuzzReader reader(input, "fuzz");
  reader.setPrinter(quiet);
  RiErrorHandler(quietBinding);
  reader.parseAll();
  return 0;
}
