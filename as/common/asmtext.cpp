// asmtext: the assembly-text writer's target-free part (see asmtext.h).
#include "asmtext.h"

#include <cctype>
#include <cstdint>

#include "astarget.h"
#include "objout.h"
#include "set.h"
#include "sym.h"
#include "vector.h"

// Spells operators, numbers, names and strings for assembly text and writes the declarations of
// the symbol table. The small functions append to objout's line buffer and leave sending it to
// their caller. asmtext_writeGlobals sets the stream, walks the symbols twice, first to pass alias
// references on and then to write, and ends with the FNALIGN groups. Within that walk sendLine
// moves the finished buffer to the stream.
const char *asmtext_operator(uint32_t kind) {
  switch (kind) {
  case AV_LOW: return "low ";
  case AV_HIGH: return "high ";
  case AV_ADD: return "+";
  case AV_SUB: return "-";
  case AV_MUL: return "*";
  case AV_DIV: return "/";
  case AV_SHL: return " shl ";
  case AV_SHR: return " shr ";
  case AV_AND: return "& ";
  case AV_OR: return "| ";
  case AV_XOR: return "^";
  case AV_NOT: return "not ";
  case AV_NEG: return "-";
  case 15: return ASM_TEXT_BIT_OPERATOR ? " bit " : nullptr;
  case AV_MOD: return "%";
  default: return nullptr;
  }
}

int asmtext_isUnary(uint32_t k) { return k == AV_LOW || k == AV_HIGH || k == AV_NOT || k == AV_NEG; }

// The range test relies on the kinds from AV_ADD to AV_XOR being consecutive binary operators; a
// kind of another sort placed between them would be taken for one.
int asmtext_isBinary(uint32_t k) {
  return (k >= AV_ADD && k <= AV_XOR) || (ASM_TEXT_BIT_OPERATOR && k == 15) || k == AV_MOD;
}

// The text a"b comes out as "a",34,"b": the quote ends the run and is written as its code. An
// empty string appends nothing.
void asmtext_putString(const char *s) {
  int first = 1;
  while (*s) {
    if (!first) asmout_putc(',');
    first = 0;
    const char *run = s;
    while (*s && isprint((unsigned char)*s) && *s != '"' && *s != '\\') s++;
    if (s > run) {
      asmout_printf("\"%*.*s\"", (int)(s - run), (int)(s - run), run);
      continue;
    }
    asmout_printf("%d", (unsigned char)*s);
    s++;
  }
}

