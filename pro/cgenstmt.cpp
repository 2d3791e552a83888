/*
** cgenstmt: statement generation, register needs, rewrite texts and the
** recursive-call check.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "bitset.h"
#include "cgen.h"
#include "func.h"
#include "lex.h"
#include "lower.h"
#include "optimfunc.h"
#include "reg.h"
#include "sdb.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treesswitch.h"
#include "types.h"
#include "vector.h"

StmtState gStmt;

void cgen_stmtReset(void) {
  free(gStmt.rewriteBuf);
  gStmt = StmtState{};
}

void nodeRegNeeds(Node *t) {
  if (t == nullptr) return;
  t->t_depth = 1;
  if (t->t_regvars != nullptr) bitset_empty(&t->t_regvars);
  if (t->t_op == O_ID || t->t_op == O_REG) {
    uint32_t r = t->t_op == O_REG ? (uint32_t)t->t_val : t->t_sym != nullptr ? t->t_sym->s_reg : 0;
    if (r != 0) bitset_union(&t->t_regvars, regSet(r));
    return;
  }
  uint64_t arity = op_arity(t->t_op);
  if (arity == NULLARY) return;
  if (t->t_op == O_CALLARGS && t->t_seq != nullptr)
    for (uint32_t i = 0; i < vec_size(t->t_seq); i++) {
      Node *e = (Node *)vec_elementAt(t->t_seq, i);
      nodeRegNeeds(e);
      if (e != nullptr) bitset_union(&t->t_regvars, e->t_regvars);
    }
  if (t->t_left != nullptr) {
    nodeRegNeeds(t->t_left);
    t->t_depth = t->t_left->t_depth + (t->t_op == O_ADDR ? 0 : 1);
    bitset_union(&t->t_regvars, t->t_left->t_regvars);
  }
  if (arity == BINARY && t->t_right != nullptr) {
    nodeRegNeeds(t->t_right);
    bitset_union(&t->t_regvars, t->t_right->t_regvars);
    if (t->t_right->t_depth >= t->t_depth) t->t_depth = t->t_right->t_depth + 1;
  }
}

/* ---- Rewrite texts ---- */

static void rw_put(uint32_t *len, char c) {
  if (gStmt.rewriteCap - *len < 32) {
    gStmt.rewriteCap += CG_REWRITESTEP;
    gStmt.rewriteBuf = (char *)realloc(gStmt.rewriteBuf, gStmt.rewriteCap);
    if (gStmt.rewriteBuf == nullptr) alert_fatal(296);
  }
  gStmt.rewriteBuf[(*len)++] = c;
}
static void rw_text(uint32_t *len, const char *s) {
  for (; s != nullptr && *s; s++) rw_put(len, *s);
}

/* The intermediate-code letter of a node's basic type for W9. */
static const char *rw_typeLetter(Node *n) {
  uint32_t size = nodeSize(n), a = typeArith(n->t_type);
  if (typeIs(n->t_type, T_PTR) || (nodeIsStruct(n) && size <= 4)) a = 2;
  Type *t = typeFindBasic(size, a);
  return t != nullptr && t->t_name != nullptr ? t->t_name : "";
}

