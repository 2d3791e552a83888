/*
** backend: the assembler pass and the first stage of an assembly source.
**
** run_assembler builds asnyx18's command line for one source (generated
** code, a runtime source, a user source or the start-up module, told apart
** by its flags) and runs it; assemble_source_file preprocesses an assembly
** source first when -P asks for it; compile_first_stage takes the family's
** runtime sources through the same road, and run_library_builder puts a
** module into a library of its own for the code generator or the linker.
**
** No module state.
*/
#ifndef ORVIK_DRIVER_CORE_BACKEND_H
#define ORVIK_DRIVER_CORE_BACKEND_H

#include <cstdint>

struct Vector;

/* Assembler flags: the start-up module, generated code, a runtime source,
** a user source, the start-up module without its listing. */
enum { ASM_STARTUP = 1, ASM_GENERATED = 2, ASM_RUNTIME = 4, ASM_USER = 8, ASM_STARTUP_NOLIST = 16 };
/* Tool index of the assembler. */
enum { TOOL_ASSEMBLER = 4 };

bool run_assembler(const char *base, const char *source, int flags);
bool assemble_source_file(const char *source, int flags);
/* Compiles the family's on-demand runtime sources of a stage (0 after the
** user's sources, 1 after the feature list); false when a pass failed or
** an error was reported. */
bool compile_first_stage(uint32_t stage);
/* Adds a runtime source to a family's list: a path relative to the
** install's runtime source directory, made full there (kept as given when
** the install has none). */
void add_runtime_source(Vector *sources, const char *relative);
/* Puts file into a new temporary library, which becomes an input. */
bool run_library_builder(const char *file);
/* Builds the output library: <output>.lpp of the intermediate code
** (fromIntermediate) or <output>.lib of the objects; in gcc style or with
** --output=a, <output>.a of both. */
bool build_library(int fromIntermediate);

#endif
