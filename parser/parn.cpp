// parn: the C parser pass.  The driver is the main module; this file only
// binds the process entry and the exit routine every program supplies.
#include "alert.h"
#include "main.h"

void cleanExit(int status) { parn_exitRoutine(); }

int main(int argc, char **argv) { return parn_main(argc, argv); }
