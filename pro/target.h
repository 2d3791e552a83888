/*
** target: the one way from the code generator's front end and whole-program
** analysis into code selection and output.
**
** The shared sources under pro/ are compiled once per code generator; each
** build links one target, which defines the values of TargetParams (what the
** builds differ in: the prompt, the mode-word names and bits, the runtime
** keywords, the basic-type and qualifier rows with their const and eeprom
** bits, the register number of "allreg", the first temporary, the start
** state of a statement tree and whether the Vorn steps exist) and the services below.  Nothing in pro/
** includes a target header or tests which target it is built for; where a
** build replaces a step of the front end by a hook, the hook is declared
** here and each target answers it.
**
** The rows are read only through the accessors of the modules that own them
** (types.h for the basic and qualifier rows, main.h for the mode names), so
** a table is in one place: the target's list.
**
** Module state: the target's own; none is visible here.
*/
#ifndef ORVIK_PRO_TARGET_H
#define ORVIK_PRO_TARGET_H

#include <cstdint>

struct Bitset;
struct FuncRec;
struct IcodeReader;
struct MemoryClass;
struct Node;
struct PointNode;
struct PsectDesc;
struct RuleTable;
struct Symbol;
struct Type;
struct VarSpace;
struct Vector;

/* One basic type: its letter string, size, alignment minus one and
** arithmetic class (0 void, 1 signed, 2 unsigned, 3 floating, 4 bit). */
struct TargetBasicRow {
  const char *name;
  uint32_t size;
  int32_t align;
  uint8_t arith;
};

/* One qualifier row; the table ends with a row whose keyword is null. */
struct TargetQualRow {
  const char *keyword;
  char letter;
  uint64_t bits;
  uint32_t archMask;
  uint32_t dialectMask;
  const char *attrs;  /* the parser's attribute string; unused here */
  uint32_t flags;     /* unused here */
  uint32_t msgnum;    /* unused here */
};

/* A keyword and the bit it stands for; a table ends with a null word. */
struct TargetWord {
  const char *word;
  uint32_t bits;
};

struct TargetParams {
  const char *prompt;            /* program name of the argument prompt */
  const char *const *modeNames;  /* -M names by bit number; null: no name */
  uint32_t modeCount;            /* bits -M accepts: 0 .. modeCount-1 */
  uint32_t modeFullopt;          /* the mode-word bits the front end sets or tests */
  uint32_t modeGlobopt;
  uint32_t modeAutostatic;
  uint32_t modeSpeedopt;
  uint32_t modeSpaceopt;
  const TargetWord *runtimeWords;  /* --runtime= keywords */
  uint32_t runtimeFlp;           /* the runtime bit of function profiling */
  const TargetBasicRow *basicRows;
  uint32_t basicCount;
  const TargetQualRow *qualRows;   /* ends with a null keyword */
  uint64_t qualConst;            /* the const qualifier bit */
  uint64_t qualEeprom;           /* the eeprom qualifier bits */
  uint32_t regAll;               /* "allreg": every allocatable register */
  uint32_t firstTemp;            /* register numbers from here are temporaries */
  uint32_t startState;           /* genTree goal of a statement tree */
  const char *const *ptrFlagNames; /* the fixed pointer-target flags, by id from 1 */
  uint32_t ptrFlagCount;         /* fixed flags; the bank flags follow them */
  uint32_t ptrBankGroup;         /* banks sharing one BANK flag (1 or 2) */
  /* Kind number of a byte space's cstack psect; bss, data, idata and nv
  ** follow it, and a bit space's psects are 0x1000 more. */
  uint32_t spacePsectKind;
  /* The build has the Vorn-compatibility steps: Vorn library files, the
  ** named-section items of pragma records, the section tracking of
  ** declarations, files and initialisers, and the absolute section
  ** symbols.  Without them those steps do not run. */
  uint8_t vornSteps;
};

extern const TargetParams target;

/* A psect descriptor.  The front end fills and reads only the fields
** named here; the target keeps its own data behind pd_target. */
struct PsectDesc {
  const char *pd_name;
  uint32_t pd_kind;       /* 2 byte psect, 1 bit psect */
  const char *pd_flags;   /* the psect's flags text, or null */
  uint32_t pd_number;     /* kind number */
  PsectDesc *pd_chain;    /* the bit psect of the same role */
  uint32_t pd_delta;
  void *pd_target;
};

