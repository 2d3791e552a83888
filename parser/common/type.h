/*
** type: the parser's type algebra and the texts of types.
**
** A ParseType record describes, from the outside in: one array or function
** level (ty_modif), up to 16 pointer levels (ty_ref), the qualifiers of what
** the pointers point to (or of the object itself when there are none), and a
** basic code.  A type that needs more levels continues in the sy_type of an
** anonymous symbol named by ty_link (ty_basic TLINK).  Records are values:
** only the dimension expression and the parameter list are owned separately.
**
** The qualifier table is the module qual, the declaration syntax that builds
** types the module decl, the encoder of the intermediate-code texts ictext.
**
** Module state: the size table and pointer size, the bounds of the size walk,
** and the stream of the English descriptions.  Single-threaded.
*/
#ifndef ORVIK_PARSER_TYPE_H
#define ORVIK_PARSER_TYPE_H

#include <cstdint>
#include <cstdio>

/* A type's qualifier bits are the rows of the qualifier table. */
#include "qual.h"

struct ParseSymbol;
struct ExprNode;
struct ParamList;
struct Vector;

/* Basic codes by pairs, in code order: the even code, its C text, and its
** letter in the intermediate code ('?' where a type token writes something
** else).  An odd code below TY_FLOAT is the unsigned form of the even one
** (TY_BOOL that of TY_BIT).  The texts (tytab) and the letters of the
** intermediate code are tables by code / 2, expanded from this list. */
#define TYPE_BASIC_PAIRS(X) \
  X(TY_NONE, 0, "????", '?') \
  X(TY_BIT, 2, "boolean", 'b') \
  X(TY_CHAR, 4, "char", 'c') \
  X(TY_SHORT, 6, "short", 's') \
  X(TY_INT, 8, "int", 'i') \
  X(TY_SLONG, 10, "short long", 'm') /* 24-bit */ \
  X(TY_LONG, 12, "long", 'l') \
  X(TY_LLONG, 14, "long long", 'o') \
  X(TY_INDEX, 16, "index", 'x') \
  X(TY_FLOAT, 18, "float", 'f') \
  X(TY_DOUBLE, 20, "double", 'd') \
  X(TY_ENUM, 22, "enum", '?') \
  X(TY_VOID, 24, "void", 'v') \
  X(TY_LINK, 26, "???", '?') /* continued in ty_link's sy_type */ \
  X(TY_ELLIPSIS, 28, "...", '?')

enum {
#define TY_PAIR_CODE(name, code, text, letter) name = code,
  TYPE_BASIC_PAIRS(TY_PAIR_CODE)
#undef TY_PAIR_CODE
  TY_BOOL = 3,
  TY_UCHAR = 5,
  TY_USHORT = 7,
  TY_UINT = 9,
  TY_USLONG = 11,
  TY_ULONG = 13,
  TY_ULLONG = 15,
  TY_UINDEX = 17,
  TY_STRUCT = 30,
  TY_UNION = 32,
  TY_POINTER = 33                   /* key of the pointer size only */
};
#define TY_PAIR_ONE(name, code, text, letter) +1
enum { TY_PAIRS = 0 TYPE_BASIC_PAIRS(TY_PAIR_ONE) };
#undef TY_PAIR_ONE

/* ty_modif */
enum { MNORM = 0, MARRAY = 1, MFUNC = 2 };

struct ParseType {
  ParseSymbol *ty_tag;      /* struct or union tag */
  ParseSymbol *ty_link;     /* TLINK: continuation; enum: the enum tag */
  ExprNode *ty_dimExpr;     /* array level: dimension tree, null for [] */
  int64_t ty_dim;           /* evaluated dimension, 0 when unknown */
  ParamList *ty_params;     /* function level: null without parameter list */
  uint16_t ty_ref;          /* pointer levels as 2^n - 1 */
  uint64_t ty_qualif;       /* qualifier bits (row i of the table is bit i) */
  uint8_t ty_basic;
  uint8_t ty_modif;
  uint8_t ty_fmark;         /* function level: something between the parentheses */
};

/* A counted parameter list; the "..." entry has basic code TY_ELLIPSIS. */
struct ParamList {
  uint32_t pl_count;
  ParseType pl_entry[1];
};

/* ---- Sizes ---- */

