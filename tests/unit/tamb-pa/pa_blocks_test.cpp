// Sections, blocks and functions: the eligibility marks over a table of small
// sections, the graph of a split and of a tail call, relocation targets, and
// the InstSequence, Lookup and forwardCodeBlock failures.
#include <gtest/gtest.h>

#include "pa/Blocks.h"
#include "pa/PAException.h"
#include "pa/Settings.h"
#include "pa_model.h"
#include "pa_testutil.h"

using namespace pa;
using patest::Model;

namespace {

/* Words used below. */
enum : uint16_t {
  LDI1 = 0xE081, LDI2 = 0xE092, ADD = 0x0F89, EOR = 0x2411, RET = 0x9508, IJMP = 0x9409, JMP = 0x940C,
  // Branch offsets count words from the next instruction. BRNE_M3 at offset 6 goes to 6 + 2 - 6 =
  // 2, and BRNE_P3 at offset 0 goes to 2 + 6 = 8.
  RCALL0 = 0xD000, BRNE_SELF = 0xF7F9, BRNE_M3 = 0xF7E9, BRNE_P3 = 0xF419, PUSH = 0x920F, OUT_SPL = 0xBFCD
};

using patest::paError;

}  // namespace

// The expected text has one digit per instruction, not per word, with a bar between blocks. A 1
// marks an instruction that is kept out, and D stands for a whole block of a disabled function.
// LDI, JMP, RET gives "01|1", as the two words of JMP share one digit.
TEST(PaBlocks, EligibilityMarks) {
  struct Case {
    const char *name;
    std::vector<uint16_t> words;
    std::vector<patest::SymSpec> syms;
    // Each entry gives offset, type, symbol and addend, then a flag. Offset 0 with addend 4 on f
    // marks the instruction at offset 4.
    std::vector<patest::RelSpec> rels;
    // Turns on the step that marks the instructions lying between a branch without relocation and
    // its target. In the repeated sequence case it changes only the three words between branch and
    // return, from 000 to 111.
    bool spans;
    const char *marks;
  } cases[] = {
    {"RCALL ends its block and uses the stack pointer", {LDI1, RCALL0, LDI2, RET},
     {{"f", 1, 0, 8, true}, {"ext", 0, 0, 0, false}}, {{2, 3, "ext", 0, true}}, true, "01|01"},
    {"conditional branch to itself", {BRNE_SELF, RET}, {{"f", 1, 0, 4, true}}, {}, true, "0|1"},
    {"IJMP without relocation disables the function", {LDI1, IJMP}, {{"f", 1, 0, 4, true}}, {}, true, "D"},
    {"JMP without relocation disables the function", {LDI1, JMP, 0, RET}, {{"f", 1, 0, 8, true}}, {}, true, "D|D"},
    {"branch into a block's middle splits it", {LDI1, LDI2, LDI1, BRNE_M3, RET},
     {{"f", 1, 0, 10, true}}, {{6, 2, "f", 2, true}}, true, "0|000|1"},  /* a jump to its block's start stays clear */
    {"relocation-less branch into the middle: its span is left out", {LDI1, LDI2, LDI1, BRNE_M3, RET},
     {{"f", 1, 0, 10, true}}, {}, true, "0|110|1"},
    {"JMP to an unaccepted section is ignored", {LDI1, JMP, 0, RET},
     {{"f", 1, 0, 8, true}, {"far", 2, 0, 0, false}}, {{2, 18, "far", 0, true}}, true, "01|1"},
    {"labelled mid-block instruction", {LDI1, LDI2, ADD, RET},
     {{"f", 1, 0, 8, true}, {"lbl", 1, 2, 0, false}}, {}, true, "0101"},
    {"relocation target mid-block", {LDI1, LDI2, ADD, RET},
     {{"f", 1, 0, 8, true}}, {{0, 6, "f", 4, true}}, true, "0011"},
    {"an undecodable word disables the function", {LDI1, 0xFFFF, RET}, {{"f", 1, 0, 6, true}}, {}, true, "D"},
    {"an undecodable word ending a block", {LDI1, 0xFFFF}, {{"f", 1, 0, 4, true}}, {}, true, "D"},
    {"stack pointer users", {PUSH, LDI1, OUT_SPL, RET}, {{"f", 1, 0, 8, true}}, {}, true, "1011"},
    {"relocation-less BRNE over a repeated sequence",
     {BRNE_P3, LDI1, LDI2, ADD, RET, LDI1, LDI2, ADD, RET},
     {{"f", 1, 0, 10, true}, {"g", 1, 10, 8, true}}, {}, true, "1|111|1|0001"},
    {"the same without the span step", {BRNE_P3, LDI1, LDI2, ADD, RET, LDI1, LDI2, ADD, RET},
     {{"f", 1, 0, 10, true}, {"g", 1, 10, 8, true}}, {}, false, "1|000|1|0001"},
    {"a branch with a relocation spans nothing", {BRNE_P3, LDI1, LDI2, ADD, RET},
     {{"f", 1, 0, 10, true}}, {{0, 2, "f", 8, true}}, true, "1|000|1"},
  };
  for (const Case &c : cases) {
    Model m(c.words, c.syms, c.rels, 0x100, c.spans);
    EXPECT_EQ(m.marks(), c.marks) << c.name;
  }
}

