/*
** reports: the whole-program decisions documented in the assembly output
** as ";!" comment lines: the pointer list with its targets, the critical
** paths of each auto space, the call-graph tables with their estimated
** stack depth, and the call-graph graphs; and the HTML tables of the
** information page.  The pass writes the auto-space
** and address-space tables itself and calls these in its report order.
**
** Module state: gReports (the largest hardware depth of the current table,
** the auto space whose critical paths are written and whether a path was
** written under the current heading); reports_reset.
*/
#ifndef ORVIK_PRO_REPORTS_H
#define ORVIK_PRO_REPORTS_H

#include <cstdint>

struct Vector;

struct ReportsState {
  uint32_t maxDepth;   /* 0xFFFFFFFF before the first root's table */
  uint32_t critSpace;
  int critNone;        /* no path written under the current heading */
  int critAny;         /* a heading has been written */
  struct Ptrset *tableListed;  /* functions in the current root's table */
};
extern ReportsState gReports;

void reports_reset(void);
void emitPointerList(void);
/* The critical paths of every root in the auto space of that index. */
void emitCriticalPaths(uint32_t spaceIndex);
/* Closes the critical paths after the last space. */
void emitCriticalPathsEnd(void);
/* The call-graph tables of every root (the closing depth line is the pass's). */
void emitCallGraphReport(void);
void emitCallGraphGraphs(void);
/* With the information page open (--udf=): the C symbol table of the
** pass's sorted debug list and the pointer table; after the functions,
** the function tables. */
void emitReportTables(Vector *debugSyms);
void emitFunctionTables(void);

#endif
