// The parser's lexer: line reading, line markers, directives, tokens and the
// source context of messages.
#include "lex.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "buffer.h"
#include "cmode.h"
#include "freecache.h"
#include "main.h"
#include "stringcache.h"
#include "sym.h"
#include "type.h"
#include "zeldebug.h"

LexValue gLexValue;
const char *gLexFile = "";
uint32_t gLexLine;
const char *gLexInputName = "";
const char *gLexFunction;
int gLexShiftJis;
uint64_t gLexColumn;

static void lex_ignoreText(const char *text) {}
LexPragmaHandler gLexPragmaHandler = lex_ignoreText;
LexAsmHandler gLexAsmHandler = lex_ignoreText;
LexAttributeHandler gLexAttributeHandler = lex_ignoreText;
LexSectionHandler gLexSectionHandler = lex_ignoreText;

/* ---- Input and the line buffer ---- */

enum { LEX_LINE_START = 10240 };

static FILE *gIn;
/* The current line with its newline, a NUL after it.  next_line stores the
** characters in place (room made first) and sets the NUL when the line is
** whole. */
static Buf gLine;
static size_t gPos;            /* read position in gLine */
static int gAtEnd;             /* the input has ended */
static uint64_t gLineSerial;   /* counts lines read, so a shown line is known again */
static int gLineInAsm;         /* the line in the buffer belongs to an asm block */
static int gInAsm;

/* Tokens given back, the last one on top: one token of look-ahead, and a
** second slot so that a statement can look past an identifier for the ":"
** of a label and give both back. */
enum { LEX_PUSH_SLOTS = 2 };
static int gPushTok[LEX_PUSH_SLOTS];
static LexValue gPushVal[LEX_PUSH_SLOTS];
static int gPushCount;

/* Token texts: strings and floating constants keep their own buffers so that
** one token of look-ahead does not overwrite the token before it. */
static Buf gStr;
static char gNumBuf[512];
static char *gIdent;           /* n + 1 bytes */
static uint32_t gIdentMax;

/* -S source comments. */
struct SourceComment {
  SourceComment *sc_next;
  const char *sc_base;
  uint32_t sc_line;
  char *sc_text;
};
static SourceComment *gCommentHead;
static SourceComment *gCommentTail;

static const uint64_t kZero = 0;

static void lex_outputHook(const char *line);
static void lex_sourceReset(void);

void lex_init(void) {
  lex_sourceReset();
  if (gLine.data == nullptr) buf_reserve(&gLine, LEX_LINE_START);
  gLine.len = 0;
  gPos = 0;
  gIdentMax = gParn.identLength ? gParn.identLength : 31;
  free(gIdent);
  gIdent = (char *)mem_alloc(gIdentMax + 1);
  alert_setPreReportHook(lex_positionHook);
  alert_setOutputHook(lex_outputHook);
}

void lex_setInput(FILE *fp, const char *name) {
  gIn = fp;
  gLexInputName = stringcache_add(name ? name : "(stdin)");
  gLexFile = gLexInputName;
  gLexLine = 0;
  gLine.len = 0;
  gPos = 0;
  gAtEnd = 0;
  gPushCount = 0;
  gInAsm = 0;
  gLineInAsm = 0;
}

static const char *lex_baseName(const char *name) {
  const char *slash = strrchr(name, '/');
  return slash ? slash + 1 : name;
}

static int lex_lineIsBlank(void) {
  for (size_t i = 0; i < gLine.len; i++)
    if (!isspace((unsigned char)gLine.data[i])) return 0;
  return 1;
}

static void lex_queueComment(void) {
  if (gLine.len == 0 || gLineInAsm || gLine.data[0] == '#' || lex_lineIsBlank()) return;
  SourceComment *c = (SourceComment *)mem_alloc(sizeof *c);
  c->sc_base = stringcache_add(lex_baseName(gLexFile));
  c->sc_line = gLexLine;
  c->sc_text = (char *)mem_alloc((uint32_t)gLine.len + 1);
  memcpy(c->sc_text, gLine.data, gLine.len);
  if (gCommentTail) gCommentTail->sc_next = c;
  else gCommentHead = c;
  gCommentTail = c;
}

void emit_source_comment(FILE *fp) {
  SourceComment **link = &gCommentHead;
  SourceComment *prev = nullptr;
  while (*link != nullptr) {
    SourceComment *c = *link;
    if (c->sc_line > gLexLine) {
      prev = c;
      link = &c->sc_next;
      continue;
    }
    size_t len = strlen(c->sc_text);
    fprintf(fp, "[; ;%s: %d: %.250s", c->sc_base, (int)c->sc_line, c->sc_text);
    if (len > 250) fputc('\n', fp);
    *link = c->sc_next;
    if (gCommentTail == c) gCommentTail = prev;
    free(c->sc_text);
    free(c);
  }
}

