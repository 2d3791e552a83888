// optim: instruction predicates of the optimizer (see optim.h).
#include "optim.h"

#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "expr.h"
#include "freecache.h"
#include "keywords.h"
#include "list.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

// Answers questions about single instruction nodes, and about what the code after them may still
// need, for use by optimizer passes. The predicates read a node's type, subop, destination and
// operands, with register addresses depending on the device family. gOptim carries the shared
// state: what W, a mirrored file register, the bank bits and the pointer registers are known to
// hold, updated by the tracking functions as instructions are passed in order. nxtuse walks
// forward over jumps, calls and skips to judge a resource: 1 means it may still be read, 0 that it
// is not needed.
OptimState gOptim = {-1, 0};

void optim_reset(void) {
  // The vector goes first, since overwriting the state would lose the pointer to it.
  if (gOptim.jumpConverted != nullptr) vec_destroy(gOptim.jumpConverted);
  gOptim = OptimState{-1, 0};
}

/* Sub-operations of the instruction families the tests tell apart. */
static int enhanced(void) { return dev_isEMidrange(); }
static int baseline(void) { return dev_isBaseline(); }

/* The select register holds the bank and page select bits 5 to 7. */
static uint64_t selectReg(void) { return baseline() ? 4 : 3; }
static uint64_t pageReg(void) { return baseline() ? 2 : 10; }

int isBankReg(uint64_t address) {
  // Tested ahead of the other families: on these two no address counts as the bank register.
  if (dev_isNYX12E() || dev_isNYX12IE()) return 0;
  if (enhanced()) return address == 8;
  if (dev_isNYX12()) return address == 4;
  return address == 3;
}

// independentOf and nxtStep treat these registers as reachable whatever the bank bits hold, so an
// address added here makes bank selections irrelevant to it.
int isCoreReg(uint64_t address) {
  if (enhanced()) return address < 12;
  return address == 0 || address == 2 || address == 3 || address == 4 || address == 10 || address == 11;
}

int isFsrReg(uint64_t address) { return enhanced() ? address >= 4 && address <= 7 : address == 4; }

int fsrIndex(uint64_t address) {
  // On the enhanced cores two addresses make up one pointer: 6 and 7 both give 1. The ranges have
  // to agree with isFsrReg.
  if (enhanced()) {
    if (address == 4 || address == 5) return 0;
    if (address == 6 || address == 7) return 1;
    return -1;
  }
  return address == 4 ? 0 : -1;
}

int isIndfReg(uint64_t address) { return enhanced() ? address <= 1 : address == 0; }

int isAbsolute(const OpOperand *o, int64_t *value) {
  if (o->kind != OK_FILE && o->kind != OK_BIT) return 0;
  // Nothing is folded here, so an expression that would reduce to a number still fails. *value is
  // written on success alone.
  if (o->value.v_rtype != AV_CONST) return 0;
  if (value != nullptr) *value = o->value.v_offs;
  return 1;
}

int isWregOperand(const OpOperand *o) {
  int64_t a;
  return enhanced() && isAbsolute(o, &a) && a == 9;
}

static int absoluteIs(const OpOperand *o, uint64_t want) {
  int64_t a;
  // A negative offset turns into a huge unsigned number and so matches no register address.
  return isAbsolute(o, &a) && (uint64_t)a == want;
}

/* The bit operand is the constant 5 + k (a bit operand has kind OK_BIT). */
static int bitIs(const OpOperand *o, int64_t want) {
  return o->kind == OK_BIT && o->value.v_rtype == AV_CONST && o->value.v_offs == want;
}

int isSelectBit(const OpNode *n, uint32_t k) {
  if (n == nullptr) return 0;
  // movlb, like a write to the bank register below, matches whatever k is.
  if (n->op_type == TK_MOVLB) return 1;
  int64_t a;
  if (n->op_dest == TK_F && isAbsolute(&n->op_1, &a) && isBankReg((uint64_t)a)) return 1;
  // Bit k of the selection sits at bit 5 + k, so k = 1 asks for bit 6 and needs a device with at
  // least two page select bits. The operation is not looked at: a bit test matches as well as a
  // bit write, which nxtStep relies on for TK_BTFSC.
  return k < dev_pageSelBits() && absoluteIs(&n->op_1, selectReg()) && bitIs(&n->op_2, 5 + (int64_t)k);
}

int isBankSel(const OpNode *n) { return isSelectBit(n, 0) || isSelectBit(n, 1) || isSelectBit(n, 2); }

int writesPageReg(const OpNode *n) {
  if (n == nullptr) return 0;
  if (n->op_type == TK_MOVLP || n->op_type == TK_PAGESEL) return 1;
  // movwf is accepted by its type, without a look at op_dest; other operations count when their
  // result goes to the register and not to W.
  return (n->op_dest == TK_F || n->op_type == TK_MOVWF) && absoluteIs(&n->op_1, pageReg());
}

int writesPageRegIfPaged(const OpNode *n) { return dev_pageSelBits() != 0 && writesPageReg(n); }

int isBranchOp(uint32_t type, uint16_t subop) {
  (void)subop;
  return type == TK_BRW || type == TK_GOTO || type == TK_RETURN || type == TK_RETLW || type == TK_LJMP;
}

int isCallOp(const OpNode *n) {
  return n != nullptr && (n->op_type == TK_CALL || n->op_type == TK_CALLW || n->op_type == TK_LCALL ||
                          n->op_type == TK_FCALL);
}
int isJumpOp(const OpNode *n) { return n != nullptr && (n->op_type == TK_GOTO || n->op_type == TK_LJMP); }
int isReturnOp(const OpNode *n) { return n != nullptr && (n->op_type == TK_RETURN || n->op_type == TK_RETLW); }
int isSkipOp(const OpNode *n) { return n != nullptr && (n->op_type == TK_BTFSC || n->op_type == TK_DECFSZ); }

