// emasm: the program as assembly text (see emasm.h).
#include "emasm.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "asmtext.h"
#include "astarget.h"
#include "emlist.h"
#include "keywords.h"
#include "lexutil.h"
#include "list.h"
#include "macro.h"
#include "objout.h"
#include "set.h"
#include "stringcache.h"
#include "sym.h"
#include "tlab.h"
#include "util.h"
#include "vector.h"

AsmTextState gAsmText;

void asmtext_reset(void) { gAsmText = AsmTextState{}; }

namespace {

void putConst(int64_t n) { asmtext_putNumber(n, gAsmText.hexConstants); }

/* "\t" and the mnemonic, and a further tab before operands. */
void putMnemonic(const char *m, int operands) {
  asmout_putc('\t');
  asmout_puts(m);
  if (operands) asmout_putc('\t');
}

int isAlias(const AsmSymbol *s) {
  return s != nullptr && !(s->s_flags & SF_UNDEFINED) && s->s_value.v_rtype != AV_CONST &&
         !(s->s_value.v_rtype == AV_SYMBOL && s->s_value.v_base == s) && (s->s_flags & (SF_EQU | SF_SET));
}

void putSymbol(const AsmValue *v) {
  const AsmSymbol *s = v->v_base;
  if (isAlias(s)) {
    asm_write_exprTerm(&s->s_value);
  } else {
    asmtext_putSymbolName(s);
  }
  if (v->v_offs != 0) {
    asmout_putc('+');
    putConst(v->v_offs);
  }
}

void putOperandOf(const AsmValue *v) {
  uint32_t k = v->v_rtype;
  if (k == AV_CONST || k == AV_SYMBOL || k == AV_CONST3) {
    asm_write_expr(v);
    return;
  }
  asmout_putc('(');
  asm_write_expr(v);
  asmout_putc(')');
}


/* An operand slot: kinds 1 to 4 are values; a larger kind is 809. */
void putOperand(const OpOperand *o) {
  if (o->kind == OK_NONE) return;
  if (o->kind > OK_BIT) {
    alert_msg(809, (int)o->kind);
    return;
  }
  asm_write_expr(&o->value);
}

void putDest(const OpNode *op, int clrf) {
  if (op->op_dest == TK_W)
    asmout_puts(",w");
  else if (op->op_dest == TK_F && !clrf)
    asmout_puts(",f");
}

/* One line of a text for the listing (kept between calls). */
char *gLine;
size_t gLineCap;

/* Sends a finished text: to the output, or line by line to the listing. */
void send(const char *text) {
  if (text == nullptr || *text == 0) return;
  if (!gAsmText.listingMode) {
    if (gAsmText.out != nullptr) fputs(text, gAsmText.out);
    return;
  }
  while (*text) {
    const char *nl = strchr(text, '\n');
    size_t n = nl != nullptr ? (size_t)(nl - text) : strlen(text);
    if (n + 1 > gLineCap) {
      gLineCap = n + 64;
      free(gLine);
      gLine = (char *)malloc(gLineCap);
      if (gLine == nullptr) abort();
    }
    memcpy(gLine, text, n);
    gLine[n] = 0;
    listing_line(gLine);
    text += n + (nl != nullptr ? 1 : 0);
  }
}

/* The mnemonics last looked up, by op type and sub-operation: the keyword
** table is searched once per pair. */
struct MnemonicSlot {
  uint32_t type;
  uint32_t sub;
  const char *name;
};
MnemonicSlot gMnemonics[256];

/* Comment lines of a node, kept as texts that carry their own newlines:
** ahead of the instruction, or in listing mode straight to the listing. */
void putCommentLine(const char *line) { asmout_puts(line); }

void putComments(const OpNode *op, int ownLines) {
  if (!op_hasComment(op)) return;
  if (gAsmText.listingMode && ownLines) {
    const char *before = asmout_take();
    asmout_clear();
    op_forEachComment(op, putCommentLine);
    send(asmout_take());
    asmout_clear();
    asmout_puts(before);
    return;
  }
  op_forEachComment(op, putCommentLine);
}

const char *mnemonicOf(const OpNode *op) {
  switch (op->op_type) {
  case OPT_LABEL: case OPT_TLABEL: case TK_INCLUDE: case TK_SUBTITLE: case TK_TITLE:
    return "";
  default: {
    MnemonicSlot *slot = &gMnemonics[(op->op_type * 31u + op->op_subop) & 255u];
    if (slot->name == nullptr || slot->type != op->op_type || slot->sub != op->op_subop) {
      slot->name = op_keywordName(op);
      slot->type = op->op_type;
      slot->sub = op->op_subop;
    }
    return slot->name;
  }
  }
}

/* The previous real node, or null at the head. */
const OpNode *previous(const OpNode *op) {
  const OpNode *p = op->op_prev;
  return p != nullptr && p->op_type != 0 ? p : nullptr;
}

}  // namespace

