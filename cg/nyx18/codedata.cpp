/*
** codedata: the NYX18 primitives of the data writer.
**
** The data writer decides the order of the objects; these print, for each,
** the label, the reserved bytes, string bytes and the placement of
** absolute objects.  Psects whose contents are stored in program memory
** need the bytes themselves ("db"), RAM psects only a reservation ("ds").
** "global" lines go straight to the output stream; the rest goes through
** asmPrintf.
*/
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "alert.h"
#include "alloc.h"
#include "cmode.h"
#include "code.h"
#include "lists.h"
#include "main.h"
#include "outfile.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"

enum { MSG_ABSINIT_RAM = 1349, MSG_ABSINIT_IN = 2027 };
enum : uint64_t { SF_DEFINED = 0x1, SF_NOBIGRAM = 0x400, SF_EXTERNAL = 0x10000, Q_ROM = 0x400000 };

/* Kinds of psect stored in program memory (keep in step with the psect
** descriptor table). */
int code_kindInRom(uint32_t kind) {
  switch (kind) {
  case 10: case 11: case 15: case 16: case 17: case 18: case 28: case 29: case 37: return 1;
  default: return 0;
  }
}

static void cd_direct(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void cd_direct(const char *fmt, ...) {
  if (suppress_output || gCg.out == nullptr) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(gCg.out->fp, fmt, ap);
  va_end(ap);
}

/* An object of external linkage is named to the linker whether or not it
** is referenced here: other modules and the debug records find it by name. */
void emitObjectLabel(Symbol *o) {
  if (o->s_storage == GLOBVAR) cd_direct("\tglobal\t%s\n", symName(o));
  o->s_flags |= SF_DEFINED;
  asmPrintf("%s:\n", symName(o));
}

void emitSpace(uint32_t count) {
  if (count == 0) return;
  if (code_kindInRom(gCode.psectKind)) {
    for (uint32_t i = 0; i < count; i++) asmPrintf("\tdb   %u\n", 0u);
  } else {
    asmPrintf("\tds   %u\n", count);
  }
}

void emitStringBytes(const unsigned char *bytes, uint32_t length) {
  for (uint32_t i = 0; i < length; i++) {
    unsigned char c = bytes[i];
    asmPrintf("\tdb\t%d", (int)(signed char)c);
    if (c >= '0' && c <= 'z') asmPrintf("\t;'%c'", c);
    asmPrintf("\n");
  }
}

/* Whether a byte address lies in one of the device's BIGRAM classes. */
static int cd_inBigramClass(uint64_t addr) {
  if (gCg.memSpaces == nullptr) return 0;
  Vector *list = vec_new();
  find_classes_matching_all(gCg.memSpaces, "BIGRAM", list);
  int in = 0;
  for (uint32_t i = 0; i < vec_size(list) && !in; i++)
    in = class_contains((uint32_t)addr, (const MemoryClass *)vec_elementAt(list, i));
  vec_destroy(list);
  return in;
}

void emitAbsObject(Symbol *o) {
  Type *t = o->s_type;
  if (t != nullptr && typeIs(t, T_FTN)) return;
  VarSpace *sp = o->s_space;
  PsectDesc *d = nullptr;
  if (sp != nullptr) {
    if (o->s_storage == AUTOVAR) d = sp->v_cstack;
    else if (o->s_datalist == &gAlloc.dataList) d = sp->v_data;
    else if (o->s_datalist == &gAlloc.nvList) d = sp->v_nv;
    else d = sp->v_bss;
  }
  int abs = (o->s_flags & ABSADDR) != 0;
  if (d != nullptr && !abs && !suppress_output && !gCg.summary) {
    emitObjectPsect(o, d, 0);
    asmEnsurePsect();
  }
  int bit = t != nullptr && typeIsBit(t);
  uint64_t byteAddr = bit ? o->s_addr >> 3 : o->s_addr;
  int inBig = !(o->s_flags & SF_NOBIGRAM) && cd_inBigramClass(byteAddr);
  int global = o->s_storage == GLOBVAR;
  uint32_t size = t != nullptr ? typeSize(t) : 0;
  if (!(global && abs && inBig)) {
    if (global) cd_direct("\tglobal\t%s\n", symName(o));
    if (!abs) {
      o->s_flags |= SF_DEFINED;
      asmPrintf("%s:\n", symName(o));
      if (bit) asmPrintf("       ds      1\n");
      else if (sp != nullptr && sp->v_bank == -4) asmPrintf("\trept %u\n\t\tdb\t0\n\tendm\n", size);
      else asmPrintf("       ds      %u\n", size);
      return;
    }
    asmPrintf("%s  equ     %lu\n", symName(o), (unsigned long)o->s_addr);
    if (!inBig) {
      o->s_flags |= SF_DEFINED;
      return;
    }
  }
  /* Inside BIGRAM the linker must keep the bytes: an absolute-data record. */
  if (bit) {
    asmPrintf("\n\tDABS\t1,%lu,0,%s\n", (unsigned long)o->s_addr, symName(o));
    asmPrintf("\n\tDABS\t1,%lu,%u\t;%s\n", (unsigned long)byteAddr, 1u, symName(o));
  } else {
    asmPrintf("\n\tDABS\t1,%lu,%u,%s\n", (unsigned long)byteAddr, size, symName(o));
  }
  o->s_flags |= SF_DEFINED;
}

void reportAbsInit(Symbol *o) {
  if (gCg.summary) return;
  uint64_t q = o->s_type != nullptr ? typeQuals(o->s_type) : 0;
  if ((q & target.qualEeprom) || (o->s_space != nullptr && o->s_space->v_space == 3))
    alert_msg(MSG_ABSINIT_IN, symName(o), "EEPROM");
  else
    alert_msg(MSG_ABSINIT_RAM, symName(o));
}

/* Absolute and special objects are visible to the linker by name; an
** external one at a fixed address is defined there, and an absolute
** constant also names its address for the start-up tables. */
void emitAbsConstSym(Symbol *o) {
  if (!symIsVolatile(o)) return;
  const char *name = symName(o);
  cd_direct("\tglobal\t%s\n", name);
  if ((o->s_flags & ABSADDR) && (o->s_flags & SF_EXTERNAL)) cd_direct("%s\tset\t0x%lX\n", name, (unsigned long)o->s_addr);
  if ((o->s_flags & ABSADDR) && o->s_space != nullptr && o->s_space->v_space == 0) {
    cd_direct("\tglobal\t%s_absconstaddr\n", name);
    cd_direct("%s_absconstaddr\tset\t0x%lX\n", name, (unsigned long)o->s_addr);
  }
}

uint32_t symSmallSize(Symbol *s) {
  uint32_t n = s->s_type != nullptr ? typeSize(s->s_type) : 0;
  return n <= 3 ? n : 0;
}

int sym_inBigram(Symbol *s, VarSpace *space) {
  if (s == nullptr || space == nullptr || s->s_space == nullptr) return 0;
  VarSpace *own = s->s_space;
  if (own->v_name == nullptr || strncmp(own->v_name, "BIGRAM", 6) != 0) return 0;
  return space->v_size < own->v_size || (s->s_type != nullptr && typeSize(s->s_type) > own->v_size);
}
