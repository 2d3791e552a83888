/*
** qdbint: what the parts of the QDB module share (not for other modules).
**
** qdb.cpp holds the model, the builder and the queries, qdbwrite.cpp the
** writer, qdbread.cpp the line readers and the reader.  All of them work on
** the one qdb_state.
*/
#ifndef QDBINT_H
#define QDBINT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "alert.h"

struct Skiplist;
struct Vector;

/* The sections of a QDB file in their fixed order: identifier and header
** line.  The writer's documentation blocks (qdbwrite.cpp) and the reader's
** record handlers (qdbread.cpp) are tables indexed by this order. */
#define QDB_SECTIONS(X) \
  X(PSECTS, "%PSECTS")       \
  X(UNUSED, "%UNUSED")       \
  X(LINETAB, "%LINETAB")     \
  X(SYMTAB, "%SYMTAB")       \
  X(SPLITSTAB, "%SPLITSTAB") \
  X(DABS, "%DABS")           \
  X(SEGMENTS, "%SEGMENTS")   \
  X(NOTES, "%NOTES")

enum {
#define QDB_X(id, header) QDB_SEC_##id,
  QDB_SECTIONS(QDB_X)
#undef QDB_X
  QDB_NSECTIONS
};

extern const char *const qdb_sectionHeaders[QDB_NSECTIONS];

struct QdbState {
  /* The model: tables made by qdb_init, freed by qdb_reset. */
  int initialised;
  Skiplist *psects;      /* object name -> Skiplist of psect name -> QdbPsect */
  Skiplist *unused;      /* class name -> QdbUnused */
  Skiplist *linetabs;    /* object name -> QdbLineTab */
  Skiplist *symbols;     /* name -> QdbSymbol */
  Vector *splits;        /* QdbSplit in the order added */
  Skiplist *dabs;        /* label -> QdbDabs */
  Vector *unlabelled;    /* unlabelled QdbDabs in the order added */
  Skiplist *segments;    /* name -> QdbSegment */
  Skiplist *notes;       /* name -> QdbNote */
  int splitsChanged;     /* splits were added since the chains were built */

  /* The file being read or written; fp is null otherwise. */
  FILE *fp;
  const char *file;      /* interned name used in message positions */
  uint32_t line;         /* current line, counted from 1 */
  char *text;            /* the line read last, without its line end */
  size_t textSize;       /* bytes allocated at text */
  Vector *currtoks;      /* its tokens: pointers into tokbuf */
  char *tokbuf;          /* a copy of text cut at the blanks */
  size_t tokSize;        /* bytes allocated at tokbuf */
  AlertPreReportHook savedHook;
  int writeFailed;       /* a write of qdb_write failed: it writes no more */
};

extern QdbState qdb_state;

/* Start and end of the time a file is open: the stream, its name and line,
** and the position hook (the caller's hook is saved and put back). */
void qdb_attach(FILE *fp, const char *name, uint32_t line);
void qdb_detach(void);

#endif
