// Bank-state tracking and block emission: the 64 tracked bits code
// selection keeps while it emits, their flow across calls and blocks, the
// block loop of the trial emissions and the propagation between functions.
#include "optimfunc.h"
#include "optimout.h"

#include <map>
#include <unordered_map>
#include <vector>

#include "bitset.h"
#include "callgraph.h"
#include "dag.h"
#include "frame.h"
#include "func.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "stackmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "vector.h"
#include "wpa.h"

/* ---- The operations of code selection ---- */

void bankState_set(uint64_t mask, uint64_t values) {
  // Merely using this operation turns tracking on for the later steps that test bankTracking.
  // Value bits outside mask survive: with bankValues 0x30, mask 0x0F and values 0xF5, the result
  // is 0x35.
  gOptFunc.bankTracking = 1;
  gOptFunc.bankUsed |= mask;
  gOptFunc.bankKnown |= mask;
  gOptFunc.bankChanged |= mask;
  gOptFunc.bankValues = (gOptFunc.bankValues & ~mask) | (values & mask);
}

// Only the known bits are cleared; bankValues keeps stale bits, so a reader must mask it with
// bankKnown. Marking the bits changed keeps them out of the block's b_keepmask, so an entry state
// cannot bring them back at the exit.
void bankState_forget(uint64_t mask) {
  gOptFunc.bankTracking = 1;
  gOptFunc.bankUsed |= mask;
  gOptFunc.bankChanged |= mask;
  gOptFunc.bankKnown &= ~mask;
}

// Every bit of mask must be known, whatever its value; an empty mask gives 1. Even this query
// enters the bits in bankUsed.
int bankState_isKnown(uint64_t mask) {
  gOptFunc.bankTracking = 1;
  gOptFunc.bankUsed |= mask;
  return (gOptFunc.bankKnown & mask) == mask;
}

// A zero bit in the result means either known to be 0 or not known at all; bankState_isKnown tells
// the two apart.
uint64_t bankState_knownOnes(uint64_t mask) {
  gOptFunc.bankTracking = 1;
  return gOptFunc.bankKnown & gOptFunc.bankValues & mask;
}

// Replaces the whole entry state, so bits outside mask become unknown rather than keeping what an
// earlier call gave them.
void bankState_setEntry(Symbol *sym, uint64_t mask, uint64_t values) {
  gOptFunc.bankTracking = 1;
  gOptFunc.bankUsed |= mask;
  sym->s_inknown = mask;
  sym->s_invalues = values;
}

void bankState_setExit(Symbol *sym, uint64_t mask, uint64_t values) {
  gOptFunc.bankTracking = 1;
  gOptFunc.bankUsed |= mask;
  sym->s_outknown = mask;
  sym->s_outvalues = values;
}

// A bit survives when both sides know it with the same value. For k1 0xF, v1 0x5, k2 0x7, v2 0x4
// the result is k 0x6, v 0x5, where bit 0 of v no longer means anything. The inputs are passed by
// value, so k and v may point at the variables given as k1 and v1, as emit_blockDataflow does.
void bankState_merge(uint64_t k1, uint64_t v1, uint64_t k2, uint64_t v2, uint64_t *k, uint64_t *v) {
  *k = k1 & k2 & ~(v1 ^ v2);
  *v = v1;
}

int bank_trackingActive(void) { return gOptFunc.bankTracking; }

/* Summaries and passed states stand only where optimisation applies. */
static int bank_summaryStands(const Symbol *fn) {
  return gCg.globopt > 1 || (data_stack_model & 0x10) || (fn->s_track & ST_REENTRANT);
}

static int bank_isCall(const Node *n) { return n != nullptr && (n->t_op == O_CALL || n->t_op == O_CALLZAP); }

static void bank_note(Symbol *c, uint64_t k, uint64_t v);

/* The state (k, v) passed into c's entry: the first of the round is taken,
** later ones meet it. */
static void bank_merge(Symbol *c, uint64_t k, uint64_t v) {
  if (!c->s_inset) {
    c->s_inset = 1;
    c->s_inknown = k;
    c->s_invalues = v;
  } else {
    // The values stay those of the first caller and only known bits are dropped, so a bit lost to
    // one disagreeing caller cannot return within the round.
    c->s_inknown &= k & ~(c->s_invalues ^ v);
  }
}

