/*
** Blocks: the program model of one outlining run.  An Address names a byte
** of a section of an object of an input file; ObjectInfo holds the run's
** symbols and relocations by address; each accepted code section is cut into
** Blocks (data) and BasicBlocks (code) laid out in one virtual address space
** (VMA); Functions group basic blocks, build their control-flow graph and
** mark which instructions may be outlined (insnBits).
**
** State: none of its own; everything belongs to the run that builds it (the
** ObjectInfo owns symbols and relocations, a Section its blocks, a Function
** its edges and pseudo-blocks, a FunctionTable its functions).
*/
#ifndef PA_BLOCKS_H
#define PA_BLOCKS_H

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "pa/Arch.h"

namespace pa {

struct Address {
  uint32_t file, obj, sec, off;
  friend bool operator<(const Address &a, const Address &b) {
    if (a.file != b.file) return a.file < b.file;
    if (a.obj != b.obj) return a.obj < b.obj;
    if (a.sec != b.sec) return a.sec < b.sec;
    return a.off < b.off;
  }
  friend bool operator==(const Address &a, const Address &b) {
    return a.file == b.file && a.obj == b.obj && a.sec == b.sec && a.off == b.off;
  }
  friend bool operator!=(const Address &a, const Address &b) { return !(a == b); }
  /* The same section at another offset. */
  Address at(uint32_t o) const { return Address{file, obj, sec, o}; }
  bool sameSection(const Address &b) const { return file == b.file && obj == b.obj && sec == b.sec; }
};
std::ostream &operator<<(std::ostream &os, const Address &a);
std::string toString(const Address &a);

/* A kept symbol-table entry of an object (made by the per-run pass). */
struct SymbolRecord {
  Address entry;          /* file, obj, symbol-table section, symbol index */
  const char *name;       /* interned in the ObjectInfo */
  uint32_t size;
  uint32_t shndx;         /* section it is defined in */
  uint32_t value;         /* st_value with bit 0 cleared */
  bool isFunction;        /* STT_FUNC */
  bool noOutline;         /* ignored by name or marked in st_other */
  bool special;           /* region kind: code (false) or data (true) */
  bool trackSize;         /* gets a size entry in the fixup table */
  bool inAccepted;        /* its section is laid out in the run's VMA space */
  uint32_t sectionBase;   /* VMA of its section once accepted */
  /* The Address it defines. */
  Address where() const { return Address{entry.file, entry.obj, shndx, value}; }
};

class Relocation {
 public:
  Relocation() = default;
  virtual ~Relocation() = default;
  virtual uint32_t Addend() const { return 0; }
  /* VMA the relocation resolves to: symbol base + value + addend (wrapping). */
  uint32_t TargetVMA() const;
  /* Its offset in the patched section as read from the object. */
  uint32_t offset() const { return location.off; }

  uint8_t type = 0;             /* 128 for a type the target does not know */
  Address entry{};              /* file, obj, relocation section, entry index */
  Address location{};           /* file, obj, patched section (sh_info), r_offset */
  SymbolRecord *symbol = nullptr;
  Address symbolEntry{};        /* file, obj, symbol table (sh_link), symbol index */
  uint32_t sectionBase = 0;     /* VMA of the patched section once accepted */
  bool inAccepted = false;
};

class RelaRelocation : public Relocation {
 public:
  uint32_t Addend() const override { return addend; }
  uint32_t addend = 0;          /* r_addend taken as 32 bits */
};

struct ObjectInfo {
  /* Owns the symbol records; also the region map of forwardCodeBlock. */
  std::multimap<Address, std::unique_ptr<SymbolRecord>> symbolsByAddress;
  /* Owns the relocations, keyed by the relocated bytes. */
  std::multimap<Address, std::unique_ptr<Relocation>> relocationsByLocation;
  /* Keyed by what they resolve to (symbol Address + addend). */
  std::multimap<Address, Relocation *> relocationsByTarget;
  /* Function symbols by the Address they define. */
  std::multimap<Address, SymbolRecord *> functionSymbols;
  /* Symbols by their symbol-table entry; null for an entry not kept. */
  std::map<Address, SymbolRecord *> symbolsByEntry;
  std::set<std::string> names;

  const char *intern(const std::string &s) { return names.insert(s).first->c_str(); }
  /* Region record for a (first at exactly a, else last before, else first). */
  const SymbolRecord *regionAt(const Address &a) const;
  /* The relocations whose relocated bytes start at a. */
  std::vector<const Relocation *> relocationsAt(const Address &a) const;
};

class Block {
 public:
  Block(const uint8_t *bytes, uint32_t size, ObjectInfo *object, const Address &address, uint32_t vma);
  virtual ~Block() = default;
  virtual bool isBasicBlock() const { return false; }
  const uint8_t *firstByte() const;
  uint32_t size() const { return static_cast<uint32_t>(bytes.size()); }

