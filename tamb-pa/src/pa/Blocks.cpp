// The program model of one run: addresses, relocations, blocks and their
// instructions, the cutting of a section into blocks, and functions with
// their control-flow graph and eligibility marks.
#include "pa/Blocks.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <sstream>

#include "pa/PAException.h"
#include "pa/Settings.h"

namespace pa {

// Cuts a section's bytes into blocks, then joins a function's blocks into a graph whose
// instructions carry exclusion marks. A cursor goes to forwardCodeBlock until it returns false,
// and each call yields one code, data or skipped range. Constructing a Function collects its
// blocks from the VMA map, follows the branch ending a block, splits blocks at inner targets, and
// last sets the marks. A split enters the VMA map at once but Section::blocks only at settle(), so
// settle() has to run before markRelativeBranchSpans. VmaIndex copies the map and therefore has to
// be built after the last split.
std::ostream &operator<<(std::ostream &os, const Address &a) {
  return os << "Address(file: " << a.file << ", obj: " << a.obj << ", sec: " << a.sec << ", off: " << a.off << ")";
}

std::string toString(const Address &a) {
  std::ostringstream os;
  os << a;
  return os.str();
}

// Adds the symbol's section base, its value and the addend: base 0x8000, value 0x20 and addend 4
// give 0x8024. Throws when the relocation has no symbol.
uint32_t Relocation::TargetVMA() const {
  if (!symbol) PA_THROW("Cannot compute target VMA for reloc without symbol");
  return symbol->sectionBase + symbol->value + Addend();
}

// Finds the entry at a, else the nearest one below it. An address before the first entry gets the
// first entry, so null comes back only when there are no symbols at all.
const SymbolRecord *ObjectInfo::regionAt(const Address &a) const {
  if (symbolsByAddress.empty()) return nullptr;
  auto it = symbolsByAddress.lower_bound(a);
  if (it != symbolsByAddress.end() && it->first == a) return it->second.get();
  if (it == symbolsByAddress.begin()) return symbolsByAddress.begin()->second.get();
  return std::prev(it)->second.get();
}

// The pointers are borrowed from relocationsByLocation, which keeps ownership. An address without
// relocations gives an empty vector, and unknownTarget looks only at the first element.
std::vector<const Relocation *> ObjectInfo::relocationsAt(const Address &a) const {
  std::vector<const Relocation *> out;
  auto range = relocationsByLocation.equal_range(a);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second.get());
  return out;
}

// The bytes are copied, so SplitBlock can pass a pointer into another block and shrink that block
// afterwards.
Block::Block(const uint8_t *b, uint32_t size, ObjectInfo *o, const Address &a, uint32_t v)
    : address(a), object(o), vma(v) {
  if (size == 0 && b == nullptr) PA_THROW_IN("Block", "nullptr passed to Block ctor");
  if (size) bytes.assign(b, b + size);
}

const uint8_t *Block::firstByte() const {
  if (bytes.empty()) throw std::out_of_range("block idx too large");
  return bytes.data();
}

void InsnBits::resize(uint32_t n) {
  // Capacity doubles from 64 until n fits: n = 100 gives 128 bits in two words. The new words are
  // allocated before a member changes, so a failed allocation leaves the old bits intact. Up to 64
  // bits live in inline_, beyond that in heap_.
  if (n > cap_) {
    uint32_t cap = 64;
    while (cap < n) cap *= 2;
    std::vector<uint64_t> words(cap / 64, 0);  /* std::bad_alloc on failure */
    if (cap_ <= 64)
      words[0] = inline_;
    else
      std::copy(heap_.begin(), heap_.end(), words.begin());
    heap_.swap(words);
    cap_ = cap;
  }
  /* Clear everything beyond the new size, so growing later finds clear bits. */
  for (uint32_t i = n; i < size_; i++) set(i, false);
  size_ = n;
}

// The caller keeps i below the size; nothing is checked here. With heap storage, i = 70 selects
// word 1 and bit 6.
void InsnBits::set(uint32_t i, bool v) {
  uint64_t &w = cap_ <= 64 ? inline_ : heap_[i >> 6];
  uint64_t bit = uint64_t(1) << (i & 63);
  w = v ? (w | bit) : (w & ~bit);
}

static bool blockBefore(const std::unique_ptr<Block> &a, const std::unique_ptr<Block> &b) { return a->vma < b->vma; }

// Matches a block's start exactly; an address inside a block gives null. The binary search relies
// on blocks being in VMA order.
Block *Section::findByVma(uint32_t v) const {
  auto it = std::lower_bound(blocks.begin(), blocks.end(), v,
                             [](const std::unique_ptr<Block> &b, uint32_t x) { return b->vma < x; });
  if (it != blocks.end() && (*it)->vma == v) return it->get();
  // Parts still waiting for settle() are unsorted, so they need a linear search.
  for (const auto &b : splits_)
    if (b->vma == v) return b.get();
  return nullptr;
}

