/*
** rgobj: romgen's reading of an absolute object: the record loop, the byte
** orders of IDENT, the note psects, the values of the symbols that the
** header formats need, the relocation list and the segment table.
**
** Every field is read inside its record's body: a name without its zero
** byte or an entry cut off by the end of the body is 425.  Symbols go to the
** chosen format's symbol writer (rgfmt) as they are read.
**
** Module state: rgobj (RgObjState); rgobj_reset gives the start state.
*/
#ifndef ORVIK_HEX_RGOBJ_H
#define ORVIK_HEX_RGOBJ_H

#include <cstdint>
#include <cstdio>

struct HashTable;

/* The symbols whose values the header formats use: X(name). */
#define RGOBJ_SPECIALS(X) \
  X(__Htext) X(__Hdata) X(__Hbss) X(__Ldata) X(__Hstack) X(__Bstack) \
  X(__Bdata) X(__H_TEXT) X(__Bbss) X(__Ltext) X(__Lbss) X(__Btext)   \
  X(large_code) X(large_data) X(is386) X(atxsegadr_) X(__L_TEXT) X(__B_TEXT)

enum {
#define RGOBJ_X(name) RGOBJ_SYM_##name,
  RGOBJ_SPECIALS(RGOBJ_X)
#undef RGOBJ_X
  RGOBJ_SYM_COUNT
};

/* One SYM entry as the symbol writers get it. */
struct RgSym {
  uint32_t value;
  uint32_t flags;
  const char *psect;
  const char *name;
};

#define RGOBJ_SEGMENTS 128

struct RgSegment {
  uint32_t size, address, selector, extra;
  int kind;        /* 1 code, 2 data */
  uint32_t flags;
  const char *name;
  uint32_t *relocs;   /* -A with -L: offsets inside the segment */
  uint32_t relocCount, relocRoom;  /* the list grows 500 entries at a time */
};

struct RgObjState {
  uint32_t special[RGOBJ_SYM_COUNT];
  uint32_t start;          /* all ones until a START record */
  int startSet;
  uint32_t segStart;
  uint32_t curText;        /* address of the last TEXT record */
  HashTable *notes;        /* names of note psects (interned) */
  uint32_t relocCount;
  uint32_t relocPos;       /* value of the relocation symbol */
  int relocPosSet;
  FILE *relocTemp;         /* relocation addresses, 32 bits each */
  char *relocName;
  RgSegment segments[RGOBJ_SEGMENTS];
  uint32_t segCount;
  int gotEnd;
};

extern RgObjState rgobj;

void rgobj_reset(void);
/* Reads records until END (fatal 422 to 425 on a bad record). */
void rgobj_read(FILE *fp);
/* The start address: the START record's, else the lowest written address
** of the image. */
uint32_t rgobj_startAddress(void);
/* The relocation addresses in the order read; the caller frees. */
uint32_t *rgobj_relocations(uint32_t *n);
/* Closes and removes the relocation temporary. */
void rgobj_free(void);

/* A 32-bit or 16-bit value of a field in the object's byte order. */
uint32_t rgobj_get32(const unsigned char *p);
uint32_t rgobj_get16(const unsigned char *p);
/* Writes v into a field through the object's byte order, reversed with -V
** when header is set. */
void rgobj_put32(unsigned char *p, uint32_t v, int header);
void rgobj_put16(unsigned char *p, uint32_t v, int header);

#endif
