// emasm: the NYX18 program as assembly text (see emasm.h).
#include "emasm.h"

#include <cctype>
#include <cstring>

#include "alert.h"
#include "emlist.h"
#include "asmtext.h"
#include "astarget.h"
#include "keywords.h"
#include "lexutil.h"
#include "list.h"
#include "objout.h"
#include "parser.h"
#include "set.h"
#include "sfr.h"
#include "stringcache.h"
#include "sym.h"
#include "util.h"
#include "vector.h"

AsmText18State gAsmText18;

void asmtext_reset(void) { gAsmText18 = AsmText18State{}; }

namespace {

void putNumber(int64_t n) { asmtext_putNumber(n, gAsmText18.hexConstants); }

/* An operand of an operator: bare when a constant, a symbol or "$"; a
** symbol or "$" with an offset is put in parentheses too, so that the text
** reads back as the same tree ("low (x+1)", not "low x+1"). */
void putOperandOf(const AsmValue *v) {
  // The offset test matters for symbols and "$" only; a constant is a single number and needs no
  // parentheses.
  uint32_t k = v->v_rtype;
  if (k == AV_CONST || ((k == AV_SYMBOL || k == AV_LOCATION) && v->v_offs == 0)) {
    asm_write_expr(v);
    return;
  }
  asmout_putc('(');
  asm_write_expr(v);
  asmout_putc(')');
}


/* An operand slot: kinds 1 to 4 are values, 2 a register address written by
** name when the core register table knows it; another kind is 809. */
void putOperand(const OpOperand *o) {
  if (o->kind == OK_NONE) return;
  // Kinds are compared by order, so a new kind placed after OK_BIT is reported here until it gets
  // a case of its own.
  if (o->kind > OK_BIT) {
    alert_msg(809, (int)o->kind);
    return;
  }
  if (o->kind == OK_FILE && o->value.v_rtype == AV_CONST) {
    // The range is tested before the cast: cutting 0x100000020 to 32 bits would look up the
    // register at 0x20.
    const char *name = o->value.v_offs >= 0 && o->value.v_offs <= 0xFFFFFFFF
                           ? sfr_nameAt((uint32_t)o->value.v_offs)
                           : nullptr;
    if (name != nullptr) {
      asmout_puts(name);
      return;
    }
    putNumber(o->value.v_offs);
    return;
  }
  asm_write_expr(&o->value);
}

void putAccess(const OpNode *op) {
  // The indexed form has its brackets from putFile and takes no access suffix.
  if (op->op_flags & OP18_INDEXED) return;
  // A token other than TK_KW_B is written as ",c", so the access choice must be settled before the
  // text is made.
  asmout_puts(op->op_access == TK_KW_B ? ",b" : ",c");
}

/* The file operand, "[k]" in the indexed-literal form. */
void putFile(const OpNode *op) {
  if (op->op_flags & OP18_INDEXED) {
    asmout_putc('[');
    putOperand(&op->op_1);
    asmout_putc(']');
    return;
  }
  putOperand(&op->op_1);
}

/* The mnemonic of a node from the keyword table (operand bits in the opcode
** masked off by the reverse lookup); "" when no row has it. */
const char *mnemonicOf(const OpNode *op) {
  // The lookup works on a copy, because clearing the bit in the node itself would lose the ",f"
  // that writeStatement adds for it.
  OpNode probe = *op;
  if (op->op_type == TK_CALL) probe.op_subop &= (uint16_t)~0x0100u;  // the fast bit
  const KeywordEntry *e = ops_find(&probe);
  return e != nullptr ? e->kw_name : "";
}

void putMnemonic(const char *m, int operands) {
  asmout_putc('\t');
  asmout_puts(m);
  // The second tab is left out for a mnemonic without operands, so that no blank trails at the end
  // of the line.
  if (operands) asmout_putc('\t');
}

void putCommentLine(const char *line) {
  asmout_puts(line);
  size_t n = strlen(line);
  // The length is tested first because an empty line has no last character to look at; it comes
  // out as a bare newline.
  if (n == 0 || line[n - 1] != '\n') asmout_putc('\n');
}

/* Sends a finished text: onto the output, or line by line to the listing. */
void send(const char *text, uint32_t len) {
  if (len == 0) return;
  if (gAsmText18.mode != EMASM_LISTING) {
    // With no output file set, the text is dropped.
    if (gAsmText18.out != nullptr) fwrite(text, 1, len, gAsmText18.out);
    return;
  }
  if (gAsmText18.listLine == nullptr) return;
  const char *end = text + len;
  while (text < end) {
    const char *nl = (const char *)memchr(text, '\n', (size_t)(end - text));
    // Each piece keeps its newline, and a last piece without one is still delivered: "a\nb" gives
    // "a\n" and then "b".
    const char *stop = nl != nullptr ? nl + 1 : end;
    // The callback gets a string from the cache rather than a pointer into the line buffer, which
    // is cleared and reused for the next node.
    gAsmText18.listLine(stringcache_prefix(text, (uint32_t)(stop - text)));
    text = stop;
  }
}

void sendBuffer(void) { send(gObj.line != nullptr ? gObj.line : "", gObj.lineLen); }

/* The next real node, or null at the tail. */
const OpNode *nextNode(const OpNode *op) { return op_nextReal(op); }

/* The text of one instruction or directive node after its labels. */
void writeStatement(OpNode *op) {
  // The cases write no newline; emasm adds it after the trailing comment. Classes are grouped by
  // operand layout, so a new class belongs with those that share its operands and suffixes.
  switch (op->op_type) {
  case TK_SUBWF: case TK_MOVF: case TK_SWAPF: case TK_ROTATE: case TK_DECSKIP: case TK_LOGICWF: case TK_INCDEC:
  case TK_ADDWF:
    putMnemonic(mnemonicOf(op), 1);
    putFile(op);
    // A destination other than TK_KW_W is written as ",f".
    asmout_puts(op->op_dest == TK_KW_W ? ",w" : ",f");
    putAccess(op);
    break;
  case TK_MULWF: case TK_CMPSKIP: case TK_MOVWF: case TK_FAOP:
    putMnemonic(mnemonicOf(op), 1);
    putFile(op);
    putAccess(op);
    break;
  case TK_BITOP: case TK_BITSKIP:
    putMnemonic(mnemonicOf(op), 1);
    putFile(op);
    asmout_putc(',');
    putOperand(&op->op_2);
    putAccess(op);
    break;
  case TK_MOVFF: case TK_MOVFFL:
    putMnemonic(mnemonicOf(op), 1);
    putOperand(&op->op_1);
    asmout_putc(',');
    putOperand(&op->op_2);
    break;
  case TK_FSROP:
    putMnemonic(mnemonicOf(op), 1);
    putOperand(&op->op_1);
    asmout_putc(',');
    putOperand(&op->op_2);
    break;
  case TK_LFSR:
    // The register number lies in bits 4 and 5 of op_subop: 0x20 gives 2. The value to load is in
    // the second operand.
    asmout_printf("\t%s\t%u,", mnemonicOf(op), (unsigned)((op->op_subop >> 4) & 3));
    putOperand(&op->op_2);
    break;
  case TK_MOVSF: case TK_MOVSFL:
    asmout_printf("\t%s\t[", mnemonicOf(op));
    putOperand(&op->op_1);
    asmout_puts("],");
    putOperand(&op->op_2);
    break;
  case TK_MOVSS:
    asmout_printf("\t%s\t[", mnemonicOf(op));
    putOperand(&op->op_1);
    asmout_puts("],[");
    putOperand(&op->op_2);
    asmout_putc(']');
    break;
  case TK_BRA: case TK_BCOND: case TK_RCALL: case TK_ULNK: case TK_PUSHL: case TK_LITOP: case TK_RETLW:
  case TK_MOVLW: case TK_BANKSEL: case TK_MOVLB: case TK_SETCNT:
    putMnemonic(mnemonicOf(op), 1);
    putOperand(&op->op_1);
    break;
  case TK_GOTO:
    asmout_puts("\tgoto\t");
    putOperand(&op->op_1);
    break;
  case TK_CALL:
    putMnemonic(mnemonicOf(op), 1);
    putOperand(&op->op_1);
    // This is the bit mnemonicOf masks off for its lookup, so it has to be written here.
    if (op->op_subop & 0x0100) asmout_puts(",f");
    break;
  case TK_RETURN:
    putMnemonic(mnemonicOf(op), 0);
    if (op->op_subop & 1) asmout_puts("\tf");
    break;
  case TK_TBL: {
    // The order of the strings is the encoding: the low two bits of op_subop pick the entry, so 1
    // gives "*+" and 3 gives "+*".
    static const char *const kModes[] = {"\t*", "\t*+", "\t*-", "\t+*"};
    putMnemonic(mnemonicOf(op), 0);
    asmout_puts(kModes[op->op_subop & 3]);
    break;
  }
  case TK_INHERENT:
    // nop encoded as 0x0000 (-no_trans) has no row of its own.
    putMnemonic(op->op_subop == 0 ? "nop" : mnemonicOf(op), 0);
    break;
  case TK_TRAP:
    asmout_puts("\ttrap");
    break;
  case TK_CALLW: case TK_PUSHPOP: case TK_TRET: case TK_DEBUGOP:
    putMnemonic(mnemonicOf(op), 0);
    break;
  case TK_DATA:
    putMnemonic(mnemonicOf(op), 1);
    for (const OpData *d = op->op_data; d != nullptr; d = d->next) {
      asm_write_expr(&d->value);
      // The comma goes between values only, so a list of one has none.
      if (d->next != nullptr) asmout_putc(',');
    }
    break;
  case TK_DS:
    putMnemonic(mnemonicOf(op), 1);
    putNumber(op->op_value);
    break;
  case TK_IF: case TK_ELSIF:
    putMnemonic(mnemonicOf(op), 1);
    putOperand(&op->op_1);
    break;
  case TK_ELSE: case TK_ENDIF:
    putMnemonic(mnemonicOf(op), 0);
    break;
  case TK_DABS:
    asmout_puts("\tdabs\t");
    break;
  case TK_MESSG:
    asmout_printf("\t%s \"%s\"", mnemonicOf(op), op->op_text != nullptr ? op->op_text : "");
    break;
  case TK_ORG:
    asmout_printf("\torg\t%lu", (unsigned long)op->op_value);
    break;
  case TK_SET:
    asmout_printf("%s\tset\t", op->op_label != nullptr ? op->op_label->s_name : "");
    if (op->op_label != nullptr) asm_write_expr(&op->op_label->s_value);
    break;
  case TK_ALIGN:
    asmout_printf("\t%s\t%ld", mnemonicOf(op), (long)op->op_value);
    break;
  // These classes write nothing on purpose. emasm then adds no newline and, in the listing,
  // discards what the node queued.
  case TK_ENDM: case TK_EQU: case TK_INCLUDE: case TK_SUBTITLE: case TK_TITLE:
    break;
  default:
    alert_msg(810, mnemonicOf(op));
    break;
  }
}

/* The label text; false when the label is left out (mode 0, never used). */
int writeLabel(const OpNode *op, int mode) {
  const AsmSymbol *s = op->op_label;
  // A count of 1 drops the label from the text output only; the listing and compare modes still
  // show it.
  if (mode == EMASM_TEXT && s != nullptr && s->s_refcount == 1) return 0;
  asmtext_putSymbolName(s);
  asmout_putc(':');
  if (mode == EMASM_LISTING) asmout_printf("\t\t;refcnt %d", s != nullptr ? (int)s->s_refcount : 0);
  if (mode != EMASM_COMPARE && s != nullptr && (s->s_flags & SF_GLOBAL)) {
    // The depth comes from the node after the label, that is from the code the label names; a
    // label at the tail of its list uses its own.
    const OpNode *n = nextNode(op);
    asmout_printf("\n\tcallstack %d", (int)(n != nullptr ? n->op_callstack : op->op_callstack));
  }
  return 1;
}

}  // namespace

