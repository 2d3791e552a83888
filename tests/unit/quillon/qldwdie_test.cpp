// The type entries of a compile unit: the const/volatile chain, a qualifier
// that writes no entry, one entry per type and unit, void, the bit type's id.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "qlbytes.h"
#include "qldwabbrev.h"
#include "qldwarf.h"
#include "qldwdie.h"
#include "qldwinfo.h"
#include "qldwsmall.h"
#include "qltype.h"

namespace {

DwarfCompileUnitInfo *openUnit() {
  quil_bytes_reset();
  dwarf_settings_reset();
  dwarf_set_accessors(dwarf_accessor_table());
  dwarf_abbrev_reset();
  dwarf_info_reset();
  dwarf_small_reset();
  dwarf_die_reset();
  dwarf_abbrev_init();
  dwarf_info_init();
  return dwarf_info_start_compile_unit(3, 0, 4);
}

/* The tag of the entry at a unit offset (the unit starts at 0). */
uint32_t tagAt(uint64_t offset) {
  const uint8_t *p = dwarf_info.section.ds_start + offset;
  uint64_t code = dwarf_get_uleb128(&p);
  DwarfAbbrevEntry *e = dwarf_abbrev_locate_entry(dwarf_abbrev.section.ds_start,
                                                  dwarf_section_size(&dwarf_abbrev.section), code);
  uint32_t tag = e != nullptr ? e->tag : 0;
  free(e);
  return tag;
}
/* The 4-byte reference just after a one-byte code. */
uint64_t refAt(uint64_t offset) { return quil_get32(dwarf_info.section.ds_start + offset + 1); }

enum { TAG_BASE = 0x24, TAG_CONST = 0x26, TAG_VOLATILE = 0x35 };

const DebugTypeElem *qualifiedInt(uint64_t bits, const char *letters) {
  DebugType *t = type_new();
  type_add(t, TE_BASIC, "i", TYPE_BASIC(TB_SIGNED, 2));
  type_add(t, TE_QUAL, letters, bits);
  return type_last(t);
}

TEST(QuilDwarfDie, ConstVolatileChain) {
  DwarfCompileUnitInfo *u = openUnit();
  DwarfType *t = die_create_type_id(qualifiedInt(3, "CV"), nullptr, 1, u);
  ASSERT_NE(nullptr, t);
  EXPECT_STREQ("CVi", t->dt_id);
  uint64_t c = t->dt_offset;
  ASSERT_NE(0u, c);
  EXPECT_EQ((uint32_t)TAG_CONST, tagAt(c));
  uint64_t v = refAt(c);
  EXPECT_EQ((uint32_t)TAG_VOLATILE, tagAt(v));
  EXPECT_EQ((uint32_t)TAG_BASE, tagAt(refAt(v)));
}

TEST(QuilDwarfDie, OneEntryPerTypeAndPlainQualifiers) {
  DwarfCompileUnitInfo *u = openUnit();
  /* A bank qualifier writes no entry: the type is int, so a reference
     made below unit level waits for an id that is written. */
  DwarfType *b = die_create_type_id(qualifiedInt(0x10000, "X"), nullptr, 0, u);
  ASSERT_NE(nullptr, b);
  EXPECT_STREQ("i", b->dt_id);
  EXPECT_EQ(0u, b->dt_offset);
  DwarfType *i = die_create_type_id(qualifiedInt(0, ""), nullptr, 1, u);
  EXPECT_EQ(b, i);
  ASSERT_NE(0u, i->dt_offset);
  uint64_t used = dwarf_section_size(&dwarf_info.section);
  EXPECT_EQ(i, die_create_type_id(qualifiedInt(0x10000, "X"), nullptr, 1, u));
  EXPECT_EQ(used, dwarf_section_size(&dwarf_info.section)); /* written once */

  DebugType *v = type_new();
  type_add(v, TE_BASIC, "v", TYPE_BASIC(TB_VOID, 2));
  EXPECT_EQ(nullptr, die_create_type_id(type_last(v), nullptr, 1, u));
  EXPECT_EQ(used, dwarf_section_size(&dwarf_info.section));
}

TEST(QuilDwarfDie, BitTypeIdCarriesItsOffset) {
  DebugType *t = type_new();
  type_add(t, TE_BASIC, "b", TYPE_BASIC_WITH_BITOFF(TYPE_BASIC(TB_BIT, 0), 3));
  type_add(t, TE_QUAL, "V", 2);
  EXPECT_STREQ("Vb3", die_type_id(type_last(t)));
}

}  // namespace
