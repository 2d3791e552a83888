/*
** pred: the NYX12/NYX14 pattern predicates, one body per number of
** preds.def: the core's in the body table, the target's in one switch,
** which ends the run (689) on any number it does not answer.
*/
#include "pred.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "alert.h"
#include "code.h"
#include "codeptr.h"
#include "coderegs.h"
#include "frame.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "space.h"
#include "spaces.h"
#include "vector.h"
#include "zeldebug.h"
#include "cgframe.h"
#include "cgen.h"
#include "lex.h"
#include "main.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "wpa.h"

/* Predicate numbers by name (preds.def). */
enum {
// preds.def is expanded twice with different macros: here each PRED row becomes an enumerator and
// MODE rows vanish, later the Nyx1xBodies constructor turns the same rows into name strings. One
// row therefore feeds both the number and its name.
#define PRED(n, name) NYX1X_P_##name = n,
#define MODE(bit, name)
#include "preds.def"
#undef PRED
#undef MODE
  // Used as a highest index, not a count: the body table has NYX1X_NPRED + 1 slots so that number
  // 225 itself can be looked up.
  NYX1X_NPRED = 225,
  /* Two empty names, then the mode names from bit 0. */
  NYX1X_MODENAMES = 228,
  // Room for mode bits 0 to 17, which land in rows 228 to 245. A MODE row with a higher bit would
  // write past the name table unless this grows with it.
  NYX1X_NNAMES = NYX1X_MODENAMES + 18
};

/* Arithmetic classes of typeArith. */
enum { C_SIGNED = 1, C_UNSIGNED = 2, C_FLOAT = 3 };

/* The largest count the three nested delay loops reach. */
enum : uint64_t { DELAY_MAX3 = 50463240 };

/* Every reader takes a null node. */
static uint32_t sz(const Node *n) { return n != nullptr && n->t_type != nullptr ? nodeSize(n) : 0; }
// A pointer is classed as unsigned before typeArith is asked, so tests such as LUNSWORD accept a
// 2-byte pointer too. A missing node or type gives 0, which equals none of the three classes.
static uint32_t cls(const Node *n) {
  if (n == nullptr || n->t_type == nullptr) return 0;
  return nodeIsPointer(n) ? (uint32_t)C_UNSIGNED : typeArith(n->t_type);
}
// L and R pass null through, so chains like L(R(n)) need no check at each step; a missing link
// simply fails the test that receives it.
static Node *L(const Node *n) { return n != nullptr ? n->t_left : nullptr; }
static Node *R(const Node *n) { return n != nullptr ? n->t_right : nullptr; }
static int reentrant(const Symbol *s) { return s != nullptr && (s->s_track & ST_REENTRANT) != 0; }
static int isShift(const Node *n) { return n != nullptr && (n->t_op == O_SHL || n->t_op == O_SHR); }
static int unqualPtr(const Node *n) {
  return n != nullptr && n->t_type != nullptr && typeUnqual(n->t_type)->t_item == T_PTR;
}
// Needs a real node, since the file and line are read from it. The cast makes a negative count
// enormous, so it fails every loop limit and ends in THREELOOP's message.
static uint64_t delayCount(const Node *n) { return (uint64_t)constOperandValue(n, n->t_file, n->t_line); }

static int optim3sOrReent(void) {
  if (gCg.globopt > 1 && (gCg.mode & target.modeSpeedopt)) return 1;
  if (data_stack_model & 4) return 1;
  if (reentrant(gLex.curFunc)) return 1;
  return gCg.globopt > 1 && (gCg.mode & target.modeSpaceopt);
}

/* A one-byte rotate: shifts of one tree in opposite directions, or the
** assignment of such a combination to the tree that is shifted. */
static int useSwapf(const Node *n) {
  // An assignment such as x = x << 4 | x >> 4 is first checked for its own shape: a combining
  // operator, a shift on each side, and a destination equal to the tree the left shift works on.
  if (n->t_op == O_ASSIGN) {
    const Node *r = R(n);
    if (r == nullptr || (r->t_op != O_XOR && r->t_op != O_OR && r->t_op != O_PLUS)) return 0;
    if (!isShift(L(r)) || !isShift(R(r)) || L(L(r)) == nullptr || L(n) == nullptr || !treeEqual(L(L(r)), L(n))) return 0;
    // From here on the assignment is treated like a bare combination, so the size tested below is
    // that of the right side.
    n = r;
  }
  const Node *l = L(n), *r = R(n);
  // Both operands are known to be shifts by the time their operators are compared, so unequal
  // operators mean one goes left and the other right.
  return isShift(l) && isShift(r) && sz(n) == 1 && l->t_op != r->t_op && L(l) != nullptr && L(r) != nullptr &&
         treeEqual(L(l), L(r));
}

// Gives every core body the one signature the function table stores, so a body can be entered
// there by name.
#define BODY(name) static int p_##name(Node *n, int64_t arg)
// The expression is reduced to 0 or 1, so a flag test may be passed as it is. The void casts are
// for expressions such as REENT that use neither parameter.
#define TEST(name, expr) \
  BODY(name) {           \
    (void)n, (void)arg;  \
    return (expr) ? 1 : 0; \
  }

// A node without a type has size 0: it fails the exact size tests but passes the upper bounds,
// such as OBJ_LESSTHAN_5_BYTES. Tests that read n's fields directly need a real node.
TEST(ISBYTE, sz(n) == 1)
TEST(WORD, sz(n) == 2)
TEST(TRIWORD, sz(n) == 3)
TEST(DWORD, sz(n) == 4)
TEST(QWORD, sz(n) == 8)
TEST(LONG, cls(n) != C_FLOAT && sz(n) == 4)
TEST(LLONG, pred_isLongLongInt(n))
TEST(OBJ_LESSTHAN_5_BYTES, sz(n) <= 4)
TEST(OBJ_LESSTHAN_3_BYTES, sz(n) <= 2)
TEST(OBJ_LESSTHAN_7_BYTES, sz(n) <= 6)
TEST(OBJ_LESSTHAN_16_BYTES, sz(n) <= 15)
TEST(OBJ_LESSTHAN_32_BYTES, sz(n) <= 31)
TEST(OBJ_LESSTHAN_33_BYTES, sz(n) <= 32)
TEST(OBJ_GREATERTHAN_4_BYTES, sz(n) > 4)
TEST(OBJ_GREATERTHAN_31_BYTES, sz(n) > 31)
TEST(UNSIGNED, cls(n) == C_UNSIGNED || isBoolType(n->t_type))
TEST(IS_BOOL, isBoolType(n->t_type))
TEST(IS_BOOL_OP, (dopetab[n->t_op] & 0x30) == 0x20)
TEST(REENT, reentrant(gLex.curFunc))
TEST(INLINE_FUNC, n->t_op == O_ID && n->t_sym != nullptr && (n->t_sym->s_track & ST_BUILTIN))
TEST(DELAY, symNameIs(n->t_sym, "__delay"))
TEST(DELAYWDT, symNameIs(n->t_sym, "__delaywdt"))
TEST(DELAY3, symNameIs(n->t_sym, "__delay3"))
TEST(NOLOOP, delayCount(n) <= 8)
TEST(ONELOOP, delayCount(n) <= 1792)
TEST(TWOLOOP, delayCount(n) <= 197126)
BODY(THREELOOP) {
  (void)arg;
  // The delay limits nest: a count of 5 passes NOLOOP and all the loop tests, 2000 only TWOLOOP
  // and THREELOOP. This last one also reports a count that is too large, which is why it is a
  // written-out body and not a TEST.
  if (delayCount(n) <= DELAY_MAX3) return 1;
  alert_msgOnce(1274, (unsigned long)DELAY_MAX3);
  return 0;
}
// Holds for speed or space optimisation above level 1, for the stack model bit, or for a reentrant
// current function; any one is enough.
TEST(OPTIM_3S_OR_REENT, optim3sOrReent())
TEST(OVERLAP, treeOperandsOverlap(n))
TEST(VOLATILE, n->t_type != nullptr && n->t_type->t_item == T_QUAL && (n->t_type->t_quals & 0x2))
TEST(STACKID, n->t_op == O_ID && n->t_sym != nullptr && (n->t_sym->s_storage == PARVAR || n->t_sym->s_storage == AUTOVAR) &&
                  reentrant(symOwnerFunction(n->t_sym)))
