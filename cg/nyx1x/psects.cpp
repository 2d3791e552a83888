/*
** psects: the NYX12/NYX14 psect hooks (see psects.h).
**
** The core never writes a directive: it names the psect it wants next
** (emitObjectPsect), and the directive is written just before the next
** output line (asmEnsurePsect), only when it differs from the last one.
** A psect's flags and its "__p" label come with its first directive; a
** return to it writes "psect\tNAME" alone.  Under output suppression and in
** the pre-pass the counters and the name table still move (bookkeeping
** without text), so the real pass numbers its psects the same way.
*/
#include "psects.h"

#include <cstring>
#include <string>

#include "alert.h"
#include "alloc.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "config.h"
#include "hash.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "spaces.h"
#include "stackmodel.h"
#include "stringcache.h"
#include "sym.h"
#include "types.h"
#include "vector.h"
#include "wpa.h"

// Chooses the psect for code, strings, constants and reserved storage, and writes the assembler
// directives, labels and reservations for them. emitObjectPsect turns a requested descriptor into
// a final row and leaves it in gNyx1xPsect.pending; nyx1x_writePsectDirective later names it,
// compares it with the last one and prints it. The first strings psect can also bring out the
// string table, through nested calls that change pending and object on the way. The labels and
// emitSpace rely on the psect having been chosen first, and emitAbsObject makes that choice
// itself. The counters, flags and address lists live in gNyx1xPsect until nyx1x_psectsReset.
enum { MSG_NOINLINE_COVERAGE = 2058, MSG_CONST_TOO_BIG = 1391 };
enum : uint64_t { Q_INLINE = 0x100, SF_INLINED_DONE = 0x20000000, SF_NEVER_INLINED = 0x40000000 };
enum : uint32_t { CONST_MAX_BASELINE = 255 };

/* The descriptor table by kind number (kind, name pattern, flags text).
** Rows 21 and 22 get their flags on first use. */
#define NYX1X_PSECT_KINDS                                                 \
  X(0, "", "")                                                            \
  X(1, "text%u", "local,class=CODE,delta=2,merge=1")                      \
  X(2, "text%u", "local,class=CODE,delta=2,merge=1,inline")               \
  X(3, "text%u", "local,class=CODE,delta=2,merge=1,inline,keep")          \
  X(4, "maintext", "global,class=CODE,delta=2,split=1")                   \
  X(5, "maintext", "global,class=CODE,delta=2,merge=1,split=1")           \
  X(6, "abstext", "local,class=CODE,delta=2")                             \
  X(7, "strings", "class=STRING,delta=2,noexec")                          \
  X(8, "intentry", "class=CODE,delta=2")                                  \
  X(9, "intentry", "class=ENTRY,delta=2")                                 \
  X(10, "swtext%u", "local,class=CONST,delta=2")                          \
  X(11, "jmp_tab", "class=ENTRY,delta=2")                                 \
  X(12, "jmp_tab", "class=ENTRY,delta=2")                                 \
  X(13, "strings", "class=STRING,delta=2,noexec")                         \
  X(14, "absconst", "local,class=CODE,delta=2,noexec")                    \
  X(15, "secconst", "global,class=CODE,delta=2,noexec")                   \
  X(16, "functab", "class=ENTRY,delta=2")                                 \
  X(17, "stringtext", "class=STRCODE,delta=2,reloc=256,noexec")           \
  X(18, "stringtext%u", "class=ENTRY,delta=2,noexec")                     \
  X(19, "stringtext%u", "class=STRCODE,delta=2,noexec")                   \
  X(20, "absconst", "local,class=STRCODE,delta=2,noexec")                 \
  X(21, "codecov_info_hdr", nullptr)                                      \
  X(22, "codecov_info", nullptr)

Nyx1xPsectState gNyx1xPsect;

static void ps_freeAddrs(Vector *list) {
  for (uint32_t i = 0; i < vec_size(list); i++) delete (Nyx1xPsectAddr *)vec_elementAt(list, i);
  vec_destroy(list);
}

