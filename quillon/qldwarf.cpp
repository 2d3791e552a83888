// The definitions the DWARF writers and dumps share (see qldwarf.h).
#include "qldwarf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "qlbytes.h"
#include "zeldebug.h"

// Holds the run's DWARF settings, a table of debug sections, the accessor table that values are
// read and written through, and the tables that turn DWARF constants into names. The get and put
// wrappers and the bounded LEB128 readers reach the installed accessors through da_current, so
// dwarf_set_accessors has to run before they do any work. Section records and the accessor pointer
// share dwarf_state, whereas names are formatted into one static buffer. The name tables are
// constant and need no setup.
DwarfSettings dwarf_settings;

// A slot's occupancy is kept in present and not deduced from its bytes, so a record of size 0 or
// with null bytes still counts as filled.
struct DwarfState {
  DwarfSectionRecord sections[DWARF_SECTION_COUNT];
  uint8_t present[DWARF_SECTION_COUNT];
  const DwarfAccessors *accessors;
};
static DwarfState dwarf_state;

// Must run before the settings are first used: static storage starts as all zeros, which would
// leave wanted at 0 instead of its default 1.
void dwarf_settings_reset(void) {
  dwarf_settings.useRanges = DWARF_USE_NEVER;
  dwarf_settings.useLoclists = DWARF_USE_NEVER;
  dwarf_settings.addrSize = 0;
  dwarf_settings.wanted = 1;
  dwarf_settings.standard = 0;
}

void dwarf_parse_use_option(int *mode, const char *word) {
  // The position of a word is the mode value stored, so this order must match DWARF_USE_NEVER,
  // DWARF_USE_AUTO and DWARF_USE_ALWAYS; "auto" at index 1 stores 1.
  static const char *const kWords[] = {"never", "auto", "always"};
  for (int i = 0; i < 3; i++)
    if (strcmp(word, kWords[i]) == 0) {
      *mode = i;
      return;
    }
  // Reached only when no word matched, with *mode still untouched. The comparison respects case,
  // so "Auto" ends up here too.
  DB_ASSERT(0);
}

int dwarf_version(void) {
  // Worked out afresh at each call, so both modes must be settled before the first version number
  // is written. Ranges "auto" with location lists "never" already gives 3.
  return (dwarf_settings.useRanges != DWARF_USE_NEVER || dwarf_settings.useLoclists != DWARF_USE_NEVER) ? 3 : 2;
}

int dwarf_version_supported(uint32_t version) { return version >= 2 && version < 4; }

// Declared noreturn, and callers rely on it: dwarf_get has no return after it, and
// dwarf_section_set would index past the table if control came back.
void dwarf_internal_error(void) { alert_fatal(1521); }

/* ---- Section table ---- */

static const char *const dw_sectionNames[DWARF_SECTION_COUNT] = {
#define X(id, n, name, text) name,
    DWARF_SECTIONS(X)
#undef X
};
// Both string arrays are filled by position and ignore the number n, so the rows of DWARF_SECTIONS
// must stay in ascending id order without gaps. Otherwise an id would pick up another section's
// name or text.
static const char *const dw_sectionTexts[DWARF_SECTION_COUNT] = {
#define X(id, n, name, text) text,
    DWARF_SECTIONS(X)
#undef X
};

const char *dwarf_section_name(uint32_t id) { return id < DWARF_SECTION_COUNT ? dw_sectionNames[id] : nullptr; }
const char *dwarf_section_description(uint32_t id) { return id < DWARF_SECTION_COUNT ? dw_sectionTexts[id] : nullptr; }

// The bytes are released with free, so a buffer given to dwarf_section_set must come from malloc
// or its relatives, or be null. The installed accessors are left alone.
void dwarf_sections_reset(void) {
  for (uint32_t i = 0; i < DWARF_SECTION_COUNT; i++) {
    if (dwarf_state.present[i]) free(dwarf_state.sections[i].bytes);
    // Clearing the record and its flag after the free lets the reset be repeated without freeing
    // the same buffer twice.
    dwarf_state.sections[i] = DwarfSectionRecord{};
    dwarf_state.present[i] = 0;
  }
}

