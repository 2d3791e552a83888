// symtime: reads a prelink symbol file with the driver's reader and asks the
// vector queries over it, for bench/symfile_bench.sh.  Prints the counts, so
// the run cannot be optimised away, and the queries' answers.
//
//   symtime FILE
#include <cstdio>

#include <cstdlib>

#include "sym_table.h"

/* The support library's exit routine: nothing to clean up here. */
void cleanExit(int status) { exit(status); }

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: symtime FILE\n");
    return 2;
  }
  symt_init();
  if (!read_symbol_file(argv[1])) {
    fprintf(stderr, "symtime: cannot open %s\n", argv[1]);
    return 1;
  }
  unsigned hits = 0;
  for (uint64_t a = 0; a < 0x100000; a += 0x100) hits += symt_hasVector(a) + symt_has_any_vector_in(a, a + 0xFF);
  hits += symt_has_any_vector_in(0, 0xFFFFFFFFull);
  printf("%u symbols %u psects %u functions %u hits\n", symt_symbolCount(), symt_psectCount(), symt_functionCount(), hits);
  symt_reset();
  return 0;
}
