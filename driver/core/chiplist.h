/*
** chiplist: the device lists and the device support pages.
**
** --chipinfo lists the devices the family shows (make CORVANE, not hidden
** by the target) with the target's list lines; --chipinfohtml also writes
** chipinfo.html and one page per device under chips/ with the #pragma
** config usage, the configuration settings and the target's interrupt
** section.  --chipinforaw and --chipinfodump list the names only.  Devices
** are walked as the device database finds them.
**
** Module state: the HTML mode, the cell count of the list and the dump
** stream (co.chipdumpf); chiplist_reset clears them.
*/
#ifndef ORVIK_DRIVER_CORE_CHIPLIST_H
#define ORVIK_DRIVER_CORE_CHIPLIST_H

struct ChipInfo;

/* --chipinfo (html 0) and --chipinfohtml (html 1), after the banner. */
void chiplist_print(int html);
/* Whether the --chipinfohtml listing is being written. */
int chiplist_htmlActive(void);
/* --chipinforaw. */
void chiplist_printRaw(void);
/* --chipinfodump=file: the names into file (fatal 141 when it cannot be made). */
void chiplist_dump(const char *file);

/* chipinfo_forEach callbacks. */
int chiplist_htmlRow(void *user, ChipInfo *device);
int write_chip_support_page(void *user, ChipInfo *device);
int chiplist_rawLine(void *user, ChipInfo *device);
int chiplist_dumpLine(void *user, ChipInfo *device);

/* Data text (names, descriptions) into the open page, with &, <, > and " escaped. */
void chiplist_text(const char *text);
void chiplist_reset(void);

#endif
