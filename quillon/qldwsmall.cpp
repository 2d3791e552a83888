// The small DWARF sections: names, address ranges, range lists, strings
// and macros (see qldwsmall.h).
#include "qldwsmall.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "freecache.h"
#include "lists.h"
#include "qldwarf.h"
#include "zeldebug.h"

// Writes and prints the small tables that accompany the main debug data. Names, address ranges and
// range lists each have their own buffer in dwarf_small, which must be initialised before use and
// is given up when its contents are handed over. The names and address-range tables are built unit
// by unit: starting a unit returns a record of its offset, entries are appended, and finishing
// patches the lengths and frees the record. The dumps work on plain byte ranges, independent of
// those buffers, and clip each unit to the section's end before reading it. Strings and macros are
// only printed here.
DwarfSmallState dwarf_small;

/* The longest part of a string the dumps show. */
static const size_t DS_MAX_SHOWN = 127;

// Unit records that were started but not finished are not reached from here; the finish calls free
// those.
void dwarf_small_reset(void) {
  dwarf_section_release(&dwarf_small.pubnames);
  dwarf_section_release(&dwarf_small.aranges);
  dwarf_section_release(&dwarf_small.ranges);
  dwarf_small.rangesAddrSize = 0;
}

/* ---- .debug_pubnames ---- */

void dwarf_pubnames_init(void) {
  dwarf_section_init(&dwarf_small.pubnames, DWARF_PUBNAMES_INITIAL_SIZE, DWARF_PUBNAMES_THRESHOLD);
}

void dwarf_pubnames_get_contents(uint8_t **start, uint64_t *size) {
  dwarf_section_get_contents(&dwarf_small.pubnames, start, size);
}

// Writes nothing yet: the header waits for the first name, so a unit without names leaves no trace
// in the section. The offset is taken now, so units must not be interleaved, or the header would
// end up somewhere else than the recorded place.
DwarfPubnamesUnit *dwarf_pubnames_start_unit(uint64_t infoOffset) {
  dwarf_section_ensure_initalisation_and_enough_memory(&dwarf_small.pubnames);
  DwarfPubnamesUnit *u = (DwarfPubnamesUnit *)mem_alloc(sizeof *u);
  u->offset = dwarf_section_size(&dwarf_small.pubnames);
  u->infoOffset = infoOffset;
  return u;
}

static void dwarf_pubnames_create_unit_header(DwarfPubnamesUnit *unit) {
  DwarfSection *s = &dwarf_small.pubnames;
  // Gap for the unit length, which is known when the unit is finished.
  dwarf_section_reserve(s, 4);
  dwarf_section_put_u16(s, DWARF_NAMES_ARANGES_VERSION);
  dwarf_section_put_u32(s, unit->infoOffset);
  // Gap for the size of the unit's part of .debug_info, which the caller supplies at the finish.
  dwarf_section_reserve(s, 4);
  unit->created_header = 1;
}

// An entry offset of 0 would read as the end of the unit's names.
void dwarf_pubnames_add_name(DwarfPubnamesUnit *unit, uint64_t entryOffset, const char *name) {
  DwarfSection *s = &dwarf_small.pubnames;
  dwarf_section_ensure_initalisation_and_enough_memory(s);
  if (!unit->created_header) dwarf_pubnames_create_unit_header(unit);
  dwarf_section_put_u32(s, entryOffset);
  dwarf_section_put_string(s, name);
}

// Ends the name list and patches both gaps of the header. Without a header there is nothing to
// patch, and the record is just freed.
void dwarf_pubnames_finish_unit(DwarfPubnamesUnit *unit, uint64_t unitSize) {
  DwarfSection *s = &dwarf_small.pubnames;
  if (unit->created_header) {
    // The size field comes after the length (4), the version (2) and the info offset (4), hence
    // 10.
    dwarf_section_put_value_at(s, unitSize, 4, unit->offset + 10);
    dwarf_section_put_u32(s, 0);
    // Taken after the terminating 0 so that it is counted, and without the length field's own 4
    // bytes. One name "main" gives 14 + 4 + 5 + 4 = 27 bytes and a length of 23.
    uint64_t length = dwarf_scale_down_offset(dwarf_section_size(s) - unit->offset) - 4;
    dwarf_section_put_value_at(s, length, 4, unit->offset);
  }
  free(unit);
}

