/*
** objfmt: the relocatable object file format of the whole toolchain.
**
** An object file is a flat stream of records, each three framing bytes (a
** 16-bit body length, low byte first, and a type byte) and a body.  One
** module runs from its IDENT record to its END record.  Multi-byte numbers
** in bodies are low byte first; strings end with one NUL; addresses and
** offsets are unsigned 32-bit.  The relocatable listing (rlf) uses the same
** framing.  This header holds only constants and lists (no code and no
** state), so that the assemblers, the linker, romgen, archon, dump and
** symtrim all read one definition.  Each list is an X-macro: expand it with
** a macro of the arguments shown to build enums or name tables.
*/
#ifndef ORVIK_AS_OBJFMT_H
#define ORVIK_AS_OBJFMT_H

/* Record framing.  Writers build a record in a 512-byte buffer that holds
** the three framing bytes too, so a body has at most 509 bytes; linkra and
** the classic drivers reject a length of 510 or more, while dump, symtrim
** and the library's record reader accept up to 512. */
#define OBJ_HEAD_SIZE 3
#define OBJ_RECORD_SIZE 512
#define OBJ_BODY_MAX 509
#define OBJ_LINK_LENGTH_LIMIT 510
#define OBJ_READER_LENGTH_MAX 512
/* Longest RELOC entry payload (a name with its NUL, or a complex expression
** with its code byte and terminating 0). */
#define OBJ_RELOC_ENTRY_MAX 508

/* Record types: X(name, number, dump text).  Type 21 has no name (dump
** prints "Unknown"); 24 only ends the numbering and is never stored. */
#define OBJ_RECORD_TYPES(X)            \
  X(TEXT, 1, "TEXT")                   \
  X(PSECT, 2, "PSECT")                 \
  X(RELOC, 3, "RELOC")                 \
  X(SYM, 4, "SYM")                     \
  X(START, 5, "START")                 \
  X(END, 6, "END")                     \
  X(IDENT, 7, "IDENT")                 \
  X(XPSECT, 8, "XPSECT")               \
  X(SEGMENT, 9, "SEGMENT")             \
  X(XSYM, 10, "XSYM")                  \
  X(SIGNAT, 11, "SIGNAT")              \
  X(FNINFO, 12, "FNINFO")              \
  X(FNCONF, 13, "FNCONF")              \
  X(SEGSTART, 14, "SEGSTART")          \
  X(PSECTLIM, 15, "PSECTLIM")          \
  X(LISTRELOC, 16, "LISTRELOC")        \
  X(LR_TEXT, 17, "LR_TEXT")            \
  X(LR_RELOC, 18, "LR_RELOC")          \
  X(COND_EXPR, 19, "COND_EXPR")        \
  X(DABS, 20, "DABS")                  \
  X(SPACEBASE, 21, "Unknown")          \
  X(FNALIGN, 22, "FNALIGN")            \
  X(PSECTBOUND, 23, "PSECTBOUND")      \
  X(RECRANGE, 24, "RECRANGE")

enum {
#define OBJ_X(name, num, text) OBJ_##name = num,
  OBJ_RECORD_TYPES(OBJ_X)
#undef OBJ_X
  OBJ_TYPE_FIRST = OBJ_TEXT,
  OBJ_TYPE_LAST = OBJ_RECRANGE
};

/* A record type's dump text; "Unknown" for a number with none. */
inline const char *obj_recordTypeText(int type) {
  switch (type) {
#define OBJ_X(name, num, text) \
  case num:                    \
    return text;
    OBJ_RECORD_TYPES(OBJ_X)
#undef OBJ_X
  }
  return "Unknown";
}

/* IDENT: byte orders 0 1 2 3 and 0 1, the machine name, then the object
** code version.  Readers refuse a version above 3.11. */
#define OBJ_VERSION_MAJOR 3
#define OBJ_VERSION_MINOR 11
#define OBJ_RLF_MACHINE_NYX "Corvane NYX"
#define OBJ_RLF_MACHINE_NYX18 "Corvane NYX18"
#define OBJ_NO_MACHINE "none"

/* Psect flag bits (u16 of PSECT and PSECTBOUND): X(name, value). */
#define OBJ_PSECT_FLAGS(X) \
  X(GLOBAL, 0x0010)        \
  X(PURE, 0x0020)          \
  X(OVRLD, 0x0040)         \
  X(ABS, 0x0080)           \
  X(BIGSEG, 0x0100)        \
  X(BASEPAGE, 0x0200)      \
  X(BITSEG, 0x0400)        \
  X(INPAGE, 0x0800)        \
  X(NOTE, 0x1000)

