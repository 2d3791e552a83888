/*
** qldwarf: the definitions the DWARF writers and dumps share.
**
** Settings.  The ranges and location-list modes are never (0, the default),
** auto (1) or always (2); dwarf_parse_use_option takes those words exactly
** and leaves the mode as it was for any other word.  The address size is 0
** when it was not given.  --standard-dwarf is recorded; nothing depends on
** it.  The version written is 3 when either mode is not never, else 2; the
** dumps take versions 2 and 3.
**
** Section table.  Eleven slots indexed by section id (DWARF_SECTIONS), each
** empty or holding a record; the writer fills ids 1, 2, 3, 5, 7, 9 and 10,
** the dump any.  dwarf_sections_reset empties every slot and frees the bytes
** the records own.
**
** Accessors.  Every multi-byte value a DWARF writer or dump reads or writes
** goes through the current DwarfAccessors table, installed from the ELF
** extension before any DWARF work; the table the extensions hand out is
** made of the converter's byte-order accessors and LEB128 coders (qlbytes),
** so the byte order is the run's.  A call with no table installed, and
** dwarf_get of a size other than 1, 2, 4 or 8, is dwarf_internal_error;
** dwarf_put of such a size writes nothing.  dwarf_uleb128_in and
** dwarf_sleb128_in read a LEB128 value only when its last byte lies before
** end (result 1); otherwise they leave the cursor and give 0, so a decoder of
** file bytes never reads past a section's end.
**
** dwarf_internal_error: fatal message 1521.
**
** Constant names.  dwarf_name_of gives the row's name ("DW_<class>_<name>"
** with the prefix), "?? 0x%08lX" for a value the table lacks, followed by
** " (user-defined)" when the table's user range holds it.  The tables hold
** the DWARF 2 rows and the rows DWARF 3 adds.  dwarf_name_padded pads with
** blanks to the width (at most 128).  Both return one static buffer of 129
** bytes that the next call overwrites: copy a name before asking for another.
**
** Module state: dwarf_settings (reset by dwarf_settings_reset) and
** dwarf_state, the section table and the current accessors (reset by
** dwarf_sections_reset and dwarf_set_accessors).
*/
#ifndef ORVIK_QUILLON_QLDWARF_H
#define ORVIK_QUILLON_QLDWARF_H

#include <cstdint>

enum { DWARF_USE_NEVER = 0, DWARF_USE_AUTO = 1, DWARF_USE_ALWAYS = 2 };

struct DwarfSettings {
  int useRanges;    /* [never] */
  int useLoclists;  /* [never] */
  uint32_t addrSize; /* [0]: not given */
  int wanted;       /* [1]; --disable-dwarf clears it */
  int standard;     /* [0] */
};
extern DwarfSettings dwarf_settings;

void dwarf_settings_reset(void);
void dwarf_parse_use_option(int *mode, const char *word);
int dwarf_version(void);
int dwarf_version_supported(uint32_t version);

/* ---- Section table ---- */

#define DWARF_SECTIONS(X)                                      \
  X(DWARF_SEC_STR, 0, ".debug_str", "string table")            \
  X(DWARF_SEC_ABBREV, 1, ".debug_abbrev", "abbreviation table") \
  X(DWARF_SEC_INFO, 2, ".debug_info", "debug contributions")   \
  X(DWARF_SEC_LINE, 3, ".debug_line", "line number information") \
  X(DWARF_SEC_FRAME, 4, ".debug_frame", "call frame information") \
  X(DWARF_SEC_PUBNAMES, 5, ".debug_pubnames", "name lookup table") \
  X(DWARF_SEC_PUBTYPES, 6, ".debug_pubtypes", "name lookup table") \
  X(DWARF_SEC_ARANGES, 7, ".debug_aranges", "address range table") \
  X(DWARF_SEC_MACINFO, 8, ".debug_macinfo", "macro information") \
  X(DWARF_SEC_LOC, 9, ".debug_loc", "location lists")          \
  X(DWARF_SEC_RANGES, 10, ".debug_ranges", "address ranges")

enum {
#define X(id, n, name, text) id = n,
  DWARF_SECTIONS(X)
#undef X
  DWARF_SECTION_COUNT
};

struct DwarfSectionRecord {
  const char *name;
  uint64_t size;
  uint64_t offset; /* in the file, when dumping */
  uint8_t *bytes;  /* owned */
};

/* Name and description of a section id; null for an id out of range. */
const char *dwarf_section_name(uint32_t id);
const char *dwarf_section_description(uint32_t id);
void dwarf_sections_reset(void);
/* Fills slot id (a record already there is replaced and its bytes freed);
** the slot takes ownership of bytes. */
DwarfSectionRecord *dwarf_section_set(uint32_t id, uint64_t size, uint64_t offset, uint8_t *bytes);
/* The record of slot id, or null when the slot is empty. */
DwarfSectionRecord *dwarf_section_get(uint32_t id);