// Takes ownership of the part but leaves blocks as it is until settle(). The position argument is
// unused because settle() orders the parts by VMA.
void Section::insertAfter(const Block *, std::unique_ptr<Block> b) { splits_.push_back(std::move(b)); }

void Section::settle() {
  if (splits_.empty()) return;
  /* A part starts inside the block it was cut from, so VMA order puts it
  ** right after that block, as an insertion there would have. */
  std::sort(splits_.begin(), splits_.end(), blockBefore);
  std::vector<std::unique_ptr<Block>> all;
  all.reserve(blocks.size() + splits_.size());
  // Both inputs are sorted by VMA, so one linear merge keeps the order that findByVma searches by.
  // The move iterators transfer ownership, leaving null pointers behind that are dropped by the
  // swap and the clear.
  std::merge(std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()),
             std::make_move_iterator(splits_.begin()), std::make_move_iterator(splits_.end()), std::back_inserter(all),
             blockBefore);
  blocks.swap(all);
  splits_.clear();
}

/* ---- instructions ---- */

InstIterator::InstIterator(const uint8_t *b, const uint8_t *e) : pos(b), end(e) {
  if (pos < end) blockState = gArch->updateBlockState(word(), SKIP_NONE);
}

uint32_t InstIterator::length() const { return gArch->instructionLength(pos); }

// Decodes on first use and caches the result until the iterator steps. The reference points into
// this iterator, so it must not be used after ++ or after the iterator is gone; handleNode keeps
// its iterator in a local for that reason.
const TAMBInstruction &InstIterator::operator*() {
  if (!valid_) {
    if (pos + length() > end) PA_THROW("Instruction extends beyond end of region");
    insn_ = gArch->decode(pos);
    valid_ = true;
  }
  return insn_;
}

// Steps by the instruction's length without decoding it, so a walk can pass over a word that
// decode() would refuse. The skip state of the new position is derived from the state before it,
// which is why walks begin at a block's start.
InstIterator &InstIterator::operator++() {
  pos += length();
  valid_ = false;
  UpdateInstructionBlockState(blockState);
  return *this;
}

void InstIterator::UpdateInstructionBlockState(uint8_t previous) {
  if (pos < end)
    blockState = gArch->updateBlockState(word(), previous);
  else if (pos > end)
    PA_THROW_IN("UpdateInstructionBlockState", "Iterator address past the end of buffer");
}

// The entry before upper_bound is the last block starting at or below v. That block may still end
// before v, so init() checks that it really holds the address.
InstSequence::InstSequence(uint32_t v, uint32_t count, const VMemMap &vmemmap) : vma(v) {
  if (count == 0 || vmemmap.empty()) PA_THROW_IN("InstSequence", "Empty sequence and/or VMemMap");
  auto it = vmemmap.upper_bound(v);
  if (it == vmemmap.begin()) PA_THROW_IN("InstSequence", "VMA not found in VMemMap");
  init(std::prev(it)->second, count);
}

InstSequence::InstSequence(uint32_t v, uint32_t count, const VmaIndex &index) : vma(v) {
  if (count == 0 || index.empty()) PA_THROW_IN("InstSequence", "Empty sequence and/or VMemMap");
  BasicBlock *holder = index.atOrBelow(v);
  if (!holder) PA_THROW_IN("InstSequence", "VMA not found in VMemMap");
  init(holder, count);
}

// Copies the map's starts and blocks and adds a table of stretches to shorten the search in
// atOrBelow. Entries added to the map later are not seen.
VmaIndex::VmaIndex(const VMemMap &vmemmap) {
  starts_.reserve(vmemmap.size());
  blocks_.reserve(vmemmap.size());
  for (const auto &e : vmemmap) {
    starts_.push_back(e.first);
    blocks_.push_back(e.second);
  }
  if (starts_.empty()) return;
  /* Stretches of 32 bytes, wider where the blocks lie far apart, so that
  ** the table stays within a few entries a block. */
  uint64_t span = uint64_t(starts_.back()) - starts_[0] + 1;
  shift_ = 5;
  while ((span >> shift_) > 4 * uint64_t(starts_.size()) + 64) shift_++;
  buckets_.resize(static_cast<size_t>((span >> shift_) + 1));
  uint32_t i = 0;
  // Entry k holds the last block starting at or below the start of stretch k. With blocks at
  // 0x1000 and 0x1100 the span is 257 and the shift 5, giving 9 entries: entries 0 to 7 name block
  // 0 and entry 8 names block 1.
  for (size_t k = 0; k < buckets_.size(); k++) {
    uint64_t at = uint64_t(starts_[0]) + (uint64_t(k) << shift_);
    while (i + 1 < starts_.size() && starts_[i + 1] <= at) i++;
    buckets_[k] = i;
  }
  indexInstructions();
}

