// The preprocessor's macro table, #define and macro expansion.
#include "macro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "alert.h"
#include "cmode.h"
#include "freecache.h"
#include "preq2.h"
#include "preq3.h"
#include "stringcache.h"
#include "zassert.h"

int gNoExpand;

#define MACRO_MAX_DEPTH 1000      /* nested expansions before a chain counts as runaway */
#define MACRO_WORK_AREA 65536     /* characters of the arguments of one call */
#define MACRO_WORK_BUFFER 32768   /* characters of a stored body */
#define MACRO_EXPANSION_MAX 10240 /* characters of a body with its stringized and pasted arguments */
#define MACRO_PASTE_MAX 32767

/* One list of tokens being read: a macro's expansion (the macro is disabled
** while the context is on the stack), plain tokens given back, or an
** argument being expanded on its own (a barrier: its end is not crossed). */
struct TokContext {
  TokContext *tc_prev;
  PPToken *tc_toks;
  uint32_t tc_pos;
  uint32_t tc_count;
  MacroDef *tc_macro;
  int tc_barrier;
  int tc_space;          /* white-space flag of the first token, -1 to keep its own */
};

static TokContext *gCtx, *gCtxFree;
static uint32_t gCtxDepth;
static int gBoundary;          /* a context was pushed or popped since the last token */
static int gCarrySpace;        /* an empty expansion stood where white space came before it */
static int gLastFromCtx;
static Atom *gAtomInterrupt;

/* ---------------------------------------------------------------- token vectors */

struct TokVec {
  PPToken *v;
  uint32_t n;
  uint32_t cap;
};

static void tv_add(TokVec *tv, const PPToken *t) {
  if (tv->n == tv->cap) tv->v = (PPToken *)scan_arenaGrow(tv->v, tv->n, &tv->cap, 32, sizeof(PPToken));
  tv->v[tv->n++] = *t;
}

/* ---------------------------------------------------------------- table */

/* Every macro is on one list, newest first, doubly linked so that a removal
** is constant time; a name is found through its atom, never on the list,
** which only the dump and the reset walk. */
static MacroDef *gMacroList;

static void listInsert(MacroDef *m) {
  m->md_prev = nullptr;
  m->md_next = gMacroList;
  if (gMacroList != nullptr) gMacroList->md_prev = m;
  gMacroList = m;
}

static void listRemove(MacroDef *m) {
  if (m->md_prev != nullptr) m->md_prev->md_next = m->md_next;
  else gMacroList = m->md_next;
  if (m->md_next != nullptr) m->md_next->md_prev = m->md_prev;
}

/* Dump order: by the key modulo the chain count, then the key, then the name. */
static int dumpOrder(const void *a, const void *b) {
  const MacroDef *x = *(MacroDef *const *)a, *y = *(MacroDef *const *)b;
  uint32_t cx = x->md_key % MACRO_CHAINS, cy = y->md_key % MACRO_CHAINS;
  if (cx != cy) return cx < cy ? -1 : 1;
  if (x->md_key != y->md_key) return x->md_key < y->md_key ? -1 : 1;
  return strcmp(x->md_name, y->md_name);
}

MacroDef **macro_ordered(uint32_t *count) {
  uint32_t n = 0;
  for (MacroDef *m = gMacroList; m != nullptr; m = m->md_next) n++;
  MacroDef **v = (MacroDef **)scan_alloc(((size_t)n + 1) * sizeof(MacroDef *));
  n = 0;
  for (MacroDef *m = gMacroList; m != nullptr; m = m->md_next) v[n++] = m;
  qsort(v, n, sizeof *v, dumpOrder);
  *count = n;
  return v;
}

/* Macro records come from blocks and go back to a free list (md_next). */
enum { MACRO_BLOCK = 1024 };
static MacroDef *gMacroFree;

static MacroDef *macroAlloc(void) {
  if (gMacroFree == nullptr) {
    MacroDef *b = (MacroDef *)mem_alloc(MACRO_BLOCK * sizeof(MacroDef));
    for (uint32_t i = MACRO_BLOCK; i-- > 0;) {
      b[i].md_next = gMacroFree;
      gMacroFree = &b[i];
    }
  }
  MacroDef *m = gMacroFree;
  gMacroFree = m->md_next;
  memset(m, 0, sizeof *m);
  return m;
}

static void macroFree(MacroDef *m) {
  m->md_next = gMacroFree;
  gMacroFree = m;
}

/* Body blocks: most bodies are a few words and tokens, and a header of
** registers defines them by the ten thousand, so the small ones are cut
** from large blocks in classes of 16 bytes, each class with a free list
** through the blocks' first word; larger bodies come from the heap. */
enum { BODY_CLASS = 16, BODY_CLASSES = 16, BODY_CHUNK = 65536 };
static void *gBodyFree[BODY_CLASSES];
static unsigned char *gBodyChunk;
static size_t gBodyChunkLeft;

