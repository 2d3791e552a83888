// lkplace: psect placement, segments, selectors and linker symbols (see lkplace.h).
#include "lkplace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "lkcall.h"
#include "lkio.h"
#include "lkopt.h"
#include "lkmap.h"
#include "lkout.h"
#include "lkqdb.h"
#include "lkrange.h"
#include "lksym.h"
#include "lksymf.h"
#include "objfmt.h"
#include "stringcache.h"

// Gives psects their link and load addresses, then derives the segment table, the linker symbols
// and the bounds of each space. place_psects drives it: placeSpec parses each -P text into PItems,
// placeOne or the range allocator places the psects, and place_default takes what is left. The
// placing code shares the cursors in lkplace, linkCur and loadCur going up and downLink and
// downLoad going down, so the order of the -P texts shapes the layout. Sizes must be settled
// before placing starts, and they are cleared once symbols and bounds have been taken from them.
LkPlaceState lkplace;

void lkplace_reset(void) {
  // Freed before memset wipes the only pointer to the table.
  free(lkplace.segs);
  memset(&lkplace, 0, sizeof lkplace);
  lkplace.scale = 1;
  lkplace.names = vec_new_func(__FILE__, __LINE__);
}

// The null byte counts as an end, so readName cannot run past the text. "-" and "." do not, so
// they may stand inside a name.
static int isNameEnd(int c) { return c == 0 || c == '=' || c == '+' || c == '%' || c == '/' || c == ','; }

static const char *readName(const char **p) {
  const char *s = *p;
  while (!isNameEnd(**p)) (*p)++;
  return stringcache_prefix(s, (uint32_t)(*p - s));
}

static int compareNames(const void *a, const void *b) {
  return strcmp(*(const char *const *)a, *(const char *const *)b);
}

// Appended psects and origin names go into the list along with the psects being placed.
void lkplace_collectNames(void) {
  for (uint32_t i = 0; i < vec_size(lkopt.pspecs); i++) {
    const char *p = (const char *)vec_elementAt(lkopt.pspecs, i);
    while (*p) {
      if (isNameEnd(*p) || isdigit((unsigned char)*p) || *p == '.' || *p == '-') {
        p++;
        continue;
      }
      vec_addNotPresent(lkplace.names, readName(&p));
    }
  }
  vec_sort(lkplace.names, compareNames);
}

// Works for steps that are not powers of two as well: 0x105 to 0x10 gives 0x110. Steps 0 and 1
// leave v alone.
static uint32_t roundUp(uint32_t v, uint32_t to) { return to > 1 ? (v + to - 1) / to * to : v; }

// Load space counts words of ps_scale units, and a started word takes a whole one: size 17 at
// scale 8 gives 3.
static uint32_t wordsOf(const Psect *ps) { return (ps->ps_size + ps->ps_scale - 1) / ps->ps_scale; }

// Evaluates the -G formula strictly left to right, without precedence. A letter replaces the
// result so far, and an operator takes a number, not a letter. With load 0x120, "A/0x10+1" gives
// 0x12 and then 0x13. Without a formula the selector is the load divided by ps_reloc, or the load
// itself when that is 0.
uint32_t eval_selector(uint32_t number, LinkSymbol *psect, uint32_t load, uint32_t link) {
  const char *f = lkopt.selector;
  if (f == nullptr) {
    uint32_t b = psect->sy_ps->ps_reloc;
    return b ? load / b : load;
  }
  uint32_t r = 0;
  for (const char *p = f; *p;) {
    int c = *p++;
    if (c == 'A' || c == 'a') r = load;
    else if (c == 'K' || c == 'k') r = link;
    else if (c == 'N' || c == 'n') r = number;
    else if (c == '*' || c == 'x' || c == 'X' || c == '+' || c == '-' || c == '/') {
      uint32_t v;
      if (!parse_number(&p, &v)) alert_fatal(435, f);
      if (c == '+') r += v;
      else if (c == '-') r -= v;
      else if (c == '/') {
        if (v == 0) alert_fatal(435, f);
        r /= v;
      } else r *= v;
    } else {
      alert_fatal(435, f);
    }
  }
  return r;
}

