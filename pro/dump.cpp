// The reader's check aid: symbols, strings, initialisers and function
// trees written to the developer log after all input is read.
#include "dump.h"

#include <cinttypes>
#include <cstdlib>

#include "alloc.h"
#include "buffer.h"
#include "callgraph.h"
#include "dag.h"
#include "func.h"
#include "hash.h"
#include "lex.h"
#include "ptrset.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "trees.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"
#include "zeldebug.h"

// Formats symbols, statement trees and whole-program results as text lines, which dump_read and
// dump_wpa send to the developer log when zeldebug_flags is nonzero. Trees go through one
// recursive printer that appends to a Buf; dump_tree wraps it and interns the text, so a caller
// can pass the result straight to a log call and has nothing to free. Both dumps read the global
// tables of other modules and keep no state here. Lists taken from a hash table or a pointer set
// are sorted by serial first, so that the order of lines does not hang on the container.
static void dp_tree(Buf *b, const Node *t) {
  if (t == nullptr) {
    buf_puts(b, "<null>");
    return;
  }
  switch (t->t_op) {
  case O_ID: buf_puts(b, t->t_sym && t->t_sym->s_basename ? t->t_sym->s_basename : "?"); break;
  case O_CONST: buf_printf(b, "%" PRId64 ":%s", t->t_val, typeDumpText(t->t_type)); break;
  case O_FCONST: buf_printf(b, "%g:%s", t->t_fval, typeDumpText(t->t_type)); break;
  case O_TYPE: buf_printf(b, "`%s", typeDumpText(t->t_type)); break;
  case O_EMPTY: buf_puts(b, ".."); break;
  case O_REG: buf_printf(b, "REG%" PRId64, t->t_val); break;
  case O_ASM:
    /* The text on the dump's one line: a line end is written as \n. */
    buf_puts(b, "[; \"");
    for (const char *p = t->t_asm ? t->t_asm : ""; *p; p++) {
      if (*p == '\n') buf_puts(b, "\\n");
      else buf_putc(b, *p);
    }
    buf_putc(b, '"');
    break;
  default:
    // The operator's text comes first, then the left and the right operand. An operator of any
    // other arity prints its text alone, and its operand fields are not read.
    buf_puts(b, operatorNames[t->t_op]);
    if (op_arity(t->t_op) == UNARY || op_arity(t->t_op) == BINARY) {
      buf_putc(b, ' ');
      dp_tree(b, t->t_left);
    }
    if (op_arity(t->t_op) == BINARY) {
      buf_putc(b, ' ');
      dp_tree(b, t->t_right);
    }
    break;
  }
  // Tested after the switch, so a leaf such as a constant shows its node sequence as well as an
  // operator does.
  if (t->t_seq != nullptr) {
    buf_puts(b, " {");
    for (uint32_t i = 0; i < vec_size(t->t_seq); i++) {
      buf_putc(b, ' ');
      dp_tree(b, (const Node *)vec_elementAt(t->t_seq, i));
    }
    buf_puts(b, " }");
  }
}

const char *dump_tree(const Node *tree) {
  Buf b = BUF_INIT;
  dp_tree(&b, tree);
  // The interned copy outlives the buffer, which is freed before the return.
  const char *s = stringcache_add(buf_cstr(&b));
  buf_free(&b);
  return s;
}

static int dp_collect(void *ctx, void *key, void *value) {
  vec_add((Vector *)ctx, value);
  return 0;
}

// The sort hands over pointers to the vector's elements, hence the extra dereference. Comparing
// instead of subtracting avoids a wrapped difference between distant serials.
static int dp_bySerial(const void *a, const void *b) {
  const Symbol *x = *(const Symbol *const *)a, *y = *(const Symbol *const *)b;
  return x->s_serial < y->s_serial ? -1 : x->s_serial > y->s_serial;
}

/* Parameters and autos also show where they live: storage, register, offset. */
static void dp_locals(const char *kind, Vector *v, int frame) {
  for (uint32_t i = 0; i < vec_size(v); i++) {
    Symbol *s = (Symbol *)vec_elementAt(v, i);
    // Statics are passed with frame 0 and so show only name and type.
    if (frame)
      zeldebug_printf("  %s %s %s st=%u reg=%u off=%d", kind, s->s_basename, typeDumpText(s->s_type),
                      (unsigned)s->s_storage, (unsigned)s->s_reg, (int)s->s_offset);
    else
      zeldebug_printf("  %s %s %s", kind, s->s_basename, typeDumpText(s->s_type));
  }
}

