// The shared .debug_abbrev table and its decoding (see qldwabbrev.h).
#include "qldwabbrev.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "qldwarf.h"
#include "zeldebug.h"

// Builds a DWARF abbreviation table and reads such tables back. On the writing side each getter
// assembles a DaShape, packs the choices that shaped it into a variant number and hands both to
// da_code, which appends the entry once and returns the same code for later requests. The section,
// the key table and the next code live in this one global, so dwarf_abbrev_init must run before a
// getter and dwarf_abbrev_finish closes the table. The decoding side works on plain byte ranges
// and does not touch that global: entries are found by scan or through an index, then their
// attributes are stepped through or dumped.
DwarfAbbrevState dwarf_abbrev;

// Tags, attributes and forms below carry the numbers of the DWARF standard and go into the section
// as they are, so they cannot be renumbered.
enum {
  DA_TAG_array_type = 0x01, DA_TAG_enumeration_type = 0x04, DA_TAG_formal_parameter = 0x05,
  DA_TAG_lexical_block = 0x0b, DA_TAG_member = 0x0d, DA_TAG_pointer_type = 0x0f, DA_TAG_compile_unit = 0x11,
  DA_TAG_structure_type = 0x13, DA_TAG_subroutine_type = 0x15, DA_TAG_typedef = 0x16, DA_TAG_union_type = 0x17,
  DA_TAG_subrange_type = 0x21, DA_TAG_base_type = 0x24, DA_TAG_const_type = 0x26, DA_TAG_enumerator = 0x28,
  DA_TAG_subprogram = 0x2e, DA_TAG_variable = 0x34, DA_TAG_volatile_type = 0x35,
};
enum {
  DA_AT_sibling = 0x01, DA_AT_location = 0x02, DA_AT_name = 0x03, DA_AT_byte_size = 0x0b, DA_AT_bit_offset = 0x0c,
  DA_AT_bit_size = 0x0d, DA_AT_stmt_list = 0x10, DA_AT_low_pc = 0x11, DA_AT_high_pc = 0x12, DA_AT_language = 0x13,
  DA_AT_comp_dir = 0x1b, DA_AT_const_value = 0x1c, DA_AT_inline = 0x20, DA_AT_producer = 0x25,
  DA_AT_upper_bound = 0x2f, DA_AT_address_class = 0x33, DA_AT_data_member_location = 0x38, DA_AT_decl_file = 0x3a,
  DA_AT_decl_line = 0x3b, DA_AT_declaration = 0x3c, DA_AT_encoding = 0x3e, DA_AT_external = 0x3f,
  DA_AT_frame_base = 0x40, DA_AT_type = 0x49, DA_AT_ranges = 0x55,
};
enum {
  DA_FORM_addr = 0x01, DA_FORM_block2 = 0x03, DA_FORM_data2 = 0x05, DA_FORM_data4 = 0x06, DA_FORM_string = 0x08,
  DA_FORM_block1 = 0x0a, DA_FORM_data1 = 0x0b, DA_FORM_flag = 0x0c, DA_FORM_udata = 0x0f, DA_FORM_ref4 = 0x13,
};

// The longest shape built here is a subprogram with ten pairs (sibling, name, type, external,
// file, line, two pc bounds, frame base, inline), which leaves room under DA_MAX_PAIRS.
enum { DA_KEY_BUCKETS = 19, DA_MAX_PAIRS = 16 };

// Keys are integers carried in the pointer itself, never addresses. The low byte is the kind part
// of the key, so all variants of one kind hash alike and da_keyCompare tells them apart.
static uint32_t da_keyHash(const void *key) { return (uint32_t)(uintptr_t)key & 0xFF; }
static int da_keyCompare(const void *a, const void *b) {
  uintptr_t x = (uintptr_t)a, y = (uintptr_t)b;
  return x < y ? -1 : (x > y ? 1 : 0);
}

