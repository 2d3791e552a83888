// obj: object and library reading and the link order of the modules.
#include "obj.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "as/common/objfmt.h"
#include "dag.h"
#include "fileutils.h"
#include "hash.h"
#include "output.h"
#include "stringcache.h"
#include "target.h"
#include "vector.h"

#include <initializer_list>

static struct ObjState {
  HashTable *symbols, *bounds;
  Vector *fnCalls, *fnInfos;
  Vector *modules;       /* every ObjModule read, libraries' records included */
  DagUniverse *graph;
  int haveOrders;
  uint8_t ident[6];      /* byte positions of a 32-bit and a 16-bit value */
  const char *rememberedPsect;
} gObj;

// Frees the records but not their names, which belong to the string cache. Zeroing the state also
// forgets the byte order, so the next run takes it from its own first IDENT record.
void obj_reset(void) {
  for (uint32_t i = 0; i < vec_size(gObj.modules); i++) {
    ObjModule *m = (ObjModule *)vec_elementAt(gObj.modules, i);
    vec_destroy(m->defined);
    vec_destroy(m->referenced);
    vec_destroy(m->modules);
    free(m);
  }
  vec_destroy(gObj.modules);
  for (HashTable *h : {gObj.symbols, gObj.bounds}) {
    if (h == nullptr) continue;
    Vector *v = hash_values(h);
    for (uint32_t i = 0; i < vec_size(v); i++) free(vec_elementAt(v, i));
    vec_destroy(v);
    hash_destroy(h);
  }
  for (Vector *v : {gObj.fnCalls, gObj.fnInfos}) {
    for (uint32_t i = 0; i < vec_size(v); i++) free(vec_elementAt(v, i));
    vec_destroy(v);
  }
  if (gObj.graph) dag_destroy(gObj.graph);
  memset(&gObj, 0, sizeof gObj);
}

static void ensureTables(void) {
  if (gObj.symbols == nullptr) gObj.symbols = hash_new(199, hash_string, hash_stringCompare);
  if (gObj.bounds == nullptr) gObj.bounds = hash_new(199, hash_string, hash_stringCompare);
  if (gObj.modules == nullptr) gObj.modules = vec_new();
  if (gObj.graph == nullptr) gObj.graph = dag_newUniverse(nullptr);
}

// Hands out the module's own list, not a copy: fninfoRecord appends through it and obj_reset
// destroys it, so a caller must not. The same holds for obj_fnCallPairs.
Vector *obj_fnInfos(void) {
  if (gObj.fnInfos == nullptr) gObj.fnInfos = vec_new();
  return gObj.fnInfos;
}
Vector *obj_fnCallPairs(void) {
  if (gObj.fnCalls == nullptr) gObj.fnCalls = vec_new();
  return gObj.fnCalls;
}
// Unlike the two lists above, this Vector is separate from the table and the caller destroys it,
// as obj_orderModules does with the bounds.
Vector *obj_symbols(void) { return gObj.symbols ? hash_values(gObj.symbols) : vec_new(); }
Vector *obj_psectBounds(void) { return gObj.bounds ? hash_values(gObj.bounds) : vec_new(); }

