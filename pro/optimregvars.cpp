// Register variables: candidates (one variable over a set of blocks in one
// register) grown along the flow graph, their loads and stores at the
// edges of the set, the blocks that do not pay dropped, the candidates
// chosen by net benefit and split when one register does not fit them
// all; and the helpers the block loop places register variables with.
#include "optimfunc.h"

#include "alloc.h"
#include "bitset.h"
#include "frame.h"
#include "func.h"
#include "lex.h"
#include "main.h"
#include "matrix.h"
#include "optim.h"
#include "stackmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

enum { RC_CHANGED = 0x1 };
// ST_PARAMSTORE passes a decision from func_enterRegVars to blk_loadRegVars, which writes the
// marked parameter to memory and clears the bit. ST_NOREG stays on a variable that lost a register
// once and makes its later candidates dearer in rv_costs. ST_TAKENIN tells regCand_resolve that
// the variable already has a value when block 0 starts.
enum : uint64_t { ST_PARAMSTORE = 0x10000, ST_NOREG = 0x1000000, ST_TAKENIN = 0x40 };

int optim_appliesTo(const Symbol *fn) {
  return gCg.globopt > 1 || (data_stack_model & 0x10) || (fn->s_track & ST_REENTRANT);
}

void optim_leaveReg(Symbol *sym) { symClearInReg(sym); }

// Zero means no register can be offered, and callers stop asking at that point.
static uint32_t rv_propose(Symbol *var, Bitset *allowed) {
  return gOptFunc.regHook != nullptr ? gOptFunc.regHook(var, allowed) : regVarsHookNone(var, allowed);
}

static Bitset *rv_allreg(void) { return regSet(target.regAll); }

/* ---- Simulating a block ---- */

struct RefCount {
  Symbol *u;
  uint32_t n;
};

// A copy of the variable into a register weighs 1 and any other mention weighs 2, so the caller's
// test for exactly 1 passes only when a single such copy was counted. Above 1 the answer is
// settled and null is returned.
static Node *rv_countRefs(void *ctx, Node *n, int, int, int) {
  RefCount *c = (RefCount *)ctx;
  if (c->n > 1) return nullptr;
  if (n->t_op == O_ASSIGN && n->t_right != nullptr && n->t_right->t_op == O_ID && n->t_right->t_sym == c->u &&
      n->t_left != nullptr && n->t_left->t_op == O_REG)
    c->n += 1;
  else if (n->t_op == O_ID && n->t_sym == c->u)
    c->n += 2;
  else if (n->t_op == O_REG && c->u->s_reg != 0 && (uint32_t)n->t_val == c->u->s_reg)
    c->n += 2;
  return c->n > 1 ? nullptr : n;
}

// Runs the block's statements through the matcher with the registers recorded in v_reg. With var
// given it is a trial, and the result says whether var still had its register after the last
// statement; the caller must have set var's v_reg first. With var null it replays the block for
// the placements already chosen. Both kinds of run replace the statements by their optimised trees
// and refresh b_regs.
int func_allocRegVars(Block *b, Symbol *var) {
  FuncRec *fp = b->b_func;
  Symbol *fn = fp->f_funcsym;
  bitset_empty(&gFrame.regsHeld);
  Bitset *used = bitset_new();
  Vector *inregs = vec_new();
  if (var != nullptr) vec_add(inregs, var);
  for (uint32_t i = 0; i < vec_size(fp->f_locals); i++) {
    Symbol *u = (Symbol *)vec_elementAt(fp->f_locals, i);
    BlockVar *r = blk_var(b, u);
    if (r == nullptr || r->v_reg == 0) continue;
    // The first local in f_locals order to claim a register keeps it. A later one that wants the
    // same register, or one that an earlier entry load uses, loses its v_reg for this block.
    if (!bitset_contains(gFrame.regsHeld, r->v_reg) && !bitset_contains(used, r->v_reg)) {
      optim_leaveReg(u);
      Node *t = symLoadTree(u, r->v_reg);
      if (t != nullptr) {
        stmt_trialMatch(fp, t, inregs);
        if (t->t_used != nullptr) bitset_union(&used, t->t_used);
        freeTree(t);
      }
      symSetInReg(u, r->v_reg);
      bitset_add(&gFrame.regsHeld, r->v_reg);
      if (var == nullptr) vec_add(inregs, u);
    } else {
      optim_leaveReg(u);
      r->v_reg = 0;
    }
  }
  // Registers held by variables count as used even if no statement names them, so that b_regs
  // keeps other candidates off them.
  bitset_union(&used, gFrame.regsHeld);
  int applies = optim_appliesTo(fn);
  for (uint32_t j = 0; j < vec_size(b->b_stmts); j++) {
    blk_placeRegVars(b, j);
    Node *s = (Node *)vec_elementAt(b->b_stmts, j);
    nodeSetCurrentPos(s);
    s = treeOptimize(s);
    if (s == nullptr) {
      /* Nothing left: an empty statement keeps the indices of the records. */
      s = newNode();
      s->t_op = O_EMPTY;
    }
    vec_setAt(b->b_stmts, s, j);
    if (applies)
      for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
        BlockVar *r = (BlockVar *)vec_elementAt(b->b_vars, k);
        // Only a variable whose value is dead at the block's end, needs no store and has its last
        // use in this statement can give its register back early.
        if (r->v_reg == 0 || (r->v_state & (VS_DEADOUT | VS_STORE)) != VS_DEADOUT || r->v_last != j) continue;
        uint32_t saved = r->v_sym->s_refcount;
        RefCount c{r->v_sym, 0};
        treeWalk(WALK_PRE, &c, s, rv_countRefs, 0, 0, 1);
        r->v_sym->s_refcount = saved;
        if (c.n == 1) r->v_state |= VS_FREEAFTER;
        // The register leaves regsHeld before the statement is matched, so the statement that uses
        // the variable last can already have it for its own result.
        if (r->v_state & VS_FREEAFTER) bitset_remove(&gFrame.regsHeld, r->v_reg);
      }
    stmt_trialMatchInBlock(fp, s, inregs, b);
    if (s->t_used != nullptr) bitset_union(&used, s->t_used);
  }
  // Taken before the store loop, because that loop takes each stored variable out of its register
  // through optim_leaveReg.
  int result = var != nullptr && (var->s_track & ST_ASSIGNED);
  for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
    BlockVar *r = (BlockVar *)vec_elementAt(b->b_vars, k);
    if (r->v_reg == 0 || !(r->v_state & VS_STORE)) continue;
    optim_leaveReg(r->v_sym);
    Node *t = symStoreTree(r->v_sym, r->v_reg);
    if (t != nullptr) {
      stmt_trialMatchInBlock(fp, t, inregs, b);
      if (t->t_used != nullptr) bitset_union(&used, t->t_used);
      freeTree(t);
    }
    vec_remove(inregs, r->v_sym);
    bitset_remove(&gFrame.regsHeld, r->v_reg);
  }
  if (!bitset_queryEqual(used, b->b_regs)) bitset_copy(&b->b_regs, used);
  bitset_destroy(used);
  vec_destroy(inregs);
  return result;
}

