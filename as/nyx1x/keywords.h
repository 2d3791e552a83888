/*
** keywords (NYX12/NYX14): the rows of the assembler's five keyword tables
** and the lookups over them.  Each table is one X-macro list of rows; the
** bucket arrays and the main table's first-character filter are computed
** from the lists at compile time (kwtab.cpp), so the lists are the only
** place a keyword is written.  Token names are those of target.h; keep the
** two in step.
**
** Families: the architecture bits of the device database (1 NYX12, 2 NYX12E,
** 4 NYX12IE, 8 NYX14, 16 NYX14E, 32 NYX14EX); ALL for every device, NONE
** for a word that sets no family (operators, destinations).
*/
#ifndef ORVIK_AS_NYX1X_KEYWORDS_H
#define ORVIK_AS_NYX1X_KEYWORDS_H

#include <cstdint>

#include "lexutil.h"

/* Lists the words the assembler knows as X-macro rows, each tying a spelling to a token. A user
   defines X with the arity of the list, four arguments for the main one and two for the LIST
   options, and expands it. Sub-codes tell apart words under one token and mean nothing alone: 22
   is movlp under TK_MOVLP but decfsz under TK_DECFSZ. A word may stand in several lists, as global
   does, so the context has to pick the table. op_keywordName goes back from token and sub-code to
   a spelling, though rrf and rrcf share one such pair. */
struct OpNode;

/* Sets all 32 bits, not just the 63 that the six families add up to, so the AND with any device's
   bit is nonzero: for NYX14E, 0xFFFFFFFF & 16 is 16. Masks are sets, to be tested with AND and not
   compared for equality with one family. A family added at bit 64 would get these rows at once,
   while rows with the narrower masks below would stay closed to it until widened. Instructions
   marked this way then also need an opcode for the new core. */
#define KWF_ALL 0xFFFFFFFFu
/* Carried by words that stand inside operands, such as w, f, fsr0, low and shl, which say nothing
   about the device. Its AND with a device bit is 0, and so is that of an instruction the device
   lacks: addfsr on NYX14 gives 48 & 8, also 0. A zero result alone therefore cannot separate a
   word without a family from one that belongs to another core; the mask itself has to be looked at
   for that. Do not use it to switch a row off. */
#define KWF_NONE 0u
/* The sum 1 + 2 + 4, used for option and tris. A mask has to agree with the columns of
   NYX1X_OPCODES in emobj.h: OPTION has an opcode in the first three columns and -1 in the others,
   which is this set. Opening a row to a core whose column holds -1 would accept a word that has no
   encoding there. The rows retfie and return use the single bit 4 with KWF_M instead of this mask,
   because their first two columns are -1. */
#define KWF_B 7u           /* NYX12, NYX12E, NYX12IE */
/* The sum 2 + 4, which is KWF_B without plain NYX12. Its one use is movlb, joined with KWF_E: 6 |
   48 is 54, leaving out just the bits 1 and 8. That matches the MOVLB row of NYX1X_OPCODES, where
   the NYX12 and NYX14 columns hold -1 and the other four an opcode. The opcode differs between
   those cores, 0x010, 0x0020 or 0x0140, yet the keyword needs a single row, since its sub-code 15
   selects the table row and the device selects the column. */
#define KWF_BE 6u          /* NYX12E, NYX12IE */
/* The sum 8 + 16 + 32, for words that every NYX14 core has, such as addlw and sublw, whose first
   three opcode columns are -1. Those two share TK_LITOP with andlw, iorlw and xorlw, which are
   open to all devices, so the token does not tell whether a core has the instruction; the mask of
   the single row does. For retfie and return the NYX12IE bit is added, 4 | 56 being 60, so they
   are also known on that one NYX12 core. */
#define KWF_M 56u          /* NYX14, NYX14E, NYX14EX */
/* The sum 16 + 32, a subset of KWF_M without plain NYX14, so a row needs one or the other and not
   both. Some of its words share a token with a general instruction: bra is TK_GOTO with sub-code
   23 beside goto with 0, and subwfb is TK_SUBWF with 2 beside subwf with 4. Code that tests the
   token alone handles both, as the TK_GOTO tests in inline.cpp do, and has to read the sub-code
   where the difference matters. */
