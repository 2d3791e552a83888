// The TAMB target description: lengths, skip instructions, call and return
// templates and costs, relocation types, and the options that change them.
#include <iostream>

#include "pa/Arch.h"
#include "pa/PAException.h"
#include "pa/Settings.h"

namespace pa {

/* The target object first, then the relocation names: both before main. */
static TAMBArch theTambArch;
// The address of a static object is a constant, so gArch is set before any constructor runs, while
// the object behind it is built only in its turn among the dynamic initializers. Code that runs
// during the static initialization of another source file must therefore not call through gArch.
Arch *const gArch = &theTambArch;

// isKnownRelocation tests membership here, so leaving a row out makes that type unknown, not just
// nameless. Types 37 to 127 are absent and count as unknown.
const std::map<uint32_t, std::string> relocTypeNames = {
  {0, "R_TAMB_NONE"}, {1, "R_TAMB_32"}, {2, "R_TAMB_7_PCREL"}, {3, "R_TAMB_13_PCREL"},
  {4, "R_TAMB_16"}, {5, "R_TAMB_16_PM"}, {6, "R_TAMB_LO8_LDI"}, {7, "R_TAMB_HI8_LDI"},
  {8, "R_TAMB_HH8_LDI"}, {9, "R_TAMB_LO8_LDI_NEG"}, {10, "R_TAMB_HI8_LDI_NEG"},
  {11, "R_TAMB_HH8_LDI_NEG"}, {12, "R_TAMB_LO8_LDI_PM"}, {13, "R_TAMB_HI8_LDI_PM"},
  {14, "R_TAMB_HH8_LDI_PM"}, {15, "R_TAMB_LO8_LDI_PM_NEG"}, {16, "R_TAMB_HI8_LDI_PM_NEG"},
  {17, "R_TAMB_HH8_LDI_PM_NEG"}, {18, "R_TAMB_CALL"}, {19, "R_TAMB_LDI"}, {20, "R_TAMB_6"},
  {21, "R_TAMB_6_ADIW"}, {22, "R_TAMB_MS8_LDI"}, {23, "R_TAMB_MS8_LDI_NEG"},
  {24, "R_TAMB_LO8_LDI_GS"}, {25, "R_TAMB_HI8_LDI_GS"}, {26, "R_TAMB_8"}, {27, "R_TAMB_8_LO8"},
  {28, "R_TAMB_8_HI8"}, {29, "R_TAMB_8_HLO8"}, {30, "R_TAMB_DIFF8"}, {31, "R_TAMB_DIFF16"},
  {32, "R_TAMB_DIFF32"}, {33, "R_TAMB_LDS_STS_16"}, {34, "R_TAMB_PORT6"}, {35, "R_TAMB_PORT5"},
  {36, "R_TAMB_32_PCREL"}, {128, "R_TAMB_ME_TOO"},
};

// Both templates hold their opcode word low byte first: 0xD000 is RCALL and 0x940E is CALL. Their
// target fields are zero, and callRelocationType gives the relocation that belongs to the chosen
// one.
TAMBArch::TAMBArch()
    : shortCallTemplate_{0x00, 0xD0}, longCallTemplate_{0x0E, 0x94, 0x00, 0x00},
      shortCall_(false), callCostShortCall_(false) {}

void TAMBArch::Init(const std::vector<std::string> &options) {
  // Clearing both flags first makes each call start afresh instead of adding to the options of an
  // earlier one. If a later option is unknown, those before it have already taken effect when the
  // exception leaves.
  shortCall_ = callCostShortCall_ = false;
  for (const std::string &o : options) {
    if (o == "shortcall")
      shortCall_ = true;
    else if (o == "callcost-shortcall")
      callCostShortCall_ = true;
    else
      PA_THROW("Unknown TAMB arch option");
  }
}

// In ELF terms 0x10 is global binding with no type. The whole byte is compared, so a global typed
// as a function (0x12) or a local symbol does not match.
bool TAMBArch::isFunctionSymbol(const GElf_Sym &sym, const char *) const { return sym.st_info == 0x10; }
// Bit 2 lies just above the two ELF visibility bits, so the visibility of a symbol does not affect
// the answer.
bool TAMBArch::isNoOutlineSymbol(const GElf_Sym &sym) const { return (sym.st_other & 0x04) != 0; }
bool TAMBArch::isSpecialFunctionSymbol(const GElf_Sym &, const char *) const { return false; }
bool TAMBArch::isCodeRegion(uint32_t regionKind) const { return regionKind == 0; }
bool TAMBArch::checkSequenceVariant() const { return false; }
bool TAMBArch::allowStackAccess(bool, uint32_t) const { return false; }
bool TAMBArch::usesStackPointer(uint32_t regs) const { return (regs & writesStackPointer) != 0; }
bool TAMBArch::isFrameSaveFlags(uint32_t) const { return false; }
bool TAMBArch::rejectsVariant() const { return false; }
bool TAMBArch::excludesByFlags(uint32_t) const { return false; }
bool TAMBArch::variantNeedsFrame(uint32_t) const { return false; }

uint32_t TAMBArch::instructionLength(const uint8_t *b) const {
  // Instruction words are stored low byte first: bytes 0E 94 give 0x940E, which masked with 0xFE0C
  // is 0x940C, hence length 4. Only the first two bytes are read.
  uint32_t w = b[0] | b[1] << 8;
  /* JMP and CALL, LDS and STS carry a second word. */
  return ((w & 0xFE0C) == 0x940C || (w & 0xFC0F) == 0x9000) ? 4 : 2;
}

TAMBInstruction TAMBArch::decode(const uint8_t *bytes) const { return DecodeBytes(bytes); }

bool TAMBArch::isSkipInstruction(uint16_t w) const {
  return (w & 0xFC00) == 0x1000 ||  /* CPSE */
         (w & 0xFF00) == 0x9900 ||  /* SBIC */
         (w & 0xFF00) == 0x9B00 ||  /* SBIS */
         (w & 0xFE08) == 0xFC00 ||  /* SBRC */
         (w & 0xFE08) == 0xFE00;    /* SBRS */
}

uint32_t TAMBArch::skipBlockLength(uint16_t) const { return 2; }
bool TAMBArch::isInSkipBlock(uint8_t state) const { return state == SKIP_HEAD_SKIPPED || state == SKIP_SKIPPED; }

// Feed it the first word of each instruction in address order, passing back the state it returned
// last; the second word of a long instruction could be mistaken for a skip.
uint8_t TAMBArch::updateBlockState(uint16_t word, uint8_t state) const {
  /* Two levels only: a skip after a skip is "skipped head", a third is a head again. */
  if (isSkipInstruction(word)) return state == SKIP_HEAD ? SKIP_HEAD_SKIPPED : SKIP_HEAD;
  // From SKIP_NONE, a skip and two plain instructions give SKIP_HEAD, SKIP_SKIPPED, SKIP_NONE.
  return (state == SKIP_HEAD || state == SKIP_HEAD_SKIPPED) ? SKIP_SKIPPED : SKIP_NONE;
}

bool TAMBArch::allowsOverlappingSkipBlocks() const { return true; }

void TAMBArch::traceInstruction(const TAMBInstruction &insn) const {
  if (verbose()) std::cout << insn.syntax << "\n";
}

uint32_t TAMBArch::callSize() const {
  // This option changes the cost alone. Without shortcall, callInstruction still returns the
  // 4-byte CALL while the size reported here is 2.
  if (callCostShortCall_) return 2;
  return static_cast<uint32_t>(shortCall_ ? shortCallTemplate_.size() : longCallTemplate_.size());
}
uint32_t TAMBArch::returnSize() const { return 2; }
bool TAMBArch::isKnownRelocation(uint8_t type) const { return relocTypeNames.count(type) != 0; }
bool TAMBArch::isNoneRelocation(uint8_t type) const { return type == R_TAMB_NONE; }
std::vector<uint8_t> TAMBArch::callInstruction() const { return shortCall_ ? shortCallTemplate_ : longCallTemplate_; }
std::vector<uint8_t> TAMBArch::returnInstruction() const { return {0x08, 0x95}; }
bool TAMBArch::usesRelocationAddends() const { return true; }
// Must follow the same flag as callInstruction, since the relocation type has to fit the
// template's target field.
uint32_t TAMBArch::callRelocationType() const { return shortCall_ ? R_TAMB_13_PCREL : R_TAMB_CALL; }
uint32_t TAMBArch::disabledRelocationType() const { return R_TAMB_NONE; }
// Goes by the reported cost, so callcost-shortcall alone also lowers the minimum to 1.
uint32_t TAMBArch::minSequenceLength() const { return callSize() == 2 ? 1 : 2; }
bool TAMBArch::acceptsUnresolvedJump(const void *) const { return true; }
bool TAMBArch::isSameSequenceKey(const SequenceKey &a, const SequenceKey &b) const {
  return a.type == b.type && a.callCost == b.callCost && a.extraCost == b.extraCost;
}

}  // namespace pa
