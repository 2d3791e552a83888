// Per-function optimisation: the blocks linked into a flow graph, jumps
// threaded, unreachable and identical blocks dropped, liveness and
// constants propagated over the blocks, reads of constants replaced, dead
// single stores removed, register variables chosen and the trial emission
// that leaves the function's summaries.
#include "optimfunc.h"

#include "alert.h"
#include "bitset.h"
#include "callgraph.h"
#include "dag.h"
#include "frame.h"
#include "func.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "matrix.h"
#include "optim.h"
#include "ptrset.h"
#include "stackmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"
#include "zassert.h"
#include "zeldebug.h"

// The arguments are evaluated only while traceConst is set, so they must not have side effects
// that the code depends on.
#define OPT_TRACE(...) (gOptFunc.traceConst ? zeldebug_printf(__VA_ARGS__) : (void)0)

static Block *blk_at(FuncRec *fp, uint32_t i) { return (Block *)vec_elementAt(fp->f_blocks, i); }

/* Adds s to the ascending, distinct list. */
static void blk_listAdd(Vector *list, Block *s) {
  // Searches from the end, which is quick when arcs arrive in block order. Adding block 7 to 2, 5,
  // 9 stops between 5 and 9 and inserts there. As block numbers are distinct, a block already
  // listed can only sit just before that place.
  uint32_t n = vec_size(list), i = n;
  while (i > 0 && ((Block *)vec_elementAt(list, i - 1))->b_num > s->b_num) i--;
  if (i > 0 && vec_elementAt(list, i - 1) == s) return;
  if (i == n) vec_add(list, s);
  else vec_insert(list, s, i);
}

static Block *blk_labelOf(FuncRec *fp, const Node *constant) {
  return constant != nullptr ? func_labelBlock(fp, constant->t_val) : nullptr;
}

/* The arcs of a switch: every case label and the default. */
static void blk_switchArcs(FuncRec *fp, Block *b, Node *sw) {
  // The right side is a comma chain. Each link's left operand is a case whose own right operand is
  // the label, and a constant at the tail is the default. Labels that resolve to no block add no
  // arc.
  Node *c = sw->t_right;
  while (c != nullptr && c->t_op == O_COMMA) {
    if (c->t_left != nullptr) {
      Block *t = blk_labelOf(fp, c->t_left->t_right);
      if (t != nullptr) blk_listAdd(b->b_succ, t);
    }
    c = c->t_right;
  }
  if (c != nullptr && c->t_op == O_CONST) {
    Block *t = blk_labelOf(fp, c);
    if (t != nullptr) blk_listAdd(b->b_succ, t);
  }
}

/* ---- The optimiser's use walk ---- */

static void blk_noteUseOpt(Block *b, Symbol *sym, Node *asg, int uncertain) {
  // Differs from blk_noteUse in that it updates existing records only: no reference is counted and
  // no variable joins f_locals, so repeated rounds do not inflate the counts.
  BlockVar *v = blk_var(b, sym);
  if (v == nullptr || (v->v_skip & V_SKIP)) return;
  uint16_t i = (uint16_t)b->b_stmtidx;
  int first = v->v_count == 0;
  v->v_count++;
  if (asg == nullptr) {
    if (first) v->v_first = i;
    v->v_last = i;
    v->v_use |= VU_READ;
    return;
  }
  int plain = asg->t_op == O_ASSIGN;
  if (first) {
    v->v_first = i;
    if (!uncertain && plain) v->v_use |= VU_DEADIN;
  }
  v->v_last = i;
  v->v_lastset = i;
  // A write counts as whole only if it is as wide as the variable. Storing one byte into a
  // two-byte variable falls through to the partial case below.
  if (!uncertain && nodeSize(asg) == typeSize(sym->s_type)) {
    blk_noteWholeWrite(v, asg, sym, plain, i);
    return;
  }
  if (!(v->v_use & VU_PARTIAL)) {
    v->v_firstset = v->v_last;
    v->v_use = (v->v_use & ~VU_WRITTEN) | VU_PARTIAL;
  }
  // Part of the variable may still hold its old value, so no constant can be given for it at the
  // end of the block.
  v->v_state &= ~VS_CONSTOUT;
  if (!plain) v->v_use |= VU_READ;
}

static void blk_noteTargetsOpt(Block *b, Node *ptr, Node *asg, int uncertain) {
  PointNode *p = ptr != nullptr ? ptr->t_point : nullptr;
  if (p == nullptr || p->p_targets == nullptr) return;
  uint32_t n = ptrset_size(p->p_targets);
  Vector *t = ptrset_vector(p->p_targets);
  for (uint32_t k = 0; k < vec_size(t); k++) {
    Symbol *s = ((PointNode *)vec_elementAt(t, k))->p_sym;
    // Each target of a pointer with several is written uncertainly, since the store reaches just
    // one of them.
    if (s != nullptr) blk_noteUseOpt(b, s, asg, uncertain || n > 1);
  }
  vec_destroy(t);
}

static Node *blk_visitUseOpt(void *ctx, Node *n, int cond, int generated, int valueUsed) {
  (void)cond, (void)valueUsed;
  Block *b = (Block *)ctx;
  if (n->t_op == O_ID) {
    if (n->t_sym != nullptr) blk_noteUseOpt(b, n->t_sym, nullptr, 0);
    return n;
  }
  if (n->t_op == O_STAR) {
    blk_noteTargetsOpt(b, n->t_left, nullptr, 0);
    return n;
  }
  uint64_t ar = op_arity(n->t_op);
  // Both bits are tested: 0x8000 with 0x4000 clear is a write, whereas an operator with both set
  // is left to the walk as an ordinary node.
  if ((ar == UNARY || ar == BINARY) && (dopetab[n->t_op] & 0xC000) == 0x8000) {
    Node *l = n->t_left;
    if (l == nullptr) return n;
    if (l->t_op == O_ID && l->t_sym != nullptr) {
      blk_noteUseOpt(b, l->t_sym, n, generated);
      return nullptr;
    }
    if (l->t_op == O_BITFIELD && l->t_left != nullptr && l->t_left->t_op == O_ID && l->t_left->t_sym != nullptr) {
      // A plain store to a bit field changes only the field's bits, so it is passed on as
      // uncertain and the variable keeps no known constant.
      blk_noteUseOpt(b, l->t_left->t_sym, n, generated || n->t_op == O_ASSIGN);
      return nullptr;
    }
    if (l->t_op == O_STAR) blk_noteTargetsOpt(b, l->t_left, n, generated);
  }
  return n;
}

