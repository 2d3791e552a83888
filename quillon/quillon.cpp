// quillon: turns what the linker and the code generators wrote into the debug format asked for.
#include "alert.h"
#include "qlrun.h"

void cleanExit(int status) { quil_exit(status); }

int main(int argc, char **argv) { quil_main(argc, argv); }
