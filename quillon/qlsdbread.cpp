// The SDB file reader (see qlsdbread.h).
#include "qlsdbread.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alert.h"
#include "freecache.h"
#include "hash.h"
#include "osdep.h"
#include "qlmachine.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qltarget.h"
#include "qltype.h"
#include "stringcache.h"
#include "vector.h"

// The state that the tokenizer, record parsers and block reader share: the open file and token
// position, the source file and line last announced, the function waiting for its size, and the
// inline address in force. There is one such state, so a module is read to its end before the next
// begins. New records go into sdb_model.current, which the block reader moves as blocks open and
// close.
SdbReadState sdb_read;

enum { SR_FILE_BUCKETS = 7, SR_ALMANAC_BUCKETS = 8, SR_TOKEN_START = 260, SR_TOKEN_GROWTH = 128, SR_PROBE = 15 };

// Freeing tok must come before the state is overwritten, since the assignment zeroes the pointer
// and with it tokCap. Forgetting filesRead means modules read earlier would be read again. The
// symbol tree in sdb_model is not touched here.
void sdb_read_reset(void) {
  free(sdb_read.tok);
  sdb_read = SdbReadState{};
  sdb_read.almanacM = hash_new(SR_ALMANAC_BUCKETS, hash_string, hash_stringCompare);
  sdb_read.almanacR = hash_new(SR_ALMANAC_BUCKETS, hash_string, hash_stringCompare);
  sdb_read.filesRead = hash_new(SR_FILE_BUCKETS, hash_string, hash_stringCompare);
}

// A null filesRead marks a state that was not yet set up; both public entry points that use the
// tables come through here first.
static void sr_ensure(void) {
  if (sdb_read.filesRead == nullptr) sdb_read_reset();
}

/* ---- Tokens ---- */

static int sr_isSpace(int c) { return c == ' ' || (c >= 9 && c <= 13); }

// Keeps tLine and tCol at the position of the next unread character. A newline moves to column 1
// of the next line, and the end of the file moves nothing.
static int sr_getc(void) {
  int c = getc(sdb_read.fp);
  if (c == '\n') {
    sdb_read.tLine++;
    sdb_read.tCol = 1;
  } else if (c != EOF) {
    sdb_read.tCol++;
  }
  return c;
}

/* The next token, or null at the end of the file. */
static const char *sr_next(void) {
  // The token lies in one buffer that the next call overwrites or replaces, so callers put in the
  // string cache whatever they need beyond that. The blank that ends a token is consumed with it,
  // and tokEndsLine records whether it was a line end.
  SdbReadState *r = &sdb_read;
  if (r->fp == nullptr) return nullptr;
  int c;
  do {
    // The position is taken before the character is read, so that after the skipped blanks it
    // points at the token's first character.
    uint32_t line = r->tLine, col = r->tCol;
    c = sr_getc();
    r->tokLine = line;
    r->tokCol = col;
  } while (c != EOF && sr_isSpace(c));
  if (c == EOF) {
    r->tokLine = r->tLine;
    r->tokCol = r->tCol;
    return nullptr;
  }
  size_t n = 0;
  r->tokEndsLine = 0;
  for (; c != EOF && !sr_isSpace(c); c = sr_getc()) {
    // Grows while one place is still left for the closing zero: the first buffer of 260 holds 259
    // characters, and the next one makes it 388.
    if (n + 1 >= r->tokCap) {
      r->tokCap = r->tokCap == 0 ? (size_t)SR_TOKEN_START : r->tokCap + (size_t)SR_TOKEN_GROWTH;
      char *grown = (char *)mem_alloc(r->tokCap);
      if (n != 0) memcpy(grown, r->tok, n);
      free(r->tok);
      r->tok = grown;
    }
    r->tok[n++] = (char)c;
  }
  r->tok[n] = 0;
  if (c == '\r' || c == '\n') r->tokEndsLine = 1;
  return r->tok;
}

/* The rest of the line after leading blanks, without its line end (consumed). */
static const char *sr_restOfLine(void) {
  // Call this only when tokEndsLine is 0; otherwise the line end is already gone and the following
  // line would be taken. With "\r\n" the "\n" stays behind and the next sr_next skips it as a
  // blank.
  int c;
  do c = sr_getc();
  while (c == ' ' || c == '\t');
  std::string s;
  for (; c != EOF && c != '\r' && c != '\n'; c = sr_getc()) s += (char)c;
  return stringcache_add(s.c_str());
}

[[noreturn]] static void sr_syntax(const char *tok) {
  alert_fatal(631, tok != nullptr ? tok : "", sdb_read.path, (unsigned)sdb_read.tokLine, (unsigned)sdb_read.tokCol);
}

[[noreturn]] static void sr_missing(char what) {
  alert_fatal(627, what, sdb_read.path, (unsigned)sdb_read.tokLine, (unsigned)sdb_read.tokCol);
}

/* A token that must exist: the end of the file cuts the record off. */
static const char *sr_need(void) {
  const char *t = sr_next();
  if (t == nullptr) sr_missing(']');
  return t;
}

// Looks at the first character alone, so a longer token that starts with "]" closes a record too.
static int sr_isClose(const char *t) { return t != nullptr && t[0] == ']'; }