/* ---- One placement ---- */

static uint64_t rv_setKey(Bitset *s) { return s != nullptr ? (uint64_t)bitset_id(regSetIntern(s)) + 1 : 0; }

// Gathers each register a tree touches, both those named by O_REG nodes and those in the three
// sets attached to a node, so that func_regVarsPass offers none of them.
static Node *rv_collectRegs(void *ctx, Node *n, int, int, int) {
  if (n->t_op == O_REG) bitset_add((Bitset **)ctx, (uint64_t)n->t_val);
  Bitset *sets[] = {n->t_used, n->t_value, n->t_keep};
  for (Bitset *r : sets)
    if (r != nullptr) bitset_union((Bitset **)ctx, r);
  return n;
}

// Finds a register from allowed that var can keep through block b, or returns 0. Registers touched
// by the statements or given to other locals are taken out first, then proposals are tried with
// func_allocRegVars. A null allowed leaves nothing to offer, and a block without statements
// accepts no register.
uint32_t func_regVarsPass(Block *b, Symbol *var, Bitset *allowed) {
  FuncRec *fp = b->b_func;
  if (!optim_appliesTo(fp->f_funcsym)) return 0;
  // Only failures are remembered, keyed by block, allowed set and variable, so the same hopeless
  // trial is not run twice. A success is worked out afresh at each call.
  uint64_t key[3] = {(uint64_t)(uintptr_t)b, rv_setKey(allowed), (uint64_t)(uintptr_t)var};
  if (matrix_get(fp->f_mat3, 3, key) != 0) return 0;
  Bitset *avail = allowed != nullptr ? bitset_clone(allowed) : bitset_new();
  Bitset *used = bitset_new();
  for (uint32_t j = 0; j < vec_size(b->b_stmts); j++) treeWalk(WALK_PRE, &used, (Node *)vec_elementAt(b->b_stmts, j), rv_collectRegs, 0, 0, 1);
  bitset_difference(&avail, used);
  bitset_destroy(used);
  for (uint32_t i = 0; i < vec_size(fp->f_locals); i++) {
    BlockVar *r = blk_var(b, (Symbol *)vec_elementAt(fp->f_locals, i));
    if (r != nullptr && r->v_reg != 0) bitset_remove(&avail, r->v_reg);
  }
  Bitset *savedRegs = b->b_regs != nullptr ? bitset_clone(b->b_regs) : nullptr;
  BlockVar *rec = blk_var(b, var);
  uint32_t found = 0;
  // At most three proposals are tried, each refused one being removed first. If the hook offers 4,
  // 5, 6 and 7 in that order and the first three are refused, the pass ends without trying 7.
  for (int tries = 0; tries < 3 && rec != nullptr && !bitset_isEmpty(avail); tries++) {
    uint32_t r = rv_propose(var, avail);
    if (r == 0) break;
    rec->v_reg = r;
    int ok = vec_size(b->b_stmts) > 0 && func_allocRegVars(b, var);
    // The trial leaves no placement behind: v_reg goes back to 0 here and b_regs is restored
    // below. func_chooseRegVars records the register once the whole candidate has agreed on it.
    rec->v_reg = 0;
    if (ok) {
      found = r;
      break;
    }
    bitset_remove(&avail, r);
  }
  bitset_copy(&b->b_regs, savedRegs);
  bitset_destroy(savedRegs);
  bitset_destroy(avail);
  if (found != 0) {
    var->s_regchoice = found;
    return found;
  }
  matrix_set(fp->f_mat3, 1, 3, key);
  return 0;
}

/* ---- Candidates ---- */

static int rv_inCand(const RegCand *c, const Block *b) { return vec_indexOf(c->rc_blocks, b) < vec_size(c->rc_blocks); }

