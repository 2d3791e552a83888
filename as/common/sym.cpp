// sym: the symbol table of the assembler (see sym.h).
#include "sym.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "lexutil.h"
#include "list.h"
#include "stringcache.h"
#include "vector.h"
#include "osdep.h"
#include "zeldebug.h"

// Keeps each linked record both in a bucket chain, whose order the output follows, and in an
// open-addressed index keyed by interned name pointer and namespace. linkHead enters a record in
// both; sym_lookup creates what the index lacks, while sym_find only searches. sym_init has to run
// first because it allocates the buckets. sym_flatten ends the lookup phase: it turns the buckets
// into one sorted array and drops the index, after which sym_forEach walks that array.
SymState gSym;

void sym_reset(void) {
  free(gSym.buckets);
  free(gSym.index);
  if (gSym.psects != nullptr) vec_destroy(gSym.psects);
  if (gSym.inlined != nullptr) hash_destroy(gSym.inlined);
  gSym = SymState{};
}

uint32_t sym_hash(const char *name) { return hash_stringShiftAdd(name) % SYM_BUCKETS; }

// Sets only the serial, name and hash and links nothing; the rest, such as s_next and s_psect, is
// relied on to come zeroed from mem_alloc.
static AsmSymbol *newRecord(const char *name) {
  AsmSymbol *s = (AsmSymbol *)mem_alloc(sizeof(AsmSymbol));
  s->s_serial = ++gSym.serial;
  s->s_name = stringcache_add(name);
  s->s_hash = hash_stringShiftAdd(s->s_name);
  return s;
}

/* ---- Lookup index ---- */

static uint32_t slotOf(const char *name, uint32_t ns) {
  // The namespace goes into the top bits, so a label and a psect of one name usually start at
  // different slots. The final mask needs indexCap to be a power of two, which 1024 and doubling
  // keep.
  uint64_t x = (uint64_t)(uintptr_t)name ^ ((uint64_t)ns << 48);
  x ^= x >> 29;
  x *= 0x9E3779B97F4A7C15ull;
  return (uint32_t)(x >> 32) & (gSym.indexCap - 1);
}

// Probes linearly to the match, or else to the slot an insertion should take: the first removed
// one passed, or the empty one that ends the probe. The loop ends because indexPut keeps at least
// half the slots empty.
static SymIndexSlot *indexSlot(const char *name, uint32_t ns) {
  uint32_t i = slotOf(name, ns);
  SymIndexSlot *grave = nullptr;
  for (;;) {
    SymIndexSlot *e = &gSym.index[i];
    if (e->name == nullptr) return grave != nullptr ? grave : e;
    if (e->name == name && e->ns == ns) return e;
    if (e->sym == nullptr && grave == nullptr) grave = e;
    i = (i + 1) & (gSym.indexCap - 1);
  }
}

static void indexPut(AsmSymbol *s) {
  // Removed slots still count as used. At 1024 slots the 513th use gives 1026 > 1024 and doubles
  // the table; rehashing leaves the removed ones behind.
  if ((gSym.indexUsed + 1) * 2 > gSym.indexCap) {
    SymIndexSlot *old = gSym.index;
    uint32_t oldCap = gSym.indexCap;
    gSym.indexCap = oldCap ? oldCap * 2 : 1024;
    gSym.index = (SymIndexSlot *)mem_alloc(gSym.indexCap * sizeof(SymIndexSlot));
    gSym.indexUsed = 0;
    for (uint32_t i = 0; i < oldCap; i++)
      if (old[i].sym != nullptr) {
        *indexSlot(old[i].name, old[i].ns) = old[i];
        gSym.indexUsed++;
      }
    free(old);
  }
  uint32_t ns = (uint32_t)(s->s_flags & SYM_NAMESPACE);
  SymIndexSlot *e = indexSlot(s->s_name, ns);
  if (e->name == nullptr) gSym.indexUsed++;
  e->name = s->s_name;
  e->ns = ns;
  // A record already filed under the same key is replaced, which matches the chain, where the
  // newest one is the head.
  e->sym = s;
}

static AsmSymbol *indexFind(const char *name, uint32_t ns) {
  if (gSym.indexCap == 0) return nullptr;
  SymIndexSlot *e = indexSlot(name, ns);
  return e->name != nullptr ? e->sym : nullptr;
}

/* The record s leaves the table: the index falls back to the next record
** of the same name and namespace in the chain, if any. */
static void indexDrop(AsmSymbol *s) {
  uint32_t ns = (uint32_t)(s->s_flags & SYM_NAMESPACE);
  if (indexFind(s->s_name, ns) != s) return;
  SymIndexSlot *e = indexSlot(s->s_name, ns);
  // The name stays in the slot: clearing it would end probes early and hide records stored further
  // along.
  e->sym = nullptr;
  for (AsmSymbol *t = gSym.buckets[s->s_hash % SYM_BUCKETS]; t != nullptr; t = t->s_next)
    if (t != s && t->s_name == s->s_name && (t->s_flags & SYM_NAMESPACE) == ns) {
      e->sym = t;
      return;
    }
}

