// A small in-memory program model for the tamb-pa unit tests: one code
// section of TAMB words with its symbols and relocations, laid out at a VMA
// base, cut into blocks by forwardCodeBlock and given its functions, as the
// per-run pass does for each accepted section.
#ifndef PA_MODEL_H
#define PA_MODEL_H

#include <memory>
#include <string>
#include <vector>

#include "pa/Blocks.h"
#include "pa/CodeOutliner.h"

namespace patest {

struct SymSpec {
  std::string name;
  uint32_t sec;     /* 1: the code section (accepted); other values are not accepted */
  uint32_t value, size;
  bool function;
};
struct RelSpec {
  uint32_t offset;  /* in the code section */
  uint8_t type;
  std::string symbol;
  int32_t addend;
  bool rela;
};

struct Model {
  pa::ObjectInfo info;
  std::unique_ptr<pa::Section> section;
  std::vector<pa::Section *> sections;
  pa::VMemMap vmemmap;
  pa::FunctionTable functions;
  std::vector<uint8_t> bytes;

  pa::SymbolRecord *symbol(const std::string &name) {
    for (auto &e : info.symbolsByAddress)
      if (name == e.second->name) return e.second.get();
    return nullptr;
  }

  Model(const std::vector<uint16_t> &words, const std::vector<SymSpec> &syms, const std::vector<RelSpec> &rels,
        uint32_t base = 0, bool relativeSpans = true) {
    for (uint16_t w : words) bytes.push_back(static_cast<uint8_t>(w)), bytes.push_back(static_cast<uint8_t>(w >> 8));
    uint32_t index = 1;
    for (const SymSpec &s : syms) {
      auto r = std::make_unique<pa::SymbolRecord>();
      r->entry = pa::Address{1, 0, 9, index++};
      r->name = info.intern(s.name);
      r->size = s.size;
      r->shndx = s.sec;
      r->value = s.value & ~1u;
      r->isFunction = s.function;
      r->trackSize = true;
      r->inAccepted = s.sec == 1;
      r->sectionBase = s.sec == 1 ? base : 0;
      pa::SymbolRecord *p = r.get();
      info.symbolsByEntry[r->entry] = p;
      if (s.function) info.functionSymbols.emplace(p->where(), p);
      info.symbolsByAddress.emplace(p->where(), std::move(r));
    }
    uint32_t entry = 0;
    for (const RelSpec &rs : rels) {
      std::unique_ptr<pa::Relocation> r;
      if (rs.rela) {
        auto ra = std::make_unique<pa::RelaRelocation>();
        ra->addend = static_cast<uint32_t>(rs.addend);
        r = std::move(ra);
      } else {
        r = std::make_unique<pa::Relocation>();
      }
      r->type = rs.type;
      r->entry = pa::Address{1, 0, 8, entry++};
      r->location = pa::Address{1, 0, 1, rs.offset};
      r->symbol = symbol(rs.symbol);
      if (r->symbol) r->symbolEntry = r->symbol->entry;
      r->sectionBase = base;
      r->inAccepted = true;
      pa::Relocation *p = r.get();
      info.relocationsByLocation.emplace(r->location, std::move(r));
      if (p->symbol) info.relocationsByTarget.emplace(p->symbol->where().at(p->symbol->value + p->Addend()), p);
    }
    section = std::make_unique<pa::Section>(&info);
    sections.push_back(section.get());
    pa::BlockCursor c = pa::makeBlockCursor(bytes.data(), static_cast<uint32_t>(bytes.size()), pa::Address{1, 0, 1, 0}, &info);
    uint32_t vma = base;
    while (pa::forwardCodeBlock(c)) {
      if (c.kind == pa::BLOCK_CODE) {
        auto b = std::make_unique<pa::BasicBlock>(c.blockStart, c.blockLength, &info, c.blockAddress, vma);
        vmemmap[vma] = b.get();
        section->blocks.push_back(std::move(b));
      } else if (c.kind == pa::BLOCK_DATA) {
        section->blocks.push_back(std::make_unique<pa::Block>(c.blockStart, c.blockLength, &info, c.blockAddress, vma));
      }
      vma += c.blockLength;
    }
    /* Functions, as the pass's LookupCreate makes them. */
    std::vector<pa::BasicBlock *> bbs;
    for (auto &b : section->blocks)
      if (b->isBasicBlock()) bbs.push_back(static_cast<pa::BasicBlock *>(b.get()));
    for (pa::BasicBlock *b : bbs) {
      if (functions.find(b->vma)) continue;
      auto f = info.functionSymbols.find(b->address);
      if (f == info.functionSymbols.end()) continue;
      uint32_t start = b->vma + f->second->value - b->address.off;
      functions.add(std::make_unique<pa::Function>(&info, f->second, start, vmemmap, functions, sections));
    }
    section->settle();
    if (relativeSpans) pa::markRelativeBranchSpans(*section);
  }

  /* The marks of every block in section order: '0'/'1' per instruction,
  ** blocks separated by '|', a disabled block as "D", a data block as "d". */
  std::string marks() const {
    std::string out;
    for (auto &b : section->blocks) {
      if (!out.empty()) out += '|';
      if (!b->isBasicBlock()) {
        out += 'd';
        continue;
      }
      auto *bb = static_cast<const pa::BasicBlock *>(b.get());
      if (bb->disabled) {
        out += 'D';
        continue;
      }
      for (uint32_t i = 0; i < bb->insnBits.size(); i++) out += bb->insnBits.test(i) ? '1' : '0';
    }
    return out;
  }

  /* Hands the section to the outliner as the per-run pass does. */
  void feed(pa::CodeOutliner &o) const { pa::feedSection(*section, o); }
};

}  // namespace patest

#endif