// Finds or creates the bound of a psect and folds a repeated one into it. Flags accumulate, but
// how sizes combine depends on this call's flags alone: 0x40 with 0x80 spans both ranges, 0x40
// alone keeps the larger size, otherwise the sizes add up. A repeated call with size 0 and neither
// flag, as complexExpression makes, only marks the psect.
ObjPsectBound *obj_addPsectBound(const char *name, const char *cls, uint32_t flags, uint32_t low, uint32_t size) {
  ensureTables();
  ObjPsectBound *b = (ObjPsectBound *)hash_lookup(gObj.bounds, name);
  if (b == nullptr) {
    b = (ObjPsectBound *)calloc(1, sizeof *b);
    b->name = stringcache_add(name);
    b->cls = cls ? stringcache_add(cls) : nullptr;
    b->flags = flags;
    b->low = low;
    b->size = size;
    hash_put(gObj.bounds, b->name, b);
    return b;
  }
  b->flags |= flags;
  if ((flags & 0x40) && (flags & 0x80)) {
    // Low 0x100 size 0x10 joined with low 0x200 size 0x20 has the ends 0x110 and 0x220, giving low
    // 0x100 and size 0x120. The ends are formed in 64 bits because low + size may pass 0xFFFFFFFF.
    uint64_t lo = b->low < low ? b->low : low;
    uint64_t hi = (uint64_t)b->low + b->size > (uint64_t)low + size ? (uint64_t)b->low + b->size : (uint64_t)low + size;
    b->low = (uint32_t)lo;
    b->size = (uint32_t)(hi - lo);
  } else if (flags & 0x40) {
    if (size > b->size) b->size = size;
  } else {
    b->size += size;
  }
  return b;
}

/* ---------------------------------------------------------------- records */

/* One record body and the reader's place in it; nothing is read past len. */
struct Body {
  const uint8_t *p;
  uint32_t len, pos;
  int bad;  /* a field ran past the body (1044 reported once) */
};

// Moving pos to the end stops the record loops, and the lasting bad flag makes later fields read
// as 0 or null. Readers can therefore fetch several fields and test only the last.
static void pastEnd(Body *b) {
  if (!b->bad) alert_msg(1044);
  b->bad = 1;
  b->pos = b->len;
}

static int need(Body *b, uint32_t n) {
  // Comparing the remaining length avoids the overflow that pos + n could have; the last test
  // catches a pos beyond len, where the unsigned difference wraps to a large value.
  if (b->bad || b->len - b->pos < n || b->pos > b->len) {
    pastEnd(b);
    return 0;
  }
  return 1;
}

static uint32_t u8(Body *b) { return need(b, 1) ? b->p[b->pos++] : 0; }
static uint32_t u16(Body *b) {
  if (!need(b, 2)) return 0;
  const uint8_t *q = b->p + b->pos;
  b->pos += 2;
  // ident[4] and ident[5] give the places of the low and high byte: with 0 and 1, the bytes 34 12
  // read as 0x1234. The mask keeps the index inside the two bytes checked. An IDENT record
  // therefore has to precede records with such fields.
  return (uint32_t)q[gObj.ident[5] & 1] << 8 | q[gObj.ident[4] & 1];
}
static uint32_t u32(Body *b) {
  if (!need(b, 4)) return 0;
  const uint8_t *q = b->p + b->pos;
  b->pos += 4;
  return (uint32_t)q[gObj.ident[3] & 3] << 24 | (uint32_t)q[gObj.ident[2] & 3] << 16 | (uint32_t)q[gObj.ident[1] & 3] << 8 |
         q[gObj.ident[0] & 3];
}
/* A NUL-ended name inside the body; null (and 1044) when it runs past it. */
static const char *name(Body *b) {
  if (b->bad || b->pos >= b->len) {
    pastEnd(b);
    return nullptr;
  }
  // The search stops at the body's end, so an unterminated name is never read further. An empty
  // name is valid and comes back as "".
  const uint8_t *s = b->p + b->pos, *nul = (const uint8_t *)memchr(s, 0, b->len - b->pos);
  if (nul == nullptr) {
    pastEnd(b);
    return nullptr;
  }
  b->pos += (uint32_t)(nul - s) + 1;
  return stringcache_add((const char *)s);
}

// There is one record per name, so symbols can be compared by pointer. A new one starts undefined,
// which lets define fill it in later.
static ObjSymbol *lookupSymbol(const char *n) {
  ObjSymbol *s = (ObjSymbol *)hash_lookup(gObj.symbols, n);
  if (s == nullptr) {
    s = (ObjSymbol *)calloc(1, sizeof *s);
    s->name = n;
    s->flags = OBJ_UNDEFINED;
    hash_put(gObj.symbols, n, s);
  }
  return s;
}

