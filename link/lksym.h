/*
** lksym: the linker's symbol table, psects and module records.
**
** One table of 47,629 slots (open addressing, linear probing) holds the
** global symbols, the global psects and the classes; each module record
** holds its module-local psects and symbols.  A psect or class entry owns a
** Psect record; every Psect is also on one list in creation order, which
** placement and the outputs walk.  Addresses, sizes and offsets of a psect
** of delta d are kept multiplied by d ("internal units").
**
** The module also holds the record handlers of passes 0 and 1 that fill the
** table (IDENT, PSECT, XPSECT, PSECTLIM, PSECTBOUND, SPACELIMIT, SIGNAT,
** DABS, SYM, END), the finishing of symbols after placement and the message
** position every linker message carries.
**
** Module state: lksym (LkSymState): the slot table with its side index, the psect list, the
** module records, the undefined count and the per-record side tables.
*/
#ifndef ORVIK_LINK_LKSYM_H
#define ORVIK_LINK_LKSYM_H

#include <cstdint>

#include "vector.h"

/* sy_flags: the symbol type in bits 0-3, then the object format's flags. */
enum {
  SY_TYPE = 0x0F,
  SY_PLAIN = 0, SY_STACK = 1, SY_COMM = 2, SY_REG = 3, SY_LINENO = 4,
  SY_FILNAM = 5, SY_EXTERN = 6, SY_LOCAL = 7, SY_REDIRECT = 8,
  SY_GLOBAL = 0x10, SY_PURE = 0x20, SY_OVRLD = 0x40, SY_ABS = 0x80,
  SY_BIGSEG = 0x100, SY_BASEPAGE = 0x200, SY_BITSEG = 0x400,
  SY_INPAGE = 0x800, SY_NOTE = 0x1000,
  SY_RANGED = 0x1000,   /* on a class: it has -A ranges */
  SY_SIGKNOWN = 0x800,  /* on a plain symbol: its signature is known */
  SY_SELUSED = 0x800,   /* on a psect: its selector was used */
  SY_ISGROUP = 0x4000,  /* a class */
  SY_ISPSECT = 0x8000,  /* a psect */
  SY_KIND = 0xC000,
  SY_BOUNDS = 0x10000   /* on a psect: PSECTBOUND gave bounds */
};

/* sy_state bits. */
enum { ST_SUPPLIED = 1, ST_DEFINED1 = 2, ST_FAILED = 4, ST_LOADGIVEN = 8, ST_WITHMEMBER = 16 };

/* ps_state values. */
enum { PS_UNPLACED = 0, PS_PLACED = 1, PS_TENTATIVE = 2, PS_SEGMENT = 3 };

struct Psect;

struct LinkSymbol {
  const char *sy_name;
  uint32_t sy_value;
  LinkSymbol *sy_psect;  /* plain: its psect; REDIRECT: the target; psect: merged into */
  Psect *sy_ps;          /* psects and classes: the attributes */
  uint32_t sy_flags;
  uint16_t sy_sig;
  uint16_t sy_state;
  int sy_file, sy_module;  /* defining input file and library module (-1 none) */
  int sy_inTable;          /* held by a slot of the table (not a module's) */
  uint32_t sy_serial;
};

struct Psect {
  uint32_t ps_link, ps_load;
  uint32_t ps_maxsize, ps_limit, ps_reloc;
  uint32_t ps_size, ps_modsize;
  uint32_t ps_chain, ps_total, ps_common;
  uint32_t ps_selector;
  uint32_t ps_boundlo, ps_boundhi;  /* 1 and 0: no bounds */
  uint32_t ps_rangetotal;           /* a class: the size of its -A ranges */
  LinkSymbol *ps_symbol;
  Vector *ps_with;       /* LinkSymbol* of psects placed with this one */
  LinkSymbol *ps_class;
  uint8_t ps_type, ps_space, ps_space0, ps_spaceGiven;
  uint32_t ps_scale, ps_delta;
  int ps_state;
  int ps_done;
};

