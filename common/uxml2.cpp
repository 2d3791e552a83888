#include "uxml2.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "freecache.h"
#include "vector.h"

/* ---------------------------------------------------------------- model */

static char *uxml_dup(const char *s) {
  if (s == nullptr) s = "";
  size_t n = strlen(s);
  char *p = (char *)mem_alloc(mem_addSize(n, 1));
  memcpy(p, s, n);
  return p;
}

UxmlElement *uxml_new(const char *name) {
  UxmlElement *e = (UxmlElement *)mem_alloc(sizeof(UxmlElement));
  e->name = uxml_dup(name);
  e->text = uxml_dup("");
  e->children = vec_new_func(__FILE__, __LINE__);
  e->attributes = vec_new_func(__FILE__, __LINE__);
  return e;
}

const char *uxml_name(const UxmlElement *e) { return e->name; }
const char *uxml_text(const UxmlElement *e) { return e->text; }

/* The copy is made before the old string is freed, so s may point into it. */
static void uxml_replace(char **slot, const char *s) {
  char *old = *slot;
  *slot = uxml_dup(s);
  free(old);
}

void uxml_setName(UxmlElement *e, const char *name) { uxml_replace(&e->name, name); }
void uxml_setText(UxmlElement *e, const char *text) { uxml_replace(&e->text, text); }

static Vector *uxml_copyMembers(const Vector *v) {
  Vector *r = vec_new_func(__FILE__, __LINE__);
  vec_addAll(r, v);
  return r;
}

Vector *uxml_children(const UxmlElement *e) { return uxml_copyMembers(e->children); }
Vector *uxml_attributes(const UxmlElement *e) { return uxml_copyMembers(e->attributes); }

static void uxml_replaceMembers(Vector *members, const Vector *v) {
  vec_removeAll(members);
  if (v != nullptr) vec_addAll(members, v);
}

void uxml_setChildren(UxmlElement *e, const Vector *children) { uxml_replaceMembers(e->children, children); }
void uxml_setAttributes(UxmlElement *e, const Vector *attributes) { uxml_replaceMembers(e->attributes, attributes); }

void uxml_addChild(UxmlElement *e, UxmlElement *child) { vec_add(e->children, child); }
void uxml_addAttribute(UxmlElement *e, UxmlAttribute *attr) { vec_add(e->attributes, attr); }
void uxml_removeChild(UxmlElement *e, UxmlElement *child) { vec_remove(e->children, child); }
void uxml_removeAttribute(UxmlElement *e, UxmlAttribute *attr) { vec_remove(e->attributes, attr); }

UxmlAttribute *uxml_findAttribute(const UxmlElement *e, const char *name) {
  for (uint32_t i = 0; i < vec_size(e->attributes); i++) {
    UxmlAttribute *a = (UxmlAttribute *)vec_elementAt(e->attributes, i);
    if (strcmp(a->name, name) == 0) return a;
  }
  return nullptr;
}

UxmlAttribute *uxml_newAttribute(const char *name) {
  UxmlAttribute *a = (UxmlAttribute *)mem_alloc(sizeof(UxmlAttribute));
  a->name = uxml_dup(name);
  a->value = uxml_dup("");
  return a;
}

const char *uxml_attrName(const UxmlAttribute *a) { return a->name; }
const char *uxml_attrValue(const UxmlAttribute *a) { return a->value; }

void uxml_setAttrName(UxmlAttribute *a, const char *name) { uxml_replace(&a->name, name); }
void uxml_setAttrValue(UxmlAttribute *a, const char *value) { uxml_replace(&a->value, value); }

void uxml_freeAttribute(UxmlAttribute *a) {
  if (a == nullptr) return;
  free(a->name);
  free(a->value);
  free(a);
}

void uxml_freeElement(UxmlElement *e) {
  if (e == nullptr) return;
  free(e->name);
  free(e->text);
  vec_destroy(e->children);
  vec_destroy(e->attributes);
  free(e);
}

