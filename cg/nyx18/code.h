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
** accepts an object or a far section is placed.
**
** The extraspecials also hold the interrupt context save and the PRODH save
** that the function entry calls; the state they share with the entry,
** interrupt, start-up and option modules is listed below.
**
** It also gives the answers to the small questions that matching, template
** expansion and stack addressing ask (code.cpp): size codes and operator
** fragments of templates, byte selectors, register texts, the enumeration
** range, the byte of a one-bit mask, frame-relative offsets and their range
** check; these read the current function gNyx18Pred.function (pred.h), and
** the texts they return are static or interned.
*/
#ifndef ORVIK_CG_NYX18_CODE_H
#define ORVIK_CG_NYX18_CODE_H

#include <cstdint>

#include "target.h"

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
** the same rows backwards.  Under the compiled stack model only the first
** ISR_CONTEXT_COMPILED rows are walked (no scratch bytes are saved). */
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

/* ---- State other NYX18 modules own that the emitters read or raise ----
** The function entry (gSaveCount, gSaveSet, emitStackAdjust,
** func_bigReturnSize), the interrupt set-up (gLowIsr, gHighIsr,
** ivt_enabled), the start-up code (the table-read flags,
** activeTblptrWidth), the switch strategy and the target options (gErrata).  codeawait.cpp defines them weakly, so that the
** emitters link before those modules exist; their own definitions replace
** these. */
extern uint32_t gSaveCount;       /* context bytes saved so far */
extern Bitset *gSaveSet;          /* the registers the entry saves */
extern Symbol *gLowIsr, *gHighIsr;
extern int gTblReadUsed, gTblReadFar, gTblRead16;
extern uint64_t gErrata;          /* the errata word */
uint32_t activeTblptrWidth(void);
int ivt_enabled(void);            /* the device's vector table is enabled */
void emitStackAdjust(int32_t bytes);
uint32_t func_bigReturnSize(Symbol *function);
/* The byte switch strategy's cost and code (the switch module's). */
int switchSimpleByteCost(SwitchDesc *d);
void switchSimpleByteEmit(SwitchDesc *d);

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
/* The banked-space list; every call adds whatever space it misses. */
Vector *bankSpacesAll(void);
/* Adds space after `after` when `after` is listed and space is not. */
void bankSpacesAdd(VarSpace *after, VarSpace *space);
void bankSpacesRemove(VarSpace *space);
Vector *code_defaultSpace(void);
/* Spaces named "BIGRAM..." never nest. */
int spaceMayNest(VarSpace *a, VarSpace *b);
int sym_spaceAllowed(VarSpace *space, Symbol *symbol);
int spaceAcceptsObject(VarSpace *space, Symbol *symbol);
int space_notVornNamed(VarSpace *space, Symbol *symbol);
/* Larger spaces first; of equal sizes the later-created one. */
int spaceOrderCompare(const VarSpace *a, const VarSpace *b);
/* The bytes of the scratch area btemp under the current stack model. */
uint32_t code_btempSize(void);
/* A user section's placement bits adjust its space's descriptors. */
void sectionSpaceFlags(VarSpace *space, uint32_t placement);

/* ---- Data objects ---- */
void emitObjectLabel(Symbol *object);
void emitSpace(uint32_t bytes);
void emitStringBytes(const unsigned char *bytes, uint32_t length);
void emitAbsObject(Symbol *object);
void reportAbsInit(Symbol *object);
/* The linker names of an absolute or special object. */
void emitAbsConstSym(Symbol *object);
/* A rom object of a Vorn mode goes to program memory: 1 when placed. */
int vornPlaceRomObject(Symbol *symbol);
uint32_t symSmallSize(Symbol *symbol);
int sym_inBigram(Symbol *symbol, VarSpace *space);
/* Whether a psect kind's contents are stored in program memory. */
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
void code_beginTree(Node *tree);

#endif
