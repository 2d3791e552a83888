// sym_table: the prelink symbol file, read into tables the driver queries.
#include "sym_table.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "stringcache.h"
#include "vector.h"

// The part of the file being read. Reading starts with symbols, and a "%segments" or "%locals"
// line switches it; lines under locals are skipped.
enum { SECTION_SYMBOLS, SECTION_SEGMENTS, SECTION_LOCALS };

/* A table keyed by name whose walking order is that of a chained hash table
** of the given bucket count (buckets ascending by the string hash, each in
** insertion order), while lookups go through a map of their own: a fixed
** bucket count would make a large file's lookups walk long chains.  The
** records' names are their own copies, not interned, for the same reason. */
struct SymtTable {
  uint32_t buckets;
  std::unordered_map<std::string, void *> *map;
  std::vector<std::pair<const char *, void *>> *order;   /* insertion order */
};

// Must run before tabInsert or tabWalk, which use the containers unchecked; tabLookup and tabCount
// accept a zeroed table.
static void tabInit(SymtTable *t, uint32_t buckets) {
  t->buckets = buckets;
  t->map = new std::unordered_map<std::string, void *>;
  t->order = new std::vector<std::pair<const char *, void *>>;
}

// The table owns both the name copies and the records, so pointers handed out by lookups or walks
// die here. The final memset lets it run again on the same table.
static void tabFree(SymtTable *t) {
  if (t->order)
    for (auto &e : *t->order) {
      free((void *)e.first);
      free(e.second);
    }
  delete t->map;
  delete t->order;
  memset(t, 0, sizeof *t);
}

static void *tabLookup(const SymtTable *t, const char *name) {
  if (!t->map) return nullptr;
  auto it = t->map->find(name);
  return it == t->map->end() ? nullptr : it->second;
}

/* Inserts the record under a copy of name (the copy is returned); null when the name exists. */
static const char *tabInsert(SymtTable *t, const char *name, void *record) {
  // A duplicate changes nothing, and the record stays the caller's to free.
  if (!t->map->emplace(name, record).second) return nullptr;
  const char *copy = mem_strcat(name, "");
  t->order->push_back({copy, record});
  return copy;
}

static uint32_t tabCount(const SymtTable *t) { return t->order ? (uint32_t)t->order->size() : 0; }

/* New Vector of the names (keys) or the records in the hash table's order. */
static Vector *tabWalk(const SymtTable *t, int keys) {
  std::vector<std::pair<uint32_t, size_t>> idx;
  // Each pair is bucket and insertion index, so plain pair sorting gives the chained order. Names
  // inserted into buckets 5, 2 and 5 come out as second, first, third.
  for (size_t i = 0; i < t->order->size(); i++) idx.push_back({hash_string((*t->order)[i].first) % t->buckets, i});
  std::sort(idx.begin(), idx.end());
  Vector *v = vec_newSized((uint32_t)idx.size() + 1);
  for (auto &p : idx) vec_add(v, keys ? (const void *)(*t->order)[p.second].first : (*t->order)[p.second].second);
  return v;
}

// The items are borrowed from the tables, so only the vector itself is ever destroyed.
struct SymtIterator {
  Vector *items;     /* symbol names or psect records, in hash-table order */
  int32_t index;     /* -1 after a reset */
  int state;
};

static struct {
  SymtTable symbols;         /* name -> SymtSymbol, walked as 2777 buckets */
  SymtTable psects;          /* name -> SymtPsect, walked as 277 buckets */
  int ready;                 /* symt_init has run */
  Vector *segments, *functions;
  uint64_t functionTotal;
  int section;
  /* Addresses of the "vector_%lX" symbols, ascending: the range query
  ** answers from these instead of probing every address of its range. */
  std::vector<uint64_t> *vectors;
  SymtIterator symIter, psectIter;
  SymtFilter filter;
  const char *filterPsect;
  SymtPsectInfo current;
} gSymt;

