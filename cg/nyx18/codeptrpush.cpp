/*
** codeptrpush: a pointer argument pushed for a reentrant callee whose
** parameter is wider than the argument.
**
** The pushed bytes are the parameter's, filled from the argument's pointer
** class exactly as an assignment to a pointer of the parameter's kind
** fills them (emitPtrAssign): a zero, a fixed upper byte of __smallconst
** or __mediumconst, the 0x20 mark of a RAM address, or a mark decided at
** run time from a mixed pointer's value.  A null argument stays null.
** The row has already copied the argument into prodl (and prodh for two
** bytes); this pushes from there through postinc1, counting each byte
** (I+1N) as the other pushes do.
*/
#include "codeptr.h"

#include "cgen.h"
#include "cgseq.h"
#include "trees.h"
#include "types.h"

void emitPtrPush(Node *node, uint32_t match) {
  Node *s = node->t_left;
  while (s != nullptr && s->t_op == O_CONV && s->t_left != nullptr) s = s->t_left;
  if (s == nullptr) return;
  uint32_t n = nodeSize(node), sn = nodeSize(s), c = ptrClassOf(s);
  if (n < 2 || n > 3 || sn < 1 || sn >= n) return;
  seq_expand(node, match, "\tmovff prodl,postinc1\nI+1N\n");
  if (sn == 2) {
    seq_expand(node, match, "\tmovff prodh,postinc1\nI+1N\n");
  } else if (c == PC_SMALLCONST) {
    /* Kept in prodh: byte 2 tests it as the assignment tests byte 1. */
    seq_expand(node, match, "\tmovf prodl,w,c\nbtfss status,2\nmovlw high(__smallconst)\nmovwf prodh,c\n");
    seq_expand(node, match, "\tmovff prodh,postinc1\nI+1N\n");
  } else {
    seq_expand(node, match, "\tclrf postinc1\nI+1N\n");
  }
  if (n != 3) return;
  switch (c) {
  case PC_BANK0: seq_expand(node, match, "\tmovf prodl,w,c\nbtfss status,2\nmovlw 020h\n"); break;
  case PC_SMALLCONST:
    seq_expand(node, match, "\tmovf prodh,w,c\nbtfss status,2\nmovlw low highword(__smallconst)\n");
    break;
  case PC_RAM2: seq_expand(node, match, "\tmovf prodl,w,c\niorwf prodh,w,c\nbtfss status,2\nmovlw 020h\n"); break;
  case PC_ROM2:
    seq_expand(node, match,
              "\tmovf prodl,w,c\niorwf prodh,w,c\nbtfss status,2\nmovlw low highword(__mediumconst)\n");
    break;
  case PC_MIXED2:
    /* Zero stays 0; a byte 1 at or below the top page of RAM is a RAM
    ** address, marked 0x20; program memory below 64K gets 0. */
    seq_expand(node, match, "\tmovf prodl,w,c\niorwf prodh,w,c\nbtfsc status,2\ngoto E18NuNN1\n");
    seq_expand(node, match, "\tmovlw high __ramtop-1\ncpfsgt prodh,c\ngoto E18NuNN11\nmovlw 0\ngoto E18NuNN1\n");
    seq_expand(node, match, "\bE18NuNN11:\n");
    seq_expand(node, match, "\tmovlw 020h\n");
    seq_expand(node, match, "\bE18NuNN1:\n");
    break;
  default: seq_expand(node, match, "\tmovlw 0\n"); break;  /* null, integers, functions: byte 2 is 0 */
  }
  seq_expand(node, match, "\tmovwf postinc1\nI+1N\n");
}
