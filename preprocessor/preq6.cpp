// The preprocessor's character reader, tokenizer, dumps and message display.
#include "preq6.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "buffer.h"
#include "freecache.h"
#include "html.h"
#include "macro.h"
#include "preq1.h"
#include "preq3.h"
#include "stringcache.h"
#include "zassert.h"

/* ---------------------------------------------------------------- classes */

struct ScanClasses {
  uint8_t c[256];
};

static constexpr ScanClasses buildClasses(void) {
  ScanClasses s{};
  for (int i = '0'; i <= '9'; i++) s.c[i] = CC_DIGIT;
  for (int i = 'A'; i <= 'Z'; i++) s.c[i] = CC_IDENT;
  for (int i = 'a'; i <= 'z'; i++) s.c[i] = CC_IDENT;
  s.c['_'] = s.c['$'] = s.c[0x1D] = CC_IDENT;
  s.c['\t'] = s.c[' '] = s.c[0x1F] = CC_SPACE;
  s.c['"'] = s.c['\''] = CC_QUOTE;
  s.c['.'] = CC_DOT;
  s.c['\\'] = CC_BACKSLASH;
  s.c[0] = CC_END;
  for (const char *p = "+-*/%&|^=<>?:!~"; *p; p++) s.c[(unsigned char)*p] = CC_OP;
  s.c['('] = CC_LPAREN;
  s.c[')'] = CC_RPAREN;
  return s;
}
static constexpr ScanClasses kClasses = buildClasses();
const uint8_t *const scan_class = kClasses.c;

/* Bytes that need the slow path of get_char, outside and inside literals. */
static constexpr ScanClasses buildSpecial(int literal) {
  ScanClasses s{};
  s.c['\n'] = s.c['?'] = s.c['\r'] = 1;
  if (!literal) s.c['\v'] = s.c['\f'] = s.c['/'] = s.c['\\'] = 1;
  return s;
}
static ScanClasses gSpecialNormal = buildSpecial(0);
static constexpr ScanClasses kSpecialLiteral = buildSpecial(1);
static const uint8_t *gSpecial = gSpecialNormal.c;

/* ---------------------------------------------------------------- state */

InputLevel *gInput;
uint32_t gLine = 1;
int gInLiteral;
int gMarkerRequested;
int gCopyComments;
uint32_t gIdentMax = 31;
int gStopAtFileEnd;

static int gNoCommentScan;     /* reading the character after "/" */
static int gVorasm;
static int gAsmNumbers;        /* inside an #asm block every letter continues a number */
static int gUnterminated;      /* the last copy_literal met the end of its line */

/* Message display. */
static int gFormatMode;
static int gAtMain;
static const char *gPosName;
static InputLevel *gPosLevel;  /* file level read inside its current line, or null */
static size_t gPosRead;
static uint32_t gPosLine;
static uint64_t gPosLineStart, gPosCurrent;
static int gLineShown;
static const char *gLastDisplayFile;
static int gHtmlTable;         /* the HTML macro table is open */

#define PB_COUNTED 0x100       /* a pushed-back newline that was counted in gLine */

void scan_setVorasm(int on) {
  gVorasm = on;
  gSpecialNormal.c[';'] = on ? 1 : 0;
}

void scan_setAsmBlock(int on) { gAsmNumbers = on; }

/* ---------------------------------------------------------------- levels */

void *scan_alloc(size_t size) {
  if (size > UINT32_MAX) alert_fatal(296);
  return mem_alloc((uint32_t)size);
}

static InputLevel *newLevel(int kind, const char *name) {
  InputLevel *l = (InputLevel *)mem_alloc(sizeof *l);
  l->il_kind = kind;
  l->il_name = stringcache_add(name != nullptr ? name : "");
  buf_arrayInit(&l->il_pb, sizeof(int));
  return l;
}

/* A NUL byte ends its line there; file data always ends with a newline.
** The buffer has room for one more byte than size. */
static size_t prepareData(unsigned char *data, size_t size) {
  if (memchr(data, 0, size) != nullptr) {
    size_t o = 0, i = 0;
    while (i < size) {
      while (i < size && data[i] != 0 && data[i] != '\n') data[o++] = data[i++];
      if (i < size && data[i] == 0)
        while (i < size && data[i] != '\n') i++;
      data[o++] = '\n';
      i++;
    }
    size = o;
  }
  if (size > 0 && data[size - 1] != '\n') data[size++] = '\n';
  return size;
}

/* Pushes onto a stack of ints; the buffer module is called only to grow it. */
static inline void intPush(BufArray *a, int c) {
  if (a->count == a->cap) buf_arrayReserve(a, 1);
  ((int *)a->data)[a->count++] = c;
}

static void pbPush(InputLevel *l, int c) { intPush(&l->il_pb, c); }
static inline int pbTop(const InputLevel *l) { return ((const int *)l->il_pb.data)[l->il_pb.count - 1]; }
static inline int pbPop(InputLevel *l) {
  int c = pbTop(l);
  l->il_pb.count--;
  return c;
}

void push_file(const char *name, unsigned char *data, size_t size) {
  InputLevel *l = newLevel(IL_FILE, name);
  l->il_data = data;
  l->il_size = prepareData(data, size);
  if (gInput != nullptr) gInput->il_savedLine = gLine;
  l->il_prev = gInput;
  gInput = l;
  gLine = 1;
  gMarkerRequested = 1;
}

