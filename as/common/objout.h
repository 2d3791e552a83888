/*
** objout: the object writer.  Turns the assembler's final state (symbols,
** psects and their instruction lists, reservations, the END start address)
** into one object module in the format of objfmt.h.
**
** Records are assembled in fixed 512-byte buffers laid out as records
** (framing bytes first) and written with one write each; a TEXT record and
** the RELOC record of its relocations are always written together.  The
** value emitter of the target (code_emit_value) fills the TEXT and RELOC
** buffers through the operations below; the target's encoder (emobj)
** encodes one op.
**
** Module state (ObjState): the output stream, the current psect, the five
** record buffers with their write positions, the TEXT data start, the last
** file and line written as line information, the END start value and the
** listing names; obj_reset.
*/
#ifndef ORVIK_AS_OBJOUT_H
#define ORVIK_AS_OBJOUT_H

#include <cstdint>
#include <cstdio>

#include "expr.h"
#include "objfmt.h"

struct AsmSymbol;
struct OpNode;

struct ObjBuffer {
  uint8_t b[OBJ_RECORD_SIZE];
  uint32_t pos;               /* next byte; the body starts at OBJ_HEAD_SIZE */
};

struct ObjState {
  FILE *out;
  AsmSymbol *psect;           /* psect of the pending TEXT record */
  ObjBuffer text, reloc, sym, fninfo, dabs;
  uint32_t textData;          /* first data byte of the TEXT buffer */
  const char *lastFile;       /* line information written so far */
  uint64_t lastLine;
  int haveLine;
  AsmValue start;             /* operand of END */
  int hasStart;
  const char *listName, *rlfName;
  int noLocals;               /* -X */
  int sourcePositions;        /* -Q */
  uint16_t fnalignGroup;
};
extern ObjState gObj;

void obj_reset(void);

void put_le16(uint8_t *b, uint64_t v);
void put_le32(uint8_t *b, uint64_t v);

/* The whole module, onto out, with the machine name of the IDENT record. */
void obj_write(FILE *out, const char *machine);
void obj_put_ident(const char *machine);
void obj_start_text(void);
void obj_flush_text(void);
void obj_restartText(void);
void obj_put_psects(void);
void obj_put_symbols(void);
void obj_put_dabs(void);
void obj_put_end(void);
void obj_put_sym(AsmSymbol *s, uint32_t flags);
void obj_emitPsect(AsmSymbol *psect);

/* The pending TEXT record: bytes still free, and appending data. */
uint32_t obj_textRoom(void);
void obj_textByte(uint8_t byte);
/* Offset of the next data byte from the TEXT record's first data byte. */
uint32_t obj_textOffset(void);
/* The pending RELOC record: bytes still free, and appending. */
uint32_t obj_relocRoom(void);
void obj_relocBytes(const void *p, uint32_t n);

uint32_t complex_size(const AsmValue *v);
void putcomplex(const AsmValue *v);
/* A range-check RELOC entry at the next data byte: the linker requires
** limit >= value; nothing when both are constants in order. */
void obj_put_rangecheck(const AsmValue *value, const AsmValue *limit, const char *key);

/* Target hooks: the encoder of one op and the end-of-object padding. */
void emobj(OpNode *op, int listingMode);
void psect_padTop(AsmSymbol *psect);

#endif
