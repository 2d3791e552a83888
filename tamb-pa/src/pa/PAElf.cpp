// ELF object access: opening objects and archives, sections and names, the
// relocation cursor, checked symbol reads, and the operations that add or
// change sections, symbols and relocations of an object opened for update.
#include "pa/PAElf.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "pa/PAException.h"

namespace pa {

// Reads and edits 32-bit ELF objects through libelf. ElfFile opens an object or walks the 32-bit
// members of an archive, with a cursor over the relocations of loaded sections;
// GetNextRelocationSection must place the cursor before the first read. ElfWriter opens an object
// for update, changes it in memory and writes it back only in Save. Additions go through
// AppendData, which puts them behind the existing contents, so old symbol indexes and string
// offsets stay valid. A section can therefore consist of several data buffers, and lookups by
// index or offset walk them in order.
static constexpr size_t symSize = sizeof(Elf32_Sym);  /* 16 */

/* ---- reading ---- */

size_t ElfAccess::NumSections() const {
  size_t n;
  if (elf_getshdrnum(obj_, &n) != 0) PA_ELF_THROW("NumSections", "elf_getshdrnum");
  return n;
}

ElfSection ElfAccess::GetSection(size_t index) const {
  Elf_Scn *scn = elf_getscn(obj_, index);
  if (!scn) PA_ELF_THROW("GetSection", "elf_getscn");
  Elf32_Shdr *hdr = elf32_getshdr(scn);
  if (!hdr) PA_ELF_THROW("GetSection", "elf32_getshdr");
  return ElfSection{index, scn, hdr};
}

const char *ElfAccess::GetSectionNameInternal(uint32_t nameOffset) const {
  size_t strndx;
  if (elf_getshdrstrndx(obj_, &strndx) != 0) PA_ELF_THROW("GetSectionNameInternal", "elf_getshdrstrndx");
  Elf_Scn *scn = elf_getscn(obj_, strndx);
  if (!scn) PA_ELF_THROW("GetSectionNameInternal", "elf_getscn");
  uint64_t base = 0;
  Elf_Data *d = nullptr;
  while (true) {
    // Clears any pending error, so that after a null from elf_getdata a nonzero code means failure
    // and zero means the end of the data.
    elf_errno();
    d = elf_getdata(scn, d);
    if (!d) {
      if (elf_errno() != 0) PA_ELF_THROW("GetSectionNameInternal", "elf_getdata");
      return nullptr;
    }
    // Name offsets count across all buffers. If the first holds 100 bytes, offset 105 is byte 5 of
    // the next one, where appended names go.
    if (nameOffset < base + d->d_size) {
      if (!d->d_buf) return nullptr;
      const char *s = static_cast<const char *>(d->d_buf) + (nameOffset - base);
      /* The text must end inside its buffer. */
      size_t room = static_cast<size_t>(base + d->d_size - nameOffset);
      return std::memchr(s, 0, room) ? s : nullptr;
    }
    base += d->d_size;
  }
}

std::optional<ElfSection> ElfAccess::FindFirstSection(const std::function<bool(const ElfSection &)> &pred) const {
  size_t n = NumSections();
  // Section 0 is the reserved null section of ELF, so the search starts at 1.
  for (size_t i = 1; i < n; i++) {
    Elf_Scn *scn = elf_getscn(obj_, i);
    if (!scn) PA_ELF_THROW("FindFirstSection", "elf_getscn");
    Elf32_Shdr *hdr = elf32_getshdr(scn);
    if (!hdr) PA_ELF_THROW("FindFirstSection", "elf32_getshdr");
    ElfSection s{i, scn, hdr};
    if (pred(s)) return s;
  }
  return std::nullopt;
}

std::optional<ElfSection> ElfAccess::FindSymtab() const {
  return FindFirstSection([](const ElfSection &s) { return s.hdr->sh_type == SHT_SYMTAB; });
}

size_t ElfAccess::NumSymbols(size_t symtab) const {
  if (symtab == 0 || symtab >= NumSections()) PA_THROW("symbol table index out of range");
  ElfSection s = GetSection(symtab);
  if (s.hdr->sh_type != SHT_SYMTAB) PA_THROW("section is not a symbol table");
  size_t n = 0;
  // Sums the whole entries of each buffer, so symbols added by CreateSymbol are counted as well.
  for (Elf_Data *d = elf_getdata(s.scn, nullptr); d; d = elf_getdata(s.scn, d)) n += d->d_size / symSize;
  return n;
}

// Finds the buffer that holds entry index and changes index to its position within that buffer,
// which is what the gelf calls expect. With 10 entries in the first buffer, index 12 gives the
// second buffer and index 2. An index past the last entry throws.
Elf_Data *ElfAccess::dataFor(Elf_Scn *scn, size_t &index, size_t entsize, const char *fn) const {
  for (Elf_Data *d = elf_getdata(scn, nullptr); d; d = elf_getdata(scn, d)) {
    size_t n = d->d_size / entsize;
    if (index < n) return d;
    index -= n;
  }
  PA_ELF_THROW(fn, "elf_getdata");
}

GElf_Sym ElfAccess::GetSymbol(size_t symtab, size_t index) const {
  if (index >= NumSymbols(symtab)) PA_THROW("symbol index beyond the symbol table");
  ElfSection s = GetSection(symtab);
  size_t i = index;
  Elf_Data *d = dataFor(s.scn, i, symSize, "GetSymbol");
  GElf_Sym sym;
  if (!gelf_getsym(d, static_cast<int>(i), &sym)) PA_ELF_THROW("GetSymbol", "gelf_getsym");
  size_t shnum = NumSections();
  // Values from SHN_LORESERVE up are special markers such as SHN_ABS and SHN_COMMON, not section
  // numbers, so they pass unchecked against the count.
  if (sym.st_shndx != SHN_UNDEF && sym.st_shndx < SHN_LORESERVE && sym.st_shndx >= shnum)
    PA_THROW("symbol's section index out of range");
  return sym;
}

const char *ElfAccess::GetSymbolName(size_t symtab, const GElf_Sym &sym) const {
  ElfSection s = GetSection(symtab);
  uint32_t link = s.hdr->sh_link;
  if (link == 0 || link >= NumSections()) PA_THROW("symbol table's string table index out of range");
  Elf_Scn *str = elf_getscn(obj_, link);
  if (!str) PA_ELF_THROW("GetSymbolName", "elf_getscn");
  uint64_t base = 0;
  for (Elf_Data *d = elf_getdata(str, nullptr); d; d = elf_getdata(str, d)) {
    if (sym.st_name < base + d->d_size && d->d_buf) {
      const char *p = static_cast<const char *>(d->d_buf) + (sym.st_name - base);
      // A name counts only if its terminating zero lies in the same buffer; otherwise the break
      // leads to the throw below.
      if (std::memchr(p, 0, static_cast<size_t>(base + d->d_size - sym.st_name))) return p;
      break;
    }
    base += d->d_size;
  }
  PA_THROW("symbol name offset outside the string table");
}

/* ---- ElfFile ---- */

ElfFile::ElfFile(const std::string &path, uint32_t fileIndex) : path_(path), fileIndex_(fileIndex) {
  fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path);
  // libelf requires elf_version to be called before elf_begin.
  elf_version(EV_CURRENT);
  top_ = elf_begin(fd_, ELF_C_READ, nullptr);
  if (!top_) {
    ElfErrorExn e("elf_begin", __FILE__, __LINE__, "ElfFile");
    close(fd_);
    throw e;
  }
  try {
    Elf_Kind kind = elf_kind(top_);
    if (kind == ELF_K_ELF) {
      // An ELF file of another class is not an error: obj_ stays null and the file offers no
      // object.
      if (is32BitElf(top_)) {
        obj_ = top_;
        name_ = path;
      }
    } else if (kind == ELF_K_AR) {
      ar_ = top_;
      // An archive without a 32-bit ELF member also opens normally, with obj_ left null.
      SeekMember(ELF_C_READ);
    } else {
      PA_THROW_IN("ElfFile", "Not an ELF file");
    }
  } catch (...) {
    /* No destructor runs for a half-made file. */
    if (ar_ && obj_) elf_end(obj_);
    elf_end(top_);
    close(fd_);
    throw;
  }
}

