/*
** keywords (NYX18): the rows of asnyx18's keyword tables, their probes, the
** reverse lookup of an instruction node, and the rule that chooses the
** access-bank bit of a file-register operand that does not say it.
**
** Each table is one X-macro list of rows; the hash indexes and the main
** table's first-character filter are computed from the lists at compile
** time (kwtab.cpp), so the lists are the only place a keyword is written.
** The tables and their probes are a source of their own (kwtab.cpp), which
** the NYX18 code generator links too (kw_find); it needs nothing of the
** assembler but the core's keyword machinery (lexutil.h).  The access rule
** reads the assembler's settings and lives with the parser (access.cpp).
** Token names are those of target.h; keep the two in step.
**
** Families: architecture bits of the device database; KWF_ALL is NYX18,
** NYX18X and NYX18V, KWF_X NYX18X only, 0 a word that is no instruction.
** Status flags (written and read): C 1, DC 2, Z 4, OV 8, N 16.
**
** Module state: none (the tables are constant).
*/
#ifndef ORVIK_AS_NYX18_KEYWORDS_H
#define ORVIK_AS_NYX18_KEYWORDS_H

#include <cstdint>

#include "lexutil.h"

struct OpNode;
struct OpOperand;

#define KWF_ALL 0x380u
#define KWF_X 0x100u

enum : uint32_t { SF18_C = 1, SF18_DC = 2, SF18_Z = 4, SF18_OV = 8, SF18_N = 16 };
#define SF18_ALL (SF18_C | SF18_DC | SF18_Z | SF18_OV | SF18_N)
#define SF18_ZN (SF18_Z | SF18_N)
#define SF18_CZN (SF18_C | SF18_Z | SF18_N)

/* Operators and functions (rows 0-32): X(name, token, opcode). */
#define NYX18_OPERATOR_KEYWORDS(X)                                                          \
  X("nul", TK_NUL, 8) X("float24", TK_UNARYFN, 0x1A) X("normalize32", TK_UNARYFN, 0x1B)     \
  X("low", TK_UNARYFN, 0x14) X("high", TK_UNARYFN, 0x15) X("highword", TK_UNARYFN, 0x16)     \
  X("seg", TK_UNARYFN, 0x0E) X("defined", TK_DEFINED, 0) X("mod", T_DIVOP, 0x0A)            \
  X("shl", T_SHIFTOP, 0x0F) X("shr", T_SHIFTOP, 0x10) X("rol", T_SHIFTOP, 0x18)             \
  X("ror", T_SHIFTOP, 0x17) X("eq", T_RELOP, 3) X("ne", T_RELOP, 0x0C) X("gt", T_RELOP, 6)   \
  X("ge", T_RELOP, 5) X("lt", T_RELOP, 8) X("le", T_RELOP, 7) X("=", T_RELOP, 3)             \
  X("<>", T_RELOP, 0x0C) X(">", T_RELOP, 6) X(">=", T_RELOP, 5) X("<", T_RELOP, 8)           \
  X("<=", T_RELOP, 7) X("not", T_NOT, 0x13) X("^", T_ANDOP, 0x12) X("&", T_ANDOP, 1)         \
  X("and", T_ANDOP, 1) X("|", T_ANDOP, 0x19) X("hex", TK_RADIXNAME, 16)                     \
  X("dec", TK_RADIXNAME, 10) X("oct", TK_RADIXNAME, 8)

