/*
** codehooks: the NYX12/NYX14 answers of the tree optimiser and of the
** frame layout: which assignments the optimiser may rewrite, and which
** parameters and return values travel in W.  The operand class and the
** plain hooks are shared with the other target (pro/cgtree.cpp).
*/
#include "cgframe.h"
#include "code.h"
#include "coderegs.h"
#include "main.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "vector.h"

enum : uint64_t { Q_EEPROMBIT = 0x200000, ST_ADDRTAKEN = 0x100 };
/* minkvg=all. */
enum : uint32_t { MINKVG_ALL = 2 };

static int isFloat(const Node *n) { return n != nullptr && typeArith(n->t_type) == 3; }
static int eepromType(const Type *t) { return t != nullptr && (typeQuals(t) & Q_EEPROMBIT) != 0; }
static int reentrant(const Symbol *f) { return f != nullptr && (f->s_track & ST_REENTRANT) != 0; }
static int varargs(Symbol *f) { return typeIsVarargFunction(f->s_type); }

/* An assignment whose value is worth computing apart: not into eeprom, and
** not when the right side is a product, quotient, call or plain operand
** the rows take directly. */
int tree_targetRewriteOk(Node *node) {
  if (node == nullptr) return 0;
  Node *l = node->t_left, *r = node->t_right;
  if (l != nullptr && (eepromType(l->t_type) || (l->t_op == O_ID && l->t_sym != nullptr && eepromType(l->t_sym->s_type))))
    return 0;
  if (r == nullptr) return 0;
  switch (r->t_op) {
  case O_MOD: case O_MUL: case O_DIV: return 0;
  case O_PLUS: case O_MINUS:
    if (nodeSize(r) == 4 && !isFloat(r)) return 1;
    break;
  default: break;
  }
  if (nodeSize(r) == 1 || isFloat(r)) return 0;
  Node *t = r;
  for (; t != nullptr && t->t_op == O_CONV; t = t->t_left)
    if (isFloat(t)) return 0;
  if (t == nullptr) return 0;
  switch (t->t_op) {
  case O_MOD: case O_CALL: case O_MUL: case O_DIV: case O_ID: case O_CALLRESULT: return 0;
  default: return 1;
  }
}

/* The first byte-wide parameter travels in W, unless the function is called
** through a pointer or by the stackcall convention, or it is a reentrant
** function whose variadic frame needs W for the count. */
uint32_t param_inWreg(Symbol *fn, uint32_t index, Type *type) {
  if (fn == nullptr || type == nullptr) return 0;
  if (fn->s_track & ((uint64_t)ST_ADDRTAKEN | (uint64_t)NYX1X_ST_STACKCALL)) return 0;
  Symbol *param = fn->s_paramlist != nullptr && index < vec_size(fn->s_paramlist)
                      ? (Symbol *)vec_elementAt(fn->s_paramlist, index) : nullptr;
  if (((typeQuals(type) & Q_MINKVG) || (gCg.minkvg & MINKVG_ALL)) && param != nullptr && param->s_refcount == 0)
    return 0;
  if (typeSize(type) != 1 || index != 0) return 0;
  if (!reentrant(fn)) return 1;
  if (fn->s_flags & SF_DECLONLY) return 0;
  return func_bigReturnSize(fn) != 0 || !varargs(fn) ? 1 : 0;
}

/* A one-byte return value travels in W. */
int sym_ptrToByteNonReent(Symbol *sym) {
  if (sym == nullptr || (gCg.mode & NYX1X_MODE_NYX12) || (sym->s_track & NYX1X_ST_STACKCALL)) return 0;
  Symbol *r = sym->s_retsym;
  if (r == nullptr || r->s_type == nullptr || typeSize(r->s_type) != 1) return 0;
  Symbol *f = symIsFunction(sym) ? sym : symOwnerFunction(sym);
  return f == nullptr || !reentrant(f) || func_bigReturnSize(f) != 0 || !varargs(f);
}
