// The entry of a code generator program: the main module is the program;
// this file binds the process entry and the exit routine every program
// supplies.  Each code generator links it with its own target.
#include "alert.h"
#include "main.h"

void cleanExit(int status) { cg_exitRoutine(); }

int main(int argc, char **argv) { return cg_main(argc, argv); }
