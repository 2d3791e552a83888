// Expressions: the node pool, the operator table, parsing, the node builder,
// conversions, constant folding, and the printf format scanner.
#include "expr.h"

#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "buffer.h"
#include "attrib.h"
#include "decl.h"
#include "emit.h"
#include "format.h"
#include "freecache.h"
#include "lex.h"
#include "main.h"
#include "stringcache.h"
#include "sym.h"
#include "vector.h"
#include "zeldebug.h"

// The function whose return statements are being typed: expr_returnNode derives the result type
// from its sy_type. When it is null, a returned value is converted to int instead.
ParseSymbol *gExprFunction;
// Qualifiers given to each string literal as it is parsed: expr_string passes them to
// record_string and also stores them in the literal's type, so a change affects literals read
// after it and not earlier ones.
uint64_t gExprStringQuals;
// The number record_string gave to the literal parsed last; expr_init sets it back to 0.
uint32_t gExprStringCount;

/* ---- Node pool ----
** Nodes come in blocks and go back to one free list; a block is never
** returned, so the collector can walk every node handed out. */

enum { NODE_BLOCK = 1024 };

// Blocks are only ever pushed on the list headed by gNodeBlocks. Node addresses therefore stay
// valid for the whole process, which is why the root lists may hold pointers to nodes that have
// been freed since.
struct NodeBlock {
  NodeBlock *nb_next;
  ExprNode nb_nodes[NODE_BLOCK];
};

static NodeBlock *gNodeBlocks;
// Head of the free nodes, chained through ex_right. A node on this chain has ex_live 0, and its
// ex_right no longer means an operand.
static ExprNode *gNodeFree;

/* The collector's roots among the nodes: those handed out since its last
** walk, and those it kept from earlier walks (live then, and not part of an
** old record's type).  An entry can name a node freed since; a freed node
** that was handed out again is also a new one, and ex_seen keeps it from
** being walked twice. */
struct NodeList {
  ExprNode **nl_v;
  uint32_t nl_n, nl_cap;
};
static NodeList gNodeNew, gNodeKept;
// Number of the current pass over the root lists. It is raised before each pass, so a node whose
// ex_seen equals it was already met in this pass, and the 0 of a fresh node does not match the
// first one.
static uint32_t gNodeWalk;

static void nodeList_add(NodeList *l, ExprNode *n) {
  // Only the new list is thinned out. The kept list is appended to by expr_forEachRoot in the
  // middle of a walk, and a thinning there would take a new walk number and upset the marks that
  // walk relies on.
  if (l->nl_n == l->nl_cap && l == &gNodeNew) {
    /* Long stretches without a collection (a large initialiser): the
    ** entries of freed nodes go, and those that name a node twice. */
    uint32_t walk = ++gNodeWalk, k = 0;
    for (uint32_t i = 0; i < l->nl_n; i++) {
      ExprNode *m = l->nl_v[i];
      if (!m->ex_live || m->ex_seen == walk) continue;
      m->ex_seen = walk;
      l->nl_v[k++] = m;
    }
    l->nl_n = k;
    // With 1024 slots and 500 survivors, 1000 is below 1024 and the node simply goes into slot
    // 500. With more survivors but at least one entry dropped, the growth test below fails too,
    // since nl_n is then under nl_cap, and the node is appended in the same array.
    if (k * 2 < l->nl_cap) {
      l->nl_v[l->nl_n++] = n;
      return;
    }
  }
  // Reached with a full array only when thinning dropped nothing, when the list is the kept one,
  // or on the first use, where both counts are 0 and the array starts with 1024 slots. The copy is
  // skipped for an empty list because nl_v is still null then.
  if (l->nl_n == l->nl_cap) {
    uint32_t cap = l->nl_cap ? l->nl_cap * 2 : 1024;
    ExprNode **v = (ExprNode **)mem_alloc((size_t)cap * sizeof *v);
    if (l->nl_n) memcpy(v, l->nl_v, (size_t)l->nl_n * sizeof *v);
    free(l->nl_v);
    l->nl_v = v;
    l->nl_cap = cap;
  }
  l->nl_v[l->nl_n++] = n;
}

// Hands out a cleared node of type void that belongs to the caller. Every node passes through
// here, so entering it in gNodeNew is enough for expr_forEachRoot to find it later. ex_live is set
// before nodeList_add, which drops entries that do not read as live.
ExprNode *new_node(uint32_t op) {
  if (gNodeFree == nullptr) {
    NodeBlock *b = (NodeBlock *)mem_alloc(sizeof(NodeBlock));
    b->nb_next = gNodeBlocks;
    gNodeBlocks = b;
    // The block is threaded from its last node to its first, so nodes are then handed out in
    // ascending address order. The link uses ex_right, the same field free_tree uses.
    for (uint32_t i = NODE_BLOCK; i-- > 0;) {
      b->nb_nodes[i].ex_right = gNodeFree;
      gNodeFree = &b->nb_nodes[i];
    }
  }
  ExprNode *n = gNodeFree;
  gNodeFree = n->ex_right;
  memset(n, 0, sizeof *n);
  n->ex_op = op;
  n->ex_type.ty_basic = TY_VOID;
  n->ex_live = 1;
  nodeList_add(&gNodeNew, n);
  return n;
}

// Recurses into left operands and loops along right ones, so the recursion depth follows the left
// nesting only. A null tree is accepted, which lets error paths free operands without testing
// them. A node must belong to one tree: sharing it would put it on the free list twice, which the
// assertion is there to catch.
void free_tree(ExprNode *tree) {
  while (tree != nullptr) {
    DB_ASSERT(tree->ex_live);
    // Saved first, because ex_right becomes the free-list link further down.
    ExprNode *right = tree->ex_right;
    free_tree(tree->ex_left);
    free(tree->ex_text);
    type_free(&tree->ex_type);
    /* new_node clears the whole node; a free one needs only to read as free. */
    tree->ex_live = 0;
    tree->ex_text = nullptr;
    tree->ex_right = gNodeFree;
    gNodeFree = tree;
    tree = right;
  }
}

// Makes an independent tree: operands, text and type are copied, so that either tree can be passed
// to free_tree on its own. The symbol pointer is shared, as symbols do not belong to nodes.
ExprNode *copy_tree(const ExprNode *tree) {
  if (tree == nullptr) return nullptr;
  ExprNode *n = new_node(tree->ex_op);
  ExprNode *left = copy_tree(tree->ex_left);
  ExprNode *right = copy_tree(tree->ex_right);
  *n = *tree;
  // The structure copy above also brought over pointers and collector marks that belong to the
  // original. They are replaced one by one; keeping ex_text, for example, would make free_tree
  // release the same bytes twice. ex_old goes back to 0 so that expr_forEachRoot treats the copy
  // as a root of its own.
  n->ex_left = left;
  n->ex_right = right;
  n->ex_old = 0;
  n->ex_seen = 0;
  n->ex_text = nullptr;
  if (tree->ex_text) {
    size_t len = strlen(tree->ex_text);
    n->ex_text = (char *)mem_alloc((uint32_t)len + 1);
    memcpy(n->ex_text, tree->ex_text, len);
  }
  // copy_type writes over the type that the structure copy left here, so the copy does not use the
  // original's type storage.
  copy_type(&tree->ex_type, &n->ex_type);
  return n;
}

// Visits every live node of the pool, whether or not it is in a root list, block by block from the
// newest. Free nodes are told apart only by ex_live, which is why free_tree must clear it.
void expr_forEachLive(void (*fn)(ExprNode *node, void *ctx), void *ctx) {
  for (NodeBlock *b = gNodeBlocks; b != nullptr; b = b->nb_next)
    for (uint32_t i = 0; i < NODE_BLOCK; i++)
      if (b->nb_nodes[i].ex_live) fn(&b->nb_nodes[i], ctx);
}

// Calls fn once for each live root that is not marked ex_old, first for the kept list and then for
// the new one. Roots found in the new list move to the kept one and the new list ends empty, so a
// node handed out once stays a root over later walks until it is freed or marked old.
void expr_forEachRoot(void (*fn)(ExprNode *node, void *ctx), void *ctx) {
  uint32_t walk = ++gNodeWalk;
  uint32_t kept = 0;
  for (int pass = 0; pass < 2; pass++) {
    NodeList *l = pass == 0 ? &gNodeKept : &gNodeNew;
    for (uint32_t i = 0; i < l->nl_n; i++) {
      ExprNode *n = l->nl_v[i];
      if (!n->ex_live || n->ex_old || n->ex_seen == walk) continue;
      n->ex_seen = walk;
      fn(n, ctx);
      /* The kept list is rewritten in place: it never outgrows what was read. */
      if (pass == 0) gNodeKept.nl_v[kept++] = n;
      else nodeList_add(&gNodeKept, n);
    }
    // The count is set before the second pass, because that pass appends to the kept list through
    // nodeList_add and must start right after the last survivor.
    if (pass == 0) gNodeKept.nl_n = kept;
  }
  gNodeNew.nl_n = 0;
}

// Forgets the roots without freeing any node. Nodes that are live now are then no longer reported
// by expr_forEachRoot unless expr_resetRoots brings them back; nodes handed out afterwards are
// entered as usual.
void expr_clearRoots(void) {
  gNodeNew.nl_n = 0;
  gNodeKept.nl_n = 0;
}

// Rebuilds the roots from the pool itself: every live node becomes a kept root again and loses its
// ex_old mark. As the blocks are walked once, no node is entered twice.
void expr_resetRoots(void) {
  gNodeNew.nl_n = 0;
  gNodeKept.nl_n = 0;
  for (NodeBlock *b = gNodeBlocks; b != nullptr; b = b->nb_next)
    for (uint32_t i = 0; i < NODE_BLOCK; i++)
      if (b->nb_nodes[i].ex_live) {
        b->nb_nodes[i].ex_old = 0;
        nodeList_add(&gNodeKept, &b->nb_nodes[i]);
      }
}

// A leaf that exists only to carry a type, as the right operand of OP_CONV, the operand of a
// type's sizeof or the left operand of a cast. The type is copied, so the caller keeps its own.
ExprNode *type_node(const ParseType *type) {
  ExprNode *n = new_node(OP_TYPE);
  copy_type(type, &n->ex_type);
  return n;
}

// The value is stored as given and is not cut to the width of the type. Callers that need the cut
// go through convert, which normalises constants, or pass a value that already fits.
ExprNode *int_node(int64_t value, uint32_t basic) {
  ExprNode *n = new_node(OP_ICONST);
  n->ex_val = value;
  type_basicType(&n->ex_type, basic);
  return n;
}


/* ---- Operator table ---- */

const OpInfo expr_optab[OP_LAST - OP_FIRST + 1] = {
#define EXPR_OP_ROW(name, code, text, prec, nflags, oflags, result) {text, prec, nflags, oflags, result},
  EXPR_OPERATORS(EXPR_OP_ROW)
#undef EXPR_OP_ROW
};

/* The table is indexed by code minus OP_FIRST, so its rows must come in code
** order without a gap. */
static constexpr uint32_t kOpCodes[] = {
#define EXPR_OP_CODE(name, code, text, prec, nflags, oflags, result) code,
  EXPR_OPERATORS(EXPR_OP_CODE)
#undef EXPR_OP_CODE
};
// Checks at compile time that row i has the code OP_FIRST + i and that the number of rows matches
// the range. A row added out of place, or a hole in the codes, stops the build here instead of
// making op_info return a neighbouring row.
static constexpr bool expr_rowsInCodeOrder(void) {
  for (uint32_t i = 0; i < sizeof kOpCodes / sizeof kOpCodes[0]; i++)
    if (kOpCodes[i] != OP_FIRST + i) return false;
  return sizeof kOpCodes / sizeof kOpCodes[0] == OP_LAST - OP_FIRST + 1;
}
static_assert(expr_rowsInCodeOrder(), "operator rows out of code order");

