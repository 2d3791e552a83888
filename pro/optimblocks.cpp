// Basic blocks: a function's trees copied, lowered and cut into blocks, the
// per-block variable records of the use walk, the trial match, and the
// trees made again from the node sequences.
#include "optimfunc.h"

#include "alert.h"
#include "bitset.h"
#include "callgraph.h"
#include "dag.h"
#include "frame.h"
#include "func.h"
#include "hash.h"
#include "lex.h"
#include "lower.h"
#include "main.h"
#include "matrix.h"
#include "optim.h"
#include "ptrset.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"
#include "zassert.h"
#include "zeldebug.h"

OptFuncState gOptFunc;

// The memo, the requeue list and the warned set are released first, because the assignment at the
// end overwrites the pointers to them. Afterwards warned is null again, so message 748 can be
// given anew for a variable.
void optim_resetFunc(void) {
  bank_memoFree();
  vec_destroy(gOptFunc.requeue);
  ptrset_destroy(gOptFunc.warned);
  gOptFunc = OptFuncState{};
}

// Buckets come from the serial number but equality from the pointer, so two symbols with equal
// serials would still get separate records.
static uint32_t blk_hashSym(const void *key) { return ((const Symbol *)key)->s_serial; }
static int blk_sameSym(const void *a, const void *b) { return a != b; }

// Records a write that covers the whole variable. The first one since VU_WRITTEN was clear fixes
// v_firstset, while the constant follows the latest write: x = 5 at statement 2 and x = 7 at
// statement 6 leave v_firstset 2 and v_constval 7. The callers set v_last and v_lastset.
void blk_noteWholeWrite(BlockVar *v, Node *asg, Symbol *sym, int plain, uint16_t i) {
  if (!(v->v_use & VU_WRITTEN)) {
    v->v_firstset = i;
    v->v_use |= VU_WRITTEN;
  }
  if (!plain) {
    // A compound assignment needs the old value, so it counts as a read as well, and its result is
    // not tracked as a constant.
    v->v_state &= ~VS_CONSTOUT;
    v->v_use |= VU_READ;
  } else if (asg->t_left != nullptr && asg->t_left->t_op == O_ID && asg->t_right != nullptr &&
             asg->t_right->t_op == O_CONST && !typeIs(sym->s_type, T_STRUCT)) {
    v->v_state |= VS_CONSTOUT;
    v->v_constval = asg->t_right->t_val;
  } else {
    v->v_state &= ~VS_CONSTOUT;
  }
}

BlockVar *blk_var(Block *b, Symbol *sym) { return (BlockVar *)hash_lookup(b->b_varmap, sym); }

// Returns the block's one record for the symbol, making it on first demand, so callers may ask
// repeatedly without creating duplicates.
static BlockVar *blk_varMake(Block *b, Symbol *sym) {
  BlockVar *v = blk_var(b, sym);
  if (v != nullptr) return v;
  v = new BlockVar{};
  v->v_sym = sym;
  // Parameters are filed as autos. opt_resetRecords tests this class, so a parameter's value also
  // starts out as dead at the end of a block.
  v->v_class = sym->s_storage == PARVAR ? (uint32_t)AUTOVAR : sym->s_storage;
  v->v_first = v->v_last = v->v_firstset = v->v_lastset = VAR_NONE;
  hash_put(b->b_varmap, sym, v);
  return v;
}

static int blk_freeVar(void *ctx, void *key, void *value) {
  (void)ctx, (void)key;
  delete (BlockVar *)value;
  return 0;
}

// The block owns its statement trees and its variable records, and both die here. The arc lists
// hold plain references to other blocks, so their vectors go but the blocks they name are
// untouched.
void blk_freeBlock(Block *b) {
  if (b == nullptr) return;
  for (uint32_t i = 0; i < vec_size(b->b_stmts); i++) freeTree((Node *)vec_elementAt(b->b_stmts, i));
  vec_destroy(b->b_stmts);
  vec_destroy(b->b_succ);
  vec_destroy(b->b_preds);
  vec_destroy(b->b_vars);
  vec_destroy(b->b_probepath);
  // The records are deleted through the map alone. b_vars lists the same pointers, so freeing them
  // from there too would delete them twice.
  hash_walk(b->b_varmap, nullptr, blk_freeVar);
  hash_destroy(b->b_varmap);
  bitset_destroy(b->b_regs);
  delete b;
}

