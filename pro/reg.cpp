/*
** reg: register sets, register texts, class edits and the choice of class
** members and temporaries over the target's register model.
*/
#include "reg.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "bitset.h"
#include "hash.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

// Derives masks and costs for the registers and classes of one model, then answers set, text and
// choice questions from those tables. reg_setModel must run first: it gives a simple register one
// mask bit, and composites and classes the bits of their parts. regSet turns a number into a
// shared Bitset of simple registers, which the cover, overlap and choice functions compare with
// the caller's sets. Class functions read gReg.members, an editable copy of the model's lists.
// Texts are returned in buffers of gReg that a later call overwrites.
RegState gReg;

enum { MSG_UNKNOWN_REG = 749 };

/* An internal check with its own report text; like DB_ASSERT it is not
** evaluated unless checks are on, and the operation goes on after it. */
#define REG_CHECK(cond, text) ((zeldebug_assertMode != 0 && !(cond)) ? db_assert(text, __FILE__, __LINE__) : (void)0)
/* A register or class number where one is required. */
#define REG_CHECKNUMBER(n) REG_CHECK((n) > 0 && (n) < gReg.model->maxreg, "class > 0 && class < MAXREG")

static uint32_t maskHash(const void *key) {
  uint64_t v = *(const uint64_t *)key;
  return (uint32_t)(v >> 32) ^ (uint32_t)v;
}
static int maskCompare(const void *a, const void *b) {
  return *(const uint64_t *)a == *(const uint64_t *)b ? 0 : 1;
}
static uint32_t setHash(const void *key) { return bitset_hash((const Bitset *)key); }
static int setCompare(const void *a, const void *b) {
  return bitset_queryEqual((const Bitset *)a, (const Bitset *)b) ? 0 : 1;
}

/* The caches hold shared sets for the program's life; a new model starts
** them afresh (the old sets stay valid for callers still holding them). */
static void forgetCaches(void) {
  gReg.numberCache = nullptr;
  memset(gReg.numberSet, 0, sizeof gReg.numberSet);
  gReg.maskMemo = nullptr;
  gReg.canon = nullptr;
  gReg.hasTemp = nullptr;
}

// Copies the model's member lists back, which undoes regClassDropTemp and regClassRemove. Without
// a model, only the caches and the running state are cleared.
void reg_reset(void) {
  const RegModel *m = gReg.model;
  forgetCaches();
  gReg.usedRegs = nullptr;
  gReg.missingRegs = nullptr;
  gReg.tempOffset = 0;
  if (m == nullptr) return;
  memset(gReg.members, 0, sizeof gReg.members);
  for (uint32_t i = 0; i < m->nclasses; i++)
    memcpy(gReg.members[m->classes[i].rc_number - m->clbase], m->classes[i].rc_members, sizeof gReg.members[0]);
}

// Two simple registers in a row get masks 1 and 2; a composite of both gets mask 3, and its cost
// is its own plus both of theirs.
void reg_setModel(const RegModel *m) {
  memset(gReg.mask, 0, sizeof gReg.mask);
  memset(gReg.cost, 0, sizeof gReg.cost);
  memset(gReg.comp, 0, sizeof gReg.comp);
  memset(gReg.text, 0, sizeof gReg.text);
  memset(gReg.id, 0, sizeof gReg.id);
  gReg.model = m;
  /* Components precede the composites that hold them, so one ascending
  ** pass derives every mask and cost word. */
  uint32_t bit = 0;
  for (uint32_t i = 0; i < m->nregs; i++) {
    const RegDesc *d = &m->regs[i];
    uint32_t n = d->rd_number;
    gReg.text[n] = d->rd_text;
    gReg.id[n] = d->rd_id;
    if (d->rd_comp[0] == 0) {
      DB_ASSERT(bit < 64);
      // A shift by 64 would be undefined, so a simple register after the 64th gets an empty mask.
      gReg.mask[n] = bit < 64 ? 1ull << bit : 0;
      bit++;
      gReg.cost[n] = d->rd_cost;
      continue;
    }
    gReg.comp[n] = d->rd_comp;
    gReg.cost[n] = d->rd_cost;
    for (const uint8_t *c = d->rd_comp; *c; c++) {
      gReg.mask[n] |= gReg.mask[*c];
      gReg.cost[n] += gReg.cost[*c];
    }
  }
  for (uint32_t i = 0; i < m->nclasses; i++) gReg.id[m->classes[i].rc_number] = m->classes[i].rc_id;
  // Has to come before the class masks: it fills the member lists they are read from and drops
  // caches built on the old masks.
  reg_reset();
  /* Class masks after the lists: a class may name an earlier class. */
  for (uint32_t n = m->clbase; n < m->maxreg; n++)
    for (const uint32_t *p = gReg.members[n - m->clbase]; *p; p++)
      if (*p < m->maxreg) gReg.mask[n] |= gReg.mask[*p];
}

