// lkreloc: relocation items, complex expressions and condition records (see lkreloc.h).
#include "lkreloc.h"

#include <cstring>

#include "alert.h"
#include "lkio.h"
#include "lkopt.h"
#include "lkout.h"
#include "lksym.h"
#include "objfmt.h"

// State shared along the way from a record to an alert: link_reloc sets text, itemName and itemSym
// and clears lastPsect and label for each item, eval_complex fills lastPsect and label, and
// apply_fixup reads the text, the item and lastPsect to patch the field and word its range alert.
LkRelocState lkreloc;

void lkreloc_reset(void) { memset(&lkreloc, 0, sizeof lkreloc); }

/* A record body of 509 bytes pushes at most 254 values (a push takes two
** bytes at least), so this depth is never passed. */
enum { LKRELOC_STACK = 512 };

// The place a fixup patches: bytes is how much text is read and written back, mask the bits of it
// that belong to the value, and ok is 0 when the size is not 1 to 4 bytes.
struct LkField {
  uint32_t bytes, mask;
  int ok;
};

// With both top bits of the type set, the low nibble is a width in bits, otherwise a count of
// bytes. So 0xCC gives mask 0xFFF in 2 bytes, and 0x12 gives mask 0xFFFF in 2 bytes. A low nibble
// of 0 gives no bytes and so ok 0.
static LkField fieldOf(uint32_t type) {
  LkField f = {0, 0, 1};
  if ((type & 0xC0) == 0xC0) {
    uint32_t width = type & 15;
    f.mask = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    f.bytes = (width + 7) / 8;
  } else {
    f.bytes = type & 15;
    // Four bytes or more take the full mask directly, because shifting a 32-bit value by 32 is
    // undefined.
    f.mask = f.bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * f.bytes)) - 1;
  }
  f.ok = f.bytes >= 1 && f.bytes <= 4;
  return f;
}

// The sign bit is the highest bit of the mask: under mask 0xFFF it is 0x800, so 0xFFE becomes
// 0xFFFFFFFE while 0x7FE stays as it is.
static uint32_t signExtend(uint32_t v, uint32_t mask) {
  if (mask == 0 || mask == 0xFFFFFFFFu) return v;
  v &= mask;
  if (v & ((mask >> 1) + 1)) v |= ~mask;
  return v;
}

/* In words: the named psect's link address plus the current module's part
** of it.  A psect appended to another (-Pa+b) lies at its own offset inside
** that one, as its text does. */
static uint32_t psectStart(LinkSymbol *p) {
  LinkSymbol *t = lksym_target(p);
  if (t == nullptr || t->sy_ps == nullptr) return 0;
  uint32_t start = t->sy_ps->ps_link + lksym_partStart(p);
  // Follows sy_psect from the named psect up to its target and adds the offset at each step; a
  // psect that is its own target adds nothing.
  for (LinkSymbol *q = p; q != t; q = q->sy_psect) start += q->sy_ps->ps_link;
  // The sum is in internal units until this division: 0x200 with a delta of 2 is word 0x100.
  return start / t->sy_ps->ps_delta;
}

/* The address of a field in words, as psect starts and symbol values are
** given: the text base counts internal units. */
static uint32_t fieldWords(uint32_t offset) {
  const LkText *t = lkreloc.text;
  if (t == nullptr) return offset;
  return (t->base + offset) / (t->delta ? t->delta : 1);
}

// A symbol without a placed psect has no delta to divide by, so its value is returned as it
// stands; a null symbol gives 0.
static uint32_t symbolValue(LinkSymbol *s) {
  LinkSymbol *p = s ? lksym_target(s->sy_psect) : nullptr;
  if (p == nullptr || p->sy_ps == nullptr) return s ? s->sy_value : 0;
  return s->sy_value / p->sy_ps->ps_delta;
}

static LinkSymbol *psectOfSymbol(LinkSymbol *s) {
  return s ? lksym_target(s->sy_psect) : nullptr;
}

// Asking for a selector also marks the psect with SY_SELUSED, so call this only where the selector
// is really used.
static uint32_t selectorOf(LinkSymbol *p) {
  if (p == nullptr || p->sy_ps == nullptr) return 0;
  p->sy_flags |= SY_SELUSED;
  return p->sy_ps->ps_selector;
}

