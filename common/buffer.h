/*
** buffer: growable byte buffers and typed record arrays.
**
** One grow-and-copy routine for the whole toolchain, in place of hand-written
** loops: storage doubles (from a small first size) so that appending n items
** costs O(n) copies in all; every size is a size_t and every size computation
** is checked, an overflow or exhausted memory being fatal message 296 (the
** call never returns then).  Storage comes from realloc(3) and is released
** with free(3), like every block of the checked allocator.
**
** Byte buffer (Buf): data[0..len) is the content and data[len] is always 0,
** so data is a C string whenever the content holds no 0 byte.  A zeroed Buf
** ({} or BUF_INIT) is an empty buffer; it allocates on its first append.
**   Buf b = BUF_INIT;
**   buf_puts(&b, "x = "); buf_printf(&b, "%d", n); buf_putc(&b, '\n');
**   fwrite(b.data, 1, b.len, fp);  buf_clear(&b) to reuse, buf_free(&b) to end;
**   or char *s = buf_take(&b) to keep the text (the caller frees it).
**
** Record array (BufArray): count records of `size` bytes each at data,
** zero-filled when added; pointers into it are valid until the next push or
** reserve.  Typed access goes through BUF_AT:
**   BufArray a; buf_arrayInit(&a, sizeof(Label));
**   Label *l = (Label *)buf_arrayPush(&a);  l->name = ...;
**   for (size_t i = 0; i < a.count; i++) use(BUF_AT(&a, Label, i));
**   buf_arrayFree(&a);
**
** Module state: none; each buffer owns its storage.
*/
#ifndef ORVIK_COMMON_BUFFER_H
#define ORVIK_COMMON_BUFFER_H

#include <cstdarg>
#include <cstddef>

struct Buf {
  char *data;  /* null until the first append */
  size_t len;
  size_t cap;  /* bytes allocated, the terminating 0 included */
};
#define BUF_INIT {nullptr, 0, 0}

/* Room for extra more bytes (and the terminator) without a further move. */
void buf_reserve(Buf *b, size_t extra);
void buf_append(Buf *b, const void *p, size_t n);
void buf_putc(Buf *b, int c);
void buf_puts(Buf *b, const char *s);
void buf_printf(Buf *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void buf_vprintf(Buf *b, const char *fmt, va_list ap);
/* The content as a C string ("" for a buffer that never allocated). */
const char *buf_cstr(const Buf *b);
/* Empties the buffer and keeps its storage. */
void buf_clear(Buf *b);
/* The storage as a new 0-terminated block for the caller; b is empty after. */
char *buf_take(Buf *b);
void buf_free(Buf *b);

struct BufArray {
  void *data;
  size_t count;
  size_t cap;   /* records allocated */
  size_t size;  /* bytes per record */
};

void buf_arrayInit(BufArray *a, size_t size);
/* Room for extra more records without a further move. */
void buf_arrayReserve(BufArray *a, size_t extra);
/* A new zero-filled record at the end. */
void *buf_arrayPush(BufArray *a);
/* Record i (below count). */
void *buf_arrayAt(const BufArray *a, size_t i);
/* Drops the records from n on (n at most count); the storage stays. */
void buf_arrayTruncate(BufArray *a, size_t n);
void buf_arrayFree(BufArray *a);
#define BUF_AT(a, T, i) ((T *)buf_arrayAt((a), (i)))

/* The capacity that holds need units when cap are held now: doubled from at
** least 16 until it fits; fatal 296 when need times unit cannot be a size. */
size_t buf_grow(size_t cap, size_t need, size_t unit);

#endif
