/*
** pred: the NYX18 pattern predicates, one body per number of preds.def.
*/
#include "pred.h"

#include <cmath>
#include <cstring>

#include "alert.h"
#include "banking.h"
#include "cgen.h"
#include "chip.h"
#include "code.h"
#include "hooks.h"
#include "lex.h"
#include "main.h"
#include "ptrflags.h"
#include "ptrsize.h"
#include "ptrset.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"

// Answers the yes or no questions that code patterns ask about a tree node. Small readers that
// accept a null node feed one body per predicate, and the X lists near the end file each body in
// kBodies under its number from preds.def. Pointer kinds have no body: nyx18_targetPredicate
// answers them from the flags of the pointer's points-to node. nyx18_predicateTable joins both
// halves, and nyx18_evalPredicate is the plain way in. Many answers also depend on shared state,
// such as the current function, the chip, the stack model and the mode and errata bits kept here.
Nyx18PredState gNyx18Pred;

// Puts the whole record back to its starting value, so that mode and errata bits set for one use
// do not carry over into the next.
void nyx18_predReset(void) { gNyx18Pred = Nyx18PredState{}; }

/* Arithmetic classes of typeArith. */
enum { C_VOID = 0, C_SIGNED = 1, C_UNSIGNED = 2, C_FLOAT = 3, C_BIT = 4 };

/* const or far: data in program memory. */
static uint64_t constFar(void) { return target.qualConst | Q_FAR; }

/* Pointer-target flags by id. */
enum { F_ANYBANK = 1, F_CODEM, F_EEPROM, F_WARNED, F_NULL, F_ABSCONST, F_SECCONST, F_STACKVAR, F_INSTRINVAR,
       // The ids run on from F_ANYBANK = 1, which makes F_NULL 5 and F_FAR 11. They are the
       // numbers ptr_hasFlag is asked with, so a name put in the middle would renumber all that
       // follow.
       F_FUNC, F_FAR, F_ACCESS, F_ROMTARGET, F_RAMTARGET };

/* ---- Reading a node; every reader takes a null node ---- */

static uint32_t sz(const Node *n) { return n != nullptr && n->t_type != nullptr ? nodeSize(n) : 0; }
// A null node reads as C_VOID, so the class tests built on this fail for it without a check of
// their own.
static uint32_t cls(const Node *n) { return n != nullptr ? typeArith(n->t_type) : (uint32_t)C_VOID; }
static int isBool(const Node *n) { return n != nullptr && isBoolType(n->t_type); }
static int isFloat(const Node *n) { return cls(n) == C_FLOAT; }
static int isPtr(const Node *n) { return n != nullptr && nodeIsPointer(n); }
// Pointers are kept out here but not in isUnsigned, so a pointer whose type has the unsigned class
// passes as unsigned. isUnsigned also takes a bool, whatever its class.
static int isSigned(const Node *n) { return cls(n) == C_SIGNED && !isPtr(n); }
static int isUnsigned(const Node *n) { return cls(n) == C_UNSIGNED || isBool(n); }
static int isInteger(const Node *n) { return cls(n) == C_SIGNED || cls(n) == C_UNSIGNED || cls(n) == C_BIT; }
static uint64_t quals(const Node *n) { return n != nullptr ? typeQuals(n->t_type) : 0; }
static Node *L(const Node *n) { return n != nullptr ? n->t_left : nullptr; }
static Node *R(const Node *n) { return n != nullptr ? n->t_right : nullptr; }
static int isConst(const Node *n) { return n != nullptr && n->t_op == O_CONST; }
/* The target type's qualifiers of a pointer node. */
static uint64_t targetQuals(const Node *n) { return isPtr(n) ? typeQuals(typeSub(n->t_type)) : 0; }

static uint32_t scanWidth(void) { return longlong_enabled() ? 64 : 32; }
// A shift by the full 64 bits is undefined in C++, hence the separate case. For 8 bits the mask is
// 0xFF.
static uint64_t widthMask(uint32_t bits) { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }
/* A constant's value over the scanned width, and masked to the node size. */
static uint64_t scanned(const Node *n) { return (uint64_t)n->t_val & widthMask(scanWidth()); }
static uint64_t sized(const Node *n) {
  uint32_t s = sz(n);
  // Sizes 0 and 8 or more keep the whole value. In a one-byte node -1 becomes 0xFF, which lets
  // MINUS_ONE know it in any size by comparing with the mask of that size.
  return (uint64_t)n->t_val & (s == 0 || s >= 8 ? ~0ull : widthMask(8 * s));
}
static int popcount(uint64_t v) { return __builtin_popcountll(v); }
/* The position of the one set bit of v, or -1 when it is not one bit. */
static int oneBitAt(uint64_t v) { return popcount(v) == 1 ? __builtin_ctzll(v) : -1; }

static Symbol *bitMember(const Node *n) {
  return n != nullptr && n->t_op == O_BITFIELD ? n->t_member : nullptr;
}
static int bitWidthIs(const Node *n, uint32_t lo, uint32_t hi) {
  Symbol *m = bitMember(n);
  // Both bounds are included. Callers that want no upper limit pass ~0u for hi, as BITF_GE_3BIT
  // does.
  return m != nullptr && m->s_bitwidth >= lo && m->s_bitwidth <= hi;
}
/* Descending left operands through operators with operands, the bit
** offset of the BITFIELD reached, or -1. */
static int bitOffsetBelow(const Node *n) {
  while (n != nullptr && n->t_op != O_BITFIELD && op_arity(n->t_op) != NULLARY) n = n->t_left;
  // The walk may have ended at a leaf or at null instead of a BITFIELD. bitMember gives null for
  // both, and the -1 that results equals none of the offsets 0 to 7 that are tested for.
  Symbol *m = bitMember(n);
  return m != nullptr ? (int)m->s_bitoffset : -1;
}
static int sameId(const Node *a, const Node *b) {
  // The symbols are compared, not the nodes: two separate ID nodes of one variable are the same
  // identifier.
  return a != nullptr && b != nullptr && a->t_op == O_ID && b->t_op == O_ID && a->t_sym == b->t_sym;
}
static const char *symName(const Node *n) {
  return n != nullptr && n->t_op == O_ID && n->t_sym != nullptr ? n->t_sym->s_basename : nullptr;
}
static int namedId(const Node *n, const char *name) {
  const char *s = symName(n);
  return s != nullptr && strcmp(s, name) == 0;
}
static int hasSideEffect(const Node *n) {
  if (n == nullptr) return 0;
  if (dopetab[n->t_op] & 0x8000) return 1;
  if (n->t_op == O_CALL || n->t_op == O_INCR || n->t_op == O_DECR) return 1;
  // The left operand is always followed, but the right one only under an operator with two
  // operands. One effect anywhere below is enough.
  return hasSideEffect(n->t_left) || (op_arity(n->t_op) == BINARY && hasSideEffect(n->t_right));
}
static int curReentrant(void) {
  Symbol *f = gLex.curFunc;
  return f != nullptr && (f->s_track & ST_REENTRANT) != 0;
}
static int optim3sOrReent(void) {
  // A reentrant function or bit 4 of the stack model is enough alone. Otherwise it takes a globopt
  // of 2 or more together with the speed or the space mode.
  return (data_stack_model & 4) || curReentrant() ||
         (gCg.globopt > 1 && (gNyx18Pred.modeMask & (target.modeSpeedopt | target.modeSpaceopt)));
}

/* A narrowing of a non-floating left operand to size to from size from. */
static int narrows(const Node *n, uint32_t to, uint32_t from, int neitherFloat) {
  // A floating operand is refused in each case, while a floating result is refused only when
  // neitherFloat is set. LONG_TO_WORD passes 0 for it and LONG_TO_TRI passes 1.
  if (sz(n) != to || sz(L(n)) != from || isFloat(L(n))) return 0;
  return !neitherFloat || !isFloat(n);
}
/* A non-floating node of size to from an operand of size from that passes test. */
static int widensFrom(const Node *n, uint32_t to, uint32_t from, int (*test)(const Node *)) {
  // A null test takes any operand of the right size. A floating result is refused here, so the
  // test has only the operand to judge.
  return sz(n) == to && !isFloat(n) && sz(L(n)) == from && (test == nullptr || test(L(n)));
}
static int signedNode(const Node *n) { return isSigned(n); }
static int unsignedNode(const Node *n) { return isUnsigned(n); }
static int notFloat(const Node *n) { return !isFloat(n); }
static int isWideningConv(const Node *n) { return sz(n) > sz(L(n)) && L(n) != nullptr; }