static Block *blk_create(FuncRec *fp) {
  Block *b = new Block{};
  b->b_stmts = vec_new();
  b->b_succ = vec_new();
  b->b_preds = vec_new();
  b->b_vars = vec_new();
  /* A block exists for about every statement of a long function; its map
  ** holds only the function's used locals, so a short bucket array does. */
  b->b_varmap = hash_new(13, blk_hashSym, blk_sameSym);
  b->b_func = fp;
  // The new block is reachable through f_curblk alone until func_newBlock files it in f_blocks.
  // Whoever drops it before that has to free it separately.
  fp->f_curblk = b;
  return b;
}

// Closes the current block and opens an empty one. The closed block gets its index in f_blocks as
// its number, the registers gathered so far and an entry in the label map. A current block must
// exist.
void func_newBlock(FuncRec *fp) {
  Block *b = fp->f_curblk;
  ZASSERT(b != nullptr);
  b->b_num = vec_size(fp->f_blocks);
  // A copy is taken because f_blkregs is emptied below for the next block.
  b->b_regs = fp->f_blkregs != nullptr ? bitset_clone(fp->f_blkregs) : bitset_new();
  vec_add(fp->f_blocks, b);
  // Zero means that no label statement named the block. It still needs a label, since
  // opt_linkBlocks looks up the fall-through block by its b_label as well.
  if (b->b_label == 0) b->b_label = (int64_t)newLabel();
  uint64_t key = (uint64_t)b->b_label;
  matrix_set(fp->f_labelblk, (uint64_t)(uintptr_t)b, 1, &key);
  bitset_empty(&fp->f_blkregs);
  fp->f_blkbusy = 0;
  blk_create(fp);
}

// Finds the block that now stands for a label: first the label map, then the merge map f_mat1 as
// far as it leads. If label 7 names block C and C was merged into A, the answer is A. An unknown
// label gives null.
Block *func_labelBlock(FuncRec *fp, int64_t label) {
  uint64_t key = (uint64_t)label;
  Block *b = (Block *)(uintptr_t)matrix_get(fp->f_labelblk, 1, &key);
  /* Identical blocks map a later block to an earlier one, never back. */
  for (uint32_t guard = 0; b != nullptr && guard < 1u << 20; guard++) {
    uint64_t k = (uint64_t)(uintptr_t)b;
    Block *to = (Block *)(uintptr_t)matrix_get(fp->f_mat1, 1, &k);
    if (to == nullptr) break;
    b = to;
  }
  return b;
}

/* ---- The trial match ---- */

