// romgen: turns an absolute object into an Intel HEX, Motorola, Tektronix,
// binary, UBROF or executable image.
#include "alert.h"
#include "rgrun.h"

/* alert's exit routine: a fatal message ends the run through cleanup, so
** unfinished outputs and the temporaries go. */
void cleanExit(int status) { rgrun_cleanup(status); }

int main(int argc, char **argv) { rgrun_main(argc, argv); }
