// feature: the chip-qualifier keyword rows and their -Q options.
#include "feature.h"

#include "arglist.h"
#include "chipinfo.h"
#include "driver.h"
#include "target.h"

/* Dialect masks: every dialect, IAR, QCL and Mirabel C, Mirabel C alone. */
enum : uint32_t { D_ALL = 0xFFFFFFFF, D_IAR = 0x80, D_QM = 0x41, D_MRB = 0x1, ARCH_ALL = 0xFFFFFFFF };
/* --addrqual=reject. */
enum : uint64_t { ADDRQUAL_REJECT = 8 };

/* keyword, kind, feature bit, dialects, attribute, refused under reject, disabled, message */
#define FEATURE_ROWS(X)                              \
  X("__big_endian", '0', 0, D_IAR, "0", 0, 0, 1440)  \
  X("const", 'C', 0, D_ALL, "u", 0, 0, 0)            \
  X("volatile", 'V', 0, D_ALL, "", 0, 1, 0)          \
  X("near", 'N', 0, D_ALL, "_", 1, 0, 0)             \
  X("interrupt", 'I', 0, D_ALL, "_", 0, 0, 0)        \
  X("__irq", 'I', 0, D_IAR, "", 0, 0, 0)             \
  X("__fiq", 'K', 0, D_IAR, "", 0, 0, 0)             \
  X("persistent", 'S', 0, D_ALL, "_", 0, 0, 0)       \
  X("__no_init", 'S', 0, D_IAR, "", 0, 0, 0)         \
  X("inline", 'T', 0, D_ALL, "_", 0, 0, 0)           \
  X("__pack", 'Q', 0, D_QM, "", 0, 0, 0)             \
  X("reentrant", 'R', 0, D_ALL, "_", 0, 0, 0)        \
  X("software", 'R', 0, D_ALL, "_", 0, 0, 0)         \
  X("nonreentrant", 'J', 0, D_ALL, "_", 0, 0, 0)     \
  X("compiled", 'J', 0, D_ALL, "_", 0, 0, 0)         \
  X("__discrete", 'U', 0, D_ALL, "", 0, 0, 0)        \
  X("__minkvg", 'A', 0, D_ALL, "x", 0, 0, 0)         \
  X("eeprom", 'E', 0, D_ALL, "_0", 0, 0, 1479)       \
  X("eeprom", 'E', 0x4000002, D_ALL, "_", 0, 0, 0)   \
  X("low_priority", 'L', 0, D_ALL, "_", 0, 0, 0)     \
  X("high_priority", 'H', 0, D_ALL, "_", 0, 0, 0)    \
  X("__invariant", '0', 0, D_ALL, "0", 0, 0, 1512)   \
  X("__stable", '0', 0, D_ALL, "0", 0, 0, 1512)      \
  X("restrict", '0', 0, D_QM, "0", 0, 0, 0)          \
  X("bank0", 'W', 0, D_ALL, "_s", 1, 0, 0)           \
  X("bank1", 'X', 0, D_ALL, "_s", 1, 0, 0)           \
  X("bank2", 'Y', 0, D_ALL, "_s", 1, 0, 0)           \
  X("bank3", 'Z', 0, D_ALL, "_s", 1, 0, 0)           \
  X("bdata", 'B', 0, D_MRB, "_", 1, 0, 0)            \
  X("far", 'F', 0, D_ALL, "u_", 0, 0, 0)             \
  X("__rom", 'P', 0, D_QM, "u", 0, 0, 0)             \
  X("__ram", 'M', 0, D_QM, "u", 0, 0, 0)

// Gives every row the mask ARCH_ALL, so the architecture test in rowApplies refuses none of the
// rows built here.
#define FEATURE_ROW(kw, kind, bit, dialects, attr, reject, disabled, msg) \
  {kw, kind, bit, ARCH_ALL, dialects, attr, reject, disabled, msg},
// The null keyword of the last row ends the walk in add_feature_options. eeprom has two rows, one
// with a message number and one with a feature bit; the tests in rowApplies treat both alike, so
// telling them apart is left to target_feature_row_applies.
const FeatureRow feature_rows[] = {FEATURE_ROWS(FEATURE_ROW){nullptr, 0, 0, 0, 0, nullptr, 0, 0, 0}};
#undef FEATURE_ROW

// A row must pass every test. The target is asked last, so it can drop a row but cannot bring back
// one refused here.
static int rowApplies(const FeatureRow *r) {
  if (r->disabled) return 0;
  if (r->refusedByReject && co.addrqual == ADDRQUAL_REJECT) return 0;
  // Stays 0 when no device or architecture is known, which skips the architecture test instead of
  // failing it.
  uint32_t arch = co.chip && co.chip->c_arch ? co.chip->c_arch->bits : 0;
  if (arch && !(r->archMask & arch)) return 0;
  // At least one bit must be shared: restrict (0x41) passes for ccmode 1 or 64 but not for 2. With
  // ccmode 0 even D_ALL rows fail.
  if (!(r->dialects & co.ccmode)) return 0;
  return target_feature_row_applies(r);
}

void add_feature_options(ArgList *list, int forClang) {
  for (const FeatureRow *r = feature_rows; r->keyword; r++) {
    if (!rowApplies(r)) continue;
    // Clang hands only the one argument after -Xclang to its front end, so each option needs its
    // own.
    if (forClang) arglist_add(list, "-Xclang");
    // near becomes -QN_,0,near and the eeprom row with a message becomes -QE_0,1479,eeprom.
    arglist_addf(list, "-Q%c%s,%u,%s", r->kind, r->attribute, r->message, r->keyword);
  }
}
