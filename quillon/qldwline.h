/*
** qldwline: the .debug_line writer, one line-number program per compile
** unit in the DWARF 2 layout (the version given is written; 3 has the same
** layout).
**
** Header parameters are fixed: default_is_stmt 1, line_base -15, line_range
** 20, opcode_base 10 and the standard lengths of opcodes 1 to 9; the
** minimum instruction length is the caller's.  Calls must come in the order
** of the states (DWARF_LINE_STATES): a unit starts from the initialised or
** the finished state, then the directory table, the file table, the
** statement program, its finish and the unit's finish; any other order, a
** unit record that is not the one being written, and a write before
** dwarf_line_init are dwarf_internal_error.  The unit's finish frees it.
**
** Rows are (line delta, address delta in bytes) steps.  A step is one
** special opcode when it fits, DW_LNS_const_add_pc and a special opcode when
** the address advance is 12 to 23 units, else DW_LNS_advance_pc (and
** DW_LNS_advance_line for a line delta outside [-15, 4]) with DW_LNS_copy
** or a special opcode.  A sequence starts with DW_LNE_set_address and ends
** with DW_LNS_advance_pc 1 and DW_LNE_end_sequence.
**
** Module state: dwarf_line (DwarfLineState), freed by dwarf_line_reset.
*/
#ifndef ORVIK_QUILLON_QLDWLINE_H
#define ORVIK_QUILLON_QLDWLINE_H

#include <cstdint>

#include "qldwsec.h"

#define DWARF_LINE_STATES(X)      \
  X(DWARF_LINE_INITIALISED, 0)    \
  X(DWARF_LINE_UNIT, 1)           \
  X(DWARF_LINE_DIRECTORIES, 2)    \
  X(DWARF_LINE_DIRECTORIES_END, 3) \
  X(DWARF_LINE_FILES, 4)          \
  X(DWARF_LINE_FILES_END, 5)      \
  X(DWARF_LINE_PROGRAM, 6)        \
  X(DWARF_LINE_PROGRAM_END, 7)    \
  X(DWARF_LINE_UNIT_END, 8)

enum {
#define X(name, n) name = n,
  DWARF_LINE_STATES(X)
#undef X
};

struct DwarfLineUnitInfo {
  uint64_t lu_start;                /* offset of unit_length */
  uint64_t lu_header_length_offset; /* offset of header_length */
  uint8_t lu_min_inst_length;
  int8_t lu_line_base;
  uint8_t lu_line_range;
  uint8_t lu_opcode_base;
};

struct DwarfLineState {
  DwarfSection section;
  uint8_t addrSize;
  uint32_t state;
  DwarfLineUnitInfo *unit; /* the unit being written, or null */
};
extern DwarfLineState dwarf_line;

void dwarf_line_reset(void);
void dwarf_line_init(uint8_t addrSize);
void dwarf_line_finalize(uint8_t **start, uint64_t *size);
uint64_t dwarf_line_current_offset(void);

DwarfLineUnitInfo *dwarf_line_start_compile_unit_information(uint16_t version, uint8_t minInstLength);
void dwarf_line_start_include_directories_record(void);
void dwarf_line_add_include_directory(const char *name);
void dwarf_line_finish_include_directories_record(void);
void dwarf_line_start_file_names_record(void);
void dwarf_line_add_file_name(const char *name, uint64_t directory, uint64_t time, uint64_t length);
void dwarf_line_finish_file_names_record(void);
void dwarf_line_start_statement_program(DwarfLineUnitInfo *unit);
void dwarf_line_set_file(uint64_t file);
void dwarf_line_start_sequence(DwarfLineUnitInfo *unit, int64_t lineDelta, uint64_t address);
void dwarf_line_advance_line_and_pc(DwarfLineUnitInfo *unit, int64_t lineDelta, uint64_t addressDelta);
void dwarf_line_end_sequence(DwarfLineUnitInfo *unit);
void dwarf_line_finish_statement_program(void);
uint64_t dwarf_line_finish_compile_unit_information(DwarfLineUnitInfo *unit);

/* The special opcode for a line advance and an address advance in units,
** or 0 when none encodes them. */
uint32_t dwarf_line_calculate_special_opcode(const DwarfLineUnitInfo *unit, int64_t lineAdvance, uint64_t addressAdvance);

#endif
