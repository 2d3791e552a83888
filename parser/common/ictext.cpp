// The intermediate-code texts of names, qualifier letters and types, to a
// stream or a buffer.
#include "ictext.h"

#include <cinttypes>

#include "buffer.h"
#include "main.h"
#include "sym.h"
#include "type.h"

/* Letters of the basic codes, by code / 2 (used for TY_BIT .. TY_VOID). */
static const char kTypeLetters[TY_PAIRS] = {
#define TY_PAIR_LETTER(name, code, text, letter) letter,
    TYPE_BASIC_PAIRS(TY_PAIR_LETTER)
#undef TY_PAIR_LETTER
};

static inline void ictext_putc(IcText *o, int c) {
  if (o->it_fp) putc(c, o->it_fp);
  else buf_putc(o->it_buf, c);
}

static void ictext_puts(IcText *o, const char *s) {
  if (o->it_fp) fputs(s, o->it_fp);
  else buf_puts(o->it_buf, s);
}

/* A number after its letter: fmt is "F%u", "S%u" and the like. */
static void ictext_putNumbered(IcText *o, const char *fmt, unsigned n) __attribute__((format(printf, 2, 0)));
static void ictext_putNumbered(IcText *o, const char *fmt, unsigned n) {
  if (o->it_fp) fprintf(o->it_fp, fmt, n);
  else buf_printf(o->it_buf, fmt, n);
}

void ictext_putName(IcText *o, const ParseSymbol *s) {
  if (s == nullptr) return;
  if (s->sy_flags & SY_SERIAL) {
    ictext_putNumbered(o, "F%u", (unsigned)s->sy_serial);
    return;
  }
  if (gParn.shroud && !(s->sy_flags & SY_KEEPNAME) && !s->sy_intrinsic) {
    switch (s->sy_sclass) {
    case SC_PARAM:
    case LABEL:
    case SC_ENUMCONST:
    case SC_AUTO:
    case SC_STATIC: ictext_putNumbered(o, "_%u", (unsigned)s->sy_serial); return;
    default: break;
    }
  }
  ictext_putc(o, '_');
  ictext_puts(o, s->sy_name);
}

void ictext_putQuals(IcText *o, uint64_t mask) {
  if (mask == 0) return;
  uint64_t done = 0;
  for (int i = 0; i < QUAL_ROWS && gQualTab[i].qr_name; i++) {
    const QualRow *r = &gQualTab[i];
    if ((mask & r->qr_mask) && !(done & r->qr_mask) && !(r->qr_flags & QF_NOCODE)) {
      ictext_putc(o, r->qr_letter);
      done |= r->qr_mask;
    }
  }
}

/* depth bounds the links followed, so a type that leads back to itself ends. */
static void ictext_typeDepth(IcText *o, const ParseType *t, int expandLinks, int withDims, int depth) {
  if (t == nullptr || depth > 64) return;
  if (t->ty_modif == MFUNC) ictext_putc(o, '(');
  /* ty_ref is 2^n - 1 for n pointer levels. */
  for (uint16_t r = t->ty_ref; r != 0; r >>= 1) ictext_putc(o, '*');
  ictext_putQuals(o, t->ty_qualif);
  uint32_t c = t->ty_basic;
  switch (c) {
  case TY_BOOL: ictext_putc(o, 'a'); break;
  case TY_ENUM: ictext_putNumbered(o, "E%u", t->ty_link ? (unsigned)t->ty_link->sy_tagnum : 0u); break;
  case TY_STRUCT:
  case TY_UNION: ictext_putNumbered(o, "S%u", t->ty_tag ? (unsigned)t->ty_tag->sy_tagnum : 0u); break;
  case TY_ELLIPSIS: ictext_puts(o, "..."); break;
  case TY_LINK: {
    const ParseSymbol *l = t->ty_link;
    if (l == nullptr) break;
    const ParseType *lt = &l->sy_type;
    /* Array and prototyped function types are always named by their symbol. */
    if (!expandLinks || lt->ty_modif == MARRAY || (lt->ty_modif == MFUNC && lt->ty_params != nullptr))
      ictext_putName(o, l);
    else
      ictext_typeDepth(o, lt, expandLinks, withDims, depth + 1);
    break;
  }
  default:
    if (c >= TY_BIT && c <= TY_VOID) {
      if ((c & 1) && c != TY_BOOL) ictext_putc(o, 'u');
      ictext_putc(o, kTypeLetters[c / 2]);
    }
    break;
  }
  if (withDims && t->ty_modif == MARRAY) {
    if (o->it_fp) fprintf(o->it_fp, "[%ld]", (long)t->ty_dim);
    else buf_printf(o->it_buf, "[%ld]", (long)t->ty_dim);
  }
}

void ictext_putType(IcText *o, const ParseType *t, int expandLinks, int withDims) {
  ictext_typeDepth(o, t, expandLinks, withDims, 0);
}
