/*
** lkreloc: relocation items, complex expressions and condition records.
**
** In pass 2 each RELOC item patches the pending TEXT record's data: its
** kind (the high nibble of the type byte) picks a row of one table that
** gives the addend, and apply_fixup adds it into the field through the
** byte order with the overflow check.  eval_complex runs the stack machine
** of complex expressions (RELOC items, COND_EXPR, listing values).  The
** stack holds as many values as a record body can push, so it never
** overflows; an expression that leaves the wrong number is 513.
**
** Module state: lkreloc (LkRelocState): the text the items patch and the
** context that the overflow and range-check messages name.
*/
#ifndef ORVIK_LINK_LKRELOC_H
#define ORVIK_LINK_LKRELOC_H

#include <cstdint>

struct LinkSymbol;

/* The data relocation items patch (a TEXT record's, or a listing value). */
struct LkText {
  uint8_t *data;
  uint32_t len;
  uint32_t base;       /* link address of data[0], internal units */
  uint32_t delta;
  uint32_t patchedEnd; /* end of the last field an item patched */
};

struct LkRelocState {
  LkText *text;
  const char *itemName;     /* name of the current item, or null */
  LinkSymbol *itemSym;      /* its symbol or psect */
  LinkSymbol *lastPsect;    /* the psect an expression used last */
  const char *label;        /* range-check label */
  int quiet;                /* no overflow messages (listing fix-up) */
};

extern LkRelocState lkreloc;

void lkreloc_reset(void);

/* Evaluates the expression at lkio.rec[*pos] (advanced past its end code);
** 1 with *result, 0 after a range check or an error. */
int eval_complex(uint32_t *pos, uint32_t offset, uint32_t *result, uint32_t type);
/* Adds addend into the field at offset of the current text. */
void apply_fixup(uint32_t offset, uint32_t type, uint32_t addend, uint32_t flags);
/* Handlers: RELOC in pass 2, COND_EXPR in every pass. */
void link_reloc(void);
void cond_record(void);

#endif