void scan_pushMain(const char *name, unsigned char *data, size_t size, const char *prefix) {
  push_file(name, data, size);
  /* The prefix is read first and its newlines are not counted. */
  for (size_t n = prefix != nullptr ? strlen(prefix) : 0; n > 0; n--) pbPush(gInput, (unsigned char)prefix[n - 1]);
}

void push_text(const char *text, size_t len, int barrier) {
  InputLevel *l = newLevel(IL_TEXT, "");
  l->il_data = (unsigned char *)scan_alloc(len + 1);
  memcpy(l->il_data, text, len);
  l->il_size = len;
  l->il_barrier = barrier;
  l->il_prev = gInput;
  gInput = l;
}

void scan_popLevel(void) {
  InputLevel *l = gInput;
  ZASSERT(l != nullptr);
  gInput = l->il_prev;
  if (l->il_kind == IL_FILE && gInput != nullptr) {
    gLine = gInput->il_savedLine;
    gMarkerRequested = 1;
  }
  free(l->il_data);
  buf_arrayFree(&l->il_pb);
  free(l);
}

void scan_resetRun(void) {
  while (gInput != nullptr) scan_popLevel();
  gLine = 1;
  gMarkerRequested = 0;
  gCopyComments = 0;
  gIdentMax = 31;
  gStopAtFileEnd = 0;
  gNoCommentScan = 0;
  gUnterminated = 0;
  scan_setLiteral(0);
  scan_setVorasm(0);
  scan_setAsmBlock(0);
  gFormatMode = 0;
  gAtMain = 0;
  gPosName = nullptr;
  gPosLevel = nullptr;
  gPosRead = 0;
  gPosLine = 0;
  gPosLineStart = gPosCurrent = 0;
  gLineShown = 0;
  gLastDisplayFile = nullptr;
  gHtmlTable = 0;
  scan_bufReset();
  scan_arenaReset();
}

InputLevel *scan_fileLevel(void) {
  for (InputLevel *l = gInput; l != nullptr; l = l->il_prev)
    if (l->il_kind == IL_FILE) return l;
  return nullptr;
}

const char *scan_levelName(const InputLevel *l) {
  if (l == nullptr) return "";
  return l->il_lineName != nullptr ? l->il_lineName : l->il_name;
}

static int nextLine(InputLevel *l) {
  if (l->il_pos >= l->il_size) return 0;
  l->il_lineStart = l->il_pos;
  if (l->il_kind == IL_FILE) {
    const unsigned char *nl = (const unsigned char *)memchr(l->il_data + l->il_pos, '\n', l->il_size - l->il_pos);
    l->il_lineEnd = nl != nullptr ? (size_t)(nl - l->il_data) + 1 : l->il_size;
    gLineShown = 0;
    gLastDisplayFile = nullptr;
  } else {
    l->il_lineEnd = l->il_size;
  }
  l->il_trigraphWarned = 0;
  return 1;
}

/* ---------------------------------------------------------------- reader */

static int specialChar(InputLevel *l, int c);

int get_char(void) {
  for (;;) {
    InputLevel *l = gInput;
    if (l->il_pb.count) {
      int c = pbPop(l);
      if (c & PB_COUNTED) {
        gLine++;
        c &= 0xFF;
      }
      return c;
    }
    if (l->il_pos >= l->il_lineEnd && !nextLine(l)) {
      if (l->il_prev == nullptr || l->il_barrier || (gStopAtFileEnd && l->il_kind == IL_FILE)) return 0;
      scan_popLevel();
      continue;
    }
    int c = l->il_data[l->il_pos++];
    if (!gSpecial[c]) return c;
    c = specialChar(l, c);
    if (c >= 0) return c;
  }
}

/* get_char with the common case inline. */
static inline int nextc(void) {
  InputLevel *l = gInput;
  if (l->il_pb.count == 0 && l->il_pos < l->il_lineEnd) {
    int c = l->il_data[l->il_pos];
    if (!gSpecial[c]) {
      l->il_pos++;
      return c;
    }
  }
  return get_char();
}

void unget_char(int c) {
  if (c <= 0) return;
  InputLevel *l = gInput;
  /* Newlines of the main input's prefix are read before any of its data. */
  if (c == '\n' && l->il_kind == IL_FILE && l->il_pos > 0) {
    gLine--;
    c |= PB_COUNTED;
  }
  pbPush(l, c);
}

static inline int peekc(void) {
  InputLevel *l = gInput;
  if (l->il_pb.count) return pbTop(l) & 0xFF;
  if (l->il_pos < l->il_lineEnd && !gSpecial[l->il_data[l->il_pos]]) return l->il_data[l->il_pos];
  int c = get_char();
  unget_char(c);
  return c;
}

static int trigraphOf(int c) {
  switch (c) {
  case '=': return '#';
  case '(': return '[';
  case '/': return '\\';
  case ')': return ']';
  case '\'': return '^';
  case '<': return '{';
  case '!': return '|';
  case '>': return '}';
  case '-': return '~';
  }
  return 0;
}

static int commentCopy(void) { return gCopyComments && !gPreq.depStyle && gInput->il_kind == IL_FILE; }

/* Next byte of a comment: push-back first, then the level's data with its
** newlines counted; 0 at the end of the level's text (the level stays). */
static int commentChar(void) {
  InputLevel *l = gInput;
  if (l->il_pb.count) {
    int c = pbPop(l);
    if (c & PB_COUNTED) {
      gLine++;
      c &= 0xFF;
    }
    return c;
  }
  if (l->il_pos >= l->il_lineEnd && !nextLine(l)) return 0;
  int c = l->il_data[l->il_pos++];
  if (c == '\n' && l->il_kind == IL_FILE) gLine++;
  return c;
}

