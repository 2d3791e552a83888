// asnyx18: the NYX18 assembler.  The driver is the main module; this file
// only binds the process entry and the exit routine every program supplies.
#include "alert.h"
#include "main.h"

void cleanExit(int status) {
  (void)status;
  asnyx18_exitRoutine();
}

int main(int argc, char **argv) { return asnyx18_main(argc, argv); }