// The search begins with n itself, so callers wanting the instruction after n pass n->op_next.
// Type 0 marks the end of a list and gives null. Conditional directives are not labels and are
// returned like instructions.
OpNode *nextInsn(OpNode *n) {
  while (n != nullptr && n->op_type != 0 && n->op_type == OPT_LABEL) n = n->op_next;
  return n != nullptr && n->op_type != 0 ? n : nullptr;
}

OpNode *prevInsn(OpNode *n) {
  while (n != nullptr && n->op_type == OPT_LABEL) n = n->op_prev;
  return n != nullptr && n->op_type != 0 ? n : nullptr;
}

static int isCondDirective(const OpNode *n) {
  uint32_t t = n->op_type;
  return t == TK_IF || t == TK_ELSIF || t == TK_ELSE || t == TK_ENDIF;
}

/* The conditional directives are not instructions: what comes after one
** may follow the last instruction of any branch, or the instruction before
** the IF.  Walking back from a directive, the answer is 1 when any of
** those is a skip. */
int followsSkip(const OpNode *n) {
  if (n == nullptr) return 0;
  const OpNode *p = n->op_prev;
  while (p != nullptr && p->op_type != 0) {
    // An IF is passed like a label, because its first branch runs on from whatever stands before
    // it.
    if (p->op_type == OPT_LABEL || p->op_type == TK_IF) {
      p = p->op_prev;
      continue;
    }
    if (!isCondDirective(p)) return isSkipOp(p);
    // Back to the IF that opens this structure: a branch that ends in a skip
    // may run into n.
    int depth = 0;
    // From an ENDIF, depth rises to 1, stays there through ELSE and ELSIF, and falls to 0 at the
    // opening IF; an inner structure takes it to 2 and back. What stands before a directive other
    // than IF ends a branch, so it is checked for a skip.
    for (; p != nullptr && p->op_type != 0; p = p->op_prev) {
      if (p->op_type == TK_ENDIF) depth++;
      if (p->op_type == TK_IF && --depth == 0) break;
      if (isCondDirective(p) && p->op_type != TK_IF) {
        const OpNode *q = p->op_prev;
        while (q != nullptr && q->op_type == OPT_LABEL) q = q->op_prev;
        if (q != nullptr && isSkipOp(q)) return 1;
      }
      if (p->op_type == TK_ELSE || p->op_type == TK_ELSIF) {
        if (depth == 0) depth = 1;  // n opens an else branch: the structure's IF is further back
      }
    }
    if (p == nullptr || p->op_type == 0) return 0;
    // The search goes on in front of the IF, since assembly may take none of its branches.
    p = p->op_prev;
  }
  return 0;
}

int isGlobalLabel(const OpNode *n) {
  return n != nullptr && n->op_type == OPT_LABEL && n->op_label != nullptr && (n->op_label->s_flags & SF_GLOBAL);
}

int sameOperand(const OpOperand *a, const OpOperand *b) {
  if (a->kind != b->kind) return 0;
  if (a->kind == OK_NONE) return 1;
  AsmValue x = a->value, y = b->value;
  // Folding is done on copies, so that values written differently but reducing to the same one can
  // match without replacing the operands' own.
  expr_fold(&x);
  expr_fold(&y);
  return expr_equal(&x, &y);
}

/* Nodes that are never the same instruction as another.  The conditional
** directives are among them: the optimizer sees them as plain nodes, and
** folding two IFs together would change what is assembled. */
static int neverSame(uint32_t type) {
  switch (type) {
  case TK_ORG: case TK_ALIGN: case TK_TITLE: case TK_DB: case OPT_LABEL: case TK_INCLUDE:
  case TK_MOVIW: case TK_MOVWI: case TK_IF: case TK_ELSIF: case TK_ELSE: case TK_ENDIF:
    return 1;
  default:
    return 0;
  }
}

int sameInsn(const OpNode *a, const OpNode *b) {
  if (a == nullptr || b == nullptr || neverSame(a->op_type)) return 0;
  if (a->op_type != b->op_type || a->op_subop != b->op_subop || a->op_dest != b->op_dest) return 0;
  // An OP_SWITCH mark on either node keeps the two apart even if the rest agrees.
  if ((a->op_flags | b->op_flags) & OP_SWITCH) return 0;
  return sameOperand(&a->op_1, &b->op_1) && sameOperand(&a->op_2, &b->op_2);
}

// Unlike sameInsn this ignores op_dest, and two jumps agree whatever their targets are. The subop
// still has to match, which keeps incfsz and decfsz apart.
int sameInsnLoose(const OpNode *a, const OpNode *b) {
  if (a == nullptr || b == nullptr || a->op_type != b->op_type || a->op_subop != b->op_subop) return 0;
  switch (a->op_type) {
  case TK_GOTO: case TK_LJMP:
    return 1;
  case TK_BTFSC:
    return sameOperand(&a->op_1, &b->op_1) && sameOperand(&a->op_2, &b->op_2);
  case TK_DECFSZ:
    return sameOperand(&a->op_1, &b->op_1);
  default:
    return 0;
  }
}

OpNode *branchTarget(const OpNode *n) {
  if (n == nullptr) return nullptr;
  switch (n->op_type) {
  case TK_GOTO: case TK_LJMP: case TK_FCALL: case TK_CALL: {
    const AsmValue *v = &n->op_1.value;
    if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return nullptr;
    return v->v_base->s_label;
  }
  case TK_BTFSC: case TK_DECFSZ: {
    // The target of a skip is the second instruction after it: in btfsc, goto L, movwf x it is the
    // movwf. Transfers give a label node instead, which is why sameTarget moves both sides on with
    // nextInsn.
    OpNode *skipped = nextInsn(n->op_next);
    return skipped != nullptr ? nextInsn(skipped->op_next) : nullptr;
  }
  default:
    return nullptr;
  }
}

