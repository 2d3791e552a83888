// lkio: input records, record dispatch, libraries and output records (see lkio.h).
#include "lkio.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <queue>
#include <vector>

#include "alert.h"
#include "hash.h"
#include "lkmap.h"
#include "lkcall.h"
#include "lkopt.h"
#include "lkout.h"
#include "lkplace.h"
#include "lkreloc.h"
#include "lksym.h"
#include "lksymf.h"
#include "objfmt.h"
#include "stringcache.h"
#include "zeldebug.h"

LkIoState lkio;

/* The 28,672-byte stream buffer of the inputs. */
enum { LKIO_STREAM_BUFFER = 28672 };
static char gInBuffer[LKIO_STREAM_BUFFER];

void lkio_reset(void) {
  memset(&lkio, 0, sizeof lkio);
  static const uint8_t le32[4] = {0, 1, 2, 3}, le16[2] = {0, 1};
  lkio_setOrders(le32, le16);
  lkio.inputs = vec_new_func(__FILE__, __LINE__);
  lkio.fileIndex = -1;
  lkio.modIndex = -1;
}

void lkio_setOrders(const uint8_t *o32, const uint8_t *o16) {
  memcpy(lkio.o32, o32, 4);
  memcpy(lkio.o16, o16, 2);
  if (o32[0] != 0) memcpy(lkio.o24, o32 + 1, 3);
  else memcpy(lkio.o24, o32, 3);
}

/* Positions outside 0-3 (a damaged IDENT) are taken modulo the width, so a
** field is never read beyond its own bytes. */
uint32_t get16(const uint8_t *p) { return (uint32_t)p[lkio.o16[1] & 1] << 8 | p[lkio.o16[0] & 1]; }
uint32_t get24(const uint8_t *p) {
  return (uint32_t)p[lkio.o24[2] % 3] << 16 | (uint32_t)p[lkio.o24[1] % 3] << 8 | p[lkio.o24[0] % 3];
}
uint32_t get32(const uint8_t *p) {
  return (uint32_t)p[lkio.o32[3] & 3] << 24 | (uint32_t)p[lkio.o32[2] & 3] << 16 |
         (uint32_t)p[lkio.o32[1] & 3] << 8 | p[lkio.o32[0] & 3];
}
void put16(uint8_t *p, uint32_t v) {
  p[lkio.o16[0] & 1] = (uint8_t)v;
  p[lkio.o16[1] & 1] = (uint8_t)(v >> 8);
}
void put24(uint8_t *p, uint32_t v) {
  for (int k = 0; k < 3; k++) p[lkio.o24[k] % 3] = (uint8_t)(v >> (8 * k));
}
void put32(uint8_t *p, uint32_t v) {
  for (int k = 0; k < 4; k++) p[lkio.o32[k] & 3] = (uint8_t)(v >> (8 * k));
}

const char *lkio_name(uint32_t *pos) {
  const uint8_t *s = lkio.rec + *pos;
  if (*pos < lkio.recLen) {
    const void *nul = memchr(s, 0, lkio.recLen - *pos);
    if (nul != nullptr) {
      *pos += (uint32_t)((const uint8_t *)nul - s) + 1;
      return (const char *)s;
    }
  }
  /* Once per record: pass 0 and pass 1 read the same body. */
  alert_msgOnce(507);
  return nullptr;
}

int lkio_need(uint32_t pos, uint32_t n) {
  if (pos <= lkio.recLen && lkio.recLen - pos >= n) return 1;
  alert_msgOnce(507);
  return 0;
}

int lkio_symEntry(uint32_t *pos, LkSymEntry *e) {
  if (!lkio_need(*pos, 6)) return 0;
  e->value = get32(lkio.rec + *pos);
  e->flags = get16(lkio.rec + *pos + 4);
  *pos += 6;
  e->psect = lkio_name(pos);
  e->name = e->psect ? lkio_name(pos) : nullptr;
  return e->name != nullptr;
}

