// optim18: the -O stage, the per-psect driver, reachability and the node
// edits the phases share (see optim18.h).
#include "optim18.h"

#include <cstring>
#include <vector>

#include "astarget.h"
#include "code.h"
#include "expr.h"
#include "loopguard.h"
#include "parser.h"
#include "sym.h"
#include "vector.h"

Optim18State gOptim18;

void optim18_reset(void) {
  if (gOptim18.global != nullptr) loopguard_free(gOptim18.global);
  gOptim18 = Optim18State{};
  gOptim18.carry = -1;
  gOptim18.walk = optim18_peephole;
}

/* ---- Node tests ---- */

int optim18_isLabel(const OpNode *n) { return n->op_type == OPT_LABEL || n->op_type == OPT_TLABEL; }

int optim18_isSkip(const OpNode *n) {
  return n->op_type == TK_BITSKIP || n->op_type == TK_DECSKIP || n->op_type == TK_CMPSKIP;
}

int optim18_changeable(const OpNode *n) { return (n->op_flags & ((uint32_t)OP_CLINE | (uint32_t)ASMOPT18_OFF)) == 0; }

int optim18_isCondBarrier(const OpNode *n) {
  if (n->op_type != TK_IF && n->op_type != TK_ELSIF) return 0;
  AsmValue c;
  copyexpr(&c, &n->op_1.value);
  expr_fold(&c);
  return !expr_isConst(&c);
}

int optim18_isReturn(const OpNode *n) { return n->op_type == TK_RETURN || n->op_type == TK_RETLW; }
int optim18_isGoto(const OpNode *n) { return n->op_type == TK_GOTO; }

OpNode *optim18_prevInsn(const OpNode *n) {
  for (OpNode *p = n->op_prev; p != nullptr && p->op_type != 0; p = p->op_prev)
    if (!optim18_isLabel(p)) return p;
  return nullptr;
}

OpNode *optim18_insnAt(OpNode *n) {
  while (n->op_type != 0 && optim18_isLabel(n)) n = n->op_next;
  return n;
}

OpNode *optim18_nextInsn(const OpNode *n) { return optim18_insnAt(n->op_next); }

int optim18_precededBySkip(const OpNode *n) {
  const OpNode *p = optim18_prevInsn(n);
  return p != nullptr && optim18_isSkip(p);
}

OpNode *optim18_target(const OpNode *n) {
  const AsmValue *v = &n->op_1.value;
  if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr || v->v_offs != 0) return nullptr;
  OpNode *l = v->v_base->s_label;
  return l != nullptr && l->op_serial != 0 ? l : nullptr;
}

int optim18_samePage(const AsmSymbol *a, const AsmSymbol *b) {
  if (a == b) return 1;
  if (a == nullptr || b == nullptr) return 0;
  return a->s_psect.p_class == b->s_psect.p_class && a->s_psect.p_delta == b->s_psect.p_delta &&
         a->s_psect.p_space == b->s_psect.p_space;
}

void optim18_touch(void) {
  gOptim18.changed = 1;
  gOptim18.edits++;
}

void optim18_delete(OpNode *n) {
  optim18_touch();
  if (optim18_isLabel(n) && n->op_label != nullptr) {
    // The symbol must not keep pointing at a node that goes back to the pool.
    if (label_delete(n)) return;
    if (n->op_label->s_label == n) n->op_label->s_label = nullptr;
  }
  op_free(n);
}

void optim18_retarget(OpNode *jump, OpNode *label) {
  OpNode *old = branchTarget(jump);
  if (old != nullptr) label_removeUser(jump, old);
  expr_setSymbol(&jump->op_1.value, label->op_label, 0);
  label->op_label->s_refcount++;
  label_addUser(jump, label);
  optim18_touch();
}

OpNode *optim18_newGoto(OpNode *pos, OpNode *label) {
  OpNode *g = op_alloc();
  g->op_type = TK_GOTO;
  g->op_subop = 0xEF00;
  g->op_file = pos->op_file;
  g->op_line = pos->op_line;
  g->op_1.kind = OK_ADDRESS;
  expr_setSymbol(&g->op_1.value, label->op_label, 0);
  label->op_label->s_refcount++;
  g->op_flags |= OP_REACHED;
  op_insertAfter(pos, g);
  label_addUser(g, label);
  optim18_touch();
  return g;
}

/* ---- Reachability ---- */