/* The line record covering a fixup address, searched among the records of
** the current module and the text's psect. */
static const LkLine *lineFor(uint32_t words) {
  // The records need not be sorted: an exact address wins at once, otherwise the nearest one
  // below. That one counts only if some record lies above the address, so with records at 10 and
  // 20, address 15 gets the first and 25 gets null.
  const LkLine *best = nullptr;
  int above = 0;
  LinkSymbol *ps = lkout.psect;
  for (uint32_t i = 0; i < vec_size(lksym.lines); i++) {
    const LkLine *l = (const LkLine *)vec_elementAt(lksym.lines, i);
    if (l->module != lksym.cur || l->psect != ps) continue;
    if (l->addr == words) return l;
    if (l->addr < words && (best == nullptr || l->addr > best->addr)) best = l;
    if (l->addr > words) above = 1;
  }
  return above ? best : nullptr;
}

// Adds the addend to the value already in the field and writes the sum back in the same width. The
// range check comes after the write, so a value that does not fit is still stored, cut to the
// mask.
void apply_fixup(uint32_t offset, uint32_t type, uint32_t addend, uint32_t flags) {
  LkText *t = lkreloc.text;
  LkField f = fieldOf(type);
  if (!f.ok) {
    alert_msg(509, (unsigned)type);
    return;
  }
  if (t == nullptr || offset + f.bytes > t->len) {
    alert_msg(508, (int)offset, t ? (int)t->len : 0, (int)f.bytes);
    return;
  }
  uint8_t *p = t->data + offset;
  uint32_t raw = f.bytes == 1 ? p[0] : f.bytes == 2 ? get16(p) : f.bytes == 3 ? get24(p) : get32(p);
  uint32_t result = signExtend(raw & f.mask, f.mask) + addend;
  // A one-byte reference to a base page or bit segment symbol needs just the low byte; cutting
  // here keeps 0x2085 from raising a range alert and stores 0x85.
  if (f.bytes == 1 && (flags & (SY_BASEPAGE | SY_BITSEG))) result &= 0xFF;
  // Bits outside the mask belong to something else in the same bytes and are kept: raw 0xA000 with
  // a 12-bit result of 0x123 becomes 0xA123.
  uint32_t stored = (raw & ~f.mask) | (result & f.mask);
  if (f.bytes == 1) p[0] = (uint8_t)stored;
  else if (f.bytes == 2) put16(p, stored);
  else if (f.bytes == 3) put24(p, stored);
  else put32(p, stored);
  if (offset + f.bytes > t->patchedEnd) t->patchedEnd = offset + f.bytes;
  // The result fits when the bits above the mask are all 0 or all 1, so a byte takes -256 to 255,
  // covering signed and unsigned use.
  if (lkreloc.quiet || (result & ~f.mask) == 0 || (f.mask | result) == 0xFFFFFFFFu) return;
  // An item whose symbol or psect has already failed gets no range alert on top.
  if ((lkreloc.itemSym && (lkreloc.itemSym->sy_state & ST_FAILED)) ||
      (lkreloc.lastPsect && (lkreloc.lastPsect->sy_state & ST_FAILED)))
    return;
  // The address is in internal units, as the text base is; lineFor and the alert's second address
  // need it in words.
  uint32_t addr = offset + t->base, delta = t->delta ? t->delta : 1;
  const LkLine *line = lineFor(addr / delta);
  if (line != nullptr && line->file != nullptr) {
    lksym.fixFile = line->file;
    lksym.fixLine = line->line;
  }
  const char *lib = lkio.libName ? lkio.libName : "";
  const char *colon = lkio.libName ? ":" : "";
  const char *mod = lkio.modName ? lkio.modName : "";
  const char *plural = f.bytes == 1 ? "" : "s";
  if (lkreloc.itemName != nullptr)
    alert_msg(1356, (lkreloc.itemSym && (lkreloc.itemSym->sy_flags & SY_ISPSECT)) ? "psect" : "symbol", lkreloc.itemName,
              (unsigned long)result, (int)f.bytes, plural, (unsigned long)addr, delta, (unsigned long)(addr / delta), lib, colon,
              mod, (int)lkio.recCount, offset);
  else
    alert_msg(1357, (unsigned long)result, (int)f.bytes, plural, (unsigned long)addr, delta, (unsigned long)(addr / delta), lib,
              colon, mod, (int)lkio.recCount, offset);
  lksym.fixFile = nullptr;
}

