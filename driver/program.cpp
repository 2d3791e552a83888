// The classic C compiler driver's program, built once per device family
// (nyxc18, nyxc) with that family's module.
#include "alert.h"
#include "driver.h"

/* alert's exit routine: a fatal message ends the run through the driver's own. */
void cleanExit(int status) { finish_and_exit(status); }

int main(int argc, char **argv) { driver_main(argc, argv); }
