/*
** codeptr: pointer moves, byte shifts, constant loads and stack rotations.
**
** A 3-byte pointer addresses program memory and RAM alike; a RAM address
** carries 0x20 in its top byte.  Widening therefore fills the upper bytes
** from what the source may point at (its class): a copied byte, a zero, a
** fixed value (0x20, the upper bytes of __smallconst or __mediumconst), or
** a value decided at run time where only the source's value tells RAM from
** program memory.
*/
#include "codeptr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "cgen.h"
#include "cgseq.h"
#include "lex.h"
#include "main.h"
#include "ptrflags.h"
#include "ptrsize.h"
#include "ptrset.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

/* ---- Pointer classes ---- */

static int pm_has(PointNode *p, uint32_t id) { return p != nullptr && ptr_hasFlag(p, id); }
static int pm_hasBank(PointNode *p) { return p != nullptr && ptr_hasAnyBank(p); }
static int pm_noFlags(PointNode *p) { return p == nullptr || ptr_flagCount(p) == 0; }
static int pm_onlyNull(PointNode *p) { return p != nullptr && ptr_hasOnlyFlag(p, PTRF_NULL); }
static int pm_ramReach(PointNode *p) { return pm_hasBank(p) || pm_has(p, PTRF_ACCESS) || pm_has(p, PTRF_ANYBANK); }

static int pm_isFuncType(Type *t) { return t != nullptr && typeIs(t, T_PTR) && typeIs(typeSub(t), T_FTN); }

int ptr_isFuncPointerNode(Node *v) {
  if (v == nullptr || v->t_type == nullptr) return 0;
  if (pm_isFuncType(v->t_type)) return 1;
  PointNode *p = v->t_point;
  if (p == nullptr) return 0;
  if (p->p_sym != nullptr && pm_isFuncType(p->p_sym->s_type)) return 1;
  if (pm_has(p, PTRF_FUNC)) return 1;
  if (!ptr_typeTest(v->t_type) || p->p_targets == nullptr) return 0;
  Vector *targets = ptrset_vector(p->p_targets);
  int found = 0;
  for (uint32_t i = 0; i < vec_size(targets) && !found; i++) {
    Symbol *s = ((PointNode *)vec_elementAt(targets, i))->p_sym;
    found = s != nullptr && s->s_type != nullptr && typeIs(s->s_type, T_FTN);
  }
  vec_destroy(targets);
  return found;
}

/* Points into small constants or program memory only: no RAM reach, CODEM,
** nothing on the stack, in sections, warned or far. */
static int pm_smallRom(PointNode *p) {
  return !pm_ramReach(p) && pm_has(p, PTRF_CODEM) &&
         !ptr_hasAnyFlag(p, PTRF_INSTRINVAR, PTRF_STACKVAR, PTRF_SECCONST, PTRF_WARNED, PTRF_FAR, 0);
}

