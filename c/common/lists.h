/*
** lists: the shared memory layout of a device.
**
** A space list holds memory spaces (program, data, EEPROM, ...); a space
** holds its classes; a class holds three range lists (total, used and
** reserved addresses) and the psects recorded in it.  Everything rests on
** sorted, non-overlapping lists of inclusive 32-bit address ranges.  Two
** ranges may touch and stay separate (page cuts, repeated blocks and
** separate specification ranges keep their boundaries) unless a range is
** added with joining.  0xFFFFFFFF stands for "no address" where an
** address is returned.
**
** The module also reads and writes the text forms of the model: the
** class-range specification ("NAME=lo-hi[-overrun][x count],...[/load]"),
** the memory-space specification ("number:space:delta@CLASS=ranges"), the
** free-range printer and the bound-symbol lines.
**
** Ownership: every range list owns its records, a class its three lists, a
** space its classes, a space list its spaces; psect entries are never freed;
** names and descriptions are interned.  Module state: the result record of
** class_largest_free and the retained results of class_alloc and
** class_smallest_free.  Single-threaded.
*/
#ifndef ORVIK_C_COMMON_LISTS_H
#define ORVIK_C_COMMON_LISTS_H

#include <cstdint>

struct Vector;
struct MemorySpace;
struct PsectEntry;

/* Address units (the drivers' unit table rows "unit", "bit", "byte", "word", "nibble"). */
enum { UNIT_NONE = 0, UNIT_BIT = 1, UNIT_BYTE = 2, UNIT_WORD = 3, UNIT_NIBBLE = 4 };

/* List selectors of the class and space range operations. */
enum { LIST_TOTAL = 0, LIST_USED = 1, LIST_RESERVED = 2 };

/* Allocation modes: take and mark used, take and mark reserved, only find. */
enum { ALLOC_USE = 1, ALLOC_RESERVE = 2, ALLOC_FIND = 3 };

/* Flag letters of space_flags_string / space_flags_parse. */
enum { SPACE_FLAG_W = 1, SPACE_FLAG_X = 2, SPACE_FLAG_S = 4, SPACE_FLAG_F = 8 };

#define LIST_NO_ADDRESS 0xFFFFFFFFu

struct DiscreteRange {
  uint32_t lo;
  uint32_t hi;            /* hi >= lo */
  DiscreteRange *next;
};

struct MemoryClass {
  const char *name;
  uint32_t unit;
  PsectEntry *psects;
  uint32_t load_offset;   /* added to a range's start for its printed load address */
  uint32_t overrun;       /* third number of the last specification range; 0 when none */
  DiscreteRange *total;
  DiscreteRange *used;
  DiscreteRange *reserved;
  MemoryClass *next;
  MemorySpace *space;
  uint64_t delta;         /* the drivers' class attribute; stored and copied only */
  uint32_t period;        /* the drivers' repeat period or cut boundary; stored and copied only */
  uint8_t hidden;         /* left out of the memory summary's class lines (its space still counts it) */
};

struct MemorySpace {
  const char *name;
  uint32_t number;
  const char *description;
  MemoryClass *classes;
  uint32_t unit;
  MemorySpace *next;
  uint8_t cleared;        /* the range lists or the classes have been freed */
  uint32_t word;          /* carried for the users */
  uint8_t flags[2];       /* carried for the users */
};

struct PsectEntry {
  const char *name;
  uint32_t unit;
  const char *description;
  uint32_t size;
  uint32_t link_addr;
  uint32_t load_addr;
  PsectEntry *next;
};

/* One row of a unit table for sum_psect_usage; the table ends with a row whose name is null. */
struct MemoryUnit {
  const char *name;
  uint32_t bytes;
};

/* ---- Range lists ---- */
void add_discrete_range(DiscreteRange **mrp, uint32_t lo, uint32_t hi, int join);
/* Boundary 0: one add; otherwise cut at every multiple of the boundary, each piece added with join. */
void add_discrete_range_split(DiscreteRange **mrp, uint32_t lo, uint32_t hi, uint32_t boundary, int join);
int in_discrete_range(const DiscreteRange *list, uint32_t addr);
/* New lists (free with free_discrete_ranges); pieces keep the cuts of a. */
DiscreteRange *subtract_discrete_ranges(const DiscreteRange *a, const DiscreteRange *b);
DiscreteRange *intersect_discrete_ranges(const DiscreteRange *a, const DiscreteRange *b);
DiscreteRange *copy_discrete_ranges(const DiscreteRange *list);
void free_discrete_ranges(DiscreteRange *list);
/* Sum of hi + 1 - lo over the list, which is freed. */
uint32_t discrete_ranges_size_free(DiscreteRange *list);

