// Device description files and the device model: section lookup, key lines,
// family decoding, derived layout, queries, the register table and the file
// search.  Fatal reports are covered by the end-to-end scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "chipinfo.h"
#include "osdep.h"
#include "registry.h"
#include "vector.h"

namespace {

// "ANY" carries every architecture bit, the vectored-interrupt one included.
#define ANY_HEAD "ARCH=ANY\nINTSRC=S,0\nINTSTAT=0,0,0\nIVTBASE=0,0,0,0,0,0\nIVTENABLE=E,0\n"

// Writes small device description files into a temporary directory, reads them back through the
// chipinfo functions and checks the resulting records. The usual path is text to write(), then
// chipinfo_readChip or chipinfo_load, then keep(), which lists the record for chip_free in
// TearDown. Some results exist only after chip_deriveMemory, so tests check values on both sides
// of that call. File search tests first point the REG_DAT registry path at the test directory.
// That path and the two value hooks are global, and TearDown clears them.
const char kNyx14[] = "ROMSIZE=2000\nPCBITS=D\nPAGESIZE=800\nBANKS=4\nBANKSELBITS=2\nBANKSIZE=80\nSTACKDEPTH=8\n";
// Numbers in device files are hexadecimal, so ROMSIZE=8000 is 32K. RAMSIZE is left out here, and
// RAMBANK in the text above, so each test supplies its own.
const char kNyx18[] = "ROMSIZE=8000\nPCBITS=F\nBSRBITS=4\nCOMMON=0-5F\nSFRCOMMON=F60-FFF\nSFRBANKS=F00-F5F\n"
                      "GPRBANKS=60-FF\nCFGMEM=300000-30000D\n";

class ChipTest : public ::testing::Test {
 protected:
  std::string dir;
  std::vector<ChipInfo *> loaded;

  void SetUp() override {
    // mkdtemp writes the generated name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char t[] = "/tmp/chiptestXXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir = t;
  }
  void TearDown() override {
    for (ChipInfo *ci : loaded) chip_free(ci);
    chipinfo_numberHook = nullptr;
    chipinfo_rangeHook = nullptr;
    // Undoes useDataDir, so that no later test searches a directory that is about to be removed.
    reg_set_path(REG_DAT, nullptr);
    osdep_removeTree(dir.c_str());
  }
  std::string write(const std::string &name, const std::string &text) {
    std::string path = dir + "/" + name;
    std::string sub = path.substr(0, path.rfind('/'));
    // Creating the parent lets a test name files such as "list/b.ini" without preparing the
    // directory.
    osdep_mkdirs(sub.c_str());
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path) << text;
    return path;
  }
  ChipInfo *keep(ChipInfo *ci) {
    // A failed read passes through as null and is not listed, so TearDown frees only real records.
    if (ci) loaded.push_back(ci);
    return ci;
  }
  ChipInfo *read(const std::string &text, const char *name) {
    // Every call overwrites the same dev.ini, so a test that needs two files at once has to use
    // write() with names of its own.
    return keep(chipinfo_readChip(write("dev.ini", text).c_str(), name));
  }
  // A data directory below the test directory for the file search.
  void useDataDir() {
    mkdir((dir + "/dat").c_str(), 0700);
    // The registry gets the parent directory. The search itself looks in "dat" below it, which is
    // why the files are written as "dat/...".
    ASSERT_EQ(reg_set_path(REG_DAT, dir.c_str()), 1);
  }
};

std::string rangesOf(const Vector *v) {
  std::string s;
  char buf[40];
  for (uint32_t i = 0; i < vec_size(v); i++) {
    const DiscreteRange *r = (const DiscreteRange *)vec_elementAt(v, i);
    // Uppercase hex without padding, separated by spaces; an empty list gives an empty string. The
    // longest piece, two 8-digit numbers with dash and space, needs 19 bytes with its terminator.
    snprintf(buf, sizeof buf, "%s%X-%X", s.empty() ? "" : " ", r->lo, r->hi);
    s += buf;
  }
  return s;
}

const char *nameOf(const ChipInfo *ci) { return ci ? ci->c_name : "(none)"; }

// A global ARCH line and one section X with the keys its family requires.
std::string deviceText(const char *arch) {
  std::string keys;
  // The 12 and 14 families share one key set. A V in the name adds the interrupt vector keys, and
  // 14E adds LINEARBASE.
  if (strncasecmp(arch, "NYX18", 5) == 0)
    keys = std::string(kNyx18) + "RAMSIZE=1000\n" +
           (strcasestr(arch, "V") ? "INTSRC=S,0\nINTSTAT=F7A,0,1\nIVTBASE=F7B,0,F7C,0,F7D,0\nIVTENABLE=E,1\n" : "");
  else
    keys = std::string(kNyx14) + "RAMBANK=20-7F\n" + (strcasestr(arch, "14E") ? "LINEARBASE=2000\n" : "");
  return std::string("ARCH=") + arch + "\n[X]\n" + keys;
}

TEST_F(ChipTest, SectionLookupByExactNameAndUniqueTail) {
  std::string path = write("family.ini",
                           ANY_HEAD "[NYX18F0000]\nPROCID=1\n[NYX18LF0000]\nPROCID=2\n[NYX18G0001]\n"
                           "PROCID=3\n");
  // A name may match the tail of a section name if only one section fits. "lf0000" fits one, while
  // "F0000" ends two of them and finds nothing. An empty name takes the first section, and a name
  // longer than the section never matches.
  struct Case {
    const char *wanted, *found;
  } cases[] = {
      {"18F0000", "NYX18F0000"},     {"nyx18f0000", "NYX18F0000"}, {"NYX18F0000", "NYX18F0000"},
      {"lf0000", "NYX18LF0000"},     {"F0000", "(none)"},          {"", "NYX18F0000"},
      {"NYX18G0001", "NYX18G0001"},  {"XNYX18G0001", "(none)"},    {"0002", "(none)"},
  };
  for (const Case &c : cases) {
    ChipInfo *ci = keep(chipinfo_readChip(path.c_str(), c.wanted));
    EXPECT_STREQ(nameOf(ci), c.found) << "wanted " << c.wanted;
  }
  // A null name finds nothing, unlike the empty name above, which takes the first section.
  EXPECT_EQ(chipinfo_readChip(path.c_str(), nullptr), nullptr);

  // An exact match wins over tail candidates met before or after it.
  EXPECT_STREQ(nameOf(read(ANY_HEAD "[NYXAF0000]\n[NYXBF0000]\n[F0000]\n", "f0000")), "F0000");
  EXPECT_STREQ(nameOf(read(ANY_HEAD "[F0000]\n[NYXAF0000]\n[NYXBF0000]\n", "F0000")), "F0000");
  // A lone candidate is selected at the end, even when only a header follows it.
  ChipInfo *ci = read(ANY_HEAD "[NYX18F0000]\nPROCID=7\n[NYX18LF0001]", "18f0000");
  ASSERT_NE(ci, nullptr);
  EXPECT_STREQ(ci->c_name, "NYX18F0000");
  EXPECT_STREQ(chip_keyValue(ci, "PROCID"), "7");
}