ElfFile::~ElfFile() {
  // Only an archive member has a handle of its own. For a plain object obj_ is top_, and ending it
  // here too would release it twice.
  if (ar_ && obj_) elf_end(obj_);
  if (top_) elf_end(top_);
  if (fd_ >= 0) close(fd_);
}

bool ElfFile::is32BitElf(Elf *e) const {
  size_t n;
  char *id = elf_getident(e, &n);
  if (!id) PA_ELF_THROW("is32BitElf", "elf_getident");
  // The length is tested first, so a very short file is not read past its identification bytes.
  return n > EI_CLASS && id[EI_CLASS] == ELFCLASS32;
}

/* From cmd on, the first member that is a 32-bit ELF object becomes current. */
bool ElfFile::SeekMember(Elf_Cmd cmd) {
  obj_ = nullptr;
  // The relocation cursor belongs to one object, so it starts over with each member and must be
  // placed again by GetNextRelocationSection.
  relIndex_ = 0;
  relDone_ = false;
  relData_ = nullptr;
  while (Elf *m = elf_begin(fd_, cmd, ar_)) {
    if (elf_kind(m) == ELF_K_ELF && is32BitElf(m)) {
      obj_ = m;
      FillObject();
      return true;
    }
    // elf_next must come before elf_end, since it reads the handle that is about to be released.
    // The command it returns makes elf_begin open the following member, or return null after the
    // last.
    cmd = elf_next(m);
    elf_end(m);
  }
  return false;
}