// The address lists must be freed before the state is overwritten, as it holds their only pointers
// here. The table is rebuilt on the next use, which also undoes the section name put into row 15
// and the flags filled into rows 21 and 22. The table of names already written is in gNyx1xSpace
// and is not touched.
void nyx1x_psectsReset(void) {
  ps_freeAddrs(gNyx1xPsect.bigDataAddrs);
  ps_freeAddrs(gNyx1xPsect.bigBssAddrs);
  gNyx1xPsect = Nyx1xPsectState{};
}

// Fills the table once. Later calls must leave it alone, because rows are edited in place and
// pending and last point into it.
static void ps_ready(void) {
  if (gNyx1xPsect.ready) return;
#define X(kind, name, flags) gNyx1xPsect.table[kind] = PsectDesc{name, 2, flags, kind, nullptr, 0, nullptr};
  NYX1X_PSECT_KINDS
#undef X
  gNyx1xPsect.ready = 1;
}

PsectDesc *nyx1x_psectRow(uint32_t kind) {
  ps_ready();
  return kind < NYX1X_PSECT_ROWS ? &gNyx1xPsect.table[kind] : nullptr;
}

// The kind is the low 12 bits; higher bits of pd_number carry other properties, which the
// directive writer tests with its own masks. A null descriptor counts as kind 0.
static uint32_t ps_kind(const PsectDesc *d) { return d != nullptr ? d->pd_number & 0xFFF : 0; }
static int ps_baseline(void) { return gCg.chip != nullptr && chip_isBaseline(gCg.chip); }
static int ps_enhanced(void) { return (nyx1x_arch() & NYX1X_ENHANCED) != 0; }
static int ps_nyx12(void) { return (nyx1x_arch() & (ARCH_NYX12 | ARCH_NYX12E | ARCH_NYX12IE)) != 0; }
static int ps_prepass(void) { return suppress_output || gCg.summary; }
static PsectDesc *ps_stringsRow(void) { return nyx1x_psectRow(ps_baseline() ? 13 : 7); }
static PsectDesc *ps_constRow(void) { return nyx1x_psectRow(gNyx1xSpace.constRow); }
static int ps_onConstList(const Symbol *s) { return s != nullptr && s->s_datalist == &gAlloc.constList; }
static uint64_t ps_quals(const Symbol *s) { return s != nullptr && s->s_type != nullptr ? typeQuals(s->s_type) : 0; }
static int ps_isFunction(const Symbol *s) { return s != nullptr && s->s_type != nullptr && typeIs(s->s_type, T_FTN); }

/* The name of the named section a symbol is in ({name, space, placement}). */
static const char *ps_sectionName(const Symbol *s) {
  void *const *sec = s != nullptr ? (void *const *)s->s_section : nullptr;
  return sec != nullptr ? (const char *)sec[0] : nullptr;
}

/* ---- The conditions ---- */

/* NYX12 devices with fewer than 8 banks have a smaller string table: 32,
** 64 or 128 entries, so 5, 6 or 7 index bits. */
uint32_t nyx1x_stringIndexBits(void) {
  uint32_t banks = mach_numBanks();
  if (!ps_nyx12() || banks >= 8) return 8;
  return banks <= 1 ? 5 : banks <= 3 ? 6 : 7;
}

// Tells whether strings and constants together fit one table reached by a single index. With 8
// index bits the limit is 256, so totals of 1 to 241 pass, or 1 to 245 on baseline chips; with 5
// bits on a baseline chip, 1 to 21. An empty total answers no.
int nyx1x_constDataSmall(void) {
  uint32_t limit = 1u << nyx1x_stringIndexBits();
  uint32_t overhead = ps_baseline() ? 10 : 14;
  uint32_t total = gAlloc.stringBytes + gAlloc.constBytes + gAlloc.absConstBytes;
  if (total == 0 || total >= limit - overhead || gAlloc.stringBytes >= limit - 1) return 0;
  // The single table needs the psect to keep its own name: a rename of "strings", or no mapping at
  // all, rules the small model out.
  const char *strings = stringcache_add("strings");
  const char *mapped = psectNameMap(strings);
  if (mapped == nullptr || strcmp(mapped, strings) != 0) return 0;
  if (gCg.minkvg != 0) return 0;
  return !(ps_quals(gLex.curFunc) & Q_MINKVG);
}