TEST(IN_REWRITE, gStmt.inRewrite != 0)
TEST(NULLFPTR, gWpa.lateAlloc && n->t_op == O_CALL && L(n) != nullptr && (L(n)->t_op == O_STAR || L(n)->t_op == O_ID) &&
                   n->t_funptr != nullptr && (n->t_funptr->s_flags & (ABSADDR | SF_FAKE)) == (ABSADDR | SF_FAKE) &&
                   n->t_funptr->s_addr == 0)
TEST(USE_SWAPF, useSwapf(n))
TEST(PTR_TO_PTR, unqualPtr(R(n)) && unqualPtr(L(n)))

#define NYX1X_CORE_BODIES(X)                                                                                   \
  X(ISBYTE) X(OBJ_1_BYTES, ISBYTE) X(WORD) X(OBJ_2_BYTES, WORD) X(TRIWORD) X(OBJ_3_BYTES, TRIWORD) X(DWORD)      \
  X(OBJ_4_BYTES, DWORD) X(QWORD) X(OBJ_8_BYTES, QWORD) X(LONG) X(LLONG) X(OBJ_LESSTHAN_5_BYTES)                 \
  X(OBJ_LESSTHAN_3_BYTES) X(OBJ_LESSTHAN_7_BYTES) X(OBJ_LESSTHAN_16_BYTES) X(OBJ_LESSTHAN_32_BYTES)              \
  X(OBJ_LESSTHAN_33_BYTES) X(OBJ_GREATERTHAN_4_BYTES) X(OBJ_GREATERTHAN_31_BYTES) X(UNSIGNED) X(IS_BOOL)        \
  X(IS_BOOL_OP) X(REENT) X(INLINE_FUNC) X(DELAY) X(DELAYWDT) X(DELAY3) X(NOLOOP) X(ONELOOP) X(TWOLOOP)          \
  X(THREELOOP) X(OPTIM_3S_OR_REENT) X(OVERLAP) X(VOLATILE) X(STACKID) X(IN_REWRITE) X(NULLFPTR) X(USE_SWAPF)    \
  X(PTR_TO_PTR)

struct Nyx1xBodies {
  // Indexed directly by predicate number. A slot left null means that the core has no body for
  // that number.
  PredicateFn fn[NYX1X_NPRED + 1];
  const char *names[NYX1X_NNAMES];
  // The zeroing must come first: unknownPredicate tells an unnamed row by its null, and
  // nyx1x_corePredicateCount counts the slots that are not null.
  Nyx1xBodies() : fn{}, names{} {
#define PRED(n, name) names[n] = #name;
// Mode names sit after the predicate names in the same array: bit 0 goes to row 228, bit 3 to row
// 231.
#define MODE(bit, name) names[NYX1X_MODENAMES + bit] = #name;
#include "preds.def"
#undef PRED
#undef MODE
#define BODY_OF(name, ...) p_##name
// X(WORD) stores p_WORD under its own number. X(OBJ_1_BYTES, ISBYTE) expands to BODY_OF(ISBYTE,
// OBJ_1_BYTES), whose first argument wins, so the alias number gets p_ISBYTE. __VA_OPT__ supplies
// the comma only when a second name is given.
#define X(name, ...) fn[NYX1X_P_##name] = BODY_OF(__VA_ARGS__ __VA_OPT__(, ) name);
    NYX1X_CORE_BODIES(X)
#undef X
#undef BODY_OF
  }
};
// Filled by a constructor, so the entries must not be relied on from a static initialiser in
// another source file, which may run earlier.
static const Nyx1xBodies kBodies;

/* ---- The target's evaluator ---- */

Nyx1xPredState gNyx1xPred;

// The vector is released before the state is overwritten, or its only pointer would be lost.
// Afterwards the list is empty again, so a pointer reported before can be reported once more.
void nyx1x_predReset(void) {
  vec_destroy(gNyx1xPred.warned);
  gNyx1xPred = Nyx1xPredState{};
}

/* Register numbers of the groups the HAS predicates name (regs.def). */
enum { R_WREG = 1, R_FSR0 = 78, R_FSR1 = 79, R_BTEMP0 = 11, R_BTEMP11 = 22, R_WTEMP0 = 58, R_WTEMP6 = 64,
       R_TTEMP0 = 65, R_TTEMP4 = 69, R_LTEMP0 = 70, R_LTEMP2 = 72, R_LLTEMP0 = 74, R_LLTEMP3 = 77 };
/* Qualifier bits: const or far (program memory), the control registers. */
enum : uint64_t { Q_CONSTFAR = 0x400004, Q_CONTROL = 0x8000, Q_EEPROMBIT = 0x200000 };
/* Flag words: the alias inside the parameter block; s_track marks. */
enum : uint64_t { SF_INPARBLOCK = 0x4000, ST_INREGBIT = 0x4, ST_ADDRTAKEN = 0x100, ST_ENTRYLABEL = 0x20000000 };
enum { MSG_UNKNOWN_PRED = 689, MSG_NULL_FPTR = 1088 };

static int isConst(const Node *n) { return n != nullptr && n->t_op == O_CONST; }
static int isFloat(const Node *n) { return cls(n) == C_FLOAT; }
static int isPtr(const Node *n) { return n != nullptr && n->t_type != nullptr && typeIs(n->t_type, T_PTR); }
static int isBool(const Node *n) { return n != nullptr && isBoolType(n->t_type); }
static int isSigned(const Node *n) { return cls(n) == C_SIGNED; }
static int isUns(const Node *n) { return cls(n) == C_UNSIGNED; }
// A bool passes here whatever arithmetic class typeArith gives it.
static int unsOrBool(const Node *n) { return isUns(n) || isBool(n); }
// True for anything without an arithmetic class, a missing node or type included. SAMESAME uses it
// to refuse nodes that agree only in size.
static int isVoid(const Node *n) { return n == nullptr || n->t_type == nullptr || typeArith(n->t_type) == 0; }
static uint64_t quals(const Node *n) { return n != nullptr ? typeQuals(n->t_type) : 0; }
// Null for every node that is not an identifier, so callers test the node kind and the symbol in
// one step.
static Symbol *idSym(const Node *n) { return n != nullptr && n->t_op == O_ID ? n->t_sym : nullptr; }
static int isStruct(const Node *n) { return n != nullptr && n->t_type != nullptr && typeIs(n->t_type, T_STRUCT); }
static int hasVarargs(Symbol *f) { return f != nullptr && typeIsVarargFunction(f->s_type); }
static int bigReturn(Symbol *f) { return f != nullptr && func_bigReturnSize(f) != 0; }

