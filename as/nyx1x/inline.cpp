// inline: copying called functions into their callers (see inline.h).
#include "inline.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "code.h"
#include "freecache.h"
#include "hash.h"
#include "lexutil.h"
#include "list.h"
#include "main.h"
#include "optim.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

// Replaces calls with copies of the called code. optim_inline walks one caller psect, candidate
// judges each call through inline_classify and a size rule, and inline_copyBody writes the body
// between two new labels, after which the call node is freed. Copied calls remember the psects
// they came through, which stops recursion while later sweeps expand the rest. Verdicts, entry
// labels and chains stay in gInline from one caller to the next, so inline_removeBodies has to
// wait until no caller still needs a body to copy.
InlineModule gInline;

namespace {

const uint32_t kRetfie = 5;  /* the RETURN subop of retfie */
const uint16_t kMovlwSubop = 11;

// Capacity doubles from 64 until the psect number fits, so number 200 gives 256, and both modes
// grow together because they share stateCap. The new tail is not written here: mem_alloc has to
// return zeroed bytes for it to read as INLINE_UNDECIDED. A later growth invalidates the returned
// pointer.
uint8_t *stateOf(int mode, const AsmSymbol *p) {
  uint32_t n = p->s_psect.p_number;
  if (n >= gInline.stateCap) {
    uint32_t cap = gInline.stateCap ? gInline.stateCap : 64;
    while (cap <= n) cap *= 2;
    for (int m = 0; m < 2; m++) {
      uint8_t *s = (uint8_t *)mem_alloc(cap);
      if (gInline.state[m] != nullptr) memcpy(s, gInline.state[m], gInline.stateCap);
      free(gInline.state[m]);
      gInline.state[m] = s;
    }
    gInline.stateCap = cap;
  }
  return &gInline.state[mode][n];
}

int isKept(const char *name) {
  for (uint32_t i = 0; gAsnyx.keep != nullptr && i < vec_size(gAsnyx.keep); i++)
    if (strcmp((const char *)vec_elementAt(gAsnyx.keep, i), name) == 0) return 1;
  return 0;
}

void warnNotInlined(const char *name) {
  OpNode *entry = gInline.entries != nullptr ? (OpNode *)hash_lookup(gInline.entries, name) : nullptr;
  op_msgAt(entry, 1433, name);
}

AsmSymbol *calleePsect(const OpNode *call) { return op_targetPsect(call); }

OpNode *newLabelNode(const char *name, const OpNode *like) {
  OpNode *n = op_keptLabel(name);
  n->op_callstack = like->op_callstack;
  n->op_file = like->op_file;
  n->op_line = like->op_line;
  return n;
}

Vector *chainOf(const OpNode *call) {
  return gInline.chains != nullptr ? (Vector *)hash_lookup(gInline.chains, call) : nullptr;
}

int onChain(const Vector *chain, const AsmSymbol *p) {
  for (uint32_t i = 0; chain != nullptr && i < vec_size(chain); i++)
    if (vec_elementAt(chain, i) == p) return 1;
  return 0;
}

int isCall(const OpNode *n) {
  return n->op_type == TK_CALL || n->op_type == TK_CALLW || n->op_type == TK_LCALL || n->op_type == TK_FCALL;
}

/* The copy being made: for the chains of the calls it holds. */
Vector *gCopyChain;

/* Whether the call may be in-lined into the caller at all, and how. */
int candidate(const OpNode *call, AsmSymbol **callee) {
  AsmSymbol *t = calleePsect(call), *c = call->op_psect;
  *callee = t;
  if (t == nullptr || c == nullptr || !sameGroup(t, c) || (t->s_flags & PF_NOTE)) return 0;
  const char *name = call->op_1.value.v_base->s_name;
  if (t->s_psect.p_inline) return inline_classify(1, t, name);
  // The null entry name keeps a refusal silent, since nobody asked for this function to be
  // in-lined.
  if (!gAsnyx.autoInline || !inline_classify(1, t, nullptr) || !psect_isFuncCode(t)) return 0;
  // The callee may have grown through copies made into it, so its size is taken afresh.
  if (!list_isEmpty(t->s_psect.p_node)) size_psect(t);
  uint32_t delta = t->s_psect.p_delta != 0 ? t->s_psect.p_delta : 1;
  uint64_t s = t->s_psect.p_top / delta;
  // If pageSelCost() gives 2, a body of 3 units passes and one of 4 does not. The zero test keeps
  // s - 1 from wrapping to a huge value for an empty psect.
  if (s != 0 && s - 1 > (uint64_t)pageSelCost()) return 0;
  // Keeps the original body: inline_copyBody does not list a psect with p_keep set, so
  // inline_removeBodies never sees it.
  t->s_psect.p_keep = 1;
  return 1;
}

}  // namespace

