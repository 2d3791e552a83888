// The ELF32 dump and the driver of the DWARF section dumps (see qlelfdump.h).
#include "qlelfdump.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "alert.h"
#include "qlbytes.h"
#include "qldwabbrev.h"
#include "qldwarf.h"
#include "qldwdump.h"
#include "qldwloc.h"
#include "qldwsmall.h"
#include "qlelfext.h"
#include "qlopt.h"

/* ELF32 record sizes; a table whose entries are smaller cannot be read. */
enum { ED_EHDR_SIZE = 52, ED_SHDR_SIZE = 40, ED_PHDR_SIZE = 32, ED_SYM_SIZE = 16 };

// One section header in host byte order. The fields stand in the order of the ten 4-byte words on
// disk, and ed_readHeaders fills them by position, so reordering them would misassign values
// without a compile error.
struct EdSection {
  uint32_t name, type, flags, addr, offset, size, link, info, align, entsize;
};
// One program header, also filled by position. In ELF32 the flags word comes after memsz, unlike
// the 64-bit layout, so the order here must stay as it is.
struct EdSegment {
  uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};

// Everything the dump knows of one open file. It borrows fp and does not close it; ed_readHeaders
// fills the rest once, and the printing functions then work from it.
struct ElfDumpFile {
  FILE *fp;
  // The file length from fstat. The range checks compare offsets against it, so it must be set
  // before the first ed_read.
  uint64_t size;
  uint8_t ident[16];
  // Header fields widened to 32 bits. The counts phnum and shnum are 16-bit on disk, so neither
  // table can have more than 65535 entries.
  uint32_t type, machine, entry, phoff, shoff, flags, phentsize, phnum, shentsize, shnum, shstrndx;
  // Stays empty when the header gives a count of 0, which elf_dump uses to skip the section
  // listing and the DWARF search.
  std::vector<EdSection> sections;
  std::vector<EdSegment> segments;
  /* Name and symbol string tables, each followed by a NUL of our own so a
     name that runs to the table's end stays a C string. */
  std::vector<char> shstr, strtab;
  // Nonzero once the matching table has been read whole. The vector alone cannot tell this,
  // because ed_readTable sizes it before the read that may fail.
  int haveShstr, haveStrtab;
};

// One row of a value-to-text table. ed_name searches rows from the top, so they need no sorting,
// and a value without a row is still printed, as a number.
struct EdName {
  uint32_t value;
  const char *name;
};
// Works on true arrays alone; given a pointer it would divide the pointer's size and yield a wrong
// count.
#define ED_COUNT(t) (sizeof(t) / sizeof((t)[0]))

static const EdName ed_class[] = {{0, "Invalid class"}, {1, "32-bit objects"}, {2, "64-bit objects"}};
static const EdName ed_data[] = {
    {0, "Invalid data encoding"}, {1, "2's complement, little endian"}, {2, "2's complement, big endian"}};
