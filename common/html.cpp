#include "html.h"

#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "osdep.h"
#include "stringcache.h"
#include "vector.h"
#include "zassert.h"

struct HtmlTable {
  uint32_t columns;
  uint32_t column;
};

static FILE *html_page;        /* frameset page, or the content page once contents are used */
static int html_lostWrite;     /* the frameset page, closed early, was not written whole */
static FILE *html_toc;         /* null unless a table of contents is open */
static char *html_dir;         /* page directory; null when the path had none */
static char *html_base;        /* base name of the page file */
static char *main_filename;    /* null while no page is open */
static char *html_tocName;
static int html_tocDepth;
static uint32_t html_labelCnt;
static int html_tocFullWarned;
static char *html_style;
static const char *html_class;
static int html_pendingSpace;
static HtmlTable *curTable;
static Vector *html_tableStack;
static int html_barHeight;
static HashTable *html_made;   /* markup strings returned by the String forms */

/* ------------------------------------------------------------ helpers */

struct HtmlBuf {
  char *p;
  size_t n, cap;
};

static void hb_put(HtmlBuf *b, const char *s, size_t n) {
  if (b->n + n + 1 > b->cap) {
    size_t cap = b->cap ? b->cap : 128;
    size_t need = mem_addSize(mem_addSize(b->n, n), 1);
    while (cap < need) cap = mem_mulSize(cap, 2);
    char *p = (char *)mem_alloc(cap);
    if (b->n) memcpy(p, b->p, b->n);
    free(b->p);
    b->p = p;
    b->cap = cap;
  }
  memcpy(b->p + b->n, s, n);
  b->n += n;
  b->p[b->n] = '\0';
}

static void hb_puts(HtmlBuf *b, const char *s) { hb_put(b, s, strlen(s)); }

static void hb_escape(HtmlBuf *b, const char *s) {
  for (; *s; s++) {
    switch (*s) {
      case '&': hb_puts(b, "&amp;"); break;
      case '<': hb_puts(b, "&lt;"); break;
      case '>': hb_puts(b, "&gt;"); break;
      case '"': hb_puts(b, "&quot;"); break;
      default: hb_put(b, s, 1); break;
    }
  }
}

/* Outside text or attribute value with &, <, > and " escaped, interned. */
static const char *html_esc(const char *s) {
  if (s == nullptr) return "";
  if (strpbrk(s, "&<>\"") == nullptr) return s;
  HtmlBuf b = {nullptr, 0, 0};
  hb_escape(&b, s);
  const char *r = stringcache_add(b.p);
  free(b.p);
  return r;
}

static int html_isMade(const char *s) { return html_made != nullptr && hash_haskey(html_made, s); }

/* Markup handed back to the writer passes as it is; anything else is text. */
static const char *html_text(const char *s) { return html_isMade(s) ? s : html_esc(s); }

static const char *html_made_add(const char *s) {
  if (html_made == nullptr) html_made = hash_new(211, hash_identity, hash_ptrCompare);
  if (!hash_haskey(html_made, s)) hash_insert(html_made, s, s);
  return s;
}

