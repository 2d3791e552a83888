/*
 * Gathers modules and symbols in gLibf as two growing buffers, directory and bodies, and joins
 * them behind a header when an image or file is asked for. Each added module opens a directory
 * entry whose symbol fields start at zero; libf_addSymbol extends that entry and patches them, so
 * a module's symbols must be added before the next module. Reading leaves gLibf alone:
 * libf_readDir builds a table over the caller's image, which must outlive it, and libf_symbolAt
 * steps through an entry's symbols.
 */
#include "libfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "lex.h"
#include "outfile.h"

LibfState gLibf;

void libf_reset(void) {
  buf_free(&gLibf.dir);
  buf_free(&gLibf.bodies);
  gLibf = LibfState{};
}

void libf_scramble(LibfScrambler *s, unsigned char *p, size_t n) {
  for (size_t i = 0; i < n; i++) {
    if (!s->pastLine) {
      // The newline itself stays plain, and a body without one is left unchanged.
      s->pastLine = p[i] == '\n';
      continue;
    }
    p[i] = (unsigned char)lex_descrambleByte(&s->counter, p[i]);
  }
}

int libf_isIcodeName(const char *name) {
  size_t n = strlen(name);
  return n >= 5 && strcasecmp(name + n - 5, ".parn") == 0;
}

static void lf_put16(Buf *b, size_t v) {
  unsigned char x[2] = {(unsigned char)v, (unsigned char)(v >> 8)};
  buf_append(b, x, 2);
}

