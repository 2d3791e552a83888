// The edits of an outlining run and the rewrite of the objects.
#include "pa/OutlineWriter.h"

#include <algorithm>
#include <cstdio>

#include "pa/Arch.h"
#include "pa/PAException.h"

namespace pa {

// Records which code sequences are replaced by calls and which outlined bodies are added, then
// applies this to the object files. Insertions and replacements are collected first, and
// computeShifts must run once they are complete, because it fills the map the writer groups from.
// The group methods sort edits and adjusted fixups by file and object, and nameInsertions gives
// each body its name; Rewrite needs all of these done. For each file with replacements, Rewrite
// corrects symbols and relocations, adds the bodies, cuts the sections and saves. gArch must be
// set beforehand, since the call and return bytes are taken from it here.
OutlineEdits::OutlineEdits() : callInstruction(gArch->callInstruction()), returnInstruction(gArch->returnInstruction()) {}

InsertionEdit *OutlineEdits::addInsertion(uint32_t file, uint32_t obj, const uint8_t *begin, const uint8_t *end) {
  auto e = std::make_unique<InsertionEdit>();
  // The index is the position in insertions, so it is unique within these edits and can tell the
  // section names of one run apart.
  e->index = static_cast<uint32_t>(insertions.size());
  e->file = file;
  e->obj = obj;
  e->bytes.assign(begin, end);
  e->bytes.insert(e->bytes.end(), returnInstruction.begin(), returnInstruction.end());
  insertions.push_back(std::move(e));
  return insertions.back().get();
}

ReplacementEdit *OutlineEdits::addReplacement(InsertionEdit *ins, uint32_t vma, uint32_t length, const Address &address,
                                              std::vector<const Relocation *> relocations) {
  auto r = std::make_unique<ReplacementEdit>();
  r->insertion = ins;
  r->vma = vma;
  r->length = length;
  r->address = address;
  r->bytes = callInstruction;
  r->relocations = std::move(relocations);
  r->shift = 0;  /* set by computeShifts once all are recorded */
  // The raw pointer stays valid when computeShifts moves the owner into the map, since only the
  // unique_ptr moves and not the edit.
  ReplacementEdit *p = r.get();
  recorded_.push_back(std::move(r));
  ins->replacements.push_back(p);
  return p;
}

std::string outlinedSectionName(uint32_t run, uint32_t index) {
  char buf[40];
  // Both numbers are in hexadecimal: run 1, index 10 gives ".__pa__1_a". The longest result is 24
  // characters, which fits the buffer.
  std::snprintf(buf, sizeof buf, ".__pa__%x_%x", run, index);
  return buf;
}

// Deltas are copied out of the table, so it must be adjusted before this call.
void OutlineWriter::groupFixups(const FixupTable &table) {
  for (const auto &e : table.entries) {
    fixups[e.second.owner.file][e.second.owner.obj].push_back(e.second);
    if (e.second.kind == FIXUP_SYMBOL_VALUE) symbolValueDeltas[e.second.symbol] = e.second.delta;
    // emplace keeps the first entry for a relocation. Entries with keep unset are stored too, as
    // ApplyInsertionEdits needs their deltas.
    if (e.second.kind == FIXUP_RELOC_TARGET) firstTargetFixups.emplace(e.second.reloc, e.second);
  }
}

// The part of a target's move that the addend must absorb. The symbol's own move already reaches
// the target through its changed value. If 4 bytes go before the symbol and 4 between symbol and
// target, the deltas are 8 and 4, and the addend drops by 4. With the target below the symbol the
// difference wraps, and subtracting it raises the addend.
uint32_t OutlineWriter::targetDelta(const FixupEntry &target) const {
  auto s = target.reloc->symbol ? symbolValueDeltas.find(target.reloc->symbol) : symbolValueDeltas.end();
  return target.delta - (s == symbolValueDeltas.end() ? 0 : s->second);
}

void OutlineEdits::computeShifts() {
  std::stable_sort(recorded_.begin(), recorded_.end(),
                   [](const std::unique_ptr<ReplacementEdit> &a, const std::unique_ptr<ReplacementEdit> &b) {
                     return a->address < b->address;
                   });
  for (auto &r : recorded_) {
    Address a = r->address;
    replacements.emplace_hint(replacements.end(), a, std::move(r));
  }
  recorded_.clear();
  const ReplacementEdit *prev = nullptr;
  for (auto &e : replacements) {
    ReplacementEdit &r = *e.second;
    // The shift is the sum of the cuts before this edit in its section, and starts again at 0 in
    // the next one. With cuts of 4 bytes, three edits get 0, 4 and 8.
    r.shift = prev && prev->address.sameSection(r.address) ? prev->shift + prev->cut() : 0;
    prev = &r;
  }
}

void OutlineWriter::groupReplacements(const OutlineEdits &edits) {
  for (const auto &e : edits.replacements) {
    const Address &a = e.first;
    replacements[a.file][a.obj][a.sec].push_back(e.second.get());
  }
}

void OutlineWriter::groupInsertions(const OutlineEdits &edits) {
  for (const auto &e : edits.insertions) insertions[e->file][e->obj].push_back(e.get());
}

void OutlineWriter::nameInsertions(uint32_t run) {
  for (const auto &f : insertions)
    for (const auto &o : f.second)
      for (const InsertionEdit *e : o.second) names[e] = outlinedSectionName(run, e->index);
}

std::map<const InsertionEdit *, uint32_t> OutlineWriter::ApplyInsertionEdits(ElfAccess &object, uint32_t file) {
  std::map<const InsertionEdit *, uint32_t> placed;
  auto f = insertions.find(file);
  if (f == insertions.end()) return placed;
  for (const auto &o : f->second) {
    for (const InsertionEdit *e : o.second) {
      const std::string &name = names.at(e);
      uint32_t size = static_cast<uint32_t>(e->bytes.size());
      size_t sec = object.CreateSection(name, sectionType, sectionFlags, size, 1, sectionAlign, 0, 0, e->bytes.data(),
                                        ELF_T_BYTE);
      // The symbol is the section name without its dot. 0x12 is a global function in ELF terms, so
      // other files can call the body.
      uint32_t sym = object.CreateSymbol(name.substr(1), static_cast<uint32_t>(sec), size, 0x12);
      placed[e] = sym;
      if (e->replacements.empty()) PA_THROW("Insertion without replacements.");
      const ReplacementEdit *r = nullptr;
      // The body's relocations are copied from a replaced sequence of this same file, because
      // their symbol indexes mean nothing in another file's symbol table.
      for (const ReplacementEdit *c : e->replacements)
        if (c->address.file == file) {
          r = c;
          break;
        }
      if (!r) PA_THROW("No ReplacementEdit found in file containing InsertionEdit");
      for (const Relocation *z : r->relocations) {
        // The body starts with the replaced bytes, so a relocation keeps its distance from the
        // start: 0x44 in a sequence at 0x40 becomes 4.
        uint32_t offset = z->offset() - r->address.off;
        if (!usesRelocationAddends) {
          object.CreateRelocInternal(z->type, static_cast<uint32_t>(sec), offset, z->symbolEntry.off);
          continue;
        }
        uint32_t addend = z->Addend();
        auto x = firstTargetFixups.find(z);
        if (x != firstTargetFixups.end()) addend -= targetDelta(x->second);
        object.CreateRelocInternal(z->type, static_cast<uint32_t>(sec), offset, z->symbolEntry.off,
                                   static_cast<int32_t>(addend));
      }
    }
  }
  return placed;
}

void OutlineWriter::ApplyFixups(ElfAccess &object, uint32_t file, uint32_t obj) {
  auto fo = fixups.find(file);
  if (fo == fixups.end()) return;
  auto oo = fo->second.find(obj);
  if (oo == fo->second.end()) return;
  for (const FixupEntry &x : oo->second) {
    // Dropped entries belong to relocations inside replaced code; Rewrite disables those.
    if (!x.keep) continue;
    switch (x.kind) {
      case FIXUP_RELOC_LOCATION:
        object.SetRelocOffset(x.reloc->entry.sec, x.reloc->entry.off, x.reloc->offset() - x.delta);
        break;
      case FIXUP_RELOC_TARGET:
      {
        /* Nothing moved: a REL entry (no addend to change) is left alone. */
        uint32_t delta = targetDelta(x);
        if (delta == 0) break;
        object.SetRelocAddend(x.reloc->entry.sec, x.reloc->entry.off, static_cast<int32_t>(x.reloc->Addend() - delta));
        break;
      }
      case FIXUP_SYMBOL_VALUE:
      case FIXUP_SYMBOL_SIZE: {
        const Address &e = x.symbol->entry;
        // The delta is taken from the value now in the table, so applying a fixup twice would move
        // the symbol twice.
        GElf_Sym s = object.GetSymbol(e.sec, e.off);
        if (x.kind == FIXUP_SYMBOL_VALUE)
          object.UpdateSymbol(e.off, ElfAccess::SYM_VALUE, static_cast<uint32_t>(s.st_value) - x.delta);
        else
          object.UpdateSymbol(e.off, ElfAccess::SYM_SIZE, static_cast<uint32_t>(s.st_size) - x.delta);
        break;
      }
      default:
        PA_THROW("Unknown Fixup type");
    }
  }
}

std::vector<std::string> OutlineWriter::Rewrite() {
  std::vector<std::string> written;
  for (uint32_t f = 1; f <= files.size(); f++) {
    auto rf = replacements.find(f);
    if (rf == replacements.end()) continue;
    ElfWriter w(files[f - 1]);
    /* The fixups first, while every table still sits in its one buffer:
    ** they touch only what the file held, which the steps below leave
    ** where it is, so the result is the same in either order. */
    for (const auto &o : rf->second) ApplyFixups(w, f, o.first);
    std::map<const InsertionEdit *, uint32_t> placed = ApplyInsertionEdits(w, f);
    std::map<const InsertionEdit *, uint32_t> undefined;
    for (const auto &o : rf->second) {
      for (const auto &s : o.second) {
        std::vector<ElfWriter::Cut> cuts;
        std::vector<ElfAccess::NewReloc> calls;
        for (const ReplacementEdit *r : s.second) {
          // Where the call ends up after the earlier cuts: offset 0x60 with a shift of 8 gives
          // 0x58. The cut itself uses the old offset.
          uint32_t pos = r->address.off - r->shift;
          cuts.push_back(ElfWriter::Cut{r->address.off, r->length, &r->bytes});
          uint32_t sym;
          auto p = placed.find(r->insertion);
          if (p != placed.end()) {
            sym = p->second;
          } else {
            auto u = undefined.find(r->insertion);
            if (u == undefined.end())
              u = undefined.emplace(r->insertion, w.CreateSymbol(names.at(r->insertion).substr(1), 0, 0, 0x10)).first;
            sym = u->second;
          }
          calls.push_back(ElfAccess::NewReloc{callRelocationType, pos, sym, 0});
          for (const Relocation *z : r->relocations) {
            // The old offset may lie beyond the shortened section, which GetCurrentRelocation
            // refuses; 0 stays inside it.
            w.SetRelocOffset(z->entry.sec, z->entry.off, 0);
            w.SetRelocType(z->entry.sec, z->entry.off, gArch->disabledRelocationType());
          }
        }
        w.ReplaceAll(s.first, cuts);
        w.CreateRelocsInternal(s.first, calls, usesRelocationAddends);
      }
    }
    w.Save();
    written.push_back(files[f - 1]);
  }
  return written;
}

}  // namespace pa
