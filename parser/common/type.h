/*
** type: the parser's type algebra, the qualifier table and the declaration
** syntax that builds types.
**
** A ParseType record describes, from the outside in: one array or function
** level (ty_modif), up to 16 pointer levels (ty_ref), the qualifiers of what
** the pointers point to (or of the object itself when there are none), and a
** basic code.  A type that needs more levels continues in the sy_type of an
** anonymous symbol named by ty_link (ty_basic TLINK).  Records are values:
** only the dimension expression and the parameter list are owned separately.
**
** Module state: the size table and pointer size, the qualifier table with its
** role and local masks, and the declaration parser's context (current
** parameter chain and function under definition).  Single-threaded.
*/
#ifndef ORVIK_PARSER_TYPE_H
#define ORVIK_PARSER_TYPE_H

#include <cstdint>
#include <cstdio>

struct ParseSymbol;
struct ExprNode;
struct ParamList;
struct Vector;

/* Basic codes; an odd integer code is the unsigned form of the even one. */
enum {
  TY_NONE = 0,
  TY_BIT = 2,
  TY_BOOL = 3,
  TY_CHAR = 4, TY_UCHAR = 5,
  TY_SHORT = 6, TY_USHORT = 7,
  TY_INT = 8, TY_UINT = 9,
  TY_SLONG = 10, TY_USLONG = 11,    /* "short long", 24-bit */
  TY_LONG = 12, TY_ULONG = 13,
  TY_LLONG = 14, TY_ULLONG = 15,
  TY_INDEX = 16, TY_UINDEX = 17,
  TY_FLOAT = 18,
  TY_DOUBLE = 20,
  TY_ENUM = 22,
  TY_VOID = 24,
  TY_LINK = 26,                     /* continued in ty_link's sy_type */
  TY_ELLIPSIS = 28,
  TY_STRUCT = 30,
  TY_UNION = 32,
  TY_POINTER = 33                   /* key of the pointer size only */
};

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

/* The type token's text after its mark (interned); see write_type_code. */
const char *type_code(const ParseType *t, int declared, int expandLinks, int withDims);
/* Writes quote and the code; "'" gives the lexical form (links by name, dimensions). */
void write_type_code(const ParseType *t, int quote, FILE *fp);
/* Letters of the qualifier bits that are written ("C", "V", ...), interned. */
const char *type_qualLetters(uint64_t mask);

/* ---- Qualifier table ---- */

enum {
  QF_INCOMPAT = 0x01,   /* 'i' */
  QF_UNIVERSAL = 0x02,  /* 'u' */
  QF_READONLY = 0x04,   /* 'm' */
  QF_WRITEONLY = 0x08,  /* 'r' */
  QF_UNDERSCORE = 0x10, /* '_' */
  QF_NOCODE = 0x20,     /* '0' */
  QF_NODESCR = 0x40     /* 'x' */
};
enum { QUAL_ROWS = 32 };

struct QualRow {
  char *qr_name;        /* null ends the used rows */
  char qr_letter;
  uint8_t qr_flags;
  uint8_t qr_number;
  uint64_t qr_mask;
  uint32_t qr_msg;
};

/* Masks of the qualifiers the parser treats specially; 0 when not registered. */
struct QualRoles {
  uint64_t qr_interrupt, qr_compact, qr_large, qr_small, qr_far, qr_near;
  uint64_t qr_persistent, qr_using, qr_reentrant, qr_bank1, qr_bank2, qr_bank3;
  uint64_t qr_sfr, qr_inline, qr_rom, qr_ram, qr_minkvg, qr_pack;
  int qr_farRow;
};

extern QualRow gQualTab[QUAL_ROWS];
extern QualRoles gQualRole;
extern uint64_t gQualAutoMask;      /* flag 'a' */
extern uint64_t gQualStaticMask;    /* flag 's' */
extern int gQualFastcall16;         /* "__fastcall16" was registered */

void qual_init(void);
/* A -Q option's text after "-Q"; 0, or 1 after error 233. */
int qual_option(const char *text);
void define_qualifier(const char *name, const char *spec);
uint64_t qualifier_lookup(const char *name);
/* Same search without the once-per-position message and the -F rule. */
uint64_t qualifier_find(const char *name);
const QualRow *qualifier_row(uint64_t mask);
const char *qualifier_name(uint64_t bit);   /* row name of one bit, or null */
uint64_t minkvg_mask(void);
uint64_t without_minkvg(uint64_t mask);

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
extern const char *const tytab[15];

/* ---- Declarations ---- */

/* Declaration contexts: the class that applies without a storage-class keyword. */
enum {
  DC_EXTERN = 1,      /* file scope */
  DC_AUTO = 2,        /* block */
  DC_PARAM = 3,       /* old-style parameter declarations */
  DC_MEMBER = 4,      /* struct or union body */
  DC_PROTO_DEF = 5,   /* prototype list of a function definition */
  DC_PROTO = 6        /* prototype list of any other declarator */
};

/* declaration_specifiers result flags */
enum { DS_DEFINING = 0x1, DS_REGISTER = 0x4, DS_EXPLICIT = 0x20000 };

struct DeclSpec {
  uint8_t ds_class;         /* storage class that applies */
  uint32_t ds_flags;        /* DS_* */
  ParseType ds_type;
  ParseType ds_lextype;
  Vector *ds_attribs;       /* attribute instances taken by the declaration */
  void *ds_section;         /* pending section (section module) */
  int ds_noBasic;           /* no basic type was written */
  int ds_context;
};

/* Result of one declarator. */
struct Declarator {
  ParseSymbol *dr_sym;      /* the declared name, or null */
  ParseType dr_type;
  ParseType dr_lextype;
  int dr_defScope;          /* a parameter scope for a definition is open */
  int dr_oldStyle;          /* the function's parameters were an identifier list */
};

/* The function whose parameter scope is open and its parameter chain (sy_next). */
extern ParseSymbol *gDeclFunction;
extern ParseSymbol *gDeclParams;
/* Set while a declaration is read, so that the symbol collector waits. */
extern int gDeclDepth;
/* No declaration, declarator or parameter list being read (a new run in the same process). */
void decl_resetRun(void);

uint32_t declaration_specifiers(DeclSpec *ds, int context, int64_t *runpos);
/* Frees the types and attribute list a DeclSpec holds. */
void declspec_free(DeclSpec *ds);
ParseSymbol *struct_or_union_specifier(int kind, int64_t *runpos, ParseSymbol *owner);
ParseSymbol *enum_specifier(void);
/* Reads one declarator onto base (the specifiers' type) into dr. */
void declarator(const ParseType *base, Declarator *dr, int context);
ParamList *parameter_list(int forDefinition, int *oldStyle);
/* Reads and finishes one declarator; returns the declared symbol or null. */
ParseSymbol *declare_declarator(DeclSpec *ds, Declarator *dr, ParseSymbol *owner, int64_t *runpos);
/* One block (or old-style parameter) declaration with its declarators. */
void declaration(int context);
/* Repeats declaration while the next token starts one. */
void declarations(int context);
/* Whether a token (with the lexer's current value) starts a declaration. */
int starts_declaration(int tok);
/* Parses a type name (a cast or sizeof operand) into t; 0 when none. */
int type_name(ParseType *t);
/* Closes a parameter scope left open by a declarator that is no definition. */
void close_parameter_scope(void);

#endif