static int blk_matchClasses(FuncRec *fp, Node *tree, Vector *inregs, Block *inBlock) {
  // Each turn tries the whole match again after one register has been given up. The free set is
  // worked out afresh every time, because the previous turn may have taken a register out of
  // regsHeld.
  for (;;) {
    bitset_copy(&gFrame.regsFree, regsAll);
    if (gFrame.regsHeld != nullptr) bitset_difference(&gFrame.regsFree, gFrame.regsHeld);
    Bitset *want = regSet(target.regAll);
    /* The target's class list: "allreg" alone. */
    Bitset *regs = bitset_clone(gFrame.regsFree);
    // genTree works on a clone, so whatever it does to its set leaves gFrame.regsFree as computed
    // above.
    int ok = genTree(tree, target.startState, regs);
    bitset_destroy(regs);
    if (ok) {
      if (tree->t_used != nullptr) bitset_union(&fp->f_regs, tree->t_used);
      return 1;
    }
    // Giving up a register helps only if the failed match asked for some, and asked for one in the
    // allreg class when that class exists. Otherwise both searches below are passed over and the
    // match fails.
    int wanted = regsWanted != nullptr && !bitset_isEmpty(regsWanted) &&
                 (want == nullptr || bitset_queryIntersect(regsWanted, want));
    int retry = 0;
    // First choice: a variable from inregs that holds a wanted register. One is released per turn,
    // so no more registers are lost than the match needs.
    for (uint32_t i = 0; wanted && inregs != nullptr && i < vec_size(inregs); i++) {
      Symbol *s = (Symbol *)vec_elementAt(inregs, i);
      if (!(s->s_track & ST_ASSIGNED) || !bitset_contains(regsWanted, s->s_reg)) continue;
      bitset_remove(&gFrame.regsHeld, s->s_reg);
      optim_leaveReg(s);
      retry = 1;
      break;
    }
    if (!retry && wanted && inBlock != nullptr) {
      /* Take the register away from a whole candidate of the block. */
      for (uint32_t i = 0; i < vec_size(fp->f_regcands); i++) {
        RegCand *c = (RegCand *)vec_elementAt(fp->f_regcands, i);
        // vec_indexOf gives a value not below the size when the element is absent. The candidate
        // must therefore hold a register, cover this block, and hold a register that was asked
        // for.
        if (c->rc_reg == 0 || vec_indexOf(c->rc_blocks, inBlock) >= vec_size(c->rc_blocks) ||
            !bitset_contains(regsWanted, c->rc_reg))
          continue;
        // A candidate has one register for all its blocks, so the record in each of them is
        // cleared. Clearing this block alone would leave the others relying on a register that is
        // no longer held for them.
        for (uint32_t k = 0; k < vec_size(c->rc_blocks); k++) {
          BlockVar *v = blk_var((Block *)vec_elementAt(c->rc_blocks, k), c->rc_sym);
          if (v != nullptr) v->v_reg = 0;
        }
        bitset_remove(&gFrame.regsHeld, c->rc_reg);
        // With rc_reg at 0 the test above passes over this candidate on the next turn, so the
        // search cannot pick it twice.
        c->rc_reg = 0;
        optim_leaveReg(c->rc_sym);
        retry = 1;
        break;
      }
    }
    if (!retry) return 0;
  }
}

static int blk_trialFailed(FuncRec *fp) {
  // Up to round 3 a failure puts the function on the requeue list and yields 1. From round 4 on it
  // is reported instead and yields 0, with message 1466 if registers were wanted and 712 if not.
  if (gWpa.allocRound >= 4) {
    if (regsWanted != nullptr && !bitset_isEmpty(regsWanted)) alert_msgOnce(1466, "\b");
    else alert_msgOnce(712);
    return 0;
  }
  Symbol *fn = fp->f_funcsym;
  if (!(fn->s_track & 0x20)) {
    if (gOptFunc.requeue == nullptr) gOptFunc.requeue = vec_new();
    vec_addNotPresent(gOptFunc.requeue, fn);
  }
  return 1;
}

// A result of 1 means matched or put off to a later round, so it does not prove that code was
// found. A null or empty statement gives 0 with no message.
int stmt_trialMatch(FuncRec *fp, Node *tree, Vector *inregs) {
  if (tree == nullptr || tree->t_op == O_EMPTY) return 0;
  if (blk_matchClasses(fp, tree, inregs, nullptr)) return 1;
  return blk_trialFailed(fp);
}

// As stmt_trialMatch, but a failed match may also take a register away from a candidate that
// covers block b.
int stmt_trialMatchInBlock(FuncRec *fp, Node *tree, Vector *inregs, Block *b) {
  if (tree == nullptr || tree->t_op == O_EMPTY) return 0;
  if (blk_matchClasses(fp, tree, inregs, b)) return 1;
  return blk_trialFailed(fp);
}

/* ---- Call-path marks ---- */

static Node *blk_belowUnary(Node *n) {
  while (n != nullptr && op_arity(n->t_op) == UNARY) n = n->t_left;
  return n;
}

static int blk_isControl(const Node *n) { return (dopetab[n->t_op] & 0xC000) == 0xC000; }

