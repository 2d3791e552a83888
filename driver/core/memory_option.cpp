// memory_option: the --rom and --ram range specifications.
//
// Each option edits one designated memory space: the program space for
// --rom and the data space for --ram until a tag without "+" moves the
// option's classes into another space, which the option then edits.
#include <cctype>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "chipinfo.h"
#include "driver.h"
#include "lists.h"
#include "stringcache.h"
#include "target.h"

static struct {
  MemorySpace *rom, *ram;   /* null: the program or data space of co.spaces */
  MemorySpace *replaced[8]; /* spaces whose device ranges a specification cleared */
  uint32_t replacedCount;
} gMemopt;

int memopt_replaced(const MemorySpace *space) {
  for (uint32_t i = 0; i < gMemopt.replacedCount; i++)
    if (gMemopt.replaced[i] == space) return 1;
  return 0;
}

void memopt_reset(void) { memset(&gMemopt, 0, sizeof gMemopt); }

static MemorySpace **designation(uint32_t id) { return id == 66 ? &gMemopt.rom : &gMemopt.ram; }

MemorySpace *memopt_space(uint32_t id) {
  MemorySpace **d = designation(id);
  return *d ? *d : find_memory_space(co.spaces, id == 66 ? "code" : "data");
}

static OptionRecord *gRecord;
static void addRange(void *, uint32_t lo, uint32_t hi) { target_add_range_option(gRecord, lo, hi); }
static void removeRange(void *, uint32_t lo, uint32_t hi) { target_range_option(gRecord, lo, hi); }

/* Appends the ranges of list to *into, touching ranges merging. */
static void mergeRanges(DiscreteRange **into, const DiscreteRange *list) {
  for (; list; list = list->next) add_discrete_range(into, list->lo, list->hi, 1);
}

void memory_option_handler(OptionRecord *record, const char *text) {
  const char *name = option_displayName(record);
  MemorySpace *target = memopt_space(record->o_id);
  if (strncmp(text, "default", 7) == 0) {
    if (text[7] == '\0') return;
    if (text[7] != ',') alert_fatal(906, name);
    text += 8;
  } else if (text[0] == '+' || text[0] == '-') {
    if (text[1] == '\0') return;
  } else {
    space_clear_lists(target);
    if (target && !memopt_replaced(target) && gMemopt.replacedCount < 8) gMemopt.replaced[gMemopt.replacedCount++] = target;
  }
  if (strcmp(text, "none") == 0) return;
  if (text[0] && strchr(text + 1, '-')) {
    gRecord = record;
    int ok = parse_range_spec(text, nullptr, addRange, removeRange);
    gRecord = nullptr;
    if (!ok) alert_fatal(906, name);
    return;
  }
  int plus = text[0] == '+';
  const char *tag = plus ? text + 1 : text;
  MemorySpace *named = find_memory_space(co.spaces, tag);
  if (named == nullptr) alert_fatal(907, tag, name);
  if (named == target) alert_fatal(906, name);
  MemoryClass *first = named->classes;
  if (first == nullptr) alert_fatal(906, name);  /* no ranges to take */
  if (plus) {
    for (MemoryClass *c = target ? target->classes : nullptr; c; c = c->next) {
      mergeRanges(&c->total, first->total);
      mergeRanges(&c->used, first->used);
    }
    return;
  }
  /* The target's classes move to the end of the named space, each with the
  ** ranges of the named space's first class. */
  MemoryClass *moved = target ? target->classes : nullptr;
  if (target) target->classes = nullptr;
  MemoryClass **tail = &named->classes;
  while (*tail) tail = &(*tail)->next;
  *tail = moved;
  for (MemoryClass *c = moved; c; c = c->next) {
    class_free_lists(c);
    c->total = copy_discrete_ranges(first->total);
    c->used = copy_discrete_ranges(first->used);
    c->space = named;
  }
  *designation(record->o_id) = named;
}
