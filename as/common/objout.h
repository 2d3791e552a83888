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
** The same stream and buffers write the relocatable listing (rlf_*) before
** the object: its TEXT buffer then holds LR_TEXT records.  No record body
** ever exceeds 509 bytes: an entry that cannot fit even an empty record is
** error 506 and left out.
**
** Before output, cond_markInactive resolves the conditional directives left
** in a psect's list by marking the ops of false branches OP_SKIPPED; the
** layout and the encoder give such ops no size and no code.
**
** The assembly-text line buffer (asmout_*) is the one buffer the assembly
** text writer and the listing build their lines in.
**
** Module state (ObjState): the output stream, the current psect, the five
** record buffers with their write positions, the TEXT data start, the last
** file and line written as line information, the END start value, the
** FNCONF operands, the FNALIGN groups, the listing names, the write-error
** flag and the line buffer; obj_reset.
*/
#ifndef ORVIK_AS_OBJOUT_H
#define ORVIK_AS_OBJOUT_H

#include <cstdint>
#include <cstdio>

#include "expr.h"
#include "objfmt.h"

struct AsmSymbol;
struct OpNode;
struct Vector;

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
  /* FNCONF directive: psect name, local prefix, argument prefix, number. */
  int hasFnconf;
  const char *fnconf[3];
  uint32_t fnconfNumber;
  /* FNALIGN directives: a Vector of groups, each a Vector of AsmSymbol*. */
  Vector *fnalign;
  int rlf;                    /* the relocatable listing is being written */
  int writeFailed;            /* a record write came up short */
  const AsmSymbol *badText;   /* psect whose TEXT header did not fit (506 given) */
  char *line;                 /* assembly-text line buffer, null until first use */
  uint32_t lineLen, lineCap;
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
/* DS and ORG: moves psect ps's location to at.  The next bytes start a new
** TEXT record there; in the listing pass (listingMode) the relocatable
** listing gets a further IDENT, which starts a new segment of it. */
void obj_moveLocation(AsmSymbol *ps, uint64_t at, int listingMode);
/* The psect a resolved value is relative to (through a symbol's value or
** the op of its label); null otherwise. */
AsmSymbol *obj_valuePsect(const AsmValue *v);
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

/* Function information and the records written at once. */
void obj_put_signat(const char *name, uint32_t signature);
void obj_put_fnconf(const char *psect, const char *localPrefix, const char *argPrefix, uint32_t number);
void obj_put_fnalign(Vector *group);
void obj_fninfo_pair(int kind, const char *name1, const char *name2);
void obj_fninfo_indir(const char *name, uint32_t signature);
void obj_fninfo_size(const char *name, uint32_t size1, uint32_t size2);
void obj_fninfo_name(int kind, const char *name);
void obj_fninfo_flush(void);
/* Records the operands of FNCONF and appends a group of FNALIGN. */
void obj_setFnconf(const char *psect, const char *localPrefix, const char *argPrefix, uint32_t number);
void obj_addFnalign(Vector *symbols);

/* A COND_EXPR record for a condition only the linker can decide. */
void obj_put_condexpr(const AsmValue *value);

/* Conditional directives: marks the ops of false branches OP_SKIPPED
** (1003, 1489, 1490). */
void cond_markInactive(AsmSymbol *psect);
void cond_markAllPsects(void);

/* The relocatable listing, written onto out before the object. */
void rlf_put_ident(const char *machine);
void rlf_put_text(const char *text);
/* An LR_RELOC record for a relocatable value at the end of the text so far;
** size is the RELOC-entry size (bytes, or 0xC0 plus a bit width). */
void rlf_put_reloc(const AsmValue *value, uint64_t base, uint32_t size, uint32_t digits);
void rlf_put_end(void);

/* The assembly-text line buffer. */
void asmout_clear(void);
void asmout_putc(int c);
void asmout_puts(const char *s);
void asmout_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* The length of the text so far, and a cut back to such a length. */
uint32_t asmout_length(void);
void asmout_truncate(uint32_t length);
/* The collected text, interned; null when the buffer was never made. */
const char *asmout_take(void);

/* Target hooks: the encoder of one op and the end-of-object padding. */
void emobj(OpNode *op, int listingMode);
void psect_padTop(AsmSymbol *psect);

#endif
