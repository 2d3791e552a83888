/*
** zassert: the containers' always-on precondition check.
**
** Unlike assert(3) it is evaluated in every build type: a violated check
** writes the standard assertion report (expression, file, function, line)
** to stderr and aborts.
*/
#ifndef ORVIK_COMMON_ZASSERT_H
#define ORVIK_COMMON_ZASSERT_H

/* Report a failed check the way the C library's assert does, then abort. */
[[noreturn]] void zassert_fail(const char *expr, const char *file, unsigned line, const char *func);

#define ZASSERT(e) ((e) ? (void)0 : zassert_fail(#e, __FILE__, __LINE__, __func__))

#endif