enum {
#define OBJ_X(name, value) OBJ_PF_##name = value,
  OBJ_PSECT_FLAGS(OBJ_X)
#undef OBJ_X
};
/* What the assemblers write into PSECT and PSECTBOUND. */
#define OBJ_PSECT_FLAG_MASK 0x14F0
#define OBJ_BOUND_FLAG_MASK 0x04F0
/* PSECTBOUND: offset of the psect name in the body. */
#define OBJ_BOUND_NAME_OFFSET 13

/* Relocation kinds, the high nibble of a RELOC type byte: X(name, nibble,
** dump text).  The low nibble is a byte count for kinds 0-10 and a bit width
** for the RELBITS kinds 12-15.  The complex kinds (3, 7, 15) carry an
** expression ended by a 0 byte; the others a NUL-ended name. */
#define OBJ_RELOC_KINDS(X)                     \
  X(RABS, 0, "RABS")                           \
  X(RPSECT, 1, "RPSECT")                       \
  X(RNAME, 2, "RNAME")                         \
  X(COMPLEX, 3, "COMPLEX")                     \
  X(RRABS, 4, "RRABS")                         \
  X(RRPSECT, 5, "RRPSECT")                     \
  X(RRNAME, 6, "RRNAME")                       \
  X(RCOMPLEX, 7, "RCOMPLEX")                   \
  X(RSABS, 8, "RSABS")                         \
  X(RSPSECT, 9, "RSPSECT")                     \
  X(RSNAME, 10, "RSNAME")                      \
  X(RUNUSED, 11, "Unknown")                    \
  X(BITS_RABS, 12, "RELBITS RABS")             \
  X(BITS_RPSECT, 13, "RELBITS RPSECT")         \
  X(BITS_RNAME, 14, "RELBITS RNAME")           \
  X(BITS_COMPLEX, 15, "RELBITS COMPLEX")

enum {
#define OBJ_X(name, nibble, text) OBJ_RK_##name = nibble,
  OBJ_RELOC_KINDS(OBJ_X)
#undef OBJ_X
};
#define OBJ_RELOC_KIND(type) (((type) >> 4) & 15)
#define OBJ_RELOC_SIZE(type) ((type) & 15)
#define OBJ_RELOC_IS_COMPLEX(type) (OBJ_RELOC_KIND(type) == OBJ_RK_COMPLEX || \
    OBJ_RELOC_KIND(type) == OBJ_RK_RCOMPLEX || OBJ_RELOC_KIND(type) == OBJ_RK_BITS_COMPLEX)
/* A complex entry of size 0 patches nothing: a range check. */
#define OBJ_RELOC_RANGECHECK 0x30

/* Symbol types, the low four bits of a SYM entry's u16 flags: X(name, value). */
#define OBJ_SYM_TYPES(X) \
  X(PLAIN, 0)            \
  X(STACK, 1)            \
  X(COMM, 2)             \
  X(REG, 3)              \
  X(LINENO, 4)           \
  X(FILNAM, 5)           \
  X(EXTERN, 6)           \
  X(LOCAL, 7)            \
  X(REDIRECT, 8)

enum {
#define OBJ_X(name, value) OBJ_ST_##name = value,
  OBJ_SYM_TYPES(OBJ_X)
#undef OBJ_X
};
#define OBJ_SYM_GLOBAL 0x10
#define OBJ_SYM_TYPE_MASK 0x0F

/* FNINFO entry kinds: X(name, value). */
#define OBJ_FNINFO_KINDS(X) \
  X(FNCALL, 1)              \
  X(FNARG, 2)               \
  X(FNINDIR, 3)             \
  X(FNADDR, 4)              \
  X(FNSIZE, 5)              \
  X(FNROOT, 6)              \
  X(FNINDARG, 7)            \
  X(FNSIGARG, 8)            \
  X(FNBREAK, 9)

enum {
#define OBJ_X(name, value) OBJ_FI_##name = value,
  OBJ_FNINFO_KINDS(OBJ_X)
#undef OBJ_X
};

/* Complex-expression element codes, postfix: X(name, code, operands, dump
** text).  A binary operator follows its right operand and then its left
** operand, so that an evaluator popping the stack gets the left one first.
** The node kinds of the assemblers' values use the same numbers. */
#define OBJ_COMPLEX_CODES(X)       \
  X(END, 0, 0, "")                 \
  X(LOW, 1, 1, "low")              \
  X(HIGH, 2, 1, "high")            \
  X(VAL, 3, 0, "RC_VAL")           \
  X(ADD, 4, 2, "+")                \
  X(SUB, 5, 2, "-")                \
  X(MUL, 6, 2, "*")                \
  X(DIV, 7, 2, "/")                \
  X(SHL, 8, 2, "<<")               \
  X(SHR, 9, 2, ">>")               \
  X(AND, 10, 2, "&")               \
  X(OR, 11, 2, "|")                \
  X(XOR, 12, 2, "^")               \
  X(NOT, 13, 1, "~")               \
  X(NEG, 14, 1, "-")               \
  X(BIT, 15, 2, "bit")             \
  X(PSECT, 16, 0, "")              \
  X(MOD, 17, 2, "%")               \
  X(RANGE, 18, 2, ">=")            \
  X(KEY, 19, 0, "Key:")            \
  X(DEFINED, 20, 0, "Defined:")    \
  X(ARM8R, 21, 1, "arm8r")         \
  X(ASHR, 22, 2, "ashr")           \
  X(ABSOP, 23, 1, "abs")           \
  X(SYMBOL, 32, 0, "")             \
  X(RELPSECT, 80, 0, "REL %s")     \
  X(RELSYMBOL, 96, 0, "REL %s")    \
  X(SEGPSECT, 144, 0, "SEG %s")    \
  X(SEGSYMBOL, 160, 0, "SEG %s")