// Codes restart at 1 because the key table that remembered the old ones is gone. Clearing the
// pointer keeps a second reset from destroying the table twice and lets dwarf_abbrev_init create a
// new one.
void dwarf_abbrev_reset(void) {
  dwarf_section_release(&dwarf_abbrev.section);
  if (dwarf_abbrev.keys != nullptr) hash_destroy(dwarf_abbrev.keys);
  dwarf_abbrev.keys = nullptr;
  dwarf_abbrev.nextCode = 1;
}

void dwarf_abbrev_init(void) {
  dwarf_section_init(&dwarf_abbrev.section, DWARF_ABBREV_INITIAL_SIZE, DWARF_ABBREV_THRESHOLD);
  // The counter is set back only together with a new key table. Restarting it while old keys
  // survive would give two shapes the same code.
  if (dwarf_abbrev.keys == nullptr) {
    dwarf_abbrev.keys = hash_new(DA_KEY_BUCKETS, da_keyHash, da_keyCompare);
    dwarf_abbrev.nextCode = 1;
  }
}

void dwarf_abbrev_finish(uint8_t **start, uint64_t *size) {
  dwarf_section_ensure_initalisation_and_enough_memory(&dwarf_abbrev.section);
  // A code of 0 marks the end of the abbreviations.
  dwarf_section_put_u8(&dwarf_abbrev.section, 0);
  // With the key table gone, a getter called after this ends in dwarf_internal_error until
  // dwarf_abbrev_init has run again.
  if (dwarf_abbrev.keys != nullptr) hash_destroy(dwarf_abbrev.keys);
  dwarf_abbrev.keys = nullptr;
  dwarf_section_get_contents(&dwarf_abbrev.section, start, size);
}

/* ---- Writing ---- */

/* The attribute list of one shape while it is put together. */
struct DaShape {
  uint32_t n;
  uint16_t pairs[DA_MAX_PAIRS][2];
};

// Pairs keep the order in which they are added, and that is the order in which the values of a
// debugging entry using the shape have to be written.
static void da_add(DaShape *s, uint16_t attribute, uint16_t form) {
  DB_ASSERT(s->n < DA_MAX_PAIRS);
  // Repeats the assertion as a plain test, so that the array bound holds even where DB_ASSERT
  // expands to nothing.
  if (s->n >= DA_MAX_PAIRS) dwarf_internal_error();
  s->pairs[s->n][0] = attribute;
  s->pairs[s->n][1] = form;
  s->n++;
}

/* The code of the shape with this kind and variant, appended on its first request. */
static uint64_t da_code(uint32_t kind, uint32_t variant, uint32_t tag, int children, const DaShape *s) {
  // The getters pass hasChildren straight through, so it has to be exactly 0 or 1 and not just any
  // nonzero value.
  DB_ASSERT(children == 0 || children == 1);
  if (dwarf_abbrev.keys == nullptr) dwarf_internal_error();
  // The kind sits in the low byte and the variant above it: variant 3 gives 768 + kind. The shape
  // itself is not part of the key, so every choice that changes the attribute list must also
  // change the variant; otherwise a caller would get the code of a different layout.
  uint32_t key = variant * 256 + kind;
  const void *k = (const void *)(uintptr_t)key;
  void *found = hash_lookup(dwarf_abbrev.keys, k);
  // The code is stored as the pointer value. That works because codes start at 1, so a null result
  // can only mean that the key is new. On a hit the shape is ignored and nothing is written.
  if (found != nullptr) return (uint64_t)(uintptr_t)found;
  uint64_t code = dwarf_abbrev.nextCode++;
  DB_ASSERT(code != 0 && code != DWARF_ABBREV_INVALID_ENTRY_INDEX);
  if (!hash_insert(dwarf_abbrev.keys, k, (const void *)(uintptr_t)code)) dwarf_internal_error();
  DwarfSection *sec = &dwarf_abbrev.section;
  dwarf_section_ensure_initalisation_and_enough_memory(sec);
  dwarf_section_put_uleb128(sec, code);
  dwarf_section_put_uleb128(sec, tag);
  dwarf_section_put_u8(sec, children ? 1 : 0);
  for (uint32_t i = 0; i < s->n; i++) {
    dwarf_section_put_uleb128(sec, s->pairs[i][0]);
    dwarf_section_put_uleb128(sec, s->pairs[i][1]);
  }
  // A pair of zeros, attribute and form, closes the attribute list; the readers below stop on it.
  dwarf_section_put_u8(sec, 0);
  dwarf_section_put_u8(sec, 0);
  return code;
}

