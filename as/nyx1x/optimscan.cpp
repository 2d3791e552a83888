// optim: the optimizer stage, the per-psect driver, the bank rewrites and
// the main scan (see optim.h).
#include <cstring>

#include "astarget.h"
#include "code.h"
#include "expr.h"
#include "inline.h"
#include "keywords.h"
#include "list.h"
#include "main.h"
#include "merge.h"
#include "optim.h"
#include "pa.h"
#include "sym.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

/* optim= bits (bit 0: optim= was given). */
enum { OPTIM_GIVEN = 1, OPTIM_JUMP = 32, OPTIM_PEEP = 64 };

/* Sub-operations the rewrites produce or tell apart (keywords.h). */
enum {
  // The same number recurs across instruction families: 6 is btfsc, decf and return. A
  // sub-operation therefore means something only next to op_type, which is why is() tests both.
  // The movlw case of scanInsn computes (op_subop - SUB_IORWF) / 2 as a table index, so iorwf,
  // andwf and xorwf must stay two apart in this order.
  SUB_SUBWF = 4, SUB_SUBWFB = 2, SUB_IORWF = 8, SUB_ANDWF = 10, SUB_XORWF = 12, SUB_ADDWF = 14, SUB_ADDWFC = 16,
  SUB_BCF = 4, SUB_BSF = 5, SUB_MOVF = 16, SUB_BTFSC = 6, SUB_BTFSS = 7, SUB_DECFSZ = 22, SUB_INCFSZ = 30,
  SUB_DECF = 6, SUB_COMF = 18, SUB_INCF = 20, SUB_ANDLW = 9, SUB_IORLW = 10, SUB_XORLW = 12, SUB_ADDLW = 7,
  SUB_SUBLW = 8, SUB_RETFIE = 5, SUB_RETURN = 6, SUB_RETLW = 13, SUB_MOVLW = 11, SUB_CLRW = 0, SUB_CLRF = 3
};

/* ---- Shared helpers ---- */

int optim_isBarrier(const OpNode *n) {
  if (n == nullptr) return 0;
  uint32_t t = n->op_type;
  return t == TK_IF || t == TK_ELSIF || t == TK_ELSE || t == TK_ENDIF;
}

int optim_mayTakeWords(const OpNode *n) {
  // A null node answers 1, the cautious reply: callers use the result to decide whether a skip may
  // be placed directly before the node.
  if (n == nullptr) return 1;
  switch (n->op_type) {
  case TK_FCALL: case TK_LCALL: case TK_LJMP: case TK_PAGESEL: case TK_BANKSEL: case TK_DB: case TK_DS:
  case TK_ALIGN: case TK_ORG:
    return 1;
  case TK_NOOPER:
    return n->op_subop == 255;  // nop2
  case TK_GOTO: case TK_CALL:
    // A transfer out of the psect may get a page selection before it.
    return dev_pageSelBits() != 0 && !jump_isLocal(n);
  default:
    return optim_isBarrier(n);
  }
}

OpNode *optim_first(AsmSymbol *psect) { return psect->s_psect.p_node->pl_head.op_next; }
OpNode *optim_end(AsmSymbol *psect) { return &psect->s_psect.p_node->pl_tail; }

static void dropUse(AsmSymbol *s) {
  // A count at or above SYM_KEEP_COUNT is pinned and never goes down, and a count of 0 stays 0
  // instead of wrapping.
  if (s != nullptr && s->s_refcount > 0 && s->s_refcount < SYM_KEEP_COUNT) s->s_refcount--;
}

// A label may refuse to go: the function then returns with the node still linked and the changed
// flag untouched. A caller that loops until a node disappears must allow for that, as dropHead
// does by comparing the first node afterwards.
void optim_remove(OpNode *n) {
  if (n->op_type == OPT_LABEL) {
    // The use count holds the definition and every reference still made.
    // A label some operand still names (a table address, say) stays, or
    // that operand would name an undefined symbol.
    if (n->op_label != nullptr && n->op_label->s_refcount > 1) return;
    OpNode *prev = n->op_prev;
    // Both facts are read before label_delete, since the node cannot be relied on once it has been
    // deleted.
    int current = n == gOptim.current;
    if (!label_delete(n)) return;
    if (current) gOptim.current = prev;
  } else {
    if (n == gOptim.current) gOptim.current = n->op_prev;
    if (isJumpOp(n) || isCallOp(n)) {
      // The target is looked up while the operand still exists. The jump's reference leaves the
      // symbol's use count here, so that a label whose last reference goes can itself be removed
      // later.
      OpNode *l = branchTarget(n);
      if (l != nullptr) dropUse(l->op_label);
    }
    op_free(n);
  }
  gOptim.changed = 1;
}

// The old label is released before the operand is overwritten, because branchTarget finds it
// through that operand. The new symbol gains a use unless its count is pinned, so the count and
// the users vector move together.
void optim_retarget(OpNode *jump, OpNode *label) {
  OpNode *old = branchTarget(jump);
  if (old != nullptr) {
    label_removeUser(jump, old);
    dropUse(old->op_label);
  }
  int64_t offs = 0;
  expr_setSymbol(&jump->op_1.value, label->op_label, offs);
  jump->op_1.kind = OK_ADDRESS;
  if (label->op_label->s_refcount < SYM_KEEP_COUNT) label->op_label->s_refcount++;
  label_addUser(jump, label);
  gOptim.changed = 1;
}

// Any sub-operation other than btfsc turns into btfsc, so the node must be a btfsc or btfss, never
// a decfsz or incfsz.
void optim_invertSkip(OpNode *skip) {
  skip->op_subop = skip->op_subop == SUB_BTFSC ? SUB_BTFSS : SUB_BTFSC;
  gOptim.changed = 1;
}

void optim_moveAfter(OpNode *node, OpNode *pos) {
  // When the current node itself moves, the scan is set back to its predecessor and goes on with
  // what followed the node. A caller that wants to continue from the new place must set
  // gOptim.current afterwards, as the movlw case does.
  if (node == gOptim.current) gOptim.current = node->op_prev;
  op_unlink(node);
  op_link(pos, node);
  gOptim.changed = 1;
}

// The goto is already a user of the label but is not in a list yet: the caller has to link it. The
// changed flag is not set here either.
OpNode *optim_makeGoto(OpNode *label) {
  OpNode *g = op_alloc();
  g->op_type = TK_GOTO;
  g->op_flags = OP_REACHED;
  g->op_1.kind = OK_ADDRESS;
  expr_setSymbol(&g->op_1.value, label->op_label, 0);
  if (label->op_label->s_refcount < SYM_KEEP_COUNT) label->op_label->s_refcount++;
  label_addUser(g, label);
  return g;
}

int optim_isJumpConverted(const AsmSymbol *psect) {
  return gOptim.jumpConverted != nullptr && vec_indexOf(gOptim.jumpConverted, psect) != (uint32_t)-1;
}

void optim_markJumpConverted(AsmSymbol *psect) {
  if (gOptim.jumpConverted == nullptr) gOptim.jumpConverted = vec_new();
  vec_addNotPresent(gOptim.jumpConverted, psect);
}

