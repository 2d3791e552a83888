/*
** cgenexpand: the output line buffer and the template expander.
*/
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "bitset.h"
#include "cgen.h"
#include "hash.h"
#include "lex.h"
#include "optimfunc.h"
#include "reg.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

OutState gOut;
ExpandState gExpand;

/* ---- Output line buffer ---- */

void cgen_outReset(void) {
  free(gOut.buf);
  gOut = OutState{};
}

static void out_append(char c) {
  if (gOut.len == gOut.cap) {
    gOut.cap += CG_LINESTEP;
    gOut.buf = (char *)realloc(gOut.buf, gOut.cap);
    if (gOut.buf == nullptr) alert_fatal(296);
  }
  gOut.buf[gOut.len++] = c;
}

static void out_flush(void) {
  if (gOut.ensurePsect != nullptr) gOut.ensurePsect();
  if (gOut.write != nullptr) gOut.write(gOut.buf, gOut.len);
  gOut.len = 0;
}

void asmPutc(int c) {
  if (gOut.suppress) return;
  if (c == '\r') {
    out_append('\n');
    return;
  }
  out_append((char)c);
  if (c == '\n') out_flush();
}

void asmEndLine(void) { asmPutc('\n'); }

void cgen_vprintf(const char *fmt, va_list ap) {
  if (gOut.suppress) return;
  char area[CG_FORMATMAX];
  vsnprintf(area, sizeof area, fmt, ap);  /* cut at CG_FORMATMAX - 1 */
  for (const char *p = area; *p; p++) asmPutc((unsigned char)*p);
}

void cgen_vprintfBefore(const char *fmt, va_list ap) {
  if (gOut.suppress) return;
  uint32_t held = gOut.len;
  char *keep = nullptr;
  if (held > 0) {
    keep = (char *)malloc(held);
    if (keep == nullptr) alert_fatal(296);
    memcpy(keep, gOut.buf, held);
  }
  gOut.len = 0;
  cgen_vprintf(fmt, ap);
  for (uint32_t i = 0; i < held; i++) out_append(keep[i]);
  free(keep);
}

/* Takes back the leading tab of a line that turned out to print nothing. */
static void out_dropTab(void) {
  if (!gOut.suppress && gOut.len > 0 && gOut.buf[gOut.len - 1] == '\t') gOut.len--;
}

static void putText(const char *s) {
  if (s != nullptr)
    for (; *s; s++) asmPutc((unsigned char)*s);
}

static void putf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void putf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cgen_vprintf(fmt, ap);
  va_end(ap);
}

/* A number in decimal, as "%ld" and "%lu" print it; the hot escapes print
** numbers, and the formatter costs more than the digits. */
static void putUDec(uint64_t u) {
  char d[24];
  int i = (int)sizeof d;
  d[--i] = 0;
  do d[--i] = (char)('0' + u % 10), u /= 10;
  while (u != 0);
  putText(d + i);
}
static void putDec(int64_t v) {
  if (v < 0) asmPutc('-');
  putUDec(v < 0 ? 0 - (uint64_t)v : (uint64_t)v);
}

/* ---- Expansion state ---- */

void cgen_expandReset(void) {
  free(gExpand.labels);
  if (gExpand.warnedPtrs != nullptr) hash_destroy(gExpand.warnedPtrs);
  free(gExpand.settled);
  gExpand = ExpandState{};
}

/* The slot of node in the label table: its own, or the empty one where it
** belongs.  The address is mixed (Fibonacci hashing) because nodes are
** allocated in steps of their size, which leaves the low bits alike. */
static ExpandState::LabelSlot *labelSlot(const Node *node) {
  uint64_t h = ((uint64_t)(uintptr_t)node >> 3) * 0x9E3779B97F4A7C15ull;
  uint32_t mask = gExpand.labelCap - 1;
  for (uint32_t i = (uint32_t)(h >> 32) & mask;; i = (i + 1) & mask) {
    ExpandState::LabelSlot *s = &gExpand.labels[i];
    if (s->node == node || s->node == nullptr) return s;
  }
}

static void labelGrow(void) {
  ExpandState::LabelSlot *old = gExpand.labels;
  uint32_t oldCap = gExpand.labelCap;
  gExpand.labelCap = oldCap ? oldCap * 2 : 256;
  gExpand.labels = (ExpandState::LabelSlot *)calloc(gExpand.labelCap, sizeof *old);
  if (gExpand.labels == nullptr) alert_fatal(296);
  for (uint32_t i = 0; i < oldCap; i++)
    if (old[i].node != nullptr) *labelSlot(old[i].node) = old[i];
  free(old);
}

uint64_t cgen_nodeLabel(Node *node) {
  if (2 * (gExpand.labelCount + 1) > gExpand.labelCap) labelGrow();
  ExpandState::LabelSlot *s = labelSlot(node);
  if (s->node == nullptr) {
    s->node = node;
    s->label = ++gExpand.labelCounter;
    gExpand.labelCount++;
  }
  return s->label;
}

static void clearParts(void) { gExpand.partOffset = gExpand.partCount = 0; }

static int curReentrant(void) { return gLex.curFunc != nullptr && (gLex.curFunc->s_track & ST_REENTRANT) != 0; }

/* "name+" of the current function's auto block; nothing for a reentrant
** function, whose temporaries and pushes are addressed from the frame. */
static void putAutoPrefix(void) {
  if (curReentrant() || gExpand.hooks == nullptr || gExpand.hooks->autoBlock == nullptr) return;
  const char *block = gExpand.hooks->autoBlock();
  if (block != nullptr) putf("%s+", block);
}