// Gives a pointer into the static table, not a copy: a later set or reset of the same id changes
// what it shows. The name is taken from the id, so callers cannot supply one that disagrees.
DwarfSectionRecord *dwarf_section_set(uint32_t id, uint64_t size, uint64_t offset, uint8_t *bytes) {
  if (id >= DWARF_SECTION_COUNT) dwarf_internal_error();
  DwarfSectionRecord *r = &dwarf_state.sections[id];
  // Passing the buffer the slot already holds updates its size or offset and keeps the bytes;
  // without the pointer comparison the slot would be left with freed memory.
  if (dwarf_state.present[id] && r->bytes != bytes) free(r->bytes);
  r->name = dw_sectionNames[id];
  r->size = size;
  r->offset = offset;
  r->bytes = bytes;
  dwarf_state.present[id] = 1;
  return r;
}

DwarfSectionRecord *dwarf_section_get(uint32_t id) {
  // The range test comes first so that an id out of range never indexes present; such an id gives
  // null just as an empty slot does.
  return id < DWARF_SECTION_COUNT && dwarf_state.present[id] ? &dwarf_state.sections[id] : nullptr;
}

/* ---- Accessors ---- */

static uint32_t da_copy(char *dst, const char *src) {
  // Counts the terminating zero, so "abc" copies 4 bytes and gives 4. The destination needs that
  // much room and must not overlap the source.
  size_t n = strlen(src) + 1;
  memcpy(dst, src, n);
  return (uint32_t)n;
}
static uint32_t da_copyN(char *dst, const char *src, uint32_t n) {
  // strnlen looks at no more than n bytes, so the source needs no terminator within a fixed-width
  // field.
  size_t len = strnlen(src, n);
  memcpy(dst, src, len);
  // A zero is written only when room is left. With n = 4, "ab" becomes two characters and a zero,
  // while "abcdef" fills all four bytes and has no terminator.
  if (len < n) dst[len] = 0;
  return (uint32_t)len + 1;
}
static uint32_t da_length(const char *s) { return (uint32_t)strlen(s); }
static uint32_t da_size(const char *s) { return (uint32_t)strlen(s) + 1; }
// Serves both scaling slots: in the standard table one DWARF byte is one buffer byte, so offsets
// pass through unchanged.
static uint64_t da_identity(uint64_t n) { return n; }

/* The byte-order slots are the converter's own accessors, so a change of
   its byte-order flag takes effect at the next call here too. */
static const DwarfAccessors da_standard = {
    quil_get8,  quil_put8,   quil_get16,   quil_put16,   quil_get32, quil_put32,  quil_get64,
    quil_put64, da_copy,     da_copy,      da_copyN,     da_copyN,   da_length,   da_size,
    uleb128_get, sleb128_get, uleb128_put, sleb128_put,  da_identity, da_identity,
};

// Only hands the table out; nothing is installed until it is passed to dwarf_set_accessors.
const DwarfAccessors *dwarf_accessor_table(void) { return &da_standard; }
// Keeps the pointer and copies nothing, so the table must outlive its use. Null uninstalls it, and
// the next wrapper call is then fatal.
void dwarf_set_accessors(const DwarfAccessors *table) { dwarf_state.accessors = table; }
// Gives the raw pointer without the check in da_current, so a caller can test for null to see
// whether a table is installed.
const DwarfAccessors *dwarf_accessors(void) { return dwarf_state.accessors; }

/* Working without a table is a fault of the caller's order of steps. */
static const DwarfAccessors *da_current(void) {
  // The wrappers below ask for the table on each call and do not cache it, so a newly installed
  // table takes effect at once.
  if (dwarf_state.accessors == nullptr) dwarf_internal_error();
  return dwarf_state.accessors;
}

