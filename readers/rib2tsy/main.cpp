// rib2tsy: converts a RIB file (text, binary or mixed) into a TSY
// bytestream file. The binding's writer puts its lines on standard output,
// which is pointed at the output file; diagnostics go to standard error.
#include <sys/stat.h>

#include <cstdio>

#include "readers/rib2tsy/ribreader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: %s <ribfile> <tsyfile>\n", argv[0]);
    return 1;
  }
  char const* inName = argv[1];
  char const* outName = argv[2];
  // Binary RIB must reach the decoder unchanged.
  std::FILE* in = std::fopen(inName, "rb");
  if (!in) {
    std::fprintf(stderr, "Cannot open %s for input\n", inName);
    return 1;
  }
  // Opening the output truncates it: never when it is the input (under
  // another name or through a link).
  struct stat inStat, outStat;
  if (fstat(fileno(in), &inStat) == 0 && stat(outName, &outStat) == 0 &&
      inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino) {
    std::fprintf(stderr, "Cannot open %s for output: it is the input file\n", outName);
    std::fclose(in);
    return 1;
  }
  if (!std::freopen(outName, "w", stdout)) {
    std::fprintf(stderr, "Cannot open %s for output\n", outName);
    std::fclose(in);
    return 1;
  }
  int status = 0;
  {
    ByteInput input(in);
    RibReader reader(input, inName);
    reader.parseAll();  // ends with RiEnd, which flushes the bytestream
    // A write error of the bytestream has been reported by the writer.
    if (reader.stoppedAtBadByte() || reader.outputFailed()) status = 1;
  }
  std::fclose(in);
  if (std::fclose(stdout) != 0) {
    std::fprintf(stderr, "Cannot write %s\n", outName);
    status = 1;
  }
  std::fputs("Press any key to exit:", stderr);
  std::fflush(stderr);
  std::getchar();
  return status;
}
