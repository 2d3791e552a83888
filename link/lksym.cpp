// lksym: symbol table, psects, modules and the pass-0/1 handlers (see lksym.h).
#include "lksym.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "hash.h"
#include "lkio.h"
#include "lkmap.h"
#include "lkopt.h"
#include "lkout.h"
#include "lkplace.h"
#include "objfmt.h"
#include "osdep.h"
#include "registry.h"
#include "stringcache.h"

// Turns the names in object records into table entries and gives them values. The handlers read
// the current record through lkio and resolve names with sym_lookup, which searches the module in
// lksym.cur before the global index; sym_enter adds what is missing. Symbol definitions from both
// passes meet in define, which offsets a value by lksym_partStart; the END handlers then grow the
// psects, so the next module's parts start further on. lksym_reset has to run first,
// lksym_newModule before a module's records, and lksym_finish once psects have their link
// addresses.
LkSymState lksym;

static HashTable *gDabsLabels;

// Must run before any lookup or entry, since indexOf hands out tables created here. Symbols,
// psects and modules are not released, so pointers to them stay valid over a reset although the
// table no longer finds them.
void lksym_reset(void) {
  free(lksym.slots);
  free(lksym.nextFree);
  for (HashTable *h : lksym.index)
    if (h != nullptr) hash_destroy(h);
  memset(&lksym, 0, sizeof lksym);
  lksym.slots = (LinkSymbol **)calloc(LKSYM_SLOTS, sizeof *lksym.slots);
  lksym.nextFree = (uint32_t *)malloc(LKSYM_SLOTS * sizeof *lksym.nextFree);
  // Each slot starts as its own candidate: freeSlot takes nextFree[i] == i with an empty slot as
  // the end of its search.
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) lksym.nextFree[i] = i;
  for (HashTable *&h : lksym.index) h = hash_new_func(1u << 16, hash_string, hash_stringCompare, __FILE__, __LINE__);
  lksym.psects = vec_new_func(__FILE__, __LINE__);
  lksym.modules = vec_new_func(__FILE__, __LINE__);
  lksym.dabs = vec_new_func(__FILE__, __LINE__);
  lksym.lines = vec_new_func(__FILE__, __LINE__);
  lksym.touched = vec_new_func(__FILE__, __LINE__);
  gDabsLabels = hash_new_func(127, hash_string, hash_stringCompare, __FILE__, __LINE__);
}

uint32_t lksym_hash(const char *name) {
  uint32_t h = 0;
  // The shift restarts every 16 characters. "ab" gives 97 + (98 << 1) = 293. The uint8_t cast
  // keeps bytes above 127 from being sign-extended, which would move such names to other slots.
  for (uint32_t i = 0; name[i]; i++) h += (uint32_t)(uint8_t)name[i] << (i & 15);
  return h % LKSYM_SLOTS;
}

LkModule *lksym_newModule(const char *name, const char *display, const char *libName, int file, int index) {
  LkModule *m = (LkModule *)calloc(1, sizeof *m);
  m->name = name;
  m->display = display;
  m->libName = libName;
  m->file = file;
  m->index = index;
  m->psects = vec_new_func(__FILE__, __LINE__);
  m->syms = vec_new_func(__FILE__, __LINE__);
  vec_add(lksym.modules, m);
  lksym.cur = m;
  return m;
}

// Follows the merge links of psect entries. A plain symbol comes back unchanged, because its
// sy_psect means membership and not merging; null comes back as null. The links must not form a
// ring, or the loop would not end.
LinkSymbol *lksym_target(LinkSymbol *p) {
  while (p != nullptr && (p->sy_flags & SY_ISPSECT) && p->sy_psect != nullptr) p = p->sy_psect;
  return p;
}

static LinkSymbol *findIn(Vector *v, const char *name, uint32_t kind) {
  for (uint32_t i = 0; i < vec_size(v); i++) {
    LinkSymbol *s = (LinkSymbol *)vec_elementAt(v, i);
    if ((s->sy_flags & SY_KIND) == kind && strcmp(s->sy_name, name) == 0) return s;
  }
  return nullptr;
}

static HashTable *indexOf(uint32_t kind) {
  return lksym.index[kind == SY_ISPSECT ? 1 : kind == SY_ISGROUP ? 2 : 0];
}

LinkSymbol *lksym_global(const char *name, uint32_t kind) {
  return (LinkSymbol *)hash_lookup(indexOf(kind & SY_KIND), name);
}

