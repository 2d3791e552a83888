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
#include "../common/bitset.h"
#include "../common/html.h"
#include "../common/ptrset.h"
#include "../common/ptrset.h"
#include "../common/vector.h"

// Turns the results of the whole-program analysis into readable output: comment lines through
// asmPrintf, and table cells through the HTML routines, which run only while gCg.udfOpen is set.
// The reports about functions pass a static visitor to cg_walkRootsArg, and the visitors of the
// assembly reports start a new heading, table or tree when gCallGraph.rootStart is set. What must
// last from one visit or one root to the next lives in gReports. Critical paths therefore take one
// emitCriticalPaths call for each space and then emitCriticalPathsEnd, which closes the last
// heading.
ReportsState gReports = {0xFFFFFFFFu, 0, 0, 0, nullptr};

// The listed set belongs to gReports, so it is destroyed before the record is overwritten. The
// next table walk makes a new one at its first root.
void reports_reset(void) {
  if (gReports.tableListed != nullptr) ptrset_destroy(gReports.tableListed);
  gReports = {0xFFFFFFFFu, 0, 0, 0, nullptr};
}

static const char kSeparator[] = ";! ---------------------------------------------------------------------------------\n";

static int rep_excluded(const Symbol *s) { return (s->s_track & (ST_EXCLUDED | 0x20)) != 0; }
// Both flags must be set. A function with only one of them still gets its table and its place
// among the callees.
static int rep_absExternal(const Symbol *s) { return (s->s_flags & (ABSADDR | SF_DECLONLY)) == (ABSADDR | SF_DECLONLY); }
static CallRec *rep_rec(const Symbol *s) { return (CallRec *)s->s_calls; }

/* ---- Pointer list ---- */

static int rep_isPointer(Symbol *s) {
  // The test applies to what remains after both stripping steps, not to the declared type, so
  // wrapped pointers can be listed too.
  Type *t = typeStripFtnArray(s->s_type);
  t = typeUnqual(t);
  return t != nullptr && t->t_item == T_PTR;
}

void emitPointerList(void) {
  asmPrintf("\n;!\n;!Pointer List with Targets:\n;!\n");
  int any = 0;
  // Without a node set an empty vector stands in, so the loop and the vec_destroy below need no
  // null case.
  Vector *nodes = gSym.pointNodes != nullptr ? ptrset_vector(gSym.pointNodes) : vec_new();
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    Symbol *s = n->p_sym;
    if (s == nullptr || !rep_isPointer(s) || (s->s_flags & SF_FRAMEBLOCK)) continue;
    // Parameters and autos follow their function: if the owner's track has this bit, they are left
    // out with it. Symbols of other storage are not tested.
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
      // A new line starts before targets 0, 4, 8 and so on, so nine targets take three lines.
      if (k % 4 == 0) asmPrintf("\n;!\t\t -> ");
      asmPrintf("%s", pointNodeName(tn));
      // Functions are tested first and print no size. Any other target needs both a space and a
      // type for its "name[size]" text; if either is missing it is shown as UNKNOWN.
      if (t != nullptr && symIsFunction(t)) asmPrintf("(), ");
      else if (t != nullptr && t->s_space != nullptr && t->s_type != nullptr)
        asmPrintf("(%s[%u]), ", t->s_space->v_name, (unsigned)typeSize(t->s_type));
      else asmPrintf("(UNKNOWN), ");
    }
    vec_destroy(targets);
    asmPrintf("\n;!\n");
  }
  vec_destroy(nodes);
  // The flag is set only after the filters, so a set whose nodes were all skipped also reports
  // None.
  if (!any) asmPrintf(";!    None.\n");
  asmPrintf("\n");
}

/* ---- Critical paths ---- */

static CallUsage *rep_usage(Symbol *fn, VarSpace *space) {
  // A function without a call record gives null, because the loop condition tests r before it
  // touches the usage list.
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
    // Whether a heading stayed empty is known only when the next one begins, so the None line of
    // the previous root, or of the previous space, is written here.
    if (gReports.critAny && gReports.critNone) asmPrintf(";!    None.\n");
    asmPrintf(";!\n;!Critical Paths under %s in %s\n;!\n", symName(fn), space->v_name);
    gReports.critNone = 1;
    gReports.critAny = 1;
  }
  CallUsage *own = rep_usage(fn, space);
  // This return comes after the heading, so a root that uses nothing in the space still gets its
  // heading and later its None line.
  if (own == nullptr || rec == nullptr) return;
  for (uint32_t k = 0; k < vec_size(rec->c_node->arcs); k++) {
    DagArc *a = (DagArc *)vec_elementAt(rec->c_node->arcs, k);
    Symbol *t = cg_levelCopy((Symbol *)dag_nodeData(a->target), fn->s_levels);
    CallRec *tr = rep_rec(t);
    if (tr == nullptr || (tr->c_flags & CR_VARIABLE)) continue;
    CallUsage *u = rep_usage(t, space);
    // A callee that occupies nothing in this space cannot push its caller upwards.
    if (u == nullptr || u->u_vars + u->u_temps + u->u_params == 0) continue;
    // The arc is critical when the callee's area ends exactly where the caller's begins. With a
    // callee at base 16 using 6 + 2 + 4 bytes the end is 28: a caller based at 28 is listed, while
    // one based at 30 was placed by something else. Several callees can end at the same address,
    // and then each is printed.
    if (u->u_base + u->u_vars + u->u_temps + u->u_params != own->u_base) continue;
    asmPrintf(";!    %s->%s\n", symName(fn), symName(t));
    gReports.critNone = 0;
  }
}

