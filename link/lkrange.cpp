// lkrange: class ranges, the free-address list and the allocator (see lkrange.h).
#include "lkrange.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "lkmap.h"
#include "lkopt.h"
#include "lkplace.h"
#include "lksym.h"
#include "stringcache.h"

// Turns class range specifications into a list of free addresses and places psects in it.
// parse_class_ranges fills a list per class, build_master_list joins them into lkrange.master and
// removes what absolute data and reserved bounds occupy, and lkrange_allocAll sorts the waiting
// psects, searches with alloc_in_class and hands those that fit to segment_make. A search changes
// the master list, the psects and the space table as it goes, and logs each change so that a
// failed try can be rolled back. segment_make divides by ps_delta, which group_local_psects makes
// nonzero, so grouping comes first.
LkRangeState lkrange;

/* Undo entry kinds. */
enum { UNDO_SET, UNDO_INSERT, UNDO_PSECT, UNDO_SPACE };

// The largest free range of the class searched last, kept for the message about a psect that does
// not fit.
static uint32_t gLargest;

static void listFree(LkRangeList *l) {
  free(l->r);
  // Zeroing the count and capacity too lets the next listInsert start again from a null array.
  memset(l, 0, sizeof *l);
}

void lkrange_reset(void) {
  // Before the first reset the state is all zero and there are no lists to free.
  if (lkrange.lists != nullptr)
    for (uint32_t i = 0; i < vec_size(lkrange.lists); i++) {
      LkRangeList *l = (LkRangeList *)vec_elementAt(lkrange.lists, i);
      listFree(l);
      free(l);
    }
  listFree(&lkrange.master);
  free(lkrange.undo);
  free(lkrange.shown);
  memset(&lkrange, 0, sizeof lkrange);
  lkrange.classes = vec_new_func(__FILE__, __LINE__);
  lkrange.lists = vec_new_func(__FILE__, __LINE__);
  gLargest = 0;
}

/* ---- the undo log ---- */

static LkUndo *undoPush(int kind) {
  if (lkrange.nundo == lkrange.capundo) {
    lkrange.capundo = lkrange.capundo * 2 + 64;
    lkrange.undo = (LkUndo *)realloc(lkrange.undo, lkrange.capundo * sizeof *lkrange.undo);
  }
  LkUndo *u = &lkrange.undo[lkrange.nundo++];
  memset(u, 0, sizeof *u);
  u->kind = kind;
  return u;
}

/* Only the master list is logged: the class lists are built once. */
static int logged(const LkRangeList *l) { return l == &lkrange.master; }

// The range passed in must not lie inside the list, since growing may move the array; the callers
// pass local copies.
static void listInsert(LkRangeList *l, uint32_t at, const AddrRange *r) {
  if (l->n == l->cap) {
    l->cap = l->cap * 2 + 8;
    l->r = (AddrRange *)realloc(l->r, l->cap * sizeof *l->r);
  }
  memmove(l->r + at + 1, l->r + at, (l->n - at) * sizeof *l->r);
  l->r[at] = *r;
  l->n++;
  // Only the index is needed, because undoing an insert just closes the gap.
  if (logged(l)) undoPush(UNDO_INSERT)->index = at;
}

static void listSet(LkRangeList *l, uint32_t at, const AddrRange *r) {
  if (logged(l)) {
    LkUndo *u = undoPush(UNDO_SET);
    u->index = at;
    // The old range is saved before it is overwritten.
    u->range = l->r[at];
  }
  l->r[at] = *r;
}

// Saves ps_chain as well but does not set it, so callers must change ps_chain after this call for
// the undo to restore the old value.
static void psectSet(Psect *ps, uint32_t link, uint32_t load, int state) {
  LkUndo *u = undoPush(UNDO_PSECT);
  u->ps = ps;
  u->link = ps->ps_link;
  u->load = ps->ps_load;
  u->chain = ps->ps_chain;
  u->state = ps->ps_state;
  ps->ps_link = link;
  ps->ps_load = load;
  ps->ps_state = state;
}

