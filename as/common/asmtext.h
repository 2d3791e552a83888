/*
** asmtext: the parts of the assembly-text writer that both targets write
** alike: numbers, symbol names, string operands and the symbol
** declarations with their function information (global, local, signat,
** FNSIZE, equ, FNADDR, FNROOT, FNCALL, FNARG, FNBREAK, FNINDIR and the
** FNALIGN groups), and the operator spellings of the expression writers.
**
** Texts are built in objout's assembly-text line buffer (asmout_*).  The
** target's writer supplies asm_write_expr for the values of equ lines.
**
** Target settings: ASM_TEXT_DECLARE_USED, nonzero where a referenced symbol
** that is neither global nor local still gets its information lines;
** ASM_TEXT_BIT_OPERATOR, nonzero where value kind 15 is a binary operator
** (written " bit "); ASM_TEXT_HEX_PREFIX, the text before the digits of a
** hexadecimal number.
**
** Module state: none.
*/
#ifndef ORVIK_AS_ASMTEXT_H
#define ORVIK_AS_ASMTEXT_H

#include <cstdint>
#include <cstdio>

struct AsmSymbol;
struct AsmValue;

/* The target's expression writer: appends a value to the line buffer. */
void asm_write_expr(const AsmValue *v);

/* The text of an operator value kind (spaces included); null where the
** kind is no operator. */
const char *asmtext_operator(uint32_t kind);
int asmtext_isUnary(uint32_t kind);
int asmtext_isBinary(uint32_t kind);

/* Appends a number: decimal, or with hex set the prefix and the upper-case
** hexadecimal digits of its bits. */
void asmtext_putNumber(int64_t n, int hex);
/* Appends a symbol's name; a symbol without one is "L" and its index. */
void asmtext_putSymbolName(const AsmSymbol *s);
/* Appends a string operand: printable runs between double quotes, every
** other character (quote and backslash too) as its number, comma-separated. */
void asmtext_putString(const char *s);
/* Writes the declarations and function information of every symbol, then
** the FNALIGN groups, onto out (nothing when out is null). */
void asmtext_writeGlobals(FILE *out);

#endif
