/*
** codecmp: the byte sequences of comparisons.
**
** Equality tests leave W zero exactly when every byte matched: bytes are
** compared one at a time (decf for 1, incf for 255, xorwf otherwise) with a
** bnz exit between them, and bytes that must be zero are OR-ed together
** without exits.  Relations subtract the constant or the right operand
** from the left one from the lowest byte up, so the carry ends up set when
** left >= right; signed operands first settle the case of differing signs
** on the sign bit, or compare with their sign bits flipped.
*/
#include "codecmp.h"

#include <cstring>

#include "alert.h"
#include "cgen.h"
#include "cgseq.h"
#include "hooks.h"
#include "main.h"
#include "nyx18_rules.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "zeldebug.h"

// Expands one piece of template text for the comparison node. It uses variables called node and
// match from the function around it, so each function that calls it must have both in scope.
#define CMP_TEXT(...) seq_expand(node, match, __VA_ARGS__)

CmpState gCmp;

// Sets the goal table back to the generated one. Before the first reset gCmp.forms is null, which
// cmp_operandForm covers by falling back to the same table.
void cmp_reset(void) { gCmp = CmpState{nyx18_forms}; }

// Takes the row of the operand's last match, reads that row's goal and looks the goal up in the
// form table. An operand with no match, a row number outside the table or a goal with no known
// name gives CMP_UNKNOWN, which the emitters must handle.
CmpForm cmp_operandForm(const Node *operand) {
  const RuleTable *t = gExpand.table;
  if (operand == nullptr || operand->t_nmatch == 0 || t == nullptr) return CMP_UNKNOWN;
  int16_t r = operand->t_rows[operand->t_nmatch - 1];
  if (r < 0 || (uint32_t)r >= t->nrows) return CMP_UNKNOWN;
  uint32_t goal = t->rows[r].pr_goal;
  // Indexed by CmpForm, so the order of the names must follow the enum. Entry 0 is a filler: the
  // search starts at CMP_DIRECT.
  static const char *const kNames[] = {"", "direct", "stack", "indirect", "progmem"};
  const RuleForm *forms = gCmp.forms != nullptr ? gCmp.forms : nyx18_forms;
  for (const RuleForm *f = forms; f->rf_name != nullptr; f++)
    if (f->rf_goal == goal)
      for (int k = CMP_DIRECT; k <= CMP_PROGMEM; k++)
        if (strcmp(f->rf_name, kNames[k]) == 0) return (CmpForm)k;
  return CMP_UNKNOWN;
}

// When this gives 0, emitEqualConst masks the sign bit out of the top byte, so that -0.0 also
// equals 0.0. Otherwise the bit patterns must match exactly.
int cmp_negZero(void) { return !(gCg.stdlibGiven && gCg.stdlib != nullptr && strcmp(gCg.stdlib, "c99") == 0); }

/* An operand no form fits: reported, and its loads are left out. */
static void cmp_unknownForm(void) {
  DB_ASSERT(!"comparison operand of an unknown access form");
  alert_printf("Use of comparison extraspecials with unknown templates");
}

// Byte k counted from the lowest: byte 1 of 1234h is 12h. The test on k keeps the shift below 64
// bits, where it would be undefined.
static unsigned cmp_byte(uint64_t bits, uint32_t k) { return k >= 8 ? 0 : (unsigned)((bits >> (8 * k)) & 0xFF); }
// Cuts a sign-extended constant down to the operand's size: -1 with n = 2 becomes FFFFh. At 8
// bytes the shift would be by 64, so the value passes through whole.
static uint64_t cmp_mask(uint64_t bits, uint32_t n) { return n >= 8 ? bits : bits & ((1ull << (8 * n)) - 1); }