/* Rolls every change after mark back, newest first. */
static void undoTo(uint32_t mark) {
  LkRangeList *l = &lkrange.master;
  // The order matters: stored indexes are right only for the list as it was just after each
  // change. A split logs a set and then an insert, so the insert is removed before the lower part
  // gets its old range back.
  while (lkrange.nundo > mark) {
    LkUndo *u = &lkrange.undo[--lkrange.nundo];
    switch (u->kind) {
    case UNDO_SET: l->r[u->index] = u->range; break;
    case UNDO_INSERT:
      memmove(l->r + u->index, l->r + u->index + 1, (l->n - u->index - 1) * sizeof *l->r);
      l->n--;
      break;
    case UNDO_PSECT:
      u->ps->ps_link = u->link;
      u->ps->ps_load = u->load;
      u->ps->ps_chain = u->chain;
      u->ps->ps_state = u->state;
      break;
    case UNDO_SPACE:
      // The value ~0u marks a newly added space. Going newest first, that space is the last one in
      // the table, so lowering the count removes it.
      if (u->link == ~0u) lkrange.nspaces--;
      else lkrange.spaceEnd[u->index] = u->link;
      break;
    }
  }
}

/* ---- ranges ---- */

static uint32_t spaceOf(const AddrRange *r) { return r->cls->sy_ps->ps_space; }

LkRangeList *lkrange_classList(const LinkSymbol *cls) {
  for (uint32_t i = 0; i < vec_size(lkrange.classes); i++)
    if (vec_elementAt(lkrange.classes, i) == cls) return (LkRangeList *)vec_elementAt(lkrange.lists, i);
  return nullptr;
}

// Adds a range unless the list already covers it, cuts it at the space limit and counts its size
// into the class total that allocOrder compares.
void range_add(LkRangeList *list, LinkSymbol *cls, uint32_t link, uint32_t size, uint32_t overrun, uint32_t load) {
  for (uint32_t i = 0; i < list->n; i++) {
    const AddrRange *r = &list->r[i];
    // Covered means the same class, inside the range, no more overrun and the same distance from
    // link to load. The unsigned difference also works when load is below link.
    if (r->cls == cls && r->link <= link && (uint64_t)link + size <= (uint64_t)r->link + r->size &&
        r->overrun >= overrun && r->load - r->link == load - link)
      return;
  }
  uint32_t space = cls->sy_ps->ps_space;
  if (lksym.spaceLimitSet[space]) {
    uint32_t limit = lksym.spaceLimit[space];
    // A range starting at or above the limit is dropped whole. Otherwise the overrun is shortened
    // first and the size only if it crosses the limit by itself.
    if (load >= limit) return;
    if ((uint64_t)load + size + overrun > limit) {
      if ((uint64_t)load + size > limit) {
        size = limit - load;
        overrun = 0;
      } else {
        overrun = limit - load - size;
      }
    }
  }
  cls->sy_ps->ps_rangetotal += size;
  AddrRange r = {link, size, load, overrun, cls, 0};
  listInsert(list, list->n, &r);
}

// Reads NAME= followed by items of low-high, then optionally -overrun end, /load and a repeat
// count after x, X or *. Naming a class again adds to its existing list.
void parse_class_ranges(const char *spec) {
  const char *eq = strchr(spec, '=');
  if (eq == nullptr) alert_fatal(441, spec);
  LinkSymbol *cls = sym_enter(stringcache_prefix(spec, (uint32_t)(eq - spec)), SY_ISGROUP | SY_GLOBAL);
  LkRangeList *list = lkrange_classList(cls);
  if (list == nullptr) {
    list = (LkRangeList *)calloc(1, sizeof *list);
    vec_add(lkrange.classes, cls);
    vec_add(lkrange.lists, list);
  }
  const char *p = eq + 1;
  for (;;) {
    // Catches an empty specification, a doubled comma and a trailing one, since the loop returns
    // here after each comma.
    if (*p == 0 || *p == ',') alert_fatal(442);
    uint32_t low, high, over, load, count = 1;
    const char *at = p;
    if (!parse_number(&p, &low)) alert_fatal(443, at);
    if (*p != '-') alert_fatal(444);
    const char *highAt = at = ++p;
    if (!parse_number(&p, &high)) alert_fatal(445, at);
    // Without a third number the overrun ends at high, so its length over - high is 0.
    over = high;
    if (*p == '-') {
      at = ++p;
      if (!parse_number(&p, &over)) alert_fatal(446, at);
    }
    int hasLoad = 0;
    load = low;
    if (*p == '/') {
      at = ++p;
      if (!parse_number(&p, &load)) alert_fatal(447, at);
      hasLoad = 1;
    }
    if (*p == 'x' || *p == 'X' || *p == '*') {
      at = ++p;
      if (!parse_number(&p, &count)) alert_fatal(448, at);
    }
    /* A high below the low (or an overrun end below the high) would make
    ** a range of nearly 2^32 words. */
    if (high < low || over < high) alert_fatal(445, highAt);
    /* Each copy after the first: banked copies (a load part) share the
    ** link addresses and step the load by the width; others follow on. */
    uint32_t width = over - low + 1;
    // Low 0, high 0x7F and overrun end 0x8F give size 0x80, overrun 0x10 and width 0x90. With
    // count 2 the second copy starts at 0x90; with a load part it keeps link 0 and adds 0x90 to
    // the load.
    for (uint32_t k = 0; k < count; k++) {
      uint32_t step = k * width;
      if (hasLoad) range_add(list, cls, low, high - low + 1, over - high, load + step);
      else range_add(list, cls, low + step, high - low + 1, over - high, low + step);
    }
    if (*p == ',') {
      p++;
      continue;
    }
    if (*p != 0) alert_fatal(449, p);
    break;
  }
  // isRanged tests this flag, so it decides which psects lkrange_allocAll takes.
  cls->sy_flags |= SY_RANGED;
}