static void lf_put32(Buf *b, uint64_t v) {
  unsigned char x[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
  buf_append(b, x, 4);
}

static void lf_patch16(size_t at, size_t v) {
  gLibf.dir.data[at] = (char)(unsigned char)v;
  gLibf.dir.data[at + 1] = (char)(unsigned char)(v >> 8);
}

int libf_addModule(const char *name, uint32_t timeStamp, const void *body, size_t len, int scramble) {
  // Both limits are tested before anything is appended, so a refusal leaves the library as it was.
  if (gLibf.count >= 0xFFFF || (uint64_t)len > 0xFFFFFFFFu) return -1;
  gLibf.entryAt = gLibf.dir.len;
  gLibf.symCount = 0;
  gLibf.symBytes = 0;
  lf_put16(&gLibf.dir, 0); /* symbol-list size and count, patched per symbol */
  lf_put16(&gLibf.dir, 0);
  lf_put32(&gLibf.dir, len);
  lf_put32(&gLibf.dir, timeStamp);
  buf_append(&gLibf.dir, name, strlen(name) + 1);
  size_t at = gLibf.bodies.len;
  buf_append(&gLibf.bodies, body, len);
  if (scramble) {
    // Each body needs a fresh scrambler; it works on the copy in bodies, so the caller's bytes
    // stay untouched.
    LibfScrambler s{};
    libf_scramble(&s, (unsigned char *)gLibf.bodies.data + at, len);
  }
  gLibf.count++;
  return 0;
}

int libf_addSymbol(unsigned type, const char *name) {
  if (gLibf.count == 0 || gLibf.symCount >= 0xFFFF) return -1;
  size_t n = strlen(name);
  buf_putc(&gLibf.dir, (int)(type & 0xFF));
  buf_append(&gLibf.dir, name, n + 1);
  gLibf.symCount++;
  // The type byte and the zero byte count too: "_main" adds 7.
  gLibf.symBytes += n + 2;
  lf_patch16(gLibf.entryAt, gLibf.symBytes & 0xFFFF);
  lf_patch16(gLibf.entryAt + 2, gLibf.symCount);
  return 0;
}

static void lf_header(unsigned char h[LIBF_HEADER]) {
  // A directory of 70000 bytes (0x11170) is stored as 0x1170, bytes 70 11.
  h[0] = (unsigned char)gLibf.dir.len;
  h[1] = (unsigned char)(gLibf.dir.len >> 8);
  h[2] = (unsigned char)gLibf.count;
  h[3] = (unsigned char)(gLibf.count >> 8);
}

void libf_image(Buf *out) {
  unsigned char h[LIBF_HEADER];
  lf_header(h);
  buf_reserve(out, LIBF_HEADER + gLibf.dir.len + gLibf.bodies.len);
  buf_append(out, h, LIBF_HEADER);
  buf_append(out, gLibf.dir.data, gLibf.dir.len);
  buf_append(out, gLibf.bodies.data, gLibf.bodies.len);
}

int libf_write(FILE *fp) {
  unsigned char h[LIBF_HEADER];
  lf_header(h);
  if (fwrite(h, 1, LIBF_HEADER, fp) != LIBF_HEADER) return -1;
  if (gLibf.dir.len > 0 && fwrite(gLibf.dir.data, 1, gLibf.dir.len, fp) != gLibf.dir.len) return -1;
  if (gLibf.bodies.len > 0 && fwrite(gLibf.bodies.data, 1, gLibf.bodies.len, fp) != gLibf.bodies.len) return -1;
  return 0;
}

int libf_writeFile(const char *path) {
  OutFile *of = outfile_open(path);
  if (of == nullptr) return LIBF_ECREATE;
  if (libf_write(of->fp) != 0) {
    // The abort may change errno, so the write's error is kept across it.
    int e = errno;
    outfile_abort(of);
    errno = e;
    return LIBF_EWRITE;
  }
  return outfile_commit(of) == 0 ? LIBF_OK : LIBF_EWRITE;
}

static unsigned lf_get16(const unsigned char *p) { return p[0] | (unsigned)p[1] << 8; }

static uint32_t lf_get32(const unsigned char *p) {
  // Without the casts, a top byte of 0x80 or more would be shifted into the sign bit of an int.
  return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* Offset past the zero-ended string at at, or 0 when the image ends first. */
static size_t lf_skipString(const unsigned char *image, size_t len, size_t at) {
  const void *z = at < len ? memchr(image + at, 0, len - at) : nullptr;
  return z == nullptr ? 0 : (size_t)((const unsigned char *)z - image) + 1;
}

void libf_freeDir(LibfDir *d) {
  free(d->entries);
  *d = LibfDir{};
}

int libf_readDir(const unsigned char *image, size_t len, LibfDir *d) {
  *d = LibfDir{};
  if (len < LIBF_HEADER) return LIBF_EHEADER;
  uint32_t count = lf_get16(image + 2);
  /* Every entry takes at least its fixed bytes and a name's zero byte, so a
  ** count the image cannot hold is refused before the table is made. */
  if ((uint64_t)count * (LIBF_ENTRY_FIXED + 1) > len - LIBF_HEADER) return LIBF_EDIR;
  // An empty library still gets one slot, so null can only mean that memory ran out.
  LibfEntry *e = (LibfEntry *)calloc(count ? count : 1, sizeof *e);
  if (e == nullptr) abort();
  size_t at = LIBF_HEADER;
  for (uint32_t i = 0; i < count; i++) {
    size_t start = at;
    // The offset never passes len, so this subtraction cannot wrap.
    if (len - at < LIBF_ENTRY_FIXED) goto cut;
    e[i].symCount = lf_get16(image + at + 2);
    e[i].size = lf_get32(image + at + 4);
    e[i].timeStamp = lf_get32(image + at + 8);
    e[i].name = (const char *)image + at + LIBF_ENTRY_FIXED;
    at = lf_skipString(image, len, at + LIBF_ENTRY_FIXED);
    if (at == 0) goto cut;
    e[i].symAt = at;
    for (uint32_t k = 0; k < e[i].symCount; k++) {
      if (at >= len) goto cut;
      at = lf_skipString(image, len, at + 1);
      if (at == 0) goto cut;
    }
    e[i].entryBytes = at - start;
  }
  {
    // Bodies can be placed only once the whole directory is walked. The braces end body's scope
    // before cut, as C++ forbids a goto past its initialisation.
    size_t body = at;
    for (uint32_t i = 0; i < count; i++) {
      // With len 100 and body 60, a size of 40 fits and moves body to 100; a next size of 1
      // exceeds the 0 left.
      if (e[i].size > len - body) {
        free(e);
        return LIBF_EBODY;
      }
      e[i].bodyAt = body;
      body += e[i].size;
    }
  }
  d->image = image;
  d->len = len;
  d->entries = e;
  d->count = count;
  d->dirSize = at - LIBF_HEADER;
  return LIBF_OK;
cut:
  free(e);
  return LIBF_EDIR;
}

size_t libf_symbolAt(const LibfDir *d, size_t at, unsigned *type, const char **name) {
  *type = d->image[at];
  *name = (const char *)d->image + at + 1;
  // Start at symAt and call symCount times; "_main" at offset 20 gives 27.
  return at + 2 + strlen(*name);
}
