/*
** coderegs: the NYX12/NYX14 target's register decisions: the registers the
** allocator may use under each stack model, the binding of the banked
** temporaries ___BTEMP0 ... ___BTEMP43 to the symbols declared under those
** names and their in-use marks, register operand text, and the answer
** hooks about value widths and constants.
**
** Module state: gNyx1xRegs (the temporaries table, the available set kept
** for the function entry code); nyx1x_regsReset clears the table.
*/
#ifndef ORVIK_CG_NYX1X_CODEREGS_H
#define ORVIK_CG_NYX1X_CODEREGS_H

#include <cstdint>

struct Bitset;
struct Node;
struct Symbol;
struct Type;
struct VarSpace;

enum {
  NYX1X_BTEMPS = 44,          /* temporaries 0 to 43 */
  NYX1X_REG_FSR1L = 4, NYX1X_REG_FSR1H = 5,
  NYX1X_REG_BTEMP0 = 11,      /* btemp+0: temporary n is register n + 11 */
  NYX1X_REG_BANKED0 = 23, NYX1X_REG_BANKEDN = 54,
  NYX1X_REG_LTEMP3 = 73, NYX1X_REG_LLTEMP0 = 74, NYX1X_REG_LLTEMP3 = 77,
  NYX1X_REG_ALL = 87, NYX1X_CLASS_FIRST = 89, NYX1X_CLASS_LAST = 99
};
/* s_track mark of a bound temporary whose register code selection used. */
enum : uint64_t { NYX1X_ST_BTEMPUSED = 0x20 };
/* The -M bit of NYX12 mode. */
enum : uint64_t { NYX1X_MODE_NYX12 = 0x100 };

struct Nyx1xRegsState {
  Symbol *btemp[NYX1X_BTEMPS];
  Bitset *entryRegs;           /* the available set, for the entry code */
};
extern Nyx1xRegsState gNyx1xRegs;
void nyx1x_regsReset(void);

/* The temporary a name "___BTEMP<n>" names: n when the rest is a run of
** decimal digits naming 0 to 43, else -1. */
int32_t nyx1x_btempIndex(const char *name);
/* Binds a symbol declared under a temporary's name to that temporary. */
void nyx1x_btempDeclare(Symbol *symbol);
/* Clears the in-use marks of the group of eight temporaries (12-19,
** 20-27, 28-35, 36-43) holding index; other indices do nothing. */
void btemp_releaseGroup(int32_t index);

/* Target hooks (target.h and the expander's). */
void mach_initRegs(void);
int btemp_checkUse(const Symbol *variable);
int btemp_filter(Symbol *object);
void emitRegOperand(Node *node, uint32_t reg, int shortForm);
/* A temporary of the frame (reg 100 and above, regmodel.h); the expander
** adds the byte offset. */
void emitStackOperand(Node *node, uint32_t reg);
int typeNeedsMultiReg(Type *type, Symbol *function);
int sym_inBigram(Symbol *symbol, VarSpace *space);
/* The number of set bits of a constant at the width of long long; the
** position of its lowest set bit in *position. */
uint32_t constBitInfo(int64_t value, uint32_t *position);

#endif
