/*
** target (NYX18): the constants by which the assembler core differs in
** asnyx18's build.  The core includes this header through astarget.h when
** it is compiled with ASCORE_TARGET_NYX18; asnyx supplies its own.
**
** Token codes are shared by the scanner, the keyword tables and the grammar.
** The keyword tokens are the token classes of the keyword-table rows
** (keywords.h); the scanner's own codes follow.  The core knows some of
** them by the names it uses in both builds (TK_DB, T_IDENT, T_LISTVAL ...):
** those are aliases at the end.  Keep both lists in step with keywords.h.
*/
#ifndef ORVIK_AS_NYX18_TARGET_H
#define ORVIK_AS_NYX18_TARGET_H

#define ASM_TARGET_NAME "asnyx18"
/* The symbol flag that marks a symbol defined by DABS. */
#define ASM_DABS_FLAG 0x10000000ull
/* The machine name of the relocatable listing's IDENT record. */
#define ASM_RLF_MACHINE "Corvane NYX18"
/* The listing: the symbol table's page title, the digits of a symbol's
** value, and the relocation sizes of a line's address and of a symbol's
** value in the relocatable listing. */
#define ASM_LIST_SYMTAB_TITLE "\n\nCorvane Technology NYX18 Macro Assembler "
#define ASM_LIST_SYMBOL_DIGITS 6
#define ASM_LIST_ADDRESS_RELOC 4
#define ASM_LIST_SYMBOL_RELOC 4
/* Configuration registers are laid out in programming units that the
** target describes (code_cfgLayout and the byte hooks, cfgcode.h). */
#define ASM_CONFIG_UNITS 1
/* Configuration memory is addressed in bytes. */
#define ASM_CONFIG_DELTA 1

/* Settings of the statement handlers the grammars share (grammar.h). */
/* The node flag of ASMOPT OFF, also set by a ";volsfr" line. */
#define ASM_ASMOPT_OFF 0x40u
/* Every binary operator has one precedence. */
#define ASM_PRODUCT_CHAIN 0
/* A psect without code starts in a jump table also when it is current. */
#define ASM_PSECT_JUMPTABLE_ON_SWITCH 0
/* The least value of size=, reloc= and delta= on a PSECT line. */
#define ASM_PSECT_VALUE_LEAST 1
/* Every token returned is counted, a pushed-back one again when it is read again. */
#define ASM_RECOUNT_PUSHED 1
/* A line marker without a number ends the C position. */
#define ASM_MARKER_ENDS_CPOSITION 1
/* A statement's trailing comment goes to the node it made, or to none. */
#define ASM_TRAILING_TO_LAST 0
/* The least page width (c=) and length (n=) of LIST that is no 859 or 861. */
#define ASM_LIST_SIZE_LEAST 1
/* Recovery after an error at the line end reads on from the next line. */
#define ASM_RECOVER_SKIPS_AT_EOL 0
/* A statement that fails makes no node: the one it made is taken out. */
#define ASM_UNLINK_FAILED 1
/* OPT may stand alone on its line. */
#define ASM_OPT_MAY_BE_EMPTY 1
/* INCLUDE in an OPT line ends the line, as the INCLUDE directive does. */
#define ASM_OPT_INCLUDE_ENDS_LINE 1
/* The assembly text declares only global and local symbols. */
#define ASM_TEXT_DECLARE_USED 0
/* Value kind 15 is no operator in the assembly text. */
#define ASM_TEXT_BIT_OPERATOR 0
/* Hexadecimal numbers of the assembly text (-H) read "$1F". */
#define ASM_TEXT_HEX_PREFIX "$"
/* Outputs keep the default stdio buffering. */
#define ASM_OUT_BUFFER 0
/* The items of a PSECT's optim=: X(token name, p_optim bit). */
#define ASM_OPTIM_ITEMS(X)                                                     \
  X(PF_INLINE, 0x08) X(PF_PA, 0x10) X(PF_JUMP, 0x20) X(PF_PEEP, 0x40)          \
  X(PF_REMOVE, 0x80) X(PF_CODECOV, 0x200)
/* The operand words that also name a symbol where a directive wants one
** (fncall f,w ...), and the qualifier "c:" a declared name may carry. */
#define ASM_NAME_WORD(t) \
  ((t) == TK_KW_W || (t) == TK_KW_F || (t) == TK_KW_B || (t) == TK_KW_C || (t) == TK_KW_A)
#define ASM_NAME_QUALIFIER TK_KW_C

