// The two target machine descriptions: tables, type sizes, byte registers,
// qualifier letters and the location check (register bounds, stack
// locations turned absolute through a program symbol).
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "qlmachine.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "qltarget.h"
#include "qltype.h"

namespace {

// Checks the nyx and nyx18 machine descriptions against expected values, mostly in tables where
// one row is one case. A row names a machine or holds one expectation per machine, and a loop
// feeds it through a lookup function or through a function pointer in the description. Debug types
// are built from (kind, value) pairs, innermost element first, and handed over by their last
// element. The location check also needs process-wide program symbols and a small tree of scopes,
// so its test resets the models before it fills them.
typedef std::pair<uint32_t, uint64_t> El;

// Elements go in from the inside out: base type first, outermost modifier last. {TE_BASIC},
// {TE_QUAL}, {TE_POINTER} is therefore a pointer to a qualified base, not a qualified pointer. The
// value's meaning depends on the kind: qualifier bits, an array count, a pointer's own size or a
// record address.
DebugType *ty(std::initializer_list<El> elems) {
  DebugType *t = type_new();
  for (const El &e : elems) type_add(t, e.first, "", e.second);
  return t;
}

const uint64_t INT2 = TYPE_BASIC(TB_SIGNED, 2);

TEST(QuilTarget, Tables) {
  EXPECT_EQ(17u, quil_machine_nyx18.nregs);
  EXPECT_EQ(21u, quil_machine_nyx.nregs);
  EXPECT_EQ(19u, quil_machine_nyx.nbasicTypes);
  // Compares addresses, not contents: both machines must share one table, so a change to a basic
  // type reaches both.
  EXPECT_EQ(quil_machine_nyx.basicTypes, quil_machine_nyx18.basicTypes);
  // Indexes 17 and 18 are the last two of the 19 entries; inserting a type before them shifts both
  // and breaks the checks below.
  const QuilBasicType &b = quil_machine_nyx.basicTypes[17], &v = quil_machine_nyx.basicTypes[18];
  EXPECT_STREQ("b", b.bt_name);
  EXPECT_EQ(0u, b.bt_size);
  EXPECT_EQ((uint32_t)TB_BIT, b.bt_code);
  EXPECT_STREQ("v", v.bt_name);
  EXPECT_EQ(2u, v.bt_size);
  EXPECT_EQ(nullptr, quil_machine_nyx.procNames);
  EXPECT_EQ(nullptr, quil_machine_nyx18.procNames);
  EXPECT_EQ(1u, quil_machine_nyx.insnLength);
  EXPECT_EQ(1u, quil_machine_nyx.insnWidth);
  EXPECT_EQ(2u, quil_machine_nyx18.insnLength);
  EXPECT_EQ(2u, quil_machine_nyx18.insnWidth);
  EXPECT_STREQ("", quil_machine_nyx.locationText(nullptr, nullptr));

  // A null keyword marks a letter the machine must not know. Letters and bits have to be looked up
  // per machine: "const" is D with 0x400000 on nyx but C with 0x200000 on nyx18, and E gives
  // "eeprom" on both with different bits.
  struct Q {
    const QuilMachine *m;
    char letter;
    const char *keyword;
    uint64_t bits;
  } quals[] = {
      {&quil_machine_nyx, 'D', "const", 0x400000}, {&quil_machine_nyx18, 'D', nullptr, 0},
      {&quil_machine_nyx18, 'O', "overlay", 0x1000000}, {&quil_machine_nyx, 'O', nullptr, 0},
      {&quil_machine_nyx18, 'C', "const", 0x200000}, {&quil_machine_nyx, 'E', "eeprom", 0x200002},
      {&quil_machine_nyx18, 'E', "eeprom", 0x4000002}, {&quil_machine_nyx18, 'P', "rom", 0x400000},
      {&quil_machine_nyx, 'R', "reentrant", 0x40}, {&quil_machine_nyx, 'G', nullptr, 0},
  };
  for (const Q &q : quals) {
    const QuilQualifier *r = quil_qualifier(q.m, q.letter);
    if (q.keyword == nullptr) {
      EXPECT_EQ(nullptr, r) << q.letter;
      continue;
    }
    // Stops the test here, because the next two lines dereference r.
    ASSERT_NE(nullptr, r) << q.letter;
    EXPECT_STREQ(q.keyword, r->ql_keyword);
    EXPECT_EQ(q.bits, r->ql_bits);
  }
}

TEST(QuilTarget, ByteRegisters) {
  // The bytes are listed in index order, and an empty list means the register has no byte
  // registers at all. The same number can differ by machine: register 15 gives 7, 8, 9 on nyx18
  // but only 7, 8 on nyx.
  struct Case {
    const QuilMachine *m;
    uint32_t reg;
    std::initializer_list<int> bytes;
  } cases[] = {
      {&quil_machine_nyx18, 12, {1, 2}},       {&quil_machine_nyx18, 15, {7, 8, 9}}, {&quil_machine_nyx18, 16, {10, 11}},
      {&quil_machine_nyx18, 0, {}},            {&quil_machine_nyx18, 17, {}},        {&quil_machine_nyx, 15, {7, 8}},
      {&quil_machine_nyx, 16, {5, 6}},         {&quil_machine_nyx, 17, {9, 10}},     {&quil_machine_nyx, 18, {11, 12}},
      {&quil_machine_nyx, 19, {9, 10, 11}},    {&quil_machine_nyx, 20, {9, 10, 11, 12}},
      {&quil_machine_nyx, 21, {}},             {&quil_machine_nyx, 1000, {}},
  };
  for (const Case &c : cases) {
    uint32_t i = 0;
    for (int b : c.bytes) EXPECT_EQ(b, quil_reg_byte(c.m, c.reg, i++)) << c.reg;
    // After the loop i equals the number of bytes, so this asks for the first index past the end.
    // For register 12 on nyx18 indexes 0 and 1 give 1 and 2, and index 2 must give -1; for an
    // empty list it is index 0.
    EXPECT_EQ(-1, quil_reg_byte(c.m, c.reg, i)) << c.reg; /* nothing past the register's bytes */
  }
  EXPECT_EQ(-1, quil_reg_byte(nullptr, 0, 0));
}

TEST(QuilTarget, TypeSizes) {
  SdbSymbol *st = sdb_new_symbol(sc_struct, "S1", nullptr);
  // An odd size that no basic type here has, so the array of two must yield 2 * 7 = 14 from the
  // record itself.
  st->sdb_struct.st_size = 7;
  SdbSymbol *en = sdb_new_symbol(sc_enum, "E1", nullptr);
  en->sdb_enum.en_size = 1;
  uint64_t s = (uint64_t)(uintptr_t)st, e = (uint64_t)(uintptr_t)en;
  // On nyx the size of a pointer without its own size depends on the qualifier right below it:
  // 0x400000 or 0x4 gives 2, while 0x2 or none gives 1. On nyx18 it is 2 in each such row. Arrays
  // multiply what they contain, so three far pointers take 3 * 2 = 6. Functions, an array with no
  // base and the unknown kind 42 have size 0.
  struct Case {
    DebugType *t;
    uint64_t nyx, nyx18;
  } cases[] = {
      {ty({{TE_BASIC, INT2}, {TE_QUAL, 0x400000}, {TE_POINTER, 0}}), 2, 2}, /* pointer to const */
      {ty({{TE_BASIC, INT2}, {TE_QUAL, 0x4}, {TE_POINTER, 0}}), 2, 2},      /* pointer to far */
      {ty({{TE_BASIC, INT2}, {TE_QUAL, 0x2}, {TE_POINTER, 0}}), 1, 2},
      {ty({{TE_BASIC, INT2}, {TE_POINTER, 0}}), 1, 2},
      {ty({{TE_BASIC, INT2}, {TE_QUAL, 0x4}, {TE_POINTER, 0}, {TE_ARRAY, 3}}), 6, 6},
      {ty({{TE_BASIC, INT2}, {TE_POINTER, 0}, {TE_ARRAY, 3}}), 3, 6},
      {ty({{TE_BASIC, INT2}, {TE_POINTER, 3}}), 3, 3}, /* a pointer with a size of its own */
      {ty({{TE_BASIC, INT2}, {TE_ARRAY, 3}, {TE_ARRAY, 2}}), 12, 12},
      {ty({{TE_BASIC, INT2}, {TE_QUAL, 0x400000}, {TE_ARRAY, 3}}), 6, 6}, /* array of const int */
      {ty({{TE_BASIC, TYPE_BASIC(TB_UNSIGNED, 1)}, {TE_QUAL, 0x2}}), 1, 1},
      {ty({{TE_BASIC, INT2}, {TE_FUNC, 0}}), 0, 0},
      {ty({{TE_STRUCT, s}, {TE_ARRAY, 2}}), 14, 14},
      {ty({{TE_ENUM, e}}), 1, 1},
      {ty({{TE_ARRAY, 3}}), 0, 0},
      {ty({{TE_BASIC, INT2}, {42, 0}}), 0, 0},
  };
  int i = 0;
  for (const Case &c : cases) {
    // Sizing starts at the outermost element and works inwards; starting at the first element
    // would measure only the base type.
    EXPECT_EQ(c.nyx, quil_machine_nyx.typeSize(type_last(c.t))) << i;
    EXPECT_EQ(c.nyx18, quil_machine_nyx18.typeSize(type_last(c.t))) << i;
    i++;
  }
}

TEST(QuilTarget, LocationCheck) {
  // Symbols are added below without any handle, so they live in state shared by the whole process;
  // the resets keep other tests' symbols out of the lookups.
  quil_opt_reset();
  quil_model_reset();
  machine_reset();
  sdb_model_reset();
  QuilSymbol g = {};
  g.sy_name = "@g";
  g.sy_value = 0x123;
  g.sy_seg = 4;
  quil_add_symbol(g);
  // Only name and value change; sy_seg stays 4, which lets a single segment check below serve both
  // symbols.
  g.sy_name = "main@x";
  g.sy_value = 0x77;
  quil_add_symbol(g);

  SdbSymbol *mod = sdb_new_symbol(sc_module, "m.c", nullptr);
  SdbSymbol *plainFn = sdb_new_symbol(sc_extern, "_f", mod);
  plainFn->sdb_var.va_type = ty({{TE_BASIC, INT2}, {TE_FUNC, 0}});
  SdbSymbol *reFn = sdb_new_symbol(sc_extern, "_r", mod);
  // The qualifier is added after the function element and so applies to the function itself. 0x40
  // is the bit that the letter R, "reentrant", stands for.
  reFn->sdb_var.va_type = ty({{TE_BASIC, INT2}, {TE_FUNC, 0}, {TE_QUAL, 0x40}});
  SdbSymbol *fb = sdb_new_symbol(sc_func, nullptr, mod);
  fb->sdb_block.bl_func = plainFn;
  // A block nested in the function, used to show that the check climbs outwards until it finds the
  // enclosing function.
  SdbSymbol *inner = sdb_new_symbol(sc_block, nullptr, fb);
  SdbSymbol *rb = sdb_new_symbol(sc_func, nullptr, mod);
  rb->sdb_block.bl_func = reFn;
  SdbSymbol *autoVar = sdb_new_symbol(sc_auto, "x", fb);
  SdbSymbol *staticVar = sdb_new_symbol(sc_static, "s", fb);

  // Registers are accepted up to and including nregs: 21 on nyx, 17 on nyx18. A stack location
  // needs a scope inside a function, or it is refused. It turns absolute when its text names a
  // known program symbol, and otherwise stays as it is, still accepted. In a reentrant function
  // the automatic variable keeps its stack location although "@g" exists, while the static one is
  // moved to 0x123.
  struct Case {
    const QuilMachine *m;
    const SdbSymbol *var;
    uint32_t kind;
    uint64_t value;
    const char *text;
    const SdbSymbol *scope;
    int ok;
    uint32_t kindAfter;
    uint64_t valueAfter;
  } cases[] = {
      {&quil_machine_nyx, autoVar, LOC_ABS, 5, nullptr, nullptr, 1, LOC_ABS, 5},
      {&quil_machine_nyx, autoVar, LOC_REG, 21, nullptr, nullptr, 1, LOC_REG, 21}, /* past the table's 20 */
      {&quil_machine_nyx, autoVar, LOC_REG, 22, nullptr, nullptr, 0, LOC_REG, 22},
      {&quil_machine_nyx18, autoVar, LOC_REG, 17, nullptr, nullptr, 1, LOC_REG, 17},
      {&quil_machine_nyx18, autoVar, LOC_REG, 18, nullptr, nullptr, 0, LOC_REG, 18},
      {&quil_machine_nyx, autoVar, LOC_SYMBOL, 0, "x", fb, 0, LOC_SYMBOL, 0},
      {&quil_machine_nyx, autoVar, LOC_STACK, 2, "@g", nullptr, 0, LOC_STACK, 2},
      {&quil_machine_nyx, autoVar, LOC_STACK, 2, "@g", mod, 0, LOC_STACK, 2}, /* no function around it */
      {&quil_machine_nyx, autoVar, LOC_STACK, 2, "@g", inner, 1, LOC_ABS, 0x123},
      {&quil_machine_nyx18, autoVar, LOC_STACK, 2, "main@x", fb, 1, LOC_ABS, 0x77},
      {&quil_machine_nyx, autoVar, LOC_STACK, 2, "x", fb, 1, LOC_STACK, 2},
      {&quil_machine_nyx, autoVar, LOC_STACK, 2, "@h", fb, 1, LOC_STACK, 2},  /* no such symbol */
      {&quil_machine_nyx, autoVar, LOC_STACK, 2, "@g", rb, 1, LOC_STACK, 2},  /* reentrant: stays on the stack */
      {&quil_machine_nyx, staticVar, LOC_STACK, 2, "@g", rb, 1, LOC_ABS, 0x123},
  };
  int i = 0;
  for (const Case &c : cases) {
    SdbLocation l = {};
    l.lc_kind = c.kind;
    l.lc_value = c.value;
    l.lc_text = c.text;
    // The location is rewritten in place, so kind and value are compared after the call; refused
    // rows must come back unchanged.
    EXPECT_EQ(c.ok, c.m->checkLocation(c.var, &l, c.scope)) << i;
    EXPECT_EQ(c.kindAfter, l.lc_kind) << i;
    EXPECT_EQ(c.valueAfter, l.lc_value) << i;
    // Only a converted stack location takes its segment from the symbol. The row that was absolute
    // from the start is left out, as its segment was never set.
    if (c.kindAfter == LOC_ABS && c.kind == LOC_STACK) {
      EXPECT_EQ(4u, l.lc_seg) << i;
    }
    i++;
  }
  SdbLocation l = {};
  EXPECT_EQ(0, quil_machine_nyx.checkLocation(nullptr, &l, fb));
  EXPECT_EQ(0, quil_machine_nyx.checkLocation(autoVar, nullptr, fb));
}

}  // namespace
