/*
** output: the NYX18 assembly writers the front end calls: the suppression
** flag of trial emissions, the inline-assembly mark, formatted output
** through the line buffer, the floating constants and the initialised
** absolute objects of the data output, and the printable text of a type.
*/
#include <cstdarg>

#include "cgen.h"
#include "code.h"
#include "target.h"
#include "typetext.h"

int suppress_output;
int asmHasInline;

/* Every text goes through the line buffer (cut at its 4096-byte area),
** so that a line the templates are building and the emitters' pieces of
** it stay in order. */
void asmPrintf(const char *fmt, ...) {
  if (suppress_output) return;
  va_list ap;
  va_start(ap, fmt);
  cgen_vprintf(fmt, ap);
  va_end(ap);
}

/* The data output hands over every collected floating constant; the rows
** load constants as immediate bytes, so the table is empty in practice. */
void emitDataPsect(uint32_t index, const char *text, uint32_t size, uint64_t quals) {
  (void)size;
  (void)quals;
  emitFloatConst(index, text);
}

/* An initialised object at a fixed address cannot keep its value. */
void emitEepromData(Symbol *object) { reportAbsInit(object); }

const char *typeText(Type *type) {
  typetext_reset();
  return typeQualText(type);
}
