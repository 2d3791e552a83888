// The test-only target of the code generator's shared sources.  It answers
// every service plainly, so that the front end's tests see the front end
// alone: marker lines for the macro block and the program end, every tree
// selectable with empty register sets, data pointers of 3 bytes before
// points-to completion and 2 after, code pointers of 2, registers r1-r8.
// Its rows are the NYX18 code generator's (the values the NYX18 target will
// carry), so that real intermediate code reads as it will there.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "alloc.h"
#include "bitset.h"
#include "cgen.h"
#include "chipinfo.h"
#include "config.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "lists.h"
#include "outfile.h"
#include "space.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "vector.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "optimfunc.h"
#include "optimwp.h"
#include "trees.h"
#include "treesswitch.h"
#include "treeswalk.h"
#include "types.h"

/* Basic types: BASIC(letters, size, arithmetic class); every row byte aligned. */
#define CGT_BASIC_ROWS                                                                              \
  BASIC("i", 2, 1) BASIC("s", 2, 1) BASIC("c", 1, 1) BASIC("l", 4, 1) BASIC("o", 8, 1)              \
  BASIC("ui", 2, 2) BASIC("us", 2, 2) BASIC("uc", 1, 2) BASIC("ul", 4, 2) BASIC("uo", 8, 2)         \
  BASIC("f", 3, 3) BASIC("d", 3, 3) BASIC("tx", 3, 1) BASIC("utx", 3, 2) BASIC("x", 2, 1)           \
  BASIC("ux", 2, 2) BASIC("nx", 1, 1) BASIC("unx", 1, 2) BASIC("a", 1, 4) BASIC("b", 0, 4)          \
  BASIC("v", 1, 0) BASIC("m", 3, 1) BASIC("um", 3, 2)

static const TargetBasicRow kBasic[] = {
#define BASIC(name, size, arith) {name, size, 0, arith},
    CGT_BASIC_ROWS
#undef BASIC
};

#define ALL 0xFFFFFFFFu
/* Qualifiers: QUAL(keyword, letter, bits, dialect mask, attributes, flags, message). */
#define CGT_QUAL_ROWS                                                \
  QUAL("__big_endian", '0', 0, 0x80, "0", 0, 1440)                   \
  QUAL("const", 'C', 0x200000, ALL, "u", 0, 0)                       \
  QUAL("volatile", 'V', 0x2, ALL, "", 0x100, 0)                      \
  QUAL("near", 'N', 0x8, ALL, "_", 1, 0)                             \
  QUAL("interrupt", 'I', 0x10, ALL, "_", 0, 0)                       \
  QUAL("__irq", 'I', 0x10, 0x80, "", 0, 0)                           \
  QUAL("__fiq", 'K', 0x200, 0x80, "", 0, 0)                          \
  QUAL("persistent", 'S', 0x20, ALL, "_", 0, 0)                      \
  QUAL("__no_init", 'S', 0x20, 0x80, "", 0, 0)                       \
  QUAL("inline", 'T', 0x100, ALL, "_", 0, 0)                         \
  QUAL("__pack", 'Q', 0x2000000, 0x41, "", 0, 0)                     \
  QUAL("reentrant", 'R', 0x40, ALL, "_", 0, 0)                       \
  QUAL("software", 'R', 0x40, ALL, "_", 0, 0)                        \
  QUAL("nonreentrant", 'J', 0x400, ALL, "_", 0, 0)                   \
  QUAL("compiled", 'J', 0x400, ALL, "_", 0, 0)                       \
  QUAL("__discrete", 'U', 0x800, ALL, "", 0, 0)                      \
  QUAL("__minkvg", 'A', 0x1000, ALL, "x", 0, 0)                      \
  QUAL("eeprom", 'E', 0, ALL, "_0", 0, 1479)                         \
  QUAL("eeprom", 'E', 0x4000002, ALL, "_", 0, 0)                     \
  QUAL("low_priority", 'L', 0x2000, ALL, "_", 0, 0)                  \
  QUAL("high_priority", 'H', 0x4000, ALL, "_", 0, 0)                 \
  QUAL("__invariant", '0', 0, ALL, "0", 0, 1512)                     \
  QUAL("__stable", '0', 0, ALL, "0", 0, 1512)                        \
  QUAL("restrict", '0', 0, 0x41, "0", 0, 0)                          \
  QUAL("bank0", 'W', 0x8000, ALL, "_s", 1, 0)                        \
  QUAL("bank1", 'X', 0x10000, ALL, "_s", 1, 0)                       \
  QUAL("bank2", 'Y', 0x20000, ALL, "_s", 1, 0)                       \
  QUAL("bank3", 'Z', 0x40000, ALL, "_s", 1, 0)                       \
  QUAL("bdata", 'B', 0x100000, 0x1, "_", 1, 0)                       \
  QUAL("far", 'F', 0x4, ALL, "u_", 0, 0)                             \
  QUAL("rom", 'P', 0x400000, 0x6, "u", 1, 0)                         \
  QUAL("ram", 'M', 0x800000, 0x6, "u", 1, 0)                         \
  QUAL("__rom", 'P', 0x400000, 0x41, "u", 0, 0)                      \
  QUAL("__ram", 'M', 0x800000, 0x41, "u", 0, 0)                      \
  QUAL("overlay", 'O', 0x1000000, 0x6, "", 0, 0)

