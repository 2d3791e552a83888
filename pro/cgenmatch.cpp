/*
** cgenmatch: the tree pattern matcher over a target's RuleTable.
**
** Candidates are tried in table order and the first that passes every test
** wins.  Failures are remembered per (node serial, goal, avail, preserve,
** target) with the sets in canonical form, so the retries of operand orders
** and chain rows stay bounded.  Working sets come from mset() and live on
** the run's set list until the matchPatterns call that made them returns;
** the sets of a node are updated in place.
*/
#include "cgen.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "alert.h"
#include "bitset.h"
#include "reg.h"
#include "sym.h"
#include "trees.h"
#include "vector.h"
#include "zeldebug.h"

// Picks table rows for a tree so that a node yields a value for a goal within given register sets.
// cgen_matchBegin must come first, as it sets the table, hooks and memo part; cgen_matchEnd then
// adds up the counters and frees leftover sets. In between, matchPatterns guards nesting and set
// lifetime around matchNode, which tests rows, matches operands (or, for a chain row, the same
// node) through matchPatterns again, and then settles the result register. A success is left in
// the node: parallel arrays indexed by match, and the sets t_value, t_keep and t_used. State is
// shared through gMatch and gReg.missingRegs, so runs cannot overlap.
MatchState gMatch;

enum { MSG_DEPTH = 701, MSG_BADGN = 703, MSG_BADRET = 704 };
// Must be a power of two: memoSlot masks the hash with the capacity less one, and doubling keeps
// that form.
static const uint32_t MEMO_FIRSTCAP = 64;   /* the memo slots a run starts with */

/* The operators' dope words, from the one operator list. */
static const uint64_t kDope[] = {
#define OP(n, text, name, attrs) attrs,
#include "optable.h"
#undef OP
};
// An operator with this bit gets MATCH_LEFTNOTAFTER in matchBothOperands, which rules out
// evaluating its right operand first.
enum : uint64_t { DOPE_ORDERED = 0x100 };

/* Result-register kinds of the rule word. */
enum { KIND_TEXTS0 = 0, KIND_BELOW = 1, KIND_RIGHT = 2, KIND_ALLOC = 3, KIND_TEXTS = 4, KIND_OWN = 5, KIND_NONE = 6,
       KIND_SECOND = 7 };

/* ---- Working sets ---- */

static Bitset *mset(const Bitset *from) {
  Bitset *s = bitset_new();
  if (from) bitset_union(&s, from);
  // From here the list owns the set, so callers must not destroy it. One made outside any
  // matchPatterns call stays until cgen_matchEnd.
  vec_add(gMatch.sets, s);
  return s;
}
static Bitset *munion(const Bitset *a, const Bitset *b) {
  Bitset *s = mset(a);
  if (b) bitset_union(&s, b);
  return s;
}
static Bitset *mminus(const Bitset *a, const Bitset *b) {
  Bitset *s = mset(a);
  if (b) bitset_complement(&s, b);
  return s;
}
static Bitset *minter(const Bitset *a, const Bitset *b) {
  Bitset *s = mset(a);
  // b is passed on unchecked here, unlike in munion and mminus; a null a gives an empty result.
  bitset_intersect(&s, b);
  return s;
}
static int isEmpty(const Bitset *s) { return bitset_isEmpty(s); }
static int meets(const Bitset *a, const Bitset *b) { return bitset_queryIntersect(a, b); }
// The container comes first: within(avail, clob) asks whether all of clob is available.
static int within(const Bitset *big, const Bitset *small) { return bitset_querySubset(big, small); }
// Register 0 means none and becomes a null set, which munion and mminus take as empty.
static const Bitset *regs(uint32_t n) { return n ? regSet(n) : nullptr; }
static const Bitset *allRegs(void) { return regSet(gReg.model->allreg); }
static int isRealReg(uint32_t n) { return n > 0 && n < gReg.model->maxreg; }

/* ---- Node helpers ---- */

static int isOperatorRow(const PatternRow *p) { return p->pr_goal < gMatch.table->goalLow; }
static uint32_t kindOf(const PatternRow *p) { return (uint32_t)(p->pr_rules & RULE_KIND); }
static Node *leftOf(const Node *n) {
  // The arity is checked first so that t_left is not read on a node that is neither unary nor
  // binary; an operator outside the table counts as having no operands.
  uint64_t a = n->t_op < O_COUNT ? kDope[n->t_op] & ARITY : 0;
  return a == UNARY || a == BINARY ? n->t_left : nullptr;
}
static Node *rightOf(const Node *n) {
  uint64_t a = n->t_op < O_COUNT ? kDope[n->t_op] & ARITY : 0;
  return a == BINARY ? n->t_right : nullptr;
}
static const PatternRow *rowAt(const Node *n, uint32_t i) { return &gMatch.table->rows[n->t_rows[i]]; }
static uint32_t lastRet(const Node *n) { return n && n->t_nmatch ? n->t_ret[n->t_nmatch - 1] : 0; }

/* A REG node's register, or that of an identifier bound to a register. */
static uint32_t ownRegister(const Node *n) {
  if (n->t_op == O_REG) return (uint32_t)n->t_val;
  if (n->t_op == O_ID && n->t_sym) return n->t_sym->s_reg;
  return 0;
}

/* The match below match i of n: the previous match at n, or for match 0
** the left operand's last match.  False when there is none. */
static int matchBelow(Node **n, uint32_t *i) {
  // With three matches at n, i = 2 steps to 1, then to 0, then to the left operand's newest match.
  // On failure n and i are left as they were.
  if (*i > 0) {
    (*i)--;
    return 1;
  }
  Node *l = leftOf(*n);
  if (l == nullptr || l->t_nmatch == 0) return 0;
  *n = l;
  *i = l->t_nmatch - 1;
  return 1;
}

/* ---- Run ---- */

void cgen_matchBegin(const RuleTable *table, const MatchHooks *hooks, uint32_t modeMask) {
  gMatch.table = table;
  gMatch.hooks = hooks;
  gMatch.modeMask = modeMask;
  gMatch.depth = 0;
  gMatch.callFlag = 0;
  gMatch.memoStores = gMatch.memoHits = gMatch.rowsTried = gMatch.calls = 0;
  gMatch.memoCount = 0;
  // A run starts small even when an earlier one left a large array, and memoGrow then widens the
  // part in use. Before the first allocation the capacity is 0, which memoFind and memoGrow both
  // handle.
  gMatch.memoCap = gMatch.memoAlloc < MEMO_FIRSTCAP ? gMatch.memoAlloc : MEMO_FIRSTCAP;
  // A new run number frees all slots at once without clearing the array, since a slot counts as
  // taken only while its run equals memoRun.
  if (++gMatch.memoRun == 0) {
    /* The run numbers wrapped: slots of run 1 of long ago would look current. */
    if (gMatch.memo) memset(gMatch.memo, 0, (size_t)gMatch.memoAlloc * sizeof *gMatch.memo);
    gMatch.memoRun = 1;
  }
  if (gMatch.sets == nullptr) gMatch.sets = vec_new();
  bitset_empty(&gReg.missingRegs);
}

