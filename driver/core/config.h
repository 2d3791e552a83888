/*
** config: where the configuration data of the device lives.
**
** Every device with configuration registers has a data file describing them
** and a map file of its configuration macros, named after the device's alias
** (or its name) in lower case below the install layout's data directory.
** The driver hands both to the parser, the code generator and the assembler
** while the configuration database is switched on; a test device without an
** alias switches it off.
**
** No module state beyond the configuration database's own.
*/
#ifndef ORVIK_DRIVER_CORE_CONFIG_H
#define ORVIK_DRIVER_CORE_CONFIG_H

/* The device's data file (name null: the current device's), or null while
** the database is off; a file that is not there is fatal 1364. */
const char *config_cfgdataPath(const char *name);
const char *config_cfgmapPath(const char *name);
/* Switches the database off for a test device without an alias, else
** names the current device's data file to it. */
void config_setup(void);

#endif
