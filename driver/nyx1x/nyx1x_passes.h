/*
** nyx1x_passes: the options the NYX12/NYX14 target gives the passes (the
** C99 front end, the parser, the code generator, the assembler, the
** object-to-hex converter, the hex tool and the debug converter), each
** appended to the pass's list in a fixed order, and the user's oscillator
** value of --runtime=oscval, which the code generator's run and the
** start-up module read.
**
** Module state (one struct, nyx1xpasses_reset clears it): that value and
** whether it was read.
*/
#ifndef ORVIK_DRIVER_NYX1X_NYX1X_PASSES_H
#define ORVIK_DRIVER_NYX1X_NYX1X_PASSES_H

#include <cstdint>

/* The oscillator value of --runtime=oscval:HEX, read at the first call (0
** without oscval or on a device whose calibration word is no instruction);
** a text that is not one hexadecimal number is error 1236 and ends the run. */
uint32_t nyx1xpasses_oscval(void);
void nyx1xpasses_reset(void);

#endif