TEST_F(ChipTest, KeyLinesAndValues) {
  // The lines mix the accepted forms: colon, equals sign, tab or blank as separator, blanks around
  // it, a CR before the newline, a comment and lower-case keys.
  ChipInfo *ci = read(std::string("ARCH:NYX18\nLIB=global\nDEBUGGER = g1\n\n   # comment\n") + kNyx18 +
                          "[DEV]\nramsize=100\nPROCID=1234 extra\nFAMILY = FAM1\nERRATA\tE1\r\nLIB=a\nLIB b\nMODULE\n",
                      "dev");
  ASSERT_NE(ci, nullptr);
  EXPECT_STREQ(chipinfo_archName(ci->c_arch->bits), "NYX18");
  EXPECT_EQ(ci->c_chip.ramsize, 256u);
  // The key keeps the text as written, while the record field above holds it converted from hex to
  // 256.
  EXPECT_STREQ(chip_keyValue(ci, "RAMSIZE"), "100");
  EXPECT_STREQ(ci->c_chip.procid, "1234");
  EXPECT_STREQ(ci->c_chip.family, "FAM1");
  EXPECT_STREQ(ci->c_chip.errata, "E1");
  // The section's values replace the global ones for lookups; the global part keeps its own.
  Vector *lib = chip_keyValues(ci, "lib");
  // Repeated LIB lines in one section add up, but they hide the global LIB line instead of joining
  // it.
  ASSERT_EQ(vec_size(lib), 2u);
  EXPECT_STREQ((const char *)vec_elementAt(lib, 0), "a");
  EXPECT_STREQ((const char *)vec_elementAt(lib, 1), "b");
  EXPECT_STREQ((const char *)vec_elementAt(chip_globalKeyValues(ci, "LIB"), 0), "global");
  EXPECT_STREQ(chip_keyValue(ci, "Debugger"), "g1");
  // A key line without a value: present, no values.
  ASSERT_NE(chip_keyValues(ci, "MODULE"), nullptr);
  EXPECT_EQ(vec_size(chip_keyValues(ci, "MODULE")), 0u);
  EXPECT_EQ(chip_keyValue(ci, "MODULE"), nullptr);
  // A key that never appears gives null, which tells it apart from MODULE, whose vector exists but
  // is empty.
  EXPECT_EQ(chip_keyValues(ci, "SFRFILE"), nullptr);
  // ARCH is the reader's own and is not kept as a key.
  EXPECT_EQ(chip_keyValues(ci, "ARCH"), nullptr);
}

TEST_F(ChipTest, RecordFieldsOfEverySection) {
  // The global ARCH applies to section A only, because B and C name their own. In C the ARCH line
  // follows other keys and still counts for the whole section.
  std::string path = write("all.ini", std::string("ARCH=NYX14\n") + "[A]\nALIAS=B\nMAKE=test\nRAMBANK=20-7F\n" + kNyx14 +
                                          "[B]\nARCH=ANY\nINTSRC=S,0\nINTSTAT=0,0,0\nIVTBASE=0,0,0,0,0,0\nIVTENABLE=E,0\n[C]\nMAKE=CORVANE\nRAMBANK=20-6F\nARCH=NYX14E\n"
                                          "LINEARBASE=2000\n" + kNyx14);
  struct Seen {
    std::string name, alias, make, arch;
    int test;
  };
  std::vector<Seen> seen;
  // The lambda captures nothing, so it converts to a plain function pointer, and the vector
  // travels through the user argument. Returning 0 lets the reading go on to the next section.
  auto collect = [](void *user, ChipInfo *ci) -> int {
    ((std::vector<Seen> *)user)->push_back({ci->c_name, ci->c_alias ? ci->c_alias : "-", ci->c_make ? ci->c_make : "-",
                                            ci->c_arch->name, chip_isTestDevice(ci)});
    return 0;
  };
  // With a callback the empty name visits all three sections. The result is null because no call
  // returned non-zero.
  EXPECT_EQ(chipinfo_read(path.c_str(), "", &seen, collect), nullptr);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].name + seen[0].alias + seen[0].make + seen[0].arch, "ABtestNYX14");
  EXPECT_EQ(seen[0].test, 1);
  EXPECT_EQ(seen[1].name + seen[1].alias + seen[1].make + seen[1].arch, "B--ANY");
  EXPECT_EQ(seen[2].name + seen[2].alias + seen[2].make + seen[2].arch, "C-CORVANENYX14E");
  EXPECT_EQ(seen[2].test, 0);

  // A non-zero answer ends the file.
  seen.clear();
  auto first = [](void *user, ChipInfo *ci) -> int {
    ((std::vector<Seen> *)user)->push_back({ci->c_name, "", "", "", 0});
    return 1;
  };
  chipinfo_read(path.c_str(), "", &seen, first);
  EXPECT_EQ(seen.size(), 1u);

  // A directory: every file whose name ends in "ini", in byte order, whatever the callback says.
  write("list/b.ini", ANY_HEAD "[B1]\n[B2]\n");
  write("list/A.INI", ANY_HEAD "[A1]\n");
  write("list/c.txt", ANY_HEAD "[C1]\n");
  // A directory whose name ends in "ini" is not taken for a file, and nothing inside it is
  // visited.
  write("list/d.ini/e.ini", ANY_HEAD "[E1]\n");
  seen.clear();
  chipinfo_forEach((dir + "/list").c_str(), &seen, first);
  // The callback answers 1 each time, which ends b.ini after B1 but does not stop the walk from
  // A.INI to b.ini. "A" sorts before "b" in byte order, and the ending matches in either case.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name + seen[1].name, "A1B1");
}

