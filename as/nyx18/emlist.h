/*
** emlist (NYX18): this target's part of the listing (the core's listing.h).
** With -L the program is written in listing mode (emasm.h): every node is
** encoded in the listing pass, whose words are queued here for the node's
** line, and every text line becomes one listing line with the line number,
** the node's address, the words and the text.  The symbol table follows.
**
** A word shows two hexadecimal digits per byte; a value the linker
** completes is followed by a quote (and written as a relocation in the
** relocatable listing).
**
** Module state: none of its own (the listing's is the core's ListingState).
*/
#ifndef ORVIK_AS_NYX18_EMLIST_H
#define ORVIK_AS_NYX18_EMLIST_H

#include <cstdint>

#include "listing.h"

struct AsmValue;
struct OpNode;

/* Queues one word of the current line: its constant bits, the value of its
** field (or none), the bytes it takes and the field's width in bits. */
void listing18_word(uint64_t bits, const AsmValue *v, uint32_t bytes, uint32_t width);
/* Writes one listing line (several physical lines when it is long). */
void listing18_line(const char *text);
void listing18_symtab(void);
/* The value a node's listing line shows: its address in the psect, or the
** value of an EQU or SET. */
void encode_saveOperand(const OpNode *op);
/* Takes the listing time and lists the whole program. */
void rlf_writeProgram(void);

#endif
