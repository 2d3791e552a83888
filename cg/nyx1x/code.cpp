/*
** code: the NYX12/NYX14 set-up, the answer-only hooks, the template texts,
** the profiling calls, the frame extras of the stack walk and the runtime
** features (see code.h).  The hooks that have nothing to do on these cores
** are here too: there is no Vorn dialect with named sections, no vector
** table and no fast interrupt return.
*/
#include "code.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "bitset.h"
#include "cgen.h"
#include "cgutils.h"
#include "config.h"
#include "chipinfo.h"
#include "frame.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "optimfunc.h"
#include "ptrflags.h"
#include "ptrset.h"
#include "reg.h"
#include "regmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"
#include "zeldebug.h"

Nyx1xState gNyx1x = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1};

void nyx1x_codeReset(void) {
  gNyx1x = Nyx1xState{};
  gNyx1x.stackcall = -1;
}

uint32_t nyx1x_arch(void) {
  return gCg.chip != nullptr && gCg.chip->c_arch != nullptr ? gCg.chip->c_arch->bits : 0;
}

static int isEnhanced(void) { return (nyx1x_arch() & NYX1X_ENHANCED) != 0; }

/* The -M bits by architecture code: the family name, NYXREGULAR (the
** cores without the enhanced instructions), NYXMID on mid-range and
** NYX12COM on the baseline cores with the common instruction set. */
uint32_t nyx1x_archModeBits(uint32_t arch) {
  switch (arch) {
  case ARCH_NYX12: return 0x20900;
  case ARCH_NYX12E: return 0x8900;
  case ARCH_NYX12IE: return 0x38900;
  case ARCH_NYX14: return 0x1a00;
  case ARCH_NYX14E: case ARCH_NYX14EX: return 0x600;
  default: return 0;
  }
}

/* ---- Set-up ---- */

/* The number after "FROSTLINE=" as atoi reads it (blanks, a sign, digits
** up to the first other character, none: 0), refused when it does not fit
** an int. */
static int frostlineValue(const char *text, int64_t *value) {
  errno = 0;
  long long v = strtoll(text, nullptr, 10);
  if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
  *value = v;
  return 1;
}

void parseTargetOptions(Vector *words) {
  for (uint32_t i = 0; words != nullptr && i < vec_size(words); i++) {
    const char *word = (const char *)vec_elementAt(words, i);
    int64_t v;
    if (strncmp(word, "FROSTLINE=", 10) == 0 && frostlineValue(word + 10, &v)) {
      gNyx1x.emulator = v;
      gNyx1x.emulatorGiven = 1;
    } else {
      alert_msg(680, word);
    }
  }
}

/* The bank-select mask: every bank number of the device ORed. */
void nyx1x_setupBanks(void) {
  uint32_t banks = gCg.chip != nullptr ? gCg.chip->c_chip.banks : 0, mask = 0;
  for (uint32_t b = 0; b < banks; b++) mask |= b;
  DB_ASSERT(mask <= 0xFF);
  gNyx1x.bsrBits = mask;
}

uint32_t mach_numBanks(void) {
  return gCg.chip != nullptr && gCg.chip->c_chip.banks != 0 ? gCg.chip->c_chip.banks : 1;
}

void emitAsmMacros(void) {
  emitByteMacros();
  gCg.mode |= target.modeAutostatic;
  asmPrintf("clrc\tmacro\n\tbcf\t3,0\n\tendm\n");
  asmPrintf("clrz\tmacro\n\tbcf\t3,2\n\tendm\n");
  asmPrintf("setc\tmacro\n\tbsf\t3,0\n\tendm\n");
  asmPrintf("setz\tmacro\n\tbsf\t3,2\n\tendm\n");
  asmPrintf("skipc\tmacro\n\tbtfss\t3,0\n\tendm\n");
  asmPrintf("skipz\tmacro\n\tbtfss\t3,2\n\tendm\n");
  asmPrintf("skipnc\tmacro\n\tbtfsc\t3,0\n\tendm\n");
  asmPrintf("skipnz\tmacro\n\tbtfsc\t3,2\n\tendm\n");
  uint32_t bits = nyx1x_archModeBits(nyx1x_arch());
  DB_ASSERT(bits != 0);
  gCg.mode |= bits;
  /* The rows of the pattern table require the architecture's bits. */
  gStmt.modeMask = gCg.mode;
  /* The enhanced cores push W on the software stack through FSR1. */
  if (gCg.mode & 0x400) {
    asmPrintf("pushw\tmacro\n\tmovwi fsr1++\n\tendm\n");
    asmPrintf("popw\tmacro\n\tmoviw --fsr1\n\tendm\n");
  }
}

