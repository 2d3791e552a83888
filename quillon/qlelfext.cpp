// The ELF target extensions and their choice (see qlelfext.h).
#include "qlelfext.h"

#include <cstddef>
#include <cstring>

#include "alert.h"
#include "qldwarf.h"
#include "zeldebug.h"

// Turns processor names into an OS ABI value, and that value into a set of function pointers
// through which the ELF writer gets its target-dependent answers. elf_ext_select searches the name
// table, tries the extensions in array order and stores both results in elf_ext_state. The two
// query functions at the end read that state, so a selection must come first, and elf_ext_reset
// undoes it. The extensions share most of their slot functions and differ in name, match test,
// header change and stack pointer check.
ElfExtState elf_ext_state;

void elf_ext_reset(void) { elf_ext_state = ElfExtState{}; }

// Row order matters, because the search takes the first description that contains the name:
// "NYX14" also occurs in the NYX14E and NYX14EX rows, so its own row must stand before them.
const ElfOsAbi elf_osabi_table[ELF_OSABI_COUNT] = {
    {0x20, "Corvane Technology (NYX12) base-line NYX"},
    {0x21, "Corvane Technology (NYX12E) enhanced base-line NYX"},
    {0x23, "Corvane Technology (NYX12IE) enhanced base-line NYX with interrupts"},
    {0x42, "Corvane Technology (NYX14) mid-range NYX"},
    {0x43, "Corvane Technology (NYX14E) enhanced mid-range NYX"},
    {0x47, "Corvane Technology (NYX14EX) enhanced mid-range NYX with extended RAM"},
    {0x82, "Corvane Technology NYX18"},
    {0x86, "Corvane Technology NYX18 (NYX18X) with extended RAM"},
    {0x8E, "Corvane Technology NYX18 (NYX18XV) with extended RAM and multi-vector interrupts"},
    {0, "UNIX System V Revision 4"},
    {1, "HP-UX"},
    {2, "NetBSD"},
    {3, "Linux"},
    {4, "Hurd"},
    {6, "Solaris"},
    {7, "AIX"},
    {8, "IRIX"},
    {9, "FreeBSD"},
    {10, "TRU64 UNIX"},
    {11, "Novell Modesto"},
    {12, "OpenBSD"},
    {0x61, "ARM"},
    {0xFF, "Standalone (embedded)"},
};

/* ---- Slots shared by the extensions ---- */

static int ex_nyxHeader(Elf32_Ehdr *ehdr) {
  // ORed in, so flag bits that are already set survive: 0x10 becomes 0x15.
  ehdr->e_flags |= 5;
  return 1;
}
static int ex_keepHeader(Elf32_Ehdr *) { return 1; }
static int ex_one(void) { return 1; }
static int ex_zero(void) { return 0; }
static uint32_t ex_sectionFlags(const QuilSegment *, uint64_t, uint32_t dflt) { return dflt; }
static uint8_t ex_symbolOther(const QuilSymbol *, uint8_t) { return 0; }

static int ex_isNyx18(uint32_t osabi) { return (osabi & 0x82) != 0; }
static int ex_isNyx(uint32_t osabi) { return (osabi & 0x60) != 0; }
static int is_for_default(uint32_t) {
  DB_TRACEF("%s: DEFAULT elf", "is_for_default");
  return 1;
}

/* These targets have no stack pointer register; the answer 0 is a placeholder. */
static uint32_t ex_spNyx18(void) {
  DB_ASSERT(!"There is no SP register index for NYX18");
  return 0;
}
static uint32_t ex_spNyx(void) {
  DB_ASSERT(!"There is no SP register index for NYX");
  return 0;
}
static uint32_t ex_spDefault(void) {
  DB_ASSERT(!"There is no default SP register index");
  return 0;
}

/* DWARF sections hold no notes: as SHT_NOTE (7) every ELF reader would
   parse their bytes as note records. */
enum { EX_DEBUG_SECTION_TYPE = SHT_PROGBITS };

const ElfExtension elf_ext_nyx18 = {"NYX18", ex_isNyx18, ex_nyxHeader, ex_one, ex_sectionFlags, ex_symbolOther,
                                    dwarf_accessor_table, ex_zero, ex_spNyx18, EX_DEBUG_SECTION_TYPE};
const ElfExtension elf_ext_nyx = {"NYX12/NYX14", ex_isNyx, ex_nyxHeader, ex_one, ex_sectionFlags, ex_symbolOther,
                                  dwarf_accessor_table, ex_zero, ex_spNyx, EX_DEBUG_SECTION_TYPE};
const ElfExtension elf_ext_default = {"default", is_for_default, ex_keepHeader, ex_one, ex_sectionFlags, ex_symbolOther,
                                      dwarf_accessor_table, ex_zero, ex_spDefault, EX_DEBUG_SECTION_TYPE};

// The default accepts every value and must stay last; the entries behind it would never be tried.
const ElfExtension *const elf_extensions[ELF_EXTENSION_COUNT] = {&elf_ext_nyx18, &elf_ext_nyx, &elf_ext_default};

/* ---- Choice ---- */

uint32_t elf_osabi_for_names(const char *const *names, uint32_t n) {
  // Names form the outer loop, so an earlier name wins over a later one whose row stands higher:
  // "Linux" before "NYX12" gives 3, not 0x20. Null names are skipped.
  for (uint32_t i = 0; i < n; i++)
    for (const ElfOsAbi &row : elf_osabi_table)
      if (names[i] != nullptr && strstr(row.description, names[i]) != nullptr) return row.value;
  // 0 is also the value of the System V row, so the result alone does not tell that match from no
  // match.
  return 0;
}

const ElfExtension *elf_ext_select(const char *const *names, uint32_t n) {
  uint32_t osabi = elf_osabi_for_names(names, n);
  for (const ElfExtension *x : elf_extensions)
    if (x->is_for_target(osabi)) {
      elf_ext_state.current = x;
      elf_ext_state.osabi = osabi;
      return x;
    }
  alert_fatal(1302);
}

int elf_ext_reserved(void) {
  // Null until the first selection and again after a reset; the test below then gives 0 if
  // execution continues past the assertion.
  const ElfExtension *extension = elf_ext_state.current;
  DB_ASSERT(NULL != extension);
  return extension != nullptr ? extension->reserved6() : 0;
}

uint32_t elf_ext_sp_register_index(void) {
  const ElfExtension *extension = elf_ext_state.current;
  DB_ASSERT(NULL != extension);
  return extension != nullptr ? extension->sp_register_index() : 0;
}
