// Expression-tree nodes: the operator table, the free list, copies, the
// tree building the reader needs, node sequences and tree references.
#include "trees.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "bitset.h"
#include "buffer.h"
#include "cmode.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "vorn.h"

const char *const operatorNames[O_COUNT] = {
#define OP(n, text, name, attrs) text,
#include "optable.h"
#undef OP
};

const uint64_t dopetab[O_COUNT] = {
#define OP(n, text, name, attrs) attrs,
#include "optable.h"
#undef OP
};

TreesState gTrees;
Node *gTreeRefCurrent;

void trees_reset(void) {
  freeNodePool();
  gTrees = TreesState{};
  gTrees.curLevel = 1;
  gTreeRefCurrent = nullptr;
}

uint32_t op_lookup(const char *token) {
  uint32_t lo = 1, hi = OP_TOKENS;
  while (lo <= hi) {
    uint32_t mid = (lo + hi) / 2;
    int c = strcmp(token, operatorNames[mid]);
    if (c == 0) return mid;
    if (c < 0) hi = mid - 1;
    else lo = mid + 1;
  }
  return 0;
}

Node *newNode(void) {
  Node *n = gTrees.freeList;
  if (n != nullptr) {
    gTrees.freeList = (Node *)n->t_type;
    memset(n, 0, sizeof *n);
  } else {
    n = (Node *)calloc(1, sizeof *n);
    if (n == nullptr) alert_fatal(296);
  }
  n->t_flag = NODEINUSE;
  n->t_file = gLex.file;
  n->t_line = gLex.line;
  n->t_serial = ++gTrees.serial;
  gTrees.changed = 1;
  return n;
}

Node *newTypeNode(Type *type) {
  uint8_t was = gTrees.changed;
  Node *n = newNode();
  n->t_op = O_TYPE;
  n->t_type = type;
  gTrees.changed = was;
  return n;
}

Node *newLabelConst(int64_t label) {
  Node *n = newNode();
  n->t_op = O_CONST;
  n->t_val = label;
  n->t_type = gTypes.tLong;
  return n;
}

Node *newTypedConst(int64_t value, Type *type) {
  Node *like = newTypeNode(type);
  Node *n = makeConversion(newLabelConst(value), like);
  freeNode(like);
  return n;
}

Node *nodeCopyShallow(const Node *src) {
  Node *n = newNode();
  uint64_t serial = n->t_serial;
  n->t_op = src->t_op;
  n->t_flag = src->t_flag;
  n->t_depth = src->t_depth;
  n->t_val = src->t_val;
  n->t_file = src->t_file;
  n->t_line = src->t_line;
  n->t_text = src->t_text;
  n->t_funptr = src->t_funptr;
  n->t_point = src->t_point;
  n->t_plevel = src->t_plevel;
  n->t_left = src->t_left;
  n->t_right = src->t_right;
  n->t_sym = src->t_sym;
  n->t_fval = src->t_fval;
  n->t_member = src->t_member;
  n->t_partner = src->t_partner;
  n->t_switch = src->t_switch;
  n->t_type = src->t_type;
  n->t_asm = src->t_asm ? stringcache_add(src->t_asm) : nullptr;
  n->t_serial = serial;
  return n;
}

Node *treeCopyNode(const Node *src) {
  Node *n = nodeCopyShallow(src);
  if (op_arity(src->t_op) == NULLARY) return n;
  if (src->t_seq != nullptr) {
    n->t_seq = vec_new_func(__FILE__, __LINE__);
    for (uint32_t i = 0; i < vec_size(src->t_seq); i++)
      vec_add(n->t_seq, treeCopyNode((Node *)vec_elementAt(src->t_seq, i)));
  }
  if (src->t_left) n->t_left = treeCopyNode(src->t_left);
  if (op_arity(src->t_op) == BINARY && src->t_right) n->t_right = treeCopyNode(src->t_right);
  return n;
}

