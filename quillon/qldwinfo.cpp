// The .debug_info writer (see qldwinfo.h).
#include "qldwinfo.h"

#include <cstdlib>

#include "freecache.h"
#include "hash.h"
#include "lists.h"
#include "osdep.h"
#include "qldwarf.h"
#include "qldwloc.h"
#include "qldwsmall.h"
#include "qlmodel.h"
#include "qlsdb.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

DwarfInfoState dwarf_info;

enum { DI_TYPE_BUCKETS = 128, DI_OP_addr = 0x03, DI_OP_plus_uconst = 0x23 };
enum { DI_MAX_BYTE = 0xFF, DI_MAX_HALF = 0xFFFF };

static void di_destroyUnit(DwarfCompileUnitInfo *u);

void dwarf_info_reset(void) {
  dwarf_section_release(&dwarf_info.section);
  if (dwarf_info.unit != nullptr) di_destroyUnit(dwarf_info.unit);
  dwarf_info.unit = nullptr;
}

void dwarf_info_init(void) { dwarf_section_init(&dwarf_info.section, DWARF_INFO_INITIAL_SIZE, DWARF_INFO_THRESHOLD); }

void dwarf_info_get_contents(uint8_t **start, uint64_t *size) { dwarf_section_get_contents(&dwarf_info.section, start, size); }

/* ---- Units ---- */

static DwarfSection *di_sec(void) { return &dwarf_info.section; }

static uint64_t di_unitOffset(const DwarfCompileUnitInfo *u) { return dwarf_section_size(di_sec()) - u->cu_start; }

DwarfCompileUnitInfo *dwarf_info_start_compile_unit(uint16_t version, uint64_t abbrevOffset, uint8_t addrSize) {
  /* The open unit's tables and holes belong to it: finish it first. */
  if (dwarf_info.unit != nullptr) dwarf_internal_error();
  DwarfSection *s = di_sec();
  dwarf_section_ensure_initalisation_and_enough_memory(s);
  DwarfCompileUnitInfo *u = (DwarfCompileUnitInfo *)mem_alloc(sizeof *u);
  u->cu_start = dwarf_section_size(s);
  u->cu_address_size = addrSize;
  u->cu_type_entries = hash_new(DI_TYPE_BUCKETS, hash_string, hash_stringCompare);
  u->cu_missing_references = hash_new(DI_TYPE_BUCKETS, hash_string, hash_stringCompare);
  dwarf_section_reserve(s, 4);
  dwarf_section_put_u16(s, version);
  dwarf_section_put_u32(s, abbrevOffset);
  dwarf_section_put_u8(s, addrSize);
  dwarf_info.unit = u;
  return u;
}

static int di_destroyHoles(void *, void *, void *value) {
  vec_destroy((Vector *)value);
  return 0;
}

static void dwarf_info_destroy_type_entry_hash(DwarfCompileUnitInfo *u) {
  hash_destroy(u->cu_type_entries);
  u->cu_type_entries = nullptr;
}

static void dwarf_info_destroy_missing_types_references_hash(DwarfCompileUnitInfo *u) {
  hash_walk(u->cu_missing_references, nullptr, di_destroyHoles);
  hash_destroy(u->cu_missing_references);
  u->cu_missing_references = nullptr;
}

static void di_destroyUnit(DwarfCompileUnitInfo *u) {
  dwarf_info_destroy_type_entry_hash(u);
  dwarf_info_destroy_missing_types_references_hash(u);
  free(u);
}

static void di_checkUnit(const DwarfCompileUnitInfo *u) {
  if (u == nullptr || u != dwarf_info.unit) dwarf_internal_error();
}

uint64_t dwarf_info_finish_compile_unit(DwarfCompileUnitInfo *unit) {
  di_checkUnit(unit);
  DwarfSection *s = di_sec();
  uint64_t length = dwarf_scale_down_offset(dwarf_section_size(s) - unit->cu_start - 4);
  dwarf_section_put_value_at(s, length, 4, unit->cu_start);
  di_destroyUnit(unit);
  dwarf_info.unit = nullptr;
  return length;
}

