/*
** code: the NYX18 target's placement hooks and data-object output.
**
** The shared allocator asks these hooks which spaces hold banked data,
** which space is the default, whether one space may nest in another and
** whether a space may hold a given object; the data writer calls the
** object primitives (labels, reservations, string bytes, absolute objects)
** to put each object into the assembly output.  The declarations the front
** end calls are in pro/target.h; this header adds what the target's own
** modules and the tests use besides.
**
** Module state: gCode (the banked-space list, the default space, the
** largest bank size, the kind of the psect last printed, and what the
** space set-up found: the SFR, BIGRAM and far spaces, the scratch area);
** code_reset.  gPsect (the descriptor table, the pending and last psects,
** the text instance, the declared names and the constant model);
** psect_reset.  gSpecial (the flags and tables of the extraspecials, the
** shift operand); special_reset.  gFarDataUsed is raised when the far space
** accepts an object or a far section is placed.  gEntry (the counters of
** the function being written and its save set); entry_reset.  gIvt (the
** vector tables, the level usage, the cached table and undefined-interrupt
** answers) with gHighIsr and gLowIsr; ivt_reset.
**
** The extraspecials also hold the interrupt context save and the PRODH save
** that the function entry calls.
**
** It also gives the answers to the small questions that matching, template
** expansion and stack addressing ask (code.cpp): size codes and operator
** fragments of templates, byte selectors, register texts, the enumeration
** range, the byte of a one-bit mask, frame-relative offsets and their range
** check, the auto block name, the bank boundaries, the cost of a bank
** selection and the errata NOP after delays; these read the current
** function (gLex.curFunc) and the errata word (gNyx18Pred, pred.h), and the
** texts they return are static or interned.
*/
#ifndef ORVIK_CG_NYX18_CODE_H
#define ORVIK_CG_NYX18_CODE_H

#include <cstdint>

#include "cgframe.h"
#include "target.h"
#include "pred.h"

struct Bitset;
struct HashTable;
struct Node;
struct Symbol;
struct SwitchDesc;
struct Type;
struct VarSpace;
struct Vector;

struct CodeState {
  Vector *bankSpaces;      /* the banked-space list, made on first use */
  Vector *defaultSpace;    /* the default data space chosen at set-up */
  uint32_t largestBank;    /* the largest bank size of the device */
  uint32_t psectKind;      /* kind of the psect output is in (1-38) */
  /* What the space set-up found while the spaces were made. */
  uint32_t highestRam;     /* the highest RAM address seen */
  Vector *sfrSpaces;       /* the SFR spaces */
  Vector *bigramSpaces;    /* the BIGRAM spaces, in space order */
  VarSpace *farSpace;      /* "FARRAM" */
  VarSpace *topBankSpace;  /* the banked space of the highest bank */
  uint32_t btemp, btempSize;        /* the scratch area cut from COMRAM */
  uint32_t dcDelayAddr, flpWregAddr; /* the two profiling bytes after it */
  uint32_t commonBank, commonBankTop; /* the device's common bank and that + 15 */
};
extern CodeState gCode;
extern int gFarDataUsed;

void code_reset(void);

/* ---- Extraspecials ---- */
struct SpecialState {
  int noBankSelect;        /* gNoBankSelect: the bank-selecting emitters do nothing */
  int wregBusy;            /* gWregBusy: W holds a value across a call sequence */
  HashTable *labelBanks;   /* gLabelBanks: label number -> its first recorded bank */
  Vector *labelRecords;    /* the records labelBanks points at, for the reset */
  Bitset *bitIter;         /* gBitIter of E72-E74 */
  const char *shiftOperand; /* gShiftOperand: the operand template of a byte shift */
};
extern SpecialState gSpecial;
#define gShiftOperand (gSpecial.shiftOperand)
void special_reset(void);
/* Emitter n (an E<n> escape) for the node and match; returns partOffset.
** A number emitters.def does not list, or above 126, is reported (679). */
uint32_t emitSpecial(Node *node, uint32_t n, uint32_t partOffset, uint32_t match);