static void bank_passInto(Symbol *c) {
  uint64_t k = 0, v = 0;
  // Where summaries do not stand, the callee is passed an empty state, which wipes out whatever
  // the other callers agreed on.
  if (bank_summaryStands(c)) k = gOptFunc.bankKnown, v = gOptFunc.bankValues;
  bank_note(c, k, v);
  bank_merge(c, k, v);
}

// Returns a vector that the caller must destroy, or null when the pointer has no recorded targets
// or none of them has a symbol.
static Vector *bank_targets(const Node *ptr) {
  PointNode *p = ptr != nullptr ? ptr->t_point : nullptr;
  if (p == nullptr || p->p_targets == nullptr || ptrset_isEmpty(p->p_targets)) return nullptr;
  Vector *t = ptrset_vector(p->p_targets);
  Vector *syms = vec_new();
  for (uint32_t i = 0; i < vec_size(t); i++) {
    Symbol *s = ((PointNode *)vec_elementAt(t, i))->p_sym;
    if (s != nullptr) vec_add(syms, s);
  }
  vec_destroy(t);
  if (vec_size(syms) == 0) vec_destroy(syms), syms = nullptr;
  return syms;
}

void bankState_noteCall(Node *n) {
  // States are passed on during trial emissions only; the final output must not alter the entry
  // states it is being generated from.
  if (!suppress_output || !gOptFunc.bankTracking || !bank_isCall(n) || n->t_left == nullptr) return;
  if (gWpa.optimPhase < 5) return;
  Node *callee = n->t_left;
  if (callee->t_op == O_ID) {
    if (callee->t_sym != nullptr) bank_passInto(callee->t_sym);
    return;
  }
  if (callee->t_op != O_STAR) return;
  Vector *t = bank_targets(callee->t_left);
  for (uint32_t i = 0; i < vec_size(t); i++) bank_passInto((Symbol *)vec_elementAt(t, i));
  vec_destroy(t);
}

void bankState_afterCall(Node *n) {
  if (!gOptFunc.bankTracking || !bank_isCall(n) || n->t_left == nullptr) return;
  Node *callee = n->t_left;
  if (callee->t_op == O_ID && callee->t_sym != nullptr) {
    // The summary is read from the copy for the current interrupt level, which is why
    // bank_calleesMoved has to look at level copies too.
    Symbol *d = cg_levelCopy(callee->t_sym, gInt.intlevel);
    uint64_t kept = gOptFunc.bankKnown & d->s_keepmask;
    gOptFunc.bankChanged |= ~d->s_keepmask;
    // For a bit the callee both keeps and knows at exit, the caller's value wins. With known 0xF0,
    // values 0xA0, keepmask 0x30, outknown 0x0F and outvalues 0x05: kept is 0x30, fresh 0x0F, the
    // new known 0x3F and the new values 0xA5. The top two bits are lost because the callee does
    // not keep them.
    uint64_t fresh = d->s_outknown & ~kept;
    gOptFunc.bankKnown = kept | d->s_outknown;
    gOptFunc.bankValues = (gOptFunc.bankValues & ~fresh) | (d->s_outvalues & fresh);
    return;
  }
  if (callee->t_op != O_STAR) return;
  Vector *t = bank_targets(callee->t_left);
  if (t == nullptr) return;
  Symbol *first = (Symbol *)vec_elementAt(t, 0);
  uint64_t m = first->s_outknown, w = first->s_outvalues;
  // The call may reach any of the targets, so a known bit survives only if all of them keep it,
  // and m retains only exit bits on which they agree. Exits knowing 0x3 with values 0x1 and 0x3
  // leave m at 0x1.
  for (uint32_t i = 0; i < vec_size(t); i++) {
    Symbol *d = cg_levelCopy((Symbol *)vec_elementAt(t, i), gInt.intlevel);
    gOptFunc.bankKnown &= d->s_keepmask;
    gOptFunc.bankChanged |= ~d->s_keepmask;
    m &= d->s_outknown & ~(w ^ d->s_outvalues);
  }
  vec_destroy(t);
  // Computed after the loop, so that bits which survived all the targets keep the caller's value
  // and only the others take theirs from w.
  uint64_t fresh = m & ~gOptFunc.bankKnown;
  gOptFunc.bankValues = (gOptFunc.bankValues & ~fresh) | (w & fresh);
  gOptFunc.bankKnown |= m;
}

