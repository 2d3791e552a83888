// The growable byte buffer of one DWARF output section (see qldwsec.h).
#include "qldwsec.h"

#include <cstdlib>
#include <cstring>

#include "freecache.h"
#include "qldwarf.h"
#include "zeldebug.h"

// Keeps one section's bytes in an allocation that grows by doubling as data is appended. Init must
// come before any write; after that each append first makes sure that a threshold's worth of bytes
// is free, writes at ds_top and advances it. Lengths that are not yet known are reserved and later
// patched by offset, with a check against the used part. A section ends by release, which frees
// the buffer, or by handing the buffer to the caller, and both leave the record ready for another
// init.
void dwarf_section_init(DwarfSection *s, uint64_t initialSize, uint32_t threshold) {
  DB_ASSERT(NULL != s);
  if (s->ds_initialised) return;
  DB_ASSERT(threshold > (sizeof(long long) * 8 / 7 + 1));
  // Growth doubles the allocation, so a size of 0 could never grow.
  if (initialSize == 0) initialSize = threshold;
  s->ds_start = (uint8_t *)mem_alloc((size_t)initialSize);
  s->ds_top = s->ds_start;
  s->ds_alloc_size = initialSize;
  s->ds_realloc_threshold = threshold;
  s->ds_initialised = 1;
}

// Resetting the record makes a second call, or one after the buffer was handed over, free nothing.
void dwarf_section_release(DwarfSection *s) {
  if (s->ds_initialised) free(s->ds_start);
  *s = DwarfSection{};
}

void dwarf_section_ensure_enough_memory(DwarfSection *s) {
  if (!s->ds_initialised) dwarf_internal_error();
  uint64_t used = (uint64_t)(s->ds_top - s->ds_start);
  DB_ASSERT(used <= s->ds_alloc_size);
  uint64_t size = s->ds_alloc_size;
  // With 64 bytes allocated, 50 used and a threshold of 20, the 14 free bytes are too few, so the
  // size becomes 128.
  while (size - used < s->ds_realloc_threshold) {
    // Stops before the doubling overflows 64 bits or exceeds what size_t can hold on the host.
    if (size > UINT64_MAX / 2 || size * 2 > SIZE_MAX) dwarf_internal_error();
    size *= 2;
  }
  if (size == s->ds_alloc_size) return;
  uint8_t *p = (uint8_t *)realloc(s->ds_start, (size_t)size);
  if (p == nullptr) dwarf_internal_error();
  // realloc leaves the added part undefined, so it is cleared here.
  memset(p + s->ds_alloc_size, 0, (size_t)(size - s->ds_alloc_size));
  s->ds_start = p;
  // The block may have moved, so ds_top is rebuilt from the used count. Pointers taken into the
  // buffer earlier are dead now, which is why callers keep offsets.
  s->ds_top = p + used;
  s->ds_alloc_size = size;
}

void dwarf_section_ensure_initalisation_and_enough_memory(DwarfSection *s) {
  if (!s->ds_initialised) dwarf_internal_error();
  dwarf_section_ensure_enough_memory(s);
}

uint32_t dwarf_section_put_u8(DwarfSection *s, uint64_t value) {
  dwarf_section_ensure_enough_memory(s);
  // The accessor returns the position after the value, which becomes the new end of the section.
  s->ds_top = dwarf_put8(s->ds_top, value);
  return 1;
}

uint32_t dwarf_section_put_u16(DwarfSection *s, uint64_t value) {
  dwarf_section_ensure_enough_memory(s);
  s->ds_top = dwarf_put16(s->ds_top, value);
  return 2;
}

uint32_t dwarf_section_put_u32(DwarfSection *s, uint64_t value) {
  dwarf_section_ensure_enough_memory(s);
  s->ds_top = dwarf_put32(s->ds_top, value);
  return 4;
}

uint32_t dwarf_section_put_u64(DwarfSection *s, uint64_t value) {
  dwarf_section_ensure_enough_memory(s);
  s->ds_top = dwarf_put64(s->ds_top, value);
  return 8;
}