/* The constant a delay test counts: the node, else its right or left operand. */
static const Node *delayConst(const Node *n) {
  // The order matters for a node with constants on both sides: the right one is the count, and the
  // left one is looked at last.
  if (isConst(n)) return n;
  if (isConst(R(n))) return R(n);
  if (isConst(L(n))) return L(n);
  return nullptr;
}
static int delayBelow(const Node *n, uint64_t limit) {
  const Node *c = delayConst(n);
  // The cast turns a negative count into a huge one, which then fails the limit. With a limit of
  // 9, counts 0 to 8 pass. The limits of the loop tests are nested: a count below 9 passes ONELOOP
  // and TWOLOOP too.
  return c != nullptr && (uint64_t)c->t_val < limit;
}

/* ---- Bodies ---- */

#define BODY(name) static int p_##name(Node *n, int64_t arg)
#define UNUSED_ARG (void)arg

/* Bodies that read only the node go through a plain test of the node. */
#define TEST(name, expr) \
  BODY(name) {           \
    UNUSED_ARG;          \
    return (expr);       \
  }

// A node without a type has size 0. The exact-size tests below fail for it, while NOTBYTE and the
// less-than tests pass.
TEST(ISBYTE, sz(n) == 1)
TEST(WORD, sz(n) == 2)
TEST(TRIWORD, sz(n) == 3)
TEST(DWORD, sz(n) == 4)
TEST(QWORD, sz(n) == 8)
TEST(LONG, !isFloat(n) && sz(n) == 4)
TEST(LLONG, isInteger(n) && sz(n) == 8)
TEST(WORD_OR_MORE, sz(n) > 1)
TEST(OBJ_LESSTHAN_5_BYTES, sz(n) < 5)
TEST(OBJ_GREATERTHAN_4_BYTES, sz(n) > 4)
TEST(OBJ_GREATERTHAN_2_BYTES, sz(n) > 2)
TEST(NOTBYTE, sz(n) != 1)
TEST(OBJ_LESSTHAN_256_BYTES, sz(n) < 256)
TEST(OBJ_LARGERTHAN_256, sz(n) > 256)
TEST(OBJ_1_BYTES, sz(n) == 1)
TEST(OBJ_2_BYTES, sz(n) == 2)
TEST(OBJ_3_BYTES, sz(n) == 3)
TEST(OBJ_4_BYTES, sz(n) == 4)
TEST(OBJ_8_BYTES, sz(n) == 8)
TEST(OBJ_LARGERTHAN_4, sz(n) > 4)
TEST(OBJ_3_BYTES_UNSIGN, sz(n) == 3 && isUnsigned(n))
TEST(OBJ_4_BYTES_UNSIGN, sz(n) == 4 && isUnsigned(n))
TEST(OBJ_8_BYTES_UNSIGN, sz(n) == 8 && isUnsigned(n))
TEST(OBJ_3_BYTES_SIGN, sz(n) == 3 && isSigned(n))
TEST(UNSIGNED, isUnsigned(n))
TEST(LUNSIGNED, isUnsigned(L(n)))
TEST(SIGNED, isSigned(n))
TEST(LSIGNED, isSigned(L(n)))
TEST(UNSWORD, cls(n) == C_UNSIGNED && sz(n) == 2)
TEST(LUNSWORD, cls(L(n)) == C_UNSIGNED && sz(L(n)) == 2)
TEST(LUNSTRIWORD, cls(L(n)) == C_UNSIGNED && sz(L(n)) == 3)
TEST(SIGNBYTE, isSigned(n) && sz(n) == 1)
TEST(LSIGNBYTE, isSigned(L(n)) && sz(L(n)) == 1)
TEST(RSIGNBYTE, isSigned(R(n)) && sz(R(n)) == 1)
TEST(SIGNWORD, isSigned(n) && sz(n) == 2)
TEST(LSIGNWORD, isSigned(L(n)) && sz(L(n)) == 2)
TEST(LSIGNTRIWORD, isSigned(L(n)) && sz(L(n)) == 3)
TEST(SIGNLONG, isSigned(n) && sz(n) == 4)
TEST(UNSLONG, cls(n) == C_UNSIGNED && sz(n) == 4)
TEST(SIGNLLONG, isSigned(n) && sz(n) == 8)
TEST(UNSLLONG, cls(n) == C_UNSIGNED && sz(n) == 8)
TEST(UNSBYTE, isUnsigned(n) && (sz(n) == 1 || isBool(n)))
TEST(LUNSBYTE, isUnsigned(L(n)) && (sz(L(n)) == 1 || isBool(L(n))))
TEST(RUNSBYTE, isUnsigned(R(n)) && (sz(R(n)) == 1 || isBool(R(n))))
TEST(LBYTE, sz(L(n)) == 1)
TEST(LWORD, sz(L(n)) == 2)
TEST(LTRIWORD, sz(L(n)) == 3)
TEST(RBYTE, sz(R(n)) == 1)
TEST(RWORD, sz(R(n)) == 2)
TEST(SHLONG, sz(n) == 3 && !isFloat(n))
TEST(ISFLOAT, isFloat(n))
TEST(NOTFLOAT, !isFloat(n))
TEST(LISFLOAT, isFloat(L(n)))
TEST(RISFLOAT, isFloat(R(n)))
TEST(ISDOUBLE, isFloat(n) && sz(n) == 4)
TEST(LISDOUBLE, isFloat(L(n)) && sz(L(n)) == 4)
TEST(TRIFLOAT, isFloat(n) && sz(n) == 3)
TEST(IS_BOOL, isBool(n))
TEST(BIT_TYPE, typeIsBit(n->t_type))
TEST(IS_BOOLEAN_BIT, typeIsBit(n->t_type) || bitWidthIs(n, 1, 1))
TEST(IS_BOOL_OP, (dopetab[n->t_op] & 0x30) == 0x20)
TEST(ISPTR, isPtr(n))
TEST(LISPTR, isPtr(L(n)))
TEST(NOT_PTR, !isPtr(n))
TEST(LEFT_NOT_PTR, !isPtr(L(n)))
TEST(TRIPTR, isPtr(n) && sz(n) == 3)
TEST(ANY_16_PTR, isPtr(n) && sz(n) == 2)
TEST(PTR_TO_PTR, isPtr(L(n)) && isPtr(R(n)))
TEST(NONPTR_TO_PTR, isPtr(n) && L(n) != nullptr && !isPtr(L(n)))
TEST(PTR_TO_NONPTR, L(n) != nullptr && sz(n) == sz(L(n)) && isPtr(L(n)))
TEST(TRIPTR_TO_NONPTR, isPtr(L(n)) && sz(L(n)) == 3)
TEST(PTR_TO_STRUCT, isPtr(n) && typeIs(typeSub(n->t_type), T_STRUCT))
TEST(STRUCTURE, nodeIsStruct(n) && sz(n) >= 5 && !(quals(n) & constFar()))
TEST(NEAR_STRUCTURE, nodeIsStruct(n) && sz(n) >= 5 && (quals(n) & Q_NEAR))
TEST(BYTESTRUCT, nodeIsStruct(n) && sz(n) == 1)
TEST(SMALLSTRUCT, nodeIsStruct(n) && sz(n) <= 4)
TEST(NONVOLATILE, !(quals(n) & Q_VOLATILE))
TEST(VOLATILE, (quals(n) & Q_VOLATILE) != 0)
TEST(BYTE_VOLATILE, (quals(n) & Q_VOLATILE) && sz(n) == 1)
TEST(LBYTE_NONVOL, sz(n) == 1 && L(n) != nullptr && !(quals(L(n)) & Q_VOLATILE))
TEST(LWORD_NONVOL, sz(n) == 2 && L(n) != nullptr && !(quals(L(n)) & Q_VOLATILE))
TEST(LONG_NONVOL, !(quals(n) & Q_VOLATILE) && !isFloat(n) && sz(n) == 4)
TEST(LLONG_NONVOL, !(quals(n) & Q_VOLATILE) && !isFloat(n) && sz(n) == 8)
TEST(ISRAM, (n->t_op == O_ID && n->t_sym != nullptr && (n->t_sym->s_reg != 0 || n->t_sym->s_storage == 2)) ||
                !(quals(n) & constFar()))