struct SizeRow {
  uint8_t sz_code;
  uint32_t sz_size;
  int64_t sz_max;           /* largest signed value of that size */
};
enum { TYPE_SIZE_ROWS = 10 };
extern SizeRow gSizeTab[TYPE_SIZE_ROWS];
extern uint32_t gPointerSize;   /* -Z "P" size; 0 when not set */

/* Applies a -Z list; 0, or 1 after error 210. */
int type_setSizes(const char *list);
uint32_t size_of_code(uint32_t code);
int64_t type_maxValue(uint32_t code);   /* largest value of an integer code */
uint64_t typeSize(const ParseType *t);

/* ---- Predicates (they look through TLINK levels without pointer levels) ---- */

int is_function(const ParseType *t);
int is_array(const ParseType *t);
int is_pointer(const ParseType *t);
int is_void_pointer(const ParseType *t);
int is_basic(const ParseType *t, uint32_t code);
int is_arithmetic(const ParseType *t);
int is_integral(const ParseType *t);
int is_float(const ParseType *t);
int is_scalar(const ParseType *t);
int is_unsigned_type(const ParseType *t);
int is_struct_or_union(const ParseType *t);
const ParseType *pointed_function(const ParseType *t);
/* The level a predicate looks at: t itself, or the end of its plain links. */
const ParseType *type_level(const ParseType *t);
/* The base a record's pointers lead to: its own basic code, through plain
** links (TY_LINK where a link has levels of its own). */
uint32_t type_baseCode(const ParseType *t);
/* The basic code of a plain non-pointer type (links followed), else 0. */
uint32_t type_basic(const ParseType *t);
ExprNode *dimension_expr(const ParseType *t);
ParamList *param_list_of(const ParseType *t);
void set_parameter_list(ParseType *t, ParamList *list);
int function_mark(const ParseType *t);

/* ---- Construction ---- */

void type_clear(ParseType *t);
void type_basicType(ParseType *t, uint32_t code);
void make_pointer(ParseType *t);
void add_qualifiers(ParseType *t, uint64_t mask);
void dereference(ParseType *t);
void flatten(ParseType *t);
/* Moves t into a new anonymous symbol and makes t a plain link to it. */
void type_pushLink(ParseType *t);
void copy_type(const ParseType *src, ParseType *dst);
void type_free(ParseType *t);           /* its dimension expression and parameter list */
ParamList *param_list_new(uint32_t count);
ParamList *param_list_copy(const ParamList *list);
void free_parameter_list(ParamList *list);
void unlink_type(const ParseType *t, ParseType *out);
const ParseType *strip_minkvg(const ParseType *t);
void mark_minkvg(ParseType *t);
uint64_t check_ram_rom(uint64_t mask, int beforeStar);
/* The type with pointers made: pointer to t (links when t has an array or function level). */
void type_pointerTo(ParseType *t);
/* The element type of an array or the target of a pointer, into out. */
void type_element(const ParseType *t, ParseType *out);

/* ---- Comparison ---- */

int types_equal(const ParseType *x, const ParseType *y, int strict);
int qualifiers_equal(const ParseType *x, const ParseType *y);
int qualifiers_compatible(uint64_t target, uint64_t source);
int far_near_equal(const ParseType *x, const ParseType *y);
int pointer_assignable(const ParseType *target, const ParseType *source);
int is_complete(const ParseType *t);

/* ---- Intermediate-code text ---- */

/* The type token's text after its mark (interned), from the ictext encoder;
** see write_type_code. */
const char *type_code(const ParseType *t, int declared, int expandLinks, int withDims);
/* Writes quote and the code; "'" gives the lexical form (links by name, dimensions). */
void write_type_code(const ParseType *t, int quote, FILE *fp);
/* Letters of the qualifier bits that are written ("C", "V", ...), interned. */
const char *type_qualLetters(uint64_t mask);

/* ---- Type texts ---- */

void type_to_text(const ParseType *t, FILE *fp);
void type_declarator_text(const ParseType *t, FILE *fp);
void print_type_decl(const ParseType *t, FILE *fp);
void print_parameter_list(const ParamList *list, FILE *fp);
/* English descriptions, on stderr by default (type_setDescribeStream changes it). */
void describe_type(const ParseType *t);
void describe_pair(const ParseType *x, const ParseType *y, const char *separator);
void describe_not(const ParseType *x);
void type_setDescribeStream(FILE *fp);
/* The C text of each pair of basic codes, by code / 2. */
extern const char *const tytab[TY_PAIRS];

#endif