/* An explicit stack: a tree may be nested far deeper than the C stack allows. */
void uxml_freeTree(UxmlElement *e) {
  if (e == nullptr) return;
  Vector *pending = vec_new_func(__FILE__, __LINE__);
  vec_add(pending, e);
  while (vec_size(pending) > 0) {
    UxmlElement *x = (UxmlElement *)vec_pop(pending);
    for (uint32_t i = 0; i < vec_size(x->attributes); i++)
      uxml_freeAttribute((UxmlAttribute *)vec_elementAt(x->attributes, i));
    for (uint32_t i = 0; i < vec_size(x->children); i++) vec_add(pending, vec_elementAt(x->children, i));
    uxml_freeElement(x);
  }
  vec_destroy(pending);
}

/* --------------------------------------------------------------- writer */

static int uxml_ok(FILE *fp, int r) { return r >= 0 && !ferror(fp); }

/* Length of the well-formed UTF-8 sequence at p that XML 1.0 allows as
** characters, or 0: overlong forms, surrogates, values past U+10FFFF and
** U+FFFE/U+FFFF are not characters. */
static int ux_utf8Length(const unsigned char *p) {
  unsigned c = p[0];
  int n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
  if (c >= 0xF5 || n == 0) return 0;
  uint32_t v = c & (0x7F >> n);
  for (int i = 1; i < n; i++) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    v = v << 6 | (p[i] & 0x3F);
  }
  if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF))) return 0;
  if ((v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) return 0;
  return n;
}

/* Every text is written so that the document stays well-formed XML 1.0 in
** UTF-8: the markup characters as entities, tab, line feed and carriage
** return as character references (so no reader folds them into spaces or
** line ends), and what XML 1.0 cannot hold at all (the other control
** characters and bytes that are not UTF-8) as U+FFFD, one per byte. */
int uxml_writeEscaped(const char *text, FILE *fp) {
  for (const unsigned char *p = (const unsigned char *)text; *p;) {
    int r;
    unsigned c = *p;
    int n = 1;
    switch (c) {
      case '&': r = fputs("&amp;", fp); break;
      case '"': r = fputs("&quot;", fp); break;
      case '<': r = fputs("&lt;", fp); break;
      case '>': r = fputs("&gt;", fp); break;
      case '\t': r = fputs("&#9;", fp); break;
      case '\n': r = fputs("&#10;", fp); break;
      case '\r': r = fputs("&#13;", fp); break;
      default:
        if (c < 0x20) {
          r = fputs("\xEF\xBF\xBD", fp);
        } else if (c < 0x80) {
          r = fputc((int)c, fp);
        } else if ((n = ux_utf8Length(p)) == 0) {
          n = 1;
          r = fputs("\xEF\xBF\xBD", fp);
        } else {
          r = fwrite(p, 1, (size_t)n, fp) == (size_t)n ? 0 : -1;
        }
        break;
    }
    if (!uxml_ok(fp, r)) return 0;
    p += n;
  }
  return 1;
}

/* Lines are indented by two blanks a level down to UX_MAXINDENT levels and
** not at all below that, so a deep document's size stays linear in its
** elements. */
enum { UX_MAXINDENT = 64 };

static int ux_indent(int depth) { return depth <= UX_MAXINDENT ? 2 * depth : 0; }

/* The start tag, the text and the newline that may follow them; 2 when the
** element is complete (written as an empty-element tag), 1 when its children
** and end tag are still to come, 0 after a failed write. */
static int ux_writeOpen(const UxmlElement *e, FILE *fp, int depth) {
  uint32_t nattr = vec_size(e->attributes);
  if (!uxml_ok(fp, fprintf(fp, "%*s<", ux_indent(depth), "")) || !uxml_writeEscaped(e->name, fp)) return 0;
  for (uint32_t i = 0; i < nattr; i++) {
    const UxmlAttribute *a = (const UxmlAttribute *)vec_elementAt(e->attributes, i);
    if (!uxml_ok(fp, fputc(' ', fp)) || !uxml_writeEscaped(a->name, fp) || !uxml_ok(fp, fputs("=\"", fp)) ||
        !uxml_writeEscaped(a->value, fp) || !uxml_ok(fp, fputc('"', fp)))
      return 0;
  }
  if (vec_size(e->children) == 0 && e->text[0] == '\0') return uxml_ok(fp, fputs("/>\n", fp)) ? 2 : 0;
  if (!uxml_ok(fp, fputc('>', fp)) || !uxml_writeEscaped(e->text, fp)) return 0;
  if ((depth == 0 || nattr > 0) && !uxml_ok(fp, fputc('\n', fp))) return 0;
  return 1;
}