// Frees the elements as well, so it must not be used on the iterators' vectors.
static void freeVector(Vector *v) {
  if (!v) return;
  for (uint32_t i = 0; i < vec_size(v); i++) free(vec_elementAt(v, i));
  vec_destroy(v);
}

// Function names are separate heap copies and must go before their records. Segment names are
// interned and are left alone. The indexes are set after the memset because the "before the first
// item" value is -1, not 0.
void symt_reset(void) {
  tabFree(&gSymt.symbols);
  tabFree(&gSymt.psects);
  freeVector(gSymt.segments);
  if (gSymt.functions)
    for (uint32_t i = 0; i < vec_size(gSymt.functions); i++)
      free((void *)((SymtFunction *)vec_elementAt(gSymt.functions, i))->name);
  freeVector(gSymt.functions);
  if (gSymt.symIter.items) vec_destroy(gSymt.symIter.items);
  if (gSymt.psectIter.items) vec_destroy(gSymt.psectIter.items);
  delete gSymt.vectors;
  memset(&gSymt, 0, sizeof gSymt);
  gSymt.symIter.index = gSymt.psectIter.index = -1;
}

void symt_init(void) {
  symt_reset();
  tabInit(&gSymt.symbols, 2777);
  tabInit(&gSymt.psects, 277);
  gSymt.ready = 1;
  gSymt.segments = vec_new();
  gSymt.functions = vec_new();
  gSymt.vectors = new std::vector<uint64_t>;
  gSymt.section = SECTION_SYMBOLS;
}

/* ---------------------------------------------------------------- reading */

static int isHexDigits(const char *s) {
  if (!*s) return 0;
  for (; *s; s++)
    if (!strchr("0123456789abcdefABCDEF", *s)) return 0;
  return 1;
}

// A missing token counts as 0.
static uint64_t hexValue(const char *s) { return s ? strtoull(s, nullptr, 16) : 0; }

/* The address a symbol name "vector_%lX" spells, when it spells one exactly. */
static int vectorAddress(const char *name, uint64_t *address) {
  if (strncmp(name, "vector_", 7) != 0) return 0;
  const char *d = name + 7;
  size_t n = strlen(d);
  // Accepts just what "%lX" would print: upper-case digits, at most 16 so that the value fits 64
  // bits, and no leading zero. "vector_8" gives 8, while "vector_08" is an ordinary symbol, as a
  // lookup of the printed name would not find it.
  if (n == 0 || n > 16 || (d[0] == '0' && n > 1)) return 0;
  for (const char *p = d; *p; p++)
    if (!strchr("0123456789ABCDEF", *p)) return 0;
  *address = strtoull(d, nullptr, 16);
  return 1;
}

// Builds a psect from its bound symbols: in "__Ltext" the third character is the kind and "text"
// the psect. The two bounds may come in either order. Low 0x100 then high 0x140 gives size 0x40 at
// once; high first parks 0x140 in size with bound 2, and the low symbol then subtracts 0x100. The
// class comes from whichever symbol created the record.
static void updatePsect(SymtSymbol *sym) {
  char kind = sym->name[2];
  const char *pname = sym->name + 3;
  sym->adjust = 0;
  SymtPsect *p = (SymtPsect *)tabLookup(&gSymt.psects, pname);
  if (!p) {
    p = (SymtPsect *)mem_alloc(sizeof *p);
    p->cls = sym->cls;
    if (!(p->name = tabInsert(&gSymt.psects, pname, p))) {
      alert_printf("Error (update_psects): couldn't add psect (%s)\n", pname);
      free(p);
      return;
    }
  }
  if (kind == 'L') {
    p->low = sym->value;
    p->space = sym->space;
    if (p->bound == 0)
      p->bound = 1;
    else if (p->bound == 2)
      p->size -= p->low;  /* the size field held the high bound */
    else
      alert_printf("Error (update_psects): found two low psect symbols for %s\n", p->name);
  } else if (kind == 'H') {
    if (p->bound == 0) {
      p->size = sym->value;
      p->bound = 2;
    } else if (p->bound == 1) {
      p->size = sym->value - p->low;
    } else {
      alert_printf("Error (update_psects): found two high psect symbols for %s\n", p->name);
    }
  } else {
    // The base symbol takes no part in the bound state, so it may come before, between or after
    // the other two.
    p->base = sym->value;
  }
}

