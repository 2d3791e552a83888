/*
** code (NYX18): operand resolution, psect sizing and the value emitter.
**
** size_psect gives every node of a psect its byte address and every label
** its value, and chooses the short or long form of conditional branches,
** calls and jumps, walking the list again while any address moves.  The
** form chosen for a transfer is kept in the node's op_value (its size in
** bytes; the field is unused by those classes), so that the encoder writes
** exactly the bytes laid out.  After CODE18_GROW_ONLY walks with changes a
** transfer may only grow, so the walks always come to rest.
**
** code_emit_value (add_reloc) is the one road by which code and data reach
** the object's TEXT records: a word of constant bits with a field of a
** given width, a RELOC entry when the field's value is not yet a constant,
** and the location counter advanced by the byte count.  In the listing pass
** (toListing) the word is queued for the listing line (emlist.h) instead.
**
** Module state (Code18State): the driver settings sizing and encoding read
** (-O, -no_trans, the errata mask), the listing switch and the most walks
** one psect needed; code_reset.
*/
#ifndef ORVIK_AS_NYX18_CODE_H
#define ORVIK_AS_NYX18_CODE_H

#include <cstdint>

struct AsmSymbol;
struct AsmValue;
struct OpNode;

/* Walks with changes after which transfer forms may only grow. */
#define CODE18_GROW_ONLY 10

/* Errata mask bits: nop2 as two nop words; the NOP-counting pass. */
enum : uint32_t { ERRATA18_NOP2 = 0x20000, ERRATA18_NOPPASS = 0x4001 };

struct Code18State {
  int optimize;          /* -O */
  int noTrans;           /* -no_trans */
  uint32_t errata;       /* --errata mask */
  int toListing;         /* the encoder works for the listing */
  uint32_t maxWalks;     /* most walks size_psect needed for one psect */
};
extern Code18State gCode18;

void code_reset(void);

/* Resolves an operand in place: symbols defined here become their values,
** "$" the psect plus the node's address, psects with final addresses
** constants, temporary labels their definitions; then folds. */
void code_resolve(AsmValue *v, const OpNode *at);
/* Target minus (the node's address + from) in bytes, when it can be
** computed (the target lies in the node's psect, or is a constant and the
** psect's addresses are final): 1 and *d set, else 0. */
int code_distance(const OpNode *op, const AsmValue *target, uint32_t from, int64_t *d);
/* The movff short-form test (always true off NYX18X devices). */
int movff_isShort(const OpNode *op);
/* Emits n bytes of bits with a field of width bits holding v (or none). */
void code_emit_value(uint64_t bits, const AsmValue *v, uint32_t n, uint32_t width);

void size_psect(AsmSymbol *psect);
/* Sizes every psect whose list is not empty. */
void size_allPsects(void);

#endif