int isBankSelTarget(const OpNode *n) {
  if (n == nullptr || dev_isNYX12E() || dev_isNYX12IE()) return 0;
  if (enhanced()) return absoluteIs(&n->op_1, 8);
  // Offsets above 4 are the select bits from 5 up, without asking how many of them the device
  // uses.
  return absoluteIs(&n->op_1, 3) && n->op_2.value.v_rtype == AV_CONST && n->op_2.value.v_offs > 4;
}

/* The absolute register an operand names, or -1. */
static int64_t regOf(const OpOperand *o) {
  int64_t a;
  return isAbsolute(o, &a) ? a : -1;
}

/* a is a bit test of the status register's bit. */
static int testsStatusBit(const OpNode *a, int64_t bit) { return absoluteIs(&a->op_1, 3) && bitIs(&a->op_2, bit); }

/* The pointer number of the indirect register that an FSR instruction moves
** (addfsr names it first, moviw and movwi second), or -1. */
static int fsrOperandIndex(const OpNode *b) {
  const OpOperand *o = b->op_type == TK_ADDFSR ? &b->op_1 : &b->op_2;
  // Pointer numbers other than 0 and 1, and operands that are not constant literals, give -1 for
  // an unknown pointer.
  if (o->kind != OK_LITERAL || o->value.v_rtype != AV_CONST) return -1;
  return o->value.v_offs == 0 || o->value.v_offs == 1 ? (int)o->value.v_offs : -1;
}

// Tells whether b leaves alone what a reads, with a taken as an instruction that tests its first
// operand. The switch sorts b by what it changes: flags, a file register, W, a pointer or the flow
// of control. Types that differ in one early test and then follow the same rules meet at the
// shared labels.
int independentOf(const OpNode *a, const OpNode *b) {
  if (a == nullptr || b == nullptr) return 0;
  int64_t ra = regOf(&a->op_1), rb = regOf(&b->op_1);
  int carry = testsStatusBit(a, 0), zero = testsStatusBit(a, 2);
  int indf = ra >= 0 && isIndfReg((uint64_t)ra);
  int bFsr = rb >= 0 && isFsrReg((uint64_t)rb);
  int aW = isWregOperand(&a->op_1);
  // A register outside the core set is found through the bank bits, so after a bank selection a
  // would read another address.
  if (!(ra >= 0 && isCoreReg((uint64_t)ra)) && isBankSel(b)) return 0;
  switch (b->op_type) {
  case TK_SUBWF: case TK_RRF: case TK_ADDWF: case TK_ASRF:
    if (carry) return 0;
    goto fileWriter;
  case TK_BCF:
    // Two different bits of register 3 do not disturb each other, as when a tests bit 0 and b
    // writes bit 2. This has to be decided here, because bitWriter compares the register alone and
    // would answer 0.
    if (ra == 3 && rb == 3 && !sameOperand(&a->op_2, &b->op_2)) return 1;
    goto bitWriter;
  case TK_DECFSZ: case TK_MOVWF:
  bitWriter:
    // Through an indirect data register a reads what the pointer selects:
    // only a pointer change, or a write through the same register, moves it.
    if (indf) return !bFsr && !sameOperand(&a->op_1, &b->op_1);
    return !sameOperand(&a->op_1, &b->op_1);
  case TK_MOVF: case TK_SWAPF: case TK_IORWF: case TK_DECF: case TK_NOOPER: case TK_CLRF: case TK_TRAP:
  case TK_SETCNT:
  fileWriter:
    if (zero) return 0;
    // b moves the pointer a reads through when it stores its result there; a result sent to W
    // leaves the pointer alone.
    if (indf && bFsr) return b->op_dest != TK_F;
    if (aW) return b->op_dest != TK_W;
    if (b->op_dest != TK_F) return 1;
    return !sameOperand(&a->op_1, &b->op_1);
  case TK_MOVLP: case TK_MOVLB:
    return ra >= 0 && isCoreReg((uint64_t)ra);
  case TK_BRW: case TK_CALLW: case TK_GOTO: case TK_CALL: case TK_LJMP: case TK_LCALL: case TK_FCALL:
    return 0;
  case TK_LITOP:
    // Literal operations can set the flags, so a test of carry or zero depends on which side of
    // them it stands.
    return !(carry || zero);
  case TK_MOVLW:
    return !aW;
  case TK_MOVIW:
    if (aW) return 0;
    goto fsrMove;
  case TK_ADDFSR: case TK_MOVWI:
  fsrMove: {
    int p = fsrOperandIndex(b);
    // With b on pointer 1 and a reading address 6, fsrIndex gives 1 and the two are dependent.
    if (ra >= 0 && isFsrReg((uint64_t)ra) && fsrIndex((uint64_t)ra) == p) return 0;
    // The indirect data register of pointer k is address k.
    return !(indf && p >= 0 && ra == p);
  }
  default:
    return 1;
  }
}

int insnCostCompare(const void *a, const void *b) {
  const InsnCost *x = (const InsnCost *)a, *y = (const InsnCost *)b;
  if (x->ic_key != y->ic_key) return x->ic_key < y->ic_key ? -1 : 1;
  // A missing node counts as serial 0. The serial keeps the order of equal keys from depending on
  // how qsort treats ties.
  uint32_t sx = x->ic_node != nullptr ? x->ic_node->op_serial : 0;
  uint32_t sy = y->ic_node != nullptr ? y->ic_node->op_serial : 0;
  return sx < sy ? -1 : sx > sy;
}