int lkio_readRecord(FILE *f) {
  uint8_t head[3];
  if (fread(head, 1, 3, f) != 3) {
    alert_msgOnce(505);
    return 0;
  }
  if (!lkio.listing) lkio.inOffset += 3;
  lkio.recCount++;
  lkio.recType = head[2];
  lkio.recLen = (uint32_t)head[0] | (uint32_t)head[1] << 8;
  if (lkio.recType < OBJ_TYPE_FIRST || lkio.recType >= OBJ_TYPE_LAST) alert_fatal(380, (int)lkio.recType, (int)lkio.recLen);
  if (lkio.recLen >= OBJ_LINK_LENGTH_LIMIT) {
    alert_msgOnce(506, 3, (int)lkio.recLen);
    /* The body cannot be held; it is passed over so that reading goes on. */
    for (uint32_t i = 0; i < lkio.recLen; i++) {
      if (fgetc(f) == EOF) {
        alert_msg(1044);
        break;
      }
    }
    lkio.recLen = 0;
    return 2;
  }
  if (fread(lkio.rec, 1, lkio.recLen, f) != lkio.recLen) {
    alert_msg(1044);
    return 0;
  }
  memset(lkio.rec + lkio.recLen, 0, sizeof lkio.rec - lkio.recLen);
  if (!lkio.listing) lkio.inOffset += lkio.recLen;
  return 1;
}

/* The dispatch table: rows 0 (start of a module) to 24 (end of a pass),
** one handler per pass; null cells drop the record.  Keep the rows in step
** with OBJ_RECORD_TYPES. */
typedef void (*LkHandler)(void);
struct LkDispatchRow {
  LkHandler pass[3];
};

/* The end of pass 2: the output's last records, then the map. */
static void endPass2(void) {
  finish_output();
  write_map();
}

static const LkDispatchRow kDispatch[OBJ_TYPE_LAST + 1] = {
  /* 0 start */ {{nullptr, nullptr, locals_output}},
  /* 1 TEXT */ {{nullptr, text_extent, text_relocate}},
  /* 2 PSECT */ {{lksym_psect0, nullptr, nullptr}},
  /* 3 RELOC */ {{nullptr, nullptr, link_reloc}},
  /* 4 SYM */ {{lksym_sym0, lksym_sym1, sym_record_out}},
  /* 5 START */ {{nullptr, nullptr, start_record}},
  /* 6 END */ {{nullptr, lksym_end1, lksym_end2}},
  /* 7 IDENT */ {{lksym_ident0, nullptr, nullptr}},
  /* 8 XPSECT */ {{lksym_xpsect0, nullptr, nullptr}},
  /* 9 SEGMENT */ {{nullptr, nullptr, nullptr}},
  /* 10 XSYM */ {{nullptr, nullptr, nullptr}},
  /* 11 SIGNAT */ {{lksym_signat0, nullptr, nullptr}},
  /* 12 FNINFO */ {{build_call_graph, nullptr, nullptr}},
  /* 13 FNCONF */ {{fnconf_record, nullptr, nullptr}},
  /* 14 SEGSTART */ {{nullptr, nullptr, segstart_record}},
  /* 15 PSECTLIM */ {{lksym_psectlim0, nullptr, nullptr}},
  /* 16 LISTRELOC */ {{nullptr, nullptr, list_reloc}},
  /* 17 LR_TEXT */ {{nullptr, nullptr, nullptr}},
  /* 18 LR_RELOC */ {{nullptr, nullptr, nullptr}},
  /* 19 COND_EXPR */ {{cond_record, cond_record, cond_record}},
  /* 20 DABS */ {{lksym_dabs0, lksym_dabs1, nullptr}},
  /* 21 SPACELIMIT */ {{lksym_spacelimit0, nullptr, nullptr}},
  /* 22 FNALIGN */ {{fnalign_record, nullptr, nullptr}},
  /* 23 PSECTBOUND */ {{lksym_psectbound0, nullptr, nullptr}},
  /* 24 end of pass */ {{nullptr, place_psects, endPass2}},
};

static void dispatch(uint32_t row) {
  LkHandler fn = kDispatch[row].pass[lkio.pass];
  if (fn != nullptr) fn();
}

/* One module: the start row, then records up to and including END. */
static void link_module(FILE *f, int symOnly) {
  lkio.skip = 0;
  lkio.recCount = 0;
  if (!symOnly) dispatch(0);
  for (;;) {
    int got = lkio_readRecord(f);
    if (got == 0) break;
    if (got == 2) continue;
    uint32_t t = lkio.recType;
    if (t != OBJ_END && lkio.skip) continue;
    if (symOnly && (t == OBJ_TEXT || t == OBJ_RELOC || t == OBJ_XPSECT)) continue;
    dispatch(t);
    if (t == OBJ_END) break;
  }
  lkio.recCount = 0;
  lkio.modName = nullptr;
}

