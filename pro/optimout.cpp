// Function output: call-graph directives, the frame-offset dump and the
// written function with its comment block.
#include "optimout.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "callgraph.h"
#include "frame.h"
#include "func.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "optimfunc.h"
#include "sdb.h"
#include "space.h"
#include "stackmodel.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "typetext.h"
#include "coverage.h"
#include "trees.h"
#include "treeswalk.h"

#include "../common/hash.h"
#include "../common/outfile.h"
#include "../common/ptrset.h"
#include "../common/vector.h"
#include "../common/bitset.h"
#include "../common/stringcache.h"
#include "../c/common/dag.h"

/* Tracking bit 0x20: the function is not written this round (cleared once
** it is written or dumped); 0x200 and 0x1 of autos: seen in a block record,
** needs memory. */
static const uint64_t OUT_PENDING = 0x20, OUT_SEEN = 0x200, OUT_SKIPFN = 0x40000;

void funcdatPrintf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  char *text = nullptr;
  int n = vasprintf(&text, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  asmPrintf("%s", text);
  if (gCg.funcdat != nullptr) fputs(text, gCg.funcdat->fp);
  free(text);
}

static CallRec *out_rec(Symbol *s) { return (CallRec *)s->s_calls; }

static int out_excluded(const Symbol *s) { return (s->s_track & (ST_EXCLUDED | OUT_PENDING)) != 0; }

static int out_isReentrant(const Symbol *fn) { return (fn->s_track & ST_REENTRANT) != 0; }

static int out_namedByB(const Symbol *s) {
  return gCg.asmCalled != nullptr && hash_haskey(gCg.asmCalled, s->s_basename);
}

static Type *out_returnType(Symbol *fn) {
  Type *t = typeUnqual(fn->s_type);
  if (t != nullptr && t->t_item == T_QUAL) t = t->t_base;
  return t != nullptr && t->t_item == T_FTN ? t->t_base : nullptr;
}

/* ---- Call-graph directives ---- */

/* The members of the vector the pass collects the placed frame objects in,
** so that adding one costs no search of the vector; made again whenever
** the vector is another or was changed elsewhere. */
static struct {
  Vector *vec;
  Ptrset *set;
} sPlaced;

void optimout_reset(void) {
  if (sPlaced.set != nullptr) ptrset_destroy(sPlaced.set);
  sPlaced.set = nullptr;
  sPlaced.vec = nullptr;
}

static void out_addPlaced(Vector *placed, Symbol *s) {
  if (s == nullptr || s->s_space == nullptr) return;
  if (sPlaced.set == nullptr) sPlaced.set = ptrset_new(nullptr);
  if (sPlaced.vec != placed || ptrset_size(sPlaced.set) != vec_size(placed)) {
    ptrset_empty(sPlaced.set);
    for (uint32_t i = 0; i < vec_size(placed); i++) ptrset_add(sPlaced.set, vec_elementAt(placed, i));
    sPlaced.vec = placed;
  }
  if (ptrset_contains(sPlaced.set, s)) return;
  ptrset_add(sPlaced.set, s);
  vec_add(placed, s);
}

