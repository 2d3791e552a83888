// The parser's type algebra (sizes, predicates, construction, comparison),
// the intermediate-code type text, and the C and English texts of types.
#include "type.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "buffer.h"
#include "cmode.h"
#include "expr.h"
#include "freecache.h"
#include "ictext.h"
#include "main.h"
#include "qual.h"
#include "stringcache.h"
#include "sym.h"
#include "zeldebug.h"

/* ---- Sizes ---- */

SizeRow gSizeTab[TYPE_SIZE_ROWS] = {
  {TY_CHAR, 1, 0x7F},
  {TY_SHORT, 2, 0x7FFF},
  {TY_INT, 2, 0x7FFF},
  {TY_SLONG, 3, 0x7FFFFF},
  {TY_LONG, 4, 0x7FFFFFFF},
  {TY_LLONG, 8, INT64_MAX},
  {TY_INDEX, 2, 0x7FFF},
  {TY_FLOAT, 4, 0x7FFFFFFF},
  {TY_DOUBLE, 8, INT64_MAX},
  {TY_BOOL, 1, 0x7F},
};
// Zero means that no pointer size was given; size_of_code then takes the TY_INDEX row for
// TY_POINTER. Only a P entry in the type_setSizes list changes it.
uint32_t gPointerSize;

// Largest signed value that fits in size bytes: 2 gives (1 << 15) - 1 = 32767. Sizes of 8 and more
// are answered apart because the shift would reach the sign bit of int64_t.
static int64_t type_maxOfSize(uint32_t size) {
  if (size == 0) return 0;
  if (size >= 8) return INT64_MAX;
  return ((int64_t)1 << (8 * size - 1)) - 1;
}

// Parses a comma-separated size list in gSizeTab row order, with an optional last entry P and a
// number for the pointer size. Entries are collected in local arrays and stored only once the
// whole list is accepted, so a bad list reports message 210, returns 1 and leaves the table as it
// was.
int type_setSizes(const char *list) {
  uint32_t sizes[TYPE_SIZE_ROWS];
  uint32_t rows[TYPE_SIZE_ROWS];
  uint32_t count = 0, pointer = 0;
  const char *p = list;
  uint32_t row = 0;
  for (;;) {
    // Without gParn.shortLong the list has no entry for the TY_SLONG row. In "1,2,2,4" the fourth
    // size then goes to row 4, TY_LONG; with the switch on it goes to row 3. The rows array keeps
    // this mapping for the final store.
    if (row == 3 && !gParn.shortLong) row++;
    // The P entry has to end the list: anything after its digits is an error. A list of just "P3"
    // is accepted and changes the pointer size alone.
    if (*p == 'P' || *p == 'p') {
      char *end;
      unsigned long v = strtoul(p + 1, &end, 10);
      if (end == p + 1 || *end != 0 || v < 1 || v > 4) {
        alert_msg(210);
        return 1;
      }
      pointer = (uint32_t)v;
      break;
    }
    char *end;
    unsigned long v = strtoul(p, &end, 10);
    /* A size above 8 bytes has no 64-bit largest value. */
    if (end == p || v == 0 || v > 8 || (*end != ',' && *end != 0) || row >= TYPE_SIZE_ROWS) {
      alert_msg(210);
      return 1;
    }
    rows[count] = row++;
    sizes[count++] = (uint32_t)v;
    if (*end == 0) break;
    p = end + 1;
  }
  for (uint32_t i = 0; i < count; i++) {
    gSizeTab[rows[i]].sz_size = sizes[i];
    gSizeTab[rows[i]].sz_max = type_maxOfSize(sizes[i]);
  }
  if (pointer) gPointerSize = pointer;
  return 0;
}

// Signed and unsigned codes share a row. Codes without a size of their own, such as links, structs
// and unions, give 0; type_sizeDepth is what resolves those.
uint32_t size_of_code(uint32_t code) {
  switch (code) {
  case TY_CHAR: case TY_UCHAR: return gSizeTab[0].sz_size;
  case TY_SHORT: case TY_USHORT: return gSizeTab[1].sz_size;
  case TY_INT: case TY_UINT: case TY_ENUM: return gSizeTab[2].sz_size;
  case TY_SLONG: case TY_USLONG: return gSizeTab[3].sz_size;
  case TY_LONG: case TY_ULONG: return gSizeTab[4].sz_size;
  case TY_LLONG: case TY_ULLONG: {
    // Long long is derived from the TY_LONG row: a 4-byte long gives 8 with gParn.longLong and 4
    // without. The cap at 8 matches the widest value that type_maxValue can express.
    uint32_t n = gSizeTab[4].sz_size * (gParn.longLong ? 2 : 1);
    return n > 8 ? 8 : n;
  }
  case TY_INDEX: case TY_UINDEX: return gSizeTab[6].sz_size;
  case TY_FLOAT: return gSizeTab[7].sz_size;
  case TY_DOUBLE: return gSizeTab[8].sz_size;
  case TY_BOOL: return gParn.boolType ? gSizeTab[9].sz_size : 0;
  case TY_BIT: alert_msg(211); return 0;
  case TY_POINTER: return gPointerSize ? gPointerSize : gSizeTab[6].sz_size;
  default: return 0;
  }
}

// Odd codes are the unsigned ones. With a 2-byte int, TY_INT gives 32767 and TY_UINT gives 65535.
// TY_BIT is given one byte here, since size_of_code would report message 211 for it.
int64_t type_maxValue(uint32_t code) {
  uint32_t size = code == TY_BIT ? 1 : size_of_code(code);
  if (size == 0) return 0;
  if (code & 1) {
    if (size >= 8) return -1; /* all bits: compared as unsigned by the callers */
    return (int64_t)(((uint64_t)1 << (8 * size)) - 1);
  }
  return type_maxOfSize(size);
}