/* ---- Answer hooks ---- */

int mach_isEMidrangeChip(void) { return isEnhanced(); }
int mach_delayNeedsErrataNop(void) { return 0; }
int mach_emitDelayErrataNop(void) { return 0; }

/* In a delay loop: a reentrant function or one whose frame has no fixed
** bank selects nothing; the enhanced cores select with one movlb; the
** others set one status bit per bank-number bit.  A device without a
** RAMBANK range has nothing to select. */
uint32_t mach_bankSelectCost(void) {
  Symbol *f = gLex.curFunc;
  if ((f != nullptr && (f->s_track & ST_REENTRANT)) || gNyx1x.frameBank == -1) return 0;
  if (isEnhanced()) return 1;
  uint32_t ranges = gCg.chip != nullptr ? gCg.chip->c_chip.rambank_count : 0;
  uint32_t bit = 0;
  while (ranges > 1) ranges >>= 1, bit++;
  return bit;
}

void code_beginTree(Node *tree) { (void)tree; }

/* A function returns a byte in W and a value of two bytes in the first
** bytes of its parameter block, where its callers read it after the call.
** The return of a word becomes a plain assignment to the block, so that the
** store rows of every operand serve it.  A reentrant function's block is on
** the software stack, whose rows come later: its return stays as it is. */
Node *regAllocTree(Vector *list, Node *node) {
  (void)list;
  Symbol *f = gLex.curFunc;
  if (node == nullptr || node->t_op != O_FORCE || node->t_left == nullptr || node->t_type == nullptr || f == nullptr ||
      (f->s_track & ST_REENTRANT))
    return node;
  Type *t = typeUnqual(node->t_type);
  if (t == nullptr || typeIs(t, T_STRUCT) || typeIs(t, T_FTN) || typeIs(t, T_ARRAY) || typeSize(t) != 2) return node;
  Symbol *block = symParamBlock(f);
  if (block == nullptr) return node;
  Node *place = idNode(block);
  place->t_type = node->t_type;
  Node *value = node->t_left;
  node->t_left = nullptr;
  freeNode(node);
  Node *r = buildtree(O_ASSIGN, place, value);
  r->t_type = place->t_type;
  return r;
}
/* These cores have no limit on a frame offset. */
void checkStackOffset(int64_t offset) { (void)offset; }

void emitStackAdjust(int32_t n) {
  if (n != 0) asmPrintf("\taddfsr fsr1,%d\n", (int)n);
}

const char *regNameTable(uint32_t reg) {
  if (reg < 1 || reg > NYX1X_REGNAMES) return nullptr;
  for (uint32_t i = 0; i < nyx1x_regModel.nregs; i++)
    if (nyx1x_regModel.regs[i].rd_number == reg) return nyx1x_regModel.regs[i].rd_text;
  return nullptr;
}

const char *regNameText(uint32_t reg) {
  switch (reg) {
  case 78: return isEnhanced() ? "indf0" : "indf";
  case 79: return "indf1";
  case 1:
    DB_ASSERT(isEnhanced());
    return "wreg";
  default: return regNameTable(reg);
  }
}

int32_t func_stackFrameOffset(Symbol *symbol) {
  (void)symbol;
  Symbol *f = gLex.curFunc;
  if (f == nullptr || !(f->s_track & ST_REENTRANT)) return 0;
  return -(int32_t)(f->s_autosize + f->s_tempsize + gExpand.pushOffset);
}

void reportBadPushreg(const Bitset *set) { alert_msg(687, regSetText(set)); }
void reportBadPushregPair(const Bitset *first, const Bitset *second) {
  (void)second;
  alert_msg(687, regSetText(first));
}