enum { DA_PC_NONE, DA_PC_LOW_HIGH, DA_PC_RANGES };

// A unit may go without addresses: it gets none when ranges are switched off or when it has no
// range. In automatic mode one range becomes a low/high pair and two or more become a range list;
// in the remaining mode even a single range uses the list.
static int da_unitPc(uint32_t nRanges) {
  int mode = dwarf_settings.useRanges;
  if (mode == DWARF_USE_NEVER || nRanges == 0) return DA_PC_NONE;
  return (mode == DWARF_USE_AUTO && nRanges == 1) ? DA_PC_LOW_HIGH : DA_PC_RANGES;
}

// Unlike a unit, a scope always gets an address form, so switching ranges off falls back to
// low/high instead of nothing. Callers skip this function for inlined scopes, which is why at
// least one range is required.
static int da_scopePc(uint32_t nRanges) {
  DB_ASSERT(nRanges >= 1);
  int mode = dwarf_settings.useRanges;
  if (mode == DWARF_USE_NEVER || (mode == DWARF_USE_AUTO && nRanges == 1)) return DA_PC_LOW_HIGH;
  return DA_PC_RANGES;
}

// DA_PC_NONE adds nothing. The high bound uses the address form, so it is written as an address
// and not as a length.
static void da_addPc(DaShape *s, int pc) {
  if (pc == DA_PC_LOW_HIGH) {
    da_add(s, DA_AT_low_pc, DA_FORM_addr);
    da_add(s, DA_AT_high_pc, DA_FORM_addr);
  } else if (pc == DA_PC_RANGES) {
    da_add(s, DA_AT_ranges, DA_FORM_data4);
  }
}

uint64_t dwarf_abbrev_get_compile_unit_entry(int hasChildren, int hasCompDir, uint32_t nRanges) {
  DaShape s{};
  int pc = da_unitPc(nRanges);
  da_add(&s, DA_AT_stmt_list, DA_FORM_data4);
  da_add(&s, DA_AT_producer, DA_FORM_string);
  da_add(&s, DA_AT_language, DA_FORM_data2);
  da_add(&s, DA_AT_name, DA_FORM_string);
  if (hasCompDir) da_add(&s, DA_AT_comp_dir, DA_FORM_string);
  da_addPc(&s, pc);
  // Children and directory fill bits 0 and 1, and the address form adds 0, 4 or 12, so the groups
  // 0-3, 4-7 and 12-15 never overlap. A unit with children, a directory and a low/high pair gets 3
  // + 12 = 15.
  uint32_t variant = (hasChildren ? 1 : 0) | (hasCompDir ? 2 : 0);
  variant += pc == DA_PC_RANGES ? 4 : (pc == DA_PC_LOW_HIGH ? 12 : 0);
  return da_code(DWARF_ABBREV_COMPILE_UNIT, variant, DA_TAG_compile_unit, hasChildren, &s);
}

