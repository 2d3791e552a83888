/*
** codepsect: the psects of the generated code.
**
** Code and data never print a psect directive themselves: they request a
** descriptor, selection picks the one that really applies (inline and
** interrupt code, the constant-data model) and keeps it pending, and the
** directive is printed just before the first line that lands in it, and
** only when it differs from the last one printed.  A psect's flags, its
** "__p" start label and the null-pointer guard byte come with its first
** directive only; later returns print "psect\tNAME" alone.
*/
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "alert.h"
#include "alloc.h"
#include "cmode.h"
#include "config.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "space.h"
#include "lex.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "treesswitch.h"
#include "types.h"
#include "vector.h"

enum { MSG_NOINLINE_COVERAGE = 2058, MSG_UPDATED_FLOAT = 1492 };
enum : uint64_t { Q_INLINE = 0x100, Q_LOWPRIORITY = 0x2000, ST_ADDRESS_TAKEN = 0x100 };
static const uint64_t SF_INLINE_REFUSED = 0x40000000;

/* The descriptor table by kind number; kind 0 and the unused kinds are
** empty rows.  Selection fills names and flags of some rows at run time. */
#define PSECT_KINDS                                                                   \
  X(1, "text%u", "class=CODE,space=0,reloc=2")                                        \
  X(2, "text%u", "class=CODE,space=0,reloc=2,inline")                                 \
  X(3, "text%u", "class=CODE,space=0,reloc=2,inline,keep")                            \
  X(4, nullptr, "class=CODE,space=0,ovrld,reloc=2")                                   \
  X(5, nullptr, "class=%s,space=1,delta=1,noexec")                                    \
  X(6, nullptr, "class=%s,space=1,delta=1,noexec")                                    \
  X(7, nullptr, "class=ABS1,space=1,delta=1,noexec")                                  \
  X(8, nullptr, "class=ABS1,space=1,delta=1,noexec")                                  \
  X(9, nullptr, "class=CODE,space=0,delta=1,noexec")                                  \
  X(10, nullptr, "class=%s,space=0,delta=1,reloc=2,noexec")                           \
  X(11, nullptr, "class=CONST,space=0,delta=1,reloc=2,noexec")                        \
  X(12, nullptr, "class=%s,space=0,delta=1,reloc=2")                                  \
  X(13, nullptr, "class=CODE,space=0,delta=1,reloc=2")                                \
  X(14, "cinit", "class=CODE,delta=1,reloc=2")                                        \
  X(15, "strings", "class=CODE,reloc=2,noexec")                                       \
  X(16, "smallconst", "class=SMALLCONST,space=0,reloc=2,noexec")                      \
  X(17, "mediumconst", "class=MEDIUMCONST,space=0,reloc=2,noexec")                    \
  X(18, "const", "class=CONST,space=0,reloc=2,noexec")                                \
  X(21, "intcode", "class=CODE,space=0,reloc=2")                                      \
  X(22, "intcode_body", "class=CODE,space=0,reloc=2")                                 \
  X(23, "intcodelo", "class=CODE,space=0,reloc=2")                                    \
  X(24, "intcodelo_body", "class=CODE,space=0,reloc=2")                               \
  X(28, nullptr, "class=CODE,space=0,ovrld,reloc=2,noexec")                           \
  X(29, nullptr, "class=CODE,space=0,reloc=2,noexec")                                 \
  X(30, nullptr, "class=CODE,space=0,reloc=2,delta=1,noexec,optim=")                  \
  X(31, "text%u", "class=CODE,space=0,reloc=4")                                       \
  X(32, "codecov_info_hdr", nullptr)                                                  \
  X(33, "codecov_info", nullptr)

PsectState gPsect;

void psect_reset(void) {
  hash_destroy(gPsect.declared);
  gPsect = PsectState{};
  for (uint32_t k = 0; k < PSECT_NKINDS; k++) gPsect.table[k] = PsectDesc{nullptr, 2, nullptr, k, nullptr, 0, nullptr};
#define X(kind, name, flags) gPsect.table[kind].pd_name = name, gPsect.table[kind].pd_flags = flags;
  PSECT_KINDS
#undef X
  gPsect.constLowAddr = 0xFFFFFFFFu;
}

uint32_t psectKind(const PsectDesc *d) { return d != nullptr ? d->pd_number & 0xFFF : 0; }