static void *bodyAlloc(size_t size) {
  if (size > BODY_CLASS * BODY_CLASSES) return scan_alloc(size);
  size_t k = (size + BODY_CLASS - 1) / BODY_CLASS - (size > 0);
  void *p = gBodyFree[k];
  if (p != nullptr) {
    memcpy(&gBodyFree[k], p, sizeof(void *));
    return p;
  }
  size_t bytes = (k + 1) * BODY_CLASS;
  if (gBodyChunkLeft < bytes) {
    /* The rest of a chunk too short for this class stays unused. */
    gBodyChunk = (unsigned char *)mem_alloc(BODY_CHUNK);
    gBodyChunkLeft = BODY_CHUNK;
  }
  p = gBodyChunk;
  gBodyChunk += bytes;
  gBodyChunkLeft -= bytes;
  return p;
}

static void bodyFree(void *p, size_t size) {
  if (p == nullptr) return;
  if (size > BODY_CLASS * BODY_CLASSES) {
    free(p);
    return;
  }
  size_t k = (size + BODY_CLASS - 1) / BODY_CLASS - (size > 0);
  memcpy(p, &gBodyFree[k], sizeof(void *));
  gBodyFree[k] = p;
}

static void freeBody(MacroDef *m) {
  /* The tokens live in the body's block (keepDefinition). */
  bodyFree(m->md_body, m->md_blockSize);
  m->md_body = nullptr;
  m->md_blockSize = 0;
  m->md_toks = nullptr;
  m->md_ntoks = 0;
  m->md_bodyLen = 0;
}

int macro_remove(const char *name) {
  Atom *a = scan_atom(name, (uint32_t)strlen(name));
  MacroDef *m = a->at_macro;
  if (m == nullptr) return 0;
  listRemove(m);
  a->at_macro = nullptr;
  freeBody(m);
  macroFree(m);
  return 1;
}

static MacroDef *newMacro(Atom *a) {
  MacroDef *m = macroAlloc();
  m->md_atom = a;
  m->md_name = a->at_text;
  m->md_key = a->at_key;
  m->md_nparams = MACRO_OBJECT;
  m->md_file = "";
  a->at_macro = m;
  listInsert(m);
  return m;
}

MacroDef *macro_insert(const char *name) {
  macro_remove(name);
  return newMacro(scan_atom(name, (uint32_t)strlen(name)));
}

MacroDef *macro_lookup(const char *name) { return scan_atom(name, (uint32_t)strlen(name))->at_macro; }

/* Permanent copies of tokens: spellings become atoms. */
/* A macro's permanent body and replacement tokens, in one block: the stored
** body (0-terminated), the tokens, then the spellings of the tokens that are
** not identifiers (identifiers keep their atom's). */
static void keepDefinition(MacroDef *m, const uint32_t *body, uint32_t n, const PPToken *toks, uint32_t nt) {
  size_t bodyBytes = ((size_t)(n + 1) * sizeof(uint32_t) + 7) & ~(size_t)7;
  size_t size = bodyBytes + (size_t)nt * sizeof(PPToken);
  for (uint32_t i = 0; i < nt; i++)
    if (toks[i].tk_atom == nullptr) size += toks[i].tk_len + 1;
  unsigned char *block = (unsigned char *)bodyAlloc(size);
  uint32_t *b = (uint32_t *)block;
  if (n > 0) memcpy(b, body, n * sizeof(uint32_t));
  b[n] = 0;
  PPToken *k = nt > 0 ? (PPToken *)(block + bodyBytes) : nullptr;
  char *text = (char *)(block + bodyBytes + (size_t)nt * sizeof(PPToken));
  for (uint32_t i = 0; i < nt; i++) {
    k[i] = toks[i];
    if (k[i].tk_atom != nullptr) continue;
    memcpy(text, toks[i].tk_text, toks[i].tk_len);
    text[toks[i].tk_len] = 0;
    k[i].tk_text = text;
    text += toks[i].tk_len + 1;
  }
  m->md_body = b;
  m->md_blockSize = (uint32_t)size;
  m->md_bodyLen = n;
  m->md_toks = k;
  m->md_ntoks = nt;
}

static void setTextBody(MacroDef *m, const char *text) {
  size_t len = strlen(text);
  uint32_t *b = (uint32_t *)scan_alloc((len + 1) * sizeof(uint32_t));
  for (size_t i = 0; i < len; i++) b[i] = (unsigned char)text[i];
  uint32_t n;
  PPToken *toks = scan_tokenizeText(text, len, &n);
  keepDefinition(m, b, (uint32_t)len, toks, n);
  free(b);
}