void dump_read(void) {
  if (zeldebug_flags == 0 || gSym.table == nullptr) return;
  zeldebug_printf("=== dump read ===");
  Vector *syms = vec_new_func(__FILE__, __LINE__);
  hash_walk(gSym.table, syms, dp_collect);
  // The walk delivers the symbols in table order. Sorting once here serves both loops over syms,
  // the symbol lines and the initialiser lines.
  vec_sort(syms, dp_bySerial);
  for (uint32_t i = 0; i < vec_size(syms); i++) {
    Symbol *s = (Symbol *)vec_elementAt(syms, i);
    if (s->s_flags & SF_BASICTYPE) continue;
    zeldebug_printf("sym %s %c %u %u %u %s", s->s_basename, s->s_class ? s->s_class : '-', (unsigned)s->s_storage,
                    (unsigned)s->s_level, (unsigned)typeSize(s->s_type), typeDumpText(s->s_type));
  }
  for (uint32_t i = 0; i < vec_size(gLex.strings); i++) {
    StringRec *r = (StringRec *)vec_elementAt(gLex.strings, i);
    Buf b = BUF_INIT;
    // The loop counts by sr_length instead of stopping at a zero, so zero bytes inside the string
    // are shown too.
    for (uint32_t k = 0; k < r->sr_length; k++) buf_printf(&b, " %u", (unsigned)r->sr_bytes[k]);
    zeldebug_printf("str %s%s", r->sr_sym->s_basename, buf_cstr(&b));
    buf_free(&b);
  }
  for (uint32_t i = 0; i < vec_size(gLex.tails); i++) {
    StringRec *r = (StringRec *)vec_elementAt(gLex.tails, i);
    zeldebug_printf("tail %s %s+%u", r->sr_sym->s_basename, r->sr_parent->sr_sym->s_basename, (unsigned)r->sr_offset);
  }
  for (uint32_t i = 0; i < vec_size(syms); i++) {
    Symbol *s = (Symbol *)vec_elementAt(syms, i);
    // A function symbol is left out even with both fields set; function bodies are printed from
    // gFunc.funcs below.
    if (s->s_init != nullptr && s->s_inittree != nullptr && !symIsFunction(s))
      zeldebug_printf("init %s %s", s->s_basename, dump_tree(s->s_inittree));
  }
  vec_destroy(syms);
  for (uint32_t i = 0; i < vec_size(gFunc.funcs); i++) {
    FuncRec *f = (FuncRec *)vec_elementAt(gFunc.funcs, i);
    zeldebug_printf("func %s", f->f_funcsym->s_basename);
    dp_locals("par", f->f_funcsym->s_paramlist, 1);
    dp_locals("auto", f->f_funcsym->s_autolist, 1);
    dp_locals("static", f->f_funcsym->s_statics, 0);
    for (uint32_t k = 0; k < vec_size(f->f_stmts); k++) {
      Node *t = (Node *)vec_elementAt(f->f_stmts, k);
      zeldebug_printf("  %u %s", (unsigned)t->t_line, dump_tree(t));
    }
  }
  zeldebug_printf("=== end ===");
}

/* ---- The whole-program pass ---- */

static char dp_model(const Symbol *fn) {
  // The top bit is tested first, so a function that has both bits set prints R.
  if (fn->s_track & 0x80000000u) return 'R';
  return (fn->s_track & 0x4000) ? 'r' : 'c';
}

static int dp_byNodeSerial(const void *a, const void *b) {
  uint32_t x = (*(PointNode *const *)a)->p_serial, y = (*(PointNode *const *)b)->p_serial;
  return x < y ? -1 : x > y;
}

static void dp_objects(Vector *list, const char *name) {
  for (uint32_t i = 0; i < vec_size(list); i++) {
    Symbol *s = (Symbol *)vec_elementAt(list, i);
    Buf b = BUF_INIT;
    buf_printf(&b, "obj %s %s %s %u", s->s_basename, name, s->s_space ? s->s_space->v_name : "-",
               (unsigned)typeSize(s->s_type));
    // The address is optional, so the line is put together in a buffer and reaches the log in one
    // call.
    if (s->s_flags & 0x80) buf_printf(&b, " @0x%X", (unsigned)s->s_addr);
    zeldebug_printf("%s", buf_cstr(&b));
    buf_free(&b);
  }
}

static void dp_spaces(Vector *list) {
  for (uint32_t i = 0; i < vec_size(list); i++) {
    VarSpace *v = (VarSpace *)vec_elementAt(list, i);
    zeldebug_printf("space %s 0x%X %u %u", v->v_name, (unsigned)v->v_low, (unsigned)v->v_size, (unsigned)varspaceUsed(v));
  }
}