uint64_t dwarf_abbrev_get_subprogram_entry(int hasChildren, int hasType, int hasFrameBase, int isExtern, int isInlined,
                                           uint32_t nRanges) {
  DaShape s{};
  int pc = isInlined ? DA_PC_NONE : da_scopePc(nRanges);
  // The sibling reference lets a reader jump over the children, so it is present only when there
  // are some.
  if (hasChildren) da_add(&s, DA_AT_sibling, DA_FORM_ref4);
  da_add(&s, DA_AT_name, DA_FORM_string);
  if (hasType) da_add(&s, DA_AT_type, DA_FORM_ref4);
  if (isExtern) da_add(&s, DA_AT_external, DA_FORM_flag);
  da_add(&s, DA_AT_decl_file, DA_FORM_udata);
  da_add(&s, DA_AT_decl_line, DA_FORM_udata);
  da_addPc(&s, pc);
  if (hasFrameBase) da_add(&s, DA_AT_frame_base, DA_FORM_block1);
  da_add(&s, DA_AT_inline, DA_FORM_data1);
  // isInlined needs no bit of its own, since it shows only as the missing address form. A function
  // with children, a return type and a low/high pair gets 1 + 2 + 16 = 19.
  uint32_t variant = (hasChildren ? 1 : 0) | (hasType ? 2 : 0) | (hasFrameBase ? 4 : 0) | (isExtern ? 8 : 0);
  variant += pc == DA_PC_LOW_HIGH ? 16 : (pc == DA_PC_RANGES ? 32 : 0);
  return da_code(DWARF_ABBREV_SUBPROGRAM, variant, DA_TAG_subprogram, hasChildren, &s);
}

uint64_t dwarf_abbrev_get_subroutine_type_entry(int hasChildren, int hasType) {
  DaShape s{};
  if (hasChildren) da_add(&s, DA_AT_sibling, DA_FORM_ref4);
  if (hasType) da_add(&s, DA_AT_type, DA_FORM_ref4);
  uint32_t variant = (hasChildren ? 1 : 0) | (hasType ? 2 : 0);
  return da_code(DWARF_ABBREV_SUBROUTINE_TYPE, variant, DA_TAG_subroutine_type, hasChildren, &s);
}

uint64_t dwarf_abbrev_get_basic_type_entry(int isBitField) {
  DaShape s{};
  da_add(&s, DA_AT_name, DA_FORM_string);
  da_add(&s, DA_AT_byte_size, DA_FORM_data1);
  da_add(&s, DA_AT_encoding, DA_FORM_data1);
  if (isBitField) {
    da_add(&s, DA_AT_bit_size, DA_FORM_data1);
    da_add(&s, DA_AT_bit_offset, DA_FORM_data1);
  }
  return da_code(DWARF_ABBREV_BASIC_TYPE, isBitField ? 1 : 0, DA_TAG_base_type, 0, &s);
}

/* A const or volatile qualifier: only the type it qualifies. */
static uint64_t da_qualifier(uint32_t kind, uint32_t tag, int hasType) {
  DaShape s{};
  // Without a type attribute the qualifier applies to void, as in const void.
  if (hasType) da_add(&s, DA_AT_type, DA_FORM_ref4);
  return da_code(kind, hasType ? 1 : 0, tag, 0, &s);
}

uint64_t dwarf_abbrev_get_const_type_entry(int hasType) {
  return da_qualifier(DWARF_ABBREV_CONST_TYPE, DA_TAG_const_type, hasType);
}

uint64_t dwarf_abbrev_get_volatile_type_entry(int hasType) {
  return da_qualifier(DWARF_ABBREV_VOLATILE_TYPE, DA_TAG_volatile_type, hasType);
}

uint64_t dwarf_abbrev_get_pointer_type_entry(int hasType) {
  DaShape s{};
  if (hasType) da_add(&s, DA_AT_type, DA_FORM_ref4);
  da_add(&s, DA_AT_byte_size, DA_FORM_data1);
  da_add(&s, DA_AT_address_class, DA_FORM_data1);
  return da_code(DWARF_ABBREV_POINTER_TYPE, hasType ? 1 : 0, DA_TAG_pointer_type, 0, &s);
}

// An array has a single layout, so variant 0 suffices. It is always marked as having children,
// because its bounds are held by subrange entries below it.
uint64_t dwarf_abbrev_get_array_type_entry(void) {
  DaShape s{};
  da_add(&s, DA_AT_sibling, DA_FORM_ref4);
  da_add(&s, DA_AT_type, DA_FORM_ref4);
  return da_code(DWARF_ABBREV_ARRAY_TYPE, 0, DA_TAG_array_type, 1, &s);
}