/* The parser turns operator tokens into rows by their codes: a binary
** operator's token is its row, a unary form lies 12 below it, "++" and "--"
** are the pre- rows and the post- rows follow them.  {token, row, row minus
** token} for each token so used. */
static constexpr int kTokenRows[][3] = {
  {TOK_STAR, OP_MUL, 0},        {TOK_AMP, OP_AND, 0},         {TOK_MINUS, OP_SUB, 0},
  {TOK_PLUS, OP_ADD, 0},        {TOK_SLASH, OP_DIV, 0},       {TOK_PERCENT, OP_MOD, 0},
  {TOK_SHR, OP_SHR, 0},         {TOK_SHL, OP_SHL, 0},         {TOK_LT, OP_LT, 0},
  {TOK_GT, OP_GT, 0},           {TOK_LE, OP_LE, 0},           {TOK_GE, OP_GE, 0},
  {TOK_EQ, OP_EQ, 0},           {TOK_NE, OP_NE, 0},           {TOK_CARET, OP_XOR, 0},
  {TOK_BAR, OP_OR, 0},          {TOK_ANDAND, OP_LAND, 0},     {TOK_OROR, OP_LOR, 0},
  {TOK_QUEST, OP_QUEST, 0},     {TOK_COLON, OP_COLON, 0},     {TOK_ASSIGN, OP_ASSIGN, 0},
  {TOK_ADD_ASSIGN, OP_ASADD, 0}, {TOK_SUB_ASSIGN, OP_ASSUB, 0}, {TOK_MUL_ASSIGN, OP_ASMUL, 0},
  {TOK_DIV_ASSIGN, OP_ASDIV, 0}, {TOK_MOD_ASSIGN, OP_ASMOD, 0}, {TOK_SHR_ASSIGN, OP_ASSHR, 0},
  {TOK_SHL_ASSIGN, OP_ASSHL, 0}, {TOK_AND_ASSIGN, OP_ASAND, 0}, {TOK_XOR_ASSIGN, OP_ASXOR, 0},
  {TOK_OR_ASSIGN, OP_ASOR, 0},  {TOK_NOT, OP_NOT, 0},         {TOK_TILDE, OP_COMPL, 0},
  {TOK_INC, OP_PREINC, 0},      {TOK_DEC, OP_PREDEC, 0},      {TOK_INC, OP_POSTINC, 1},
  {TOK_DEC, OP_POSTDEC, 1},     {TOK_STAR, OP_DEREF, -12},    {TOK_AMP, OP_ADDR, -12},
  {TOK_MINUS, OP_NEG, -12},     {TOK_PLUS, OP_UPLUS, -12},
};
// Checks the arithmetic expr_parse does on token codes. The entry for TOK_STAR and OP_DEREF, for
// instance, demands that OP_DEREF is TOK_STAR minus 12, and the one for TOK_INC and OP_POSTINC
// that the post- row is the token plus 1.
static constexpr bool expr_tokensMatchRows(void) {
  for (const auto &r : kTokenRows)
    if (r[0] + r[2] != r[1]) return false;
  return true;
}
static_assert(expr_tokensMatchRows(), "an operator token does not have the code of its row");

const OpInfo *op_info(uint32_t code) {
  DB_ASSERT(code >= OP_FIRST && code <= OP_LAST);
  // The result is never null: should the assertion above let a bad code through, the caller gets
  // the first row instead of an address outside the table.
  if (code < OP_FIRST || code > OP_LAST) return &expr_optab[0];
  return &expr_optab[code - OP_FIRST];
}

/* ---- Types of operands ---- */

static int gContext;          /* expression context of the expression being parsed */

static ParseType gSizeType;
// Tells whether gSizeType holds the computed type; expr_init clears it so that the next run
// computes it again.
static int gSizeTypeSet;

// Picks unsigned long when the widest size among the pointer and the qualifier table equals that
// of long, else unsigned int. With 2-byte pointers, a 4-byte long and a qualifier row giving 4,
// the widest is 4 and the answer is unsigned long. The result points to one shared object, so
// callers copy it and must not free or change it.
const ParseType *size_type(void) {
  if (!gSizeTypeSet) {
    uint32_t largest = size_of_code(TY_POINTER);
    for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
      if (gQualTab[i].qr_number > largest) largest = gQualTab[i].qr_number;
    type_basicType(&gSizeType, largest == size_of_code(TY_LONG) ? TY_ULONG : TY_UINT);
    gSizeTypeSet = 1;
  }
  return &gSizeType;
}

static void expr_setBasic(ExprNode *n, uint32_t code) {
  type_free(&n->ex_type);
  type_basicType(&n->ex_type, code);
}

// The copy is made before the old type is freed, so t may be n's own type or a part of it.
static void expr_setType(ExprNode *n, const ParseType *t) {
  ParseType c;
  copy_type(t, &c);
  type_free(&n->ex_type);
  n->ex_type = c;
}

static uint32_t expr_code(const ExprNode *n) { return type_basic(&n->ex_type); }

static int expr_isIntConst(const ExprNode *n) { return n != nullptr && n->ex_op == OP_ICONST; }

/* A constant 0, also through conversions. */
static int expr_isZero(const ExprNode *n) {
  while (n != nullptr && n->ex_op == OP_CONV) n = n->ex_left;
  return n != nullptr && n->ex_op == OP_ICONST && n->ex_val == 0;
}

static int expr_isBool(const ParseType *t) {
  uint32_t c = type_basic(t);
  return c == TY_BIT || c == TY_BOOL;
}

static int expr_isVoid(const ParseType *t) { return type_basic(t) == TY_VOID; }

/* The value v as an object of an integer type holds it. */
static int64_t expr_normalize(int64_t v, uint32_t code) {
  // Truth-valued types hold only 0 or 1, so 256 becomes 1 here, where cutting it to one byte would
  // give 0.
  if (code == TY_BIT || code == TY_BOOL) return v != 0;
  if (code == TY_ENUM) code = TY_INT;
  // Codes outside the integer range, such as pointers and floating types, pass through unchanged.
  if (code < TY_CHAR || code > TY_UINDEX) return v;
  uint32_t size = size_of_code(code);
  // An 8-byte type already fills the int64_t, and a shift by 64 bits would be undefined.
  if (size == 0 || size >= 8) return v;
  uint64_t mask = ((uint64_t)1 << (8 * size)) - 1;
  uint64_t u = (uint64_t)v & mask;
  // Relies on the numbering of the type codes: past the truth-valued ones, an odd code is the
  // unsigned partner of the even code below it.
  if (code & 1) return (int64_t)u;
  // Sign extension without a branch. For a 1-byte signed type and the value 200, u is 200, the
  // exclusive or with 128 gives 72, and 72 - 128 is -56.
  uint64_t sign = (uint64_t)1 << (8 * size - 1);
  return (int64_t)((u ^ sign) - sign);
}

// The narrow unsigned types become int when int can hold all their values, and unsigned int when
// they are as wide as int: a 2-byte unsigned short goes to unsigned int beside a 2-byte int, but
// to int beside a 4-byte one. Wider and floating types are returned as they are.
static uint32_t expr_promoteCode(uint32_t c) {
  switch (c) {
  case TY_BIT:
  case TY_BOOL:
  case TY_CHAR:
  case TY_SHORT:
  case TY_ENUM: return TY_INT;
  case TY_UCHAR:
  case TY_USHORT: return size_of_code(c) >= size_of_code(TY_INT) ? TY_UINT : TY_INT;
  default: return c;
  }
}

// Floating types win first; otherwise both sides are promoted and the larger code is taken. This
// depends on the codes rising with the rank of the type, with an unsigned code just above its
// signed partner: TY_INT with TY_UINT gives TY_UINT.
static uint32_t expr_commonCode(uint32_t a, uint32_t b) {
  if (a == TY_DOUBLE || b == TY_DOUBLE) return TY_DOUBLE;
  if (a == TY_FLOAT || b == TY_FLOAT) return TY_FLOAT;
  a = expr_promoteCode(a);
  b = expr_promoteCode(b);
  return a > b ? a : b;
}

/* ---- Lvalues and the rvalue checks ---- */

static int expr_isLvalue(const ExprNode *n) {
  if (n == nullptr) return 0;
  switch (n->ex_op) {
  case OP_IDENT: {
    const ParseSymbol *s = n->ex_sym;
    // Enumeration constants and functions are identifiers without being objects that can be
    // assigned to.
    return s != nullptr && s->sy_sclass != SC_ENUMCONST && !is_function(&n->ex_type);
  }
  case OP_DEREF: return 1;
  // A member is as assignable as the aggregate it is taken from: one of a variable is an lvalue,
  // one of a structure returned by a call is not. "->" needs no case, as expr_member turns it into
  // a dereference first.
  case OP_DOT: return expr_isLvalue(n->ex_left);
  default: return 0;
  }
}

// Collects the qualifiers along a chain of linked types, for the read-only and write-only checks
// of expr_rvalue and for the members built by expr_member. The walk ends at a level with ty_ref
// set, whose own ty_qualif is not added. The guard bounds the walk at 64 links.
static uint64_t expr_qualsOf(const ExprNode *n) {
  const ParseType *t = &n->ex_type;
  uint64_t q = 0;
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    if (t->ty_ref != 0) return q | 0;
    q |= t->ty_qualif;
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr || t->ty_modif != MNORM) break;
    t = &t->ty_link->sy_type;
  }
  return q;
}

// Wraps n and takes it over. The pointee type is passed apart from n because a decayed array
// points to its element and not to itself; it is copied before use, so it may be n's own type.
static ExprNode *expr_addressOf(ExprNode *n, const ParseType *pointee) {
  ExprNode *a = new_node(OP_ADDR);
  a->ex_left = n;
  ParseType t;
  copy_type(pointee, &t);
  type_pointerTo(&t);
  type_free(&a->ex_type);
  a->ex_type = t;
  return a;
}

/* Arrays become a pointer to their first element, functions a pointer to themselves. */
static ExprNode *expr_decay(ExprNode *n) {
  if (n == nullptr) return n;
  if (is_array(&n->ex_type)) {
    ParseType e;
    type_element(&n->ex_type, &e);
    // The array node itself stays below the OP_ADDR; only the type changes to a pointer to the
    // element. expr_addressOf has copied e, so e is freed here.
    ExprNode *a = expr_addressOf(n, &e);
    type_free(&e);
    return a;
  }
  if (is_function(&n->ex_type)) return expr_addressOf(n, &n->ex_type);
  return n;
}

// Raised by expr_rvalue when an operand cannot serve the operator. The operand is still returned
// and not freed, so a caller that must reject it clears the flag before, tests it after, and frees
// the tree itself.
static int gRvalueError;
/* The assignment being built writes an initial value (build_init_assign). */
static int gInitAssign;

/* The rvalue checks of one operand of op. */
static ExprNode *expr_rvalue(ExprNode *n, uint32_t op, int isLeft) {
  if (n == nullptr) return n;
  const OpInfo *oi = op_info(op);
  uint16_t of = oi->op_oflags;
  int keep = isLeft ? (of & OF_KEEP_LEFT) : (of & OF_KEEP_RIGHT);
  int lvalueWanted = isLeft && (of & OF_LVALUE);
  // An operand decays unless the operator's row keeps that side whole. The left side of a call is
  // also exempt, since the call needs the function and not a pointer to it.
  if (!keep && !(op == OP_CALL && isLeft)) n = expr_decay(n);
  if (lvalueWanted && op != OP_ADDR) {
    if ((of & OF_POINTER) == OF_POINTER) {
      if (!is_pointer(&n->ex_type)) {
        alert_msg(981);
        gRvalueError = 1;
      }
    } else if (!expr_isLvalue(n)) {
      alert_msg(202);
      gRvalueError = 1;
    } else if (!(gInitAssign && op == OP_ASSIGN)) {
      // Writing to a read-only object is reported once for each matching qualifier row, but
      // gRvalueError stays clear, so the node is built all the same.
      uint64_t q = expr_qualsOf(n);
      for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
        if ((q & gQualTab[i].qr_mask) && (gQualTab[i].qr_flags & QF_READONLY)) alert_msg(364, gQualTab[i].qr_name);
    }
  } else if (expr_isLvalue(n)) {
    uint64_t q = expr_qualsOf(n);
    for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
      if ((q & gQualTab[i].qr_mask) && (gQualTab[i].qr_flags & QF_WRITEONLY)) {
        alert_msg(1418);
        break;
      }
  }
  if (type_basic(&n->ex_type) == TY_BIT && !(gParn.bitKeyword && (oi->op_nflags & NF_BIT))) {
    /* The message is for bit variables; a comparison's truth value is no variable. */
    if ((oi->op_nflags & NF_RIGHT) && expr_isLvalue(n) && op != OP_NEG && op != OP_UPLUS && op != OP_SIZEOF && op != OP_COLON &&
        op != OP_CAST && op != OP_CONV)
      alert_msg(203);
    // Bit operands are widened to int unless the operator works on bits directly; under sizeof the
    // operand must keep its type, as expr_sizeof looks for it.
    if (op != OP_SIZEOF) {
      ParseType it;
      type_basicType(&it, TY_INT);
      n = convert(n, &it);
    }
  }
  return n;
}

/* ---- Conversions ---- */

static ParseType expr_basicType(uint32_t code) {
  ParseType t;
  type_basicType(&t, code);
  return t;
}

// Takes over the tree and returns it, a node above it, or null after message 181, in which case
// the tree is freed. Callers must therefore go on with the result and forget the argument. A tree
// whose type and qualifiers already agree comes back as it is.
ExprNode *convert(ExprNode *tree, const ParseType *type) {
  if (tree == nullptr) return nullptr;
  if (types_equal(&tree->ex_type, type, 1) && qualifiers_equal(&tree->ex_type, type)) return tree;
  // Aggregates cannot be converted, except to void. One of an equal type passes through without a
  // conversion node.
  if (!is_scalar(&tree->ex_type) && !expr_isVoid(type)) {
    if (!types_equal(&tree->ex_type, type, 0)) {
      alert_msg(181);
      free_tree(tree);
      return nullptr;
    }
    return tree;
  }
  if (is_pointer(&tree->ex_type) && is_pointer(type) && typeSize(type) < typeSize(&tree->ex_type)) alert_msg(354);
  uint32_t target = type_basic(type);
  // Integer constants are converted on the spot instead of getting an OP_CONV node: 300 converted
  // to a 1-byte unsigned char becomes the constant 44. This keeps later tests for a plain
  // OP_ICONST working on converted constants.
  if (tree->ex_op == OP_ICONST && target != 0 && target < TY_FLOAT) {
    tree->ex_val = expr_normalize(tree->ex_val, target);
    expr_setType(tree, type);
    return tree;
  }
  if (tree->ex_op == OP_ICONST && is_pointer(type)) {
    expr_setType(tree, type);
    return tree;
  }
  // Here the conversion is left in the tree: the operand on the left, the target type as a leaf on
  // the right and again as the node's own type.
  ExprNode *c = new_node(OP_CONV);
  c->ex_left = tree;
  c->ex_right = type_node(type);
  expr_setType(c, type);
  return c;
}

