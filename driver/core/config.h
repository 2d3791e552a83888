/*
** config: the device's configuration words.
**
** Every device with configuration registers has a data file describing them
** and a map file of its configuration macros, named after the device's alias
** (or its name) in lower case below the install layout's data directory.
** The driver hands both to the parser, the code generator and the assembler
** while the configuration database is switched on; a test device without an
** alias switches it off.
**
** Under --pragmaconfig=driver the compiled code leaves one symbol per
** setting: __CFG_<name>$<value name>, __CFG_<name>$ (the symbol's value is
** the literal) and __LITCFG_<address> (a literal for the register at that
** address).  config_readSymbols programs the database from them after the
** prelink, and write_config_listing writes the words into the final
** start-up module, one programming unit at a time, through the target's
** hooks (target_config_layout, target_write_config_word and
** target_write_config_filler).
**
** Module state: the programming-unit layout the target set last and the
** registers marked programmed; config_reset clears both.
*/
#ifndef ORVIK_DRIVER_CORE_CONFIG_H
#define ORVIK_DRIVER_CORE_CONFIG_H

#include <cstdint>
#include <cstdio>

struct DiscreteRange;

/* The device's data file (name null: the current device's), or null while
** the database is off; a file that is not there is fatal 1364. */
const char *config_cfgdataPath(const char *name);
const char *config_cfgmapPath(const char *name);
/* Switches the database off for a test device without an alias, else
** names the current device's data file to it. */
void config_setup(void);

/* Whether name is a configuration symbol (the symbol-file filter). */
int config_isCfgSymbol(const char *name);
/* The programming unit of the register being listed: count registers,
** delta bytes apart, in units aligned to alignment bytes. */
void config_setLayout(uint32_t count, uint32_t delta, uint32_t alignment);
/* Programs the database from the configuration symbols of the symbol table
** (1354, 1373; the database reports unknown names). */
void config_readSymbols(void);
/* The configuration words of every unit that has a programmed register, or
** of every unit with the run-time option config (1311 for a register with
** settings left at its default). */
void write_config_listing(FILE *f);

/* Whether the range (empty when lo and hi are 0) holds address. */
int config_holds(const DiscreteRange &r, uint64_t address);
/* The start-up module's psect for a word at address: "config" with the
** first address of cfg when it lies in cfg, else "idloc" with that of id;
** 0 for an address in neither (an empty range holds none). */
int config_wordPsect(const DiscreteRange &cfg, const DiscreteRange &id, uint64_t address, const char **psect, uint64_t *base);

void config_reset(void);

#endif
