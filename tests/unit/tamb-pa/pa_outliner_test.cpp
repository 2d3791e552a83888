// The repeated-sequence search and candidate evaluation: a whole search over
// three equal runs at both call costs, the run and callback checks, the
// instruction keys, separators, occurrence selection, gains, overlaps,
// merging and the skip-block trims.
#include <gtest/gtest.h>

#include <algorithm>

#include "pa/CodeOutliner.h"
#include "pa/PAException.h"
#include "pa/Settings.h"
#include "pa_model.h"
#include "pa_testutil.h"

using namespace pa;
using patest::Model;

namespace {

enum : uint16_t { LDI1 = 0xE081, LDI2 = 0xE092, ADD = 0x0F89, EOR = 0x2411, RET = 0x9508, SBRC = 0xFC00, CPSE = 0x1000 };

using patest::paError;

struct Reported {
  uint32_t type, length;
  std::vector<uint32_t> pcs;
};

/* Three functions of LDI, LDI, ADD, EOR, RET at 0x100, 0x10A, 0x114. */
Model threeRuns() {
  std::vector<uint16_t> w;
  for (int i = 0; i < 3; i++) w.insert(w.end(), {LDI1, LDI2, ADD, EOR, RET});
  return Model(w, {{"f", 1, 0, 10, true}, {"g", 1, 10, 10, true}, {"h", 1, 20, 10, true}}, {}, 0x100);
}

// Runs a whole search with the real candidate callback and keeps a copy of each report, since the
// positions arrive as a bare pointer and a count. The report callback has to return 0;
// CallbackChecks shows a return of 3 ending the search with an error.
std::vector<Reported> search(CodeOutliner &o, const VMemMap &vm) {
  std::vector<Reported> out;
  o.findRepeatedSequences(
      [&out](uint32_t type, uint32_t len, const uint32_t *pcs, uint32_t n) {
        out.push_back(Reported{type, len, std::vector<uint32_t>(pcs, pcs + n)});
        return 0;
      },
      tambOutlineInfoCB(vm));
  return out;
}

// Stores the low byte first, as Model does for its section bytes: LDI1 (0xE081) becomes 81 E0.
std::vector<uint8_t> bytesOf(std::initializer_list<uint16_t> words) {
  std::vector<uint8_t> b;
  for (uint16_t w : words) b.push_back(static_cast<uint8_t>(w)), b.push_back(static_cast<uint8_t>(w >> 8));
  return b;
}

}  // namespace

TEST(PaOutliner, ThreeEqualRuns) {
  // The new size is occurrences * call cost + sequence bytes + 2 extra bytes. Four instructions at
  // call cost 4 take 3 * 8 = 24 bytes before and 3 * 4 + 8 + 2 = 22 after, a gain of 2. With the
  // short call at cost 2 the result is 3 * 2 + 8 + 2 = 16, a gain of 8.
  struct { std::vector<std::string> opts; uint32_t gain; const char *verbose; } cases[] = {
    {{}, 2,
     "original size (0=disabled): 24, new size: 22 +++\n\n"
     "original size (0=disabled): 18, new size: 20\n\n"
     "original size (0=disabled): 12, new size: 18\n\n"},
    {{"callcost-shortcall"}, 8, nullptr},
  };
  for (auto &c : cases) {
    // gArch is shared by all tests of the program. The options must be set before the outliner is
    // made and searched, because the minimum length and the call cost depend on them; the Init
    // after the loop puts the defaults back for later tests.
    gArch->Init(c.opts);
    Model m = threeRuns();
    // The marked RET stays out of the searched runs. Three blocks with four unmarked instructions
    // each give the 12 instructions and 24 bytes checked below, and only four of the instructions
    // are distinct.
    EXPECT_EQ(m.marks(), "00001|00001|00001");
    CodeOutliner o(gArch->minSequenceLength(), &m.info);
    m.feed(o);
    // The switch is global and is cleared right after the search: the ASSERT below leaves the test
    // on failure and would otherwise keep verbose output on for the tests that follow.
    gPASettings.verbose = true;
    testing::internal::CaptureStdout();
    std::vector<Reported> got = search(o, m.vmemmap);
    std::string out = testing::internal::GetCapturedStdout();
    gPASettings.verbose = false;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, SEQ_CALL_RETURN);
    EXPECT_EQ(got[0].length, 4u);
    EXPECT_EQ(got[0].pcs, (std::vector<uint32_t>{0x100, 0x10A, 0x114}));
    const OutlinerStats &st = o.stats();
    EXPECT_EQ(st.gainBytes, c.gain);
    EXPECT_EQ(st.outlinedSeqs, 1u);
    EXPECT_EQ(st.outlinedOccs, 3u);
    EXPECT_EQ(st.totalBytes, 24u);
    EXPECT_EQ(st.totalInsns, 12u);
    EXPECT_EQ(st.uniqueInsns, 4u);
    if (c.verbose) {
      EXPECT_EQ(out, c.verbose);
    }
  }
  gArch->Init({});
}

