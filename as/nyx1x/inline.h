/*
** inline (NYX12/NYX14): copying the bodies of called functions into their
** callers.
**
** A call is in-lined when the callee's psect carries ",inline" (declared)
** or, under -auto_inline, when the callee is no larger than a page
** selection would cost.  The body is copied between two labels "iL<n>"
** that take the call's place: returns become jumps to the second label,
** RETLW k becomes MOVLW k and that jump, and the callee's labels are
** copied as "i<copy>L<name>".  A call whose target is the psect being
** in-lined into, or a psect already on the chain of copies that produced
** it, stays a call (warning 1433): recursion is never unrolled.
**
** The stage runs optim_inline on every code psect, then inline_removeBodies
** for the callees whose every call was replaced.
**
** Module state (InlineModule): the classification of each psect by mode,
** the entry table, the in-lined list, the copy counter and the chains of
** the copied calls; inline_reset.
*/
#ifndef ORVIK_AS_NYX1X_INLINE_H
#define ORVIK_AS_NYX1X_INLINE_H

#include <cstdint>

struct AsmSymbol;
struct HashTable;
struct OpNode;
struct Vector;

/* Classification of a psect: 0 not decided, 1 may be in-lined, 2 not. */
enum { INLINE_UNDECIDED = 0, INLINE_YES = 1, INLINE_NO = 2 };

/* Sweeps over one psect at most, while copies hold further candidates. */
#define INLINE_MAX_SWEEPS 64

struct InlineModule {
  uint8_t *state[2];     /* by mode, by psect number */
  uint32_t stateCap;
  HashTable *entries;    /* entry label name -> label node */
  Vector *inlined;       /* callee psects copied while not still needed */
  uint64_t copies;       /* "i%luL%s" */
  HashTable *chains;     /* copied call -> Vector of the psects it came through */
  Vector *chainStore;    /* every chain vector, to free them */
};
extern InlineModule gInline;

void inline_reset(void);
/* 1 when the psect may be in-lined (mode 0: as the caller, 1: as a
** callee named entry, or null). */
int inline_classify(int mode, AsmSymbol *psect, const char *entry);
void optim_inline(AsmSymbol *psect);
/* Copies the callee's body from first between l1 and l2; 1 when the copy
** holds a call that is itself a candidate. */
int inline_copyBody(OpNode *first, OpNode *l1, OpNode *l2);
/* Frees the code of the in-lined callees that are not still needed (their
** labels stay, so their symbols keep a definition). */
void inline_removeBodies(void);

#endif
