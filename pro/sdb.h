/*
** sdb: the symbolic debug file (-D): a line-oriented text that describes,
** in the order the code generator meets them, the program's variables,
** functions, structure, union and enumeration types, the source positions
** they belong to and each change of a variable's location.  The debug file
** converter reads it beside the linker's outputs.
**
** Every writer is a no-op while no file is open.  Writes go through the
** output file of -D, whose commit checks every write and the close (a
** failure is 739 at the end of the run).
**
** Module state: gSdb (the file and its open flag, the last line record
** written, the table of structure types already described with the
** function and scope level that described them); sdb_reset.
*/
#ifndef ORVIK_PRO_SDB_H
#define ORVIK_PRO_SDB_H

#include <cstdint>

struct HashTable;
struct OutFile;
struct Symbol;
struct Type;

struct SdbState {
  OutFile *file;          /* the -D output; null while closed */
  const char *lastFile;   /* last line record: file (string cache) and line */
  int16_t lastLine;
  HashTable *described;   /* tag number -> SdbDescribed */
};
extern SdbState gSdb;

void sdb_reset(void);
/* Opens path (nothing when open, in summary mode or for null); 461 when it
** cannot be created, and the file stays closed. */
void sdbOpen(const char *path);
int sdb_isOpen(void);
void sdb_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void sdb_emitHeader(void);
/* A line record: the file when it changed, else the line when it changed. */
void sdb_line(const char *file, uint32_t line);
void sdb_emitCurLine(void);
/* Sets the current line back to the last written when it is exactly one
** past it; returns the current line as it was. */
uint32_t sdb_syncLine(void);
void sdb_emitEnum(Symbol *tag);
void sdb_emitGlobal(Symbol *sym);
/* Stage 0 (a parameter arriving in a register), 1 (as sdb_emitGlobal), 2
** and 3 (without the line record). */
void sdb_emitSymbol(Symbol *sym, uint32_t stage);
/* The type string: a backquote, one item per level, the base name, a blank. */
const char *sdb_typeString(Symbol *sym);
void sdb_emitStruct(Type *type, Symbol *sym);
void sdb_emitVar(Symbol *sym, int withLine);

#endif