TEST_F(ChipTest, Nyx18NumbersAndDerivedLayout) {
  std::string base = std::string("ARCH=NYX18\n") + kNyx18;
  ChipInfo *ci = read(base + "[D]\nRAMSIZE=1000\nFLASH_EW=40,20\nEEPROM=F00000-F000FF\nEEADRBITS=7\n", "D");
  ASSERT_NE(ci, nullptr);
  // The text has no STACKDEPTH key, so 31 is the default for this family. The second device below
  // gives 10,3, and its first value becomes 16.
  EXPECT_EQ(ci->c_chip.stackdepth, 31u);
  EXPECT_EQ(ci->c_chip.romtop, 0x7FFFu);
  EXPECT_EQ(chip_romTop(ci), 0x7FFFu);
  EXPECT_EQ(ci->c_chip.flash_erase, 0x40u);
  EXPECT_EQ(ci->c_chip.flash_write, 0x20u);
  EXPECT_EQ(rangesOf(ci->c_chip.gprbanks), "60-FF");
  chip_deriveMemory(ci);
  // chip_deriveMemory changes this value, so chip_romTop answers 7FFF before the call and FFFF
  // after it.
  EXPECT_EQ(ci->c_chip.romtop, 0xFFFFu);  // the last address, as a given ROMSIZE makes it
  EXPECT_EQ(chip_romTop(ci), 0xFFFFu);
  EXPECT_EQ(ci->c_chip.ramsize, 0x1000u);
  // EEADRBITS=7 limits the range to 2^7 bytes: F00000 plus 7F, although the key itself runs to
  // F000FF.
  EXPECT_EQ(ci->c_chip.eeprom.hi, 0xF0007Fu);
  EXPECT_EQ(chip_eepromSize(ci), 0x80u);
  // The first record is replaced by the first piece; the other pages are appended.
  EXPECT_EQ(rangesOf(ci->c_chip.gprbanks),
            "60-FF 100-1FF 200-2FF 300-3FF 400-4FF 500-5FF 600-6FF 700-7FF 800-8FF 900-9FF A00-AFF B00-BFF C00-CFF "
            "D00-DFF E00-EFF");

  ci = read(base + "[D]\nRAMSIZE=1000\nSTACKDEPTH=10,3\nEXTMEM=20000-1FFFFF\n", "D");
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->c_chip.stackdepth, 16u);
  // External memory already counts here, before anything is derived: the top is the end of EXTMEM,
  // not of ROMSIZE.
  EXPECT_EQ(chip_romTop(ci), 0x1FFFFFu);
  EXPECT_TRUE(chip_hasExtMem(ci));
  chip_deriveMemory(ci);
  EXPECT_EQ(ci->c_chip.romtop, 0x1FFFFFu);

  // Fewer pieces than records: the records past the pieces keep their values.
  ci = read("ARCH=NYX18\n[D]\nRAMSIZE=100\nROMSIZE=8000\nPCBITS=F\nBSRBITS=0\nCOMMON=0-5F\nSFRCOMMON=E0-FF\n"
            "SFRBANKS=D0-DF\nGPRBANKS=60-CF,1000-10FF\nCFGMEM=300000-30000D\n",
            "D");
  ASSERT_NE(ci, nullptr);
  chip_deriveMemory(ci);
  // The 256 bytes of RAM, less common 0-5F and the SFRs from D0 on, leave the single piece 60-CF.
  // The second record has no piece to replace it.
  EXPECT_EQ(rangesOf(ci->c_chip.gprbanks), "60-CF 1000-10FF");
}