#define KWF_E 48u          /* NYX14E, NYX14EX */

/* Main table: X(name, token, sub-code, families), grouped by token. */
#define NYX1X_MAIN_KEYWORDS(X)                                                     \
  X("subwf", TK_SUBWF, 4, KWF_ALL) X("subwfb", TK_SUBWF, 2, KWF_E)                       \
  X("bcf", TK_BCF, 4, KWF_ALL) X("bsf", TK_BCF, 5, KWF_ALL)                              \
  X("nocond", TK_COND, 0, KWF_ALL) X("cond", TK_COND, 1, KWF_ALL)                        \
  X("db", TK_DB, 1, KWF_ALL) X("dw", TK_DB, 2, KWF_ALL) X("ddw", TK_DB, 4, KWF_ALL)         \
  X("df", TK_DF, 4, KWF_ALL)                                                          \
  X("movf", TK_MOVF, 16, KWF_ALL)                                                     \
  X("swapf", TK_SWAPF, 28, KWF_ALL)                                                   \
  X("rrf", TK_RRF, 24, KWF_ALL) X("rrcf", TK_RRF, 24, KWF_ALL) X("rlf", TK_RRF, 26, KWF_ALL) \
  X("rlcf", TK_RRF, 26, KWF_ALL)                                                      \
  X("btfsc", TK_BTFSC, 6, KWF_ALL) X("btfss", TK_BTFSC, 7, KWF_ALL)                      \
  X("decfsz", TK_DECFSZ, 22, KWF_ALL) X("incfsz", TK_DECFSZ, 30, KWF_ALL)                \
  X("iorwf", TK_IORWF, 8, KWF_ALL) X("andwf", TK_IORWF, 10, KWF_ALL)                     \
  X("xorwf", TK_IORWF, 12, KWF_ALL)                                                   \
  X("decf", TK_DECF, 6, KWF_ALL) X("comf", TK_DECF, 18, KWF_ALL) X("incf", TK_DECF, 20, KWF_ALL) \
  X("addwf", TK_ADDWF, 14, KWF_ALL) X("addwfc", TK_ADDWF, 16, KWF_E)                     \
  X("asrf", TK_ASRF, 18, KWF_E) X("lslf", TK_ASRF, 19, KWF_E) X("lsrf", TK_ASRF, 20, KWF_E) \
  X("movlp", TK_MOVLP, 22, KWF_E)                                                     \
  X("brw", TK_BRW, 24, KWF_E)                                                         \
  X("callw", TK_CALLW, 25, KWF_E)                                                     \
  X("addfsr", TK_ADDFSR, 27, KWF_E)                                                   \
  X("moviw", TK_MOVIW, 28, KWF_E)                                                     \
  X("movwi", TK_MOVWI, 29, KWF_E)                                                     \
  X("movi_op", TK_MOVI_OP, 16, KWF_E)                                                 \
  X("movi_off", TK_MOVI_OFF, 16128, KWF_E)                                            \
  X("ds", TK_DS, 0, KWF_ALL)                                                          \
  X("else", TK_ELSE, 0, KWF_ALL)                                                      \
  X("endif", TK_ENDIF, 0, KWF_ALL)                                                    \
  X("endm", TK_ENDM, 0, KWF_ALL)                                                      \
  X("end", TK_END, 0, KWF_ALL)                                                        \
  X("elsif", TK_ELSIF, 0, KWF_ALL)                                                    \
  X("equ", TK_EQU, 0, KWF_ALL)                                                        \
  X("exitm", TK_EXITM, 0, KWF_ALL)                                                    \
  X("extrn", TK_EXTRN, 0, KWF_ALL)                                                    \
  X("file", TK_FILE, 0, KWF_ALL)                                                      \
  X("fnaddr", TK_FNADDR, 0, KWF_ALL)                                                  \
  X("fnarg", TK_FNARG, 0, KWF_ALL)                                                    \
  X("fncall", TK_FNCALL, 0, KWF_ALL)                                                  \
  X("fnconf", TK_FNCONF, 0, KWF_ALL)                                                  \
  X("fnindir", TK_FNINDIR, 0, KWF_ALL)                                                \
  X("fnroot", TK_FNROOT, 0, KWF_ALL)                                                  \
  X("fnsize", TK_FNSIZE, 0, KWF_ALL)                                                  \
  X("f", TK_F, 0, KWF_NONE)                                                           \
  X("fnbreak", TK_FNBREAK, 0, KWF_ALL)                                                \
  X("fnalign", TK_FNALIGN, 0, KWF_ALL)                                                \
  X("noexpand", TK_EXPAND, 0, KWF_ALL) X("expand", TK_EXPAND, 1, KWF_ALL)                \
  X("if", TK_IF, 0, KWF_ALL)                                                          \
  X("include", TK_INCLUDE, 0, KWF_ALL)                                                \
  X("irp", TK_IRP, 0, KWF_ALL)                                                        \
  X("irpc", TK_IRPC, 0, KWF_ALL)                                                      \
  X("line", TK_LINE, 0, KWF_ALL)                                                      \
  X("nolist", TK_LIST, 0, KWF_ALL) X("list", TK_LIST, 1, KWF_ALL)                        \
  X("messg", TK_MESSG, 0, KWF_ALL) X("error", TK_MESSG, 1, KWF_ALL)                      \
  X("goto", TK_GOTO, 0, KWF_ALL) X("bra", TK_GOTO, 23, KWF_E)                            \
  X("andlw", TK_LITOP, 9, KWF_ALL) X("iorlw", TK_LITOP, 10, KWF_ALL)                     \
  X("xorlw", TK_LITOP, 12, KWF_ALL) X("addlw", TK_LITOP, 7, KWF_M) X("sublw", TK_LITOP, 8, KWF_M) \
  X("local", TK_LOCAL, 0, KWF_ALL)                                                    \
  X("retfie", TK_RETURN, 5, 4u | KWF_M) X("return", TK_RETURN, 6, 4u | KWF_M)            \
  X("call", TK_CALL, 2304, KWF_ALL)                                                   \
  X("retlw", TK_RETLW, 13, KWF_ALL)                                                   \
  X("movlw", TK_MOVLW, 11, KWF_ALL)                                                   \
  X("macro", TK_MACRO, 0, KWF_ALL)                                                    \
  X("clrw", TK_NOOPER, 0, KWF_ALL) X("clrwdt", TK_NOOPER, 1, KWF_ALL)                    \
  X("nop", TK_NOOPER, 2, KWF_ALL) X("sleep", TK_NOOPER, 4, KWF_ALL)                      \
  X("nop2", TK_NOOPER, 255, KWF_ALL) X("option", TK_NOOPER, 3, KWF_B)                    \
  X("reset", TK_NOOPER, 26, KWF_E)                                                    \
  X("nul", TK_NUL, 8, KWF_NONE)                                                       \
  X("ljmp", TK_LJMP, 0, KWF_ALL)                                                      \
  X("pagesel", TK_PAGESEL, 0, KWF_ALL)                                                \
  X("banksel", TK_BANKSEL, 0, KWF_ALL)                                                \
  X("movlb", TK_MOVLB, 15, KWF_BE | KWF_E)                                            \
  X("org", TK_ORG, 0, KWF_ALL)                                                        \
  X("pagelength", TK_PAGELENGTH, 1, KWF_ALL)                                          \
  X("pagewidth", TK_PAGEWIDTH, 1, KWF_ALL)                                            \
  X("psect", TK_PSECT, 0, KWF_ALL)                                                    \
  X("align", TK_ALIGN, 0, KWF_ALL)                                                    \
  X("config", TK_CONFIG, 0, KWF_ALL)                                                  \
  X("public", TK_PUBLIC, 0, KWF_ALL)                                                  \
  X("rept", TK_REPT, 0, KWF_ALL)                                                      \
  X("set", TK_SET, 0, KWF_ALL)                                                        \
  X("signat", TK_SIGNAT, 0, KWF_ALL)                                                  \
  X("subtitle", TK_SUBTITLE, 1, KWF_ALL)                                              \
  X("title", TK_TITLE, 1, KWF_ALL)                                                    \
  X("w", TK_W, 0, KWF_NONE)                                                           \
  X("dabs", TK_DABS, 0, KWF_ALL)                                                      \
  X("dlabs", TK_DLABS, 0, KWF_E)                                                      \
  X("callstack", TK_CALLSTACK, 1, KWF_ALL)                                            \
  X("processor", TK_PROCESSOR, 0, KWF_ALL)                                            \
  X("lcall", TK_LCALL, 2304, KWF_ALL)                                                 \
  X("tris", TK_TRIS, 0, KWF_B)                                                        \
  X("movwf", TK_MOVWF, 1, KWF_ALL)                                                    \
  X("clrf", TK_CLRF, 3, KWF_ALL)                                                      \
  X("fcall", TK_FCALL, 2304, KWF_ALL)                                                 \
  X("global", TK_GLOBAL, 0, KWF_ALL)                                                  \
  X("radix", TK_RADIX, 0, KWF_ALL)                                                    \
  X("oct", TK_RADIXWORD, 8, KWF_ALL) X("dec", TK_RADIXWORD, 10, KWF_ALL)                 \
  X("hex", TK_RADIXWORD, 16, KWF_ALL)                                                 \
  X("asmopt", TK_ASMOPT, 0, KWF_ALL)                                                  \
  X("trap", TK_TRAP, 3, KWF_M)                                                        \
  X("setcnt", TK_SETCNT, 0, KWF_M)                                                    \
  X("pylon_irq", TK_PYLON_IRQ, 2, KWF_E)                                              \
  X("pylon_ret", TK_PYLON_RET, 4, KWF_E)                                              \
  X("pylon_push", TK_PYLON_PUSH, 5, KWF_E)                                            \
  X("pylon_pop", TK_PYLON_POP, 6, KWF_E)                                              \
  X("opt", TK_OPT, 0, KWF_ALL)                                                        \
  X("fsr0", TK_FSR, 0, KWF_NONE) X("fsr1", TK_FSR, 1, KWF_NONE)                          \
  X("and", T_AND, 1, KWF_NONE)                                                       \
  X("not", T_NOT, 19, KWF_NONE)                                                      \
  X("eq", T_RELOP, 3, KWF_NONE) X("ne", T_RELOP, 12, KWF_NONE) X("gt", T_RELOP, 6, KWF_NONE) \
  X("ge", T_RELOP, 5, KWF_NONE) X("lt", T_RELOP, 8, KWF_NONE) X("le", T_RELOP, 7, KWF_NONE) \
  X("shl", T_SHIFT, 15, KWF_NONE) X("shr", T_SHIFT, 16, KWF_NONE)                      \
  X("ror", T_SHIFT, 23, KWF_NONE) X("rol", T_SHIFT, 24, KWF_NONE)                      \
  X("mod", T_DIV, 10, KWF_NONE)                                                      \
  X("defined", TK_DEFINED, 0, KWF_NONE)                                               \
  X("seg", TK_UNARYFN, 14, KWF_NONE) X("low", TK_UNARYFN, 20, KWF_NONE)                  \
  X("high", TK_UNARYFN, 21, KWF_NONE) X("highword", TK_UNARYFN, 22, KWF_NONE)            \
  X("float24", TK_UNARYFN, 26, KWF_NONE) X("normalize32", TK_UNARYFN, 27, KWF_NONE)