// A null node counts as not to be optimized, so a missing partner fails the same test as a
// protected one.
static int noopt(const OpNode *n) { return n == nullptr || (n->op_flags & OP_NOOPT) != 0; }
static int isVolatile(const OpNode *n) { return (n->op_flags & OP_VOLATILE) != 0; }
static int isLabel(const OpNode *n) { return n != nullptr && n->op_type == OPT_LABEL; }
// Type 0 marks the ends of a list, so one test stops walks in both directions.
static int isEnd(const OpNode *n) { return n == nullptr || n->op_type == 0; }
static int is(const OpNode *n, uint32_t type, uint16_t subop) {
  return n != nullptr && n->op_type == type && n->op_subop == subop;
}
/* Nothing reads the resource from the node after n on. */
static int dead(uint32_t res, OpNode *n) { return nxtuse(res, n->op_next, n) == 0; }
static int commentStarts(const OpNode *n, const char *text) {
  return n != nullptr && n->op_trailing != nullptr && strncmp(n->op_trailing, text, strlen(text)) == 0;
}
static int absReg(const OpOperand *o, int64_t want) {
  int64_t a;
  return isAbsolute(o, &a) && a == want;
}
static int bitOperand(const OpNode *n, int64_t *bit) {
  if (n->op_2.value.v_rtype != AV_CONST) return 0;
  *bit = n->op_2.value.v_offs;
  return 1;
}
/* W's mirror is the operand. */
static int mirrorIs(const OpOperand *o) {
  if (gOptim.mKind != 2) return 0;
  // Both sides are wrapped as OK_FILE so that only the values are compared. The operand of a bcf
  // can then match a mirror that was set from a plain file operand.
  OpOperand m = {OK_FILE, gOptim.mValue};
  OpOperand x = {OK_FILE, o->value};
  return sameOperand(&m, &x);
}
static int wIs(int64_t k) {
  int64_t w;
  // Only the low byte counts, as W is eight bits wide: a tracked content of -1 answers to
  // wIs(0xFF).
  return optim_wConstant(&w) && (w & 0xFF) == (k & 0xFF);
}
static void setWConst(int64_t k) {
  OpOperand lit = {OK_LITERAL, {}};
  expr_setConst(&lit.value, k);
  optim_setW(&lit, 0);
}
static void forgetEverything(void) {
  optim_forgetAll();
  optim_fsrForget(0xF);
}

/* ---- Reachability ---- */

/* One walk of the marking: starts that calls and skips add go on a stack
** instead of nesting, so long call chains and skip runs need no deep
** recursion. */
void optim_markReachable(OpNode *start) {
  Vector *todo = vec_new();
  vec_add(todo, start);
  while (vec_size(todo) > 0) {
    OpNode *n = (OpNode *)vec_pop(todo);
    // Stopping at a node that is already marked is what ends the walk on loops in the code. It
    // also means that stale marks would cut the walk short, so optim_function clears OP_REACHED
    // over the whole psect first.
    while (!isEnd(n) && !(n->op_flags & OP_REACHED)) {
      n->op_flags |= OP_REACHED;
      switch (n->op_type) {
      case TK_CALL: case TK_LCALL: case TK_FCALL: {
        OpNode *l = branchTarget(n);
        if (l != nullptr) vec_add(todo, l);
        break;
      }
      case TK_GOTO: case TK_LJMP: {
        OpNode *l = branchTarget(n);
        n = l != nullptr ? l : nullptr;
        continue;
      }
      case TK_BTFSC: case TK_DECFSZ: {
        OpNode *skipped = n->op_next;
        while (isLabel(skipped)) skipped = skipped->op_next;
        if (isEnd(skipped)) {
          n = nullptr;
          continue;
        }
        // The skipped instruction, and the one after it.
        vec_add(todo, skipped);
        n = skipped->op_next;
        continue;
      }
      default:
        break;
      }
      n = n->op_next;
    }
  }
  vec_destroy(todo);
}

/* ---- Bank rewrites ---- */

/* The run of bcf on the select register from n: 1 when it empties the mask
** and its second member is second. */
static int bcfRunClears(OpNode *n, OpNode *second) {
  uint32_t bits = dev_pageSelBits();
  // One mask bit per page-select bit, starting at bit 5. With two select bits the mask is 3 << 5 =
  // 0x60, and bcf of bit 5 and bcf of bit 6 empty it. Two bcf of bit 5 leave 0x40, and the run is
  // refused. With fewer than two select bits the loop never reaches a second member, so the answer
  // is 0.
  uint32_t mask = ((1u << bits) - 1) << 5;
  OpNode *second_seen = nullptr;
  int64_t sel = dev_isBaseline() ? 4 : 3;
  for (uint32_t count = 0; count < bits && !isEnd(n); count++, n = n->op_next) {
    int64_t bit;
    if (!is(n, TK_BCF, SUB_BCF) || noopt(n) || !absReg(&n->op_1, sel) || !bitOperand(n, &bit)) break;
    if (count > 0 && followsSkip(n)) break;
    if (count == 1) second_seen = n;
    // The range test comes first because shifting a 32-bit one by 32 or more, or by a negative
    // count, is undefined.
    if (bit >= 0 && bit < 32) mask &= ~(1u << bit);
  }
  return mask == 0 && second_seen == second && second != nullptr;
}

// The kept bcf already names the select register in op_1, so only the operation changes and the
// bit operand is emptied. A clrf clears the whole register, the carry flag included, where the bcf
// pair cleared single bits; the callers choose places where that does not matter.
static void makeSelectBank0(OpNode *keep, OpNode *drop) {
  keep->op_type = TK_CLRF;
  keep->op_subop = SUB_CLRF;
  keep->op_dest = 0;
  keep->op_2 = OpOperand{};
  keep->op_trailing = ";select bank 0";
  keep->op_bank[0] = keep->op_bank[1] = BANK_CLEAR;
  optim_remove(drop);
}

// Two places are tried: the opening of a function, and the pair just before a return. At most one
// rewrite is made per call; the result 1 makes optim_function run another pass, which finds the
// next one.
int optim_selectBank0(AsmSymbol *psect) {
  OpNode *first = optim_first(psect);
  if (isEnd(first)) return 0;
  OpNode *i = first->op_next;
  while (!isEnd(i) && (i->op_type == TK_EQU || i->op_type == TK_SET || isLabel(i))) i = i->op_next;
  if (!isEnd(i) && i->op_type == TK_MOVLW) i = i->op_next;
  OpNode *j = isEnd(i) ? nullptr : i->op_next;
  // The opening counts only for a label that starts with an underscore and is not _main. Equates,
  // further labels and one movlw may stand before the first bcf; i and j are then the first two
  // members of the run, and j is the one that becomes the clrf.
  if (isLabel(first) && first->op_label != nullptr && first->op_label->s_name[0] == '_' &&
      strcmp(first->op_label->s_name, "_main") != 0 && !isEnd(j) && bcfRunClears(i, j)) {
    makeSelectBank0(j, i);
    return 1;
  }
  for (OpNode *k = first; !isEnd(k); k = k->op_next) {
    if (k->op_type == TK_CALL || k->op_type == TK_FCALL) continue;
    OpNode *l = k->op_next;
    if (isEnd(l) || isEnd(l->op_next)) continue;
    OpNode *r = l->op_next;
    if (r->op_type != TK_RETURN && r->op_type != TK_RETLW) continue;
    // Since the clrf also clears the carry, the pair before a return is converted only where the
    // trailing comment of either member states that the carry is unused.
    if (!commentStarts(k, ";carry unused") && !commentStarts(l, ";carry unused")) continue;
    if (bcfRunClears(k, l)) {
      makeSelectBank0(l, k);
      return 1;
    }
  }
  return 0;
}

/* The node selects the bits of clause c: 0 to 2 select bit 5 + c while the
** device has that many page-select bits, 3 select bit 7 on any device;
** movlb and writes of the bank register select every clause. */
static int selectsClause(const OpNode *x, uint32_t c) {
  if (x->op_type == TK_MOVLB) return 1;
  int64_t r, bit;
  if (x->op_dest == TK_F && isAbsolute(&x->op_1, &r) && isBankReg((uint64_t)r)) return 1;
  if (c < 3 && dev_pageSelBits() < c + 1) return 0;
  int64_t want = c == 3 ? 7 : 5 + (int64_t)c;
  return x->op_type == TK_BCF && absReg(&x->op_1, dev_isBaseline() ? 4 : 3) && bitOperand(x, &bit) && bit == want;
}