/* A decimal number in [lo, hi]; anything else is fatal 631 naming shown
** (the whole token when the number is a part of it). */
static int64_t sr_numberOf(const char *t, const char *shown, int64_t lo, int64_t hi) {
  const char *p = t;
  if (*p == '-') p++;
  // strtoll would also accept leading blanks and a "+", so a digit is required here, after at most
  // one "-". errno then catches values beyond 64 bits, and *end catches trailing characters.
  if (*p < '0' || *p > '9') sr_syntax(shown);
  errno = 0;
  char *end;
  long long v = strtoll(t, &end, 10);
  if (errno != 0 || *end != 0 || v < lo || v > hi) sr_syntax(shown);
  return v;
}

static int64_t sr_number(const char *t, int64_t lo, int64_t hi) { return sr_numberOf(t, t, lo, hi); }

/* The same for a number token that may carry a trailing letter ("5a"). */
static int64_t sr_numberSuffix(const char *t, char suffix, int64_t lo, int64_t hi, int *had) {
  // "5a" gives 5 with *had set, "5" gives 5 with it clear, and "a" alone is fatal. Errors name the
  // whole token, not the copy without its suffix.
  size_t n = strlen(t);
  *had = n > 0 && t[n - 1] == suffix;
  if (!*had) return sr_number(t, lo, hi);
  std::string s(t, n - 1);
  const char *p = s.c_str();
  if (*p == 0) sr_syntax(t);
  const char *q = *p == '-' ? p + 1 : p;
  if (*q < '0' || *q > '9') sr_syntax(t);
  errno = 0;
  char *end;
  long long v = strtoll(p, &end, 10);
  if (errno != 0 || *end != 0 || v < lo || v > hi) sr_syntax(t);
  return v;
}

/* ---- Type strings ---- */

/* A constructor read from the left of a type string, applied from the right. */
struct SrPrefix {
  // kind is a TE_ value. A TE_QUAL prefix uses only letter, because its text and bits come from
  // the machine's qualifier table; the other kinds use text and value.
  uint32_t kind;
  const char *text;
  uint64_t value;
  char letter;
};

// Copies element by element so that the caller can add pointers or change the base element without
// altering the typedef's own type. A null source adds nothing.
static void sr_copyType(DebugType *t, const DebugType *from) {
  for (uint32_t i = 0; from != nullptr && i < from->ty_cnt; i++) {
    const DebugTypeElem *e = &from->ty_elems[i];
    type_add(t, e->te_kind, e->te_text, e->te_value);
  }
}

// Stands in for a tag that is used before its definition. Its member count stays 0, by which
// sr_parseStruct and sr_parseEnum know that they may fill this same record, so types that already
// point at it become complete. A tag starting with "E" makes an enum, any other a struct.
static SdbSymbol *sr_forwardRecord(const char *tag) {
  SdbSymbol *cur = sdb_model.current;
  SdbSymbol *s = sdb_new_symbol(tag[0] == 'E' ? sc_enum : sc_struct, stringcache_add(tag), cur);
  s->sdb_line = sdb_read.line;
  sdb_add_member(cur, s);
  sdb_index_add(cur, s);
  return s;
}

// The position is the member count, so everything read into the block so far is visible.
static SdbScope sr_scopeOf(SdbSymbol *b) { return SdbScope{b, b != nullptr ? b->sdb_block.bl_count : 0}; }

/* The base of a type string: a type name or a tag; 0 when it gives no type. */
static int sr_typeBase(DebugType *t, const char *p, const char *whole) {
  if ((*p >= 'a' && *p <= 'z') || *p == '_') {
    // The global block is asked first, so a basic type's name there wins over a record of the same
    // name in the current block.
    SdbSymbol *r = sdb_find_type(p, sr_scopeOf(sdb_model.global));
    if (r == nullptr) r = sdb_find_type(p, sr_scopeOf(sdb_model.current));
    if (r == nullptr) return 0;
    if (r->sdb_sclass == sc_struct) type_add(t, TE_STRUCT, r->sdb_name, (uint64_t)(uintptr_t)r);
    else if (r->sdb_sclass == sc_enum) type_add(t, TE_ENUM, r->sdb_name, (uint64_t)(uintptr_t)r);
    else sr_copyType(t, r->sdb_var.va_type);
    return t->ty_cnt != 0;
  }
  if (*p >= 'A' && *p <= 'Z' && p[1] >= '0' && p[1] <= '9') {
    SdbSymbol *r = sdb_find_type(p, sr_scopeOf(sdb_model.current));
    // A record that is found but is neither struct nor enum cannot serve as a tag, so a forward
    // record is made in that case too.
    if (r == nullptr || (r->sdb_sclass != sc_struct && r->sdb_sclass != sc_enum)) r = sr_forwardRecord(p);
    type_add(t, r->sdb_sclass == sc_enum ? TE_ENUM : TE_STRUCT, r->sdb_name, (uint64_t)(uintptr_t)r);
    return 1;
  }
  fprintf(stderr, "Encountered type string %s\n", whole);
  return 0;
}

