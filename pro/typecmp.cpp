// Type comparison, pointer convertibility between structures, the
// identity of structure definitions and the layout of structure members.
#include <cstring>

#include "alert.h"
#include "main.h"
#include "ptrset.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

// Decides whether two types are equal, whether a pointer to one type can pass for a pointer to
// another, and where structure members lie. typeCompare walks both base chains in step and hands
// structures and enumerations to helpers, which call it back for member types; structMembersSame
// adds the member names to that test. typePtrConvertible is looser and has a direction: together
// with tc_structConvertible it accepts a structure that begins with the members of the other. The
// comparisons read t_size, which typeLayout writes, so a changed layout can change their answers.
// Comparing marks t_attr for a while, and the convertibility test adds points-to arcs.
static uint32_t tc_count(const Vector *v) { return v ? vec_size(v) : 0; }
static Symbol *tc_member(const Type *t, uint32_t i) { return (Symbol *)vec_elementAt(t->t_members, i); }

// Two null names count as the same name; a null and a non-null one differ.
static bool tc_sameName(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return a == b;
  return strcmp(a, b) == 0;
}

/* C99 unions: each member of a against the first unmatched namesake in b. */
static bool tc_unionByName(Type *a, Type *b) {
  // The member counts may differ: a member of either union without a namesake in the other is
  // passed over, as are unnamed ones.
  uint32_t na = tc_count(a->t_members), nb = tc_count(b->t_members);
  Vector *matched = vec_new();
  bool eq = true;
  for (uint32_t i = 0; eq && i < na; i++) {
    Symbol *ma = tc_member(a, i);
    if (ma->s_realname == nullptr) continue;
    for (uint32_t k = 0; k < nb; k++) {
      Symbol *mb = tc_member(b, k);
      if (mb->s_realname == nullptr || strcmp(mb->s_realname, ma->s_realname) != 0) continue;
      // An index below the vector's size means mb was already paired, so a second member of a with
      // the same name makes the unions differ.
      if (vec_indexOf(matched, mb) < vec_size(matched) || !typeCompare(ma->s_type, mb->s_type, 1)) eq = false;
      else vec_add(matched, mb);
      break;
    }
  }
  vec_destroy(matched);
  return eq;
}

// Names play no part here: two structures with equal member types in the same order match even if
// their members are called differently. structMembersSame is the one that looks at names.
static bool tc_membersInOrder(Type *a, Type *b) {
  uint32_t na = tc_count(a->t_members), nb = tc_count(b->t_members);
  if (na != nb) return false;
  for (uint32_t i = 0; i < na; i++) {
    Symbol *ma = tc_member(a, i), *mb = tc_member(b, i);
    if (ma->s_isbitfield != mb->s_isbitfield) return false;
    if (ma->s_isbitfield && (ma->s_bitwidth != mb->s_bitwidth || ma->s_offset != mb->s_offset)) return false;
    if (!typeCompare(ma->s_type, mb->s_type, 1)) return false;
  }
  return true;
}

/* Two structures.  TA_COMPARING marks a pair under comparison, so a
** structure that reaches itself through a pointer is compared once; the
** mark never outlives the comparison. */
static bool tc_struct(Type *a, Type *b, int strict) {
  if ((a->t_attr ^ b->t_attr) & TA_UNION) return false;
  // Size 0 stands for a structure not laid out yet, which has no members worth comparing, so the
  // tags decide. An incomplete structure thus matches its full definition of size 12 if both carry
  // the same tag, while two untagged ones never match here.
  if (strict && (a->t_size == 0 || b->t_size == 0)) {
    const char *na = a->t_tag ? a->t_tag->s_realname : nullptr, *nb = b->t_tag ? b->t_tag->s_realname : nullptr;
    return na != nullptr && nb != nullptr && strcmp(na, nb) == 0;
  }
  if (a->t_size != b->t_size) return false;
  // Meeting a mark means the walk came back to a structure whose members are still being compared
  // further up. Answering true leaves the verdict to that outer comparison; without it a list node
  // pointing to itself would recurse forever.
  if ((a->t_attr | b->t_attr) & TA_COMPARING) return true;
  a->t_attr |= TA_COMPARING;
  b->t_attr |= TA_COMPARING;
  // The result is held in eq so that both marks are cleared on success and failure alike. A return
  // between setting and clearing them would make later comparisons of these types succeed
  // unexamined.
  bool eq = gCg.c90 || !(a->t_attr & TA_UNION) ? tc_membersInOrder(a, b) : tc_unionByName(a, b);
  a->t_attr &= ~(uint64_t)TA_COMPARING;
  b->t_attr &= ~(uint64_t)TA_COMPARING;
  return eq;
}

