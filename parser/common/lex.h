/*
** lex: the parser's lexer and source positions.
**
** Reads the preprocessed text line by line into one growing buffer, follows
** the line markers the preprocessor writes ('# N' and '# N "name"', with
** flags after the name and escapes in it), hands "#pragma" lines and "#asm"
** blocks on, and turns the rest into tokens with one token of look-ahead.
** It also keeps the source lines for -S comments and shows messages with
** their source line and a caret.
**
** Module state: the input stream and its name, the line buffer and read
** position, the current file name and line number, the push-back character
** and token, the token value, the identifier buffer, the source-comment
** queue and the message-context state.  Single-threaded.
*/
#ifndef PARN_LEX_H
#define PARN_LEX_H

#include <cstdint>
#include <cstdio>

struct ParseSymbol;

/* Token codes; the operator codes are those of the expression operator table. */
enum {
  TOK_EOF = 1,
  TOK_SEMI = 2,
  TOK_RBRACE = 3,
  TOK_LBRACE = 4,
  TOK_SCLASS = 5,       /* value: the storage class (SC_*, 38 for register) */
  TOK_ELLIPSIS = 13,
  TOK_QUAL = 16,        /* value: the qualifier bits */
  TOK_ASM = 20,
  TOK_BREAK = 22,
  TOK_CASE = 23,
  TOK_CONTINUE = 25,
  TOK_DEFAULT = 26,
  TOK_DO = 27,
  TOK_ELSE = 29,
  TOK_FOR = 33,
  TOK_GOTO = 34,
  TOK_IF = 35,
  TOK_RETURN = 39,
  TOK_SWITCH = 45,
  TOK_WHILE = 50,
  TOK_SBIT = 52,
  TOK_SFR = 53,
  TOK_SFR16 = 54,
  TOK_CONFIG = 55,
  TOK_ASM_BEGIN = 56,   /* _asm */
  TOK_ASM_END = 57,     /* _endasm */
  TOK_EXTENSION = 58,
  TOK_SECTION = 59,
  TOK_LPAREN = 65,
  TOK_RPAREN = 66,
  TOK_LBRACKET = 68,
  TOK_RBRACKET = 69,
  TOK_DOT = 70,
  TOK_ARROW = 71,
  TOK_NOT = 76,
  TOK_TILDE = 77,
  TOK_INC = 78,
  TOK_DEC = 80,
  TOK_SIZEOF = 82,
  TOK_STAR = 84,
  TOK_AMP = 85,
  TOK_MINUS = 86,
  TOK_PLUS = 87,
  TOK_SLASH = 88,
  TOK_PERCENT = 89,
  TOK_SHR = 90,
  TOK_SHL = 91,
  TOK_LT = 92,
  TOK_GT = 93,
  TOK_LE = 94,
  TOK_GE = 95,
  TOK_EQ = 96,
  TOK_NE = 97,
  TOK_CARET = 98,
  TOK_BAR = 99,
  TOK_ANDAND = 100,
  TOK_OROR = 101,
  TOK_QUEST = 102,
  TOK_COLON = 103,
  TOK_ASSIGN = 104,
  TOK_ADD_ASSIGN = 105,
  TOK_SUB_ASSIGN = 107,
  TOK_MUL_ASSIGN = 109,
  TOK_DIV_ASSIGN = 110,
  TOK_MOD_ASSIGN = 111,
  TOK_SHR_ASSIGN = 112,
  TOK_SHL_ASSIGN = 113,
  TOK_AND_ASSIGN = 114,
  TOK_XOR_ASSIGN = 115,
  TOK_OR_ASSIGN = 116,
  TOK_COMMA = 117,
  TOK_IDENT = 119,
  TOK_ICONST = 120,     /* integer or character constant */
  TOK_FCONST = 121,
  TOK_STRING = 122,
  TOK_TYPE = 123,       /* value: a TK_* sub-code */
  TOK_AT = 129,
  TOK_ITTYPE = 139,     /* __builtin_ittype, also spelled __builtin_bittype */
  TOK_UNIQUE_ID = 140,
  TOK_ENUM_LABEL = 141,
  TOK_ATTRIBUTE = 142
};

/* Sub-codes of type keywords. */
enum {
  TK_CHAR = 1, TK_SHORT, TK_INT, TK_LONG, TK_SIGNED, TK_UNSIGNED, TK_FLOAT,
  TK_DOUBLE, TK_VOID, TK_STRUCT, TK_UNION, TK_ENUM, TK_BIT, TK_BOOL,
  TK_INT24, TK_UINT24
};

/* Value of the token last returned. */
struct LexValue {
  int64_t lv_int;           /* integer or character constant */
  uint8_t lv_type;          /* constant's basic code; keyword sub-code; storage class */
  uint64_t lv_qual;         /* qualifier word bits */
  ParseSymbol *lv_sym;      /* identifier */
  char *lv_text;            /* string bytes (with a terminating zero) or floating text */
  uint32_t lv_len;          /* string length without the terminating zero */
  const char *lv_name;      /* spelling of an identifier or qualifier word (interned) */
};
extern LexValue gLexValue;

/* Current position: file name from the markers (interned, "" for none) and line. */
extern const char *gLexFile;
extern uint32_t gLexLine;
/* The input's own name ("(stdin)" or the file argument), interned. */
extern const char *gLexInputName;
/* Name of the function being defined, for the message headings; null outside. */
extern const char *gLexFunction;
/* Shift-JIS strings (pragma "jis"). */
extern int gLexShiftJis;
/* Read position in the current line (the message column). */
extern uint64_t gLexColumn;

/* Hands a "#pragma" text on; the pragma module installs it (default: ignored). */
typedef void (*LexPragmaHandler)(const char *text);
extern LexPragmaHandler gLexPragmaHandler;
/* Receives each line of a "#asm" block (default: the writer's assembly line). */
typedef void (*LexAsmHandler)(const char *text);
extern LexAsmHandler gLexAsmHandler;

/* Buffers (10240-byte line, identifier of n + 1 bytes) and the message hooks. */
void lex_init(void);
/* Reads from fp from now on; name is the input's name. */
void lex_setInput(FILE *fp, const char *name);
int next_token(void);
/* Gives the token back (its value is kept); the next call returns it again. */
void unget_token(int tok);
int peek_token(void);
/* Reads the next source line; 0 at the end of input. */
int next_line(void);
/* Skips to a statement boundary: ";", "{" or "}" (left unread), fatal 300 at the end. */
void skip_to(void);
/* 1 when the next token is tok; else error 312 with text, skip_to and 0. */
int expect(int tok, const char *text);
/* 1 when the next token is tok, else the token is given back and 0. */
int accept(int tok);
const char *token_text(int tok);
void emit_source_comment(FILE *fp);
/* The pre-report hook (also installed by lex_init). */
void lex_positionHook(void);
/* The symbol of the index-th token given back and not yet read again, or
** null (the symbol collector keeps them). */
ParseSymbol *lex_pendingSymbol(int index);
/* The current token is an identifier that names a typedef. */
int lex_isTypedefName(void);
/* Raw input characters for the _asm blocks of C code (line markers at the
** start of a line are followed and skipped); EOF at the end of input. */
int lex_rawChar(void);
/* Gives back a character lex_rawChar returned from the current line. */
void lex_rawUnget(int c);

#endif