// Codes a value as a byte in the low 8 bits and, above it, half the count by which to rotate that
// byte right. 0x3F00 has its lowest set bit at 8, so the byte is 0x3F, the count (32 - 8) / 2 = 12
// and the code 0xC3F.
static uint32_t rotatedImmediate(uint32_t v) {
  if (v < 256) return v;
  if (v & 1) return 0xFFFF;
  uint32_t n = (uint32_t)__builtin_ctz(v);
  if (v & ~(255u << n)) return 0xFFFF;
  uint32_t w = v >> n;
  if ((n & 1) == 0) return ((32 - n) >> 1) << 8 | w;
  // Rotations go in steps of two, so an odd shift gives one place back to the byte: 0x200 is 1
  // shifted by 9, coded as 2 shifted by 8, or 0xC02.
  w <<= 1;
  if (w > 255) return 0xFFFFFFFFu;
  return ((33 - n) >> 1) << 8 | w;
}

// Runs a postfix expression from the record on a stack of values, moving *pos along. Returns 1
// with *result set when op 0 finds exactly one value left; errors and the limit check of op 18
// return 0, so the caller patches nothing.
int eval_complex(uint32_t *pos, uint32_t offset, uint32_t *result, uint32_t type) {
  if (lkopt.reloc || lkopt.keepReloc) alert_msg(510);
  LkField f = fieldOf(type);
  uint32_t stack[LKRELOC_STACK];
  uint32_t sp = 0;
  int bad = 0;  /* after an error the expression is read to its end only */
  uint32_t base = lkreloc.text ? lkreloc.text->base : 0;
  uint32_t here = fieldWords(offset);
  for (;;) {
    if (*pos >= lkio.recLen) {
      alert_msg(507);
      return 0;
    }
    uint32_t op = lkio.rec[(*pos)++];
    uint32_t arity = 0;
    switch (op) {
    case 1: case 2: case 13: case 14: case 21: case 23: arity = 1; break;
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12:
    case 15: case 17: case 22: arity = 2; break;
    default: break;
    }
    // Too few operands do not stop the reading: names and constants are still stepped over, so
    // that *pos ends behind the expression and the next item can be found.
    if (!bad && sp < arity) {
      alert_msg(513);
      bad = 1;
    }
    const char *name = nullptr;
    // These operators carry a name in the record, which must be read even after an error to keep
    // *pos in step.
    if (op == 16 || op == 19 || op == 20 || op == 32 || op == 80 || op == 96 || op == 144 || op == 160) {
      name = lkio_name(pos);
      if (name == nullptr) return 0;
    }
    if (op == 3 && !lkio_need(*pos, 4)) return 0;
    uint32_t *top = sp ? &stack[sp - 1] : nullptr;
    uint32_t *below = sp > 1 ? &stack[sp - 2] : nullptr;
    switch (op) {
    case 0:
      if (bad) return 0;
      if (sp != 1) {
        alert_msg(513);
        return 0;
      }
      *result = stack[0];
      return 1;
    case 3:
      if (!bad) stack[sp++] = get32(lkio.rec + *pos);
      *pos += 4;
      continue;
    case 16:
    case 80: {
      LinkSymbol *p = sym_lookup(name, SY_ISPSECT);
      lkreloc.lastPsect = p;
      uint32_t v = psectStart(p);
      // Op 80 is op 16 made relative to the field being patched; 96 relates to 32 in the same way.
      if (op == 80) v -= here;
      if (!bad) stack[sp++] = v;
      continue;
    }
    case 32:
    case 96: {
      LinkSymbol *s = sym_lookup(name, 0);
      lkreloc.lastPsect = psectOfSymbol(s);
      uint32_t v = symbolValue(s);
      if (op == 96) v -= here;
      if (!bad) stack[sp++] = v;
      continue;
    }
    case 144:
      if (!bad) stack[sp++] = selectorOf(sym_lookup(name, SY_ISPSECT));
      continue;
    case 160:
      if (!bad) stack[sp++] = selectorOf(psectOfSymbol(sym_lookup(name, 0)));
      continue;
    case 19:
      lkreloc.label = name;
      continue;
    case 20: {
      LinkSymbol *s = sym_lookup(name, 0);
      // Pushes 1 when the symbol is known and not merely external, else 0, so that expressions can
      // test for a definition.
      if (!bad) stack[sp++] = s != nullptr && (s->sy_flags & SY_TYPE) != SY_EXTERN;
      continue;
    }
    case 18: {
      if (bad) return 0;
      if (sp != 2) {
        alert_msg(511);
        return 0;
      }
      // The limit is pushed last. Both are cut to the field's width and extended alike, which
      // keeps their unsigned order: 0x7FFF stays below 0x8000, extended to 0xFFFF8000.
      uint32_t limit = signExtend(stack[1], f.mask), value = signExtend(stack[0], f.mask);
      if (limit < value)
        alert_msg(478, lkreloc.label ? lkreloc.label : "", (unsigned long)(base + offset), (unsigned long)base, (int)offset,
                  (unsigned long)value, (unsigned long)limit);
      return 0;
    }
    default:
      break;
    }
    if (arity == 0) {
      // The length of an unknown operator's data cannot be told, so the rest of the record is
      // given up by moving *pos to its end.
      alert_msg(512, (unsigned)op);
      *pos = lkio.recLen;
      return 0;
    }
    if (bad) continue;
    // The top of the stack is the left operand: pushing 3, then 10, then op 5 gives 10 - 3 = 7.
    uint32_t a = *top, b = arity == 2 ? *below : 0;
    uint32_t r = 0;
    switch (op) {
    case 1: r = a & 0xFF; break;
    case 2: r = (a >> 8) & 0xFF; break;
    case 13: r = ~a; break;
    case 14: r = (uint32_t)-a; break;
    case 21: r = rotatedImmediate(a); break;
    case 23: r = a; break;
    case 4: r = b + a; break;
    case 5: r = a - b; break;
    case 6: r = b * a; break;
    case 7:
    case 17:
      if (b == 0) {
        alert_msg(513);
        r = 0;
      } else {
        r = op == 7 ? a / b : a % b;
      }
      break;
    // The count is taken modulo 32, since a shift by 32 or more is undefined; a count of 33 shifts
    // by 1.
    case 8: r = a << (b % 32); break;
    case 9: r = a >> (b % 32); break;
    case 10: r = a & b; break;
    case 11: r = a | b; break;
    case 12: r = a ^ b; break;
    case 15: r = (a >> (b & 0xFFFF)) & ~(1u << ((b >> 16) & 31)); break;
    case 22: r = (uint32_t)((int32_t)a >> (b % 32)); break;
    }
    if (arity == 2) {
      // The result replaces both operands, in the slot of the lower one.
      sp--;
      stack[sp - 1] = r;
    } else {
      *top = r;
    }
  }
}

