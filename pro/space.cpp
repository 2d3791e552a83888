// Memory-space start-up: the symbol table, the basic types and the type of
// string constants.
#include "space.h"

#include "sym.h"
#include "target.h"
#include "types.h"

void spacesInit(void) {
  sym_init();
  types_init();
  initSpaceTypes();
  gSym.stringType = gTypes.tConstUchar ? gTypes.tConstUchar : gTypes.tUchar;
}
