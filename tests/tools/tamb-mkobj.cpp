// tamb-mkobj: writes a TAMB ELF32 little-endian relocatable object (e_machine
// 83) from a short text description, for the tamb-pa tests (the outside TAMB
// toolchain is not on the build machine).
//
//   tamb-mkobj DESCRIPTION OUTPUT
//
// One directive a line; a lone '#' starts a comment:
//   section NAME TYPE FLAGS [ALIGN]   TYPE progbits|nobits; FLAGS of a w x or -
//   words HEX...                      16-bit words appended little-endian
//   bytes HEX...                      bytes appended to the current section
//   symbol NAME SECTION VALUE SIZE BIND TYPE [OTHER]
//                                     SECTION a section name, UND, ABS or
//                                     #INDEX (raw);
//                                     BIND local|global|weak; TYPE
//                                     notype|object|func|section|file
//   rela SECTION OFFSET TYPE SYMBOL ADDEND
//   rel SECTION OFFSET TYPE SYMBOL    SYMBOL a symbol name or #INDEX (raw)
//   set SECTION FIELD VALUE           after layout, overwrite a header field
//                                     (link, info, entsize, size) of any
//                                     section, e.g. to make a bad object
// Sections keep their order from index 1; the relocation sections follow,
// then .symtab, .strtab and .shstrtab.  Local symbols precede global ones.
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Its size in the object comes only from data, which the words and bytes directives after it
// append to.
struct Sec {
  std::string name;
  uint32_t type, flags, align;
  std::vector<uint8_t> data;
};
// The section stays as text until the whole description is read, so a symbol may be listed before
// the section it lies in.
struct Sym {
  std::string name, section;
  uint32_t value, size;
  int bind, type, other;
};
// The section here is the one being relocated; rela picks the entry form, and addend stays 0 for a
// rel.
struct Rel {
  std::string section, symbol;
  uint32_t offset, type;
  int32_t addend;
  bool rela;
};
struct Override {
  std::string section, field;
  uint32_t value;
};

[[noreturn]] void fail(int line, const std::string &msg) {
  std::fprintf(stderr, "tamb-mkobj: line %d: %s\n", line, msg.c_str());
  std::exit(1);
}

// Base 0 takes decimal, 0x hexadecimal and leading-zero octal. A negative number wraps: "-2"
// becomes 0xFFFFFFFE, which the rela directive casts back to -2.
uint32_t num(const std::string &s, int line) {
  char *end;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (s.empty() || *end) fail(line, "not a number: " + s);
  return static_cast<uint32_t>(v);
}

void put(std::vector<uint8_t> &v, const void *p, size_t n) {
  const uint8_t *b = static_cast<const uint8_t *>(p);
  v.insert(v.end(), b, b + n);
}

// Returns the offset the name starts at. Both string tables begin with one zero byte, so a first
// name ".text" gets offset 1 and, taking 6 bytes with its terminator, puts the next at 7.
uint32_t addName(std::vector<uint8_t> &tab, const std::string &s) {
  uint32_t off = static_cast<uint32_t>(tab.size());
  put(tab, s.c_str(), s.size() + 1);
  return off;
}

}  // namespace

