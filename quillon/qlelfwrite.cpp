// The ELF/DWARF writer: layout first, then one front-to-back write.
#include "qlelfwrite.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alert.h"
#include "lists.h"
#include "vector.h"
#include "qdb.h"
#include "qlbytes.h"
#include "qldwarf.h"
#include "qldwwrite.h"
#include "qlelfext.h"
#include "qlmodel.h"
#include "qlopt.h"
#include "qlsdb.h"
#include "zeldebug.h"

namespace {

// Lays out an ELF32 executable in memory and then writes it from front to back without seeking.
// Symbols are typed from the SDB and encoded first, while each segment becomes a section; string
// tables, symbol table, DWARF sections and notes follow, then the section headers and program
// headers. All steps share one EwWriter, whose running file offset gives each section its place.
// The write pass must therefore emit exactly the bytes that layout counted, in the same order.
// Sections mostly point at bytes held elsewhere, which must stay in place until they are written.
enum { EW_EHDR = 52, EW_SHDR = 40, EW_PHDR = 32, EW_SYM = 16 };
// All three lie at or above 0x80000000, where ELF's range for application-defined section types
// begins, so they cannot collide with the standard types.
enum { EW_NOTE_TYPE = 0x80000000u, EW_CODECOV_TYPE = 0x80000CC0u, EW_CODECOV_HDR_TYPE = 0x80000CC1u };
enum { EW_SHF_EEPROM = 0x20000000u };

/* What fills a section's file bytes in the write pass. */
enum EwSource { EW_SRC_NONE, EW_SRC_SEGMENT, EW_SRC_BYTES, EW_SRC_DWARF };

// The pointers are borrowed: segment, data blocks, bytes and name must outlive the write pass.
struct EwSection {
  Elf32_Shdr sh;
  EwSource source;
  const QuilSegment *seg;                 /* EW_SRC_SEGMENT */
  std::vector<const QuilData *> blocks;   /* EW_SRC_SEGMENT, by address */
  const uint8_t *bytes;                   /* EW_SRC_BYTES, EW_SRC_DWARF */
  // Kept apart from sh.sh_size, since a NOBITS section states its memory size there but takes 0
  // bytes here.
  uint64_t fileSize;                      /* bytes this section takes in the file */
  const char *name;
};

/* Name -> the first SDB record of that name in sdb_find_symbol's order. */
using EwSdbIndex = std::unordered_map<std::string_view, const SdbSymbol *>;

struct EwWriter {
  FILE *fp;
  const char *outName;
  const ElfExtension *ext;
  Elf32_Ehdr eh;
  std::string strtab, shstrtab;
  // Two lists, because ELF wants all local symbols ahead of the global ones in the symbol table.
  std::vector<uint8_t> locals, globals; /* encoded Elf32_Sym entries */
  std::vector<EwSection> sections;
  std::vector<Elf32_Phdr> phdrs;
  std::vector<uint8_t> symtab;          /* the null entry, locals, globals */
  // File offset of the next section during layout; at the end it gives the places of the two
  // header tables.
  uint64_t F;
  // The keys are views of the records' own names, so those strings must stay alive and unchanged
  // while symbols are typed.
  EwSdbIndex sdbIndex;
};

// Appends without looking for duplicates and returns the name's offset. In a table holding only
// the leading null byte, "abc" gets 1 and the next name 5. A null name is stored as an empty
// string.
uint32_t ew_name(std::string &table, const char *name) {
  uint32_t off = (uint32_t)table.size();
  table.append(name != nullptr ? name : "");
  table.push_back('\0');
  return off;
}

void ew_indexName(SdbSymbol *s, void *arg) {
  // try_emplace leaves an existing entry alone, so the first record that the walk meets for a name
  // is the one kept.
  if (s->sdb_name != nullptr) ((EwSdbIndex *)arg)->try_emplace(s->sdb_name, s);
}

/* Symbol type by the storage class of the first SDB record of the name. */
uint8_t ew_symbolType(const EwSdbIndex &index, const QuilSymbol *s) {
  const SdbSymbol *d = nullptr;
  if (s->sy_name != nullptr)
    if (auto it = index.find(s->sy_name); it != index.end()) d = it->second;
  // A storage class outside these cases leaves the switch and is typed by the symbol's flags, just
  // like a name without a record.
  if (d != nullptr) switch (d->sdb_sclass) {
    case sc_extern:
    case sc_global:
    case sc_static: return isfunc(d->sdb_var.va_type) ? STT_FUNC : STT_OBJECT;
    case sc_auto:
    case sc_param: return STT_OBJECT;
    case sc_func: return STT_FUNC;
    case sc_module:
    case sc_asmodule: return STT_SECTION;
    case sc_filename: return STT_FILE;
    default: break;
    }
  return (s->sy_flags & QSY_DABS) ? STT_OBJECT : STT_NOTYPE;
}

// Takes shndx 0 to mean absolute symbols. Each call appends to the shared lists, so the order of
// the calls is the order of the symbols within each binding.
void ew_addSymbols(EwWriter *w, uint16_t shndx, const std::vector<const QuilSymbol *> &syms) {
  for (const QuilSymbol *s : syms) {
    uint8_t bind = (s->sy_flags & QSY_LOCAL) ? STB_LOCAL : STB_GLOBAL;
    uint8_t info = (uint8_t)ELF32_ST_INFO(bind, ew_symbolType(w->sdbIndex, s));
    uint8_t e[EW_SYM] = {};
    quil_put32(e, ew_name(w->strtab, s->sy_name));
    quil_put32(e + 4, (uint32_t)s->sy_value);
    // st_size is written as 0, whatever the symbol's type.
    quil_put32(e + 8, 0);
    e[12] = info;
    e[13] = (uint8_t)w->ext->symbol_other(s, info);
    quil_put16(e + 14, shndx != 0 ? shndx : SHN_ABS);
    std::vector<uint8_t> &list = bind == STB_LOCAL ? w->locals : w->globals;
    list.insert(list.end(), e, e + EW_SYM);
  }
}

// The returned reference holds only until the next call, since push_back may move the vector. F
// advances by fileSize, so a caller may change sh_size afterwards without shifting later sections.
EwSection &ew_newSection(EwWriter *w, const char *name, uint32_t type, EwSource src, uint64_t fileSize) {
  EwSection s{};
  s.sh.sh_name = ew_name(w->shstrtab, name);
  s.sh.sh_type = type;
  s.sh.sh_offset = (uint32_t)w->F;
  s.sh.sh_size = (uint32_t)fileSize;
  s.source = src;
  s.fileSize = fileSize;
  s.name = name;
  w->F += fileSize;
  w->sections.push_back(std::move(s));
  return w->sections.back();
}

/* Step 5: a section, and a LOAD header when it has a size, per segment. */
void ew_layoutSegments(EwWriter *w, const std::unordered_map<uint32_t, std::vector<const QuilSymbol *>> &bySeg) {
  uint32_t nseg = vec_size(quil_model.segments);
  // Segment numbers start at 1, so slot 0 stays empty. Blocks that are empty or carry a number
  // outside 1..nseg are dropped here.
  std::vector<std::vector<const QuilData *>> blocks(nseg + 1);
  for (uint32_t i = 0; i < vec_size(quil_model.data); i++) {
    const QuilData *d = (const QuilData *)vec_elementAt(quil_model.data, i);
    if (d->da_seg >= 1 && d->da_seg <= nseg && d->da_len > 0) blocks[d->da_seg].push_back(d);
  }
  for (uint32_t i = 0; i < nseg; i++) {
    const QuilSegment *sg = quil_segment(i + 1);
    // A delta of 0 counts as 1 to keep the divisions below defined. With delta 2, load address
    // 0x200 is recorded as 0x100.
    uint32_t delta = sg->sg_delta != 0 ? sg->sg_delta : 1;
    DB_TRACEF("%s: (%d, %d) Seg name: %s", "elf_write", (int)i, (int)sg->sg_index, sg->sg_name);
    DB_TRACEF("%s: Seg addr: %lX", "elf_write", (unsigned long)sg->sg_addr);
    DB_TRACEF("%s: Load addr: %lX", "elf_write", (unsigned long)sg->sg_load);
    DB_TRACEF("%s: Seg length (bytes): %li\n", "elf_write", (long)sg->sg_size);
    std::vector<const QuilData *> &bl = blocks[i + 1];
    // ew_writeSegment moves only forward and relies on this order.
    std::stable_sort(bl.begin(), bl.end(), [](const QuilData *a, const QuilData *b) { return a->da_addr < b->da_addr; });
    // E is the distance from the load address to the end of the furthest block. With load address
    // 0x100 and blocks at 0x100 (0x10 bytes) and 0x120 (8 bytes), it is 0x28.
    uint64_t E = 0;
    for (const QuilData *d : bl)
      if (d->da_addr + d->da_len > sg->sg_load) E = std::max(E, d->da_addr + d->da_len - sg->sg_load);
    // Both conditions are needed: a PDB_NOSPACE segment that has data still gets file bytes, and
    // an empty segment without the flag is written as zeros.
    int nobits = E == 0 && (sg->sg_flags & PDB_NOSPACE);
    int exec = (sg->sg_flags & PDB_EXEC) || quil_is_code_space(sg->sg_space);
    /* A PROGBITS section owns sh_size file bytes; the data extent may be
       shorter (the rest is written as zeros) but never decides the next
       section's offset. */
    uint64_t fileSize = nobits ? 0 : std::max(E, sg->sg_size);
    // Read before ew_newSection moves F past this section; the program header needs the start.
    uint64_t offset = w->F;
    EwSection &s = ew_newSection(w, sg->sg_name, nobits ? SHT_NOBITS : SHT_PROGBITS, EW_SRC_SEGMENT, fileSize);
    // Replaces the file size set by ew_newSection, so that a NOBITS section still states how much
    // memory it takes.
    s.sh.sh_size = (uint32_t)sg->sg_size;
    s.sh.sh_addr = (uint32_t)(sg->sg_load / delta);
    uint32_t flags = SHF_ALLOC;
    if (exec) flags |= SHF_EXECINSTR;
    if (sg->sg_flags & PDB_WRITE) flags |= SHF_WRITE;
    if (quil_is_eeprom_space(sg->sg_space)) flags |= EW_SHF_EEPROM;
    s.sh.sh_flags = w->ext->section_flags(sg, E, flags);
    s.seg = sg;
    s.blocks = std::move(bl);
    if (sg->sg_size != 0) {
      Elf32_Phdr p{};
      p.p_type = PT_LOAD;
      p.p_offset = (uint32_t)offset;
      p.p_vaddr = (uint32_t)(sg->sg_addr / delta);
      p.p_paddr = (uint32_t)(sg->sg_load / delta);
      // Only the data extent counts as file bytes here. With E 0x28 and a segment size of 0x40,
      // the loader reads 0x28 bytes and clears the other 0x18, although the section holds 0x40 in
      // the file.
      p.p_filesz = (uint32_t)E;
      p.p_memsz = (uint32_t)sg->sg_size;
      p.p_flags = PF_R | ((sg->sg_flags & PDB_WRITE) ? PF_W : 0) | (exec ? PF_X : 0);
      w->phdrs.push_back(p);
    }
    auto it = bySeg.find(sg->sg_index);
    // i + 1 is the section's index only because the null section is number 0 and segments are laid
    // out before any other section.
    if (it != bySeg.end()) ew_addSymbols(w, (uint16_t)(i + 1), it->second);
  }
}

// A short write ends in a fatal message: 621 names the section as well as the file, any other
// number is reported as 413. Empty writes return early, so p is not used then.
void ew_write(EwWriter *w, const void *p, uint64_t n, uint32_t msg, const char *section) {
  if (n == 0) return;
  if (fwrite(p, 1, n, w->fp) != n) {
    if (msg == 621) alert_fatal(621, section, w->outName);
    alert_fatal(413, w->outName);
  }
}

void ew_zeros(EwWriter *w, uint64_t n) {
  static const uint8_t zero[4096] = {};
  // Written in pieces of at most 4096 bytes: 10000 zeros go out as 4096, 4096 and 1808.
  while (n > 0) {
    uint64_t k = std::min<uint64_t>(n, sizeof zero);
    ew_write(w, zero, k, 413, nullptr);
    n -= k;
  }
}

/* A segment's bytes: its blocks in address order, gaps and tail as zeros. */
void ew_writeSegment(EwWriter *w, const EwSection &s) {
  // at counts the section bytes already written; lo and hi below are offsets from the load address
  // too.
  uint64_t at = 0, base = s.seg->sg_load;
  for (const QuilData *d : s.blocks) {
    if (d->da_addr + d->da_len <= base) continue;
    // A block that starts below the load address loses its front: with base 0x100, a block at 0xF0
    // of 0x20 bytes gives lo 0 and hi 0x10, and the copy starts 0x10 bytes into its data.
    uint64_t lo = d->da_addr > base ? d->da_addr - base : 0, hi = d->da_addr + d->da_len - base;
    if (hi > s.fileSize) hi = s.fileSize;
    if (hi <= at) continue; /* blocks never overlap after the mapping; a repeat is not written twice */
    if (lo > at) ew_zeros(w, lo - at), at = lo;
    ew_write(w, d->da_data + (at + base - d->da_addr), hi - at, 413, nullptr);
    at = hi;
  }
  // Fills up to fileSize, which layout added to F; a shorter section would shift everything behind
  // it away from its recorded offset.
  ew_zeros(w, s.fileSize - at);
}

// Fields go out one by one through quil_put32 rather than as a struct copy; ten words fill the 40
// bytes of EW_SHDR.
void ew_putShdr(uint8_t *p, const Elf32_Shdr &h) {
  p = quil_put32(p, h.sh_name);
  p = quil_put32(p, h.sh_type);
  p = quil_put32(p, h.sh_flags);
  p = quil_put32(p, h.sh_addr);
  p = quil_put32(p, h.sh_offset);
  p = quil_put32(p, h.sh_size);
  p = quil_put32(p, h.sh_link);
  p = quil_put32(p, h.sh_info);
  p = quil_put32(p, h.sh_addralign);
  quil_put32(p, h.sh_entsize);
}

void ew_putPhdr(uint8_t *p, const Elf32_Phdr &h) {
  p = quil_put32(p, h.p_type);
  p = quil_put32(p, h.p_offset);
  p = quil_put32(p, h.p_vaddr);
  p = quil_put32(p, h.p_paddr);
  p = quil_put32(p, h.p_filesz);
  p = quil_put32(p, h.p_memsz);
  p = quil_put32(p, h.p_flags);
  quil_put32(p, h.p_align);
}

// 16 identification bytes, then 4, 20 and 12 bytes of fields make the 52 of EW_EHDR.
void ew_putEhdr(uint8_t *p, const Elf32_Ehdr &h) {
  memcpy(p, h.e_ident, EI_NIDENT);
  p += EI_NIDENT;
  p = quil_put16(p, h.e_type);
  p = quil_put16(p, h.e_machine);
  p = quil_put32(p, h.e_version);
  p = quil_put32(p, h.e_entry);
  p = quil_put32(p, h.e_phoff);
  p = quil_put32(p, h.e_shoff);
  p = quil_put32(p, h.e_flags);
  p = quil_put16(p, h.e_ehsize);
  p = quil_put16(p, h.e_phentsize);
  p = quil_put16(p, h.e_phnum);
  p = quil_put16(p, h.e_shentsize);
  p = quil_put16(p, h.e_shnum);
  quil_put16(p, h.e_shstrndx);
}

// Gives a note's section name and type. The two codecov names map to fixed literals; any other
// note, such as "build", becomes ".build" in buf, and the returned pointer is good only while buf
// stays alive and unchanged.
const char *ew_noteSection(const char *note, uint32_t *type, std::string &buf) {
  if (strcmp(note, "codecov_info") == 0) return *type = EW_CODECOV_TYPE, ".codecov_info";
  if (strcmp(note, "codecov_info_hdr") == 0) return *type = EW_CODECOV_HDR_TYPE, ".codecov_info.hdr";
  *type = EW_NOTE_TYPE;
  buf = std::string(".") + note;
  return buf.c_str();
}

} // namespace