uint64_t dwarf_info_compile_unit_offset(const DwarfCompileUnitInfo *unit) { return dwarf_scale_down_offset(unit->cu_start); }

uint64_t dwarf_info_entry_offset(const DwarfInfoEntry *entry) { return dwarf_scale_down_offset(entry->ie_unit_offset); }

/* ---- Entries and type references ---- */

static DwarfInfoEntry *dwarf_info_start_entry_creation(DwarfCompileUnitInfo *unit, uint64_t code) {
  di_checkUnit(unit);
  dwarf_section_ensure_initalisation_and_enough_memory(di_sec());
  DwarfInfoEntry *e = (DwarfInfoEntry *)mem_alloc(sizeof *e);
  e->ie_unit = unit;
  e->ie_unit_offset = di_unitOffset(unit);
  e->sibling_field_unit_offset = DWARF_INFO_INVALID_SIBLING_FIELD_OFFSET;
  dwarf_section_put_uleb128(di_sec(), code);
  return e;
}

static void di_sibling(DwarfInfoEntry *e) {
  e->sibling_field_unit_offset = di_unitOffset(e->ie_unit);
  dwarf_section_reserve(di_sec(), 4);
}

static void dwarf_info_type_entry_hash_insert(DwarfCompileUnitInfo *u, const char *typeId, uint64_t offset) {
  DB_ASSERT(NULL != typeId);
  if (typeId == nullptr) dwarf_internal_error();
  if (hash_haskey(u->cu_type_entries, typeId)) dwarf_internal_error();
  if (!hash_insert(u->cu_type_entries, stringcache_add(typeId), (const void *)(uintptr_t)offset)) dwarf_internal_error();
}

static void dwarf_info_resolve_references_to_type(DwarfCompileUnitInfo *u, const char *typeId, uint64_t offset) {
  Vector *holes = (Vector *)hash_lookup(u->cu_missing_references, typeId);
  if (holes == nullptr) return;
  for (uint32_t i = 0; i < vec_size(holes); i++) {
    uint64_t hole = (uint64_t)(uintptr_t)vec_elementAt(holes, i);
    dwarf_section_put_value_at(di_sec(), dwarf_scale_down_offset(offset), 4, u->cu_start + hole);
  }
  if (hash_remove(u->cu_missing_references, typeId) != holes) dwarf_internal_error();
  vec_destroy(holes);
}

/* Registers the entry as the type typeId and fills the holes waiting for it. */
static void di_register(DwarfInfoEntry *e, const char *typeId) {
  dwarf_info_type_entry_hash_insert(e->ie_unit, typeId, e->ie_unit_offset);
  dwarf_info_resolve_references_to_type(e->ie_unit, typeId, e->ie_unit_offset);
}

static void dwarf_info_missing_types_references_hash_insert(DwarfCompileUnitInfo *u, const char *typeId,
                                                             uint64_t hole) {
  Vector *holes = (Vector *)hash_lookup(u->cu_missing_references, typeId);
  if (holes == nullptr) {
    holes = vec_new();
    if (!hash_insert(u->cu_missing_references, stringcache_add(typeId), holes)) dwarf_internal_error();
  }
  vec_add(holes, (const void *)(uintptr_t)hole);
}

static uint64_t dwarf_info_find_type_offset_or_record_reference(DwarfCompileUnitInfo *u, const char *typeId) {
  DB_ASSERT(NULL != typeId);
  if (typeId == nullptr) dwarf_internal_error();
  if (hash_haskey(u->cu_type_entries, typeId)) return (uint64_t)(uintptr_t)hash_lookup(u->cu_type_entries, typeId);
  dwarf_info_missing_types_references_hash_insert(u, typeId, di_unitOffset(u));
  return 0;
}

