/*
** code: the NYX12/NYX14 answers to the hooks that have nothing to do on
** these cores: there is no Vorn dialect with named sections, no vector
** table and no fast interrupt return.
*/
#include "target.h"

int asmHasInline;

void emitVornInitSections(Vector *spaces) { (void)spaces; }
void emitVornSectionList(Vector *spaces) { (void)spaces; }
int cmpVornSectionSyms(const Symbol *a, const Symbol *b) { return (void)a, (void)b, 0; }
void emitVornExternRefs(void) {}
PsectDesc *vornAbsSectionPsect(int role) { return (void)role, nullptr; }
int vornPlaceRomObject(Symbol *symbol) { return (void)symbol, 0; }

void ivt_assignHandlers(void) {}
void ivt_emitBaseInit(void) {}

int isr_useFastReturn(Symbol *function) { return (void)function, 0; }