// Converts to a basic type and reports signed values that turn unsigned. otherConstant says that
// the other operand of the operator is an integer constant and selects message 355 over 373. Like
// convert it takes over the tree, and it returns the tree unchanged when the codes already match,
// even if qualifiers differ.
ExprNode *convert_basic(ExprNode *tree, uint32_t basic, int otherConstant) {
  if (tree == nullptr) return nullptr;
  uint32_t src = expr_code(tree);
  if (src == basic) return tree;
  int targetUnsigned = basic < TY_FLOAT && (basic & 1) && basic != TY_BOOL;
  int srcSigned = src >= TY_CHAR && src < TY_FLOAT && !(src & 1);
  if (src == TY_ENUM) srcSigned = 1;
  // Constants are left out: their value is held sign-extended in 64 bits, and convert cuts it to
  // the right pattern directly.
  if (targetUnsigned && srcSigned && tree->ex_op != OP_ICONST) {
    alert_msg(otherConstant ? 355 : 373);
    // A signed value is first widened as signed and then turned unsigned. A signed char of -1
    // going to a 4-byte unsigned int becomes the int -1 and then 0xFFFFFFFF.
    if (size_of_code(src) < size_of_code(basic)) {
      ParseType s = expr_basicType(basic & ~1u);
      tree = convert(tree, &s);
    }
  }
  ParseType t = expr_basicType(basic);
  return convert(tree, &t);
}

static ExprNode *expr_promote(ExprNode *n) {
  if (n == nullptr || !is_arithmetic(&n->ex_type)) return n;
  uint32_t c = expr_code(n);
  uint32_t p = expr_promoteCode(c);
  return p == c ? n : convert_basic(n, p, 0);
}

/* The default promotions of arguments without a prototype. */
static ExprNode *expr_defaultPromote(ExprNode *n) {
  if (n == nullptr) return n;
  if (expr_code(n) == TY_FLOAT) return convert_basic(n, TY_DOUBLE, 0);
  return expr_promote(n);
}

/* Two pointer values of one type for a comparison or a difference: the
** qualifiers of an object's outermost level are not part of its value, and
** the pointed-to types may differ in their qualifiers. */
static int expr_samePointers(const ParseType *x, const ParseType *y) {
  x = type_level(x);
  y = type_level(y);
  return types_equal(x, y, 0) || pointer_assignable(x, y) || pointer_assignable(y, x);
}

/* "&" written before an array gives the address of its first element, and
** that address also meets a pointer to the array itself. */
static int expr_arrayAddressMeets(const ExprNode *tree, const ParseType *type) {
  if (!tree->ex_arrayAddr || tree->ex_op != OP_ADDR || tree->ex_left == nullptr) return 0;
  const ParseType *t = type_level(type);
  if (t->ty_ref != 1 || t->ty_modif != MNORM || t->ty_basic != TY_LINK || t->ty_link == nullptr) return 0;
  const ParseType *target = &t->ty_link->sy_type, *array = &tree->ex_left->ex_type;
  if (!is_array(target) || !types_equal(target, array, 0)) return 0;
  /* The type test leaves dimensions out; two known ones must agree. */
  int64_t a = type_level(target)->ty_dim, b = type_level(array)->ty_dim;
  return a == 0 || b == 0 || a == b;
}

// Converts a value as an assignment, argument or return does. Doubtful pairs, such as integers
// with pointers or unlike pointers, are reported and converted all the same; only types with no
// conversion free the tree and give null. strict governs just message 357 for integers stored in
// pointers.
ExprNode *assign_convert(ExprNode *tree, const ParseType *type, int strict) {
  if (tree == nullptr) return nullptr;
  const ParseType *st = &tree->ex_type;
  int tp = is_pointer(type), sp = is_pointer(st);
  if (is_integral(type) && is_float(st)) alert_msg(356);
  if (tp && is_integral(st)) {
    uint32_t c = expr_code(tree);
    // A zero constant and values of the index types may become pointers without a message.
    if (!expr_isZero(tree) && c != TY_INDEX && c != TY_UINDEX && strict) alert_msg(357);
    return convert(tree, type);
  }
  if (sp && is_integral(type)) {
    alert_msg(358);
    return convert(tree, type);
  }
  if (tp && sp) {
    // A function pointer mixed with an object pointer has its own messages, one for each
    // direction; a void pointer on the other side silences them. Only pairs that pass both tests
    // are compared by what they point to.
    int tf = pointed_function(type) != nullptr, sf = pointed_function(st) != nullptr;
    if (!tf && sf && !is_void_pointer(type)) alert_msg(2030);
    else if (tf && !sf && !is_void_pointer(st)) alert_msg(2029);
    else if (!is_void_pointer(type) && !is_void_pointer(st) && !pointer_assignable(type_level(type), type_level(st)) &&
             !expr_arrayAddressMeets(tree, type))
      alert_msg(359);
    return convert(tree, type);
  }
  if (is_arithmetic(type) && is_arithmetic(st)) return convert_basic(tree, type_basic(type), 0);
  if (!types_equal(type, st, 0) && !expr_isVoid(type)) {
    alert_msg(182);
    if (gParn.warnLevel < 0) describe_pair(type, st, nullptr);
    free_tree(tree);
    return nullptr;
  }
  return convert(tree, type);
}

/* The integer type of pointer arithmetic on a pointer type: the size of the
** pointer's sized qualifier, else the index type. */
static uint32_t expr_indexType(const ParseType *ptr, int isUnsigned) {
  // The qualifiers of all linked levels are gathered. If several rows with a size match, the last
  // one in the table decides.
  uint64_t q = 0;
  for (const ParseType *t = ptr; t != nullptr;) {
    q |= t->ty_qualif;
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr) break;
    t = &t->ty_link->sy_type;
  }
  uint32_t size = 0;
  for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
    if ((q & gQualTab[i].qr_mask) && gQualTab[i].qr_number != 0) size = gQualTab[i].qr_number;
  if (size == 0) return isUnsigned ? TY_UINDEX : TY_INDEX;
  static const uint32_t kCodes[] = {TY_CHAR, TY_SHORT, TY_INT, TY_LONG};
  // The first type of the wanted size wins, from char upwards: with a 2-byte short and a 2-byte
  // int, size 2 gives short. Setting the low bit turns the code into the unsigned partner.
  for (uint32_t c : kCodes)
    if (size_of_code(c) == size) return isUnsigned ? c | 1 : c;
  alert_msg(293);
  return TY_INDEX;
}

/* The size of what a pointer or array points to, as a "#" node of its type. */
static ExprNode *expr_elementSize(const ParseType *ptr) {
  // The size is left as an OP_SIZEOF over a type leaf and is not computed here, so that sizes
  // expr_eval cannot tell, those of structures for example, are handled the same way as basic
  // ones.
  ParseType e;
  type_element(ptr, &e);
  ExprNode *sz = new_node(OP_SIZEOF);
  sz->ex_left = type_node(&e);
  expr_setType(sz, size_type());
  type_free(&e);
  return sz;
}

/* ---- The node builder ---- */

static ExprNode *expr_fail(ExprNode *a, ExprNode *b) {
  // Frees the operands of a node that cannot be built and returns null, so that an error path is
  // one return statement. Either operand may be null.
  free_tree(a);
  free_tree(b);
  return nullptr;
}

// Takes over both operands but copies the type, so type may belong to one of the operands. With a
// null type the node stays void.
static ExprNode *expr_make(uint32_t op, ExprNode *l, ExprNode *r, const ParseType *type) {
  ExprNode *n = new_node(op);
  n->ex_left = l;
  n->ex_right = r;
  if (type) expr_setType(n, type);
  return n;
}

// Turns a scalar into a comparison with zero, so that a pointer p used as a condition becomes p !=
// 0. Values that are truth values already are left alone, which avoids a second comparison around
// the first.
static ExprNode *expr_truth(ExprNode *n) {
  if (n == nullptr) return n;
  if (!is_scalar(&n->ex_type)) {
    alert_msg(199);
    free_tree(n);
    return nullptr;
  }
  if (expr_isBool(&n->ex_type)) return n;
  ExprNode *zero = int_node(0, TY_INT);
  // The zero gets n's type before the comparison is built, so OP_NE meets two operands of one
  // type, also for pointers.
  zero = convert(zero, &n->ex_type);
  return build_node(OP_NE, n, zero);
}

// Address-of skips the usual operand checks, because these would decay an array or function before
// it could be recognised. Both are tested ahead of the lvalue test: a function would fail it, and
// an array would pass it and give a pointer to the whole array instead of to its first element.
static ExprNode *expr_addressNode(ExprNode *l) {
  if (l->ex_op == OP_IDENT && l->ex_sym && l->ex_sym->sy_register) {
    alert_msg(200);
    free_tree(l);
    return nullptr;
  }
  if (is_array(&l->ex_type)) {
    alert_msg(362);
    ExprNode *a = expr_decay(l);
    // Remembers that "&" was written, so that expr_arrayAddressMeets can also accept this address
    // where a pointer to the whole array is wanted.
    a->ex_arrayAddr = 1;
    return a;
  }
  if (is_function(&l->ex_type)) {
    alert_msg(363);
    return expr_decay(l);
  }
  if (!expr_isLvalue(l)) {
    alert_msg(201);
    free_tree(l);
    return nullptr;
  }
  return expr_addressOf(l, &l->ex_type);
}

// Converts a returned value to the function's result type and wraps it in OP_RETURN. A value in a
// void function is refused with message 204 and the tree freed.
static ExprNode *expr_returnNode(ExprNode *l) {
  const ParseSymbol *fn = gExprFunction;
  ParseType ret;
  if (fn != nullptr) {
    copy_type(&fn->sy_type, &ret);
    flatten(&ret);
    dereference(&ret);
  } else {
    type_basicType(&ret, TY_INT);
  }
  if (l->ex_op == OP_ADDR) {
    /* The object whose address is returned: through members, and through
    ** elements of an array object; an access through a pointer names no
    ** object of this function. */
    const ExprNode *x = l->ex_left;
    for (int guard = 0; x != nullptr && guard < 64; guard++) {
      if (x->ex_op == OP_DOT) {
        x = x->ex_left;
        continue;
      }
      if (x->ex_op != OP_DEREF) break;
      // The address may be on either side of the sum. Returning &a[2] for a local array a gives a
      // dereference of the address of a plus an offset; the walk takes that address, arrives at
      // the identifier a, and message 365 is given.
      const ExprNode *p = x->ex_left;
      if (p != nullptr && p->ex_op == OP_ADD)
        p = p->ex_left != nullptr && p->ex_left->ex_op == OP_ADDR ? p->ex_left : p->ex_right;
      x = p != nullptr && p->ex_op == OP_ADDR ? p->ex_left : nullptr;
    }
    if (x && x->ex_op == OP_IDENT && x->ex_sym && (x->ex_sym->sy_sclass == SC_AUTO || x->ex_sym->sy_sclass == SC_PARAM))
      alert_msg(365);
  }
  if (expr_isVoid(&ret)) {
    alert_msg(204);
    type_free(&ret);
    free_tree(l);
    return nullptr;
  }
  l = assign_convert(l, &ret, 1);
  ExprNode *n = l ? expr_make(OP_RETURN, l, nullptr, &ret) : nullptr;
  type_free(&ret);
  return n;
}

// The compound assignments form one range of codes, so an operator placed between OP_ASADD and
// OP_ASOR is treated as one of them.
static int expr_isCompound(uint32_t op) { return op >= OP_ASADD && op <= OP_ASOR; }

/* The operands of one build_node call as its steps check and convert them.
** Each step returns 1 when it has made the result (in *out, null after an
** error; the operands are then used or freed) and 0 to go on. */
struct NodeBuild {
  uint32_t nb_op;
  const OpInfo *nb_info;
  uint16_t nb_of;       /* the row's operand flags */
  int nb_binary;
  // Once set, the arithmetic step and the conflict check leave the operands alone.
  int nb_covered;       /* a step has accepted the operands' types */
  // Filled in by build_node after the rvalue checks, so an array or function that has decayed
  // counts as a pointer.
  int nb_lp, nb_rp;     /* the left, the right operand is a pointer */
  // Owned by the build until a step puts them into a node or frees them. A step that converts an
  // operand must store the result back here, as the old pointer may be gone.
  ExprNode *nb_l, *nb_r;
};

static int expr_buildFail(NodeBuild *b, ExprNode **out) {
  *out = expr_fail(b->nb_l, b->nb_r);
  return 1;
}

