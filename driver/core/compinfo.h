/*
** compinfo: what the compiler predefines, and the --info listings of it.
**
** Collects the predefined macros (a later record of a name wins) and the
** built-in function names while the driver sets itself up, and writes them
** in the style of a predefined-configuration file; also lists the devices.
** Holds the memory summary's line printer with its suppression switch.
**
** Module state: the macro table, the function list and the switch;
** compinfo_reset clears them.
*/
#ifndef ORVIK_DRIVER_CORE_COMPINFO_H
#define ORVIK_DRIVER_CORE_COMPINFO_H

#include <cstdio>

struct ChipInfo;

void info_recordMacro(const char *name, const char *value);
void info_recordFunction(const char *name);
/* The listings selected by co.info, to co.infofile or standard output. */
void write_compiler_info(void);
int info_compareMacros(const void *a, const void *b);
int info_compareNames(const void *a, const void *b);
void summary_print(FILE *stream, const char *format, ...) __attribute__((format(printf, 2, 3)));
void summary_setSuppressed(int on);
int info_deviceLine(void *user, ChipInfo *device);
void compinfo_reset(void);

#endif
