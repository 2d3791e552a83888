/*
** fuzz_prog: see fuzz_prog.h.
*/
#include "fuzz_prog.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_harness.h"

struct FuzzProgRun {
  int (*entry)(int argc, char **argv);
  std::vector<char *> argv;
};

static void fuzzprog_body(void *ctx) {
  FuzzProgRun *r = (FuzzProgRun *)ctx;
  r->entry((int)r->argv.size() - 1, r->argv.data());
}

void fuzzprog_run(int (*entry)(int argc, char **argv), const char *const *args, const uint8_t *data, size_t size,
                  const char *suffix) {
  const char *in = fuzz_tempFile(0, suffix);
  fuzz_fill(0, data, size);
  /* Private copies: a program may write into its arguments. */
  std::vector<std::vector<char>> words;
  for (const char *const *a = args; *a != nullptr; a++) {
    const char *w = strcmp(*a, "@IN") == 0 ? in : *a;
    words.emplace_back(w, w + strlen(w) + 1);
  }
  FuzzProgRun run = {entry, {}};
  for (std::vector<char> &w : words) run.argv.push_back(w.data());
  run.argv.push_back(nullptr);
  FILE *out = stdout, *err = stderr;
  /* Opened outside the run, so that a fatal end does not count them as the program's. */
  stdout = fopen("/dev/null", "w");
  stderr = fuzz_nullStream();
  fuzz_run(fuzzprog_body, &run);
  fclose(stdout);
  fclose(stderr);
  stdout = out;
  stderr = err;
}
