// vornkw: the keyword class of a word of Vorn inline assembly.  The words
// are looked up in the NYX18 assembler's own keyword table (kw_find, built
// a second time for the code generators, see CMakeLists.txt), so the scan
// and the assembler always agree on what is a keyword.  The table's rows
// carry the assembler's token codes; the scan reads classes, which are
// numbered differently, so one table below maps each token to its class.
#include <cstddef>
#include <cstring>

#include "astarget.h"
#include "keywords.h"
#include "vorn.h"

/* Token of a main-table row -> keyword class.  Keep in step with the
** keyword tokens of as/nyx18/target.h: a row whose token is missing here
** is no keyword to the scan.  The word operators share their tokens with
** the punctuation they stand for ("and" with "&", "eq" with "="). */
#define VORN_KEYWORD_CLASSES(X)                                                             \
  X(TK_SUBWF, 1) X(TK_BITOP, 2) X(TK_COND, 3) X(TK_DATA, 5) X(TK_DF, 6) X(TK_MOVF, 8)       \
  X(TK_SWAPF, 9) X(TK_ROTATE, 10) X(TK_MOVFF, 11) X(TK_MOVFFL, 12) X(TK_CALLW, 13)          \
  X(TK_FSROP, 14) X(TK_PUSHPOP, 15) X(TK_LFSR, 16) X(TK_BRA, 17) X(TK_BCOND, 18)            \
  X(TK_KW_B, 19) X(TK_KW_C, 20) X(TK_KW_A, 21) X(TK_NOACCESS, 22) X(TK_RCALL, 23)           \
  X(TK_BITSKIP, 24) X(TK_DECSKIP, 25) X(TK_LOGICWF, 26) X(TK_INCDEC, 27) X(TK_ADDWF, 28)    \
  X(TK_MULWF, 29) X(TK_CMPSKIP, 30) X(TK_ULNK, 31) X(TK_MOVSF, 32) X(TK_MOVSFL, 33)         \
  X(TK_MOVSS, 34) X(TK_PUSHL, 35) X(TK_DS, 36) X(TK_DABS, 37) X(TK_ELSE, 38)                \
  X(TK_ENDIF, 39) X(TK_ENDM, 40) X(TK_END, 41) X(TK_ELSIF, 42) X(TK_EQU, 43)                \
  X(TK_EXITM, 44) X(TK_EXTRN, 45) X(TK_FILE, 46) X(TK_FNADDR, 47) X(TK_FNARG, 48)           \
  X(TK_FNCALL, 49) X(TK_FNCONF, 50) X(TK_FNINDIR, 51) X(TK_FNROOT, 52) X(TK_FNSIZE, 53)     \
  X(TK_KW_F, 54) X(TK_FNBREAK, 55) X(TK_FNALIGN, 56) X(TK_EXPAND, 57) X(TK_IF, 58)          \
  X(TK_INCLUDE, 59) X(TK_IRP, 60) X(TK_IRPC, 64) X(TK_LINE, 65) X(TK_LIST, 66)              \
  X(TK_MESSG, 67) X(TK_GOTO, 68) X(TK_LITOP, 69) X(TK_LOCAL, 70) X(TK_RETURN, 71)           \
  X(TK_CALL, 72) X(TK_RETLW, 73) X(TK_MOVLW, 74) X(TK_MACRO, 75) X(TK_INHERENT, 76)         \
  X(TK_NUL, 77) X(TK_PAGESEL, 79) X(TK_BANKSEL, 80) X(TK_MOVLB, 81) X(TK_ORG, 82)           \
  X(TK_PAGELENGTH, 83) X(TK_PAGEWIDTH, 84) X(TK_PSECT, 86) X(TK_PUBLIC, 88) X(TK_REPT, 89)  \
  X(TK_SET, 91) X(TK_SIGNAT, 92) X(TK_SUBTITLE, 94) X(TK_TITLE, 95) X(TK_KW_W, 96)          \
  X(TK_CALLSTACK, 99) X(TK_PROCESSOR, 101) X(TK_MOVWF, 102) X(TK_FAOP, 103) X(TK_TRAP, 104) \
  X(TK_TRET, 105) X(TK_DEBUGOP, 106) X(TK_SETCNT, 107) X(TK_GLOBAL, 108) X(TK_RADIX, 110)   \
  X(TK_RADIXNAME, 111) X(TK_TBL, 122) X(TK_TBLMODE, 124) X(TK_OPT, 127) X(TK_ASMOPT, 132)   \
  X(TK_ALIGN, 137) X(TK_BADRAM, 138) X(TK_MAXRAM, 139) X(TK_CONFIG, 140) X(T_ANDOP, 144)    \
  X(T_NOT, 145) X(T_RELOP, 146) X(T_SHIFTOP, 148) X(T_DIVOP, 151) X(TK_UNARYFN, 154)        \
  X(TK_DEFINED, 155)

static int vk_classOfToken(uint32_t token) {
  switch (token) {
#define X(tok, cls) \
  case tok: return cls;
    VORN_KEYWORD_CLASSES(X)
#undef X
  default: return -1;
  }
}

int asmKeywordClass(const char *name) {
  /* The longest keyword has 12 characters. */
  char folded[13];
  size_t n = strlen(name);
  if (n > 12) return -1;
  for (size_t i = 0; i <= n; i++) {
    char c = name[i];
    folded[i] = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
  }
  const KeywordEntry *e = kw_find(folded);
  return e != nullptr ? vk_classOfToken(e->kw_token) : -1;
}