/* ---- Levels and predicates ---- */

const ParseType *type_level(const ParseType *t) {
  // Skips links that add no pointer, array or function of their own. The qualifiers of a skipped
  // link are not collected, and the result points into the linked symbol's type, so callers must
  // neither free nor change it.
  while (t != nullptr && t->ty_basic == TY_LINK && t->ty_ref == 0 && t->ty_modif == MNORM && t->ty_link != nullptr)
    t = &t->ty_link->sy_type;
  return t;
}

int is_function(const ParseType *t) {
  t = type_level(t);
  return t != nullptr && t->ty_modif == MFUNC;
}

int is_array(const ParseType *t) {
  t = type_level(t);
  return t != nullptr && t->ty_modif == MARRAY;
}

// Within one record ty_modif is the outermost level, ty_ref comes next and ty_basic is innermost.
// An array of pointers has MARRAY and a nonzero ty_ref, which is why ty_modif must be tested too.
int is_pointer(const ParseType *t) {
  t = type_level(t);
  return t != nullptr && t->ty_modif == MNORM && t->ty_ref != 0;
}

// Looks at what lies below the record's own pointers and ignores its own ty_ref and ty_modif. It
// gives TY_LINK when a linked type brings in a further pointer, array or function. The argument
// must not be null.
uint32_t type_baseCode(const ParseType *t) {
  while (t->ty_basic == TY_LINK && t->ty_link != nullptr) {
    const ParseType *l = &t->ty_link->sy_type;
    if (l->ty_modif != MNORM || l->ty_ref != 0) return TY_LINK;
    t = l;
  }
  return t->ty_basic;
}

// Exactly one pointer level counts, so a pointer to a pointer to void is refused, while a pointer
// to a typedef of void is accepted through type_baseCode.
int is_void_pointer(const ParseType *t) {
  t = type_level(t);
  return t != nullptr && t->ty_modif == MNORM && t->ty_ref == 1 && type_baseCode(t) == TY_VOID;
}

// Gives 0 for null and for pointers, arrays and functions, so that the predicates built on it need
// no tests of their own for those.
uint32_t type_basic(const ParseType *t) {
  t = type_level(t);
  if (t == nullptr || t->ty_modif != MNORM || t->ty_ref != 0) return 0;
  return t->ty_basic;
}

int is_basic(const ParseType *t, uint32_t code) { return t != nullptr && type_basic(t) == code; }

int is_arithmetic(const ParseType *t) {
  uint32_t c = type_basic(t);
  return c >= TY_BIT && c < 23;
}

int is_integral(const ParseType *t) {
  uint32_t c = type_basic(t);
  return (c >= TY_BIT && c < 18) || c == TY_ENUM;
}

int is_float(const ParseType *t) {
  uint32_t c = type_basic(t);
  return c == TY_FLOAT || c == TY_DOUBLE;
}

int is_scalar(const ParseType *t) {
  if (is_pointer(t)) return 1;
  uint32_t c = type_basic(t);
  return c >= TY_BIT && c < 24;
}

// Pointers count as unsigned. For the rest the low bit of the code decides.
int is_unsigned_type(const ParseType *t) {
  if (is_pointer(t)) return 1;
  uint32_t c = type_basic(t);
  return c != 0 && c < 18 && (c & 1);
}

int is_struct_or_union(const ParseType *t) {
  uint32_t c = type_basic(t);
  return c == TY_STRUCT || c == TY_UNION;
}

// Accepts only a single pointer whose link leads to a function level. The result belongs to the
// linked symbol.
const ParseType *pointed_function(const ParseType *t) {
  t = type_level(t);
  if (t == nullptr || t->ty_modif != MNORM || t->ty_ref != 1 || t->ty_basic != TY_LINK || t->ty_link == nullptr)
    return nullptr;
  const ParseType *f = type_level(&t->ty_link->sy_type);
  return f->ty_modif == MFUNC ? f : nullptr;
}

ExprNode *dimension_expr(const ParseType *t) {
  t = type_level(t);
  DB_ASSERT(t != nullptr && t->ty_modif == MARRAY);
  return t && t->ty_modif == MARRAY ? t->ty_dimExpr : nullptr;
}

ParamList *param_list_of(const ParseType *t) {
  t = type_level(t);
  return t && t->ty_modif == MFUNC ? t->ty_params : nullptr;
}

// Takes ownership of list and releases the previous one first, so list must not be the one already
// installed in t.
void set_parameter_list(ParseType *t, ParamList *list) {
  DB_ASSERT(t->ty_modif == MFUNC);
  free_parameter_list(t->ty_params);
  t->ty_params = list;
}

int function_mark(const ParseType *t) {
  t = type_level(t);
  return t && t->ty_modif == MFUNC ? t->ty_fmark : 0;
}

/* ---- Construction ---- */

static uint32_t refCount(uint16_t ref) {
  // ty_ref counts pointers in unary, one low bit for each level: 7 (binary 111) is three pointers,
  // and 16 is the most it can hold.
  uint32_t n = 0;
  while (ref & 1) {
    n++;
    ref >>= 1;
  }
  return n;
}

// Inverse of refCount: 3 gives 7. The case for 16 and above saturates at 0xFFFF.
static uint16_t refMask(uint32_t n) { return n >= 16 ? 0xFFFF : (uint16_t)((1u << n) - 1); }

// Overwrites the record without releasing anything; a dimension tree or parameter list in it must
// have been freed or handed on before.
void type_clear(ParseType *t) { memset(t, 0, sizeof *t); }

void type_basicType(ParseType *t, uint32_t code) {
  type_clear(t);
  t->ty_basic = (uint8_t)code;
}

