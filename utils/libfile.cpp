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
  gLibf.symBytes += n + 2;
  lf_patch16(gLibf.entryAt, gLibf.symBytes & 0xFFFF);
  lf_patch16(gLibf.entryAt + 2, gLibf.symCount);
  return 0;
}

static void lf_header(unsigned char h[LIBF_HEADER]) {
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
    int e = errno;
    outfile_abort(of);
    errno = e;
    return LIBF_EWRITE;
  }
  return outfile_commit(of) == 0 ? LIBF_OK : LIBF_EWRITE;
}
