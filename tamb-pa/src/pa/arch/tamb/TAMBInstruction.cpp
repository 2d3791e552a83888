// The TAMB decoder: a linear search over the decoder table, whose rows come
// from tamb_insns.txt, and the questions asked of one decoded instruction.
#include <cstring>

#include "pa/Arch.h"
#include "pa/Blocks.h"
#include "pa/PAException.h"

namespace pa {

// Turns opcode bytes into TAMBInstruction objects and answers questions about their operands,
// stack pointer use and branch targets. DecodeBytes builds the words, asking gArch for the length,
// and Decode copies the first matching table row into the result. The later queries work from
// those copied fields, so a wrong mask or kind in a row shows up there and not while decoding. Ask
// isBranch before GetBranchType or GetTargetVMA, because both throw for an instruction of any
// other kind.
const TambInsnRow tambDecoderTable[] = {
#include "TAMBDecoderTable.inc"
};
const uint32_t tambDecoderRows = sizeof tambDecoderTable / sizeof tambDecoderTable[0];
static_assert(sizeof tambDecoderTable / sizeof tambDecoderTable[0] == 135,
              "keep in step with TAMB_DECODER_ROWS in insntable.cmake");

TAMBInstruction::TAMBInstruction(uint32_t c, const TambInsnRow &r, uint32_t rowIndex)
    : code(c), row(rowIndex), family(r.family), width(r.width), kind(r.kind), mask(r.mask),
      match(r.match), opCount(r.opCount), opMask1(r.opMask1), opMask2(r.opMask2) {
  // Copies the full size of the field whatever the length of the text, so the row's syntax buffer
  // must be at least as large.
  std::memcpy(syntax, r.syntax, sizeof syntax);
}

TAMBInstruction Decode(const uint16_t *words) {
  uint32_t w = words[0];
  // The first match wins, so where two rows can match the same word, the more specific one must
  // come earlier in the table.
  for (uint32_t i = 0; i < tambDecoderRows; i++) {
    const TambInsnRow &r = tambDecoderTable[i];
    if (r.width == 16) {
      if ((w & r.mask) == r.match) return TAMBInstruction(w, r, i);
    } else if ((w & (r.mask >> 16)) == (r.match >> 16)) {
      /* Only the first word takes part in matching. */
      return TAMBInstruction(w << 16 | words[1], r, i);
    }
  }
  PA_THROW("Could not decode bytes \"" + std::to_string(w) + "\" to an TAMB instruction");
}

TAMBInstruction DecodeBytes(const uint8_t *b) {
  uint16_t words[2] = {static_cast<uint16_t>(b[0] | b[1] << 8), 0};
  // Bytes 2 and 3 are touched only for a 4-byte instruction, so a 2-byte one may end the buffer.
  if (gArch->instructionLength(b) == 4) words[1] = static_cast<uint16_t>(b[2] | b[3] << 8);
  return Decode(words);
}

// Packs the bits selected by the mask together, lowest first. Code 0xB7CD with mask 0x060F gives
// 1101 from the low four bits and 11 from bits 9 and 10, together 0x3D.
static uint32_t gatherBits(uint32_t code, uint32_t mask, uint32_t width) {
  uint32_t v = 0, out = 0;
  for (uint32_t bit = 0; bit < width; bit++)
    if (mask >> bit & 1) v |= (code >> bit & 1) << out++;
  return v;
}

uint32_t TAMBInstruction::operand(int which) const {
  return gatherBits(code, which == 1 ? opMask1 : opMask2, width);
}

bool TAMBInstruction::isNop() const { return family == FAM_NOP; }

bool TAMBInstruction::isBranch() const {
  return kind == INSN_CALL || kind == INSN_RETURN || kind == INSN_CONDBRANCH || kind == INSN_JUMP;
}

uint32_t TAMBInstruction::usedRegs() const {
  /* Only the stack pointer is tracked: PUSH, POP, RCALL, and IN/OUT of SPL/SPH. */
  if (family == FAM_POP || family == FAM_PUSH || family == FAM_RCALL) return writesStackPointer;
  if (family == FAM_IN || family == FAM_OUT) {
    // Both families are read through operand 1, so the IN and OUT rows alike must keep the I/O
    // address in opMask1.
    uint32_t a = operand(1);
    if (a == 0x3D || a == 0x3E) return writesStackPointer;
  }
  return 0;
}

bool TAMBInstruction::endsFrameSetup() const { return false; }

BranchType TAMBInstruction::GetBranchType() const {
  switch (kind) {
    case INSN_CALL: return BranchType{BranchType::Call, false};
    case INSN_RETURN: return BranchType{BranchType::Return, false};
    case INSN_JUMP: return BranchType{BranchType::Jump, false};
    case INSN_CONDBRANCH: return BranchType{BranchType::Jump, true};
    default: PA_THROW(std::string("TAMB Instruction (") + syntax + "): Unknown branch type");
  }
}

bool TAMBInstruction::isRelativeBranch() const {
  // The range test relies on the enum order: a family placed between FAM_BRCC and FAM_BRVS counts
  // as a relative branch.
  return (family >= FAM_BRCC && family <= FAM_BRVS) || family == FAM_BRBC || family == FAM_BRBS ||
         family == FAM_RJMP || family == FAM_RCALL;
}

uint32_t TAMBInstruction::relativeTarget(uint32_t address) const {
  // The field width comes from the mask, which must have between 1 and 31 bits set for the shifts
  // below to be valid.
  uint32_t bits = static_cast<uint32_t>(__builtin_popcount(opMask1));
  uint32_t k = operand(1);
  if (k >> (bits - 1) & 1) k |= ~0u << bits;  /* two's complement of `bits` bits */
  // The offset counts words from the next instruction, and unsigned wraparound handles negative
  // ones. A 12-bit field of 0xFFF at 0x100 extends to -1 and gives 0x100 + 2 - 2 = 0x100, a jump
  // to itself.
  return address + 2 + 2 * k;
}

/* The relocation's target when its symbol lies in the run's address space. */
static uint32_t relocationTarget(const Relocation *r) {
  if (r->symbol && r->symbol->inAccepted) return r->TargetVMA();
  return unknownVMA;
}

uint32_t TAMBInstruction::GetTargetVMA(uint32_t address, const std::vector<const Relocation *> &relocs) const {
  // Called only for its exception, which rejects anything that is not a branch.
  GetBranchType();
  if ((family >= FAM_BRCC && family <= FAM_BRVS) || family == FAM_BRBC || family == FAM_BRBS ||
      family == FAM_RJMP) {
    // With no relocation the encoded offset is final; with one, the relocation decides and the
    // encoded field is ignored.
    if (relocs.empty()) return relativeTarget(address);
    if (relocs.size() == 1) return relocationTarget(relocs[0]);
    PA_THROW("Cannot compute target VMA with multiple relocations");
  }
  if (family == FAM_JMP) {
    if (relocs.empty()) return unknownVMA;
    if (relocs.size() == 1) return relocationTarget(relocs[0]);
    PA_THROW("Cannot compute target VMA for jmp with multiple relocations");
  }
  if (family == FAM_IJMP || family == FAM_EIJMP) return unknownVMA;
  // Calls and returns end up here, RCALL included, although isRelativeBranch accepts it.
  PA_THROW("Unhandled branch: cannot compute target VMA");
}

}  // namespace pa