static int sameSelection(const OpNode *a, const OpNode *b) {
  // One shared clause is enough. Two bcf of bit 5 share clause 0 and count as the same selection;
  // bcf of bit 5 followed by bcf of bit 6 share none, and both stay.
  for (uint32_t c = 0; c < 4; c++)
    if (selectsClause(a, c) && selectsClause(b, c)) return 1;
  return 0;
}

int optim_dropDupBankSel(AsmSymbol *psect) {
  int changed = 0;
  OpNode *next;
  for (OpNode *n = optim_first(psect); !isEnd(n); n = next) {
    next = n->op_next;
    // A selection behind a skip stays: without it the skip would act on the instruction that
    // follows. Of two equal selections the earlier goes, because the later one sets the final
    // state anyway.
    if (isEnd(next) || noopt(n) || noopt(next) || followsSkip(n)) continue;
    if (sameSelection(n, next)) {
      optim_remove(n);
      changed = 1;
    }
  }
  return changed;
}

/* ---- Main scan ---- */

static int pendingSkip;

/* Knowledge an instruction leaves when it cannot be relied on to run. */
static void forgetEffects(OpNode *n) {
  // The instruction may or may not run, so neither the old W nor its result can be relied on
  // afterwards. movwf, clrf and bcf are listed by type next to the f-destination test so that
  // their register writes are noted too.
  optim_forgetContents(1);
  optim_fsrNote(n, 1);
  if (n->op_dest == TK_F || n->op_type == TK_MOVWF || n->op_type == TK_CLRF || n->op_type == TK_BCF)
    optim_noteWrite(&n->op_1);
  if (isCallOp(n)) optim_fsrForget(0xF);
}

static int isLiteralOp(const OpNode *n) { return n != nullptr && n->op_type == TK_LITOP && !noopt(n); }

/* What a literal operation leaves in W from k. */
static int64_t literalResult(const OpNode *op, int64_t k) {
  // The operation must carry a constant literal. sublw subtracts W from the literal: k = 7 with
  // sublw 5 gives (5 - 7) & 0xFF = 0xFE. The logical results are not masked here; the caller cuts
  // them to a byte.
  int64_t v = op->op_1.value.v_offs;
  switch (op->op_subop) {
  case SUB_ANDLW: return k & v;
  case SUB_IORLW: return k | v;
  case SUB_XORLW: return k ^ v;
  case SUB_ADDLW: return (k + v) & 0xFF;
  default: return (v - k) & 0xFF;  // sublw: k - W
  }
}

/* The earliest node of the run before movlw n that neither reads nor writes W. */
static OpNode *firstMovChain(OpNode *n) {
  OpNode *found = nullptr;
  // Walks back from the movlw for as long as it could be moved in front of the node reached. For
  // incf a,f / decf b,f / movlw 5 it returns the incf, and the movlw ends up first. The null
  // result, when the direct predecessor already fails, is what stops the same movlw from being
  // moved again in every sweep.
  for (OpNode *p = n->op_prev; p != nullptr && !isEnd(p) && !isLabel(p); p = p->op_prev) {
    uint32_t t = p->op_type;
    if (t == TK_MOVLW || (t == TK_NOOPER && p->op_subop == SUB_CLRW) || p->op_dest != TK_F) break;
    // A movlw placed before an instruction that follows a skip would become the skipped
    // instruction itself, so the run ends there.
    if (noopt(p) || t == TK_MOVLB || isBankSel(p) || followsSkip(p) || isVolatile(p)) break;
    if (isBranchOp(t, p->op_subop) || isCallOp(p) || t == TK_TRAP || t == TK_SETCNT) break;
    // The movlw is the stop node of the query: 0 means that nothing from p up to the movlw reads
    // W, so loading W earlier goes unnoticed.
    if (nxtuse(NXT_W, p, n) != 0) break;
    found = p;
  }
  return found;
}

/* Z already reflects W at n: the instruction that set it is a W result. */
static int zeroReflectsW(OpNode *n) {
  // Goes back over instructions that leave both W and Z alone until it finds the one that set Z.
  // In andlw 3 / movwf x / iorlw 0 it passes the movwf and stops at the andlw with 1, so the iorlw
  // has nothing left to do.
  for (OpNode *p = n->op_prev; p != nullptr && !isEnd(p); p = p->op_prev) {
    uint32_t t = p->op_type;
    if (t == TK_MOVLP || t == TK_ADDFSR || t == TK_MOVWI || t == TK_MOVLB || t == TK_MOVWF || t == TK_TRAP ||
        t == TK_SETCNT)
      continue;
    // With f as destination these change neither W nor Z. With w they would change W and leave Z
    // as it was, so that form falls through to the answer 0.
    if ((t == TK_SWAPF || t == TK_RRF || t == TK_DECFSZ) && p->op_dest == TK_F) continue;
    if (followsSkip(p)) return 0;
    if (t == TK_LITOP || t == TK_MOVIW || (t == TK_NOOPER && p->op_subop == SUB_CLRW)) return 1;
    if ((t == TK_SUBWF || t == TK_IORWF || t == TK_DECF || t == TK_ADDWF) && p->op_dest == TK_W) return 1;
    return 0;
  }
  return 0;
}

/* The next node when it is an instruction that may be a partner. */
static OpNode *partner(OpNode *n) {
  // Null stands for each reason to leave the follower alone: the list ends, a label lets other
  // code enter between the two, the node is protected, or it is a conditional directive. Callers
  // need to test for null only.
  OpNode *x = n->op_next;
  return isEnd(x) || isLabel(x) || noopt(x) || optim_isBarrier(x) ? nullptr : x;
}