void dump_wpa(void) {
  if (zeldebug_flags == 0) return;
  zeldebug_printf("=== dump wpa ===");
  Vector *fl = gWpa.funcList;
  for (uint32_t i = 0; i < vec_size(fl); i++) {
    Symbol *f = (Symbol *)vec_elementAt(fl, i);
    zeldebug_printf("fn %s %u %c %d %u %u %u", f->s_basename, (unsigned)f->s_levels, dp_model(f), (int)f->s_parsize,
                    (unsigned)f->s_autosize, (unsigned)f->s_tempsize, (unsigned)f->s_refcount);
  }
  // The graph test stands in the loop condition: without a graph the loop runs zero times and the
  // later sections are still written.
  for (uint32_t i = 0; gCallGraph.graph != nullptr && i < vec_size(gCallGraph.graph->nodes); i++) {
    DagNode *n = (DagNode *)vec_elementAt(gCallGraph.graph->nodes, i);
    for (uint32_t k = 0; k < vec_size(n->arcs); k++) {
      DagArc *a = (DagArc *)vec_elementAt(n->arcs, k);
      zeldebug_printf("arc %s %s %u %u", ((Symbol *)dag_nodeData(n))->s_basename,
                      ((Symbol *)dag_nodeData(a->target))->s_basename, (unsigned)a->kind, (unsigned)a->extra);
    }
  }
  for (uint32_t i = 0; i < vec_size(fl); i++) {
    Symbol *f = (Symbol *)vec_elementAt(fl, i);
    CallRec *r = (CallRec *)f->s_calls;
    // A function without a call record has no frame lines; the null test ends the loop before
    // c_usage is read.
    for (uint32_t k = 0; r != nullptr && k < vec_size(r->c_usage); k++) {
      CallUsage *u = (CallUsage *)vec_elementAt(r->c_usage, k);
      // A base alone does not make a record worth a line: params 0, temps 0 and vars 0 skip it
      // whatever u_base holds.
      if (u->u_params + u->u_temps + u->u_vars == 0) continue;
      zeldebug_printf("frame %s %s %u %u %u %u", f->s_basename, u->u_space->v_name, (unsigned)u->u_base,
                      (unsigned)u->u_params, (unsigned)u->u_temps, (unsigned)u->u_vars);
    }
  }
  // Without a points-to set an empty vector stands in, so the sort, the loop and the vec_destroy
  // below need no case of their own.
  Vector *nodes = gSym.pointNodes ? ptrset_vector(gSym.pointNodes) : vec_new();
  vec_sort(nodes, dp_byNodeSerial);
  for (uint32_t i = 0; i < vec_size(nodes); i++) {
    PointNode *n = (PointNode *)vec_elementAt(nodes, i);
    // Nodes without a symbol, and those whose symbol is not of pointer type, are skipped.
    if (n->p_sym == nullptr || !typeIs(n->p_sym->s_type, T_PTR)) continue;
    Buf b = BUF_INIT;
    buf_printf(&b, "ptr %s %u ", n->p_sym->s_basename, (unsigned)pointSize(n));
    Vector *t = ptrset_vector(n->p_targets);
    for (uint32_t k = 0; k < vec_size(t); k++) {
      Symbol *ts = ((PointNode *)vec_elementAt(t, k))->p_sym;
      // The comma goes before each name but the first: targets a and b give "a,b". A target
      // without a name shows as "?", so the count of targets stays readable.
      buf_printf(&b, "%s%s", k ? "," : "", ts && ts->s_basename ? ts->s_basename : "?");
    }
    vec_destroy(t);
    zeldebug_printf("%s", buf_cstr(&b));
    buf_free(&b);
  }
  vec_destroy(nodes);
  dp_objects(gAlloc.constList, "const");
  dp_objects(gAlloc.dataList, "data");
  dp_objects(gAlloc.bssList, "bss");
  dp_objects(gAlloc.nvList, "nv");
  dp_spaces(gSpace.all);
  dp_spaces(gSpace.sections);
  for (uint32_t i = 0; i < vec_size(fl); i++) {
    Symbol *f = (Symbol *)vec_elementAt(fl, i);
    // A function symbol without a function record gives no block lines; the test precedes the read
    // of f_blocks.
    for (uint32_t k = 0; f->s_func != nullptr && k < vec_size(f->s_func->f_blocks); k++) {
      Block *b = (Block *)vec_elementAt(f->s_func->f_blocks, k);
      // Two calls are needed because the last field is a number in one case and a plain "-" in the
      // other, where b_next may not be read.
      if (b->b_next != nullptr)
        zeldebug_printf("block %s %u %ld %u", f->s_basename, (unsigned)b->b_num, (long)b->b_label, (unsigned)b->b_next->b_num);
      else
        zeldebug_printf("block %s %u %ld -", f->s_basename, (unsigned)b->b_num, (long)b->b_label);
      for (uint32_t j = 0; j < vec_size(b->b_stmts); j++) zeldebug_printf("  s %s", dump_tree((Node *)vec_elementAt(b->b_stmts, j)));
    }
  }
  zeldebug_printf("=== end ===");
}
