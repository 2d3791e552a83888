// The preprocessor's directives, conditionals and include search.
#include "preq2.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "cmode.h"
#include "freecache.h"
#include "macro.h"
#include "ppexpr.h"
#include "preq1.h"
#include "preq3.h"
#include "preq6.h"
#include "stringcache.h"

int gInDirective;

#define COND_MAX 31              /* open conditionals */
#define WORK_BUFFER 32768        /* characters a directive collects */
#define INCLUDE_PATH_MAX 32766

/* Flag bits of an open conditional. */
enum { CF_OUTER_ACTIVE = 1, CF_ELSE_SEEN = 2, CF_TAKEN = 4 };

struct CondFrame {
  uint8_t cf_flags;
  uint32_t cf_line;
};

/* Entry 0 is the base: its flag is the active state. */
static CondFrame gCond[COND_MAX + 1] = {{1, 0}};
static int gCondTop;

int cond_active(void) { return gCond[0].cf_flags; }
int cond_depth(void) { return gCondTop; }
uint32_t cond_outermostLine(void) { return gCondTop > 0 ? gCond[1].cf_line : 0; }

static void setActive(int on) { gCond[0].cf_flags = (uint8_t)(on ? 1 : 0); }

void cond_resetRun(void) {
  gCondTop = 0;
  setActive(1);
  gInDirective = 0;
}

static void pushCond(uint8_t flags) {
  if (gCondTop == COND_MAX) alert_fatal(144);
  gCondTop++;
  gCond[gCondTop].cf_flags = flags;
  gCond[gCondTop].cf_line = gLine;
}

enum {
  D_UNKNOWN, D_IF, D_IFDEF, D_IFNDEF, D_ELIF, D_ELSE, D_ENDIF, D_FI, D_INCLUDE, D_DEFINE, D_UNDEF,
  D_UNDEFINE, D_LINE, D_PRAGMA, D_ASM, D_ENDASM, D_ASSERT, D_IDENT, D_INFO, D_ADVISORY, D_WARNING, D_ERROR
};

struct Directive {
  const char *dw_word;
  int dw_id;
};

/* By first letter; kFirstOf gives each letter's first row. */
static constexpr Directive kDirectives[] = {
    {"advisory", D_ADVISORY}, {"asm", D_ASM},       {"assert", D_ASSERT},   {"define", D_DEFINE},
    {"elif", D_ELIF},         {"else", D_ELSE},     {"endif", D_ENDIF},     {"endasm", D_ENDASM},
    {"error", D_ERROR},       {"fi", D_FI},         {"if", D_IF},           {"ifdef", D_IFDEF},
    {"ifndef", D_IFNDEF},     {"include", D_INCLUDE}, {"ident", D_IDENT},   {"info", D_INFO},
    {"line", D_LINE},         {"pragma", D_PRAGMA}, {"undef", D_UNDEF},     {"undefine", D_UNDEFINE},
    {"warning", D_WARNING},
};
enum { DIRECTIVES = sizeof kDirectives / sizeof kDirectives[0] };

struct FirstRows {
  uint8_t row[27];  /* 'a' to 'z', then the end */
};
static constexpr FirstRows buildFirstRows(void) {
  FirstRows f{};
  int r = 0;
  for (int c = 0; c < 26; c++) {
    f.row[c] = (uint8_t)r;
    while (r < DIRECTIVES && kDirectives[r].dw_word[0] == 'a' + c) r++;
  }
  f.row[26] = (uint8_t)r;
  return f;
}
static constexpr FirstRows kFirstOf = buildFirstRows();
static_assert(kFirstOf.row[26] == DIRECTIVES, "directive rows in first-letter order");

static int lookupDirective(const char *word) {
  if (word[0] < 'a' || word[0] > 'z') return D_UNKNOWN;
  int c = word[0] - 'a';
  for (int r = kFirstOf.row[c]; r < kFirstOf.row[c + 1]; r++) {
    const Directive &d = kDirectives[r];
    if (strcmp(d.dw_word, word) != 0) continue;
    /* The dialect forms exist only in their modes. */
    if (d.dw_id == D_FI && cmode_get() != CMODE_VORLINK) return D_UNKNOWN;
    if (d.dw_id == D_UNDEFINE && cmode_get() != CMODE_VORASM) return D_UNKNOWN;
    return d.dw_id;
  }
  return D_UNKNOWN;
}

