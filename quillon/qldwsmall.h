/*
** qldwsmall: the small DWARF sections beside .debug_info: the writers of
** .debug_pubnames, .debug_aranges and .debug_ranges, and the dumps of those
** and of .debug_str and .debug_macinfo.
**
** .debug_pubnames: a unit's header is written with its first name, so a
** unit without names adds no byte; the finish patches the unit's size in
** .debug_info (at unit offset 10) and unit_length, after the closing 4-byte
** 0.  .debug_aranges: the header (address size byte 4, segment size 0) and
** 1 to 8 zero bytes that align the tuples to 8; (start, end - start) pairs
** of 4 bytes for an exclusive end; two zeros close a unit.  Both headers
** carry version 2, the version these two sections have in DWARF 2 and 3.
** .debug_ranges: a list is the base-address selection entry (all ones, 0),
** one (lo, hi + 1) entry per range and (0, 0), every value of the address
** size given at init; add_list gives the list's offset.
**
** A write before the section's init is dwarf_internal_error.  The dumps
** print on stdout, never read past the section (also inside a string or a
** LEB128 value), show at most 127 characters of a string, and end a
** section's dump with a warning at a header they cannot go on from; an
** address or pointer size other than 1, 2, 4 or 8 ends a dump without
** tuples.
**
** Module state: dwarf_small (DwarfSmallState), freed by dwarf_small_reset.
*/
#ifndef ORVIK_QUILLON_QLDWSMALL_H
#define ORVIK_QUILLON_QLDWSMALL_H

#include <cstdint>

#include "qldwsec.h"

struct DiscreteRange;

struct DwarfSmallState {
  DwarfSection pubnames;
  DwarfSection aranges;
  DwarfSection ranges;
  uint8_t rangesAddrSize;
};
extern DwarfSmallState dwarf_small;

/* The version of the .debug_pubnames and .debug_aranges headers. */
enum { DWARF_NAMES_ARANGES_VERSION = 2 };

struct DwarfPubnamesUnit {
  uint64_t offset;     /* in .debug_pubnames */
  uint64_t infoOffset; /* of the compile unit in .debug_info, scaled */
  uint8_t created_header;
};
struct DwarfArangesUnit {
  uint64_t offset;
};

void dwarf_small_reset(void);

void dwarf_pubnames_init(void);
void dwarf_pubnames_get_contents(uint8_t **start, uint64_t *size);
DwarfPubnamesUnit *dwarf_pubnames_start_unit(uint64_t infoOffset);
void dwarf_pubnames_add_name(DwarfPubnamesUnit *unit, uint64_t entryOffset, const char *name);
void dwarf_pubnames_finish_unit(DwarfPubnamesUnit *unit, uint64_t unitSize);

void dwarf_aranges_init(void);
void dwarf_aranges_get_contents(uint8_t **start, uint64_t *size);
DwarfArangesUnit *dwarf_aranges_start_unit(uint64_t infoOffset);
void dwarf_aranges_add_range(uint64_t start, uint64_t end);
void dwarf_aranges_finish_unit(DwarfArangesUnit *unit);

void dwarf_ranges_init(uint8_t addrSize);
void dwarf_ranges_get_contents(uint8_t **start, uint64_t *size);
uint64_t dwarf_ranges_add_list(const DiscreteRange *chain);

void dwarf_pubnames_dump(const uint8_t *start, uint64_t size);
void dwarf_aranges_dump(const uint8_t *start, uint64_t size);
void dwarf_ranges_dump(const uint8_t *start, uint64_t size, uint8_t addrSize);
void dwarf_str_dump(const uint8_t *start, uint64_t size);
void dwarf_macinfo_dump(const uint8_t *start, uint64_t size);

#endif
