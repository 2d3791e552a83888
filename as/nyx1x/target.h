/*
** target (NYX12/NYX14): the constants by which the assembler core differs
** between its builds.  The core includes this header through astarget.h
** when it is compiled with ASCORE_TARGET_NYX1X; asnyx18 supplies its own.
**
** Token codes are shared by the scanner, the keyword tables and the grammar.
** The keyword tokens are the codes of the keyword-table rows (keywords.h);
** the scanner's own codes follow.  Keep both lists in step with keywords.h.
*/
#ifndef ORVIK_AS_NYX1X_TARGET_H
#define ORVIK_AS_NYX1X_TARGET_H

#define ASM_TARGET_NAME "asnyx"
/* The symbol flag that marks a symbol defined by DABS. */
#define ASM_DABS_FLAG 0x40000000ull
/* The machine name of the relocatable listing's IDENT record. */
#define ASM_RLF_MACHINE "Corvane NYX"
/* The listing: the symbol table's page title, the digits of a symbol's
** value, and the relocation sizes of a line's address and of a symbol's
** value in the relocatable listing. */
#define ASM_LIST_SYMTAB_TITLE "\n\nCorvane Technology NYX Macro Assembler "
#define ASM_LIST_SYMBOL_DIGITS 4
#define ASM_LIST_ADDRESS_RELOC 2
#define ASM_LIST_SYMBOL_RELOC 2
/* Address units per configuration word: words of program memory. */
#define ASM_CONFIG_DELTA 2

/* Settings of the statement handlers the grammars share (grammar.h). */
/* The node flag of ASMOPT OFF, also set by a ";volsfr" line. */
#define ASM_ASMOPT_OFF 0x1000u
/* The right operand of + and - is a chain of *, / and mod: they bind tighter. */
#define ASM_PRODUCT_CHAIN 1
/* Only a psect that becomes the current one starts in a jump table. */
#define ASM_PSECT_JUMPTABLE_ON_SWITCH 1
/* The least value of size=, reloc= and delta= on a PSECT line. */
#define ASM_PSECT_VALUE_LEAST 0
/* A pushed-back token is counted once, not again when it is read again. */
#define ASM_RECOUNT_PUSHED 0
/* A line marker without a number keeps the C position. */
#define ASM_MARKER_ENDS_CPOSITION 0
/* A statement's trailing comment goes to the last node made, also one of an
** earlier line. */
#define ASM_TRAILING_TO_LAST 1
/* The least page width (c=) and length (n=) of LIST that is no 859 or 861. */
#define ASM_LIST_SIZE_LEAST 0
/* Recovery discards the rest of the line also when the error was at its end. */
#define ASM_RECOVER_SKIPS_AT_EOL 1
/* A statement that fails keeps the node it made. */
#define ASM_UNLINK_FAILED 0
/* OPT takes at least one control. */
#define ASM_OPT_MAY_BE_EMPTY 0
/* INCLUDE in an OPT line leaves the rest of the line to be read. */
#define ASM_OPT_INCLUDE_ENDS_LINE 0
/* The assembly text gives a referenced symbol its information lines even
** when it is neither global nor local. */
#define ASM_TEXT_DECLARE_USED 1
/* Value kind 15 is the binary operator written " bit ". */
#define ASM_TEXT_BIT_OPERATOR 1
/* Hexadecimal numbers of the assembly text (-H) read "0x1F". */
#define ASM_TEXT_HEX_PREFIX "0x"
/* Outputs are written in large pieces: listings run to many megabytes. */
#define ASM_OUT_BUFFER (1 << 16)
/* The items of a PSECT's optim=: X(token name, p_optim bit). */
#define ASM_OPTIM_ITEMS(X)                                                    \
  X(PF_MERGE, 0x2) X(PF_SPLIT, 0x4) X(PF_INLINE, 0x8) X(PF_PA, 0x10)          \
  X(PF_JUMP, 0x20) X(PF_PEEP, 0x40) X(PF_REMOVE, 0x80) X(PF_CODECOV, 0x200)

