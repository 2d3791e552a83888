/*
** regmodel: the NYX12/NYX14 register model record that the code generator
** installs with reg_setModel, built from regs.def.
*/
#ifndef ORVIK_CG_NYX1X_REGMODEL_H
#define ORVIK_CG_NYX1X_REGMODEL_H

#include "reg.h"

/* Keep in step with regs.def: the first class, the first temporary and
** "allreg". */
enum { NYX1X_CLBASE = 89, NYX1X_MAXREG = 100, NYX1X_TEMPREG = 100, NYX1X_ALLREG = 87 };

extern const RegModel nyx1x_regModel;

/* What the shared expansion cg/regmodel.cpp defines from regs.def. */
#define REGMODEL_RECORD nyx1x_regModel
#define REGMODEL_LIMITS NYX1X_CLBASE, NYX1X_MAXREG, NYX1X_TEMPREG, NYX1X_ALLREG

#endif
