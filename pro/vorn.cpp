/*
 * Tracks which named memory section applies to each declaration in the Vorn dialects and answers
 * queries about the sections' sizes, spaces and banks. A section record changes one of the current
 * sections, and the resulting set is interned and marked at the source position. Declaration
 * events fetch the set in force where a symbol was declared and note the symbols to which a
 * section applies. The first query for contents or size deals the noted symbols out to their
 * sections once, so it must wait until the declarations are done. A separate part collects the
 * names used in inline assembly.
 */
#include "vorn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "alert.h"
#include "chipinfo.h"
#include "cmode.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "types.h"

VornState gVorn;
VornSet gVornDefaultSet;

/* Both Vorn dialects: the traditional and the extended mode. */
static int vn_active(void) { return cmode_test(6) != 0; }

// Hashes the section addresses, not their contents; the shift drops low bits that hardly differ
// between heap pointers. A section has one record per key, so equal addresses mean equal sets.
static uint32_t vn_setHash(const void *key) {
  const VornSet *s = (const VornSet *)key;
  uint32_t h = 0;
  for (int k = 0; k < VORN_KINDS; k++) h = h * 31u + (uint32_t)((uintptr_t)s->vs_sec[k] >> 3);
  return h;
}

static int vn_setCompare(const void *a, const void *b) {
  return memcmp(((const VornSet *)a)->vs_sec, ((const VornSet *)b)->vs_sec, sizeof(((VornSet *)nullptr)->vs_sec));
}

static int vn_freeValue(void *ctx, void *key, void *value) {
  (void)ctx, (void)key;
  free(value);
  return 0;
}

void vorn_reset(void) {
  if (gVorn.byKey) hash_destroy(gVorn.byKey);
  if (gVorn.byName) hash_destroy(gVorn.byName);
  if (gVorn.sets) hash_destroy(gVorn.sets);
  if (gVorn.secToSpace) hash_destroy(gVorn.secToSpace);
  if (gVorn.spaceToSecs) hash_destroy(gVorn.spaceToSecs);
  if (gVorn.absSpaces) vec_destroy(gVorn.absSpaces);
  if (gVorn.noted) vec_destroy(gVorn.noted);
  if (gVorn.absSyms) vec_destroy(gVorn.absSyms);
  // The values are freed by a walk while their table still exists. Clearing gVorn afterwards makes
  // byKey null, which lets vornInit build the tables again.
  if (gVorn.asmNames) {
    hash_walk(gVorn.asmNames, nullptr, vn_freeValue);
    hash_destroy(gVorn.asmNames);
  }
  gVorn = VornState{};
}

