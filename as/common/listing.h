/*
** listing: the listing and the relocatable listing's text, for both
** assemblers.
**
** The listing is made after optimization: the target's assembly-text writer
** regenerates every node's text, the target's encoder (in listing mode) sets
** the node's address and queues its code fields through the value emitter,
** and listing_line prints one line per text line: the line number, the
** address, the code fields and the text, cut at the page width.  Every text
** printed goes to the relocatable listing too (rlf_put_text of objout),
** where a relocatable address or field is an LR_RELOC record instead of its
** digits, so that the linker can print the final value.  A symbol table
** follows the program.
**
** What differs between the targets comes from astarget.h (the symbol-table
** titles, the digits of a symbol's value and the relocation sizes of the
** address and of a symbol's value) and from two target hooks below: the
** digits of a code field and a symbol's value as the encoder resolves it.
**
** Module state (ListingState): the listing stream, the page width and form
** length, the line, page and page-line counters, the title, subtitle,
** version and time texts, the pending address and the queue of code fields
** of the current line; listing_reset.
*/
#ifndef ORVIK_AS_LISTING_H
#define ORVIK_AS_LISTING_H

#include <cstdint>
#include <cstdio>

#include "expr.h"

/* One queued code field: the word's constant bits, the relocatable value of
** its field (v_rtype AV_CONST with offset 0 when absolute), the field's
** width in bits (0: a full word of the psect) and the bytes the word takes
** (0 when the target does not say). */
struct ListWord {
  uint64_t lw_value;
  AsmValue lw_reloc;
  int lw_relocatable;
  uint32_t lw_width;
  uint32_t lw_bytes;
};

struct ListingState {
  FILE *out;                 /* the listing; null while nothing is listed */
  int rlf;                   /* texts also go to the relocatable listing */
  uint32_t line;             /* listing lines so far */
  int32_t pageWidth;         /* 0 until a listing is written, then 132 */
  int32_t formLength;        /* 0: no paging */
  uint32_t pageLines, page;
  const char *title, *subtitle;
  const char *version;       /* the driver's version and build text */
  const char *time;          /* ctime form without its newline */
  AsmValue address;          /* pending address of the current line */
  int addressPending;
  ListWord *queue;
  uint32_t queued, queueCap;
};
extern ListingState gListing;

void listing_reset(void);
/* The address the next listed line shows (psect-relative or absolute). */
void listing_setAddress(const AsmValue *address);
void listing_queueWord(uint64_t value, const AsmValue *reloc, uint32_t width);
/* The same with the bytes the word takes. */
void listing_queueBytes(uint64_t value, const AsmValue *reloc, uint32_t width, uint32_t bytes);
/* Prints one line of text with the pending address and the queued fields. */
void listing_line(const char *text);
/* Drops the pending address and the queued fields (a node that lists no
** line). */
void listing_discardLine(void);
void listing_symtab(void);
/* Takes the listing time (printed in every page header). */
void listing_takeTime(void);

/* Target hooks: the hexadecimal digits a queued field is printed with, and
** a symbol's value resolved as the encoder resolves it (in place). */
int listing_fieldDigits(const ListWord *w);
void listing_symbolValue(AsmValue *v);

#endif
