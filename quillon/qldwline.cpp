// The .debug_line writer (see qldwline.h).
#include "qldwline.h"

#include <cstdlib>

#include "freecache.h"
#include "qldwarf.h"
#include "zeldebug.h"

// Builds line-number programs, one compile unit after another, in a single growable section held
// in dwarf_line next to a state number that enforces the call order. Starting a unit writes the
// fixed header fields and leaves two 4-byte gaps for lengths; the directory and file tables
// follow, and starting the statement program fills the header length. Row steps then become
// opcodes, and finishing the unit fills its total length and frees its record. The gaps are
// remembered as offsets, not pointers, because the buffer can move when it grows.
// dwarf_line_finalize hands the bytes to the caller.
DwarfLineState dwarf_line;

enum {
  DL_LNS_copy = 0x01, DL_LNS_advance_pc = 0x02, DL_LNS_advance_line = 0x03, DL_LNS_set_file = 0x04,
  // The DL_LNE values are extended opcodes with a numbering of their own, so they may equal DL_LNS
  // values: they are written after a 0 byte and a length, which tells a reader which set applies.
  DL_LNS_const_add_pc = 0x08, DL_LNE_end_sequence = 0x01, DL_LNE_set_address = 0x02,
};
// With base -15 and range 20 a special opcode covers line advances -15 to 4. Opcodes 1 to 9 are
// the standard ones, so special opcodes run from 10 to 255.
enum { DL_LINE_BASE = -15, DL_LINE_RANGE = 20, DL_OPCODE_BASE = 10, DL_MAX_SPECIAL = 255 };
/* The address advance of DW_LNS_const_add_pc: that of special opcode 255. */
enum { DL_CONST_ADD_PC = (DL_MAX_SPECIAL - DL_OPCODE_BASE) / DL_LINE_RANGE };

/* Operand counts of the standard opcodes 1 to 9. */
static const uint8_t dl_standardLengths[DL_OPCODE_BASE - 1] = {0, 1, 1, 1, 1, 0, 0, 0, 1};

// Also frees the record of a unit that was started but not finished, so a pointer to it held by
// the caller is dead afterwards.
void dwarf_line_reset(void) {
  dwarf_section_release(&dwarf_line.section);
  free(dwarf_line.unit);
  dwarf_line = DwarfLineState{};
}

void dwarf_line_init(uint8_t addrSize) {
  dwarf_section_init(&dwarf_line.section, DWARF_LINE_INITIAL_SIZE, DWARF_LINE_THRESHOLD);
  dwarf_line.addrSize = addrSize;
  dwarf_line.state = DWARF_LINE_INITIALISED;
}

void dwarf_line_finalize(uint8_t **start, uint64_t *size) { dwarf_section_get_contents(&dwarf_line.section, start, size); }

// Between units this is the offset at which the next unit will start.
uint64_t dwarf_line_current_offset(void) { return dwarf_scale_down_offset(dwarf_section_size(&dwarf_line.section)); }

static void dwarf_line_check_current_state(uint32_t state) {
  if (dwarf_line.state != state) dwarf_internal_error();
  // Catches a write before dwarf_line_init, and makes room for the write that follows.
  dwarf_section_ensure_initalisation_and_enough_memory(&dwarf_line.section);
}

static void dwarf_line_check_and_set_next_state(uint32_t next) {
  // The state values must stay consecutive in call order, since the required state is computed as
  // next - 1. A state inserted into DWARF_LINE_STATES without renumbering would break every
  // transition made here.
  dwarf_line_check_current_state(next - 1);
  dwarf_line.state = next;
}

/* The record must be the unit being written. */
static void dl_checkUnit(const DwarfLineUnitInfo *unit) {
  if (unit == nullptr || unit != dwarf_line.unit) dwarf_internal_error();
}

DwarfLineUnitInfo *dwarf_line_start_compile_unit_information(uint16_t version, uint8_t minInstLength) {
  /* A unit in progress must be finished first; its record is never dropped. */
  if (dwarf_line.state != DWARF_LINE_INITIALISED && dwarf_line.state != DWARF_LINE_UNIT_END) dwarf_internal_error();
  DwarfSection *s = &dwarf_line.section;
  // The state check alone does not catch a missing init: a zeroed dwarf_line has state 0, which is
  // also DWARF_LINE_INITIALISED. This call does.
  dwarf_section_ensure_initalisation_and_enough_memory(s);
  DwarfLineUnitInfo *u = (DwarfLineUnitInfo *)mem_alloc(sizeof *u);
  u->lu_min_inst_length = minInstLength;
  u->lu_line_base = DL_LINE_BASE;
  u->lu_line_range = DL_LINE_RANGE;
  u->lu_opcode_base = DL_OPCODE_BASE;
  // Taken before the first byte of the unit, since both the total length and the returned offset
  // are measured from here.
  u->lu_start = dwarf_section_size(s);
  dwarf_section_reserve(s, 4);
  dwarf_section_put_u16(s, version);
  u->lu_header_length_offset = dwarf_section_size(s);
  dwarf_section_reserve(s, 4);
  dwarf_section_put_u8(s, minInstLength);
  dwarf_section_put_u8(s, 1); /* default_is_stmt */
  // Stored as one two's complement byte: -15 becomes 0xf1.
  dwarf_section_put_u8(s, (uint8_t)u->lu_line_base);
  dwarf_section_put_u8(s, u->lu_line_range);
  dwarf_section_put_u8(s, u->lu_opcode_base);
  // The counts are all below 128, so each takes a single ULEB128 byte. There must be opcode_base -
  // 1 of them, or a reader would look for the directory table in the wrong place.
  for (uint8_t n : dl_standardLengths) dwarf_section_put_uleb128(s, n);
  dwarf_line.unit = u;
  // Set directly instead of through the next-state helper, because a unit may follow either state
  // 0 or state 8.
  dwarf_line.state = DWARF_LINE_UNIT;
  return u;
}

