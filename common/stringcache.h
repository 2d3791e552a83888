/*
** stringcache: interned, immutable, shared texts.
**
** One process-wide HashTable (5077 buckets by default) holds one copy of each
** distinct text, so interned texts compare by address and are never freed or
** changed.  Every text-building function here assembles its result in one
** process-wide scratch buffer and returns it interned (except where a result
** is documented as "an argument as given").
*/
#ifndef ORVIK_COMMON_STRINGCACHE_H
#define ORVIK_COMMON_STRINGCACHE_H

#include <cstdarg>
#include <cstdint>
#include <cstdio>

struct Vector;

const char *stringcache_add(const char *text);
/* Like add, but a miss keeps the caller's malloc'd block itself. */
const char *stringcache_adopt(char *block);
void stringcache_setBuckets(uint32_t count);
void stringcache_setMaxEntries(uint32_t limit);

const char *stringcache_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
const char *stringcache_vprintf(const char *fmt, va_list ap);
const char *stringcache_printfTabs(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
const char *stringcache_vprintfTabs(const char *fmt, va_list ap);
const char *stringcache_expandTabs(const char *text);
const char *stringcache_fromCharVector(const Vector *v);

const char *stringcache_concat(const char *a, const char *b);
const char *stringcache_join(const char *a, const char *b);
const char *stringcache_nativePath(const char *text);
const char *stringcache_nativeJoin(const char *a, const char *b);
const char *stringcache_prefix(const char *text, uint32_t n);
const char *stringcache_lower(const char *text);
const char *stringcache_upper(const char *text);
const char *stringcache_translate(const char *text, const char *from, const char *to);
const char *stringcache_trimChars(const char *text, const char *set);
const char *stringcache_trim(const char *text);
const char *stringcache_chomp(const char *text);
const char *stringcache_firstLine(const char *text);
const char *stringcache_basename(const char *text);
const char *stringcache_dirname(const char *text);
const char *stringcache_absPath(const char *path);
const char *stringcache_setExtension(const char *name, const char *ext);
const char *stringcache_stripExtension(const char *name);
const char *stringcache_addExtension(const char *name, const char *ext);
/* Text strictly between the first open character and the next close one. */
const char *stringcache_between(const char *text, int open, int close, const char **openAt, const char **closeAt);
const char *cache_escape(const char *text, const char *set, int escape);
const char *stringcache_quote(const char *text, int quote);
const char *stringcache_endsWith(const char *text, const char *suffix);
const char *stringcache_endsWithNoCase(const char *text, const char *suffix);
int stringcache_hasSuffix(const char *text, const char *suffix);
int stringcache_hasSuffixNoCase(const char *text, const char *suffix);
const char *stringcache_afterPrefix(const char *text, const char *prefix);
const char *stringcache_afterPrefixNoCase(const char *text, const char *prefix);
int stringcache_hasPrefix(const char *text, const char *prefix);
int stringcache_hasPrefixNoCase(const char *text, const char *prefix);
/* New Vector of the interned non-empty pieces between delimiter runs. */
Vector *stringcache_split(const char *text, const char *delims);
/* Next line with its line end, interned; null at end of file. */
const char *stringcache_readLine(FILE *fp);

#endif