TEST(ISRAM_PTR, isPtr(n) && !(targetQuals(n) & constFar()))
TEST(LISRAM_PTR, isPtr(L(n)) && sz(L(n)) == 2 && !(targetQuals(L(n)) & constFar()))
TEST(LISNEAR_PTR, isPtr(L(n)) && sz(L(n)) == 1 && (targetQuals(L(n)) & Q_NEAR))
TEST(ISFAR, isConst(n) && isPtr(n) && (targetQuals(n) & Q_FAR))
TEST(OK_PTR_COMPARE, sz(L(n)) == sz(R(n)))
TEST(SAMESIZE, sz(L(n)) == sz(R(n)))
TEST(OK_PTR_CONV, L(n) != nullptr && sz(n) == sz(L(n)) && isFloat(n) == isFloat(L(n)))
TEST(UNSCONV, isWideningConv(n) && isUnsigned(L(n)) && !isFloat(n))
TEST(UNSCONV_NOT_PTR, isWideningConv(n) && isUnsigned(L(n)) && !isFloat(n) && !isPtr(n))
TEST(SIGNCONV, isWideningConv(n) && isSigned(L(n)) && sz(L(n)) == 1 && !isFloat(n))
TEST(ZFILL_BYTE_SHIFT, sz(n) == 1 && (isUnsigned(n) || n->t_op == O_SHL || n->t_op == O_ASSHL))
TEST(LONG_TO_WORD, narrows(n, 2, 4, 0))
TEST(LLONG_TO_WORD, narrows(n, 2, 8, 0))
TEST(LONG_TO_BYTE, narrows(n, 1, 4, 0))
TEST(LLONG_TO_BYTE, narrows(n, 1, 8, 0))
TEST(WORD_TO_BYTE, narrows(n, 1, 2, 0))
TEST(TRI_TO_WORD, narrows(n, 2, 3, 0))
TEST(TRI_TO_BYTE, narrows(n, 1, 3, 0))
TEST(LLONG_TO_LONG, narrows(n, 4, 8, 1))
TEST(LONG_TO_TRI, narrows(n, 3, 4, 1))
TEST(LLONG_TO_TRI, narrows(n, 3, 8, 1))
TEST(LONG_TO_FARPTR, sz(n) == 3 && !isFloat(n) && (quals(n) & constFar()) && sz(L(n)) == 4)
TEST(LLONG_TO_FARPTR, sz(n) == 3 && !isFloat(n) && (quals(n) & constFar()) && sz(L(n)) == 8)
TEST(UNSWORD_TO_TRI, widensFrom(n, 3, 2, unsignedNode))
TEST(SIGNWORD_TO_TRI, widensFrom(n, 3, 2, signedNode))
TEST(UNSBYTE_TO_TRI, widensFrom(n, 3, 1, unsignedNode) || (widensFrom(n, 3, sz(L(n)), nullptr) && isBool(L(n))))
TEST(SIGNBYTE_TO_TRI, widensFrom(n, 3, 1, signedNode))
TEST(SIGNBYTE_TO_LONG, widensFrom(n, 4, 1, signedNode))
TEST(SIGNWORD_TO_LONG, widensFrom(n, 4, 2, signedNode))
TEST(UNSWORD_TO_LONG, widensFrom(n, 4, 2, unsignedNode))
TEST(TRI_TO_LONG, widensFrom(n, 4, 3, notFloat))
TEST(SIGNBYTE_TO_LLONG, widensFrom(n, 8, 1, signedNode))
TEST(SIGNWORD_TO_LLONG, widensFrom(n, 8, 2, signedNode))
TEST(SIGNLONG_TO_LLONG, widensFrom(n, 8, 4, signedNode))
TEST(UNSWORD_TO_LLONG, widensFrom(n, 8, 2, unsignedNode))
TEST(UNSLONG_TO_LLONG, widensFrom(n, 8, 4, unsignedNode))
TEST(TRI_TO_LLONG, widensFrom(n, 8, 3, notFloat))
TEST(DOUBLE_TO_TRI, isFloat(n) && sz(n) == 3 && isFloat(L(n)) && sz(L(n)) == 4)
TEST(TRI_TO_DOUBLE, isFloat(n) && sz(n) == 4 && isFloat(L(n)) && sz(L(n)) == 3)

/* Single-precision bits of an FCONST. */
static uint32_t floatBits(const Node *n) {
  // The value is first rounded to single precision and its bits are then copied out with memcpy,
  // which is the defined way to read a float as an integer.
  float f = (float)n->t_fval;
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  return b;
}
// Only the sign and the exponent are read: -0.0 has the bits 0x80000000 and passes, and so does a
// negative value too small for a normal exponent. ISZERO goes by the same exponent in a four-byte
// constant, so it holds for these values as well.
TEST(ISFLNEGZERO, n->t_op == O_FCONST && sz(n) == 4 && (floatBits(n) >> 31) && ((floatBits(n) >> 23) & 0xFF) == 0)
TEST(ISZERO, (isConst(n) && n->t_val == 0) ||
                 (n->t_op == O_FCONST && (n->t_fval == 0.0 || (sz(n) == 4 && ((floatBits(n) >> 23) & 0xFF) == 0))))

/* Constant values: VALUE(name, value). */
#define VALUE_TESTS                                                                                             \
  VALUE(ISONE, 1) VALUE(ISTWO, 2) VALUE(ISTHREE, 3) VALUE(FOUR, 4) VALUE(FIVE, 5) VALUE(SIX, 6) VALUE(SEVEN, 7) \
  VALUE(EIGHT, 8) VALUE(ISTEN, 10) VALUE(TWELVE, 12) VALUE(FIFTEEN, 15) VALUE(SIXTEEN, 16)                      \
  VALUE(TWENTYTHREE, 23) VALUE(TWENTYFOUR, 24) VALUE(THIRTYONE, 31) VALUE(THIRTYTWO, 32) VALUE(FORTY, 40)       \
  VALUE(FORTYEIGHT, 48) VALUE(FIFTYFIVE, 55) VALUE(FIFTYSIX, 56) VALUE(SIXTYTHREE, 63) VALUE(SIXTYFOUR, 64)     \
  VALUE(ONETWENTYSEVEN, 127) VALUE(ONETWENTYEIGHT, 128) VALUE(HEX80, 128) VALUE(BYTE_FF, 255)                   \
  VALUE(BYTE256, 256) VALUE(BYTE_FF00, 0xFF00) VALUE(HEX8000, 0x8000) VALUE(BYTE65536, 0x10000)                 \
  VALUE(BYTE16777216, 0x1000000) VALUE(MINUSONE, -1)
#define VALUE(name, v) TEST(name, isConst(n) && n->t_val == (int64_t)(v))
VALUE_TESTS
#undef VALUE

TEST(MINUS_ONE, isConst(n) && sized(n) == widthMask(sz(n) >= 8 || sz(n) == 0 ? 64 : 8 * sz(n)))
TEST(SMALLNEG, isConst(n) && (((uint64_t)n->t_val | 0xFF) == ~0ull))
TEST(POSITIVE, isConst(n) && n->t_val >= 0)
TEST(EVENCONST, isConst(n) && (n->t_val & 1) == 0)
TEST(LOWFF, isConst(n) && (n->t_val & 0xFF) == 0xFF)
TEST(SMALLCONST, isConst(n) && n->t_val <= 255)
TEST(WORDCONST, isConst(n) && n->t_val >= 1 && n->t_val <= 65535)
TEST(ONE_TO_THREE, isConst(n) && n->t_val >= 1 && n->t_val <= 3)
TEST(SECONDBYTE, isConst(n) && ((uint64_t)n->t_val & ~0xFF00ull) == 0)
TEST(THIRDBYTE, isConst(n) && ((uint64_t)n->t_val & ~0xFF0000ull) == 0)
TEST(FOURTHBYTE, isConst(n) && ((uint64_t)n->t_val & ~0xFF000000ull) == 0)
TEST(EIGHTHBYTE, isConst(n) && ((uint64_t)n->t_val & ~0xFF00000000000000ull) == 0)
TEST(ONEBYTESET_0, isConst(n) && (sized(n) & ~0xFFull) == 0)
TEST(ONEBYTESET_1, isConst(n) && (sized(n) & ~0xFF00ull) == 0)
TEST(ONEBYTESET_2, isConst(n) && (sized(n) & ~0xFF0000ull) == 0)
TEST(ONEBYTESET_3, isConst(n) && (sized(n) & ~0xFF000000ull) == 0)
TEST(POWER_OF_TWO, isConst(n) && popcount((uint64_t)n->t_val) == 1)
TEST(ONE_LESS_POWER_OF_TWO, isConst(n) && popcount((uint64_t)n->t_val + 1) == 1)
TEST(ONEBIT, isConst(n) && popcount(scanned(n)) == 1)
TEST(TWOBIT, isConst(n) && popcount(scanned(n)) == 2)

