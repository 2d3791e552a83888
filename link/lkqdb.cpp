// lkqdb: the linker's QDB output (see lkqdb.h).
#include "lkqdb.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "hash.h"
#include "lkplace.h"
#include "lksym.h"
#include "qdb.h"
#include "stringcache.h"

// Copies link results into the QDB model. The adders fill a zeroed Qdb record or pass their
// arguments on, and do so only once lkqdb_start has set active. Psect splits take two steps:
// lkqdb_symbol collects psect numbers and parent/child pairs from symbol names, and lkqdb_splits
// joins them into name pairs. That call must therefore come after the last symbol, and it also
// frees the tables. Line records are sorted and stripped of duplicates before they are added.
LkQdbState lkqdb;

// Safe to call twice, since each pointer is tested first and set to null at the end.
static void freeNumbering(void) {
  if (lkqdb.splitsOf != nullptr) {
    // The vectors are reached through the object names, so they go first, while both splitsOf and
    // objects still exist.
    for (uint32_t i = 0; i < vec_size(lkqdb.objects); i++)
      vec_destroy((Vector *)hash_lookup(lkqdb.splitsOf, vec_elementAt(lkqdb.objects, i)));
    hash_destroy(lkqdb.splitsOf);
  }
  if (lkqdb.numbers != nullptr) hash_destroy(lkqdb.numbers);
  if (lkqdb.objects != nullptr) vec_destroy(lkqdb.objects);
  lkqdb.numbers = lkqdb.splitsOf = nullptr;
  lkqdb.objects = nullptr;
}

void lkqdb_reset(void) {
  freeNumbering();
  memset(&lkqdb, 0, sizeof lkqdb);
}

void lkqdb_start(void) {
  if (!qdb_load(nullptr)) {
    alert_typedText("E", "Unable to initialise QDB");
    // active is left alone, so after a reset the adders stay idle when the model could not be
    // loaded.
    return;
  }
  lkqdb.active = 1;
}

void lkqdb_finish(const char *name) {
  if (lkqdb.active) qdb_write(name);
}

static const char *className(const LinkSymbol *cls, const char *none) { return cls != nullptr ? cls->sy_name : none; }

void lkqdb_psect(const char *obj, const char *name, const LinkSymbol *cls, uint32_t space, uint32_t link, uint32_t load,
                 uint32_t length, uint32_t delta) {
  if (!lkqdb.active) return;
  QdbPsect p = {};
  p.qdbps_obj = obj;
  p.qdbps_name = name;
  p.qdbps_class = className(cls, "-");
  p.qdbps_space = space;
  p.qdbps_link = link;
  p.qdbps_load = load;
  p.qdbps_length = length;
  p.qdbps_delta = delta;
  qdb_add_psect(p);
}

void lkqdb_note(const LinkSymbol *psect, const uint8_t *bytes, uint32_t count) {
  if (lkqdb.active && count != 0) qdb_append_note(psect->sy_name, count, bytes);
}

// Used for both storing and looking up, so the keys agree: object "a.o" with number 3 gives "a.o",
// a newline and "3". The table keeps this pointer as its key, so the string has to outlive the
// table.
static const char *numberKey(const char *obj, uint32_t number) { return stringcache_printf("%s\n%u", obj, number); }

