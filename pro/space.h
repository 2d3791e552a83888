/*
** space: the memory spaces of the data.  For now only what the front end
** reads of a space (its kind and name) and the start-up that makes the
** basic types and the string-constant type before any input is read.
**
** Module state: none beyond the types and symbols it makes.
*/
#ifndef ORVIK_PRO_SPACE_H
#define ORVIK_PRO_SPACE_H

#include <cstdint>

struct VarSpace {
  uint32_t v_space;    /* 1: a data-memory space */
  const char *v_name;
  uint32_t v_flags;    /* 0x4: its objects are not written out as volatile */
};

/* Symbol table and basic types, then the target's space types. */
void spacesInit(void);

#endif