int emitFnCalls(Symbol *root, Vector *placed) {
  if (root == nullptr || out_rec(root) == nullptr) return 0;
  int any = 0;
  Vector *order = dag_walk(out_rec(root)->c_node, 1, CG_CALL);
  for (uint32_t i = 0; i < vec_size(order); i++) {
    DagNode *n = (DagNode *)vec_elementAt(order, i);
    Symbol *s = cg_levelCopy((Symbol *)dag_nodeData(n), root->s_levels);
    if ((s->s_track & (ST_EXCLUDED | OUT_PENDING)) || (s->s_flags & SF_ABSARRAY) || out_rec(s) == nullptr) continue;
    any = 1;
    CallRec *r = out_rec(s);
    if (r->c_flags & CR_VARIABLE) continue;
    for (uint32_t k = 0; k < vec_size(n->arcs); k++) {
      DagArc *a = (DagArc *)vec_elementAt(n->arcs, k);
      if (!(a->kind & CG_CALL)) continue;
      Symbol *own = (Symbol *)dag_nodeData(a->target);
      Symbol *callee = cg_levelCopy(own, s->s_levels);
      if (!symIsFunction(callee) || (own->s_track & ST_EXCLUDED)) continue;
      const char *cn = symCallName(callee);
      if (cn != nullptr && strcmp(cn, "Fake") == 0) continue;
      asmPrintf("\tFNCALL\t%s,%s\n", symCallName(s), cn);
    }
    if (out_isReentrant(s)) continue;
    for (uint32_t k = 0; k < vec_size(s->s_autolist); k++) out_addPlaced(placed, (Symbol *)vec_elementAt(s->s_autolist, k));
    for (uint32_t k = 0; k < vec_size(s->s_paramlist); k++)
      out_addPlaced(placed, (Symbol *)vec_elementAt(s->s_paramlist, k));
    out_addPlaced(placed, s->s_parblock);
    out_addPlaced(placed, s->s_autoblock);
  }
  vec_destroy(order);
  return any;
}

/* ---- Frame-offset dump ---- */

/* Which autos need memory: the block records mark each variable they saw
** (0x200) and those that need memory there (0x201); an auto no record saw
** needs memory when it is referenced or named by -B. */
static void out_markAutosInMemory(Symbol *fn) {
  for (uint32_t i = 0; i < vec_size(fn->s_autolist); i++)
    ((Symbol *)vec_elementAt(fn->s_autolist, i))->s_track &= ~(uint64_t)(ST_INMEM | OUT_SEEN);
  FuncRec *f = fn->s_func;
  for (uint32_t i = 0; i < vec_size(f->f_blocks); i++) {
    Block *b = (Block *)vec_elementAt(f->f_blocks, i);
    for (uint32_t k = 0; k < vec_size(b->b_vars); k++) {
      BlockVar *v = (BlockVar *)vec_elementAt(b->b_vars, k);
      Symbol *var = v->v_sym;
      if (var == nullptr) continue;
      var->s_track |= OUT_SEEN;
      /* A parameter arriving in the register it is kept in needs no memory
      ** on entry. */
      if (i == 0 && v->v_reg != 0 && var->s_preg != 0) continue;
      if ((v->v_count != 0 && v->v_reg == 0) || (v->v_use & VU_LOAD) || (v->v_state & VS_STORE))
        var->s_track |= OUT_SEEN | ST_INMEM;
    }
  }
  for (uint32_t i = 0; i < vec_size(fn->s_autolist); i++) {
    Symbol *a = (Symbol *)vec_elementAt(fn->s_autolist, i);
    if (!(a->s_track & OUT_SEEN) && (a->s_refcount != 0 || out_namedByB(a))) a->s_track |= ST_INMEM;
  }
}

/* File scope is scope level 1 (the reader enters it for each input), so
** the outermost block of a function body is level 2. */
static const int32_t OUT_BODYLEVEL = 2;

/* The debug file follows the function's block scopes: the scope level is
** brought to the auto's level in the function's file, its scope's start
** line made current, and a line record written for an auto of the
** function's outermost block. */
static void out_replayScope(Symbol *fn, Symbol *a) {
  if (!sdb_isOpen()) return;
  if (fn->s_filename != nullptr) setSourceFile(fn->s_filename);
  gLex.line = a->s_scopeline;
  while (gLex.level > (int32_t)a->s_level) scopeLeave();
  while (gLex.level < (int32_t)a->s_level) scopeEnter();
  if (gLex.level == OUT_BODYLEVEL) sdb_emitCurLine();
}