void emitCriticalPaths(uint32_t spaceIndex) {
  // rep_critVisit indexes gSpace.autos with this number unchecked, so the range is tested before
  // the walk.
  if (spaceIndex >= vec_size(gSpace.autos)) return;
  gReports.critSpace = spaceIndex;
  cg_walkRootsArg(rep_critVisit, CR_FUNCTION);
}

void emitCriticalPathsEnd(void) {
  // No further heading follows to write the None line for the last one, so it is written here.
  // Clearing both flags keeps a later run from closing a heading of this one.
  if (gReports.critNone) asmPrintf(";!    None.\n");
  gReports.critNone = 0;
  gReports.critAny = 0;
}

/* ---- Call-graph tables ---- */

static uint32_t rep_autoBytes(Symbol *fn) {
  // Each auto counts by its type size, wherever it was placed, so this sum can differ from the
  // per-space rows, which come from the usage records.
  uint32_t n = fn->s_tempsize + fn->s_savesize;
  for (uint32_t i = 0; i < vec_size(fn->s_autolist); i++) n += typeSize(((Symbol *)vec_elementAt(fn->s_autolist, i))->s_type);
  return n;
}

static void rep_tableVisit(Symbol *fn, uint32_t, CallRec *rec, uint32_t) {
  if (gCallGraph.rootStart) {
    // The depth of a table is complete only when the next root starts, so it is printed ahead of
    // that root's header. The value 0xFFFFFFFF means that no table precedes this one.
    if (gReports.maxDepth != 0xFFFFFFFFu && (gCg.stackModel & STACK_COMPILED)) {
      asmPrintf("%s", kSeparator);
      asmPrintf(";! Estimated maximum stack depth %d\n", (int)gReports.maxDepth);
    }
    gReports.maxDepth = 0;
    asmPrintf("%s", kSeparator);
    asmPrintf(";! (Depth) Function   \t        Calls       Base Space   Used Autos Params    Refs\n");
    if (gReports.tableListed == nullptr) gReports.tableListed = ptrset_new(nullptr);
    // The set is emptied for each root, not for the whole report, so a function reached from two
    // roots appears in both tables.
    ptrset_empty(gReports.tableListed);
  }
  // Skipped functions leave before they are recorded and before they can raise maxDepth, but after
  // the header, so a skipped root still opens its table.
  if (rep_excluded(fn) || rep_absExternal(fn)) return;
  /* The root's walk meets a function that calls itself once more through
  ** its own arc; its table lists it once. */
  if (gReports.tableListed != nullptr) {
    if (ptrset_contains(gReports.tableListed, fn)) return;
    ptrset_add(gReports.tableListed, fn);
  }
  asmPrintf("%s", kSeparator);
  if (fn->s_hwdepth > gReports.maxDepth) gReports.maxDepth = fn->s_hwdepth;
  // The name part is built in a buffer first because its length decides the padding before the
  // number columns.
  char line[256];
  const char *name = symName(fn), *cname = symCallName(fn);
  int n = cname != nullptr && strcmp(cname, name) != 0
              ? snprintf(line, sizeof line, ";! (%u) %s(%s)", (unsigned)fn->s_hwdepth, name, cname)
              : snprintf(line, sizeof line, ";! (%u) %s", (unsigned)fn->s_hwdepth, name);
  if (n < 0) n = 0;
  // snprintf returns the length the full text would have had. A text of 300 characters is cut to
  // 255, and n must follow or the padding would be computed from text that was not printed.
  if ((size_t)n >= sizeof line) n = (int)sizeof line - 1;
  // Pads to column 58: a text of 20 characters gets 38 blanks. A longer one gets none and moves
  // its numbers to the right.
  asmPrintf("%s%*s", line, n < 58 ? 58 - n : 0, "");
  // The parameter figure includes s_bigretsize. With 6 bytes of autos, 2 of parameters and no such
  // return area, the row shows 8, 6 and 2.
  uint32_t autos = rep_autoBytes(fn), params = fn->s_bigretsize + (uint32_t)fn->s_parsize;
  asmPrintf("%4lu %5lu %6lu %7u\n", (unsigned long)(autos + params), (unsigned long)autos, (unsigned long)params,
            rec != nullptr ? (unsigned)rec->c_refs : 0u);
  // Without a record the function keeps its main row, with 0 references, and has no space or
  // callee rows.
  if (rec == nullptr) return;
  for (uint32_t i = 0; i < vec_size(rec->c_usage); i++) {
    CallUsage *u = (CallUsage *)vec_elementAt(rec->c_usage, i);
    if (u->u_vars + u->u_temps + u->u_params == 0) continue;
    asmPrintf(";!%43s", "");
    // The space name is padded and also cut to seven characters, so a long name cannot shift the
    // columns.
    asmPrintf("%4u %-7.7s %4u %5u %6u\n", (unsigned)u->u_base, u->u_space->v_name,
              (unsigned)(u->u_vars + u->u_temps + u->u_params), (unsigned)(u->u_vars + u->u_temps), (unsigned)u->u_params);
  }
  for (uint32_t k = 0; k < vec_size(rec->c_node->arcs); k++) {
    DagArc *a = (DagArc *)vec_elementAt(rec->c_node->arcs, k);
    if (!(a->kind & (CG_CALL | CG_ARGUMENT))) continue;
    Symbol *t = cg_levelCopy((Symbol *)dag_nodeData(a->target), gInt.intlevel);
    if (!symIsFunction(t) || rep_absExternal(t) || rep_excluded(t)) continue;
    // Both formats take the same two arguments. An arc that carries both kinds is shown as a plain
    // call.
    asmPrintf((a->kind & CG_CALL) ? ";!%36.36s%s\n" : ";!%36.36s (ARG)%s\n", symName(t),
              (a->extra & CG_VIAPOINTER) ? " *" : "");
  }
}

