/*
** qldwabbrev: the one .debug_abbrev table all compile units share, and its
** decoding for the dumps.
**
** Each getter names one kind of entry (DWARF_ABBREV_KINDS) and the optional
** parts of its shape; the shape's key is variant * 256 + kind.  The first
** request of a key takes the next code (from 1, in first-request order) and
** appends the abbreviation: code and tag as ULEB128, the children byte, the
** (attribute, form) pairs as ULEB128 and two zero bytes.  A later request of
** the same key gives the same code and writes nothing.  Forms are those of
** DWARF 2 (data1/data2/data4/udata/block1/block2/ref4/flag/string/addr); the
** only DWARF 3 attribute is DW_AT_ranges.
**
** Program-counter attributes of a compile unit, a subprogram and a lexical
** block follow the ranges mode and the entry's number of ranges: a compile
** unit has none with "never" or no range, low/high pc with "auto" and one
** range, else DW_AT_ranges; a subprogram or lexical block (unless inlined)
** has low/high pc with "never" or with "auto" and one range, else
** DW_AT_ranges.  A structure or union size picks byte_size as data1 (below
** 256), data2 (below 65536), data4 (to 0xFFFFFFFF) or, for 0, the
** declaration flag; a larger size is reported as an error and shaped as a
** declaration.
**
** dwarf_abbrev_init makes the key table and initialises the section; a
** getter before it is dwarf_internal_error.  dwarf_abbrev_finish appends the
** closing zero byte, drops the key table and hands the buffer over.
**
** Decoding reads only the given table bytes, also inside a LEB128 value:
** dwarf_abbrev_locate_entry gives null for code 0, a code the table lacks or
** a table that ends inside an abbreviation; next_attribute gives 1 with the
** next pair, 0 (and 0, 0) at the closing pair, past the table's end and ever
** after.  An index of one unit's table (index_build at the unit's
** abbreviation offset) answers index_locate as locate_entry does from that
** offset, without scanning the table for each entry: it maps the codes of
** the unit's own abbreviations (up to the table's closing 0) to their
** places and leaves any other code to locate_entry.  dwarf_abbrev_dump prints the table on stdout and, when an
** abbreviation runs past the end, a warning on stderr.
**
** Module state: dwarf_abbrev (DwarfAbbrevState), freed by dwarf_abbrev_reset.
*/
#ifndef ORVIK_QUILLON_QLDWABBREV_H
#define ORVIK_QUILLON_QLDWABBREV_H

#include <cstdint>

#include "qldwsec.h"

struct HashTable;

#define DWARF_ABBREV_KINDS(X)              \
  X(DWARF_ABBREV_COMPILE_UNIT, 1)          \
  X(DWARF_ABBREV_SUBPROGRAM, 2)            \
  X(DWARF_ABBREV_SUBROUTINE_TYPE, 3)       \
  X(DWARF_ABBREV_BASIC_TYPE, 4)            \
  X(DWARF_ABBREV_CONST_TYPE, 5)            \
  X(DWARF_ABBREV_VOLATILE_TYPE, 6)         \
  X(DWARF_ABBREV_POINTER_TYPE, 7)          \
  X(DWARF_ABBREV_ARRAY_TYPE, 8)            \
  X(DWARF_ABBREV_SUBRANGE, 9)              \
  X(DWARF_ABBREV_STRUCTURE_TYPE, 10)       \
  X(DWARF_ABBREV_UNION_TYPE, 11)           \
  X(DWARF_ABBREV_MEMBER, 12)               \
  X(DWARF_ABBREV_TYPEDEF, 13)              \
  X(DWARF_ABBREV_VARIABLE, 14)             \
  X(DWARF_ABBREV_PARAMETER, 15)            \
  X(DWARF_ABBREV_ENUM_TYPE, 16)            \
  X(DWARF_ABBREV_ENUMERATOR, 17)           \
  X(DWARF_ABBREV_LEXICAL_BLOCK, 18)

enum {
#define X(name, n) name = n,
  DWARF_ABBREV_KINDS(X)
#undef X
};

#define DWARF_ABBREV_INVALID_ENTRY_INDEX (~(uint64_t)0)

struct DwarfAbbrevState {
  DwarfSection section;
  uint64_t nextCode;  /* [1] */
  HashTable *keys;    /* key -> code */
};
extern DwarfAbbrevState dwarf_abbrev;

void dwarf_abbrev_reset(void);
void dwarf_abbrev_init(void);
void dwarf_abbrev_finish(uint8_t **start, uint64_t *size);

uint64_t dwarf_abbrev_get_compile_unit_entry(int hasChildren, int hasCompDir, uint32_t nRanges);
uint64_t dwarf_abbrev_get_subprogram_entry(int hasChildren, int hasType, int hasFrameBase, int isExtern, int isInlined,
                                           uint32_t nRanges);
uint64_t dwarf_abbrev_get_subroutine_type_entry(int hasChildren, int hasType);
uint64_t dwarf_abbrev_get_basic_type_entry(int isBitField);
uint64_t dwarf_abbrev_get_const_type_entry(int hasType);
uint64_t dwarf_abbrev_get_volatile_type_entry(int hasType);
uint64_t dwarf_abbrev_get_pointer_type_entry(int hasType);
uint64_t dwarf_abbrev_get_array_type_entry(void);
uint64_t dwarf_abbrev_get_subrange_entry(void);
uint64_t dwarf_abbrev_get_structure_type_entry(int hasChildren, int hasName, uint64_t size);
uint64_t dwarf_abbrev_get_union_type_entry(int hasChildren, int hasName, uint64_t size);
uint64_t dwarf_abbrev_get_member_entry(int isBitField, int isUnionField);
uint64_t dwarf_abbrev_get_typedef_entry(int hasType);
uint64_t dwarf_abbrev_get_variable_entry(int isExtern, int isDeclaration, uint32_t nLocations);
uint64_t dwarf_abbrev_get_parameter_entry(uint32_t nLocations);
uint64_t dwarf_abbrev_get_enum_type_entry(int hasName, int hasSize);
uint64_t dwarf_abbrev_get_enumerator_entry(void);
uint64_t dwarf_abbrev_get_lexical_block_entry(int hasChildren, int isInlined, uint32_t nRanges);

struct DwarfAbbrevEntry {
  uint32_t tag;
  uint8_t children;
  const uint8_t *next; /* next attribute pair; null once (0, 0) was read */
  const uint8_t *end;  /* end of the table */
};

/* New entry (free with free(3)) or null. */
DwarfAbbrevEntry *dwarf_abbrev_locate_entry(const uint8_t *start, uint64_t size, uint64_t code);
struct DwarfAbbrevIndex;
DwarfAbbrevIndex *dwarf_abbrev_index_build(const uint8_t *start, uint64_t size);
DwarfAbbrevEntry *dwarf_abbrev_index_locate(const DwarfAbbrevIndex *index, uint64_t code);
void dwarf_abbrev_index_free(DwarfAbbrevIndex *index);
int dwarf_abbrev_entry_next_attribute(DwarfAbbrevEntry *entry, uint64_t *attribute, uint64_t *form);
void dwarf_abbrev_dump(const uint8_t *start, uint64_t size);

#endif