/* Psect flags: X(name, token, sub-code). */
#define NYX1X_PSECT_FLAG_KEYWORDS(X)                                                 \
  X("global", TK_PSECTFLAG, 16) X("pure", TK_PSECTFLAG, 32) X("ovrld", TK_PSECTFLAG, 64)      \
  X("abs", TK_PSECTFLAG, 128) X("bit", TK_PSECTFLAG, 1024) X("local", TK_PSECTFLAG, 2048)     \
  X("inpage", TK_PSECTFLAG, 2048) X("note", TK_PSECTFLAG, 4096) X("reloc", TK_PF_RELOC, 0)    \
  X("size", TK_PF_SIZE, 0) X("class", TK_PF_CLASS, 0) X("space", TK_PF_SPACE, 0)              \
  X("delta", TK_PF_DELTA, 0) X("with", TK_PF_WITH, 0) X("pad", TK_PF_PAD, 0)                  \
  X("merge", TK_PF_MERGE, 0) X("split", TK_PF_SPLIT, 0) X("inline", TK_PF_INLINE, 0)          \
  X("keep", TK_PF_KEEP, 0) X("pa", TK_PF_PA, 0) X("optim", TK_PF_OPTIM, 0)                    \
  X("jump", TK_PF_JUMP, 0) X("peep", TK_PF_PEEP, 0) X("remove", TK_PF_REMOVE, 0)              \
  X("group", TK_PF_GROUP, 0) X("noexec", TK_PF_NOEXEC, 0) X("minkvg", TK_PF_MINKVG, 0)        \
  X("codecov", TK_PF_CODECOV, 0)