// Fills a table with one entry for every two bytes of the covered range, so that sequenceBytes can
// measure a sequence without decoding. An entry left at zero means no answer from the table, and
// the caller has to use InstSequence instead.
void VmaIndex::indexInstructions() {
  uint64_t bytes = 0;
  for (const BasicBlock *b : blocks_) bytes += b->size();
  const BasicBlock *lastBlock = blocks_.back();
  // The range runs from the first block's start to the last block's end. Above four times the
  // blocks' bytes plus 4096 the table would be mostly empty entries, so it is not made.
  uint64_t span = uint64_t(lastBlock->vma) + lastBlock->size() - starts_[0];
  /* Odd starts have no entry; far-apart blocks no table, nor blocks that
  ** overlap (an entry would have two). */
  if ((starts_[0] & 1) || span > 4 * bytes + 4096) return;
  for (size_t i = 1; i < blocks_.size(); i++)
    if (uint64_t(blocks_[i - 1]->vma) + blocks_[i - 1]->size() > blocks_[i]->vma) return;
  insnBase_ = starts_[0];
  insns_.assign(static_cast<size_t>((span + 1) / 2), InsnInfo{0, 0});
  for (BasicBlock *b : blocks_) {
    /* Code blocks hold whole instructions: one of an odd size is left to
    ** the sequences, whose walk would read past its end. */
    if ((b->vma & 1) || (b->size() & 1)) continue;
    bool made = b->insnStarts.empty();
    if (made) b->indexInstructions();
    const std::vector<std::pair<uint32_t, uint8_t>> &is = b->insnStarts;
    const uint8_t *begin = b->bytes.data();
    uint32_t size = b->size();
    for (size_t k = 0; k < is.size(); k++) {
      uint32_t off = is[k].first;
      /* An instruction the sequence checks would refuse (one running past
      ** its block, a length other than 2 or 4, a skip length that does not
      ** fit) is left to them, as is one at an odd offset. */
      if ((off & 1) || uint64_t(off) + 2 > size) continue;
      // The distance to the next start is the length; only the block's last instruction has no
      // next start and must be asked for its length.
      uint32_t len = k + 1 < is.size() ? is[k + 1].first - off : gArch->instructionLength(begin + off);
      if (uint64_t(off) + len > size || (len != 2 && len != 4)) continue;
      uint16_t w = static_cast<uint16_t>(begin[off] | begin[off + 1] << 8);
      uint32_t skip = gArch->isSkipInstruction(w) ? gArch->skipBlockLength(w) : 0;
      if (skip > 255) continue;
      // Two bytes to an entry: with a base of 0x8000, the instruction at 0x8006 has entry 3. The
      // second half of a 4-byte instruction keeps a zero entry and so never counts as a start.
      InsnInfo &e = insns_[(b->vma + off - insnBase_) >> 1];
      e.flags = static_cast<uint8_t>(INSN_START | (len == 4 ? INSN_WIDE : 0) |
                                     (gArch->isSkipInstruction(w) ? INSN_SKIP : 0) |
                                     (gArch->isInSkipBlock(is[k].second) ? INSN_IN_SKIP : 0) |
                                     (k + 1 == is.size() ? INSN_LAST : 0));
      e.skipLength = static_cast<uint8_t>(skip);
    }
    /* Made only for the table: the sequences make it again on demand. */
    if (made) std::vector<std::pair<uint32_t, uint8_t>>().swap(b->insnStarts);
  }
}

// Narrows the binary search to the blocks one stretch can reach. With starts 0x1000 and 0x1100 and
// shift 5, v = 0x10F0 falls in stretch 7, whose bounds are blocks 0 and 1; 0x1100 is above v, so
// block 0 is returned. An address beyond the last start gives the last block, even if that block
// ends before it.
BasicBlock *VmaIndex::atOrBelow(uint32_t v) const {
  if (starts_.empty() || v < starts_[0]) return nullptr;
  size_t k = static_cast<size_t>((v - starts_[0]) >> shift_);
  /* The answer lies between the last block at or below the stretch's start
  ** and the last one at or below the next stretch's start. */
  size_t lo = k < buckets_.size() ? buckets_[k] : buckets_.back();
  size_t hi = k + 1 < buckets_.size() ? buckets_[k + 1] : starts_.size() - 1;
  auto it = std::upper_bound(starts_.begin() + static_cast<std::ptrdiff_t>(lo) + 1,
                             starts_.begin() + static_cast<std::ptrdiff_t>(hi) + 1, v);
  return blocks_[static_cast<size_t>(it - starts_.begin()) - 1];
}

// Sums the lengths of count instructions from vma on; lengths 2, 4 and 2 give 8. Returns false,
// with bytes untouched, for a count of zero, an address that is no known start, or a sequence
// leaving its block.
bool VmaIndex::sequenceBytes(uint32_t vma, uint32_t count, uint32_t &bytes) const {
  const InsnInfo *e = insnAt(vma);
  if (!e || count == 0) return false;
  uint32_t sum = 0;
  for (uint32_t k = 0;; k++) {
    if (!(e->flags & INSN_START)) return false;
    uint32_t len = e->flags & INSN_WIDE ? 4 : 2;
    sum += len;
    if (k + 1 == count) break;
    // Stops before stepping out of the block, even where the next block follows directly, because
    // a sequence may not cross blocks.
    if (e->flags & INSN_LAST) return false;
    e += len / 2;
  }
  bytes = sum;
  return true;
}