/* The relocation kinds by the high nibble of the type byte.  Each row
** computes the addend of an item and the flags that decide the 8-bit cut;
** 0 means nothing is applied.  Keep in step with OBJ_RELOC_KINDS. */
struct LkItem {
  uint32_t offset, type;
  const char *name;       /* null for complex items */
  uint32_t exprPos;       /* start of a complex item's expression */
  LinkSymbol *sym;        /* the psect or symbol named */
};

typedef int (*LkKindFn)(LkItem *it, uint32_t *addend, uint32_t *flags);

// The addend of 0 leaves the bytes unchanged, but apply_fixup still checks the field's bounds and
// raises patchedEnd.
static int kAbs(LkItem *, uint32_t *addend, uint32_t *) {
  *addend = 0;
  return 1;
}
static int kPsect(LkItem *it, uint32_t *addend, uint32_t *flags) {
  it->sym = sym_lookup(it->name, SY_ISPSECT);
  *addend = psectStart(it->sym);
  if (it->sym) *flags = it->sym->sy_flags;
  return 1;
}
static int kName(LkItem *it, uint32_t *addend, uint32_t *flags) {
  it->sym = sym_lookup(it->name, 0);
  // A symbol without a psect adds 0 here, unlike in an expression, where symbolValue returns its
  // sy_value.
  LinkSymbol *p = psectOfSymbol(it->sym);
  *addend = p != nullptr ? symbolValue(it->sym) : 0;
  // The flags of symbol and psect are joined, so either one can ask for the 8-bit cut.
  if (it->sym) *flags = it->sym->sy_flags | (p ? p->sy_flags : 0);
  return 1;
}
static uint32_t here(const LkItem *it) { return fieldWords(it->offset); }
// The distance runs from the field's own first address, not from its end: a psect at word 0x120
// used at word 0x100 adds 0x20.
static int kRelPsect(LkItem *it, uint32_t *addend, uint32_t *flags) {
  kPsect(it, addend, flags);
  *addend -= here(it);
  return 1;
}
static int kRelName(LkItem *it, uint32_t *addend, uint32_t *flags) {
  kName(it, addend, flags);
  *addend -= here(it);
  return 1;
}
static int kComplex(LkItem *it, uint32_t *addend, uint32_t *) {
  uint32_t pos = it->exprPos;
  int ok = eval_complex(&pos, it->offset, addend, it->type);
  // The position is handed back even on failure, because link_reloc finds the next item from it.
  it->exprPos = pos;
  return ok;
}
static int kRelComplex(LkItem *it, uint32_t *addend, uint32_t *flags) {
  if (!kComplex(it, addend, flags)) return 0;
  *addend -= here(it);
  return 1;
}
static int kSegPsect(LkItem *it, uint32_t *addend, uint32_t *) {
  it->sym = sym_lookup(it->name, SY_ISPSECT);
  *addend = selectorOf(it->sym);
  return 1;
}
static int kSegName(LkItem *it, uint32_t *addend, uint32_t *) {
  it->sym = sym_lookup(it->name, 0);
  *addend = selectorOf(psectOfSymbol(it->sym));
  return 1;
}
static int kBad(LkItem *it, uint32_t *, uint32_t *) {
  alert_msg(514, (unsigned)it->type);
  return 0;
}