// Searches for a control operator below n and marks the way to it: 0x100 on a node whose right
// side leads there, 0x80 on one whose left side does. Marks are set only once the operator is
// found, so a failed search leaves the flags alone. O_CONV nodes are passed through without the
// 0x80 mark.
Node *tree_findAssocChain(Node *n) {
  n = blk_belowUnary(n);
  if (n == nullptr || op_arity(n->t_op) != BINARY) return nullptr;
  if (blk_isControl(n)) return n;
  if (!(n->t_flag & 0x80000) && n->t_op != O_CONV) {
    Node *r = blk_belowUnary(n->t_right);
    if (r == nullptr || op_arity(r->t_op) != BINARY) return nullptr;
    if (blk_isControl(r)) {
      n->t_flag |= 0x100;
      return r;
    }
    Node *hit = nullptr;
    // The right operand chooses its side by the same test as n: normally its right side, but the
    // left one when flag 0x80000 is set or it is an O_CONV.
    if (!(r->t_flag & 0x80000) && r->t_op != O_CONV) {
      hit = tree_findAssocChain(r->t_right);
      if (hit != nullptr) r->t_flag |= 0x100;
    } else {
      hit = tree_findAssocChain(r->t_left);
      if (hit != nullptr && r->t_op != O_CONV) r->t_flag |= 0x80;
    }
    if (hit != nullptr) n->t_flag |= 0x100;
    return hit;
  }
  Node *hit = tree_findAssocChain(n->t_left);
  if (hit != nullptr && n->t_op != O_CONV) n->t_flag |= 0x80;
  return hit;
}

// The result of the search is dropped; the flags it leaves on the nodes are what counts. A
// statement whose own operator is a control operator needs no path and is left alone.
static void blk_markCallPath(Node *s) {
  Node *n = s;
  while (n != nullptr && op_arity(n->t_op) == UNARY) n = n->t_left;
  if (n != nullptr && op_arity(n->t_op) == BINARY && !blk_isControl(n)) tree_findAssocChain(n);
}

/* ---- The use walk ---- */

struct UseWalk {
  Block *b;
};

// Counts the reference and the using function for any symbol, then keeps a record only for
// variables whose value can be followed inside this function. A null asg means a read; uncertain
// means that the write may miss the variable or not happen.
static void blk_noteUse(Block *b, Symbol *sym, Node *asg, int uncertain) {
  FuncRec *fp = b->b_func;
  sym->s_refcount++;
  sym_addUser(sym, fp->f_funcsym);
  Type *ut = typeUnqual(sym->s_type);
  if (ut != nullptr && (ut->t_item == T_FTN || ut->t_item == T_ARRAY)) return;
  if ((sym->s_track & ST_VOLATILE) || (sym->s_flags & (0x80 | 0x8000 | 0x10000))) return;
  if (sym->s_storage == GLOBVAR || sym->s_storage == STATVAR) {
    // A global or static is followed only while this function is its sole user, since another
    // function could change it between two blocks.
    if (sym->s_usedby == nullptr || vec_size(sym->s_usedby) != 1 || vec_elementAt(sym->s_usedby, 0) != fp->f_funcsym)
      return;
  } else if (sym->s_storage != PARVAR && sym->s_storage != AUTOVAR) {
    return;
  }
  // The order of first use fixes the order of f_locals, and with it the order of b_vars in every
  // block.
  if (vec_indexOf(fp->f_locals, sym) >= vec_size(fp->f_locals)) {
    vec_add(fp->f_locals, sym);
    if (sym->s_storage >= GLOBVAR) sym->s_track |= 0x40;
  }
  BlockVar *v = blk_varMake(b, sym);
  // The walk runs before the statement is appended, so the current size is the index it will get:
  // with three statements stored, the fourth is recorded as 3.
  uint16_t i = (uint16_t)vec_size(b->b_stmts);
  int write = asg != nullptr;
  int plain = write && asg->t_op == O_ASSIGN;
  if (v->v_count == 0) {
    v->v_first = i;
    v->v_firstset = v->v_lastset = VAR_NONE;
    v->v_use = v->v_state = 0;
    if (write && !uncertain) {
      // The first access overwrites the variable completely without reading it, so the value it
      // had on entry does not matter.
      if (plain) v->v_use = VU_DEADIN;
      v->v_last = v->v_lastset = i;
      goto certain;
    }
    v->v_last = i;
    if (!write) {
      v->v_use |= VU_READ;
      v->v_count++;
      return;
    }
  } else {
    v->v_last = i;
    if (!write) {
      v->v_use |= VU_READ;
      v->v_count++;
      return;
    }
    v->v_lastset = i;
    if (!uncertain) goto certain;
  }
  /* An uncertain write. */
  v->v_lastset = i;
  // The old value may survive, so VU_WRITTEN is withdrawn at the first such write. A later whole
  // write sets it again, but VU_PARTIAL stays and keeps opt_constReplace from using the constant
  // after the last write.
  if (!(v->v_use & VU_PARTIAL)) {
    v->v_firstset = i;
    v->v_use = (v->v_use & ~VU_WRITTEN) | VU_PARTIAL;
  }
  v->v_state &= ~VS_CONSTOUT;
  if (!plain) v->v_use |= VU_READ;
  v->v_count++;
  return;
certain:
  blk_noteWholeWrite(v, asg, sym, plain, i);
  v->v_count++;
}

