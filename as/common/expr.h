/*
** expr: the assemblers' relocatable values.
**
** Every operand, directive argument and EQU/SET value is an AsmValue: a
** signed 64-bit offset with a kind that says what it is relative to, or,
** when it cannot be computed yet, the root of a tree of such records.
** Constant parts fold at once; symbols not yet defined, the location
** counter, temporary-label references and psect addresses stay symbolic
** until expr_fold runs again.  Arithmetic is 64-bit two's complement with
** wrap-around; division by a zero constant is message 828 and gives 0.
** Tree nodes come from mem_alloc, own copies of their operands, and are
** never freed.  The module has no state of its own.
*/
#ifndef ORVIK_AS_EXPR_H
#define ORVIK_AS_EXPR_H

#include <cstdint>

struct AsmSymbol;

/* Value kinds (v_rtype).  The node kinds are the complex-expression codes of
** the object format (objfmt.h), so the writer puts them out unchanged. */
enum {
  AV_CONST = 0,
  AV_LOW = 1, AV_HIGH = 2,
  AV_CONST3 = 3,
  AV_ADD = 4, AV_SUB = 5, AV_MUL = 6, AV_DIV = 7, AV_SHL = 8, AV_SHR = 9,
  AV_AND = 10, AV_OR = 11, AV_XOR = 12, AV_NOT = 13, AV_NEG = 14,
  AV_PSECT = 16,
  AV_MOD = 17,
  AV_DEFINED = 20,
  AV_SYMBOL = 32, AV_FLOAT = 33, AV_STRING = 34,
  AV_TLABF = 35, AV_TLABB = 36, AV_LOCATION = 37,
  AV_SEGMENT = 0x80,  /* ORed into AV_PSECT or AV_SYMBOL by seg */
  AV_SEGPSECT = 144, AV_SEGSYMBOL = 160
};

/* Operator codes: the sub-codes the scanner gives operator tokens. */
enum {
  EOP_AND = 1, EOP_DIV = 2, EOP_EQ = 3, EOP_GE = 5, EOP_GT = 6, EOP_LE = 7,
  EOP_LT = 8, EOP_MINUS = 9, EOP_MOD = 10, EOP_MUL = 11, EOP_NE = 12,
  EOP_PLUS = 13, EOP_SEG = 14, EOP_SHL = 15, EOP_SHR = 16, EOP_XOR = 18,
  EOP_NOT = 19, EOP_LOW = 20, EOP_HIGH = 21, EOP_HIGHWORD = 22, EOP_ROR = 23,
  EOP_ROL = 24, EOP_OR = 25, EOP_FLOAT24 = 26, EOP_NORMALIZE32 = 27
};

struct AsmValue {
  int64_t v_offs;       /* constant value, or the addend of a reference or node */
  uint8_t v_rtype;      /* AV_* */
  uint8_t v_mark[2];    /* kept by folding; the first is ORed in when a constant is added */
  AsmSymbol *v_base;    /* symbol or psect referred to */
  AsmValue *v_left;     /* left (or only) operand of a node */
  AsmValue *v_right;    /* right operand of a binary node */
  double v_float;       /* AV_FLOAT */
  const char *v_name;   /* interned name of a defined test, or a string */
  uint32_t v_depth;     /* levels of the tree below a node; 0 for a leaf */
};

/* Deepest operator tree an expression may build.  The walks over trees
** recurse, so a longer chain of operators (which the object's records
** could not hold anyway) is refused with 2145 instead of exhausting the
** stack. */
#define EXPR_MAX_DEPTH 10000

/* The module's one piece of state: the line a refused tree was last
** reported on, so that a long chain draws one message. */
struct ExprState {
  uint64_t refusedLine;
};
extern ExprState gExpr;
void expr_reset(void);

/* Kind tests. */
int expr_isConst(const AsmValue *v);
int expr_isUnaryNode(const AsmValue *v);
int expr_isBinaryNode(const AsmValue *v);

/* Leaf makers (the value is overwritten). */
void expr_setConst(AsmValue *v, int64_t n);
void expr_setSymbol(AsmValue *v, AsmSymbol *sym, int64_t offs);
void expr_setPsect(AsmValue *v, AsmSymbol *psect, int64_t offs);

/* Operators: applied in place (unary) or into left (binary). */
void expr_unary(int code, AsmValue *v);
void expr_binary(int code, AsmValue *left, const AsmValue *right);
/* Deep copy of source and its tree into destination. */
void copyexpr(AsmValue *dst, const AsmValue *src);
/* Folds in place as far as the symbols now allow. */
void expr_fold(AsmValue *v);
/* Whether two values are the same after folding (both fold in place). */
int expr_equal(AsmValue *a, AsmValue *b);

/* The 24-bit float of a single-precision bit pattern, and normalize32. */
uint32_t expr_float24(uint64_t c);
uint64_t expr_normalize32(uint64_t c);
/* The single-precision bit pattern of a number. */
uint32_t expr_singleBits(double d);

#endif
