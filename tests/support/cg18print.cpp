// The target's assembly print for the NYX18 sequence tests: through the
// statement generator's line buffer, as the target's own emitters print,
// so that a case reads whole lines from the buffer's writer.
#include <cstdarg>

#include "cgen.h"
#include "target.h"

void asmPrintf(const char *fmt, ...) {
  if (suppress_output) return;
  va_list ap;
  va_start(ap, fmt);
  cgen_vprintf(fmt, ap);
  va_end(ap);
}