TEST(PaOutliner, RunChecks) {
  std::vector<uint8_t> two = bytesOf({LDI1}), four = bytesOf({LDI1, LDI2}), odd = {0x81, 0xE0, 0x00};
  std::string fn;
  EXPECT_EQ(paError([] { CodeOutliner o(0); }, &fn), "minSeqLen != 0");
  EXPECT_EQ(fn, "Impl");
  // Run ends are exclusive. Two bytes at 0xFFFFFFFE would end at 2^32, which wraps to 0. Four
  // bytes at 0x100 reach up to 0x104, so a run at 0x102 overlaps in either order of adding, while
  // one at 0x104 merely touches and is accepted.
  struct { std::vector<std::pair<uint32_t, const std::vector<uint8_t> *>> runs; const char *text; } cases[] = {
    {{{0x100, &two}}, ""},
    {{{0x100, &odd}}, "Only 16- and 32-bit instructions are supported"},
    {{{0xFFFFFFFE, &two}}, "32-bit PC wrap-around"},
    {{{0x100, &four}, {0x102, &four}}, "Overlapping instruction sequence"},
    {{{0x102, &four}, {0x100, &four}}, "Overlapping instruction sequence"},
    {{{0x100, &four}, {0x104, &four}}, ""},
  };
  for (auto &c : cases) {
    CodeOutliner o(2);
    std::string got;
    for (auto &r : c.runs) {
      got = paError([&] { o.addInsnSequence(r.second->data(), r.second->data() + r.second->size(), r.first); }, &fn);
      // Stops at the first error, because a later accepted run would set got back to the empty
      // string and hide it.
      if (!got.empty()) break;
    }
    EXPECT_EQ(got, c.text);
    if (!got.empty()) {
      EXPECT_EQ(fn, "addInsnSequence");
    }
  }
  CodeOutliner o(2);
  EXPECT_EQ(paError([&] { o.addInsnSequence(two.data(), two.data(), 0); }), "Empty instruction sequence");
  /* A run shorter than minSeqLen is counted, but gives no symbols. */
  o.addInsnSequence(two.data(), two.data() + 2, 0x100);
  EXPECT_EQ(o.stats().totalBytes, 2u);
  EXPECT_EQ(o.stats().totalInsns, 1u);
  EXPECT_EQ(o.stats().consideredInsns, 0u);
  EXPECT_TRUE(o.symbolText().empty());
  // This outliner was given an instruction, though no usable run, so its search ends silently. The
  // message further down belongs to an outliner that was given nothing at all.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(search(o, VMemMap()).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  CodeOutliner none(2);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(search(none, VMemMap()).empty());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "No instructions specified, no outlining will be done.\n");
}