/* ---- Classes ---- */
MemoryClass *add_class(MemorySpace *ms, const char *name, uint32_t unit, uint32_t load_offset, uint32_t overrun, uint64_t delta);
MemoryClass *find_class(const MemorySpace *ms, const char *name);
MemoryClass *find_class_in_spaces(const MemorySpace *list, const char *name);
void find_classes_matching(const MemorySpace *ms, const char *prefix, Vector *list);
void find_classes_matching_all(const MemorySpace *spaces, const char *prefix, Vector *list);
/* Boundary 0 adds with joining; otherwise the pieces cut at the boundary are added without. */
void add_class_range(MemoryClass *cp, int which, uint32_t lo, uint32_t hi, uint32_t boundary);
void add_class_range_exact(MemoryClass *cp, int which, uint32_t lo, uint32_t hi);
void add_class_range_repeat(MemoryClass *cp, int which, uint32_t lo, uint32_t hi, uint32_t stride);
DiscreteRange *remap_class_range(MemoryClass *cp, uint32_t old_start, uint32_t new_start, uint32_t new_end);
int class_contains(uint32_t addr, const MemoryClass *cp);
int class_fits_range(const DiscreteRange *range, const MemoryClass *cp);
uint32_t class_top(const MemoryClass *cp);
uint32_t class_free_top(const MemoryClass *cp);
uint32_t class_free_bottom(const MemoryClass *cp);
uint32_t class_free_size(const MemoryClass *cp);
/* The record is replaced by the next call; {0, 0xFFFFFFFF} when nothing is free. */
const DiscreteRange *class_largest_free(const MemoryClass *cp);
/* Results of these stay readable for the rest of the run; null when nothing fits. */
const DiscreteRange *class_smallest_free(const MemoryClass *cp);
const DiscreteRange *class_alloc(MemorySpace *ms, MemoryClass *cp, uint32_t size, int mode);
const DiscreteRange *class_alloc_ex(MemorySpace *ms, MemoryClass *cp, uint32_t size, int mode, int from_top);
MemoryClass *class_intersect_total(MemoryClass *cp, const MemoryClass *other, int with_used);
void class_free_lists(MemoryClass *cp);

/* ---- Spaces ---- */
MemorySpace *add_memory_space(MemorySpace **mspp, const MemorySpace *tmpl);
MemorySpace *find_memory_space(const MemorySpace *list, const char *name);
void space_add_range(MemorySpace *ms, int which, uint32_t lo, uint32_t hi, uint32_t boundary);
void space_apply_reserved(MemorySpace *ms);
void space_drop_reserved(MemorySpace *ms);
void space_clear_lists(MemorySpace *ms);
void space_free_classes(MemorySpace *ms);
int space_contains(uint32_t addr, const MemorySpace *ms);
/* Number 0xFFFFFFFF means every space. */
int spaces_contain(uint32_t addr, const MemorySpace *list, uint32_t number);
uint32_t space_free_size(const MemorySpace *ms);
void space_unlink_class(MemorySpace *ms, MemoryClass *cp);
void space_list_remove(MemorySpace **list, MemorySpace *ms);
void space_list_replace(MemorySpace **list, MemorySpace *old_space, MemorySpace *new_space);
/* Deep copies; the copies share the psect entries with the source. */
MemorySpace *copy_memory_spaces(const MemorySpace *list);
MemoryClass *copy_classes(const MemoryClass *list);
void free_classes(MemoryClass *list);
void free_memory_spaces(MemorySpace *list);

/* ---- Numbers and flags ---- */
uint32_t convert_units(uint32_t value, uint32_t from, uint32_t to);
double percentage(uint32_t part, uint32_t whole);
const char *space_flags_string(uint32_t flags);
uint32_t space_flags_parse(const char *str);

/* ---- Psect records ---- */
PsectEntry *add_psect(MemoryClass *cp, const char *name, uint32_t unit, const char *description, uint32_t link_addr, uint32_t load_addr, uint32_t size);
PsectEntry *find_psect(const MemoryClass *cp, const char *psect_name);
PsectEntry *find_psect_by_name(const MemoryClass *cp, const char *name);
/* Description of the first entry whose name begins with the name's stem (trailing digits dropped unless after '_'). */
const char *psect_stem_description(const MemoryClass *cp, const char *name);
/* Links chain b after the last entry of a; result the head of the joined chain. */
PsectEntry *psect_list_append(PsectEntry *a, PsectEntry *b);
/* Stable ascending sort: mode 1 link address, 2 load address, 3 size. */
void sort_psects(MemoryClass *cp, int mode);
/* Sorts by link address and sums the sizes, each address counted once. */
uint64_t sum_psect_usage(MemoryClass *cp, const MemoryUnit *units);
uint32_t find_psect_unit(const MemoryClass *cp, const char *name);

/* ---- Text forms ---- */
/* One number (0x prefix; H/h, O/o/Q/q or D/d suffix); 0 on success and *pos advanced, 1 on failure. */
int getnum(const char **pos, uint32_t *value);
void class_parse_ranges(MemoryClass *cp, const char *text);
MemoryClass *parse_memory_space(const char *text, MemorySpace **mspp);
/* Interned text of the free ranges (total minus used) in class-range syntax; "" when none. */
const char *format_class_ranges(const MemoryClass *cp, const char *prefix, const char *name);
void print_class_bounds(const DiscreteRange *list, const char *tag);

#endif