/* A constant's value between two bounds. */
static int valueIn(const Node *n, int64_t lo, int64_t hi) { return isConst(n) && n->t_val >= lo && n->t_val <= hi; }
static int valueIs(const Node *n, int64_t v) { return isConst(n) && n->t_val == v; }
/* Bits only within mask (zero included). */
static int bitsWithin(const Node *n, uint64_t mask) { return isConst(n) && ((uint64_t)n->t_val & ~mask) == 0; }
// Shifting a 64-bit value by 64 is undefined, so 8 bytes and more take the full mask directly, as
// does size 0. Two bytes give 0xFFFF.
static uint64_t widthMask(uint32_t bytes) { return bytes == 0 || bytes >= 8 ? ~0ull : (1ull << (8 * bytes)) - 1; }
// v - 1 flips the lowest set bit and all below it, so the AND is zero only when no other bit is
// set: 0x40 & 0x3F is 0, but 0x60 & 0x5F is 0x40. Zero needs its own test.
static int oneBit(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

/* Exactly one bit set at the width constants have (the sign bit alone
** counts), in [lo, lo + 7]. */
static int oneBitIn(const Node *n, uint32_t lo, uint32_t hi) {
  // constBitInfo fills in the position, so its call must stay ahead of the range tests in the
  // condition. For 0x400 the position is 10, which satisfies ONEBIT_8 (8 to 15) and not ONEBIT_16.
  uint32_t at = 0;
  return isConst(n) && constBitInfo(n->t_val, &at) == 1 && at >= lo && at <= hi;
}
static int constOneBit(const Node *n) { return oneBitIn(n, 0, 63); }
static int sameBytes(const Node *n, uint32_t bytes) {
  if (!isConst(n)) return 0;
  uint64_t v = (uint64_t)n->t_val;
  // Each higher byte is compared with the lowest one: 0x11111111 passes for four bytes, 0x11111112
  // does not. Bytes beyond the given width are not looked at, so 0x11111111 fails for eight.
  for (uint32_t i = 1; i < bytes; i++)
    if (((v >> (8 * i)) & 0xFF) != (v & 0xFF)) return 0;
  return 1;
}

/* The single-precision pattern of a 4-byte floating constant. */
static int fconst4(const Node *n) { return n != nullptr && n->t_op == O_FCONST && sz(n) == 4; }
static uint32_t floatBits(const Node *n) {
  // The value is rounded to single precision first, then its bytes are copied; memcpy avoids
  // reading a float through an integer pointer. 1.0 gives 0x3F800000.
  float f = (float)n->t_fval;
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  return b;
}
// A 4-byte float counts as zero as soon as its exponent field is 0, so a denormal such as 1e-40
// passes too. Floats of other sizes must compare equal to 0.0, which -0.0 also does.
static int isZero(const Node *n) {
  if (isConst(n)) return n->t_val == 0;
  if (n == nullptr || n->t_op != O_FCONST) return 0;
  if (fconst4(n) && ((floatBits(n) >> 23) & 0xFF) == 0) return 1;
  return n->t_fval == 0.0;
}
static int negZero(const Node *n) {
  // Sign bit set and exponent field 0. The fraction is ignored, so a negative denormal such as
  // -1e-40 is taken for -0.0, in line with isZero.
  return fconst4(n) && (floatBits(n) >> 31) != 0 && ((floatBits(n) >> 23) & 0xFF) == 0;
}

/* Widening to `to` bytes (not floating) from an L of `from` bytes that test accepts. */
static int widens(const Node *n, uint32_t to, uint32_t from, int (*test)(const Node *)) {
  // SIGNBYTE_TO_LONG, for example, asks for a 4-byte node over a signed 1-byte operand. The
  // operand needs no float check of its own, because isSigned and isUns already exclude that
  // class.
  return sz(n) == to && !isFloat(n) && L(n) != nullptr && sz(L(n)) == from && test(L(n));
}
/* Narrowing a non-floating L of `from` bytes to `to` bytes. */
static int narrows(const Node *n, uint32_t from, uint32_t to, int nodeNotFloat) {
  // nodeNotFloat also refuses a floating result. The callers set it for results of 3 and 4 bytes,
  // sizes that TRIFLOAT and ISDOUBLE claim as well, and leave it clear for 1 and 2 bytes.
  return L(n) != nullptr && sz(L(n)) == from && !isFloat(L(n)) && sz(n) == to && (!nodeNotFloat || !isFloat(n));
}
static int widening(const Node *n) { return L(n) != nullptr && sz(n) > sz(L(n)) && !isFloat(n); }

/* The register a node holds its value in: a REG, or an identifier held in one. */
static uint32_t heldReg(const Node *n) {
  // Register number 0 means held in no register; regIn depends on that when it rejects 0 before
  // comparing.
  if (n == nullptr) return 0;
  if (n->t_op == O_REG) return (uint32_t)n->t_val;
  return idSym(n) != nullptr ? n->t_sym->s_reg : 0;
}
// Both ends are included, so each group must stay a contiguous run of numbers. If regs.def is
// renumbered, the R_ constants have to follow it.
static int regIn(const Node *n, uint32_t lo, uint32_t hi) {
  uint32_t r = heldReg(n);
  return r != 0 && r >= lo && r <= hi;
}

/* ---- Pointer records ---- */

static PointNode *record(const Node *n) { return isPtr(n) ? n->t_point : nullptr; }
// A node that is no pointer, or has no record, has no flags; callers therefore read a 0 as not
// known to be so.
static int flag(const Node *n, uint32_t id) {
  PointNode *p = record(n);
  return p != nullptr && ptr_hasFlag(p, id);
}
static int anyBankOrCommon(PointNode *p) {
  return ptr_hasAnyBank(p) || ptr_hasFlag(p, NYX1X_PF_COMMON) || ptr_hasFlag(p, NYX1X_PF_ANYBANK);
}
// Only code targets: one data bank or the common flag rules the pointer out. A pointer that may
// reach both code and data is neither CONSTPTR nor ISBANKPTR, though PTR_TO_CONST still accepts
// it.
static int constPtr(const Node *n) {
  PointNode *p = record(n);
  return p != nullptr && ptr_hasFlag(p, NYX1X_PF_CODEM) && !anyBankOrCommon(p);
}
// A pointer carrying just the null flag counts as a data pointer, provided the code flag is
// absent.
static int bankPtr(const Node *n) {
  PointNode *p = record(n);
  return p != nullptr && !ptr_hasFlag(p, NYX1X_PF_CODEM) && (anyBankOrCommon(p) || ptr_hasFlag(p, NYX1X_PF_NULL));
}
// Works on the dereferencing node and reads its operand's record. Exactly one bank must be
// possible, so the any-bank flag disqualifies the pointer even if a single bank is counted.
static int directPtr(const Node *n) {
  PointNode *p = record(L(n));
  return p != nullptr && !ptr_hasFlag(p, NYX1X_PF_ANYBANK) && !ptr_hasFlag(p, NYX1X_PF_CODEM) && ptr_bankCount(p) == 1;
}
// Both operands need a record, and neither may reach code, before their bank sets are compared.
static int sameBankPtrs(const Node *n) {
  PointNode *a = record(L(n)), *b = record(R(n));
  return a != nullptr && b != nullptr && !ptr_hasFlag(a, NYX1X_PF_CODEM) && !ptr_hasFlag(b, NYX1X_PF_CODEM) &&
         ptr_sameBanks(a, b);
}
// Answers no until the pointer graph is complete, because a pointer that has only null so far may
// still gain targets.
static int nullOnly(const Node *n) {
  PointNode *p = record(n);
  return gSym.pointGraphCompleted && p != nullptr && ptr_hasOnlyFlag(p, NYX1X_PF_NULL);
}

/* ---- Symbols and spaces ---- */

static VarSpace *spaceOf(const Node *n) { return n != nullptr && n->t_sym != nullptr ? symGetSpace(n->t_sym) : nullptr; }
// The list of linear spaces may not exist, in which case no space is linear.
static int linearSpace(VarSpace *v) {
  return v != nullptr && gNyx1xSpace.linearSpaces != nullptr && vec_indexOf(gNyx1xSpace.linearSpaces, v) != VEC_NOT_FOUND;
}
static int codeSpace(const VarSpace *v) { return v != nullptr && v->v_space == 0; }
static int bankedSpace(const VarSpace *v) { return v != nullptr && v->v_space == 1; }
// A dereference is judged by the pointer's flags, an identifier by its space. The identifier needs
// both space 3 and the qualifier bit; either one alone is not enough.
static int isEeprom(const Node *n) {
  if (n == nullptr) return 0;
  if (n->t_op == O_STAR) return flag(L(n), NYX1X_PF_EEPROM);
  VarSpace *v = idSym(n) != nullptr ? symGetSpace(n->t_sym) : nullptr;
  return v != nullptr && v->v_space == 3 && (quals(n) & Q_EEPROMBIT) != 0;
}
static int isCode(const Node *n) {
  if (n == nullptr) return 0;
  if (n->t_op == O_STAR) return flag(L(n), NYX1X_PF_CODEM);
  Symbol *s = idSym(n);
  // Parameters, automatics and symbols marked as held in a register are ruled out before the space
  // is asked, so the space number cannot turn them into code objects.
  return s != nullptr && !(s->s_track & ST_INREGBIT) && s->s_storage != PARVAR && s->s_storage != AUTOVAR &&
         codeSpace(symGetSpace(s));
}
static int bigObject(const Node *n, int notConstFar) {
  uint32_t s = sz(n);
  // Sizes 5 to 255: four bytes and less are left out, and 255 is the largest count that fits in a
  // byte. With notConstFar set, a const or far object is refused as well.
  return s >= 5 && s <= 255 && (!notConstFar || !(quals(n) & Q_CONSTFAR));
}
static int bigLinearId(const Node *n) {
  VarSpace *v = idSym(n) != nullptr ? symGetSpace(n->t_sym) : nullptr;
  DB_ASSERT(n->t_op == O_ID);
  if (v == nullptr || (quals(n) & Q_CONSTFAR)) return 0;
  // Unlike bigObject there is no upper size limit, and a linear space qualifies an object of any
  // size.
  return sz(n) > 4 || linearSpace(v);
}
static int isVolat(const Node *n) {
  Symbol *s = idSym(n);
  // Anything but an identifier is judged by the effects of its whole tree. The cast is there
  // because treeEffects takes a non-const node.
  if (s == nullptr) return (treeEffects((Node *)n) & TF_VOLATILE) != 0;
  // A volatile identifier counts only if it has a fixed address or is merely declared here; for
  // other symbols the answer is 0 whatever their qualifiers.
  if (!(s->s_flags & (ABSADDR | SF_DECLONLY))) return 0;
  return (s->s_track & ST_VOLATILE) || (typeQuals(s->s_type) & Q_VOLATILE);
}
// Bank -1 is the mark looked for, in three places: the space of an identifier held in no register,
// the parameter block of a called function, and the first target of a dereferenced pointer. Other
// nodes answer no.
static int commonMem(const Node *n) {
  if (n->t_op == O_ID) {
    VarSpace *v = spaceOf(n);
    return n->t_sym != nullptr && n->t_sym->s_reg == 0 && v != nullptr && v->v_bank == -1;
  }
  if (n->t_op == O_CALL) {
    // For a call that names no symbol directly, the function recorded on the call node supplies
    // the block.
    Symbol *f = idSym(L(n)) != nullptr ? L(n)->t_sym : n->t_funptr;
    Symbol *block = f != nullptr ? f->s_parblock : nullptr;
    return block != nullptr && block->s_space != nullptr && block->s_space->v_bank == -1;
  }
  if (n->t_op == O_STAR) {
    PointNode *p = L(n) != nullptr ? L(n)->t_point : nullptr;
    Symbol *t = p != nullptr ? pointFirstTarget(p) : nullptr;
    VarSpace *v = t != nullptr ? symGetSpace(t) : nullptr;
    return v != nullptr && v->v_bank == -1;
  }
  return 0;
}
// The order of the tests matters: register, control and linear cases are refused first, then
// locals off the stack are accepted without looking at their space any further, and what is left
// must lie in banked memory.
static int directAddr(const Node *n) {
  Symbol *s = idSym(n);
  DB_ASSERT(n->t_op == O_ID);
  if (s == nullptr || (s->s_track & ST_INREGBIT)) return 0;
  if ((nyx1x_arch() & NYX1X_BASELINE) && (typeQuals(s->s_type) & Q_CONTROL)) return 0;
  VarSpace *v = symGetSpace(s);
  if (linearSpace(v)) return 0;
  // A symbol with no space counts as off the stack, so a local that has none still qualifies on
  // the next lines.
  int offStack = v == nullptr || v != gSpace.stack;
  if (s->s_storage == AUTOVAR && offStack) return 1;
  // Parameters carry a condition automatics do not: the function that owns them must not be
  // reentrant.
  if (s->s_storage == PARVAR && offStack && !reentrant(symOwnerFunction(s))) return 1;
  // Without a space only a symbol that is declared but not defined passes. This must precede the
  // last lines, which read the space.
  if (v == nullptr) return (s->s_flags & SF_DECLONLY) != 0;
  if (!bankedSpace(v)) return 0;
  // On the enhanced cores the banked space named BIGRAM is excluded; the others accept every
  // banked space.
  return !(nyx1x_arch() & NYX1X_ENHANCED) || strcmp(v->v_name, "BIGRAM") != 0;
}
static int sameBankIds(const Node *n, uint32_t size) {
  if (sz(n) != size || isFloat(n)) return 0;
  VarSpace *a = idSym(L(n)) != nullptr ? spaceOf(L(n)) : nullptr, *b = idSym(R(n)) != nullptr ? spaceOf(R(n)) : nullptr;
  // Both operands must be identifiers with a space, so two missing spaces never count as the same
  // bank.
  return a != nullptr && b != nullptr && a->v_bank == b->v_bank;
}

/* ---- Calls and functions ---- */

static Symbol *callee(const Node *call) {
  // A directly named function wins; otherwise the one recorded on the call is used. The result may
  // be null, which callers have to allow for.
  Symbol *f = idSym(L(call));
  return f != nullptr && symIsFunction(f) ? f : call->t_funptr;
}
static int retvInW(const Node *n) {
  Symbol *f;
  // A stored call is judged by size alone. A forced value belongs to the current function's
  // return, a call to its callee; other nodes answer no.
  if (n->t_op == O_STORECALL) return sz(n) == 1;
  if (n->t_op == O_FORCE) f = gLex.curFunc;
  else if (n->t_op == O_CALL) f = callee(n);
  else return 0;
  DB_ASSERT(f != nullptr);
  if (sz(n) != 1) return 0;
  // A reentrant function gives its byte in W only if it has neither a big return value nor
  // variable arguments.
  return !reentrant(f) || (!bigReturn(f) && !hasVarargs(f));
}
static int useHwStack(const Node *n) {
  // In a stored call the call is the right operand if that is an O_CALL, otherwise the left one.
  // Any other node has to be the call itself.
  const Node *call = n->t_op == O_STORECALL ? R(n) != nullptr && R(n)->t_op == O_CALL ? R(n) : L(n) : n;
  DB_ASSERT(call != nullptr && call->t_op == O_CALL);
  if (call == nullptr || call->t_op != O_CALL) return 0;
  Symbol *f = callee(call);
  // An unknown callee is assumed to use the hardware stack; only a function marked
  // NYX1X_ST_STACKCALL does not.
  return f == nullptr || !(f->s_track & NYX1X_ST_STACKCALL);
}
static int retvOnStack(const Node *n) { return n->t_op == O_CALL && bigReturn(callee(n)); }
static int fixedFunc(const Symbol *s) { return s != nullptr && (s->s_flags & (ABSADDR | SF_FAKE)) == (ABSADDR | SF_FAKE); }

/* A call through a pointer nothing was assigned to: warned once per pointer. */
static int invalidTarget(const Node *n) {
  // The answer waits for the completed pointer graph, and only calls through a dereferenced
  // pointer are considered.
  if (!gSym.pointGraphCompleted || n->t_op != O_CALL || L(n) == nullptr || L(n)->t_op != O_STAR) return 0;
  Symbol *f = n->t_funptr;
  if (!fixedFunc(f) || f->s_addr != 0) return 0;
  Node *ptr = L(L(n));
  // The pointer's own symbol keys the warning. When the pointer has none, the recorded function
  // takes its place, so such calls share one warning.
  Symbol *ps = ptr != nullptr && ptr->t_sym != nullptr ? ptr->t_sym : f;
  if (gNyx1xPred.warned == nullptr) gNyx1xPred.warned = vec_new();
  // The matcher may ask about one call repeatedly, so each symbol is reported the first time only.
  // The answer below stays 1 either way.
  if (vec_indexOf(gNyx1xPred.warned, ps) == VEC_NOT_FOUND) {
    vec_add(gNyx1xPred.warned, ps);
    alert_msg(MSG_NULL_FPTR, ps->s_basename != nullptr ? ps->s_basename : "");
  }
  return 1;
}
static int anyTargetReentrant(const Node *ptr) {
  PointNode *p = ptr != nullptr ? ptr->t_point : nullptr;
  if (p == nullptr || p->p_targets == nullptr) return 0;
  // The vector is owned here and destroyed below. That is why the loop stops through its condition
  // and not by returning from inside.
  Vector *v = ptrset_vector(p->p_targets);
  int any = 0;
  for (uint32_t i = 0; i < vec_size(v) && !any; i++) {
    Symbol *t = ((PointNode *)vec_elementAt(v, i))->p_sym;
    any = t != nullptr && symIsFunction(t) && reentrant(t);
  }
  vec_destroy(v);
  return any;
}
static int reentVaFunc(const Node *n) {
  Symbol *s = idSym(n);
  if (s != nullptr) return symIsFunction(s) && reentrant(s) && hasVarargs(s);
  return n->t_op == O_STAR && anyTargetReentrant(L(n));
}
/* The function an identifier names, or the first a dereferenced pointer reaches. */
static Symbol *functionOf(const Node *n) {
  // Any node that is not an identifier is taken as a dereference, whose pointer sits in the left
  // operand.
  if (n->t_op == O_ID) return n->t_sym;
  PointNode *p = L(n) != nullptr ? L(n)->t_point : nullptr;
  return p != nullptr ? pointFirstTarget(p) : nullptr;
}
static int indirFunc(const Node *n) {
  DB_ASSERT(n->t_op == O_ID || n->t_op == O_STAR);
  if (n->t_op != O_ID && n->t_op != O_STAR) return 0;
  Symbol *f = functionOf(n);
  return f != nullptr && (f->s_track & ST_ADDRTAKEN) != 0;
}
static int stackFunc(const Node *n) {
  Symbol *f = idSym(n);
  DB_ASSERT(n->t_op == O_ID);
  // The function must carry the entry label mark and must not be one that NYX1X_ST_STACKCALL
  // marks, the same bit that useHwStack tests.
  return f != nullptr && (f->s_track & ST_ENTRYLABEL) && !(f->s_track & NYX1X_ST_STACKCALL);
}
static int ctrlReg(const Node *n, int nonZero) {
  Symbol *s = idSym(n);
  // The symbol must be control qualified and at a fixed address. That address then splits the two
  // callers: zero answers IS_OPTION, anything else IS_CTRL, so no node satisfies both.
  if (s == nullptr || !(quals(n) & Q_CONTROL) || !(s->s_flags & ABSADDR)) return 0;
  return nonZero ? s->s_addr != 0 : s->s_addr == 0;
}
static int hasSuffix(const char *s, const char *suffix) {
  size_t a = strlen(s), b = strlen(suffix);
  // The length test comes first, or a short name would make s + a - b point before the string.
  return a >= b && strcmp(s + a - b, suffix) == 0;
}
static int bmulOp(const Node *n) {
  Symbol *s = idSym(n);
  DB_ASSERT(n->t_op == O_ID);
  if (s == nullptr || s->s_basename == nullptr) return 0;
  // Compared as endings, so a helper matches whatever prefix its name carries.
  for (const char *suffix : {"___abdiv", "___lbdiv", "___lbmod", "___abmod", "___bmul"})
    if (hasSuffix(s->s_basename, suffix)) return 1;
  return 0;
}
/* The memcpy helper's argument symbols: the node's own, else its record's. */
static int memcpyArg(const Node *n, char which) {
  static const char stem[] = "___builtin_memcpy$";
  // sizeof stem is 19 with its terminator: 18 characters, then the digit in the terminator's
  // place, then a new terminator in the extra byte. The strncmp over 19 characters thus covers
  // stem and digit and ignores the rest of the name.
  char prefix[sizeof stem + 1];
  memcpy(prefix, stem, sizeof stem - 1);
  prefix[sizeof stem - 1] = which;
  prefix[sizeof stem] = '\0';
  const Symbol *s = n->t_sym != nullptr ? n->t_sym : n->t_point != nullptr ? n->t_point->p_sym : nullptr;
  return s != nullptr && s->s_basename != nullptr && strncmp(s->s_basename, prefix, sizeof stem) == 0;
}

/* ---- The parameter block ---- */

/* The current function's parameter block, or a symbol marked as lying in
** it; at the block's own offset (same) or at another one. */
static int inBlock(const Symbol *s, Symbol *block, int same) {
  // The block itself sits at its own offset by definition, so it answers same directly; any other
  // symbol needs the mark before its offset means anything.
  if (s == nullptr || block == nullptr) return 0;
  if (s == block) return same;
  return (s->s_flags & SF_INPARBLOCK) && (s->s_offset == block->s_offset) == (same != 0);
}
static Symbol *curBlock(void) { return gLex.curFunc != nullptr ? gLex.curFunc->s_parblock : nullptr; }
static int retCopy(const Node *n) {
  DB_ASSERT(n->t_op == O_ASSIGN && L(n) != nullptr && L(n)->t_op == O_ID && R(n) != nullptr && R(n)->t_op == O_ID);
  Symbol *a = idSym(L(n)), *b = idSym(R(n)), *block = curBlock();
  if (n->t_op != O_ASSIGN || a == nullptr || b == nullptr) return 0;
  // Both identifiers must share an owner and lie at the block's own offset, so the copy would move
  // a value onto itself.
  return a->s_owner == b->s_owner && inBlock(a, block, 1) && inBlock(b, block, 1);
}
static int paramRet(const Node *n) {
  Symbol *block = curBlock(), *a = idSym(L(n)), *b = idSym(R(n));
  // The destination has to be the block symbol itself, not an alias. A non-null block also proves
  // that gLex.curFunc exists, which the type lookup below relies on.
  if (n->t_op != O_ASSIGN || block == nullptr || a != block || b == nullptr || b->s_owner != a->s_owner) return 0;
  if (!inBlock(b, block, 0)) return 0;
  Type *ft = typeUnqual(gLex.curFunc->s_type);
  uint32_t ret = ft != nullptr && ft->t_item == T_FTN && ft->t_base != nullptr ? typeSize(ft->t_base) : 0;
  int32_t lo = b->s_offset, hi = b->s_offset + (int32_t)sz(R(n)), rlo = block->s_offset, rhi = rlo + (int32_t)ret;
  // Half-open ranges: with the block at 0 and a 4-byte return, a 2-byte parameter at 2 spans 2 to
  // 4 and overlaps 0 to 4, while one at offset 4 does not.
  return lo < rhi && rlo < hi;
}

/* ---- Tree shapes ---- */

static int sameId(const Node *a, const Node *b) { return idSym(a) != nullptr && idSym(b) == a->t_sym; }
static int bitOffsetBelow(const Node *n) {
  while (n != nullptr && n->t_op != O_BITFIELD && op_arity(n->t_op) != NULLARY) n = n->t_left;
  // The walk down the left operands ends at the first bit-field or at a leaf. Without a bit-field
  // the result is -1, which none of the BITOFF tests accepts.
  return n != nullptr && n->t_op == O_BITFIELD && n->t_member != nullptr ? (int)n->t_member->s_bitoffset : -1;
}
static int oneBitField(const Node *n) {
  return n->t_op == O_BITFIELD && n->t_member != nullptr && n->t_member->s_bitwidth == 1;
}
static int bsfShift(const Node *n) {
  if (n->t_op != O_ASSIGN || sz(n) != 1 || idSym(L(n)) == nullptr) return 0;
  const Node *r = R(n);
  if (r == nullptr || op_arity(r->t_op) != BINARY) return 0;
  const Node *sh = L(r), *c = R(r);
  if (sh == nullptr || (sh->t_op != O_SHL && sh->t_op != O_SHR) || !sameId(L(n), L(sh)) || c == nullptr) return 0;
  // The constant has to be the bit at the end the shift empties: x = x << 1 | 1 and x = x >> 1 |
  // 128 qualify, x = x << 1 | 2 does not.
  if (isConst(c)) return c->t_val == (sh->t_op == O_SHL ? 1 : 128);
  // With a right operand that is not constant, only a right shift combined with a conversion is
  // turned down.
  return !(sh->t_op == O_SHR && c->t_op == O_CONV);
}
static int hugeCopy(const Node *n) {
  // From 16 bytes up any node qualifies. Smaller ones must be copies between two dereferences
  // inside a reentrant function, with neither pointer a plain address-of.
  if (sz(n) >= 16) return 1;
  const Node *l = L(n), *r = R(n);
  if (n->t_op != O_ASSIGN || l == nullptr || r == nullptr || l->t_op != O_STAR || r->t_op != O_STAR) return 0;
  if ((L(l) != nullptr && L(l)->t_op == O_ADDR) || (L(r) != nullptr && L(r)->t_op == O_ADDR)) return 0;
  return reentrant(gLex.curFunc);
}
static int okPtrAssign(const Node *n) {
  // An assignment compares its two sides, a push compares its operand with the node; any other
  // operator passes untested.
  if (n->t_op == O_ASSIGN) return sz(L(n)) == sz(R(n));
  if (n->t_op == O_PUSH) return sz(L(n)) == sz(n);
  return 1;
}
static int rightUsesLeft(const Node *n) {
  const Node *rr = R(R(n));
  // Catches a = b - a, where the destination is the right operand of the right side, and *p = b -
  // *p, where both sides reach the same identifier one level down.
  return sameId(L(n), rr) || sameId(L(L(n)), L(rr));
}
static int optim3sOrNyx12OrReent(void) {
  if (gCg.mode & NYX1X_MODE_NYX12) return 1;
  if (gCg.globopt > 1 && (gCg.mode & (target.modeSpeedopt | target.modeSpaceopt))) return 1;
  return (data_stack_model & STACK_REENTRANT) || reentrant(gLex.curFunc);
}
static int unsConv(const Node *n, int notPtr) {
  // The pointer check is needed because cls calls pointers unsigned, so widening one would
  // otherwise pass as an unsigned conversion.
  if (notPtr) {
    DB_ASSERT(n->t_op == O_CONV);
    if (isPtr(n) || isPtr(L(n))) return 0;
  }
  return widening(n) && unsOrBool(L(n));
}
static int nonVol(const Node *n, uint32_t size, int notFloat) {
  return !(quals(n) & Q_VOLATILE) && sz(n) == size && (!notFloat || !isFloat(n));
}

/* The name-table row of a number, or the number itself past the table. */
[[noreturn]] static void unknownPredicate(uint32_t number) {
  // Mode rows are named here too; from 246 on the number itself is printed, as "#246". alert_fatal
  // must not return, since this function is declared noreturn and its caller has no value to give
  // back.
  if (number < NYX1X_NNAMES) alert_fatal(MSG_UNKNOWN_PRED, kBodies.names[number] != nullptr ? kBodies.names[number] : "");
  char text[16];
  snprintf(text, sizeof text, "#%u", (unsigned)number);
  alert_fatal(MSG_UNKNOWN_PRED, text);
}

// Each row of the switch is one case label whose return sits on the same line, so no case falls
// into the next.
#define P(name) case NYX1X_P_##name:
int nyx1x_targetPredicate(Node *n, uint32_t number, int64_t arg) {
  (void)arg;
  // Because of this check the helpers may read n's own fields freely; operands can still be null
  // and go through L, R, sz and cls.
  if (n == nullptr) return 0;
  switch (number) {
  P(RETV_IN_WREG) return retvInW(n);
  P(ISPTR) return isPtr(n);
  P(ISQBIT) return typeIsBit(n->t_type);
  P(STRUCT8) return isStruct(n) && sz(n) == 8;
  P(MEMCPY) return symNameIs(n->t_sym, "___builtin_memcpy");
  P(MEMCPY_DEST) return memcpyArg(n, '0');
  P(MEMCPY_SRC) return memcpyArg(n, '1');
  P(MEMCPY_SZ) return memcpyArg(n, '2');
  P(IS_DATA_8_PTR) return tree_isByteDataPtr(n);
  P(CONSTPTR) return constPtr(n);
  P(SMALLCONST) return valueIn(n, 1, 255);
  P(NOOP) return symNameIs(n->t_sym, "___nop");
  P(BREAKPOINT) return symNameIs(n->t_sym, "___builtin_software_breakpoint");
  P(REENT_CALL) return treeSymHasFlag(n, ST_REENTRANT, 0);
  P(RETCOPY) return retCopy(n);
  P(IS_VOLAT) return isVolat(n);
  P(BIG_OBJ_LIN_ID) return bigLinearId(n);
  P(SHLONG) return !isFloat(n) && sz(n) == 3;
  P(SIGNSHLONG) return isSigned(n) && sz(n) == 3;
  P(CODE_BIG_OBJ) return n->t_sym != nullptr && codeSpace(spaceOf(n)) && bigObject(n, 0);
  P(RAM_BIG_OBJ) return n->t_sym != nullptr && spaceOf(n) != nullptr && !codeSpace(spaceOf(n)) && bigObject(n, 0);
  P(BIG_OBJ) return bigObject(n, 1);
  P(ANY_BIG_OBJ) return bigObject(n, 0);
  P(COMMONMEM) return commonMem(n);
  P(ONEBITF) return oneBitField(n);
  P(SAMEID) return sameId(L(n), L(R(n)));
  P(NOTFLOAT) return !isFloat(n);
  P(BITOFF_0) return bitOffsetBelow(n) == 0;
  P(BITOFF_1) return bitOffsetBelow(n) == 1;
  P(BITOFF_2) return bitOffsetBelow(n) == 2;
  P(BITOFF_3) return bitOffsetBelow(n) == 3;
  P(BITOFF_4) return bitOffsetBelow(n) == 4;
  P(BITOFF_5) return bitOffsetBelow(n) == 5;
  P(BITOFF_6) return bitOffsetBelow(n) == 6;
  P(BITOFF_7) return bitOffsetBelow(n) == 7;
  P(WORD_TO_BYTE) return sz(n) == 1 && L(n) != nullptr && sz(L(n)) == 2;
  P(ISBANKPTR) return bankPtr(n);
  P(EEPROMPTR) return flag(n, NYX1X_PF_EEPROM);
  P(ISEEPROM) return isEeprom(n);
  P(LISEEPROM) return isEeprom(L(n));
  P(LISBYTE) return L(n) != nullptr && sz(L(n)) == 1;
  P(LWORD) return L(n) != nullptr && sz(L(n)) == 2;
  P(LTRIWORD) return L(n) != nullptr && sz(L(n)) == 3;
  P(LSHLONG) return L(n) != nullptr && sz(L(n)) == 3;
  P(IS_BOOLEAN_BIT) return typeIsBit(n->t_type) || oneBitField(n);
  P(ISUNSBYTE) return sz(n) == 1 && unsOrBool(n);
  P(LUNSBYTE) return sz(L(n)) == 1 && unsOrBool(L(n));
  P(ISFLOAT) return isFloat(n);
  P(LISFLOAT) return isFloat(L(n));
  P(ISSIGNBYTE) return isSigned(n) && sz(n) == 1;
  P(LSIGNBYTE) return isSigned(L(n)) && sz(L(n)) == 1;
  P(USE_HWSTACK) return useHwStack(n);
  P(MINUSONE) return valueIs(n, -1);
  // The same test as MINUSONE: eight bytes of 0xFF are -1 in the signed 64-bit constant value.
  P(HEXFFFFFFFFFFFFFFFF) return valueIs(n, -1);
  // 0x1200 passes and 0x1234 does not. Zero passes this and the other byte position tests, so a
  // rule that needs a set bit must ask for that separately.
  P(SECONDBYTE) return bitsWithin(n, 0xFF00);
  P(THIRDBYTE) return bitsWithin(n, 0xFF0000);
  P(FOURTHBYTE) return bitsWithin(n, 0xFF000000);
  P(BYTE256) return valueIs(n, 256);
  P(BYTE65536) return valueIs(n, 65536);
  P(BYTE16777216) return valueIs(n, 16777216);
  P(SAMESAME) return L(n) != nullptr && sz(n) == sz(L(n)) && !isFloat(n) && !isFloat(L(n)) && !isVoid(n) && !isVoid(L(n));
  P(SAMESIZE) return L(n) != nullptr && sz(n) == sz(L(n));
  P(ISFTN) return n->t_type != nullptr && typeIs(n->t_type, T_FTN);
  P(LPTR) return isPtr(L(n));
  P(ISDOUBLE) return isFloat(n) && sz(n) == 4;
  P(LISDOUBLE) return isFloat(L(n)) && sz(L(n)) == 4;
  P(TRIFLOAT) return isFloat(n) && sz(n) == 3;
  P(ISCODE) return isCode(n);
  P(SIGNWORD) return isSigned(n) && sz(n) == 2;
  P(LSIGNWORD) return isSigned(L(n)) && sz(L(n)) == 2;
  P(SIGNLONG) return isSigned(n) && sz(n) == 4;
  P(SIGNLLONG) return isSigned(n) && sz(n) == 8;
  P(LUNSWORD) return isUns(L(n)) && sz(L(n)) == 2;
  P(UNSLONG) return isUns(n) && sz(n) == 4;
  P(UNSLLONG) return isUns(n) && sz(n) == 8;
  P(UNSSHLONG) return isUns(n) && sz(n) == 3;
  P(UNSWORD) return isUns(n) && sz(n) == 2;
  P(LUNSSHLONG) return isUns(L(n)) && sz(L(n)) == 3;
  P(NULLPTR) return nullOnly(n);
  // The cast sends negative values far above 255, so -1 fails. Zero is accepted here but not by
  // SMALLCONST.
  P(EIGHTBIT) return isConst(n) && (uint64_t)n->t_val <= 255;
  P(BMULOP) return bmulOp(n);
  P(REENT_FUNC) return idSym(n) != nullptr && symIsFunction(n->t_sym) && reentrant(n->t_sym);
  P(RETV_ON_STACK) return retvOnStack(n);
  P(INVALID_TARG) return invalidTarget(n);
  P(REENT_VA_FUNC) return reentVaFunc(n);
  P(INDIRFUNC) return indirFunc(n);
  P(STACK_FUNC) return stackFunc(n);
  P(ABSFUNC) return fixedFunc(n->t_sym);
  P(IS_CTRL) return ctrlReg(n, 1);
  P(IS_OPTION) return ctrlReg(n, 0);
  P(HEX800000) return valueIs(n, 0x800000);
  P(HEX8000) return valueIs(n, 0x8000);
  P(HEXFFFF) return valueIs(n, 0xFFFF);
  P(HEXKK00000000000000) return bitsWithin(n, 0xFF00000000000000ull);
  P(ONEBIT_56) return oneBitIn(n, 56, 63);
  P(ONEBIT_48) return oneBitIn(n, 48, 55);
  P(ONEBIT_40) return oneBitIn(n, 40, 47);
  P(ONEBIT_32) return oneBitIn(n, 32, 39);
  P(ONEBIT_24) return oneBitIn(n, 24, 31);
  P(ONEBIT_16) return oneBitIn(n, 16, 23);
  P(ONEBIT_8) return oneBitIn(n, 8, 15);
  P(SIGNBYTE_TO_LONG) return widens(n, 4, 1, isSigned);
  P(SIGNBYTE_TO_LLONG) return widens(n, 8, 1, isSigned);
  P(SIGNSHLONG_TO_LONG) return widens(n, 4, 3, isSigned);
  P(SIGNSHLONG_TO_LLONG) return widens(n, 8, 3, isSigned);
  P(SIGNWORD_TO_LONG) return widens(n, 4, 2, isSigned);
  P(SIGNWORD_TO_LLONG) return widens(n, 8, 2, isSigned);
  P(UNSWORD_TO_LONG) return widens(n, 4, 2, isUns);
  P(UNSWORD_TO_LLONG) return widens(n, 8, 2, isUns);
  P(UNSSHLONG_TO_LONG) return widens(n, 4, 3, isUns);
  P(UNSSHLONG_TO_LLONG) return widens(n, 8, 3, isUns);
  P(SIGNBYTE_TO_SHLONG) return widens(n, 3, 1, isSigned);
  P(SIGNWORD_TO_SHLONG) return widens(n, 3, 2, isSigned);
  P(UNSWORD_TO_SHLONG) return widens(n, 3, 2, isUns);
  P(SIGNLONG_TO_LLONG) return widens(n, 8, 4, isSigned);
  P(UNSLONG_TO_LLONG) return widens(n, 8, 4, isUns);
  P(SMALL_CONST_DATA) return constDataIsSmall();
  P(TRI_TO_DOUBLE) return isFloat(n) && sz(n) == 4 && isFloat(L(n)) && sz(L(n)) == 3;
  P(WORD_TO_TRI) return isFloat(n) && sz(n) == 3 && isFloat(L(n)) && sz(L(n)) == 2;
  P(DOUBLE_TO_TRI) return isFloat(n) && sz(n) == 3 && isFloat(L(n)) && sz(L(n)) == 4;
  P(LONG_TO_SHLONG) return narrows(n, 4, 3, 1);
  P(LONG_TO_WORD) return narrows(n, 4, 2, 0);
  P(LONG_TO_BYTE) return narrows(n, 4, 1, 0);
  P(SHLONG_TO_WORD) return narrows(n, 3, 2, 0);
  P(SHLONG_TO_BYTE) return narrows(n, 3, 1, 0);
  P(LLONG_TO_WORD) return narrows(n, 8, 2, 0);
  P(LLONG_TO_LONG) return narrows(n, 8, 4, 1);
  P(LLONG_TO_BYTE) return narrows(n, 8, 1, 0);
  P(LLONG_TO_SHLONG) return narrows(n, 8, 3, 1);
  P(BSF_SHIFT) return bsfShift(n);
  P(DIRECT_PTR) return directPtr(n);
  P(DIRECT_ADDR) return directAddr(n);
  P(SFRMEM) return spaceOf(n) != nullptr && (spaceOf(n)->v_flags & VS_REG) != 0;
  P(SMALLSTRUCT) return isStruct(n) && sz(n) <= 4;
  P(STRUCT_HUGE_COPY) return hugeCopy(n);
  P(INDEX_OBJ) return sz(n) <= 63;
  P(COMPILED_STACK) return (data_stack_model & STACK_COMPILED) != 0;
  P(OK_PTR_ASSIGN) return okPtrAssign(n);
  P(ISBYTE_NONVOL) return nonVol(n, 1, 0);
  P(WORD_NONVOL) return nonVol(n, 2, 0);
  P(SHLONG_NONVOL) return nonVol(n, 3, 1);
  P(LONG_NONVOL) return nonVol(n, 4, 1);
  P(LLONG_NONVOL) return nonVol(n, 8, 1);
  P(OPTIM_3S_OR_NYX12_OR_REENT) return optim3sOrNyx12OrReent();
  P(SAMEBANKPTR) return sameBankPtrs(n);
  P(SIGNCONV) return widening(n) && isSigned(L(n)) && sz(L(n)) == 1;
  P(NOVERLAP) return !treeOperandsOverlap(n);
  P(LONG_NOVERVOL) return sz(n) == 4 && !treeOperandsOverlap(n);
  P(PARAMRET) return paramRet(n);
  P(LONG_SAME_BANK) return sameBankIds(n, 4);
  P(LLONG_SAME_BANK) return sameBankIds(n, 8);
  P(SHLONG_SAME_BANK) return sameBankIds(n, 3);
  P(SMALLNEG) return valueIn(n, -256, -1);
  P(CONST_LOW_ZERO) return isConst(n) && (n->t_val & 0xFF) == 0;
  P(ONEBIT_IN_1ST) return valueIn(n, 0, 255) && constOneBit(n);
  // constOneBit is what removes zero, which bitsWithin alone would let through.
  P(ONEBIT_IN_2ND) return bitsWithin(n, 0xFF00) && constOneBit(n);
  P(ONEBIT) return constOneBit(n);
  // The complement is cut to the node's width, or the high bits would spoil the count. For a
  // 1-byte 0xFB, ~0xFB & 0xFF is 0x04, one bit, so exactly bit 2 is clear.
  P(ONEBITCOMP) return isConst(n) && oneBit(~(uint64_t)n->t_val & widthMask(sz(n)));
  P(FIVEBIT) return valueIn(n, 1, 31);
  P(POSITIVE) return isConst(n) && n->t_val >= 0;
  P(DWORDSAMEBYTECONST) return sameBytes(n, 4);
  P(QWORDSAMEBYTECONST) return sameBytes(n, 8);
  P(HASWREG) return regIn(n, R_WREG, R_WREG);
  P(HASMREG) return regIn(n, R_FSR0, R_FSR1);
  P(HASBTEMP) return regIn(n, R_BTEMP0, R_BTEMP11);
  P(HASWTEMP) return regIn(n, R_WTEMP0, R_WTEMP6);
  P(HASTTEMP) return regIn(n, R_TTEMP0, R_TTEMP4);
  P(HASLTEMP) return regIn(n, R_LTEMP0, R_LTEMP2);
  P(HASLLTEMP) return regIn(n, R_LLTEMP0, R_LLTEMP3);
  P(PTR_TO_CONST) return flag(n, NYX1X_PF_CODEM);
  P(STRUCT2) return sz(n) == 2;
  P(STRUCT3) return sz(n) == 3;
  P(STRUCT4) return sz(n) == 4;
  P(STRUCT5) return sz(n) == 5;
  P(STRUCT6) return sz(n) == 6;
  P(UNSCONV_NOT_PTR) return unsConv(n, 1);
  P(UNSCONV) return unsConv(n, 0);
  P(NIBBLE) return valueIn(n, 0, 15);
  P(ISZERO) return isZero(n);
  P(ISFLNEGZERO) return negZero(n);
  P(SIGNED) return isSigned(n);
  P(RIGHTUSELEFT) return rightUsesLeft(n);
  // Any effect at all counts here, whereas ISWRITTEN asks only for the write flag.
  P(SIDE_EFFECT) return treeEffects(n) != 0;
  P(INDEXED) return valueIn(n, -32, 31);
  P(ISWRITTEN) return (treeEffects(n) & TF_WRITES) != 0;
  default: unknownPredicate(number);
  }
}
#undef P

// Ties both halves together: core bodies are reached through the function table, the target's
// numbers through nyx1x_targetPredicate. The names serve both.
const PredicateTable nyx1x_predicateTable = {kBodies.fn, NYX1X_NPRED + 1, kBodies.names, NYX1X_NNAMES,
                                             nyx1x_targetPredicate, 0, 0xFFFFFFFFu};

// Counts table slots, so an alias such as OBJ_1_BYTES is counted beside the ISBYTE body it shares.
uint32_t nyx1x_corePredicateCount(void) {
  uint32_t k = 0;
  for (PredicateFn f : kBodies.fn) k += f != nullptr;
  return k;
}

// The matcher's hook carries no argument, so 0 is passed; nyx1x_targetPredicate and the core
// bodies ignore it anyway.
int nyx1x_evalPredicate(Node *node, uint32_t number) { return evalPredicate(node, number, 0); }