// Adds one pointer level by shifting in a one bit: 3 becomes 7. A set top bit means that all 16
// levels are taken; the type then stays unchanged. Array and function levels must go through
// type_pointerTo, because a pointer added to the same record would lie inside them.
void make_pointer(ParseType *t) {
  DB_ASSERT(t->ty_modif == MNORM);
  if (t->ty_ref & 0x8000) {
    alert_msg(256);
    return;
  }
  t->ty_ref = (uint16_t)(t->ty_ref * 2 + 1);
}

void add_qualifiers(ParseType *t, uint64_t mask) {
  if (t->ty_qualif & mask) alert_msg(258);
  t->ty_qualif |= mask;
  // Tested on the accumulated mask, so far and near are also caught when they arrive in separate
  // calls.
  if (gQualRole.qr_far && gQualRole.qr_near && (t->ty_qualif & gQualRole.qr_far) && (t->ty_qualif & gQualRole.qr_near))
    alert_msg(259);
}

// Moves the whole type into a new anonymous symbol and leaves t as a bare link to it. The plain
// assignment hands the dimension tree and parameter list over to that symbol; type_clear then
// drops t's copies of the pointers without freeing them.
void type_pushLink(ParseType *t) {
  ParseSymbol *a = new_anonymous_symbol();
  a->sy_type = *t;
  type_clear(t);
  t->ty_basic = TY_LINK;
  t->ty_link = a;
}

// For an array of 3 int the array level is pushed into an anonymous symbol first, and t becomes a
// link with ty_ref 1, a pointer to the array and not an array of pointers.
void type_pointerTo(ParseType *t) {
  if (t->ty_modif != MNORM) type_pushLink(t);
  make_pointer(t);
}

// Releases only the dimension tree and the parameter list, the two parts a type owns. The symbols
// behind ty_link and ty_tag are shared and belong to the symbol table.
void type_free(ParseType *t) {
  if (t == nullptr) return;
  free_tree(t->ty_dimExpr);
  t->ty_dimExpr = nullptr;
  free_parameter_list(t->ty_params);
  t->ty_params = nullptr;
}

// ParamList already contains one entry, so three parameters need room for two more. The test for 0
// keeps count - 1 from wrapping round to a huge size.
ParamList *param_list_new(uint32_t count) {
  ParamList *pl = (ParamList *)mem_alloc((uint32_t)(sizeof(ParamList) + (count ? count - 1 : 0) * sizeof(ParseType)));
  pl->pl_count = count;
  return pl;
}

// Each copied entry is flattened as well, so a copied list may be shaped differently from its
// source while meaning the same.
ParamList *param_list_copy(const ParamList *list) {
  if (list == nullptr) return nullptr;
  ParamList *pl = param_list_new(list->pl_count);
  for (uint32_t i = 0; i < list->pl_count; i++) {
    copy_type(&list->pl_entry[i], &pl->pl_entry[i]);
    flatten(&pl->pl_entry[i]);
  }
  return pl;
}

void free_parameter_list(ParamList *list) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->pl_count; i++) type_free(&list->pl_entry[i]);
  free(list);
}

// The dimension tree and parameter list are duplicated, while linked symbols and tags stay shared.
// Whatever dst held is overwritten without being freed, and the caller must later pass dst to
// type_free.
void copy_type(const ParseType *src, ParseType *dst) {
  *dst = *src;
  dst->ty_dimExpr = copy_tree(src->ty_dimExpr);
  dst->ty_params = param_list_copy(src->ty_params);
}

// Folds the types behind links into t as far as one record can express them. It stops at a link
// that must stay, and the guard ends the loop on links that form a ring.
void flatten(ParseType *t) {
  DB_ASSERT(t != nullptr);
  for (int guard = 0; guard < 64; guard++) {
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr) return;
    const ParseType *l = &t->ty_link->sy_type;
    if (l->ty_modif != MNORM) {
      /* An array or function level can be taken over only by a record that
      ** adds nothing in front of it. */
      if (t->ty_modif != MNORM || t->ty_ref != 0 || t->ty_qualif != 0) return;
      ParseType n;
      copy_type(l, &n);
      *t = n;
      continue;
    }
    if (t->ty_qualif != 0 && l->ty_ref != 0) return; /* a qualified pointer level stays on its own */
    // The pointers of both records add up: a pointer to a typedef of int * has 1 + 1 = 2, stored
    // as mask 3. Above 16 the link is kept, so no level is lost. ty_modif is not touched, so an
    // array of such a typedef remains an array, now of pointers.
    uint32_t n = refCount(t->ty_ref) + refCount(l->ty_ref);
    if (n > 16) return;
    t->ty_ref = refMask(n);
    t->ty_qualif |= l->ty_qualif;
    t->ty_basic = l->ty_basic;
    t->ty_tag = l->ty_tag;
    t->ty_link = l->ty_link;
  }
}