uint32_t ptrClassOf(Node *v) {
  if (v == nullptr || v->t_type == nullptr) return PC_OTHER;
  /* A string literal's address (typed as its number) names its label in
  ** program memory: every byte is the label's own. */
  if (v->t_op == O_STRREF) return PC_ROM3;
  uint32_t n = nodeSize(v);
  int isPtr = typeIs(v->t_type, T_PTR);
  PointNode *p = v->t_point;
  /* A variable carrying its own address's node one level up: the
  ** variable's node, as the predicates take it. */
  if (v->t_op == O_ID && v->t_sym != nullptr && v->t_plevel == 1 && p != nullptr && p == v->t_sym->s_pointfinal &&
      p->p_deref != nullptr)
    p = p->p_deref;
  if (isPtr && ptr_isFuncPointerNode(v) && (n == 2 || n == 3)) return n == 2 ? PC_FUNC2 : PC_FUNC3;
  if (isPtr && p != nullptr && (pm_noFlags(p) || pm_onlyNull(p)) && (n == 2 || n == 3))
    return n == 2 ? PC_NULL2 : PC_NULL3;
  if (isPtr && n == 1 && p != nullptr && ptr_flagsExactly(p, PTRF_NULL, 0, ptrflags_bankId(0), 0)) return PC_BANK0;
  if (isPtr && n == 1 && p != nullptr && pm_smallRom(p)) return PC_SMALLCONST;
  if (isPtr && n == 2 && !pm_has(p, PTRF_CODEM) && !pm_has(p, PTRF_FAR)) return PC_RAM2;
  if (isPtr && n == 2 && p != nullptr && pm_smallRom(p)) return PC_ROM2;
  if (isPtr && n == 2 && pm_has(p, PTRF_CODEM) && pm_ramReach(p)) return PC_MIXED2;
  if (isPtr && n == 3 && !pm_ramReach(p) &&
      (pm_has(p, PTRF_CODEM) || pm_has(p, PTRF_ABSCONST) || pm_has(p, PTRF_SECCONST)))
    return PC_ROM3;
  if (isPtr && n == 3 &&
      (pm_noFlags(p) || pm_onlyNull(p) ||
       ((pm_has(p, PTRF_CODEM) || pm_has(p, PTRF_FAR) || pm_has(p, PTRF_ABSCONST) || pm_has(p, PTRF_SECCONST)) &&
        pm_ramReach(p))))
    return PC_ANY3;
  uint32_t arith = typeArith(v->t_type);
  if (!isPtr && (arith == 1 || arith == 2) && n >= 1 && n <= 3) return PC_INT1 + (n - 1);
  return PC_OTHER;
}

/* Classes whose byte 1 and byte 2 are the source's own. */
static int pm_copies3(uint32_t c) {
  return c == PC_NULL3 || c == PC_ROM3 || c == PC_ANY3 || c == PC_FUNC3 || c == PC_INT3;
}
/* Classes whose byte 1 is the source's and whose byte 2 the class decides. */
static int pm_copies2(uint32_t c) {
  return c == PC_NULL2 || c == PC_RAM2 || c == PC_ROM2 || c == PC_MIXED2 || c == PC_FUNC2 || c == PC_INT2;
}

static Node *pm_stripConv(Node *n) {
  while (n != nullptr && n->t_op == O_CONV && n->t_left != nullptr) n = n->t_left;
  return n;
}

/* In a reentrant function, a source its last match holds in a register. */
static int pm_inRegister(Node *s) {
  Symbol *f = gLex.curFunc;
  return f != nullptr && (f->s_track & ST_REENTRANT) && s != nullptr && s->t_nmatch != 0 && s->t_ret[s->t_nmatch - 1] != 0;
}

/* ---- Pointer assignment and initialisation ---- */

static void pm_initBytes(Node *node, uint32_t match, uint32_t n, uint32_t c) {
  const char *b1 = nullptr, *b2 = nullptr;
  if (pm_copies2(c) || pm_copies3(c)) b1 = "high(L)\n";
  else if (c == PC_BANK0 || c == PC_INT1) b1 = "0\n";
  else if (c == PC_SMALLCONST) b1 = "high(__smallconst)\n";
  if (c == PC_NULL2 || c == PC_INT1 || c == PC_INT2) b2 = "0\n";
  else if (pm_copies3(c)) b2 = "low highword(L)\n";
  else if (c == PC_BANK0 || c == PC_RAM2) b2 = "0x20\n";
  else if (c == PC_SMALLCONST) b2 = "low highword(__smallconst)\n";
  else if (c == PC_ROM2) b2 = "low highword(__mediumconst)\n";
  const char *bytes[3] = {"low(L)\n", b1, b2};
  for (uint32_t k = 0; k < n; k++) {
    const char *t = k < 3 && bytes[k] != nullptr ? bytes[k] : "0\n";
    seq_print("\tdb\t");
    /* The line's tab is printed: a space in the text stays a space. */
    gExpand.tabDone = 1;
    seq_expand(node, match, "%s", t);
  }
}