// The BRNE at 0x106 goes back to 0x102, inside the first block. That block is cut into 0x100 with
// 2 bytes and 0x102 with 6, while the RET at 0x108 has a block of its own.
TEST(PaBlocks, SplitGraph) {
  Model m({LDI1, LDI2, LDI1, BRNE_M3, RET}, {{"f", 1, 0, 10, true}}, {}, 0x100);
  ASSERT_EQ(m.section->blocks.size(), 3u);
  BasicBlock *head = m.vmemmap.at(0x100), *loop = m.vmemmap.at(0x102), *tail = m.vmemmap.at(0x108);
  EXPECT_EQ(head->size(), 2u);
  EXPECT_EQ(loop->size(), 6u);
  // The address holds file, object, section and offset. The offset is relative to the section,
  // 0x102 - 0x100 = 2.
  EXPECT_EQ(loop->address, (Address{1, 0, 1, 2}));
  // Lookup accepts an address inside the function, not just its start.
  Function *f = m.functions.Lookup(0x104);
  EXPECT_EQ(f->name(), "f");
  ASSERT_EQ(f->nodes.size(), 5u);  /* entry, exit, two blocks, the split part */
  EXPECT_EQ(f->blocks.size(), 3u);
  ASSERT_EQ(head->successors.size(), 1u);
  EXPECT_EQ(head->successors[0]->to, loop);
  // The cut leaves no jump at the end of the first part, so control simply runs on into the
  // second.
  EXPECT_EQ(head->successors[0]->kind, EDGE_FALLTHROUGH);
  /* The branch now leaves from the split part and goes back to its start. */
  bool selfEdge = false;
  for (Edge *e : loop->successors) selfEdge |= e->to == loop && e->kind == 0;
  EXPECT_TRUE(selfEdge);
  ASSERT_EQ(tail->successors.size(), 1u);
  EXPECT_EQ(tail->successors[0]->to, f->exit.get());
}

// A jump from f to the start of g leaves f enabled and is drawn as an edge to the exit of f, not
// into a block of g.
TEST(PaBlocks, TailCall) {
  gPASettings.verbose = true;
  // The message is printed while the Model is being built, so the capture must start first. The
  // verbose flag is global and is set back for the tests that follow.
  testing::internal::CaptureStdout();
  Model m({LDI1, JMP, 0, RET}, {{"f", 1, 0, 6, true}, {"g", 1, 6, 2, true}}, {{2, 18, "g", 0, true}}, 0);
  std::string out = testing::internal::GetCapturedStdout();
  gPASettings.verbose = false;
  EXPECT_EQ(out, "Jump from function f to function g. Tailcall?\n");
  Function *f = m.functions.Lookup(0);
  EXPECT_FALSE(f->isDisabled());
  EXPECT_EQ(m.marks(), "01|1");
  // Entry and exit take the first two places in nodes, so index 2 is the first real block.
  ASSERT_EQ(f->nodes[2]->successors.size(), 1u);
  EXPECT_EQ(f->nodes[2]->successors[0]->to, f->exit.get());
}