static void define(ObjModule *m, ObjSymbol *s, const char *cls, uint32_t flags, uint32_t value) {
  // Bits 6 are set only while the symbol is undefined (0x16 & 6 = 6), so the first definition wins
  // and later ones leave owner and value alone.
  if (!(s->flags & 6)) return;
  vec_add(m->defined, s);
  s->owner = m;
  s->cls = cls;
  s->flags = flags;
  s->value = value;
}

// The first object read fixes the byte order for all that follow; a later one that differs is
// reported for each differing byte, and the stored order stays.
static void identRecord(Body *b) {
  if (b->len < 6) {
    pastEnd(b);
    return;
  }
  if (!gObj.haveOrders) {
    memcpy(gObj.ident, b->p, 6);
    gObj.haveOrders = 1;
    return;
  }
  for (int i = 0; i < 6; i++)
    if (b->p[i] != gObj.ident[i]) alert_msg(503);
}

static void symRecord(ObjModule *m, Body *b) {
  while (b->pos < b->len && !b->bad) {
    uint32_t value = u32(b), flags = u16(b);
    const char *psect = name(b), *n = name(b);
    if (n == nullptr) return;
    // Needs bit 0x10 and low bits of either 0 or 6: flags 0x10 define the symbol, 0x16 only enter
    // it in the table, and 0x11 are passed over.
    if ((flags & 0x10) && ((flags & 15) == 0 || (flags & 15) == 6)) {
      ObjSymbol *s = lookupSymbol(n);
      if ((flags & 6) == 0) define(m, s, psect, flags & 0x1F, value);
    }
  }
}

static void dabsRecord(ObjModule *m, Body *b) {
  while (b->pos < b->len && !b->bad) {
    u8(b);
    uint32_t address = u32(b);
    u32(b);
    const char *n = name(b);
    if (n == nullptr) return;
    if (*n) define(m, lookupSymbol(n), "", 0x10, address);
  }
}

static void boundRecord(Body *b) {
  uint32_t nameAt = u8(b), flags = u16(b), low = u32(b), high = u32(b);
  if (b->bad) return;
  // The names are found through the offset in the first byte, not by reading on. An offset outside
  // the body is caught by name. The size is high - low, so 0x20 to 0x40 gives 0x20.
  b->pos = nameAt;
  const char *psect = name(b), *cls = name(b);
  if (cls == nullptr) return;
  obj_addPsectBound(psect, cls, flags, low, high - low);
}

/* FNINFO sub-records: a type byte and its fields. */
static void fninfoRecord(Body *b) {
  while (b->pos < b->len && !b->bad) {
    uint32_t type = u8(b);
    switch (type) {
    case OBJ_FI_FNCALL: {
      const char *caller = name(b), *callee = name(b);
      if (callee == nullptr) return;
      ObjFnCall *c = (ObjFnCall *)malloc(sizeof *c);
      c->caller = caller;
      c->callee = callee;
      vec_add(obj_fnCallPairs(), c);
      break;
    }
    case OBJ_FI_FNSIZE: {
      const char *n = name(b);
      uint32_t first = u32(b), second = u32(b);
      if (b->bad) return;
      ObjFnInfo *f = (ObjFnInfo *)malloc(sizeof *f);
      f->name = n;
      f->first = first;
      f->second = second;
      vec_add(obj_fnInfos(), f);
      break;
    }
    // Nothing is kept from these sub-records, but their fields must still be read, because that is
    // the only way to reach the next type byte. An unknown type is fatal for the same reason.
    case OBJ_FI_FNARG:
    case OBJ_FI_FNBREAK: name(b), name(b); break;
    case OBJ_FI_FNINDIR:
    case OBJ_FI_FNINDARG: name(b), u16(b); break;
    case OBJ_FI_FNSIGARG: u16(b), u16(b); break;
    case OBJ_FI_FNADDR:
    case OBJ_FI_FNROOT: name(b); break;
    default: alert_fatal(375, type);
    }
  }
}

