/*
** regmodel: the NYX18 register model record that the code generator
** installs with reg_setModel, built from regs.def.
*/
#ifndef ORVIK_CG_NYX18_REGMODEL_H
#define ORVIK_CG_NYX18_REGMODEL_H

#include "reg.h"

/* Keep in step with regs.def: the first class, the first temporary,
** "allreg" and the software stack pointer "fsr1". */
enum { NYX18_CLBASE = 91, NYX18_MAXREG = 101, NYX18_TEMPREG = 101, NYX18_ALLREG = 89, NYX18_FSR1 = 58 };

extern const RegModel nyx18_regModel;

/* What the shared expansion cg/regmodel.cpp defines from regs.def. */
#define REGMODEL_RECORD nyx18_regModel
#define REGMODEL_LIMITS NYX18_CLBASE, NYX18_MAXREG, NYX18_TEMPREG, NYX18_ALLREG

#endif
