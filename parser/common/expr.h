/*
** expr: expressions.
**
** An operator-precedence parser over one table of 80 operators (codes 63 to
** 142, whose texts are the operator tokens of the intermediate code) builds
** typed trees; one node builder checks and converts the operands of every
** operator by the table's flag words; constants fold with the width and
** signedness of each type.  The arguments of a call to a function marked for
** printf checks are checked through the format module's scanner.
**
** Module state: the operator and operand stacks (100 entries each), the node
** pool and its free list, the expression context, the string counter and the
** size type.  Single-threaded.
*/
#ifndef ORVIK_PARSER_EXPR_H
#define ORVIK_PARSER_EXPR_H

#include <cstdint>

#include "type.h"

struct ParseSymbol;

/* Node flags */
enum {
  NF_LEAF = 0x01, NF_BINARY = 0x02, NF_UNARY_FORM = 0x04, NF_RIGHT = 0x08,
  NF_CONST = 0x10, NF_SHIFT = 0x20, NF_SIGNED = 0x40, NF_BIT = 0x80
};
/* Operand flags */
enum {
  OF_TRUTH_RIGHT = 0x0001, OF_TRUTH_LEFT = 0x0002, OF_PTRARITH = 0x0004, OF_PTRCOMPAT = 0x0008,
  OF_FLOAT = 0x0010, OF_ARITH = 0x0020, OF_COMMON = 0x0040, OF_SCALAR = 0x0080,
  OF_KEEP_LEFT = 0x0100, OF_NOCONFLICT = 0x0200, OF_ASSIGNCONV = 0x0400, OF_KEEP_RIGHT = 0x0800,
  OF_SAME = 0x1000, OF_LVALUE = 0x2000, OF_POINTER = 0x3000, OF_PROMOTE_LEFT = 0x4000,
  OF_ZERO_PTR = 0x8000
};