/* ---- The block loop ---- */

static int bank_asmCalled(const Symbol *fn) {
  return gCg.asmCalled != nullptr && fn->s_basename != nullptr && hash_haskey(gCg.asmCalled, fn->s_basename);
}

/* The prologue step. */
static void emit_prologue(FuncRec *fp, int trial) {
  Symbol *fn = fp->f_funcsym;
  // A trial leaves suppress_output set on return, and a call with trial 0 does not clear it.
  if (trial) suppress_output = 1;
  gOptFunc.bankChanged = 0;
  gLex.curFunc = fn;
  gOptFunc.bankKnown = fn->s_inknown;
  gOptFunc.bankValues = fn->s_invalues;
  // A function named in asmCalled can be entered from assembly, whose state is not tracked, so
  // what its other callers passed cannot be relied on.
  if (bank_asmCalled(fn)) gOptFunc.bankKnown = 0;
  func_enterRegVars(fp);
  emitFunctionEntry(fn);
  blk_loadRegVars(fp);
  // The state after the entry code and the register loads is where the first block starts. It can
  // differ from s_inknown, and the function summary compares the two to see what the prologue
  // preserved.
  fn->s_startknown = gOptFunc.bankKnown;
  fn->s_startvalues = gOptFunc.bankValues;
}

/* The exit of b for an entry (k, v) and the block's own summary. */
static void blk_exitFor(const Block *b, uint64_t k, uint64_t v, uint64_t *ok, uint64_t *ov) {
  // Entry bits the block did not change pass through; the rest come from its own settings. For k
  // 0x30, v 0x10, b_keepmask 0xF0, b_setknown 0x03 and b_setvalues 0x02, the exit is known 0x33
  // with values 0x12.
  uint64_t through = k & b->b_keepmask;
  *ok = b->b_setknown | through;
  uint64_t own = b->b_setknown & ~through;
  *ov = (b->b_setvalues & own) | (v & ~own);
}