void cgen_emitAutoOffset(uint32_t reg) {
  putAutoPrefix();
  putDec((int)(reg - gReg.model->tempreg));
}

static void endOutputLine(void) {
  if (gExpand.comment != nullptr) {
    putf("\t;%s", gExpand.comment);
    gExpand.comment = nullptr;
  }
  asmEndLine();
  gExpand.tabDone = 0;
}

const char *cgen_opStem(uint32_t op) {
  switch (op) {
  case O_NE: case O_LT: return "s";
  case O_MOD: case O_ASMOD: return "mod";
  case O_AND: case O_ASAND: return "and";
  case O_MUL: case O_ASMUL: return "mul";
  case O_PLUS: case O_ASPLUS: return "add";
  case O_INCR: return "inc";
  case O_MINUS: case O_ASMINUS: return "sub";
  case O_DECR: return "dec";
  case O_DIV: case O_ASDIV: return "div";
  case O_SHL: case O_ASSHL: case O_ROTL: return "l";
  case O_EQ: case O_GE: return "c";
  case O_SHR: case O_ASSHR: case O_ASRROTATE: return "r";
  case O_XOR: case O_ASXOR: return "xor";
  case O_OR: case O_ASOR: return "ior";
  case O_COMPL: return "com";
  default: return "";
  }
}

const char *cgen_opWord(uint32_t op) {
  return gExpand.hooks != nullptr && gExpand.hooks->opStem != nullptr ? gExpand.hooks->opStem(op) : cgen_opStem(op);
}

/* ---- Escapes ---- */

/* A parsed escape: the modifier and the selector. */
struct Escape {
  char letter;
  char step;       /* '+' or '-' without a number, else 0 */
  uint8_t flag;    /* '!' */
  uint8_t compare; /* '=' */
  uint8_t hasNumber;
  char angle;      /* '<' or '>' */
  int64_t number;
  char sel;        /* N L R S, or 0 */
  const char *path; /* digits of J G X Y */
  uint32_t pathLen;
};

static const PatternRow *rowOf(const Node *n, uint32_t match) {
  if (n == nullptr || match >= NODE_MATCHES || gExpand.table == nullptr) return nullptr;
  int16_t r = n->t_rows[match];
  return r >= 0 && (uint32_t)r < gExpand.table->nrows ? &gExpand.table->rows[r] : nullptr;
}

/* The node and match a selector picks. */
static Node *selectNode(Node *node, uint32_t match, char sel, uint32_t *outMatch) {
  Node *n = node;
  uint32_t m = match;
  if (sel == 'L') {
    if (match >= 1) m = match - 1;
    else {
      n = node->t_left;
      m = n != nullptr && n->t_nmatch > 0 ? n->t_nmatch - 1 : 0;
    }
  } else if (sel == 'R') {
    n = node->t_right;
    m = n != nullptr && n->t_nmatch > 0 ? n->t_nmatch - 1 : 0;
  }
  *outMatch = m;
  return n;
}

static const char *expandText(const char *p, Node *node, uint32_t match, const char *lineStart, int inResult);

static void notePrinted(uint32_t reg) {
  if (gExpand.printedRegs == nullptr) gExpand.printedRegs = bitset_new();
  bitset_union(&gExpand.printedRegs, regSet(reg));
}

/* The result text of the match, at the escape's part number. */
static void operandText(Node *n, uint32_t m, uint32_t k, int restore) {
  uint16_t off = gExpand.partOffset, cnt = gExpand.partCount;
  const PatternRow *row = rowOf(n, m);
  gExpand.partOffset = (uint16_t)(gExpand.partOffset + k);
  if (row != nullptr && row->pr_ntexts > 0) {
    uint32_t nt = row->pr_ntexts, i = 0;
    if (nt > 1) {
      if (gExpand.partCount >= nt) {
        uint32_t per = gExpand.partCount / nt;
        i = gExpand.partOffset / per;
        gExpand.partOffset = (uint16_t)(gExpand.partOffset % per);
        gExpand.partCount = (uint16_t)(per == 1 ? 0 : per);
      } else {
        clearParts();
        i = k < nt ? k : nt - 1;
      }
    }
    if (i >= nt) i = nt - 1;
    gExpand.resultDepth++;
    expandText(row->pr_texts[i], n, m, row->pr_texts[i], 1);
    gExpand.resultDepth--;
  }
  /* The part named is this operand's: the next operand of the line starts
  ** unsplit, whatever escape of the result text spent it or left it (a
  ** frame address, a label). */
  if (restore) {
    gExpand.partOffset = off;
    gExpand.partCount = cnt;
  } else clearParts();
}

/* The byte offset the part offset stands for on a node. */
static int64_t partBytes(const Node *n) {
  if (gExpand.partCount == 0) return gExpand.partOffset;
  return (int64_t)gExpand.partOffset * (nodeSize(n) / gExpand.partCount);
}

/* An automatic, parameter or local static of a reentrant function: it
** lives in the frame and is addressed through the frame pointer. */
static int stackBased(const Node *n) {
  /* A member of a stack object is read through the object's address plus
  ** the member's offset: the object decides. */
  if (n->t_op == O_STAR && n->t_left != nullptr) {
    const Node *a = n->t_left;
    if (a->t_op == O_PLUS && a->t_left != nullptr) a = a->t_left;
    if (a->t_op == O_ADDR && a->t_left != nullptr) n = a->t_left;
  }
  const Symbol *s = n->t_op == O_ID ? n->t_sym : nullptr;
  if (s == nullptr || s->s_reg != 0 || s->s_storage < 1 || s->s_storage > 3) return 0;
  const Symbol *owner = s->s_owner != nullptr ? s->s_owner : gLex.curFunc;
  return owner != nullptr && (owner->s_track & ST_REENTRANT) != 0;
}

