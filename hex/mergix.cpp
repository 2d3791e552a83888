// mergix: merges, fills, checksums and serialises Intel HEX images.
#include "alert.h"
#include "mxrun.h"

/* alert's exit routine: only a fatal message (or the error limit) ends the
** run through it. */
void cleanExit(int status) { mxrun_fatalExit(status); }

int main(int argc, char **argv) { mxrun_main(argc, argv); }