TEST(PaBlocks, RelocationTargets) {
  SymbolRecord sym{};
  sym.value = 0x10;
  sym.sectionBase = 0x200;
  RelaRelocation rela;
  rela.symbol = &sym;
  rela.addend = 0xFFFFFFFE;
  Relocation rel;
  rel.symbol = &sym;
  // The addend is added modulo 2^32, so 0xFFFFFFFE acts as -2: 0x210 - 2 = 0x20E.
  EXPECT_EQ(rela.TargetVMA(), 0x20Eu);
  // The plain relocation has no addend and yields base + value.
  EXPECT_EQ(rel.TargetVMA(), 0x210u);
  Relocation orphan;
  std::string fn;
  EXPECT_EQ(paError([&] { orphan.TargetVMA(); }, &fn), "Cannot compute target VMA for reloc without symbol");
  EXPECT_EQ(fn, "TargetVMA");
}

TEST(PaBlocks, SequencesAndLookups) {
  Model m({LDI1, JMP, 0, RET}, {{"f", 1, 0, 8, true}, {"far", 2, 0, 0, false}}, {{2, 18, "far", 0, true}}, 0x100);
  // The count is in instructions: LDI with 2 bytes and JMP with 4 make 6 bytes.
  InstSequence s(0x100, 2, m.vmemmap);
  EXPECT_EQ(s.bytes(), 6u);
  EXPECT_EQ(s.address(), (Address{1, 0, 1, 0}));
  // The function covers 0x100 to 0x107, with blocks at 0x100 and 0x106. So 0x0FE lies before the
  // first block, 0x108 just after the last, and three instructions from 0x100 would run into the
  // second block.
  struct { uint32_t vma, count; const char *text; } errors[] = {
    {0x100, 0, "Empty sequence and/or VMemMap"},
    {0x0FE, 1, "VMA not found in VMemMap"},
    {0x108, 1, "VMA not found in VMemMap"},
    {0x104, 1, "VMA doesn't match an instruction address"},  /* inside the JMP */
    {0x100, 3, "Insn sequence isn't confined to the BasicBlock"},
  };
  for (auto &e : errors) {
    std::string fn;
    EXPECT_EQ(paError([&] { InstSequence(e.vma, e.count, m.vmemmap); }, &fn), e.text) << std::hex << e.vma;
    EXPECT_EQ(fn, "InstSequence");
  }
  EXPECT_EQ(paError([&] { InstSequence(0, 1, VMemMap()); }), "Empty sequence and/or VMemMap");
  std::string fn;
  EXPECT_EQ(paError([&] { m.functions.Lookup(0x1000); }, &fn), "No function found for VMA = 0x1000");
  EXPECT_EQ(fn, "Lookup");
  // 0x107 is the last byte of f and still belongs to it.
  EXPECT_EQ(m.functions.Lookup(0x107)->name(), "f");
}