// A module's own psects hide global ones of the same name; its own plain symbols do so from object
// version 3 on. Classes are looked up in the global index alone. A merged psect is answered with
// the psect it was merged into.
LinkSymbol *sym_lookup(const char *name, uint32_t kind) {
  kind &= SY_KIND;
  LinkSymbol *s = nullptr;
  LkModule *m = lksym.cur;
  if (m != nullptr && kind == SY_ISPSECT) s = findIn(m->psects, name, kind);
  else if (m != nullptr && kind == 0 && m->version[0] >= 3) s = findIn(m->syms, name, kind);
  if (s == nullptr) s = lksym_global(name, kind);
  return kind == SY_ISPSECT ? lksym_target(s) : s;
}

// Builds an entry that no name lookup can find yet: the caller must put it in a module's list or
// in the table. A psect or class also joins lksym.psects here; a plain symbol starts as EXTERN
// until define gives it a type.
static LinkSymbol *newEntry(const char *name, uint32_t flags) {
  LinkSymbol *s = (LinkSymbol *)calloc(1, sizeof *s);
  s->sy_name = stringcache_add(name);
  s->sy_flags = flags & ~(uint32_t)SY_TYPE;
  s->sy_serial = ++lksym.serial;
  s->sy_file = lkio.fileIndex;
  s->sy_module = lkio.modIndex;
  if (flags & SY_KIND) {
    Psect *p = (Psect *)calloc(1, sizeof *p);
    p->ps_scale = (flags & SY_BITSEG) ? 8 : 1;
    p->ps_delta = 1;
    p->ps_boundlo = 1;
    p->ps_symbol = s;
    p->ps_with = vec_new_func(__FILE__, __LINE__);
    s->sy_ps = p;
    vec_add(lksym.psects, s);
  } else {
    s->sy_flags |= SY_EXTERN;
  }
  return s;
}

/* The first free slot at or after i, wrapping; path halving keeps the
** jumps short. */
static uint32_t freeSlot(uint32_t i) {
  for (;;) {
    uint32_t n = lksym.nextFree[i];
    if (n == i && lksym.slots[i] == nullptr) return i;
    if (n == i) n = (i + 1) % LKSYM_SLOTS;
    uint32_t nn = lksym.nextFree[n];
    lksym.nextFree[i] = nn;
    i = n;
  }
}

static void putInTable(LinkSymbol *s) {
  if (lksym.used == LKSYM_SLOTS) alert_fatal(434, (int)LKSYM_SLOTS);
  uint32_t i = freeSlot(lksym_hash(s->sy_name));
  lksym.slots[i] = s;
  // A filled slot points past itself, so later probes that reach it move on. The modulo wraps the
  // last slot to slot 0.
  lksym.nextFree[i] = (i + 1) % LKSYM_SLOTS;
  lksym.used++;
  s->sy_inTable = 1;
  // The slot fixes the order in which lksym_finish walks the symbols; finding one by name goes
  // through this index, so both must be filled together.
  hash_insert_func(indexOf(s->sy_flags & SY_KIND), s->sy_name, s, __FILE__, __LINE__);
}

// Returns the existing entry or makes one. Without SY_GLOBAL a new psect or plain symbol goes to
// the current module's list; classes, and entries made while no module is current, go to the
// table.
LinkSymbol *sym_enter(const char *name, uint32_t flags) {
  uint32_t kind = flags & SY_KIND;
  LinkSymbol *s = sym_lookup(name, kind);
  if (s == nullptr) {
    s = newEntry(name, flags);
    LkModule *m = lksym.cur;
    if (!(flags & SY_GLOBAL) && m != nullptr && (kind == SY_ISPSECT || kind == 0)) {
      vec_add(kind == SY_ISPSECT ? m->psects : m->syms, s);
    } else {
      putInTable(s);
      // Counts plain table entries that have no definition yet; define takes one off when such an
      // entry stops being EXTERN.
      if (kind == 0) lksym.undefined++;
    }
  }
  // Flags accumulate over all records that mention the name, but the type bits are masked out, so
  // a mere reference can't turn a defined symbol back into something else. For a merged psect the
  // flags land on the psect it was merged into.
  s->sy_flags |= flags & ~(uint32_t)SY_TYPE;
  return s;
}

LinkSymbol *psect_find(const char *name) {
  LinkSymbol *s = sym_lookup(name, SY_ISPSECT);
  if (s == nullptr) s = sym_enter(name, SY_ISPSECT | SY_GLOBAL);
  return s;
}

// Searches the module's list and the global index directly, because sym_lookup would follow the
// merge links.
LinkSymbol *lksym_psectOwn(const char *name) {
  LinkSymbol *s = lksym.cur != nullptr ? findIn(lksym.cur->psects, name, SY_ISPSECT) : nullptr;
  if (s == nullptr) s = lksym_global(name, SY_ISPSECT);
  return s != nullptr ? s : psect_find(name);
}