// Elements are stored from the base outwards: ty_elems[0] belongs to the base and the last element
// is the outermost. The string names the outermost first, so prefixes are collected from left to
// right and applied from right to left. For "*[3x" the result is not a type, as "[" needs its "]";
// "*[3]x" gives x, array of 3, pointer. Returns null when the base gives no type.
DebugType *sdb_parse_type(const char *text) {
  if (text == nullptr) return nullptr;
  const char *p = text;
  if (*p == '`') p++;
  Vector *prefixes = vec_new();
  for (;;) {
    SrPrefix *x = nullptr;
    if (p[0] == '*' && p[1] == '.' && p[2] >= '0' && p[2] <= '9') {
      const char *d = p + 2;
      uint64_t v = 0;
      for (; *d >= '0' && *d <= '9'; d++) {
        v = v * 10 + (uint64_t)(*d - '0');
        // Checked after each digit, so v is at most UINT32_MAX before the next multiplication and
        // the 64-bit value cannot wrap.
        if (v > UINT32_MAX) sr_syntax(text);
      }
      x = new SrPrefix{TE_POINTER, stringcache_add(std::string(p, (size_t)(d - p)).c_str()), v, 0};
      p = d;
    } else if (p[0] == '*') {
      x = new SrPrefix{TE_POINTER, "*", 0, 0};
      p++;
    } else if (p[0] == '[' && p[1] >= '0' && p[1] <= '9') {
      const char *d = p + 1;
      uint64_t v = 0;
      for (; *d >= '0' && *d <= '9'; d++) {
        v = v * 10 + (uint64_t)(*d - '0');
        if (v > UINT32_MAX) sr_syntax(text);
      }
      // Without the "]" p stays on the "[", which sr_typeBase then reports as a string it cannot
      // read.
      if (*d != ']') break;
      x = new SrPrefix{TE_ARRAY, stringcache_printf("[%" PRIu64 "]", v), v, 0};
      p = d + 1;
    } else if (p[0] == '(') {
      x = new SrPrefix{TE_FUNC, "(", 0, 0};
      // A capital letter followed by a digit is a tag, such as "S5", and is left for sr_typeBase;
      // any other capital is a qualifier.
      p++;
    } else if (p[0] >= 'A' && p[0] <= 'Z' && !(p[1] >= '0' && p[1] <= '9')) {
      x = new SrPrefix{TE_QUAL, "", 0, p[0]};
      p++;
    } else {
      break;
    }
    vec_add(prefixes, x);
  }
  DebugType *t = type_new();
  int ok = sr_typeBase(t, p, text);
  const QuilMachine *m = machine_current();
  // The loop runs even when the base failed, because each prefix still has to be deleted.
  for (uint32_t i = vec_size(prefixes); i-- > 0;) {
    SrPrefix *x = (SrPrefix *)vec_elementAt(prefixes, i);
    if (ok) {
      if (x->kind != TE_QUAL) {
        type_add(t, x->kind, x->text, x->value);
      } else {
        const DebugTypeElem *last = type_last(t);
        DebugTypeElem *q;
        // Neighbouring qualifiers share one element, with their bits combined. Each letter is put
        // in front of the text, which restores the reading order: for "AB" the text is first "B",
        // then "AB". An unknown letter adds no bits or text, but its element stays.
        if (last == nullptr || last->te_kind != TE_QUAL) q = type_add(t, TE_QUAL, "", 0);
        else q = &t->ty_elems[t->ty_cnt - 1];
        const QuilQualifier *row = m != nullptr ? quil_qualifier(m, x->letter) : nullptr;
        if (row == nullptr) {
          fprintf(stderr, "Unknown qualifier %c\n", x->letter);
        } else {
          q->te_value |= row->ql_bits;
          q->te_text = stringcache_printf("%c%s", x->letter, q->te_text != nullptr ? q->te_text : "");
        }
      }
    }
    delete x;
  }
  vec_destroy(prefixes);
  return ok ? t : nullptr;
}

/* ---- Records ---- */

/* The newest record of the name in a block's index, through faked blocks. */
static SdbSymbol *sr_findLocal(SdbSymbol *block, const char *name) {
  // A faked block continues the block around it, so the search passes outwards through faked
  // blocks and stops after the first real one. New records stand at the end of their chain, hence
  // the last match is the newest. The exact comparison is needed because a name and its "_" form
  // share a bucket.
  for (SdbSymbol *b = block; b != nullptr; b = b->sdb_parent) {
    SdbSymbol *found = nullptr;
    for (SdbSymbol *s = sdb_index_chain(b, name); s != nullptr; s = s->sdb_chain)
      if (s->sdb_name != nullptr && strcmp(s->sdb_name, name) == 0) found = s;
    if (found != nullptr || !(b->sdb_faked & SDB_FAKED)) return found;
  }
  return nullptr;
}

static void sr_checkLocation(SdbSymbol *var, const SdbLocation *loc) {
  // Adds the location if the machine accepts it for this variable; otherwise the variable stays
  // without it and alert 1303 is given. Function types skip the test. The hook gets the address of
  // a copy, so the caller's location stays as it was.
  const QuilMachine *m = machine_current();
  SdbLocation l = *loc;
  if (!isfunc(var->sdb_var.va_type) && m != nullptr && !m->checkLocation(var, &l, sdb_model.current)) {
    alert_msg(1303, var->sdb_name, sdb_location_text(&l));
    return;
  }
  SdbLocation *added = sdb_add_location(var, &l);
  if (quil_opt.verbosity >= 1) fprintf(stderr, "Added location to '%s':%s\n", var->sdb_name, sdb_location_text(added));
}

static int sr_sameLocation(const SdbLocation *a, const SdbLocation *b) {
  // a is the stored location and b the new one. A nonzero lc_last_line means a was already ended
  // by a later location, so returning to an old place counts as a new location. The segment
  // matters for absolute addresses only.
  if (a->lc_first_line != b->lc_first_line || a->lc_last_line != 0 || a->lc_kind != b->lc_kind) return 0;
  if (strcmp(a->lc_file != nullptr ? a->lc_file : "", b->lc_file != nullptr ? b->lc_file : "") != 0) return 0;
  if (a->lc_kind == LOC_SYMBOL) return strcmp(a->lc_text != nullptr ? a->lc_text : "", b->lc_text != nullptr ? b->lc_text : "") == 0;
  if (a->lc_value != b->lc_value) return 0;
  return a->lc_kind != LOC_ABS || a->lc_seg == b->lc_seg;
}

