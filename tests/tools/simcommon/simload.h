/*
** simload: the simulators' input files.
**
** An Intel HEX image (record types 00, 01, 02 and 04, as romgen writes it),
** a raw binary image from address 0 (as the linker's binary output writes
** it) and the linker's symbol file, short (lines "ADDR NAME", the address in
** hexadecimal) or detailed (as the driver has it written, see simload_sym).
** Every record is checked before a byte of it is stored: a line that is not
** a record, a bad checksum, a byte the machine refuses (outside program
** memory and no configuration or ID byte, or one that makes a word wider
** than the core's), or a symbol address wider than the machine's is an
** error, and the reader stops at the first.
**
** The reader and the command line (simcli) reach the machine of a simulator
** only through its SimMachine record, which the machine's set-up attaches.
**
** Module state: simload (SimLoadState), the attached machine, the symbols
** read and the text of the last error.  Single-threaded.
*/
#ifndef ORVIK_TESTS_SIMCOMMON_SIMLOAD_H
#define ORVIK_TESTS_SIMCOMMON_SIMLOAD_H

#include <cstdint>

struct HashTable;

/* What the files and the command line need of a machine.  Program bytes
** come at their image address; data addresses are the machine's own. */
struct SimMachine {
  /* Null when the byte may be stored (or is dropped, as configuration and
  ** ID bytes are), else why not, as it follows "byte at 0xADDR ". */
  const char *(*refuse)(uint32_t addr, uint8_t value);
  /* Stores a byte refuse took (a dropped one is not stored). */
  void (*store)(uint32_t addr, uint8_t value);
  /* A data byte as the program would read it, without side effects. */
  uint8_t (*peek)(uint32_t addr);
  /* Marks a data address watched; the address its writes are reported
  ** with (two addresses of one cell report the same). */
  uint32_t (*watch)(uint32_t addr);
  /* A data symbol's value as a data address (null: the value itself). */
  uint32_t (*symbolData)(uint32_t value);
  uint32_t symbolMax;   /* the widest symbol value taken */
  uint32_t dataSize;    /* data addresses run from 0 below this */
};

struct SimLoadState {
  const SimMachine *machine;
  HashTable *symbols;   /* name -> address + 1 (so that address 0 is not null) */
  char error[256];
};

extern SimLoadState simload;

/* The machine the files go into; its set-up calls this. */
void simload_attach(const SimMachine *machine);
/* Frees the symbols and forgets the last error; the machine stays attached
** (it is the machine's set-up that attaches one). */
void simload_reset(void);
/* Each returns null on success, else the reason (also in simload.error).
** The images go into the attached machine, which must be set up. */
const char *simload_hex(const char *path);
const char *simload_bin(const char *path);
const char *simload_sym(const char *path);
/* A symbol's address; 0 when the name is not a symbol. */
int simload_symbol(const char *name, uint32_t *addr);

#endif
