// Test helper: points standard output at an in-memory file (or a pipe)
// for the helper's lifetime and hands back what was written.
#ifndef TSY_INTERFACES_STREAM_CAPTURE_TEST_H
#define TSY_INTERFACES_STREAM_CAPTURE_TEST_H

#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class CapturedOutput {
 public:
  explicit CapturedOutput(bool pipe = false) {
    std::fflush(stdout);
    fSaved = dup(1);
    if (pipe) {
      int fds[2];
      if (::pipe(fds) == 0) {
        fRead = fds[0];
        dup2(fds[1], 1);
        close(fds[1]);
      }
    } else {
      fRead = memfd_create("captured_output", 0);
      dup2(fRead, 1);
    }
    fPipe = pipe;
  }
  ~CapturedOutput() {
    std::fflush(stdout);
    std::clearerr(stdout);
    dup2(fSaved, 1);
    close(fSaved);
    close(fRead);
  }
  CapturedOutput(CapturedOutput const&) = delete;
  CapturedOutput& operator=(CapturedOutput const&) = delete;

  // What reached the file so far; flushes stdout first unless told not to.
  std::string text(bool flush = true) {
    if (flush) std::fflush(stdout);
    std::string all;
    char buffer[4096];
    if (fPipe) {
      // Only what is in the pipe now: a non-blocking look.
      for (;;) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fRead, &set);
        timeval none = {0, 0};
        if (select(fRead + 1, &set, nullptr, nullptr, &none) <= 0) break;
        ssize_t n = read(fRead, buffer, sizeof buffer);
        if (n <= 0) break;
        fPiped.append(buffer, static_cast<size_t>(n));
      }
      return fPiped;
    }
    off_t end = lseek(fRead, 0, SEEK_END);
    for (off_t at = 0; at < end;) {
      ssize_t n = pread(fRead, buffer, sizeof buffer, at);
      if (n <= 0) break;
      all.append(buffer, static_cast<size_t>(n));
      at += n;
    }
    return all;
  }

 private:
  int fSaved = -1;
  int fRead = -1;
  bool fPipe = false;
  std::string fPiped;
};

#endif