/* Range divisor: in delta mode the range's own class delta, else the
** psect's. */
static uint32_t divisorOf(const AddrRange *r, uint32_t delta) {
  uint32_t d = lkopt.deltasGiven ? r->cls->sy_ps->ps_delta : delta;
  return d ? d : 1;
}

// Trims like range_add, but in place. With limit 0x800, load 0x700, size 0xC0 and overrun 0x80,
// the overrun becomes 0x40.
static void cutAtLimit(AddrRange *r) {
  uint32_t space = spaceOf(r);
  if (!lksym.spaceLimitSet[space]) return;
  uint64_t limit = lksym.spaceLimit[space];
  if (r->load >= limit) {
    r->size = r->overrun = 0;
  } else if ((uint64_t)r->load + r->size > limit) {
    r->size = (uint32_t)(limit - r->load);
    r->overrun = 0;
  } else if ((uint64_t)r->load + r->size + r->overrun > limit) {
    r->overrun = (uint32_t)(limit - r->load - r->size);
  }
}

// Removes the load addresses from start up to but not including end from the ranges of one space,
// whatever their class, so overlapping classes all lose them. A range that is used up stays in the
// list with size 0.
void range_take(LkRangeList *list, uint32_t start, uint32_t end, uint32_t space, uint32_t delta) {
  for (uint32_t i = 0; i < list->n; i++) {
    AddrRange r = list->r[i];
    if (spaceOf(&r) != space || r.size == 0) continue;
    uint32_t d = divisorOf(&r, delta);
    // Start rounds down and end rounds up, so a partly used unit counts as taken: 5 to 7 with
    // divisor 2 takes units 2 and 3.
    uint64_t s = start / d, e = (end + d - 1) / d;
    uint64_t rs = r.load, re = rs + r.size, oe = re + r.overrun;
    if (e <= rs || s >= oe) continue;
    if (s > rs && e < re) {
      /* Strictly inside: the upper part (with the overrun) goes before
      ** the lower one. */
      AddrRange up = r;
      // Link and load move by the same amount. Taking 0x140 to 0x150 from a range at 0x100 of size
      // 0x100 leaves 0x150 with size 0xB0 and 0x100 with size 0x40.
      up.link = r.link + (uint32_t)(e - rs);
      up.load = (uint32_t)e;
      up.size = (uint32_t)(re - e);
      cutAtLimit(&up);
      r.size = (uint32_t)(s - rs);
      r.overrun = 0;
      listSet(list, i, &r);
      listInsert(list, i, &up);
      // Steps over the lower part, which the insert moved up by one; both parts are done.
      i++;
      continue;
    }
    if (s <= rs && e >= re) {
      r.size = r.overrun = 0;
    } else if (s > rs && s < re) {
      r.size = (uint32_t)(s - rs);
      r.overrun = 0;
    } else if (s <= rs) {
      uint32_t by = (uint32_t)(e - rs);
      // The front is cut off; the end stays put, so the overrun is kept.
      r.link += by;
      r.load += by;
      r.size -= by;
    } else {
      // Only the overrun is touched, and it now ends where the taken part begins.
      r.overrun = (uint32_t)(s - re);
    }
    listSet(list, i, &r);
  }
}

