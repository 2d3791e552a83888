// macro: definitions, bodies and expansions (see macro.h).
#include "macro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "astarget.h"
#include "buffer.h"
#include "freecache.h"
#include "lexutil.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"

// Captures macro and repeat bodies as text and plays them back to the scanner. During capture the
// name table in gMacro turns parameter and LOCAL names into two-byte markers, 0x7F and an index.
// startExpansion pushes the body as input along with a frame of argument and LOCAL texts, and
// macro_pushArg supplies the text for an index. macro_endExpansion pops the frame and starts the
// next round of a REPT, IRP or IRPC. The name table serves one capture at a time, while the frames
// form a stack for nested expansions.
MacroState gMacro;

/* Set when scan_macroArg has consumed the end of the call line. */
static int gArgLineEnded;

void macro_reset(void) {
  for (uint32_t i = 0; i < gMacro.depth; i++) {
    vec_destroy(gMacro.frames[i].mf_args);
    vec_destroy(gMacro.frames[i].mf_locals);
  }
  gMacro = MacroState{};
  gArgLineEnded = 0;
}

static int isBlank(int c) { return c == ' ' || c == '\t' || c == '\f' || c == '\b' || c == '\r'; }
static int isWordStart(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '?' || c == '$';
}
static int isWordChar(int c) { return isWordStart(c) || (c >= '0' && c <= '9') || c == '@'; }

/* The keyword token of a word, or -1; the scanner's value and family are
** left as they were, since the word is only being classified. */
static int keywordOf(const char *w) { return w[0] == '_' ? -1 : kw_classify(w); }

/* Reads a word whose first character c is consumed; the text in out. */
static void readWord(int c, Buf *out) {
  buf_clear(out);
  buf_putc(out, c);
  while (isWordChar(scan_peekc())) buf_putc(out, scan_getc());
}

/* Index of a parameter (1, 2, ...) or LOCAL name (128 + 1, ...); 0 none. */
static int nameIndex(const char *name) {
  // The cache gives equal texts the same pointer, so pointers are compared. The first match wins:
  // a parameter named twice is found at its earlier index.
  const char *n = stringcache_add(name);
  for (uint32_t i = 0; i < gMacro.nnames; i++)
    if (gMacro.names[i] == n) return gMacro.index[i];
  return 0;
}

/* Markers hold 7 bits of index: a 128th parameter or LOCAL name is dropped. */
static void addName(const char *name, int local) {
  // Parameters take 1 to 127 and LOCAL names 129 to 255, so bit 128 tells them apart: the third
  // LOCAL name gets 131. No index is 0, which would end the body's text early.
  uint32_t &count = local ? gMacro.nlocals : gMacro.nparams;
  if (count >= 127 || gMacro.nnames >= 254) return;
  count++;
  gMacro.names[gMacro.nnames] = stringcache_add(name);
  gMacro.index[gMacro.nnames++] = (uint8_t)(local ? 128 + count : count);
}

static void beginNames(void) {
  gMacro.nnames = 0;
  gMacro.nparams = 0;
  gMacro.nlocals = 0;
}

/* The parameter list: names separated by commas up to the end of the line,
** a comment or ')'; one name for IRP and IRPC.  Anything else is fatal 427. */
static void readParams(int one) {
  Buf w = BUF_INIT;
  for (;;) {
    while (isBlank(scan_peekc())) scan_getc();
    int c = scan_peekc();
    if (c == 0 || c == ';' || c == ')') break;
    scan_getc();
    if (!isWordStart(c)) alert_fatal(427);
    readWord(c, &w);
    if (keywordOf(w.data) >= 0) alert_fatal(427);
    addName(w.data, 0);
    while (isBlank(scan_peekc())) scan_getc();
    if (scan_peekc() != ',') break;
    scan_getc();
    // For IRP and IRPC the comma is already consumed here, so scan_macroArg starts at the first
    // value.
    if (one) break;
  }
  buf_free(&w);
}

/* The names of a LOCAL directive in a body, to the end of its line. */
static void readLocalNames(void) {
  Buf w = BUF_INIT;
  for (;;) {
    while (isBlank(scan_peekc())) scan_getc();
    int c = scan_peekc();
    if (c == 0 || c == ';') break;
    scan_getc();
    if (c == ',') continue;
    if (!isWordStart(c)) {
      alert_msg(797);
      continue;
    }
    readWord(c, &w);
    int at = nameIndex(w.data);
    if (at != 0 && !(at & 128)) alert_msg(798);
    if (!(at & 128)) addName(w.data, 1);
  }
  buf_free(&w);
}

