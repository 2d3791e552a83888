// The ELF target extensions: their slots, the OS ABI table and the choice
// of an extension from the names after the processor name of -p.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qldwarf.h"
#include "qlelfext.h"

namespace {

TEST(QuilElfExt, SelectionByFamilyName) {
  struct Case {
    std::vector<const char *> names;
    uint32_t osabi;
    const ElfExtension *ext;
    uint32_t flags;
  } cases[] = {
      {{"NYX18"}, 0x82, &elf_ext_nyx18, 5},  {{"NYX18X"}, 0x86, &elf_ext_nyx18, 5},
      {{"NYX18XV"}, 0x8E, &elf_ext_nyx18, 5}, {{"NYX12"}, 0x20, &elf_ext_nyx, 5},
      {{"NYX12E"}, 0x21, &elf_ext_nyx, 5},   {{"NYX14"}, 0x42, &elf_ext_nyx18, 5},
      {{"NYX14EX"}, 0x47, &elf_ext_nyx18, 5}, {{"NYX18V"}, 0, &elf_ext_default, 0},
      {{}, 0, &elf_ext_default, 0},          {{"nyx18"}, 0, &elf_ext_default, 0}, /* with case */
      {{"ZZ", "NYX12IE"}, 0x23, &elf_ext_nyx18, 5},                               /* the first name with a row */
      {{"Hurd"}, 4, &elf_ext_default, 0},
      {{"Linux"}, 3, &elf_ext_nyx18, 5}, /* the masks decide: 3 has the bit 0x02 */
  };
  for (const Case &c : cases) {
    elf_ext_reset();
    const ElfExtension *x = elf_ext_select(c.names.data(), (uint32_t)c.names.size());
    EXPECT_EQ(c.ext, x) << (c.names.empty() ? "(none)" : c.names.back());
    EXPECT_EQ(c.ext, elf_ext_state.current);
    EXPECT_EQ(c.osabi, elf_ext_state.osabi);
    Elf32_Ehdr h;
    memset(&h, 0, sizeof h);
    EXPECT_EQ(1, x->adjust_header(&h));
    EXPECT_EQ(c.flags, h.e_flags);
  }
}

TEST(QuilElfExt, SlotsAndTable) {
  for (const ElfExtension *x : elf_extensions) {
    EXPECT_EQ(1, x->reserved2());
    EXPECT_EQ(0x33u, x->section_flags(nullptr, 10, 0x33));
    EXPECT_EQ(0, x->symbol_other(nullptr, 0x12));
    EXPECT_EQ(dwarf_accessor_table(), x->accessors());
    EXPECT_EQ(0, x->reserved6());
    EXPECT_EQ(0u, x->sp_register_index());
    EXPECT_EQ((uint32_t)SHT_PROGBITS, x->debug_section_type);
  }
  EXPECT_TRUE(elf_ext_default.is_for_target(0xFF));
  EXPECT_FALSE(elf_ext_nyx18.is_for_target(0x20));
  EXPECT_FALSE(elf_ext_nyx.is_for_target(0x82));
  EXPECT_TRUE(elf_ext_nyx.is_for_target(0x61)); /* "ARM": its value has a 0x60 bit */
  elf_ext_reset();
  EXPECT_EQ(0, elf_ext_reserved()); /* no extension yet */
  EXPECT_EQ(0u, elf_ext_sp_register_index());

  EXPECT_EQ(0x20u, elf_osabi_table[0].value);
  EXPECT_EQ(0xFFu, elf_osabi_table[ELF_OSABI_COUNT - 1].value);
  for (int i = 0; i < ELF_OSABI_COUNT; i++)
    EXPECT_EQ(i < 9, std::string(elf_osabi_table[i].description).find("Corvane") == 0) << i;
}

}  // namespace
