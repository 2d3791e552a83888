/*
** cgutils: the assembly writers and the set-up step that the code
** generators with a real target share (library orvik_cgout; the test-only
** target keeps plain answers of its own).
**
** asmPrintf (target.h) formats into the line buffer of code selection
** (cgen_vprintf); while suppress_output is set (the trial emissions of a
** function) it writes nothing, and the line buffer's writer drops what
** reaches it.  cgutils_installTarget hands the target's records to the
** modules that read them: the register model, the predicate table, the
** pattern table with the matcher's and the expander's hooks, the statement
** mode mask (the mode word as the options left it), the registers code
** selection may use (the set of the model's "allreg", and regsAll when the
** target has not set it), the output file as the line buffer's writer, and
** the psect step before a statement's code.  emitByteMacros writes the
** byte-selection macros both macro blocks begin with.
**
** Module state: suppress_output (target.h).
*/
#ifndef ORVIK_PRO_CGUTILS_H
#define ORVIK_PRO_CGUTILS_H

struct ExpandHooks;
struct MatchHooks;
struct PredicateTable;
struct RegModel;
struct RuleTable;

struct CgTargetRecords {
  const RegModel *regModel;
  const PredicateTable *predicates;
  const RuleTable *rules;
  const MatchHooks *matchHooks;
  const ExpandHooks *expandHooks;
  void (*ensurePsect)(int force);
};

void cgutils_installTarget(const CgTargetRecords *records);
/* The macros getbyte, byte0-7, getword, word0-3, gettword, tword0-2,
** getdword and dword0-1 at the head of the assembly output. */
void emitByteMacros(void);

#endif