uint64_t dwarf_get8(const uint8_t *p) { return da_current()->get8(p); }
uint8_t *dwarf_put8(uint8_t *p, uint64_t v) { return da_current()->put8(p, v); }
uint64_t dwarf_get16(const uint8_t *p) { return da_current()->get16(p); }
uint8_t *dwarf_put16(uint8_t *p, uint64_t v) { return da_current()->put16(p, v); }
uint64_t dwarf_get32(const uint8_t *p) { return da_current()->get32(p); }
uint8_t *dwarf_put32(uint8_t *p, uint64_t v) { return da_current()->put32(p, v); }
uint64_t dwarf_get64(const uint8_t *p) { return da_current()->get64(p); }
uint8_t *dwarf_put64(uint8_t *p, uint64_t v) { return da_current()->put64(p, v); }
uint32_t dwarf_read_string(char *dst, const char *src) { return da_current()->read_string(dst, src); }
uint32_t dwarf_write_string(char *dst, const char *src) { return da_current()->write_string(dst, src); }
uint32_t dwarf_read_string_n(char *dst, const char *src, uint32_t n) { return da_current()->read_string_n(dst, src, n); }
uint32_t dwarf_write_string_n(char *dst, const char *src, uint32_t n) {
  return da_current()->write_string_n(dst, src, n);
}
uint32_t dwarf_string_length(const char *s) { return da_current()->string_length(s); }
uint32_t dwarf_string_size(const char *s) { return da_current()->string_size(s); }
// The LEB128 readers take a cursor but no end, so they suit only data known to be complete; for
// bytes from a file use dwarf_uleb128_in or dwarf_sleb128_in.
uint64_t dwarf_get_uleb128(const uint8_t **cursor) { return da_current()->get_uleb128(cursor); }
int64_t dwarf_get_sleb128(const uint8_t **cursor) { return da_current()->get_sleb128(cursor); }
uint32_t dwarf_put_uleb128(uint8_t **cursor, uint64_t v) { return da_current()->put_uleb128(cursor, v); }
uint32_t dwarf_put_sleb128(uint8_t **cursor, int64_t v) { return da_current()->put_sleb128(cursor, v); }
uint64_t dwarf_scale_offset(uint64_t n) { return da_current()->scale_offset(n); }
uint64_t dwarf_scale_down_offset(uint64_t n) { return da_current()->scale_down_offset(n); }

uint64_t dwarf_get(const uint8_t *p, uint32_t bytes) {
  switch (bytes) {
  case 1: return dwarf_get8(p);
  case 2: return dwarf_get16(p);
  case 4: return dwarf_get32(p);
  case 8: return dwarf_get64(p);
  default:
    // The size is traced before the fatal message, since message 1521 is given no details of its
    // own.
    DB_TRACEF("%s: Invalid number of bytes: %u", "dwarf_get", bytes);
    dwarf_internal_error();
  }
}

// The pointers the put accessors return are dropped and p is passed by value, so the caller must
// advance its own position by the given number of bytes.
void dwarf_put(uint8_t *p, uint64_t v, uint32_t bytes) {
  switch (bytes) {
  case 1: dwarf_put8(p, v); break;
  case 2: dwarf_put16(p, v); break;
  case 4: dwarf_put32(p, v); break;
  case 8: dwarf_put64(p, v); break;
  default: break;
  }
}

/* 1 when a whole LEB128 encoding starts at p and ends before end. */
static int da_lebFits(const uint8_t *p, const uint8_t *end) {
  // A set top bit means another byte follows, so the value ends at the first byte below 0x80. For
  // E5 8E 26 the third byte ends it and the result is 1; if end lies after 8E, or p equals end,
  // the result is 0. Nothing is decoded here, and the length of the encoding is not limited.
  for (; p < end; p++)
    if ((*p & 0x80) == 0) return 1;
  return 0;
}