// Both operands are checked before the failure is acted on, so that errors on both sides are
// reported in one go.
static int expr_checkRvalues(NodeBuild *b, ExprNode **out) {
  gRvalueError = 0;
  b->nb_l = expr_rvalue(b->nb_l, b->nb_op, 1);
  if (b->nb_binary) b->nb_r = expr_rvalue(b->nb_r, b->nb_op, 0);
  return gRvalueError ? expr_buildFail(b, out) : 0;
}

static int expr_truthOperands(NodeBuild *b, ExprNode **out) {
  uint16_t of = b->nb_of;
  b->nb_covered = (of & (OF_TRUTH_LEFT | OF_TRUTH_RIGHT)) != 0;
  if (of & OF_TRUTH_LEFT) {
    b->nb_l = expr_truth(b->nb_l);
    // expr_truth has freed its operand and left null here, so expr_buildFail releases just the
    // other one.
    if (b->nb_l == nullptr) return expr_buildFail(b, out);
  }
  if ((of & OF_TRUTH_RIGHT) && b->nb_binary) {
    b->nb_r = expr_truth(b->nb_r);
    if (b->nb_r == nullptr) return expr_buildFail(b, out);
  }
  return 0;
}

/* A pointer and an integer scaled by the element size, or the difference of
** two pointers in elements. */
static int expr_pointerArith(NodeBuild *b, ExprNode **out) {
  // Rows that allow pointer arithmetic but were given no pointer fall through to the arithmetic
  // step.
  if (!(b->nb_of & OF_PTRARITH) || !(b->nb_lp || b->nb_rp)) return 0;
  uint32_t op = b->nb_op;
  ExprNode *&l = b->nb_l, *&r = b->nb_r;
  b->nb_covered = 1;
  if (b->nb_lp && b->nb_rp) {
    if (op != OP_SUB) {
      alert_msg(209);
      return expr_buildFail(b, out);
    }
    // Unlike pointers are reported but the difference is still built, with the element size of the
    // left one.
    if (!expr_samePointers(&l->ex_type, &r->ex_type)) alert_msg(366, b->nb_info->op_text);
    // p - q becomes (index of p - index of q) / element size: with 4-byte elements at 108 and 100
    // this is 8 / 4 = 2. The size node is made first, since it needs the pointer type that the
    // conversion of l to an index may replace.
    ExprNode *size = expr_elementSize(&l->ex_type);
    ExprNode *x = convert_basic(l, TY_INDEX, 0);
    ExprNode *y = convert_basic(r, TY_INDEX, 0);
    ParseType it = expr_basicType(TY_INDEX);
    ExprNode *diff = expr_make(OP_SUB, x, y, &it);
    size = convert_basic(size, TY_INDEX, 0);
    *out = expr_make(OP_DIV, diff, size, &it);
    return 1;
  }
  // ip points at the slot of the integer operand, l or r, so that storing the scaled value through
  // it changes the operand in place and keeps the written order of the two sides.
  ExprNode **ip = b->nb_lp ? &r : &l;
  ExprNode *ptr = b->nb_lp ? l : r;
  if (*ip == nullptr || !is_integral(&(*ip)->ex_type)) {
    alert_msg(205);
    return expr_buildFail(b, out);
  }
  // An integer minus a pointer has no meaning, whereas an integer plus a pointer does.
  if (op == OP_SUB && b->nb_rp) {
    alert_msg(209);
    return expr_buildFail(b, out);
  }
  // The offset is scaled here and not later: p + 3 with 4-byte elements becomes p plus the product
  // of 3 and sizeof, 12 bytes. The index type follows the pointer's qualifiers and the signedness
  // of the integer, and the sum keeps the pointer's type.
  uint32_t idx = expr_indexType(&ptr->ex_type, is_unsigned_type(&(*ip)->ex_type));
  ExprNode *i = convert_basic(*ip, idx, 0);
  ExprNode *size = convert_basic(expr_elementSize(&ptr->ex_type), idx, 0);
  ParseType it = expr_basicType(idx);
  *ip = expr_make(OP_MUL, i, size, &it);
  *out = expr_make(op, l, r, &ptr->ex_type);
  return 1;
}

/* Two pointers made alike (void pointers take the other's type), or a
** pointer and a null constant. */
static int expr_pointerCompat(NodeBuild *b, ExprNode **out) {
  uint16_t of = b->nb_of;
  if (!(of & OF_PTRCOMPAT) || !(b->nb_lp || b->nb_rp)) return 0;
  ExprNode *&l = b->nb_l, *&r = b->nb_r;
  b->nb_covered = 1;
  if (b->nb_lp && b->nb_rp) {
    // Unless a case fails, this step only adjusts the operands and returns 0, so the node itself
    // is built by expr_resultNode with both sides of one type.
    if (is_void_pointer(&l->ex_type) && !is_void_pointer(&r->ex_type)) l = convert(l, &r->ex_type);
    else if (is_void_pointer(&r->ex_type) && !is_void_pointer(&l->ex_type)) r = convert(r, &l->ex_type);
    else if (!expr_samePointers(&l->ex_type, &r->ex_type)) {
      alert_msg(366, b->nb_info->op_text);
      r = convert(r, &l->ex_type);
    }
  } else if ((of & OF_ZERO_PTR) && (expr_isZero(b->nb_lp ? r : l))) {
    if (b->nb_lp) r = convert(r, &l->ex_type);
    else l = convert(l, &r->ex_type);
  } else if (of & OF_SAME) {
    alert_msg(208, b->nb_info->op_text);
    return expr_buildFail(b, out);
  }
  if (l == nullptr || r == nullptr) return expr_buildFail(b, out);
  return 0;
}

/* Arithmetic (or integral) operands brought to their common or promoted type. */
static int expr_arithOperands(NodeBuild *b, ExprNode **out) {
  uint16_t of = b->nb_of;
  uint32_t op = b->nb_op;
  int binary = b->nb_binary;
  ExprNode *&l = b->nb_l, *&r = b->nb_r;
  // Steps aside when an earlier step settled the operands, or when the row also takes scalars and
  // one side is a pointer.
  if (!(of & (OF_FLOAT | OF_ARITH)) || b->nb_covered || ((of & OF_SCALAR) && (b->nb_lp || b->nb_rp))) return 0;
  int ok = (of & OF_FLOAT) ? is_arithmetic(&l->ex_type) && (!binary || is_arithmetic(&r->ex_type))
                           : is_integral(&l->ex_type) && (!binary || is_integral(&r->ex_type));
  if (op >= OP_ASADD && op <= OP_ASOR && (of & OF_FLOAT) == 0 && !is_integral(&l->ex_type)) ok = 0;
  if (!ok) {
    // A row that also accepts scalars does not fail here; expr_scalarOperands judges the operands
    // next and gives its own message.
    if (!(of & OF_SCALAR)) {
      alert_msg(205);
      if (gParn.warnLevel < 0) describe_pair(&l->ex_type, binary ? &r->ex_type : &l->ex_type, nullptr);
      return expr_buildFail(b, out);
    }
  } else {
    b->nb_covered = 1;
    if ((of & OF_COMMON) && binary) {
      // Both sides go to the common type, int with double to double for example. Whether the
      // opposite side is an integer constant is passed along to choose the message about lost
      // signs.
      uint32_t c = expr_commonCode(expr_code(l), expr_code(r));
      l = convert_basic(l, c, expr_isIntConst(r));
      r = convert_basic(r, c, expr_isIntConst(l));
    } else if (of & OF_PROMOTE_LEFT) {
      l = expr_promote(l);
    }
  }
  if (l == nullptr || (binary && r == nullptr)) return expr_buildFail(b, out);
  return 0;
}

static int expr_scalarOperands(NodeBuild *b, ExprNode **out) {
  uint16_t of = b->nb_of;
  if (!(of & OF_SCALAR)) return 0;
  uint32_t op = b->nb_op;
  int binary = b->nb_binary;
  ExprNode *l = b->nb_l, *r = b->nb_r;
  ExprNode *both[2] = {l, r};
  for (ExprNode *x : both) {
    // The right operand is looked at only for binary operators.
    if (x == nullptr || (x == r && !binary)) continue;
    /* Two void alternatives of "?:" make a void conditional. */
    if (expr_isVoid(&x->ex_type) &&
        !(op == OP_COLON && binary && expr_isVoid(&l->ex_type) && expr_isVoid(&r->ex_type))) {
      alert_msg(206);
      return expr_buildFail(b, out);
    }
    // The alternatives of "?:" may also be structures or unions, provided that their types are
    // equal.
    if (!is_scalar(&x->ex_type) && !(op == OP_COLON && types_equal(&l->ex_type, &r->ex_type, 0))) {
      alert_msg(207, b->nb_info->op_text);
      return expr_buildFail(b, out);
    }
  }
  b->nb_covered = 1;
  // After the arithmetic step two numbers have one common type, so what still differs here is a
  // pair that could not be brought together.
  if ((of & OF_SAME) && binary && !b->nb_lp && !b->nb_rp && !types_equal(&l->ex_type, &r->ex_type, 0)) {
    alert_msg(208, b->nb_info->op_text);
    return expr_buildFail(b, out);
  }
  return 0;
}

/* The right operand of an assignment converted to the left one's type. */
static int expr_assignOperand(NodeBuild *b, ExprNode **out) {
  uint16_t of = b->nb_of;
  uint32_t op = b->nb_op;
  ExprNode *&l = b->nb_l, *&r = b->nb_r;
  if ((of & OF_ASSIGNCONV) && b->nb_binary) {
    b->nb_covered = 1;
    int toBool = gParn.boolType && expr_isBool(&l->ex_type) && expr_isCompound(op);
    // Compound assignments to a truth-valued left side keep the right operand's own type:
    // converting it first would reduce a value such as 2 to 1 before the operation.
    if (toBool) return 0;
    int intLeftFloatRight = is_integral(&l->ex_type) && is_float(&r->ex_type);
    /* A float changed by a double is worked as a double and the result
    ** narrowed: narrowing the double first would round twice. */
    int floatLeftDoubleRight = expr_code(l) == TY_FLOAT && expr_code(r) == TY_DOUBLE;
    // The right operand goes to the common type and not to the left one's. For an int i holding 3,
    // i *= 2.5 is meant to be 3 * 2.5 = 7.5, cut to 7; converting 2.5 to int first would give 6.
    // Division and modulus take this path for every pair of types, as a narrowed divisor would
    // change the quotient.
    if (op == OP_ASDIV || op == OP_ASMOD ||
        ((op == OP_ASADD || op == OP_ASSUB || op == OP_ASMUL) && (intLeftFloatRight || floatLeftDoubleRight))) {
      uint32_t c = expr_commonCode(expr_code(l), expr_code(r));
      r = is_unsigned_type(&r->ex_type) ? convert_basic(r, c, 0) : convert_basic(expr_promote(r), c, 0);
    } else if (is_struct_or_union(&l->ex_type) && op == OP_ASSIGN) {
      if (!types_equal(&l->ex_type, &r->ex_type, 0)) {
        alert_msg(182);
        return expr_buildFail(b, out);
      }
    } else {
      r = assign_convert(r, &l->ex_type, 1);
    }
    if (r == nullptr) return expr_buildFail(b, out);
  } else if ((of & OF_LVALUE) && expr_isCompound(op) && b->nb_binary && !b->nb_covered) {
    b->nb_covered = 1;
  }
  return 0;
}

/* Operands that no step accepted conflict. */
static int expr_typeConflict(NodeBuild *b, ExprNode **out) {
  // Unary operators cannot conflict, and rows marked OF_NOCONFLICT accept any pair.
  if (b->nb_covered || (b->nb_of & OF_NOCONFLICT) || !b->nb_binary) return 0;
  alert_msg(209);
  return expr_buildFail(b, out);
}

/* The node with the type the row's result code gives. */
static ExprNode *expr_resultNode(NodeBuild *b) {
  ExprNode *&l = b->nb_l, *&r = b->nb_r;
  int binary = b->nb_binary;
  ParseType t;
  // The number in the operator's row says where the result type comes from: an operand's type, a
  // type derived from the left one, or a fixed type. Each case must leave t valid, since it is
  // moved into the node or freed below.
  switch (b->nb_info->op_result) {
  case 1: copy_type(&l->ex_type, &t); break;
  case 2: copy_type(&(binary ? r : l)->ex_type, &t); break;
  case 3: copy_type(&l->ex_type, &t); dereference(&t); flatten(&t); break;
  case 4: copy_type(&l->ex_type, &t); type_pointerTo(&t); break;
  case 5: type_basicType(&t, TY_INT); break;
  case 6: type_basicType(&t, TY_BIT); break;
  case 8: copy_type(size_type(), &t); break;
  // Two arithmetic operands are brought to their common type, so an int and a double both end as
  // double; other pairs take the left operand's type.
  case 9:
    if (is_arithmetic(&l->ex_type) && is_arithmetic(&r->ex_type)) {
      uint32_t c = expr_commonCode(expr_code(l), expr_code(r));
      l = convert_basic(l, c, 0);
      r = convert_basic(r, c, 0);
      type_basicType(&t, c);
    } else {
      copy_type(&l->ex_type, &t);
    }
    break;
  default: type_basicType(&t, TY_VOID); break;
  }
  // Unary plus leaves no node. Its effect is the promotion that the earlier steps have already
  // applied to the operand.
  if (b->nb_op == OP_UPLUS) {
    type_free(&t);
    return l;
  }
  ExprNode *n = new_node(b->nb_op);
  n->ex_left = l;
  n->ex_right = binary ? r : nullptr;
  // The node takes over t without a copy, so t must not be freed after this.
  type_free(&n->ex_type);
  n->ex_type = t;
  return n;
}