const char *expandRewriteText(Node *node, const char *text) {
  uint32_t len = 0;
  int backquote = 0;
  rw_put(&len, 0);
  len = 0;
  for (const char *p = text; *p;) {
    char c = *p;
    if (strchr("ACNOQTWZ", c) != nullptr && c != 0) {
      const char *q = p + 1;
      int digit = -1;
      if (*q >= '0' && *q <= '9') digit = *q++ - '0';
      if (*q == 'L' || *q == 'R' || *q == 'N') {
        Node *n = *q == 'L' ? node->t_left : *q == 'R' ? node->t_right : node;
        p = q + 1;
        if (n == nullptr) continue;
        char num[64];
        switch (c) {
        case 'A': {
          uint32_t a = typeArith(n->t_type);
          rw_text(&len, a == 3 ? "f" : a == 1 && !typeIs(n->t_type, T_PTR) ? "a" : "l");
          break;
        }
        case 'C':
          if (digit == 9) {
            alert_msg(712);
            gStmt.rewriteBuf[0] = 0;
            return gStmt.rewriteBuf;
          }
          [[fallthrough]];
        case 'T':
          if (n->t_op == O_BITFIELD && n->t_member != nullptr) {
            snprintf(num, sizeof num, "%u", (unsigned)(c == 'C' ? n->t_member->s_bitoffset : n->t_member->s_bitwidth));
            rw_text(&len, num);
          }
          break;
        case 'N': {
          uint64_t l = cgen_nodeLabel(n);
          if (gExpand.copyNumber >= 2) snprintf(num, sizeof num, "%lu_%u", (unsigned long)l, gExpand.copyNumber);
          else snprintf(num, sizeof num, "%lu", (unsigned long)l);
          rw_text(&len, num);
          break;
        }
        case 'O': case 'Q': {
          const char *t = nullptr;
          if (c == 'Q' && gExpand.hooks && gExpand.hooks->opText) t = gExpand.hooks->opText(n->t_op, n, (uint32_t)digit);
          if (t == nullptr) t = digit == 9 ? operatorNames[n->t_op] : cgen_opWord(n->t_op);
          rw_text(&len, t);
          break;
        }
        case 'W':
          if (digit == 9) rw_text(&len, rw_typeLetter(n));
          else if (digit == 3) rw_text(&len, gExpand.hooks && gExpand.hooks->treeTypeCode ? gExpand.hooks->treeTypeCode(n) : nullptr);
          else if (gExpand.hooks && gExpand.hooks->kindTypeCode)
            rw_text(&len, gExpand.hooks->kindTypeCode(nodeSize(n), digit < 0 ? 0u : (uint32_t)digit));
          else if (gExpand.hooks && gExpand.hooks->typeCode) rw_text(&len, gExpand.hooks->typeCode(nodeSize(n), n));
          break;
        case 'Z':
          snprintf(num, sizeof num, "%u", (unsigned)nodeSize(n));
          rw_text(&len, num);
          break;
        }
        continue;
      }
    }
    if (c == ',' && p[1] == ',') {
      rw_put(&len, ';');
      p += 2;
      continue;
    }
    if (c == '`') backquote = 1;
    else if (backquote && (unsigned char)c <= ' ') backquote = 0;
    if (!backquote && strchr("$&(,.:", c) != nullptr && p[1] >= 'a' && p[1] <= 'z') {
      rw_put(&len, c);
      rw_put(&len, (char)(p[1] - 'a' + 'A'));
      p += 2;
      continue;
    }
    rw_put(&len, c);
    p++;
  }
  rw_put(&len, 0);
  return gStmt.rewriteBuf;
}

/* ---- Recursive calls ---- */

void checkRecursiveClobber(Node *node) {
  if (node == nullptr) return;
  uint64_t arity = op_arity(node->t_op);
  if (arity != NULLARY) {
    checkRecursiveClobber(node->t_left);
    if (arity == BINARY) checkRecursiveClobber(node->t_right);
  }
  if (node->t_op == O_CALL && gStmt.calleeRecursive != nullptr && gStmt.calleeRecursive(node)) node->t_flag |= MATCH_RECCALL;
  if (arity != NULLARY && node->t_left != nullptr) node->t_flag |= node->t_left->t_flag & MATCH_RECCALL;
  if (arity == BINARY && node->t_right != nullptr) {
    node->t_flag |= node->t_right->t_flag & MATCH_RECCALL;
    Node *l = node->t_left, *r = node->t_right;
    if (l != nullptr && !bitset_isEmpty(l->t_value) && !bitset_isEmpty(r->t_value)) {
      Node *second = (node->t_flag & MATCH_LEFTFIRST) ? r : l;
      if (second->t_flag & MATCH_RECCALL) alert_msgOnce(2033);
    }
  }
}

void collectCallRegs(Bitset **set, Node *node) {
  if (node == nullptr || node->t_op != O_CALL) return;
  const Bitset *r = gStmt.hooks != nullptr && gStmt.hooks->calleeRegs != nullptr ? gStmt.hooks->calleeRegs(node) : nullptr;
  bitset_union(set, r != nullptr ? r : gStmt.allRegs);
}

/* ---- Rewriting ---- */