uint32_t reg_lookupId(const char *name) {
  for (uint32_t n = 1; n < gReg.model->maxreg; n++)
    if (gReg.id[n] && strcmp(gReg.id[n], name) == 0) return n;
  return 0;
}

// The memo's key is the pointer itself, so the value behind it must stay in place while the memo
// lives; regSet passes elements of gReg.mask. The result is shared and must not be changed by
// callers. Mask 5 yields the simple registers that own bits 0 and 2.
Bitset *regMaskSet(const uint64_t *mask) {
  if (gReg.maskMemo == nullptr) gReg.maskMemo = hash_new(61, maskHash, maskCompare);
  Bitset *s = (Bitset *)hash_lookup(gReg.maskMemo, mask);
  if (s) return s;
  s = bitset_new();
  for (uint32_t n = 1; n < gReg.model->clbase; n++)
    if (gReg.comp[n] == nullptr && (gReg.mask[n] & *mask)) bitset_add(&s, n);
  hash_insert(gReg.maskMemo, mask, s);
  return s;
}

/* The matcher asks for the same few sets for every node it tries: the
** register and class numbers are a table, the temporaries a hash. */
Bitset *regSet(uint32_t number) {
  if (number < REG_MAXNUMBERS && !reg_isTemp(number)) {
    Bitset *s = gReg.numberSet[number];
    if (s) return s;
    if (number < gReg.model->maxreg) s = regMaskSet(&gReg.mask[number]);
    else s = bitset_new();
    gReg.numberSet[number] = s;
    return s;
  }
  if (gReg.numberCache == nullptr) gReg.numberCache = hash_new(202, hash_identity, hash_ptrCompare);
  /* Keys are number + 1: a null key would be number 0. */
  const void *key = (const void *)(uintptr_t)(number + 1);
  Bitset *s = (Bitset *)hash_lookup(gReg.numberCache, key);
  if (s) return s;
  if (reg_isTemp(number)) {
    s = bitset_new();
    bitset_add(&s, number);
  } else if (number < gReg.model->maxreg) {
    s = regMaskSet(&gReg.mask[number]);
  } else {
    s = bitset_new();
  }
  hash_insert(gReg.numberCache, key, s);
  return s;
}

// Equal sets yield the same pointer, so results can be compared by address. A copy is stored as
// key and value, which keeps the table independent of later changes to the caller's set.
Bitset *regSetCanon(const Bitset *set) {
  if (set == nullptr) return nullptr;
  if (gReg.canon == nullptr) gReg.canon = hash_new(1013, setHash, setCompare);
  Bitset *s = (Bitset *)hash_lookup(gReg.canon, set);
  if (s) return s;
  s = bitset_new();
  bitset_union(&s, set);
  hash_insert(gReg.canon, s, s);
  return s;
}

// Opens composites down to simple registers, so a composite's own number is not added. Numbers
// from maxreg up go in as they are, and testing them first keeps comp from being indexed past the
// model.
void regSetAddReg(Bitset **rp, uint32_t n) {
  DB_ASSERT(rp);
  if (rp == nullptr) return;
  if (n >= gReg.model->maxreg || gReg.comp[n] == nullptr) {
    bitset_add(rp, n);
    return;
  }
  for (const uint8_t *c = gReg.comp[n]; *c; c++) regSetAddReg(rp, *c);
}