// Builds an assignment that may write to a read-only object, as an initialiser must. The flag is
// consulted just for OP_ASSIGN and is taken back at once, so ordinary assignments keep the check.
ExprNode *build_init_assign(ExprNode *target, ExprNode *value) {
  gInitAssign = 1;
  ExprNode *a = build_node(OP_ASSIGN, target, value);
  gInitAssign = 0;
  return a;
}

// The one entrance for making typed operator nodes. It takes over both operands whatever happens.
// A null operand stands for an error already dealt with: the other operand is freed and null goes
// on upwards, so a fault deep in an expression is not reported again at each level.
ExprNode *build_node(uint32_t op, ExprNode *l, ExprNode *r) {
  const OpInfo *oi = op_info(op);
  int binary = (oi->op_nflags & NF_BINARY) != 0;
  if (l == nullptr || (binary && r == nullptr)) return expr_fail(l, r);
  // These two leave before the general steps: address-of needs its operand undecayed, and return
  // takes its type from the function and not from an operator row.
  if (op == OP_ADDR) return expr_addressNode(l);
  if (op == OP_RETURN) return expr_returnNode(expr_rvalue(l, op, 1));
  NodeBuild b = {op, oi, oi->op_oflags, binary, 0, 0, 0, l, r};
  ExprNode *out;
  if (expr_checkRvalues(&b, &out) || expr_truthOperands(&b, &out)) return out;
  // Determined after the checks above, because decay and the truth comparison change the operands'
  // types.
  b.nb_lp = is_pointer(&b.nb_l->ex_type);
  b.nb_rp = binary && is_pointer(&b.nb_r->ex_type);
  /* The order matters: a step that accepts the operands' types covers them
  ** for the later ones, and the assignment conversion comes before the
  ** conflict check. */
  if (expr_pointerArith(&b, &out) || expr_pointerCompat(&b, &out) || expr_arithOperands(&b, &out) ||
      expr_scalarOperands(&b, &out) || expr_assignOperand(&b, &out) || expr_typeConflict(&b, &out))
    return out;
  return expr_resultNode(&b);
}

/* ---- Constant evaluation ----
** Every value is held as an object of its node's type holds it: each
** conversion and each operator result is cut to that type's width and
** signedness, so that folding gives the values the program computes. */

static int expr_eval(const ExprNode *n, int64_t *v, int report);

// Pointers compare and divide as unsigned. TY_BOOL is excluded by name so that the odd-code rule
// does not catch it.
static int expr_evalUnsigned(const ExprNode *n) {
  uint32_t c = type_basic(&n->ex_type);
  return is_pointer(&n->ex_type) || (c < TY_FLOAT && (c & 1) && c != TY_BOOL);
}

// Returns 1 with the value in *v, or 0 when the tree has no value known here. A 0 is not an error
// in itself and gives no message; report governs just the message for a division by zero.
static int expr_eval(const ExprNode *n, int64_t *v, int report) {
  if (n == nullptr) return 0;
  int64_t a = 0, b = 0;
  switch (n->ex_op) {
  case OP_ICONST: *v = n->ex_val; return 1;
  case OP_IDENT:
    if (n->ex_sym && n->ex_sym->sy_sclass == SC_ENUMCONST) {
      *v = n->ex_sym->sy_value;
      return 1;
    }
    return 0;
  case OP_ADDR:
    // The address of an object placed at a fixed address is a known number; other addresses are
    // not known while parsing.
    if (n->ex_left && n->ex_left->ex_op == OP_IDENT && n->ex_left->ex_sym &&
        (n->ex_left->ex_sym->sy_flags & SY_ABSOLUTE)) {
      *v = n->ex_left->ex_sym->sy_address;
      return 1;
    }
    return 0;
  case OP_SIZEOF: {
    const ParseType *t = n->ex_left ? &n->ex_left->ex_type : nullptr;
    if (t == nullptr) return 0;
    t = type_level(t);
    uint32_t c = type_basic(t);
    // Only unqualified integer basic types get a size here. For all others the evaluation gives up
    // and the "#" node stays in the tree.
    if (c == 0 || c > TY_UINDEX || t->ty_qualif != 0) return 0;
    *v = expr_normalize((int64_t)size_of_code(c), type_basic(&n->ex_type));
    return 1;
  }
  case OP_CONV: {
    if (!expr_eval(n->ex_left, &a, report)) return 0;
    uint32_t c = type_basic(&n->ex_type);
    // A conversion to void or to an aggregate yields no number.
    if (c == 0 && !is_pointer(&n->ex_type)) return 0;
    *v = is_pointer(&n->ex_type) ? a : expr_normalize(a, c);
    return 1;
  }
  case OP_NEG:
  case OP_UPLUS:
  case OP_NOT:
  case OP_COMPL:
    if (!expr_eval(n->ex_left, &a, report)) return 0;
    switch (n->ex_op) {
    // Negated as unsigned, because negating the smallest int64_t as a signed value would overflow.
    case OP_NEG: a = (int64_t)(0 - (uint64_t)a); break;
    case OP_NOT: a = !a; break;
    case OP_COMPL: a = ~a; break;
    default: break;
    }
    *v = expr_normalize(a, type_basic(&n->ex_type));
    return 1;
  case OP_LAND:
  case OP_LOR:
    // Both sides are evaluated without a shortcut, so 0 && x has a value only if x has one too.
    if (!expr_eval(n->ex_left, &a, report) || !expr_eval(n->ex_right, &b, report)) return 0;
    *v = n->ex_op == OP_LAND ? (a && b) : (a || b);
    return 1;
  case OP_MUL: case OP_AND: case OP_SUB: case OP_ADD: case OP_DIV: case OP_SHL: case OP_SHR:
  case OP_LT: case OP_GT: case OP_LE: case OP_GE: case OP_EQ: case OP_NE: case OP_XOR: case OP_OR: {
    if (!expr_eval(n->ex_left, &a, report) || !expr_eval(n->ex_right, &b, report)) return 0;
    // The left operand decides the signedness for the whole operation. For the arithmetic and
    // comparison operators build_node has given both sides one type; for shifts the left type is
    // the one that matters.
    int uns = expr_evalUnsigned(n->ex_left);
    uint64_t ua = (uint64_t)a, ub = (uint64_t)b;
    int64_t r = 0;
    switch (n->ex_op) {
    case OP_MUL: r = (int64_t)(ua * ub); break;
    case OP_AND: r = a & b; break;
    case OP_SUB: r = (int64_t)(ua - ub); break;
    case OP_ADD: r = (int64_t)(ua + ub); break;
    case OP_DIV:
      // Dividing by zero keeps the dividend as the result, so that evaluation can go on after the
      // message.
      if (b == 0) {
        if (report) alert_msg(743);
        r = a;
      } else if (uns) {
        r = (int64_t)(ua / ub);
      } else if (a == INT64_MIN && b == -1) {
        r = a;
      } else {
        r = a / b;
      }
      break;
    // The mask keeps the count within 0 to 63, as C++ leaves larger shifts of a 64-bit value
    // undefined. The bits beyond the type's width are removed by the normalisation below.
    case OP_SHL: r = (int64_t)(ua << (ub & 63)); break;
    case OP_SHR: {
      uint32_t c = type_basic(&n->ex_left->ex_type);
      uint32_t size = c ? size_of_code(c) : 8;
      if (uns) {
        // The value is cut to its type's width before it moves right, so that no bits from above
        // that width come in: in a 2-byte unsigned type, all ones shifted by 4 give 0x0FFF.
        uint64_t m = size >= 8 || size == 0 ? ~(uint64_t)0 : (((uint64_t)1 << (8 * size)) - 1);
        r = (int64_t)((ua & m) >> (ub & 63));
      } else {
        r = a >> (ub & 63);
      }
      break;
    }
    case OP_LT: r = uns ? ua < ub : a < b; break;
    case OP_GT: r = uns ? ua > ub : a > b; break;
    case OP_LE: r = uns ? ua <= ub : a <= b; break;
    case OP_GE: r = uns ? ua >= ub : a >= b; break;
    case OP_EQ: r = a == b; break;
    case OP_NE: r = a != b; break;
    case OP_XOR: r = a ^ b; break;
    case OP_OR: r = a | b; break;
    default: break;
    }
    *v = expr_normalize(r, type_basic(&n->ex_type));
    return 1;
  }
  default: return 0;
  }
}

// Leaves *value untouched when there is no value. A division by zero is reported on each call,
// which is why callers fold a tree once and then work on the leaf.
int evaluate_constant(const ExprNode *tree, int64_t *value) {
  int64_t v = 0;
  if (!expr_eval(tree, &v, 1)) return 0;
  *value = v;
  return 1;
}

// Tells whether an address is fixed before the program runs. For &s.m with a static s, the address
// operator and the member are taken off and the identifier s remains, whose class SC_STATIC is
// accepted; the address of an automatic object or a parameter is not.
static int expr_isStaticAddress(const ExprNode *n) {
  while (n && (n->ex_op == OP_DOT || n->ex_op == OP_CONV)) n = n->ex_left;
  if (n && n->ex_op == OP_DEREF && n->ex_left && n->ex_left->ex_op == OP_ADD)
    return expr_isStaticAddress(n->ex_left->ex_left) && is_constant_expression(n->ex_left->ex_right);
  if (n && n->ex_op == OP_ADDR) n = n->ex_left;
  while (n && n->ex_op == OP_DOT) n = n->ex_left;
  if (n == nullptr || n->ex_op != OP_IDENT || n->ex_sym == nullptr) return 0;
  uint32_t c = n->ex_sym->sy_sclass;
  return c == SC_EXTERN || c == SC_STATIC;
}

// Answers whether the tree may stand where a constant is required, which is wider than having a
// value: floating constants, strings and static addresses pass here although expr_eval gives them
// no number. Callers that need the number must still test evaluate_constant.
int is_constant_expression(const ExprNode *tree) {
  if (tree == nullptr) return 0;
  switch (tree->ex_op) {
  case OP_ICONST:
  case OP_FCONST:
  case OP_STRING:
  case OP_TYPE:
  case OP_SIZEOF: return 1;
  case OP_IDENT: {
    const ParseSymbol *s = tree->ex_sym;
    if (s == nullptr) return 0;
    if (s->sy_sclass == SC_ENUMCONST) return 1;
    // An object can count as constant by its qualifier bit 0x1 if it is no pointer, array or
    // function. Evaluation still finds no value for it, so constant_expression with a value wanted
    // ends in message 188.
    return (type_level(&s->sy_type)->ty_qualif & 0x1) && !is_pointer(&s->sy_type) && !is_array(&s->sy_type) &&
           !is_function(&s->sy_type);
  }
  case OP_ADDR: return expr_isStaticAddress(tree);
  default: break;
  }
  const OpInfo *oi = op_info(tree->ex_op);
  if (!(oi->op_nflags & NF_CONST)) return 0;
  // Type leaves are part of conversions and are no operands to be tested.
  if (tree->ex_left && tree->ex_left->ex_op != OP_TYPE && !is_constant_expression(tree->ex_left)) return 0;
  if ((oi->op_nflags & NF_BINARY) && tree->ex_right && tree->ex_right->ex_op != OP_TYPE &&
      !is_constant_expression(tree->ex_right))
    return 0;
  return 1;
}

/* A constant tree folded into one leaf of its type (so that it is
** evaluated, and reports its messages, once). */
static ExprNode *expr_fold(ExprNode *tree) {
  // Leaves, floating trees and pointers come back as they are, and so does a tree that is constant
  // but has no value here. Callers can therefore not assume an OP_ICONST result.
  if (tree == nullptr || tree->ex_op == OP_ICONST || !is_integral(&tree->ex_type)) return tree;
  int64_t v;
  if (!evaluate_constant(tree, &v)) return tree;
  ExprNode *leaf = int_node(v, TY_INT);
  // TY_INT above is just a start: the leaf takes the tree's type, and the value was already
  // normalised to it. The type must be copied before the tree is freed.
  expr_setType(leaf, &tree->ex_type);
  free_tree(tree);
  return leaf;
}

/* ---- Parsing ---- */

enum { STACK_SIZE = 100 };

struct OpEntry {
  uint32_t oe_op;
  // Kept beside the operator because it may differ from the table: brackets are stacked with 4,
  // postfix "++" and "--" with 31, and "?" and the bottom marker with 6.
  uint32_t oe_prec;
};

// This stack and gOperands are shared by nested expressions, such as call arguments. Each
// expr_parse works above the heights it found on entry, so the 100 entries are a limit for the
// whole nesting.
static OpEntry gOps[STACK_SIZE];
static uint32_t gOpTop;
static ExprNode *gOperands[STACK_SIZE];
static uint32_t gOperandTop;
// 0 while all is well, 1 for an error that expr_parse still has to report with message 195, 2 for
// one that is already reported.
static int gSyntaxError;

