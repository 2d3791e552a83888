/*
** spaces: the NYX12/NYX14 answers of the memory-space set-up and of
** placement: the configuration of each space made from a device class
** (its psect class texts, bank, selecting qualifiers, order key), the
** temporaries area cut from the top of COMMON, the basic floating-point
** sizes and the runtime helper names, which space may hold which object,
** the pseudo-symbols pointer targets name, and the banked-space list.
** The hooks themselves are declared in target.h.
**
** Module state: gNyx1xSpace (the largest ordinary space size and the
** highest-bank space, the EEPROM and large-RAM lists, the temporaries
** area and its register-exclusion set, the banked lists, the constant-data
** psect row, the psect-name table and the pointer-target pseudo-symbols);
** nyx1x_spacesReset.
*/
#ifndef ORVIK_CG_NYX1X_SPACES_H
#define ORVIK_CG_NYX1X_SPACES_H

#include <cstdint>

struct Bitset;
struct HashTable;
struct MemoryClass;
struct Symbol;
struct VarSpace;
struct Vector;

/* Descriptor flags kept beside the kind number in pd_number. */
enum : uint32_t { NYX1X_PD_CODESPACE = 0x2000, NYX1X_PD_BIGRAM = 0x4000 };
/* The space psect kinds of a byte space (bit spaces: 0x1000 more). */
enum : uint32_t { NYX1X_PK_CSTACK = 23, NYX1X_PK_IDATA = 26 };
/* The constant-data rows of the psect table. */
enum : uint32_t { NYX1X_CONSTROW = 17, NYX1X_CONSTROW_BASELINE = 18, NYX1X_CONSTROW_ENHANCED = 19 };

struct Nyx1xSpaceState {
  uint32_t largestSize;      /* largest space with a size, bank -1 or more, not 0x4 */
  VarSpace *topBank;         /* among those, the highest bank (first on ties) */
  Vector *eeproms;           /* EEPROM spaces; hasEeprom once one exists */
  int hasEeprom;
  Vector *bigrams;           /* large-RAM spaces, larger first, later first on ties */
  MemoryClass *bigramClass;  /* the first large-RAM space's class */
  uint32_t btempSize;        /* the temporaries area at the top of COMMON */
  uint32_t btempAddr;
  int hasBtemp;
  uint32_t flpAddr;          /* the profiling bytes below it; 0: none */
  Bitset *btempExclude;      /* temporaries the register allocator may not use */
  Vector *banked;            /* the banked-space list (bankSpacesAll) */
  Vector *bankedEnh;         /* with the large-RAM spaces, before the linear reservation */
  Vector *bankedRun;         /* the space list the banked lists were made from */
  int linearReserved;        /* the linear-object reservation has run */
  Vector *linearSpaces;      /* spaces holding linearly placed objects */
  uint32_t constRow;         /* the constant-data psect row */
  HashTable *psectNames;     /* psect name -> its record (psect output) */
  Symbol *nullSym, *romSym, *defaultSym, *ramSym, *ramByteSym;
  Vector *ramAt;             /* "RAM" symbols of constant pointer values */
};
extern Nyx1xSpaceState gNyx1xSpace;
void nyx1x_spacesReset(void);

/* The temporaries' register numbers: btemp byte k is register 11 + k. */
enum { NYX1X_BTEMP_REG0 = 11, NYX1X_BTEMP_REGLAST = 22 };

/* The architecture's bank size for pointer targets: 128 on mid-range, 32
** on baseline, 0 for a code outside the six. */
uint32_t nyx1x_ptrBankSize(uint32_t arch);

#endif