struct SrBlockCtx {
  Vector *faked; /* faked blocks opened while this block was read */
};

// Makes the variable in sdb_model.current, so a caller that wants it in a faked block switches
// current first. Typedefs get no location and may pass an empty one.
static SdbSymbol *sr_newVar(uint32_t cls, const char *name, const char *local, const char *alt, int64_t size, DebugType *type,
                            int32_t dim, const SdbLocation *loc) {
  SdbSymbol *cur = sdb_model.current;
  SdbSymbol *v = sdb_new_symbol(cls, name, cur);
  v->sdb_line = sdb_read.line;
  v->sdb_var.va_local_name = local;
  v->sdb_var.va_alt_name = alt;
  v->sdb_var.va_size = (uint64_t)size;
  v->sdb_var.va_type = type;
  v->sdb_var.va_dim = dim;
  sdb_add_member(cur, v);
  if (cls != sc_typedef) sr_checkLocation(v, loc);
  sdb_index_add(cur, v);
  return v;
}

// Reads name, second name, type, count, class and size, then a location unless it is a typedef,
// then "]". The record is consumed in full before a variable is refused, so after a null result
// the block reader can go on with the next record.
static SdbSymbol *sr_parseVar(SrBlockCtx *ctx) {
  const char *name = stringcache_add(sr_need());
  const char *alt = stringcache_add(sr_need());
  const char *typeText = stringcache_add(sr_need());
  DebugType *type = sdb_parse_type(typeText);
  const char *countTok = sr_need();
  int isArray;
  int32_t dim = (int32_t)sr_numberSuffix(countTok, 'a', 0, INT32_MAX, &isArray);
  // "5a" wraps the type in an outermost array of 5. A count without the "a" is kept in va_dim and
  // leaves the type alone.
  if (isArray && type != nullptr) type_add(type, TE_ARRAY, stringcache_printf("[%d]", (int)dim), (uint64_t)dim);
  const char *clsTok = sr_need();
  uint32_t cls;
  switch (clsTok[0]) {
  case 'a': cls = sc_auto; break;
  case 'e': cls = sc_extern; break;
  case 'p': cls = sc_param; break;
  case 'r': cls = sc_reg; break;
  case 's': cls = sc_static; break;
  case 't': cls = sc_typedef; break;
  default: alert_fatal(629, clsTok, sdb_read.path, (unsigned)sdb_read.tokLine, (unsigned)sdb_read.tokCol);
  }
  int64_t size = sr_number(sr_need(), 0, INT64_MAX);
  SdbLocation loc = {};
  const char *local = nullptr;
  const char *recName = name;
  if (cls == sc_typedef) {
    if (!sr_isClose(sr_need())) sr_missing(']');
  } else {
    const char *L = stringcache_add(sr_need());
    // Reading the "]" moves the token position, so the location's own position is saved for the
    // number errors below.
    uint32_t atLine = sdb_read.tokLine, atCol = sdb_read.tokCol;
    if (!sr_isClose(sr_need())) sr_missing(']');
    /* A bad number in the location is reported at the location token. */
    sdb_read.tokLine = atLine;
    sdb_read.tokCol = atCol;
    // Register names are tried before the class is considered, so a static or extern variable can
    // have a register location as well.
    int reg = machine_reg_index(L);
    if (reg >= 0) {
      loc.lc_kind = LOC_REG;
      loc.lc_value = (uint64_t)reg;
      loc.lc_text = L;
    } else if (cls == sc_reg) {
      alert_msg(1304, L);
      return nullptr;
    } else if (cls == sc_auto || cls == sc_param) {
      loc.lc_kind = LOC_STACK;
      // The offset is signed and is stored sign-extended in 64 bits: "-4" becomes
      // 0xFFFFFFFFFFFFFFFC.
      loc.lc_value = (uint64_t)sr_number(L, INT32_MIN, INT32_MAX);
      loc.lc_text = name;
    } else if (cls == sc_static && name[0] == 'F' && ((L[0] >= 'a' && L[0] <= 'z') || (L[0] >= 'A' && L[0] <= 'Z'))) {
      // The record is named after the location without its first letter, so "Lcount" gives
      // "_count". The name from the file is kept as the local name and as the symbol to resolve.
      local = name;
      name = stringcache_printf("_%s", L + 1);
      loc.lc_kind = LOC_SYMBOL;
      loc.lc_text = recName;
    } else if (L[0] == '@') {
      loc.lc_kind = LOC_ABS;
      loc.lc_value = (uint64_t)sr_numberOf(L + 1, L, 0, UINT32_MAX);
      loc.lc_seg = quil_model.fakeAbsSeg;
    } else {
      loc.lc_kind = LOC_SYMBOL;
      loc.lc_text = name;
    }
    // A symbol whose value is known becomes an absolute location at once. Clearing lc_text makes
    // sdb_location_text print the address instead of the name. An unknown symbol keeps its name
    // and kind.
    if (loc.lc_kind == LOC_SYMBOL && loc.lc_text != nullptr && *loc.lc_text != 0) {
      uint64_t value;
      uint32_t seg;
      if (quil_symbol_value(loc.lc_text, &value, &seg)) {
        loc.lc_kind = LOC_ABS;
        loc.lc_value = value;
        loc.lc_seg = seg;
        loc.lc_text = nullptr;
      }
    }
    // A bit's position in its byte is its address modulo 8: address 43 gives bit 3. This waits
    // until symbols are resolved, and it changes only this variable's copy of the base element.
    if (loc.lc_kind == LOC_ABS && isBitType(type)) {
      DebugTypeElem *b = &type->ty_elems[0];
      if (b->te_kind == TE_BASIC) b->te_value = TYPE_BASIC_WITH_BITOFF(b->te_value, loc.lc_value % 8);
    }
    loc.lc_file = sdb_read.file != nullptr ? sdb_read.file : "nofile";
    loc.lc_first_line = sdb_read.line;
  }
  SdbSymbol *cur = sdb_model.current;
  // Autos and params that stand directly in a module have no function to belong to and are dropped
  // without a message.
  if ((cls == sc_auto || cls == sc_param) && cur->sdb_sclass == sc_module) return nullptr;
  SdbSymbol *old = sr_findLocal(cur, recName);
  if (old == nullptr) return sr_newVar(cls, name, local, alt, size, type, dim, &loc);
  if (old->sdb_sclass != cls) {
    alert_msg(1305, recName);
    return nullptr;
  }
  // A repeated extern or static may complete an earlier one: size 0 followed by 2 is taken over,
  // while 4 followed by 2 is refused with alert 1306. The other classes must repeat the same size.
  if (cls == sc_extern || cls == sc_static) {
    if (old->sdb_var.va_size > (uint64_t)size) {
      alert_msg(1306, (int)old->sdb_var.va_size, (int)size, recName);
      return nullptr;
    }
    old->sdb_var.va_type = type;
    old->sdb_var.va_size = (uint64_t)size;
  } else if (old->sdb_var.va_size != (uint64_t)size) {
    alert_msg(1306, (int)old->sdb_var.va_size, (int)size, recName);
    return nullptr;
  }
  if (cls == sc_typedef) return sr_newVar(cls, name, local, alt, size, type, dim, &loc);
  if (!isfunc(type)) {
    const QuilMachine *m = machine_current();
    // Tested before the old location is ended below; a refused location therefore leaves the
    // variable's location list as it was.
    SdbLocation probe = loc;
    if (m != nullptr && !m->checkLocation(old, &probe, cur)) {
      alert_msg(1303, recName, sdb_location_text(&probe));
      return old;
    }
  }
  for (uint32_t i = 0; i < sdb_location_count(old); i++)
    if (sr_sameLocation(sdb_location(old, i), &loc)) return old;
  if (!quil_opt.fakeRedefinitions) {
    uint32_t n = sdb_location_count(old);
    // The newest location ends at the line where the next one starts, so at most the last of the
    // list is left open with lc_last_line 0.
    if (n != 0) sdb_location(old, n - 1)->lc_last_line = sdb_read.line;
    sr_checkLocation(old, &loc);
    return old;
  }
  // The redefinition goes into a new block nested in the current one, and that block becomes
  // current, so the records that follow land in it too. A further redefinition nests once more.
  // sr_parseBlock leaves all of them together when the real block ends.
  SdbSymbol *fk = sdb_new_symbol(sc_block, nullptr, cur);
  fk->sdb_faked = SDB_FAKED;
  fk->sdb_line = sdb_read.line;
  fk->sdb_block.bl_first_line = sdb_read.line;
  fk->sdb_block.bl_file = sdb_read.file;
  sdb_add_member(cur, fk);
  sdb_model.current = fk;
  vec_add(ctx->faked, fk);
  return sr_newVar(cls, name, local, alt, size, type, dim, &loc);
}