void ElfFile::FillObject() {
  Elf_Arhdr *h = elf_getarhdr(obj_);
  if (!h) PA_ELF_THROW("FillObject", "elf_getarhdr");
  // The member's offset is taken relative to the archive's start. It must fit the 32-bit offset_,
  // hence the two range checks.
  int64_t off = static_cast<int64_t>(elf_getbase(obj_)) - static_cast<int64_t>(elf_getbase(ar_));
  if (off < 0) throw std::out_of_range("elf_getbase offset was negative");
  if (off > 0xFFFFFFFFll) throw std::out_of_range("elf_getbase offset too large");
  name_ = h->ar_name ? h->ar_name : "";
  offset_ = static_cast<uint32_t>(off);
  size_ = static_cast<uint32_t>(h->ar_size);
}

bool ElfFile::NextObject() {
  if (!ar_ || !obj_) {
    // A plain file has just one object. Only the reference is dropped; top_ still owns the handle
    // and the destructor ends it.
    if (obj_ == top_) obj_ = nullptr;
    return false;
  }
  Elf_Cmd cmd = elf_next(obj_);
  elf_end(obj_);
  obj_ = nullptr;
  return SeekMember(cmd);
}

bool ElfFile::targetsRelevantSection(const ElfSection &s) const {
  uint32_t info = s.hdr->sh_info;
  /* An index read from the object: checked before libelf is asked. */
  if (info == 0 || info >= NumSections()) PA_THROW("relocation section's target index out of range");
  Elf_Scn *scn = elf_getscn(obj_, info);
  if (!scn) PA_ELF_THROW("targetsRelevantSection", "elf_getscn");
  Elf32_Shdr *hdr = elf32_getshdr(scn);
  if (!hdr) PA_ELF_THROW("targetsRelevantSection", "elf32_getshdr");
  // Only relocations against sections loaded at run time count, so those for debugging sections,
  // for example, are passed over.
  return (hdr->sh_flags & SHF_ALLOC) != 0;
}

// Moves the cursor to the next relocation section that has entries and applies to a loaded
// section. Returns false at the end or when there is no current object. Entry size and symbol
// table link are checked here, so GetCurrentRelocation can rely on them.
bool ElfFile::GetNextRelocationSection() {
  relData_ = nullptr;
  relCount_ = relEntry_ = 0;
  if (!obj_) {
    relDone_ = true;
    return false;
  }
  size_t n = NumSections();
  // relIndex_ is 0 for a new object, so the first call begins at section 1 and later calls go on
  // after the section last taken.
  for (size_t i = relIndex_ + 1; i < n; i++) {
    Elf_Scn *scn = elf_getscn(obj_, i);
    if (!scn) PA_ELF_THROW("GetNextRelocationSection", "elf_getscn");
    Elf32_Shdr *hdr = elf32_getshdr(scn);
    if (!hdr) PA_ELF_THROW("GetNextRelocationSection", "elf32_getshdr");
    if (hdr->sh_type != SHT_REL && hdr->sh_type != SHT_RELA) continue;
    if (!targetsRelevantSection(ElfSection{i, scn, hdr})) continue;
    size_t entsize = hdr->sh_type == SHT_REL ? sizeof(Elf32_Rel) : sizeof(Elf32_Rela);
    if (hdr->sh_entsize != entsize) PA_THROW("relocation section has a bad entry size");
    if (hdr->sh_link == 0 || hdr->sh_link >= n || GetSection(hdr->sh_link).hdr->sh_type != SHT_SYMTAB)
      PA_THROW("relocation section's symbol table index out of range");
    Elf_Data *d = elf_getdata(scn, nullptr);
    if (!d) PA_ELF_THROW("GetNextRelocationSection", "elf_getdata");
    relIndex_ = i;
    relHdr_ = hdr;
    relData_ = d;
    // The count is limited by both the header's size and the bytes really loaded, whichever is
    // smaller.
    relCount_ = std::min<size_t>(hdr->sh_size, d->d_size) / entsize;
    relEntry_ = 0;
    if (relCount_ == 0) continue;
    return true;
  }
  // Set past the last section, so that a further call finds nothing rather than scanning again.
  relIndex_ = n;
  relData_ = nullptr;
  relDone_ = true;
  return false;
}