static int hasSuffix(const char *name, const char *suffix, int nocase) {
  size_t n = strlen(name), m = strlen(suffix);
  if (n < m) return 0;
  return nocase ? strcasecmp(name + n - m, suffix) == 0 : strcmp(name + n - m, suffix) == 0;
}

void lkio_addInput(const char *name) {
  LkInput *in = (LkInput *)calloc(1, sizeof *in);
  in->name = stringcache_add(name);
  const char *dot = strrchr(name, '.');
  if (dot != nullptr && (strcasecmp(dot, ".lib") == 0 || strcasecmp(dot, ".a") == 0)) in->kind = LKIN_LIBRARY;
  else if (dot != nullptr && (strcmp(dot, ".syf") == 0 || strcmp(dot, ".SYF") == 0)) in->kind = LKIN_SYMONLY;
  else in->kind = LKIN_OBJECT;
  vec_add(lkio.inputs, in);
}

/* Reads the directory of a library: every entry is walked, since the
** header's 16-bit directory size holds only the low bits of the true size;
** the bodies start at 4 + the true size. */
static void lib_read_directory(LkInput *in, FILE *f) {
  uint8_t head[4];
  if (fread(head, 1, 4, f) != 4) {
    alert_msg(507);
    in->entries = vec_new_func(__FILE__, __LINE__);
    return;
  }
  uint32_t count = (uint32_t)head[2] | (uint32_t)head[3] << 8;
  Vector *entries = vec_newSized_func(count, __FILE__, __LINE__);
  uint64_t total = 0;
  char *name = nullptr;
  size_t nameCap = 0;
  uint8_t *list = nullptr;
  size_t listCap = 0;
  for (uint32_t i = 0; i < count; i++) {
    uint8_t fixed[12];
    if (fread(fixed, 1, 12, f) != 12) {
      alert_msg(507);
      break;
    }
    uint32_t listSize = (uint32_t)fixed[0] | (uint32_t)fixed[1] << 8;
    uint32_t symCount = (uint32_t)fixed[2] | (uint32_t)fixed[3] << 8;
    uint32_t modSize = (uint32_t)fixed[4] | (uint32_t)fixed[5] << 8 | (uint32_t)fixed[6] << 16 | (uint32_t)fixed[7] << 24;
    size_t len = 0;
    int c;
    while ((c = fgetc(f)) != EOF && c != 0) {
      if (len + 1 >= nameCap) name = (char *)realloc(name, nameCap = nameCap * 2 + 64);
      name[len++] = (char)c;
    }
    if (c == EOF) {
      alert_msg(507);
      break;
    }
    if (name == nullptr) name = (char *)realloc(name, nameCap = 64);
    name[len] = 0;
    if (listSize > listCap) {
      listCap = (size_t)listSize * 2;
      list = (uint8_t *)realloc(list, listCap);
      if (list == nullptr) alert_fatal(294, (unsigned)listCap);
    }
    if (fread(list, 1, listSize, f) != listSize) {
      alert_msg(507);
      break;
    }
    LkLibEntry *e = (LkLibEntry *)calloc(1, sizeof *e);
    e->name = stringcache_add(name);
    e->size = modSize;
    e->parn = hasSuffix(e->name, ".parn", 0);
    e->syms = vec_newSized_func(symCount, __FILE__, __LINE__);
    e->types = vec_newSized_func(symCount, __FILE__, __LINE__);
    uint32_t pos = 0;
    for (uint32_t k = 0; k < symCount; k++) {
      const uint8_t *nul = pos + 1 <= listSize ? (const uint8_t *)memchr(list + pos + 1, 0, listSize - pos - 1) : nullptr;
      if (pos >= listSize || nul == nullptr) {
        alert_msg(507);
        break;
      }
      vec_add(e->types, (void *)(uintptr_t)list[pos]);
      vec_add(e->syms, stringcache_add((const char *)list + pos + 1));
      pos = (uint32_t)(nul - list) + 1;
    }
    total += 12 + len + 1 + listSize;
    vec_add(entries, e);
  }
  free(name);
  free(list);
  uint64_t off = 4 + total;
  for (uint32_t i = 0; i < vec_size(entries); i++) {
    LkLibEntry *e = (LkLibEntry *)vec_elementAt(entries, i);
    e->offset = off;
    off += e->size;
  }
  in->entries = entries;
}

