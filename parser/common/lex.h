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
#ifndef ORVIK_PARSER_LEX_H
#define ORVIK_PARSER_LEX_H

#include <cstdint>
#include <cstdio>

struct ParseSymbol;

/* The token codes: X(name, code, text).  The text names the token in
** messages; token_text spells identifiers, qualifier words, type and
** storage-class keywords and constants from the token's value instead.
** The operator tokens have the codes of their rows in the expression
** operator table (expr.h EXPR_OPERATORS; expr.cpp checks the pairs), and the
** storage classes of sym.h reuse the codes of their keywords, which the
** lexer itself returns as TOK_SCLASS. */
#define LEX_TOKENS(X) \
  X(TOK_EOF, 1, "end of file")                                                                \
  X(TOK_SEMI, 2, ";")                                                                         \
  X(TOK_RBRACE, 3, "}")                                                                       \
  X(TOK_LBRACE, 4, "{")                                                                       \
  X(TOK_SCLASS, 5, "storage class")             /* value: the storage class (SC_*) */         \
  X(TOK_ELLIPSIS, 13, "...")                                                                  \
  X(TOK_QUAL, 16, "qualifier word")             /* value: the qualifier bits */               \
  X(TOK_ASM, 20, "asm")                                                                       \
  X(TOK_BREAK, 22, "break")                                                                   \
  X(TOK_CASE, 23, "case")                                                                     \
  X(TOK_CONTINUE, 25, "continue")                                                             \
  X(TOK_DEFAULT, 26, "default")                                                               \
  X(TOK_DO, 27, "do")                                                                         \
  X(TOK_ELSE, 29, "else")                                                                     \
  X(TOK_FOR, 33, "for")                                                                       \
  X(TOK_GOTO, 34, "goto")                                                                     \
  X(TOK_IF, 35, "if")                                                                         \
  X(TOK_RETURN, 39, "return")                                                                 \
  X(TOK_SWITCH, 45, "switch")                                                                 \
  X(TOK_WHILE, 50, "while")                                                                   \
  X(TOK_SBIT, 52, "sbit")                                                                     \
  X(TOK_SFR, 53, "sfr")                                                                       \
  X(TOK_SFR16, 54, "sfr16")                                                                   \
  X(TOK_CONFIG, 55, "__config")                                                               \
  X(TOK_ASM_BEGIN, 56, "_asm")                                                                \
  X(TOK_ASM_END, 57, "_endasm")                                                               \
  X(TOK_EXTENSION, 58, "__extension__")                                                       \
  X(TOK_SECTION, 59, "__section")                                                             \
  X(TOK_LPAREN, 65, "(")                                                                      \
  X(TOK_RPAREN, 66, ")")                                                                      \
  X(TOK_LBRACKET, 68, "[")                                                                    \
  X(TOK_RBRACKET, 69, "]")                                                                    \
  X(TOK_DOT, 70, ".")                                                                         \
  X(TOK_ARROW, 71, "->")                                                                      \
  X(TOK_NOT, 76, "!")                                                                         \
  X(TOK_TILDE, 77, "~")                                                                       \
  X(TOK_INC, 78, "++")                                                                        \
  X(TOK_DEC, 80, "--")                                                                        \
  X(TOK_SIZEOF, 82, "sizeof")                                                                 \
  X(TOK_STAR, 84, "*")                                                                        \
  X(TOK_AMP, 85, "&")                                                                         \
  X(TOK_MINUS, 86, "-")                                                                       \
  X(TOK_PLUS, 87, "+")                                                                        \
  X(TOK_SLASH, 88, "/")                                                                       \
  X(TOK_PERCENT, 89, "%")                                                                     \
  X(TOK_SHR, 90, ">>")                                                                        \
  X(TOK_SHL, 91, "<<")                                                                        \
  X(TOK_LT, 92, "<")                                                                          \
  X(TOK_GT, 93, ">")                                                                          \
  X(TOK_LE, 94, "<=")                                                                         \
  X(TOK_GE, 95, ">=")                                                                         \
  X(TOK_EQ, 96, "==")                                                                         \
  X(TOK_NE, 97, "!=")                                                                         \
  X(TOK_CARET, 98, "^")                                                                       \
  X(TOK_BAR, 99, "|")                                                                         \
  X(TOK_ANDAND, 100, "&&")                                                                    \
  X(TOK_OROR, 101, "||")                                                                      \
  X(TOK_QUEST, 102, "?")                                                                      \
  X(TOK_COLON, 103, ":")                                                                      \
  X(TOK_ASSIGN, 104, "=")                                                                     \
  X(TOK_ADD_ASSIGN, 105, "+=")                                                                \
  X(TOK_SUB_ASSIGN, 107, "-=")                                                                \
  X(TOK_MUL_ASSIGN, 109, "*=")                                                                \
  X(TOK_DIV_ASSIGN, 110, "/=")                                                                \
  X(TOK_MOD_ASSIGN, 111, "%=")                                                                \
  X(TOK_SHR_ASSIGN, 112, ">>=")                                                               \
  X(TOK_SHL_ASSIGN, 113, "<<=")                                                               \
  X(TOK_AND_ASSIGN, 114, "&=")                                                                \
  X(TOK_XOR_ASSIGN, 115, "^=")                                                                \
  X(TOK_OR_ASSIGN, 116, "|=")                                                                 \
  X(TOK_COMMA, 117, ",")                                                                      \
  X(TOK_IDENT, 119, "identifier")                                                             \
  X(TOK_ICONST, 120, "integer or character constant")                                         \
  X(TOK_FCONST, 121, "floating constant")                                                     \
  X(TOK_STRING, 122, "string")                                                                \
  X(TOK_TYPE, 123, "type keyword")              /* value: a TK_* sub-code */                  \
  X(TOK_AT, 129, "@")                                                                         \
  X(TOK_ITTYPE, 139, "__builtin_ittype")        /* also spelled __builtin_bittype */          \
  X(TOK_UNIQUE_ID, 140, "__builtin_unique_id")                                                \
  X(TOK_ENUM_LABEL, 141, "__builtin_enum_label")                                              \
  X(TOK_ATTRIBUTE, 142, "__attribute__")