// Removes the outermost level in place: a function becomes its result type, an array its element,
// and a pointer loses one bit of ty_ref (7 becomes 3). The removed level's list or tree is freed,
// so t must own them. A type with nothing to remove reports message 981 and stays as it is.
void dereference(ParseType *t) {
  if (t->ty_modif == MFUNC) {
    t->ty_modif = MNORM;
    free_parameter_list(t->ty_params);
    t->ty_params = nullptr;
    t->ty_fmark = 0;
  } else if (t->ty_modif == MARRAY) {
    t->ty_modif = MNORM;
    free_tree(t->ty_dimExpr);
    t->ty_dimExpr = nullptr;
    t->ty_dim = 0;
  } else if (t->ty_ref != 0) {
    t->ty_ref >>= 1;
  } else if (t->ty_basic == TY_LINK && t->ty_link != nullptr) {
    uint64_t q = t->ty_qualif;
    // The level to remove lies in the linked symbol, which other types may share. Only a private
    // copy is dereferenced; changing sy_type directly would alter each type that links to it.
    ParseType n;
    copy_type(&t->ty_link->sy_type, &n);
    dereference(&n);
    (void)q;
    *t = n;
    return;
  } else {
    alert_msg(981);
    return;
  }
  /* A link to a plain level without pointers stands for that level. */
  if (t->ty_modif == MNORM && t->ty_ref == 0 && t->ty_basic == TY_LINK && t->ty_link != nullptr) {
    const ParseType *l = &t->ty_link->sy_type;
    if (l->ty_modif == MNORM && l->ty_ref == 0) {
      // copy_type overwrites the qualifiers, so those written on the link are saved and merged
      // back into the result.
      uint64_t q = t->ty_qualif;
      copy_type(l, t);
      t->ty_qualif |= q;
    }
  }
}

// Writes the type left after one dereference to out and leaves t unchanged. The caller owns out
// and must free it.
void type_element(const ParseType *t, ParseType *out) {
  const ParseType *l = type_level(t);
  copy_type(l, out);
  if (out->ty_modif == MARRAY) {
    dereference(out);
    flatten(out);
  } else {
    dereference(out);
  }
}

// Writes t to out with one link resolved. With no pointers on t this is simply a copy of the
// target, without the qualifiers of the link itself.
void unlink_type(const ParseType *t, ParseType *out) {
  DB_ASSERT(t->ty_basic == TY_LINK && t->ty_link != nullptr);
  const ParseType *l = &t->ty_link->sy_type;
  if (t->ty_ref == 0) {
    copy_type(l, out);
    return;
  }
  // Pointers in front of an array or function cannot be merged into its record, so the link stays
  // and only the qualifiers go.
  if (l->ty_modif != MNORM) {
    copy_type(t, out);
    out->ty_qualif = 0;
    return;
  }
  copy_type(l, out);
  // Same sum as in flatten, for instance 2 + 1 = 3 giving mask 7, but here an excess is reported
  // and cut to 16 levels, since the link is already gone from out.
  uint32_t n = refCount(t->ty_ref) + refCount(l->ty_ref);
  if (n > 16) {
    alert_msg(256);
    n = 16;
  }
  out->ty_ref = refMask(n);
}

// Skips a single link whose only qualifier is the minkvg one. Any further qualifier keeps the
// link, as skipping it would lose that qualifier.
const ParseType *strip_minkvg(const ParseType *t) {
  if (t != nullptr && gQualRole.qr_minkvg != 0 && t->ty_basic == TY_LINK && t->ty_link != nullptr && t->ty_ref == 0 &&
      t->ty_modif == MNORM && t->ty_qualif == gQualRole.qr_minkvg)
    return &t->ty_link->sy_type;
  return t;
}

// Puts the minkvg qualifier on the function level that t stands for. Links to FAKE symbols are
// followed and marked in place; any other link gets a private level in front of it. Types that end
// in an array, a pointer or a basic type stay unmarked.
void mark_minkvg(ParseType *t) {
  if (gQualRole.qr_minkvg == 0 || gParn.kvg) return;
  ParseType *f = t;
  while (f->ty_modif == MNORM && f->ty_ref == 0 && f->ty_basic == TY_LINK && f->ty_link != nullptr) {
    if (f->ty_link->sy_flags & FAKE) {
      f = &f->ty_link->sy_type;
      continue;
    }
    /* A typedef's level is shared: qualify a private link to it instead. */
    uint64_t q = f->ty_qualif;
    // Cleared before the push so that the original qualifiers do not end up on the inner level
    // too; they are put back on the new outer link together with the mark.
    f->ty_qualif = 0;
    type_pushLink(f);
    f->ty_qualif = q | gQualRole.qr_minkvg;
    return;
  }
  if (f->ty_modif == MFUNC) f->ty_qualif |= gQualRole.qr_minkvg;
}

// Returns the mask without the ram and rom qualifiers that are not allowed at this place. With
// beforeStar set, one of them may stand and only the pair is refused, which drops both; otherwise
// each is reported and removed. Outside the MRB and QCL modes the mask passes unchanged.
uint64_t check_ram_rom(uint64_t mask, int beforeStar) {
  uint32_t mode = cmode_get();
  if (!(mode & (CMODE_MRB | CMODE_QCL))) return mask;
  uint64_t ram = gQualRole.qr_ram, rom = gQualRole.qr_rom;
  if (beforeStar) {
    if (ram && rom && (mask & ram) && (mask & rom)) {
      alert_msg(1514);
      mask &= ~(ram | rom);
    }
    return mask;
  }
  if (ram && (mask & ram)) {
    alert_msg(1508);
    mask &= ~ram;
  }
  if (rom && (mask & rom)) {
    alert_msg(1509);
    mask &= ~rom;
  }
  return mask;
}

/* ---- Comparison ---- */

static int type_equalFlat(const ParseType *x, const ParseType *y, int strict);

static int type_listsEqual(const ParamList *a, const ParamList *b) {
  if (a->pl_count != b->pl_count) return 0;
  for (uint32_t i = 0; i < a->pl_count; i++)
    if (!types_equal(&a->pl_entry[i], &b->pl_entry[i], 0)) return 0;
  return 1;
}

// Recognises the list written as (void). Links are not followed, so a typedef of void counts only
// after the entry has been flattened.
static int type_singleVoid(const ParamList *pl) {
  return pl != nullptr && pl->pl_count == 1 && pl->pl_entry[0].ty_basic == TY_VOID && pl->pl_entry[0].ty_ref == 0 &&
         pl->pl_entry[0].ty_modif == MNORM;
}

