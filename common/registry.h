/*
** registry: directory kinds below the toolchain's "nyx" directory, the
** language codes of message-database names and the version banner.
**
** A registry kind names a directory (bin, lib, dat, ...) below the registry
** base, which is the "nyx" directory of the install layout (zelinstdir) or a
** per-kind override.  With a standard C library set, the library, sources
** and library-header kinds go one level further, into the library's own
** directory.  State: the overrides of kinds 1, 2, 4, 5 and 6 and the C
** library name, all interned and kept until changed.
*/
#ifndef ORVIK_COMMON_REGISTRY_H
#define ORVIK_COMMON_REGISTRY_H

/* Registry kinds; 9 and numbers above 10 are not valid. */
enum {
  REG_BASE = 0,
  REG_BIN = 1,
  REG_LIB = 2,
  REG_HELP = 3,
  REG_INCLUDE = 4,
  REG_DAT = 5,
  REG_SOURCES = 6,
  REG_RESOURCES = 7,
  REG_DOCS = 8,
  REG_LIBINCLUDE = 10   /* the C library's headers; REG_INCLUDE without a library */
};

/* Directory of a registry kind (interned), or null. */
const char *reg_instdir(int kind);
/* An absolute name as it is; else the kind's directory joined with name; null when not found. */
const char *reg_mkpath(int kind, const char *name);
/* Set (null: clear) the override base of kind 1, 2, 4, 5 or 6; 1 when stored, 0 otherwise. */
int reg_set_path(int kind, const char *path);
/* The override base that applies to a kind, or null. */
const char *reg_path_mods(int kind);
/* base joined with the kind's directory (and the C library's name where that applies). */
const char *reg_create_path(const char *base, int kind);
void reg_set_c_stdlib(const char *name);
const char *reg_get_c_stdlib(void);
/* Nothing to do on this host. */
void reg_stub(void);

/* Language number of a two-letter code or a language name (case ignored); 255 when unknown. */
int lang_idFromName(const char *text);
/* Two-letter code of a language number; "en" for any number not known. */
const char *lang_code(int number);
int lang_default(void);

/* The product version, "2.31" (interned). */
const char *version_string(void);
/* Print the version banner, naming the program by its trace name, on stdout. */
void version_banner(void);

#endif