// The fields after the name are value, an optional adjust, class and space. Whether adjust is
// there is judged by its digits: "1F" or "-10" is one, while "CODE" is taken as the class and the
// space moves up a token.
static void symbolLine(char *first, char *rest) {
  char *tok[5] = {};
  int n = 0;
  char *save = nullptr;
  for (char *t = strtok_r(rest, " \t\n", &save); t && n < 5; t = strtok_r(nullptr, " \t\n", &save)) tok[n++] = t;
  SymtSymbol *sym = (SymtSymbol *)mem_alloc(sizeof *sym);
  sym->name = first;
  sym->value = hexValue(tok[0]);
  const char *a = tok[1];
  if (a && isHexDigits(a[0] == '-' ? a + 1 : a)) {
    // A negative adjust is kept in two's complement: "-10" becomes 0xFFFFFFFFFFFFFFF0, so adding
    // it to an address wraps to the right result.
    sym->adjust = a[0] == '-' ? (uint64_t)0 - hexValue(a + 1) : hexValue(a);
    sym->cls = tok[2] ? stringcache_add(tok[2]) : nullptr;
    sym->space = tok[3] ? (uint32_t)strtoul(tok[3], nullptr, 10) : 0;
  } else {
    sym->cls = a ? stringcache_add(a) : nullptr;
    sym->space = tok[2] ? (uint32_t)strtoul(tok[2], nullptr, 10) : 0;
  }
  // From here the name is the table's own copy, since first points into the reader's line buffer.
  // A redefinition is reported and the first record stands.
  if (!(sym->name = tabInsert(&gSymt.symbols, first, sym))) {
    alert_printf("Error (process_line): symbol (%s) redefined in file\n", first);
    free(sym);
    return;
  }
  uint64_t address;
  if (vectorAddress(sym->name, &address)) gSymt.vectors->push_back(address);
  if (!strncmp(sym->name, "__L", 3) || !strncmp(sym->name, "__H", 3) || !strncmp(sym->name, "__B", 3)) {
    updatePsect(sym);
  } else if (!strncmp(sym->name, "__end_of", 8)) {
    SymtFunction *f = (SymtFunction *)mem_alloc(sizeof *f);
    // Dropping eight characters from "__end_of_main" leaves "_main", the name of the start symbol.
    f->name = mem_strcat(sym->name + 8, "");
    f->cls = sym->cls;
    f->size = sym->value;  /* the end until the start is known */
    vec_add(gSymt.functions, f);
  }
}

static void segmentLine(char *first, char *rest) {
  char *tok[5] = {};
  int n = 0;
  char *save = nullptr;
  for (char *t = strtok_r(rest, " \t\n", &save); t && n < 5; t = strtok_r(nullptr, " \t\n", &save)) tok[n++] = t;
  SymtSegment *s = (SymtSegment *)mem_alloc(sizeof *s);
  s->name = stringcache_add(first);
  s->low = hexValue(tok[0]);
  // The second number is the last address, itself included: 0 to 7F gives a size of 0x80.
  s->size = hexValue(tok[1]) + 1 - s->low;
  s->cls = tok[2] ? stringcache_add(tok[2]) : nullptr;
  s->selector = hexValue(tok[3]);
  s->space = tok[4] ? (uint32_t)strtoul(tok[4], nullptr, 10) : 0;
  vec_add(gSymt.segments, s);
}