void dwarf_line_start_include_directories_record(void) { dwarf_line_check_and_set_next_state(DWARF_LINE_DIRECTORIES); }

// Directories are numbered from 1 in the order of these calls. An empty name would read as the end
// of the table.
void dwarf_line_add_include_directory(const char *name) {
  dwarf_line_check_current_state(DWARF_LINE_DIRECTORIES);
  dwarf_section_put_string(&dwarf_line.section, name);
}

void dwarf_line_finish_include_directories_record(void) {
  dwarf_line_check_and_set_next_state(DWARF_LINE_DIRECTORIES_END);
  // A single 0 byte where a name would begin ends the table.
  dwarf_section_put_u8(&dwarf_line.section, 0);
}

void dwarf_line_start_file_names_record(void) { dwarf_line_check_and_set_next_state(DWARF_LINE_FILES); }

void dwarf_line_add_file_name(const char *name, uint64_t directory, uint64_t time, uint64_t length) {
  dwarf_line_check_current_state(DWARF_LINE_FILES);
  DwarfSection *s = &dwarf_line.section;
  dwarf_section_put_string(s, name);
  dwarf_section_put_uleb128(s, directory);
  dwarf_section_put_uleb128(s, time);
  dwarf_section_put_uleb128(s, length);
}

void dwarf_line_finish_file_names_record(void) {
  dwarf_line_check_and_set_next_state(DWARF_LINE_FILES_END);
  dwarf_section_put_u8(&dwarf_line.section, 0);
}

// Closes the header: the directory and file tables are complete here, so the header length can now
// be computed and patched.
void dwarf_line_start_statement_program(DwarfLineUnitInfo *unit) {
  dl_checkUnit(unit);
  dwarf_line_check_and_set_next_state(DWARF_LINE_PROGRAM);
  DwarfSection *s = &dwarf_line.section;
  // Counts the bytes after the length field itself. For a unit at offset 0 with both tables empty,
  // the field is at 6 and the program starts at 26, so the length is 26 - 6 - 4 = 16.
  uint64_t length = dwarf_section_size(s) - unit->lu_header_length_offset - 4;
  dwarf_section_put_value_at(s, dwarf_scale_down_offset(length), 4, unit->lu_header_length_offset);
}

void dwarf_line_set_file(uint64_t file) {
  dwarf_line_check_current_state(DWARF_LINE_PROGRAM);
  dwarf_section_put_u8(&dwarf_line.section, DL_LNS_set_file);
  dwarf_section_put_uleb128(&dwarf_line.section, file);
}

uint32_t dwarf_line_calculate_special_opcode(const DwarfLineUnitInfo *unit, int64_t lineAdvance, uint64_t addressAdvance) {
  int64_t base = unit->lu_line_base;
  if (lineAdvance < base || lineAdvance >= base + unit->lu_line_range) return 0;
  uint64_t head = (uint64_t)(lineAdvance - base) + unit->lu_opcode_base;
  if (head > DL_MAX_SPECIAL || addressAdvance > (DL_MAX_SPECIAL - head) / unit->lu_line_range) return 0;
  return (uint32_t)(head + unit->lu_line_range * addressAdvance);
}

// Tells whether a line advance fits a special opcode with address advance 0. Within this window
// the highest such opcode is 29, so the calculation cannot give 0 for it.
static int dl_lineFits(const DwarfLineUnitInfo *unit, int64_t l) {
  return l >= unit->lu_line_base && l < unit->lu_line_base + unit->lu_line_range;
}