/* Enumerations: only the low 16 bits of a value count. */
static bool tc_enum(Type *a, Type *b) {
  if (a->t_size != b->t_size || a->t_arith != b->t_arith) return false;
  uint32_t na = tc_count(a->t_members), nb = tc_count(b->t_members);
  // Under c90 the values are compared by position and the names are ignored; otherwise constants
  // are paired by name and those found on one side only are passed over. In both modes 0x10001 and
  // 1 are equal, since the mask leaves 1 of each.
  if (gCg.c90) {
    if (na != nb) return false;
    for (uint32_t i = 0; i < na; i++)
      if ((tc_member(a, i)->s_addr & 0xFFFF) != (tc_member(b, i)->s_addr & 0xFFFF)) return false;
    return true;
  }
  Vector *matched = vec_new();
  bool eq = true;
  for (uint32_t i = 0; eq && i < na; i++) {
    Symbol *ea = tc_member(a, i);
    if (ea->s_membname == nullptr) continue;
    for (uint32_t k = 0; k < nb; k++) {
      Symbol *eb = tc_member(b, k);
      if (eb->s_membname == nullptr || strcmp(eb->s_membname, ea->s_membname) != 0) continue;
      if (vec_indexOf(matched, eb) < vec_size(matched) || (ea->s_addr & 0xFFFF) != (eb->s_addr & 0xFFFF)) eq = false;
      else vec_add(matched, eb);
      break;
    }
  }
  vec_destroy(matched);
  return eq;
}

/* A structure against the volatile wrapper the declaration reader puts
** around a structure with a volatile member. */
static bool tc_volatileStruct(Type *s, Type *wrap) {
  return (wrap->t_quals & Q_VOLATILE) && ((s->t_attr | wrap->t_attr) & TA_DATAPTR) && wrap->t_base != nullptr &&
         wrap->t_base->t_item == T_STRUCT;
}

// Loops down the base chain instead of recursing, so strict holds for the whole chain; member and
// parameter types are compared with strict 1 whatever the caller gave. Chains of different length
// fail at the null test, when one ends before the other.
bool typeCompare(Type *a, Type *b, int strict) {
  for (;;) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    if (a->t_item == T_QUAL) {
      // tc_volatileStruct has to come first: it establishes that the wrapper's base exists and is
      // a structure before tc_struct reads it.
      if (b->t_item == T_STRUCT) return tc_volatileStruct(b, a) && tc_struct(a->t_base, b, strict);
      if (b->t_item != T_QUAL || a->t_quals != b->t_quals) return false;
      a = a->t_base;
      b = b->t_base;
      continue;
    }
    if (b->t_item == T_QUAL) return a->t_item == T_STRUCT && tc_volatileStruct(a, b) && tc_struct(a, b->t_base, strict);
    if (a->t_item != b->t_item) return false;
    switch (a->t_item) {
    case T_FTN:
      // If either side lacks a prototype the parameters are not looked at, and only the return
      // types, reached through t_base below, decide.
      if (!((a->t_attr | b->t_attr) & TA_NOPROTO)) {
        if (!typeParamsCompare(a, b)) return false;
        if (((a->t_attr ^ b->t_attr) & (TA_VARARG | TA_FMARK)) && (a->t_dim & 0xFF) != (b->t_dim & 0xFF)) return false;
      }
      break;
    case T_ARRAY:
      // A dimension of 0 is an open one and matches any other: int[] equals int[5], but int[4]
      // does not. The element types are still compared below.
      if (a->t_dim != 0 && b->t_dim != 0 && a->t_dim != b->t_dim) return false;
      break;
    case T_BASIC: return a->t_arith == b->t_arith && a->t_size == b->t_size;
    case T_STRUCT: return tc_struct(a, b, strict);
    case T_ENUM: return tc_enum(a, b);
    default: break;  /* pointers: only the targets count, not the sizes */
    }
    a = a->t_base;
    b = b->t_base;
  }
}

bool typeSame(Type *a, Type *b) { return typeCompare(a, b, 1); }

// For functions t_members holds the parameter types themselves, not symbols as in a structure, so
// tc_member must not be used on it. The return type is left to the caller.
bool typeParamsCompare(Type *a, Type *b) {
  a = typeUnqual(a);
  b = typeUnqual(b);
  uint32_t n = tc_count(a->t_members);
  if (n != tc_count(b->t_members)) return false;
  for (uint32_t i = 0; i < n; i++)
    if (!typeCompare((Type *)vec_elementAt(a->t_members, i), (Type *)vec_elementAt(b->t_members, i), 1)) return false;
  return true;
}

/* ---------------------------------------------------------------- identity */