static int ds_sizeOk(uint32_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// Callers with a variable address size can compare the result with the size they asked for to
// detect an unsupported one.
uint32_t dwarf_section_put_value(DwarfSection *s, uint64_t value, uint32_t size) {
  if (!ds_sizeOk(size)) {
    DB_ASSERT(!"supported value size");
    return 0;
  }
  dwarf_section_ensure_enough_memory(s);
  dwarf_put(s->ds_top, value, size);
  s->ds_top += size;
  return size;
}

uint32_t dwarf_section_put_uleb128(DwarfSection *s, uint64_t value) {
  dwarf_section_ensure_enough_memory(s);
  // The encoder advances ds_top itself through the pointer and returns the number of bytes it
  // wrote.
  return dwarf_put_uleb128(&s->ds_top, value);
}

uint32_t dwarf_section_put_sleb128(DwarfSection *s, int64_t value) {
  dwarf_section_ensure_enough_memory(s);
  return dwarf_put_sleb128(&s->ds_top, value);
}

/* Growth step with the threshold raised to n for one operation of n bytes. */
static void ds_makeRoom(DwarfSection *s, uint64_t n) {
  uint32_t old = s->ds_realloc_threshold;
  // Below the old threshold the normal growth step already leaves enough room. For n = 300 and a
  // threshold of 128 the threshold becomes 300 for this one step and is then restored.
  if (n >= old) {
    if (n > UINT32_MAX) dwarf_internal_error();
    s->ds_realloc_threshold = (uint32_t)n;
  }
  dwarf_section_ensure_enough_memory(s);
  s->ds_realloc_threshold = old;
}

uint32_t dwarf_section_put_string(DwarfSection *s, const char *text) {
  if (text == nullptr) text = "";
  // The size is needed before writing, since a string may be longer than the free room the
  // threshold guarantees.
  uint64_t n = dwarf_scale_offset(dwarf_string_size(text));
  ds_makeRoom(s, n);
  uint32_t written = dwarf_write_string((char *)s->ds_top, text);
  s->ds_top += written;
  dwarf_section_ensure_enough_memory(s);
  return written;
}

// Moves ds_top without writing; the caller patches the gap later through its offset.
uint64_t dwarf_section_reserve(DwarfSection *s, uint64_t n) {
  uint64_t scaled = dwarf_scale_offset(n);
  ds_makeRoom(s, scaled);
  s->ds_top += scaled;
  return scaled;
}

/* Room of size bytes at offset, which must lie within the used part. */
static uint8_t *ds_at(DwarfSection *s, uint64_t offset, uint64_t size) {
  if (!s->ds_initialised) dwarf_internal_error();
  uint64_t used = (uint64_t)(s->ds_top - s->ds_start);
  // Comparing with used - offset avoids the overflow that offset + size could have. With 10 bytes
  // used, 4 bytes at offset 8 fail because 4 > 2.
  if (offset > used || size > used - offset) dwarf_internal_error();
  return s->ds_start + offset;
}

uint32_t dwarf_section_put_u8_at(DwarfSection *s, uint64_t value, uint64_t offset) {
  dwarf_put8(ds_at(s, offset, 1), value);
  return 1;
}

uint32_t dwarf_section_put_u16_at(DwarfSection *s, uint64_t value, uint64_t offset) {
  dwarf_put16(ds_at(s, offset, 2), value);
  return 2;
}

uint32_t dwarf_section_put_value_at(DwarfSection *s, uint64_t value, uint32_t size, uint64_t offset) {
  if (!ds_sizeOk(size)) {
    DB_ASSERT(!"supported value size");
    return 0;
  }
  dwarf_put(ds_at(s, offset, size), value, size);
  return size;
}

uint64_t dwarf_section_size(const DwarfSection *s) { return (uint64_t)(s->ds_top - s->ds_start); }

// The pointer holds until the next append, which may move the buffer.
uint8_t *dwarf_section_address_of(DwarfSection *s, uint64_t offset, uint64_t size) { return ds_at(s, offset, size); }

// The caller has to free the buffer. The size is computed before the record is cleared.
void dwarf_section_get_contents(DwarfSection *s, uint8_t **start, uint64_t *size) {
  *start = s->ds_start;
  *size = dwarf_section_size(s);
  *s = DwarfSection{};
}

void *dwarf_section_alloc_memory(size_t size) { return mem_alloc(size); }