void build_master_list(void) {
  listFree(&lkrange.master);
  lkrange.nundo = 0;
  // range_add has already counted these sizes when the class lists were parsed; without clearing,
  // the refill below would count them twice.
  for (uint32_t i = 0; i < vec_size(lkrange.classes); i++)
    ((LinkSymbol *)vec_elementAt(lkrange.classes, i))->sy_ps->ps_rangetotal = 0;
  for (uint32_t i = 0; i < vec_size(lkrange.classes); i++) {
    LinkSymbol *cls = (LinkSymbol *)vec_elementAt(lkrange.classes, i);
    const LkRangeList *l = (const LkRangeList *)vec_elementAt(lkrange.lists, i);
    for (uint32_t k = 0; k < l->n; k++) range_add(&lkrange.master, cls, l->r[k].link, l->r[k].size, l->r[k].overrun, l->r[k].load);
  }
  LkRangeList *m = &lkrange.master;
  for (uint32_t i = 0; i < m->n; i++)
    for (uint32_t j = i + 1; j < m->n; j++) {
      AddrRange *a = &m->r[i], *b = &m->r[j];
      if (spaceOf(a) != spaceOf(b)) continue;
      uint64_t aEnd = (uint64_t)a->load + a->size, bEnd = (uint64_t)b->load + b->size;
      // Of two overlapping ranges in one space, the one that reaches higher is marked to be filled
      // from its top, away from the shared addresses. For 0 to 0xFF and 0 to 0x1FF the second is
      // marked; ranges with equal ends are not.
      if (b->load < aEnd && bEnd > aEnd) {
        b->top = 1;
      } else if (bEnd > a->load && bEnd < aEnd) {
        a->top = 1;
        if (lkopt.debug) alert_printf("Set TOP on %s - inside %s", a->cls->sy_name, b->cls->sy_name);
      }
    }
  /* Absolute data is given in link addresses: the ranges of its space
  ** map them to load addresses. */
  for (uint32_t i = 0; i < vec_size(lksym.dabs); i++) {
    const LkDabs *d = (const LkDabs *)vec_elementAt(lksym.dabs, i);
    // An address that lies in no range is used as the load address unchanged.
    uint32_t load = d->addr;
    for (uint32_t k = 0; k < m->n; k++) {
      const AddrRange *r = &m->r[k];
      if (spaceOf(r) == d->space && d->addr >= r->link && d->addr - r->link < r->size + r->overrun) {
        load = d->addr - r->link + r->load;
        break;
      }
    }
    if (d->size) range_take(m, load, load + d->size, d->space, 1);
  }
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    if ((p->sy_flags & SY_BOUNDS) && p->sy_ps->ps_boundhi > p->sy_ps->ps_boundlo)
      range_take(m, p->sy_ps->ps_boundlo, p->sy_ps->ps_boundhi, p->sy_ps->ps_space, 1);
  }
  // The list as built is the starting point and is not to be rolled back. From here on
  // lkrange_takePsect has an effect.
  lkrange.nundo = 0;
  lkrange.built = 1;
}

// Removes a psect placed by other means from the free list. The log is cleared afterwards, so the
// removal is final.
void lkrange_takePsect(LinkSymbol *p) {
  Psect *ps = p->sy_ps;
  if (!lkrange.built || ps->ps_size == 0) return;
  uint32_t words = (ps->ps_size + ps->ps_scale - 1) / ps->ps_scale;
  range_take(&lkrange.master, ps->ps_load, ps->ps_load + words, ps->ps_space0, ps->ps_delta);
  lkrange.nundo = 0;
}

/* ---- the space table ---- */

static void noteSpaceEnd(uint32_t space, uint32_t end) {
  for (uint32_t i = 0; i < lkrange.nspaces; i++) {
    if (lkrange.spaceNum[i] != space) continue;
    // Only the highest end is kept for each space. Raising it is logged, because the placement may
    // still fail.
    if (end > lkrange.spaceEnd[i]) {
      LkUndo *u = undoPush(UNDO_SPACE);
      u->index = i;
      u->link = lkrange.spaceEnd[i];
      lkrange.spaceEnd[i] = end;
    }
    return;
  }
  if (lkrange.nspaces == LKRANGE_SPACES) {
    alert_msgOnce(525, (unsigned)space);
    return;
  }
  LkUndo *u = undoPush(UNDO_SPACE);
  u->link = ~0u;
  lkrange.spaceNum[lkrange.nspaces] = space;
  lkrange.spaceEnd[lkrange.nspaces++] = end;
}

/* ---- the allocator ---- */

static uint32_t ceilDiv(uint32_t a, uint32_t b) { return b > 1 ? (uint32_t)(((uint64_t)a + b - 1) / b) : a; }

// Agrees with divisorOf for ranges of the psect's own class, so range_take divides out exactly
// what alloc_in_class multiplied in.
static uint32_t deltaFor(const Psect *ps) {
  if (lkopt.deltasGiven && ps->ps_class != nullptr) return ps->ps_class->sy_ps->ps_delta ? ps->ps_class->sy_ps->ps_delta : 1;
  return ps->ps_delta ? ps->ps_delta : 1;
}