void inline_reset(void) {
  free(gInline.state[0]);
  free(gInline.state[1]);
  if (gInline.entries != nullptr) hash_destroy(gInline.entries);
  if (gInline.inlined != nullptr) vec_destroy(gInline.inlined);
  if (gInline.chains != nullptr) hash_destroy(gInline.chains);
  // The vectors are freed through chainStore alone, because many entries of chains can point to
  // the same one.
  for (uint32_t i = 0; gInline.chainStore != nullptr && i < vec_size(gInline.chainStore); i++)
    vec_destroy((Vector *)vec_elementAt(gInline.chainStore, i));
  if (gInline.chainStore != nullptr) vec_destroy(gInline.chainStore);
  gInline = InlineModule{};
}

int inline_classify(int mode, AsmSymbol *psect, const char *entry) {
  uint8_t *st = stateOf(mode, psect);
  // The verdict is cached per mode, so the scan, the entry record and the warning below happen
  // only on the first request for a psect.
  if (*st != INLINE_UNDECIDED) return *st == INLINE_YES;
  if (gInline.entries == nullptr) gInline.entries = hash_new(127, hash_string, hash_stringCompare);
  int ok = 0;
  if (!dev_isBaseline()) {
    for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) {
      uint32_t t = n->op_type;
      if (t == TK_ORG || t == TK_ALIGN || t == TK_DB || t == TK_DF || t == TK_DS) break;
      // Conditional assembly decides later what is assembled: no copy.
      if (t == TK_IF || t == TK_ELSIF || t == TK_ELSE || t == TK_ENDIF) break;
      // inline_copyBody turns every TK_RETURN into a plain jump, which would lose what retfie does
      // beyond returning.
      if (mode == 1 && t == TK_RETURN && n->op_subop == kRetfie) break;
      if (mode == 1 && (t == TK_GOTO || t == TK_LJMP)) {
        const AsmValue *v = &n->op_1.value;
        if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) break;
        if (v->v_base->s_label != nullptr && v->v_base->s_label->op_label != nullptr &&
            (v->v_base->s_label->op_label->s_flags & SF_GLOBAL))
          break;
      }
      if (t != OPT_LABEL || n->op_label == nullptr) continue;
      const char *name = n->op_label->s_name;
      // Only reaching this end label can set ok; a psect that runs out before it, or breaks off
      // above, is refused.
      if (strncmp(name, "__end_of", 8) == 0) {
        ok = mode != 1 || psect_isFuncCode(psect);
        break;
      }
      if (entry != nullptr && strcmp(name, entry) == 0) hash_put(gInline.entries, stringcache_add(name), n);
      if (isKept(name)) psect->s_psect.p_keep = 1;
    }
  }
  *st = ok ? INLINE_YES : INLINE_NO;
  if (!ok && psect->s_psect.p_inline && entry != nullptr) warnNotInlined(entry);
  return ok;
}

int inline_copyBody(OpNode *first, OpNode *l1, OpNode *l2) {
  AsmSymbol *callee = first != nullptr ? first->op_psect : nullptr;
  if (callee != nullptr && !callee->s_psect.p_keep) {
    if (gInline.inlined == nullptr) gInline.inlined = vec_new();
    int known = 0;
    for (uint32_t i = 0; i < vec_size(gInline.inlined) && !known; i++) known = vec_elementAt(gInline.inlined, i) == callee;
    if (!known) vec_add(gInline.inlined, callee);
  }
  uint64_t copy = ++gInline.copies;
  HashTable *copied = hash_new(31, hash_identity, hash_ptrCompare);
  Vector *pending = vec_new();
  int nested = 0;
  OpNode *at = l1;
  // Appends after the last node placed, starting at l1, so the copy keeps its order and ends up
  // before l2. Each node takes the call stack value of l1, not that of the callee.
  auto put = [&](OpNode *n) {
    n->op_flags |= OP_INLINED;
    n->op_callstack = l1->op_callstack;
    op_link(at, n);
    at = n;
  };
  for (OpNode *n = first; n != nullptr && n->op_type != 0; n = n->op_next) {
    uint32_t t = n->op_type;
    if (t == TK_RETLW) {
      OpNode *m = op_alloc();
      makeDeepCopy(m, n);
      m->op_type = TK_MOVLW;
      m->op_subop = kMovlwSubop;
      put(m);
      put(makeLjmp(l2));
    } else if (t == TK_RETURN) {
      put(makeLjmp(l2));
    } else if (t == TK_GOTO || t == TK_LJMP) {
      OpNode *target = branchTarget(n);
      // A backward jump finds its label already copied. A forward one is linked to the original
      // label for now and queued in pending.
      OpNode *c = target != nullptr ? (OpNode *)hash_lookup(copied, target) : nullptr;
      OpNode *j = makeLjmp(c != nullptr ? c : target);
      put(j);
      if (c == nullptr) vec_add(pending, j);
    } else if (t == OPT_LABEL) {
      if (n->op_label != nullptr && strncmp(n->op_label->s_name, "__end_of", 8) == 0) break;
      const char *name = n->op_label != nullptr ? n->op_label->s_name : "";
      OpNode *l = newLabelNode(stringcache_printf("i%luL%s", (unsigned long)copy, name), l1);
      put(l);
      hash_put(copied, n, l);
    } else {
      OpNode *m = op_alloc();
      makeDeepCopy(m, n);
      put(m);
      if (isCall(n)) {
        AsmSymbol *t2 = calleePsect(n);
        if (t2 != nullptr && (t2->s_psect.p_inline || gAsnyx.autoInline)) nested = 1;
        if (gCopyChain != nullptr) {
          if (gInline.chains == nullptr) gInline.chains = hash_new(31, hash_identity, hash_ptrCompare);
          // The key is the copied call, not the original, so each copy carries its own history.
          hash_put(gInline.chains, m, gCopyChain);
        }
      }
    }
  }
  for (uint32_t i = 0; i < vec_size(pending); i++) {
    OpNode *j = (OpNode *)vec_elementAt(pending, i);
    OpNode *target = branchTarget(j);
    OpNode *c = target != nullptr ? (OpNode *)hash_lookup(copied, target) : nullptr;
    if (c == nullptr) continue;  // a jump out of the body keeps its target
    // The user is taken off the old label before the operand changes and added to the new one
    // after it, so both labels' user records match the jump.
    label_removeUser(j, target);
    expr_setSymbol(&j->op_1.value, c->op_label, 0);
    label_addUser(j, c);
  }
  vec_destroy(pending);
  hash_destroy(copied);
  return nested;
}