void dumpauto(Symbol *fn, uint32_t, CallRec *, uint32_t) {
  if (fn->s_func == nullptr || (fn->s_dumpedlevels & gInt.intlevel)) return;
  fn->s_track &= ~(uint64_t)OUT_PENDING;
  symLayoutParams(fn);
  gLex.curFunc = fn;
  out_markAutosInMemory(fn);
  Vector *autos = vec_new();
  vec_addAll(autos, fn->s_autolist);
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    if ((p->s_track & (ST_INMEM | ST_ASSIGNED)) == (ST_INMEM | ST_ASSIGNED)) vec_addNotPresent(autos, p);
  }
  vec_sort(autos, cg_cmpAutos);
  uint32_t offset = 0;
  if (out_isReentrant(fn)) {
    int32_t base = gLex.level;
    for (uint32_t i = 0; i < vec_size(autos); i++) {
      Symbol *a = (Symbol *)vec_elementAt(autos, i);
      if (!(a->s_track & ST_INMEM)) continue;
      uint32_t align = (uint32_t)typeAlignment(a->s_type) + 1;
      if (align > 1) offset = (offset + align - 1) / align * align;
      a->s_offset = (int16_t)offset;
      offset += typeSize(a->s_type);
      out_replayScope(fn, a);
      asmPrintf(";;%s\toffset\t%d\n", symName(a), (int)a->s_offset);
    }
    while (gLex.level > base) scopeLeave();
    for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
      Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
      if ((p->s_track & (ST_INMEM | ST_ASSIGNED)) == ST_INMEM)
        asmPrintf(";;%s\toffset=%d (param)\n", symName(p), (int)p->s_offset);
    }
  }
  vec_destroy(autos);
  gLex.line = fn->s_endline;
  fn->s_autosize = offset;
  fn->s_dumpedlevels |= (uint16_t)gInt.intlevel;
}

/* ---- The written function ---- */

static void out_location(Symbol *fn, Symbol *v, int inMemory) {
  if (!inMemory) {
    funcdatPrintf("   %-9.7s", regText(v->s_reg));
  } else if (v->s_space != nullptr) {
    if (out_isReentrant(fn)) funcdatPrintf(" [STACK] ");
    else funcdatPrintf(" %3d[%-6.6s] ", (int)v->s_offset, v->s_space->v_name);
  } else if (out_isReentrant(fn)) {
    funcdatPrintf(" [STACK] ");
  } else {
    funcdatPrintf("(no storage) ");
  }
}

static void out_targets(Symbol *v) {
  if (!typeIsPtrToArrays(v->s_type) || v->s_point == nullptr) return;
  Vector *t = ptrset_vector(v->s_point->p_targets);
  for (uint32_t i = 0; i < vec_size(t); i++) {
    Symbol *s = ((PointNode *)vec_elementAt(t, i))->p_sym;
    if (i % 4 == 0) funcdatPrintf("\n;;\t\t -> ");
    funcdatPrintf("%s(%u), ", s != nullptr ? symName(s) : "?", s != nullptr ? (unsigned)typeSize(s->s_type) : 0u);
  }
  vec_destroy(t);
}

/* The functions that use fn, other than fn itself.  A function reached from
** several interrupt levels is copied once per level, and the users each
** copy serves are those at its own level (a user's own copy for that
** level when the user was copied too); the user lists, filled before the
** copies were made, name the users of every level together. */
static Vector *out_callers(Symbol *fn) {
  Vector *out = vec_new();
  Vector *family = fn->s_levelcopies;
  if (family == nullptr) {
    for (uint32_t i = 0; i < vec_size(fn->s_users); i++) {
      Symbol *u = (Symbol *)vec_elementAt(fn->s_users, i);
      if (u != fn) vec_addNotPresent(out, u);
    }
    return out;
  }
  for (uint32_t m = 0; m < vec_size(family); m++) {
    Symbol *member = (Symbol *)vec_elementAt(family, m);
    for (uint32_t i = 0; member != nullptr && i < vec_size(member->s_users); i++) {
      Symbol *u = (Symbol *)vec_elementAt(member->s_users, i);
      Symbol *uc = cg_levelCopy(u, fn->s_levels);
      if (uc == fn || vec_indexOf(family, uc) < vec_size(family)) continue;
      /* A user of no level of its own (not reached) stays with the
      ** function it was recorded for. */
      if (uc->s_levels != 0 ? (uc->s_levels & fn->s_levels) != 0 : member == fn) vec_addNotPresent(out, uc);
    }
  }
  return out;
}