/* ---- Set-up and the output frame ---- */
void setupTarget(void);
void parseTargetOptions(Vector *words);
void emitAsmMacros(void);
void finishOutput(void);
void pfDumpTarget(void);
void readErrataRecord(IcodeReader *reader);
/* Whether the library scan leaves a name that only assembly uses (a
** runtime routine the program cannot call). */
int target_libSkipsName(const char *name);
void mach_initRegs(void);

/* ---- Whole-program pass and data output ---- */
/* Whether an unreferenced variable may be dropped (warnUnusedVars asks it
** for both of its questions). */
int btemp_checkUse(const Symbol *variable);
/* Whether an object that is not cleared gets its reservation. */
int btemp_filter(Symbol *object);
/* After the heading of an object's initial values: its label where the
** target writes one there. */
void emitConstObjectLabel(Symbol *object);
/* The order of the initialised-data list (a vec_sort comparator of
** Symbol pointers). */
int target_cmpInitData(const void *a, const void *b);
/* The psect the string constants are written under. */
PsectDesc *target_stringsPsect(void);

/* ---- Assembly writers ---- */
void asmPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
extern int suppress_output;
extern int asmHasInline;  /* the current function holds inline assembly */
void emitObjectPsect(Symbol *object, PsectDesc *psect, uint64_t flags);
void asmEnsurePsect(void);
/* The descriptor of a function's code psect. */
PsectDesc *target_codePsect(void);
void emitObjectLabel(Symbol *object);
/* The linker names of an absolute or special object. */
void emitAbsConstSym(Symbol *object);
void emitAbsObject(Symbol *object);
void emitEepromData(Symbol *object);
void emitSpace(uint32_t bytes);
void emitStringBytes(const unsigned char *bytes, uint32_t length);
void emitDataPsect(uint32_t index, const char *text, uint32_t size, uint64_t quals);
void emitStartup(void);
void ivt_emitBaseInit(void);
void emitEndOfInit(void);
void emitVornInitSections(Vector *spaces);
void emitVornSectionList(Vector *spaces);
int cmpVornSectionSyms(const Symbol *a, const Symbol *b);
void emitVornExternRefs(void);
/* The psects of an absolute Vorn section's objects: role 'u' cleared data,
** 'i' initialised data, 'I' an idata section's initial values, 'r' rom
** data; null when the target has none. */
PsectDesc *vornAbsSectionPsect(int role);
/* The bank of the address range [address, address + size): -2 when it
** spans banks, -1 for the common bank, else the bank number. */
int32_t bank_ofRange(uint64_t address, uint32_t size);

/* ---- Code selection ---- */
/* The target's pattern table: its transition slots and slot count, the
** first row state, the any-operator threshold (the goal range's start) and
** the rows with their operator words; matchTransition (cgen.h) reads it. */
const RuleTable *target_ruleTable(void);
/* Registers the target's switch strategies (switch_register, treesswitch.h)
** in its order of preference; asked once before the first switch. */
void target_registerSwitchStrategies(void);
/* Generates the code of one statement tree (the caller keeps the tree). */
void genStatement(Node *tree);
/* Selects code for tree towards goal within regs: nonzero when it could;
** else regsWanted holds the registers it needed and did not get. */
int genTree(Node *tree, uint32_t goal, Bitset *regs);
extern Bitset *regsWanted;
void cgen_emitTreeText(Node *statement);
/* The rewrite step of code selection; it sets gTrees.changed when it
** rewrote something. */
Node *lowerAndRewrite(Node *tree);
Node *regAllocTree(Vector *list, Node *node);
void emitFunctionEntry(Symbol *function);
void emitFunctionExit(Symbol *function);
void func_frameExtras(Symbol *function);
int isr_useFastReturn(Symbol *function);

