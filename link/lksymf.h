/*
** lksymf: the final symbol values as SYM/XSYM records, the symbol file and
** the key file.
**
** Symbols are written at three moments: the globals of the table (with a
** PSECT record for every psect) once placement is done, each module's
** local symbol table at the start of its pass-2 reading, and the local
** entries of its SYM records as pass 2 reads them.  Every one goes through
** sym_output, which writes the object record and the symbol-file line.
** The symbol file has two formats: the short one of -D (value and name) and
** the detailed one of -H (module lines, psect offsets, with -H+ the class
** and space, and the "%segments" and "%locals" sections).  A key file (-V)
** turns the detailed lines into "AS" and "SG" lines carrying memory keys.
**
** Module state: lksymf (LkSymfState): the symbol-file stream, the module
** name printed last, the key table and its default entry.
*/
#ifndef ORVIK_LINK_LKSYMF_H
#define ORVIK_LINK_LKSYMF_H

#include <cstdint>
#include <cstdio>

#include "vector.h"

struct LinkSymbol;

/* One key-file entry: a psect or class (the absolute psect for the
** default entry "-") and its key. */
struct LkKey {
  LinkSymbol *sym;
  const char *key;
};

struct LkSymfState {
  FILE *fp;                /* the symbol file, or null */
  const char *lastModule;  /* module name printed last (detailed format) */
  Vector *keys;            /* LkKey*, in file order */
  int defaultKey;          /* index of the "-" entry, or -1 */
  int keyFile;             /* a key file was read */
};

extern LkSymfState lksymf;

void lksymf_reset(void);
/* The symbol file's stream (null: none). */
void lksymf_setFile(FILE *fp);

/* One symbol to the object and the symbol file; value in internal units,
** type the symbol type with GLOBAL in bit 4. */
void sym_output(const char *name, uint32_t value, LinkSymbol *psect, uint32_t type);
/* End of pass 1: the table's globals and the PSECT records in slot order,
** with the QDB symbols and splits. */
void lksymf_writeGlobals(void);
/* After placement: the symbol file's segment part and "%locals". */
void lksymf_writeSegments(void);
/* Pass 2, start of a module: its local symbol table. */
void locals_output(void);
/* Pass 2 SYM records. */
void sym_record_out(void);
/* -Z: a name of one of "klfLSuh" followed only by digits. */
int lksymf_isLabel(const char *name);

/* The key file of machine; fatal 141 when it cannot be opened. */
void keyfile_read(const char *machine, const char *file);
const char *keyfile_key(const char *name);

#endif
