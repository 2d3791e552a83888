/*
** cglonglong: whether long long is 64 bits wide (target.h), for the code
** generators with a real target.  Its own object file, so that a program
** with answers of its own (the test-only target) does not pull it in.
*/
#include "main.h"
#include "target.h"

/* The summary's record decides once it was read; before it only an
** explicit 64-bit request counts. */
int longlong_enabled(void) { return gCg.summary ? (gCg.longlong & 1) != 0 : gCg.longlong == 3; }
