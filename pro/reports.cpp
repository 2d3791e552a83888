// The ";!" reports of the whole-program pass.
#include "reports.h"

#include <cstring>

#include "callgraph.h"
#include "interrupts.h"
#include "main.h"
#include "space.h"
#include "stackmodel.h"
#include "sym.h"
#include "target.h"
#include "types.h"

#include "../c/common/dag.h"
#include "../common/ptrset.h"
#include "../common/vector.h"

ReportsState gReports = {0xFFFFFFFFu, 0, 0, 0};

void reports_reset(void) { gReports = {0xFFFFFFFFu, 0, 0, 0}; }

static const char kSeparator[] = ";! ---------------------------------------------------------------------------------\n";

static int rep_excluded(const Symbol *s) { return (s->s_track & (ST_EXCLUDED | 0x20)) != 0; }
static int rep_absExternal(const Symbol *s) { return (s->s_flags & (ABSADDR | SF_DECLONLY)) == (ABSADDR | SF_DECLONLY); }
static CallRec *rep_rec(const Symbol *s) { return (CallRec *)s->s_calls; }

/* ---- Pointer list ---- */

static int rep_isPointer(Symbol *s) {
  Type *t = typeStripFtnArray(s->s_type);
  t = typeUnqual(t);
  return t != nullptr && t->t_item == T_PTR;
}

void emitPointerList(void) {
  asmPrintf("\n;!\n;!Pointer List with Targets:\n;!\n");
  int any = 0;
  Vector *nodes = gSym.pointNodes != nullptr ? ptrset_vector(gSym.pointNodes) : vec_new();
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    Symbol *s = n->p_sym;
    if (s == nullptr || !rep_isPointer(s) || (s->s_flags & SF_FRAMEBLOCK)) continue;
    if (s->s_storage == PARVAR || s->s_storage == AUTOVAR) {
      Symbol *owner = symOwnerFunction(s);
      if (owner != nullptr && (owner->s_track & 0x20)) continue;
    }
    any = 1;
    asmPrintf(";!    %s\t%s size(%u) Largest target is %u", pointNodeName(n), typeText(s->s_type),
              (unsigned)pointSize(n), (unsigned)n->p_maxsize);
    Vector *targets = ptrset_vector(n->p_targets);
    for (uint32_t k = 0; k < vec_size(targets); k++) {
      PointNode *tn = (PointNode *)vec_elementAt(targets, k);
      Symbol *t = tn->p_sym;
      if (k % 4 == 0) asmPrintf("\n;!\t\t -> ");
      asmPrintf("%s", pointNodeName(tn));
      if (t != nullptr && symIsFunction(t)) asmPrintf("(), ");
      else if (t != nullptr && t->s_space != nullptr && t->s_type != nullptr)
        asmPrintf("(%s[%u]), ", t->s_space->v_name, (unsigned)typeSize(t->s_type));
      else asmPrintf("(UNKNOWN), ");
    }
    vec_destroy(targets);
    asmPrintf("\n;!\n");
  }
  vec_destroy(nodes);
  if (!any) asmPrintf(";!    None.\n");
  asmPrintf("\n");
}

/* ---- Critical paths ---- */