/* Gives every symbol its psect: a bound symbol the psect of its bound, any
** other the first psect of the list of non-zero size whose range, both ends
** included, holds its value.  The psects are sorted by low address once, and
** a running maximum of their ends bounds the backward search, so a symbol
** costs a binary search plus the psects that overlap its address. */
static void assignPsects(void) {
  // Needs the walk vectors already built, and keeps each psect's place in that walk as order,
  // because the sort below loses it.
  Vector *list = gSymt.psectIter.items;
  struct Span { uint64_t low, end; uint32_t order; SymtPsect *p; };
  std::vector<Span> spans;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    SymtPsect *p = (SymtPsect *)vec_elementAt(list, i);
    if (p->size) spans.push_back({p->low, p->low + p->size, i, p});
  }
  std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.low < b.low; });
  std::vector<uint64_t> maxEnd(spans.size());
  for (size_t i = 0; i < spans.size(); i++) maxEnd[i] = std::max(spans[i].end, i ? maxEnd[i - 1] : 0);

  symt_iterSymbols(0);
  for (const char *name; (name = symt_iterSymbols(1)) != nullptr;) {
    SymtSymbol *sym = (SymtSymbol *)tabLookup(&gSymt.symbols, name);
    // A bound symbol is tied by name, not by address: its value may lie on the border of a
    // neighbouring psect or in one of size zero.
    if (!strncmp(name, "__L", 3) || !strncmp(name, "__H", 3) || !strncmp(name, "__B", 3)) {
      sym->psect = (SymtPsect *)tabLookup(&gSymt.psects, name + 3);
      continue;
    }
    uint64_t v = sym->value;
    size_t k = std::upper_bound(spans.begin(), spans.end(), v, [](uint64_t x, const Span &s) { return x < s.low; }) -
               spans.begin();
    const Span *best = nullptr;
    // The running maximum, not the span's own end, decides when to stop. With spans 100-200,
    // 120-130 and 140-150 and value 180, the search starts at the third span, but the maximum
    // there is 200, so it goes on past two misses to the first. Among several hits the lowest walk
    // order wins, so it cannot stop at the first hit.
    while (k > 0 && maxEnd[k - 1] >= v) {
      const Span &s = spans[--k];
      if (s.end >= v && (!best || s.order < best->order)) best = &s;
    }
    sym->psect = best ? best->p : nullptr;
  }
  // The loop ran the symbol iterator to its end; callers must find both at the start.
  symt_iterSymbols(0);
  symt_iterPsects(0);
}