void asm_write_expr(const AsmValue *v) {
  // Leaf values write their own offset and return at once. Operators, psects and defined-tests go
  // on to the shared code below, which puts the offset around the whole.
  uint32_t k = v->v_rtype;
  switch (k) {
  case AV_CONST:
    putNumber(v->v_offs);
    return;
  case AV_SYMBOL:
    asmtext_putSymbolName(v->v_base);
    if (v->v_offs != 0) {
      asmout_putc('+');
      putNumber(v->v_offs);
    }
    return;
  case AV_LOCATION:
    asmout_putc('$');
    if (v->v_offs != 0) {
      asmout_putc('+');
      putNumber(v->v_offs);
    }
    return;
  case AV_TLABF:
    asmout_printf("%luf", (unsigned long)v->v_offs);
    return;
  case AV_TLABB:
    asmout_printf("%lub", (unsigned long)v->v_offs);
    return;
  case AV_FLOAT:
    // Seventeen significant digits are enough for a double to read back as the same value.
    asmout_printf("%.17g", v->v_float);
    return;
  case AV_STRING:
    asmtext_putString(v->v_name != nullptr ? v->v_name : "");
    return;
  default:
    break;
  }
  // An operator, a psect or a defined-test: its offset, when it has one,
  // is added in parentheses around the whole.
  int offset = v->v_offs != 0;
  // A psect named data with offset 16 becomes "(data+16)", or "(data+$10)" with hexadecimal
  // constants. Without the parentheses an operator in front would apply to the name alone.
  if (offset) asmout_putc('(');
  if (asmtext_isUnary(k) && v->v_left != nullptr) {
    asmout_puts(asmtext_operator(k));
    putOperandOf(v->v_left);
  } else if (asmtext_isBinary(k) && v->v_left != nullptr && v->v_right != nullptr) {
    putOperandOf(v->v_left);
    asmout_puts(asmtext_operator(k));
    putOperandOf(v->v_right);
  } else if (k == AV_DEFINED) {
    asmout_printf("defined \"%s\" ", v->v_name != nullptr ? v->v_name : "");
  } else if ((k & 127) == AV_PSECT && v->v_base != nullptr) {
    asmout_puts(v->v_base->s_name);
  } else {
    // An operator that lacks an operand ends here too, so the statement still has a value in this
    // place.
    asmout_putc('0');
  }
  if (offset) {
    if (gAsmText18.hexConstants)
      asmout_printf("+$%lX)", (unsigned long)v->v_offs);
    else
      asmout_printf("+%ld)", (long)v->v_offs);
  }
}

