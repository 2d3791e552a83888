/*
** driver: the classic driver's option state, option table and start-up.
**
** The option record co holds every option variable and option text of a
** run (the table's keyword, choice, flag and number variables among them)
** and the per-pass option lists; the option table applies the command line
** to it (htopt), the handlers and pseudo-options fill the rest, and
** driver_main carries a run from the raw argument vector to the build and
** its exit through finish_and_exit.  The family is reached only through
** driver/target.h.
**
** Module state: co and the run state DriverRun (start descriptors and time,
** banner, stage timers, pending inputs, input slots); driver_reset clears
** both and the table's occurrence counts.  Single-threaded.
*/
#ifndef ORVIK_DRIVER_CORE_DRIVER_H
#define ORVIK_DRIVER_CORE_DRIVER_H

#include <cstdint>
#include <cstdio>

#include "mropt.h"

struct ChipInfo;
struct MemorySpace;
struct Vector;

/* Tool table indexes (keep in step with driver_toolName). */
enum { TOOL_COUNT = 13, TOOL_SETOPTION_LAST = 9 };

/* --info bits. */
enum : uint64_t { INFO_BUILTINS = 1, INFO_DEFINES = 2, INFO_DEFVALS = 4, INFO_DEVICES = 8, INFO_HEADERS = 16, INFO_CONF = 32 };
/* --runtime bits the core reads. */
enum : uint64_t { RT_C90LIB = 0x400, RT_CINC = 0x200, RT_CMACROS = 0x1000 };
/* --output bits the core reads. */
enum : uint64_t { OUT_INTEL = 0x1, OUT_ELF = 0x4000, OUT_LIB = 0x200000, OUT_LPP = 0x400000, OUT_A = 0x2000000 };
/* --dep bits. */
enum : uint64_t { DEP_STOP = 1, DEP_LIST = 2, DEP_GCC = 4, DEP_SYS = 8 };
/* --std, --float, --double and --ccmode values. */
enum : uint64_t { STD_C90 = 1, STD_C99 = 2, FP_24 = 1, FP_32 = 2, FP_DOUBLE = 0x400,
                  CCMODE_MRB = 1, CCMODE_VORN = 2, CCMODE_VORNE = 4, CCMODE_QCL = 64 };

/* The checksum of --checksum, in the hex tool's terms. */
struct DriverChecksum {
  uint64_t start, end, dest, offset;
  int32_t width;
  int widthGiven;
  int32_t algorithm;
  uint64_t polynomial;
  char code[9];
  int codeGiven;
  uint32_t codeInterval, revword, skipWidth, skipCount;
  uint64_t size;  /* bytes the stored result takes; 0: nothing reserved */
};

struct DriverOptions {
  /* Keyword and choice variables of the table. */
  uint64_t opt, std, ccmode, debugger, warn, summary, info, errata, undefints, addrqual, codecov, stack,
      pragmaconfig, output, charType, callgraph, isa, parser, doubleSize, floatSize, runtime, dep, emi,
      memModel, cp;
  /* Flags and numbers of the table. */
  int32_t quiet, maxinyx, asmOnly, objOnly, ppAsm, scandep, time, proto, blendr, nodel, echo, asmlist,
      shroud, debugflp, ptr, exefailmsg, leanparn, forcebank, errors;
  /* Sub-argument texts of keywords. */
  const char *elfArg, *oscval, *ivtAddress, *stackSizes[3];

  /* Set by the handlers. */
  int formatmode;
  FILE *errorf;
  const char *errformat, *warnformat, *msgformat, *msgdisable;
  const char *optionfiles[TOOL_COUNT];
  int getoptions, setoptions;
  const char *symfile, *mapfile;
  int symflag, mapflag, preonly, pass1only, debugmacro, identlen, outnamed, verbose, strict;
  int objectsOwnNames;   /* -C with several inputs: -O no longer names the objects */
  const char *objdir, *outdir, *summarydir, *infofile, *depfile, *dfpdir, *fill, *serial, *checksum;
  DriverChecksum ck;
  int lang, gccnaming, forgccdriver;
  FILE *chipdumpf;
  uint32_t elfflags;
  ChipInfo *chip;
  const char *chipdir;   /* the device-description directory */
  MemorySpace *spaces;

  /* Per-pass option lists (Vectors of interned texts), made by driver_setup. */
  Vector *ppOptions, *lkrMacros, *asOptions, *cvtOptions, *ppExtra, *parserOptions, *libOptions,
      *linkOptions, *cgLibs, *linkLibs;
  /* The command line as the command-line reader expanded it. */
  Vector *cmdline;
};

extern DriverOptions co;

/* The table, in processing order, ended by a row of priority 0. */
extern OptionRecord driver_options[];
/* Tool name of an index; keep in step with TOOL_COUNT. */
const char *driver_toolName(uint32_t index);
/* Links help records and family keyword rows into the table; applies every row's keyword defaults. */
void driver_tableInit(void);

/* Handlers and pseudo-options. */
void option_handler(OptionRecord *record, const char *argument);
void option_msgdisable(OptionRecord *record, const char *argument);
void option_setup(OptionRecord *record, const char *argument);
void driver_setup(OptionRecord *record);
void device_check(OptionRecord *record);
void apply_warning_level(OptionRecord *record);
void apply_error_limit(OptionRecord *record);
/* --rom and --ram: one range specification of the program or data space. */
void memory_option_handler(OptionRecord *record, const char *argument);
/* The space --rom (id 66) or --ram (id 67) edits now. */
MemorySpace *memopt_space(uint32_t id);
void memopt_reset(void);
/* Whether a --rom or --ram specification replaced the space's device ranges. */
int memopt_replaced(const MemorySpace *space);
/* Whether a .lkr linker script is named on the command line. */
int linker_script_given(void);
void banner_pseudo(OptionRecord *record);
void option_afterOption(uint32_t id);
/* --checksum parsing into co.ck (with its reservation and default fill). */
void driver_parseChecksum(const char *spec);
/* --serial: the number of bytes the code takes. */
uint64_t driver_serialSize(const char *text);

/* The defaults that follow the standard, for every family's
** target_option_defaults: float and double at 32 bits under C99; 24 bits
** and --std=c90 otherwise. */
void driver_standardDefaults(int c99);
/* Not C99: a kvg program (kvg, the family's flag from the feature list) or
** --opt=local keeps float at 24 bits and double at 32.  The rule of every
** family's target_kvg_sizes. */
void driver_kvgSizes(int kvg);

/* Start-up and exit. */
[[noreturn]] void driver_main(int argc, char **argv);
[[noreturn]] void finish_and_exit(int status);
void stage_timer_switch(const char *name);
/* Descriptor 1 (which 1) or 2 (which 2) as the run began. */
int driver_startDescriptor(int which);
/* "-W<level>" for every pass, or null. */
const char *driver_warnOption(void);
/* After an interrupt (passed on to the running pass, which has ended):
** reports it and ends the run with the signal's number as status, its
** temporaries removed.  Returns when no interrupt came. */
void driver_checkInterrupt(void);
/* Counts a pass that failed; the run then ends with status 1. */
void driver_passFailed(void);
int driver_failedPasses(void);
/* The code generator's temporary assembly file and function-data file. */
const char *driver_tempAsm(void);
const char *driver_tempFunctions(void);
/* The linker's output object, romgen's input. */
const char *driver_tempLinkOut(void);
void record_input_file(const char *word);
void print_banner(void);
void driver_chip_setup(void);
/* Resets co, the run state and the table's counts. */
void driver_reset(void);

#endif