static const TargetQualRow kQuals[] = {
#define QUAL(kw, letter, bits, dialects, attrs, flags, msg) {kw, letter, bits, ALL, dialects, attrs, flags, msg},
    CGT_QUAL_ROWS
#undef QUAL
    {nullptr, 0, 0, 0, 0, nullptr, 0, 0}};

/* -M names by bit number; bits 0 and 1 have none. */
static const char *const kModes[] = {nullptr, nullptr, "FULLOPT", "AVOCET", "NOTREGPAR", "HARDFLOAT", "GLOBOPT",
                                     "AUTOSTATIC", "FAST_DBL", "IEEE_FLT", "IEEE_DBL", "LFSROK", "ERRATA_QRVA_B3",
                                     "ERRATA_QRVB_B4", "ERRATA_4000_BOUNDARY", "FAST_INTS", "FORCEBANK", "SPEEDOPT",
                                     "SPACEOPT", "EMI_BYTE", "EMI_WORD"};

static const TargetWord kRuntime[] = {{"keep", 1}, {"init", 2}, {"clear", 4}, {"flp", 8}, {"config", 16}, {nullptr, 0}};

/* The pointer-target flags of the NYX18 build, ids 1 to 14. */
static const char *const kPtrFlags[] = {
    "ANYBANK", "CODEM", "EEPROM", "WARNED", "NULL", "ABSCONST", "SECCONST",
    "STACKVAR", "INSTRINVAR", "FUNC", "FAR", "ACCESS", "ROMTARGET", "RAMTARGET",
};

const TargetParams target = {
    "CGNYX18",                                    /* prompt */
    kModes, sizeof kModes / sizeof kModes[0],
    0x4, 0x40, 0x80, 0x20000, 0x40000,            /* FULLOPT GLOBOPT AUTOSTATIC SPEEDOPT SPACEOPT */
    kRuntime, 8,
    kBasic, sizeof kBasic / sizeof kBasic[0],
    kQuals, 0x200000, 0x4000002,
    89,                                           /* allreg */
    101,                                          /* first temporary */
    96,                                           /* statement start state */
    kPtrFlags, sizeof kPtrFlags / sizeof kPtrFlags[0],
    1,                                            /* one BANK flag per bank */
    34,                                           /* space psect kinds 34-38 */
    1,                                            /* Vorn steps */
};

int suppress_output;
int asmHasInline;
Bitset *regsWanted;
Bitset *regsAll;
static int gPointsToDone;

