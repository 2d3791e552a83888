// pa: procedural abstraction and the coverage note psects (see pa.h).
#include "pa.h"

#include <cstring>

#include "sym.h"

PaState gPa;

void pa_reset(void) { gPa = PaState{}; }

int ccov_checkPsect(const AsmSymbol *psect) {
  if (psect == nullptr || !(psect->s_flags & PF_NOTE) || psect->s_name == nullptr) return 0;
  if (strcmp(psect->s_name, "codecov_info") != 0 && strcmp(psect->s_name, "codecov_info_hdr") != 0) return 0;
  gPa.ccovSeen = 1;
  return 1;
}

int ccov_infoSeen(void) { return gPa.ccovSeen; }