/* Skips btfsc/btfss; 1 when the list changed. */
static int scanSkip(OpNode *s) {
  OpNode *n = partner(s);
  if (n == nullptr) return 0;
  OpNode *a = isEnd(n->op_next) ? nullptr : n->op_next;
  // 4.1: btfsc x, return, A, return becomes btfss x, A, return.
  if (is(n, TK_RETURN, SUB_RETURN) && a != nullptr && !isLabel(a) && !optim_isBarrier(a) && !noopt(a) &&
      !optim_mayTakeWords(a) && sameInsn(n, a->op_next)) {
    // With the bit set, the old code returned at once; now btfss skips A and reaches the second
    // return. With the bit clear, A runs before that return, as before. A has to be a single word,
    // or the skip would land inside it.
    optim_remove(n);
    optim_invertSkip(s);
    return 1;
  }
  if (n->op_type != TK_GOTO) return 0;
  // 4.3 (a): goto 1f over one retlw to the temporary label 1.
  OpNode *r = n->op_next;
  // The literal number of the goto is compared with op_tlabel of the first non-label node behind
  // the retlw. On a match the goto merely jumped over the retlw, which the inverted skip does by
  // itself.
  if (n->op_1.value.v_rtype == AV_TLABF && !isEnd(r) && r->op_type == TK_RETLW && !noopt(r)) {
    OpNode *t = r->op_next;
    while (isLabel(t)) t = t->op_next;
    if (!isEnd(t) && t->op_type == OPT_TLABEL && (int64_t)t->op_tlabel == n->op_1.value.v_offs) {
      optim_remove(n);
      optim_invertSkip(s);
      return 1;
    }
  }
  OpNode *target = branchTarget(n);
  if (target == nullptr) return 0;
  // 4.2: a movf y,w and its user around the goto.
  OpNode *mv = partner(n);
  OpNode *user = mv != nullptr ? partner(mv) : nullptr;
  // btfsc x,b / goto L / movf y,w / addwf z,f / L: becomes movf y,w / btfss x,b / addwf z,f / L:.
  // The movf now runs before the test, so the tested bit may be neither in register 3, whose zero
  // flag movf changes, nor in W, which it loads.
  if (!absReg(&s->op_1, 3) && !isWregOperand(&s->op_1) && is(mv, TK_MOVF, SUB_MOVF) && mv->op_dest == TK_W &&
      !isVolatile(mv) && user != nullptr && user->op_next == target) {
    uint32_t t = user->op_type;
    if ((t == TK_SUBWF || t == TK_IORWF || t == TK_ADDWF || t == TK_MOVWF) &&
        (user->op_dest == TK_F || t == TK_MOVWF || dead(NXT_W, user))) {
      optim_remove(n);
      optim_invertSkip(s);
      optim_moveAfter(mv, s->op_prev);
      return 1;
    }
  }
  // 4.3 (b): the goto lands on the instruction after it.
  OpNode *after = nextInsn(n->op_next);
  // Jumping and falling through meet at the same instruction, so the test decides nothing and both
  // the goto and the skip go.
  if (after != nullptr && nextInsn(target) == after && !noopt(s)) {
    optim_remove(n);
    optim_remove(s);
    return 1;
  }
  // 4.3 (c): code common to both paths moves before the skip.
  OpNode *x = n->op_next, *y = nextInsn(target);
  OpNode *lastX = nullptr;
  int64_t sreg;
  int coreOperand = isAbsolute(&s->op_1, &sreg) && isCoreReg((uint64_t)sreg);
  // x runs along the fall-through path and y along the jump target while the two are the same
  // instruction. The code x passes will run before the skip, so independentOf must confirm that it
  // leaves the tested register alone, and nothing that branches, calls or switches pages or banks
  // may take part.
  while (coreOperand && !isEnd(x) && !isLabel(x) && y != nullptr && x != y && sameInsn(x, y) && !noopt(x) &&
         !noopt(y) && x->op_type != TK_LCALL && !writesPageRegIfPaged(x) && independentOf(s, x) && !isVolatile(x) &&
         !isSelectBit(x, 0) && !isSelectBit(x, 1) && !optim_isBarrier(x) && !isBranchOp(x->op_type, 0) &&
         !isCallOp(x)) {
    // A skip belongs to the common run only together with an equal instruction behind it;
    // otherwise the moved skip would act on something else.
    if (isSkipOp(x) && !sameInsn(x->op_next, y->op_next)) break;
    lastX = x;
    x = x->op_next;
    y = y->op_next;
    if (isLabel(y) || optim_isBarrier(y)) break;
  }
  // Example: btfsc s / goto L / A / B / L: A / C becomes A / btfsc s / goto M / B / L: A / M: C.
  // Jumping runs A, C and falling through runs A, B, A, C, both as before. Neither the landing
  // point nor the last moved node may be tied to a skip, or that skip would lose its partner.
  if (lastX != nullptr && y != nullptr && !isEnd(y) && !followsSkip(y) && !isSkipOp(lastX)) {
    OpNode *label = op_labelBefore(y);
    optim_retarget(n, label);
    OpNode *from = n->op_next;
    OpNode *pos = s->op_prev;
    for (;;) {
      // The follower is read before the move relinks the node, and pos advances with each one, so
      // the moved code keeps its order.
      OpNode *next = from->op_next;
      optim_moveAfter(from, pos);
      pos = from;
      if (from == lastX) break;
      from = next;
    }
    // The copies at the target are now reached through the new label only
    // by the fall-through; the jump lands after them.
    return 1;
  }
  return 0;
}

/* Calls: node c; 1 when the sweep must start again. */
static int scanCall(AsmSymbol *psect, OpNode *c) {
  OpNode *prev = c->op_prev;
  if (c->op_type == TK_FCALL && prev != nullptr && prev->op_type == TK_PAGESEL &&
      commentStarts(prev, ";select current page")) {
    const AsmValue *v = &c->op_1.value;
    if (v->v_rtype == AV_SYMBOL && v->v_base != nullptr && strcmp(v->v_base->s_name, "fptable") == 0)
      prev->op_flags |= OP_FPTABLE;
  }
  // r becomes the first node after the bank selection that follows the call: either one clrf of
  // the select register or a run of bcf on the select bits.
  OpNode *r = c->op_next;
  if (!isEnd(r) && r->op_type == TK_CLRF && isBankSel(r)) {
    r = r->op_next;
  } else {
    while (!isEnd(r) && r->op_type == TK_BCF && isBankSelTarget(r)) r = r->op_next;
  }
  const AsmValue *v = &c->op_1.value;
  AsmSymbol *target = v->v_rtype == AV_SYMBOL ? v->v_base : nullptr;
  if (target != nullptr && c->op_type != TK_CALLW && target->s_name[0] == '_' && !isEnd(r) &&
      r->op_type == TK_RETURN && !noopt(r)) {
    AsmSymbol *tp = target->s_label != nullptr ? target->s_label->op_psect : nullptr;
    // When the target's psect is known, its name must contain "text" and it must be in the same
    // group. A target without a label here qualifies by having a signature.
    int textual = tp != nullptr ? strstr(tp->s_name, "text") != nullptr && sameGroup(psect, tp)
                                : target->s_signat != 0;
    if (textual) {
      // A protected node between the call and the return may not be removed, and its presence
      // prevents both rewrites below.
      int between = 0;
      for (OpNode *b = c->op_next; b != r; b = b->op_next)
        if (noopt(b)) between = 1;
      // call _f / return becomes goto _f, so that the return of _f leads straight to this
      // function's caller. This holds for a plain return only, not for retfie. The bank selections
      // in between are removed; the return itself stays in the list.
      if (r->op_subop == SUB_RETURN && !followsSkip(c) && !between) {
        if (c->op_type == TK_CALL) {
          c->op_type = TK_GOTO;
        } else {
          c->op_type = TK_LJMP;
          optim_markJumpConverted(psect);
        }
        // A call was never an entry of a jump table, nor is the jump it becomes.
        c->op_subop = 0;
        c->op_flags &= ~OP_SWITCH;
        while (c->op_next != r) optim_remove(c->op_next);
        gOptim.changed = 1;
        return 1;
      }
      if (!between && c->op_next != r) {
        while (c->op_next != r) optim_remove(c->op_next);
        return 0;
      }
    }
  }
  // If the page register's content is not read after the call, the code behind it is searched in
  // list order. Meeting a return or retlw before any goto, ljmp or fcall gives the psect the
  // jump-conversion mark.
  if (!isEnd(r) && nxtuse(NXT_PAGEREG, c->op_next, c) == 0) {
    for (OpNode *x = r; !isEnd(x); x = x->op_next) {
      if (x->op_type == TK_RETURN || x->op_type == TK_RETLW) {
        optim_markJumpConverted(psect);
        break;
      }
      if (x->op_type == TK_GOTO || x->op_type == TK_LJMP || x->op_type == TK_FCALL) break;
    }
  }
  return 0;
}

/* The movlw before n, stepping back over one or two bank selections. */
static OpNode *movlwBeforeBankSel(OpNode *n) {
  OpNode *p = n->op_prev;
  int sels = 0;
  // At most two selections are stepped over. Without any the answer is null: a movlw directly
  // before the return is a different case, handled by the callers on their own.
  while (sels < 2 && !isEnd(p) && isBankSel(p) && !noopt(p)) {
    p = p->op_prev;
    sels++;
  }
  if (sels == 0 || isEnd(p) || p->op_type != TK_MOVLW || noopt(p) || followsSkip(p)) return nullptr;
  return p;
}

