// pa18: procedural abstraction's NYX18 parameters (see pa18.h).
#include "pa18.h"

#include <cstring>

#include "astarget.h"
#include "code.h"
#include "emasm.h"
#include "hash.h"
#include "list.h"
#include "main.h"
#include "nodes.h"
#include "pa.h"
#include "sfr.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"

namespace {

int isGoto(const OpNode *n) { return n != nullptr && n->op_type == TK_GOTO; }
int isJump(const OpNode *n) {
  return n != nullptr && (n->op_type == TK_GOTO || n->op_type == TK_BRA || n->op_type == TK_BCOND);
}
// A skip counts as a transfer because it too can continue at another node, the one pa18_target
// finds for it. Calls and returns do not count; they have their own tests.
int isTransfer(const OpNode *n) { return isJump(n) || pa18_isSkip(n); }
// Narrower than isTransfer: bra and the conditional branches are left out, so they are not hashed
// by distance.
int hashesDistance(const OpNode *n) { return isGoto(n) || pa18_isSkip(n); }
int isCall(const OpNode *n) { return n != nullptr && n->op_type == TK_CALL; }
int isReturn(const OpNode *n) { return n != nullptr && (n->op_type == TK_RETURN || n->op_type == TK_RETLW); }

OpNode *nextInsn(OpNode *n) { return nodes_nextInsn(n); }

// Walks back from the node before n, passing labels and other non-instructions: with btfss, a
// label, then goto, the answer for goto is 1. A node of type 0 ends the walk like a null pointer.
int followsSkip(const OpNode *n) {
  if (n == nullptr) return 0;
  const OpNode *p = n->op_prev;
  while (p != nullptr && p->op_type != 0 && !nodes_isInsn(p)) p = p->op_prev;
  return p != nullptr && p->op_type != 0 && pa18_isSkip(p);
}

/* A node only this code reaches: one after a skip, or a label no other
** module names. */
int isSkipTargetLabel(const OpNode *n) {
  if (n == nullptr) return 0;
  if (followsSkip(n)) return 1;
  return n->op_type == OPT_LABEL && n->op_label != nullptr && !(n->op_label->s_flags & SF_LABELSEEN);
}

int sameValue(const AsmValue *a, const AsmValue *b) {
  return expr_equal(const_cast<AsmValue *>(a), const_cast<AsmValue *>(b));
}

/* Same family and opcode; for skips the same operands as well. */
int sameInsnLoose(const OpNode *a, const OpNode *b) {
  // For jumps a 1 says nothing about where they lead: two gotos to different labels pass. Anything
  // that is neither jump nor skip gives 0, even when both nodes are identical.
  if (a == nullptr || b == nullptr || a->op_type != b->op_type || a->op_subop != b->op_subop) return 0;
  if (isJump(a)) return 1;
  if (!pa18_isSkip(a)) return 0;
  return a->op_dest == b->op_dest && a->op_access == b->op_access && a->op_1.kind == b->op_1.kind &&
         a->op_2.kind == b->op_2.kind && sameValue(&a->op_1.value, &b->op_1.value) &&
         sameValue(&a->op_2.value, &b->op_2.value);
}

OpNode *makeJump(OpNode *label) { return nodes_makeTransfer(TK_GOTO, 0xEF00, label); }
// 0xEC00 lacks the 0x0100 bit that the parser sets for an "f" or 1 operand, and makeReturn's
// 0x0012 lacks the matching bit 1. Change one only together with the other.
OpNode *makeCall(OpNode *label) { return nodes_makeTransfer(TK_CALL, 0xEC00, label); }
OpNode *makeReturn(void) { return nodes_make(TK_RETURN, 0x0012); }

/* "PL" and the symbol table's label counter; the label stays. */
OpNode *makeLabel(void) { return op_keptLabel(stringcache_printf("PL%u", ++gSym.labelCount)); }

int mayRun(void) { return pa18_enabled(); }
int spaceGoal(void) { return gAsnyx18.goalSpace; }
/* A sequence must be larger than the call that replaces it: one of just
** the call cost (three 2-byte instructions) would make the code grow. */
uint32_t threshold(void) { return PA18_CALL_COST + 1; }
/* The comparison text: the one-line assembly text of the node. */
const char *text(OpNode *n) { return emasm(n, EMASM_COMPARE); }

// With p_optim 0 (no list) or 0x11 the psect passes this test; with 0x01 it is refused.
int psectMayTake(const AsmSymbol *p) {
  if (p == nullptr || (p->s_flags & PF_NOTE) || p->s_name == nullptr) return 0;
  // An optimisation list without "pa" keeps the psect out.
  if ((p->s_psect.p_optim & PA18_PSO_GIVEN) && !(p->s_psect.p_optim & PA18_PSO_CALLS)) return 0;
  const AsmSymbol *cls = p->s_psect.p_class;
  return cls != nullptr && strcmp(cls->s_name, "CODE") == 0 && strstr(p->s_name, "text") != nullptr &&
         strncmp(p->s_name, "swtext", 6) != 0;
}

int namesControlReg(const OpOperand *o) { return o->kind != OK_NONE && (sfr_isTos(o) || sfr_isPcLatch(o)); }

}  // namespace