int dwarf_uleb128_in(const uint8_t **cursor, const uint8_t *end, uint64_t *value) {
  // Checked before decoding because the reader itself knows no end. On 0, *value is not written
  // either, so the caller must test the result before using it.
  if (!da_lebFits(*cursor, end)) return 0;
  *value = dwarf_get_uleb128(cursor);
  return 1;
}

int dwarf_sleb128_in(const uint8_t **cursor, const uint8_t *end, int64_t *value) {
  // The same check serves signed values: SLEB128 uses the same continuation bit, and its sign sits
  // in bit 6 of the last byte, which does not affect the length.
  if (!da_lebFits(*cursor, end)) return 0;
  *value = dwarf_get_sleb128(cursor);
  return 1;
}

/* ---- Constant names ---- */

#define DN_TABLE(var, cls, lo, hi, rows) \
  const DwarfNameTable var = {cls, lo, hi, rows, (uint32_t)(sizeof rows / sizeof rows[0])};

/* 32 numbered rows from base: lit0 ... lit31 and the like. */
#define DN_ROW(base, prefix, n) {(base) + (n), prefix #n}
// The numbers must be plain literals, because DN_ROW turns each into text as well as adding it to
// the base: base 0x30 with "lit" and 5 gives the row 0x35, "lit5".
#define DN_ROWS8(base, prefix, a, b, c, d, e, f, g, h)                                              \
  DN_ROW(base, prefix, a), DN_ROW(base, prefix, b), DN_ROW(base, prefix, c), DN_ROW(base, prefix, d), \
      DN_ROW(base, prefix, e), DN_ROW(base, prefix, f), DN_ROW(base, prefix, g), DN_ROW(base, prefix, h)
// Covers base to base + 31, so the operation table's bases 0x30, 0x50 and 0x70 adjoin without
// overlap and end at 0x8F, just before regx at 0x90.
#define DN_ROWS32(base, prefix)                                                         \
  DN_ROWS8(base, prefix, 0, 1, 2, 3, 4, 5, 6, 7), DN_ROWS8(base, prefix, 8, 9, 10, 11, 12, 13, 14, 15), \
      DN_ROWS8(base, prefix, 16, 17, 18, 19, 20, 21, 22, 23), DN_ROWS8(base, prefix, 24, 25, 26, 27, 28, 29, 30, 31)

static const DwarfNameRow dn_tags[] = {
    {0x00, "padding"}, {0x01, "array_type"}, {0x02, "class_type"}, {0x03, "entry_point"},
    {0x04, "enumeration_type"}, {0x05, "formal_parameter"}, {0x08, "imported_declaration"}, {0x0a, "label"},
    {0x0b, "lexical_block"}, {0x0d, "member"}, {0x0f, "pointer_type"}, {0x10, "reference_type"},
    {0x11, "compile_unit"}, {0x12, "string_type"}, {0x13, "structure_type"}, {0x15, "subroutine_type"},
    {0x16, "typedef"}, {0x17, "union_type"}, {0x18, "unspecified_parameters"}, {0x19, "variant"},
    {0x1a, "common_block"}, {0x1b, "common_inclusion"}, {0x1c, "inheritance"}, {0x1d, "inlined_subroutine"},
    {0x1e, "module"}, {0x1f, "ptr_to_member_type"}, {0x20, "set_type"}, {0x21, "subrange_type"},
    {0x22, "with_stmt"}, {0x23, "access_declaration"}, {0x24, "base_type"}, {0x25, "catch_block"},
    {0x26, "const_type"}, {0x27, "constant"}, {0x28, "enumerator"}, {0x29, "file_type"},
    {0x2a, "friend"}, {0x2b, "namelist"}, {0x2c, "namelist_item"}, {0x2d, "packed_type"},
    {0x2e, "subprogram"}, {0x2f, "template_type_param"}, {0x30, "template_value_param"}, {0x31, "thrown_type"},
    {0x32, "try_block"}, {0x33, "variant_part"}, {0x34, "variable"}, {0x35, "volatile_type"},
    /* DWARF 3 */
    {0x36, "dwarf_procedure"}, {0x37, "restrict_type"}, {0x38, "interface_type"}, {0x39, "namespace"},
    {0x3a, "imported_module"}, {0x3b, "unspecified_type"}, {0x3c, "partial_unit"}, {0x3d, "imported_unit"},
    {0x3f, "condition"}, {0x40, "shared_type"},
};
// The rows must be a real array, since the count comes from sizeof. A namespace-scope const is
// normally local to its source file; the extern declaration in qldwarf.h is what makes these
// tables visible elsewhere.
DN_TABLE(dwarf_names_tag, "TAG", 0x4080, 0xFFFF, dn_tags)