// ps_size holds the parts of the modules already ended, since addModuleSizes runs at END. If those
// came to 0x40, the current module's part starts at 0x40.
uint32_t lksym_partStart(const LinkSymbol *psect) {
  if (psect == nullptr || psect->sy_ps == nullptr || (psect->sy_flags & SY_OVRLD)) return 0;
  return psect->sy_ps->ps_size;
}

// Shared by both passes. sym_enter makes the entry if needed, so from then on the question is
// whether the new definition replaces the old one, merges with it or clashes.
static void define(const char *name, LinkSymbol *psect, uint32_t value, uint32_t flags, int pass1) {
  uint32_t t = flags & SY_TYPE;
  LinkSymbol *s = sym_enter(name, flags & ~(uint32_t)SY_KIND);
  uint32_t o = s->sy_flags & SY_TYPE;
  // Two commons share one area that must fit the larger: sizes 8 and 20 leave 20. The first psect
  // is kept, and a different one is reported.
  if (t == SY_COMM && o == SY_COMM) {
    if (value > s->sy_value) s->sy_value = value;
    if (s->sy_psect != psect) alert_msg(481, name);
    return;
  }
  uint32_t full = value;
  // Turns an offset within this module's part into one within the whole psect: 0x10 after 0x40
  // from earlier modules becomes 0x50. A common's value is a size and a redirect's is relative to
  // its target, so neither is moved.
  if (t != SY_COMM && t != SY_REDIRECT && psect != nullptr && !(psect->sy_flags & SY_OVRLD)) full += lksym_partStart(psect);
  // The new definition is taken over a common, over an undefined name, over a non-global symbol of
  // the same type, or as the first one of pass 1. The last case replaces the pass-0 value;
  // ST_DEFINED1 then makes a second definition in pass 1 reach the duplicate check.
  if (o == SY_COMM || o == SY_EXTERN || (!(s->sy_flags & SY_GLOBAL) && o == t) || (pass1 && !(s->sy_state & ST_DEFINED1))) {
    // sy_inTable mirrors the count in sym_enter, which leaves out module-local symbols.
    if (o == SY_EXTERN && lksym.undefined > 0 && s->sy_inTable) lksym.undefined--;
    if (!(flags & SY_GLOBAL)) s->sy_flags &= ~(uint32_t)SY_GLOBAL;
    s->sy_value = full;
    s->sy_psect = psect;
    s->sy_flags = (s->sy_flags & ~(uint32_t)SY_TYPE) | t;
    s->sy_file = lkio.fileIndex;
    s->sy_module = lkio.modIndex;
    if (pass1) s->sy_state |= ST_DEFINED1;
    return;
  }
  // A repeated global definition is accepted silently when value and psect are the same and the
  // psect is both overlaid and absolute. The entry still names the earlier module, and that is the
  // one the message shows. A common meeting a real definition is no clash.
  if ((flags & SY_GLOBAL) && t != SY_COMM &&
      (full != s->sy_value || psect != s->sy_psect || psect == nullptr ||
       (psect->sy_flags & (SY_OVRLD | SY_ABS)) != (SY_OVRLD | SY_ABS)))
    alert_msgOnce(482, name, module_display(s));
}

void sym_define0(const char *name, LinkSymbol *psect, uint32_t value, uint32_t flags) { define(name, psect, value, flags, 0); }
void sym_define1(const char *name, LinkSymbol *psect, uint32_t value, uint32_t flags) { define(name, psect, value, flags, 1); }

/* The module record of a symbol's file and library module: found through
** the input's own records, so that naming every symbol's module (the QDB
** symbols) stays linear. */
static LkModule *moduleOf(const LinkSymbol *s) {
  if (s->sy_file >= 0 && (uint32_t)s->sy_file < vec_size(lkio.inputs)) {
    const LkInput *in = (const LkInput *)vec_elementAt(lkio.inputs, (uint32_t)s->sy_file);
    LkModule *m = nullptr;
    if (in->kind != LKIN_LIBRARY) m = in->module;
    else if (in->modules != nullptr && s->sy_module >= 0 && (uint32_t)s->sy_module < vec_size(in->entries))
      m = in->modules[s->sy_module];
    if (m != nullptr && m->file == s->sy_file && m->index == s->sy_module) return m;
  }
  for (uint32_t i = 0; i < vec_size(lksym.modules); i++) {
    LkModule *m = (LkModule *)vec_elementAt(lksym.modules, i);
    if (m->file == s->sy_file && m->index == s->sy_module) return m;
  }
  return nullptr;
}