bool structMembersSame(const char *nameA, Type *a, const char *nameB, Type *b) {
  if (!tc_sameName(nameA, nameB) || !typeCompare(a, b, 1)) return false;
  Type *ua = typeUnqual(a), *ub = typeUnqual(b);
  uint32_t n = tc_count(ua->t_members);
  if (n != tc_count(ub->t_members)) return false;
  // A shared member vector needs no walk, because every member would be compared with itself.
  if (ua->t_members == ub->t_members) return true;
  for (uint32_t i = 0; i < n; i++) {
    Symbol *ma = tc_member(ua, i), *mb = tc_member(ub, i);
    if (!tc_sameName(ma->s_realname, mb->s_realname) || ma->s_isbitfield != mb->s_isbitfield) return false;
    if (ma->s_isbitfield && (ma->s_bitwidth != mb->s_bitwidth || ma->s_offset != mb->s_offset)) return false;
    if (!typeCompare(ma->s_type, mb->s_type, 0)) return false;
    // The comparison above ignores member names, so nested structures are walked again for theirs.
    // Pointer members are not followed, and as a structure cannot contain itself by value, this
    // recursion ends.
    if (typeIs(ma->s_type, T_STRUCT) && !structMembersSame(ma->s_realname, ma->s_type, mb->s_realname, mb->s_type))
      return false;
  }
  return true;
}

// Returns 0 for the same definition and 1 for a different one, the reverse of structMembersSame.
int structDiffers(const Symbol *a, const Symbol *b) {
  return structMembersSame(a->s_realname, a->s_type, b->s_realname, b->s_type) ? 0 : 1;
}

/* ---------------------------------------------------------------- pointers */

/* The structure pairs whose convertibility is being decided, innermost
** last: a pair met again further down counts as convertible, so mutually
** recursive structures end the recursion as a structure pointing at itself
** does. */
enum { TC_PAIRS = 64 };
static struct {
  const Type *a[TC_PAIRS], *b[TC_PAIRS];
  uint32_t depth;
} tcPairs;

// Pairs are ordered: (a, b) being open says nothing about (b, a), because convertibility has a
// direction.
static bool tc_pairOpen(const Type *a, const Type *b) {
  for (uint32_t i = 0; i < tcPairs.depth; i++)
    if (tcPairs.a[i] == a && tcPairs.b[i] == b) return true;
  return false;
}

static bool tc_structConvertible(Type *a, Type *b) {
  uint32_t na = tc_count(a->t_members), nb = b->t_item == T_STRUCT ? tc_count(b->t_members) : 0;
  // A structure without members, such as an incomplete one, accepts anything. The test comes
  // before the one on nb, so it holds even when b is no structure.
  if (na == 0) return true;
  if (nb == 0) return false;
  for (uint32_t i = 0;; i++) {
    // Running out of a's members first is success, running out of b's is failure. With two members
    // in a and three in b that start alike, i reaches 2 and the answer is true; with the roles
    // swapped it is false. The order of these two tests also makes equal counts succeed.
    if (i == na) return true;
    if (i == nb) return false;
    Symbol *ma = tc_member(a, i), *mb = tc_member(b, i);
    Type *ta = ma->s_type, *tb = mb->s_type;
    bool ptrs = typeIs(ta, T_PTR) && typeIs(tb, T_PTR);
    if (!typeCompare(ta, tb, 1)) {
      /* b begins with an a. */
      if (i == 0 && typeIs(tb, T_STRUCT) && typePtrConvertible(a, tb)) return true;
      if (typeSize(ta) != typeSize(tb)) return false;
      // Covers list nodes, where each member points back to its own structure: the two targets
      // differ as types but play the same part.
      bool self = ptrs && typeUnqual(typeUnqual(ta)->t_base) == a && typeUnqual(typeUnqual(tb)->t_base) == b;
      if (!self && !typePtrConvertible(ta, tb)) return false;
    }
    // Links the points-to nodes of the paired pointer members, so this function is more than a
    // query. Arcs made for earlier members stay even if a later member makes the answer false.
    if (ptrs) pointArcNode(symPointNode(mb), symPointNode(ma), 1);
  }
}

// Strips the pointer levels both sides have in common, then judges what is left. Any two functions
// are convertible whatever their signatures, and a structure on only one side fails unless a is a
// structure without members. Other types need equal size and arithmetic kind.
bool typePtrConvertible(Type *a, Type *b) {
  while (typeIs(a, T_PTR) && typeIs(b, T_PTR)) {
    a = typeUnqual(a)->t_base;
    b = typeUnqual(b)->t_base;
  }
  Type *ua = typeUnqual(a), *ub = typeUnqual(b);
  if (ua == nullptr || ub == nullptr) return ua == ub;
  if (a == ub || ua == ub) return true;
  if (ua->t_item == T_FTN) {
    if (ub->t_item == T_FTN) return true;
    if (ub->t_item == T_STRUCT) return false;
  } else if (ua->t_item == T_STRUCT) {
    if (tc_pairOpen(ua, ub)) return true;
    // The recursion is bounded by the 64 slots. Push and pop must stay paired around the call,
    // since an entry left behind would make that pair count as convertible from then on.
    ZASSERT(tcPairs.depth < TC_PAIRS);
    tcPairs.a[tcPairs.depth] = ua;
    tcPairs.b[tcPairs.depth] = ub;
    tcPairs.depth++;
    bool ok = tc_structConvertible(ua, ub);
    tcPairs.depth--;
    return ok;
  } else if (ub->t_item == T_STRUCT) {
    return false;
  }
  return typeSize(a) == typeSize(b) && typeArith(a) == typeArith(b);
}

