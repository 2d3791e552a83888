/*
** rgrun: the order of romgen's work and the end of its run: the words, the
** combination check, the checksum list, the outputs and the object, the
** record loop, the checksums, the image, and cleanup.
**
** Module state: rgrun (RgRunState): the checksum list read from -C;
** rgrun_reset resets every romgen module.
*/
#ifndef ORVIK_HEX_RGRUN_H
#define ORVIK_HEX_RGRUN_H

#include <cstdint>

#include "rgopt.h"

struct RgRunState {
  RgChecksum checksums[RGOPT_CHECKSUMS];
  uint32_t checksumCount;
  int cleaning;   /* rgrun_cleanup has begun: a fatal report inside it frees nothing twice */
};

extern RgRunState rgrun;

/* Resets this module and the option, image, object and format modules. */
void rgrun_reset(void);
/* Applies the checksum list to the image, in order (940 for each; 430 for
** a destination that is not 1, 2 or 4 bytes). */
void rgrun_applyChecksums(void);
/* The whole run; never returns. */
[[noreturn]] void rgrun_main(int argc, char **argv);
/* Drops unfinished outputs, removes the temporaries and the swap file
** (adding them to the debug package when tracing), finishes the package and
** exits with status.  Also the exit routine of fatal messages. */
[[noreturn]] void rgrun_cleanup(int status);

#endif
