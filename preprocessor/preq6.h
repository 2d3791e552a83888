/*
** preq6: the preprocessor's character reader, tokenizer, macro dumps and
** message display.
**
** Every character comes through get_char: from the top input level (a
** source file read whole into memory, or a pushed text), after trigraphs,
** line splices, comments, carriage returns, vertical tabs and form feeds
** have been dealt with.  Each level keeps its own push-back stack, so text
** given back by look-ahead never leaks into a file pushed above it.  The
** tokenizer builds preprocessing tokens on the reader; identifiers are
** interned as atoms that point at their macro, other spellings live in a
** per-line arena that the line loop resets at the start of every line.
**
** The module also writes the -dM macro dump, the -V search list and the
** rows of the HTML information file, and shows messages with their source
** line and a caret (the pre-report hook and the message output hook).
**
** Module state: the input stack, the current line number, the literal and
** comment-copy flags, the marker request, the atom table, the line arena,
** the identifier significance length and the message display state.
*/
#ifndef PREQ6_H
#define PREQ6_H

#include <cstddef>
#include <cstdint>

#include "buffer.h"

struct MacroDef;

/* Character classes of source bytes. */
enum {
  CC_OTHER = 0,
  CC_DIGIT,
  CC_IDENT,
  CC_SPACE,
  CC_QUOTE,
  CC_DOT,
  CC_BACKSLASH,
  CC_END,
  CC_OP,
  CC_LPAREN,
  CC_RPAREN
};
extern const uint8_t *const scan_class;

/* An interned spelling; identifiers carry their macro (null when none). */
struct Atom {
  MacroDef *at_macro;
  uint32_t at_hash;
  uint32_t at_len;
  uint32_t at_key;       /* sum of the character codes plus the length */
  char at_text[1];
};

/* Token kinds and flags. */
enum { TK_EOF, TK_NL, TK_IDENT, TK_NUMBER, TK_STRING, TK_CHAR, TK_PUNCT, TK_OTHER, TK_PLACEMARKER };
enum {
  TF_SPACE = 1,          /* white space came before it */
  TF_NOEXPAND = 2,       /* an identifier that must never be expanded again */
  TF_PARAM = 4,          /* body token: a use of parameter tk_param */
  TF_STRINGIZE = 8,      /* body token: the parameter is an operand of # */
  TF_PASTE = 16,         /* body token: ## follows it */
  TF_BADSTR = 32,        /* body token: a # of a function-like body without a parameter after it */
  TF_UNTERMINATED = 64,  /* a literal that met the end of its line */
  TF_SEAM = 128          /* the token and the one before it come from different places
                         ** (an expansion, an argument or a paste starts or ends between
                         ** them): written side by side they might read as one */
};

struct PPToken {
  const char *tk_text;   /* spelling, NUL-terminated */
  Atom *tk_atom;         /* identifiers only */
  uint32_t tk_len;
  uint8_t tk_kind;
  uint8_t tk_flags;
  uint16_t tk_param;
};

/* One level of the input stack. */
enum { IL_FILE = 1, IL_TEXT = 2 };
struct InputLevel {
  InputLevel *il_prev;
  uint32_t il_savedLine;     /* this level's line while a deeper level is read */
  int il_kind;
  int il_barrier;            /* text level: its end reads as 0 instead of going on below */
  const char *il_name;       /* interned file name; empty for text */
  const char *il_lineName;   /* name given by #line, or null */
  unsigned char *il_data;    /* whole contents; file data always ends with a newline */
  size_t il_size;
  size_t il_pos;
  size_t il_lineStart;
  size_t il_lineEnd;
  BufArray il_pb;            /* push-back stack of ints; the main input's prefix text starts here */
  int il_trigraphWarned;
};

extern InputLevel *gInput;
extern uint32_t gLine;
extern int gInLiteral;         /* copy_literal or an #include name is being read */
extern int gMarkerRequested;
extern int gCopyComments;      /* -C and the state is active */
extern uint32_t gIdentMax;     /* identifier significance length */