// Needs every part of n, where regSetOverlapsReg is content with one: for a set of A alone and a
// composite of A and B, this gives 0 and the other 1. Temporaries pass both.
int regSetCovers(const Bitset *set, uint32_t n) {
  if (reg_isTemp(n) || bitset_contains(set, n)) return 1;
  return bitset_querySubset(set, regSet(n));
}

int regSetOverlapsReg(const Bitset *set, uint32_t n) { return reg_isTemp(n) || regSet_meetsReg(set, n); }

int regSet_intersects(const Bitset *a, const Bitset *b) { return bitset_queryIntersect(a, b); }
int regSet_meetsReg(const Bitset *set, uint32_t n) { return bitset_queryIntersect(set, regSet(n)); }
int regSet_isEmpty(const Bitset *set) { return bitset_isEmpty(set); }

// Returns null, not an empty set, when no word names a register. An unknown word is reported and
// skipped; class names count as unknown, since the search stops before clbase.
Bitset *parseRegList(const char *text) {
  Bitset *result = nullptr;
  char word[REG_TEXTSIZE];
  int first = 1;
  const char *p = text;
  while (*p) {
    /* Only the first word also ends at a newline. */
    const char *stop = first ? ", \t\n]" : ", \t]";
    size_t len = strcspn(p, stop);
    first = 0;
    if (len == 0) {
      p++;
      continue;
    }
    // A long word is cut to fit, but p moves past all of it, so its tail is not read as another
    // word.
    size_t keep = len < sizeof word - 1 ? len : sizeof word - 1;
    memcpy(word, p, keep);
    word[keep] = 0;
    p += len;
    uint32_t found = 0;
    for (uint32_t n = 1; n < gReg.model->clbase && !found; n++)
      if (gReg.text[n] && strcasecmp(gReg.text[n], word) == 0 && !(gReg.cost[n] & REG_NOLIST)) found = n;
    if (!found) {
      alert_msg(MSG_UNKNOWN_REG, word);
      continue;
    }
    if (result == nullptr) result = bitset_new();
    regSetAddReg(&result, found);
  }
  return result;
}

int regClassDropTemp(uint32_t cls) {
  if (!reg_isClass(cls)) return 0;
  // The zero ends the list at the first temporary, so members behind it are dropped too.
  for (uint32_t *p = gReg.members[cls - gReg.model->clbase]; *p; p++)
    if (reg_isTemp(*p)) {
      *p = 0;
      break;
    }
  return 1;
}

int regClassRemove(uint32_t cls, uint32_t reg) {
  if (!reg_isClass(cls) || reg >= gReg.model->clbase || reg == gReg.model->allreg) return 0;
  uint32_t *list = gReg.members[cls - gReg.model->clbase];
  for (uint32_t i = 0; list[i]; i++)
    if (list[i] == reg) {
      // Moves the tail down with its end mark: 3, 5, 9, 0 without 5 becomes 3, 9, 0. Only the list
      // changes; the class mask stays as reg_setModel built it.
      memmove(&list[i], &list[i + 1], (REG_MAXMEMBERS - 1 - i) * sizeof list[0]);
      list[REG_MAXMEMBERS - 1] = 0;
      return 1;
    }
  return 0;
}

// Returns the length snprintf wanted, not what fitted, so a caller's position can pass the
// buffer's end and must be tested before the next write. The number tempreg + 4 reads TEMPREG4.
static size_t tempText(char *out, size_t room, uint64_t n) {
  uint64_t t = gReg.model->tempreg;
  return n == t ? (size_t)snprintf(out, room, "TEMPREG") : (size_t)snprintf(out, room, "TEMPREG%llu", (unsigned long long)(n - t));
}