static const DwarfNameRow dn_attributes[] = {
    {0x01, "sibling"}, {0x02, "location"}, {0x03, "name"}, {0x09, "ordering"},
    {0x0b, "byte_size"}, {0x0c, "bit_offset"}, {0x0d, "bit_size"}, {0x10, "stmt_list"},
    {0x11, "low_pc"}, {0x12, "high_pc"}, {0x13, "language"}, {0x15, "discr"},
    {0x16, "discr_value"}, {0x17, "visibility"}, {0x18, "import"}, {0x19, "string_length"},
    {0x1a, "common_reference"}, {0x1b, "comp_dir"}, {0x1c, "const_value"}, {0x1d, "containing_type"},
    {0x1e, "default_value"}, {0x20, "inline"}, {0x21, "is_optional"}, {0x22, "lower_bound"},
    {0x25, "producer"}, {0x27, "prototyped"}, {0x2a, "return_addr"}, {0x2c, "start_scope"},
    {0x2e, "stride_size"}, {0x2f, "upper_bound"}, {0x31, "abstract_origin"}, {0x32, "accessibility"},
    {0x33, "address_class"}, {0x34, "artificial"}, {0x35, "base_types"}, {0x36, "calling_convention"},
    {0x37, "count"}, {0x38, "data_member_location"}, {0x39, "decl_column"}, {0x3a, "decl_file"},
    {0x3b, "decl_line"}, {0x3c, "declaration"}, {0x3d, "discr_list"}, {0x3e, "encoding"},
    {0x3f, "external"}, {0x40, "frame_base"}, {0x41, "friend"}, {0x42, "identifier_case"},
    {0x43, "macro_info"}, {0x44, "namelist_item"}, {0x45, "priority"}, {0x46, "segment"},
    {0x47, "specification"}, {0x48, "static_link"}, {0x49, "type"}, {0x4a, "use_location"},
    {0x4b, "variable_parameter"}, {0x4c, "virtuality"}, {0x4d, "vtable_elem_location"},
    /* DWARF 3 */
    {0x4e, "allocated"}, {0x4f, "associated"}, {0x50, "data_location"}, {0x51, "byte_stride"},
    {0x52, "entry_pc"}, {0x53, "use_UTF8"}, {0x54, "extension"}, {0x55, "ranges"},
    {0x56, "trampoline"}, {0x57, "call_column"}, {0x58, "call_file"}, {0x59, "call_line"},
    {0x5a, "description"}, {0x5b, "binary_scale"}, {0x5c, "decimal_scale"}, {0x5d, "small"},
    {0x5e, "decimal_sign"}, {0x5f, "digit_count"}, {0x60, "picture_string"}, {0x61, "mutable"},
    {0x62, "threads_scaled"}, {0x63, "explicit"}, {0x64, "object_pointer"}, {0x65, "endianity"},
    {0x66, "elemental"}, {0x67, "pure"}, {0x68, "recursive"},
};
// Both ends of the user range are inclusive: 0x3FFF is marked "(user-defined)" and 0x4000 is not.
DN_TABLE(dwarf_names_at, "AT", 0x2000, 0x3FFF, dn_attributes)

