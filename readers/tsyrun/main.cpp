// tsyrun: renders TSY bytestream files named on the command line, or
// standard input when none is named.
#include <cstdio>

#include "interfaces/render/include/tsy.h"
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
  tsyEnd();
  return status;
}