static void di_ref(DwarfCompileUnitInfo *u, const char *typeId) {
  uint64_t offset = dwarf_info_find_type_offset_or_record_reference(u, typeId);
  dwarf_section_put_u32(di_sec(), dwarf_scale_down_offset(offset));
}

static void di_byte(uint64_t v) {
  if (v > DI_MAX_BYTE) dwarf_internal_error();
  dwarf_section_put_u8(di_sec(), v);
}

/* A file number (1 byte) and a line number (2 bytes), within their fields. */
static void di_fileLine(uint64_t file, uint64_t line) {
  di_byte(file);
  if (line > DI_MAX_HALF) dwarf_internal_error();
  dwarf_section_put_u16(di_sec(), line);
}

static void di_address(const DwarfCompileUnitInfo *u, uint64_t a) {
  if (dwarf_section_put_value(di_sec(), a, u->cu_address_size) != u->cu_address_size) dwarf_internal_error();
}

/* low_pc and high_pc of a range: its first address and the one past its last. */
static void di_lowHigh(const DwarfCompileUnitInfo *u, const DiscreteRange *r) {
  if (r == nullptr) dwarf_internal_error();
  di_address(u, r->lo);
  di_address(u, (uint64_t)r->hi + 1);
}

static void di_rangesOffset(const DiscreteRange *ranges) { dwarf_section_put_u32(di_sec(), dwarf_ranges_add_list(ranges)); }

/* The program-counter values of a subprogram or lexical block from its ranges. */
static void di_scopePc(const DwarfCompileUnitInfo *u, const DiscreteRange *ranges, uint32_t nRanges) {
  int mode = dwarf_settings.useRanges;
  if (mode == DWARF_USE_NEVER || (mode == DWARF_USE_AUTO && nRanges == 1))
    di_lowHigh(u, ranges);
  else
    di_rangesOffset(ranges);
}

static uint64_t di_finishLeaf(DwarfInfoEntry *e) {
  uint64_t offset = dwarf_info_entry_offset(e);
  free(e);
  return offset;
}

uint64_t dwarf_info_finish_entry_with_children(DwarfInfoEntry *entry) {
  DwarfCompileUnitInfo *u = entry->ie_unit;
  if (entry->sibling_field_unit_offset == DWARF_INFO_INVALID_SIBLING_FIELD_OFFSET) dwarf_internal_error();
  dwarf_section_put_u8(di_sec(), 0);
  dwarf_section_put_value_at(di_sec(), dwarf_scale_down_offset(di_unitOffset(u)), 4,
                             u->cu_start + entry->sibling_field_unit_offset);
  return entry->ie_unit_offset;
}

/* Finish of an entry that may have children; gives its scaled offset. */
static uint64_t di_finishMaybeChildren(DwarfInfoEntry *e, int hasChildren) {
  if (hasChildren) dwarf_info_finish_entry_with_children(e);
  return di_finishLeaf(e);
}

DwarfInfoEntry *dwarf_info_start_compile_unit_entry(DwarfCompileUnitInfo *unit, uint64_t code, uint64_t stmtList,
                                                    const char *producer, uint16_t language, const char *name,
                                                    uint32_t nRanges, const DiscreteRange *ranges) {
  DB_ASSERT(NULL != producer && NULL != name);
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  DwarfSection *s = di_sec();
  dwarf_section_put_u32(s, stmtList);
  dwarf_section_put_string(s, producer);
  dwarf_section_put_u16(s, language);
  dwarf_section_put_string(s, name);
  if (name == nullptr || !osdep_isAbsPath(name)) {
    char *dir = osdep_absPath("");
    dwarf_section_put_string(s, dir);
    free(dir);
  }
  int mode = dwarf_settings.useRanges;
  if (mode != DWARF_USE_NEVER && nRanges != 0) {
    if (mode == DWARF_USE_AUTO && nRanges == 1)
      di_lowHigh(unit, ranges);
    else
      di_rangesOffset(ranges);
  }
  return e;
}

