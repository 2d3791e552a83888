/*
** lkio: the linker's input records, record dispatch, libraries and the
** output record buffer.
**
** Every input is read in each of the three passes.  A record (three framing
** bytes and a body of at most 509 bytes) is read whole into lkio.rec and
** sent to the handler of its row and pass in one dispatch table; names and
** fields are taken from the body only through lkio_name and lkio_need,
** which report 507 for anything past the record's end.  A library is read
** through its directory: pass 0 decides which modules are linked, every
** pass reads the linked ones in directory order.  Output records are
** gathered in one pending record of at most 509 body bytes (out_begin,
** out_flush) and written through the output helper.
**
** Module state: lkio (LkIoState): the pass, the record and its position,
** the byte orders, the inputs with their library tables and the output.
*/
#ifndef ORVIK_LINK_LKIO_H
#define ORVIK_LINK_LKIO_H

#include <cstdint>
#include <cstdio>

#include "outfile.h"
#include "vector.h"

struct LkModule;

/* One directory entry of a library. */
struct LkLibEntry {
  const char *name;
  uint32_t size;
  uint64_t offset;       /* of the body in the file */
  Vector *syms;          /* interned names; a leading '\0' type byte is kept aside */
  Vector *types;         /* type byte of each symbol, as uintptr_t */
  int parn;              /* an intermediate-code module: never read */
};

/* One input file. */
struct LkInput {
  const char *name;
  int kind;              /* LKIN_OBJECT, LKIN_LIBRARY, LKIN_SYMONLY */
  LkModule *module;      /* an object's one module */
  Vector *entries;       /* a library's LkLibEntry* (pass 0) */
  uint8_t *linked;       /* a library's bitmap, one bit per module */
  LkModule **modules;    /* a library's module records by index */
};

enum { LKIN_OBJECT = 0, LKIN_LIBRARY = 1, LKIN_SYMONLY = 2 };

struct LkIoState {
  int pass;
  uint8_t rec[512];
  uint32_t recType, recLen;
  uint8_t o32[4], o16[2], o24[3];
  FILE *in;
  Vector *inputs;        /* LkInput* */
  int fileIndex, modIndex;
  const char *libName, *modName;
  uint32_t recCount;
  int skip;
  int listing;           /* a relocatable listing is being read */
  uint64_t inOffset;
  /* Output. */
  OutFile *out;
  const char *outName;
  uint8_t outBody[1024];  /* room past 509 so that no entry can overrun it */
  uint32_t outType, outLen;
  int outSuppressed;
  int binary;
};

extern LkIoState lkio;

void lkio_reset(void);

/* Byte orders (set from the first IDENT). */
void lkio_setOrders(const uint8_t *o32, const uint8_t *o16);
uint32_t get16(const uint8_t *p);
uint32_t get24(const uint8_t *p);
uint32_t get32(const uint8_t *p);
void put16(uint8_t *p, uint32_t v);
void put24(uint8_t *p, uint32_t v);
void put32(uint8_t *p, uint32_t v);

/* Body access: the NUL-ended name at *pos (advanced past its NUL), or null
** with error 507 when the record ends first; lkio_need: n bytes remain at
** pos, else 507 and 0. */
const char *lkio_name(uint32_t *pos);
int lkio_need(uint32_t pos, uint32_t n);

/* One entry of a SYM record body at *pos: the 32-bit value, the 16-bit
** flags, the psect name and the symbol name; *pos is advanced past it.
** 0 when the body ends first (507 through lkio_name or lkio_need). */
struct LkSymEntry {
  uint32_t value, flags;
  const char *psect, *name;
};
int lkio_symEntry(uint32_t *pos, LkSymEntry *e);

/* Reads one record from f: 1 read (lkio.recType and recLen set, body in
** rec), 0 at the end of the file (505 when a module was open). */
int lkio_readRecord(FILE *f);

/* The passes over every input. */
void lkio_addInput(const char *name);
void lkio_runPass(int pass);

/* Output. */
void write_record(uint32_t type, uint32_t length, const uint8_t *body);
uint8_t *out_begin(uint32_t type, uint32_t need);
void out_advance(uint32_t n);
void out_flush(void);
/* Writes raw bytes at the current position (fatal 413 on failure). */
void lkio_write(const void *p, size_t n);

#endif
