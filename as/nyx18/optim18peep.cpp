// optim18peep: the forward peephole walk (see optim18.h).  One walk runs
// from the first node to the end keeping the tracked contents; at each
// instruction the rules of its family are tried in order, and the first
// that applies rewrites the list in place.  The walk then goes on after
// the last node the rule kept, whose effect on the tracked contents has
// been applied.
//
// Rules are numbered in the order the walk tries them (the numbers stand
// beside the code).  Each is kept to the cases where the program computes
// the same: rule 21 (W is 0 makes op X,w a movf) only for iorwf, xorwf,
// addwf and subwf, whose results do not depend on the carry; rules 15 and
// 16 (and 17) not on a skip that is itself skipped; rules 20 and 41 never delete
// the instruction a skip skips (the skip would then skip the next one);
// rules 11 to 14 not on skips that write W, nor rule 12 on compares that
// read it, nor rule 11 on a decrement skip of the register it sets; call f
// ; return and return ; retlw keep the fast-return forms; "the flags
// already reflect W" is not claimed after rotates (they set Z and N from
// the register); the tblrd* before a clear of TABLAT names the device's
// TABLAT, wherever it lies.  movlw drops the register W mirrored (W no
// longer holds its value).
#include <cstring>

#include "astarget.h"
#include "keywords.h"
#include "optim18.h"
#include "sfr.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