void dwarf_info_finish_compile_unit_entry(DwarfInfoEntry *entry, int hasChildren) {
  if (hasChildren) dwarf_section_put_u8(di_sec(), 0);
  free(entry);
}

DwarfInfoEntry *dwarf_info_start_subprogram_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                                  const char *returnTypeId, int isExtern, uint64_t file, uint64_t line,
                                                  int hasFrameBase, uint8_t inlineCode, const DiscreteRange *ranges,
                                                  uint32_t nRanges, int hasChildren) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  DwarfSection *s = di_sec();
  if (hasChildren) di_sibling(e);
  dwarf_section_put_string(s, name);
  if (returnTypeId != nullptr) di_ref(unit, returnTypeId);
  if (isExtern) dwarf_section_put_u8(s, 1);
  dwarf_section_put_uleb128(s, file);
  dwarf_section_put_uleb128(s, line);
  if (inlineCode == 0) di_scopePc(unit, ranges, nRanges);
  if (hasFrameBase) {
    dwarf_section_put_u8(s, (uint64_t)unit->cu_address_size + 1);
    dwarf_section_put_u8(s, DI_OP_addr);
    di_address(unit, sdb_frameptr());
  }
  dwarf_section_put_u8(s, inlineCode);
  return e;
}

uint64_t dwarf_info_finish_subprogram_entry(DwarfInfoEntry *entry, int hasChildren) {
  return di_finishMaybeChildren(entry, hasChildren);
}

DwarfInfoEntry *dwarf_info_start_basic_type_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                                  const char *typeId, uint64_t size, uint8_t encoding, int isBitField,
                                                  uint8_t bitOffset) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  DwarfSection *s = di_sec();
  di_register(e, typeId);
  dwarf_section_put_string(s, name);
  dwarf_section_put_u8(s, size);
  dwarf_section_put_u8(s, encoding);
  if (isBitField) {
    dwarf_section_put_u8(s, 1);
    dwarf_section_put_u8(s, bitOffset);
  }
  return e;
}

uint64_t dwarf_info_finish_basic_type_entry(DwarfInfoEntry *entry) { return di_finishLeaf(entry); }

DwarfInfoEntry *dwarf_info_start_qualified_type_entry(DwarfCompileUnitInfo *unit, const uint64_t *codes, uint32_t n,
                                                      const char *typeId, const char *targetId) {
  if (n == 0) dwarf_internal_error();
  DwarfInfoEntry *inner = nullptr;
  for (uint32_t i = n; i-- > 0;) {
    DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, codes[i]);
    if (inner != nullptr) {
      dwarf_section_put_u32(di_sec(), dwarf_info_entry_offset(inner));
      free(inner);
    } else if (targetId != nullptr) {
      di_ref(unit, targetId);
    }
    inner = e;
  }
  di_register(inner, typeId);
  return inner;
}

uint64_t dwarf_info_finish_qualified_type_entry(DwarfInfoEntry *entry) { return di_finishLeaf(entry); }

DwarfInfoEntry *dwarf_info_start_pointer_type_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *typeId,
                                                    const char *targetId, uint64_t size, uint8_t addressClass) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  di_register(e, typeId);
  if (targetId != nullptr) di_ref(unit, targetId);
  dwarf_section_put_u8(di_sec(), size);
  dwarf_section_put_u8(di_sec(), addressClass);
  return e;
}

uint64_t dwarf_info_finish_pointer_type_entry(DwarfInfoEntry *entry) { return di_finishLeaf(entry); }

DwarfInfoEntry *dwarf_info_start_array_type_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *typeId,
                                                  const char *elementId) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  di_sibling(e);
  di_register(e, typeId);
  di_ref(unit, elementId);
  return e;
}