void emitPtrAssign(Node *node, uint32_t match, int constant) {
  DB_ASSERT(node->t_op == O_ASSIGN || node->t_op == O_INITOP);
  int init = node->t_op == O_INITOP;
  Node *d = init ? node : node->t_left;
  Node *s = pm_stripConv(init ? node->t_left : node->t_right);
  if (d == nullptr || s == nullptr) return;
  DB_ASSERT(typeIs(d->t_type, T_PTR));
  uint32_t n = nodeSize(d), sn = nodeSize(s), c = ptrClassOf(s);
  if (init) {
    pm_initBytes(node, match, n, c);
    return;
  }
  int reg = !constant && pm_inRegister(s);
  if (constant) seq_expand(node, match, "\tmovlw low(R)\nE1Lmovwf (L)E2L\n");
  else if (reg) seq_expand(node, match, "\tmovff G%sR,~0/%uL\n", sn >= 2 ? "0" : "", n);
  else seq_expand(node, match, "\tmovff ~0/%uR,~0/%uL\n", sn, n);
  if (n >= 2) {
    if (pm_copies2(c) || pm_copies3(c)) {
      if (constant) seq_expand(node, match, "\tmovlw high(R)\nE1Lmovwf (~1/%uL)E2L\n", n);
      else if (reg) seq_expand(node, match, "\tmovff G1R,~1/%uL\n", n);
      else seq_expand(node, match, "\tmovff ~1/%uR,~1/%uL\n", pm_copies3(c) ? 3u : 2u, n);
    } else if (c == PC_BANK0 || c == PC_INT1) {
      seq_expand(node, match, "\tE1Lclrf (~1/%uL)E2L\n", n);
    } else if (c == PC_SMALLCONST) {
      seq_expand(node, match, "\tE1Lmovf (~0/%uL)E2L,w\nbtfss status,2\nmovlw high(__smallconst)\nmovwf (~1/%uL)E2L\n",
                n, n);
    }
  }
  if (n != 3) return;
  switch (c) {
  case PC_NULL2: case PC_INT1: case PC_INT2: seq_expand(node, match, "\tE1Lclrf (~2/3L)E2L\n"); break;
  case PC_NULL3: case PC_ROM3: case PC_ANY3: case PC_FUNC3: case PC_INT3:
    if (constant) seq_expand(node, match, "\tmovlw low highword(R)\nE1Lmovwf (~2/3L)E2L\n");
    else seq_expand(node, match, "\tmovff ~2/3R,~2/3L\n");
    break;
  case PC_BANK0:
    seq_expand(node, match, "\tE1Lmovf (~0/3L)E2L,w\nbtfss status,2\nmovlw 020h\nmovwf (~2/3L)E2L\n");
    break;
  case PC_SMALLCONST:
    seq_expand(node, match,
              "\tE1Lmovf (~1/3L)E2L,w\nbtfss status,2\nmovlw low highword(__smallconst)\nmovwf (~2/3L)E2L\n");
    break;
  case PC_RAM2:
    seq_expand(node, match, "\tE1Lmovf (~0/3L)E2L,w\niorwf (~1/3L)E2L,w\nbtfss status,2\nmovlw 020h\nmovwf (~2/3L)E2L\n");
    break;
  case PC_ROM2:
    seq_expand(node, match,
              "\tE1Lmovf (~0/3L)E2L,w\niorwf (~1/3L)E2L,w\nbtfss status,2\nmovlw low highword(__mediumconst)\n"
              "movwf (~2/3L)E2L\n");
    break;
  case PC_MIXED2:
    /* RAM or program memory by the value: zero stays 0, a byte 1 at or
    ** below the top page of RAM is a RAM address. */
    DB_ASSERT(!constant);
    seq_expand(node, match, "\tE1Lclrf (~2/3L)E2L\n");
    seq_expand(node, match, "\tmovf (~0/3L)E2L,w\niorwf (~1/3L)E2L,w\n");
    seq_expand(node, match, "\tbtfsc status,2\n");
    seq_expand(node, match, "\tgoto E18NuNN1\n");
    seq_expand(node, match, "\tmovlw high __ramtop-1\n");
    seq_expand(node, match, reg ? "\tE1Rcpfsgt (G1R)E2R\n" : "\tE1Rcpfsgt (~1/2R)E2R\n");
    seq_expand(node, match, "\tgoto E18NuNN11\n");
    seq_expand(node, match, "\tgoto E18NuNN1\n");
    seq_expand(node, match, "\bE18NuNN11:\n");
    seq_expand(node, match, "\tE34Lbsf (~2/3L)E2L,5\n");
    seq_expand(node, match, "\bE18NuNN1:");
    break;
  default: break;  /* classes 0 and 10 leave byte 2 alone */
  }
}

