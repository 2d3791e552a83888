// The repeated-sequence search and candidate evaluation of one run.
#include "pa/CodeOutliner.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "pa/PAException.h"
#include "pa/Settings.h"
#include "pa/SuffixArray.h"

namespace pa {

namespace {

/* An instruction's identity: its code and the relocations that patch it
** (type, addend and symbol; where the relocation sits does not count). */
struct InsnKey {
  // The overload below makes this a strict weak order for the dictionary map: code first, then the
  // number of relocations, then each relocation field in turn. Comparing the counts first lets the
  // loop index both vectors with one bound. Two CALLs with equal code but different target symbols
  // therefore get different keys and are never treated as a repeat.
  uint32_t code;
  struct Rel {
    uint32_t type, addend;
    Address symbol;
  };
  std::vector<Rel> relocs;
  friend bool operator<(const InsnKey &a, const InsnKey &b) {
    if (a.code != b.code) return a.code < b.code;
    if (a.relocs.size() != b.relocs.size()) return a.relocs.size() < b.relocs.size();
    for (size_t i = 0; i < a.relocs.size(); i++) {
      const Rel &x = a.relocs[i], &y = b.relocs[i];
      if (x.type != y.type) return x.type < y.type;
      if (x.addend != y.addend) return x.addend < y.addend;
      if (x.symbol != y.symbol) return x.symbol < y.symbol;
    }
    return false;
  }
};

}  // namespace

struct CodeOutliner::Impl {
  // A minimum of zero is refused because the LCP scan would then open a range for every entry,
  // even between suffixes that share nothing.
  explicit Impl(uint32_t minLen, const ObjectInfo *o) : minSeqLen(minLen), object(o) {
    if (minSeqLen == 0) PA_THROW("minSeqLen != 0");
  }

  // One symbol per instruction, with one separator after each sequence. wideInsnFlags runs
  // parallel to it, so the two must be pushed to together.
  std::vector<uint32_t> symbolText;
  std::vector<bool> wideInsnFlags;
  // Maps an instruction's identity to its symbol. Numbers start at 1, since 0 marks a separator
  // while sequences are being added.
  std::map<InsnKey, uint32_t> dictionary;
  // Text position of a sequence's first instruction, mapped to its PC. It holds just the sequences
  // long enough to enter the text.
  std::map<uint32_t, uint32_t> idx2PC;
  // Start PC mapped to the exclusive end PC of each sequence added, including those too short for
  // the text.
  std::map<uint32_t, uint32_t> addedRanges;
  uint32_t minSeqLen;
  uint32_t nextInsnUID = 1;
  // Owned through pointers so that a candidate's address stays the same while the vector grows;
  // SeqOccurrence::seq points at these objects.
  std::vector<std::unique_ptr<RepeatedSequence>> candidates;
  std::vector<SeqOccurrence> occurrences;
  std::vector<int32_t> sa;
  OutlinerStats stats{};
  const ObjectInfo *object;
  /* Relocations by the VMA of the bytes they patch (accepted sections),
  ** in the model's order where VMAs are equal. */
  std::vector<std::pair<uint32_t, const Relocation *>> relocsByVma;
  bool relocsIndexed = false;

  // Runs once, from the first addInsnSequence. The stable sort keeps relocations at one VMA in the
  // model's order, which matters because keyOf records them in order and InsnKey compares them
  // position by position.
  void indexRelocations() {
    relocsIndexed = true;
    if (!object) return;
    for (const auto &e : object->relocationsByLocation)
      if (e.second->inAccepted) relocsByVma.emplace_back(e.second->sectionBase + e.second->offset(), e.second.get());
    std::stable_sort(relocsByVma.begin(), relocsByVma.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
  }

  InsnKey keyOf(const uint8_t *p, uint32_t len, uint32_t pc) const {
    InsnKey k;
    // Little-endian assembly: bytes 0E 94 give 0x940E. The top byte is cast before its shift, so a
    // value of 0x80 or more does not move into an int's sign bit.
    k.code = len == 4 ? uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24) : uint32_t(p[0] | p[1] << 8);
    auto from = std::lower_bound(relocsByVma.begin(), relocsByVma.end(), pc,
                                 [](const std::pair<uint32_t, const Relocation *> &e, uint32_t v) { return e.first < v; });
    // The lower bound guarantees that it->first is not below pc, so the unsigned difference is the
    // offset into the instruction. Testing that offset, not pc + len, also works at the top of the
    // address space.
    for (auto it = from; it != relocsByVma.end() && it->first - pc < len; ++it) {
      const Relocation *r = it->second;
      k.relocs.push_back(InsnKey::Rel{r->type, r->Addend(), r->symbolEntry});
    }
    return k;
  }