static void expr_pushOp(uint32_t op, uint32_t prec) {
  if (gOpTop >= STACK_SIZE) {
    alert_msg(295);
    return; /* not reached while 295 is fatal; the stack is never overrun */
  }
  gOps[gOpTop].oe_op = op;
  gOps[gOpTop].oe_prec = prec;
  gOpTop++;
}

// A null operand is pushed like any other. It stands for a part that failed with its own message
// and keeps the operand count right, so that no syntax error is added on top.
static void expr_pushOperand(ExprNode *n) {
  if (gOperandTop >= STACK_SIZE) {
    alert_msg(295);
    free_tree(n);
    return;
  }
  gOperands[gOperandTop++] = n;
}

static ExprNode *expr_popOperand(uint32_t base) {
  // base is the height at which the current expression started. Stopping there keeps a faulty
  // inner expression from taking operands of the one around it.
  if (gOperandTop <= base) {
    gSyntaxError = 1;
    return nullptr;
  }
  return gOperands[--gOperandTop];
}

static ExprNode *expr_subscript(ExprNode *a, ExprNode *i) {
  if (a == nullptr || i == nullptr) return expr_fail(a, i);
  // C allows the subscript and the array to be swapped, as in 2[a]; from here on a is the array or
  // pointer.
  if (!is_array(&a->ex_type) && !is_pointer(&a->ex_type) && (is_array(&i->ex_type) || is_pointer(&i->ex_type))) {
    ExprNode *t = a;
    a = i;
    i = t;
  }
  if (!is_integral(&i->ex_type)) {
    alert_msg(190);
    return expr_fail(a, i);
  }
  if (is_array(&a->ex_type)) {
    int64_t dim = type_level(&a->ex_type)->ty_dim, v;
    if (dim > 0 && is_constant_expression(i) && evaluate_constant(i, &v)) {
      // The bracket has been taken off the stack by now, so the top is the operator written before
      // the array. For a dimension of 10, index 10 is accepted in &a[10], the address just past
      // the end, but reported in a[10]; 11 and negative values are always reported.
      int addressed = gOpTop > 0 && gOps[gOpTop - 1].oe_op == OP_ADDR;
      if (v < 0 || v > dim || (v == dim && !addressed)) alert_msg(360);
    }
  }
  if (type_basic(&i->ex_type) == TY_BIT) i = convert_basic(i, TY_INDEX, 0);
  // A subscript has no operator of its own: it is the dereference of a sum. Scaling, decay and
  // null operands are thus handled by build_node.
  return build_node(OP_DEREF, build_node(OP_ADD, a, i), nullptr);
}

/* "." and "->": the member named next, through unnamed members as needed. */
static ExprNode *expr_member(ExprNode *s, int arrow) {
  // Member mode is on for the reading of this one token. The token is consumed even if s is null,
  // so that parsing continues behind the member name after an earlier error.
  gSymMemberMode = 1;
  int t = next_token();
  gSymMemberMode = 0;
  if (s == nullptr) return nullptr;
  if (arrow) {
    s = build_node(OP_DEREF, s, nullptr);
    if (s == nullptr) return nullptr;
  }
  if (t != TOK_IDENT) {
    unget_token(t);
    alert_msg(197);
    free_tree(s);
    return nullptr;
  }
  const char *name = gLexValue.lv_name;
  if (!is_struct_or_union(&s->ex_type)) {
    alert_msg(196);
    free_tree(s);
    return nullptr;
  }
  ParseSymbol *tag = type_level(&s->ex_type)->ty_tag;
  if (tag == nullptr || !(tag->sy_flags & SY_DEFINED)) {
    alert_msg(198, tag && *tag->sy_name ? tag->sy_name : "");
    free_tree(s);
    return nullptr;
  }
  // find_member may return an unnamed member that contains the name. Each round then adds one
  // OP_DOT and searches the inner aggregate, so s.x with x inside an unnamed union becomes two
  // nested member nodes.
  for (int guard = 0; guard < 64; guard++) {
    ParseSymbol *m = find_member(tag, name);
    if (m == nullptr) {
      free_tree(s);
      return nullptr;
    }
    m->sy_flags |= SY_USED;
    ExprNode *leaf = new_node(OP_MEMBER);
    leaf->ex_sym = m;
    leaf->ex_member = m->sy_pos;
    ParseType mt;
    copy_type(&m->sy_type, &mt);
    // A member shares the qualifiers of the aggregate it is in, so that writing to a member of a
    // read-only structure is caught. This must be read from s before s becomes the operand of the
    // new node.
    mt.ty_qualif |= expr_qualsOf(s) & ~mt.ty_qualif;
    ExprNode *dot = expr_make(OP_DOT, s, leaf, &mt);
    type_free(&mt);
    s = dot;
    if (!(m->sy_flags & SY_ANONMEMBERS)) return s;
    tag = type_level(&m->sy_type)->ty_tag;
  }
  return s;
}

/* The warnings of a symbol's attributes, once per use of its name (a call
** included; the rvalue checks may see one operand more than once). */
static void expr_useChecks(const ParseSymbol *s) {
  if (s->sy_attribs == nullptr || vec_size(s->sy_attribs) == 0) return;
  if (has_attribute(s, "__deprecated__"))
    alert_msg(1385, is_function(&s->sy_type) ? "function" : "variable", s->sy_name, s->sy_deffile ? s->sy_deffile : "",
              (unsigned)s->sy_defline);
  const AttrInstance *u = find_attribute(s, "__unsupported__");
  if (u != nullptr) {
    const AttrValue *v = attribute_value(u, 0);
    alert_msg(1404, v != nullptr && v->av_text != nullptr ? v->av_text : s->sy_name);
  }
}

static ExprNode *expr_identifier(void) {
  // Taken out first, because the look ahead at the next token below goes through gLexValue as
  // well.
  ParseSymbol *s = gLexValue.lv_sym;
  if (s->sy_sclass == SC_NONE) {
    // An undeclared name is judged by what follows it. Before "(" it is declared as an external
    // function returning int, at level 0; otherwise message 192 is given and it becomes a static
    // int, so that later uses find a declared symbol and do not repeat the message.
    int t = next_token();
    unget_token(t);
    ParseType ft;
    if (t == TOK_LPAREN) {
      alert_msg(361);
      type_basicType(&ft, TY_INT);
      ft.ty_modif = MFUNC;
      ft.ty_fmark = 0; /* no parameter list: not an old-style identifier list (349) */
      s = declare_symbol(s, SC_EXTERN, &ft, nullptr);
      relevel_symbol(s, 0);
      emit_variable(s, nullptr);
    } else {
      alert_msg(192, s->sy_name);
      type_basicType(&ft, TY_INT);
      s = declare_symbol(s, SC_STATIC, &ft, nullptr);
      s->sy_flags |= SY_DEFINED;
    }
    type_free(&ft);
  } else if (s->sy_sclass == SC_TYPEDEF || s->sy_sclass == LABEL || s->sy_sclass == SC_STRUCT ||
             s->sy_sclass == SC_UNION || s->sy_sclass == SC_ENUM || s->sy_sclass == SUMEM) {
    // Types, tags, labels and the like have a name but no value. The null operand lets the parser
    // go on.
    alert_msg(193, s->sy_name);
    return nullptr;
  }
  s->sy_flags |= SY_USED;
  expr_useChecks(s);
  ExprNode *n = new_node(OP_IDENT);
  n->ex_sym = s;
  expr_setType(n, &s->sy_type);
  return n;
}

static ExprNode *expr_string(void) {
  ExprNode *n = new_node(OP_STRING);
  n->ex_strlen = gLexValue.lv_len;
  // Each literal is recorded when it is read, even under sizeof, where expr_sizeof later drops the
  // node. The number stays with the node and is what ties the expression to the string table.
  n->ex_strnum = record_string(gLexValue.lv_text, gLexValue.lv_len, gExprStringQuals);
  /* The bytes stay with the node for the format checks of printf-like calls. */
  n->ex_text = (char *)mem_alloc(gLexValue.lv_len + 1);
  memcpy(n->ex_text, gLexValue.lv_text, gLexValue.lv_len);
  gExprStringCount = n->ex_strnum;
  ParseType t;
  type_basicType(&t, gParn.unsignedChar ? TY_UCHAR : TY_CHAR);
  t.ty_qualif = gExprStringQuals;
  make_pointer(&t);
  type_free(&n->ex_type);
  n->ex_type = t;
  return n;
}

// The constant keeps its spelling instead of a converted value, so no rounding happens here. It
// also means that expr_eval does not fold floating constants.
static ExprNode *expr_float(void) {
  ExprNode *n = new_node(OP_FCONST);
  size_t len = strlen(gLexValue.lv_text);
  n->ex_text = (char *)mem_alloc((uint32_t)len + 1);
  memcpy(n->ex_text, gLexValue.lv_text, len);
  expr_setBasic(n, gLexValue.lv_type);
  return n;
}

/* __builtin_unique_id ( "prefix" , number ) */
static ExprNode *expr_uniqueId(void) {
  if (next_token() != TOK_LPAREN) {
    alert_msg(317);
    return nullptr;
  }
  int t = next_token();
  if (t != TOK_STRING) {
    alert_msg(318);
    unget_token(t);
    return nullptr;
  }
  // The prefix is put in the string cache because reading the comma and the number replaces the
  // lexer's text.
  const char *prefix = stringcache_add(gLexValue.lv_text);
  if (next_token() != TOK_COMMA) {
    alert_msg(372);
    return nullptr;
  }
  if (next_token() != TOK_ICONST) {
    alert_msg(265);
    return nullptr;
  }
  int64_t number = gLexValue.lv_int;
  if (next_token() != TOK_RPAREN) alert_msg(194);
  emit_global_label(prefix, (uint32_t)number);
  // The record with the label is written at once; in the expression, the call is just its number.
  return int_node(number, TY_INT);
}

/* sizeof: of a string its length and one; of an array expression other
** than an identifier the dimension times the element size; else "#". */
static ExprNode *expr_sizeof(ExprNode *x) {
  if (x == nullptr) return nullptr;
  const ParseType *st = size_type();
  if (x->ex_op == OP_STRING) {
    // The length does not count the terminating zero, so sizeof "abc" is 3 + 1 = 4.
    ExprNode *n = int_node((int64_t)x->ex_strlen + 1, type_basic(st));
    free_tree(x);
    return n;
  }
  if (type_basic(&x->ex_type) == TY_BIT && !is_pointer(&x->ex_type)) {
    alert_msg(211);
    free_tree(x);
    return nullptr;
  }
  // For int a[3][4], sizeof a[0] has an array operand that is no identifier, and the result is 4 *
  // sizeof of the element a[0][0]. The tree is copied for the element because build_node takes
  // over its operand while x is still needed.
  if (is_array(&x->ex_type) && x->ex_op != OP_IDENT && x->ex_op != OP_TYPE) {
    int64_t dim = type_level(&x->ex_type)->ty_dim;
    ExprNode *d = int_node(dim, type_basic(st));
    ExprNode *first = build_node(OP_DEREF, copy_tree(x), nullptr);
    ExprNode *one = new_node(OP_SIZEOF);
    one->ex_left = first;
    expr_setType(one, st);
    free_tree(x);
    return expr_make(OP_MUL, d, one, st);
  }
  ExprNode *n = new_node(OP_SIZEOF);
  n->ex_left = x;
  expr_setType(n, st);
  return n;
}

// Takes over the type leaf and the operand. The target must be a scalar type or void; a cast to a
// structure gives message 191. The type is copied out because the leaf is freed before the
// conversion is made.
static ExprNode *expr_cast(ExprNode *typeLeaf, ExprNode *x) {
  if (typeLeaf == nullptr || x == nullptr) return expr_fail(typeLeaf, x);
  if (!is_scalar(&typeLeaf->ex_type) && !expr_isVoid(&typeLeaf->ex_type)) {
    alert_msg(191);
    return expr_fail(typeLeaf, x);
  }
  gRvalueError = 0;
  x = expr_rvalue(x, OP_CAST, 0);
  ParseType t;
  copy_type(&typeLeaf->ex_type, &t);
  free_tree(typeLeaf);
  ExprNode *n = convert(x, &t);
  type_free(&t);
  return n;
}

static ExprNode *expr_reduceOne(uint32_t op, uint32_t operandBase) {
  const OpInfo *oi = op_info(op);
  ExprNode *r = nullptr, *l = nullptr;
  if (oi->op_nflags & NF_BINARY) {
    // The right operand was pushed last and so comes off first.
    r = expr_popOperand(operandBase);
    l = expr_popOperand(operandBase);
  } else {
    l = expr_popOperand(operandBase);
  }
  // Set when an operand was missing. Whatever could be popped is freed here, and expr_parse
  // reports the error at the end.
  if (gSyntaxError) return expr_fail(l, r);
  switch (op) {
  // The prefix forms are nothing but x += 1 and x -= 1. The postfix forms get nodes of their own,
  // as their value is the one before the change.
  case OP_PREINC: return build_node(OP_ASADD, l, int_node(1, TY_INT));
  case OP_PREDEC: return build_node(OP_ASSUB, l, int_node(1, TY_INT));
  case OP_POSTINC: return build_node(OP_INCNODE, l, int_node(1, TY_INT));
  case OP_POSTDEC: return build_node(OP_DECNODE, l, int_node(1, TY_INT));
  case OP_SIZEOF: return expr_sizeof(l);
  case OP_CAST: return expr_cast(l, r);
  default: return build_node(op, l, r);
  }
}