/* The next non-blank character must end the line; anything else is
** dropped with warning 163.  Tokens left in expansion contexts count too. */
static void endOfDirective(void) {
  int left = macro_dropContexts();
  int c = next_nonspace();
  if (left || (c != '\n' && c != 0)) {
    unget_char(c);
    alert_msg(163);
    skip_line();
  }
}

static void dropLine(void) {
  macro_dropContexts();
  skip_line();
}

/* The rest of the line without macro expansion, leading blanks skipped and
** trailing ones dropped; the newline is left unread. */
static const char *collectRest(void) {
  scan_bufReset();
  int c = next_nonspace();
  while (c != '\n' && c != 0) {
    if (c == '"' || c == '\'') copy_literal(c);
    else scan_bufAdd(c);
    if (scan_bufLen() > WORK_BUFFER) alert_msg(156, scan_bufText());
    c = get_char();
  }
  unget_char(c);
  size_t n = scan_bufLen();
  const char *t = scan_bufText();
  while (n > 0 && scan_class[(unsigned char)t[n - 1]] == CC_SPACE) n--;
  return stringcache_prefix(t, (uint32_t)n);
}

/* #if, #elif and #assert argument: 1 true, 0 false, -1 empty. */
static int condition(void) {
  int c = next_nonspace();
  if (c == '\n' || c == 0) {
    unget_char(c);
    return -1;
  }
  unget_char(c);
  return eval_if_expression();
}

static void ifDirective(int id) {
  if (!cond_active()) {
    pushCond(0);
    dropLine();
    return;
  }
  pushCond(CF_OUTER_ACTIVE);
  int result;
  if (id == D_IF) {
    result = condition();
    if (result < 0) {
      alert_msg(108);
      dropLine();
      return;
    }
    if (gIfError) {
      setActive(1);
      gCond[gCondTop].cf_flags |= CF_TAKEN;
      endOfDirective();
      return;
    }
  } else {
    int c = next_nonspace();
    if (scan_class[c] != CC_IDENT) {
      unget_char(c);
      alert_msg(108);
      dropLine();
      return;
    }
    Atom *a = read_identifier(c);
    result = a->at_macro != nullptr;
    if (id == D_IFNDEF) result = !result;
  }
  setActive(result);
  if (result) gCond[gCondTop].cf_flags |= CF_TAKEN;
  endOfDirective();
}

/* The innermost open conditional that may still take #elif or #else, or
** null (after its message, with the line dropped) when there is none. */
static CondFrame *openFrame(const char *word) {
  if (gCondTop == 0) {
    alert_msg(102, word);
    dropLine();
    return nullptr;
  }
  CondFrame *f = &gCond[gCondTop];
  if (f->cf_flags & CF_ELSE_SEEN) {
    alert_msg(101, word);
    dropLine();
    return nullptr;
  }
  return f;
}

static void elifDirective(const char *word) {
  CondFrame *f = openFrame(word);
  if (!f) return;
  if ((f->cf_flags & CF_OUTER_ACTIVE) && !(f->cf_flags & CF_TAKEN)) {
    f->cf_line = gLine;
    int result = condition();
    if (result < 0) {
      alert_msg(108);
      setActive(0);
    } else {
      setActive(result);
      if (result) f->cf_flags |= CF_TAKEN;
    }
  } else {
    setActive(0);
  }
  dropLine();
}

static void elseDirective(const char *word) {
  CondFrame *f = openFrame(word);
  if (!f) return;
  f->cf_flags |= CF_ELSE_SEEN;
  if (f->cf_flags & CF_OUTER_ACTIVE) setActive(!cond_active() && !(f->cf_flags & CF_TAKEN));
  endOfDirective();
}

static void endifDirective(const char *word) {
  if (gCondTop == 0) {
    alert_msg(102, word);
    dropLine();
    return;
  }
  int was = cond_active();
  setActive(gCond[gCondTop].cf_flags & CF_OUTER_ACTIVE);
  if (!was && cond_active()) gMarkerRequested = 1;
  gCondTop--;
  endOfDirective();
}