  /* The PC of every text position from the first sequence on, counted from
  ** the nearest sequence start below it; made once the text is complete,
  ** since the search asks for the PCs of all occurrences of every candidate. */
  std::vector<uint32_t> pcOf;
  uint32_t firstPos = 0;

  // Walks the text once, adding 4 or 2 bytes per entry. The 2 bytes counted for a separator do no
  // harm: the next sequence's start resets pc from idx2PC.
  void computePCs() {
    pcOf.assign(symbolText.size(), 0);
    if (idx2PC.empty()) return;
    firstPos = idx2PC.begin()->first;
    auto next = idx2PC.begin();
    uint32_t pc = 0;
    for (uint32_t i = firstPos; i < pcOf.size(); i++) {
      if (next != idx2PC.end() && next->first == i) pc = (next++)->second;
      pcOf[i] = pc;
      pc += wideInsnFlags[i] ? 4 : 2;
    }
  }

  // Valid only after computePCs. Before that pcOf is empty and any position throws.
  uint32_t getInsnPC(uint32_t pos) const {
    if (idx2PC.empty() || pos < firstPos || pos >= pcOf.size()) PA_THROW_IN("getInsnPC", "it != idx2PC.begin ()");
    return pcOf[pos];
  }

  uint32_t bytesOf(uint32_t pos, uint32_t length) const {
    uint32_t b = 0;
    for (uint32_t i = 0; i < length; i++) b += wideInsnFlags[pos + i] ? 4 : 2;
    return b;
  }