/* ---- .debug_aranges ---- */

void dwarf_aranges_init(void) {
  dwarf_section_init(&dwarf_small.aranges, DWARF_ARANGES_INITIAL_SIZE, DWARF_ARANGES_THRESHOLD);
}

void dwarf_aranges_get_contents(uint8_t **start, uint64_t *size) {
  dwarf_section_get_contents(&dwarf_small.aranges, start, size);
}

// Writes the header at once, unlike the names table, so a unit without ranges still takes up
// space.
DwarfArangesUnit *dwarf_aranges_start_unit(uint64_t infoOffset) {
  DwarfSection *s = &dwarf_small.aranges;
  dwarf_section_ensure_initalisation_and_enough_memory(s);
  DwarfArangesUnit *u = (DwarfArangesUnit *)mem_alloc(sizeof *u);
  u->offset = dwarf_section_size(s);
  dwarf_section_reserve(s, 4);
  dwarf_section_put_u16(s, DWARF_NAMES_ARANGES_VERSION);
  dwarf_section_put_u32(s, infoOffset);
  // Must match the 4-byte values that dwarf_aranges_add_range writes.
  dwarf_section_put_u8(s, 4); /* the address size of the tuples */
  dwarf_section_put_u8(s, 0); /* segment size */
  // Tuples of two 4-byte values start at a multiple of 8 from the section start. The first header
  // is 12 bytes long, so 8 - 12 % 8 = 4 zero bytes follow. At a position already aligned this
  // formula gives 8, and the dump skips by the same rule.
  uint64_t padding = 8 - dwarf_section_size(s) % 8;
  for (uint64_t i = 0; i < padding; i++) dwarf_section_put_u8(s, 0);
  return u;
}

// Takes no unit, so the range belongs to the unit started last. The end is exclusive.
void dwarf_aranges_add_range(uint64_t start, uint64_t end) {
  DB_ASSERT(end > start);
  DwarfSection *s = &dwarf_small.aranges;
  dwarf_section_ensure_initalisation_and_enough_memory(s);
  dwarf_section_put_u32(s, start);
  // A tuple holds a length, not an end: 0x1000 to 0x1040 is stored as 0x1000, 0x40. As end >
  // start, the length is not 0 and the tuple cannot look like the terminator.
  dwarf_section_put_u32(s, end - start);
}

void dwarf_aranges_finish_unit(DwarfArangesUnit *unit) {
  DwarfSection *s = &dwarf_small.aranges;
  dwarf_section_ensure_initalisation_and_enough_memory(s);
  // A tuple of two zeros ends the unit and is counted in its length. A unit with one range is 16 +
  // 8 + 8 = 32 bytes long and stores 28.
  dwarf_section_put_u32(s, 0);
  dwarf_section_put_u32(s, 0);
  uint64_t length = dwarf_scale_down_offset(dwarf_section_size(s) - unit->offset) - 4;
  dwarf_section_put_value_at(s, length, 4, unit->offset);
  free(unit);
}

/* ---- .debug_ranges ---- */

void dwarf_ranges_init(uint8_t addrSize) {
  dwarf_section_init(&dwarf_small.ranges, DWARF_RANGES_INITIAL_SIZE, DWARF_RANGES_THRESHOLD);
  dwarf_small.rangesAddrSize = addrSize;
}

void dwarf_ranges_get_contents(uint8_t **start, uint64_t *size) {
  dwarf_section_get_contents(&dwarf_small.ranges, start, size);
}

// Appends one list and returns the offset of its first entry. An empty chain gives the base entry
// followed directly by the end entry.
uint64_t dwarf_ranges_add_list(const DiscreteRange *chain) {
  DwarfSection *s = &dwarf_small.ranges;
  uint8_t a = dwarf_small.rangesAddrSize;
  dwarf_section_ensure_initalisation_and_enough_memory(s);
  uint64_t start = dwarf_section_size(s);
  // An all-ones begin selects the base address, here 0, so the pairs that follow are absolute
  // addresses.
  dwarf_section_put_value(s, ~(uint64_t)0, a);
  dwarf_section_put_value(s, 0, a);
  for (const DiscreteRange *r = chain; r != nullptr; r = r->next) {
    dwarf_section_put_value(s, r->lo, a);
    // r->hi is inclusive but the stored end is exclusive, so 0x100 to 0x1ff becomes 0x100, 0x200.
    dwarf_section_put_value(s, (uint64_t)r->hi + 1, a);
  }
  dwarf_section_put_value(s, 0, a);
  dwarf_section_put_value(s, 0, a);
  return dwarf_scale_down_offset(start);
}

