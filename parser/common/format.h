/*
** format: the scanner of printf-style format strings.
**
** It reads one conversion a call and gives the basic code of the argument
** the conversion takes (with FMT_POINTER for a pointer to it), FMT_DONE at
** the end of the text, or FMT_ERROR after reporting a malformed conversion;
** the feature bits of what it read gather in gFormatFeatures, from which
** the argument checks set a formatted-output function's feature mask.
**
** Module state: the feature bits, and the position and state of the current
** scan (none after the end or an error).  Single-threaded.
*/
#ifndef ORVIK_PARSER_FORMAT_H
#define ORVIK_PARSER_FORMAT_H

#include <cstdint>

/* Scanner results besides the basic codes: pointer flag, error, finished. */
enum { FMT_DONE = 0, FMT_POINTER = 0x80, FMT_ERROR = 127 };
/* Features of the conversions read since the caller last cleared it. */
extern uint64_t gFormatFeatures;
/* With a text, starts a new scan; with null, continues.  The next result code. */
uint32_t scan_format(const char *text);

#endif