uint64_t dwarf_info_finish_array_type_entry(DwarfInfoEntry *entry) { return di_finishMaybeChildren(entry, 1); }

DwarfInfoEntry *dwarf_info_start_subrange_entry(DwarfCompileUnitInfo *unit, uint64_t code, uint64_t upperBound) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  dwarf_section_put_u32(di_sec(), upperBound);
  return e;
}

void dwarf_info_finish_subrange_entry(DwarfInfoEntry *entry) { free(entry); }

DwarfInfoEntry *dwarf_info_start_subroutine_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *typeId,
                                                  const char *returnTypeId, int hasChildren) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  if (hasChildren) di_sibling(e);
  di_register(e, typeId);
  if (returnTypeId != nullptr) di_ref(unit, returnTypeId);
  return e;
}

uint64_t dwarf_info_finish_subroutine_entry(DwarfInfoEntry *entry, int hasChildren) {
  return di_finishMaybeChildren(entry, hasChildren);
}

DwarfInfoEntry *dwarf_info_start_typedef_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                               uint64_t file, uint64_t line, const char *baseTypeId) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  dwarf_section_put_string(di_sec(), name);
  di_fileLine(file, line);
  if (baseTypeId != nullptr) di_ref(unit, baseTypeId);
  return e;
}

void dwarf_info_finish_typedef_entry(DwarfInfoEntry *entry) { free(entry); }

DwarfInfoEntry *dwarf_info_start_compound_type(DwarfCompileUnitInfo *unit, uint64_t code, int hasChildren,
                                               const char *name, const char *typeId, uint64_t size, uint64_t file,
                                               uint64_t line) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  DwarfSection *s = di_sec();
  if (hasChildren) di_sibling(e);
  di_register(e, typeId);
  if (name != nullptr) dwarf_section_put_string(s, name);
  if (size == 0 || size > 0xFFFFFFFFu)
    dwarf_section_put_u8(s, 1); /* DW_AT_declaration, as its abbreviation has it */
  else if (size < 256)
    dwarf_section_put_u8(s, size);
  else if (size < 65536)
    dwarf_section_put_u16(s, size);
  else
    dwarf_section_put_u32(s, size);
  di_fileLine(file, line);
  return e;
}

void dwarf_info_finish_compound_type_entry(DwarfInfoEntry *entry, int hasChildren) {
  di_finishMaybeChildren(entry, hasChildren);
}

DwarfInfoEntry *dwarf_info_start_member_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                              const char *typeId, uint64_t size, uint64_t bitSize, uint64_t bitOffset,
                                              uint64_t memberOffset, int isUnionField) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  DwarfSection *s = di_sec();
  dwarf_section_put_string(s, name != nullptr ? name : "");
  di_ref(unit, typeId);
  if (bitSize != 0) {
    di_byte(size);
    di_byte(bitSize);
    di_byte(bitOffset);
  }
  if (!isUnionField) {
    uint64_t lengthAt = dwarf_section_size(s);
    dwarf_section_reserve(s, 1);
    dwarf_section_put_u8(s, DI_OP_plus_uconst);
    uint32_t n = dwarf_section_put_uleb128(s, memberOffset);
    dwarf_section_put_u8_at(s, 1 + n, lengthAt);
  }
  return e;
}

void dwarf_info_finish_member_entry(DwarfInfoEntry *entry) { free(entry); }

DwarfInfoEntry *dwarf_info_start_enum_type_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                                 const char *typeId, uint64_t size, uint64_t file, uint64_t line) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  di_sibling(e);
  di_register(e, typeId);
  if (name != nullptr) dwarf_section_put_string(di_sec(), name);
  if (size != 0) di_byte(size);
  di_fileLine(file, line);
  return e;
}

uint64_t dwarf_info_finish_enum_type_entry(DwarfInfoEntry *entry) { return di_finishMaybeChildren(entry, 1); }