/* The operator table, one row per code from 63 to 142 in order:
**   X(name, code, text, precedence, node flags, operand flags, result class)
** The text is the operator's token in the intermediate code ("" for the
** internal operators, which are never written).  Result classes: 0 none,
** 1 the left operand's type, 2 the right operand's (the only operand's for a
** unary operator), 3 what the left operand points to (a call: the return
** type), 4 pointer to the left operand's type, 5 int, 6 the boolean type,
** 7 void, 8 the size type, 9 the common type of the two alternatives.
** The lexer's operator tokens have the codes of their rows (lex.h): a binary
** operator's token is its row, a unary form is 12 below it, "++" and "--"
** are the pre- rows and one above them the post- rows; expr.cpp checks these
** pairs when it compiles.  OP_LBRACKET and OP_ATTRIBUTE only hold the codes
** of the tokens "[" and "__attribute__" (a subscript is stacked as OP_LSUB);
** OP_NUMLEAF is a constant leaf written as its bare value. */
#define EXPR_OPERATORS(X) \
  X(OP_VALUE, 63, "", 6, 0, OF_NOCONFLICT, 7)                                                                      \
  X(OP_CALL, 64, "(", 30, NF_BINARY, OF_NOCONFLICT, 3)                                                             \
  X(OP_LPAREN, 65, "", 31, 0, 0, 0)                                                                                \
  X(OP_RPAREN, 66, "", 2, 0, 0, 0)                                                                                 \
  X(OP_LSUB, 67, "", 30, NF_BINARY, 0, 0)                                                                          \
  X(OP_LBRACKET, 68, "", 30, 0, 0, 0)                                                                              \
  X(OP_RSUB, 69, "", 2, 0, 0, 0)                                                                                   \
  X(OP_DOT, 70, ".", 30, NF_BINARY, OF_NOCONFLICT | OF_KEEP_RIGHT, 2)                                              \
  X(OP_ARROW, 71, "", 30, NF_BINARY, 0, 0)                                                                         \
  X(OP_DEREF, 72, "*U", 28, NF_UNARY_FORM | NF_RIGHT | NF_CONST, OF_POINTER | OF_NOCONFLICT, 3)                    \
  X(OP_ADDR, 73, "&U", 28, NF_UNARY_FORM | NF_RIGHT | NF_CONST, OF_NOCONFLICT | OF_LVALUE, 4)                      \
  X(OP_NEG, 74, "-U", 28, NF_UNARY_FORM | NF_RIGHT | NF_CONST, OF_FLOAT | OF_ARITH | OF_PROMOTE_LEFT, 1)           \
  X(OP_UPLUS, 75, "+U", 28, NF_UNARY_FORM | NF_RIGHT | NF_CONST, OF_FLOAT | OF_ARITH | OF_PROMOTE_LEFT, 1)         \
  X(OP_NOT, 76, "!", 28, NF_RIGHT | NF_CONST | NF_BIT, OF_TRUTH_LEFT, 6)                                           \
  X(OP_COMPL, 77, "~", 28, NF_RIGHT | NF_CONST, OF_ARITH | OF_PROMOTE_LEFT, 1)                                     \
  X(OP_PREINC, 78, "", 28, NF_RIGHT, 0, 0)                                                                         \
  X(OP_POSTINC, 79, "", 28, NF_RIGHT, 0, 0)                                                                        \
  X(OP_PREDEC, 80, "", 28, NF_RIGHT, 0, 0)                                                                         \
  X(OP_POSTDEC, 81, "", 28, NF_RIGHT, 0, 0)                                                                        \
  X(OP_SIZEOF, 82, "#", 28, NF_RIGHT | NF_CONST, OF_KEEP_LEFT | OF_NOCONFLICT, 8)                                  \
  X(OP_CAST, 83, "()", 28, NF_BINARY | NF_RIGHT, 0, 0)                                                             \
  X(OP_MUL, 84, "*", 26, NF_BINARY | NF_UNARY_FORM | NF_CONST, OF_FLOAT | OF_ARITH | OF_COMMON, 1)                 \
  X(OP_AND, 85, "&", 17, NF_BINARY | NF_UNARY_FORM | NF_CONST | NF_BIT, OF_ARITH | OF_COMMON, 1)                   \
  X(OP_SUB, 86, "-", 24, NF_BINARY | NF_UNARY_FORM | NF_CONST,                                                     \
    OF_PTRARITH | OF_PTRCOMPAT | OF_FLOAT | OF_ARITH | OF_COMMON, 1)                                               \
  X(OP_ADD, 87, "+", 24, NF_BINARY | NF_UNARY_FORM | NF_CONST, OF_PTRARITH | OF_FLOAT | OF_ARITH | OF_COMMON, 1)   \
  X(OP_DIV, 88, "/", 26, NF_BINARY | NF_CONST | NF_SIGNED, OF_FLOAT | OF_ARITH | OF_COMMON, 1)                     \
  X(OP_MOD, 89, "%", 26, NF_BINARY | NF_CONST | NF_SIGNED, OF_ARITH | OF_COMMON, 1)                                \
  X(OP_SHR, 90, ">>", 22, NF_BINARY | NF_CONST | NF_SHIFT, OF_ARITH | OF_PROMOTE_LEFT, 1)                          \
  X(OP_SHL, 91, "<<", 22, NF_BINARY | NF_CONST | NF_SHIFT, OF_ARITH | OF_PROMOTE_LEFT, 1)                          \
  X(OP_LT, 92, "<", 20, NF_BINARY | NF_CONST | NF_SIGNED,                                                          \
    OF_PTRCOMPAT | OF_FLOAT | OF_ARITH | OF_COMMON | OF_SCALAR | OF_SAME, 6)                                       \
  X(OP_GT, 93, ">", 20, NF_BINARY | NF_CONST | NF_SIGNED,                                                          \
    OF_PTRCOMPAT | OF_FLOAT | OF_ARITH | OF_COMMON | OF_SCALAR | OF_SAME, 6)                                       \
  X(OP_LE, 94, "<=", 20, NF_BINARY | NF_CONST | NF_SIGNED,                                                         \
    OF_PTRCOMPAT | OF_FLOAT | OF_ARITH | OF_COMMON | OF_SCALAR | OF_SAME, 6)                                       \
  X(OP_GE, 95, ">=", 20, NF_BINARY | NF_CONST | NF_SIGNED,                                                         \
    OF_PTRCOMPAT | OF_FLOAT | OF_ARITH | OF_COMMON | OF_SCALAR | OF_SAME, 6)                                       \
  X(OP_EQ, 96, "==", 18, NF_BINARY | NF_CONST | NF_BIT,                                                            \
    OF_PTRCOMPAT | OF_FLOAT | OF_ARITH | OF_COMMON | OF_SCALAR | OF_SAME | OF_ZERO_PTR, 6)                         \
  X(OP_NE, 97, "!=", 18, NF_BINARY | NF_CONST | NF_BIT,                                                            \
    OF_PTRCOMPAT | OF_FLOAT | OF_ARITH | OF_COMMON | OF_SCALAR | OF_SAME | OF_ZERO_PTR, 6)                         \
  X(OP_XOR, 98, "^", 16, NF_BINARY | NF_CONST | NF_BIT, OF_ARITH | OF_COMMON, 1)                                   \
  X(OP_OR, 99, "|", 15, NF_BINARY | NF_CONST | NF_BIT, OF_ARITH | OF_COMMON, 1)                                    \
  X(OP_LAND, 100, "&&", 14, NF_BINARY | NF_CONST | NF_BIT, OF_TRUTH_RIGHT | OF_TRUTH_LEFT, 6)                      \
  X(OP_LOR, 101, "||", 13, NF_BINARY | NF_CONST | NF_BIT, OF_TRUTH_RIGHT | OF_TRUTH_LEFT, 6)                       \
  X(OP_QUEST, 102, "?", 12, NF_BINARY | NF_RIGHT | NF_CONST, OF_TRUTH_LEFT, 2)                                     \
  X(OP_COLON, 103, ":", 6, NF_BINARY | NF_RIGHT | NF_CONST,                                                        \
    OF_PTRCOMPAT | OF_FLOAT | OF_ARITH | OF_COMMON | OF_SCALAR | OF_NOCONFLICT | OF_SAME | OF_ZERO_PTR, 9)         \
  X(OP_ASSIGN, 104, "=", 10, NF_BINARY | NF_RIGHT | NF_BIT, OF_NOCONFLICT | OF_ASSIGNCONV | OF_LVALUE, 1)          \
  X(OP_ASADD, 105, "=+", 10, NF_BINARY | NF_RIGHT,                                                                 \
    OF_PTRARITH | OF_FLOAT | OF_ARITH | OF_ASSIGNCONV | OF_LVALUE, 1)                                              \
  X(OP_INCNODE, 106, "++", 0, NF_BINARY | NF_RIGHT,                                                                \
    OF_PTRARITH | OF_FLOAT | OF_ARITH | OF_ASSIGNCONV | OF_LVALUE, 1)                                              \
  X(OP_ASSUB, 107, "=-", 10, NF_BINARY | NF_RIGHT,                                                                 \
    OF_PTRARITH | OF_FLOAT | OF_ARITH | OF_ASSIGNCONV | OF_LVALUE, 1)                                              \
  X(OP_DECNODE, 108, "--", 0, NF_BINARY | NF_RIGHT,                                                                \
    OF_PTRARITH | OF_FLOAT | OF_ARITH | OF_ASSIGNCONV | OF_LVALUE, 1)                                              \
  X(OP_ASMUL, 109, "=*", 10, NF_BINARY | NF_RIGHT, OF_FLOAT | OF_ARITH | OF_ASSIGNCONV | OF_LVALUE, 1)             \
  X(OP_ASDIV, 110, "=/", 10, NF_BINARY | NF_RIGHT | NF_SIGNED, OF_FLOAT | OF_ARITH | OF_LVALUE, 1)                 \
  X(OP_ASMOD, 111, "=%", 10, NF_BINARY | NF_RIGHT | NF_SIGNED, OF_ARITH | OF_LVALUE, 1)                            \
  X(OP_ASSHR, 112, "=>>", 10, NF_BINARY | NF_RIGHT, OF_ARITH | OF_LVALUE, 1)                                       \
  X(OP_ASSHL, 113, "=<<", 10, NF_BINARY | NF_RIGHT, OF_ARITH | OF_LVALUE, 1)                                       \
  X(OP_ASAND, 114, "=&", 10, NF_BINARY | NF_RIGHT | NF_BIT, OF_ARITH | OF_ASSIGNCONV | OF_LVALUE, 1)               \
  X(OP_ASXOR, 115, "=^", 10, NF_BINARY | NF_RIGHT | NF_BIT, OF_ARITH | OF_ASSIGNCONV | OF_LVALUE, 1)               \
  X(OP_ASOR, 116, "=|", 10, NF_BINARY | NF_RIGHT | NF_BIT, OF_ARITH | OF_ASSIGNCONV | OF_LVALUE, 1)                \
  X(OP_ARG, 117, ",", 7, NF_BINARY, OF_NOCONFLICT, 7)                                                              \
  X(OP_COMMA, 118, ";", 7, NF_BINARY, OF_NOCONFLICT, 2)                                                            \
  X(OP_IDENT, 119, "", 0, NF_LEAF, 0, 0)                                                                           \
  X(OP_ICONST, 120, "", 0, NF_LEAF | NF_CONST, 0, 0)                                                               \
  X(OP_NUMLEAF, 121, "", 0, NF_LEAF | NF_CONST, 0, 0)                                                              \
  X(OP_STRING, 122, "", 0, NF_LEAF | NF_CONST, 0, 0)                                                               \
  X(OP_TYPE, 123, "", 0, NF_LEAF | NF_CONST, 0, 0)                                                                 \
  X(OP_NOARGS, 124, "..", 0, 0, 0, 0)                                                                              \
  X(OP_RETURN, 125, ")", 0, 0, OF_NOCONFLICT, 7)                                                                   \
  X(OP_JUMP, 126, "$U", 0, 0, OF_NOCONFLICT, 7)                                                                    \
  X(OP_CJUMP, 127, "$", 0, NF_BINARY, OF_TRUTH_LEFT, 7)                                                            \
  X(OP_CONV, 128, "->", 0, NF_BINARY | NF_CONST, OF_SCALAR | OF_KEEP_RIGHT, 2)                                     \
  X(OP_INITCONV, 129, "@", 0, NF_BINARY, OF_SCALAR | OF_ASSIGNCONV, 7)                                             \
  X(OP_MEMBER, 130, "", 0, NF_LEAF, 0, 0)                                                                          \
  X(OP_FCONST, 131, "", 0, NF_LEAF | NF_CONST, 0, 0)                                                               \
  X(OP_FIXARGS, 132, "(.", 0, 0, OF_NOCONFLICT, 3)                                                                 \
  X(OP_HINT1, 133, "(1", 30, 0, OF_NOCONFLICT, 3)                                                                  \
  X(OP_HINT2, 134, "(2", 30, 0, OF_NOCONFLICT, 3)                                                                  \
  X(OP_HINT3, 135, "(3", 30, 0, OF_NOCONFLICT, 3)                                                                  \
  X(OP_HINT4, 136, "(4", 30, 0, OF_NOCONFLICT, 3)                                                                  \
  X(OP_JUMPEND, 137, "$UE", 0, 0, OF_NOCONFLICT, 7)                                                                \
  X(OP_INITASSIGN, 138, ":=", 10, NF_BINARY | NF_RIGHT | NF_BIT,                                                   \
    OF_KEEP_LEFT | OF_NOCONFLICT | OF_ASSIGNCONV | OF_KEEP_RIGHT, 1)                                               \
  X(OP_BITTYPE, 139, "#T", 28, NF_RIGHT | NF_CONST, OF_KEEP_LEFT | OF_NOCONFLICT, 8)                               \
  X(OP_UNIQUEID, 140, "", 0, NF_LEAF | NF_CONST, 0, 0)                                                             \
  X(OP_ENUMLABEL, 141, "", 0, NF_LEAF | NF_CONST, 0, 0)                                                            \
  X(OP_ATTRIBUTE, 142, "", 0, 0, 0, 0)