// Appends a segment for a psect whose link and load are already set. The table may move when it
// grows, so a Segment pointer kept from before this call can be stale.
Segment *segment_new(LinkSymbol *psect) {
  if (lkplace.nsegs == lkplace.capsegs) {
    lkplace.capsegs += 100;
    lkplace.segs = (Segment *)realloc(lkplace.segs, lkplace.capsegs * sizeof *lkplace.segs);
  }
  Psect *ps = psect->sy_ps;
  Segment *s = &lkplace.segs[lkplace.nsegs];
  memset(s, 0, sizeof *s);
  s->number = ++lksym.serial;
  s->name = psect->sy_name;
  // A name already in the table gets the segment's number added, as in "text%7".
  for (uint32_t i = 0; i < lkplace.nsegs; i++)
    if (strcmp(lkplace.segs[i].name, s->name) == 0) s->name = stringcache_printf("%s%%%u", psect->sy_name, s->number);
  s->size = wordsOf(ps);
  // Psect addresses are divided by the delta for the table: 0x200 at delta 2 is stored as 0x100.
  s->load = ps->ps_load / ps->ps_delta;
  s->link = ps->ps_link / ps->ps_delta;
  // Zero means that no selector has been set. The N of the formula is the zero-based table index,
  // not s->number.
  s->selector = ps->ps_selector ? ps->ps_selector : eval_selector(lkplace.nsegs, psect, s->load, s->link);
  s->className = ps->ps_class ? ps->ps_class->sy_name : "";
  s->space = ps->ps_space;
  s->delta = ps->ps_delta;
  lkplace.nsegs++;
  // Stored back because segstart_record reads the selector from the psect.
  ps->ps_selector = s->selector;
  return s;
}

/* One -P item: how its link and load are found. */
enum { K_NONE, K_CATENATE, K_EXPLICIT, K_INCLASS, K_AFTER, K_ASLINK, K_DOT, K_ALIGN };

// placeSpec fills a zeroed item and placeOne uses it. hasLoad tells a "/" part from none, and the
// MinGiven flags tell a minimum of 0 from no minimum. When a spec names a class, one item serves
// all the psects it places.
struct PItem {
  int linkKind, loadKind, hasLoad;
  uint32_t linkVal, loadVal;
  LinkSymbol *linkRef, *loadRef;
  int linkMinGiven, loadMinGiven;
  uint32_t linkMin, loadMin, align, loadAlign;
};

// An empty psect fails without a message. ST_FAILED keeps place_default from reporting the same
// psect again with 526.
static void failClass(LinkSymbol *p) {
  if (p->sy_ps->ps_size != 0) alert_msg(1315, p->sy_name);
  p->sy_state |= ST_FAILED;
}

/* Allocates the psect in a ranged class (which stands as its class for
** this allocation); 1346 and the --acfsm= message when it does not fit. */
static int allocIn(LinkSymbol *p, LinkSymbol *cls, uint32_t low, int top) {
  Psect *ps = p->sy_ps;
  LinkSymbol *own = ps->ps_class;
  ps->ps_class = cls;
  lkrange.nundo = 0;
  int ok = alloc_in_class(p, low, ~0u, top);
  lkrange.nundo = 0;
  // Put back before the result is looked at, so both outcomes leave the psect in its own class.
  ps->ps_class = own;
  if (ok) return 1;
  if (ps->ps_size != 0) {
    uint32_t words = (ps->ps_size + ps->ps_scale - 1) / ps->ps_scale;
    // The message gives the size in addresses, rounded up: 5 words at delta 2 are shown as 3.
    uint32_t delta = ps->ps_delta ? ps->ps_delta : 1;
    alert_msg(1346, (words + delta - 1) / delta, p->sy_name, cls->sy_name, (unsigned long)lkrange_largest());
    if (ps->ps_space == 0 && lkopt.acfsm && !lkrange.acfsmShown) {
      lkrange.acfsmShown = 1;
      alert_msgOnceNoLine(lkopt.acfsm);
    }
  }
  p->sy_state |= ST_FAILED;
  return 0;
}

/* A link origin naming a ranged class: the allocator places the psect in
** that class, from the minimum address up (or from the top with "-"). */
static void placeInClass(LinkSymbol *p, const PItem *it, int down) {
  Psect *ps = p->sy_ps;
  // On failure the cursors stay put, so the next psect continues from the last one placed.
  if (!allocIn(p, it->linkRef, it->linkMinGiven ? it->linkMin : 0, down)) return;
  segment_make(p);
  uint32_t words = wordsOf(ps);
  lkplace.downLink = ps->ps_link;
  lkplace.downLoad = ps->ps_load;
  lkplace.linkCur = ps->ps_link + ps->ps_size;
  lkplace.loadCur = ps->ps_load + words;
  if (ps->ps_load + words > lkplace.highEnd) lkplace.highEnd = ps->ps_load + words;
}