static uint32_t blk_targetCount(const PointNode *p) {
  return p != nullptr && p->p_targets != nullptr ? ptrset_size(p->p_targets) : 0;
}

static void blk_noteTargets(Block *b, PointNode *p, Node *asg, int generated) {
  uint32_t n = blk_targetCount(p);
  if (n == 0) return;
  Vector *t = ptrset_vector(p->p_targets);
  for (uint32_t k = 0; k < vec_size(t); k++) {
    Symbol *s = ((PointNode *)vec_elementAt(t, k))->p_sym;
    // With a single target the write through the pointer is as good as a direct one. If the
    // pointer may lead to a or b, either might keep its value, so both writes are uncertain.
    if (s != nullptr) blk_noteUse(b, s, asg, n > 1 || generated);
  }
  vec_destroy(t);
}

static Node *blk_visitUse(void *ctx, Node *n, int cond, int generated, int valueUsed) {
  (void)cond, (void)valueUsed;
  Block *b = ((UseWalk *)ctx)->b;
  if (n->t_op == O_ID) {
    if (n->t_sym != nullptr) blk_noteUse(b, n->t_sym, nullptr, 0);
    return n;
  }
  if (n->t_op == O_STAR) {
    Node *o = n->t_left;
    // For an address such as p + 4 the left operand is taken as the pointer whose targets are
    // looked up.
    if (o != nullptr && op_arity(o->t_op) == BINARY) o = o->t_left;
    if (o == nullptr) return n;
    if (o->t_op == O_ID && o->t_sym != nullptr) o->t_sym->s_track |= 0x400;
    uint32_t cnt = blk_targetCount(o->t_point);
    if (cnt > 0) {
      Vector *t = ptrset_vector(o->t_point->p_targets);
      for (uint32_t k = 0; k < vec_size(t); k++) {
        Symbol *s = ((PointNode *)vec_elementAt(t, k))->p_sym;
        if (s != nullptr) blk_noteUse(b, s, nullptr, cnt > 1 || generated);
      }
      vec_destroy(t);
    }
    return n;
  }
  uint64_t ar = op_arity(n->t_op);
  if ((ar == UNARY || ar == BINARY) && (dopetab[n->t_op] & 0x8000)) {
    Node *l = n->t_left;
    if (l == nullptr) return n;
    if (l->t_op == O_ID && l->t_sym != nullptr) {
      blk_noteUse(b, l->t_sym, n, generated);
      return nullptr;
    }
    if (l->t_op == O_BITFIELD && l->t_left != nullptr && l->t_left->t_op == O_ID && l->t_left->t_sym != nullptr) {
      // The O_ID node is handed over in place of the assignment. As its operator is not O_ASSIGN,
      // the store counts as compound: the variable is also read and keeps no known constant, which
      // suits a store that leaves the neighbouring bits.
      blk_noteUse(b, l->t_left->t_sym, l->t_left, generated);
      return nullptr;
    }
    if (l->t_op == O_STAR && l->t_left != nullptr && blk_targetCount(l->t_left->t_point) > 0)
      blk_noteTargets(b, l->t_left->t_point, n, generated);
  }
  return n;
}

/* ---- Building ---- */

static void func_freeBlocks(FuncRec *fp) {
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) blk_freeBlock((Block *)vec_elementAt(fp->f_blocks, i));
  vec_removeAll(fp->f_blocks);
}

static void func_releaseCands(Vector *list) {
  for (uint32_t i = 0; i < vec_size(list); i++) regCand_release((RegCand *)vec_elementAt(list, i));
  vec_removeAll(list);
}