static int hasEeprom(const Type *type) { return type != nullptr && (typeQuals(type) & 0x200000) != 0; }

int code_preGenTree(Node *tree) {
  if (tree == nullptr) return 1;
  switch (tree->t_op) {
  case O_ADDR: {
    Node *id = tree->t_left;
    if (id != nullptr && id->t_op == O_ID && id->t_sym != nullptr && hasEeprom(id->t_sym->s_type))
      id->t_flag |= NYX1X_NF_EEPROM;
    break;
  }
  case O_BITFIELD:
    if (hasEeprom(tree->t_type)) tree->t_flag |= NYX1X_NF_EEPROM;
    break;
  case O_INCR: case O_DECR: case O_ASSIGN: case O_ASMOD: case O_ASAND: case O_ASMUL: case O_ASPLUS:
  case O_ASMINUS: case O_ASDIV: case O_ASSHL: case O_ASSHR: case O_ASXOR: case O_ASOR: {
    Node *l = tree->t_left;
    if (l == nullptr) break;
    if (l->t_op == O_STAR) {
      Type *pt = l->t_left != nullptr ? typeUnqual(l->t_left->t_type) : nullptr;
      if (pt != nullptr && pt->t_item == T_PTR && hasEeprom(pt->t_base)) l->t_flag |= NYX1X_NF_EEPROM;
    } else if (l->t_op == O_ID && ((l->t_sym != nullptr && hasEeprom(l->t_sym->s_type)) || hasEeprom(l->t_type))) {
      l->t_flag |= NYX1X_NF_EEPROM;
    }
    break;
  }
  default: break;
  }
  return (tree->t_flag & NYX1X_NF_EEPROM) ? 0 : 1;
}

int sym_inParamBlock(Symbol *symbol) {
  Symbol *f = gLex.curFunc;
  if (f == nullptr || symbol == nullptr) return 0;
  Symbol *block = symParamBlock(f);
  if (block == nullptr) return 0;
  if (symbol == block) return 1;
  /* A parameter of the function lies in its block. */
  return symbol->s_storage == PARVAR && symbol->s_owner == f;
}

int tree_isByteDataPtr(Node *node) {
  if (node == nullptr || nodeSize(node) != 1) return 0;
  Type *t = typeUnqual(node->t_type);
  if (t == nullptr || t->t_item != T_PTR || node->t_point == nullptr) return 0;
  PointNode *p = node->t_point;
  return !ptr_hasFlag(p, 2) && (ptr_hasAnyBank(p) || ptr_hasFlag(p, 12));
}

/* ---- Template texts ---- */

static const char *sizeLetter(uint32_t size, uint32_t kind, int kindMatters) {
  switch (size) {
  case 0: return "v";
  case 1: return kind == 1 || !kindMatters ? "c" : "b";
  case 2: return kind == 1 || !kindMatters ? "i" : "w";
  case 3: return kind == 1 || !kindMatters ? "m" : "t";
  case 4: return "l";
  case 8: return "o";
  default:
    alert_msg(685);
    return "";
  }
}

const char *tmplTypeCode(uint32_t size, uint32_t kind) { return sizeLetter(size, kind, 1); }

const char *nyx1x_autoBlock(void) {
  Symbol *f = gLex.curFunc;
  if (f == nullptr || (f->s_track & ST_REENTRANT)) return nullptr;
  Symbol *block = symAutoBlock(f);
  return block != nullptr ? symName(block) : nullptr;
}

const char *tmplTreeTypeCode(Node *node) {
  if (node != nullptr && node->t_left != nullptr && node->t_right != nullptr && typeIsIntegral(node->t_type) &&
      node->t_left->t_type != nullptr && node->t_right->t_type != nullptr) {
    Type *common = typeIntegralCommon(node->t_left->t_type, node->t_right->t_type);
    if (common != nullptr) {
      if (node->t_op == O_SHR || node->t_op == O_ASSHR) {
        Type *b = typeFindBasic(typeSize(common), typeArith(node->t_type));
        if (b != nullptr) common = b;
      }
      if (common->t_name != nullptr) return common->t_name;
    }
  }
  return sizeLetter(node != nullptr ? nodeSize(node) : 0, 0, 0);
}