void setupTarget(void) {}
void parseTargetOptions(Vector *words) {}
void emitAsmMacros(void) { asmPrintf("; test target: macros\n"); }
void finishOutput(void) { asmPrintf("; test target: end\n"); }
/* The errata text when one was given; setjmp counts when the first of
** _setjmp and _longjmp the program has is not defined by it. */
void pfDumpTarget(void) {
  if (gConfig.errata != nullptr) pfPrintf("any_errata___ %s", gConfig.errata);
  Symbol *s = symFind("_setjmp");
  if (s == nullptr) s = symFind("_longjmp");
  pfPrintf("any_setjmp___ %d", s != nullptr && symIsFunction(s) && s->s_func == nullptr ? 1 : 0);
}

void readErrataRecord(IcodeReader *reader) {
  const char *t = lexWord(reader);
  if (strncasecmp(t, "errata=", 7) == 0) gConfig.errata = stringcache_add(t + 7);
}
void mach_initRegs(void) {}

void asmPrintf(const char *fmt, ...) {
  if (suppress_output || gCg.out == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(gCg.out->fp, fmt, ap);
  va_end(ap);
}

/* A label statement writes its label; other statements write nothing. */
/* Labels and initialising stores of constants ("init SIZE VALUE") are
** written; other statements write nothing.  A test may see every
** generated statement through cgt_stmtHook. */
void (*cgt_stmtHook)(Node *tree);
void genStatement(Node *tree) {
  if (cgt_stmtHook != nullptr && tree != nullptr) cgt_stmtHook(tree);
  if (tree != nullptr && tree->t_op == O_SWITCH) {
    cgen_emitTreeText(tree);
    return;
  }
  if (tree != nullptr && tree->t_op == O_LABEL && tree->t_sym != nullptr) asmPrintf("%s:\n", symName(tree->t_sym));
  if (tree != nullptr && tree->t_op == O_INITOP) {
    const Node *v = tree->t_left;
    while (v != nullptr && v->t_op == O_CONV) v = v->t_left;
    if (v != nullptr && v->t_op == O_CONST)
      asmPrintf("\tinit\t%u\t%lld\n", (unsigned)typeSize(tree->t_type), (long long)v->t_val);
    else asmPrintf("\tinit\t%u\t?\n", (unsigned)typeSize(tree->t_type));
  }
}
void emitEepromData(Symbol *object) {}
int (*cgt_genTreeHook)(Node *tree, uint32_t goal, Bitset *regs);
/* Every statement is selected, using no register, unless a test says otherwise. */
int genTree(Node *tree, uint32_t goal, Bitset *regs) {
  if (cgt_genTreeHook != nullptr) return cgt_genTreeHook(tree, goal, regs);
  return 1;
}

/* Emitting a statement writes nothing; its calls carry the bank state
** into their callees and back as a real selector's would. */
static Node *cgt_noteCalls(void *ctx, Node *n, int cond, int generated, int valueUsed) {
  (void)ctx, (void)cond, (void)generated, (void)valueUsed;
  if (n->t_op == O_CALL || n->t_op == O_CALLZAP) {
    bankState_noteCall(n);
    bankState_afterCall(n);
  }
  return n;
}
void (*cgt_emitHook)(Node *statement);
void cgen_emitTreeText(Node *statement) {
  if (cgt_emitHook != nullptr) cgt_emitHook(statement);
  /* A switch goes to the switch strategies, as code selection hands it. */
  if (statement->t_op == O_SWITCH) switchLower(statement);
  treeWalk(WALK_PRE, nullptr, statement, cgt_noteCalls, 0, 0, 1);
}
void emitFunctionEntry(Symbol *function) { (void)function; }
void emitFunctionExit(Symbol *function) { (void)function; }
void code_bankReset(void) {}
void code_forgetBank(Node *tree) { (void)tree, bankState_forget(~(uint64_t)0); }

Bitset *regSet(uint32_t number) { return nullptr; }
Bitset *regSetIntern(Bitset *set) { return set; }
const char *regText(uint64_t number) {
  return number >= 1 && number <= 8 ? stringcache_printf("r%u", (unsigned)number) : stringcache_printf("%lX", (unsigned long)number);
}
/* A register list of r1-r8 names; other words name nothing. */
Bitset *parseRegList(const char *text) {
  Bitset *set = bitset_new();
  for (const char *p = text; *p != 0;) {
    size_t n = strcspn(p, ", \t\n]");
    if (n == 2 && p[0] == 'r' && p[1] >= '1' && p[1] <= '8') bitset_add(&set, (uint64_t)(p[1] - '0'));
    p += n;
    if (*p != 0) p++;
  }
  return set;
}
uint32_t regVarsHookNone(Symbol *variable, Bitset *allowed) { return 0; }

uint32_t mach_codePtrSize(void) { return 2; }
uint32_t mach_ptrDefaultSize(void) { return gPointsToDone ? 2 : 3; }

/* Pointer sizes: the default without targets; one byte when every target
** is an object at an absolute address below 0x100, else two. */
uint32_t pointSize(PointNode *node) {
  if (node == nullptr || node->p_targets == nullptr || ptrset_isEmpty(node->p_targets)) return mach_ptrDefaultSize();
  Vector *v = ptrset_vector(node->p_targets);
  uint32_t size = 1;
  for (uint32_t i = 0; i < vec_size(v); i++) {
    Symbol *s = ((PointNode *)vec_elementAt(v, i))->p_sym;
    if (s == nullptr || !(s->s_flags & ABSADDR) || s->s_addr >= 0x100) size = 2;
  }
  vec_destroy(v);
  return size;
}

/* Class rules: every class of data memory (space 1) is a data class, the
** "BANK" and "RAM" classes are plain RAM with bit spaces, "COMRAM" is
** near, "BIGRAM" big RAM, and "SFR" classes are rejected. */
int spaceClassIsData(MemoryClass *cls) { return cls->space && cls->space->number == 1; }
int spaceClassIsPlainRam(MemoryClass *cls) {
  return strncmp(cls->name, "BANK", 4) == 0 || strncmp(cls->name, "RAM", 3) == 0;
}
/* Every space takes every object its qualifiers allow. */
int spaceAcceptsObject(VarSpace *space, Symbol *symbol) { return (void)space, (void)symbol, 1; }
int setupSpaceClasses(VarSpace *space, MemoryClass *cls) {
  if (strncmp(cls->name, "SFR", 3) == 0) return 0;
  if (strcmp(cls->name, "COMRAM") == 0) {
    space->v_quals = 8;
    space->v_bank = -1;
  }
  if (strncmp(cls->name, "BIGRAM", 6) == 0) {
    space->v_flags |= VS_BIGRAM;
    space->v_bank = -2;
  }
  return 1;
}

/* Declaration completion: const globals and statics go to program memory,
** absolute objects are tracked (0x10). */
void targetFinishDecl(Symbol *symbol) {
  if ((typeQuals(symbol->s_type) & target.qualConst) && symbol->s_storage >= GLOBVAR) symbol->s_space = gSpace.code;
  if (symbol->s_flags & ABSADDR) symbol->s_track |= 0x10;
}

/* No section rules of its own.  The banked spaces are the auto spaces,
** taken when first asked for in a run (a new list of all spaces is a new
** run: the tests start one per case). */
int sym_spaceAllowed(VarSpace *space, Symbol *symbol) { return 1; }
static struct {
  Vector *spaces;
  Vector *run;  /* gSpace.all when the list was made */
} cgtBanked;
Vector *bankSpacesAll(void) {
  if (cgtBanked.spaces == nullptr || cgtBanked.run != gSpace.all) {
    vec_destroy(cgtBanked.spaces);
    cgtBanked.spaces = gSpace.autos ? vec_copy(gSpace.autos) : vec_new();
    cgtBanked.run = gSpace.all;
  }
  return cgtBanked.spaces;
}
int bankSpacesAdd(VarSpace *after, VarSpace *space) {
  Vector *v = bankSpacesAll();
  uint32_t i = vec_indexOf(v, after);
  if (i < vec_size(v)) vec_insert(v, space, i + 1);
  else vec_add(v, space);
  return 0;
}
void bankSpacesRemove(VarSpace *space) { vec_remove(bankSpacesAll(), space); }
void code_reserveAbsData(void) {}

/* Types print in the type-string grammar. */
const char *typeText(Type *type) { return typeDumpText(type); }

/* The target of a null pointer: an absolute char object at address 0. */
Symbol *nullTargetSymbol(void) {
  static Symbol *nullSym;
  if (nullSym == nullptr) {
    nullSym = symNewFake();
    nullSym->s_basename = nullSym->s_callname = stringcache_add("_NULL");
    nullSym->s_type = gTypes.tUchar;
    nullSym->s_flags |= ABSADDR;
    nullSym->s_addr = 0;
  }
  return nullSym;
}

int target_libSkipsName(const char *) { return 0; }
void initSpaceTypes(void) { gTypes.tConstUchar = typeNewQual(gTypes.tUchar, target.qualConst); }

/* Floating constants as IEEE single precision, and the 24-bit format as
** its upper three bytes with the mantissa rounded to nearest. */
uint64_t fltConstBits(uint32_t size, int sign, double value) {
  float f = (float)value;
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  uint32_t e = (b >> 23) & 0xFF;
  if (size == 4 && e == 0) return sign && (b >> 31) ? 0x80000000u : 0;
  if ((b & 0x7FFFFF80u) == 0) return 0;
  if (size != 3) return b;
  uint32_t m = b & 0x7FFFFF;
  if (m >= 0x7FFF80) {
    m = 0;
    if (++e == 255) return 0x7FFFFF;
  } else {
    m = (m + 0x80) >> 8;
  }
  return ((b >> 31) << 23) | (e << 15) | m;
}

int longlong_enabled(void) { return (gCg.longlong & 1) != 0; }
uint32_t symSmallSize(Symbol *symbol) {
  uint32_t n = typeSize(symbol->s_type);
  return n <= 3 ? n : 0;
}

void enumSetRange(Type *type, int64_t lo, int64_t hi) {
  int sign = lo < 0;
  type->t_size = (sign ? (lo >= -128 && hi <= 127) : hi <= 255) ? 1 : 2;
  type->t_arith = sign ? 1 : 2;
}

uint32_t mach_int_numLevels(void) { return 2; }
/* Two levels: interrupt functions run at level 2 unless low_priority;
** other functions are level-1 roots.  No kinds are recorded. */
uint32_t int_levelMaskOf(Symbol *symbol) {
  if (!int_isISR(symbol)) return 2;
  return (typeQuals(symbol->s_type) & 0x2000) ? 2 : 4;
}
void int_noteISR(Symbol *symbol, uint32_t level) { (void)symbol, (void)level; }

/* A first parameter of one byte that is no pointer goes in register 1. */
uint32_t param_inWreg(Symbol *fn, uint32_t index, Type *type) {
  (void)fn;
  return index == 0 && typeSize(type) == 1 && !typeIs(type, T_PTR) ? 1 : 0;
}
/* No named sections place rom objects here. */
int vornPlaceRomObject(Symbol *symbol) { return (void)symbol, 0; }
/* Section psects keep the flags the front end gives them. */
void codePsectFlags(void *section) { (void)section; }
/* -1 for a variadic reentrant function whose result fits in 4 bytes. */
int32_t mach_frameBase(Symbol *fn) {
  Type *ft = typeUnqual(fn->s_type);
  if ((fn->s_track & 0x4000) && ft != nullptr && ft->t_item == T_FTN && (ft->t_attr & TA_VARARG) &&
      typeSize(ft->t_base) <= 4)
    return -1;
  return 0;
}

/* Immediate operands: constant-like leaves, the address of a global or
** static that is not const, and such an address plus a constant. */
int treeIsSimpleTarget(Node *node) {
  if (node == nullptr) return 0;
  if (dopetab[node->t_op] & 0x10) return 1;
  if (node->t_op == O_ADDR) {
    const Node *id = node->t_left;
    return id != nullptr && id->t_op == O_ID && id->t_sym != nullptr && id->t_sym->s_storage > 3 &&
           !(typeQuals(id->t_type) & target.qualConst);
  }
  if (node->t_op == O_PLUS)
    return node->t_right != nullptr && node->t_right->t_op == O_CONST && node->t_left != nullptr &&
           node->t_left->t_op == O_ADDR && treeIsSimpleTarget(node->t_left);
  return 0;
}

/* The pseudo-objects constant pointer values designate: NULL and DEFAULT
** with the flag for 0 and all ones, else ROM for const or rom targets that
** are not ram, else RAM; absolute arrays made once. */
Symbol *pointTargetSymbol(Type *pointee, Type *pointer, int64_t value, int nullOrDefault) {
  static Symbol *pseudo[3];
  (void)pointer;
  if (nullOrDefault && value == 0) return nullTargetSymbol();
  int which = 2;
  if (nullOrDefault && value == -1) which = 0;
  else if ((typeQuals(pointee) & (0x200000 | 0x400000)) && !(typeQuals(pointee) & 0x800000)) which = 1;
  static const char *const names[3] = {"DEFAULT", "ROM", "RAM"};
  if (pseudo[which] == nullptr) pseudo[which] = symNewAbsArray(names[which], 0, 1, which == 0 ? ~0ull : 0);
  return pseudo[which];
}

/* ---- Predicates of the tree optimiser ---- */

static Node *tt_belowConv(Node *t) {
  while (t != nullptr && t->t_op == O_CONV && t->t_left != nullptr && nodeSize(t) == nodeSize(t->t_left)) t = t->t_left;
  return t;
}

/* Operand ranks: 12 an identifier, 0 another leaf, 1 an immediate, else the
** operator's arity bits. */
uint32_t treeOperandClass(Node *node) {
  Node *t = tt_belowConv(node);
  if (t == nullptr) return 0;
  if (t->t_op == O_ID) return 12;
  if (op_arity(t->t_op) == NULLARY) return 0;
  if (treeIsSimpleTarget(t)) return 1;
  return (uint32_t)(dopetab[t->t_op] & 0xF);
}

int node_isNotWideFloat(Node *node) { return typeArith(node->t_type) != 3 || nodeSize(node) < 4; }

static int tt_floatOrEnds(Node *t) {
  for (; t != nullptr; t = t->t_left) {
    if (typeArith(t->t_type) == 3) return 1;
    if (t->t_op != O_CONV) break;
  }
  if (t == nullptr) return 1;
  switch (t->t_op) {
  case O_MUL: case O_MOD: case O_DIV: case O_CALL: case O_CALLRESULT: case O_ID: return 1;
  default: return 0;
  }
}

int tree_targetRewriteOk(Node *node) {
  Node *r = node->t_op == O_ASSIGN ? node->t_right : node;
  if (r == nullptr) return 0;
  if (node->t_op == O_ASSIGN &&
      (nodeSize(node) <= 1 || typeArith(node->t_type) == 3 || typeArith(tt_belowConv(node->t_left)->t_type) == 3 ||
       tt_belowConv(node->t_left)->t_op == O_ID))
    return 0;
  switch (r->t_op) {
  case O_MOD: case O_MUL: case O_DIV: return 0;
  case O_SHL: case O_SHR:
    if (nodeSize(r) == 1) return r->t_right != nullptr && r->t_right->t_op == O_CONST && r->t_right->t_val == 1;
    break;
  case O_PLUS: case O_MINUS:
    if (nodeSize(r) == 4 && typeArith(r->t_type) != 3) return 1;
    break;
  default: break;
  }
  if (nodeSize(r) == 1 || typeArith(r->t_type) == 3) return 0;
  return !tt_floatOrEnds(r->t_left);
}

/* Statement lowering: no register work here, increments of floating and
** boolean values are saved through temporaries, no return-area padding. */
Node *regAllocTree(Vector *list, Node *node) {
  (void)list;
  return node;
}
int tree_isFloatOrBool(Node *node) { return typeArith(node->t_type) == 3 || isBoolType(node->t_type); }
uint32_t call_retAreaPad(Node *call) {
  (void)call;
  return 0;
}

int predHookTrue(Node *node) {
  (void)node;
  return 1;
}

int tree_absAddrOk(Node *constant) {
  PointNode *p = constant->t_point;
  if (p == nullptr) return 1;
  if (!ptr_hasBankFlag(p, 0) && !ptr_hasFlag(p, 1)) return 1;
  return !ptr_hasFlag(p, 2) && !ptr_hasFlag(p, 11);
}

void sym_absAddrComplete(Symbol *symbol, Node *constant) {
  if (constant->t_point != nullptr && ptr_hasFlag(constant->t_point, 2))
    symbol->s_type = typeAddQual(symbol->s_type, 0x200000);
}

void sym_noteSpecialUse(Symbol *symbol) { (void)symbol; }

Type *sym_indexType(Symbol *symbol) {
  (void)symbol;
  return nullptr;
}

/* ---- Services of the whole-program pass ---- */

/* No vector table to fill, no ROM/RAM qualifiers to check, no frame extras
** beyond the front end's; a value needs several registers when it is wider
** than one byte; trees select as they are. */
void ivt_assignHandlers(void) {}
void ptr_checkRomRam(PointNode *node) { (void)node; }
void func_frameExtras(Symbol *function) { (void)function; }
int typeNeedsMultiReg(Type *type, Symbol *function) { return (void)function, typeSize(type) > 1; }
/* No rewrite rows, unless a test gives one. */
Node *(*cgt_rewriteHook)(Node *tree);
Node *lowerAndRewrite(Node *tree) { return cgt_rewriteHook != nullptr ? cgt_rewriteHook(tree) : tree; }

/* Data output writes marker lines only. */
void emitObjectPsect(Symbol *object, PsectDesc *psect, uint64_t flags) {
  (void)object, (void)flags;
  asmPrintf("\tpsect\t%s\n", psect != nullptr && psect->pd_name != nullptr ? psect->pd_name : "?");
}
void asmEnsurePsect(void) {}
void emitObjectLabel(Symbol *object) { asmPrintf("%s:\n", symName(object)); }
void emitAbsObject(Symbol *object) { asmPrintf("\tds\t%u\t; %s\n", (unsigned)typeSize(object->s_type), symName(object)); }
void emitStringBytes(const unsigned char *bytes, uint32_t length) {
  asmPrintf("\tdb\t");
  for (uint32_t i = 0; i < length; i++) asmPrintf("%s%u", i ? "," : "", (unsigned)bytes[i]);
  asmPrintf("\n");
}
void emitDataPsect(uint32_t index, const char *text, uint32_t size, uint64_t quals) {
  (void)quals;
  asmPrintf("F%u:\t; %s (%u bytes)\n", (unsigned)index, text, (unsigned)size);
}
void emitStartup(void) { asmPrintf("; test target: start-up\n"); }
void ivt_emitBaseInit(void) {}
uint32_t mach_numBanks(void) { return gCg.chip != nullptr ? 1u << gCg.chip->c_chip.bsrbits : 1; }
void bank_forgetAll(void) {}
/* Delays: no errata NOP, a bank selection before the counters. */
int mach_delayNeedsErrataNop(void) { return 0; }
int mach_emitDelayErrataNop(void) { return 0; }
uint32_t mach_bankSelectCost(void) { return 1; }
/* Two operands compare over their common size. */
uint32_t ptrCompareSize(Node *node) {
  uint32_t a = nodeSize(node->t_left), b = nodeSize(node->t_right);
  return a == b ? a : 0;
}
void emitEndOfInit(void) { asmPrintf("; test target: end of start-up\n"); }
void emitVornInitSections(Vector *spaces) { (void)spaces; }
void emitVornSectionList(Vector *spaces) { (void)spaces; }
void emitSpace(uint32_t bytes) { asmPrintf("\tds\t%u\n", (unsigned)bytes); }
void emitAbsConstSym(Symbol *object) { (void)object; }
void emitVornExternRefs(void) {}
/* No named sections: every object is of the same section. */
int cmpVornSectionSyms(const Symbol *a, const Symbol *b) { return (void)a, (void)b, 0; }
PsectDesc *vornAbsSectionPsect(int role) { return (void)role, nullptr; }
/* Banks of 256 bytes, no common bank. */
int32_t bank_ofRange(uint64_t address, uint32_t size) {
  uint64_t last = address + (size ? size : 1) - 1;
  return (address >> 8) != (last >> 8) ? -2 : (int32_t)(address >> 8);
}

/* Function output: one code psect (entry and exit code, as the statements,
** write nothing: see cgen_emitTreeText above), returns in memory. */
PsectDesc *target_codePsect(void) {
  static PsectDesc text = {"text%u", 2, "class=CODE,space=0,reloc=2", 0, nullptr, 0, nullptr};
  return &text;
}
int isr_useFastReturn(Symbol *function) { return (void)function, 0; }
int sym_ptrToByteNonReent(Symbol *function) { return (void)function, 0; }
/* No frame-pointer register; a pointer's kind id is its size. */
uint64_t mach_framePtrAddr(void) { return 0; }
uint32_t pointPtrId(PointNode *node) { return pointSize(node); }

/* A pattern table of seven slots: (2, 3) at its home slot 6, (4, 5) whose
** home slot 6 is taken, wrapped to slot 0; row states from 10, row 1 for
** operator 3 only, row 2 for any operator (its word is in the goal range). */
static const PatternRow tt_rows[3] = {{}, {.pr_goal = 3}, {.pr_goal = 6}};
static const PairSlot tt_slots[7] = {{4, 5, -1}, {}, {}, {}, {}, {}, {2, 3, 11}};
static const RuleTable tt_rules = {tt_rows, 3, tt_slots, 7, nullptr, 0, 5, 9, 5, 6, 10, 0, nullptr, 0};
const RuleTable *target_ruleTable(void) { return &tt_rules; }

/* One strategy, "simple_byte": one-byte values, the "simple" kind; n cases
** cost 3n + 1 instructions and (3n + 1) / 2 + 1 cycles, all 256 values 766
** and 384.  It writes no code here. */
static int tt_simpleCost(SwitchDesc *d) {
  uint32_t n = vec_size(d->sw_cases);
  d->sw_instr = n == 256 ? 766 : 3 * n + 1;
  d->sw_cycles = n == 256 ? 384 : (3 * n + 1) / 2 + 1;
  return 1;
}
static void tt_simpleEmit(SwitchDesc *d) { (void)d; }
static const SwitchStrategy tt_simpleByte = {"simple_byte", 1, 1u << SWT_SIMPLE, 0, 0, tt_simpleCost, tt_simpleEmit, 1, 1};
void target_registerSwitchStrategies(void) { switch_register(&tt_simpleByte); }

/* ---- Whole-program pass and data output ---- */

/* As cgnyx18 answers. */
int btemp_checkUse(const Symbol *variable) { return wpa_optimMayDrop(variable); }
int btemp_filter(Symbol *object) { return (void)object, 1; }
void emitConstObjectLabel(Symbol *object) { (void)object; }
int target_cmpInitData(const void *a, const void *b) { return cmpObjectsBySpace(a, b); }
PsectDesc *target_stringsPsect(void) { return gSpace.code != nullptr ? gSpace.code->v_data : nullptr; }