/* Rows: enhanced mid-range, NYX12 families, NYX14; columns n = 0 or 1, 2,
** 3, 4, 5, other.  Address units (words in program psects). */
static const int32_t kPageSelCost[3][6] = {{8, 8, 8, 8, 8, 8}, {8, 10, 6, 6, 6, 6}, {8, 10, 12, 14, 16, 6}};
// Each entry is the matching one of kPageSelCost less 4, so a change to one table has to be
// carried over to the other.
static const int32_t kPageSelWords[3][6] = {{4, 4, 4, 4, 4, 4}, {4, 6, 2, 2, 2, 2}, {4, 6, 8, 10, 12, 2}};

static int32_t costEntry(const int32_t (*table)[6]) {
  int row = enhanced() ? 0 : baseline() ? 1 : 2;
  uint32_t n = dev_pageSelBits();
  // Counts of 0 and 1 share column 0, 2 to 5 map to columns 1 to 4, and 6 or more land in column
  // 5.
  int col = n <= 1 ? 0 : n <= 5 ? (int)n - 1 : 5;
  return table[row][col];
}

int32_t pageSelCost(void) {
  // Below zero means not looked up yet, which works because the table entries are positive. The
  // value is then kept, so the device has to be settled before the first call.
  if (gOptim.pageSelCost < 0) gOptim.pageSelCost = costEntry(kPageSelCost);
  return gOptim.pageSelCost;
}

int32_t pageSelWords(void) { return costEntry(kPageSelWords); }

/* Overlaid, absolute and the two placement flags keep a psect out of
** abstraction unless split=1 lets it in. */
static const uint64_t kPlacedFlags = PF_OVRLD | PF_ABS | 0x10000 | 0x1000000;

/* optim= was given without pa (bit 1 marks that optim= was given). */
static int lacksPa(const AsmSymbol *psect) {
  uint32_t o = psect->s_psect.p_optim;
  // A value of 0x01 lacks pa and 0x11 has it; 0 does not count as lacking, since no optim= was
  // given.
  return (o & 1) && !(o & 0x10);
}

static int classIsCodeMerged(const AsmSymbol *psect) {
  const PsectInfo *p = &psect->s_psect;
  return p->p_class != nullptr && strcmp(p->p_class->s_name, "CODE") == 0 && p->p_merge;
}

int psect_isFuncCode(const AsmSymbol *psect) {
  if (psect == nullptr || (psect->s_flags & PF_NOTE) || lacksPa(psect)) return 0;
  const PsectInfo *p = &psect->s_psect;
  if (psect->s_name[0] != 0 && !(psect->s_flags & kPlacedFlags)) {
    // This comes ahead of p_split, so a merged CODE psect with p_reloc 0 counts even when p_split
    // is 2. psect_isMergeable asks p_split first and would refuse the same psect.
    if (p->p_reloc == 0 && classIsCodeMerged(psect)) return 1;
    if (p->p_split != 0) return p->p_split == 1;
    return classIsCodeMerged(psect);
  }
  return p->p_split == 1;
}

int isCasmLine(const OpNode *n) {
  return n != nullptr && n->op_trailing != nullptr && n->op_trailing[0] == ';' && n->op_trailing[1] == '#';
}

int sameGroup(const AsmSymbol *a, const AsmSymbol *b) {
  if (a == nullptr || b == nullptr) return 0;
  uint32_t ma = a->s_psect.p_optim & 0x100, mb = b->s_psect.p_optim & 0x100;
  if (ma != mb) return 0;
  // Group numbers matter when both psects carry bit 0x100; those without it form one common group.
  return ma == 0 || a->s_psect.p_group == b->s_psect.p_group;
}

int sameTarget(const OpNode *jump, OpNode *n) {
  OpNode *label = branchTarget(jump);
  if (label == nullptr || n == nullptr) return 0;
  // Both sides are moved past labels, so a jump to L1 matches L2 when the two labels stand before
  // the same instruction.
  return nextInsn(label) == nextInsn(n);
}

int isSkipTargetLabel(const OpNode *n) {
  if (n == nullptr) return 0;
  if (followsSkip(n)) return 1;
  // A label whose symbol lacks SF_LABELSEEN also gives 1, though no skip stands before it.
  return n->op_type == OPT_LABEL && n->op_label != nullptr && !(n->op_label->s_flags & SF_LABELSEEN);
}

int psect_isMergeable(const AsmSymbol *psect) {
  if (psect == nullptr || (psect->s_flags & PF_NOTE)) return 0;
  const PsectInfo *p = &psect->s_psect;
  if (p->p_split != 0) return p->p_split == 1;
  return psect->s_name[0] != 0 && !(psect->s_flags & kPlacedFlags) && p->p_reloc == 0 && classIsCodeMerged(psect);
}

/* The operand refers to one of the abstraction's own "PL<n>" labels. */
static int refersToPL(const OpOperand *o) {
  const AsmValue *v = &o->value;
  if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return 0;
  const char *name = v->v_base->s_name;
  // One digit after the prefix is enough: PL7 matches, PLAY does not.
  return name[0] == 'P' && name[1] == 'L' && name[2] >= '0' && name[2] <= '9';
}

