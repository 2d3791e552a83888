/*
** codehelp: pointer stores, initialiser bytes, the FSR1 copy loop and the
** link-time constant test of the NYX12/NYX14 target (see codehelp.h).
*/
#include "codehelp.h"

#include "alert.h"
#include "bitset.h"
#include "cgen.h"
#include "cgseq.h"
#include "code.h"
#include "fold.h"
#include "interrupts.h"
#include "lex.h"
#include "psects.h"
#include "ptrflags.h"
#include "spaces.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "zeldebug.h"

Nyx1xHelpState gNyx1xHelp;

void nyx1x_helpReset(void) { gNyx1xHelp = Nyx1xHelpState{}; }

/* Pointer-target flags this module reads. */
enum : uint32_t { CH_CODEM = 2, CH_NULL = 5, CH_COMMON = 12 };
/* The statement goal: a tree selected there stands for its own value. */
enum : uint32_t { CH_STMTGOAL = 97 };

static int ch_enhanced(void) { return (nyx1x_arch() & NYX1X_ENHANCED) != 0; }

static uint32_t ch_lastMatch(const Node *n) { return n != nullptr && n->t_nmatch > 0 ? n->t_nmatch - 1 : 0; }

/* ---- Pointer stores ---- */

/* The source reaches program memory only: no bank, not common memory, but
** program memory. */
static int ch_programOnly(PointNode *p) {
  return p != nullptr && !ptr_hasAnyBank(p) && !ptr_hasFlag(p, CH_COMMON) && ptr_hasFlag(p, CH_CODEM);
}
static int ch_dataOnly(PointNode *p) {
  return p != nullptr && !ptr_hasFlag(p, CH_CODEM) && (ptr_hasAnyBank(p) || ptr_hasFlag(p, CH_COMMON));
}

/* An address taken (with offsets added) or a string literal's: never
** null, so its high byte needs no test. */
static int ch_isAddress(Node *s) {
  while (s != nullptr && s->t_op == O_PLUS) s = s->t_left;
  return s != nullptr && (s->t_op == O_ADDR || s->t_op == O_STRREF);
}

/* The texts by access form 2 to 4 (the direct form, 1, names its byte
** itself); the indirect forms at offset 0 have the enhanced cores'
** moviw/movwi and the others' pointer step. */
struct ChForms {
  const char *direct, *offset, *enhanced, *other;
};
static const char *ch_form(const ChForms &f, uint32_t form) {
  switch (form) {
  case NYX1X_AF_DIRECT: return f.direct;
  case NYX1X_AF_OFFSET: return f.offset;
  default: return ch_enhanced() ? f.enhanced : f.other;
  }
}
static const ChForms kLoadLow = {nullptr, "\tmoviw [R]GR\n", "\tmoviw [0]GR\n", "\tmovf R,w\n"};
static const ChForms kStoreLow = {nullptr, "\tmovwi [L]GL\n", "\tmovwi [0]GL\n", "\tmovwf L\n"};
static const ChForms kLoadHigh = {"movf ~1/2R,w\n", "moviw [R+1]GR\n", "moviw [1]GR\n", "incf GR,f\nmovf R,w\ndecf GR,f\n"};
static const ChForms kStoreHigh = {"movwf ~1/2L\n", "movwi [L+1]GL\n", "movwi [1]GL\n", "incf GL,f\nmovwf L\ndecf GL,f"};

/* Byte 0 into W from the source of s bytes, out of W into the destination
** of d bytes; the direct forms take the size less one. */
static void ch_loadLow(Node *node, uint32_t match, uint32_t kind, uint32_t s) {
  if (kind == NYX1X_AF_DIRECT) seq_expand(node, match, "\tmovf ~0/%uR,w\n", s - 1);
  else seq_expand(node, match, "%s", ch_form(kLoadLow, kind));
}
static void ch_storeLow(Node *node, uint32_t match, uint32_t type, uint32_t d) {
  if (type == NYX1X_AF_DIRECT) seq_expand(node, match, "\tmovwf ~0/%uL\n", d - 1);
  else seq_expand(node, match, "%s", ch_form(kStoreLow, type));
}