void cgen_matchEnd(void) {
  gMatch.sumStores += gMatch.memoStores;
  gMatch.sumHits += gMatch.memoHits;
  gMatch.sumRows += gMatch.rowsTried;
  gMatch.sumRuns++;
  if (gMatch.sets == nullptr) return;
  // Sets made inside matchPatterns are gone by now; this frees those made by direct calls from
  // outside. The emptied list is kept for the next run.
  for (uint32_t i = 0; i < vec_size(gMatch.sets); i++) bitset_destroy((Bitset *)vec_elementAt(gMatch.sets, i));
  vec_removeAll(gMatch.sets);
}

void cgen_traceMatchSums(void) {
  DB_TRACEF("matcher: %llu runs, %llu memo entries, %llu memo hits, %llu rows tried", (unsigned long long)gMatch.sumRuns,
            (unsigned long long)gMatch.sumStores, (unsigned long long)gMatch.sumHits, (unsigned long long)gMatch.sumRows);
}

/* ---- Memo ---- */

/* An empty set and no set are one key. */
static uint64_t canonKey(const Bitset *s) { return isEmpty(s) ? 0 : (uint64_t)(uintptr_t)regSetCanon(s); }

struct MemoKey {
  // Holds serial, goal, avail, preserve and target in that order. Sets are compared by canonical
  // address, so equal sets must share one address for a key to be found again.
  uint64_t index[5];
};

static MemoKey memoKey(const Node *n, uint32_t goal, const Bitset *avail, const Bitset *preserve, const Bitset *target) {
  return MemoKey{{n->t_serial, goal, canonKey(avail), canonKey(preserve), canonKey(target)}};
}

/* The slot of key in the memo: its own, or the free one where it belongs
** (a slot is free when it belongs to an earlier run). */
static MatchState::MemoSlot *memoSlot(const uint64_t *key) {
  uint64_t h = 0;
  for (int i = 0; i < 5; i++) h = (h ^ key[i]) * 0x9E3779B97F4A7C15ull;
  uint32_t mask = gMatch.memoCap - 1;
  // Linear probing with wraparound. It ends because memoStore grows the part before it is more
  // than half full, so a free slot is met at the latest after the taken ones. memoCap must not be
  // 0 here.
  for (uint32_t i = (uint32_t)(h >> 32) & mask;; i = (i + 1) & mask) {
    MatchState::MemoSlot *s = &gMatch.memo[i];
    if (s->run != gMatch.memoRun || memcmp(s->key, key, sizeof s->key) == 0) return s;
  }
}

/* Doubles the run's part of the memo; the current run's entries move to
** their places under the wider mask (through a new allocation when the
** part outgrows it). */
static void memoGrow(void) {
  uint32_t oldCap = gMatch.memoCap, cap = oldCap ? oldCap * 2 : MEMO_FIRSTCAP;
  // The extra element keeps the size above zero, as malloc(0) may return null and would look like
  // a failed allocation.
  MatchState::MemoSlot *kept = (MatchState::MemoSlot *)malloc((size_t)(gMatch.memoCount + 1) * sizeof *kept);
  if (kept == nullptr) alert_fatal(296);
  uint32_t n = 0;
  // The slot is copied before its run is set to 0, so the copy still carries the current run. 0 is
  // never a current run, which makes the old place free for the new mask.
  for (uint32_t i = 0; i < oldCap; i++)
    if (gMatch.memo[i].run == gMatch.memoRun) kept[n++] = gMatch.memo[i], gMatch.memo[i].run = 0;
  // Within memoAlloc the slots past the old part belong to earlier runs and are free as they
  // stand. With 256 allocated, growing from 64 to 128 allocates no new table.
  if (cap > gMatch.memoAlloc) {
    free(gMatch.memo);
    gMatch.memo = (MatchState::MemoSlot *)calloc(cap, sizeof *kept);
    if (gMatch.memo == nullptr) alert_fatal(296);
    gMatch.memoAlloc = cap;
  }
  gMatch.memoCap = cap;
  // memoCap has to be the new value by now, since memoSlot derives its mask from it.
  for (uint32_t i = 0; i < n; i++) *memoSlot(kept[i].key) = kept[i];
  free(kept);
}

/* The stored failure of key, 0 when there is none. */
static uint64_t memoFind(const MemoKey *k) {
  // With no capacity the mask would be all ones and there is no array to probe.
  if (gMatch.memoCap == 0) return 0;
  MatchState::MemoSlot *s = memoSlot(k->index);
  return s->run == gMatch.memoRun ? s->value : 0;
}

/* Stores a failure: the cause, or when it has bit 2 the canonical
** missingRegs (the cause itself while missingRegs is empty). */
static int memoStore(const MemoKey *k, int result) {
  if (gMatch.memoOff) return result;
  // The value is never 0, because failures carry a cause from 1 to 7; memoFind can thus use 0 for
  // "none". Anything from 8 up is read back in matchNode as a set address.
  uint64_t v = (uint64_t)result;
  if ((result & 2) && !isEmpty(gReg.missingRegs)) v = (uint64_t)(uintptr_t)regSetCanon(gReg.missingRegs);
  // Growth comes before the slot is looked up, since it moves entries. At capacity 64 the store
  // that finds 32 entries computes 66 > 64 and doubles to 128.
  if (2 * (gMatch.memoCount + 1) > gMatch.memoCap) memoGrow();
  MatchState::MemoSlot *s = memoSlot(k->index);
  // A key that is already present is overwritten and not counted again, so memoCount stays the
  // number of taken slots.
  if (s->run != gMatch.memoRun) {
    memcpy(s->key, k->index, sizeof s->key);
    s->run = gMatch.memoRun;
    gMatch.memoCount++;
  }
  s->value = v;
  gMatch.memoStores++;
  return result;
}

/* ---- Result registers ---- */

struct TextRegs {
  // Real registers only: registerEscape leaves temporaries out of the set, though it may still
  // note them.
  Bitset *set;
  // The last register named by G, X or S after its component path. Y adds to the set without
  // changing the note.
  uint32_t note;
  int noted;
};

static void textRegsOf(Node *n, uint32_t i, TextRegs *out, int depth);

