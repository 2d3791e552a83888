/*
** qlsdbread: the reader of the code generators' SDB files into the SDB
** symbol tree (qlsdb).
**
** sdb_read_module(path) reads the ".sdb" file beside a module path (the
** extension replaced, the path made absolute) once per run: a second call
** for the same file returns the first record.  A missing or empty file
** gives an sc_asmodule record without members.  The first file chooses the
** machine from its "[p" header (machine_select); when none can be chosen
** (668/669) there is no global block and every module gives null.
**
** Tokens are separated by white space (bytes 9 to 13 and the blank); each
** remembers the line and column of its first byte for messages 627, 629 and
** 631, and whether the white space that ended it was a line end.
**
** Blocks: "[a" almanac, "[d" define, "[e" enum, "[s"/"[u" struct or union,
** "[v" variable; any other "[" token resets the pending block class; '"'
** a line record (with an optional file name, made absolute, that adds a
** file marker when it changes); "{" a nested block; "}" the end; a number
** a trailing number (the pending function's size, then bl_tail slots 0 to 3
** of the last closed child; before any child no slot is written).
**
** Every number read is checked against its field: one that is not a
** decimal number or does not fit is fatal 631 at its token, never a wrapped
** value.  Braces deeper than SDB_MAX_DEPTH are fatal 631 at the brace.  A
** record cut off by the end of the file is fatal 627 naming "]" at the end.
** Type strings are read without recursion.
**
** Module state: sdb_read (SdbReadState), reset by sdb_read_reset.
*/
#ifndef ORVIK_QUILLON_QLSDBREAD_H
#define ORVIK_QUILLON_QLSDBREAD_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct DebugType;
struct HashTable;
struct SdbSymbol;

enum { SDB_MAX_DEPTH = 1000, SDB_ALMANAC_TEXT = 64 };

struct SdbReadState {
  SdbSymbol *pending;      /* the last function record read */
  uint32_t line;           /* current source line */
  const char *file;        /* current source file (absolute), or null */
  uint32_t inlineAddr;
  HashTable *almanacM, *almanacR; /* name -> running number + 1 */
  HashTable *filesRead;    /* absolute ".sdb" path -> module record */
  int machineTried;        /* the first file has tried to choose */
  /* tokenizer */
  FILE *fp;
  const char *path;
  char *tok;
  size_t tokCap;
  uint32_t tLine, tCol;    /* where the reader is */
  uint32_t tokLine, tokCol;
  int tokEndsLine;
};
extern SdbReadState sdb_read;
void sdb_read_reset(void);

SdbSymbol *sdb_read_module(const char *path);
/* The type of a type string; null for none. */
DebugType *sdb_parse_type(const char *text);
/* The number an almanac ('m' or 'r') gave a name; -1 when it has none. */
int64_t sdb_almanac_number(char letter, const char *name);

#endif