void asm_write_expr(const AsmValue *v) {
  switch (v->v_rtype) {
  case AV_CONST:
    putConst(v->v_offs);
    return;
  case AV_SYMBOL:
    putSymbol(v);
    return;
  case AV_FLOAT:
    asmout_printf("%.17g", v->v_float);
    return;
  case AV_STRING:
    asmtext_putString(v->v_name != nullptr ? v->v_name : "");
    return;
  case AV_TLABF:
    asmout_printf("%luf", (unsigned long)v->v_offs);
    return;
  case AV_TLABB:
    asmout_printf("%lub", (unsigned long)v->v_offs);
    return;
  default:
    asm_write_exprTerm(v);
  }
}

void asm_write_exprTerm(const AsmValue *v) {
  uint32_t k = v->v_rtype;
  int offset = v->v_offs != 0 && k != AV_CONST && k != AV_CONST3 && k != AV_SYMBOL;
  if (offset) asmout_putc('(');
  if (k == AV_CONST || k == AV_CONST3) {
    asmout_putc('0');
  } else if (asmtext_isUnary(k) && v->v_left != nullptr) {
    asmout_puts(asmtext_operator(k));
    putOperandOf(v->v_left);
  } else if (asmtext_isBinary(k) && v->v_left != nullptr && v->v_right != nullptr) {
    putOperandOf(v->v_left);
    asmout_puts(asmtext_operator(k));
    putOperandOf(v->v_right);
  } else if (k == AV_DEFINED) {
    asmout_printf("defined \"%s\" ", v->v_name != nullptr ? v->v_name : "");
  } else if (k == AV_SYMBOL) {
    putSymbol(v);
  } else if (k == AV_LOCATION) {
    asmout_putc('$');
  } else if ((k & 127) == AV_PSECT && v->v_base != nullptr) {
    asmout_puts(v->v_base->s_name);
  }
  if (offset) asmout_printf("+%ld)", (long)v->v_offs);
}