// Keeps the blocks in ascending b_num. Adding 5 to 1, 4, 7 steps back past 7 and inserts at index
// 2, giving 1, 4, 5, 7. VS_INCAND on the block's record then stops another candidate of the same
// variable from taking the block. There is no test for duplicates, so the caller must know that b
// is not in the set.
static void rv_addBlock(RegCand *c, Block *b) {
  uint32_t i = vec_size(c->rc_blocks);
  while (i > 0 && ((Block *)vec_elementAt(c->rc_blocks, i - 1))->b_num > b->b_num) i--;
  if (i == vec_size(c->rc_blocks)) vec_add(c->rc_blocks, b);
  else vec_insert(c->rc_blocks, b, i);
  BlockVar *r = blk_var(b, c->rc_sym);
  if (r != nullptr) r->v_state |= VS_INCAND;
}

static void rv_dropBlock(RegCand *c, Block *b) {
  vec_remove(c->rc_blocks, b);
  BlockVar *r = blk_var(b, c->rc_sym);
  if (r != nullptr) {
    // Load, arrival and store marks describe the block as a member of the set, so they go with it.
    // What is known about the variable itself, such as whether it is dead on entry, stays on the
    // record.
    r->v_state &= ~(VS_INCAND | VS_STORE);
    r->v_use &= ~(VU_LOAD | VU_ARRIVES);
    r->v_reg = 0;
  }
  c->rc_flags |= RC_CHANGED;
}

// The new candidate is entered in f_regcands at once. regCand_release does not take it out again,
// so a caller must remove it from the list before releasing it.
static RegCand *rv_newCand(FuncRec *fp, Symbol *v) {
  RegCand *c = new RegCand{};
  c->rc_sym = v;
  c->rc_func = fp;
  c->rc_blocks = vec_new();
  c->rc_regs = regsAll != nullptr ? bitset_clone(regsAll) : bitset_new();
  c->rc_flags = RC_CHANGED;
  c->rc_serial = ++gOptFunc.candSerial;
  vec_add(fp->f_regcands, c);
  return c;
}

// Recomputes the registers free in every block of the set and the total use count. It relies on
// b_regs being current, so it must follow any func_allocRegVars run that changes a shared block.
// An empty set returns early and keeps its old figures.
void regCand_update(RegCand *c) {
  if (vec_size(c->rc_blocks) == 0) return;
  Bitset *fr = gFrame.regsFree != nullptr ? bitset_clone(gFrame.regsFree) : bitset_new();
  if (regsAll != nullptr) bitset_intersect(&fr, regsAll);
  uint32_t count = 0;
  for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
    Block *b = (Block *)vec_elementAt(c->rc_blocks, i);
    if (b->b_regs != nullptr) bitset_difference(&fr, b->b_regs);
    BlockVar *r = blk_var(b, c->rc_sym);
    if (r != nullptr) count += r->v_count;
  }
  c->rc_count = (uint16_t)count;
  if (!bitset_queryEqual(fr, c->rc_regs)) {
    bitset_copy(&c->rc_regs, fr);
    c->rc_flags |= RC_CHANGED;
  }
  bitset_destroy(fr);
}

static BlockVar *rv_rec(Block *b, const RegCand *c) { return blk_var(b, c->rc_sym); }