/* How a sequence emitter reaches an operand, from the goal of the row of
** the operand's match: the access forms of the rule table ("direct",
** "stack", "indirect", "progmem").  A goal of no form gives SF_UNKNOWN and
** a free-text report; the sequence is then built without that operand. */
enum SpecialForm { SF_UNKNOWN = 0, SF_DIRECT = 1, SF_STACK = 2, SF_INDIRECT = 3, SF_PROGMEM = 4 };
SpecialForm special_operandForm(Node *node, uint32_t match);

/* The registers an interrupt function's context save may copy into its
** auto block, in save order: {register number, bytes}.  The restore walks
** the same rows backwards.  Under the compiled stack model the first
** ISR_CONTEXT_COMPILED rows and the scratch bytes of its area are walked. */
struct IsrContextRow {
  uint32_t reg;
  uint32_t bytes;
};
enum { ISR_CONTEXT_ROWS = 48, ISR_CONTEXT_COMPILED = 16 };
extern const IsrContextRow isrContextTable[ISR_CONTEXT_ROWS];
/* The rows walked under the current stack model. */
uint32_t isr_contextRowCount(void);
/* The register save at the entry of the current (interrupt) function:
** every row meeting gSaveSet, one "movff" per byte, counted in gSaveCount. */
void emitIsrContextSave(void);
/* Saves (save set) or restores PRODH of the low-priority interrupt
** function on a device without a vector table. */
void emitProdhSave(Symbol *function, int save);

/* ---- Psects ---- */
enum { PSECT_NKINDS = 34 };  /* the fixed kinds 1-33; 34-38 belong to the spaces */
struct PsectState {
  PsectDesc table[PSECT_NKINDS];  /* by kind; selection fills some names and flags */
  PsectDesc *cur;          /* the chosen descriptor, pending until a line needs it */
  uint16_t curKind;
  Symbol *curSym;          /* what it was chosen for; null for plain requests */
  PsectDesc *last;         /* the directive last printed */
  const char *lastName;
  uint32_t lastInstance;
  uint32_t textInstance;   /* fills "text%u" */
  int newTextPending;      /* set at each function end: the next code request advances */
  HashTable *declared;     /* names whose full directive has been printed */
  uint32_t constMaxSize;   /* largest constant total seen; never decreases */
  uint32_t constLowAddr;   /* lowest free address of the constant classes */
  const char *remembered;  /* the function or object of a "_text" or "_const" name */
  int reported2058;
};
extern PsectState gPsect;

void psect_reset(void);
uint32_t psectKind(const PsectDesc *d);
/* The fixed descriptor of a kind (1-33); null for any other number. */
PsectDesc *psect_descriptor(uint32_t kind);
/* A constant class's lowest free address lowers gConstLowAddr. */
void psect_noteConstClass(uint32_t lowFree);
void selectPsect(PsectDesc *d);
/* Prints the pending directive when it differs from the last (or force). */
void writePsectDirective(int force);
/* writePsectDirective unless output is suppressed or in the summary pass. */
void code_ensurePsect(int force);
void emitVectorPsect(const char *name);
void emitFloatConst(uint32_t index, const char *text);
int smallconstFits(void);
int mediumconstFits(void);

/* ---- Space hooks ---- */
/* (The banked-space list, the default spaces and the acceptance tests are
** the target services of pro/target.h.) */
/* Spaces named "BIGRAM..." never nest. */
int spaceMayNest(VarSpace *a, VarSpace *b);
/* Larger spaces first; of equal sizes the later-created one. */
int spaceOrderCompare(const VarSpace *a, const VarSpace *b);
/* The bytes of the scratch area btemp under the current stack model. */
uint32_t code_btempSize(void);
/* A user section's placement bits adjust its space's descriptors. */
void sectionSpaceFlags(VarSpace *space, uint32_t placement);