/* The register of a register escape (G, X, Y, S) with its component path. */
static void registerEscape(char letter, Node *n, uint32_t i, const char *&p, TextRegs *out) {
  const char *path = p;
  while (*p >= '0' && *p <= '9') p++;
  const char *pathEnd = p;
  char sel = *p;
  // The selector is consumed before any early return, so that the text scan goes on behind the
  // escape even when it yields no register.
  if (sel == 'N' || sel == 'L' || sel == 'R' || sel == 'S') p++;
  Node *m = n;
  uint32_t mi = i;
  uint32_t r = 0;
  if (sel == 'L') {
    if (!matchBelow(&m, &mi)) return;
  } else if (sel == 'R') {
    m = rightOf(n);
    if (m == nullptr || m->t_nmatch == 0) return;
    mi = m->t_nmatch - 1;
  }
  // With N or S a REG or ID node answers with its own register, not with the one recorded for the
  // match. Other cases read t_ret of the chosen match.
  if (letter == 'G') r = sel == 'N' || sel == 'S' ? (m->t_op == O_REG || m->t_op == O_ID ? ownRegister(m) : m->t_ret[mi]) : m->t_ret[mi];
  else if (letter == 'X') r = m->t_alloc[mi];
  else if (letter == 'Y') r = m->t_alloc2[mi];
  else r = m->t_op == O_REG ? (uint32_t)m->t_val : 0;
  if (r == 0) return;
  if (!reg_isTemp(r)) {
    // Each digit selects a component of the register reached so far: path 01 takes component 0,
    // then component 1 of that. A 9 or an index beyond the component count ends the walk.
    for (const char *d = path; d < pathEnd && *d != '9'; d++) {
      uint32_t k = (uint32_t)(*d - '0');
      if (k >= reg_ncomp(r)) break;
      r = gReg.comp[r][k];
    }
    bitset_union(&out->set, regSet(r));
  }
  if (letter != 'Y') out->note = r, out->noted = 1;
}

/* Skips an escape's modifier and selector. */
static void skipEscape(const char *&p) {
  // The whole tail has to be consumed: in K<<3/2L the scan must pass <<, 3, /2 and L. A selector
  // left behind would be read by textRegsOf as an L or R escape and add an operand's registers.
  if (*p == '+' || *p == '-') {
    p++;
  } else if (*p == '<' || *p == '>') {
    while (*p == '<' || *p == '>') p++;
  } else if (*p == '!' || *p == '=') {
    p++;
    if (*p == '-') p++;
  }
  while (*p >= '0' && *p <= '9') p++;
  if (*p == '/') {
    p++;
    while (*p >= '0' && *p <= '9') p++;
  }
  if (*p == 'N' || *p == 'L' || *p == 'R' || *p == 'S') p++;
}

/* Every register the result texts of match i of n name. */
static void textRegsOf(Node *n, uint32_t i, TextRegs *out, int depth) {
  const PatternRow *row = rowAt(n, i);
  // Bounds the recursion through J escapes; a deeper text adds nothing.
  if (depth > 32) return;
  for (uint32_t t = 0; t < row->pr_ntexts; t++) {
    const char *p = row->pr_texts[t];
    while (p && *p) {
      char c = *p++;
      switch (c) {
        // These escapes name no register for this purpose, so only their tails are passed over.
        case 'A': case 'B': case 'C': case 'E': case 'I': case 'K': case 'M': case 'N':
        case 'O': case 'P': case 'Q': case 'T': case 'V': case 'W': case 'Z':
          skipEscape(p);
          break;
        case 'G': case 'X': case 'Y': case 'S':
          registerEscape(c, n, i, p, out);
          break;
        case 'L': {
          Node *m = n;
          uint32_t mi = i;
          // For a later match, t_value still holds the value of the match before it, because
          // assignMatchRegs writes the node's sets only at its end.
          if (mi > 0) bitset_union(&out->set, n->t_value);
          else if (matchBelow(&m, &mi)) bitset_union(&out->set, m->t_value);
          break;
        }
        case 'R':
          if (Node *r = rightOf(n)) bitset_union(&out->set, r->t_value);
          break;
        case 'J': {
          Node *m = n;
          uint32_t mi = i;
          int ok = 1;
          // Each 0 steps to the match below and each 1 to the right operand's last match, so J01
          // reads the right operand of the match below. After a failed step the other digits are
          // still consumed, without effect.
          for (; *p == '0' || *p == '1'; p++) {
            if (!ok) continue;
            if (*p == '0') {
              ok = matchBelow(&m, &mi);
            } else {
              m = rightOf(m);
              ok = m && m->t_nmatch;
              if (ok) mi = m->t_nmatch - 1;
            }
          }
          if (*p == 'N') p++;
          // A path that led nowhere is not followed, as the text would then scan itself again.
          if (ok && (m != n || mi != i)) textRegsOf(m, mi, out, depth + 1);
          break;
        }
        case '~':
          // The letter is left in place so that the next round reads it as a normal register
          // escape.
          if (*p == 'G' || *p == 'X' || *p == 'Y') break;
          if (*p == '~' || *p == 'N') {
            p++;
            break;
          }
          while ((*p >= '0' && *p <= '9') || *p == '/') p++;
          break;
        default:
          break;
      }
    }
  }
}

// Works on the newest match, so the caller must have raised t_nmatch and filled t_rows, t_alloc
// and t_alloc2 for it. Returns the register that holds the value, or 0 for none.
uint32_t applyRowRegRule(Node *n) {
  if (n->t_nmatch == 0) return 0;
  uint32_t i = n->t_nmatch - 1;
  const PatternRow *row = rowAt(n, i);
  switch (kindOf(row)) {
    case KIND_BELOW: {
      Node *m = n;
      uint32_t mi = i;
      return matchBelow(&m, &mi) ? m->t_ret[mi] : 0;
    }
    case KIND_RIGHT:
      return lastRet(rightOf(n));
    case KIND_ALLOC:
      return n->t_alloc[i];
    case KIND_OWN: {
      uint32_t r = ownRegister(n);
      if (r) return r;
      alert_msg(MSG_BADGN);
      alert_msg(MSG_BADRET);
      return 0;
    }
    case KIND_NONE:
      return 0;
    case KIND_SECOND:
      return n->t_alloc2[i];
    default:
      break;
  }
  // The remaining kinds take the register from what the result texts name.
  TextRegs tr{mset(nullptr), 0, 0};
  textRegsOf(n, i, &tr, 0);
  if (tr.noted && row->pr_ntexts > 0) {
    // When the first text has a ':' somewhere after its first ';', the noted register is taken
    // without weighing the allocated one.
    const char *semi = strchr(row->pr_texts[0], ';');
    if (semi && strchr(semi, ':')) return tr.note;
  }
  uint32_t a = n->t_alloc[i];
  // The allocated register wins if the texts name it, except when the set is exactly the noted
  // register. If the note's regSet is 5 and 6 and the allocated register is 5, the texts' {5, 6}
  // equals it and the note is returned, not 5.
  int exactlyNote = tr.noted && !reg_isTemp(tr.note) && bitset_queryEqual(tr.set, regSet(tr.note));
  if (!exactlyNote && a && regClassHas(tr.set, a)) return a;
  return tr.noted ? tr.note : 0;
}

