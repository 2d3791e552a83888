/*
** lexutil: the assembler's source input, its scanner and the keyword-table
** machinery.
**
** Input: a stack of inputs (files now; macro texts push on the same stack),
** the line buffer, the current file and line that messages and new symbols
** read, the debug line number, the comment markers of the current line, the
** one-level radix stack behind '#', and the command-line files that are
** assembled as one stream.
**
** Scanner: yylex turns characters into tokens (the codes of the target
** header) with their value in yylval; one token can be pushed back.  The
** grammar sets scan_state and scan_psectFlags to make it read words
** differently.  The scanner's state, the pushed-back token and the symbol
** and macro-call reading of a word are here; yylex is the target's (its
** parser), as the tokens are.
**
** Keywords: a KeywordEntry row and the shared hash and probe of the five
** constant tables; the target supplies the rows (its own keyword module)
** and the four probes, this module the lookups around them.
**
** Module state (LexState): all of the above; lex_reset.
*/
#ifndef ORVIK_AS_LEXUTIL_H
#define ORVIK_AS_LEXUTIL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

struct AsmSymbol;
struct Vector;

/* ---- Keyword tables ---- */

struct KeywordEntry {
  const char *kw_name;   /* lower case */
  uint16_t kw_token;
  int16_t kw_sub;
  uint32_t kw_family;    /* architecture bits; 0xFFFFFFFF all; 0 sets no family */
};

struct ListOptEntry {
  const char *lo_name;
  uint32_t lo_token;
  uint32_t lo_value;
};

/* A built table: buckets hold a row index or -1.  The main table also has
** the first-character filter: bit i of filter[c & 127] is set when no
** keyword has c at position i (i < 8). */
struct KwTable {
  const KeywordEntry *rows;
  uint32_t count;
  const int16_t *buckets;
  uint32_t nbuckets;
  const uint8_t *filter;   /* or null */
};

/* h = ((h mod 65536) >> 2) + c * 512 over the word; bucket (h mod 65536) mod n. */
constexpr uint32_t kw_hash(const char *w, uint32_t n) {
  uint32_t h = 0;
  for (; *w; w++) h = ((h % 65536u) >> 2) + (uint32_t)(unsigned char)*w * 512u;
  return (h % 65536u) % n;
}

