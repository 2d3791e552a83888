// The parser's type algebra (sizes, predicates, construction, comparison,
// the intermediate-code type text), the qualifier table, type texts, and
// the declaration syntax that builds types (specifiers, struct, union and
// enum bodies, declarators, parameter lists, block declarations).
#include "type.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "attrib.h"
#include "emit.h"
#include "lex.h"
#include "program.h"
#include "section.h"
#include "vector.h"
#include "cmode.h"
#include "expr.h"
#include "freecache.h"
#include "hash.h"
#include "main.h"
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
uint32_t gPointerSize;

static int64_t type_maxOfSize(uint32_t size) {
  if (size == 0) return 0;
  if (size >= 8) return INT64_MAX;
  return ((int64_t)1 << (8 * size - 1)) - 1;
}

int type_setSizes(const char *list) {
  uint32_t sizes[TYPE_SIZE_ROWS];
  uint32_t rows[TYPE_SIZE_ROWS];
  uint32_t count = 0, pointer = 0;
  const char *p = list;
  uint32_t row = 0;
  for (;;) {
    if (row == 3 && !gParn.shortLong) row++;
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

uint32_t size_of_code(uint32_t code) {
  switch (code) {
  case TY_CHAR: case TY_UCHAR: return gSizeTab[0].sz_size;
  case TY_SHORT: case TY_USHORT: return gSizeTab[1].sz_size;
  case TY_INT: case TY_UINT: case TY_ENUM: return gSizeTab[2].sz_size;
  case TY_SLONG: case TY_USLONG: return gSizeTab[3].sz_size;
  case TY_LONG: case TY_ULONG: return gSizeTab[4].sz_size;
  case TY_LLONG: case TY_ULLONG: {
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

int is_pointer(const ParseType *t) {
  t = type_level(t);
  return t != nullptr && t->ty_modif == MNORM && t->ty_ref != 0;
}

/* The base a record's pointers lead to: its own basic code, through plain links. */
static uint32_t type_baseCode(const ParseType *t) {
  while (t->ty_basic == TY_LINK && t->ty_link != nullptr) {
    const ParseType *l = &t->ty_link->sy_type;
    if (l->ty_modif != MNORM || l->ty_ref != 0) return TY_LINK;
    t = l;
  }
  return t->ty_basic;
}

int is_void_pointer(const ParseType *t) {
  t = type_level(t);
  return t != nullptr && t->ty_modif == MNORM && t->ty_ref == 1 && type_baseCode(t) == TY_VOID;
}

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

int is_unsigned_type(const ParseType *t) {
  if (is_pointer(t)) return 1;
  uint32_t c = type_basic(t);
  return c != 0 && c < 18 && (c & 1);
}

int is_struct_or_union(const ParseType *t) {
  uint32_t c = type_basic(t);
  return c == TY_STRUCT || c == TY_UNION;
}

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
  uint32_t n = 0;
  while (ref & 1) {
    n++;
    ref >>= 1;
  }
  return n;
}

static uint16_t refMask(uint32_t n) { return n >= 16 ? 0xFFFF : (uint16_t)((1u << n) - 1); }

void type_clear(ParseType *t) { memset(t, 0, sizeof *t); }

void type_basicType(ParseType *t, uint32_t code) {
  type_clear(t);
  t->ty_basic = (uint8_t)code;
}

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
  if (gQualRole.qr_far && gQualRole.qr_near && (t->ty_qualif & gQualRole.qr_far) && (t->ty_qualif & gQualRole.qr_near))
    alert_msg(259);
}

void type_pushLink(ParseType *t) {
  ParseSymbol *a = new_anonymous_symbol();
  a->sy_type = *t;
  type_clear(t);
  t->ty_basic = TY_LINK;
  t->ty_link = a;
}

void type_pointerTo(ParseType *t) {
  if (t->ty_modif != MNORM) type_pushLink(t);
  make_pointer(t);
}

void type_free(ParseType *t) {
  if (t == nullptr) return;
  free_tree(t->ty_dimExpr);
  t->ty_dimExpr = nullptr;
  free_parameter_list(t->ty_params);
  t->ty_params = nullptr;
}

ParamList *param_list_new(uint32_t count) {
  ParamList *pl = (ParamList *)mem_alloc((uint32_t)(sizeof(ParamList) + (count ? count - 1 : 0) * sizeof(ParseType)));
  pl->pl_count = count;
  return pl;
}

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

void copy_type(const ParseType *src, ParseType *dst) {
  *dst = *src;
  dst->ty_dimExpr = copy_tree(src->ty_dimExpr);
  dst->ty_params = param_list_copy(src->ty_params);
}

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
    uint32_t n = refCount(t->ty_ref) + refCount(l->ty_ref);
    if (n > 16) return;
    t->ty_ref = refMask(n);
    t->ty_qualif |= l->ty_qualif;
    t->ty_basic = l->ty_basic;
    t->ty_tag = l->ty_tag;
    t->ty_link = l->ty_link;
  }
}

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
      uint64_t q = t->ty_qualif;
      copy_type(l, t);
      t->ty_qualif |= q;
    }
  }
}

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

void unlink_type(const ParseType *t, ParseType *out) {
  DB_ASSERT(t->ty_basic == TY_LINK && t->ty_link != nullptr);
  const ParseType *l = &t->ty_link->sy_type;
  if (t->ty_ref == 0) {
    copy_type(l, out);
    return;
  }
  if (l->ty_modif != MNORM) {
    copy_type(t, out);
    out->ty_qualif = 0;
    return;
  }
  copy_type(l, out);
  uint32_t n = refCount(t->ty_ref) + refCount(l->ty_ref);
  if (n > 16) {
    alert_msg(256);
    n = 16;
  }
  out->ty_ref = refMask(n);
}

const ParseType *strip_minkvg(const ParseType *t) {
  if (t != nullptr && gQualRole.qr_minkvg != 0 && t->ty_basic == TY_LINK && t->ty_link != nullptr && t->ty_ref == 0 &&
      t->ty_modif == MNORM && t->ty_qualif == gQualRole.qr_minkvg)
    return &t->ty_link->sy_type;
  return t;
}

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
    f->ty_qualif = 0;
    type_pushLink(f);
    f->ty_qualif = q | gQualRole.qr_minkvg;
    return;
  }
  if (f->ty_modif == MFUNC) f->ty_qualif |= gQualRole.qr_minkvg;
}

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