/* A constant object at a fixed address in program memory (want 1) or in
** a named section (want 2).  Asked for every constant object: the answer
** is kept until the constant list changes its length. */
static int ps_hasConst(int want) {
  Vector *v = gAlloc.constList;
  // The cache is keyed by list pointer and length only. A fixed address or section given to an
  // object after it was scanned goes unseen until the length changes, so set these before the
  // first question.
  if (v != gNyx1xPsect.scannedList || vec_size(v) != gNyx1xPsect.scannedCount) {
    gNyx1xPsect.scannedList = v;
    gNyx1xPsect.scannedCount = vec_size(v);
    gNyx1xPsect.constFlags = 0;
    for (uint32_t i = 0; i < vec_size(v); i++) {
      const Symbol *s = (const Symbol *)vec_elementAt(v, i);
      if (s->s_flags & ABSADDR) gNyx1xPsect.constFlags |= 1;
      if (ps_sectionName(s) != nullptr) gNyx1xPsect.constFlags |= 2;
    }
  }
  return (gNyx1xPsect.constFlags & want) != 0;
}

// Worked out anew on each call from the byte totals, the constant list and the current function,
// so the answer can change as these do. The callers here ask at the moment of use.
int nyx1x_smallConstModel(void) {
  return !ps_enhanced() && !ps_hasConst(1) && !ps_hasConst(2) && nyx1x_constDataSmall();
}

/* ---- Choosing the descriptor ---- */

static uint32_t ps_codeRow(Symbol *f) {
  // The counter moves only when the function differs from the last one counted, so repeated
  // requests within one function keep its number: requests for A, A, B give 1, 1, 2.
  if (f != gNyx1xPsect.countedFn) {
    gNyx1xPsect.fnCount++;
    gNyx1xPsect.countedFn = f;
  }
  uint32_t row = 1;
  if ((ps_quals(f) & Q_INLINE) && !(f->s_flags & (SF_INLINED_DONE | SF_NEVER_INLINED))) {
    // Coverage keeps the function in an ordinary row. Setting SF_NEVER_INLINED makes the outer
    // test fail next time, so the message comes once per function.
    if (gCg.coverage) {
      alert_msg(MSG_NOINLINE_COVERAGE, symName(f));
      f->s_flags |= SF_NEVER_INLINED;
    } else {
      /* Reached through a pointer too: the linker must keep it. */
      row = (f->s_track & ST_ADDRTAKEN) ? 3 : 2;
    }
  }
  // These cases override the inline row chosen above, and their order matters: an interrupt
  // function at a fixed address is placed as an interrupt function, and a fixed address wins over
  // SF_MAINEXIT.
  if (int_isISR(f)) {
    row = ps_enhanced() ? 8 : nyx1x_arch() == ARCH_NYX12IE ? 9 : 1;
  } else if (f->s_flags & ABSADDR) {
    row = 6;
    // The directive is written later, so the symbol name is kept for it; kinds 6, 14 and 20 build
    // their psect name from it.
    gNyx1xPsect.keptName = symName(f);
  } else if (f->s_flags & SF_MAINEXIT) {
    row = ps_enhanced() ? 5 : 4;
  }
  return row;
}

static PsectDesc *ps_constDataRow(Symbol *o, PsectDesc *d) {
  int inRom = o != nullptr && o->s_space != nullptr && o->s_space->v_space == 0;
  // Only initialized objects in program memory qualify for a psect of their own here. The fixed
  // address is tested before the section, so an object with both goes to the fixed-address row.
  if (inRom && vec_size(o->s_init) != 0) {
    if (o->s_flags & ABSADDR) {
      gNyx1xPsect.keptName = symName(o);
      return nyx1x_psectRow(ps_enhanced() ? 20 : 14);
    }
    if (ps_sectionName(o) != nullptr) {
      // Row 15 is shared by the named sections, and its name is replaced for each object. The
      // descriptor pointer alone therefore cannot tell two sections apart; the writer compares the
      // name as well.
      PsectDesc *sec = nyx1x_psectRow(15);
      sec->pd_name = ps_sectionName(o);
      return sec;
    }
  }
  if (ps_onConstList(o) && !nyx1x_smallConstModel()) return ps_constRow();
  return d;
}

