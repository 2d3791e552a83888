/*
** fuzz_prog: a program run whole on one fuzz input.
**
** The input is written to a private temporary file with the program's usual
** suffix and the program's entry routine runs on an argument vector that
** names it, as the driver would start the program.  The program's standard
** output goes to /dev/null for the run and its messages to a stream that
** discards them (writing them would cost more than the reading); the
** fuzzer's own reports keep the real stderr.  The run
** ends when the entry returns, calls exit() or stops on a fatal message: the
** harness returns to the input's entry in each case.
*/
#ifndef FUZZ_PROG_H
#define FUZZ_PROG_H

#include <cstddef>
#include <cstdint>

/* "@IN" in args stands for the input's file; args ends with a null. */
void fuzzprog_run(int (*entry)(int argc, char **argv), const char *const *args, const uint8_t *data, size_t size,
                  const char *suffix);

#endif