// Returns 0 and leaves the tables as they were when the file cannot be opened. The "e" in the mode
// closes the descriptor on exec, so child programs do not inherit it.
int read_symbol_file(const char *path) {
  FILE *fp = fopen(path, "re");
  if (!fp) return 0;
  if (!gSymt.ready) symt_init();
  char line[1025];
  while (fgets(line, sizeof line, fp)) {
    char *save = nullptr;
    char *first = strtok_r(line, " \t", &save);
    if (!first) continue;
    // The remainder is taken before the name is trimmed; the handlers split it further in place.
    char *rest = save ? save : first + strlen(first);
    /* The name without surrounding white space (not interned: a large file
    ** would fill the string cache with names only this table needs). */
    char *name = first;
    while (*name && isspace((unsigned char)*name)) name++;
    char *end = name + strlen(name);
    while (end > name && isspace((unsigned char)end[-1])) *--end = '\0';
    if (!*name) continue;
    if (!strncmp(name, "%segments", 9)) {
      gSymt.section = SECTION_SEGMENTS;
      continue;
    }
    if (!strncmp(name, "%locals", 7)) {
      gSymt.section = SECTION_LOCALS;
      continue;
    }
    char nameBuf[1025];
    snprintf(nameBuf, sizeof nameBuf, "%s", name);
    if (gSymt.section == SECTION_SYMBOLS)
      symbolLine(nameBuf, rest);
    else if (gSymt.section == SECTION_SEGMENTS)
      segmentLine(nameBuf, rest);
  }
  fclose(fp);
  if (gSymt.symIter.items) vec_destroy(gSymt.symIter.items);
  if (gSymt.psectIter.items) vec_destroy(gSymt.psectIter.items);
  // From here the order matters: assignPsects walks both vectors, and the range query's binary
  // search needs the addresses sorted.
  gSymt.symIter.items = tabWalk(&gSymt.symbols, 1);
  gSymt.psectIter.items = tabWalk(&gSymt.psects, 0);
  std::sort(gSymt.vectors->begin(), gSymt.vectors->end());
  assignPsects();
  // Done after the whole file is read, as a start symbol may come later than its end symbol. With
  // the end at 0x120 and "_main" at 0x100 the size becomes 0x20.
  for (uint32_t i = 0; i < vec_size(gSymt.functions); i++) {
    SymtFunction *f = (SymtFunction *)vec_elementAt(gSymt.functions, i);
    SymtSymbol *s = (SymtSymbol *)tabLookup(&gSymt.symbols, f->name);
    f->start = s ? s->value : 0;
    f->adjust = s ? s->adjust : 0;
    f->size -= f->start;
    gSymt.functionTotal += f->size;
  }
  return 1;
}

/* ---------------------------------------------------------------- queries */

static SymtSymbol *symbol(const char *name) {
  return name ? (SymtSymbol *)tabLookup(&gSymt.symbols, name) : nullptr;
}
static SymtPsect *psect(const char *name) {
  return name ? (SymtPsect *)tabLookup(&gSymt.psects, name) : nullptr;
}

int symt_hasSymbol(const char *name) { return symbol(name) != nullptr; }
// These getters give 0 or null for an unknown name, so a true zero can be told apart only with
// symt_hasSymbol or symt_hasPsect.
uint64_t symt_symbolValue(const char *name) { SymtSymbol *s = symbol(name); return s ? s->value : 0; }
uint64_t symt_symbolAdjust(const char *name) { SymtSymbol *s = symbol(name); return s ? s->adjust : 0; }
const char *symt_symbolClass(const char *name) { SymtSymbol *s = symbol(name); return s ? s->cls : nullptr; }
const char *symt_symbolPsectName(const char *name) {
  SymtSymbol *s = symbol(name);
  return s && s->psect ? s->psect->name : nullptr;
}
// Gives 0 for equal names, but also when the symbol has no psect or psectName is null.
int symt_comparePsect(const char *sym, const char *psectName) {
  const char *own = symt_symbolPsectName(sym);
  return own && psectName ? strcmp(psectName, own) : 0;
}

int symt_hasPsect(const char *name) { return psect(name) != nullptr; }
uint64_t symt_psectLow(const char *name) { SymtPsect *p = psect(name); return p ? p->low : 0; }
uint64_t symt_psectBase(const char *name) { SymtPsect *p = psect(name); return p ? p->base : 0; }
uint64_t symt_psectSize(const char *name) { SymtPsect *p = psect(name); return p ? p->size : 0; }
const char *symt_psectClass(const char *name) { SymtPsect *p = psect(name); return p ? p->cls : nullptr; }
// The end is excluded here, unlike in assignPsects: low 0x100 with size 0x10 holds 0x10F but not
// 0x110.
int symt_psectContains(uint64_t address, const char *name) {
  SymtPsect *p = psect(name);
  return p && p->low <= address && address < p->low + p->size;
}

int symt_hasVector(uint64_t address) { return symbol(stringcache_printf("vector_%lX", (unsigned long)address)) != nullptr; }