int paMayAbstract(const OpNode *n) {
  if (n == nullptr || n->op_callstack == 0 || (n->op_flags & OP_NOOPT)) return 0;
  const AsmSymbol *ps = n->op_psect;
  if (ps == nullptr || (ps->s_flags & PF_NOTE) || lacksPa(ps)) return 0;
  if (!psect_isFuncCode(ps) && ps->s_psect.p_split != 1) return 0;
  switch (n->op_type) {
  // Conditional directives reach the optimizer as plain nodes; moving one
  // into a procedure would change what is assembled.
  case TK_IF: case TK_ELSIF: case TK_ELSE: case TK_ENDIF:
  case TK_FCALL: case TK_CALL: case TK_LCALL: case TK_CALLW: case TK_TRAP: case TK_SETCNT:
    return 0;
  case TK_NOOPER:
    if (n->op_subop == 0) return 0;  // clrw
    break;
  default:
    break;
  }
  // Code that already refers to a PL label stays where it is, so abstraction does not take in its
  // own calls and jumps.
  if (refersToPL(&n->op_1) || refersToPL(&n->op_2)) return 0;
  // Without page select bits such a write has no page to choose and is no obstacle.
  if (dev_pageSelBits() > 0 && writesPageReg(n)) return 0;
  const OpNode *next = nextInsn(n->op_next);
  // The instruction ahead of a TK_NOOPER with subop 2 is refused so that the two stay adjacent;
  // labels between them do not count.
  return !(next != nullptr && next->op_type == TK_NOOPER && next->op_subop == 2);
}

/* ---- Builders ---- */

static OpNode *newReached(uint32_t type, uint16_t subop) {
  OpNode *n = op_alloc();
  n->op_type = type;
  n->op_subop = subop;
  n->op_flags = OP_REACHED;
  return n;
}

static OpNode *transferTo(uint32_t type, uint16_t subop, OpNode *label) {
  OpNode *n = newReached(type, subop);
  n->op_1.kind = OK_ADDRESS;
  expr_setSymbol(&n->op_1.value, label->op_label, 0);
  // Both the count and the user list have to learn of the new transfer, or the label would look
  // less used than it is. The label must have a symbol, and the caller still has to link the node
  // into a list.
  label->op_label->s_refcount++;
  label_addUser(n, label);
  return n;
}

OpNode *makeLjmp(OpNode *label) { return transferTo(TK_LJMP, 0, label); }
OpNode *makeFcall(OpNode *label) { return transferTo(TK_FCALL, 0x900, label); }
OpNode *makeReturn(void) { return newReached(TK_RETURN, 6); }

// The counter moves on with each call: 12 gives PL12 and leaves 13 for the next. refersToPL knows
// these names by their prefix, so the two must change together.
OpNode *makePLLabel(void) { return op_keptLabel(stringcache_printf("%s%u", "PL", gOptim.labelNumber++)); }

void markNew(OpNode *label) {
  // Raised from 0 so that the new label does not count as unreferenced; a count already there is
  // left alone.
  if (label->op_label != nullptr && label->op_label->s_refcount == 0) label->op_label->s_refcount = 1;
  label->op_flags |= OP_REACHED;
  label->op_bank[0] = label->op_bank[1] = label->op_bank[2] = 0;
}

void makeDeepCopy(OpNode *dst, const OpNode *src) { op_copy(dst, src); }

/* ---- Tracking ---- */

void optim_forgetAll(void) {
  // Knowledge of the pointer registers is not dropped here: it is kept in fsrMask and goes through
  // optim_fsrForget.
  gOptim.wKind = gOptim.mKind = 0;
  gOptim.bank[0] = gOptim.bank[1] = BANK_UNKNOWN;
  gOptim.bankState = 0;
}

void optim_forgetContents(int alsoW) {
  // The mirror goes in either case, while a constant in W survives when alsoW is 0. The bank
  // knowledge stays.
  gOptim.mKind = 0;
  if (alsoW) gOptim.wKind = 0;
}

// W can be known in two ways at once: as the literal in wValue and as equal to the file register
// in mValue. A new literal ends the mirror, because the register keeps its old content. A file
// operand replaces the mirror, and dropFirst decides whether the literal goes: with W = 5 and
// dropFirst 0, the state then says both that W is 5 and that W equals the register. Null or
// another kind of operand clears both.
void optim_setW(const OpOperand *o, int dropFirst) {
  if (o != nullptr && o->kind == OK_LITERAL) {
    gOptim.wKind = 1;
    gOptim.wValue = o->value;
    gOptim.mKind = 0;
  } else if (o != nullptr && o->kind == OK_FILE) {
    if (dropFirst) optim_forgetContents(1);
    gOptim.mKind = 2;
    gOptim.mValue = o->value;
  } else {
    optim_forgetContents(1);
  }
}

int optim_wConstant(int64_t *value) {
  // A literal that is not a plain number, such as a symbol's address, is tracked but gives no
  // answer here.
  if (gOptim.wKind != 1 || gOptim.wValue.v_rtype != AV_CONST) return 0;
  if (value != nullptr) *value = gOptim.wValue.v_offs;
  return 1;
}

/* The mirror names the absolute register. */
static int mirrorIs(int64_t address) {
  if (gOptim.mKind != 2) return 0;
  AsmValue v = gOptim.mValue;
  expr_fold(&v);
  return v.v_rtype == AV_CONST && v.v_offs == address;
}

void optim_noteWrite(const OpOperand *reg) {
  if (reg == nullptr) return;
  if (gOptim.mKind == 2) {
    // Both sides are rebuilt as OK_FILE because sameOperand rejects unlike kinds, and a bit
    // instruction may name its register with OK_BIT.
    OpOperand mirror = {OK_FILE, gOptim.mValue};
    OpOperand written = {OK_FILE, reg->value};
    if (sameOperand(&mirror, &written)) gOptim.mKind = 0;
  }
  int64_t a = regOf(reg);
  if (a < 0) return;
  // Outside the baseline cores register 3 can hold bank bits, and after a change of bank the
  // mirrored address may mean another register.
  if (a == 3 && !baseline()) {
    gOptim.bank[0] = gOptim.bank[1] = BANK_UNKNOWN;
    gOptim.mKind = 0;
  }
  if (isFsrReg((uint64_t)a)) {
    // On the baseline cores the bank bits live in the indirect-address
    // register; everywhere the indirect data register now means another one.
    if (baseline()) gOptim.bank[0] = gOptim.bank[1] = BANK_UNKNOWN;
    if (mirrorIs(0)) gOptim.mKind = 0;
  }
}