TEST_F(ChipTest, Nyx1xBanksFlashAndProgramSize) {
  // Mid-range: both lists are repeated in every bank.
  ChipInfo *ci = read(std::string("ARCH=NYX14\n[M]\nRAMBANK=20-7F\nCOMMON=70-7F\nFLASH_WRITE=20\n") + kNyx14, "M");
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->c_chip.flash_write, 0x20u);
  // Without a FLASH_ERASE key the erase size takes the write size.
  EXPECT_EQ(ci->c_chip.flash_erase, 0x20u);
  EXPECT_EQ(ci->c_chip.flashtype, 240u);
  chip_deriveMemory(ci);
  // Each range is repeated at steps of BANKSIZE: 20 plus 80 is A0, and so on for the four banks.
  EXPECT_EQ(rangesOf(ci->c_chip.rambank_list), "20-7F A0-FF 120-17F 1A0-1FF");
  EXPECT_EQ(rangesOf(ci->c_chip.common_list), "70-7F F0-FF 170-17F 1F0-1FF");
  EXPECT_EQ(ci->c_chip.banks, 4u);
  EXPECT_EQ(ci->c_chip.romsize, 0x2000u);
  EXPECT_EQ(chip_commonTop(ci), 0x1FFu);
  // The highest common address, 1FF, divided by the bank size 80 gives bank 3.
  EXPECT_EQ(chip_commonTopBank(ci), 3u);
  EXPECT_EQ(chip_bankLo(ci, 2), 0x120u);
  // The RAM of bank 2 runs to 17F, but its common part starts at 170, so general-purpose RAM ends
  // at 16F.
  EXPECT_EQ(chip_bankGprTop(ci, 2), 0x16Fu);
  // A bank number past the four banks answers 0 instead of an address.
  EXPECT_EQ(chip_bankLo(ci, 9), 0u);
  EXPECT_EQ(chip_bankSelectMask(ci), 0u);

  // FLASH_ERASE given: FLASH_WRITE leaves it.  Two ranges on one COMMON line are one value.
  ci = read(std::string("ARCH=NYX14\n[M]\nFLASH_ERASE=10\nFLASH_WRITE=20\nRAMBANK=20-6F,A0-EF\n"
                        "COMMON=70-7F,F0-FF\nFLASHTYPE=READWRITE_B\nOSCHOW=CALWORD\nEEPROMINT=NVMREG_INT\n") + kNyx14,
            "M");
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->c_chip.flash_write, 0x20u);
  EXPECT_EQ(ci->c_chip.flash_erase, 0x10u);
  // The two ranges fill banks 0 and 1, so they are repeated together at a step of 100: 20-6F gives
  // 120-16F, and A0-EF gives 1A0-1EF.
  EXPECT_EQ(ci->c_chip.rambank_count, 2u);
  EXPECT_EQ(ci->c_chip.flashtype, 3u);
  EXPECT_EQ(ci->c_chip.oschow, 2u);
  EXPECT_EQ(ci->c_chip.eepromint, 2u);
  chip_deriveMemory(ci);
  EXPECT_EQ(rangesOf(ci->c_chip.rambank_list), "20-6F A0-EF 120-16F 1A0-1EF");

  // Baseline: the program size stops below the configuration word; the enhanced
  // baseline keeps its common RAM in bank 0 only.
  ci = read("ARCH=NYX12E\n[B]\nROMSIZE=400\nPCBITS=C\nPAGESIZE=200\nBANKS=2\nBANKSELBITS=1\nBANKSIZE=20\n"
            "STACKDEPTH=2\nRAMBANK=10-1F\nCOMMON=0C-0F\nCONFIG=7FF-7FF\n",
            "B");
  ASSERT_NE(ci, nullptr);
  chip_deriveMemory(ci);
  // ROMSIZE says 400, but the configuration word at 7FF decides once memory is derived, and the
  // size becomes 7FE.
  EXPECT_EQ(ci->c_chip.romsize, 0x7FEu);
  EXPECT_EQ(rangesOf(ci->c_chip.rambank_list), "10-1F 30-3F");
  EXPECT_EQ(rangesOf(ci->c_chip.common_list), "C-F");
  // One bank select bit gives mask 1. The plain mid-range device above has two such bits and still
  // answers 0.
  EXPECT_EQ(chip_bankSelectMask(ci), 1u);

  // EEPROM from address 0 does not count as EEPROM.
  ci = read(std::string("ARCH=NYX14\n[E]\nRAMBANK=20-7F\nEEPROM=0-FF\n") + kNyx14, "E");
  ASSERT_NE(ci, nullptr);
  EXPECT_FALSE(chip_hasEeprom(ci));
  EXPECT_EQ(chip_eepromSize(ci), 0u);
}

TEST_F(ChipTest, FillBanksRepeatsTheChunk) {
  Vector *v = vec_new();
  // These ranges live on the stack, while the ones chip_fillBanks appends come from the heap. The
  // clean-up loop therefore starts at index 2.
  DiscreteRange a = {0x20, 0x6F, nullptr}, b = {0xA0, 0xEF, nullptr};
  vec_add(v, &a);
  vec_add(v, &b);
  chip_fillBanks(v, 4, 0x80);
  EXPECT_EQ(rangesOf(v), "20-6F A0-EF 120-16F 1A0-1EF");
  // A second call must add nothing, because the list already covers four banks.
  chip_fillBanks(v, 4, 0x80);
  EXPECT_EQ(vec_size(v), 4u);
  for (uint32_t i = 2; i < vec_size(v); i++) free(vec_elementAt(v, i));
  vec_destroy(v);
}

TEST_F(ChipTest, LinearMemoryOfEnhancedMidrange) {
  ChipInfo *ci = read("ARCH=NYX14E\n[L]\nROMSIZE=4000\nPCBITS=E\nPAGESIZE=800\nBANKS=20\nBANKSELBITS=5\n"
                      "BANKSIZE=80\nSTACKDEPTH=10\nRAMBANK=20-6F\nCOMMON=70-7F\nLINEARBASE=2000\n",
                      "L");
  ASSERT_NE(ci, nullptr);
  chip_deriveMemory(ci);
  EXPECT_EQ(chip_bankGprSize(ci), 0x50u);
  EXPECT_EQ(chip_bank0Lo(ci), 0x20u);
  EXPECT_EQ(chip_linearToBanked(ci, 0x2000), 0x20u);
  // Linear memory joins the 0x50 bytes of each bank without gaps. Offset 50 is therefore the first
  // byte of bank 1, at 80 plus 20.
  EXPECT_EQ(chip_linearToBanked(ci, 0x2050), 0xA0u);
  EXPECT_EQ(chip_bankedToLinear(ci, 0xA0), 0x2050u);
  EXPECT_EQ(chip_bankSelectMask(ci), 31u);
  struct Case {
    uint32_t addr;
    int32_t size;
    // Linear 2040 is banked 60, so 20 bytes cover 60-6F and continue at A0. The last case takes
    // one byte of bank 0, all 50 of bank 1 and one of bank 2, 52 in total. An address that is
    // already banked stays as it is, and a size of zero or less gives no ranges.
    const char *ranges;
  } cases[] = {{0x2040, 0x20, "60-6F A0-AF"}, {0x60, 0x10, "60-6F"}, {0x2040, 0, ""}, {0x2040, -4, ""},
               {0x204F, 0x52, "6F-6F A0-EF 120-120"}};
  for (const Case &c : cases) {
    Vector *v = chip_linearRanges(ci, c.addr, c.size);
    EXPECT_EQ(rangesOf(v), c.ranges) << std::hex << c.addr << "," << c.size;
    // The caller owns both the vector and its ranges.
    for (uint32_t i = 0; i < vec_size(v); i++) free(vec_elementAt(v, i));
    vec_destroy(v);
  }
  // Other cores keep their addresses.
  ChipInfo *mid = read(std::string("ARCH=NYX14\n[M]\nRAMBANK=20-7F\nCOMMON=70-7F\n") + kNyx14, "M");
  ASSERT_NE(mid, nullptr);
  EXPECT_EQ(chip_linearToBanked(mid, 0x2050), 0x2050u);
  EXPECT_EQ(chip_bankGprSize(mid), 0u);
  // Asked again after the other device, to show that the answer follows the device passed in and
  // not the last one asked about.
  EXPECT_EQ(chip_bankGprSize(ci), 0x50u);
}