/* The instruction set (rows 33-131): X(name, token, opcode, family, written, read). */
#define NYX18_INSTRUCTION_KEYWORDS(X)                                                       \
  X("addwf", TK_ADDWF, 0x2400, KWF_ALL, SF18_ALL, 0)                                        \
  X("addwfc", TK_ADDWF, 0x2000, KWF_ALL, SF18_ALL, SF18_C)                                  \
  X("andwf", TK_LOGICWF, 0x1400, KWF_ALL, SF18_ZN, 0)                                       \
  X("iorwf", TK_LOGICWF, 0x1000, KWF_ALL, SF18_ZN, 0)                                       \
  X("xorwf", TK_LOGICWF, 0x1800, KWF_ALL, SF18_ZN, 0)                                       \
  X("comf", TK_INCDEC, 0x1C00, KWF_ALL, SF18_ZN, 0)                                         \
  X("decf", TK_INCDEC, 0x0400, KWF_ALL, SF18_ALL, 0)                                        \
  X("decfsz", TK_DECSKIP, 0x2C00, KWF_ALL, 0, 0)                                            \
  X("dcfsnz", TK_DECSKIP, 0x4C00, KWF_ALL, 0, 0)                                            \
  X("incf", TK_INCDEC, 0x2800, KWF_ALL, SF18_ALL, 0)                                        \
  X("incfsz", TK_DECSKIP, 0x3C00, KWF_ALL, 0, 0)                                            \
  X("infsnz", TK_DECSKIP, 0x4800, KWF_ALL, 0, 0)                                            \
  X("movf", TK_MOVF, 0x5000, KWF_ALL, SF18_ZN, 0)                                           \
  X("rlcf", TK_ROTATE, 0x3400, KWF_ALL, SF18_CZN, SF18_C)                                   \
  X("rlncf", TK_ROTATE, 0x4400, KWF_ALL, SF18_ZN, 0)                                        \
  X("rrcf", TK_ROTATE, 0x3000, KWF_ALL, SF18_CZN, SF18_C)                                   \
  X("rrncf", TK_ROTATE, 0x4000, KWF_ALL, SF18_ZN, 0)                                        \
  X("subwf", TK_SUBWF, 0x5C00, KWF_ALL, SF18_ALL, 0)                                        \
  X("subwfb", TK_SUBWF, 0x5800, KWF_ALL, SF18_ALL, SF18_C)                                  \
  X("subfwb", TK_SUBWF, 0x5400, KWF_ALL, SF18_ALL, SF18_C)                                  \
  X("swapf", TK_SWAPF, 0x3800, KWF_ALL, 0, 0)                                               \
  X("movff", TK_MOVFF, 0xC000, KWF_ALL, 0, 0)                                               \
  X("movffl", TK_MOVFFL, 0x0060, KWF_X, 0, 0)                                               \
  X("bc", TK_BCOND, 0xE200, KWF_ALL, 0, SF18_C)                                             \
  X("bmi", TK_BCOND, 0xE600, KWF_ALL, 0, SF18_N)                                            \
  X("bnc", TK_BCOND, 0xE300, KWF_ALL, 0, SF18_C)                                            \
  X("bn", TK_BCOND, 0xE600, KWF_ALL, 0, SF18_N)                                             \
  X("bnn", TK_BCOND, 0xE700, KWF_ALL, 0, SF18_N)                                            \
  X("bnv", TK_BCOND, 0xE500, KWF_ALL, 0, SF18_OV)                                           \
  X("bnov", TK_BCOND, 0xE500, KWF_ALL, 0, SF18_OV)                                          \
  X("bnz", TK_BCOND, 0xE100, KWF_ALL, 0, SF18_Z)                                            \
  X("bz", TK_BCOND, 0xE000, KWF_ALL, 0, SF18_Z)                                             \
  X("bov", TK_BCOND, 0xE400, KWF_ALL, 0, SF18_OV)                                           \
  X("bra", TK_BRA, 0xD000, KWF_ALL, 0, 0)                                                   \
  X("rcall", TK_RCALL, 0xD800, KWF_ALL, 0, 0)                                               \
  X("clrf", TK_FAOP, 0x6A00, KWF_ALL, SF18_Z, 0)                                            \
  X("setf", TK_FAOP, 0x6800, KWF_ALL, 0, 0)                                                 \
  X("negf", TK_FAOP, 0x6C00, KWF_ALL, SF18_ALL, 0)                                          \
  X("movwf", TK_MOVWF, 0x6E00, KWF_ALL, 0, 0)                                               \
  X("cpfseq", TK_CMPSKIP, 0x6200, KWF_ALL, 0, 0)                                            \
  X("cpfsgt", TK_CMPSKIP, 0x6400, KWF_ALL, 0, 0)                                            \
  X("cpfslt", TK_CMPSKIP, 0x6000, KWF_ALL, 0, 0)                                            \
  X("tstfsz", TK_CMPSKIP, 0x6600, KWF_ALL, 0, 0)                                            \
  X("mulwf", TK_MULWF, 0x0200, KWF_ALL, 0, 0)                                               \
  X("tblrd", TK_TBL, 0x0008, KWF_ALL, 0, 0)                                                 \
  X("tblwt", TK_TBL, 0x000C, KWF_ALL, 0, 0)                                                 \
  X("tblwtpostinc", TK_TBLMODE, 0x000D, KWF_ALL, 0, 0)                                      \
  X("tblwtpostdec", TK_TBLMODE, 0x000E, KWF_ALL, 0, 0)                                      \
  X("tblwtpreinc", TK_TBLMODE, 0x000F, KWF_ALL, 0, 0)                                       \
  X("tblrdpostdec", TK_TBLMODE, 0x000A, KWF_ALL, 0, 0)                                      \
  X("tblrdpostinc", TK_TBLMODE, 0x0009, KWF_ALL, 0, 0)                                      \
  X("tblrdpreinc", TK_TBLMODE, 0x000B, KWF_ALL, 0, 0)                                       \
  X("daw", TK_INHERENT, 0x0007, KWF_ALL, SF18_C, SF18_C | SF18_DC)                          \
  X("clrw", TK_INHERENT, 0x6AF3, KWF_ALL, SF18_Z, 0)                                        \
  X("clrwdt", TK_INHERENT, 0x0004, KWF_ALL, 0, 0)                                           \
  X("halt", TK_INHERENT, 0x0001, KWF_ALL, 0, 0)                                             \
  X("nop", TK_INHERENT, 0xF000, KWF_ALL, 0, 0)                                              \
  X("nop2", TK_INHERENT, 0xFFFF, KWF_ALL, 0, 0)                                             \
  X("sleep", TK_INHERENT, 0x0003, KWF_ALL, 0, 0)                                            \
  X("reset", TK_INHERENT, 0x00FF, KWF_ALL, SF18_ALL, 0)                                     \
  X("trap", TK_TRAP, 0x0000, KWF_ALL, 0, 0)                                                 \
  X("tret", TK_TRET, 0x00E1, KWF_ALL, 0, 0)                                                 \
  X("dboff", TK_DEBUGOP, 0x0070, KWF_ALL, 0, 0)                                             \
  X("dbout", TK_DEBUGOP, 0x0071, KWF_ALL, 0, 0)                                             \
  X("extexit", TK_DEBUGOP, 0x0072, KWF_ALL, 0, 0)                                           \
  X("dbin", TK_DEBUGOP, 0x0073, KWF_ALL, 0, 0)                                              \
  X("push", TK_PUSHPOP, 0x0005, KWF_ALL, 0, 0)                                              \
  X("pop", TK_PUSHPOP, 0x0006, KWF_ALL, 0, 0)                                               \
  X("retfie", TK_RETURN, 0x0010, KWF_ALL, 0, 0)                                             \
  X("return", TK_RETURN, 0x0012, KWF_ALL, 0, 0)                                             \
  X("bcf", TK_BITOP, 0x9000, KWF_ALL, 0, 0)                                                 \
  X("bsf", TK_BITOP, 0x8000, KWF_ALL, 0, 0)                                                 \
  X("btfsc", TK_BITSKIP, 0xB000, KWF_ALL, 0, 0)                                             \
  X("btfss", TK_BITSKIP, 0xA000, KWF_ALL, 0, 0)                                             \
  X("btg", TK_BITOP, 0x7000, KWF_ALL, 0, 0)                                                 \
  X("addlw", TK_LITOP, 0x0F00, KWF_ALL, SF18_ALL, 0)                                        \
  X("sublw", TK_LITOP, 0x0800, KWF_ALL, SF18_ALL, 0)                                        \
  X("andlw", TK_LITOP, 0x0B00, KWF_ALL, SF18_ZN, 0)                                         \
  X("iorlw", TK_LITOP, 0x0900, KWF_ALL, SF18_ZN, 0)                                         \
  X("mullw", TK_LITOP, 0x0D00, KWF_ALL, 0, 0)                                               \
  X("movlw", TK_MOVLW, 0x0E00, KWF_ALL, 0, 0)                                               \
  X("xorlw", TK_LITOP, 0x0A00, KWF_ALL, SF18_ZN, 0)                                         \
  X("setcnt", TK_SETCNT, 0x0140, KWF_ALL, 0, 0)                                             \
  X("retlw", TK_RETLW, 0x0C00, KWF_ALL, 0, 0)                                               \
  X("call", TK_CALL, 0xEC00, KWF_ALL, 0, 0)                                                 \
  X("fcall", TK_CALL, 0xEC00, KWF_ALL, 0, 0)                                                \
  X("callw", TK_CALLW, 0x0014, KWF_X, 0, 0)                                                 \
  X("lfsr", TK_LFSR, 0xEE00, KWF_ALL, 0, 0)                                                 \
  X("addfsr", TK_FSROP, 0xE800, KWF_X, 0, 0)                                                \
  X("subfsr", TK_FSROP, 0xE900, KWF_X, 0, 0)                                                \
  X("goto", TK_GOTO, 0xEF00, KWF_ALL, 0, 0)                                                 \
  X("ljmp", TK_GOTO, 0xEF00, KWF_ALL, 0, 0)                                                 \
  X("movlb", TK_MOVLB, 0x0100, KWF_ALL, 0, 0)                                               \
  X("addulnk", TK_ULNK, 0xE8C0, KWF_ALL, 0, 0)                                              \
  X("movsf", TK_MOVSF, 0xEB00, KWF_ALL, 0, 0)                                               \
  X("movsfl", TK_MOVSFL, 0x0002, KWF_ALL, 0, 0)                                             \
  X("movss", TK_MOVSS, 0xEB80, KWF_ALL, 0, 0)                                               \
  X("pushl", TK_PUSHL, 0xEA00, KWF_ALL, 0, 0)                                               \
  X("subulnk", TK_ULNK, 0xE9C0, KWF_ALL, 0, 0)