const char *regText(uint64_t n) {
  char *b = gReg.buf;
  size_t room = sizeof gReg.buf;
  if (n == 0) {
    snprintf(b, room, "0");
  } else if (n > 0xFFFF) {
    snprintf(b, room, "U%llX", (unsigned long long)n);
  } else if (n >= gReg.model->tempreg) {
    tempText(b, room, n);
  } else if (reg_isClass((uint32_t)n)) {
    size_t at = (size_t)snprintf(b, room, "(");
    const uint32_t *list = gReg.members[n - gReg.model->clbase];
    for (uint32_t i = 0; list[i] && at < room; i++) {
      if (i) at += (size_t)snprintf(b + at, room - at, "|");
      // Past the end, room - at would wrap round to a huge size.
      if (at >= room) break;
      if (reg_isTemp(list[i])) at += tempText(b + at, room - at, list[i]);
      else at += (size_t)snprintf(b + at, room - at, "%s", gReg.text[list[i]] ? gReg.text[list[i]] : "");
    }
    if (at < room) snprintf(b + at, room - at, ")");
  } else {
    /* A register's own name, the common case: copied, cut as the
    ** formatter would cut it, without the formatter's cost. */
    const char *t = gReg.text[n] ? gReg.text[n] : "";
    size_t k = strnlen(t, room - 1);
    memcpy(b, t, k);
    b[k] = 0;
  }
  return b;
}

// Searches downwards, so the highest of several registers with equal sets is named.
uint32_t regFromSet(const Bitset *set) {
  for (uint32_t n = gReg.model->allreg; n > 0; n--)
    if ((gReg.text[n] != nullptr) && bitset_queryEqual(regSet(n), set)) return n;
  return 0;
}

/* Appends text, cut at the buffer's end. */
static void setTextAdd(size_t *at, const char *text) {
  size_t room = sizeof gReg.setbuf - *at;
  if (room <= 1) return;
  size_t k = strnlen(text, room - 1);
  memcpy(gReg.setbuf + *at, text, k);
  *at += k;
  gReg.setbuf[*at] = 0;
}

// Consecutive members form a run: 3, 4, 5, 9 gives the texts of 3 and 5 joined by a minus, then a
// plus and the text of 9. regText reuses one buffer, so its result is appended before the next
// call.
const char *regSetText(const Bitset *set) {
  size_t at = 0;
  gReg.setbuf[0] = 0;
  setTextAdd(&at, "[");
  uint32_t whole = bitset_isEmpty(set) ? 0 : regFromSet(set);
  if (whole != 0) {
    setTextAdd(&at, regText(whole));
  } else {
    Vector *v = bitset_vector(set);
    uint32_t count = v != nullptr ? vec_size(v) : 0;
    for (uint32_t i = 0; i < count;) {
      if (at > REG_SETTEXTCUT) {
        setTextAdd(&at, "+more...");
        vec_destroy(v);
        return gReg.setbuf;
      }
      uint64_t first = (uint64_t)(uintptr_t)vec_elementAt(v, i);
      uint32_t j = i + 1;
      while (j < count && (uint64_t)(uintptr_t)vec_elementAt(v, j) == first + (j - i)) j++;
      if (i != 0) setTextAdd(&at, "+");
      setTextAdd(&at, regText(first));
      if (j - i > 1) {
        setTextAdd(&at, "-");
        setTextAdd(&at, regText((uint64_t)(uintptr_t)vec_elementAt(v, j - 1)));
      }
      i = j;
    }
    vec_destroy(v);
  }
  setTextAdd(&at, "]");
  DB_ASSERT(strlen(gReg.setbuf) < sizeof gReg.setbuf);
  return gReg.setbuf;
}