static void out_commentBlock(Symbol *fn) {
  funcdatPrintf("\n;; *************** function %s *****************\n", symName(fn));
  funcdatPrintf(";; Defined at:\n;;\t\tline %u in file \"%s\"\n", (unsigned)fn->s_line,
                fn->s_filename != nullptr ? fn->s_filename : "");
  funcdatPrintf(";; Parameters:    Size  Location     Type\n");
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) {
    Symbol *p = (Symbol *)vec_elementAt(fn->s_paramlist, i);
    funcdatPrintf(";;  %-12.12s ", symShownName(p));
    funcdatPrintf("%4u ", (unsigned)typeSize(p->s_type));
    out_location(fn, p, !(p->s_preg != 0 && p->s_space == nullptr));
    funcdatPrintf("%.24s", typeText(p->s_type));
    out_targets(p);
    funcdatPrintf("\n");
  }
  if (vec_size(fn->s_paramlist) == 0) funcdatPrintf(";;\t\tNone\n");
  funcdatPrintf(";; Auto vars:     Size  Location     Type\n");
  uint32_t autos = 0;
  for (uint32_t i = 0; i < vec_size(fn->s_autolist); i++) {
    Symbol *a = (Symbol *)vec_elementAt(fn->s_autolist, i);
    if (a->s_flags & SF_FAKE) continue;
    funcdatPrintf(";;  %-12.12s ", symShownName(a));
    funcdatPrintf("%4u ", (unsigned)typeSize(a->s_type));
    if ((a->s_track & ST_INMEM) && a->s_space == nullptr && !out_isReentrant(fn)) funcdatPrintf(" (no storage) ");
    else out_location(fn, a, (a->s_track & ST_INMEM) != 0);
    funcdatPrintf("%.24s", typeText(a->s_type));
    out_targets(a);
    funcdatPrintf("\n");
    autos++;
  }
  if (autos == 0) funcdatPrintf(";;\t\tNone\n");
  funcdatPrintf(";; Return value:  Size  Location     Type\n");
  Type *rt = out_returnType(fn);
  uint32_t rsize = rt != nullptr ? typeSize(rt) : 0;
  /* A void return has size 1 elsewhere; the block names it as none. */
  if (rsize == 0 || rt == nullptr || typeArith(rt) == 0) {
    funcdatPrintf(";;\t\tNone               void\n");
  } else if (sym_ptrToByteNonReent(fn)) {
    funcdatPrintf(";;                  %u    %-9.7s %.24s\n", (unsigned)rsize, regText(fn->s_retsym ? fn->s_retsym->s_reg : 0),
                  typeText(rt));
  } else if (!out_isReentrant(fn)) {
    Symbol *r = fn->s_retsym;
    funcdatPrintf(";;                  %u  %3d[%-6.6s] %.24s\n", (unsigned)rsize, r != nullptr ? (int)r->s_offset : 0,
                  r != nullptr && r->s_space != nullptr ? r->s_space->v_name : "", typeText(rt));
  } else {
    funcdatPrintf(";;                  %u  [STACK] %.24s\n", (unsigned)rsize, typeText(rt));
  }
  funcdatPrintf(";; Registers used:\n");
  int regs = 0;
  for (uint32_t r = 0; r < target.firstTemp; r++) {
    if (fn->s_regsused == nullptr || !bitset_contains(fn->s_regsused, r)) continue;
    funcdatPrintf(regs++ == 0 ? ";;\t\t%s" : ", %s", regText(r));
  }
  funcdatPrintf(regs ? "\n" : ";;\t\tNone\n");
  if (bank_trackingActive()) {
    uint64_t keep = fn->s_keepmask & fn->s_inknown;
    uint64_t known = fn->s_outknown | keep;
    uint64_t values = (fn->s_invalues & keep) | (fn->s_outvalues & fn->s_outknown & ~keep);
    funcdatPrintf(";; Tracked objects:\n;;\t\tOn entry : ");
    asmPrintf("%lX/%lX", (unsigned long)fn->s_inknown, (unsigned long)fn->s_invalues);
    funcdatPrintf("\n;;\t\tOn exit  : ");
    asmPrintf("%lX/%lX", (unsigned long)known, (unsigned long)values);
    funcdatPrintf("\n;;\t\tUnchanged: ");
    asmPrintf("%lX/%lX", (unsigned long)fn->s_keepmask, 0ul);
    funcdatPrintf("\n");
  }
  CallRec *rec = out_rec(fn);
  if (rec != nullptr && vec_size(rec->c_usage) > 0) {
    uint32_t n = vec_size(rec->c_usage);
    funcdatPrintf(";; Data sizes:   ");
    for (uint32_t i = 0; i < n; i++) funcdatPrintf("%8.8s", ((CallUsage *)vec_elementAt(rec->c_usage, i))->u_space->v_name);
    const char *rows[] = {"\n;;      Params:  ", "\n;;      Locals:  ", "\n;;      Temps:   ", "\n;;      Totals:  "};
    uint32_t total = 0;
    for (int row = 0; row < 4; row++) {
      funcdatPrintf("%s", rows[row]);
      for (uint32_t i = 0; i < n; i++) {
        CallUsage *u = (CallUsage *)vec_elementAt(rec->c_usage, i);
        uint32_t v = row == 0 ? u->u_params : row == 1 ? u->u_vars : row == 2 ? u->u_temps : u->u_params + u->u_vars + u->u_temps;
        if (row == 3) total += v;
        funcdatPrintf("%8u", (unsigned)v);
      }
    }
    funcdatPrintf("\n;;Total ram usage: %8u bytes\n", (unsigned)total);
  }
  if (fn->s_hwused != 0) funcdatPrintf(";; Hardware stack levels used: %4u\n", (unsigned)fn->s_hwused);
  if (fn->s_hwbase != 0) funcdatPrintf(";; Hardware stack levels required when called: %4u\n", (unsigned)fn->s_hwbase);
  funcdatPrintf(";; This function calls:\n");
  int calls = 0;
  if (rec != nullptr) {
    for (uint32_t k = 0; k < vec_size(rec->c_node->arcs); k++) {
      DagArc *a = (DagArc *)vec_elementAt(rec->c_node->arcs, k);
      if (!(a->kind & CG_CALL)) continue;
      Symbol *callee = cg_levelCopy((Symbol *)dag_nodeData(a->target), fn->s_levels);
      if (!symIsFunction(callee) || out_excluded(callee)) continue;
      if ((callee->s_flags & (ABSADDR | SF_DECLONLY)) == (ABSADDR | SF_DECLONLY)) continue;
      funcdatPrintf(";;\t\t%s\n", symName(callee));
      calls++;
    }
  }
  if (calls == 0) funcdatPrintf(";;\t\tNothing\n");
  funcdatPrintf(";; This function is called by:\n");
  Vector *callers = out_callers(fn);
  for (uint32_t i = 0; i < vec_size(callers); i++) funcdatPrintf(";;\t\t%s\n", symName((Symbol *)vec_elementAt(callers, i)));
  if (vec_size(callers) == 0) {
    if (int_isMainFunc(fn)) funcdatPrintf(";;\t\tStartup code after reset\n");
    else if (uint32_t lv = int_getFuncLevel(fn)) funcdatPrintf(";;\t\tInterrupt level %u\n", (unsigned)lv);
  }
  vec_destroy(callers);
  if (fn->s_track & (ST_REENTRANT | ST_RECURSIVE))
    funcdatPrintf(";; This function uses a reentrant model%s\n", (fn->s_track & ST_RECURSIVE) ? " (it is recursive)" : "");
  else
    funcdatPrintf(";; This function uses a non-reentrant model\n");
  funcdatPrintf(";;\n");
}

