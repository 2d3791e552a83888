/*
** CodeOutliner: the repeated-sequence search of one outlining run and the
** evaluation of its candidates.  Runs of outlinable instructions are turned
** into a symbol text (equal code and equal relocations give equal symbols,
** each run ends in a separator that occurs once); its suffix and LCP arrays
** give every repeated interval, which getOutlineInfo makes a candidate that
** the caller's getOutlineInfoCB types, costs and trims.  Overlapping
** candidates are resolved, equal ones merged, and each remaining one is
** handed to processRepeatedSequenceCB.  tambOutlineInfo is the TAMB
** getOutlineInfoCB: calls and returns cost what the Arch says, and no
** occurrence starts or ends inside a skip block.
**
** State: everything lives in the outliner's Impl for one run (the text, the
** instruction dictionary, the address maps, the candidates, the statistics).
*/
#ifndef PA_CODEOUTLINER_H
#define PA_CODEOUTLINER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "pa/Arch.h"
#include "pa/Blocks.h"

namespace pa {

struct OutlinerStats {
  uint32_t totalBytes, totalInsns, consideredInsns, uniqueInsns;
  uint32_t outlinedSeqs, outlinedOccs, gainBytes;
  double elapsedSeconds;
};

/* Both callbacks return 0 on success. */
using ProcessRepeatedSequenceCB =
    std::function<int(uint32_t type, uint32_t length, const uint32_t *occPCs, uint32_t numOccs)>;
using GetOutlineInfoCB = std::function<int(SequenceKey &key, uint32_t &length, uint32_t *occPCs,
                                           uint32_t &numOccs, uint32_t &trim)>;

/* An occurrence address dropped by getOutlineInfoCB. */
constexpr uint32_t droppedOccurrence = 0xFFFFFFFF;

class CodeOutliner {
 public:
  /* relocations: the run's model, whose relocationsByLocation take part in
  ** the instruction keys (none without it). */
  explicit CodeOutliner(uint32_t minSeqLen, const ObjectInfo *relocations = nullptr);
  ~CodeOutliner();
  void addInsnSequence(const uint8_t *begin, const uint8_t *end, uint32_t pc);
  void findRepeatedSequences(const ProcessRepeatedSequenceCB &process, const GetOutlineInfoCB &getInfo);
  const OutlinerStats &stats() const;
  /* The symbol text as built so far (renumbered once the search ran). */
  const std::vector<uint32_t> &symbolText() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

/* Hands every maximal run of outlinable instructions in the section's basic
** blocks (disabled and empty ones passed over) to the outliner, each with
** its address, as the per-run pass does for each accepted section. */
void feedSection(const Section &s, CodeOutliner &o);

/* ---- candidate evaluation, open for the tests ---- */

struct RepeatedSequence {
  std::vector<uint32_t> occs;  /* indexes into the occurrence table */
  uint32_t numOccs;
  SequenceKey key;
  uint32_t length;             /* instructions */
  uint32_t bytes;              /* of one occurrence */
  uint32_t gain;               /* 0: dropped */
};

struct SeqOccurrence {
  RepeatedSequence *seq;
  uint32_t pos;                /* in the symbol text */
  bool disabled;
};

/* Keeps positions (ascending) that do not overlap for a length of L; false
** when the interval is to be abandoned. */
bool selectOccurrences(std::vector<uint32_t> &positions, uint32_t L);
/* Recomputes the gain; prints the size line under verbose. */
void updateGain(RepeatedSequence &seq);
/* table sorted by position, each candidate's occs filled in that order. */
void resolveOverlaps(std::vector<SeqOccurrence> &table);
void mergeEqualSequences(const std::vector<RepeatedSequence *> &candidates, std::vector<SeqOccurrence> &table,
                         const std::vector<uint32_t> &text);

/* The TAMB getOutlineInfoCB over the run's VMemMap. */
int tambOutlineInfo(const VMemMap &vmemmap, SequenceKey &key, uint32_t &length, uint32_t *occPCs, uint32_t &numOccs,
                    uint32_t &trim);
int tambOutlineInfo(const VmaIndex &index, SequenceKey &key, uint32_t &length, uint32_t *occPCs, uint32_t &numOccs,
                    uint32_t &trim);
/* Indexes the map on its first call: the map must not change after it. */
GetOutlineInfoCB tambOutlineInfoCB(const VMemMap &vmemmap);
/* Over an index the caller keeps for as long as the callback lives. */
GetOutlineInfoCB tambOutlineInfoCB(const VmaIndex &index);

/* Instructions to drop at the start (lead) and the usable length of seq so
** that it neither starts nor ends inside a skip block. */
struct SkipTrim {
  uint32_t lead, length;
};
SkipTrim OfsLenWOPartialITBlocks(const InstSequence &seq, uint32_t length);

}  // namespace pa

#endif