/* The node's text into the line buffer (see asm_write_insn). */
static void writeInsn(OpNode *op, int mode) {
  asmout_clear();
  const char *m = mnemonicOf(op);
  if (mode != ASMW_COMPARE) {
    if (!gAsmText.listingMode && op->op_cfile != gAsmText.lastFile) {
      if (op->op_cfile != nullptr) {
        asmout_printf("\tfile\t\"%s\"\n", op->op_cfile);
        if (op->op_cline != 0) asmout_printf("\tline\t%lu\n", (unsigned long)op->op_cline);
      }
      gAsmText.lastFile = op->op_cfile;
      gAsmText.lastLine = op->op_cline;
    } else if (op->op_cline != 0 && op->op_cline != gAsmText.lastLine) {
      asmout_printf("\tline\t%lu\n", (unsigned long)op->op_cline);
      gAsmText.lastLine = op->op_cline;
    }
  }
  int label = op->op_type == OPT_LABEL;
  int switchNote = 0;  /* the row whose debug text notes OP_SWITCH */
  if (mode != ASMW_COMPARE && !label) putComments(op, 1);
  switch (op->op_type) {
  case TK_SUBWF: case TK_MOVF: case TK_SWAPF: case TK_RRF: case TK_IORWF: case TK_DECF: case TK_ADDWF: case TK_ASRF:
    putMnemonic(m, 1);
    putOperand(&op->op_1);
    putDest(op, 0);
    break;
  case TK_BCF: case TK_BTFSC: {
    uint32_t start = asmout_length();
    putMnemonic(m, 1);
    putOperand(&op->op_1);
    asmout_putc(',');
    putOperand(&op->op_2);
    // Outside -A output, a bit instruction that is the whole body of the
    // parameterless macro it came from is shown as a call of that macro.
    const MacroDef *mac = op->op_macro;
    if ((gAsmText.listingMode || mode == ASMW_COMPARE) && mac != nullptr && mac->m_nparams == 0 &&
        mac->m_body != nullptr) {
      const char *text = asmout_take() + start;
      size_t n = strlen(mac->m_body);
      if (n > 0 && mac->m_body[n - 1] == '\n') n--;
      if (strlen(text) == n && strncmp(text, mac->m_body, n) == 0) {
        asmout_truncate(start);
        asmout_printf("\t%s", mac->m_sym->s_name);
      }
    }
    break;
  }
  case TK_DB:
    putMnemonic(m, 1);
    for (const OpData *d = op->op_data; d != nullptr; d = d->next) {
      asm_write_expr(&d->value);
      if (d->next != nullptr) asmout_putc(',');
    }
    break;
  case TK_DECFSZ: case TK_MOVLP: case TK_GOTO: case TK_LITOP: case TK_CALL: case TK_RETLW: case TK_MOVLW:
  case TK_LJMP: case TK_PAGESEL: case TK_BANKSEL: case TK_MOVLB: case TK_LCALL: case TK_TRIS: case TK_MOVWF:
  case TK_CLRF: case TK_FCALL: case TK_SETCNT:
    putMnemonic(m, 1);
    putOperand(&op->op_1);
    putDest(op, op->op_type == TK_CLRF);
    switchNote = 1;
    break;
  case TK_BRW: case TK_CALLW: case TK_ELSE: case TK_ENDIF: case TK_RETURN: case TK_NOOPER: case TK_TRAP:
  case TK_PYLON_RET: case TK_PYLON_PUSH: case TK_PYLON_POP:
    putMnemonic(m, 0);
    break;
  case TK_ADDFSR:
    asmout_printf("\t%s %lu,", m, (unsigned long)op->op_1.value.v_offs);
    putOperand(&op->op_2);
    break;
  case TK_MOVIW: case TK_MOVWI: {
    asmout_printf("\t%s ", m);
    unsigned long fsr = (unsigned long)op->op_2.value.v_offs;
    if (op->op_1.kind == OK_FSRMODE) {
      static const char *const kForms[] = {"++fsr%lu", "--fsr%lu", "fsr%lu++", "fsr%lu--"};
      uint64_t mode5 = (uint64_t)op->op_1.value.v_offs;
      if (mode5 < 4)
        asmout_printf(kForms[mode5], fsr);
      else
        alert_msg(809, (int)op->op_1.kind);
    } else if (op->op_1.kind == OK_FILE) {
      asmout_putc('[');
      asm_write_expr(&op->op_1.value);
      asmout_printf("]fsr%lu", fsr);
    } else {
      alert_msg(809, (int)op->op_1.kind);
    }
    break;
  }
  case TK_MOVI_OP: case TK_MOVI_OFF:
    asmout_printf("\t%s ", m);
    asmout_printf("%c, ", op->op_dest == TK_W ? '0' : '1');
    putOperand(&op->op_1);
    asmout_puts(", ");
    putOperand(&op->op_2);
    break;
  case TK_DS: case TK_ELSIF: case TK_IF:
    putMnemonic(m, 1);
    if (op->op_type == TK_DS && op->op_1.kind == OK_NONE)
      putConst(op->op_value);  // the count kept as the node's value
    else
      putOperand(&op->op_1);
    break;
  case TK_ENDM: case TK_EQU: case TK_INCLUDE: case TK_SUBTITLE: case TK_TITLE:
    break;
  case TK_MESSG:
    asmout_printf("\t%s \"%s\"", m, op->op_text != nullptr ? op->op_text : "");
    break;
  case TK_ORG:
    asmout_printf("\torg\t%lu", (unsigned long)op->op_value);
    break;
  case TK_ALIGN:
    asmout_printf("\talign\t%lu", (unsigned long)op->op_value);
    break;
  case TK_SET:
    asmout_printf("%s\tset\t", op->op_label != nullptr ? op->op_label->s_name : "");
    if (op->op_2.kind != OK_NONE)
      putOperand(&op->op_2);
    else if (op->op_label != nullptr)
      asm_write_expr(&op->op_label->s_value);
    break;
  case TK_PYLON_IRQ:
    asmout_printf("\t%s ", m);
    putOperand(&op->op_2);
    break;
  case OPT_TLABEL:
    asmout_printf("%lu:", (unsigned long)op->op_tlabel);
    break;
  case OPT_LABEL: {
    const AsmSymbol *s = op->op_label;
    if (s != nullptr && s->s_name != nullptr && s->s_name[0] != 0)
      asmout_printf("%s:", s->s_name);
    else
      asmout_printf("L%u:", s != nullptr ? s->s_index : 0);
    if (mode == ASMW_DEBUG) asmout_printf("\t;refcnt %d", s != nullptr ? (int)s->s_refcount : 0);
    if (mode == ASMW_COMPARE) break;
    if (op_hasComment(op)) {
      asmout_putc('\t');
      putComments(op, 0);
    }
    if (!gAsmText.listingMode && s != nullptr && (s->s_flags & SF_GLOBAL)) {
      const OpNode *p = previous(op);
      asmout_printf("\n\tcallstack %d", (int)(p != nullptr ? p->op_callstack : op->op_callstack));
    }
    break;
  }
  default:
    alert_msg(810, m);
    break;
  }
  if (mode == ASMW_DEBUG && switchNote && (op->op_flags & OP_SWITCH)) asmout_puts("\t;OP_SWITCH");
  if (op->op_trailing != nullptr) asmout_printf("\t%s", op->op_trailing);
  if (gObj.lineLen > 0 && gObj.line[gObj.lineLen - 1] != '\n') asmout_putc('\n');
  if (gAsmText.listingMode) emobj(op, 1);
}