// The test is the rest of a btfs instruction, which skips the first goto. "s status,2" therefore
// reaches label 1 when the zero bit is clear (!=) and "c status,2" when it is set (==). On the
// carry, "s status,0" means < and "c status,0" means >=.
static void cmp_end(Node *node, uint32_t match, const char *test) {
  CMP_TEXT("\tbtfs%s\n", test);
  CMP_TEXT("\tgoto E18NuNN1\ngoto E18NuNN0\n");
}
static void cmp_goto(Node *node, uint32_t match, int label) { CMP_TEXT("\tgoto E18NuNN%d\n", label); }
static void cmp_bnz(Node *node, uint32_t match, int label) { CMP_TEXT("\tbnz E18NuNN%d\n", label); }

/* ---- Equality with a constant ---- */

/* Forms 2-4 read the bytes in order through one pass. */
static void cmp_equalPointerBytes(Node *node, uint32_t match, char V, uint32_t n, CmpForm form, uint64_t bits,
                                  int floatZero, int exit) {
  // Set once W holds the result of an earlier byte. From then on a step must either leave through
  // bnz before it overwrites W, or OR its byte into W.
  int written = 0;
  for (uint32_t k = 0; k < n; k++) {
    unsigned b = cmp_byte(bits, k);
    if (b == 1 || b == 255) {
      const char *op = b == 1 ? "decf" : "incf";
      if (written) cmp_bnz(node, match, exit);
      // Decrementing 1 or incrementing 255 gives zero, so the byte is tested without first loading
      // the constant into W.
      if (form == CMP_INDIRECT) CMP_TEXT("%s postinc~G%c,w\n", op, V);
      else if (form == CMP_PROGMEM) CMP_TEXT("tblrd *+\n%s tablat,w\n", op);
      else CMP_TEXT("movlw %c+%u\n%s plusw~G%c,w\n", V, k, op, V);
    } else if (b == 0 && floatZero && k == n - 1) {
      /* Only the sign bit of the top byte is ignored. */
      if (form == CMP_STACK) {
        // The offset for plusw has to go into W, which would lose the earlier result, so the exit
        // comes first.
        if (written) cmp_bnz(node, match, exit);
        CMP_TEXT("movlw %c+%u\nmovf plusw~G%c,w\n", V, k, V);
        CMP_TEXT("\tandlw 07fh\n");
      } else {
        // Masking needs W as well, so the result so far is parked in XN and OR-ed back after the
        // andlw. This form needs no exit here.
        if (written) CMP_TEXT("E3Nmovwf (XN)E4N\n");
        if (form == CMP_INDIRECT) CMP_TEXT("movf postinc~G%c,w\n", V);
        else CMP_TEXT("tblrd *+\nmovf tablat,w\n");
        CMP_TEXT("\tandlw 07fh\n");
        if (written) CMP_TEXT("E3Niorwf (XN)E4N,w\n");
      }
    } else if (b == 0) {
      // The OR keeps W nonzero if an earlier byte differed, so no exit is needed. For 0005h the
      // low byte is XOR-ed with 5 and the high byte is then OR-ed in.
      if (form == CMP_INDIRECT) CMP_TEXT(written ? "iorwf postinc~G%c,w\n" : "movf postinc~G%c,w\n", V);
      else if (form == CMP_PROGMEM) CMP_TEXT(written ? "tblrd *+\niorwf tablat,w\n" : "tblrd *+\nmovf tablat,w\n");
      else {
        if (written) cmp_bnz(node, match, exit);
        CMP_TEXT("movlw %c+%u\nmovf plusw~G%c,w\n", V, k, V);
      }
    } else {
      if (written) cmp_bnz(node, match, exit);
      if (form == CMP_INDIRECT) CMP_TEXT("movlw %u\nxorwf postinc~G%c,w\n", b, V);
      else if (form == CMP_PROGMEM) CMP_TEXT("tblrd *+\nmovlw %u\nxorwf tablat,w\n", b);
      else {
        /* W is needed for the offset: the byte goes through the temporary. */
        CMP_TEXT("movlw %c+%u\nmovff plusw~G%c,X%c\n", V, k, V, V);
        CMP_TEXT("movlw %u\nE3%cxorwf (X%c)E4%c,w\n", b, V, V, V);
      }
    }
    written = 1;
  }
}

