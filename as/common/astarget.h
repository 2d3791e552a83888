/*
** astarget: chooses the target header of this build of the assembler core.
** The core's sources are compiled once per assembler; the build names the
** target with a compile definition, and every constant that differs between
** the targets (token codes, the DABS flag bit, machine names) comes from that
** target's header, never from a copy here.
*/
#ifndef ORVIK_AS_ASTARGET_H
#define ORVIK_AS_ASTARGET_H

#if defined(ASCORE_TARGET_NYX1X)
#include "as/nyx1x/target.h"
#elif defined(ASCORE_TARGET_NYX18)
#include "as/nyx18/target.h"
#else
#error "the assembler core is built for a target: define ASCORE_TARGET_NYX1X or ASCORE_TARGET_NYX18"
#endif

#endif
