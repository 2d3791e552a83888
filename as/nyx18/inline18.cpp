// inline18: copying called functions into their callers (see inline18.h).
#include "inline18.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "code.h"
#include "errata.h"
#include "freecache.h"
#include "hash.h"
#include "lexutil.h"
#include "list.h"
#include "main.h"
#include "nodes.h"
#include "pa18.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"

// Replaces calls in code psects by copies of the called bodies, then empties the bodies that are
// no longer wanted. inline18_run first builds the reference lists, since copying moves users
// between labels. optim_inlinePsect then puts a call to optim_inlineRequested or optim_autoInline
// and has optim_copyBody write the copy. gInline18 carries what these steps share: cached
// verdicts, the call being replaced and the callees that led to it. Removal comes last, because a
// body may serve as a source until the last psect is expanded.
Inline18State gInline18;

namespace {

const uint16_t kGoto = 0xEF00, kCall = 0xEC00, kMovlw = 0x0E00, kRetfie = 0x0010;

// The table grows by doubling: with 64 slots, psect 200 leads to 128 and then 256. Growth moves
// the table, so a returned pointer must not be held across another lookup.
uint8_t *decisionOf(const AsmSymbol *p) {
  uint32_t n = p->s_psect.p_number;
  if (n >= gInline18.decidedCap) {
    uint32_t cap = gInline18.decidedCap ? gInline18.decidedCap : 64;
    while (cap <= n) cap *= 2;
    // Only the old slots are copied over, so the new ones read as INLINE18_UNKNOWN (0) only if
    // mem_alloc hands out zeroed memory.
    uint8_t *d = (uint8_t *)mem_alloc(cap);
    if (gInline18.decided != nullptr) memcpy(d, gInline18.decided, gInline18.decidedCap);
    free(gInline18.decided);
    gInline18.decided = d;
    gInline18.decidedCap = cap;
  }
  return &gInline18.decided[n];
}

int isKept(const char *name) {
  for (uint32_t i = 0; gAsnyx18.keep != nullptr && i < vec_size(gAsnyx18.keep); i++)
    if (strcmp((const char *)vec_elementAt(gAsnyx18.keep, i), name) == 0) return 1;
  return 0;
}

int isEndLabel(const OpNode *n) {
  return n->op_type == OPT_LABEL && n->op_label != nullptr && strncmp(n->op_label->s_name, "__end_of", 8) == 0;
}

int hasComment(const OpNode *n, const char *marker) {
  return n->op_trailing != nullptr && strstr(n->op_trailing, marker) != nullptr;
}

/* A code psect of class CODE whose name has "text" but is no "swtext". */
int isTextCode(const AsmSymbol *p) {
  const AsmSymbol *cls = p->s_psect.p_class;
  return cls != nullptr && strcmp(cls->s_name, "CODE") == 0 && p->s_name != nullptr &&
         strstr(p->s_name, "text") != nullptr && strncmp(p->s_name, "swtext", 6) != 0;
}

/* What keeps a psect from being copied at a call site. */
int blocksCallSite(const OpNode *n) {
  switch (n->op_type) {
  case TK_DATA: return !errata_isNop(n);
  case TK_DF: case TK_DS: case TK_RCALL: case TK_ORG: case TK_ALIGN: return 1;
  // Clearing bit 0 catches 0x0010 and 0x0011, retfie without and with the fast bit, and lets
  // return (0x0012) pass. An interrupt return cannot become the plain goto that optim_copyBody
  // makes of returns.
  case TK_RETURN: return (n->op_subop & ~1u) == kRetfie;
  case TK_BRA: case TK_BCOND: case TK_GOTO: {
    const AsmValue *v = &n->op_1.value;
    if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return 1;
    const OpNode *l = v->v_base->s_label;
    return l != nullptr && l->op_label != nullptr && (l->op_label->s_flags & SF_GLOBAL);
  }
  default: return 0;
  }
}

int mayBeCopied(const AsmSymbol *p) {
  if (p->s_name == nullptr || p->s_name[0] == 0) return 0;
  if (p->s_flags & (PF_ABS | PF_OVRLD | PF_NOTE | INLINE18_PSECT_EXCLUDED)) return 0;
  if ((p->s_psect.p_optim & PA18_PSO_GIVEN) && !(p->s_psect.p_optim & PA18_PSO_CALLS)) return 0;
  return isTextCode(p);
}

AsmSymbol *calleePsect(const OpNode *call) { return op_targetPsect(call); }

/* The page setting both psects share: the minkvg selection and its group. */
int samePage(const AsmSymbol *a, const AsmSymbol *b) {
  uint32_t ma = a->s_psect.p_optim & 0x100, mb = b->s_psect.p_optim & 0x100;
  return ma == mb && (ma == 0 || a->s_psect.p_group == b->s_psect.p_group);
}

int followsSkip(const OpNode *n) {
  // Labels and other nodes that are no instructions are stepped over, since a skip acts on the
  // next instruction however many labels stand between. A node of type 0 ends the walk.
  const OpNode *p = n->op_prev;
  while (p != nullptr && p->op_type != 0 && !nodes_isInsn(p)) p = p->op_prev;
  return p != nullptr && p->op_type != 0 && nodes_isSkip(p);
}

Vector *chainOf(const OpNode *call) {
  return gInline18.chains != nullptr ? (Vector *)hash_lookup(gInline18.chains, call) : nullptr;
}

int onChain(const Vector *chain, const AsmSymbol *p) {
  for (uint32_t i = 0; chain != nullptr && i < vec_size(chain); i++)
    if (vec_elementAt(chain, i) == p) return 1;
  return 0;
}

// Defines the symbol at a new node but leaves linking it to the caller. A definition already held
// under that name would be overwritten, hence the serials and counters in the names passed in.
OpNode *newLabel(const char *name, const OpNode *like) {
  AsmSymbol *s = sym_lookup(name, SYM_ORDINARY);
  s->s_flags = (s->s_flags | SF_LABELSEEN) & ~(uint64_t)(SF_EXTERN | SF_UNDEFINED);
  // The definition counts as one use, as the parser counts it.
  if (s->s_refcount == 0) s->s_refcount = 1;
  OpNode *n = nodes_make(OPT_LABEL, 0);
  n->op_label = s;
  n->op_file = like->op_file;
  n->op_line = like->op_line;
  s->s_label = n;
  s->s_defpsect = like->op_psect;
  return n;
}

/* A transfer of the body aimed at the copy of its label, or at the
** callee's own label for now (remembered in pending). */
OpNode *copyTransfer(uint32_t type, uint16_t opcode, uint16_t copiedOpcode, const OpNode *n, HashTable *names,
                     Vector *pending) {
  // Only labels already copied are in names, so a backward jump finds its copy at once, while a
  // forward one misses and goes to pending.
  OpNode *target = branchTarget(n);
  OpNode *copy = target != nullptr && target->op_label != nullptr
                     ? (OpNode *)hash_lookup(names, target->op_label->s_name)
                     : nullptr;
  if (copy != nullptr) return nodes_makeTransfer(type, copiedOpcode, copy);
  OpNode *m = nodes_make(type, opcode);
  if (target != nullptr) {
    m->op_1.kind = OK_ADDRESS;
    expr_setSymbol(&m->op_1.value, target->op_label, 0);
    // Until pending is worked off, the copy counts as a real user of the callee's own label; for a
    // jump that leaves the body this is also the final state.
    target->op_label->s_refcount++;
    label_addUser(m, target);
  } else {
    optim_copyNode(m, n);
  }
  vec_add(pending, m);
  return m;
}

}  // namespace