// Builds the value and keep sets of the newest match from the row's rule bits. It reads t_ret,
// t_alloc and t_alloc2 of that match, so matchNode calls it after they are set.
void assignMatchRegs(Node *n) {
  if (n->t_nmatch == 0) return;
  uint32_t i = n->t_nmatch - 1;
  const PatternRow *row = rowAt(n, i);
  uint64_t rules = row->pr_rules;
  // Collected apart from the node, because the rules below and textRegsOf still need t_value and
  // t_keep of the previous match.
  Bitset *value = mset(nullptr), *keep = mset(nullptr);
  if (rules & RULE_PASSLEFT) {
    // A match on top of another inherits from the node itself; the first match, if its row is an
    // operator row, inherits from the left operand.
    if (i > 0) {
      bitset_union(&value, n->t_value);
      bitset_union(&keep, n->t_keep);
    } else if (isOperatorRow(row) && row->pr_left && leftOf(n)) {
      bitset_union(&value, leftOf(n)->t_value);
      bitset_union(&keep, leftOf(n)->t_keep);
    }
  }
  if ((rules & RULE_PRESERVE) && n->t_alloc2[i]) bitset_union(&keep, regSet(n->t_alloc2[i]));
  if (rules & RULE_TEXTREGS) {
    TextRegs tr{mset(nullptr), 0, 0};
    textRegsOf(n, i, &tr, 0);
    bitset_union(&value, tr.set);
  }
  Node *r = rightOf(n);
  if ((rules & RULE_PASSRIGHT) && r) {
    bitset_union(&value, r->t_value);
    bitset_union(&keep, r->t_keep);
  }
  if (rules & RULE_BELOWRESULT) {
    Node *m = n;
    uint32_t mi = i;
    if (matchBelow(&m, &mi) && m->t_ret[mi]) bitset_union(&value, regSet(m->t_ret[mi]));
  }
  if ((rules & RULE_RIGHTRESULT) && lastRet(r)) bitset_union(&value, regSet(lastRet(r)));
  if ((rules & RULE_ALLOCVALUE) && n->t_alloc[i] && !reg_isTemp(n->t_alloc[i])) bitset_union(&value, regSet(n->t_alloc[i]));
  if ((rules & RULE_OWNREG) && ownRegister(n)) bitset_union(&value, regSet(ownRegister(n)));
  bitset_copy(&n->t_value, value);
  bitset_copy(&n->t_keep, keep);
}

// Returns the registers the node's value occupies. A matched node is left alone; an unmatched one
// gets the union of its operands' sets. allocateResult relies on this: an operator row has cleared
// t_nmatch, so it sees what its operands hold.
const Bitset *matchResetNode(Node *n) {
  if (n->t_nmatch) return n->t_value;
  bitset_empty(&n->t_value);
  bitset_empty(&n->t_keep);
  for (Node *o : {leftOf(n), rightOf(n)}) {
    if (o == nullptr) continue;
    // The recursive call comes first because it refreshes the operand's t_keep, which the next
    // line reads.
    bitset_union(&n->t_value, matchResetNode(o));
    bitset_union(&n->t_keep, o->t_keep);
  }
  return n->t_value;
}

/* ---- Tests of a candidate ---- */

static int predicateHolds(Node *n, uint32_t word) {
  Node *on = word & PRED_LEFT ? leftOf(n) : word & PRED_RIGHT ? rightOf(n) : n;
  // A missing operand or hook counts as false, which PRED_FALSE then turns into true.
  int truth = on && gMatch.hooks && gMatch.hooks->evalPredicate ? gMatch.hooks->evalPredicate(on, word & PRED_NUMBER) != 0 : 0;
  return (word & PRED_FALSE) ? !truth : truth;
}

/* The constant range of a constant row, or the predicate words of any other. */
static int rowTestsHold(const PatternRow *p, Node *n) {
  // Both bounds are inclusive: with 0 and 255, the constant 255 passes and 256 does not. Predicate
  // words are not looked at for such a row.
  if (p->pr_rules & RULE_CONST) return n->t_op == O_CONST && p->pr_low <= n->t_val && n->t_val <= p->pr_high;
  // The words end at the first 0 or at predWords, and all of them must hold.
  for (uint32_t k = 0; k < gMatch.table->predWords && p->pr_pred[k]; k++)
    if (!predicateHolds(n, p->pr_pred[k])) return 0;
  return 1;
}

static const Bitset *calleeRegs(Node *n) {
  const Bitset *s = gMatch.hooks && gMatch.hooks->calleeRegs ? gMatch.hooks->calleeRegs(n) : nullptr;
  // Without a hook, or when it returns null, a call is taken to touch all allocatable registers.
  return minter(s ? s : allRegs(), allRegs());
}

/* target narrowed by the demand reg: reg alone when target is empty or
** does not meet it. */
static const Bitset *narrow(const Bitset *target, uint32_t reg) {
  if (reg == 0) return target;
  // The demand wins over the target. With target {1, 2}, a demand for 2 gives {2}, and a demand
  // for 3 gives {3} although that lies outside the target.
  if (isEmpty(target) || !meets(target, regSet(reg))) return regSet(reg);
  return minter(target, regSet(reg));
}

/* What a candidate's operand matching works with. */
struct Cand {
  const PatternRow *p;
  uint64_t rules;
  uint32_t prov;
  const Bitset *avail, *preserve, *target;
  // Rewritten for each candidate, whereas avail, preserve and target stay those of the call.
  const Bitset *lt, *rt, *opPreserve;
  int lastOperand;   /* result of the last operand match of this call */
};

static int matchOperand(Cand *c, Node *o, uint32_t state, const Bitset *avail, const Bitset *preserve, const Bitset *target) {
  int r = matchPatterns(o, state, avail, preserve, target);
  c->lastOperand = r;
  return r;
}