/* ---- Data objects ----
** (The object writers are the target services of pro/target.h.) */
void reportAbsInit(Symbol *object);
/* Whether a psect kind's contents are stored in program memory. */
/* The index of name in the runtime routine list (runtime.def), or -1. */
int code_runtimeIndex(const char *name);
int code_kindInRom(uint32_t kind);

/* ---- Template, stack and enumeration answers (code.cpp) ---- */
/* The size letter of a template ("v b w t l o" for 0 1 2 3 4 8); 685 and ""
** for another size.  Valid until the next call. */
const char *tmplTypeCode(uint32_t size, Node *node);
/* The instruction fragment of an operator at template position k, or null. */
const char *tmplOpText(uint32_t op, Node *node, uint32_t k);
/* The assembler prefix selecting byte index of a value of size bytes. */
const char *byteSelectorText(Node *node, uint32_t index, uint32_t size);
/* A register inside a template: "wreg", "" for fsr0, "1", "2", else its name. */
const char *tmplRegText(uint32_t reg);
/* The current function's auto block name; null for a reentrant function. */
const char *tmplAutoBlock(void);
void reportBadPushreg(void);
void reportBadPushregPair(void);
/* Width and signedness of an enumeration from its value range (700 beyond 2 bytes). */
void constSetRange(Type *type, int64_t low, int64_t high);
/* The byte holding the one bit set (or clear) in a constant; 0 when none. */
uint32_t constMaskByteIndex(Node *node);
/* The frame offset of a node's symbol in a reentrant function, else 0. */
int32_t func_stackFrameOffset(Node *node);
/* offset + 128 for an offset in -128..127; else 1488 once (fatal: 1465). */
int32_t checkStackOffset(int64_t offset, int fatal);
int code_keywordAllowed(const char *keyword);
/* What one bank selection costs in the current function: 0 or 1. */
uint32_t mach_bankSelectCost(void);
/* The errata NOP word after a delay loop: whether the device needs it, and
** printing it (1 when printed). */
int mach_delayNeedsErrataNop(void);
int mach_emitDelayErrataNop(void);
void code_beginTree(Node *tree);

/* ---- Function entry and exit (codeentry.cpp) ----
** What stands around a function's statements: the frame notes and the
** call-stack budget, the level dispatch of a function copied per interrupt
** level, the software-stack frame of a reentrant function, the context
** save and restore of an interrupt function, the probes and the return. */
struct EntryState {
  int16_t incStack;      /* bytes the current function's code pushed; reset at entry */
  uint32_t saveCount;    /* context bytes saved (entry) or restored (exit) so far */
  uint32_t saveOffset;   /* the restore's running offset, counting down */
  Bitset *saveSet;       /* registers the interrupt entry saves (owned) */
};
extern EntryState gEntry;
#define gIncStack (gEntry.incStack)
#define gSaveCount (gEntry.saveCount)
#define gSaveOffset (gEntry.saveOffset)
#define gSaveSet (gEntry.saveSet)

void entry_reset(void);
int32_t func_reentNoBigReturn(Symbol *fn);
/* Moves FSR1 by n bytes; beyond a signed byte 1465 (fatal). */
void emitStackAdjust(int32_t n);
/* The profiling probe at entry (entry set) or exit. */
void emitFlpProbe(Symbol *fn, int entry);
/* Records the bank known at fn's entry (also the parameter bank). */
void func_setEntryState(Symbol *fn);
/* The errata word of the target options; bits 0x4001 ask for a NOP word
** after returns, bit 1 (2) for the shadow-register refresh. */
#define gCodeErrata (gNyx18Pred.errata)
/* The interrupt entry's register save and the PRODH keeping of the
** low-priority function (extraspecials). */
void emitIsrContextSave(void);
void emitProdhSave(Symbol *fn, int save);

