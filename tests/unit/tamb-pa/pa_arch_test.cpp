// The TAMB decoder and target rules: the table's search order over every
// first word, operands and branch targets, the option values and their call
// templates, instruction lengths and the skip-block states.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pa/Arch.h"
#include "pa/Blocks.h"
#include "pa/PAException.h"

using namespace pa;

namespace {

// Decode gets a pointer to two words, because a 32-bit instruction takes its second half from the
// word after the first.
TAMBInstruction dec(uint16_t w, uint16_t w2 = 0) {
  uint16_t words[2] = {w, w2};
  return Decode(words);
}

// Returns the message of a failed decode, or an empty string if the word decodes. It also checks
// that the exception names Decode as its origin.
std::string decodeError(uint16_t w) {
  try {
    dec(w);
  } catch (const PAException &e) {
    EXPECT_EQ(e.function(), "Decode");
    return e.what();
  }
  return "";
}

}  // namespace

TEST(TambDecode, EveryFirstWord) {
  std::set<uint32_t> chosen;
  int failures = 0;
  for (uint32_t w = 0; w < 0x10000; w++) {
    try {
      chosen.insert(dec(static_cast<uint16_t>(w), 0x1234).row);
    } catch (const PAException &) {
      failures++;
    }
  }
  EXPECT_EQ(failures, 1554);
  // These five rows are never the match for a first word. With the 130 chosen ones they make up
  // all 135 rows, so a reordering that lets one row hide another changes these numbers.
  for (uint32_t row : {15u, 20u, 125u, 130u, 131u}) EXPECT_EQ(chosen.count(row), 0u) << row;
  EXPECT_EQ(chosen.size(), 130u);
  EXPECT_EQ(tambDecoderRows, 135u);
}

TEST(TambDecode, Rows) {
  EXPECT_TRUE(dec(0x0000).isNop());
  EXPECT_STREQ(dec(0x0000).syntax, "NOP");
  EXPECT_STREQ(dec(0xF000).syntax, "BRCS k");
  EXPECT_EQ(dec(0xF000).row, 8u);
  EXPECT_STREQ(dec(0xF400).syntax, "BRCC k");
  TAMBInstruction call = dec(0x940E, 0xBEEF);
  EXPECT_STREQ(call.syntax, "CALL k");
  // The first word forms the high half of the code: 0x940E and 0xBEEF give 0x940EBEEF.
  EXPECT_EQ(call.code, 0x940EBEEFu);
  EXPECT_EQ(call.width, 32u);
  // The message prints the word in decimal, 65535 for 0xFFFF.
  EXPECT_EQ(decodeError(0xFFFF), "Could not decode bytes \"65535\" to an TAMB instruction");
  /* Operands gather the masked bits from bit 0 up. */
  EXPECT_EQ(dec(0xB7CE).operand(1), 0x3Eu);  /* IN r28,0x3E */
  EXPECT_EQ(dec(0xE081).operand(1), 0x01u);  /* LDI r24,1: K */
  // The operand is the raw bit field, 8, and not the register number 24 that the instruction text
  // shows.
  EXPECT_EQ(dec(0xE081).operand(2), 0x08u);
}

TEST(TambDecode, UsedRegs) {
  // The expected mask has bit 13 set for the words that touch the stack pointer, either through
  // its I/O registers or by push, pop or call, and is zero for the others.
  struct { uint16_t w; uint32_t regs; } cases[] = {
    {0xBFCD, 0x2000},  /* OUT 0x3D,r28 */
    {0xB7CE, 0x2000},  /* IN r28,0x3E */
    {0xBE0F, 0},       /* OUT 0x3F,r0: the status register */
    {0x920F, 0x2000},  /* PUSH r0 */
    {0x900F, 0x2000},  /* POP r0 */
    {0xD000, 0x2000},  /* RCALL */
    {0x0C00, 0},       /* ADD */
  };
  for (auto &c : cases) EXPECT_EQ(dec(c.w).usedRegs(), c.regs) << std::hex << c.w;
}