static void trimLine(Buf *b, size_t start) {
  while (b->len > start && isBlank((unsigned char)b->data[b->len - 1])) b->len--;
  if (b->data != nullptr) b->data[b->len] = 0;
}

/* Captures a body from the next line to the matching ENDM and stores it in
** m with its parameter and LOCAL counts.  The buffer grows geometrically,
** so a long body costs linear copying. */
static void captureBody(MacroDef *m) {
  scan_skipLine();
  Buf body = BUF_INIT, w = BUF_INIT;
  buf_reserve(&body, 256);
  int depth = 1, atMax = 0, ended = 0;
  while (!ended) {
    int c = scan_getc();
    if (c == -1) {
      alert_msg(791);
      break;
    }
    size_t start = body.len;
    // After PSECT on the same line the word LOCAL is plain text, not the directive.
    int psectLine = 0;
    for (; c != 0 && c != -1; c = scan_getc()) {
      if (isWordStart(c)) {
        readWord(c, &w);
        int t = keywordOf(w.data);
        if (t == TK_MACRO || t == TK_REPT || t == TK_IRP || t == TK_IRPC) {
          // Inner definitions keep their own ENDM as text; only the one that brings depth to 0
          // ends this body.
          depth++;
        } else if (t == TK_ENDM && --depth == 0) {
          scan_skipLine();
          ended = 1;
          break;
        } else if (t == TK_PSECT) {
          psectLine = 1;
        } else if (t == TK_LOCAL && !psectLine) {
          readLocalNames();
          scan_skipLine();
          break;
        }
        int at = nameIndex(w.data);
        if (at != 0) {
          // With parameters A and B, the word B becomes 0x7F 0x02.
          buf_putc(&body, 0x7F);
          buf_putc(&body, at);
        } else {
          buf_append(&body, w.data, w.len);
        }
      } else if (c >= '0' && c <= '9') {
        // A number takes its letters along, so that the H of 10H is not replaced by a parameter H.
        buf_putc(&body, c);
        while (isWordChar(scan_peekc())) buf_putc(&body, scan_getc());
      } else if (c == ';') {
        if (scan_peekc() == ';') {
          scan_skipLine();
          break;
        }
        // Comments and strings are copied without replacing names. The end of the line is only
        // peeked at, so that the outer loop still reads it.
        buf_putc(&body, c);
        while (scan_peekc() != 0) buf_putc(&body, scan_getc());
      } else if (c == '"') {
        buf_putc(&body, c);
        for (int p = scan_peekc(); p != 0; p = scan_peekc()) {
          scan_getc();
          buf_putc(&body, p);
          if (p == '\\' && scan_peekc() == '"') {
            buf_putc(&body, scan_getc());
            continue;
          }
          if (p == '"') break;
        }
      } else if (depth == 1 && c == '&') {
        // A lone & only separates names and is dropped: L&X with parameter X gives L and a marker.
        // && leaves one &. In an inner definition they stay for its own capture.
        if (scan_peekc() == '&') buf_putc(&body, scan_getc());
      } else if (depth == 1 && c == '@') {
        // @0 is the first argument, index 1; a body that uses @2 thus takes at least three
        // arguments even without named parameters.
        int d = scan_peekc();
        if (d >= '0' && d <= '9') {
          scan_getc();
          buf_putc(&body, 0x7F);
          buf_putc(&body, d - '0' + 1);
          if (d - '0' + 1 > atMax) atMax = d - '0' + 1;
        }
      } else {
        buf_putc(&body, c);
      }
    }
    if (c == -1) {
      alert_msg(791);
      ended = 1;
    }
    trimLine(&body, start);
    if (!ended || body.len > start) buf_putc(&body, '\n');
  }
  const char *text = stringcache_add(buf_cstr(&body));
  buf_free(&body);
  buf_free(&w);
  uint32_t nparams = gMacro.nparams > (uint32_t)atMax ? gMacro.nparams : (uint32_t)atMax;
  // Interned bodies compare by pointer, so defining a macro again with the same text gives no
  // message.
  if (m->m_body != nullptr && m->m_body != text && m->m_sym != nullptr) alert_msg(1260, m->m_sym->s_name);
  m->m_body = text;
  m->m_nparams = (uint16_t)nparams;
  m->m_nlocals = (uint16_t)gMacro.nlocals;
  gMacro.nnames = 0;
}

