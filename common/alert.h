/*
** alert: the message database and diagnostic reporting.
**
** A program names a diagnostic by number; the database gives its type
** (fatal, error, plain message, or a warning with a signed level) and a
** printf-style text.  The module applies per-message states (with a stack),
** the warning threshold and the error limit, composes one line in the fixed
** layout or from the MRB_*_FORMAT templates, and writes it to stderr or the
** output hook.  A fatal message, or an error past the limit, calls the
** program's cleanExit(1) and ends the process with status 1.
**
** The default database is the installed en_msgs.txt, else one in the
** working directory, else a private temporary copy of the built-in table.
** A text read from any database file is used only when its printf
** conversions are those of the built-in text of the same number (or a
** leading part of them, never %n); otherwise the built-in text stays.
** Types and levels of the numbers the built-in table holds always come from
** it; a file read at run time changes their texts only.
**
** Module state: templates, format mode, limits and counters, the current
** position pointers, the hooks, the primary and override tables, the state
** stack and the once-per-position table.  Single-threaded.
*/
#ifndef ORVIK_COMMON_ALERT_H
#define ORVIK_COMMON_ALERT_H

#include <cstdarg>
#include <cstdint>

struct Vector;

enum {
  ALERT_FATAL = 1,
  ALERT_MESSAGE = 2,
  ALERT_ERROR = 3,
  ALERT_WARNING = 4,
  ALERT_SUPPRESSED = 5
};

struct MessageRecord {
  uint32_t type;      /* ALERT_* */
  uint32_t number;
  const char *text;   /* interned */
  int32_t level;      /* warning level; 0 for other types */
};

/* The built-in English database, generated at build time from en_msgs.txt:
** the text's byte length as an unsigned 32-bit little-endian value, then the
** text, then a terminating 0 byte. */
extern const unsigned char alert_builtinMsgs[];

/* Every program supplies its exit routine; alert calls it with 1 before ending the process. */
void cleanExit(int status);

typedef void (*AlertPreReportHook)(void);
typedef void (*AlertOutputHook)(const char *line);

uint32_t alert_setErrorLimit(uint32_t n);
void alert_setFormats(const char *err, const char *warn, const char *msg);
void alert_setFormatMode(int mode);
int32_t alert_setWarnLevel(int32_t level);
void alert_setWarningsAsErrors(int flag);
/* The module reads through these pointers when it composes a line; column = *current - *lineStart. */
void alert_setPosition(const char *file, const uint32_t *line, const uint64_t *lineStart, const uint64_t *current);
void alert_setPreReportHook(AlertPreReportHook fn);
AlertPreReportHook alert_getPreReportHook(void);
void alert_setOutputHook(AlertOutputHook fn);
/* Non-zero: reports are counted, hooked and end the run as always, but no
** line is composed or handed on (for a caller that would throw every line
** away unread); the trace log still gets them. */
void alert_setUncomposed(int on);
int alert_loadMsgFile(const char *path);
void alert_loadDefaultMsgs(void);
const char *alert_findMsgFile(void);
const char *alert_msgFileName(void);
int alert_isValidMsgNum(uint32_t n);
int alert_errorsOccurred(void);
/* The error and warning counts and the table of reports made once, as a
** fresh process has them (a new run in the same process). */
void alert_resetCounts(void);
void alert_setState(uint32_t number, uint32_t state);
/* A push (state 5) with each number of numbers then set to state (0-4). */
void alert_pushStates(const Vector *numbers, uint32_t state);
uint32_t alert_getState(uint32_t number);
void alert_parseStateList(const char *text);
/* New record (caller frees) with the number's type, text and level after the states. */
MessageRecord *alert_lookup(uint32_t number);

/* A numbered report that always ends the run: the message is reported with
** the type the database gives it (so a suppressed or demoted number still
** stops), then cleanExit(1) runs and the process exits with status 1.  Use it
** wherever the code after the call relies on the run having ended. */
[[noreturn]] void alert_fatal(uint32_t number, ...);
[[noreturn]] void alert_vfatal(uint32_t number, va_list ap);

/* Numbered reports: 1 when printed, 0 when suppressed; fatal ones do not return. */
int alert_msg(uint32_t number, ...);
int alert_vreport(uint32_t number, va_list ap);
int alert_assertMsg(uint32_t number, ...);
int alert_vmsg(uint32_t number, va_list ap);
int alert_msgOnce(uint32_t number, ...);
int alert_vreportOnce(uint32_t number, va_list ap);
int alert_msgOnceNoLine(uint32_t number, ...);
int alert_vreportOnceNoLine(uint32_t number, va_list ap);

/* Reports not looked up in the database; type is "F", "E", "M" or a decimal level. */
int alert_typed(uint32_t number, const char *type, const char *text, ...);
int alert_typedText(const char *type, const char *text, ...);

/* Free text through the same output path. */
void alert_printf(const char *text, ...) __attribute__((format(printf, 1, 2)));
void alert_vprintf(const char *text, va_list ap);
void alert_appendf(int flush, const char *text, ...) __attribute__((format(printf, 2, 3)));

#endif
