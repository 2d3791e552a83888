/*
** grammar: the statement grammar both assemblers share.  Each target's
** parser keeps what is its own: yylex, the leaves and prefix forms of an
** expression, the instruction statements, the directives only it has, and
** its reading of a line; the token plumbing, the expression machine and its
** frame stack, the nodes, labels, equates and line markers, the symbol
** declarations, the PSECT flags the targets read alike, the function
** information directives, ASMOPT, OPT and the listing directives, CONFIG,
** INCLUDE, the data directives and the parse loop with its error recovery
** are here, so that one copy serves both.  Compiled per target
** (orvik_ascore): the token codes and the settings that differ (ASM_...)
** come from the target header.
**
** The state a directive changes lives in the target's parser state (gParse,
** gParse18), which extends GramRecord, the part both share; the target binds
** its record with gram_reset.
**
** Module state (GramState): the bound record, the last token read, the node
** of the statement being read, the expression frame stack; gram_reset.
*/
#ifndef ORVIK_AS_GRAMMAR_H
#define ORVIK_AS_GRAMMAR_H

#include <cstdint>

#include "alert.h"
#include "expr.h"

struct AsmSymbol;
struct OpNode;
struct PsectInfo;
struct Vector;

/* Nesting depth of an expression (open parentheses and prefix operators) at
** which the parse gives up with 877: the parse stack of the table-driven form
** of the grammar holds 10000 entries. */
#define GRAM_MAX_DEPTH 10000u

/* The parser state both targets keep; the target's state struct extends it. */
struct GramRecord {
  uint32_t asmopt;         /* flags ORed into every new node: ASMOPT OFF, jump table */
  Vector *asmoptStack;     /* saved flags (ASMOPT PUSH), made on first use */
  uint32_t callstack;
  OpNode *last;            /* the node made last */
  const char *cfile;       /* C position from FILE, LINE and line markers, or null */
  uint64_t cline;
  int lineMode;            /* LINE #: every statement takes the input line as its C line */
  AsmValue start;          /* operand of END */
  int hasStart;
  /* settings changed by directives */
  int listFalseBlocks;     /* COND (on at start) */
  int truncate;            /* LIST T=ON */
  uint32_t pageWidth;      /* PAGEWIDTH, LIST C=; 0 the listing's default */
  uint32_t formLength;     /* PAGELENGTH, LIST N= */
  const char *title, *subtitle;
  const char *fnconf[3];   /* FNCONF texts, or null */
  uint32_t fnconfNumber;
  int hasFnconf;
  Vector *fnalign;         /* FNALIGN: one Vector of symbols per directive */
  /* options */
  int listAll;             /* -I: NOLIST, NOCOND and NOEXPAND leave listing on */
  int sourcePositions;     /* -V: nodes take the source line as their C position */
  int noMarkers;           /* -Q: line markers, FILE and LINE n are ignored */
  /* errors */
  int errors;              /* syntax errors and overflows reported */
  uint64_t tokens;         /* tokens read from the scanner */
  uint64_t recoveredAt;    /* token count at the end of the last error line */
  int recovered;           /* an error line has been completed */
};

/* A syntax error unwinds the statement being read; an overflow of the
** nesting bound unwinds the whole parse. */
struct GramSyntaxError {};
struct GramOverflow {};

/* ---- Expression frames ----
** The expression machine replaces the recursion of the grammar's expression
** rules by this stack: an expression being read, the product chain that is
** the right operand of + or - (where the target has one), an open
** parenthesis, a prefix operator.  Keep indices, never pointers, across
** gram_next: reading a token may start a macro expansion that parses. */

/* An expression's value and its access qualifier (bit 0: c:, where the
** target has one). */
struct GramOperand {
  AsmValue v;
  uint32_t qual;
};

enum { GRAM_FR_EXPR, GRAM_FR_PROD, GRAM_FR_PAREN, GRAM_FR_UNARY };

struct GramFrame {
  int kind;
  int code;        /* GRAM_FR_UNARY: operator; GRAM_FR_EXPR, GRAM_FR_PROD: pending binary operator */
  int token;       /* token of the pending binary operator */
  int has;         /* acc holds the left operand */
  GramOperand acc;
};