/* Intermediate code of a rewrite row's code or after-text, read with its
** operand references resolving against node. */
static void readRewriteCode(Node *node, const char *text) {
  const char *code = expandRewriteText(node, text);
  if (code[0] == 0) return;
  IcodeReader r;
  lex_initText(&r, code);
  Node *saved = gTreeRefCurrent;
  gTreeRefCurrent = node;
  readIntermediateFile(&r);
  gTreeRefCurrent = saved;
}

/* One tree read from an expanded result text, its operand references
** resolving against node. */
static Node *readRewriteTree(Node *node, const char *text) {
  IcodeReader r;
  lex_initText(&r, text);
  Node *saved = gTreeRefCurrent;
  gTreeRefCurrent = node;
  Node *t = readTreeRef(&r);
  gTreeRefCurrent = saved;
  return t;
}

/* A rewrite calls a runtime routine by name.  The routine's module, given
** with the program or taken from a library because its name is registered
** as referenced, declares it; when no module did, the name is no function
** and the call cannot be made: report it, and the tree stays unrewritten. */
static int rewriteCallsUndeclared(const Node *t) {
  if (t == nullptr) return 0;
  if (t->t_op == O_CALL && t->t_left != nullptr && t->t_left->t_op == O_ID && t->t_left->t_sym != nullptr &&
      !typeIs(t->t_left->t_sym->s_type, T_FTN)) {
    alert_msgOnce(2164, symSourceName(t->t_left->t_sym));
    return 1;
  }
  uint64_t a = op_arity(t->t_op);
  if (a != UNARY && a != BINARY) return 0;
  return rewriteCallsUndeclared(t->t_left) || (a == BINARY && rewriteCallsUndeclared(t->t_right));
}

Node *rewriteTree(Node *node) {
  if (node == nullptr || gStmt.table == nullptr) return nullptr;
  if (gStmt.preGenTree != nullptr && !gStmt.preGenTree(node)) return nullptr;
  if (!genTree(node, gStmt.table->rewriteGoal, (Bitset *)gStmt.allRegs)) {
    int replaced = 0;
    if (op_arity(node->t_op) == BINARY) {
      Node *r = rewriteTree(node->t_right);
      if (r != nullptr) {
        node->t_right = r;
        return node;
      }
    }
    if (node->t_seq != nullptr)
      for (uint32_t i = 0; i < vec_size(node->t_seq); i++) {
        Node *r = rewriteTree((Node *)vec_elementAt(node->t_seq, i));
        if (r != nullptr) {
          vec_setAt(node->t_seq, r, i);
          replaced = 1;
        }
      }
    if (replaced) return node;
    if (op_arity(node->t_op) != NULLARY) {
      Node *l = rewriteTree(node->t_left);
      if (l != nullptr) {
        node->t_left = l;
        return node;
      }
    }
    return nullptr;
  }
  const PatternRow *row = node->t_nmatch > 0 ? &gStmt.table->rows[node->t_rows[node->t_nmatch - 1]] : nullptr;
  if (row == nullptr) return nullptr;
  if (row->pr_code != nullptr && row->pr_code[0] != 0) readRewriteCode(node, row->pr_code);
  if (row->pr_ntexts == 0 || row->pr_texts[0][0] == 0) return nullptr;
  const char *text = expandRewriteText(node, row->pr_texts[0]);
  if (text[0] == 0) return nullptr;
  Node *t = readRewriteTree(node, text);
  if (t == nullptr) return nullptr;
  if (rewriteCallsUndeclared(t)) {
    freeTree(t);
    return nullptr;
  }
  /* An integer operator turned into a routine's call of its size has the
  ** operator's type, not the routine's: the product of two ints is an
  ** int, sign-extended when widened, though the routine's is unsigned. */
  if (t->t_op == O_CALL && t->t_type != nullptr && node->t_type != nullptr && typeIsIntegral(t->t_type) &&
      typeIsIntegral(node->t_type) && typeSize(t->t_type) == typeSize(node->t_type))
    t->t_type = node->t_type;
  t->t_text = node->t_text;
  /* The after-text may refer to the old tree: it is read before the
  ** old tree goes. */
  if (row->pr_after != nullptr && row->pr_after[0] != 0) readRewriteCode(node, row->pr_after);
  freeTree(node);
  return t;
}