// Only records the choice; no text is written. Kind 1 is refined by the current function, kinds 7
// and 13 by the object, and other kinds stay as given. A null psect leaves nothing pending, so the
// writer returns at once.
void emitObjectPsect(Symbol *object, PsectDesc *psect, uint64_t flags) {
  (void)flags;
  ps_ready();
  gNyx1xPsect.object = object;
  uint32_t kind = ps_kind(psect);
  if (kind == 1 && gLex.curFunc != nullptr) {
    psect = nyx1x_psectRow(ps_codeRow(gLex.curFunc));
  } else if (kind == 7 || kind == 13) {
    psect = ps_constDataRow(object, psect);
  } else if (kind == 11) {
    // For a jump table the object is the function it belongs to, whose symbol may become part of
    // the psect name.
    gNyx1xPsect.jumpFn = object;
  } else if ((kind == 21 || kind == 22) && psect->pd_flags == nullptr) {
    psect->pd_flags = stringcache_printf("note,delta=1,reloc=1,abs,space=%u", 6u);
  }
  gNyx1xPsect.pending = psect;
}

/* ---- The directive ---- */

/* A pattern's name: its base renamed for the current file, with "%u"
** filled by the counter.  Only a trailing "%u" is replaced, so a section's
** name is never read as a format.  *mapped: a rename was found. */
static const char *ps_patternName(const char *pattern, uint32_t counter, int *mapped) {
  if (pattern == nullptr) pattern = "";
  size_t len = strlen(pattern);
  int numbered = len >= 2 && strcmp(pattern + len - 2, "%u") == 0;
  // The rename is looked up without the "%u", so one rename covers the whole numbered family. With
  // counter 3, "text%u" gives "text3", or "code3" if "text" is renamed to "code".
  std::string base(pattern, numbered ? len - 2 : len);
  const char *b = stringcache_add(base.c_str());
  const char *m = psectNameMap(b);
  if (m == nullptr) m = b;
  *mapped = strcmp(m, b) != 0;
  return numbered ? stringcache_printf("%s%u", m, (unsigned)counter) : stringcache_add(m);
}

/* The flags text with the merge digit and, for a name that is not the
** descriptor's own pattern, without a leading "local". */
static std::string ps_flagsText(const char *flags, int digit, int own) {
  std::string f(flags);
  // "merge=" is six characters long, so at + 6 is the digit. With digit 1 and own 0,
  // "local,class=CODE,delta=2,merge=1,inline" becomes "class=CODE,delta=2,merge=1,inline"; with
  // digit 0 and own 1, "local" stays and the text has "merge=0".
  size_t at = f.find("merge=");
  if (at != std::string::npos && at + 6 < f.size()) f[at + 6] = (char)('0' + digit);
  if (!own && f.compare(0, 5, "local") == 0) f.erase(0, f.size() > 5 && f[5] == ',' ? 6 : 5);
  return f;
}

static void ps_stringTable(void);

