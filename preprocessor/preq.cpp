// preq: the C preprocessor pass.  The driver is preqmain; this file only
// binds the process entry and the exit routine every program supplies.
#include <cstdlib>

#include "alert.h"
#include "preqmain.h"

void cleanExit(int status) { exit(preq_exitRoutine(status)); }

int main(int argc, char **argv) { return preq_main(argc, argv); }
