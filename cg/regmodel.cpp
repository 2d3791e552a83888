/*
** regmodel: a target's register and class tables, expanded from its
** regs.def.  One source compiled once for each target, with that target's
** directory on the include path: its regs.def gives the rows and its
** regmodel.h names the record (REGMODEL_RECORD) and its limits
** (REGMODEL_LIMITS: first class, MAXREG, first temporary, "allreg").
*/
#include "regmodel.h"

static const RegDesc kRegs[] = {
#define REG_BYTE(n, id, text, cost) {n, #id, text, cost, {0}},
#define REG_COMP(n, id, text, extra, ...) {n, #id, text, extra, {__VA_ARGS__}},
#define REG_CLASS(n, id, ...)
#include "regs.def"
#undef REG_BYTE
#undef REG_COMP
#undef REG_CLASS
};

static const RegClassDesc kClasses[] = {
#define REG_BYTE(n, id, text, cost)
#define REG_COMP(n, id, text, extra, ...)
#define REG_CLASS(n, id, ...) {n, #id, {__VA_ARGS__}},
#include "regs.def"
#undef REG_BYTE
#undef REG_COMP
#undef REG_CLASS
};

const RegModel REGMODEL_RECORD = {
    kRegs, sizeof kRegs / sizeof kRegs[0],
    kClasses, sizeof kClasses / sizeof kClasses[0],
    REGMODEL_LIMITS,
};