uint64_t dwarf_abbrev_get_subrange_entry(void) {
  DaShape s{};
  da_add(&s, DA_AT_upper_bound, DA_FORM_data4);
  return da_code(DWARF_ABBREV_SUBRANGE, 0, DA_TAG_subrange_type, 0, &s);
}

/* The attributes of a structure or union; the result is the size class
   (bytes of the size field, 0 for a declaration). */
static uint32_t dwarf_abbrev_put_compound_attributes(DaShape *s, int hasChildren, int hasName, uint64_t size) {
  uint32_t sizeClass;
  // The class is the narrowest field that holds the size: 255 takes one byte, 256 and 65535 take
  // two, 65536 takes four. A size above 32 bits raises an alert and, if that returns, is treated
  // like size 0.
  if (size == 0) {
    sizeClass = 0;
  } else if (size < 256) {
    sizeClass = 1;
  } else if (size < 65536) {
    sizeClass = 2;
  } else if (size <= 0xFFFFFFFFu) {
    sizeClass = 4;
  } else {
    alert_typedText("E", "DWARF: cannot encode structure/union size > %lu", 4294967295UL);
    sizeClass = 0;
  }
  if (hasChildren) da_add(s, DA_AT_sibling, DA_FORM_ref4);
  if (hasName) da_add(s, DA_AT_name, DA_FORM_string);
  switch (sizeClass) {
  case 1: da_add(s, DA_AT_byte_size, DA_FORM_data1); break;
  case 2: da_add(s, DA_AT_byte_size, DA_FORM_data2); break;
  case 4: da_add(s, DA_AT_byte_size, DA_FORM_data4); break;
  // Class 0 has no size to store, so the entry is flagged as a declaration instead.
  default: da_add(s, DA_AT_declaration, DA_FORM_flag); break;
  }
  // These fixed forms hold file numbers up to 255 and line numbers up to 65535, while subprograms
  // use the variable-length udata form for both.
  da_add(s, DA_AT_decl_file, DA_FORM_data1);
  da_add(s, DA_AT_decl_line, DA_FORM_data2);
  return sizeClass;
}

static uint64_t da_compound(uint32_t kind, uint32_t tag, int hasChildren, int hasName, uint64_t size) {
  DaShape s{};
  uint32_t variant = dwarf_abbrev_put_compound_attributes(&s, hasChildren, hasName, size);
  // The size class is 0, 1, 2 or 4 and stays below 16, so adding 16 and 32 cannot collide with it.
  // A named structure of 300 bytes with members gets 2 + 32 + 16 = 50.
  variant += (hasName ? 32 : 0) + (hasChildren ? 16 : 0);
  return da_code(kind, variant, tag, hasChildren, &s);
}

uint64_t dwarf_abbrev_get_structure_type_entry(int hasChildren, int hasName, uint64_t size) {
  return da_compound(DWARF_ABBREV_STRUCTURE_TYPE, DA_TAG_structure_type, hasChildren, hasName, size);
}

uint64_t dwarf_abbrev_get_union_type_entry(int hasChildren, int hasName, uint64_t size) {
  return da_compound(DWARF_ABBREV_UNION_TYPE, DA_TAG_union_type, hasChildren, hasName, size);
}

uint64_t dwarf_abbrev_get_member_entry(int isBitField, int isUnionField) {
  DaShape s{};
  da_add(&s, DA_AT_name, DA_FORM_string);
  da_add(&s, DA_AT_type, DA_FORM_ref4);
  if (isBitField) {
    da_add(&s, DA_AT_byte_size, DA_FORM_data1);
    da_add(&s, DA_AT_bit_size, DA_FORM_data1);
    da_add(&s, DA_AT_bit_offset, DA_FORM_data1);
  }
  // Union members all start at offset 0, so they carry no location; the variant's second bit keeps
  // the two layouts apart.
  if (!isUnionField) da_add(&s, DA_AT_data_member_location, DA_FORM_block1);
  uint32_t variant = (isBitField ? 1 : 0) | (isUnionField ? 2 : 0);
  return da_code(DWARF_ABBREV_MEMBER, variant, DA_TAG_member, 0, &s);
}