/* Keyword tokens: X(name, code). */
#define ASM_KEYWORD_TOKENS(X)                                                  \
  X(SUBWF, 258) X(BITOP, 259) X(COND, 260) X(DATA, 262) X(DF, 263)             \
  X(MOVF, 265) X(SWAPF, 266) X(ROTATE, 267) X(MOVFF, 268) X(MOVFFL, 269)       \
  X(CALLW, 270) X(FSROP, 271) X(PUSHPOP, 272) X(LFSR, 273) X(BRA, 274)         \
  X(BCOND, 275) X(KW_B, 276) X(KW_C, 277) X(KW_A, 278) X(NOACCESS, 279)        \
  X(RCALL, 280) X(BITSKIP, 281) X(DECSKIP, 282) X(LOGICWF, 283)                \
  X(INCDEC, 284) X(ADDWF, 285) X(MULWF, 286) X(CMPSKIP, 287) X(ULNK, 288)      \
  X(MOVSF, 289) X(MOVSFL, 290) X(MOVSS, 291) X(PUSHL, 292) X(DS, 293)          \
  X(DABS, 294) X(ELSE, 295) X(ENDIF, 296) X(ENDM, 297) X(END, 298)             \
  X(ELSIF, 299) X(EQU, 300) X(EXITM, 301) X(EXTRN, 302) X(FILE, 303)           \
  X(FNADDR, 304) X(FNARG, 305) X(FNCALL, 306) X(FNCONF, 307) X(FNINDIR, 308)   \
  X(FNROOT, 309) X(FNSIZE, 310) X(KW_F, 311) X(FNBREAK, 312) X(FNALIGN, 313)   \
  X(EXPAND, 314) X(IF, 315) X(INCLUDE, 316) X(IRP, 317) X(IRPC, 321)           \
  X(LINE, 322) X(LIST, 323) X(MESSG, 324) X(GOTO, 325) X(LITOP, 326)           \
  X(LOCAL, 327) X(RETURN, 328) X(CALL, 329) X(RETLW, 330) X(MOVLW, 331)        \
  X(MACRO, 332) X(INHERENT, 333) X(NUL, 334) X(PAGESEL, 336) X(BANKSEL, 337)   \
  X(MOVLB, 338) X(ORG, 339) X(PAGELENGTH, 340) X(PAGEWIDTH, 341) X(PSECT, 343) \
  X(PSECTFLAG, 344) X(PUBLIC, 345) X(REPT, 346) X(SET, 348) X(SIGNAT, 349)     \
  X(SUBTITLE, 351) X(TITLE, 352) X(KW_W, 353) X(CALLSTACK, 357)                \
  X(PROCESSOR, 359) X(MOVWF, 360) X(FAOP, 361) X(TRAP, 362) X(TRET, 363)       \
  X(DEBUGOP, 364) X(SETCNT, 365) X(GLOBAL, 366) X(RADIX, 368)                  \
  X(RADIXNAME, 369) X(TBL, 380) X(TBLMODE, 382) X(OPT, 385)                    \
  X(ASMOPT_ONOFF, 386) X(ASMOPT_PUSHPOP, 387) X(ASMOPT, 390) X(AO_ON, 391)     \
  X(AO_OFF, 392) X(AO_PUSH, 393) X(AO_POP, 394) X(ALIGN, 395) X(BADRAM, 396)   \
  X(MAXRAM, 397) X(CONFIG, 398) X(DEFINED, 412) X(UNARYFN, 413)                \
  X(LO_C, 371) X(LO_T, 372) X(LO_R, 373) X(LO_N, 374) X(LO_X, 375)             \
  X(LO_P, 376) X(LO_ON, 377) X(LO_OFF, 378)                                    \
  X(PF_RELOC, 423) X(PF_SIZE, 424) X(PF_CLASS, 425) X(PF_SPACE, 426)           \
  X(PF_DELTA, 427) X(PF_WITH, 428) X(PF_LIMIT, 429) X(PF_INLINE, 430)          \
  X(PF_KEEP, 431) X(PF_NOEXEC, 432) X(PF_OPTIM, 433) X(PF_PA, 434)             \
  X(PF_JUMP, 435) X(PF_PEEP, 436) X(PF_REMOVE, 437) X(PF_LOWDATA, 438)         \
  X(PF_GROUP, 439) X(PF_MINKVG, 440) X(PF_CODECOV, 441)

/* The scanner's own tokens: X(name, code).  The word operators (and, eq,
** shl, mod, not ...) share the codes of the punctuation they stand for. */
#define ASM_SCANNER_TOKENS(X)                                                  \
  X(COMMA, 261) X(EOL, 358) X(COLON, 367) X(DEVNAME, 370) X(HASH, 383)         \
  X(DOLLAR, 384) X(STRING, 399) X(COMMENT, 400) X(ANDOP, 401) X(OROP, 402)     \
  X(NOT, 403) X(EQUALS, 404) X(RELOP, 405) X(MINUS, 406) X(PLUS, 407)          \
  X(SHIFTOP, 408) X(STAR, 409) X(DIVOP, 410) X(FWDLABEL, 414)                  \
  X(BACKLABEL, 415) X(NUMBER, 416) X(RBRACK, 417) X(LBRACK, 418)               \
  X(LPAREN, 419) X(RPAREN, 420) X(IDENT, 421) X(FLOAT, 422)

enum {
#define ASM_X(name, code) TK_##name = code,
  ASM_KEYWORD_TOKENS(ASM_X)
#undef ASM_X
#define ASM_X(name, code) T_##name = code,
  ASM_SCANNER_TOKENS(ASM_X)
#undef ASM_X
  T_EOF = -1,
  /* The names the core uses in both builds. */
  TK_DB = TK_DATA,
  T_LISTVAL = T_DEVNAME,
  T_AND = T_ANDOP,
  T_OR = T_OROP,
  T_SHIFT = T_SHIFTOP,
  T_DIV = T_DIVOP
};

/* Op types that are not keyword tokens: a label definition and a numeric
** temporary-label definition take the codes of the tokens that start them. */
#define OPT_LABEL T_IDENT
#define OPT_TLABEL T_NUMBER

#endif
