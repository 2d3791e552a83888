/*
 * Turns one module file into a symbol list and a byte size, and can then pass both to the library
 * writer. modsyms_read picks the text or the record reader by file name; either one opens the
 * file, clears the last module's results and hands each symbol to ms_take. modsyms_addEntry runs a
 * reader first because the measured size tells it how much body to load. Results stay in gModsyms
 * until the next read, the byte orders until modsyms_reset.
 */
#include "modsyms.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "libfile.h"

ModsymsState gModsyms;

/* Record types and limits of the object format. */
enum { MS_END = 6, MS_SYM = 4, MS_IDENT = 7, MS_DABS = 20, MS_MAXTYPE = 23, MS_MAXBODY = 509 };
/* SYM flags: the global bit; the low four bits are the symbol's type. */
enum { MS_GLOBAL = 16 };

// The byte orders are kept, so the next module's IDENT is still compared with the first one. Names
// are freed before the truncation, while their entries can still be reached.
static void ms_clearSyms(void) {
  for (size_t i = 0; i < gModsyms.syms.count; i++) free(modsyms_at(i)->name);
  buf_arrayTruncate(&gModsyms.syms, 0);
  free(gModsyms.pending);
  gModsyms.pending = nullptr;
  gModsyms.size = 0;
  gModsyms.defines = 0;
}

void modsyms_reset(void) {
  ms_clearSyms();
  buf_arrayFree(&gModsyms.syms);
  gModsyms = ModsymsState{};
  buf_arrayInit(&gModsyms.syms, sizeof(ModsymsEntry));
}

static int ms_take(const char *name, size_t len, unsigned type) {
  // The element size is zero until the array is set up; testing it lets a reader run without an
  // earlier modsyms_reset.
  if (gModsyms.syms.size == 0) buf_arrayInit(&gModsyms.syms, sizeof(ModsymsEntry));
  if (gModsyms.syms.count >= MODSYMS_MAX) return MODSYMS_ETOOMANY;
  ModsymsEntry *e = (ModsymsEntry *)buf_arrayPush(&gModsyms.syms);
  e->name = strndup(name, len);
  if (e->name == nullptr) abort();
  e->type = (uint8_t)type;
  if (type != LIBF_UNDEFINED) gModsyms.defines = 1;
  return MODSYMS_OK;
}

// Closes fp, so the caller must return at once. Formats without a conversion ignore a and b.
static int ms_format(FILE *fp, const char *fmt, int a, int b) {
  snprintf(gModsyms.detail, sizeof gModsyms.detail, fmt, a, b);
  fclose(fp);
  return MODSYMS_EFORMAT;
}

/* The length of the zero-ended string at p within end, or -1. */
static long ms_string(const uint8_t *p, const uint8_t *end) {
  const uint8_t *z = (const uint8_t *)memchr(p, 0, (size_t)(end - p));
  return z == nullptr ? -1 : (long)(z - p);
}

/* Before any IDENT the 16-bit order is little-endian. */
static unsigned ms_get16(const uint8_t *p) {
  if (!gModsyms.haveOrders) return p[0] | (unsigned)p[1] << 8;
  // orders[4] and orders[5] are the positions of the low and the high byte: with 1 and 0, bytes 01
  // 10 read as 0x0110. The mask keeps both indexes inside the pair.
  return (unsigned)p[gModsyms.orders[5] & 1] << 8 | p[gModsyms.orders[4] & 1];
}

/* The entries of a SYM body: value (4), flags (2), psect name, name. */
static int ms_symRecord(const uint8_t *p, const uint8_t *end) {
  while (p < end) {
    if (end - p < 6) return -1;
    unsigned flags = ms_get16(p + 4);
    p += 6;
    long pl = ms_string(p, end);
    if (pl < 0) return -1;
    p += pl + 1;
    long nl = ms_string(p, end);
    if (nl < 0) return -1;
    // Mask 13 ignores the bit of value 2, so types 0 and 2 both pass: flags 18 give 18 & 13 = 0
    // and are taken, flags 17 give 1 and are skipped.
    if ((flags & MS_GLOBAL) && ((flags & 13) == 0 || (flags & 15) == LIBF_UNDEFINED)) {
      int r = ms_take((const char *)p, (size_t)nl, flags & 15);
      if (r != MODSYMS_OK) return r;
    }
    p += nl + 1;
  }
  return MODSYMS_OK;
}

/* The entries of a DABS body: 9 bytes, then a name; named ones are defined. */
static int ms_dabsRecord(const uint8_t *p, const uint8_t *end) {
  while (p < end) {
    if (end - p < 9) return -1;
    p += 9;
    long nl = ms_string(p, end);
    if (nl < 0) return -1;
    if (nl > 0) {
      int r = ms_take((const char *)p, (size_t)nl, LIBF_DEFINED);
      if (r != MODSYMS_OK) return r;
    }
    p += nl + 1;
  }
  return MODSYMS_OK;
}