/* One instruction of the main scan (not under a pending skip). */
static void scanInsn(AsmSymbol *psect, OpNode *n) {
  // Type and sub-operation are copied at entry, so the tests below still see the old instruction
  // after a rewrite in place. Once optim_remove has taken n, the node may not be used again; each
  // such branch therefore returns at once and leaves the tracked contents as they were.
  const uint32_t t = n->op_type;
  const uint16_t sub = n->op_subop;
  const int toW = n->op_dest == TK_W, toF = n->op_dest == TK_F;
  const int vol = isVolatile(n);
  OpNode *next = partner(n);
  switch (t) {
  case TK_SUBWF: case TK_IORWF: case TK_ADDWF: {
    int carryForm = t == TK_SUBWF || t == TK_ADDWF;
    // With W known to be 0 an andwf gives 0. Towards W that changes nothing, so the instruction
    // goes; towards the register it is a clrf. Either way the zero flag must be unread.
    if (sub == SUB_ANDWF && wIs(0) && !vol) {
      if (toW && dead(NXT_ZERO, n)) {
        optim_remove(n);
        return;
      }
      if (toF && dead(NXT_ZERO, n)) {
        n->op_type = TK_CLRF;
        n->op_subop = SUB_CLRF;
        n->op_dest = 0;
        gOptim.changed = 1;
        optim_noteWrite(&n->op_1);
        return;
      }
    }
    // The value of W that leaves the register operand unchanged: 0xFF for andwf, 0 for the other
    // operations. subwfb and addwfc also take the carry in, so no value of W makes them neutral.
    int identity = sub == SUB_ANDWF ? wIs(0xFF) : (sub != SUB_SUBWFB && sub != SUB_ADDWFC && wIs(0));
    if (toW && identity && !vol && !isWregOperand(&n->op_1) && (!carryForm || dead(NXT_CARRY, n)) &&
        dead(NXT_ZERO, n)) {
      n->op_type = TK_MOVF;
      n->op_subop = SUB_MOVF;
      gOptim.changed = 1;
      optim_setW(&n->op_1, 1);
      return;
    }
    if (toW) {
      // Nobody reads the result or a flag it sets, so the operation goes. Behind a skip it stays,
      // since the skip would then act on the next instruction; dropSkippedResult deals with that
      // pair.
      if (!vol && !followsSkip(n) && dead(NXT_ZERO, n) && dead(NXT_W, n) && (!carryForm || dead(NXT_CARRY, n))) {
        optim_remove(n);
        return;
      }
      optim_forgetContents(1);
      return;
    }
    if (toF && identity && !vol && dead(NXT_ZERO, n) && dead(NXT_CARRY, n)) {
      optim_remove(n);
      return;
    }
    optim_noteWrite(&n->op_1);
    optim_fsrNote(n, 0);
    return;
  }
  case TK_BCF:
    if (mirrorIs(&n->op_1)) optim_forgetContents(1);
    if (gOptim.mKind == 2) {
      // The mirror is folded in a copy, so the tracked value keeps its form. A mirror that names a
      // bank register is dropped at any operation on a bit, even one on another register.
      AsmValue m = gOptim.mValue;
      expr_fold(&m);
      if (m.v_rtype == AV_CONST && isBankReg((uint64_t)m.v_offs)) optim_forgetContents(0);
    }
    optim_noteWrite(&n->op_1);
    optim_fsrNote(n, 0);
    return;
  case TK_MOVF:
    if (toW) {
      int64_t a;
      // An indirect register names whatever the address register points to at the moment, so an
      // equal operand does not prove an equal value, and the load stays.
      int indf = isAbsolute(&n->op_1, &a) && isIndfReg((uint64_t)a);
      if (!vol && mirrorIs(&n->op_1) && !indf && dead(NXT_ZERO, n)) {
        optim_remove(n);
        return;
      }
      if (!vol && dead(NXT_W, n) && dead(NXT_ZERO, n)) {
        optim_remove(n);
        return;
      }
      // W already equals the next operand. With W equal to b, movf a,w / andwf b,w becomes andwf
      // a,w: and, or and exclusive or do not care which side comes from W.
      if (next != nullptr && next->op_type == TK_IORWF && next->op_dest == TK_W && !vol && !isVolatile(next) &&
          mirrorIs(&next->op_1)) {
        copyexpr(&next->op_1.value, &n->op_1.value);
        next->op_1.kind = n->op_1.kind;
        optim_remove(n);
        return;
      }
      optim_setW(&n->op_1, 1);
    }
    return;
  case TK_SWAPF: case TK_RRF: case TK_ASRF:
    if (toF) {
      optim_noteWrite(&n->op_1);
      optim_fsrNote(n, 0);
    } else {
      optim_forgetContents(1);
    }
    return;
  case TK_DECF:
    // The movf would set the zero flag from the value that the operation before it has just
    // stored, and that flag is already right. With w as destination the loaded W must also be
    // unread.
    if (toF && is(next, TK_MOVF, SUB_MOVF) && sameOperand(&next->op_1, &n->op_1) && !isVolatile(next) &&
        (next->op_dest == TK_F || dead(NXT_W, next))) {
      optim_remove(next);
      next = partner(n);
    }
    // decf x,f / btfss 3,2 becomes decfsz x,f: both skip the next instruction when the result is
    // 0. decfsz does not set the zero flag, so nobody may read it later. The new instruction is a
    // skip itself, hence pendingSkip.
    if (toF && (sub == SUB_DECF || sub == SUB_INCF) && is(next, TK_BTFSC, SUB_BTFSS) && absReg(&next->op_1, 3) &&
        next->op_2.value.v_rtype == AV_CONST && next->op_2.value.v_offs == 2 && dead(NXT_ZERO, next)) {
      optim_remove(next);
      n->op_type = TK_DECFSZ;
      n->op_subop = sub == SUB_DECF ? SUB_DECFSZ : SUB_INCFSZ;
      gOptim.changed = 1;
      optim_noteWrite(&n->op_1);
      optim_fsrNote(n, 0);
      pendingSkip = 1;
      return;
    }
    optim_fsrNote(n, 0);
    if (toF)
      optim_noteWrite(&n->op_1);
    else
      optim_forgetContents(1);
    return;
  case TK_DECFSZ: {
    // incfsz x,f; goto A; goto B; A: addwf/subwf; B: loses both gotos.
    OpNode *g1 = next, *g2 = g1 != nullptr ? partner(g1) : nullptr;
    // When the result is 0, incfsz skips the first goto and the second goes to B, past the addwf.
    // Otherwise the first goto leads to the addwf. With both gotos gone the incfsz skips the addwf
    // in just the same case.
    if (sub == SUB_INCFSZ && toF && g1 != nullptr && g1->op_type == TK_GOTO && g2 != nullptr &&
        g2->op_type == TK_GOTO) {
      OpNode *a = branchTarget(g1), *b = branchTarget(g2);
      OpNode *ai = a != nullptr ? a->op_next : nullptr;
      if (a != nullptr && b != nullptr && a == g2->op_next && !isEnd(ai) &&
          (ai->op_type == TK_ADDWF || ai->op_type == TK_SUBWF) && b == ai->op_next) {
        optim_remove(g1);
        optim_remove(g2);
      }
    }
    optim_fsrNote(n, 0);
    if (toF)
      optim_noteWrite(&n->op_1);
    else
      optim_forgetContents(1);
    pendingSkip = 1;
    return;
  }
  case TK_BTFSC:
    if (scanSkip(n)) return;
    pendingSkip = 1;
    return;
  case TK_MOVLW: {
    int64_t k = n->op_1.value.v_offs;
    int constant = n->op_1.value.v_rtype == AV_CONST;
    OpNode *first = firstMovChain(n);
    if (first != nullptr) {
      // The comments stay with the node that followed the movlw.
      OpNode *follower = n->op_next;
      if (n->op_comment != nullptr && !isEnd(follower)) op_appendComments(n, follower);
      op_freeComment(n);
      optim_moveAfter(n, first->op_prev);
      // optim_moveAfter has set the current node back; here the scan is put on the movlw at its
      // new place, so it handles the run again with W already loaded.
      gOptim.current = n;
      // The scan meets the run again: what it learnt there the first time
      // must not tell it that the run's writes are already done.
      forgetEverything();
      optim_setW(&n->op_1, 0);
      return;
    }
    // movlw 3 / iorlw 4 becomes movlw 7. The literal operation set flags and movlw sets none, so
    // zero and carry must be unread. A longer chain shrinks by one operation at a time, over
    // further sweeps.
    if (constant && isLiteralOp(next) && next->op_1.value.v_rtype == AV_CONST && dead(NXT_CARRY, next) &&
        dead(NXT_ZERO, next)) {
      expr_setConst(&n->op_1.value, literalResult(next, k) & 0xFF);
      optim_remove(next);
      setWConst(n->op_1.value.v_offs);
      return;
    }
    // Behind a skip the pair stays as it is: the skip passes over the movlw alone and must still
    // reach the return, which a single retlw would not allow.
    if (is(next, TK_RETURN, SUB_RETURN) && !followsSkip(n)) {
      n->op_type = TK_RETLW;
      n->op_subop = SUB_RETLW;
      optim_remove(next);
      optim_forgetAll();
      return;
    }
    OpOperand held = {OK_LITERAL, gOptim.wValue};
    // The operands are compared as expressions, so the literal does not have to be a plain number
    // for a repeated load to be dropped.
    if (!vol && gOptim.wKind == 1 && sameOperand(&held, &n->op_1)) {
      optim_remove(n);
      return;
    }
    // W equals the register r that the next instruction names. movlw k / andwf r,w therefore gives
    // W & k, which is andlw k: sub-operation 10 selects entry (10 - 8) / 2 = 1 of the table.
    // Baseline cores have no addlw, so addwf is left alone there.
    if (next != nullptr && !vol && !isVolatile(next) && next->op_dest == TK_W && mirrorIs(&next->op_1) &&
        (next->op_type == TK_IORWF || (next->op_type == TK_ADDWF && next->op_subop == SUB_ADDWF && !dev_isBaseline()))) {
      static const uint16_t kLit[] = {SUB_IORLW, SUB_ANDLW, SUB_XORLW};
      next->op_subop = next->op_type == TK_ADDWF ? (uint16_t)SUB_ADDLW : kLit[(next->op_subop - SUB_IORWF) / 2];
      next->op_type = TK_LITOP;
      next->op_dest = 0;
      next->op_1 = n->op_1;
      copyexpr(&next->op_1.value, &n->op_1.value);
      optim_remove(n);
      optim_forgetContents(1);
      return;
    }
    if (!vol && dead(NXT_W, n)) {
      optim_remove(n);
      return;
    }
    optim_setW(&n->op_1, 0);
    return;
  }
  case TK_LITOP: {
    int64_t k = n->op_1.value.v_offs;
    int constant = n->op_1.value.v_rtype == AV_CONST;
    // Applying the same and or or twice gives what one application gives, so the earlier one goes.
    // xorlw and addlw are left out because a second application changes W again.
    if ((sub == SUB_ANDLW || sub == SUB_IORLW) && !vol) {
      OpNode *x = nextInsn(n->op_next);
      if (x != nullptr && !noopt(x) && sameInsn(n, x)) {
        optim_remove(n);
        return;
      }
    }
    if (sub == SUB_ANDLW && constant && k == 0) {
      if (!vol && wIs(0) && dead(NXT_ZERO, n)) {
        optim_remove(n);
        return;
      }
      setWConst(0);
      return;
    }
    // With the literal 0 these leave W as it is, and what remains is their effect on the flags.
    // They go when the zero flag is unread or already describes W; addlw must also have its carry
    // unread. sublw 0 negates W and does not belong here.
    if (constant && k == 0 && !vol && (sub == SUB_IORLW || sub == SUB_XORLW || (sub == SUB_ADDLW && dead(NXT_CARRY, n)))) {
      if (dead(NXT_ZERO, n) || zeroReflectsW(n)) {
        optim_remove(n);
        return;
      }
    }
    optim_forgetContents(1);
    return;
  }
  case TK_NOOPER:
    if (sub == SUB_CLRW) setWConst(0);
    return;
  case TK_MOVWF: {
    int64_t a, w;
    // The register already holds what W holds. A register given by a constant address keeps its
    // write at this point, whatever the mirror says.
    if (!vol && mirrorIs(&n->op_1) && !isAbsolute(&n->op_1, &a)) {
      optim_remove(n);
      return;
    }
    // movwf leaves the flags alone and clrf sets the zero flag, hence the query. W still holds 0
    // afterwards, so its tracked content is kept.
    if (!vol && wIs(0) && dead(NXT_ZERO, n)) {
      n->op_type = TK_CLRF;
      n->op_subop = SUB_CLRF;
      gOptim.changed = 1;
      optim_noteWrite(&n->op_1);
      optim_fsrNote(n, 0);
      return;
    }
    if (!vol && optim_fsrKnown(&n->op_1) && optim_wConstant(&w) && (uint8_t)w == optim_fsrValue(&n->op_1)) {
      optim_remove(n);
      return;
    }
    // The write is noted before W's mirror is set, because optim_noteWrite can forget a mirror of
    // the register being written. Passing 0 to optim_setW keeps a known literal, so afterwards W
    // can be known both as a number and as equal to this register.
    optim_noteWrite(&n->op_1);
    optim_fsrNote(n, 0);
    optim_setW(&n->op_1, 0);
    return;
  }
  case TK_CLRF:
    // CLRF sets the zero flag: the register's known 0 is not enough.
    if (!vol && optim_fsrKnown(&n->op_1) && optim_fsrValue(&n->op_1) == 0 && dead(NXT_ZERO, n)) {
      optim_remove(n);
      return;
    }
    optim_noteWrite(&n->op_1);
    optim_fsrNote(n, 0);
    return;
  case TK_RETURN: {
    OpNode *p = n->op_prev;
    if (sub == SUB_RETURN && !isEnd(p) && p->op_type == TK_MOVLW && !noopt(p) && !followsSkip(p)) {
      p->op_type = TK_RETLW;
      p->op_subop = SUB_RETLW;
      optim_remove(n);
      optim_forgetAll();
      return;
    }
    // With bank selections in between, the return takes over the literal and they stay in front of
    // it: movlw 3 / bcf 3,5 / return becomes bcf 3,5 / retlw 3. The operand is copied before the
    // movlw and its expression go.
    OpNode *m = sub == SUB_RETURN ? movlwBeforeBankSel(n) : nullptr;
    if (m != nullptr) {
      n->op_type = TK_RETLW;
      n->op_subop = SUB_RETLW;
      n->op_1 = m->op_1;
      copyexpr(&n->op_1.value, &m->op_1.value);
      optim_remove(m);
      optim_forgetAll();
      return;
    }
    optim_forgetContents(1);
    return;
  }
  case TK_RETLW: {
    // retlw loads W itself, so a movlw before the bank selections has no reader.
    OpNode *m = movlwBeforeBankSel(n);
    if (m != nullptr) optim_remove(m);
    optim_forgetContents(1);
    return;
  }
  case TK_CALL: case TK_LCALL: case TK_FCALL: case TK_CALLW:
    if (scanCall(psect, n)) gOptim.restart = 1;
    // The called code may change W and the indirect-address registers, so nothing known about them
    // survives the call.
    optim_forgetContents(1);
    optim_fsrForget(0xF);
    return;
  case TK_MOVLB:
    // A new bank can make the same operand name another register, so the mirror goes; a literal in
    // W is not affected and stays known.
    optim_forgetContents(0);
    return;
  case TK_GOTO: case TK_LJMP: case TK_PAGESEL:
    return;
  default:
    if (n->op_1.kind == OK_FILE) {
      int64_t a;
      if (isAbsolute(&n->op_1, &a) && isFsrReg((uint64_t)a)) optim_fsrForget(0xF);
    }
    return;
  }
}