void init_predefined_macros(void) {
  gAtomInterrupt = scan_atom("__interrupt", 11);
  setTextBody(macro_insert("__STDC__"), "1");
  macro_insert("__LINE__")->md_nparams = MACRO_LINE;
  macro_insert("__FILE__")->md_nparams = MACRO_FILE;
  time_t now = time(nullptr);
  struct tm *tm = localtime(&now);
  static const char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[32];
  snprintf(text, sizeof text, "\"%s %2d %04d\"", kMonths[tm->tm_mon % 12], tm->tm_mday, tm->tm_year + 1900);
  setTextBody(macro_insert("__DATE__"), text);
  snprintf(text, sizeof text, "\"%02d:%02d:%02d\"", tm->tm_hour, tm->tm_min, tm->tm_sec);
  setTextBody(macro_insert("__TIME__"), text);
}

void macro_defineOption(const char *text) {
  const char *eq = strchr(text, '=');
  const char *name = eq != nullptr ? stringcache_prefix(text, (uint32_t)(eq - text)) : text;
  MacroDef *m = macro_insert(name);
  setTextBody(m, eq != nullptr ? eq + 1 : "1");
  scan_arenaReset();
}

void macro_undefineOption(const char *name) {
  if (!macro_remove(name)) alert_msg(177, name);
}

/* ---------------------------------------------------------------- #define */

struct CodeVec {
  uint32_t *v;
  uint32_t n;
  uint32_t cap;
};

static void cv_add(CodeVec *cv, uint32_t c) {
  if (cv->n == cv->cap) cv->v = (uint32_t *)scan_arenaGrow(cv->v, cv->n, &cv->cap, 64, sizeof(uint32_t));
  cv->v[cv->n++] = c;
}

static void cv_addText(CodeVec *cv, const char *s, uint32_t len) {
  for (uint32_t i = 0; i < len; i++) cv_add(cv, (unsigned char)s[i]);
}

/* The index of atom among the np parameter names, -1 when it is none. */
static int paramIndex(Atom *const *params, int np, const Atom *atom) {
  for (int i = 0; i < np; i++)
    if (params[i] == atom) return i;
  return -1;
}

static int isPunct(const PPToken *t, const char *s) {
  return t->tk_kind == TK_PUNCT && t->tk_len == strlen(s) && memcmp(t->tk_text, s, t->tk_len) == 0;
}

/* The stored body as text without its marks (for the overflow message). */
static const char *bodyText(const CodeVec *cv) {
  char *s = (char *)scan_arenaAlloc(cv->n + 1);
  uint32_t o = 0;
  for (uint32_t i = 0; i < cv->n; i++)
    if (cv->v[i] < 256) s[o++] = (char)cv->v[i];
  s[o] = 0;
  return s;
}

/* The character is given back first, so a newline that ended the line is
** not counted and the message names the directive's own line. */
static void syntaxError(int c) {
  unget_char(c);
  alert_msg(112);
  skip_line();
}

