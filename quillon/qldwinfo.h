/*
** qldwinfo: the .debug_info writer: unit headers, one start operation per
** kind of entry and the finishes, and the references between type entries.
**
** Every start writes the entry's abbreviation code (ULEB128) and its values
** in the order of its abbreviation (qldwabbrev); the caller passes the code
** of the shape that matches the arguments.  References are 4-byte unit
** offsets.  A reference to a type entry not yet written is a 4-byte hole;
** starting the type's entry fills every hole of its id, in recording order,
** and a hole whose type is never written stays 0.  An entry with children
** reserves its DW_AT_sibling value; the finish ends the children with a
** zero byte and points the sibling just past it.
**
** The second program-counter value of a compile unit, subprogram or lexical
** block taken from a range is the range's last address plus 1 (DWARF's
** high_pc is the first address past the code); a lexical block under
** "never" with several ranges gives the addresses of its first and last
** lines instead.  Range lists go to .debug_ranges (qldwsmall).
**
** Limits of the one- and two-byte fields are checked, never truncated: a
** file number above 255, a line above 65535, a bit-field member's size, bit
** size or bit offset above 255 and an enumeration size of 256 or more are
** dwarf_internal_error, as are a unit started while another is open, an
** entry of a unit that is not the open one, a type id registered twice and
** any write before dwarf_info_init.  Every patch goes through the checked
** at-offset writes.  The finishes free the records.
**
** Module state: dwarf_info (DwarfInfoState), freed by dwarf_info_reset.
*/
#ifndef ORVIK_QUILLON_QLDWINFO_H
#define ORVIK_QUILLON_QLDWINFO_H

#include <cstdint>

#include "qldwsec.h"

struct DiscreteRange;
struct HashTable;
struct SdbLocation;
struct SdbSymbol;

#define DWARF_INFO_INVALID_SIBLING_FIELD_OFFSET (~(uint64_t)0)

struct DwarfCompileUnitInfo {
  uint64_t cu_start;                 /* section offset of the unit header */
  uint8_t cu_address_size;
  HashTable *cu_type_entries;        /* type id -> unit offset of its entry */
  HashTable *cu_missing_references;  /* type id -> Vector of unit offsets of holes */
};

struct DwarfInfoEntry {
  DwarfCompileUnitInfo *ie_unit;
  uint64_t ie_unit_offset;
  uint64_t sibling_field_unit_offset; /* or DWARF_INFO_INVALID_SIBLING_FIELD_OFFSET */
};

struct DwarfInfoState {
  DwarfSection section;
  DwarfCompileUnitInfo *unit; /* the open unit, or null */
};
extern DwarfInfoState dwarf_info;

void dwarf_info_reset(void);
void dwarf_info_init(void);
void dwarf_info_get_contents(uint8_t **start, uint64_t *size);

DwarfCompileUnitInfo *dwarf_info_start_compile_unit(uint16_t version, uint64_t abbrevOffset, uint8_t addrSize);
/* Patches unit_length, frees the unit and gives unit_length. */
uint64_t dwarf_info_finish_compile_unit(DwarfCompileUnitInfo *unit);
uint64_t dwarf_info_compile_unit_offset(const DwarfCompileUnitInfo *unit);
uint64_t dwarf_info_entry_offset(const DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_compile_unit_entry(DwarfCompileUnitInfo *unit, uint64_t code, uint64_t stmtList,
                                                    const char *producer, uint16_t language, const char *name,
                                                    uint32_t nRanges, const DiscreteRange *ranges);
void dwarf_info_finish_compile_unit_entry(DwarfInfoEntry *entry, int hasChildren);

DwarfInfoEntry *dwarf_info_start_subprogram_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                                  const char *returnTypeId, int isExtern, uint64_t file, uint64_t line,
                                                  int hasFrameBase, uint8_t inlineCode, const DiscreteRange *ranges,
                                                  uint32_t nRanges, int hasChildren);