const char *module_display(const LinkSymbol *s) {
  LkModule *m = moduleOf(s);
  return m != nullptr ? m->display : "";
}

const char *module_name(const LinkSymbol *s) {
  LkModule *m = moduleOf(s);
  return m != nullptr ? m->name : "";
}

// A position set for a fixup message comes first, then the current input. A library member is
// shown as "lib(module)", and the line number is the record count.
void lksym_positionHook(void) {
  if (lksym.fixFile != nullptr) {
    alert_setPosition(lksym.fixFile, &lksym.fixLine, nullptr, nullptr);
    return;
  }
  if (lkio.fileIndex < 0) {
    alert_setPosition(nullptr, nullptr, nullptr, nullptr);
    return;
  }
  const char *where = lkio.modName;
  if (lkio.libName != nullptr)
    where = lkio.modName != nullptr ? stringcache_printf("%s(%s)", lkio.libName, lkio.modName) : lkio.libName;
  // The address of this field is passed on, and module state outlives the call, unlike a local.
  lksym.posLine = lkio.recCount;
  alert_setPosition(where, &lksym.posLine, nullptr, nullptr);
}

/* ---- record handlers ---- */

void lksym_ident0(void) {
  if (!lkio_need(0, 6)) return;
  uint32_t pos = 6;
  const char *machine = lkio_name(&pos);
  if (machine == nullptr) return;
  uint8_t major = 0, minor = 0;
  if (pos + 2 <= lkio.recLen) {
    major = lkio.rec[pos];
    minor = lkio.rec[pos + 1];
  }
  if (lksym.cur != nullptr) {
    lksym.cur->version[0] = major;
    lksym.cur->version[1] = minor;
  }
  snprintf(lksym.machine, sizeof lksym.machine, "%s", machine);
  // The first IDENT sets the orders that get16 and get32 use for the records after it. Later ones
  // are compared with them, and a difference is reported without changing the orders.
  if (!lksym.identSeen) {
    lksym.identSeen = 1;
    static uint8_t first[6];
    memcpy(first, lkio.rec, 6);
    lkio_setOrders(lkio.rec, lkio.rec + 4);
    lkmap_ident(major, minor, machine);
    if (!lkio.binary) {
      out_flush();
      if (!lkio.outSuppressed) write_record(OBJ_IDENT, lkio.recLen, lkio.rec);
    }
  } else if (memcmp(lkio.o32, lkio.rec, 4) != 0 || memcmp(lkio.o16, lkio.rec + 4, 2) != 0) {
    alert_msg(503);
  }
  if (major > OBJ_VERSION_MAJOR || (major == OBJ_VERSION_MAJOR && minor > OBJ_VERSION_MINOR))
    alert_msg(504, OBJ_VERSION_MAJOR, OBJ_VERSION_MINOR);
}

// Compares major before minor: for 3.5, version 4.0 passes and 3.4 fails. Without a current module
// the answer is yes.
static int versionAtLeast(int major, int minor) {
  const LkModule *m = lksym.cur;
  if (m == nullptr) return 1;
  return m->version[0] > major || (m->version[0] == major && m->version[1] >= minor);
}

// The list alternates psect and class names; the first match counts, and an odd name at the end is
// ignored.
static const char *classOf(const char *psect) {
  for (uint32_t i = 0; i + 1 < vec_size(lkopt.psectClass); i += 2)
    if (strcmp((const char *)vec_elementAt(lkopt.psectClass, i), psect) == 0) return (const char *)vec_elementAt(lkopt.psectClass, i + 1);
  return nullptr;
}

void lksym_psect0(void) {
  if (!lkio_need(0, 2)) return;
  uint32_t pos = 2;
  const char *name = lkio_name(&pos);
  if (name == nullptr) return;
  // Drops the low four bits, where the entry keeps its symbol type.
  uint32_t flags = get16(lkio.rec) & 0xFFF0;
  LinkSymbol *p = sym_enter(name, flags | SY_ISPSECT);
  if ((p->sy_flags & SY_GLOBAL) && p->sy_ps->ps_class == nullptr) {
    const char *cls = classOf(name);
    if (cls != nullptr) p->sy_ps->ps_class = sym_enter(cls, SY_ISGROUP | SY_GLOBAL);
  }
}

// Zero stands for "not given", so it never wins over a real limit: 0 and 0x100 give 0x100, 0x200
// and 0x100 also give 0x100.
static uint32_t minNonZero(uint32_t a, uint32_t b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return a < b ? a : b;
}