namespace {

FILE *gOut;  /* the stream of the asmtext_writeGlobals call under way */

// The buffer is not cleared here, so callers clear it before they build the next text.
void sendLine(void) {
  if (gOut != nullptr && gObj.lineLen > 0) fwrite(gObj.line, 1, gObj.lineLen, gOut);
}

/* An alias passes its references on to the symbol it stands for, so that
** the symbol is declared where only the alias is used. */
void addAliasCounts(AsmSymbol *s, void *) {
  if (s->s_flags & SYM_NAMESPACE) return;
  // A symbol whose value refers to itself is left out, as it would otherwise double its own count.
  if (s->s_value.v_rtype == AV_SYMBOL && s->s_value.v_base != nullptr && s->s_value.v_base != s &&
      !(s->s_flags & SF_UNDEFINED))
    s->s_value.v_base->s_refcount += s->s_refcount;
}

void putNameSet(const char *directive, const AsmSymbol *s, void *set) {
  if (set == nullptr) return;
  Vector *v = set_vector((Set *)set);
  for (uint32_t i = 0; i < vec_size(v); i++)
    asmout_printf("\t%s\t%s,%s\n", directive, s->s_name, ((const AsmSymbol *)vec_elementAt(v, i))->s_name);
  vec_destroy(v);
}

void putGlobal(AsmSymbol *s, void *) {
  if (s->s_flags & SYM_NAMESPACE) return;
  // psect, class, macro, local, undefined, global and external
  uint64_t f = s->s_flags & (SF_GLOBAL | SF_UNDEFINED | SF_LOCAL | SF_MACRO | SF_EXTERN | SYM_NAMESPACE);
  int used = s->s_refcount != 0;
  // The masked flags are compared whole, so a symbol that also carries the local, macro or
  // namespace bit does not count as global.
  int global = f == SF_GLOBAL || f == (SF_GLOBAL | SF_UNDEFINED) || f == SF_EXTERN || f == (SF_EXTERN | SF_GLOBAL) ||
               f == (SF_EXTERN | SF_UNDEFINED) || f == (SF_EXTERN | SF_GLOBAL | SF_UNDEFINED);
  int local = f == SF_LOCAL || f == (SF_LOCAL | SF_UNDEFINED);
  if (!global && !local && !ASM_TEXT_DECLARE_USED) return;
  asmout_clear();
  if (global)
    asmout_printf("\tglobal\t%s\n", s->s_name);
  else if (local && used)
    asmout_printf("\tlocal\t%s\n", s->s_name);
  // An unused symbol gets its information lines only with SF_GLOBAL set; one that is merely
  // external stops at its global line.
  if (used || (global && (s->s_flags & SF_GLOBAL))) {
    if (s->s_flags & SF_SIGNAT) asmout_printf("\tsignat\t%s,%u\n", s->s_name, s->s_signat);
    if (s->s_flags & SF_FNSIZE) asmout_printf("\tFNSIZE\t%s,%u,%u\n", s->s_name, s->s_fnsize[1], s->s_fnsize[0]);
    if (s->s_flags & SF_EQU) {
      asmout_printf("%s\tequ\t", s->s_name);
      asm_write_expr(&s->s_value);
      asmout_putc('\n');
    }
    if (s->s_flags & SF_FNADDR) asmout_printf("\tFNADDR\t%s\n", s->s_name);
    if (s->s_flags & SF_FNROOT) asmout_printf("\tFNROOT\t%s\n", s->s_name);
    putNameSet("FNCALL", s, s->s_calls);
    putNameSet("FNARG", s, s->s_args);
    putNameSet("FNBREAK", s, s->s_breaks);
    if (s->s_indirs != nullptr) {
      // The elements of this set are numbers stored in the pointers, not symbols, so putNameSet
      // cannot write them.
      Vector *v = set_vector((Set *)s->s_indirs);
      for (uint32_t i = 0; i < vec_size(v); i++)
        asmout_printf("\tFNINDIR\t%s,%lu\n", s->s_name, (unsigned long)(uintptr_t)vec_elementAt(v, i));
      vec_destroy(v);
    }
  }
  sendLine();
}

}  // namespace

void asmtext_putNumber(int64_t n, int hex) {
  if (hex)
    asmout_printf(ASM_TEXT_HEX_PREFIX "%lX", (unsigned long)n);
  else
    asmout_printf("%ld", (long)n);
}

// A null symbol is written as L0.
void asmtext_putSymbolName(const AsmSymbol *s) {
  if (s != nullptr && s->s_name != nullptr && s->s_name[0] != 0)
    asmout_puts(s->s_name);
  else
    asmout_printf("L%d", s != nullptr ? (int)s->s_index : 0);
}

void asmtext_writeGlobals(FILE *out) {
  gOut = out;
  // This pass has to finish first, because putGlobal decides by s_refcount whether a symbol is
  // used.
  sym_forEach(addAliasCounts, nullptr);
  sym_forEach(putGlobal, nullptr);
  for (uint32_t g = 0; g < vec_size(gObj.fnalign); g++) {
    const Vector *group = (const Vector *)vec_elementAt(gObj.fnalign, g);
    asmout_clear();
    asmout_puts("\tFNALIGN\t");
    for (uint32_t k = 0; k < vec_size(group); k++) {
      if (k > 0) asmout_putc(',');
      asmout_puts(((const AsmSymbol *)vec_elementAt(group, k))->s_name);
    }
    asmout_putc('\n');
    sendLine();
  }
  gOut = nullptr;
}
