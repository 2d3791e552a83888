/*
** Arch: the target description of the optimizer, and the TAMB instruction
** decoder behind it.  Everything target-specific (instruction length, skip
** instructions, the call and return templates and their costs, relocation
** types, which symbols are functions) is asked of the one Arch object, gArch,
** made before main.  TAMBInstruction is one decoded instruction, built by
** Decode from the 135-row decoder table (data in tamb_insns.txt).
**
** State: the Arch object's two option flags (reset by Init at the start of
** every run) and relocTypeNames, filled at start-up and only read later.
*/
#ifndef PA_ARCH_H
#define PA_ARCH_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gelf.h>

namespace pa {

class Relocation;

/* InsnKind: the kind column of the decoder table. */
enum InsnKind : uint32_t {
  INSN_CALL = 0, INSN_BITFLAG = 1, INSN_NOP = 2, INSN_TRANSFER = 3, INSN_RETURN = 4,
  INSN_CONDBRANCH = 5, INSN_JUMP = 6, INSN_MCU = 7, INSN_ARITH = 8, INSN_SKIP = 9
};

/* Families the decoder's users test by number (the family column). */
enum TambFamily : uint32_t {
  FAM_BRCC = 7, FAM_BRVS = 24, FAM_CALL = 26, FAM_EICALL = 43, FAM_EIJMP = 44,
  FAM_ICALL = 50, FAM_IJMP = 51, FAM_IN = 52, FAM_JMP = 54, FAM_NOP = 69, FAM_OUT = 72,
  FAM_POP = 73, FAM_PUSH = 74, FAM_RCALL = 75, FAM_RJMP = 78, FAM_BRBC = 103, FAM_BRBS = 104
};

/* Register bit of the stack pointer in a usedRegs mask. */
constexpr uint32_t writesStackPointer = 0x2000;
/* The unknown branch target. */
constexpr uint32_t unknownVMA = 0xFFFFFFFF;

struct BranchType {
  enum Type : uint32_t { Jump = 1, Call = 2, Return = 3 };
  Type type;
  bool conditional;
};

/* One row of the decoder table. */
struct TambInsnRow {
  char syntax[16];
  uint32_t family, width, kind, mask, match, opCount, opMask1, opMask2;
};

extern const TambInsnRow tambDecoderTable[];
extern const uint32_t tambDecoderRows;

class TAMBInstruction {
 public:
  TAMBInstruction(uint32_t code, const TambInsnRow &row, uint32_t rowIndex);
  virtual ~TAMBInstruction() = default;

  virtual bool isNop() const;
  virtual bool isBranch() const;
  virtual uint32_t usedRegs() const;
  virtual bool endsFrameSetup() const;
  virtual BranchType GetBranchType() const;
  /* Destination of the branch at address, given the relocations lying on it;
  ** unknownVMA when it cannot be known statically. */
  virtual uint32_t GetTargetVMA(uint32_t address, const std::vector<const Relocation *> &relocs) const;

  /* The value of operand 1 or 2: the mask's bits gathered low to high. */
  uint32_t operand(int which) const;
  /* RJMP, RCALL and the conditional branches: their target is pc-relative. */
  bool isRelativeBranch() const;
  /* For such an instruction at address, the target its displacement gives. */
  uint32_t relativeTarget(uint32_t address) const;