static int ux_writeClose(const UxmlElement *e, FILE *fp, int depth) {
  if (vec_size(e->attributes) > 0 && !uxml_ok(fp, fprintf(fp, "%*s", ux_indent(depth), ""))) return 0;
  return uxml_ok(fp, fputs("</", fp)) && uxml_writeEscaped(e->name, fp) && uxml_ok(fp, fputs(">\n", fp));
}

/* Walks the tree with an explicit stack of open elements, so any depth the
** model can hold is written without running out of C stack. */
int uxml_writeElement(const UxmlElement *e, FILE *fp, int depth) {
  struct Open {
    const UxmlElement *e;
    uint32_t next;   /* index of the next child to write */
  };
  int r = ux_writeOpen(e, fp, depth);
  if (r != 1) return r != 0;
  size_t cap = 16, top = 0;
  Open *stack = (Open *)mem_alloc(mem_mulSize(cap, sizeof *stack));
  stack[top++] = {e, 0};
  int ok = 1;
  while (top > 0) {
    Open *o = &stack[top - 1];
    int level = depth + (int)(top - 1);
    if (o->next == vec_size(o->e->children)) {
      if (!ux_writeClose(o->e, fp, level)) {
        ok = 0;
        break;
      }
      top--;
      continue;
    }
    const UxmlElement *child = (const UxmlElement *)vec_elementAt(o->e->children, o->next++);
    r = ux_writeOpen(child, fp, level + 1);
    if (r == 0) {
      ok = 0;
      break;
    }
    if (r == 2) continue;
    if (top == cap) {
      size_t bigger = mem_mulSize(cap, 2);
      Open *grown = (Open *)mem_alloc(mem_mulSize(bigger, sizeof *grown));
      memcpy(grown, stack, top * sizeof *stack);
      free(stack);
      stack = grown;
      cap = bigger;
    }
    stack[top++] = {child, 0};
  }
  free(stack);
  return ok;
}

