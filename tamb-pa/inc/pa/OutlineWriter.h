/*
** OutlineWriter: the edits of one outlining run and the rewrite of the
** objects they touch.  Every chosen sequence becomes one InsertionEdit (a
** new function: the sequence and a return) and one ReplacementEdit per
** occurrence (its bytes become a call).  OutlineEdits owns the edits;
** OutlineWriter groups them, with copies of the fixup entries, by file,
** object and section, names the new functions "__pa__<run>_<index>" and
** drives the ElfWriter over each file that has a replacement.
**
** State: one OutlineEdits and one OutlineWriter per run, dropped after the
** objects are written.
*/
#ifndef PA_OUTLINEWRITER_H
#define PA_OUTLINEWRITER_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "pa/Blocks.h"
#include "pa/FixupTable.h"
#include "pa/PAElf.h"

namespace pa {

struct ReplacementEdit;

struct InsertionEdit {
  uint32_t index;              /* outlined functions recorded before it in this run */
  uint32_t file, obj;          /* the object that will hold it */
  std::vector<uint8_t> bytes;  /* the sequence and the return */
  std::vector<ReplacementEdit *> replacements;
};

struct ReplacementEdit {
  InsertionEdit *insertion;
  uint32_t vma;
  uint32_t length;             /* bytes of the occurrence */
  Address address;
  uint32_t shift;              /* bytes cut out by the edits below it in its section */
  std::vector<uint8_t> bytes;  /* the call */
  std::vector<const Relocation *> relocations;  /* lying inside the occurrence */
  uint32_t cut() const { return length - static_cast<uint32_t>(bytes.size()); }
};

class OutlineEdits {
 public:
  OutlineEdits();
  InsertionEdit *addInsertion(uint32_t file, uint32_t obj, const uint8_t *begin, const uint8_t *end);
  ReplacementEdit *addReplacement(InsertionEdit *ins, uint32_t vma, uint32_t length, const Address &address,
                                  std::vector<const Relocation *> relocations);

  /* Files the recorded replacements by address (of two at one address the
  ** first recorded stays) and sets each one's shift from the edits below it
  ** in its section; once all are recorded (one pass, where keeping them in
  ** step on every addition would cost the square of a section's edits, and
  ** filing each as it comes would walk the map at random). */
  void computeShifts();

  /* Complete once computeShifts has run. */
  std::map<Address, std::unique_ptr<ReplacementEdit>> replacements;
  std::vector<std::unique_ptr<InsertionEdit>> insertions;
  std::vector<uint8_t> callInstruction, returnInstruction;

 private:
  std::vector<std::unique_ptr<ReplacementEdit>> recorded_;
};

class OutlineWriter {
 public:
  uint32_t callRelocationType = 0;
  bool usesRelocationAddends = true;
  uint32_t sectionType = 0, sectionFlags = 0, sectionAlign = 1;
  std::vector<std::string> files;  /* file index i is files[i - 1] */

  std::map<uint32_t, std::map<uint32_t, std::vector<FixupEntry>>> fixups;
  std::map<uint32_t, std::map<uint32_t, std::map<uint32_t, std::vector<ReplacementEdit *>>>> replacements;
  std::map<uint32_t, std::map<uint32_t, std::vector<InsertionEdit *>>> insertions;
  std::map<const InsertionEdit *, std::string> names;  /* with the leading dot */
  /* The delta of each symbol's value entry.  A relocation target's entry
  ** counts the bytes cut from its section's start, so the part its symbol
  ** moves by itself is taken off before the addend changes. */
  std::map<const SymbolRecord *, uint32_t> symbolValueDeltas;
  /* The first relocation-target entry of each relocation, in table order,
  ** for the relocations the new functions copy. */
  std::unordered_map<const Relocation *, FixupEntry> firstTargetFixups;
  uint32_t targetDelta(const FixupEntry &target) const;

  void groupFixups(const FixupTable &table);
  void groupReplacements(const OutlineEdits &edits);
  void groupInsertions(const OutlineEdits &edits);
  /* Names every insertion for run number run. */
  void nameInsertions(uint32_t run);

  /* The new functions placed in file become sections and global function
  ** symbols; returns each one's symbol index. */
  std::map<const InsertionEdit *, uint32_t> ApplyInsertionEdits(ElfAccess &object, uint32_t file);
  /* The fixup entries of file and obj applied to its symbols and relocations. */
  void ApplyFixups(ElfAccess &object, uint32_t file, uint32_t obj);
  /* Rewrites and saves every file with a replacement; their paths in file order. */
  std::vector<std::string> Rewrite();
};

/* ".__pa__<run>_<index>" in lower-case hexadecimal. */
std::string outlinedSectionName(uint32_t run, uint32_t index);

}  // namespace pa

#endif