static const EdName ed_type[] = {{0, "ET_NONE"}, {2, "ET_EXEC"}, {1, "ET_REL"}, {3, "ET_DYN"}, {4, "ET_CORE"}};
// The numbering has gaps, and a machine in a gap prints in hexadecimal: 11 has no row and shows as
// 0xB.
static const EdName ed_machine[] = {
    {0, "No machine"}, {1, "AT&T WE 32100"}, {2, "SUN SPARC"}, {3, "Intel 80386"}, {4, "Motorola m68k family"},
    {5, "Motorola m88k family"}, {6, "Intel MCU"}, {7, "Intel 80860"}, {8, "MIPS I or NYX32MX Architecture"},
    {9, "IBM System/370"}, {10, "MIPS R3000 little-endian"}, {15, "HPPA"}, {17, "Fujitsu VPP500"},
    {18, "Sun's \"v8plus\""}, {19, "Intel 80960"}, {20, "PowerPC"}, {21, "PowerPC 64-bit"}, {22, "IBM S390"},
    {23, "IBM SPU/SPC"}, {36, "NEC V800 series"}, {37, "Fujitsu FR20"}, {38, "TRW RH-32"}, {39, "Motorola RCE"},
    {40, "ARM"}, {41, "Digital Alpha"}, {42, "Hitachi SH"}, {43, "SPARC v9 64-bit"}, {44, "Siemens Tricore"},
    {45, "Argonaut RISC Core"}, {46, "Hitachi H8/300"}, {47, "Hitachi H8/300H"}, {48, "Hitachi H8S"},
    {49, "Hitachi H8/500"}, {50, "Intel Merced"}, {51, "Stanford MIPS-X"}, {52, "Motorola Coldfire"},
    {53, "Motorola M68HC12"}, {54, "Fujitsu MMA Multimedia Accelerator"}, {55, "Siemens PCP"},
    {56, "Sony nCPU embeeded RISC"}, {57, "Denso NDR1 microprocessor"}, {58, "Motorola Start*Core processor"},
    {59, "Toyota ME16 processor"}, {60, "STMicroelectronic ST100 processor"},
    {61, "Advanced Logic Corp. Tinyj emb.fam"}, {62, "AMD x86-64 architecture"}, {63, "Sony DSP Processor"},
    {64, "Digital PDP-10"}, {65, "Digital PDP-11"}, {66, "Siemens FX66 microcontroller"},
    {67, "STMicroelectronics ST9+ 8/16 mc"}, {68, "STmicroelectronics ST7 8 bit mc"},
    {69, "Motorola MC68HC16 microcontroller"}, {70, "Motorola MC68HC11 microcontroller"},
    {71, "Motorola MC68HC08 microcontroller"}, {72, "Motorola MC68HC05 microcontroller"},
    {73, "Silicon Graphics SVx"}, {74, "STMicroelectronics ST19 8 bit mc"}, {75, "Digital VAX"},
    {76, "Axis Communications 32-bit emb.proc"}, {77, "Infineon Technologies 32-bit emb.proc"},
    {78, "Element 14 64-bit DSP Processor"}, {79, "LSI Logic 16-bit DSP Processor"},
    {80, "Donald Knuth's educational 64-bit proc"}, {81, "Harvard University machine-independent object files"},
    {82, "SiTera Prism"}, {83, "Atmel AVR 8-bit microcontroller"}, {84, "Fujitsu FR30"}, {85, "Mitsubishi D10V"},
    {86, "Mitsubishi D30V"}, {87, "NEC v850"}, {88, "Mitsubishi M32R"}, {89, "Matsushita MN10300"},
    {90, "Matsushita MN10200"}, {91, "picoJava"}, {92, "OpenRISC 32-bit embedded processor"},
    {93, "ARC International ARCompact"}, {94, "Tensilica Xtensa Architecture"}, {95, "Alphamosaic VideoCore"},
    {96, "Thompson Multimedia General Purpose Proc"}, {97, "National Semi. 32000"}, {98, "Tenor Network TPC"},
    {99, "Trebia SNP 1000"}, {100, "STMicroelectronics ST200"}, {101, "Ubicom IP2xxx"}, {102, "MAX processor"},
    {103, "National Semi. CompactRISC"}, {104, "Fujitsu F2MC16"}, {105, "Texas Instruments msp430"},
    {106, "Analog Devices Blackfin DSP"}, {107, "Seiko Epson S1C33 family"},
    {108, "Sharp embedded microprocessor"}, {109, "Arca RISC"}, {110, "PKU-Unity & MPRC Peking Uni. mc series"},
    {118, "Corvane Technology dsNYX30F DSC"}, {204, "Corvane 8-bit NYX(r) family"},
};
/* The second and third 0x6FFFFFFF rows are never found: the first wins. */
static const EdName ed_sectionType[] = {{0, "Unused"},
                                        {1, "Program data"},
                                        {2, "Symbol table"},
                                        {3, "String table"},
                                        {4, "Reloc entries with addends"},
                                        {5, "Symbol hash table"},
                                        {6, "Dynamic linking information"},
                                        {7, "Notes"},
                                        {8, "Prog space without data (bss)"},
                                        {9, "Reloc entries, no addends"},
                                        {10, "Reserved"},
                                        {11, "Dynamic linker symbol table"},
                                        {0x60000000, "Start OS-specific"},
                                        {0x6FFFFFFB, "Sun-specific low bound. "},
                                        {0x6FFFFFFD, "Version definition section. "},
                                        {0x6FFFFFFE, "Version needs section. "},
                                        {0x6FFFFFFF, "Version symbol table. "},
                                        {0x6FFFFFFF, "Sun-specific high bound. "},
                                        {0x6FFFFFFF, "End OS-specific type"},
                                        {0x70000000, "Start of processor-specific"},
                                        {0x7FFFFFFF, "End of processor-specific"},
                                        {0x80000000, "Start of application-specific"},
                                        {0x8FFFFFFF, "End of application-specific"}};
static const EdName ed_symType[] = {
    {0, "unspecified"}, {1, "data object"}, {2, "code object"}, {3, "associated with a section"}, {4, "file name"}};