static int type_equalFlat(const ParseType *x, const ParseType *y, int strict) {
  for (int guard = 0; guard < 64; guard++) {
    x = type_skipPlain(strip_minkvg(x));
    y = type_skipPlain(strip_minkvg(y));
    if (x == y) return 1;
    if (x == nullptr || y == nullptr) return 0;
    if (x->ty_modif != y->ty_modif || x->ty_basic != y->ty_basic || x->ty_ref != y->ty_ref) return 0;
    if (x->ty_ref != 0 && without_minkvg(x->ty_qualif) != without_minkvg(y->ty_qualif)) return 0;
    if (x->ty_modif == MFUNC) {
      if (without_minkvg(x->ty_qualif) != without_minkvg(y->ty_qualif)) return 0;
      if (x->ty_params != nullptr && y->ty_params != nullptr) {
        if (!type_listsEqual(x->ty_params, y->ty_params)) return 0;
      } else if (x->ty_params != nullptr || y->ty_params != nullptr) {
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
    if (inT) return 0;
    if (!universal) return 0;
  }
  uint64_t nearM = gQualRole.qr_near, farM = gQualRole.qr_far;
  if (nearM && (target & nearM) && !(source & nearM)) return 0;
  if (farM && (source & farM) && !(target & farM) && !universal) {
    const QualRow *fr = gQualRole.qr_farRow >= 0 ? &gQualTab[gQualRole.qr_farRow] : nullptr;
    uint32_t psize = size_of_code(TY_POINTER);
    if (fr == nullptr || fr->qr_number != psize) return 0;
  }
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

int far_near_equal(const ParseType *x, const ParseType *y) {
  uint64_t m = gQualRole.qr_far | gQualRole.qr_near;
  return (type_linkedQuals(x) & m) == (type_linkedQuals(y) & m);
}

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

uint64_t typeSize(const ParseType *t) {
  DB_ASSERT(t != nullptr);
  if (++gSizeWalk == 0) gSizeWalk = 1; /* 0 is the walk of no tag */
  return type_sizeDepth(t, 0);
}

/* ---- Type text of the intermediate code ---- */

static const char kTypeLetters[] = "?bcsimloxfd?v";

const char *type_qualLetters(uint64_t mask) {
  char buf[QUAL_ROWS + 1];
  int n = 0;
  uint64_t done = 0;
  for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++) {
    const QualRow *r = &gQualTab[i];
    if ((mask & r->qr_mask) && !(done & r->qr_mask) && !(r->qr_flags & QF_NOCODE)) {
      buf[n++] = r->qr_letter;
      done |= r->qr_mask;
    }
  }
  buf[n] = 0;
  return stringcache_add(buf);
}

static void type_codeInto(const ParseType *t, int expandLinks, int withDims, char **buf, size_t *len, size_t *cap,
                          int depth);

static void codeAppend(char **buf, size_t *len, size_t *cap, const char *s) {
  size_t n = strlen(s);
  if (*len + n + 1 > *cap) {
    size_t c = (*cap ? *cap : 64) * 2;
    while (c < *len + n + 1) c *= 2;
    char *b = (char *)mem_alloc((uint32_t)c);
    if (*buf) memcpy(b, *buf, *len);
    free(*buf);
    *buf = b;
    *cap = c;
  }
  memcpy(*buf + *len, s, n + 1);
  *len += n;
}

static void type_codeInto(const ParseType *t, int expandLinks, int withDims, char **buf, size_t *len, size_t *cap,
                          int depth) {
  if (t == nullptr || depth > 64) return;
  if (t->ty_modif == MFUNC) codeAppend(buf, len, cap, "(");
  for (uint32_t i = refCount(t->ty_ref); i > 0; i--) codeAppend(buf, len, cap, "*");
  codeAppend(buf, len, cap, type_qualLetters(t->ty_qualif));
  uint32_t c = t->ty_basic;
  switch (c) {
  case TY_BOOL: codeAppend(buf, len, cap, "a"); break;
  case TY_ENUM: {
    const ParseSymbol *tag = t->ty_link;
    codeAppend(buf, len, cap, stringcache_printf("E%u", tag ? (unsigned)tag->sy_tagnum : 0u));
    break;
  }
  case TY_STRUCT:
  case TY_UNION:
    DB_ASSERT(t->ty_tag);
    codeAppend(buf, len, cap, stringcache_printf("S%u", t->ty_tag ? (unsigned)t->ty_tag->sy_tagnum : 0u));
    break;
  case TY_ELLIPSIS: codeAppend(buf, len, cap, "..."); break;
  case TY_LINK: {
    const ParseSymbol *l = t->ty_link;
    if (l == nullptr) break;
    const ParseType *lt = &l->sy_type;
    int byName = !expandLinks || lt->ty_modif == MARRAY || (lt->ty_modif == MFUNC && lt->ty_params != nullptr);
    if (byName) codeAppend(buf, len, cap, symbol_code_name(l));
    else type_codeInto(lt, expandLinks, withDims, buf, len, cap, depth + 1);
    break;
  }
  default:
    if (c >= TY_BIT && c <= TY_VOID) {
      char s[3] = {0, 0, 0};
      int k = 0;
      if ((c & 1) && c != TY_BOOL) s[k++] = 'u';
      s[k] = kTypeLetters[c / 2];
      codeAppend(buf, len, cap, s);
    }
    break;
  }
  if (withDims && t->ty_modif == MARRAY) codeAppend(buf, len, cap, stringcache_printf("[%ld]", (long)t->ty_dim));
}

const char *type_code(const ParseType *t, int declared, int expandLinks, int withDims) {
  (void)declared;
  char *buf = nullptr;
  size_t len = 0, cap = 0;
  codeAppend(&buf, &len, &cap, "");
  type_codeInto(t, expandLinks, withDims, &buf, &len, &cap, 0);
  const char *r = stringcache_add(buf);
  free(buf);
  return r;
}

void write_type_code(const ParseType *t, int quote, FILE *fp) {
  fputc(quote, fp);
  if (quote == '\'') fputs(type_code(t, 1, 0, 1), fp);
  else fputs(type_code(t, 0, 1, 0), fp);
}

/* ---- Qualifier table ---- */

QualRow gQualTab[QUAL_ROWS];
QualRoles gQualRole;
uint64_t gQualAutoMask;
uint64_t gQualStaticMask;
int gQualFastcall16;

static char *qual_copy(const char *s) {
  size_t n = strlen(s);
  char *c = (char *)mem_alloc((uint32_t)n + 1);
  memcpy(c, s, n);
  return c;
}

void qual_init(void) {
  for (int i = 0; i < QUAL_ROWS; i++) free(gQualTab[i].qr_name);
  memset(gQualTab, 0, sizeof gQualTab);
  memset(&gQualRole, 0, sizeof gQualRole);
  gQualRole.qr_farRow = -1;
  gQualAutoMask = gQualStaticMask = 0;
  gQualFastcall16 = 0;
  gQualTab[0] = {qual_copy("const"), 'C', QF_READONLY, 0, 0x1, 0};
  gQualTab[1] = {qual_copy("volatile"), 'V', 0, 0, 0x2, 0};
}

static void qual_setRole(const char *name, uint64_t mask, int row) {
  static const struct {
    const char *name;
    size_t offset;
  } kRoles[] = {
    {"interrupt", offsetof(QualRoles, qr_interrupt)}, {"compact", offsetof(QualRoles, qr_compact)},
    {"large", offsetof(QualRoles, qr_large)},         {"small", offsetof(QualRoles, qr_small)},
    {"far", offsetof(QualRoles, qr_far)},             {"near", offsetof(QualRoles, qr_near)},
    {"persistent", offsetof(QualRoles, qr_persistent)}, {"using", offsetof(QualRoles, qr_using)},
    {"reentrant", offsetof(QualRoles, qr_reentrant)}, {"bank1", offsetof(QualRoles, qr_bank1)},
    {"bank2", offsetof(QualRoles, qr_bank2)},         {"bank3", offsetof(QualRoles, qr_bank3)},
    {"__sfr", offsetof(QualRoles, qr_sfr)},           {"inline", offsetof(QualRoles, qr_inline)},
    {"rom", offsetof(QualRoles, qr_rom)},             {"__rom", offsetof(QualRoles, qr_rom)},
    {"__ram", offsetof(QualRoles, qr_ram)},           {"__minkvg", offsetof(QualRoles, qr_minkvg)},
    {"__pack", offsetof(QualRoles, qr_pack)},
  };
  for (const auto &r : kRoles) {
    if (strcmp(r.name, name) == 0) {
      *(uint64_t *)((char *)&gQualRole + r.offset) = mask;
      if (strcmp(name, "far") == 0) gQualRole.qr_farRow = row;
    }
  }
}

void define_qualifier(const char *name, const char *spec) {
  if (strcmp(name, "__fastcall16") == 0) gQualFastcall16 = 1;
  const char *full = name;
  if (gParn.strict && strncmp(name, "__", 2) != 0) full = stringcache_concat("__", name);
  const char *stored = gParn.strict ? full + 2 : full;
  char letter = spec[0];
  int row = -1;
  uint64_t shared = 0;
  int used = 0;
  while (used < QUAL_ROWS && gQualTab[used].qr_name != nullptr) used++;
  for (int i = 0; i < used; i++) {
    if (gQualTab[i].qr_letter != letter) continue;
    if (strcmp(gQualTab[i].qr_name, stored) == 0) {
      row = i;
      break;
    }
    if (shared == 0) shared = gQualTab[i].qr_mask;
  }
  if (row < 0) {
    if (used >= QUAL_ROWS) alert_msg(307);
    row = used;
    gQualTab[row].qr_name = qual_copy(stored);
    gQualTab[row].qr_mask = shared ? shared : (uint64_t)1 << row;
  }
  QualRow *r = &gQualTab[row];
  r->qr_letter = letter;
  qual_setRole(r->qr_name, r->qr_mask, row);
  const char *p = spec + 1;
  for (; *p && *p != ','; p++) {
    switch (*p) {
    case 'i': r->qr_flags |= QF_INCOMPAT; break;
    case 'u': r->qr_flags |= QF_UNIVERSAL; break;
    case 'm': r->qr_flags |= QF_READONLY; break;
    case 'r': r->qr_flags |= QF_WRITEONLY; break;
    case '_': r->qr_flags |= QF_UNDERSCORE; break;
    case '0': r->qr_flags |= QF_NOCODE; break;
    case 'x': r->qr_flags |= QF_NODESCR; break;
    case 'a': gQualAutoMask |= r->qr_mask; break;
    case 's': gQualStaticMask |= r->qr_mask; break;
    default:
      if (*p >= '1' && *p <= '9') {
        unsigned v = 0;
        while (isdigit((unsigned char)*p)) v = v * 10 + (unsigned)(*p++ - '0');
        r->qr_number = (uint8_t)v;
        p--;
      }
      break;
    }
  }
  r->qr_msg = 0;
  if (*p == ',') {
    const char *num = p + 1;
    const char *comma = strchr(num, ',');
    if (comma != nullptr) r->qr_msg = (uint32_t)strtoul(num, nullptr, 10);
  }
}

int qual_option(const char *text) {
  const char *comma = strrchr(text, ',');
  if (comma == nullptr || comma[1] == 0 || !(text[0] >= 'A' && text[0] <= 'Z')) {
    alert_msg(233, text);
    return 1;
  }
  define_qualifier(comma + 1, text);
  return 0;
}

static int qual_rowByName(const char *name, int from) {
  for (int i = from; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
    if (strcmp(gQualTab[i].qr_name, name) == 0) return i;
  return -1;
}

static int qual_search(const char *name) {
  if (strcmp(name, "const") == 0) return 0;
  if (strcmp(name, "volatile") == 0) return 1;
  size_t len = strlen(name);
  int dunder = strncmp(name, "__", 2) == 0 && len >= 3;
  int row = qual_rowByName(name, 2);
  if (row >= 0) {
    if (gParn.strict && !dunder) return -1;
    return row;
  }
  if (!dunder) return -1;
  row = qual_rowByName(name + 2, 2);
  if (row < 0) return -1;
  if (!gParn.strict && !(gQualTab[row].qr_flags & QF_UNDERSCORE)) return -1;
  return row;
}

uint64_t qualifier_find(const char *name) {
  int row = qual_search(name);
  return row < 0 ? 0 : gQualTab[row].qr_mask;
}

uint64_t qualifier_lookup(const char *name) {
  int row = qual_search(name);
  if (row < 0) return 0;
  const QualRow *r = &gQualTab[row];
  if (r->qr_msg != 0) {
    if (r->qr_msg == 1324) alert_msgOnce(1324, r->qr_name);
    else alert_msgOnce(r->qr_msg);
  }
  uint64_t mask = r->qr_mask;
  if (gParn.persistentFar && gQualRole.qr_persistent != 0 && mask == gQualRole.qr_persistent) mask |= gQualRole.qr_far;
  return mask;
}

const QualRow *qualifier_row(uint64_t mask) {
  for (int i = 1; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
    if (gQualTab[i].qr_mask == mask) return &gQualTab[i];
  return nullptr;
}

const char *qualifier_name(uint64_t bit) {
  for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++)
    if (gQualTab[i].qr_mask & bit) return gQualTab[i].qr_name;
  return nullptr;
}

uint64_t minkvg_mask(void) { return gQualRole.qr_minkvg; }
uint64_t without_minkvg(uint64_t mask) { return mask & ~gQualRole.qr_minkvg; }

/* ---- C and English texts of types ---- */

const char *const tytab[15] = {"????", "boolean", "char",  "short", "int",  "short long", "long", "long long",
                               "index", "float",  "double", "enum", "void", "???",        "..."};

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
  if (c / 2 >= 15) return;
  if ((c & 1) && c != TY_BOOL && c < TY_FLOAT) fprintf(fp, "unsigned %s", tytab[c / 2]);
  else if (c >= TY_CHAR && c <= TY_LLONG) fprintf(fp, "signed %s", tytab[c / 2]);
  else fputs(tytab[c / 2], fp);
}

static int type_linksToLevel(const ParseType *t) {
  return t->ty_basic == TY_LINK && t->ty_link != nullptr && t->ty_link->sy_type.ty_modif != MNORM;
}

static void type_toTextDepth(const ParseType *t, FILE *fp, int depth) {
  if (t == nullptr || depth > 64) return;
  if (t->ty_basic == TY_LINK && t->ty_link != nullptr) {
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

static FILE *gDescribe;

void type_setDescribeStream(FILE *fp) { gDescribe = fp; }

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
      if (t->ty_dim != -1) fprintf(fp, "[%lu]", (unsigned long)t->ty_dim);
      fputs(" of ", fp);
    }
    for (uint32_t i = refCount(t->ty_ref); i > 0; i--) fputs("pointer to ", fp);
    for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++) {
      const QualRow *r = &gQualTab[i];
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
      DB_ASSERT(c / 2 < 15);
      if ((c & 1) && c < TY_FLOAT && c != TY_BOOL) fputs("unsigned ", fp);
      fputs(c / 2 < 15 ? tytab[c / 2] : "???", fp);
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

/* ==== Declarations ==== */

ParseSymbol *gDeclFunction;
ParseSymbol *gDeclParams;
int gDeclDepth;

enum { DC_TYPENAME = 7 };       /* a type name: no storage class, an abstract declarator */

static int gParamDepth;         /* parameter lists being read */
static uint32_t gParamOuterLevel;

void decl_resetRun(void) {
  gDeclFunction = nullptr;
  gDeclParams = nullptr;
  gDeclDepth = 0;
  gParamDepth = 0;
  gParamOuterLevel = 0;
}

static uint32_t decl_contextClass(int context) {
  switch (context) {
  case DC_EXTERN: return SC_EXTERN;
  case DC_AUTO: return SC_AUTO;
  case DC_MEMBER: return SUMEM;
  default: return SC_PARAM;
  }
}

static int decl_isTagOf(const ParseSymbol *s, uint32_t kind) { return s != nullptr && s->sy_sclass == kind; }

/* The symbol of the identifier just read, looked up again in the name space
** the caller wants (the token may have been read ahead in another). */
static ParseSymbol *decl_resolve(int tag, int member) {
  const char *name = gLexValue.lv_name;
  gSymTagMode = tag;
  gSymMemberMode = member;
  ParseSymbol *s = find_symbol(name);
  if (s == nullptr) s = lookup_symbol(name);
  gSymTagMode = 0;
  gSymMemberMode = 0;
  return s;
}

static void decl_qualifier(uint64_t *quals, uint64_t q) {
  if (*quals & q) alert_msg(258);
  *quals |= q;
  if (gQualRole.qr_far && gQualRole.qr_near && (*quals & gQualRole.qr_far) && (*quals & gQualRole.qr_near))
    alert_msg(259);
}

static void decl_setBasic(uint32_t *basic, uint32_t code) {
  if (*basic != 0) alert_msg(269);
  else *basic = code;
}

uint32_t declaration_specifiers(DeclSpec *ds, int context, int64_t *runpos) {
  memset(ds, 0, sizeof *ds);
  ds->ds_context = context;
  gDeclDepth++;
  uint32_t sclass = 0, basic = 0;
  int reg = 0, shorts = 0, longs = 0, sign = 0, unsign = 0;
  uint64_t quals = 0;
  ParseSymbol *tdef = nullptr, *tag = nullptr;
  for (;;) {
    int t = next_token();
    if (t == TOK_SCLASS) {
      uint32_t c = gLexValue.lv_type;
      if (context == DC_MEMBER || context == DC_TYPENAME) {
        alert_msg(266);
      } else if (c == SC_REGISTER) {
        reg = 1;
      } else {
        if (c == SC_AUTO && context == DC_EXTERN) alert_msg(267);
        if (sclass != 0 && sclass != c) alert_msg(268);
        else sclass = c;
      }
      continue;
    }
    if (t == TOK_TYPE) {
      switch (gLexValue.lv_type) {
      case TK_SHORT: shorts++; continue;
      case TK_LONG: longs++; continue;
      case TK_SIGNED: sign = 1; continue;
      case TK_UNSIGNED: unsign = 1; continue;
      case TK_CHAR: decl_setBasic(&basic, TY_CHAR); continue;
      case TK_INT: decl_setBasic(&basic, TY_INT); continue;
      case TK_FLOAT: decl_setBasic(&basic, TY_FLOAT); continue;
      case TK_DOUBLE: decl_setBasic(&basic, TY_DOUBLE); continue;
      case TK_VOID: decl_setBasic(&basic, TY_VOID); continue;
      case TK_BIT: decl_setBasic(&basic, TY_BIT); continue;
      case TK_BOOL: decl_setBasic(&basic, TY_BOOL); continue;
      case TK_INT24:
        if (cmode_get() == CMODE_QCL) alert_msg(2039);
        decl_setBasic(&basic, TY_SLONG);
        continue;
      case TK_UINT24:
        if (cmode_get() == CMODE_QCL) alert_msg(2040);
        decl_setBasic(&basic, TY_USLONG);
        continue;
      case TK_STRUCT:
      case TK_UNION: {
        int isStruct = gLexValue.lv_type == TK_STRUCT;
        ParseSymbol *tg = struct_or_union_specifier(isStruct ? SC_STRUCT : SC_UNION, runpos, nullptr);
        if (tg != nullptr) {
          decl_setBasic(&basic, tg->sy_sclass == SC_UNION ? TY_UNION : TY_STRUCT);
          tag = tg;
        }
        continue;
      }
      case TK_ENUM: {
        ParseSymbol *tg = enum_specifier();
        decl_setBasic(&basic, TY_ENUM);
        tag = tg;
        continue;
      }
      default: continue;
      }
    }
    if (t == TOK_SFR || t == TOK_SFR16 || t == TOK_SBIT) {
      decl_setBasic(&basic, t == TOK_SFR ? TY_UCHAR : t == TOK_SFR16 ? TY_UINT : TY_BIT);
      quals |= gQualRole.qr_sfr;
      continue;
    }
    if (t == TOK_QUAL) {
      decl_qualifier(&quals, gLexValue.lv_qual);
      continue;
    }
    if (t == TOK_IDENT && lex_isTypedefName() && basic == 0 && shorts == 0 && longs == 0 && tdef == nullptr) {
      tdef = gLexValue.lv_sym;
      tdef->sy_flags |= SY_USED;
      continue;
    }
    if (t == TOK_ATTRIBUTE) {
      if (ds->ds_attribs == nullptr) ds->ds_attribs = vec_new();
      take_attributes(ds->ds_attribs, &quals);
      continue;
    }
    if (t == TOK_SECTION) {
      take_pending_section((Section **)&ds->ds_section);
      continue;
    }
    if (t == TOK_EXTENSION) continue;
    unget_token(t);
    break;
  }

  int explicitClass = sclass != 0;
  if (sclass == 0) sclass = decl_contextClass(context);
  if (reg && sclass != SC_PARAM && sclass != SC_AUTO) alert_msg(270);
  ds->ds_noBasic = basic == 0 && tdef == nullptr && shorts == 0 && longs == 0 && !sign && !unsign;
  if (basic == 0 && tdef == nullptr) basic = TY_INT;
  if (tdef == nullptr) {
    if (shorts && longs) {
      if (gParn.shortLong) {
        if (cmode_get() == CMODE_QCL) alert_msg(2037);
        alert_msgOnce(2038);
      } else {
        alert_msg(269);
      }
      if (basic == TY_INT) basic = TY_SLONG;
    } else if (shorts) {
      if (basic == TY_INT) basic = TY_SHORT;
      else alert_msg(272);
    } else if (longs) {
      if (basic == TY_INT) {
        if (longs >= 2 && gParn.longLong) {
          basic = TY_LLONG;
        } else {
          if (longs >= 2) alert_msgOnce(1516);
          basic = TY_LONG;
        }
      } else if (basic == TY_FLOAT && longs == 1 && !gParn.strict) {
        basic = TY_DOUBLE;
      } else {
        alert_msg(271);
      }
    }
    if (sign && unsign) alert_msg(273);
    if (unsign) {
      if (basic >= TY_CHAR && basic <= TY_UINDEX) basic |= 1;
      else if (basic != TY_BIT && basic != TY_BOOL) alert_msg(274);
    } else if (basic == TY_CHAR && !sign && gParn.unsignedChar) {
      basic = TY_UCHAR;
    }
  }

  ParseType *t = &ds->ds_type;
  if (tdef != nullptr) {
    const ParseType *tt = &tdef->sy_type;
    if (tt->ty_ref == 0 && (quals == 0 || tt->ty_modif == MNORM)) {
      copy_type(tt, t);
      t->ty_qualif |= quals;
    } else {
      type_clear(t);
      t->ty_basic = TY_LINK;
      t->ty_link = tdef;
      t->ty_qualif = quals;
    }
  } else {
    type_basicType(t, basic);
    if (basic == TY_STRUCT || basic == TY_UNION) t->ty_tag = tag;
    if (basic == TY_ENUM) t->ty_link = tag;
    t->ty_qualif = quals;
  }
  if (t->ty_qualif & (gQualRole.qr_ram | gQualRole.qr_rom)) {
    int star = peek_token() == TOK_STAR;
    t->ty_qualif = check_ram_rom(t->ty_qualif, star);
  }
  if (cmode_get() == CMODE_QCL && gQualRole.qr_pack && (t->ty_qualif & gQualRole.qr_pack) && context != DC_MEMBER &&
      type_basic(t) != TY_STRUCT)
    alert_msg(1425);
  if (gParn.lexTypes) copy_type(t, &ds->ds_lextype);
  ds->ds_class = (uint8_t)sclass;
  ds->ds_flags = 0;
  if (!(explicitClass && sclass == SC_EXTERN)) ds->ds_flags |= DS_DEFINING;
  if (reg) ds->ds_flags |= DS_REGISTER;
  if (explicitClass && sclass != SC_TYPEDEF) ds->ds_flags |= DS_EXPLICIT;
  gDeclDepth--;
  return ds->ds_flags;
}

/* ---- Struct and union bodies ---- */

/* The widths and types that a bit-field may have. */
static void decl_bitfield(ParseType *t, ParseSymbol *member, uint32_t *width) {
  int tok = next_token();
  *width = 0;
  if (tok != TOK_ICONST) {
    alert_msg(265);
    unget_token(tok);
  } else {
    *width = (uint32_t)gLexValue.lv_int;
    int after = peek_token();
    if (after != TOK_COMMA && after != TOK_SEMI) {
      alert_msg(265);
      while (after != TOK_COMMA && after != TOK_SEMI && after != TOK_RBRACE && after != TOK_EOF) {
        next_token();
        after = peek_token();
      }
    }
  }
  int plain = t->ty_modif == MNORM && t->ty_ref == 0;
  uint32_t code = plain ? t->ty_basic : 0;
  if (plain && code >= TY_CHAR && code <= TY_INDEX && !(code & 1)) {
    if (member != nullptr) alert_msg(369);
    code |= 1;
    t->ty_basic = (uint8_t)code;
  }
  if (plain && (code == TY_UCHAR || code == TY_UINT) &&
      (gParn.yCount == 1 || (gParn.yCount >= 2 && *width <= 8))) {
    t->ty_basic = TY_UCHAR;
    return;
  }
  if (gParn.boolType && type_baseCode(t) == TY_BOOL) {
    if (!plain) alert_msg(264);
    else if (*width > 1) alert_typedText("E", "Bitfield exceeds storage type");
    return;
  }
  if (!plain || code != TY_UINT) alert_msg(264);
}

static ParseSymbol *decl_unnamedMember(void) {
  ParseSymbol *m = new_anonymous_symbol();
  m->sy_sclass = SC_NONE;
  m->sy_flags = 0;
  return m;
}

ParseSymbol *struct_or_union_specifier(int kind, int64_t *runpos, ParseSymbol *owner) {
  gDeclDepth++;
  gSymTagMode = 1;
  int t = next_token();
  gSymTagMode = 0;
  ParseSymbol *tag = nullptr;
  int isNew = 0;
  if (t == TOK_IDENT) {
    ParseSymbol *s = decl_resolve(1, 0);
    int brace = peek_token() == TOK_LBRACE;
    if (decl_isTagOf(s, SC_UNION) && kind != SC_UNION) {
      alert_msg(980);
      tag = s;
    } else if (decl_isTagOf(s, SC_ENUM)) {
      alert_msg(978);
      tag = s;
    } else if (decl_isTagOf(s, SC_STRUCT) && kind != SC_STRUCT) {
      alert_msg(979);
      tag = s;
    } else if (s->sy_sclass == SC_NONE || (brace && s->sy_lev != gSymLevel)) {
      tag = declare_symbol(s, (uint32_t)kind, nullptr, nullptr);
      isNew = 1;
      if (gParamDepth > 0) relevel_symbol(tag, gParamOuterLevel);
    } else {
      tag = s;
    }
    if (!brace) {
      if (isNew) emit_aggregate(tag, kind, nullptr);
      gDeclDepth--;
      return tag;
    }
    next_token();
  } else if (t == TOK_LBRACE) {
    tag = new_anonymous_symbol();
    tag->sy_sclass = (uint8_t)kind;
    tag->sy_flags = FAKE | SY_USED;
    tag->sy_members = hash_new(13, hash_string, hash_stringCompare);
    tag->sy_tagnum = next_tag_number();
  } else {
    alert_msg(323);
    unget_token(t);
    gDeclDepth--;
    return nullptr;
  }

  /* The body. */
  int redefined = (tag->sy_flags & SY_DEFINED) != 0;
  if (redefined) alert_msg(262, tag->sy_name);
  if (tag->sy_members == nullptr) tag->sy_members = hash_new(13, hash_string, hash_stringCompare);
  int isStruct = tag->sy_sclass != SC_UNION;
  int64_t pos = runpos ? *runpos : 0;
  ParseSymbol *last = nullptr;
  uint32_t index = 0;
  (void)owner;
  for (;;) {
    int tok = next_token();
    if (tok == TOK_RBRACE) break;
    if (tok == TOK_EOF) {
      alert_msg(316);
      break;
    }
    unget_token(tok);
    DeclSpec mds;
    int64_t inner = pos;
    declaration_specifiers(&mds, DC_MEMBER, &inner);
    int anonymous = accept(TOK_SEMI);
    for (int first = 1; !anonymous || first; first = 0) {
      Declarator dr;
      memset(&dr, 0, sizeof dr);
      ParseSymbol *m = nullptr;
      int duplicate = 0;
      if (anonymous) {
        copy_type(&mds.ds_type, &dr.dr_type);
      } else if (peek_token() == TOK_COLON) {
        copy_type(&mds.ds_type, &dr.dr_type);
      } else {
        declarator(&mds.ds_type, &dr, DC_MEMBER);
      }
      if (dr.dr_sym != nullptr && dr.dr_sym->sy_sclass == SUMEM && dr.dr_sym->sy_owner == tag) {
        alert_msg(261, dr.dr_sym->sy_name);
        duplicate = 1;
      }
      uint32_t width = 0;
      int isBitfield = !anonymous && accept(TOK_COLON);
      if (isBitfield) decl_bitfield(&dr.dr_type, dr.dr_sym, &width);
      if (is_function(&dr.dr_type)) alert_msg(263);
      if (dr.dr_sym == nullptr) dr.dr_sym = decl_unnamedMember();
      if (!duplicate && !redefined) {
        gDeclDepth++;
        dr.dr_sym->sy_memberOffset = pos;
        m = declare_declarator(&mds, &dr, tag, &pos);
        gDeclDepth--;
      }
      type_free(&dr.dr_type);
      type_free(&dr.dr_lextype);
      if (m != nullptr) {
        if (isBitfield) {
          m->sy_flags |= SY_BITFIELD;
          m->sy_width = (uint16_t)width;
        }
        m->sy_pos = index++;
        m->sy_next = nullptr;
        if (last) last->sy_next = m;
        else tag->sy_next = m;
        last = m;
        if (isStruct) pos += isBitfield ? width : (int64_t)typeSize(&m->sy_type);
      }
      if (anonymous) break;
      int sep = next_token();
      if (sep == TOK_COMMA) continue;
      if (sep != TOK_SEMI) {
        alert_msg(314);
        unget_token(sep);
        if (sep != TOK_RBRACE) skip_to();
      }
      break;
    }
    declspec_free(&mds);
  }
  if (!redefined) {
    if (last) last->sy_next = tag;
    define_symbol(tag);
  }
  emit_aggregate(tag, kind, nullptr);
  gDeclDepth--;
  return tag;
}

/* ---- Enumerations ---- */

ParseSymbol *enum_specifier(void) {
  gDeclDepth++;
  gSymTagMode = 1;
  int t = next_token();
  gSymTagMode = 0;
  ParseSymbol *tag = nullptr;
  if (t == TOK_IDENT) {
    ParseSymbol *s = decl_resolve(1, 0);
    if (!accept(TOK_LBRACE)) {
      if (s->sy_sclass == SC_NONE) s = declare_symbol(s, SC_ENUM, nullptr, nullptr);
      s->sy_flags |= SY_USED;
      if (s->sy_sclass == SC_ENUM && !(s->sy_flags & SY_DEFINED)) alert_msg(260, s->sy_name);
      gDeclDepth--;
      return s;
    }
    if (decl_isTagOf(s, SC_UNION)) {
      alert_msg(980);
    } else if (decl_isTagOf(s, SC_STRUCT)) {
      alert_msg(979);
    } else if (decl_isTagOf(s, SC_ENUM) && (s->sy_flags & SY_DEFINED) && s->sy_lev == gSymLevel) {
      alert_msg(1348, s->sy_name, s->sy_deffile ? s->sy_deffile : "", (int)s->sy_defline);
    } else {
      tag = declare_symbol(s, SC_ENUM, nullptr, nullptr);
      if (gParamDepth > 0) relevel_symbol(tag, gParamOuterLevel);
    }
  } else if (t != TOK_LBRACE) {
    alert_msg(322);
    unget_token(t);
    gDeclDepth--;
    return nullptr;
  }
  if (tag == nullptr) {
    /* An anonymous enumeration, or one whose name could not be taken. */
    tag = new_anonymous_symbol();
    tag->sy_sclass = SC_ENUM;
    tag->sy_flags = FAKE | SY_USED;
    tag->sy_tagnum = next_tag_number();
  }
  ParseType et;
  type_basicType(&et, TY_ENUM);
  et.ty_link = tag;
  int64_t value = -1;
  ParseSymbol *last = nullptr;
  uint32_t index = 0;
  for (;;) {
    int tok = next_token();
    if (tok == TOK_RBRACE) break;
    if (tok != TOK_IDENT) {
      alert_msg(321);
      if (tok == TOK_EOF) break;
      if (tok == TOK_COMMA) continue;
      while (tok != TOK_COMMA && tok != TOK_RBRACE && tok != TOK_EOF && tok != TOK_SEMI) tok = next_token();
      if (tok == TOK_RBRACE) break;
      if (tok != TOK_COMMA) {
        unget_token(tok);
        break;
      }
      continue;
    }
    ParseSymbol *s = gLexValue.lv_sym;
    if (accept(TOK_ASSIGN)) {
      ExprNode *e = expression_in_context(EC_CONSTANT);
      int64_t v;
      if (e != nullptr && is_integral(&e->ex_type) && is_constant_expression(e) && evaluate_constant(e, &v)) value = v;
      else {
        if (e != nullptr) alert_msg(991);
        value++;
      }
      free_tree(e);
    } else {
      value++;
    }
    ParseSymbol *c = declare_symbol(s, SC_ENUMCONST, &et, tag);
    if (c != nullptr) {
      c->sy_value = value;
      c->sy_pos = index++;
      c->sy_flags |= SY_DEFINED;
      c->sy_next = nullptr;
      if (last) last->sy_next = c;
      else tag->sy_next = c;
      last = c;
    }
    tok = next_token();
    if (tok == TOK_COMMA) continue;
    if (tok != TOK_RBRACE) {
      alert_msg(316);
      unget_token(tok);
    }
    break;
  }
  if (last) last->sy_next = tag;
  define_symbol(tag);
  emit_enum(tag, nullptr);
  gDeclDepth--;
  return tag;
}

/* ---- Declarators ---- */

enum { OPK_POINTER = 1, OPK_ARRAY, OPK_FUNCTION };

struct DeclOp {
  uint8_t do_kind;
  uint8_t do_fmark;
  uint64_t do_quals;
  ExprNode *do_dim;
  int64_t do_value;
  ParamList *do_params;
};

struct OpList {
  DeclOp *ol_ops;
  uint32_t ol_count;
  uint32_t ol_cap;
};

static void ops_add(OpList *l, const DeclOp &op) {
  if (l->ol_count == l->ol_cap) {
    uint32_t cap = l->ol_cap ? l->ol_cap * 2 : 8;
    DeclOp *n = (DeclOp *)mem_alloc(cap * (uint32_t)sizeof(DeclOp));
    if (l->ol_ops) memcpy(n, l->ol_ops, l->ol_count * sizeof(DeclOp));
    free(l->ol_ops);
    l->ol_ops = n;
    l->ol_cap = cap;
  }
  l->ol_ops[l->ol_count++] = op;
}

static void ops_free(OpList *l) {
  free(l->ol_ops);
  memset(l, 0, sizeof *l);
}

struct DeclState {
  Declarator *ds_out;
  int ds_context;
  int ds_defTaken;   /* a list for a definition has been read */
};

static void decl_parse(DeclState *st, OpList *out);

static ParamList *decl_params(DeclState *st, int nameJustBefore, uint8_t *fmark) {
  int forDef = st->ds_context == DC_EXTERN && nameJustBefore && !st->ds_defTaken && gParamDepth == 0 &&
               gDeclFunction == nullptr && st->ds_out->dr_sym != nullptr;
  int old = 0;
  int t = next_token();
  if (t == TOK_RPAREN) {
    *fmark = 0;
    if (forDef) {
      /* Empty parentheses of a definition: its (empty) parameter scope. */
      enter_level();
      gDeclParams = nullptr;
      st->ds_defTaken = 1;
      st->ds_out->dr_defScope = 1;
    }
    return nullptr;
  }
  unget_token(t);
  *fmark = 1;
  ParamList *pl = parameter_list(forDef, &old);
  if (forDef) {
    st->ds_defTaken = 1;
    st->ds_out->dr_defScope = 1;
    st->ds_out->dr_oldStyle = old;
  }
  return pl;
}

static void decl_parse(DeclState *st, OpList *out) {
  OpList ptrs = {nullptr, 0, 0}, suffixes = {nullptr, 0, 0}, inner = {nullptr, 0, 0};
  while (accept(TOK_STAR)) {
    DeclOp op;
    memset(&op, 0, sizeof op);
    op.do_kind = OPK_POINTER;
    for (;;) {
      int t = next_token();
      if (t == TOK_QUAL) {
        decl_qualifier(&op.do_quals, gLexValue.lv_qual);
        continue;
      }
      if (t == TOK_ATTRIBUTE) continue;
      unget_token(t);
      break;
    }
    if (op.do_quals & (gQualRole.qr_ram | gQualRole.qr_rom))
      op.do_quals = check_ram_rom(op.do_quals, peek_token() == TOK_STAR);
    ops_add(&ptrs, op);
  }
  int t = next_token();
  int nameJustBefore = 0;
  if (t == TOK_IDENT && st->ds_out->dr_sym == nullptr) {
    st->ds_out->dr_sym = decl_resolve(0, st->ds_context == DC_MEMBER);
    nameJustBefore = 1;
  } else if (t == TOK_LPAREN) {
    int u = next_token();
    unget_token(u);
    int group = u == TOK_STAR || u == TOK_LPAREN || u == TOK_LBRACKET || u == TOK_QUAL ||
                (u == TOK_IDENT && !lex_isTypedefName());
    if (group) {
      decl_parse(st, &inner);
      if (!accept(TOK_RPAREN)) alert_msg(194);
    } else {
      /* The parameter list of an abstract function declarator. */
      DeclOp op;
      memset(&op, 0, sizeof op);
      op.do_kind = OPK_FUNCTION;
      op.do_params = decl_params(st, 0, &op.do_fmark);
      ops_add(&suffixes, op);
    }
  } else {
    unget_token(t);
  }
  for (;;) {
    t = next_token();
    if (t == TOK_LBRACKET) {
      DeclOp op;
      memset(&op, 0, sizeof op);
      op.do_kind = OPK_ARRAY;
      if (accept(TOK_RBRACKET)) {
        if (suffixes.ol_count > 0) alert_msg(283);
      } else {
        op.do_dim = rvalue_expression(EC_DIMENSION, nullptr);
        int64_t v;
        if (op.do_dim != nullptr && evaluate_constant(op.do_dim, &v)) {
          if (v < 1) alert_msg(284);
          op.do_value = v < 1 ? 0 : v;
        }
        if (!accept(TOK_RBRACKET)) alert_msg(310);
      }
      ops_add(&suffixes, op);
      nameJustBefore = 0;
      continue;
    }
    if (t == TOK_LPAREN) {
      DeclOp op;
      memset(&op, 0, sizeof op);
      op.do_kind = OPK_FUNCTION;
      op.do_params = decl_params(st, nameJustBefore && suffixes.ol_count == 0, &op.do_fmark);
      ops_add(&suffixes, op);
      nameJustBefore = 0;
      continue;
    }
    unget_token(t);
    break;
  }
  for (uint32_t i = 0; i < ptrs.ol_count; i++) ops_add(out, ptrs.ol_ops[i]);
  for (uint32_t i = suffixes.ol_count; i-- > 0;) ops_add(out, suffixes.ol_ops[i]);
  for (uint32_t i = 0; i < inner.ol_count; i++) ops_add(out, inner.ol_ops[i]);
  ops_free(&ptrs);
  ops_free(&suffixes);
  ops_free(&inner);
}

void declarator(const ParseType *base, Declarator *dr, int context) {
  memset(dr, 0, sizeof *dr);
  gDeclDepth++;
  DeclState st = {dr, context, 0};
  OpList ops = {nullptr, 0, 0};
  decl_parse(&st, &ops);
  ParseType t;
  copy_type(base, &t);
  if (ops.ol_count > 64) alert_msg(286);
  for (uint32_t i = 0; i < ops.ol_count; i++) {
    DeclOp *op = &ops.ol_ops[i];
    switch (op->do_kind) {
    case OPK_POINTER:
      type_pointerTo(&t);
      if (op->do_quals != 0) {
        type_pushLink(&t);
        t.ty_qualif = op->do_quals;
      }
      break;
    case OPK_ARRAY:
      if (t.ty_modif == MFUNC) {
        alert_msg(280);
        free_tree(op->do_dim);
        break;
      }
      if (t.ty_modif != MNORM) type_pushLink(&t);
      t.ty_modif = MARRAY;
      t.ty_dimExpr = op->do_dim;
      t.ty_dim = op->do_value;
      break;
    case OPK_FUNCTION:
      if (t.ty_modif == MARRAY) {
        alert_msg(282);
        free_parameter_list(op->do_params);
        break;
      }
      if (t.ty_modif == MFUNC) {
        alert_msg(281);
        free_parameter_list(op->do_params);
        break;
      }
      t.ty_modif = MFUNC;
      t.ty_params = op->do_params;
      t.ty_fmark = op->do_fmark;
      break;
    }
  }
  ops_free(&ops);
  dr->dr_type = t;
  if (gParn.lexTypes) copy_type(&t, &dr->dr_lextype);
  gDeclDepth--;
}

/* ---- Parameter lists ---- */

struct TypeList {
  ParseType *tl_types;
  uint32_t tl_count;
  uint32_t tl_cap;
};

static void tl_add(TypeList *l, const ParseType *t) {
  if (l->tl_count == l->tl_cap) {
    uint32_t cap = l->tl_cap ? l->tl_cap * 2 : 16;
    ParseType *n = (ParseType *)mem_alloc(cap * (uint32_t)sizeof(ParseType));
    if (l->tl_types) memcpy(n, l->tl_types, l->tl_count * sizeof(ParseType));
    free(l->tl_types);
    l->tl_types = n;
    l->tl_cap = cap;
  }
  l->tl_types[l->tl_count++] = *t;
}

static int decl_inChain(const ParseSymbol *head, const char *name) {
  for (const ParseSymbol *p = head; p != nullptr; p = p->sy_next)
    if (strcmp(p->sy_name, name) == 0) return 1;
  return 0;
}

ParamList *parameter_list(int forDefinition, int *oldStyle) {
  *oldStyle = 0;
  gDeclDepth++;
  if (gParamDepth++ == 0) gParamOuterLevel = gSymLevel;
  enter_level();
  TypeList list = {nullptr, 0, 0};
  ParseSymbol *head = nullptr, *tail = nullptr;
  int proto = 0, old = 0;
  uint32_t position = 0;
  for (;;) {
    int t = next_token();
    if (t == TOK_ELLIPSIS) {
      if (old) {
        alert_msg(275);
      } else {
        ParseType e;
        type_basicType(&e, TY_ELLIPSIS);
        tl_add(&list, &e);
        proto = 1;
      }
      t = next_token();
      if (t != TOK_RPAREN) {
        alert_msg(194);
        unget_token(t);
      }
      break;
    }
    if (t == TOK_IDENT && !lex_isTypedefName()) {
      const char *name = gLexValue.lv_name;
      ParseSymbol *s = gLexValue.lv_sym;
      if (forDefinition && !proto) {
        old = 1;
        if (decl_inChain(head, name)) {
          alert_msg(278, name);
        } else {
          ParseType it;
          type_basicType(&it, TY_INT);
          ParseSymbol *p = declare_symbol(s, SC_PARAM, &it, nullptr);
          type_free(&it);
          if (p != nullptr) {
            p->sy_next = nullptr;
            if (tail) tail->sy_next = p;
            else head = p;
            tail = p;
          }
        }
      } else if (proto) {
        alert_msg(277);
      } else {
        alert_msg(276);
      }
    } else if (t == TOK_RPAREN && list.tl_count == 0 && head == nullptr) {
      break;
    } else {
      if (old) alert_msg(277);
      unget_token(t);
      if (!starts_declaration(t)) {
        alert_msg(276);
        while (t != TOK_COMMA && t != TOK_RPAREN && t != TOK_EOF && t != TOK_SEMI && t != TOK_LBRACE) {
          next_token();
          t = peek_token();
        }
      } else {
        DeclSpec ps;
        declaration_specifiers(&ps, forDefinition ? DC_PROTO_DEF : DC_PROTO, nullptr);
        if ((ps.ds_flags & DS_EXPLICIT) || ps.ds_class == SC_TYPEDEF) {
          if ((cmode_get() & (CMODE_VORN | CMODE_VORNE)) && (ps.ds_class == SC_STATIC || ps.ds_class == SC_AUTO))
            alert_msgOnce(1405, ps.ds_class == SC_STATIC ? "static" : "auto");
          else
            alert_msg(267);
          ps.ds_class = SC_PARAM;
        }
        Declarator pd;
        declarator(&ps.ds_type, &pd, DC_PROTO);
        if (is_function(&pd.dr_type)) type_pointerTo(&pd.dr_type);
        if (accept(TOK_ASSIGN)) {
          alert_msg(279);
          free_tree(expression_in_context(EC_ASSIGNMENT));
        }
        proto = 1;
        int plainVoid = type_basic(&pd.dr_type) == TY_VOID && !is_pointer(&pd.dr_type);
        if (pd.dr_sym != nullptr && !plainVoid) {
          if (forDefinition && decl_inChain(head, pd.dr_sym->sy_name)) {
            alert_msg(278, pd.dr_sym->sy_name);
          } else {
            ps.ds_context = DC_PROTO_DEF;
            ParseSymbol *p = forDefinition ? declare_declarator(&ps, &pd, nullptr, nullptr) : nullptr;
            if (!forDefinition) {
              /* Parameters of other declarators are not declared; their types must be complete all the same. */
              ps.ds_context = DC_PROTO;
              declare_declarator(&ps, &pd, nullptr, nullptr);
            }
            if (p != nullptr) {
              p->sy_flags |= SY_PARAMMARK | VARARG;
              p->sy_pos = ++position;
              p->sy_next = nullptr;
              if (tail) tail->sy_next = p;
              else head = p;
              tail = p;
            }
          }
        }
        ParseType entry;
        copy_type(&pd.dr_type, &entry);
        tl_add(&list, &entry);
        type_free(&pd.dr_type);
        type_free(&pd.dr_lextype);
        declspec_free(&ps);
      }
    }
    t = next_token();
    if (t == TOK_COMMA) continue;
    if (t == TOK_RPAREN) break;
    if (t == TOK_IDENT || t == TOK_LPAREN) {
      alert_msg(372);
      unget_token(t);
      continue;
    }
    alert_msg(194);
    unget_token(t);
    break;
  }
  ParamList *pl = nullptr;
  if (!old && list.tl_count > 0) {
    pl = param_list_new(list.tl_count);
    for (uint32_t i = 0; i < list.tl_count; i++) {
      ParseType *e = &list.tl_types[i];
      if (e->ty_modif == MARRAY) {
        free_tree(e->ty_dimExpr);
        e->ty_dimExpr = nullptr;
        e->ty_dim = 0;
        e->ty_modif = MNORM;
        type_pointerTo(e);
      }
      flatten(e);
      pl->pl_entry[i] = *e;
    }
  } else {
    for (uint32_t i = 0; i < list.tl_count; i++) type_free(&list.tl_types[i]);
  }
  free(list.tl_types);
  gParamDepth--;
  if (forDefinition) {
    gDeclParams = head;
  } else {
    leave_level();
  }
  *oldStyle = old;
  gDeclDepth--;
  return pl;
}

void close_parameter_scope(void) {
  gDeclFunction = nullptr;
  gDeclParams = nullptr;
  if (gSymLevel > 0) leave_level();
}

/* ---- Finishing a declarator ---- */

static int decl_bitMisused(const ParseType *t) {
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    if (t->ty_basic == TY_BIT && (t->ty_ref != 0 || t->ty_modif == MARRAY)) return 1;
    if ((t->ty_ref != 0 || t->ty_modif == MARRAY) && type_baseCode(t) == TY_BIT) return 1;
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr) return 0;
    t = &t->ty_link->sy_type;
  }
  return 0;
}

static void decl_modelWords(const ParseType *t) {
  static const struct {
    const char *name;
    size_t offset;
  } kWords[] = {
    {"reentrant", offsetof(QualRoles, qr_reentrant)}, {"interrupt", offsetof(QualRoles, qr_interrupt)},
    {"large", offsetof(QualRoles, qr_large)},         {"compact", offsetof(QualRoles, qr_compact)},
    {"small", offsetof(QualRoles, qr_small)},
  };
  const ParseType *l = type_level(t);
  if (is_function(t)) {
    /* With pointer levels the qualifiers are those of what the result points to. */
    if (l->ty_ref == 0 && (l->ty_qualif & 0x3)) alert_msg(290);
    return;
  }
  uint64_t q = l->ty_qualif | t->ty_qualif;
  for (const auto &w : kWords) {
    uint64_t m = *(const uint64_t *)((const char *)&gQualRole + w.offset);
    if (m != 0 && (q & m)) alert_msg(1275, w.name);
  }
  if (gQualRole.qr_using != 0 && (q & gQualRole.qr_using)) alert_msg(1277);
}

static void decl_markTagUsed(const ParseType *t) {
  for (int guard = 0; t != nullptr && guard < 64; guard++) {
    if (t->ty_tag) t->ty_tag->sy_flags |= SY_USED;
    if (t->ty_basic == TY_ENUM && t->ty_link) t->ty_link->sy_flags |= SY_USED;
    if (t->ty_basic != TY_LINK || t->ty_link == nullptr) return;
    t = &t->ty_link->sy_type;
  }
}

ParseSymbol *declare_declarator(DeclSpec *ds, Declarator *dr, ParseSymbol *owner, int64_t *runpos) {
  int context = ds->ds_context;
  ParseType *t = &dr->dr_type;
  int named = dr->dr_sym != nullptr && *dr->dr_sym->sy_name;
  if (!named && (context == DC_EXTERN || context == DC_AUTO || context == DC_PARAM)) {
    alert_msg(285);
    return nullptr;
  }
  if (decl_bitMisused(t)) alert_msg(287);
  int isFunc = is_function(t);
  if (!isFunc && !is_pointer(t) && !is_array(t) && type_basic(t) == TY_VOID && ds->ds_class != SC_TYPEDEF &&
      context != DC_PROTO && context != DC_PROTO_DEF)
    alert_msg(288);
  if (context == DC_MEMBER || context == DC_PROTO || context == DC_PROTO_DEF) {
    const ParseType *l = type_level(t);
    while (l->ty_modif == MARRAY && l->ty_ref == 0 && l->ty_basic == TY_LINK && l->ty_link) l = type_level(&l->ty_link->sy_type);
    if (l->ty_ref == 0 && l->ty_modif != MFUNC && (l->ty_basic == TY_STRUCT || l->ty_basic == TY_UNION) &&
        l->ty_tag != nullptr && !(l->ty_tag->sy_flags & SY_DEFINED))
      alert_msg(198, l->ty_tag->sy_name);
  }
  decl_modelWords(t);
  if (ds->ds_noBasic) alert_msg(isFunc ? 371 : 374);
  decl_markTagUsed(t);

  if (context == DC_PARAM) {
    /* An old-style parameter declaration gives a listed parameter its type. */
    ParseSymbol *p = gDeclParams;
    while (p != nullptr && strcmp(p->sy_name, dr->dr_sym->sy_name) != 0) p = p->sy_next;
    if (p == nullptr) {
      alert_msg(291, dr->dr_sym->sy_name);
      return nullptr;
    }
    if (isFunc) {
      alert_msg(292);
      return p;
    }
    if (type_basic(t) == TY_FLOAT) {
      alert_msg(352);
      t->ty_basic = TY_DOUBLE;
    }
    ParseType n;
    copy_type(t, &n);
    flatten(&n);
    type_free(&p->sy_type);
    p->sy_type = n;
    p->sy_register = (ds->ds_flags & DS_REGISTER) != 0;
    return p;
  }
  if (context == DC_PROTO) return nullptr;

  uint32_t sclass = ds->ds_class;
  if (isFunc && sclass == SC_AUTO) sclass = SC_EXTERN;
  if (context == DC_PROTO_DEF) sclass = SC_PARAM;
  if (context == DC_MEMBER) sclass = SUMEM;
  /* A later declaration of a static at its own level with `extern`, or of a
  ** static function without storage class, keeps the internal linkage. */
  uint32_t level = dr->dr_defScope ? gSymLevel - 1 : gSymLevel;
  if (sclass == SC_EXTERN && dr->dr_sym->sy_sclass == SC_STATIC && dr->dr_sym->sy_lev == level &&
      (isFunc || (ds->ds_flags & DS_EXPLICIT)))
    sclass = SC_STATIC;
  gDeclDepth++;
  /* A definition's parameter scope is already open: the function itself
  ** belongs to the level around it. */
  if (dr->dr_defScope) gSymLevel--;
  ParseSymbol *s = declare_symbol(dr->dr_sym, sclass, t, owner);
  if (dr->dr_defScope) gSymLevel++;
  gDeclDepth--;
  if (s == nullptr) return nullptr;
  if (ds->ds_flags & DS_REGISTER) s->sy_register = 1;
  if (gParn.lexTypes && s->sy_lextype == nullptr) {
    s->sy_lextype = (ParseType *)mem_alloc(sizeof(ParseType));
    copy_type(&dr->dr_lextype, s->sy_lextype);
  }
  if (ds->ds_attribs != nullptr) vec_addAll(s->sy_attribs, ds->ds_attribs);
  if (dr->dr_defScope) gDeclFunction = s;
  (void)runpos;
  return s;
}

/* ---- Block declarations ---- */

int starts_declaration(int tok) {
  switch (tok) {
  case TOK_TYPE:
  case TOK_SCLASS:
  case TOK_QUAL:
  case TOK_ATTRIBUTE:
  case TOK_SECTION:
  case TOK_SFR:
  case TOK_SFR16:
  case TOK_SBIT: return 1;
  case TOK_IDENT: return lex_isTypedefName();
  default: return 0;
  }
}

/* Releases what declaration_specifiers left in ds: its two types and its
** attribute list. */
void declspec_free(DeclSpec *ds) {
  type_free(&ds->ds_type);
  type_free(&ds->ds_lextype);
  vec_destroy(ds->ds_attribs);
  ds->ds_attribs = nullptr;
}

void declaration(int context) {
  gDeclDepth++;
  DeclSpec ds;
  declaration_specifiers(&ds, context, nullptr);
  if (context == DC_PARAM && ds.ds_class != SC_PARAM) alert_msg(257);
  if (accept(TOK_SEMI)) {
    declspec_free(&ds);
    gDeclDepth--;
    return;
  }
  for (;;) {
    Declarator dr;
    declarator(&ds.ds_type, &dr, context);
    uint8_t saved = ds.ds_class;
    if (context == DC_AUTO && ds.ds_class == SC_AUTO && gParn.assignInit && gParn.constAuto &&
        (type_level(&dr.dr_type)->ty_qualif & 0x1) && !is_pointer(&dr.dr_type))
      ds.ds_class = SC_STATIC;
    ParseSymbol *s = declare_declarator(&ds, &dr, nullptr, nullptr);
    ds.ds_class = saved;
    if (s != nullptr && context != DC_PARAM) {
      check_function_attributes(s);
      if (ds.ds_section != nullptr) set_symbol_section(s, (Section *)ds.ds_section);
      if (s->sy_sclass == SC_STATIC && gSymLevel > 0) s->sy_flags |= SY_SERIAL;
      /* An object of the block is defined by its declaration (its size is
      ** known); an automatic one without initialiser is still reported as a
      ** declaration when unused. */
      if (s->sy_sclass != SC_EXTERN && s->sy_sclass != SC_TYPEDEF && !is_function(&s->sy_type)) define_symbol(s);
      emit_variable(s, gEmitBody);
    }
    type_free(&dr.dr_type);
    type_free(&dr.dr_lextype);
    if (accept(TOK_ASSIGN)) {
      if (context == DC_PARAM || s == nullptr) {
        if (context == DC_PARAM) alert_msg(238);
        free_tree(expression_in_context(EC_ASSIGNMENT));
      } else {
        if (s->sy_sclass == SC_AUTO) s->sy_flags |= SY_INITIALISED;
        else define_symbol(s);
        initialize_symbol(s);
      }
    }
    int t = next_token();
    if (t == TOK_COMMA) continue;
    if (t != TOK_SEMI) {
      alert_msg(314);
      unget_token(t);
      skip_to();
    }
    break;
  }
  declspec_free(&ds);
  gDeclDepth--;
}

void declarations(int context) {
  while (starts_declaration(peek_token())) declaration(context);
}

int type_name(ParseType *t) {
  int tok = peek_token();
  if (!starts_declaration(tok)) {
    type_basicType(t, TY_INT);
    return 0;
  }
  DeclSpec ds;
  declaration_specifiers(&ds, DC_TYPENAME, nullptr);
  Declarator dr;
  declarator(&ds.ds_type, &dr, DC_TYPENAME);
  *t = dr.dr_type;
  type_free(&dr.dr_lextype);
  declspec_free(&ds);
  return 1;
}