/* A struct, union or enum record of the tag in the current block, newest first. */
static SdbSymbol *sr_findTag(const char *tag, uint32_t cls) {
  // A newer record of the same name but another class hides an older one of the wanted class, and
  // the result is null.
  SdbSymbol *s = sr_findLocal(sdb_model.current, tag);
  return s != nullptr && s->sdb_sclass == cls ? s : nullptr;
}

static SdbSymbol *sr_newRecord(uint32_t cls, const char *tag) {
  SdbSymbol *cur = sdb_model.current;
  SdbSymbol *s = sdb_new_symbol(cls, tag, cur);
  s->sdb_line = sdb_read.line;
  sdb_add_member(cur, s);
  sdb_index_add(cur, s);
  return s;
}

// Reads tag, C name, size, and then per member a type, an optional count, name, size, offset and
// an optional bit-field part, up to "]". Unions are sc_struct records too, told apart by st_union.
static void sr_parseStruct(int isUnion) {
  const char *tag = stringcache_add(sr_need());
  const char *cname = stringcache_add(sr_need());
  int64_t size = sr_number(sr_need(), 0, INT64_MAX);
  std::vector<SdbMember> members;
  const char *t = sr_need();
  while (!sr_isClose(t)) {
    SdbMember m = {};
    m.sm_type = sdb_parse_type(t);
    t = sr_need();
    // A token starting with a digit is taken as a count, not as the member's name; "3a" makes the
    // member an array of 3.
    if (t[0] >= '0' && t[0] <= '9') {
      int isArray;
      int64_t count = sr_numberSuffix(t, 'a', 0, UINT32_MAX, &isArray);
      if (isArray && m.sm_type != nullptr) type_add(m.sm_type, TE_ARRAY, stringcache_printf("[%" PRId64 "]", count), (uint64_t)count);
      t = sr_need();
    }
    m.sm_name = strcmp(t, ".") == 0 ? nullptr : stringcache_add(t);
    m.sm_size = sr_number(sr_need(), 0, INT64_MAX);
    m.sm_offset = sr_number(sr_need(), 0, INT64_MAX);
    t = sr_need();
    if (t[0] == ':') {
      char *end;
      const char *p = t + 1;
      if (*p < '0' || *p > '9') sr_syntax(t);
      errno = 0;
      unsigned long w = strtoul(p, &end, 10);
      // Bit-fields are written ":width:offset", so ":3:5" is 3 bits from bit 5. The digit tests
      // keep strtoul from accepting blanks or signs, and both numbers may be at most 64.
      if (errno != 0 || *end != ':' || w > 64 || end[1] < '0' || end[1] > '9') sr_syntax(t);
      unsigned long o = strtoul(end + 1, &end, 10);
      if (errno != 0 || *end != 0 || o > 64) sr_syntax(t);
      m.sm_bit_width = (uint32_t)w;
      m.sm_bit_offset = (uint32_t)o;
      t = sr_need();
    }
    if (members.size() >= UINT32_MAX) sr_syntax(t);
    members.push_back(m);
  }
  // Looked up after the members, since a member such as "*S0" inside S0 may just have made the
  // forward record. Filling that one makes the member point at the finished struct. A record that
  // already has members is left alone and a new one is made.
  SdbSymbol *s = sr_findTag(tag, sc_struct);
  if (s == nullptr || s->sdb_struct.st_count != 0) s = sr_newRecord(sc_struct, tag);
  SdbStruct *st = &s->sdb_struct;
  st->st_union = (uint8_t)isUnion;
  st->st_size = size;
  st->st_cname = strcmp(cname, ".") == 0 ? nullptr : cname;
  st->st_count = (uint32_t)members.size();
  // The extra element keeps the allocation size above zero for a struct without members.
  st->st_members = (SdbMember *)mem_alloc(mem_mulSize(members.size() + 1, sizeof(SdbMember)));
  for (size_t i = 0; i < members.size(); i++) st->st_members[i] = members[i];
}

