// Type records: the basic types from the target's rows, derivations,
// qualifier operations, copies, queries and the type-string parser.
#include "types.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "buffer.h"
#include "stringcache.h"
#include "sym.h"
#include "target.h"
#include "vector.h"
#include "zeldebug.h"

TypesState gTypes;

void types_reset(void) { gTypes = TypesState{}; }

const TargetBasicRow *types_basicRow(uint32_t i) { return i < target.basicCount ? &target.basicRows[i] : nullptr; }
uint32_t types_basicCount(void) { return target.basicCount; }
// Walks from row 0 to i and stops at the first null keyword, so an index past the end never reads
// beyond the list.
const TargetQualRow *types_qualRow(uint32_t i) {
  for (uint32_t k = 0; k <= i; k++)
    if (target.qualRows[k].keyword == nullptr) return nullptr;
  return &target.qualRows[i];
}

static Type *ty_alloc(void) {
  Type *t = (Type *)calloc(1, sizeof *t);
  if (t == nullptr) alert_fatal(296);
  return t;
}

// Each basic type hangs on the symbol of its letters, where ty_named and typeFindBasic look it up,
// so this must run before a type string names one. A handle stays null when no row has its
// letters.
void types_init(void) {
  for (uint32_t i = 0; i < target.basicCount; i++) {
    const TargetBasicRow *row = &target.basicRows[i];
    Symbol *s = symLookup(row->name);
    Type *t = typeNew(T_BASIC);
    t->t_name = stringcache_add(row->name);
    t->t_size = row->size;
    t->t_align = row->align;
    t->t_arith = row->arith;
    s->s_type = t;
    s->s_class = TDECL;
    s->s_flags |= SF_BASICTYPE;
    struct {
      const char *name;
      Type **handle;
    } handles[] = {{"v", &gTypes.tVoid}, {"b", &gTypes.tBit},   {"c", &gTypes.tChar}, {"uc", &gTypes.tUchar},
                   {"i", &gTypes.tInt},  {"l", &gTypes.tLong},  {"ul", &gTypes.tUlong}, {"o", &gTypes.tO},
                   {"uo", &gTypes.tUO},  {"x", &gTypes.tX},     {"ux", &gTypes.tUX},  {"f", &gTypes.tF},
                   {"d", &gTypes.tD}};
    for (auto &h : handles)
      if (strcmp(h.name, row->name) == 0) *h.handle = t;
  }
}

Type *typeNew(uint32_t kind) {
  Type *t = ty_alloc();
  t->t_item = kind;
  if (kind == T_FTN || kind == T_STRUCT || kind == T_ENUM) t->t_members = vec_new_func(__FILE__, __LINE__);
  return t;
}

int typeIs(const Type *t, uint32_t kind) {
  if (t == nullptr) return 0;
  if (t->t_item == T_QUAL) t = t->t_base;
  return t != nullptr && t->t_item == kind;
}

Type *typeUnqual(Type *t) { return t != nullptr && t->t_item == T_QUAL ? t->t_base : t; }
uint64_t typeQuals(const Type *t) { return t != nullptr && t->t_item == T_QUAL ? t->t_quals : 0; }
int typeIsVarargFunction(Type *t) {
  t = typeUnqual(t);
  if (t != nullptr && t->t_item == T_QUAL) t = t->t_base;
  return t != nullptr && t->t_item == T_FTN && (t->t_attr & TA_VARARG) != 0;
}

