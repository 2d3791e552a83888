/*
** preq3: the preprocessor's options, source files and dependency list.
**
** Holds the settings of the command line, reads source files whole, opens
** include files (with the lower-case retry and the -H list), keeps the
** table of included files and writes the make-style dependency rule from
** it.
**
** Module state: the settings below, the include directory list, the
** included-files table, the -H table and the dependency head flag.
*/
#ifndef PREQ3_H
#define PREQ3_H

#include <cstddef>
#include <cstdint>

struct HashTable;

enum { DEP_NONE = 0, DEP_LIST = 1, DEP_GCC = 2 };

#define PREQ_MAX_INCLUDE_DIRS 255

extern int gKeepComments;
extern int gListIncludes;
extern int gDepStyle;          /* non-zero: dependency mode */
extern int gPrintSearch;
extern int gMacroDump;
extern int gFormatModeOpt;
extern int gAsmSource;         /* Vorasm mode */
extern int gDepNoSys;
extern int gHtmlOpen;
extern const char *gMainName;  /* name of the main input in markers and messages */
extern const char *gIncludeDirs[PREQ_MAX_INCLUDE_DIRS];
extern uint32_t gIncludeCount;
extern HashTable *gIncluded;
extern const char *gCommandFile;
extern int gMainNameGiven;     /* -F named the main input */
extern uint32_t gErrorLimitOpt;
extern int gErrorLimitGiven;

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
int files_isIncluded(const char *path);
/* The dependency rule: the head (gcc style) and every included file, in table order. */
void files_writeDependencies(const char *stem);
void write_dependency_rule(const char *path);

#endif