void optim_storeBankState(OpNode *n) {
  n->op_bank[0] = gOptim.bank[0];
  n->op_bank[1] = gOptim.bank[1];
  n->op_bank[2] = gOptim.bankState;
}

/* The mask bit and byte of a tracked register: address 4 on every NYX14
** family, 5 to 7 too on the enhanced cores; -1 for the rest. */
static int fsrSlot(const OpOperand *reg) {
  int64_t a = reg != nullptr ? regOf(reg) : -1;
  if (a == 4 && dev_isMidrange()) return 0;
  // Address 6 gives slot 2, which has mask 4 in kFsrBit and its byte in fsrValue[2].
  if (a >= 5 && a <= 7 && enhanced()) return (int)(a - 4);
  return -1;
}

static const uint64_t kFsrBit[4] = {1, 2, 4, 8};

void optim_fsrSet(const OpOperand *reg, uint8_t value) {
  // An untracked register has no slot: storing its value anywhere would
  // overwrite a tracked one.
  int s = fsrSlot(reg);
  if (s < 0) return;
  gOptim.fsrMask |= kFsrBit[s];
  gOptim.fsrValue[s] = value;
}

int optim_fsrKnown(const OpOperand *reg) {
  int s = fsrSlot(reg);
  return s >= 0 && (gOptim.fsrMask & kFsrBit[s]) != 0;
}

uint8_t optim_fsrValue(const OpOperand *reg) {
  int s = fsrSlot(reg);
  // The stored byte comes back even when its mask bit is clear, and 0 may just mean that there is
  // no slot, so optim_fsrKnown has to be asked first.
  return s >= 0 ? gOptim.fsrValue[s] : 0;
}

// Clears the mask bits alone; the bytes remain but no longer count as known.
void optim_fsrForget(uint64_t mask) { gOptim.fsrMask &= ~mask; }

static void fsrForgetReg(const OpOperand *reg) {
  int s = fsrSlot(reg);
  if (s >= 0) optim_fsrForget(kFsrBit[s]);
}

// Follows one instruction's effect on the tracked pointer bytes. With pendingSkip set the
// instruction may not run, so a register it writes has neither its old nor its new value for
// certain and is forgotten. For movwf the value comes from optim_wConstant, so the tracking of W
// has to be up to date when this is called.
void optim_fsrNote(const OpNode *n, int pendingSkip) {
  const OpOperand *reg = &n->op_1;
  int writesF = n->op_dest == TK_F;
  switch (n->op_type) {
  case TK_ADDFSR: {
    // addfsr k,v adds to the pointer whose low byte is at 4 + 2k.
    int p = fsrOperandIndex(n);
    // An unrecognized pointer number could mean either pointer, so the bytes of both are
    // forgotten.
    if (p < 0 || pendingSkip) {
      optim_fsrForget(0xF);
      return;
    }
    OpOperand low = {OK_FILE, {}}, high = {OK_FILE, {}};
    // Pointer 1 gives 6 for the low byte and 7 for the high one.
    expr_setConst(&low.value, 4 + 2 * p);
    expr_setConst(&high.value, 5 + 2 * p);
    const AsmValue *k = &n->op_2.value;
    if (!optim_fsrKnown(&low) || k->v_rtype != AV_CONST) {
      optim_fsrForget(0xF);
      return;
    }
    // Added in 64 bits so that a carry stays visible: 250 plus 10 is 260, stored as 4, and 2 minus
    // 5 is -3, stored as 253. In both cases the high byte is no longer known.
    int64_t sum = optim_fsrValue(&low) + k->v_offs;
    optim_fsrSet(&low, (uint8_t)sum);
    // The carry out of the low byte changes the high byte.
    if (sum < 0 || sum > 255) fsrForgetReg(&high);
    return;
  }
  case TK_DECF: case TK_DECFSZ: {
    if (!writesF || fsrSlot(reg) < 0) return;
    int up = n->op_subop == 20 || n->op_subop == 30;  // incf, incfsz
    int down = n->op_subop == 6 || n->op_subop == 22; // decf, decfsz
    if (pendingSkip || !(up || down)) {
      fsrForgetReg(reg);
      return;
    }
    if (!optim_fsrKnown(reg)) {
      optim_fsrForget(0xF);
      return;
    }
    // The cast wraps within a byte, so incf of 255 records 0.
    optim_fsrSet(reg, (uint8_t)(optim_fsrValue(reg) + (up ? 1 : -1)));
    return;
  }
  case TK_CLRF:
    if (pendingSkip)
      fsrForgetReg(reg);
    else
      optim_fsrSet(reg, 0);
    return;
  case TK_MOVWF: {
    int64_t w;
    if (!pendingSkip && optim_wConstant(&w))
      optim_fsrSet(reg, (uint8_t)w);
    else
      fsrForgetReg(reg);
    return;
  }
  case TK_SUBWF: case TK_SWAPF: case TK_RRF: case TK_IORWF: case TK_ADDWF: case TK_ASRF: case TK_MOVF:
    if (writesF) fsrForgetReg(reg);
    return;
  case TK_BCF:
    // One bit has changed, and the whole byte is given up rather than worked out.
    fsrForgetReg(reg);
    return;
  default:
    return;
  }
}

/* ---- nxtuse ---- */

static int nxtQuery(uint32_t res, OpNode *n, const OpNode *stop);

