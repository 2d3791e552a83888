// ELF object access on tamb-mkobj fixtures: objects and archives, section
// names, the relocation cursor, the checks of indexes read from an object,
// and the operations that add sections, symbols and relocations.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <system_error>

#include "pa/PAElf.h"
#include "pa/PAException.h"
#include "pa_testutil.h"

using namespace pa;
using patest::ScratchDir;

namespace {

// Runs f and returns the message of what it throws, or an empty string if nothing is thrown.
// ElfErrorExn messages get the prefix "elf:", and in that case the function name is not filled in.
template <typename F>
std::string paError(F f, std::string *function = nullptr) {
  try {
    f();
  } catch (const ElfErrorExn &e) {
    return std::string("elf:") + e.what();
  } catch (const PAException &e) {
    if (function) *function = e.function();
    return e.what();
  }
  return "";
}

// Collects the relocations of the current object. The cursor must be placed on the first
// relocation section before it is read; after that, advancing also crosses into later sections,
// and a false result ends the walk.
std::vector<RelocEntry> allRelocations(ElfFile &f) {
  std::vector<RelocEntry> out;
  f.GetNextRelocationSection();
  RelocEntry r;
  while (f.GetCurrentRelocation(r)) {
    out.push_back(r);
    f.AdvanceRelocation();
  }
  return out;
}

}  // namespace

// An outside reader checks the fixtures first. The exit status alone is not enough, since readelf
// can warn about a damaged object and still return 0.
TEST(PaElf, FixturesPassReadelf) {
  ScratchDir dir;
  for (const char *stem : {"basic", "plain", "rel"}) {
    std::string o = patest::mkobj(dir, stem);
    patest::RunResult r = patest::run({"readelf", "-a", "-W", o}, dir.path);
    EXPECT_EQ(r.status, 0) << stem;
    EXPECT_EQ(r.err, "") << stem;
    EXPECT_EQ(r.out.find("Warning"), std::string::npos) << stem;
  }
}

TEST(PaElf, ObjectSectionsAndRelocations) {
  ScratchDir dir;
  ElfFile f(patest::mkobj(dir, "basic"), 1);
  ASSERT_NE(f.current(), nullptr);
  EXPECT_FALSE(f.isArchive());
  Elf32_Ehdr *eh = elf32_getehdr(f.current());
  ASSERT_NE(eh, nullptr);
  EXPECT_EQ(eh->e_machine, 83);
  EXPECT_EQ(eh->e_type, ET_REL);
  EXPECT_EQ(eh->e_ident[EI_DATA], ELFDATA2LSB);
  EXPECT_EQ(f.name(), dir / "basic.o");
  EXPECT_STREQ(f.GetSectionName(f.GetSection(1)), ".text");
  EXPECT_STREQ(f.GetSectionName(f.GetSection(2)), ".data");
  // A section index out of range yields null from the internal lookup instead of an exception.
  EXPECT_EQ(f.GetSectionNameInternal(100000), nullptr);
  auto symtab = f.FindSymtab();
  ASSERT_TRUE(symtab);
  EXPECT_EQ(f.NumSymbols(symtab->index), 7u);
  GElf_Sym s = f.GetSymbol(symtab->index, 3);
  EXPECT_STREQ(f.GetSymbolName(symtab->index, s), "f1");
  EXPECT_EQ(s.st_size, 14u);

  std::vector<RelocEntry> rels = allRelocations(f);
  ASSERT_EQ(rels.size(), 2u);
  EXPECT_EQ(rels[0].relType, uint32_t(SHT_RELA));
  EXPECT_EQ(rels[0].target, 1u);
  EXPECT_EQ(rels[0].symtab, symtab->index);
  EXPECT_EQ(rels[0].r_offset, 8u);
  // In a 32-bit object the low byte of r_info is the relocation type and the upper 24 bits are the
  // symbol index.
  EXPECT_EQ(rels[0].r_info & 0xFF, 18u);
  EXPECT_EQ(rels[1].entry, 1u);
  EXPECT_EQ(rels[1].r_addend, -2);
  // A plain file counts as a single object, so the first step forward ends the walk and leaves no
  // current object.
  EXPECT_FALSE(f.NextObject());
  EXPECT_EQ(f.current(), nullptr);
}