/* A complex expression in postfix form, up to its end operator. */
static void complexExpression(ObjModule *m, Body *b) {
  // Set by operator 19; from then on the names of operator 32 count as references of the module.
  // Names met before it are read and dropped.
  int referencing = 0;
  while (b->pos < b->len && !b->bad) {
    uint32_t op = u8(b);
    switch (op) {
    case 0:
    case 18: return;
    case 1: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13: case 14: case 15:
    case 17: case 21: case 22: case 23: break;
    case 3: u32(b); break;
    case 16: {
      const char *p = name(b);
      if (p == nullptr) return;
      // Size 0 leaves the extent of an existing bound alone. The psect is remembered in the state,
      // so an operator 2 can mark it even in a later expression.
      obj_addPsectBound(p, nullptr, 0x200000, 0, 0);
      gObj.rememberedPsect = p;
      break;
    }
    case 2:
      if (gObj.rememberedPsect) obj_addPsectBound(gObj.rememberedPsect, nullptr, 0x100000, 0, 0);
      break;
    case 19:
      name(b);
      referencing = 1;
      break;
    case 20: case 80: case 96: case 144: case 160: name(b); break;
    case 32: {
      const char *n = name(b);
      if (n && referencing) vec_addNotPresent(m->referenced, lookupSymbol(n));
      break;
    }
    default: alert_msg(512, op); break;
    }
  }
}

static void relocRecord(ObjModule *m, Body *b) {
  while (b->pos < b->len && !b->bad) {
    u16(b);
    uint32_t type = u8(b);
    if (b->bad) return;
    // The mask drops bit 0x40 and the low four bits, so 0x30 to 0x3F and 0x70 to 0x7F match: 0x75
    // & ~0x4F is 0x30. Other types below 0xF0 carry a single name.
    if (type >= 0xF0 || (type & ~0x4Fu) == 0x30)
      complexExpression(m, b);
    else if (name(b) == nullptr)
      return;
  }
}

static ObjModule *newModule(const char *n) {
  ensureTables();
  ObjModule *m = (ObjModule *)calloc(1, sizeof *m);
  m->name = stringcache_add(n);
  m->defined = vec_new();
  m->referenced = vec_new();
  m->node = dag_newNode(gObj.graph, m);
  // Taken before the module is added, so it equals its position; obj_orderModules uses it to index
  // the neighbour lists.
  m->index = vec_size(gObj.modules);
  vec_add(gObj.modules, m);
  return m;
}

// Reads records up to the END record. The head holds the length, low byte first whatever the IDENT
// order says, and the type. On a truncated file the module is returned with what was read so far.
ObjModule *obj_readModule(FILE *fp, const char *n) {
  ObjModule *m = newModule(n);
  uint8_t head[OBJ_HEAD_SIZE], body[OBJ_RECORD_SIZE];
  for (;;) {
    if (fread(head, 1, OBJ_HEAD_SIZE, fp) != OBJ_HEAD_SIZE) {
      alert_msg(505);
      break;
    }
    uint32_t len = (uint32_t)head[0] | (uint32_t)head[1] << 8, type = head[2];
    /* Types 1 to 23 are read; RECRANGE (24) is never stored in an object. */
    if (type < OBJ_TYPE_FIRST || type > OBJ_PSECTBOUND) alert_fatal(380, (int)type);
    // A body too long for the buffer is skipped by seeking, so the next head is still found.
    if (len > OBJ_BODY_MAX) {
      alert_msg(506, 3, (int)len);
      if (fseek(fp, len, SEEK_CUR) != 0) break;
      continue;
    }
    if (fread(body, 1, len, fp) != len) {
      alert_msg(1044);
      break;
    }
    Body b = {body, len, 0, 0};
    switch (type) {
    case OBJ_IDENT: identRecord(&b); break;
    case OBJ_RELOC: relocRecord(m, &b); break;
    case OBJ_SYM: symRecord(m, &b); break;
    case OBJ_FNINFO: fninfoRecord(&b); break;
    case OBJ_DABS: dabsRecord(m, &b); break;
    case OBJ_PSECTBOUND: boundRecord(&b); break;
    default: break;
    }
    if (type == OBJ_END) break;
  }
  return m;
}

