/*
** nyx1x_memory: the NYX12/NYX14 memory model of nyxc.
**
** The device's memory as classes of the driver's spaces: program classes
** (CODE, STRCODE, STRING, CONST, ENTRY) in "code", COMMON, the banked RAM
** classes (RAM, ABS1, BANKn) and, on enhanced mid-range cores, the linear
** BIGRAM in "data", EEDATA in "eedata" and STACK in "stack".  Built when the
** device is selected, then changed by the range options, the absolute
** psects of the objects and the prelink's unused bank ranges.
**
** Module state (one struct, nyx1xmem_reset clears it): the memory-reserved
** and code-offset flags, the code start, and the four debugger range lists
** read from the device description, each in the order the file gives it.
*/
#ifndef ORVIK_DRIVER_NYX1X_NYX1X_MEMORY_H
#define ORVIK_DRIVER_NYX1X_NYX1X_MEMORY_H

#include <cstdint>

struct DiscreteRange;
struct MemorySpace;

/* Core families by architecture code; FAMILY_NONE for any other code. */
enum { FAMILY_NONE, FAMILY_BASELINE, FAMILY_MIDRANGE, FAMILY_EMIDRANGE };
/* The selected device's family; another code is an internal check and FAMILY_NONE. */
int nyx1x_family(void);

/* Marks [lo, hi] used in every program class, or in RAM, COMMON, the bank
** classes and (enhanced mid-range) BIGRAM and STACK. */
void reserve_rom_range(uint32_t lo, uint32_t hi);
void reserve_ram_range(uint32_t lo, uint32_t hi);
/* The "stack" space, made when missing. */
MemorySpace *nyx1xmem_stackSpace(void);
/* The prelink's unused ranges: a bank class's range joins STACK's total. */
void add_unused_bank_to_stack(const char *cls, uint64_t lo, uint64_t hi, uint32_t delta);

/* Whether memory was reserved by a RAM range or a removed ROM range. */
int nyx1xmem_memoryReserved(void);
/* Whether --codeoffset was given, and the code start it set (0 before). */
int nyx1xmem_codeOffsetSet(void);
uint64_t nyx1xmem_codeStart(void);
/* Debugger range lists: PYLON2RAM, PYLON2ROM, PYLON3RAM, PYLON3ROM. */
enum { DEBUG_PYLON2RAM, DEBUG_PYLON2ROM, DEBUG_PYLON3RAM, DEBUG_PYLON3ROM, DEBUG_LISTS };
const DiscreteRange *nyx1xmem_debugRanges(uint32_t which);
void nyx1xmem_reset(void);

#endif