void define_macro(void) {
  uint32_t line = gLine;
  InputLevel *fl = scan_fileLevel();
  const char *file = fl != nullptr ? fl->il_name : "";
  int c = next_nonspace();
  if (scan_class[c] != CC_IDENT) {
    syntaxError(c);
    return;
  }
  /* The name's slot of the atom table is fetched while the rest of the
  ** line is read: a header of registers defines each name once, and the
  ** slot of a new name is rarely in the cache. */
  char nameText[260];
  uint32_t nameLen = scan_readWord(c, nameText);
  uint32_t nameHash = scan_atomPrefetch(nameText, nameLen);
  Atom *params[MACRO_MAX_PARAMS];
  int np = MACRO_OBJECT;
  CodeVec body = {};
  TokVec toks = {};
  PPToken t;
  int k;
  /* An object-like body of names and numbers alone (every line of a header
  ** of registers) is stored from the reader's tokens of the whole line, as
  ** the loop below would store it. */
  PPToken *plain;
  int nplain = scan_plainTokens(&plain);
  Atom *name = scan_atomHashed(nameText, nameLen, nameHash);
  if (nplain >= 0) {
    for (int i = 0; i < nplain; i++) {
      PPToken *p = &plain[i];
      int space = i > 0 && (p->tk_flags & TF_SPACE);
      if (space) cv_add(&body, ' ');
      p->tk_flags = space ? TF_SPACE : 0;
      if (p->tk_atom != nullptr && p->tk_atom == name) cv_add(&body, MARK_NOEXPAND);
      cv_addText(&body, p->tk_text, p->tk_len);
    }
    toks.v = plain;
    toks.n = toks.cap = (uint32_t)nplain;
    k = scan_token(&t);
  } else {
    c = get_char();
    if (c == '(') {
      np = 0;
      c = next_nonspace();
      if (c != ')') {
        for (;;) {
          if (scan_class[c] != CC_IDENT) {
            syntaxError(c);
            return;
          }
          if (np == MACRO_MAX_PARAMS) alert_fatal(148);
          params[np++] = read_identifier(c);
          c = next_nonspace();
          if (c == ')') break;
          if (c != ',') {
            syntaxError(c);
            return;
          }
          c = next_nonspace();
        }
      }
    } else {
      unget_char(c);
    }

    k = scan_token(&t);
    int dropSpace = 1;
    while (k != TK_NL && k != TK_EOF) {
      int space = (t.tk_flags & TF_SPACE) && !dropSpace;
      dropSpace = 0;
      if (body.n > MACRO_WORK_BUFFER) alert_msg(156, bodyText(&body));
      if (isPunct(&t, "##")) {
        cv_add(&body, MARK_PASTE);
        if (toks.n) toks.v[toks.n - 1].tk_flags |= TF_PASTE;
        k = scan_token(&t);
        if (k != TK_IDENT && k != TK_NUMBER) {
          int ch = (k == TK_NL || k == TK_EOF) ? '\n' : (unsigned char)t.tk_text[0];
          if (k == TK_NL) unget_char('\n');
          if (ch >= 32 && ch < 127) alert_msg(137, ch);
          else alert_msg(138, ch);
          if (k == TK_NL) get_char();
        }
        dropSpace = 1;
        continue;
      }
      /* In an object-like body too, "#" is the stringizing operator; with
      ** no parameter after it, expansion gives warning 172. */
      if (isPunct(&t, "#")) {
        if (space) cv_add(&body, ' ');
        cv_add(&body, MARK_STRINGIZE);
        PPToken hash = t;
        k = scan_token(&t);
        int pk = k == TK_IDENT ? paramIndex(params, np, t.tk_atom) : -1;
        if (pk >= 0) {
          cv_add(&body, MARK_PARAM + (uint32_t)pk);
          t.tk_flags = (uint8_t)((space ? TF_SPACE : 0) | TF_PARAM | TF_STRINGIZE);
          t.tk_param = (uint16_t)pk;
          tv_add(&toks, &t);
          k = scan_token(&t);
          continue;
        }
        hash.tk_flags = (uint8_t)((space ? TF_SPACE : 0) | TF_BADSTR);
        tv_add(&toks, &hash);
        dropSpace = 1;
        continue;
      }
      if (space) cv_add(&body, ' ');
      if ((k == TK_STRING || k == TK_CHAR) && (t.tk_flags & TF_UNTERMINATED)) alert_msg(113);
      t.tk_flags = space ? TF_SPACE : 0;
      if (k == TK_IDENT) {
        int pk = paramIndex(params, np, t.tk_atom);
        if (pk >= 0) {
          cv_add(&body, MARK_PARAM + (uint32_t)pk);
          t.tk_flags |= TF_PARAM;
          t.tk_param = (uint16_t)pk;
        } else {
          if (t.tk_atom == name) cv_add(&body, MARK_NOEXPAND);
          cv_addText(&body, t.tk_text, t.tk_len);
        }
      } else if (k == TK_OTHER && t.tk_text[0] == '\\') {
        /* Stored with the character after it, whatever that is. */
        int n = get_char();
        if (n != '\n' && n != 0) {
          char two[2] = {'\\', (char)n};
          t.tk_text = scan_arenaString(two, 2);
          t.tk_len = 2;
        } else {
          unget_char(n);
        }
        cv_addText(&body, t.tk_text, t.tk_len);
      } else {
        cv_addText(&body, t.tk_text, t.tk_len);
      }
      tv_add(&toks, &t);
      k = scan_token(&t);
    }
  }
  if (body.n > MACRO_WORK_BUFFER) alert_msg(156, bodyText(&body));
  /* Messages below belong to the directive's line. */
  if (k == TK_NL) unget_char('\n');

  MacroDef *m = name->at_macro;
  if (m != nullptr) {
    int differs = m->md_body == nullptr || m->md_bodyLen != body.n ||
                  (body.n && memcmp(m->md_body, body.v, body.n * sizeof(uint32_t)) != 0);
    if (differs) alert_msg(111, m->md_name, m->md_file, (int)m->md_line);
    freeBody(m);
  } else {
    m = newMacro(name);
    m->md_file = file;
    m->md_line = line;
  }
  m->md_nparams = np;
  keepDefinition(m, body.v, body.n, toks.v, toks.n);
  scan_htmlMacroRow(m);
  if (k == TK_NL) get_char();
}