/* The rest of the line with macros expanded, its tokens joined as
** collectRest would have seen them; the newline is left unread.  The reader
** uses the scan buffer while it expands, so the text is built once every
** token is read. */
static const char *collectExpanded(void) {
  PPToken *parts = nullptr;
  uint32_t n = 0, cap = 0;
  size_t chars = 0;
  PPToken t;
  int k;
  while ((k = macro_next(&t)) != TK_NL && k != TK_EOF) {
    if (n == cap) parts = (PPToken *)scan_arenaGrow(parts, n, &cap, 16, sizeof(PPToken));
    parts[n++] = t;
    chars += t.tk_len + 1;
    if (chars > WORK_BUFFER) alert_msg(156, t.tk_text);
  }
  if (k == TK_NL) unget_char('\n');
  scan_bufReset();
  for (uint32_t j = 0; j < n; j++) {
    if (j > 0 && (parts[j].tk_flags & TF_SPACE)) scan_bufAdd(' ');
    for (uint32_t i = 0; i < parts[j].tk_len; i++) scan_bufAdd(parts[j].tk_text[i]);
  }
  return stringcache_add(scan_bufText());
}

static void lineDirective(void) {
  /* The digit form is taken as written; any other operand is macro-expanded
  ** first (a line number or name given by a macro). */
  int first = next_nonspace();
  unget_char(first);
  const char *rest = first >= '0' && first <= '9' ? collectRest() : collectExpanded();
  const char *p = rest;
  /* A number past the 32-bit line counter would wrap (4294967296 read as
  ** 0): warning 2081, and the current line is kept. */
  uint64_t n = 0;
  int tooBig = 0;
  const char *digits = p;
  while (isdigit((unsigned char)*p)) {
    n = n * 10 + (uint64_t)(*p++ - '0');
    if (n > UINT32_MAX) tooBig = 1, n = UINT32_MAX;
  }
  if (tooBig) alert_msg(2081, stringcache_prefix(digits, (uint32_t)(p - digits)));
  while (scan_class[(unsigned char)*p] == CC_SPACE) p++;
  const char *name = p;
  size_t len = strlen(p);
  const char *last = strrchr(p, '"');
  if (*p == '"' && last != nullptr && last > p) {
    name = p + 1;
    len = (size_t)(last - p - 1);
  }
  if (len > 0) {
    InputLevel *fl = scan_fileLevel();
    if (fl != nullptr) fl->il_lineName = stringcache_prefix(name, (uint32_t)len);
  }
  /* The next line read gets the number given. */
  if (!tooBig) gLine = (uint32_t)n - 1;
  gMarkerRequested = 1;
  endOfDirective();
}