static int isLinked(const LkInput *in, uint32_t i) { return (in->linked[i >> 3] >> (i & 7)) & 1; }

/* Pass 0: which modules of the library are linked.  Read as rounds over
** the directory, repeated while one linked a module: in each round a
** module not yet linked is linked when one of its defined symbols is an
** undefined global that no module was taken for yet.  The rounds are
** played as a queue of visits ordered by (round, directory position):
** a symbol that becomes wanted schedules the next visit of each module
** that defines it, so the same modules are linked for the same symbols in
** the same order, and the round of the last link gives the 522 count.  An
** intermediate-code module is never read, so it takes no part and supplies
** nothing. */
static int wanted(const LinkSymbol *s) {
  return s != nullptr && (s->sy_flags & SY_TYPE) == SY_EXTERN && !(s->sy_state & ST_SUPPLIED);
}

static void lib_search(LkInput *in, int fileIndex) {
  uint32_t n = vec_size(in->entries);
  in->linked = (uint8_t *)calloc(n / 8 + 1, 1);
  in->modules = (LkModule **)calloc(n + 1, sizeof *in->modules);
  /* Which modules define each name. */
  HashTable *definers = hash_new_func(n * 8 + 64, hash_string, hash_stringCompare, __FILE__, __LINE__);
  Vector *names = vec_new_func(__FILE__, __LINE__);
  for (uint32_t i = 0; i < n; i++) {
    LkLibEntry *e = (LkLibEntry *)vec_elementAt(in->entries, i);
    if (e->parn) continue;
    for (uint32_t k = 0; k < vec_size(e->syms); k++) {
      if ((uintptr_t)vec_elementAt(e->types, k) != 0) continue;
      const char *name = (const char *)vec_elementAt(e->syms, k);
      Vector *v = (Vector *)hash_lookup(definers, name);
      if (v == nullptr) {
        v = vec_new_func(__FILE__, __LINE__);
        hash_insert_func(definers, name, v, __FILE__, __LINE__);
        vec_add(names, name);
      }
      if (vec_top(v) != (void *)(uintptr_t)(i + 1)) vec_add(v, (void *)(uintptr_t)(i + 1));
    }
  }
  std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<uint64_t>> visits;
  /* Visits after position `after` of `round` (-1: before the first). */
  auto schedule = [&](const char *name, uint64_t round, int64_t after) {
    Vector *v = (Vector *)hash_lookup(definers, name);
    for (uint32_t j = 0; j < vec_size(v); j++) {
      uint32_t pos = (uint32_t)(uintptr_t)vec_elementAt(v, j) - 1;
      visits.push(((int64_t)pos > after ? round : round + 1) << 32 | pos);
    }
  };
  for (uint32_t k = 0; k < vec_size(names); k++) {
    const char *name = (const char *)vec_elementAt(names, k);
    if (wanted(lksym_global(name, 0))) schedule(name, 1, -1);
  }
  uint64_t lastRound = 0;
  while (!visits.empty()) {
    uint64_t visit = visits.top();
    visits.pop();
    uint64_t round = visit >> 32;
    uint32_t i = (uint32_t)visit;
    if ((in->linked[i >> 3] >> (i & 7)) & 1) continue;
    LkLibEntry *e = (LkLibEntry *)vec_elementAt(in->entries, i);
    LinkSymbol *want = nullptr;
    for (uint32_t k = 0; k < vec_size(e->syms) && want == nullptr; k++) {
      if ((uintptr_t)vec_elementAt(e->types, k) != 0) continue;
      LinkSymbol *s = lksym_global((const char *)vec_elementAt(e->syms, k), 0);
      if (wanted(s)) want = s;
    }
    if (want == nullptr) continue;
    want->sy_state |= ST_SUPPLIED;
    in->linked[i >> 3] |= (uint8_t)(1u << (i & 7));
    lastRound = round;
    lkio.modIndex = (int)i;
    in->modules[i] = lksym_newModule(e->name, stringcache_printf("%s: %s", in->name, e->name), in->name, fileIndex, (int)i);
    for (uint32_t k = 0; k < vec_size(e->syms); k++) {
      const char *name = (const char *)vec_elementAt(e->syms, k);
      int isNew = lksym_global(name, 0) == nullptr;
      LinkSymbol *s = sym_enter(name, SY_GLOBAL);
      if ((uintptr_t)vec_elementAt(e->types, k) == 0) s->sy_state |= ST_SUPPLIED;
      else if (isNew && hash_lookup(definers, name) != nullptr) schedule(name, round, i);
    }
  }
  for (uint32_t k = 0; k < vec_size(names); k++) vec_destroy((Vector *)hash_lookup(definers, vec_elementAt(names, k)));
  vec_destroy(names);
  hash_destroy(definers);
  if (lastRound > 10) alert_msg(522, in->name);
}