DwarfInfoEntry *dwarf_info_start_enumerator_entry(DwarfCompileUnitInfo *unit, uint64_t code, const char *name,
                                                  int64_t value) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  dwarf_section_put_string(di_sec(), name);
  dwarf_section_put_u32(di_sec(), (uint64_t)value);
  return e;
}

void dwarf_info_finish_enumerator_entry(DwarfInfoEntry *entry) { free(entry); }

DwarfInfoEntry *dwarf_info_start_lexical_block(DwarfCompileUnitInfo *unit, uint64_t code, const SdbSymbol *block,
                                               int hasChildren, int isInlined) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  if (hasChildren) di_sibling(e);
  if (!isInlined) {
    const SdbBlock *b = &block->sdb_block;
    if (dwarf_settings.useRanges == DWARF_USE_NEVER && b->bl_nranges > 1) {
      /* The addresses of the block's first and last lines, as they are. */
      uint64_t first = 0, last = 0;
      quil_find_line_address(b->bl_file, b->bl_first_line, b->bl_ranges, &first);
      quil_find_line_address(b->bl_file, b->bl_last_line, b->bl_ranges, &last);
      di_address(unit, first);
      di_address(unit, last);
    } else {
      di_scopePc(unit, b->bl_ranges, b->bl_nranges);
    }
  }
  return e;
}

void dwarf_info_finish_lexical_block(DwarfInfoEntry *entry, int hasChildren) {
  di_finishMaybeChildren(entry, hasChildren);
}

/* The values the three variable forms share. */
static DwarfInfoEntry *dwarf_info_start_variable_entry_single_location_internal(DwarfCompileUnitInfo *unit,
                                                                                uint64_t code, const char *name,
                                                                                uint64_t file, uint64_t line,
                                                                                const char *typeId, int isExtern) {
  DwarfInfoEntry *e = dwarf_info_start_entry_creation(unit, code);
  dwarf_section_put_string(di_sec(), name);
  di_fileLine(file, line);
  di_ref(unit, typeId);
  if (isExtern) dwarf_section_put_u8(di_sec(), 1);
  return e;
}

DwarfInfoEntry *dwarf_info_start_variable_entry_no_location(DwarfCompileUnitInfo *unit, uint64_t code,
                                                            const char *name, uint64_t file, uint64_t line,
                                                            const char *typeId, int isExtern, int isDeclaration) {
  DwarfInfoEntry *e =
      dwarf_info_start_variable_entry_single_location_internal(unit, code, name, file, line, typeId, isExtern);
  if (isDeclaration) dwarf_section_put_u8(di_sec(), 1);
  return e;
}

DwarfInfoEntry *dwarf_info_start_variable_entry_single_location(DwarfCompileUnitInfo *unit, uint64_t code,
                                                                const char *name, uint64_t file, uint64_t line,
                                                                const char *typeId, int isExtern,
                                                                const SdbLocation *location) {
  DwarfInfoEntry *e =
      dwarf_info_start_variable_entry_single_location_internal(unit, code, name, file, line, typeId, isExtern);
  dwarf_loc_put_block2_location(di_sec(), location, unit->cu_address_size);
  return e;
}

DwarfInfoEntry *dwarf_info_start_variable_entry_multiple_locations(DwarfCompileUnitInfo *unit, uint64_t code,
                                                                   const char *name, uint64_t file, uint64_t line,
                                                                   const char *typeId, int isExtern,
                                                                   uint64_t listOffset) {
  DwarfInfoEntry *e =
      dwarf_info_start_variable_entry_single_location_internal(unit, code, name, file, line, typeId, isExtern);
  dwarf_section_put_u32(di_sec(), listOffset);
  return e;
}

uint64_t dwarf_info_finish_variable_entry(DwarfInfoEntry *entry) { return di_finishLeaf(entry); }
