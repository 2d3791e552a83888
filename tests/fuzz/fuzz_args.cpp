/*
** Fuzz target "args": argument lines read from stdin (osdep_readArgs, and
** through it osdep_readWords, the reader of every pass's command words).
** The input is what stdin holds; it is read once as the first line only
** and once as every line.  The words are copies the caller owns, freed here
** after each read, so that what stays allocated after an input is a leak.
*/
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_harness.h"
#include "osdep.h"

static volatile uint64_t gSink;

struct ArgsInput {
  const uint8_t *data;
  size_t size;
};

static void readAll(int oneLine) {
  char **argv = osdep_readArgs(oneLine, "fuzz");
  for (int i = 0; i < osdep_argc; i++) {
    gSink = gSink * 31 + (unsigned char)argv[i][0];
    free(argv[i]);
  }
  if (argv[osdep_argc] != nullptr) abort();
}

static void body(void *ctx) {
  const ArgsInput *in = (const ArgsInput *)ctx;
  /* fmemopen refuses an empty buffer; a one-byte buffer read for no bytes stands in. */
  static char empty[1];
  FILE *fp = in->size ? fmemopen((void *)in->data, in->size, "r") : fmemopen(empty, 1, "r");
  if (fp == nullptr) abort();
  FILE *saved = stdin;
  stdin = fp;
  if (in->size == 0) fgetc(fp);
  readAll(1);
  rewind(fp);
  if (in->size == 0) fgetc(fp);
  readAll(0);
  stdin = saved;
  fclose(fp);
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  fuzz_init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ArgsInput in = {data, size};
  fuzz_run(body, &in);
  return 0;
}
