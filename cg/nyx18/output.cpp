/*
** output: the NYX18 assembly writers the front end calls: the inline-
** assembly mark, the floating constants and the initialised absolute
** objects of the data output, and the printable text of a type.
*/
#include "cgen.h"
#include "code.h"
#include "target.h"
#include "typetext.h"

int asmHasInline;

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