// Puts a new record on top of base and leaves base as it is. Pointers and functions accept a null
// base, which typeSub reads as void; arrays and wrappers read fields of base, so it must exist.
Type *typeDerive(Type *base, uint32_t kind) {
  Type *t;
  switch (kind) {
  case T_PTR:
    t = typeNew(T_PTR);
    t->t_base = base;
    t->t_attr = (base ? base->t_attr & TA_INHERIT : 0) | TA_DATAPTR;
    if (typeIs(base, T_FTN)) {
      t->t_attr |= TA_CODEPTR;
      t->t_size = mach_codePtrSize();
    } else {
      t->t_size = mach_ptrDefaultSize();
    }
    t->t_ptrkind = 2;
    return t;
  case T_FTN:
    t = typeNew(T_FTN);
    t->t_base = base;
    t->t_attr = base ? base->t_attr & TA_INHERIT : 0;
    return t;
  case T_ARRAY: {
    // Qualifiers move from the element to a wrapper around the array, so typeQuals finds them on
    // the outermost record. The result may thus be a wrapper, and the count has to be set through
    // typeSetArrayDim.
    Type *elem = typeUnqual(base);
    t = typeNew(T_ARRAY);
    t->t_base = elem;
    t->t_attr = base->t_attr & TA_INHERIT;
    t->t_align = elem->t_align;
    uint64_t q = typeQuals(base);
    return q != 0 ? typeNewQual(t, q) : t;
  }
  case T_QUAL:
    t = typeNew(T_QUAL);
    t->t_base = base;
    t->t_align = base->t_align;
    t->t_attr = base->t_attr & TA_INHERIT;
    return t;
  default:
    alert_fatal(1094);
  }
}

Type *typeArrayOf(Type *t, uint32_t count) {
  Type *a = typeDerive(t, T_ARRAY);
  typeSetArrayDim(a, count);
  return a;
}

// Wraps the unqualified type anew instead of changing t, which other users share. Bits 0x4 added
// to a type with 0x2 give one wrapper with 0x6, not a wrapper in a wrapper; bits already there
// return t itself.
Type *typeNewQual(Type *t, uint64_t bits) {
  if (t->t_item == T_QUAL && (t->t_quals & bits) == bits) return t;
  Type *base = typeUnqual(t);
  Type *w = typeNew(T_QUAL);
  w->t_base = base;
  w->t_quals = typeQuals(t) | bits;
  w->t_attr = base->t_attr & TA_INHERIT;
  w->t_align = base->t_align;
  return w;
}

Type *typeAddQual(Type *t, uint64_t bits) { return bits == 0 ? t : typeNewQual(t, bits); }

Type *typeRemoveQual(Type *t, uint64_t bits) {
  if (t->t_item != T_QUAL || (t->t_quals & bits) == 0) return t;
  // Removing the last bits returns the bare type, so no wrapper with an empty set is made.
  if ((t->t_quals & ~bits) == 0) return t->t_base;
  return typeNewQual(t->t_base, t->t_quals & ~bits);
}

// Copies each record that has a base and shares the one at the end, so tests by address such as t
// == gTypes.tO still hold. A function gets its own parameter vector.
Type *typeCopyChain(Type *t) {
  if (t == nullptr || t->t_base == nullptr) return t;
  Type *c = ty_alloc();
  *c = *t;
  c->t_base = typeCopyChain(t->t_base);
  if (t->t_item == T_FTN) c->t_members = vec_copy_func(t->t_members, __FILE__, __LINE__);
  return c;
}

// Rebuilds the type with typeDerive, so pointer sizes and inherited attributes are worked out
// afresh. A copied pointer still shares its pointee.
Type *typeCopyDeep(Type *t) {
  if (t == nullptr) return t;
  switch (t->t_item) {
  case T_FTN: {
    Type *c = typeDerive(typeCopyDeep(t->t_base), T_FTN);
    // The copy shares the original's parameter vector, so the empty one from typeNew is destroyed
    // first; a change to the list then shows in both types.
    vec_destroy(c->t_members);
    c->t_members = t->t_members;
    c->t_dim = t->t_dim & 0xFF;
    return c;
  }
  case T_ARRAY: {
    Type *c = typeDerive(typeCopyDeep(t->t_base), T_ARRAY);
    typeSetArrayDim(c, t->t_dim);
    return c;
  }
  case T_QUAL: return typeAddQual(typeCopyDeep(t->t_base), t->t_quals);
  case T_PTR: return typeDerive(t->t_base, T_PTR);
  default: return t;
  }
}