static void registerText(Node *n, uint32_t m, const Escape &e, int shortForm) {
  uint32_t r = 0;
  if (e.letter == 'X') r = n->t_alloc[m];
  else if (e.letter == 'Y') r = n->t_alloc2[m];
  else if (e.sel == 'N' && e.letter == 'G' && (n->t_op == O_REG || n->t_op == O_ID)) {
    if (n->t_op == O_REG) r = (uint32_t)n->t_val;
    else if (n->t_sym != nullptr && n->t_sym->s_reg != 0) r = n->t_sym->s_reg;
    else {
      alert_msg(703);
      return;
    }
  } else r = n->t_ret[m];
  const ExpandHooks *h = gExpand.hooks;
  if (r == 0 && e.letter == 'G' && stackBased(n) && h != nullptr && h->framePtrReg != nullptr) r = h->framePtrReg();
  int operand = e.letter == 'X' || e.letter == 'Y';
  if (gReg.model != nullptr && r >= gReg.model->tempreg) {
    if (operand && h != nullptr && h->stackOperand != nullptr) h->stackOperand(n, r);
    else cgen_emitAutoOffset(r);
    putf("%+d", (int)partBytes(n));
    /* The digit names a byte, as it names a byte component of a scratch
    ** register; a byte has no components, so later digits add nothing. */
    if (e.pathLen > 0 && e.path[0] != '0' && e.path[0] != '9') putf("+%u", (uint32_t)(e.path[0] - '0'));
  } else if (r != 0) {
    uint32_t i = 0;
    for (; i < e.pathLen && e.path[i] != '9'; i++) {
      uint32_t d = (uint32_t)(e.path[i] - '0');
      if (r < gReg.model->maxreg && gReg.comp[r] != nullptr && d < reg_ncomp(r)) r = gReg.comp[r][d];
    }
    if (e.pathLen == 0 && gExpand.partCount >= 2) {
      uint32_t count = gExpand.partCount, off = gExpand.partOffset;
      while (count > 1 && reg_ncomp(r) > 0) {
        uint32_t nc = reg_ncomp(r);
        uint32_t per = count / nc ? count / nc : 1;
        uint32_t idx = off / per;
        if (idx >= nc) idx = nc - 1;
        r = gReg.comp[r][idx];
        off %= per;
        count = per;
      }
    }
    if (operand && h != nullptr && h->regOperand != nullptr) h->regOperand(n, r, shortForm);
    else if (shortForm && h != nullptr && h->regShort != nullptr) putText(h->regShort(r));
    else putText(regText(r));
    notePrinted(r);
  }
  clearParts();
}

/* The value of a constant at the escape's byte offset. */
static void constValue(Node *n, const Escape &e) {
  uint32_t size = nodeSize(n);
  int64_t byteOff = (e.hasNumber ? e.number : 0) + gExpand.partOffset;
  uint32_t partSize = 0;
  if (gExpand.partCount) {
    partSize = size / gExpand.partCount;
    /* A constant narrower than the parts named (a 2-byte offset added to
    ** a 3-byte value): its own bytes, widened by its signedness. */
    if (partSize == 0) partSize = 1;
    byteOff *= partSize;
  }
  uint64_t mask = partSize == 0 || partSize >= 8 ? ~0ull : (1ull << (8 * partSize)) - 1;
  if (n->t_op == O_FCONST && size > 4) {
    putf("(%.17e >> %d) & %ld", n->t_fval, (int)(8 * byteOff), (long)mask);
  } else {
    int64_t v;
    if (n->t_op == O_FCONST) {
      v = (int64_t)(gExpand.hooks && gExpand.hooks->floatBits ? gExpand.hooks->floatBits(size, 1, n->t_fval) : 0);
    } else {
      v = n->t_val;
      if (typeArith(n->t_type) == 1 && size > 0 && size < 8) {
        int sh = 64 - 8 * (int)size;
        v = (int64_t)((uint64_t)v << sh) >> sh;
      }
    }
    v = byteOff >= 8 ? (v < 0 ? -1 : 0) : v >> (8 * byteOff);
    if (mask != ~0ull) v = (int64_t)((uint64_t)v & mask);
    if (n->t_op == O_FCONST) putf("0x%lx", (unsigned long)v);
    else if (v < 1) putDec((long)v);
    else putf("0%lXh", (unsigned long)v);
  }
  if (n->t_op != O_CALL) clearParts();
}

/* The name S writes for a register. */
static const char *regNameOf(uint32_t reg) {
  const ExpandHooks *h = gExpand.hooks;
  const char *t = h != nullptr && h->regName != nullptr ? h->regName(reg) : regText(reg);
  return t != nullptr ? t : "";
}