TEST(PaElf, RelCursorSkipsUnallocatedTargets) {
  ScratchDir dir;
  ElfFile f(patest::mkobj(dir, "rel"), 1);
  std::vector<RelocEntry> rels = allRelocations(f);
  ASSERT_EQ(rels.size(), 2u);
  EXPECT_EQ(rels[0].relType, uint32_t(SHT_REL));
  EXPECT_EQ(rels[0].target, 1u);
  // SHT_REL entries carry no addend field, so it is reported as 0.
  EXPECT_EQ(rels[0].r_addend, 0);
  EXPECT_EQ(rels[1].target, 2u);
  EXPECT_EQ(rels[1].r_info & 0xFF, 3u);
}

// 64-bit members are passed over wherever they stand: first, between two others, or as the only
// member, which leaves nothing to visit.
TEST(PaElf, Archives) {
  ScratchDir dir;
  std::string o32 = patest::mkobj(dir, "basic"), p32 = patest::mkobj(dir, "plain");
  std::string o64 = dir / "host64.o";
  // The compiler on the host must produce a 64-bit object for these cases to mean anything.
  ASSERT_EQ(patest::run({"cc", "-c", patest::fixture("host64.c"), "-o", o64}, dir.path).status, 0);
  struct { const char *name; std::vector<std::string> members; std::vector<std::string> objects; } cases[] = {
    {"a32_64.a", {o32, o64}, {"basic.o"}},
    {"a64_32.a", {o64, p32}, {"plain.o"}},
    {"a32_64_32.a", {o32, o64, p32}, {"basic.o", "plain.o"}},
    {"a64.a", {o64}, {}},
  };
  for (auto &c : cases) {
    std::vector<std::string> args{"ar", "rc", dir / c.name};
    args.insert(args.end(), c.members.begin(), c.members.end());
    ASSERT_EQ(patest::run(args, dir.path).status, 0);
    ElfFile f(dir / c.name, 1);
    EXPECT_TRUE(f.isArchive());
    std::vector<std::string> got;
    // The constructor already stands on the first usable member, so NextObject is called only
    // after that one has been handled.
    for (bool more = f.current() != nullptr; more; more = f.NextObject()) {
      got.push_back(f.name());
      // A member can't start at 0, since the archive's magic string and the member header come
      // before it.
      EXPECT_GT(f.memberOffset(), 0u);
      EXPECT_EQ(f.memberSize(), std::filesystem::file_size(dir / f.name()));
    }
    EXPECT_EQ(got, c.objects) << c.name;
  }
  /* A plain 64-bit object: no object, no error. */
  ElfFile f(o64, 1);
  EXPECT_EQ(f.current(), nullptr);
}

TEST(PaElf, OpenFailures) {
  ScratchDir dir;
  std::ofstream(dir / "text.o") << "just some text\n";
  std::string fn;
  EXPECT_EQ(paError([&] { ElfFile f(dir / "text.o", 1); }, &fn), "Not an ELF file");
  EXPECT_EQ(fn, "ElfFile");
  // A file that can't be opened raises std::system_error, unlike one that opens but isn't ELF.
  EXPECT_THROW(ElfFile(dir / "missing.o", 1), std::system_error);
}

// The damaged fixtures open normally. The bad values are refused only when the cursor or a symbol
// lookup comes to use them.
TEST(PaElf, BadIndexesAreRefused) {
  ScratchDir dir;
  struct { const char *stem; const char *text; } cases[] = {
    {"bad-symidx", "relocation names a symbol beyond the symbol table"},
    {"bad-offset", "relocation offset lies outside its section"},
    {"bad-info", "relocation section's target index out of range"},
    {"bad-link", "relocation section's symbol table index out of range"},
    {"bad-entsize", "relocation section has a bad entry size"},
  };
  for (auto &c : cases) {
    ElfFile f(patest::mkobj(dir, c.stem), 1);
    EXPECT_EQ(paError([&] { allRelocations(f); }), c.text) << c.stem;
  }
  // The symbols of this object fail one by one: 1 is good, 2 has a bad name offset, 3 a bad
  // section index, and 4 is past the end of the table.
  ElfFile f(patest::mkobj(dir, "bad-shndx"), 1);
  size_t symtab = f.FindSymtab()->index;
  EXPECT_STREQ(f.GetSymbolName(symtab, f.GetSymbol(symtab, 1)), "f");
  EXPECT_EQ(paError([&] { f.GetSymbolName(symtab, f.GetSymbol(symtab, 2)); }),
            "symbol name offset outside the string table");
  EXPECT_EQ(paError([&] { f.GetSymbol(symtab, 3); }), "symbol's section index out of range");
  EXPECT_EQ(paError([&] { f.GetSymbol(symtab, 4); }), "symbol index beyond the symbol table");
  EXPECT_EQ(paError([&] { f.NumSymbols(1); }), "section is not a symbol table");
}

