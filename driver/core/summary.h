/*
** summary: the memory reports after the final link, and --memmap.
**
** print_summaries prints what --summary selects, to the message output
** and, in file mode, into the report files beside the output; the function
** and module report is appended to the map.  summary_afterLink is the whole
** report step of a successful link: map opened, classes trimmed, map read,
** summaries and report written.  --memmap runs the same reader on a map
** the user names.
**
** The family's class trimming and psect class descriptions are reached
** through the two hooks, which the link stage sets (null: nothing to do).
**
** Module state: the hooks; summary_reset clears them.
*/
#ifndef ORVIK_DRIVER_CORE_SUMMARY_H
#define ORVIK_DRIVER_CORE_SUMMARY_H

#include <cstdint>
#include <cstdio>

struct MemorySpace;

/* --summary bits. */
enum : uint64_t {
  SUM_PSECT = 0x1, SUM_MEM = 0x2, SUM_HEX = 0x4, SUM_FILE = 0x8, SUM_CLASS = 0x10, SUM_XML = 0x20,
  SUM_XMLFULL = 0x40, SUM_SHA1 = 0x80, SUM_SHA256 = 0x100
};

typedef void (*SummaryHook)(void);
struct SummaryHooks {
  SummaryHook trimClasses;    /* after a link, before the map is read */
  SummaryHook defineClasses;  /* the psect class descriptions, once a model exists */
};
extern SummaryHooks summary_hooks;

void print_summaries(MemorySpace *spaces, int to_files);
/* Appends the function and module report to stream and closes it. */
void print_function_report(FILE *stream, const char *function_data_file);
/* The report step after a successful final link. */
void summary_afterLink(const char *map_file, const char *function_data_file);
/* --memmap=file: the memory summary of a map file, then the end of the run (status 0). */
[[noreturn]] void summary_memmap(const char *map_file);
void summary_reset(void);

#endif