static void lib_link_modules(LkInput *in, FILE *f, int fileIndex) {
  uint32_t n = vec_size(in->entries);
  for (uint32_t i = 0; i < n; i++) {
    LkLibEntry *e = (LkLibEntry *)vec_elementAt(in->entries, i);
    if (e->parn || !isLinked(in, i)) continue;
    if (fseek(f, (long)e->offset, SEEK_SET) != 0) alert_fatal(417, in->name);
    lkio.modIndex = (int)i;
    lkio.modName = e->name;
    lksym.cur = in->modules[i];
    link_module(f, 0);
  }
  lkio.modIndex = -1;
  (void)fileIndex;
}

void lkio_runPass(int pass) {
  lkio.pass = pass;
  for (uint32_t i = 0; i < vec_size(lkio.inputs); i++) {
    LkInput *in = (LkInput *)vec_elementAt(lkio.inputs, i);
    lkio.fileIndex = (int)i;
    lkio.libName = nullptr;
    lkio.modIndex = -1;
    FILE *f = fopen(in->name, "rb");
    if (f == nullptr) alert_fatal(141, in->kind == LKIN_LIBRARY ? "library" : "object", in->name);
    setvbuf(f, gInBuffer, _IOFBF, sizeof gInBuffer);
    lkio.in = f;
    if (in->kind == LKIN_LIBRARY) {
      lkio.libName = in->name;
      if (pass == 0) {
        lib_read_directory(in, f);
        lksym.cur = nullptr;
        lib_search(in, (int)i);
      }
      if (pass == 2) lkmap_library(in->name);
      lib_link_modules(in, f, (int)i);
      lkio.libName = nullptr;
    } else {
      if (pass == 0) in->module = lksym_newModule(in->name, in->name, nullptr, (int)i, -1);
      lksym.cur = in->module;
      lkio.modName = in->name;
      link_module(f, in->kind == LKIN_SYMONLY);
    }
    lkio.in = nullptr;
    fclose(f);
  }
  lksym.cur = nullptr;
  lkio.fileIndex = -1;
  dispatch(OBJ_TYPE_LAST);
}

void lkio_write(const void *p, size_t n) {
  if (n == 0 || lkio.out == nullptr) return;
  if (fwrite(p, 1, n, lkio.out->fp) != n) alert_fatal(413, lkio.outName);
}

void write_record(uint32_t type, uint32_t length, const uint8_t *body) {
  uint8_t head[3] = {(uint8_t)length, (uint8_t)(length >> 8), (uint8_t)type};
  lkio_write(head, 3);
  lkio_write(body, length);
}

void out_flush(void) {
  uint32_t type = lkio.outType;
  if (type == 0 || lkio.outLen == 0) {
    lkio.outType = 0;
    lkio.outLen = 0;
    return;
  }
  if (type == OBJ_RELOC) twrite();
  lkio.outType = 0;
  uint32_t len = lkio.outLen;
  lkio.outLen = 0;
  if (lkio.outSuppressed || lkio.binary) return;
  if (lkopt.symOnly && type != OBJ_SYM && type != OBJ_XSYM && type != OBJ_SIGNAT) return;
  write_record(type, len, lkio.outBody);
}

uint8_t *out_begin(uint32_t type, uint32_t need) {
  if (lkio.outType != type || lkio.outLen + need > OBJ_BODY_MAX) {
    out_flush();
    lkio.outType = type;
  }
  return lkio.outBody + lkio.outLen;
}

void out_advance(uint32_t n) { lkio.outLen += n; }
