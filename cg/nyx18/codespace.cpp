/*
** codespace: which memory spaces hold which objects on the NYX18.
**
** The shared allocator of pro/space places every static object; the target
** answers its questions here.  The common (access) bank is bank -1: under
** --minkvg=all, and for minkvg-qualified objects, it is kept for objects
** the user asked to be near, since minkvg code reaches banked objects
** through a forced selection and common ones only through the access bank.
*/
#include <cstring>

#include "alert.h"
#include "code.h"
#include "main.h"
#include "space.h"
#include "sym.h"
#include "types.h"
#include "vector.h"

CodeState gCode;
int gFarDataUsed;

void code_reset(void) {
  vec_destroy(gCode.bankSpaces);
  gCode = CodeState{};
  gFarDataUsed = 0;
}

/* --addrqual=ignore: qualifiers do not decide placement. */
static int cs_addrqualIgnore(void) { return gCg.addrqual == 1; }
static int cs_minkvgAll(void) { return (gCg.minkvg & 2) != 0; }
static int cs_isCommon(const VarSpace *s) { return s->v_bank == -1; }

static void cs_addMissing(Vector *list) {
  if (gSpace.data != nullptr) vec_addNotPresent(list, gSpace.data);
  for (uint32_t i = 0; gSpace.all != nullptr && i < vec_size(gSpace.all); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(gSpace.all, i);
    if (s->v_space != 1 || (s->v_flags & VS_REG)) continue;
    if (s->v_bank >= 0 || (s->v_flags & VS_BIGRAM)) vec_addNotPresent(list, s);
  }
  for (uint32_t i = 0; gSpace.sections != nullptr && i < vec_size(gSpace.sections); i++) {
    VarSpace *s = (VarSpace *)vec_elementAt(gSpace.sections, i);
    if (s->v_space == 1) vec_addNotPresent(list, s);
  }
}

Vector *bankSpacesAll(void) {
  if (gCode.bankSpaces == nullptr) gCode.bankSpaces = vec_new();
  cs_addMissing(gCode.bankSpaces);
  return gCode.bankSpaces;
}

static Vector *cs_list(void) {
  if (gCode.bankSpaces == nullptr) bankSpacesAll();
  return gCode.bankSpaces;
}

void bankSpacesAdd(VarSpace *after, VarSpace *space) {
  Vector *v = cs_list();
  uint32_t i = vec_indexOf(v, after);
  if (i >= vec_size(v) || vec_indexOf(v, space) < vec_size(v)) return;
  vec_insert(v, space, i + 1);
}

void bankSpacesRemove(VarSpace *space) { vec_remove(cs_list(), space); }

Vector *code_defaultSpace(void) { return gCode.defaultSpace; }

static int cs_bigramName(const VarSpace *s) {
  return s->v_name != nullptr && strncmp(s->v_name, "BIGRAM", 6) == 0;
}

int spaceMayNest(VarSpace *a, VarSpace *b) { return !cs_bigramName(a) && !cs_bigramName(b); }

int sym_spaceAllowed(VarSpace *space, Symbol *symbol) {
  if (space == nullptr || symbol == nullptr) return 0;
  uint64_t q = symbol->s_type != nullptr ? typeQuals(symbol->s_type) : 0;
  if (cs_addrqualIgnore()) {
    if (q & Q_MINKVG) return !cs_isCommon(space);
  } else if (q & Q_NEAR) {
    return cs_isCommon(space) || (q & Q_MINKVG) != 0;
  } else if (q & Q_MINKVG) {
    return !cs_isCommon(space);
  }
  return !cs_minkvgAll() || !cs_isCommon(space);
}

int spaceAcceptsObject(VarSpace *space, Symbol *symbol) {
  if (space == nullptr || symbol == nullptr) return 0;
  Type *t = symbol->s_type;
  uint64_t q = t != nullptr ? typeQuals(t) : 0;
  if (cs_isCommon(space) && ((q & Q_MINKVG) || cs_minkvgAll())) {
    if (!((q & Q_NEAR) && !cs_addrqualIgnore())) return 0;
  }
  if (symbol->s_flags & ABSADDR) {
    uint64_t a = symbol->s_addr;
    if (t != nullptr && typeIsBit(t)) a >>= 3;
    if (a < space->v_low || a >= (uint64_t)space->v_low + space->v_size) return 0;
  } else if (space == gSpace.abs && !(symbol->s_flags & SF_FAKE)) {
    return 0;
  }
  if (t != nullptr && typeIs(t, T_FTN) && (q & Q_FAR)) {
    alert_msgOnce(1324, "far");
    symbol->s_type = typeRemoveQual(t, Q_FAR);
    t = symbol->s_type;
    q = typeQuals(t);
  }
  /* An object of a named section goes only to a section's space; which
  ** section's is the section records' to say once they exist. */
  if (symbol->s_section != nullptr) return (space->v_flags & VS_SECTION) != 0;
  if (space->v_bank == -2 && t != nullptr && typeSize(t) < gCode.largestBank) return 0;
  if (space->v_bank != -4) return (q & Q_FAR) == 0;
  if (!(q & Q_FAR)) return 0;
  gFarDataUsed = 1;
  return 1;
}

int space_notVornNamed(VarSpace *space, Symbol *symbol) {
  (void)symbol;
  return space != nullptr && !(space->v_flags & VS_SECTION);
}

int spaceOrderCompare(const VarSpace *a, const VarSpace *b) {
  if (a->v_size != b->v_size) return a->v_size > b->v_size ? -1 : 1;
  if (a->v_serial != b->v_serial) return a->v_serial > b->v_serial ? -1 : 1;
  return 0;
}