/* One bit at a position of [lo, lo + 7] of the scanned value, or of the
** complement of the value masked to the node size. */
static int oneBitIn(const Node *n, int lo, int complement) {
  if (!isConst(n)) return 0;
  uint64_t v = scanned(n);
  if (complement) {
    uint32_t s = sz(n);
    // The complement has to be cut to the node size, or the inverted high bits would spoil the
    // count. A one-byte 0xFE gives 0x01 and passes ONEBITCOMP; a two-byte 0xFDFF gives 0x0200,
    // which is bit 9 and passes ONEBITCOMP_8.
    v = ~(uint64_t)n->t_val & (s == 0 || s >= 8 ? ~0ull : widthMask(8 * s)) & widthMask(scanWidth());
  }
  int at = oneBitAt(v);
  // A negative lo takes a bit at any position. Otherwise the bit must lie in the byte that starts
  // at lo, 16 to 23 for a lo of 16. oneBitAt gives -1 for no bit or several, which fails either
  // way.
  return lo < 0 ? at >= 0 : at >= lo && at <= lo + 7;
}
#define BITPOS_TESTS X(8) X(16) X(24) X(32) X(40) X(48) X(56)
// Each k makes two predicates from one helper, one for a value with a single bit set and one for a
// value with a single bit clear.
#define X(k) TEST(ONEBIT_##k, oneBitIn(n, k, 0)) TEST(ONEBITCOMP_##k, oneBitIn(n, k, 1))
BITPOS_TESTS
#undef X
TEST(ONEBITCOMP, oneBitIn(n, -1, 1))

#define BITOFF_TESTS X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7)
#define X(k) TEST(BITOFF_##k, bitOffsetBelow(n) == k)
BITOFF_TESTS
#undef X
TEST(ONEBITF, bitWidthIs(n, 1, 1))
TEST(BITF_3BIT, bitWidthIs(n, 3, 3))
TEST(BITF_4BIT, bitWidthIs(n, 4, 4))
TEST(BITF_5BIT, bitWidthIs(n, 5, 5))
TEST(BITF_6BIT, bitWidthIs(n, 6, 6))
TEST(BITF_7BIT, bitWidthIs(n, 7, 7))
TEST(BITF_GE_3BIT, bitWidthIs(n, 3, ~0u))
TEST(BITF_GE_5BIT, bitWidthIs(n, 5, ~0u))
TEST(SAME_NOTBIT, R(n) != nullptr && R(n)->t_op == O_NOT && L(R(n)) != nullptr && L(R(n))->t_op == O_CONV &&
                      bitMember(L(n)) != nullptr && L(R(n))->t_member != nullptr &&
                      L(R(n))->t_member->s_bitoffset == bitMember(L(n))->s_bitoffset)
TEST(SAME_SUBTREES, L(n) != nullptr && R(n) != nullptr && treeEqual(L(n), R(n)))
TEST(SAMEID, sameId(L(n), L(R(n))))
TEST(X_EQ_CONST_OP_X, sameId(L(n), R(R(n))))
TEST(SIDE_EFFECT, hasSideEffect(n))
TEST(NOT_REG_ON_LEFT, L(n) == nullptr || L(n)->t_op != O_REG)
TEST(HASWORDREG, sz(n) == 2 && (n->t_op == O_REG || (n->t_op == O_ID && n->t_sym != nullptr && n->t_sym->s_reg != 0)))
TEST(HASBYTEREG, sz(n) == 1 && (n->t_op == O_REG || (n->t_op == O_ID && n->t_sym != nullptr && n->t_sym->s_reg != 0)))
TEST(HAS_RETURN_REG, n->t_nmatch < NODE_MATCHES && n->t_ret[n->t_nmatch] != 0)
TEST(INLINE_FUNC, n->t_op == O_ID && n->t_sym != nullptr && (n->t_sym->s_track & ST_BUILTIN))
TEST(NOOP, namedId(n, "___nop"))
TEST(BREAKPOINT, namedId(n, "___builtin_software_breakpoint"))
TEST(DELAY, namedId(n, "__delay"))
TEST(DELAYWDT, namedId(n, "__delaywdt"))
TEST(DELAY3, namedId(n, "__delay3"))
TEST(BDIVOP, namedId(n, "___lbdiv"))
TEST(BMODOP, namedId(n, "___lbmod"))
TEST(NOLOOP, delayBelow(n, 9))
TEST(ONELOOP, delayBelow(n, 1793))
TEST(TWOLOOP, delayBelow(n, 197127))
BODY(THREELOOP) {
  UNUSED_ARG;
  enum : uint64_t { MAXDELAY = 50463240 };
  const Node *c = delayConst(n);
  if (c == nullptr) return 0;
  // 50463240 itself still passes. A larger count, or a negative one seen as unsigned, raises
  // message 1274 with the limit as its argument, so evaluating this predicate can report as well
  // as answer.
  if ((uint64_t)c->t_val > MAXDELAY) {
    alert_msg(1274, (unsigned long)MAXDELAY);
    return 0;
  }
  return 1;
}
BODY(VA_START) {
  UNUSED_ARG;
  if (!namedId(n, "___va_start")) return 0;
  // Unlike the plain tests, this one leaves a mark: a match sets a flag on the symbol, and the
  // flag stays set whether or not the pattern that asked is then used.
  n->t_sym->s_flags |= 0x40000;
  return 1;
}
// The opposite answer to VA_START without its effect: no flag is written, and any node that is not
// an identifier passes.
TEST(NOT_VA_START, n->t_op != O_ID || !namedId(n, "___va_start"))
TEST(REENT, curReentrant())
TEST(IN_REWRITE, gStmt.inRewrite != 0)
TEST(SPEED_OPTIM, (gNyx18Pred.modeMask & target.modeSpeedopt) != 0)
TEST(COMPILED_STACK, (data_stack_model & 1) != 0)
TEST(OPTIM_3S_OR_REENT, optim3sOrReent())
TEST(OPTIM_3S_OR_LLONG, (isInteger(n) && sz(n) == 8) || optim3sOrReent())
TEST(PUSHSPACE_USES_W, n->t_op == O_PUSHSP && n->t_val > 4)
TEST(OBJ_5_TO_128, sz(L(n)) >= 5 && sz(L(n)) <= 128)
TEST(OBJ_5_TO_256, sz(L(n)) >= 5 && sz(L(n)) <= 256)
TEST(STARINC, !(quals(n) & constFar()) && isConst(R(L(n))) && (uint64_t)R(L(n))->t_val == sz(n))

/* ---- Registers, stack objects and calls ---- */

/* Register numbers of the NYX18 model (regs.def). */
enum { R_WREG = 1, R_FSR0 = 57, R_FSR1 = 58, R_FSR2 = 60 };

static uint32_t boundReg(const Node *n) {
  if (n == nullptr) return 0;
  // A REG node carries its register number in its value, an identifier in its symbol. 0 means that
  // no register is bound, which is free for that use because the model's numbers used here start
  // at 1.
  if (n->t_op == O_REG) return (uint32_t)n->t_val;
  return n->t_op == O_ID && n->t_sym != nullptr ? n->t_sym->s_reg : 0;
}
static int isFsrId(const Node *n) {
  // Only a variable bound to one of the three registers counts. A REG node for the same register
  // gives 0 here, although boundReg would name it.
  uint32_t r = n != nullptr && n->t_op == O_ID ? boundReg(n) : 0;
  return r == R_FSR0 || r == R_FSR1 || r == R_FSR2;
}
// A null symbol counts as not reentrant, so STACKID fails for a stack variable whose owner is not
// set.
static int reentrantSym(const Symbol *s) { return s != nullptr && (s->s_track & ST_REENTRANT) != 0; }
static Symbol *idSym(const Node *n) { return n != nullptr && n->t_op == O_ID ? n->t_sym : nullptr; }
static int isStackClass(const Symbol *s) { return s->s_storage == AUTOVAR || s->s_storage == PARVAR; }
/* Both fixed-address flags: a placeholder function at an address. */
static int fixedFunc(const Symbol *s) { return s != nullptr && (s->s_flags & (ABSADDR | SF_FAKE)) == (ABSADDR | SF_FAKE); }
static int isVararg(const Symbol *s) { return s != nullptr && typeIsVarargFunction(s->s_type); }
/* Every target of the pointer is a reentrant function (and there is one). */
static int allTargetsReentrant(const Node *ptr) {
  PointNode *p = ptr != nullptr ? ptr->t_point : nullptr;
  // No points-to node, no target set and an empty set all answer 0: without a known target nothing
  // can be said of every target.
  if (p == nullptr || p->p_targets == nullptr || ptrset_size(p->p_targets) == 0) return 0;
  Vector *v = ptrset_vector(p->p_targets);
  int all = 1;
  // The loop stops at the first target that is not reentrant. The vector made from the set has to
  // be destroyed below, so the loop ends through its condition and not by a return.
  for (uint32_t i = 0; i < vec_size(v) && all; i++) all = reentrantSym(((PointNode *)vec_elementAt(v, i))->p_sym);
  vec_destroy(v);
  return all;
}