static const DwarfNameRow dn_forms[] = {
    {0x01, "addr"},  {0x03, "block2"}, {0x04, "block4"},   {0x05, "data2"}, {0x06, "data4"}, {0x07, "data8"},
    {0x08, "string"}, {0x09, "block"}, {0x0a, "block1"},   {0x0b, "data1"}, {0x0c, "flag"},  {0x0d, "sdata"},
    {0x0e, "strp"},  {0x0f, "udata"},  {0x10, "ref_addr"}, {0x11, "ref1"},  {0x12, "ref2"},  {0x13, "ref4"},
    {0x14, "ref8"},  {0x15, "ref_udata"}, {0x16, "indirect"},
};
// The two zeros mean no user range, so an unlisted form such as 0x02 prints its number without the
// suffix.
DN_TABLE(dwarf_names_form, "FORM", 0, 0, dn_forms)

static const DwarfNameRow dn_operations[] = {
    {0x03, "addr"}, {0x06, "deref"}, {0x08, "const1u"}, {0x09, "const1s"}, {0x0a, "const2u"},
    {0x0b, "const2s"}, {0x0c, "const4u"}, {0x0d, "const4s"}, {0x0e, "const8u"}, {0x0f, "const8s"},
    {0x10, "constu"}, {0x11, "consts"}, {0x12, "dup"}, {0x13, "drop"}, {0x14, "over"},
    {0x15, "pick"}, {0x16, "swap"}, {0x17, "rot"}, {0x18, "xderef"}, {0x19, "abs"},
    {0x1a, "and"}, {0x1b, "div"}, {0x1c, "minus"}, {0x1d, "mod"}, {0x1e, "mul"},
    {0x1f, "neg"}, {0x20, "not"}, {0x21, "or"}, {0x22, "plus"}, {0x23, "plus_uconst"},
    {0x24, "shl"}, {0x25, "shr"}, {0x26, "shra"}, {0x27, "xor"}, {0x28, "bra"},
    {0x29, "eq"}, {0x2a, "ge"}, {0x2b, "gt"}, {0x2c, "le"}, {0x2d, "lt"},
    {0x2e, "ne"}, {0x2f, "skip"},
    DN_ROWS32(0x30, "lit"), DN_ROWS32(0x50, "reg"), DN_ROWS32(0x70, "breg"),
    {0x90, "regx"}, {0x91, "fbreg"}, {0x92, "bregx"}, {0x93, "piece"}, {0x94, "deref_size"},
    {0x95, "xderef_size"}, {0x96, "nop"},
    /* DWARF 3 */
    {0x97, "push_object_address"}, {0x98, "call2"}, {0x99, "call4"}, {0x9a, "call_ref"},
    {0x9b, "form_tls_address"}, {0x9c, "call_frame_cfa"}, {0x9d, "bit_piece"},
};
// An operation between the last row and the user range, such as 0x9E, prints as a plain unknown;
// the suffix starts at 0xE0.
DN_TABLE(dwarf_names_op, "OP", 0xE0, 0xFF, dn_operations)

static const DwarfNameRow dn_lineStandard[] = {
    {1, "copy"}, {2, "advance_pc"}, {3, "advance_line"}, {4, "set_file"}, {5, "set_column"},
    {6, "negate_stmt"}, {7, "set_basic_block"}, {8, "const_add_pc"}, {9, "fixed_advance_pc"},
    /* DWARF 3 */
    {10, "set_prologue_end"}, {11, "set_epilogue_begin"}, {12, "set_isa"},
};
DN_TABLE(dwarf_names_lns, "LNS", 0, 0, dn_lineStandard)

static const DwarfNameRow dn_lineExtended[] = {{1, "end_sequence"}, {2, "set_address"}, {3, "define_file"}};
DN_TABLE(dwarf_names_lne, "LNE", 0, 0, dn_lineExtended)

