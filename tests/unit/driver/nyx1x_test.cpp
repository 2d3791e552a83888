// nyxc's NYX12/NYX14 module: the option defaults and the memory model of
// the installed devices, read through the driver's own option table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "chipinfo.h"
#include "driver.h"
#include "drivertest.h"
#include "lists.h"
#include "nyx1x_memory.h"
#include "target.h"
#include "testutil.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

namespace {

// Reads the words in a forked child and runs body there: the child's
// messages, then body's text after "@@".
std::string inDriver(const std::vector<std::string> &args, const std::function<std::string()> &body) {
  testutil::ChildRun r = testutil::runInChild([&] {
    int err = dup(2);
    dup2(err, 1);  /* the driver's messages follow standard output */
    std::vector<std::string> words{"-Q"};
    words.insert(words.end(), args.begin(), args.end());
    drivertest::readOptions(words);
    std::string s = body();
    fflush(nullptr);
    dprintf(err, "@@%s", s.c_str());
    exit(0);
  });
  return r.err;
}

// Every class option of every space (or those of the named classes), each
// followed by a blank.
std::string classOptions(const std::vector<std::string> &only = {}) {
  Vector *v = vec_new();
  for (MemorySpace *s = co.spaces; s; s = s->next) add_class_options(s, v);
  std::string r;
  for (uint32_t i = 0; i < vec_size(v); i++) {
    std::string o = ((UtilArg *)vec_elementAt(v, i))->text;
    int shown = only.empty();
    for (const std::string &n : only) shown |= o.rfind("-A" + n + "=", 0) == 0;
    if (shown) r += o + " ";
  }
  vec_destroy(v);
  return r;
}

std::string hex(uint64_t v) { return testutil::strprintf("%llX", (unsigned long long)v); }

TEST(Nyx1xDefaults, SetByTheStandardAndReplacedByTheUser) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--chip=NYX14ZQ01"}, "runtime FFFFFFFFFF09FA1F summary 2 stack 1 float 1 double 1 std 1 output 4000 debugger 1 "
                            "pragmaconfig 2 elf 1 config 0"},
      {{"--chip=NYX14ZQ01", "--std=c99"}, "runtime FFFFFFFFFF09FA1F summary 2 stack 1 float 2 double 2 std 2 output 4000 "
                                          "debugger 1 pragmaconfig 2 elf 1 config 0"},
      {{"--chip=NYX14ZQ01", "--runtime=+config"}, "runtime FFFFFFFFFF09FA9F summary 2 stack 1 float 1 double 1 std 1 "
                                                  "output 4000 debugger 1 pragmaconfig 2 elf 1 config 80"},
      {{"--chip=NYX14ZQ01", "--runtime=stack_check"}, "runtime 40 summary 2 stack 1 float 1 double 1 std 1 output 4000 "
                                                      "debugger 1 pragmaconfig 2 elf 1 config 0"},
  };
  for (const Case &c : cases) {
    std::string got = inDriver(c.args, [] {
      return "runtime " + hex(co.runtime) + " summary " + hex(co.summary) + " stack " + hex(co.stack) + " float " +
             hex(co.floatSize) + " double " + hex(co.doubleSize) + " std " + hex(co.std) + " output " + hex(co.output) +
             " debugger " + hex(co.debugger) + " pragmaconfig " + hex(co.pragmaconfig) + " elf " + hex(co.elfflags & 1) +
             " config " + hex(co.runtime & 0x80);
    });
    EXPECT_EQ(got, "@@" + c.want) << c.args.back();
  }
}

// The class options and the flags the range options set.
std::string model(const std::vector<std::string> &only) {
  return classOptions(only) + testutil::strprintf("reserved %d offset %d start %llX", nyx1xmem_memoryReserved(),
                                              nyx1xmem_codeOffsetSet(), (unsigned long long)nyx1xmem_codeStart());
}