TEST(HASWREG, boundReg(n) == R_WREG && (n->t_op == O_REG || n->t_op == O_ID))
TEST(ISFSR, isFsrId(n))
TEST(ISFSR_LEFT, isFsrId(L(n)))
TEST(STACKID, idSym(n) != nullptr && isStackClass(n->t_sym) && reentrantSym(n->t_sym->s_owner))
TEST(STKID_IN_RANGE, idSym(n) != nullptr && func_stackFrameOffset(n) + n->t_sym->s_offset >= -128 &&
                         func_stackFrameOffset(n) + n->t_sym->s_offset <= 127)
TEST(REENT_CALL, reentrantSym(n->t_sym) || (n->t_op == O_CALL && reentrantSym(idSym(L(n)))))
TEST(RETV_ON_STACK, n->t_op == O_CALL && sz(n) > 4)
TEST(REENT_VA_FUNC, (idSym(n) != nullptr && reentrantSym(n->t_sym) && isVararg(n->t_sym)) ||
                        (n->t_op == O_STAR && allTargetsReentrant(L(n))))
TEST(IS_PARAM_BASE, idSym(n) != nullptr && n->t_sym->s_storage == PARVAR &&
                        ((n->t_sym->s_flags & SF_FRAMEBLOCK) ? n->t_sym->s_owner == gLex.curFunc
                                                             : n->t_sym->s_owner != gLex.curFunc))
TEST(ABSFUNC, gWpa.lateAlloc && fixedFunc(idSym(n)) && n->t_sym->s_addr != 0)
TEST(NULLFPTR, gWpa.lateAlloc && n->t_op == O_CALL && L(n) != nullptr && (L(n)->t_op == O_ID || L(n)->t_op == O_STAR) &&
                   fixedFunc(n->t_funptr) && n->t_funptr->s_addr == 0)

/* ---- Tree shapes of the rotate and bit-set forms ---- */

static int isShift(const Node *n) { return n != nullptr && (n->t_op == O_SHL || n->t_op == O_SHR); }
/* Shifts of one and the same tree in opposite directions. */
static int oppositeShifts(const Node *n) {
  const Node *l = L(n), *r = R(n);
  // Fits (x << 4) | (x >> 4): one shift each way over equal trees. Neither the counts nor the
  // operator that joins the shifts are read here.
  return isShift(l) && isShift(r) && l->t_op != r->t_op && L(l) != nullptr && L(r) != nullptr && treeEqual(L(l), L(r));
}
static int useSwapf(const Node *n) {
  // The first shape is the byte-sized pair of shifts itself. The lines below take the second, x =
  // ((x << 4) | (x >> 4)) + k, with | or ^ also allowed before k, and there the shifted variable
  // must be the one assigned.
  if (sz(n) == 1 && oppositeShifts(n)) return 1;
  const Node *r = R(n);
  if (n->t_op != O_ASSIGN || L(n) == nullptr || L(n)->t_op != O_ID || r == nullptr) return 0;
  if (r->t_op != O_OR && r->t_op != O_XOR && r->t_op != O_PLUS) return 0;
  const Node *v = L(r);
  return v != nullptr && sz(v) == 1 && oppositeShifts(v) && sameId(L(L(v)), L(n));
}
static int bsfShift(const Node *n) {
  if (n->t_op != O_ASSIGN || sz(n) != 1 || L(n) == nullptr || L(n)->t_op != O_ID || R(n) == nullptr) return 0;
  // Fits x = (x << 1) | bit for a byte x: s is the shift of the assigned variable and o the
  // operand that is joined to it.
  const Node *s = L(R(n)), *o = R(R(n));
  if (!isShift(s) || !sameId(L(s), L(n)) || o == nullptr) return 0;
  int left = s->t_op == O_SHL;
  // A constant must be the bit at the end the shift has vacated: 1 after a left shift, 128 after a
  // right shift. Any other constant is refused.
  if (isConst(o)) return (left && o->t_val == 1) || (!left && o->t_val == 128);
  // A converted operand is taken with a left shift only. Other operands that are not constants
  // pass in both directions.
  if (o->t_op == O_CONV) return left;
  return 1;
}
static int overlap(const Node *n) {
  PointNode *a = L(n) != nullptr ? L(n)->t_point : nullptr, *b = R(n) != nullptr ? R(n)->t_point : nullptr;
  // Two target sets are needed for an answer of 1. When either side has no points-to node or no
  // set, the answer is 0, which then means not known to overlap.
  return a != nullptr && b != nullptr && a->p_targets != nullptr && b->p_targets != nullptr &&
         ptrset_queryIntersect(a->p_targets, b->p_targets);
}
TEST(USE_SWAPF, useSwapf(n))
TEST(BSF_SHIFT, bsfShift(n))
TEST(OVERLAP, overlap(n))

/* ---- Memory spaces and banks ---- */

static PointNode *points(const Node *n, uint32_t size);
// points and has are defined further down with the pointer kinds, but tblptruIsZero needs them
// before that.
static int has(PointNode *p, uint32_t id);

static int erratumBank(int32_t bank) {
  // Banks 15 and 63 are singled out only when their errata bit is set in gNyx18Pred. With both
  // bits clear no bank is, and the tests built on this go by the bank alone.
  return (bank == 15 && (gNyx18Pred.errata & ERRATA_BSR15)) || (bank == 63 && (gNyx18Pred.errata & ERRATA_BSR63));
}
static int32_t bankOf(const Node *n) { return bankOfNode((Node *)n, nullptr); }
static int minkvgFunction(void) { return gLex.curFunc != nullptr && typeIsMinkvg(gLex.curFunc); }

static int isCode(const Node *n) {
  // A dereference is judged by where its pointer may point, so one target in program memory is
  // enough even when others are in RAM.
  if (n->t_op == O_STAR) return L(n) != nullptr && L(n)->t_point != nullptr && ptr_hasFlag(L(n)->t_point, F_CODEM);
  if (n->t_op == O_CONST) return isPtr(n) && (targetQuals(n) & target.qualConst) != 0;
  Symbol *s = idSym(n);
  // A variable held in a register, an automatic and a parameter are never code, whatever their
  // qualifiers. For the rest the symbol's space decides, and one with no space recorded is not
  // code.
  return s != nullptr && s->s_reg == 0 && !isStackClass(s) && s->s_space != nullptr && s->s_space->v_space != 1;
}

/* A bit variable at a fixed address: its byte, or -1. */
static int64_t bitByte(const Node *n) {
  Symbol *s = idSym(n);
  if (s == nullptr || !typeIsBit(s->s_type) || !(s->s_flags & ABSADDR)) return -1;
  // The address of a bit counts bits, so dividing by 8 gives its byte: bit 0x7C3 lies in byte
  // 0xF8.
  return (int64_t)(s->s_addr >> 3);
}
static int isBitVar(const Node *n) { return idSym(n) != nullptr && typeIsBit(n->t_sym->s_type); }
/* Whether the bit's space record carries any flag. */
static int bitSpaceFlagged(const Node *n) { return n->t_sym->s_space != nullptr && n->t_sym->s_space->v_flags != 0; }
static int isComBit(const Node *n) {
  int64_t b = bitByte(n);
  // The negative case has to be tested first, because -1 cast to unsigned would be looked up as an
  // enormous address.
  if (b < 0 || !inAnyCommon((uint64_t)b)) return 0;
  // Inside a minkvg function the common area alone is not enough: the bit's space must carry a
  // flag too.
  return !minkvgFunction() || bitSpaceFlagged(n);
}
static int isQBit(const Node *n) {
  if (!isBitVar(n)) return 0;
  int64_t b = bitByte(n);
  // A bank has 256 bytes, so byte 0xF80 is in bank 15. A bit at a fixed address outside the common
  // area is settled here: it is a QBIT or, in an erratum bank, what isBsr1563Bit takes, and never
  // both.
  if (b >= 0 && !inAnyCommon((uint64_t)b)) return !erratumBank((int32_t)(b >> 8));
  // Reached by bits without a fixed address and by those in the common area. For them the storage
  // class decides, and automatics and parameters fail.
  return n->t_sym->s_storage == GLOBVAR || n->t_sym->s_storage == STATVAR;
}
static int isBsr1563Bit(const Node *n) {
  int64_t b = bitByte(n);
  return b >= 0 && !inAnyCommon((uint64_t)b) && erratumBank((int32_t)(b >> 8));
}