static const DwarfNameRow dn_macinfo[] = {
    {1, "define"}, {2, "undef"}, {3, "start_file"}, {4, "end_file"}, {0xff, "vendor_ext"},
};
// No user range is needed, as the vendor extension code 0xff has a row of its own.
DN_TABLE(dwarf_names_macinfo, "MACINFO", 0, 0, dn_macinfo)

static const DwarfNameRow dn_frame[] = {
    {0x00, "nop"}, {0x01, "set_loc"}, {0x02, "advance_loc1"}, {0x03, "advance_loc2"},
    {0x04, "advance_loc4"}, {0x05, "offset_extended"}, {0x06, "restore_extended"}, {0x07, "undefined"},
    {0x08, "same_value"}, {0x09, "register"}, {0x0a, "remember_state"}, {0x0b, "restore_state"},
    {0x0c, "def_cfa"}, {0x0d, "def_cfa_register"}, {0x0e, "def_cfa_offset"},
    /* DWARF 3 */
    {0x0f, "def_cfa_expression"}, {0x10, "expression"}, {0x11, "offset_extended_sf"}, {0x12, "def_cfa_sf"},
    {0x13, "def_cfa_offset_sf"}, {0x14, "val_offset"}, {0x15, "val_offset_sf"}, {0x16, "val_expression"},
    /* DWARF 2 */
    {0x40, "advance_loc"}, {0x80, "offset"}, {0xc0, "restore"},
};
// advance_loc, offset and restore carry an operand in their low six bits, but the lookup is exact.
// A caller must mask such an opcode with 0xC0 first: 0x41 as it stands is not found, while 0x40
// gives "advance_loc".
DN_TABLE(dwarf_names_cfa, "CFA", 0x1C, 0x3F, dn_frame)

static char dn_buffer[DWARF_NAME_BUFFER];

// Never gives null, so the result can go straight to a print call. The full 64-bit value is
// compared, so 0x100000011 does not pass for row 0x11.
const char *dwarf_name_of(const DwarfNameTable *table, uint64_t value, int withPrefix) {
  for (uint32_t i = 0; i < table->count; i++)
    if (table->rows[i].value == value) {
      // Tag 0x11 gives "DW_TAG_compile_unit" with the prefix and "compile_unit" without it.
      if (withPrefix)
        snprintf(dn_buffer, sizeof dn_buffer, "DW_%s_%s", table->classWord, table->rows[i].name);
      else
        snprintf(dn_buffer, sizeof dn_buffer, "%s", table->rows[i].name);
      return dn_buffer;
    }
  // The test for a zero pair matters for value 0: in a table without a user range, 0 would
  // otherwise lie between 0 and 0 and be marked as user-defined.
  int user = (table->userLo != 0 || table->userHi != 0) && value >= table->userLo && value <= table->userHi;
  snprintf(dn_buffer, sizeof dn_buffer, "?? 0x%08lX%s", (unsigned long)value, user ? " (user-defined)" : "");
  return dn_buffer;
}

const char *dwarf_name_padded(const DwarfNameTable *table, uint64_t value, int withPrefix, uint32_t width) {
  // The result can be ignored because the name is already in dn_buffer, which is then padded in
  // place.
  dwarf_name_of(table, value, withPrefix);
  size_t len = strlen(dn_buffer);
  // Leaves the last byte of the buffer for the terminator. A name longer than the width is not
  // cut, so columns can still shift.
  size_t want = width < DWARF_NAME_BUFFER - 1 ? width : DWARF_NAME_BUFFER - 1;
  if (len < want) {
    // The blanks overwrite the old terminator, so a new one has to follow. "DW_TAG_member" has 13
    // characters; at width 20 it gets 7 blanks and a zero at index 20.
    memset(dn_buffer + len, ' ', want - len);
    dn_buffer[want] = 0;
  }
  return dn_buffer;
}
