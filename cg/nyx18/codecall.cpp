/*
** codecall: the software stack around a call to a reentrant function
** (see codecall.h for the protocol).
*/
#include "codecall.h"

#include "cgen.h"
#include "code.h"
#include "frame.h"
#include "main.h"
#include "outfile.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

static Symbol *cc_callee(Node *call) {
  return call != nullptr && call->t_op == O_CALL && call->t_left != nullptr ? callTargetSymbol(call->t_left) : nullptr;
}
/* From the function's type, as its exit code decides whether it removes
** the pushed bytes itself. */
static int cc_variadic(const Symbol *f) { return f != nullptr && typeIsVarargFunction(f->s_type); }
static int cc_reentrant(const Symbol *f) { return f != nullptr && (f->s_track & ST_REENTRANT) != 0; }
/* The bytes pushed for the call (its recorded push count is negative). */
static int32_t cc_pushed(const Node *call) { return (int32_t)(call->t_val < 0 ? -call->t_val : call->t_val); }

uint32_t call_valuePad(Symbol *fn, uint32_t args) {
  if (!cc_reentrant(fn)) return 0;
  Symbol *r = symPtrTargetSym(fn);
  uint32_t size = r != nullptr && r->s_type != nullptr ? typeSize(r->s_type) : 0;
  if (size < 2) return 0;
  return size > args ? size - args : 0;
}

void call_afterCall(Node *call) {
  Symbol *f = cc_callee(call);
  if (!cc_reentrant(f) || !cc_variadic(f)) return;
  if (func_bigReturnSize(f) != 0) emitStackAdjust(-cc_pushed(call));
  gExpand.pushOffset = (int16_t)(gExpand.pushOffset + call->t_val);
}

void call_ptrCallCount(Node *call) {
  Symbol *f = cc_callee(call);
  if (!cc_reentrant(f) || !cc_variadic(f) || suppress_output) return;
  asmPrintf("movlw %d\n\tpushw\n", func_bigReturnSize(f) != 0 ? 0 : (int)cc_pushed(call));
}

void call_resultOffset(Node *call) {
  Symbol *f = cc_callee(call);
  int32_t size = (int32_t)nodeSize(call);
  /* Non-variadic: FSR1 is at the callee's frame base, the value right
  ** below it.  Variadic: FSR1 is back below the pushed bytes, and the
  ** value ends where they ended. */
  int32_t off = cc_variadic(f) ? cc_pushed(call) - size : -size;
  if (!suppress_output) asmPrintf("%d", (int)off);
}

void call_dropArgs(Node *call) {
  Symbol *f = cc_callee(call);
  if (!cc_reentrant(f) || cc_variadic(f)) return;
  int32_t n = cc_pushed(call);
  if (n == 0) return;
  /* The long form of the adjustment goes through W. */
  int keepW = n > 4 && nodeSize(call) == 1;
  if (keepW && !suppress_output) asmPrintf("movwf\tbtemp,c\n");
  emitStackAdjust(-n);
  if (keepW && !suppress_output) asmPrintf("\tmovf\tbtemp,w,c\n");
  gExpand.pushOffset = (int16_t)(gExpand.pushOffset - n);
}

/* The frame-relative address of byte k of a stack object, as the C escape
** prints it. */
static void cc_stackByte(Node *id, uint32_t k) {
  const ExpandHooks *h = gExpand.hooks;
  int32_t f = h != nullptr && h->frameOffset != nullptr ? h->frameOffset(id) : 0;
  int64_t o = id->t_sym->s_offset;
  asmPrintf("(%d)+%ld", (int)f, (long)o);
  if (k != 0) asmPrintf("+%u", (unsigned)k);
  if (h != nullptr && h->checkStack != nullptr) h->checkStack((int64_t)f + o + k, 0);
}

void call_stackCopy(Node *assign) {
  Node *dst = assign != nullptr ? assign->t_left : nullptr;
  Node *src = assign != nullptr ? assign->t_right : nullptr;
  if (dst == nullptr || src == nullptr || dst->t_sym == nullptr || src->t_sym == nullptr || suppress_output) return;
  uint32_t n = nodeSize(assign);
  int down = src->t_sym->s_offset < dst->t_sym->s_offset;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t k = down ? n - 1 - i : i;
    asmPrintf(i == 0 ? "movlw\t" : "\tmovlw\t");
    cc_stackByte(src, k);
    asmPrintf("\n\tmovff\tplusw1,prodl\n\tmovlw\t");
    cc_stackByte(dst, k);
    asmPrintf("\n\tmovff\tprodl,plusw1\n");
  }
}

void call_pushResult(Node *push) {
  Node *call = push != nullptr ? push->t_left : nullptr;
  Symbol *f = cc_callee(call);
  if (call == nullptr || !cc_reentrant(f)) return;
  int32_t size = (int32_t)nodeSize(call), pushed = cc_pushed(call);
  /* A value wider than the arguments had room reserved below them
  ** (Pushsp): the pushed bytes began there. */
  if (!cc_variadic(f)) pushed += (int32_t)call_valuePad(f, (uint32_t)pushed);
  /* From FSR1: where the value is now, and where the inner call's pushed
  ** bytes began (a variadic callee has removed them already). */
  int32_t from = cc_variadic(f) ? pushed - size : -size;
  int32_t to = cc_variadic(f) ? 0 : -pushed;
  if (!suppress_output)
    for (int32_t k = 0; k < size && from != to; k++)
      asmPrintf("%smovlw\t%d\n\tmovff\tplusw1,prodl\n\tmovlw\t%d\n\tmovff\tprodl,plusw1\n", k == 0 ? "" : "\t",
                (int)(from + k), (int)(to + k));
  /* The destination lies at or below the source, so the bytes go upwards. */
  int32_t adjust = to + size;
  emitStackAdjust(adjust);
  if (cc_variadic(f)) gExpand.pushOffset = (int16_t)(gExpand.pushOffset + size);
  else gExpand.pushOffset = (int16_t)(gExpand.pushOffset + adjust);
}