void lkqdb_symbol(const LinkSymbol *s) {
  if (!lkqdb.active) return;
  const char *obj = module_name(s);
  // The value is the psect's number and the text after the five-character prefix its name; a bare
  // "pnum$" is not recorded.
  if (strncmp(s->sy_name, "pnum$", 5) == 0 && s->sy_name[5] != 0) {
    if (lkqdb.numbers == nullptr) lkqdb.numbers = hash_new_func(251, hash_string, hash_stringCompare, __FILE__, __LINE__);
    const char *key = numberKey(obj, s->sy_value);
    // The first name given to a number in an object wins; later ones are ignored.
    if (hash_lookup(lkqdb.numbers, key) == nullptr) hash_insert_func(lkqdb.numbers, key, (void *)stringcache_add(s->sy_name + 5), __FILE__, __LINE__);
  } else if (strncmp(s->sy_name, "psplit$", 7) == 0) {
    // Parent in the upper half, child in the lower: 0x00020005 is parent 2, child 5. A pair with
    // both halves equal is no split and is dropped.
    uint32_t parent = s->sy_value >> 16, child = s->sy_value & 0xFFFF;
    if (parent != child) {
      if (lkqdb.splitsOf == nullptr) {
        lkqdb.splitsOf = hash_new_func(251, hash_string, hash_stringCompare, __FILE__, __LINE__);
        lkqdb.objects = vec_new_func(__FILE__, __LINE__);
      }
      Vector *v = (Vector *)hash_lookup(lkqdb.splitsOf, obj);
      if (v == nullptr) {
        v = vec_new_func(__FILE__, __LINE__);
        // The name becomes a table key and an entry of objects, so both get the cached string.
        obj = stringcache_add(obj);
        hash_insert_func(lkqdb.splitsOf, obj, v, __FILE__, __LINE__);
        vec_add(lkqdb.objects, obj);
      }
      vec_add(v, (void *)(uintptr_t)s->sy_value);
    }
  }
  // A symbol without a real psect counts as absolute: adjust 0 and class "ABS".
  const LinkSymbol *p = s->sy_psect != nullptr && (s->sy_psect->sy_flags & SY_ISPSECT) ? s->sy_psect : nullptr;
  const LkDabs *d = lksym_dabsLabel(s->sy_name);
  QdbSymbol q = {};
  q.qdbsym_name = s->sy_name;
  q.qdbsym_value = s->sy_value;
  // Widened before subtracting so the result can be negative: load 0x400 with link 0x800 gives
  // -0x400, not a large unsigned number.
  q.qdbsym_adjust = p != nullptr ? (int64_t)p->sy_ps->ps_load - (int64_t)p->sy_ps->ps_link : 0;
  q.qdbsym_class = className(p != nullptr ? p->sy_ps->ps_class : nullptr, "ABS");
  // A DABS record with this label decides the space, even over the symbol's own psect.
  q.qdbsym_space = d != nullptr ? d->space : p != nullptr ? p->sy_ps->ps_space : 0;
  q.qdbsym_psect = p != nullptr && *p->sy_name ? p->sy_name : "-";
  q.qdbsym_obj = *obj ? obj : "-";
  qdb_add_symbol(q);
}

// With the parent in the upper half, plain numeric order sorts by parent, then by child.
static int byValue(const void *a, const void *b) {
  uintptr_t x = *(const uintptr_t *)a, y = *(const uintptr_t *)b;
  return x < y ? -1 : x > y;
}

void lkqdb_splits(void) {
  if (lkqdb.active && lkqdb.splitsOf != nullptr) {
    for (uint32_t i = 0; i < vec_size(lkqdb.objects); i++) {
      const char *obj = (const char *)vec_elementAt(lkqdb.objects, i);
      Vector *v = (Vector *)hash_lookup(lkqdb.splitsOf, obj);
      vec_sort(v, byValue);
      for (uint32_t k = 0; k < vec_size(v); k++) {
        uint32_t pair = (uint32_t)(uintptr_t)vec_elementAt(v, k);
        const char *parent = lkqdb.numbers ? (const char *)hash_lookup(lkqdb.numbers, numberKey(obj, pair >> 16)) : nullptr;
        const char *child = lkqdb.numbers ? (const char *)hash_lookup(lkqdb.numbers, numberKey(obj, pair & 0xFFFF)) : nullptr;
        // Both numbers need a "pnum$" name from the same object; otherwise the pair is left out.
        if (parent != nullptr && child != nullptr) qdb_add_split(parent, child);
      }
    }
  }
  // Runs even when no model is active or no split was seen, as numbers may be filled without any
  // splits.
  freeNumbering();
}