/* The index answers as the map's own search does: dense blocks, blocks far
** apart (a wider stretch table), one block, around every start and past the
** last. */
TEST(PaBlocks, VmaIndexAgreesWithTheMap) {
  const std::vector<std::vector<uint32_t>> layouts = {
      {0x100, 0x102, 0x106, 0x140, 0x142, 0x1FE, 0x200},
      {0x10, 0x30, 0x50},                    /* starts on stretch boundaries */
      {0x0, 0x4, 0x10000000, 0x10000002, 0xFFFFFF00},
      {0x7FFE},
  };
  static const uint8_t nop[2] = {0, 0};
  for (const auto &starts : layouts) {
    // The map holds bare pointers, so this vector keeps the blocks alive while the index is
    // probed.
    std::vector<std::unique_ptr<BasicBlock>> owned;
    VMemMap map;
    for (uint32_t v : starts) {
      owned.push_back(std::make_unique<BasicBlock>(nop, 2, nullptr, Address{}, v));
      map[v] = owned.back().get();
    }
    VmaIndex index(map);
    std::vector<uint32_t> probes = {0, 0xFFFFFFFF};
    // The subtraction may wrap below zero, which is defined for unsigned values and adds probes
    // near the top of the address range.
    for (uint32_t v : starts)
      for (uint32_t d : {0u, 1u, 2u, 31u, 32u, 33u, 0x1000u}) probes.insert(probes.end(), {v - d, v + d});
    for (uint32_t v : probes) {
      auto it = map.upper_bound(v);
      // The expected block is the one with the greatest start not above the probe, or null before
      // the first start. Its length plays no part: 0x13F yields the 2-byte block at 0x106.
      BasicBlock *want = it == map.begin() ? nullptr : std::prev(it)->second;
      EXPECT_EQ(index.atOrBelow(v), want) << std::hex << "vma 0x" << v << " first start 0x" << starts[0];
    }
  }
  EXPECT_EQ(VmaIndex(VMemMap()).atOrBelow(0x100), nullptr);
}

// The symbol claims 100 bytes but the section holds 4. No block is made, the symbol's size is no
// longer tracked, and the message gives both ends.
TEST(PaBlocks, FunctionPastItsSection) {
  gPASettings.verbose = true;
  testing::internal::CaptureStdout();
  Model m({LDI1, RET}, {{"f", 1, 0, 100, true}}, {}, 0);
  std::string out = testing::internal::GetCapturedStdout();
  gPASettings.verbose = false;
  EXPECT_TRUE(m.section->blocks.empty());
  EXPECT_FALSE(m.symbol("f")->trackSize);
  EXPECT_EQ(out,
            "Block (and remaining section contents) @ Address(file: 1, obj: 0, sec: 1, off: 0)in func f ending at "
            "Address(file: 1, obj: 0, sec: 1, off: 100) ignored as it extends past section: "
            "Address(file: 1, obj: 0, sec: 1, off: 4)\n");
}

TEST(PaBlocks, InsnBitsGrowAndShrink) {
  InsnBits b;
  b.resize(10);
  b.set(3);
  b.resize(100);
  // Capacity is rounded up, here from 100 to 128 bits.
  EXPECT_EQ(b.capacity(), 128u);
  EXPECT_TRUE(b.test(3));
  EXPECT_FALSE(b.test(99));
  b.set(99);
  // Shrinking must clear the bits cut off. Otherwise bit 99 would show up again when the set grows
  // back to 100, while bit 3 has to survive both steps.
  b.resize(50);
  b.resize(100);
  EXPECT_FALSE(b.test(99));
  EXPECT_TRUE(b.test(3));
}

// The word at offset 2 does not decode. The failure is reported and disables the function instead
// of leaving the Model constructor as an exception.
TEST(PaBlocks, SkippedFunctionMessage) {
  gPASettings.verbose = true;
  testing::internal::CaptureStdout();
  Model m({LDI1, 0xFFFF, RET}, {{"f", 1, 0, 6, true}}, {}, 0);
  std::string out = testing::internal::GetCapturedStdout();
  gPASettings.verbose = false;
  EXPECT_EQ(out,
            "Skipping function: f - 'Could not decode bytes \"65535\" to an TAMB instruction' at insn address "
            "Address(file: 1, obj: 0, sec: 1, off: 2)\n");
  EXPECT_TRUE(m.functions.Lookup(0)->isDisabled());
}