static void blk_walkUses(Block *b) {
  for (uint32_t j = 0; j < vec_size(b->b_stmts); j++) {
    // The visitor gets just the block, so this field tells blk_noteUseOpt which statement it is
    // in. It has to be set before the walk.
    b->b_stmtidx = j;
    Node *s = (Node *)vec_elementAt(b->b_stmts, j);
    Node *w = treeWalk(WALK_RNL, b, s, blk_visitUseOpt, 0, 0, 1);
    if (w != s) vec_setAt(b->b_stmts, w, j);
  }
}

/* ---- Constant replacement ---- */

static int repl_isVar(const Node *n, const Symbol *var) { return n != nullptr && n->t_op == O_ID && n->t_sym == var; }

// Gives the operator to combine with, as O_PLUS for O_ASPLUS. The 0 for anything else, O_ASSIGN
// included, tells repltree that the assignment needs no rewriting.
static uint32_t repl_plainOp(uint32_t op) {
  switch (op) {
  case O_ASMOD: return O_MOD;
  case O_ASAND: return O_AND;
  case O_ASMUL: return O_MUL;
  case O_ASPLUS: return O_PLUS;
  case O_ASMINUS: return O_MINUS;
  case O_ASDIV: return O_DIV;
  case O_ASSHL: return O_SHL;
  case O_ASSHR: return O_SHR;
  case O_ASXOR: return O_XOR;
  case O_ASOR: return O_OR;
  default: return 0;
  }
}

// The node is changed in place, so its parent's pointer stays valid. It keeps the variable's type,
// and constFitToType then fits the value to that type.
static void repl_toConst(Node *id, int64_t value) {
  id->t_op = O_CONST;
  id->t_val = value;
  id->t_sym = nullptr;
  id->t_point = nullptr;
  constFitToType(id, id, 0);
}

// Replaces reads of var in the tree by value and returns nonzero if anything changed. Right
// operands are handled by recursion and the left side by the loop. The caller must make sure that
// var holds value wherever n reads it.
int repltree(FuncRec *fp, Node *n, Symbol *var, int64_t value) {
  int res = 0;
  while (n != nullptr) {
    // Below an address operator the variable itself is needed; a constant has no address.
    if (n->t_op == O_ADDR) return res;
    for (uint32_t i = 0; i < vec_size(n->t_seq); i++) res |= repltree(fp, (Node *)vec_elementAt(n->t_seq, i), var, value);
    if (repl_isVar(n, var)) {
      repl_toConst(n, value);
      return 1;
    }
    uint64_t ar = op_arity(n->t_op);
    if (ar == BINARY) {
      if (repl_isVar(n->t_left, var) && (dopetab[n->t_op] & 0xC000) == 0x8000) {
        /* An assignment to the variable: "=" keeps its target; a compound
        ** one becomes "=" of the value combined with the right side. */
        res |= repltree(fp, n->t_right, var, value);
        // With value 3, x += y becomes x = 3 + y, and x = x + 1 has already become x = 3 + 1
        // through the call above. The target on the left remains a variable in both cases.
        uint32_t plain = repl_plainOp(n->t_op);
        if (plain != 0) {
          Node *c = newTypedConst(value, n->t_left->t_type);
          n->t_right = buildtree(plain, c, n->t_right);
          n->t_op = O_ASSIGN;
          n->t_flag |= 0x40;
          res = 1;
        }
        return res;
      }
      if (repl_isVar(n->t_right, var)) {
        repl_toConst(n->t_right, value);
        res = 1;
      } else {
        res |= repltree(fp, n->t_right, var, value);
      }
      // The name of a directly called function is not a read of a variable, so the left side is
      // not searched.
      if ((n->t_op == O_CALL || n->t_op == O_CALLZAP) && n->t_left != nullptr && n->t_left->t_op == O_ID) return res;
      n = n->t_left;
      continue;
    }
    if (ar == UNARY) {
      if (n->t_op == O_CALLZAP && n->t_left != nullptr && n->t_left->t_op == O_ID) return res;
      // Only the flag is set here; the next turn of the loop turns the operand into the constant
      // and returns.
      if (repl_isVar(n->t_left, var)) n->t_flag |= 0x40;
      n = n->t_left;
      continue;
    }
    return res;
  }
  return res;
}

/* ---- Flow graph ---- */