void freeNode(Node *n) {
  if (n->t_seq != nullptr) {
    for (uint32_t i = 0; i < vec_size(n->t_seq); i++) freeTree((Node *)vec_elementAt(n->t_seq, i));
    vec_destroy(n->t_seq);
    n->t_seq = nullptr;
  }
  bitset_destroy(n->t_used);
  bitset_destroy(n->t_value);
  bitset_destroy(n->t_keep);
  bitset_destroy(n->t_regvars);
  n->t_used = n->t_value = n->t_keep = n->t_regvars = nullptr;
  n->t_flag &= ~(uint32_t)NODEINUSE;
  n->t_asm = nullptr;
  n->t_type = (Type *)gTrees.freeList;
  gTrees.freeList = n;
  gTrees.changed = 1;
}

void freeTree(Node *n) {
  if (n == nullptr) return;
  uint64_t a = op_arity(n->t_op);
  if (a == UNARY || a == BINARY) freeTree(n->t_left);
  if (a == BINARY) freeTree(n->t_right);
  freeNode(n);
}

void freeNodePool(void) {
  while (gTrees.freeList != nullptr) {
    Node *n = gTrees.freeList;
    gTrees.freeList = (Node *)n->t_type;
    free(n);
  }
}

uint32_t nodeSize(const Node *n) { return typeSize(n->t_type); }

int nodeIsPointer(const Node *n) { return typeIs(n->t_type, T_PTR); }

uint32_t nodePtrTargetSize(const Node *n) { return nodeIsPointer(n) ? typeSize(typeSub(n->t_type)) : 1; }

int nodeIsStruct(const Node *n) {
  Type *t = typeUnqual(n->t_type);
  while (t != nullptr && t->t_item == T_ARRAY) t = typeUnqual(t->t_base);
  return t != nullptr && t->t_item == T_STRUCT;
}

int nodeIsNull(const Node *n) {
  if (!nodeIsPointer(n)) return 0;
  return (n->t_op == O_CONST && n->t_val == 0) || n->t_point == nullptr;
}

/* ---- Node sequences ---- */

/* A statement's node list holds a node's own sequence (the argument
** assignments of a CALLARGS node) between its left and right operands, one
** tree after another as the prefix walk met them: they are read back as
** many trees as the item's sequence had, or every call would lose its
** arguments. */
static Vector *seq_ownTrees(Vector *s, const Node *item) {
  if (vec_size(item->t_seq) == 0) return nullptr;
  Vector *trees = vec_new();
  for (uint32_t k = 0; k < vec_size(item->t_seq); k++) {
    Node *t = seqNextTree(s);
    if (t != nullptr) vec_add(trees, t);
  }
  return trees;
}

static void seq_attach(Node *n, Vector *trees) {
  if (trees == nullptr) return;
  if (n == nullptr) {
    for (uint32_t k = 0; k < vec_size(trees); k++) freeTree((Node *)vec_elementAt(trees, k));
  } else {
    if (n->t_seq == nullptr) n->t_seq = vec_new();
    vec_addAll(n->t_seq, trees);
  }
  vec_destroy(trees);
}

/* A "&&" or "||" whose value was an int 0 or 1 (an
** operand of arithmetic, "(b || c) << 9") keeps that type when built
** again: buildtree gives it the bit type, and an operator over it would
** take that type and work the value in no bits. */
static void seq_keepLogicalValue(const Node *i, Node *n) {
  if (n != nullptr && (i->t_op == O_ANDAND || i->t_op == O_OROR) && i->t_type != nullptr && typeIsIntegral(i->t_type) &&
      typeSize(i->t_type) > 0 && (n->t_type == nullptr || typeSize(n->t_type) == 0))
    n->t_type = i->t_type;
}

/* An operand that the node built again (n) tests for truth ("!", "&&",
** "||", a branch, the condition of "?") is a truth value again, as
** buildtree made it: only an operand of arithmetic or a comparison keeps
** the int type of its value. */
static void seq_truthOperands(const Node *i, Node *n) {
  if (n == nullptr) return;
  int truthLeft = i->t_op == O_NOT || i->t_op == O_ANDAND || i->t_op == O_OROR || i->t_op == O_CBRANCH ||
                  i->t_op == O_QUEST;
  int truthRight = i->t_op == O_ANDAND || i->t_op == O_OROR;
  Node *ops[2] = {truthLeft ? n->t_left : nullptr, truthRight ? n->t_right : nullptr};
  for (Node *c : ops)
    if (c != nullptr && (c->t_op == O_ANDAND || c->t_op == O_OROR) && c->t_type != nullptr && typeSize(c->t_type) > 0)
      c->t_type = gTypes.tBit;
}

