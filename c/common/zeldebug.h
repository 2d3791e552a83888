/*
** zeldebug: the developer trace facility.
**
** One option, --zeldebug=KEYWORDS, switches on a trace log named after the
** tool, the mode of the internal checks (db_assert), a debug package (a zip
** of logs, command files, inputs and outputs) and the starting of chosen
** children under the debugger.  Front ends pass the option on to the
** programs they start.  State: flag bits, assertion mode, log, package,
** indentation and the alert source position.
*/
#ifndef ORVIK_C_COMMON_ZELDEBUG_H
#define ORVIK_C_COMMON_ZELDEBUG_H

#include <cstdarg>
#include <cstdint>

struct Vector;

/* Flag bits; any non-zero value means the log is open. */
enum {
  ZDB_TRACE = 1,
  ZDB_SDB = 2,
  ZDB_DWARF = 4,
  ZDB_ALERT = 8,
  ZDB_MASTERLISTS = 16
};

/* Assertion modes. */
enum { ZDB_ASSERT_IGNORE = 0, ZDB_ASSERT_FATAL = 1, ZDB_ASSERT_ERROR = 2, ZDB_ASSERT_WARNING = 3 };

/* Caller kinds for zeldebug_optionString. */
enum { DBC_ORVIK = 0, DBC_DRIVER = 1 };

extern uint32_t zeldebug_flags;
extern uint32_t zeldebug_assertMode;
extern int gInDebugger;

/* The program's fixed trace name ("preprocessor", "parser", ...); set once at start-up. */
void zeldebug_setTraceName(const char *name);
const char *zeldebug_traceName(void);

void zeldebug_parseOptions(const char *option);
const char *zeldebug_optionString(int caller, const char *callee);
int zeldebug_launchDebugger(const char *path, Vector *argv, int force);
/* Tests only: a stand-in for /usr/bin/lldb (null restores it); the availability test is redone. */
void zeldebug_setDebuggerPath(const char *path);
void zeldebug_setPackageName(const char *name);
void zeldebug_packageAdd(const char *path);
void zeldebug_packageAddWithComment(const char *path, const char *comment);
/* Name under which a file is stored in the package; never leaves the archive root. */
const char *zeldebug_packageEntryName(const char *path);
/* Once per run, from the program's exit routine: packs the log and writes the master lists. */
void zeldebug_packageFinish(void);
void zeldebug_logArgv(int count, char **argv);
void zeldebug_logRun(const Vector *argv);

void zeldebug_tracef(const char *file, int line, const char *fmt, ...);
void zeldebug_trace(const char *file, int line, const char *text);
void zeldebug_enter(const char *file, int line, const char *func, const char *fmt, ...);
void zeldebug_exit(const char *file, int line, const char *func, const char *fmt, ...);
void zeldebug_hexdump(const char *name, const void *addr, uint32_t count, uint32_t perLine, int text, const char *file, int line);
void zeldebug_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void zeldebug_vprintf(const char *fmt, va_list ap);
void zeldebug_puts(const char *text);
void zeldebug_alert(const char *text);
int zeldebug_alertf(int (*alert_func)(uint32_t, va_list), const char *file, int line, uint32_t number, ...);
void zeldebug_warning(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

void zeldebug_setIndent(uint32_t level);
uint32_t zeldebug_indentIn(void);
uint32_t zeldebug_indentOut(void);
void zeldebug_setIndentStep(uint32_t step);
uint32_t zeldebug_indentLevel(void);
uint32_t zeldebug_indentStep(void);
uint32_t zeldebug_indentWidth(void);
uint32_t zeldebug_traceWidth(void);
void zeldebug_setTraceWidth(uint32_t width);

/* Report of a failed internal check (messages 1501-1503 by assertion mode). */
void db_assert(const char *cond, const char *file, int line);

/* Internal check: the condition is not evaluated while the mode is "ignore". */
#define DB_ASSERT(e) ((zeldebug_assertMode != 0 && !(e)) ? db_assert(#e, __FILE__, __LINE__) : (void)0)
#define DB_TRACEF(...) ((zeldebug_flags & ZDB_TRACE) ? zeldebug_tracef(__FILE__, __LINE__, __VA_ARGS__) : (void)0)

#endif