void optim_markReachable(OpNode *start) {
  // An explicit stack: the set of marks does not depend on the order, and a
  // long run of skips would otherwise nest as deep as the list is long.
  std::vector<OpNode *> work{start};
  const AsmSymbol *psect = start != nullptr ? start->op_psect : nullptr;
  while (!work.empty()) {
    OpNode *n = work.back();
    work.pop_back();
    while (n != nullptr && n->op_type != 0 && n->op_psect == psect && !(n->op_flags & OP_REACHED)) {
      n->op_flags |= OP_REACHED;
      if (optim18_isSkip(n)) {
        OpNode *skipped = optim18_nextInsn(n);
        if (skipped->op_type == 0) break;
        work.push_back(optim18_nextInsn(skipped));
        n = skipped;
        // The skipped instruction itself is reached by falling through.
        continue;
      }
      if (n->op_type == TK_GOTO) {
        n = n->op_1.value.v_rtype == AV_SYMBOL && n->op_1.value.v_base != nullptr ? n->op_1.value.v_base->s_label
                                                                                  : nullptr;
        continue;
      }
      if (n->op_type == TK_CALL) {
        if (n->op_1.value.v_rtype == AV_SYMBOL && n->op_1.value.v_base != nullptr &&
            n->op_1.value.v_base->s_label != nullptr)
          work.push_back(n->op_1.value.v_base->s_label);
      }
      n = n->op_next;
    }
  }
}

static int isRoot(const AsmSymbol *s) {
  return s != nullptr && ((s->s_flags & SF_GLOBAL && s->s_label != nullptr) || s->s_refcount > 1);
}

void optim_markFromSymbols(AsmSymbol *psect) {
  // Roots outside the psect reach it only through labels that are roots
  // themselves, so the roots whose labels lie here give the same marks as
  // a walk over the whole table.
  OpNode *first = list_first(psect->s_psect.p_node);
  for (OpNode *n = first; n != nullptr; n = op_nextReal(n))
    if (n->op_type == OPT_LABEL && isRoot(n->op_label) && n->op_label->s_label == n) optim_markReachable(n);
  if (first != nullptr) optim_markReachable(first);
}

/* ---- The driver ---- */

static void prepare(AsmSymbol *psect) {
  PsectList *l = psect->s_psect.p_node;
  OpNode *first = list_first(l);
  if (first == nullptr) return;
  // set nodes go just behind the first node, in their order.
  OpNode *pos = first, *next;
  for (OpNode *n = first->op_next; n->op_type != 0; n = next) {
    next = n->op_next;
    if (n->op_type != TK_SET) continue;
    if (pos->op_next != n) {
      op_unlink(n);
      op_link(pos, n);
    }
    pos = n;
  }
  for (OpNode *n = list_first(l); n != nullptr; n = op_nextReal(n)) n->op_flags &= ~(uint32_t)OP_REACHED;
  optim_markFromSymbols(psect);
  for (OpNode *n = list_first(l); n != nullptr; n = op_nextReal(n)) {
    expr_fold(&n->op_1.value);
    expr_fold(&n->op_2.value);
  }
}

/* Unreachable head: the first nodes that no mark reached go, an org starts
** marking again.  A node that may not be deleted (or a kept conditional)
** ends the step. */
static void dropUnreachableHead(AsmSymbol *psect) {
  for (;;) {
    OpNode *n = list_first(psect->s_psect.p_node);
    if (n == nullptr || (n->op_flags & OP_REACHED)) return;
    if (n->op_type == TK_ORG) {
      optim_markReachable(n);
      if (!(n->op_flags & OP_REACHED)) return;
      continue;
    }
    if (!optim18_changeable(n) || optim18_isCondBarrier(n)) return;
    // A label that jumps still name stays (they would lose their target).
    if (optim18_isLabel(n) && n->op_users != nullptr && vec_size(n->op_users) > 0) return;
    optim18_delete(n);
  }
}

/* What the driver needs to know of the whole program, found once. */
static void startProgram(void) {
  if (gOptim18.started) return;
  gOptim18.started = 1;
  if (gOptim18.walk == nullptr) gOptim18.walk = optim18_peephole;
  if (gOptim18.global == nullptr) gOptim18.global = loopguard_new(OPTIM18_GLOBAL_LIMIT);
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, i))->pl_psect;
    if (p != nullptr && (strcmp(p->s_name, "codecov_info") == 0 || strcmp(p->s_name, "codecov_info_hdr") == 0))
      gOptim18.codecov = 1;
  }
  // The start address END names is a use no jump list shows.
  if (gParse18.hasStart && gParse18.start.v_rtype == AV_SYMBOL && gParse18.start.v_base != nullptr)
    gParse18.start.v_base->s_refcount = SYM_KEEP_COUNT;
}

