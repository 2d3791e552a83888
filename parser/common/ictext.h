/*
** ictext: the texts of names, qualifier letters and type tokens in the
** intermediate code.
**
** One encoder for them all: the writer sends the texts straight to its
** streams (no string is interned for a record written), and the interned
** texts the other modules take (symbol_code_name, type_code,
** type_qualLetters) are built by the same code into a buffer.
**
** Texts: a symbol's name is "_" and its name, "F" and its serial for a
** serial-numbered symbol, or "_" and its serial for a local name under
** --shroud; the qualifier letters are those of the table's rows that are
** written, in row order, each bit once; a type's text is, from the outside
** in, "(" for a function level, one "*" a pointer level, the qualifier
** letters, and the basic code ("a", "uc", "i", "E" and the tag number, "S"
** and the tag number, "..." and so on), with "[n]" after an array level in
** the lexical form.
**
** Module state: none.
*/
#ifndef ORVIK_PARSER_ICTEXT_H
#define ORVIK_PARSER_ICTEXT_H

#include <cstdint>
#include <cstdio>

struct Buf;
struct ParseSymbol;
struct ParseType;

/* Where a text goes: the stream when it_fp is set, else the buffer. */
struct IcText {
  FILE *it_fp;
  Buf *it_buf;
};

void ictext_putName(IcText *o, const ParseSymbol *s);
void ictext_putQuals(IcText *o, uint64_t mask);
/* expandLinks: a plain type symbol is written as its type (else by name);
** withDims: array levels carry their dimension.  The semantic form of a
** type token is (1, 0), the lexical form (0, 1). */
void ictext_putType(IcText *o, const ParseType *t, int expandLinks, int withDims);

#endif