static void symbolText(Node *n, const Escape &e) {
  switch (n->t_op) {
  case O_REG:
    putText(regNameOf((uint32_t)n->t_val));
    notePrinted((uint32_t)n->t_val);
    return;
  case O_CONST: putDec((long)n->t_val); return;
  case O_FCONST:
    if (e.hasNumber && e.number == 1) putf("e%u", (unsigned)cgen_nodeLabel(n));
    else putf("%#.17g", n->t_fval);
    return;
  case O_ASM: case O_LITERAL: putText(n->t_text != nullptr ? n->t_text : n->t_asm); return;
  default: break;
  }
  if (n->t_op == O_CALL || n->t_op == O_CALLZAP) {
    /* The callee's call name.  A call through a pointer names the function
    ** it was built for: every function the pointer reaches shares that
    ** one's parameter block, which holds the value they return. */
    if (n->t_left != nullptr && n->t_left->t_op == O_ID && n->t_left->t_sym != nullptr)
      putText(symCallName(n->t_left->t_sym));
    else if (n->t_left != nullptr && n->t_left->t_op == O_STAR && n->t_funptr != nullptr && symIsFunction(n->t_funptr) &&
             !(n->t_funptr->s_flags & SF_FAKE))
      putText(symCallName(n->t_funptr));
    return;
  }
  Symbol *s = n->t_sym;
  /* A string literal's address names its STR_n label. */
  if (n->t_op == O_STRREF && n->t_left != nullptr && n->t_left->t_op == O_CONST)
    s = stringLabelSym((uint32_t)n->t_left->t_val);
  if (s == nullptr) return;
  Symbol *owner = s->s_owner != nullptr ? s->s_owner : gLex.curFunc;
  if (n->t_op == O_ID && s->s_reg != 0) {
    putText(regNameOf(s->s_reg));
    notePrinted(s->s_reg);
  } else if (n->t_op == O_ID && (s->s_flags & ABSADDR) && !typeIs(s->s_type, T_FTN)) {
    putUDec((unsigned long)s->s_addr);
  } else if (n->t_op == O_ID && (s->s_flags & SF_FRAMEBLOCK) && s->s_storage == PARVAR && s->s_owner != nullptr &&
             !(s->s_owner->s_track & ST_REENTRANT)) {
    /* A function's argument block: "?" and the function's call name. */
    putf("?%s", symCallName(s->s_owner));
  } else if (n->t_op == O_ID && s->s_storage >= 1 && s->s_storage <= 3 && owner != nullptr &&
             (owner->s_track & ST_REENTRANT)) {
    /* A stack-based variable has no name to print: its rows address it
    ** through the frame. */
    if (!gOut.suppress) alert_msg(707);
    return;
  } else putText(s->s_basename);
  if (e.step == 0 && !e.compare && !e.flag) {
    int64_t off = (e.hasNumber ? e.number : 0) + partBytes(n) ;
    if (off > 0) putf("+%d", (int)off);
    else if (off < 0) putDec((int)off);
    /* The part is spent on this byte offset, as a register escape spends
    ** it on its register: the next operand of the line starts unsplit. */
    clearParts();
  }
}

/* C: a bit-field's bit offset; an automatic's or parameter's frame-relative
** address "(f)+o" with the part offset, checked against the reach of an
** indexed access; any other node is a one-bit mask constant, whose byte
** becomes the part addressed. */
static void frameOrMask(Node *n) {
  const ExpandHooks *h = gExpand.hooks;
  Symbol *s = n->t_op == O_ID ? n->t_sym : nullptr;
  if (n->t_op == O_BITFIELD) {
    if (n->t_member != nullptr) putDec((int)n->t_member->s_bitoffset);
  } else if (s != nullptr && (s->s_storage == AUTOVAR || s->s_storage == PARVAR) && s->s_reg == 0) {
    int32_t f = h != nullptr && h->frameOffset != nullptr ? h->frameOffset(n) : 0;
    int64_t part = partBytes(n);
    putf("(%d)+%ld", (int)f, (long)s->s_offset);
    if (part != 0) putf("%+d", (int)part);
    if (h != nullptr && h->checkStack != nullptr) h->checkStack((int64_t)f + s->s_offset + part, 0);
  } else {
    uint32_t byte = h != nullptr && h->maskByte != nullptr ? h->maskByte(n) : 0;
    gExpand.partOffset = (uint16_t)(gExpand.partOffset + byte);
    if (gExpand.partCount == 0) gExpand.partCount = (uint16_t)nodeSize(n);
  }
}

/* I<, I> and IN: how far the pushes reach into the current function's
** frame.  below: 1 for I< (less the bytes pushed so far), 0 for I>, -1
** for IN (plus the bytes pushed, without the frame base). */
static void pushReach(int below) {
  Symbol *f = gLex.curFunc;
  if (gOut.suppress || f == nullptr) return;
  int32_t frame = (int32_t)(f->s_autosize + f->s_tempsize);
  putAutoPrefix();
  if (below < 0) putDec((int)(frame + gExpand.pushOffset));
  else putDec((int)(frame + mach_frameBase(f) - (below ? gExpand.pushOffset : 0)));
}

/* The repeat count of a V or B step escape at `at`, or a new entry. */
static int64_t *repeatSlot(const char *at, int *fresh) {
  for (uint32_t i = 0; i < gExpand.nrepeats; i++)
    if (gExpand.repeats[i].at == at) {
      *fresh = 0;
      return &gExpand.repeats[i].count;
    }
  if (gExpand.nrepeats == CG_MAXREPEATS) return nullptr;
  *fresh = 1;
  gExpand.repeats[gExpand.nrepeats].at = at;
  return &gExpand.repeats[gExpand.nrepeats++].count;
}
static void repeatDone(const char *at) {
  for (uint32_t i = 0; i < gExpand.nrepeats; i++)
    if (gExpand.repeats[i].at == at) gExpand.repeats[i] = gExpand.repeats[--gExpand.nrepeats];
}

/* Parses the modifier, the part count and the selector after a letter. */
/* The decimal number at p (a digit), as strtoll reads it: too large a
** number gives INT64_MAX; *pp moves past the digits. */
static int64_t escapeDigits(const char **pp) {
  const char *p = *pp;
  uint64_t v = 0;
  int over = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    uint64_t d = (uint64_t)(*p - '0');
    if (over || v > ((uint64_t)INT64_MAX - d) / 10) over = 1;
    else v = v * 10 + d;
  }
  *pp = p;
  return over ? INT64_MAX : (int64_t)v;
}

