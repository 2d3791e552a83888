// nyx1x_psects: the psect descriptions of the memory summary and the memory
// map display (define_psect_classes, target.h) for the NYX12/NYX14 families.
#include <cstring>

#include "chipinfo.h"
#include "driver.h"
#include "lists.h"
#include "nyx1x_memory.h"
#include "stringcache.h"
#include "target.h"

/* Psect units of the summary: bit, data and program psects. */
enum { PS_BIT = 1, PS_DATA = 2, PS_CODE = 3 };
/* The devices a row serves. */
enum { ON_ALL, ON_BASELINE, ON_OTHER, ON_NYX12IE, ON_EEPROM };

/* The psects of every RAMBANK range's bank, in the bank's class ("BANK%u")
** unless a class of their own is named; formats take the bank number. */
#define NYX1X_BANK_PSECTS(X)                                            \
  X(nullptr, "cstackBANK%u", PS_DATA, "Stack in bank %u")               \
  X(nullptr, "bssBANK%u", PS_DATA, "BSS variables in bank %u")          \
  X(nullptr, "dataBANK%u", PS_DATA, "Data variables in bank %u")        \
  X(nullptr, "dataBANK%ul", PS_DATA, "Data variables in bank %u")       \
  X(nullptr, "dataBANK%uh", PS_DATA, "Data variables in bank %u")       \
  X(nullptr, "nvBANK%u", PS_DATA, "Persistent variables in bank %u")    \
  X(nullptr, "bitbssBANK%u", PS_BIT, "Bit variables in bank %u")        \
  X(nullptr, "bitnvBANK%u", PS_BIT, "Persistent Bank %u bit variables") \
  X("CODE", "idataBANK%u", PS_CODE, "Bank %u data (ROM image)")

/* The psects after the stack's, in the order the summary lists them. */
#define NYX1X_PSECTS(X)                                                                      \
  X(ON_ALL, "COMMON", "cstackCOMMON", PS_DATA, "Stack in common memory")                     \
  X(ON_ALL, "COMMON", "bssCOMMON", PS_DATA, "RAM variables in common memory")                \
  X(ON_ALL, "COMMON", "dataCOMMON", PS_DATA, "RAM initialized data in common memory")        \
  X(ON_ALL, "COMMON", "nvCOMMON", PS_DATA, "Persistent RAM variables in common memory")      \
  X(ON_ALL, "COMMON", "bitbssCOMMON", PS_BIT, "Bit variables in common memory")              \
  X(ON_ALL, "COMMON", "bitnvCOMMON", PS_BIT, "Persistent bit variables in common memory")    \
  X(ON_ALL, "CODE", "maintext", PS_CODE, "Program code for main() function")                 \
  X(ON_ALL, "CODE", "text", PS_CODE, "Program and library code")                             \
  X(ON_ALL, "CODE", "ctext", PS_CODE, "Program and library code")                            \
  X(ON_ALL, "CODE", "powerup", PS_CODE, "Power on reset code")                               \
  X(ON_ALL, "CODE", "cinit", PS_CODE, "Initialization code")                                 \
  X(ON_ALL, "CODE", "reset_vec", PS_CODE, "Reset vector")                                    \
  X(ON_ALL, "CODE", "clrtext", PS_CODE, "Memory clearing code")                              \
  X(ON_ALL, "CODE", "stringtext", PS_CODE, "Strings and constant data")                      \
  X(ON_ALL, "STRCODE", "stringtext", PS_CODE, "Strings and constant data")                   \
  X(ON_ALL, "CODE", "jmp_tab", PS_CODE, "Function return jump table")                        \
  X(ON_ALL, "ENTRY", "functab", PS_CODE, "Jump table for indirect calls")                    \
  X(ON_BASELINE, "ENTRY", "init", PS_CODE, "Initialization code")                            \
  X(ON_BASELINE, "ENTRY", "end_init", PS_CODE, "Initialization code")                        \
  X(ON_BASELINE, "CODE", "idata12", PS_CODE, "Image for initialized data")                   \
  X(ON_BASELINE, "ENTRY", "strings12", PS_CODE, "Strings and constant data")                 \
  X(ON_NYX12IE, "ENTRY", "intentry", PS_CODE, "Interrupt context entry code")                \
  X(ON_OTHER, "CODE", "intentry", PS_CODE, "Interrupt context entry code")                   \
  X(ON_OTHER, "CODE", "idata", PS_CODE, "Image for initialized data")                        \
  X(ON_OTHER, "CODE", "strings", PS_CODE, "Strings and constant data")                       \
  X(ON_ALL, "STRING", "strings", PS_CODE, "Strings and constant data")                       \
  X(ON_OTHER, "CODE", "init", PS_CODE, "Initialization code")                                \
  X(ON_OTHER, "CODE", "end_init", PS_CODE, "Initialization code")                            \
  X(ON_ALL, "CODE", "stringtab", PS_CODE, "Strings and constant data")                       \
  X(ON_ALL, "CODE", "cstrings", PS_CODE, "Strings and constant data")                        \
  X(ON_ALL, "CODE", "const", PS_CODE, "Strings and constant data")                           \
  X(ON_ALL, "CODE", "code", PS_CODE, "Initialized ROM data")                                 \
  X(ON_ALL, "CONFIG", "config", PS_CODE, "User-programmed configuration bits")               \
  X(ON_ALL, "IDLOC", "idloc", PS_DATA, "User-programmed ID locations")                       \
  X(ON_ALL, "ABS1", "abs_s1", PS_DATA, "Absolute RAM variables")                             \
  X(ON_EEPROM, "EEDATA", "eeprom_data", PS_DATA, "User-programmed EEPROM data")

