/*
** codegen: the code generator pass and what its feature run reports.
**
** The code generator runs over all intermediate code at once: with the C
** library linked first a feature run, which only lists the runtime features
** the program uses, then the main run, which writes the program's assembly.
** Between the two the feature list is read: its markers shape the main
** run's options, and its formatted-output mask selects the macros with
** which the formatted-output library source is compiled for the program.
**
** The objects of the build are read before the code generator runs: the
** symbols they reference and the function records the assembler wrote go
** to the code generator (and the referenced symbols to the assembler).
**
** Module state: the feature results (gFeatures) and the option texts read
** from the objects; codegen_reset clears them.
*/
#ifndef ORVIK_DRIVER_CORE_CODEGEN_H
#define ORVIK_DRIVER_CORE_CODEGEN_H

#include <cstdint>

struct ArgList;
struct Vector;

/* Tool index of the code generator. */
enum { TOOL_CODEGEN = 3 };

struct DriverFeatures {
  int reentrant, minkvg, indirCalls, duplicates;
  uint32_t interrupts;
  uint64_t addrqual;    /* 0: the list gave none */
  uint32_t longlong;    /* bit 1: long long used (bit 0, C99, comes from the settings) */
  uint64_t printfMask;  /* the formatted-output features used */
};

extern DriverFeatures gFeatures;

/* Runs cgnyx18 over inputs (interned paths); outputBase is "<output>." for
** the main run and the feature-list file for the feature run.  The file
** written, or null when the run failed. */
const char *run_code_generator(const char *outputBase, Vector *inputs, int featureRun);
/* Reads the feature list and compiles what it asks for; false when the build must stop. */
bool read_feature_list(const char *file);
/* The path of a library of intermediate code named without extension. */
const char *resolve_pcode_library(const char *name);
/* Reads the objects of the build (the assembly sources' and the user's)
** for the names they give the passes; once, before the code generator. */
void codegen_readObjects(void);
/* Appends "-B" for every symbol named with "_" (not "_main") that the
** objects reference without defining; with fnRecords also "-N" for the
** function sizes and "-Q" for the calls the assembler recorded. */
void codegen_objectOptions(ArgList *l, int fnRecords);
/* Code generation of step 36: the feature run, the main run, its assembly. */
void codegen_stage(void);
void codegen_reset(void);

#endif