/* ---- Registers and banks ---- */
Bitset *regSet(uint32_t number);
Bitset *regSetIntern(Bitset *set);
int regSet_intersects(const Bitset *a, const Bitset *b);
int regClassHas(uint32_t set, uint32_t reg);
Bitset *parseRegList(const char *text);
const char *regText(uint64_t number);
extern Bitset *regsAll;
uint32_t regVarsHookNone(Symbol *variable, Bitset *allowed);
int typeNeedsMultiReg(Type *type, Symbol *function);
/* The data banks of the loaded device as the pointer-target flags count
** them (one when no device is loaded). */
uint32_t mach_numBanks(void);
void bank_forgetAll(void);
void bank_reset(void);
/* Every module of the target's own back to a fresh process's state
** (cg_resetAll). */
void target_resetAll(void);
void code_bankReset(void);
void code_forgetBank(Node *tree);

/* ---- Pointers and memory spaces ---- */
uint32_t mach_codePtrSize(void);
uint32_t mach_ptrDefaultSize(void);
uint32_t pointSize(PointNode *node);
uint32_t pointPtrId(PointNode *node);
Symbol *pointTargetSymbol(Type *pointee, Type *pointer, int64_t value, int nullOrDefault);
Symbol *nullTargetSymbol(void);
void ptr_checkRomRam(PointNode *node);
int spaceClassIsData(MemoryClass *cls);
int spaceClassIsPlainRam(MemoryClass *cls);
int setupSpaceClasses(VarSpace *space, MemoryClass *cls);
void initSpaceTypes(void);
int spaceAcceptsObject(VarSpace *space, Symbol *symbol);
int sym_inBigram(Symbol *symbol, VarSpace *space);
int space_isBigram(VarSpace *a, VarSpace *b);
int space_notVornNamed(VarSpace *space, Symbol *symbol);
/* The banked-space list; every call adds whatever space it misses. */
Vector *bankSpacesAll(void);
/* Adds space beside `like` when `like` is listed and space is not; -1
** when `like` is not listed. */
int bankSpacesAdd(VarSpace *like, VarSpace *space);
void bankSpacesRemove(VarSpace *space);
/* After the absolute objects are placed: the target's reservation of the
** data it places at fixed or consecutive addresses. */
void code_reserveAbsData(void);
Vector *code_defaultSpace(void);
/* A rom object of a Vorn mode goes to program memory: 1 when placed. */
int vornPlaceRomObject(Symbol *symbol);
void codePsectFlags(void *section);
int sym_spaceAllowed(VarSpace *space, Symbol *symbol);
int sym_ptrToByteNonReent(Symbol *function);

/* ---- Target predicates of tree building, lowering and simplification ---- */
int treeIsSimpleTarget(Node *node);
uint32_t treeOperandClass(Node *node);
int node_isNotWideFloat(Node *node);
int tree_isFloatOrBool(Node *node);
int tree_targetRewriteOk(Node *node);
int predHookTrue(Node *node);
int tree_absAddrOk(Node *constant);
void sym_absAddrComplete(Symbol *symbol, Node *constant);
void sym_noteSpecialUse(Symbol *symbol);
Type *sym_indexType(Symbol *symbol);
uint64_t fltConstBits(uint32_t size, int sign, double value);
uint32_t call_retAreaPad(Node *call);
int longlong_enabled(void);
const char *typeText(Type *type);
uint32_t symSmallSize(Symbol *symbol);
/* The size and arithmetic class of an enumeration whose constants lie in
** [lo, hi]: the declaration reader asks it once the constants are read. */
void enumSetRange(Type *type, int64_t lo, int64_t hi);

/* The register parameter index of fn is passed in (0: memory), and the
** frame base the parameters of a reentrant fn lie below. */
uint32_t param_inWreg(Symbol *fn, uint32_t index, Type *type);
int32_t mach_frameBase(Symbol *fn);

/* The target's part of declaration completion, after the front end's. */
void targetFinishDecl(Symbol *symbol);

/* ---- Interrupts ---- */
void ivt_assignHandlers(void);
uint32_t mach_int_numLevels(void);
uint32_t int_levelMaskOf(Symbol *symbol);
void int_noteISR(Symbol *symbol, uint32_t level);
uint64_t mach_framePtrAddr(void);

#endif
