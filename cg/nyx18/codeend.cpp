/*
** codeend: the head and the tail of the NYX18 assembly file.  The macro
** block at the head defines the byte-selection, status and software-stack
** macros the templates use; the program end after all functions and data
** writes the vector tables, the constant psect's closing byte, the table
** pointer width, the structure-return area, the address-taken function
** labels, the parameter psect with its bounds, the scratch area btemp with
** its named slices, the profiling cells and the closing "end".  Also the
** prefix letter of the arithmetic runtime routines.
**
** Module state: gEnd (the scratch-area size, the largest structure return,
** the parameter bank of the last function entry and the address-taken
** functions); end_reset.
*/
#include <cstdio>
#include <cstring>

#include "bitset.h"
#include "chipinfo.h"
#include "cmode.h"
#include "code.h"
#include "cgutils.h"
#include "main.h"
#include "reg.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zeldebug.h"

/* No function entry recorded a parameter bank yet: none (-3). */
EndState gEnd = {0, -3, nullptr};

/* The register number of structret in the register model. */
enum { END_REG_STRUCTRET = 46 };

void end_reset(void) {
  if (gEnd.addrTaken != nullptr) vec_destroy(gEnd.addrTaken);
  gEnd = EndState{};
  gEnd.paramBank = -3;
}

void end_noteAddrTaken(Symbol *function) {
  if (gEnd.addrTaken == nullptr) gEnd.addrTaken = vec_new();
  vec_add(gEnd.addrTaken, function);
}

/* The bit of the code generator's option word that records that the macro
** block was written. */
enum { END_MACROS_WRITTEN = 0x80 };

void emitAsmMacros(void) {
  emitByteMacros();
  asmPrintf("clrc   macro\n\tbcf\tstatus,0\nendm\n");
  asmPrintf("setc   macro\n\tbsf\tstatus,0\nendm\n");
  asmPrintf("clrz   macro\n\tbcf\tstatus,2\nendm\n");
  asmPrintf("setz   macro\n\tbsf\tstatus,2\nendm\n");
  asmPrintf("skipnz macro\n\tbtfsc\tstatus,2\nendm\n");
  asmPrintf("skipz  macro\n\tbtfss\tstatus,2\nendm\n");
  asmPrintf("skipnc macro\n\tbtfsc\tstatus,0\nendm\n");
  asmPrintf("skipc  macro\n\tbtfss\tstatus,0\nendm\n");
  asmPrintf("pushw macro\n\tmovwf postinc1\nendm\n");
  asmPrintf("pushf macro arg1\n\tmovff arg1, postinc1\nendm\n");
  asmPrintf("popw macro\n\tmovf postdec1,f\n\tmovf indf1,w\nendm\n");
  asmPrintf("popf macro arg1\n\tmovf postdec1,f\n\tmovff indf1,arg1\nendm\n");
  asmPrintf("popfc macro arg1\n\tmovff plusw1,arg1\n\tdecfsz fsr1,f\nendm\n");
  asmPrintf("\tglobal\t__ramtop\n");
  asmPrintf("\tglobal\t__accesstop\n");
  gCg.runtime |= END_MACROS_WRITTEN;
}

/* Arithmetic routine prefixes by arithmetic class: none, signed, unsigned,
** floating, bit or boolean. */
static const char *const kArithNames[] = {"", "a", "l", "f", "l"};

const char *arithHelperName(Node *node) {
  uint32_t i = typeArith(node->t_type);
  DB_ASSERT(i < sizeof kArithNames / sizeof kArithNames[0] && kArithNames[i] != (char *)0);
  if (i >= sizeof kArithNames / sizeof kArithNames[0]) return "";
  return kArithNames[i];
}

uint64_t mach_framePtrAddr(void) {
  ChipSfr *fsr1 = gCg.chip != nullptr ? chip_findSfr(gCg.chip, "FSR1L") : nullptr;
  if (fsr1 == nullptr) {
    DB_ASSERT(data_stack_model & STACK_COMPILED);
    return 0;
  }
  return fsr1->sfr_address;
}

/* One scratch-name group: "\tglobal\t%stemp%u\n" then its equate. */
static void end_scratch(const char *prefix, unsigned number, unsigned offset) {
  asmPrintf("\tglobal\t%stemp%u\n\t%stemp%u set btemp+%u\n", prefix, number, prefix, number, offset);
}