enum {
#define OBJ_X(name, code, operands, text) OBJ_CX_##name = code,
  OBJ_COMPLEX_CODES(OBJ_X)
#undef OBJ_X
};

/* Body layouts of the records the assemblers write: X(record, field,
** offset, width in bytes).  Width 0 marks a NUL-ended string (the offset
** of the first one is fixed; the strings after it follow each other).
** Entries of SYM, DABS and RELOC records repeat to the end of the body; the
** offsets are within one entry. */
#define OBJ_LAYOUTS(X)                 \
  X(TEXT, OFFSET, 0, 4)                \
  X(TEXT, PSECT, 4, 0)                 \
  X(PSECT, FLAGS, 0, 2)                \
  X(PSECT, NAME, 2, 0)                 \
  X(XPSECT, SIZE, 0, 4)                \
  X(XPSECT, RELOC, 4, 2)               \
  X(XPSECT, SEL, 6, 2)                 \
  X(XPSECT, SPACE, 8, 1)               \
  X(XPSECT, DELTA, 9, 1)               \
  X(XPSECT, RESERVED, 10, 1)           \
  X(XPSECT, TYPE, 11, 1)               \
  X(XPSECT, NAME, 12, 0)               \
  X(PSECTLIM, LIMIT, 0, 4)             \
  X(PSECTLIM, RESERVED, 4, 12)         \
  X(PSECTLIM, NAME, 16, 0)             \
  X(PSECTBOUND, NAMEOFFSET, 0, 1)      \
  X(PSECTBOUND, FLAGS, 1, 2)           \
  X(PSECTBOUND, START, 3, 4)           \
  X(PSECTBOUND, END, 7, 4)             \
  X(PSECTBOUND, SPACE, 11, 1)          \
  X(PSECTBOUND, DELTA, 12, 1)          \
  X(PSECTBOUND, NAME, 13, 0)           \
  X(RELOC, OFFSET, 0, 2)               \
  X(RELOC, TYPE, 2, 1)                 \
  X(RELOC, PAYLOAD, 3, 0)              \
  X(SYM, VALUE, 0, 4)                  \
  X(SYM, FLAGS, 4, 2)                  \
  X(SYM, PSECT, 6, 0)                  \
  X(START, OFFSET, 0, 4)               \
  X(START, PSECT, 4, 0)                \
  X(END, ZERO, 0, 2)                   \
  X(IDENT, ORDER32, 0, 4)              \
  X(IDENT, ORDER16, 4, 2)              \
  X(IDENT, MACHINE, 6, 0)              \
  X(SIGNAT, SIGNATURE, 0, 2)           \
  X(SIGNAT, NAME, 2, 0)                \
  X(LR_RELOC, BASE, 0, 4)              \
  X(LR_RELOC, ZERO, 4, 1)              \
  X(LR_RELOC, TYPE, 5, 1)              \
  X(LR_RELOC, DIGITS, 6, 1)            \
  X(LR_RELOC, EXPRESSION, 7, 0)        \
  X(DABS, SPACE, 0, 1)                 \
  X(DABS, ADDRESS, 1, 4)               \
  X(DABS, SIZE, 5, 4)                  \
  X(DABS, NAME, 9, 0)                  \
  X(FNALIGN, GROUP, 0, 2)              \
  X(FNALIGN, NAMES, 2, 0)              \
  X(SPACEBASE, SPACE, 0, 1)            \
  X(SPACEBASE, VALUE, 1, 4)

enum {
#define OBJ_X(record, field, offset, width) OBJ_AT_##record##_##field = offset,
  OBJ_LAYOUTS(OBJ_X)
#undef OBJ_X
};
/* After IDENT's machine name: the object code version, major then minor. */
#define OBJ_IDENT_VERSION_BYTES 2
/* FNCONF: psect name, local prefix, argument prefix (NUL-ended), then a u16. */
/* FNINFO entries: a kind byte, then per kind: FNCALL, FNARG, FNBREAK two
** names; FNINDIR a name and a u16; FNADDR, FNROOT a name; FNSIZE a name and
** two u32. */

#endif