/* ---- Accessors ---- */

/* In slot order: read/write 1, 2, 4, 8 bytes; copy a string (whole / at
** most n bytes) when reading and when writing; string length and length
** plus 1; read ULEB128/SLEB128; write ULEB128/SLEB128; the two scalings
** between DWARF bytes and buffer bytes. */
struct DwarfAccessors {
  uint64_t (*get8)(const uint8_t *p);
  uint8_t *(*put8)(uint8_t *p, uint64_t v);
  uint64_t (*get16)(const uint8_t *p);
  uint8_t *(*put16)(uint8_t *p, uint64_t v);
  uint64_t (*get32)(const uint8_t *p);
  uint8_t *(*put32)(uint8_t *p, uint64_t v);
  uint64_t (*get64)(const uint8_t *p);
  uint8_t *(*put64)(uint8_t *p, uint64_t v);
  uint32_t (*read_string)(char *dst, const char *src);
  uint32_t (*write_string)(char *dst, const char *src);
  uint32_t (*read_string_n)(char *dst, const char *src, uint32_t n);
  uint32_t (*write_string_n)(char *dst, const char *src, uint32_t n);
  uint32_t (*string_length)(const char *s);
  uint32_t (*string_size)(const char *s);
  uint64_t (*get_uleb128)(const uint8_t **cursor);
  int64_t (*get_sleb128)(const uint8_t **cursor);
  uint32_t (*put_uleb128)(uint8_t **cursor, uint64_t v);
  uint32_t (*put_sleb128)(uint8_t **cursor, int64_t v);
  uint64_t (*scale_offset)(uint64_t n);
  uint64_t (*scale_down_offset)(uint64_t n);
};

/* The table every ELF extension installs. */
const DwarfAccessors *dwarf_accessor_table(void);
void dwarf_set_accessors(const DwarfAccessors *table);
const DwarfAccessors *dwarf_accessors(void);

uint64_t dwarf_get8(const uint8_t *p);
uint8_t *dwarf_put8(uint8_t *p, uint64_t v);
uint64_t dwarf_get16(const uint8_t *p);
uint8_t *dwarf_put16(uint8_t *p, uint64_t v);
uint64_t dwarf_get32(const uint8_t *p);
uint8_t *dwarf_put32(uint8_t *p, uint64_t v);
uint64_t dwarf_get64(const uint8_t *p);
uint8_t *dwarf_put64(uint8_t *p, uint64_t v);
uint32_t dwarf_read_string(char *dst, const char *src);
uint32_t dwarf_write_string(char *dst, const char *src);
uint32_t dwarf_read_string_n(char *dst, const char *src, uint32_t n);
uint32_t dwarf_write_string_n(char *dst, const char *src, uint32_t n);
uint32_t dwarf_string_length(const char *s);
uint32_t dwarf_string_size(const char *s);
uint64_t dwarf_get_uleb128(const uint8_t **cursor);
int64_t dwarf_get_sleb128(const uint8_t **cursor);
uint32_t dwarf_put_uleb128(uint8_t **cursor, uint64_t v);
uint32_t dwarf_put_sleb128(uint8_t **cursor, int64_t v);
uint64_t dwarf_scale_offset(uint64_t n);
uint64_t dwarf_scale_down_offset(uint64_t n);

uint64_t dwarf_get(const uint8_t *p, uint32_t bytes);
void dwarf_put(uint8_t *p, uint64_t v, uint32_t bytes);

int dwarf_uleb128_in(const uint8_t **cursor, const uint8_t *end, uint64_t *value);
int dwarf_sleb128_in(const uint8_t **cursor, const uint8_t *end, int64_t *value);

[[noreturn]] void dwarf_internal_error(void);

/* ---- Constant names ---- */

struct DwarfNameRow {
  uint32_t value;
  const char *name;
};
struct DwarfNameTable {
  const char *classWord;
  uint32_t userLo, userHi; /* 0 and 0 when there is no user range */
  const DwarfNameRow *rows;
  uint32_t count;
};
extern const DwarfNameTable dwarf_names_tag, dwarf_names_at, dwarf_names_form, dwarf_names_op, dwarf_names_lns,
    dwarf_names_lne, dwarf_names_macinfo, dwarf_names_cfa;

enum { DWARF_NAME_BUFFER = 129 };
const char *dwarf_name_of(const DwarfNameTable *table, uint64_t value, int withPrefix);
const char *dwarf_name_padded(const DwarfNameTable *table, uint64_t value, int withPrefix, uint32_t width);

#endif
