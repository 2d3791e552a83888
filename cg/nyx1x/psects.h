/*
** psects: the NYX12/NYX14 answers of the psect hooks (target.h): the
** descriptor table, the choice of descriptor per function and object
** (emitObjectPsect), the lazily written directive (asmEnsurePsect), the
** string-table header of the baseline and NYX14 cores, object labels and
** reservations, and the DABS reservations of fixed-address objects.
**
** Module state: gNyx1xPsect (the table, the pending descriptor and its
** object, the last directive written, the function, switch-table and
** constant-data counters, the string-table mark, the temporaries-used
** mark, what the constant list holds and the large-RAM address lists);
** nyx1x_psectsReset.
*/
#ifndef ORVIK_CG_NYX1X_PSECTS_H
#define ORVIK_CG_NYX1X_PSECTS_H

#include <cstdint>

#include "target.h"

struct Symbol;
struct Vector;

enum : uint32_t { NYX1X_PSECT_ROWS = 23 };

/* One entry of a large-RAM address list: the lowest address of a psect. */
struct Nyx1xPsectAddr {
  const char *name;
  uint64_t addr;
};

struct Nyx1xPsectState {
  PsectDesc table[NYX1X_PSECT_ROWS];
  int ready;
  PsectDesc *pending;         /* the descriptor the next line goes into */
  Symbol *object;             /* the object or function it is for */
  const char *keptName;       /* of a fixed-address function or constant */
  Symbol *jumpFn;             /* the jump-table function */
  Symbol *countedFn;          /* the function the counter was last advanced for */
  PsectDesc *last;            /* the last directive written: descriptor, name, counter */
  const char *lastName;
  uint32_t lastFnCount;
  uint32_t fnCount, swCount, constCount;
  int stringtabDone;          /* the string-table header was written */
  int stringtabWanted;        /* written even with no strings or constants */
  int btempUsed;              /* the header used the temporaries */
  Vector *scannedList;        /* the constant list last scanned, its length */
  uint32_t scannedCount;
  uint32_t constFlags;        /* 1: a fixed-address constant, 2: one in a named section */
  Vector *bigDataAddrs;       /* Nyx1xPsectAddr: large-RAM data and bss objects */
  Vector *bigBssAddrs;
};
extern Nyx1xPsectState gNyx1xPsect;
void nyx1x_psectsReset(void);

/* The descriptor of a kind number below NYX1X_PSECT_ROWS. */
PsectDesc *nyx1x_psectRow(uint32_t kind);
/* The small-constant model and its parts (see psects.cpp). */
int nyx1x_smallConstModel(void);
int nyx1x_constDataSmall(void);
uint32_t nyx1x_stringIndexBits(void);
/* Writes the pending directive; force writes it even when unchanged. */
void nyx1x_writePsectDirective(int force);
/* The statement step's hook: the pending directive, unless output is
** suppressed, the run is the pre-pass or nothing is pending. */
void nyx1x_ensurePsect(int force);

/* String pointer kinds the header's routine serves (pending.cpp's answer
** until the pointer classes are known). */
enum : uint32_t { NYX1X_SP_MIXED = 1, NYX1X_SP_TWO = 2, NYX1X_SP_ONE = 4 };
uint32_t nyx1x_stringPtrKinds(void);

#endif
