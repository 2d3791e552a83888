/*
** qldwwrite: the DWARF sections of an ELF output from the SDB model and
** the program model's line table.
**
** dwarf_write does nothing without an SDB global block (no target machine
** was chosen: the file gets no DWARF).  Otherwise the requested address
** size is taken as 1, 2, 4 or 8, 3 becomes 4 and 5 to 7 become 8; 0 (not
** given) and anything above 8 are fatal 632.  The writers are started
** (abbreviations, .debug_info, .debug_loc, .debug_line, names, address
** ranges, and .debug_ranges unless the ranges mode is never), the SDB model
** is regrouped by file and its ranges computed, each module of the global
** block (C or assembler) becomes one compile unit and each typedef of it
** a global type, and the writers are finished in the same order.  The
** sections come out as .debug_abbrev, .debug_info, .debug_line, then
** .debug_ranges unless the mode is never, then .debug_loc, .debug_pubnames
** and .debug_aranges when they are not empty; the DWARF section table
** (qldwarf) owns the bytes.
**
** Module state: none of its own (the writers', qldwdie's, qldwarf's).
*/
#ifndef ORVIK_QUILLON_QLDWWRITE_H
#define ORVIK_QUILLON_QLDWWRITE_H

#include <cstdint>

#include "qlelfwrite.h"

enum { DWARF_WRITE_MAX_SECTIONS = 7 };

/* Fills out[0 .. *n - 1] in output order; gives 0. */
int dwarf_write(ElfOutSection out[DWARF_WRITE_MAX_SECTIONS], uint32_t *n);

#endif
