// Minimal body until the trace facility is in: nothing is traced while no
// flag is set, and internal checks are not evaluated.
#include "zeldebug.h"

#include <cstdio>

uint32_t zeldebug_flags;
uint32_t zeldebug_assertMode;
int gInDebugger;

static const char *gTraceName = "orvik";

void zeldebug_setTraceName(const char *name) { gTraceName = name; }
const char *zeldebug_traceName(void) { return gTraceName; }
void zeldebug_parseOptions(const char *option) {}
const char *zeldebug_optionString(int caller, const char *callee) { return nullptr; }
void zeldebug_packageFinish(void) {}
void zeldebug_logArgv(int count, char **argv) {}
void zeldebug_logRun(const Vector *argv) {}
void zeldebug_tracef(const char *file, int line, const char *fmt, ...) {}
void zeldebug_trace(const char *file, int line, const char *text) {}
void zeldebug_printf(const char *fmt, ...) {}
void zeldebug_vprintf(const char *fmt, va_list ap) {}
void zeldebug_puts(const char *text) {}
void zeldebug_alert(const char *text) {}
void db_assert(const char *cond, const char *file, int line) {}