void nyx1x_writePsectDirective(int force) {
  ps_ready();
  PsectDesc *d = gNyx1xPsect.pending;
  if (d == nullptr) return;
  uint32_t kind = ps_kind(d);
  // Outside the small model, strings cannot join the table once it is written, and enhanced chips
  // have none. The request moves to the constant row, and pending is changed too so that emitSpace
  // sees the new kind.
  if (kind == 7 && (gNyx1xPsect.stringtabDone || ps_enhanced()) && !nyx1x_smallConstModel()) {
    d = gNyx1xPsect.pending = ps_constRow();
    kind = ps_kind(d);
  }
  const char *name;
  int mapped = 0, digit, own;
  if (kind == 10) {
    // This return must come before the counter moves: a repeated request stays in the open psect,
    // while a forced one takes a fresh number. The constant row below works alike.
    if (!force && d == gNyx1xPsect.last) return;
    name = ps_patternName(d->pd_name, ++gNyx1xPsect.swCount, &mapped);
  } else if (kind == gNyx1xSpace.constRow) {
    if (!force && d == gNyx1xPsect.last) return;
    name = ps_patternName(d->pd_name, ++gNyx1xPsect.constCount, &mapped);
  } else {
    if ((kind == 14 || kind == 15 || kind == 20) && !ps_enhanced() && !gNyx1xPsect.stringtabDone && !ps_prepass()) {
      /* The string table comes first, at the start of "strings". */
      Symbol *object = gNyx1xPsect.object;
      gNyx1xPsect.pending = ps_stringsRow();
      // The object is hidden from the nested call, or its section would be applied to the strings
      // psect. Both fields are put back afterwards, since the nested call may itself replace
      // pending.
      gNyx1xPsect.object = nullptr;
      nyx1x_writePsectDirective(0);
      gNyx1xPsect.pending = d;
      gNyx1xPsect.object = object;
    }
    if (kind == 6 || kind == 14 || kind == 20) {
      // A function or object whose symbol is "_f" gets the psect "_f_text". Setting mapped removes
      // "local" from the flags, while the digit computed below still stays 0 for these kinds.
      name = stringcache_printf("%s_text", gNyx1xPsect.keptName != nullptr ? gNyx1xPsect.keptName : "");
      mapped = 1;
    } else if (kind == 11) {
      name = psectNameMap(stringcache_add(d->pd_name));
      Symbol *fn = gNyx1xPsect.jumpFn;
      // The table gets a psect per function, except on baseline chips or when the function's
      // address is taken; those use the common name.
      if (!ps_baseline() && fn != nullptr && !(fn->s_track & ST_ADDRTAKEN))
        name = stringcache_printf("%s_%s", name, symName(fn));
      mapped = strcmp(name, d->pd_name) != 0;
    } else {
      name = ps_patternName(d->pd_name, gNyx1xPsect.fnCount, &mapped);
    }
  }
  digit = mapped && kind != 6 && kind != 14 && kind != 20 && kind != 11;
  own = !mapped;
  /* A named section's object: the section becomes the psect, except for
  ** the kinds whose psect already is the section's. */
  Symbol *o = gNyx1xPsect.object;
  const char *section = ps_sectionName(o);
  int inSection = 0;
  if (section != nullptr && kind != 11 && !(ps_isFunction(o) && int_isISR(o))) {
    // A section fixes the digit at 0 even for a renamed psect. The four kinds excluded next keep
    // the name already worked out.
    digit = 0;
    if (kind != 7 && kind != 13 && kind != 15 && kind != 26) {
      name = stringcache_add(section);
      own = 0;
    }
    inSection = 1;
  }
  // Names are compared by pointer, not by spelling. The function count is part of the test so that
  // a new function gets its directive even where the row and name are unchanged.
  if (!force && d == gNyx1xPsect.last && name == gNyx1xPsect.lastName && gNyx1xPsect.fnCount == gNyx1xPsect.lastFnCount)
    return;
  // Recorded before the early returns below, so a descriptor that opens no psect still counts as
  // the last one, and going back to the earlier psect is seen as a change.
  gNyx1xPsect.last = d;
  gNyx1xPsect.lastName = name;
  gNyx1xPsect.lastFnCount = gNyx1xPsect.fnCount;
  /* An EEPROM space's code-space descriptor and a large-RAM data
  ** descriptor open no psect: their objects are reserved otherwise. */
  if ((d->pd_number & 0x201A) == 0x2000) return;
  if ((d->pd_number & 0x4FFF) == (NYX1X_PD_BIGRAM | (NYX1X_PK_CSTACK + 2))) return;
  if (gNyx1xSpace.psectNames == nullptr) gNyx1xSpace.psectNames = hash_new(127, hash_string, hash_stringCompare);
  // The key is the name, not the descriptor. Rows that share a name, such as 4 and 5, therefore
  // share one psect, and its flags are those of whichever row came first.
  if (hash_haskey(gNyx1xSpace.psectNames, name)) {
    asmPrintf("psect\t%s\n", name);
    return;
  }
  hash_put(gNyx1xSpace.psectNames, name, name);
  asmPrintf("psect\t%s", name);
  if (d->pd_flags != nullptr) asmPrintf(",%s", ps_flagsText(d->pd_flags, digit, own).c_str());
  Symbol *fn = gLex.curFunc;
  int code = kind >= 1 && kind <= 6 && fn != nullptr;
  if (code) asmPrintf(",group=%u", (unsigned)fn->s_libnum);
  if (kind != 16 && ((gCg.minkvg & 2) || (ps_quals(fn) & Q_MINKVG))) asmPrintf(",minkvg");
  if (gCg.coverage && code) asmPrintf(",codecov");
  asmPrintf("\n");
  if (code) {
    emitFileLine((int32_t)gLex.line, gLex.file, 1);
    asmPrintf("global __p%s\n__p%s:\t;psect for function %s\n", name, name, symName(fn));
  } else {
    asmPrintf("global __p%s\n__p%s:\n", name, name);
  }
  uint32_t total = gAlloc.stringBytes + gAlloc.constBytes + gAlloc.absConstBytes;
  int tableKind = kind == 7 || kind == 13 || (kind >= 17 && kind <= 19);
  // A renamed strings psect does not carry the table unless it was reached through an object in a
  // named section.
  int tableName = strcmp(name, d->pd_name) == 0 || inSection;
  if (!ps_enhanced() && !gNyx1xPsect.stringtabDone && tableKind && tableName &&
      (total != 0 || gNyx1xPsect.stringtabWanted))
    ps_stringTable();
}