/* High byte W into an indirect destination: at offset 1 past its place. */
static void ch_storeHighIndirect(Node *node, uint32_t match, uint32_t type, const char *value) {
  if (type == NYX1X_AF_OFFSET) seq_expand(node, match, "\tmovlw %s\nmovwi [L+%d]GL\n", value, 1);
  else if (ch_enhanced()) seq_expand(node, match, "\tmovlw %s\nmovwi [%d]GL\n", value, 1);
  else seq_expand(node, match, "\tmovlw %s\nincf GL,f\nmovwf L\ndecf GL,f", value);
}

/* The high byte of a two-byte pointer taken from a one-byte one; W holds
** the low byte and Z tells whether it is 0. */
static void ch_highByte(Node *node, uint32_t match, Node *s, uint32_t type, uint32_t kind) {
  PointNode *p = s->t_point;
  if (s->t_op == O_STRREF || ch_programOnly(p)) {
    /* A null pointer keeps high byte 0. */
    if (type == NYX1X_AF_DIRECT)
      seq_expand(node, match, "\t%smovlw 080h\nmovwf ~1/2L\n", ch_isAddress(s) ? "" : "movlw 0\nbtfss status,2\n");
    else if (type == NYX1X_AF_OFFSET)
      seq_expand(node, match, "\tmovlw 0h\nbtfss status,2\nmovlw 080h\nmovwi [L+%d]GL\n", 1);
    else {
      seq_expand(node, match, "\tmovlw 0h\nbtfss status,2\nmovlw 080h\n");
      if (ch_enhanced()) seq_expand(node, match, "\tmovwi [%d]GL\n", 1);
      else seq_expand(node, match, "\tincf GL,f\nmovwf L\ndecf GL,f");
    }
    return;
  }
  if (ch_dataOnly(p)) {
    if (ptr_hasFlag(p, CH_NULL)) {
      /* Null skips the bank bits: W = 0 is stored. */
      ch_loadLow(node, match, kind, nodeSize(s));
      seq_expand(node, match, type == NYX1X_AF_DIRECT ? "\tandlw 0xff\n\tskipz\n" : "\tandlw 0xff\nskipz\n");
    }
    if (type == NYX1X_AF_DIRECT) seq_expand(node, match, "\tmovlw E52R\nmovwf ~1/2L\n");
    else if (type == NYX1X_AF_OFFSET) seq_expand(node, match, "\tmovlw E52R\nmovwi [L+%d]GL\n", 1);
    else ch_storeHighIndirect(node, match, type, "E52R");
    return;
  }
  if (type == NYX1X_AF_DIRECT) seq_expand(node, match, "\tclrf ~1/2L\n");
  else if (type == NYX1X_AF_OFFSET) seq_expand(node, match, "\tmovlw 0\nmovwi [L+%d]GL\n", 1);
  else ch_storeHighIndirect(node, match, type, "0");
}

/* An initialiser's bytes: each a "retlw" of the source's byte, the high
** byte of a widened one-byte pointer by what it reaches. */
static void ch_initBytes(Node *node, uint32_t match, Node *s, uint32_t d, uint32_t sn) {
  for (uint32_t k = 0; k < d; k++) {
    if (k == 0) {
      seq_expand(node, match, "\tretlw\t~0/%uL\n", sn);
      continue;
    }
    const char *text = "0";
    if (k == 1 && sn == 2) text = "~1/2L";
    else if (k == 1 && (s->t_op == O_STRREF || ch_programOnly(s->t_point))) text = "080h";
    else if (k == 1 && ch_dataOnly(s->t_point)) text = "E52L";
    seq_expand(node, match, "\tretlw\t%s\n", text);
  }
}