/* Operand words (rows 132-137; the empty name marks an access operand not
** written) and directives (rows 138-201): X(name, token, opcode). */
#define NYX18_WORD_KEYWORDS(X)                                                              \
  X("w", TK_KW_W, 0) X("f", TK_KW_F, 0) X("b", TK_KW_B, 0) X("c", TK_KW_C, 0)               \
  X("a", TK_KW_A, 0) X("", TK_NOACCESS, 0)                                                  \
  X("banksel", TK_BANKSEL, 0) X("pagesel", TK_PAGESEL, 0) X("public", TK_PUBLIC, 0)         \
  X("extrn", TK_EXTRN, 0) X("global", TK_GLOBAL, 0) X("end", TK_END, 0) X("org", TK_ORG, 0)  \
  X("equ", TK_EQU, 0) X("set", TK_SET, 0) X("db", TK_DATA, 1) X("dw", TK_DATA, 2)           \
  X("ddw", TK_DATA, 4) X("df", TK_DF, 4) X("ds", TK_DS, 0) X("dabs", TK_DABS, 0)            \
  X("if", TK_IF, 0) X("else", TK_ELSE, 0) X("elsif", TK_ELSIF, 0) X("endif", TK_ENDIF, 0)   \
  X("psect", TK_PSECT, 0) X("line", TK_LINE, 0) X("file", TK_FILE, 0)                       \
  X("signat", TK_SIGNAT, 0) X("fncall", TK_FNCALL, 0) X("fnbreak", TK_FNBREAK, 0)           \
  X("fnconf", TK_FNCONF, 0) X("fnalign", TK_FNALIGN, 0) X("fnarg", TK_FNARG, 0)             \
  X("fnindir", TK_FNINDIR, 0) X("fnaddr", TK_FNADDR, 0) X("fnsize", TK_FNSIZE, 0)           \
  X("fnroot", TK_FNROOT, 0) X("processor", TK_PROCESSOR, 0) X("opt", TK_OPT, 0)             \
  X("include", TK_INCLUDE, 1) X("messg", TK_MESSG, 0) X("error", TK_MESSG, 1)               \
  X("align", TK_ALIGN, 0) X("__badram", TK_BADRAM, 0) X("__maxram", TK_MAXRAM, 0)           \
  X("__badrom", TK_BADRAM, 1) X("__maxrom", TK_MAXRAM, 1) X("config", TK_CONFIG, 0)         \
  X("radix", TK_RADIX, 0) X("asmopt", TK_ASMOPT, 0) X("callstack", TK_CALLSTACK, 1)         \
  X("pagelength", TK_PAGELENGTH, 1) X("pagewidth", TK_PAGEWIDTH, 1) X("cond", TK_COND, 1)   \
  X("nocond", TK_COND, 0) X("expand", TK_EXPAND, 1) X("noexpand", TK_EXPAND, 0)             \
  X("include", TK_INCLUDE, 1) X("list", TK_LIST, 1) X("nolist", TK_LIST, 0)                 \
  X("title", TK_TITLE, 1) X("subtitle", TK_SUBTITLE, 1) X("macro", TK_MACRO, 0)             \
  X("endm", TK_ENDM, 0) X("local", TK_LOCAL, 0) X("rept", TK_REPT, 0) X("irp", TK_IRP, 0)   \
  X("irpc", TK_IRPC, 0) X("exitm", TK_EXITM, 0)