/* ---- Dumps ---- */

static int ds_sizeOk(uint32_t n) { return n == 1 || n == 2 || n == 4 || n == 8; }

// Size 8 is handled apart because a shift by 64 is undefined.
static uint64_t ds_allOnes(uint32_t n) { return n >= 8 ? ~(uint64_t)0 : (((uint64_t)1 << (n * 8)) - 1); }

/* Length of the string at p, up to its NUL or end; *terminated tells which. */
static size_t ds_stringLength(const uint8_t *p, const uint8_t *end, int *terminated) {
  // The search is bounded by end, so a string without a NUL counts up to there and is reported as
  // unterminated.
  const uint8_t *nul = (const uint8_t *)memchr(p, 0, (size_t)(end - p));
  *terminated = nul != nullptr;
  return nul != nullptr ? (size_t)(nul - p) : (size_t)(end - p);
}

// The result is an int because "%.*s" takes its precision as one. The precision also stops printf
// from reading past a string that has no NUL.
static int ds_shown(size_t length) { return (int)(length < DS_MAX_SHOWN ? length : DS_MAX_SHOWN); }

/* " (actual N)" after a value when the buffer count differs from it. */
static void ds_actual(const char *format, uint64_t value) {
  uint64_t actual = dwarf_scale_offset(value);
  // The format must take one unsigned long. Nothing is printed when the two counts agree.
  if (actual != value) printf(format, (unsigned long)actual);
}

static void ds_warnPadding(const uint8_t *p, const uint8_t *unitEnd, uint32_t word) {
  // Goes word by word and warns once at the first non-zero word; a rest shorter than a word is not
  // looked at.
  for (; p + word <= unitEnd; p += word)
    if (dwarf_get(p, word) != 0) {
      printf(" WARNING: non zero padding at the end of current unit...\n");
      return;
    }
}

// Prints unit after unit, moving by the length each one states. A length or version it cannot work
// with ends the whole dump, since the place or layout of what follows is then unknown.
void dwarf_pubnames_dump(const uint8_t *start, uint64_t size) {
  const uint8_t *p = start, *end = start + size;
  while (end - p >= 4) {
    printf("\n");
    uint64_t length = dwarf_get32(p);
    p += 4;
    printf("  Length:                              %lu", (unsigned long)length);
    ds_actual(" (actual %lu)", length);
    printf("\n");
    // The header after the length takes 2 + 4 + 4 = 10 bytes, so a smaller length cannot hold it.
    if (length <= 9) {
      printf(" WARNING: Length is too small, can not continue...\n");
      break;
    }
    uint64_t actual = dwarf_scale_offset(length);
    // A length that reaches past the section is cut to the section's end, which bounds the reads
    // that follow.
    const uint8_t *unitEnd = (uint64_t)(end - p) < actual ? end : p + actual;
    if (unitEnd - p < 10) break; /* the header is cut off by the section end */
    uint64_t version = dwarf_get16(p);
    p += 2;
    printf("  Version:                             %u\n", (unsigned)version);
    if (!dwarf_version_supported((uint32_t)version)) {
      printf(" WARNING: Unsupported DWARF version (%d), can not continue...\n", (int)version);
      break;
    }
    uint64_t infoOffset = dwarf_get32(p);
    uint64_t infoSize = dwarf_get32(p + 4);
    p += 8;
    printf("  Offset into .debug_info section:     0x%lx", (unsigned long)infoOffset);
    ds_actual(" (actual 0x%lx)", infoOffset);
    printf("\n  Size of area in .debug_info section: %lu", (unsigned long)infoSize);
    ds_actual(" (actual %lu)", infoSize);
    printf("\n\n      Offset    Name\n");
    while (unitEnd - p >= 4) {
      uint64_t offset = dwarf_get32(p);
      // p stays on the 0 word, so the padding check starts there; the word itself is zero and
      // causes no warning.
      if (offset == 0) break;
      p += 4;
      int terminated;
      size_t n = ds_stringLength(p, unitEnd, &terminated);
      printf("    0x%08lX: \"%.*s\"\n", (unsigned long)offset, ds_shown(n), (const char *)p);
      // An unterminated name reaches to the unit's end, where there is no NUL to step over.
      p += n + (terminated ? 1 : 0);
    }
    ds_warnPadding(p, unitEnd, 4);
    // Continues where the length says the unit ends, however much of it was understood.
    p = unitEnd;
  }
  fflush(stdout);
}

