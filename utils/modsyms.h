/*
** modsyms: the size and global symbols of a module file, for its
** directory entry when the librarian adds it to a library.
**
** Object modules are read record by record up to their first END record:
** global symbols of SYM records that are defined (type 0), common (2) or
** undefined (6), and every named DABS entry as defined.  The first IDENT
** record of the run fixes the byte orders (later IDENTs must agree); SYM
** flags are read in its 16-bit order.  Intermediate-code modules (".parn")
** are read as text: a "[v" line of external class defines its name, one
** whose value is a plain 0 only once an "[i" line for the same name
** follows (a variable whose initializer comes later).
**
** Module state: gModsyms: the current module's symbols (at most
** MODSYMS_MAX, each name its own copy), its size and whether it defines
** anything; the run's byte orders; the pending intermediate-code name and
** the detail of the last format error.  modsyms_reset forgets all of it,
** the byte orders too (one librarian run is one reset).
*/
#ifndef ORVIK_UTILS_MODSYMS_H
#define ORVIK_UTILS_MODSYMS_H

#include <cstdint>

#include "buffer.h"

enum { MODSYMS_MAX = 8000 };

/* Results of the readers. */
enum {
  MODSYMS_OK = 0,
  MODSYMS_EOPEN = 1,    /* the file cannot be opened (errno set) */
  MODSYMS_EFORMAT = 2,  /* bad object data: gModsyms.detail says what */
  MODSYMS_ETOOMANY = 3  /* a module of more than MODSYMS_MAX symbols */
};

struct ModsymsEntry {
  char *name;
  uint8_t type;  /* LIBF_DEFINED, LIBF_COMMON or LIBF_UNDEFINED */
};

struct ModsymsState {
  BufArray syms;        /* ModsymsEntry, in the order found */
  uint32_t size;        /* bytes of the module body */
  int defines;          /* a symbol other than an undefined one was taken */
  int haveOrders;       /* orders holds the first IDENT's six bytes */
  uint8_t orders[6];    /* byte orders of 32-bit and 16-bit values */
  char *pending;        /* intermediate code: a name waiting for its "[i" */
  char detail[64];      /* text of the last MODSYMS_EFORMAT */
};
extern ModsymsState gModsyms;

void modsyms_reset(void);

/* Reads the module file: one ending in ".parn" (any case) as intermediate
** code, any other as an object module.  The symbols are left in
** gModsyms.syms, the size in gModsyms.size. */
int modsyms_read(const char *path);
/* The intermediate-code reader itself; the size is the file's length. */
int modsyms_readParn(const char *path);

/* Reads the module file and appends its directory entry and body to the
** library being written (libfile): the body is the bytes the reading
** measured (an object module up to its END record), scrambled after its
** first line when scramble is set; the symbols go in the order found.
** MODSYMS_EOPEN also when the body cannot be read back, MODSYMS_ETOOMANY
** when the library holds 65535 modules already. */
int modsyms_addEntry(const char *path, const char *name, uint32_t timeStamp, int scramble);

/* The symbols of the module read last. */
#define modsyms_count() ((uint32_t)gModsyms.syms.count)
#define modsyms_at(i) BUF_AT(&gModsyms.syms, ModsymsEntry, (i))

#endif