static int lineComment(int first) {
  int copy = commentCopy();
  if (copy) {
    out_char(first);
    if (first == '/') out_char('/');
  }
  for (;;) {
    int c = commentChar();
    if (c == 0) return -1;
    if (c == '\n') return '\n';
    if (first == '/' && c == '\\') {
      /* A backslash before the newline (blanks between allowed) continues the comment. */
      InputLevel *l = gInput;
      size_t p = l->il_pos;
      while (l->il_pb.count == 0 && p < l->il_lineEnd && (l->il_data[p] == ' ' || l->il_data[p] == '\t' || l->il_data[p] == '\r')) p++;
      if (l->il_pb.count == 0 && p < l->il_lineEnd && l->il_data[p] == '\n') {
        if (copy) out_write((const char *)l->il_data + l->il_pos - 1, p - l->il_pos + 2);
        else gMarkerRequested = 1;
        l->il_pos = p + 1;
        if (l->il_kind == IL_FILE) gLine++;
        continue;
      }
    }
    if (copy) out_char(c);
  }
}

static int blockComment(void) {
  int copy = commentCopy();
  if (copy) out_write("/*", 2);
  int prev = 0;
  for (;;) {
    int c = commentChar();
    if (c == 0) {
      InputLevel *l = gInput;
      if (l->il_kind == IL_FILE) {
        if (l->il_prev == nullptr) alert_msg(139);
        /* The comment ends with the included file, so the includer's text is kept. */
        else alert_msg(180);
      }
      return -1;
    }
    if (copy) out_char(c);
    else if (c == '\n') gMarkerRequested = 1;
    if (prev == '*' && c == '/') break;
    if (prev == '/' && c == '*') alert_msg(179);
    prev = c;
  }
  int n = get_char();
  unget_char(n);
  if (n == 0 || scan_class[n] == CC_SPACE || n == '\n') return -1;
  return ' ';
}

static int backslash(InputLevel *l) {
  size_t p = l->il_pos;
  const unsigned char *d = l->il_data;
  int blanks = 0;
  while (p < l->il_lineEnd && (scan_class[d[p]] == CC_SPACE || d[p] == '\r')) {
    if (d[p] != '\r') blanks = 1;
    p++;
  }
  if (p < l->il_lineEnd && d[p] == '\n') {
    if (blanks) alert_msg(1342);
    l->il_pos = p + 1;
    /* The joined line stands for two, so the next line needs a marker. */
    if (l->il_kind == IL_FILE) {
      gLine++;
      gMarkerRequested = 1;
    }
    return -1;
  }
  return '\\';
}

static int specialChar(InputLevel *l, int c) {
  switch (c) {
  case '\n':
    if (l->il_kind == IL_FILE) gLine++;
    return '\n';
  case '?': {
    if (l->il_kind != IL_FILE || l->il_pos + 1 >= l->il_lineEnd || l->il_data[l->il_pos] != '?') return '?';
    int r = trigraphOf(l->il_data[l->il_pos + 1]);
    if (r == 0) return '?';
    if (!l->il_trigraphWarned) {
      l->il_trigraphWarned = 1;
      alert_msg(1470, (int)l->il_data[l->il_pos + 1]);
    }
    /* Written back so that pushing the character back works. */
    l->il_data[l->il_pos + 1] = (unsigned char)r;
    l->il_pos += 2;
    if (r == '\\' && !gInLiteral) return backslash(l);
    return r;
  }
  case '\r':
    if (gInLiteral && !(l->il_pos < l->il_lineEnd && l->il_data[l->il_pos] == '\n')) return '\r';
    return -1;
  case '\v':
  case '\f':
    return ' ';
  case ';':
    return lineComment(';');
  case '/': {
    if (gNoCommentScan) return '/';
    gNoCommentScan = 1;
    int c2 = get_char();
    gNoCommentScan = 0;
    if (c2 == '*') return blockComment();
    if (c2 == '/') return lineComment('/');
    unget_char(c2);
    return '/';
  }
  case '\\':
    return backslash(l);
  }
  return c;
}

void skip_line(void) {
  for (;;) {
    int c = nextc();
    if (c == '\n' || c == 0) return;
    /* Literals are followed so that a comment opener inside one is not taken for a comment. */
    if (c == '"' || c == '\'') {
      scan_bufReset();
      copy_literal(c);
    }
  }
}

int next_nonspace(void) {
  int c;
  do c = nextc();
  while (scan_class[c] == CC_SPACE);
  return c;
}

/* ---------------------------------------------------------------- buffers */

static Buf gBuf;

void scan_bufReset(void) {
  gBuf.len = 0;
  if (gBuf.data != nullptr) gBuf.data[0] = 0;
}

void scan_bufAdd(int c) { scan_bufPutc(&gBuf, c); }

const char *scan_bufText(void) { return buf_cstr(&gBuf); }

size_t scan_bufLen(void) { return gBuf.len; }

/* The line arena: chunks kept from one line to the next. */
struct ArenaChunk {
  ArenaChunk *ac_next;
  size_t ac_size;
  size_t ac_used;
  alignas(8) unsigned char ac_data[1];
};
static ArenaChunk *gArenaFirst, *gArenaCur;
#define ARENA_CHUNK 65536

