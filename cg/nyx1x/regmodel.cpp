/*
** regmodel: the NYX12/NYX14 register and class tables expanded from regs.def.
*/
#include "regmodel.h"

// REG_CLASS expands to nothing here, so only byte and composite rows land in this table; a byte
// gets {0} as its parts.
static const RegDesc kRegs[] = {
#define REG_BYTE(n, id, text, cost) {n, #id, text, cost, {0}},
#define REG_COMP(n, id, text, extra, ...) {n, #id, text, extra, {__VA_ARGS__}},
#define REG_CLASS(n, id, ...)
#include "regs.def"
#undef REG_BYTE
#undef REG_COMP
#undef REG_CLASS
};

// Second pass over the same list, with the register macros empty this time.
static const RegClassDesc kClasses[] = {
#define REG_BYTE(n, id, text, cost)
#define REG_COMP(n, id, text, extra, ...)
#define REG_CLASS(n, id, ...) {n, #id, {__VA_ARGS__}},
#include "regs.def"
#undef REG_BYTE
#undef REG_COMP
#undef REG_CLASS
};

// The sizeof counts follow regs.def by themselves; the four NYX1X_ limits do not.
const RegModel nyx1x_regModel = {
    kRegs, sizeof kRegs / sizeof kRegs[0],
    kClasses, sizeof kClasses / sizeof kClasses[0],
    NYX1X_CLBASE, NYX1X_MAXREG, NYX1X_TEMPREG, NYX1X_ALLREG,
};