TEST_F(ChipTest, InterruptSourcesAndVectorBases) {
  std::string v18 = std::string("ARCH=NYX18V\n") + kNyx18 + "RAMSIZE=1000\n";
  // An asterisk stands for a blank in a description. Number 7 is given twice: the later line
  // replaces the earlier one, and its empty description is stored as null.
  ChipInfo *ci = read(v18 + "[V]\nINTSRC=TMR0,3,Timer*0*overflow\nINTSRC=AD,5\nINTSRC=OLD,7,x\nINTSRC=NEW,7,\n"
                            "INTSTAT=F7A,1,0\nIVTBASE=F7B,08,F7C,00,F7D,00\nIVTENABLE=MVECEN,1\n",
                      "V");
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(chip_maxIntSrc(ci), 7u);
  EXPECT_TRUE(chip_hasIntSrc(ci, 3));
  // Number 4 is a gap between given sources and 100 lies past the end; both must answer false.
  EXPECT_FALSE(chip_hasIntSrc(ci, 4));
  EXPECT_FALSE(chip_hasIntSrc(ci, 100));
  EXPECT_STREQ(chip_intSrcName(ci, 5), "AD");
  EXPECT_STREQ(chip_intSrcName(ci, 7), "NEW");
  // The vector is indexed by source number, not by the order of the lines.
  const ChipIntSrc *t0 = (const ChipIntSrc *)vec_elementAt(ci->c_chip.nyx1x.intsrcs->int_srcs, 3);
  EXPECT_STREQ(t0->isrc_description, "Timer 0 overflow");
  EXPECT_EQ(((const ChipIntSrc *)vec_elementAt(ci->c_chip.nyx1x.intsrcs->int_srcs, 7))->isrc_description, nullptr);
  EXPECT_EQ(ci->c_chip.nyx1x.intstat->ist_address, 0xF7Au);
  EXPECT_EQ(ci->c_chip.nyx1x.intstat->ist_m, 1u);
  EXPECT_STREQ(ci->c_chip.nyx1x.ivtenable->ive_name, "MVECEN");
  // IVTBASE lists three pairs of register address and default value, lowest byte first, so F7C
  // belongs to the middle register.
  EXPECT_EQ(ci->c_chip.nyx1x.ivtbase->ivt_hi, 0xF7Cu);
  EXPECT_EQ(chip_ivtBaseDefault(ci), 8u);
  EXPECT_EQ(chip_intVectorBase(ci), 8u);
  EXPECT_TRUE(chip_supportsIVT(ci));
  EXPECT_EQ(chip_vectorKind(ci, 0), 2u);

  ci = read(v18 + "[V]\nINTSRC=A,0\nINTSTAT=F7A,1,0\nIVTBASE=F7B,00,F7C,02,F7D,01\nIVTENABLE=E,1\n", "V");
  ASSERT_NE(ci, nullptr);
  // The bytes 00, 02 and 01 combine as 1 times 10000 plus 2 times 100, in hex.
  EXPECT_EQ(chip_ivtBaseDefault(ci), 0x10200u);

  // Without a vector table: the previous base stays the answer; vector addresses by core.
  struct Case {
    const char *arch;
    uint32_t base;
    int interrupts;
    // The 18 family gives the same kind at 0, 2 and 4, while the others tell the three addresses
    // apart. NYX12IE is the one 12-family row with interrupts, and its vector is at 4.
    uint32_t kind0, kind2, kind4;
  } cases[] = {{"NYX18", 8, 1, 2, 2, 2}, {"NYX12", 0, 0, 3, 2, 0}, {"NYX12E", 0, 0, 3, 2, 0},
               {"NYX12IE", 4, 1, 3, 2, 0}, {"NYX14", 4, 1, 3, 2, 0}};
  for (const Case &c : cases) {
    ci = read(deviceText(c.arch), "X");
    ASSERT_NE(ci, nullptr) << c.arch;
    EXPECT_EQ(chip_intVectorBase(ci), c.base) << c.arch;
    EXPECT_EQ(chip_hasInterrupts(ci), c.interrupts) << c.arch;
    // All ones is the answer for a device without interrupt sources, since 0 would be a valid
    // source number.
    EXPECT_EQ(chip_maxIntSrc(ci), 0xFFFFFFFFu) << c.arch;
    // 10200 is left over from the device above, so this check depends on that chip_ivtBaseDefault
    // call coming first.
    EXPECT_EQ(chip_ivtBaseDefault(ci), 0x10200u) << c.arch;
    EXPECT_EQ(chip_vectorKind(ci, 0), c.kind0) << c.arch;
    EXPECT_EQ(chip_vectorKind(ci, 2), c.kind2) << c.arch;
    EXPECT_EQ(chip_vectorKind(ci, 4), c.kind4) << c.arch;
  }
}