static const char *parseEscape(const char *p, Escape *e) {
  if (*p == '+' || *p == '-') {
    char sign = *p++;
    if (*p >= '0' && *p <= '9') {
      e->hasNumber = 1;
      e->number = escapeDigits(&p);
      if (sign == '-') e->number = -e->number;
    } else {
      e->step = sign;
      while (*p == sign) p++;
    }
  } else if (*p == '<' || *p == '>') {
    char c = *p;
    e->hasNumber = 1;
    e->angle = c;
    while (*p == c) e->number++, p++;
  } else if (*p == '!') {
    e->flag = 1;
    p++;
    if (*p >= '0' && *p <= '9') e->hasNumber = 1, e->number = escapeDigits(&p);
  } else if (*p == '=') {
    e->compare = 1;
    e->hasNumber = 1;
    e->number = strtoll(p + 1, (char **)&p, 10);
  } else if (*p >= '0' && *p <= '9') {
    e->hasNumber = 1;
    e->number = escapeDigits(&p);
  }
  if (*p == '/') {
    uint32_t m = (uint32_t)strtoul(p + 1, (char **)&p, 10);
    uint32_t prev = gExpand.partCount ? gExpand.partCount : 1;
    gExpand.partCount = (uint16_t)(m * prev);
    e->number *= prev;
  }
  if (*p == 'N' || *p == 'L' || *p == 'R' || *p == 'S') e->sel = *p++;
  return p;
}

static const char *lineBegin(const char *lineStart) { return *lineStart == '\b' ? lineStart + 1 : lineStart; }