bool ElfFile::GetCurrentRelocation(RelocEntry &out) {
  if (relDone_ || !relData_ || relEntry_ >= relCount_) return false;
  out.relType = relHdr_->sh_type;
  out.target = relHdr_->sh_info;
  out.symtab = relHdr_->sh_link;
  out.relSection = static_cast<uint32_t>(relIndex_);
  out.entry = static_cast<uint32_t>(relEntry_);
  if (relHdr_->sh_type == SHT_REL) {
    GElf_Rel r;
    if (!gelf_getrel(relData_, static_cast<int>(relEntry_), &r)) PA_ELF_THROW("GetCurrentRelocation", "gelf_getrel");
    out.r_offset = static_cast<uint32_t>(r.r_offset);
    // gelf widens r_info to the 64-bit layout, so symbol and type are taken apart and packed again
    // in 32-bit form: symbol 5 with type 10 becomes 0x50A.
    out.r_info = static_cast<uint32_t>(ELF32_R_INFO(GELF_R_SYM(r.r_info), GELF_R_TYPE(r.r_info)));
    // A REL entry has no addend field; its addend is stored in the bytes being relocated.
    out.r_addend = 0;
  } else {
    GElf_Rela r;
    if (!gelf_getrela(relData_, static_cast<int>(relEntry_), &r)) PA_ELF_THROW("GetCurrentRelocation", "gelf_getrela");
    out.r_offset = static_cast<uint32_t>(r.r_offset);
    out.r_info = static_cast<uint32_t>(ELF32_R_INFO(GELF_R_SYM(r.r_info), GELF_R_TYPE(r.r_info)));
    out.r_addend = static_cast<int32_t>(r.r_addend);
  }
  if (ELF32_R_SYM(out.r_info) >= NumSymbols(out.symtab)) PA_THROW("relocation names a symbol beyond the symbol table");
  // The offset must be less than the target's size, so an offset equal to the size is refused, as
  // is any offset into an empty section.
  if (out.r_offset >= GetSection(out.target).hdr->sh_size) PA_THROW("relocation offset lies outside its section");
  return true;
}

void ElfFile::AdvanceRelocation() {
  if (relDone_) return;
  // After the last entry the cursor goes straight to the next section with entries, so a loop of
  // GetCurrentRelocation and AdvanceRelocation covers the whole object.
  if (++relEntry_ >= relCount_) GetNextRelocationSection();
}

/* ---- creating and changing ---- */

void *ElfAccess::own(const void *data, size_t size) {
  buffers_.push_back(std::make_unique<uint8_t[]>(size ? size : 1));
  if (size && data) std::memcpy(buffers_.back().get(), data, size);
  return buffers_.back().get();
}

void ElfAccess::InitData(size_t section, void *buffer, size_t size, size_t align, Elf_Type type) {
  Elf_Scn *scn = elf_getscn(obj_, section);
  if (!scn) PA_ELF_THROW("InitData", "elf_getscn");
  Elf_Data *d = elf_newdata(scn);
  if (!d) PA_ELF_THROW("InitData", "elf_newdata");
  d->d_buf = buffer;
  d->d_size = size;
  d->d_align = align;
  d->d_type = type;
  d->d_version = EV_CURRENT;
}

// Adds bytes at the end of a section and returns their offset from its start. The first append
// makes one extra buffer, and later ones grow that same buffer. If a string table holds 120 bytes,
// appending 5 returns 120 and the next append returns 125.
uint64_t ElfAccess::AppendData(size_t section, const void *buffer, size_t size) {
  auto t = tails_.find(section);
  if (t != tails_.end()) {
    Tail &tail = t->second;
    uint64_t at = tail.before + tail.bytes.size();
    const uint8_t *b = static_cast<const uint8_t *>(buffer);
    tail.bytes.insert(tail.bytes.end(), b, b + size);
    // Growing the vector may move its storage, so libelf must be given the new address and size
    // each time.
    tail.data->d_buf = tail.bytes.data();
    tail.data->d_size = tail.bytes.size();
    elf_flagdata(tail.data, ELF_C_SET, ELF_F_DIRTY);
    return at;
  }
  Elf_Scn *scn = elf_getscn(obj_, section);
  if (!scn) PA_ELF_THROW("AppendData", "elf_getscn");
  Elf_Data *first = elf_getdata(scn, nullptr);
  if (!first) PA_ELF_THROW("AppendData", "elf_getdata");
  uint64_t total = 0;
  for (Elf_Data *d = first; d; d = elf_getdata(scn, d)) total += d->d_size;
  // Type, alignment and version are taken from the existing data, so libelf converts the added
  // entries to file form in the same way as the old ones.
  Elf_Type type = first->d_type;
  size_t align = first->d_align;
  unsigned version = first->d_version;
  Elf_Data *d = elf_newdata(scn);
  if (!d) PA_ELF_THROW("AppendData", "elf_newdata");
  Tail &tail = tails_[section];
  tail.data = d;
  tail.before = total;
  const uint8_t *b = static_cast<const uint8_t *>(buffer);
  tail.bytes.assign(b, b + size);
  d->d_buf = tail.bytes.data();
  d->d_size = size;
  d->d_align = align;
  d->d_type = type;
  d->d_version = version;
  return total;
}

