// lexutil: source input, scanner state and keyword lookups (see lexutil.h).
#include "lexutil.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/stat.h>

#include "alert.h"
#include "astarget.h"
#include "freecache.h"
#include "macro.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

// Source text comes from a stack of inputs (files, macro texts, macro arguments) that is read one
// line at a time into a shared buffer. scan_getc and scan_peekc hand out its characters, refilling
// the buffer and popping finished inputs through fill and scan_popInput. The scanning functions
// turn those characters into token codes and leave a token's value in gLex.yylval. Nearly all
// state sits in gLex, so a lookup or a peek can change what a later call sees. When an input is
// pushed over another, the lower record saves the line number and listing state that popping
// restores.
LexState gLex;

/* The line number handed to the message module (it reads 32 bits). */
static uint32_t gMsgLine;

// Closes files still open on the stack and frees both line buffers before gLex is overwritten,
// because the assignment drops the only pointers to them here. Macro texts are not freed, as their
// records only borrow them. Afterwards numbers are decimal and messages carry no position.
void lex_reset(void) {
  if (gLex.inputs != nullptr) {
    while (vec_size(gLex.inputs) > 0) {
      InputRecord *r = (InputRecord *)vec_pop(gLex.inputs);
      if (r->in_kind == 0 && r->in_file != nullptr) fclose(r->in_file);
      free(r);
    }
    vec_destroy(gLex.inputs);
  }
  free(gLex.line);
  free(gLex.readBuf);
  gLex = LexState{};
  gLex.curFile = "";
  gLex.radix = 10;
}

/* A message with no current file has no position part at all. */
void asm_positionHook(void) {
  // The line number is copied to a static because alert_setPosition is given its address, which
  // must stay valid after this function returns.
  gMsgLine = (uint32_t)gLex.asmLine;
  if (gLex.curFile == nullptr || gLex.curFile[0] == 0)
    alert_setPosition(nullptr, nullptr, nullptr, nullptr);
  else
    alert_setPosition(gLex.curFile, &gMsgLine, nullptr, nullptr);
}

// The hook is also run once directly, so that a position is set before the first report.
void lex_installPosition(void) {
  asm_positionHook();
  alert_setPreReportHook(asm_positionHook);
}

/* ---- Keyword lookups ---- */