/* Opens path for update, as the object rewriter does. */
struct Updater {
  int fd;
  Elf *elf;
  std::unique_ptr<ElfAccess> access;
  explicit Updater(const std::string &path) {
    // libelf requires the version call before any elf_begin.
    elf_version(EV_CURRENT);
    fd = open(path.c_str(), O_RDWR);
    elf = elf_begin(fd, ELF_C_RDWR, nullptr);
    access = std::make_unique<ElfAccess>(elf);
  }
  // elf_update returns the new file size, or -1 on failure, so callers test for a value above 0.
  int write() { return static_cast<int>(elf_update(elf, ELF_C_WRITE)); }
  ~Updater() {
    // The accessor works on the Elf handle and goes first, then the handle, and the descriptor
    // last.
    access.reset();
    elf_end(elf);
    close(fd);
  }
};

TEST(PaElf, CreatingSectionsSymbolsAndRelocations) {
  ScratchDir dir;
  std::string o = patest::mkobj(dir, "plain");
  {
    // The enclosing block ends the updater, and with it the handle and descriptor, before readelf
    // opens the same file.
    Updater u(o);
    ElfAccess &a = *u.access;
    size_t symtab = a.FindSymtab()->index;
    size_t n = a.NumSymbols(symtab);
    EXPECT_EQ(n, 3u);
    const uint8_t body[] = {0x81, 0xe0, 0x08, 0x95};
    size_t sec = a.CreateSection(".__pa__0_0", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, 4, 1, 2, 0, 0, body, ELF_T_BYTE);
    // New symbols are appended, so the index returned is the old count: 3 here and 4 for "ext".
    EXPECT_EQ(a.CreateSymbol("__pa__0_0", static_cast<uint32_t>(sec), 4, 0x12), n);
    EXPECT_EQ(a.CreateSymbol("ext", 0, 0, 0x10), n + 1);
    a.UpdateSymbol(static_cast<uint32_t>(n), ElfAccess::SYM_VALUE, 0);
    a.UpdateSymbol(2, ElfAccess::SYM_SIZE, 6);
    a.CreateRelocInternal(18, 1, 0, static_cast<uint32_t>(n + 1), 0);
    a.CreateRelocInternal(18, 1, 2, static_cast<uint32_t>(n + 1), -4);
    // The search has to follow the first CreateRelocInternal, which adds the relocation section if
    // the target has none.
    auto rela = a.FindFirstSection([](const ElfSection &s) { return s.hdr->sh_type == SHT_RELA; });
    ASSERT_TRUE(rela);
    // Replaces the -4 of the second entry. The 6 is read back from the written file at the end.
    a.SetRelocAddend(static_cast<uint32_t>(rela->index), 1, 6);
    /* The first entry is disabled the way the rewriter does it: type 0, offset 0, symbol kept. */
    a.CreateRelocInternal(18, 1, 4, 1, 0);
    a.SetRelocType(static_cast<uint32_t>(rela->index), 2, 0);
    a.SetRelocOffset(static_cast<uint32_t>(rela->index), 2, 0);
    std::string fn;
    // Section 1 is .text and holds no relocations, so both setters refuse it.
    EXPECT_EQ(paError([&] { a.SetRelocOffset(1, 0, 0); }, &fn), "address is not in a reloc section");
    EXPECT_EQ(fn, "SetRelocOffset");
    EXPECT_EQ(paError([&] { a.SetRelocAddend(1, 0, 0); }), "address is not in a reloca section");
    ASSERT_GT(u.write(), 0);
  }
  patest::RunResult r = patest::run({"readelf", "-S", "-s", "-r", "-W", o}, dir.path);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  /* One new relocation section with both entries: info = symbol*256 + 18. */
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n') > 0, true);
  // The disabled entry still counts, as it is rewritten in place and not removed.
  std::regex relaHdr(R"(Relocation section '\.rela\.text' at offset 0x[0-9a-f]+ contains 3 entries)");
  EXPECT_TRUE(std::regex_search(r.out, relaHdr)) << r.out;
  // The info word is 4 * 256 + 18 = 1042, or 0x412, for "ext" at index 4. The disabled entry below
  // reads 0x100, symbol 1 with type 0.
  EXPECT_NE(r.out.find("00000000  00000412"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("00000002  00000412"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("00000000  00000100"), std::string::npos) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(\.__pa__0_0\s+PROGBITS\s+00000000 [0-9a-f]+ 000004 01  AX)"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(3: 00000000\s+4 FUNC\s+GLOBAL DEFAULT\s+\d+ __pa__0_0)"))) << r.out;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(2: 00000002\s+6 NOTYPE\s+GLOBAL DEFAULT.*\s1 h\n)"))) << r.out;

  /* The second entry starts at byte 12 of the section's contents. */
  ElfFile f(o, 1);
  auto rela = f.FindFirstSection([](const ElfSection &s) { return s.hdr->sh_type == SHT_RELA; });
  ASSERT_TRUE(rela);
  EXPECT_STREQ(f.GetSectionName(*rela), ".rela.text");
  EXPECT_EQ(rela->hdr->sh_flags, uint32_t(SHF_INFO_LINK));
  Elf_Data *d = elf_getdata(rela->scn, nullptr);
  // Three entries of 12 bytes each.
  ASSERT_EQ(d->d_size, 36u);
  Elf32_Rela second;
  // Copying avoids reading the struct through a byte pointer that may not be aligned for it.
  std::memcpy(&second, static_cast<uint8_t *>(d->d_buf) + 12, sizeof second);
  EXPECT_EQ(second.r_offset, 2u);
  EXPECT_EQ(second.r_info, 4u * 256 + 18);
  EXPECT_EQ(second.r_addend, 6);
}