/* One escape at p (its letter); returns where expansion goes on.  *done
** is set when a repeat has expanded the rest of the template itself. */
static const char *doEscape(const char *p, Node *node, uint32_t match, const char *lineStart, int *done) {
  const char *at = p;
  Escape e{};
  e.letter = *p++;
  int shortForm = 0;
  if (e.letter == '~') {
    if (*p == '~') {
      asmPutc('~');
      return p + 1;
    }
    if (node->t_op == O_STAR && gExpand.partCount) {
      gExpand.partOffset = (uint16_t)(gExpand.partOffset * (nodeSize(node) / gExpand.partCount));
      gExpand.partCount = 0;
    }
    if (*p == 'G' || *p == 'X' || *p == 'Y') {
      shortForm = 1;
      e.letter = *p++;
    } else if (*p == 'N') {
      operandText(node, match, 0, 0);
      return p + 1;
    } else {
      /* ~k/mL, ~9L: a part of an operand's text. */
      p = parseEscape(p, &e);
      uint32_t m;
      Node *n = selectNode(node, match, e.sel ? e.sel : 'N', &m);
      if (n == nullptr) return p;
      if (e.hasNumber && e.number == 9 && !e.flag) {
        uint16_t off = gExpand.partOffset, cnt = gExpand.partCount;
        clearParts();
        const PatternRow *row = rowOf(n, m);
        gExpand.resultDepth++;
        if (row != nullptr && row->pr_ntexts > 0) expandText(row->pr_texts[0], n, m, row->pr_texts[0], 1);
        gExpand.resultDepth--;
        gExpand.partOffset = off;
        gExpand.partCount = cnt;
      } else {
        operandText(n, m, (uint32_t)e.number, e.flag);
      }
      return p;
    }
  }
  switch (e.letter) {
  case 'G': case 'X': case 'Y': case 'J': {
    const char *path = p;
    while (*p >= '0' && *p <= '9') p++;
    e.path = path;
    e.pathLen = (uint32_t)(p - path);
    if (*p == 'N' || *p == 'L' || *p == 'R') e.sel = *p++;
    if (e.letter == 'J') {
      Node *n = node;
      uint32_t m = match;
      for (uint32_t i = 0; i < e.pathLen && n != nullptr; i++) n = selectNode(n, m, path[i] == '0' ? 'L' : 'R', &m);
      if (n != nullptr) operandText(n, m, 0, 0);
      return p;
    }
    uint32_t m;
    Node *n = selectNode(node, match, e.sel ? e.sel : 'N', &m);
    if (n != nullptr) registerText(n, m, e, shortForm);
    return p;
  }
  case 'L': case 'R': {
    uint32_t m;
    Node *n = selectNode(node, match, e.letter, &m);
    if (n != nullptr) operandText(n, m, 0, 0);
    return p;
  }
  case 'U': return p;
  case 'D':
    if (*p == 'D') {
      clearParts();
      return p + 1;
    }
    putDec((int)partBytes(node));
    clearParts();
    return p;
  case 'H': {
    if (*p == 'H') return p + 1;
    p = parseEscape(p, &e);
    break;
  }
  default: p = parseEscape(p, &e); break;
  }
  uint32_t m;
  Node *n = selectNode(node, match, e.sel == 'S' || e.sel == 0 ? 'N' : e.sel, &m);
  if (n == nullptr) return p;
  switch (e.letter) {
  case 'A': {
    uint32_t a = typeArith(n->t_type);
    putText(a == 3 ? "f" : a == 1 && !typeIs(n->t_type, T_PTR) ? "a" : "l");
    break;
  }
  case 'B':
    if (e.step == 0) {
      putUDec((unsigned long)nodePtrTargetSize(n));
      break;
    }
    [[fallthrough]];  /* a repeat */
  case 'V':
    if (e.step != 0 && n->t_op != O_CALL) {
      int fresh;
      int64_t *count = repeatSlot(at, &fresh);
      if (count == nullptr) break;
      if (fresh) {
        int64_t base = n->t_op == O_BITFIELD && n->t_member ? n->t_member->s_bitoffset : n->t_val;
        *count = base + gExpand.partOffset;
      }
      *count += e.step == '-' ? -1 : 1;
      if (*count != 0) {
        endOutputLine();
        const char *start = lineBegin(lineStart);
        if (start == lineStart) asmPutc('\t');
        *done = 1;
        return expandText(start, node, match, lineStart, 0);
      }
      repeatDone(at);
      break;
    }
    if (e.step != 0) {
      gExpand.pushOffset = (int16_t)(gExpand.pushOffset + (e.step == '+' ? n->t_val : -n->t_val));
      break;
    }
    constValue(n, e);
    break;
  case 'C': frameOrMask(n); break;
  case 'E': {
    uint32_t off = gExpand.hooks && gExpand.hooks->special
                       ? gExpand.hooks->special((uint32_t)e.number, n, m, gExpand.partOffset)
                       : gExpand.partOffset;
    gExpand.partOffset = (uint16_t)off;
    if (off == 0) gExpand.partCount = 0;
    break;
  }
  case 'H': {
    uint32_t idx = (uint32_t)(e.number + gExpand.partOffset);
    uint32_t cnt = gExpand.partCount ? gExpand.partCount : 1;
    const ExpandHooks *h = gExpand.hooks;
    if (!gExpand.partCount) putText("(");
    else if (h != nullptr && h->byteSelector != nullptr) putText(h->byteSelector(n, idx, cnt));
    clearParts();
    break;
  }
  case 'I':
    if (e.sel != 'N') {
      alert_msg(705, e.sel ? e.sel : '?');
      break;
    }
    if (e.step) gExpand.pushOffset = (int16_t)(gExpand.pushOffset + (e.step == '+' ? 1 : -1) * (int)nodeSize(n));
    else if (e.angle) pushReach(e.angle == '<');
    else if (e.hasNumber) gExpand.pushOffset = (int16_t)(gExpand.pushOffset + e.number);
    else pushReach(-1);
    if (gExpand.pushOffset > gExpand.pushMax) gExpand.pushMax = gExpand.pushOffset;
    break;
  case 'K': case 'M': break;
  case 'N': {
    uint64_t l = cgen_nodeLabel(n);
    if (gExpand.copyNumber >= 2) putf("%lu_%u", (unsigned long)l, gExpand.copyNumber);
    else putUDec((unsigned long)l);
    break;
  }
  case 'O': putText(cgen_opWord(n->t_op)); break;
  case 'P': case 'W': {
    uint32_t size = e.letter == 'P' ? nodePtrTargetSize(n) : nodeSize(n);
    if (gExpand.hooks && gExpand.hooks->typeCode) putText(gExpand.hooks->typeCode(size, n));
    break;
  }
  case 'Q': {
    const char *t = gExpand.hooks && gExpand.hooks->opText ? gExpand.hooks->opText(n->t_op, n, (uint32_t)e.number) : nullptr;
    putText(t != nullptr ? t : cgen_opWord(n->t_op));
    break;
  }
  case 'S': symbolText(n, e); break;
  case 'T':
    if (n->t_op == O_BITFIELD && n->t_member != nullptr) putDec((int)n->t_member->s_bitwidth);
    else if (n->t_op == O_CONST) {
      uint32_t size = nodeSize(n);
      uint64_t v = (uint64_t)n->t_val;
      if (size > 0 && size < 8) v &= (1ull << (8 * size)) - 1;
      if (__builtin_popcountll(v) != 1 && size > 0 && size < 8) v = ~v & ((1ull << (8 * size)) - 1);
      if (v != 0) putDec(__builtin_ctzll(v));
    }
    break;
  case 'Z':
    if (e.compare) {
      if (e.number < 0) clearParts();
      else if (gExpand.partOffset != e.number) {
        while (*p != 0 && *p != '\n') p++;
        if (*p == '\n') {
          p++;
          if (*p == '\b') p++;
          else if (*p != 0) asmPutc('\t');
        }
      }
    } else if (e.step == '+') {
      /* Z+: the rest of the line is kept for a later Z-, not printed. */
      const char *end = p;
      while (*end != 0 && *end != '\n' && *end != ';') end++;
      size_t len = (size_t)(end - p);
      ZASSERT(len <= CG_SAVEDLINE);
      if (len > CG_SAVEDLINE) len = CG_SAVEDLINE;
      memcpy(gExpand.saved.text, p, len);
      gExpand.saved.text[len] = 0;
      gExpand.saved.node = n;
      gExpand.saved.match = m;
      /* Alone on a template line, the line prints nothing at all. */
      if (gExpand.resultDepth == 0 && at == lineBegin(lineStart)) gExpand.savedOnly = *lineStart == '\b' ? 2 : 1;
      p = end;
    } else if (e.step == '-') {
      /* Z-: the saved line replayed; Z-! without the part offset and count. */
      int bare = *p == '!';
      if (bare && (*++p == 'N' || *p == 'L' || *p == 'R' || *p == 'S')) p++;
      if (gExpand.saved.node != nullptr) {
        uint16_t off = gExpand.partOffset, cnt = gExpand.partCount;
        if (bare) clearParts();
        char line[CG_SAVEDLINE + 1];
        memcpy(line, gExpand.saved.text, sizeof line);
        expandText(line, gExpand.saved.node, gExpand.saved.match, line, 0);
        if (bare) gExpand.partOffset = off, gExpand.partCount = cnt;
      }
    } else if (e.step == 0) {
      putUDec((unsigned long)(e.sel == 'S' ? typeSize(n->t_type) : nodeSize(n)));
    }
    break;
  default: break;
  }
  return p;
}