size_t ElfAccess::CreateSection(const std::string &name, uint32_t type, uint32_t flags, uint32_t size, uint32_t entsize,
                                uint32_t align, uint32_t info, uint32_t link, const void *data, Elf_Type dataType) {
  Elf_Scn *scn = elf_newscn(obj_);
  if (!scn) PA_ELF_THROW("CreateSection", "elf_newscn");
  Elf32_Shdr *hdr = elf32_getshdr(scn);
  if (!hdr) PA_ELF_THROW("CreateSection", "elf32_getshdr");
  hdr->sh_type = type;
  hdr->sh_flags = flags;
  hdr->sh_addr = 0;
  // The offset is left at 0 because elf_update works out the file layout when saving.
  hdr->sh_offset = 0;
  hdr->sh_size = size;
  hdr->sh_entsize = entsize;
  hdr->sh_addralign = align;
  hdr->sh_info = info;
  hdr->sh_link = link;
  size_t strndx;
  if (elf_getshdrstrndx(obj_, &strndx) != 0) PA_ELF_THROW("CreateSection", "elf_getshdrstrndx");
  if (!elf_getscn(obj_, strndx)) PA_ELF_THROW("CreateSection", "elf_getscn");
  // The size includes the terminating zero, which GetSectionNameInternal looks for.
  hdr->sh_name = static_cast<uint32_t>(AppendData(strndx, name.c_str(), name.size() + 1));
  size_t index = elf_ndxscn(scn);
  if (index == SHN_UNDEF) PA_ELF_THROW("CreateSection", "elf_ndxscn");
  InitData(index, own(data, size), size, align, dataType);
  // Keeps the lookup table current once it has been built for this object. Before that nothing
  // need be added, as RelocSectionFor will find the section in its own scan. For a relocation
  // section, info is the index of its target.
  if ((type == SHT_REL || type == SHT_RELA) && relSectionsOf_ == obj_) relSections_.emplace(std::make_pair(type, info), index);
  return index;
}

// Adds a symbol at the end of the symbol table and returns its index; indexes already used by
// relocations do not change. ELF wants local symbols ahead of all others, so info must carry a
// non-local binding, as both calls in OutlineWriter do. Section 0 makes the symbol undefined.
uint32_t ElfAccess::CreateSymbol(const std::string &name, uint32_t section, uint32_t size, uint32_t info) {
  std::optional<ElfSection> symtab = FindSymtab();
  if (!symtab) PA_THROW("Unable to find symtab section");
  Elf_Scn *scn = elf_getscn(obj_, symtab->index);
  if (!scn) PA_ELF_THROW("CreateSymbol", "elf_getscn");
  Elf32_Shdr *hdr = elf32_getshdr(scn);
  if (!hdr) PA_ELF_THROW("CreateSymbol", "elf32_getshdr");
  if (hdr->sh_link == 0 || hdr->sh_link >= NumSections()) PA_THROW("symbol table's string table index out of range");
  Elf32_Sym sym{};
  sym.st_name = static_cast<Elf32_Word>(AppendData(hdr->sh_link, name.c_str(), name.size() + 1));
  sym.st_value = 0;
  sym.st_size = size;
  sym.st_info = static_cast<unsigned char>(info);
  sym.st_other = 0;
  sym.st_shndx = static_cast<Elf32_Half>(section);
  // The byte offset divided by the entry size is the index: a table of 10 symbols holds 160 bytes,
  // so the new one is number 10.
  return static_cast<uint32_t>(AppendData(symtab->index, &sym, sizeof sym) / symSize);
}

void ElfAccess::UpdateSymbol(uint32_t index, SymbolField field, uint32_t value) {
  std::optional<ElfSection> symtab = FindSymtab();
  if (!symtab) PA_THROW("Unable to find symtab section");
  Elf_Scn *scn = elf_getscn(obj_, symtab->index);
  if (!scn) PA_ELF_THROW("UpdateSymbol", "elf_getscn");
  size_t i = index;
  Elf_Data *d = dataFor(scn, i, symSize, "UpdateSymbol");
  GElf_Sym sym;
  if (!gelf_getsym(d, static_cast<int>(i), &sym)) PA_ELF_THROW("UpdateSymbol", "gelf_getsym");
  if (field == SYM_VALUE)
    sym.st_value = value;
  else
    sym.st_size = value;
  if (!gelf_update_sym(d, static_cast<int>(i), &sym)) PA_ELF_THROW("UpdateSymbol", "gelf_getsym");
  // Marks the buffer as changed, so that elf_update knows to write it out.
  elf_flagdata(d, ELF_C_SET, ELF_F_DIRTY);
}

