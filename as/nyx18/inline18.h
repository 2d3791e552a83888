/*
** inline18 (NYX18): copying the bodies of called functions into their
** callers before the optimizer passes.
**
** A function is a code psect whose list holds a label named "__end_of...".
** A call is replaced by a copy of the callee's body when the callee's psect
** asked for it (the PSECT directive's inline) or, under -auto_inline, when
** the callee is at most INLINE18_AUTO_MAX bytes.  The copy stands between
** two labels "iL<n>" that take the call's place: returns become gotos to
** the second label, retlw k becomes movlw k and that goto, the callee's
** labels are copied as "i<serial>L<name>", and every copied node carries
** OP_INLINED and the call's source line.  Whether a psect may be copied is
** decided once (optim_canInline) and kept.
**
** A call in a copied body whose callee is already on the chain of copies
** that produced it stays a call: functions calling each other are never
** expanded without end.
**
** After every function psect is done, the callees copied everywhere and
** called from nowhere else lose their code; their global "_" labels and
** "iL" labels stay, so their symbols keep a definition.
**
** Module state (Inline18State): the decision per psect, the list of copied
** callees, the copy serial, the chains of the copied calls and the call
** being replaced; inline18_reset.
*/
#ifndef ORVIK_AS_NYX18_INLINE18_H
#define ORVIK_AS_NYX18_INLINE18_H

#include <cstdint>

struct AsmSymbol;
struct HashTable;
struct OpNode;
struct Vector;

/* Largest callee (bytes) in-lined automatically. */
#define INLINE18_AUTO_MAX 7
/* The psect symbol flag that keeps a psect from being copied at a call. */
#define INLINE18_PSECT_EXCLUDED 0x8000000ull

/* Decisions of optim_canInline. */
enum { INLINE18_UNKNOWN = 0, INLINE18_YES = 1, INLINE18_NO = 2 };

struct Inline18State {
  uint8_t *decided;      /* by psect number: INLINE18_* */
  uint32_t decidedCap;
  Vector *inlined;       /* callees copied while not called from outside */
  uint64_t serial;       /* "i%luL%s": one more per copied body */
  HashTable *chains;     /* copied call -> Vector of the callee psects it came through */
  Vector *chainStore;    /* every chain vector, to free them */
  Vector *copyChain;     /* the chain of the body being copied */
  OpNode *call;          /* the call being replaced */
};
extern Inline18State gInline18;

void inline18_reset(void);

int optim_canInline(int forCallSite, AsmSymbol *psect, const char *callName);
int optim_inlineRequested(OpNode *call);
int optim_autoInline(OpNode *call);
void optim_inlinePsect(AsmSymbol *psect);
/* Copies the callee's body from first up to its "__end_of" label in
** front of end (after start). */
void optim_copyBody(OpNode *first, OpNode *start, OpNode *end);
void optim_copyNode(OpNode *dst, const OpNode *src);

/* The driver's step: in-lining over the function psects, the callees
** still reached from other psects marked called from outside, and the
** code of the others removed. */
void inline18_run(Vector *codePsects);

#endif