const char *asm_write_insn(OpNode *op, int mode) {
  writeInsn(op, mode);
  return asmout_take();
}

void asm_write_psectBody(AsmSymbol *psect, int mode) {
  asmout_clear();
  gObj.psect = psect;
  gSym.current = psect;
  psect->s_psect.p_curr = 0;
  if (psect->s_name != nullptr && psect->s_name[0] != 0) {
    asmout_printf("\n\tpsect\t%s\n", psect->s_name);
    send(asmout_take());
  }
  for (OpNode *op = list_first(psect->s_psect.p_node); op != nullptr; op = op_nextReal(op)) {
    if (op->op_flags & OP_SKIPPED) continue;
    if (gAsmText.sourcePositions) {
      gLex.curFile = op->op_file != nullptr ? op->op_file : "";
      gLex.asmLine = op->op_line;
    } else {
      gLex.curFile = op->op_cfile != nullptr ? op->op_cfile : "";
      gLex.asmLine = op->op_cline;
    }
    if (op->op_type == OPT_TLABEL) tlab_define(op->op_tlabel, op);
    if (gAsmText.listingMode) {
      if (op->op_flags & OP_NOLIST) continue;
      psect->s_psect.p_curr = op->op_address;
    }
    writeInsn(op, mode);
    send(gObj.line);
  }
}

void asm_write_psectIfAny(AsmSymbol *psect, int mode) {
  if (psect->s_psect.p_node != nullptr && !list_isEmpty(psect->s_psect.p_node)) asm_write_psectBody(psect, mode);
}

