/*
** macro: the assembler's macros and repeat blocks.
**
** MACRO ... ENDM defines a named macro (its record hangs off the name's
** symbol, which carries SF_MACRO); REPT, IRP and IRPC define a repeat block
** that is expanded at once and freed after its last repetition.  A body is
** captured as text in which every parameter or LOCAL name is a marker, the
** byte 0x7F followed by its index (parameters 1, 2, ...; LOCAL names
** 128 + 1, 128 + 2, ...).  An expansion pushes the body as input; the input
** layer hands each marker it reads to macro_pushArg, and ends the body with
** macro_endExpansion, which starts the next repetition while one remains.
**
** Module state (MacroState): the expansion stack (at most MACRO_DEPTH
** frames), the current macro, the LOCAL name counter and the parameter
** names of the definition being read; macro_reset.
*/
#ifndef ORVIK_AS_MACRO_H
#define ORVIK_AS_MACRO_H

#include <cstdint>

struct AsmSymbol;
struct Vector;

enum : uint32_t {
  MF_IRP = 1, MF_IRPC = 2, MF_REPEAT = 4,  /* REPT is MF_REPEAT alone */
  MF_NAMED = 0x1000
};

struct MacroDef {
  uint32_t m_flags;
  AsmSymbol *m_sym;         /* named macro: its symbol */
  const char *m_body;       /* interned; null before the first definition */
  uint16_t m_nparams;
  uint16_t m_nlocals;
  uint32_t m_count;         /* REPT: repetitions left; IRP, IRPC: current index */
  const char *m_chars;      /* IRPC */
  Vector *m_values;         /* IRP: interned texts */
};

/* A call that would open one more expansion is fatal message 831. */
#define MACRO_DEPTH 29

struct MacroFrame {
  MacroDef *mf_macro;
  Vector *mf_args;          /* interned texts, "" for an empty argument */
  Vector *mf_locals;        /* generated "??%04d" names */
};

struct MacroState {
  MacroFrame frames[MACRO_DEPTH];
  uint32_t depth;
  MacroDef *current;        /* latest expansion started; null once any ends */
  uint32_t localCounter;
  /* Names of the definition being read, with their marker index. */
  const char *names[254];
  uint8_t index[254];
  uint32_t nnames;
  uint32_t nparams, nlocals;
};
extern MacroState gMacro;

void macro_reset(void);
/* MACRO after the name s: parameter list and body. */
void macro_defineNamed(AsmSymbol *s);
/* Starts an expansion of a named macro whose name has just been read: the
** arguments are read from the rest of the line, which is then discarded. */
void macro_expand(MacroDef *m);
void macro_endExpansion(void);
void macro_pushArg(int index);
/* One argument of the current line; null for an empty one. */
const char *scan_macroArg(void);
/* The repeat blocks, after the directive word (and for REPT its count). */
void macro_rept(int64_t count, int valid);
void macro_irp(void);
void macro_irpc(void);

#endif