/* A link that adds nothing stands for its target. */
static const ParseType *type_skipPlain(const ParseType *t) {
  while (t != nullptr && t->ty_basic == TY_LINK && t->ty_link != nullptr && t->ty_ref == 0 && t->ty_modif == MNORM &&
         without_minkvg(t->ty_qualif) == 0)
    t = &t->ty_link->sy_type;
  return t;
}

// Walks both types in step, one link level at a time, and gives up as unequal after 64 levels.
// Array dimensions are not compared. The arguments are only read, so they may be shallow copies.
static int type_equalFlat(const ParseType *x, const ParseType *y, int strict) {
  for (int guard = 0; guard < 64; guard++) {
    x = type_skipPlain(strip_minkvg(x));
    y = type_skipPlain(strip_minkvg(y));
    if (x == y) return 1;
    if (x == nullptr || y == nullptr) return 0;
    if (x->ty_modif != y->ty_modif || x->ty_basic != y->ty_basic || x->ty_ref != y->ty_ref) return 0;
    // Qualifiers matter on pointer levels and, below, on functions. On a plain object level they
    // are ignored, so const int equals int here.
    if (x->ty_ref != 0 && without_minkvg(x->ty_qualif) != without_minkvg(y->ty_qualif)) return 0;
    if (x->ty_modif == MFUNC) {
      if (without_minkvg(x->ty_qualif) != without_minkvg(y->ty_qualif)) return 0;
      if (x->ty_params != nullptr && y->ty_params != nullptr) {
        if (!type_listsEqual(x->ty_params, y->ty_params)) return 0;
      } else if (x->ty_params != nullptr || y->ty_params != nullptr) {
        // Just one side has a parameter list. Despite its name, a nonzero strict is the tolerant
        // setting: the missing list is accepted and the comparison goes on. With 0, only a lone
        // void matches a missing list.
        const ParamList *one = x->ty_params ? x->ty_params : y->ty_params;
        if (type_singleVoid(one)) return 1;
        if (!strict) return 0;
      } else {
        return 1;
      }
    }
    if (x->ty_basic == TY_LINK) {
      if (x->ty_link == nullptr || y->ty_link == nullptr) return x->ty_link == y->ty_link;
      x = &x->ty_link->sy_type;
      y = &y->ty_link->sy_type;
      continue;
    }
    if (x->ty_basic == TY_STRUCT || x->ty_basic == TY_UNION) return x->ty_tag == y->ty_tag;
    return 1;
  }
  return 0;
}

// Compares flattened private copies, because flatten changes its argument and the same type can be
// spelled with or without links. Both copies must be freed before returning.
int types_equal(const ParseType *x, const ParseType *y, int strict) {
  if (x == y) return 1;
  if (x == nullptr || y == nullptr) return 0;
  ParseType a, b;
  copy_type(x, &a);
  copy_type(y, &b);
  flatten(&a);
  flatten(&b);
  int r = type_equalFlat(&a, &b, strict);
  type_free(&a);
  type_free(&b);
  return r;
}

int qualifiers_equal(const ParseType *x, const ParseType *y) {
  x = strip_minkvg(x);
  y = strip_minkvg(y);
  return without_minkvg(x->ty_qualif) == without_minkvg(y->ty_qualif);
}

// Tells whether source qualifiers may turn into target qualifiers; the direction matters. A
// universal qualifier is looked for in the target, or in the source when the target has none, and
// it excuses some qualifiers that are present only in the source.
int qualifiers_compatible(uint64_t target, uint64_t source) {
  if (target == source) return 1;
  int universal = 0;
  uint64_t probe = target ? target : source;
  for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
    if ((gQualTab[i].qr_flags & QF_UNIVERSAL) && (probe & gQualTab[i].qr_mask)) universal = 1;
  for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++) {
    const QualRow *r = &gQualTab[i];
    if (!(r->qr_flags & QF_INCOMPAT)) continue;
    int inT = (target & r->qr_mask) != 0, inS = (source & r->qr_mask) != 0;
    if (inT == inS) continue;
    // For a QF_INCOMPAT row, a qualifier that only the target has is always refused, while one
    // that only the source has passes under a universal qualifier.
    if (inT) return 0;
    if (!universal) return 0;
  }
  uint64_t nearM = gQualRole.qr_near, farM = gQualRole.qr_far;
  if (nearM && (target & nearM) && !(source & nearM)) return 0;
  if (farM && (source & farM) && !(target & farM) && !universal) {
    // Dropping far is accepted when the number in the far row equals the current pointer size. A
    // negative qr_farRow means that there is no such row, and the conversion is refused.
    const QualRow *fr = gQualRole.qr_farRow >= 0 ? &gQualTab[gQualRole.qr_farRow] : nullptr;
    uint32_t psize = size_of_code(TY_POINTER);
    if (fr == nullptr || fr->qr_number != psize) return 0;
  }
  // These two bits may be added by the target but never dropped from the source.
  if ((source & 0x1) && !(target & 0x1)) return 0;
  if ((source & 0x2) && !(target & 0x2)) return 0;
  uint64_t intr = gQualRole.qr_interrupt;
  if ((target & intr) != (source & intr)) return 0;
  return 1;
}

static uint64_t type_linkedQuals(const ParseType *t) {
  uint64_t q = 0;
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    q |= t->ty_qualif;
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr) break;
    t = &t->ty_link->sy_type;
  }
  return q;
}

// Compares the far and near bits gathered over the whole link chain, so it does not notice at
// which level they stand.
int far_near_equal(const ParseType *x, const ParseType *y) {
  uint64_t m = gQualRole.qr_far | gQualRole.qr_near;
  return (type_linkedQuals(x) & m) == (type_linkedQuals(y) & m);
}