/* safe: every block, the first included, starts with nothing known. */
static void emit_blockLoop(FuncRec *fp, int trial, int safe) {
  Symbol *fn = fp->f_funcsym;
  uint32_t n = vec_size(fp->f_blocks);
  for (uint32_t i = 0; i < n; i++) {
    Block *b = (Block *)vec_elementAt(fp->f_blocks, i);
    Block *cp = i + 1 < n ? (Block *)vec_elementAt(fp->f_blocks, i + 1) : nullptr;
    code_bankReset();
    bitset_copy(&gFrame.regsFree, regsAll);
    if (safe) {
      gOptFunc.bankKnown = gOptFunc.bankValues = 0;
      b->b_inknown = b->b_invalues = 0;
    } else if (i > 0) {
      gOptFunc.bankKnown = b->b_inknown;
      gOptFunc.bankValues = b->b_invalues;
    } else {
      // The first block runs on the live state that emit_prologue has just left and merely records
      // it here, so emit_prologue must come directly before this loop.
      b->b_inknown = fn->s_startknown;
      b->b_invalues = fn->s_startvalues;
    }
    if (b->b_file != nullptr) setSourceFile(b->b_file);
    gLex.line = (uint32_t)b->b_lineno;
    if (!trial) out_blockStart(fp, b, cp);
    // Cleared before the register loads below, so that their effect counts in this block's
    // summary. Changes made by the prologue are dropped here and are accounted for by s_startknown
    // instead.
    gOptFunc.bankChanged = 0;
    /* Only records held in a register take part in the steps per
    ** statement: a block without any skips them. */
    int held = 0;
    for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
      BlockVar *r = (BlockVar *)vec_elementAt(b->b_vars, k);
      if (r->v_reg != 0) held = 1;
      // Registers that already hold a value on entry are taken out of regsFree in a pass of their
      // own, before the next loop generates any load code.
      if (r->v_reg != 0 && !(r->v_use & (VU_DEADIN | VU_LOAD))) bitset_remove(&gFrame.regsFree, r->v_reg);
    }
    for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
      BlockVar *r = (BlockVar *)vec_elementAt(b->b_vars, k);
      // A variable without a first set inside the block is in its register from the start. Any
      // other is marked as not in a register here, and blk_placeRegVars deals with it statement by
      // statement.
      if (r->v_reg != 0 && r->v_firstset == VAR_NONE) {
        if (r->v_use & VU_LOAD) genStatement(symLoadTree(r->v_sym, r->v_reg));
        symSetInReg(r->v_sym, r->v_reg);
        if (!trial) out_regAllocated(r->v_sym, r->v_reg);
        bitset_remove(&gFrame.regsFree, r->v_reg);
      } else {
        r->v_sym->s_track &= ~(uint64_t)(ST_ASSIGNED | ST_INREG);
      }
    }
    for (uint32_t j = 0; j < vec_size(b->b_stmts); j++) {
      Node *s = (Node *)vec_elementAt(b->b_stmts, j);
      nodeSetCurrentPos(s);
      if (held) blk_placeRegVars(b, j);
      // A trial writes no assembly text but still lets the statement act on the tracked state
      // through code_forgetBank. A label at the head of the block is not passed to code
      // generation, while later labels are.
      if (s->t_op == O_ASM) {
        if (trial) code_forgetBank(s);
        else out_asmStatement(s);
      } else if (!(s->t_op == O_LABEL && j == 0)) {
        cgen_emitTreeText(s);
      }
      for (uint32_t k = 0; held && k < vec_size(b->b_vars); k++) {
        BlockVar *r = (BlockVar *)vec_elementAt(b->b_vars, k);
        if (r->v_reg == 0 || r->v_last == VAR_NONE || j < r->v_last) continue;
        r->v_sym->s_track &= ~(uint64_t)(ST_ASSIGNED | ST_INREG);
        if ((r->v_state & VS_STORE) && !(r->v_state & VS_STORED)) genStatement(symStoreTree(r->v_sym, r->v_reg));
        r->v_state &= ~VS_STORED;
        // The register is released only after the store above has read it, and only if the value
        // is dead on exit or now in memory; otherwise it stays reserved to the end of the block.
        if (r->v_state & (VS_DEADOUT | VS_STORE)) bitset_add(&gFrame.regsFree, r->v_reg);
        if (gCg.sdb) r->v_state |= VS_SDB;
      }
    }
    if (!trial) out_blockEnd(fp, b, cp);
    // The function's exit code is generated as part of the last block, before the summary below is
    // taken, so its bank changes count in that block and s_outknown describes the state after it.
    if (cp == nullptr) {
      emitFunctionExit(fn);
      if (!suppress_output) out_functionEnd(fn);
    }
    b->b_setvalues = gOptFunc.bankValues;
    b->b_keepmask = ~gOptFunc.bankChanged;
    // Known bits the block did not touch are left out, since they depend on the entry state;
    // blk_exitFor adds them again for whatever entry applies. b_setknown and b_keepmask therefore
    // never overlap.
    b->b_setknown = gOptFunc.bankKnown & gOptFunc.bankChanged;
    uint64_t ok, ov;
    blk_exitFor(b, b->b_inknown, b->b_invalues, &ok, &ov);
    b->b_outknown = ok;
    b->b_outvalues = ov;
  }
}

void emitFunctionBlocksPlain(FuncRec *fp) {
  emit_prologue(fp, 1);
  emit_blockLoop(fp, 1, 0);
}