static int ms_readObject(const char *path) {
  FILE *fp = fopen(path, "rb");
  if (fp == nullptr) return MODSYMS_EOPEN;
  ms_clearSyms();
  uint8_t body[MS_MAXBODY + 1];
  for (;;) {
    uint8_t h[3];
    if (fread(h, 1, 3, fp) != 3) return ms_format(fp, "no end record found", 0, 0);
    unsigned len = h[0] | (unsigned)h[1] << 8, type = h[2];
    if (type == 0 || type > MS_MAXTYPE) return ms_format(fp, "unknown record type: %d", (int)type, 0);
    if (len > MS_MAXBODY) return ms_format(fp, "record too long: %d+%d", 3, (int)len);
    // Headers count too, and so does the END record, so the final size is the offset just past
    // END.
    gModsyms.size += 3 + len;
    int whole = fread(body, 1, len, fp) == len;
    int r = MODSYMS_OK;
    switch (type) {
      case MS_IDENT:
        /* The byte orders are the first six bytes of the body. */
        if (!whole || len < 6) return ms_format(fp, "incomplete ident record", 0, 0);
        if (!gModsyms.haveOrders) {
          memcpy(gModsyms.orders, body, 6);
          gModsyms.haveOrders = 1;
        } else if (memcmp(gModsyms.orders, body, 6) != 0) {
          return ms_format(fp, "ident records do not match", 0, 0);
        }
        break;
      case MS_SYM:
        // A negative result means a cut-off entry and becomes a format error; a full list gives a
        // positive code, which the test after the switch returns.
        if (!whole || (r = ms_symRecord(body, body + len)) < 0) return ms_format(fp, "incomplete symbol record", 0, 0);
        break;
      case MS_DABS:
        if (!whole || (r = ms_dabsRecord(body, body + len)) < 0) return ms_format(fp, "incomplete dabs record", 0, 0);
        break;
      case MS_END:
        fclose(fp);
        return MODSYMS_OK;
      default:
        if (!whole) return ms_format(fp, "incomplete record", 0, 0);
        break;
    }
    if (r != MODSYMS_OK) {
      fclose(fp);
      return r;
    }
  }
}

/* Splits a line into at most max tokens at blanks, tabs and newlines. */
static int ms_tokens(char *line, char **tok, int max) {
  int n = 0;
  for (char *t = strtok(line, " \t\n"); t != nullptr && n < max; t = strtok(nullptr, " \t\n")) tok[n++] = t;
  return n;
}

// The name must not be gModsyms.pending itself, which is freed before the copy is made. Taking a
// definition drops the waiting name even when it is a different one.
static int ms_takeParn(const char *name) {
  free(gModsyms.pending);
  gModsyms.pending = nullptr;
  return ms_take(name, strlen(name), LIBF_DEFINED);
}

int modsyms_readParn(const char *path) {
  FILE *fp = fopen(path, "r");
  if (fp == nullptr) return MODSYMS_EOPEN;
  ms_clearSyms();
  char line[2048];
  int r = MODSYMS_OK;
  while (r == MODSYMS_OK && fgets(line, sizeof line, fp) != nullptr) {
    char *tok[10];
    int n = ms_tokens(line, tok, 10);
    if (n == 0) continue;
    if (gModsyms.pending != nullptr && strcmp(tok[0], "[i") == 0) {
      if (n >= 2 && strcmp(tok[1], gModsyms.pending) == 0) r = ms_takeParn(tok[1]);
      continue;
    }
    if (strcmp(tok[0], "[v") != 0 || n < 6) continue;
    /* Tokens 3 to 5 are passed over; "->" puts the value one token on and
    ** passes over the token after it. */
    int v = 5, c = 6;
    if (strcmp(tok[5], "->") == 0) {
      v = 6;
      c = 8;
    }
    // With "->" the class is token 8, so a line of eight tokens passes the earlier minimum of six
    // but is skipped here.
    if (v >= n || c >= n) continue;
    const char *name = tok[1], *value = tok[v], *cls = tok[c];
    if (cls[0] != 'e') continue;
    if (value[0] == '0' && name[0] != '$') {
      // One name waits at a time, and a newer one replaces it. It is copied because the next fgets
      // overwrites the line that the tokens point into.
      free(gModsyms.pending);
      gModsyms.pending = strdup(name);
      if (gModsyms.pending == nullptr) abort();
    } else {
      r = ms_takeParn(name);
    }
  }
  // Seeking to the end gives the whole length even when a full list stopped the loop early.
  long len = fseek(fp, 0, SEEK_END) == 0 ? ftell(fp) : 0;
  fclose(fp);
  gModsyms.size = len > 0 ? (uint32_t)len : 0;
  return r;
}

int modsyms_read(const char *path) {
  return libf_isIcodeName(path) ? modsyms_readParn(path) : ms_readObject(path);
}

int modsyms_addEntry(const char *path, const char *name, uint32_t timeStamp, int scramble) {
  int r = modsyms_read(path);
  if (r != MODSYMS_OK) return r;
  FILE *fp = fopen(path, "rb");
  if (fp == nullptr) return MODSYMS_EOPEN;
  Buf body = BUF_INIT;
  buf_reserve(&body, gModsyms.size);
  body.len = fread(body.data, 1, gModsyms.size, fp);
  fclose(fp);
  if (body.len != gModsyms.size) r = MODSYMS_EOPEN;
  else if (libf_addModule(name, timeStamp, body.data, body.len, scramble) != 0) r = MODSYMS_ETOOMANY;
  // Symbols follow their module, and the first failure ends the loop; the body is freed either
  // way.
  for (uint32_t i = 0; r == MODSYMS_OK && i < modsyms_count(); i++)
    if (libf_addSymbol(modsyms_at(i)->type, modsyms_at(i)->name) != 0) r = MODSYMS_ETOOMANY;
  buf_free(&body);
  return r;
}