// Checks level by level that source can be assigned to target: pointer counts and ty_modif must
// agree, and the qualifiers need only be compatible, not equal. Once the links end, type_equalFlat
// compares what remains.
int pointer_assignable(const ParseType *target, const ParseType *source) {
  ParseType a, b;
  copy_type(target, &a);
  copy_type(source, &b);
  flatten(&a);
  flatten(&b);
  int ok = 1;
  const ParseType *x = &a, *y = &b;
  for (int guard = 0; guard < 64; guard++) {
    x = type_skipPlain(x);
    y = type_skipPlain(y);
    uint32_t nx = refCount(x->ty_ref), ny = refCount(y->ty_ref);
    if (nx != ny || x->ty_modif != y->ty_modif) {
      ok = 0;
      break;
    }
    if (!qualifiers_compatible(without_minkvg(x->ty_qualif), without_minkvg(y->ty_qualif))) {
      ok = 0;
      break;
    }
    if (x->ty_basic == TY_LINK && y->ty_basic == TY_LINK && x->ty_link && y->ty_link) {
      x = &x->ty_link->sy_type;
      y = &y->ty_link->sy_type;
      continue;
    }
    // Shallow copies: their trees and lists still belong to a and b, so ux and uy must not be
    // freed. Qualifiers and pointers are cleared because they were checked above by the looser
    // rule.
    ParseType ux = *x, uy = *y;
    ux.ty_qualif = uy.ty_qualif = 0;
    ux.ty_ref = uy.ty_ref = 0;
    ok = type_equalFlat(&ux, &uy, 0);
    break;
  }
  type_free(&a);
  type_free(&b);
  return ok;
}

// A plain pointer is complete whatever it points to, and a function needs only complete
// parameters. The seen array must have 64 places and holds the tags on the current path; a tag met
// again there counts as complete, which ends the recursion for types that contain themselves.
static int type_completeVisit(const ParseType *t, const ParseSymbol **seen, int nseen) {
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    if (t->ty_ref != 0 && t->ty_modif == MNORM) return 1;
    if (t->ty_modif == MFUNC) {
      if (t->ty_params)
        for (uint32_t i = 0; i < t->ty_params->pl_count; i++)
          if (!type_completeVisit(&t->ty_params->pl_entry[i], seen, nseen)) return 0;
      return 1;
    }
    switch (t->ty_basic) {
    case TY_NONE: return 0;
    case TY_LINK: t = t->ty_link ? &t->ty_link->sy_type : nullptr; continue;
    case TY_ENUM: return t->ty_link == nullptr || (t->ty_link->sy_flags & SY_DEFINED) != 0;
    case TY_STRUCT:
    case TY_UNION: {
      const ParseSymbol *tag = t->ty_tag;
      if (tag == nullptr || !(tag->sy_flags & SY_DEFINED)) return 0;
      for (int i = 0; i < nseen; i++)
        if (seen[i] == tag) return 1;
      if (nseen >= 64) return 1;
      // Members receive nseen + 1, so the entries of one finished member are overwritten by the
      // next and only the enclosing tags remain listed.
      seen[nseen] = tag;
      for (const ParseSymbol *m = tag->sy_next; m != nullptr && m != tag; m = m->sy_next)
        if (!type_completeVisit(&m->sy_type, seen, nseen + 1)) return 0;
      return 1;
    }
    default: return 1;
    }
  }
  return 0;
}

int is_complete(const ParseType *t) {
  const ParseSymbol *seen[64];
  return type_completeVisit(t, seen, 0);
}

/* The size of a struct or union: members from the tag's first to the ring's
** end.  A member that embeds the same tag without a pointer cannot be sized
** and ends the walk; a pointer member counts the pointer size. */
static uint64_t type_sizeDepth(const ParseType *t, int depth);

/* One walk (one typeSize call) sizes each tag once: sy_sizeWalk names the
** walk that sized it and sy_size holds the result, or TYPE_SIZE_BUSY while
** its members are being walked.  A tag met again on its own path (a ring of
** tags embedding one another, which error 198 reports) counts 0, so that the
** walk ends whatever the rings, and a tag met again elsewhere costs nothing. */
static uint32_t gSizeWalk;
static const uint64_t TYPE_SIZE_BUSY = ~(uint64_t)0;

// Members are summed for a struct, without padding, and a union takes the largest: a 1-byte and a
// 4-byte member give 5 and 4.
static uint64_t type_aggregateSize(ParseSymbol *tag, int isUnion, int depth) {
  uint64_t total = 0;
  if (tag == nullptr || depth > 64) return 0;
  if (tag->sy_sizeWalk == gSizeWalk) return tag->sy_size == TYPE_SIZE_BUSY ? 0 : tag->sy_size;
  tag->sy_sizeWalk = gSizeWalk;
  tag->sy_size = TYPE_SIZE_BUSY;
  for (const ParseSymbol *m = tag->sy_next; m != nullptr && m != tag; m = m->sy_next) {
    const ParseType *mt = type_level(&m->sy_type);
    if (mt->ty_ref == 0 && mt->ty_modif != MFUNC && mt->ty_tag == tag) break;
    uint64_t s = type_sizeDepth(&m->sy_type, depth + 1);
    if (isUnion) total = s > total ? s : total;
    else total += s;
  }
  tag->sy_size = total;
  return total;
}