/* ---- Pointer stores through the stack ---- */

void emitPtrStore(Node *node, uint32_t match, int constant) {
  DB_ASSERT(node->t_op == O_ASSIGN || node->t_op == O_FORCE);
  int force = node->t_op == O_FORCE;
  Node *d = force ? node : node->t_left;
  Node *s = pm_stripConv(force ? node->t_left : node->t_right);
  if (d == nullptr || s == nullptr) return;
  uint32_t n = nodeSize(d), sn = nodeSize(s), c = ptrClassOf(s);
  if (n < 1 || n > 3) return;
  /* The source of `)` is stack-relative, never a constant. */
  int k = force ? 0 : constant;
  int reg = !force && !k && pm_inRegister(s);
  if (n == 3) {
    if (c == PC_NULL2 || c == PC_INT1 || c == PC_INT2) {
      seq_expand(node, match, force ? "clrf X2NE4N\n" : "\tmovlw L+2\nclrf plusw~GLE9N\n");
    } else if (c == PC_BANK0 || c == PC_RAM2 || c == PC_SMALLCONST || c == PC_ROM2) {
      if (c == PC_SMALLCONST) seq_expand(node, match, "\tmovlw low highword(__smallconst)\n");
      else if (c == PC_ROM2) seq_expand(node, match, "\tmovlw low highword(__mediumconst)\n");
      else seq_expand(node, match, "\tmovlw %xh\n", ptr_isFuncPointerNode(d) ? 0u : 0x20u);
      seq_expand(node, match, force ? "movwf X2NE4N\n" : "movwf XNE4N\nmovlw L+2\nmovff XN,plusw~GL\n");
    } else if (pm_copies3(c)) {
      if (k) seq_expand(node, match, "\tmovlw low highword(R)\nmovwf XNE4N\nmovlw L+2\nmovff XN,plusw~GL\n");
      else if (force) seq_expand(node, match, "\tmovlw L+2\nmovff plusw~GL,X2N\n");
      else if (reg) seq_expand(node, match, "\tmovlw L+2\nmovff G2R,plusw~GL\n");
      else seq_expand(node, match, "\tmovlw L+2\nmovff ~2/3R,plusw~GL\n");
    } else if (c == PC_MIXED2) {
      if (force) {
        seq_expand(node, match,
                  "clrf X2NE4N\nmovlw L+1\nmovff plusw~GL,X1N\nmovlw high __ramtop-1\ncpfsgt X1NE4N\ngoto E18uNN5\n"
                  "goto E18uNN6\n\bE18uNN5:\nbsf X2NE4N,5\n");
        seq_expand(node, match, "\bE18uNN6:\n");
      } else {
        /* Byte 1 of the destination is written after this: the test
        ** reads the source's byte 1. */
        seq_expand(node, match, "\tmovlw L+2\nclrf plusw~GLE9N\n");
        seq_expand(node, match, reg ? "movff G1R,XN\n" : "movff ~1/2R,XN\n");
        seq_expand(node, match,
                  "movlw high __ramtop-1\ncpfsgt XNE4N\ngoto E18uNN5\ngoto E18uNN6\n\bE18uNN5:\nmovlw L+2\n"
                  "bsf plusw~GLE9N,5\n\bE18uNN6:\n");
      }
    }
  }
  if (n >= 2) {
    if (c == PC_NULL2 || c == PC_BANK0 || c == PC_INT1) {
      seq_expand(node, match, force ? "\tclrf X1NE4N\n" : "\tmovlw L+1\nclrf plusw~GLE9N\n");
    } else if (c == PC_SMALLCONST) {
      seq_expand(node, match, "\tmovlw high(__smallconst)\n");
      seq_expand(node, match, force ? "movwf X1NE4N\n" : "movwf XNE4N\nmovlw L+1\nmovff XN,plusw~GL\n");
    } else if (c != PC_OTHER) {
      if (k) seq_expand(node, match, "\tmovlw high(R)\nmovwf XNE4N\nmovlw L+1\nmovff XN,plusw~GL\n");
      else if (force) seq_expand(node, match, "movlw L+1\nmovff plusw~GL,X1N\n");
      else if (reg) seq_expand(node, match, "\tmovlw L+1\nmovff G1R,plusw~GL\n");
      else if (sn == 3) seq_expand(node, match, "\tmovlw L+1\nmovff ~1/3R,plusw~GL\n");
      else {
        seq_expand(node, match, "\tmovlw L+1\n");
        seq_expand(node, match, "\tmovff ~1/%uR,plusw~GL\n", sn);
      }
    }
  }
  if (k) {
    seq_expand(node, match, "\tmovlw low(R)\nmovwf XNE4N\nmovlw L+0\nmovff XN,plusw~GL\n");
    return;
  }
  seq_expand(node, match, "\tmovlw L+0\n");
  if (reg) seq_expand(node, match, sn == 1 ? "movff GR,plusw~GL\n" : "movff G0R,plusw~GL\n");
  else if (force) seq_expand(node, match, n == 1 ? "movff plusw~GL,XN\n" : "movff plusw~GL,X0N\n");
  else seq_expand(node, match, sn == 2 ? "movff ~0/2R,plusw~GL\n" : "movff R,plusw~GL\n");
}