uint64_t get_qual(int letter) {
  for (const TargetQualRow *q = target.qualRows; q->keyword != nullptr; q++)
    if (q->letter == letter && q->bits != 0) return q->bits;
  return 0;
}

/* A type name: "o" and "uo" fall back when 64-bit integers are off. */
static Type *ty_named(const char *text) {
  Symbol *s = symLookup(text);
  // A tag such as S12 may be named before it is declared: it gets an empty structure and the class
  // SDECL. Other unknown names give message 714.
  if (s->s_class == 0) {
    if (text[0] == 'S' && isdigit((unsigned char)text[1])) {
      s->s_class = SDECL;
      s->s_type = typeNew(T_STRUCT);
      s->s_basename = s->s_callname = stringcache_printf("S%u", s->s_serial);
      s->s_type->t_name = s->s_basename;
      s->s_type->t_tag = s;
      return s->s_type;
    }
    alert_msg(714);
    return s->s_type;
  }
  if (s->s_class != EDECL && s->s_class != SDECL && s->s_class != TDECL) {
    alert_msg(714);
    return s->s_type;
  }
  Type *t = s->s_type;
  if (t != nullptr && (t == gTypes.tO || t == gTypes.tUO)) {
    // With bit 0 on, bit 1 records that a 64-bit type was used. Otherwise, or with no such word,
    // "o" becomes the long type and "uo" the unsigned long one.
    uint32_t *ll = gTypes.longlong;
    if (ll != nullptr && (*ll & 1)) {
      *ll |= 2;
    } else {
      alert_msgOnce(1516);
      return t == gTypes.tO ? gTypes.tLong : gTypes.tUlong;
    }
  }
  return t;
}

// Takes one prefix and recurses on the rest, so the text runs from the outermost record inward:
// "*uc" is a pointer to uc and "(i" a function returning i. A capital followed by a digit starts a
// tag name, not a qualifier.
Type *typeParse(const char *text) {
  unsigned char c = (unsigned char)text[0];
  if (islower(c) || c == '_' || (isupper(c) && isdigit((unsigned char)text[1]))) return ty_named(text);
  if (isupper(c)) {
    // Gathers a run of qualifier letters into one set, so a single wrapper holds them. In "CS12"
    // the run ends after C, because S is followed by a digit.
    uint64_t bits = 0;
    const char *p = text;
    while (isupper((unsigned char)*p) && !isdigit((unsigned char)p[1])) bits |= get_qual(*p++);
    Type *rest = typeParse(p);
    return bits != 0 ? typeNewQual(rest, bits) : rest;
  }
  if (c == '*') return typeDerive(typeParse(text + 1), T_PTR);
  if (c == '(') return typeDerive(typeParse(text + 1), T_FTN);
  alert_fatal(1097, text);
}

Type *typeSub(Type *t) {
  Type *u = typeUnqual(t);
  if (u == nullptr || (u->t_item != T_PTR && u->t_item != T_FTN && u->t_item != T_ARRAY)) alert_fatal(1095);
  return u->t_base ? u->t_base : gTypes.tVoid;
}

// Multiplies array counts on the way down: 3 arrays of 4 two-byte elements give 3 * 4 * 2 = 24. A
// function counts as the size of what it returns, which symSignature relies on. A null type or an
// array count of 0 gives 0.
uint32_t typeSize(const Type *t) {
  uint32_t mult = 1;
  while (t != nullptr) {
    if (t->t_item == T_QUAL) {
      t = t->t_base;
      if (t != nullptr && t->t_item == T_QUAL) {
        alert_fatal(1104);
      }
      if (t == nullptr) return 0;
    }
    switch (t->t_item) {
    case T_PTR: case T_BASIC: case T_STRUCT: case T_ENUM: return mult * t->t_size;
    case T_FTN: t = t->t_base; break;
    case T_ARRAY: mult *= t->t_dim; t = t->t_base; break;
    default: return 0;
    }
  }
  return 0;
}

// Arrays and wrappers copied the alignment when they were made, so no unwrapping is needed, but a
// base aligned later does not change them.
int32_t typeAlignment(const Type *t) { return t ? t->t_align : 0; }

