/* stdarg.h: the variable arguments of a function.
 *
 * va_start aims the list at the first argument after the last named
 * parameter, each va_arg steps the list over one argument of the given
 * type and yields that argument, and va_end has nothing to release.  The
 * code generator knows where the arguments lie under either stack model
 * (in the function's parameter block, or pushed on the software stack)
 * and turns the two built-in functions into that arithmetic. */
#ifndef __STDARG_H
#define __STDARG_H

typedef unsigned char *va_list;

extern void *__va_start(void);
extern void *__va_arg(void *, ...);
#pragma intrinsic(__va_start)
#pragma intrinsic(__va_arg)

#define va_start(ap, last) ((ap) = __va_start())
#define va_arg(ap, type) (*(type *)__va_arg((ap), (type)0))
#define va_end(ap) ((void)0)

#endif
