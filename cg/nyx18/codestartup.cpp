/*
** codestartup: the start-up code the NYX18 code generator writes into the
** cinit psect after all data objects: the copy of initial values from
** program memory, the clearing of uninitialised objects, the compiler
** interrupt flags, the table-pointer preset for constant reads, and the
** jump to main.  It also answers how wide the table pointer of constant
** reads must be and how wide a pointer into program memory is.
**
** Module state: gStartup (the two loop-label counters and the table-read
** flags the emitters, pointer sizing and declarations raise); startup_reset.
*/
#include <cstdio>
#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "cmode.h"
#include "code.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "vorn.h"
#include "zeldebug.h"

StartupState gStartup;

void startup_reset(void) { gStartup = StartupState{}; }

/* The Vorn dialects (traditional and extended). */
static int su_vorn(void) { return cmode_test(6) != 0; }
/* The ROM size of the device model ("romsize=" replaces it), which an
** NYX18 device keeps as its last address. */
static uint64_t su_romSize(void) { return gCg.chip != nullptr ? (uint64_t)gCg.chip->c_chip.romtop + 1 : 0; }

/* The counter of the long loops: FSR1 is the software stack pointer under
** the hybrid and reentrant models, so FSR2 counts there. */
static int su_counter(void) { return (data_stack_model & (STACK_HYBRID | STACK_REENTRANT)) ? 2 : 1; }

/* The objects' own psects come between the start of cinit and the copy
** and clear code, so each piece of that code selects cinit again (a
** directive is printed only when the psect changes). */
static void su_inCinit(void) {
  selectPsect(psect_descriptor(14));
  code_ensurePsect(0);
}

void emitStartup(void) {
  su_inCinit();
  asmPrintf("global start_initialization\nstart_initialization:\n\n");
  asmPrintf("global __initialization\n__initialization:\n");
  if (gCodeErrata & 0x40000)
    asmPrintf("; NVMREG Errata\nif nvmcon\n\tbsf (nvmcon & 0xff),7,c\n\tbcf (nvmcon & 0xff),6,c\nendif\n");
}

void emitClearObjects(const char *comment, const char *psect, int32_t bank, uint32_t size, int bitSpace) {
  if (size == 0) return;
  su_inCinit();
  char base[256];
  snprintf(base, sizeof base, "__p%s", psect);
  const char *div = bitSpace ? "/8" : "";
  asmPrintf("; Clear objects allocated to %s (%u bytes)\n", comment, (unsigned)size);
  asmPrintf("\tglobal %s\n", base);
  if (size <= 6 && bank != -2 && bank != -3) {
    if (bank != -1) asmPrintf("movlb\t%d\n", (int)bank);
    for (uint32_t i = size; i-- > 0;) asmPrintf("clrf\t(%s%s+%u)&0xffh,%c\n", base, div, (unsigned)i, bank == -1 ? 'c' : 'b');
    return;
  }
  int n = su_counter();
  uint32_t label = gStartup.clearLabel++;
  asmPrintf("lfsr\t0,%s%s\n", base, div);
  if (size < 255) {
    asmPrintf("movlw\t%u\nclear_%u:\nclrf\tpostinc0,c\ndecf\twreg\nbnz\tclear_%u\n", (unsigned)size, (unsigned)label,
              (unsigned)label);
    return;
  }
  asmPrintf("lfsr\t%d,%u\nclear_%u:\nclrf\tpostinc0,c\nmovf\tpostdec%d,w\nmovf\tfsr%dl,w\nbnz\tclear_%u\n", n,
            (unsigned)size, (unsigned)label, n, n, (unsigned)label);
  asmPrintf("movf\tfsr%dh,w\nbnz\tclear_%u\n", n, (unsigned)label);
}

