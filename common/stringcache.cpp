/*
** stringcache: interned texts and the text-building functions that return them.
**
** State: the interning table (made on first use), its bucket count and entry
** limit with the count of texts added under a limit, and the scratch buffer in
** which results are assembled before they are interned.
*/
#include "stringcache.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "osdep.h"
#include "vector.h"
#include "zassert.h"

// Builds texts in one shared scratch buffer and hands out interned copies, so equal texts normally
// come back as the same pointer. The usual path is to size the buffer with sc_scratch, write the
// result there and let sc_intern find it in the table or store a copy. The next builder overwrites
// or replaces the buffer, so no input may point into it. Results are shared, so callers must not
// modify or free them. A bucket count of zero or a passed entry limit ends the sharing for new
// texts, which then get blocks of their own.
#define SC_DEFAULT_BUCKETS 5077
#define SC_SCRATCH_MIN 4096
#define SC_LINE_PIECE 1024

static HashTable *gCache;
static uint32_t gBuckets = SC_DEFAULT_BUCKETS;
static uint32_t gMaxEntries;
// Counts only texts stored while a limit is set; those added without one are not included.
static uint32_t gAdded;
static char *gScratch;
static size_t gScratchSize;

static char *sc_dup(const char *t) {
  size_t n = strlen(t);
  // Only the n characters are copied, so the terminating zero has to come from mem_alloc's zeroed
  // memory.
  char *c = (char *)mem_alloc(mem_addSize(n, 1));
  memcpy(c, t, n);
  return c;
}

/* Intern t; a miss keeps `own` (a block holding t) when given, else a copy of t. */
static const char *sc_intern(const char *t, char *own) {
  // With interning off the table is not even searched, so equal texts come back as different
  // pointers.
  if (gBuckets == 0) return own ? own : sc_dup(t);
  if (gCache == NULL) gCache = hash_new(gBuckets, hash_string, hash_stringCompare);
  const char *hit = (const char *)hash_lookup(gCache, t);
  if (hit) return hit;
  char *copy = own ? own : sc_dup(t);
  if (gMaxEntries) {
    // Past the limit the text is still returned, but not stored: asking for it again makes another
    // block.
    if (gMaxEntries < gAdded) return copy;
    gAdded++;
  }
  // The block is both key and value, so a later lookup by content hands back this same pointer.
  hash_insert(gCache, copy, copy);
  return copy;
}

/* Replace the scratch buffer by a fresh one of `size` bytes; old contents are not kept. */
static char *sc_newScratch(size_t size) {
  // Freed before the new block is requested, so any pointer into the old buffer is dead after this
  // call.
  free(gScratch);
  gScratch = (char *)mem_alloc(size);
  gScratchSize = size;
  return gScratch;
}

/* Scratch with room for `need` bytes. */
static char *sc_scratch(size_t need) {
  if (gScratch == NULL || gScratchSize < need) {
    // Asks for twice the need so that slowly growing texts do not reallocate each time: 100 bytes
    // give the 4096 minimum, 3000 give 6000.
    size_t size = mem_mulSize(need, 2);
    return sc_newScratch(size < SC_SCRATCH_MIN ? SC_SCRATCH_MIN : size);
  }
  return gScratch;
}

/* Intern the first n bytes of s. */
static const char *sc_internN(const char *s, size_t n) {
  // May free the old scratch buffer, so s must not lie inside it; interned texts and caller memory
  // are fine.
  char *b = sc_scratch((uint64_t)n + 1);
  memcpy(b, s, n);
  b[n] = 0;
  return sc_intern(b, NULL);
}

/* Intern a followed by b (lengths given). */
static const char *sc_intern2(const char *a, size_t la, const char *b, size_t lb) {
  char *s = sc_scratch((uint64_t)la + lb + 1);
  memcpy(s, a, la);
  memcpy(s + la, b, lb);
  s[la + lb] = 0;
  return sc_intern(s, NULL);
}

static int sc_lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
static int sc_isLineEnd(int c) { return c == '\n' || c == '\r'; }

const char *stringcache_add(const char *text) { return text ? sc_intern(text, NULL) : NULL; }

// On a miss the block itself becomes the interned text and must not be freed. On a hit the older
// text is returned and the block is left as it was, so comparing the result with block shows which
// case occurred.
const char *stringcache_adopt(char *block) {
  if (block == NULL) return NULL;
  return sc_intern(block, block);
}