TEST(PaOutliner, CallbackChecks) {
  using CB = GetOutlineInfoCB;
  // The callback arguments are key, length, positions, occurrence count and leading trim. In
  // "longer" the trim becomes 1 while the length stays, so the two together run past the end of
  // the found sequence. In "more" the count rises above the number of positions handed in.
  struct { const char *name; CB cb; const char *text; const char *function; } cases[] = {
    {"failure", [](SequenceKey &, uint32_t &, uint32_t *, uint32_t &, uint32_t &) { return 1; },
     "getOutlineInfoCB failure", "operator()"},
    {"no type", [](SequenceKey &, uint32_t &, uint32_t *, uint32_t &, uint32_t &) { return 0; },
     "getOutlineInfo() didn't set sequence type", "getOutlineInfo"},
    {"longer", [](SequenceKey &k, uint32_t &len, uint32_t *, uint32_t &, uint32_t &t) { k.type = 4; t = 1; return 0; },
     "trimmed sequence larger or more occurrences", "getOutlineInfo"},
    {"more", [](SequenceKey &k, uint32_t &, uint32_t *, uint32_t &n, uint32_t &) { k.type = 4; n++; return 0; },
     "trimmed sequence larger or more occurrences", "getOutlineInfo"},
    {"inconsistent", [](SequenceKey &k, uint32_t &, uint32_t *, uint32_t &n, uint32_t &) { k.type = 4; n--; return 0; },
     "inconsistent number of occurrences", "getOutlineInfo"},
  };
  for (auto &c : cases) {
    Model m = threeRuns();
    CodeOutliner o(2, &m.info);
    m.feed(o);
    std::string fn;
    EXPECT_EQ(paError([&] { o.findRepeatedSequences([](uint32_t, uint32_t, const uint32_t *, uint32_t) { return 0; }, c.cb); },
                      &fn),
              c.text)
        << c.name;
    EXPECT_EQ(fn, c.function) << c.name;
  }
  /* Dropping an occurrence consistently is accepted; a failing report is not. */
  Model m = threeRuns();
  CodeOutliner o(2, &m.info);
  m.feed(o);
  EXPECT_EQ(paError([&] {
              o.findRepeatedSequences([](uint32_t, uint32_t, const uint32_t *, uint32_t) { return 3; },
                                      tambOutlineInfoCB(m.vmemmap));
            }),
            "processRepeatedSequenceCB failure");
}

TEST(PaOutliner, RelocationsInKeysAndSeparators) {
  /* Four LDIs with equal code: two against a, one against b, one against a
  ** with another addend. */
  Model m({LDI1, LDI1, LDI1, LDI1, RET},
          {{"f", 1, 0, 10, true}, {"a", 2, 0, 0, false}, {"b", 2, 4, 0, false}},
          {{0, 6, "a", 0, true}, {2, 6, "b", 0, true}, {4, 6, "a", 0, true}, {6, 6, "a", 1, true}}, 0);
  CodeOutliner o(2, &m.info);
  m.feed(o);
  // A number stands for the code together with its relocation. The LDIs at 0 and 4 share target a
  // and addend 0 and both get 1, the one against b gets 2, and addend 1 makes the last one 3.
  EXPECT_EQ(o.symbolText(), (std::vector<uint32_t>{1, 2, 1, 3, 0}));
  /* Equal runs: separators become unique symbols above the instructions. */
  std::vector<uint8_t> run = bytesOf({LDI1, LDI2});
  CodeOutliner s(2);
  s.addInsnSequence(run.data(), run.data() + 4, 0x100);
  s.addInsnSequence(run.data(), run.data() + 4, 0x200);
  s.findRepeatedSequences([](uint32_t, uint32_t, const uint32_t *, uint32_t) { return 0; },
                          [](SequenceKey &k, uint32_t &, uint32_t *, uint32_t &, uint32_t &) {
                            // The type has to be set even in this minimal callback, or the search
                            // throws as in the "no type" case above.
                            k.type = 4;
                            k.callCost = 0;
                            return 0;
                          });
  // The instructions use 1 and 2, so the two run ends get 3 and 4. As these differ from each
  // other, no repeated match can extend across the end of a run.
  EXPECT_EQ(s.symbolText(), (std::vector<uint32_t>{1, 2, 3, 1, 2, 4, 0}));
}

TEST(PaOutliner, SelectOccurrences) {
  // Two positions overlap when they are less than L apart. In {0, 2, 4} with L 3 the middle one
  // overlaps both others, so dropping it alone is enough. In {0, 2} a removal would leave a single
  // occurrence, and the result is false. Consecutive positions are a case of their own: {0, 1}
  // keeps its first and still returns true.
  struct { std::vector<uint32_t> pos; uint32_t L; bool kept; std::vector<uint32_t> want; } cases[] = {
    {{0, 1, 2, 3}, 2, true, {0}},   /* a a a a a */
    {{0, 2, 4}, 3, true, {0, 4}},
    {{0, 2}, 3, false, {}},         /* abandoned */
    {{0, 1}, 3, true, {0}},
    {{0, 4, 8}, 3, true, {0, 4, 8}},
    {{0, 2, 4, 6}, 3, true, {0, 6}},  /* 2 goes (two overlaps), then 4 (tie: the lower) */
  };
  for (auto &c : cases) {
    std::vector<uint32_t> p = c.pos;
    EXPECT_EQ(selectOccurrences(p, c.L), c.kept);
    if (c.kept) {
      EXPECT_EQ(p, c.want);
    }
  }
}