/* OPWORD(operator, word): the words of O. */
#define NYX1X_OPWORDS                                                                                  \
  OPWORD(O_NE, "n") OPWORD(O_LT, "n") OPWORD(O_EQ, "") OPWORD(O_GE, "")                            \
  OPWORD(O_MOD, "mod") OPWORD(O_ASMOD, "mod") OPWORD(O_AND, "and") OPWORD(O_ASAND, "and")          \
  OPWORD(O_MUL, "mul") OPWORD(O_ASMUL, "mul") OPWORD(O_DIV, "div") OPWORD(O_ASDIV, "div")          \
  OPWORD(O_PLUS, "add") OPWORD(O_ASPLUS, "add") OPWORD(O_MINUS, "sub") OPWORD(O_ASMINUS, "sub")    \
  OPWORD(O_INCR, "incf") OPWORD(O_DECR, "decf") OPWORD(O_SHL, "l") OPWORD(O_ASSHL, "l")            \
  OPWORD(O_ROTL, "l") OPWORD(O_SHR, "r") OPWORD(O_ASSHR, "r") OPWORD(O_ASRROTATE, "r")             \
  OPWORD(O_XOR, "xor") OPWORD(O_ASXOR, "xor") OPWORD(O_OR, "ior") OPWORD(O_ASOR, "ior")            \
  OPWORD(O_COMPL, "com")

const char *nyx1x_opWord(uint32_t op) {
  switch (op) {
#define OPWORD(o, word) \
  case o: return word;
    NYX1X_OPWORDS
#undef OPWORD
  default: return nullptr;
  }
}

const char *tmplOpText(uint32_t op, Node *node, uint32_t kind) {
  int isUnsigned = node != nullptr && op_arity(node->t_op) == BINARY && node->t_left != nullptr &&
                   typeArith(node->t_left->t_type) == 2;
  switch (op) {
  case O_NE: return kind == 1 ? "n" : "";
  case O_EQ: return kind == 1 ? "" : "n";
  case O_LT: return "";
  case O_GE: return "n";
  case O_AND: return "andwf";
  case O_XOR: return "xorwf";
  case O_OR: return "iorwf";
  case O_PLUS:
    DB_ASSERT(kind != 3 || isEnhanced());
    return kind == 1 ? "n" : kind == 3 ? "addwfc" : "incf";
  case O_MINUS:
    DB_ASSERT(kind != 3 || isEnhanced());
    return kind == 1 ? "" : kind == 3 ? "subwfb" : "decf";
  case O_INCR:
    switch (kind) {
    case 1: return "";
    case 2: return "-";
    case 3: return isEnhanced() ? "addwfc" : "incf";
    case 4: return "addwf";
    case 5: return "n";
    default: return "decf";
    }
  case O_DECR:
    switch (kind) {
    case 1: return "-";
    case 2: return "";
    case 3: return isEnhanced() ? "subwfb" : "decf";
    case 4: return "subwf";
    case 5: return "";
    default: return "incf";
    }
  case O_ASPLUS: return kind == 5 ? "+" : tmplOpText(O_PLUS, node, kind);
  case O_ASMINUS: return kind == 5 ? "-" : tmplOpText(O_MINUS, node, kind);
  case O_ASAND: return kind == 5 ? "&" : "andwf";
  case O_ASXOR: return kind == 5 ? "^" : "xorwf";
  case O_ASOR: return kind == 5 ? "|" : "iorwf";
  case O_ASMUL: return kind == 5 ? "*" : nullptr;
  case O_ASDIV: return kind == 5 ? "/" : nullptr;
  case O_ASMOD: return kind == 5 ? "%" : nullptr;
  case O_ASSHL: return kind == 5 ? "<<" : nullptr;
  case O_SHR: return isUnsigned ? "c" : "s";
  case O_ASSHR:
    if (kind == 5) return ">>";
    if (kind == 6) return isUnsigned ? "l" : "a";
    return isUnsigned ? "c" : "s";
  default: return nullptr;
  }
}

/* ---- Profiling ---- */