void undef_directive(void) {
  int c = next_nonspace();
  if (scan_class[c] != CC_IDENT) {
    unget_char(c);
    alert_msg(114);
    return;
  }
  Atom *a = read_identifier(c);
  if (a->at_macro != nullptr) macro_remove(a->at_text);
}

/* ---------------------------------------------------------------- contexts */

static void pushContext(MacroDef *m, PPToken *toks, uint32_t n, int space, int barrier) {
  TokContext *c = gCtxFree;
  if (c != nullptr) gCtxFree = c->tc_prev;
  else c = (TokContext *)mem_alloc(sizeof *c);
  c->tc_toks = toks;
  c->tc_pos = 0;
  c->tc_count = n;
  c->tc_macro = m;
  c->tc_barrier = barrier;
  c->tc_space = space;
  c->tc_prev = gCtx;
  gCtx = c;
  gCtxDepth++;
  if (m != nullptr) m->md_active++;
  gBoundary = 1;
}

static void popContext(void) {
  TokContext *c = gCtx;
  gCtx = c->tc_prev;
  gCtxDepth--;
  if (c->tc_macro != nullptr) {
    c->tc_macro->md_active--;
    ZASSERT(c->tc_macro->md_active >= 0);
  }
  c->tc_prev = gCtxFree;
  gCtxFree = c;
  gBoundary = 1;
}

static int nextRaw(PPToken *t) {
  for (;;) {
    TokContext *c = gCtx;
    if (c == nullptr) {
      gLastFromCtx = 0;
      return scan_token(t);
    }
    if (c->tc_pos < c->tc_count) {
      *t = c->tc_toks[c->tc_pos];
      if (c->tc_pos++ == 0 && c->tc_space >= 0) t->tk_flags = (uint8_t)((t->tk_flags & ~TF_SPACE) | c->tc_space);
      gLastFromCtx = 1;
      return t->tk_kind;
    }
    if (c->tc_barrier) {
      t->tk_kind = TK_EOF;
      t->tk_text = "";
      t->tk_len = 0;
      t->tk_flags = 0;
      t->tk_atom = nullptr;
      gLastFromCtx = 1;
      return TK_EOF;
    }
    popContext();
  }
}

int macro_dropContexts(void) {
  int left = 0;
  while (gCtx != nullptr) {
    if (gCtx->tc_pos < gCtx->tc_count) left = 1;
    popContext();
  }
  gCarrySpace = 0;
  return left;
}

int macro_contextsEmpty(void) {
  for (TokContext *c = gCtx; c != nullptr; c = c->tc_prev)
    if (c->tc_pos < c->tc_count) return 0;
  return 1;
}

void macro_resetRun(void) {
  macro_dropContexts();
  for (MacroDef *m = gMacroList, *next; m != nullptr; m = next) {
    next = m->md_next;
    m->md_atom->at_macro = nullptr;
    freeBody(m);
    macroFree(m);
  }
  gMacroList = nullptr;
  gNoExpand = 0;
  gBoundary = 0;
  gLastFromCtx = 0;
}

const char *macro_currentName(void) {
  for (TokContext *c = gCtx; c != nullptr; c = c->tc_prev)
    if (c->tc_macro != nullptr) return c->tc_macro->md_name;
  return nullptr;
}

/* ---------------------------------------------------------------- expansion */

struct ArgSet {
  PPToken *raw;
  uint32_t nraw;
  uint32_t nargs;
  uint32_t start[MACRO_MAX_PARAMS + 1];
  uint32_t len[MACRO_MAX_PARAMS + 1];
  PPToken *exp[MACRO_MAX_PARAMS + 1];
  uint32_t nexp[MACRO_MAX_PARAMS + 1];
  uint8_t done[MACRO_MAX_PARAMS + 1];
};

static int peekParen(void) {
  for (;;) {
    TokContext *c = gCtx;
    if (c == nullptr) return scan_peekParen(gInDirective);
    if (c->tc_pos < c->tc_count) {
      if (isPunct(&c->tc_toks[c->tc_pos], "(")) {
        c->tc_pos++;
        return 1;
      }
      return 0;
    }
    if (c->tc_barrier) return 0;
    popContext();
  }
}