/* Psect flags: X(name, token, flag bit). */
#define NYX18_PSECT_FLAG_KEYWORDS(X)                                                        \
  X("abs", TK_PSECTFLAG, 0x80) X("global", TK_PSECTFLAG, 0x10) X("local", TK_PSECTFLAG, 0x800) \
  X("ovrld", TK_PSECTFLAG, 0x40) X("pure", TK_PSECTFLAG, 0x20) X("note", TK_PSECTFLAG, 0x1000) \
  X("bit", TK_PSECTFLAG, 0x400) X("common", TK_PSECTFLAG, 0x200) X("reloc", TK_PF_RELOC, 0)  \
  X("size", TK_PF_SIZE, 0) X("class", TK_PF_CLASS, 0) X("space", TK_PF_SPACE, 0)            \
  X("delta", TK_PF_DELTA, 0) X("with", TK_PF_WITH, 0) X("limit", TK_PF_LIMIT, 0)            \
  X("inline", TK_PF_INLINE, 0) X("keep", TK_PF_KEEP, 0) X("noexec", TK_PF_NOEXEC, 0)        \
  X("optim", TK_PF_OPTIM, 0) X("pa", TK_PF_PA, 0) X("jump", TK_PF_JUMP, 0)                  \
  X("peep", TK_PF_PEEP, 0) X("remove", TK_PF_REMOVE, 0) X("lowdata", TK_PF_LOWDATA, 0)      \
  X("group", TK_PF_GROUP, 0) X("minkvg", TK_PF_MINKVG, 0) X("codecov", TK_PF_CODECOV, 0)