/* ---- The blocks, as the final block loop writes them ---- */

/* A block marked 0x8 ended in a jump to its successor. */
static const uint8_t OUT_BLKJUMPED = 0x8;

static const char *out_outputName(void) { return gCg.outName != nullptr ? gCg.outName : "stdout"; }

static void out_label(int64_t label, const char *text) {
  Node *l = buildtree(O_LABEL, newLabelConst(label), nullptr);
  l->t_text = text;
  genStatement(l);
  freeTree(l);
}

/* The label statement of the function's own symbol: a level copy shares
** the entry tree of the function it copies, whose label names that one. */
static void out_functionLabel(Symbol *fn) {
  Node *id = newNode();
  id->t_op = O_ID;
  id->t_sym = fn;
  id->t_type = fn->s_type;
  Node *l = buildtree(O_LABEL, id, nullptr);
  if (fn->s_func->f_entry != nullptr) l->t_text = fn->s_func->f_entry->t_text;
  genStatement(l);
  freeTree(l);
}

/* Coverage labels bound each block's code: the first block starts where
** the function's code does, later ones at a label of their own. */
void out_blockStart(FuncRec *fp, Block *b, Block *cp) {
  Symbol *fn = fp->f_funcsym;
  if (b->b_startlabel != nullptr && (vec_size(b->b_stmts) != 0 || b->b_next != cp)) {
    asmPrintf("\tglobal\t%s\n", b->b_startlabel);
    if (b == vec_elementAt(fp->f_blocks, 0))
      asmPrintf("\t%s\tequ\t%s\n", b->b_startlabel, symCallName(fn) != nullptr ? symCallName(fn) : symName(fn));
    else
      asmPrintf("%s:\n", b->b_startlabel);
  }
  emitFileLine((int32_t)gLex.line, gLex.file, 0);
  if (b->b_label != 0) out_label(b->b_label, b->b_text);
}