/* ---- Shifts of a byte by a constant ---- */

static void pm_shiftLine(Node *node, uint32_t match, const char *ins, const char *operand, const char *tail) {
  seq_print("\t%s\t", ins);
  seq_expand(node, match, "%s", operand);
  seq_print("%s\n", tail);
}

static void pm_mask(Node *node, uint32_t match, const char *operand, unsigned m) {
  seq_print("\tmovlw\t%u\n\tandwf\t", m);
  seq_expand(node, match, "%s", operand);
  seq_print("\n");
}

/* The bits shifted in from the top become copies of the old sign bit, which
** now sits at bit 7 - s. */
static void pm_signFill(Node *node, uint32_t match, const char *operand, unsigned s) {
  unsigned m = 0xFFu >> s;
  seq_print("\tmovlw\t%u\n\tandwf\t", m);
  seq_expand(node, match, "%s", operand);
  seq_print("\n\tmovlw\t%u\n\tbtfsc\t", (~m) & 0xFFu);
  seq_expand(node, match, "%s", operand);
  seq_print(",%u\n\tiorwf\t", 7 - s);
  seq_expand(node, match, "%s", operand);
  seq_print("\n");
}

void emitByteShift(Node *node, uint32_t match, const char *operand) {
  DB_ASSERT(node->t_op == O_ASSHL || node->t_op == O_ASSHR);
  if (node->t_right == nullptr || node->t_left == nullptr || suppress_output) return;
  unsigned s = (unsigned)((uint64_t)node->t_right->t_val % 8);
  int left = node->t_op == O_ASSHL;
  int arith = !left && typeArith(node->t_left->t_type) == 1;
  const char *X = operand;
  if (s == 0) return;
  if (s <= 3) {
    for (unsigned i = 0; i < s; i++) {
      if (arith) pm_shiftLine(node, match, "rlcf", X, ",w");
      else seq_print("\tbcf %s\n", "status,0");
      pm_shiftLine(node, match, left ? "rlcf" : "rrcf", X, "");
    }
    return;
  }
  const char *rot = left ? "rlcf" : "rrcf";
  if (s == 7) {
    if (arith) {
      pm_shiftLine(node, match, "rlcf", X, "");
      pm_shiftLine(node, match, "rlcf", X, "");
      pm_signFill(node, match, X, 7);
    } else {
      /* The bit that survives goes through the carry. */
      const char *in = left ? "rrcf" : "rlcf";
      pm_shiftLine(node, match, in, X, "");
      pm_shiftLine(node, match, "clrf", X, "");
      pm_shiftLine(node, match, in, X, "");
    }
    return;
  }
  pm_shiftLine(node, match, "swapf", X, "");
  for (unsigned i = 4; i < s; i++) pm_shiftLine(node, match, rot, X, "");
  if (arith) pm_signFill(node, match, X, s);
  else if (left) pm_mask(node, match, X, (0xF0u << (s - 4)) & 0xFFu);
  else pm_mask(node, match, X, 0x0Fu >> (s - 4));
}