struct GramFrames {
  GramFrame *f;
  uint32_t n, cap;
  uint32_t depth;  /* open parentheses and prefix operators */
};

struct GramState {
  GramRecord *rec;
  int lastToken;   /* the token last returned; it raised the error when a statement fails */
  OpNode *open;    /* the node of the statement being read, or null */
  GramFrames frames;
};
extern GramState gGram;

/* Frees what the record holds from an earlier parse (the ASMOPT stack),
** clears this module's state and makes rec the record the handlers change. */
void gram_reset(GramRecord *rec);

/* Supplied by the target's parser: the text of the word the scanner read last. */
const char *gram_wordText(void);
/* Supplied by the target's parser: the options of a LIST line; 1 when they
** ended at a comma of an OPT line that was consumed. */
int gram_listOptions(void);
/* Supplied by the target's parser: one PSECT flag that only the target
** reads; 0 when f is none.  *optimGiven is set by an optimisation flag. */
int gram_targetPsectFlag(int f, AsmSymbol *p, int *optimGiven);

/* ---- Tokens ---- */

int gram_next(void);
[[noreturn]] void gram_syntax(void);
void gram_expect(int want);
int gram_endsLine(int t);
/* The operator code of a binary operator token, or 0. */
int gram_binaryCode(int t);

/* Prefix codes of a GRAM_FR_UNARY frame that are no operator codes: none
** changes nothing (unary +, b:), access marks the term access-bank qualified
** (c:). */
enum { GRAM_PREFIX_NONE = 0, GRAM_PREFIX_ACCESS = -1 };

/* What a target's reading of the first token of an expression or a term made. */
enum { GRAM_NOTHING, GRAM_TERM, GRAM_WHOLE, GRAM_PREFIX };

/* Supplied by the target's parser, the forms of an expression that differ:
** gram_leaf, a term that is a single token (or defined ...), 0 when t
** starts none; gram_exprStart, at the first token t of an expression,
** GRAM_WHOLE when *v is the whole expression, GRAM_TERM when it is its first
** term, else GRAM_NOTHING; gram_exprPrefix, at a term's first token *t that
** is no leaf, parenthesis or unary -, + or ~, GRAM_TERM when *v is the term,
** GRAM_PREFIX when it pushed a prefix frame (*t the token after the prefix),
** else GRAM_NOTHING (a syntax error). */
int gram_leaf(int t, GramOperand *out);
int gram_exprStart(int t, GramOperand *v);
int gram_exprPrefix(int *t, GramOperand *v);

/* The expression whose first token is t into *out, the token after it
** pushed back: binary operators group from the left, and where the target
** reads the right operand of + and - as a product chain (ASM_PRODUCT_CHAIN),
** *, / and mod bind tighter.  prefix: a c: (GRAM_PREFIX_ACCESS) or b: (any
** other non-zero value) read before t, 0 when none. */
void gram_expression(int t, GramOperand *out, int prefix);
/* The same, its value only. */
void gram_readExpression(int t, AsmValue *out);

/* Opens a frame; GramOverflow past GRAM_MAX_DEPTH. */
void gram_framePush(int kind, int code);
void gram_framePop(void);
GramFrame *gram_frameTop(void);

/* ---- Operands ---- */

/* A folded expression; whether it is a constant, with its value in *n. */
int gram_constant(int t, int64_t *n);
/* A constant directive operand at least min, else the message; the value
** as given (0 when not a constant). */
int64_t gram_positive(int64_t min, uint32_t message);
uint32_t gram_number(void);
/* text or (text) */
const char *gram_text(void);
/* A symbol name; t is its token. */
AsmSymbol *gram_nameOf(int t);
AsmSymbol *gram_name(void);

/* ---- Nodes ---- */