void inline18_reset(void) {
  free(gInline18.decided);
  if (gInline18.inlined != nullptr) vec_destroy(gInline18.inlined);
  if (gInline18.chains != nullptr) hash_destroy(gInline18.chains);
  // The chains table only borrows these vectors, and several calls may share one, so they are
  // freed through chainStore, once each.
  for (uint32_t i = 0; gInline18.chainStore != nullptr && i < vec_size(gInline18.chainStore); i++)
    vec_destroy((Vector *)vec_elementAt(gInline18.chainStore, i));
  if (gInline18.chainStore != nullptr) vec_destroy(gInline18.chainStore);
  gInline18 = Inline18State{};
}

int optim_canInline(int forCallSite, AsmSymbol *psect, const char *callName) {
  uint8_t *d = decisionOf(psect);
  if (*d != INLINE18_UNKNOWN) return *d == INLINE18_YES;
  int yes = 0;
  const OpNode *entry = nullptr;
  // The verdict stays no when a blocking node comes before the end label or when there is no end
  // label. Nodes behind that label are not looked at.
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) {
    if (n->op_flags & OP_SKIPPED) continue;
    if (forCallSite && blocksCallSite(n)) break;
    if (n->op_type != OPT_LABEL || n->op_label == nullptr) continue;
    const char *name = n->op_label->s_name;
    if (isEndLabel(n)) {
      yes = !forCallSite || mayBeCopied(psect);
      break;
    }
    if (callName != nullptr && strcmp(name, callName) == 0) entry = n;
    // A name on the keep list pins the callee: with p_keep set, optim_copyBody does not list it
    // for removal.
    if (isKept(name)) psect->s_psect.p_keep = 1;
  }
  *d = yes ? INLINE18_YES : INLINE18_NO;
  if (!yes && psect->s_psect.p_inline && callName != nullptr) op_msgAt(entry, 1433, callName);
  return yes;
}