/* Identifiers whose bank selection matters: not program-memory data or a
** function; automatics, parameters and argument blocks always. */
static int bankedId(const Node *n) {
  Symbol *s = idSym(n);
  if (s == nullptr) return 0;
  // This comes before the qualifiers are read, so a const automatic still has a bank to be
  // selected.
  if (isStackClass(s) || (s->s_flags & SF_FRAMEBLOCK)) return 1;
  return !typeIs(s->s_type, T_FTN) && !(typeQuals(s->s_type) & constFar());
}
static int transbankId(const Node *n) {
  if (!bankedId(n)) return 0;
  int32_t b = bankOf(n);
  // True when no single bank can be relied on: the data may span banks, its bank is not known yet,
  // or it lies in a bank with an erratum.
  return b == MULTI_BANK || b == BANK_UNKNOWN || erratumBank(b);
}
/* A RAM data identifier that is not on a reentrant function's stack. */
static int ramDataId(const Node *n) {
  Symbol *s = idSym(n);
  if (s == nullptr || !isRamDataId((Node *)n)) return 0;
  // A stack symbol without an owner is judged by the function being compiled. In a reentrant
  // function it is then taken as lying on the stack and refused.
  return !(isStackClass(s) && reentrantSym(s->s_owner != nullptr ? s->s_owner : gLex.curFunc));
}
static int commonHiId(const Node *n) {
  if (!ramDataId(n) || bankOf(n) != BANK_ACCESS) return 0;
  Symbol *s = n->t_sym;
  // BANK_ACCESS covers more than the SFR part, so the address itself is looked up, and that needs
  // a fixed address and a known chip.
  return (s->s_flags & ABSADDR) && gCg.chip != nullptr && chip_inSfrCommon(gCg.chip, (uint32_t)s->s_addr);
}
static int sameBank(const Node *n) {
  if (L(n) == nullptr || R(n) == nullptr) return 0;
  int32_t a = bankOf(L(n)), b = bankOf(R(n));
  // One operand in BANK_ACCESS is enough, whatever the bank of the other. Two operands that are
  // both MULTI_BANK do not match, because that value names no single bank.
  return a == BANK_ACCESS || b == BANK_ACCESS || (a == b && a != MULTI_BANK);
}
static int tblptruIsZero(const Node *n) {
  // A two-byte pointer that may reach both code and RAM passes at once when the chip's program
  // memory ends below 65535. The flag tests below cover the rest: far but not code, with some sign
  // of RAM, a warning or null beside it.
  if (nyx18_ptr2Mixed(n) && gCg.chip != nullptr && chip_romTop(gCg.chip) < 65535) return 1;
  PointNode *p = points(n, 2);
  if (p == nullptr || !has(p, F_FAR) || has(p, F_CODEM)) return 0;
  return ptr_hasBankFlag(p, 0) || has(p, F_ANYBANK) || has(p, F_ACCESS) || has(p, F_WARNED) || has(p, F_NULL);
}

// Of the width tests below, a table pointer of width 2 passes both TBLPTR_2 and TBLPTR_3, and one
// of width 3 only TBLPTR_3. COMMON_ID always fails inside a minkvg function, while INTRABANK_ID
// does not ask about the function and also takes any numbered bank without an erratum.
TEST(ISCODE, isCode(n))
TEST(ISCOMBIT, isComBit(n))
TEST(ISQBIT, isQBit(n))
TEST(ISBSR1563BIT, isBsr1563Bit(n))
TEST(TRANSBANK_ID, transbankId(n))
TEST(BSR1563_ERRATA_ID, bankedId(n) && erratumBank(bankOf(n)))
TEST(COMMON_ID, ramDataId(n) && bankOf(n) == BANK_ACCESS && !minkvgFunction())
TEST(INTRABANK_ID, ramDataId(n) && (bankOf(n) == BANK_ACCESS || bankOf(n) >= 0) && !erratumBank(bankOf(n)))
TEST(COMMON_HI_ID, commonHiId(n))
TEST(SAMEBANK, sameBank(n))
TEST(TBLPTR_2, tblptrWidthForPredicates() < 3)
TEST(TBLPTR_3, tblptrWidthForPredicates() < 4)
TEST(TBLPTRU_IS_ZERO, tblptruIsZero(n))
TEST(ISWREG, namedId(n, "_WREG") && (n->t_sym->s_flags & ABSADDR) && inAnyCommon(n->t_sym->s_addr))

#undef TEST

/* ---- The table ---- */

#define BODIES_SIZE(X)                                                                                           \
  X(ISBYTE) X(WORD) X(TRIWORD) X(DWORD) X(QWORD) X(LONG) X(LLONG) X(WORD_OR_MORE) X(OBJ_LESSTHAN_5_BYTES)        \
  X(OBJ_GREATERTHAN_4_BYTES) X(OBJ_GREATERTHAN_2_BYTES) X(NOTBYTE) X(OBJ_LESSTHAN_256_BYTES)                     \
  X(OBJ_LARGERTHAN_256) X(OBJ_3_BYTES_UNSIGN) X(OBJ_4_BYTES_UNSIGN) X(OBJ_8_BYTES_UNSIGN) X(OBJ_3_BYTES_SIGN)    \
  X(UNSIGNED) X(LUNSIGNED) X(SIGNED) X(LSIGNED) X(UNSWORD) X(LUNSWORD) X(LUNSTRIWORD) X(SIGNBYTE) X(LSIGNBYTE)  \
  X(RSIGNBYTE) X(SIGNWORD) X(LSIGNWORD) X(LSIGNTRIWORD) X(SIGNLONG) X(UNSLONG) X(SIGNLLONG) X(UNSLLONG)         \
  X(UNSBYTE) X(LUNSBYTE) X(RUNSBYTE) X(LBYTE) X(LWORD) X(LTRIWORD) X(RBYTE) X(RWORD) X(SHLONG) X(ISFLOAT)        \
  X(NOTFLOAT) X(LISFLOAT) X(RISFLOAT) X(ISDOUBLE) X(LISDOUBLE) X(TRIFLOAT) X(IS_BOOL) X(BIT_TYPE)               \
  X(IS_BOOLEAN_BIT) X(IS_BOOL_OP) X(ISPTR) X(LISPTR) X(NOT_PTR) X(LEFT_NOT_PTR) X(TRIPTR) X(ANY_16_PTR)         \
  X(PTR_TO_PTR) X(NONPTR_TO_PTR) X(PTR_TO_NONPTR) X(TRIPTR_TO_NONPTR) X(PTR_TO_STRUCT) X(STRUCTURE)             \
  X(NEAR_STRUCTURE) X(BYTESTRUCT) X(SMALLSTRUCT) X(NONVOLATILE) X(VOLATILE) X(BYTE_VOLATILE) X(LBYTE_NONVOL)    \
  X(LWORD_NONVOL) X(LONG_NONVOL) X(LLONG_NONVOL) X(ISRAM) X(ISRAM_PTR) X(LISRAM_PTR) X(LISNEAR_PTR) X(ISFAR)     \
  X(OK_PTR_COMPARE) X(SAMESIZE) X(OK_PTR_CONV) X(UNSCONV) X(UNSCONV_NOT_PTR) X(SIGNCONV) X(ZFILL_BYTE_SHIFT)    \
  X(LONG_TO_WORD) X(LLONG_TO_WORD) X(LONG_TO_BYTE) X(LLONG_TO_BYTE) X(WORD_TO_BYTE) X(TRI_TO_WORD)              \
  X(TRI_TO_BYTE) X(LLONG_TO_LONG) X(LONG_TO_TRI) X(LLONG_TO_TRI) X(LONG_TO_FARPTR) X(LLONG_TO_FARPTR)           \
  X(UNSWORD_TO_TRI) X(SIGNWORD_TO_TRI) X(UNSBYTE_TO_TRI) X(SIGNBYTE_TO_TRI) X(SIGNBYTE_TO_LONG)                 \
  X(SIGNWORD_TO_LONG) X(UNSWORD_TO_LONG) X(TRI_TO_LONG) X(SIGNBYTE_TO_LLONG) X(SIGNWORD_TO_LLONG)               \
  X(SIGNLONG_TO_LLONG) X(UNSWORD_TO_LLONG) X(UNSLONG_TO_LLONG) X(TRI_TO_LLONG) X(DOUBLE_TO_TRI) X(TRI_TO_DOUBLE)