void *scan_arenaAlloc(size_t size) {
  size = (size + 7) & ~(size_t)7;
  if (gArenaCur == nullptr || gArenaCur->ac_used + size > gArenaCur->ac_size) {
    ArenaChunk *next = gArenaCur != nullptr ? gArenaCur->ac_next : gArenaFirst;
    while (next != nullptr && next->ac_size < size) next = next->ac_next;
    if (next == nullptr) {
      size_t cap = size > ARENA_CHUNK ? size : ARENA_CHUNK;
      next = (ArenaChunk *)scan_alloc(sizeof(ArenaChunk) + cap);
      next->ac_size = cap;
      if (gArenaCur == nullptr) {
        next->ac_next = gArenaFirst;
        gArenaFirst = next;
      } else {
        next->ac_next = gArenaCur->ac_next;
        gArenaCur->ac_next = next;
      }
    }
    next->ac_used = 0;
    gArenaCur = next;
  }
  void *p = gArenaCur->ac_data + gArenaCur->ac_used;
  gArenaCur->ac_used += size;
  return p;
}

void scan_arenaReset(void) {
  if (gArenaFirst == nullptr) return;
  /* A few ordinary chunks stay for the next line; large ones made for a big
  ** expansion are freed. */
  ArenaChunk **pp = &gArenaFirst->ac_next;
  int kept = 0;
  while (*pp != nullptr) {
    ArenaChunk *c = *pp;
    if (kept < 8 && c->ac_size == ARENA_CHUNK) {
      kept++;
      c->ac_used = 0;
      pp = &c->ac_next;
    } else {
      *pp = c->ac_next;
      free(c);
    }
  }
  gArenaFirst->ac_used = 0;
  gArenaCur = gArenaFirst;
}

void *scan_arenaRegrow(void *old, uint32_t count, uint32_t *cap, size_t unit) {
  size_t n = buf_grow(*cap, (size_t)count + 1, unit);
  if (n > UINT32_MAX) alert_fatal(296);
  void *m = scan_arenaAlloc(n * unit);
  memcpy(m, old, (size_t)count * unit);
  *cap = (uint32_t)n;
  return m;
}

const char *scan_arenaString(const char *text, size_t len) {
  char *p = (char *)scan_arenaAlloc(len + 1);
  memcpy(p, text, len);
  p[len] = 0;
  return p;
}

/* ---------------------------------------------------------------- atoms */

/* Open addressing in one array of words, each an atom's address with eight
** bits of its hash in the top byte (0 for an empty slot): a probe reads the
** words, and reads an atom only when its word's byte matches, so looking up
** a new name (every #define of a header of registers) touches one place of
** the table and no atom, and an insert writes the word it read.  Atoms lie
** below 2^56 (user addresses of every host we build for); atomNew checks. */
static uint64_t *gAtomSlots;
static uint32_t gAtomCap, gAtomCount;

/* Atoms are cut from blocks of their own, which a rehash walks in the order
** the atoms were made (reading their hashes in place of the table's). */
struct AtomBlock {
  AtomBlock *ab_next;
  size_t ab_used;
  alignas(8) unsigned char ab_data[1];
};
static AtomBlock *gAtomBlocks;
static size_t gAtomBlockLeft;
#define ATOM_BLOCK 65536
#define ATOM_ADDR_BITS 56

/* The tag: the hash's top seven bits above those that pick a slot, and a bit
** that no empty slot has. */
static inline uint64_t atomTag(uint32_t h) { return (uint64_t)(0x80 | (h >> 25)) << ATOM_ADDR_BITS; }
static inline Atom *slotAtom(uint64_t w) { return (Atom *)(uintptr_t)(w & (((uint64_t)1 << ATOM_ADDR_BITS) - 1)); }
static inline size_t atomSize(uint32_t len) { return (offsetof(Atom, at_text) + len + 1 + 7) & ~(size_t)7; }

/* FNV-1a, then a finishing mix: its multiplication carries no high bits
** down, so the low bits that pick a slot (and a macro chain) would depend on
** the low bits of each byte alone, and names that differ in a few digits
** (REG000123_BIT) would crowd into few slots. */
static uint32_t atomHash(const char *s, uint32_t len) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < len; i++) h = (h ^ (unsigned char)s[i]) * 16777619u;
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

static void atomGrow(void) {
  /* A large table grows four times over: each growth places every atom
  ** again, at a place of the table that is rarely in the cache. */
  uint32_t cap = gAtomCap == 0 ? 4096 : gAtomCap < 65536 ? gAtomCap * 2 : gAtomCap * 4;
  free(gAtomSlots);
  gAtomSlots = (uint64_t *)mem_alloc((size_t)cap * sizeof(uint64_t));
  gAtomCap = cap;
  /* The blocks hold every atom; the list is newest first, and the order
  ** the atoms go back in does not matter. */
  for (AtomBlock *b = gAtomBlocks; b != nullptr; b = b->ab_next)
    for (size_t off = 0; off < b->ab_used;) {
      Atom *a = (Atom *)(b->ab_data + off);
      uint32_t j = a->at_hash & (cap - 1);
      while (gAtomSlots[j] != 0) j = (j + 1) & (cap - 1);
      gAtomSlots[j] = atomTag(a->at_hash) | (uintptr_t)a;
      off += atomSize(a->at_len);
    }
}