TEST(Nyx1xMemory, ClassOptionsOfTheDevicesAndTheRangeOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> only;  /* the classes shown; empty: all */
    std::string want;               /* the messages, "@@", the class options and flags */
  } cases[] = {
      {{"--chip=NYX14ZQ01"},
       {},
       "@@-ACODE=00h-07FFhx4 -ASTRCODE=00h-01FFFh -ASTRING=00h-0FFhx32 -ACONST=00h-0FFhx32 -AENTRY=00h-0FFhx32 -ACOMMON=070h-07Fh -ABANK0=020h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 0 offset 0 start 0"},
      {{"--chip=NYX12ZQ01"},
       {},
       "@@-ACODE=00h-01FFh -ASTRCODE=00h-01FFh -ASTRING=00h-0FFhx2 -AENTRY=00h-0FFh-01FFh -ABANK0=07h-01Fh -ARAM=07h-01Fh -AABS1=07h-01Fh reserved 0 offset 0 start 0"},
      {{"--chip=NYX12ZQ02"},
       {},
       "@@-ACODE=00h-01FFhx2 -ASTRCODE=00h-03FFh -ASTRING=00h-0FFhx4 -AENTRY=00h-0FFh-01FFh,0200h-02FFh-03FFh -ACOMMON=0Ch-0Fh -ABANK0=010h-01Fh -ABANK1=030h-03Fh -ARAM=010h-01Fh,030h-03Fh -AABS1=010h-01Fh,030h-03Fh reserved 0 offset 0 start 0"},
      {{"--chip=NYX12ZQ03"},
       {},
       "@@-ACODE=00h-01FFhx4 -ASTRCODE=00h-07FFh -ASTRING=00h-0FFhx8 -AENTRY=00h-0FFh-01FFh,0200h-02FFh-03FFh,"
       "0400h-04FFh-05FFh,0600h-06FFh-07FFh -ACOMMON=0Ch-0Fh -ABANK0=010h-01Fh -ABANK1=030h-03Fh -ABANK2=050h-05Fh "
       "-ABANK3=070h-07Fh -ARAM=010h-01Fh,030h-03Fh,050h-05Fh,070h-07Fh -AABS1=010h-01Fh,030h-03Fh,050h-05Fh,070h-07Fh "
       "reserved 0 offset 0 start 0"},
      {{"--chip=NYX16ZQ02"},
       {"BANK0", "BANK63", "BIGRAM", "COMMON", "EEDATA", "CODE"},
       "@@-ACODE=00h-07FFhx16 -ACOMMON=070h-07Fh -ABANK0=020h-06Fh -ABANK63=01FA0h-01FEFh -ABIGRAM=02000h-033FFh "
       "-AEEDATA=00h-0FFh/0F000h reserved 0 offset 0 start 0"},
      {{"--chip=NYX16ZQ01"},
       {"BANK0", "BANK1", "BIGRAM", "COMMON", "EEDATA"},
       "@@-ACOMMON=070h-07Fh -ABANK0=020h-06Fh -ABANK1=0A0h-0EFh -ABIGRAM=02000h-029FFh reserved 0 offset 0 start 0"},
      {{"--chip=NYX14ZQ01", "--ram=-20-2F"},
       {},
       "@@-ACODE=00h-07FFhx4 -ASTRCODE=00h-01FFFh -ASTRING=00h-0FFhx32 -ACONST=00h-0FFhx32 -AENTRY=00h-0FFhx32 -ACOMMON=070h-07Fh -ABANK0=030h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=030h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 1 offset 0 start 0"},
      {{"--chip=NYX16ZQ01", "--ram=-20-2F"},
       {"BANK0", "BANK1", "BIGRAM", "COMMON", "EEDATA"},
       "@@-ACOMMON=070h-07Fh -ABANK0=030h-06Fh -ABANK1=0A0h-0EFh -ABIGRAM=02010h-029FFh reserved 1 offset 0 start 0"},
      {{"--chip=NYX14ZQ01", "--ram=20-3F,+A0-BF"},
       {},
       "@@-ACODE=00h-07FFhx4 -ASTRCODE=00h-01FFFh -ASTRING=00h-0FFhx32 -ACONST=00h-0FFhx32 -AENTRY=00h-0FFhx32 -ABANK0=020h-03Fh -ABANK1=0A0h-0BFh -ARAM=020h-03Fh,0A0h-0BFh -AABS1=020h-03Fh,0A0h-0BFh -AEEDATA=00h-0FFh/02100h reserved 0 offset 0 start 0"},
      {{"--chip=NYX16ZQ01", "--ram=20-3F,+A0-BF"},
       {"BANK0", "BANK1", "BIGRAM", "COMMON", "EEDATA"},
       "@@-ABANK0=020h-03Fh -ABANK1=0A0h-0BFh -ABIGRAM=02000h-0201Fh,02050h-0206Fh reserved 0 offset 0 start 0"},
      {{"--chip=NYX12ZQ02", "--ram=10-1F,+30-3F"},
       {},
       "@@-ACODE=00h-01FFhx2 -ASTRCODE=00h-03FFh -ASTRING=00h-0FFhx4 -AENTRY=00h-0FFh-01FFh,0200h-02FFh-03FFh -ABANK0=010h-01Fh -ABANK1=030h-03Fh -ARAM=010h-01Fh,030h-03Fh -AABS1=010h-01Fh,030h-03Fh reserved 0 offset 0 start 0"},
      {{"--chip=NYX14ZQ01", "--rom=+0-FFF"},
       {},
       "(1394) attempting to create memory range (0 - fff) larger than page size 800 (warning)\n@@-ACODE=00h-07FFhx4 -ASTRCODE=00h-01FFFh -ASTRING=00h-0FFhx32 -ACONST=00h-0FFhx32 -AENTRY=00h-0FFhx32 -ACOMMON=070h-07Fh -ABANK0=020h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 0 offset 0 start 0"},
      {{"--chip=NYX14ZQ01", "--rom=0-7FF,+1000-17FF"},
       {},
       "@@-ACODE=00h-07FFh,01000h-017FFh -ASTRCODE=00h-07FFh,01000h-017FFh -ASTRING=00h-0FFhx8,01000h-010FFhx8 -ACONST=00h-0FFhx8,01000h-010FFhx8 -AENTRY=00h-0FFhx8,01000h-010FFhx8 -ACOMMON=070h-07Fh -ABANK0=020h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 0 offset 0 start 0"},
      {{"--chip=NYX12ZQ01", "--rom=0-FF,+100-1FF"},
       {},
       "@@-ACODE=00h-0FFhx2 -ASTRCODE=00h-01FFh -ASTRING=00h-0FFhx2 -AENTRY=00h-0FFh-0FFh,0100h-01FFh-01FFh -ABANK0=07h-01Fh -ARAM=07h-01Fh -AABS1=07h-01Fh reserved 0 offset 0 start 0"},
      {{"--chip=NYX14ZQ01", "--rom=-0-FF"},
       {},
       "@@-ACODE=0100h-07FFh,0800h-0FFFhx3 -ASTRCODE=0100h-01FFFh -ASTRING=0100h-01FFhx31 -ACONST=0100h-01FFhx31 -AENTRY=0100h-01FFhx31 -ACOMMON=070h-07Fh -ABANK0=020h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 1 offset 0 start 0"},
      {{"--chip=NYX12ZQ01", "--rom=-0-FF"},
       {},
       "@@-ACODE=0100h-01FFh -ASTRCODE=0100h-01FFh -ASTRING=0100h-01FFh -AENTRY=0100h-01FFh-01FFh -ABANK0=07h-01Fh -ARAM=07h-01Fh -AABS1=07h-01Fh reserved 1 offset 0 start 0"},
      {{"--chip=NYX14ZQ01", "--codeoffset=0"},
       {},
       "(1472) --CODEOFFSET option ignored: duplicate or conflicting option (warning)\n@@-ACODE=00h-07FFhx4 -ASTRCODE=00h-01FFFh -ASTRING=00h-0FFhx32 -ACONST=00h-0FFhx32 -AENTRY=00h-0FFhx32 -ACOMMON=070h-07Fh -ABANK0=020h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 0 offset 1 start 0"},
      {{"--chip=NYX14ZQ01", "--codeoffset=100"},
       {},
       "@@-ACODE=0100h-07FFh,0800h-0FFFhx3 -ASTRCODE=0100h-01FFFh -ASTRING=0100h-01FFhx31 -ACONST=0100h-01FFhx31 -AENTRY=0100h-01FFhx31 -ACOMMON=070h-07Fh -ABANK0=020h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 0 offset 1 start 100"},
      {{"--chip=NYX14ZQ01", "--codeoffset=100", "--codeoffset=80"},
       {},
       "(1472) --CODEOFFSET option ignored: duplicate or conflicting option (warning)\n@@-ACODE=0100h-07FFh,0800h-0FFFhx3 -ASTRCODE=0100h-01FFFh -ASTRING=0100h-01FFhx31 -ACONST=0100h-01FFhx31 -AENTRY=0100h-01FFhx31 -ACOMMON=070h-07Fh -ABANK0=020h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 0 offset 1 start 100"},
      {{"--chip=NYX14ZQ01", "--serial=1234@3FE"},
       {},
       "@@-ACODE=00h-03FDh,03FFh-07FFh,0800h-0FFFhx3 -ASTRCODE=00h-03FDh,03FFh-01FFFh -ASTRING=00h-0FFhx3,0300h-03FDh,03FFh-03FFh,0400h-04FFhx28 -ACONST=00h-0FFhx3,0300h-03FDh,03FFh-03FFh,0400h-04FFhx28 -AENTRY=00h-0FFhx3,0300h-03FDh,03FFh-03FFh,0400h-04FFhx28 -ACOMMON=070h-07Fh -ABANK0=020h-07Fh -ABANK1=0A0h-0FFh -ABANK2=0120h-017Fh -ABANK3=01A0h-01FFh -ARAM=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AABS1=020h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh -AEEDATA=00h-0FFh/02100h reserved 0 offset 0 start 0"},
  };
  for (const Case &c : cases) EXPECT_EQ(inDriver(c.args, [&] { return model(c.only); }), c.want) << c.args.back();
}

