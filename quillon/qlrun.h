/*
** qlrun: the converter's run, from the command line to the written outputs.
**
** Steps: options and the model's tables; the space checks (1451, 1452) and,
** under -a, the fake absolute segment; 613/614; every input identified (or
** taken as the -i format) and read or dumped; the data mapped to segments
** and the model completed; then one output per -o format, named by
** quil_output_name.  Before anything is read, every output name is compared
** with every input (absolute normalised path, and device and inode when the
** file exists): an output that would replace an input is fatal 2300.
** Outputs go through the output helper, so a run that ends early leaves each
** target as it was.
**
** quil_exit is the program's exit routine (cleanExit): the written outputs
** go into the debug package, the package is finished, an unfinished output
** is dropped, and the process exits.
**
** Module state: quil_run (QuilRunState), reset by quil_run_reset.
*/
#ifndef ORVIK_QUILLON_QLRUN_H
#define ORVIK_QUILLON_QLRUN_H

#include "qlopt.h"

struct OutFile;

struct QuilRunState {
  const char *written[QUIL_MAX_FILES]; /* outputs named so far */
  int nWritten;
  OutFile *current;                    /* the output being written, or null */
  int packaged;
};
extern QuilRunState quil_run;

void quil_run_reset(void);
/* Name of output i (0-based) by the rules of the -o list. */
const char *quil_output_name(int i);
/* Fatal 2300 when an output would replace an input. */
void quil_check_overwrite(void);
[[noreturn]] void quil_main(int argc, char **argv);
[[noreturn]] void quil_exit(int status);

#endif