/* Both operands of an operator row: 0 matched, -1 failed without a cause,
** else the cause. */
static int matchBothOperands(Cand *c, Node *n) {
  const PatternRow *p = c->p;
  Node *l = n->t_left, *r = n->t_right;
  uint64_t rules = c->rules;
  int both = (rules & RULE_SHARELEFT) && (rules & RULE_SHARERIGHT);
  if (kDope[n->t_op] & DOPE_ORDERED) n->t_flag |= MATCH_LEFTNOTAFTER;
  // First try: the right operand with all available registers, then the left one with what the
  // right leaves over. If the right fails even here, no order can help this row.
  int res = matchOperand(c, r, p->pr_right, c->avail, c->opPreserve, c->rt);
  if (res) return res;
  const Bitset *a2 = mminus(c->avail, r->t_value);
  const Bitset *p2 = rules & (RULE_PRESERVE | RULE_PASSLEFT) ? c->opPreserve : munion(c->opPreserve, r->t_keep);
  // A row with a shared target sends the left operand to the register the right one ended in.
  const Bitset *lt2 = rules & RULE_SHARETARGET ? regs(lastRet(r)) : mminus(isEmpty(c->lt) ? a2 : c->lt, r->t_keep);
  res = matchOperand(c, l, p->pr_left, a2, p2, lt2);
  // Cause 1 is not about registers, so retrying with other sets is pointless.
  if (res == 1) return 1;
  // Right-first stands if the operator allows it and computing the left operand does not touch the
  // register holding the right value.
  int settled = res == 0 && !(n->t_flag & MATCH_LEFTNOTAFTER) && !meets(l->t_used, r->t_value);
  if (settled) {
    n->t_flag &= ~MATCH_LEFTFIRST;
  } else {
    // Otherwise the left operand is matched with the full set and the right one fitted around it.
    // Each retry loosens the demands, and the last uses the row's own targets again.
    const Bitset *ltx = mminus(c->lt, r->t_value);
    res = matchOperand(c, l, p->pr_left, c->avail, c->opPreserve, ltx);
    if (res && !bitset_queryEqual(ltx, c->lt)) res = matchOperand(c, l, p->pr_left, c->avail, c->opPreserve, c->lt);
    if (res) return res;
    res = matchOperand(c, r, p->pr_right, mminus(c->avail, l->t_value), munion(c->opPreserve, l->t_keep), mminus(c->rt, l->t_keep));
    if ((res & 2) && !(n->t_flag & MATCH_LEFTNOTAFTER))
      res = matchOperand(c, r, p->pr_right, c->avail, c->opPreserve, mminus(c->rt, l->t_used));
    if (res) res = matchOperand(c, r, p->pr_right, c->avail, c->opPreserve, c->rt);
    if (res) return res;
    /* The emission order; a ':' of a conditional keeps its own. */
    if (n->t_op != O_COLON && !(p->pr_result == 0 && both)) {
      // When both operands share the result register, the other operand's use of it is no clash.
      const Bitset *s = both ? regs(p->pr_result) : nullptr;
      // Whichever runs second must not touch the value of the first. With the right value in 1,
      // the left using 1 and 2 with its value in 2, and the right using only 1, right-first would
      // destroy register 1; left-first is chosen, if nothing is kept and the flags allow it. If
      // neither order works the row fails without a cause.
      if (!(n->t_flag & MATCH_LEFTNOTAFTER) && !meets(r->t_keep, l->t_value) && !meets(r->t_value, mminus(l->t_used, s)))
        n->t_flag &= ~MATCH_LEFTFIRST;
      else if (!(n->t_flag & MATCH_LEFTNOTBEFORE) && !meets(l->t_keep, r->t_value) && !meets(l->t_value, mminus(r->t_used, s)))
        n->t_flag |= MATCH_LEFTFIRST;
      else
        return -1;
    }
  }
  // Unless both operands share the result, their values must exist side by side: neither value may
  // meet the other's value or keep set, nor the right value the second register.
  if (!both) {
    Bitset *a = minter(munion(r->t_value, r->t_keep), c->avail);
    Bitset *b = munion(l->t_value, l->t_keep);
    if (p->pr_second) bitset_union(&b, regSet(p->pr_second));
    bitset_intersect(&b, c->avail);
    if (meets(a, l->t_value) || meets(b, r->t_value)) return -1;
  }
  return 0;
}

/* The register for the row's result (test 15): 0 with *cause set when none. */
static uint32_t allocateResult(Cand *c, Node *n, int *cause) {
  const PatternRow *p = c->p;
  uint64_t rules = c->rules;
  int opRow = isOperatorRow(p);
  Node *r = opRow && p->pr_right ? rightOf(n) : nullptr;
  // v is what the operands hold for an operator row, or the node's own value for a chain row.
  Bitset *v = mset(matchResetNode(n));
  Bitset *avoid = mset(c->preserve);
  if (r && !(rules & RULE_SHARERIGHT)) bitset_union(&avoid, r->t_keep);
  if (opRow && p->pr_left && leftOf(n)) bitset_union(&avoid, leftOf(n)->t_keep);
  if (!opRow) bitset_union(&avoid, n->t_keep);
  uint32_t k = kindOf(p);
  // A row that shares its left operand tries first to let the result take over a register already
  // in v. That register is refused if it also holds a right operand that is not shared.
  if (rules & RULE_SHARELEFT) {
    uint32_t x = regClassSelect(c->avail, v, k == KIND_ALLOC ? c->target : nullptr, p->pr_result, 0);
    if (x && (r == nullptr || (rules & RULE_SHARERIGHT) || !meets(regs(x), r->t_value))) return x;
  }
  // Second try: available registers outside the avoided sets. The operands' values are taken out
  // as well unless the row shares them.
  Bitset *w = mminus(c->avail, avoid);
  if (!(rules & RULE_SHARELEFT)) bitset_complement(&w, v);
  if (r) {
    if (rules & RULE_SHARERIGHT) bitset_union(&w, r->t_value);
    else bitset_complement(&w, r->t_value);
  }
  if (rules & RULE_SHARELEFT) {
    if (r && !(rules & RULE_SHARERIGHT)) bitset_complement(&v, r->t_value);
    // If the shared operand already holds a fitting register, the choice is confined to those
    // registers.
    if (regClassHas(v, p->pr_result)) w = v;
  }
  uint32_t x;
  if (k == KIND_ALLOC) {
    x = regClassSelect(w, c->target, nullptr, p->pr_result, 0);
  } else {
    // A row that does not allocate freely needs pr_result itself, so its absence is reported in
    // missingRegs.
    x = regClassHas(w, p->pr_result);
    if (x == 0) bitset_union(&gReg.missingRegs, regSet(p->pr_result));
  }
  if (x == 0) *cause = 4;
  return x;
}

/* ---- matchPatterns ---- */

