// The printable text of types and the signatures of functions.
#include "typetext.h"

#include <cstdio>
#include <cstring>

#include "main.h"
#include "sym.h"
#include "target.h"
#include "types.h"
#include "vector.h"
#include "zassert.h"

TypeTextState gTypeText;

void typetext_reset(void) {
  gTypeText.pos = 0;
  gTypeText.full = 0;
  gTypeText.buf[0] = '\0';
}

/* Appends the piece when it fits with its NUL; true when it went in. */
static int tt_fits(const char *piece) {
  size_t n = strlen(piece);
  return !gTypeText.full && gTypeText.pos + n + 1 <= TYPETEXT_SIZE;
}
// Once a piece fails, full keeps even shorter ones out, so the text stays an unbroken beginning.
// At position 1020 a piece of 3 characters still fits, since 1020 + 3 + 1 = 1024; one of 4 does
// not.
static int tt_put(const char *piece) {
  if (!tt_fits(piece)) {
    gTypeText.full = 1;
    return 0;
  }
  size_t n = strlen(piece);
  // Copies the NUL too and leaves pos on it, so the next piece overwrites it and the buffer is a
  // complete string in between.
  memcpy(gTypeText.buf + gTypeText.pos, piece, n + 1);
  gTypeText.pos += (uint32_t)n;
  return 1;
}

// Compares the whole set with one row or case, so a combination that matches none is printed as an
// octal number. The mask takes out the bits that have words in the switch. The search starts at
// row 1.
static const char *tt_qualName(uint64_t q, char *scratch, size_t size) {
  for (uint32_t i = 1; types_qualRow(i) != nullptr; i++)
    if (types_qualRow(i)->bits == q) return types_qualRow(i)->keyword;
  switch (q) {
  case 0x200000: return "const";
  case 0x2: return "volatile";
  case 0x4: return "far";
  case 0x8: return "near";
  case 0x10: return "interrupt";
  default: break;
  }
  snprintf(scratch, size, "Q_0%llo", (unsigned long long)(q & ~(uint64_t)0x20001E));
  return scratch;
}

static const char *tt_intWord(char letter, const char *code) {
  switch (letter) {
  case 'c': return "char ";
  case 'i': return "int ";
  case 'l': return "long ";
  case 'o': return "long long ";
  case 's': return "short ";
  default: return code;
  }
}

static void tt_basic(Type *t) {
  const char *code = t->t_name ? t->t_name : "";
  switch (t->t_arith) {
  case 0: tt_put("void "); break;
  case 1: tt_put(tt_intWord(code[0], code)); break;
  case 2:
    // The size letter of "uc" comes second, so code[1] is passed on and gives "unsigned char ";
    // the test of code[0] avoids reading past an empty name.
    if (tt_put("unsigned ")) tt_put(tt_intWord(code[0] ? code[1] : '\0', code));
    break;
  case 3:
    if (strcmp(code, "f") == 0) tt_put("float ");
    break;
  case 4:
    tt_put(gTypes.tBit != nullptr && strcmp(code, gTypes.tBit->t_name) == 0 ? "bit " : "_Bool ");
    break;
  default: tt_put(code); break;
  }
}

/* Walks from the outermost record inward; arrays, basic types, structures
** and enumerations end the walk. */
const char *typeQualText(Type *t) {
  for (;;) {
    if (gTypeText.full) break;
    if (t == nullptr) {
      tt_put("(NOTYPE)");
      break;
    }
    switch (t->t_item) {
    case T_PTR:
      tt_put("PTR ");
      t = t->t_base;
      continue;
    case T_FTN:
      tt_put("FTN(");
      // Parameters go into the same buffer by recursion, each followed by a comma, the last one
      // too. The return type comes after the bracket, as in "FTN(int ,)void ".
      for (uint32_t i = 0; i < vec_size(t->t_members); i++) {
        typeQualText((Type *)vec_elementAt(t->t_members, i));
        tt_put(",");
      }
      if (t->t_attr & TA_VARARG) tt_put("...");
      tt_put(")");
      t = t->t_base;
      continue;
    case T_ARRAY: {
      typeQualText(t->t_base);
      char dim[24];
      snprintf(dim, sizeof dim, "[%u]", (unsigned)t->t_dim);
      tt_put(dim);
      break;
    }
    case T_QUAL: {
      if (t->t_quals != Q_MINKVG) {
        char scratch[40];
        tt_put(tt_qualName(t->t_quals, scratch, sizeof scratch));
      }
      tt_put(" ");
      t = t->t_base;
      continue;
    }
    case T_BASIC: tt_basic(t); break;
    case T_STRUCT: {
      if (!tt_put("struct ")) break;
      Symbol *tag = t->t_tag;
      if (tag == nullptr || tag->s_realname == nullptr) break;
      /* The first of its names that fits in the space left. */
      const char *forms[3] = {tag->s_realname, tag->s_lexname, t->t_name};
      // tt_fits tests without setting full, so a name that is too long can give way to a shorter
      // one.
      for (const char *f : forms)
        if (f != nullptr && tt_fits(f)) {
          tt_put(f);
          break;
        }
      break;
    }
    case T_ENUM:
      if (tt_put("enum ")) tt_put(t->t_name ? t->t_name : "");
      break;
    default:
      t = t->t_base;
      continue;
    }
    break;
  }
  return gTypeText.buf;
}

uint32_t symSignature(Symbol *fn) {
  Type *ft = typeUnqual(fn->s_type);
  ZASSERT(ft != nullptr && ft->t_item == T_FTN);
  uint32_t size = typeSize(fn->s_type);
  // Sizes of 8 and more share the value 7, so the size stays in the low three bits. The table
  // entries are multiples of 8 above them, and kMarked is kPlain plus 32.
  if (size >= 8) size = 7;
  uint32_t arith = typeArith(fn->s_type);
  uint32_t number = ft->t_dim & 0xFF;
  static const uint32_t kPlain[] = {24, 0, 8, 16}, kMarked[] = {56, 32, 40, 48};
  int marked = ((ft->t_attr & TA_FMARK) || (fn->s_flags & 0x40)) && number != 0;
  uint32_t cls = arith <= 3 && arith != 0 ? arith : 0;
  uint32_t sig = size + (marked ? kMarked[cls] : kPlain[cls]);
  if (gCg.mode & target.modeAutostatic) sig += (ft->t_attr & TA_VARARG) ? 0x240 : 0x40;
  uint64_t quals = typeQuals(fn->s_type);
  if (quals & Q_NEAR) sig += 0x80;
  if (quals & Q_FAR) sig += 0x100;
  if (quals & ~(uint64_t)0x7FFF) sig += 0x400;
  // The parts added before this stay below bit 12. After the mask only the low 4 bits of the
  // number remain: 0x12 adds 0x2000.
  sig += number << 12;
  return sig & 0xFFFF;
}