/* A node of the statement being read, appended to the current psect with
** the line's comment markers and the running flags. */
OpNode *gram_node(uint32_t type, uint16_t subop);
/* A write of the program counter's low byte marks a computed jump's table. */
void gram_markJumpTable(OpNode *n);
/* name: and n: */
void gram_label(AsmSymbol *s);
void gram_tempLabel(int64_t num);
/* name EQU e and name SET e; kind is TK_EQU or TK_SET. */
void gram_equate(AsmSymbol *s, int kind);
/* The end of a statement: the end of the line, or a comment that becomes
** the trailing comment of the node the statement made (where the target
** says so, of the last node made). */
void gram_endStatement(OpNode *made);
/* The line forms both targets read alike, at a line's first token *t: a
** label (GRAM_LINE_LABEL, *t the token after it), a macro definition, an
** equate or a line marker read to the line end (GRAM_LINE_READ), END and its
** start address (GRAM_LINE_END: the rest of the input is not read);
** GRAM_LINE_OTHER for any other token. */
enum { GRAM_LINE_OTHER, GRAM_LINE_LABEL, GRAM_LINE_READ, GRAM_LINE_END };
int gram_lineForm(int *t);
/* name MACRO: the body is read up to its ENDM. */
void gram_macroDefinition(AsmSymbol *s);

/* ---- PSECT ---- */

/* A psect flag's constant argument after '=', at least least, or -1 after
** the message. */
int64_t gram_flagValue(uint32_t badMessage, int64_t least);

/* A field that takes a value once: a second, different non-zero value is
** the message and the old value stays. */
template <typename T>
void gram_setOnce(T *field, int64_t v, uint32_t redefined) {
  if (*field != 0 && *field != (T)v)
    alert_msg(redefined);
  else
    *field = (T)v;
}

/* "= items" of optim=, separated by colons: the p_optim bits they select
** join the psect's (with bit 0, optim= given), remove decides p_keep; the
** bits. */
uint32_t gram_optim(PsectInfo *ps, int *optimGiven);
/* PSECT name, flag ...: the psect becomes the current one and takes its
** flags (read in the psect namespace); one not local is global (857: both).
** *optimGiven: an optimisation flag was given.  The psect. */
AsmSymbol *gram_psect(int *optimGiven);

/* ---- Directives ---- */

void gram_nameList(void (*apply)(AsmSymbol *));
void gram_declareGlobal(AsmSymbol *s);
void gram_declarePublic(AsmSymbol *s);
void gram_declareExtern(AsmSymbol *s);
void gram_declareLocal(AsmSymbol *s);
void gram_asmopt(int which);
/* The listing directives and their OPT controls; t is the keyword token,
** sub its sub-code.  1 when the options of a LIST control ended at a comma
** that was consumed. */
int gram_listing(int t, int sub);
/* One LIST option both targets read alike (c=, n=, t=, p=); whether t is one. */
int gram_listOption(int t);
/* A line-level directive that both targets read alike (the listing
** directives, MESSG, ASMOPT); whether t is one. */
int gram_lineDirective(int t);
/* INCLUDE "name": the rest of the line is discarded before the file
** becomes the input, so that its first line is read next. */
void gram_include(const char *name);
/* OPT control, control ... (and '$' control ...): each control warns 2068
** with the word written and acts as its directive. */
void gram_opt(void);
/* A statement directive that both targets read alike; whether t is one. */
int gram_directive(int t);
/* The name of the input file being read (not a macro text). */
const char *gram_inputFileName(void);
/* A preprocessor line marker; t is the token after '#'.  Ignored under -Q. */
void gram_lineMarker(int t);

/* The whole input, line by line (line: the target's reading of one line,
** false at END), recovering from syntax errors at the line end: 0 accepted,
** 1 stopped at an unfinished line, 2 stopped by nesting deeper than
** GRAM_MAX_DEPTH (877). */
int gram_parse(int (*line)(int));
/* The message of a parse error's text: 876 for "syntax error" and 877 for
** "yacc stack overflow", counted as errors after the scanner's modes are
** reset; 0 for any other text, which is printed as it is. */
uint32_t gram_errorMessage(const char *text);
/* Supplied by the target's parser: reports "syntax error" (876) and "yacc
** stack overflow" (877), each counted; any other text is printed as it is. */
void yyerror(const char *text);

#endif