/* The node built again (n) differs from the one it stands for (i) only in
** the signedness of its integer type. */
static int seq_keepsIntType(const Node *i, const Node *n) {
  return n != nullptr && i->t_type != nullptr && n->t_type != nullptr && typeIsIntegral(i->t_type) &&
         typeIsIntegral(n->t_type) && typeSize(i->t_type) == typeSize(n->t_type);
}

/* A read of a function pointer whose node is a member's (of a named
** object, or of the objects a pointer reaches). */
static int trees_isMemberFuncPtr(const Node *i) {
  const Symbol *m = i->t_point != nullptr ? i->t_point->p_sym : nullptr;
  return m != nullptr && (m->s_flags & SF_MEMBERSYM) && typeIs(i->t_type, T_PTR) &&
         typeIs(typeUnqual(i->t_type)->t_base, T_FTN);
}

Node *seqNextTree(Vector *s) {
  if (!vec_iterHasNext(s)) return nullptr;
  Node *i = (Node *)vec_iterNext(s);
  if (i == nullptr) return nullptr;
  if (i->t_file) {
    setSourceFile(i->t_file);
    gLex.line = i->t_line;
  }
  if (i->t_text) gTrees.curText = stringcache_add(i->t_text);
  switch (op_arity(i->t_op)) {
  case UNARY: {
    Node *l = seqNextTree(s);
    Vector *seq = seq_ownTrees(s, i);
    Node *n = buildtree(i->t_op, l, nullptr);
    /* A return keeps its function's type: built again, it takes that of
    ** the function being worked on, which need not be its own. */
    if ((i->t_op == O_SIZEOF || i->t_op == O_STAR || i->t_op == O_FORCE) && i->t_type && i->t_type != gTypes.tVoid)
      n->t_type = i->t_type;
    else if ((dopetab[i->t_op] & 0x800) && seq_keepsIntType(i, n)) n->t_type = i->t_type;
    /* A pointer read through a pointer keeps its type but not the size it
    ** had when first built (3 bytes, before the points-to graph was
    ** complete): it takes the size of the node it is read as, which the
    ** build just found, as buildtree sizes it.  A node with no targets
    ** sizes nothing (what the pointer read may point at is not known, as
    ** for a variable argument a reentrant function reads), and the read
    ** keeps the size it was built with. */
    if (i->t_op == O_STAR && n != nullptr && typeIs(n->t_type, T_PTR) && n->t_point != nullptr &&
        n->t_point->p_targets != nullptr && !ptrset_isEmpty(n->t_point->p_targets))
      n->t_type = typeForPointNode(n->t_type, n->t_point);
    /* A function pointer read from a member keeps the member's node, whose
    ** targets are the functions a call through it reaches: built again, the
    ** read would take the node of the whole object (its address plus the
    ** member's offset), which has none. */
    if (i->t_op == O_STAR && n != nullptr && trees_isMemberFuncPtr(i)) {
      n->t_point = i->t_point;
      n->t_plevel = i->t_plevel;
    }
    seq_keepLogicalValue(i, n);
    seq_truthOperands(i, n);
    /* A bit-field's offset and width live in its member record only. */
    if (i->t_op == O_BITFIELD) n->t_member = i->t_member;
    /* A push keeps its parameter's points-to node, which sizes it when the
    ** code is selected (the operand's node is the argument's). */
    if (i->t_op == O_PUSH && n != nullptr && i->t_point != nullptr) {
      n->t_point = i->t_point;
      n->t_plevel = i->t_plevel;
    }
    seq_attach(n, seq);
    /* A call keeps what the reader gave its CALLARGS node: the pointer of
    ** an indirect call and the unprototyped-call mark. */
    if (i->t_op == O_CALLARGS && n != nullptr) {
      n->t_funptr = i->t_funptr;
      n->t_flag |= i->t_flag & 0x800000;
    }
    return n;
  }
  case BINARY: {
    Node *l = seqNextTree(s);
    Vector *seq = seq_ownTrees(s, i);
    Node *r = seqNextTree(s);
    Node *n = buildtree(i->t_op, l, r);
    if (i->t_op == O_SWITCH) n->t_switch = i->t_switch;
    /* A call's integer value that a conversion to the other signedness
    ** retyped (the conversion folded away) keeps that type: built again,
    ** the call takes its function's, and (unsigned)f() widened would be
    ** sign-extended.  So does an arithmetic operator whose left operand
    ** lost such a conversion (lowering drops it): built again, it takes
    ** the operand's type, and (unsigned)(int)c + u widened would be
    ** sign-extended too. */
    if ((i->t_op == O_CALL || (dopetab[i->t_op] & 0x800)) && seq_keepsIntType(i, n)) n->t_type = i->t_type;
    seq_keepLogicalValue(i, n);
    seq_truthOperands(i, n);
    seq_attach(n, seq);
    return n;
  }
  case RESW: alert_printf("bad entry on node sequence"); return nullptr;
  default:
    if (i->t_op == O_ID) {
      Node *n = idNode(i->t_sym);
      n->t_point = i->t_sym->s_pointfinal && !trees_isMemberFuncPtr(i) ? i->t_sym->s_pointfinal : i->t_point;
      n->t_type = i->t_type;
      n->t_flag |= i->t_flag & 0x800000;
      return n;
    }
    return nodeCopyShallow(i);
  }
}