  std::vector<uint8_t> bytes;
  Address address;
  ObjectInfo *object;
  uint32_t vma;
};

/* One bit per instruction; set means "never outline".  Up to 64 bits inline. */
class InsnBits {
 public:
  uint32_t size() const { return size_; }
  uint32_t capacity() const { return cap_; }
  void resize(uint32_t n);
  bool test(uint32_t i) const { return (word(i) >> (i & 63)) & 1; }
  void set(uint32_t i, bool v = true);
  bool empty() const { return size_ == 0; }

 private:
  uint64_t word(uint32_t i) const { return cap_ <= 64 ? inline_ : heap_[i >> 6]; }
  uint32_t size_ = 0, cap_ = 64;
  uint64_t inline_ = 0;
  std::vector<uint64_t> heap_;
};

class BasicBlock;
struct Edge {
  BasicBlock *from, *to;
  uint32_t kind;  /* bit 0: fall-through; a branch edge has no bit */
};
constexpr uint32_t EDGE_FALLTHROUGH = 1;

class BasicBlock : public Block {
 public:
  using Block::Block;
  bool isBasicBlock() const override { return true; }
  std::vector<Edge *> predecessors, successors;
  uint32_t id = 0;
  InsnBits insnBits;
  bool disabled = false;
  /* Offset and skip-block state of each instruction, made on first use by
  ** InstSequence (which the search asks for every occurrence of every
  ** candidate) and dropped when the block is split. */
  std::vector<std::pair<uint32_t, uint8_t>> insnStarts;
  void indexInstructions();
};

/* The blocks of one accepted section, in VMA order.  Parts split off while
** its functions are built wait in a side list until settle() merges them in
** one pass: inserting each into blocks at once would move the rest of the
** section for every split. */
struct Section {
  explicit Section(ObjectInfo *o, uint32_t start = 0) : object(o), vma(start) {}
  std::vector<std::unique_ptr<Block>> blocks;
  ObjectInfo *object;
  uint32_t vma;  /* where the section starts in the run's VMA space */
  /* The block starting at vma, or null (parts not settled yet included). */
  Block *findByVma(uint32_t vma) const;
  /* b is the tail split off the block after; it follows it once settled. */
  void insertAfter(const Block *after, std::unique_ptr<Block> b);
  /* Merges the split parts into blocks. */
  void settle();

 private:
  std::vector<std::unique_ptr<Block>> splits_;
};

using VMemMap = std::map<uint32_t, BasicBlock *>;

/* A VMemMap's blocks in one sorted array, for the bulk lookups of the
** search and the rewrite, made once the map no longer changes (a tree walk
** per lookup misses the cache at nearly every step on a large program).
** A table over fixed-size stretches of the VMA space gives the blocks
** that can hold a VMA, so a lookup searches only those. */
class VmaIndex {
 public:
  explicit VmaIndex(const VMemMap &vmemmap);
  bool empty() const { return starts_.empty(); }
  /* The block starting at or last below vma; null when none does. */
  BasicBlock *atOrBelow(uint32_t vma) const;

  /* Every instruction of the blocks in one table, one entry per 2 bytes of
  ** VMA, made from the same instruction index an InstSequence reads: the
  ** search asks for the skip-block states of every occurrence of every
  ** candidate, which the table gives without visiting the blocks. */
  enum : uint8_t {
    INSN_START = 1,    /* an instruction the table describes starts here */
    INSN_WIDE = 2,     /* 4 bytes long (else 2) */
    INSN_SKIP = 4,     /* Arch::isSkipInstruction */
    INSN_IN_SKIP = 8,  /* Arch::isInSkipBlock of its state */
    INSN_LAST = 16     /* the last instruction of its block */
  };
  struct InsnInfo {
    uint8_t flags;
    uint8_t skipLength;  /* Arch::skipBlockLength of a skip instruction */
  };
  /* The entry of vma; null outside the table, or when there is none (the
  ** blocks lie too far apart for one). */
  const InsnInfo *insnAt(uint32_t vma) const {
    uint32_t k = (vma - insnBase_) >> 1;
    return vma >= insnBase_ && !(vma & 1) && k < insns_.size() ? &insns_[k] : nullptr;
  }
  /* The bytes of count instructions from vma, as InstSequence::bytes gives
  ** them; false when the table does not describe them all inside one block. */
  bool sequenceBytes(uint32_t vma, uint32_t count, uint32_t &bytes) const;