// Brings the cursors to the psect's scale and alignment, finds the link, then the load, and last
// moves the cursors past it. The load often follows from the link, so the link is worked out
// first; with "=." the link is taken from the load instead.
static void placeOne(LinkSymbol *p, const PItem *it, int down) {
  Psect *ps = p->sy_ps;
  uint32_t delta = ps->ps_delta, scale = ps->ps_scale;
  uint32_t bound = ps->ps_reloc ? ps->ps_reloc : 1;
  uint32_t size = ps->ps_size, words = wordsOf(ps);
  // A word of load space covers ps_scale link units, so a change of scale derives the link cursor
  // anew from the load cursor: loadCur 0x20 at scale 8 gives linkCur 0x100.
  if (scale != lkplace.scale) {
    lkplace.linkCur = lkplace.loadCur * scale;
    lkplace.scale = scale;
  }
  lkplace.linkCur = roundUp(lkplace.linkCur, bound * scale);
  if (!(p->sy_flags & SY_BIGSEG)) lkplace.loadCur = roundUp(lkplace.loadCur, bound);
  if (vec_size(ps->ps_with) && it->loadKind == K_INCLASS) alert_msg(495);
  if (it->linkKind == K_INCLASS && (it->linkRef->sy_flags & SY_RANGED) && it->loadKind != K_INCLASS) {
    placeInClass(p, it, down);
    return;
  }
  // Reached when a named class has no ranges, or when link and load both name a class.
  if (it->linkKind == K_INCLASS || (it->loadKind == K_INCLASS && !(it->loadRef->sy_flags & SY_RANGED))) {
    failClass(p);
    return;
  }
  uint32_t link = lkplace.linkCur;
  switch (it->linkKind) {
  // Going down, the given address is the end of the psect: 0x200 with size 0x30 at delta 1 links
  // at 0x1D0, and a following item without an origin ends there.
  case K_EXPLICIT: link = it->linkVal * delta; if (down) link -= size; break;
  case K_AFTER: {
    Psect *q = it->linkRef->sy_ps;
    link = q->ps_link + q->ps_size;
    // The minimum is applied before rounding, so the result still meets the alignment.
    if (it->linkMinGiven && link < it->linkMin) link = it->linkMin;
    link = roundUp(link, bound * scale);
    break;
  }
  default:
    if (down) link = lkplace.downLink - size;
    break;
  }
  if (it->linkMinGiven && it->linkKind != K_AFTER) {
    if (link < it->linkMin) link = it->linkMin;
    // Without a "/" part the minimum lifts the load cursor too.
    if (!it->hasLoad && lkplace.loadCur < it->linkMin) lkplace.loadCur = it->linkMin;
  }
  if (it->align) {
    link = roundUp(link, it->align * delta);
    lkplace.loadCur = roundUp(lkplace.loadCur, it->align * delta);
  }
  uint32_t load;
  if (!it->hasLoad) {
    // Without a "/" part a catenated psect takes the running load address, while one with an
    // explicit or "after" origin loads where it links.
    load = it->linkKind == K_CATENATE || it->linkKind == K_NONE ? (down ? lkplace.downLoad - words : lkplace.loadCur) : link;
    if (it->linkKind == K_DOT) load = lkplace.loadCur;
  } else {
    switch (it->loadKind) {
    case K_DOT: load = link; break;
    case K_AFTER: load = it->loadRef->sy_ps->ps_load + wordsOf(it->loadRef->sy_ps); break;
    case K_EXPLICIT: load = it->loadVal * delta; break;
    case K_ALIGN: load = roundUp(lkplace.loadCur, it->loadAlign * delta); break;
    case K_INCLASS:
      /* The load is allocated in the class; the link stays as given. */
      if (!allocIn(p, it->loadRef, it->loadMinGiven ? it->loadMin : 0, 0)) return;
      load = ps->ps_load;
      break;
    default: load = lkplace.loadCur; break;
    }
    if (it->loadMinGiven && load < it->loadMin) load = it->loadMin;
  }
  // Only now is the load known. placeSpec stops on "." for both sides with 454, since each would
  // wait for the other.
  if (it->linkKind == K_DOT) link = load;
  // A misaligned explicit address stops the link; it is not rounded up.
  if ((it->linkKind == K_EXPLICIT || it->linkKind == K_AFTER) && link % (bound * scale)) alert_fatal(455, p->sy_name, bound);
  if (load % bound) alert_fatal(456, p->sy_name, bound);
  ps->ps_link = link;
  ps->ps_load = load;
  ps->ps_state = PS_PLACED;
  lkrange_takePsect(p);
  // Makes psectSymbols define the __B symbol even when load and link come out equal.
  if (it->hasLoad && it->loadKind != K_DOT) p->sy_state |= ST_LOADGIVEN;
  lkplace.downLink = link;
  lkplace.downLoad = load;
  lkplace.linkCur = link + size;
  lkplace.loadCur = load + words;
  if (load + words > lkplace.highEnd) lkplace.highEnd = load + words;
  int catenate = (it->linkKind == K_CATENATE || it->linkKind == K_NONE) &&
                 (!it->hasLoad || it->loadKind == K_CATENATE);
  Segment *last = lkplace.nsegs ? &lkplace.segs[lkplace.nsegs - 1] : nullptr;
  // A catenated psect that starts at the end of the last segment, rounded up to its own alignment,
  // joins that segment. With delta 1 and bound 4, a segment at 0x100 of size 0x13 ends at 0x114; a
  // psect of 8 words there makes the size 0x1C, gap included.
  if (catenate && last != nullptr && last->space == ps->ps_space && last->delta == delta &&
      roundUp(last->load + last->size, bound) == load / delta) {
    last->size = load / delta + words - last->load;
    ps->ps_selector = last->selector;
    if (lkopt.debug) alert_printf("Extend seg: %s to %X/%X", last->name, last->size, last->load);
  } else {
    segment_new(p);
  }
}

