/*
** coderet: a return statement becomes an assignment to the function's
** parameter block.
*/
#include "coderet.h"

#include "frame.h"
#include "lex.h"
#include "sym.h"
#include "trees.h"
#include "types.h"
#include "vector.h"

/* The register number of W (regs.def). */
enum { RET_WREG = 1 };

// The early exits all come before any node is built or changed, so a caller that gets ret back
// still has it whole.
Node *ret_toPlace(Node *ret) {
  Symbol *fn = gLex.curFunc;
  Node *v = ret->t_left;
  if (fn == nullptr || v == nullptr || ret->t_type == nullptr) return ret;
  Type *t = typeUnqual(ret->t_type);
  if (t == nullptr || typeIs(t, T_STRUCT) || typeIs(t, T_FTN) || typeIs(t, T_ARRAY)) return ret;
  uint32_t size = typeSize(t);
  if (size == 0 || size > 4) return ret;
  Node *place;
  if (size == 1) {
    place = newNode();
    place->t_op = O_REG;
    place->t_val = RET_WREG;
  } else {
    Symbol *p = symParamBlock(fn);
    if (p == nullptr) return ret;
    place = idNode(p);
  }
  // The place takes the declared type with its qualifiers; the unqualified t serves only the tests
  // above.
  place->t_type = ret->t_type;
  // Detached before ret is freed, because the new assignment takes the value over.
  ret->t_left = nullptr;
  freeNode(ret);
  Node *r = buildtree(O_ASSIGN, place, v);
  r->t_type = place->t_type;
  return r;
}

void ret_argsInW(Node *args) {
  if (args == nullptr || args->t_seq == nullptr) return;
  for (uint32_t i = 0; i < vec_size(args->t_seq); i++) {
    Node *e = (Node *)vec_elementAt(args->t_seq, i);
    Node *dest = e != nullptr && e->t_op == O_ASSIGN ? e->t_left : nullptr;
    if (dest == nullptr || dest->t_op != O_ID || dest->t_sym == nullptr || dest->t_sym->s_preg != RET_WREG) continue;
    // Rewritten in place, so the assignment keeps its target node and that node's type; being no
    // longer an O_ID, it is skipped on a second pass.
    dest->t_op = O_REG;
    dest->t_val = RET_WREG;
    dest->t_sym = nullptr;
  }
}