static void linkHead(AsmSymbol *s) {
  uint32_t b = s->s_hash % SYM_BUCKETS;
  s->s_next = gSym.buckets[b];
  gSym.buckets[b] = s;
  indexPut(s);
}

// kind must hold namespace bits only: the search uses it whole, but indexPut files under the
// masked flags, so an extra bit would make every call create another record.
AsmSymbol *sym_lookup(const char *name, uint32_t kind) {
  DB_ASSERT(name != NULL);
  if (name == nullptr) name = "";
  if (kind == SYM_ORDINARY && gSym.xref != nullptr) fprintf(gSym.xref, "%s %ld\n", name, (long)gLex.asmLine);
  const char *interned = stringcache_add(name);
  if (AsmSymbol *found = indexFind(interned, kind)) return found;

  if (++gSym.count >= SYM_BUCKETS) alert_msg(309);
  AsmSymbol *s = newRecord(interned);
  s->s_file = gLex.curFile;
  s->s_line = gLex.asmLine;
  uint32_t len = (uint32_t)strlen(name);
  if (len > gSym.longest) gSym.longest = len;
  if (kind == SYM_ORDINARY) {
    s->s_flags = SF_UNDEFINED;
    expr_setSymbol(&s->s_value, s, 0);
  } else {
    s->s_flags = kind;
    if (kind & SYM_PSECT) {
      s->s_psect.p_number = (uint16_t)gSym.psectCount++;
      s->s_psect.p_node = list_newPsectList(s);
      if (gSym.psects == nullptr) gSym.psects = vec_new();
      vec_add(gSym.psects, s->s_psect.p_node);
      s->s_psect.p_extra = vec_new();
    }
  }
  linkHead(s);
  return s;
}

AsmSymbol *sym_find(const char *name) { return indexFind(stringcache_add(name), SYM_ORDINARY); }

AsmSymbol *sym_define(const char *name, int64_t number) {
  AsmSymbol *pp = sym_find(name);
  DB_ASSERT(pp == NULL);
  if (pp != nullptr) return pp;
  AsmSymbol *s = newRecord(name);
  s->s_refcount = 1;
  expr_setConst(&s->s_value, number);
  s->s_flags = SF_SET | SF_GLOBAL;
  s->s_file = gLex.curFile;
  s->s_line = gLex.asmLine;
  linkHead(s);
  return s;
}

// The label, "L1" first, is in neither chain nor index, so lookups do not reach it unless
// sym_insert links it.
AsmSymbol *sym_newLabel(void) {
  AsmSymbol *s = (AsmSymbol *)mem_alloc(sizeof(AsmSymbol));
  s->s_serial = ++gSym.serial;
  s->s_index = ++gSym.labelCount;
  s->s_name = stringcache_printf("L%u", s->s_index);
  s->s_hash = hash_stringShiftAdd(s->s_name);
  s->s_file = gLex.curFile;
  s->s_line = gLex.asmLine;
  s->s_flags = SF_UNDEFINED;
  expr_setSymbol(&s->s_value, s, 0);
  return s;
}

void sym_remove(AsmSymbol *s) {
  AsmSymbol **pp = &gSym.buckets[s->s_hash % SYM_BUCKETS];
  while (*pp != nullptr && *pp != s) pp = &(*pp)->s_next;
  DB_ASSERT(*pp == s);
  if (*pp == s) *pp = s->s_next;
  s->s_next = nullptr;
  indexDrop(s);
}

void sym_insert(AsmSymbol *s) { linkHead(s); }

// A shallow copy: it shares the original's vectors and lists, keeps its serial and hash, and is
// not linked.
AsmSymbol *sym_copy(const AsmSymbol *s) {
  AsmSymbol *c = (AsmSymbol *)mem_alloc(sizeof(AsmSymbol));
  *c = *s;
  c->s_next = nullptr;
  return c;
}

// Does not unlink from the chain, so a linked record has to go through sym_remove first.
void sym_free(AsmSymbol *s) {
  indexDrop(s);
  free(s);
  gSym.count--;
}

static int byName(const void *a, const void *b) {
  const AsmSymbol *x = *(AsmSymbol *const *)a, *y = *(AsmSymbol *const *)b;
  if (x == nullptr || y == nullptr) return (x == nullptr) - (y == nullptr);
  return strcmp(x->s_name, y->s_name);
}

void sym_flatten(void) {
  Vector *all = vec_new();
  for (uint32_t b = 0; b < SYM_BUCKETS; b++) {
    for (AsmSymbol *s = gSym.buckets[b], *next; s != nullptr; s = next) {
      next = s->s_next;
      s->s_next = nullptr;
      vec_add(all, s);
    }
    gSym.buckets[b] = nullptr;
  }
  uint32_t n = vec_size(all);
  if (n > SYM_BUCKETS) {
    // Records made by sym_define are not counted against the limit.
    free(gSym.buckets);
    gSym.buckets = (AsmSymbol **)mem_alloc(n * sizeof(AsmSymbol *));
  }
  for (uint32_t i = 0; i < n; i++) gSym.buckets[i] = (AsmSymbol *)vec_elementAt(all, i);
  vec_destroy(all);
  osdep_qsort(gSym.buckets, n, sizeof(AsmSymbol *), byName);
  free(gSym.index);
  gSym.index = nullptr;
  gSym.indexCap = gSym.indexUsed = 0;
  gSym.flattened = 1;
  gSym.flatCount = n;
}