// Builds the blocks from copies of f_trees, so the trees remain for another build. What an earlier
// build left is dropped first; then each tree is lowered to statements, each statement is matched
// on trial, its uses are noted, and it is filed in a block.
void func_buildBlocks(FuncRec *fp) {
  if (fp->f_mat1 == nullptr) fp->f_mat1 = matrix_new(1);
  if (fp->f_labelblk == nullptr) fp->f_labelblk = matrix_new(1);
  if (fp->f_mat3 == nullptr) fp->f_mat3 = matrix_new(3);
  // These maps hold addresses of the blocks freed below, so an old entry would lead to released
  // memory.
  matrix_clear(fp->f_mat1);
  matrix_clear(fp->f_labelblk);
  matrix_clear(fp->f_mat3);
  if (fp->f_locals == nullptr) fp->f_locals = vec_new();
  vec_removeAll(fp->f_locals);
  if (fp->f_regcands == nullptr) fp->f_regcands = vec_new();
  if (fp->f_regchosen == nullptr) fp->f_regchosen = vec_new();
  // Candidates name blocks in rc_blocks, so they are released before the blocks go.
  func_releaseCands(fp->f_regcands);
  func_releaseCands(fp->f_regchosen);
  func_freeBlocks(fp);
  // The open block is not in f_blocks, so func_freeBlocks does not see it.
  blk_freeBlock(fp->f_curblk);
  fp->f_curblk = nullptr;
  bitset_empty(&fp->f_blkregs);
  fp->f_blkbusy = 0;

  Symbol *fn = fp->f_funcsym;
  CallRec *rec = (CallRec *)fn->s_calls;
  if (rec != nullptr && (rec->c_flags & CR_VARIABLE)) {
    bitset_empty(&fn->s_regsused);
    for (uint32_t i = 0; rec->c_node != nullptr && i < vec_size(rec->c_node->arcs); i++) {
      Symbol *c = (Symbol *)dag_nodeData(((DagArc *)vec_elementAt(rec->c_node->arcs, i))->target);
      CallRec *cr = c != nullptr ? (CallRec *)c->s_calls : nullptr;
      if (c == nullptr || (cr != nullptr && (cr->c_flags & CR_VARIABLE))) continue;
      Symbol *d = cg_levelCopy(c, fn->s_levels);
      if (d != nullptr && d->s_regsused != nullptr) bitset_union(&fn->s_regsused, d->s_regsused);
    }
  }
  // A record without CR_FUNCTION, or a function without trees, ends here with an empty block list;
  // the later passes cope with that.
  if (rec == nullptr || !(rec->c_flags & CR_FUNCTION) || vec_size(fp->f_trees) == 0) return;
  bitset_copy(&fn->s_regsused, fn->s_parregs);
  bitset_copy(&gFrame.regsFree, regsAll);
  symLayoutParams(fn);
  bitset_copy(&gFrame.regsHeld, fn->s_parregs);
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    p->s_reg = p->s_preg;
    // s_reg and the two flags are set together from s_preg on every build, because a trial match
    // may have taken the register away in an earlier one.
    if (p->s_preg != 0) p->s_track |= ST_ASSIGNED | ST_INREG;
    else p->s_track &= ~(uint64_t)(ST_ASSIGNED | ST_INREG);
  }
  int said760 = 0, said759 = 0;
  Vector *list = vec_new();
  UseWalk uw{};
  Bitset *allreg = regSet(target.regAll);
  for (uint32_t t = 0; t < vec_size(fp->f_trees); t++) {
    Node *tree = (Node *)vec_elementAt(fp->f_trees, t);
    nodeSetCurrentPos(tree);
    vec_removeAll(list);
    if (lowerStmtKeepText(treeCopyNode(tree), list) && !said760) said760 = 1, alert_msgOnce(760);
    if (vec_size(list) == 0 && !said759) said759 = 1, alert_msgOnce(759);
    for (uint32_t k = 0; k < vec_size(list); k++) {
      Node *orig = (Node *)vec_elementAt(list, k);
      // Copied before treeLower gets the tree, and merged at the end of the turn, when a label
      // statement has already been freed.
      Bitset *origRegs = orig->t_used != nullptr ? bitset_clone(orig->t_used) : nullptr;
      Node *s = treeLower(orig);
      if (s == nullptr) {
        bitset_destroy(origRegs);
        continue;
      }
      nodeSetCurrentPos(s);
      if (!(gCg.blockMask & 0x2) && s->t_op != O_EMPTY) {
        stmt_trialMatch(fp, s, nullptr);
        blk_markCallPath(s);
      }
      if (fp->f_curblk == nullptr) blk_create(fp);
      // An empty block takes the bank state as it stands before its first statement is matched.
      if (!fp->f_blkbusy) {
        fp->f_blkknown = gOptFunc.bankKnown;
        fp->f_blkvalues = gOptFunc.bankValues;
      }
      // Has to come before the cut decision below, which goes by the registers in t_used.
      stmt_trialMatch(fp, s, fn->s_paramlist);
      // A jump does not cause a cut here; it stays with the block it ends.
      if (s->t_op != O_JUMP) {
        Bitset *r = s->t_used != nullptr ? bitset_clone(s->t_used) : bitset_new();
        if (gCg.blockMask & 0x8) {
          if (fp->f_blkregs != nullptr) bitset_difference(&r, fp->f_blkregs);
          if (fp->f_blkbusy && !bitset_isEmpty(r) && allreg != nullptr && bitset_queryIntersect(r, allreg) &&
              s->t_op != O_ASM)
            func_newBlock(fp);
        } else if (fp->f_blkbusy && allreg != nullptr && !bitset_isEmpty(allreg) &&
                   !bitset_queryEqual(fp->f_blkregs, r) &&
                   (bitset_querySubset(fp->f_blkregs, allreg) || bitset_querySubset(r, allreg))) {
          func_newBlock(fp);
        }
        bitset_union(&fp->f_blkregs, r);
        bitset_destroy(r);
      }
      Block *b = fp->f_curblk;
      if (!fp->f_blkbusy) {
        b->b_lineno = s->t_line;
        b->b_file = s->t_file;
      }
      uw.b = b;
      treeWalk(WALK_RNL, &uw, s, blk_visitUse, 0, 0, 1);
      switch (s->t_op) {
      case O_LABEL:
        if (fp->f_blkbusy) func_newBlock(fp), b = fp->f_curblk;
        b->b_label = s->t_left != nullptr ? s->t_left->t_val : s->t_val;
        b->b_lastline = b->b_lineno = s->t_line;
        b->b_text = s->t_text;
        b->b_file = s->t_file;
        // Marks the block as busy although it holds no statement. Two labels in a row thus give
        // two blocks, and the first is an empty one that opt_linkBlocks can thread past.
        fp->f_blkbusy = 1;
        freeTree(s);
        break;
      case O_LABELE:
        // The end label gets a block to itself, closed at once, so nothing can follow it there.
        if (fp->f_blkbusy) func_newBlock(fp), b = fp->f_curblk;
        b->b_file = s->t_file;
        b->b_lineno = b->b_lastline = s->t_line;
        b->b_label = s->t_left != nullptr ? s->t_left->t_val : s->t_val;
        fn->s_endline = s->t_line;
        func_newBlock(fp);
        freeTree(s);
        break;
      case O_CBRANCH:
      case O_JUMP:
      case O_JUMPE:
      case O_SWITCH:
        // The branch stays as the last statement of the block it closes; func_optimiseBlocks and
        // opt_linkBlocks look for it at the top of b_stmts.
        vec_add(b->b_stmts, s);
        b->b_lastline = s->t_line;
        func_newBlock(fp);
        break;
      default:
        vec_add(b->b_stmts, s);
        b->b_lastline = s->t_line;
        fp->f_blkbusy = 1;
        break;
      }
      if (origRegs != nullptr) bitset_union(&fn->s_regsused, origRegs);
      bitset_destroy(origRegs);
    }
  }
  vec_destroy(list);
  // Closing a block opens the next one, so an empty block is left over after the last statement.
  // It was never filed and is freed here.
  if (fp->f_curblk != nullptr && !fp->f_blkbusy) {
    blk_freeBlock(fp->f_curblk);
    fp->f_curblk = nullptr;
  }
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = (Block *)vec_elementAt(fp->f_blocks, i);
    vec_removeAll(b->b_vars);
    // Each block gets a record for every followed variable, used there or not, in f_locals' order.
    // opt_flowBlock relies on this to find a predecessor's record at the same index.
    for (uint32_t k = 0; k < vec_size(fp->f_locals); k++) vec_add(b->b_vars, blk_varMake(b, (Symbol *)vec_elementAt(fp->f_locals, k)));
  }
}