/* A W-result operation nobody reads, right after the skip that may skip
** it: both go.  Behind labels, or after decfsz/incfsz, it stays. */
static int dropSkippedResult(OpNode *n) {
  uint32_t t = n->op_type;
  OpNode *s = n->op_prev;
  if (!(t == TK_SUBWF || t == TK_IORWF || t == TK_ADDWF) || n->op_dest != TK_W || noopt(n) || isVolatile(n)) return 0;
  // The skip must not itself be behind another skip, or its removal would make that one act on the
  // instruction after the pair.
  if (isEnd(s) || s->op_type != TK_BTFSC || noopt(s) || followsSkip(s)) return 0;
  int carryForm = t == TK_SUBWF || t == TK_ADDWF;
  if (!dead(NXT_ZERO, n) || !dead(NXT_W, n) || (carryForm && !dead(NXT_CARRY, n))) return 0;
  // Removing the operation, which is the current node, makes the skip current, and removing the
  // skip steps back once more, so the scan goes on with the instruction after the pair.
  optim_remove(n);
  optim_remove(s);
  optim_forgetContents(1);
  return 1;
}

/* The label clears the switch mark of a table it ends. */
static void scanLabel(OpNode *label) {
  // Control can arrive at a label from elsewhere, with other contents in the registers.
  forgetEverything();
  const char *name = label->op_label != nullptr ? label->op_label->s_name : "";
  OpNode *p = label->op_prev;
  // Only a label that starts with a lower-case letter and directly follows a marked node clears
  // marks. The walk back stops at the nearest jump or return, which keeps its own mark.
  if (!(name[0] >= 'a' && name[0] <= 'z') || isEnd(p) || !(p->op_flags & OP_SWITCH)) return;
  for (; !isEnd(p); p = p->op_prev) {
    uint32_t t = p->op_type;
    if (t == TK_GOTO || t == TK_RETURN || t == TK_RETLW || t == TK_LJMP) break;
    if (p->op_flags & OP_SWITCH) {
      p->op_flags &= ~OP_SWITCH;
      gOptim.changed = 1;
    }
  }
}