/* Collects the arguments after "(" up to the matching ")"; on a missing
** ")" error 116 is given and what was read is given back unexpanded. */
static int collectArgs(MacroDef *m, ArgSet *a, uint32_t callLine) {
  TokVec raw = {};
  a->nargs = 1;
  a->start[0] = 0;
  int depth = 0, space = 0;
  size_t chars = 0;
  gStopAtFileEnd++;
  for (;;) {
    PPToken t;
    int k = nextRaw(&t);
    if (k == TK_EOF) break;
    if (k == TK_NL) {
      if (gInDirective) {
        unget_char('\n');
        break;
      }
      space = 1;
      gMarkerRequested = 1;
      continue;
    }
    if (space) {
      t.tk_flags |= TF_SPACE;
      space = 0;
    }
    /* An argument may run from an expansion on into the text after it. */
    if (gBoundary) {
      t.tk_flags |= TF_SEAM;
      gBoundary = 0;
    }
    if (k == TK_IDENT && gLastFromCtx && t.tk_atom->at_macro != nullptr && t.tk_atom->at_macro->md_active)
      t.tk_flags |= TF_NOEXPAND;
    if (k == TK_PUNCT && t.tk_len == 1) {
      char ch = t.tk_text[0];
      if (ch == '(') {
        depth++;
      } else if (ch == ')') {
        if (depth == 0) {
          gStopAtFileEnd--;
          a->len[a->nargs - 1] = raw.n - a->start[a->nargs - 1];
          if (a->nargs == 1 && a->len[0] == 0 && m->md_nparams == 0) a->nargs = 0;
          a->raw = raw.v;
          a->nraw = raw.n;
          return 1;
        }
        depth--;
      } else if (ch == ',' && depth == 0) {
        a->len[a->nargs - 1] = raw.n - a->start[a->nargs - 1];
        if (a->nargs == MACRO_MAX_PARAMS) alert_fatal(151);
        tv_add(&raw, &t);
        a->start[a->nargs++] = raw.n;
        continue;
      }
    }
    chars += t.tk_len + 1;
    if (chars > MACRO_WORK_AREA) alert_msg(149);
    tv_add(&raw, &t);
  }
  gStopAtFileEnd--;
  alert_msg(116, (int)callLine);
  TokVec back = {};
  PPToken open = {};
  open.tk_kind = TK_PUNCT;
  open.tk_text = "(";
  open.tk_len = 1;
  tv_add(&back, &open);
  /* The tokens go back painted: rescanning them would collect every call
  ** nested inside again up to the same end, and each of those would give
  ** its own tail back, so nested unfinished calls cost work and memory
  ** growing with the nesting far beyond the output. */
  for (uint32_t i = 0; i < raw.n; i++) {
    PPToken t = raw.v[i];
    if (t.tk_kind == TK_IDENT) t.tk_flags |= TF_NOEXPAND;
    tv_add(&back, &t);
  }
  pushContext(nullptr, back.v, back.n, -1, 0);
  return 0;
}

/* Argument k fully macro-replaced on its own. */
static void expandArg(ArgSet *a, uint32_t k) {
  if (a->done[k]) return;
  a->done[k] = 1;
  int carry = gCarrySpace;
  gCarrySpace = 0;
  pushContext(nullptr, a->raw + a->start[k], a->len[k], -1, 1);
  TokVec out = {};
  PPToken t;
  while (macro_next(&t) != TK_EOF) tv_add(&out, &t);
  ZASSERT(gCtx != nullptr && gCtx->tc_barrier);
  popContext();
  gCarrySpace = carry;
  a->exp[k] = out.v;
  a->nexp[k] = out.n;
}

/* The spelling a "#" or __FILE__ builds. */
static Buf gStr;

static void sb_add(int c) { scan_bufPutc(&gStr, c); }

/* "#" applied to argument k: its spelling with a backslash before every
** double quote and backslash, splices left out. */
static PPToken stringize(const ArgSet *a, uint32_t k) {
  buf_clear(&gStr);
  sb_add('"');
  if (a != nullptr && k < a->nargs) {
    for (uint32_t j = 0; j < a->len[k]; j++) {
      const PPToken *t = &a->raw[a->start[k] + j];
      if (j > 0 && (t->tk_flags & TF_SPACE)) sb_add(' ');
      for (uint32_t i = 0; i < t->tk_len; i++) {
        char c = t->tk_text[i];
        /* A splice kept inside a literal is dropped here: escaped, it would
        ** leave a raw newline in the string.  The line it joined is gone
        ** from the output, so a marker puts the count right. */
        if (c == '\\' && i + 1 < t->tk_len && t->tk_text[i + 1] == '\n') {
          i++;
          gMarkerRequested = 1;
          continue;
        }
        if (c == '"' || c == '\\') sb_add('\\');
        sb_add(c);
      }
    }
  }
  sb_add('"');
  PPToken s = {};
  s.tk_kind = TK_STRING;
  s.tk_text = scan_arenaString(gStr.data, gStr.len);
  s.tk_len = (uint32_t)gStr.len;
  return s;
}

