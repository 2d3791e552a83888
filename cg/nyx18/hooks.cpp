/*
** hooks: NYX18 answers of the tree passes.
*/
#include "hooks.h"

#include "chip.h"
#include "alloc.h"
#include "hash.h"
#include "main.h"
#include "optimwp.h"
#include "pred.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"

// Answers the questions that the shared tree passes put to the target: whether a node may be
// rewritten, how a > or <= is turned round, which parameter travels in W, and what counts as data
// in RAM. The answers come from node types, symbol flags and the chip record in gCg, and of the
// functions here only tree_swapCompare writes to the node it is given. The whole-program and data
// output answers at the end hand over to shared routines or give a fixed result.
static uint64_t constFar(void) { return target.qualConst | Q_FAR; }

static int isFloatNode(const Node *n) { return n != nullptr && typeArith(n->t_type) == 3; }

static int refusesRewrite(const Node *n) {
  switch (n->t_op) {
  case O_MUL: case O_MOD: case O_DIV: case O_CALL: case O_ID: case O_CALLRESULT: return 1;
  default: return 0;
  }
}

/* No index type of its own for pointer arithmetic: the rules that ask
** do nothing. */
Type *sym_indexType(Symbol *symbol) {
  (void)symbol;
  return nullptr;
}

int tree_targetRewriteOk(Node *node) {
  if (node == nullptr) return 0;
  switch (node->t_op) {
  case O_MOD: case O_MUL: case O_DIV: return 0;
  case O_SHL: case O_SHR:
    // A shift of one byte is settled here, ahead of the refusal of every other one-byte node
    // below: it passes for a constant count of 1 and for no other count.
    if (nodeSize(node) == 1)
      return node->t_right != nullptr && node->t_right->t_op == O_CONST && node->t_right->t_val == 1;
    break;
  case O_PLUS: case O_MINUS:
    if (nodeSize(node) == 4 && !isFloatNode(node)) return 1;
    break;
  default: break;
  }
  if (nodeSize(node) == 1 || isFloatNode(node)) return 0;
  // Conversions are peeled off the left operand, so the answer for CONV(CONV(x)) rests on x. A
  // floating value at any level refuses, and so does a missing operand.
  Node *t = node->t_left;
  for (; t != nullptr && t->t_op == O_CONV; t = t->t_left)
    if (isFloatNode(t)) return 0;
  return t != nullptr && !isFloatNode(t) && !refusesRewrite(t);
}

Node *tree_swapCompare(Node *node) {
  if (node == nullptr || (node->t_op != O_GT && node->t_op != O_LE)) return node;
  Node *l = node->t_left;
  // a > b becomes b < a, and a <= b becomes b >= a. cond_turnCompare calls this only when the
  // right operand is no constant, since the exchange would put a constant on the left.
  node->t_left = node->t_right;
  node->t_right = l;
  node->t_op = node->t_op == O_GT ? O_LT : O_GE;
  return node;
}

int treeIsSimpleTarget(Node *node) {
  if (node == nullptr) return 0;
  if (dopetab[node->t_op] & 0x10) return 1;
  if (node->t_op == O_STRREF) return 0;
  if (node->t_op == O_ADDR) {
    const Node *id = node->t_left;
    return id != nullptr && id->t_op == O_ID && id->t_sym != nullptr && id->t_sym->s_storage > 3 &&
           !(typeQuals(id->t_type) & target.qualConst);
  }
  // The constant may be nested on the left: (x + 3) + 2 passes whenever x does.
  if (node->t_op == O_PLUS)
    return node->t_right != nullptr && node->t_right->t_op == O_CONST && treeIsSimpleTarget(node->t_left);
  return 0;
}

int tree_targetNoHook(Node *node) {
  (void)node;
  return 0;
}

int tree_isFloatOrBool(Node *node) {
  Node *l = node != nullptr ? node->t_left : nullptr;
  return l != nullptr && (typeArith(l->t_type) == 3 || isBoolType(l->t_type));
}

/* A function the -B option names is called from assembly, which passes
** every parameter in memory. */
uint32_t param_inWreg(Symbol *fn, uint32_t index, Type *type) {
  if (fn != nullptr && (fn->s_track & ST_REENTRANT)) return 0;
  if (fn != nullptr && fn->s_basename != nullptr && gCg.asmCalled != nullptr && hash_haskey(gCg.asmCalled, fn->s_basename))
    return 0;
  return index == 0 && typeSize(type) == 1 && !typeIs(type, T_PTR) ? 1 : 0;
}

int sym_ptrToByteNonReent(Symbol *sym) {
  if (sym == nullptr || (sym->s_track & ST_REENTRANT)) return 0;
  return sym->s_retsym != nullptr && sym->s_retsym->s_type != nullptr && typeSize(sym->s_retsym->s_type) == 1;
}

int inAnyCommon(uint64_t address) {
  return gCg.chip != nullptr && (chip_inCommon(gCg.chip, (uint32_t)address) || chip_inSfrCommon(gCg.chip, (uint32_t)address));
}

uint32_t ptrCompareSize(Node *node) {
  uint32_t a = nodeSize(node->t_left), b = nodeSize(node->t_right);
  if (a == b) return a;
  // With sizes 2 and 1 the comparison is done at 1, but only if the wider operand can be nothing
  // but null; otherwise the answer is 0.
  if (a > b && nyx18_ptrOnlyNull(node->t_left)) return b;
  if (b > a && nyx18_ptrOnlyNull(node->t_right)) return a;
  return 0;
}

int isRamDataId(Node *node) {
  Symbol *s = node != nullptr ? node->t_sym : nullptr;
  if (s == nullptr) return 0;
  // Tested before the qualifiers, so that a const parameter or automatic still counts as data in
  // RAM.
  if (s->s_storage == PARVAR || s->s_storage == AUTOVAR || (s->s_flags & SF_FRAMEBLOCK)) return 1;
  if (typeQuals(s->s_type) & constFar()) return 0;
  return !typeIs(s->s_type, T_FTN);
}

/* ---- Whole-program pass and data output ---- */

/* An unreferenced variable goes by the shared optimisation rule; every
** object that is not cleared is reserved, and the initialised data are in
** the order of the other lists.  Strings go under the constant psect. */
int btemp_checkUse(const Symbol *variable) { return wpa_optimMayDrop(variable); }
int btemp_filter(Symbol *object) { return (void)object, 1; }
void emitConstObjectLabel(Symbol *object) { (void)object; }
int target_cmpInitData(const void *a, const void *b) { return cmpObjectsBySpace(a, b); }
PsectDesc *target_stringsPsect(void) { return gSpace.code != nullptr ? gSpace.code->v_data : nullptr; }