static const EdName ed_symBind[] = {{0, "Local"}, {1, "Global"}, {2, "Weak"}};
// Reserved section indexes that name no real section header. An ordinary index such as 5 has no
// row and prints as 0x5.
static const EdName ed_symSection[] = {{0xFFF1, "ABS"}, {0, "UNDEF"}, {0xFFF2, "COMMON"}};
static const EdName ed_segType[] = {{0, "Unused"},
                                    {1, "Loadable program segment"},
                                    {2, "Dynamic linking information"},
                                    {3, "Program interpreter"},
                                    {4, "Auxiliary information"},
                                    {5, "Reserved"},
                                    {6, "Program header table"}};

/* The printed form of a value: its name (with the value at verbosity 3) or
** the value in hexadecimal.  One buffer per slot, so a line can hold
** several names. */
static const char *ed_name(const EdName *table, size_t n, uint32_t value, int slot) {
  // Static storage lets the caller use the returned pointer after the call, but the text lasts
  // just until the next call with the same slot. The mask below keeps the index within the 4
  // buffers.
  static char buf[4][160];
  char *b = buf[slot & 3];
  for (size_t i = 0; i < n; i++)
    if (table[i].value == value) {
      // Machine 3 gives "Intel 80386" at lower verbosity and "Intel 80386 (0x3)" from 3 on.
      // snprintf cuts a longer text to the buffer.
      if (quil_opt.verbosity >= 3)
        snprintf(b, sizeof buf[0], "%s (0x%X)", table[i].name, value);
      else
        snprintf(b, sizeof buf[0], "%s", table[i].name);
      return b;
    }
  snprintf(b, sizeof buf[0], "0x%X", value);
  return b;
}
// The table argument must be the array itself, since its length is taken with ED_COUNT.
#define ED_NAME(t, v, slot) ed_name((t), ED_COUNT(t), (v), (slot))

/* Reads n bytes at off only when they lie inside the file. */
static int ed_read(ElfDumpFile *f, uint64_t off, void *buf, uint64_t n) {
  // The offset is tested first so that the subtraction cannot wrap. Comparing n with the space
  // left also avoids the overflow that off + n could have: with a size of 100 and off 96, n = 8
  // fails because 8 > 4.
  if (off > f->size || n > f->size - off) return 0;
  // An empty read succeeds without touching the stream, even at the very end of the file.
  if (n == 0) return 1;
  if (fseek(f->fp, (long)off, SEEK_SET) != 0) return 0;
  return fread(buf, 1, (size_t)n, f->fp) == n;
}

/* A whole section's bytes as a string table; 0 when it does not lie inside the file. */
static int ed_readTable(ElfDumpFile *f, const EdSection &s, std::vector<char> *out) {
  // Checked before the allocation, so a false size in a damaged header cannot ask for more memory
  // than the file's length plus one.
  if (s.offset > f->size || s.size > f->size - s.offset) return 0;
  // The extra byte is zero and the read never covers it, which is what ends a last name that lacks
  // its own NUL.
  out->assign((size_t)s.size + 1, 0);
  return ed_read(f, s.offset, out->data(), s.size);
}

/* The name at off of a string table, or null when the table is missing or off lies outside it. */
static const char *ed_string(const std::vector<char> &table, int have, uint32_t off) {
  // The stored size includes the added NUL, hence the + 1. A 10-byte section is stored as 11, so
  // offset 9 passes and 10 gives null. The widening keeps offset 0xFFFFFFFF from wrapping to 0,
  // and an empty section has no valid offset.
  if (!have || (uint64_t)off + 1 >= table.size()) return nullptr;
  return table.data() + off;
}

// Gives null when the section name table was not read or s.name lies outside it. Callers must
// handle that, and they do so in different ways: the listings print "(unknown)", the DWARF search
// skips the section.
static const char *ed_sectionName(const ElfDumpFile *f, const EdSection &s) {
  return ed_string(f->shstr, f->haveShstr, s.name);
}

/* Rows of 16 bytes of the file from off, as much of n as lies inside the file. */
static void ed_hexDump(ElfDumpFile *f, uint64_t off, uint64_t n) {
  // Clamps the length to the file: with a size of 100, off 90 and n 40, 10 bytes are left and one
  // short row is printed. An offset past the end leaves just the heading.
  if (off > f->size) n = 0;
  else if (n > f->size - off) n = f->size - off;
  printf("  offset:  byte data\n");
  uint8_t row[16];
  for (uint64_t at = 0; at < n; at += 16) {
    uint64_t k = n - at < 16 ? n - at : 16;
    if (!ed_read(f, off + at, row, k)) break;
    // The address column is the position in the file, not in the section or segment.
    printf("%8lX: ", (unsigned long)(off + at));
    for (uint64_t i = 0; i < k; i++) printf(" %2.2X", row[i]);
    printf("\n");
  }
}

