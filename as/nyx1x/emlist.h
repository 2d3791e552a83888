/*
** emlist (NYX12/NYX14): this target's part of the listing (the core's
** listing.h): the digits of a code field, a symbol's value for the symbol
** table, and the listing pass over the whole program.
**
** Module state: none of its own (the listing's is the core's ListingState).
*/
#ifndef ORVIK_AS_NYX1X_EMLIST_H
#define ORVIK_AS_NYX1X_EMLIST_H

#include "listing.h"

/* Takes the listing time and lists the whole program. */
void rlf_writeProgram(void);

#endif
