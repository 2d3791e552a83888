/*
** mxlog: the hex tool's log file (-LOGFILE): a header and the results of
** the searches right after the inputs are read, and at the end the memory
** usage report: ranges per legend entry, the size, the checksum results and
** a character map with one line per block.
**
** The file is opened three times (created for the header, appended to for
** the search results and for the report); every write and close is checked
** (fatal 413 with the name).  A run that ends by a fatal message removes a
** log it created, when that is a regular file.  Without -LOGFILE every call
** does nothing.
**
** Module state: mxlog (MxLogState): the name, whether this run created the
** file, and the stream open now; mxlog_reset.
*/
#ifndef ORVIK_HEX_MXLOG_H
#define ORVIK_HEX_MXLOG_H

#include <cstdint>
#include <cstdio>

struct MxLogState {
  const char *name;  /* null: no log */
  int created;
  FILE *fp;
};

extern MxLogState mxlog;

void mxlog_reset(void);
/* Creates the file and writes its header. */
void mxlog_header(void);
/* The search section: its title, then per search its head line, its
** matches (how: 0 found, 1 replaced with newValue, 2 deleted) or the line
** for none, then the closing blank lines. */
void mxlog_searchBegin(void);
void mxlog_searchStart(const char *title, int width, uint32_t code, uint32_t mask);
void mxlog_searchMatch(int width, uint64_t value, uint32_t address, int how, uint64_t newValue);
void mxlog_searchNone(void);
void mxlog_searchEnd(void);
/* The memory usage report, appended at the end of the run. */
void write_memory_report(void);
/* For a run ended by a fatal message: closes the log and removes it when
** this run created it and it is a regular file. */
void mxlog_discard(void);

#endif