// For bsearch the first argument is the key string itself, the second a pointer to an array
// element that is a string pointer, hence the different casts. lkplace.names must be in strcmp
// order.
static int byName(const void *a, const void *b) { return strcmp((const char *)a, *(const char *const *)b); }

static int namedInP(const char *name) {
  uint32_t n = vec_size(lkplace.names);
  if (n == 0) return 0;
  return bsearch(name, lkplace.names->data, n, sizeof(const char *), byName) != nullptr;
}

// Merges one module's attributes into the psect. Twelve fixed bytes come before three names:
// psect, class and the psect to be placed with. An empty class or with name means none. Many
// fields count only from a certain object version on.
void lksym_xpsect0(void) {
  if (!lkio_need(0, 12)) return;
  uint32_t pos = 12;
  const char *name = lkio_name(&pos);
  const char *cls = name ? lkio_name(&pos) : nullptr;
  const char *with = cls ? lkio_name(&pos) : nullptr;
  if (with == nullptr) return;
  LinkSymbol *p = psect_find(name);
  Psect *ps = p->sy_ps;
  if (*cls) {
    LinkSymbol *c = sym_enter(cls, SY_ISGROUP | SY_GLOBAL);
    if (ps->ps_class == nullptr) {
      if ((c->sy_flags & SY_RANGED) && (p->sy_flags & SY_GLOBAL) && !(p->sy_flags & SY_OVRLD) && lksym.cur != nullptr &&
          !namedInP(name)) {
        /* Each module's part of a global psect of a ranged class is placed
        ** on its own: it becomes a psect local to the module. */
        LinkSymbol *local = newEntry(name, (p->sy_flags & ~(uint32_t)SY_GLOBAL) | SY_ISPSECT);
        local->sy_ps->ps_scale = ps->ps_scale;
        vec_add(lksym.cur->psects, local);
        p = local;
        // From here the attributes go to the local record, so the class is set there and the
        // global psect's own class stays null. The next module with this psect therefore splits
        // off its part too.
        ps = p->sy_ps;
      }
      ps->ps_class = c;
    } else if (ps->ps_class != c) alert_msg(484, name, ps->ps_class->sy_name, cls);
  }
  if (*with && versionAtLeast(3, 5)) {
    // A lookup and not an entry: the named psect must already be known, else 485 is given and no
    // link is made.
    LinkSymbol *w = sym_lookup(with, SY_ISPSECT);
    if (w == nullptr) alert_msg(485, name);
    else vec_addNotPresent(w->sy_ps->ps_with, p);
  }
  uint32_t size = get32(lkio.rec);
  uint32_t reloc = get16(lkio.rec + 4);
  // Big segments give the alignment in units of 64K: 2 becomes 131072. The largest 16-bit value
  // still fits in 32 bits.
  if (p->sy_flags & SY_BIGSEG) reloc *= 65536;
  // Across modules the strictest demand holds: the smallest size limit that was given and the
  // largest alignment.
  ps->ps_maxsize = minNonZero(ps->ps_maxsize, size);
  if (reloc > ps->ps_reloc) ps->ps_reloc = reloc;
  uint32_t sel = get16(lkio.rec + 6);
  if (versionAtLeast(1, 0) && sel != 0) {
    if (ps->ps_selector != 0 && ps->ps_selector != sel) alert_msg(486, name);
    // After a conflict the later selector stays, whereas type, space and delta keep the earlier
    // value.
    ps->ps_selector = sel;
  }
  uint8_t type = lkio.rec[11];
  if (!versionAtLeast(1, 0) || (lksym.cur && lksym.cur->version[0] == 1 && lksym.cur->version[1] == 0)) type = 0;
  if (type != 0) {
    if (ps->ps_type != 0 && ps->ps_type != type) alert_msg(487, name, ps->ps_type, type);
    else ps->ps_type = type;
  }
  if (versionAtLeast(3, 3)) {
    uint8_t space = lkio.rec[8];
    // Space 0 is a valid choice, so ps_spaceGiven and not the value tells whether one was set.
    if (ps->ps_spaceGiven && ps->ps_space != space) alert_msg(488, name, ps->ps_space, space);
    else if (!ps->ps_spaceGiven) {
      ps->ps_space = ps->ps_space0 = space;
      ps->ps_spaceGiven = 1;
    }
  }
  uint32_t delta = versionAtLeast(3, 4) ? lkio.rec[9] : 1;
  if (delta == 0) delta = 1;
  // A delta other than 1 is final: after 2, a record with 1 or 4 is reported and 2 stays. Zero was
  // turned into 1 above, since values are multiplied by the delta.
  if (delta != ps->ps_delta && ps->ps_delta != 1) alert_msg(489, name, ps->ps_delta, delta);
  else ps->ps_delta = delta;
  // The psect takes over the class's limit and alignment where these are stricter. In the other
  // direction, a class without a space takes that of its first member here, and later members are
  // checked against it.
  if (ps->ps_class != nullptr) {
    Psect *c = ps->ps_class->sy_ps;
    ps->ps_maxsize = minNonZero(ps->ps_maxsize, c->ps_maxsize);
    if (c->ps_reloc > ps->ps_reloc) ps->ps_reloc = c->ps_reloc;
    if (versionAtLeast(3, 3)) {
      if (!c->ps_spaceGiven) {
        c->ps_space = ps->ps_space;
        c->ps_spaceGiven = 1;
      } else if (ps->ps_spaceGiven && c->ps_space != ps->ps_space) {
        alert_msg(490, ps->ps_class->sy_name, ps->ps_space, c->ps_space);
      }
    }
  }
}