/* The block dataflow: entries from the predecessors' exits; true when
** some exit changed. */
static int emit_blockDataflow(FuncRec *fp, int first, int nothingKnown) {
  Symbol *fn = fp->f_funcsym;
  // The first pass reports a change even if nothing moved, so that emitFunctionBlocks emits at
  // least once.
  int changed = first;
  uint64_t prevK = fn->s_startknown, prevV = fn->s_startvalues;
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = (Block *)vec_elementAt(fp->f_blocks, i);
    uint64_t k, v;
    if (nothingKnown) {
      k = 0, v = 0;
    } else {
      if (i == 0) {
        k = fn->s_startknown, v = fn->s_startvalues;
      } else {
        // The meet starts from a predecessor other than the block itself, so that a loop on itself
        // does not supply its own starting state. Without such a predecessor, the exit of the
        // block before it in the list is used.
        Block *start = nullptr;
        for (uint32_t q = 0; q < vec_size(b->b_preds) && start == nullptr; q++)
          if (vec_elementAt(b->b_preds, q) != b) start = (Block *)vec_elementAt(b->b_preds, q);
        if (start != nullptr) k = start->b_outknown, v = start->b_outvalues;
        else k = prevK, v = prevV;
      }
      // The starting predecessor is met again here, which changes nothing, and a block that loops
      // on itself now has its own exit met as well.
      for (uint32_t q = 0; q < vec_size(b->b_preds); q++) {
        Block *p = (Block *)vec_elementAt(b->b_preds, q);
        bankState_merge(k, v, p->b_outknown, p->b_outvalues, &k, &v);
      }
    }
    b->b_inknown = k;
    b->b_invalues = v;
    uint64_t ok, ov;
    blk_exitFor(b, k, v, &ok, &ov);
    prevK = ok, prevV = ov;
    if (ok != b->b_outknown || ov != b->b_outvalues) {
      b->b_outknown = ok;
      b->b_outvalues = ov;
      // Tells wpa_trialEmissions that another round over the functions is needed, while the local
      // result only drives the loop within this function.
      gOptFunc.bankStateChanged = 1;
      changed = 1;
    }
  }
  return changed;
}

void emitFunctionBlocks(FuncRec *fp) {
  Symbol *fn = fp->f_funcsym;
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = (Block *)vec_elementAt(fp->f_blocks, i);
    // The exits are seeded from the start state of the last prologue emission, so this loop must
    // run before s_startknown is overwritten with the entry state below.
    b->b_outknown = fn->s_startknown;
    b->b_outvalues = fn->s_startvalues;
  }
  fn->s_startknown = fn->s_inknown;
  fn->s_startvalues = fn->s_invalues;
  uint32_t p = 0;
  for (;; p++) {
    if (p >= OPTIM_EMITLIMIT) {
      /* Exit states that oscillate would never settle: every entry is
      ** taken as nothing known and the summary comes from that emission. */
      emit_blockDataflow(fp, 0, 1);
      emit_prologue(fp, 1);
      emit_blockLoop(fp, 1, 1);
      break;
    }
    // Each emission may change the blocks' summaries, so the dataflow is run again afterwards;
    // once no exit moves, the last emission was made with the right entries.
    if (!emit_blockDataflow(fp, p == 0, 0)) break;
    emit_prologue(fp, 1);
    emit_blockLoop(fp, 1, 0);
  }
  gOptFunc.emitPasses = p;
  /* The function summary. */
  fn->s_keepmask = (fn->s_startknown & fn->s_inknown) & ~(fn->s_startvalues ^ fn->s_invalues);
  // So far the mask holds the entry bits that came through the prologue with the same value. Each
  // block then removes what it changed: 0x0F with blocks keeping 0xFD and 0xFE leaves 0x0C.
  if (fn->s_keepmask != 0)
    for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) fn->s_keepmask &= ((Block *)vec_elementAt(fp->f_blocks, i))->b_keepmask;
  if (vec_size(fp->f_blocks) > 0) {
    Block *last = (Block *)vec_top(fp->f_blocks);
    fn->s_outknown = last->b_outknown;
    fn->s_outvalues = last->b_outvalues;
  }
  if (!bank_summaryStands(fn)) fn->s_keepmask = fn->s_outknown = 0;
}

// Generates from the entry states that the earlier trial emissions stored in the blocks; no
// dataflow runs here.
void func_emitBlocksOutput(FuncRec *fp) {
  emit_prologue(fp, 0);
  emit_blockLoop(fp, 0, 0);
}

void func_emitBlocksPlain(Symbol *sym) {
  if (sym->s_func != nullptr) emitFunctionBlocksPlain(sym->s_func);
}

void func_emitBlocks(Symbol *sym) {
  if (sym->s_func != nullptr && gOptFunc.bankTracking && vec_size(sym->s_func->f_blocks) > 0) emitFunctionBlocks(sym->s_func);
}