TEST(PaOutliner, Gains) {
  // Equal sizes are no gain: 2 * 10 = 20 before and 2 * 4 + 10 + 2 = 20 after. The gain is
  // unsigned, so a sequence that would grow, as 18 to 20 does, gives 0 instead of wrapping.
  struct { uint32_t occs, bytes, callCost, gain; const char *line; } cases[] = {
    {3, 6, 4, 0, "original size (0=disabled): 18, new size: 20\n\n"},
    {3, 6, 2, 4, "original size (0=disabled): 18, new size: 14 +++\n\n"},
    {2, 10, 4, 0, "original size (0=disabled): 20, new size: 20\n\n"},
    {4, 10, 4, 12, "original size (0=disabled): 40, new size: 28 +++\n\n"},
  };
  for (auto &c : cases) {
    RepeatedSequence s{};
    s.numOccs = c.occs;
    s.bytes = c.bytes;
    // The members are type, call cost and extra cost. The call cost counts once per occurrence,
    // the extra cost once per sequence.
    s.key = SequenceKey{4, c.callCost, 2};
    gPASettings.verbose = true;
    testing::internal::CaptureStdout();
    updateGain(s);
    std::string out = testing::internal::GetCapturedStdout();
    gPASettings.verbose = false;
    EXPECT_EQ(s.gain, c.gain);
    EXPECT_EQ(out, c.line);
  }
}