/* ---- Interrupts and vector tables (codeivt.cpp) ----
** Each interrupt function's priority and vector table settled from its
** qualifiers and specifier, the tables by base address and their output,
** the base set-up of start-up, and the compiler interrupt flags that let
** code shared between levels learn its level at run time. */
struct IvtTable {
  uint32_t base;
  const char *psect;       /* "ivt0x%X" */
  const char *label;       /* psect + "_base" */
  const char *undefLabel;  /* psect + "_undefint" */
  Symbol *lowFn, *highFn;  /* a table not enabled: its two fixed vectors */
  uint32_t lowOffset;      /* of the low vector (ivt_entrySize) */
  Symbol *defaultFn;       /* an enabled table: the default handler */
  Vector *handlers;        /* by source number; null entries are unbound */
  uint32_t shift;          /* the entry shift: 2 for vector kind 2, 1 for 3 */
};
struct IvtState {
  HashTable *tables;       /* base -> IvtTable (7 buckets) */
  uint32_t lowestBase;
  int haveBase;
  uint32_t usage;          /* gIntUsage: levels used without a table; 0x20 table on */
  int8_t enabled = -1;     /* cached ivt_enabled; -1 not asked yet */
  int intStatDefined;      /* "INTSTAT_ADDR" has been defined in the output */
  const char *undefInsn;   /* cached undefIntInstruction; null not chosen yet */
};
extern IvtState gIvt;
#define gIntUsage (gIvt.usage)
/* The high- and low-priority interrupt functions of a device without a
** vector table, set at declaration. */
extern Symbol *gHighIsr, *gLowIsr;
enum { ivt_entrySize = 16 };

void ivt_reset(void);
void int_classifyISR(Symbol *fn);
int ivt_enabled(void);
IvtTable *ivt_table(uint32_t base);
void emitVectorTable(IvtTable *table);
/* Writes every vector table, in the order of the table hash. */
void ivt_emitTables(void);
void ivt_emitBaseSetup(const char *label);
void ivt_emitEntry(Symbol *fn);
const char *undefIntInstruction(void);
/* Compiler interrupt flags: one bit per level of "int$flags" or of INTSTAT. */
int int_flagsNeeded(void);
const char *int_flagSymbol(void);
const char *int_flagOperand(uint32_t op, uint32_t bit);
void int_emitFlagOp(uint32_t mask, int set);
void int_emitFlagClear(Symbol *fn);
void int_emitFlagInit(void);
int mach_intFlagsEnabled(void);
int mach_hasIntStat(void);
const char *mach_intStatSymbol(void);
uint32_t mach_intStatBit(uint32_t mask);
/* Flag operation op (0 btfss, 1 btfsc, 2 bcf, 3 bsf) on the bit, with ",c". */
const char *mach_intStatOperand(uint32_t op, uint32_t bit);
/* The flag bit of a one-level mask: int$flags by level, else INTSTAT's. */
uint32_t int_flagBit(uint32_t mask);
/* ---- Target settings (setup.cpp) ---- */
/* What the target keys of -P set, and what the intermediate code tells of
** errata and setjmp. */
struct MachSettings {
  uint32_t cpSize;         /* code pointer size, 2 or 3 ("cp=") */
  int emulator;            /* "FROSTLINE=" given */
  uint32_t emulatorValue;
  int plainPtr;            /* "ptr" given */
  const char *errataText;  /* the "errata=" record of the intermediate code */
  int setjmpReferenced;    /* _setjmp or _longjmp declared */
  int setjmpLocalSeen;     /* one was declared without the external mark */
  int setjmpAllExtern;     /* every one so far carried the external mark */
};
extern MachSettings gMach;
void mach_reset(void);
void noteSetjmp(Symbol *symbol);