// Sets an absolute address and then appends the first row of the sequence. The unit stays in the
// program state, so several sequences may follow one another.
void dwarf_line_start_sequence(DwarfLineUnitInfo *unit, int64_t lineDelta, uint64_t address) {
  dl_checkUnit(unit);
  dwarf_line_check_current_state(DWARF_LINE_PROGRAM);
  DwarfSection *s = &dwarf_line.section;
  uint8_t a = dwarf_line.addrSize;
  dwarf_section_put_u8(s, 0);
  // The length covers the opcode byte and the address: 5 for 4-byte addresses.
  dwarf_section_put_uleb128(s, (uint64_t)a + 1);
  dwarf_section_put_u8(s, DL_LNE_set_address);
  // An address size other than 1, 2, 4 or 8 writes nothing and returns 0, so it ends here instead
  // of leaving a truncated opcode.
  if (dwarf_section_put_value(s, address, a) != a) dwarf_internal_error();
  if (lineDelta != 0 && dl_lineFits(unit, lineDelta)) {
    dwarf_section_put_u8(s, dwarf_line_calculate_special_opcode(unit, lineDelta, 0));
    return;
  }
  if (lineDelta != 0) {
    dwarf_section_put_u8(s, DL_LNS_advance_line);
    dwarf_section_put_sleb128(s, lineDelta);
  }
  dwarf_section_put_u8(s, DL_LNS_copy);
}

// Appends one row, trying the encodings from short to long. The address delta is given in bytes
// and divided by the minimum instruction length, and a remainder is dropped, so it should be a
// multiple of that length.
void dwarf_line_advance_line_and_pc(DwarfLineUnitInfo *unit, int64_t lineDelta, uint64_t addressDelta) {
  dl_checkUnit(unit);
  dwarf_line_check_current_state(DWARF_LINE_PROGRAM);
  if (unit->lu_min_inst_length == 0) dwarf_internal_error();
  DwarfSection *s = &dwarf_line.section;
  uint64_t a = addressDelta / unit->lu_min_inst_length;
  int64_t l = lineDelta;
  // A line delta outside the window gets an opcode of its own. From there on l is 0 and just the
  // address advance is left to encode.
  if (l != 0 && !dl_lineFits(unit, l)) {
    dwarf_section_put_u8(s, DL_LNS_advance_line);
    dwarf_section_put_sleb128(s, l);
    l = 0;
    if (a == 0) {
      dwarf_section_put_u8(s, DL_LNS_copy);
      return;
    }
  }
  // A step without any advance still has to append a row, which copy does.
  if (l == 0 && a == 0) {
    dwarf_section_put_u8(s, DL_LNS_copy);
    return;
  }
  uint32_t special = dwarf_line_calculate_special_opcode(unit, l, a);
  if (special != 0) {
    dwarf_section_put_u8(s, special);
    return;
  }
  // DW_LNS_const_add_pc advances by 12 in one byte without appending a row. For l = 2 and a = 15
  // no single opcode fits; the remainder 3 gives 27 + 60 = 87, so the step takes two bytes.
  if (a >= DL_CONST_ADD_PC && a < 2 * DL_CONST_ADD_PC) {
    uint32_t s2 = dwarf_line_calculate_special_opcode(unit, l, a - DL_CONST_ADD_PC);
    if (s2 != 0) {
      dwarf_section_put_u8(s, DL_LNS_const_add_pc);
      dwarf_section_put_u8(s, s2);
      return;
    }
  }
  dwarf_section_put_u8(s, DL_LNS_advance_pc);
  dwarf_section_put_uleb128(s, a);
  // The address is already advanced, so the last opcode carries the line delta alone. For l = 2
  // and a = 30 that is advance_pc 30 followed by special opcode 27.
  dwarf_section_put_u8(s, l == 0 ? (uint32_t)DL_LNS_copy : dwarf_line_calculate_special_opcode(unit, l, 0));
}

void dwarf_line_end_sequence(DwarfLineUnitInfo *unit) {
  dl_checkUnit(unit);
  dwarf_line_check_current_state(DWARF_LINE_PROGRAM);
  DwarfSection *s = &dwarf_line.section;
  dwarf_section_put_u8(s, DL_LNS_advance_pc);
  // The operand counts minimum instruction lengths, so the sequence ends one such unit past the
  // address of the last row.
  dwarf_section_put_uleb128(s, 1);
  dwarf_section_put_u8(s, 0);
  dwarf_section_put_uleb128(s, 1);
  dwarf_section_put_u8(s, DL_LNE_end_sequence);
}

// Writes no bytes: the end of the program is known from the unit length, which the next call
// patches.
void dwarf_line_finish_statement_program(void) { dwarf_line_check_and_set_next_state(DWARF_LINE_PROGRAM_END); }

uint64_t dwarf_line_finish_compile_unit_information(DwarfLineUnitInfo *unit) {
  dl_checkUnit(unit);
  dwarf_line_check_and_set_next_state(DWARF_LINE_UNIT_END);
  DwarfSection *s = &dwarf_line.section;
  // The length field does not count its own 4 bytes: a unit of 100 bytes stores 96.
  uint64_t length = dwarf_section_size(s) - unit->lu_start - 4;
  dwarf_section_put_value_at(s, dwarf_scale_down_offset(length), 4, unit->lu_start);
  // Read before the record is freed, since lu_start lives in it.
  uint64_t start = dwarf_scale_down_offset(unit->lu_start);
  free(unit);
  // With the pointer cleared, a later call that passes the old record fails dl_checkUnit until
  // another unit is started.
  dwarf_line.unit = nullptr;
  return start;
}