// Gives 1 when the headers are read, 0 when they are damaged and a message was issued, and -1
// without a message when the file is not a 32-bit ELF file of version 1. A file shorter than the
// 52-byte header counts as damaged, since its magic is not looked at.
static int ed_readHeaders(ElfDumpFile *f) {
  uint8_t h[ED_EHDR_SIZE];
  if (!ed_read(f, 0, h, sizeof h)) {
    alert_msg(1037, "ELF header");
    return 0;
  }
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[4] != 1 || (h[5] != 1 && h[5] != 2) ||
      h[6] != 1)
    return -1;
  // Must come before the first quil_get16 or quil_get32, which decode by this setting. It is
  // shared state and stays set after the dump, so the later DWARF dumps see it too.
  quil_bytes.bigEndian = h[5] == 2;
  memcpy(f->ident, h, 16);
  f->type = (uint32_t)quil_get16(h + 16);
  f->machine = (uint32_t)quil_get16(h + 18);
  f->entry = (uint32_t)quil_get32(h + 24);
  f->phoff = (uint32_t)quil_get32(h + 28);
  f->shoff = (uint32_t)quil_get32(h + 32);
  f->flags = (uint32_t)quil_get32(h + 36);
  f->phentsize = (uint32_t)quil_get16(h + 42);
  f->phnum = (uint32_t)quil_get16(h + 44);
  f->shentsize = (uint32_t)quil_get16(h + 46);
  f->shnum = (uint32_t)quil_get16(h + 48);
  f->shstrndx = (uint32_t)quil_get16(h + 50);
  if (f->shnum != 0) {
    uint64_t total = (uint64_t)f->shnum * f->shentsize;
    std::vector<uint8_t> raw;
    // An entry may be larger than the 40 bytes used here, but not smaller, or the ten words of the
    // last one would run past raw.
    if (f->shentsize < ED_SHDR_SIZE || f->shoff > f->size || total > f->size - f->shoff) {
      alert_msg(1037, "ELF section headers");
      return 0;
    }
    raw.resize((size_t)total);
    if (!ed_read(f, f->shoff, raw.data(), total)) {
      alert_msg(1037, "ELF section headers");
      return 0;
    }
    // The index is used on the sections vector below, so it must name an existing entry. A file
    // without sections skips this test together with the rest of the block.
    if (f->shstrndx >= f->shnum) {
      alert_msg(1291);
      return 0;
    }
    f->sections.resize(f->shnum);
    for (uint32_t i = 0; i < f->shnum; i++) {
      // Steps by the size the file declares, not by 40: with 64-byte entries, entry 2 starts at
      // byte 128 and its trailing 24 bytes are ignored.
      const uint8_t *p = raw.data() + (size_t)i * f->shentsize;
      uint32_t v[10];
      for (int k = 0; k < 10; k++) v[k] = (uint32_t)quil_get32(p + 4 * k);
      f->sections[i] = EdSection{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
    }
    // The section names must be in place before the loop below can look for .strtab by name. A
    // failed read is no error here; names are then unknown and that loop finds nothing.
    f->haveShstr = ed_readTable(f, f->sections[f->shstrndx], &f->shstr);
    for (const EdSection &s : f->sections) {
      const char *name = ed_sectionName(f, s);
      // The loop runs on after a match, so with several sections of this name the last one decides
      // both the table and the flag.
      if (name != nullptr && strcmp(name, ".strtab") == 0) f->haveStrtab = ed_readTable(f, s, &f->strtab);
    }
  }
  if (f->phnum != 0) {
    uint64_t total = (uint64_t)f->phnum * f->phentsize;
    std::vector<uint8_t> raw;
    // Same bounds as for the section headers, with 32 bytes as the least entry size. Sections
    // already read do not save the file: a bad program header table still makes the result 0.
    if (f->phentsize < ED_PHDR_SIZE || f->phoff > f->size || total > f->size - f->phoff) {
      alert_msg(1037, "ELF program headers");
      return 0;
    }
    raw.resize((size_t)total);
    if (!ed_read(f, f->phoff, raw.data(), total)) {
      alert_msg(1037, "ELF program headers");
      return 0;
    }
    f->segments.resize(f->phnum);
    for (uint32_t i = 0; i < f->phnum; i++) {
      const uint8_t *p = raw.data() + (size_t)i * f->phentsize;
      uint32_t v[8];
      for (int k = 0; k < 8; k++) v[k] = (uint32_t)quil_get32(p + 4 * k);
      f->segments[i] = EdSegment{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
    }
  }
  return 1;
}

static void ed_printHeader(const ElfDumpFile *f) {
  // Verbosity 2 adds the file offsets of both header tables; from 3 on the names also carry their
  // values.
  int v2 = quil_opt.verbosity >= 2;
  const uint8_t *id = f->ident;
  printf("ELF header:\n");
  printf("\tMagic:          %02x '%c' '%c' '%c' %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x\n", id[0],
         id[1], id[2], id[3], id[4], id[5], id[6], id[7], id[8], id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
  printf("\tClass:          %s\n", ED_NAME(ed_class, id[4], 0));
  printf("\tData:           %s\n", ED_NAME(ed_data, id[5], 0));
  printf("\tVersion:        0x%X\n", id[6]);
  const char *abi = nullptr;
  // Stops at the first matching row. An OS ABI without a row is printed as its number.
  for (const ElfOsAbi &row : elf_osabi_table)
    if (row.value == id[7]) {
      abi = row.description;
      break;
    }
  if (abi == nullptr)
    printf("\tOS ABI:         0x%X\n", id[7]);
  else if (quil_opt.verbosity >= 3)
    printf("\tOS ABI:         %s (0x%X)\n", abi, id[7]);
  else
    printf("\tOS ABI:         %s\n", abi);
  printf("\tType:           %s\n", ED_NAME(ed_type, f->type, 0));
  printf("\tMachine:        %s\n", ED_NAME(ed_machine, f->machine, 0));
  printf("\tFlags:          0x%lx\n", (unsigned long)f->flags);
  printf("\tProg hdrs:      %d at [0x%X] %u bytes each", (int)f->phnum, f->phentsize, f->phentsize);
  if (v2) printf(" (@ 0x%lX/%lu bytes into file)", (unsigned long)f->phoff, (unsigned long)f->phoff);
  printf("\n");
  printf("\tSec hdrs:       %d at [0x%X] %u bytes each", (int)f->shnum, f->shentsize, f->shentsize);
  if (v2) printf(" (@ 0x%lX/%lu bytes into file)", (unsigned long)f->shoff, (unsigned long)f->shoff);
  printf("\n");
  printf("\tshstrtab index: 0x%X\n", f->shstrndx);
  printf("\tStart addr:     0x%lX\n", (unsigned long)f->entry);
  printf("\n");
}

static void ed_printSections(const ElfDumpFile *f) {
  int v2 = quil_opt.verbosity >= 2;
  printf("\nSection Headers:\n\nNo.   Name                 Type                           Address  Offset   Size     Link     ");
  if (v2) printf("Info     Align    ");
  printf("Flags\n");
  for (size_t i = 0; i < f->sections.size(); i++) {
    const EdSection &s = f->sections[i];
    const char *name = ed_sectionName(f, s);
    std::string shown;
    // The missing name is shown without quotes, so it cannot be confused with a section that
    // really is called (unknown).
    if (name == nullptr) {
      shown = "(unknown)";
    } else {
      shown = "\"";
      for (const char *c = name; *c; c++) {
        // Quotes and backslashes inside a name get a backslash, so a"b is shown as "a\"b" and the
        // closing quote stays recognizable.
        if (*c == '"' || *c == '\\') shown += '\\';
        shown += *c;
      }
      shown += "\"";
    }
    // The cut to 20 characters counts the quotes and added backslashes, so a name of 19 or more
    // characters loses its closing quote.
    printf("%-4X  %-20.20s %-30.30s", (unsigned)i, shown.c_str(), ED_NAME(ed_sectionType, s.type, 0));
    printf(" %08lX %08lX %08lX %08lX", (unsigned long)s.addr, (unsigned long)s.offset, (unsigned long)s.size,
           (unsigned long)s.link);
    if (v2) printf(" %08lX %08lX", (unsigned long)s.info, (unsigned long)s.align);
    // The bits are tested one by one, so flags of 6 print ALLOC and EXECINSTR. Bits without a test
    // here are not shown.
    if (s.flags & 2) printf(" ALLOC");
    if (s.flags & 4) printf(" EXECINSTR");
    if (s.flags & 1) printf(" WRITE");
    if (s.flags & 0x20000000) printf(" EEDATA");
    printf("\n");
  }
}

static void ed_printStrings(const char *title, const std::vector<char> &table, int have) {
  printf("\nString table: %s\n", title);
  int any = 0;
  if (have)
    for (size_t at = 0; at + 1 < table.size();) {
      // The added NUL bounds this search, even when the section's last string is not terminated.
      size_t n = strlen(table.data() + at);
      if (n != 0) {
        printf("%08lX: \"%s\"\n", (unsigned long)at, table.data() + at);
        any = 1;
      }
      at += n + 1;
    }
  // Also printed when the table is missing or holds nothing but empty strings.
  if (!any) printf("Empty\n");
}

static void ed_printSymbols(ElfDumpFile *f) {
  const EdSection *symtab = nullptr;
  for (const EdSection &s : f->sections)
    if (s.type == 2) symtab = &s;
  if (symtab != nullptr) {
    printf("\nSymbol Table:\n");
    printf("Symbol entry size: 0x%X/%u bytes\n", symtab->entsize, symtab->entsize);
    std::vector<uint8_t> raw;
    // The entry size test also rules out 0, which would otherwise reach the division below. After
    // a failure raw is empty and n is 0, so the string tables are still printed.
    if (symtab->entsize < ED_SYM_SIZE || symtab->offset > f->size || symtab->size > f->size - symtab->offset) {
      alert_msg(1037, "ELF symbol table");
    } else {
      raw.resize(symtab->size);
      if (!ed_read(f, symtab->offset, raw.data(), symtab->size)) {
        alert_msg(1037, "ELF symbol table");
        raw.clear();
      }
    }
    // A partial entry at the end is dropped: 40 bytes with 16-byte entries give 2 symbols.
    uint64_t n = raw.empty() ? 0 : symtab->size / symtab->entsize;
    for (uint64_t i = 0; i < n; i++) {
      if (i == 0)
        printf("name                          value       size   binding       type                       other  section\n");
      const uint8_t *p = raw.data() + i * symtab->entsize;
      const char *name = ed_string(f->strtab, f->haveStrtab, (uint32_t)quil_get32(p));
      uint32_t value = (uint32_t)quil_get32(p + 4), size = (uint32_t)quil_get32(p + 8);
      // One byte holds both properties, binding in the high four bits and type in the low four:
      // 0x12 is a Global code object.
      uint8_t info = p[12], other = p[13];
      uint32_t shndx = (uint32_t)quil_get16(p + 14);
      printf("\t%-24s  0x%08lX  %-5ld", name != nullptr ? name : "(unknown)", (unsigned long)value, (long)size);
      printf("  %-12s", ED_NAME(ed_symBind, (uint32_t)(info >> 4), 0));
      printf("  %-25s", ED_NAME(ed_symType, (uint32_t)(info & 0xF), 1));
      // Each of the three names has a slot of its own, so these calls could be joined into one
      // printf without overwriting each other.
      printf("  0x%02X   %s\n", other, ED_NAME(ed_symSection, shndx, 2));
    }
  }
  ed_printStrings(".strtab", f->strtab, f->haveStrtab);
  ed_printStrings(".shstrtab", f->shstr, f->haveShstr);
}

static void ed_printSegments(ElfDumpFile *f) {
  int v2 = quil_opt.verbosity >= 2;
  printf("\nProgram Headers:\n\nNo.   Type                                 Virtual  Physical ");
  printf("Memsize  Offset   Filesize Flg ");
  if (v2) printf("Align    ");
  printf("\n");
  for (size_t i = 0; i < f->segments.size(); i++) {
    const EdSegment &g = f->segments[i];
    // Types above 6 have no row in ed_segType and print in hexadecimal.
    printf("%-4X  %-36.36s", (unsigned)i, ED_NAME(ed_segType, g.type, 0));
    printf(" %08lX %08lX %08lX %08lX %08lX", (unsigned long)g.vaddr, (unsigned long)g.paddr, (unsigned long)g.memsz,
           (unsigned long)g.offset, (unsigned long)g.filesz);
    // The mask order is 4, 2, 1 to give the usual reading order: flags of 5 print as r-x.
    printf(" %c%c%c", (g.flags & 4) ? 'r' : '-', (g.flags & 2) ? 'w' : '-', (g.flags & 1) ? 'x' : '-');
    if (v2) printf(" %08lX", (unsigned long)g.align);
    printf("\n");
  }
}

// Gives 1 when the file was dumped or found damaged, 0 when it is no ELF file of the accepted kind
// or its size cannot be had. Caller keeps ownership of fp, whose position is changed by the reads.
int elf_dump(FILE *fp) {
  // The empty braces zero the counts and both table flags; ed_readHeaders relies on this, as it
  // leaves haveStrtab alone when no .strtab exists.
  ElfDumpFile f{};
  f.fp = fp;
  struct stat st;
  if (fstat(fileno(fp), &st) != 0) return 0;
  f.size = (uint64_t)st.st_size;
  int r = ed_readHeaders(&f);
  /* A damaged header table has had its message; the file counts as dumped
     so that no second message says it is no ELF file. */
  if (r <= 0) return r == 0 ? 1 : 0;
  const ElfExtension *ext = elf_ext_select(quil_opt.procNames, (uint32_t)quil_opt.nProcNames);
  // The accessors must be in place before elf_dwarf_find_secs runs the DWARF dumps at the end.
  dwarf_set_accessors(ext->accessors());
  ed_printHeader(&f);
  if (!f.sections.empty()) ed_printSections(&f);
  if (quil_opt.verbosity >= 1) ed_printSymbols(&f);
  if (quil_opt.verbosity >= 3)
    for (const EdSection &s : f.sections) {
      // Leaves out the symbol table, which is listed elsewhere, and type 8, whose size describes
      // memory and not bytes in the file. Sections that are not loaded at run time lack flag 2 and
      // are left out too.
      if (s.type == 2 || s.size == 0 || !(s.flags & 2) || s.type == 8) continue;
      const char *name = ed_sectionName(&f, s);
      printf("\nSection Data: %s\n", name != nullptr ? name : "(unknown)");
      ed_hexDump(&f, s.offset, s.size);
      printf("\n");
    }
  ed_printSegments(&f);
  if (quil_opt.verbosity >= 3)
    for (size_t i = 0; i < f.segments.size(); i++) {
      const EdSegment &g = f.segments[i];
      // A segment may take up memory without having file bytes, and then there is nothing to show.
      if (g.filesz == 0) continue;
      printf("\nSegment Data: No. %X, %s\n", (unsigned)i, ED_NAME(ed_segType, g.type, 0));
      ed_hexDump(&f, g.offset, g.filesz);
    }
  if (!f.sections.empty()) elf_dwarf_find_secs(&f);
  fflush(stdout);
  return 1;
}

// Reads a recorded section into memory owned by its table record. Gives 1 when the bytes are
// present, including from an earlier call, and 0 when the id is out of range, the section was not
// found, or the load failed.
int elf_load_section(ElfDumpFile *elf, uint32_t id) {
  DwarfSectionRecord *rec = id < DWARF_SECTION_COUNT ? dwarf_section_get(id) : nullptr;
  if (rec == nullptr) return 0;
  if (rec->bytes != nullptr) return 1;
  // The offset and size come from the section header unchecked, so they are compared with the file
  // length before memory is requested.
  if (rec->offset > elf->size || rec->size > elf->size - rec->offset) {
    alert_msg(666, rec->name, dwarf_section_description(id));
    return 0;
  }
  // An empty section still gets one byte, because a null pointer means "not loaded" to the test
  // above. The memory comes from malloc because ed_dropSection releases it with free.
  uint8_t *bytes = (uint8_t *)malloc(rec->size != 0 ? (size_t)rec->size : 1);
  if (bytes == nullptr) {
    alert_msg(157, (unsigned)rec->size);
    return 0;
  }
  if (!ed_read(elf, rec->offset, bytes, rec->size)) {
    free(bytes);
    alert_msg(666, rec->name, dwarf_section_description(id));
    return 0;
  }
  // Stored after the read has succeeded, so a record does not keep a partly filled buffer.
  rec->bytes = bytes;
  return 1;
}

/* Frees a slot's bytes after its dump; the record stays with size 0. */
static void ed_dropSection(uint32_t id) {
  DwarfSectionRecord *rec = dwarf_section_get(id);
  if (rec == nullptr) return;
  free(rec->bytes);
  // The freed address must not stay in the table, where elf_load_section would take it for loaded
  // bytes.
  rec->bytes = nullptr;
  rec->size = 0;
}

/* Prints the heading of a found section and loads it; 0 (after "(not
** loaded)") when its bytes could not be read. */
static const DwarfSectionRecord *ed_open(ElfDumpFile *elf, uint32_t id, const char *heading) {
  DwarfSectionRecord *rec = dwarf_section_get(id);
  // A section the file does not have is passed over without a heading.
  if (rec == nullptr) return nullptr;
  // The heading is used as the printf format and must contain exactly one %s, for the section
  // name.
  printf(heading, rec->name);
  if (!elf_load_section(elf, id)) {
    printf("(not loaded)\n");
    return nullptr;
  }
  return rec;
}

static const char ED_CONTENTS[] = "\n\nContents of the %s section:\n";
static const char ED_CONTAINS[] = "\n\nThe section %s contains:\n";

void elf_dwarf_find_secs(ElfDumpFile *elf) {
  // Empties the table first, so that a section recorded for an earlier file or output is not taken
  // for one of this file.
  dwarf_sections_reset();
  for (const EdSection &s : elf->sections) {
    const char *name = ed_sectionName(elf, s);
    if (name == nullptr) {
      alert_msg(1301);
      continue;
    }
    // Just the place and size are recorded here. The null pointer marks the bytes as not yet
    // loaded, and ed_open fetches them when their dump is due.
    for (uint32_t id = 0; id < DWARF_SECTION_COUNT; id++)
      if (strcmp(name, dwarf_section_name(id)) == 0) dwarf_section_set(id, s.size, s.offset, nullptr);
  }
  if (dwarf_section_get(DWARF_SEC_INFO) == nullptr) {
    printf("\n\nNo DWARF found");
    return;
  }
  printf("\n\nDWARF:");
  // The entries in .debug_info are encoded by means of abbreviations, so without that section none
  // of the dumps is started.
  if (dwarf_section_get(DWARF_SEC_ABBREV) == nullptr) {
    alert_msg(667);
    return;
  }
  const DwarfSectionRecord *r;
  // Strings and abbreviations are opened before .debug_info and kept in memory after their own
  // dumps, because dwarf_info_dump reads both.
  if ((r = ed_open(elf, DWARF_SEC_STR, ED_CONTENTS)) != nullptr) dwarf_str_dump(r->bytes, r->size);
  if ((r = ed_open(elf, DWARF_SEC_ABBREV, ED_CONTENTS)) != nullptr) dwarf_abbrev_dump(r->bytes, r->size);
  // Set from the info dump and passed on to the frame, location and ranges dumps, which therefore
  // come later. It stays 0 when .debug_info could not be loaded.
  uint8_t addrSize = 0;
  if ((r = ed_open(elf, DWARF_SEC_INFO, ED_CONTAINS)) != nullptr) {
    /* The abbreviation and string bytes are loaded by now unless they could
       not be read; the info dump then sees an empty table. */
    const DwarfSectionRecord *a = dwarf_section_get(DWARF_SEC_ABBREV), *s = dwarf_section_get(DWARF_SEC_STR);
    // The abbreviation record was found above and is still in the table, so a needs no null test.
    // The string section is optional, so s does.
    const uint8_t *ab = a->bytes, *sb = s != nullptr ? s->bytes : nullptr;
    addrSize = dwarf_info_dump(r->bytes, r->size, ab, ab != nullptr ? a->size : 0, sb, sb != nullptr ? s->size : 0);
  }
  // The three can go now that the info dump is over. From here on each section is released right
  // after its own dump, so they are not all in memory together.
  ed_dropSection(DWARF_SEC_INFO);
  ed_dropSection(DWARF_SEC_ABBREV);
  ed_dropSection(DWARF_SEC_STR);
  if ((r = ed_open(elf, DWARF_SEC_LINE, "\n\nDump of debug contents of section %s:\n")) != nullptr)
    dwarf_line_dump(r->bytes, r->size);
  ed_dropSection(DWARF_SEC_LINE);
  if ((r = ed_open(elf, DWARF_SEC_FRAME, ED_CONTAINS)) != nullptr) dwarf_frame_dump(r->bytes, r->size, addrSize);
  // Called whether or not the section was found or loaded; ed_dropSection accepts a missing
  // record, and freeing a null pointer does nothing.
  ed_dropSection(DWARF_SEC_FRAME);
  if ((r = ed_open(elf, DWARF_SEC_PUBNAMES, ED_CONTENTS)) != nullptr) dwarf_pubnames_dump(r->bytes, r->size);
  ed_dropSection(DWARF_SEC_PUBNAMES);
  if ((r = ed_open(elf, DWARF_SEC_ARANGES, ED_CONTAINS)) != nullptr) dwarf_aranges_dump(r->bytes, r->size);
  ed_dropSection(DWARF_SEC_ARANGES);
  if ((r = ed_open(elf, DWARF_SEC_MACINFO, ED_CONTAINS)) != nullptr) dwarf_macinfo_dump(r->bytes, r->size);
  ed_dropSection(DWARF_SEC_MACINFO);
  if ((r = ed_open(elf, DWARF_SEC_LOC, ED_CONTENTS)) != nullptr) dwarf_loc_dump(r->bytes, r->size, addrSize);
  ed_dropSection(DWARF_SEC_LOC);
  if ((r = ed_open(elf, DWARF_SEC_RANGES, ED_CONTENTS)) != nullptr) dwarf_ranges_dump(r->bytes, r->size, addrSize);
  ed_dropSection(DWARF_SEC_RANGES);
  // By now the loaded bytes have been freed one by one; this removes the records, whose offsets
  // apply to this file alone.
  dwarf_sections_reset();
}