uint64_t dwarf_abbrev_get_typedef_entry(int hasType) {
  DaShape s{};
  da_add(&s, DA_AT_name, DA_FORM_string);
  da_add(&s, DA_AT_decl_file, DA_FORM_data1);
  da_add(&s, DA_AT_decl_line, DA_FORM_data2);
  if (hasType) da_add(&s, DA_AT_type, DA_FORM_ref4);
  return da_code(DWARF_ABBREV_TYPEDEF, hasType ? 1 : 0, DA_TAG_typedef, 0, &s);
}

/* The attributes of a variable or parameter: one location is an expression
   block, several a list in .debug_loc. */
static void dwarf_abbrev_put_variable_attributes(DaShape *s, int isExtern, int isDeclaration, uint32_t nLocations) {
  da_add(s, DA_AT_name, DA_FORM_string);
  da_add(s, DA_AT_decl_file, DA_FORM_data1);
  da_add(s, DA_AT_decl_line, DA_FORM_data2);
  da_add(s, DA_AT_type, DA_FORM_ref4);
  if (isExtern) da_add(s, DA_AT_external, DA_FORM_flag);
  if (isDeclaration) da_add(s, DA_AT_declaration, DA_FORM_flag);
  // With no location the attribute is left out altogether, which makes three layouts that the
  // callers' variants must tell apart.
  if (nLocations == 1)
    da_add(s, DA_AT_location, DA_FORM_block2);
  else if (nLocations > 1)
    da_add(s, DA_AT_location, DA_FORM_data4);
}

uint64_t dwarf_abbrev_get_variable_entry(int isExtern, int isDeclaration, uint32_t nLocations) {
  DaShape s{};
  dwarf_abbrev_put_variable_attributes(&s, isExtern, isDeclaration, nLocations);
  uint32_t variant = (isExtern ? 1 : 0) | (isDeclaration ? 8 : 0);
  // One location adds nothing, a list adds 2 and none adds 4. An external declaration without a
  // location gets 1 + 8 + 4 = 13.
  variant |= nLocations > 1 ? 2 : (nLocations == 0 ? 4 : 0);
  return da_code(DWARF_ABBREV_VARIABLE, variant, DA_TAG_variable, 0, &s);
}

uint64_t dwarf_abbrev_get_parameter_entry(uint32_t nLocations) {
  DaShape s{};
  dwarf_abbrev_put_variable_attributes(&s, 0, 0, nLocations);
  uint32_t variant = nLocations > 1 ? 1 : (nLocations == 0 ? 2 : 0);
  return da_code(DWARF_ABBREV_PARAMETER, variant, DA_TAG_formal_parameter, 0, &s);
}

// Children are fixed at 1 because the enumerators follow as child entries, so the sibling
// reference is unconditional too.
uint64_t dwarf_abbrev_get_enum_type_entry(int hasName, int hasSize) {
  DaShape s{};
  da_add(&s, DA_AT_sibling, DA_FORM_ref4);
  if (hasName) da_add(&s, DA_AT_name, DA_FORM_string);
  if (hasSize) da_add(&s, DA_AT_byte_size, DA_FORM_data1);
  da_add(&s, DA_AT_decl_file, DA_FORM_data1);
  da_add(&s, DA_AT_decl_line, DA_FORM_data2);
  uint32_t variant = (hasName ? 1 : 0) | (hasSize ? 2 : 0);
  return da_code(DWARF_ABBREV_ENUM_TYPE, variant, DA_TAG_enumeration_type, 1, &s);
}