// A non-null byKey means the tables exist, so entry points can call this each time. absSyms is
// left null because vornAbsSectionSymbols takes null to mean not yet built.
void vornInit(void) {
  if (gVorn.byKey != nullptr) return;
  gVorn.byKey = hash_new_func(23, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gVorn.byName = hash_new_func(23, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gVorn.sets = hash_new_func(23, vn_setHash, vn_setCompare, __FILE__, __LINE__);
  gVorn.secToSpace = hash_new_func(5, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gVorn.spaceToSecs = hash_new_func(5, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gVorn.absSpaces = vec_new();
  gVorn.noted = vec_new();
  gVorn.asmNames = hash_new_func(23, hash_string, hash_stringCompare, __FILE__, __LINE__);
}

static int vn_kindIndex(int letter) {
  switch (letter) {
  case 'u': return VORN_UDATA;
  case 'i': return VORN_IDATA;
  case 'r': return VORN_ROMDATA;
  case 'c': return VORN_CODE;
  default: return -1;
  }
}

/* The interned set of the four current sections. */
static VornSet *vn_internCurrent(void) {
  // The probe is copied to the heap only when the set is new, so equal sets share one address and
  // can be kept as file marks. When no section is set, the address of gVornDefaultSet is returned,
  // which vn_hasOwnSet tests for.
  VornSet probe;
  memcpy(probe.vs_sec, gVorn.current, sizeof probe.vs_sec);
  if (vn_setCompare(&probe, &gVornDefaultSet) == 0) return &gVornDefaultSet;
  VornSet *s = (VornSet *)hash_lookup(gVorn.sets, &probe);
  if (s == nullptr) {
    s = (VornSet *)malloc(sizeof *s);
    *s = probe;
    hash_insert_func(gVorn.sets, s, s, __FILE__, __LINE__);
  }
  return s;
}

/* The space of a new absolute data or rom section: named by the upper-cased
** section name and "_ABS", from the section's address to the end of the
** memory it lies in. */
static VarSpace *vn_absoluteSpace(const VornSection *sec) {
  const char *name = stringcache_printf("%s_ABS", stringcache_upper(sec->sec_name));
  VarSpace *v;
  uint64_t end;
  if (sec->sec_kind == 'r') {
    v = varspaceMake(name, 8, varspaceFind("CODE"), 0, 0);
    end = gCg.chip ? (uint64_t)chip_romTop(gCg.chip) + 1 : 0;  /* the program memory's size */
  } else {
    v = varspaceMake(name, 8, nullptr, 7, 0);
    end = gCg.chip ? gCg.chip->c_chip.ramsize : 0;
  }
  v->v_low = sec->sec_address;
  // An address at or past the end gives size 0 instead of wrapping round, and so does a missing
  // chip. With 4096 bytes of ram and a section at 1280 the space holds 2816.
  v->v_size = end > sec->sec_address ? (uint32_t)(end - sec->sec_address) : 0;
  switch (sec->sec_kind) {
  case 'u': v->v_bss = vornAbsSectionPsect('u'); break;
  case 'i':
    v->v_data = vornAbsSectionPsect('i');
    v->v_idata = vornAbsSectionPsect('I');
    break;
  default: v->v_idata = vornAbsSectionPsect('r'); break;
  }
  return v;
}

static VornSection *vn_newSection(uint32_t kind, const char *name, int access, int overlay, int absolute,
                                  uint32_t address) {
  VornSection *sec = (VornSection *)calloc(1, sizeof *sec);
  sec->sec_kind = kind;
  sec->sec_name = name;
  sec->sec_access = access;
  sec->sec_overlay = overlay;
  sec->sec_absolute = absolute;
  sec->sec_address = address;
  sec->sec_syms = vec_new();
  if (!absolute) {
    if (kind != 'c') {
      // The space is looked up only when the section is made, so the mapping must come before the
      // section's first record; vornSectionMapSpace does not change existing sections.
      const char *space = (const char *)hash_lookup(gVorn.secToSpace, name);
      if (space != nullptr) sec->sec_varspace = varspaceFind(space);
    }
  } else if (kind == 'u' || kind == 'i') {
    sec->sec_varspace = vn_absoluteSpace(sec);
    vornSectionMapSpace(name, sec->sec_varspace->v_name);
    vornAddVarSection(sec->sec_varspace);
  } else if (kind == 'r') {
    sec->sec_varspace = vn_absoluteSpace(sec);
  }
  return sec;
}

static int vn_flag(const char *t) { return strcmp(t, "1") == 0; }

/* Reads to the record's closing "]" after a malformed section record. */
static void vn_skipRecord(IcodeReader *r, const char *t) {
  while (t != LEX_EOF && strcmp(t, "]") != 0) t = lexNextToken(r);
}

// Reads the kind letter, the overlay and access flags, the name and, for an absolute section, one
// more word and a decimal address, up to "]". A malformed record gives message 714 and leaves the
// current sections as they were.
static void vn_sectionRecord(IcodeReader *r) {
  /* The reader's token text lasts until its next token: keep what is needed. */
  int letter = lexWord(r)[0];
  int k = vn_kindIndex(letter);
  int overlay = vn_flag(lexWord(r));
  int access = vn_flag(lexWord(r));
  if (overlay) alert_msg(2253);
  const char *name = lexWord(r);
  if (k < 0) {
    alert_msg(714);
    vn_skipRecord(r, name);
    return;
  }
  // A record without a name puts this kind back to no section.
  if (strcmp(name, "]") == 0) {
    gVorn.current[k] = nullptr;
  } else {
    name = stringcache_add(name);
    int absolute = 0;
    uint32_t address = 0;
    const char *t = lexWord(r);
    if (strcmp(t, "]") != 0) {
      const char *a = lexWord(r);
      char *end = nullptr;
      // An early "]" leaves end null, which counts as malformed; vn_skipRecord then stops at that
      // token and does not read into the next record.
      unsigned long v = strcmp(a, "]") != 0 ? strtoul(a, &end, 10) : 0;
      int bad = end == nullptr || end == a || *end != 0;
      if (bad) {
        alert_msg(714);
        vn_skipRecord(r, a);
        return;
      }
      t = lexWord(r);
      if (strcmp(t, "]") != 0) {
        alert_msg(714);
        vn_skipRecord(r, t);
        return;
      }
      absolute = 1;
      address = (uint32_t)v;
    }
    uint32_t kind = (uint32_t)letter;
    // The key joins all attributes: section buf of kind u with access 1, overlay 0, absolute 1 and
    // address 256 gives "bufu101256". The same record again finds the same section, while the same
    // name with other attributes ends the run with message 2254.
    const char *key = stringcache_printf("%s%c%u%u%u%u", name, (int)kind, (unsigned)access, (unsigned)overlay,
                                         (unsigned)absolute, (unsigned)address);
    VornSection *sec = (VornSection *)hash_lookup(gVorn.byKey, key);
    if (sec == nullptr) {
      if (hash_lookup(gVorn.byName, name) != nullptr) {
        alert_msg(2254, name);
        cleanExit(1);
        exit(1);
      }
      sec = vn_newSection(kind, name, access, overlay, absolute, address);
      hash_insert_func(gVorn.byKey, key, sec, __FILE__, __LINE__);
      hash_insert_func(gVorn.byName, name, sec, __FILE__, __LINE__);
    }
    gVorn.current[k] = sec;
  }
  fileLineMarkAdd((uint64_t)(uintptr_t)vn_internCurrent());
}

// Returns 1 when the record was taken and 0 when it is left to the caller; in that case nothing
// has been read from r.
int vornSectionDirective(int letter, IcodeReader *r) {
  if (!vn_active()) return 0;
  vornInit();
  if (letter == 'I') {
    /* Priority flag, function name, five save lists and "]". */
    for (int n = 0; n < 8; n++) {
      const char *t = lexNextToken(r);
      if (t == LEX_EOF || (n < 7 && strcmp(t, "]") == 0)) break;
    }
    return 1;
  }
  if (letter == 'S') {
    vn_sectionRecord(r);
    return 1;
  }
  return 0;
}

VornSection *vornSectionFind(const char *name) {
  if (!vn_active() || gVorn.byName == nullptr || name == nullptr) return nullptr;
  return (VornSection *)hash_lookup(gVorn.byName, stringcache_add(name));
}

int vornSectionKind(const char *name) {
  VornSection *s = vornSectionFind(name);
  return s ? (int)s->sec_kind : 0;
}

// Keeps the mapping in both directions: secToSpace serves the lookup of a section's space,
// spaceToSecs the list of a space's sections, in which a repeated mapping adds no second entry.
void vornSectionMapSpace(const char *section, const char *space) {
  vornInit();
  section = stringcache_add(section);
  space = stringcache_add(space);
  hash_put(gVorn.secToSpace, section, space);
  Vector *v = (Vector *)hash_lookup(gVorn.spaceToSecs, space);
  if (v == nullptr) {
    v = vec_new();
    hash_insert_func(gVorn.spaceToSecs, space, v, __FILE__, __LINE__);
  }
  vec_addNotPresent(v, section);
}

Vector *vornSpaceSections(const char *space) {
  if (gVorn.spaceToSecs == nullptr || space == nullptr) return nullptr;
  return (Vector *)hash_lookup(gVorn.spaceToSecs, stringcache_add(space));
}

int vornHashHasValue(const char *space) { return vornSpaceSections(space) != nullptr; }

void vornAddVarSection(VarSpace *space) {
  vornInit();
  vec_addNotPresent(gVorn.absSpaces, space);
}

void vornGetVarSections(Vector *into) {
  for (uint32_t i = 0; i < vec_size(gVorn.absSpaces); i++) vec_addNotPresent(into, vec_elementAt(gVorn.absSpaces, i));
}

/* ---- The section that applies to a symbol ---- */

enum : uint64_t { VN_Q_NEAR = 0x8, VN_Q_ROM = 0x400000 };

/* From the set in force at the symbol's declaration: a function's code
** section when it is mapped to a space or absolute; for a global or static
** object its romdata (rom-qualified), idata (initialised) or udata section,
** none for bits, and only when the access attribute matches near. */
static VornSection *vn_symSection(Symbol *sym) {
  if (!vn_active() || sym == nullptr) return nullptr;
  const VornSet *set = (const VornSet *)sym->s_vornsecs;
  if (set == nullptr) return nullptr;
  if (symIsFunction(sym)) {
    VornSection *c = set->vs_sec[VORN_CODE];
    if (c == nullptr) return nullptr;
    // A code section that is neither absolute nor mapped counts as no section for the function.
    return (c->sec_absolute || hash_lookup(gVorn.secToSpace, c->sec_name) != nullptr) ? c : nullptr;
  }
  if (sym->s_storage < GLOBVAR) return nullptr;
  // typeQuals sees only the outermost wrapper. That is enough for arrays, since typeDerive moves
  // the element's qualifiers outside the array.
  uint64_t quals = typeQuals(sym->s_type);
  VornSection *sec;
  if (quals & VN_Q_ROM)
    sec = set->vs_sec[VORN_ROMDATA];
  else if (sym->s_init != nullptr && vec_size(sym->s_init) > 0)
    sec = set->vs_sec[VORN_IDATA];
  else if (typeArith(sym->s_type) == 4)
    return nullptr;
  else
    sec = set->vs_sec[VORN_UDATA];
  if (sec == nullptr) return nullptr;
  // A near object needs a section with the access flag and any other object one without it; a
  // mismatch gives null, not another section.
  int nearObject = (quals & VN_Q_NEAR) != 0;
  return nearObject == (sec->sec_access != 0) ? sec : nullptr;
}

/* The set recorded for the symbol's declaring file at its declaring line. */
static void vn_fixSet(Symbol *sym) {
  sym->s_vornsecs = (void *)(uintptr_t)fileLineMarkFind(sym->s_filename, sym->s_line);
  if (vn_symSection(sym) != nullptr) vec_addNotPresent(gVorn.noted, sym);
}

// The default set counts as none, so such a static can still get another set in stage 2.
static int vn_hasOwnSet(const Symbol *sym) {
  return sym->s_vornsecs != nullptr && sym->s_vornsecs != (void *)&gVornDefaultSet;
}

void vornDeclEvent(int stage, Symbol *sym) {
  if (!vn_active()) return;
  vornInit();
  switch (stage) {
  case 0:
    /* A file without a set at this position starts in the default sections. */
    if (fileLineMarkFind(gLex.file ? gLex.file : "", gLex.line) != 0) return;
    for (int k = 0; k < VORN_KINDS; k++) gVorn.current[k] = nullptr;
    fileLineMarkAdd((uint64_t)(uintptr_t)&gVornDefaultSet);
    return;
  case 1:
    if (sym == nullptr || (sym->s_flags & SF_DECLONLY) || vn_hasOwnSet(sym)) return;
    vn_fixSet(sym);
    return;
  case 2:
    if (sym == nullptr) return;
    // A global is looked up anew even if it has a set, so the file and line it holds now decide. A
    // static is looked up only while it has no set of its own.
    if (sym->s_storage == GLOBVAR || (sym->s_storage == STATVAR && !vn_hasOwnSet(sym))) {
      vn_fixSet(sym);
    } else if (sym->s_storage == STATVAR && vn_symSection(sym) != nullptr) {
      /* A static keeps the set of its declaration, but its initial value
      ** may make a section apply that did not before (idata): noting it
      ** keeps its bytes in the section's size and copy. */
      vec_addNotPresent(gVorn.noted, sym);
    }
    return;
  default: return;
  }
}

int vornSymSectionKind(Symbol *sym) {
  VornSection *s = vn_symSection(sym);
  return s ? (int)s->sec_kind : 0;
}

VornSection *vornSymSection(Symbol *sym) { return vn_symSection(sym); }

const char *vornSymSectionName(Symbol *sym) {
  VornSection *s = vn_symSection(sym);
  return s ? s->sec_name : nullptr;
}

VarSpace *vornSymSectionSpace(Symbol *sym) {
  VornSection *s = vn_symSection(sym);
  return s ? s->sec_varspace : nullptr;
}

// Reads the mapping as it stands at the call, while vornSymSectionSpace gives the space stored in
// the section record.
const char *vornSymSectionMapped(Symbol *sym) {
  VornSection *s = vn_symSection(sym);
  return s ? (const char *)hash_lookup(gVorn.secToSpace, s->sec_name) : nullptr;
}

/* ---- Sizes and banks ---- */

/* Once: every noted symbol joins the list of the section that applies to
** it now; later declarations no longer change the sections' contents. */
static void vn_distribute(void) {
  if (gVorn.distributed) return;
  gVorn.distributed = 1;
  for (uint32_t i = 0; i < vec_size(gVorn.noted); i++) {
    Symbol *sym = (Symbol *)vec_elementAt(gVorn.noted, i);
    // Worked out again because an initial value may have moved the symbol from udata to idata
    // since it was noted.
    VornSection *sec = vn_symSection(sym);
    if (sec != nullptr) vec_addNotPresent(sec->sec_syms, sym);
  }
}

Vector *vornSectionSymbols(const char *name) {
  VornSection *sec = vornSectionFind(name);
  if (sec == nullptr) return nullptr;
  vn_distribute();
  return sec->sec_syms;
}

// Adds the bare type sizes with nothing for gaps: an array of ten 1-byte elements and a 2-byte
// object give 12. It goes through vn_distribute, so the first call fixes the contents.
uint32_t vornSectionSize(const char *name) {
  Vector *syms = vornSectionSymbols(name);
  uint32_t total = 0;
  for (uint32_t i = 0; i < vec_size(syms); i++) total += typeSize(((Symbol *)vec_elementAt(syms, i))->s_type);
  return total;
}

// Returns -3 for an unknown section, for code and romdata, and for a data section without a space.
// The bank of an absolute section follows from its address range, that of the others from their
// space.
int32_t vornSectionBank(const char *name) {
  VornSection *sec = vornSectionFind(name);
  if (sec == nullptr || sec->sec_kind == 'c' || sec->sec_kind == 'r' || sec->sec_varspace == nullptr) return -3;
  if (sec->sec_absolute) return bank_ofRange(sec->sec_address, vornSectionSize(name));
  return sec->sec_varspace->v_bank;
}

/* ---- Absolute-section symbols ---- */

static int vn_collectAbsolute(void *ctx, void *key, void *value) {
  (void)key;
  Vector *out = (Vector *)ctx;
  const VornSection *sec = (const VornSection *)value;
  if (!sec->sec_absolute || (sec->sec_kind != 'u' && sec->sec_kind != 'i')) return 0;
  Symbol *s = symNewFake();
  s->s_class = VAR;
  s->s_storage = GLOBVAR;
  s->s_basename = s->s_lexname = s->s_callname = stringcache_printf("vornabssec_%s", sec->sec_name);
  s->s_level = 0;
  s->s_flags |= ABSADDR;
  s->s_track |= ST_VOLATILE;
  s->s_addr = sec->sec_address;
  // One byte per element makes the count equal to the section's size. The volatile wrapper ends up
  // around the array, so it shows on the symbol's own type.
  s->s_type = typeArrayOf(typeAddQual(gTypes.tUchar, Q_VOLATILE), vornSectionSize(sec->sec_name));
  vec_add(out, s);
  return 0;
}

// Built once and kept, so sections read after the first call are not added. Outside the Vorn
// dialects the list is empty, not null.
Vector *vornAbsSectionSymbols(void) {
  if (gVorn.absSyms != nullptr) return gVorn.absSyms;
  gVorn.absSyms = vec_new();
  if (vn_active() && gVorn.byName != nullptr) hash_walk(gVorn.byName, gVorn.absSyms, vn_collectAbsolute);
  return gVorn.absSyms;
}

/* ---- Inline assembly ---- */

enum { VT_END, VT_IDENT, VT_NUMBER, VT_KEYWORD, VT_COMMA, VT_COLON, VT_SEMI, VT_OTHER };

struct VornToken {
  uint32_t kind;
  int32_t cls;       /* keyword class */
  const char *text;  /* string-cache string */
};

static int vn_isHex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
static int vn_isNameStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
static int vn_isNameChar(int c) { return vn_isNameStart(c) || (c >= '0' && c <= '9'); }

/* The operand words b, c, a, f and w.  The walk below reads only operands
** that name data or jump targets (up to the first comma, or both operands
** of movff and lfsr), where these words can only be C objects: "movff a, b"
** names _a and _b, while the access word of "movwf x,a" is never reached. */
static int vn_operandWord(int32_t cls) { return cls == 19 || cls == 20 || cls == 21 || cls == 54 || cls == 96; }

/* The tokens of one line, ending with an end token. */
static std::vector<VornToken> vn_tokens(const char *p) {
  std::vector<VornToken> toks;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') p++;
    const char *start = p;
    VornToken t{VT_OTHER, 0, nullptr};
    if (*p == 0) {
      toks.push_back(VornToken{VT_END, 0, stringcache_add("")});
      return toks;
    }
    if (*p == ',' || *p == ':' || *p == ';') {
      t.kind = *p == ',' ? VT_COMMA : *p == ':' ? VT_COLON : VT_SEMI;
      p++;
    } else if (*p >= '0' && *p <= '9') {
      // A digit may be followed by one base letter and then hex digits, so 0x1F and 0b101 are one
      // token each.
      t.kind = VT_NUMBER;
      p++;
      if (*p == 'B' || *p == 'b' || *p == 'X' || *p == 'x') p++;
      while (vn_isHex((unsigned char)*p)) p++;
    } else if (vn_isNameStart((unsigned char)*p)) {
      while (vn_isNameChar((unsigned char)*p)) p++;
    } else {
      p++;
    }
    t.text = stringcache_prefix(start, (uint32_t)(p - start));
    // A word is a keyword only if asmKeywordClass knows it and vn_operandWord does not claim it;
    // the rest are identifiers, which vornAsmScan takes as names.
    if (vn_isNameStart((unsigned char)*start)) {
      int cls = asmKeywordClass(t.text);
      t.kind = cls >= 0 && !vn_operandWord(cls) ? VT_KEYWORD : VT_IDENT;
      t.cls = cls;
    }
    toks.push_back(t);
  }
}

/* The instructions whose operands name data or a jump target. */
static int vn_operandClass(int32_t cls) {
  static const int32_t kClasses[] = {1, 2, 8, 9, 10, 11, 12, 16, 23, 24, 25, 26, 27, 28, 29, 30, 68, 81, 102, 103};
  for (int32_t c : kClasses)
    if (c == cls) return 1;
  return 0;
}

// Stops at the first keyword whose operands are not wanted, so "movff a, b" gives _a and _b. A
// label before a colon is listed like an operand. Each call returns a new vector, empty for null
// text.
Vector *vornAsmScan(const char *text) {
  Vector *names = vec_new();
  if (text == nullptr) return names;
  vornInit();
  std::vector<VornToken> toks = vn_tokens(text);
  int32_t last = 0;
  for (const VornToken &t : toks) {
    if (t.kind == VT_KEYWORD) {
      if (!vn_operandClass(t.cls)) break;
      last = t.cls;
    } else if (t.kind == VT_IDENT) {
      if (strcmp(t.text, "main") == 0) continue;
      const char *internal = stringcache_printf("_%s", t.text);
      Symbol *sym = symFind(internal);
      // A known symbol is entered under its s_basename, an unknown one under the underscore form,
      // and vornAsmSymLookup has to be given that same name.
      if (sym != nullptr) internal = sym->s_basename;
      VornAsmName *an = (VornAsmName *)hash_lookup(gVorn.asmNames, internal);
      if (an == nullptr) {
        an = (VornAsmName *)calloc(1, sizeof *an);
        hash_insert_func(gVorn.asmNames, internal, an, __FILE__, __LINE__);
      }
      an->an_written = t.text;
      an->an_sym = sym;
      vec_add(names, (void *)internal);
    } else if (t.kind == VT_COMMA) {
      // Only these two classes go on to a second operand; for the others the comma ends the scan.
      if (last != 11 && last != 16) break;
    } else if (t.kind == VT_SEMI || t.kind == VT_END) {
      break;
    }
  }
  return names;
}

// Tries the symbol again when the scan did not find it, so a C object declared after the assembly
// still resolves. Gives the last spelling used in the assembly, or null while there is no symbol.
const char *vornAsmSymLookup(const char *internal) {
  if (gVorn.asmNames == nullptr || internal == nullptr) return nullptr;
  VornAsmName *an = (VornAsmName *)hash_lookup(gVorn.asmNames, stringcache_add(internal));
  if (an == nullptr) return nullptr;
  if (an->an_sym == nullptr) an->an_sym = symFind(stringcache_add(internal));
  return an->an_sym != nullptr ? an->an_written : nullptr;
}
