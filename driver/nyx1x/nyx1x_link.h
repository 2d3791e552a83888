/*
** nyx1x_link: what the NYX12/NYX14 target adds to the linker runs.
**
** Every link after the run's first gets the software stack's range and the
** placement of each absolute function the prelink's symbols name; both
** links get the configuration, ID and EEPROM classes and, with clink, the
** runtime psects, the reset vector and the calibration word, whose program
** words are then reserved.
**
** Module state (one struct, nyx1xlink_reset clears it): the mark of the
** run's first link and the interrupt-present flag the start-up module sets.
*/
#ifndef ORVIK_DRIVER_NYX1X_NYX1X_LINK_H
#define ORVIK_DRIVER_NYX1X_NYX1X_LINK_H

/* Whether the program has an interrupt function (set with the start-up module). */
int nyx1xlink_interrupt(void);
void nyx1xlink_setInterrupt(int on);
void nyx1xlink_reset(void);

#endif