/* Ends a definition: the directive's statement ends with the line. */
static void endDefinition(TokenValue saved) {
  gLex.yylval = saved;
  scan_pushToken(T_EOL);
}

void macro_defineNamed(AsmSymbol *s) {
  TokenValue saved = gLex.yylval;
  // A second definition reuses the block, whose old body captureBody compares with the new one.
  if (s->s_macro == nullptr) s->s_macro = (MacroDef *)mem_alloc(sizeof(MacroDef));
  MacroDef *m = s->s_macro;
  m->m_flags = MF_NAMED;
  m->m_sym = s;
  s->s_flags = (s->s_flags & ~(uint64_t)SF_UNDEFINED) | SF_MACRO;
  beginNames();
  readParams(0);
  captureBody(m);
  endDefinition(saved);
}

const char *scan_macroArg(void) {
  // The flag is raised along with the last argument's text, so the next call returns null and
  // leaves the following line alone. Null also stands for an empty argument.
  if (gArgLineEnded) return nullptr;
  Buf a = BUF_INIT;
  int c = scan_getc();
  while (isBlank(c)) c = scan_getc();
  int any = 0;
  for (;; c = scan_getc()) {
    if (c == 0 || c == -1) {
      gArgLineEnded = 1;
      break;
    }
    if (c == ',') break;
    if (c == ';') {
      scan_skipLine();
      gArgLineEnded = 1;
      break;
    }
    if (c == '!') {
      c = scan_getc();
      if (c == 0 || c == -1) {
        gArgLineEnded = 1;
        break;
      }
      buf_putc(&a, c);
      any = 1;
      continue;
    }
    // The outer brackets are dropped, inner ones are kept, and commas inside do not split:
    // <a,<b,c>> gives a,<b,c>.
    if (c == '<') {
      int nest = 1;
      any = 1;
      for (;;) {
        c = scan_getc();
        if (c == 0 || c == -1) {
          alert_msg(793);
          gArgLineEnded = 1;
          break;
        }
        if (c == '!') {
          c = scan_getc();
          if (c == 0 || c == -1) {
            alert_msg(793);
            gArgLineEnded = 1;
            break;
          }
        } else if (c == '<') {
          nest++;
        } else if (c == '>' && --nest == 0) {
          break;
        }
        buf_putc(&a, c);
      }
      if (gArgLineEnded) break;
      continue;
    }
    buf_putc(&a, c);
    any = 1;
  }
  const char *text = any && a.len > 0 ? stringcache_add(buf_cstr(&a)) : nullptr;
  buf_free(&a);
  return text;
}

/* Pushes a frame and the body; the arguments are given. */
static void startExpansion(MacroDef *m, Vector *args) {
  if (gMacro.depth >= MACRO_DEPTH) alert_fatal(831);
  gMacro.current = m;
  Vector *locals = vec_new();
  for (uint32_t i = 0; i < m->m_nlocals; i++) {
    char name[16];
    snprintf(name, sizeof name, "??%04u", gMacro.localCounter++);
    vec_add(locals, (void *)stringcache_add(name));
  }
  if (m->m_flags & MF_IRP) {
    vec_add(args, vec_elementAt(m->m_values, m->m_count));
  } else if (m->m_flags & MF_IRPC) {
    char one[2] = {m->m_chars[m->m_count], 0};
    vec_add(args, (void *)stringcache_add(one));
  }
  // The frame takes over both vectors and must be in place before the scanner meets a marker in
  // the body.
  MacroFrame &f = gMacro.frames[gMacro.depth++];
  f.mf_macro = m;
  f.mf_args = args;
  f.mf_locals = locals;
  scan_pushText(m->m_body, MF_NAMED);
}

void macro_expand(MacroDef *m) {
  if (gMacro.depth >= MACRO_DEPTH) alert_fatal(831);
  Vector *args = vec_new();
  gArgLineEnded = 0;
  // Missing arguments become empty strings; those beyond m_nparams are skipped with the rest of
  // the line.
  for (uint32_t i = 0; i < m->m_nparams; i++) {
    const char *a = scan_macroArg();
    vec_add(args, (void *)(a != nullptr ? a : ""));
  }
  // Skipping after the line's end has been read would lose the next line.
  if (!gArgLineEnded) scan_skipLine();
  gArgLineEnded = 0;
  startExpansion(m, args);
}