static Atom *atomNew(const char *text, uint32_t len, uint32_t h) {
  size_t need = atomSize(len);
  if (need > gAtomBlockLeft) {
    size_t cap = need > ATOM_BLOCK ? need : ATOM_BLOCK;
    AtomBlock *b = (AtomBlock *)scan_alloc(offsetof(AtomBlock, ab_data) + cap);
    ZASSERT(((uintptr_t)b + sizeof *b + cap) >> ATOM_ADDR_BITS == 0);
    b->ab_next = gAtomBlocks;
    gAtomBlocks = b;
    gAtomBlockLeft = cap;
  }
  Atom *a = (Atom *)(gAtomBlocks->ab_data + gAtomBlocks->ab_used);
  gAtomBlocks->ab_used += need;
  gAtomBlockLeft -= need;
  a->at_hash = h;
  a->at_len = len;
  uint32_t key = len;
  for (uint32_t i = 0; i < len; i++) key += (unsigned char)text[i];
  a->at_key = key;
  memcpy(a->at_text, text, len);
  a->at_text[len] = 0;
  return a;
}

Atom *scan_atom(const char *text, uint32_t len) { return scan_atomHashed(text, len, atomHash(text, len)); }

Atom *scan_atomHashed(const char *text, uint32_t len, uint32_t h) {
  /* Three quarters full at most. */
  if (gAtomCount >= gAtomCap / 4 * 3) atomGrow();
  uint64_t tag = atomTag(h);
  uint32_t j = h & (gAtomCap - 1);
  for (uint64_t w; (w = gAtomSlots[j]) != 0; j = (j + 1) & (gAtomCap - 1)) {
    if ((w & ~(((uint64_t)1 << ATOM_ADDR_BITS) - 1)) != tag) continue;
    Atom *a = slotAtom(w);
    if (a->at_hash == h && a->at_len == len && memcmp(a->at_text, text, len) == 0) return a;
  }
  Atom *a = atomNew(text, len, h);
  gAtomSlots[j] = tag | (uintptr_t)a;
  gAtomCount++;
  return a;
}

uint32_t scan_atomPrefetch(const char *text, uint32_t len) {
  uint32_t h = atomHash(text, len);
  if (gAtomCap != 0) __builtin_prefetch(&gAtomSlots[h & (gAtomCap - 1)]);
  return h;
}

/* ---------------------------------------------------------------- tokens */

/* Bytes that continue an identifier. */
static constexpr ScanClasses buildIdentTail(void) {
  ScanClasses s{};
  for (int i = 0; i < 256; i++) s.c[i] = kClasses.c[i] == CC_IDENT || kClasses.c[i] == CC_DIGIT;
  return s;
}
static constexpr ScanClasses kIdentTail = buildIdentTail();

/* Copies the identifier starting with c to buf (room for 256 bytes), cut to
** the significance length; its length.  The rest of the name is taken
** straight from the level's line while no character there needs get_char
** (a splice, a trigraph, a comment opener or the line's end), which is how
** nearly every name ends. */
static uint32_t readIdent(int c, char *buf) {
  uint32_t n = 0, max = gIdentMax;
  buf[n++] = (char)c;
  InputLevel *l = gInput;
  if (l->il_pb.count == 0) {
    const unsigned char *d = l->il_data, *p = d + l->il_pos, *e = d + l->il_lineEnd, *q = p;
    while (q < e && kIdentTail.c[*q]) q++;
    size_t run = (size_t)(q - p), keep = run < max - n ? run : max - n;
    memcpy(buf + n, p, keep);
    n += (uint32_t)keep;
    l->il_pos += run;
    if (q < e && !gSpecial[*q]) return n;
  }
  for (;;) {
    if (l->il_pb.count == 0 && l->il_pos < l->il_lineEnd) {
      int d = l->il_data[l->il_pos];
      if (kIdentTail.c[d]) {
        l->il_pos++;
        if (n < max) buf[n++] = (char)d;
        continue;
      }
      if (!gSpecial[d]) break;
    }
    c = get_char();
    if (kIdentTail.c[c]) {
      if (n < max) buf[n++] = (char)c;
      l = gInput;
      continue;
    }
    unget_char(c);
    break;
  }
  return n;
}

Atom *read_identifier(int c) {
  char buf[260];
  uint32_t n = readIdent(c, buf);
  return scan_atom(buf, n);
}

uint32_t scan_readWord(int c, char *buf) {
  uint32_t n = readIdent(c, buf);
  buf[n] = 0;
  return n;
}

/* Bytes of a plain line (scan_plainTokens): 1 a blank, 2 a byte that
** starts a name, 3 a digit, 0 any other. */
enum { PLAIN_OTHER, PLAIN_BLANK, PLAIN_NAME, PLAIN_DIGIT };
static constexpr ScanClasses buildPlain(void) {
  ScanClasses s{};
  s.c[' '] = s.c['\t'] = PLAIN_BLANK;
  for (int i = 'A'; i <= 'Z'; i++) s.c[i] = PLAIN_NAME;
  for (int i = 'a'; i <= 'z'; i++) s.c[i] = PLAIN_NAME;
  s.c['_'] = s.c['$'] = PLAIN_NAME;
  for (int i = '0'; i <= '9'; i++) s.c[i] = PLAIN_DIGIT;
  return s;
}
static constexpr ScanClasses kPlain = buildPlain();
#define PLAIN_LINE_MAX 4096