/* Expands from p to the end of the text (or a ';'), for the node and
** match; lineStart is where the current template line began. */
static const char *expandText(const char *p, Node *node, uint32_t match, const char *lineStart, int inResult) {
  (void)inResult;
  for (;;) {
    unsigned char c = (unsigned char)*p;
    if (c == 0) return p;
    if (c > 126) {
      asmPutc(c);
      p++;
      continue;
    }
    switch (c) {
    case '\n': case '\r':
      if (gExpand.savedOnly != 0) {
        /* The line held only a Z+: no line end, and its tab (if any)
        ** serves the next line. */
        int hadTab = gExpand.savedOnly == 1;
        gExpand.savedOnly = 0;
        p++;
        lineStart = p;
        if (*p == '\b' || *p == 0) {
          if (hadTab) out_dropTab();
          if (*p == 0) gExpand.savedOnly = 2;
          else p++;
        } else if (!hadTab) asmPutc('\t');
        continue;
      }
      if (c == '\n') endOutputLine();
      else {
        if (gExpand.comment != nullptr) putf("\t;%s", gExpand.comment), gExpand.comment = nullptr;
        asmPutc('\r');
        gExpand.tabDone = 0;
      }
      p++;
      /* A carriage return breaks the output line only: a repeat escape
      ** after it repeats the template line from its last newline. */
      if (c == '\n') lineStart = p;
      if (*p == '\b') p++;
      else if (*p != 0) asmPutc('\t');
      continue;
    case ' ':
      asmPutc(gExpand.tabDone ? ' ' : '\t');
      gExpand.tabDone = 1;
      p++;
      continue;
    case ';':
      if (p[1] == ';') asmPutc(';');
      return p + 1;
    case '`':
      asmPutc(';');
      p++;
      continue;
    default: break;
    }
    if (c == '~' || (c >= 'A' && c <= 'Z' && c != 'F')) {
      int done = 0;
      p = doEscape(p, node, match, lineStart, &done);
      if (done) return p;
      continue;
    }
    asmPutc(c);
    p++;
  }
}

void cgen_expand(const char *text, Node *node, uint32_t match) {
  const char *p = text;
  gExpand.savedOnly = 0;
  if (*p == '\b') p++;
  expandText(p, node, match, text, 0);
}

/* ---- Emission of a matched tree ---- */

/* Every row's template starts with no part selected and no repeat running. */
static void emitRowTemplate(const char *text, Node *node, uint32_t match) {
  clearParts();
  gExpand.nrepeats = 0;
  if (*text != '\b') asmPutc('\t');
  gExpand.savedOnly = 0;
  cgen_expand(text, node, match);
  if (gExpand.savedOnly != 0) {
    /* The last line held only a Z+: it prints nothing. */
    if (gExpand.savedOnly == 1) out_dropTab();
    gExpand.savedOnly = 0;
    gExpand.tabDone = 0;
    return;
  }
  endOutputLine();
}

void emitRowAfterTexts(Node *node) {
  if (node == nullptr) return;
  clearParts();
  for (uint32_t i = node->t_nmatch; i-- > 0;) {
    const PatternRow *row = rowOf(node, i);
    if (row != nullptr && row->pr_after != nullptr && row->pr_after[0] != 0) emitRowTemplate(row->pr_after, node, i);
  }
}

/* The bank tracker's state words, saved and restored around operands. */
struct BankWords {
  uint64_t known, values;
};
static BankWords bankNow(void) { return BankWords{gOptFunc.bankKnown, gOptFunc.bankValues}; }
static void bankTake(BankWords b) {
  gOptFunc.bankKnown = b.known;
  gOptFunc.bankValues = b.values;
}
/* The state becomes the meet of itself and another. */
static void bankMeet(BankWords other) {
  BankWords cur = bankNow();
  bankState_merge(cur.known, cur.values, other.known, other.values, &gOptFunc.bankKnown, &gOptFunc.bankValues);
}

static void badPush(void) {
  if (gExpand.hooks != nullptr && gExpand.hooks->badPush != nullptr) gExpand.hooks->badPush();
}
static void badPop(void) {
  if (gExpand.hooks != nullptr && gExpand.hooks->badPop != nullptr) gExpand.hooks->badPop();
}

/* The two operands of a binary node in their order.  The arms of && and
** || (left first) and of ':' (right first) are alternatives: the state
** after both is the meet of the states after each, and the arm of ':'
** emitted second starts from the state (and, for a TEMPREG result, the
** temporary offset) before the first, so both arms share one temporary. */
static void emitOperands(Node *tree) {
  int leftFirst = (tree->t_flag & MATCH_LEFTFIRST) != 0;
  Node *first = leftFirst ? tree->t_left : tree->t_right;
  Node *second = leftFirst ? tree->t_right : tree->t_left;
  int colon = tree->t_op == O_COLON;
  int alternatives = colon || (leftFirst && (tree->t_op == O_ANDAND || tree->t_op == O_OROR));
  int shareTemp = colon && gReg.model != nullptr && tree->t_alloc[0] == gReg.model->tempreg;
  BankWords before = bankNow();
  uint16_t tempBefore = gReg.tempOffset;
  emitMatchedTree(first);
  if (first != nullptr && (first->t_flag & MATCH_PUSHREG)) badPush();
  BankWords afterFirst = bankNow();
  uint16_t tempFirst = gReg.tempOffset;
  if (colon) bankTake(before);
  if (shareTemp) gReg.tempOffset = tempBefore;
  emitMatchedTree(second);
  if (first != nullptr && (first->t_flag & MATCH_PUSHREG)) badPop();
  if (alternatives) bankMeet(afterFirst);
  if (shareTemp && tempFirst > gReg.tempOffset) gReg.tempOffset = tempFirst;
}