int optim_mainScan(AsmSymbol *psect) {
  int any = 0;
  OpNode *end = optim_end(psect);
  for (;;) {
    // Each sweep starts with nothing known and ends the loop if it changed nothing. A restart
    // request from a tail call breaks off the sweep early; that rewrite has set the changed flag,
    // so another sweep follows.
    gOptim.changed = 0;
    gOptim.restart = 0;
    pendingSkip = 0;
    forgetEverything();
    // The step reads op_next from gOptim.current, not from n, which may be gone. If the first node
    // is removed, the current node becomes the list's head, whose follower is the new first
    // instruction.
    for (gOptim.current = optim_first(psect); gOptim.current != end; gOptim.current = gOptim.current->op_next) {
      OpNode *n = gOptim.current;
      // A pending skip stays over labels and the conditional directives:
      // it skips the next instruction assembled.
      if (isLabel(n) || optim_isBarrier(n) || n->op_type == OPT_TLABEL) {
        if (isLabel(n))
          scanLabel(n);
        else
          forgetEverything();
        optim_storeBankState(n);
        continue;
      }
      // Equates make no code, so they pass without touching the tracked contents or a pending
      // skip.
      if (n->op_type == TK_EQU || n->op_type == TK_SET) continue;
      // The first instruction of a branch, or after one, may follow the
      // last instruction of another branch or the one before the IF.
      OpNode *before = n->op_prev;
      while (isLabel(before)) before = before->op_prev;
      if (optim_isBarrier(before)) pendingSkip = followsSkip(n);
      if (pendingSkip && dropSkippedResult(n)) {
        pendingSkip = 0;
        continue;
      }
      if (pendingSkip || noopt(n)) {
        // An instruction that may be skipped or is protected is not rewritten; only what it could
        // change is forgotten. A skip among these makes the instruction after it uncertain in
        // turn.
        int skip = isSkipOp(n);
        forgetEffects(n);
        pendingSkip = skip;
      } else {
        // Cleared before the call because scanInsn sets it again when n is, or becomes, a skip.
        pendingSkip = 0;
        scanInsn(psect, n);
      }
      // After a removal the current node is no longer n, and nothing may be stored into it.
      if (gOptim.current == n) optim_storeBankState(n);
      if (gOptim.restart) break;
    }
    if (!gOptim.changed) break;
    any = 1;
  }
  gOptim.current = nullptr;
  return any;
}

/* ---- The per-psect driver ---- */

/* Head removal: the unreachable opening of the list goes. */
static int dropHead(AsmSymbol *psect) {
  int changed = 0;
  for (;;) {
    OpNode *h = optim_first(psect);
    if (isEnd(h) || (h->op_flags & OP_REACHED)) break;
    // Code at an org has an address of its own and counts as reachable. Marking from it makes the
    // next turn of the loop stop at this node.
    if (h->op_type == TK_ORG) {
      optim_markReachable(h);
      continue;
    }
    if (noopt(h) || optim_isBarrier(h)) break;
    if (h->op_type == OPT_LABEL && h->op_users != nullptr && vec_size(h->op_users) != 0) break;
    optim_remove(h);
    // optim_remove can decline to delete a label that an operand still names. The first node is
    // then unchanged, and without this test the loop would not end.
    if (optim_first(psect) == h) break;
    changed = 1;
  }
  return changed;
}

static int optimAllows(const AsmSymbol *psect, uint32_t bit) {
  // Without bit 0 every optimization is allowed. With it, the single bits decide: 65 allows the
  // main scan but not the jump pass, and 1 allows neither.
  uint32_t o = psect->s_psect.p_optim;
  return !(o & OPTIM_GIVEN) || (o & bit) != 0;
}

void optim_function(AsmSymbol *psect) {
  OpNode *end = optim_end(psect);
  OpNode *first = optim_first(psect);
  // A psect that opens with labels or retlw instructions is taken as a table, and that whole
  // opening run gets the switch mark. scanLabel may take marks off again.
  if (!isEnd(first) && (isLabel(first) || first->op_type == TK_RETLW))
    for (OpNode *n = first; !isEnd(n) && (isLabel(n) || n->op_type == TK_RETLW); n = n->op_next)
      n->op_flags |= OP_SWITCH;
  for (OpNode *n = first; n != end; n = n->op_next) n->op_flags &= ~OP_REACHED;
  // Only the labels of this psect are marked from: that gives the same
  // marks here as walking the whole symbol table.
  for (OpNode *n = first; n != end; n = n->op_next) {
    // A label node counts only while its symbol refers back to it. The definition is one use, so a
    // count above 1 means that something refers to the label.
    if (!isLabel(n) || n->op_label == nullptr || n->op_label->s_label != n) continue;
    if ((n->op_label->s_flags & SF_GLOBAL) || n->op_label->s_refcount > 1) optim_markReachable(n);
  }
  optim_markReachable(first);
  // Folding first lets the rewrites recognize constants by the type AV_CONST alone.
  for (OpNode *n = first; n != end; n = n->op_next) {
    expr_fold(&n->op_1.value);
    expr_fold(&n->op_2.value);
  }
  int peep = optimAllows(psect, OPTIM_PEEP), jump = optimAllows(psect, OPTIM_JUMP);
  int bank0 = !gAsnyx.noBankop && !dev_isBaseline();
  // The rewrites feed each other: a dropped bank selection, for instance, can put two instructions
  // side by side that the main scan then combines. So everything is repeated until a whole pass
  // changes nothing.
  for (;;) {
    int changed = 0;
    gOptim.passes++;
    if (peep && optim_mainScan(psect)) changed = 1;
    if (jump)
      for (;;) {
        // Head removal and the jump pass alternate until neither finds work, since a removed jump
        // can take the last user from a label at the head.
        int sweep = dropHead(psect);
        if (optim_peephole(psect)) sweep = 1;
        if (!sweep) break;
        changed = 1;
      }
    if (bank0 && optim_selectBank0(psect)) changed = 1;
    if (dev_isMidrange() && optim_dropDupBankSel(psect)) changed = 1;
    if (!changed) break;
  }
  gOptim.changed = 0;
}