void typeCheckPtrConversion(Type *a, Type *b) {
  // Conversions are judged only while the points-to graph is still being built, which also keeps
  // the arcs added by typePtrConvertible out of a completed graph.
  if (gSym.pointGraphCompleted || !gTypes.unsafeConvCheck) return;
  if (!typePtrConvertible(a, b)) alert_msg(1264, typeText(b), typeText(a));
}

/* ---------------------------------------------------------------- layout */

/* A pointer member's points-to node stands for the member when it has no
** symbol; after completion the pointer takes the size the target gives. */
static void tc_layoutPointer(Symbol *m) {
  PointNode *pn = m->s_point;
  Symbol *owner = pn->p_sym;
  if (owner == nullptr) pn->p_sym = m;
  if (!gSym.pointGraphCompleted) return;
  // When the node already belongs to another symbol, it is that symbol's pointer type that gets
  // the size, not the member's own.
  Type *p = typeStripFtnArray(owner ? owner->s_type : m->s_type);
  if (p != nullptr && p->t_item == T_PTR) p->t_size = pointSize(pn);
}

// Assigns member offsets and the total size, and returns true only if the size differs from the
// one stored before. Offsets may have moved even when the result is false.
bool typeLayout(Type *t) {
  Type *st = typeUnqual(t);
  ZASSERT(st != nullptr && (st->t_item == T_STRUCT || st->t_item == T_ENUM));
  int32_t cap = gTypes.alignCap;
  uint32_t n = tc_count(st->t_members);
  int32_t offset = 0;
  uint32_t bits = 0;
  for (uint32_t i = 0; i < n; i++) tc_member(st, i)->s_flags |= SF_MEMBERSYM;
  if (st->t_attr & TA_UNION) {
    for (uint32_t i = 0; i < n; i++) {
      Symbol *m = tc_member(st, i);
      m->s_offset = 0;
      int32_t size = (int32_t)typeSize(m->s_type);
      if (size > offset) offset = size;
    }
  } else {
    for (uint32_t i = 0; i < n; i++) {
      Symbol *m = tc_member(st, i);
      int32_t a = typeAlignment(typeUnqual(m->s_type));
      if (cap < a) a = cap;
      // Alignments are masks, one less than the boundary: with a = 3 an offset of 5 becomes (5 +
      // 3) & ~3 = 8, and with a = 0 it stays. The cap is a mask as well.
      offset = (int16_t)((offset + a) & ~a);
      m->s_offset = (int16_t)offset;
      if (!m->s_isbitfield) {
        if (bits != 0) m->s_offset = (int16_t)++offset;
        // Has to run before typeSize below, as it may change the size of this very pointer.
        if (typeIs(m->s_type, T_PTR) && m->s_point != nullptr) tc_layoutPointer(m);
        bits = 0;
        offset = (int16_t)(offset + (int32_t)typeSize(m->s_type));
        continue;
      }
      uint32_t w = m->s_bitwidth;
      if (w > 8) alert_msg(741, (int)w);
      // A field that does not fit in the open byte starts the next one: after a width of 5, a
      // width of 4 gives 9 > 8, so it goes to bit 0 of the following byte. Width 0 closes an open
      // byte.
      if (bits != 0 && (bits + w > 8 || w == 0 || bits % (8 * (uint32_t)(a + 1)) == 0)) {
        offset++;
        bits = 0;
        m->s_offset = (int16_t)offset;
      }
      m->s_bitoffset = bits;
      bits += w;
      if (typeSize(m->s_type) == 1 && a == 0) {
        if (bits > 7) {
          bits &= 7;
          offset++;
        }
      } else if (bits == 8) {
        bits = 0;
        offset++;
      }
    }
  }
  st->t_align = 0;
  // A byte only partly filled by bit-fields still counts. The total is then rounded up to the
  // cap's boundary, not to that of the strictest member: with a cap of 3, size 5 becomes (5 + 3) /
  // 4 * 4 = 8.
  uint32_t size = (uint32_t)(bits != 0 ? offset + 1 : offset);
  uint32_t unit = (uint32_t)cap + 1;
  size = (size + unit - 1) / unit * unit;
  if (size == st->t_size) return false;
  st->t_size = size;
  return true;
}