// A nonzero count matters only until the first interned text creates the table. Zero takes effect
// at any time, because sc_intern tests it before it looks at the table.
void stringcache_setBuckets(uint32_t count) { gBuckets = count; }

void stringcache_setMaxEntries(uint32_t limit) { gMaxEntries = limit; }

const char *stringcache_vprintf(const char *fmt, va_list ap) {
  uint64_t flen = strlen(fmt);
  if (gScratch == NULL || gScratchSize < flen * 10) sc_newScratch(flen * 20 < SC_SCRATCH_MIN ? SC_SCRATCH_MIN : flen * 20);
  va_list again;
  // The first vsnprintf uses up ap, so a second pass over the arguments needs its own copy, taken
  // beforehand.
  va_copy(again, ap);
  int n = vsnprintf(gScratch, gScratchSize, fmt, ap);
  if (n >= 0 && (uint64_t)n >= gScratchSize) {
    // vsnprintf returned the full length needed, so one retry is enough: a result of 5000
    // characters in a 4096-byte buffer leads to a new one of 10002 bytes.
    uint64_t size = ((uint64_t)n + 1) * 2;
    sc_newScratch(size < SC_SCRATCH_MIN ? SC_SCRATCH_MIN : size);
    n = vsnprintf(gScratch, gScratchSize, fmt, again);
    if (n >= 0 && (uint64_t)n >= gScratchSize) n = -1;
  }
  va_end(again);
  if (n < 0) {
    fputs("vsnprintf failed in a mysterious way\n", stderr);
    abort();
  }
  return sc_intern(gScratch, NULL);
}

const char *stringcache_printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const char *r = stringcache_vprintf(fmt, ap);
  va_end(ap);
  return r;
}

const char *stringcache_vprintfTabs(const char *fmt, va_list ap) {
  return stringcache_expandTabs(stringcache_vprintf(fmt, ap));
}

const char *stringcache_printfTabs(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  const char *r = stringcache_vprintfTabs(fmt, ap);
  va_end(ap);
  return r;
}

const char *stringcache_expandTabs(const char *text) {
  if (text == NULL) return NULL;
  size_t len = strlen(text), tabs = 0;
  for (const char *p = text; *p; p++)
    if (*p == '\t') tabs++;
  // Each tab becomes four spaces, three characters more than it was: "a\tb" needs 3 + 3 + 1 = 7
  // bytes. Tabs are not aligned to columns.
  char *b = sc_scratch((uint64_t)len + 3 * (uint64_t)tabs + 1), *o = b;
  for (const char *p = text; *p; p++) {
    if (*p == '\t') {
      memcpy(o, "    ", 4);
      o += 4;
    } else {
      *o++ = *p;
    }
  }
  *o = 0;
  return sc_intern(b, NULL);
}

const char *stringcache_fromCharVector(const Vector *v) {
  if (v == NULL) return NULL;
  uint32_t n = vec_size(v);
  char *b = sc_scratch((uint64_t)n + 1);
  // The elements are character codes stored directly in the pointer values; only the low byte is
  // used, and a zero element ends the text early.
  for (uint32_t i = 0; i < n; i++) b[i] = (char)(uintptr_t)vec_elementAt(v, i);
  b[n] = 0;
  return sc_intern(b, NULL);
}

const char *stringcache_concat(const char *a, const char *b) {
  // A null operand returns the other one as it is, without interning it; two nulls give null.
  if (a == NULL) return b;
  if (b == NULL) return a;
  return sc_intern2(a, strlen(a), b, strlen(b));
}

const char *stringcache_join(const char *a, const char *b) {
  if (a == NULL || *a == 0) return b;
  if (b == NULL || *b == 0) return a;
  size_t la = strlen(a);
  // Drops one leading slash of b, and the test below adds one only when a lacks it, so "a/" with
  // "/b" and "a" with "b" both give "a/b". The two spare bytes are for that slash and the
  // terminating zero.
  if (*b == '/') b++;
  size_t lb = strlen(b);
  char *s = sc_scratch((uint64_t)la + lb + 2), *o = s;
  memcpy(o, a, la);
  o += la;
  if (a[la - 1] != '/') *o++ = '/';
  memcpy(o, b, lb + 1);
  return sc_intern(s, NULL);
}

