/*
** PAElf: access to TAMB ELF32 relocatable objects and ar archives of them
** through libelf.  ElfAccess holds the operations on one object handle
** (sections and their names, checked symbol reads, and the operations that
** add sections, symbols and relocations or change them in an object opened
** for update); ElfFile opens a file read-only and walks its 32-bit objects
** and their relocations with a cursor.
**
** Every libelf failure raises pa::ElfErrorExn naming the libelf operation;
** indexes and offsets read from an object (sh_link, sh_info, st_shndx,
** st_name, the symbol of r_info, r_offset) are checked before use and a bad
** one raises pa::PAException, never a read outside the section data.
**
** State: the buffers an ElfAccess hands to libelf, owned until it is
** destroyed (after the file is written); ElfFile's descriptor and handles.
*/
#ifndef PA_PAELF_H
#define PA_PAELF_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gelf.h>
#include <libelf.h>

namespace pa {

struct ElfSection {
  size_t index;
  Elf_Scn *scn;
  Elf32_Shdr *hdr;
};

/* The current entry of the relocation cursor. */
struct RelocEntry {
  uint32_t relType;     /* SHT_REL (9) or SHT_RELA (4) */
  uint32_t target;      /* sh_info: the patched section */
  uint32_t symtab;      /* sh_link: its symbol table */
  uint32_t relSection;  /* index of the relocation section */
  uint32_t entry;       /* index of the entry in it */
  uint32_t r_offset;
  uint32_t r_info;
  int32_t r_addend;     /* 0 for REL */
};

class ElfAccess {
 public:
  explicit ElfAccess(Elf *object = nullptr) : obj_(object) {}
  virtual ~ElfAccess() = default;
  ElfAccess(const ElfAccess &) = delete;
  ElfAccess &operator=(const ElfAccess &) = delete;

  Elf *object() const { return obj_; }
  size_t NumSections() const;
  ElfSection GetSection(size_t index) const;
  /* Name at offset in the section-name table; null beyond it. */
  const char *GetSectionNameInternal(uint32_t nameOffset) const;
  const char *GetSectionName(const ElfSection &s) const { return GetSectionNameInternal(s.hdr->sh_name); }
  std::optional<ElfSection> FindFirstSection(const std::function<bool(const ElfSection &)> &pred) const;
  std::optional<ElfSection> FindSymtab() const;

  /* Checked symbol-table reads. */
  size_t NumSymbols(size_t symtab) const;
  GElf_Sym GetSymbol(size_t symtab, size_t index) const;
  const char *GetSymbolName(size_t symtab, const GElf_Sym &sym) const;

  /* Creating and changing contents (object opened for update). */
  void InitData(size_t section, void *buffer, size_t size, size_t align, Elf_Type type);
  uint64_t AppendData(size_t section, const void *buffer, size_t size);
  size_t CreateSection(const std::string &name, uint32_t type, uint32_t flags, uint32_t size, uint32_t entsize,
                       uint32_t align, uint32_t info, uint32_t link, const void *data, Elf_Type dataType);
  uint32_t CreateSymbol(const std::string &name, uint32_t section, uint32_t size, uint32_t info);
  enum SymbolField { SYM_VALUE, SYM_SIZE };
  void UpdateSymbol(uint32_t index, SymbolField field, uint32_t value);
  /* With an addend the entry goes to a RELA section, else to a REL one. */
  void CreateRelocInternal(uint32_t type, uint32_t target, uint32_t offset, uint32_t symbol,
                           std::optional<int32_t> addend = std::nullopt);
  /* Many entries for one target section at once, in one buffer (libelf
  ** walks a section's buffers one by one, so one per entry costs time
  ** quadratic in their number). */
  struct NewReloc {
    uint32_t type, offset, symbol;
    int32_t addend;
  };
  void CreateRelocsInternal(uint32_t target, const std::vector<NewReloc> &relocs, bool rela);
  void SetRelocOffset(uint32_t relSection, uint32_t entry, uint32_t offset);
  void SetRelocType(uint32_t relSection, uint32_t entry, uint32_t type);
  void SetRelocAddend(uint32_t relSection, uint32_t entry, int32_t addend);