int optim_inlineRequested(OpNode *call) {
  if (call->op_type != TK_CALL || followsSkip(call)) return 0;
  AsmSymbol *t = calleePsect(call), *c = call->op_psect;
  if (t == nullptr || t == c || !samePage(t, c) || (t->s_flags & PF_NOTE)) return 0;
  if (!optim_canInline(1, t, call->op_1.value.v_base->s_name)) return 0;
  return t->s_psect.p_inline;
}

int optim_autoInline(OpNode *call) {
  if (!gAsnyx18.autoInline || call->op_type != TK_CALL) return 0;
  AsmSymbol *t = calleePsect(call), *c = call->op_psect;
  if (t == nullptr || t->s_psect.p_inline || t == c || !samePage(t, c) || (t->s_flags & PF_NOTE)) return 0;
  if (!optim_canInline(1, t, call->op_1.value.v_base->s_name) || !isTextCode(t)) return 0;
  // This must run before p_top is read as the size in bytes: 6 passes the limit below, 8 does not.
  size_psect(t);
  if (t->s_psect.p_top > INLINE18_AUTO_MAX) return 0;
  // The callee keeps its own code, as p_keep bars it from the removal list.
  t->s_psect.p_keep = 1;
  return 1;
}

void optim_copyNode(OpNode *dst, const OpNode *src) {
  op_copy(dst, src);
  // A line the optimizer must not change stays so in the copy.
  dst->op_flags |= src->op_flags & (OP_VOLATILE | OP_CLINE | PA18_UNCHANGEABLE);
  dst->op_callstack = src->op_callstack;
  dst->op_value = src->op_value;
}