namespace {

/* What a rule leaves: the node the walk goes on with, and the last kept
** node whose tracking update still has to be applied (or none). */
struct Fired {
  OpNode *resume;
  const OpNode *track;
};

int plain(const OpOperand *o) { return !(o->kind == OK_FILE && sfr_isIndirect(o)); }
int clean(const OpNode *n) { return !(n->op_flags & OP_VOLATILE) && plain(&n->op_1) && plain(&n->op_2); }
int ok(const OpNode *n) { return n != nullptr && n->op_type != 0 && optim18_changeable(n); }

/* The node right after n when it is an instruction (no label between). */
OpNode *direct(const OpNode *n) {
  OpNode *x = n->op_next;
  if (x == nullptr || x->op_type == 0 || optim18_isLabel(x) || (x->op_flags & OP_SKIPPED) || optim18_isCondBarrier(x))
    return nullptr;
  return x;
}

int is(const OpNode *n, uint32_t type, uint16_t op) { return n != nullptr && n->op_type == type && n->op_subop == op; }

int litIs(const OpOperand *o, unsigned k) {
  return expr_isConst(&o->value) && (uint8_t)o->value.v_offs == (uint8_t)k;
}

int dead(uint32_t what, OpNode *n) { return optim18_deadAfter(what, n); }
int flagsDead(OpNode *n) { return dead(NXT18_Z, n) && dead(NXT18_N, n); }

/* A constant address, a symbol, or s ^ (p op 0xFF00) with p a "__Lparam"
** symbol, which reduces to s.  Gives the operand to use, or null. */
const AsmValue *directAddress(const OpOperand *o) {
  const AsmValue *v = &o->value;
  if (expr_isConst(v) || v->v_rtype == AV_SYMBOL) return v;
  if (v->v_rtype == AV_XOR && v->v_left != nullptr && v->v_right != nullptr && v->v_left->v_rtype == AV_SYMBOL) {
    const AsmValue *r = v->v_right;
    if (expr_isBinaryNode(r) && r->v_left != nullptr && r->v_right != nullptr && r->v_left->v_rtype == AV_SYMBOL &&
        r->v_left->v_base != nullptr && strstr(r->v_left->v_base->s_name, "__Lparam") != nullptr &&
        expr_isConst(r->v_right) && r->v_right->v_offs == 0xFF00)
      return v->v_left;
  }
  return nullptr;
}

int inAccessBank(const OpOperand *o) {
  if (o->qual & 1) return 1;
  if (!expr_isConst(&o->value)) return 0;
  uint64_t a = (uint64_t)o->value.v_offs;
  return is_sfrcommon(a) || is_accessram(a);
}

void setOperand(OpOperand *dst, const AsmValue *v) {
  OpOperand o{};
  o.kind = OK_FILE;
  copyexpr(&o.value, v);
  *dst = o;
}

void become(OpNode *n, uint32_t type, uint16_t op) {
  n->op_type = type;
  n->op_subop = op;
  optim18_touch();
}

/* The flags already reflect W (rule 34): the instruction that last set Z
** and N, looking back over the ones that leave them alone, also left its
** result in W.  Rotates and clrf, setf and negf (which always write a
** register) set the flags from a register, not from W, so they end the
** search without a match, and so does a movlw (W takes a value the
** flags were not set from). */
int flagsReflectW(const OpNode *n) {
  for (const OpNode *p = optim18_prevInsn(n); p != nullptr; p = optim18_prevInsn(p)) {
    uint32_t t = p->op_type;
    int destF = p->op_dest == TK_KW_F;
    switch (t) {
    case TK_MOVLW:
      return 0;  // W changed without the flags: they describe the old W
    case TK_MOVLB: case TK_MOVWF: case TK_TRAP: case TK_DEBUGOP: case TK_SETCNT:
      continue;
    case TK_INHERENT:
      if (p->op_subop != 0 && !(ops_flagsWritten(p) & SF18_ZN)) continue;
      return 0;
    case TK_SWAPF: case TK_DECSKIP:
      if (destF) continue;
      return 0;
    default:
      break;
    }
    int fits = 0;
    switch (t) {
    case TK_SUBWF: case TK_MOVF: case TK_LOGICWF: case TK_INCDEC: case TK_ADDWF:
      fits = !destF;
      break;
    case TK_LITOP:
      fits = (ops_flagsWritten(p) & SF18_ZN) == SF18_ZN;
      break;
    default:
      return 0;
    }
    if (!fits) return 0;
    const OpNode *q = optim18_prevInsn(p);
    return !(q != nullptr && (q->op_type == TK_BITSKIP || q->op_type == TK_DECSKIP));
  }
  return 0;
}

/* ---- Rules by family; each returns 1 when it fired and fills *f. ---- */

int movfRules(OpNode *n, Fired *f) {
  int skip = gOptim18.afterSkip;
  if (n->op_dest != TK_KW_W || skip) return 0;
  OpNode *m = direct(n);
  if (m == nullptr || !ok(n) || !ok(m)) return 0;
  // 1: movf X,w ; movff WREG,Y -> movff X,Y
  if (m->op_type == TK_MOVFF && sfr_isWreg(&m->op_1)) {
    const AsmValue *x = directAddress(&n->op_1);
    if (x != nullptr && flagsDead(n) && dead(TK_KW_W, m)) {
      setOperand(&m->op_1, x);
      optim18_delete(n);
      optim_forgetContents(1);
      *f = {m->op_next, nullptr};
      return 1;
    }
  }
  // 2: movf X,w ; xorlw 0xFF -> comf X,w
  if (is(m, TK_LITOP, 0x0A00) && litIs(&m->op_1, 0xFF)) {
    become(n, TK_INCDEC, 0x1C00);
    optim18_delete(m);
    optim_forgetContents(1);
    *f = {n->op_next, nullptr};
    return 1;
  }
  // 3: W = Y; movf X,w ; andwf Y,w -> andwf X,w
  if (m->op_type == TK_LOGICWF && m->op_dest == TK_KW_W && gOptim18.wMirror.kind == OK_FILE &&
      optim_sameOperand(&gOptim18.wMirror, &m->op_1) && clean(n) && clean(m)) {
    m->op_1 = n->op_1;
    m->op_access = n->op_access;
    optim18_delete(n);
    optim_forgetContents(1);
    *f = {m->op_next, nullptr};
    return 1;
  }
  return 0;
}

int movffRules(OpNode *n, Fired *f) {
  if (gOptim18.afterSkip || !ok(n)) return 0;
  // 4: a copy onto itself
  if (optim_sameOperand(&n->op_1, &n->op_2) && clean(n)) {
    OpNode *next = n->op_next;
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  OpNode *m = direct(n);
  if (sfr_isWreg(&n->op_2) && clean(n) && m != nullptr && ok(m)) {
    // 5: movff X,WREG ; movwf Z -> movff X,Z
    const AsmValue *z = m->op_type == TK_MOVWF ? directAddress(&m->op_1) : nullptr;
    int rewrote = 0;
    if (z != nullptr && dead(TK_KW_W, m)) {
      setOperand(&n->op_2, z);
      optim18_delete(m);
      rewrote = 1;
      m = direct(n);
    }
    // 6: movff X,WREG ; movff WREG,V -> movff X,V; tried again on what
    // rule 5 left (a store to WREG keeps the copy aimed at W)
    if (m != nullptr && ok(m) && sfr_isWreg(&n->op_2) && clean(n) && m->op_type == TK_MOVFF &&
        sfr_isWreg(&m->op_1) && dead(TK_KW_W, m)) {
      n->op_2 = m->op_2;
      optim18_delete(m);
      rewrote = 1;
    }
    if (rewrote) {
      optim_forgetContents(1);
      *f = {n->op_next, nullptr};
      return 1;
    }
  }
  if (sfr_isWreg(&n->op_2) && clean(n)) {
    // 7: W already holds X
    if (gOptim18.wMirror.kind == OK_FILE && optim_sameOperand(&gOptim18.wMirror, &n->op_1)) {
      OpNode *next = n->op_next;
      optim18_delete(n);
      *f = {next, nullptr};
      return 1;
    }
  }
  // 8: the same copy again
  if (m != nullptr && m->op_type == TK_MOVFF && optim_sameInsn(n, m) && !sfr_isKnown(&n->op_1) &&
      !sfr_isKnown(&n->op_2) && plain(&n->op_1) && plain(&n->op_2)) {
    int32_t a = expr_isConst(&n->op_1.value) ? sfr_idAt(n->op_1.value.v_offs) : 0;
    int32_t b = expr_isConst(&n->op_2.value) ? sfr_idAt(n->op_2.value.v_offs) : 0;
    if (a == 0 && b == 0 && ok(m)) {
      for (OpNode *c = m; c != nullptr && c->op_type == TK_MOVFF && optim_sameInsn(n, c) && ok(c); c = direct(n))
        optim18_delete(c);
      *f = {n->op_next, n};
      return 1;
    }
  }
  // 9: movff X,WREG with X in the access bank -> movf X,w
  if (sfr_isWreg(&n->op_2) && inAccessBank(&n->op_1) && flagsDead(n)) {
    become(n, TK_MOVF, 0x5000);
    n->op_2 = OpOperand{};
    n->op_dest = TK_KW_W;
    n->op_access = TK_KW_C;
    optim_forgetContents(1);
    *f = {n->op_next, nullptr};
    return 1;
  }
  return 0;
}

/* Flips btfsc and btfss. */
void invert(OpNode *skip) {
  skip->op_subop ^= 0x1000;
  optim18_touch();
}

int sameBitOperands(const OpNode *a, const OpNode *b) {
  return optim_sameOperand(&a->op_1, &b->op_1) && optim_sameOperand(&a->op_2, &b->op_2);
}

/* L is free: nothing but the goto of the pattern enters it, and no other
** label between the jump before it and L is the target of a jump. */
int labelIsFree(const OpNode *jump, const OpNode *l, const OpNode *gotoL) {
  uint32_t users = l->op_users != nullptr ? vec_size(l->op_users) : 0;
  if (users > 1 || (users == 1 && vec_elementAt(l->op_users, 0) != gotoL)) return 0;
  if (l->op_label != nullptr && (l->op_label->s_flags & (SF_GLOBAL | SF_EXTERN))) return 0;
  for (const OpNode *x = jump->op_next; x != l; x = x->op_next) {
    if (x->op_flags & OP_REACHED) return 0;
    if (x->op_users != nullptr && vec_size(x->op_users) > 0) return 0;
  }
  return 1;
}

/* 11 to 14: skip ; goto L ; A ; goto M ; L: B ; M:  ->  A ; skip ; B ; goto M.
** The two arms set the same thing: A runs first on both ways now, and B
** overrides it where the goto went to L. */
int skipArmsRule(OpNode *n, Fired *f) {
  OpNode *g = direct(n);
  if (g == nullptr || g->op_type != TK_GOTO || !ok(g)) return 0;
  OpNode *l = optim18_target(g), *a = direct(g), *j = a != nullptr ? direct(a) : nullptr;
  if (l == nullptr || j == nullptr || (j->op_type != TK_GOTO && j->op_type != TK_BRA) || !ok(a) || !ok(j)) return 0;
  OpNode *m = optim18_target(j);
  // L stands among the labels right after the jump, B after them, M after B.
  int found = 0;
  OpNode *b = j->op_next;
  for (; b->op_type != 0 && optim18_isLabel(b); b = b->op_next)
    if (b == l) found = 1;
  if (!found || b->op_type == 0 || !ok(b) || optim18_isCondBarrier(b) || m == nullptr) return 0;
  int mFound = 0;
  for (OpNode *x = b->op_next; x->op_type != 0 && optim18_isLabel(x); x = x->op_next)
    if (x == m) mFound = 1;
  if (!mFound) return 0;
  // A now runs before the skip: a skip that writes W, or reads W besides its
  // operand (the compares), would see or clobber what A does.
  if (n->op_type == TK_DECSKIP && n->op_dest == TK_KW_W) return 0;
  int readsW = n->op_type == TK_CMPSKIP && n->op_subop != 0x6600;
  int touchesA = n->op_type == TK_BITSKIP ? sameBitOperands(a, n) : optim_sameOperand(&n->op_1, &a->op_1);
  int moveLabel = 0;
  if (a->op_type == TK_BITOP && b->op_type == TK_BITOP) {  // 11
    if (!sameBitOperands(a, b) || ((a->op_subop == 0x9000) == (b->op_subop == 0x9000)) || a->op_subop == 0x7000 ||
        b->op_subop == 0x7000 || !clean(a) || !clean(b) || touchesA || !labelIsFree(j, l, g))
      return 0;
  } else if (a->op_type == TK_MOVLW && b->op_type == TK_MOVLW) {  // 12
    if (sfr_isWreg(&n->op_1) || sfr_isPlusw(&n->op_1) || readsW || !labelIsFree(j, l, g)) return 0;
  } else if ((a->op_type == TK_MOVWF || (a->op_type == TK_SWAPF && a->op_dest == TK_KW_F)) &&
             (b->op_type == TK_MOVWF || b->op_type == TK_FAOP)) {  // 13
    if (!optim_sameOperand(&a->op_1, &b->op_1) || !clean(a) || !clean(b) ||
        optim_sameOperand(&n->op_1, &a->op_1) || !labelIsFree(j, l, g))
      return 0;
  } else if (a->op_type == TK_LFSR && b->op_type == TK_LFSR && a->op_subop == b->op_subop) {  // 14
    moveLabel = 1;
  } else {
    return 0;
  }
  OpNode *resume = j->op_next == b ? b : j->op_next;
  op_unlink(a);
  op_link(n->op_prev, a);
  if (moveLabel) {
    op_unlink(l);
    op_link(n, l);
    op_unlink(b);
    op_link(l, b);
  } else {
    if (resume == b) resume = b->op_next;
    op_unlink(b);
    op_link(n, b);
  }
  optim18_delete(g);
  reg_forgetAll();
  *f = {resume, nullptr};
  return 1;
}

int bitSkipRules(OpNode *n, Fired *f) {
  OpNode *g = direct(n);
  if (g == nullptr || !ok(n) || !ok(g)) return 0;
  // 10: a skip over a goto to the next node
  if (!gOptim18.afterSkip && g->op_type == TK_GOTO && optim18_target(g) == g->op_next) {
    OpNode *next = g->op_next;
    optim18_delete(g);
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  // 15, 16: btfsc/btfss STATUS,Z or C ; goto L -> a conditional branch
  if (gOptim18.branchConversion && g->op_type == TK_GOTO && !optim18_precededBySkip(n) && sfr_isStatus(&n->op_1) &&
      expr_isConst(&n->op_2.value) && (n->op_2.value.v_offs == 2 || n->op_2.value.v_offs == 0)) {
    int set = n->op_subop == 0xA000;  // btfss: the goto runs when the bit is clear
    uint16_t op = n->op_2.value.v_offs == 2 ? (set ? 0xE100 : 0xE000) : (set ? 0xE300 : 0xE200);
    become(g, TK_BCOND, op);
    g->op_value = 0;
    optim18_delete(n);
    *f = {g->op_next, g};
    return 1;
  }
  // 17: skip ; R ; Y ; R -> inverted skip ; Y ; R
  OpNode *y = direct(g), *r = y != nullptr ? direct(y) : nullptr;
  if ((optim18_isReturn(g) || optim18_isGoto(g)) && r != nullptr && optim_sameInsn(g, r) && ok(r) && ok(y) &&
      !optim18_precededBySkip(n)) {
    invert(n);
    optim18_delete(g);
    *f = {n->op_next, n};
    return 1;
  }
  return 0;
}

/* 18: decf/incf X,d ; btfsc/btfss STATUS,2 -> the skipping form. */
int decSkipRule(OpNode *n, Fired *f) {
  if (n->op_subop != 0x0400 && n->op_subop != 0x2800) return 0;
  OpNode *t = direct(n);
  if (t == nullptr || t->op_type != TK_BITSKIP || !sfr_isStatus(&t->op_1) || !expr_isConst(&t->op_2.value) ||
      t->op_2.value.v_offs != 2 || optim18_precededBySkip(n) || !ok(n) || !ok(t))
    return 0;
  if (!dead(NXT18_C, t) || !dead(NXT18_N, t) || !dead(NXT18_Z, t)) return 0;
  int dec = n->op_subop == 0x0400, sc = t->op_subop == 0xB000;
  become(n, TK_DECSKIP, dec ? (sc ? 0x4C00 : 0x2C00) : (sc ? 0x4800 : 0x3C00));
  optim18_delete(t);
  *f = {n->op_next, n};
  return 1;
}

/* Destination-w arithmetic and logic: rules 19 to 22 and 43. */
int toWRules(OpNode *n, Fired *f) {
  uint32_t t = n->op_type;
  uint16_t op = n->op_subop;
  if (!ok(n)) return 0;
  int andwf = is(n, TK_LOGICWF, 0x1400);
  int carryForm = t == TK_ADDWF || t == TK_SUBWF || (t == TK_INCDEC && op != 0x1C00);
  if (andwf && reg_wIs(0xFF) && clean(n)) {  // 19
    become(n, TK_MOVF, 0x5000);
    *f = {n->op_next, n};
    return 1;
  }
  if (andwf && !gOptim18.afterSkip && reg_wIs(0) && clean(n) && flagsDead(n)) {  // 20
    OpNode *next = n->op_next;
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  int carryFree = (t == TK_LOGICWF && op != 0x1400) || is(n, TK_ADDWF, 0x2400) || is(n, TK_SUBWF, 0x5C00);
  if (carryFree && reg_wIs(0) && plain(&n->op_1) && (t == TK_LOGICWF || dead(NXT18_C, n)) && dead(TK_KW_W, n)) {
    become(n, TK_MOVF, 0x5000);  // 21
    *f = {n->op_next, n};
    return 1;
  }
  if (clean(n) && (!carryForm || dead(NXT18_C, n)) && dead(NXT18_Z, n) && dead(TK_KW_W, n) && dead(NXT18_N, n)) {
    OpNode *before = n->op_prev, *next = n->op_next;
    if (before != nullptr && before->op_type == TK_BITSKIP && ok(before) && !optim18_precededBySkip(before)) {
      optim18_delete(n);
      optim18_delete(before);
      *f = {next, nullptr};
      return 1;
    }
    if (!optim18_precededBySkip(n)) {  // 22
      optim18_delete(n);
      *f = {next, nullptr};
      return 1;
    }
  }
  // 43: op X,w ; movwf X -> op X,f
  OpNode *m = direct(n);
  int family = t == TK_LOGICWF || t == TK_INCDEC || is(n, TK_ADDWF, 0x2400) || is(n, TK_ADDWF, 0x2000);
  if (family && !gOptim18.afterSkip && m != nullptr && m->op_type == TK_MOVWF && ok(m) &&
      optim_sameOperand(&n->op_1, &m->op_1) && !optim18_precededBySkip(n) && dead(TK_KW_W, m)) {
    n->op_dest = TK_KW_F;
    optim18_delete(m);
    *f = {n->op_next, n};
    return 1;
  }
  return 0;
}

void toClrf(OpNode *n, uint16_t op) {
  become(n, TK_FAOP, op);
  n->op_dest = 0;
}

/* Destination-f arithmetic and logic: rules 23 to 31. */
int toFRules(OpNode *n, Fired *f) {
  if (gOptim18.afterSkip || !ok(n)) return 0;
  uint32_t t = n->op_type;
  uint16_t op = n->op_subop;
  OpNode *next = n->op_next;
  if (is(n, TK_LOGICWF, 0x1400) && clean(n)) {
    if (reg_wIs(0xFF) && flagsDead(n)) {  // 23
      optim18_delete(n);
      *f = {next, nullptr};
      return 1;
    }
    if (reg_wIs(0) && flagsDead(n)) {  // 24
      toClrf(n, 0x6A00);
      *f = {next, n};
      return 1;
    }
  }
  if (is(n, TK_LOGICWF, 0x1800) && clean(n) && reg_wIs(0xFF)) {  // 25
    become(n, TK_INCDEC, 0x1C00);
    *f = {next, n};
    return 1;
  }
  if (t == TK_LOGICWF && op != 0x1400 && clean(n) && reg_wIs(0) && flagsDead(n)) {  // 26
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  if (is(n, TK_ADDWF, 0x2000) && gOptim18.carry == 0) {
    if (reg_wIs(0) && clean(n)) {  // 27
      OpOperand x = n->op_1;
      optim18_delete(n);
      reg_written(&x);
      *f = {next, nullptr};
      return 1;
    }
    become(n, TK_ADDWF, 0x2400);  // 28
    if (!reg_wIs(0)) gOptim18.carry = -1;
    reg_written(&n->op_1);
    *f = {next, nullptr};
    return 1;
  }
  int add = is(n, TK_ADDWF, 0x2400), sub = is(n, TK_SUBWF, 0x5C00);
  if (add || sub) {
    if (reg_wIs(1)) {  // 29
      become(n, TK_INCDEC, add ? 0x2800 : 0x0400);
      *f = {next, n};
      return 1;
    }
    if (reg_wIs(0xFF)) {  // 30
      become(n, TK_INCDEC, add ? 0x0400 : 0x2800);
      *f = {next, n};
      return 1;
    }
    if (reg_wIs(0) && plain(&n->op_1) && clean(n) && flagsDead(n)) {  // 31
      become(n, TK_BITOP, add ? 0x9000 : 0x8000);
      n->op_dest = 0;
      n->op_access = TK_KW_C;
      n->op_1 = OpOperand{};
      n->op_1.kind = OK_FILE;
      expr_setConst(&n->op_1.value, sfr_address(37));
      n->op_2 = OpOperand{};
      n->op_2.kind = OK_BIT;
      expr_setConst(&n->op_2.value, 0);
      gOptim18.carry = add ? 0 : 1;
      *f = {next, nullptr};
      return 1;
    }
  }
  return 0;
}

int litRules(OpNode *n, Fired *f) {
  if (gOptim18.afterSkip || !ok(n)) return 0;
  uint16_t op = n->op_subop;
  OpNode *next = n->op_next;
  if (op == 0x0900 || op == 0x0B00) {  // 32
    OpNode *m = optim18_insnAt(n->op_next);
    if (m->op_type != 0 && optim_sameInsn(n, m)) {
      optim18_delete(n);
      *f = {next, nullptr};
      return 1;
    }
  }
  if (op == 0x0B00 && litIs(&n->op_1, 0) && reg_wIs(0) && flagsDead(n)) {  // 33
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  if ((op == 0x0900 || op == 0x0A00 || op == 0x0F00) && litIs(&n->op_1, 0) && expr_isConst(&n->op_1.value) &&
      (op != 0x0F00 || dead(NXT18_C, n)) && (flagsDead(n) || flagsReflectW(n))) {  // 34
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  return 0;
}

int movlwRules(OpNode *n, Fired *f) {
  if (gOptim18.afterSkip) return 0;
  OpNode *next = n->op_next;
  if (ok(n) && gOptim18.wLiteral.kind == OK_LITERAL && optim_sameOperand(&gOptim18.wLiteral, &n->op_1)) {  // 37
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  OpNode *m = direct(n);
  if (litIs(&n->op_1, 1) && m != nullptr && is(m, TK_ADDWF, 0x2400) && ok(m)) {  // 38
    become(m, TK_INCDEC, 0x2800);
    *f = {m, n};
    return 1;
  }
  if (ok(n) && dead(TK_KW_W, n)) {  // 39
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  return 0;
}

int movlbRules(OpNode *n, Fired *f) {
  if (!ok(n)) return 0;
  OpNode *next = n->op_next;
  if (!gOptim18.afterSkip && gOptim18.bsrKnown && expr_equal(&gOptim18.bsr, &n->op_1.value)) {  // 40
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  if (!gOptim18.afterSkip && dead(NXT18_BSR, n)) {  // 41
    optim18_delete(n);
    gOptim18.bsrKnown = 0;
    *f = {next, nullptr};
    return 1;
  }
  return 0;
}

int movwfRules(OpNode *n, Fired *f) {
  if (gOptim18.afterSkip || !ok(n)) return 0;
  OpNode *next = n->op_next;
  if (clean(n) && gOptim18.wMirror.kind == OK_FILE && optim_sameOperand(&gOptim18.wMirror, &n->op_1)) {  // 42
    optim18_delete(n);
    *f = {next, nullptr};
    return 1;
  }
  if (reg_wIs(0) && dead(NXT18_Z, n)) {  // 44
    toClrf(n, 0x6A00);
    *f = {next, n};
    return 1;
  }
  if (reg_wIs(0xFF)) {  // 45
    toClrf(n, 0x6800);
    *f = {next, n};
    return 1;
  }
  return 0;
}

int returnRule(OpNode *n, Fired *f) {
  // 35: a return with a known constant in W (not retfie, not the fast form)
  if (n->op_subop != 0x0012 || !ok(n) || !reg_wKnownConst()) return 0;
  uint8_t k = reg_wConstValue();
  become(n, TK_RETLW, 0x0C00);
  n->op_1 = OpOperand{};
  n->op_1.kind = OK_LITERAL;
  expr_setConst(&n->op_1.value, k);
  *f = {n->op_next, n};
  return 1;
}

/* The nodes call f ; return may hold between them. */
int bankBitOnAddress3(const OpNode *n) {
  return n->op_type == TK_BITOP && n->op_subop != 0x7000 && expr_isConst(&n->op_1.value) && n->op_1.value.v_offs == 3 &&
         expr_isConst(&n->op_2.value) && n->op_2.value.v_offs > 4;
}

int callRule(OpNode *n, Fired *f) {
  // 36: call L ; return -> goto L
  if (gOptim18.afterSkip || n->op_subop != 0xEC00 || !ok(n)) return 0;
  OpNode *t = optim18_target(n);
  if (t == nullptr || !optim18_samePage(t->op_psect, n->op_psect)) return 0;
  OpNode *r = direct(n);
  while (r != nullptr && bankBitOnAddress3(r) && ok(r)) r = direct(r);
  if (r == nullptr || !is(r, TK_RETURN, 0x0012) || !ok(r)) return 0;
  become(n, TK_GOTO, 0xEF00);
  n->op_value = 0;
  while (n->op_next != r) optim18_delete(n->op_next);
  OpNode *next = r->op_next;
  optim18_delete(r);
  *f = {next, n};
  return 1;
}

int tableRules(OpNode *n, Fired *f) {
  if (gOptim18.afterSkip || !ok(n)) return 0;
  OpNode *m = direct(n);
  if (m == nullptr || !ok(m)) return 0;
  if (n->op_subop == 0x0008 && is(m, TK_TBL, 0x0009)) {  // 46
    optim18_delete(n);
    *f = {m->op_next, m};
    return 1;
  }
  if (n->op_subop == 0x0009 && is(m, TK_TBL, 0x0008)) {  // 47
    n->op_subop = 0x000B;
    optim18_delete(m);
    *f = {n->op_next, n};
    return 1;
  }
  if (n->op_subop == 0x0008 && m->op_type == TK_FAOP && (m->op_subop == 0x6A00 || m->op_subop == 0x6800) &&
      expr_isConst(&m->op_1.value) && m->op_1.value.v_offs == sfr_address(11) && sfr_address(11) != 0) {  // 48
    optim18_delete(n);
    *f = {m, nullptr};
    return 1;
  }
  return 0;
}

int tryRules(OpNode *n, Fired *f) {
  switch (n->op_type) {
  case TK_MOVF: return movfRules(n, f);
  case TK_MOVFF: return movffRules(n, f);
  case TK_BITSKIP:
    if (!gOptim18.afterSkip && ok(n) && !optim18_precededBySkip(n) && skipArmsRule(n, f)) return 1;
    return bitSkipRules(n, f);
  case TK_DECSKIP: case TK_CMPSKIP:
    return !gOptim18.afterSkip && ok(n) && !optim18_precededBySkip(n) && skipArmsRule(n, f);
  case TK_INCDEC:
    if (decSkipRule(n, f)) return 1;
    return n->op_dest == TK_KW_W ? toWRules(n, f) : toFRules(n, f);
  case TK_LOGICWF: case TK_ADDWF: case TK_SUBWF:
    return n->op_dest == TK_KW_W ? toWRules(n, f) : toFRules(n, f);
  case TK_LITOP: return litRules(n, f);
  case TK_MOVLW: return movlwRules(n, f);
  case TK_MOVLB: return movlbRules(n, f);
  case TK_MOVWF: return movwfRules(n, f);
  case TK_RETURN: return returnRule(n, f);
  case TK_CALL: return callRule(n, f);
  case TK_TBL: return tableRules(n, f);
  default: return 0;
  }
}

/* Nodes the walk handles as instructions (directives are passed over and
** leave the skip flag as it is). */
int walked(const OpNode *n) {
  switch (n->op_type) {
  case TK_ORG: case TK_EQU: case TK_SET: case TK_DATA: case TK_DS: case TK_ALIGN: case TK_ELSE: case TK_ENDIF:
  case TK_IF: case TK_ELSIF: case TK_MESSG: case TK_PAGESEL: case TK_FNCALL: case TK_SIGNAT:
    return 0;
  default:
    return 1;
  }
}

}  // namespace

static void trackOne(const OpNode *n);

static int sameRecord(const OpOperand *a, const OpOperand *b) {
  return a->kind == b->kind && (a->kind == OK_NONE || optim_sameOperand(a, b));
}

void optim18_track(const OpNode *n) {
  if (!gOptim18.afterSkip) {
    trackOne(n);
    return;
  }
  // The instruction after a skip may not run: what it would change is
  // known only where both ways agree.
  Optim18State before = gOptim18;
  trackOne(n);
  if (!sameRecord(&before.wLiteral, &gOptim18.wLiteral)) gOptim18.wLiteral = OpOperand{};
  if (!sameRecord(&before.wMirror, &gOptim18.wMirror)) gOptim18.wMirror = OpOperand{};
  if (before.carry != gOptim18.carry) gOptim18.carry = -1;
  if (before.bsrKnown != gOptim18.bsrKnown ||
      (gOptim18.bsrKnown && !expr_equal(&before.bsr, &gOptim18.bsr)))
    gOptim18.bsrKnown = 0;
}

static void trackOne(const OpNode *n) {
  int skip = gOptim18.afterSkip, destW = n->op_dest == TK_KW_W;
  const OpOperand *x = &n->op_1;
  switch (n->op_type) {
  case TK_BITOP:
    if (sfr_isStatus(x) && expr_isConst(&n->op_2.value) && n->op_2.value.v_offs == 0) reg_updateCarry(n);
    reg_written(x);
    return;
  case TK_MOVF:
    if (!destW) return;
    if (skip) {
      optim_forgetContents(1);
      return;
    }
    optim_forgetContents(1);
    reg_setW(x, 1);
    return;
  case TK_SWAPF: case TK_FAOP: case TK_ROTATE:
    if (n->op_type == TK_ROTATE && (n->op_subop == 0x3400 || n->op_subop == 0x3000)) gOptim18.carry = -1;
    if (n->op_type == TK_FAOP && n->op_subop == 0x6C00) gOptim18.carry = -1;
    if (destW) {
      optim_forgetContents(1);
      return;
    }
    if (sfr_isStatus(x)) gOptim18.carry = -1;
    reg_written(x);
    return;
  case TK_MOVFF: case TK_MOVFFL: {
    const OpOperand *y = &n->op_2;
    const OpOperand *m = &gOptim18.wMirror;
    if (m->kind == OK_FILE && sfr_isIndirect(m) && sfr_fsrIndex(m) == sfr_fsrIndex(y)) optim_forgetContents(1);
    if (sfr_isStatus(y)) gOptim18.carry = -1;
    if (skip || !sfr_isWreg(y)) {
      reg_written(y);
      if (skip && sfr_isWreg(y)) optim_forgetContents(1);
      return;
    }
    optim_forgetContents(1);
    reg_setW(x, 0);
    return;
  }
  case TK_LFSR:
    optim_forgetContents(0);
    return;
  case TK_BITSKIP: case TK_DECSKIP: case TK_CMPSKIP:
    gOptim18.carry = -1;
    if (destW) optim_forgetContents(1);
    return;
  case TK_ADDWF: case TK_SUBWF: case TK_LOGICWF: case TK_INCDEC:
    reg_updateCarry(n);
    if (destW)
      optim_forgetContents(1);
    else
      reg_written(x);
    return;
  case TK_LITOP:
    reg_updateCarry(n);
    optim_forgetContents(1);
    return;
  case TK_CALL: case TK_RCALL: case TK_CALLW:
    gOptim18.carry = -1;
    gOptim18.bsrKnown = 0;
    optim_forgetContents(1);
    return;
  case TK_MOVLW:
    if (skip) {
      optim_forgetContents(1);
      return;
    }
    // W takes a new value: it no longer equals the register it mirrored.
    reg_setW(x, 0);
    return;
  case TK_MOVWF:
    if (skip) {
      reg_written(x);
      return;
    }
    reg_setW(x, 1);
    return;
  case TK_MOVLB:
    // Another bank makes every banked name mean another cell.
    if (!(gOptim18.bsrKnown && expr_equal(&gOptim18.bsr, (AsmValue *)&x->value))) optim_forgetContents(0);
    gOptim18.bsrKnown = !skip;
    copyexpr(&gOptim18.bsr, &x->value);
    gOptim18.wMirror.qual = 0;
    return;
  case TK_INHERENT:
    if (n->op_subop == 0x0007) gOptim18.carry = -1;
    if (n->op_subop == 0x6AF3 || n->op_subop == 0x0007 || n->op_subop == 0x00FF) optim_forgetContents(1);
    return;
  case TK_TBL: case TK_DEBUGOP: case TK_TRAP: case TK_SETCNT: case TK_BCOND: case TK_BRA: case TK_GOTO:
  case TK_RETURN: case TK_RETLW:
    return;
  default:
    // Anything else may change what the tracking knows.
    reg_forgetAll();
    return;
  }
}

int optim18_peephole(AsmSymbol *psect) {
  gOptim18.changed = 0;
  reg_forgetAll();
  gOptim18.afterSkip = 0;
  OpNode *n = list_first(psect->s_psect.p_node);
  while (n != nullptr && n->op_type != 0) {
    if (optim18_isLabel(n) || optim18_isCondBarrier(n)) {
      reg_forgetAll();
      if (!optim18_isLabel(n)) gOptim18.afterSkip = 0;
      n = n->op_next;
      continue;
    }
    if ((n->op_flags & OP_SKIPPED) || !walked(n)) {
      n = n->op_next;
      continue;
    }
    Fired f{nullptr, nullptr};
    int before = gOptim18.afterSkip;
    if (tryRules(n, &f)) {
      gOptim18.afterSkip = 0;
      if (f.track != nullptr) {
        gOptim18.afterSkip = before;
        optim18_track(f.track);
        gOptim18.afterSkip = optim18_isSkip(f.track);
      }
      n = f.resume;
      continue;
    }
    optim18_track(n);
    gOptim18.afterSkip = optim18_isSkip(n);
    n = n->op_next;
  }
  return gOptim18.changed;
}