Node *lowerAndRewrite(Node *tree) {
  if (tree == nullptr || tree->t_op == O_ASM) return tree;
  gStmt.inRewrite = 1;
  Node *t = treeLower(tree);
  for (uint32_t n = 0;;) {
    Node *r = rewriteTree(t);
    if (r == nullptr) break;
    if (++n == CG_REWRITELIMIT) alert_fatal(1059);
    t = treeLower(r);
  }
  gStmt.inRewrite = 0;
  return treeLower(t);
}

/* ---- Statements ---- */

/* The tree's source position becomes the one messages report. */
static void takePosition(const Node *tree) {
  if (tree->t_file == nullptr) return;
  setSourceFile(tree->t_file);
  gLex.line = tree->t_line;
}

/* The room a reentrant callee's value needs beyond the pushed arguments
** was reserved when the call was lowered, from the argument sizes of then
** (a pointer takes 3 bytes before the points-to graph is complete): it is
** taken again from the pushes as they are now, so that the value the
** callee stores below its frame never reaches into the caller's. */
static void gs_valueRoom(Node *call) {
  Node *ca = call->t_right;
  if (ca == nullptr || ca->t_op != O_CALLARGS || ca->t_seq == nullptr) return;
  Node *room = vec_size(ca->t_seq) > 0 ? (Node *)vec_elementAt(ca->t_seq, 0) : nullptr;
  if (room != nullptr && room->t_op != O_PUSHSP) room = nullptr;
  uint32_t pad = call_retAreaPad(call);
  if (room != nullptr) {
    room->t_val = pad;
  } else if (pad != 0) {
    room = newNode();
    room->t_op = O_PUSHSP;
    room->t_type = gTypes.tVoid;
    room->t_val = pad;
    vec_insert(ca->t_seq, room, 0);
  }
}

/* A pointer argument is pushed at its parameter's size: the push carries
** the parameter's points-to node, whose size is final only now (a
** pointer type may have been resized in place since the push was built,
** and a push built before the graph was complete took 3 bytes, which the
** callee's parameter may not have).  The push's row converts a narrower
** argument. */
static void gs_widenPushes(Node *n) {
  if (n == nullptr) return;
  for (uint32_t i = 0; i < vec_size(n->t_seq); i++) gs_widenPushes((Node *)vec_elementAt(n->t_seq, i));
  if (n->t_op == O_PUSH && n->t_point != nullptr && n->t_left != nullptr && typeIs(n->t_type, T_PTR) &&
      typeIs(n->t_left->t_type, T_PTR)) {
    Type *t = typeForPointNode(n->t_type, n->t_point);
    if (typeSize(t) != typeSize(n->t_type)) n->t_type = t;
  } else if (n->t_op == O_PUSH && n->t_point != nullptr && n->t_left != nullptr && n->t_left->t_op == O_STRREF &&
             n->t_point->p_sym != nullptr && typeIs(n->t_point->p_sym->s_type, T_PTR)) {
    /* A string literal (typed as its label's number) passed to a pointer
    ** parameter: pushed as that parameter's pointer. */
    n->t_type = typeForPointNode(n->t_point->p_sym->s_type, n->t_point);
  }
  if (op_arity(n->t_op) == NULLARY) return;
  gs_widenPushes(n->t_left);
  if (op_arity(n->t_op) == BINARY) gs_widenPushes(n->t_right);
  if (n->t_op == O_CALL) gs_valueRoom(n);
}

/* Nonzero when the tree is covered; on failure regsWanted holds the
** registers the match missed (empty when no row fitted at all).  Until a
** target installs its table every tree is selectable with no rows. */
int genTree(Node *tree, uint32_t goal, Bitset *avail) {
  if (tree == nullptr || tree->t_op == O_ASM || gStmt.table == nullptr) return 1;
  gs_widenPushes(tree);
  takePosition(tree);
  cgen_matchBegin(gStmt.table, gStmt.hooks, gStmt.modeMask);
  nodeRegNeeds(tree);
  Bitset *preserve = bitset_new(), *want = bitset_new();
  int rc = matchPatterns(tree, goal, avail, preserve, want);
  bitset_destroy(preserve);
  bitset_destroy(want);
  cgen_matchEnd();
  if (rc == 0) return 1;
  if (rc & 2) bitset_copy(&regsWanted, gReg.missingRegs);
  else if (regsWanted != nullptr) bitset_empty(&regsWanted);
  return 0;
}