void out_regAllocated(Symbol *var, uint32_t reg) {
  if (gCg.regAnnotate) asmPrintf(";; %s allocated to %s\n", symName(var), regText(reg));
}

void out_asmStatement(Node *stmt) {
  code_forgetBank(stmt);
  emitFileLine((int32_t)gLex.line, gLex.file, 0);
  emitAsmText(stmt);
}

void out_blockEnd(FuncRec *fp, Block *b, Block *cp) {
  if (b->b_next != nullptr && b->b_next != cp) {
    Node *j = buildtree(O_JUMP, newLabelConst(b->b_next->b_label), nullptr);
    j->t_text = b->b_jumptext;
    genStatement(j);
    freeTree(j);
    b->b_flags |= OUT_BLKJUMPED;
  }
  if (b->b_endlabel != nullptr) {
    asmPrintf("\tglobal\t%s\n", b->b_endlabel);
    /* The last block's code ends where the function's does. */
    if (cp == nullptr && vec_size(b->b_succ) == 0) asmPrintf("\t%s\tequ\t__end_of%s\n", b->b_endlabel, symName(fp->f_funcsym));
    else asmPrintf("%s:\n", b->b_endlabel);
  }
}

void out_functionEnd(Symbol *fn) {
  gLex.line = fn->s_endline;
  emitFileLine((int32_t)gLex.line, gLex.file, 0);
  const char *end = stringcache_printf("__end_of%s", symName(fn));
  asmPrintf("GLOBAL\t%s\n\t%s:\n", end, end);
}