/* ---- Start-up code (codestartup.cpp) ---- */
struct StartupState {
  uint32_t clearLabel;     /* numbers "clear_%u" loops */
  uint32_t copyLabel;      /* numbers "copy_data%u" loops */
  int tblReadUsed;         /* a table read was emitted */
  int tblReadFar;          /* ... through a full 24-bit address */
  int tblRead16;           /* ... that sets the upper address byte */
  int tblReadBigRom;       /* a block copy from program memory above 64K of ROM */
  int tblReadCopy;         /* any block copy from program memory */
  int farPtrSeen;          /* a pointer to far data in a Vorn mode */
  int absConstSeen;        /* constant objects at absolute addresses exist */
  uint64_t absConstTop;    /* the highest of their addresses */
};
extern StartupState gStartup;
void startup_reset(void);
/* Clears size bytes from the start of psect (bank -1 common, -2 BIGRAM). */
void emitClearObjects(const char *comment, const char *psect, int32_t bank, uint32_t size, int bitSpace);
/* Copies size bytes from the program-memory psect to the RAM psect. */
void emitInitObjects(const char *comment, const char *romPsect, const char *ramPsect, uint32_t size);
/* Bytes of the table pointer that constant reads need, 0 to 3. */
uint32_t activeTblptrWidth(void);
/* Size, 2 or 3, of a pointer into program memory (symbol may be null). */
uint32_t romPointerSize(Symbol *symbol);
int isVornLibFile(const char *ext);

/* ---- Vorn named sections (codevorn.cpp) ---- */
struct MemoryClass;
/* The Vorn dialects (traditional and extended) are in force. */
int code_vornMode(void);
/* A code request for a function of a Vorn code section: kind 13 for an
** absolute section, else 12 with the section's class; otherwise kind. */
uint32_t vornCodeKind(Symbol *symbol, uint32_t kind);
/* Names the Vorn row (kinds 5-11) after the symbol's section. */
void vornNameDataPsect(Symbol *symbol, uint32_t kind);
/* The "vornabssec_" name and address line of an absolute section's psect. */
void vornAbsSectionEquate(const char *section);
/* The object of an absolute section becomes volatile. */
void vornFinishDecl(Symbol *symbol);
/* Whether a memory class is one a Vorn section is mapped to ("sec="). */
int vornSpaceClass(const char *className);
/* The space of a class a Vorn data section is mapped to gets the Vorn
** rows 5, 6 and 9 and the bank of its range; 1 when it is one. */
int vornSetupSpace(VarSpace *space, MemoryClass *cls);
/* In a Vorn mode a program-memory class's space keeps only the romdata
** row 10; 1 when it is one. */
int vornSetupRomSpace(VarSpace *space, MemoryClass *cls);
/* A space holding Vorn sections, copied and cleared section by section. */
int vornIsSectionSpace(const VarSpace *space);
/* One line of format (written name, internal name) per name of Vorn
** inline assembly that names a C object; ";; None." when none does. */
void vornEmitAsmNames(const char *format);

/* ---- Program end (codeend.cpp) ---- */
/* The scratch area and the profiling bytes come from the space set-up
** (gCode). */
struct EndState {
  uint32_t structRetMax;   /* largest structure returned through structret */
  int32_t paramBank;       /* the parameter bank of the last function entry */
  Vector *addrTaken;       /* functions whose address is taken, in entry order */
};
extern EndState gEnd;
void end_reset(void);
void end_noteAddrTaken(Symbol *function);
void emitProgramEnd(void);
/* Prefix letter of the arithmetic runtime routines for the node's type. */
const char *arithHelperName(Node *node);

/* ---- Interrupt services the start-up code and the program end use ---- */
int int_flagsNeeded(void);
const char *int_flagSymbol(void);
void int_emitFlagInit(void);
void int_classifyISR(Symbol *function);
/* Writes every vector table, in the order of the table hash. */
void ivt_emitTables(void);
/* The high- and low-priority interrupt functions of a device without a
** vector table. */
extern Symbol *gHighIsr, *gLowIsr;

#endif