TEST_F(ChipTest, FamilyTestsAndNameQueries) {
  struct Case {
    const char *arch;
    // The tests nest: an enhanced core also counts as its plain family, so NYX14E is both
    // mid-range and enhanced mid-range. The lower-case nyx18v shows that the ARCH value may be in
    // either case.
    int baseline, ebaseline, midrange, emidrange, n18OrEmid, ivt;
  } cases[] = {{"NYX12", 1, 0, 0, 0, 0, 0},  {"NYX12E", 1, 1, 0, 0, 0, 0}, {"NYX12IE", 1, 1, 0, 0, 0, 0},
               {"NYX14", 0, 0, 1, 0, 0, 0},  {"NYX14E", 0, 0, 1, 1, 1, 0}, {"NYX14EX", 0, 0, 1, 1, 1, 0},
               {"NYX18", 0, 0, 0, 0, 1, 0},  {"NYX18X", 0, 0, 0, 0, 1, 0}, {"nyx18v", 0, 0, 0, 0, 1, 1},
               {"NYX18XV", 0, 0, 0, 0, 1, 1}};
  for (const Case &c : cases) {
    ChipInfo *ci = read(deviceText(c.arch), "X");
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(chip_isBaseline(ci), c.baseline) << c.arch;
    EXPECT_EQ(chip_isEBaseline(ci), c.ebaseline) << c.arch;
    EXPECT_EQ(chip_isMidrange(ci), c.midrange) << c.arch;
    EXPECT_EQ(chip_isEMidrange(ci), c.emidrange) << c.arch;
    EXPECT_EQ(chip_isNyx18OrEMidrange(ci), c.n18OrEmid) << c.arch;
    EXPECT_EQ(chip_supportsIVT(ci), c.ivt) << c.arch;
  }
  EXPECT_STREQ(chipinfo_archName(768), "NYX18XV");
  EXPECT_STREQ(chipinfo_archName(0xFFFFFFFFu), "ANY");
  // The value 3 matches no architecture, and the answer is null rather than a partial name.
  EXPECT_EQ(chipinfo_archName(3), nullptr);

  std::string j = std::string("ARCH=NYX18\n") + kNyx18 + "RAMSIZE=1000\n";
  // The J is looked for in the section's own name and in upper case only. The spelling of the
  // wanted name plays no part, as the two opposite pairs show.
  EXPECT_TRUE(chip_nameHasJ(read(j + "[NYX18J00]\n", "nyx18j00")));
  EXPECT_FALSE(chip_nameHasJ(read(j + "[nyx18j00]\n", "NYX18J00")));
  ChipInfo *any = read(ANY_HEAD "[A]\nCOMMON=70-7F\nRAMSIZE=100\n", "A");
  ASSERT_NE(any, nullptr);
  // With architecture ANY the COMMON and RAMSIZE keys of the section are not turned into record
  // fields, so both stay empty.
  EXPECT_FALSE(chip_hasCommon(any));
  EXPECT_EQ(any->c_chip.ramsize, 0u);
}

TEST_F(ChipTest, HooksSeeEveryValueOnce) {
  // The hooks are plain functions without a user argument, so they reach the list only because it
  // is static. A static survives a repeated run in the same process, hence the clear.
  static std::vector<std::string> calls;
  calls.clear();
  chipinfo_numberHook = [](ChipInfo *, uint32_t index, uint64_t value) {
    calls.push_back("n" + std::to_string(index) + "=" + std::to_string(value));
  };
  chipinfo_rangeHook = [](ChipInfo *, uint32_t index, uint32_t lo, uint32_t hi) {
    calls.push_back("r" + std::to_string(index) + "=" + std::to_string(lo) + "-" + std::to_string(hi));
  };
  ChipInfo *ci = read(std::string("ARCH=NYX18\nPYLON1RAM=10-1F,30-3F\n") + kNyx18 +
                          "[D]\nRAMSIZE=1000\nPYLON3ROM=100-1FF\nPYLON2RAM=EF0-EFF\n",
                      "D");
  ASSERT_NE(ci, nullptr);
  auto count = [](const std::string &s) { return std::count(calls.begin(), calls.end(), s); };
  // One key line with two ranges makes two calls. Comparing with exactly 1 also catches a value
  // that is decoded twice. The logged numbers are decimal: 10-1F appears as 16-31.
  EXPECT_EQ(count("r2=16-31"), 1);
  EXPECT_EQ(count("r2=48-63"), 1);
  EXPECT_EQ(count("r7=256-511"), 1);
  EXPECT_EQ(count("r4=3824-3839"), 1);
  EXPECT_EQ(count("n0=4096"), 1);
  // Number 14 is the PCBITS value F.
  EXPECT_EQ(count("n14=15"), 1);
  // Global ranges are decoded before the section's.
  auto at = [](const std::string &s) { return std::find(calls.begin(), calls.end(), s) - calls.begin(); };
  // A text that was never logged gives the list's size, so a missing first call makes this
  // comparison fail too.
  EXPECT_LT(at("r2=16-31"), at("r7=256-511"));
  // Only the PYLON2RAM range is stored here; the PYLON1RAM ranges reach the hook but not this
  // list.
  EXPECT_EQ(rangesOf(ci->c_chip.debugger_ram), "EF0-EFF");
}

TEST_F(ChipTest, KeyChecksThatPass) {
  ChipInfo *ci = read(std::string("ARCH=NYX14\n[M]\nRAMBANK=20-7F\nRAMBANK=A0-FF\nLINEARBASE\n") + kNyx14, "M");
  ASSERT_NE(ci, nullptr);
  // The test has no expectations, because a failed check is fatal: returning from each call is the
  // success. The two numbers are the least and greatest count of values, and a null pointer ends
  // the key list.
  chip_checkKeys(ci, 1, CHIP_ANY_COUNT, "RAMBANK", (const char *)nullptr);
  chip_checkKeys(ci, 0, 1, "EEPROM", "FLASHDATA", (const char *)nullptr);
  // NOSUCH does not occur in the file, yet the call passes beside the two values of RAMBANK.
  chip_checkKeys(ci, 1, 2, "RAMBANK", "NOSUCH", (const char *)nullptr);
  // LINEARBASE is present without a value, which counts as zero values.
  chip_checkKeys(ci, 0, 0, "LINEARBASE", (const char *)nullptr);
  chip_checkKeys(ci, 1, 1, "romsize", (const char *)nullptr);
}

TEST_F(ChipTest, ParseRangeSpec) {
  struct Case {
    // A plus sign or no sign adds a range, and a minus sign removes one. Ranges are reported as
    // they are parsed, so "10-20,30" fails after 10-20 was already added, and a caller must check
    // the result before using what it collected. FFFFFFFF is the largest bound, and one more fails
    // instead of wrapping round.
    const char *text;
    int ok;
    const char *calls;
  } cases[] = {
      {"+100-1FF,-180-18F", 1, "+100-1FF -180-18F"},
      {"0x10-0X20", 1, "+10-20"},
      {"100-1FFx", 0, ""},
      {"10-20,30", 0, "+10-20"},
      {"20-10", 0, ""},
      {"", 0, ""},
      {"10-20,", 0, "+10-20"},
      {"1 0-20", 0, ""},
      {"-0-FFFFFFFF", 1, "-0-FFFFFFFF"},
      {"0-100000000", 0, ""},
  };
  for (const Case &c : cases) {
    std::string got;
    auto add = [](void *ctx, uint32_t lo, uint32_t hi) {
      char b[40];
      snprintf(b, sizeof b, " +%X-%X", lo, hi);
      *(std::string *)ctx += b;
    };
    auto rem = [](void *ctx, uint32_t lo, uint32_t hi) {
      char b[40];
      snprintf(b, sizeof b, " -%X-%X", lo, hi);
      *(std::string *)ctx += b;
    };
    EXPECT_EQ(parse_range_spec(c.text, &got, add, rem), c.ok) << c.text;
    // Each callback puts a blank in front, which is cut off here. The empty case is kept apart
    // because substr(1) on an empty string throws.
    EXPECT_EQ(got.empty() ? got : got.substr(1), c.calls) << c.text;
  }
}

