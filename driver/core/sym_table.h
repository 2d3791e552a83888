/*
** sym_table: the reader of the prelink's symbol file and its queries.
**
** When the driver generates the start-up module it links twice; the first
** link writes a symbol file, which read_symbol_file loads into a symbol
** table, a psect table (from the __L, __H and __B bound symbols), a segment
** list and a function list (from the __end_of symbols).  The start-up
** writer, the configuration-word and interrupt-vector modules and the size
** report query these tables and walk them with the two iterators.  The
** module's messages are free text, not numbered messages.
**
** Module state: the tables, the function total, the reader's section, the
** vector addresses, the two iterators and the symbol filter; symt_init
** starts a fresh set, symt_reset frees them all.
*/
#ifndef ORVIK_DRIVER_CORE_SYM_TABLE_H
#define ORVIK_DRIVER_CORE_SYM_TABLE_H

#include <cstdint>

struct Vector;
struct SymtPsect;

struct SymtSymbol {
  const char *name;
  uint64_t value;
  uint64_t adjust;       /* load-address adjustment; a "-" form is kept in two's complement */
  const char *cls;       /* null for none */
  uint32_t space;
  SymtPsect *psect;      /* null for none */
};

struct SymtPsect {
  const char *name;
  uint64_t low, base, size;
  const char *cls;
  uint32_t bound;        /* 0 no bound seen, 1 low bound seen, 2 high bound seen */
  uint32_t space;
};

struct SymtSegment {
  const char *name, *cls;
  uint64_t low, size;
  uint64_t selector;     /* the fifth word of the line; the linker writes the load address there */
  uint32_t space;
};

struct SymtFunction {
  const char *name, *cls;
  uint64_t start, size, adjust;
};

/* What symt_iterPsects fills from each psect it visits. */
struct SymtPsectInfo {
  const char *name;
  uint64_t low, base, size;
  const char *cls;
  uint32_t space;
};

/* Iterator states. */
enum { SYMT_ITER_RESET = 0, SYMT_ITER_RUNNING = 1, SYMT_ITER_FINISHED = 2 };

/* Filter of the symbol iterator: non-zero keeps the symbol of that name. */
typedef int (*SymtFilter)(const char *name);

void symt_init(void);
void symt_reset(void);
/* 1 after reading; 0 when the file cannot be opened (no message). */
int read_symbol_file(const char *path);

int symt_hasSymbol(const char *name);
uint64_t symt_symbolValue(const char *name);
uint64_t symt_symbolAdjust(const char *name);
const char *symt_symbolClass(const char *name);
const char *symt_symbolPsectName(const char *name);
/* strcmp of psect with the symbol's psect name; 0 also when either is unknown. */
int symt_comparePsect(const char *symbol, const char *psect);

int symt_hasPsect(const char *name);
uint64_t symt_psectLow(const char *name);
uint64_t symt_psectBase(const char *name);
uint64_t symt_psectSize(const char *name);
const char *symt_psectClass(const char *name);
/* low <= address < low + size. */
int symt_psectContains(uint64_t address, const char *name);

/* Whether a symbol "vector_%lX" of the address (of any address lo..hi) exists. */
int symt_hasVector(uint64_t address);
int symt_has_any_vector_in(uint64_t lo, uint64_t hi);

Vector *symt_segments(void);
Vector *symt_functions(void);
uint64_t symt_totalFunctionSize(void);
uint32_t symt_symbolCount(void);
uint32_t symt_psectCount(void);
uint32_t symt_functionCount(void);

/* Command 0 resets (result null); 1 gives the next item, null at the end. */
const char *symt_iterSymbols(int command);
SymtPsectInfo *symt_iterPsects(int command);
int symt_symbolIterState(void);
int symt_psectIterState(void);
void symt_setSymbolFilter(SymtFilter filter);
SymtFilter symt_getSymbolFilter(void);
/* Keeps only the symbols of the psect of this name; null clears the filter. */
void symt_setPsectFilter(const char *psect);
const char *symt_filterPsect(void);

#endif
