// The NYX18 "simple_byte" switch strategy: its costs, the exclusive-or
// chain of a byte selector, the default jump, 256 cases without a default,
// the byte of a wider selector, and labels inside a high-priority
// interrupt function.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cgen.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "codeswitch.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "treesswitch.h"
#include "types.h"
#include "vector.h"

namespace {

// Builds one-byte switch descriptors by hand, runs the simple-byte strategy's cost and emit
// functions on them, and compares the figures and the assembler text. Text reaches gOutText
// through writeLine, and emit() empties it first, so each result holds a single switch. The
// fixture points the global generator state at its own chip before a test and detaches it
// afterwards. Descriptors from desc() stay listed in made until TearDown hands them to switchFree.
std::string gOutText;
void writeLine(const char *text, uint32_t length) { gOutText.append(text, length); }

class Nyx18Switch : public ::testing::Test {
 protected:
  ChipArch arch{128, "NYX18"};
  ChipInfo chip{};
  std::vector<SwitchDesc *> made;
  void SetUp() override {
    cgtest::freshModules();
    types_init();
    cgen_outReset();
    cgen_expandReset();
    // The hook goes in after cgen_outReset, so that reset cannot undo it.
    gOut.write = writeLine;
    gOutText.clear();
    chip.c_arch = &arch;
    chip.c_chip.romtop = 0x7FFF;  // 32K of program memory
    gCg.chip = &chip;
    gTblReadCopy = gTblReadBigRom = 0;
  }
  void TearDown() override {
    for (SwitchDesc *d : made) switchFree(d);
    cgen_outReset();
    gCg.chip = nullptr;
    gLex.curFunc = nullptr;
  }
  /* A one-byte switch over the values, labels from 10 on, default 999. */
  SwitchDesc *desc(const std::vector<uint32_t> &values) {
    SwitchDesc *d = (SwitchDesc *)calloc(1, sizeof *d);
    d->sw_cases = vec_new();
    uint32_t label = 10;
    // Labels follow list order: values 3, 5, 9 get labels 10, 11, 12. The case lives in malloc
    // storage, so it must be released with free, not delete.
    for (uint32_t v : values) vec_add(d->sw_cases, new (malloc(sizeof(SwitchCase))) SwitchCase{v, label++, 1});
    d->sw_width = 1;
    d->sw_base = 1;
    d->sw_default = 999;
    made.push_back(d);
    return d;
  }
  std::string emit(SwitchDesc *d) {
    gOutText.clear();
    switchSimpleByteEmit(d);
    return gOutText;
  }
};

TEST_F(Nyx18Switch, CostsCountTheCasesTested) {
  struct {
    // Size is 3n+1 and time (3n+3)/2 rounded down: 10 cases give 31 and 16. 256 cases cost the
    // same as 255, because the last value needs no test.
    uint32_t cases, size, time;
  } rows[] = {{0, 1, 1}, {1, 4, 3}, {10, 31, 16}, {255, 766, 384}, {256, 766, 384}};
  for (auto &r : rows) {
    std::vector<uint32_t> v(r.cases);
    for (uint32_t i = 0; i < r.cases; i++) v[i] = i;
    SwitchDesc *d = desc(v);
    EXPECT_EQ(1, switchSimpleByteCost(d)) << r.cases;
    EXPECT_EQ(r.size, d->sw_instr) << r.cases;
    EXPECT_EQ(r.time, d->sw_cycles) << r.cases;
  }
  EXPECT_STREQ("simple_byte", nyx18_simpleByte.name);
  EXPECT_EQ(1u, nyx18_simpleByte.sizes);
}

TEST_F(Nyx18Switch, ExclusiveOrChain) {
  // Each literal also cancels the previous one. After 3^0 the register holds x^3, and 5^3 turns
  // that into x^5, which is zero exactly when the selector is 5.
  EXPECT_EQ("\txorlw\t3^0\t; case 3\n\tskipnz\n\tgoto\tl10\n"
            "\txorlw\t5^3\t; case 5\n\tskipnz\n\tgoto\tl11\n"
            "\txorlw\t9^5\t; case 9\n\tskipnz\n\tgoto\tl12\n"
            "\tgoto\tl999\n",
            emit(desc({3, 5, 9})));
  EXPECT_EQ(1, gTblReadCopy);
  EXPECT_EQ(0, gTblReadBigRom);
  EXPECT_EQ("\tgoto\tl999\n", emit(desc({})));
  chip.c_chip.romtop = 0xFFFF;  // 64K: more than 65535 bytes
  emit(desc({1}));
  EXPECT_EQ(1, gTblReadBigRom);
}

TEST_F(Nyx18Switch, AllByteValuesNeedNoDefault) {
  std::vector<uint32_t> v(256);
  for (uint32_t i = 0; i < 256; i++) v[i] = i;
  std::string out = emit(desc(v));
  size_t tests = 0;
  for (size_t at = out.find("xorlw"); at != std::string::npos; at = out.find("xorlw", at + 1)) tests++;
  EXPECT_EQ(255u, tests);
  // Value i has label 10+i, so 254 jumps to l264 and the one value left, 255, falls through to
  // l265.
  EXPECT_NE(std::string::npos, out.find("\txorlw\t254^253\t; case 254\n\tskipnz\n\tgoto\tl264\n\tgoto\tl265\n"));
  EXPECT_EQ(out.size() - 11, out.rfind("\tgoto\tl265\n"));  /* the last case's goto ends it */
  EXPECT_EQ(std::string::npos, out.find("l999"));
}

TEST_F(Nyx18Switch, HighPriorityLabelsCarryTheLevel) {
  gInt.intlevel = 4;  /* walking the high-priority level */
  EXPECT_EQ("\txorlw\t7^0\t; case 7\n\tskipnz\n\tgoto\ti2l10\n\tgoto\ti2l999\n", emit(desc({7})));
}

}  // namespace