enum {
#define EXPR_OP_CODE(name, code, text, prec, nflags, oflags, result) name = code,
  EXPR_OPERATORS(EXPR_OP_CODE)
#undef EXPR_OP_CODE
};
enum { OP_FIRST = OP_VALUE, OP_LAST = OP_ATTRIBUTE };

struct OpInfo {
  const char *op_text;
  uint8_t op_prec;
  uint8_t op_nflags;
  uint16_t op_oflags;
  uint8_t op_result;
};
extern const OpInfo expr_optab[OP_LAST - OP_FIRST + 1];
const OpInfo *op_info(uint32_t code);

struct ExprNode {
  uint32_t ex_op;
  ParseSymbol *ex_sym;
  ExprNode *ex_left;
  ExprNode *ex_right;        /* also chains free nodes */
  int64_t ex_val;
  uint32_t ex_strnum;        /* string number */
  uint32_t ex_strlen;        /* string length without the terminating zero */
  uint32_t ex_member;        /* member number */
  char *ex_text;             /* floating constant's source text (owned) */
  ParseType ex_type;
  uint8_t ex_live;           /* handed out, not on the free list */
  uint8_t ex_old;            /* part of a type of an old symbol record (sym's collector) */
  uint8_t ex_arrayAddr;      /* "&" of an array: may also meet a pointer to the array */
  uint32_t ex_seen;          /* the last root walk that took it */
};