/* 1088 once per pointer: a call through a function pointer whose called
** function is the address-0 placeholder, that is, the pointer is never
** given a valid function. */
static void checkNullFunctionCall(Node *call) {
  Node *callee = call->t_left;
  Symbol *f = call->t_funptr;
  if (gOut.suppress || callee == nullptr || callee->t_op != O_STAR || f == nullptr) return;
  if ((f->s_flags & (ABSADDR | SF_FAKE)) != (ABSADDR | SF_FAKE) || f->s_addr != 0) return;
  PointNode *pn = callee->t_left != nullptr ? callee->t_left->t_point : nullptr;
  Symbol *ptr = pn != nullptr ? pn->p_sym : nullptr;
  if (ptr == nullptr || (ptr->s_flags & 0x10)) return;
  if (gExpand.warnedPtrs == nullptr) gExpand.warnedPtrs = hash_new(16, nullptr, nullptr);
  if (hash_lookup(gExpand.warnedPtrs, ptr) != nullptr) return;
  hash_insert(gExpand.warnedPtrs, ptr, ptr);
  alert_msg(1088, ptr->s_basename != nullptr ? ptr->s_basename : "");
}

/* A temporary the matcher chose becomes one of the statement's area, and a
** result held in a temporary is settled from the row's rule again. */
static void settleTemporaries(Node *tree, uint32_t i) {
  if (gReg.model == nullptr) return;
  if (tree->t_alloc[i] < gReg.model->tempreg && tree->t_ret[i] < gReg.model->tempreg) return;
  if (gExpand.nsettled == gExpand.capSettled) {
    gExpand.capSettled = gExpand.capSettled ? 2 * gExpand.capSettled : 16;
    gExpand.settled = (ExpandState::Settled *)realloc(gExpand.settled, gExpand.capSettled * sizeof *gExpand.settled);
    if (gExpand.settled == nullptr) alert_fatal(296);
  }
  gExpand.settled[gExpand.nsettled++] = ExpandState::Settled{tree, i, tree->t_alloc[i], tree->t_ret[i]};
  if (tree->t_alloc[i] >= gReg.model->tempreg) tree->t_alloc[i] = regTempAlloc(tree, tree->t_alloc[i]);
  if (tree->t_ret[i] >= gReg.model->tempreg) {
    uint32_t n = tree->t_nmatch;
    tree->t_nmatch = i + 1;
    tree->t_ret[i] = applyRowRegRule(tree);
    tree->t_nmatch = n;
  }
}

void cgen_unsettleTemporaries(void) {
  for (uint32_t k = gExpand.nsettled; k-- > 0;) {
    ExpandState::Settled &s = gExpand.settled[k];
    s.node->t_alloc[s.match] = s.alloc;
    s.node->t_ret[s.match] = s.ret;
  }
  gExpand.nsettled = 0;
}

void emitMatchedTree(Node *tree) {
  if (tree == nullptr) return;
  if (tree->t_op == O_CALL) tree->t_val = gExpand.pushOffset;
  uint64_t arity = op_arity(tree->t_op);
  int leftFirst = (tree->t_flag & MATCH_LEFTFIRST) != 0;
  if (arity == BINARY) {
    emitOperands(tree);
  } else if (arity == UNARY) {
    if (tree->t_op == O_CALLARGS && tree->t_seq != nullptr) {
      uint32_t n = vec_size(tree->t_seq);
      for (uint32_t i = 0; i < n; i++) {
        Node *e = (Node *)vec_elementAt(tree->t_seq, i);
        emitMatchedTree(e);
        if (e != nullptr && (e->t_flag & MATCH_PUSHREG)) badPush();
      }
      for (uint32_t i = n; i-- > 0;) {
        Node *e = (Node *)vec_elementAt(tree->t_seq, i);
        if (e != nullptr && (e->t_flag & MATCH_PUSHREG)) badPop();
      }
    }
    emitMatchedTree(tree->t_left);
  }
  clearParts();
  if (tree->t_op == O_ASM) {
    putText(tree->t_asm != nullptr ? tree->t_asm : tree->t_text);
    return;
  }
  if (tree->t_op == O_CALL) {
    tree->t_val -= gExpand.pushOffset;
    checkNullFunctionCall(tree);
  }
  for (uint32_t i = 0; i < tree->t_nmatch; i++) {
    settleTemporaries(tree, i);
    const PatternRow *row = rowOf(tree, i);
    if (row == nullptr || row->pr_code == nullptr || row->pr_code[0] == 0) continue;
    if (row->pr_rules & RULE_NOTABLE) alert_msgOnce(1395);
    if (i == 0) bankState_noteCall(tree);
    if (strncmp(row->pr_code, "#error", 6) == 0) {
      if (!gOut.suppress) alert_fatal(1137, row->pr_code);
    } else {
      emitRowTemplate(row->pr_code, tree, i);
    }
    if (i == 0) bankState_afterCall(tree);
  }
  if (arity == BINARY) {
    emitRowAfterTexts(leftFirst ? tree->t_right : tree->t_left);
    emitRowAfterTexts(leftFirst ? tree->t_left : tree->t_right);
  } else if (arity == UNARY) {
    emitRowAfterTexts(tree->t_left);
  }
}