/* X(nibble, handler, complex, names a psect) */
#define LK_RELOC_KINDS(X)              \
  X(0x0, kAbs, 0, 0)                   \
  X(0x1, kPsect, 0, 1)                 \
  X(0x2, kName, 0, 0)                  \
  X(0x3, kComplex, 1, 0)               \
  X(0x4, kRelPsect, 0, 1)              \
  X(0x5, kRelPsect, 0, 1)              \
  X(0x6, kRelName, 0, 0)               \
  X(0x7, kRelComplex, 1, 0)            \
  X(0x8, kAbs, 0, 0)                   \
  X(0x9, kSegPsect, 0, 1)              \
  X(0xA, kSegName, 0, 0)               \
  X(0xB, kBad, 0, 0)                   \
  X(0xC, kAbs, 0, 0)                   \
  X(0xD, kPsect, 0, 1)                 \
  X(0xE, kName, 0, 0)                  \
  X(0xF, kComplex, 1, 0)

struct LkKindRow {
  LkKindFn fn;
  int complex, psect;
};

// Indexed by position with the high nibble of the type; the nibble column is not used by LK_X, so
// the rows must stay complete and in order from 0x0 to 0xF.
static const LkKindRow kKinds[16] = {
#define LK_X(nibble, fn, cx, ps) {fn, cx, ps},
  LK_RELOC_KINDS(LK_X)
#undef LK_X
};

/* Writes one item to the output RELOC record. */
static void keepItem(uint32_t offset, uint32_t type, const char *name) {
  uint32_t n = (uint32_t)strlen(name) + 1;
  uint8_t *p = out_begin(OBJ_RELOC, 3 + n);
  // The item layout is a 16-bit offset, the type byte and the name with its final zero, which is
  // the 3 + n asked for above. The offset is made relative to lkout.written.
  put16(p, offset - lkout.written);
  p[2] = (uint8_t)type;
  memcpy(p + 3, name, n);
  out_advance(3 + n);
}

