// nyxc18: the classic C compiler driver for NYX18 devices.
#include "driver.h"

int main(int argc, char **argv) { driver_main(argc, argv); }