int scan_plainTokens(PPToken **toks) {
  InputLevel *l = gInput;
  if (l->il_kind != IL_FILE || l->il_pb.count != 0) return -1;
  const unsigned char *d = l->il_data;
  size_t p = l->il_pos, e = l->il_lineEnd;
  if (e <= p || e - p > PLAIN_LINE_MAX || d[e - 1] != '\n') return -1;
  e--;
  /* The whole line is checked before anything is read: a number is digits
  ** alone up to a blank or the end (a letter after it would be read as part
  ** of it, or as a name of its own). */
  uint32_t n = 0;
  for (size_t q = p; q < e;) {
    int k = kPlain.c[d[q]];
    if (k == PLAIN_OTHER) return -1;
    if (k == PLAIN_BLANK) {
      q++;
      continue;
    }
    for (q++; q < e && kPlain.c[d[q]] >= PLAIN_NAME; q++)
      if (k == PLAIN_DIGIT && kPlain.c[d[q]] != PLAIN_DIGIT) return -1;
    n++;
  }
  PPToken *v = n > 0 ? (PPToken *)scan_arenaAlloc(n * sizeof(PPToken)) : nullptr;
  uint8_t flags = 0;
  uint32_t i = 0;
  for (size_t q = p; q < e;) {
    if (kPlain.c[d[q]] == PLAIN_BLANK) {
      flags = TF_SPACE;
      q++;
      continue;
    }
    size_t start = q;
    for (q++; q < e && kPlain.c[d[q]] >= PLAIN_NAME; q++) {}
    PPToken *t = &v[i++];
    t->tk_flags = flags;
    t->tk_param = 0;
    flags = 0;
    uint32_t len = (uint32_t)(q - start);
    if (kPlain.c[d[start]] == PLAIN_NAME) {
      Atom *a = scan_atom((const char *)d + start, len < gIdentMax ? len : gIdentMax);
      t->tk_kind = TK_IDENT;
      t->tk_atom = a;
      t->tk_text = a->at_text;
      t->tk_len = a->at_len;
    } else {
      t->tk_kind = TK_NUMBER;
      t->tk_atom = nullptr;
      t->tk_text = scan_arenaString((const char *)d + start, len);
      t->tk_len = len;
    }
  }
  l->il_pos = e;
  *toks = v;
  return (int)n;
}

void copy_literal(int q) {
  scan_bufAdd(q);
  gUnterminated = 0;
  int saved = gInLiteral;
  gInLiteral = 1;
  gSpecial = kSpecialLiteral.c;
  for (;;) {
    int c = nextc();
    if (c == q) {
      scan_bufAdd(c);
      break;
    }
    if (c == '\n' || c == 0) {
      unget_char(c);
      gUnterminated = 1;
      break;
    }
    scan_bufAdd(c);
    if (c == '\\') {
      c = nextc();
      if (c == 0) break;
      scan_bufAdd(c);
    }
  }
  gInLiteral = saved;
  gSpecial = saved ? kSpecialLiteral.c : gSpecialNormal.c;
}

void scan_setLiteral(int on) {
  gInLiteral = on;
  gSpecial = on ? kSpecialLiteral.c : gSpecialNormal.c;
}

void copy_number(int c) {
  int hex = 0, dot = (c == '.'), exp = 0;
  scan_bufAdd(c);
  if (c == '0') {
    int n = nextc();
    if (n == 'x' || n == 'X') {
      hex = 1;
      scan_bufAdd(n);
    } else if (n == 'b' || n == 'B') {
      scan_bufAdd(n);
    } else {
      unget_char(n);
    }
  }
  for (;;) {
    c = nextc();
    if (scan_class[c] == CC_DIGIT || (hex && isxdigit(c)) || (gAsmNumbers && isalpha(c))) {
      scan_bufAdd(c);
      continue;
    }
    if (!hex && c == '.' && !dot && !exp) {
      dot = 1;
      scan_bufAdd(c);
      continue;
    }
    if (!hex && (c == 'e' || c == 'E') && !exp) {
      exp = 1;
      scan_bufAdd(c);
      int s = nextc();
      if (s == '+' || s == '-') scan_bufAdd(s);
      else unget_char(s);
      continue;
    }
    break;
  }
  if (dot || exp) {
    if (c == 'l' || c == 'L') {
      scan_bufAdd(c);
      c = nextc();
    }
  } else {
    int u = 0, lg = 0;
    while (((c == 'u' || c == 'U') && !u) || ((c == 'l' || c == 'L') && !lg)) {
      if (c == 'u' || c == 'U') u = 1;
      else lg = 1;
      scan_bufAdd(c);
      c = nextc();
    }
  }
  unget_char(c);
}

static const char *kCharSpelling[256];

const char *scan_charSpelling(int c) {
  c &= 0xFF;
  if (kCharSpelling[c] == nullptr) {
    char s[2] = {(char)c, 0};
    kCharSpelling[c] = scan_atom(s, 1)->at_text;
  }
  return kCharSpelling[c];
}

/* Two- and three-character punctuators by their first character. */
static const char *const kPunct2[] = {"++", "+=", "--", "-=", "->", "*=", "/=", "%=", "&&", "&=", "||", "|=",
                                      "^=", "==", "!=", "<<", "<=", ">>", ">=", "##", nullptr};

static void setText(PPToken *t, const char *text, uint32_t len) {
  t->tk_text = text;
  t->tk_len = len;
}