/* Matches the elements of a sequence node; 0 when all matched, else the
** result to return (already memoised). */
static int matchSequence(Node *n, uint32_t goal, const Bitset *avail, const Bitset *preserve, const MemoKey *key) {
  Vector *seq = n->t_seq;
  uint32_t count = vec_size(seq);
  Bitset *wa = mset(avail), *wp = mset(preserve);
  // count is an index the loop never reaches, so it stands for "no exchange yet".
  uint32_t exchangedAt = count;
  for (uint32_t i = 0; i < count; i++) {
    Node *e = (Node *)vec_elementAt(seq, i);
    e->t_flag &= ~MATCH_PUSHREG;
    // missingRegs is emptied for this element so that the exchange test below sees only what this
    // element lacked; the earlier contents are merged back afterwards.
    Bitset *saved = mset(gReg.missingRegs);
    bitset_empty(&gReg.missingRegs);
    int r;
    Node *dest = e->t_op == O_ASSIGN ? e->t_left : nullptr;
    // An assignment to a register that is not available cannot succeed, so it fails with cause 2
    // before any row is tried.
    if (dest && dest->t_op == O_REG && !regSetCovers(wa, (uint32_t)dest->t_val)) {
      bitset_union(&gReg.missingRegs, regSet((uint32_t)dest->t_val));
      r = 2;
    } else {
      r = matchPatterns(e, goal, wa, wp, nullptr);
    }
    if (r == 0) {
      bitset_union(&gReg.missingRegs, saved);
      // Later elements may neither take the registers of this value nor disturb those it keeps.
      bitset_complement(&wa, e->t_value);
      bitset_union(&wp, e->t_keep);
      continue;
    }
    // Only a plain lack of registers can be cured by moving the element forward.
    if (r != 2) return memoStore(key, r);
    // The exchangedAt test stops the same pair from being swapped back and forth.
    if (i > 0 && exchangedAt != i) {
      /* The registers left by elements 0 to i-2. */
      Bitset *fresh = mset(avail), *freshKeep = mset(preserve);
      // Rebuilds the sets as they stood before the previous element: for i = 3 it replays elements
      // 0 and 1.
      for (uint32_t j = 0; j + 1 < i; j++) {
        Node *ej = (Node *)vec_elementAt(seq, j);
        if (ej->t_flag & MATCH_PUSHREG) continue;
        if (rightOf(ej) && ej->t_left && ej->t_left->t_op == O_REG)
          bitset_intersect(&ej->t_value, regSet((uint32_t)ej->t_left->t_val));
        bitset_complement(&fresh, ej->t_value);
        bitset_union(&freshKeep, ej->t_keep);
      }
      Node *prev = (Node *)vec_elementAt(seq, i - 1);
      // The exchange needs three things: the previous value occupies a missing register, e matches
      // without it, and the previous element, now coming later, does not use the register of e's
      // value.
      if (!(prev->t_flag & MATCH_PUSHREG) && meets(prev->t_value, gReg.missingRegs) &&
          matchPatterns(e, goal, fresh, freshKeep, nullptr) == 0 && !meets(e->t_value, prev->t_used)) {
        vec_setAt(seq, e, i - 1);
        vec_setAt(seq, prev, i);
        bitset_copy(&wa, fresh);
        bitset_complement(&wa, e->t_value);
        bitset_copy(&wp, freshKeep);
        bitset_union(&wp, e->t_keep);
        bitset_union(&gReg.missingRegs, saved);
        exchangedAt = i;
        // If C fails in A, B, C at i = 2, the order becomes A, C, B and i returns to 2, where B is
        // matched again under the reduced sets.
        i--;  /* the loop goes on at position i with the element moved there */
        continue;
      }
    }
    bitset_union(&gReg.missingRegs, saved);
    n->t_goal = goal;
    return memoStore(key, 2);
  }
  return 0;
}

static int matchDepthOk(void) {
  // The depth is tested before the call is counted, so the outermost call sees 0. Above the first
  // limit it only warns, above the second the match is refused.
  if (gMatch.depth > MATCH_DEPTHWARN) alert_msg(MSG_DEPTH);
  return gMatch.depth <= MATCH_DEPTHLIMIT;
}