  void getOutlineInfo(uint32_t L, uint32_t first, uint32_t last, const GetOutlineInfoCB &cb);
  void repeatedSeqsFromLCP(const std::vector<int32_t> &lcp, const GetOutlineInfoCB &cb);
};

CodeOutliner::CodeOutliner(uint32_t minSeqLen, const ObjectInfo *relocations)
    : impl_(std::make_unique<Impl>(minSeqLen, relocations)) {}
CodeOutliner::~CodeOutliner() = default;
const OutlinerStats &CodeOutliner::stats() const { return impl_->stats; }
const std::vector<uint32_t> &CodeOutliner::symbolText() const { return impl_->symbolText; }

// Checks the sequence, then turns it into symbols. The lengths are collected in a first pass, so a
// badly sized instruction throws before anything is stored in the text, the dictionary or the
// ranges. PCs must not wrap, and ranges must not overlap, but they may touch.
void CodeOutliner::addInsnSequence(const uint8_t *begin, const uint8_t *end, uint32_t pc) {
  Impl &m = *impl_;
  if (!m.relocsIndexed) m.indexRelocations();
  if (!begin || end <= begin) PA_THROW("Empty instruction sequence");
  std::vector<uint32_t> lengths;
  for (const uint8_t *p = begin; p < end;) {
    // Tested before instructionLength, so that at least one halfword is there to be read.
    if (end - p < 2) PA_THROW("Only 16- and 32-bit instructions are supported");
    uint32_t len = gArch->instructionLength(p);
    if ((len != 2 && len != 4) || p + len > end) PA_THROW("Only 16- and 32-bit instructions are supported");
    lengths.push_back(len);
    p += len;
  }
  uint32_t size = static_cast<uint32_t>(end - begin), endPC = pc + size;
  if (endPC < pc) PA_THROW("32-bit PC wrap-around");
  m.stats.totalBytes += size;
  // Ranges in the map are disjoint, so only the two neighbours can collide: the first one starting
  // at or after pc, and the one before it. With 0x100 to 0x110 present, a sequence at 0x110 is
  // accepted, because the earlier end is not above pc, while one at 0x10E is refused.
  auto next = m.addedRanges.lower_bound(pc);
  if ((next != m.addedRanges.end() && next->first < endPC) ||
      (next != m.addedRanges.begin() && std::prev(next)->second > pc))
    PA_THROW("Overlapping instruction sequence");
  m.addedRanges.emplace(pc, endPC);
  uint32_t count = static_cast<uint32_t>(lengths.size());
  // Too short to contain a candidate. It still counts in the totals, and its range stays recorded
  // for the overlap test, but it gets no text, symbols or idx2PC entry.
  if (count < m.minSeqLen) {
    m.stats.totalInsns += count;
    return;
  }
  m.idx2PC[static_cast<uint32_t>(m.symbolText.size())] = pc;
  const uint8_t *p = begin;
  uint32_t at = pc;
  for (uint32_t len : lengths) {
    // try_emplace leaves a known key's number alone, and the counter moves only on a real
    // insertion, so instruction symbols are dense from 1.
    auto ins = m.dictionary.try_emplace(m.keyOf(p, len, at), m.nextInsnUID);
    if (ins.second) m.nextInsnUID++;
    m.symbolText.push_back(ins.first->second);
    m.wideInsnFlags.push_back(len == 4);
    p += len;
    at += len;
  }
  // The separator keeps a repeat from running out of one sequence into the next. It stays 0 until
  // findRepeatedSequences gives it a number of its own.
  m.symbolText.push_back(0);
  m.wideInsnFlags.push_back(false);
  m.stats.totalInsns += count;
  m.stats.consideredInsns += count;
  m.stats.uniqueInsns = m.nextInsnUID - 1;
}

// Runs the whole search: suffix array, LCP ranges to candidates, overlap resolution, merging, then
// one process call per candidate that still gains. All sequences must have been added before,
// since the text is closed here.
void CodeOutliner::findRepeatedSequences(const ProcessRepeatedSequenceCB &process, const GetOutlineInfoCB &getInfo) {
  Impl &m = *impl_;
  if (m.addedRanges.empty()) {
    std::cout << "No instructions specified, no outlining will be done." << std::endl;
    return;
  }
  // Numbering the separators below moves nextInsnUID past uniqueInsns, so once a text with
  // separators has been searched, calling again without adding a sequence throws here.
  if (m.stats.uniqueInsns != m.nextInsnUID - 1) PA_THROW("stats.uniqueInsns == nextInsnUID - 1");
  auto started = std::chrono::steady_clock::now();

  /* Separators become symbols that occur once, above every instruction. */
  for (uint32_t &s : m.symbolText)
    if (s == 0) s = m.nextInsnUID++;
  // A single 0 ends the text. It is lower than all other symbols and occurs once, so no repeat can
  // include it. The extra flag keeps both vectors the same length for computePCs.
  m.symbolText.push_back(0);
  m.wideInsnFlags.push_back(false);
  m.computePCs();
  // nextInsnUID is one above the largest symbol in use, which makes it the alphabet size.
  m.sa = buildSuffixArray(m.symbolText, uint64_t(m.nextInsnUID));
  std::vector<int32_t> lcp = computeLcp(m.symbolText, m.sa);
  m.repeatedSeqsFromLCP(lcp, getInfo);

  // resolveOverlaps stops scanning at the first start beyond an occurrence's end, so it needs
  // position order. Stability keeps discovery order at equal positions, which decides complete
  // ties there.
  std::stable_sort(m.occurrences.begin(), m.occurrences.end(),
                   [](const SeqOccurrence &a, const SeqOccurrence &b) { return a.pos < b.pos; });
  for (auto &c : m.candidates) c->occs.clear();
  // Indices into the table are recorded only after the sort, which would otherwise make them point
  // at other entries.
  for (uint32_t i = 0; i < m.occurrences.size(); i++) m.occurrences[i].seq->occs.push_back(i);
  resolveOverlaps(m.occurrences);
  std::vector<RepeatedSequence *> list;
  for (auto &c : m.candidates) list.push_back(c.get());
  // The callback may trim candidates of different origin down to the same instructions; merging
  // lets them share one body.
  mergeEqualSequences(list, m.occurrences, m.symbolText);

  for (RepeatedSequence *c : list) {
    if (c->gain == 0) continue;
    std::vector<uint32_t> occPCs;
    // Disabled occurrences are left out. After a merge the PCs need not be ascending, since one
    // candidate's list was appended to another's.
    for (uint32_t i : c->occs)
      if (!m.occurrences[i].disabled) occPCs.push_back(m.getInsnPC(m.occurrences[i].pos));
    if (occPCs.size() < 2) PA_THROW("occPCs.size () >= 2");
    if (process(c->key.type, c->length, occPCs.data(), static_cast<uint32_t>(occPCs.size())) != 0)
      PA_THROW("processRepeatedSequenceCB failure");
    m.stats.outlinedSeqs++;
    m.stats.outlinedOccs += static_cast<uint32_t>(occPCs.size());
    m.stats.gainBytes += c->gain;
  }
  m.stats.elapsedSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

// Finds each maximal rank range whose suffixes share at least minSeqLen symbols. lcp[i] relates
// ranks i and i + 1, and the stack holds open ranges with strictly rising values. With a minimum
// of 2 and lcp 0, 3, 3, 2, 0, length 3 is reported for ranks 1 to 3 and then length 2 for ranks 1
// to 4.
void CodeOutliner::Impl::repeatedSeqsFromLCP(const std::vector<int32_t> &lcp, const GetOutlineInfoCB &cb) {
  struct Open {
    uint32_t value, start;
  };
  std::vector<Open> stack;
  for (uint32_t i = 0; i < lcp.size(); i++) {
    uint32_t L = static_cast<uint32_t>(lcp[i]);
    if (L >= minSeqLen) {
      uint32_t start = i;
      bool equal = false;
      while (!stack.empty()) {
        Open top = stack.back();
        if (L == top.value) {
          equal = true;
          break;
        }
        if (L > top.value) break;
        // The shorter prefix is shared by the suffixes of the range being closed too, so the new
        // range begins where that one began.
        start = top.start;
        getOutlineInfo(top.value, top.start, i, cb);
        stack.pop_back();
      }
      if (!equal) stack.push_back(Open{L, start});
    } else if (!stack.empty()) {
      for (const Open &o : stack) getOutlineInfo(o.value, o.start, i, cb);
      stack.clear();
    }
  }
  // Ranges are closed only by a later, smaller value, so the lcp array has to end with an entry
  // below minSeqLen.
  if (!stack.empty()) PA_THROW("ranges not empty");
}

// Reduces sorted positions of one repeat of length L to a set without overlaps. False means that
// fewer than two would remain; pos is then left as it was.
bool selectOccurrences(std::vector<uint32_t> &pos, uint32_t L) {
  size_t n = pos.size();
  if (n >= 2) {
    bool run = true;
    // Positions such as 5, 6, 7 mean one instruction repeated over and over. Only the first is
    // kept, and a single occurrence can't show a gain in updateGain, so the caller drops the
    // candidate.
    for (size_t i = 1; i < n && run; i++) run = pos[i] == pos[i - 1] + 1;
    if (run) {
      pos.resize(1);
      return true;
    }
  }
  /* The overlap graph of equal-length occurrences at sorted positions is
  ** an interval graph: i's partners are the live positions within L of it
  ** on either side.  The greedy choice (most overlaps, then the lowest
  ** position) is kept in an ordered set and partners are found by walking
  ** the list of live positions, so no pair list is ever built. */
  std::vector<uint32_t> deg(n, 0);
  // lo and hi only move forward, so counting is linear. For positions 0, 2, 4, 10 and L = 3 the
  // degrees are 1, 2, 1, 0. Position 2 is removed first, the degrees of 0 and 4 fall to zero, and
  // 0, 4, 10 remain.
  for (size_t i = 0, lo = 0, hi = 0; i < n; i++) {
    while (static_cast<uint64_t>(pos[lo]) + L <= pos[i]) lo++;
    if (hi < i) hi = i;
    while (hi + 1 < n && pos[hi + 1] < static_cast<uint64_t>(pos[i]) + L) hi++;
    deg[i] = static_cast<uint32_t>(hi - lo);
  }
  auto byChoice = [](const std::pair<uint32_t, size_t> &a, const std::pair<uint32_t, size_t> &b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  };
  std::set<std::pair<uint32_t, size_t>, decltype(byChoice)> queue(byChoice);
  for (size_t i = 0; i < n; i++)
    if (deg[i]) queue.insert({deg[i], i});
  if (queue.empty()) return true;
  std::vector<size_t> prev(n), next(n);
  for (size_t i = 0; i < n; i++) prev[i] = i - 1, next[i] = i + 1;  /* n and SIZE_MAX end the list */
  std::vector<bool> removed(n, false);
  size_t removedCount = 0;
  auto drop = [&](size_t j) {
    // The degree is part of the set's key, so the entry must be erased under its old degree before
    // that changes. A position whose degree reaches zero leaves the queue and is kept.
    queue.erase({deg[j], j});
    if (--deg[j]) queue.insert({deg[j], j});
  };
  while (!queue.empty()) {
    size_t best = queue.begin()->second;
    // Two live positions are left and they still overlap; removing one would leave nothing to
    // share.
    if (n == removedCount + 2) return false;
    queue.erase(queue.begin());
    removed[best] = true;
    removedCount++;
    for (size_t j = prev[best]; j < n && static_cast<uint64_t>(pos[j]) + L > pos[best]; j = prev[j]) drop(j);
    for (size_t j = next[best]; j < n && pos[j] < static_cast<uint64_t>(pos[best]) + L; j = next[j]) drop(j);
    // Unlinking comes after both walks, which start from best's own links. Later walks then meet
    // live positions only.
    if (prev[best] < n) next[prev[best]] = next[best];
    if (next[best] < n) prev[next[best]] = prev[best];
  }
  std::vector<uint32_t> kept;
  for (size_t i = 0; i < n; i++)
    if (!removed[i]) kept.push_back(pos[i]);
  pos.swap(kept);
  return true;
}

// Compares the bytes of all copies with the calls plus one shared body. Three copies of 10 bytes
// with callCost 4 and extraCost 2 take 30 bytes inline and 12 + 10 + 2 = 24 outlined, a gain of 6.
// The comparison guards the unsigned subtraction, so a loss becomes 0.
void updateGain(RepeatedSequence &s) {
  uint32_t inlineSize = s.numOccs * s.bytes;
  uint32_t outlinedSize = s.numOccs * s.key.callCost + s.bytes + s.key.extraCost;
  s.gain = inlineSize > outlinedSize ? inlineSize - outlinedSize : 0;
  if (verbose())
    std::cout << "original size (0=disabled): " << inlineSize << ", new size: " << outlinedSize
              << (s.gain ? " +++" : "") << "\n\n";
}

// Turns the suffixes at ranks first to last, both included, into a candidate, lets the callback
// price and trim it, and keeps it only if it gains.
void CodeOutliner::Impl::getOutlineInfo(uint32_t L, uint32_t first, uint32_t last, const GetOutlineInfoCB &cb) {
  std::vector<uint32_t> positions;
  for (uint32_t r = first; r <= last; r++) positions.push_back(static_cast<uint32_t>(sa[r]));
  std::sort(positions.begin(), positions.end());
  // Occurrences of length 1 cannot overlap, and the run shortcut would wrongly fold adjacent ones
  // into one.
  if (L != 1 && !selectOccurrences(positions, L)) return;

  candidates.push_back(std::make_unique<RepeatedSequence>());
  RepeatedSequence &c = *candidates.back();
  c.numOccs = static_cast<uint32_t>(positions.size());
  c.length = L;
  c.key = SequenceKey{0, 0, 0};
  c.bytes = c.gain = 0;
  std::vector<uint32_t> addrs;
  for (uint32_t p : positions) addrs.push_back(getInsnPC(p));
  uint32_t count = c.numOccs, length = L, trim = 0, numOccs = count;
  // The callback must set a non-zero type. It may shorten length, set trim to the instructions cut
  // from the front, and mark entries of addrs as droppedOccurrence while lowering numOccs by the
  // same number.
  if (cb(c.key, length, addrs.data(), numOccs, trim) != 0) PA_THROW_IN("operator()", "getOutlineInfoCB failure");
  if (c.key.type == 0) PA_THROW("getOutlineInfo() didn't set sequence type");
  if (length + trim > L || numOccs > count) PA_THROW("trimmed sequence larger or more occurrences");
  uint32_t dropped = static_cast<uint32_t>(std::count(addrs.begin(), addrs.end(), droppedOccurrence));
  if (numOccs + dropped != count) PA_THROW("inconsistent number of occurrences");
  // Testing trim is unnecessary: length + trim is at most L, so an unchanged length means trim is
  // 0. With L = 8, trim 2 and length 5, an occurrence at 40 moves to 42 and covers 42 to 46.
  if (numOccs != count || length != L) {
    std::vector<uint32_t> moved;
    for (size_t i = 0; i < positions.size(); i++)
      if (addrs[i] != droppedOccurrence) moved.push_back(trim + positions[i]);
    positions.swap(moved);
  }
  c.numOccs = numOccs;
  c.length = length;
  c.bytes = length && !positions.empty() ? bytesOf(positions[0], length) : 0;
  updateGain(c);
  // Popped before any occurrence is stored, so no table entry is left pointing at a destroyed
  // candidate.
  if (c.gain == 0) {
    candidates.pop_back();
    return;
  }
  for (uint32_t p : positions) occurrences.push_back(SeqOccurrence{&c, p, false});
}

// Settles overlaps between candidates in one pass over the position-sorted table. Each loss lowers
// the loser's numOccs and gain at once, so later comparisons see current values.
void resolveOverlaps(std::vector<SeqOccurrence> &table) {
  // What losing one occurrence costs. With more than two left it is the saving of one call site;
  // with exactly two, the candidate dies and its whole gain is lost. Candidates enter with a gain,
  // which implies bytes above callCost, so the subtraction does not wrap.
  auto value = [](const RepeatedSequence &x) { return x.numOccs > 2 ? x.bytes - x.key.callCost : x.gain; };
  for (size_t e = 0; e < table.size(); e++) {
    SeqOccurrence &E = table[e];
    if (E.disabled) continue;
    RepeatedSequence &A = *E.seq;
    if (A.gain == 0) {
      E.disabled = true;
      continue;
    }
    uint32_t end = E.pos + A.length;
    for (size_t f = e + 1; f < table.size() && table[f].pos < end; f++) {
      SeqOccurrence &F = table[f];
      if (F.disabled) continue;
      RepeatedSequence &B = *F.seq;
      uint32_t va = value(A), vb = value(B);
      // Higher value wins, then more bytes, then more occurrences. On a complete tie the earlier
      // table entry stays.
      bool aWins = va != vb ? va > vb : A.bytes != B.bytes ? A.bytes > B.bytes : A.numOccs >= B.numOccs;
      if (aWins) {
        F.disabled = true;
        B.numOccs--;
        if (B.numOccs > 1)
          updateGain(B);
        else
          B.gain = 0;
      } else {
        E.disabled = true;
        A.numOccs--;
        if (A.numOccs < 2)
          A.gain = 0;
        else
          updateGain(A);
        // E no longer occupies its range, so the entries after it must not be weighed against it.
        break;
      }
    }
  }
}

// Joins candidates with equal length, symbols and sequence key. Two candidates of two 14-byte
// copies each, with callCost 4 and extraCost 2, gain 4 apiece; merged, 56 bytes become 16 + 14 + 2
// = 32, a gain of 24.
void mergeEqualSequences(const std::vector<RepeatedSequence *> &candidates, std::vector<SeqOccurrence> &table,
                         const std::vector<uint32_t> &text) {
  std::map<uint32_t, std::vector<RepeatedSequence *>> byLength;
  for (RepeatedSequence *c : candidates)
    if (c->gain != 0) byLength[c->length].push_back(c);
  for (auto &group : byLength) {
    if (group.second.size() < 2) continue;
    // Disabled entries go first, so that occs[0] is a live occurrence and occs.size() can serve as
    // numOccs after a merge.
    for (RepeatedSequence *c : group.second)
      c->occs.erase(std::remove_if(c->occs.begin(), c->occs.end(), [&](uint32_t i) { return table[i].disabled; }),
                    c->occs.end());
    /* Content groups, in candidate-list order. */
    std::map<std::vector<uint32_t>, std::vector<RepeatedSequence *>> byContent;
    for (RepeatedSequence *c : group.second) {
      if (c->occs.empty()) continue;
      uint32_t p = table[c->occs[0]].pos;
      std::vector<uint32_t> content(text.begin() + p, text.begin() + p + c->length);
      byContent[content].push_back(c);
    }
    for (auto &cg : byContent) {
      std::vector<RepeatedSequence *> &g = cg.second;
      for (size_t i = 0; i < g.size(); i++) {
        if (!g[i]) continue;
        for (size_t j = i + 1; j < g.size(); j++) {
          if (!g[j] || !gArch->isSameSequenceKey(g[i]->key, g[j]->key)) continue;
          RepeatedSequence &P = *g[i], &Q = *g[j];
          for (uint32_t o : Q.occs) table[o].seq = &P;
          P.occs.insert(P.occs.end(), Q.occs.begin(), Q.occs.end());
          Q.occs.clear();
          // Zero gain makes findRepeatedSequences pass over the absorbed candidate, and the null
          // entry below keeps it out of further pairings.
          Q.gain = Q.numOccs = 0;
          P.numOccs = static_cast<uint32_t>(P.occs.size());
          updateGain(P);
          g[j] = nullptr;
        }
      }
    }
  }
}

/* ---- the TAMB callback ---- */

SkipTrim OfsLenWOPartialITBlocks(const InstSequence &seq, uint32_t length) {
  InstIterator it = seq.first;
  uint32_t lead = 0;
  if (gArch->isInSkipBlock(it.blockState)) {
    while (it != seq.last && gArch->isInSkipBlock(it.blockState)) {
      ++it;
      lead++;
    }
  }
  uint32_t seen = 0, required = 0;
  bool pending = false;
  for (; it != seq.last; ++it) {
    uint16_t w = it.word();
    bool skip = gArch->isSkipInstruction(w);
    if (!pending) {
      if (skip) {
        pending = true;
        seen = 1;
        required = gArch->skipBlockLength(w);
      }
      continue;
    }
    if (skip) {
      if (!gArch->allowsOverlappingSkipBlocks()) PA_THROW("Overlapping IT blocks found inside sequence");
      // A skip inside an open block extends it. With block length 2 for both, required goes from 2
      // to 3, so the block closes only after the instruction following the second skip.
      required += gArch->skipBlockLength(w) - seen;
    }
    if (++seen >= required) pending = false;
  }
  uint32_t cut = pending ? seen : 0;
  // The test keeps the unsigned subtraction from wrapping; if nothing is left, the length is 0.
  uint32_t usable = length >= lead + cut ? length - lead - cut : 0;
  return SkipTrim{lead, usable};
}

/* OfsLenWOPartialITBlocks over the index's instruction table; false when
** the table does not describe all length instructions from vma inside one
** block, or a skip block overlaps one the Arch does not allow to: then the
** sequence itself is to be asked (and gives the error). */
static bool skipTrimFromTable(const VmaIndex &index, uint32_t vma, uint32_t length, SkipTrim &out) {
  // length must not be 0 here, because the loop ends by comparing k + 1 with it; skipTrimOf checks
  // that first.
  const VmaIndex::InsnInfo *e = index.insnAt(vma);
  if (!e) return false;
  uint32_t lead = 0, k = 0, seen = 0, required = 0;
  bool pending = false, leading = (e->flags & VmaIndex::INSN_IN_SKIP) != 0;
  for (;; k++) {
    if (!(e->flags & VmaIndex::INSN_START)) return false;
    // Once cleared, leading stays false. Later INSN_IN_SKIP marks belong to blocks begun inside
    // the sequence, which pending follows.
    if (leading && !(e->flags & VmaIndex::INSN_IN_SKIP)) leading = false;
    if (leading) {
      lead++;
    } else {
      bool skip = (e->flags & VmaIndex::INSN_SKIP) != 0;
      if (!pending) {
        if (skip) {
          pending = true;
          seen = 1;
          required = e->skipLength;
        }
      } else {
        if (skip) {
          if (!gArch->allowsOverlappingSkipBlocks()) return false;
          required += e->skipLength - seen;
        }
        if (++seen >= required) pending = false;
      }
    }
    if (k + 1 == length) break;
    if (e->flags & VmaIndex::INSN_LAST) return false;
    // The table has one entry per halfword, so a wide instruction takes two.
    e += e->flags & VmaIndex::INSN_WIDE ? 2 : 1;
  }
  uint32_t cut = pending ? seen : 0;
  out = SkipTrim{lead, length >= lead + cut ? length - lead - cut : 0};
  return true;
}

static SkipTrim skipTrimOf(const VMemMap &blocks, uint32_t vma, uint32_t length) {
  return OfsLenWOPartialITBlocks(InstSequence(vma, length, blocks), length);
}

static SkipTrim skipTrimOf(const VmaIndex &blocks, uint32_t vma, uint32_t length) {
  SkipTrim t;
  if (length != 0 && skipTrimFromTable(blocks, vma, length, t)) return t;
  return OfsLenWOPartialITBlocks(InstSequence(vma, length, blocks), length);
}

// Every occurrence must share one trimmed shape, so the largest lead and the smallest usable
// length win. A length of 0 ends the loop, as nothing can be outlined any more. Each occurrence
// pays for a call, and the body once for a return.
template <class Blocks>
static int outlineInfo(const Blocks &blocks, SequenceKey &key, uint32_t &length, uint32_t *occPCs, uint32_t &numOccs,
                       uint32_t &trim) {
  key.type = SEQ_CALL_RETURN;
  key.callCost = gArch->callSize();
  key.extraCost = gArch->returnSize();
  for (uint32_t i = 0; i < numOccs && length != 0; i++) {
    SkipTrim t = skipTrimOf(blocks, occPCs[i], length);
    trim = std::max(trim, t.lead);
    length = std::min(length, t.length);
  }
  return 0;
}

int tambOutlineInfo(const VMemMap &vmemmap, SequenceKey &key, uint32_t &length, uint32_t *occPCs, uint32_t &numOccs,
                    uint32_t &trim) {
  return outlineInfo(vmemmap, key, length, occPCs, numOccs, trim);
}

int tambOutlineInfo(const VmaIndex &index, SequenceKey &key, uint32_t &length, uint32_t *occPCs, uint32_t &numOccs,
                    uint32_t &trim) {
  return outlineInfo(index, key, length, occPCs, numOccs, trim);
}

GetOutlineInfoCB tambOutlineInfoCB(const VMemMap &vmemmap) {
  // Copies of the returned callback share this holder, so the index is built once, on the first
  // call, whichever copy makes it. The map is captured by reference and must outlive them all.
  auto index = std::make_shared<std::unique_ptr<VmaIndex>>();
  return [&vmemmap, index](SequenceKey &key, uint32_t &length, uint32_t *occPCs, uint32_t &numOccs, uint32_t &trim) {
    if (!*index) *index = std::make_unique<VmaIndex>(vmemmap);
    return tambOutlineInfo(**index, key, length, occPCs, numOccs, trim);
  };
}

// The index is only referenced, so it must outlive the callback.
GetOutlineInfoCB tambOutlineInfoCB(const VmaIndex &index) {
  return [&index](SequenceKey &key, uint32_t &length, uint32_t *occPCs, uint32_t &numOccs, uint32_t &trim) {
    return tambOutlineInfo(index, key, length, occPCs, numOccs, trim);
  };
}

}  // namespace pa