// Follows the same scheme as the names dump, but reads the tuples with the pointer size found in
// the header, not with the 4 bytes the writer here uses.
void dwarf_aranges_dump(const uint8_t *start, uint64_t size) {
  const uint8_t *p = start, *end = start + size;
  while (end - p >= 4) {
    uint64_t length = dwarf_get32(p);
    p += 4;
    printf("  Length:                   %lu", (unsigned long)length);
    ds_actual(" (actual %lu)", length);
    printf("\n");
    if (length < 6) {
      printf(" WARNING: Length is too small, can not continue...\n");
      break;
    }
    uint64_t actual = dwarf_scale_offset(length);
    const uint8_t *unitEnd = (uint64_t)(end - p) < actual ? end : p + actual;
    // Version (2), info offset (4) and the two size bytes make 8, which are read below without
    // further checks.
    if (unitEnd - p < 8) break; /* the header is cut off by the section end */
    uint64_t version = dwarf_get16(p);
    p += 2;
    printf("  Version:                  %u\n", (unsigned)version);
    if (!dwarf_version_supported((uint32_t)version)) {
      printf(" WARNING: Unsupported DWARF version (%d), can not continue...\n", (int)version);
      break;
    }
    uint64_t infoOffset = dwarf_get32(p);
    p += 4;
    printf("  Offset into .debug_info:  0x%lx", (unsigned long)infoOffset);
    ds_actual(" (actual 0x%lx)", infoOffset);
    printf("\n");
    uint32_t pointer = (uint32_t)dwarf_get8(p++);
    printf("  Pointer Size:             %u\n", pointer);
    if (pointer > 8) {
      printf(" WARNING: Pointer size is too big, can not continue...\n");
      break;
    }
    uint32_t segment = (uint32_t)dwarf_get8(p++);
    printf("  Segment Size:             %u %s\n", segment, segment == 0 ? "(flat)" : "");
    // This also stops a pointer size of 0, which would make the remainder below divide by zero.
    if (!ds_sizeOk(pointer)) break; /* no tuple can be read */
    uint64_t tuple = 2u * pointer;
    // Mirrors the writer: with 4-byte pointers a header that ends at 12 is followed by 8 - 4 = 4
    // bytes of padding, and one that ends on a boundary by a whole tuple.
    uint64_t padding = tuple - (uint64_t)(p - start) % tuple;
    p = (uint64_t)(unitEnd - p) < padding ? unitEnd : p + padding;
    printf("\n");
    for (unsigned long i = 0; (uint64_t)(unitEnd - p) >= tuple; i++) {
      uint64_t from = dwarf_get(p, pointer), span = dwarf_get(p + pointer, pointer);
      p += tuple;
      // p is already past the terminating tuple, so the padding check covers just what comes after
      // it.
      if (from == 0 && span == 0) break;
      printf(" [%lu] start: 0x%08llx   end: 0x%08llx   length: %5llu (0x%llx)\n", i, (unsigned long long)from,
             (unsigned long long)(from + span), (unsigned long long)span, (unsigned long long)span);
    }
    ds_warnPadding(p, unitEnd, pointer);
    printf("\n");
    p = unitEnd;
  }
  fflush(stdout);
}

