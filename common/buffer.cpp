// Growable byte buffers and record arrays with checked sizes.
#include "buffer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "zassert.h"

#define BUF_FIRST 16

size_t buf_grow(size_t cap, size_t need, size_t unit) {
  if (unit == 0 || need > SIZE_MAX / unit) alert_fatal(296);
  // Cap 16 and need 40 go 16, 32, 64, while cap 0 and need 5 give 16. When doubling would
  // overflow, need itself ends the loop.
  size_t c = cap < BUF_FIRST ? BUF_FIRST : cap;
  while (c < need) c = c > SIZE_MAX / 2 ? need : c * 2;
  /* Doubling may pass what a size can hold in bytes; need itself fits. */
  if (c > SIZE_MAX / unit) c = need;
  return c;
}

static void *buf_resize(void *p, size_t bytes) {
  // realloc with size 0 may free the block and return null, which would look like exhausted
  // memory, so at least one byte is asked for.
  void *q = realloc(p, bytes ? bytes : 1);
  if (q == nullptr) alert_fatal(296);
  return q;
}

void buf_reserve(Buf *b, size_t extra) {
  // Written as a subtraction so that the check can't overflow itself; the 1 is the terminator's
  // byte.
  if (extra > SIZE_MAX - 1 - b->len) alert_fatal(296);
  size_t need = b->len + extra + 1;
  if (need <= b->cap) return;
  size_t cap = buf_grow(b->cap, need, 1);
  b->data = (char *)buf_resize(b->data, cap);
  b->cap = cap;
  b->data[b->len] = 0;
}

void buf_append(Buf *b, const void *p, size_t n) {
  buf_reserve(b, n);
  // p must not point into this buffer, as the reserve above may have moved its storage. The test
  // on n allows a null p with length 0.
  if (n) memcpy(b->data + b->len, p, n);
  b->len += n;
  b->data[b->len] = 0;
}

void buf_putc(Buf *b, int c) {
  char ch = (char)c;
  buf_append(b, &ch, 1);
}

void buf_puts(Buf *b, const char *s) { buf_append(b, s, strlen(s)); }

void buf_vprintf(Buf *b, const char *fmt, va_list ap) {
  va_list again;
  // The first vsnprintf uses up ap while measuring, so the second one needs its own copy.
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  if (n > 0) {
    buf_reserve(b, (size_t)n);
    vsnprintf(b->data + b->len, (size_t)n + 1, fmt, again);
    b->len += (size_t)n;
  }
  va_end(again);
}

void buf_printf(Buf *b, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  buf_vprintf(b, fmt, ap);
  va_end(ap);
}

const char *buf_cstr(const Buf *b) { return b->data ? b->data : ""; }

void buf_clear(Buf *b) {
  b->len = 0;
  if (b->data) b->data[0] = 0;
}

char *buf_take(Buf *b) {
  // Makes sure there is a block even if nothing was ever appended; the caller then gets an empty
  // string it can free.
  buf_reserve(b, 0);
  char *r = b->data;
  *b = Buf BUF_INIT;
  return r;
}

void buf_free(Buf *b) {
  free(b->data);
  *b = Buf BUF_INIT;
}

void buf_arrayInit(BufArray *a, size_t size) {
  ZASSERT(size != 0);
  a->data = nullptr;
  a->count = a->cap = 0;
  a->size = size;
}

void buf_arrayReserve(BufArray *a, size_t extra) {
  if (extra > SIZE_MAX - a->count) alert_fatal(296);
  size_t need = a->count + extra;
  if (need <= a->cap) return;
  size_t cap = buf_grow(a->cap, need, a->size);
  a->data = buf_resize(a->data, cap * a->size);
  a->cap = cap;
}

void *buf_arrayPush(BufArray *a) {
  buf_arrayReserve(a, 1);
  void *slot = (char *)a->data + a->count * a->size;
  // A slot reused after buf_arrayTruncate still holds its old record, and realloc doesn't clear
  // new memory.
  memset(slot, 0, a->size);
  a->count++;
  return slot;
}

void *buf_arrayAt(const BufArray *a, size_t i) {
  ZASSERT(i < a->count);
  return (char *)a->data + i * a->size;
}

void buf_arrayTruncate(BufArray *a, size_t n) {
  ZASSERT(n <= a->count);
  a->count = n;
}

void buf_arrayFree(BufArray *a) {
  free(a->data);
  a->data = nullptr;
  a->count = a->cap = 0;
}
