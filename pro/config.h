/*
** config: the "[p" records of the intermediate code, the device's
** configuration settings they carry, and the feature list of summary mode.
**
** The record loop of the reader hands each "[p" record to readPragmaRecord,
** whose handlers apply it at once: settings later records use (the pending
** switch kind, the text section, the library-number override and subset
** count, the qualifier dump, the main-exit flag), symbol properties (call
** names, register use, size floors, feature bits, built-in marks), message
** states, lines written into the output (stack-size equates, section
** renames) and configuration settings.  nextLibNum numbers the functions
** the reader creates; pfDump writes the feature list.
**
** Module state: gConfig (the reader's pragma state, the per-file section
** renames, the library-number counter, the errata text); config_reset.
** The per-file part is reset by config_fileChanged, which the reader calls
** whenever its current source file changes.
*/
#ifndef ORVIK_PRO_CONFIG_H
#define ORVIK_PRO_CONFIG_H

#include <cstdint>

struct HashTable;
struct IcodeReader;
struct Vector;

enum { CONFIG_NO_LIBNUM = -1 };

struct ConfigState {
  uint32_t switchKind;       /* pending switch kind (0 none); cleared at each function end */
  const char *textName;      /* the text section of the next function definitions, or null */
  int32_t libnum = CONFIG_NO_LIBNUM; /* library-number override, CONFIG_NO_LIBNUM when none (per file) */
  uint32_t subsets;          /* subset count (per file) */
  uint8_t qualDump;          /* qualifier dump of declarations (per file) */
  uint8_t stackMode;         /* a USR_MODE or SYS_MODE stack was given */
  const char *errata;        /* the target's errata text, or null */
  HashTable *renames;        /* source file -> (old section name -> new), 127 buckets each */
  uint32_t libCounter;       /* the last number the subset cycle gave */
  uint8_t dbGiven;           /* a configuration database was named (--cfgdata=) */
};
extern ConfigState gConfig;

void config_reset(void);
/* The per-file settings return to their defaults. */
void config_fileChanged(void);

/* Reads one "[p" record after its keyword, up to the closing "]". */
void readPragmaRecord(IcodeReader *reader);
/* The switch kind of the next switch node read, or 0; cleared by the call. */
uint32_t config_takeSwitchKind(void);
/* The library number of a function created now. */
int32_t nextLibNum(void);
/* The name under which the section name is written in the current source file. */
const char *psectNameMap(const char *name);

/* The collected tokens of a configuration record. */
void configRecordsApply(Vector *tokens);
void configSetting(const char *name, const char *value);

/* The configuration settings programmed, in the assembler's or the
** driver's form (when a configuration database is loaded). */
void configEmit(void);

/* One line of the feature list on the output (and in the developer log). */
void pfPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void pfDump(void);

#endif
