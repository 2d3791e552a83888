/*
** expr: expressions and printf-style format strings.
**
** An operator-precedence parser over one table of 80 operators (codes 63 to
** 142, whose texts are the operator tokens of the intermediate code) builds
** typed trees; one node builder checks and converts the operands of every
** operator by the table's flag words; constants fold with the width and
** signedness of each type.  The format scanner reads printf conversions for
** the argument checks and the feature masks of formatted-output calls.
**
** Module state: the operator and operand stacks (100 entries each), the node
** pool and its free list, the expression context, the string counter, the
** size type and the format scanner's position.  Single-threaded.
*/
#ifndef PARN_EXPR_H
#define PARN_EXPR_H

#include <cstdint>

#include "type.h"

struct ParseSymbol;

enum {
  OP_VALUE = 63, OP_CALL = 64, OP_LPAREN = 65, OP_RPAREN = 66, OP_LSUB = 67, OP_I68 = 68,
  OP_RSUB = 69, OP_DOT = 70, OP_ARROW = 71, OP_DEREF = 72, OP_ADDR = 73, OP_NEG = 74,
  OP_UPLUS = 75, OP_NOT = 76, OP_COMPL = 77, OP_PREINC = 78, OP_POSTINC = 79,
  OP_PREDEC = 80, OP_POSTDEC = 81, OP_SIZEOF = 82, OP_CAST = 83, OP_MUL = 84, OP_AND = 85,
  OP_SUB = 86, OP_ADD = 87, OP_DIV = 88, OP_MOD = 89, OP_SHR = 90, OP_SHL = 91,
  OP_LT = 92, OP_GT = 93, OP_LE = 94, OP_GE = 95, OP_EQ = 96, OP_NE = 97, OP_XOR = 98,
  OP_OR = 99, OP_LAND = 100, OP_LOR = 101, OP_QUEST = 102, OP_COLON = 103,
  OP_ASSIGN = 104, OP_ASADD = 105, OP_INCNODE = 106, OP_ASSUB = 107, OP_DECNODE = 108,
  OP_ASMUL = 109, OP_ASDIV = 110, OP_ASMOD = 111, OP_ASSHR = 112, OP_ASSHL = 113,
  OP_ASAND = 114, OP_ASXOR = 115, OP_ASOR = 116, OP_ARG = 117, OP_COMMA = 118,
  OP_IDENT = 119, OP_ICONST = 120, OP_LEAF121 = 121, OP_STRING = 122, OP_TYPE = 123,
  OP_NOARGS = 124, OP_RETURN = 125, OP_JUMP = 126, OP_CJUMP = 127, OP_CONV = 128,
  OP_INITCONV = 129, OP_MEMBER = 130, OP_FCONST = 131, OP_FIXARGS = 132,
  OP_HINT1 = 133, OP_HINT2 = 134, OP_HINT3 = 135, OP_HINT4 = 136, OP_JUMPEND = 137,
  OP_INITASSIGN = 138, OP_BITTYPE = 139, OP_UNIQUEID = 140, OP_ENUMLABEL = 141, OP_I142 = 142
};
enum { OP_FIRST = 63, OP_LAST = 142 };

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
/* Writes a tree as C text (dimension expressions of prototypes). */
void expr_writeC(const ExprNode *tree, FILE *fp);

/* ---- Format strings ---- */

/* Scanner results besides the basic codes: pointer flag, error, finished. */
enum { FMT_DONE = 0, FMT_POINTER = 0x80, FMT_ERROR = 127 };
/* Features of the conversions read since the caller last cleared it. */
extern uint64_t gFormatFeatures;
/* With a text, starts a new scan; with null, continues.  The next result code. */
uint32_t scan_format(const char *text);

#endif