/* Keyword tokens: X(name, code). */
#define ASM_KEYWORD_TOKENS(X)                                                 \
  X(SUBWF, 258) X(BCF, 259) X(COND, 260) X(DB, 261) X(DF, 262) X(MOVF, 264)   \
  X(SWAPF, 265) X(RRF, 266) X(BTFSC, 267) X(DECFSZ, 268) X(IORWF, 269)        \
  X(DECF, 270) X(ADDWF, 271) X(ASRF, 272) X(MOVLP, 273) X(BRW, 274)           \
  X(CALLW, 275) X(ADDFSR, 276) X(MOVIW, 277) X(MOVWI, 278) X(MOVI_OP, 279)    \
  X(MOVI_OFF, 280) X(DS, 281) X(ELSE, 282) X(ENDIF, 283) X(ENDM, 284)         \
  X(END, 285) X(ELSIF, 286) X(EQU, 287) X(EXITM, 288) X(EXTRN, 289)           \
  X(FILE, 290) X(FNADDR, 291) X(FNARG, 292) X(FNCALL, 293) X(FNCONF, 294)     \
  X(FNINDIR, 295) X(FNROOT, 296) X(FNSIZE, 297) X(F, 298) X(FNBREAK, 299)     \
  X(FNALIGN, 300) X(EXPAND, 301) X(IF, 302) X(INCLUDE, 303) X(IRP, 304)       \
  X(IRPC, 307) X(LINE, 308) X(LIST, 309) X(MESSG, 310) X(GOTO, 311)           \
  X(LITOP, 312) X(LOCAL, 313) X(RETURN, 314) X(CALL, 315) X(RETLW, 316)       \
  X(MOVLW, 317) X(MACRO, 319) X(NOOPER, 320) X(NUL, 321) X(LJMP, 323)         \
  X(PAGESEL, 324) X(BANKSEL, 325) X(MOVLB, 326) X(ORG, 327)                   \
  X(PAGELENGTH, 328) X(PAGEWIDTH, 329) X(PSECT, 330) X(PSECTFLAG, 331)        \
  X(ALIGN, 332) X(CONFIG, 333) X(PUBLIC, 334) X(REPT, 335) X(SET, 337)        \
  X(SIGNAT, 338) X(SUBTITLE, 339) X(TITLE, 340) X(W, 341) X(DABS, 348)        \
  X(DLABS, 349) X(CALLSTACK, 350) X(PROCESSOR, 352) X(LCALL, 353)             \
  X(TRIS, 354) X(MOVWF, 355) X(CLRF, 356) X(FCALL, 359) X(GLOBAL, 361)        \
  X(RADIX, 363) X(RADIXWORD, 364) X(ASMOPT, 375) X(TRAP, 381) X(SETCNT, 382)  \
  X(PYLON_IRQ, 383) X(PYLON_RET, 384) X(PYLON_PUSH, 385) X(PYLON_POP, 386)    \
  X(OPT, 389) X(FSR, 392) X(ASMOPT_ONOFF, 394) X(ASMOPT_PUSHPOP, 395)         \
  X(AO_ON, 396) X(AO_OFF, 397) X(AO_PUSH, 398) X(AO_POP, 399)                 \
  X(DEFINED, 413) X(UNARYFN, 414)                                             \
  X(PF_RELOC, 424) X(PF_SIZE, 425) X(PF_CLASS, 426) X(PF_SPACE, 427)          \
  X(PF_DELTA, 428) X(PF_WITH, 429) X(PF_PAD, 430) X(PF_MERGE, 431)            \
  X(PF_SPLIT, 432) X(PF_INLINE, 433) X(PF_KEEP, 434) X(PF_PA, 435)            \
  X(PF_OPTIM, 436) X(PF_JUMP, 437) X(PF_PEEP, 438) X(PF_REMOVE, 439)          \
  X(PF_GROUP, 440) X(PF_NOEXEC, 441) X(PF_MINKVG, 442) X(PF_CODECOV, 443)     \
  X(LO_C, 366) X(LO_T, 367) X(LO_R, 368) X(LO_N, 369) X(LO_X, 370)            \
  X(LO_P, 371) X(LO_ON, 372) X(LO_OFF, 373)

/* The scanner's own tokens: X(name, code).  The word operators and, not,
** eq ... shl ... mod share the codes of the punctuation they stand for. */
#define ASM_SCANNER_TOKENS(X)                                                 \
  X(COMMA, 263) X(EOL, 351) X(COLON, 362) X(LISTVAL, 365) X(HASH, 387)        \
  X(DOLLAR, 388) X(INC, 390) X(DEC, 391) X(STRING, 400) X(COMMENT, 401)       \
  X(AND, 402) X(OR, 403) X(NOT, 404) X(EQUALS, 405) X(RELOP, 406)             \
  X(MINUS, 407) X(PLUS, 408) X(SHIFT, 409) X(STAR, 410) X(DIV, 411)           \
  X(FWDLABEL, 415) X(BACKLABEL, 416) X(NUMBER, 417) X(LBRACK, 418)            \
  X(RBRACK, 419) X(LPAREN, 420) X(RPAREN, 421) X(IDENT, 422) X(FLOAT, 423)

enum {
#define ASM_X(name, code) TK_##name = code,
  ASM_KEYWORD_TOKENS(ASM_X)
#undef ASM_X
#define ASM_X(name, code) T_##name = code,
  ASM_SCANNER_TOKENS(ASM_X)
#undef ASM_X
  T_EOF = -1
};

/* Op types that are not keyword tokens: a label definition and a numeric
** temporary-label definition take the codes of the tokens that start them. */
#define OPT_LABEL T_IDENT
#define OPT_TLABEL T_NUMBER

#endif