static void sr_parseEnum(void) {
  const char *tag = stringcache_add(sr_need());
  const char *cname = stringcache_add(sr_need());
  uint64_t size = 0;
  const char *t = sr_need();
  // The optional type string serves only to give the enum's size; without it, or when its base is
  // not a basic type, the size is 0.
  if (t[0] == '`') {
    DebugType *bt = sdb_parse_type(t);
    if (bt != nullptr && bt->ty_cnt != 0 && bt->ty_elems[0].te_kind == TE_BASIC) size = TYPE_BASIC_SIZE(bt->ty_elems[0].te_value);
    t = sr_need();
  }
  std::vector<SdbEnumerator> members;
  while (!sr_isClose(t)) {
    SdbEnumerator e = {};
    e.en_name = (char *)stringcache_add(t);
    e.en_value = sr_number(sr_need(), INT64_MIN, INT64_MAX);
    // en_count has 16 bits, so a 65536th enumerator is fatal instead of wrapping the count.
    if (members.size() >= UINT16_MAX) sr_syntax(t);
    members.push_back(e);
    t = sr_need();
  }
  SdbSymbol *s = sr_findTag(tag, sc_enum);
  if (s == nullptr || s->sdb_enum.en_count != 0) s = sr_newRecord(sc_enum, tag);
  SdbEnum *en = &s->sdb_enum;
  en->en_size = size;
  en->en_cname = strcmp(cname, ".") == 0 ? nullptr : cname;
  en->en_count = (uint16_t)members.size();
  en->en_members = (SdbEnumerator *)mem_alloc(mem_mulSize(members.size() + 1, sizeof(SdbEnumerator)));
  for (size_t i = 0; i < members.size(); i++) en->en_members[i] = members[i];
}

// Does nothing when t is already the "]", so callers must pass the first token not yet dealt with.
// The end of the file ends the skipping as well.
static void sr_skipRecord(const char *t) {
  while (t != nullptr && !sr_isClose(t)) t = sr_next();
}

static void sr_parseDefine(void) {
  const char *name = stringcache_add(sr_need());
  const char *value = stringcache_add(sr_need());
  const char *t = sr_need();
  // A define with more than one value token is dropped whole with alert 1292.
  if (!sr_isClose(t)) {
    alert_msg(1292, sdb_read.path);
    sr_skipRecord(t);
    return;
  }
  sdb_add_define(name, value);
}

// The table letter is either joined to the head, as in "[am", or the next token. Entries count up
// from 0 and "name=n" sets the count: "a b=5 c" gives 0, 5 and 6. A repeated name keeps its first
// number but still uses one up.
static void sr_parseAlmanac(const char *head) {
  const char *letterTok = head[2] != 0 ? head + 2 : sr_need();
  HashTable *table = nullptr;
  if (strcmp(letterTok, "m") == 0) table = sdb_read.almanacM;
  else if (strcmp(letterTok, "r") == 0) table = sdb_read.almanacR;
  if (table == nullptr) {
    alert_msg(2401, sdb_read.path);
    // A separate letter token is itself passed on, as it may already be the closing "]"; after a
    // joined letter the next token has to be read first.
    sr_skipRecord(letterTok == head + 2 ? sr_need() : letterTok);
    return;
  }
  int64_t number = 0;
  int entries = 0;
  for (const char *t = sr_need(); !sr_isClose(t); t = sr_need()) {
    char text[SDB_ALMANAC_TEXT + 1];
    // Works on a copy cut to SDB_ALMANAC_TEXT characters, "=" and number included, because the "="
    // is overwritten to separate the name.
    snprintf(text, sizeof text, "%s", t);
    char *eq = strchr(text, '=');
    if (eq != nullptr) {
      *eq = 0;
      number = sr_number(eq + 1, 0, INT32_MAX);
    }
    // Stored as number + 1, since number 0 would otherwise look like the null of a missing name.
    if (!hash_haskey(table, text)) hash_insert(table, stringcache_add(text), (void *)(uintptr_t)(number + 1));
    number++;
    entries++;
  }
  if (entries == 0) alert_msg(2400, sdb_read.path);
}