/* ---- Whole-psect rewrites ---- */

static AsmSymbol *operandPsect(const OpNode *n) {
  // A psect operand gives the psect itself, and a symbol the psect of its label. A symbol without
  // a label here gives null.
  const AsmValue *v = &n->op_1.value;
  if ((v->v_rtype & 127) == AV_PSECT) return v->v_base;
  if (v->v_rtype == AV_SYMBOL && v->v_base != nullptr && v->v_base->s_label != nullptr)
    return v->v_base->s_label->op_psect;
  return nullptr;
}

void optim_fetchInitializers(AsmSymbol *psect) {
  OpNode *end = optim_end(psect);
  for (OpNode *n = optim_first(psect); n != end; n = n->op_next) {
    if (n->op_type != TK_FCALL || !commentStarts(n, ";fetch initializer")) continue;
    AsmSymbol *idata = operandPsect(n);
    if (idata == nullptr || strcmp(idata->s_name, "idata") != 0) continue;
    OpNode *entry = nextInsn(idata->s_psect.p_node->pl_head.op_next);
    // Calls that follow each other take the entries of idata in order. With retlw 1 / retlw 2 the
    // first call becomes movlw 1 and the second movlw 2, and each used entry leaves idata, so a
    // later call finds the next one at the front.
    while (entry != nullptr && entry->op_type == TK_RETLW && n != end && n->op_type == TK_FCALL &&
           commentStarts(n, ";fetch initializer")) {
      // The node stays in the list and only changes its type, so its reference to the label has to
      // be released by hand.
      OpNode *target = branchTarget(n);
      if (target != nullptr) {
        label_removeUser(n, target);
        dropUse(target->op_label);
      }
      n->op_type = TK_MOVLW;
      n->op_subop = SUB_MOVLW;
      n->op_1.kind = OK_LITERAL;
      copyexpr(&n->op_1.value, &entry->op_1.value);
      OpNode *after = entry->op_next;
      op_free(entry);
      entry = nextInsn(after);
      OpNode *nx = n->op_next;
      // n stays on the last real node so that the step of the outer loop arrives exactly at the
      // end node.
      if (nx == end) break;
      n = nx;
    }
  }
}

void optim_dropPagesel(AsmSymbol *psect) {
  OpNode *end = optim_end(psect);
  OpNode *next;
  for (OpNode *n = optim_first(psect); n != end; n = next) {
    next = n->op_next;
    if (n->op_type != TK_PAGESEL || noopt(n)) continue;
    // The selection goes only if neither the page register's content nor the page selection may be
    // read from here on; an unproved answer is 1 and keeps it.
    if (nxtuse(NXT_PAGEREG, next, n) || nxtuse(NXT_PAGESEL, next, n)) continue;
    // The nodes that relied on the removed selection get OP_PAGEKEEP, up to and including the
    // first return, retlw, ljmp or fcall.
    for (OpNode *k = next; k != end; k = k->op_next) {
      k->op_flags |= OP_PAGEKEEP;
      uint32_t t = k->op_type;
      if (t == TK_RETURN || t == TK_RETLW || t == TK_LJMP || t == TK_FCALL) break;
    }
    op_free(n);
  }
}

/* ---- The stage ---- */

/* A psect the stage optimizes: by name a code psect, and not a note. */
static int optimizedByName(const AsmSymbol *p) {
  return !(p->s_flags & PF_NOTE) && asnyx_isCodePsect(p);
}

/* The users vectors of every psect cleared and made again: a label's users
** come from all psects. */
static void rebuildUsers(void) {
  // Clearing has to finish for all psects before building starts: building one psect adds users to
  // labels in others, and a later clear would lose them.
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr) psect_freeUsers(l->pl_psect);
  }
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr) psect_buildUsers(l->pl_psect);
  }
}

static void layOutAll(void) {
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr) size_psect(l->pl_psect);
  }
}

static void mergeRepeatedly(void) {
  // One merge can make another possible, so it is repeated until nothing merges or the fixed
  // number of calls is used up.
  for (int calls = 0; calls < MERGE_MAX_CALLS && psect_merge(); calls++) {
  }
}

void optim_stage(void) {
  // The rewrites keep the users vectors exact but do not create them, so they are built before
  // anything else runs.
  rebuildUsers();
  layOutAll();
  int debugGoal = gAsnyx.goal == ASNYX_GOAL_DEBUG;
  if (!gAsnyx.noInline && !debugGoal) {
    for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
      AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, k))->pl_psect;
      if (p != nullptr && p->s_psect.p_node != nullptr) optim_inline(p);
    }
    // Inlining copies code between lists, so the users are rebuilt before the bodies are removed,
    // and the layout is made again once they are gone.
    rebuildUsers();
    inline_removeBodies();
    layOutAll();
  }
  // The psects optimized here are optimized again after abstraction, with
  // the procedures it makes.
  Vector *optimizable = vec_new();
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, k))->pl_psect;
    if (p == nullptr || p->s_psect.p_node == nullptr) continue;
    int cinit = strcmp(p->s_name, "cinit") == 0;
    // The initializer calls are turned into movlw first, so that optim_function can already work
    // with the loaded constants.
    if (cinit) optim_fetchInitializers(p);
    if (cinit || optimizedByName(p)) {
      optim_function(p);
      vec_add(optimizable, p);
    }
  }
  DB_TRACEF("optimizer: %u psects, %u passes\n", (unsigned)vec_size(optimizable), gOptim.passes);
  if (!gAsnyx.noMerge) mergeRepeatedly();
  if (!gAsnyx.noPa && !debugGoal) {
    // Each run makes one procedure psect, which joins the optimizable list.
    uint32_t before = vec_size(optimizable);
    // -1 stands for the psects outside any group and the values from 0 for the groups. The size is
    // cast to int because in an unsigned comparison -1 would be the largest value and the loop
    // would never start.
    for (int g = -1; g < (int)(gAsnyx.groups != nullptr ? vec_size(gAsnyx.groups) : 0); g++) {
      Vector *group = g < 0 ? gAsnyx.paPsects : (Vector *)vec_elementAt(gAsnyx.groups, (uint32_t)g);
      if (group == nullptr || vec_size(group) == 0) continue;
      AsmSymbol *last = gPa.current;
      pa_runGroup(group, gAsnyx.codePsects);
      AsmSymbol *made = gPa.current;
      // A changed gPa.current shows that the run made a procedure psect; one with an empty list is
      // not added.
      if (made != last && made->s_psect.p_node != nullptr && list_first(made->s_psect.p_node) != nullptr)
        vec_add(optimizable, made);
    }
    // Without a new procedure the code is as it was and needs no second round. Otherwise the users
    // vectors are rebuilt first, because the outlined code is not in them yet, and once more
    // before unused labels are deleted.
    if (vec_size(optimizable) > before) {
      rebuildUsers();
      for (uint32_t k = 0; k < vec_size(optimizable); k++) optim_function((AsmSymbol *)vec_elementAt(optimizable, k));
      rebuildUsers();
      for (uint32_t k = 0; k < vec_size(optimizable); k++)
        if (psect_deleteUnusedLabels((AsmSymbol *)vec_elementAt(optimizable, k)) != 0) gOptim.changed = 1;
    }
  }
  if (!gAsnyx.noMerge) mergeRepeatedly();
  vec_destroy(optimizable);
  // This comes last, after the final merges, so no later step of the stage moves code whose page
  // selections were dropped.
  if (dev_isEMidrange())
    for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
      AsmSymbol *p = ((PsectList *)vec_elementAt(gSym.psects, k))->pl_psect;
      if (p == nullptr || p->s_psect.p_node == nullptr) continue;
      const char *name = p->s_name;
      if (strstr(name, "text") != nullptr && strncmp(name, "swtext", 6) != 0 && strncmp(name, "string", 6) != 0)
        optim_dropPagesel(p);
    }
}