/* Steps 1-4 of a round: arcs, redundant branches, threading, predecessors. */
static int opt_linkBlocks(FuncRec *fp) {
  // Arcs are rebuilt from nothing on every call, from the b_next links and the last statement of
  // each block. A nonzero result means that a link, a branch or a label entry changed and another
  // round is due.
  int changed = 0;
  uint32_t n = vec_size(fp->f_blocks);
  for (uint32_t i = 0; i < n; i++) {
    Block *b = blk_at(fp, i);
    vec_removeAll(b->b_succ);
    vec_removeAll(b->b_preds);
  }
  for (uint32_t i = 0; i < n; i++) {
    Block *b = blk_at(fp, i);
    if (b->b_next != nullptr) {
      Block *t = func_labelBlock(fp, b->b_next->b_label);
      // Looking the label up again brings in the threading and merging done since the link was
      // set.
      if (t != nullptr && t != b->b_next) b->b_next = t, changed = 1;
      blk_listAdd(b->b_succ, b->b_next);
    }
    Node *last = vec_size(b->b_stmts) > 0 ? (Node *)vec_top(b->b_stmts) : nullptr;
    if (last != nullptr && last->t_op == O_CBRANCH) {
      Block *t2 = blk_labelOf(fp, last->t_right);
      if (t2 == b->b_next) {
        /* The branch goes where control falls anyway: its condition's
        ** side effects stay. */
        vec_pop(b->b_stmts);
        Node *cond = last->t_left;
        // The condition is detached first, because freeTree would take it along with the branch.
        last->t_left = nullptr;
        if (cond != nullptr) {
          cond->t_text = last->t_text;
          nodeSetCurrentPos(last);
          // Appends whatever statements the condition still needs, which may be none or several.
          lowerStmtKeepText(cond, b->b_stmts);
        }
        freeTree(last);
        changed = 1;
      } else if (t2 != nullptr) {
        blk_listAdd(b->b_succ, t2);
      }
    } else if (last != nullptr && last->t_op == O_SWITCH) {
      blk_switchArcs(fp, b, last);
    }
  }
  /* Threading: an empty block's label goes straight to its successor,
  ** unless the two empty blocks only point at each other. */
  for (uint32_t i = 1; i + 1 < n; i++) {
    Block *b = blk_at(fp, i);
    if (vec_size(b->b_stmts) != 0) continue;
    ZASSERT(b->b_next != nullptr);
    if (b->b_next == nullptr) continue;
    Block *t = func_labelBlock(fp, b->b_next->b_label);
    // Two empty blocks that link to each other form an endless loop, and following them would swap
    // their labels round after round without end.
    if (vec_size(b->b_next->b_stmts) == 0 && b->b_next->b_next == b) continue;
    uint64_t key = (uint64_t)b->b_label;
    if ((Block *)(uintptr_t)matrix_get(fp->f_labelblk, 1, &key) != t) {
      // Only the label entry moves here; links to the block follow at the next call. In a chain of
      // empty blocks E1, E2 leading to X, E1's label first goes to E2 and reaches X a round later,
      // which is why changed is set.
      matrix_set(fp->f_labelblk, (uint64_t)(uintptr_t)t, 1, &key);
      changed = 1;
    }
  }
  // Predecessors are derived last, when every successor list is complete.
  for (uint32_t i = 0; i < n; i++) {
    Block *b = blk_at(fp, i);
    for (uint32_t k = 0; k < vec_size(b->b_succ); k++) blk_listAdd(((Block *)vec_elementAt(b->b_succ, k))->b_preds, b);
  }
  return changed;
}

/* Step 5: one walk from the entry; every block it does not reach (and
** that is not left out as too large) goes.  The removed blocks are kept
** in graveyard until the function is done with them. */
static int opt_removeUnreachable(FuncRec *fp, Vector *graveyard) {
  uint32_t n = vec_size(fp->f_blocks);
  if (n == 0) return 0;
  Vector *stack = vec_new();
  Block *b0 = blk_at(fp, 0);
  // B_ONPATH serves as the visited mark here. It is set when a block is pushed, so no block is
  // stacked twice, and it is cleared again in the loop over all blocks below.
  b0->b_flags |= B_ONPATH;
  vec_add(stack, b0);
  while (vec_size(stack) > 0) {
    Block *b = (Block *)vec_pop(stack);
    for (uint32_t k = 0; k < vec_size(b->b_succ); k++) {
      Block *s = (Block *)vec_elementAt(b->b_succ, k);
      if (!(s->b_flags & B_ONPATH)) s->b_flags |= B_ONPATH, vec_add(stack, s);
    }
  }
  vec_destroy(stack);
  Vector *keep = vec_newSized(n);
  int removed = 0;
  for (uint32_t i = 0; i < n; i++) {
    Block *b = blk_at(fp, i);
    ZASSERT((b->b_flags & B_REMOVED) == 0);
    int reached = (b->b_flags & B_ONPATH) != 0;
    b->b_flags &= ~B_ONPATH;
    if (!reached && !(b->b_flags & B_SKIP)) {
      b->b_flags |= B_REMOVED;
      vec_add(graveyard, b);
      removed = 1;
    } else {
      vec_add(keep, b);
    }
  }
  if (removed) {
    vec_removeAll(fp->f_blocks);
    // The surviving blocks keep their order and their b_num. The numbers may have gaps afterwards
    // but still ascend, as blk_listAdd expects.
    vec_addAll(fp->f_blocks, keep);
    /* Arcs out of the removed blocks go with them. */
    for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
      Block *b = blk_at(fp, i);
      // Runs from the end, so that removing an entry does not shift those still to be looked at.
      for (uint32_t k = vec_size(b->b_preds); k-- > 0;)
        if (((Block *)vec_elementAt(b->b_preds, k))->b_flags & B_REMOVED) vec_removeAt(b->b_preds, k);
    }
  }
  vec_destroy(keep);
  return removed;
}

/* Step 8: the records reset and walked again; the 2000 limit. */
static void opt_resetRecords(FuncRec *fp) {
  uint32_t n = vec_size(fp->f_blocks);
  for (uint32_t i = 0; i < n; i++) {
    Block *b = blk_at(fp, i);
    b->b_flags = 0;
    uint32_t nv = vec_size(b->b_vars);
    // Bounds the work by records times blocks. With a limit of 2000, 100 blocks of 50 records make
    // 5000, so 2000 / 100 = 20 records stay and numbers 20 to 49 are skipped. When there are as
    // many blocks as the limit or more, the whole block is left out.
    if ((uint64_t)nv * n > OPTIM_CONSTLIMIT) {
      if (n < OPTIM_CONSTLIMIT) {
        for (uint32_t k = OPTIM_CONSTLIMIT / n; k < nv; k++) ((BlockVar *)vec_elementAt(b->b_vars, k))->v_skip |= V_SKIP;
      } else {
        b->b_flags |= B_SKIP;
        continue;
      }
    }
    for (uint32_t k = 0; k < nv; k++) {
      BlockVar *v = (BlockVar *)vec_elementAt(b->b_vars, k);
      if (v->v_skip & V_SKIP) continue;
      v->v_first = VAR_NONE;
      v->v_count = 0;
      // 0x7FFF stands for no access yet, as distinct from VAR_NONE. opt_constReplace tests for it,
      // and func_optimise later turns it into the index of the last statement.
      v->v_last = 0x7FFF;
      v->v_lastset = 0x7FFF;
      v->v_firstset = VAR_NONE;
      v->v_use = 0;
      // An auto is taken as dead at the end of the block until a successor turns out to need it.
      // Other classes outlive the function, so they never start as dead.
      v->v_state = v->v_class == AUTOVAR ? (uint32_t)VS_DEADOUT : 0u;
    }
    blk_walkUses(b);
  }
}