void optim_inline(AsmSymbol *psect) {
  if (psect == nullptr || (psect->s_flags & PF_NOTE)) return;
  if (!inline_classify(0, psect, nullptr)) {
    // On NYX12 nothing is in-lined, but each function that asked for it is
    // told so.
    for (OpNode *n = list_first(psect->s_psect.p_node); dev_isBaseline() && n != nullptr; n = op_nextReal(n)) {
      AsmSymbol *t = isCall(n) ? calleePsect(n) : nullptr;
      if (t != nullptr && t->s_psect.p_inline) inline_classify(1, t, n->op_1.value.v_base->s_name);
    }
    return;
  }
  int nested = 1;
  for (int sweep = 0; nested && sweep < INLINE_MAX_SWEEPS; sweep++) {
    nested = 0;
    for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) {
      if (!isCall(n)) continue;
      AsmSymbol *callee;
      Vector *chain = chainOf(n);
      AsmSymbol *t = calleePsect(n);
      if (t != nullptr && (t == psect || onChain(chain, t))) {
        // Recursion: copying would never end.
        if (t->s_psect.p_inline) warnNotInlined(n->op_1.value.v_base->s_name);
        continue;
      }
      if (!candidate(n, &callee)) continue;
      OpNode *l1 = newLabelNode(stringcache_printf("iL%u", gOptim.labelNumber++), n);
      op_link(n, l1);
      OpNode *l2 = newLabelNode(stringcache_printf("iL%u", gOptim.labelNumber++), n);
      op_link(l1, l2);
      gCopyChain = vec_new();
      if (gInline.chainStore == nullptr) gInline.chainStore = vec_new();
      vec_add(gInline.chainStore, gCopyChain);
      // The new chain is the call's own chain plus the callee. With a calling b and b calling a,
      // the copy of a holds a call to b with chain {a}; copying b then gives {a, b}, and the call
      // to a inside it stays a call.
      for (uint32_t i = 0; chain != nullptr && i < vec_size(chain); i++) vec_add(gCopyChain, vec_elementAt(chain, i));
      vec_add(gCopyChain, callee);
      if (inline_copyBody(list_first(callee->s_psect.p_node), l1, l2)) nested = 1;
      gCopyChain = nullptr;
      sym_noteInlined(n->op_1.value.v_base, callee, 1);
      op_free(n);
      // The call node is gone, so the walk resumes at l2. This also skips the fresh copy, whose
      // calls wait for the next sweep.
      n = l2;
    }
  }
}

void inline_removeBodies(void) {
  for (uint32_t i = 0; gInline.inlined != nullptr && i < vec_size(gInline.inlined); i++) {
    AsmSymbol *p = (AsmSymbol *)vec_elementAt(gInline.inlined, i);
    if (p->s_psect.p_keep) continue;
    OpNode *n = list_first(p->s_psect.p_node);
    while (n != nullptr) {
      // The successor is fetched first because op_free may take the node away.
      OpNode *next = op_nextReal(n);
      if (n->op_type != OPT_LABEL) op_free(n);
      n = next;
    }
  }
}