TEST_F(ChipTest, RegisterTableJoinsAliasesAndFields) {
  // CNT covers F20 and F21, so CNTL and CNTH become its parts. CL repeats the address and width of
  // CNTL and becomes an alias. AFTER lies at F32, just past the two bytes of WIDE, so it has no
  // parent.
  ChipInfo *ci = read(ANY_HEAD "[R]\nSFR=CNT,F20,16\nSFR=CNTL,F20,8\nSFR=CL,F20,8\nSFR=CNTH,F21,8\nSFR=CTRL,F22,8\n"
                      "SFR=WIDE,F30,16,extra\nSFR=W0,F30,8\nSFR=W1,F31,8\nSFR=AFTER,F32,8\n"
                      "SFRFLD=ON,F22,0,1\nSFRFLD=EN,F22,4,3\nSFRFLD=ON,F22,0,1\nSFRFLD=LSB,F20,0,1\n"
                      "SFRFLD=ON,,F32,,0,,1\nSFRFLD=TOP,F22,7,1\n",
                      "R");
  ASSERT_NE(ci, nullptr);
  ChipSfr *cnt = chip_findSfr(ci, "cnt"), *cntl = chip_findSfr(ci, "CNTL"), *cnth = chip_findSfr(ci, "CNTH");
  ChipSfr *ctrl = chip_findSfr(ci, "CTRL");
  ASSERT_TRUE(cnt && cntl && cnth && ctrl);
  EXPECT_TRUE(sfr_isJoined(cnt));
  EXPECT_EQ(vec_size(cnt->sfr_kids), 2u);
  EXPECT_EQ(vec_elementAt(cnt->sfr_kids, 0), cntl);
  EXPECT_EQ(vec_elementAt(cnt->sfr_kids, 1), cnth);
  EXPECT_TRUE(sfr_isJoinedChild(cnth));
  EXPECT_EQ(cnth->sfr_parent, cnt);
  EXPECT_FALSE(sfr_isJoined(ctrl));
  EXPECT_FALSE(sfr_isJoinedChild(ctrl));
  // An alias is another name of the previous register.
  EXPECT_EQ(chip_findSfr(ci, "cl"), cntl);
  ASSERT_EQ(vec_size(cntl->sfr_aliases), 1u);
  EXPECT_STREQ((const char *)vec_elementAt(cntl->sfr_aliases, 0), "CL");
  EXPECT_EQ(chip_findSfr(ci, "W1")->sfr_parent, chip_findSfr(ci, "WIDE"));
  EXPECT_EQ(chip_findSfr(ci, "AFTER")->sfr_parent, nullptr);
  EXPECT_EQ(chip_findSfr(ci, "NOSUCH"), nullptr);
  EXPECT_TRUE(sfr_sameJoin(cntl, cntl));
  EXPECT_TRUE(sfr_sameJoin(ctrl, nullptr));
  // Two registers outside any join count as the same join, and so does a missing second register.
  EXPECT_TRUE(sfr_sameJoin(ctrl, chip_findSfr(ci, "AFTER")));
  EXPECT_FALSE(sfr_sameJoin(cnt, ctrl));

  ChipSfrField *on = sfr_findField(ctrl, "ON"), *en = sfr_findField(ctrl, "EN");
  ASSERT_TRUE(on && en);
  EXPECT_EQ(on->fld_mask, 1u);
  // Start bit 4 and width 3 give 7 shifted left by 4, which is 70 hex.
  EXPECT_EQ(en->fld_mask, 0x70u);
  EXPECT_EQ(on->fld_owner, ctrl);
  // Field names must match in case, unlike register names, where "cnt" finds CNT.
  EXPECT_EQ(sfr_findField(ctrl, "on"), nullptr);
  EXPECT_EQ(sfr_findField(cnth, "ON"), nullptr);
  // A field at a wide register's address belongs to its first part.
  EXPECT_EQ(chip_findField(ci, "LSB")->fld_owner, cntl);
  // The same value twice is kept once; the same name on other registers adds to the list.
  Vector *ons = chip_findFields(ci, "ON");
  // Three lines name ON, but two are identical and count once. The doubled commas of the third are
  // skipped, so it reads as address F32, bit 0, width 1.
  ASSERT_EQ(vec_size(ons), 2u);
  EXPECT_EQ(chip_findField(ci, "ON"), on);
  EXPECT_EQ(((ChipSfrField *)vec_elementAt(ons, 1))->fld_owner, chip_findSfr(ci, "AFTER"));
  EXPECT_EQ(((ChipSfrField *)vec_elementAt(chip_findFields(ci, "TOP"), 0))->fld_mask, 0x80u);
  EXPECT_EQ(chip_findFields(ci, "on"), nullptr);
}

