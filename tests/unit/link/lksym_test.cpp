// linkra's symbol table: the slot each name takes (its hash, linear probing
// past taken slots and wrapping at the end, as the outputs' slot order
// shows), entries of one name in different kinds, and the define rules for
// undefined and common symbols.
#include <gtest/gtest.h>

#include "lkio.h"
#include "lksym.h"

namespace {

uint32_t slotOf(const LinkSymbol *s) {
  for (uint32_t i = 0; i < LKSYM_SLOTS; i++)
    if (lksym.slots[i] == s) return i;
  return ~0u;
}

TEST(LkSym, SlotsAndKinds) {
  lkio_reset();
  lksym_reset();
  EXPECT_EQ(293u, lksym_hash("ab"));
  EXPECT_EQ(293u, lksym_hash("ca"));
  EXPECT_EQ(47628u, lksym_hash("zyzyyyyzA"));
  EXPECT_EQ(47628u, lksym_hash("xzzyyyyzA"));
  LinkSymbol *ab = sym_enter("ab", SY_GLOBAL);
  LinkSymbol *ca = sym_enter("ca", SY_GLOBAL);
  LinkSymbol *psect = sym_enter("ab", SY_ISPSECT | SY_GLOBAL);
  LinkSymbol *end = sym_enter("zyzyyyyzA", SY_GLOBAL);
  LinkSymbol *wrapped = sym_enter("xzzyyyyzA", SY_GLOBAL);
  LinkSymbol *next = sym_enter("ab", SY_ISGROUP | SY_GLOBAL);
  EXPECT_EQ(293u, slotOf(ab));
  EXPECT_EQ(294u, slotOf(ca));
  EXPECT_EQ(295u, slotOf(psect));
  EXPECT_EQ(47628u, slotOf(end));
  EXPECT_EQ(0u, slotOf(wrapped));
  EXPECT_EQ(296u, slotOf(next));
  EXPECT_EQ(ab, sym_lookup("ab", 0));
  EXPECT_EQ(psect, sym_lookup("ab", SY_ISPSECT));
  EXPECT_EQ(next, sym_lookup("ab", SY_ISGROUP));
  EXPECT_EQ(nullptr, sym_lookup("ba", 0));
  EXPECT_EQ(ab, sym_enter("ab", SY_GLOBAL));  // entering again finds it
  EXPECT_EQ(4u, lksym.undefined);             // four new plain symbols
}

TEST(LkSym, DefineRules) {
  lkio_reset();
  lksym_reset();
  LinkSymbol *text = psect_find("text");
  sym_enter("_u", SY_GLOBAL);
  EXPECT_EQ(1u, lksym.undefined);
  sym_define0("_u", text, 4, SY_GLOBAL);
  LinkSymbol *u = sym_lookup("_u", 0);
  EXPECT_EQ(0u, lksym.undefined);
  EXPECT_EQ((uint32_t)SY_PLAIN, u->sy_flags & SY_TYPE);
  EXPECT_EQ(4u, u->sy_value);
  // Common symbols keep the larger size; a definition then wins.
  sym_define0("_c", text, 2, SY_COMM | SY_GLOBAL);
  sym_define0("_c", text, 8, SY_COMM | SY_GLOBAL);
  sym_define0("_c", text, 3, SY_COMM | SY_GLOBAL);
  LinkSymbol *c = sym_lookup("_c", 0);
  EXPECT_EQ(8u, c->sy_value);
  sym_define0("_c", text, 6, SY_GLOBAL);
  EXPECT_EQ((uint32_t)SY_PLAIN, c->sy_flags & SY_TYPE);
  EXPECT_EQ(6u, c->sy_value);
}

}  // namespace