#define BODIES_VALUE(X)                                                                                          \
  X(ISFLNEGZERO) X(ISZERO) X(ISONE) X(ISTWO) X(ISTHREE) X(FOUR) X(FIVE) X(SIX) X(SEVEN) X(EIGHT) X(ISTEN)        \
  X(TWELVE) X(FIFTEEN) X(SIXTEEN) X(TWENTYTHREE) X(TWENTYFOUR) X(THIRTYONE) X(THIRTYTWO) X(FORTY) X(FORTYEIGHT) \
  X(FIFTYFIVE) X(FIFTYSIX) X(SIXTYTHREE) X(SIXTYFOUR) X(ONETWENTYSEVEN) X(ONETWENTYEIGHT) X(HEX80) X(BYTE_FF)    \
  X(BYTE256) X(BYTE_FF00) X(HEX8000) X(BYTE65536) X(BYTE16777216) X(MINUSONE) X(MINUS_ONE) X(SMALLNEG)          \
  X(POSITIVE) X(EVENCONST) X(LOWFF) X(SMALLCONST) X(WORDCONST) X(ONE_TO_THREE) X(SECONDBYTE) X(THIRDBYTE)        \
  X(FOURTHBYTE) X(EIGHTHBYTE) X(ONEBYTESET_0) X(ONEBYTESET_1) X(ONEBYTESET_2) X(ONEBYTESET_3) X(POWER_OF_TWO)   \
  X(ONE_LESS_POWER_OF_TWO) X(ONEBIT) X(TWOBIT) X(ONEBIT_8) X(ONEBIT_16) X(ONEBIT_24) X(ONEBIT_32) X(ONEBIT_40)   \
  X(ONEBIT_48) X(ONEBIT_56) X(ONEBITCOMP) X(ONEBITCOMP_8) X(ONEBITCOMP_16) X(ONEBITCOMP_24) X(ONEBITCOMP_32)     \
  X(ONEBITCOMP_40) X(ONEBITCOMP_48) X(ONEBITCOMP_56)
#define BODIES_TREE(X)                                                                                           \
  X(BITOFF_0) X(BITOFF_1) X(BITOFF_2) X(BITOFF_3) X(BITOFF_4) X(BITOFF_5) X(BITOFF_6) X(BITOFF_7) X(ONEBITF)     \
  X(BITF_3BIT) X(BITF_4BIT) X(BITF_5BIT) X(BITF_6BIT) X(BITF_7BIT) X(BITF_GE_3BIT) X(BITF_GE_5BIT)              \
  X(SAME_NOTBIT) X(SAME_SUBTREES) X(SAMEID) X(X_EQ_CONST_OP_X) X(SIDE_EFFECT) X(NOT_REG_ON_LEFT) X(HASWORDREG)  \
  X(HASBYTEREG) X(HAS_RETURN_REG) X(INLINE_FUNC) X(NOOP) X(BREAKPOINT) X(DELAY) X(DELAYWDT) X(DELAY3) X(BDIVOP) \
  X(BMODOP) X(NOLOOP) X(ONELOOP) X(TWOLOOP) X(THREELOOP) X(VA_START) X(NOT_VA_START) X(REENT) X(IN_REWRITE)      \
  X(SPEED_OPTIM) X(COMPILED_STACK) X(OPTIM_3S_OR_REENT) X(OPTIM_3S_OR_LLONG) X(PUSHSPACE_USES_W)                \
  X(OBJ_5_TO_128) X(OBJ_5_TO_256) X(STARINC)
#define BODIES_TARGET(X)                                                                                         \
  X(OBJ_1_BYTES) X(OBJ_2_BYTES) X(OBJ_3_BYTES) X(OBJ_4_BYTES) X(OBJ_8_BYTES) X(OBJ_LARGERTHAN_4) X(HASWREG)      \
  X(ISFSR) X(ISFSR_LEFT) X(STACKID) X(STKID_IN_RANGE) X(REENT_CALL) X(RETV_ON_STACK) X(REENT_VA_FUNC)           \
  X(IS_PARAM_BASE) X(ABSFUNC) X(NULLFPTR) X(USE_SWAPF) X(BSF_SHIFT) X(OVERLAP) X(ISCODE) X(ISCOMBIT) X(ISQBIT)   \
  X(ISBSR1563BIT) X(TRANSBANK_ID) X(BSR1563_ERRATA_ID) X(COMMON_ID) X(INTRABANK_ID) X(COMMON_HI_ID) X(SAMEBANK) \
  X(TBLPTR_2) X(TBLPTR_3) X(TBLPTRU_IS_ZERO) X(ISWREG)

enum { NBODIES = 292 };

// Built once by its constructor. Both arrays start out all null, so a number that no X list names
// keeps a null body, and a number that preds.def does not name keeps a null name.
struct Bodies {
  PredicateFn fn[NBODIES];
  const char *names[NYX18_NNAMES];
  Bodies() : fn{}, names{} {
#define PRED(n, name) names[n] = #name;
// Mode names follow the bodies, so the mode of bit 3 gets slot 295. The 292 written here must stay
// equal to NBODIES.
#define MODE(bit, name) names[292 + bit] = #name;
#include "preds.def"
#undef PRED
#undef MODE
// Each body is stored under its own number, so the order within the X lists is free. A new
// predicate needs its body, its entry in preds.def and its name in one of the lists; without the
// last it compiles but its slot stays null.
#define X(name) fn[NYX18_P_##name] = p_##name;
    BODIES_SIZE(X) BODIES_VALUE(X) BODIES_TREE(X) BODIES_TARGET(X)
#undef X
  }
};
// Filled by a constructor at program start, while nyx18_predicateTable holds only pointers into
// it. A static initialiser in another file must therefore not evaluate predicates, because these
// arrays may still be empty then.
static const Bodies kBodies;

const PredicateTable nyx18_predicateTable = {kBodies.fn, NBODIES, kBodies.names, NYX18_NNAMES, nyx18_targetPredicate,
                                             PRED_TARGETLOW, PRED_TARGETHIGH};

/* ---- The target's evaluator: pointer kinds ---- */

/* The points-to node of a pointer node of the given size (0 any), or null. */
static PointNode *points(const Node *n, uint32_t size) {
  // A node that is no pointer, or has no points-to node, gives null, and the kind tests built on
  // this answer 0 for null. Such a pointer is of no kind at all instead of being taken for RAM.
  if (!isPtr(n) || n->t_point == nullptr) return nullptr;
  PointNode *p = n->t_point;
  /* A variable may carry the node of its own address one level up (a
  ** parameter read back after its store was lowered), and so does a sum
  ** or difference that took its node from such a variable (s + 1 for
  ** s[1]): the pointer's kind is that of the variable's node, one
  ** dereference down.  The address node's own flags say where the
  ** variable lives, not where it points. */
  if (n->t_plevel == 1 && p->p_deref != nullptr && p->p_deref->p_sym != nullptr &&
      p == p->p_deref->p_sym->s_pointfinal)
    p = p->p_deref;
  // The size is that of the asking node. nyx18_ptr2Ram on a three-byte pointer thus gets null and
  // answers 0, which keeps the kinds of different widths apart.
  return size == 0 || sz(n) == size ? p : nullptr;
}
static int has(PointNode *p, uint32_t id) { return ptr_hasFlag(p, id); }
static int romOnly(PointNode *p) {
  // F_NULL is not among the flags refused, so a pointer to code that may also be null still
  // counts. Any RAM flag, or any of the others listed, ends it.
  return !nyx18_ptrIsRam(p) && has(p, F_CODEM) && !has(p, F_INSTRINVAR) && !has(p, F_STACKVAR) &&
         !has(p, F_SECCONST) && !has(p, F_WARNED) && !has(p, F_FAR);
}
// A pointer with no flags at all counts as null too, because nothing is known that it could reach.
static int onlyNull(PointNode *p) { return ptr_flagCount(p) == 0 || ptr_hasOnlyFlag(p, F_NULL); }
static uint32_t targetCount(PointNode *p) { return p->p_targets != nullptr ? ptrset_size(p->p_targets) : 0; }