int scan_token(PPToken *t) {
  int c = nextc();
  uint8_t flags = 0;
  while (scan_class[c] == CC_SPACE) {
    flags = TF_SPACE;
    c = nextc();
  }
  t->tk_flags = flags;
  t->tk_atom = nullptr;
  t->tk_param = 0;
  switch (scan_class[c]) {
  case CC_END:
    t->tk_kind = TK_EOF;
    setText(t, "", 0);
    return TK_EOF;
  case CC_IDENT: {
    Atom *a = read_identifier(c);
    t->tk_kind = TK_IDENT;
    t->tk_atom = a;
    setText(t, a->at_text, a->at_len);
    return TK_IDENT;
  }
  case CC_DIGIT:
  number:
    scan_bufReset();
    copy_number(c);
    t->tk_kind = TK_NUMBER;
    setText(t, scan_arenaString(gBuf.data, gBuf.len), (uint32_t)gBuf.len);
    return TK_NUMBER;
  case CC_DOT: {
    int c2 = peekc();
    if (scan_class[c2] == CC_DIGIT) goto number;
    if (c2 == '.') {
      nextc();
      if (peekc() == '.') {
        nextc();
        t->tk_kind = TK_PUNCT;
        setText(t, "...", 3);
        return TK_PUNCT;
      }
      unget_char('.');
    }
    t->tk_kind = TK_PUNCT;
    setText(t, ".", 1);
    return TK_PUNCT;
  }
  case CC_QUOTE:
    scan_bufReset();
    copy_literal(c);
    if (gUnterminated) t->tk_flags |= TF_UNTERMINATED;
    t->tk_kind = c == '"' ? TK_STRING : TK_CHAR;
    setText(t, scan_arenaString(gBuf.data, gBuf.len), (uint32_t)gBuf.len);
    return t->tk_kind;
  default:
    break;
  }
  if (c == '\n') {
    t->tk_kind = TK_NL;
    setText(t, "\n", 1);
    return TK_NL;
  }
  if (strchr("+-*/%&|^=!<>#", c) != nullptr && c != 0) {
    int c2 = peekc();
    for (const char *const *p = kPunct2; *p; p++) {
      if ((*p)[0] != c || (*p)[1] != c2) continue;
      nextc();
      if ((c == '<' || c == '>') && c2 == c && peekc() == '=') {
        nextc();
        t->tk_kind = TK_PUNCT;
        setText(t, c == '<' ? "<<=" : ">>=", 3);
        return TK_PUNCT;
      }
      t->tk_kind = TK_PUNCT;
      setText(t, *p, 2);
      return TK_PUNCT;
    }
  }
  t->tk_kind = strchr("+-*/%&|^=!<>#()[]{},;:?~", c) != nullptr ? TK_PUNCT : TK_OTHER;
  setText(t, scan_charSpelling(c), 1);
  return t->tk_kind;
}

PPToken *scan_tokenizeText(const char *text, size_t len, uint32_t *count) {
  push_text(text, len, 1);
  uint32_t n = 0, cap = 0;
  PPToken *toks = nullptr;
  for (;;) {
    PPToken t;
    if (scan_token(&t) == TK_EOF) break;
    if (n == cap) toks = (PPToken *)scan_arenaGrow(toks, n, &cap, 8, sizeof(PPToken));
    toks[n++] = t;
  }
  scan_popLevel();
  *count = n;
  return toks;
}

int scan_peekParen(int stopAtNewline) {
  static BufArray skipped = {nullptr, 0, 0, sizeof(int)};
  buf_arrayTruncate(&skipped, 0);
  int newline = 0;
  gStopAtFileEnd++;
  for (;;) {
    int c = get_char();
    if (c == '(') {
      gStopAtFileEnd--;
      if (newline) gMarkerRequested = 1;
      return 1;
    }
    if (scan_class[c] == CC_SPACE || (c == '\n' && !stopAtNewline)) {
      if (c == '\n') newline = 1;
      intPush(&skipped, c);
      continue;
    }
    unget_char(c);
    for (size_t n = skipped.count; n > 0; n--) unget_char(*BUF_AT(&skipped, int, n - 1));
    gStopAtFileEnd--;
    return 0;
  }
}

/* ---------------------------------------------------------------- dumps */

void dump_macros(void) {
  char num[16];
  uint32_t count;
  MacroDef **all = macro_ordered(&count);
  for (uint32_t i = 0; i < count; i++) {
    const MacroDef *m = all[i];
    if (m->md_body == nullptr) continue;
    out_str("#define ");
    out_str(m->md_name);
    if (m->md_nparams >= 0) {
      out_char('(');
      for (int k = 0; k < m->md_nparams; k++) {
        snprintf(num, sizeof num, k ? ",val%d" : "val%d", k);
        out_str(num);
      }
      out_char(')');
    }
    out_char(' ');
    for (const uint32_t *b = m->md_body; *b; b++) {
      uint32_t c = *b;
      if (c >= MARK_PARAM && c <= MARK_PARAM + 32) {
        snprintf(num, sizeof num, "val%u", c - MARK_PARAM);
        out_str(num);
      } else if (c == MARK_PASTE) {
        out_str(" ##");
      } else if (c == MARK_STRINGIZE) {
        out_char('#');
      } else if (c == '\t' || c == '\n' || (c >= 32 && c < 127)) {
        out_char((int)c);
      } else if (c < 32) {
        out_char('^');
        out_char((int)c + 64);
      }
      /* Codes from 127 up (DEL, bytes 128 to 255, marks) are not written. */
    }
    out_char('\n');
  }
  free(all);
}

void print_include_search_list(void) {
  fflush(stderr);
  fputs("#include \"...\" search starts here:\n", stderr);
  fputs("#include <...> search starts here:\n", stderr);
  for (uint32_t i = 0; i < gPreq.includeCount; i++) fprintf(stderr, " %s\n", gPreq.includeDirs[i]);
  fputs("End of search list.\n", stderr);
  fflush(stderr);
}