/* The table is filled at its first use in a run. */
static void ps_ready(void) {
  if (gPsect.table[1].pd_number == 0) psect_reset();
}

PsectDesc *psect_descriptor(uint32_t kind) {
  ps_ready();
  return kind != 0 && kind < PSECT_NKINDS ? &gPsect.table[kind] : nullptr;
}

void psect_noteConstClass(uint32_t lowFree) {
  ps_ready();
  if (lowFree < gPsect.constLowAddr) gPsect.constLowAddr = lowFree;
}

/* The constant model: M is the largest constant total seen so far. */
static uint32_t ps_constMax(void) {
  ps_ready();
  uint32_t t = gAlloc.constBytes + gAlloc.absConstBytes + gAlloc.stringBytes;
  if (t > gPsect.constMaxSize) gPsect.constMaxSize = t;
  return gPsect.constMaxSize;
}
int smallconstFits(void) {
  uint32_t m = ps_constMax();
  return m != 0 && m < 254 && gPsect.constLowAddr < 0x10000;
}
int mediumconstFits(void) {
  uint32_t m = ps_constMax();
  uint32_t ram = gCg.chip != nullptr ? gCg.chip->c_chip.ramsize : 0;
  return m != 0 && m < 65535u - ram && gPsect.constLowAddr < 0x10000;
}
static uint32_t ps_constKind(uint32_t requested) {
  if (smallconstFits()) return 16;
  if (mediumconstFits()) return 17;
  return requested;
}

static uint32_t ps_codeKind(Symbol *sym) {
  if (gPsect.newTextPending) {
    gPsect.textInstance++;
    gPsect.newTextPending = 0;
  }
  uint32_t kind = 1;
  Symbol *f = gLex.curFunc;
  /* A function of a Vorn code section goes to that section's psect. */
  if (f == nullptr) return code_vornMode() ? vornCodeKind(sym, kind) : kind;
  uint64_t q = f->s_type != nullptr ? typeQuals(f->s_type) : 0;
  if ((q & Q_INLINE) && !(f->s_flags & ((uint64_t)SF_PROFILED | SF_INLINE_REFUSED))) {
    if (gCg.coverage) {
      if (!gPsect.reported2058) alert_msg(MSG_NOINLINE_COVERAGE, symName(f));
      gPsect.reported2058 = 1;
      f->s_flags |= SF_INLINE_REFUSED;
    } else {
      /* Reached through a pointer too: the linker must keep it. */
      kind = (f->s_track & ST_ADDRESS_TAKEN) ? 3 : 2;
    }
  }
  if (code_vornMode()) kind = vornCodeKind(sym, kind);
  if (int_isISR(f)) {
    if (chip_supportsIVT(gCg.chip)) {
      if (ivt_enabled()) kind = 31;
    } else if (f->s_section != nullptr) {
      kind = (q & Q_LOWPRIORITY) ? 24 : 22;
    } else {
      kind = (q & Q_LOWPRIORITY) ? 23 : 21;
    }
  } else if (f->s_flags & ABSADDR) {
    kind = 4;
    gPsect.remembered = symName(f);
  }
  return kind;
}

/* The name of the user section a symbol names ({name, space, placement}). */
static const char *ps_sectionName(const Symbol *sym) {
  void *const *sec = (void *const *)sym->s_section;
  return sec != nullptr ? (const char *)sec[0] : nullptr;
}
static int ps_vornMode(void) { return cmode_test(CMODE_VORN | CMODE_VORNE) != 0; }

static void ps_select(Symbol *sym, PsectDesc *d) {
  gPsect.cur = d;
  gPsect.curSym = sym;
  uint32_t kind = psectKind(d);
  if (kind == 1) {
    kind = ps_codeKind(sym);
  } else if (kind >= 5 && kind <= 11) {
    vornNameDataPsect(sym, kind);
  } else if (kind >= 15 && kind <= 18) {
    if (sym != nullptr && (sym->s_flags & ABSADDR) && sym->s_space != nullptr && sym->s_space->v_space == 0) {
      kind = 28;
      gPsect.remembered = symName(sym);
    } else if (sym != nullptr && ps_sectionName(sym) != nullptr) {
      kind = 29;
      gPsect.table[29].pd_name = ps_sectionName(sym);
    } else {
      kind = ps_constKind(kind);
    }
  } else if ((kind == 32 || kind == 33) && gPsect.table[kind].pd_flags == nullptr) {
    char buf[64];
    snprintf(buf, sizeof buf, "note,delta=1,reloc=1,abs,space=%u", 6u);
    gPsect.table[kind].pd_flags = stringcache_add(buf);
  }
  if (kind != psectKind(d) && kind < PSECT_NKINDS) gPsect.cur = &gPsect.table[kind];
  gPsect.curKind = (uint16_t)kind;
}

