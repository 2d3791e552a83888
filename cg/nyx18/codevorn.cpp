/*
** codevorn: the NYX18 side of the Vorn named sections.
**
** Every Vorn data section shares a few fixed descriptors (kinds 5 to 13);
** selection writes the section's name, and for relocatable sections the
** class of the section's space, into the row just before the directive is
** printed, so each section gets a psect of its own name.  Absolute data
** sections use the ABS1 rows 7 and 8, an idata section's initial values
** the "_i" code row 9, an absolute romdata section the CONST row 11.  The
** memory classes the driver names for relocatable sections ("sec="
** section,space) become spaces holding only those sections' objects, which
** start-up copies and clears section by section.  Names that Vorn inline
** assembly uses without the compiler's underscore are declared and
** equated to the C objects they stand for.
**
** No state of its own: the sections are pro/vorn's, the descriptor rows
** gPsect's.
*/
#include <cstring>

#include "cmode.h"
#include "code.h"
#include "hash.h"
#include "lists.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "vorn.h"
#include "zeldebug.h"

enum : uint64_t { VQ_VOLATILE = 0x2, VQ_ROM = 0x400000 };
/* Memory classes of program, configuration, ID and EEPROM memory. */
enum : uint64_t { VCLASS_ROM = 0x400000 };

int code_vornMode(void) { return cmode_test(6) != 0; }

PsectDesc *vornAbsSectionPsect(int role) {
  switch (role) {
  case 'u': return psect_descriptor(7);
  case 'i': return psect_descriptor(8);
  case 'I': return psect_descriptor(9);
  case 'r': return psect_descriptor(11);
  default: return nullptr;
  }
}

/* The class a relocatable section's psect is linked in: the class of the
** space the section is mapped to (its name, for a space made from a class). */
static const char *cv_sectionClass(Symbol *sym) {
  VarSpace *v = vornSymSectionSpace(sym);
  if (v != nullptr && v->v_class != nullptr && v->v_class->name != nullptr) return v->v_class->name;
  if (v != nullptr && v->v_name != nullptr) return v->v_name;
  const char *mapped = vornSymSectionMapped(sym);
  return mapped != nullptr ? mapped : "CODE";
}

uint32_t vornCodeKind(Symbol *sym, uint32_t kind) {
  if (sym == nullptr || vornSymSectionKind(sym) != 'c') return kind;
  VornSection *sec = vornSymSection(sym);
  if (sec->sec_absolute) {
    gPsect.table[13].pd_name = sec->sec_name;
    return 13;
  }
  gPsect.table[12].pd_name = sec->sec_name;
  gPsect.table[12].pd_flags = stringcache_printf("class=%s,space=0,delta=1,reloc=2", cv_sectionClass(sym));
  return 12;
}

void vornNameDataPsect(Symbol *sym, uint32_t kind) {
  DB_ASSERT(sym != nullptr);
  const char *name = sym != nullptr ? vornSymSectionName(sym) : nullptr;
  if (name == nullptr) return;
  PsectDesc *d = &gPsect.table[kind];
  switch (kind) {
  case 9: d->pd_name = stringcache_printf("%s_i", name); break;
  case 5:
  case 6:
    d->pd_name = name;
    d->pd_flags = stringcache_printf("class=%s,space=1,delta=1,noexec", cv_sectionClass(sym));
    break;
  case 10:
    d->pd_name = name;
    d->pd_flags = stringcache_printf("class=%s,space=0,delta=1,reloc=2,noexec", cv_sectionClass(sym));
    break;
  case 7:
  case 8:
    d->pd_name = name;
    d->pd_flags = "class=ABS1,space=1,delta=1,noexec";
    break;
  default: d->pd_name = name; break;
  }
}

void vornAbsSectionEquate(const char *name) {
  VornSection *sec = vornSectionFind(name);
  uint32_t addr = sec != nullptr ? sec->sec_address : 0;
  asmPrintf("global vornabssec_%s\nvornabssec_%s equ %u\n", name, name, (unsigned)addr);
}

int vornPlaceRomObject(Symbol *s) {
  if (!code_vornMode() || s == nullptr || s->s_type == nullptr || !(typeQuals(s->s_type) & VQ_ROM)) return 0;
  VarSpace *v = vornSymSectionSpace(s);
  s->s_space = v != nullptr ? v : gSpace.code;
  return 1;
}

void vornFinishDecl(Symbol *s) {
  if (s == nullptr || symIsFunction(s)) return;
  VornSection *sec = vornSymSection(s);
  if (sec != nullptr && sec->sec_absolute && !(typeQuals(s->s_type) & VQ_VOLATILE))
    s->s_type = typeAddQual(s->s_type, VQ_VOLATILE);
}

/* Objects of one absolute section keep their declaration order (file,
** line, serial): their addresses follow from it.  Objects of different
** sections group by section name. */
int cmpVornSectionSyms(const Symbol *a, const Symbol *b) {
  VornSection *sa = vornSymSection((Symbol *)a), *sb = vornSymSection((Symbol *)b);
  if (sa == nullptr || sb == nullptr) return 0;
  if (sa != sb) return strcmp(sa->sec_name, sb->sec_name);
  if (!sa->sec_absolute) return 0;
  int c = strcmp(a->s_filename != nullptr ? a->s_filename : "", b->s_filename != nullptr ? b->s_filename : "");
  if (c != 0) return c;
  if (a->s_line != b->s_line) return a->s_line < b->s_line ? -1 : 1;
  if (a->s_serial != b->s_serial) return a->s_serial < b->s_serial ? -1 : 1;
  return 0;
}

/* ---- Spaces ---- */

int vornSpaceClass(const char *className) { return code_vornMode() && className != nullptr && vornHashHasValue(className); }

int vornSetupRomSpace(VarSpace *v, MemoryClass *cls) {
  if (!code_vornMode() || !(cls->delta & VCLASS_ROM)) return 0;
  v->v_cstack = v->v_bss = v->v_data = v->v_nv = nullptr;
  v->v_idata = psect_descriptor(10);
  return 1;
}

int vornSetupSpace(VarSpace *v, MemoryClass *cls) {
  if (!vornSpaceClass(cls->name)) return 0;
  v->v_cstack = v->v_nv = nullptr;
  v->v_bss = psect_descriptor(5);
  v->v_data = psect_descriptor(6);
  v->v_idata = psect_descriptor(9);
  v->v_bank = bank_ofRange(v->v_low, v->v_size);
  vornAddVarSection(v);
  return 1;
}

int vornIsSectionSpace(const VarSpace *v) { return code_vornMode() && v != nullptr && vornHashHasValue(v->v_name); }

/* ---- Names of Vorn inline assembly ---- */

struct CvAsmWalk {
  const char *format;
  int printed;
};

static int cv_asmName(void *ctx, void *key, void *value) {
  (void)value;
  CvAsmWalk *w = (CvAsmWalk *)ctx;
  const char *written = vornAsmSymLookup((const char *)key);
  if (written == nullptr) return 0;
  asmPrintf(w->format, written, (const char *)key);
  w->printed = 1;
  return 0;
}

void vornEmitAsmNames(const char *format) {
  CvAsmWalk w = {format, 0};
  if (gVorn.asmNames != nullptr) hash_walk(gVorn.asmNames, &w, cv_asmName);
  if (!w.printed) asmPrintf(";; None.\n");
}