void optim_copyBody(OpNode *first, OpNode *start, OpNode *end) {
  AsmSymbol *callee = first != nullptr ? first->op_psect : nullptr;
  if (callee == nullptr) return;
  if (!callee->s_psect.p_keep) {
    if (gInline18.inlined == nullptr) gInline18.inlined = vec_new();
    int known = 0;
    for (uint32_t i = 0; i < vec_size(gInline18.inlined) && !known; i++)
      known = vec_elementAt(gInline18.inlined, i) == callee;
    // The list holds candidates only; inline18_run may still set p_keep on them before it removes
    // code.
    if (!known) vec_add(gInline18.inlined, callee);
  }
  // One serial per body keeps copies apart: a label loop in the third and fourth bodies copied
  // becomes i3Lloop and i4Lloop.
  uint64_t serial = ++gInline18.serial;
  HashTable *names = hash_new(127, hash_string, hash_stringCompare);
  Vector *pending = vec_new();
  const OpNode *call = gInline18.call != nullptr ? gInline18.call : start;
  OpNode *at = start;
  auto put = [&](OpNode *m) {
    m->op_flags |= OP_INLINED;
    m->op_file = call->op_file;
    m->op_line = call->op_line;
    op_link(at, m);
    at = m;
  };
  auto toEnd = [&](void) { put(nodes_makeTransfer(TK_GOTO, kGoto, end)); };
  for (OpNode *n = first; n != nullptr && n->op_type != 0; n = n->op_next) {
    if (n->op_flags & OP_SKIPPED) continue;
    uint32_t t = n->op_type;
    if (t == TK_BRA || t == TK_BCOND || t == TK_GOTO) {
      put(copyTransfer(t, n->op_subop, n->op_subop, n, names, pending));
    } else if ((t == TK_CALL || t == TK_RCALL) && calleePsect(n) == callee) {
      put(copyTransfer(t, n->op_subop, kCall, n, names, pending));
    } else if (t == TK_RETLW && !hasComment(n, ";indir")) {
      // For retlw 5 this gives movlw 5 and a goto to end: the operand comes over with the copy,
      // and only type and opcode are replaced. A retlw marked ";indir" goes to the plain copy
      // below instead.
      OpNode *m = op_alloc();
      optim_copyNode(m, n);
      m->op_type = TK_MOVLW;
      m->op_subop = kMovlw;
      put(m);
      toEnd();
    } else if (t == TK_RETURN && !hasComment(n, ";indir")) {
      // With the call gone, no return address was pushed for this body, so a return kept here
      // would leave the caller itself.
      toEnd();
    } else if (t == OPT_LABEL && isEndLabel(n)) {
      break;
    } else if (t == OPT_LABEL) {
      const char *name = n->op_label != nullptr ? n->op_label->s_name : "";
      OpNode *l = newLabel(stringcache_printf("i%luL%s", (unsigned long)serial, name), start);
      put(l);
      hash_put(names, name, l);
    } else {
      OpNode *m = op_alloc();
      optim_copyNode(m, n);
      put(m);
      if (t == TK_CALL && gInline18.copyChain != nullptr) {
        // The chain of copies this call now sits in.
        if (gInline18.chains == nullptr) gInline18.chains = hash_new(31, hash_identity, hash_ptrCompare);
        hash_put(gInline18.chains, m, gInline18.copyChain);
      }
    }
  }
  // By now names holds the labels behind the jumps too, so forward jumps can be turned to their
  // copies.
  for (uint32_t i = 0; i < vec_size(pending); i++) {
    OpNode *j = (OpNode *)vec_elementAt(pending, i);
    OpNode *target = branchTarget(j);
    OpNode *c = target != nullptr && target->op_label != nullptr
                    ? (OpNode *)hash_lookup(names, target->op_label->s_name)
                    : nullptr;
    if (c == nullptr) continue;  // a jump out of the body keeps its target
    // The user entry and the use count move together; leaving either behind would make the
    // callee's label look used and the copy unused.
    label_removeUser(j, target);
    target->op_label->s_refcount--;
    expr_setSymbol(&j->op_1.value, c->op_label, 0);
    c->op_label->s_refcount++;
    label_addUser(j, c);
  }
  vec_destroy(pending);
  hash_destroy(names);
}