/* Listing controls (OPT operands): X(name, token, sub-code). */
#define NYX1X_CONTROL_KEYWORDS(X)                                                    \
  X("nolist", TK_LIST, 0) X("list", TK_LIST, 1) X("nocond", TK_COND, 0) X("cond", TK_COND, 1)    \
  X("noexpand", TK_EXPAND, 0) X("expand", TK_EXPAND, 1) X("include", TK_INCLUDE, 1)           \
  X("title", TK_TITLE, 1) X("subtitle", TK_SUBTITLE, 1) X("pagewidth", TK_PAGEWIDTH, 1)       \
  X("pagelength", TK_PAGELENGTH, 1) X("stack", TK_CALLSTACK, 0) X("callstack", TK_CALLSTACK, 1) \
  X("asmopt_off", TK_ASMOPT_ONOFF, 0) X("asmopt_on", TK_ASMOPT_ONOFF, 1)                   \
  X("asmopt_pop", TK_ASMOPT_PUSHPOP, 0) X("asmopt_push", TK_ASMOPT_PUSHPOP, 1)

/* Optimizer controls (after ASMOPT): X(name, token, sub-code). */
#define NYX1X_ASMOPT_KEYWORDS(X) \
  X("off", TK_AO_OFF, 0) X("on", TK_AO_ON, 1) X("push", TK_AO_PUSH, 2) X("pop", TK_AO_POP, 3)

/* LIST options: X(name, token); every value 0. */
#define NYX1X_LIST_OPTIONS(X)                                                    \
  X("c", TK_LO_C) X("t", TK_LO_T) X("r", TK_LO_R) X("n", TK_LO_N) X("x", TK_LO_X) X("p", TK_LO_P) \
  X("on", TK_LO_ON) X("off", TK_LO_OFF)

/* The built tables (for tests and for the lookups). */
extern const KwTable kKwMain, kKwPsectFlags, kKwControls, kKwAsmopt;
/* Concerns the fifth list, NYX1X_LIST_OPTIONS, which has no KwTable among the four declared above.
   Its rows carry a name and a token but no sub-code or families, so an X written for another list
   does not fit it. The list now holds eight rows, c, t, r, n, x, p, on and off. The words on and
   off also stand in the ASMOPT list under other tokens, TK_AO_ON and TK_AO_OFF, so the two lists
   must not be searched as one. */
uint32_t kw_listOptionCount(void);

/* Name of the main-table row of the node's type and sub-code; message 992
** and "" when there is none. */
const char *op_keywordName(const OpNode *op);

#endif