// Decides where the candidate must load and store, rates each block, drops one that does not pay
// and starts again until all remaining blocks pay or none is left. Returns whether a block was
// dropped.
int regCand_resolve(RegCand *c) {
  Symbol *v = c->rc_sym;
  int dropped = 0;
  regCand_update(c);
  for (;;) {
    // Set when the register can come to differ from memory. Without it VU_ARRIVES is not passed
    // along the graph, so a variable that is only read gets no needless stores.
    int w = 0;
    for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
      BlockVar *r = rv_rec((Block *)vec_elementAt(c->rc_blocks, i), c);
      r->v_use &= ~VU_ARRIVES;
      if (r->v_use & (VU_WRITTEN | VU_PARTIAL)) w = 1;
    }
    Block *b0 = vec_size(c->rc_func->f_blocks) > 0 ? (Block *)vec_elementAt(c->rc_func->f_blocks, 0) : nullptr;
    if (b0 != nullptr && rv_inCand(c, b0) && !(rv_rec(b0, c)->v_use & VU_DEADIN) && (v->s_track & ST_TAKENIN)) {
      // A value handed over in s_preg has no copy in memory yet, so it counts as a changed value
      // arriving in the register. Without s_preg it must be loaded from memory.
      rv_rec(b0, c)->v_use |= v->s_preg != 0 ? VU_ARRIVES : VU_LOAD;
      w = 1;
    }
    // Loads and stores depend on each other across edges, so the marks are recomputed until none
    // changes. Say P writes the variable and goes to S and T, all in the set, and S also has a
    // predecessor outside it. S must load, so P must store; and because P now stores, T must load
    // as well.
    for (int changed = 1; changed;) {
      changed = 0;
      for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
        Block *b = (Block *)vec_elementAt(c->rc_blocks, i);
        BlockVar *r = rv_rec(b, c);
        uint32_t use0 = r->v_use, st0 = r->v_state;
        if (w && !(r->v_use & VU_ARRIVES)) {
          if (b->b_num == 0 && (v->s_track & ST_TAKENIN)) {
            r->v_use |= VU_ARRIVES;
          } else {
            for (uint32_t q = 0; q < vec_size(b->b_preds); q++) {
              Block *p = (Block *)vec_elementAt(b->b_preds, q);
              BlockVar *rp = p != b ? rv_rec(p, c) : nullptr;
              if (rp != nullptr && (rp->v_use & (VU_WRITTEN | VU_PARTIAL | VU_ARRIVES))) r->v_use |= VU_ARRIVES;
            }
          }
        }
        if (!(r->v_use & (VU_DEADIN | VU_LOAD)))
          for (uint32_t q = 0; q < vec_size(b->b_preds); q++) {
            Block *p = (Block *)vec_elementAt(b->b_preds, q);
            if (p == b) continue;
            BlockVar *rp = rv_rec(p, c);
            // All ways into a block must agree on where the value is. One predecessor outside the
            // set, or one that stores the variable at its end, is enough to make the block load
            // from memory.
            if (!rv_inCand(c, p) || (rp != nullptr && (rp->v_state & VS_STORE))) {
              r->v_use = (r->v_use | VU_LOAD) & ~VU_ARRIVES;
              break;
            }
          }
        if (r->v_state & VS_DEADOUT) {
          r->v_state &= ~VS_STORE;
        } else {
          // In a block without successors, a changed variable that is neither of class AUTOVAR nor
          // const must be written back, since its value can be read after the function ends. An
          // auto's value ends with the function.
          int m = (r->v_class == AUTOVAR || vec_size(b->b_succ) > 0 || (typeQuals(v->s_type) & target.qualConst))
                      ? 0
                      : (r->v_use & (VU_WRITTEN | VU_PARTIAL | VU_ARRIVES)) != 0;
          int need = m;
          // Block 0 is included for a variable with s_preg even when nothing wrote it, since its
          // value may exist only in the register. A store is then needed if a successor that uses
          // the value is outside the set or loads it from memory.
          if ((r->v_use & (VU_WRITTEN | VU_PARTIAL | VU_ARRIVES)) || (b->b_num == 0 && v->s_preg != 0)) {
            need = 0;
            for (uint32_t q = 0; q < vec_size(b->b_succ); q++) {
              Block *s = (Block *)vec_elementAt(b->b_succ, q);
              if (s == b) continue;
              BlockVar *rs = rv_rec(s, c);
              if (rs != nullptr && !(rs->v_use & VU_DEADIN) && (!rv_inCand(c, s) || (rs->v_use & VU_LOAD))) need = 1;
            }
            if (!need) need = m;
          }
          if (need) r->v_state |= VS_STORE;
          else r->v_state &= ~VS_STORE;
        }
        if (r->v_use != use0 || r->v_state != st0) changed = 1;
      }
    }
    /* Benefit of each block. */
    Block *drop = nullptr;
    for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
      Block *b = (Block *)vec_elementAt(c->rc_blocks, i);
      BlockVar *r = rv_rec(b, c);
      int32_t g = r->v_count;
      for (uint32_t q = 0; q < vec_size(b->b_succ); q++) {
        Block *s = (Block *)vec_elementAt(b->b_succ, q);
        if (s == b) continue;
        BlockVar *rs = rv_rec(s, c);
        if (rs == nullptr || (rs->v_use & (VU_DEADIN | VU_LOAD))) continue;
        g += 1;
        // The other predecessors that bring a changed value add to the gain too. If this block
        // were dropped, the successor would have to load, and those predecessors would have to
        // store for it.
        if (vec_size(s->b_preds) != 1)
          for (uint32_t k = 0; k < vec_size(s->b_preds); k++) {
            Block *o = (Block *)vec_elementAt(s->b_preds, k);
            BlockVar *ro = o != b ? rv_rec(o, c) : nullptr;
            if (ro != nullptr && (ro->v_use & (VU_WRITTEN | VU_PARTIAL | VU_ARRIVES))) g += 1;
          }
      }
      for (uint32_t q = 0; q < vec_size(b->b_preds); q++) {
        BlockVar *rp = rv_rec((Block *)vec_elementAt(b->b_preds, q), c);
        if (rp != nullptr && !(rp->v_state & VS_STORE) && (rp->v_use & (VU_WRITTEN | VU_PARTIAL | VU_ARRIVES))) g += 1;
      }
      // Each load and each store costs one. With no credit from neighbours, a block with 2 uses, a
      // load and a store rates 2 + 0 + 0 - 2 = 0 and is dropped, while one with 3 uses rates 1 and
      // stays.
      g += (r->v_use & VU_LOAD ? 0 : 1) + (r->v_state & VS_STORE ? 0 : 1) - 2;
      if (b->b_num == 0 && !(v->s_track & ST_GIVENUP) && v->s_reg != 0) g += 1;
      r->v_gain = g;
      // Only the first block that does not pay is dropped in a round, because its removal changes
      // the loads, stores and gains of its neighbours.
      if (g <= 0 && drop == nullptr) drop = b;
    }
    if (drop == nullptr) break;
    rv_dropBlock(c, drop);
    // regCand_update leaves an empty candidate alone, so its figures are cleared here.
    if (vec_size(c->rc_blocks) == 0) c->rc_count = c->rc_gain = 0, c->rc_net = 0;
    dropped = 1;
  }
  if (dropped) regCand_update(c);
  return dropped;
}

