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
** psect its size and start bound, and decides where page selections go
** (OP_PAGEBEFORE, OP_PAGEAFTER on the ops), so that the encoder produces
** exactly the sizes laid out here.  It repeats its round over the ops until
** no address changes: addresses only move while page decisions change.  On
** the way it keeps, per psect (CodeLayout), the lists of its transfers and
** the count of page selections spent on each far target psect, and per op
** the page known to be selected (op_page) and a skip's guarded transfer
** (op_cjump).
**
** While the encoder works for the listing (toListing), code_emit_value is
** the listing's sink instead: each value is queued for the listing line
** (listing_queueWord) and only the location counter moves.
**
** page_split (split.cpp) cuts code psects longer than the page budget into
** pieces "<name>_split_<n>" that fit a page, joined by an LJMP where control
** falls through, and publishes "pnum$<psect>" and "psplit$<n>" for them.
**
** Module state (CodeState): the driver settings the layout and encoder read
** (-O, -no_gotobits, -no_trans, -no_bra, -InfiniStack), the listing switch,
** the count of layout rounds run and the page splitter's counters;
** code_reset.
*/
#ifndef ORVIK_AS_NYX1X_CODE_H
#define ORVIK_AS_NYX1X_CODE_H

#include <cstdint>

struct AsmSymbol;
struct AsmValue;
struct OpNode;
struct Vector;

struct CodeState {
  int optimize;       /* -O */
  int noGotoBits;     /* -no_gotobits */
  int noTrans;        /* -no_trans */
  int noBra;          /* -no_bra */
  int toListing;      /* the encoder works for the listing: values go to its sink */
  int infiniStack;    /* -InfiniStack */
  uint64_t rounds;    /* layout rounds run, over all psects */
  /* Page splitting: the new-psect and "psplit$" counters and the splits
  ** made, for the whole assembly. */
  uint32_t splitPsects, splitSymbols, splits;
};
extern CodeState gCode;

void code_reset(void);

void code_emit_value(uint64_t bits, const AsmValue *v, uint32_t width);
void psect_padTop(AsmSymbol *psect);

/* One far target psect and the page selections spent on transfers to it. */
struct CodeFar {
  AsmSymbol *cf_psect;
  uint32_t cf_count;
};

/* What the layout keeps per psect (PsectInfo.p_layout). */
struct CodeLayout {
  Vector *cl_jumps;     /* GOTO and LJMP ops */
  Vector *cl_returns;   /* RETURN, RETFIE and RETLW ops */
  Vector *cl_calls;     /* LCALL and FCALL ops */
  CodeFar *cl_far;      /* ordered by psect number */
  uint32_t cl_farUsed, cl_farCap;
  int cl_coverage;      /* holds coverage block labels */
};

void size_psect(AsmSymbol *psect);
/* The psect's layout record, made on first use. */
CodeLayout *code_layout(AsmSymbol *psect);
/* Page selections the last layout spent on transfers to target. */
uint32_t code_farCount(AsmSymbol *psect, const AsmSymbol *target);
/* A transfer that needs no page handling. */
int jump_isLocal(const OpNode *op);
/* The size in bytes of one page selection on the selected device. */
uint32_t code_pageSelSize(uint32_t delta);
/* The width of MOVLB's bank-select literal on the selected device. */
uint32_t code_bankSelWidth(void);
/* Words of a BANKSEL on the selected device. */
uint32_t code_bankSelWords(void);
/* The op, written as BRA or NOP2, is encoded as a relative branch. */
int code_isBra(const OpNode *op);
/* Steps of the -InfiniStack expansion of an FSR offset outside -32..31:
** |steps| adjustments of 31 in the offset's direction, then the rest
** (a 6-bit two's-complement field value). */
void code_fsrSplit(int64_t k, int64_t *steps, int64_t *rest);
/* The FSR offset of ADDFSR, MOVIW or MOVWI when it is a constant outside
** -32..31, so that -InfiniStack expands the op; *k gets it. */
int code_fsrOutOfRange(const OpNode *op, int64_t *k);

/* Coverage labels: 8 no symbol or name, 4 "__end_of_" names, 1 block
** starts "__ccov<n>_start_blk<n>", 2 block ends "__ccov<n>_end_blk<n>",
** 0 any other. */
int ccov_labelKind(const AsmSymbol *sym);
/* Whether the psect may be cut after op; *out (when out is not null) gets
** the op that ends the first piece. */
int ccov_canSplit(OpNode *op, OpNode **out);
/* Lets the far jumps of a psect to one target share one LJMP. */
void split_shareFarJumps(AsmSymbol *psect);

/* Cuts every code psect longer than the page budget (after the optimizer
** and conditional resolution, before the listing and the object). */
void page_split(void);
/* The score of a cut at c (lower is better) from the cost of the jumps
** crossing it; a cut leaving an empty piece scores worst. */
uint32_t split_score(uint32_t total, uint32_t c, uint32_t top, uint32_t budget);
/* Publishes "pnum$<name>" with the number, once. */
void psect_defineNumber(const char *name, uint32_t number);

#endif