TEST(TambDecode, BranchTargets) {
  std::vector<const Relocation *> none;
  // The offset field is all ones, -1 word, and counts from the next instruction: 0x100 + 2 - 2 =
  // 0x100.
  EXPECT_EQ(dec(0xCFFF).GetTargetVMA(0x100, none), 0x100u);  /* RJMP .-2 */
  // 0x10 + 2 + 63 * 2 = 0x90, the farthest forward reach of the 7-bit field.
  EXPECT_EQ(dec(0xF401 | 63 << 3).GetTargetVMA(0x10, none), 0x90u);  /* BRNE +63 */
  // 0x40 in the 7-bit field is read as signed, -64 words or -128 bytes.
  EXPECT_EQ(dec(0xF401 | 0x40 << 3).GetTargetVMA(0x100, none), 0x100u + 2 - 128);  /* BRNE -64 */
  EXPECT_EQ(dec(0x940C).GetTargetVMA(0x10, none), unknownVMA);  /* JMP, no relocation */
  EXPECT_EQ(dec(0x9409).GetTargetVMA(0x10, none), unknownVMA);  /* IJMP */

  SymbolRecord sym{};
  sym.value = 0x10;
  sym.sectionBase = 0x200;
  sym.inAccepted = true;
  RelaRelocation r;
  r.symbol = &sym;
  r.addend = 4;
  std::vector<const Relocation *> one{&r}, two{&r, &r};
  // With one relocation the target is section base + value + addend, 0x200 + 0x10 + 4 = 0x214. The
  // RJMP below follows the same rule and ignores its own offset field, which would give 2.
  EXPECT_EQ(dec(0x940C).GetTargetVMA(0, one), 0x214u);
  EXPECT_EQ(dec(0xC000).GetTargetVMA(0, one), 0x214u);
  // A symbol outside the accepted sections makes the target unknown, which is a result and not an
  // error.
  sym.inAccepted = false;
  EXPECT_EQ(dec(0x940C).GetTargetVMA(0, one), unknownVMA);

  // Calls, returns and skips have no target to compute, and two relocations on one jump leave it
  // ambiguous. All of these throw.
  struct { uint16_t w; const std::vector<const Relocation *> *relocs; const char *text; } errors[] = {
    {0x1000, &none, "TAMB Instruction (CPSE Rd,Rr): Unknown branch type"},
    {0x940E, &none, "Unhandled branch: cannot compute target VMA"},
    {0xD000, &none, "Unhandled branch: cannot compute target VMA"},
    {0x9508, &none, "Unhandled branch: cannot compute target VMA"},
    {0xC000, &two, "Cannot compute target VMA with multiple relocations"},
    {0x940C, &two, "Cannot compute target VMA for jmp with multiple relocations"},
  };
  for (auto &c : errors) {
    try {
      dec(c.w).GetTargetVMA(0, *c.relocs);
      ADD_FAILURE() << std::hex << c.w;
    } catch (const PAException &e) {
      EXPECT_STREQ(e.what(), c.text);
      EXPECT_TRUE(e.function() == "GetTargetVMA" || e.function() == "GetBranchType") << e.function();
    }
  }
}

