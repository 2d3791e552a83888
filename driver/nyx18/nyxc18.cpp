// nyxc18: the classic C compiler driver for NYX18 devices.
#include "alert.h"
#include "driver.h"

/* alert's exit routine: a fatal message ends the run through the driver's own. */
void cleanExit(int status) { finish_and_exit(status); }

int main(int argc, char **argv) { driver_main(argc, argv); }