// Sets first and last as a half-open range within one block. Both point into the block's bytes, so
// splitting that block later makes the sequence stale.
void InstSequence::init(BasicBlock *holder, uint32_t count) {
  uint32_t v = vma;
  Block *b = holder;
  if (v < b->vma || v - b->vma >= b->size()) PA_THROW_IN("InstSequence", "VMA not found in VMemMap");
  if (!b->isBasicBlock()) PA_THROW_IN("InstSequence", "The found Block is not a BasicBlock");
  block = static_cast<BasicBlock *>(b);
  const uint8_t *begin = block->bytes.data(), *end = begin + block->size();
  if (block->insnStarts.empty()) block->indexInstructions();
  uint32_t off = v - block->vma;
  auto s = std::lower_bound(block->insnStarts.begin(), block->insnStarts.end(), off,
                            [](const std::pair<uint32_t, uint8_t> &x, uint32_t o) { return x.first < o; });
  // The search has to hit a start exactly; an address in the middle of a 4-byte instruction is
  // refused here.
  if (s == block->insnStarts.end() || s->first != off)
    PA_THROW_IN("InstSequence", "VMA doesn't match an instruction address");
  first.pos = begin + off;
  first.end = end;
  first.blockState = s->second;
  /* Every instruction but the block's last is followed by another start,
  ** so only the last one can run past the end. */
  size_t k = static_cast<size_t>(s - block->insnStarts.begin()), n = block->insnStarts.size();
  if (count > n - k) PA_THROW_IN("InstSequence", "Insn sequence isn't confined to the BasicBlock");
  last.end = end;
  // For starts 0, 2, 6 and 8 and a sequence from offset 2, k is 1 and n is 4. Two instructions put
  // last at offset 8; three reach n, so last becomes the block's end once the final instruction is
  // known to fit.
  if (k + count < n) {
    last.pos = begin + block->insnStarts[k + count].first;
    last.blockState = block->insnStarts[k + count].second;
  } else {
    const uint8_t *final = begin + block->insnStarts[n - 1].first;
    if (final + gArch->instructionLength(final) > end)
      PA_THROW_IN("InstSequence", "Insn sequence isn't confined to the BasicBlock");
    /* Stepping onto the end keeps the state of the instruction before. */
    last.pos = end;
    last.blockState = block->insnStarts[n - 1].second;
  }
}

// Lists offset and skip state of each instruction, for init() and VmaIndex to search. The list is
// a cache of bytes: code that changes the bytes has to clear it, as SplitBlock does.
void BasicBlock::indexInstructions() {
  insnStarts.clear();
  const uint8_t *begin = bytes.data(), *end = begin + size();
  if (begin == end) return;
  /* The state of each instruction as a walk from the block's start finds
  ** it; the walk stops before an instruction that would run past the end. */
  InstIterator i(begin, end);
  while (i.pos < end) {
    insnStarts.emplace_back(static_cast<uint32_t>(i.pos - begin), i.blockState);
    // An instruction that runs past the end has already been recorded here, so users of the list
    // must check the length of the last entry themselves.
    if (i.pos + i.length() >= end) break;
    ++i;
  }
}

Address InstSequence::address() const {
  return block->address.at(block->address.off + static_cast<uint32_t>(first.pos - block->bytes.data()));
}

/* ---- cutting a section into blocks ---- */

BlockCursor makeBlockCursor(const uint8_t *bytes, uint32_t size, const Address &start, const ObjectInfo *regions) {
  BlockCursor c{};
  c.bytes = bytes;
  c.size = size;
  c.start = start;
  c.regions = regions;
  c.offset = 0;
  c.kind = BLOCK_NONE;
  return c;
}

static uint32_t regionKind(const BlockCursor &c, uint32_t off) {
  const SymbolRecord *r = c.regions->regionAt(c.start.at(off));
  return r && r->special ? 1 : 0;
}