int elf_write_sections(FILE *fp, const char *name, ElfDwarfMaker makeDwarf) {
  EwWriter w{};
  w.fp = fp;
  w.outName = name;
  // Must come first: the accessors, the OS ABI byte and the section flags all depend on this
  // selection.
  w.ext = elf_ext_select(quil_opt.procNames, (uint32_t)quil_opt.nProcNames);
  dwarf_set_accessors(w.ext->accessors());
  DB_ASSERT(elf_ext_state.osabi != 0);

  Elf32_Ehdr &eh = w.eh;
  eh.e_ident[EI_MAG0] = ELFMAG0, eh.e_ident[EI_MAG1] = ELFMAG1, eh.e_ident[EI_MAG2] = ELFMAG2, eh.e_ident[EI_MAG3] = ELFMAG3;
  eh.e_ident[EI_CLASS] = ELFCLASS32;
  eh.e_ident[EI_DATA] = quil_bytes.bigEndian ? ELFDATA2MSB : ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_ident[EI_OSABI] = (uint8_t)elf_ext_state.osabi;
  eh.e_type = ET_EXEC;
  eh.e_machine = 204;
  eh.e_version = EV_CURRENT;
  eh.e_ehsize = EW_EHDR;
  eh.e_phentsize = EW_PHDR;
  eh.e_shentsize = EW_SHDR;
  w.F = EW_EHDR;
  // Offset 0 of each string table is thereby the empty name, which the null section and the null
  // symbol refer to.
  w.strtab.push_back('\0');
  w.shstrtab.push_back('\0');
  w.sections.push_back(EwSection{});
  w.phdrs.push_back(Elf32_Phdr{}); /* PT_NULL in the place of the table's own entry */

  // Has to precede ew_addSymbols, which takes every symbol's type from this index.
  sdb_walk_depth_first(ew_indexName, &w.sdbIndex);
  /* Symbols grouped once by segment, each group in file-table order. */
  std::vector<const QuilSymbol *> absolute;
  std::unordered_map<uint32_t, std::vector<const QuilSymbol *>> bySeg;
  for (uint32_t f = 1; f <= vec_size(quil_model.files); f++) {
    const QuilFile *file = quil_file(f);
    if (file == nullptr) continue;
    for (uint32_t k = 0; k < file->sf_nsyms; k++) {
      const QuilSymbol *s = file->sf_syms[k];
      // Segment 0 marks an absolute symbol, later written with SHN_ABS.
      if (s->sy_seg == 0) absolute.push_back(s);
      else bySeg[s->sy_seg].push_back(s);
    }
  }
  ew_addSymbols(&w, 0, absolute);
  ew_layoutSegments(&w, bySeg);
  w.ext->adjust_header(&eh);

  uint32_t strtabIndex = (uint32_t)w.sections.size();
  // All symbols have been added by now, so strtab has its final size and its buffer no longer
  // moves.
  EwSection &str = ew_newSection(&w, ".strtab", SHT_STRTAB, EW_SRC_BYTES, w.strtab.size());
  str.bytes = (const uint8_t *)w.strtab.data();
  w.symtab.assign(EW_SYM, 0);
  w.symtab.insert(w.symtab.end(), w.locals.begin(), w.locals.end());
  w.symtab.insert(w.symtab.end(), w.globals.begin(), w.globals.end());
  EwSection &sym = ew_newSection(&w, ".symtab", SHT_SYMTAB, EW_SRC_BYTES, w.symtab.size());
  sym.bytes = w.symtab.data();
  sym.sh.sh_link = strtabIndex;
  sym.sh.sh_entsize = EW_SYM;
  // Index of the first global symbol: three locals take 48 bytes, so 1 + 48 / 16 = 4, counting the
  // null entry.
  sym.sh.sh_info = (uint32_t)(1 + w.locals.size() / EW_SYM);

  /* The DWARF sections come after the symbols were typed: building them
     regroups the SDB tree that the types were looked up in. */
  ElfOutSection dwarf[DWARF_WRITE_MAX_SECTIONS];
  uint32_t ndwarf = 0;
  if (makeDwarf != nullptr) makeDwarf(dwarf, &ndwarf);
  for (uint32_t i = 0; i < ndwarf; i++) {
    // An empty DWARF section gets no header at all.
    if (dwarf[i].size == 0) continue;
    DB_TRACEF("%s: Writing DWARF section %s which resides at address %p and has size %lu", "elf_write", dwarf[i].name,
              (const void *)dwarf[i].bytes, (unsigned long)dwarf[i].size);
    EwSection &d = ew_newSection(&w, dwarf[i].name, w.ext->debug_section_type, EW_SRC_DWARF, dwarf[i].size);
    d.bytes = dwarf[i].bytes;
  }

  /* The notes come in the QDB table's hash order; the file has them by name. */
  std::vector<const QdbNote *> notes;
  if (Vector *nl = qdb_get_notes(); nl != nullptr)
    for (uint32_t i = 0; i < vec_size(nl); i++) notes.push_back((const QdbNote *)vec_elementAt(nl, i));
  std::stable_sort(notes.begin(), notes.end(),
                   [](const QdbNote *a, const QdbNote *b) { return strcmp(a->qdbnp_name, b->qdbnp_name) < 0; });
  // Sized once, before any pointer into it is taken: growing the vector later could move the
  // strings that sections refer to by name.
  std::vector<std::string> noteNames(notes.size());
  for (size_t i = 0; i < notes.size(); i++) {
    uint32_t type;
    const char *sname = ew_noteSection(notes[i]->qdbnp_name, &type, noteNames[i]);
    ew_newSection(&w, sname, type, EW_SRC_BYTES, notes[i]->qdbnp_length).bytes = notes[i]->qdbnp_data;
  }

  // Read before the section is added, when the count equals the index it will get.
  eh.e_shstrndx = (uint16_t)w.sections.size();
  /* The table holds its own name, so its size counts the name it is about to get. */
  uint64_t shstrSize = w.shstrtab.size() + sizeof ".shstrtab";
  EwSection &shs = ew_newSection(&w, ".shstrtab", SHT_STRTAB, EW_SRC_BYTES, shstrSize);
  shs.bytes = (const uint8_t *)w.shstrtab.data(); /* taken after the append, which may move the buffer */
  // The section headers follow the last section directly, and the program headers follow them.
  // With F at 0x200 and 8 sections, e_shoff is 0x200 and e_phoff 0x200 + 8 * 40 = 0x340.
  eh.e_shoff = (uint32_t)w.F;
  eh.e_shnum = (uint16_t)w.sections.size();
  w.F += (uint64_t)EW_SHDR * w.sections.size();
  eh.e_phoff = (uint32_t)w.F;
  eh.e_phnum = (uint16_t)w.phdrs.size();

  uint8_t hb[EW_EHDR];
  ew_putEhdr(hb, eh);
  ew_write(&w, hb, EW_EHDR, 413, nullptr);
  // Same order as the layout. The null section has source EW_SRC_NONE and writes nothing.
  for (const EwSection &s : w.sections) {
    if (s.source == EW_SRC_SEGMENT) ew_writeSegment(&w, s);
    else if (s.source != EW_SRC_NONE) ew_write(&w, s.bytes, s.fileSize, s.source == EW_SRC_DWARF ? 621 : 413, s.name);
  }
  for (const EwSection &s : w.sections) {
    uint8_t b[EW_SHDR];
    ew_putShdr(b, s.sh);
    ew_write(&w, b, EW_SHDR, 413, nullptr);
  }
  for (const Elf32_Phdr &p : w.phdrs) {
    uint8_t b[EW_PHDR];
    ew_putPhdr(b, p);
    ew_write(&w, b, EW_PHDR, 413, nullptr);
  }
  return 1;
}

// Without wanted DWARF the maker is null, and elf_write_sections then adds no debug sections.
int elf_write(FILE *fp, const char *name) {
  return elf_write_sections(fp, name, dwarf_settings.wanted ? dwarf_write : nullptr);
}