/* Reduces the stacked operators that bind tighter than an incoming one. */
static void expr_reduce(uint32_t opBase, uint32_t operandBase, uint32_t prec, int right) {
  // The entry at opBase is the marker of the current expression and is never reduced.
  while (gOpTop > opBase + 1) {
    OpEntry top = gOps[gOpTop - 1];
    if (top.oe_op == OP_LPAREN || top.oe_op == OP_LSUB) break;
    // Operators of equal precedence group to the left unless right is set. In a - b - c the second
    // minus first builds a - b; in a = b = c the first assignment stays stacked until the second
    // is complete.
    if (!(top.oe_prec > prec || (top.oe_prec == prec && !right))) break;
    gOpTop--;
    expr_pushOperand(expr_reduceOne(top.oe_op, operandBase));
  }
}

// A storage class starts a declaration but cannot start a type name in a cast or sizeof.
static int expr_startsTypeName(int t) { return t != TOK_SCLASS && starts_declaration(t); }

static ExprNode *expr_parse(void);

ExprNode *call_arguments(const ParseType *ftype, ParseSymbol *fsym);

static ExprNode *expr_call(ExprNode *f) {
  if (f == nullptr) {
    /* Read the arguments all the same, so that parsing goes on after them. */
    ExprNode *args = call_arguments(nullptr, nullptr);
    free_tree(args);
    return nullptr;
  }
  // Known only when the function is called by its name; through a pointer there is no symbol, and
  // the format check is skipped.
  ParseSymbol *fsym = f->ex_op == OP_IDENT ? f->ex_sym : nullptr;
  const ParseType *ft = nullptr;
  if (is_function(&f->ex_type)) ft = type_level(&f->ex_type);
  else ft = pointed_function(&f->ex_type);
  if (ft == nullptr) {
    alert_msg(183);
    free_tree(call_arguments(nullptr, nullptr));
    free_tree(f);
    return nullptr;
  }
  uint64_t fq = 0;
  for (const ParseType *t = &f->ex_type; t != nullptr;) {
    fq |= t->ty_qualif;
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr) break;
    t = &t->ty_link->sy_type;
  }
  if (gQualRole.qr_interrupt != 0 && (fq & gQualRole.qr_interrupt)) alert_msg(184);
  ParseType ftype;
  copy_type(ft, &ftype);
  ExprNode *args = call_arguments(&ftype, fsym);
  ParseType ret;
  copy_type(&ftype, &ret);
  dereference(&ret);
  flatten(&ret);
  type_free(&ftype);
  // A call through a pointer gets an explicit dereference, so that the left side of OP_CALL is of
  // function type either way.
  if (is_pointer(&f->ex_type)) f = build_node(OP_DEREF, f, nullptr);
  // Null arguments mean that one of them failed with a message. The call is then built as if it
  // had none, which keeps its type for the expression around it.
  ExprNode *n = expr_make(OP_CALL, f, args ? args : new_node(OP_NOARGS), &ret);
  type_free(&ret);
  if (f == nullptr) {
    free_tree(n);
    return nullptr;
  }
  return n;
}

/* The parser proper; the context is the caller's. */
static ExprNode *expr_parse(void) {
  // Both heights and the error state are saved so that the parser can call itself for arguments.
  // An inner error is reported inside and does not spoil the outer expression.
  uint32_t opBase = gOpTop;
  uint32_t operandBase = gOperandTop;
  int savedError = gSyntaxError;
  gSyntaxError = 0;
  expr_pushOp(OP_VALUE, 6);
  // The parser alternates between two states: an operand or prefix operator is due, or an infix or
  // postfix operator. This is what tells the two meanings of "*", "&", "-", "+" and "(" apart.
  int expectOperand = 1;
  int open = 0;  /* open parentheses and subscripts of this expression */
  for (;;) {
    int t = next_token();
    if (expectOperand) {
      ExprNode *operand = nullptr;
      int isOperand = 1;
      switch (t) {
      case TOK_IDENT: operand = expr_identifier(); break;
      case TOK_ICONST: operand = int_node(gLexValue.lv_int, gLexValue.lv_type); break;
      case TOK_FCONST: operand = expr_float(); break;
      case TOK_STRING: operand = expr_string(); break;
      case TOK_UNIQUE_ID: operand = expr_uniqueId(); break;
      case TOK_LPAREN: {
        int u = next_token();
        if (expr_startsTypeName(u)) {
          unget_token(u);
          ParseType ct;
          type_name(&ct);
          if (next_token() != TOK_RPAREN) alert_msg(194);
          // A cast is stacked as a binary operator whose left operand, the type leaf, is already
          // there. An operand is still due afterwards and becomes the right side.
          expr_pushOperand(type_node(&ct));
          type_free(&ct);
          expr_pushOp(OP_CAST, op_info(OP_CAST)->op_prec);
          continue;
        }
        unget_token(u);
        expr_pushOp(OP_LPAREN, 4);
        open++;
        continue;
      }
      case TOK_SIZEOF: {
        int u = next_token();
        if (u == TOK_LPAREN) {
          int w = next_token();
          if (expr_startsTypeName(w)) {
            unget_token(w);
            ParseType st;
            type_name(&st);
            if (next_token() != TOK_RPAREN) alert_msg(194);
            // A bit has no size. The null operand is pushed all the same, so the rest of the
            // expression is read without a second message.
            if (type_basic(&st) == TY_BIT && !is_pointer(&st)) {
              alert_msg(211);
              type_free(&st);
              operand = nullptr;
              break;
            }
            operand = expr_sizeof(type_node(&st));
            type_free(&st);
            break;
          }
          unget_token(w);
          // OP_SIZEOF goes below the parenthesis. Closing the parenthesis does not reduce it, so a
          // postfix operator after ")" can still attach to the operand.
          expr_pushOp(OP_SIZEOF, op_info(OP_SIZEOF)->op_prec);
          expr_pushOp(OP_LPAREN, 4);
          open++;
          continue;
        }
        unget_token(u);
        expr_pushOp(OP_SIZEOF, op_info(OP_SIZEOF)->op_prec);
        continue;
      }
      case TOK_STAR: case TOK_AMP: case TOK_MINUS: case TOK_PLUS:
        expr_pushOp((uint32_t)t - 12, op_info((uint32_t)t - 12)->op_prec);
        continue;
      case TOK_NOT: case TOK_TILDE: case TOK_INC: case TOK_DEC:
        expr_pushOp((uint32_t)t, op_info((uint32_t)t)->op_prec);
        continue;
      case TOK_ITTYPE:
        alert_msg(195);
        gSyntaxError = 2;
        isOperand = 0;
        break;
      default: isOperand = 0; break;
      }
      if (!isOperand) {
        // The token that cannot start an operand is given back to the caller, unless the error was
        // already reported for it. Leaving the loop takes the parser to the cleanup below.
        if (gSyntaxError != 2) {
          unget_token(t);
          gSyntaxError = 1;
        }
        break;
      }
      expr_pushOperand(operand);
      expectOperand = 0;
      continue;
    }

    /* An operator is expected. */
    if (t == TOK_LPAREN) {
      // A call, subscript or member applies to the operand just read. What is reduced before it
      // are the stacked operators of precedence 30 and more, such as a postfix "++" waiting with
      // 31; lower ones wait for the completed operand.
      expr_reduce(opBase, operandBase, 30, 0);
      expr_pushOperand(expr_call(expr_popOperand(operandBase)));
      continue;
    }
    if (t == TOK_LBRACKET) {
      expr_reduce(opBase, operandBase, 30, 0);
      expr_pushOp(OP_LSUB, 4);
      open++;
      expectOperand = 1;
      continue;
    }
    if (t == TOK_DOT || t == TOK_ARROW) {
      expr_reduce(opBase, operandBase, 30, 0);
      expr_pushOperand(expr_member(expr_popOperand(operandBase), t == TOK_ARROW));
      continue;
    }
    if (t == TOK_INC || t == TOK_DEC) {
      expr_reduce(opBase, operandBase, 30, 0);
      // The operand is already on the stack, so no new one is expected; the operator is reduced
      // when the next one arrives or at the end.
      expr_pushOp((uint32_t)t + 1, 31);
      continue;
    }
    if (t == TOK_RPAREN || t == TOK_RBRACKET) {
      expr_reduce(opBase, operandBase, 2, 0);
      uint32_t want = t == TOK_RPAREN ? OP_LPAREN : OP_LSUB;
      // No bracket of this expression is open, so the closing one belongs to the caller, for
      // instance the end of an argument list, and is given back.
      if (gOpTop == opBase + 1) {
        unget_token(t);
        break;
      }
      uint32_t top = gOps[gOpTop - 1].oe_op;
      if (top != want) {
        alert_msg(top == OP_LPAREN ? 194 : 310);
        gSyntaxError = 1;
        unget_token(t);
        break;
      }
      gOpTop--;
      open--;
      if (want == OP_LSUB) {
        // The index was read after the array and is on top.
        ExprNode *i = expr_popOperand(operandBase);
        ExprNode *a = expr_popOperand(operandBase);
        expr_pushOperand(expr_subscript(a, i));
      } else if (gOpTop > opBase + 1 && gOps[gOpTop - 1].oe_op == OP_SIZEOF) {
        /* sizeof ( expression ) */
      }
      continue;
    }
    uint32_t op;
    switch (t) {
    case TOK_STAR: case TOK_AMP: case TOK_MINUS: case TOK_PLUS: case TOK_SLASH: case TOK_PERCENT:
    case TOK_SHR: case TOK_SHL: case TOK_LT: case TOK_GT: case TOK_LE: case TOK_GE: case TOK_EQ:
    case TOK_NE: case TOK_CARET: case TOK_BAR: case TOK_ANDAND: case TOK_OROR: case TOK_QUEST:
    case TOK_COLON: case TOK_ASSIGN: case TOK_ADD_ASSIGN: case TOK_SUB_ASSIGN: case TOK_MUL_ASSIGN:
    case TOK_DIV_ASSIGN: case TOK_MOD_ASSIGN: case TOK_SHR_ASSIGN: case TOK_SHL_ASSIGN:
    case TOK_AND_ASSIGN: case TOK_XOR_ASSIGN: case TOK_OR_ASSIGN:
      op = (uint32_t)t;
      break;
    case TOK_COMMA: op = OP_COMMA; break;
    default: op = 0; break;
    }
    if (op == 0) {
      unget_token(t);
      break;
    }
    /* A comma at the outer level ends one assignment expression, and a constant
    ** expression (which holds no comma operator). */
    if (op == OP_COMMA && (((gContext == EC_ASSIGNMENT || gContext == EC_CONSTANT || gContext == EC_DIMENSION) &&
                            open == 0) ||
                           gContext == EC_PLACEMENT)) {
      unget_token(t);
      break;
    }
    if (op == OP_ASSIGN && gContext == EC_PLACEMENT) {
      unget_token(t);
      break;
    }
    if (op == OP_COLON && gContext == EC_CONSTANT) {
      // Decides whether ":" belongs to a "?" or ends the constant, as after a case label. In case
      // 1 ? 2 : 3 : the first colon finds one "?" and no colon on the stack and is an operator;
      // the second finds one of each and ends the expression. Counting must come before the
      // reduction below, which could take these entries away.
      int quest = 0;
      for (uint32_t k = opBase + 1; k < gOpTop; k++) quest += gOps[k].oe_op == OP_QUEST;
      int colons = 0;
      for (uint32_t k = opBase + 1; k < gOpTop; k++) colons += gOps[k].oe_op == OP_COLON;
      if (quest <= colons) {
        unget_token(t);
        break;
      }
    }
    const OpInfo *oi = op_info(op);
    expr_reduce(opBase, operandBase, oi->op_prec, (oi->op_nflags & NF_RIGHT) != 0);
    // "?" reduces what precedes it by its table precedence but is itself stacked with 6.
    expr_pushOp(op, op == OP_QUEST ? 6 : oi->op_prec);
    expectOperand = 1;
  }

  /* Everything down to this expression's bottom marker. */
  while (gOpTop > opBase + 1) {
    OpEntry top = gOps[--gOpTop];
    if (top.oe_op == OP_LPAREN || top.oe_op == OP_LSUB) {
      /* Reported here; the tree inside stays usable. */
      alert_msg(top.oe_op == OP_LPAREN ? 194 : 310);
      continue;
    }
    expr_pushOperand(expr_reduceOne(top.oe_op, operandBase));
  }
  gOpTop = opBase;
  ExprNode *result = nullptr;
  // A well-formed expression leaves exactly one operand above the starting height; more or fewer
  // means that an operator or operand was missing. The leftovers are freed so that the stack is
  // back at that height for the caller.
  if (gOperandTop == operandBase + 1 && !gSyntaxError) {
    result = gOperands[--gOperandTop];
  } else {
    if (gSyntaxError != 2) alert_msg(195);
    while (gOperandTop > operandBase) free_tree(gOperands[--gOperandTop]);
  }
  gSyntaxError = savedError;
  return result;
}