int uxml_writeDocument(const UxmlElement *root, FILE *fp) {
  if (!uxml_ok(fp, fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", fp))) return 0;
  return uxml_writeElement(root, fp, 0);
}

/* --------------------------------------------------------------- reader */

enum { UX_NONE = -2 }; /* lookahead empty; EOF stands for end of input */

struct UxReader {
  FILE *fp;
  int look;        /* UX_NONE, EOF or a character */
  int back[8];     /* characters read past a "<" that did not open a comment,
                      and the further bytes of a character reference */
  int nback;
};

/* Growable text for names, values and element text. */
struct UxBuf {
  char *p;
  size_t n, cap;
};

static void ux_bufPut(UxBuf *b, int c) {
  if (b->n + 1 >= b->cap) {
    size_t cap = b->cap ? mem_mulSize(b->cap, 2) : 64;
    char *p = (char *)mem_alloc(cap);
    if (b->n) memcpy(p, b->p, b->n);
    free(b->p);
    b->p = p;
    b->cap = cap;
  }
  b->p[b->n++] = (char)c;
  b->p[b->n] = '\0';
}

static const char *ux_bufText(const UxBuf *b) { return b->p ? b->p : ""; }

static int ux_raw(UxReader *r) {
  if (r->nback > 0) return r->back[--r->nback];
  return getc(r->fp);
}

static void ux_unraw(UxReader *r, int c) {
  if (c != EOF) r->back[r->nback++] = c;
}

/* A fresh character; a "<!--" comment is skipped and the character after it
   is delivered as it is. */
static int ux_fetch(UxReader *r) {
  int c = ux_raw(r);
  if (c != '<') return c;
  static const char open[] = "!--";
  int got[3];
  int n = 0;
  while (n < 3) {
    got[n] = ux_raw(r);
    if (got[n] != open[n]) {
      n++;
      while (n > 0) ux_unraw(r, got[--n]);
      return '<';
    }
    n++;
  }
  /* Inside a comment: skip through the next "-->". */
  int dashes = 0;
  for (;;) {
    int d = ux_raw(r);
    if (d == EOF) return EOF;
    if (d == '>' && dashes >= 2) break;
    dashes = (d == '-') ? dashes + 1 : 0;
  }
  return ux_raw(r);
}

static int ux_peek(UxReader *r) {
  if (r->look == UX_NONE) r->look = ux_fetch(r);
  return r->look;
}

/* A character reference ("#" and decimal digits, or "#x" and hexadecimal
** ones): its character in UTF-8, the first byte returned and the others
** pushed back to be read next.  A reference to no character reads as "~",
** like an unknown entity. */
static int ux_charRef(UxReader *r, const char *digits) {
  int hex = digits[0] == 'x';
  const char *d = digits + hex;
  if (*d == '\0') return '~';
  uint32_t v = 0;
  for (; *d; d++) {
    int c = (unsigned char)*d;
    if (!(hex ? isxdigit(c) : isdigit(c))) return '~';
    v = v * (hex ? 16 : 10) + (uint32_t)(isdigit(c) ? c - '0' : tolower(c) - 'a' + 10);
    if (v > 0x10FFFF) return '~';
  }
  if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return '~';
  unsigned char b[4];
  int n = v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
  if (n == 1) return (int)v;
  for (int i = n - 1; i > 0; i--, v >>= 6) b[i] = (unsigned char)(0x80 | (v & 0x3F));
  b[0] = (unsigned char)((0xF00 >> n) | v);
  for (int i = n - 1; i > 0; i--) ux_unraw(r, b[i]);
  return b[0];
}

/* "&" starts an entity: up to ";" or at most 10 characters. */
static int ux_entity(UxReader *r) {
  char name[11];
  int n = 0;
  for (;;) {
    if (n == 10) break;
    int c = ux_raw(r);
    if (c == EOF) return EOF;
    if (c == ';') break;
    name[n++] = (char)c;
  }
  name[n] = '\0';
  if (name[0] == '#') return ux_charRef(r, name + 1);
  if (strcmp(name, "gt") == 0) return '>';
  if (strcmp(name, "lt") == 0) return '<';
  if (strcmp(name, "quot") == 0) return '"';
  if (strcmp(name, "apos") == 0) return '\'';
  if (strcmp(name, "amp") == 0) return '&';
  return '~';
}

static int ux_take(UxReader *r) {
  int c = ux_peek(r);
  r->look = UX_NONE;
  if (c == '&') return ux_entity(r);
  return c;
}

static int ux_isSpace(int c) {
  return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

static void ux_skipSpace(UxReader *r) {
  while (ux_isSpace(ux_peek(r))) ux_take(r);
}

/* A name ends at "=", ">", "/", white space or end of input.  Ending at "/"
   lets the writer's own "<a/>" read back as an empty element. */
static void ux_word(UxReader *r, UxBuf *b) {
  b->n = 0;
  if (b->p) b->p[0] = '\0';
  ux_skipSpace(r);
  for (;;) {
    int c = ux_peek(r);
    if (c == EOF || c == '=' || c == '>' || c == '/' || ux_isSpace(c)) return;
    c = ux_take(r);
    if (c == EOF) return;
    ux_bufPut(b, c);
  }
}

static char *ux_trimmed(const char *s) {
  while (ux_isSpace((unsigned char)*s)) s++;
  size_t n = strlen(s);
  while (n > 0 && ux_isSpace((unsigned char)s[n - 1])) n--;
  char *p = (char *)mem_alloc(mem_addSize(n, 1));
  memcpy(p, s, n);
  return p;
}

/* The start tag of an element, entered after its "<": the new element in
** *out and 1 when content follows, 0 for "<name .../>", -1 (nothing made)
** on a malformation. */
static int ux_startTag(UxReader *r, UxBuf *word, UxmlElement **out) {
  ux_word(r, word);
  if (word->n == 0) return -1;
  UxmlElement *e = uxml_new(word->p);
  for (;;) {
    ux_skipSpace(r);
    int c = ux_peek(r);
    if (c == '/') {
      ux_take(r);
      if (ux_take(r) != '>') break;
      *out = e;
      return 0;
    }
    if (c == '>') {
      ux_take(r);
      *out = e;
      return 1;
    }
    if (c == EOF) break;
    ux_word(r, word);
    UxmlAttribute *a = uxml_newAttribute(ux_bufText(word));
    uxml_addAttribute(e, a);
    if (ux_peek(r) == '=') {
      ux_take(r);
      int q = ux_take(r);
      if (q != '"' && q != '\'') break;
      UxBuf val = {nullptr, 0, 0};
      for (;;) {
        int v = ux_peek(r);
        if (v == EOF || v == q) break;
        v = ux_take(r);
        if (v == EOF) break;
        ux_bufPut(&val, v);
      }
      if (ux_peek(r) == q) ux_take(r);
      uxml_setAttrValue(a, ux_bufText(&val));
      free(val.p);
    }
  }
  uxml_freeTree(e);
  return -1;
}

/* Parses one element, entered after its "<"; null on any malformation.  The
** open elements and their texts so far sit on an explicit stack, so nesting
** depth is bounded by memory, not by the C stack.  A child joins its parent
** once it is complete, so on failure every frame holds a separate tree. */
static UxmlElement *ux_element(UxReader *r, UxBuf *word) {
  struct Frame {
    UxmlElement *e;
    UxBuf text;
  };
  size_t cap = 16, top = 0;
  Frame *stack = (Frame *)mem_alloc(mem_mulSize(cap, sizeof *stack));
  UxmlElement *done = nullptr, *result = nullptr;
  for (;;) {
    /* After a "<" that opens an element. */
    int kind = ux_startTag(r, word, &done);
    if (kind < 0) goto fail;
    if (kind == 1) {
      if (top == cap) {
        size_t bigger = mem_mulSize(cap, 2);
        Frame *grown = (Frame *)mem_alloc(mem_mulSize(bigger, sizeof *grown));
        memcpy(grown, stack, top * sizeof *stack);
        free(stack);
        stack = grown;
        cap = bigger;
      }
      stack[top++] = {done, {nullptr, 0, 0}};
      done = nullptr;
    }
    /* Content of the innermost open element until a child opens. */
    for (;;) {
      if (done != nullptr) {
        if (top == 0) {
          result = done;
          goto out;
        }
        uxml_addChild(stack[top - 1].e, done);
        done = nullptr;
      }
      Frame *f = &stack[top - 1];
      int c = ux_peek(r);
      if (c == EOF) goto fail;
      if (c != '<') {
        c = ux_take(r);
        if (c == EOF) goto fail;
        ux_bufPut(&f->text, c);
        continue;
      }
      ux_take(r);
      if (ux_peek(r) != '/') break;   /* a child element */
      ux_take(r);
      ux_word(r, word);
      if (ux_take(r) != '>' || strcmp(ux_bufText(word), f->e->name) != 0) goto fail;
      free(f->e->text);
      f->e->text = ux_trimmed(ux_bufText(&f->text));
      free(f->text.p);
      done = f->e;
      top--;
    }
  }
fail:
  while (top > 0) {
    top--;
    free(stack[top].text.p);
    uxml_freeTree(stack[top].e);
  }
out:
  free(stack);
  return result;
}

UxmlElement *uxml_readFile(FILE *fp) {
  if (fp == nullptr) return nullptr;
  char line[256];
  if (fgets(line, sizeof line, fp) == nullptr) return nullptr;
  if (strncmp(line, "<?xml version=\"1.", 17) != 0) return nullptr;
  UxReader r = {fp, UX_NONE, {0}, 0};
  if (ux_take(&r) != '<') return nullptr;
  UxBuf word = {nullptr, 0, 0};
  UxmlElement *root = ux_element(&r, &word);
  free(word.p);
  /* Characters taken past the root stay with the reader, as the stream is
     not read any further. */
  return root;
}
