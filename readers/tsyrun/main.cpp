// tsyrun: renders TSY bytestream files named on the command line, or
// standard input when none is named. The exit status is 1 when an input
// could not be opened or an image could not be written (its file not
// created, a strip or its end not written, its scene never ended), so that
// scripts and render queues can trust it; 0 otherwise.
#include <cstdio>

#include "interfaces/render/include/tsy.h"
#include "interfaces/render/programs.h"
#include "readers/tsyrun/tsyreader.h"

int main(int argc, char** argv) {
  int status = 0;
  tsyBegin();
  if (argc < 2) {
    std::fputs("Reading TSY bytestream from stdin\n", stdout);
    std::fflush(stdout);
    ByteInput input(stdin);
    TsyReader reader(input, "stdin");
    reader.parseAll();
  } else {
    for (int i = 1; i < argc; ++i) {
      std::FILE* file = std::fopen(argv[i], "r");
      if (!file) {
        std::fprintf(stderr, "Cannot open %s for input\n", argv[i]);
        // A missing input is a failure that scripts must be able to see.
        status = 1;
        continue;
      }
      std::printf("Rendering %s\n", argv[i]);
      std::fflush(stdout);
      {
        ByteInput input(file);
        TsyReader reader(input, argv[i]);
        reader.parseAll();
      }
      std::fclose(file);
    }
    std::fputs("Press any key to exit:", stdout);
    std::fflush(stdout);
    std::getchar();
  }
  // Ending the core reports a scene left open by the last input.
  tsyEnd();
  if (tsyImagesFailed() > 0) status = 1;
  return status;
}
