/*
** wpa: the whole-program pass, the code generator's second half.  Once all
** input is read it roots the call graph at main and the interrupt
** functions, adds the option-given arcs, completes the points-to graph,
** finds the functions never called, chooses the functions to compile,
** settles stack models and frames, then runs per-function optimisation and
** global allocation in rounds until nothing moves, and writes the rest of
** the assembly file.  In the feature-list run it stops after the
** never-called check.
**
** Module state: gWpa (the phase word, the function list, the work list,
** the changed-symbol and parameter-size sets, the round number and the
** tracking snapshot of the rounds); wpa_reset.
*/
#ifndef ORVIK_PRO_WPA_H
#define ORVIK_PRO_WPA_H

#include <cstdint>

struct Ptrset;
struct Skiplist;
struct Symbol;
struct Vector;

/* s_flags of main when the pragma records hold "mainexit". */
enum : uint64_t { SF_MAINEXIT = 0x40000 };

struct WpaState {
  uint32_t optimPhase;     /* 1, 2, 3, then 5 in every round, 6 for output */
  Vector *funcList;        /* every function symbol with a record, in order of creation */
  Vector *changedSyms;     /* symbols whose placement or size changed this round */
  Ptrset *parsizeChanged;  /* functions whose parameter size grew this round */
  Skiplist *funcTracks;    /* function -> its tracking word at the end of the last round */
  Vector *workList;        /* functions to (re)compile this round */
  uint32_t allocRound;     /* 1 from the first round on; 0 before the rounds */
  uint32_t completionCalls;  /* calls of points-to completion made */
  int lateAlloc;           /* the placement-qualified allocation is done */
  int anyCompiled;         /* some function uses the compiled model */
  int paramsFinal;         /* parameter layouts are final */
  uint32_t stackSize;      /* the data space's auto total after allocation */
  int mainexit;            /* the "mainexit" pragma: main counts as referenced once more */
  /* Test hooks: keep completion or allocation reporting a change. */
  int loopCompletion;
  int loopAllocation;
};
extern WpaState gWpa;

void wpa_reset(void);
/* The pass; returns (output written, or the feature-list run's early
** return) or ends the program. */
void wholeProgramPass(void);
/* The call arcs of the -Q option (the callee made a function returning
** void when undeclared). */
void wpa_addOptionArcs(void);
/* Appends sym to the round's changed symbols once. */
void wpa_noteChanged(Symbol *sym);

#endif