void scan_htmlMacroRow(const MacroDef *m) {
  if (!gPreq.htmlOpen || !gHtmlTable) return;
  HTML_cell("<code>%s</code>", m->md_name);
  if (m->md_nparams == MACRO_OBJECT || m->md_body == nullptr) HTML_cell("%s", "none");
  else if (m->md_nparams == 0) HTML_cell("%s", "empty");
  else HTML_cell("%d", m->md_nparams);
  if (m->md_body == nullptr) {
    HTML_cell("<i>dynamic replacement</i>");
    return;
  }
  scan_bufReset();
  char tmp[24];
  for (const uint32_t *b = m->md_body; *b; b++) {
    uint32_t c = *b;
    if (c >= MARK_PARAM && c <= MARK_PARAM + 32) snprintf(tmp, sizeof tmp, "<%u>", c - MARK_PARAM);
    else if (c == '\t' || c == '\n' || (c >= 32 && c <= 126)) tmp[0] = (char)c, tmp[1] = 0;
    else if (c < 32) snprintf(tmp, sizeof tmp, "<^%c>", (int)c + 64);
    else snprintf(tmp, sizeof tmp, "<\\0%o>", c);
    for (const char *p = tmp; *p; p++) scan_bufAdd(*p);
  }
  HTML_cell("%s", scan_bufText());
}

void scan_htmlClose(void) {
  if (!gPreq.htmlOpen) return;
  if (gHtmlTable) HTML_endTable();
  gHtmlTable = 0;
  HTML_close();
  gPreq.htmlOpen = 0;
}

void scan_htmlMacroTableStart(void) {
  if (!gPreq.htmlOpen) return;
  gHtmlTable = 1;
  HTML_anchor("symbol_table");
  HTML_heading(2, "PREQ symbol table");
  HTML_startTable(3);
  HTML_cell("<b>Macro name</b>");
  HTML_cell("<b>Arguments</b>");
  HTML_cell("<b>Value</b>");
  uint32_t count;
  MacroDef **all = macro_ordered(&count);
  for (uint32_t i = 0; i < count; i++) scan_htmlMacroRow(all[i]);
  free(all);
}

/* ---------------------------------------------------------------- messages */

void scan_setFormatMode(int mode) { gFormatMode = mode; }
void scan_reportAtMain(int on) { gAtMain = on; }

void source_position_hook(void) {
  gPosLevel = nullptr;
  gPosName = nullptr;
  if (gAtMain) {
    gPosName = gPreq.mainName;
    alert_setPosition(gPreq.mainName, &gLine, nullptr, nullptr);
    return;
  }
  InputLevel *fl = scan_fileLevel();
  if (fl == nullptr) {
    alert_setPosition(nullptr, nullptr, nullptr, nullptr);
    return;
  }
  const char *mname = macro_currentName();
  if (mname != nullptr) {
    gPosName = mname;
    alert_setPosition(mname, &gLine, nullptr, nullptr);
    return;
  }
  gPosName = scan_levelName(fl);
  size_t read = fl->il_pos > fl->il_lineStart ? fl->il_pos - fl->il_lineStart : 0;
  if (gInput == fl) read = read > fl->il_pb.count ? read - fl->il_pb.count : 0;
  size_t lineLen = fl->il_lineEnd - fl->il_lineStart;
  if (gInput == fl && fl->il_lineEnd > fl->il_lineStart && read < lineLen) {
    gPosLevel = fl;
    gPosRead = read;
    gPosLine = gLine;
  }
  gPosLineStart = 0;
  gPosCurrent = read;
  alert_setPosition(gPosName, &gLine, &gPosLineStart, &gPosCurrent);
}

/* The text part of a line composed as "file: line: (n) text" with the
** position this module gave, or null when the line has another shape. */
static const char *sourceDisplayText(const char *line) {
  if (gFormatMode || gPosLevel == nullptr || gPosName == nullptr || *gPosName == 0) return nullptr;
  size_t n = strlen(gPosName);
  if (strncmp(line, gPosName, n) != 0 || line[n] != ':' || line[n + 1] != ' ') return nullptr;
  const char *p = line + n + 2;
  char num[16];
  int k = snprintf(num, sizeof num, "%u: ", gPosLine);
  if (strncmp(p, num, (size_t)k) != 0) return nullptr;
  p += k;
  if (p[0] != '(' || !isdigit((unsigned char)p[1])) return nullptr;
  return p;
}

void scan_messageOutput(const char *line) {
  const char *text = sourceDisplayText(line);
  if (text == nullptr) {
    fputs(line, stderr);
    fflush(stderr);
    return;
  }
  InputLevel *fl = gPosLevel;
  int len = (int)strlen(text);
  if (len > 0 && text[len - 1] == '\n') len--;
  if (gLastDisplayFile != gPosName) {
    fprintf(stderr, "%s:\n", gPosName);
    gLastDisplayFile = gPosName;
  }
  const unsigned char *ls = fl->il_data + fl->il_lineStart;
  if (!gLineShown) {
    fprintf(stderr, "%6d:\t", (int)gPosLine);
    fwrite(ls, 1, fl->il_lineEnd - fl->il_lineStart, stderr);
    gLineShown = 1;
  }
  int col = 0;
  for (size_t i = 0; i < gPosRead; i++) col = ls[i] == '\t' ? (col / 8 + 1) * 8 : col + 1;
  if (gPosRead == 0) fprintf(stderr, "\t^ %.*s\n", len, text);
  else if (len < col) fprintf(stderr, "\t%*.*s ^\n", col - 1, len, text);
  else fprintf(stderr, "\t%*c %.*s\n", col, '^', len, text);
  fflush(stderr);
}