int optim18_run(AsmSymbol *psect) {
  startProgram();
  PsectList *l = psect->s_psect.p_node;
  gOptim18.passesRun = 0;
  if (l == nullptr || list_first(l) == nullptr) return 0;
  uint32_t sel = psect->s_psect.p_optim;
  int given = (sel & PSO_GIVEN) != 0;
  int peep = !given || (sel & PSO_PEEP), jump = !given || (sel & PSO_JUMP);
  psect_refreshUsers(psect);
  prepare(psect);
  LoopGuard *passes = loopguard_new(OPTIM18_PASS_LIMIT), *steps = loopguard_new(OPTIM18_STEP_LIMIT);
  int any = 0;
  for (;;) {
    int passChanged = 0;
    gOptim18.passesRun++;
    loopguard_reset(steps);
    if (peep) {
      while (gOptim18.walk(psect)) {
        passChanged = 1;
        if (!loopguard_step(steps)) break;
      }
    }
    loopguard_reset(steps);
    if (jump) {
      for (;;) {
        gOptim18.changed = 0;
        dropUnreachableHead(psect);
        psect_refreshUsers(psect);
        int head = gOptim18.changed;
        int c = optim18_jumps(psect) | head;
        if (!c) break;
        passChanged = 1;
        if (!loopguard_step(steps)) break;
      }
    }
    if (!passChanged) break;
    any = 1;
    if (!loopguard_step(passes)) break;
  }
  if (jump && optim18_hoist(psect)) any = 1;
  loopguard_free(passes);
  loopguard_free(steps);
  return any;
}

/* ---- The stage ---- */

int optim18_isCodePsect(const AsmSymbol *psect) {
  const char *name = psect->s_name;
  if (psect->s_flags & PF_NOTE) return 0;
  if (strncmp(name, "swtext", 6) == 0) return 0;
  return strncmp(name, "intcode", 7) == 0 || strstr(name, "text") != nullptr;
}

static std::vector<AsmSymbol *> codePsects(Vector *code) {
  std::vector<AsmSymbol *> out;
  for (uint32_t i = 0; i < vec_size(code); i++) out.push_back((AsmSymbol *)vec_elementAt(code, i));
  return out;
}

static void rebuildUsers(const std::vector<AsmSymbol *> &ps) {
  for (AsmSymbol *p : ps) psect_freeUsers(p);
  for (AsmSymbol *p : ps) psect_buildUsers(p);
}

void optim18_stage(Vector *code, const Optim18Steps *steps) {
  std::vector<AsmSymbol *> ps = codePsects(code);
  startProgram();
  for (AsmSymbol *p : ps) {
    psect_buildUsers(p);
    if (list_first(p->s_psect.p_node) != nullptr) size_psect(p);
  }
  if (steps != nullptr && steps->inlining != nullptr) {
    steps->inlining(steps->ctx);
    for (AsmSymbol *p : ps)
      if (list_first(p->s_psect.p_node) != nullptr) size_psect(p);
  }
  rebuildUsers(ps);
  gOptim18.branchConversion = 0;
  for (AsmSymbol *p : ps) {
    psect_refreshUsers(p);
    optim18_run(p);
  }
  rebuildUsers(ps);
  // Pruning and the driver take turns until neither changes anything.  A
  // kept label ("__end_of_", "__ccov") is met in every round, so only labels
  // actually deleted count, and the rounds are bounded.
  gOptim18.branchConversion = 1;
  for (uint32_t round = 0; round < OPTIM18_STAGE_ROUNDS; round++) {
    int changed = 0;
    for (AsmSymbol *p : ps) {
      psect_refreshUsers(p);
      uint32_t before = gList.removedLabels;
      psect_deleteUnusedLabels(p);
      if (gList.removedLabels != before) changed = 1;
    }
    for (AsmSymbol *p : ps) changed |= optim18_run(p);
    if (!changed) break;
  }
  if (steps != nullptr && steps->abstraction != nullptr) {
    steps->abstraction(steps->ctx);
    ps = codePsects(code);
  }
  for (AsmSymbol *p : ps) optim18_run(p);
  rebuildUsers(ps);
}