// Yields the block at c.offset and moves the offset behind it; false means the section is used up.
// Code ends after a branch, at the function's limit or where a data region begins.
bool forwardCodeBlock(BlockCursor &c) {
  uint32_t p = c.offset, S = c.size;
  c.blockStart = nullptr;
  c.blockLength = 0;
  c.kind = BLOCK_NONE;
  if (p >= S) return false;
  Address at = c.start.at(p);
  c.blockAddress = at;
  const SymbolRecord *region = c.regions->regionAt(at);
  uint32_t kind = region && region->special ? 1 : 0;

  if (!gArch->isCodeRegion(kind)) {
    /* Data: up to the next region entry of this section of another kind. */
    uint32_t endOff = S;
    for (auto it = c.regions->symbolsByAddress.upper_bound(at);
         it != c.regions->symbolsByAddress.end() && it->first.sameSection(at); ++it) {
      if (it->first.off >= S) break;
      if ((it->second->special ? 1u : 0u) != kind) {
        endOff = it->first.off;
        break;
      }
    }
    c.blockStart = c.bytes + p;
    c.blockLength = endOff - p;
    c.kind = BLOCK_DATA;
    c.offset = endOff;
    return true;
  }

  /* Code: up to the end of the function holding p, else the next function's
  ** start, else the section end. */
  const auto &fns = c.regions->functionSymbols;
  SymbolRecord *holder = nullptr;
  uint64_t limit = S;
  auto next = fns.upper_bound(at);
  if (next != fns.begin()) {
    auto prev = std::prev(next);
    // The 64-bit sum keeps offset plus size from wrapping. For p = 0x40, a function at 0x20 of
    // size 0x30 ends at 0x50 and so holds p, while one of size 0x20 ends at 0x40 and does not.
    if (prev->first.sameSection(at) && uint64_t(prev->first.off) + prev->second->size > p) holder = prev->second;
  }
  if (holder)
    limit = uint64_t(holder->where().off) + holder->size;
  else if (next != fns.end() && next->first.sameSection(at))
    limit = next->first.off;
  if (uint64_t(p) >= limit || limit > S) {
    /* A function that runs past its section: its size is not to be trusted,
    ** so the rest of the section is left alone. */
    if (holder) holder->trackSize = false;
    if (verbose())
      std::cout << "Block (and remaining section contents) @ " << at << "in func "
                << (holder ? holder->name : "(none)") << " ending at " << c.start.at(static_cast<uint32_t>(limit))
                << " ignored as it extends past section: " << c.start.at(S) << "\n";
    c.blockStart = c.bytes + p;
    c.blockLength = S - p;
    c.kind = BLOCK_SKIPPED;
    c.offset = S;
    return true;
  }
  uint32_t off = p;
  while (off < limit) {
    // The region at p is already known to be code, so only later offsets are looked up.
    if (off != p && !gArch->isCodeRegion(regionKind(c, off))) break;
    if (S - off < 2) PA_THROW("Instruction extends beyond end of region");
    uint32_t len = gArch->instructionLength(c.bytes + off);
    if (off + len > S) PA_THROW("Instruction extends beyond end of region");
    uint16_t words[2] = {static_cast<uint16_t>(c.bytes[off] | c.bytes[off + 1] << 8), 0};
    if (len == 4) words[1] = static_cast<uint16_t>(c.bytes[off + 2] | c.bytes[off + 3] << 8);
    off += len;
    /* An undecodable word does not end a block; the function's graph
    ** builder meets it and gives up on the function. */
    bool branch = false;
    try {
      branch = Decode(words).isBranch();
    } catch (const PAException &) {
    }
    if (branch) break;
  }
  if (off > S) PA_THROW("Last instruction extends beyond end of region");
  c.blockStart = c.bytes + p;
  c.blockLength = off - p;
  c.kind = BLOCK_CODE;
  c.offset = off;
  return true;
}

/* ---- functions ---- */

Function *FunctionTable::find(uint32_t vma) const {
  auto it = functions.upper_bound(vma);
  if (it == functions.begin()) return nullptr;
  Function *f = std::prev(it)->second.get();
  return vma - f->start() < f->size() ? f : nullptr;
}

Function *FunctionTable::Lookup(uint32_t vma) const {
  Function *f = find(vma);
  if (!f) {
    std::ostringstream os;
    os << "No function found for VMA = 0x" << std::hex << vma;
    PA_THROW(os.str());
  }
  return f;
}

// The table takes ownership and the returned pointer is borrowed. A second function with the same
// start replaces and destroys the first, so pointers to the first become invalid.
Function *FunctionTable::add(std::unique_ptr<Function> f) {
  Function *p = f.get();
  functions[p->start()] = std::move(f);
  return p;
}

// Entry and exit stand for no code. They are not put in the VMA map, so no branch target can
// resolve to them.
static std::unique_ptr<BasicBlock> pseudoBlock(ObjectInfo *o) {
  static const uint8_t zero = 0;
  return std::make_unique<BasicBlock>(&zero, 1, o, Address{0, 0, 0, 0}, 0);
}

// Takes the mapped blocks whose start lies in [start, start + size). The graph is built before the
// marks because splitting changes both the blocks and the number of instructions in each.
Function::Function(ObjectInfo *o, const SymbolRecord *sym, uint32_t start, VMemMap &vmemmap,
                   FunctionTable &functionTable, std::vector<Section *> &sections)
    : object(o), symbol(sym), name_(sym->name ? sym->name : ""), start_(start), size_(sym->size),
      vmemmap_(vmemmap), functionTable_(functionTable), sections_(sections) {
  for (auto it = vmemmap.lower_bound(start); it != vmemmap.end() && it->first - start < size_; ++it)
    blocks.push_back(it->second);
  disableOutlining();
  determineEligibleInstructions();
}