static int opt_inDataflow(const Block *b) { return !(b->b_flags & B_SKIP); }

/* One block's step of the dataflow; marks in touched the blocks whose
** records changed (the block itself included). */
static void opt_flowBlock(Block *b, Vector *touched) {
  int self = 0;
  for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
    BlockVar *r = (BlockVar *)vec_elementAt(b->b_vars, k);
    if (r->v_skip & V_SKIP) continue;
    // Neither read here nor needed afterwards, so the value on entry is not needed either.
    if (!(r->v_use & VU_READ) && (r->v_state & VS_DEADOUT) && !(r->v_use & VU_DEADIN)) r->v_use |= VU_DEADIN, self = 1;
    // A block that does not write the variable passes the constant it had on entry through to its
    // exit.
    if ((r->v_use & VU_CONSTIN) && !(r->v_use & (VU_WRITTEN | VU_PARTIAL)) && !(r->v_state & VS_CONSTOUT)) {
      r->v_state |= VS_CONSTOUT;
      r->v_constval = r->v_inval;
      self = 1;
    }
  }
  for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
    BlockVar *r = (BlockVar *)vec_elementAt(b->b_vars, k);
    if (r->v_skip & V_SKIP) continue;
    // Means that no predecessor has been looked at yet for this record; the first one proposes a
    // value and the rest can only confirm or reject it.
    r->v_use |= VU_WAITING;
    for (uint32_t q = 0; q < vec_size(b->b_preds); q++) {
      Block *p = (Block *)vec_elementAt(b->b_preds, q);
      if (!opt_inDataflow(p)) continue;
      /* Every block lists its records in f_locals' order, so the record at
      ** the same place is normally the one; the map answers otherwise. */
      BlockVar *rp = k < vec_size(p->b_vars) ? (BlockVar *)vec_elementAt(p->b_vars, k) : nullptr;
      if (rp == nullptr || rp->v_sym != r->v_sym) rp = blk_var(p, r->v_sym);
      if (rp == nullptr || (rp->v_skip & V_SKIP)) continue;
      // This block needs the value on entry, so it is not dead at the predecessor's end. Unless
      // the predecessor overwrites it completely, it is needed at that block's entry too, which
      // carries the fact further back.
      if ((rp->v_state & VS_DEADOUT) && !(r->v_use & VU_DEADIN)) {
        rp->v_state &= ~VS_DEADOUT;
        if (!(rp->v_use & VU_WRITTEN)) rp->v_use &= ~VU_DEADIN;
        vec_add(touched, p);
      }
      // A block looping to itself without a whole write only hands back its own entry value, which
      // says nothing new.
      if (p == b && !(r->v_use & VU_WRITTEN)) continue;
      if ((r->v_use & VU_WAITING) && !(r->v_use & VU_CONSTIN)) {
        r->v_use &= ~VU_WAITING;
        // Predecessors leaving 4 and 4 make 4 the entry constant; 4 and 7, or 4 and an unknown
        // value, make none. VU_CAND carries the verdict from one predecessor to the next.
        if (rp->v_state & VS_CONSTOUT) r->v_use |= VU_CAND, r->v_inval = rp->v_constval;
        else r->v_use &= ~VU_CAND;
      } else {
        r->v_use &= ~VU_WAITING;
        if (!((rp->v_state & VS_CONSTOUT) && rp->v_constval == r->v_inval)) r->v_use &= ~VU_CAND;
      }
    }
    r->v_use &= ~VU_WAITING;
    if (r->v_use & VU_CAND) {
      r->v_use &= ~VU_CAND;
      // Once set, VU_CONSTIN is not taken back here, and self reports just the first time, so the
      // work list can run dry.
      if (!(r->v_use & VU_CONSTIN)) r->v_use |= VU_CONSTIN, self = 1;
    }
  }
  if (self) vec_add(touched, b);
}

