/*
** lkqdb: what the linker puts into the QDB model, and when.
**
** With --qdb= the model is started at start-up and written at the very end.
** The other modules call in at the points where their data is final: the
** psect parts with the map's module lines, the note bytes as they are
** written, the global symbols (with the "pnum$" and "psplit$" numbering
** that names the psect splits) in the end-of-pass-1 symbol walk, the DABS
** records after it, the segments with the symbol file's "%segments", the
** unused ranges with the map's table and the line records at the end of
** pass 2.  Every call does nothing while no model is being built.
**
** Module state: lkqdb (LkQdbState): whether a model is built, and the
** per-object psect numbering kept while the symbols are written.
*/
#ifndef ORVIK_LINK_LKQDB_H
#define ORVIK_LINK_LKQDB_H

#include <cstdint>

#include "vector.h"

struct HashTable;
struct LinkSymbol;
struct Segment;

struct LkQdbState {
  int active;            /* a model is being built */
  HashTable *numbers;    /* "object\nnumber" -> psect name ("pnum$") */
  HashTable *splitsOf;   /* object -> Vector of (parent << 16 | child) */
  Vector *objects;       /* objects with splits, in first-seen order */
};

extern LkQdbState lkqdb;

void lkqdb_reset(void);
/* Starts the model; on failure the text "Unable to initialise QDB". */
void lkqdb_start(void);
/* Writes the model to the file of --qdb=. */
void lkqdb_finish(const char *name);

void lkqdb_psect(const char *obj, const char *name, const LinkSymbol *cls, uint32_t space, uint32_t link, uint32_t load,
                 uint32_t length, uint32_t delta);
void lkqdb_note(const LinkSymbol *psect, const uint8_t *bytes, uint32_t count);
/* One global symbol of the end-of-pass-1 walk (values in internal units). */
void lkqdb_symbol(const LinkSymbol *sym);
/* After the walk: the splits of every object, then the numbering is freed. */
void lkqdb_splits(void);
void lkqdb_dabs(void);
void lkqdb_segment(const Segment *seg);
void lkqdb_unused(const char *cls, uint32_t delta, uint32_t low, uint32_t high);
void lkqdb_lines(void);

#endif
