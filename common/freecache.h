/*
** freecache: the checked allocator and the free-object cache.
**
** Every heap block of the toolchain comes from mem_alloc: zero-filled, never
** null (exhaustion is fatal message 296), freeable with free(3).  A Freecache
** keeps up to max_free released objects of one size for reuse; the containers
** recycle their small records through such caches.
*/
#ifndef ORVIK_COMMON_FREECACHE_H
#define ORVIK_COMMON_FREECACHE_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>

/* Zero-filled block of size bytes; never null: when memory runs out it
** reports fatal 296 and the run ends. */
void *mem_alloc(size_t size);
/* a + b and a * b for block sizes; a result that does not fit in a size_t
** is fatal 296 like any other request that cannot be met. */
size_t mem_addSize(size_t a, size_t b);
size_t mem_mulSize(size_t a, size_t b);
/* New block holding a followed by b; the Free form also frees a. */
char *mem_strcat(const char *a, const char *b);
char *mem_strcatFree(char *a, const char *b);
/* Format into a 4096-byte scratch block (cut at 4095 characters) and return a new copy. */
char *mem_sprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *mem_vsprintf(const char *fmt, va_list ap);

struct Freecache {
  uint64_t obj_size;   /* bytes per object, at least a pointer */
  uint32_t num_free;   /* objects kept now; never above max_free */
  uint32_t max_free;
  void *free_list;     /* kept objects linked through their first word */
};

Freecache *freecache_new(uint64_t obj_size, uint32_t max_objs);
/* Most recently kept object (zeroed again) or a new one; null for a null cache. */
void *freecache_get(Freecache *fc);
/* Keep obj (result: new num_free) or free it when full (result 0). */
uint32_t freecache_add(Freecache *fc, void *obj);
int freecache_destroy(Freecache *fc);
uint32_t freecache_numFree(const Freecache *fc);
uint32_t freecache_maxFree(const Freecache *fc);
int freecache_isFull(const Freecache *fc);
int freecache_isEmpty(const Freecache *fc);
void freecache_dump(const Freecache *fc);

#endif
