/*
** codeswitch: the "simple_byte" dispatch of a switch on one byte.
*/
#include "codeswitch.h"

#include <cstdio>

#include "cgen.h"
#include "chip.h"
#include "chipinfo.h"
#include "interrupts.h"
#include "main.h"
#include "target.h"
#include "trees.h"
#include "sym.h"
#include "treesswitch.h"
#include "vector.h"

enum { SWB_MAXTESTS = 255 };  /* with 256 cases the last one is reached untested */

const SwitchStrategy nyx18_simpleByte = {"simple_byte", 1, 1u << SWT_SIMPLE, 0, 0,
                                         switchSimpleByteCost, switchSimpleByteEmit, 1, 1};

void target_registerSwitchStrategies(void) { switch_register(&nyx18_simpleByte); }

int switchSimpleByteCost(SwitchDesc *d) {
  uint32_t n = vec_size(d->sw_cases);
  if (n > SWB_MAXTESTS) n = SWB_MAXTESTS;
  d->sw_instr = 3 * n + 1;
  d->sw_cycles = d->sw_instr / 2 + 1;
  return 1;
}

/* A parameter or automatic of a reentrant function, kept on the stack. */
static int swb_onStack(const Node *sel) {
  const Symbol *s = sel != nullptr && sel->t_op == O_ID ? sel->t_sym : nullptr;
  return s != nullptr && s->s_reg == 0 && (s->s_storage == AUTOVAR || s->s_storage == PARVAR) && s->s_owner != nullptr &&
         (s->s_owner->s_track & ST_REENTRANT) != 0;
}

void switchSimpleByteEmit(SwitchDesc *d) {
  gTblReadCopy = 1;
  if (gCg.chip != nullptr && (uint64_t)chip_romTop(gCg.chip) + 1 > 65535) gTblReadBigRom = 1;
  const char *prefix = int_curLevelSuffix();
  uint32_t n = vec_size(d->sw_cases);
  const Node *sel = d->sw_node != nullptr ? d->sw_node->t_left : nullptr;
  if (n > 0 && sel != nullptr && nodeSize(sel) == 1 && sel->t_op == O_CONST) {
    /* A constant selector the optimiser left in place. */
    asmPrintf("\tmovlw\t%u\n", (unsigned)(sel->t_val & 0xFF));
  } else if (n > 0 && sel != nullptr && sel->t_op == O_CONST) {
    /* The tested byte of a wider constant. */
    uint32_t per = d->sw_base != 0 ? nodeSize(sel) / d->sw_base : 1;
    uint32_t byte = d->sw_offset * (per != 0 ? per : 1);
    if (byte >= 8) byte = 0;
    asmPrintf("\tmovlw\t%u\n", (unsigned)(((uint64_t)sel->t_val >> (8 * byte)) & 0xFF));
  } else if (n > 0 && swb_onStack(sel)) {
    /* A stack object: FSR1 plus its frame-relative address in W. */
    char text[64];
    snprintf(text, sizeof text, " movlw ~%u/%uL\n\tmovf plusw1,w\n", nodeSize(sel) > 1 ? (unsigned)d->sw_offset : 0u,
             nodeSize(sel) > 1 ? (unsigned)d->sw_base : 1u);
    cgen_expand(text, d->sw_node, 0);
  } else if (n > 0 && sel != nullptr && nodeSize(sel) == 1 && sel->t_op == O_ID && sel->t_sym != nullptr &&
             sel->t_sym->s_reg == 0) {
    /* W gets a one-byte selector in memory (one in a register is in W). */
    cgen_expand(" E1Lmovf LE2L,w\n", d->sw_node, 0);
  } else if (n > 0 && sel != nullptr && nodeSize(sel) > 1) {
    /* W gets the tested byte of the wider selector. */
    char text[64];
    snprintf(text, sizeof text, " E1Lmovf ~%u/%uLE2L,w\n", (unsigned)d->sw_offset, (unsigned)d->sw_base);
    cgen_expand(text, d->sw_node, 0);
  }
  unsigned previous = 0;
  for (uint32_t i = 0; i < n; i++) {
    const SwitchCase *c = (const SwitchCase *)vec_elementAt(d->sw_cases, i);
    unsigned v = (unsigned)(c->value & 0xFF);
    if (i != SWB_MAXTESTS) asmPrintf("\txorlw\t%u^%u\t; case %u\n\tskipnz\n", v, previous, v);
    asmPrintf("\tgoto\t%sl%u\n", prefix, (unsigned)c->label);
    previous = v;
  }
  if (n <= SWB_MAXTESTS) asmPrintf("\tgoto\t%sl%u\n", prefix, (unsigned)d->sw_default);
}