TEST(PaOutliner, OverlapsAndMerging) {
  /* A: 5 occurrences of 8 bytes at call cost 4 (value 4); B: 2 of 12 bytes,
  ** gain 2 (value 2).  A keeps its occurrence, B drops to gain 0. */
  RepeatedSequence A{{}, 5, {4, 4, 2}, 4, 8, 10}, B{{}, 2, {4, 4, 2}, 3, 12, 2};
  std::vector<SeqOccurrence> t = {{&A, 0, false}, {&B, 2, false}, {&A, 10, false}, {&A, 20, false},
                                  {&A, 30, false}, {&A, 40, false}, {&B, 50, false}};
  // A at 0 covers positions 0 to 3 and collides with B at 2. Losing one occurrence would take A's
  // gain from 40 - 30 = 10 to 32 - 26 = 6. B has only 24 - 22 = 2 to lose, and its single
  // remaining copy of 12 bytes would cost 4 + 12 + 2 = 18.
  resolveOverlaps(t);
  EXPECT_FALSE(t[0].disabled);
  EXPECT_TRUE(t[1].disabled);
  EXPECT_EQ(A.numOccs, 5u);
  EXPECT_EQ(B.numOccs, 1u);
  EXPECT_EQ(B.gain, 0u);
  EXPECT_TRUE(t[6].disabled);  /* B's other entry: its candidate has gain 0 now */

  /* Two candidates of the same content and key become one. */
  std::vector<uint32_t> text = {1, 2, 3, 9, 1, 2, 3, 8, 1, 2, 3, 7, 0};
  // The first member holds indices into the occurrence table, not text positions: P's {0, 1} stand
  // for positions 0 and 4. Q's index 3 is a disabled entry, so the merge takes over index 2 alone.
  RepeatedSequence P{{0, 1}, 2, {4, 2, 2}, 3, 6, 2}, Q{{2, 3}, 2, {4, 2, 2}, 3, 6, 2};
  std::vector<SeqOccurrence> table = {{&P, 0, false}, {&P, 4, false}, {&Q, 8, false}, {&Q, 8, true}};
  mergeEqualSequences({&P, &Q}, table, text);
  EXPECT_EQ(P.occs, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(P.numOccs, 3u);
  EXPECT_EQ(P.gain, 18u - 14u);
  EXPECT_EQ(Q.gain, 0u);
  EXPECT_EQ(Q.numOccs, 0u);
}

TEST(PaOutliner, SkipBlockTrims) {
  Model lead({SBRC, LDI1, LDI2, ADD, RET}, {{"f", 1, 0, 10, true}}, {}, 0);
  // SBRC at 0 may skip the LDI1 at 2, so a sequence that starts at 2 would part the skip from the
  // instruction it governs. That instruction is cut from the front.
  SkipTrim t = OfsLenWOPartialITBlocks(InstSequence(2, 3, lead.vmemmap), 3);
  EXPECT_EQ(t.lead, 1u);
  EXPECT_EQ(t.length, 2u);
  // CPSE at 4 is the last of the three instructions, and the ADD it may skip lies outside. In an
  // outlined body it would act on whatever follows there, so it is cut from the end.
  Model tail({LDI1, LDI2, CPSE, ADD, RET}, {{"f", 1, 0, 10, true}}, {}, 0);
  t = OfsLenWOPartialITBlocks(InstSequence(0, 3, tail.vmemmap), 3);
  EXPECT_EQ(t.lead, 0u);
  EXPECT_EQ(t.length, 2u);
  /* A whole skip block inside the sequence stays. */
  t = OfsLenWOPartialITBlocks(InstSequence(0, 4, tail.vmemmap), 4);
  EXPECT_EQ(t.length, 4u);
  /* Through the callback: the trim and length reach the caller. */
  SequenceKey k{};
  uint32_t len = 3, trim = 0, n = 1, pcs[1] = {2};
  EXPECT_EQ(tambOutlineInfo(lead.vmemmap, k, len, pcs, n, trim), 0);
  EXPECT_EQ(trim, 1u);
  EXPECT_EQ(len, 2u);
  EXPECT_EQ(k.type, SEQ_CALL_RETURN);
  // This cost holds for the default architecture options, which ThreeEqualRuns restores when it
  // ends.
  EXPECT_EQ(k.callCost, 4u);
  EXPECT_EQ(k.extraCost, 2u);
}

/* The index's instruction table trims and measures as the sequences do,
** with the same errors: generated code of skip instructions (nested too), 4-byte calls
** and branches that cut it into blocks, from every VMA (odd ones and those
** outside the code included) for every length up to past a block. */
TEST(PaOutliner, TableTrimsAsTheSequences) {
  const uint16_t pool[] = {LDI1, ADD, EOR, SBRC, CPSE, SBRC, 0x940E, 0xF409 /* BRNE .+2 */};
  uint32_t seed = 7;
  std::vector<uint16_t> w;
  while (w.size() < 400) {
    seed = seed * 1103515245 + 12345;
    // Takes the choice from the upper bits, as the low bits of such a generator repeat after a
    // short period. The fixed seed gives the same code on every run.
    uint16_t x = pool[(seed >> 16) % 8];
    w.push_back(x);
    if (x == 0x940E) w.push_back(0);
  }
  w.push_back(RET);
  uint32_t base = 0x200, size = static_cast<uint32_t>(2 * w.size());
  Model m(w, {{"f", 1, 0, size, true}}, {}, base);
  ASSERT_GT(m.vmemmap.size(), 20u);
  VmaIndex index(m.vmemmap);
  // Turns the outcome into one string, "length/trim" or the error text, so that successes and
  // errors compare alike. The slash later tells the two apart, which relies on error texts without
  // one. The auto parameter lets the map and the index pass through the same code.
  auto run = [](auto &blocks, uint32_t vma, uint32_t length) {
    SequenceKey k{};
    uint32_t len = length, trim = 0, n = 1, pcs[1] = {vma};
    std::string error = paError([&] { tambOutlineInfo(blocks, k, len, pcs, n, trim); });
    return error.empty() ? std::to_string(len) + "/" + std::to_string(trim) : error;
  };
  size_t trimmed = 0, errors = 0, measured = 0;
  for (uint32_t v = base - 4; v < base + size + 4; v++)
    for (uint32_t length = 1; length <= 12; length++) {
      std::string want = run(m.vmemmap, v, length);
      ASSERT_EQ(run(index, v, length), want) << std::hex << "vma 0x" << v << std::dec << ", length " << length;
      if (want.find('/') == std::string::npos) errors++;
      else if (want != std::to_string(length) + "/0") trimmed++;
      /* A length from the table is the sequence's (the table may leave one
      ** to the sequence, never give another). */
      uint32_t bytes = 0;
      // The result is turned into text before sequenceBytes reuses the variable. An error of the
      // sequence stays as its text, so a table that answers where the sequence throws fails the
      // comparison.
      std::string seqBytes = paError([&] { bytes = InstSequence(v, length, m.vmemmap).bytes(); });
      if (seqBytes.empty()) seqBytes = std::to_string(bytes);
      if (index.sequenceBytes(v, length, bytes)) {
        ASSERT_EQ(std::to_string(bytes), seqBytes) << std::hex << "vma 0x" << v << std::dec << ", length " << length;
        measured++;
      }
    }
  /* Both kinds of answer were met often. */
  EXPECT_GT(trimmed, 200u);
  // These bounds keep the test from passing on generated code that hardly trims, fails or measures
  // anything.
  EXPECT_GT(errors, 200u);
  EXPECT_GT(measured, 1000u);
}

/* The greedy choice against the pairwise form it replaces, on generated
** position sets: dense runs, periodic and irregular gaps, ties. */
namespace {
// Expects ascending positions. When it returns false, pos is left unchanged.
bool selectReference(std::vector<uint32_t> &pos, uint32_t L) {
  size_t n = pos.size();
  if (n >= 2) {
    bool run = true;
    for (size_t i = 1; i < n && run; i++) run = pos[i] == pos[i - 1] + 1;
    if (run) {
      pos.resize(1);
      return true;
    }
  }
  std::vector<std::vector<size_t>> overlaps(n);
  // Positions ascend, so the inner loop can stop at the first one that starts at or after pos[i] +
  // L. Each overlap is entered on both sides.
  for (size_t i = 0; i < n; i++)
    for (size_t j = i + 1; j < n && pos[j] < pos[i] + L; j++) overlaps[i].push_back(j), overlaps[j].push_back(i);
  std::vector<bool> removed(n, false);
  size_t removedCount = 0;
  for (;;) {
    size_t best = n;
    // The strict comparison keeps the lowest index when several have equally many overlaps, the
    // tie rule that the real function must share.
    for (size_t i = 0; i < n; i++)
      if (!removed[i] && !overlaps[i].empty() && (best == n || overlaps[i].size() > overlaps[best].size())) best = i;
    if (best == n) break;
    // Two positions are left and they still overlap. Removing one would leave a single occurrence,
    // so the set is given up.
    if (n == removedCount + 2) return false;
    removed[best] = true;
    removedCount++;
    // Neighbours forget the removed position, so the next round counts only overlaps that still
    // exist.
    for (size_t p : overlaps[best]) {
      auto &l = overlaps[p];
      l.erase(std::remove(l.begin(), l.end(), best), l.end());
    }
    overlaps[best].clear();
  }
  std::vector<uint32_t> kept;
  for (size_t i = 0; i < n; i++)
    if (!removed[i]) kept.push_back(pos[i]);
  pos.swap(kept);
  return true;
}
}  // namespace

TEST(PaOutliner, SelectOccurrencesMatchesPairwiseGreedy) {
  uint32_t seed = 12345;
  auto rnd = [&](uint32_t m) { seed = seed * 1103515245u + 12345u; return (seed >> 8) % m; };
  for (int round = 0; round < 400; round++) {
    uint32_t L = 2 + rnd(8), n = 2 + rnd(30), p = rnd(5);
    std::vector<uint32_t> pos;
    for (uint32_t i = 0; i < n; i++) {
      // Gaps are at least 1, so the positions ascend without duplicates. A quarter of the rounds
      // use gaps of 1 or 2, a quarter a fixed gap of 3, and the rest gaps from 1 to 2 * L, which
      // mix overlapping and separate neighbours.
      pos.push_back(p);
      p += round % 4 == 0 ? 1 + rnd(2) : round % 4 == 1 ? 3 : 1 + rnd(2 * L);
    }
    std::vector<uint32_t> a = pos, b = pos;
    bool ra = selectOccurrences(a, L), rb = selectReference(b, L);
    EXPECT_EQ(ra, rb) << round;
    if (ra && rb) {
      EXPECT_EQ(a, b) << round;
    }
  }
}