// Positions count from 0. Classes are searched first, so a class wins over a composite register
// that also holds number there.
uint32_t regComponentOwner(uint32_t number, uint32_t position) {
  const RegModel *m = gReg.model;
  for (uint32_t c = m->clbase; c < m->maxreg; c++) {
    const uint32_t *list = gReg.members[c - m->clbase];
    uint32_t k = 0;
    while (k < position && list[k]) k++;
    // A position past the list leaves k short of it, and the test for 0 keeps the end mark from
    // matching.
    if (k == position && position < REG_MAXMEMBERS && list[k] == number && number != 0) return c;
  }
  for (uint32_t n = 1; n <= m->allreg; n++) {
    if (gReg.comp[n] == nullptr) continue;
    if (position < reg_ncomp(n) && gReg.comp[n][position] == number) return n;
  }
  return 0;
}

void regClassSet(Bitset **set, uint32_t cls) {
  if (!reg_isClass(cls)) return;
  for (const uint32_t *p = gReg.members[cls - gReg.model->clbase]; *p; p++) {
    if (reg_isTemp(*p)) continue;
    if (reg_isClass(*p)) regClassSet(set, *p);
    else bitset_union(set, regSet(*p));
  }
}

/* ---- Class choice ---- */

uint32_t regClassHas(const Bitset *allowed, uint32_t n) {
  if (reg_isTemp(n)) return n;
  REG_CHECKNUMBER(n);
  if (reg_isClass(n)) return regClassPick(allowed, n);
  if (n > 0 && n < gReg.model->maxreg) return regSetCovers(allowed, n) ? n : 0;
  return 0;
}

// Takes the first acceptable member, then lets a later register replace it by lower cost or, at
// equal cost, by being in usedRegs when the choice is not. Costs 4 then 2 give the second. A
// nested class is accepted only if allowed covers all of it, and is returned as its class number.
uint32_t regClassPick(const Bitset *allowed, uint32_t cls) {
  REG_CHECKNUMBER(cls);
  if (!reg_isClass(cls)) return 0;
  const uint32_t CLBASE = gReg.model->clbase;
  uint32_t choice = 0;
  for (const uint32_t *p = gReg.members[cls - gReg.model->clbase]; *p; p++) {
    uint32_t m = *p;
    if (!reg_isTemp(m) && !regSetCovers(allowed, m)) continue;
    if (choice == 0) {
      choice = m;
      continue;
    }
    if (reg_isTemp(m) || reg_isClass(m)) continue;
    /* Costs compare registers only: a class or temporary chosen first stays. */
    uint32_t x = choice;
    DB_ASSERT(x < CLBASE);
    if (x >= CLBASE) continue;
    int32_t cc = gReg.cost[choice] & REG_COSTMASK, mc = gReg.cost[m] & REG_COSTMASK;
    if (mc < cc || (mc == cc && !regSetCovers(gReg.usedRegs, choice) && regSetCovers(gReg.usedRegs, m))) choice = m;
  }
  return choice;
}

// With a wanted set, list order decides and cost is ignored. A temporary ends the search, so
// registers listed after it are not tried.
uint32_t regClassChoose(const Bitset *allowed, uint32_t n, const Bitset *wanted) {
  if (reg_isTemp(n)) return n;
  REG_CHECKNUMBER(n);
  if (bitset_isEmpty(wanted)) return regClassHas(allowed, n);
  if (n == 0 || n >= gReg.model->maxreg) return 0;
  if (!reg_isClass(n)) return regSetCovers(allowed, n) && regSet_meetsReg(wanted, n) ? n : 0;
  for (const uint32_t *p = gReg.members[n - gReg.model->clbase]; *p; p++) {
    if (reg_isTemp(*p)) return *p;
    uint32_t r = regClassChoose(allowed, *p, wanted);
    if (r) return r;
  }
  return 0;
}

// Takes the whole cost word, while regClassPick compares only its REG_COSTMASK bits.
static int32_t costOf(uint32_t n) { return reg_isTemp(n) ? REG_TEMPCOST : gReg.cost[n]; }
/* The later one on a tie. */
static uint32_t cheaper(uint32_t a, uint32_t b) { return costOf(a) >= costOf(b) ? b : a; }