static void lowerInto(char *out, const char *word) {
  // Cuts the word at LEX_WORD_MAX characters, so out must have room for one more. Only ASCII
  // letters are changed.
  size_t i = 0;
  for (; word[i] && i < LEX_WORD_MAX; i++) {
    char c = word[i];
    out[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
  }
  out[i] = 0;
}

// Looks a word up without regard to case. On -1 neither yylval nor family is touched; on a hit
// family changes only if the entry names one, so an earlier family can remain in place for
// kw_check_family.
int kw_lookup(const char *word, const KeywordEntry *(*probe)(const char *)) {
  char low[LEX_WORD_MAX + 1];
  lowerInto(low, word);
  const KeywordEntry *e = probe(low);
  if (e == nullptr) return -1;
  // While psect flags are being read, CONFIG is treated as no keyword, which leaves the word free
  // to be a symbol.
  if (e->kw_token == TK_CONFIG && gLex.psectFlags != 0) return -1;
  gLex.yylval.num = e->kw_sub;
  if (e->kw_family != 0) gLex.family = e->kw_family;
  return e->kw_token;
}

int kw_main(const char *word) { return kw_lookup(word, kw_find); }

// Asks what a word is without side effects: kw_lookup overwrites yylval and family, so both are
// put back.
int kw_classify(const char *word) {
  TokenValue v = gLex.yylval;
  uint32_t family = gLex.family;
  int t = kw_main(word);
  gLex.yylval = v;
  gLex.family = family;
  return t;
}

// Looks ahead in the line buffer without consuming anything. It sees only the current line and
// does not expand parameter markers.
int kw_followingKeyword(int (*wordChar)(int)) {
  const char *p = gLex.rp, *end = gLex.rp + gLex.remaining;
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\f')) p++;
  // No keyword of any table is longer than 15 characters.
  char w[16];
  uint32_t n = 0;
  while (p < end && n < sizeof w - 1 && wordChar((unsigned char)*p)) w[n++] = *p++;
  w[n] = 0;
  // A word that fills all 15 places may have been cut short, so it gets the same answer as no word
  // at all.
  if (n == 0 || n == sizeof w - 1) return -1;
  return kw_classify(w);
}
// Returns T_IDENT, or 0 when the word yields no token: its macro was expanded, so that the text is
// read next, or message 843 was given. A macro name followed by MACRO is still returned as an
// identifier, so that a definition can name it again.
int scan_symbolWord(const char *word, int (*wordChar)(int)) {
  AsmSymbol *s = sym_lookup(word, gLex.psectFlags);
  gLex.yylval.sym = s;
  if ((s->s_flags & SF_MACRO) && s->s_macro != nullptr && gLex.psectFlags == 0) {
    // The symbol stored in yylval survives this look ahead because kw_classify restores the value.
    int follow = kw_followingKeyword(wordChar);
    if (follow == TK_EQU || follow == TK_SET) {
      alert_msg(843);
      return 0;
    }
    if (follow != TK_MACRO) {
      macro_expand(s->s_macro);
      return 0;
    }
  }
  return T_IDENT;
}

static int operatorToken(int token, int64_t code) {
  gLex.yylval.num = code;
  return token;
}

/* The token of a two-character operator whose second character is next,
** or 0. */
static int twoChar(int second, int token, int64_t code) {
  // The second character is consumed only on a match, so callers can try several operators in
  // turn.
  if (scan_peekc() != second) return 0;
  scan_getc();
  return operatorToken(token, code);
}

// Returns -1 both at the closing quote, which is consumed, and at the end of the line, which is
// not, so the scanner still meets the line end after message 968.
int scan_quotedChar(int quote) {
  int c = scan_peekc();
  if (c == 0 || gLex.remaining == 0) {
    alert_msg(968);
    return -1;
  }
  scan_getc();
  return c == quote ? -1 : c;
}

// Takes a character that has already been read. Line end and end of input undo any pending
// radix_push; 0 means the character is no punctuation.
int scan_punctuation(int c) {
  int t;
  switch (c) {
  case -1:
    radix_pop();
    return T_EOF;
  case 0:
    radix_pop();
    return T_EOL;
  case '#':
    // Numbers after '#' are decimal whatever the current radix, until the end of the line restores
    // it.
    radix_push(10);
    return T_HASH;
  case '&': return operatorToken(T_AND, EOP_AND);
  case '^': return operatorToken(T_OR, EOP_XOR);
  case '|': return operatorToken(T_OR, EOP_OR);
  case '~': return operatorToken(T_NOT, EOP_NOT);
  case '/': return operatorToken(T_DIV, EOP_DIV);
  case '*': return operatorToken(T_STAR, EOP_MUL);
  case '+': return operatorToken(T_PLUS, EOP_PLUS);
  case '-': return operatorToken(T_MINUS, EOP_MINUS);
  case '=': return operatorToken(T_EQUALS, EOP_EQ);
  case ',': return T_COMMA;
  case ':': return T_COLON;
  case '(': return T_LPAREN;
  case ')': return T_RPAREN;
  case '[': return T_LBRACK;
  case ']': return T_RBRACK;
  case '<':
    if ((t = twoChar('>', T_RELOP, EOP_NE)) || (t = twoChar('=', T_RELOP, EOP_LE)) || (t = twoChar('<', T_SHIFT, EOP_SHL)))
      return t;
    return operatorToken(T_RELOP, EOP_LT);
  case '>':
    if ((t = twoChar('=', T_RELOP, EOP_GE)) || (t = twoChar('>', T_SHIFT, EOP_SHR))) return t;
    return operatorToken(T_RELOP, EOP_GT);
  case ';':
    // The read pointer is already past the ';', so one is subtracted. The position points into the
    // line buffer and holds only until another line is read.
    gLex.yylval.pos = gLex.rp - 1;
    return T_COMMENT;
  default:
    return 0;
  }
}

// There is room for one token: a second push overwrites the first. The value is kept too, since
// yylval may change before the token is popped.
void scan_pushToken(int token) {
  gLex.pushed = token;
  gLex.pushedVal = gLex.yylval;
}

// A pushed code of 0 marks the slot as empty; -1 tells the caller to scan a new token.
int scan_popToken(void) {
  if (gLex.pushed == 0) return -1;
  int t = gLex.pushed;
  gLex.pushed = 0;
  gLex.yylval = gLex.pushedVal;
  return t;
}

int kw_psectFlag(const char *word) { return kw_lookup(word, kw_find_psect_flag); }
int kw_control(const char *word) { return kw_lookup(word, kw_find_control); }
int kw_asmopt(const char *word) { return kw_lookup(word, kw_find_asmopt); }

int list_opt_parse(const char *word) {
  char low[LEX_WORD_MAX + 1];
  lowerInto(low, word);
  // In this state any word is an option's value, even one spelled like an option, so the test
  // comes before the table lookup.
  if (gLex.scanState == 5) return T_LISTVAL;
  const ListOptEntry *e = list_opt_find(low);
  if (e == nullptr) return -1;
  gLex.yylval.num = e->lo_value;
  return (int)e->lo_token;
}

void kw_check_family(void) {
  if (!code_keywordAllowed(gLex.family)) alert_msg(849);
}

/* ---- Numbers ---- */

static int isHex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
static int isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
static int hexVal(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Characters past LEX_WORD_MAX are dropped, and wordCut limits message 829 to one per word.
// Whoever starts a word must clear wordCut first, as scan_number does.
void scan_putWord(uint32_t *n, int c) {
  if (*n < LEX_WORD_MAX) {
    gLex.word[(*n)++] = (char)c;
  } else if (!gLex.wordCut) {
    gLex.wordCut = 1;
    alert_msg(829);
  }
}

/* Digits of text read in a radix; a digit not below the radix makes 0. */
static int64_t digitsValue(const char *t, uint32_t n, int radix) {
  // Unsigned arithmetic makes a number too large for 64 bits wrap around. One digit out of range
  // voids the whole number: 19 read in radix 8 gives 0, not 1.
  uint64_t v = 0;
  for (uint32_t i = 0; i < n && isHex((unsigned char)t[i]); i++) {
    int d = hexVal((unsigned char)t[i]);
    if (d >= radix) return 0;
    v = v * (uint64_t)radix + (uint64_t)d;
  }
  return (int64_t)v;
}

// Reads a number whose first character c is already consumed. A non-zero radix is final: prefixes,
// suffixes, local labels and floats are then not recognised. With 0, the text decides, and
// gLex.radix applies when it says nothing.
int scan_number(int c, int radix) {
  uint32_t n = 0;
  gLex.wordCut = 0;
  int prefixed = radix != 0, hexPrefix = 0;
  if (!prefixed && c == '0' && (scan_peekc() == 'x' || scan_peekc() == 'X')) {
    scan_getc();
    radix = 16;
    prefixed = 1;
    hexPrefix = 1;
    c = scan_getc();
  } else if (!prefixed && c == '0' && (scan_peekc() == 'b' || scan_peekc() == 'B')) {
    // 0b followed only by binary digits is binary; anything else reads on
    // (0B1h is the hexadecimal number B1h).
    const char *p = gLex.rp + 1;
    // Counts binary digits without consuming them, as the b may be a digit or a label suffix. For
    // 0b101 followed by a space k is 3 and the value goes 1, 2, 5; a bare 0b has k 0 and is read
    // below as a reference back to label 0.
    uint32_t k = 0;
    while (k + 1 < gLex.remaining && (p[k] == '0' || p[k] == '1')) k++;
    int next = k + 1 < gLex.remaining ? (unsigned char)p[k] : 0;
    if (k > 0 && !isHex(next) && next != '.' && next != 'h' && next != 'H') {
      scan_getc();
      uint64_t v = 0;
      for (uint32_t i = 0; i < k; i++) v = v * 2 + (uint64_t)(scan_getc() - '0');
      gLex.word[0] = 0;
      gLex.yylval.num = (int64_t)v;
      return T_NUMBER;
    }
  }
  // Stays set while the text can still be a float. A hex letter other than e clears it, so in
  // 0FE+1 the '+' is left as an operator.
  int canFloat = !prefixed;
  for (;;) {
    if (isHex(c)) {
      scan_putWord(&n, c);
      if (isLetter(c) && c != 'e' && c != 'E') canFloat = 0;
    } else if (canFloat && c == '.') {
      scan_putWord(&n, c);
    } else if (canFloat && (c == '+' || c == '-') && n > 0 && (gLex.word[n - 1] == 'e' || gLex.word[n - 1] == 'E')) {
      scan_putWord(&n, c);
    } else {
      break;
    }
    int p = scan_peekc();
    if (!(isHex(p) || (canFloat && (p == '.' || p == '+' || p == '-')))) break;
    // A sign belongs to the number only straight after e: 1e-3 is read whole, while 2+3 stops
    // after the 2 with the '+' unread.
    if ((p == '+' || p == '-') && !(gLex.word[n - 1] == 'e' || gLex.word[n - 1] == 'E')) break;
    c = scan_getc();
  }
  gLex.word[n] = 0;
  if (hexPrefix) {
    /* "0xffh": the hexadecimal suffix after the prefix is consumed too. */
    int s = scan_peekc();
    if (s == 'h' || s == 'H') scan_getc();
  } else if (!prefixed) {
    int s = scan_peekc();
    if (s == 'h' || s == 'H') {
      scan_getc();
      radix = 16;
    } else if (s == 'o' || s == 'O' || s == 'q' || s == 'Q') {
      scan_getc();
      radix = 8;
    }
  }
  // The letters b, f and B are hex digits, so they are already in the word and are judged only
  // when no prefix or suffix fixed the radix. 3b is label 3 backwards, 3f label 3 forwards, 101B
  // is 5, and 1Bh is 27. A default radix of 16 does not change this.
  if (radix == 0 && n > 0) {
    char last = gLex.word[n - 1];
    if (last == 'b' || last == 'f') {
      gLex.yylval.num = digitsValue(gLex.word, n - 1, 10);
      return last == 'b' ? T_BACKLABEL : T_FWDLABEL;
    }
    if (last == 'B') {
      gLex.yylval.num = digitsValue(gLex.word, n - 1, 2);
      return T_NUMBER;
    }
  }
  if (radix == 0) {
    const char *t = gLex.word;
    if (*t == '+' || *t == '-') t++;
    int noted = 0, isFloat = 0;
    for (; *t; t++) {
      if (*t == '.') { isFloat = 1; break; }
      if (*t == 'e' || *t == 'E') {
        if (t[1] == '+' || t[1] == '-') { isFloat = 1; break; }
        noted = 1;
        continue;
      }
      if (*t < '0' || *t > '9') { noted = 0; break; }
    }
    // A '.', a signed exponent, or decimal digits with an e make a float: 1e5 is one, while 1e5h
    // had its radix set to 16 and is 485. The float's text stays in gLex.word and yylval is not
    // set.
    if (isFloat || (noted && *t == 0)) return T_FLOAT;
  }
  gLex.yylval.num = digitsValue(gLex.word, n, radix ? radix : gLex.radix);
  return T_NUMBER;
}

/* ---- Source input ---- */

void lex_setInputFiles(Vector *names) {
  // The vector is borrowed, not copied, so it must live as long as files are still to be opened
  // from it.
  gLex.files = names;
  gLex.fileIndex = 0;
}

const char *nextInputFile(void) {
  if (gLex.files == nullptr || gLex.fileIndex >= vec_size(gLex.files)) return nullptr;
  return (const char *)vec_elementAt(gLex.files, gLex.fileIndex++);
}

static InputRecord *topInput(void) {
  return gLex.inputs != nullptr && vec_size(gLex.inputs) > 0 ? (InputRecord *)vec_top(gLex.inputs) : nullptr;
}

// Growing may move the buffer and leave gLex.rp pointing at the old one, so this is called only
// when a new line is about to replace the contents; startLine then sets rp again.
static void ensureLine(uint32_t n) {
  if (n <= gLex.lineCap) return;
  uint32_t cap = gLex.lineCap ? gLex.lineCap : 4096;
  while (cap < n) cap *= 2;
  gLex.line = (char *)realloc(gLex.line, cap);
  if (gLex.line == nullptr) alert_msg(296);
  gLex.lineCap = cap;
}

// Loads the next line of the top input only; 0 means that input is exhausted, and popping it is
// left to fill.
int scan_readLine(void) {
  InputRecord *in = topInput();
  if (in == nullptr) return 0;
  if (in->in_kind != 0) {
    const char *t = in->in_text;
    if (t == nullptr || *t == 0) return 0;
    const char *nl = strchr(t, '\n');
    uint32_t n = nl ? (uint32_t)(nl - t + 1) : (uint32_t)strlen(t);
    ensureLine(n + 1024);
    memcpy(gLex.line, t, n);
    gLex.line[n] = 0;
    // in_text now stands just past the buffered line. scan_pushText counts on this when it steps
    // back over the unread part.
    in->in_text = t + n;
    gLex.remaining = n;
    return 1;
  }
  ssize_t n = getline(&gLex.readBuf, &gLex.readCap, in->in_file);
  if (n <= 0) return 0;
  char *buf = gLex.readBuf;
  // Counted before the carriage return is removed, so the offset stays true to the bytes in the
  // file.
  gLex.fileOffset += (uint64_t)n;
  if (n >= 2 && buf[n - 1] == '\n' && buf[n - 2] == '\r') {
    buf[n - 2] = '\n';
    n--;
  }
  // The two extra bytes hold the terminator and the newline that startLine adds to a last line
  // without one.
  ensureLine((uint32_t)n + 2);
  memcpy(gLex.line, buf, (size_t)n);
  gLex.line[n] = 0;
  gLex.remaining = (uint32_t)n;
  return 1;
}

/* A new line is in the buffer: markers, counters and its end-of-line character. */
static void startLine(void) {
  InputRecord *in = topInput();
  char *l = gLex.line;
  // The markers all begin with ';': most lines have none and need no search.
  int semi = memchr(l, ';', gLex.remaining) != nullptr;
  gLex.volatileMark = semi && strstr(l, ";volatile") != nullptr;
  gLex.volsfrMark = semi && strstr(l, ";volsfr") != nullptr;
  gLex.clineMark = semi && strstr(l, ";#") != nullptr;
  // Only file lines are counted, so messages during a macro expansion keep the line number of the
  // file that was being read.
  if (in->in_kind == 0) {
    gLex.fileLine++;
    gLex.asmLine++;
    if (gLex.clineMark)
      gLex.debugLine++;
    else if (gLex.sourceLines)
      gLex.debugLine = gLex.asmLine;
    if (gLex.remaining == 0 || l[gLex.remaining - 1] != '\n') {
      alert_msg(337);
      l[gLex.remaining++] = '\n';
      l[gLex.remaining] = 0;
    }
  }
  // The newline becomes 0, which is still counted in remaining and reaches the scanner as the end
  // of the line. In an argument text (kind 2) it becomes a space instead, so that an argument
  // cannot end the body line it stands in.
  if (gLex.remaining > 0 && l[gLex.remaining - 1] == '\n') l[gLex.remaining - 1] = in->in_kind == 2 ? ' ' : 0;
  gLex.rp = l;
}

/* Makes a character available; false at the end of all input. */
static int fill(void) {
  // Popping an input leaves remaining at 0, so the loop goes on to read from the input below, or
  // from the next file on the list.
  while (gLex.remaining == 0) {
    if (topInput() != nullptr && scan_readLine()) {
      startLine();
      return 1;
    }
    if (!scan_popInput()) return 0;
  }
  return 1;
}

/* A parameter marker of a macro text at the read pointer: it is consumed
** and the argument it names becomes the input. */
static int atMarker(void) {
  // A marker is the byte 0x7F and an index byte. In a file the same byte is an ordinary character.
  if (gLex.remaining < 2 || (unsigned char)*gLex.rp != 0x7F) return 0;
  InputRecord *in = topInput();
  return in != nullptr && in->in_kind != 0;
}

static void expandMarker(void) {
  int index = (unsigned char)gLex.rp[1];
  // The marker is consumed before the argument is pushed, since pushing a text steps the body back
  // over whatever is unread; otherwise the marker would be met again on return.
  gLex.rp += 2;
  gLex.remaining -= 2;
  macro_pushArg(index);
}

// Returns 0 at the end of a line and -1 only when all input is used up. The cast keeps bytes from
// 0x80 up from looking negative.
int scan_getc(void) {
  for (;;) {
    if (!fill()) return -1;
    if (atMarker()) {
      expandMarker();
      continue;
    }
    gLex.remaining--;
    return (unsigned char)*gLex.rp++;
  }
}

/* At the end of a macro argument text the text it was pushed from is
** looked into, so that an argument joins the rest of its body line. */
int scan_peekc(void) {
  for (;;) {
    if (gLex.remaining > 0) {
      if (!atMarker()) return (unsigned char)*gLex.rp;
      expandMarker();
      continue;
    }
    InputRecord *in = topInput();
    // Other inputs answer 0 here rather than load their next line, which would advance the line
    // counters too early.
    if (in == nullptr || in->in_kind != 2 || !fill()) return 0;
  }
}

void scan_skipLine(void) {
  while (gLex.remaining > 0) {
    unsigned char c = (unsigned char)*gLex.rp++;
    gLex.remaining--;
    if (c == 0 || c == 0xFF) break;
  }
  gLex.remaining = 0;
}

/* Opens a file named with a different case of its last path component:
** all lower case, all upper case, then only the extension in lower case.
** The name that opened is interned into *used. */
static FILE *openCaseVariant(const char *name, const char **used) {
  // For inc/Regs.INC the names tried are inc/regs.inc, inc/REGS.INC and inc/Regs.inc. Directories
  // keep their case, and *used is left alone when none opens.
  size_t len = strlen(name);
  const char *slash = strrchr(name, '/');
  size_t base = slash != nullptr ? (size_t)(slash - name) + 1 : 0;
  const char *dot = strrchr(name + base, '.');
  char *v = (char *)mem_alloc(len + 1);
  FILE *fp = nullptr;
  for (int variant = 0; variant < 3 && fp == nullptr; variant++) {
    if (variant == 2 && dot == nullptr) break;
    memcpy(v, name, len + 1);
    size_t from = variant == 2 ? (size_t)(dot - name) : base;
    for (size_t i = from; i < len; i++) {
      char c = v[i];
      if (variant == 1)
        v[i] = (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
      else
        v[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    }
    // The caller has already failed to open this exact name.
    if (strcmp(v, name) == 0) continue;
    fp = fopen(v, "r");
    if (fp != nullptr) *used = stringcache_add(v);
  }
  free(v);
  return fp;
}

/* Files open on the input stack at most: an include cycle ends here, long
** before the descriptors run out. */
enum { LEX_INCLUDE_DEPTH = 32 };

// Macro texts and arguments are not counted, so deep macro nesting does not use up the include
// limit.
static uint32_t fileDepth(void) {
  uint32_t depth = 0;
  for (uint32_t i = 0; gLex.inputs != nullptr && i < vec_size(gLex.inputs); i++)
    if (((InputRecord *)vec_elementAt(gLex.inputs, i))->in_kind == 0) depth++;
  return depth;
}

// Makes a file the current input. On failure it gives message 140 and returns 0 with the input
// stack unchanged.
int scan_include(const char *name) {
  const char *n = stringcache_add(name);
  if (fileDepth() >= LEX_INCLUDE_DEPTH) alert_fatal(2250, LEX_INCLUDE_DEPTH, name);
  FILE *fp = fopen(n, "r");
  if (fp == nullptr) {
    // Trying the variants overwrites errno, so the reason the name as written failed is kept for
    // the message.
    int err = errno;
    fp = openCaseVariant(n, &n);
    if (fp == nullptr) {
      errno = err;
      alert_msg(140, topInput() != nullptr ? "include" : "", name);
      return 0;
    }
  }
  /* A directory opens for reading but reads as nothing. */
  struct stat st;
  if (fstat(fileno(fp), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(fp);
    errno = EISDIR;
    alert_msg(140, topInput() != nullptr ? "include" : "", name);
    return 0;
  }
  InputRecord *cur = topInput();
  if (cur != nullptr) {
    cur->in_savedLine = gLex.asmLine;
    cur->in_savedList = gLex.listing;
    cur->in_savedOffset = gLex.fileOffset;
  }
  if (gSym.xref != nullptr) fprintf(gSym.xref, "~%s\n", n);
  InputRecord *r = (InputRecord *)mem_alloc(sizeof(InputRecord));
  r->in_kind = 0;
  r->in_file = fp;
  r->in_name = n;
  if (gLex.inputs == nullptr) gLex.inputs = vec_new();
  vec_add(gLex.inputs, r);
  gLex.curFile = n;
  gLex.fileOffset = 0;
  gLex.asmLine = 0;
  gLex.fileLine = 0;
  gLex.debugLine = 0;
  // What remains of the including line is dropped and, unlike in scan_pushText, is not read again
  // later.
  gLex.remaining = 0;
  return 1;
}

// The text is neither copied nor freed here and must stay valid until its record is popped. A text
// with MF_NAMED becomes kind 1, whose end closes a macro expansion; other texts become kind 2,
// arguments that join the line around them. When the input below is a file, the rest of its line
// is dropped.
void scan_pushText(const char *text, uint32_t flags) {
  InputRecord *cur = topInput();
  if (cur != nullptr) {
    // The rest of a macro text's current line is read again on its return.
    if (cur->in_kind != 0) cur->in_text -= gLex.remaining;
    cur->in_savedLine = gLex.asmLine;
    cur->in_savedList = gLex.listing;
  }
  InputRecord *r = (InputRecord *)mem_alloc(sizeof(InputRecord));
  r->in_kind = (flags & MF_NAMED) ? 1 : 2;
  r->in_text = text;
  r->in_name = gLex.curFile;
  if (gLex.inputs == nullptr) gLex.inputs = vec_new();
  vec_add(gLex.inputs, r);
  // Expansion lines are listed only if listing was already on; the state saved above comes back
  // when the text is popped.
  gLex.listing = gLex.listing && gLex.listExpansions;
  gLex.remaining = 0;
}

// Returns 1 when there is an input to read from, 0 when everything is finished. Called with an
// empty stack it opens the first listed file, which is how reading begins.
int scan_popInput(void) {
  InputRecord *in = topInput();
  if (in != nullptr && in->in_kind != 0) {
    // The kind is kept because the record is freed before macro_endExpansion is called.
    int kind = in->in_kind;
    vec_pop(gLex.inputs);
    free(in);
    InputRecord *top = topInput();
    if (top != nullptr) gLex.listing = top->in_savedList;
    if (kind == 1) macro_endExpansion();
    return 1;
  }
  if (in != nullptr) {
    vec_pop(gLex.inputs);
    if (in->in_kind == 0) fclose(in->in_file);
    free(in);
    InputRecord *top = topInput();
    if (top != nullptr) {
      gLex.asmLine = top->in_savedLine;
      gLex.fileLine = (uint32_t)top->in_savedLine;
      if (gLex.sourceLines) gLex.debugLine = top->in_savedLine;
      gLex.listing = top->in_savedList;
      gLex.fileOffset = top->in_savedOffset;
      gLex.curFile = top->in_name;
      if (gSym.xref != nullptr) fprintf(gSym.xref, "~%s\n", top->in_name);
      return 1;
    }
  }
  // Between top-level files there is no position to report, so a message about a listed file that
  // fails to open carries none. Such a file is passed over and the next one is tried.
  gLex.curFile = "";
  for (;;) {
    const char *next = nextInputFile();
    if (next == nullptr) return 0;
    if (scan_include(next)) return 1;
  }
}

void radix_push(int radix) {
  // Only the first push saves the radix, so one pop undoes them all: from 16, pushing 10 and then
  // 8 and popping once gives 16. Pushing 0 saves the radix without changing it.
  if (gLex.savedRadix == 0) gLex.savedRadix = gLex.radix;
  if (radix != 0) gLex.radix = radix;
}

void radix_pop(void) {
  if (gLex.savedRadix != 0) gLex.radix = gLex.savedRadix;
  gLex.savedRadix = 0;
}

// 0 when no push is pending.
int radix_saved(void) { return gLex.savedRadix; }

// Returns an interned copy without surrounding white space; a text of nothing but white space
// gives the empty string.
const char *lexutil_trimIntern(const char *text) {
  while (*text == ' ' || *text == '\t' || *text == '\f' || *text == '\r' || *text == '\n') text++;
  size_t n = strlen(text);
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\f' || text[n - 1] == '\r' ||
                   text[n - 1] == '\n'))
    n--;
  return stringcache_prefix(text, (uint32_t)n);
}