void regCand_release(RegCand *c) {
  if (c == nullptr) return;
  for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
    BlockVar *r = blk_var((Block *)vec_elementAt(c->rc_blocks, i), c->rc_sym);
    if (r != nullptr) r->v_state &= ~VS_INCAND, r->v_reg = 0;
  }
  vec_destroy(c->rc_blocks);
  bitset_destroy(c->rc_regs);
  delete c;
}

// A record is dead only when the value is needed neither on entry nor on exit; a block without a
// record counts as not live.
static int rv_live(const BlockVar *r) { return r != nullptr && !((r->v_use & VU_DEADIN) && (r->v_state & VS_DEADOUT)); }

/* Grows c from its blocks along predecessors and successors in {r}. */
static void rv_grow(RegCand *c, uint32_t reg) {
  // Growth is tried with this one register only, so that all the blocks joined to the candidate
  // can share it.
  Bitset *s = regSet(reg);
  Bitset *only = s != nullptr ? bitset_clone(s) : bitset_new();
  if (s == nullptr) bitset_add(&only, reg);
  // Blocks are inserted in b_num order while the list is being scanned, so a new one may land
  // before the current index. The scan repeats until a whole pass adds nothing, which gives such
  // blocks their turn.
  for (int added = 1; added;) {
    added = 0;
    for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
      Block *q = (Block *)vec_elementAt(c->rc_blocks, i);
      BlockVar *rq = rv_rec(q, c);
      if (vec_size(q->b_preds) > 0 && !(rq->v_use & VU_DEADIN))
        for (uint32_t k = 0; k < vec_size(q->b_preds); k++) {
          Block *p = (Block *)vec_elementAt(q->b_preds, k);
          BlockVar *rp = rv_rec(p, c);
          if (rv_inCand(c, p) || rp == nullptr || (rp->v_state & (VS_INCAND | VS_DEADOUT)) ||
              func_regVarsPass(p, c->rc_sym, only) == 0)
            break;
          rv_addBlock(c, p), added = 1;
        }
      if (vec_size(q->b_succ) > 0 && !(rq->v_state & VS_DEADOUT))
        for (uint32_t k = 0; k < vec_size(q->b_succ); k++) {
          Block *p = (Block *)vec_elementAt(q->b_succ, k);
          BlockVar *rp = rv_rec(p, c);
          if (rv_inCand(c, p) || rp == nullptr || (rp->v_state & VS_INCAND) || (rp->v_use & VU_DEADIN) ||
              func_regVarsPass(p, c->rc_sym, only) == 0)
            break;
          rv_addBlock(c, p), added = 1;
        }
    }
  }
  bitset_destroy(only);
}

// Drops from f_locals the variables that cannot live in a register, then starts at most one
// candidate per remaining variable from the first block that accepts a register. The candidates
// are resolved only after all have been grown.
static void rv_createCands(FuncRec *fp) {
  Bitset *allreg = rv_allreg();
  for (uint32_t i = 0; i < vec_size(fp->f_locals);) {
    Symbol *v = (Symbol *)vec_elementAt(fp->f_locals, i);
    int qualifies = v->s_preg != 0 || (v->s_refcount != 0 && !(v->s_track & ST_VOLATILE) && rv_propose(v, allreg) != 0);
    if (!qualifies) {
      vec_removeAt(fp->f_locals, i);
      continue;
    }
    i++;
    for (uint32_t k = 0; k < vec_size(fp->f_blocks); k++) {
      Block *b = (Block *)vec_elementAt(fp->f_blocks, k);
      BlockVar *r = blk_var(b, v);
      if (r == nullptr || (r->v_state & VS_INCAND) || (r->v_count == 0 && !rv_live(r))) continue;
      uint32_t reg = 0;
      // The register that last passed a trial for this variable is tried first; the full set is
      // searched only if it does not fit here.
      if (v->s_regchoice != 0) {
        Bitset *one = bitset_new();
        bitset_add(&one, v->s_regchoice);
        reg = func_regVarsPass(b, v, one);
        bitset_destroy(one);
      }
      if (reg == 0) reg = func_regVarsPass(b, v, allreg);
      if (reg == 0) continue;
      RegCand *c = rv_newCand(fp, v);
      rv_addBlock(c, b);
      rv_grow(c, reg);
      break;
    }
  }
  for (uint32_t i = 0; i < vec_size(fp->f_regcands); i++) regCand_resolve((RegCand *)vec_elementAt(fp->f_regcands, i));
}

// Highest net benefit first, then the higher use count, then variables that arrive in a register.
static int rv_candOrder(const void *pa, const void *pb) {
  const RegCand *a = *(RegCand *const *)pa, *b = *(RegCand *const *)pb;
  if (a->rc_net != b->rc_net) return a->rc_net > b->rc_net ? -1 : 1;
  if (a->rc_count != b->rc_count) return a->rc_count > b->rc_count ? -1 : 1;
  int pa_ = a->rc_sym->s_preg != 0, pb_ = b->rc_sym->s_preg != 0;
  return pb_ - pa_;
}

// Works in units of the variable's size. With size 2, a count of 5, one load and one store, the
// gain is 10, the cost 4 and the net 6. With ST_NOREG set the net falls by one more size, to 4.
static void rv_costs(RegCand *c) {
  uint32_t size = c->rc_sym->s_smallsize, cost = 0;
  for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
    BlockVar *r = rv_rec((Block *)vec_elementAt(c->rc_blocks, i), c);
    if (r->v_use & VU_LOAD) cost += size;
    if (r->v_state & VS_STORE) cost += size;
  }
  c->rc_cost = (uint16_t)cost;
  c->rc_gain = (uint16_t)(size * c->rc_count);
  c->rc_net = (int16_t)((int32_t)c->rc_gain - (int32_t)c->rc_cost - ((c->rc_sym->s_track & ST_NOREG) ? (int32_t)size : 0));
}