// Reading only collects the directives; section and symbol names are resolved afterwards, once the
// indexes are known. The tables are then built in memory, written through libelf, and last patched
// by the set directives.
int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tamb-mkobj DESCRIPTION OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "tamb-mkobj: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<Sec> secs;
  std::vector<Sym> syms;
  std::vector<Rel> rels;
  std::vector<Override> overrides;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    line++;
    /* A comment is a '#' at the start or after a blank, before a blank or
    ** the end ("#12" is a raw index). */
    for (size_t i = 0; i < text.size(); i++)
      if (text[i] == '#' && (i == 0 || isspace(static_cast<unsigned char>(text[i - 1]))) &&
          (i + 1 == text.size() || isspace(static_cast<unsigned char>(text[i + 1])))) {
        text.resize(i);
        break;
      }
    std::istringstream ls(text);
    std::vector<std::string> w;
    for (std::string t; ls >> t;) w.push_back(t);
    // Blank and comment-only lines are skipped after being counted, so error messages keep the
    // file's own line numbers.
    if (w.empty()) continue;
    const std::string &d = w[0];
    if (d == "section") {
      if (w.size() < 4 || w.size() > 5) fail(line, "section NAME TYPE FLAGS [ALIGN]");
      Sec s{w[1], 0, 0, w.size() == 5 ? num(w[4], line) : 2, {}};
      // The comma expression only gives the last branch a value of the right type; fail does not
      // return.
      s.type = w[2] == "progbits" ? SHT_PROGBITS : w[2] == "nobits" ? SHT_NOBITS : (fail(line, "bad type"), 0);
      // A letter other than a, w and x adds no flag, which is how "-" comes to mean none.
      for (char c : w[3]) s.flags |= c == 'a' ? SHF_ALLOC : c == 'w' ? SHF_WRITE : c == 'x' ? SHF_EXECINSTR : 0;
      secs.push_back(s);
    } else if (d == "words" || d == "bytes") {
      if (secs.empty()) fail(line, "data before any section");
      for (size_t i = 1; i < w.size(); i++) {
        uint32_t v = static_cast<uint32_t>(std::strtoul(w[i].c_str(), nullptr, 16));
        secs.back().data.push_back(static_cast<uint8_t>(v));
        // The low byte went in just above, so the word 940C is stored as 0C 94.
        if (d == "words") secs.back().data.push_back(static_cast<uint8_t>(v >> 8));
      }
    } else if (d == "symbol") {
      if (w.size() < 7 || w.size() > 8) fail(line, "symbol NAME SECTION VALUE SIZE BIND TYPE [OTHER]");
      static const std::map<std::string, int> binds = {{"local", STB_LOCAL}, {"global", STB_GLOBAL}, {"weak", STB_WEAK}};
      static const std::map<std::string, int> types = {
          {"notype", STT_NOTYPE}, {"object", STT_OBJECT}, {"func", STT_FUNC}, {"section", STT_SECTION}, {"file", STT_FILE}};
      if (!binds.count(w[5]) || !types.count(w[6])) fail(line, "bad binding or type");
      // A name of "-" gives a nameless symbol, which a relocation can reach only by its raw
      // #INDEX.
      syms.push_back(Sym{w[1] == "-" ? "" : w[1], w[2], num(w[3], line), num(w[4], line), binds.at(w[5]),
                         types.at(w[6]), w.size() == 8 ? static_cast<int>(num(w[7], line)) : 0});
    } else if (d == "rela" || d == "rel") {
      bool rela = d == "rela";
      if (w.size() != (rela ? 6u : 5u)) fail(line, rela ? "rela SECTION OFFSET TYPE SYMBOL ADDEND" : "rel SECTION OFFSET TYPE SYMBOL");
      rels.push_back(Rel{w[1], w[4], num(w[2], line), num(w[3], line), rela ? static_cast<int32_t>(num(w[5], line)) : 0, rela});
    } else if (d == "set") {
      if (w.size() != 4) fail(line, "set SECTION FIELD VALUE");
      // The names are checked only when the patch is made, because the section may be one
      // generated later, such as .symtab.
      overrides.push_back(Override{w[1], w[2], num(w[3], line)});
    } else {
      fail(line, "unknown directive " + d);
    }
  }

  /* Section indexes: user sections, relocation sections, symtab, strtab, shstrtab. */
  std::map<std::string, uint32_t> secIndex;
  // Index 0 is ELF's null section, so the first user section is 1. Of two sections with one name,
  // the later is the one found here.
  for (size_t i = 0; i < secs.size(); i++) secIndex[secs[i].name] = static_cast<uint32_t>(i + 1);
  // One entry for each pair of target and form, in order of first use: a section with both rela
  // and rel directives gets two relocation sections.
  std::vector<std::pair<std::string, bool>> relSecs;  /* target, rela */
  for (const Rel &r : rels) {
    if (!secIndex.count(r.section)) fail(0, "relocation of unknown section " + r.section);
    std::pair<std::string, bool> k{r.section, r.rela};
    bool seen = false;
    for (auto &x : relSecs) seen |= x == k;
    if (!seen) relSecs.push_back(k);
  }
  // These indexes are fixed before the sections exist and must match the order in which outs is
  // filled. With 2 user sections and 1 relocation section, .symtab is 4, .strtab 5 and .shstrtab
  // 6.
  uint32_t symtabIdx = static_cast<uint32_t>(secs.size() + relSecs.size() + 1);
  uint32_t strtabIdx = symtabIdx + 1, shstrIdx = symtabIdx + 2;

  /* Symbols: null, locals in order, then the others. */
  std::vector<const Sym *> order;
  for (const Sym &s : syms)
    if (s.bind == STB_LOCAL) order.push_back(&s);
  // The added one is the null symbol: with 2 locals the first other symbol has index 3. It becomes
  // the sh_info of .symtab, where ELF wants the end of the locals.
  uint32_t firstGlobal = static_cast<uint32_t>(order.size() + 1);
  for (const Sym &s : syms)
    if (s.bind != STB_LOCAL) order.push_back(&s);
  // Offset 0 must read as the empty name and symbol 0 must be all zero, so both tables start with
  // that entry in place.
  std::vector<uint8_t> strtab(1, 0), symtab(sizeof(Elf32_Sym), 0);
  std::map<std::string, uint32_t> symIndex;
  for (size_t i = 0; i < order.size(); i++) {
    const Sym &s = *order[i];
    Elf32_Sym e{};
    e.st_name = s.name.empty() ? 0 : addName(strtab, s.name);
    e.st_value = s.value;
    e.st_size = s.size;
    e.st_info = static_cast<unsigned char>(ELF32_ST_INFO(s.bind, s.type));
    e.st_other = static_cast<unsigned char>(s.other);
    // UND, ABS and a leading '#' are tried before the section names, so they win over a section so
    // named. A raw index is not looked up, which lets a description name a section that does not
    // exist.
    if (s.section == "UND")
      e.st_shndx = SHN_UNDEF;
    else if (s.section == "ABS")
      e.st_shndx = SHN_ABS;
    else if (s.section[0] == '#')
      e.st_shndx = static_cast<Elf32_Half>(num(s.section.substr(1), 0));
    else if (secIndex.count(s.section))
      e.st_shndx = static_cast<Elf32_Half>(secIndex[s.section]);
    else
      fail(0, "symbol in unknown section " + s.section);
    put(symtab, &e, sizeof e);
    // The position in order is one less than the symbol's index because of the null symbol.
    // Relocations look names up here, and a repeated name leads to its last symbol.
    if (!s.name.empty()) symIndex[s.name] = static_cast<uint32_t>(i + 1);
  }

  // Runs parallel to relSecs. It is sized once, as outs later keeps pointers to its elements.
  std::vector<std::vector<uint8_t>> relData(relSecs.size());
  for (const Rel &r : rels) {
    uint32_t sym;
    if (r.symbol[0] == '#')
      sym = num(r.symbol.substr(1), 0);
    else if (symIndex.count(r.symbol))
      sym = symIndex[r.symbol];
    else
      fail(0, "relocation against unknown symbol " + r.symbol);
    // The search needs no bound: the pair of every relocation was entered in relSecs above.
    size_t k = 0;
    while (relSecs[k] != std::make_pair(r.section, r.rela)) k++;
    if (r.rela) {
      // The symbol index goes above the low 8 bits, which hold the type: symbol 3 with type 4
      // gives 0x304.
      Elf32_Rela e{r.offset, ELF32_R_INFO(sym, r.type), r.addend};
      put(relData[k], &e, sizeof e);
    } else {
      Elf32_Rel e{r.offset, ELF32_R_INFO(sym, r.type)};
      put(relData[k], &e, sizeof e);
    }
  }

  std::vector<uint8_t> shstr(1, 0);
  // One section header to be written. data is borrowed from secs, relData or a table above, so
  // those must neither move nor go away before the file is written; label is what a set directive
  // is matched against.
  struct Out {
    uint32_t name, type, flags, align, entsize, link, info;
    std::vector<uint8_t> *data;
    std::string label;
  };
  std::vector<Out> outs;
  for (Sec &s : secs) outs.push_back(Out{addName(shstr, s.name), s.type, s.flags, s.align, 0, 0, 0, &s.data, s.name});
  for (size_t k = 0; k < relSecs.size(); k++) {
    bool rela = relSecs[k].second;
    std::string n = (rela ? ".rela" : ".rel") + relSecs[k].first;
    // sh_link names the symbol table and sh_info the section relocated, which SHF_INFO_LINK
    // announces. 12 and 8 are the sizes of an entry with and without addend.
    outs.push_back(Out{addName(shstr, n), rela ? uint32_t(SHT_RELA) : uint32_t(SHT_REL), SHF_INFO_LINK, 4,
                       rela ? 12u : 8u, symtabIdx, secIndex[relSecs[k].first], &relData[k], n});
  }
  outs.push_back(Out{addName(shstr, ".symtab"), SHT_SYMTAB, 0, 4, sizeof(Elf32_Sym), strtabIdx, firstGlobal, &symtab, ".symtab"});
  outs.push_back(Out{addName(shstr, ".strtab"), SHT_STRTAB, 0, 1, 0, 0, 0, &strtab, ".strtab"});
  uint32_t shstrName = addName(shstr, ".shstrtab");
  // With this name in, shstr is complete. The loop below takes the address of its bytes, so a name
  // added after that could leave libelf with a stale buffer.
  outs.push_back(Out{shstrName, SHT_STRTAB, 0, 1, 0, 0, 0, &shstr, ".shstrtab"});

  // libelf wants its version agreed before any other call.
  if (elf_version(EV_CURRENT) == EV_NONE) return 1;
  int fd = open(argv[2], O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(argv[2]);
    return 1;
  }
  // A null descriptor skips the header call, so both failures are reported in one place.
  Elf *e = elf_begin(fd, ELF_C_WRITE, nullptr);
  Elf32_Ehdr *eh = e ? elf32_newehdr(e) : nullptr;
  if (!eh) {
    std::fprintf(stderr, "tamb-mkobj: %s\n", elf_errmsg(-1));
    return 1;
  }
  // Tells libelf the byte order in which to write the headers.
  eh->e_ident[EI_DATA] = ELFDATA2LSB;
  eh->e_type = ET_REL;
  eh->e_machine = 83;
  eh->e_version = EV_CURRENT;
  eh->e_shstrndx = static_cast<Elf32_Half>(shstrIdx);
  for (Out &o : outs) {
    // libelf makes the null section itself, so the first section created here gets index 1, as
    // secIndex assumes.
    Elf_Scn *scn = elf_newscn(e);
    Elf_Data *d = elf_newdata(scn);
    d->d_buf = o.data->empty() ? nullptr : o.data->data();
    d->d_size = o.data->size();
    d->d_align = o.align;
    // Bytes are copied without conversion, so the symbol and relocation tables have to be in the
    // file's byte order already.
    d->d_type = ELF_T_BYTE;
    d->d_version = EV_CURRENT;
    Elf32_Shdr *sh = elf32_getshdr(scn);
    sh->sh_name = o.name;
    sh->sh_type = o.type;
    sh->sh_flags = o.flags;
    sh->sh_addralign = o.align;
    sh->sh_entsize = o.entsize;
    sh->sh_link = o.link;
    sh->sh_info = o.info;
  }
  // This pass only computes the layout, filling in the offsets and sizes; the next call writes the
  // file.
  if (elf_update(e, ELF_C_NULL) < 0) {
    std::fprintf(stderr, "tamb-mkobj: %s\n", elf_errmsg(-1));
    return 1;
  }
  if (elf_update(e, ELF_C_WRITE) < 0) {
    std::fprintf(stderr, "tamb-mkobj: %s\n", elf_errmsg(-1));
    return 1;
  }
  // Read before elf_end, which frees the header eh points to. The descriptor fd stays open for the
  // patches.
  Elf32_Off shoff = eh->e_shoff;
  elf_end(e);
  /* Overrides patch the written section headers, so libelf cannot mend them. */
  for (const Override &ov : overrides) {
    size_t k = 0;
    while (k < outs.size() && outs[k].label != ov.section) k++;
    if (k == outs.size()) fail(0, "set: unknown section " + ov.section);
    size_t field = ov.field == "link"      ? offsetof(Elf32_Shdr, sh_link)
                   : ov.field == "info"    ? offsetof(Elf32_Shdr, sh_info)
                   : ov.field == "entsize" ? offsetof(Elf32_Shdr, sh_entsize)
                   : ov.field == "size"    ? offsetof(Elf32_Shdr, sh_size)
                                           : (fail(0, "set: unknown field " + ov.field), 0);
    // The added one steps over the null section's header. A header is 40 bytes with sh_link at 24,
    // so for the first section the link field lies at shoff + 64.
    off_t at = static_cast<off_t>(shoff + (k + 1) * sizeof(Elf32_Shdr) + field);
    if (pwrite(fd, &ov.value, 4, at) != 4) fail(0, "set: cannot write");
  }
  close(fd);
  return 0;
}