// Both ends count. The first address not below lo decides: with vectors at 8 and 18, the range 9
// to 17 finds 18, which is above hi, so the answer is no.
int symt_has_any_vector_in(uint64_t lo, uint64_t hi) {
  if (lo > hi) {
    alert_printf("Error (symt_has_any_vector_in): lo (%lX) must be <= hi (%lX)\n", (unsigned long)lo, (unsigned long)hi);
    return 0;
  }
  if (!gSymt.vectors) return 0;
  auto it = std::lower_bound(gSymt.vectors->begin(), gSymt.vectors->end(), lo);
  return it != gSymt.vectors->end() && *it <= hi;
}

Vector *symt_segments(void) { return gSymt.segments; }
Vector *symt_functions(void) { return gSymt.functions; }
uint64_t symt_totalFunctionSize(void) { return gSymt.functionTotal; }
uint32_t symt_symbolCount(void) { return tabCount(&gSymt.symbols); }
uint32_t symt_psectCount(void) { return tabCount(&gSymt.psects); }
uint32_t symt_functionCount(void) { return gSymt.functions ? vec_size(gSymt.functions) : 0; }

/* ---------------------------------------------------------------- iterators */

/* One step of an iterator: the next index, or -1 at the end. */
static int32_t iterStep(SymtIterator *it, int command) {
  if (command == 0) {
    it->index = -1;
    it->state = SYMT_ITER_RESET;
    return -1;
  }
  if (command != 1) {
    alert_printf("Unknown iterator command (%d)\n", command);
    return -1;
  }
  uint32_t n = it->items ? vec_size(it->items) : 0;
  if (n == 0) it->state = SYMT_ITER_FINISHED;
  if (it->state == SYMT_ITER_FINISHED) return -1;
  it->index++;
  // The state turns to finished while the last item is being handed out, so a caller can tell it
  // is the last. Of three items, index 2 is returned as finished and the next call gives -1, until
  // command 0 starts over.
  it->state = (uint32_t)it->index + 1 >= n ? SYMT_ITER_FINISHED : SYMT_ITER_RUNNING;
  return it->index;
}

// Command 0 rewinds and returns null; command 1 steps until a name passes the filter. With a
// filter set, the state can still read running when no later name will pass.
const char *symt_iterSymbols(int command) {
  for (;;) {
    int32_t i = iterStep(&gSymt.symIter, command);
    if (i < 0) return nullptr;
    const char *name = (const char *)vec_elementAt(gSymt.symIter.items, (uint32_t)i);
    if (!gSymt.filter || gSymt.filter(name)) return name;
  }
}

SymtPsectInfo *symt_iterPsects(int command) {
  int32_t i = iterStep(&gSymt.psectIter, command);
  if (i < 0) return nullptr;
  const SymtPsect *p = (const SymtPsect *)vec_elementAt(gSymt.psectIter.items, (uint32_t)i);
  // One shared record is refilled on each step, so a caller must copy what it wants to keep.
  gSymt.current = {p->name, p->low, p->base, p->size, p->cls, p->space};
  return &gSymt.current;
}

int symt_symbolIterState(void) { return gSymt.symIter.state; }
int symt_psectIterState(void) { return gSymt.psectIter.state; }
void symt_setSymbolFilter(SymtFilter filter) { gSymt.filter = filter; }
SymtFilter symt_getSymbolFilter(void) { return gSymt.filter; }

static int inFilterPsect(const char *name) {
  const char *own = symt_symbolPsectName(name);
  return own && gSymt.filterPsect && strcmp(own, gSymt.filterPsect) == 0;
}

// The name is interned, so the caller's string need not outlive the call. Null removes whatever
// filter is set, including one from symt_setSymbolFilter. The test relies on the psects assigned
// by read_symbol_file.
void symt_setPsectFilter(const char *psectName) {
  gSymt.filterPsect = psectName ? stringcache_add(psectName) : nullptr;
  gSymt.filter = psectName ? inFilterPsect : nullptr;
}

const char *symt_filterPsect(void) { return gSymt.filterPsect; }