/* The string-table header: the routine that reads one byte through a
** string pointer, then the table's base and its first entry. */
static void ps_stringTable(void) {
  // From here on, kinds 14, 15 and 20 no longer open "strings" first, and kind 7 goes to the
  // constant row unless the small model holds.
  gNyx1xPsect.stringtabDone = 1;
  gNyx1xPsect.btempUsed = 1;
  asmPrintf("stringtab:\n\tglobal    __stringtab\n__stringtab:\n");
  if (ps_hasConst(1) || ps_hasConst(2)) asmPrintf(";\tString table - string pointers are 2 bytes each\n");
  else asmPrintf(";\tString table - string pointers are 1 byte each\n");
  uint32_t kinds = nyx1x_stringPtrKinds();
  if (ps_baseline()) {
    // Bit 7 of btemp+1 tells the two pointer targets apart. When it is clear the jump is skipped
    // and the byte is read from RAM through indf; when set, control goes to stringcode. This part
    // must precede the stringcode label.
    if (kinds & NYX1X_SP_MIXED)
      asmPrintf("\tbtfsc\t(btemp+1),7\n\tljmp\tstringcode\n\tmovf\tindf,w\n\tincf\tfsr\n\tmovwf\t(btemp)\n\tretlw\t0\n");
    if (kinds & NYX1X_SP_TWO)
      asmPrintf("stringcode:\nmovf btemp,w\n\tclrf btemp\n"
                "\tbcf status,5\n\tbtfsc (btemp+1),1\n\tbsf status,5\n\tbcf status,6\n\tbtfsc (btemp+1),2\n\tbsf status,6\n"
                "\tmovwf pc\n");
    if (kinds & NYX1X_SP_ONE) {
      asmPrintf("stringcode:\n\tclrf btemp\nstringdir:\nmovf fsr,w\nincf fsr\n");
      uint32_t bits = nyx1x_stringIndexBits();
      // Keeps the index inside a shortened table: 6 bits give "andlw 63". The addition to pc then
      // jumps index entries past the next instruction, so the entries must follow directly.
      if (bits < 8) asmPrintf("\tandlw %u\n", (1u << bits) - 1);
      asmPrintf("\taddwf\tpc\n");
    }
  } else {
    if (kinds & NYX1X_SP_MIXED)
      asmPrintf("\tbtfsc\t(btemp+1),7\n\tljmp\tstringcode\n"
                "\tbcf\tstatus,7\n\tbtfsc\t(btemp+1),0\n\tbsf\tstatus,7\n\tmovf\tindf,w\n\tincf fsr\nskipnz\nincf btemp+1\n"
                "\treturn\n");
    if (kinds & NYX1X_SP_TWO)
      asmPrintf("stringcode:\n\tmovf btemp+1,w\nandlw 7Fh\nmovwf\tpclath\n\tmovf\tfsr,w\n"
                "incf fsr\nskipnz\nincf btemp+1\n\tmovwf pc\n");
    if (kinds & NYX1X_SP_ONE) asmPrintf("stringcode:stringdir:\nmovlw high(stringdir)\nmovwf pclath\nmovf fsr,w\nincf fsr\n\taddwf pc\n");
  }
  asmPrintf("\tglobal __stringbase\n__stringbase:\n");
  // Outside the small model the table ends here, and later data is sent to the constant row. In
  // the small model entry 0 is a zero byte, so data starts at index 1, and the forced directive
  // reopens the strings psect.
  if (!nyx1x_smallConstModel()) {
    gNyx1xPsect.pending = ps_constRow();
    gNyx1xPsect.object = nullptr;
  } else {
    asmPrintf("\tretlw\t0\n");
    nyx1x_writePsectDirective(1);
  }
  asmPrintf("\tglobal    __end_of__stringtab\n__end_of__stringtab:\n");
}