void emitPtrStore(Node *node, uint32_t match, uint32_t type, uint32_t kind) {
  if (node == nullptr) return;
  DB_ASSERT(node->t_op == O_ASSIGN || node->t_op == O_INITOP);
  int init = node->t_op == O_INITOP;
  Node *d = init ? node : node->t_left;
  Node *s = fold_belowConv(init ? node->t_left : node->t_right);
  if (d == nullptr || s == nullptr) return;
  uint32_t dn = nodeSize(d), sn = nodeSize(s);
  if (init) {
    ch_initBytes(node, match, s, dn, sn);
    return;
  }
  DB_ASSERT(typeIs(node->t_type, T_PTR));
  DB_ASSERT(nodeSize(node) == dn);
  if (type < NYX1X_AF_DIRECT || type > NYX1X_AF_FIXED || kind < NYX1X_AF_DIRECT || kind > NYX1X_AF_FIXED) return;
  ch_loadLow(node, match, kind, sn);
  ch_storeLow(node, match, type, dn);
  if (dn != 2) return;
  if (sn == 2) {
    seq_expand(node, match, "%s", ch_form(kLoadHigh, kind));
    seq_expand(node, match, "%s", ch_form(kStoreHigh, type));
  } else if (sn == 1) {
    ch_highByte(node, match, s, type, kind);
  }
}

/* The high byte, in W, of a one-byte pointer widened to two: the bank
** pair it reaches (a null data pointer keeps 0, from W's low byte), or the
** program-memory mark. */
void emitPtrHighByte(Node *node, uint32_t match) {
  if (node == nullptr) return;
  Node *s = fold_belowConv(node);
  DB_ASSERT(nodeSize(node) == 1);
  DB_ASSERT(typeIs(node->t_type, T_PTR));
  PointNode *p = s != nullptr ? s->t_point : nullptr;
  if (ch_dataOnly(p)) {
    if (ptr_hasFlag(p, CH_NULL)) seq_expand(node, match, "andlw 0xff\nskipz\n");
    seq_expand(node, match, "movlw E52N\n");
  } else if ((s != nullptr && s->t_op == O_STRREF) || ch_programOnly(p)) {
    seq_expand(node, match, "movlw 0x80\n");
  }
}

/* ---- Initialiser bytes ---- */

/* The EEPROM data psect: the idata descriptor of an EEPROM space. */
static int ch_inEepromData(void) {
  const PsectDesc *d = gNyx1xPsect.pending;
  return d != nullptr && d->pd_number == ((uint32_t)NYX1X_PD_CODESPACE | NYX1X_PK_IDATA);
}

void emitInitByte(Node *tree, uint32_t byte) {
  if (tree == nullptr) return;
  uint32_t size = nodeSize(tree);
  if (ch_inEepromData()) {
    seq_expand(tree, ch_lastMatch(tree), "db\t~%u/%uL", byte, size);
    return;
  }
  if (tree->t_op == O_CONST) {
    /* A wider constant gives the byte asked for, not its whole value. */
    int64_t v = tree->t_val;
    if (size > 1) v = byte < 8 ? (int64_t)(((uint64_t)v >> (8 * byte)) & 0xFF) : 0;
    seq_expand(tree, 0, "\tretlw\t%ld\n", (long)v);
    return;
  }
  Bitset *none = bitset_new();
  int ok = genTree(tree, CH_STMTGOAL, none);
  bitset_destroy(none);
  if (!ok) {
    alert_msg(712);
    return;
  }
  if (size == 1) seq_expand(tree, ch_lastMatch(tree), "retlw\tL");
  else seq_expand(tree, ch_lastMatch(tree), "retlw\t~%u/%uL", byte, size);
}

/* ---- The copy loop through FSR1 ---- */