static const Type *ty_unwrapChecked(const Type *t) {
  if (t != nullptr && t->t_item == T_QUAL) {
    t = t->t_base;
    if (t != nullptr && t->t_item == T_QUAL) alert_fatal(1096);
  }
  return t;
}

uint32_t typeArith(const Type *t) {
  t = ty_unwrapChecked(t);
  if (t == nullptr) return 0;
  if (t->t_item == T_PTR) return 2;
  if (t->t_item == T_BASIC || t->t_item == T_ENUM) return t->t_arith;
  return 0;
}

int typeIsIntegral(const Type *t) {
  t = ty_unwrapChecked(t);
  return t != nullptr && (t->t_item == T_BASIC || t->t_item == T_ENUM) &&
         (t->t_arith == 1 || t->t_arith == 2 || t->t_arith == 4);
}

int typeIsBit(const Type *t) {
  t = ty_unwrapChecked(t);
  return t != nullptr && t->t_item == T_BASIC && t->t_arith == 4 && t->t_size == 0;
}

int typeIsPtrToArrays(const Type *t) {
  t = typeUnqual((Type *)t);
  while (t != nullptr && t->t_item == T_ARRAY) t = typeUnqual(t->t_base);
  return t != nullptr && t->t_item == T_PTR;
}

Type *typeStripFtnArray(Type *t) {
  t = typeUnqual(t);
  while (t != nullptr && (t->t_item == T_FTN || t->t_item == T_ARRAY)) t = typeUnqual(t->t_base);
  return t;
}

// Looks through the wrapper for the test but returns t itself, so the final type keeps its
// qualifiers, while typeStripFtnArray drops them.
Type *typeStripPtrArray(Type *t) {
  for (;;) {
    Type *u = typeUnqual(t);
    if (u == nullptr || (u->t_item != T_PTR && u->t_item != T_ARRAY)) return t;
    t = u->t_base;
  }
}

void typeSetArrayDim(Type *t, uint32_t count) { typeUnqual(t)->t_dim = count; }

// The vector carries the position of the walk, so a loop must go on until typeNextMember gives
// null or call typeMemberIterDone when it leaves early.
Symbol *typeFirstMember(Type *t) { return (Symbol *)vec_iterFirst(typeUnqual(t)->t_members); }
Symbol *typeNextMember(Type *t) {
  Vector *v = typeUnqual(t)->t_members;
  if (!vec_iterDone(v, vec_iterHasNext(v))) return nullptr;
  return (Symbol *)vec_iterNext(v);
}
void typeMemberIterDone(Type *t) { vec_iterDone(typeUnqual(t)->t_members, 0); }
Symbol *typeMemberAt(Type *t, uint32_t index) {
  Type *u = typeUnqual(t);
  if (u == nullptr || u->t_members == nullptr) return nullptr;
  return (Symbol *)vec_elementAt(u->t_members, index);
}

// The first row in the target's order with exactly this size and class wins. Callers,
// typeIntegralCommon's included, must expect null when there is none.
Type *typeFindBasic(uint32_t size, uint32_t arith) {
  for (uint32_t i = 0; i < target.basicCount; i++) {
    Symbol *s = symFind(target.basicRows[i].name);
    if (s == nullptr) continue;
    if (s->s_class == SDECL && s->s_sametag) s = s->s_sametag;
    Type *t = s->s_type;
    if (t != nullptr && t->t_size == size && t->t_arith == arith) return t;
  }
  if (zeldebug_flags & ZDB_TRACE) zeldebug_printf("No exact type match: size %d, arith %d", (int)size, (int)arith);
  return nullptr;
}

int32_t basicTableMax(uint32_t size) {
  int32_t m = 0;
  for (uint32_t i = 0; i < target.basicCount; i++)
    if (target.basicRows[i].size == size && target.basicRows[i].align > m) m = target.basicRows[i].align;
  return m;
}

