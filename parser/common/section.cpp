// Named sections: the registry that numbers them, the pending section of
// the declaration being read, and the checks of how symbols take them.
#include "section.h"

#include <cstdlib>

#include "alert.h"
#include "emit.h"
#include "freecache.h"
#include "hash.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"
#include "zeldebug.h"

// Maps section names to numbered records and hands the most recently named one to the declaration
// that takes it. find_section creates or finds the record and leaves it in gPending;
// take_pending_section moves it into a declaration's slot and clears it, and set_symbol_section
// then decides by storage class whether a symbol may keep one. The table owns the records, while
// slots and symbols hold plain pointers to them.
static HashTable *gSections;   /* name -> Section */
static uint32_t gSectionCount;
static Section *gPending;

/* The writer's hook: number and name, and whether the record was written
** before (it is now). */
static uint32_t section_info(void *section, const char **name, int *wasWritten) {
  Section *se = (Section *)section;
  *name = se->se_name;
  *wasWritten = se->se_written;
  // The old value has been handed out by now, so the first caller sees 0 and later ones see 1.
  se->se_written = 1;
  return se->se_number;
}

Section *find_section(const char *name) {
  DB_ASSERT(name != nullptr);
  if (gSections == nullptr) {
    gSections = hash_new(57, hash_string, hash_stringCompare);
    // The writer's hook is installed together with the table, before a section exists that it
    // could be asked about.
    gEmitSectionInfo = section_info;
  }
  Section *se = (Section *)hash_lookup(gSections, name);
  if (se == nullptr) {
    se = (Section *)mem_alloc(sizeof *se);
    // The interned copy is also the table's key, so the caller's buffer may be reused afterwards.
    se->se_name = stringcache_add(name);
    se->se_number = ++gSectionCount;
    int added = hash_insert(gSections, se->se_name, se);
    DB_ASSERT(added);
    (void)added;
  }
  // A name already known becomes pending again as well.
  gPending = se;
  return se;
}

void clear_pending_section(void) { gPending = nullptr; }

void section_resetRun(void) {
  if (gSections != nullptr) {
    Vector *all = hash_values(gSections);
    // The records are freed here, so symbols of the old run must not follow their sy_section
    // afterwards.
    for (uint32_t i = 0; i < vec_size(all); i++) free(vec_elementAt(all, i));
    vec_destroy(all);
    hash_destroy(gSections);
    gSections = nullptr;
  }
  gSectionCount = 0;
  gPending = nullptr;
}

void take_pending_section(Section **slot) {
  if (gPending == nullptr) return;
  if (*slot != nullptr && *slot != gPending) alert_msg(1430, (*slot)->se_name, gPending->se_name);
  *slot = gPending;
  gPending = nullptr;
}

void set_symbol_section(ParseSymbol *s, Section *section) {
  DB_ASSERT(s != nullptr);
  if (s == nullptr) return;
  Section *own = (Section *)s->sy_section;
  if (s->sy_sclass == SC_STATIC || s->sy_sclass == SC_EXTERN) {
    // No section given leaves an earlier one in place; a different one replaces it after warning
    // 1430.
    if (section == nullptr) return;
    if (own != nullptr && own != section) alert_msg(1430, own->se_name, section->se_name);
    s->sy_section = section;
    return;
  }
  s->sy_section = nullptr;
  if (section != nullptr) alert_msgOnce(1431);
}