static LinkSymbol *placeable(const char *name) {
  LinkSymbol *p = lksym_global(name, SY_ISPSECT);
  if (p == nullptr) alert_fatal(450, name);
  return p;
}

// Reports and returns 0 where placeable stops the link, so the caller can still parse the rest of
// the item.
static int checkPlaceable(LinkSymbol *p) {
  if (p->sy_flags & SY_ABS) {
    alert_msg(492, p->sy_name);
    return 0;
  }
  if (p->sy_ps->ps_state != PS_UNPLACED) {
    alert_msg(493, p->sy_name);
    return 0;
  }
  return 1;
}

/* A class or psect name of an origin; null with *isClass 0 when neither. */
static LinkSymbol *originName(const char **p, int *isClass) {
  const char *name = readName(p);
  *isClass = 0;
  if (*name == 0) return nullptr;
  // A class wins over a psect of the same name here, whereas placeSpec looks up the name being
  // placed as a psect first.
  LinkSymbol *c = lksym_global(name, SY_ISGROUP);
  if (c != nullptr) {
    *isClass = 1;
    return c;
  }
  *isClass = 0;
  return lksym_global(name, SY_ISPSECT);
}

// Reads comma-separated items of the form name+sub=origin+min%align/load+min and places each one
// before reading the next, so an item can refer to one placed earlier. With delta 1,
// "text=0x100,data" links and loads text at 0x100, and data follows it through the cursors.
static void placeSpec(const char *spec) {
  const char *p = spec;
  // Set by "=-" and not reset, so later items of the same text go down as well.
  int down = 0;
  for (;;) {
    const char *name = readName(&p);
    LinkSymbol *main = lksym_global(name, SY_ISPSECT);
    LinkSymbol *cls = main == nullptr ? lksym_global(name, SY_ISGROUP) : nullptr;
    if (main == nullptr && cls == nullptr) alert_fatal(450, name);
    int ok = main != nullptr ? checkPlaceable(main) : 1;
    // A plus sign before a letter or underscore appends a psect; otherwise it is left for the link
    // minimum below.
    while (*p == '+' && (isalpha((unsigned char)p[1]) || p[1] == '_')) {
      p++;
      LinkSymbol *sub = placeable(readName(&p));
      if (!checkPlaceable(sub) || main == nullptr) continue;
      // An appended psect keeps its offset inside main in ps_link: with main at size 0x40 and sub
      // at 0x10, sub gets offset 0x40 and main grows to 0x50. It has to happen before main is
      // placed, because placeOne uses the total size.
      sub->sy_ps->ps_link = main->sy_ps->ps_size;
      main->sy_ps->ps_size += sub->sy_ps->ps_size;
      sub->sy_psect = main;
      sub->sy_ps->ps_state = PS_PLACED;
    }
    PItem it = {};
    it.linkKind = K_CATENATE;
    if (*p == '=') {
      p++;
      if (*p == '-') {
        down = 1;
        p++;
      }
      if (*p == '.') {
        it.linkKind = K_DOT;
        p++;
      } else if (isdigit((unsigned char)*p)) {
        if (!parse_number(&p, &it.linkVal)) alert_fatal(451);
        it.linkKind = K_EXPLICIT;
      } else {
        int isClass;
        LinkSymbol *ref = originName(&p, &isClass);
        if (ref == nullptr) alert_fatal(451);
        it.linkKind = isClass ? K_INCLASS : K_AFTER;
        it.linkRef = ref;
      }
    }
    if (*p == '+') {
      p++;
      if (!parse_number(&p, &it.linkMin)) alert_fatal(452);
      it.linkMinGiven = 1;
    }
    if (*p == '%') {
      p++;
      if (!parse_number(&p, &it.align)) alert_fatal(453);
    }
    if (*p == '/') {
      p++;
      it.hasLoad = 1;
      it.loadKind = K_CATENATE;
      if (*p == '%') {
        p++;
        if (!parse_number(&p, &it.loadAlign)) alert_fatal(453);
        it.loadKind = K_ALIGN;
      } else if (*p == '.') {
        p++;
        it.loadKind = K_DOT;
        if (it.linkKind == K_DOT) alert_fatal(454);
      } else if (isdigit((unsigned char)*p)) {
        if (!parse_number(&p, &it.loadVal)) alert_fatal(451);
        it.loadKind = K_EXPLICIT;
      } else if (!isNameEnd(*p)) {
        int isClass;
        LinkSymbol *ref = originName(&p, &isClass);
        // An unknown or empty name leaves the load catenated, whereas an unknown link origin stops
        // the link.
        if (ref != nullptr) {
          it.loadKind = isClass ? K_INCLASS : K_AFTER;
          it.loadRef = ref;
        }
      }
      if (*p == '+') {
        p++;
        if (!parse_number(&p, &it.loadMin)) alert_fatal(452);
        it.loadMinGiven = 1;
      }
    }
    if (main != nullptr) {
      if (ok) placeOne(main, &it, down);
    } else {
      for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
        LinkSymbol *q = (LinkSymbol *)vec_elementAt(lksym.psects, i);
        // Psects that an earlier item placed keep their address, as only unplaced ones are taken.
        if ((q->sy_flags & SY_ISPSECT) && q->sy_ps->ps_class == cls && q->sy_ps->ps_state == PS_UNPLACED) placeOne(q, &it, down);
      }
    }
    if (*p == ',') {
      p++;
      continue;
    }
    // Text that fits no item is reported and dropped; what was placed before it stays.
    if (*p != 0) alert_msg(494, spec, p);
    return;
  }
}