static uint32_t wordsOf(const Psect *ps) { return ceilDiv(ps->ps_size, ps->ps_scale); }
// Size in the units of the ranges: size 10 with scale 2 is 5 words, and with delta 2 that needs 3
// units.
static uint32_t needOf(const Psect *ps) { return ceilDiv(wordsOf(ps), deltaFor(ps)); }

/* The block of ps_maxsize words around a link address, as [lo, hi]. */
static void blockOf(const Psect *ps, uint32_t at, uint32_t *lo, uint32_t *hi) {
  // No maximum size means no block, so the whole address space is allowed. With ps_maxsize 0x80,
  // address 0x1D0 gives 0x180 to 0x1FF.
  if (ps->ps_maxsize == 0) {
    *lo = 0;
    *hi = ~0u;
    return;
  }
  *lo = at / ps->ps_maxsize * ps->ps_maxsize;
  *hi = *lo + ps->ps_maxsize - 1;
}

/* The psect's "with" psects in the block around its link start, in the
** order given or in reverse. */
static int placeWith(Psect *ps, int reverse) {
  uint32_t n = vec_size(ps->ps_with), lo, hi;
  // Turns ps_link back into range units, undoing the factors that alloc_in_class applied.
  blockOf(ps, ps->ps_link / deltaFor(ps) / ps->ps_scale, &lo, &hi);
  for (uint32_t k = 0; k < n; k++) {
    LinkSymbol *w = (LinkSymbol *)vec_elementAt(ps->ps_with, reverse ? n - 1 - k : k);
    // Stops at the first failure and leaves earlier members placed; the caller rolls them back to
    // its own mark.
    if (!alloc_in_class(w, lo, hi, 0)) return 0;
  }
  return 1;
}

// Places a psect and its "with" psects inside low to high, both inclusive in link units, and
// returns 1 on success. On failure everything it changed is rolled back, apart from the size kept
// for the message.
int alloc_in_class(LinkSymbol *p, uint32_t low, uint32_t high, int top) {
  Psect *ps = p->sy_ps;
  uint32_t delta = deltaFor(ps), words = wordsOf(ps), need = needOf(ps);
  // A psect that already has an address is not moved: it must lie within the window, and then only
  // its "with" psects are searched for.
  if (ps->ps_state != PS_UNPLACED) {
    uint32_t at = ps->ps_load / delta;
    if (at < low || at > high || (need && (uint64_t)at + need - 1 > high)) return 0;
    uint32_t mark = lkrange.nundo;
    if (placeWith(ps, 0)) return 1;
    undoTo(mark);
    return 0;
  }
  if ((uint64_t)high < (uint64_t)low + words) return 0;
  LkRangeList *m = &lkrange.master;
  uint32_t bound = ps->ps_reloc ? ps->ps_reloc : 1;
  /* The largest free range of this psect's class, for the caller's
  ** message; the searches for "with" psects set it for theirs on the way,
  ** so it is set again before each return. */
  uint32_t largest = 0;
  for (uint32_t i = 0; i < m->n; i++) {
    const AddrRange r = m->r[i];
    if (r.cls != ps->ps_class) continue;
    if (r.size > largest) largest = r.size;
    gLargest = largest;
    if (words == 0) {
      /* An empty psect sits at the start of its class's first free range,
      ** not at address 0, which a psect placed before may hold: a psect
      ** placed after it (-P...,<name>) then follows what is placed there. */
      psectSet(ps, r.link * delta * ps->ps_scale, r.load * delta, PS_TENTATIVE);
      // With a zero chain, segment_make does not widen the class bounds for an empty psect.
      ps->ps_chain = 0;
      return 1;
    }
    if ((uint64_t)r.size + r.overrun < need) continue;
    uint64_t start;
    uint64_t rEnd = (uint64_t)r.link + r.size;  /* one past the range's link end */
    if (((!r.top && !top && r.overrun == 0) || need <= r.overrun) && need < r.size) {
      // Fills from the bottom, rounded up to the boundary: link 0x21 with boundary 0x10 starts at
      // 0x30.
      start = (r.link + bound - 1) / bound * bound;
      if (start + need > rEnd) continue;
      if (start < low) start = low;
    } else {
      uint64_t end = rEnd + r.overrun;
      start = end >= need ? end - need : 0;
      if (start > rEnd - 1) start = rEnd - 1;
      if (start + need > (uint64_t)high + 1) start = (uint64_t)high + 1 >= need ? (uint64_t)high + 1 - need : 0;
      // Fills from the top, rounded down: with no overrun, a range ending at 0x200 and a need of
      // 0x23 give 0x1DD, which becomes 0x1D0. Rounding can drop below the range or the window,
      // hence the test that follows.
      start = start / bound * bound;
      if (start < r.link || start < low) continue;
    }
    if (start + need > (uint64_t)high + 1 || start < r.link || start + need > rEnd) continue;
    // The offset within the range is the same in both address kinds: link 0x100, load 0x2100 and
    // start 0x130 give load 0x2130.
    uint32_t loadStart = r.load + (uint32_t)(start - r.link);
    uint32_t mark = lkrange.nundo;
    for (int attempt = 0; attempt < 2; attempt++) {
      // The addresses are taken before the "with" psects are searched for, so those cannot land on
      // them. If the given order fails, all is undone and tried once more in reverse before moving
      // to the next range.
      range_take(m, loadStart * delta, (loadStart + need) * delta, ps->ps_space0, delta);
      noteSpaceEnd(ps->ps_space0, loadStart + need);
      psectSet(ps, (uint32_t)start * delta * ps->ps_scale, loadStart * delta, PS_TENTATIVE);
      ps->ps_chain = need;
      uint32_t withMark = lkrange.nundo;
      int ok = placeWith(ps, attempt);
      gLargest = largest;
      if (ok) return 1;
      undoTo(withMark);
      undoTo(mark);
    }
  }
  gLargest = largest;
  return 0;
}