// Returns -1 for an unknown letter or name, and takes back the 1 added when the entry was stored.
int64_t sdb_almanac_number(char letter, const char *name) {
  sr_ensure();
  HashTable *table = letter == 'm' ? sdb_read.almanacM : letter == 'r' ? sdb_read.almanacR : nullptr;
  void *v = table != nullptr ? hash_lookup(table, name) : nullptr;
  return v != nullptr ? (int64_t)(uintptr_t)v - 1 : -1;
}

/* ---- Blocks ---- */

static SdbSymbol *sr_parseBlock(int depth, uint32_t cls) {
  SdbSymbol *parent = sdb_model.current;
  SdbSymbol *b = sdb_new_symbol(cls, nullptr, parent);
  b->sdb_block.bl_first_line = sdb_read.line;
  b->sdb_block.bl_file = sdb_read.file;
  b->sdb_line = sdb_read.line;
  if (cls == sc_func) b->sdb_block.bl_func = sdb_read.pending;
  // Without a file this gives an empty block and leaves sdb_model.current alone; sdb_read_module
  // uses this for assembler modules.
  if (sdb_read.fp == nullptr) return b;
  sdb_model.current = b;
  uint32_t pendingClass = sc_block;
  uint32_t trailing = 0;
  SdbSymbol *lastChild = nullptr;
  uint32_t lowest = sdb_read.line, highest = sdb_read.line;
  SrBlockCtx ctx = {vec_new()};
  for (const char *t; (t = sr_next()) != nullptr;) {
    if (t[0] == '[') {
      char c = t[1];
      if (c == 'v' && t[2] == 0) {
        SdbSymbol *v = sr_parseVar(&ctx);
        if (v == nullptr) continue;
        if (isfunc(v->sdb_var.va_type)) {
          // A function's record comes before its block, so the next "{" opens a function block
          // that refers to it. The address of "_inlined$name", or 0 without such a symbol, then
          // applies to the autos, params and blocks that follow.
          sdb_read.pending = v;
          QuilSymbol *in = quil_find_symbol(stringcache_printf("_inlined$%s", v->sdb_name));
          sdb_read.inlineAddr = in != nullptr ? (uint32_t)in->sy_value : 0;
          if (in != nullptr) v->sdb_var.va_inline_addr = sdb_read.inlineAddr;
          pendingClass = sc_func;
        } else if (v->sdb_sclass == sc_auto || v->sdb_sclass == sc_param) {
          v->sdb_var.va_inline_addr = sdb_read.inlineAddr;
        }
      } else if ((c == 's' || c == 'u') && t[2] == 0) {
        sr_parseStruct(c == 'u');
      } else if (c == 'e' && t[2] == 0) {
        sr_parseEnum();
      } else if (c == 'd' && t[2] == 0) {
        sr_parseDefine();
      } else if (c == 'a' && (t[2] == 0 || t[3] == 0)) {
        sr_parseAlmanac(stringcache_add(t));
      } else {
        pendingClass = sc_block;
      }
    } else if (t[0] == '"') {
      uint32_t line = (uint32_t)sr_numberOf(t + 1, t, 0, UINT32_MAX);
      sdb_read.line = line;
      // A line marker may stand without a file name. If its token ended the line, reading on would
      // swallow the next line.
      if (!sdb_read.tokEndsLine) {
        const char *name = sr_restOfLine();
        if (*name != 0) {
          const char *abs = stringcache_absPath(name);
          // A file marker is added only when the source file changes, not for each line.
          if (sdb_read.file == nullptr || strcmp(abs, sdb_read.file) != 0) {
            sdb_read.file = abs;
            sdb_add_filename(sdb_model.current, abs, line);
          }
        }
      }
      // A lowest of 0 means that no line is known yet, so the first real one replaces it.
      if (line < lowest || lowest == 0) lowest = line;
      if (line > highest) highest = line;
    } else if (t[0] == '{' && t[1] == 0) {
      // The limit bounds the recursion, so deeply nested input ends in a syntax error instead of
      // exhausting the stack.
      if (depth + 1 > SDB_MAX_DEPTH) sr_syntax(t);
      SdbSymbol *child = sr_parseBlock(depth + 1, pendingClass);
      child->sdb_block.bl_inline_addr = sdb_read.inlineAddr;
      // sdb_model.current may by now be a faked block opened by a variable, in which case the
      // child belongs there and not in b.
      sdb_add_member(sdb_model.current, child);
      lastChild = child;
      // The numbers after a function's block start again at the first bl_tail slot. After other
      // nested blocks the count goes on.
      if (child->sdb_sclass == sc_func) trailing = 0;
      if (sdb_read.line < lowest || lowest == 0) lowest = sdb_read.line;
      if (sdb_read.line > highest) highest = sdb_read.line;
      pendingClass = sc_block;
    } else if (t[0] == '}' && t[1] == 0) {
      if (parent == sdb_model.global) sdb_read.inlineAddr = 0;
      break;
    } else if ((t[0] >= '0' && t[0] <= '9') || t[0] == '-') {
      uint32_t v = (uint32_t)sr_number(t, 0, UINT32_MAX);
      // The first number after a function's record is its size. Clearing pending keeps later
      // numbers from overwriting it.
      if (sdb_read.pending != nullptr) {
        sdb_read.pending->sdb_var.va_size = v;
        sdb_read.pending = nullptr;
      }
      // Up to four numbers are kept with the last nested block; the same number can be both the
      // function's size and a tail entry. Further ones are counted and dropped.
      if (trailing < 4 && lastChild != nullptr) lastChild->sdb_block.bl_tail[trailing] = v;
      trailing++;
    } else {
      sr_syntax(t);
    }
  }
  b->sdb_block.bl_last_line = highest;
  b->sdb_block.bl_first_line = lowest;
  for (uint32_t i = 0; i < vec_size(ctx.faked); i++)
    ((SdbSymbol *)vec_elementAt(ctx.faked, i))->sdb_block.bl_last_line = sdb_read.line;
  vec_destroy(ctx.faked);
  // Going back to parent also leaves every faked block opened while this one was read.
  sdb_model.current = parent;
  return b;
}