int pa18_isSkip(const OpNode *n) { return nodes_isSkip(n); }

OpNode *pa18_target(const OpNode *n) {
  if (!pa18_isSkip(n)) return branchTarget(n);
  // The search starts at the node it is given, so both calls pass op_next. For btfss, movf, bcf
  // the result is bcf; it is null when the list ends first.
  OpNode *skipped = nextInsn(n->op_next);
  return skipped != nullptr ? nextInsn(skipped->op_next) : nullptr;
}

int pa18_mayAbstract(const OpNode *n) {
  if (n == nullptr || n->op_line == 0 || !gCode18.optimize || (n->op_flags & PA18_UNCHANGEABLE)) return 0;
  if (!psectMayTake(n->op_psect)) return 0;
  if (namesControlReg(&n->op_1) || namesControlReg(&n->op_2)) return 0;
  // TK_INHERENT is refused whatever its opcode, so daw stays out as well. Returns and gotos are
  // allowed, as a sequence may end in one.
  switch (n->op_type) {
  case TK_PUSHPOP: case TK_RCALL: case TK_CALL: case TK_CALLW: case TK_INHERENT: case TK_TRAP: case TK_TRET:
  case TK_DEBUGOP: case TK_SETCNT:
  // Conditional directives decide later what is assembled.
  case TK_IF: case TK_ELSIF: case TK_ELSE: case TK_ENDIF:
    return 0;
  default:
    break;
  }
  // The instruction just before an inherent opcode 2 is refused too, so the two stay together in
  // place.
  const OpNode *next = nextInsn(n->op_next);
  return !(next != nullptr && next->op_type == TK_INHERENT && next->op_subop == 2);
}

int pa18_enabled(void) {
  return gAsnyx18.goalSpace && !gAsnyx18.goalDebug && !(gCode18.errata & PA18_ERRATA_OFF) && !gAsnyx18.noPa;
}

void pa18_sortPsects(Vector *code, Vector *common, Vector *groups) {
  // Entry k belongs to list k of groups, which holds only if the caller passes groups in empty.
  Vector *numbers = vec_new();  /* group number of each list of groups */
  for (uint32_t i = 0; gSym.psects != nullptr && i < vec_size(gSym.psects); i++) {
    AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, i))->pl_psect;
    const char *name = p->s_name;
    // This must come before the next test, since "swtext" itself contains "text".
    if ((p->s_flags & PF_NOTE) || name == nullptr || strncmp(name, "swtext", 6) == 0) continue;
    if (strncmp(name, "intcode", 7) != 0 && strstr(name, "text") == nullptr) continue;
    vec_add(code, p);
    if (!(p->s_psect.p_optim & PA18_PSO_MINKVG)) {
      vec_add(common, p);
      continue;
    }
    // Numbers are stored plus one, so group 0 is not a null element. Psects of groups 3, 0, 3 give
    // numbers 4, 1; the first and third share list 0, the second gets list 1.
    uint32_t k = 0;
    while (k < vec_size(numbers) && (uintptr_t)vec_elementAt(numbers, k) != p->s_psect.p_group + 1u) k++;
    if (k == vec_size(numbers)) {
      vec_add(numbers, (void *)(uintptr_t)(p->s_psect.p_group + 1u));
      vec_add(groups, vec_new());
    }
    vec_add((Vector *)vec_elementAt(groups, k), p);
  }
  vec_destroy(numbers);
}

void pa18_freeGroups(Vector *groups) {
  // Only the lists are freed; the psects in them still belong to gSym.psects.
  for (uint32_t g = 0; g < vec_size(groups); g++) vec_destroy((Vector *)vec_elementAt(groups, g));
  vec_destroy(groups);
}

void pa18_run(Vector *common, Vector *groups, Vector *codePsects) {
  if (!pa18_enabled()) return;
  // Interrupt code is never a candidate.
  auto runOne = [&](Vector *list) {
    // A filtered copy leaves the caller's list as it was.
    Vector *take = vec_new();
    for (uint32_t i = 0; list != nullptr && i < vec_size(list); i++) {
      AsmSymbol *p = (AsmSymbol *)vec_elementAt(list, i);
      if (strncmp(p->s_name, "int", 3) != 0) vec_add(take, p);
    }
    if (vec_size(take) > 0) pa_runGroup(take, codePsects);
    vec_destroy(take);
  };
  runOne(common);
  // Each group gets a run of its own, so code from different groups is never offered to the core
  // together.
  for (uint32_t g = 0; groups != nullptr && g < vec_size(groups); g++) runOne((Vector *)vec_elementAt(groups, g));
}

// The entries are matched by position, and many share one signature, so two swapped functions
// would still compile.
const PaTarget pa_targetParams = {
    20, 19, 1, PF_GLOBAL,
    mayRun, spaceGoal, threshold, text,
    isTransfer, hashesDistance, pa18_target, isCall, isReturn,
    isSkipTargetLabel, pa18_mayAbstract, sameInsnLoose, nextInsn, followsSkip,
    makeLabel, makeJump, makeCall, makeReturn, size_psect,
};