static CallUsage *rep_usage(Symbol *fn, VarSpace *space) {
  CallRec *r = rep_rec(fn);
  for (uint32_t i = 0; r != nullptr && i < vec_size(r->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(r->c_usage, i);
    if (u->u_space == space) return u;
  }
  return nullptr;
}

static void rep_critVisit(Symbol *fn, uint32_t, CallRec *rec, uint32_t) {
  VarSpace *space = (VarSpace *)vec_elementAt(gSpace.autos, gReports.critSpace);
  if (gCallGraph.rootStart) {
    if (gReports.critAny && gReports.critNone) asmPrintf(";!    None.\n");
    asmPrintf(";!\n;!Critical Paths under %s in %s\n;!\n", symName(fn), space->v_name);
    gReports.critNone = 1;
    gReports.critAny = 1;
  }
  CallUsage *own = rep_usage(fn, space);
  if (own == nullptr || rec == nullptr) return;
  for (uint32_t k = 0; k < vec_size(rec->c_node->arcs); k++) {
    DagArc *a = (DagArc *)vec_elementAt(rec->c_node->arcs, k);
    Symbol *t = cg_levelCopy((Symbol *)dag_nodeData(a->target), fn->s_levels);
    CallRec *tr = rep_rec(t);
    if (tr == nullptr || (tr->c_flags & CR_VARIABLE)) continue;
    CallUsage *u = rep_usage(t, space);
    if (u == nullptr || u->u_vars + u->u_temps + u->u_params == 0) continue;
    if (u->u_base + u->u_vars + u->u_temps + u->u_params != own->u_base) continue;
    asmPrintf(";!    %s->%s\n", symName(fn), symName(t));
    gReports.critNone = 0;
  }
}

void emitCriticalPaths(uint32_t spaceIndex) {
  if (spaceIndex >= vec_size(gSpace.autos)) return;
  gReports.critSpace = spaceIndex;
  cg_walkRootsArg(rep_critVisit, CR_FUNCTION);
}

void emitCriticalPathsEnd(void) {
  if (gReports.critNone) asmPrintf(";!    None.\n");
  gReports.critNone = 0;
  gReports.critAny = 0;
}

/* ---- Call-graph tables ---- */

static uint32_t rep_autoBytes(Symbol *fn) {
  uint32_t n = fn->s_tempsize + fn->s_savesize;
  for (uint32_t i = 0; i < vec_size(fn->s_autolist); i++) n += typeSize(((Symbol *)vec_elementAt(fn->s_autolist, i))->s_type);
  return n;
}

static void rep_tableVisit(Symbol *fn, uint32_t, CallRec *rec, uint32_t) {
  if (gCallGraph.rootStart) {
    if (gReports.maxDepth != 0xFFFFFFFFu && (gCg.stackModel & STACK_COMPILED)) {
      asmPrintf("%s", kSeparator);
      asmPrintf(";! Estimated maximum stack depth %d\n", (int)gReports.maxDepth);
    }
    gReports.maxDepth = 0;
    asmPrintf("%s", kSeparator);
    asmPrintf(";! (Depth) Function   \t        Calls       Base Space   Used Autos Params    Refs\n");
  }
  if (rep_excluded(fn) || rep_absExternal(fn)) return;
  asmPrintf("%s", kSeparator);
  if (fn->s_hwdepth > gReports.maxDepth) gReports.maxDepth = fn->s_hwdepth;
  char line[256];
  const char *name = symName(fn), *cname = symCallName(fn);
  int n = cname != nullptr && strcmp(cname, name) != 0
              ? snprintf(line, sizeof line, ";! (%u) %s(%s)", (unsigned)fn->s_hwdepth, name, cname)
              : snprintf(line, sizeof line, ";! (%u) %s", (unsigned)fn->s_hwdepth, name);
  if (n < 0) n = 0;
  if ((size_t)n >= sizeof line) n = (int)sizeof line - 1;
  asmPrintf("%s%*s", line, n < 58 ? 58 - n : 0, "");
  uint32_t autos = rep_autoBytes(fn), params = fn->s_bigretsize + (uint32_t)fn->s_parsize;
  asmPrintf("%4lu %5lu %6lu %7u\n", (unsigned long)(autos + params), (unsigned long)autos, (unsigned long)params,
            rec != nullptr ? (unsigned)rec->c_refs : 0u);
  if (rec == nullptr) return;
  for (uint32_t i = 0; i < vec_size(rec->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(rec->c_usage, i);
    if (u->u_vars + u->u_temps + u->u_params == 0) continue;
    asmPrintf(";!%43s", "");
    asmPrintf("%4u %-7.7s %4u %5u %6u\n", (unsigned)u->u_base, u->u_space->v_name,
              (unsigned)(u->u_vars + u->u_temps + u->u_params), (unsigned)(u->u_vars + u->u_temps), (unsigned)u->u_params);
  }
  for (uint32_t k = 0; k < vec_size(rec->c_node->arcs); k++) {
    DagArc *a = (DagArc *)vec_elementAt(rec->c_node->arcs, k);
    if (!(a->kind & (CG_CALL | CG_ARGUMENT))) continue;
    Symbol *t = cg_levelCopy((Symbol *)dag_nodeData(a->target), gInt.intlevel);
    if (!symIsFunction(t) || rep_absExternal(t) || rep_excluded(t)) continue;
    asmPrintf((a->kind & CG_CALL) ? ";!%36.36s%s\n" : ";!%36.36s (ARG)%s\n", symName(t),
              (a->extra & CG_VIAPOINTER) ? " *" : "");
  }
}

void emitCallGraphReport(void) {
  gReports.maxDepth = 0xFFFFFFFFu;
  cg_walkRootsArg(rep_tableVisit, CR_FUNCTION);
}

/* ---- Call-graph graphs ---- */

/* Prints fn and, below it, every function it reaches; the visited mark
** stops a cycle at the repeated function, so a function reached along
** several paths is printed under each and the cost follows the output. */
static void rep_printTree(Symbol *fn, uint32_t depth, uint32_t kind, uint32_t extra) {
  CallRec *rec = rep_rec(fn);
  if (rec == nullptr || (rec->c_flags & CR_VISITED)) return;
  rec->c_flags |= CR_VISITED;
  asmPrintf(";! %*s", (int)(2 * depth), "");
  const char *name = symName(fn), *cname = symCallName(fn);
  if (cname != nullptr && strcmp(cname, name) != 0) asmPrintf("%s(%s)", name, cname);
  else asmPrintf("%s", name);
  if (depth == 0) asmPrintf(" (ROOT)");
  else if (kind & CG_ARGUMENT) asmPrintf(" (ARG)");
  if (extra & CG_VIAPOINTER) asmPrintf(" *");
  asmPrintf("\n");
  for (uint32_t k = 0; k < vec_size(rec->c_node->arcs); k++) {
    DagArc *a = (DagArc *)vec_elementAt(rec->c_node->arcs, k);
    if (!(a->kind & (CG_CALL | CG_ARGUMENT))) continue;
    Symbol *t = cg_levelCopy((Symbol *)dag_nodeData(a->target), fn->s_levels);
    CallRec *tr = rep_rec(t);
    if (tr == nullptr || !(tr->c_flags & (CR_FUNCTION | CR_VARIABLE)) || rep_excluded(t)) continue;
    rep_printTree(t, depth + 1, a->kind, a->extra);
  }
  rec->c_flags &= ~CR_VISITED;
}

static void rep_graphVisit(Symbol *fn, uint32_t, CallRec *, uint32_t) {
  if (!gCallGraph.rootStart) return;
  rep_printTree(fn, 0, 0, 0);
  asmPrintf("\n;!\n");
}

void emitCallGraphGraphs(void) {
  asmPrintf(";!\n;! Call Graph Graphs:\n;!\n");
  cg_walkRootsArg(rep_graphVisit, CR_FUNCTION);
}