// Walks the record item by item, each a 16-bit offset and a type byte followed by a name or an
// expression, and patches lkout.text. A record cut short ends the walk, with the items before it
// already applied.
void link_reloc(void) {
  lkreloc.text = &lkout.text;
  for (uint32_t pos = 0; pos < lkio.recLen;) {
    if (!lkio_need(pos, 3)) return;
    LkItem it = {};
    it.offset = get16(lkio.rec + pos);
    it.type = lkio.rec[pos + 2];
    pos += 3;
    const LkKindRow *row = &kKinds[it.type >> 4];
    lkreloc.lastPsect = nullptr;
    lkreloc.label = nullptr;
    if (row->complex) {
      it.exprPos = pos;
    } else {
      it.name = lkio_name(&pos);
      if (it.name == nullptr) return;
    }
    // Null for a complex item, which makes apply_fixup choose the alert without a name.
    lkreloc.itemName = it.name;
    uint32_t addend = 0, flags = 0;
    if (lkopt.reloc && !row->complex) {
      /* Relocatable output: the item stays, against a psect when its symbol is known. */
      uint32_t type = it.type;
      const char *name = it.name;
      uint32_t kind = type >> 4;
      if (kind == 0x2 || kind == 0xE) {
        LinkSymbol *s = sym_lookup(it.name, 0);
        LinkSymbol *p = psectOfSymbol(s);
        // A symbol that is still external keeps its name and an addend of 0, leaving its value to
        // a later link.
        if (s != nullptr && (s->sy_flags & SY_TYPE) != SY_EXTERN && p != nullptr) {
          int abs = (p->sy_flags & SY_ABS) != 0;
          // The size bits stay and the kind turns from symbol to psect: 0x22 becomes 0x12, or 0x02
          // when the psect is absolute and nothing is left to relocate.
          type = (type & 0x8F) | (abs ? 0x00 : (kind == 0xE ? 0xD0 : 0x10));
          if (kind == 0xE) type = abs ? (0xC0 | (it.type & 15)) : (0xD0 | (it.type & 15));
          /* The value less the module's part start, and the part start
          ** that every psect item gets: the value itself. */
          addend = s->sy_value;
          name = p->sy_name;
        }
      } else if (row->psect) {
        LinkSymbol *p = sym_lookup(it.name, SY_ISPSECT);
        // The kept item will name the whole psect, so this module's offset inside it has to go
        // into the text now.
        addend = lksym_partStart(p);
      }
      // Uses the type as read; the rewritten type has the same field size.
      apply_fixup(it.offset, it.type, addend, flags);
      // Kinds 0x0, 0x8 and 0xC have no base to add later, so no item is written for them.
      if ((type >> 4) != 0 && (type >> 4) != 0xC && (type >> 4) != 0x8) keepItem(it.offset, type, name);
      continue;
    }
    int ok = row->fn(&it, &addend, &flags);
    // Must come before the test of ok, or a failed expression would be read again as items.
    if (row->complex) pos = it.exprPos;
    if (!ok) continue;
    lkreloc.itemSym = it.sym;
    apply_fixup(it.offset, it.type, addend, flags);
    lkreloc.itemSym = nullptr;
    // Kinds 0x8 to 0xB, with the top bit set and the next one clear, follow keepSeg; the others
    // follow keepReloc.
    int seg = (it.type & 0x80) != 0 && (it.type & 0xC0) != 0xC0;
    if (row->complex || !((lkopt.keepReloc && !seg) || (lkopt.keepSeg && seg))) continue;
    LinkSymbol *p = row->psect ? lksym_target(it.sym) : psectOfSymbol(it.sym);
    // The text is already final, so the item names only the psect it depends on, with the kind
    // bits dropped: 0x22 is kept as 0x02 and 0x92 as 0x82. An absolute psect does not move and
    // needs no item.
    if (p != nullptr && !(p->sy_flags & SY_ABS)) keepItem(it.offset, it.type & 0x8F, p->sy_name);
  }
  lkreloc.itemName = nullptr;
}

// Sets lkio.skip when the record's expression yields 0; an expression that fails leaves it alone.
// There is no field to patch, so the text is set to null meanwhile, which makes the base and the
// field address 0, and type 4 asks for full 32-bit values.
void cond_record(void) {
  uint32_t pos = 0, value = 1;
  LkText *saved = lkreloc.text;
  lkreloc.text = nullptr;
  if (eval_complex(&pos, 0, &value, 4) && value == 0) lkio.skip = 1;
  lkreloc.text = saved;
}
