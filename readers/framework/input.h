// A buffered byte source for the lexer: an open file (read in large blocks,
// not closed here) or a block of memory. Reads one byte at a time and puts
// back at most one.
#ifndef TSY_READERS_FRAMEWORK_INPUT_H
#define TSY_READERS_FRAMEWORK_INPUT_H

#include <cstddef>
#include <cstdio>

class ByteInput {
 public:
  static constexpr int kEnd = -1;

  // Reads the file's descriptor directly (from the start of a file just
  // opened, or a stream nothing has been read from); the caller keeps and
  // closes the file.
  explicit ByteInput(std::FILE* file);
  // Reads the bytes [data, data + size); the caller keeps them alive.
  ByteInput(void const* data, size_t size);
  ~ByteInput();
  ByteInput(ByteInput const&) = delete;
  ByteInput& operator=(ByteInput const&) = delete;

  // The next byte (0..255), or kEnd at the end of input or after a failed read.
  int get() {
    if (fPos < fEnd) return *fPos++;
    return refill();
  }
  // Puts back the byte that get last returned (nothing after kEnd).
  void unget() {
    if (!fEnded) --fPos;
  }

 private:
  int refill();

  std::FILE* fFile;
  unsigned char* fBuffer;
  unsigned char const* fPos;
  unsigned char const* fEnd;
  bool fEof;    // the source has no more bytes
  bool fEnded;  // get has returned kEnd (it does so from then on)
};

#endif