// Multiplies the dimensions met along the links by the size of what they end in: an array of 3 of
// a linked array of 4 two-byte int gives 3 * 4 * 2 = 24. The dimension is taken before the pointer
// test, so an array of 3 pointers counts three of them. A dimension of 0 or less leaves the factor
// at 1.
static uint64_t type_sizeDepth(const ParseType *t, int depth) {
  uint64_t n = 1;
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    if (t->ty_modif == MARRAY && t->ty_dim > 0) n *= (uint64_t)t->ty_dim;
    if (t->ty_ref != 0) return n * size_of_code(TY_POINTER);
    switch (t->ty_basic) {
    case TY_LINK: t = t->ty_link ? &t->ty_link->sy_type : nullptr; continue;
    case TY_STRUCT: return n * type_aggregateSize(t->ty_tag, 0, depth);
    case TY_UNION: return n * type_aggregateSize(t->ty_tag, 1, depth);
    case TY_ENUM: return n * size_of_code(TY_INT);
    default: return n * size_of_code(t->ty_basic);
    }
  }
  return 0;
}

// Starting a new walk number invalidates the sizes stored in all tags, so size or layout changes
// between calls are seen. The inner functions must be entered through here, or they would reuse
// stale results.
uint64_t typeSize(const ParseType *t) {
  DB_ASSERT(t != nullptr);
  if (++gSizeWalk == 0) gSizeWalk = 1; /* 0 is the walk of no tag */
  return type_sizeDepth(t, 0);
}

/* ---- Type text of the intermediate code ---- */

/* The encoder's text into a buffer, interned. */
static const char *type_intern(Buf *b) {
  // The text has to be interned before the buffer that holds it is released. The returned string
  // belongs to the cache and is not freed by callers.
  const char *r = stringcache_add(buf_cstr(b));
  buf_free(b);
  return r;
}

const char *type_qualLetters(uint64_t mask) {
  Buf b = BUF_INIT;
  IcText o = {nullptr, &b};
  ictext_putQuals(&o, mask);
  return type_intern(&b);
}

const char *type_code(const ParseType *t, int declared, int expandLinks, int withDims) {
  (void)declared;
  Buf b = BUF_INIT;
  IcText o = {nullptr, &b};
  ictext_putType(&o, t, expandLinks, withDims);
  return type_intern(&b);
}

// The quote character also selects the form: an apostrophe keeps links and writes dimensions, and
// any other character expands links and leaves dimensions out. The closing quote is left to the
// caller.
void write_type_code(const ParseType *t, int quote, FILE *fp) {
  fputc(quote, fp);
  IcText o = {fp, nullptr};
  if (quote == '\'') ictext_putType(&o, t, 0, 1);
  else ictext_putType(&o, t, 1, 0);
}

/* ---- C and English texts of types ---- */

const char *const tytab[TY_PAIRS] = {
#define TY_PAIR_TEXT(name, code, text, letter) text,
    TYPE_BASIC_PAIRS(TY_PAIR_TEXT)
#undef TY_PAIR_TEXT
};

/* The tables by code / 2 need the pairs in code order, without gaps. */
static constexpr bool type_pairsInOrder(void) {
  constexpr uint32_t codes[] = {
#define TY_PAIR_CODE(name, code, text, letter) code,
      TYPE_BASIC_PAIRS(TY_PAIR_CODE)
#undef TY_PAIR_CODE
  };
  for (uint32_t i = 0; i < TY_PAIRS; i++)
    if (codes[i] != 2 * i) return false;
  return true;
}
static_assert(type_pairsInOrder(), "TYPE_BASIC_PAIRS must list the even codes 0, 2, 4, ... in order");

// Rows that share a mask are alternative names for one qualifier; done makes sure that only the
// first of them is printed.
static void type_qualText(uint64_t mask, FILE *fp) {
  uint64_t done = 0;
  for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++) {
    if ((mask & gQualTab[i].qr_mask) && !(done & gQualTab[i].qr_mask)) {
      fprintf(fp, " %s", gQualTab[i].qr_name);
      done |= gQualTab[i].qr_mask;
    }
  }
}

static void type_baseText(const ParseType *t, FILE *fp) {
  uint32_t c = t->ty_basic;
  switch (c) {
  case TY_ENUM: fprintf(fp, "enum %s", t->ty_link ? t->ty_link->sy_name : ""); return;
  case TY_STRUCT:
  case TY_UNION: {
    DB_ASSERT(t->ty_tag);
    fputs(c == TY_STRUCT ? "struct " : "union ", fp);
    if (t->ty_tag && *t->ty_tag->sy_name) fputs(t->ty_tag->sy_name, fp);
    else fprintf(fp, "S%u", t->ty_tag ? (unsigned)t->ty_tag->sy_tagnum : 0u);
    return;
  }
  default: break;
  }
  if (c / 2 >= TY_PAIRS) return;
  // The order of the tests matters: unsigned codes also lie between TY_CHAR and TY_LLONG and would
  // otherwise be printed as signed. Both codes of a pair share one tytab entry, hence the division
  // by 2.
  if ((c & 1) && c != TY_BOOL && c < TY_FLOAT) fprintf(fp, "unsigned %s", tytab[c / 2]);
  else if (c >= TY_CHAR && c <= TY_LLONG) fprintf(fp, "signed %s", tytab[c / 2]);
  else fputs(tytab[c / 2], fp);
}

// Tells when a declarator needs parentheses. type_toTextDepth opens them and type_declTextDepth
// closes them on this same test, which keeps the two halves balanced.
static int type_linksToLevel(const ParseType *t) {
  return t->ty_basic == TY_LINK && t->ty_link != nullptr && t->ty_link->sy_type.ty_modif != MNORM;
}