constexpr int kw_streq(const char *a, const char *b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

/* The buckets of a table, worked out at compile time: every row goes into
** the first empty bucket of its probe sequence, in row order, unless an
** earlier row of the same name holds one (so a duplicated name finds its
** first row); a table too small for its rows fails to compile. */
template <size_t N, size_t R>
constexpr std::array<int16_t, N> kw_place(const KeywordEntry (&rows)[R]) {
  std::array<int16_t, N> b{};
  for (auto &x : b) x = -1;
  for (size_t r = 0; r < R; r++) {
    uint32_t i = kw_hash(rows[r].kw_name, N), step = 1;
    size_t tries = 0;
    bool duplicate = false;
    while (b[i] >= 0) {
      if (kw_streq(rows[b[i]].kw_name, rows[r].kw_name)) {
        duplicate = true;
        break;
      }
      if (++tries > N) throw "keyword table full";
      i += step;
      step += 2;
      while (i >= N) i -= (uint32_t)N;
    }
    if (!duplicate) b[i] = (int16_t)r;
  }
  return b;
}

/* The first-character filter of a table: bit i of a character's entry is
** clear when some row has that character at position i (i below 8). */
template <size_t R>
constexpr std::array<uint8_t, 128> kw_filterOf(const KeywordEntry (&rows)[R]) {
  std::array<uint8_t, 128> f{};
  for (auto &x : f) x = 0xFF;
  for (size_t r = 0; r < R; r++)
    for (int i = 0; i < 8 && rows[r].kw_name[i]; i++)
      f[(unsigned char)rows[r].kw_name[i] & 127] &= (uint8_t)~(1u << i);
  return f;
}

/* Probe from the home bucket with steps 1, 3, 5, ...; the row or null.
** Inline, so that a table source builds on this header alone (the code
** generator compiles the NYX18 table without the assembler core). */
inline const KeywordEntry *kw_probe(const KwTable *t, const char *word) {
  if (t->filter != nullptr)
    for (int i = 0; i < 8 && word[i]; i++)
      if (t->filter[(unsigned char)word[i] & 127] & (1u << i)) return nullptr;
  uint32_t b = kw_hash(word, t->nbuckets), step = 1;
  for (uint32_t tries = 0; tries <= t->nbuckets; tries++) {
    int16_t row = t->buckets[b];
    if (row < 0) return nullptr;
    if (std::strcmp(t->rows[row].kw_name, word) == 0) return &t->rows[row];
    b += step;
    step += 2;
    while (b >= t->nbuckets) b -= t->nbuckets;
  }
  return nullptr;
}

/* The target's probes (lower-case word in, row or null out). */
const KeywordEntry *kw_find(const char *word);
const KeywordEntry *kw_find_psect_flag(const char *word);
const KeywordEntry *kw_find_control(const char *word);
const KeywordEntry *kw_find_asmopt(const char *word);
const ListOptEntry *list_opt_find(const char *word);

/* Lower-cases the word, probes, and on a hit sets yylval.num to the sub-code
** and a non-zero family mask as the current one; the token or -1. */
int kw_lookup(const char *word, const KeywordEntry *(*probe)(const char *));
int kw_main(const char *word);
/* The main table's token of a word, or -1, leaving the scanner's value and
** family as they were: the word is only being classified. */
int kw_classify(const char *word);
/* The main table's token of the next word on the line, read without
** consuming it (a macro name followed by MACRO, EQU or SET is not a call);
** -1 for none.  wordChar is the target's test of a word's characters. */
int kw_followingKeyword(int (*wordChar)(int));
int kw_psectFlag(const char *word);
int kw_control(const char *word);
int kw_asmopt(const char *word);
int list_opt_parse(const char *word);
/* Message 849 when the current family mask does not meet the device. */
void kw_check_family(void);

/* ---- Tokens ---- */

struct TokenValue {
  int64_t num;           /* numbers, label numbers, operator and keyword sub-codes */
  AsmSymbol *sym;        /* T_IDENT */
  const char *str;       /* T_STRING (interned) */
  const char *pos;       /* T_COMMENT: the semicolon in the current line */
};

#define LEX_WORD_MAX 767

/* One entry of the input stack. */
struct InputRecord {
  int32_t in_kind;       /* 0 file, 1 macro body, 2 macro argument text */
  FILE *in_file;
  const char *in_text;
  uint64_t in_savedLine;
  int in_savedList;
  uint64_t in_savedOffset; /* file offset of this input, saved with the line */
  const char *in_name;
};

struct LexState {
  /* input */
  Vector *inputs;
  char *line;            /* current line */
  uint32_t lineCap;
  uint32_t remaining;    /* characters of the line not yet read */
  const char *rp;        /* read pointer */
  int haveLine;          /* a line is in the buffer */
  const char *curFile;   /* "" when no file is open */
  uint64_t asmLine;      /* current line for messages and the listing */
  uint32_t fileLine;
  uint64_t debugLine;    /* line number of debug line information */
  int listing;
  uint64_t fileOffset;
  char *readBuf;         /* the line reader's buffer, kept between lines */
  size_t readCap;
  int volatileMark, volsfrMark, clineMark;
  int radix, savedRadix;
  Vector *files;         /* command-line input files */
  uint32_t fileIndex;
  int sourceLines;       /* -V: debug lines follow the source */
  int listExpansions;    /* EXPAND or -I: macro expansions are listed */
  /* scanner */
  int scanState;
  uint32_t psectFlags;
  int pushed;            /* pushed-back token, 0 none */
  TokenValue pushedVal;
  TokenValue yylval;
  char word[LEX_WORD_MAX + 1];
  int wordCut;           /* the current word was cut (829 once per word) */
  uint32_t family;       /* family mask of the last instruction keyword */
  int fsrKeywords;       /* fsr0/fsr1 are keywords (enhanced mid-range) */
};
extern LexState gLex;

void lex_reset(void);
/* Points the message position at the current file and line (none without
** a current file); installed as the pre-report hook by lex_installPosition. */
void asm_positionHook(void);
void lex_installPosition(void);

void lex_setInputFiles(Vector *names);
const char *nextInputFile(void);
int scan_getc(void);
int scan_peekc(void);
void scan_skipLine(void);
int scan_readLine(void);
int scan_include(const char *name);
int scan_popInput(void);
/* Makes a text the current input: a macro body when flags hold 0x1000,
** else a macro argument text. */
void scan_pushText(const char *text, uint32_t flags);
void radix_push(int radix);
void radix_pop(void);
int radix_saved(void);
const char *lexutil_trimIntern(const char *text);

/* The word buffer holds LEX_WORD_MAX characters; a longer word, string or
** number is cut there after message 829 and the rest of it is consumed. */
void scan_putWord(uint32_t *n, int c);
/* A number whose first character c has been read; radix is 0 unless a
** prefix ($, %, @) fixed it: T_NUMBER, T_FLOAT (its text in gLex.word),
** or a temporary-label reference T_FWDLABEL or T_BACKLABEL. */
int scan_number(int c, int radix);

/* A word that is no keyword: its symbol (in the namespace scan_psectFlags
** chooses) in yylval.sym and T_IDENT, or 0 when the word was a macro's
** name and its expansion (or message 843: the name is redefined by EQU or
** SET) has taken its place.  A macro name followed by MACRO is a symbol.
** wordChar is the target's test of a word's characters. */
int scan_symbolWord(const char *word, int (*wordChar)(int));
/* The next character of a quoted text whose opening quote has been read;
** -1 at its end: the closing quote (consumed), or the end of the line
** (message 968). */
int scan_quotedChar(int quote);
/* The token of a character both scanners read alike (c just read): the
** ends of the input (T_EOF) and of the line, '#' (radix 10 to the line end),
** ';' (yylval.pos the comment), brackets, and the operators with their
** operator code in yylval.num; 0 for any other character. */
int scan_punctuation(int c);
/* The one pushed-back token; scan_popToken returns it (-1 when none). */
void scan_pushToken(int token);
int scan_popToken(void);

/* Supplied by the target's parser. */
int yylex(void);

#endif
