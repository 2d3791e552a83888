/*
** emlist (NYX12/NYX14): the listing and the relocatable listing's text.
**
** The listing is made after optimization: the assembly-text writer (emasm)
** regenerates every node's text, the encoder (emobj in listing mode) sets
** the node's address and queues its code fields through the value emitter,
** and listing_line prints one line per text line: the line number, the
** address, the code fields and the text, cut at the page width.  Every text
** printed goes to the relocatable listing too (rlf_put_text of objout),
** where a relocatable address or field is an LR_RELOC record instead of its
** digits, so that the linker can print the final value.  A symbol table
** follows the program.
**
** Module state (ListingState): the listing stream, the page width and form
** length, the line, page and page-line counters, the title, subtitle,
** version and time texts, the pending address and the queue of code fields
** of the current line; listing_reset.
*/
#ifndef ORVIK_AS_NYX1X_EMLIST_H
#define ORVIK_AS_NYX1X_EMLIST_H

#include <cstdint>
#include <cstdio>

#include "expr.h"

/* One queued code field: the word's constant bits, the relocatable value of
** its field (v_rtype AV_CONST with offset 0 when absolute) and the field's
** width in bits (0: a full word of the psect). */
struct ListWord {
  uint64_t lw_value;
  AsmValue lw_reloc;
  int lw_relocatable;
  uint32_t lw_width;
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
/* Prints one line of text with the pending address and the queued fields. */
void listing_line(const char *text);
void listing_symtab(void);
/* Takes the listing time and lists the whole program. */
void rlf_writeProgram(void);

#endif