static void html_out(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void html_out(const char *fmt, ...) {
  if (html_page == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(html_page, fmt, ap);
  va_end(ap);
}

static char *html_dup(const char *s) {
  size_t n = strlen(s);
  char *p = (char *)mem_alloc(mem_addSize(n, 1));
  memcpy(p, s, n);
  return p;
}

/* Formats into a new block of whatever size the text needs. */
static char *html_sprintf(const char *fmt, ...) {
  va_list ap, aq;
  va_start(ap, fmt);
  va_copy(aq, ap);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = vsnprintf(nullptr, 0, fmt, ap);
  char *p = (char *)mem_alloc(n > 0 ? (size_t)n + 1 : 1);
  if (n > 0) vsnprintf(p, (size_t)n + 1, fmt, aq);
#pragma GCC diagnostic pop
  va_end(aq);
  va_end(ap);
  return p;
}

/* name in the page's directory. */
static char *html_inDir(const char *name) {
  if (html_dir == nullptr) return html_dup(name);
  if (*html_dir == '\0') return mem_strcat("/", name);
  return osdep_pathJoin(html_dir, name);
}

static void html_setPaths(const char *path) {
  free(html_dir);
  free(html_base);
  free(html_tocName);
  html_dir = osdep_dirname(path);
  html_base = osdep_basenameCopy(path);
  html_tocName = mem_strcat("toc_", html_base);
}

static void html_headLink(void) {
  if (html_style) html_out("<LINK rel=stylesheet href=\"%s\" type=\"text/css\">\n", html_esc(html_style));
}

/* ---------------------------------------------------------------- pages */

FILE *HTML_open(const char *path, const char *title, const char *titleSuffix, const char *stylesheet) {
  html_labelCnt = 0;
  html_tocFullWarned = 0;
  html_lostWrite = 0;
  html_pendingSpace = 0;
  html_setPaths(path);
  free(html_style);
  html_style = (stylesheet && *stylesheet) ? html_dup(stylesheet) : nullptr;
  html_page = fopen(path, "we");
  if (html_page == nullptr) alert_typedText("F", "Could not open file %s", path);
  free(main_filename);
  main_filename = html_dup(html_base);
  html_out("<HTML>\n");
  html_out("<HEAD>\n");
  if (title) html_out("<TITLE>%s%s</TITLE>\n", html_esc(title), html_esc(titleSuffix ? titleSuffix : ""));
  html_headLink();
  html_out("</HEAD>\n<BODY>\n");
  return html_page;
}

void HTML_useTOC(int depth) {
  ZASSERT(main_filename);
  html_tocDepth = depth;
  if (html_toc) return;
  char *tocPath = html_inDir(html_tocName);
  html_toc = fopen(tocPath, "we");
  if (html_toc == nullptr) {
    /* Without its contents file the page stays a single plain page. */
    alert_typedText("", "Could not open file %s", tocPath);
    free(tocPath);
    return;
  }
  free(tocPath);
  fputs("<!-- labelCnt:000: -->\n", html_toc);
  fputs("<i>Table of Contents</i><br>\n", html_toc);
  free(main_filename);
  main_filename = mem_strcat("main_", html_base);
  html_out("<frameset rows=\"15%%,85%%\">");
  html_out("<frame name =\"toc\" src=\"%s\" />", html_esc(html_tocName));
  html_out("<frame name =\"main\" src=\"%s\" />", html_esc(main_filename));
  html_out("</frameset>");
  html_out("</HTML>\n");
  if (html_page && (ferror(html_page) | (fclose(html_page) != 0))) html_lostWrite = 1;
  char *mainPath = html_inDir(main_filename);
  html_page = fopen(mainPath, "we");
  if (html_page == nullptr) alert_typedText("", "Could not open file %s", mainPath);
  free(mainPath);
  html_out("<HTML>\n");
  html_out("<HEAD>\n");
  html_headLink();
  html_out("</HEAD>\n<BODY>\n");
}

FILE *HTML_resume(const char *path) {
  html_setPaths(path);
  html_pendingSpace = 0;
  html_tocFullWarned = 0;
  html_lostWrite = 0;
  free(main_filename);
  main_filename = mem_strcat("main_", html_base);
  char *mainPath = html_inDir(main_filename);
  html_page = fopen(mainPath, "ae");
  if (html_page == nullptr) alert_typedText("", "Could not open file %s", mainPath);
  free(mainPath);
  char *tocPath = html_inDir(html_tocName);
  html_toc = fopen(tocPath, "r+e");
  if (html_toc == nullptr) {
    alert_typedText("", "Could not open file %s", tocPath);
  } else {
    char line[256];
    html_labelCnt = 0;
    if (fgets(line, sizeof line, html_toc) != nullptr) {
      const char *a = strchr(line, ':');
      const char *b = a ? strchr(a + 1, ':') : nullptr;
      if (b) {
        long n = strtol(a + 1, nullptr, 10);
        html_labelCnt = n < 0 ? 0 : n > HTML_TOC_MAX ? HTML_TOC_MAX : (uint32_t)n;
      }
    }
    fseek(html_toc, 0, SEEK_END);
  }
  free(tocPath);
  return html_page;
}

/* A failed write anywhere in the page (the stream's error flag), of the
** closing lines or of the contents count, or a failed close (the last
** buffered bytes), makes the result 0: the page on disk is not whole. */
int HTML_close(void) {
  int ok = !html_lostWrite;
  html_lostWrite = 0;
  if (html_page) {
    if (fputs("</BODY>\n</HTML>\n", html_page) < 0 || ferror(html_page)) ok = 0;
    if (fclose(html_page) != 0) ok = 0;
    html_page = nullptr;
  }
  if (html_toc) {
    if (fseek(html_toc, 14, SEEK_SET) != 0 || fprintf(html_toc, "%3d", (int)html_labelCnt) < 0 || ferror(html_toc))
      ok = 0;
    if (fclose(html_toc) != 0) ok = 0;
    html_toc = nullptr;
  }
  free(main_filename);
  main_filename = nullptr;
  return ok;
}

/* ------------------------------------------------------ text and style */

void HTML_setClass(const char *name) { html_class = name ? stringcache_add(name) : nullptr; }
void HTML_clearClass(void) { html_class = nullptr; }

static const char *html_cls(void) { return html_esc(html_class ? html_class : ""); }

void HTML_printf(const char *fmt, ...) {
  if (html_page == nullptr) return;
  if (html_pendingSpace && fmt[0] != '%') fputc(' ', html_page);
  va_list ap;
  va_start(ap, fmt);
  vfprintf(html_page, fmt, ap);
  va_end(ap);
}

void HTML_putChar(int c) {
  switch (c) {
    case ' ': html_out("&nbsp"); html_pendingSpace = 1; return;
    case '<': html_out("&lsaquo "); html_pendingSpace = 1; return;
    case '>': html_out("&rsaquo "); html_pendingSpace = 1; return;
    case '\n': html_out("<BR>\n"); return;
    default: break;
  }
  if (html_pendingSpace) html_out(" ");
  if (c == '&') html_out("&amp;");
  else if (c == '"') html_out("&quot;");
  else html_out("%c", c);
  html_pendingSpace = 0;
}

void HTML_lineBreak(void) { html_out("<br>\n"); }

void HTML_indent(int n) {
  if (html_pendingSpace) html_out(" ");
  for (int i = 1; i < n; i++) html_out("&nbsp");
  html_out(" ");
  html_pendingSpace = 0;
}

char *HTML_indentString(int n) {
  HtmlBuf b = {nullptr, 0, 0};
  hb_puts(&b, " ");
  for (int i = 1; i < n; i++) hb_puts(&b, "&nbsp");
  hb_puts(&b, " ");
  return b.p;
}

void HTML_anchor(const char *name) {
  html_out("<a name=\"%s\">", html_esc(name));
  html_pendingSpace = 0;
}

/* Whether a heading of this level gets an anchor and a contents entry.  The
   entry count is stored in a three-digit field, so the contents stop at
   HTML_TOC_MAX entries; the headings after that are still written. */
static int html_tocTakes(int level) {
  if (html_toc == nullptr || level > html_tocDepth) return 0;
  if (html_labelCnt >= HTML_TOC_MAX) {
    if (!html_tocFullWarned) {
      html_tocFullWarned = 1;
      alert_typedText("", "Table of contents %s is full (%d entries): further headings get no entry",
                      html_tocName, HTML_TOC_MAX);
    }
    return 0;
  }
  return 1;
}

static const char *html_linkText(const char *href, const char *extra, const char *text) {
  return html_made_add(stringcache_printf("<a class=\"%s\" HREF=\"%s\"%s>%s</A>", html_cls(), html_esc(href),
                                          extra ? extra : "", html_text(text ? text : "")));
}

void HTML_tocEntry(int level, const char *text) {
  if (!html_tocTakes(level)) return;
  char *ind = HTML_indentString(level);
  const char *addr = stringcache_printf("%s#%d", main_filename, (int)html_labelCnt);
  fprintf(html_toc, "%s%s<br>\n", ind, html_linkText(addr, "target=\"main\"", text));
  free(ind);
  html_labelCnt++;
  html_pendingSpace = 0;
}

void HTML_heading(int level, const char *text) {
  int entry = html_tocTakes(level);
  if (entry) html_out("<a name=\"%d\">", (int)html_labelCnt);
  html_out("<h%d class=\"%s\">%s</h%d>\n", level, html_cls(), html_esc(text), level);
  if (entry) HTML_tocEntry(level, text);
}

void HTML_commandLine(const Vector *argv, int argc, const char *program) {
  html_out("<a name=\"%s\">", "CLA");
  html_pendingSpace = 0;
  HTML_heading(2, stringcache_concat("Command Line Arguments for ", program ? program : ""));
  for (int i = 0; i < argc && (uint32_t)i < vec_size(argv); i++) {
    const char *arg = (const char *)vec_elementAt(argv, (uint32_t)i);
    html_out("<code>%s</code><br>\n", html_esc(arg ? arg : ""));
  }
}

/* ---------------------------------------------------- links and images */

const char *HTML_linkString(const char *href, const char *extra, const char *text) {
  return html_linkText(href, extra, text);
}

void HTML_link(const char *href, const char *extra, const char *text) {
  html_out("%s\n", html_linkText(href, extra, text));
  html_pendingSpace = 0;
}

const char *HTML_linkNewWindowString(const char *href, const char *text) {
  return html_linkText(href, " target=\"_blank\"", text);
}

void HTML_linkNewWindow(const char *href, const char *text) {
  html_out("%s\n", HTML_linkNewWindowString(href, text));
  html_pendingSpace = 0;
}

const char *HTML_imageString(const char *path) {
  return html_made_add(stringcache_printf("<img class=\"%s\" src=\"file://%s\" border = \"0\">", html_cls(),
                                          html_esc(path)));
}

const char *HTML_imageTitledString(const char *path, const char *title) {
  return html_made_add(stringcache_printf("<img class=\"%s\" src=\"file://%s\" title=\"%s\" border = \"0\">",
                                          html_cls(), html_esc(path), html_esc(title)));
}

void HTML_image(const char *path) {
  html_out("%s", HTML_imageString(path));
  html_pendingSpace = 0;
}

void HTML_imageTitled(const char *path, const char *title) {
  html_out("%s", HTML_imageTitledString(path, title));
  html_pendingSpace = 0;
}

/* --------------------------------------------------------------- tables */

void HTML_startTable(uint32_t columns) {
  if (curTable) {
    if (html_tableStack == nullptr) html_tableStack = vec_new();
    vec_add(html_tableStack, curTable);
  }
  curTable = (HtmlTable *)mem_alloc(sizeof(HtmlTable));
  curTable->columns = columns;
  curTable->column = 0;
  html_out("<table class=\"%s\">\n", html_cls());
}

/* Formats a cell: the format is the program's markup; every %s argument
   that is not a string this writer made is escaped after formatting. */
static char *html_vformatCell(const char *fmt, va_list ap) {
  HtmlBuf b = {nullptr, 0, 0};
  hb_puts(&b, "");
  const char *p = fmt;
  while (*p) {
    if (*p != '%') {
      const char *q = strchr(p, '%');
      size_t n = q ? (size_t)(q - p) : strlen(p);
      hb_put(&b, p, n);
      p += n;
      continue;
    }
    const char *start = p++;
    if (*p == '%') {
      hb_puts(&b, "%");
      p++;
      continue;
    }
    int stars[2], nstar = 0;
    while (*p && strchr("-+ #0'", *p)) p++;
    if (*p == '*') {
      stars[nstar++] = va_arg(ap, int);
      p++;
    } else {
      while (*p >= '0' && *p <= '9') p++;
    }
    if (*p == '.') {
      p++;
      if (*p == '*') {
        stars[nstar++] = va_arg(ap, int);
        p++;
      } else {
        while (*p >= '0' && *p <= '9') p++;
      }
    }
    int len = 0; /* 1 h, 2 hh, 3 l, 4 ll, 5 j, 6 z, 7 t, 8 L */
    switch (*p) {
      case 'h': len = (p[1] == 'h') ? 2 : 1; p += len; break;
      case 'l': len = (p[1] == 'l') ? 4 : 3; p += (len == 4) ? 2 : 1; break;
      case 'q': len = 4; p++; break;
      case 'j': len = 5; p++; break;
      case 'z': len = 6; p++; break;
      case 't': len = 7; p++; break;
      case 'L': len = 8; p++; break;
      default: break;
    }
    char conv = *p;
    if (conv == '\0') break;
    p++;
    size_t specLen = (size_t)(p - start);
    char spec[64];
    if (specLen >= sizeof spec) {
      /* Too long to copy: the argument is still taken, and written without
      ** the flags, width and precision. */
      static const char *const kLength[] = {"", "h", "hh", "l", "ll", "j", "z", "t", "L"};
      specLen = (size_t)snprintf(spec, sizeof spec, "%%%s%c", kLength[len], conv);
      nstar = 0;
    } else {
      memcpy(spec, start, specLen);
      spec[specLen] = '\0';
    }
    if (!strchr("diuoxXceEfFgGaAspn", conv)) {
      /* An unknown conversion takes an argument of unknown type: nothing
      ** after it can be matched with its argument, so the rest of the format
      ** is written as it stands. */
      hb_puts(&b, html_esc(start));
      break;
    }
    char *piece = nullptr;
#define HTML_FMT(v)                                                              \
  (nstar == 0   ? html_sprintf(spec, v)                                          \
   : nstar == 1 ? html_sprintf(spec, stars[0], v)                                \
                : html_sprintf(spec, stars[0], stars[1], v))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    switch (conv) {
      case 'd': case 'i':
        if (len == 3) piece = HTML_FMT(va_arg(ap, long));
        else if (len == 4) piece = HTML_FMT(va_arg(ap, long long));
        else if (len == 5) piece = HTML_FMT(va_arg(ap, intmax_t));
        else if (len == 6) piece = HTML_FMT(va_arg(ap, ptrdiff_t));
        else if (len == 7) piece = HTML_FMT(va_arg(ap, ptrdiff_t));
        else piece = HTML_FMT(va_arg(ap, int));
        break;
      case 'u': case 'o': case 'x': case 'X':
        if (len == 3) piece = HTML_FMT(va_arg(ap, unsigned long));
        else if (len == 4) piece = HTML_FMT(va_arg(ap, unsigned long long));
        else if (len == 5) piece = HTML_FMT(va_arg(ap, uintmax_t));
        else if (len == 6) piece = HTML_FMT(va_arg(ap, size_t));
        else if (len == 7) piece = HTML_FMT(va_arg(ap, size_t));
        else piece = HTML_FMT(va_arg(ap, unsigned));
        break;
      case 'c': {
        if (len == 3) {
          (void)va_arg(ap, unsigned); /* wide characters are not written */
          break;
        }
        char one[2] = {(char)va_arg(ap, int), '\0'};
        spec[specLen - 1] = 's';
        char *raw = HTML_FMT(one);
        piece = html_dup(html_esc(raw));
        free(raw);
        break;
      }
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (len == 8) piece = HTML_FMT(va_arg(ap, long double));
        else piece = HTML_FMT(va_arg(ap, double));
        break;
      case 's': {
        const char *s = va_arg(ap, const char *);
        if (s == nullptr) s = "(null)";
        if (len == 3) break; /* wide strings are not written */
        char *raw = HTML_FMT(s);
        piece = html_isMade(s) ? raw : html_dup(html_esc(raw));
        if (piece != raw) free(raw);
        break;
      }
      case 'p': piece = HTML_FMT(va_arg(ap, void *)); break;
      case 'n': (void)va_arg(ap, void *); break; /* never stores through the argument */
      default: break;
    }
#pragma GCC diagnostic pop
#undef HTML_FMT
    if (piece) {
      hb_puts(&b, piece);
      free(piece);
    }
  }
  return b.p;
}

void HTML_cell(const char *fmt, ...) {
  ZASSERT(curTable);
  html_pendingSpace = 0;
  if (curTable->column == curTable->columns) {
    html_out("</td></tr>\n");
    curTable->column = 0;
  } else if (curTable->column != 0) {
    html_out("</td>");
  }
  if (curTable->column == 0) html_out("<tr>");
  va_list ap;
  va_start(ap, fmt);
  char *text = html_vformatCell(fmt, ap);
  va_end(ap);
  html_out("<td>%s", text);
  free(text);
  curTable->column++;
}

void HTML_endTable(void) {
  ZASSERT(curTable);
  free(curTable);
  curTable = html_tableStack && vec_size(html_tableStack) ? (HtmlTable *)vec_pop(html_tableStack) : nullptr;
  html_out("</td>");
  html_out("</table>\n");
}

/* ----------------------------------------------------------- bar charts */

void HTML_startBar(const char *ignored, int widthPercent, int height) {
  html_barHeight = height;
  html_out("<table border=\"0\" cellspacing=\"0\" width=\"%d%%\">\n", widthPercent);
  html_out("<tr>\n");
}

void HTML_barCell(const char *colour, double widthPercent) {
  html_out("<td bgcolor=\"%s\" width=\"%f%%\" height=\"%d\"></td>\n", html_esc(colour), widthPercent, html_barHeight);
}

void HTML_endBar(void) {
  html_out("</tr>\n");
  html_out("</table>\n");
}