// A device of its own description directory (--dfp): four banks of 80h,
// a RAMBANK range above the last one, and the debugger ranges in an order
// that is neither sorted nor joined.
class Nyx1xFixture : public testutil::ScratchTest {
 protected:
  std::string dfp;
  void SetUp() override {
    ScratchTest::SetUp();
    dfp = dir + "/dfp";
    ASSERT_EQ(system(("mkdir -p " + dfp + "/nyx/dat").c_str()), 0);
    ASSERT_TRUE(testutil::writeFile(dfp + "/nyx/dat/nyxc.ini",
                                    "ARCH=NYX14\n[NYX14FIX]\nMAKE=CORVANE\nPROCID=14F1\nROMSIZE=800\nPCBITS=B\nPAGESIZE=800\nBANKS=4\nSTACKDEPTH=8\n"
                                    "BANKSELBITS=2\nBANKSIZE=80\nRAMBANK=20-7F,200-27F\nCOMMON=70-7F\nCONFIG=2007-2007\n"
                                    "PYLON2RAM=70-70,60-65\nPYLON2ROM=700-7FF\nPYLON3RAM=61-62,63-64\nPYLON1RAM=10-10\n"));
  }
};

TEST_F(Nyx1xFixture, RangeAboveTheLastBankJoinsNoBank) {
  std::string got = inDriver({"--dfp=" + dfp, "--chip=NYX14FIX"}, [] { return classOptions({"BANK0", "BANK1", "BANK2", "BANK3", "RAM", "ABS1"}); });
  EXPECT_EQ(got, "(1055) RAM range out of bounds (27F)\n@@-ABANK0=020h-07Fh -ARAM=020h-07Fh,0200h-027Fh -AABS1=020h-07Fh,0200h-027Fh ");
}

