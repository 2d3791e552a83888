/*
** qldwloc: DWARF location expressions and the .debug_loc lists.
**
** An expression written here is one operation: a register n is
** DW_OP_reg0 + n up to 30 and DW_OP_regx n (ULEB128) from 31; a stack place
** is DW_OP_fbreg with the low 32 bits of the value as a signed offset
** (SLEB128); any other place is DW_OP_addr with the value in the address
** size.  put_block2_location writes the 2-byte length, then the operation.
**
** A list (add_location_list) is a base-address selection entry (the
** all-ones value, then 0), one (lc_lo, lc_hi + 1, block) entry per location
** in order, and the end entry (0, 0); every value has the address size given
** to dwarf_loc_init.  A write before dwarf_loc_init is dwarf_internal_error.
**
** Decoding (read_location, dump) reads only the given bytes, also inside a
** LEB128 operand: an operand that does not fit the expression, or runs past
** the section's end, has the format "(unknown)" and the value 0.  The dump
** prints on stdout and stops at the section's end, also inside a list.
** dwarf_loc_format_operand prints an operand with one of the formats
** read_location gives.
**
** Module state: dwarf_loc (DwarfLocState), freed by dwarf_loc_reset.
*/
#ifndef ORVIK_QUILLON_QLDWLOC_H
#define ORVIK_QUILLON_QLDWLOC_H

#include <cstddef>
#include <cstdint>

#include "qldwsec.h"

struct SdbLocation;
struct SdbSymbol;

struct DwarfLocState {
  DwarfSection section;
  uint8_t addrSize; /* 1, 2, 4 or 8 */
};
extern DwarfLocState dwarf_loc;

void dwarf_loc_reset(void);
void dwarf_loc_init(uint8_t addrSize);
void dwarf_loc_get_contents(uint8_t **start, uint64_t *size);

uint32_t dwarf_loc_put_block2_location(DwarfSection *section, const SdbLocation *loc, uint8_t addrSize);
uint64_t dwarf_loc_add_location_list(const SdbSymbol *var);

void dwarf_loc_read_location(const uint8_t *expr, uint64_t length, uint8_t addrSize, char *name, size_t nameSize,
                             int *hasOperand, char *format, size_t formatSize, uint64_t *operand);
/* Writes the operand into out as format shows it ("0x%llx", "%llu", "%lld" or "(unknown)"). */
void dwarf_loc_format_operand(char *out, size_t outSize, const char *format, uint64_t operand);
void dwarf_loc_dump(const uint8_t *start, uint64_t size, uint8_t addrSize);

#endif