void lkqdb_dabs(void) {
  if (!lkqdb.active) return;
  for (uint32_t i = 0; i < vec_size(lksym.dabs); i++) {
    const LkDabs *d = (const LkDabs *)vec_elementAt(lksym.dabs, i);
    QdbDabs q = {};
    q.qdbd_label = *d->label ? d->label : "-";
    q.qdbd_space = d->space;
    q.qdbd_addr = d->addr;
    q.qdbd_size = d->size;
    qdb_add_dabs(q);
  }
}

void lkqdb_segment(const Segment *s) {
  if (!lkqdb.active) return;
  QdbSegment q = {};
  q.qdbseg_name = s->name;
  q.qdbseg_space = s->space;
  q.qdbseg_link = s->link;
  /* The file address is in bytes: the load in words times the delta. */
  q.qdbseg_file = (uint64_t)s->load * s->delta;
  q.qdbseg_size = s->size;
  q.qdbseg_delta = s->delta;
  qdb_add_segment(q);
}

void lkqdb_unused(const char *cls, uint32_t delta, uint32_t low, uint32_t high) {
  if (lkqdb.active) qdb_add_unused(cls, delta, low, high);
}

static const char *lineFile(const LkLine *l) { return l->file != nullptr ? l->file : "-"; }
static const char *lineObj(const LkLine *l) { return l->module != nullptr ? l->module->name : "-"; }

/* Object name, psect (creation order), address, source file, line. */
static int byLine(const void *a, const void *b) {
  const LkLine *x = *(const LkLine *const *)a, *y = *(const LkLine *const *)b;
  int c = strcmp(lineObj(x), lineObj(y));
  if (c != 0) return c;
  // Compared through lksym_target, as lkqdb_lines reports them, so a line sorts under the psect it
  // is shown with.
  uint32_t px = lksym_target(x->psect)->sy_serial, py = lksym_target(y->psect)->sy_serial;
  if (px != py) return px < py ? -1 : 1;
  if (x->addr != y->addr) return x->addr < y->addr ? -1 : 1;
  c = strcmp(lineFile(x), lineFile(y));
  if (c != 0) return c;
  return x->line < y->line ? -1 : x->line > y->line;
}

void lkqdb_lines(void) {
  if (!lkqdb.active) return;
  uint32_t n = vec_size(lksym.lines);
  // Pointers are copied so that sorting leaves lksym.lines in its own order; the extra element
  // keeps the request above zero bytes when there are no lines.
  const LkLine **v = (const LkLine **)malloc((n + 1) * sizeof *v);
  for (uint32_t i = 0; i < n; i++) v[i] = (const LkLine *)vec_elementAt(lksym.lines, i);
  if (n > 1) qsort(v, n, sizeof *v, byLine);
  /* One entry per distinct combination of the line record's fields. */
  HashTable *seen = hash_new_func(n * 2 + 16, hash_string, hash_stringCompare, __FILE__, __LINE__);
  for (uint32_t i = 0; i < n; i++) {
    const LkLine *l = v[i];
    const LinkSymbol *p = lksym_target(l->psect);
    const char *obj = lineObj(l);
    const char *file = lineFile(l);
    // Made absolute before the key is built, so duplicates are judged by the name that is stored.
    // "-" means no file and stays as it is.
    if (*file != '/' && strcmp(file, "-") != 0) file = stringcache_absPath(file);
    const char *key = stringcache_printf("%s\n%s\n%u\n%s\n%u", obj, p->sy_name, l->addr, file, l->line);
    if (hash_lookup(seen, key) != nullptr) continue;
    // Only presence matters; the key doubles as a value that is not null.
    hash_insert_func(seen, key, (void *)key, __FILE__, __LINE__);
    QdbLine q = {};
    q.qdbln_obj = obj;
    q.qdbln_file = file;
    q.qdbln_line = l->line;
    q.qdbln_addr = l->addr;
    q.qdbln_psect = *p->sy_name ? p->sy_name : "-";
    q.qdbln_class = className(p->sy_ps->ps_class, "ABS");
    qdb_add_line(q);
  }
  hash_destroy(seen);
  free(v);
}