// Puts a psect that nothing else placed at the cursors, aligned as in placeOne. Empty psects and
// those marked ST_FAILED give no 526. An absolute psect keeps its address and leaves the cursors
// alone. No segment is added to the table.
void place_default(LinkSymbol *p) {
  Psect *ps = p->sy_ps;
  if (!(p->sy_flags & SY_ABS)) {
    if (ps->ps_size != 0 && !(p->sy_state & ST_FAILED)) alert_msg(526, p->sy_name, module_display(p));
    uint32_t bound = ps->ps_reloc ? ps->ps_reloc : 1;
    if (ps->ps_scale != lkplace.scale) {
      lkplace.linkCur = lkplace.loadCur * ps->ps_scale;
      lkplace.scale = ps->ps_scale;
    }
    lkplace.linkCur = roundUp(lkplace.linkCur, bound * ps->ps_scale);
    if (!(p->sy_flags & SY_BIGSEG)) lkplace.loadCur = roundUp(lkplace.loadCur, bound);
    ps->ps_link = lkplace.linkCur;
    ps->ps_load = lkplace.loadCur;
    lkplace.linkCur += ps->ps_size;
    lkplace.loadCur += wordsOf(ps);
  }
  ps->ps_state = PS_PLACED;
  lkrange_takePsect(p);
  if (ps->ps_load + wordsOf(ps) > lkplace.highEnd) lkplace.highEnd = ps->ps_load + wordsOf(ps);
}

/* Defines a linker symbol unless it is defined already. */
static void linkerSymbol(const char *name, LinkSymbol *psect, uint32_t value, int onlyReferenced) {
  LinkSymbol *s = lksym_global(name, 0);
  // Only an unresolved reference is turned into the definition, so a program's own symbol of that
  // name wins.
  if (s != nullptr && (s->sy_flags & SY_TYPE) != SY_EXTERN) return;
  // Keeps class bounds out of the symbol table unless something refers to them.
  if (s == nullptr && onlyReferenced) return;
  if (s == nullptr) {
    s = sym_enter(name, SY_GLOBAL);
  }
  if ((s->sy_flags & SY_TYPE) == SY_EXTERN && lksym.undefined > 0) lksym.undefined--;
  // place_psects folds symbols of appended psects before it gets here, so a symbol made now has to
  // be moved to the containing psect separately.
  if (psect != nullptr && psect->sy_psect != nullptr) {
    value += psect->sy_ps->ps_link;
    psect = lksym_target(psect);
  }
  s->sy_flags = (s->sy_flags & ~(uint32_t)SY_TYPE) | SY_GLOBAL;
  s->sy_value = value;
  s->sy_psect = psect;
}