/* Inline assembly that writes its own position lines. */
enum : uint32_t { ASM_OWNLINES = 0x100000 };

int cgen_lineInfoOn(void) {
  const Symbol *fn = gLex.curFunc;
  return fn != nullptr && fn->s_func != nullptr && fn->s_func->f_lineinfo;
}

static int isFunctionLabel(const Node *tree) {
  const Node *l = tree->t_op == O_LABEL ? tree->t_left : nullptr;
  return l != nullptr && l->t_op == O_ID && l->t_sym != nullptr && typeIs(l->t_sym->s_type, T_FTN);
}

void cgen_emitTreeText(Node *tree) {
  gReg.tempOffset = 0;
  /* The push count is the statement's own: a call's pushes never outlive
  ** the statement, so a count left over cannot move the next one's stack
  ** addresses. */
  gExpand.pushOffset = 0;
  if (!gOut.suppress) {
    if (gStmt.recursiveFunc) checkRecursiveClobber(tree);
    int force = gStmt.asmWritten && tree->t_op != O_ASM;
    if (force) gStmt.asmWritten = 0;
    if (gStmt.ensurePsect != nullptr) gStmt.ensurePsect(force);
    /* A function's entry label carries the position of its definition; a
    ** global function's label is for other modules too (main is reached
    ** from the start-up module), a static one stays in this module.  A
    ** referenced one had its global line from emitAbsConstSym before the
    ** function's comment block: one line per name. */
    if (isFunctionLabel(tree)) {
      emitFileLine((int32_t)gLex.line, gLex.file, 0);
      Symbol *fn = tree->t_left->t_sym;
      if (fn->s_storage == GLOBVAR && !symIsVolatile(fn)) asmPrintf("\tglobal\t%s\n", symName(fn));
    }
    /* With the debug file written, a function with line information ties
    ** each statement's code to its line; inline assembly marked so carries
    ** its own lines. */
    if (cgen_lineInfoOn() && sdb_isOpen() && !(tree->t_op == O_ASM && (tree->t_flag & ASM_OWNLINES)))
      emitFileLine((int32_t)gLex.line, gLex.file, 0);
    if (tree->t_text != nullptr && tree->t_text[0] != 0) {
      size_t n = strlen(tree->t_text);
      for (size_t i = 0; i < n; i++) asmPutc((unsigned char)tree->t_text[i]);
      if (tree->t_text[n - 1] != '\n') asmEndLine();
      tree->t_text = nullptr;
    }
  }
  /* A switch is not matched: the target's switch strategies write it. */
  if (tree->t_op == O_SWITCH) switchLower(tree);
  else emitMatchedTree(tree);
  cgen_unsettleTemporaries();
  if (gReg.tempOffset > gOptFunc.tempMax) gOptFunc.tempMax = gReg.tempOffset;
  gReg.tempOffset = 0;
  /* Inline assembly may have left the psect: the next statement prints
  ** its directive again.  A comment line moves nothing. */
  if (tree->t_op == O_ASM && !gOut.suppress) {
    const char *text = tree->t_asm != nullptr ? tree->t_asm : tree->t_text;
    if (text != nullptr && text[0] != ';') gStmt.asmWritten = 1;
  }
  if (tree->t_op == O_LABEL && tree->t_left != nullptr && tree->t_left->t_op == O_ID && tree->t_left->t_sym != nullptr)
    tree->t_left->t_sym->s_flags |= 1;
  if (tree->t_used != nullptr) bitset_union(&gStmt.usedRegs, tree->t_used);
}

void genStatement(Node *tree) {
  if (tree == nullptr || tree->t_op == O_EMPTY) return;
  takePosition(tree);
  if (tree->t_op == O_SWITCH) {
    cgen_emitTreeText(tree);
    return;
  }
  if (!genTree(tree, gStmt.table != nullptr ? gStmt.table->stmtGoal : 0, (Bitset *)gStmt.allRegs)) {
    alert_msgOnce(712);
    return;
  }
  cgen_emitTreeText(tree);
}