int nyx18_ptrIsRam(PointNode *p) { return ptr_hasAnyBank(p) || has(p, F_ACCESS) || has(p, F_ANYBANK); }
int nyx18_ptr1Bank0(const Node *n) {
  PointNode *p = points(n, 1);
  if (p == nullptr || !ptr_hasBankFlag(p, 0)) return 0;
  // Bank 0 must be the only place: {bank 0} and {bank 0, null} pass, while {bank 0, bank 1} leaves
  // a count of 2 and fails.
  return ptr_flagCount(p) - (has(p, F_NULL) ? 1 : 0) == 1;
}
int nyx18_ptr1Rom(const Node *n) {
  PointNode *p = points(n, 1);
  return p != nullptr && romOnly(p);
}
int nyx18_ptr2Ram(const Node *n) {
  PointNode *p = points(n, 2);
  // Told by what is missing: a two-byte pointer with no flags, or with null alone, counts as RAM
  // here. nyx18_ptr2Mixed wants F_CODEM, so the two never both hold.
  return p != nullptr && !has(p, F_CODEM) && !has(p, F_FAR);
}
int nyx18_ptr2Rom(const Node *n) {
  PointNode *p = points(n, 2);
  return p != nullptr && romOnly(p);
}
int nyx18_ptr2Mixed(const Node *n) {
  PointNode *p = points(n, 2);
  return p != nullptr && has(p, F_CODEM) && nyx18_ptrIsRam(p);
}
int nyx18_ptr3Rom(const Node *n) {
  PointNode *p = points(n, 3);
  // F_FAR is not enough here. A pointer whose only flag is far is left to farOnly, which
  // NYX18_P_FAR_24_PTR asks at this width.
  return p != nullptr && !nyx18_ptrIsRam(p) && (has(p, F_CODEM) || has(p, F_ABSCONST) || has(p, F_SECCONST));
}
int nyx18_ptr3Mixed(const Node *n) {
  PointNode *p = points(n, 3);
  if (p == nullptr) return 0;
  // A three-byte pointer that is only null is answered as mixed. It has none of the flags
  // nyx18_ptr3Rom looks for, so without this line neither of the two would take it.
  if (onlyNull(p)) return 1;
  return (has(p, F_CODEM) || has(p, F_FAR) || has(p, F_ABSCONST) || has(p, F_SECCONST)) && nyx18_ptrIsRam(p);
}
int nyx18_ptrOnlyNull(const Node *n) {
  // Size 0 lets a pointer of any width through. ptrCompareSize and okPtrZop rely on this to let a
  // wide null operand take the size of the narrower one.
  PointNode *p = points(n, 0);
  return p != nullptr && onlyNull(p);
}

static int farOnly(const Node *n, uint32_t size) {
  PointNode *p = points(n, size);
  return p != nullptr && ptr_hasOnlyFlag(p, F_FAR);
}
static int anyRamPtr(const Node *n) {
  PointNode *p = points(n, 0);
  // Like nyx18_ptr2Ram but for one-byte pointers too, and a pointer without flags passes.
  // Three-byte pointers are refused whatever their flags.
  return p != nullptr && sz(n) != 3 && !has(p, F_CODEM) && !has(p, F_FAR);
}
static int codePtr(const Node *n) {
  PointNode *p = points(n, 0);
  if (p == nullptr || nyx18_ptrIsRam(p)) return 0;
  // With RAM ruled out, a pointer whose only flag is null still fails when it has a single target
  // or none. With two or more targets it counts as code.
  return !ptr_hasOnlyFlag(p, F_NULL) || targetCount(p) > 1;
}
/* Pointer assignments: the source as wide as the node or of size 0; a
** wider one only when nullOk and its targets are only NULL. */
static int okPtrAssign(const Node *n, int nullOk) {
  const Node *src = n->t_op == O_ASSIGN ? R(n) : n->t_op == O_PUSH ? L(n) : nullptr;
  // Only an assignment and a push have a source to check. One of these without its operand fails,
  // and any other operator passes untested.
  if (src == nullptr) return n->t_op != O_ASSIGN && n->t_op != O_PUSH;
  uint32_t s = sz(src), w = sz(n);
  if (s == w || s == 0) return 1;
  // A narrower source fails in both modes. Past this line the source is wider: with nullOk a
  // three-byte null stored in a two-byte pointer passes, and any other three-byte pointer does
  // not.
  if (s < w) return 0;
  PointNode *p = points(src, 0);
  // This wants exactly the null flag. A source with no flags at all, which onlyNull would accept,
  // is refused here.
  return nullOk && p != nullptr && ptr_hasOnlyFlag(p, F_NULL);
}
static int okPtrZop(const Node *n) {
  uint32_t a = sz(L(n)), b = sz(R(n));
  // Equal sizes of 0 mean that both operands are missing or untyped, and that is refused.
  if (a == b) return a != 0;
  const Node *wide = a > b ? L(n) : R(n);
  // For sizes 3 and 2 the three-byte operand must be only null. The narrower size must not be 0,
  // or a missing operand would pass beside a null pointer.
  return nyx18_ptrOnlyNull(wide) && (a > b ? b : a) != 0;
}
static int sameSame(const Node *n) {
  const Node *l = L(n);
  if (l == nullptr || sz(n) != sz(l) || isFloat(n) || isFloat(l) || cls(n) == C_VOID || cls(l) == C_VOID) return 0;
  if (!isPtr(n) && !isPtr(l)) return 1;
  // A pointer and a number never match, even at equal size. Two pointers must carry the same
  // points-to flags, because pointers of one width can still be of different kinds.
  return isPtr(n) && isPtr(l) && n->t_point != nullptr && l->t_point != nullptr && ptr_sameFlags(n->t_point, l->t_point);
}

int nyx18_targetPredicate(Node *n, uint32_t number, int64_t arg) {
  (void)arg;
  // Numbers without a case answer 0. The patterns that ask about a right or left operand pass it
  // on unchecked, since the kind tests take a null node.
  switch (number) {
  case NYX18_P_BANK0_8_PTR: return nyx18_ptr1Bank0(n);
  case NYX18_P_RIGHT_BANK0_8_PTR: return nyx18_ptr1Bank0(R(n));
  case NYX18_P_CODE_8_PTR: return nyx18_ptr1Rom(n);
  case NYX18_P_RIGHT_CODE_8_PTR: return nyx18_ptr1Rom(R(n));
  case NYX18_P_CODE_16_PTR: return nyx18_ptr2Rom(n);
  case NYX18_P_DATA_16_PTR: return nyx18_ptr2Ram(n);
  case NYX18_P_MIXED_16_PTR: return nyx18_ptr2Mixed(n);
  case NYX18_P_CODE_24_PTR: return nyx18_ptr3Rom(n);
  case NYX18_P_MIXED_24_PTR: return nyx18_ptr3Mixed(n);
  // R(n) and its points-to node can be read without a check after the &&: nyx18_ptrOnlyNull has
  // already answered 0 when either is null.
  case NYX18_P_R_NULL_PTR: return nyx18_ptrOnlyNull(R(n)) && targetCount(R(n)->t_point) == 1;
  case NYX18_P_FAR_PTR: return farOnly(n, 0);
  case NYX18_P_FAR_16_PTR: return farOnly(n, 2);
  case NYX18_P_FAR_24_PTR: return farOnly(n, 3);
  case NYX18_P_ANY_RAM_PTR: return anyRamPtr(n);
  case NYX18_P_RIGHT_ANY_RAM_PTR: return anyRamPtr(R(n));
  case NYX18_P_CODE_PTR: return codePtr(n);
  case NYX18_P_LEFT_CODE_PTR: return codePtr(L(n));
  case NYX18_P_OK_PTR_ASSIGN_SRC_NULL: return okPtrAssign(n, 1);
  case NYX18_P_OK_PTR_ASSIGN: return okPtrAssign(n, 0);
  case NYX18_P_OK_PTR_ZOP: return okPtrZop(n);
  case NYX18_P_SAFE_UNSCOV_BYTE_TO_WORD:
    // For a pointer result the operand must be null or point to bank 0 only, where the high byte
    // of the address is zero. For any other result it is enough that the operand exists and is not
    // signed.
    return isPtr(n) ? nyx18_ptrOnlyNull(L(n)) || nyx18_ptr1Bank0(L(n)) : L(n) != nullptr && !isSigned(L(n));
  case NYX18_P_SAMESAME: return sameSame(n);
  default: return 0;
  }
}

// Passes 0 as the argument, which costs nothing, as every body here and nyx18_targetPredicate
// ignore it.
int nyx18_evalPredicate(Node *node, uint32_t number) { return evalPredicate(node, number, 0); }