static void psectSymbols(LinkSymbol *p) {
  if (!(p->sy_flags & SY_GLOBAL) || p == lksym.absPsect) return;
  Psect *ps = p->sy_ps;
  if (p->sy_flags & SY_ISGROUP) {
    // Class bounds are link addresses over all its psects: 0x100 to 0x140 and 0x200 to 0x220 give
    // __L 0x100 and __H 0x220. The starting value of lo survives when the class has no psects, and
    // both bounds are then 0.
    uint32_t lo = 0xFFFFFFFFu, hi = 0;
    for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
      LinkSymbol *q = (LinkSymbol *)vec_elementAt(lksym.psects, i);
      if (!(q->sy_flags & SY_ISPSECT) || q->sy_ps->ps_class != p) continue;
      if (q->sy_ps->ps_link < lo) lo = q->sy_ps->ps_link;
      if (q->sy_ps->ps_link + q->sy_ps->ps_size > hi) hi = q->sy_ps->ps_link + q->sy_ps->ps_size;
    }
    if (lo == 0xFFFFFFFFu) lo = 0;
    linkerSymbol(stringcache_concat("__L", p->sy_name), lksym.absPsect, lo, 1);
    linkerSymbol(stringcache_concat("__H", p->sy_name), lksym.absPsect, hi, 1);
    return;
  }
  /* A global psect of a ranged class that no -P names is placed module part
  ** by module part (each part a psect local to its module, the global one
  ** left empty): its bounds are those of its parts, from the lowest start
  ** to the highest end. */
  LinkSymbol *low = nullptr;
  uint32_t end = 0;
  for (uint32_t i = 0; ps->ps_size == 0 && i < vec_size(lksym.psects); i++) {
    LinkSymbol *q = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    const Psect *qs = q->sy_ps;
    if (q == p || (q->sy_flags & (SY_GLOBAL | SY_ISGROUP)) || !(q->sy_flags & SY_ISPSECT) || q->sy_psect != nullptr ||
        qs->ps_size == 0 || qs->ps_state == PS_UNPLACED || strcmp(q->sy_name, p->sy_name) != 0)
      continue;
    if (low == nullptr || qs->ps_link < low->sy_ps->ps_link) low = q;
    if (qs->ps_link + qs->ps_size > end) end = qs->ps_link + qs->ps_size;
  }
  if (low != nullptr) {
    linkerSymbol(stringcache_concat("__L", p->sy_name), low, 0, 0);
    // The value is relative to the lowest part: with parts at 0x100 to 0x140 and 0x200 to 0x220 it
    // is 0x120.
    linkerSymbol(stringcache_concat("__H", p->sy_name), low, end - low->sy_ps->ps_link, 0);
    if (low->sy_ps->ps_load != low->sy_ps->ps_link)
      linkerSymbol(stringcache_concat("__B", p->sy_name), lksym.absPsect, low->sy_ps->ps_load, 0);
    return;
  }
  linkerSymbol(stringcache_concat("__L", p->sy_name), p, 0, 0);
  linkerSymbol(stringcache_concat("__H", p->sy_name), p, ps->ps_size, 0);
  if (ps->ps_load != ps->ps_link || (p->sy_state & ST_LOADGIVEN))
    linkerSymbol(stringcache_concat("__B", p->sy_name), lksym.absPsect, ps->ps_load, 0);
}

// Moves module symbols from an appended psect to the one that contains it: a symbol at 4 in a
// psect with offset 0x40 becomes 0x44 there.
static void foldMerged(Vector *syms) {
  for (uint32_t i = 0; i < vec_size(syms); i++) {
    LinkSymbol *s = (LinkSymbol *)vec_elementAt(syms, i);
    LinkSymbol *p = s->sy_psect;
    if ((s->sy_flags & SY_KIND) || p == nullptr || !(p->sy_flags & SY_ISPSECT) || p->sy_psect == nullptr) continue;
    s->sy_value += p->sy_ps->ps_link;
    s->sy_psect = lksym_target(p);
  }
}

static void writeSignatures(void) {
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s == nullptr || (s->sy_flags & SY_KIND) || !(s->sy_flags & SY_SIGKNOWN)) continue;
    uint32_t n = (uint32_t)strlen(s->sy_name) + 1;
    uint8_t *b = out_begin(OBJ_SIGNAT, 2 + n);
    put16(b, s->sy_sig);
    memcpy(b + 2, s->sy_name, n);
    out_advance(2 + n);
  }
}

void write_segments(void) {
  for (uint32_t i = 0; i < lkplace.nsegs; i++) {
    const Segment *s = &lkplace.segs[i];
    if (s->size == 0) continue;
    /* A name made unique by its number may not fit beside the fields: it
    ** is cut so that the entry fits one record. */
    uint32_t n = (uint32_t)strlen(s->name) + 1;
    // n counts the null byte, so a cut name loses its tail but still ends in one.
    if (16 + n > OBJ_BODY_MAX) n = OBJ_BODY_MAX - 16;
    uint8_t *b = out_begin(OBJ_SEGMENT, 16 + n);
    put32(b, s->size);
    put32(b + 4, s->load);
    put16(b + 8, s->selector);
    put16(b + 10, 0);
    put32(b + 12, s->link);
    memcpy(b + 16, s->name, n - 1);
    b[16 + n - 1] = 0;
    out_advance(16 + n);
  }
  out_flush();
}

/* Overlapping segments of one space, reported for each segment (in table
** order) against each earlier one (in table order).  The pairs are found
** from the segments sorted by space and load: a segment overlaps exactly
** the ones after it in that order that start before its end. */
static const Segment *gSortSegs;

// qsort passes no context, so the table is reached through gSortSegs. The index breaks ties,
// because qsort does not keep equal elements in order.
static int bySpaceLoad(const void *a, const void *b) {
  const Segment *x = &gSortSegs[*(const uint32_t *)a], *y = &gSortSegs[*(const uint32_t *)b];
  if (x->space != y->space) return x->space < y->space ? -1 : 1;
  if (x->load != y->load) return x->load < y->load ? -1 : 1;
  return *(const uint32_t *)a < *(const uint32_t *)b ? -1 : 1;
}

