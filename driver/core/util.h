/*
** util: file names, temporary files and linker-option helpers of the driver.
**
** Names are built in the output and object directories from the output name;
** every temporary name the driver derives lives in one private run
** directory (mode 0700, made on first use and removed at exit unless
** temporaries are kept).  Driver options for the linker yield to the user's
** own -L options that name the same thing.
**
** Module state: the output name and directories, the gcc-style flag, the
** run directory and the driver's temporary list; util_reset clears them.
*/
#ifndef ORVIK_DRIVER_CORE_UTIL_H
#define ORVIK_DRIVER_CORE_UTIL_H

#include <cstdint>
#include <cstdio>

struct MemoryClass;
struct MemorySpace;
struct Vector;

/* Output name and directories (interned; the directories are absolute). */
void set_output_name(const char *path);
void set_output_dir(const char *dir);
const char *util_outputName(void);
const char *util_outputDir(void);
void util_setObjectDir(const char *dir);
const char *util_objectDir(void);
/* The extension of objects: "obj", or "o" in gcc style. */
void util_setGccStyle(int on);
const char *util_objectExt(void);
const char *output_file_name(const char *ext);
const char *object_file_name(const char *name, const char *ext);
int is_asm_file(const char *name);

/* Whether a library name already names its file (it ends in ".lpp", ".a"
** or ".lib"): it is then used as given, without prefix or extension. */
int util_isLibraryFileName(const char *name);
/* A library name with a family's prefix before its file part, so that a
** directory the user named stays the directory (interned). */
const char *util_prefixLibraryName(const char *prefix, const char *name);

/* Temporary files. */
void record_temp_file(const char *name);
const char *tmp_name(void);
const char *tmp_file_with_ext(const char *ext);
const char *tmp_cmd_file(const char *tool);
void remove_temp_files(void);
void remove_temp_file(const char *name);
/* Outputs that stand only when the run succeeds (the kept start-up module,
** an image whose conversion has not finished): a failed run removes them,
** so that no file of a refused program is taken for a build product.
** forget_failure_file keeps one that is complete. */
void record_failure_file(const char *name);
void forget_failure_file(const char *name);
void remove_failure_files(void);

/* One entry of a pass's option list; flag 1: the user may replace it. */
struct UtilArg {
  const char *text;
  uint32_t flags;
};

/* Linker options: list holds UtilArg records; the user's own linker options
** (the texts of -L-...) are given with util_setUserLinkOptions. */
void add_link_option(Vector *list, const char *option);
void add_link_option_copy(Vector *list, const char *option);
void add_link_option_f(Vector *list, const char *format, ...) __attribute__((format(printf, 2, 3)));
void util_setUserLinkOptions(Vector *userOptions);
void add_class_options(MemorySpace *space, Vector *list);

/* Calls fn for every unused range of every class of the loaded QDB data. */
typedef void (*UnusedRangeFunc)(const char *cls, uint64_t lo, uint64_t hi, uint32_t delta);
void for_each_unused_range(UnusedRangeFunc fn);
/* First record of records (each beginning with its name text) whose name starts with name. */
void *find_record_by_prefix(Vector *records, const char *name);
/* Key callbacks of tables keyed by a record's first text field. */
int util_recordKeyEqual(const void *a, const void *b);
uint32_t util_recordKeyHash(const void *a);

/* Output files the driver writes itself: never left half-written; a device
** such as /dev/null is written in place.  util_outputClose: 0, or fatal 413. */
struct OutFile;
OutFile *util_outputOpen(const char *name);
void util_outputClose(OutFile *of, const char *name);

void util_reset(void);

#endif