/* A query one level deeper; at the depth limit nothing can be proved. */
static int nxtNested(uint32_t res, OpNode *from, const OpNode *stop) {
  if (gOptim.depth >= NXT_DEPTH) return 1;
  // Lowered again after the query, so the limit applies to nesting and not to the number of
  // queries.
  gOptim.depth++;
  int r = nxtQuery(res, from, stop);
  gOptim.depth--;
  return r;
}

static int isSelectRes(uint32_t res) { return res >= NXT_SELECT0 && res <= NXT_SELECT0 + 3; }
static int isPageRes(uint32_t res) { return res == NXT_PAGEREG || res == NXT_PAGESEL; }

/* The label node a transfer's symbol operand names, or null. */
static OpNode *transferLabel(const OpNode *n) {
  const AsmValue *v = &n->op_1.value;
  if (v->v_rtype != AV_SYMBOL || v->v_base == nullptr) return nullptr;
  return v->v_base->s_label;
}

/* The outcome of one node: an answer, or go on with *next. */
enum { NXT_ON = -1 };

/* Nodes passed over: they keep the pending skip. */
static int passedOver(uint32_t type) {
  // These nodes use up budget in nxtQuery but do not reach nxtStep, so a type listed here can
  // neither use nor end a resource.
  switch (type) {
  case OPT_LABEL: case OPT_TLABEL: case TK_ENDM: case TK_EQU: case TK_SET: case TK_BANKSEL: case TK_MOVLB:
  case TK_TRAP: case TK_SETCNT: case TK_INCLUDE: case TK_MESSG: case TK_TITLE: case TK_SUBTITLE:
    return 1;
  default:
    return 0;
  }
}

static int nxtJump(uint32_t res, OpNode *n, const OpNode *stop, int pending, OpNode **next) {
  OpNode *label = transferLabel(n);
  // For the page resources the walk ends here: 1 when the target is known to lie in the same
  // psect, 0 otherwise.
  if (isPageRes(res)) return label != nullptr && label->op_psect == n->op_psect;
  // With no known target, W, carry and the select bits are taken as read; other resources answer
  // 0.
  if (label == nullptr)
    return res == NXT_W || res == NXT_CARRY || isSelectRes(res);
  if (strcmp(label->op_label->s_name, "start") == 0) return 0;
  // The jump itself may be skipped, so the code behind it is asked as well. The jump's own path
  // goes on in the loop of nxtQuery and costs no nesting level.
  if (pending && nxtNested(res, n->op_next, stop)) return 1;
  *next = label;
  return NXT_ON;
}

static int nxtCall(uint32_t res, OpNode *n, const OpNode *stop, OpNode **next) {
  OpNode *label = transferLabel(n);
  AsmSymbol *callee = label != nullptr ? label->op_psect : nullptr;
  // An unknown callee fails sameGroup too, so label is not null past this point.
  if (!sameGroup(n->op_psect, callee)) return 1;
  if (res == NXT_PAGEREG || (res == NXT_PAGESEL && n->op_type == TK_FCALL)) return callee == n->op_psect;
  if (isSelectRes(res)) return 1;
  // A 0 from the callee's body is not yet the answer: the walk goes on behind the call, where the
  // resource may still be read.
  if (nxtNested(res, label, stop)) return 1;
  *next = n->op_next;
  return NXT_ON;
}

static int nxtReturn(uint32_t res, const OpNode *n, const OpNode *stop, int pending) {
  // The walk does not look behind a return, so one that may be skipped has to count as a use.
  if (pending) return 1;
  if (res == NXT_ZERO) return stop != nullptr && (stop->op_flags & OP_VOLATILE) != 0;
  if (res == NXT_PAGEREG) return 0;
  // W is taken to leave the function as a result unless the trailing text begins with ";W free".
  if (res == NXT_W) return !(n->op_trailing != nullptr && strncmp(n->op_trailing, ";W free", 7) == 0);
  return 1;
}