/* Replaces the last token of out by its paste with r. */
static void pasteInto(TokVec *out, PPToken r) {
  PPToken *l = &out->v[out->n - 1];
  uint8_t space = l->tk_flags & TF_SPACE;
  if (l->tk_kind == TK_PLACEMARKER) {
    r.tk_flags = (uint8_t)((r.tk_flags & ~TF_SPACE) | space | TF_SEAM);
    *l = r;
    return;
  }
  if (r.tk_kind == TK_PLACEMARKER) return;
  size_t len = (size_t)l->tk_len + r.tk_len;
  if (len > MACRO_PASTE_MAX) alert_msg(155, l->tk_text);
  char *joined = (char *)scan_arenaAlloc(len + 1);
  memcpy(joined, l->tk_text, l->tk_len);
  memcpy(joined + l->tk_len, r.tk_text, r.tk_len);
  joined[len] = 0;
  uint32_t n;
  PPToken *toks = scan_tokenizeText(joined, len, &n);
  if (n != 1) {
    int c = (unsigned char)r.tk_text[0];
    int accepted = n > 0 && (scan_class[c] == CC_IDENT || scan_class[c] == CC_DIGIT || (c && strchr("+-&|<>", c)));
    if (!accepted) {
      /* Both operands are kept as they were. */
      alert_msg(169, c);
      r.tk_flags = (uint8_t)((r.tk_flags & ~TF_SPACE) | TF_SEAM);
      tv_add(out, &r);
      return;
    }
  }
  out->n--;
  for (uint32_t i = 0; i < n; i++) {
    PPToken t = toks[i];
    t.tk_flags &= ~TF_NOEXPAND;
    if (i == 0) t.tk_flags = (uint8_t)((t.tk_flags & ~TF_SPACE) | space);
    t.tk_flags |= TF_SEAM;
    tv_add(out, &t);
  }
}

static void emit(TokVec *out, const PPToken *t, int paste) {
  if (paste && out->n > 0) pasteInto(out, *t);
  else tv_add(out, t);
}

static PPToken *substitute(MacroDef *m, ArgSet *a, uint32_t *count) {
  TokVec out = {};
  size_t size = m->md_bodyLen;
  uint32_t nargs = a != nullptr ? a->nargs : 0;
  /* Tokens of an argument or of a paste meet body tokens that were never
  ** next to them in the source: the first token after such a place is
  ** marked as a seam, so the output can keep the two apart. */
  int seam = 0;
  for (uint32_t i = 0; i < m->md_ntoks; i++) {
    const PPToken *bt = &m->md_toks[i];
    int pasteLeft = i > 0 && (m->md_toks[i - 1].tk_flags & TF_PASTE);
    uint8_t space = bt->tk_flags & TF_SPACE;
    uint32_t first = out.n;
    if (bt->tk_flags & TF_STRINGIZE) {
      PPToken s = stringize(a, bt->tk_param);
      s.tk_flags = space;
      size += s.tk_len;
      emit(&out, &s, pasteLeft);
    } else if (bt->tk_flags & TF_PARAM) {
      uint32_t k = bt->tk_param;
      seam = 1;
      if (pasteLeft || (bt->tk_flags & TF_PASTE)) {
        if (k < nargs && a->len[k] > 0) {
          for (uint32_t j = 0; j < a->len[k]; j++) {
            PPToken t = a->raw[a->start[k] + j];
            if (j == 0) t.tk_flags = (uint8_t)((t.tk_flags & ~TF_SPACE) | space | TF_SEAM);
            size += t.tk_len + 1;
            emit(&out, &t, j == 0 && pasteLeft);
          }
        } else {
          PPToken p = {};
          p.tk_kind = TK_PLACEMARKER;
          p.tk_text = "";
          p.tk_flags = space;
          emit(&out, &p, pasteLeft);
        }
      } else if (k < nargs) {
        expandArg(a, k);
        for (uint32_t j = 0; j < a->nexp[k]; j++) {
          PPToken t = a->exp[k][j];
          if (j == 0) t.tk_flags = (uint8_t)((t.tk_flags & ~TF_SPACE) | space | TF_SEAM);
          tv_add(&out, &t);
        }
      }
      /* The body token after the argument is a seam too. */
      continue;
    } else if (bt->tk_flags & TF_BADSTR) {
      alert_msg(172);
      PPToken h = *bt;
      h.tk_flags = space;
      emit(&out, &h, pasteLeft);
    } else {
      PPToken t = *bt;
      t.tk_flags = space;
      emit(&out, &t, pasteLeft);
    }
    if (pasteLeft) seam = 1;
    else if (seam && first < out.n) {
      out.v[first].tk_flags |= TF_SEAM;
      seam = 0;
    }
  }
  if (size > MACRO_EXPANSION_MAX) alert_msg(153, m->md_name);
  /* Placemarkers go; the token after a dropped one is a seam. */
  uint32_t o = 0;
  int dropped = 0;
  for (uint32_t i = 0; i < out.n; i++) {
    if (out.v[i].tk_kind == TK_PLACEMARKER) {
      dropped = 1;
      continue;
    }
    out.v[o] = out.v[i];
    if (dropped) out.v[o].tk_flags |= TF_SEAM;
    dropped = 0;
    o++;
  }
  *count = o;
  return out.v;
}