static void end_scratchArea(void) {
  uint32_t b = gCode.btempSize;
  int flags = int_flagsNeeded();
  if (b == 0 && flags) b = 1;
  if (b == 0) return;
  uint32_t l = longlong_enabled() ? 20 : 0;
  uint32_t small = b > l ? b - l : 0;
  asmPrintf("       psect   temp,common,ovrld,class=COMRAM,space=1\n\tglobal\tbtemp\nbtemp:\n\tds\t%u\n", (unsigned)b);
  if (flags) {
    const char *sym = int_flagSymbol();
    asmPrintf("\tglobal\t%s\n\t%s\tset btemp\n", sym, sym);
  }
  for (unsigned i = 0; i < small / 2; i++) end_scratch("w", i, 2 * i);
  end_scratch("w", 8, 1);
  if (small > 2)
    for (unsigned i = 0; i < small / 3; i++) end_scratch("t", i, 3 * i);
  end_scratch("t", 5, 1);
  end_scratch("t", 6, 4);
  end_scratch("t", 7, 8);
  for (unsigned i = 0; i < small / 4; i++) end_scratch("l", i, 4 * i);
  if (b > 7)
    for (unsigned i = 0; i < b / 8; i++) end_scratch("ll", i, 8 * i);
}

static void end_paramPsect(void) {
  int32_t bank = gEnd.paramBank;
  int rparam = bank == -1 || bank == -2 || bank == -3;
  if (rparam) {
    asmPrintf("\tPSECT\trparam,class=COMRAM,space=1,noexec\n\tGLOBAL\t__Lrparam\n\tFNCONF\trparam,??,?\n");
  } else {
    asmPrintf("\tPSECT\tparam%d,class=BANK%d,space=1,noexec\n\tGLOBAL\t__Lparam%d\n\tFNCONF\tparam%d,??,?\n", (int)bank,
              (int)bank, (int)bank, (int)bank);
  }
  asmPrintf("\tGLOBAL\t%s\n\t%s EQU %d\n", "___rparam_used", "___rparam_used", rparam ? 1 : 0);
  asmPrintf("\tGLOBAL\t%s\n\t%s EQU %d\n", "___param_bank", "___param_bank", rparam ? 0 : (int)bank);
  if (gMach.emulator) asmPrintf("GLOBAL\t___IT\n___IT\tEQU\t%u\n", (unsigned)gMach.emulatorValue);
  if (bank == -1) {
    asmPrintf("GLOBAL\t__Lparam, __Hparam\nGLOBAL\t__Lrparam, __Hrparam\n__Lparam\tEQU\t__Lrparam\n__Hparam\tEQU\t__Hrparam\n");
  } else if (bank >= 0) {
    asmPrintf("GLOBAL\t__Lparam, __Hparam\n");
    asmPrintf("GLOBAL\t__Lparam%d, __Hparam%d\n__Lparam\tEQU\t__Lparam%d\n__Hparam\tEQU\t__Hparam%d\n", (int)bank,
              (int)bank, (int)bank, (int)bank);
  }
}

void emitProgramEnd(void) {
  int small = smallconstFits(), medium = mediumconstFits();
  if (small || medium) {
    selectPsect(psect_descriptor(18));
    code_ensurePsect(0);
    asmPrintf("\tdb 0\t; dummy byte at the end\n");
  }
  if (small) asmPrintf("\tglobal\t__smallconst\n");
  if (medium) asmPrintf("\tglobal\t__mediumconst\n");
  asmPrintf("\tGLOBAL\t__activetblptr\n__activetblptr\tEQU\t%u\n", (unsigned)(gCg.minkvg ? 3 : activeTblptrWidth()));
  if (gReg.usedRegs != nullptr && regSet_intersects(gReg.usedRegs, regSet(END_REG_STRUCTRET))) {
    asmPrintf("       psect   struct,common,ovrld,class=COMRAM,space=1,noexec\nstructret:\n");
    if (gEnd.structRetMax != 0) asmPrintf("\tds\t%u\n", (unsigned)gEnd.structRetMax);
  }
  asmPrintf("\tpsect\tintsave_regs,class=BIGRAM,space=1,noexec\n");
  if (gEnd.addrTaken != nullptr) {
    for (uint32_t i = 0; i < vec_size(gEnd.addrTaken); i++) {
      Symbol *f = (Symbol *)vec_elementAt(gEnd.addrTaken, i);
      asmPrintf("\tfile \"\"\n\tline\t0\n");
      selectPsect(psect_descriptor(1));
      code_ensurePsect(1);
      asmPrintf("fp_%s:\n", f->s_callname != nullptr ? f->s_callname : f->s_basename);
    }
    vec_destroy(gEnd.addrTaken);
    gEnd.addrTaken = nullptr;
  }
  end_paramPsect();
  if (cmode_test(6)) {
    asmPrintf(";;\n;; Vorn inline assembly external references\n;;\n");
    vornEmitAsmNames("%s equ %s\n");
  }
  end_scratchArea();
  if (gCg.runtime & target.runtimeFlp) {
    asmPrintf("\tDABS\t1,%u,1,___DCDelay\n", (unsigned)gCode.dcDelayAddr);
    asmPrintf("\tDABS\t1,%u,1,___flp_WREG_temp\n", (unsigned)gCode.flpWregAddr);
  }
  asmPrintf("\tend\n");
}

void finishOutput(void) {
  if (gCg.chip != nullptr && chip_supportsIVT(gCg.chip)) ivt_emitTables();
  emitProgramEnd();
}