TEST(TambArch, Options) {
  // The call template holds bytes in memory order, low byte first: 0x940E becomes 0E 94, followed
  // by two zero bytes for the address. The second case shows that callcost-shortcall changes only
  // the counted size and the minimum length, not the template or its relocation type.
  struct {
    std::vector<std::string> opts;
    std::vector<uint8_t> call;
    uint32_t relocType, callSize, minSeq;
  } cases[] = {
    {{}, {0x0E, 0x94, 0x00, 0x00}, 18, 4, 2},
    {{"callcost-shortcall"}, {0x0E, 0x94, 0x00, 0x00}, 18, 2, 1},
    {{"shortcall"}, {0x00, 0xD0}, 3, 2, 1},
    {{"shortcall", "callcost-shortcall"}, {0x00, 0xD0}, 3, 2, 1},
    {{"shortcall", "shortcall"}, {0x00, 0xD0}, 3, 2, 1},
  };
  for (auto &c : cases) {
    gArch->Init(c.opts);
    EXPECT_EQ(gArch->callInstruction(), c.call);
    EXPECT_EQ(gArch->callRelocationType(), c.relocType);
    EXPECT_EQ(gArch->callSize(), c.callSize);
    EXPECT_EQ(gArch->minSequenceLength(), c.minSeq);
    EXPECT_EQ(gArch->returnInstruction(), (std::vector<uint8_t>{0x08, 0x95}));
    EXPECT_EQ(gArch->returnSize(), 2u);
  }
  // Options must match exactly, so another case, a trailing space or an empty string throws, even
  // after a valid option.
  for (const char *bad : {"Shortcall", "shortcall ", ""}) {
    try {
      gArch->Init({"shortcall", bad});
      ADD_FAILURE() << bad;
    } catch (const PAException &e) {
      EXPECT_STREQ(e.what(), "Unknown TAMB arch option");
      EXPECT_EQ(e.function(), "Init");
    }
  }
  /* Init starts from clear flags every time. */
  gArch->Init({});
  // The failed Init calls above passed "shortcall" first, and the size is back at 4. This also
  // leaves the shared gArch at its defaults.
  EXPECT_EQ(gArch->callSize(), 4u);
}

TEST(TambArch, LengthsAndRelocations) {
  struct { uint16_t w; uint32_t len; } cases[] = {
    {0x940C, 4}, {0x940E, 4}, {0x9000, 4}, {0x9200, 4}, {0x9001, 2}, {0x0000, 2}, {0xD000, 2},
  };
  for (auto &c : cases) {
    // Instruction bytes are stored low byte first.
    uint8_t b[4] = {static_cast<uint8_t>(c.w), static_cast<uint8_t>(c.w >> 8), 0, 0};
    EXPECT_EQ(gArch->instructionLength(b), c.len) << std::hex << c.w;
  }
  EXPECT_EQ(relocTypeNames.size(), 38u);
  EXPECT_EQ(relocTypeNames.at(18), "R_TAMB_CALL");
  EXPECT_EQ(relocTypeNames.at(128), "R_TAMB_ME_TOO");
  EXPECT_TRUE(gArch->isKnownRelocation(36));
  EXPECT_FALSE(gArch->isKnownRelocation(37));
  EXPECT_FALSE(gArch->isKnownRelocation(200));
  EXPECT_TRUE(gArch->isNoneRelocation(0));
  EXPECT_EQ(gArch->disabledRelocationType(), 0u);
  EXPECT_TRUE(gArch->usesRelocationAddends());
}

TEST(TambArch, SkipBlockStates) {
  // Each state is the one after its word. A skip instruction gives 1 from state 0, a skip that may
  // itself be skipped gives 2, and an ordinary word after either gives 3. One more ordinary word
  // returns to 0.
  struct { std::vector<uint16_t> words; std::vector<uint8_t> states; } cases[] = {
    {{0x1000, 0xFE00, 0x2C00}, {1, 2, 3}},          /* CPSE, SBRS, MOV */
    {{0x1000, 0x2C00, 0x2C00}, {1, 3, 0}},          /* CPSE, MOV, MOV */
    {{0x1000, 0x9900, 0x9B00, 0x2C00}, {1, 2, 1, 3}},  /* three skips: only two levels */
    {{0xFC00, 0x2C00}, {1, 3}},                     /* SBRC, MOV */
  };
  for (auto &c : cases) {
    uint8_t s = 0;
    std::vector<uint8_t> got;
    // The state just stored is also the input for the next word.
    for (uint16_t w : c.words) got.push_back(s = gArch->updateBlockState(w, s));
    EXPECT_EQ(got, c.states);
  }
  EXPECT_FALSE(gArch->isInSkipBlock(1));
  EXPECT_TRUE(gArch->isInSkipBlock(2));
  EXPECT_TRUE(gArch->isInSkipBlock(3));
}