int next_line(void) {
  parn_signalCheck();
  if (gParn.sourceComments) lex_queueComment();
  gLineInAsm = gInAsm;
  gPos = 0;
  gLine.len = 0;
  gLine.data[0] = 0;
  if (gAtEnd || gIn == nullptr) {
    gAtEnd = 1;
    return 0;
  }
  int c;
  while ((c = getc_unlocked(gIn)) != EOF) {
    /* Room for this character, a newline and the NUL. */
    if (gLine.len + 3 > gLine.cap) buf_reserve(&gLine, 2);
    gLine.data[gLine.len++] = (char)c;
    if (c == '\n') break;
  }
  parn_signalCheck();
  if (gLine.len == 0) {
    gAtEnd = 1;
    return 0;
  }
  if (gLine.data[gLine.len - 1] != '\n') gLine.data[gLine.len++] = '\n';
  gLine.data[gLine.len] = 0;
  gLexLine++;
  gLineSerial++;
  if (gParn.listing) {
    fprintf(stderr, "%6d:\t%s", (int)gLexLine, gLine.data);
    fflush(stderr);
  }
  return 1;
}

/* Characters of the current line; EOF after the last line. */
static int lex_getc(void) {
  while (gPos >= gLine.len) {
    if (!next_line()) return EOF;
  }
  return (unsigned char)gLine.data[gPos++];
}

/* Gives back the character just read (it always came from the current line). */
static void lex_ungetc(int c) {
  if (c != EOF && gPos > 0) gPos--;
}

static int lex_peekc(void) {
  int c = lex_getc();
  lex_ungetc(c);
  return c;
}

/* ---- Character classes ---- */