/* Step 9 as a work list in reverse postorder: both the liveness and the
** constants only ever gain facts, so any order reaches the same fixpoint
** as repeated rounds over the blocks. */
static void opt_dataflow(FuncRec *fp) {
  uint32_t n = vec_size(fp->f_blocks);
  if (n == 0) return;
  /* Reverse postorder from block 0; blocks it misses follow in block order. */
  Vector *order = vec_newSized(n), *stack = vec_new(), *idx = vec_new();
  Block *b0 = blk_at(fp, 0);
  b0->b_flags |= B_ONPATH;
  vec_add(stack, b0);
  vec_add(idx, (void *)(uintptr_t)0);
  while (vec_size(stack) > 0) {
    // A depth-first walk without recursion. idx runs parallel to stack and holds, for each open
    // block, the next successor to try; a block joins the order once its successors are used up.
    Block *b = (Block *)vec_top(stack);
    uintptr_t k = (uintptr_t)vec_pop(idx);
    if (k < vec_size(b->b_succ)) {
      vec_add(idx, (void *)(k + 1));
      Block *s = (Block *)vec_elementAt(b->b_succ, (uint32_t)k);
      if (!(s->b_flags & B_ONPATH)) {
        s->b_flags |= B_ONPATH;
        vec_add(stack, s);
        vec_add(idx, (void *)(uintptr_t)0);
      }
    } else {
      vec_pop(stack);
      vec_add(order, b);
    }
  }
  uint32_t reached = vec_size(order);
  // Reverses the postorder in place, so that a block mostly comes after its predecessors and the
  // constants settle in few steps.
  for (uint32_t i = 0; i < reached / 2; i++) {
    void *t = vec_elementAt(order, i);
    vec_setAt(order, vec_elementAt(order, reached - 1 - i), i);
    vec_setAt(order, t, reached - 1 - i);
  }
  for (uint32_t i = 0; i < n; i++) {
    Block *b = blk_at(fp, i);
    // Blocks the walk missed are added as well, since their records take part too. The mark is
    // then cleared for the next user of B_ONPATH.
    if (!(b->b_flags & B_ONPATH)) vec_add(order, b);
    b->b_flags &= ~B_ONPATH;
  }
  /* Positions are kept on the blocks for this walk only: every other
  ** block, ever made, holds 0 there. */
  for (uint32_t i = 0; i < vec_size(order); i++) ((Block *)vec_elementAt(order, i))->b_flowpos = i + 1;
  /* The work list: pending flags and a queue of positions. */
  Vector *queue = vec_new();
  uint8_t *pending = new uint8_t[vec_size(order)]();
  for (uint32_t i = 0; i < vec_size(order); i++) {
    if (!opt_inDataflow((Block *)vec_elementAt(order, i))) continue;
    pending[i] = 1;
    vec_add(queue, (void *)(uintptr_t)i);
  }
  Vector *touched = vec_new();
  // The queue grows while it is being read and nothing is taken out of it; head is the reading
  // position. pending keeps a block from waiting twice.
  for (uint32_t head = 0; head < vec_size(queue); head++) {
    uint32_t i = (uint32_t)(uintptr_t)vec_elementAt(queue, head);
    // Cleared before the step, so a block whose own records change can be queued again.
    pending[i] = 0;
    Block *b = (Block *)vec_elementAt(order, i);
    vec_removeAll(touched);
    opt_flowBlock(b, touched);
    for (uint32_t t = 0; t < vec_size(touched); t++) {
      Block *x = (Block *)vec_elementAt(touched, t);
      /* A block whose records changed is seen again, and so are its
      ** successors, whose entry constants read its exit. */
      Block *again[1] = {x};
      for (uint32_t s = 0; s <= vec_size(x->b_succ); s++) {
        Block *y = s == 0 ? again[0] : (Block *)vec_elementAt(x->b_succ, s - 1);
        if (!opt_inDataflow(y)) continue;
        uint32_t pi = y->b_flowpos;
        // Positions are stored plus one, so 0 marks a block that is not part of this order.
        if (pi == 0 || pending[pi - 1]) continue;
        pending[pi - 1] = 1;
        vec_add(queue, (void *)(uintptr_t)(pi - 1));
      }
    }
  }
  delete[] pending;
  // Restores the 0 that the next run counts on for blocks outside its order.
  for (uint32_t i = 0; i < vec_size(order); i++) ((Block *)vec_elementAt(order, i))->b_flowpos = 0;
  vec_destroy(touched);
  vec_destroy(queue);
  vec_destroy(order);
  vec_destroy(stack);
  vec_destroy(idx);
}

/* Step 10. */
static int opt_constReplace(FuncRec *fp) {
  int any = 0;
  OPT_TRACE("func_constReplace: entry");
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = blk_at(fp, i);
    OPT_TRACE("Block:%u (%s:%lu)", (unsigned)i, b->b_file ? b->b_file : "", (unsigned long)b->b_lineno);
    if (b->b_flags & B_SKIP) {
      OPT_TRACE("\tskipped: B_SKIP");
      continue;
    }
    if (vec_size(b->b_stmts) == 0) {
      OPT_TRACE("\tskipped: no trees");
      continue;
    }
    for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
      BlockVar *r = (BlockVar *)vec_elementAt(b->b_vars, k);
      Symbol *var = r->v_sym;
      OPT_TRACE("\tvariable: %s", var->s_basename ? var->s_basename : "?");
      // A symbol with this bit is left alone whatever its record says; opt_reportUninitialised
      // passes it over as well.
      if (var->s_track & 0x100) {
        OPT_TRACE("\t\tskipped: T_ADDR");
        continue;
      }
      if (r->v_skip & V_SKIP) {
        OPT_TRACE("\t\tskipped: V_SKIP");
        continue;
      }
      // Reads after the last write see the constant it stored, provided that no write was partial.
      // For x = 5 at statement 2 and reads at 3 and 6, statements 3 to 6 are searched.
      if ((r->v_state & VS_CONSTOUT) && (r->v_use & VU_WRITTEN) && !(r->v_use & VU_PARTIAL) && r->v_last != 0x7FFF &&
          r->v_last > r->v_lastset) {
        for (uint32_t j = (uint32_t)r->v_lastset + 1; j <= r->v_last && j < vec_size(b->b_stmts); j++) {
          Node *s = (Node *)vec_elementAt(b->b_stmts, j);
          int done = repltree(fp, s, var, r->v_constval);
          OPT_TRACE("\t\trepltree() => %d", done);
          if (done) s->t_flag |= 0x40, any = 1;
        }
        // Those reads are gone, so the last access is now the write itself.
        r->v_last = r->v_lastset;
      }
      if ((r->v_use & (VU_READ | VU_CONSTIN | VU_DEADIN)) == (VU_READ | VU_CONSTIN)) {
        // With no write in the block the entry constant holds to its end, so the bound becomes the
        // statement count. With a first write at statement 3 and a read at 1, statements 1 and 2
        // are searched and 3 is left as it is.
        if (!(r->v_use & (VU_WRITTEN | VU_PARTIAL))) r->v_firstset = (uint16_t)vec_size(b->b_stmts);
        for (uint32_t j = r->v_first; j < r->v_firstset && j < vec_size(b->b_stmts); j++) {
          Node *s = (Node *)vec_elementAt(b->b_stmts, j);
          int done = repltree(fp, s, var, r->v_inval);
          OPT_TRACE("\t\trepltree() => %d", done);
          if (done) s->t_flag |= 0x40, any = 1;
        }
      }
    }
  }
  OPT_TRACE("func_constReplace: exit");
  return any;
}