const char *stringcache_nativePath(const char *text) {
  if (text == NULL || *text == 0) return text;
  // A path that starts with a drive letter keeps its backslashes; in other texts each one becomes
  // a slash.
  if (((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) && text[1] == ':')
    return sc_intern(text, NULL);
  size_t len = strlen(text);
  char *b = sc_scratch((uint64_t)len + 1);
  for (size_t i = 0; i <= len; i++) b[i] = text[i] == '\\' ? '/' : text[i];
  return sc_intern(b, NULL);
}

const char *stringcache_nativeJoin(const char *a, const char *b) {
  return stringcache_join(stringcache_nativePath(a), stringcache_nativePath(b));
}

const char *stringcache_prefix(const char *text, uint32_t n) {
  if (text == NULL) return NULL;
  // strnlen stops at the terminating zero, so an n beyond the text's length yields the whole text.
  return sc_internN(text, strnlen(text, n));
}

static const char *sc_case(const char *text, int upper) {
  size_t len = strlen(text);
  char *b = sc_scratch((uint64_t)len + 1);
  for (size_t i = 0; i <= len; i++) {
    char c = text[i];
    // Only ASCII letters change; other bytes, including those of multi-byte characters, pass
    // through.
    if (upper && c >= 'a' && c <= 'z')
      c = (char)(c - 'a' + 'A');
    else if (!upper && c >= 'A' && c <= 'Z')
      c = (char)(c - 'A' + 'a');
    b[i] = c;
  }
  return sc_intern(b, NULL);
}

const char *stringcache_lower(const char *text) {
  ZASSERT(text != NULL);
  return sc_case(text, 0);
}

const char *stringcache_upper(const char *text) {
  ZASSERT(text != NULL);
  return sc_case(text, 1);
}

const char *stringcache_translate(const char *text, const char *from, const char *to) {
  if (text == NULL) return NULL;
  unsigned char map[256];
  for (int i = 0; i < 256; i++) map[i] = (unsigned char)i;
  /* Later pairings overwrite earlier ones, so the last pairing of a character wins. */
  for (size_t i = 0; from && to && from[i] && to[i]; i++) map[(unsigned char)from[i]] = (unsigned char)to[i];
  size_t len = strlen(text);
  char *b = sc_scratch((uint64_t)len + 1);
  // Each character is looked up once in the finished map, so replacements do not chain: from "ab"
  // to "ba" swaps the two letters. Pairing stops at the end of the shorter of from and to.
  for (size_t i = 0; i < len; i++) b[i] = (char)map[(unsigned char)text[i]];
  b[len] = 0;
  return sc_intern(b, NULL);
}

const char *stringcache_trimChars(const char *text, const char *set) {
  if (text == NULL) return NULL;
  if (set == NULL) set = "";
  // Keeping s below e stops the scan at the end of the text, where strchr would otherwise match
  // the terminating zero of any set. A text made up only of set characters gives the empty text.
  const char *s = text, *e = text + strlen(text);
  while (s < e && strchr(set, *s)) s++;
  while (e > s && strchr(set, e[-1])) e--;
  return sc_internN(s, (size_t)(e - s));
}

const char *stringcache_trim(const char *text) {
  ZASSERT(text != NULL);
  return stringcache_trimChars(text, "\t\n\v\f\r ");
}

const char *stringcache_chomp(const char *text) {
  ZASSERT(text != NULL);
  size_t len = strlen(text);
  while (len && sc_isLineEnd(text[len - 1])) len--;
  // Removes all trailing line ends, not just one: "a\r\n\n" gives "a".
  return sc_internN(text, len);
}

const char *stringcache_firstLine(const char *text) {
  if (text == NULL) return NULL;
  return sc_internN(text, strcspn(text, "\r\n"));
}

const char *stringcache_basename(const char *text) {
  if (text == NULL) return NULL;
  // A text that ends in a slash gives the empty text.
  const char *slash = strrchr(text, '/');
  return sc_intern(slash ? slash + 1 : text, NULL);
}

const char *stringcache_dirname(const char *text) {
  if (text == NULL) return NULL;
  const char *slash = strrchr(text, '/');
  // No slash gives null rather than "."; "a/b" gives "a".
  if (slash == NULL) return NULL;
  return sc_internN(text, (size_t)(slash - text));
}

const char *stringcache_absPath(const char *path) {
  char *abs = osdep_absPath(path);
  if (abs == NULL) return NULL;
  const char *r = sc_intern(abs, NULL);
  // osdep_absPath hands over a heap block, which is freed once sc_intern has taken its own copy.
  free(abs);
  return r;
}

static const char *sc_skipDot(const char *ext) {
  // Treated as empty, so sc_joinExtension then ends the name with a bare dot.
  if (ext == NULL) return "";
  return *ext == '.' ? ext + 1 : ext;
}

/* Interns the first stem bytes of name, a ".", and ext without its leading dot. */
static const char *sc_joinExtension(const char *name, size_t stem, const char *ext) {
  ext = sc_skipDot(ext);
  size_t le = strlen(ext);
  char *b = sc_scratch((uint64_t)stem + le + 2);
  memcpy(b, name, stem);
  b[stem] = '.';
  memcpy(b + stem + 1, ext, le + 1);
  return sc_intern(b, NULL);
}

const char *stringcache_setExtension(const char *name, const char *ext) {
  if (name == NULL) return NULL;
  const char *dot = strrchr(name, '.');
  return sc_joinExtension(name, dot ? (size_t)(dot - name) : strlen(name), ext);
}

const char *stringcache_stripExtension(const char *name) {
  if (name == NULL) return NULL;
  const char *dot = strrchr(name, '.');
  // A dot with a slash after it belongs to a directory, so "dir.d/file" stays whole, while
  // "a/x.tar.gz" loses only ".gz".
  if (dot == NULL || strchr(dot, '/')) return sc_intern(name, NULL);
  return sc_internN(name, (size_t)(dot - name));
}

const char *stringcache_addExtension(const char *name, const char *ext) {
  if (name == NULL) return NULL;
  return sc_joinExtension(name, strlen(name), ext);
}

// Takes the first open character and the first close after it, without counting nesting: "(a(b)c)"
// with parentheses gives "a(b". The two positions point into text itself, and openAt stays set
// even when no close follows.
const char *stringcache_between(const char *text, int open, int close, const char **openAt, const char **closeAt) {
  if (openAt) *openAt = NULL;
  if (closeAt) *closeAt = NULL;
  if (text == NULL) return NULL;
  const char *o = strchr(text, open);
  if (o == NULL) return NULL;
  if (openAt) *openAt = o;
  const char *c = strchr(o + 1, close);
  if (c == NULL) return NULL;
  if (closeAt) *closeAt = c;
  return sc_internN(o + 1, (size_t)(c - o - 1));
}

const char *cache_escape(const char *text, const char *set, int escape) {
  if (text == NULL) return NULL;
  if (set == NULL) set = "";
  if (escape == 0) escape = '\\';
  // Counting the hits first gives the exact size, one extra byte per hit, and lets a text without
  // hits skip the rebuilding.
  size_t len = strlen(text), hits = 0;
  for (const char *p = text; *p; p++)
    if (strchr(set, *p)) hits++;
  if (hits == 0) return sc_intern(text, NULL);
  char *b = sc_scratch((uint64_t)len + hits + 1), *o = b;
  for (const char *p = text; *p; p++) {
    if (strchr(set, *p)) *o++ = (char)escape;
    *o++ = *p;
  }
  *o = 0;
  return sc_intern(b, NULL);
}

const char *stringcache_quote(const char *text, int quote) {
  char set[2] = {(char)quote, 0};
  // The escaped body is a block of its own, not the scratch buffer, so the buffer can be reused
  // below for the quoted form.
  const char *body = cache_escape(text ? text : "", set, '\\');
  size_t lb = strlen(body);
  char *b = sc_scratch((uint64_t)lb + 3);
  b[0] = (char)quote;
  memcpy(b + 1, body, lb);
  b[lb + 1] = (char)quote;
  b[lb + 2] = 0;
  return sc_intern(b, NULL);
}

static const char *sc_endsWith(const char *text, const char *suffix, int nocase) {
  if (text == NULL || suffix == NULL) return NULL;
  size_t lt = strlen(text), ls = strlen(suffix);
  if (lt < ls) return NULL;
  // The tail shares text's terminating zero, so it can be interned without copying it first. It
  // keeps text's own case, and an empty suffix matches with an empty, non-null result.
  const char *tail = text + lt - ls;
  for (size_t i = 0; i < ls; i++) {
    int a = (unsigned char)tail[i], b = (unsigned char)suffix[i];
    if (nocase ? sc_lower(a) != sc_lower(b) : a != b) return NULL;
  }
  return sc_intern(tail, NULL);
}

const char *stringcache_endsWith(const char *text, const char *suffix) { return sc_endsWith(text, suffix, 0); }
const char *stringcache_endsWithNoCase(const char *text, const char *suffix) { return sc_endsWith(text, suffix, 1); }
int stringcache_hasSuffix(const char *text, const char *suffix) { return sc_endsWith(text, suffix, 0) != NULL; }
int stringcache_hasSuffixNoCase(const char *text, const char *suffix) { return sc_endsWith(text, suffix, 1) != NULL; }

static const char *sc_afterPrefix(const char *text, const char *prefix, int nocase) {
  if (text == NULL || prefix == NULL) return NULL;
  size_t i = 0;
  for (; prefix[i]; i++) {
    int a = (unsigned char)text[i], b = (unsigned char)prefix[i];
    if (a == 0 || (nocase ? sc_lower(a) != sc_lower(b) : a != b)) return NULL;
  }
  // Returns what follows the prefix, so a text equal to the prefix gives an empty text, not null;
  // the hasPrefix tests rely on that difference.
  return sc_intern(text + i, NULL);
}

const char *stringcache_afterPrefix(const char *text, const char *prefix) { return sc_afterPrefix(text, prefix, 0); }
const char *stringcache_afterPrefixNoCase(const char *text, const char *prefix) { return sc_afterPrefix(text, prefix, 1); }
int stringcache_hasPrefix(const char *text, const char *prefix) { return sc_afterPrefix(text, prefix, 0) != NULL; }
int stringcache_hasPrefixNoCase(const char *text, const char *prefix) { return sc_afterPrefix(text, prefix, 1) != NULL; }

Vector *stringcache_split(const char *text, const char *delims) {
  Vector *v = vec_new();
  if (text == NULL) return v;
  if (delims == NULL) delims = "";
  const char *p = text;
  for (;;) {
    // Skips a whole run of delimiters, so no empty pieces arise: ",a,,b" split at "," gives "a"
    // and "b". With no delimiters the whole text is one piece.
    p += strspn(p, delims);
    if (*p == 0) break;
    size_t n = strcspn(p, delims);
    vec_add(v, sc_internN(p, n));
    p += n;
  }
  return v;
}

/* The line is gathered in one growing block (doubling, so a line of n bytes
** costs O(n) memory and copying) and interned once; pieces of at most
** SC_LINE_PIECE - 1 characters are read until one ends in a line end. */
const char *stringcache_readLine(FILE *fp) {
  char piece[SC_LINE_PIECE];
  if (fgets(piece, sizeof piece, fp) == NULL) return NULL;
  size_t len = strlen(piece);
  // A piece shorter than the buffer allows means that the line or the file ended, so common lines
  // need no heap block. The line end stays in the result.
  if (len < SC_LINE_PIECE - 1 || sc_isLineEnd(piece[len - 1])) return sc_intern(piece, NULL);
  size_t cap = 4 * SC_LINE_PIECE;
  char *line = (char *)mem_alloc(cap);
  memcpy(line, piece, len + 1);
  while (!sc_isLineEnd(line[len - 1])) {
    // Keeps room for a full piece before each read. Starting at 4096 bytes, full pieces bring len
    // to 1023, 2046, 3069 and 4092; only then are fewer than 1024 bytes left, and the block grows
    // to 8192.
    if (cap - len < SC_LINE_PIECE) {
      size_t bigger = mem_mulSize(cap, 2);
      char *grown = (char *)mem_alloc(bigger);
      memcpy(grown, line, len + 1);
      free(line);
      line = grown;
      cap = bigger;
    }
    if (fgets(line + len, SC_LINE_PIECE, fp) == NULL) break;
    len += strlen(line + len);
  }
  const char *r = sc_intern(line, line);
  // A different pointer means that the table already held this text, so the gathered block is no
  // longer needed; otherwise the block itself is the result and must stay.
  if (r != line) free(line);
  return r;
}