// Prints the section as one flat run of pairs and marks where lists begin and end. An unsupported
// address size leaves just the heading.
void dwarf_ranges_dump(const uint8_t *start, uint64_t size, uint8_t addrSize) {
  printf("      Offset        Begin          End\n");
  if (ds_sizeOk(addrSize)) {
    uint64_t pair = 2u * addrSize;
    // at never exceeds size, so the subtraction cannot wrap; a rest shorter than a pair is
    // dropped.
    for (uint64_t at = 0; size - at >= pair; at += pair) {
      uint64_t begin = dwarf_get(start + at, addrSize), stop = dwarf_get(start + at + addrSize, addrSize);
      printf("    %8lx ", (unsigned long)at);
      printf("    %8lx ", (unsigned long)begin);
      printf("    %8lx", (unsigned long)stop);
      // Tested first, as an entry with this begin changes the base and is not a range.
      if (begin == ds_allOnes(addrSize))
        printf(" (base address)");
      else if (begin == 0 && stop == 0)
        printf(" (end of list)");
      printf("\n");
    }
  }
  fflush(stdout);
}

// Splits the section at its NULs and prints one line for each string, empty ones included. If
// offset scaling changes the value, the byte offset is shown as well.
void dwarf_str_dump(const uint8_t *start, uint64_t size) {
  const uint8_t *p = start, *end = start + size;
  while (p < end) {
    uint64_t at = (uint64_t)(p - start), scaled = dwarf_scale_down_offset(at);
    if (scaled == at)
      printf("  <%lx>: ", (unsigned long)at);
    else
      printf("  <%lx (actual %lx)>: ", (unsigned long)scaled, (unsigned long)at);
    int terminated;
    size_t n = ds_stringLength(p, end, &terminated);
    printf("\"%.*s\"\n", ds_shown(n), (const char *)p);
    // A last string without a NUL moves p to the end and so finishes the loop.
    p += n + (terminated ? 1 : 0);
  }
  fflush(stdout);
}

enum { DS_MACINFO_define = 1, DS_MACINFO_undef = 2, DS_MACINFO_start_file = 3, DS_MACINFO_vendor_ext = 0xff };

/* A string operand and the part of it shown; 0 when it runs to the section end. */
static int ds_macroString(const uint8_t **p, const uint8_t *end, const char **text, int *shown) {
  int terminated;
  size_t n = ds_stringLength(*p, end, &terminated);
  *text = (const char *)*p;
  *shown = ds_shown(n);
  *p += n + (terminated ? 1 : 0);
  return terminated;
}

// Prints one line per entry and decodes the operands by entry type. The loop also ends when the
// type itself is cut off by the section's end.
void dwarf_macinfo_dump(const uint8_t *start, uint64_t size) {
  const uint8_t *p = start, *end = start + size;
  uint64_t type = 0;
  while (p < end && dwarf_uleb128_in(&p, end, &type)) {
    // A type of 0 ends one list of entries; skipping it lets the dump go on with the next list.
    if (type == 0) continue;
    printf("  %s - ", dwarf_name_of(&dwarf_names_macinfo, type, 1));
    uint64_t a = 0, b = 0;
    const char *text = "";
    int shown = 0, whole = 1;
    switch (type) {
    case DS_MACINFO_start_file:
      // The file number is read only if the line number was complete, so neither is printed from a
      // cut-off entry.
      whole = dwarf_uleb128_in(&p, end, &a) && dwarf_uleb128_in(&p, end, &b);
      if (whole) printf("lineno : %llu   file : %llu", (unsigned long long)a, (unsigned long long)b);
      break;
    case DS_MACINFO_define:
    case DS_MACINFO_undef:
    case DS_MACINFO_vendor_ext:
      whole = dwarf_uleb128_in(&p, end, &a);
      if (whole) {
        // An unterminated string is still printed as far as it goes, and the dump then stops after
        // this line.
        whole = ds_macroString(&p, end, &text, &shown);
        printf(type == DS_MACINFO_vendor_ext ? "first operand : %llu   second operand : %.*s"
                                             : "lineno : %llu   macro : %.*s",
               (unsigned long long)a, shown, text);
      }
      break;
    // Types not handled above are taken to have no operands, so the name alone is printed and the
    // next byte is read as a new type.
    default: break;
    }
    printf("\n");
    if (!whole) break; /* the entry runs past the section end */
  }
  fflush(stdout);
}