void emitBlockCopy(Node *node, uint32_t match, Node *source, Node *destination, Node *count, uint32_t countBytes) {
  if (!ch_enhanced() || node == nullptr || source == nullptr || destination == nullptr || count == nullptr) return;
  uint32_t sm = ch_lastMatch(source), dm = ch_lastMatch(destination), cm = ch_lastMatch(count);
  /* FSR1 and the destination pair change places through the scratch
  ** register, byte by byte. */
  seq_expand(node, match, "movf fsr1l,w\nmovwf XN\n");
  seq_expand(destination, dm, "\tmovf G0L,w\nmovwf fsr1l\n");
  seq_expand(node, match, "\tmovf XN,w\n");
  seq_expand(destination, dm, "\tmovwf G0L\n");
  seq_expand(node, match, "\tmovf fsr1h,w\nmovwf XN\n");
  seq_expand(destination, dm, "\tmovf G1L,w\nmovwf fsr1h\n");
  seq_expand(node, match, "\tmovf XN,w\n");
  seq_expand(destination, dm, "\tmovwf G1L\n");
  /* The labels are the copy-loop label's: the level prefix outside a
  ** reentrant function. */
  Symbol *f = gLex.curFunc;
  const char *prefix = f != nullptr && (f->s_track & ST_REENTRANT) ? "" : int_curLevelSuffix();
  seq_expand(node, match, "\tgoto %smcp%u\n\b%smcp%ub:\n", prefix, gNyx1xHelp.copyLoops, prefix, gNyx1xHelp.copyLoops);
  seq_expand(node, match, "\buNNm0:\n");
  seq_expand(source, sm, "\tmoviw XN++\n");
  seq_expand(node, match, "\tmovwi fsr1++\n");
  if (countBytes == 1) {
    seq_expand(count, cm, "\tdecfsz XN,f\n");
    seq_expand(node, match, "\tgoto uNNm0\n");
  } else {
    seq_expand(count, cm, "\tmovlw 1\nsubwf G0L,f\nmovlw 0\nsubwfb G1L,f\n");
    seq_expand(count, cm, "\tmovf G1L,w\niorwf G0L,w\nbtfss status,2\n");
    seq_expand(node, match, "goto uNNm0\n");
  }
  seq_expand(destination, dm, "\tmovf G0L,w\nmovwf fsr1l\nmovf G1L,w\nmovwf fsr1h\n");
}

/* ---- Link-time constants ---- */

/* The row of a match; null for a match the node does not have. */
static const PatternRow *ch_row(const Node *n, uint32_t match) {
  const RuleTable *t = gExpand.table;
  if (t == nullptr || match >= n->t_nmatch || match >= NODE_MATCHES) return nullptr;
  int16_t r = n->t_rows[match];
  return r >= 0 && (uint32_t)r < t->nrows ? &t->rows[r] : nullptr;
}

/* What a match leaves its value in: nothing, a fixed register or a class,
** but no temporary of the allocator. */
static int ch_linkClass(const Node *n, uint32_t match) {
  const PatternRow *row = ch_row(n, match);
  uint32_t r = row != nullptr ? row->pr_result : 0;
  return r <= 10 || (r >= 55 && r <= 57) || (r >= 78 && r <= 99);
}

static int ch_operandConst(Node *n) { return n != nullptr && operandIsLinkConst(n, ch_lastMatch(n)); }

int operandIsLinkConst(Node *node, uint32_t match) {
  if (node == nullptr || !ch_linkClass(node, match)) return 0;
  switch (node->t_op) {
  case O_SIZEOFT: case O_ADDR: case O_CONST: case O_FCONST: return 1;
  case O_PLUS: case O_MINUS: case O_SHR: return ch_operandConst(node->t_left) && ch_operandConst(node->t_right);
  case O_CONV: case O_PUSH: return ch_operandConst(node->t_left);
  case O_SEMI: return ch_operandConst(node->t_right);
  case O_ASSIGN: {
    const PatternRow *row = ch_row(node, match);
    return ch_operandConst(row != nullptr && (row->pr_rules & RULE_PASSLEFT) ? node->t_left : node->t_right);
  }
  case O_ID: return node->t_val > 0;
  default: return 0;
  }
}

int treeIsLinkConst(Node *tree) { return ch_operandConst(tree); }