TEST_F(Nyx1xFixture, DebuggerRangesInFileOrder) {
  std::string got = inDriver({"--dfp=" + dfp, "--chip=NYX14FIX"}, [] {
    std::string r;
    for (uint32_t l = 0; l < DEBUG_LISTS; l++) {
      for (const DiscreteRange *d = nyx1xmem_debugRanges(l); d; d = d->next) r += testutil::strprintf("%X-%X ", d->lo, d->hi);
      r += "| ";
    }
    return r;
  });
  EXPECT_EQ(got.substr(got.find("@@")), "@@70-70 60-65 | 700-7FF | 61-62 63-64 | | ");
}

TEST(Nyx1xHooks, AbsolutePsectsStackAndTrimming) {
  struct Case {
    const char *name;
    std::function<std::string()> body;
    std::string want;
  } cases[] = {
      {"absolute in a data class", [] {
         int r = target_reserve_absolute("BANK0", 0x30, 4);
         return std::to_string(r) + " " + classOptions({"COMMON", "BANK0", "RAM", "ABS1"});
       }, "1 -ACOMMON=070h-07Fh -ABANK0=020h-02Fh,034h-07Fh -ARAM=020h-02Fh,034h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh "
          "-AABS1=020h-02Fh,034h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh "},
      {"absolute of size 0", [] { return std::to_string(target_reserve_absolute("BANK0", 0x30, 0)) + " " + classOptions({"BANK0"}); },
       "1 -ABANK0=020h-07Fh "},
      {"absolute in a program class or none", [] {
         return std::to_string(target_reserve_absolute("CODE", 0, 4)) + std::to_string(target_reserve_absolute("NOSUCH", 0, 4)) +
                " " + classOptions({"CODE"});
       }, "00 -ACODE=00h-07FFhx4 "},
      {"unused bank ranges make the stack", [] {
         add_unused_bank_to_stack("BANK1", 0xA0, 0xBF, 0);
         add_unused_bank_to_stack("RAM", 0x20, 0x2F, 0);
         add_unused_bank_to_stack("BANK0", 0x70, 0x7F, 0);  /* common memory: no stack */
         return classOptions({"STACK"});
       }, "-ASTACK=0A0h-0BFh "},
      {"trimmed", [] {
         add_unused_bank_to_stack("BANK1", 0xA0, 0xBF, 0);
         target_trim_classes();
         MemorySpace *stack = find_memory_space(co.spaces, "stack");
         return classOptions({"BIGRAM", "STACK"}) + std::to_string(stack ? stack->flags[0] : 9);
       }, "-ASTACK=0A0h-0BFh 1"},
  };
  for (const Case &c : cases) {
    std::string got = inDriver({"--chip=NYX14ZQ01"}, c.body);
    EXPECT_EQ(got, "@@" + c.want) << c.name;
  }
  // On an enhanced mid-range core the stack takes linear addresses and BIGRAM leaves the link.
  std::string got = inDriver({"--chip=NYX16ZQ01", "--stack=software"}, [] {
    add_unused_bank_to_stack("BANK1", 0xA0, 0xBF, 0);
    target_trim_classes();
    MemorySpace *stack = find_memory_space(co.spaces, "stack");
    return classOptions({"BIGRAM", "STACK"}) + std::to_string(stack->flags[0]);
  });
  EXPECT_EQ(got, "@@-ASTACK=02050h-0206Fh 0");
}