Function::~Function() = default;

// Keeps at most one edge for a pair of blocks and merges the kinds of repeated calls. Searching
// the shorter of the two lists is enough, since each edge is in both. The function owns the edges;
// the lists hold plain pointers.
Edge *Function::addEdge(BasicBlock *from, BasicBlock *to, uint32_t kind) {
  const std::vector<Edge *> &look = from->successors.size() <= to->predecessors.size() ? from->successors : to->predecessors;
  for (Edge *e : look)
    if (e->from == from && e->to == to) {
      e->kind |= kind;
      return e;
    }
  edges.push_back(std::make_unique<Edge>(Edge{from, to, kind}));
  Edge *e = edges.back().get();
  from->successors.push_back(e);
  to->predecessors.push_back(e);
  return e;
}

// Copies the iterator before each step, so the copy left at the end stands on the last instruction
// with the right skip state. A last instruction running past the block makes the step throw.
InstIterator Function::getLastInstIterator(const BasicBlock *b) const {
  if (b->bytes.empty()) PA_THROW("Empty BasicBlock");
  const uint8_t *begin = b->bytes.data(), *end = begin + b->size();
  InstIterator i(begin, end), last = i;
  while (!i.atEnd()) {
    last = i;
    ++i;
  }
  return last;
}

// Gives up on the whole function: each node loses its marks and is flagged, so the mark passes
// skip it.
void Function::disable() {
  if (nodes.empty()) PA_THROW_IN("disableOutlining", "disableOutlining() called on empty CFG");
  for (BasicBlock *n : nodes) {
    n->insnBits.resize(0);
    n->disabled = true;
  }
  disabled_ = true;
}

// Returns true when the function had to be given up. A jump whose first relocation names a symbol
// the architecture accepts leaves the function enabled.
bool Function::unknownTarget(const std::vector<const Relocation *> &relocs) {
  if (!relocs.empty() && relocs[0]->symbol && gArch->acceptsUnresolvedJump(relocs[0]->symbol)) return false;
  disable();
  return true;
}

// Builds the control-flow graph. Nodes 0 and 1 are entry and exit, real blocks start at 2, and a
// node's id is its index in nodes.
void Function::disableOutlining() {
  entry = pseudoBlock(object);
  exit = pseudoBlock(object);
  entry->id = 0;
  exit->id = 1;
  nodes.push_back(entry.get());
  nodes.push_back(exit.get());
  for (BasicBlock *b : blocks) {
    b->id = static_cast<uint32_t>(nodes.size());
    nodes.push_back(b);
  }
  addEdge(entry.get(), blocks.empty() ? exit.get() : blocks[0], EDGE_FALLTHROUGH);
  uint32_t lastOriginalId = static_cast<uint32_t>(nodes.size()) - 1;
  // The size is read again on each round because SplitBlock appends to nodes, so new parts are
  // visited too. A branch met a second time this way only finds its existing edge in addEdge.
  for (size_t i = 2; i < nodes.size() && !disabled_; i++) {
    BasicBlock *node = nodes[i];
    Address insnAddr = node->address;
    try {
      /* Every instruction must decode (the marks decode them all); one that
      ** does not gives up on the function like any failure here. */
      if (node->bytes.empty()) PA_THROW_IN("getLastInstIterator", "Empty BasicBlock");
      const uint8_t *begin = node->bytes.data();
      for (InstIterator it(begin, begin + node->size()); !it.atEnd(); ++it) {
        // Remembers the instruction being decoded, so that the handler below looks up relocations
        // at the one that failed.
        insnAddr = node->address.at(node->address.off + static_cast<uint32_t>(it.pos - begin));
        *it;
      }
      handleNode(node, lastOriginalId);
    } catch (const PAException &e) {
      if (verbose())
        std::cout << "Skipping function: " << name_ << " - '" << e.what() << "' at insn address " << insnAddr << "\n";
      if (unknownTarget(object->relocationsAt(insnAddr))) break;
    }
  }
}

