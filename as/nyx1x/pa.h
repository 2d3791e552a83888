/*
** pa (NYX12/NYX14): procedural abstraction and the tests of the coverage
** note psects.
**
** The driver shows every psect to ccov_checkPsect after parsing; the first
** coverage note psect ("codecov_info" or "codecov_info_hdr" with the note
** flag) sets a flag that stays set, which the jump optimization and the
** encoder read through ccov_infoSeen.
**
** Module state (PaState): the coverage-information flag; pa_reset.
*/
#ifndef ORVIK_AS_NYX1X_PA_H
#define ORVIK_AS_NYX1X_PA_H

struct AsmSymbol;

struct PaState {
  int ccovSeen;
};
extern PaState gPa;

void pa_reset(void);
/* True for a coverage note psect; the first one sets the flag. */
int ccov_checkPsect(const AsmSymbol *psect);
int ccov_infoSeen(void);

#endif