static int byPair(const void *a, const void *b) {
  uint64_t x = *(const uint64_t *)a, y = *(const uint64_t *)b;
  return x < y ? -1 : x > y;
}

/* A segment's load is an address of its space, its size counts bytes (or
** bits): a space of delta 2 takes two bytes to an address. */
static uint64_t segmentEnd(const Segment *s) {
  uint32_t delta = s->delta > 1 ? s->delta : 1;
  // Added in 64 bits so that a segment at the top does not wrap: load 0xFFFFFFF0 and size 0x20 at
  // delta 1 end at 0x100000010. At delta 2, size 5 takes 3 addresses.
  return (uint64_t)s->load + (s->size + delta - 1) / delta;
}

static void checkOverlaps(void) {
  uint32_t n = lkplace.nsegs, m = 0;
  // The extra element keeps the request above zero bytes when there are no segments.
  uint32_t *order = (uint32_t *)malloc((n + 1) * sizeof *order);
  for (uint32_t i = 0; i < n; i++)
    if (lkplace.segs[i].size != 0) order[m++] = i;
  gSortSegs = lkplace.segs;
  if (m > 1) qsort(order, m, sizeof *order, bySpaceLoad);
  uint64_t *pairs = nullptr;
  size_t npairs = 0, cap = 0;
  for (uint32_t k = 0; k < m; k++) {
    const Segment *a = &lkplace.segs[order[k]];
    uint64_t end = segmentEnd(a);
    for (uint32_t q = k + 1; q < m; q++) {
      const Segment *b = &lkplace.segs[order[q]];
      // In load order, once one segment starts at or after the end, so do the rest of that space.
      // A segment that ends at 0x200 does not overlap one starting there.
      if (b->space != a->space || b->load >= end) break;
      if (npairs == cap) pairs = (uint64_t *)realloc(pairs, (cap = cap * 2 + 16) * sizeof *pairs);
      // XOR with the larger index leaves the smaller: 3 ^ 5 ^ 5 is 3. With the larger in the high
      // half, byPair sorts by the later segment first and then by the earlier one, which is the
      // report order.
      uint32_t hi = order[k] > order[q] ? order[k] : order[q], lo = order[k] ^ order[q] ^ hi;
      pairs[npairs++] = (uint64_t)hi << 32 | lo;
    }
  }
  if (npairs > 1) qsort(pairs, npairs, sizeof *pairs, byPair);
  for (size_t p = 0; p < npairs; p++) {
    const Segment *b = &lkplace.segs[pairs[p] >> 32], *a = &lkplace.segs[(uint32_t)pairs[p]];
    alert_msg(596, b->name, (unsigned long)b->load, (unsigned long)(segmentEnd(b) - 1), a->name, (unsigned long)a->load,
              (unsigned long)(segmentEnd(a) - 1));
  }
  free(pairs);
  free(order);
}

/* A psect read with space 0 names no space (see lksym_xpsect0): it lies in
** the space of its class, whatever order the records came in. */
static void classSpaces(void) {
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    Psect *ps = ((LinkSymbol *)vec_elementAt(lksym.psects, i))->sy_ps;
    if (ps->ps_space != 0 || ps->ps_class == nullptr) continue;
    Psect *c = ps->ps_class->sy_ps;
    if (c != ps && c->ps_space != 0) ps->ps_space = ps->ps_space0 = c->ps_space;
  }
}

