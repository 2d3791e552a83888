#include "vorn.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "chipinfo.h"
#include "cmode.h"
#include "hash.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "stringcache.h"

VornState gVorn;
VornSet gVornDefaultSet;

/* Both Vorn dialects: the traditional and the extended mode. */
static int vn_active(void) { return cmode_test(6) != 0; }

static uint32_t vn_setHash(const void *key) {
  const VornSet *s = (const VornSet *)key;
  uint32_t h = 0;
  for (int k = 0; k < VORN_KINDS; k++) h = h * 31u + (uint32_t)((uintptr_t)s->vs_sec[k] >> 3);
  return h;
}

static int vn_setCompare(const void *a, const void *b) {
  return memcmp(((const VornSet *)a)->vs_sec, ((const VornSet *)b)->vs_sec, sizeof(((VornSet *)nullptr)->vs_sec));
}

void vorn_reset(void) {
  if (gVorn.byKey) hash_destroy(gVorn.byKey);
  if (gVorn.byName) hash_destroy(gVorn.byName);
  if (gVorn.sets) hash_destroy(gVorn.sets);
  if (gVorn.secToSpace) hash_destroy(gVorn.secToSpace);
  if (gVorn.spaceToSecs) hash_destroy(gVorn.spaceToSecs);
  if (gVorn.absSpaces) vec_destroy(gVorn.absSpaces);
  gVorn = VornState{};
}

void vornInit(void) {
  if (gVorn.byKey != nullptr) return;
  gVorn.byKey = hash_new_func(23, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gVorn.byName = hash_new_func(23, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gVorn.sets = hash_new_func(23, vn_setHash, vn_setCompare, __FILE__, __LINE__);
  gVorn.secToSpace = hash_new_func(5, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gVorn.spaceToSecs = hash_new_func(5, hash_string, hash_stringCompare, __FILE__, __LINE__);
  gVorn.absSpaces = vec_new();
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
    end = gCg.chip ? gCg.chip->c_chip.romsize : 0;
  } else {
    v = varspaceMake(name, 8, nullptr, 7, 0);
    end = gCg.chip ? gCg.chip->c_chip.ramsize : 0;
  }
  v->v_low = sec->sec_address;
  v->v_size = end > sec->sec_address ? (uint32_t)(end - sec->sec_address) : 0;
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

static void vn_sectionRecord(IcodeReader *r) {
  /* The reader's token text lasts until its next token: keep what is needed. */
  int letter = lexWord(r)[0];
  int k = vn_kindIndex(letter);
  int overlay = vn_flag(lexWord(r));
  int access = vn_flag(lexWord(r));
  if (overlay) alert_typedText("W", "Section attribute \"overlay\" is not supported and will be ignored");
  const char *name = lexWord(r);
  if (k < 0) {
    alert_msg(714);
    vn_skipRecord(r, name);
    return;
  }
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
    const char *key = stringcache_printf("%s%c%u%u%u%u", name, (int)kind, (unsigned)access, (unsigned)overlay,
                                         (unsigned)absolute, (unsigned)address);
    VornSection *sec = (VornSection *)hash_lookup(gVorn.byKey, key);
    if (sec == nullptr) {
      if (hash_lookup(gVorn.byName, name) != nullptr) {
        alert_typedText("E", "Section \"%s\" has been redefined", name);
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