/* ---- Propagation between functions ----
** Within one propagation an emission is decided by the function's entry
** state, its blocks' stored states and its callees' summaries.  When none
** of them moved since its last emission of the same kind at the same
** interrupt level, the states that emission left are put back (and the
** call states it passed on are passed again) instead of emitting again:
** the rounds re-emit only the functions whose inputs changed, with the
** states full emissions would give. */

struct BankNote {
  Symbol *callee;
  // The state as this caller passed it, before it met any other, so that a replay can meet it
  // afresh with the states of the current round.
  uint64_t known, values;
};

struct BankEmission {
  // Zero in an entry the map has just created, so the first visit emits.
  int valid;
  uint64_t clock;             /* the summary clock when it was made */
  std::vector<uint64_t> in;   /* its inputs */
  std::vector<uint64_t> out;  /* the states it left */
  std::vector<BankNote> notes;  /* the states it passed into callees */
};

struct BankMemo {
  uint64_t clock;                                /* counts summary changes */
  std::unordered_map<Symbol *, uint64_t> stamp;  /* function -> clock of its last summary change */
  std::map<std::pair<Symbol *, uint32_t>, BankEmission> plain, tracked;
  // Null except while bank_visitPlain emits; bank_note then has nowhere to write and does nothing.
  std::vector<BankNote> *recording;              /* the notes of the emission running */
};

void bank_memoFree(void) {
  delete gOptFunc.bankMemo;
  gOptFunc.bankMemo = nullptr;
}

static void bank_note(Symbol *c, uint64_t k, uint64_t v) {
  BankMemo *m = gOptFunc.bankMemo;
  if (m != nullptr && m->recording != nullptr) m->recording->push_back({c, k, v});
}

/* Every block's states, then the function's own. */
static std::vector<uint64_t> bank_states(FuncRec *fp, int withSummary) {
  Symbol *fn = fp->f_funcsym;
  // bank_restore reads this list back by position, so the order here, the optional summary and the
  // fields per block must match it exactly.
  std::vector<uint64_t> s = {(uint64_t)fn->s_inset, fn->s_inknown, fn->s_invalues, fn->s_startknown, fn->s_startvalues};
  if (withSummary) s.insert(s.end(), {fn->s_keepmask, fn->s_outknown, fn->s_outvalues});
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = (Block *)vec_elementAt(fp->f_blocks, i);
    s.insert(s.end(), {b->b_inknown, b->b_invalues, b->b_setknown, b->b_setvalues, b->b_keepmask, b->b_outknown,
                       b->b_outvalues});
  }
  return s;
}

static void bank_restore(FuncRec *fp, const std::vector<uint64_t> &s, int withSummary) {
  Symbol *fn = fp->f_funcsym;
  size_t k = 3;  /* past s_inset, s_inknown and s_invalues: inputs, never put back */
  fn->s_startknown = s[k++];
  fn->s_startvalues = s[k++];
  if (withSummary) {
    fn->s_keepmask = s[k++];
    fn->s_outknown = s[k++];
    fn->s_outvalues = s[k++];
  }
  // Relies on f_blocks having the same blocks in the same order as when the states were taken.
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = (Block *)vec_elementAt(fp->f_blocks, i);
    b->b_inknown = s[k++], b->b_invalues = s[k++], b->b_setknown = s[k++], b->b_setvalues = s[k++];
    b->b_keepmask = s[k++], b->b_outknown = s[k++], b->b_outvalues = s[k++];
  }
}

/* True when the summary of some function fn may call (a call-graph
** successor, or one of its copies per level) changed after clock. */
static int bank_calleesMoved(Symbol *fn, uint64_t clock) {
  BankMemo *m = gOptFunc.bankMemo;
  CallRec *r = (CallRec *)fn->s_calls;
  // Without a call record the callees cannot be checked, so the function counts as moved and is
  // emitted again.
  if (r == nullptr) return 1;
  Vector *succ = dag_successors(r->c_node, CG_CALL);
  int moved = 0;
  for (uint32_t i = 0; i < vec_size(succ) && !moved; i++) {
    Symbol *c = (Symbol *)dag_nodeData((DagNode *)vec_elementAt(succ, i));
    auto it = m->stamp.find(c);
    if (it != m->stamp.end() && it->second > clock) moved = 1;
    for (uint32_t k = 0; c != nullptr && k < vec_size(c->s_levelcopies) && !moved; k++) {
      auto jt = m->stamp.find((Symbol *)vec_elementAt(c->s_levelcopies, k));
      if (jt != m->stamp.end() && jt->second > clock) moved = 1;
    }
  }
  vec_destroy(succ);
  return moved;
}

