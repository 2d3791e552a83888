/*
** pred: the NYX12/NYX14 pattern predicates that the core evaluator answers,
** one body per number of preds.def; every other number, above the table
** too, goes to the target's evaluator.
*/
#include "pred.h"

#include "alert.h"
#include "cgen.h"
#include "lex.h"
#include "main.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "treeswalk.h"
#include "types.h"
#include "wpa.h"

/* Predicate numbers by name (preds.def). */
enum {
#define PRED(n, name) NYX1X_P_##name = n,
#define MODE(bit, name)
#include "preds.def"
#undef PRED
#undef MODE
  NYX1X_NPRED = 225,
  /* Two empty names, then the mode names from bit 0. */
  NYX1X_MODENAMES = 228,
  NYX1X_NNAMES = NYX1X_MODENAMES + 18
};

/* Arithmetic classes of typeArith. */
enum { C_SIGNED = 1, C_UNSIGNED = 2, C_FLOAT = 3 };

/* The largest count the three nested delay loops reach. */
enum : uint64_t { DELAY_MAX3 = 50463240 };

/* Every reader takes a null node. */
static uint32_t sz(const Node *n) { return n != nullptr && n->t_type != nullptr ? nodeSize(n) : 0; }
static uint32_t cls(const Node *n) {
  if (n == nullptr || n->t_type == nullptr) return 0;
  return nodeIsPointer(n) ? (uint32_t)C_UNSIGNED : typeArith(n->t_type);
}
static Node *L(const Node *n) { return n != nullptr ? n->t_left : nullptr; }
static Node *R(const Node *n) { return n != nullptr ? n->t_right : nullptr; }
static int reentrant(const Symbol *s) { return s != nullptr && (s->s_track & ST_REENTRANT) != 0; }
static int isShift(const Node *n) { return n != nullptr && (n->t_op == O_SHL || n->t_op == O_SHR); }
static int unqualPtr(const Node *n) {
  return n != nullptr && n->t_type != nullptr && typeUnqual(n->t_type)->t_item == T_PTR;
}
static uint64_t delayCount(const Node *n) { return (uint64_t)constOperandValue(n, n->t_file, n->t_line); }

static int optim3sOrReent(void) {
  if (gCg.globopt > 1 && (gCg.mode & target.modeSpeedopt)) return 1;
  if (data_stack_model & 4) return 1;
  if (reentrant(gLex.curFunc)) return 1;
  return gCg.globopt > 1 && (gCg.mode & target.modeSpaceopt);
}

/* A one-byte rotate: shifts of one tree in opposite directions, or the
** assignment of such a combination to the tree that is shifted. */
static int useSwapf(const Node *n) {
  if (n->t_op == O_ASSIGN) {
    const Node *r = R(n);
    if (r == nullptr || (r->t_op != O_XOR && r->t_op != O_OR && r->t_op != O_PLUS)) return 0;
    if (!isShift(L(r)) || !isShift(R(r)) || L(L(r)) == nullptr || L(n) == nullptr || !treeEqual(L(L(r)), L(n))) return 0;
    n = r;
  }
  const Node *l = L(n), *r = R(n);
  return isShift(l) && isShift(r) && sz(n) == 1 && l->t_op != r->t_op && L(l) != nullptr && L(r) != nullptr &&
         treeEqual(L(l), L(r));
}

#define BODY(name) static int p_##name(Node *n, int64_t arg)
#define TEST(name, expr) \
  BODY(name) {           \
    (void)n, (void)arg;  \
    return (expr) ? 1 : 0; \
  }

