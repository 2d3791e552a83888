/*
** code: the NYX12/NYX14 target's set-up state and its answer-only hooks:
** the -P words, the bank-select mask, the macro block, the register names,
** the operator and type texts of the templates, the frame answers, the
** profiling calls, the frame extras of the stack walk, the EEPROM operand
** marks, the place of a returned word (regAllocTree, target.h), and the
** runtime features the summary lists.  Every decision that
** depends on the core is taken from the device's architecture code.
**
** Module state: gNyx1x (the -P emulator setting, the bank-select mask, the
** profiling label counter, the frame bank of the current function, the
** runtime features and the stackcall setting); nyx1x_codeReset.
*/
#ifndef ORVIK_CG_NYX1X_CODE_H
#define ORVIK_CG_NYX1X_CODE_H

#include <cstdint>

struct Bitset;
struct IcodeReader;
struct Node;
struct Symbol;

struct Nyx1xState {
  int64_t emulator;        /* the FROSTLINE= value, and whether it was given */
  int emulatorGiven;
  uint32_t bsrBits;        /* OR of the device's bank numbers */
  uint32_t flpLabel;       /* next profiling label A (even); B is one more */
  int32_t frameBank;       /* bank of the current function's frame; -1 none fixed */
  int resetbits;           /* the program names a reset-cause bit */
  int eeReadRef, eeReadDef, eeWriteRef, eeWriteDef;
  int stackcall;           /* -1 no record seen, else 0 off, 1 on */
};
extern Nyx1xState gNyx1x;
void nyx1x_codeReset(void);

/* Register names 1 to 87 (regs.def); the --runtime bit of stackcall. */
enum { NYX1X_REGNAMES = 87, NYX1X_RT_STACKCALL = 32 };

/* Architecture codes of the cores (chipinfo.h's ARCH_ bits). */
enum { NYX1X_ENHANCED = 0x30, NYX1X_BASELINE = 0x7 };
/* The loaded device's architecture code, 0 with none. */
uint32_t nyx1x_arch(void);
/* The -M bits of an architecture code; 0 for a code outside the six. */
uint32_t nyx1x_archModeBits(uint32_t arch);
/* setupTarget's part: the bank-select mask of the loaded device. */
void nyx1x_setupBanks(void);

/* s_track marks of functions. */
enum : uint64_t { NYX1X_ST_STACKCALL = 0x8000000, NYX1X_ST_LEVELSTART = 0x10000000 };
/* t_flag of an operand of an eeprom object. */
enum : uint32_t { NYX1X_NF_EEPROM = 0x40000000 };

/* ---- Answer hooks ---- */
int mach_isEMidrangeChip(void);
int mach_delayNeedsErrataNop(void);
int mach_emitDelayErrataNop(void);
uint32_t mach_bankSelectCost(void);
void code_beginTree(Node *tree);
void checkStackOffset(int64_t offset);
void emitStackAdjust(int32_t n);
const char *regNameTable(uint32_t reg);
const char *regNameText(uint32_t reg);
int32_t func_stackFrameOffset(Symbol *symbol);
void reportBadPushreg(const Bitset *set);
void reportBadPushregPair(const Bitset *first, const Bitset *second);
int code_preGenTree(Node *tree);
int sym_inParamBlock(Symbol *symbol);
int tree_isByteDataPtr(Node *node);

/* ---- Template texts ---- */
const char *tmplTypeCode(uint32_t size, uint32_t kind);
/* The name of the current function's auto block, which holds its
** temporaries; null in a reentrant function (its frame is on the software
** stack) and outside any function. */
const char *nyx1x_autoBlock(void);
const char *tmplTreeTypeCode(Node *node);
const char *tmplOpText(uint32_t op, Node *node, uint32_t kind);
/* The operator word of the template escape O: the instruction stem of an
** arithmetic operator and its assignment form, a relation's flag letter;
** null for an operator with no word. */
const char *nyx1x_opWord(uint32_t op);

/* ---- Profiling and the stack walk ---- */
void emitProfileCall(Symbol *function, int entry);

/* ---- Callbacks of the program end ---- */
uint32_t nyx1x_intKeyHash(const void *key);
int nyx1x_intKeyCompare(const void *a, const void *b);
/* A group of functions one pointer may call. */
struct Nyx1xFptrGroup {
  uint32_t members;
  uint32_t serial;         /* creation order */
};
int nyx1x_cmpFptrGroups(const void *a, const void *b);

/* ---- Runtime features ---- */
void noteRuntimeFeature(Symbol *symbol);
void readStackcallRecord(IcodeReader *reader);

#endif