void lksym_psectlim0(void) {
  if (!lkio_need(0, 16)) return;
  uint32_t pos = 16;
  const char *name = lkio_name(&pos);
  if (name == nullptr) return;
  Psect *ps = psect_find(name)->sy_ps;
  ps->ps_limit = minNonZero(ps->ps_limit, get32(lkio.rec));
  // The class limit counts as it stands now; a class record that comes later is not carried back
  // to this psect here.
  if (ps->ps_class != nullptr) ps->ps_limit = minNonZero(ps->ps_limit, ps->ps_class->sy_ps->ps_limit);
}

// Byte 0 gives the offset of the name, and the bounds are at bytes 3 and 7. Bounds apply to psects
// that are both overlaid and absolute; for others the record is skipped without a message.
void lksym_psectbound0(void) {
  if (!lkio_need(0, 11)) return;
  uint32_t pos = lkio.rec[0];
  const char *name = lkio_name(&pos);
  if (name == nullptr) return;
  LinkSymbol *p = psect_find(name);
  if ((p->sy_flags & (SY_OVRLD | SY_ABS)) != (SY_OVRLD | SY_ABS)) return;
  uint32_t lo = get32(lkio.rec + 3), hi = get32(lkio.rec + 7);
  Psect *ps = p->sy_ps;
  // The first record must be stored as it is: compared with the initial high bound of 0, its own
  // high bound would be lost.
  if (!(p->sy_flags & SY_BOUNDS)) {
    ps->ps_boundlo = lo;
    ps->ps_boundhi = hi;
    p->sy_flags |= SY_BOUNDS;
  } else {
    /* A second record keeps the smaller low and the smaller high. */
    if (lo < ps->ps_boundlo) ps->ps_boundlo = lo;
    if (hi < ps->ps_boundhi) ps->ps_boundhi = hi;
  }
}

void lksym_spacelimit0(void) {
  if (!lkio_need(0, 5)) return;
  uint8_t space = lkio.rec[0];
  uint32_t limit = get32(lkio.rec + 1);
  // The smallest limit wins. The separate flag lets a limit of 0 be told from none, and the
  // one-byte space can't leave the 256-entry arrays.
  if (!lksym.spaceLimitSet[space] || limit < lksym.spaceLimit[space]) lksym.spaceLimit[space] = limit;
  lksym.spaceLimitSet[space] = 1;
}

// The record is a run of two-byte signatures, each followed by a name. An unknown name is entered
// as an undefined global. On a mismatch the first signature is kept and the run goes on.
void lksym_signat0(void) {
  for (uint32_t pos = 0; pos < lkio.recLen;) {
    if (!lkio_need(pos, 2)) return;
    uint32_t sig = get16(lkio.rec + pos);
    pos += 2;
    const char *name = lkio_name(&pos);
    if (name == nullptr) return;
    LinkSymbol *s = sym_lookup(name, 0);
    if (s == nullptr || !(s->sy_flags & SY_GLOBAL)) s = sym_enter(name, SY_GLOBAL);
    if ((s->sy_flags & SY_SIGKNOWN) && s->sy_sig != sig) {
      alert_msg(480, name, module_display(s), sig, s->sy_sig);
      continue;
    }
    s->sy_sig = (uint16_t)sig;
    s->sy_flags |= SY_SIGKNOWN;
  }
}

const LkDabs *lksym_dabsLabel(const char *label) { return (const LkDabs *)hash_lookup(gDabsLabels, label); }