void emitEqualConst(Node *node, uint32_t match, int constRight, uint32_t n, CmpForm form) {
  Node *cn = constRight ? node->t_right : node->t_left;
  DB_ASSERT(cn != nullptr && (cn->t_op == O_CONST || cn->t_op == O_FCONST));
  if (cn == nullptr) return;
  // The letter of the variable's side, which the templates paste into operand names and suffixes.
  char V = constRight ? 'L' : 'R';
  // A mismatch makes != true and == false, so early exits go to label 1 or label 0 accordingly.
  int ne = node->t_op == O_NE, exit = ne ? 1 : 0;
  int floatZero = cn->t_op == O_FCONST && cn->t_fval == 0.0 && !cmp_negZero();
  uint64_t bits = cn->t_op == O_FCONST ? fltConstBits(n, cmp_negZero(), cn->t_fval) : (uint64_t)cn->t_val;
  bits = cmp_mask(bits, n);
  if (form == CMP_UNKNOWN) {
    cmp_unknownForm();
  } else if (n == 1 && ne && bits == 0) {
    /* A single test-and-skip; the row's template goes on. */
    if (form == CMP_DIRECT) CMP_TEXT("E1%ctstfsz (%c)E2%c\n", V, V, V);
    else if (form == CMP_STACK) CMP_TEXT("movlw %c\ntstfsz plusw~G%c\n", V, V);
    else if (form == CMP_INDIRECT) CMP_TEXT("tstfsz indf~G%c\n", V);
    else CMP_TEXT("tblrd *\ntstfsz tablat\n");
    return;
  } else if (form == CMP_DIRECT) {
    /* Pass 1: the bytes that are not zero, and the masked top byte of 0.0. */
    uint8_t done[8] = {0};
    int written = 0;
    for (uint32_t k = 0; k < n && k < 8; k++) {
      unsigned b = cmp_byte(bits, k);
      // The masked top byte of 0.0 belongs to this pass although its constant byte is zero: andwf
      // replaces W, so it cannot be OR-ed in later.
      if (b == 0 && !(floatZero && k == n - 1)) continue;
      if (written) cmp_bnz(node, match, exit);
      if (b == 0) CMP_TEXT("\tmovlw 07fh\nE1%candwf (~%u/%u%c)E2%c,w\n", V, k, n, V, V);
      else if (b == 1 || b == 255) CMP_TEXT("\tE1%c%s (~%u/%u%c)E2%c,w\n", V, b == 1 ? "decf" : "incf", k, n, V, V);
      else CMP_TEXT("\tmovlw %u\nE1%cxorwf (~%u/%u%c)E2%c,w\n", b, V, k, n, V, V);
      done[k] = 1;
      written = 1;
    }
    /* Pass 2: the zero bytes OR-ed into W, which holds the last difference. */
    for (uint32_t k = 0; k < n && k < 8; k++) {
      // For 00050001h, pass 1 tests byte 0 with decf and, after a bnz, byte 2 with xorwf; this
      // pass then ORs in bytes 1 and 3. A direct operand can be read in any order, which is what
      // permits two passes.
      if (done[k]) continue;
      CMP_TEXT(written ? "E1%ciorwf (~%u/%u%c)E2%c,w\n" : "E1%cmovf (~%u/%u%c)E2%c,w\n", V, k, n, V, V);
      written = 1;
    }
  } else {
    cmp_equalPointerBytes(node, match, V, n, form, bits, floatZero, exit);
  }
  cmp_end(node, match, ne ? "s status,2" : "c status,2");
}

/* ---- Relations with a constant ---- */