static int rv_neighbours(const Block *q, const RegCand *c) {
  for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
    const Block *b = (const Block *)vec_elementAt(c->rc_blocks, i);
    if (vec_indexOf(b->b_preds, q) < vec_size(b->b_preds) || vec_indexOf(b->b_succ, q) < vec_size(b->b_succ)) return 1;
  }
  return 0;
}

/* Splits c at a block that finds a register of its own; false when none does. */
static int rv_split(FuncRec *fp, RegCand *c) {
  Bitset *allreg = rv_allreg();
  // A candidate of one block cannot be split, so the caller gives it up when this returns 0.
  for (uint32_t i = 0; i < vec_size(c->rc_blocks) && vec_size(c->rc_blocks) > 1; i++) {
    Block *b = (Block *)vec_elementAt(c->rc_blocks, i);
    BlockVar *r = rv_rec(b, c);
    if (r->v_count == 0) continue;
    uint32_t r2 = func_regVarsPass(b, c->rc_sym, allreg);
    if (r2 == 0) continue;
    r->v_use &= ~(VU_LOAD | VU_ARRIVES);
    r->v_state &= ~(VS_STORE | 0x8);
    RegCand *c2 = rv_newCand(fp, c->rc_sym);
    rv_dropBlock(c, b);
    rv_addBlock(c2, b);
    // The preference makes func_chooseRegVars offer the new candidate this register alone, the one
    // its blocks were tested with.
    c2->rc_pref = r2;
    Bitset *one = bitset_new();
    bitset_add(&one, r2);
    // Every block of c that borders on c2 leaves c: it joins c2 if it accepts r2 and otherwise
    // belongs to neither. The loop ends when no block of c touches c2, and it must end because
    // each move shrinks c.
    for (int moved = 1; moved;) {
      moved = 0;
      for (uint32_t k = 0; k < vec_size(fp->f_blocks); k++) {
        Block *q = (Block *)vec_elementAt(fp->f_blocks, k);
        if (!rv_inCand(c, q) || !rv_neighbours(q, c2)) continue;
        rv_dropBlock(c, q);
        BlockVar *rq = rv_rec(q, c);
        // rv_dropBlock cleared the mark, so it is set again while the block is tried for c2 and
        // taken off if the block refuses.
        if (rq != nullptr) rq->v_state |= VS_INCAND;
        if (func_regVarsPass(q, c->rc_sym, one) == r2) rv_addBlock(c2, q);
        else if (rq != nullptr) rq->v_state &= ~VS_INCAND;
        moved = 1;
      }
    }
    bitset_destroy(one);
    regCand_resolve(c);
    regCand_resolve(c2);
    return 1;
  }
  return 0;
}

// Takes candidates greedily, best net benefit first. One that fits a single register moves to
// f_regchosen; one that does not is split, after which costs and order are worked out again; one
// that can be neither placed nor split is released.
void func_chooseRegVars(FuncRec *fp) {
  rv_createCands(fp);
  Bitset *allreg = rv_allreg();
  while (vec_size(fp->f_regcands) > 0) {
    syms_refreshUseMarks(fp->f_funcsym);
    // Runs backwards so that removing an entry does not shift those still to be visited.
    for (uint32_t i = vec_size(fp->f_regcands); i-- > 0;) {
      RegCand *c = (RegCand *)vec_elementAt(fp->f_regcands, i);
      if (vec_size(c->rc_blocks) == 0) {
        vec_removeAt(fp->f_regcands, i);
        regCand_release(c);
        continue;
      }
      rv_costs(c);
    }
    vec_sort(fp->f_regcands, rv_candOrder);
    int restart = 0;
    while (!restart && vec_size(fp->f_regcands) > 0) {
      RegCand *c = (RegCand *)vec_elementAt(fp->f_regcands, 0);
      if (vec_size(c->rc_blocks) == 0 || c->rc_net < 1) {
        vec_removeAt(fp->f_regcands, 0);
        regCand_release(c);
        continue;
      }
      Bitset *s = allreg != nullptr ? bitset_clone(allreg) : bitset_new();
      if (c->rc_pref != 0 && allreg != nullptr && bitset_contains(allreg, c->rc_pref)) {
        bitset_empty(&s);
        bitset_add(&s, c->rc_pref);
      }
      uint32_t r = 0;
      int failed = 0;
      for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
        r = func_regVarsPass((Block *)vec_elementAt(c->rc_blocks, i), c->rc_sym, s);
        if (r == 0) {
          failed = 1;
          break;
        }
        // The first block chooses from the whole set, and its choice becomes the only one offered
        // to the rest. If block 1 takes register 4 and block 2 refuses 4, the candidate fails as a
        // whole, even if another register would have suited block 2.
        bitset_empty(&s);
        bitset_add(&s, r);
      }
      bitset_destroy(s);
      vec_removeAt(fp->f_regcands, 0);
      if (!failed) {
        c->rc_reg = r;
        for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) rv_rec((Block *)vec_elementAt(c->rc_blocks, i), c)->v_reg = r;
        if (regsAll != nullptr) bitset_intersect(&c->rc_regs, regsAll);
        for (uint32_t i = 0; i < vec_size(c->rc_blocks); i++) {
          Block *b = (Block *)vec_elementAt(c->rc_blocks, i);
          // This replay brings b_regs up to date with the new placement. It must come before the
          // loop below, where overlapping candidates recompute their free registers from b_regs.
          if (vec_size(b->b_stmts) > 0) func_allocRegVars(b, nullptr);
        }
        for (uint32_t i = 0; i < vec_size(fp->f_regcands); i++) {
          RegCand *o = (RegCand *)vec_elementAt(fp->f_regcands, i);
          for (uint32_t k = 0; k < vec_size(c->rc_blocks); k++)
            if (rv_inCand(o, (Block *)vec_elementAt(c->rc_blocks, k))) {
              regCand_update(o);
              break;
            }
        }
        vec_add(fp->f_regchosen, c);
        continue;
      }
      c->rc_reg = 0;
      // The candidate goes back to the front so that it is still listed after a split. If the
      // split fails nothing was added before it, so index 0 is still this candidate and can be
      // removed.
      vec_insert(fp->f_regcands, c, 0);
      if (rv_split(fp, c)) {
        restart = 1;
        continue;
      }
      c->rc_sym->s_track |= ST_NOREG;
      vec_removeAt(fp->f_regcands, 0);
      regCand_release(c);
    }
  }
}