// Adds the edge for the branch that ends the block: a return leads to exit, a jump to the block at
// its target. A target inside a block first splits that block, so that edges always lead to a
// block's start.
void Function::handleNode(BasicBlock *node, uint32_t lastOriginalId) {
  InstIterator last = getLastInstIterator(node);
  const TAMBInstruction &insn = *last;
  if (!insn.isBranch()) return;
  BranchType bt = insn.GetBranchType();
  if (bt.type == BranchType::Call) return;
  if (bt.type == BranchType::Return) {
    addEdge(node, exit.get(), 0);
    return;
  }
  uint32_t offset = static_cast<uint32_t>(last.pos - node->bytes.data());
  Address insnAddr = node->address.at(node->address.off + offset);
  std::vector<const Relocation *> relocs = object->relocationsAt(insnAddr);
  uint32_t target = insn.GetTargetVMA(node->vma + offset, relocs);
  if (target == unknownVMA) {
    unknownTarget(relocs);
    return;
  }
  InstSequence seq(target, 1, vmemmap_);
  if (gArch->isInSkipBlock(seq.first.blockState)) return;
  BasicBlock *dst = seq.block;
  if (std::find(nodes.begin(), nodes.end(), dst) == nodes.end()) {
    auto other = object->functionSymbols.find(dst->address);
    // A jump to the start of another function counts as leaving through exit only from the last
    // block the function had before splitting.
    if (other != object->functionSymbols.end() && node->id == lastOriginalId) {
      if (verbose())
        std::cout << "Jump from function " << name_ << " to function " << other->second->name << ". Tailcall?\n";
      addEdge(node, exit.get(), 0);
      return;
    }
    if (verbose()) std::cout << "dst_bb not found in crt function; relocation, tailcall?\n";
    unknownTarget(relocs);
    return;
  }
  if (target == dst->vma) {
    addEdge(node, dst, 0);
    return;
  }
  BasicBlock *from = node;
  BasicBlock *split = SplitBlock(dst, target - dst->vma);
  // When a block jumps into itself, the branch now sits in the new part. A block at 0x8000 of 8
  // bytes with a jump at 0x8006 to 0x8004 is cut at 0x8004, and the edge runs from the new part to
  // itself.
  if (dst == node) from = split;
  addEdge(from, split, 0);
}

// Cuts node at offset and returns the new rear part, which the section owns. handleNode passes
// only nonzero offsets, so the front part keeps some bytes.
BasicBlock *Function::SplitBlock(BasicBlock *node, uint32_t offset) {
  if (!node || !node->isBasicBlock()) PA_THROW("NULL or data block");
  if (offset >= node->size()) PA_THROW("Invalid split offset");
  /* Sections are laid out in ascending VMA order: the last one starting at
  ** or below the block holds it. */
  auto at = std::upper_bound(sections_.begin(), sections_.end(), node->vma,
                             [](uint32_t v, const Section *s) { return v < s->vma; });
  Section *home = at == sections_.begin() ? nullptr : *std::prev(at);
  if (!home) PA_THROW("Block not found in Section");
  auto nb = std::make_unique<BasicBlock>(node->bytes.data() + offset, node->size() - offset, node->object,
                                         node->address.at(node->address.off + offset), node->vma + offset);
  BasicBlock *b = nb.get();
  // Must follow the copy of the rear bytes above. The instruction list goes as well, since its
  // offsets would reach past the shortened block.
  node->bytes.resize(offset);
  node->insnStarts.clear();
  home->insertAfter(node, std::move(nb));
  vmemmap_[b->vma] = b;
  blocks.insert(std::upper_bound(blocks.begin(), blocks.end(), b,
                                 [](const BasicBlock *x, const BasicBlock *y) { return x->vma < y->vma; }),
                b);
  b->id = static_cast<uint32_t>(nodes.size());
  nodes.push_back(b);
  /* The old block's outgoing edges now leave from the part that ends it. */
  for (Edge *e : node->successors) {
    e->from = b;
    b->successors.push_back(e);
  }
  node->successors.clear();
  addEdge(node, b, EDGE_FALLTHROUGH);
  return b;
}