/* Controls of an OPT line or a "$" line: X(name, token, opcode). */
#define NYX18_CONTROL_KEYWORDS(X)                                                           \
  X("stack", TK_CALLSTACK, 1) X("callstack", TK_CALLSTACK, 1) X("pagelength", TK_PAGELENGTH, 1) \
  X("pagewidth", TK_PAGEWIDTH, 1) X("cond", TK_COND, 1) X("nocond", TK_COND, 0)             \
  X("expand", TK_EXPAND, 1) X("noexpand", TK_EXPAND, 0) X("include", TK_INCLUDE, 1)         \
  X("list", TK_LIST, 1) X("nolist", TK_LIST, 0) X("title", TK_TITLE, 1)                     \
  X("subtitle", TK_SUBTITLE, 1) X("asmopt_on", TK_ASMOPT_ONOFF, 1)                          \
  X("asmopt_off", TK_ASMOPT_ONOFF, 0) X("asmopt_push", TK_ASMOPT_PUSHPOP, 1)                \
  X("asmopt_pop", TK_ASMOPT_PUSHPOP, 0)

/* Words after ASMOPT: X(name, token, opcode). */
#define NYX18_ASMOPT_KEYWORDS(X) \
  X("off", TK_AO_OFF, 0) X("on", TK_AO_ON, 1) X("push", TK_AO_PUSH, 2) X("pop", TK_AO_POP, 3)

/* LIST options: X(name, token). */
#define NYX18_LIST_OPTIONS(X)                                                               \
  X("c", TK_LO_C) X("t", TK_LO_T) X("r", TK_LO_R) X("n", TK_LO_N) X("x", TK_LO_X)           \
  X("p", TK_LO_P) X("on", TK_LO_ON) X("off", TK_LO_OFF)

#define NYX18_MAIN_ROWS 202u

/* The built tables (for tests and for the lookups). */
extern const KwTable kKw18Main, kKw18PsectFlags, kKw18Controls, kKw18Asmopt;

/* Status flags of a main-table row. */
uint32_t kw_rowFlagsWritten(const KeywordEntry *row);
uint32_t kw_rowFlagsRead(const KeywordEntry *row);

/* Reverse lookup of an instruction node by its class and opcode bits (the
** FSR number of lfsr, the fast bit of return and retfie and the table mode
** of tblrd and tblwt masked off).  No row: the text "Can't find op ..." and
** a failed consistency check; the flag queries then answer 0. */
const KeywordEntry *ops_find(const OpNode *op);
uint32_t ops_flagsWritten(const OpNode *op);
uint32_t ops_flagsRead(const OpNode *op);

/* The access token (TK_KW_B or TK_KW_C) of a file-register operand whose
** access operand was written as `written` (TK_NOACCESS when it was not):
** an operand written c:x is in the access bank; a written banked operand on
** such an operand reports 1224 and stays; an unwritten one is chosen by the
** address (1522 under -no_trans). */
uint32_t access_resolve(uint32_t written, const OpNode *op, const OpOperand *operand);

#endif