void emitCallGraphReport(void) {
  // Marks that no table has been written yet, so the first root prints no depth line.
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
  // The mark lasts only while fn is on the current path. The early return above comes before it is
  // set, and no return may be added between here and the clearing below, or fn would vanish from
  // later trees.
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
  // rep_printTree descends by itself, so the visits to the functions below a root must do nothing.
  if (!gCallGraph.rootStart) return;
  rep_printTree(fn, 0, 0, 0);
  asmPrintf("\n;!\n");
}

void emitCallGraphGraphs(void) {
  asmPrintf(";!\n;! Call Graph Graphs:\n;!\n");
  cg_walkRootsArg(rep_graphVisit, CR_FUNCTION);
}

/* ---- HTML tables ---- */

static Type *rep_returnType(Symbol *fn) {
  Type *t = typeUnqual(fn->s_type);
  // One qualifier layer that is still there after typeUnqual is removed here; a type that is then
  // no function gives null.
  if (t != nullptr && t->t_item == T_QUAL) t = t->t_base;
  return t != nullptr && t->t_item == T_FTN ? t->t_base : nullptr;
}

void emitReportTables(Vector *debugSyms) {
  if (!gCg.udfOpen) return;
  HTML_heading(2, "C Symbol Information\n");
  // No call ends a row. The table is opened with six columns and each symbol writes six cells, so
  // the count, the headings and the cells must change together.
  HTML_startTable(6);
  HTML_cell("<b>Name</b>");
  HTML_cell("<b>Type</b>");
  HTML_cell("<b>Space</b>");
  HTML_cell("<b>Size</b>");
  HTML_cell("<b>File Name</b>");
  HTML_cell("<b>Line number</b>");
  for (uint32_t i = 0; i < vec_size(debugSyms); i++) {
    Symbol *s = (Symbol *)vec_elementAt(debugSyms, i);
    HTML_cell("<code>%s</code>", symName(s));
    HTML_cell("<code>%s</code>", typeText(s->s_type));
    HTML_cell("%s", s->s_space != nullptr ? s->s_space->v_name : "");
    HTML_cell("%lu", (unsigned long)typeSize(s->s_type));
    HTML_cell("%s", s->s_filename != nullptr ? s->s_filename : "");
    HTML_cell("%u", (unsigned)s->s_line);
  }
  HTML_endTable();
  HTML_heading(2, "Pointer list with targets");
  HTML_startTable(4);
  HTML_cell("<b>Pointer Name</b>");
  HTML_cell("<b>Pointer Type</b>");
  HTML_cell("<b>Pointer Size</b>");
  HTML_cell("<b>Largest Pointer Target</b>");
  // The headings fill two rows of four, one for pointers and one for targets. This blank cell
  // indents the second, as the blank first cell of each target row does.
  HTML_cell("%s", "");
  HTML_cell("<b>-> Target Name</b>");
  HTML_cell("<b>Target Space</b>");
  HTML_cell("<b>Target Size</b>");
  Vector *nodes = gSym.pointNodes != nullptr ? ptrset_vector(gSym.pointNodes) : vec_new();
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    Symbol *s = n->p_sym;
    if (s == nullptr || !rep_isPointer(s)) continue;
    if (s->s_storage == PARVAR || s->s_storage == AUTOVAR) {
      Symbol *owner = symOwnerFunction(s);
      if (owner != nullptr && (owner->s_track & 0x20)) continue;
    }
    HTML_cell("%s", pointNodeName(n));
    HTML_cell("%s", typeText(s->s_type));
    HTML_cell("%lu", (unsigned long)pointSize(n));
    HTML_cell("%ld", (long)n->p_maxsize);
    Vector *targets = ptrset_vector(n->p_targets);
    for (uint32_t k = 0; k < vec_size(targets); k++) {
      PointNode *tn = (PointNode *)vec_elementAt(targets, k);
      Symbol *t = tn->p_sym;
      HTML_cell("%s", "");
      HTML_cell("-> %s", pointNodeName(tn));
      HTML_cell("%s", t != nullptr && t->s_space != nullptr ? t->s_space->v_name : "");
      HTML_cell("%ld", (long)(t != nullptr && t->s_type != nullptr ? typeSize(t->s_type) : 0));
    }
    vec_destroy(targets);
  }
  vec_destroy(nodes);
  HTML_endTable();
}