namespace {

void putPsectLine(const AsmSymbol *p) {
  const PsectInfo *ps = &p->s_psect;
  asmout_printf("\tpsect\t%s", p->s_name);
  if (p->s_flags & PF_GLOBAL) asmout_puts(",global");
  else if (p->s_flags & PF_LOCAL) asmout_puts(",local");
  if (p->s_flags & PF_NOTE) asmout_puts(",note");
  if (p->s_flags & PF_ABS) asmout_puts(",abs");
  if (p->s_flags & PF_OVRLD) asmout_puts(",ovrld");
  if (p->s_flags & PF_BIT) asmout_puts(",bit");
  if (ps->p_size) asmout_printf(",size=%lu", (unsigned long)ps->p_size);
  if (ps->p_reloc) asmout_printf(",reloc=%lu", (unsigned long)ps->p_reloc);
  if (ps->p_class != nullptr) asmout_printf(",class=%s", ps->p_class->s_name);
  if (ps->p_with != nullptr) asmout_printf(",with=%s", ps->p_with->s_name);
  if (ps->p_space) asmout_printf(",space=%u", ps->p_space);
  if (ps->p_merge) asmout_printf(",merge=%u", ps->p_merge);
  if (ps->p_inline) asmout_puts(",inline");
  if (ps->p_split == 1) asmout_puts(",split=1");
  else if (ps->p_split == 2) asmout_puts(",split=0");
  if (ps->p_delta) asmout_printf(",delta=%u", ps->p_delta);
  if (ps->p_pad) asmout_printf(",pad=%u", ps->p_pad);
  if (ps->p_group) asmout_printf(",group=%u", ps->p_group);
  if (ps->p_optim & 0x100) asmout_puts(",minkvg");
  if (ps->p_optim & 0x200) asmout_puts(",codecov");
  if (ps->p_noexec) asmout_puts(",noexec");
  if (ps->p_optim & 1) {
    static const struct { uint32_t bit; const char *name; } kOptim[] = {
        {0x2, "merge:"}, {0x4, "split:"}, {0x8, "inline:"}, {0x10, "pa:"},
        {0x20, "jump:"}, {0x40, "peep:"}, {0x80, "remove:"}, {0x200, "codecov:"}};
    asmout_puts(",optim=");
    uint32_t before = gObj.lineLen;
    for (const auto &o : kOptim)
      if (ps->p_optim & o.bit) asmout_puts(o.name);
    if (gObj.lineLen > before) gObj.line[--gObj.lineLen] = 0;
  }
  asmout_putc('\n');
}

}  // namespace

void asm_write_program(int listingMode) {
  gAsmText.listingMode = listingMode;
  asmout_clear();
  asmout_printf("\tprocessor\t%s\n", dev_name());
  if (gObj.hasFnconf)
    asmout_printf("\tfnconf\t%s,%s,%s,%d\n", gObj.fnconf[0], gObj.fnconf[1], gObj.fnconf[2], (int)gObj.fnconfNumber);
  if (gListing.formLength) asmout_printf("\tpagelength %d\n", (int)gListing.formLength);
  if (gListing.pageWidth) asmout_printf("\tpagewidth %d\n", (int)gListing.pageWidth);
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    const PsectList *l = (const PsectList *)vec_elementAt(gSym.psects, i);
    const AsmSymbol *p = l->pl_psect;
    if (p == nullptr || p->s_name == nullptr || p->s_name[0] == 0) continue;
    putPsectLine(p);
  }
  for (uint32_t i = 0; i < vec_size(gUtil.dabs); i++) {
    const DabsEntry *e = (const DabsEntry *)vec_elementAt(gUtil.dabs, i);
    asmout_printf("\tdabs\t%d,0x%lX,%ld", (int)e->da_space, (unsigned long)e->da_address, (long)e->da_size);
    if (e->da_name != nullptr && e->da_name[0] != 0) asmout_printf(",%s", e->da_name);
    asmout_putc('\n');
  }
  send(asmout_take());
  tlab_reset();
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    const PsectList *l = (const PsectList *)vec_elementAt(gSym.psects, i);
    if (l->pl_psect != nullptr && !list_isEmpty(l)) asm_write_psectBody(l->pl_psect, ASMW_PLAIN);
  }
}

void asm_write_globals(void) { asmtext_writeGlobals(gAsmText.out); }