void emitRelConst(Node *node, uint32_t match, uint32_t n, CmpForm form) {
  Node *l = node->t_left, *r = node->t_right;
  DB_ASSERT(l != nullptr && r != nullptr);
  if (l == nullptr || r == nullptr) return;
  // 1 for <, 0 for >=. The jumps below work out their labels from it: where the operand is known
  // to be less the label is t, otherwise its opposite.
  int t = node->t_op == O_LT;
  int isSigned = typeArith(l->t_type) == 1;
  uint64_t c = 0;
  if (r->t_op == O_CONST) {
    c = (uint64_t)r->t_val;
  } else if (r->t_op == O_FCONST) {
    c = fltConstBits(n, 0, r->t_fval);  /* -0.0 orders as 0.0 */
    isSigned = 1;
  } else {
    // No constant value is available here, so c stays 0 and the operand is compared with zero.
    DB_ASSERT(treeIsZeroConst(r) || typeArith(r->t_type) == 3);
    if (typeArith(r->t_type) == 3) isSigned = 1;
  }
  c = cmp_mask(c, n);
  if (form == CMP_UNKNOWN) {
    cmp_unknownForm();
    cmp_end(node, match, t ? "s status,0" : "c status,0");
    return;
  }
  if (n == 1 && c != 0) {
    if (!isSigned) {
      const char *skip = t ? "gt" : "lt";
      if (form == CMP_STACK) CMP_TEXT("\tmovlw L\nmovff plusw1,XL\n");
      // For < the code skips when the operand is greater than R-1. With R = 5, W is 4: an operand
      // of 5 skips to the false jump and 4 takes the true one. R-1 cannot wrap, because c is not 0
      // here.
      CMP_TEXT("\tmovlw R-%u\n", t ? 1u : 0u);
      if (form == CMP_DIRECT) CMP_TEXT("\tE1Lcpfs%s (L)E2L\n", skip);
      else if (form == CMP_STACK) CMP_TEXT("\tE3Lcpfs%s (XL)E4L\n", skip);
      else if (form == CMP_INDIRECT) CMP_TEXT("\tE1Lcpfs%s indf~GL\n", skip);
      else if (form == CMP_PROGMEM) CMP_TEXT("\ttblrd *\nE99Ncpfs%s tablat\n", skip);
      CMP_TEXT("\tgoto E18NuNN1\ngoto E18NuNN0\n");
      return;
    }
    if (c == 0x80) {
      /* Against -128 the outcome is fixed: adding -(80h^80h) = 0 would
      ** never set the carry. */
      cmp_goto(node, match, t ? 0 : 1);
      return;
    }
    if (form == CMP_DIRECT) CMP_TEXT("\tE1Lmovf (L)E2L,w\n");
    else if (form == CMP_STACK) CMP_TEXT("\tmovlw L\nmovf plusw1,w\n");
    else if (form == CMP_INDIRECT) CMP_TEXT("\tmovf indf~GL,w\n");
    else if (form == CMP_PROGMEM) CMP_TEXT("\ttblrd *\nE99Nmovf tablat,w\n");
    CMP_TEXT("\txorlw 80h\n");
    // With both sign bits flipped, signed order becomes unsigned order, and the addition carries
    // exactly when the operand >= R. For R = 5 it adds 7Bh: -1 becomes 7Fh and gives FAh without
    // carry, while 7 becomes 87h and carries.
    CMP_TEXT("\taddlw -(80h^R)\n");
    cmp_end(node, match, t ? "s status,0" : "c status,0");
    return;
  }
  // 1 when the constant's sign bit is clear, and for every unsigned comparison. It selects which
  // operand sign settles the result at once.
  int p = isSigned ? !((c >> (8 * n - 1)) & 1) : 1;
  if (form == CMP_PROGMEM) {
    // A nonzero constant of one byte has already returned, so c is 0 here and the sign bit alone
    // gives the answer.
    if (isSigned && n == 1) {
      CMP_TEXT("tblrd *\nE99Nbtfs%c tablat,7\n", p ? 'c' : 's');
      cmp_goto(node, match, p == t);
      cmp_goto(node, match, p ^ t);
      return;
    }
    // The differences are written back to the table latch. Neither tblrd nor movlw changes the
    // carry, so the borrow passes from one byte to the next.
    for (uint32_t k = 0; k < n; k++) {
      const char *borrow = k ? "b" : "";
      if (isSigned && k == n - 1)
        CMP_TEXT("\ttblrd *+\nE99Nmovlw 080h\nxorwf tablat\nmovlw %u^080h\nsubwf%s tablat,f\n", cmp_byte(c, k), borrow);
      else
        CMP_TEXT("\ttblrd *+\nE99Nmovlw %u\nsubwf%s tablat,f\n", cmp_byte(c, k), borrow);
    }
    cmp_end(node, match, t ? "s status,0" : "c status,0");
    return;
  }
  if (isSigned) {
    /* Differing signs decide on the sign bit of the top byte. */
    char test = p ? 'c' : 's';
    if (form == CMP_STACK) CMP_TEXT("movlw L+%u\nbtfs%c plusw1,7\n", n - 1, test);
    else if (form == CMP_INDIRECT) CMP_TEXT("movlw %u\nbtfs%c plusw~GL,7\n", n - 1, test);
    else if (form == CMP_DIRECT) CMP_TEXT("E1Lbtfs%c (~%u/%uL)E2L,7\n", test, n - 1, n);
    // Reached when the signs differ. Against a constant with a clear sign bit the operand is
    // negative, hence less: label 1 for <, label 0 for >=. Past this jump the signs agree and the
    // bytes can be compared as unsigned.
    cmp_goto(node, match, p == t);
    if (c == 0) {
      cmp_goto(node, match, p ^ t);
      return;
    }
  } else if (c == 0) {
    // No unsigned value is below zero, so < goes straight to label 0 and >= to label 1.
    cmp_goto(node, match, p ^ t);
    return;
  }
  /* Top bytes the constant has zero: any bits there decide at once. */
  int above = t ? 0 : 1;
  uint32_t k = n;
  int run = 0;
  // Stops before k reaches 0, because both branches above have returned for c == 0. That also
  // keeps k - 1 below from wrapping.
  while (k > 0 && cmp_byte(c, k - 1) == 0) {
    k--;
    if (form == CMP_STACK) CMP_TEXT("\tmovlw L+%u\nmovf plusw1,w\n", k);
    else if (form == CMP_INDIRECT) CMP_TEXT("\tmovlw %u\nmovf plusw~GL,w\n", k);
    else if (form == CMP_DIRECT) CMP_TEXT(run ? "\tE1Liorwf (~%u/%uL)E2L,w\n" : "\tE1Lmovf (~%u/%uL)E2L,w\n", k, n);
    if (form != CMP_DIRECT) cmp_bnz(node, match, above);
    run = 1;
  }
  // The direct form has OR-ed all its high bytes into W and needs just this one exit; the other
  // forms leave after each byte.
  if (run && form == CMP_DIRECT) cmp_bnz(node, match, above);
  uint32_t t0 = k - 1;  /* the highest byte the constant has not zero */
  int volatileOperand = (typeQuals(l->t_type) & Q_VOLATILE) != 0;
  int first = 1;
  for (k = 0; k <= t0; k++) {
    unsigned b = cmp_byte(c, k);
    // Subtracting a low zero byte cannot borrow, so it is left out: for 0300h the subtraction
    // starts at byte 1. The indirect form still has to step its FSR past the byte. A volatile
    // operand has every such byte read by a real subtraction.
    if (first && b == 0 && !volatileOperand) {
      if (form == CMP_INDIRECT) CMP_TEXT("\tmovf postinc~GL,f\n");
      continue;
    }
    // decf carries exactly when the byte is >= 1 and incf when it is 255, the same carry a
    // subtraction would give. Both ignore an incoming borrow, so they can stand only for the first
    // byte.
    if (first && (b == 1 || b == 255)) {
      const char *op = b == 1 ? "decf" : "incf";
      if (form == CMP_STACK) CMP_TEXT("\tmovlw L+%u\n%s plusw1,w\n", k, op);
      else if (form == CMP_INDIRECT) CMP_TEXT("\t%s postinc~GL,w\n", op);
      else if (form == CMP_DIRECT) CMP_TEXT("\tE1L%s (~%u/%uL)E2L,w\n", op, k, n);
    } else {
      const char *borrow = first ? "" : "b";
      if (form == CMP_STACK) {
        // W is needed first for the offset and then for the constant, so the operand byte goes
        // through XL. movlw and movff leave the carry alone, so the borrow from the byte below
        // survives.
        CMP_TEXT("\tmovlw L+%u\nmovff plusw1,XL\n", k);
        CMP_TEXT("\tmovlw %u\n", b);
        CMP_TEXT("\tE3Lsubwf%s (XL)E4L\n", borrow);
      } else if (form == CMP_INDIRECT) {
        CMP_TEXT("\tmovlw %u\n", b);
        CMP_TEXT("\tsubwf%s postinc~GL,w\n", borrow);
      } else if (form == CMP_DIRECT) {
        CMP_TEXT("\tmovlw %u\n", b);
        CMP_TEXT("\tE1Lsubwf%s (~%u/%uL)E2L,w\n", borrow, k, n);
      }
    }
    first = 0;
  }
  cmp_end(node, match, t ? "s status,0" : "c status,0");
}

