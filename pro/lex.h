/*
** lex: the intermediate-code reader.
**
** Reads the whole program as intermediate code (the .parn files the parser
** writes, or standard input): the tokenizer with its descrambling of library
** modules, the current source position with file resolution, the record
** loop that hands each bracketed record to its reader, expressions in prefix
** order as node sequences, scopes, function bodies, string constants (with
** the continuation of a record by the next one, and tail merging after all
** input), initialisers, attribute sets and named sections.  The same
** tokenizer and record loop read texts held in memory.
**
** Module state: gLex (position, scopes, file and string numbering, the
** current function, the collections the reader owns); lex_reset.
*/
#ifndef ORVIK_PRO_LEX_H
#define ORVIK_PRO_LEX_H

#include <cstdint>
#include <cstdio>

struct FuncRec;
struct HashTable;
struct Node;
struct Symbol;
struct Vector;

enum { LEX_TOKEN_MAX = 510 };      /* characters of one token */
#define LEX_EOF ((const char *)~(uintptr_t)0)

struct IcodeReader {
  FILE *stream;          /* null: read text */
  const char *text;
  int64_t budget;        /* bytes left; -1 no limit */
  uint8_t descramble;
  uint8_t counter;
  int lastEnd;           /* the byte that ended the last token (-1 end of input) */
};

/* One string constant. */
struct StringRec {
  Symbol *sr_sym;
  StringRec *sr_parent;
  unsigned char *sr_bytes;
  uint32_t sr_offset;
  uint32_t sr_length;
  uint32_t sr_number;
  uint32_t sr_serial;
  uint8_t sr_open;       /* continues with the next record's value */
};

/* Attribute sets: a type {name, positional specifications, named ones}
** and instances of the same shape holding values. */
enum { ATTR_INT = 1, ATTR_STRING = 2, ATTR_SYMBOL = 3, ATTR_VALUE = 4, ATTR_KEYWORD = 5, ATTR_DOT = 6 };
enum { PAP_GOT_PARAM = 4 };
struct AttrSpec {
  uint32_t as_kind;
  uint8_t as_variadic;
};
struct AttrType {
  const char *at_name;
  Vector *at_positional;   /* AttrSpec */
  HashTable *at_named;     /* name -> AttrSpec */
};
struct AttrVal {
  int64_t av_int;
  const char *av_text;
  Symbol *av_sym;
  AttrVal *av_next;
};
struct AttrParam {
  uint32_t ap_kind;
  uint8_t ap_variadic;
  AttrVal *ap_values;
};
/* A declaration's attribute record: its (type) name first, then its values. */
struct AttrInst {
  const char *ai_name;
  Vector *ai_values;       /* AttrParam, positional */
  HashTable *ai_named;     /* name -> AttrParam */
};

struct LexState {
  const char *file;      /* current position */
  uint32_t line;
  const char *pushed;    /* the push-back slot */
  uint32_t vmajor, vminor;
  HashTable *versions;   /* source file -> version (major << 16 | minor) */
  int32_t level;         /* scope level */
  Vector *marks;         /* scope marks: line at which each level began */
  uint32_t fileNumber;   /* inputs begun; keys label renumbering */
  uint32_t icodeFiles;   /* .parn files read */
  uint32_t stringMax;    /* highest string number seen */
  uint32_t stringBase;
  uint32_t stringSerial;
  Symbol *curFunc;
  int32_t funcLevel;     /* scope level of its definition */
  FuncRec *funcRec;      /* open function record, or null */
  uint8_t readingInit;
  uint8_t libFlag;
  uint8_t inRewrite;     /* expanding a rewrite text of code selection */
  Vector *strings;       /* StringRec: kept strings */
  Vector *tails;         /* StringRec: tails of kept strings */
  Vector *inputStrings;  /* StringRec of the current input, to resolve continuations */
  Vector *libraries;
  uint32_t libCount;     /* library arguments of the command line */
  HashTable *attrTypes;  /* "[t ~" types (101) */
  HashTable *attrInsts;  /* "[t" instances (101), per input */
  HashTable *sections;   /* named sections (57) */
  HashTable *callNames;  /* functions declared without prototype (13), per input */
  HashTable *asmRefs;    /* names referenced from assembly */
  HashTable *lineMarks;  /* file -> {line, value} pairs in the order added (73) */
  struct Ptrset *checkedFiles;  /* source files already compared with the runtime sources */
  struct Ptrset *runtimeFiles;  /* those that are runtime sources */
  /* The parameters a function's declaration made from its type, kept when
  ** its definition begins: calls read before the definition bound their
  ** arguments to them, so the definition's parameter records take them
  ** over instead of making new symbols. */
  Symbol *standInFn;     /* the function being defined, or null */
  Vector *standIns;      /* its declaration's parameters, in order */
};
extern LexState gLex;

void lex_reset(void);
void readIntermediateFiles(Vector *args);
/* Makes the collections the reader owns (once); readIntermediateFiles
** starts with it, and a reader of texts alone calls it first. */
void lex_begin(void);
void readIntermediateFile(IcodeReader *reader);
/* Ends one input file or library module read inside its own scope level:
** 714 when it ended inside a function body or block, then every level
** closed and the current function and string base reset. */
void lex_closeInput(void);
/* A reader over a stream (budget -1, no descrambling) or a text. */
void lex_initStream(IcodeReader *r, FILE *fp);
void lex_initText(IcodeReader *r, const char *text);

const char *lexToken(IcodeReader *r);
const char *lexNextToken(IcodeReader *r);
const char *lexTakePushedBack(IcodeReader *r);
void lexPushBack(const char *text);
/* The next token where a record needs one: at the end of input 714 and "". */
const char *lexWord(IcodeReader *r);
void lexExpect(IcodeReader *r, int c);
char *lexReadLine(IcodeReader *r, uint32_t *size);
void readNodeSeq(IcodeReader *r, Vector *seq);
Node *readNodeItem(const char *token, IcodeReader *r);
const char *mangleNonAscii(const char *name);
/* One parameter value of an attribute set: 1 stopped at "]", 2 at ",",
** PAP_GOT_PARAM when a value was read. */
uint32_t readPragmaParam(const AttrSpec *spec, AttrParam **out, IcodeReader *r);
void setSourceFile(const char *name);
/* Diagnostics take the reader's current file and line. */
void lex_bindPosition(void);
int icodeVersionIs32(void);
void scopeEnter(void);
void scopeLeave(void);
void asmRefNameAdd(const char *name);
/* The line of the innermost open scope (0 when none). */
uint32_t lex_scopeMark(void);
/* Per-file {line, value} pairs: Add notes the current position; Find gives
** the value of the last pair before the first whose line exceeds line. */
void fileLineMarkAdd(uint64_t value);
uint64_t fileLineMarkFind(const char *file, uint32_t line);
/* String-tail merging over the string list (after all inputs). */
void lex_mergeStrings(void);

/* The 32-byte descrambling table of library modules (descramble.cpp, also
** compiled by the librarian) and the per-byte step. */
extern const unsigned char lex_descrambleTable[32];
static inline int lex_descrambleByte(uint8_t *counter, int c) {
  *counter = (uint8_t)(*counter + 1);
  return (c ^ *counter ^ lex_descrambleTable[*counter & 31]) & 0xFF;
}

#endif