void emitInitObjects(const char *comment, const char *romPsect, const char *ramPsect, uint32_t size) {
  if (size == 0) return;
  su_inCinit();
  char src[256], dst[256];
  snprintf(src, sizeof src, "__p%s", romPsect);
  snprintf(dst, sizeof dst, "__p%s", ramPsect);
  asmPrintf("; Initialize objects allocated to %s (%u bytes)\n", comment, (unsigned)size);
  asmPrintf("\tglobal %s\n", src);
  asmPrintf("\t; load TBLPTR registers with %s\n", src);
  asmPrintf("\tmovlw\tlow (%s)\n\tmovwf\ttblptrl\n\tmovlw\thigh(%s)\n\tmovwf\ttblptrh\n", src, src);
  asmPrintf("\tmovlw\tlow highword(%s)\n\tmovwf\ttblptru\n", src);
  if (size <= 3) {
    for (uint32_t i = 0; i < size; i++) asmPrintf("\ttblrd*+ ;fetch initializer\n\tmovff\ttablat, %s+%u\t\t\n", dst, (unsigned)i);
    return;
  }
  int n = su_counter();
  uint32_t label = gStartup.copyLabel++;
  asmPrintf("\tlfsr\t0,%s\n\tlfsr\t%d,%u\n\tcopy_data%u:\n", dst, n, (unsigned)size, (unsigned)label);
  asmPrintf("\ttblrd\t*+\n\tmovff\ttablat, postinc0\n\tmovf\tpostdec%d,w\n\tmovf\tfsr%dl,w\n\tbnz\tcopy_data%u\n", n, n,
            (unsigned)label);
  if (size > 255) asmPrintf("\tmovf\tfsr%dh,w\n\tbnz\tcopy_data%u\n", n, (unsigned)label);
}

/* Larger spaces first, of equal sizes the later-created one; the spaces'
** own list keeps its order. */
static Vector *su_sorted(Vector *spaces) {
  Vector *v = vec_new();
  for (uint32_t i = 0; i < vec_size(spaces); i++) vec_add(v, vec_elementAt(spaces, i));
  vec_sort(v, [](const void *a, const void *b) {
    return spaceOrderCompare(*(const VarSpace *const *)a, *(const VarSpace *const *)b);
  });
  return v;
}

static const char *su_psectName(const PsectDesc *d) { return d != nullptr && d->pd_name != nullptr ? d->pd_name : ""; }

/* The copy (clear 0) or the clearing of the Vorn sections a space holds:
** an idata section's values come from its "_i" psect. */
static void su_vornSections(const VarSpace *v, int clear) {
  Vector *names = vornSpaceSections(v->v_name);
  for (uint32_t i = 0; i < vec_size(names); i++) {
    const char *name = (const char *)vec_elementAt(names, i);
    int kind = vornSectionKind(name);
    const char *comment = stringcache_printf("Vorn Section: %s", name);
    if (!clear && kind == 'i')
      emitInitObjects(comment, stringcache_printf("%s_i", name), name, vornSectionSize(name));
    else if (clear && kind == 'u')
      emitClearObjects(comment, name, vornSectionBank(name), vornSectionSize(name), 0);
  }
}

void emitVornInitSections(Vector *spaces) {
  Vector *v = su_sorted(spaces);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(v, i);
    /* A space holding Vorn sections is copied section by section. */
    if (vornIsSectionSpace(s)) {
      su_vornSections(s, 0);
      continue;
    }
    if (s->v_word2 == 0) continue;
    if (s->v_bank == -4) {
      alert_msg(1408);
      continue;
    }
    emitInitObjects(s->v_name, su_psectName(s->v_idata), su_psectName(s->v_data), (uint32_t)s->v_word2);
  }
  vec_destroy(v);
}

void emitVornSectionList(Vector *spaces) {
  Vector *v = su_sorted(spaces);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(v, i);
    if (vornIsSectionSpace(s)) {
      su_vornSections(s, 1);
      continue;
    }
    if (s->v_word1 == 0 || s->v_bank == -4) continue;
    emitClearObjects(s->v_name, su_psectName(s->v_bss), s->v_bank, (uint32_t)s->v_word1, (s->v_flags & VS_BIT) != 0);
  }
  vec_destroy(v);
}