static const struct {
  const char *cls, *psect;
  uint32_t unit;
  const char *description;
} bankRows[] = {
#define ROW(c, p, u, d) {c, p, u, d},
    NYX1X_BANK_PSECTS(ROW)
#undef ROW
};

static const struct {
  int on;
  const char *cls, *psect;
  uint32_t unit;
  const char *description;
} psectRows[] = {
#define ROW(o, c, p, u, d) {o, c, p, u, d},
    NYX1X_PSECTS(ROW)
#undef ROW
};

static void add(const char *cls, const char *psect, uint32_t unit, const char *description) {
  MemoryClass *c = find_class_in_spaces(co.spaces, cls);
  if (c) add_psect(c, psect, unit, description, 0, 0, 0);
}

static int applies(int on) {
  int baseline = nyx1x_family() == FAMILY_BASELINE;
  switch (on) {
    case ON_BASELINE: return baseline;
    case ON_OTHER: return !baseline;
    case ON_NYX12IE: return chip_isNYX12IE(co.chip);
    case ON_EEPROM: return chip_hasEeprom(co.chip);
  }
  return 1;
}

/* Called after code generation and again before the summary: add_psect
** keeps one entry per name, so the second call adds nothing. */
void define_psect_classes(void) {
  if (co.chip == nullptr) return;
  /* Banks of the RAMBANK ranges as the description gives them, not every
  ** bank the bank-select bits reach. */
  for (uint32_t b = 0; b < co.chip->c_chip.rambank_count; b++)
    for (const auto &r : bankRows) {
      const char *cls = r.cls ? r.cls : stringcache_printf("BANK%u", b);
      add(cls, stringcache_printf(r.psect, b), r.unit, stringcache_printf(r.description, b));
    }
  /* The final link sets STACK to the stack it chose before the summary's
  ** call; [0, 0] only stands for a stack not yet placed, or the summary
  ** would count a byte at 0 that is no part of it. */
  MemoryClass *stack = add_class(nyx1xmem_stackSpace(), "STACK", UNIT_BYTE, 0, 0, 0);
  if (stack->total == nullptr) add_class_range_exact(stack, LIST_TOTAL, 0, 0);
  add_psect(stack, "stack", PS_DATA, "Data stack space", 0, 0, 0);
  for (const auto &r : psectRows)
    if (applies(r.on)) add(r.cls, r.psect, r.unit, r.description);
}