size_t ElfAccess::RelocSectionFor(uint32_t type, uint32_t target) {
  // The table is built once per object by a single scan, so adding many relocations does not
  // search all sections each time.
  if (relSectionsOf_ != obj_) {
    relSections_.clear();
    size_t n = NumSections();
    for (size_t i = 1; i < n; i++) {
      Elf_Scn *scn = elf_getscn(obj_, i);
      if (!scn) PA_ELF_THROW("FindFirstSection", "elf_getscn");
      Elf32_Shdr *hdr = elf32_getshdr(scn);
      if (!hdr) PA_ELF_THROW("FindFirstSection", "elf32_getshdr");
      if (hdr->sh_type == SHT_REL || hdr->sh_type == SHT_RELA)
        relSections_.emplace(std::make_pair(hdr->sh_type, hdr->sh_info), i);
    }
    relSectionsOf_ = obj_;
  }
  auto it = relSections_.find(std::make_pair(type, target));
  // 0 can stand for "none" because it is the null section and never holds relocations.
  return it == relSections_.end() ? 0 : it->second;
}

// Adds one relocation for section target. An addend, even 0, selects the RELA form, and no addend
// selects REL. The entry goes to the existing relocation section of that form, or a new one is
// made with it as the first entry.
void ElfAccess::CreateRelocInternal(uint32_t type, uint32_t target, uint32_t offset, uint32_t symbol,
                                    std::optional<int32_t> addend) {
  bool rela = addend.has_value();
  uint32_t relType = rela ? SHT_RELA : SHT_REL;
  uint8_t entry[sizeof(Elf32_Rela)];
  // The 32-bit r_info layout, with the symbol above the low 8 bits: symbol 12 and type 10 give
  // 3082.
  Elf32_Word info = symbol * 256 + (type & 0xFF);
  size_t entsize = rela ? sizeof(Elf32_Rela) : sizeof(Elf32_Rel);
  if (rela) {
    Elf32_Rela r{offset, info, *addend};
    std::memcpy(entry, &r, sizeof r);
  } else {
    Elf32_Rel r{offset, info};
    std::memcpy(entry, &r, sizeof r);
  }
  if (size_t rel = RelocSectionFor(relType, target)) {
    AppendData(rel, entry, entsize);
    return;
  }
  Elf_Scn *tscn = elf_getscn(obj_, target);
  if (!tscn) PA_ELF_THROW("CreateRelocInternal", "elf_getscn");
  Elf32_Shdr *thdr = elf32_getshdr(tscn);
  if (!thdr) PA_ELF_THROW("CreateRelocInternal", "elf32_getshdr");
  const char *tname = GetSectionNameInternal(thdr->sh_name);
  std::optional<ElfSection> symtab = FindSymtab();
  if (!symtab) PA_THROW("Unable to find symtab section");
  // The text is copied here, before CreateSection appends to the name table, since growing that
  // buffer could leave tname pointing at freed memory. A target ".text.f" gives ".rela.text.f" or
  // ".rel.text.f".
  std::string name = std::string(rela ? ".rela" : ".rel") + (tname ? tname : "");
  CreateSection(name, relType, SHF_INFO_LINK, static_cast<uint32_t>(entsize), static_cast<uint32_t>(entsize), 4, target,
                static_cast<uint32_t>(symtab->index), entry, rela ? ELF_T_RELA : ELF_T_REL);
}

void ElfAccess::CreateRelocsInternal(uint32_t target, const std::vector<NewReloc> &relocs, bool rela) {
  if (relocs.empty()) return;
  size_t entsize = rela ? sizeof(Elf32_Rela) : sizeof(Elf32_Rel);
  std::vector<uint8_t> buf(relocs.size() * entsize);
  for (size_t i = 0; i < relocs.size(); i++) {
    const NewReloc &n = relocs[i];
    uint32_t info = ELF32_R_INFO(n.symbol, n.type);
    if (rela) {
      Elf32_Rela r{n.offset, info, n.addend};
      std::memcpy(buf.data() + i * entsize, &r, sizeof r);
    } else {
      Elf32_Rel r{n.offset, info};
      std::memcpy(buf.data() + i * entsize, &r, sizeof r);
    }
  }
  /* The first entry makes the section when there is none; the rest go
  ** into one more buffer. */
  const NewReloc &f = relocs[0];
  // Going through the single-entry call means the section surely exists for the lookup below.
  CreateRelocInternal(f.type, target, f.offset, f.symbol, rela ? std::optional<int32_t>(f.addend) : std::nullopt);
  if (relocs.size() == 1) return;
  size_t rel = RelocSectionFor(rela ? SHT_RELA : SHT_REL, target);
  if (!rel) PA_THROW_IN("CreateRelocInternal", "relocation section not found");
  // The first entry is already in place, so the copy starts one entry in.
  AppendData(rel, buf.data() + entsize, buf.size() - entsize);
}