ExprNode *expression(void) {
  ExprNode *e = expr_parse();
  return e;
}

// Sets the context for one expression and restores it afterwards, so that arguments inside a case
// label, for example, do not change how the label itself ends.
ExprNode *expression_in_context(int context) {
  int saved = gContext;
  gContext = context;
  ExprNode *e = expr_parse();
  gContext = saved;
  return e;
}

/* The rvalue checks of a whole expression. */
static ExprNode *expr_wholeRvalue(ExprNode *e) {
  if (e == nullptr) return e;
  gRvalueError = 0;
  e = expr_rvalue(e, OP_VALUE, 0);
  if (gRvalueError) {
    free_tree(e);
    return nullptr;
  }
  return e;
}

// Parses a constant and returns its tree, or null after an error. With value null, a constant
// without a number, such as a string, is accepted; with value set, it gives message 188 and the
// tree is freed.
ExprNode *constant_expression(int64_t *value) {
  ExprNode *e = expr_wholeRvalue(expression_in_context(EC_CONSTANT));
  if (e == nullptr) return nullptr;
  if (!is_constant_expression(e)) {
    alert_msg(188);
    free_tree(e);
    return nullptr;
  }
  // Folding first means that the evaluation below sees a plain leaf, and a division by zero is not
  // reported a second time.
  e = expr_fold(e);
  if (value != nullptr && !evaluate_constant(e, value)) {
    alert_msg(188);
    free_tree(e);
    return nullptr;
  }
  return e;
}

// Applies the same checks as constant_expression to a tree that is already parsed. It takes over
// the tree and returns null when the tree is no constant.
ExprNode *case_value(ExprNode *tree) {
  tree = expr_wholeRvalue(tree);
  if (tree == nullptr) return nullptr;
  if (!is_constant_expression(tree)) {
    alert_msg(188);
    free_tree(tree);
    return nullptr;
  }
  return expr_fold(tree);
}

ExprNode *rvalue_expression(int context, const ParseType *type) {
  ExprNode *e = expr_wholeRvalue(expression_in_context(context));
  if (e == nullptr) return nullptr;
  if (context == EC_DIMENSION) {
    if (!is_integral(&e->ex_type)) {
      alert_msg(189);
      free_tree(e);
      return nullptr;
    }
    // A dimension or index takes the index type that belongs to the given type's qualifiers, or
    // TY_INDEX if no type is given.
    uint32_t idx = type ? expr_indexType(type, is_unsigned_type(&e->ex_type)) : (uint32_t)TY_INDEX;
    e = convert_basic(e, idx, 0);
  }
  if (context == EC_CONSTANT || context == EC_DIMENSION) {
    if (!is_constant_expression(e)) {
      alert_msg(188);
      free_tree(e);
      return nullptr;
    }
    e = expr_fold(e);
  }
  return e;
}

/* ---- Call arguments ---- */

static void expr_printfCheck(ParseSymbol *fsym, ExprNode **args, uint32_t count, uint32_t fixed);

ExprNode *call_arguments(const ParseType *ftype, ParseSymbol *fsym) {
  BufArray read;
  buf_arrayInit(&read, sizeof(ExprNode *));
  int t = next_token();
  if (t != TOK_RPAREN) {
    unget_token(t);
    for (;;) {
      // Arguments are collected before any check, and a failed one is kept as null. The count is
      // thus the number written, and an error inside one argument does not also lead to a message
      // about too few.
      ExprNode *a = expr_wholeRvalue(expression_in_context(EC_ASSIGNMENT));
      *(ExprNode **)buf_arrayPush(&read) = a;
      t = next_token();
      if (t == TOK_COMMA) continue;
      if (t != TOK_RPAREN) {
        alert_msg(194);
        unget_token(t);
      }
      break;
    }
  }
  ExprNode **args = (ExprNode **)read.data;
  uint32_t n = (uint32_t)read.count;
  ExprNode *tree = nullptr;
  // Without a function type the arguments were read only to get past them.
  if (ftype == nullptr) {
    for (uint32_t i = 0; i < n; i++) free_tree(args[i]);
    buf_arrayFree(&read);
    return nullptr;
  }
  const ParamList *pl = ftype->ty_params;
  uint32_t fixed = 0;
  int vararg = 0, isVoid = 0;
  if (pl != nullptr) {
    fixed = pl->pl_count;
    // A trailing ellipsis entry is not a parameter: for (fmt, ...) the list has 2 entries, so
    // fixed becomes 1 and vararg is set.
    if (fixed > 0 && pl->pl_entry[fixed - 1].ty_basic == TY_ELLIPSIS) {
      vararg = 1;
      fixed--;
    }
    // A single unnamed-level void entry is how an empty parameter list is stored, so it counts as
    // no parameters.
    if (fixed == 1 && pl->pl_entry[0].ty_basic == TY_VOID && pl->pl_entry[0].ty_ref == 0 &&
        pl->pl_entry[0].ty_modif == MNORM) {
      isVoid = 1;
      fixed = 0;
    }
  }
  // Without a parameter list there is nothing to compare the count with.
  if (pl != nullptr) {
    if (isVoid && n > 0) alert_msg(185);
    else if (n > fixed && !vararg) alert_msg(186);
    else if (n < fixed) alert_msg(187);
  }
  int bad = 0;
  for (uint32_t i = 0; i < n; i++) {
    if (args[i] == nullptr) {
      bad = 1;
      continue;
    }
    // Arguments with a parameter are converted as by assignment; those beyond, or without a
    // prototype, get the default promotions. The loop goes on after a failure so that the
    // remaining arguments are checked too.
    if (pl != nullptr && i < fixed) args[i] = assign_convert(args[i], &pl->pl_entry[i], 1);
    else args[i] = expr_defaultPromote(args[i]);
    bad |= args[i] == nullptr;
  }
  // Runs after the promotions, as the format is checked against the types that are really passed.
  // The array may still hold null entries here.
  if (fsym != nullptr && fsym->sy_printf) expr_printfCheck(fsym, args, n, fixed);
  if (bad) {
    for (uint32_t i = 0; i < n; i++) free_tree(args[i]);
  } else if (n == 0) {
    tree = new_node(OP_NOARGS);
  } else {
    ParseType vt;
    type_basicType(&vt, TY_VOID);
    // The arguments form a chain growing to the left, and a single one is returned without an
    // OP_ARG. For f(a, b, c) with one fixed parameter and an ellipsis, OP_FIXARGS is put around a,
    // then b and c are added with one OP_ARG each.
    tree = args[0];
    for (uint32_t i = 1; i < n; i++) {
      if (vararg && i == fixed && fixed > 0) tree = expr_make(OP_FIXARGS, tree, nullptr, &vt);
      tree = expr_make(OP_ARG, tree, args[i], &vt);
    }
  }
  buf_arrayFree(&read);
  return tree;
}

/* The format's conversions against the arguments that follow it. */
static const char *expr_pointee(uint32_t result) {
  switch (result) {
  case (uint32_t)FMT_POINTER | (uint32_t)TY_CHAR: return "char";
  case (uint32_t)FMT_POINTER | (uint32_t)TY_INT: return "int";
  case (uint32_t)FMT_POINTER | (uint32_t)TY_LONG: return "long";
  default: return "void";
  }
}

static int expr_argFits(const ExprNode *a, uint32_t want) {
  const ParseType *t = &a->ex_type;
  uint32_t c = type_basic(t);
  switch (want) {
  // Narrow arguments have been promoted, so the char, short and int conversions accept the same
  // range of types.
  case TY_CHAR:
  case TY_SHORT:
  case TY_INT: return c >= TY_BIT && c <= TY_UINT;
  case TY_LONG: return c == TY_LONG || c == TY_ULONG;
  case TY_LLONG: return c == TY_LLONG || c == TY_ULLONG;
  case TY_DOUBLE: return c == TY_DOUBLE || c == TY_FLOAT;
  case TY_POINTER: return is_pointer(t);
  default: {
    if (!is_pointer(t)) return 0;
    ParseType e;
    type_element(t, &e);
    // The low bit is dropped, so a pointer to unsigned int fits where a pointer to int is wanted.
    uint32_t ec = type_basic(&e) & ~1u;
    type_free(&e);
    return ec == (want & ~(uint32_t)FMT_POINTER);
  }
  }
}

static void expr_printfCheck(ParseSymbol *fsym, ExprNode **args, uint32_t count, uint32_t fixed) {
  // The format is taken to be the last fixed parameter: argument 0 for (fmt, ...), argument 1 for
  // (buf, fmt, ...).
  uint32_t fmtIndex = fixed > 0 ? fixed - 1 : 0;
  if (fmtIndex >= count || args[fmtIndex] == nullptr) return;
  const ExprNode *f = args[fmtIndex];
  while (f && (f->ex_op == OP_CONV || f->ex_op == OP_ADDR)) f = f->ex_left;
  gFormatFeatures = 0x800000;
  if (f == nullptr || f->ex_op != OP_STRING) {
    /* Not a literal: the features that the argument types stand for. */
    for (uint32_t i = fmtIndex + 1; i < count; i++) {
      if (args[i] == nullptr) continue;
      const ParseType *t = &args[i]->ex_type;
      if (is_pointer(t)) gFormatFeatures |= 0x40000;
      else if (is_float(t)) gFormatFeatures |= 0x2000;
      else if (type_basic(t) >= TY_LONG) gFormatFeatures |= 0x90;
      else gFormatFeatures |= 0x80;
    }
    // Features are added up over the calls of the function, so the symbol ends with the union of
    // what its calls need.
    fsym->sy_features |= (uint32_t)gFormatFeatures;
    return;
  }
  const char *text = f->ex_text;
  if (text == nullptr) return;
  uint32_t i = fmtIndex + 1;
  // The first call starts on the text and the ones with null continue it, so no other format may
  // be scanned inside this loop.
  for (uint32_t r = scan_format(text);; r = scan_format(nullptr)) {
    if (r == FMT_DONE) {
      if (i < count) alert_msg(324);
      break;
    }
    if (r == FMT_ERROR) {
      alert_msg(325);
      break;
    }
    if (i >= count) {
      alert_msg(331);
      break;
    }
    // The argument is counted even if it failed earlier, so that the following conversions still
    // meet their own arguments.
    const ExprNode *a = args[i++];
    if (a == nullptr || expr_argFits(a, r)) continue;
    switch (r) {
    case TY_LONG: alert_msg(326); break;
    case TY_LLONG: alert_msg(327); break;
    case TY_CHAR:
    case TY_SHORT:
    case TY_INT: alert_msg(328); break;
    case TY_DOUBLE: alert_msg(329); break;
    default: alert_msg(330, expr_pointee(r)); break;
    }
  }
  // Also reached after a mismatch or a faulty format, so that the features found up to there are
  // kept.
  fsym->sy_features |= (uint32_t)gFormatFeatures;
}

/* ---- C text of a tree (array dimensions of prototypes) ---- */

void expr_writeC(const ExprNode *tree, FILE *fp) {
  if (tree == nullptr) return;
  switch (tree->ex_op) {
  case OP_ICONST:
    // The suffix keeps the constant unsigned when the written text is read as C again.
    if (is_unsigned_type(&tree->ex_type)) fprintf(fp, "%luU", (unsigned long)tree->ex_val);
    else fprintf(fp, "%ld", (long)tree->ex_val);
    return;
  case OP_IDENT: fputs(tree->ex_sym ? tree->ex_sym->sy_name : "", fp); return;
  // Conversions added by the node builder were not in the source and are left out of the text.
  case OP_CONV: expr_writeC(tree->ex_left, fp); return;
  case OP_FCONST: fputs(tree->ex_text ? tree->ex_text : "0", fp); return;
  default: break;
  }
  const OpInfo *oi = op_info(tree->ex_op);
  const char *text = oi->op_text;
  if (oi->op_nflags & NF_BINARY) {
    // Every binary operation is put in parentheses, so the shape of the tree survives without
    // regard to precedence: a + b * 2 is written as (a + (b * 2)).
    fputc('(', fp);
    expr_writeC(tree->ex_left, fp);
    fprintf(fp, " %s ", text);
    expr_writeC(tree->ex_right, fp);
    fputc(')', fp);
  } else {
    fputc(text[0] ? text[0] : '?', fp);
    expr_writeC(tree->ex_left, fp);
  }
}

/* ---- Start of a run ---- */

void expr_init(void) {
  /* A run ended by a fatal message may have left operators and operands stacked. */
  gOpTop = 0;
  gOperandTop = 0;
  gSyntaxError = 0;
  gRvalueError = 0;
  gInitAssign = 0;
  gContext = 0;
  // Makes size_type compute its answer anew, since it depends on the type sizes and the qualifier
  // table in force for this run.
  gSizeTypeSet = 0;
  gExprStringQuals = 0;
  gExprStringCount = 0;
}