const char *emasm(OpNode *op, int mode) {
  asmout_clear();
  // The names are compared as pointers, not by their characters. Together with the line test
  // below, this writes a directive only when the position changes, not at every node.
  if (mode == EMASM_TEXT && op->op_cfile != nullptr && op->op_cfile != gAsmText18.lastFile) {
    asmout_printf("\tfile\t\"%s\"\n", op->op_cfile);
    gAsmText18.lastFile = op->op_cfile;
  }
  if (mode == EMASM_TEXT && op->op_cline != 0 && op->op_cline != gAsmText18.lastLine) {
    asmout_printf("\tline\t%lu\n", (unsigned long)op->op_cline);
    gAsmText18.lastLine = op->op_cline;
  }
  // Whole-line comments made before the node come on lines of their own
  // (in the listing ahead of the node's words).
  if (mode != EMASM_COMPARE) op_forEachComment(op, putCommentLine);
  if (mode == EMASM_LISTING) {
    sendBuffer();
    asmout_clear();
  }
  // What was written before this point does not belong to the statement; the newline test and the
  // compare result both measure from here.
  uint32_t start = asmout_length();
  int written = 1;
  if (op->op_type == OPT_LABEL)
    written = writeLabel(op, mode);
  else if (op->op_type == OPT_TLABEL)
    asmout_printf("%lu:", (unsigned long)op->op_tlabel);
  else
    writeStatement(op);
  // A label that was left out takes its trailing comment with it.
  if (written && mode != EMASM_COMPARE && op->op_trailing != nullptr) asmout_printf("\t%s", op->op_trailing);
  if (asmout_length() > start) asmout_putc('\n');
  if (mode == EMASM_COMPARE) {
    const char *text = asmout_take();
    uint32_t len = asmout_length();
    if (text == nullptr || len <= start) return "";
    // The last character is the newline added above, and the - 1 drops it. It is there whenever
    // the text is longer than start, so the length cannot go below zero.
    return stringcache_prefix(text + start, len - start - 1);
  }
  if (mode == EMASM_LISTING) {
    // This must run before sendBuffer, because the words it queues belong to the line sent next.
    emobj(op, 1);
    // A node without text (EQU, ENDM ...) lists nothing: what it queued
    // does not go onto the next line.
    if (asmout_length() == 0) listing_discardLine();
  }
  sendBuffer();
  return nullptr;
}