uint64_t dwarf_info_finish_subprogram_entry(DwarfInfoEntry *entry, int hasChildren);

DwarfInfoEntry *dwarf_info_start_basic_type_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                                  const char *typeId, uint64_t size, uint8_t encoding, int isBitField,
                                                  uint8_t bitOffset);
uint64_t dwarf_info_finish_basic_type_entry(DwarfInfoEntry *entry);

/* codes[0 .. n-1]: the qualifiers' abbreviation codes, outermost first. */
DwarfInfoEntry *dwarf_info_start_qualified_type_entry(DwarfCompileUnitInfo *unit, const uint64_t *codes, uint32_t n,
                                                      const char *typeId, const char *targetId);
uint64_t dwarf_info_finish_qualified_type_entry(DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_pointer_type_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *typeId,
                                                    const char *targetId, uint64_t size, uint8_t addressClass);
uint64_t dwarf_info_finish_pointer_type_entry(DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_array_type_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *typeId,
                                                  const char *elementId);
uint64_t dwarf_info_finish_array_type_entry(DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_subrange_entry(DwarfCompileUnitInfo *unit, uint64_t code, uint64_t upperBound);
void dwarf_info_finish_subrange_entry(DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_subroutine_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *typeId,
                                                  const char *returnTypeId, int hasChildren);
uint64_t dwarf_info_finish_subroutine_entry(DwarfInfoEntry *entry, int hasChildren);

DwarfInfoEntry *dwarf_info_start_typedef_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                               uint64_t file, uint64_t line, const char *baseTypeId);
void dwarf_info_finish_typedef_entry(DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_compound_type(DwarfCompileUnitInfo *unit, uint64_t code, int hasChildren,
                                               const char *name, const char *typeId, uint64_t size, uint64_t file,
                                               uint64_t line);
void dwarf_info_finish_compound_type_entry(DwarfInfoEntry *entry, int hasChildren);

DwarfInfoEntry *dwarf_info_start_member_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                              const char *typeId, uint64_t size, uint64_t bitSize, uint64_t bitOffset,
                                              uint64_t memberOffset, int isUnionField);
void dwarf_info_finish_member_entry(DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_enum_type_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                                 const char *typeId, uint64_t size, uint64_t file, uint64_t line);
uint64_t dwarf_info_finish_enum_type_entry(DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_enumerator_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                                  int64_t value);
void dwarf_info_finish_enumerator_entry(DwarfInfoEntry *entry);

DwarfInfoEntry *dwarf_info_start_lexical_block(DwarfCompileUnitInfo *unit, uint64_t code, const SdbSymbol *block,
                                               int hasChildren, int isInlined);
void dwarf_info_finish_lexical_block(DwarfInfoEntry *entry, int hasChildren);

DwarfInfoEntry *dwarf_info_start_variable_entry_no_location(DwarfCompileUnitInfo *unit, uint64_t code,
                                                            const char *name, uint64_t file, uint64_t line,
                                                            const char *typeId, int isExtern, int isDeclaration);
DwarfInfoEntry *dwarf_info_start_variable_entry_single_location(DwarfCompileUnitInfo *unit, uint64_t code,
                                                                const char *name, uint64_t file, uint64_t line,
                                                                const char *typeId, int isExtern,
                                                                const SdbLocation *location);
DwarfInfoEntry *dwarf_info_start_variable_entry_multiple_locations(DwarfCompileUnitInfo *unit, uint64_t code,
                                                                   const char *name, uint64_t file, uint64_t line,
                                                                   const char *typeId, int isExtern,
                                                                   uint64_t listOffset);
uint64_t dwarf_info_finish_variable_entry(DwarfInfoEntry *entry);

/* Ends the children of an entry and patches its sibling; gives the entry's
** unscaled unit offset. */
uint64_t dwarf_info_finish_entry_with_children(DwarfInfoEntry *entry);

#endif
