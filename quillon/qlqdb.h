/*
** qlqdb: the read operation of the "quilsym" format, the linker's QDB file.
**
** process_qdb_segments loads the file with the QDB module (which reports a
** malformed file as message 1437; the read then answers false and adds
** nothing) and translates it in this order: psects with their ranges,
** segments (link address and size scaled by the delta, gathering the psect
** ranges they hold), symbols, psect splits, absolute data blocks,
** map_data_list_to_segments, and the line tables of every object with its
** SDB module.  The QDB model stays loaded for the rest of the run.
**
** Symbols.  A bound symbol ("__B", "__H", "__I" or "__L" and a rest r, not
** "__LOG...") is dropped when the QDB has both "__L" r and "__H" r and either
** a psect r exists or the two values add up to 0.  A psect-relative value is
** divided by the psect's delta (the model keeps address units).  A symbol
** with a psect, or one that labels an absolute data block, is placed in the
** last segment of its space whose load range holds its load address (the
** fake absolute segment of -a is never searched); any other symbol goes to
** the fake absolute segment (none without -a).  The segment search goes
** through an index by space and load address (with the running maximum of
** the segment ends), built for the symbol step and again for the line
** step, so it costs the segments that overlap an address, not the table.
**
** Absolute data blocks in a data space with a non-zero size become fixed
** segments "dabs$label" (or "dabs$N" numbered from 0 for unlabelled ones);
** a label flags its symbol with QSY_DABS in any space.
**
** Lines.  Entries of psects outside the code spaces are skipped.  When the
** source file of an added entry changes, an assembler module records it as
** a file marker; an assembler source named by a C module's table gets a
** marker in its own module.
**
** Module state: quil_qdb (the unlabelled block counter), reset by
** quil_qdb_reset.
*/
#ifndef ORVIK_QUILLON_QLQDB_H
#define ORVIK_QUILLON_QLQDB_H

#include <cstdint>
#include <cstdio>

struct QuilQdbState {
  uint32_t unlabelled;
};
extern QuilQdbState quil_qdb;
void quil_qdb_reset(void);

/* Reads the named QDB file (fp is left to the caller); false when it is refused. */
int process_qdb_segments(FILE *fp, const char *name);

#endif