// Both passes parse the same items: space, address, size and label. Pass 0 stores them and defines
// the labels; pass 1 only defines the labels again, which marks them as defined in that pass.
static void dabsRecords(int pass) {
  for (uint32_t pos = 0; pos < lkio.recLen;) {
    if (!lkio_need(pos, 9)) return;
    uint8_t space = lkio.rec[pos];
    uint32_t addr = get32(lkio.rec + pos + 1), size = get32(lkio.rec + pos + 5);
    pos += 9;
    const char *label = lkio_name(&pos);
    if (label == nullptr) return;
    if (pass == 0) {
      LkDabs *d = (LkDabs *)calloc(1, sizeof *d);
      d->space = space;
      d->addr = addr;
      d->size = size;
      d->label = stringcache_add(label);
      d->serial = vec_size(lksym.dabs);
      for (uint32_t i = 0; i < vec_size(lksym.dabs); i++) {
        LkDabs *e = (LkDabs *)vec_elementAt(lksym.dabs, i);
        // The ranges are half-open, so neighbours don't clash: 0x20 with size 4 ends at 0x24,
        // where the next may start.
        if (addr < e->addr + e->size && e->addr < addr + size) alert_msg(1482, d->label, e->label);
      }
      vec_add(lksym.dabs, d);
      if (*label) {
        hash_insert_func(gDabsLabels, d->label, d, __FILE__, __LINE__);
        sym_define0(label, lksym.absPsect, addr, SY_GLOBAL);
      }
    } else if (*label) {
      sym_define1(label, lksym.absPsect, addr, SY_GLOBAL);
    }
  }
}

void lksym_dabs0(void) { dabsRecords(0); }
void lksym_dabs1(void) { dabsRecords(1); }

// Walks the entries of a SYM record. Pass 0 enters and defines names, pass 1 defines them again
// and also collects source files and line numbers. A bad type skips that entry and not the record.
static void symRecords(int pass) {
  for (uint32_t pos = 0; pos < lkio.recLen;) {
    LkSymEntry e;
    if (!lkio_symEntry(&pos, &e)) return;
    uint32_t value = e.value, flags = e.flags;
    const char *pname = e.psect, *name = e.name;
    uint32_t t = flags & SY_TYPE, global = flags & SY_GLOBAL;
    if (t > SY_REDIRECT) {
      alert_msgOnce(515, (unsigned)t);
      continue;
    }
    void (*def)(const char *, LinkSymbol *, uint32_t, uint32_t) = pass == 0 ? sym_define0 : sym_define1;
    switch (t) {
    case SY_PLAIN:
    case SY_COMM:
    case SY_LOCAL: {
      if (t == SY_PLAIN && !global) break;
      LinkSymbol *p = psect_find(pname);
      // The value is scaled to internal units: 0x100 in a psect of delta 2 becomes 0x200. A local
      // symbol is entered as plain, and the missing global flag sends it to the module's list.
      def(name, p, value * p->sy_ps->ps_delta, (t == SY_COMM ? SY_COMM : SY_PLAIN) | global);
      break;
    }
    case SY_EXTERN:
      if (pass == 0) sym_enter(name, SY_GLOBAL);
      break;
    case SY_REDIRECT: {
      if (!global) break;
      // For a redirect the psect field names the target symbol, and the entry's sy_psect will
      // point to it. If the target has no psect yet, or is itself a redirect, the factor is 1.
      LinkSymbol *target = sym_enter(pname, SY_GLOBAL);
      uint32_t delta = target->sy_psect && target->sy_psect->sy_ps ? target->sy_psect->sy_ps->ps_delta : 1;
      def(name, target, value * delta, SY_REDIRECT | global);
      break;
    }
    default:
      // The remaining types describe the module itself and can't be global.
      if (global) {
        alert_msgOnce(483, name);
        break;
      }
      if (pass == 1 && t == SY_FILNAM) {
        lksym.srcFile = stringcache_add(name);
        if (value != 0) {
          const char *dir = reg_instdir(0);
          if (dir != nullptr) {
            const char *joined = stringcache_join(dir, name);
            // The joined path replaces the bare name only if that file exists.
            if (osdep_fileExists(joined)) lksym.srcFile = joined;
          }
        }
      } else if (pass == 1 && t == SY_LINENO) {
        LinkSymbol *p = psect_find(pname);
        LkLine *l = (LkLine *)calloc(1, sizeof *l);
        l->module = lksym.cur;
        l->psect = p;
        l->addr = value + lksym_partStart(p);
        l->line = (uint32_t)strtoul(name, nullptr, 10);
        // Takes the file named last, so a FILNAM entry has to come before its line numbers;
        // addModuleSizes clears it at the end of the module.
        l->file = lksym.srcFile;
        vec_add(lksym.lines, l);
      }
      break;
    }
  }
}