/* ---- Emission helpers ---- */

void func_enterRegVars(FuncRec *fp) {
  if (vec_size(fp->f_blocks) == 0) return;
  Symbol *fn = fp->f_funcsym;
  Block *b0 = (Block *)vec_elementAt(fp->f_blocks, 0);
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    BlockVar *r = blk_var(b0, p);
    p->s_reg = p->s_preg;
    if (p->s_reg == 0 || p->s_refcount == 0 || (r != nullptr && (r->v_use & VU_DEADIN))) {
      optim_leaveReg(p);
      continue;
    }
    p->s_track |= ST_ASSIGNED | ST_INREG;
    bitset_remove(&gFrame.regsFree, p->s_reg);
    int store;
    if (r == nullptr) {
      store = (p->s_track & ST_VOLATILE) != 0;
    } else {
      // The parameter needs its memory home when it is volatile or has no register in block 0. The
      // loop below adds the case where control returns to block 0 from a block that stores the
      // variable: block 0 then reads memory, which must hold the value on first entry too.
      store = (p->s_track & ST_VOLATILE) || r->v_reg == 0;
      for (uint32_t q = 0; !store && q < vec_size(b0->b_preds); q++) {
        BlockVar *rp = blk_var((Block *)vec_elementAt(b0->b_preds, q), p);
        if (rp != nullptr && (rp->v_state & VS_STORE)) store = 1;
      }
    }
    if (store) p->s_track |= ST_PARAMSTORE;
  }
}

struct RegMove {
  Symbol *p;
  uint32_t to;
};

// Generates the code that brings parameters from their arrival registers to where block 0 wants
// them. It uses the s_reg and ST_PARAMSTORE values set by func_enterRegVars, so it must run after
// it.
void blk_loadRegVars(FuncRec *fp) {
  Symbol *fn = fp->f_funcsym;
  Block *b0 = vec_size(fp->f_blocks) > 0 ? (Block *)vec_elementAt(fp->f_blocks, 0) : nullptr;
  bitset_copy(&gFrame.regsFree, regsAll);
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    // All arrival registers are made unavailable before the first store is generated, so that its
    // code cannot overwrite a parameter still waiting in one.
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    if (p->s_reg != 0) bitset_remove(&gFrame.regsFree, p->s_reg);
  }
  Bitset *held = bitset_new();
  Vector *moves = vec_new();
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    uint32_t r = p->s_reg;
    if (r == 0) continue;
    p->s_track |= ST_ASSIGNED | ST_INREG;
    if (p->s_track & ST_PARAMSTORE) {
      /* The store names the parameter's memory home, so the parameter is
      ** no register variable while it is generated. */
      p->s_track &= ~(uint64_t)(ST_ASSIGNED | ST_INREG);
      p->s_reg = 0;
      genStatement(symStoreTree(p, r));
      bitset_add(&gFrame.regsFree, r);
      p->s_track &= ~ST_PARAMSTORE;
      continue;
    }
    bitset_add(&held, r);
    BlockVar *rv = b0 != nullptr ? blk_var(b0, p) : nullptr;
    if (rv == nullptr || rv->v_reg == 0) continue;
    // The value is already where block 0 wants it, so the load mark is cleared to keep
    // blk_placeRegVars from loading it again.
    if (rv->v_reg == r) rv->v_use &= ~VU_LOAD;
    else vec_add(moves, new RegMove{p, rv->v_reg});
  }
  bitset_copy(&gFrame.regsFree, regsAll);
  bitset_difference(&gFrame.regsFree, held);
  Bitset *targets = bitset_new();
  for (uint32_t i = 0; i < vec_size(moves); i++) bitset_add(&targets, ((RegMove *)vec_elementAt(moves, i))->to);
  while (vec_size(moves) > 0) {
    int done = 0;
    for (uint32_t i = 0; i < vec_size(moves);) {
      RegMove *m = (RegMove *)vec_elementAt(moves, i);
      // A move waits while its target still holds another parameter. With one going from 4 to 5
      // and another from 5 to 6, the first waits, the second moves and frees 5, and the next pass
      // moves the first.
      if (bitset_contains(held, m->to)) {
        i++;
        continue;
      }
      uint32_t old = m->p->s_reg;
      bitset_remove(&held, old);
      m->p->s_track |= ST_ASSIGNED | ST_INREG;
      bitset_remove(&gFrame.regsFree, m->to);
      genStatement(symLoadTree(m->p, m->to));
      bitset_add(&gFrame.regsFree, old);
      // Changed only after the move is generated, because the tree must be built while s_reg still
      // names the old register.
      m->p->s_reg = m->to;
      bitset_add(&held, m->to);
      BlockVar *rv = blk_var(b0, m->p);
      if (rv != nullptr) rv->v_use &= ~VU_LOAD;
      vec_removeAt(moves, i);
      delete m;
      done = 1;
    }
    if (done) continue;
    /* A cycle of moves: one of them goes through memory. */
    for (uint32_t i = 0; i < vec_size(moves); i++) {
      RegMove *m = (RegMove *)vec_elementAt(moves, i);
      // With one parameter going from 4 to 5 and another from 5 to 4, neither can start. The first
      // is stored to memory and its move dropped, which frees 4 for the second on the next pass.
      if (!bitset_contains(targets, m->p->s_reg)) continue;
      uint32_t r = m->p->s_reg;
      optim_leaveReg(m->p);
      genStatement(symStoreTree(m->p, r));
      bitset_add(&gFrame.regsFree, r);
      bitset_remove(&held, r);
      m->p->s_track |= ST_NOREG;
      vec_removeAt(moves, i);
      delete m;
      break;
    }
  }
  vec_destroy(moves);
  bitset_destroy(held);
  bitset_destroy(targets);
}

