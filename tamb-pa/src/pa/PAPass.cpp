// One outlining run over all objects of a link: the program model, the
// outliner's search, the report and the rewrite.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <set>

#include "pa/Arch.h"
#include "pa/Blocks.h"
#include "pa/CodeOutliner.h"
#include "pa/CommandLine.h"
#include "pa/FileManager.h"
#include "pa/FixupTable.h"
#include "pa/OutlineWriter.h"
#include "pa/PAElf.h"
#include "pa/PAException.h"
#include "pa/Settings.h"

namespace pa {

// Cuts each enabled basic block into runs of instructions whose bit in insnBits is clear; an
// instruction with a set bit ends the run and belongs to none. With bits 0, 0, 1, 0 over four
// two-byte instructions at VMA 0x100, the outliner gets 0x100 to 0x104 and 0x106 to 0x108, ends
// excluded. A run never crosses a block boundary.
void feedSection(const Section &s, CodeOutliner &o) {
  for (auto &blk : s.blocks) {
    if (!blk->isBasicBlock() || blk->size() == 0) continue;
    auto *b = static_cast<const BasicBlock *>(blk.get());
    if (b->disabled || b->insnBits.empty()) continue;
    const uint8_t *p = b->bytes.data(), *end = p + b->size(), *run = nullptr;
    // i counts instructions while p moves by bytes. Both must advance once per instruction, or bit
    // i would be tested for the wrong one.
    for (uint32_t i = 0; p < end; i++) {
      if (b->insnBits.test(i)) {
        if (run) o.addInsnSequence(run, p, b->vma + static_cast<uint32_t>(run - b->bytes.data()));
        run = nullptr;
      } else if (!run) {
        run = p;
      }
      p += gArch->instructionLength(p);
    }
    // A run that reaches the end of the block has met no set bit to close it, so it is handed over
    // here.
    if (run) o.addInsnSequence(run, end, b->vma + static_cast<uint32_t>(run - b->bytes.data()));
  }
}

namespace {

bool isCodeSection(const Elf32_Shdr *h) {
  return h->sh_type == SHT_PROGBITS && (h->sh_flags & SHF_EXECINSTR) && h->sh_size != 0;
}

// Everything one run gathers. The info maps own the symbols and relocations, and owned holds the
// sections with their blocks. The other containers keep plain pointers into these, so nothing may
// be erased while a run is using them.
struct PassState {
  ObjectInfo info;
  std::vector<std::unique_ptr<Section>> owned;
  std::vector<Section *> sections;
  VMemMap vmemmap;
  FunctionTable functions;
  std::set<std::string> ignoredFunctions;
  // The next free VMA in one numbering that runs through the accepted sections of all objects. It
  // starts at 0 and grows by block lengths.
  uint32_t vma = 0;
  // Set by the first accepted section, whose type, flags and alignment are the ones given to the
  // writer at the end.
  bool haveAttributes = false;
  uint32_t secType = 0, secFlags = 0, secAlign = 1;
  OutlineEdits edits;
  /* The relocations inside chosen occurrences, as found (filed in a set
  ** once, in order, rather than one random walk of it each). */
  std::vector<const Relocation *> replaced;
  /* Made once every section is read, for the lookups of the search and of
  ** the chosen occurrences (which come in no order of address). */
  std::unique_ptr<VmaIndex> index;
  /* The relocations of the accepted sections by the VMA of the bytes they
  ** patch, in the model's order where VMAs are equal. */
  std::vector<std::pair<uint32_t, const Relocation *>> relocsByVma;
};

// Must run after the last readSections, which sets the sectionBase and inAccepted values read
// here, and before the search, whose callbacks use the index and the sorted relocations.
void indexModel(PassState &st) {
  st.index = std::make_unique<VmaIndex>(st.vmemmap);
  for (const auto &e : st.info.relocationsByLocation)
    if (e.second->inAccepted) st.relocsByVma.emplace_back(e.second->sectionBase + e.second->offset(), e.second.get());
  std::stable_sort(st.relocsByVma.begin(), st.relocsByVma.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
}

// Records functions, section symbols of code and whatever else the architecture counts as a
// function symbol. It comes first for each object: readRelocations resolves symbols through
// symbolsByEntry, and readSections accepts a section by its entries in functionSymbols.
void readSymbols(PassState &st, ElfFile &ef, uint32_t file, uint32_t obj) {
  std::optional<ElfSection> symtab = ef.FindSymtab();
  if (!symtab) return;
  size_t n = ef.NumSymbols(symtab->index), nsec = ef.NumSections();
  for (size_t i = 0; i < n; i++) {
    GElf_Sym s = ef.GetSymbol(symtab->index, i);
    const char *nm = ef.GetSymbolName(symtab->index, s);
    std::string name = nm ? nm : "";
    uint32_t type = GELF_ST_TYPE(s.st_info);
    const char *secName = nullptr;
    bool inCode = false;
    // Special indexes name no section. SHN_ABS, 0xfff1, fails the range test in an object with
    // fewer sections and leaves secName null.
    if (s.st_shndx != SHN_UNDEF && s.st_shndx < nsec) {
      ElfSection sec = ef.GetSection(s.st_shndx);
      secName = ef.GetSectionName(sec);
      inCode = isCodeSection(sec.hdr);
    }
    // A section symbol usually has no name of its own. Taking the section's name lets the ignored
    // list below match it.
    if (type == STT_SECTION && name.empty() && s.st_shndx != SHN_UNDEF && secName) name = secName;
    if (!(type == STT_FUNC || (type == STT_SECTION && inCode) || gArch->isFunctionSymbol(s, secName))) continue;
    auto r = std::make_unique<SymbolRecord>();
    r->entry = Address{file, obj, static_cast<uint32_t>(symtab->index), static_cast<uint32_t>(i)};
    r->name = st.info.intern(name);
    r->size = static_cast<uint32_t>(s.st_size);
    r->shndx = s.st_shndx;
    // Bit 0 is dropped so that the value is an even section offset: 0x101 becomes 0x100.
    r->value = static_cast<uint32_t>(s.st_value) & ~1u;
    r->isFunction = type == STT_FUNC;
    r->noOutline = st.ignoredFunctions.count(name) != 0 || gArch->isNoOutlineSymbol(s);
    r->special = gArch->isSpecialFunctionSymbol(s, secName);
    r->trackSize = true;
    r->inAccepted = false;
    r->sectionBase = 0;
    // symbolsByAddress takes ownership below, so the plain pointer for the other two maps is taken
    // before the move.
    SymbolRecord *p = r.get();
    st.info.symbolsByEntry[p->entry] = p;
    if (p->isFunction) st.info.functionSymbols.emplace(p->where(), p);
    st.info.symbolsByAddress.emplace(p->where(), std::move(r));
  }
}

void readRelocations(PassState &st, ElfFile &ef, uint32_t file, uint32_t obj) {
  if (!ef.GetNextRelocationSection()) return;
  RelocEntry re;
  while (ef.GetCurrentRelocation(re)) {
    uint8_t type = static_cast<uint8_t>(ELF32_R_TYPE(re.r_info));
    if (!gArch->isKnownRelocation(type)) {
      std::cout << "Warning: unrecognized relocation type: " << unsigned(ELF32_R_TYPE(re.r_info)) << " in object "
                << ef.name() << "\n";
      type = R_TAMB_ME_TOO;
    }
    if (!gArch->isNoneRelocation(type)) {
      std::unique_ptr<Relocation> r;
      // A RELA entry carries its addend, which is stored here. A REL entry has no such field, as
      // its addend lies in the bytes it patches.
      if (re.relType == SHT_RELA) {
        auto ra = std::make_unique<RelaRelocation>();
        ra->addend = static_cast<uint32_t>(re.r_addend);
        r = std::move(ra);
      } else {
        r = std::make_unique<Relocation>();
      }
      r->type = type;
      r->entry = Address{file, obj, re.relSection, re.entry};
      r->location = Address{file, obj, re.target, re.r_offset};
      r->symbolEntry = Address{file, obj, re.symtab, ELF32_R_SYM(re.r_info)};
      // Null when readSymbols kept no record for this symbol. Such a relocation is still filed by
      // location, but not by target.
      r->symbol = st.info.symbolsByEntry[r->symbolEntry];
      Relocation *p = r.get();
      st.info.relocationsByLocation.emplace(p->location, std::move(r));
      // The target is the symbol's offset plus the addend, in the symbol's section: value 0x40
      // with addend 8 is filed under 0x48.
      if (p->symbol)
        st.info.relocationsByTarget.emplace(
            Address{file, obj, p->symbol->shndx, p->symbol->value + p->Addend()}, p);
    }
    ef.AdvanceRelocation();
  }
}

// The first function symbol at or after offset 0 of the section decides: if it lies in another
// section, or there is none, this section has no function symbol.
bool hasFunctionSymbol(const PassState &st, const Address &sec) {
  auto it = st.info.functionSymbols.lower_bound(sec.at(0));
  return it != st.info.functionSymbols.end() && it->first.sameSection(sec);
}

/* The function that holds b, built on first use; null when no function
** symbol starts b's code (bytes ahead of a section's first function, or
** between functions), which stays as it is. */
Function *LookupCreate(PassState &st, BasicBlock *b) {
  if (Function *f = st.functions.find(b->vma)) return f;
  // upper_bound finds the first block that starts after the VMA, so the one before it is the only
  // possible holder. With blocks at 0x10 and 0x20, VMA 0x10 finds 0x20 and steps back to 0x10.
  auto blk = st.vmemmap.upper_bound(b->vma);
  if (blk == st.vmemmap.begin()) PA_THROW("VMA not found in VMemMap");
  BasicBlock *holder = std::prev(blk)->second;
  // Data blocks are not in the map, so the block found may end before the VMA. One at 0x10 of size
  // 8 holds 0x10 to 0x17, and 0x18 throws.
  if (b->vma - holder->vma >= holder->size()) PA_THROW("VMA not found in VMemMap");
  auto sym = st.info.functionSymbols.find(holder->address);
  if (sym == st.info.functionSymbols.end() || !sym->second->name || !*sym->second->name) return nullptr;
  // Turns the symbol's section offset into a VMA: a holder at VMA 0x200 and offset 0x40, with
  // symbol value 0x40, gives 0x200.
  uint32_t start = holder->vma + sym->second->value - holder->address.off;
  return st.functions.add(
      std::make_unique<Function>(&st.info, sym->second, start, st.vmemmap, st.functions, st.sections));
}

// Needs the symbols and relocations of the same object already read. Each accepted section gets
// the next stretch of VMAs, and its records learn where that stretch begins; skipped sections use
// up no VMAs.
void readSections(PassState &st, ElfFile &ef, const TempObject &t, uint32_t file, uint32_t obj) {
  size_t n = ef.NumSections();
  // Index 0 is the reserved null section of ELF.
  for (size_t i = 1; i < n; i++) {
    ElfSection sec = ef.GetSection(i);
    const char *nm = ef.GetSectionName(sec);
    std::string name = nm ? nm : "";
    Address at{file, obj, static_cast<uint32_t>(i), 0};
    const char *why = nullptr;
    if (t.discardedSections.count(name))
      why = ") - section discarded by linker";
    else if (!isCodeSection(sec.hdr))
      why = ") - not an instruction section";
    else if (!hasFunctionSymbol(st, at))
      why = ") - does not have any function symbols";
    if (why) {
      if (verbose()) std::cout << "Skipping " << ef.name() << "(" << name << why << "\n";
      continue;
    }
    if (!st.haveAttributes) {
      st.haveAttributes = true;
      st.secType = sec.hdr->sh_type;
      st.secFlags = sec.hdr->sh_flags;
      st.secAlign = sec.hdr->sh_addralign;
    }
    // Must come before the block loop moves st.vma on: the base is the VMA of the section's offset
    // 0, so base plus offset gives the VMA of any record in it.
    for (auto it = st.info.symbolsByAddress.lower_bound(at); it != st.info.symbolsByAddress.end() &&
                                                              it->first.sameSection(at); ++it) {
      it->second->sectionBase = st.vma;
      it->second->inAccepted = true;
    }
    for (auto it = st.info.relocationsByLocation.lower_bound(at);
         it != st.info.relocationsByLocation.end() && it->first.sameSection(at); ++it) {
      it->second->sectionBase = st.vma;
      it->second->inAccepted = true;
    }
    Elf_Data *d = elf_getdata(sec.scn, nullptr);
    if (!d) PA_ELF_THROW("GetData", "elf_getdata");
    // The smaller of the two sizes keeps the cursor inside the buffer libelf returned.
    uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(d->d_size, sec.hdr->sh_size));
    const uint8_t *bytes = static_cast<const uint8_t *>(d->d_buf);
    st.owned.push_back(std::make_unique<Section>(&st.info, st.vma));
    Section *s = st.owned.back().get();
    st.sections.push_back(s);
    BlockCursor c = makeBlockCursor(bytes, size, at, &st.info);
    while (forwardCodeBlock(c)) {
      if (c.kind == BLOCK_CODE) {
        auto b = std::make_unique<BasicBlock>(c.blockStart, c.blockLength, &st.info, c.blockAddress, st.vma);
        st.vmemmap[st.vma] = b.get();
        s->blocks.push_back(std::move(b));
      } else if (c.kind == BLOCK_DATA) {
        s->blocks.push_back(std::make_unique<Block>(c.blockStart, c.blockLength, &st.info, c.blockAddress, st.vma));
      }
      // Advances for every kind of block, even one that is not stored, so that VMAs stay in step
      // with section offsets.
      st.vma += c.blockLength;
    }
    std::vector<BasicBlock *> bbs;
    for (auto &b : s->blocks)
      if (b->isBasicBlock()) bbs.push_back(static_cast<BasicBlock *>(b.get()));
    // A separate pass, because LookupCreate hands the block map and the section list to a new
    // Function, so all blocks of this section must be entered first.
    for (BasicBlock *b : bbs) {
      if (LookupCreate(st, b)) continue;
      /* Code outside every function is never a candidate, so no edit
      ** touches its bytes. */
      b->disabled = true;
      b->insnBits.resize(0);
      if (verbose())
        std::cout << "Note: " << ef.name() << "(" << name << "): " << b->size() << " bytes at offset 0x" << std::hex
                  << b->address.off << std::dec << " lie in no function and are left as they are\n";
    }
    s->settle();
    markRelativeBranchSpans(*s);
  }
}

void feed(const PassState &st, CodeOutliner &o) {
  for (const Section *s : st.sections) feedSection(*s, o);
}

// Called by the outliner for each sequence it chose. Makes one insertion edit from the first
// occurrence and one replacement edit per occurrence, and notes the relocations inside them for
// the fixup table.
int reportCandidate(PassState &st, uint32_t seqLen, const uint32_t *occPCs, uint32_t numOccs) {
  struct Occ {
    uint32_t vma, length;
    Address address;
    std::vector<const Relocation *> relocs;
  };
  std::vector<Occ> occs;
  const uint8_t *firstBegin = nullptr, *firstEnd = nullptr;
  for (uint32_t k = 0; k < numOccs; k++) {
    /* The first occurrence gives the new function's bytes; the others only
    ** their place and length, which the index's table holds. */
    Occ o{occPCs[k], 0, {}, {}};
    // When the index cannot give the length, the occurrence is walked instruction by instruction,
    // as the first one is.
    if (k == 0 || !st.index->sequenceBytes(occPCs[k], seqLen, o.length)) {
      InstSequence seq(occPCs[k], seqLen, *st.index);
      o.length = seq.bytes();
      o.address = seq.address();
      if (k == 0) firstBegin = seq.first.pos, firstEnd = seq.last.pos;
    } else {
      const BasicBlock *b = st.index->atOrBelow(o.vma);
      // The distance into the block is the same in VMAs and in offsets: a block at VMA 0x200 and
      // offset 0x40 puts VMA 0x206 at offset 0x46.
      o.address = b->address.at(b->address.off + (o.vma - b->vma));
    }
    /* A section's VMAs follow its offsets, so the relocations inside the
    ** occurrence are those of its VMA range (and of its section). */
    auto from = std::lower_bound(st.relocsByVma.begin(), st.relocsByVma.end(), o.vma,
                                 [](const std::pair<uint32_t, const Relocation *> &e, uint32_t v) { return e.first < v; });
    // lower_bound leaves no entry below o.vma, so the unsigned subtraction cannot wrap. VMA 0x100
    // with length 6 takes relocations at 0x100 to 0x105.
    for (auto it = from; it != st.relocsByVma.end() && it->first - o.vma < o.length; ++it) {
      const Relocation *r = it->second;
      if (!r->location.sameSection(o.address)) continue;
      o.relocs.push_back(r);
      st.replaced.push_back(r);
    }
    occs.push_back(std::move(o));
  }
  if (occs.empty()) return 0;
  InsertionEdit *ins = st.edits.addInsertion(occs[0].address.file, occs[0].address.obj, firstBegin, firstEnd);
  for (Occ &o : occs) st.edits.addReplacement(ins, o.vma, occs[0].length, o.address, std::move(o.relocs));
  Function *f = st.functions.Lookup(occPCs[0]);
  if (verbose())
    std::cout << "In function: \"" << f->name() << "\", ofs from func beginning: 0x" << std::hex
              << (occPCs[0] - f->start()) << std::dec << ", seqLen: " << seqLen << ", numOccs: " << numOccs
              << std::endl
              << "\n";
  for (InstIterator i(firstBegin, firstEnd); !i.atEnd(); ++i) gArch->traceInstruction(gArch->decode(i.pos));
  return 0;
}

}  // namespace

// Returns what the writer's Rewrite gives, or an empty list, with no file rewritten, when the
// search led to no replacement. The whole model must be read before the search, as sequences are
// matched across objects.
std::vector<std::string> runPaPass(const std::vector<TempObject> &objects) {
  gArch->Init(gAppOptions.archOptions);
  PassState st;
  CodeOutliner outliner(gArch->minSequenceLength(), &st.info);
  st.ignoredFunctions.insert(gAppOptions.ignoredFunctions.begin(), gAppOptions.ignoredFunctions.end());
  // File numbers start at 1, so file f is objects[f - 1], and also w.files[f - 1] below. obj
  // counts the objects within one file from 0.
  for (uint32_t f = 1; f <= objects.size(); f++) {
    const TempObject &t = objects[f - 1];
    ElfFile ef(t.path, f);
    for (uint32_t obj = 0; ef.current(); obj++) {
      readSymbols(st, ef, f, obj);
      readRelocations(st, ef, f, obj);
      readSections(st, ef, t, f, obj);
      if (!ef.NextObject()) break;
    }
  }
  indexModel(st);
  feed(st, outliner);
  outliner.findRepeatedSequences(
      [&st](uint32_t, uint32_t length, const uint32_t *occPCs, uint32_t numOccs) {
        return reportCandidate(st, length, occPCs, numOccs);
      },
      tambOutlineInfoCB(*st.index));
  if (verbose()) {
    const OutlinerStats &s = outliner.stats();
    // With no bytes fed there is nothing to divide by, so the share is 0. A gain of 50 out of 2000
    // bytes prints 2.5.
    double pct = s.totalBytes ? s.gainBytes * 100.0 / s.totalBytes : 0.0;
    std::cout << "insns: " << s.totalInsns << " (considered: " << s.consideredInsns << ", unique: " << s.uniqueInsns
              << "), seqs: " << s.outlinedSeqs << ", occs: " << s.outlinedOccs << ", gain: " << s.gainBytes << " of "
              << s.totalBytes << "bytes (" << pct << " %), elapsed time: " << s.elapsedSeconds << std::endl;
  }
  st.edits.computeShifts();
  if (st.edits.replacements.empty()) return {};

  FixupTable table;
  // std::less gives a total order even for pointers to unrelated objects. It is also the set's own
  // order, so building the set from the sorted range takes linear time.
  std::sort(st.replaced.begin(), st.replaced.end(), std::less<const Relocation *>());
  table.buildFixupTable(st.info, std::set<const Relocation *>(st.replaced.begin(), st.replaced.end()));
  // Each entry holds the VMA, the old length and the new length: 8 bytes at 0x100 replaced by 4
  // become {0x100, 8, 4}.
  std::vector<FixupTable::Replacement> reps;
  for (const auto &e : st.edits.replacements)
    reps.push_back({e.second->vma, e.second->length, static_cast<uint32_t>(e.second->bytes.size())});
  table.AdjustAll(std::move(reps));
  OutlineWriter w;
  w.sectionType = st.secType;
  w.sectionFlags = st.secFlags;
  w.sectionAlign = st.secAlign;
  w.callRelocationType = gArch->callRelocationType();
  w.usesRelocationAddends = gArch->usesRelocationAddends();
  for (const TempObject &t : objects) w.files.push_back(t.path);
  w.groupFixups(table);
  w.groupReplacements(st.edits);
  w.groupInsertions(st.edits);
  w.nameInsertions(static_cast<uint32_t>(gPASettings.paRun));
  return w.Rewrite();
}

}  // namespace pa