static void freeRepeat(MacroDef *m) {
  if (m->m_values != nullptr) vec_destroy(m->m_values);
  free(m);
}

void macro_endExpansion(void) {
  if (gMacro.depth == 0) return;
  // A copy, since the next round's startExpansion fills the same slot.
  MacroFrame f = gMacro.frames[--gMacro.depth];
  vec_destroy(f.mf_args);
  vec_destroy(f.mf_locals);
  gMacro.current = nullptr;
  MacroDef *m = f.mf_macro;
  if (!(m->m_flags & MF_REPEAT)) return;
  // m_count is a position for IRP and IRPC but the rounds left for REPT: from 3 it drops to 2 and
  // 1, which run again, and 0 stops, three rounds in all.
  int more;
  if (m->m_flags & MF_IRP)
    more = ++m->m_count < vec_size(m->m_values);
  else if (m->m_flags & MF_IRPC)
    more = m->m_chars[++m->m_count] != 0;
  else
    more = --m->m_count > 0;
  if (more)
    startExpansion(m, vec_new());
  else
    freeRepeat(m);
}

void macro_pushArg(int index) {
  if (gMacro.depth == 0) return;
  MacroFrame &f = gMacro.frames[gMacro.depth - 1];
  Vector *from = (index & 128) ? f.mf_locals : f.mf_args;
  uint32_t at = (uint32_t)(index & 127);
  // Index 130 is the second LOCAL text, element 1; an index without a text adds nothing.
  if (at == 0 || at > vec_size(from)) return;
  const char *text = (const char *)vec_elementAt(from, at - 1);
  if (text[0] != 0) scan_pushText(text, 0);
}

static MacroDef *newRepeat(uint32_t flags) {
  MacroDef *m = (MacroDef *)mem_alloc(sizeof(MacroDef));
  m->m_flags = flags;
  beginNames();
  return m;
}

void macro_rept(int64_t count, int valid) {
  TokenValue saved = gLex.yylval;
  if (!valid || count < 0) {
    alert_msg(799);
    count = 1;
  }
  MacroDef *m = newRepeat(MF_REPEAT);
  m->m_count = (uint32_t)count;
  // The body is read even for a count of 0, so that its lines are not assembled.
  captureBody(m);
  if (m->m_count > 0)
    startExpansion(m, vec_new());
  else
    freeRepeat(m);
  endDefinition(saved);
}

void macro_irp(void) {
  TokenValue saved = gLex.yylval;
  MacroDef *m = newRepeat(MF_REPEAT | MF_IRP);
  readParams(1);
  m->m_values = vec_new();
  gArgLineEnded = 0;
  // The list ends with the line or at the first empty value. IRP X,1,2 runs the body with X as 1,
  // then as 2.
  for (const char *a; (a = scan_macroArg()) != nullptr;)
    if (a[0] != ';') vec_add(m->m_values, (void *)lexutil_trimIntern(a));
  // The parameter stays visible to the body; the line's rest is skipped there.
  if (gArgLineEnded) gLex.remaining = 0;
  gArgLineEnded = 0;
  m->m_nparams = 1;
  captureBody(m);
  m->m_nparams = 0;  // its one argument is the current value, not read at a call
  if (vec_size(m->m_values) > 0)
    startExpansion(m, vec_new());
  else
    freeRepeat(m);
  endDefinition(saved);
}

void macro_irpc(void) {
  TokenValue saved = gLex.yylval;
  MacroDef *m = newRepeat(MF_REPEAT | MF_IRPC);
  readParams(1);
  gArgLineEnded = 0;
  const char *a = scan_macroArg();
  // captureBody starts by skipping the rest of the line. If that has been read already, nothing
  // may be left to skip, or the body's first line would be lost.
  if (gArgLineEnded) gLex.remaining = 0;
  gArgLineEnded = 0;
  // Each character gives one round: abc runs the body with a, b and c, and an empty text not at
  // all.
  m->m_chars = a != nullptr ? lexutil_trimIntern(a) : "";
  captureBody(m);
  m->m_nparams = 0;
  if (m->m_chars[0] != 0)
    startExpansion(m, vec_new());
  else
    freeRepeat(m);
  endDefinition(saved);
}
