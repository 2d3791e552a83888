/*
** frontend: the C front-end passes and the first stage of a C source.
**
** Builds the command lines of the preprocessor preq, of the outside clang
** (which both preprocesses and compiles C99 to intermediate code) and of the
** parser parn, with the predefined macros, include, dependency and keyword
** options each receives, and runs them through run_tool in the order the
** first stage of a C source (or USB description) needs.  The parser's raw
** prototype list is rewritten into a header under --proto.
**
** No module state: every setting comes from co and the input lists.
*/
#ifndef ORVIK_DRIVER_CORE_FRONTEND_H
#define ORVIK_DRIVER_CORE_FRONTEND_H

#include <cstdint>

struct ArgList;

/* Tool indexes of the front-end passes. */
enum { TOOL_BLENDR = 0, TOOL_PREQ = 1, TOOL_PARN = 2, TOOL_CLANG = 12 };

/* clang's language options, then every parser pass-through option. */
void add_clang_language_options(ArgList *list, int isAssembly);
/* Builds (does not run) a preq or clang list over source with the
** dependency bits dep; *out names the output extension on entry (null: the
** preprocessed one) and the output file chosen on return (null: stdout). */
ArgList *run_preprocessor(uint32_t tool, const char *base, const char *source, uint64_t dep, const char **out);
/* The preprocessing a source needs, with its dependency runs. */
bool run_preprocess_step(const char *base, const char *source);
/* parn over <base>pre into the intermediate-code file. */
bool run_parser(const char *base);
/* Rewrites the parser's raw prototype list raw into a header. */
void write_prototype_file(const char *raw, const char *sourceBase);
/* The first stage of a C source or USB description; its C99 road. */
bool compile_c_file(const char *source);
bool compile_c99_file(const char *base, const char *source);
/* "--cmode=" and the selected dialect's keyword, as every pass gets it. */
const char *ccmode_option(void);
/* The base of a source: <objdir>/<name without extension>. */
const char *source_base(const char *source);

#endif
