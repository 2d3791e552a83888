// Device queries, page and budget arithmetic, reservations and the
// library-mode path rewriting.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "astarget.h"
#include "astest.h"
#include "chipinfo.h"
#include "lists.h"
#include "vector.h"
#include "zelinstdir.h"

using astest::numbers;

// The answers depend on the gUtil fields at the time of the call, so the assignments between the
// checks are part of the test and their order matters.
TEST(AsUtil, QueriesOfTheSelectedDevice) {
  astest::start("NYX14ZQ01");
  EXPECT_EQ(dev_pageSelBits(), 2u);
  EXPECT_EQ(dev_fileAddrBits(), 7u);
  EXPECT_EQ(dev_pageMask(), 0x7FFu);
  EXPECT_EQ(dev_wordMask(), 16383u);
  EXPECT_EQ(dev_bankCount(), 4u);
  EXPECT_STREQ(dev_name(), "NYX14ZQ01");
  EXPECT_TRUE(dev_isNYX14() && dev_isMidrange());
  EXPECT_FALSE(dev_isEMidrange() || dev_isBaseline());
  EXPECT_TRUE(is_configmem(0x2007));
  EXPECT_TRUE(is_useridmem(0x2001));
  EXPECT_FALSE(is_useridmem(0x2007));
  EXPECT_EQ(dev_codeBudget(), 4096u);
  // The reservation comes out of the two-page budget: 2 * 2048 = 4096, less 512 gives 3584.
  gUtil.pylon = 1;
  EXPECT_EQ(dev_codeBudget(), 3584u);
  gUtil.pylon = 0;
  // 0x4000 words in pages of 2048 make 8 pages, hence 3 select bits instead of 2.
  gUtil.minRom = 0x4000;  // -R4000
  EXPECT_EQ(dev_pageSelBits(), 3u);
  // The debugger's 512 bytes take a page of 256 words whole; a page of 128
  // words is smaller than the reservation and stays whole.
  gUtil.pylon = 1;
  struct {
    uint32_t pagesize, budget;
  } pages[] = {{256, 0}, {128, 256}, {2048, 3584}};
  for (auto c : pages) {
    // This writes to the selected chip's own record, so the last row also puts back the page size
    // of 2048 that the device started with.
    gUtil.chip->c_chip.pagesize = c.pagesize;
    EXPECT_EQ(dev_codeBudget(), c.budget) << c.pagesize;
  }
  gUtil.pylon = 0;

  astest::start("NYX12ZQ01");
  EXPECT_EQ(dev_pageSelBits(), 0u);
  EXPECT_EQ(dev_fileAddrBits(), 5u);
  EXPECT_EQ(dev_wordMask(), 4095u);
  EXPECT_TRUE(dev_isBaseline());
  // Pages of 512 words: A = 1024, so the reservation leaves 512.
  gUtil.pylon = 1;
  EXPECT_EQ(dev_codeBudget(), 512u);
  EXPECT_TRUE(numbers().empty());
}

TEST(AsUtil, NoDeviceAnswersZeroAfterMessage814) {
  astest::start();
  EXPECT_FALSE(dev_isNYX14());
  EXPECT_EQ(dev_pageSelBits(), 0u);
  EXPECT_STREQ(dev_name(), "none");
  // The budget is the exception to the zero answers: without a device it is 2.
  EXPECT_EQ(dev_codeBudget(), 2u);
  EXPECT_EQ(numbers(), std::vector<int>({814, 814, 814, 814}));
}

TEST(AsUtil, LinearReservationsSplitIntoBanks) {
  astest::start("NYX16ZQ01");
  AsmSymbol *buf = sym_lookup("buf", 0);
  dabs_addLinear(1, 0x2040, 0x40, buf);
  ASSERT_EQ(vec_size(gUtil.dabs), 3u);
  // Offset 0x40 into linear memory, at 80 bytes a bank, is 0x60 in bank 0, where 16 bytes remain;
  // the other 48 start bank 1 at 0xA0. The name goes on a third entry of size 0 at the linear
  // address.
  struct Want {
    uint64_t address, size;
    const char *name;
  } want[] = {{0x60, 16, ""}, {0xA0, 48, ""}, {0x2040, 0, "buf"}};
  for (uint32_t i = 0; i < 3; i++) {
    DabsEntry *e = (DabsEntry *)vec_elementAt(gUtil.dabs, i);
    EXPECT_EQ(e->da_space, 1);
    EXPECT_EQ(e->da_address, want[i].address) << i;
    EXPECT_EQ(e->da_size, want[i].size) << i;
    EXPECT_STREQ(e->da_name, want[i].name) << i;
  }
  // SF_UNDEFINED is in the mask but not in the expected value, so it must be clear.
  EXPECT_EQ(buf->s_flags & (SF_UNDEFINED | SF_GLOBAL | ASM_DABS_FLAG), SF_GLOBAL | ASM_DABS_FLAG);
  EXPECT_EQ(buf->s_value.v_rtype, AV_CONST);
  EXPECT_EQ(buf->s_value.v_offs, 0x2040);

  astest::start("NYX14ZQ01");
  // A device that refuses the linear address gets 849 and no entry at all.
  dabs_addLinear(1, 0x2040, 0x40, nullptr);
  EXPECT_EQ(vec_size(gUtil.dabs), 0u);
  EXPECT_EQ(numbers(), std::vector<int>({849}));
}

TEST(AsUtil, LibraryPathsAreCutAtADirectoryBoundary) {
  astest::start();
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char tmpl[] = "/tmp/asutilXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string inst = std::string(tmpl) + "/v1";
  mkdir(inst.c_str(), 0700);
  mkdir((inst + "/v2.31").c_str(), 0700);
  ASSERT_EQ(zelinstdir_set((inst + "/v2.31").c_str()), 0);
  ASSERT_EQ(std::string(zelinstdir(ZELINSTDIR_ORVIK)), inst);

  EXPECT_EQ(std::string(util_libRelPath((inst + "/x.as").c_str())), inst + "/x.as");  // not in library mode
  util_setLibMode(1);
  // The directory "v10" merely begins with the text of "v1", so its path stays whole; a doubled
  // slash after the root is dropped with it.
  struct Case {
    std::string path, want;
  } cases[] = {
      {inst + "/x.as", "x.as"},
      {inst + "//sub/y.as", "sub/y.as"},
      {inst + "0/x.as", inst + "0/x.as"},
      {"rel/x.as", "rel/x.as"},
      {"/elsewhere/x.as", "/elsewhere/x.as"},
  };
  for (const Case &c : cases) EXPECT_EQ(std::string(util_libRelPath(c.path.c_str())), c.want) << c.path;
  // rmdir takes only empty directories, so the innermost goes first.
  rmdir((inst + "/v2.31").c_str());
  rmdir(inst.c_str());
  rmdir(tmpl);
}