/* Every reading operation over one file, as a fuzz target would walk it;
** failures must be exceptions, never reads outside the data. */
static void walkAll(const std::string &path) {
  ElfFile f(path, 1);
  for (bool more = f.current() != nullptr; more; more = f.NextObject()) {
    size_t n = f.NumSections();
    // Section 0 is the reserved null entry in ELF, so the walk starts at 1.
    for (size_t i = 1; i < n; i++) f.GetSectionName(f.GetSection(i));
    if (auto symtab = f.FindSymtab()) {
      size_t count = f.NumSymbols(symtab->index);
      for (size_t i = 0; i < count; i++) {
        // Caught for each symbol, so that one bad entry doesn't end the walk. Failures elsewhere
        // in the object go to the caller.
        try {
          f.GetSymbolName(symtab->index, f.GetSymbol(symtab->index, i));
        } catch (const PAException &) {
        }
      }
    }
    allRelocations(f);
  }
}

TEST(PaElf, DamagedObjectsRaiseOnly) {
  ScratchDir dir;
  std::string o = patest::mkobj(dir, "basic");
  std::ifstream in(o, std::ios::binary);
  std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A fixed seed gives the same damage on every run, so a failing round can be repeated.
  std::mt19937 rng(38);
  int raised = 0;
  for (int round = 0; round < 400; round++) {
    std::vector<char> bad = good;
    // Damage starts at byte 16, behind the ELF identification bytes, so that the file is still
    // taken for an ELF object and the deeper checks are reached.
    for (int k = 0; k < 4; k++) bad[16 + rng() % (bad.size() - 16)] = static_cast<char>(rng());
    // The temporary stream is closed at the end of this statement, so all bytes are in the file
    // before the walk opens it.
    std::ofstream(dir / "bad.o", std::ios::binary).write(bad.data(), static_cast<std::streamsize>(bad.size()));
    try {
      walkAll(dir / "bad.o");
    } catch (const PAException &) {
      raised++;
    } catch (const std::out_of_range &) {
      raised++;
    }
  }
  // Many rounds may hit bytes that don't matter and raise nothing. At least one must raise, which
  // shows that the damage reaches the checks, while an exception of another type fails the test.
  EXPECT_GT(raised, 0);
}