Type *typeIntegralCommon(Type *a, Type *b) {
  Type *L = typeSize(a) > typeSize(b) ? a : b;
  Type *S = L == a ? b : a;
  uint32_t cap = longlong_enabled() ? 8 : 4;
  uint32_t lc = typeArith(L), sc = typeArith(S);
  uint32_t lsize = typeSize(L);
  int widen;
  // A bit counts as unsigned, and its size 0 becomes one byte below, so two bits give an unsigned
  // type of size 1.
  uint32_t cls = lc == 4 ? 2 : lc;
  // Widening to a signed type of twice the size is for a signed operand that meets a class it
  // cannot absorb. Signed 2 with unsigned 2 gives signed 4, signed 4 with unsigned 2 stays signed
  // 4, and signed 1 with unsigned 4 asks for signed 8, cut to 4 when the cap is 4.
  if (typeSize(a) == typeSize(b)) widen = (lc == 1) != (sc == 1);
  else widen = sc == 1 && lc != 1;
  uint32_t size;
  if (widen) {
    cls = 1;
    size = lsize == 0 ? 1 : lsize * 2;
  } else {
    size = lsize == 0 ? 1 : lsize;
  }
  if (size > cap) size = cap;
  return typeFindBasic(size, cls);
}

static void ty_dump(Buf *b, const Type *t) {
  while (t != nullptr) {
    switch (t->t_item) {
    case T_QUAL: buf_printf(b, "{%llx}", (unsigned long long)t->t_quals); break;
    case T_PTR: buf_putc(b, '*'); break;
    case T_FTN: buf_putc(b, '('); break;
    case T_ARRAY: buf_printf(b, "[%u]", (unsigned)t->t_dim); break;
    default: buf_puts(b, t->t_name ? t->t_name : "?"); return;
    }
    t = t->t_base;
  }
}

const char *typeDumpText(const Type *t) {
  Buf b = BUF_INIT;
  ty_dump(&b, t);
  // Interned before the buffer is freed, so the returned text outlives it.
  const char *s = stringcache_add(buf_cstr(&b));
  buf_free(&b);
  return s;
}

uint32_t typeAvgMemberSize(Type *t) {
  Type *u = typeUnqual(t);
  while (u && u->t_item == T_ARRAY) u = typeUnqual(u->t_base);
  if (u == nullptr) return 1;
  if (u->t_item != T_STRUCT) {
    uint32_t n = typeSize(u);
    return n ? n : 1;
  }
  // The value 0 means not yet computed. The first call fixes the result, so ask only when the
  // members are complete. Pointer members add their own size and are not followed, which ends the
  // recursion for a structure that points to itself.
  if (u->t_memsize == 0) {
    uint32_t count = u->t_members ? vec_size(u->t_members) : 0;
    if (count == 0) {
      u->t_memsize = 1;
    } else {
      uint32_t sum = 0;
      for (uint32_t i = 0; i < count; i++) sum += typeAvgMemberSize(((Symbol *)vec_elementAt(u->t_members, i))->s_type);
      // Adding half the count rounds to the nearest: sizes 1, 2 and 2 give (5 + 1) / 3 = 2.
      u->t_memsize = (sum + count / 2) / count;
    }
  }
  return u->t_memsize ? u->t_memsize : 1;
}

// Each step doubles the hash and adds a character: a tag "ab" gives 97, then 98 + 2 * 97 = 292.
// Members add only their first letter, in order, so different definitions can share a hash.
uint32_t structHash(const Symbol *tag) {
  uint32_t h = 0;
  for (const char *p = tag->s_realname ? tag->s_realname : ""; *p; p++) h = (uint32_t)(unsigned char)*p + 2 * h;
  Type *st = typeUnqual(tag->s_type);
  for (uint32_t i = 0; st && st->t_members && i < vec_size(st->t_members); i++) {
    const Symbol *m = (const Symbol *)vec_elementAt(st->t_members, i);
    if (m->s_realname && m->s_realname[0]) h = (uint32_t)(unsigned char)m->s_realname[0] + 2 * h;
  }
  return h;
}
