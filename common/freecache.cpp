/*
** freecache: the checked allocator, a few allocating string helpers and the
** free-object cache.
*/
#include "freecache.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "zassert.h"

/* Scratch size of mem_vsprintf: results are cut to one less than this. */
#define MEM_SPRINTF_SCRATCH 4096

/* Ends the run for a request that cannot be met. */
[[noreturn]] static void mem_exhausted(void) { alert_fatal(296); }

void *mem_alloc(size_t size) {
  /* A zero-byte request still yields a distinct block that free() accepts. */
  void *p = calloc(1, size ? size : 1);
  if (p == NULL) mem_exhausted();
  return p;
}

size_t mem_addSize(size_t a, size_t b) {
  size_t r;
  if (__builtin_add_overflow(a, b, &r)) mem_exhausted();
  return r;
}

size_t mem_mulSize(size_t a, size_t b) {
  size_t r;
  if (__builtin_mul_overflow(a, b, &r)) mem_exhausted();
  return r;
}

char *mem_strcat(const char *a, const char *b) {
  size_t la = strlen(a), lb = strlen(b);
  char *r = (char *)mem_alloc(mem_addSize(mem_addSize(la, lb), 1));
  memcpy(r, a, la);
  memcpy(r + la, b, lb + 1);
  return r;
}

char *mem_strcatFree(char *a, const char *b) {
  char *r = mem_strcat(a, b);
  free(a);
  return r;
}

char *mem_vsprintf(const char *fmt, va_list ap) {
  char *scratch = (char *)mem_alloc(MEM_SPRINTF_SCRATCH);
  int n = vsnprintf(scratch, MEM_SPRINTF_SCRATCH, fmt, ap);
  if (n >= MEM_SPRINTF_SCRATCH) fputs("buffer overflow in vsnprintf", stderr);
  size_t len = strlen(scratch);
  char *r = (char *)mem_alloc(mem_addSize(len, 1));
  memcpy(r, scratch, len);
  free(scratch);
  return r;
}

char *mem_sprintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *r = mem_vsprintf(fmt, ap);
  va_end(ap);
  return r;
}

Freecache *freecache_new(uint64_t obj_size, uint32_t max_objs) {
  ZASSERT(obj_size != 0);
  ZASSERT(max_objs != 0);
  ZASSERT(obj_size >= sizeof(void *));
  Freecache *fc = (Freecache *)mem_alloc(sizeof(Freecache));
  fc->obj_size = obj_size;
  fc->max_free = max_objs;
  return fc;
}

void *freecache_get(Freecache *fc) {
  if (fc == NULL) return NULL;
  void *obj = fc->free_list;
  if (obj == NULL) return mem_alloc((size_t)fc->obj_size);
  fc->free_list = *(void **)obj;
  fc->num_free--;
  memset(obj, 0, fc->obj_size);
  return obj;
}

uint32_t freecache_add(Freecache *fc, void *obj) {
  ZASSERT(fc != NULL);
  ZASSERT(obj != NULL);
  if (fc->num_free == fc->max_free) {
    free(obj);
    return 0;
  }
  *(void **)obj = fc->free_list;
  fc->free_list = obj;
  return ++fc->num_free;
}

int freecache_destroy(Freecache *fc) {
  if (fc == NULL) return 0;
  void *obj = fc->free_list;
  while (obj != NULL) {
    void *next = *(void **)obj;
    free(obj);
    obj = next;
  }
  free(fc);
  return 0;
}

uint32_t freecache_numFree(const Freecache *fc) { return fc ? fc->num_free : 0; }
uint32_t freecache_maxFree(const Freecache *fc) { return fc ? fc->max_free : 0; }
int freecache_isFull(const Freecache *fc) { return fc == NULL || fc->num_free == fc->max_free; }
int freecache_isEmpty(const Freecache *fc) { return fc == NULL || fc->free_list == NULL; }

void freecache_dump(const Freecache *fc) {
  fprintf(stderr, "Freecache: %p\n", (const void *)fc);
  if (fc == NULL) return;
  fprintf(stderr, "\tobj_size: %lu\n", (unsigned long)fc->obj_size);
  fprintf(stderr, "\tnum_free: %u\n", fc->num_free);
  fprintf(stderr, "\tmax_free: %u\n", fc->max_free);
  fprintf(stderr, "\tfree_list:\n");
  for (void *obj = fc->free_list; obj != NULL; obj = *(void **)obj)
    fprintf(stderr, "\t\t[%p]\n", obj);
}