/* Character input. */
int get_char(void);
void unget_char(int c);
void skip_line(void);
int next_nonspace(void);
/* The identifier starting with c, cut to the significance length. */
Atom *read_identifier(int c);
/* The same name copied to buf (room for 260 bytes) and NUL-terminated, not
** interned (a directive's word); its length. */
uint32_t scan_readWord(int c, char *buf);
/* Appends the literal opened by quote q to the scan buffer (scan_bufText). */
void copy_literal(int q);
/* Appends the preprocessing number starting with c to the scan buffer. */
void copy_number(int c);
void push_text(const char *text, size_t len, int barrier);
/* Pushes the file (whole contents in data, owned by the level); a marker is requested. */
void push_file(const char *name, unsigned char *data, size_t size);
/* The main input level, with the prefix text read before it. */
void scan_pushMain(const char *name, unsigned char *data, size_t size, const char *prefix);
void scan_popLevel(void);
/* Every input level gone and the reader, display and HTML state of a fresh
** process (a new run in the same process).  Atoms stay; their macros are
** macro_resetRun's. */
void scan_resetRun(void);
/* Innermost file level, or null. */
InputLevel *scan_fileLevel(void);
/* Name for markers and messages: the #line name, else the file name. */
const char *scan_levelName(const InputLevel *l);
void scan_setVorasm(int on);
/* Literal mode: comments, splices and the Vorasm ";" are not recognised. */
void scan_setLiteral(int on);
void scan_setAsmBlock(int on);

/* A zero-filled block of size bytes from the checked allocator; a size it
** cannot take (over 32 bits) is fatal 296, like memory running out. */
void *scan_alloc(size_t size);

/* The scan buffer: text collected by copy_literal, copy_number and the directives. */
void scan_bufReset(void);
void scan_bufAdd(int c);
const char *scan_bufText(void);
/* Appends a byte to b, calling the buffer module only when b must grow (the
** scan and stringizing buffers take one byte at a time). */
static inline void scan_bufPutc(Buf *b, int c) {
  if (b->len + 1 < b->cap) {
    b->data[b->len++] = (char)c;
    b->data[b->len] = 0;
  } else {
    buf_putc(b, c);
  }
}
size_t scan_bufLen(void);

/* Tokens. */
Atom *scan_atom(const char *text, uint32_t len);
/* The hash of text for scan_atomHashed, which is to follow soon: the table
** slot it reads first is fetched into the cache meanwhile. */
uint32_t scan_atomPrefetch(const char *text, uint32_t len);
Atom *scan_atomHashed(const char *text, uint32_t len, uint32_t hash);
/* When the rest of the line of a source file holds nothing but names and
** decimal numbers between blanks, with no push-back and no character that
** needs the reader's slow path, its tokens (an arena array in *toks, as
** scan_token would give them) and their count, the reader left at the
** line's newline; otherwise -1 and nothing read. */
int scan_plainTokens(PPToken **toks);
/* The next token straight from the character reader (no macro expansion). */
int scan_token(PPToken *t);
/* Tokenizes a text on its own (pasted operands, -D bodies); tokens and spellings are in the arena. */
PPToken *scan_tokenizeText(const char *text, size_t len, uint32_t *count);
void *scan_arenaAlloc(size_t size);
/* A line-arena array of *cap records of unit bytes, the first count of
** them kept, moved to a larger block: first records for an array that has
** none yet (most arrays of a line stay that short, so this case is inline),
** else the capacity doubled as buf_grow gives it; *cap is updated.  The old
** block stays until the arena is reset. */
void *scan_arenaRegrow(void *old, uint32_t count, uint32_t *cap, size_t unit);
static inline void *scan_arenaGrow(void *old, uint32_t count, uint32_t *cap, uint32_t first, size_t unit) {
  if (*cap != 0) return scan_arenaRegrow(old, count, cap, unit);
  *cap = first;
  return scan_arenaAlloc((size_t)first * unit);
}
void scan_arenaReset(void);
const char *scan_arenaString(const char *text, size_t len);
/* Spelling of a single-character punctuator or other character. */
const char *scan_charSpelling(int c);

/* Dumps and messages. */
void dump_macros(void);
void print_include_search_list(void);
void scan_htmlMacroTableStart(void);
/* Ends the macro table when it was started and closes the page. */
void scan_htmlClose(void);
void scan_htmlMacroRow(const MacroDef *m);
void source_position_hook(void);
void scan_messageOutput(const char *line);
void scan_setFormatMode(int mode);
/* Reports that follow are placed at the main input's name (end of input). */
void scan_reportAtMain(int on);
/* Looks past blanks (and newlines unless stopAtNewline) for "("; consumes it when found,
** otherwise gives everything back. */
int scan_peekParen(int stopAtNewline);
/* While non-zero the end of a file level reads as 0 instead of going on in the includer. */
extern int gStopAtFileEnd;

#endif