void emitProfileCall(Symbol *function, int entry) {
  if (!symCheckLimit(function, entry)) return;
  if (entry) {
    DB_ASSERT(isEnhanced());
    bankState_forget(~(uint64_t)0);
  }
  if (suppress_output) return;
  int16_t line = gSymData.lastLine;
  if (gCg.debugflp) emitFileLine(0, gSymData.lastFile, 0);
  asmPrintf("asmopt push\n");
  asmPrintf("asmopt off\n");
  uint32_t a = gNyx1x.flpLabel, b = a + 1;
  int mainLine = gInt.intlevel == 1;
  /* In main-line code interrupts are held off around the call, and GIE's
  ** old value is kept in ___flp_GIE_temp. */
  if (mainLine) {
    asmPrintf("btfsc\tintcon, 7\n");
    asmPrintf("goto\tflp%u\n", (unsigned)a);
    asmPrintf("bcf\t___flp_GIE_temp, 0\n");
    asmPrintf("goto\tflp%u\n", (unsigned)b);
    asmPrintf("flp%u:\n", (unsigned)a);
    asmPrintf("bcf\tintcon, 7\nbsf\t___flp_GIE_temp, 0\n");
    asmPrintf("flp%u:\n", (unsigned)b);
  }
  const char *what = entry ? "entry" : "exit";
  asmPrintf("global ___flp_send_%s\nfcall ___flp_send_%s\n", what, what);
  if (mainLine) asmPrintf("btfsc\t___flp_GIE_temp, 0\nbsf\tintcon,7\n");
  asmPrintf("asmopt pop\n");
  if (gCg.debugflp) emitFileLine(entry ? line : (int32_t)function->s_endline, gSymData.lastFile, 0);
  gNyx1x.flpLabel += 2;
}

/* ---- Frame extras of the stack walk ---- */

static uint32_t returnObjectSize(Symbol *fn) {
  Type *ft = typeUnqual(fn->s_type);
  if (ft == nullptr || ft->t_item != T_FTN) return 0;
  Type *rt = typeUnqual(ft->t_base);
  return rt != nullptr && rt->t_item == T_STRUCT ? typeSize(rt) : 0;
}

/* The level count is s_hwused and the extra bytes s_incstack2.  The
** functions one pointer may call (s_aliases) share the marks and sizes. */
void func_frameExtras(Symbol *fn) {
  fn->s_hwused = 0;
  fn->s_incstack2 = 0;
  if ((fn->s_track & NYX1X_ST_LEVELSTART) && fn->s_calllevel == 0) fn->s_hwused = 1;
  if (fn->s_flags & SF_MAINEXIT) return;
  uint32_t limit = gCg.chip != nullptr ? gCg.chip->c_chip.stackdepth : 0;
  if (gInt.intlevel > 1 && !int_isISR(fn) && limit > 0) limit--;
  /* A function this deep calls what it calls through the software stack. */
  if (fn->s_calllevel >= limit && (gCg.runtime & NYX1X_RT_STACKCALL)) fn->s_track |= NYX1X_ST_STACKCALL;
  Vector *set = fn->s_aliases != nullptr ? ptrset_vector(fn->s_aliases) : nullptr;
  for (uint32_t i = 0; set != nullptr && i < vec_size(set); i++)
    fn->s_track |= ((Symbol *)vec_elementAt(set, i))->s_track & NYX1X_ST_STACKCALL;
  if (fn->s_track & NYX1X_ST_STACKCALL) fn->s_incstack2 = 1;
  else fn->s_hwused++;
  if (!(fn->s_track & (ST_REENTRANT | 0x20)) && !sym_ptrToByteNonReent(fn)) {
    int64_t w = 0;
    Vector *params = fn->s_paramlist;
    for (uint32_t i = 0; params != nullptr && i < vec_size(params); i++) {
      Symbol *p = (Symbol *)vec_elementAt(params, i);
      w += param_inWreg(fn, i, p->s_type);
    }
    int64_t s = (int64_t)fn->s_autosize + fn->s_parsize + fn->s_tempsize + fn->s_incstack2 - w;
    if (s < 0) s = 0;
    uint32_t big = returnObjectSize(fn);
    if ((uint64_t)s < big) fn->s_incstack2 += big - (uint32_t)s;
  }
  for (uint32_t i = 0; set != nullptr && i < vec_size(set); i++) {
    Symbol *c = (Symbol *)vec_elementAt(set, i);
    c->s_track |= fn->s_track & NYX1X_ST_STACKCALL;
    c->s_incstack2 = fn->s_incstack2;
    c->s_hwused = fn->s_hwused;
  }
  vec_destroy(set);
}