uint64_t dwarf_abbrev_get_enumerator_entry(void) {
  DaShape s{};
  da_add(&s, DA_AT_name, DA_FORM_string);
  da_add(&s, DA_AT_const_value, DA_FORM_data4);
  return da_code(DWARF_ABBREV_ENUMERATOR, 0, DA_TAG_enumerator, 0, &s);
}

uint64_t dwarf_abbrev_get_lexical_block_entry(int hasChildren, int isInlined, uint32_t nRanges) {
  DaShape s{};
  int pc = isInlined ? DA_PC_NONE : da_scopePc(nRanges);
  if (hasChildren) da_add(&s, DA_AT_sibling, DA_FORM_ref4);
  da_addPc(&s, pc);
  // Blocks that are not inlined always add 4 or 8 for their address form. One with children and a
  // range list gets 1 + 8 = 9.
  uint32_t variant = (hasChildren ? 1 : 0) | (isInlined ? 2 : 0);
  variant += pc == DA_PC_LOW_HIGH ? 4 : (pc == DA_PC_RANGES ? 8 : 0);
  return da_code(DWARF_ABBREV_LEXICAL_BLOCK, variant, DA_TAG_lexical_block, hasChildren, &s);
}

/* ---- Decoding ---- */

/* Code, tag and children byte of the abbreviation at *p; 0 when the table
   ends inside them. */
static int da_readHead(const uint8_t **p, const uint8_t *end, uint64_t *code, uint64_t *tag, uint8_t *children) {
  if (!dwarf_uleb128_in(p, end, code)) return 0;
  // A zero code stands alone, with no tag or children byte after it. It counts as a successful
  // read, leaving tag and children as the caller set them, so callers must test the code
  // themselves.
  if (*code == 0) return 1;
  if (!dwarf_uleb128_in(p, end, tag) || *p >= end) return 0;
  *children = (uint8_t)dwarf_get8(*p);
  (*p)++;
  return 1;
}

/* The next (attribute, form) pair; 0 when the table ends inside it. */
static int da_readPair(const uint8_t **p, const uint8_t *end, uint64_t *attribute, uint64_t *form) {
  return dwarf_uleb128_in(p, end, attribute) && dwarf_uleb128_in(p, end, form);
}

// Scans linearly and returns the first entry with this code, or null if the code is 0, absent or
// behind a truncated entry. The result is newly allocated and points into the given bytes, which
// must therefore outlive it.
DwarfAbbrevEntry *dwarf_abbrev_locate_entry(const uint8_t *start, uint64_t size, uint64_t code) {
  if (code == 0) return nullptr;
  const uint8_t *p = start, *end = start + size;
  while (p < end) {
    uint64_t c = 0, tag = 0;
    uint8_t children = 0;
    if (!da_readHead(&p, end, &c, &tag, &children)) return nullptr;
    // Zero codes are stepped over, so entries behind a terminator or padding are still found.
    if (c == 0) continue;
    if (c == code) {
      DwarfAbbrevEntry *e = (DwarfAbbrevEntry *)mem_alloc(sizeof *e);
      e->tag = (uint32_t)tag;
      e->children = children;
      // The head has been consumed, so next stands at the first attribute pair, ready for
      // dwarf_abbrev_entry_next_attribute.
      e->next = p;
      e->end = end;
      return e;
    }
    uint64_t attribute = 0, form = 0;
    // The attributes of other entries are read only to find where the next head begins. Just a
    // pair with both halves zero ends the list.
    do {
      if (!da_readPair(&p, end, &attribute, &form)) return nullptr;
    } while (attribute != 0 || form != 0);
  }
  return nullptr;
}

// Keeps a pointer to the table and not a copy, so the bytes must stay valid as long as the index
// is in use.
struct DwarfAbbrevIndex {
  const uint8_t *start;
  uint64_t size;
  std::unordered_map<uint64_t, uint64_t> place; /* code -> offset of its head; first one wins */
};