static void out_remapLabel(FuncRec *fp, Node *k) {
  if (k == nullptr || k->t_op != O_CONST) return;
  Block *t = func_labelBlock(fp, k->t_val);
  if (t != nullptr && t->b_label != 0) k->t_val = t->b_label;
}

void out_remapBranchTargets(FuncRec *fp) {
  for (uint32_t i = 0; i < vec_size(fp->f_blocks); i++) {
    Block *b = (Block *)vec_elementAt(fp->f_blocks, i);
    if (vec_size(b->b_stmts) == 0) continue;
    Node *last = (Node *)vec_top(b->b_stmts);
    if (last->t_op == O_CBRANCH) {
      out_remapLabel(fp, last->t_right);
    } else if (last->t_op == O_SWITCH) {
      Node *c = last->t_right;
      for (; c != nullptr && c->t_op == O_COMMA; c = c->t_right)
        if (c->t_left != nullptr && c->t_left->t_op == O_CBRANCH) out_remapLabel(fp, c->t_left->t_right);
      out_remapLabel(fp, c);
    }
  }
}

/* A function called here and defined in another module (assembly or C)
** is named to the assembler as global, which leaves it to the linker.
** name is null when the call-name line already declared it; an absolute
** or volatile one had its line from emitAbsConstSym. */
static void out_declareExternal(Symbol *fn, const char *name) {
  if (name == nullptr || (fn->s_flags & (SF_DECLONLY | ABSADDR)) != SF_DECLONLY || symIsVolatile(fn)) return;
  asmPrintf("\tglobal\t%s\n", name);
}

static int out_collectExternal(void *ctx, void *key, void *value) {
  (void)key;
  Symbol *s = (Symbol *)value;
  while (s != nullptr && s->s_level > 0) s = s->s_shadow;
  if (s == nullptr || s->s_storage != GLOBVAR || s->s_func != nullptr || !typeIs(s->s_type, T_FTN)) return 0;
  if ((s->s_flags & (SF_DECLONLY | ABSADDR | SF_REFERENCED)) != (SF_DECLONLY | SF_REFERENCED)) return 0;
  /* An intrinsic ("[p i") is the code generator's own: no module defines it. */
  if (s->s_track & ST_BUILTIN) return 0;
  if (s->s_writtenlevels == 0) vec_add((Vector *)ctx, s);
  return 0;
}

static int out_cmpCallNames(const void *a, const void *b) {
  const Symbol *x = *(Symbol *const *)a, *y = *(Symbol *const *)b;
  const char *nx = symCallName(x) != nullptr ? symCallName(x) : symName(x);
  const char *ny = symCallName(y) != nullptr ? symCallName(y) : symName(y);
  return strcmp(nx, ny);
}

/* The call graph has no node for a function without a body (calls of
** one add no arc), so the function walk does not reach it: the symbol
** table names the ones the trees referenced. */
void out_declareExternals(void) {
  if (gSym.table == nullptr || suppress_output) return;
  Vector *ext = vec_new();
  hash_walk(gSym.table, ext, out_collectExternal);
  vec_sort(ext, out_cmpCallNames);
  for (uint32_t i = 0; i < vec_size(ext); i++) {
    Symbol *s = (Symbol *)vec_elementAt(ext, i);
    asmPrintf("\tglobal\t%s\n", symCallName(s) != nullptr ? symCallName(s) : symName(s));
  }
  vec_destroy(ext);
}