/* One instruction node: its answer, or NXT_ON with *next and *pending set. */
static int nxtStep(uint32_t res, OpNode *n, const OpNode *stop, int *pending, OpNode **next) {
  // USE answers 1 even under a pending skip, because the instruction may run. KILL needs k,
  // because an overwrite that may be skipped does not end the old value. Where an instruction both
  // reads and writes a resource, USE has to stand first. Asked about W, clrf then movlw gives 0,
  // while btfsc then movlw leaves the question open and the walk goes on.
  const int k = !*pending;
  const uint32_t t = n->op_type;
  const int64_t reg = regOf(&n->op_1);
  const int wOperand = enhanced() && reg == 9;
  const int toW = n->op_dest == TK_W;
#define USE(c) do { if (c) return 1; } while (0)
#define KILL(c) do { if (k && (c)) return 0; } while (0)
  *next = n->op_next;
  // A file operand not known to be a core register is reached through the bank bits, so the access
  // needs the selection.
  if (isSelectRes(res) && n->op_1.kind == OK_FILE && !(reg >= 0 && isCoreReg((uint64_t)reg))) return 1;
  switch (t) {
  case TK_IF: case TK_ELSIF: case TK_ELSE: case TK_ENDIF:
    // The other branch may read what this one writes.
    return 1;
  case TK_SUBWF: case TK_IORWF: case TK_ADDWF: {
    USE(res == NXT_PAGEREG && reg == 2);
    // The forms with these subops take the carry in as well as writing it; the plain add and
    // subtract overwrite it unread.
    int withCarry = (t == TK_SUBWF && n->op_subop == 2) || (t == TK_ADDWF && n->op_subop == 16);
    USE(res == NXT_CARRY && withCarry);
    KILL(res == NXT_CARRY && t != TK_IORWF && !withCarry);
    USE(res == NXT_W);
    KILL(res == NXT_ZERO);
    break;
  }
  case TK_BCF:
    KILL(res == NXT_SELECT0 && isSelectBit(n, 0));
    KILL(res == NXT_SELECT0 + 1 && isSelectBit(n, 1));
    if (reg == 3) {
      KILL(res == NXT_CARRY && bitIs(&n->op_2, 0));
      KILL(res == NXT_ZERO && bitIs(&n->op_2, 2));
    }
    break;
  case TK_MOVF:
    // movf of WREG reads W (it tests it for zero) before any write.
    USE(res == NXT_W && wOperand);
    KILL(res == NXT_W && toW);
    KILL(res == NXT_ZERO);
    break;
  case TK_SWAPF: case TK_RRF: case TK_ASRF:
    USE(res == NXT_W && wOperand);
    if (t != TK_SWAPF) {
      // rrf and rlf shift the carry in; the shifts only write it.
      USE(res == NXT_CARRY && t == TK_RRF);
      KILL(res == NXT_CARRY);
      // A query about W also answers 1 when the carry written here may be read later.
      USE(res == NXT_W && nxtNested(NXT_CARRY, n->op_next, stop));
    }
    KILL(res == NXT_W && toW);
    break;
  case TK_BTFSC:
    USE(isSelectRes(res) && isSelectBit(n, res - NXT_SELECT0));
    USE(res == NXT_W && wOperand);
    if (reg == 3) {
      USE(res == NXT_CARRY && bitIs(&n->op_2, 0));
      USE(res == NXT_ZERO && bitIs(&n->op_2, 2));
    }
    *pending = 1;
    // Returning instead of breaking keeps *pending set, which the end of the function would clear.
    return NXT_ON;
  case TK_DECFSZ:
    USE(res == NXT_W && wOperand);
    KILL(res == NXT_W && toW);
    *pending = 1;
    return NXT_ON;
  case TK_DECF:
    KILL(res == NXT_ZERO);
    USE(res == NXT_W && wOperand);
    KILL(res == NXT_W && toW);
    break;
  case TK_MOVLP: case TK_PAGESEL:
    KILL(isPageRes(res));
    break;
  case TK_BRW: case TK_CALLW:
    // The target depends on a run-time value, so there is no path to follow.
    return 1;
  case TK_MOVIW:
    KILL(res == NXT_W || res == NXT_ZERO);
    break;
  case TK_MOVWI:
    USE(res == NXT_W);
    break;
  case TK_GOTO: case TK_LJMP: {
    int r = nxtJump(res, n, stop, *pending, next);
    *pending = 0;
    return r;
  }
  case TK_LITOP:
    KILL(res == NXT_CARRY && (n->op_subop == 7 || n->op_subop == 8));  // addlw, sublw
    USE(res == NXT_W);
    KILL(res == NXT_ZERO);
    break;
  case TK_RETURN:
    return nxtReturn(res, n, stop, *pending);
  case TK_RETLW:
    // A retlw that may be skipped proves nothing.
    return nxtReturn(res, n, stop, *pending);
  case TK_CALL: case TK_LCALL: case TK_FCALL: {
    // fcall is left to nxtCall, which judges the page register by whether the callee shares the
    // psect.
    USE(res == NXT_PAGEREG && t != TK_FCALL);
    *pending = 0;
    return nxtCall(res, n, stop, next);
  }
  case TK_MOVLW:
    KILL(res == NXT_W);
    break;
  case TK_NOOPER:
    KILL(res == NXT_W && n->op_subop == 0);               // clrw
    USE(res == NXT_W && n->op_subop == 3);                // option
    USE(res == NXT_PAGEREG && n->op_subop == 255 && !enhanced());  // nop2
    break;
  case TK_MOVWF:
    USE(res == NXT_PAGEREG && reg == 2);
    // Register 10 is the page register outside the baseline cores, so storing there replaces its
    // content, whereas a store to register 2 counts as reading it.
    KILL(res == NXT_PAGEREG && reg == 10 && !baseline());
    USE(res == NXT_W);
    break;
  case TK_CLRF:
    KILL(res == NXT_ZERO);
    // Clearing register 3 overwrites the carry flags it holds together with the rest.
    KILL(reg == 3 && (res == NXT_CARRY || res == NXT_DC));
    break;
  case TK_TRIS: case TK_MOVI_OP: case TK_MOVI_OFF:
    USE(res == NXT_W);
    break;
  case TK_DB: case TK_DS: case TK_ADDFSR: case TK_ORG: case TK_ALIGN:
    break;
  default:
    // A type without a rule is reported and then passed as if it touched nothing, so a new
    // instruction type needs its own case here.
    alert_msg(982, op_keywordName(n));
    break;
  }
#undef USE
#undef KILL
  *pending = 0;
  return NXT_ON;
}

static int nxtQuery(uint32_t res, OpNode *n, const OpNode *stop) {
  int pending = 0;
  // A nested query starts with its own full budget. Running out answers 1, which is also what ends
  // the walk in a loop of the code.
  for (int budget = NXT_BUDGET;; budget--) {
    if (n == nullptr) return 1;
    // Checked before type 0, so the end node of a list can serve as stop. Getting there without a
    // read means the resource is not needed in between.
    if (n == stop) return 0;
    if (n->op_type == 0 || budget == 0) return 1;
    OpNode *next = n->op_next;
    if (!passedOver(n->op_type)) {
      int r = nxtStep(res, n, stop, &pending, &next);
      if (r != NXT_ON) return r;
    }
    n = next;
  }
}

int nxtuse(uint32_t resource, OpNode *start, const OpNode *stop) { return nxtQuery(resource, start, stop); }