// Writes the part of a declaration that stands before the name, innermost type first. A pointer to
// a function without a parameter list gives the base text and " (*" here, and ")()" from
// type_declTextDepth.
static void type_toTextDepth(const ParseType *t, FILE *fp, int depth) {
  if (t == nullptr || depth > 64) return;
  if (t->ty_basic == TY_LINK && t->ty_link != nullptr) {
    // On an array level without pointers the qualifiers belong to the element and go in front of
    // its text; on other links they follow it.
    if (t->ty_modif == MARRAY && t->ty_ref == 0 && t->ty_qualif) type_qualText(t->ty_qualif, fp);
    type_toTextDepth(&t->ty_link->sy_type, fp, depth + 1);
    if (!(t->ty_modif == MARRAY && t->ty_ref == 0)) type_qualText(t->ty_qualif, fp);
  } else {
    type_baseText(t, fp);
    type_qualText(t->ty_qualif, fp);
  }
  if (type_linksToLevel(t)) fputs(" (", fp);
  else if (t->ty_ref) fputc(' ', fp);
  for (uint32_t i = refCount(t->ty_ref); i > 0; i--) fputc('*', fp);
}

void type_to_text(const ParseType *t, FILE *fp) { type_toTextDepth(t, fp, 0); }

// Writes the part after the name, outermost level first, which is the reverse of type_toTextDepth.
// An array without a dimension expression gives empty brackets.
static void type_declTextDepth(const ParseType *t, FILE *fp, int depth) {
  if (t == nullptr || depth > 64) return;
  if (type_linksToLevel(t)) fputc(')', fp);
  if (t->ty_modif == MFUNC) {
    fputc('(', fp);
    print_parameter_list(t->ty_params, fp);
    fputc(')', fp);
  } else if (t->ty_modif == MARRAY) {
    fputc('[', fp);
    if (t->ty_dimExpr) expr_writeC(t->ty_dimExpr, fp);
    fputc(']', fp);
  }
  if (t->ty_basic == TY_LINK && t->ty_link != nullptr) type_declTextDepth(&t->ty_link->sy_type, fp, depth + 1);
}

void type_declarator_text(const ParseType *t, FILE *fp) { type_declTextDepth(t, fp, 0); }

// A declared name belongs between these two calls; printed together they give the type without a
// name, as in a parameter list.
void print_type_decl(const ParseType *t, FILE *fp) {
  type_to_text(t, fp);
  type_declarator_text(t, fp);
}

void print_parameter_list(const ParamList *list, FILE *fp) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->pl_count; i++) {
    if (i) fputs(", ", fp);
    print_type_decl(&list->pl_entry[i], fp);
  }
}

// Destination of the describe functions; null stands for stderr.
static FILE *gDescribe;

void type_setDescribeStream(FILE *fp) { gDescribe = fp; }

// Reads a type in English from the outermost level inwards: a pointer linked to an array of 3
// gives "pointer to array[3] of " and then the base text. Links are followed by the loop and only
// parameters recurse, with the depth carried along so that nesting stays limited.
static void type_describeDepth(const ParseType *t, FILE *fp, int depth) {
  for (; t != nullptr && depth < 64; depth++) {
    if (t->ty_modif == MFUNC) {
      fputs("function", fp);
      if (t->ty_params != nullptr) {
        if (type_singleVoid(t->ty_params)) {
          fputs(" with no arguments", fp);
        } else {
          fputs(" with arguments(", fp);
          for (uint32_t i = 0; i < t->ty_params->pl_count; i++) {
            if (i) fputs(", ", fp);
            type_describeDepth(&t->ty_params->pl_entry[i], fp, depth + 1);
          }
          fputc(')', fp);
        }
      }
      fputs(" returning ", fp);
    } else if (t->ty_modif == MARRAY) {
      fputs("array", fp);
      // A dimension of -1 is printed as a plain "array of", without a number.
      if (t->ty_dim != -1) fprintf(fp, "[%lu]", (unsigned long)t->ty_dim);
      fputs(" of ", fp);
    }
    for (uint32_t i = refCount(t->ty_ref); i > 0; i--) fputs("pointer to ", fp);
    for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++) {
      const QualRow *r = &gQualTab[i];
      // Rows flagged QF_NODESCR are left out of the description, although type_qualText prints
      // them.
      if ((t->ty_qualif & r->qr_mask) && !(r->qr_flags & QF_NODESCR)) fprintf(fp, "%s ", r->qr_name);
    }
    if (t->ty_basic == TY_LINK && t->ty_link != nullptr) {
      t = &t->ty_link->sy_type;
      continue;
    }
    uint32_t c = t->ty_basic;
    if (c == TY_ENUM) {
      fputs("enum", fp);
    } else if (c == TY_STRUCT || c == TY_UNION) {
      DB_ASSERT(t->ty_tag);
      fputs(c == TY_STRUCT ? "struct " : "union ", fp);
      if (t->ty_tag && *t->ty_tag->sy_name) fputs(t->ty_tag->sy_name, fp);
      else fprintf(fp, "S%u", t->ty_tag ? (unsigned)t->ty_tag->sy_tagnum : 0u);
    } else {
      DB_ASSERT(c / 2 < TY_PAIRS);
      if ((c & 1) && c < TY_FLOAT && c != TY_BOOL) fputs("unsigned ", fp);
      fputs(c / 2 < TY_PAIRS ? tytab[c / 2] : "???", fp);
    }
    return;
  }
}

void describe_type(const ParseType *t) { type_describeDepth(t, gDescribe ? gDescribe : stderr, 0); }

void describe_pair(const ParseType *x, const ParseType *y, const char *separator) {
  FILE *fp = gDescribe ? gDescribe : stderr;
  describe_type(x);
  fputs(separator ? separator : " / ", fp);
  describe_type(y);
  fputc('\n', fp);
}

void describe_not(const ParseType *x) {
  FILE *fp = gDescribe ? gDescribe : stderr;
  fputs("NOT ", fp);
  describe_type(x);
  fputc('\n', fp);
}