Node *seqToTree(Vector *s) {
  vec_iterReset(s);
  Node *t = seqNextTree(s);
  vec_iterDone(s, 0);
  return t;
}

/* ---- Tree references ---- */

Node *readTreeRef(IcodeReader *reader) {
  const char *tok = lexNextToken(reader);
  if (tok == LEX_EOF) return nullptr;
  if (gTreeRefCurrent != nullptr && strchr("JLNR", tok[0])) {
    Node *n = gTreeRefCurrent;
    for (const char *p = tok; *p; p++) {
      if (*p == 'L') n = n->t_left;
      else if (*p == 'R') n = n->t_right;
      else if (*p == 'N') continue;
      else if (*p == 'J') {
        for (p++; *p && *p != 'N'; p++) {
          if (*p == '0') n = n->t_left;
          else if (*p == '1') n = n->t_right;
          else alert_fatal(1118, tok);
        }
        if (*p == 0) break;
      } else {
        alert_fatal(1119, tok);
      }
    }
    return n ? treeCopyNode(n) : nullptr;
  }
  Node *item = readNodeItem(tok, reader);
  if (item == nullptr) return nullptr;
  uint64_t a = op_arity(item->t_op);
  if (a == UNARY || a == BINARY) {
    uint32_t op = item->t_op;
    freeNode(item);
    Node *l = readTreeRef(reader);
    Node *r = a == BINARY ? readTreeRef(reader) : nullptr;
    return buildtree(op, l, r);
  }
  return item;
}

/* ---- Inline assembly ---- */

static int tr_checkOperand(const char *t) {
  if (t[0] == '!') return t[1] != 0;
  if (t[0] != 'i' && t[0] != 'o') return 0;
  const char *ob = strchr(t, '['), *cb = ob ? strchr(ob, ']') : nullptr;
  if (cb == nullptr) return 0;
  const char *q1 = strchr(cb, '"'), *q2 = q1 ? strchr(q1 + 1, '"') : nullptr;
  if (q2 == nullptr || q2 == q1 + 1) return 0;
  const char *op = strchr(q2, '('), *cp = op ? strchr(op, ')') : nullptr;
  return cp != nullptr && cp != op + 1 && cp[1] == 0;
}

static void tr_scanAsmNames(const char *p);

