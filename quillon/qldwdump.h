/*
** qldwdump: the dumps of .debug_info, .debug_line and .debug_frame.
**
** Each prints on stdout (the line dump's header errors on stderr), reads
** values through the DWARF accessors and never reads past its section or
** the current unit, also inside a LEB128 value, a string or a block.  A
** problem in the file prints its warning and ends that section's dump; none
** ends the converter.
**
** dwarf_info_dump walks each unit's entries without recursion (any nesting
** depth is safe) and gives the pointer size of the last unit header read, 0
** when none.  dwarf_line_dump executes each unit's statement program and
** prints its opcodes and the rows each sequence generates; the statement
** number counts on across the units of one call.  Standard opcodes 10 to 12
** run as DWARF 3 defines them; an opcode the header lists beyond those, and
** an extended opcode other than 1 to 3, is printed and skipped.
** dwarf_frame_dump prints every CIE and FDE with its instructions; an
** address size other than 1, 2, 4 or 8 ends it at the first FDE.
*/
#ifndef ORVIK_QUILLON_QLDWDUMP_H
#define ORVIK_QUILLON_QLDWDUMP_H

#include <cstdint>

uint8_t dwarf_info_dump(const uint8_t *info, uint64_t infoSize, const uint8_t *abbrev, uint64_t abbrevSize,
                        const uint8_t *str, uint64_t strSize);
void dwarf_line_dump(const uint8_t *start, uint64_t size);
void dwarf_frame_dump(const uint8_t *start, uint64_t size, uint8_t addrSize);
/* Prints the instruction at p (which lies before end); gives the position
** after it, or null when its operands run past end or the address size is
** not 1, 2, 4 or 8. */
const uint8_t *dwarf_frame_dump_inst(const uint8_t *p, const uint8_t *end, uint64_t codeAlign, int64_t dataAlign,
                                     uint8_t addrSize);

#endif
