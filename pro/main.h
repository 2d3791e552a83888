/*
** main: the code generator program: its command line (the single-letter and
** long option tables, with the common options of every pass), the start-up
** steps in order, the assembly header, the interrupt-signal exit, the close
** check and the small services of the same source (readAddrFile,
** setAddrqual, buildOptionString, isVolatileSfrAccess, testoptsParse,
** constOperandValue).
**
** Output files (-A, -D, --funcdat=) are written through temporaries and
** committed at the end, so none is ever left half-written; the --udf= page
** is written by the HTML writer under its own name (its frameset's pages
** are named after it).
**
** Module state: gCg (the settings the options set, read directly by the
** other modules); cg_reset, and cg_resetAll for every module.
*/
#ifndef ORVIK_PRO_MAIN_H
#define ORVIK_PRO_MAIN_H

#include <cstdint>
#include <cstdio>

struct ChipInfo;
struct HashTable;
struct MemorySpace;
struct Node;
struct OutFile;
struct Vector;

/* Runtime-independent mode bits (bit numbers of the -M word are the target's). */
enum { STACK_COMPILED = 1, STACK_HYBRID = 2, STACK_REENTRANT = 4, STACK_AUTOHYBRID = 8 };
enum { PRAGMA_CONFIG_DRIVER = 1, PRAGMA_CONFIG_AS = 2 };

/* A --volsfrs= range, sorted by low address. */
struct VolRange {
  uint64_t lo, hi;
};

/* The --test= switches, in table order: X(name). */
#define CG_TEST_SWITCHES X(stack) X(banks) X(nowreg) X(oldbanking)
enum {
#define X(name) CGTEST_##name,
  CG_TEST_SWITCHES
#undef X
  CGTEST_COUNT
};
struct TestSwitch {
  uint8_t on;
  const char *param;
};

/* A -B, -N or -Q record. */
struct AsmCallRec {
  const char *name;
  uint32_t a, b;
  const char *text;
};

struct CgSettings {
  const char *outName;       /* -A */
  OutFile *out;              /* the assembly output */
  uint8_t aGiven;            /* -A: every input word is intermediate code */
  const char *chipWord;      /* -P word naming the device (full name) */
  const char *chipFile;      /* -C */
  ChipInfo *chip;
  Vector *targetWords;
  MemorySpace *memSpaces;    /* -PMS */
  uint32_t mode;             /* the -M word */
  uint8_t globopt;
  int64_t blockMask;
  uint8_t kFlag;
  uint8_t summary;           /* -F */
  uint8_t sdb;               /* -D */
  OutFile *sdbFile;
  uint8_t regAnnotate;       /* -S */
  const char *numFormat;     /* "0%lXh" or "%ld" */
  HashTable *asmCalled;      /* -B */
  HashTable *sizeFloors;     /* -N */
  HashTable *asmPairs;       /* -Q */
  uint32_t addrqual;
  uint32_t addrqualMax;
  uint8_t coverage;
  uint8_t c90;
  const char *stdlib;
  uint8_t stdlibGiven;
  uint8_t libNotC99;
  uint32_t stackModel;       /* data_stack_model */
  uint32_t runtime;
  uint32_t pragmaconfig;
  uint32_t minkvg;
  uint8_t maxinyx;
  uint8_t duplicates;
  uint8_t indirCalls;
  uint32_t longlong;
  uint8_t legacyConfig;
  const char *cgenInc;
  OutFile *funcdat;
  HashTable *sfrs;
  HashTable *intfuncs;
  VolRange *volsfrs;
  uint32_t nvolsfrs;
  TestSwitch tests[CGTEST_COUNT];
  uint8_t debugflp;
  const char *cfgprefix;
  uint8_t udfOpen;
  Vector *inputs;            /* input words after the options */
  char **words;              /* every argument word */
  int nwords;
};
extern CgSettings gCg;

#define data_stack_model (gCg.stackModel)

void cg_reset(void);
/* Every module of the program, the target's too, back to the state of a
** fresh process, so that another run in the same process (the fuzz target's
** next input) starts from nothing the last one left: its symbols, trees,
** spaces and registered strategies.  What is freed is only what the modules'
** own resets free. */
void cg_resetAll(void);
/* The whole program; returns the exit status. */
int cg_main(int argc, char **argv);
/* Every option word is handed here (also by the tests): the settings change
** as the option says. */
void cg_option(const char *word);
/* globopt normalised to 1 or 9, FULLOPT set with SPEEDOPT or SPACEOPT. */
void cg_normaliseOpt(void);
/* Before ending the process: finishes the debug package. */
void cg_exitRoutine(void);
/* Writes the assembly header to the output. */
void cg_emitHeader(void);

void readAddrFile(const char *path, HashTable **table, const char *description);
void setAddrqual(const char *word);
const char *buildOptionString(void);
int isVolatileSfrAccess(const Node *tree);
void testoptsParse(const char *list);
int64_t constOperandValue(const Node *node, const char *file, uint32_t line);

#endif
