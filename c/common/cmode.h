/*
** cmode: the source dialect a tool emulates.
**
** The table names each dialect by its option keyword (--cmode=), a display
** name and one mode bit.  Module state: the current mode word, one of the
** bits or 0 when none is selected.
*/
#ifndef ORVIK_C_COMMON_CMODE_H
#define ORVIK_C_COMMON_CMODE_H

#include <cstdint>

enum {
  CMODE_MRB = 1,
  CMODE_VORN = 2,
  CMODE_VORNE = 4,
  CMODE_VORASM = 8,
  CMODE_VORLINK = 16,
  CMODE_VORLIB = 32,
  CMODE_QCL = 64,
  CMODE_IAR = 128
};

struct CmodeEntry {
  const char *keyword;
  const char *display;
  uint32_t bit;
};

extern const CmodeEntry cmode_table[];
extern const uint32_t cmode_tableSize;

/* Selects the dialect of that keyword (case counts); an unknown one leaves the mode 0. */
uint32_t cmode_set(const char *keyword);
uint32_t cmode_get(void);
/* The low 8 bits of the word ANDed with the current mode; higher bits pass unchanged. */
uint32_t cmode_test(uint32_t word);
/* Display name of the current mode, or null. */
const char *cmode_name(void);

#endif
