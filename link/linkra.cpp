// linkra: the linker.  The run is lkmain's; this file binds the process
// entry and the exit routine every program supplies.
#include <cstdlib>

#include "alert.h"
#include "lkmain.h"

/* alert's exit routine: a fatal message or the error limit ends the run
** here, so no output is left half-written. */
void cleanExit(int status) {
  linkra_exitRoutine();
  exit(status);
}

int main(int argc, char **argv) { return linkra_main(argc, argv); }