 private:
  std::vector<uint32_t> starts_;
  std::vector<BasicBlock *> blocks_;
  std::vector<InsnInfo> insns_;
  uint32_t insnBase_ = 0;
  void indexInstructions();
  /* buckets_[k]: index of the last block starting at or below
  ** starts_[0] + (k << shift_). */
  std::vector<uint32_t> buckets_;
  uint32_t shift_ = 0;
};

/* Walks the instructions of a byte range; keeps the skip-block state. */
class InstIterator {
 public:
  InstIterator() = default;
  InstIterator(const uint8_t *begin, const uint8_t *end);
  const TAMBInstruction &operator*();
  const TAMBInstruction *operator->() { return &**this; }
  InstIterator &operator++();
  bool operator==(const InstIterator &o) const { return pos == o.pos; }
  bool operator!=(const InstIterator &o) const { return pos != o.pos; }
  bool atEnd() const { return pos == end; }
  uint32_t length() const;
  uint16_t word() const { return static_cast<uint16_t>(pos[0] | pos[1] << 8); }

  const uint8_t *pos = nullptr, *end = nullptr;
  uint8_t blockState = SKIP_NONE;

 private:
  void UpdateInstructionBlockState(uint8_t previous);
  TAMBInstruction insn_{0, tambDecoderTable[0], 0};
  bool valid_ = false;
};

/* count instructions from vma, all inside one basic block. */
class InstSequence {
 public:
  InstSequence(uint32_t vma, uint32_t count, const VMemMap &vmemmap);
  InstSequence(uint32_t vma, uint32_t count, const VmaIndex &index);
  BasicBlock *block;
  InstIterator first, last;  /* last: just past the final instruction */
  uint32_t vma;
  /* Address and length in bytes of the sequence. */
  Address address() const;
  uint32_t bytes() const { return static_cast<uint32_t>(last.pos - first.pos); }

 private:
  void init(BasicBlock *holder, uint32_t count);
};

/* One step over a section's bytes, cut at branches and region changes. */
enum BlockKind : uint32_t { BLOCK_NONE = 0, BLOCK_CODE = 1, BLOCK_DATA = 2, BLOCK_SKIPPED = 3 };
struct BlockCursor {
  const uint8_t *bytes;
  uint32_t size;
  Address start;            /* Address of the section start (off 0) */
  const ObjectInfo *regions;
  uint32_t offset;
  /* Result of the last step. */
  const uint8_t *blockStart;
  uint32_t blockLength;
  Address blockAddress;
  BlockKind kind;
};
BlockCursor makeBlockCursor(const uint8_t *bytes, uint32_t size, const Address &start, const ObjectInfo *regions);
/* Moves the cursor to the next block; false (kind BLOCK_NONE) at the end. */
bool forwardCodeBlock(BlockCursor &cursor);

class FunctionTable;

class Function {
 public:
  Function(ObjectInfo *object, const SymbolRecord *symbol, uint32_t start, VMemMap &vmemmap,
           FunctionTable &functionTable, std::vector<Section *> &sections);
  ~Function();
  Function(const Function &) = delete;
  Function &operator=(const Function &) = delete;

  Edge *addEdge(BasicBlock *from, BasicBlock *to, uint32_t kind);
  const std::string &name() const { return name_; }
  uint32_t start() const { return start_; }
  uint32_t size() const { return size_; }
  bool isDisabled() const { return disabled_; }

  ObjectInfo *object;
  const SymbolRecord *symbol;
  std::vector<BasicBlock *> blocks;
  uint32_t usedRegs = 0;
  bool frameSaveMatched = false;
  std::unique_ptr<BasicBlock> entry, exit;
  std::vector<BasicBlock *> nodes;
  std::vector<std::unique_ptr<Edge>> edges;

 private:
  void disableOutlining();
  void disable();
  void determineEligibleInstructions();
  void handleNode(BasicBlock *node, uint32_t lastOriginalId);
  BasicBlock *SplitBlock(BasicBlock *node, uint32_t offset);
  InstIterator getLastInstIterator(const BasicBlock *b) const;
  /* The unknown-target rule; true when the function got disabled. */
  bool unknownTarget(const std::vector<const Relocation *> &relocs);

  std::string name_;
  uint32_t start_, size_;
  bool disabled_ = false;
  VMemMap &vmemmap_;
  FunctionTable &functionTable_;
  std::vector<Section *> &sections_;
};

class FunctionTable {
 public:
  /* The function whose [start, start + size) holds vma; PAException else. */
  Function *Lookup(uint32_t vma) const;
  /* As Lookup, null when none holds vma. */
  Function *find(uint32_t vma) const;
  Function *add(std::unique_ptr<Function> f);
  std::map<uint32_t, std::unique_ptr<Function>> functions;
};

/* Section-wide step of the eligibility marks: a pc-relative branch or call
** without a relocation is not moved when outlining shrinks the bytes between
** it and its target, so every instruction that its displacement spans
** (from the next instruction up to a forward target, from a backward target
** up to the branch) is marked not outlinable.  Run on every accepted
** section after its functions are built, before the outliner is fed. */
void markRelativeBranchSpans(const Section &section);

}  // namespace pa

#endif