 protected:
  Elf *obj_;

 private:
  void *own(const void *data, size_t size);
  /* Locate entry i of a table spread over the section's data buffers. */
  Elf_Data *dataFor(Elf_Scn *scn, size_t &index, size_t entsize, const char *fn) const;
  void ChangeReloc(uint32_t relSection, uint32_t entry, const char *fn, const char *fnInternal,
                   const std::function<void(GElf_Rela &)> &change);
  std::vector<std::unique_ptr<uint8_t[]>> buffers_;
  /* What AppendData added to a section: one buffer that grows, so that a
  ** table never gains a libelf buffer per entry (libelf finds a section's
  ** buffers by walking them). */
  struct Tail {
    Elf_Data *data;
    uint64_t before;  /* bytes of the section ahead of it */
    std::vector<uint8_t> bytes;
  };
  std::map<size_t, Tail> tails_;
  /* The first REL or RELA section of each target section, by (type, target),
  ** read once per object and kept up to date by CreateSection, so that
  ** adding a relocation does not walk every section. */
  std::map<std::pair<uint32_t, uint32_t>, size_t> relSections_;
  Elf *relSectionsOf_ = nullptr;
  size_t RelocSectionFor(uint32_t type, uint32_t target);
};

class ElfFile : public ElfAccess {
 public:
  ElfFile(const std::string &path, uint32_t fileIndex);
  ~ElfFile() override;

  /* The current object, null when there is none (or no more). */
  Elf *current() const { return obj_; }
  const std::string &name() const { return name_; }
  const std::string &path() const { return path_; }
  uint32_t fileIndex() const { return fileIndex_; }
  uint32_t memberOffset() const { return offset_; }
  uint32_t memberSize() const { return size_; }
  bool isArchive() const { return ar_ != nullptr; }
  /* Moves to the next 32-bit archive member; false at the end. */
  bool NextObject();

  /* Relocation cursor over the sections that patch allocated sections. */
  bool GetNextRelocationSection();
  bool GetCurrentRelocation(RelocEntry &out);
  /* Moves to the next entry (and section when this one is used up). */
  void AdvanceRelocation();
  size_t relocCount() const { return relCount_; }

 private:
  bool is32BitElf(Elf *e) const;
  void FillObject();
  bool SeekMember(Elf_Cmd cmd);
  bool targetsRelevantSection(const ElfSection &s) const;

  std::string path_;
  uint32_t fileIndex_;
  int fd_ = -1;
  Elf *top_ = nullptr;
  Elf *ar_ = nullptr;      /* the archive handle, when the file is one */
  std::string name_;
  uint32_t offset_ = 0, size_ = 0;
  /* Relocation cursor. */
  size_t relIndex_ = 0;
  Elf32_Shdr *relHdr_ = nullptr;
  Elf_Data *relData_ = nullptr;
  size_t relCount_ = 0, relEntry_ = 0;
  bool relDone_ = false;
};

/* One object file opened for update: its contents are changed through the
** ElfAccess operations and ReplaceData, then written back by Save. */
class ElfWriter : public ElfAccess {
 public:
  explicit ElfWriter(const std::string &path);
  ~ElfWriter() override;
  /* At pos in section, origLength bytes become replacement; the bytes after
  ** them move down. */
  void ReplaceData(uint32_t section, uint32_t pos, uint32_t origLength, const std::vector<uint8_t> &replacement);
  /* Every replacement of one section in one pass; positions are those of
  ** the data as it stands, ascending and not overlapping.  The result and
  ** the checks are those of ReplaceData applied in ascending order. */
  struct Cut {
    uint32_t pos, origLength;
    const std::vector<uint8_t> *replacement;
  };
  void ReplaceAll(uint32_t section, const std::vector<Cut> &cuts);
  void Save();
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace pa

#endif