uint32_t lkrange_largest(void) { return gLargest; }

/* ---- allocation order ---- */

static uint32_t totalOf(LinkSymbol *p, uint32_t depth) {
  Psect *ps = p->sy_ps;
  uint64_t t = needOf(ps);
  if (depth < 64)
    for (uint32_t k = 0; k < vec_size(ps->ps_with); k++) t += totalOf((LinkSymbol *)vec_elementAt(ps->ps_with, k), depth + 1);
  ps->ps_total = t > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)t;
  return ps->ps_total;
}

static int isWithOfAnother(const LinkSymbol *p) { return (p->sy_state & ST_WITHMEMBER) != 0; }

static int allocOrder(const void *a, const void *b) {
  const LinkSymbol *x = *(const LinkSymbol *const *)a, *y = *(const LinkSymbol *const *)b;
  const Psect *px = x->sy_ps, *py = y->sy_ps;
  int placedX = px->ps_state != PS_UNPLACED, placedY = py->ps_state != PS_UNPLACED;
  if (placedX != placedY) return placedX ? -1 : 1;
  // Higher spaces go first, then classes with less range space in total: a class with 0x80 units
  // is served before one with 0x800.
  if (px->ps_space != py->ps_space) return px->ps_space > py->ps_space ? -1 : 1;
  uint32_t tx = px->ps_class ? px->ps_class->sy_ps->ps_rangetotal : 0;
  uint32_t ty = py->ps_class ? py->ps_class->sy_ps->ps_rangetotal : 0;
  if (tx != ty) return tx < ty ? -1 : 1;
  // Members of another psect's "with" list come later, so that psect can usually place them
  // itself. Next come psects with lists of their own, then larger totals.
  int wx = isWithOfAnother(x), wy = isWithOfAnother(y);
  if (wx != wy) return wx ? 1 : -1;
  uint32_t nx = vec_size(px->ps_with), ny = vec_size(py->ps_with);
  if ((nx != 0) != (ny != 0)) return nx ? -1 : 1;
  if (px->ps_total != py->ps_total) return px->ps_total > py->ps_total ? -1 : 1;
  if (nx != ny) return nx > ny ? -1 : 1;
  // The serial settles the remaining ties, newest first, so the result does not depend on how the
  // sort treats equal items.
  if (x->sy_serial != y->sy_serial) return x->sy_serial > y->sy_serial ? -1 : 1;
  return 0;
}

static int isRanged(const Psect *ps) { return ps->ps_class != nullptr && (ps->ps_class->sy_flags & SY_RANGED); }