void lksym_sym0(void) { symRecords(0); }
void lksym_sym1(void) { symRecords(1); }

// Closes a module: overlaid parts share one start, so 0x40 and 0x10 leave 0x40, while others are
// laid end to end and make 0x50. ps_modsize is cleared so that the next module starts from zero.
static void addModuleSizes(void) {
  for (uint32_t i = 0; i < vec_size(lksym.touched); i++) {
    LinkSymbol *s = (LinkSymbol *)vec_elementAt(lksym.touched, i);
    Psect *ps = s->sy_ps;
    if (s->sy_flags & SY_OVRLD) {
      if (ps->ps_modsize > ps->ps_size) ps->ps_size = ps->ps_modsize;
    } else {
      ps->ps_size += ps->ps_modsize;
    }
    ps->ps_modsize = 0;
  }
  vec_removeAll(lksym.touched);
  lksym.srcFile = nullptr;
}

void lksym_end1(void) { addModuleSizes(); }
void lksym_end2(void) {
  // Must come before addModuleSizes, which clears the module sizes and empties the touched list.
  cmap_add_psect();
  addModuleSizes();
}

// Runs in three steps: give plain globals their link addresses, resolve redirects, then list
// undefined module-local symbols. Psects need their final ps_link by then, and a second run would
// add it again.
void lksym_finish(void) {
  int shown = 0;
  if (lksym.undefined > 0) {
    uint32_t n = lkopt.undefWarn ? (lksym.undefined == 1 ? 594 : 595) : (lksym.undefined == 1 ? 499 : 500);
    // The number depends on warning or error and on one or several names. The result decides
    // whether names are appended to the message.
    shown = alert_msg(n);
  }
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s == nullptr || (s->sy_flags & SY_KIND)) continue;
    uint32_t t = s->sy_flags & SY_TYPE;
    if (t == SY_EXTERN) {
      if (shown) alert_appendf(0, "%s(%s) ", s->sy_name, module_display(s));
      s->sy_psect = lksym.absPsect;
      continue;
    }
    // Redirects wait for the second loop, which needs the finished values of their targets.
    if (t == SY_REDIRECT || !(s->sy_flags & SY_GLOBAL)) continue;
    LinkSymbol *p = lksym_target(s->sy_psect);
    if (p != nullptr && !(p->sy_flags & SY_ABS)) s->sy_value += p->sy_ps->ps_link;
  }
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s == nullptr || (s->sy_flags & SY_KIND) || (s->sy_flags & SY_TYPE) != SY_REDIRECT) continue;
    uint32_t value = s->sy_value;
    LinkSymbol *t = s->sy_psect;
    int circular = 0;
    // Adds up offsets along the chain: 4 onto a redirect of 2 onto 0x1000 gives 0x1006. If the
    // middle one was resolved earlier, it already holds 0x1002 and the sum is the same. The step
    // limit catches rings that don't pass through s itself.
    for (uint32_t steps = 0; t != nullptr && (t->sy_flags & SY_TYPE) == SY_REDIRECT; steps++) {
      if (t == s || steps > LKSYM_SLOTS) {
        circular = 1;
        break;
      }
      value += t->sy_value;
      t = t->sy_psect;
    }
    if (circular) {
      alert_msg(479, s->sy_name);
      continue;
    }
    if (t == nullptr) continue;
    s->sy_value = value + t->sy_value;
    // The entry becomes a copy of its final target in type, psect, state and signature, so it is
    // no longer a redirect; an undefined target makes it undefined too.
    s->sy_flags = (s->sy_flags & ~(uint32_t)SY_TYPE) | (t->sy_flags & SY_TYPE);
    s->sy_psect = t->sy_psect;
    s->sy_state = t->sy_state;
    s->sy_sig = t->sy_sig;
  }
  if (shown) {
    for (uint32_t i = 0; i < vec_size(lksym.modules); i++) {
      LkModule *m = (LkModule *)vec_elementAt(lksym.modules, i);
      for (uint32_t k = 0; k < vec_size(m->syms); k++) {
        LinkSymbol *s = (LinkSymbol *)vec_elementAt(m->syms, k);
        if ((s->sy_flags & SY_TYPE) == SY_EXTERN) alert_appendf(0, "%s (%s)", s->sy_name, m->display);
      }
    }
    alert_appendf(1, "%s", "");
  }
}