namespace {

/* One "psect" declaration line with the psect's flags and settings. */
void putPsectLine(const AsmSymbol *p) {
  const PsectInfo *ps = &p->s_psect;
  asmout_printf("\tpsect\t%s", p->s_name);
  uint64_t f = p->s_flags;
  // Without PF_LOCAL the psect is declared global, so one of the two words is written for every
  // psect.
  asmout_puts((f & PF_LOCAL) ? ",local" : ",global");
  if (f & PF_NOTE) asmout_puts(",note");
  if (f & PF_ABS) {
    asmout_puts(",abs");
    if (f & PF_OVRLD) asmout_puts(",ovrld");
  } else if (f & PF_OVRLD) {
    asmout_puts(",ovrld");
  }
  const uint64_t common = 0x200;
  if (f & PF_BIT) {
    asmout_puts(",bit");
    if (f & common) asmout_puts(",common");
  } else if (f & common) {
    asmout_puts(",common");
  }
  if (ps->p_size) asmout_printf(",size=%lu", (unsigned long)ps->p_size);
  if (ps->p_reloc) asmout_printf(",reloc=%lu", (unsigned long)ps->p_reloc);
  if (ps->p_class != nullptr) asmout_printf(",class=%s", ps->p_class->s_name);
  if (ps->p_with != nullptr) asmout_printf(",with=%s", ps->p_with->s_name);
  if (ps->p_space) asmout_printf(",space=%u", ps->p_space);
  // A delta of 0 means none was given and is left out; sizing counts it as 1.
  if (ps->p_delta) asmout_printf(",delta=%u", ps->p_delta);
  if (ps->p_lowdata) asmout_puts(",lowdata");
  if (ps->p_noexec) asmout_puts(",noexec");
  if (ps->p_keep) asmout_puts(",keep");
  if (ps->p_inline) asmout_puts(",inline");
  if (ps->p_group) asmout_printf(",group=%u", ps->p_group);
  if (ps->p_optim & 0x100) asmout_puts(",minkvg");
  if (ps->p_optim & 0x200) asmout_puts(",codecov");
  // Bit 0 says that a list of optimizations was given; the other bits name its members.
  if (ps->p_optim & 1) {
    // keep in step with the words of optimBit (parser.cpp)
    static const struct {
      uint32_t bit;
      const char *name;
    } kOptim[] = {{0x08, "inline:"}, {0x10, "pa:"}, {0x20, "jump:"}, {0x40, "peep:"}, {0x80, "remove:"},
                  {0x200, "codecov:"}};
    asmout_puts(",optim=");
    uint32_t before = asmout_length();
    for (const auto &o : kOptim)
      if (ps->p_optim & o.bit) asmout_puts(o.name);
    // Each name brings its own colon, so the last one is cut off: 0x29 gives ",optim=inline:jump".
    // With no name written there is no colon to cut, and the length test protects the "=".
    if (asmout_length() > before) asmout_truncate(asmout_length() - 1);
  }
  asmout_putc('\n');
}

}  // namespace