void segment_make(LinkSymbol *p) {
  Psect *ps = p->sy_ps;
  if (ps->ps_state == PS_SEGMENT) return;
  if (ps->ps_chain && ps->ps_class != nullptr) {
    Psect *c = ps->ps_class->sy_ps;
    uint32_t lo = ps->ps_link, hi = ps->ps_link + ps->ps_size;
    // Low above high means that no bounds are recorded yet.
    if (c->ps_boundlo > c->ps_boundhi) {
      c->ps_boundlo = lo;
      c->ps_boundhi = hi;
    } else {
      if (lo < c->ps_boundlo) c->ps_boundlo = lo;
      if (hi > c->ps_boundhi) c->ps_boundhi = hi;
    }
  }
  uint32_t load = ps->ps_load / ps->ps_delta, words = wordsOf(ps);
  const char *cls = ps->ps_class ? ps->ps_class->sy_name : "";
  Segment *seg = nullptr;
  for (uint32_t i = lkplace.nsegs; i-- > 0;) {
    Segment *s = &lkplace.segs[i];
    // Joins only a segment that ends exactly where the psect begins, with equal space, delta and
    // class name. A segment at 0x100 of size 0x20 takes in a psect of 8 words at 0x120 and grows
    // to 0x28.
    if (s->space == ps->ps_space && s->delta == ps->ps_delta && strcmp(s->className, cls) == 0 && s->load + s->size == load) {
      seg = s;
      break;
    }
  }
  if (seg != nullptr) {
    seg->size += words;
    ps->ps_selector = seg->selector;
  } else {
    segment_new(p);
  }
  // Set before the "with" psects are visited, so a list that leads back here ends at the check at
  // the top.
  ps->ps_state = PS_SEGMENT;
  for (uint32_t k = 0; k < vec_size(ps->ps_with); k++) {
    LinkSymbol *w = (LinkSymbol *)vec_elementAt(ps->ps_with, k);
    if (w->sy_ps->ps_state == PS_TENTATIVE) segment_make(w);
  }
}

void lkrange_allocAll(void) {
  Vector *list = vec_new_func(__FILE__, __LINE__);
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    // All members are marked before the sort, because allocOrder reads the mark.
    for (uint32_t k = 0; k < vec_size(p->sy_ps->ps_with); k++)
      ((LinkSymbol *)vec_elementAt(p->sy_ps->ps_with, k))->sy_state |= ST_WITHMEMBER;
  }
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    Psect *ps = p->sy_ps;
    // A psect with sy_psect set was merged into a group, and the group is placed in its stead.
    if (!(p->sy_flags & SY_ISPSECT) || (p->sy_flags & SY_ABS) || p->sy_psect != nullptr) continue;
    /* Psects placed by -P have their segments already. */
    if (ps->ps_state != PS_UNPLACED || !isRanged(ps) || (p->sy_state & ST_FAILED)) continue;
    totalOf(p, 0);
    vec_add(list, p);
  }
  vec_sort(list, allocOrder);
  for (uint32_t i = 0; i < vec_size(list); i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(list, i);
    Psect *ps = p->sy_ps;
    // It may have been placed meanwhile as a "with" psect of an earlier entry.
    if (ps->ps_state == PS_SEGMENT) continue;
    // Each psect starts with an empty log; what earlier ones got is final.
    lkrange.nundo = 0;
    if (alloc_in_class(p, 0, ~0u, 0)) {
      segment_make(p);
      lkrange.nundo = 0;
      continue;
    }
    lkrange.nundo = 0;
    alert_msg(1347, needOf(ps), ps->ps_total, p->sy_name, ps->ps_class ? ps->ps_class->sy_name : "",
              (unsigned long)lkrange_largest());
    if (ps->ps_space == 0 && lkopt.acfsm && !lkrange.acfsmShown) {
      lkrange.acfsmShown = 1;
      alert_msgOnceNoLine(lkopt.acfsm);
    }
    // Keeps a later run from trying this psect and reporting it again.
    p->sy_state |= ST_FAILED;
  }
  vec_destroy(list);
}

/* ---- module-local psects and commons ---- */