// A refused register is added to missingRegs, which builds up over calls. A non-empty within
// admits only registers that lie wholly inside it; temporaries are exempt.
uint32_t regClassSelect(const Bitset *allowed, const Bitset *wanted, const Bitset *within, uint32_t n, int cheapest) {
  if (reg_isTemp(n)) return n;
  REG_CHECKNUMBER(n);
  if (n > 0 && n < gReg.model->clbase) {
    if (regSetCovers(allowed, n)) return n;
    bitset_union(&gReg.missingRegs, regSet(n));
    return 0;
  }
  if (!reg_isClass(n)) return 0;
  int noWanted = bitset_isEmpty(wanted), noWithin = bitset_isEmpty(within);
  if (noWithin && noWanted && !cheapest) {
    uint32_t r = regClassPick(allowed, n);
    if (r == 0) bitset_union(&gReg.missingRegs, regSet(n));
    return r;
  }
  if (!noWithin && !bitset_queryIntersect(within, allowed)) bitset_union(&gReg.missingRegs, within);
  uint32_t choice = 0;
  for (const uint32_t *p = gReg.members[n - gReg.model->clbase]; *p; p++) {
    uint32_t m = *p;
    if (reg_isTemp(m)) {
      /* accepted as it is */
    } else if (reg_isClass(m)) {
      m = regClassPick(allowed, m);
      if (m == 0 || (!noWithin && !reg_isTemp(m) && !bitset_querySubset(within, regSet(m)))) continue;
    } else if (!regSetCovers(allowed, m) || (!noWithin && !bitset_querySubset(within, regSet(m)))) {
      continue;
    }
    if (choice == 0) choice = m;
    else if (cheapest) choice = cheaper(choice, m);
    if (!noWanted && bitset_queryIntersect(regSet(m), wanted)) {
      // Without cheapest, the first member that meets wanted is weighed against the first
      // acceptable one: costs 5 then 3 return the match, costs 2 then 3 the earlier member, though
      // it does not meet wanted. A tie goes to the match.
      choice = cheaper(choice, m);
      if (!cheapest) return choice;
    } else if (noWanted && !cheapest) {
      return choice;
    }
  }
  return choice;
}

// The memo holds 1 for no and 2 for yes, since a null element means not yet worked out. Only the
// class's own list is searched, not those of nested classes.
int regClassHasTemp(uint32_t n) {
  if (reg_isTemp(n)) return 1;
  if (!reg_isClass(n)) return 0;
  if (gReg.hasTemp == nullptr) gReg.hasTemp = vec_newSized(gReg.model->tempreg);
  while (vec_size(gReg.hasTemp) <= n) vec_add(gReg.hasTemp, nullptr);
  uintptr_t known = (uintptr_t)vec_elementAt(gReg.hasTemp, n);
  if (known) return known == 2;
  int has = 0;
  for (const uint32_t *p = gReg.members[n - gReg.model->clbase]; *p; p++)
    if (reg_isTemp(*p)) {
      has = 1;
      break;
    }
  vec_setAt(gReg.hasTemp, (const void *)(uintptr_t)(has ? 2 : 1), n);
  return has;
}

// The distance from tempreg is a size in the argument but an offset in the result. Plain tempreg
// asks for the size of the node's type, the one case in which node is read.
uint32_t regTempAlloc(Node *node, uint32_t n) {
  uint32_t size;
  int32_t mask;
  if (n == gReg.model->tempreg) {
    size = typeSize(node->t_type);
    if (size == 0) size = 1;
    mask = typeAlignment(node->t_type);
  } else {
    size = n - gReg.model->tempreg;
    mask = basicTableMax(size);
  }
  uint32_t offset = gReg.tempOffset;
  uint32_t step = (uint32_t)mask + 1;
  // The mask is the alignment less one. At offset 5 with mask 3 the step is 4, so 4 - 1 is added
  // and the space starts at 8; a size of 4 then moves tempOffset to 12.
  if (mask > 0 && (offset & (uint32_t)mask)) offset += step - offset % step;
  gReg.tempOffset = (uint16_t)(offset + size);
  return gReg.model->tempreg + offset;
}