/* ---- Callbacks of the program end ---- */

uint32_t nyx1x_intKeyHash(const void *key) { return (uint32_t)(uintptr_t)key; }
int nyx1x_intKeyCompare(const void *a, const void *b) {
  return (int)((uint32_t)(uintptr_t)a - (uint32_t)(uintptr_t)b);
}

/* More members first, then the later group first. */
int nyx1x_cmpFptrGroups(const void *a, const void *b) {
  const Nyx1xFptrGroup *x = (const Nyx1xFptrGroup *)a, *y = (const Nyx1xFptrGroup *)b;
  if (x->members != y->members) return x->members > y->members ? -1 : 1;
  if (x->serial != y->serial) return x->serial > y->serial ? -1 : 1;
  return x == y ? 0 : (x < y ? -1 : 1);
}

/* ---- Runtime features ---- */

void noteRuntimeFeature(Symbol *symbol) {
  if (symbol == nullptr || symbol->s_basename == nullptr) return;
  const char *n = symbol->s_basename;
  if (!gNyx1x.resetbits &&
      (strcmp(n, "___resetbits") == 0 || strcmp(n, "___powerdown") == 0 || strcmp(n, "___timeout") == 0))
    gNyx1x.resetbits = 1;
  Type *t = typeUnqual(symbol->s_type);
  if (t == nullptr || t->t_item != T_FTN) return;
  int defined = symbol->s_func != nullptr;
  if (strcmp(n, "_eeprom_read") == 0) {
    gNyx1x.eeReadRef = 1;
    if (!gNyx1x.eeReadDef) gNyx1x.eeReadDef = defined;
  } else if (strcmp(n, "_eeprom_write") == 0) {
    gNyx1x.eeWriteRef = 1;
    if (!gNyx1x.eeWriteDef) gNyx1x.eeWriteDef = defined;
  }
}

/* The tree optimiser's look at every identifier. */
void sym_noteSpecialUse(Symbol *symbol) { noteRuntimeFeature(symbol); }

void pfDumpTarget(void) {
  pfPrintf("any_resetbits___ %d", gNyx1x.resetbits ? 1 : 0);
  pfPrintf("any_eeprom_write___ %d", gNyx1x.eeWriteRef && !gNyx1x.eeWriteDef ? 1 : 0);
  pfPrintf("any_eeprom_read___ %d", gNyx1x.eeReadRef && !gNyx1x.eeReadDef ? 1 : 0);
  if (gNyx1x.stackcall >= 0) pfPrintf("any_stackcall___ %d", gNyx1x.stackcall);
}

void readStackcallRecord(IcodeReader *reader) {
  const char *t = lexWord(reader);
  if (t == nullptr) return;
  if (strcmp(t, "stackcall=on") == 0) gNyx1x.stackcall = 1;
  else if (strcmp(t, "stackcall=off") == 0) gNyx1x.stackcall = 0;
}
/* The pragma record's stackcall item, at the place cgnyx18 reads errata. */
void readErrataRecord(IcodeReader *reader) { readStackcallRecord(reader); }

/* ---- Nothing to do on these cores ---- */

int asmHasInline;

void emitVornInitSections(Vector *spaces) { (void)spaces; }
void emitVornSectionList(Vector *spaces) { (void)spaces; }
int cmpVornSectionSyms(const Symbol *a, const Symbol *b) { return (void)a, (void)b, 0; }
void emitVornExternRefs(void) {}
PsectDesc *vornAbsSectionPsect(int role) { return (void)role, nullptr; }
int vornPlaceRomObject(Symbol *symbol) { return (void)symbol, 0; }

void ivt_assignHandlers(void) {}
void ivt_emitBaseInit(void) {}

int isr_useFastReturn(Symbol *function) { return (void)function, 0; }