  uint32_t code;
  uint32_t row;  /* index of the matching table row */
  char syntax[16];
  uint32_t family, width, kind, mask, match, opCount, opMask1, opMask2;
};

/* Decode one instruction at words (a second word is read only for a 32-bit
** row); PAException when no row matches. */
TAMBInstruction Decode(const uint16_t *words);
/* The same from little-endian bytes (at least 4 bytes readable when the
** instruction is 4 bytes long). */
TAMBInstruction DecodeBytes(const uint8_t *bytes);

/* The outliner's sequence key (candidate evaluation): how the occurrences are
** called and what the outlined body costs in addition. */
struct SequenceKey {
  uint32_t type;       /* 0 not set; 4 CallReturn */
  uint32_t callCost;   /* bytes of each call */
  uint32_t extraCost;  /* bytes added once to the outlined function */
};
constexpr uint32_t SEQ_CALL_RETURN = 4;

class Arch {
 public:
  virtual ~Arch() = default;
  virtual void Init(const std::vector<std::string> &options) = 0;
  virtual bool isFunctionSymbol(const GElf_Sym &sym, const char *sectionName) const = 0;
  virtual bool isNoOutlineSymbol(const GElf_Sym &sym) const = 0;
  virtual bool isSpecialFunctionSymbol(const GElf_Sym &sym, const char *sectionName) const = 0;
  virtual bool isCodeRegion(uint32_t regionKind) const = 0;
  virtual bool checkSequenceVariant() const = 0;
  virtual bool allowStackAccess(bool frameSaveMatched, uint32_t functionRegs) const = 0;
  virtual bool usesStackPointer(uint32_t regs) const = 0;
  virtual bool isFrameSaveFlags(uint32_t regs) const = 0;
  virtual bool rejectsVariant() const = 0;
  virtual bool excludesByFlags(uint32_t regs) const = 0;
  virtual bool variantNeedsFrame(uint32_t regs) const = 0;
  virtual uint32_t instructionLength(const uint8_t *bytes) const = 0;
  virtual TAMBInstruction decode(const uint8_t *bytes) const = 0;
  virtual bool isSkipInstruction(uint16_t word) const = 0;
  virtual uint32_t skipBlockLength(uint16_t word) const = 0;
  virtual bool isInSkipBlock(uint8_t state) const = 0;
  virtual uint8_t updateBlockState(uint16_t word, uint8_t state) const = 0;
  virtual bool allowsOverlappingSkipBlocks() const = 0;
  virtual void traceInstruction(const TAMBInstruction &insn) const = 0;
  virtual uint32_t callSize() const = 0;
  virtual uint32_t returnSize() const = 0;
  virtual bool isKnownRelocation(uint8_t type) const = 0;
  virtual bool isNoneRelocation(uint8_t type) const = 0;
  virtual std::vector<uint8_t> callInstruction() const = 0;
  virtual std::vector<uint8_t> returnInstruction() const = 0;
  virtual bool usesRelocationAddends() const = 0;
  virtual uint32_t callRelocationType() const = 0;
  virtual uint32_t disabledRelocationType() const = 0;
  virtual uint32_t minSequenceLength() const = 0;
  virtual bool acceptsUnresolvedJump(const void *symbol) const = 0;
  virtual bool isSameSequenceKey(const SequenceKey &a, const SequenceKey &b) const = 0;
};

/* The TAMB target. */
class TAMBArch final : public Arch {
 public:
  TAMBArch();
  void Init(const std::vector<std::string> &options) override;
  bool isFunctionSymbol(const GElf_Sym &sym, const char *sectionName) const override;
  bool isNoOutlineSymbol(const GElf_Sym &sym) const override;
  bool isSpecialFunctionSymbol(const GElf_Sym &sym, const char *sectionName) const override;
  bool isCodeRegion(uint32_t regionKind) const override;
  bool checkSequenceVariant() const override;
  bool allowStackAccess(bool frameSaveMatched, uint32_t functionRegs) const override;
  bool usesStackPointer(uint32_t regs) const override;
  bool isFrameSaveFlags(uint32_t regs) const override;
  bool rejectsVariant() const override;
  bool excludesByFlags(uint32_t regs) const override;
  bool variantNeedsFrame(uint32_t regs) const override;
  uint32_t instructionLength(const uint8_t *bytes) const override;
  TAMBInstruction decode(const uint8_t *bytes) const override;
  bool isSkipInstruction(uint16_t word) const override;
  uint32_t skipBlockLength(uint16_t word) const override;
  bool isInSkipBlock(uint8_t state) const override;
  uint8_t updateBlockState(uint16_t word, uint8_t state) const override;
  bool allowsOverlappingSkipBlocks() const override;
  void traceInstruction(const TAMBInstruction &insn) const override;
  uint32_t callSize() const override;
  uint32_t returnSize() const override;
  bool isKnownRelocation(uint8_t type) const override;
  bool isNoneRelocation(uint8_t type) const override;
  std::vector<uint8_t> callInstruction() const override;
  std::vector<uint8_t> returnInstruction() const override;
  bool usesRelocationAddends() const override;
  uint32_t callRelocationType() const override;
  uint32_t disabledRelocationType() const override;
  uint32_t minSequenceLength() const override;
  bool acceptsUnresolvedJump(const void *symbol) const override;
  bool isSameSequenceKey(const SequenceKey &a, const SequenceKey &b) const override;

 private:
  std::vector<uint8_t> shortCallTemplate_;  /* RCALL .+0 */
  std::vector<uint8_t> longCallTemplate_;   /* CALL 0 */
  bool shortCall_;
  bool callCostShortCall_;
};

/* The one target object, made before main. */
extern Arch *const gArch;
/* Relocation type number to name: 0 to 36 and 128 (R_TAMB_ME_TOO). */
extern const std::map<uint32_t, std::string> relocTypeNames;

/* blockState values an instruction iterator keeps. */
enum : uint8_t { SKIP_NONE = 0, SKIP_HEAD = 1, SKIP_HEAD_SKIPPED = 2, SKIP_SKIPPED = 3 };

/* Relocation numbers the code names. */
enum : uint32_t { R_TAMB_NONE = 0, R_TAMB_13_PCREL = 3, R_TAMB_CALL = 18, R_TAMB_ME_TOO = 128 };

}  // namespace pa

#endif