void group_local_psects(void) {
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    Psect *ps = p->sy_ps;
    if (ps->ps_delta == 0) ps->ps_delta = 1;
    if (lksym.spaceLimitSet[ps->ps_space]) {
      uint32_t lim = lksym.spaceLimit[ps->ps_space];
      if (ps->ps_limit == 0 || lim < ps->ps_limit) ps->ps_limit = lim;
    }
  }
  Vector *groups = vec_new_func(__FILE__, __LINE__);
  // Counted once, because new groups are appended to the same vector and must not be grouped
  // again.
  uint32_t n = vec_size(lksym.psects);
  for (uint32_t i = 0; i < n; i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    Psect *ps = p->sy_ps;
    if (!(p->sy_flags & SY_ISPSECT) || (p->sy_flags & SY_GLOBAL) || p->sy_inTable || p->sy_psect != nullptr) continue;
    if (isRanged(ps)) continue;
    LinkSymbol *g = nullptr;
    for (uint32_t k = 0; k < vec_size(groups); k++) {
      LinkSymbol *q = (LinkSymbol *)vec_elementAt(groups, k);
      Psect *qs = q->sy_ps;
      if (strcmp(q->sy_name, p->sy_name) == 0 && qs->ps_class == ps->ps_class && qs->ps_maxsize == ps->ps_maxsize &&
          qs->ps_reloc == ps->ps_reloc && (uint64_t)wordsOf(qs) + wordsOf(ps) <= ps->ps_maxsize) {
        g = q;
        break;
      }
    }
    if (g != nullptr) {
      // The old group size is the member's offset: a group of size 0x30 puts the next member at
      // 0x30.
      ps->ps_link = g->sy_ps->ps_size;
      g->sy_ps->ps_size += ps->ps_size;
    } else {
      /* A new entry of the same name, outside the table, takes over the
      ** psect's record; the local psect keeps a copy at offset 0. */
      g = (LinkSymbol *)calloc(1, sizeof *g);
      *g = *p;
      g->sy_ps = (Psect *)malloc(sizeof *g->sy_ps);
      *g->sy_ps = *ps;
      g->sy_ps->ps_symbol = g;
      // The group gets a vector of its own, since the structure copy shares the pointer with the
      // member.
      g->sy_ps->ps_with = vec_copy(ps->ps_with);
      g->sy_serial = ++lksym.serial;
      vec_add(lksym.psects, g);
      vec_add(groups, g);
      ps->ps_link = 0;
    }
    ps->ps_state = PS_PLACED;
    p->sy_psect = g;
  }
  vec_destroy(groups);
}

// Gives each common symbol an offset behind its psect's data and turns it into a plain symbol.
// Returns whether there were any.
int alloc_commons(void) {
  Vector *touched = vec_new_func(__FILE__, __LINE__);
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s == nullptr || (s->sy_flags & SY_KIND) || (s->sy_flags & SY_TYPE) != SY_COMM || s->sy_psect == nullptr) continue;
    LinkSymbol *p = lksym_target(s->sy_psect);
    Psect *ps = p->sy_ps;
    uint32_t bound = ps->ps_reloc ? ps->ps_reloc : 1;
    int big = (p->sy_flags & SY_BIGSEG) != 0;
    // The psect's size is rounded up once, at its first common symbol, so that the common area
    // starts on the boundary.
    if (vec_indexOf(touched, p) == VEC_NOT_FOUND) {
      vec_add(touched, p);
      if (!big) ps->ps_size = (ps->ps_size + bound - 1) / bound * bound;
    }
    uint32_t size = s->sy_value;
    // Small items are aligned only to their own size: size 2 at offset 5 with boundary 4 moves to
    // 6.
    uint32_t align = size < bound ? size : bound;
    uint32_t off = ps->ps_common;
    if (!big && align > 1) off = (off + align - 1) / align * align;
    s->sy_value = ps->ps_size + off;
    s->sy_psect = p;
    s->sy_flags = (s->sy_flags & ~(uint32_t)SY_TYPE) | SY_PLAIN | SY_GLOBAL;
    // ps_size stays fixed during the walk, because it is the base of every offset; the areas are
    // added to it afterwards.
    ps->ps_common = off + size;
  }
  /* The common areas become the psects' current module parts. */
  for (uint32_t i = 0; i < vec_size(touched); i++) {
    Psect *ps = ((LinkSymbol *)vec_elementAt(touched, i))->sy_ps;
    ps->ps_size += ps->ps_common;
  }
  int any = vec_size(touched) != 0;
  vec_destroy(touched);
  return any;
}

// The entries added to out point into lkrange.shown, which this module owns. They are gone after
// the next call or a reset.
void lkrange_freeRanges(Vector *out) {
  free(lkrange.shown);
  lkrange.shown = nullptr;
  uint32_t n = lkrange.master.n;
  if (n == 0) return;
  lkrange.shown = (LkMapRange *)calloc(n, sizeof(LkMapRange));
  for (uint32_t i = 0; i < n; i++) {
    const AddrRange *r = &lkrange.master.r[i];
    LkMapRange *m = &lkrange.shown[i];
    uint32_t delta = r->cls->sy_ps != nullptr ? r->cls->sy_ps->ps_delta : 1;
    *m = LkMapRange{r->cls->sy_name, r->link, r->load, r->size, r->overrun, delta ? delta : 1};
    vec_add(out, m);
  }
}