/* An object-like body with ## or a stray # needs substitute; any other is
** read straight from its stored tokens. */
static int bodyNeedsWork(const MacroDef *m) {
  for (uint32_t i = 0; i < m->md_ntoks; i++)
    if (m->md_toks[i].tk_flags & (TF_PASTE | TF_BADSTR)) return 1;
  return 0;
}

static PPToken *singleToken(int kind, const char *text, size_t len) {
  PPToken *t = (PPToken *)scan_arenaAlloc(sizeof(PPToken));
  memset(t, 0, sizeof *t);
  t->tk_kind = (uint8_t)kind;
  t->tk_text = scan_arenaString(text, len);
  t->tk_len = (uint32_t)len;
  return t;
}

int expand_macro(MacroDef *m, PPToken *name) {
  scan_htmlMacroRow(m);
  int space = name->tk_flags & TF_SPACE;
  if (gCtxDepth >= MACRO_MAX_DEPTH) {
    const char *starter = m->md_name;
    for (TokContext *c = gCtx; c != nullptr; c = c->tc_prev)
      if (c->tc_macro != nullptr) starter = c->tc_macro->md_name;
    alert_msg(115, m->md_name, starter);
    while (gCtx != nullptr && !gCtx->tc_barrier) popContext();
    name->tk_flags |= TF_NOEXPAND;
    return 0;
  }
  PPToken *toks;
  uint32_t n;
  switch (m->md_nparams) {
  case MACRO_LINE: {
    char num[16];
    int len = snprintf(num, sizeof num, "%u", gLine);
    toks = singleToken(TK_NUMBER, num, (size_t)len);
    n = 1;
    break;
  }
  case MACRO_FILE: {
    const char *f = scan_levelName(scan_fileLevel());
    buf_clear(&gStr);
    sb_add('"');
    /* Escaped as the line markers escape names: a control character
    ** written as it is would break the literal or the line count. */
    for (const unsigned char *p = (const unsigned char *)f; *p; p++) {
      if (*p < 32 || *p == 127) {
        char oct[8];
        snprintf(oct, sizeof oct, "\\%03o", *p);
        for (const char *o = oct; *o; o++) sb_add(*o);
        continue;
      }
      if (*p == '\\' || *p == '"') sb_add('\\');
      sb_add(*p);
    }
    sb_add('"');
    toks = singleToken(TK_STRING, gStr.data, gStr.len);
    n = 1;
    break;
  }
  case MACRO_OBJECT:
    if (!bodyNeedsWork(m)) {
      /* Read straight from the stored tokens. */
      pushContext(m, m->md_toks, m->md_ntoks, space, 0);
      if (m->md_ntoks == 0) gCarrySpace |= space;
      return 1;
    }
    toks = substitute(m, nullptr, &n);
    break;
  default: {
    uint32_t callLine = gLine;
    if (!peekParen()) return 0;
    ArgSet *a = (ArgSet *)scan_arenaAlloc(sizeof(ArgSet));
    memset(a, 0, sizeof *a);
    if (!collectArgs(m, a, callLine)) return 0;
    if ((int)a->nargs != m->md_nparams && !(cmode_get() & CMODE_QCL) && m->md_atom != gAtomInterrupt)
      alert_msg(171, m->md_name, (int)a->nargs, m->md_nparams);
    toks = substitute(m, a, &n);
    break;
  }
  }
  pushContext(m, toks, n, space, 0);
  if (n == 0) gCarrySpace |= space;
  return 1;
}

int macro_next(PPToken *t) {
  for (;;) {
    int k = nextRaw(t);
    if (gBoundary) {
      t->tk_flags |= TF_SEAM;
      gBoundary = 0;
    }
    if (gCarrySpace && k != TK_EOF) {
      t->tk_flags |= TF_SPACE;
      gCarrySpace = 0;
    }
    if (k != TK_IDENT || gNoExpand || (t->tk_flags & TF_NOEXPAND)) return k;
    MacroDef *m = t->tk_atom->at_macro;
    if (m == nullptr) return k;
    if (m->md_active) {
      t->tk_flags |= TF_NOEXPAND;
      return k;
    }
    if (!expand_macro(m, t)) return k;
  }
}