void selectPsect(PsectDesc *d) { ps_select(nullptr, d); }
void emitObjectPsect(Symbol *object, PsectDesc *d, uint64_t flags) {
  (void)flags;
  ps_select(object, d);
}

static int ps_isCodeKind(uint32_t k) { return (k >= 1 && k <= 4) || k == 12; }

/* A pattern's name: its base renamed by the psect pragmas, else the
** pattern with "%u" filled by the text instance.  Only "%u" is replaced,
** so a section name is never read as a format.  1 when the pattern gave it. */
static int ps_patternName(char *name, size_t size, const char *pattern) {
  if (pattern == nullptr) pattern = "";
  size_t len = strlen(pattern);
  int numbered = len >= 2 && strcmp(pattern + len - 2, "%u") == 0;
  char base[200];  /* psect names are short; longer ones are cut */
  snprintf(base, sizeof base, "%.*s", (int)(numbered ? len - 2 : len), pattern);
  const char *mapped = psectNameMap(stringcache_add(base));
  if (mapped != nullptr && strcmp(mapped, base) != 0) {
    snprintf(name, size, "%s", mapped);
    return 0;
  }
  if (numbered) snprintf(name, size, "%s%u", base, (unsigned)gPsect.textInstance);
  else snprintf(name, size, "%s", base);
  return 1;
}

void writePsectDirective(int force) {
  PsectDesc *d = gPsect.cur;
  if (d == nullptr) return;
  uint32_t kind = psectKind(d);
  gCode.psectKind = kind;
  char name[256];
  int ownPattern = 0;
  if (kind == 4) snprintf(name, sizeof name, "%s_text", gPsect.remembered);
  else if (kind == 28) snprintf(name, sizeof name, "%s_const", gPsect.remembered);
  else if ((kind >= 5 && kind <= 13) || kind == 30 || kind == 32 || kind == 33)
    snprintf(name, sizeof name, "%s", d->pd_name != nullptr ? d->pd_name : "");
  else
    ownPattern = ps_patternName(name, sizeof name, d->pd_name);
  /* A function or object of a user section puts it in that section. */
  if (!ps_vornMode() && gPsect.curSym != nullptr && ps_sectionName(gPsect.curSym) != nullptr && kind != 21 &&
      kind != 23 && kind != 29 && kind != 37) {
    snprintf(name, sizeof name, "%s", ps_sectionName(gPsect.curSym));
    ownPattern = 0;
  }
  const char *n = stringcache_add(name);
  if (!force && d == gPsect.last && n == gPsect.lastName && gPsect.textInstance == gPsect.lastInstance) return;
  gPsect.last = d;
  gPsect.lastName = n;
  gPsect.lastInstance = gPsect.textInstance;
  if (gPsect.declared == nullptr) gPsect.declared = hash_new(64, hash_string, hash_stringCompare);
  if (hash_haskey(gPsect.declared, n)) {
    asmPrintf("psect\t%s\n", n);
    return;
  }
  /* An absolute section's psect names its address for the linker. */
  if (kind == 11 || kind == 13) vornAbsSectionEquate(n);
  hash_put(gPsect.declared, n, n);
  asmPrintf("psect\t%s", n);
  if (d->pd_flags != nullptr) {
    const char *f = d->pd_flags;
    /* A name not made from the descriptor's own pattern drops "local". */
    if (!ownPattern && strncmp(f, "local", 5) == 0) f += f[5] == ',' ? 6 : 5;
    asmPrintf(",%s", f);
  }
  Symbol *fn = gLex.curFunc;
  if (fn != nullptr && ps_isCodeKind(kind)) asmPrintf(",group=%u", (unsigned)fn->s_libnum);
  if ((gCg.minkvg & 2) || (fn != nullptr && fn->s_type != nullptr && (typeQuals(fn->s_type) & Q_MINKVG)))
    asmPrintf(",minkvg");
  if (gCg.coverage && fn != nullptr && ps_isCodeKind(kind)) asmPrintf(",codecov");
  asmPrintf("\n");
  /* The assembler's source position restarts with the psect (when the
  ** reader has one). */
  if (fn != nullptr && ps_isCodeKind(kind) && gLex.file != nullptr && gLex.file[0] != 0)
    emitFileLine((int32_t)gLex.line, gLex.file, 1);
  else if (fn != nullptr && (kind == 21 || kind == 23))
    emitFileLine(0, gCg.outName != nullptr ? gCg.outName : "stdout", 1);
  asmPrintf("global __p%s\n__p%s:\n", n, n);
  if (kind == 15 && d->pd_name != nullptr && strcmp(n, d->pd_name) == 0) asmPrintf("\tglobal    __stringtab\n__stringtab:\n");
  if (kind >= 15 && kind <= 17) asmPrintf("\tdb\t0\n");
}