static int matchNode(Node *n, uint32_t goal, const Bitset *avail, const Bitset *preserve, const Bitset *target) {
  const RuleTable *t = gMatch.table;
  MemoKey key = memoKey(n, goal, avail, preserve, target);
  if (!gMatch.memoOff) {
    uint64_t v = memoFind(&key);
    if (v) {
      gMatch.memoHits++;
      // A small value is the cause itself. A larger one is the address of the registers missed
      // then, which are reported again as if the rows had been tried.
      if (v < 8) return (int)v;
      bitset_union(&gReg.missingRegs, (const Bitset *)(uintptr_t)v);
      return 2;
    }
  }
  // The elements must fit before any row for the node itself is tried; a failure here is already
  // stored.
  if (n->t_seq) {
    int r = matchSequence(n, goal, avail, preserve, &key);
    if (r) return r;
  }
  int32_t at = matchTransition(t, goal, n->t_op);
  if (at == 0) return memoStore(&key, 1);
  const Bitset *realTarget = minter(target, allRegs());
  // If the target can be met neither from avail nor by a register variable of the node, no row
  // could satisfy it.
  if (!isEmpty(realTarget) && !meets(realTarget, avail) && !meets(realTarget, n->t_regvars)) {
    if (isEmpty(gReg.missingRegs)) bitset_union(&gReg.missingRegs, target);
    return memoStore(&key, 2);
  }
  int causes = 0, accepted = 0;
  // A chain row adds its match on top of earlier ones, so each candidate starts again from this
  // count.
  uint32_t entryMatches = n->t_nmatch;
  Cand c{};
  c.avail = avail, c.preserve = preserve, c.target = target;
  while (uint32_t row = cgen_nextCandidate(t, &at)) {
    const PatternRow *p = &t->rows[row];
    gMatch.rowsTried++;
    n->t_nmatch = entryMatches < NODE_MATCHES ? entryMatches : (uint32_t)NODE_MATCHES;
    if (n->t_nmatch < NODE_MATCHES) n->t_rows[n->t_nmatch] = (int16_t)row;
    c.p = p;
    c.rules = p->pr_rules;
    uint64_t rules = c.rules;
    uint32_t k = kindOf(p);
    int opRow = isOperatorRow(p);
    Node *l = leftOf(n), *r = rightOf(n);
    /* 2: modes; 3: the operands' shapes; 4: range or predicates. */
    if (p->pr_modes & ~gMatch.modeMask) {
      causes |= 1;
      continue;
    }
    if (opRow) {
      int shape = 1;
      if (p->pr_left) {
        // A cheap look ahead: without a transition for the operand's operator the recursive match
        // could only fail.
        shape = l && matchTransition(t, p->pr_left, l->t_op) != 0;
        // A state from rowStateBase up names one particular row, so its range or predicates can be
        // tested at once: rowStateBase + 5 means row 5.
        if (shape && p->pr_left >= t->rowStateBase) shape = rowTestsHold(&t->rows[p->pr_left - t->rowStateBase], l);
      }
      if (shape && p->pr_right) shape = r && matchTransition(t, p->pr_right, r->t_op) != 0;
      if (!shape) {
        causes |= 1;
        continue;
      }
    }
    if (!rowTestsHold(p, n)) {
      causes |= 1;
      continue;
    }
    /* 5: clobbers. */
    const Bitset *clob = p->pr_clobber ? regMaskSet(&p->pr_clobber) : nullptr;
    if (clob && !within(avail, clob)) {
      bitset_union(&gReg.missingRegs, clob);
      // Removes what is available again, so that missingRegs names only registers still to be
      // freed.
      bitset_complement(&gReg.missingRegs, avail);
      causes |= 2;
      continue;
    }
    /* 6: a result register or ordinary class with no member available. */
    if (p->pr_result && !regClassHasTemp(p->pr_result) && !meets(regSet(p->pr_result), avail)) {
      bitset_union(&gReg.missingRegs, regSet(p->pr_result));
      causes |= meets(regSet(p->pr_result), preserve) ? 4 : 2;
      // lastOperand belongs to an earlier candidate here, since this row has not matched its
      // operands yet.
      if (c.lastOperand == 2) n->t_goal = goal;
      continue;
    }
    /* 7: a call row's callee registers. */
    const Bitset *callee = nullptr;
    if (rules & RULE_CALL) {
      callee = calleeRegs(n);
      if (!within(avail, callee)) {
        n->t_goal = goal;
        bitset_union(&gReg.missingRegs, callee);
        // Ends the search rather than going on to the next row. The flag tells chain rows further
        // up to give up too while some allocatable register is unavailable.
        gMatch.callFlag = 1;
        causes |= 2;
        break;
      }
    }
    /* 8: a register node that is available but not wanted. */
    if (n->t_op == O_REG && k == KIND_OWN && regSetCovers(avail, (uint32_t)n->t_val) && !isEmpty(target) &&
        !meets(target, regSet((uint32_t)n->t_val))) {
      causes |= 4;
      continue;
    }
    /* 9: operand targets. */
    const Bitset *lt, *rt;
    // Only an operand whose register becomes the result inherits the target; the other gets just
    // the row's own demand. With a newly allocated result neither is steered.
    if (k == KIND_BELOW) lt = narrow(target, p->pr_leftReg), rt = regs(p->pr_rightReg);
    else if (k == KIND_RIGHT) rt = narrow(target, p->pr_rightReg), lt = regs(p->pr_leftReg);
    else if (k == KIND_ALLOC) lt = rt = nullptr;
    else {
      lt = rules & RULE_PASSLEFT ? narrow(target, p->pr_leftReg) : regs(p->pr_leftReg);
      rt = rules & RULE_PASSRIGHT ? narrow(target, p->pr_rightReg) : regs(p->pr_rightReg);
    }
    // Kept before the empty targets are filled in, because the retry of a chain row uses the
    // unfilled one.
    const Bitset *plainLeft = lt;
    /* 10: the second register. */
    if (p->pr_second && !regClassHas(preserve, p->pr_second) &&
        !regClassHas(isEmpty(target) ? avail : minter(avail, target), p->pr_second)) {
      bitset_union(&gReg.missingRegs, regSet(p->pr_second));
      causes = 4;
      continue;
    }
    /* 11: a provisional result register. */
    uint32_t prov = 0;
    if (p->pr_result) {
      // Only reserves a register so that the operands stay off it; allocateResult makes the final
      // choice once their registers are known.
      prov = k == KIND_ALLOC ? regClassChoose(avail, p->pr_result, target) : regClassHas(avail, p->pr_result);
      if (prov == 0) {
        bitset_union(&gReg.missingRegs, regSet(p->pr_result));
        if (k == KIND_ALLOC && meets(avail, target)) causes |= 4;
        else causes |= meets(regSet(p->pr_result), preserve) ? 2 : 4;
        continue;
      }
    }
    const Bitset *fill = munion(avail, n->t_regvars);
    // An operand without a demand may go anywhere except the registers reserved for the row. With
    // {1, 2, 3}, provisional 1 and second 2 it gets {3}, while a shared operand keeps all three.
    if (isEmpty(lt)) lt = rules & RULE_SHARELEFT ? fill : mminus(mminus(fill, regs(prov)), regs(p->pr_second));
    if (isEmpty(rt)) rt = rules & RULE_SHARERIGHT ? fill : mminus(mminus(fill, regs(prov)), regs(p->pr_second));
    /* 12: the operands' preserve set. */
    Bitset *opPres = mset(rules & (RULE_PRESERVE | RULE_PASSLEFT) ? preserve : nullptr);
    if (p->pr_second) bitset_union(&opPres, regSet(p->pr_second));
    if (!(rules & RULE_SHARELEFT) && prov) bitset_complement(&opPres, regs(prov));
    if (rules & RULE_SHARETARGET) {
      if (isEmpty(lt)) lt = rt;
      if (isEmpty(rt)) rt = lt;
    }
    c.lt = lt, c.rt = rt, c.opPreserve = opPres, c.prov = prov;
    if (opRow) {
      /* 13: operands. */
      n->t_nmatch = 0;
      bitset_empty(&n->t_used);
      bitset_empty(&n->t_value);
      bitset_empty(&n->t_keep);
      n->t_flag &= ~MATCH_LEFTFIRST;
      if (p->pr_left && p->pr_right) {
        int res = matchBothOperands(&c, n);
        if (res) {
          // A clash of order (-1) adds no cause; it shows in the result only if no other row gave
          // one.
          if (res > 0) causes |= res;
          continue;
        }
      } else if (p->pr_left) {
        int res = matchOperand(&c, l, p->pr_left, avail, opPres, lt);
        if (res) {
          causes |= res;
          continue;
        }
      }
    } else {
      /* 14: a chain row matches the same node for its goal. */
      int res = matchPatterns(n, p->pr_goal, avail, opPres, lt);
      if (res) {
        causes |= res;
        if (res == 1 || res == 2) continue;
        int stop = gMatch.callFlag && !within(avail, allRegs());
        if (!(res & 2)) {
          if (stop) break;
          continue;
        }
        // All the missing registers are in fact available, so the narrowed or filled target was at
        // fault and one retry with another target is worthwhile.
        if (!within(avail, gReg.missingRegs)) continue;
        if (stop) break;
        const Bitset *again = k == KIND_BELOW && p->pr_leftReg == 0 ? target : plainLeft;
        if (matchPatterns(n, p->pr_goal, avail, opPres, again)) continue;
      }
      if (isRealReg(p->pr_result)) {
        // The result register must be obtainable beside the value just matched, unless the row
        // shares it.
        const Bitset *reduced = rules & RULE_SHARELEFT ? avail : mminus(mminus(avail, n->t_value), n->t_keep);
        Bitset *keepMissing = mset(gReg.missingRegs);
        if (regClassSelect(reduced, nullptr, nullptr, p->pr_result, 0) == 0) {
          uint32_t x = regClassSelect(avail, nullptr, nullptr, p->pr_result, 0);
          bitset_copy(&gReg.missingRegs, keepMissing);
          const Bitset *under = reg_isClass(p->pr_result) ? avail : reduced;
          // The value is matched again with x excluded from its target. With avail {1, 2}, a class
          // holding only 1 and the value in 1, nothing remains for the result; the rematch aims
          // the value at 2 and so frees 1.
          if (matchPatterns(n, p->pr_goal, under, opPres, mminus(munion(avail, n->t_regvars), regs(x)))) {
            bitset_union(&gReg.missingRegs, regSet(p->pr_result));
            causes |= 2;
            continue;
          }
        }
        // The trial selections and the rematch may have added to missingRegs; those additions are
        // dropped when the row goes on.
        bitset_copy(&gReg.missingRegs, keepMissing);
      }
    }
    /* 15: the result register. */
    uint32_t alloc = 0;
    if (p->pr_result) {
      int cause = 0;
      alloc = allocateResult(&c, n, &cause);
      if (alloc == 0) {
        causes |= cause;
        continue;
      }
    }
    /* 16: commit, with the second register. */
    uint32_t m = n->t_nmatch;
    if (m >= NODE_MATCHES) {
      causes |= 1;
      continue;
    }
    n->t_rows[m] = (int16_t)row;
    n->t_alloc[m] = alloc;
    n->t_alloc2[m] = 0;
    n->t_ret[m] = 0;
    // Raised before steps 17 and 18 because they work on the newest match; each rejection from
    // here on must set it back to m.
    n->t_nmatch = m + 1;
    if (p->pr_second) {
      // Looked for first in the operands' preserve set, which step 12 gave pr_second, then among
      // available registers free of the value.
      uint32_t y = regClassHas(opPres, p->pr_second);
      if (y == 0) y = regClassHas(mminus(avail, munion(n->t_value, n->t_keep)), p->pr_second);
      if (y == 0) {
        n->t_nmatch = m;
        causes |= 4;
        continue;
      }
      n->t_alloc2[m] = y;
    }
    /* 17: the value's register. */
    uint32_t ret = applyRowRegRule(n);
    if (ret == 0 && n->t_op == O_REG) ret = (uint32_t)n->t_val;
    n->t_ret[m] = ret;
    // A row that asks for a temporary on the left cannot end in a real register or in none.
    if (reg_isTemp(p->pr_leftReg) && !reg_isTemp(ret)) {
      n->t_nmatch = m;
      causes |= 2;
      continue;
    }
    /* 18: value, keep and used sets. */
    assignMatchRegs(n);
    // Taken before the row's own registers are added, so that the call test below judges only what
    // was used up to now.
    Bitset *usedBefore = mset(n->t_used);
    if (alloc && !reg_isTemp(alloc)) bitset_union(&n->t_used, regSet(alloc));
    if (p->pr_second) bitset_union(&n->t_used, regSet(p->pr_second));
    if (callee) {
      bitset_union(&n->t_used, callee);
      Bitset *vars = minter(mminus(usedBefore, allRegs()), n->t_regvars);
      if (!within(avail, vars)) {
        n->t_nmatch = m;
        causes |= 2;
        continue;
      }
    }
    if (opRow && p->pr_left && l) {
      // t_used has to cover the whole subtree, since matchBothOperands of the parent decides the
      // evaluation order by it.
      bitset_union(&n->t_used, l->t_used);
      if (p->pr_right && r) bitset_union(&n->t_used, r->t_used);
    }
    /* 19: the result meets the target. */
    if (isEmpty(target) || !isRealReg(ret) || meets(regSet(ret), target)) {
      if (clob) bitset_union(&n->t_used, clob);
      accepted = 1;
      break;
    }
    if (isEmpty(gReg.missingRegs)) bitset_union(&gReg.missingRegs, target);
    n->t_nmatch = m;
    causes |= 4;
  }
  if (accepted) {
    bitset_union(&n->t_used, n->t_regvars);
    if (n->t_op == O_CALLARGS && n->t_seq)
      for (uint32_t i = 0; i < vec_size(n->t_seq); i++) {
        Node *e = (Node *)vec_elementAt(n->t_seq, i);
        bitset_union(&n->t_used, e->t_used);
        bitset_union(&n->t_used, e->t_value);
        bitset_union(&n->t_used, e->t_keep);
      }
    // A success is not stored: its outcome lies in the node's matches and sets, which a remembered
    // number could not restore.
    return 0;
  }
  // Cause 1 counts only when it stands alone: 3 becomes 2 and 5 becomes 4. No cause at all becomes
  // 7, so that callers see a nonzero result with every bit set.
  int result = causes == 0 ? 7 : (causes & ~1) ? causes & ~1 : 1;
  // With nothing to preserve, the failure is put down to missing registers: 6 becomes 2, and 4
  // alone also becomes 2, as 0 would mean success.
  if (isEmpty(preserve) && !isEmpty(target)) {
    result &= ~4;
    if (result == 0) result = 2;
  }
  // Done before the store so that the remembered set includes the register variables.
  if (n->t_op == O_ADDR && !isEmpty(n->t_regvars)) bitset_union(&gReg.missingRegs, n->t_regvars);
  return memoStore(&key, result);
}

// Returns 0 when n matches goal. Otherwise 1 means that no row fits, bit 2 that registers are
// lacking, as a rule named in gReg.missingRegs, and bit 4 a conflict over the target, preserved
// registers or the result register.
int matchPatterns(Node *n, uint32_t goal, const Bitset *avail, const Bitset *preserve, const Bitset *target) {
  gMatch.calls++;
  int ok = matchDepthOk();
  /* The working sets a call makes serve only that call and its callees:
  ** they are released on return, so the set list stays as deep as the
  ** nesting however often operands are retried. */
  uint32_t mark = vec_size(gMatch.sets);
  gMatch.depth++;
  // A refusal for depth returns 1 without being stored, since it depends on the nesting, which is
  // not part of the key.
  int r = ok ? matchNode(n, goal, avail, preserve, target) : 1;
  gMatch.depth--;
  while (vec_size(gMatch.sets) > mark) bitset_destroy((Bitset *)vec_pop(gMatch.sets));
  return r;
}
