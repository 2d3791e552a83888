/*
** nyx1x_setup: the NYX12/NYX14 device set-up that follows the options.
**
** target_configure (target.h) settles the option values that depend on the
** device (code pointers, floating-point sizes, the debugger and its macros,
** the runtime features and the stack model the device cannot have) and
** completes the memory model of nyx1x_memory: common memory, the debugger's
** reservations, the baseline string pages, the configuration and ID-location
** spaces, the reset-bits byte and the SFR classes.  The values it leaves are
** read here by the macro, pass-option and start-up hooks.
**
** Module state (one struct, nyx1xsetup_reset clears it): the long-long
** word, the kvg flag of the feature list, the two break addresses, the
** reset-bits address and its reserved-once flag, and the assembler-split
** word.
*/
#ifndef ORVIK_DRIVER_NYX1X_NYX1X_SETUP_H
#define ORVIK_DRIVER_NYX1X_NYX1X_SETUP_H

#include <cstdint>

/* --runtime bits of this family. */
enum : uint64_t {
  RT1X_CLIB = 0x4, RT1X_FLP = 0x100, RT1X_OSCCAL = 0x10000, RT1X_RESETBITS = 0x20000, RT1X_STACKCALL = 0x100000,
  RT1X_OSCVAL = 0x200000, RT1X_RAMTEST = 0x800000
};
/* --opt bits, --stack models and --debugger values read by the family. */
enum : uint64_t { OPT1X_SPACE = 0x40000, OPT1X_LOCAL = 0x200000 };
enum : uint64_t { STACK1X_COMPILED = 1, STACK1X_HYBRID = 2, STACK1X_SOFTWARE = 4 };
enum : uint64_t {
  DBG1X_NONE = 1, DBG1X_PYLON2 = 4, DBG1X_PYLON3 = 8, DBG1X_NYXKIT2 = 16, DBG1X_NYXKIT3 = 32, DBG1X_FROSTLINE = 64
};

/* Whether long long is 64 bits wide (enhanced mid-range, C99). */
int nyx1xsetup_longLong64(void);
/* The minimal whole-program flag of the feature list (target_set_kvg). */
int nyx1xsetup_kvg(void);
/* The configuration and ID-location break addresses; 0 unless a default range set them. */
uint64_t nyx1xsetup_configBreak(void);
uint64_t nyx1xsetup_idlocBreak(void);
/* The byte that keeps the reset bits (under --runtime=resetbits). */
uint64_t nyx1xsetup_resetbitsAddress(void);
/* Reserves the reset-bits byte, BANK0's lowest free one, once a run (the
** set-up under --runtime=resetbits, or the code generator's feature line). */
void nyx1xsetup_reserveResetBits(void);
/* The low 32 bits of --opt, as the assembler is told them. */
uint32_t nyx1xsetup_asmSplit(void);
void nyx1xsetup_reset(void);

#endif
