/* stdio.h: the standard input and output functions of this installation.
 * The standard library this installation ships defines none of them yet,
 * so none is declared: a declaration without a definition would turn a
 * missing function from a compile-time question into a link failure.
 * Declarations join as the library gains the functions. */
#ifndef _STDIO_H_
#define _STDIO_H_
#endif