enum {
#define LEX_TOKEN_CODE(name, code, text) name = code,
  LEX_TOKENS(LEX_TOKEN_CODE)
#undef LEX_TOKEN_CODE
};

/* Sub-codes of type keywords. */
enum {
  TK_CHAR = 1, TK_SHORT, TK_INT, TK_LONG, TK_SIGNED, TK_UNSIGNED, TK_FLOAT,
  TK_DOUBLE, TK_VOID, TK_STRUCT, TK_UNION, TK_ENUM, TK_BIT, TK_BOOL,
  TK_INT24, TK_UINT24
};

/* The keyword table: X(spelling, token code, sub-code), looked up for words
** whose first two characters are lower-case letters.  The type and
** storage-class keywords give TOK_TYPE and TOK_SCLASS with their sub-code as
** the token value (the SC_* codes are sym.h's); the others are tokens of
** their own, spelled in messages by their LEX_TOKENS text: keep the two
** spellings in step (the lexer's unit test lexes every row back).  The words
** that only some settings make keywords ("bit", "sbit", "sfr", "sfr16") and
** those starting with "_" are not here. */
#define LEX_KEYWORDS(X) \
  X("asm", TOK_ASM, 0)                    \
  X("auto", TOK_SCLASS, SC_AUTO)          \
  X("break", TOK_BREAK, 0)                \
  X("case", TOK_CASE, 0)                  \
  X("char", TOK_TYPE, TK_CHAR)            \
  X("continue", TOK_CONTINUE, 0)          \
  X("default", TOK_DEFAULT, 0)            \
  X("do", TOK_DO, 0)                      \
  X("double", TOK_TYPE, TK_DOUBLE)        \
  X("else", TOK_ELSE, 0)                  \
  X("enum", TOK_TYPE, TK_ENUM)            \
  X("extern", TOK_SCLASS, SC_EXTERN)      \
  X("float", TOK_TYPE, TK_FLOAT)          \
  X("for", TOK_FOR, 0)                    \
  X("goto", TOK_GOTO, 0)                  \
  X("if", TOK_IF, 0)                      \
  X("int", TOK_TYPE, TK_INT)              \
  X("long", TOK_TYPE, TK_LONG)            \
  X("register", TOK_SCLASS, SC_REGISTER)  \
  X("return", TOK_RETURN, 0)              \
  X("short", TOK_TYPE, TK_SHORT)          \
  X("signed", TOK_TYPE, TK_SIGNED)        \
  X("sizeof", TOK_SIZEOF, 0)              \
  X("static", TOK_SCLASS, SC_STATIC)      \
  X("struct", TOK_TYPE, TK_STRUCT)        \
  X("switch", TOK_SWITCH, 0)              \
  X("typedef", TOK_SCLASS, SC_TYPEDEF)    \
  X("union", TOK_TYPE, TK_UNION)          \
  X("unsigned", TOK_TYPE, TK_UNSIGNED)    \
  X("void", TOK_TYPE, TK_VOID)            \
  X("while", TOK_WHILE, 0)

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

/* Hooks through which the lexer hands on what other modules handle.  The
** defaults do nothing, so that the lexer works alone; parn_installLexHooks
** (main) installs the real handlers at start-up, before any input is read. */
/* The text of a "#pragma" line or a _Pragma string (real one: do_pragma;
** default: ignored). */
typedef void (*LexPragmaHandler)(const char *text);
extern LexPragmaHandler gLexPragmaHandler;
/* Each line of a "#asm" block (real one: the writer's assembly line;
** default: dropped). */
typedef void (*LexAsmHandler)(const char *text);
extern LexAsmHandler gLexAsmHandler;
/* The name of an attribute just read in an "__attribute__" list or as
** "__interrupt" before "("; the handler reads its arguments (real one:
** parse_attribute; default: the name is dropped and its arguments are left
** unread). */
typedef void (*LexAttributeHandler)(const char *name);
extern LexAttributeHandler gLexAttributeHandler;
/* The name of a "__section" specifier, already checked to be an identifier
** (real one: find_section, which makes it the pending section; default:
** ignored). */
typedef void (*LexSectionHandler)(const char *name);
extern LexSectionHandler gLexSectionHandler;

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