void emitFunction(Symbol *fn, uint32_t depthLess1, CallRec *rec, uint32_t depth) {
  uint16_t level = (uint16_t)gInt.intlevel;
  if (out_isReentrant(fn) && fn->s_writtenlevels != 0) return;
  if (fn->s_func != nullptr && symNeedsLevelCopy(fn, level) && (fn->s_func->f_decllevels & level)) return;
  if (fn->s_createlevel != level && out_namedByB(fn)) return;
  if (!out_isReentrant(fn)) {
    for (uint32_t k = 1; (level >> k) != 0; k++)
      if ((fn->s_createlevel & (level >> k)) && !int_isISR(fn)) asmPrintf("\tglobal\tintlevel%u\n", (unsigned)k);
  }
  if ((fn->s_writtenlevels & level) || (fn->s_track & (OUT_SKIPFN | ST_EXCLUDED)) || out_rec(fn) == nullptr ||
      !symIsFunction(fn))
    return;
  fn->s_writtenlevels |= level;
  if ((fn->s_flags & (ABSADDR | SF_FAKE)) == (ABSADDR | SF_FAKE)) return;
  emitAbsConstSym(fn);
  if (fn->s_aliases != nullptr) {
    Vector *partners = ptrset_vector(fn->s_aliases);
    for (uint32_t i = 0; i < vec_size(partners); i++) {
      Symbol *p = (Symbol *)vec_elementAt(partners, i);
      if (p != fn && !(p->s_track & OUT_PENDING)) emitFunction(p, depthLess1, rec, depth);
    }
    vec_destroy(partners);
  }
  const char *name = symName(fn);
  const char *cname = symCallName(fn);
  if (cname != nullptr && strcmp(cname, name) != 0) {
    symEnsureFrameSyms(fn);
    asmPrintf("\tglobal\t%s\n", cname);
  }
  gLex.curFunc = fn;
  if (fn->s_func == nullptr) {
    out_declareExternal(fn, cname != nullptr && strcmp(cname, name) != 0 ? nullptr : name);
    return;
  }
  fn->s_track &= ~(uint64_t)OUT_PENDING;
  sdb_emitGlobal(fn);
  sdb_printf("{\n");
  Vector *autos = vec_new();
  vec_addAll(autos, fn->s_autolist);
  vec_sort(autos, cg_cmpAutos);
  for (uint32_t i = 0; i < vec_size(autos); i++) sdb_emitSymbol((Symbol *)vec_elementAt(autos, i), 0);
  vec_destroy(autos);
  for (uint32_t i = 0; i < vec_size(fn->s_paramlist); i++) sdb_emitSymbol((Symbol *)vec_elementAt(fn->s_paramlist, i), 0);
  for (uint32_t i = 0; i < vec_size(fn->s_statics); i++) {
    Symbol *s = (Symbol *)vec_elementAt(fn->s_statics, i);
    if (s->s_refcount != 0 || ((s->s_track & ST_VOLATILE) && s->s_level >= 2)) sdb_emitGlobal(s);
  }
  code_bankReset();
  symSetCurrentPos(fn);
  out_commentBlock(fn);
  FuncRec *f = fn->s_func;
  emitObjectPsect(fn, target_codePsect(), 0);
  asmEnsurePsect();
  int fast = isr_useFastReturn(fn);
  if (fast) {
    setSourceFile(out_outputName());
    gLex.line = 0;
  }
  emitFileLine((int32_t)gLex.line, gLex.file, 0);
  asmPrintf("\tglobal\t__size_of%s\n", name);
  asmPrintf("\t__size_of%s\tequ\t__end_of%s-%s\n", name, name, name);
  out_functionLabel(fn);
  if (!fast) func_setPosToStart(fn);
  out_remapBranchTargets(f);
  if (vec_size(f->f_blocks) != 0) {
    func_emitBlocksOutput(f);
  } else {
    emitFunctionEntry(fn);
    emitFunctionExit(fn);
    out_functionEnd(fn);
  }
  gLex.line = fn->s_endline;
  sdb_emitCurLine();
  sdb_printf("} %u\n", (unsigned)fn->s_autosize);
  emitFileLine((int32_t)gLex.line, gLex.file, 0);
  asmPrintf("\tsignat\t%s,%u\n", name, (unsigned)(symSignature(fn) & 0xFFFF));
}