/* ---- Modules ---- */

static void sr_setFloatSizes(void) {
  // Sets the sizes of the global typedefs "f" and "d" to the current settings, in both the
  // variable and its base element. This must run before the module's records are read, because
  // types copy these elements and would keep the old size.
  SdbSymbol *g = sdb_model.global;
  for (uint32_t i = 0; g != nullptr && i < g->sdb_block.bl_count; i++) {
    SdbSymbol *s = g->sdb_block.bl_members[i];
    if (s->sdb_sclass != sc_typedef || s->sdb_name == nullptr || s->sdb_var.va_type == nullptr) continue;
    uint32_t size;
    if (strcmp(s->sdb_name, "f") == 0) size = sdb_float_size();
    else if (strcmp(s->sdb_name, "d") == 0) size = sdb_double_size();
    else continue;
    s->sdb_var.va_size = size;
    DebugTypeElem *e = &s->sdb_var.va_type->ty_elems[0];
    e->te_value = TYPE_BASIC(TYPE_BASIC_CODE(e->te_value), size);
  }
}

/* Chooses the machine once; false when there is none to read into. */
static int sr_chooseMachine(const char *const *words, uint32_t n) {
  // Later modules do not choose again; for them the result tells whether the first choice left a
  // global block and a machine. The flag is set before the attempt, so a failure is not retried.
  if (sdb_read.machineTried) return sdb_model.global != nullptr && machine_current() != nullptr;
  sdb_read.machineTried = 1;
  return machine_select(words, n);
}

// Returns the module for path, reading its .sdb file the first time and giving the same record
// afterwards. A file that is absent or empty gives an assembler module without members. The result
// is null when no machine can be chosen, and that outcome is not remembered in filesRead.
SdbSymbol *sdb_read_module(const char *path) {
  sr_ensure();
  char *abs = osdep_absPath(stringcache_addExtension(stringcache_stripExtension(path), "sdb"));
  const char *sdbPath = stringcache_add(abs != nullptr ? abs : path);
  free(abs);
  if (SdbSymbol *done = (SdbSymbol *)hash_lookup(sdb_read.filesRead, sdbPath)) return done;
  FILE *fp = fopen(sdbPath, "r");
  char probe[SR_PROBE + 1];
  // Opening is not enough: an empty file yields nothing to fgets and counts as unreadable. The
  // probe has moved the file position, hence the rewind before the real reading.
  int readable = fp != nullptr && fgets(probe, sizeof probe, fp) != nullptr;
  SdbSymbol *mod;
  if (!readable) {
    if (fp != nullptr) fclose(fp);
    if (!sr_chooseMachine(nullptr, 0)) return nullptr;
    sdb_read.fp = nullptr;
    sdb_model.current = sdb_model.global;
    mod = sr_parseBlock(0, sc_asmodule);
  } else {
    rewind(fp);
    sdb_read.fp = fp;
    sdb_read.path = sdbPath;
    sdb_read.tLine = sdb_read.tCol = 1;
    const char *t = sr_next();
    // The first line must hold "[p", the option words and "]" together. The loop below takes words
    // until a token ends the line, and that token has to be the "]".
    if (t == nullptr || strcmp(t, "[p") != 0 || sdb_read.tokEndsLine) alert_fatal(630, sdbPath);
    std::vector<const char *> words;
    for (;;) {
      t = sr_next();
      if (t == nullptr) alert_fatal(630, sdbPath);
      if (sdb_read.tokEndsLine) break;
      words.push_back(stringcache_add(t));
    }
    if (strcmp(t, "]") != 0) alert_fatal(630, sdbPath);
    if (!sr_chooseMachine(words.data(), (uint32_t)words.size())) {
      fclose(fp);
      sdb_read.fp = nullptr;
      return nullptr;
    }
    // The words are entered after the machine is chosen and before the float sizes are set. An
    // unknown word gives alert 637 and reading goes on.
    for (const char *w : words)
      if (!prefix_add(w)) alert_msg(637, w, sdbPath);
    sr_setFloatSizes();
    sdb_model.current = sdb_model.global;
    mod = sr_parseBlock(0, sc_module);
    fclose(fp);
    sdb_read.fp = nullptr;
  }
  // The module carries the path as the caller gave it, while filesRead is keyed by the absolute
  // .sdb path, so different spellings of one file share a record.
  mod->sdb_name = stringcache_add(path);
  sdb_read.line = 1;
  // Both branches leave the global block current here, so the module becomes one of its members.
  sdb_add_member(sdb_model.current, mod);
  hash_insert(sdb_read.filesRead, sdbPath, mod);
  return mod;
}