int control_line(int count) {
  gInDirective = 1;
  int c = next_nonspace();
  if (c == '\n' || c == 0) {
    gInDirective = 0;
    return count + 1;
  }
  char word[260];
  if (isdigit(c)) {
    unget_char(c);
    strcpy(word, "line");
  } else if (scan_class[c] == CC_IDENT) {
    scan_readWord(c, word);
  } else {
    unget_char(c);
    word[0] = 0;
  }
  if (cmode_get() == CMODE_VORLINK)
    for (char *p = word; *p; p++) *p = (char)tolower((unsigned char)*p);
  int id = lookupDirective(word);

  if (!cond_active()) {
    switch (id) {
    case D_IF:
    case D_IFDEF:
    case D_IFNDEF:
      pushCond(0);
      dropLine();
      break;
    case D_ELIF:
      elifDirective(word);
      break;
    case D_ELSE:
      elseDirective(word);
      break;
    case D_ENDIF:
    case D_FI:
      endifDirective(word);
      break;
    default:
      dropLine();
      break;
    }
    gInDirective = 0;
    return count + 1;
  }

  if ((id == D_ENDASM || id == D_PRAGMA || id == D_ASM || id == D_LINE) && !gPreq.depStyle && count > 0) {
    out_char('\n');
    count--;
  }
  int result = count + 1;
  switch (id) {
  case D_IF:
  case D_IFDEF:
  case D_IFNDEF:
    ifDirective(id);
    break;
  case D_ELIF:
    elifDirective(word);
    break;
  case D_ELSE:
    elseDirective(word);
    break;
  case D_ENDIF:
  case D_FI:
    endifDirective(word);
    break;
  case D_INCLUDE:
    include_directive();
    result = count;
    break;
  case D_DEFINE:
    define_macro();
    break;
  case D_UNDEF:
  case D_UNDEFINE:
    undef_directive();
    endOfDirective();
    break;
  case D_PRAGMA:
    if (gPreq.depStyle) {
      result = 0;
      break;
    }
    out_pending((uint32_t)count);
    out_str("#pragma ");
    result = 0;
    break;
  case D_ASM:
    if (gAsmBlock) alert_msg(106);
    /* Lines consumed before the block are written, so line numbers stay right. */
    if (!gPreq.depStyle) out_pending((uint32_t)count);
    dropLine();
    if (!gPreq.depStyle) out_str("#asm\n");
    gAsmBlock = 1;
    scan_setAsmBlock(1);
    result = 0;
    break;
  case D_ENDASM: {
    if (!gAsmBlock) alert_msg(105);
    gAsmBlock = 0;
    scan_setAsmBlock(0);
    if (!gPreq.depStyle) {
      out_str("#endasm ");
      out_pending((uint32_t)count);
    }
    for (;;) {
      c = get_char();
      if (c == '\n' || c == 0) break;
      if (!gPreq.depStyle) out_char(c);
    }
    unget_char(c);
    result = 0;
    break;
  }
  case D_LINE:
    lineDirective();
    break;
  case D_ERROR:
    alert_msg(103, collectRest());
    endOfDirective();
    break;
  case D_WARNING:
    alert_msg(162, collectRest());
    endOfDirective();
    break;
  case D_INFO:
    alert_msg(1446, collectRest());
    endOfDirective();
    break;
  case D_ADVISORY:
    alert_msg(1445, collectRest());
    endOfDirective();
    break;
  case D_ASSERT: {
    int r = condition();
    if (r == 0) alert_msg(104);
    endOfDirective();
    break;
  }
  case D_IDENT:
    endOfDirective();
    break;
  default:
    alert_msg(107, word);
    endOfDirective();
    break;
  }
  gInDirective = 0;
  return result;
}

/* ---------------------------------------------------------------- #include */

void include_directive(void) {
  int c = next_nonspace();
  int quoted;
  scan_bufReset();
  if (c == '"' || c == '<') {
    int close = c == '<' ? '>' : '"';
    quoted = c == '"';
    scan_setLiteral(1);
    for (;;) {
      c = get_char();
      if (c == close) break;
      if (c == '\n' || c == 0) {
        scan_setLiteral(0);
        unget_char(c);
        alert_msg(109);
        dropLine();
        return;
      }
      scan_bufAdd(c);
      if (scan_bufLen() > WORK_BUFFER) alert_msg(156, scan_bufText());
    }
    scan_setLiteral(0);
  } else {
    /* The name may come from a macro. */
    /* The reader uses the scan buffer while it expands, so the name is
    ** built from the tokens once they are all read. */
    unget_char(c);
    PPToken t;
    int k = macro_next(&t);
    if (k == TK_STRING && t.tk_len >= 2 && t.tk_text[t.tk_len - 1] == '"') {
      quoted = 1;
      scan_bufReset();
      for (uint32_t i = 1; i + 1 < t.tk_len; i++) scan_bufAdd(t.tk_text[i]);
    } else if (k == TK_PUNCT && t.tk_len == 1 && t.tk_text[0] == '<') {
      quoted = 0;
      PPToken *parts = nullptr;
      uint32_t n = 0, cap = 0;
      size_t chars = 0;
      for (;;) {
        k = macro_next(&t);
        if (k == TK_NL || k == TK_EOF) {
          if (k == TK_NL) unget_char('\n');
          alert_msg(109);
          dropLine();
          return;
        }
        if (k == TK_PUNCT && t.tk_len == 1 && t.tk_text[0] == '>') break;
        if (n == cap) parts = (PPToken *)scan_arenaGrow(parts, n, &cap, 16, sizeof(PPToken));
        parts[n++] = t;
        chars += t.tk_len + 1;
        if (chars > WORK_BUFFER) alert_msg(156, t.tk_text);
      }
      scan_bufReset();
      for (uint32_t j = 0; j < n; j++) {
        if (j > 0 && (parts[j].tk_flags & TF_SPACE)) scan_bufAdd(' ');
        for (uint32_t i = 0; i < parts[j].tk_len; i++) scan_bufAdd(parts[j].tk_text[i]);
      }
    } else {
      if (k == TK_NL) unget_char('\n');
      alert_msg(109);
      dropLine();
      return;
    }
    /* Tokens after the name that came from the same macro are not part of the line. */
    if (macro_dropContexts()) alert_msg(163);
  }
  const char *name = stringcache_add(scan_bufText());
  if ((cmode_get() & CMODE_QCL) && strpbrk(name, "\\/") != nullptr) alert_msg(1427);
  gInDirective = 0;
  if (open_include(name, quoted)) return;
  if (strchr(name, '\\') != nullptr && open_include(stringcache_translate(name, "\\", "/"), quoted)) return;
  alert_fatal(141, "include", name);
}