/* Expression contexts */
enum {
  EC_NORMAL = 0, EC_CONSTANT = 1, EC_DIMENSION = 2, EC_ASSIGNMENT = 3, EC_ADDRESS = 5,
  EC_PLACEMENT = 129
};

/* The function whose body is being parsed (for return values); set by the statement code. */
extern ParseSymbol *gExprFunction;
/* Qualifier bits that string literals carry (pragma "strings"). */
extern uint64_t gExprStringQuals;
/* Last string number handed out. */
extern uint32_t gExprStringCount;

void expr_init(void);
ExprNode *expression(void);
ExprNode *expression_in_context(int context);
ExprNode *constant_expression(int64_t *value);
ExprNode *case_value(ExprNode *tree);
ExprNode *rvalue_expression(int context, const ParseType *type);
ExprNode *build_node(uint32_t op, ExprNode *left, ExprNode *right);
/* The assignment of an initial value (an initialiser written as assignments):
** a const object or member may be given one. */
ExprNode *build_init_assign(ExprNode *target, ExprNode *value);
ExprNode *convert(ExprNode *tree, const ParseType *type);
ExprNode *convert_basic(ExprNode *tree, uint32_t basic, int otherConstant);
ExprNode *assign_convert(ExprNode *tree, const ParseType *type, int strict);
int evaluate_constant(const ExprNode *tree, int64_t *value);
int is_constant_expression(const ExprNode *tree);
void free_tree(ExprNode *tree);
ExprNode *copy_tree(const ExprNode *tree);
ExprNode *type_node(const ParseType *type);
ExprNode *new_node(uint32_t op);
ExprNode *int_node(int64_t value, uint32_t basic);
ExprNode *call_arguments(const ParseType *ftype, ParseSymbol *fsym);
/* The type of sizeof results. */
const ParseType *size_type(void);
/* Walks every node handed out and not freed (the symbol collector marks from them). */
void expr_forEachLive(void (*fn)(ExprNode *node, void *ctx), void *ctx);
/* The symbol collector's roots among the nodes: fn on every live node that
** is not part of an old record's type, without walking the nodes that were
** such parts at an earlier walk (a list of the others is kept from walk to
** walk).  expr_resetRoots makes every live node a root again;
** expr_clearRoots forgets them all (a new start of the symbol table). */
void expr_forEachRoot(void (*fn)(ExprNode *node, void *ctx), void *ctx);
void expr_resetRoots(void);
void expr_clearRoots(void);
/* Writes a tree as C text (dimension expressions of prototypes). */
void expr_writeC(const ExprNode *tree, FILE *fp);

#endif