// Reads one relocation, lets change edit it and writes it back. Both forms are handed over as a
// RELA entry, so callers need one function for either; for REL the addend is 0 and is dropped on
// writing. fn and fnInternal are only the names reported in errors.
void ElfAccess::ChangeReloc(uint32_t relSection, uint32_t entry, const char *fn, const char *fnInternal,
                            const std::function<void(GElf_Rela &)> &change) {
  Elf_Scn *scn = elf_getscn(obj_, relSection);
  if (!scn) PA_ELF_THROW(fn, "elf_getscn");
  Elf32_Shdr *hdr = elf32_getshdr(scn);
  if (!hdr) PA_ELF_THROW(fn, "elf32_getshdr");
  if (hdr->sh_type != SHT_REL && hdr->sh_type != SHT_RELA) PA_THROW_IN(fn, "address is not in a reloc section");
  bool rela = hdr->sh_type == SHT_RELA;
  size_t i = entry;
  Elf_Data *d = nullptr;
  try {
    d = dataFor(scn, i, rela ? sizeof(Elf32_Rela) : sizeof(Elf32_Rel), fnInternal);
  } catch (const ElfErrorExn &) {
    PA_THROW_IN(fnInternal, "relocation entry index out of range");
  }
  GElf_Rela r{};
  if (rela) {
    if (!gelf_getrela(d, static_cast<int>(i), &r)) PA_ELF_THROW(fnInternal, "elf_getrel/elf_getrela");
  } else {
    GElf_Rel rl;
    if (!gelf_getrel(d, static_cast<int>(i), &rl)) PA_ELF_THROW(fnInternal, "elf_getrel/elf_getrela");
    r.r_offset = rl.r_offset;
    r.r_info = rl.r_info;
  }
  change(r);
  bool ok;
  if (rela) {
    ok = gelf_update_rela(d, static_cast<int>(i), &r);
  } else {
    GElf_Rel rl{r.r_offset, r.r_info};
    ok = gelf_update_rel(d, static_cast<int>(i), &rl);
  }
  if (!ok) PA_ELF_THROW(fnInternal, "elf_updaterel/elf_updaterela");
  elf_flagdata(d, ELF_C_SET, ELF_F_DIRTY);
}

void ElfAccess::SetRelocOffset(uint32_t relSection, uint32_t entry, uint32_t offset) {
  ChangeReloc(relSection, entry, "SetRelocOffset", "SetRelocOffsetInternal",
              [offset](GElf_Rela &r) { r.r_offset = offset; });
}

void ElfAccess::SetRelocType(uint32_t relSection, uint32_t entry, uint32_t type) {
  ChangeReloc(relSection, entry, "SetRelocType", "SetRelocTypeInternal", [type](GElf_Rela &r) {
    // Only the type changes; the symbol index is kept.
    r.r_info = GELF_R_INFO(GELF_R_SYM(r.r_info), type & 0xFF);
  });
}

void ElfAccess::SetRelocAddend(uint32_t relSection, uint32_t entry, int32_t addend) {
  Elf_Scn *scn = elf_getscn(obj_, relSection);
  if (!scn) PA_ELF_THROW("SetRelocAddend", "elf_getscn");
  Elf32_Shdr *hdr = elf32_getshdr(scn);
  if (!hdr) PA_ELF_THROW("SetRelocAddend", "elf32_getshdr");
  // Only RELA entries have a field for the addend. ApplyFixups therefore does not call this when
  // the change is 0, which lets unmoved REL entries through.
  if (hdr->sh_type != SHT_RELA) PA_THROW("address is not in a reloca section");
  size_t i = entry;
  Elf_Data *d;
  try {
    d = dataFor(scn, i, sizeof(Elf32_Rela), "SetRelocAddend");
  } catch (const ElfErrorExn &) {
    PA_THROW("relocation entry index out of range");
  }
  GElf_Rela r;
  if (!gelf_getrela(d, static_cast<int>(i), &r)) PA_ELF_THROW("SetRelocAddend", "elf_getrela");
  r.r_addend = addend;
  if (!gelf_update_rela(d, static_cast<int>(i), &r)) PA_ELF_THROW("SetRelocAddend", "elf_updaterela");
  elf_flagdata(d, ELF_C_SET, ELF_F_DIRTY);
}

/* ---- ElfWriter ---- */