static void rep_varTable(Vector *vars, int autos) {
  // The table is opened by the first row that passes the filter, so a list with nothing to show
  // prints None and no empty table.
  uint32_t rows = 0;
  for (uint32_t i = 0; i < vec_size(vars); i++) {
    Symbol *v = (Symbol *)vec_elementAt(vars, i);
    if (autos && (v->s_flags & SF_FAKE)) continue;
    if (rows++ == 0) {
      HTML_startTable(4);
      HTML_cell("<b>Name</b>");
      HTML_cell("<b>Size</b>");
      HTML_cell("<b>Reg/space</b>");
      HTML_cell("<b>Type</b>");
    }
    HTML_cell("<code>%s</code>", symShownName(v));
    HTML_cell(autos ? "%lu " : "%lu", (unsigned long)typeSize(v->s_type));
    // Autos are judged by their track bit, parameters by having no s_preg. An offset of 4 in a
    // space named X prints as "4[X]".
    int inMemory = autos ? (v->s_track & ST_INMEM) != 0 : v->s_preg == 0;
    if (inMemory) HTML_cell("%d[%s] ", (int)v->s_offset, v->s_space != nullptr ? v->s_space->v_name : "");
    else HTML_cell("%s", regText(v->s_reg));
    HTML_cell("%s", typeText(v->s_type));
  }
  if (rows) HTML_endTable();
  else HTML_printf(autos ? "None" : "<br>\nNone");
}

static void rep_udfVisit(Symbol *fn, uint32_t, CallRec *, uint32_t) {
  if (fn->s_func == nullptr) return;
  HTML_cell("<code>%s</code>", symName(fn));
  // The name and this empty cell use up both columns of the table emitFunctionTables opened; the
  // details are written after them.
  HTML_cell("%s", "");
  HTML_heading(4, "Parameters");
  rep_varTable(fn->s_paramlist, 0);
  HTML_heading(4, "Auto variables");
  rep_varTable(fn->s_autolist, 1);
  HTML_heading(4, "Return value");
  Type *rt = rep_returnType(fn);
  HTML_printf("type: %s\n", rt != nullptr ? typeText(rt) : "");
  HTML_printf("size: %ld\n", (long)(rt != nullptr ? typeSize(rt) : 0));
  HTML_heading(4, "Registers used");
  int regs = 0;
  // Only numbers below the first temporary are registers. A function without a register set falls
  // through to None.
  for (uint32_t r = 0; r < target.firstTemp; r++) {
    if (fn->s_regsused == nullptr || !bitset_contains(fn->s_regsused, r)) continue;
    // The counter also picks the separator: the first name has no comma before it.
    HTML_printf(regs++ ? ", %s" : "%s", regText(r));
  }
  if (!regs) HTML_printf("None\n");
}

void emitFunctionTables(void) {
  if (!gCg.udfOpen) return;
  HTML_heading(2, "Function Information");
  HTML_anchor("funcinfo");
  HTML_startTable(2);
  cg_walkRootsArg(rep_udfVisit, 14);
  HTML_endTable();
}