/* ---- Equality with an address ---- */

void emitEqualAddr(Node *node, uint32_t match) {
  Node *r = node->t_right;
  // The side is chosen by the right operand's operator alone; when it is none of these, the left
  // operand is taken as the address. A names the address side in the templates and V the variable
  // side.
  int rightIsAddr = r != nullptr && (r->t_op == O_ADDR || r->t_op == O_PLUS || r->t_op == O_MINUS || r->t_op == O_CONV);
  char A = rightIsAddr ? 'R' : 'L', V = rightIsAddr ? 'L' : 'R';
  Node *v = rightIsAddr ? node->t_left : r;
  CmpForm form = cmp_operandForm(v);
  uint32_t n = v != nullptr ? nodeSize(v) : 0;
  int ne = node->t_op == O_NE;
  if (form == CMP_UNKNOWN) cmp_unknownForm();
  for (uint32_t k = 0; k < n && form != CMP_UNKNOWN; k++) {
    if (k) cmp_bnz(node, match, ne);
    if (form == CMP_DIRECT) {
      // Each address byte is loaded as an immediate into W and XOR-ed with the matching byte of
      // the variable, so W is zero exactly when they agree.
      CMP_TEXT("\tmovlw (~%u/%u%c)\nE1%cxorwf (~%u/%u%c)E2%c,w\n", k, n, A, V, k, n, V, V);
    } else if (form == CMP_STACK) {
      CMP_TEXT("movlw %c+%u\nmovff plusw~G%c,X%c\n", V, k, V, V);
      CMP_TEXT("movlw (~%u/%u%c)\nE3%cxorwf (X%c)E4%c,w\n", k, n, A, V, V, V);
    } else if (form == CMP_INDIRECT) {
      CMP_TEXT("movlw (~%u/%u%c)\nxorwf postinc~G%c,w\n", k, n, A, V);
    } else {
      CMP_TEXT("tblrd *+\nmovlw (~%u/%u%c)\nxorwf tablat,w\n", k, n, A);
    }
  }
  cmp_end(node, match, ne ? "s status,2" : "c status,2");
}

