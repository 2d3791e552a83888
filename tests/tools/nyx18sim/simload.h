/*
** simload: the simulator's input files.
**
** An Intel HEX image (record types 00, 01, 02 and 04, as romgen writes it),
** a raw binary image from address 0 (as the linker's binary output writes
** it) and the linker's symbol file, short (lines "ADDR NAME", the address in
** hexadecimal) or detailed (as the driver has it written, see simload_sym).  Every record is checked before a byte of it is stored: a
** line that is not a record, a bad checksum, a byte outside program memory
** that is no configuration or ID byte, or a symbol address wider than the
** machine's is an error, and the reader stops at the first.
**
** Module state: simload (SimLoadState), the symbols read and the text of
** the last error.  Single-threaded.
*/
#ifndef ORVIK_TESTS_NYX18SIM_SIMLOAD_H
#define ORVIK_TESTS_NYX18SIM_SIMLOAD_H

#include <cstdint>

struct HashTable;

struct SimLoadState {
  HashTable *symbols;   /* name -> address + 1 (so that address 0 is not null) */
  char error[256];
};

extern SimLoadState simload;

/* Frees the symbols. */
void simload_reset(void);
/* Each returns null on success, else the reason (also in simload.error).
** The images go into the machine of simcore, which must be set up. */
const char *simload_hex(const char *path);
const char *simload_bin(const char *path);
const char *simload_sym(const char *path);
/* A symbol's address; 0 when the name is not a symbol. */
int simload_symbol(const char *name, uint32_t *addr);

#endif