static int isWhite(int c) { return c == '\b' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
static int isWordStart(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
static int isWordChar(int c) { return isWordStart(c) || (c >= '0' && c <= '9'); }
static int isDigit(int c) { return c >= '0' && c <= '9'; }
static int isHex(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
static int hexValue(int c) { return isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

/* ---- Directive lines ---- */

/* The marker's file name with the preprocessor's escapes undone: "\\", "\""
** and up to three octal digits; any other escaped character stands for itself. */
static const char *lex_markerName(size_t *pos) {
  Buf buf = BUF_INIT;
  size_t i = *pos;
  while (i < gLine.len && gLine.data[i] != '"' && gLine.data[i] != '\n') {
    int c = (unsigned char)gLine.data[i++];
    if (c == '\\' && i < gLine.len && gLine.data[i] != '\n') {
      if (gLine.data[i] >= '0' && gLine.data[i] <= '7') {
        int v = 0;
        for (int k = 0; k < 3 && i < gLine.len && gLine.data[i] >= '0' && gLine.data[i] <= '7'; k++) v = v * 8 + (gLine.data[i++] - '0');
        c = v & 0xFF;
      } else {
        c = (unsigned char)gLine.data[i++];
      }
    }
    if (c == 0) continue; /* a file name cannot hold a zero byte */
    buf_putc(&buf, c);
  }
  *pos = i;
  const char *name = stringcache_add(buf_cstr(&buf));
  buf_free(&buf);
  return name;
}

static void lex_lineMarker(size_t i) {
  uint64_t number = 0;
  int tooBig = 0;
  while (i < gLine.len && isDigit((unsigned char)gLine.data[i])) {
    number = number * 10 + (uint64_t)(gLine.data[i++] - '0');
    if (number > UINT32_MAX) {
      tooBig = 1;
      number = UINT32_MAX;
    }
  }
  while (i < gLine.len && (gLine.data[i] == ' ' || gLine.data[i] == '\t')) i++;
  if (i < gLine.len && gLine.data[i] == '"') {
    i++;
    const char *name = lex_markerName(&i);
    if (*name == 0)
      name = gLexInputName;
    else if (strcmp(name, "<built-in>") == 0 || strcmp(name, "<command line>") == 0)
      name = stringcache_add("");
    gLexFile = name;
    if (gXrefFile != nullptr) fprintf(gXrefFile, "~%s\n", name);
  }
  /* The next line read gets the marker's number; a number past 32 bits
  ** is reported and the line count goes on from the current line. */
  if (tooBig) alert_msg(2086);
  else gLexLine = number > 0 ? (uint32_t)(number - 1) : 0;
  gPos = gLine.len;
}

static void lex_asmBlock(void) {
  gPos = gLine.len;
  gInAsm = 1;
  for (;;) {
    if (!next_line()) {
      gInAsm = 0;
      alert_msg(298);
      return;
    }
    size_t i = 0;
    while (i < gLine.len && (gLine.data[i] == ' ' || gLine.data[i] == '\t')) i++;
    if (strncmp(gLine.data + i, "#endasm", 7) == 0) {
      gInAsm = 0;
      gPos = gLine.len;
      return;
    }
    size_t n = gLine.len;
    while (n > 0 && (gLine.data[n - 1] == '\n' || gLine.data[n - 1] == '\r')) n--;
    char save = gLine.data[n];
    gLine.data[n] = 0;
    gLexAsmHandler(gLine.data);
    gLine.data[n] = save;
    gPos = gLine.len;
  }
}

/* A "#" met by the lexer; the rest of its line is the directive. */
static void lex_directive(void) {
  size_t i = gPos;
  while (i < gLine.len && (gLine.data[i] == ' ' || gLine.data[i] == '\t')) i++;
  if (i < gLine.len && isDigit((unsigned char)gLine.data[i])) {
    lex_lineMarker(i);
    return;
  }
  size_t w = i;
  while (w < gLine.len && isWordChar((unsigned char)gLine.data[w])) w++;
  size_t len = w - i;
  if (len == 6 && strncmp(gLine.data + i, "pragma", 6) == 0) {
    size_t s = w;
    while (s < gLine.len && (gLine.data[s] == ' ' || gLine.data[s] == '\t')) s++;
    size_t e = gLine.len;
    while (e > s && (gLine.data[e - 1] == '\n' || gLine.data[e - 1] == '\r')) e--;
    char *text = (char *)mem_alloc((uint32_t)(e - s) + 1);
    memcpy(text, gLine.data + s, e - s);
    gPos = gLine.len;
    gLexPragmaHandler(text);
    free(text);
    return;
  }
  if (len == 3 && strncmp(gLine.data + i, "asm", 3) == 0) {
    lex_asmBlock();
    return;
  }
  gPos = w;
  alert_msg(224);
  gPos = gLine.len;
}

/* ---- Words ---- */

struct Keyword {
  const char *kw_text;
  int kw_tok;
  int kw_sub;
};

static constexpr Keyword kKeywords[] = {
#define LEX_KEYWORD_ROW(text, tok, sub) {text, tok, sub},
  LEX_KEYWORDS(LEX_KEYWORD_ROW)
#undef LEX_KEYWORD_ROW
};

enum { LEX_KEYWORD_COUNT = sizeof kKeywords / sizeof kKeywords[0] };

/* The rows of each first byte, in table order: the first row of a byte, and
** after each row the next one of the same byte (-1 ends both). */
struct KeywordIndex {
  int8_t first[256];
  int8_t next[LEX_KEYWORD_COUNT];
};
static constexpr KeywordIndex buildKeywordIndex(void) {
  KeywordIndex x{};
  for (int c = 0; c < 256; c++) x.first[c] = -1;
  for (int i = LEX_KEYWORD_COUNT - 1; i >= 0; i--) {
    unsigned char c = (unsigned char)kKeywords[i].kw_text[0];
    x.next[i] = x.first[c];
    x.first[c] = (int8_t)i;
  }
  return x;
}
static_assert(LEX_KEYWORD_COUNT < 128, "keyword rows fit the index");
static constexpr KeywordIndex kKeywordIndex = buildKeywordIndex();

static int lex_keyword(const char *w, int *sub) {
  /* Only the rows of the word's first byte are compared: most words match none. */
  for (int i = kKeywordIndex.first[(unsigned char)w[0]]; i >= 0; i = kKeywordIndex.next[i]) {
    const Keyword &k = kKeywords[i];
    if (strcmp(k.kw_text, w) == 0) {
      *sub = k.kw_sub;
      return k.kw_tok;
    }
  }
  if (gParn.bitKeyword && !gParn.strict && strcmp(w, "bit") == 0) {
    *sub = TK_BIT;
    return TOK_TYPE;
  }
  if (gQualRole.qr_sfr != 0) {
    if (strcmp(w, "sbit") == 0) return TOK_SBIT;
    if (strcmp(w, "sfr") == 0) return TOK_SFR;
    if (strcmp(w, "sfr16") == 0) return TOK_SFR16;
  }
  return 0;
}

/* Reads "(" string ")" after a word; the string's bytes or null after a message. */
static const char *lex_parenString(void) {
  if (next_token() != TOK_LPAREN) {
    alert_msg(317);
    return nullptr;
  }
  int t = next_token();
  if (t != TOK_STRING) {
    alert_msg(318);
    if (t != TOK_RPAREN) unget_token(t);
    else return nullptr;
    return nullptr;
  }
  const char *text = stringcache_add(gLexValue.lv_text);
  if (next_token() != TOK_RPAREN) alert_msg(194);
  return text;
}

static int lex_isIdentifierText(const char *s) {
  if (!isWordStart((unsigned char)*s)) return 0;
  for (; *s; s++)
    if (!isWordChar((unsigned char)*s)) return 0;
  return 1;
}

/* "__attribute__" "((" name [args] { "," name [args] } "))" */
static void lex_attributeList(void) {
  if (next_token() != TOK_LPAREN || next_token() != TOK_LPAREN) {
    alert_msg(317);
    return;
  }
  for (;;) {
    int t = next_token();
    if (t == TOK_RPAREN) break;
    const char *name = gLexValue.lv_name;
    if (name == nullptr || (t != TOK_IDENT && t != TOK_QUAL && t != TOK_TYPE && t != TOK_SCLASS)) {
      alert_msg(1323);
      if (t == TOK_EOF) return;
      continue;
    }
    gLexAttributeHandler(name);
    t = next_token();
    if (t == TOK_COMMA) continue;
    if (t == TOK_RPAREN) break;
    alert_msg(372);
    unget_token(t);
  }
  int t = next_token();
  if (t != TOK_RPAREN) {
    alert_msg(194);
    unget_token(t);
  }
}

/* Fills gIdent with the word starting with c; the full length is returned. */
static uint32_t lex_readWord(int c) {
  uint32_t n = 0, total = 0;
  while (c != EOF && isWordChar(c)) {
    if (n < gIdentMax) gIdent[n++] = (char)c;
    total++;
    c = lex_getc();
  }
  lex_ungetc(c);
  gIdent[n] = 0;
  return total;
}

static int lex_identifier(const char *w) {
  ParseSymbol *s = lookup_symbol(w);
  if (s->sy_firstfile == nullptr) {
    s->sy_firstfile = gLexFile;
    s->sy_firstline = gLexLine;
  }
  if (!(s->sy_flags & SY_DEFINED)) {
    s->sy_deffile = gLexFile;
    s->sy_defline = gLexLine;
  }
  gLexValue.lv_sym = s;
  return TOK_IDENT;
}

/* A word: keyword, built-in, qualifier word or identifier; 0 when the word
** was consumed by itself (_Pragma) and lexing goes on. */
static int lex_word(int c) {
  uint32_t total = lex_readWord(c);
  const char *w = gIdent;
  if (total > gIdentMax && find_symbol(w) == nullptr) alert_msg(1390);
  gLexValue.lv_name = stringcache_add(w);
  gLexValue.lv_sym = nullptr;
  int sub = 0;
  if (w[0] >= 'a' && w[0] <= 'z' && w[1] >= 'a' && w[1] <= 'z') {
    int tok = lex_keyword(w, &sub);
    if (tok != 0) {
      gLexValue.lv_type = (uint8_t)sub;
      return tok;
    }
  } else if (w[0] == '_') {
    if (gParn.boolType && strcmp(w, "_Bool") == 0) return gLexValue.lv_type = TK_BOOL, TOK_TYPE;
    if (gParn.bitKeyword && strcmp(w, "__bit") == 0) return gLexValue.lv_type = TK_BIT, TOK_TYPE;
    if (strcmp(w, "__int24") == 0) return gLexValue.lv_type = TK_INT24, TOK_TYPE;
    if (strcmp(w, "__uint24") == 0) return gLexValue.lv_type = TK_UINT24, TOK_TYPE;
    if (strcmp(w, "_Pragma") == 0) {
      const char *text = lex_parenString();
      if (text != nullptr) gLexPragmaHandler(text);
      return 0;
    }
    if (strcmp(w, "__at") == 0) return TOK_AT;
    if (gParn.builtins) {
      if (strcmp(w, "__builtin_ittype") == 0 || strcmp(w, "__builtin_bittype") == 0) return TOK_ITTYPE;
      if (strcmp(w, "__builtin_unique_id") == 0) return TOK_UNIQUE_ID;
      if (strcmp(w, "__builtin_enum_label") == 0) return TOK_ENUM_LABEL;
    }
    if (strcmp(w, "__attribute__") == 0) {
      lex_attributeList();
      return TOK_ATTRIBUTE;
    }
    if (strcmp(w, "__section") == 0) {
      const char *name = lex_parenString();
      if (name != nullptr) {
        if (!lex_isIdentifierText(name)) alert_msg(1432, name);
        else gLexSectionHandler(name);
      }
      return TOK_SECTION;
    }
    if (gParn.legacyConfig && strcmp(w, "__config") == 0) return TOK_CONFIG;
    if (strcmp(w, "_asm") == 0) return TOK_ASM_BEGIN;
    if (strcmp(w, "_endasm") == 0) return TOK_ASM_END;
    if (strcmp(w, "__extension__") == 0) return TOK_EXTENSION;
    if (cmode_get() == CMODE_IAR && strcmp(w, "__asm") == 0) return TOK_ASM;
    if (strcmp(w, "__interrupt") == 0) {
      const char *name = gLexValue.lv_name;
      int t = next_token();
      unget_token(t);
      if (t == TOK_LPAREN) {
        gLexAttributeHandler(name);
        return TOK_ATTRIBUTE;
      }
      gLexValue.lv_name = name;
      gLexValue.lv_sym = nullptr;
      gLexValue.lv_qual = qualifier_lookup(name);
      return TOK_QUAL;
    }
  }
  uint64_t q = qualifier_lookup(w);
  if (q != 0) {
    gLexValue.lv_qual = q;
    return TOK_QUAL;
  }
  return lex_identifier(w);
}

/* ---- Numbers ---- */

static void lex_typeInteger(uint64_t v, int base, int isUnsigned, int longs) {
  static const uint8_t kDecimal[] = {TY_INT, TY_LONG, TY_LLONG};
  static const uint8_t kOther[] = {TY_INT, TY_UINT, TY_LONG, TY_ULONG, TY_LLONG, TY_ULLONG};
  static const uint8_t kUnsigned[] = {TY_UINT, TY_ULONG, TY_ULLONG};
  const uint8_t *list;
  size_t n;
  if (isUnsigned) {
    list = kUnsigned;
    n = 3;
  } else if (base == 10) {
    list = kDecimal;
    n = 3;
  } else {
    list = kOther;
    n = 6;
  }
  uint32_t start = longs >= 2 ? TY_LLONG : longs == 1 ? TY_LONG : TY_INT;
  uint8_t type = list[n - 1]; /* a value that fits none takes the last type */
  for (size_t i = 0; i < n; i++) {
    if ((list[i] & ~1u) < start) continue;
    uint64_t max = (uint64_t)type_maxValue(list[i]);
    if (v <= max) {
      type = list[i];
      break;
    }
  }
  if ((type == TY_LLONG || type == TY_ULLONG) && !gParn.longLong) alert_msgOnce(1516);
  gLexValue.lv_int = (int64_t)v;
  gLexValue.lv_type = type;
}

static int lex_number(int c) {
  size_t n = 0;
  auto keep = [&](int ch) {
    if (n + 1 < sizeof gNumBuf) gNumBuf[n++] = (char)ch;
  };
  int base = 10;
  uint64_t v = 0;
  int isFloat = 0;
  int badDigit = 0;
  if (c == '0') {
    int d = lex_getc();
    if (d == 'x' || d == 'X') {
      base = 16;
      int any = 0;
      while ((c = lex_getc()) != EOF && isHex(c)) {
        v = v * 16 + (uint64_t)hexValue(c);
        any = 1;
      }
      lex_ungetc(c);
      if (!any) alert_msg(221);
      goto suffix;
    }
    if (d == 'b' || d == 'B') {
      base = 2;
      int any = 0;
      while ((c = lex_getc()) != EOF && isDigit(c)) {
        if (c > '1') badDigit = 1;
        v = v * 2 + (uint64_t)(c - '0');
        any = 1;
      }
      lex_ungetc(c);
      if (!any) alert_msg(222);
      else if (badDigit) alert_msg(223);
      goto suffix;
    }
    lex_ungetc(d);
    base = 8;
  }
  /* Decimal or octal digits, then perhaps a fraction or an exponent. */
  while (c != EOF && isDigit(c)) {
    keep(c);
    if (base == 8 && c > '7') badDigit = 1;
    v = v * (uint64_t)base + (uint64_t)(c - '0');
    c = lex_getc();
  }
  if (c == '.') {
    isFloat = 1;
    keep(c);
    while ((c = lex_getc()) != EOF && isDigit(c)) keep(c);
  }
  if (c == 'e' || c == 'E') {
    isFloat = 1;
    keep(c);
    c = lex_getc();
    if (c == '+' || c == '-') {
      keep(c);
      c = lex_getc();
    }
    if (!isDigit(c)) alert_msg(220);
    while (c != EOF && isDigit(c)) {
      keep(c);
      c = lex_getc();
    }
  }
  if (isFloat) {
    gNumBuf[n] = 0;
    uint8_t type = TY_DOUBLE;
    if (c == 'f' || c == 'F') type = TY_FLOAT;
    else if (c == 'l' || c == 'L') ;
    else lex_ungetc(c);
    gLexValue.lv_text = gNumBuf;
    gLexValue.lv_type = type;
    return TOK_FCONST;
  }
  lex_ungetc(c);
  if (badDigit) alert_msg(223);
suffix : {
  int isUnsigned = 0, longs = 0;
  for (;;) {
    c = lex_getc();
    if ((c == 'u' || c == 'U') && !isUnsigned) {
      isUnsigned = 1;
    } else if ((c == 'l' || c == 'L') && longs == 0) {
      longs = 1;
      int d = lex_getc();
      if (d == c) longs = 2;
      else lex_ungetc(d);
    } else if (c == 'f' || c == 'F') {
      alert_msg(1499);
    } else {
      lex_ungetc(c);
      break;
    }
  }
  lex_typeInteger(v, base, isUnsigned, longs);
}
  return TOK_ICONST;
}

/* ---- Characters and strings ---- */

/* The character after a backslash; -1 for a dropped line continuation. */
static int lex_escape(int inString) {
  int c = lex_getc();
  switch (c) {
  case 'a': return 7;
  case 'b': return 8;
  case 'f': return 12;
  case 'n': return 10;
  case 'r':
    if (inString && gPos < gLine.len && gLine.data[gPos] == '\n') {
      gPos++;
      return -1;
    }
    return 13;
  case 't': return 9;
  case 'v': return 11;
  case 'x': {
    /* Any number of digits: the low byte is kept, a value past it reported. */
    unsigned v = 0;
    int wide = 0;
    while ((c = lex_getc()) != EOF && isHex(c)) {
      v = v * 16 + (unsigned)hexValue(c);
      if (v > 0xFF) {
        wide = 1;
        v &= 0xFF;
      }
    }
    lex_ungetc(c);
    if (wide) alert_msg(2085);
    return (int)v;
  }
  case '\n':
    if (inString) return -1;
    return '\n';
  case EOF:
    return EOF;
  default:
    if (c >= '0' && c <= '7') {
      int v = c - '0';
      for (int k = 0; k < 2; k++) {
        c = lex_getc();
        if (c >= '0' && c <= '7') {
          v = v * 8 + (c - '0');
        } else {
          lex_ungetc(c);
          break;
        }
      }
      if (v > 0xFF) alert_msg(2085);
      return v & 0xFF;
    }
    return c;
  }
}

static int lex_charConst(void) {
  int c = lex_getc();
  int64_t value = 0;
  if (c == '\'') {
    alert_msg(225);
  } else if (c == '\n' || c == EOF) {
    alert_msg(311);
  } else {
    if (c == '\\') c = lex_escape(0);
    value = c == EOF ? 0 : c;
    c = lex_getc();
    if (c != '\'') {
      if (c == '\n' || c == EOF) {
        alert_msg(311);
      } else {
        alert_msg(226);
        while (c != '\'' && c != ';' && c != '\n' && c != EOF) c = lex_getc();
        if (c != '\'') lex_ungetc(c);
      }
    }
  }
  if (gParn.unsignedChar) {
    gLexValue.lv_int = value & 0xFF;
    gLexValue.lv_type = TY_UINT;
  } else {
    gLexValue.lv_int = (int8_t)(uint8_t)value;
    gLexValue.lv_type = TY_INT;
  }
  return TOK_ICONST;
}

static void lex_strPut(int c) { buf_putc(&gStr, c); }

/* Skips white space, markers and pragma lines between two string parts;
** 1 when another string part follows (its quote is read). */
static int lex_stringContinues(uint64_t *serial) {
  for (;;) {
    int c = lex_getc();
    if (c == EOF) return 0;
    if (isWhite(c)) continue;
    if (c == '#') {
      size_t i = gPos;
      while (i < gLine.len && (gLine.data[i] == ' ' || gLine.data[i] == '\t')) i++;
      if ((i < gLine.len && isDigit((unsigned char)gLine.data[i])) || strncmp(gLine.data + i, "pragma", 6) == 0) {
        lex_directive();
        continue;
      }
      lex_ungetc(c);
      return 0;
    }
    if (c == '"') {
      *serial = gLineSerial;
      return 1;
    }
    lex_ungetc(c);
    return 0;
  }
}

static int lex_string(void) {
  buf_clear(&gStr);
  uint64_t startSerial = gLineSerial;
  int joinedAcross = 0;
  for (;;) {
    int c = lex_getc();
    if (c == '"') {
      uint64_t serial;
      if (lex_stringContinues(&serial)) {
        if (serial != startSerial && !joinedAcross) {
          joinedAcross = 1;
          alert_msg(336);
        }
        startSerial = serial;
        continue;
      }
      break;
    }
    if (c == '\n' || c == EOF) {
      alert_msg(311);
      break;
    }
    if (c == '\\') {
      c = lex_escape(1);
      if (c == -1) continue;
      if (c == EOF) {
        alert_msg(311);
        break;
      }
      lex_strPut(c);
      continue;
    }
    if (c > '~') {
      if (gLexShiftJis && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF))) {
        lex_strPut(c);
        int d = lex_getc();
        if (d == '\n' || d == EOF) {
          alert_msg(311);
          break;
        }
        lex_strPut(d);
        continue;
      }
      alert_msgOnce(228, c);
    }
    lex_strPut(c);
  }
  lex_strPut(0);
  gLexValue.lv_text = gStr.data;
  gLexValue.lv_len = (uint32_t)(gStr.len - 1);
  return TOK_STRING;
}

/* ---- Operators ---- */

/* After an operator character that has a compound assignment: white space
** and "=" make it the assignment ("x * = 2"); not "==". */
static int lex_assignAfter(int plain, int assign) {
  size_t save = gPos;
  size_t i = gPos;
  while (i < gLine.len && (gLine.data[i] == ' ' || gLine.data[i] == '\t')) i++;
  if (i < gLine.len && gLine.data[i] == '=' && !(i + 1 < gLine.len && gLine.data[i + 1] == '=')) {
    gPos = i + 1;
    return assign;
  }
  gPos = save;
  return plain;
}

static int lex_operator(int c) {
  int d;
  switch (c) {
  case ';': return TOK_SEMI;
  case '{': return TOK_LBRACE;
  case '}': return TOK_RBRACE;
  case '(': return TOK_LPAREN;
  case ')': return TOK_RPAREN;
  case '[': return TOK_LBRACKET;
  case ']': return TOK_RBRACKET;
  case '~': return TOK_TILDE;
  case '?': return TOK_QUEST;
  case ':': return TOK_COLON;
  case ',': return TOK_COMMA;
  case '.':
    d = lex_getc();
    if (d == '.') {
      int e = lex_getc();
      if (e != '.') {
        lex_ungetc(e);
        alert_msg(227);
      }
      return TOK_ELLIPSIS;
    }
    lex_ungetc(d);
    return TOK_DOT;
  case '-':
    d = lex_getc();
    if (d == '>') return TOK_ARROW;
    if (d == '-') return TOK_DEC;
    lex_ungetc(d);
    return lex_assignAfter(TOK_MINUS, TOK_SUB_ASSIGN);
  case '+':
    d = lex_getc();
    if (d == '+') return TOK_INC;
    lex_ungetc(d);
    return lex_assignAfter(TOK_PLUS, TOK_ADD_ASSIGN);
  case '*': return lex_assignAfter(TOK_STAR, TOK_MUL_ASSIGN);
  case '/': return lex_assignAfter(TOK_SLASH, TOK_DIV_ASSIGN);
  case '%': return lex_assignAfter(TOK_PERCENT, TOK_MOD_ASSIGN);
  case '^': return lex_assignAfter(TOK_CARET, TOK_XOR_ASSIGN);
  case '&':
    d = lex_getc();
    if (d == '&') return TOK_ANDAND;
    lex_ungetc(d);
    return lex_assignAfter(TOK_AMP, TOK_AND_ASSIGN);
  case '|':
    d = lex_getc();
    if (d == '|') return TOK_OROR;
    lex_ungetc(d);
    return lex_assignAfter(TOK_BAR, TOK_OR_ASSIGN);
  case '<':
    d = lex_getc();
    if (d == '<') return lex_assignAfter(TOK_SHL, TOK_SHL_ASSIGN);
    if (d == '=') return TOK_LE;
    lex_ungetc(d);
    return TOK_LT;
  case '>':
    d = lex_getc();
    if (d == '>') return lex_assignAfter(TOK_SHR, TOK_SHR_ASSIGN);
    if (d == '=') return TOK_GE;
    lex_ungetc(d);
    return TOK_GT;
  case '=':
    d = lex_getc();
    if (d == '=') return TOK_EQ;
    lex_ungetc(d);
    return TOK_ASSIGN;
  case '!':
    d = lex_getc();
    if (d == '=') return TOK_NE;
    lex_ungetc(d);
    return TOK_NOT;
  case '@':
    if (cmode_get() == CMODE_QCL) alert_msg(2036);
    return TOK_AT;
  default:
    return 0;
  }
}

/* ---- Tokens ---- */

int next_token(void) {
  if (gPushCount > 0) {
    gPushCount--;
    gLexValue = gPushVal[gPushCount];
    return gPushTok[gPushCount];
  }
  for (;;) {
    int c = lex_getc();
    if (c == EOF) return TOK_EOF;
    if (isWhite(c)) continue;
    if (isDigit(c) || (c == '.' && isDigit(lex_peekc()))) return lex_number(c);
    if (isWordStart(c)) {
      int t = lex_word(c);
      if (t != 0) return t;
      continue;
    }
    if (c == '\'') return lex_charConst();
    if (c == '"') return lex_string();
    if (c == '#') {
      lex_directive();
      continue;
    }
    int t = lex_operator(c);
    if (t != 0) return t;
    alert_msg(228, c);
  }
}

void unget_token(int tok) {
  if (gPushCount == LEX_PUSH_SLOTS) gPushCount--;  /* the oldest stays, the newest is replaced */
  gPushTok[gPushCount] = tok;
  gPushVal[gPushCount] = gLexValue;
  gPushCount++;
}

ParseSymbol *lex_pendingSymbol(int index) { return index >= 0 && index < gPushCount ? gPushVal[index].lv_sym : nullptr; }

int peek_token(void) {
  int t = next_token();
  unget_token(t);
  return t;
}

int accept(int tok) {
  int t = next_token();
  if (t == tok) return 1;
  unget_token(t);
  return 0;
}

void skip_to(void) {
  for (;;) {
    int t = next_token();
    switch (t) {
    case TOK_SEMI: return;
    case TOK_LBRACE:
    case TOK_RBRACE: unget_token(t); return;
    case TOK_EOF: alert_msg(300); return;
    default: break;
    }
  }
}

int expect(int tok, const char *text) {
  int t = next_token();
  if (t == tok) return 1;
  unget_token(t);
  alert_msg(312, text);
  skip_to();
  return 0;
}

int lex_rawChar(void) {
  for (;;) {
    int c = lex_getc();
    if (c == '#' && gPos == 1) {
      size_t i = gPos;
      while (i < gLine.len && (gLine.data[i] == ' ' || gLine.data[i] == '\t')) i++;
      if (i < gLine.len && isDigit((unsigned char)gLine.data[i])) {
        lex_lineMarker(i);
        continue;
      }
    }
    return c;
  }
}

void lex_rawUnget(int c) { lex_ungetc(c); }

int lex_isTypedefName(void) {
  const ParseSymbol *s = gLexValue.lv_sym;
  return s != nullptr && s->sy_sclass == SC_TYPEDEF && !(s->sy_flags & FAKE);
}

const char *token_text(int tok) {
  switch (tok) {
  case TOK_IDENT:
  case TOK_QUAL: return gLexValue.lv_name ? gLexValue.lv_name : "";
  case TOK_TYPE:
  case TOK_SCLASS: return gLexValue.lv_name ? gLexValue.lv_name : "";
  case TOK_ICONST:
    return (gLexValue.lv_type & 1) ? stringcache_printf("%lu", (unsigned long)gLexValue.lv_int)
                                   : stringcache_printf("%ld", (long)gLexValue.lv_int);
  case TOK_FCONST: return gLexValue.lv_text ? stringcache_add(gLexValue.lv_text) : "";
  default: break;
  }
  switch (tok) {
#define LEX_TOKEN_TEXT(name, code, text) case name: return text;
    LEX_TOKENS(LEX_TOKEN_TEXT)
#undef LEX_TOKEN_TEXT
  default: return "?";
  }
}

/* ---- Message position and source context ---- */

static int gCtxPending;             /* a numbered or typed report is being composed */
static int gCtxHeadShown;
static const char *gCtxHeadFile;
static const char *gCtxHeadFunc;
static uint64_t gCtxLineShown;      /* serial of the last source line shown */

/* The source file whose line a column was last sought in, read whole. */
static struct {
  const char *name;
  char *data;
  size_t size;
} gSrc;

static void lex_sourceReset(void) {
  free(gSrc.data);
  gSrc = {};
}

/* Line `line` (from 1) of source file `name`, without its newline; null when
** the file cannot be read or is shorter. */
static const char *lex_sourceLine(const char *name, uint32_t line, size_t *len) {
  if (*name == 0 || line == 0) return nullptr;
  if (gSrc.name != name) {
    lex_sourceReset();
    gSrc.name = name;
    FILE *f = fopen(name, "rb");
    if (f == nullptr) return nullptr;
    Buf b = BUF_INIT;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) buf_append(&b, chunk, n);
    fclose(f);
    gSrc.size = b.len;
    gSrc.data = buf_take(&b);
  }
  if (gSrc.data == nullptr) return nullptr;
  const char *p = gSrc.data, *end = gSrc.data + gSrc.size;
  for (uint32_t l = 1; l < line; l++) {
    const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
    if (nl == nullptr) return nullptr;
    p = nl + 1;
  }
  const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
  *len = (size_t)((nl ? nl : end) - p);
  if (*len > 0 && p[*len - 1] == '\r') (*len)--;
  return p;
}

static int lex_isBlankChar(int c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r'; }

/* Past the white space and comments of the source line s from i. */
static size_t lex_skipSourceBlanks(const char *s, size_t len, size_t i) {
  for (;;) {
    if (i < len && lex_isBlankChar((unsigned char)s[i])) {
      i++;
    } else if (i + 1 < len && s[i] == '/' && s[i + 1] == '*') {
      const char *close = nullptr;
      for (size_t k = i + 2; k + 1 < len; k++)
        if (s[k] == '*' && s[k + 1] == '/') {
          close = s + k;
          break;
        }
      i = close ? (size_t)(close - s) + 2 : len;
    } else if (i + 1 < len && s[i] == '/' && s[i + 1] == '/') {
      i = len;
    } else {
      return i;
    }
  }
}

/* The column (from 1) in the source line of the character at which the
** parser has read pos characters of its line.  The preprocessor drops a
** line's indentation, turns each run of white space and comments into one
** space and expands macros; the two lines are walked together so that the
** column counts every character of the line as the user wrote it.  Where a
** macro expansion makes them differ, the column is that of the word where
** they part. */
static uint64_t lex_sourceColumn(size_t pos) {
  size_t slen = 0;
  const char *s = pos > 0 ? lex_sourceLine(gLexFile, gLexLine, &slen) : nullptr;
  if (s == nullptr) return pos;
  const char *p = gLine.data;
  size_t plen = gLine.len > 0 && p[gLine.len - 1] == '\n' ? gLine.len - 1 : gLine.len;
  size_t i = lex_skipSourceBlanks(s, slen, 0), j = 0;
  int quote = 0, escaped = 0;
  while (j < pos && j < plen) {
    int c = (unsigned char)p[j];
    if (quote) {
      if (i >= slen || (unsigned char)s[i] != c) break;
      if (escaped) escaped = 0;
      else if (c == '\\') escaped = 1;
      else if (c == quote) quote = 0;
      i++, j++;
    } else if (c == ' ') {
      i = lex_skipSourceBlanks(s, slen, i);
      j++;
    } else if (i < slen && (unsigned char)s[i] == c) {
      if (c == '"' || c == '\'') quote = c;
      i++, j++;
    } else {
      size_t k = lex_skipSourceBlanks(s, slen, i);
      if (k == i) break;
      i = k;
    }
  }
  if (j < pos && j < plen) {
    while (i > 0 && isWordChar((unsigned char)s[i - 1])) i--;
    return i + 1;
  }
  return i + (pos > plen ? pos - plen : 0);
}

void lex_positionHook(void) {
  /* Only message templates show the column. */
  gLexColumn = gParn.msgStyle != 0 ? lex_sourceColumn(gPos) : gPos;
  alert_setPosition(gLexFile, &gLexLine, &kZero, &gLexColumn);
  gCtxPending = 1;
}

/* The display column of the last character read (tabs to multiples of 8). */
static uint32_t lex_displayColumn(size_t upto) {
  uint32_t col = 0;
  for (size_t i = 0; i < upto && i < gLine.len; i++) col = gLine.data[i] == '\t' ? (col / 8 + 1) * 8 : col + 1;
  return col;
}

static int lex_numberedText(const char *s) {
  if (*s++ != '(') return 0;
  if (!isDigit((unsigned char)*s)) return 0;
  while (isDigit((unsigned char)*s)) s++;
  return s[0] == ')' && s[1] == ' ';
}

/* Errors, warnings and fatal messages outside format mode are shown under
** their source line with a caret; everything else goes out as composed. */
static void lex_outputHook(const char *line) {
  int pending = gCtxPending;
  gCtxPending = 0;
  if (!pending || gParn.msgStyle != 0 || gLine.len == 0 || gPos > gLine.len || *gLexFile == 0) {
    fputs(line, stderr);
    fflush(stderr);
    return;
  }
  /* Compared in place: interning it would keep one string a message. */
  size_t flen = strlen(gLexFile);
  if (strncmp(line, gLexFile, flen) != 0) {
    fputs(line, stderr);
    fflush(stderr);
    return;
  }
  char num[16];
  int nlen = snprintf(num, sizeof num, ": %u: ", gLexLine);
  size_t plen = flen + (size_t)nlen;
  if (strncmp(line + flen, num, (size_t)nlen) != 0 || !lex_numberedText(line + plen)) {
    fputs(line, stderr);
    fflush(stderr);
    return;
  }
  const char *text = line + plen;
  size_t tlen = strlen(text);
  while (tlen > 0 && text[tlen - 1] == '\n') tlen--;
  if (!gParn.listing) {
    if (!gCtxHeadShown || gCtxHeadFile != gLexFile || gCtxHeadFunc != gLexFunction) {
      if (gLexFunction != nullptr) fprintf(stderr, "%s: %s()\n", gLexFile, gLexFunction);
      else fprintf(stderr, "%s:\n", gLexFile);
      gCtxHeadShown = 1;
      gCtxHeadFile = gLexFile;
      gCtxHeadFunc = gLexFunction;
    }
    if (gCtxLineShown != gLineSerial) fprintf(stderr, "%6d:\t%s", (int)gLexLine, gLine.data);
  }
  gCtxLineShown = gLineSerial;
  uint32_t col = lex_displayColumn(gPos);
  if (gPos == 0)
    fprintf(stderr, "\t^ %.*s\n", (int)tlen, text);
  else if (tlen < col)
    fprintf(stderr, "\t%*.*s ^\n", (int)col - 1, (int)tlen, text);
  else
    fprintf(stderr, "\t%*c %.*s\n", (int)col, '^', (int)tlen, text);
  fflush(stderr);
}
