/*
** code: NYX18 template texts, enumeration ranges and stack offsets.
*/
#include "code.h"

#include <cstring>

#include "alert.h"
#include "banking.h"
#include "cgen.h"
#include "cmode.h"
#include "frame.h"
#include "lex.h"
#include "pred.h"
#include "reg.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

// Supplies the target-specific texts and numbers that template matching and expansion ask for.
// Apart from the diagnostics, the errata word and the type updates of constSetRange, the functions
// work out an answer and hand it back. The size letter sits in one static buffer that the next
// call overwrites, so it must be used or copied first. Stack questions turn on ST_REENTRANT of
// gLex.curFunc: a reentrant function gets a frame offset, any other function an auto block name.
// checkStackOffset then tests an offset against the signed-byte range. The bank hooks drop
// remembered bank state.
const char *tmplTypeCode(uint32_t size, Node *node) {
  (void)node;
  static char code[2];
  switch (size) {
  case 0: code[0] = 'v'; break;
  case 1: code[0] = 'b'; break;
  case 2: code[0] = 'w'; break;
  case 3: code[0] = 't'; break;
  case 4: code[0] = 'l'; break;
  case 8: code[0] = 'o'; break;
  default:
    alert_msg(685);
    code[0] = 0;
    break;
  }
  return code;
}

/* Fragments by template position 1 to 5 of the operators whose text
** depends on the position; other positions take the last entry. */
static const char *byPosition(uint32_t k, const char *const texts[6]) {
  return k >= 1 && k <= 5 ? texts[k - 1] : texts[5];
}

const char *tmplOpText(uint32_t op, Node *node, uint32_t k) {
  static const char *const plus[6] = {"c", "addwfc", "addwfc", "in", "dec", "inc"};
  static const char *const minus[6] = {"s", "subwfb", "subfwb", "dc", "inc", "dec"};
  // Positions 2 and 3 take whole-byte instructions; for the bitwise operators other positions give
  // null, or a single-bit instruction at position 1.
  int mid = k == 2 || k == 3;
  switch (op) {
  case O_NE: case O_LT: return "c";
  case O_AND: case O_ASAND: return mid ? "andwf" : nullptr;
  case O_PLUS: case O_ASPLUS: return byPosition(k, plus);
  case O_INCR: return k == 4 ? "in" : mid ? "addwfc" : k == 5 ? "dec" : "add";
  case O_MINUS: case O_ASMINUS: return byPosition(k, minus);
  case O_DECR: return k == 4 ? "dc" : k == 2 ? "subwfb" : k == 5 ? "inc" : "sub";
  case O_EQ: case O_GE: return "s";
  case O_SHR: case O_ASSHR:
    // Only a two-operand shift whose left operand is unsigned (arithmetic class 2) takes "c"; a
    // null node or one of another shape falls back to "s".
    return node != nullptr && op_arity(node->t_op) == BINARY && node->t_left != nullptr &&
                   typeArith(node->t_left->t_type) == 2
               ? "c"
               : "s";
  // The bit instructions change their operand in place, so only the assigning forms offer one at
  // position 1; plain O_XOR and O_OR give null there.
  case O_ASXOR: return k == 1 ? "btg" : mid ? "xorwf" : nullptr;
  case O_ASOR: return k == 1 ? "bsf" : mid ? "iorwf" : nullptr;
  case O_XOR: return mid ? "xorwf" : nullptr;
  case O_OR: return mid ? "iorwf" : nullptr;
  default: return nullptr;
  }
}

const char *byteSelectorText(Node *node, uint32_t index, uint32_t size) {
  (void)node;
  static const char *const wide[4] = {"low(", "high(", "low highword(", "high highword("};
  switch (size) {
  case 1: return "(";
  case 2: return index == 1 ? "high(" : "low(";
  // Bytes count from the least significant, so index 2 of a 4-byte value gives "low highword(";
  // the index test guards the table's four entries.
  case 3: case 4: return index < 4 ? wide[index] : "";
  default: return "";
  }
}

/* Register numbers of the NYX18 model (regs.def). */
enum { R_WREG = 1, R_FSR0 = 57, R_FSR1 = 58, R_FSR1B = 59, R_FSR2 = 60 };

const char *tmplRegText(uint32_t reg) {
  switch (reg) {
  case R_WREG: return "wreg";
  case R_FSR0: return "";
  case R_FSR1: case R_FSR1B: return "1";
  case R_FSR2: return "2";
  default: return regText(reg);
  }
}

const char *tmplAutoBlock(void) {
  Symbol *f = gLex.curFunc;
  if (f == nullptr || (f->s_track & ST_REENTRANT)) return nullptr;
  Symbol *block = symAutoBlock(f);
  return block != nullptr ? block->s_basename : nullptr;
}

void reportBadPushreg(void) { alert_msg(687, "?"); }
void reportBadPushregPair(void) { alert_msg(688, "?"); }