ElfWriter::ElfWriter(const std::string &path) : path_(path) {
  fd_ = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path);
  elf_version(EV_CURRENT);
  obj_ = elf_begin(fd_, ELF_C_RDWR, nullptr);
  if (!obj_) {
    ElfErrorExn e("elf_begin", __FILE__, __LINE__, "ElfWriter");
    close(fd_);
    throw e;
  }
  Elf_Kind kind = elf_kind(obj_);
  if (kind != ELF_K_ELF && kind != ELF_K_AR) {
    elf_end(obj_);
    close(fd_);
    PA_THROW_IN("ElfWriter", "Not an ELF file");
  }
  /* Everything is read in before the first change: libelf reads section
  ** headers and data lazily, and once a section is added it would look for
  ** the new one in the file. */
  if (kind == ELF_K_ELF) {
    for (Elf_Scn *scn = elf_nextscn(obj_, nullptr); scn; scn = elf_nextscn(obj_, scn)) {
      if (!elf32_getshdr(scn)) continue;
      // The body is empty on purpose: the calls themselves make libelf load each buffer.
      for (Elf_Data *d = elf_getdata(scn, nullptr); d; d = elf_getdata(scn, d)) {
      }
    }
    // Drops any error left by the walk, so that a later elf_errno test does not take it for its
    // own.
    elf_errno();
  }
}

ElfWriter::~ElfWriter() {
  if (obj_) elf_end(obj_);
  if (fd_ >= 0) close(fd_);
}

// Puts replacement at pos and closes the gap left by the shorter bytes. In a section of 100 bytes,
// replacing 8 bytes at 10 with 4 moves the 82 bytes from 18 down to 14 and leaves 96. Later
// contents move, so the position for a following call must allow for this cut.
void ElfWriter::ReplaceData(uint32_t section, uint32_t pos, uint32_t origLength, const std::vector<uint8_t> &replacement) {
  if (replacement.size() > origLength) PA_THROW("Replacement cannot be longer than original sequence");
  Elf_Scn *scn = elf_getscn(obj_, section);
  if (!scn) PA_ELF_THROW("ReplaceData", "elf_getscn");
  Elf_Data *d = elf_getdata(scn, nullptr);
  if (!d) PA_ELF_THROW("ReplaceData", "elf_getdata");
  // The sum is made in 64 bits, so a large position cannot wrap round and pass the test.
  if (static_cast<uint64_t>(pos) + origLength > d->d_size || !d->d_buf)
    PA_THROW("Cannot replace contents past section length");
  uint8_t *b = static_cast<uint8_t *>(d->d_buf);
  std::memcpy(b + pos, replacement.data(), replacement.size());
  size_t tail = d->d_size - pos - origLength;
  std::memmove(b + pos + replacement.size(), b + pos + origLength, tail);
  d->d_size -= origLength - replacement.size();
  elf_flagdata(d, ELF_C_SET, ELF_F_DIRTY);
}

// Makes all cuts of a section in one pass, so each byte moves at most once. Positions refer to the
// contents before any cut and must be ascending without overlap. In 100 bytes, cutting 8 to 4 at
// 10 and at 40 puts the replacements at 10 and 36 and leaves 92, matching the call offsets worked
// out in Rewrite.
void ElfWriter::ReplaceAll(uint32_t section, const std::vector<Cut> &cuts) {
  if (cuts.empty()) return;
  for (const Cut &c : cuts)
    if (c.replacement->size() > c.origLength) PA_THROW_IN("ReplaceData", "Replacement cannot be longer than original sequence");
  Elf_Scn *scn = elf_getscn(obj_, section);
  if (!scn) PA_ELF_THROW("ReplaceData", "elf_getscn");
  Elf_Data *d = elf_getdata(scn, nullptr);
  if (!d) PA_ELF_THROW("ReplaceData", "elf_getdata");
  uint8_t *b = static_cast<uint8_t *>(d->d_buf);
  size_t to = 0, from = 0;
  for (const Cut &c : cuts) {
    // from is the end of the previous cut, so a smaller position means that the cuts overlap or
    // are out of order.
    if (c.pos < from || static_cast<uint64_t>(c.pos) + c.origLength > d->d_size || !b)
      PA_THROW_IN("ReplaceData", "Cannot replace contents past section length");
    // Source and destination may overlap, hence memmove. to never passes from, because no
    // replacement is longer than what it replaces, so bytes still to be moved are not overwritten.
    std::memmove(b + to, b + from, c.pos - from);
    to += c.pos - from;
    std::memcpy(b + to, c.replacement->data(), c.replacement->size());
    to += c.replacement->size();
    from = c.pos + c.origLength;
  }
  // Moves what follows the last cut; the new size is what was written so far plus this remainder.
  std::memmove(b + to, b + from, d->d_size - from);
  d->d_size = to + (d->d_size - from);
  elf_flagdata(d, ELF_C_SET, ELF_F_DIRTY);
}

void ElfWriter::Save() {
  // This is the only step that writes to the file, so an exception before it leaves the file on
  // disk as it was. An archive opens but cannot be saved.
  if (elf_kind(obj_) != ELF_K_ELF || elf_update(obj_, ELF_C_WRITE) < 0) PA_ELF_THROW("Save", "elf_update");
}

}  // namespace pa