DwarfAbbrevIndex *dwarf_abbrev_index_build(const uint8_t *start, uint64_t size) {
  DwarfAbbrevIndex *index = new DwarfAbbrevIndex{start, size, {}};
  const uint8_t *p = start, *end = start + size;
  while (p < end) {
    const uint8_t *head = p;
    uint64_t c = 0, tag = 0, attribute = 0, form = 0;
    uint8_t children = 0;
    // Indexing stops at the first zero code, whereas the linear scan goes on past it. Codes behind
    // that point are left to the fallback in dwarf_abbrev_index_locate.
    if (!da_readHead(&p, end, &c, &tag, &children) || c == 0) break;
    // Recorded before the attributes are read, so an entry with a cut-off list can still be
    // located, just as in the linear scan. emplace leaves an existing code alone, which also
    // matches the scan's first hit.
    index->place.emplace(c, (uint64_t)(head - start));
    do {
      if (!da_readPair(&p, end, &attribute, &form)) return index;
    } while (attribute != 0 || form != 0);
  }
  return index;
}

// A hit starts the scan right at the entry's head, so its first step matches; shrinking the size
// by the same offset keeps the end of the table in place. A miss costs a full scan from the start.
DwarfAbbrevEntry *dwarf_abbrev_index_locate(const DwarfAbbrevIndex *index, uint64_t code) {
  auto it = index->place.find(code);
  if (it == index->place.end()) return dwarf_abbrev_locate_entry(index->start, index->size, code);
  return dwarf_abbrev_locate_entry(index->start + it->second, index->size - it->second, code);
}

void dwarf_abbrev_index_free(DwarfAbbrevIndex *index) { delete index; }

// Returns 1 with the next pair, or 0 with both outputs zero at the end of the list or on a
// truncated pair. Clearing next makes that end permanent, so further calls keep returning 0.
int dwarf_abbrev_entry_next_attribute(DwarfAbbrevEntry *entry, uint64_t *attribute, uint64_t *form) {
  *attribute = 0;
  *form = 0;
  if (entry->next == nullptr) return 0;
  // Reading into locals keeps half of a truncated pair from reaching the caller.
  uint64_t a = 0, f = 0;
  if (!da_readPair(&entry->next, entry->end, &a, &f) || (a == 0 && f == 0)) {
    entry->next = nullptr;
    return 0;
  }
  *attribute = a;
  *form = f;
  return 1;
}

// The byte comes straight from the table being decoded, so values other than 0 and 1 need a text
// as well.
static const char *da_childrenText(uint8_t children) {
  return children == 1 ? "[has children]" : (children == 0 ? "[no children]" : "[not known]");
}

void dwarf_abbrev_dump(const uint8_t *start, uint64_t size) {
  const uint8_t *p = start, *end = start + size;
  int beyond = 0;
  printf("\n  Number TAG\n");
  // The flag is tested here because the break on a truncated pair leaves only the inner loop.
  while (p < end && !beyond) {
    uint64_t code = 0, tag = 0;
    uint8_t children = 0;
    if (!da_readHead(&p, end, &code, &tag, &children)) {
      beyond = 1;
      break;
    }
    if (code == 0) continue;
    printf("%4lu      %s", (unsigned long)code, dwarf_name_padded(&dwarf_names_tag, tag, 1, 25));
    printf(" %s\n", da_childrenText(children));
    for (;;) {
      uint64_t attribute = 0, form = 0;
      if (!da_readPair(&p, end, &attribute, &form)) {
        beyond = 1;
        break;
      }
      if (attribute == 0 && form == 0) break;
      printf("    %s", dwarf_name_padded(&dwarf_names_at, attribute, 1, 20));
      printf(" %s\n", dwarf_name_of(&dwarf_names_form, form, 1));
    }
  }
  // Flushing first puts the warning on stderr after the listing when both streams go to the same
  // place.
  fflush(stdout);
  if (beyond) fprintf(stderr, "WARNING: content of .dwarf_abbrev goes beyond the section limit.\n");
}