void constSetRange(Type *type, int64_t low, int64_t high) {
  uint32_t width;
  if (low < 0) {
    type->t_arith = 1;
    // Both ends must fit the signed width: -1..200 needs 2 bytes because 200 exceeds 127, while
    // 0..200 is unsigned and fits in 1.
    width = low >= -128 && high < 128 ? 1 : low >= -32768 && high < 32768 ? 2 : 3;
  } else {
    type->t_arith = 2;
    width = high < 256 ? 1 : high < 0x10000 ? 2 : 3;
  }
  if (width > 2) {
    alert_msg(700, (long long)low, (long long)high);
    // A wider range is reported, then cut to 2 bytes, so the type still gets a usable size.
    width = 2;
  }
  type->t_size = width;
}

uint32_t constMaskByteIndex(Node *node) {
  if (node == nullptr || node->t_op != O_CONST) return 0;
  uint32_t size = nodeSize(node);
  // Shifting a 64-bit value by 64 is undefined, so sizes of 8 and up, and 0, take the full mask.
  uint64_t mask = size == 0 || size >= 8 ? ~0ull : (1ull << (8 * size)) - 1;
  uint64_t v = (uint64_t)node->t_val & mask;
  // A mask with one clear bit is tried through its complement: 0xFEFF in 2 bytes becomes 0x0100,
  // bit 9 counted from 1, hence byte 1. A result of 0 means either byte 0 or no such mask.
  if (__builtin_popcountll(v) != 1) v = ~v & mask;
  if (__builtin_popcountll(v) != 1) return 0;
  uint32_t bit = (uint32_t)__builtin_ctzll(v) + 1;  /* numbered from 1 */
  return (bit - 1) / 8;
}

int32_t func_stackFrameOffset(Node *node) {
  Symbol *f = gLex.curFunc;
  (void)node;
  if (f == nullptr || !(f->s_track & ST_REENTRANT)) return 0;
  /* The bytes pushed so far in the statement (arguments on their way to a
  ** call) have moved FSR1 too. */
  return -(int32_t)(f->s_autosize + f->s_tempsize + gIncStack + gExpand.pushOffset);
}

int32_t checkStackOffset(int64_t offset, int fatal) {
  // The bias maps -128 to 0 and 127 to 255, so the 0 returned after a range report is also the
  // answer for -128.
  if (offset >= -128 && offset <= 127) return (int32_t)(offset + 128);
  Symbol *f = gLex.curFunc;
  const char *name = f != nullptr && f->s_basename != nullptr ? f->s_basename : "";
  int limit = offset < 0 ? 128 : 127;
  if (fatal) alert_fatal(1465, name, (long long)(offset < 0 ? -offset : offset), limit);
  alert_msgOnce(1488, name, limit);
  return 0;
}

/* ---- Bank boundaries ---- */

void bank_forgetAll(void) {
  bankState_forget(63);
  bank_reset();
}
void code_forgetBank(Node *tree) {
  (void)tree;
  // Passes all 64 mask bits, where bank_forgetAll passes only the low six.
  bankState_forget(~(uint64_t)0);
  bank_reset();
}
void code_bankReset(void) { bank_reset(); }

/* A reentrant function addresses its locals through the frame; otherwise
** a selection costs one unless the locals lie in the common bank. */
uint32_t mach_bankSelectCost(void) {
  Symbol *f = gLex.curFunc;
  if (f != nullptr && (f->s_track & ST_REENTRANT)) return 0;
  return gLocalBank == BANK_ACCESS ? 0 : 1;
}

/* ---- The errata NOP after a delay loop ---- */

int mach_delayNeedsErrataNop(void) { return (gNyx18Pred.errata & ERRATA_NOPWORD) != 0; }
int mach_emitDelayErrataNop(void) {
  if (!mach_delayNeedsErrataNop()) return 0;
  asmPrintf("\tdw\t0FFFFh; errata NOP\n");
  return 1;
}

int code_keywordAllowed(const char *keyword) {
  (void)keyword;
  return 1;
}

void code_beginTree(Node *tree) { (void)tree; }

void enumSetRange(Type *type, int64_t lo, int64_t hi) { constSetRange(type, lo, hi); }

int typeNeedsMultiReg(Type *type, Symbol *function) {
  // A 2-byte value therefore counts as multi-register in an ordinary function, or when function is
  // null, but not in a reentrant one.
  uint32_t limit = function != nullptr && (function->s_track & ST_REENTRANT) ? 4 : 1;
  return typeSize(type) > limit;
}

/* In the QCL dialect no floating value is narrow. */
int node_isNotWideFloat(Node *node) {
  // Class 3 is floating; every other type answers 1 whatever its size.
  if (typeArith(node->t_type) != 3) return 1;
  return !cmode_test(64) && nodeSize(node) < 4;
}
