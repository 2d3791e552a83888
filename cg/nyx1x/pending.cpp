/*
** pending: plain answers of the target hooks whose NYX12/NYX14 behaviour
** comes with later work (see pending.h).  The template escapes other than
** those of escapes.cpp print nothing yet.  Each answer does the least that
** keeps the shared passes sound: nothing written, every tree selectable.
*/
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "alloc.h"
#include "chipinfo.h"
#include "bitset.h"
#include "lex.h"
#include "lists.h"
#include "main.h"
#include "code.h"
#include "coderegs.h"
#include "pending.h"
#include "escapes.h"
#include "nyx1x_rules.h"
#include "psects.h"
#include "ptrflags.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

/* ---- Records ---- */

const RuleTable *target_ruleTable(void) { return &nyx1x_ruleTable; }
const ExpandHooks nyx1x_expandHooks = {.autoBlock = nyx1x_autoBlock, .special = nyx1x_special, .floatBits = fltConstBits,
                                       .opStem = nyx1x_opWord, .regOperand = emitRegOperand, .stackOperand = emitStackOperand,
                                       .treeTypeCode = tmplTreeTypeCode, .regName = regNameTable, .kindTypeCode = tmplTypeCode};

/* ---- Set-up and the output frame ---- */

void finishOutput(void) {}
int target_libSkipsName(const char *name) { return (void)name, 0; }

/* ---- Whole-program pass and data output ---- */

/* The initialised data in the order of the other lists. */
int target_cmpInitData(const void *a, const void *b) { return cmpObjectsBySpace(a, b); }

/* ---- Assembly writers ---- */

void emitAbsConstSym(Symbol *object) { (void)object; }
void emitEepromData(Symbol *object) { (void)object; }
void emitStringBytes(const unsigned char *bytes, uint32_t length) { (void)bytes, (void)length; }
void emitDataPsect(uint32_t index, const char *text, uint32_t size, uint64_t quals) {
  (void)index, (void)text, (void)size, (void)quals;
}
void emitStartup(void) {}
void emitEndOfInit(void) {}
/* Banks of 128 bytes. */
int32_t bank_ofRange(uint64_t address, uint32_t size) {
  uint64_t last = address + (size ? size : 1) - 1;
  return (address >> 7) != (last >> 7) ? -2 : (int32_t)(address >> 7);
}

/* ---- Code selection ---- */

void emitFunctionEntry(Symbol *function) { (void)function; }
void emitFunctionExit(Symbol *function) { (void)function; }

/* ---- Registers and banks ---- */

void bank_forgetAll(void) {}
void code_bankReset(void) { bank_reset(); }
void code_forgetBank(Node *tree) { (void)tree; }

/* ---- Pointers and memory spaces ---- */

/* The string table's routine serves 1-byte pointers only. */
uint32_t nyx1x_stringPtrKinds(void) { return NYX1X_SP_ONE; }
int space_notVornNamed(VarSpace *space, Symbol *symbol) { return (void)space, (void)symbol, 1; }
/* No object is placed linearly yet. */
void code_reserveAbsData(void) {}
Vector *code_defaultSpace(void) { return nullptr; }
void codePsectFlags(void *section) { (void)section; }

/* ---- Target predicates of tree building, lowering and simplification ---- */

int treeIsSimpleTarget(Node *node) { return node != nullptr && (dopetab[node->t_op] & 0x10) != 0; }
int node_isNotWideFloat(Node *node) { return typeArith(node->t_type) != 3 || nodeSize(node) < 4; }
int tree_isFloatOrBool(Node *node) { return typeArith(node->t_type) == 3 || isBoolType(node->t_type); }
int tree_absAddrOk(Node *constant) { return (void)constant, 1; }
void sym_absAddrComplete(Symbol *symbol, Node *constant) { (void)symbol, (void)constant; }
Type *sym_indexType(Symbol *symbol) { return (void)symbol, nullptr; }
uint32_t call_retAreaPad(Node *call) { return (void)call, 0; }
const char *typeText(Type *type) { return typeDumpText(type); }
uint32_t symSmallSize(Symbol *symbol) {
  uint32_t n = typeSize(symbol->s_type);
  return n <= 3 ? n : 0;
}
void enumSetRange(Type *type, int64_t lo, int64_t hi) {
  int sign = lo < 0;
  type->t_size = (sign ? (lo >= -128 && hi <= 127) : hi <= 255) ? 1 : 2;
  type->t_arith = sign ? 1 : 2;
}
int32_t mach_frameBase(Symbol *fn) { return (void)fn, 0; }
void targetFinishDecl(Symbol *symbol) { nyx1x_btempDeclare(symbol); }

/* ---- Interrupts ---- */

uint32_t mach_int_numLevels(void) { return 1; }
uint32_t int_levelMaskOf(Symbol *symbol) { return (void)symbol, 2; }
void int_noteISR(Symbol *symbol, uint32_t level) { (void)symbol, (void)level; }
uint64_t mach_framePtrAddr(void) { return 0; }
