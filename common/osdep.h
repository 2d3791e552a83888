/*
** osdep: the operating-system layer.
**
** Host services behind one interface: temporary files and directories that
** are removed at exit by the process that made them, child programs (plain or
** with stdout and stderr captured in a temporary file), a fatal-signal handler
** that restores the standard streams, host information, '/'-separated path
** helpers and file tests, the environment, ASCII case and 32-bit wide-string
** helpers, the library's own quicksort and binary search, and the argument
** reader that turns command-file lines into an argument vector.
**
** Module state: the temporary list (newest first, each entry tagged with its
** creator's pid) and the keep flag; the saved standard-stream descriptors and
** the handlers-installed flag; the captured-output table (stream -> exit
** status); the cached host flag word and description; the argument vector
** and osdep_argc.  Single-threaded.
**
** Strings documented as "new" come from mem_alloc and belong to the caller.
*/
#ifndef ORVIK_COMMON_OSDEP_H
#define ORVIK_COMMON_OSDEP_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>

struct Vector;

/* Host flag bits: backslash separators (never set on this host), host queried. */
#define OSDEP_HOST_BACKSLASH 0x10000u
#define OSDEP_HOST_UNIX 0x80000u
#define OSDEP_HOST_UNKNOWN 0x100000u

/* The one way to make a temporary file: created exclusively (mode 0600,
** close-on-exec) as DIR/zelX + six unique characters + suffix, where a null
** dir means "/tmp", an empty one the working directory, a null suffix none.  The name is recorded (with
** signals held, so no file exists unrecorded) and the file is removed at
** exit or on a fatal signal by this process unless temporaries are kept.
** Returns the open descriptor, the new name in *name (caller frees), or -1.
** A program that keeps its own temporaries (parn's string and body files)
** converts to: fd = osdep_tempOpen(nullptr, nullptr, &name); fp = fdopen(fd,
** "w+b"); and drops its own unlink calls from its exit routine and signal
** handler, or calls osdep_tempRemove(name) where it removes one early. */
int osdep_tempOpen(const char *dir, const char *suffix, char **name);
/* Removes a recorded temporary now and drops it from the list. */
void osdep_tempRemove(const char *name);
/* Drops a recorded temporary from the list without removing the file (it was
** renamed into place or handed on). */
void osdep_tempForget(const char *name);
/* Temporary files by name only (the descriptor is closed); null on failure. */
char *osdep_tempFile(void);
char *osdep_tempFileSuffix(const char *suffix);
char *osdep_tempDir(void);
void osdep_setKeepTemps(int flag);
/* Removes a directory and everything below it (symbolic links are not followed); 0 or -1. */
int osdep_removeTree(const char *path);

/* Runs path with argv and the current environment; exit status, or -1 when it
** could not be started or was ended by a signal (reported on stderr). */
int osdep_runCommand(const char *path, const char *const *argv);
/* Runs element 0 of v (elements up to the first null are the argument vector)
** with stdout and stderr captured; a stream on the output, or null.  v is destroyed. */
FILE *osdep_popen_vecCommand(Vector *v);
/* Same with path followed by a null-terminated list of further arguments. */
FILE *osdep_popen_command(const char *path, ...);
/* Exit status recorded for a stream from osdep_popen_vecCommand; closes it; -1 if unknown. */
int osdep_pclose(FILE *fp);

void osdep_installSignals(void);
/* Exit status of the signal handler for hang-up, interrupt and terminate
** (a program with statuses of its own); below 0, the signal's number [-1]. */
void osdep_setInterruptStatus(int status);
void osdep_signalHandler(int sig);
/* For a pass that writes through outfile: the hang-up, interrupt, quit and
** terminate signals (unless ignored) remove this process's temporaries and
** end it with the signal's number as status.  The other signals keep their
** handling (a stop stays a stop; a crash stays the crash report). */
void osdep_cleanOnSignals(void);
/* For a program that runs others (the driver): the interrupt signal, unless
** it is ignored, is passed on to the child being waited for (or to the
** next one started) and noted instead of ending the program, so that the
** child ends first and the caller cleans up after it.  osdep_interrupted
** gives the signal's number once one arrived, else 0. */
void osdep_forwardInterrupts(void);
int osdep_interrupted(void);

/* Host description and flag word (cached after the first call). */
const char *osdep_hostInfo(uint32_t *flags);
const char *osdep_hostDescription(void);
uint32_t osdep_hostFlags(void);
uint32_t osdep_maxCmdLine(void);
char *osdep_hostName(void);
char *osdep_exePath(void);
char *osdep_getcwd(void);
time_t osdep_time(void);

/* Puts "name=value" into the environment; 0 for a null name. */
int osdep_setenv(const char *name, const char *value);

int osdep_isAbsPath(const char *p);
const char *osdep_basename(const char *p);
char *osdep_basenameCopy(const char *p);
char *osdep_stem(const char *p);
char *osdep_stemWithDot(const char *p);
const char *osdep_extension(const char *p);
char *osdep_dirname(const char *p);
char *osdep_pathJoin(const char *a, const char *b);
char *osdep_pathJoinHost(uint32_t flags, const char *a, const char *b);
char *osdep_pathNormalize(const char *p);
char *osdep_absPath(const char *p);
char *osdep_relPath(const char *p);
int osdep_fileExists(const char *p);
int osdep_isDir(const char *p);
int osdep_isReadable(const char *p);
/* 0 made or already a directory; 1 exists as something else or a parent failed; -1 failure. */
int osdep_mkdirs(const char *p);

char *osdep_strlwr(char *s);
char *osdep_strupr(char *s);
int32_t *osdep_wcscpy(int32_t *dst, const int32_t *src);
int32_t *osdep_wcsdup(const int32_t *s);
size_t osdep_wcslen(const int32_t *s);
int osdep_wcscmp(const int32_t *a, const int32_t *b);
int32_t *osdep_wcslwr(int32_t *s);

/* Non-recursive quicksort; equal elements end in an order fixed by the algorithm. */
void osdep_qsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *));
/* compare(key, element, index); the element found or null. */
void *osdep_bsearch(const void *key, const void *base, size_t n, size_t size,
                    int (*cmp)(const void *key, const void *elem, size_t index));

/* Writes "!! Cannot open file "name"" to stderr and exits with status 1. */
[[noreturn]] void osdep_fatalOpen(const char *name);

/* Argument words from stdin (all lines, or only the first when oneLine is
** non-zero), prompting "progName> " before each line when stdin is a
** terminal and oneLine is 0; entry 0 is a copy of progName, the array in
** *words ends with null and is reused by the next call.  Returns the entry
** count.  Passes read their words through passopt_readWords. */
int osdep_readWords(int oneLine, const char *progName, char ***words);
/* The same with the count left in osdep_argc, for callers that keep the
** words of one reading (the passes read through passopt_readWords). */
extern int osdep_argc;
char **osdep_readArgs(int oneLine, const char *progName);
/* One whole line with its newline as a new copy stored in *out and returned; null at end. */
char *osdep_readLineCopy(char **out, FILE *fp);

#endif