/* ---- Two variable operands ---- */

void emitEqualVar(Node *node, uint32_t match) {
  uint32_t n = ptrCompareSize(node);
  CmpForm lf = cmp_operandForm(node->t_left), rf = cmp_operandForm(node->t_right);
  int ne = node->t_op == O_NE;
  if (n > 0 && (lf == CMP_UNKNOWN || rf == CMP_UNKNOWN)) cmp_unknownForm();
  for (uint32_t k = 0; k < n; k++) {
    if (k) cmp_bnz(node, match, ne);
    // A stack operand on the left takes W for its offset, so it is loaded before the right byte is
    // touched. When both are on the stack, both need W, and the left byte waits in XL.
    if (lf == CMP_STACK) {
      if (rf == CMP_DIRECT) {
        CMP_TEXT("movlw L+%u\nE1Lmovf plusw~GL,w\n", k);
        CMP_TEXT("E1Rxorwf (~%u/%uR)E2R,w\n", k, n);
      } else if (rf == CMP_STACK) {
        CMP_TEXT("movlw L+%u\nmovff plusw~GL,XL\n", k);
        CMP_TEXT("movlw R+%u\nmovf plusw~GR,w\n", k);
        CMP_TEXT("E3Lxorwf (XL)E4L,w\n");
      } else if (rf == CMP_INDIRECT) {
        CMP_TEXT("movlw L+%u\nE1Lmovf plusw~GL,w\n", k);
        CMP_TEXT("xorwf postinc~GR,w\n");
      } else if (rf == CMP_PROGMEM) {
        CMP_TEXT("movlw L+%u\nE1Lmovf plusw~GL,w\n", k);
        CMP_TEXT("tblrd *+\nE99Nxorwf tablat,w\n");
      }
      continue;
    }
    if (lf == CMP_PROGMEM && rf == CMP_PROGMEM) continue;  /* one table latch: nothing to pair */
    /* The right byte into W, exclusive-or with the left byte. */
    if (rf == CMP_DIRECT) CMP_TEXT("E1Rmovf (~%u/%uR)E2R,w\n", k, n);
    else if (rf == CMP_STACK) CMP_TEXT("movlw R+%u\nE1Lmovf plusw~GR,w\n", k);
    else if (rf == CMP_INDIRECT) CMP_TEXT("movf postinc~GR,w\n");
    else if (rf == CMP_PROGMEM) CMP_TEXT("tblrd *+\nE99Nmovf tablat,w\n");
    if (lf == CMP_DIRECT) CMP_TEXT("E1Lxorwf (~%u/%uL)E2L,w\n", k, n);
    else if (lf == CMP_INDIRECT) CMP_TEXT("xorwf postinc~GL,w\n");
    else if (lf == CMP_PROGMEM) CMP_TEXT("tblrd *+\nE99Nxorwf tablat,w\n");
  }
  cmp_end(node, match, ne ? "s status,2" : "c status,2");
}