TEST_F(ChipTest, FileSearchInTheDataDirectory) {
  useDataDir();
  write("dat/ini/nyx18aa.ini", ANY_HEAD "[NYX18AA]\nPROCID=ini\n");
  write("dat/nyx18aa.ini", ANY_HEAD "[NYX18AA]\nPROCID=dat\n");
  write("dat/nyx18bb.ini", ANY_HEAD "[NYX18BB]\nPROCID=dat\n");
  // This family file also holds NYX18AA. The PROCID text tells which file was read, so a wrong
  // search order shows up as a wrong value.
  write("dat/nyxc-18.ini", ANY_HEAD "[NYX18CC]\nPROCID=family18\n[NYX18AA]\nPROCID=family18\n");
  write("dat/nyxc.ini", ANY_HEAD "[NYX16CC]\nPROCID=family\n");
  std::string dat = dir + "/dat/";
  struct Case {
    // The order is ini/ below the data directory, the data directory itself, then the family file.
    // NYX16CC has no family file of its own number and "cc" names no family, so both end at
    // nyxc.ini. A name with a slash or a dot yields no path.
    const char *name, *file;
  } cases[] = {{"NYX18AA", "ini/nyx18aa.ini"}, {"nyx18bb", "nyx18bb.ini"}, {"18cc", "nyxc-18.ini"},
               {"Nyx18cc", "nyxc-18.ini"},     {"NYX16CC", "nyxc.ini"},    {"cc", "nyxc.ini"},
               {"../nyxc", nullptr},            {"a/b", nullptr},           {"x.y", nullptr}};
  for (const Case &c : cases) {
    const char *p = chip_iniPath(c.name);
    if (c.file == nullptr)
      EXPECT_EQ(p, nullptr) << c.name;
    else
      EXPECT_EQ(p ? std::string(p) : "(null)", dat + c.file) << c.name;
  }
  struct Load {
    // A path that does not exist falls back to the search. NYX18ZZ reaches a family file that has
    // no such section, so the result is null, and EXPECT_STREQ accepts null against null.
    const char *path, *name, *procid;
  } loads[] = {{nullptr, "nyx18aa", "ini"},          {nullptr, "18cc", "family18"},
               {"/no/such/file.ini", "NYX16CC", "family"}, {nullptr, "nyx18zz", nullptr},
               {nullptr, "../dat/nyx18bb", nullptr}};
  for (const Load &l : loads) {
    ChipInfo *ci = keep(chipinfo_load(l.path, l.name));
    EXPECT_STREQ(ci ? chip_keyValue(ci, "PROCID") : nullptr, l.procid) << l.name;
  }
  // A directory: the device's own file there, else the search.
  write("own/nyx18cc.ini", ANY_HEAD "[NYX18CC]\nPROCID=own\n");
  std::string own = dir + "/own";
  EXPECT_STREQ(chip_keyValue(keep(chipinfo_load(own.c_str(), "NYX18CC")), "PROCID"), "own");
  // The directory has no file for NYX18BB, so the installed one answers.
  EXPECT_STREQ(chip_keyValue(keep(chipinfo_load(own.c_str(), "NYX18BB")), "PROCID"), "dat");
  // A file path is read directly.
  EXPECT_STREQ(chip_keyValue(keep(chipinfo_load((dat + "nyxc-18.ini").c_str(), "nyx18aa")), "PROCID"), "family18");
  // A file given by path is the only one searched, so a section missing from it is not looked for
  // in the data directory.
  EXPECT_EQ(chip_find((dat + "nyxc.ini").c_str(), "NYX18AA"), nullptr);
}

TEST_F(ChipTest, AliasDeviceLendsItsRegisterTable) {
  useDataDir();
  write("dat/nyxc-18.ini", ANY_HEAD "[NYX18BASE]\nSFR=BASEREG,F80,8\nSFRFLD=B0,F80,0,1\n"
                           "[NYX18LBASE]\nALIAS=NYX18BASE\nSFR=OWNREG,F81,8\nSFRFLD=O0,F81,0,1\n"
                           "[NYX18LLBASE]\nALIAS=NYX18LBASE\n");
  ChipInfo *ci = keep(chipinfo_load(nullptr, "NYX18LBASE"));
  ASSERT_NE(ci, nullptr);
  EXPECT_NE(chip_findSfr(ci, "BASEREG"), nullptr);
  // The alias's table replaces the device's own registers and is not merged with them.
  EXPECT_EQ(chip_findSfr(ci, "OWNREG"), nullptr);
  EXPECT_NE(chip_findField(ci, "B0"), nullptr);
  // An alias of an alias is followed.
  ChipInfo *twice = keep(chipinfo_load(nullptr, "NYX18LLBASE"));
  ASSERT_NE(twice, nullptr);
  EXPECT_NE(chip_findSfr(twice, "BASEREG"), nullptr);

  // No alias file in the data directory: the alias's file beside the device's own.
  write("other/dev.ini", ANY_HEAD "[DEV]\nALIAS=Mate\nSFR=DEVREG,10,8\nSFRFLD=D,10,0,1\n");
  write("other/mate.ini", ANY_HEAD "[MATE]\nSFR=MATEREG,20,8\nSFRFLD=M,20,0,1\n");
  ChipInfo *dev = keep(chipinfo_readChip((dir + "/other/dev.ini").c_str(), "DEV"));
  ASSERT_NE(dev, nullptr);
  // The alias is spelled Mate, and the file name is formed from it in lower case.
  EXPECT_STREQ(chip_alias_INI_path(dev), (dir + "/other/mate.ini").c_str());
  EXPECT_NE(chip_findSfr(dev, "matereg"), nullptr);
  // An alias without a file: the device's own registers.
  ChipInfo *lone = read(ANY_HEAD "[LONE]\nALIAS=NOWHERE\nSFR=LONEREG,10,8\nSFRFLD=L,10,0,1\n", "LONE");
  ASSERT_NE(lone, nullptr);
  EXPECT_EQ(chip_alias_INI_path(lone), nullptr);
  EXPECT_NE(chip_findSfr(lone, "LONEREG"), nullptr);

  // A device file named by path that holds the alias itself: its own file
  // first, though the installed family file exists and lacks the alias.
  write("other/pair.ini", ANY_HEAD "[NYX18PA]\nSFR=PAREG,30,8\nSFRFLD=P,30,0,1\n[NYX18PB]\nALIAS=NYX18PA\n");
  ChipInfo *pb = keep(chipinfo_readChip((dir + "/other/pair.ini").c_str(), "NYX18PB"));
  ASSERT_NE(pb, nullptr);
  EXPECT_STREQ(chip_alias_INI_path(pb), (dir + "/other/pair.ini").c_str());
  EXPECT_NE(chip_findSfr(pb, "PAREG"), nullptr);
  // An installed device whose alias is in the same installed file still finds it there.
  EXPECT_STREQ(chip_alias_INI_path(ci), chip_iniPath("NYX18BASE"));
}

}  // namespace
