/*
** cgutils: the assembly writers both code generators share: the
** suppression flag of trial emissions, formatted output through the line
** buffer, and the installation of a target's records at set-up.
*/
#include <cstdarg>
#include <cstdio>

#include "bitset.h"
#include "cgen.h"
#include "cgutils.h"
#include "main.h"
#include "outfile.h"
#include "predicate.h"
#include "reg.h"
#include "target.h"

int suppress_output;

/* Every text goes through the line buffer (cut at its 4096-byte area),
** so that a line the templates are building and the emitters' pieces of
** it stay in order. */
void asmPrintf(const char *fmt, ...) {
  if (suppress_output) return;
  va_list ap;
  va_start(ap, fmt);
  cgen_vprintf(fmt, ap);
  va_end(ap);
}

/* Lines of the line buffer go to the output file, opened after set-up;
** the trial passes over a function (suppress_output) write nothing. */
static void writeOutput(const char *text, uint32_t length) {
  if (suppress_output || gCg.out == nullptr || gCg.out->fp == nullptr) return;
  fwrite(text, 1, length, gCg.out->fp);
}

void cgutils_installTarget(const CgTargetRecords *records) {
  reg_setModel(records->regModel);
  predicate_setTable(records->predicates);
  gStmt.table = records->rules;
  gStmt.hooks = records->matchHooks;
  gStmt.modeMask = gCg.mode;
  gStmt.allRegs = regSet(records->regModel->allreg);
  if (regsAll == nullptr) regsAll = bitset_clone(gStmt.allRegs);
  gExpand.table = records->rules;
  gExpand.hooks = records->expandHooks;
  gOut.write = writeOutput;
  gStmt.ensurePsect = records->ensurePsect;
}

/* Byte, word, three-byte and double-word selection of a constant, for
** the templates of both targets. */
void emitByteMacros(void) {
  asmPrintf("getbyte\tmacro\tval,pos\n\t(((val) >> (8 * pos)) and 0xff)\nendm\n");
  for (unsigned i = 0; i < 8; i++) asmPrintf("byte%u\tmacro\tval\n\t(getbyte(val,%u))\nendm\n", i, i);
  asmPrintf("getword\tmacro\tval,pos\n\t(((val) >> (8 * pos)) and 0xffff)\nendm\n");
  for (unsigned i = 0; i < 4; i++) asmPrintf("word%u\tmacro\tval\n\t(getword(val,%u))\nendm\n", i, 2 * i);
  asmPrintf("gettword\tmacro\tval,pos\n\t(((val) >> (8 * pos)) and 0xffffff)\nendm\n");
  for (unsigned i = 0; i < 3; i++) asmPrintf("tword%u\tmacro\tval\n\t(gettword(val,%u))\nendm\n", i, 3 * i);
  asmPrintf("getdword\tmacro\tval,pos\n\t(((val) >> (8 * pos)) and 0xffffffff)\nendm\n");
  for (unsigned i = 0; i < 2; i++) asmPrintf("dword%u\tmacro\tval\n\t(getdword(val,%u))\nendm\n", i, 4 * i);
}