ObjModule *obj_readLibrary(FILE *fp, const char *n) {
  ObjModule *lib = newModule(n);
  lib->isLibrary = 1;
  lib->modules = vec_new();
  uint8_t head[4];
  if (fread(head, 1, 4, fp) != 4) alert_fatal(300);
  uint32_t count = (uint32_t)head[2] | (uint32_t)head[3] << 8;
  struct Entry {
    const char *name;
    uint32_t size;
  };
  Entry *entries = (Entry *)calloc(count ? count : 1, sizeof *entries);
  /* Each entry: symbol-list size and count (16 bits each), the module size
  ** (32 bits) and 4 more bytes, the module name, then the symbol list.  The
  ** header's directory size holds only its low bits, so the entries are walked. */
  for (uint32_t i = 0; i < count; i++) {
    uint8_t fixed[12];
    if (fread(fixed, 1, 12, fp) != 12) alert_fatal(300);
    uint32_t listSize = (uint32_t)fixed[0] | (uint32_t)fixed[1] << 8;
    entries[i].size = (uint32_t)fixed[4] | (uint32_t)fixed[5] << 8 | (uint32_t)fixed[6] << 16 | (uint32_t)fixed[7] << 24;
    char buf[1024];
    size_t len = 0;
    int c;
    while ((c = fgetc(fp)) != EOF && c != 0)
      if (len + 1 < sizeof buf) buf[len++] = (char)c;
    if (c == EOF) alert_fatal(300);
    buf[len] = 0;
    entries[i].name = stringcache_add(buf);
    if (fseek(fp, listSize, SEEK_CUR) != 0) alert_fatal(300);
  }
  long start = ftell(fp);
  for (uint32_t i = 0; i < count; i++) {
    // Such an entry is not read as an object, but its size still counts below: module offsets are
    // running sums, so sizes 100 and 60 put the third module at start + 160.
    if (!stringcache_hasSuffix(entries[i].name, ".parn")) {
      if (fseek(fp, start, SEEK_SET) != 0) alert_fatal(300);
      ObjModule *m = obj_readModule(fp, entries[i].name);
      m->library = lib;
      vec_add(lib->modules, m);
    }
    start += entries[i].size;
  }
  free(entries);
  return lib;
}

void obj_readFile(const char *n, Vector *libraries) {
  FILE *fp = fopen(n, "rb");
  if (fp == nullptr) alert_fatal(141, "object", n);
  if (fileid_is_library(n)) {
    ObjModule *lib = obj_readLibrary(fp, n);
    vec_add(libraries, lib);
  } else {
    obj_readModule(fp, n);
  }
  fclose(fp);
}

/* ---------------------------------------------------------------- link order */

static uint32_t arcCount(const ObjModule *m) { return m->node->inDegree + vec_size(m->node->arcs); }

/* Most arcs first; equally many: higher serial first. */
static int byArcs(const void *a, const void *b) {
  const ObjModule *x = *(const ObjModule *const *)a, *y = *(const ObjModule *const *)b;
  uint32_t cx = arcCount(x), cy = arcCount(y);
  if (cx != cy) return cx > cy ? -1 : 1;
  return x->node->serial > y->node->serial ? -1 : x->node->serial < y->node->serial ? 1 : 0;
}