/* A structural hash of a tree: equal trees hash alike. */
static uint32_t opt_treeHash(const Node *n) {
  // An FNV-1a style mix over operators and symbols. Constant values are not included, so x = 1 and
  // x = 2 hash alike and treeEqual has to tell them apart.
  uint32_t h = 2166136261u;
  while (n != nullptr) {
    h = (h ^ n->t_op) * 16777619u;
    if (n->t_op == O_ID) h = (h ^ (uint32_t)(uintptr_t)n->t_sym) * 16777619u;
    uint64_t ar = op_arity(n->t_op);
    if (ar == BINARY) h = (h ^ opt_treeHash(n->t_right)) * 16777619u;
    if (ar == NULLARY) break;
    n = n->t_left;
  }
  return h;
}

static uint32_t opt_blockHash(const Block *b) {
  // Statement count and successor go into the hash because opt_sameBlocks demands both to be
  // equal.
  uint32_t h = (vec_size(b->b_stmts) * 2654435761u) ^ (uint32_t)(uintptr_t)b->b_next;
  for (uint32_t i = 0; i < vec_size(b->b_stmts); i++) h = (h * 31u) ^ opt_treeHash((Node *)vec_elementAt(b->b_stmts, i));
  return h;
}

static int opt_sameBlocks(const Block *a, const Block *b) {
  if (vec_size(a->b_stmts) != vec_size(b->b_stmts) || a->b_next != b->b_next) return 0;
  for (uint32_t i = 0; i < vec_size(a->b_stmts); i++)
    if (!treeEqual((Node *)vec_elementAt(a->b_stmts, i), (Node *)vec_elementAt(b->b_stmts, i))) return 0;
  return 1;
}

static uint32_t opt_hashKey(const void *k) { return (uint32_t)(uintptr_t)k; }
static int opt_keyCompare(const void *a, const void *b) { return a != b; }

/* Step 11: blocks grouped by the hash of their statements; each later
** block of a group stands for the earliest equal one. */
static void opt_identicalBlocks(FuncRec *fp) {
  uint32_t n = vec_size(fp->f_blocks);
  if (n <= 2) return;
  HashTable *groups = hash_new(n * 2 + 1, opt_hashKey, opt_keyCompare);
  Vector *lists = vec_new();
  for (uint32_t j = 0; j < n; j++) {
    Block *b = blk_at(fp, j);
    // Setting the low bit keeps the key from being null. Hashes 6 and 7 share a group because of
    // it, which costs a comparison but merges nothing wrongly.
    uint32_t h = opt_blockHash(b) | 1u;
    Vector *g = (Vector *)hash_lookup(groups, (void *)(uintptr_t)h);
    if (g == nullptr) {
      g = vec_new();
      vec_add(lists, g);
      hash_put(groups, (void *)(uintptr_t)h, g);
    }
    uint64_t key = (uint64_t)(uintptr_t)b;
    if (matrix_get(fp->f_mat1, 1, &key) == 0)
      for (uint32_t i = 0; i < vec_size(g); i++) {
        Block *a = (Block *)vec_elementAt(g, i);
        if (opt_sameBlocks(a, b)) {
          matrix_set(fp->f_mat1, (uint64_t)(uintptr_t)a, 1, &key);
          break;
        }
      }
    // Added even if it was just merged; an earlier equal block in the group is found first in any
    // case.
    vec_add(g, b);
  }
  for (uint32_t i = 0; i < vec_size(lists); i++) vec_destroy((Vector *)vec_elementAt(lists, i));
  vec_destroy(lists);
  hash_destroy(groups);
}

/* Step 12: simplified and lowered again; a jump becomes the link. */
static void opt_rebuildBlocks(FuncRec *fp) {
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = blk_at(fp, i);
    if ((b->b_flags & B_SKIP) || vec_size(b->b_stmts) == 0) continue;
    Vector *old = b->b_stmts;
    // The statements move to a new list, as some may vanish or become jumps on the way.
    b->b_stmts = vec_newSized(vec_size(old));
    for (uint32_t k = 0; k < vec_size(old); k++) {
      Node *s = (Node *)vec_elementAt(old, k);
      nodeSetCurrentPos(s);
      s = treeLower(treeOptimize(s));
      if (s == nullptr) continue;
      if (s->t_op == O_JUMP) {
        Block *t = blk_labelOf(fp, s->t_left);
        // A statement that has become a jump, as a branch with a settled condition may, gives the
        // block its new successor. The tree itself is dropped, since func_optimiseBlocks keeps
        // plain jumps as links and not as statements.
        if (t != nullptr) b->b_next = t;
        freeTree(s);
        continue;
      }
      vec_add(b->b_stmts, s);
    }
    vec_destroy(old);
  }
}