void emitEndOfInit(void) {
  asmPrintf("psect cinit,class=CODE,delta=1\n");
  asmPrintf("global end_of_initialization,__end_of__initialization\n");
  asmPrintf(";End of C runtime variable initialization code\n\nend_of_initialization:\n__end_of__initialization:\n");
  int_emitFlagInit();
  if (!gCg.minkvg) {
    uint32_t w = activeTblptrWidth();
    switch (w) {
    case 0:
    case 3: break;
    case 1:
      asmPrintf("\tGLOBAL\t__Lsmallconst\n\tmovlw\tlow highword(__Lsmallconst)\n\tmovwf\ttblptru\n");
      asmPrintf("\tmovlw\thigh(__Lsmallconst)\n\tmovwf\ttblptrh\n");
      break;
    case 2: asmPrintf("\tGLOBAL\t__Lmediumconst\n\tmovlw\tlow highword(__Lmediumconst)\n\tmovwf\ttblptru\n"); break;
    default: alert_msg(1283, (unsigned long)w); break;
    }
  }
  asmPrintf("movlb 0\n");
  asmPrintf("goto _main\t;jump to C main() function\n");
}

uint32_t activeTblptrWidth(void) {
  uint32_t w = 0;
  if (gStartup.tblReadUsed) {
    if (!su_vorn()) {
      if (su_romSize() > 65535) return 3;
      w = 2;
    } else {
      if (gStartup.farPtrSeen) return 3;
      w = gMach.cpSize;
      if (w == 3) return 3;
    }
  }
  if (gStartup.tblReadBigRom || gStartup.tblReadFar) return 3;
  if (gStartup.tblReadCopy || gStartup.tblRead16) w = 2;
  if (gFarDataUsed) return 3;
  if (gStartup.absConstSeen) {
    if (gStartup.absConstTop > 65535) return 3;
    w = 2;
  }
  /* Asking the model stores its total; with no constant data the model
  ** decides nothing. */
  int small = smallconstFits(), medium = mediumconstFits();
  if (gPsect.constMaxSize == 0) return w;
  /* The width answered here must hold for the psect the constant objects
  ** are written to, so a code space still without one takes the model's
  ** choice now (the same choice as at the end of the space set-up). */
  if (gSpace.code != nullptr && gSpace.code->v_idata == nullptr)
    gSpace.code->v_idata = psect_descriptor(small ? 16 : medium ? 17 : 18);
  if (!gStartup.absConstSeen) {
    if (small) return w > 1 ? w : 1;
    if (medium) return w > 2 ? w : 2;
  } else if (su_romSize() < 65535) {
    return 2;
  }
  return 3;
}

/* The qualifiers that size a pointer into program memory are those of the
** object it points at (the symbol's own type when it is no pointer).  The
** code pointer size of the Vorn modes is the configured one, 2 when none
** was configured; outside them it follows the program memory's size. */
uint32_t romPointerSize(Symbol *symbol) {
  if (su_vorn()) {
    if (symbol != nullptr && symbol->s_type != nullptr) {
      Type *t = typeIs(symbol->s_type, T_PTR) ? typeSub(symbol->s_type) : symbol->s_type;
      uint64_t q = t != nullptr ? typeQuals(t) : 0;
      if (q & 0x4) {
        gStartup.farPtrSeen = 1;
        return 3;
      }
      if (q & 0x8) return 2;
    } else if (symbol == nullptr && gStartup.farPtrSeen) {
      return 3;
    }
  }
  return mach_codePtrSize();
}

/* Each name Vorn inline assembly wrote for a C object, declared beside the
** object's own name. */
void emitVornExternRefs(void) {
  if (!su_vorn()) return;
  asmPrintf(";;\n;; Vorn inline assembly external references (forward declarations)\n;;\n");
  vornEmitAsmNames("global %s, %s\n");
}

int isVornLibFile(const char *ext) { return ext != nullptr && strcasecmp(ext, ".lib") == 0 && su_vorn(); }