void place_psects(void) {
  // Has to run before placing, because new segments copy ps_space from the psect.
  classSpaces();
  if (lkopt.keyFile != nullptr) keyfile_read(lksym.machine, lkopt.keyFile);
  lkcall_allocate();
  alloc_commons();
  group_local_psects();
  build_master_list();
  if (!lkopt.reloc) {
    // The -P texts come first, in order, and lkrange_allocAll runs on what they leave. With -R no
    // addresses are given here.
    for (uint32_t i = 0; i < vec_size(lkopt.pspecs); i++) placeSpec((const char *)vec_elementAt(lkopt.pspecs, i));
    lkrange_allocAll();
  }
  // Runs after placeSpec, which appends psects and sets the offsets that are added here.
  // foldMerged does the same for the symbols kept per module.
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++) {
    LinkSymbol *s = lksym.slots[i];
    if (s == nullptr || (s->sy_flags & SY_KIND) || s->sy_psect == nullptr) continue;
    LinkSymbol *p = s->sy_psect;
    if ((p->sy_flags & SY_ISPSECT) && p->sy_psect != nullptr) {
      s->sy_value += p->sy_ps->ps_link;
      s->sy_psect = lksym_target(p);
    }
  }
  for (uint32_t i = 0; i < vec_size(lksym.modules); i++) foldMerged(((LkModule *)vec_elementAt(lksym.modules, i))->syms);
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    Psect *ps = p->sy_ps;
    int isClass = (p->sy_flags & SY_ISGROUP) != 0;
    if (!isClass) {
      uint32_t words = wordsOf(ps);
      // Exceeding ps_maxsize also turns the output off, while exceeding ps_limit below is only
      // reported.
      if (ps->ps_maxsize && words > ps->ps_maxsize) {
        alert_msg(497, p->sy_name, (unsigned long)words, (unsigned long)ps->ps_maxsize);
        lkio.outSuppressed = 1;
      }
      if (ps->ps_limit && ps->ps_load / ps->ps_delta + words > ps->ps_limit)
        alert_msg(498, p->sy_name, (unsigned long)(ps->ps_load / ps->ps_delta + words), (unsigned long)ps->ps_limit);
      if (!lkopt.reloc && ps->ps_state == PS_UNPLACED && p->sy_psect == nullptr) {
        // An absolute psect with bounds takes address and size from them, and a note psect gets no
        // address. Appended psects were ruled out above, as they lie inside another.
        if ((p->sy_flags & SY_ABS) && (p->sy_flags & SY_BOUNDS)) {
          ps->ps_link = ps->ps_load = ps->ps_boundlo;
          ps->ps_size = ps->ps_boundhi - ps->ps_boundlo;
          ps->ps_state = PS_PLACED;
        } else if (!(p->sy_flags & SY_NOTE)) {
          place_default(p);
        }
      }
    }
    // Comes after default placing, for the address, and before the sizes are cleared, for the end.
    if (!lkopt.symOnly) psectSymbols(p);
    if (isClass) continue;
    if (lkopt.reloc) {
      uint32_t n = (uint32_t)strlen(p->sy_name) + 1;
      uint8_t body[4 + 512];
      // With -R the psect gets a TEXT record without data, whose address field carries its size.
      put32(body, ps->ps_size);
      memcpy(body + 4, p->sy_name, n);
      out_flush();
      if (!lkio.outSuppressed) write_record(OBJ_TEXT, 4 + n, body);
    }
    // Bounds are kept for spaces 0 to 4. spaceSeen marks a first entry, since a low bound of 0 is
    // a valid one.
    if (ps->ps_space < 5 && ps->ps_size != 0) {
      uint32_t lo = ps->ps_link / ps->ps_delta, hi = lo + wordsOf(ps);
      uint32_t sp = ps->ps_space;
      if (!lkplace.spaceSeen[sp] || lo < lkplace.spaceLo[sp]) lkplace.spaceLo[sp] = lo;
      if (!lkplace.spaceSeen[sp] || hi > lkplace.spaceHi[sp]) lkplace.spaceHi[sp] = hi;
      lkplace.spaceSeen[sp] = 1;
    }
  }
  /* Cleared for pass 2 once every psect's symbols are made: a psect placed
  ** in parts takes its bounds from the sizes of its parts. */
  for (uint32_t i = 0; i < vec_size(lksym.psects); i++) {
    LinkSymbol *p = (LinkSymbol *)vec_elementAt(lksym.psects, i);
    // The segment table has its own copies of the sizes, so write_segments and checkOverlaps can
    // still run below.
    if (!(p->sy_flags & SY_ISGROUP)) p->sy_ps->ps_size = 0;
  }
  for (uint32_t sp = 0; sp < 5; sp++) {
    if (!lkplace.spaceSeen[sp]) continue;
    linkerSymbol(stringcache_printf("__Lspace_%u", sp), lksym.absPsect, lkplace.spaceLo[sp], 0);
    // The high bound is one past the end: size 0x20 linked at 0x100 with delta 1 gives 0x120.
    linkerSymbol(stringcache_printf("__Hspace_%u", sp), lksym.absPsect, lkplace.spaceHi[sp], 0);
  }
  for (uint32_t i = 0; i < lkrange.nspaces; i++)
    linkerSymbol(stringcache_printf("__S%u", lkrange.spaceNum[i]), lksym.absPsect, lkrange.spaceEnd[i], 0);
  if (!lkopt.reloc) lksym_finish();
  // The linker symbols have been entered by now, so they exist when the globals are written.
  if (!lkopt.noSyms) lksymf_writeGlobals();
  if (!lkopt.noSyms && (lkopt.reloc || lkopt.symOnly)) writeSignatures();
  lkqdb_dabs();
  out_flush();
  if (!lkopt.reloc) {
    for (uint32_t i = 0; i < vec_size(lksym.lines); i++) {
      LkLine *l = (LkLine *)vec_elementAt(lksym.lines, i);
      LinkSymbol *p = lksym_target(l->psect);
      // Adds the psect's link address, divided by its delta, to the line; with -R the lines stay
      // as they were read.
      if (p != nullptr) l->addr += p->sy_ps->ps_link / p->sy_ps->ps_delta;
    }
  }
  // Segment records need a -G formula, but the table is checked for overlaps with or without one.
  if (lkopt.selector != nullptr) write_segments();
  lksymf_writeSegments();
  checkOverlaps();
  lkmap_placed();
}