void sym_forEach(void (*fn)(AsmSymbol *s, void *ctx), void *ctx) {
  if (gSym.buckets == nullptr) return;
  if (gSym.flattened) {
    for (uint32_t i = 0; i < gSym.flatCount; i++) fn(gSym.buckets[i], ctx);
    return;
  }
  // s_next is read after fn returns, so fn must not unlink or free the record it is given.
  for (uint32_t b = 0; b < SYM_BUCKETS; b++)
    for (AsmSymbol *s = gSym.buckets[b]; s != nullptr; s = s->s_next) fn(s, ctx);
}

static int byDepthThenSerial(const void *a, const void *b) {
  const AsmSymbol *x = *(AsmSymbol *const *)a, *y = *(AsmSymbol *const *)b;
  if (x->s_psect.p_depth != y->s_psect.p_depth) return x->s_psect.p_depth > y->s_psect.p_depth ? -1 : 1;
  if (x->s_serial != y->s_serial) return x->s_serial > y->s_serial ? -1 : 1;
  return 0;
}

// p_depth keeps the greatest position at which a chain reaches the psect. If A is with B and B
// with C, they get 1, 2 and 3, and the sort yields C, B, A: outside cycles a psect follows the one
// its p_with names.
Vector *psect_orderWith(void) {
  Vector *out = vec_new();
  uint32_t n = vec_size(gSym.psects);
  for (uint32_t i = 0; i < n; i++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, i);
    AsmSymbol *start = l->pl_psect;
    if (start == nullptr) continue;
    // A chain longer than the number of psects is a cycle that does not
    // pass through the start; it is reported like one and cut there.
    uint32_t depth = 1;
    for (AsmSymbol *p = start; p != nullptr; p = p->s_psect.p_with) {
      if ((p == start && depth > 1) || depth > n + 1) {
        alert_msg(783);
        break;
      }
      if (p->s_psect.p_depth < depth) p->s_psect.p_depth = depth;
      depth++;
    }
    vec_add(out, start);
  }
  vec_sort(out, byDepthThenSerial);
  return out;
}

int psect_isAbsolute(const AsmSymbol *psect) {
  return (psect->s_flags & (PF_ABS | PF_OVRLD)) == (PF_ABS | PF_OVRLD);
}

void sym_noteInlined(AsmSymbol *fn, AsmSymbol *psect, int64_t value) {
  if (gSym.inlined == nullptr) gSym.inlined = hash_new(13, hash_string, hash_stringCompare);
  // Only a value of 1 is adjusted: it becomes 3 when p_keep is set. The number itself travels in
  // the table's value pointer, and defineMarker casts it back.
  if (value == 1) value = psect->s_psect.p_keep ? 3 : 1;
  const char *name = stringcache_printf("_inlined$%s", fn->s_name);
  hash_insert_func(gSym.inlined, name, (const void *)(intptr_t)value, __FILE__, __LINE__);
}

static int defineMarker(void *ctx, void *key, void *value) {
  sym_define((const char *)key, (int64_t)(intptr_t)value);
  return 0;
}

// A second call on the same table would meet names that sym_define has already entered.
void sym_defineInlined(void) {
  if (gSym.inlined != nullptr) hash_walk(gSym.inlined, nullptr, defineMarker);
}

// A symbol with a label or SF_EQU is reported and left unchanged, while an SF_EXTERN one is
// reported but still defined, losing that flag.
void sym_defineLabel(AsmSymbol *s, OpNode *label, AsmSymbol *psect) {
  if (s->s_label != nullptr || (s->s_flags & SF_EQU)) {
    alert_msg(845, s->s_name);
    return;
  }
  if (s->s_flags & SF_EXTERN) {
    alert_msg(848);
    s->s_flags &= ~SF_EXTERN;
  }
  s->s_label = label;
  s->s_refcount++;
  s->s_defpsect = psect;
  s->s_flags &= ~SF_UNDEFINED;
}

void sym_init(void) {
  gSym.buckets = (AsmSymbol **)mem_alloc(SYM_BUCKETS * sizeof(AsmSymbol *));
  gLex.curFile = "(command line)";
  gLex.asmLine = 0;
  AsmSymbol *m = sym_lookup("__MIRABEL__", SYM_ORDINARY);
  expr_setConst(&m->s_value, 1);
  m->s_flags = SF_SET;
  AsmSymbol *d = sym_lookup("", SYM_PSECT);
  if (d == nullptr) {
    alert_msg(781);
    return;
  }
  // Added with |= because SYM_PSECT must survive: indexDrop reads the namespace back from these
  // flags.
  d->s_flags |= PF_ABS | PF_OVRLD | PF_GLOBAL;
  expr_setConst(&d->s_value, 0);
  gSym.defaultPsect = d;
  gSym.current = d;
}