void code_ensurePsect(int force) {
  if (suppress_output || gCg.summary) return;
  writePsectDirective(force);
}
void asmEnsurePsect(void) { code_ensurePsect(0); }

/* A function's code: the ordinary text kind, which the selection rules
** turn into the inline, interrupt, section and group kinds. */
PsectDesc *target_codePsect(void) { return psect_descriptor(1); }

void emitVectorPsect(const char *name) {
  PsectDesc *d = psect_descriptor(30);
  d->pd_name = stringcache_add(name);
  ps_select(nullptr, d);
  writePsectDirective(0);
}

void emitFloatConst(uint32_t index, const char *text) {
  ps_select(nullptr, psect_descriptor(18));
  writePsectDirective(0);
  asmPrintf("e%u\n  fcf     %s\n", index, text);
}

/* ---- The types and names the spaces' set-up ends with ---- */

/* The runtime routines the library scan must keep: the code calls them
** from templates and rewrite rows, which the scan does not read.  ll marks
** the routines of 8-byte operands, which the scan leaves while 64-bit types
** cannot be read (target_libSkipsName). */
static const struct {
  const char *name;
  uint8_t ll;
} kRuntimeNames[] = {
#define RUNTIME(name, ll) {#name, ll},
#include "runtime.def"
#undef RUNTIME
};

enum : uint32_t { MODE_IEEE_FLT = 1u << 9, MODE_IEEE_DBL = 1u << 10 };

/* Without 64-bit types no code calls the 8-byte routines, and reading
** their modules would report each 64-bit type of theirs (1516) in every
** program: the library scan leaves them. */
int code_runtimeIndex(const char *name) {
  for (uint32_t i = 0; i < sizeof kRuntimeNames / sizeof kRuntimeNames[0]; i++)
    if (strcmp(kRuntimeNames[i].name, name) == 0) return (int)i;
  return -1;
}

int target_libSkipsName(const char *name) {
  if (gCg.longlong & 1) return 0;
  int i = code_runtimeIndex(name);
  return i >= 0 && kRuntimeNames[i].ll;
}

void initSpaceTypes(void) {
  gTypes.tConstUchar = typeNewQual(gTypes.tUchar, target.qualConst);
  hash_destroy(gPsect.declared);
  gPsect.declared = hash_new(64, hash_string, hash_stringCompare);
  if (gCg.mode & (MODE_IEEE_FLT | MODE_IEEE_DBL)) {
    if (gTypes.tD != nullptr) gTypes.tD->t_size = 4;
    if ((gCg.mode & MODE_IEEE_FLT) && gTypes.tF != nullptr) gTypes.tF->t_size = 4;
    if (!gCg.summary) alert_msgOnceNoLine(MSG_UPDATED_FLOAT);
  }
  for (const auto &r : kRuntimeNames) asmRefNameAdd(r.name);
  target_registerSwitchStrategies();
  /* Constant objects take the code space's initial-value descriptor. */
  if (gSpace.code != nullptr && gSpace.code->v_idata == nullptr)
    gSpace.code->v_idata = psect_descriptor(smallconstFits() ? 16 : mediumconstFits() ? 17 : 18);
  /* String literals go to the strings psect. */
  if (gSpace.code != nullptr && gSpace.code->v_data == nullptr) gSpace.code->v_data = psect_descriptor(15);
  if (gCg.chip != nullptr) {
    gCode.commonBank = chip_commonBank(gCg.chip);
    gCode.commonBankTop = gCode.commonBank + 15;
  }
}