void asm_write_psect(int mode) {
  gAsmText18.mode = mode;
  // Clearing the remembered position makes a second pass write its file and line directives from
  // the start again.
  gAsmText18.lastFile = nullptr;
  gAsmText18.lastLine = 0;
  asmout_clear();
  asmout_printf("\tprocessor\t%s\n", dev_name());
  if (gObj.hasFnconf)
    asmout_printf("\tfnconf\t%s,%s,%s,%d\n", gObj.fnconf[0], gObj.fnconf[1], gObj.fnconf[2], (int)gObj.fnconfNumber);
  if (gAsmText18.formLength) asmout_printf("\tpagelength %d\n", gAsmText18.formLength);
  if (gAsmText18.pageWidth) asmout_printf("\tpagewidth %d\n", gAsmText18.pageWidth);
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    const PsectList *l = (const PsectList *)vec_elementAt(gSym.psects, i);
    const AsmSymbol *p = l->pl_psect;
    // A psect without a name gets no declaration, but its nodes are still written by the second
    // loop, without a psect line ahead of them.
    if (p == nullptr || p->s_name == nullptr || p->s_name[0] == 0) continue;
    putPsectLine(p);
  }
  for (uint32_t i = 0; i < vec_size(gUtil.dabs); i++) {
    const DabsEntry *e = (const DabsEntry *)vec_elementAt(gUtil.dabs, i);
    asmout_printf("\tdabs\t%d,0x%lX,%ld", (int)e->da_space, (unsigned long)e->da_address, (long)e->da_size);
    // The pieces of a linear reservation have an empty name and end after the size; the entry of
    // size 0 carries the label.
    if (e->da_name != nullptr && e->da_name[0] != 0) asmout_printf(",%s", e->da_name);
    asmout_putc('\n');
  }
  sendBuffer();
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    const PsectList *l = (const PsectList *)vec_elementAt(gSym.psects, i);
    AsmSymbol *p = l->pl_psect;
    if (p == nullptr || list_isEmpty(l)) continue;
    // The value emitter finds its location counter through gObj.psect, so this is set before the
    // first node of the psect is written.
    gObj.psect = p;
    p->s_psect.p_curr = 0;
    if (p->s_name != nullptr && p->s_name[0] != 0) {
      asmout_clear();
      asmout_printf("\n\tpsect\t%s\n", p->s_name);
      sendBuffer();
    }
    for (OpNode *op = list_first(l); op != nullptr; op = op_nextReal(op)) {
      if (op->op_flags & OP_SKIPPED) continue;
      gLex.curFile = op->op_file != nullptr ? op->op_file : "";
      gLex.asmLine = op->op_line;
      if (mode == EMASM_LISTING) {
        // The test stands before emasm, so the comments attached to such a node stay out of the
        // listing as well.
        if (op->op_flags & OP_NOLIST) continue;  // under NOLIST (not with -I)
        // Nodes passed over above emit nothing and so do not move the counter; taking the address
        // from sizing for each node keeps the listed addresses right after a gap.
        p->s_psect.p_curr = op->op_address;
      }
      emasm(op, mode);
    }
  }
  // The core registers the program's operands are written by.
  asmout_clear();
  // The row with id -1 ends the table. When several names share an address, only the one
  // sfr_nameAt returns gets an equate, which is the name putOperand writes for that address.
  for (const SfrEntry *r = gSfr.rows; r->id != -1; r++)
    if (r->name != nullptr && sfr_nameAt(r->addr) == r->name) asmout_printf("%s\tequ\t0x%lX\n", r->name, (unsigned long)r->addr);
  sendBuffer();
}

void asm_write_globals(void) {
  // The mode is set here because a listing pass may have run before and left its own.
  gAsmText18.mode = EMASM_TEXT;
  asmtext_writeGlobals(gAsmText18.out);
}