TEST(ISBYTE, sz(n) == 1)
TEST(WORD, sz(n) == 2)
TEST(TRIWORD, sz(n) == 3)
TEST(DWORD, sz(n) == 4)
TEST(QWORD, sz(n) == 8)
TEST(LONG, cls(n) != C_FLOAT && sz(n) == 4)
TEST(LLONG, pred_isLongLongInt(n))
TEST(OBJ_LESSTHAN_5_BYTES, sz(n) <= 4)
TEST(OBJ_LESSTHAN_3_BYTES, sz(n) <= 2)
TEST(OBJ_LESSTHAN_7_BYTES, sz(n) <= 6)
TEST(OBJ_LESSTHAN_16_BYTES, sz(n) <= 15)
TEST(OBJ_LESSTHAN_32_BYTES, sz(n) <= 31)
TEST(OBJ_LESSTHAN_33_BYTES, sz(n) <= 32)
TEST(OBJ_GREATERTHAN_4_BYTES, sz(n) > 4)
TEST(OBJ_GREATERTHAN_31_BYTES, sz(n) > 31)
TEST(UNSIGNED, cls(n) == C_UNSIGNED || isBoolType(n->t_type))
TEST(IS_BOOL, isBoolType(n->t_type))
TEST(IS_BOOL_OP, (dopetab[n->t_op] & 0x30) == 0x20)
TEST(REENT, reentrant(gLex.curFunc))
TEST(INLINE_FUNC, n->t_op == O_ID && n->t_sym != nullptr && (n->t_sym->s_track & ST_BUILTIN))
TEST(DELAY, symNameIs(n->t_sym, "__delay"))
TEST(DELAYWDT, symNameIs(n->t_sym, "__delaywdt"))
TEST(DELAY3, symNameIs(n->t_sym, "__delay3"))
TEST(NOLOOP, delayCount(n) <= 8)
TEST(ONELOOP, delayCount(n) <= 1792)
TEST(TWOLOOP, delayCount(n) <= 197126)
BODY(THREELOOP) {
  (void)arg;
  if (delayCount(n) <= DELAY_MAX3) return 1;
  alert_msgOnce(1274, (unsigned long)DELAY_MAX3);
  return 0;
}
TEST(OPTIM_3S_OR_REENT, optim3sOrReent())
TEST(OVERLAP, treeOperandsOverlap(n))
TEST(VOLATILE, n->t_type != nullptr && n->t_type->t_item == T_QUAL && (n->t_type->t_quals & 0x2))
TEST(STACKID, n->t_op == O_ID && n->t_sym != nullptr && (n->t_sym->s_storage == PARVAR || n->t_sym->s_storage == AUTOVAR) &&
                  reentrant(symOwnerFunction(n->t_sym)))
TEST(IN_REWRITE, gStmt.inRewrite != 0)
TEST(NULLFPTR, gWpa.lateAlloc && n->t_op == O_CALL && L(n) != nullptr && (L(n)->t_op == O_STAR || L(n)->t_op == O_ID) &&
                   n->t_funptr != nullptr && (n->t_funptr->s_flags & (ABSADDR | SF_FAKE)) == (ABSADDR | SF_FAKE) &&
                   n->t_funptr->s_addr == 0)
TEST(USE_SWAPF, useSwapf(n))
TEST(PTR_TO_PTR, unqualPtr(R(n)) && unqualPtr(L(n)))

#define NYX1X_CORE_BODIES(X)                                                                                   \
  X(ISBYTE) X(OBJ_1_BYTES, ISBYTE) X(WORD) X(OBJ_2_BYTES, WORD) X(TRIWORD) X(OBJ_3_BYTES, TRIWORD) X(DWORD)      \
  X(OBJ_4_BYTES, DWORD) X(QWORD) X(OBJ_8_BYTES, QWORD) X(LONG) X(LLONG) X(OBJ_LESSTHAN_5_BYTES)                 \
  X(OBJ_LESSTHAN_3_BYTES) X(OBJ_LESSTHAN_7_BYTES) X(OBJ_LESSTHAN_16_BYTES) X(OBJ_LESSTHAN_32_BYTES)              \
  X(OBJ_LESSTHAN_33_BYTES) X(OBJ_GREATERTHAN_4_BYTES) X(OBJ_GREATERTHAN_31_BYTES) X(UNSIGNED) X(IS_BOOL)        \
  X(IS_BOOL_OP) X(REENT) X(INLINE_FUNC) X(DELAY) X(DELAYWDT) X(DELAY3) X(NOLOOP) X(ONELOOP) X(TWOLOOP)          \
  X(THREELOOP) X(OPTIM_3S_OR_REENT) X(OVERLAP) X(VOLATILE) X(STACKID) X(IN_REWRITE) X(NULLFPTR) X(USE_SWAPF)    \
  X(PTR_TO_PTR)

struct Nyx1xBodies {
  PredicateFn fn[NYX1X_NPRED + 1];
  const char *names[NYX1X_NNAMES];
  Nyx1xBodies() : fn{}, names{} {
#define PRED(n, name) names[n] = #name;
#define MODE(bit, name) names[NYX1X_MODENAMES + bit] = #name;
#include "preds.def"
#undef PRED
#undef MODE
#define BODY_OF(name, ...) p_##name
#define X(name, ...) fn[NYX1X_P_##name] = BODY_OF(__VA_ARGS__ __VA_OPT__(, ) name);
    NYX1X_CORE_BODIES(X)
#undef X
#undef BODY_OF
  }
};
static const Nyx1xBodies kBodies;

static int nyx1x_targetPredicate(Node *node, uint32_t number, int64_t arg) {
  (void)node, (void)number, (void)arg;
  return 0;
}

const PredicateTable nyx1x_predicateTable = {kBodies.fn, NYX1X_NPRED + 1, kBodies.names, NYX1X_NNAMES,
                                             nyx1x_targetPredicate, 0, 0xFFFFFFFFu};

uint32_t nyx1x_corePredicateCount(void) {
  uint32_t k = 0;
  for (PredicateFn f : kBodies.fn) k += f != nullptr;
  return k;
}

int nyx1x_evalPredicate(Node *node, uint32_t number) { return evalPredicate(node, number, 0); }