// Brings the register state to what it must be just before statement j, so it has to be called for
// each j in ascending order, before that statement is matched or generated. func_allocRegVars
// calls it in its trial runs as well.
void blk_placeRegVars(Block *b, uint32_t j) {
  FuncRec *fp = b->b_func;
  uint32_t lastIdx = vec_size(b->b_stmts) > 0 ? vec_size(b->b_stmts) - 1 : 0;
  for (uint32_t i = 0; i < vec_size(fp->f_locals); i++) {
    Symbol *u = (Symbol *)vec_elementAt(fp->f_locals, i);
    BlockVar *v = blk_var(b, u);
    if (v == nullptr || v->v_reg == 0) continue;
    uint32_t r = v->v_reg;
    if (j == v->v_first) {
      if (v->v_use & VU_LOAD) genStatement(symLoadTree(u, r));
      symSetInReg(u, r);
      bitset_remove(&gFrame.regsFree, r);
    }
    if ((u->s_track & ST_ASSIGNED) && v->v_last < j && j <= v->v_lastset && (v->v_state & VS_STORE)) {
      u->s_track &= ~(uint64_t)(ST_ASSIGNED | ST_INREG);
      bitset_add(&gFrame.regsFree, r);
      v->v_reg = 0;
      continue;
    }
    if (j == lastIdx) {
      if (j != v->v_last) continue;
      // A block with several successors closes with a branch, and code placed after it would not
      // be reached on every path. The store therefore goes before the closing statement.
      if (vec_size(b->b_succ) > 1 && (v->v_state & VS_STORE)) {
        u->s_track &= ~(uint64_t)(ST_ASSIGNED | ST_INREG);
        genStatement(symStoreTree(u, r));
        v->v_state |= VS_STORED;
        // The closing statement still uses the variable, so it is put back in its register after
        // the store.
        if (j != v->v_lastset) u->s_track |= ST_ASSIGNED | ST_INREG;
        else bitset_add(&gFrame.regsFree, r);
      }
    }
    if (v->v_reg != 0 && j == v->v_last && (v->v_state & VS_FREEAFTER)) {
      bitset_remove(&gFrame.regsHeld, r);
      bitset_add(&gFrame.regsFree, r);
    }
  }
}

/* ---- Frame order of autos ---- */

static uint32_t rv_weight(const Symbol *s) {
  uint32_t size = typeSize(s->s_type);
  // Returning here for size 0 also keeps the division at the end valid.
  if ((s->s_flags & ABSADDR) || size == 0) return 0;
  Type *e = s->s_type;
  while (e != nullptr && typeIs(typeUnqual(e), T_ARRAY)) e = typeUnqual(e)->t_base;
  // References are weighed by element size and then spread over the whole object, so small, busy
  // variables rate highest. Outside nvList and without qualifiers, a 2-byte variable with 3
  // references gives (6 + 5) * 256 / 2 = 1408; a 10-byte array of 1-byte elements with 3
  // references gives (3 + 5) * 256 / 10 = 204.
  uint32_t w = (e != nullptr ? typeSize(e) : size) * s->s_refcount;
  if (s->s_type != nullptr && s->s_type->t_item == T_QUAL && (typeQuals(s->s_type) & 0x8)) w *= 5;
  if (s->s_track & ST_VOLATILE) w *= 5;
  if (s->s_datalist != &gAlloc.nvList) w += 5;
  return (uint32_t)(((uint64_t)w * 256) / size);
}

// Sorts the lower weight first. Equal weights fall back to the serial number, which keeps the
// order the same from run to run.
int varOrder(const Symbol *a, const Symbol *b) {
  int32_t d = (int32_t)(rv_weight(a) - rv_weight(b));
  if (d != 0) return d;
  return (int32_t)(a->s_serial - b->s_serial);
}