/* The right operand's byte k into W, its sign bit flipped when flip. */
static void cmp_loadRight(Node *node, uint32_t match, CmpForm rf, uint32_t k, uint32_t n) {
  // None of these loads changes the carry, so emitRelVar can call this in the middle of a borrow
  // chain. The indirect and table forms also step to the next byte, so bytes must be asked for in
  // rising order.
  if (rf == CMP_DIRECT) CMP_TEXT("\tE1Rmovf (~%u/%uR)E2R,w\n", k, n);
  else if (rf == CMP_STACK) CMP_TEXT("\tmovlw R+%u\nmovf plusw1,w\n", k);
  else if (rf == CMP_INDIRECT) CMP_TEXT("\tmovf postinc~GR,w\n");
  else if (rf == CMP_PROGMEM) CMP_TEXT("\ttblrd *+\nE99Nmovf tablat,w\n");
}

void emitRelVar(Node *node, uint32_t match) {
  Node *l = node->t_left, *r = node->t_right;
  // A constant on the right belongs to emitRelConst.
  DB_ASSERT(r != nullptr && r->t_op != O_CONST);
  if (l == nullptr || r == nullptr) return;
  uint32_t n = nodeSize(l);
  int t = node->t_op == O_LT, isSigned = typeArith(l->t_type) == 1;
  CmpForm lf = cmp_operandForm(l), rf = cmp_operandForm(r);
  if (n > 0 && (lf == CMP_UNKNOWN || rf == CMP_UNKNOWN)) cmp_unknownForm();
  // The number of low bytes subtracted as they are. A signed comparison holds back its top byte
  // for the sign flip below.
  uint32_t plain = isSigned && n > 0 ? n - 1 : n;
  for (uint32_t k = 0; k < plain; k++) {
    const char *borrow = k ? "b" : "";
    // Saved before the right byte is loaded, since that load takes W.
    if (lf == CMP_STACK) CMP_TEXT("\tmovlw L+%u\nmovff plusw1,XL\n", k);
    cmp_loadRight(node, match, rf, k, n);
    if (lf == CMP_DIRECT) CMP_TEXT("\tE1Lsubwf%s (~%u/%uL)E2L,w\n", borrow, k, n);
    else if (lf == CMP_STACK) CMP_TEXT("\tE3Lsubwf%s (XL)E4L,w\n", borrow);
    else if (lf == CMP_INDIRECT) CMP_TEXT("\tsubwf%s postinc~GL,w\n", borrow);
    else if (lf == CMP_PROGMEM) CMP_TEXT("\ttblrd *+\nE99Nsubwf%s tablat,w\n", borrow);
  }
  if (isSigned && n > 0) {
    /* The top bytes with their sign bits flipped compare as unsigned. */
    uint32_t k = n - 1;
    // With a single byte there is no lower subtraction to borrow from, so plain subwf is used.
    const char *borrow = n > 1 ? "b" : "";
    if (lf == CMP_DIRECT) CMP_TEXT("\tE1Lmovf (~%u/%uL)E2L,w\nxorlw 80h\nE3Nmovwf (XN)E4N\n", k, n);
    else if (lf == CMP_STACK) CMP_TEXT("\tmovlw L+%u\nmovf plusw1,w\nxorlw 80h\nE3Nmovwf (XN)E4N\n", k);
    else if (lf == CMP_INDIRECT) CMP_TEXT("\tmovf postinc~GL,w\nxorlw 80h\nE3Nmovwf (XN)E4N\n");
    else if (lf == CMP_PROGMEM) CMP_TEXT("\ttblrd *+\nE99Nmovf tablat,w\nxorlw 80h\nE3Nmovwf (XN)E4N\n");
    if (rf != CMP_UNKNOWN) {
      cmp_loadRight(node, match, rf, k, n);
      // xorlw keeps the carry, so the borrow from the lower bytes still counts. For -1 < 1 in one
      // byte, 7Fh - 81h borrows, the carry is clear and < is true.
      CMP_TEXT("\txorlw 80h\nE3Nsubwf%s (XN)E4N,w\n", borrow);
    }
  }
  cmp_end(node, match, t ? "s status,0" : "c status,0");
}

/* ---- Entries of the extraspecials ---- */

void cmp_equalConstOf(Node *node, uint32_t match) {
  Node *r = node->t_right;
  int constRight = r != nullptr && (r->t_op == O_CONST || r->t_op == O_FCONST);
  // Size and access form come from the variable side, so the constant is cut to the variable's
  // width, not to its own.
  Node *v = constRight ? node->t_left : r;
  if (v == nullptr) return;
  emitEqualConst(node, match, constRight, nodeSize(v), cmp_operandForm(v));
}

void cmp_relConstOf(Node *node, uint32_t match) {
  if (node->t_left == nullptr) return;
  emitRelConst(node, match, nodeSize(node->t_left), cmp_operandForm(node->t_left));
}
