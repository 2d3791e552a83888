// asnyx: the NYX12/NYX14 assembler.  The driver is the main module; this
// file only binds the process entry and the exit routine every program
// supplies.
#include "alert.h"
#include "main.h"

void cleanExit(int status) { asnyx_exitRoutine(); }

int main(int argc, char **argv) { return asnyx_main(argc, argv); }