// In the pre-pass pending is kept but not written; the function count has already moved in
// emitObjectPsect.
void nyx1x_ensurePsect(int force) {
  if (ps_prepass() || gNyx1xPsect.pending == nullptr) return;
  nyx1x_writePsectDirective(force);
}
void asmEnsurePsect(void) { nyx1x_ensurePsect(0); }

// A starting point only: emitObjectPsect replaces row 1 with the row that suits the current
// function.
PsectDesc *target_codePsect(void) { return nyx1x_psectRow(1); }
PsectDesc *target_stringsPsect(void) { return ps_stringsRow(); }

/* ---- Labels and reservations ---- */

static void ps_checkConstSize(Symbol *o) {
  uint32_t size = o->s_type != nullptr ? typeSize(o->s_type) : 0;
  // On baseline chips a constant of 255 bytes passes and one of 256 raises the message.
  if (ps_onConstList(o) && ps_baseline() && size > CONST_MAX_BASELINE)
    alert_msg(MSG_CONST_TOO_BIG, (int)size, (int)CONST_MAX_BASELINE);
}

void emitObjectLabel(Symbol *object) {
  ps_checkConstSize(object);
  object->s_flags |= SF_WRITTEN;
  asmPrintf("%s:\n", symName(object));
}

void emitConstObjectLabel(Symbol *object) {
  if (object->s_space != nullptr && object->s_space->v_space == 3) emitObjectLabel(object);
}

/* The psects whose bytes are program words: a reserved byte is a
** "retlw 0" there. */
static int ps_wordPsect(uint32_t kind) {
  switch (kind) {
  case 7: case 13: case 14: case 15: case 17: case 18: case 19: case 20: case 26: case 44: return 1;
  default: return 0;
  }
}

void emitSpace(uint32_t bytes) {
  if (bytes == 0) return;
  // Looks at the pending psect, not the last one written, so the psect must be chosen before space
  // is reserved. Three bytes give three "retlw" lines in a word psect and one "ds 3" elsewhere.
  if (ps_wordPsect(ps_kind(gNyx1xPsect.pending))) {
    for (uint32_t i = 0; i < bytes; i++) asmPrintf("\tretlw\t0\n");
  } else {
    asmPrintf("\tds\t%u\n", bytes);
  }
}

/* One entry per psect name, the lowest address kept. */
static void ps_noteAddr(Vector **list, const char *name, uint64_t addr) {
  if (*list == nullptr) *list = vec_new();
  for (uint32_t i = 0; i < vec_size(*list); i++) {
    Nyx1xPsectAddr *e = (Nyx1xPsectAddr *)vec_elementAt(*list, i);
    if (strcmp(e->name, name) == 0) {
      // If a name is noted at 0x120 and then at 0xA0, its entry ends at 0xA0. The entry keeps the
      // name pointer itself, so the string must outlive the list.
      if (addr < e->addr) e->addr = addr;
      return;
    }
  }
  vec_add(*list, new Nyx1xPsectAddr{name, addr});
}

