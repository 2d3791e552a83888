/*
** preq3: the preprocessor's options, source files and dependency list.
**
** Holds the settings of the command line, reads source files whole, opens
** include files (with the lower-case retry and the -H list), keeps the
** table of included files and writes the make-style dependency rule from
** it.
**
** Module state: the settings (gPreq), the included-files table, the -H
** table and the dependency head flag.
*/
#ifndef PREQ3_H
#define PREQ3_H

#include <cstddef>
#include <cstdint>

struct HashTable;

enum { DEP_NONE = 0, DEP_LIST = 1, DEP_GCC = 2 };

#define PREQ_MAX_INCLUDE_DIRS 255

/* The settings of the command line, one per option (defaults in brackets).
** What the options common to all passes record (the @file, the --emax
** limit, the -E format mode) is kept by passopt. */
struct PreqSettings {
  int keepComments;              /* -C [off] */
  int listIncludes;              /* -H [off] */
  int depStyle;                  /* -L: DEP_NONE, DEP_LIST or DEP_GCC; non-zero: dependency mode */
  int printSearch;               /* -V [off] */
  int macroDump;                 /* -dM [off] */
  int asmSource;                 /* --cmode= gave the Vorasm mode */
  int depNoSys;                  /* --dep_nosys [off] */
  int htmlOpen;                  /* the --udf= file is open */
  const char *htmlPath;          /* --udf= [none] */
  const char *mainName = "";     /* name of the main input in markers and messages [""] */
  int mainNameGiven;             /* -F named the main input */
  const char *includeDirs[PREQ_MAX_INCLUDE_DIRS]; /* -I, in command-line order */
  uint32_t includeCount;
  const char *includePrefix = ""; /* one "#include <f>" line per --include= [""] */
  uint32_t significance = 31;    /* -N: identifier significance length, 31 to 255 [31] */
};
extern PreqSettings gPreq;
/* The included-files table: every include file opened, by path. */
extern HashTable *gIncluded;

/* Every setting back to its default (the start of a run, a unit test). */
void preq_resetSettings(void);
/* Processes the options; the file arguments are left in files (at most
** count entries kept) and their number is returned. */
int opt_process(int argc, char **argv, const char **files, int maxFiles);
/* The text the --include options give (empty when none). */
const char *opt_includePrefix(void);
/* Opens the HTML information file when --udf= named one. */
void opt_openHtml(const char *title, int argc, char **argv);
/* Reads a whole file; the buffer has room for two more bytes.  Null on failure (errno set). */
unsigned char *files_readAll(int fd, size_t *size);
/* Opens and pushes a source file found at path; 0 when it cannot be opened. */
int files_openSource(const char *path);
void files_createTables(void);
/* The included-files and -H tables gone and the rule's head unwritten (a new run in the same process). */
void files_resetRun(void);
int files_isIncluded(const char *path);
/* The dependency rule: the head (gcc style) and every included file, in table order. */
void files_writeDependencies(const char *stem);
void write_dependency_rule(const char *path);

#endif