void optim_inlinePsect(AsmSymbol *psect) {
  if (psect == nullptr || (psect->s_flags & PF_NOTE) || !optim_canInline(0, psect, nullptr)) return;
  // Calls brought in by a copy stand before l2, where the walk resumes, so only another pass meets
  // them. Passes repeat until one expands nothing.
  for (int expanded = 1; expanded;) {
    expanded = 0;
    for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) {
      if (n->op_type != TK_CALL) continue;
      Vector *chain = chainOf(n);
      AsmSymbol *callee = calleePsect(n);
      // A callee already on the chain that made this copy: recursion.
      if (callee == nullptr || onChain(chain, callee)) continue;
      if (!optim_inlineRequested(n) && !(gAsnyx18.autoInline && optim_autoInline(n))) continue;
      OpNode *l1 = newLabel(stringcache_printf("iL%u", ++gSym.labelCount), n);
      op_link(n, l1);
      OpNode *l2 = newLabel(stringcache_printf("iL%u", ++gSym.labelCount), n);
      op_link(l1, l2);
      // The chain is extended in a fresh vector, because other calls copied from the same body
      // share the old one.
      Vector *copyChain = vec_new();
      if (gInline18.chainStore == nullptr) gInline18.chainStore = vec_new();
      vec_add(gInline18.chainStore, copyChain);
      for (uint32_t i = 0; chain != nullptr && i < vec_size(chain); i++) vec_add(copyChain, vec_elementAt(chain, i));
      // Say B calls C, C calls B, and A, expanded first, calls B: the copied call of C carries the
      // chain B, the call of B copied from C carries B, C, and that one is left alone.
      vec_add(copyChain, callee);
      gInline18.copyChain = copyChain;
      gInline18.call = n;
      optim_copyBody(list_first(callee->s_psect.p_node), l1, l2);
      gInline18.copyChain = nullptr;
      gInline18.call = nullptr;
      AsmSymbol *target = n->op_1.value.v_base;
      if (target->s_refcount > 0 && target->s_refcount != SYM_KEEP_COUNT) target->s_refcount--;
      // The call is freed only now, since the labels and the copy take their source line from it;
      // the walk must then go on from l2.
      op_free(n);
      n = l2;
      expanded = 1;
    }
  }
}

void inline18_run(Vector *codePsects) {
  uint32_t count = codePsects != nullptr ? vec_size(codePsects) : 0;
  for (uint32_t i = 0; i < count; i++) {
    AsmSymbol *p = (AsmSymbol *)vec_elementAt(codePsects, i);
    psect_freeUsers(p);
    psect_buildUsers(p);
  }
  // In psect-list order: the serials of the copied labels depend on it.
  for (uint32_t i = 0; i < count; i++) optim_inlinePsect((AsmSymbol *)vec_elementAt(codePsects, i));
  // A copied callee still reached by a call or goto from another psect stays.
  for (uint32_t i = 0; i < count; i++) {
    AsmSymbol *p = (AsmSymbol *)vec_elementAt(codePsects, i);
    // This scan has to follow the expansions, or calls about to be replaced would pin their
    // callees. Only p_inline callees need the mark here, as automatic ones got theirs in
    // optim_autoInline.
    for (OpNode *n = list_first(p->s_psect.p_node); n != nullptr; n = op_nextReal(n)) {
      if (n->op_type != TK_CALL && n->op_type != TK_GOTO) continue;
      OpNode *t = branchTarget(n);
      if (t != nullptr && t->op_psect != p && t->op_psect != nullptr && t->op_psect->s_psect.p_inline)
        t->op_psect->s_psect.p_keep = 1;
    }
  }
  for (uint32_t i = 0; gInline18.inlined != nullptr && i < vec_size(gInline18.inlined); i++) {
    AsmSymbol *p = (AsmSymbol *)vec_elementAt(gInline18.inlined, i);
    if (p->s_psect.p_keep) continue;
    OpNode *next;
    for (OpNode *n = list_first(p->s_psect.p_node); n != nullptr; n = next) {
      next = op_nextReal(n);
      if (n->op_type == OPT_LABEL && n->op_label != nullptr) {
        const char *name = n->op_label->s_name;
        // A body with the labels _f (global), l4 and iL7 shrinks to _f and iL7.
        if (((n->op_label->s_flags & SF_GLOBAL) && name[0] == '_') || strncmp(name, "iL", 2) == 0) continue;
        // The symbol loses its definition with the node.
        n->op_label->s_label = nullptr;
        n->op_label->s_flags |= SF_UNDEFINED;
        n->op_label->s_refcount = 0;
      }
      op_free(n);
    }
  }
  for (uint32_t i = 0; i < count; i++) psect_freeUsers((AsmSymbol *)vec_elementAt(codePsects, i));
}