Node *readAsmRecord(IcodeReader *reader) {
  uint32_t size;
  char *text = lexReadLine(reader, &size);
  if (text[0] == ';') {
    if (!gCg.summary) {
      gCg.regAnnotate = 1;
      if (gLex.level > 1 && gLex.curFunc != nullptr) {
        if (gTrees.curText == nullptr) gTrees.curText = stringcache_add(text);
        else if (strlen(gTrees.curText) < 512) gTrees.curText = stringcache_printf("%s\n%s", gTrees.curText, text);
      } else {
        asmPrintf("%s\n", text);
      }
    }
    free(text);
    return nullptr;
  }
  Vector *toks = stringcache_split(text, " \t\n");
  free(text);
  Buf out = BUF_INIT;
  uint32_t i = 0, n = vec_size(toks);
  const char *first = (const char *)vec_elementAt(toks, 0);
  if (first == nullptr || strcmp(first, "<\"") != 0 || n < 2) {
    alert_msg(714);
  } else {
    for (i = 1; i < n && strcmp((const char *)vec_elementAt(toks, i), "\">") != 0; i++) {
      buf_puts(&out, (const char *)vec_elementAt(toks, i));
      buf_putc(&out, ' ');
    }
    buf_putc(&out, '\n');
    if (i == n) alert_msg(714);
    for (i++; i < n; i++)
      if (!tr_checkOperand((const char *)vec_elementAt(toks, i))) alert_msg(714);
  }
  vec_destroy(toks);
  Node *node = newNode();
  node->t_op = O_ASM;
  node->t_type = gTypes.tVoid;
  node->t_asm = stringcache_add(out.len ? buf_cstr(&out) : "");
  buf_free(&out);
  if (cmode_test(0x1 | 0x40 | 0x80)) {
    tr_scanAsmNames(node->t_asm);
  } else if (cmode_test(6)) {
    Vector *names = vornAsmScan(node->t_asm);
    for (uint32_t k = 0; k < vec_size(names); k++) asmSymbolRef((const char *)vec_elementAt(names, k));
    vec_destroy(names);
  }
  return node;
}

void asmSymbolRef(const char *name) {
  name = stringcache_add(name);
  Symbol *g = symFind(name);
  const char *key = g ? g->s_basename : name;
  AsmCallRec *rec = (AsmCallRec *)hash_lookup(gCg.asmCalled, key);
  if (rec != nullptr) {
    rec->a++;
  } else if (gCg.asmCalled != nullptr) {
    rec = (AsmCallRec *)calloc(1, sizeof *rec);
    if (rec == nullptr) alert_fatal(296);
    rec->name = key;
    rec->a = 1;
    hash_insert_func(gCg.asmCalled, key, rec, __FILE__, __LINE__);
  }
  asmRefNameAdd(name);
  if (g != nullptr) g->s_track |= ST_VOLATILE;
}

/* The names an assembly text uses, in the dialects whose assembly names C
** objects by their underscore names. */
static void tr_scanAsmNames(const char *p) {
  while (*p) {
    if (*p == '_') {
      const char *q = p + 1;
      while (isalnum((unsigned char)*q) || *q == '_') q++;
      const char *name = stringcache_prefix(p, (uint32_t)(q - p));
      if (strcmp(name, "_main") != 0) asmSymbolRef(name);
      p = *q ? q + 1 : q;
    } else if (isalnum((unsigned char)*p) || *p == '?') {
      while (isalnum((unsigned char)*p) || *p == '?' || *p == '_') p++;
    } else {
      p++;
    }
  }
}

void emitAsmText(const Node *node) {
  if (suppress_output || node->t_asm == nullptr) return;
  if (node->t_asm[0] != ';' && !gCg.coverage) asmPrintf("# %u \"%s\"\n", (unsigned)gLex.line, gLex.file ? gLex.file : "");
  asmPrintf("%s", node->t_asm);
  if (node->t_asm[0] != ';') asmHasInline = 1;
}

int nodeFromVersion32(const Node *node) {
  if (gLex.versions == nullptr || node->t_file == nullptr || !hash_haskey(gLex.versions, node->t_file)) return 0;
  return (uintptr_t)hash_lookup(gLex.versions, node->t_file) == ((uintptr_t)3 << 16 | 2);
}