// Sets the links between blocks, then repeats rounds of linking, removing, dataflow, replacing and
// merging until a round changes neither the graph nor any tree. Afterwards f_blocks holds the
// surviving blocks and no label leads to a freed one.
void func_optimiseBlocks(FuncRec *fp) {
  Symbol *fn = fp->f_funcsym;
  uint32_t n = vec_size(fp->f_blocks);
  /* Fall-through links. */
  for (uint32_t i = 0; i < n; i++) {
    Block *b = blk_at(fp, i), *cp = i + 1 < n ? blk_at(fp, i + 1) : nullptr;
    if (vec_size(b->b_stmts) == 0) {
      b->b_next = cp;
      continue;
    }
    Node *s = (Node *)vec_top(b->b_stmts);
    switch (s->t_op) {
    case O_JUMP:
    case O_JUMPE:
      ZASSERT(s->t_left != nullptr && s->t_left->t_op == O_CONST);
      // Saved on the block because the jump's tree is freed just below.
      b->b_jumptext = s->t_text;
      b->b_next = blk_labelOf(fp, s->t_left);
      /* A jump to a label no block of the function defines: no front end
      ** writes one, and the block would be left with nowhere to go. */
      if (b->b_next == nullptr) alert_fatal(714);
      vec_pop(b->b_stmts);
      freeTree(s);
      break;
    // Control does not fall out of these blocks: a switch leaves through its arcs, and nothing
    // comes after the end label.
    case O_LABELE:
    case O_SWITCH: b->b_next = nullptr; break;
    default: b->b_next = cp; break;
    }
  }
  Vector *graveyard = vec_new();
  // With this set, only the flow graph is tidied; records, constants and merging are left alone.
  int skipValues = typeIsMinkvg(fn) || (gCg.minkvg & 0x4);
  for (;;) {
    int changed = opt_linkBlocks(fp);
    // Links are made again after a removal, so that the arc lists match the remaining blocks.
    if (opt_removeUnreachable(fp, graveyard)) changed = 1, opt_linkBlocks(fp);
    if (skipValues) {
      if (!changed) break;
      continue;
    }
    // Register assignments of the followed variables are withdrawn before their records are
    // counted anew.
    for (uint32_t i = 0; i < vec_size(fp->f_locals); i++) optim_leaveReg((Symbol *)vec_elementAt(fp->f_locals, i));
    opt_resetRecords(fp);
    opt_dataflow(fp);
    int replaced = opt_constReplace(fp);
    opt_identicalBlocks(fp);
    // opt_identicalBlocks reports nothing, so a merge by itself does not start another round. Its
    // map entries still count whenever a label is looked up.
    if (!changed && !replaced) break;
    opt_rebuildBlocks(fp);
  }
  /* Removed blocks are reached by no arc now, but a branch or switch
  ** still names a merged block's label until the output remaps it: that
  ** label resolves to the block kept in its place, through the merge map,
  ** before the blocks are freed.  A label whose block is gone with no
  ** stand-in resolves to nothing. */
  uint32_t dead = vec_size(graveyard);
  Block **standIn = new Block *[dead + 1];
  for (uint32_t i = 0; i < dead; i++) {
    Block *t = func_labelBlock(fp, ((Block *)vec_elementAt(graveyard, i))->b_label);
    standIn[i] = t != nullptr && !(t->b_flags & B_REMOVED) ? t : nullptr;
  }
  for (uint32_t i = 0; i < dead; i++) {
    uint64_t key = (uint64_t)((Block *)vec_elementAt(graveyard, i))->b_label;
    matrix_set(fp->f_labelblk, (uint64_t)(uintptr_t)standIn[i], 1, &key);
  }
  delete[] standIn;
  for (uint32_t i = 0; i < vec_size(graveyard); i++) blk_freeBlock((Block *)vec_elementAt(graveyard, i));
  vec_destroy(graveyard);
}

/* Possibly uninitialised autos: live at the entry of block 0, reported at
** the first read in block order. */
static void opt_reportUninitialised(FuncRec *fp) {
  if (vec_size(fp->f_blocks) == 0) return;
  Block *b0 = blk_at(fp, 0);
  Symbol *fn = fp->f_funcsym;
  for (uint32_t k = 0; k < vec_size(b0->b_vars); k++) {
    BlockVar *r0 = (BlockVar *)vec_elementAt(b0->b_vars, k);
    Symbol *s = r0->v_sym;
    // Without VU_DEADIN on the entry block, some path may read the variable before it is written.
    // Skipped records and blocks carry no verdict and are passed over.
    if (s->s_storage != AUTOVAR || (s->s_track & (0x100 | ST_VOLATILE)) || (r0->v_use & VU_DEADIN) ||
        (r0->v_skip & V_SKIP) || (b0->b_flags & B_SKIP))
      continue;
    // Parameters get their value from the caller.
    if (vec_indexOf(fn->s_paramlist, s) < vec_size(fn->s_paramlist)) continue;
    if (typeQuals(s->s_type) & 0x2) continue;
    for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
      Block *b = blk_at(fp, i);
      BlockVar *r = blk_var(b, s);
      if (r == nullptr || !(r->v_use & VU_READ) || r->v_first >= vec_size(b->b_stmts)) continue;
      // The set lasts until optim_resetFunc, so a function that is optimised again does not repeat
      // its messages.
      if (gOptFunc.warned == nullptr) gOptFunc.warned = ptrset_new(nullptr);
      if (ptrset_contains(gOptFunc.warned, s)) break;
      ptrset_add(gOptFunc.warned, s);
      nodeSetCurrentPos((Node *)vec_elementAt(b->b_stmts, r->v_first));
      alert_msg(748, symSourceName(s));
      break;
    }
  }
}

/* Step 7: a store into a variable that is never read again is replaced
** by the evaluation of its right side. */
static void opt_deadStores(FuncRec *fp) {
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = blk_at(fp, i);
    for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
      BlockVar *v = (BlockVar *)vec_elementAt(b->b_vars, k);
      // The store must be the variable's sole access in the block, with its value needed neither
      // before nor after. With a count of 1, no other statement here can depend on it.
      if ((v->v_use & (VU_DEADIN | VU_WRITTEN)) != (VU_DEADIN | VU_WRITTEN) || !(v->v_state & VS_DEADOUT) ||
          v->v_count != 1 || v->v_firstset >= vec_size(b->b_stmts))
        continue;
      Node *s = (Node *)vec_elementAt(b->b_stmts, v->v_firstset);
      // Only a statement that is itself the assignment qualifies; a store inside a larger
      // expression stays.
      if (s->t_op != O_ASSIGN || !repl_isVar(s->t_left, v->v_sym)) continue;
      ZASSERT(v->v_firstset == v->v_first);
      nodeSetCurrentPos(s);
      Node *right = s->t_right;
      // Detached so that freeTree leaves the right side alive; it may hold calls or other effects
      // that still have to happen.
      s->t_right = nullptr;
      right->t_text = s->t_text;
      freeTree(s);
      Vector *list = vec_new();
      lowerStmtKeepText(right, list);
      uint32_t at = v->v_firstset;
      if (vec_size(list) == 1) {
        vec_setAt(b->b_stmts, vec_elementAt(list, 0), at);
      } else {
        vec_removeAt(b->b_stmts, at);
        for (uint32_t q = 0; q < vec_size(list); q++) vec_insert(b->b_stmts, vec_elementAt(list, q), at + q);
        /* Indices of the block's other records after at moved. */
        int32_t delta = (int32_t)vec_size(list) - 1;
        // Three statements in place of the store at 4 give a delta of 2, so an index of 6 becomes
        // 8; none at all gives -1 and 6 becomes 5. The two no-access marks are not positions and
        // stay as they are.
        for (uint32_t q = 0; q < vec_size(b->b_vars); q++) {
          BlockVar *o = (BlockVar *)vec_elementAt(b->b_vars, q);
          if (o == v) continue;
          uint16_t *f[4] = {&o->v_first, &o->v_last, &o->v_firstset, &o->v_lastset};
          for (uint16_t *p : f)
            if (*p != VAR_NONE && *p != 0x7FFF && *p > at) *p = (uint16_t)(*p + delta);
        }
      }
      vec_destroy(list);
      // The variable has no access left in this block.
      v->v_count = 0;
    }
  }
}