/* One module: an object file, or one linked module of a library. */
struct LkModule {
  const char *name;      /* the module's (or file's) name */
  const char *display;   /* "file: module" for a library module, else the file */
  const char *libName;   /* the library, or null */
  int file, index;       /* input file and module index in its library (-1) */
  Vector *psects;        /* LinkSymbol* of its local psects */
  Vector *syms;          /* LinkSymbol* of its local symbols */
  uint8_t version[2];    /* object code version from its IDENT */
};

/* A line-number record of pass 1 (address in internal units). */
struct LkLine {
  LkModule *module;
  LinkSymbol *psect;
  uint32_t addr, line;
  const char *file;
};

enum { LKSYM_SLOTS = 47629 };

struct HashTable;

struct LkSymState {
  LinkSymbol **slots;
  /* The slots are filled by linear probing as the table's order requires;
  ** lookups go through one side index per kind (plain, psect, class) and
  ** a probe for a free slot jumps through nextFree (the first slot at or
  ** after i that may be free), so neither walks a run of full slots. */
  HashTable *index[3];
  uint32_t *nextFree;
  uint32_t used;
  Vector *psects;        /* every Psect's LinkSymbol in creation order */
  Vector *modules;       /* LkModule* in input order */
  LkModule *cur;         /* the module being read */
  LinkSymbol *absPsect;  /* the global psect with the empty name */
  uint32_t undefined;    /* plain global symbols still EXTERN */
  uint32_t serial;
  int identSeen;
  char machine[80];
  Vector *dabs;          /* LkDabs* */
  uint32_t spaceLimit[256];
  uint8_t spaceLimitSet[256];
  Vector *lines;         /* LkLine* */
  Vector *touched;       /* psects whose current module part is not empty */
  const char *srcFile;   /* FILNAM of the current module */
  const char *fixFile;   /* position of a fixup message, when one is set */
  uint32_t fixLine;
  uint32_t posLine;
};

struct LkDabs {
  uint8_t space;
  uint32_t addr, size;
  const char *label;
  uint32_t serial;
};

extern LkSymState lksym;

void lksym_reset(void);
/* The hash of the slot table: sum of byte << (index & 15), modulo the slots. */
uint32_t lksym_hash(const char *name);

LinkSymbol *sym_lookup(const char *name, uint32_t kind);
LinkSymbol *sym_enter(const char *name, uint32_t flags);
LinkSymbol *psect_find(const char *name);
/* As psect_find, but a psect appended to another is returned itself. */
LinkSymbol *lksym_psectOwn(const char *name);
/* The global entry of that name and kind only (no module tables). */
LinkSymbol *lksym_global(const char *name, uint32_t kind);
void sym_define0(const char *name, LinkSymbol *psect, uint32_t value, uint32_t flags);
void sym_define1(const char *name, LinkSymbol *psect, uint32_t value, uint32_t flags);
const char *module_display(const LinkSymbol *sym);
/* The DABS record a label names, or null. */
const LkDabs *lksym_dabsLabel(const char *label);
const char *module_name(const LinkSymbol *sym);
/* The psect an entry stands for after merging. */
LinkSymbol *lksym_target(LinkSymbol *psect);
/* Start of the current module's part of a psect, in internal units (0 for
** OVRLD psects). */
uint32_t lksym_partStart(const LinkSymbol *psect);
/* A new module record for the current input, made current. */
LkModule *lksym_newModule(const char *name, const char *display, const char *libName, int file, int index);

/* Record handlers (the dispatch table of lkio names them). */
void lksym_ident0(void);
void lksym_psect0(void);
void lksym_xpsect0(void);
void lksym_psectlim0(void);
void lksym_psectbound0(void);
void lksym_spacelimit0(void);
void lksym_signat0(void);
void lksym_dabs0(void);
void lksym_dabs1(void);
void lksym_sym0(void);
void lksym_sym1(void);
void lksym_end1(void);
void lksym_end2(void);

/* Undefined symbols, link addresses and redirections after placement. */
void lksym_finish(void);
/* The message position hook. */
void lksym_positionHook(void);

#endif