/* ---- Reachability ---- */

int blk_predsWithinFrom(Block *b, uint32_t depth, Block *start, Vector *proved) {
  // Walks backwards from b and returns 1 if no path leads to block 0 or to a block numbered below
  // start. Self loops are ignored and the search does not go past start.
  for (uint32_t i = 0; i < vec_size(b->b_preds); i++) {
    Block *p = (Block *)vec_elementAt(b->b_preds, i);
    if (p == b) continue;
    if (p->b_num < start->b_num) return 0;
    // Marks b as being on the current path, so a loop among the predecessors ends the descent
    // instead of repeating it. The mark is cleared again on each way out.
    b->b_flags |= B_ONPATH;
    if (p->b_num == 0) {
      b->b_flags &= ~B_ONPATH;
      return 0;
    }
    if (vec_size(p->b_preds) > 0 && !(p->b_flags & (B_ONPATH | B_REMOVED)) && p != start &&
        vec_indexOf(proved, p) >= vec_size(proved)) {
      int r = blk_predsWithinFrom(p, depth + 1, start, proved);
      b->b_flags &= ~B_ONPATH;
      if (!r) return 0;
    } else {
      b->b_flags &= ~B_ONPATH;
    }
  }
  // A block is listed only after all its predecessors have passed, so another path that meets it
  // need not check it again. The vector belongs to the caller.
  vec_add(proved, b);
  return 1;
}