static void func_regsFromCallees(Symbol *fn) {
  CallRec *rec = (CallRec *)fn->s_calls;
  // Applies to CR_VARIABLE records alone, whose register set is the union over the functions they
  // lead to. func_optimise calls it before its early return, as such a record need not be a
  // function itself.
  if (rec == nullptr || !(rec->c_flags & CR_VARIABLE)) return;
  bitset_empty(&fn->s_regsused);
  for (uint32_t i = 0; rec->c_node != nullptr && i < vec_size(rec->c_node->arcs); i++) {
    Symbol *c = (Symbol *)dag_nodeData(((DagArc *)vec_elementAt(rec->c_node->arcs, i))->target);
    CallRec *cr = c != nullptr ? (CallRec *)c->s_calls : nullptr;
    if (c == nullptr || (cr != nullptr && (cr->c_flags & CR_VARIABLE))) continue;
    // The set is read from the copy that belongs to the caller's interrupt level, which may differ
    // from the symbol in the graph.
    Symbol *d = cg_levelCopy(c, fn->s_levels);
    if (d != nullptr && d->s_regsused != nullptr) bitset_union(&fn->s_regsused, d->s_regsused);
  }
}

// Takes one function from trees to its summaries: blocks built and optimised, registers chosen,
// then a trial emission that yields registers, hardware stack and temporaries. The order is fixed,
// as each step reads the records or blocks the previous one left.
void func_optimise(Symbol *sym) {
  gInt.intlevel = sym->s_levels;
  func_regsFromCallees(sym);
  CallRec *rec = (CallRec *)sym->s_calls;
  if (rec == nullptr || !(rec->c_flags & CR_FUNCTION)) return;
  if (sym->s_track & ST_REENTRANT) gStack.anyReentrant = 1;
  else gWpa.anyCompiled = 1;
  FuncRec *fp = sym->s_func;
  if (fp == nullptr) return;
  gLex.curFunc = sym;
  func_buildBlocks(fp);
  // The trial matches in func_buildBlocks may have removed registers from this set, so it is put
  // back to the parameters' registers.
  bitset_copy(&gFrame.regsHeld, sym->s_parregs);
  /* A referenced auto lives in memory until a register takes it. */
  for (uint32_t i = 0; i < vec_size(sym->s_autolist); i++) {
    Symbol *a = (Symbol *)vec_elementAt(sym->s_autolist, i);
    if (a->s_refcount != 0) a->s_track |= ST_INMEM;
  }
  func_optimiseBlocks(fp);
  /* Step 6: accesses never made read as the last statement. */
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = blk_at(fp, i);
    uint32_t last = vec_size(b->b_stmts) > 0 ? vec_size(b->b_stmts) - 1 : 0;
    for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
      BlockVar *v = (BlockVar *)vec_elementAt(b->b_vars, k);
      // In a block of five statements 0x7FFF becomes 4; an empty block gives 0. VAR_NONE is kept
      // as it is.
      if (v->v_last != VAR_NONE && v->v_last > last) v->v_last = (uint16_t)last;
    }
  }
  opt_reportUninitialised(fp);
  opt_deadStores(fp);
  func_chooseRegVars(fp);
  // Starts the set afresh, replacing what func_buildBlocks gathered from the statements before
  // they were optimised; the loop adds what each remaining block uses.
  bitset_copy(&sym->s_regsused, sym->s_parregs);
  gOptFunc.hwInc = 0;
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = blk_at(fp, i);
    if (vec_size(b->b_stmts) > 0) func_allocRegVars(b, nullptr);
    if (b->b_regs != nullptr) bitset_union(&sym->s_regsused, b->b_regs);
  }
  for (uint32_t i = 0; i < vec_size(sym->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(sym->s_paramlist, i);
    if (p->s_preg != 0) bitset_add(&p->s_regsused, p->s_preg);
  }
  gOptFunc.bankTracking = 1;
  gOptFunc.bankKnown = 0;
  rec->c_flags |= CR_OPTIMISED;
  // Both sets have every bit on when the emission starts.
  gOptFunc.bankUsed = gOptFunc.bankChanged = ~(uint64_t)0;
  // Has to be 0 before the emission, since the frame size is taken from it afterwards.
  gOptFunc.tempMax = 0;
  emitFunctionBlocksPlain(fp);
  if (vec_size(fp->f_blocks) > 0) emitFunctionBlocks(fp);
  // A reentrant function reports 0 here whatever hwInc has reached.
  sym->s_incstack = (sym->s_track & ST_REENTRANT) ? 0 : gOptFunc.hwInc;
  /* The frame keeps room for the temporaries the statements' code took. */
  sym->s_tempsize = gOptFunc.tempMax;
}