// A set bit excludes an instruction. The first pass sizes and clears the bits, so marks from
// markRelativeBranchSpans would be lost if it ran earlier.
void Function::determineEligibleInstructions() {
  /* First pass: size the marks, collect the used registers, match the frame
  ** save of the first block (never for TAMB). */
  bool first = true;
  int frameSave = -1, frameSetup = -1;
  uint32_t otherRegs = 0;
  BasicBlock *firstBlock = nullptr;
  for (size_t n = 2; n < nodes.size(); n++) {
    BasicBlock *b = nodes[n];
    if (b->disabled) continue;
    if (b->bytes.empty()) PA_THROW_IN(first ? "getUsedRegsLRSave" : "getUsedRegs", "Empty BasicBlock");
    uint32_t count = 0;
    for (InstIterator i(b->bytes.data(), b->bytes.data() + b->size()); !i.atEnd(); ++i, count++) {
      uint32_t regs = i->usedRegs();
      usedRegs |= regs;
      if (first) {
        if (gArch->isFrameSaveFlags(regs)) frameSave = static_cast<int>(count);
        if (i->endsFrameSetup()) frameSetup = static_cast<int>(count);
      } else {
        otherRegs |= regs;
      }
    }
    b->insnBits.resize(0);
    b->insnBits.resize(count);
    if (first) firstBlock = b;
    first = false;
  }
  // Both are -1 when neither was seen, which also counts as a match but marks nothing. A match at
  // index 2 marks instructions 0 to 2 of the first block.
  frameSaveMatched = frameSave == frameSetup;
  if (frameSaveMatched && frameSave >= 0 && firstBlock)
    for (int i = 0; i <= frameSave; i++) firstBlock->insnBits.set(static_cast<uint32_t>(i));
  // A frame save in a later block undoes the match, so the marks just set are taken back before
  // stack access is judged.
  if (frameSaveMatched && gArch->isFrameSaveFlags(otherRegs)) {
    frameSaveMatched = false;
    if (firstBlock)
      for (uint32_t i = 0; i < firstBlock->insnBits.size(); i++) firstBlock->insnBits.set(i, false);
  }
  bool stackAllowed = gArch->allowStackAccess(frameSaveMatched, usedRegs);

  /* Second pass: the marks. */
  for (size_t n = 2; n < nodes.size(); n++) {
    BasicBlock *b = nodes[n];
    if (b->disabled) continue;
    if (b->bytes.empty() || b->insnBits.empty())
      PA_THROW_IN("determineEligibleInstructions", "Empty BasicBlock/insnBits");
    const uint8_t *begin = b->bytes.data(), *end = begin + b->size();
    uint32_t i = 0, count = b->insnBits.size();
    for (InstIterator it(begin, end); !it.atEnd(); ++it, i++) {
      Address at = b->address.at(b->address.off + static_cast<uint32_t>(it.pos - begin));
      // Something refers to an address inside the block. The first instruction is exempt, as it is
      // the block's own start.
      bool targeted = i > 0 && (object->relocationsByTarget.count(at) || object->symbolsByAddress.count(at));
      if (i + 1 == count && it->isBranch()) {
        bool selfJump = false;
        try {
          BranchType bt = it->GetBranchType();
          selfJump = bt.type == BranchType::Jump &&
                     it->GetTargetVMA(b->vma + static_cast<uint32_t>(it.pos - begin), object->relocationsAt(at)) == b->vma;
        } catch (const PAException &) {
        }
        // A final branch stays unmarked only if it jumps to the start of its own block and nothing
        // refers to its address. A target that cannot be worked out counts as no self-jump.
        if (!selfJump || targeted) b->insnBits.set(i);
        continue;
      }
      uint32_t regs = it->usedRegs();
      if (gArch->excludesByFlags(regs) || (gArch->usesStackPointer(regs) && !stackAllowed) || targeted)
        b->insnBits.set(i);
    }
  }
}

/* ---- pc-relative spans ---- */

void markRelativeBranchSpans(const Section &section) {
  /* Every instruction of the section's basic blocks, in VMA order. */
  struct Insn { BasicBlock *block; uint32_t index, vma; };
  std::vector<Insn> insns;
  std::vector<std::pair<uint32_t, uint32_t>> spans;
  for (const auto &blk : section.blocks) {
    if (!blk->isBasicBlock() || blk->bytes.empty()) continue;
    BasicBlock *b = static_cast<BasicBlock *>(blk.get());
    const uint8_t *begin = b->bytes.data(), *end = begin + b->size();
    uint32_t i = 0;
    for (InstIterator it(begin, end); !it.atEnd() && it.pos + it.length() <= end; ++it, i++) {
      uint32_t off = static_cast<uint32_t>(it.pos - begin), src = b->vma + off;
      insns.push_back(Insn{b, i, src});
      const TAMBInstruction *insn;
      try {
        insn = &*it;
      } catch (const PAException &) {
        continue;
      }
      if (!insn->isRelativeBranch() || !b->object->relocationsAt(b->address.at(b->address.off + off)).empty()) continue;
      /* The displacement counts the bytes from the next instruction up to a
      ** forward target, or from a backward target up to the branch. */
      uint32_t dst = insn->relativeTarget(src), next = src + 2;
      // A branch at 0x100 to 0x108 covers [0x102, 0x108); one at 0x108 back to 0x100 covers
      // [0x100, 0x108). A branch to itself or to the next address covers nothing.
      if (dst > next)
        spans.emplace_back(next, dst);
      else if (dst < src)
        spans.emplace_back(dst, src);
    }
  }
  /* Sweep over [lo, hi): +1 where a span starts, -1 where it ends. */
  std::vector<int> depth(insns.size() + 1, 0);
  auto firstAtOrAbove = [&](uint32_t v) {
    return static_cast<size_t>(std::lower_bound(insns.begin(), insns.end(), v,
                                                [](const Insn &x, uint32_t y) { return x.vma < y; }) - insns.begin());
  };
  for (auto &s : spans) {
    size_t lo = firstAtOrAbove(s.first), hi = firstAtOrAbove(s.second);
    if (lo < hi) depth[lo]++, depth[hi]--;
  }
  int open = 0;
  for (size_t k = 0; k < insns.size(); k++) {
    // The running sum counts the spans open at instruction k. Spans [1, 4) and [2, 3) give 0, 1,
    // 2, 1, 0, so instructions 1 to 3 are marked.
    open += depth[k];
    BasicBlock *b = insns[k].block;
    if (open > 0 && !b->disabled && insns[k].index < b->insnBits.size()) b->insnBits.set(insns[k].index);
  }
}

}  // namespace pa
