/* Test helper of the binding's C tests: runs a case between RiBegin and
 * RiEnd with standard output and standard error pointed at in-memory files
 * and compares what they received with the text expected. */
#ifndef TSY_INTERFACES_RI2TSY_CHECK_TEST_H
#define TSY_INTERFACES_RI2TSY_CHECK_TEST_H

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "ri.h"

static int gFailures = 0;

struct Capture {
  int saved[2];
  int files[2];
};

static void captureStart(struct Capture* c) {
  fflush(stdout);
  fflush(stderr);
  for (int i = 0; i < 2; ++i) {
    c->saved[i] = dup(i + 1);
    c->files[i] = memfd_create("captured", 0);
    dup2(c->files[i], i + 1);
  }
}

static void readAll(int fd, char* out, size_t size) {
  off_t end = lseek(fd, 0, SEEK_END);
  ssize_t n = pread(fd, out, end < (off_t)size - 1 ? (size_t)end : size - 1, 0);
  out[n > 0 ? n : 0] = 0;
}

static void captureEnd(struct Capture* c, char* out, char* err, size_t size) {
  fflush(stdout);
  fflush(stderr);
  readAll(c->files[0], out, size);
  readAll(c->files[1], err, size);
  for (int i = 0; i < 2; ++i) {
    dup2(c->saved[i], i + 1);
    close(c->saved[i]);
    close(c->files[i]);
  }
}

static void expect(char const* what, char const* got, char const* want) {
  if (strcmp(got, want) != 0) {
    ++gFailures;
    fprintf(stderr, "FAILED %s\n--- got ---\n%s--- expected ---\n%s---\n", what, got, want);
  }
}

/* Runs one case: the calls, then the bytestream and messages expected
 * (null: messages not compared). */
static void check(char const* name, void (*calls)(void), char const* lines,
                  char const* messages) {
  static char out[65536], err[65536];
  struct Capture c;
  RiBegin(RI_NULL);
  captureStart(&c);
  calls();
  captureEnd(&c, out, err, sizeof out);
  RiEnd();
  expect(name, out, lines);
  if (messages) expect(name, err, messages);
}

#endif