/* ---- Constant loads ---- */

const char *constByteOperand(const char *instruction, Node *node, uint32_t match, uint32_t k) {
  static char text[64];
  if (node->t_alloc[match] > 100) snprintf(text, sizeof text, "E3N%s(XN+%u)E4N\n", instruction, k);
  else if (nodeSize(node) == 1) snprintf(text, sizeof text, "%s(XN)&0ffh,c\n", instruction);
  else snprintf(text, sizeof text, "%s(X%uN)&0ffh,c\n", instruction, k);
  return text;
}

void emitConstLoad(Node *node, uint32_t match) {
  uint32_t n = nodeSize(node);
  if (n > 8 || (n >= 5 && n <= 7)) {
    alert_printf("ERROR: cannot handle node size of %d\n", (int)n);
    cleanExit(1);
    exit(1);
  }
  uint64_t v = (uint64_t)node->t_val;
  if (n < 8) v &= (1ull << (8 * n)) - 1;
  seq_print(";load constant 0x%lX\n", (unsigned long)v);
  int w = -1;  /* the byte known to be in W */
  for (uint32_t k = n; k-- > 0;) {
    unsigned b = (unsigned)((v >> (8 * k)) & 0xFF);
    const char *ins;
    if (b == 0) ins = "\tclrf ";
    else if (b == 0xFF) ins = "\tsetf ";
    else {
      /* The top byte of each group of four always loads W. */
      if (k % 4 == 3 || (int)b != w) seq_print("\tmovlw 0%lXh\n", (unsigned long)b);
      w = (int)b;
      ins = "\tmovwf ";
    }
    const char *text = constByteOperand(ins, node, match, k);
    /* The bank prefix of a temporary goes first, so that the line keeps
    ** one tab before the instruction. */
    if (strncmp(text, "E3N", 3) == 0) {
      seq_expand(node, match, "E3N");
      text += 3;
    }
    seq_expand(node, match, "%s", text);
  }
}

/* ---- One-bit rotation of a stack-relative operand ---- */

void emitRotateStack(Node *node, uint32_t match) {
  DB_ASSERT(node->t_op == O_ROTL || node->t_op == O_ASRROTATE);
  uint32_t n = nodeSize(node);
  int left = node->t_op == O_ROTL;
  if (n == 0) return;
  seq_expand(node, match, "clrc\n");
  for (uint32_t i = 0; i < n; i++) {
    uint32_t k = left ? i : n - 1 - i;
    seq_expand(node, match, "\tmovlw L+%u\nr%ccf plusw~GL,f\n", k, left ? 'l' : 'r');
  }
  /* The carry that fell out goes into the other end; for one byte W
  ** still holds its offset. */
  if (n > 1) seq_expand(node, match, "\tmovlw L+%u\n", left ? 0u : n - 1);
  seq_expand(node, match, "\tskipnc\nbsf plusw~GL,%u\n", left ? 0u : 7u);
}
