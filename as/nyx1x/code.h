/*
** code (NYX12/NYX14): value emission into psect images and the layout of a
** psect's ops.
**
** code_emit_value is the one road by which code and data reach the object's
** TEXT records: it writes a word of constant bits with a relocatable field
** of a given width, adds the RELOC entry when the field's value is not yet a
** constant, and advances the psect's byte location counter.  Word-addressed
** program psects (delta 2) take whole 16-bit words per value.
**
** size_psect gives every op its byte address, every label its value and the
** psect its size, and decides where page selections go, so that the encoder
** produces exactly the sizes laid out here.
**
** While the encoder works for the listing (toListing), code_emit_value is
** the listing's sink instead: each value is queued for the listing line
** (listing_queueWord) and only the location counter moves.
**
** Module state (CodeState): the driver settings the layout and encoder read
** (-O, -no_gotobits, -no_trans, -no_bra) and the listing switch; code_reset.
*/
#ifndef ORVIK_AS_NYX1X_CODE_H
#define ORVIK_AS_NYX1X_CODE_H

#include <cstdint>

struct AsmSymbol;
struct AsmValue;
struct OpNode;

struct CodeState {
  int optimize;       /* -O */
  int noGotoBits;     /* -no_gotobits */
  int noTrans;        /* -no_trans */
  int noBra;          /* -no_bra */
  int toListing;      /* the encoder works for the listing: values go to its sink */
};
extern CodeState gCode;

void code_reset(void);

void code_emit_value(uint64_t bits, const AsmValue *v, uint32_t width);
void psect_padTop(AsmSymbol *psect);

void size_psect(AsmSymbol *psect);
int jump_isLocal(const OpNode *op);
/* The size in bytes of one page selection on the selected device. */
uint32_t code_pageSelSize(uint32_t delta);

#endif