// A device of no NYX12/NYX14 family reaching the hooks: the internal check
// (its warning form) and nothing built or changed.
TEST(Nyx1xHooks, UnknownArchitectureGetsTheCheckAndNothing) {
  std::string got = inDriver({"--chip=NYX14ZQ01", "--std=c99"}, [] {
    for (MemorySpace *s = co.spaces; s; s = s->next) space_free_classes(s);
    co.chip = chip_find(ORVIK_STAGE "/nyx/dat/nyxc-18.ini", "NYX18ZQ01");
    if (co.chip == nullptr) return std::string("no device");
    zeldebug_assertMode = ZDB_ASSERT_WARNING;
    target_build_memory_model(nullptr);
    target_check_c99_library();
    OptionRecord ram = {};
    ram.o_id = 67;
    target_add_range_option(&ram, 0x20, 0x2F);
    return classOptions() + testutil::strprintf("c90lib %d", (int)!!(co.runtime & RT_C90LIB));
  });
  size_t checks = 0;
  for (size_t at = 0; (at = got.find("(1501) assertion failure: !\"unknown architecture code\"", at)) != std::string::npos; at++) checks++;
  EXPECT_EQ(checks, 3u) << got;
  EXPECT_EQ(got.substr(got.find("@@")), "@@c90lib 0");
}

}  // namespace