static void bank_visitPlain(Symbol *sym, uint32_t, CallRec *, uint32_t) {
  FuncRec *fp = sym->s_func;
  BankMemo *m = gOptFunc.bankMemo;
  if (fp == nullptr) return;
  if (m == nullptr) {
    emitFunctionBlocksPlain(fp);
    return;
  }
  BankEmission &e = m->plain[{sym, gInt.intlevel}];
  // Taken before emitting, because the emission overwrites the start state and the block states
  // that are among its inputs.
  std::vector<uint64_t> in = bank_states(fp, 0);
  if (e.valid && e.in == in && !bank_calleesMoved(sym, e.clock)) {
    bank_restore(fp, e.out, 0);
    // s_inset is cleared in each round, so the callees would miss this caller's state if it were
    // not passed again.
    for (const BankNote &n : e.notes) bank_merge(n.callee, n.known, n.values);
    return;
  }
  e.valid = 1;
  e.clock = m->clock;
  e.in = in;
  e.notes.clear();
  m->recording = &e.notes;
  emitFunctionBlocksPlain(fp);
  m->recording = nullptr;
  e.out = bank_states(fp, 0);
}

static void bank_visitTracked(Symbol *sym, uint32_t, CallRec *, uint32_t) {
  FuncRec *fp = sym->s_func;
  BankMemo *m = gOptFunc.bankMemo;
  if (fp == nullptr || !gOptFunc.bankTracking || vec_size(fp->f_blocks) == 0) return;
  if (m == nullptr) {
    emitFunctionBlocks(fp);
    return;
  }
  BankEmission &e = m->tracked[{sym, gInt.intlevel}];
  std::vector<uint64_t> in = bank_states(fp, 1);
  if (e.valid && e.in == in && !bank_calleesMoved(sym, e.clock)) {
    bank_restore(fp, e.out, 1);
    return;
  }
  uint64_t keep = sym->s_keepmask, outk = sym->s_outknown, outv = sym->s_outvalues;
  e.valid = 1;
  // The clock is read before the function's own summary can advance it. A function that calls
  // itself and changes its summary at clock 4 gets stamp 5, so its next visit sees a moved callee
  // and emits again.
  e.clock = m->clock;
  e.in = in;
  emitFunctionBlocks(fp);
  e.out = bank_states(fp, 1);
  // Advancing the clock first makes the stamp later than that of any emission made so far, so
  // callers that used the old summary no longer match.
  if (keep != sym->s_keepmask || outk != sym->s_outknown || outv != sym->s_outvalues) m->stamp[sym] = ++m->clock;
}

int wpa_trialEmissions(void) {
  if (!gOptFunc.bankTracking) return 0;
  gWpa.optimPhase = 5;
  gOptFunc.bankStateChanged = 0;
  // Makes the first state passed to a function in this round replace the one from the previous
  // round instead of meeting it.
  for (uint32_t i = 0; i < vec_size(gWpa.funcList); i++) ((Symbol *)vec_elementAt(gWpa.funcList, i))->s_inset = 0;
  // The plain walk goes first because it passes the entry states into the callees; the tracked
  // walk then solves each function's blocks from those entries.
  cg_walkRoots(bank_visitPlain);
  cg_walkRoots(bank_visitTracked);
  return gOptFunc.bankStateChanged;
}

uint32_t bank_propagate(void) {
  uint32_t rounds = 0;
  if (!bank_trackingActive()) return 0;
  gWpa.optimPhase = 5;
  bank_memoFree();
  // The braces zero the clock and the recording pointer, which the visitors read before anything
  // else sets them.
  gOptFunc.bankMemo = new BankMemo{};
  while (rounds < OPTIM_BANKROUNDS) {
    rounds++;
    // The round that finds nothing changed is counted too: changes in rounds 1 and 2 and none in
    // round 3 return 3. OPTIM_BANKROUNDS ends the loop even if states still move.
    if (!wpa_trialEmissions()) break;
  }
  bank_memoFree();
  return rounds;
}