static const char *candidate(const char *dir, const char *name) {
  if (name[0] == '/' || dir == nullptr) return name;
  size_t dl = strlen(dir);
  if (dl == 0) return name;
  return stringcache_printf("%s%s%s", dir, dir[dl - 1] == '/' ? "" : "/", name);
}

static int tryCandidate(const char *path) {
  if (strlen(path) > INCLUDE_PATH_MAX) alert_msg(146);
  if (gPreq.depStyle && files_isIncluded(path)) return 1;
  return files_openSource(path);
}

/* A header that includes itself without a guard would nest until memory
** runs out; nesting stops here instead. */
#define INCLUDE_DEPTH_MAX 200

static void checkDepth(void) {
  int depth = 0;
  for (InputLevel *l = gInput; l != nullptr; l = l->il_prev)
    if (l->il_kind == IL_FILE) depth++;
  if (depth > INCLUDE_DEPTH_MAX) alert_fatal(2080, INCLUDE_DEPTH_MAX);
}

int open_include(const char *name, int quoted) {
  checkDepth();
  /* When no candidate is tried (no -I for a <name>), fatal 141 must not
  ** show the error of some earlier call. */
  errno = ENOENT;
  if (quoted) {
    const char *first = name;
    if (name[0] != '/') {
      InputLevel *fl = scan_fileLevel();
      const char *inc = fl != nullptr ? fl->il_name : "";
      const char *slash = strrchr(inc, '/');
      if (slash != nullptr) first = stringcache_printf("%.*s%s", (int)(slash - inc + 1), inc, name);
    }
    if (tryCandidate(first)) return 1;
  }
  for (uint32_t i = 0; i < gPreq.includeCount; i++)
    if (tryCandidate(candidate(gPreq.includeDirs[i], name))) return 1;
  return 0;
}

/* ---------------------------------------------------------------- Vorasm */

void vorasm_conditional(void) {
  char raw[8];
  size_t n = 0;
  int c = get_char();
  if (scan_class[c] != CC_IDENT) {
    unget_char(c);
    return;
  }
  /* The word is kept as read so that it can be given back untouched; a
  ** word longer than "ifndef" is given back as soon as that is known. */
  while (scan_class[c] == CC_IDENT || scan_class[c] == CC_DIGIT) {
    if (n == sizeof raw - 1) break;
    raw[n++] = (char)c;
    c = get_char();
  }
  raw[n] = 0;
  int isIfdef = strcasecmp(raw, "ifdef") == 0, isIfndef = strcasecmp(raw, "ifndef") == 0;
  if ((!isIfdef && !isIfndef) || scan_class[c] != CC_SPACE) {
    unget_char(c);
    while (n > 0) unget_char((unsigned char)raw[--n]);
    return;
  }
  int ws = c;
  c = next_nonspace();
  if (scan_class[c] != CC_IDENT) {
    unget_char(c);
    unget_char(ws);
    while (n > 0) unget_char((unsigned char)raw[--n]);
    return;
  }
  Atom *a = read_identifier(c);
  int value = (a->at_macro != nullptr) == isIfdef;
  const char *text = value ? "if 1" : "if 0";
  for (size_t i = strlen(text); i > 0; i--) unget_char((unsigned char)text[i - 1]);
}