// Null means the object opens no psect. The fixed-address test comes first because such an object
// must not be placed by its storage or list; automatic storage is tested before the lists.
static PsectDesc *ps_absDescriptor(Symbol *o, VarSpace *sp) {
  int abs = (o->s_flags & ABSADDR) != 0;
  if (abs) {
    if (ps_onConstList(o)) return nyx1x_smallConstModel() ? ps_stringsRow() : ps_constRow();
    if (sp != nullptr && o->s_datalist == &gAlloc.dataList) return sp->v_data;
    return nullptr;
  }
  if (sp == nullptr) return nullptr;
  if (o->s_storage == AUTOVAR) return sp->v_cstack;
  if (o->s_datalist == &gAlloc.dataList) return sp->v_data;
  if (o->s_datalist == &gAlloc.bssList) return sp->v_bss;
  if (ps_onConstList(o)) return sp->v_idata;
  if (o->s_datalist == &gAlloc.nvList) return sp->v_nv;
  return nullptr;
}

void emitAbsObject(Symbol *o) {
  if (ps_isFunction(o)) return;
  VarSpace *sp = o->s_space;
  PsectDesc *d = ps_absDescriptor(o, sp);
  const char *name = symName(o);
  if (d != nullptr) {
    if (sp != nullptr && (sp->v_flags & VS_BIGRAM)) {
      if (o->s_datalist == &gAlloc.dataList) ps_noteAddr(&gNyx1xPsect.bigDataAddrs, d->pd_name, o->s_addr);
      else if (o->s_datalist == &gAlloc.bssList && (o->s_flags & ABSADDR))
        ps_noteAddr(&gNyx1xPsect.bigBssAddrs, d->pd_name, o->s_addr);
      asmPrintf("DABS 1,%lu,0,%s\t;%s\n", (unsigned long)o->s_addr, name, sp->v_name);
      return;
    }
    if (!ps_prepass()) {
      emitObjectPsect(o, d, 0);
      asmEnsurePsect();
    }
  }
  int bit = o->s_type != nullptr && typeIsBit(o->s_type);
  uint32_t size = o->s_type != nullptr ? typeSize(o->s_type) : 0;
  int notAlloc = sp != nullptr && (sp->v_flags & VS_REG);
  if (o->s_flags & ABSADDR) {
    // An unreferenced fixed-address object in a VS_REG space gets no line but is still marked as
    // written.
    if (o->s_refcount == 0 && notAlloc) {
      o->s_flags |= SF_WRITTEN;
      return;
    }
    if (sp != nullptr && sp->v_space == 1 && !(sp->v_flags & VS_BIGRAM) && !notAlloc) {
      int n = (int)sp->v_space;
      if (bit) {
        asmPrintf("\tDABS\t%d,%u,0,%s\n", n, (unsigned)o->s_addr, name);
        // A bit object's address counts bits. At address 37 the first line names bit 37 with size
        // 0, and this one reserves the byte holding it, 37 / 8 = 4.
        asmPrintf("\tDABS\t%d,%u,%u\t;%s\n\n", n, (unsigned)(o->s_addr / 8), 1u, name);
      } else {
        asmPrintf("\tDABS\t%d,%u,%u,%s\n\n", n, (unsigned)o->s_addr, size, name);
      }
    } else {
      // A plain equate: the symbol gets its address and no storage is reserved.
      asmPrintf("%s\tset\t%u\n", name, (unsigned)o->s_addr);
    }
    o->s_flags |= SF_WRITTEN;
    return;
  }
  ps_checkConstSize(o);
  o->s_flags |= SF_WRITTEN;
  asmPrintf("%s:\n", name);
  // Objects here are filled with explicit zero bytes, one line each, instead of a "ds"
  // reservation; those on the data list take the branches below.
  if (sp != nullptr && sp->v_space == 3 && o->s_datalist != &gAlloc.dataList) {
    for (uint32_t i = 0; i < size; i++) asmPrintf("\tdb 0h\n");
    asmPrintf("\n");
  } else if (bit) {
    asmPrintf("       ds      1\n\n");
  } else {
    asmPrintf("       ds      %u\n\n", size);
  }
}
