/*
** nyx18_memory: the NYX18 memory model of nyxc18.
**
** One picture of the device memory for the whole build: the program, data,
** stack, EEPROM, configuration and ID spaces of the driver's space list,
** their linker classes and, per physical kind of device memory, the classes
** it feeds.  A user or device range is split into pieces by the device
** ranges it falls into (carved in a fixed order), and each piece goes to the
** total or used list of every class of its kind, cut at the class's
** boundary.  Built once after the device is known, changed by the range
** options and the target configuration, pruned once, then read to exit.
**
** Module state: the class table, the kind-to-classes mapping, the ROM range
** of kind 3, the lowest ROM address and the code offset, the build and
** prune marks; nyx18mem_reset clears them (the spaces belong to co).
*/
#ifndef ORVIK_DRIVER_NYX18_NYX18_MEMORY_H
#define ORVIK_DRIVER_NYX18_NYX18_MEMORY_H

#include <cstdint>

struct DiscreteRange;
struct MemoryClass;
struct Vector;

/* Physical kinds of device memory; a GPR bank n is PHYS_BANK + n. */
enum {
  PHYS_COMMON = 1, PHYS_SFR = 2, PHYS_ROM = 3, PHYS_EEPROM = 4, PHYS_CONFIG = 5, PHYS_IDLOC = 6,
  PHYS_FARRAM = 7, PHYS_EXTROM = 8, PHYS_DEVID = 9, PHYS_BANK = 10
};

struct RangePiece {
  uint32_t kind, lo, hi;
};

void nyx18mem_build(void);
/* Finds or makes the config space (number 4). */
void nyx18mem_addConfigSpace(void);
/* New Vector of new RangePiece records of [lo, hi]; space 0 program, 1 data. */
Vector *nyx18mem_splitRange(uint32_t space, uint32_t lo, uint32_t hi);
/* Adds every piece to list 0 (total) or 1 (used) of the classes of its kind. */
void nyx18mem_applyRanges(Vector *pieces, int list);
void nyx18mem_addRange(uint32_t space, uint32_t lo, uint32_t hi);
void nyx18mem_reserveRange(uint32_t space, uint32_t lo, uint32_t hi);
void nyx18mem_addDeviceRange(uint32_t space, const DiscreteRange *range);
MemoryClass *nyx18mem_findClass(const char *name);
void nyx18mem_prune(void);

/* The lowest program address (moved by --codeoffset) and the code offset. */
uint32_t nyx18mem_romLow(void);
uint64_t nyx18mem_codeOffset(void);
void nyx18mem_reset(void);

#endif