// Reads the files, reserves the psect bounds, links modules by reference, places each connected
// group and then rewrites the list. Libraries follow the modules, each named once.
void obj_orderModules(Vector *files) {
  Vector *libraries = vec_new();
  for (uint32_t i = 0; i < vec_size(files); i++) obj_readFile((const char *)vec_elementAt(files, i), libraries);
  Vector *bounds = obj_psectBounds();
  for (uint32_t i = 0; i < vec_size(bounds); i++) {
    ObjPsectBound *b = (ObjPsectBound *)vec_elementAt(bounds, i);
    // Bounds without a class reserve nothing.
    if (b->cls) target_reserve_absolute(b->cls, b->low, b->size);
  }
  vec_destroy(bounds);
  /* Arcs of kind 1 from a module to the owners of what it references; the
  ** neighbours (both ways) give each connected group in one walk. */
  uint32_t n = vec_size(gObj.modules);
  Vector **neighbours = (Vector **)calloc(n ? n : 1, sizeof *neighbours);
  for (uint32_t i = 0; i < n; i++) {
    ObjModule *m = (ObjModule *)vec_elementAt(gObj.modules, i);
    for (uint32_t k = 0; k < vec_size(m->referenced); k++) {
      ObjSymbol *s = (ObjSymbol *)vec_elementAt(m->referenced, k);
      if ((s->flags & 6) || s->owner == nullptr || s->owner == m) continue;
      if (!dag_connect(m->node, s->owner->node, 0, 1, 0)) continue;
      if (neighbours[m->index] == nullptr) neighbours[m->index] = vec_new();
      if (neighbours[s->owner->index] == nullptr) neighbours[s->owner->index] = vec_new();
      vec_add(neighbours[m->index], s->owner);
      vec_add(neighbours[s->owner->index], m);
    }
  }
  Vector *order = vec_new();
  vec_addAll(order, gObj.modules);
  vec_sort(order, byArcs);
  Vector *result = vec_new(), *group = vec_new(), *queue = vec_new();
  for (uint32_t i = 0; i < n; i++) {
    ObjModule *start = (ObjModule *)vec_elementAt(order, i);
    // Since order is sorted, each group is entered from its best connected module. Modules without
    // arcs are left to the loop after this one.
    if (start->placed || start->isLibrary || arcCount(start) == 0) continue;
    vec_removeAll(queue);
    vec_add(queue, start);
    start->placed = 2;  /* queued */
    for (uint32_t q = 0; q < vec_size(queue); q++) {
      ObjModule *x = (ObjModule *)vec_elementAt(queue, q);
      Vector *v = neighbours[x->index];
      for (uint32_t k = 0; k < vec_size(v); k++) {
        ObjModule *y = (ObjModule *)vec_elementAt(v, k);
        if (!y->placed) {
          y->placed = 2;
          vec_add(queue, y);
        }
      }
    }
    vec_sort(queue, byArcs);
    vec_removeAll(group);
    for (uint32_t k = 0; k < vec_size(queue); k++) {
      ObjModule *x = (ObjModule *)vec_elementAt(queue, k);
      x->placed = 1;
      // Alternating front and back puts the best connected module in the middle: sorted A B C D E
      // becomes E C A B D.
      if (k % 2 == 0)
        vec_insert(group, x, 0);
      else
        vec_add(group, x);
    }
    for (uint32_t k = 0; k < vec_size(group); k++) {
      ObjModule *x = (ObjModule *)vec_elementAt(group, k);
      if (x->library)
        vec_add(x->library->referenced, (void *)x->name);
      else
        vec_add(result, (void *)x->name);
    }
  }
  for (uint32_t i = 0; i < n; i++) {
    ObjModule *m = (ObjModule *)vec_elementAt(order, i);
    if (!m->placed && !m->isLibrary && !m->library) vec_add(result, (void *)m->name);
  }
  vec_removeAll(files);
  vec_addAll(files, result);
  for (uint32_t i = 0; i < vec_size(libraries); i++) {
    ObjModule *lib = (ObjModule *)vec_elementAt(libraries, i);
    if (vec_size(lib->referenced)) build_library_from_list(lib->name, lib->referenced);
    vec_add(files, (void *)lib->name);
  }
  for (uint32_t i = 0; i < n; i++) vec_destroy(neighbours[i]);
  free(neighbours);
  for (Vector *v : {libraries, order, result, group, queue}) vec_destroy(v);
}
