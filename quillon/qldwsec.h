/*
** qldwsec: the growable byte buffer of one DWARF output section.
**
** A section is built front to back.  To append is to write at ds_top and
** advance it; appends return the buffer bytes written.  Before every append
** the growth step doubles the allocation until at least ds_realloc_threshold
** bytes are free behind ds_top (the threshold is above 10, the longest
** LEB128 encoding of a 64-bit value, so the fixed-size and LEB128 appends
** need no size check of their own).  A string or a reservation longer than
** the threshold raises it for that one operation.  Bytes the growth adds are
** zero, so reserved room reads 0 until it is patched.
**
** Multi-byte values go through the DWARF accessors (qldwarf), in the run's
** byte order.  put_value takes sizes 1, 2, 4 and 8; any other size writes
** nothing and gives 0.  Offsets are buffer bytes from ds_start; reserve and
** the lengths written into a section are scaled by the accessors' offset
** mappings (the identity for every target of this system).
**
** The at-offset writes (put_u8_at, put_u16_at, put_value_at) and
** dwarf_section_address_of check that the bytes they touch lie within the
** used part of the section; one outside it is dwarf_internal_error, as is
** any write to a section that was never initialised and a failed growth.
** A second init of a section leaves it untouched.  get_contents hands the
** buffer over without a copy; dwarf_section_release frees it and returns the
** record to its uninitialised state.
*/
#ifndef ORVIK_QUILLON_QLDWSEC_H
#define ORVIK_QUILLON_QLDWSEC_H

#include <cstddef>
#include <cstdint>

struct DwarfSection {
  uint8_t *ds_start;
  uint64_t ds_alloc_size;
  uint8_t *ds_top;
  uint32_t ds_realloc_threshold;
  uint8_t ds_initialised;
};

/* Initial sizes and thresholds of the sections the writers build. */
#define DWARF_SECTION_SIZES(X)  \
  X(DWARF_ABBREV, 2048, 64)     \
  X(DWARF_INFO, 2048, 256)      \
  X(DWARF_LOC, 64, 20)          \
  X(DWARF_LINE, 2048, 128)      \
  X(DWARF_PUBNAMES, 1024, 128)  \
  X(DWARF_ARANGES, 512, 128)    \
  X(DWARF_RANGES, 64, 20)

enum {
#define X(name, size, threshold) name##_INITIAL_SIZE = size, name##_THRESHOLD = threshold,
  DWARF_SECTION_SIZES(X)
#undef X
};

void dwarf_section_init(DwarfSection *s, uint64_t initialSize, uint32_t threshold);
void dwarf_section_release(DwarfSection *s);
void dwarf_section_ensure_enough_memory(DwarfSection *s);
void dwarf_section_ensure_initalisation_and_enough_memory(DwarfSection *s);

uint32_t dwarf_section_put_u8(DwarfSection *s, uint64_t value);
uint32_t dwarf_section_put_u16(DwarfSection *s, uint64_t value);
uint32_t dwarf_section_put_u32(DwarfSection *s, uint64_t value);
uint32_t dwarf_section_put_u64(DwarfSection *s, uint64_t value);
uint32_t dwarf_section_put_value(DwarfSection *s, uint64_t value, uint32_t size);
uint32_t dwarf_section_put_uleb128(DwarfSection *s, uint64_t value);
uint32_t dwarf_section_put_sleb128(DwarfSection *s, int64_t value);
uint32_t dwarf_section_put_string(DwarfSection *s, const char *text);
uint64_t dwarf_section_reserve(DwarfSection *s, uint64_t n);

uint32_t dwarf_section_put_u8_at(DwarfSection *s, uint64_t value, uint64_t offset);
uint32_t dwarf_section_put_u16_at(DwarfSection *s, uint64_t value, uint64_t offset);
uint32_t dwarf_section_put_value_at(DwarfSection *s, uint64_t value, uint32_t size, uint64_t offset);

uint64_t dwarf_section_size(const DwarfSection *s);
/* ds_start + offset, for a patch of size bytes there. */
uint8_t *dwarf_section_address_of(DwarfSection *s, uint64_t offset, uint64_t size);
/* Hands the buffer and its used size over; the section keeps no claim on it
** (it is uninitialised afterwards). */
void dwarf_section_get_contents(DwarfSection *s, uint8_t **start, uint64_t *size);
void *dwarf_section_alloc_memory(size_t size);

#endif