/* ---- Trees from node sequences ---- */

int func_rebuildTrees(FuncRec *fp) {
  /* Made once from the sequences; later rounds keep the trees as the
  ** whole-program passes left them (their temporaries stay with them). */
  if (fp->f_entry != nullptr || vec_size(fp->f_trees) != 0) return 0;
  fp->f_entry = nullptr;
  for (uint32_t i = 0; i < vec_size(fp->f_trees); i++) freeTree((Node *)vec_elementAt(fp->f_trees, i));
  vec_removeAll(fp->f_trees);
  for (uint32_t i = 0; i < vec_size(fp->f_seqs); i++) {
    Vector *seq = (Vector *)vec_elementAt(fp->f_seqs, i);
    // Cleared so that text found afterwards comes from this sequence and not from the one before.
    gTrees.curText = nullptr;
    Node *t = seqToTree(seq);
    if (t == nullptr) continue;
    if (t->t_text == nullptr) t->t_text = gTrees.curText;
    gTrees.curText = nullptr;
    /* A rewrite row that keeps changing the tree would never let this end:
    ** the last tree stands after the bound. */
    for (uint32_t pass = 1;; pass++) {
      Node *lowered = treeLower(t);
      if (lowered == nullptr) {
        t = nullptr;
        break;
      }
      // Cleared after treeLower, so the loop goes by the changes of lowerAndRewrite alone and ends
      // when a pass makes none.
      gTrees.changed = 0;
      t = lowerAndRewrite(lowered);
      if (t == nullptr || !gTrees.changed) break;
      if (pass == 10) DB_TRACEF("Looping around nodeRewrite");
      if (pass >= OPTIM_REWRITELIMIT) {
        DB_TRACEF("Looping around nodeRewrite");
        break;
      }
    }
    if (t == nullptr) continue;
    if (t->t_text == nullptr) t->t_text = gTrees.curText;
    t = treeOptimize(t);
    if (t == nullptr) continue;
    // The first tree that survives is the function's entry label and is kept apart; f_trees holds
    // what comes after it. Sequences that yield no tree are passed over before this.
    if (fp->f_entry == nullptr) {
      DB_ASSERT(t->t_op == O_LABEL && vec_size(fp->f_trees) == 0);
      fp->f_entry = t;
    } else {
      vec_add(fp->f_trees, t);
    }
  }
  return 1;
}
