#include "readers/framework/input.h"

#include <unistd.h>

#include <cerrno>

namespace {
constexpr size_t kBlock = 1 << 16;
}

ByteInput::ByteInput(std::FILE* file)
    : fFile(file), fBuffer(new unsigned char[kBlock]), fPos(fBuffer), fEnd(fBuffer),
      fEof(file == nullptr), fEnded(false) {}

ByteInput::ByteInput(void const* data, size_t size)
    : fFile(nullptr), fBuffer(nullptr), fPos(static_cast<unsigned char const*>(data)),
      fEnd(static_cast<unsigned char const*>(data) + size), fEof(true), fEnded(false) {
  if (!data) fPos = fEnd = nullptr;
}

ByteInput::~ByteInput() { delete[] fBuffer; }

int ByteInput::refill() {
  // get() only lands here at the end of the current block. Within a block
  // unget just steps back; across a refill the byte just returned is kept at
  // the front of the buffer so that it can still be put back.
  if (!fEof) {
    // A plain read returns what a pipe or terminal holds so far, so that
    // requests are handled as they arrive rather than a block at a time.
    ssize_t n;
    do n = ::read(fileno(fFile), fBuffer, kBlock);
    while (n < 0 && errno == EINTR);
    if (n > 0) {
      fPos = fBuffer;
      fEnd = fBuffer + n;
      return *fPos++;
    }
    fEof = true;
  }
  fEnded = true;
  return kEnd;
}
