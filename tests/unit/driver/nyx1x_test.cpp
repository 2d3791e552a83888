// nyxc's NYX12/NYX14 module: the option defaults and the memory model of
// the installed devices, read through the driver's own option table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "chipinfo.h"
#include "codegen.h"
#include "config.h"
#include "driver.h"
#include "drivertest.h"
#include "lists.h"
#include "arglist.h"
#include "llist.h"
#include "link.h"
#include "llist.h"
#include "nyx1x_link.h"
#include "nyx1x_memory.h"
#include "sym_table.h"
#include "nyx1x_setup.h"
#include "nyx1x_startup.h"
#include "target.h"
#include "testutil.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"

namespace {

// Reads the words in a forked child and runs body there: the child's
// messages, then body's text after "@@".
std::string inDriver(const std::vector<std::string> &args, const std::function<std::string()> &body) {
  // The options, the device and the memory model live in globals such as co. Running in a child
  // process means that a call starts from the state of the test process and leaves nothing behind
  // for the next one, so the cases may come in any order.
  testutil::ChildRun r = testutil::runInChild([&] {
    // The real standard error is kept in err while descriptor 1 is pointed at it, so that messages
    // printed on either stream arrive in r.err, the text that is returned.
    int err = dup(2);
    dup2(err, 1);  /* the driver's messages follow standard output */
    std::vector<std::string> words{"-Q"};
    words.insert(words.end(), args.begin(), args.end());
    drivertest::readOptions(words);
    std::string s = body();
    // Messages may still sit in stdio's buffers, while dprintf writes straight to the descriptor.
    // Without this flush they would come out at exit, after the @@ mark, and be taken for part of
    // body's text.
    fflush(nullptr);
    dprintf(err, "@@%s", s.c_str());
    exit(0);
  });
  return r.err;
}

// Every class option of every space (or those of the named classes), each
// followed by a blank.
std::string classOptions(const std::vector<std::string> &only = {}) {
  // The options come in the order of the spaces and of their classes, not in the order of the
  // names in only. That is why an expected text can begin with CODE although the filter names
  // BANK0 first.
  Vector *v = vec_new();
  for (MemorySpace *s = co.spaces; s; s = s->next) add_class_options(s, v);
  std::string r;
  for (uint32_t i = 0; i < vec_size(v); i++) {
    std::string o = ((UtilArg *)vec_elementAt(v, i))->text;
    int shown = only.empty();
    // The equals sign is part of the match, so that BANK1 does not also let BANK10 through. A
    // named class without an option adds nothing to the text, which is how the tests see that a
    // class is empty or absent.
    for (const std::string &n : only) shown |= o.rfind("-A" + n + "=", 0) == 0;
    if (shown) r += o + " ";
  }
  vec_destroy(v);
  return r;
}

// Cuts at single blanks: a trailing blank adds no word, but two blanks in a row would give an
// empty one. The argument texts of the cases below and the output of joined both keep to one
// blank.
std::vector<std::string> words(const std::string &text) {
  std::vector<std::string> r;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    r.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return r;
}

std::string hex(uint64_t v) { return testutil::strprintf("%llX", (unsigned long long)v); }

// A plus sign adds to the defaults, a bare list replaces them: --runtime=+config turns the low
// byte 1F into 9F by adding 80, while --runtime=stack_check leaves 40 alone. C99 moves both float
// and double from 1 to 2.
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
    // target_configure is not called here, so these are the values as option reading leaves them,
    // before the set-up adjusts any of them to the device.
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
  // The offset flag is shown beside the start because --codeoffset=0 sets the flag and still
  // leaves the start at 0. The reserved flag goes up when a range is taken away, as in
  // --ram=-20-2F, and stays 0 when ranges replace or add memory.
  return classOptions(only) + testutil::strprintf("reserved %d offset %d start %llX", nyx1xmem_memoryReserved(),
                                              nyx1xmem_codeOffsetSet(), (unsigned long long)nyx1xmem_codeStart());
}

// In an option, x4 repeats a range end to end: 00h-07FFhx4 is four pages of 800h words up to
// 1FFFh. A page that lost some words can no longer share the repeat: with --rom=-0-FF the first
// page becomes 0100h-07FFh and the other three follow as 0800h-0FFFhx3, while the 100h blocks of
// STRING fall from 32 to 31.
TEST(Nyx1xMemory, ClassOptionsOfTheDevicesAndTheRangeOptions) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> only;  /* the classes shown; empty: all */
    // BIGRAM counts the banked bytes without gaps, 50h to a bank from 2000h on. With
    // --ram=20-3F,+A0-BF bank 0 gives 2000h-201Fh, and bank 1's A0h is byte 50h of the linear
    // memory, hence 2050h-206Fh.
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
  // The whole text is compared, messages included, so a case without a warning in its expected
  // text also proves that none was printed. Taking memory away with --ram=-20-2F moves BANK0 and
  // RAM up to 30h but leaves ABS1 at 20h, and a second --codeoffset is reported and does not
  // replace the first.
  for (const Case &c : cases) EXPECT_EQ(inDriver(c.args, [&] { return model(c.only); }), c.want) << c.args.back();
}

// A device of its own description directory (--dfp): four banks of 80h,
// a RAMBANK range above the last one, and the debugger ranges in an order
// that is neither sorted nor joined.
class Nyx1xFixture : public testutil::ScratchTest {
 protected:
  std::string dfp;
  void SetUp() override {
    // The base class comes first because dir, which the next line extends, belongs to it.
    ScratchTest::SetUp();
    dfp = dir + "/dfp";
    // The description must lie in nyx/dat below the directory given to --dfp. A failed step ends
    // the set-up here, rather than letting the tests fail later over a device that cannot be
    // found.
    ASSERT_EQ(system(("mkdir -p " + dfp + "/nyx/dat").c_str()), 0);
    ASSERT_TRUE(testutil::writeFile(dfp + "/nyx/dat/nyxc.ini",
                                    "ARCH=NYX14\n[NYX14FIX]\nMAKE=CORVANE\nPROCID=14F1\nROMSIZE=800\nPCBITS=B\nPAGESIZE=800\nBANKS=4\nSTACKDEPTH=8\n"
                                    "BANKSELBITS=2\nBANKSIZE=80\nRAMBANK=20-7F,200-27F\nCOMMON=70-7F\nCONFIG=2007-2007\n"
                                    "PYLON2RAM=70-70,60-65\nPYLON2ROM=700-7FF\nPYLON3RAM=61-62,63-64\nPYLON1RAM=10-10\n"));
  }
};

TEST_F(Nyx1xFixture, RangeAboveTheLastBankJoinsNoBank) {
  // Four banks of 80h end at 1FFh, so 200h-27Fh belongs to no bank. The range is reported by its
  // last address, 27F, and still reaches RAM and ABS1. BANK1 to BANK3 have no range of their own
  // and give no option.
  std::string got = inDriver({"--dfp=" + dfp, "--chip=NYX14FIX"}, [] { return classOptions({"BANK0", "BANK1", "BANK2", "BANK3", "RAM", "ABS1"}); });
  EXPECT_EQ(got, "(1055) RAM range out of bounds (27F)\n@@-ABANK0=020h-07Fh -ARAM=020h-07Fh,0200h-027Fh -AABS1=020h-07Fh,0200h-027Fh ");
}

TEST_F(Nyx1xFixture, DebuggerRangesInFileOrder) {
  std::string got = inDriver({"--dfp=" + dfp, "--chip=NYX14FIX"}, [] {
    std::string r;
    // The ranges come out as the description gives them: 70-70 stays ahead of 60-65, and the
    // neighbours 61-62 and 63-64 stay two entries. The value of PYLON1RAM turns up in none of the
    // lists, and the fourth list is empty.
    for (uint32_t l = 0; l < DEBUG_LISTS; l++) {
      for (const DiscreteRange *d = nyx1xmem_debugRanges(l); d; d = d->next) r += testutil::strprintf("%X-%X ", d->lo, d->hi);
      r += "| ";
    }
    return r;
  });
  // This device also draws the out of bounds warning of the test above, so the text before the
  // mark is cut off.
  EXPECT_EQ(got.substr(got.find("@@")), "@@70-70 60-65 | 700-7FF | 61-62 63-64 | | ");
}

TEST(Nyx1xHooks, AbsolutePsectsStackAndTrimming) {
  struct Case {
    const char *name;
    std::function<std::string()> body;
    std::string want;
  } cases[] = {
      {"absolute in a data class", [] {
         // The four bytes 30h-33h leave every class shown that covers them, not just the one
         // named: BANK0, RAM and ABS1 are each split into 20h-2Fh and a part from 34h on. COMMON
         // does not reach that far down and keeps its range.
         int r = target_reserve_absolute("BANK0", 0x30, 4);
         return std::to_string(r) + " " + classOptions({"COMMON", "BANK0", "RAM", "ABS1"});
       }, "1 -ACOMMON=070h-07Fh -ABANK0=020h-02Fh,034h-07Fh -ARAM=020h-02Fh,034h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh "
          "-AABS1=020h-02Fh,034h-07Fh,0A0h-0FFh,0120h-017Fh,01A0h-01FFh "},
      {"absolute of size 0", [] { return std::to_string(target_reserve_absolute("BANK0", 0x30, 0)) + " " + classOptions({"BANK0"}); },
       "1 -ABANK0=020h-07Fh "},
      {"absolute in a program class or none", [] {
         // The result 0 says that nothing was reserved. A program class and an unknown name both
         // give it, and CODE keeps its four full pages.
         return std::to_string(target_reserve_absolute("CODE", 0, 4)) + std::to_string(target_reserve_absolute("NOSUCH", 0, 4)) +
                " " + classOptions({"CODE"});
       }, "00 -ACODE=00h-07FFhx4 "},
      {"unused bank ranges make the stack", [] {
         // Three offers and a single stack range: BANK1's is taken, the one under the name RAM
         // adds nothing, and 70h-7Fh of BANK0 is refused as common memory.
         add_unused_bank_to_stack("BANK1", 0xA0, 0xBF, 0);
         add_unused_bank_to_stack("RAM", 0x20, 0x2F, 0);
         add_unused_bank_to_stack("BANK0", 0x70, 0x7F, 0);  /* common memory: no stack */
         return classOptions({"STACK"});
       }, "-ASTACK=0A0h-0BFh "},
      {"trimmed", [] {
         add_unused_bank_to_stack("BANK1", 0xA0, 0xBF, 0);
         target_trim_classes();
         // The 9 stands for a stack space that is not there, so that a missing space shows up in
         // the comparison instead of crashing the child. On this core the space's first flag reads
         // 1 after trimming, against 0 on the enhanced core below.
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
    // The bank address is turned into a linear one: A0h is the first banked byte of bank 1, the
    // 50h bytes of bank 0 come before it, and 2000h + 50h gives 2050h. The range stays 20h bytes
    // long, up to 206Fh.
    add_unused_bank_to_stack("BANK1", 0xA0, 0xBF, 0);
    target_trim_classes();
    MemorySpace *stack = find_memory_space(co.spaces, "stack");
    return classOptions({"BIGRAM", "STACK"}) + std::to_string(stack->flags[0]);
  });
  EXPECT_EQ(got, "@@-ASTACK=02050h-0206Fh 0");
}

// Devices of their own description directory for the set-up after the
// options: a mid-range one without common memory, CONFIG or IDLOC keys and
// with both debuggers' ranges, an enhanced mid-range one without CONFIG and
// IDLOC, a baseline one whose program memory ends below CONFIG at 400h, an
// enhanced baseline one with two banks and eight common bytes, and one with
// eight banks and three RAMBANK ranges.
class Nyx1xSetup : public testutil::ScratchTest {
 protected:
  std::string dfp;
  void SetUp() override {
    ScratchTest::SetUp();
    dfp = dir + "/dfp";
    ASSERT_EQ(system(("mkdir -p " + dfp + "/nyx/dat").c_str()), 0);
    // The two keys above the first section serve as defaults: MIDFIX, WIDEFIX and OSCFIX name no
    // ARCH and are NYX14 devices. The numbers are hexadecimal, so BANKS=20 means 32 banks and
    // ROMSIZE=800 means 2048 words. OSCFIX and CLKFIX carry the oscillator keys that the start-up
    // tests need.
    ASSERT_TRUE(testutil::writeFile(
        dfp + "/nyx/dat/nyxc.ini",
        "ARCH=NYX14\nSTACKDEPTH=8\n"
        "[MIDFIX]\nPROCID=14F2\nROMSIZE=800\nPCBITS=B\nPAGESIZE=800\nBANKS=4\nBANKSELBITS=2\nBANKSIZE=80\n"
        "RAMBANK=20-7F\nPYLON2RAM=40-41\nPYLON2ROM=7F0-7FF\nPYLON3RAM=50-53,E0-E0,7F-7F\nPYLON3ROM=700-70F\n"
        "[EMIDFIX]\nARCH=NYX14E\nPROCID=16F1\nROMSIZE=4000\nPCBITS=E\nPAGESIZE=800\nBANKS=20\nBANKSELBITS=5\n"
        "BANKSIZE=80\nRAMBANK=20-6F\nCOMMON=70-7F\nLINEARBASE=2000\n"
        "[BASEFIX]\nARCH=NYX12\nPROCID=12F1\nROMSIZE=3FF\nPCBITS=A\nPAGESIZE=200\nBANKS=1\nBANKSELBITS=0\n"
        "BANKSIZE=20\nRAMBANK=07-1F\nCONFIG=400-400\n"
        "[EBASEFIX]\nARCH=NYX12E\nPROCID=12F2\nROMSIZE=400\nPCBITS=A\nPAGESIZE=200\nBANKS=2\nBANKSELBITS=1\n"
        "BANKSIZE=20\nRAMBANK=10-1F,30-3F\nCOMMON=08-0F\nCONFIG=FFF-FFF\n"
        "[WIDEFIX]\nPROCID=14F3\nROMSIZE=800\nPCBITS=B\nPAGESIZE=800\nBANKS=8\nBANKSELBITS=3\nBANKSIZE=80\n"
        "RAMBANK=20-6F,A0-EF,120-16F\nCOMMON=70-7F\n"
        "[OSCFIX]\nPROCID=14F4\nROMSIZE=800\nPCBITS=B\nPAGESIZE=800\nBANKS=4\nBANKSELBITS=2\nBANKSIZE=80\n"
        "RAMBANK=20-7F\nCOMMON=70-7F\nOSCCAL=8F\nOSCHOW=RETLW\n"
        "[CLKFIX]\nARCH=NYX14E\nPROCID=16F2\nROMSIZE=4000\nPCBITS=E\nPAGESIZE=800\nBANKS=20\nBANKSELBITS=5\n"
        "BANKSIZE=80\nRAMBANK=20-6F\nCOMMON=70-7F\nLINEARBASE=2000\nOSCCON=99\n"));
  }
  // Works like inDriver with the set-up run before show, so show sees the model as the later
  // passes find it. Comparing with the tests that call inDriver directly tells what
  // target_configure itself changes.
  std::string configured(const std::vector<std::string> &args, const std::function<std::string()> &show) {
    /* The installed devices come from the install's own directory. */
    std::vector<std::string> words;
    // A name ending in FIX marks a device of this fixture and brings in --dfp, placed ahead of the
    // case's own words. A new device in the description above must keep to that ending to be
    // found.
    for (const std::string &a : args)
      if (a.rfind("--chip=", 0) == 0 && a.size() > 3 && a.compare(a.size() - 3, 3, "FIX") == 0) words.push_back("--dfp=" + dfp);
    words.insert(words.end(), args.begin(), args.end());
    return inDriver(words, [&] {
      target_configure();
      return show();
    });
  }
};

// The two breaks are read through the set-up's own functions. They are nonzero for the two devices
// described without CONFIG and IDLOC keys whose program memory ends well below those words, and
// the hex tool's test below finds the same numbers in its -break words.
std::string spaces() {
  return classOptions({"CONFIG", "IDLOC"}) + testutil::strprintf("breaks %llX %llX", (unsigned long long)nyx1xsetup_configBreak(),
                                                                  (unsigned long long)nyx1xsetup_idlocBreak());
}

TEST_F(Nyx1xSetup, ConfigurationAndIdSpaces) {
  struct Case {
    std::string chip, want;
  } cases[] = {
      {"NYX14ZQ01", "-ACONFIG=02007h-02007h -AIDLOC=02000h-02003h breaks 0 0"},
      {"MIDFIX", "-ACONFIG=02007h-02007h -AIDLOC=02000h-02003h breaks 2007 2000"},
      {"EMIDFIX", "-ACONFIG=08007h-08008h -AIDLOC=08000h-08003h breaks 8007 8000"},
      {"BASEFIX", "-ACONFIG=0400h-0400h -AIDLOC=0400h-0403h breaks 0 0"},
  };
  // BASEFIX has no IDLOC key either, but its ID words start at 400h, directly above a program
  // memory that ends at 3FFh, and there both breaks stay 0.
  for (const Case &c : cases) EXPECT_EQ(configured({"--chip=" + c.chip}, spaces), "@@" + c.want) << c.chip;
  // A second set-up in the same run keeps the spaces as they are.
  std::string twice = configured({"--chip=MIDFIX"}, [] {
    // A space or class made a second time would show up as a repeated -ACONFIG or -AIDLOC in the
    // text.
    target_configure();
    return spaces();
  });
  EXPECT_EQ(twice, "@@-ACONFIG=02007h-02007h -AIDLOC=02000h-02003h breaks 2007 2000");
}

// The set-up takes the common bytes out of the banks. On NYX14ZQ01 BANK0 ran to 7Fh before it and
// now ends at 6Fh, and BANK3 ends at 1EFh for the same reason. MIDFIX describes no common memory,
// so 7Eh and 7Fh are made common and the matching top two bytes leave the other banks too: BANK1
// ends at FDh and BANK3 at 1FDh.
TEST_F(Nyx1xSetup, CommonMemoryAndTheLinkersClasses) {
  struct Case {
    std::string chip;
    std::vector<std::string> only;
    std::string want;
  } cases[] = {
      {"NYX12ZQ01", {"COMMON", "BANK0", "RAM"}, "-ABANK0=07h-01Dh -ARAM=07h-01Dh -ACOMMON=01Ch-01Fh "},
      {"NYX14ZQ01", {"COMMON", "BANK0", "BANK3"}, "-ACOMMON=070h-07Fh -ABANK0=020h-06Fh -ABANK3=01A0h-01EFh "},
      {"MIDFIX", {"COMMON", "BANK0", "BANK1", "BANK3", "RAM"},
       "-ABANK0=020h-07Dh -ABANK1=0A0h-0FDh -ABANK3=01A0h-01FDh -ARAM=020h-07Dh,0A0h-0FDh,0120h-017Dh,01A0h-01FDh "
       "-ACOMMON=07Eh-07Fh "},
      /* Banks above the common block: only its first four bytes are the code generator's. */
      {"EBASEFIX", {"COMMON", "BANK0", "BANK1"}, "-ACOMMON=08h-0Bh -ABANK0=010h-01Fh -ABANK1=030h-03Fh "},
      {"NYX12ZQ02", {"COMMON"}, "-ACOMMON=0Ch-0Fh "},
  };
  for (const Case &c : cases) EXPECT_EQ(configured({"--chip=" + c.chip}, [&] { return classOptions(c.only); }), "@@" + c.want) << c.chip;
  // The SFR classes lie below each bank's first free byte and, like BIGRAM,
  // leave the linker's classes once trimmed.
  std::string sfr = configured({"--chip=NYX16ZQ01"}, [] {
    // A bank's SFR class starts at the bank number times 80h: bank 31 starts at F80h, and its
    // class ends at F9Fh, just below the first free byte at FA0h. The second half of the text,
    // after the bar, must be empty.
    std::string r = classOptions({"SFR0", "SFR1", "SFR31", "BIGRAM"});
    target_trim_classes();
    return r + "| " + classOptions({"SFR0", "SFR1", "SFR31", "BIGRAM"});
  });
  EXPECT_EQ(sfr, "@@-ABIGRAM=02000h-029FFh -ASFR0=00h-01Fh -ASFR1=080h-09Fh -ASFR31=0F80h-0F9Fh | ");
  // The summary leaves RAM out; the EEPROM class loads at the device's EEPROM.
  std::string flags = configured({"--chip=NYX14ZQ01"}, [] {
    // The hidden flag is the one that keeps a class without a line of its own in the usage report,
    // while load_offset gives the /02100h part of the EEDATA option.
    MemoryClass *ram = find_class_in_spaces(co.spaces, "RAM"), *ee = find_class_in_spaces(co.spaces, "EEDATA");
    return testutil::strprintf("%d %X", ram->hidden, ee->load_offset);
  });
  EXPECT_EQ(flags, "@@1 2100");
}

// With pylon3, MIDFIX loses 50h-53h from BANK0, E0h from BANK1 and 700h-70Fh from CODE. The single
// byte 7Fh comes out of common memory, which shrinks to 7Eh. CONST is laid out in 100h blocks, so
// seven whole blocks remain and the eighth starts at 710h. With no debugger the same device keeps
// these bytes.
TEST_F(Nyx1xSetup, DebuggerReservationsAndStringPages) {
  const std::vector<std::string> shown{"COMMON", "BANK0", "BANK1", "RAM", "CODE", "CONST"};
  struct Case {
    std::string args, want;
  } cases[] = {
      {"--chip=MIDFIX --debugger=pylon3",
       "-ACODE=00h-06FFh,0710h-07FFh -ACONST=00h-0FFhx7,0710h-07FFh -ABANK0=020h-04Fh,054h-07Dh "
       "-ABANK1=0A0h-0DFh,0E1h-0FDh -ARAM=020h-04Fh,054h-07Dh,0A0h-0DFh,0E1h-0FDh,0120h-017Dh,01A0h-01FDh -ACOMMON=07Eh-07Eh "},
      {"--chip=MIDFIX --debugger=pylon2",
       "-ACODE=00h-07EFh -ACONST=00h-0FFhx7,0700h-07EFh -ABANK0=020h-03Fh,042h-07Dh -ABANK1=0A0h-0FDh "
       "-ARAM=020h-03Fh,042h-07Dh,0A0h-0FDh,0120h-017Dh,01A0h-01FDh -ACOMMON=07Eh-07Fh "},
      {"--chip=MIDFIX --debugger=none",
       "-ACODE=00h-07FFh -ACONST=00h-0FFhx8 -ABANK0=020h-07Dh -ABANK1=0A0h-0FDh "
       "-ARAM=020h-07Dh,0A0h-0FDh,0120h-017Dh,01A0h-01FDh -ACOMMON=07Eh-07Fh "},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args = words(c.args);
    EXPECT_EQ(configured(args, [&] { return classOptions(shown); }), "@@" + c.want) << c.args;
  }
  // Baseline strings keep to the lower half of every 512-word page.
  EXPECT_EQ(configured({"--chip=NYX12ZQ03", "--runtime=-osccal"}, [] { return classOptions({"STRING"}); }),
            "@@-ASTRING=00h-0FFh,0200h-02FFh,0400h-04FFh,0600h-06FFh ");
}

// The software stack is refused aloud on a mid-range core, the hybrid one silently; both end at
// the compiled stack, value 1. On the enhanced core the software stack stays at 4 and the
// stackcall option gives way. --opt=local raises double to 2 and leaves float at 1, unless C99 has
// raised both.
TEST_F(Nyx1xSetup, SettingsTheDeviceCannotHave) {
  struct Case {
    std::string args, want;  /* the messages, "@@", the settings after the set-up */
  } cases[] = {
      {"--chip=NYX14ZQ01 --stack=software",
       "(1463) reentrant data stack model not supported on this device; using compiled stack for data (warning)\n"
       "@@stack 1 runtime FFFFFFFFFF09FA1F float 1 double 1 debugger 1"},
      {"--chip=NYX14ZQ01 --stack=hybrid", "@@stack 1 runtime FFFFFFFFFF09FA1F float 1 double 1 debugger 1"},
      {"--chip=NYX16ZQ01 --stack=software --runtime=+stackcall",
       "(1462) stack management option conflicts with data stack model and will be ignored (warning)\n"
       "@@stack 4 runtime FFFFFFFFFF09FA1F float 1 double 1 debugger 1"},
      {"--chip=NYX16ZQ01 --opt=local", "@@stack 1 runtime FFFFFFFFFF09FA1F float 1 double 2 debugger 1"},
      {"--chip=NYX16ZQ01 --opt=local --std=c99", "@@stack 1 runtime FFFFFFFFFF09FA1F float 2 double 2 debugger 1"},
      {"--chip=NYX14ZQ01 --runtime=+flp", "function-level profiling is not available for the selected chip\n"
                                          "@@stack 1 runtime FFFFFFFFFF09FA1F float 1 double 1 debugger 1"},
      {"--chip=NYX12ZQ03 --runtime=+oscval:20",
       "(1491) runtime sub-option \"oscval\" is not available for this device (warning)\n"
       "(1491) runtime sub-option \"osccal\" is not available for this device (warning)\n"
       "@@stack 1 runtime FFFFFFFFFF08FA1F float 1 double 1 debugger 1"},
  };
  for (const Case &c : cases) {
    // The runtime word shows which options the set-up took back. After --runtime=+oscval:20 on
    // NYX12ZQ03 it reads 08FA1F at the end where the default has 09FA1F: the oscval bit is gone
    // again, and the default osccal bit went with it.
    std::string got = configured(words(c.args), [] {
      return "stack " + hex(co.stack) + " runtime " + hex(co.runtime) + " float " + hex(co.floatSize) + " double " +
             hex(co.doubleSize) + " debugger " + hex(co.debugger);
    });
    EXPECT_EQ(got, c.want) << c.args;
  }
  // Without a device only the first steps run: the debugger macro, and
  // ramtest reported but left set; no configuration space is made.
  std::string bare = inDriver({"--chip=NYX14ZQ01", "--runtime=+ramtest", "--debugger=pylon2"}, [] {
    // The device is removed after the options were read, so the model of NYX14ZQ01 already exists.
    // What is absent from the text is therefore the work of target_configure, such as the config
    // space, which other tests see it make.
    co.chip = nullptr;
    target_configure();
    std::string extra;
    for (uint32_t i = 0; i < vec_size(co.ppExtra); i++) extra += (const char *)vec_elementAt(co.ppExtra, i);
    return "runtime " + hex(co.runtime) + " " + extra + (find_memory_space(co.spaces, "config") ? " config" : "");
  });
  // ramtest's bit is still there: the word ends in 89FA1F, which is the default 09FA1F with 800000
  // added.
  EXPECT_EQ(bare, "(1420) ignoring suboption \"ramtest\" (warning)\n@@runtime FFFFFFFFFF89FA1F -D__Tessaly_PYLON2__=1");
  // Where the device has no calibration word oscval keeps its value.
  EXPECT_EQ(configured({"--chip=NYX14ZQ01", "--runtime=+oscval:3F"}, [] { return "runtime " + hex(co.runtime) + " " + co.oscval; }),
            "@@runtime FFFFFFFFFF29FA1F 3F");
}

TEST_F(Nyx1xSetup, ResetBitsByteReservedOnce) {
  // The byte is the lowest one free in BANK0: 20h goes to the status bits and the class starts at
  // 21h. A second set-up that reserved again would move the class to 22h and the address to 21h.
  std::string got = configured({"--chip=NYX14ZQ01", "--runtime=+resetbits"}, [] {
    std::string r = classOptions({"BANK0"}) + testutil::strprintf("at %llX ", (unsigned long long)nyx1xsetup_resetbitsAddress());
    target_configure();
    return r + classOptions({"BANK0"}) + testutil::strprintf("at %llX", (unsigned long long)nyx1xsetup_resetbitsAddress());
  });
  EXPECT_EQ(got, "@@-ABANK0=021h-06Fh at 20 -ABANK0=021h-06Fh at 20");
}

// The front ends' macro words of a device, in order.
std::string macroWords(uint32_t tool) {
  // Tool 1 gets the preprocessor's words, any other number here Clang's. The texts are copied into
  // r before the list is freed, so the result does not depend on the list.
  ArgList *l = arglist_new(tool);
  if (tool == 1)
    target_preq_macros("t.c", l);
  else
    target_clang_macros("t.c", l);
  std::string r;
  for (ListNode *n = list_head(l->entries); n; n = list_next(n)) r += std::string(((ArgEntry *)list_data(n))->text) + " ";
  arglist_free(l);
  return r;
}

// The numbers after -S follow the type sizes in force: --opt=local makes double 32 bits, and the
// last number goes from 3 to 4. An enhanced baseline device defines the macros of the plainer
// cores beside its own, so that NYX12ZQ02 has three family words and NYX12ZQ01 one.
TEST_F(Nyx1xSetup, MacroWordsOfTheFamilies) {
  struct Case {
    std::string args;
    uint32_t tool;
    std::string want;  /* the words after the device name's, up to the compiler's or -D_COMMON_ */
  } cases[] = {
      {"--chip=NYX12ZQ02", 1, "-D_NYX12E -D_NYX12IE -D_NYX12 -SP2,2,2,2,2,2,2,2 -S1,2,2,3,4,3,3 "},
      {"--chip=NYX12ZQ03 --runtime=-osccal", 1, "-D_NYX12IE -D_NYX12 -SP2,2,2,2,2,2,2,2 -S1,2,2,3,4,3,3 "},
      {"--chip=NYX12ZQ01 --runtime=-cmacros --debugger=pylon2", 12, "-D_NYX12 -DTessaly_PYLON=2 "},
      {"--chip=NYX16ZQ01 --opt=s --runtime=-cmacros --debugger=pylon3", 12, "-D_NYX14E -D_PROGMEM_=2 -DTessaly_PYLON=3 "},
      {"--chip=NYX16ZQ01 --opt=local", 1, "-D_NYX14E -SP2,2,2,2,2,2,2,2 -S1,2,2,3,4,3,4 "},
  };
  for (const Case &c : cases) {
    std::string got = configured(words(c.args), [&] {
      std::string w = macroWords(c.tool);
      // The wanted part starts behind the first word that ends in two underscores, the device
      // name's macro. Its end is the compiler's macro or, where that word is absent, -D_COMMON_.
      size_t from = w.find("__ ") + 3, to = w.find("-D__NYXCPRO__");
      if (to == std::string::npos) to = w.find("-D_COMMON_=");
      // When the search fails, npos + 3 wraps round to 2, so a start below 3 means not found. The
      // full list is returned in that case, to make the failure message useful.
      return from < 3 || to == std::string::npos ? w : w.substr(from, to - from);
    });
    EXPECT_EQ(got, "@@" + c.want) << c.args;
  }
  // Bank and range counts, the C99 sizes and the include word of each standard.
  struct Tail {
    std::string args;
    uint32_t tool;
    std::string want;  /* the words from -D_BANKCOUNT_ on */
  } tails[] = {
      {"--chip=WIDEFIX --runtime=-cmacros", 1, "-D_BANKCOUNT_=8 -D_BANKBITS_=3 -D_GPRCOUNT_=3 -D_GPRBITS_=2 -D__DATABANK=0 "
       "-D_ROMSIZE=2048 -D_EEPROMSIZE=0 -DEEPROM_SIZE=0 -D_FLASH_ERASE_SIZE=0 -D_FLASH_WRITE_SIZE=0 -I" ORVIK_STAGE "/nyx/include/legacy "},
      {"--chip=NYX16ZQ02 --std=c99 --runtime=+resetbits --ccmode=qcl", 12,
       "-D_BANKCOUNT_=64 -D_BANKBITS_=6 -D_GPRCOUNT_=1 -D_GPRBITS_=0 -D__FLASHTYPE=3 -D_NVMREG_INT=2 -D_EEREG_INT=1 "
       "-D_NOREG_INT=0 -D_EEPROM_INT=2 -D__RESETBITS_ADDR=32 -D_ROMSIZE=32768 -D_EEPROMSIZE=256 -DEEPROM_SIZE=256 "
       "-D_FLASH_ERASE_SIZE=32 -D_FLASH_WRITE_SIZE=32 -isystem" ORVIK_STAGE "/nyx/include/legacy "},
      {"--chip=NYX14ZQ01 --ccmode=qcl --runtime=-cmacros", 1, "-D_BANKCOUNT_=4 -D_BANKBITS_=2 -D_GPRCOUNT_=1 -D_GPRBITS_=0 "
       "-D__DATABANK=0 -D__FLASHTYPE=0 -D_ROMSIZE=8192 -D_EEPROMSIZE=256 -DEEPROM_SIZE=256 -D_FLASH_ERASE_SIZE=0 "
       "-D_FLASH_WRITE_SIZE=0 --cmode=qcl -I" ORVIK_STAGE "/nyx/include/legacy "},
  };
  // The bit counts are the bits needed to number the items: 64 banks take 6, the 3 RAMBANK ranges
  // of WIDEFIX take 2, and a single range takes 0. Addresses and sizes are written in decimal
  // here, so the reset byte at 20h appears as 32 and a ROMSIZE of 800h as 2048.
  for (const Tail &c : tails) {
    std::string got = configured(words(c.args), [&] {
      std::string w = macroWords(c.tool);
      size_t from = w.find("-D_BANKCOUNT_");
      return from == std::string::npos ? w : w.substr(from);
    });
    EXPECT_EQ(got, "@@" + c.want) << c.args;
  }
  // C99 on an enhanced mid-range core: the front end's sizes undefined first, long long of 64 bits.
  std::string sizes = configured({"--chip=NYX16ZQ01", "--std=c99"}, [] {
    // Clang defines macros such as __SIZEOF_INT__ by itself, for its own target. The -U words must
    // therefore stand before the -D words, or the definitions given for this device would be
    // removed again.
    std::string w = macroWords(12);
    size_t from = w.find("-U"), to = w.find("-D_COMMON_=");
    return w.substr(from, to - from);
  });
  EXPECT_EQ(sizes, "@@-U__SIZEOF_CHAR__ -U__SIZEOF_SHORT__ -U__SIZEOF_INT__ -U__SIZEOF_SHORT_LONG__ -U__SIZEOF__INT24__ "
                   "-U__SIZEOF___INT24__ -U__SIZEOF_LONG__ -U__SIZEOF_LONG_LONG__ -U__SIZEOF_FLOAT__ -U__SIZEOF_DOUBLE__ "
                   "-U__SIZEOF_LONG_DOUBLE__ -D__SIZEOF_CHAR__=1 -D__SIZEOF_SHORT__=2 -D__SIZEOF_INT__=2 "
                   "-D__SIZEOF_SHORT_LONG__=3 -D__SIZEOF_INT24__=3 -D__SIZEOF___INT24__=3 -D__SIZEOF_LONG__=4 "
                   "-D__SIZEOF_LONG_LONG__=8 -D__SIZEOF_FLOAT__=4 -D__SIZEOF_DOUBLE__=4 -D__SIZEOF_LONG_DOUBLE__=4 ");
}

// A device of no NYX12/NYX14 family reaching the hooks: the internal check
// (its warning form) and nothing built or changed.
TEST(Nyx1xHooks, UnknownArchitectureGetsTheCheckAndNothing) {
  std::string got = inDriver({"--chip=NYX14ZQ01", "--std=c99"}, [] {
    // Empties the spaces that option reading built for NYX14ZQ01. Class options in the result
    // could then come only from the three hooks called below, and none are expected.
    for (MemorySpace *s = co.spaces; s; s = s->next) space_free_classes(s);
    co.chip = chip_find(ORVIK_STAGE "/nyx/dat/nyxc-18.ini", "NYX18ZQ01");
    if (co.chip == nullptr) return std::string("no device");
    // In its warning form the internal check prints its message and returns, so the run goes on to
    // the next hook and the state after it can be read.
    zeldebug_assertMode = ZDB_ASSERT_WARNING;
    target_build_memory_model(nullptr);
    target_check_c99_library();
    OptionRecord ram = {};
    ram.o_id = 67;
    target_add_range_option(&ram, 0x20, 0x2F);
    return classOptions() + testutil::strprintf("c90lib %d", (int)!!(co.runtime & RT_C90LIB));
  });
  size_t checks = 0;
  // One message is expected from each of the three hooks: the model's build, the C99 library check
  // and the range option. Moving one character past a match keeps it from being counted twice.
  for (size_t at = 0; (at = got.find("(1501) assertion failure: !\"unknown architecture code\"", at)) != std::string::npos; at++) checks++;
  EXPECT_EQ(checks, 3u) << got;
  EXPECT_EQ(got.substr(got.find("@@")), "@@c90lib 0");
}


// ---------------------------------------------------------------- pass options

std::string entries(ArgList *l) {
  // Takes the list over: the texts are copied and the list is freed, so a caller must not touch it
  // afterwards.
  std::string r;
  for (ListNode *n = list_head(l->entries); n; n = list_next(n)) r += std::string(((ArgEntry *)list_data(n))->text) + " ";
  arglist_free(l);
  return r;
}

std::string joined(Vector *v) {
  // Destroys the vector like entries does its list, so a vector can be joined once.
  std::string r;
  for (uint32_t i = 0; i < vec_size(v); i++) r += std::string(((UtilArg *)vec_elementAt(v, i))->text) + " ";
  vec_destroy(v);
  return r;
}

// The assembler's last option word before the ranges, for the three kinds of
// file: a user's source, the code generator's output and a kept start-up module.
TEST(Nyx1xPasses, AssemblerOptionsByKindOfFile) {
  // The expected text is looked for inside the options rather than compared with them, so a case
  // pins just the words it names and their order. The user's source on NYX14ZQ01 ends with the
  // program ranges, in the same notation as the CODE class.
  struct Case {
    std::vector<std::string> args;
    int first, startup;
    std::string want;
  } cases[] = {
      {{"--chip=NYX14ZQ01"}, 1, 0, "-mcpu=NYX14ZQ01 -R2000 -I -no_bankop -no_gotobits --prog=00h-07FFhx4 "},
      {{"--chip=NYX14ZQ01", "--opt=none"}, 1, 0, "-mcpu=NYX14ZQ01 -R2000 -I -no_split -no_bankop -no_gotobits --prog=00h-07FFhx4 "},
      {{"--chip=NYX14ZQ01", "--debugger=pylon3", "--errata=branch", "--opt=speed"}, 0, 0,
       "-mcpu=NYX14ZQ01 -R2000 -pylon -I -no_bra -no_bankop -no_pa "},
      {{"--chip=NYX16ZQ01", "--stack=software"}, 0, 0, "-InfiniStack "},
      {{"--chip=NYX16ZQ01", "--stack=software"}, 1, 1, "-no_bankop --prog"},
      {{"--chip=NYX16ZQ01"}, 0, 0, "-no_bankop --prog"},
  };
  for (const Case &c : cases) {
    std::string got = inDriver(c.args, [&] {
      target_configure();
      ArgList *l = arglist_new(4);
      target_assembler_options(l, c.first, c.startup);
      return entries(l);
    });
    got = got.substr(got.find("@@") + 2);
    EXPECT_NE(got.find(c.want), std::string::npos) << c.args.back() << " " << c.first << c.startup << ": " << got;
    // The start-up module is assembled without -InfiniStack even under --stack=software, where the
    // code generator's output in the case before it does get the word.
    if (c.startup) {
      EXPECT_EQ(got.find("-InfiniStack"), std::string::npos) << got;
    }
  }
}

class Nyx1xLink : public testutil::ScratchTest {};

TEST_F(Nyx1xLink, AbsoluteFunctionsAtTheFinalLinkOnly) {
  std::string sym = dir + "/p.sym";
  // Of these three symbols just the first asks for a placement: foo_absaddr with 1234 gives
  // -pfoo_text=1234h. A constant's address and a name that merely begins with the same suffix give
  // no option.
  ASSERT_TRUE(testutil::writeFile(sym, "foo_absaddr 1234\nbar_absconstaddr 200\nbaz_absaddrx 5\n"));
  std::string got = inDriver({"--chip=NYX14ZQ01"}, [&] {
    target_configure();
    symt_init();
    read_symbol_file(sym.c_str());
    Vector *pre = vec_new(), *fin = vec_new();
    // The hook remembers that it was called. The first call in a run stands for the prelink and
    // adds nothing, the second for the final link, so both calls must be made in the same child
    // and in this order.
    target_absolute_psect_options(pre);
    target_absolute_psect_options(fin);
    return joined(pre) + "|" + joined(fin);
  });
  EXPECT_EQ(got, "@@|-pfoo_text=1234h ");
}

// The reset vector forms and the words they and the calibration word reserve.
TEST_F(Nyx1xSetup, ResetVectorAndCalibrationWord) {
  // Replaces the description written by SetUp with one that has OSCFIX alone, so the other devices
  // of the fixture are not available in this test.
  ASSERT_TRUE(testutil::writeFile(dfp + "/nyx/dat/nyxc.ini",
                                  "ARCH=NYX14\n[OSCFIX]\nPROCID=14F4\nROMSIZE=800\nPCBITS=B\nPAGESIZE=800\nBANKS=4\n"
                                  "BANKSELBITS=2\nBANKSIZE=80\nRAMBANK=20-7F\nCOMMON=70-7F\nOSCCAL=8F\nOSCHOW=RETLW\nSTACKDEPTH=8\n"));
  auto link = [&](const std::vector<std::string> &args, int interrupt) {
    return configured(args, [&] {
      // The interrupt flag is set by hand, since no symbol file is read here, and it must be set
      // before the options are built. On NYX12ZQ03 it decides whether intentry gets the fixed
      // address 04h or just follows reset_wrap.
      nyx1xlink_setInterrupt(interrupt);
      Vector *v = vec_new();
      target_linker_options(v);
      std::string r;
      // Keeps the two placement options under test and drops the rest of the linker's words, so
      // other options can change without touching these cases.
      for (const std::string &o : words(joined(v)))
        if (o.rfind("-preset_vec", 0) == 0 || o.rfind("-posccal", 0) == 0) r += o + " ";
      return r + classOptions({"CODE"});
    });
  };
  /* NYX12ZQ03's calibration word is no RETLW: its 1491 comes first. */
  auto after = [](const std::string &s) { return s.substr(s.find("@@")); };
  // The calibration word is the last word of program memory: a ROMSIZE of 800h puts it at 7FFh,
  // and CODE then ends at 7FEh. Without the clink setting neither option is written, and CODE
  // keeps that word.
  EXPECT_EQ(link({"--chip=OSCFIX"}, 0), "@@-preset_vec=00h,intentry,init,end_init -posccal=07FFh -ACODE=00h-07FEh ");
  EXPECT_EQ(link({"--chip=OSCFIX", "--runtime=-clink"}, 0), "@@-ACODE=00h-07FFh ");
  // A code offset moves both vectors together: reset goes to 200h and the interrupt entry to 204h,
  // four words further on.
  EXPECT_EQ(link({"--chip=NYX14ZQ01", "--codeoffset=200"}, 1), "@@-preset_vec=0200h,intentry=0204h,init,end_init "
                                                                "-ACODE=0200h-07FFh,0800h-0FFFhx3 ");
  // The baseline device starts at its last word, 1FFh, which leaves CODE, and execution wraps
  // round to reset_wrap at 0.
  EXPECT_EQ(link({"--chip=NYX12ZQ01"}, 0), "@@-preset_vec=01ffh,reset_wrap=0h,init,end_init,cinit,clrtext -ACODE=00h-01FEh ");
  EXPECT_EQ(after(link({"--chip=NYX12ZQ03"}, 1)).substr(0, 74), "@@-preset_vec=07ffh,reset_wrap=0h,intentry=04h,init,end_init,cinit,clrtext");
  EXPECT_EQ(after(link({"--chip=NYX12ZQ03"}, 0)).substr(0, 71), "@@-preset_vec=07ffh,reset_wrap=0h,intentry,init,end_init,cinit,clrtext ");
}

// A checksum result with the target's code byte takes a word per result
// byte; the enhanced core stores two bytes to a word.  A serial number takes
// a word per four digits, a part word counting whole.
TEST(Nyx1xPasses, ChecksumAndSerialWords) {
  // A checksum at 7FE takes two words on the mid-range device, with or without a code given, so
  // the first page ends at 7FDh. On the enhanced core one word is enough, and 7FFh stays free.
  // Serial 1234 fills the word 3FEh, while 12345 needs 3FFh as well and the memory goes on at
  // 400h.
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--chip=NYX14ZQ01", "--checksum=0-7FD@7FE"}, "-ACODE=00h-07FDh,0800h-0FFFhx3 "},
      {{"--chip=NYX14ZQ01", "--checksum=0-7FD@7FE,code=12"}, "-ACODE=00h-07FDh,0800h-0FFFhx3 "},
      {{"--chip=NYX16ZQ01", "--checksum=0-7FD@7FE"}, "-ACODE=00h-07FDh,07FFh-07FFh"},
      {{"--chip=NYX14ZQ01", "--serial=1234@3FE"}, "-ACODE=00h-03FDh,03FFh-07FFh,0800h-0FFFhx3 "},
      {{"--chip=NYX14ZQ01", "--serial=12345@3FE"}, "-ACODE=00h-03FDh,0400h-07FFh,0800h-0FFFhx3 "},
  };
  for (const Case &c : cases) {
    std::string got = inDriver(c.args, [] { return classOptions({"CODE"}); });
    // Just the beginning is compared, the two extra characters being the @@ mark, because the
    // enhanced device's expected text stops before its remaining pages.
    EXPECT_EQ(got.substr(0, c.want.size() + 2), "@@" + c.want) << c.args.back();
  }
}

// The object-to-hex converter's fill of a binary image, and the hex tool's
// boot-loader fill and breaks.
TEST_F(Nyx1xSetup, FillsAndBreaks) {
  // The default fill is an erased word of the core: 3FFFh for 14 bits, FFFh for 12. The hex tool
  // fills under +download alone, and for NYX12ZQ01 it stops at 1FEh because the last word is
  // taken. The breaks come in ascending order, ID words before configuration.
  struct Case {
    std::vector<std::string> args;
    char pass;
    std::string want;
  } cases[] = {
      {{"--chip=NYX14ZQ01"}, 'r', "-F03FFFh "},
      {{"--chip=NYX12ZQ01"}, 'r', "-F00FFFh "},
      {{"--chip=NYX14ZQ01", "--fill=3FFF@0-7FF"}, 'r', "-F03FFFh "},
      {{"--chip=NYX14ZQ01", "--fill=0x3FFF@0:0x7FF"}, 'r', "-F03FFFh "},
      {{"--chip=NYX14ZQ01", "--fill=w2:0x1234@0:0x7FF"}, 'r', "-F01234h "},
      {{"--chip=NYX14ZQ01", "--fill=OFF"}, 'r', ""},
      {{"--chip=NYX14ZQ01"}, 'h', ""},
      {{"--chip=NYX14ZQ01", "--runtime=+download"}, 'h', "-FILL=0x3FFF@0:0x1FFF,data "},
      {{"--chip=NYX12ZQ01", "--runtime=+download"}, 'h', "-FILL=0x0FFF@0:0x1FE,data "},
      {{"--chip=NYX14ZQ01", "--runtime=+download", "--fill=0"}, 'h', ""},
      {{"--chip=MIDFIX"}, 'h', "-break=2000 -break=2007 "},
      {{"--chip=EMIDFIX"}, 'h', "-break=8000 -break=8007 "},
  };
  for (const Case &c : cases) {
    std::string got = configured(c.args, [&] {
      ArgList *l = arglist_new(6);
      if (c.pass == 'r') target_romgen_options(l, 0x20);
      else target_hextool_options(l);
      return entries(l);
    });
    EXPECT_EQ(got, "@@" + c.want) << c.args.back() << " " << c.pass;
  }
  // The same call as for pass r, with 0x1 in place of 0x20 as the second argument: the converter
  // then gets no fill at all.
  std::string noBin = configured({"--chip=NYX14ZQ01"}, [] {
    ArgList *l = arglist_new(6);
    target_romgen_options(l, 0x1);
    return entries(l);
  });
  EXPECT_EQ(noBin, "@@");
  // Three runs are joined, each bringing its own @@ mark. The enhanced core's code is 0, in
  // keeping with the checksum test above, where its result bytes are stored two to a word.
  std::string codes = configured({"--chip=NYX14ZQ01"}, [] { return std::to_string(target_checksum_code()); }) +
                      configured({"--chip=NYX12ZQ01"}, [] { return std::to_string(target_checksum_code()); }) +
                      configured({"--chip=NYX16ZQ01"}, [] { return std::to_string(target_checksum_code()); });
  EXPECT_EQ(codes, "@@52@@8@@0");
}

// ---------------------------------------------------------------- start-up module parts

// The text fn writes to a stream.
std::string written(const std::function<void(FILE *)> &fn) {
  char *buf = nullptr;
  size_t len = 0;
  FILE *f = open_memstream(&buf, &len);
  fn(f);
  // The buffer and its length are valid after fclose or fflush, so the stream is closed before the
  // string is made. The buffer then belongs to this function and has to be freed.
  fclose(f);
  std::string r(buf, len);
  free(buf);
  return r;
}

// The main and interrupt parts, and the warnings before them.
TEST(Nyx1xStartup, StackSplitBetweenMainAndInterrupt) {
  // An auto part takes what the other part leaves: auto:20 of 64 gives 44 and 20. Two auto parts
  // halve the total and an odd byte goes to main, so 65 becomes 33 and 32. Parts that do not fit
  // fall back to the same halves with a warning. A huge number is cut to 999999999, hence the
  // 1000000000 in the message for 99999999999:1.
  struct Case {
    const char *text;
    int total, interrupt;
    std::string want;
  } cases[] = {
      {"auto:20", 64, 1, "44/20"},
      {"AUTO:auto", 65, 1, "33/32"},
      {"20", 64, 1, "20/44"},
      {"20:auto", 65, 1, "20/45"},
      {"10:10", 64, 1, "10/10"},
      {"auto", 64, 0, "64/0"},
      {nullptr, 64, 0, "64/0"},
      {nullptr, 64, 1, "32/32"},
      {"auto:auto", 64, 1, "32/32"},
      {"30:40", 64, 1, "(1454) stack size specified (70) is greater than available (64) (warning)\n32/32"},
      {"30:40", 65, 1, "(1454) stack size specified (70) is greater than available (65) (warning)\n33/32"},
      {"99999999999:1", 64, 1, "(1454) stack size specified (1000000000) is greater than available (64) (warning)\n32/32"},
      {"10:10:10", 64, 1, "(1456) too many stack size specifiers (warning)\n10/10"},
      {"10:10:10:10", 64, 1, "(1456) too many stack size specifiers (warning)\n10/10"},
      {"x:auto", 64, 1, "(1455) unrecognized stack size \"x\" in \"x:auto\" (warning)\n32/32"},
      {"-5:auto", 64, 1, "(1455) unrecognized stack size \"-5\" in \"-5:auto\" (warning)\n32/32"},
      {"", 64, 0, "(1455) unrecognized stack size \"\" in \"\" (warning)\n32/32"},
      {"0:10", 64, 0, "(1453) stack size specified for non-existent or unused  interrupt level (warning)\n0/10"},
  };
  for (const Case &c : cases) {
    std::string got = inDriver({"--chip=NYX16ZQ01"}, [&] {
      // Without an interrupt, a missing text or a plain auto gives main everything. An unreadable
      // text gives halves even then, and an explicit interrupt part is kept after its warning, as
      // in 0:10.
      StackSizes r = split_stack_sizes(c.text, c.total, c.interrupt);
      return testutil::strprintf("%d/%d", r.main, r.interrupt);
    });
    std::string want = c.want;
    size_t nl = want.rfind('\n');
    // Warnings are printed before the mark and the sizes after it. The mark goes behind the last
    // newline of the expected text, or at its start where no warning is expected.
    want.insert(nl == std::string::npos ? 0 : nl + 1, "@@");
    EXPECT_EQ(got, want) << (c.text ? c.text : "(none)") << " over " << c.total;
  }
}

// Each sequence of selections in one run: the text of its last one.
TEST(Nyx1xStartup, BankSelectionWritesOnlyTheBitsThatChange) {
  // The writer remembers the selected bank. STATUS bits 5 and 6 hold the low and the high bit of
  // its number, so going from bank 1 to 3 sets bit 6 and from 3 to 1 clears it. A forced call
  // writes both bits whatever is known, and bank 0, when forced or when no bank is known, becomes
  // a single clrf. Values 240 to 243 select through bit 7, which changes between 241 and 242.
  struct Case {
    std::string chip;
    std::vector<std::pair<int, int>> calls;  /* bank, forced */
    std::string want;
  } cases[] = {
      {"NYX14ZQ01", {{1, 0}, {3, 0}}, "\tbsf\tSTATUS,6\t\t;select bank 3\n"},
      {"NYX14ZQ01", {{2, 0}, {3, 0}}, "\tbsf\tSTATUS,5\t\t;select bank 3\n"},
      {"NYX14ZQ01", {{0, 0}}, "\tclrf\tSTATUS\t\t;select bank 0\n"},
      {"NYX14ZQ01", {{0, 0}, {0, 0}}, ""},
      {"NYX14ZQ01", {{0, 0}, {0, 1}}, "\tclrf\tSTATUS\t\t;select bank 0\n"},
      {"NYX14ZQ01", {{3, 0}, {0, 0}}, "\tbcf\tSTATUS,5\t\t;select bank 0\n\tbcf\tSTATUS,6\t\t;select bank 0\n"},
      {"NYX14ZQ01", {{2, 0}, {0, 0}}, "\tbcf\tSTATUS,6\t\t;select bank 0\n"},
      {"NYX14ZQ01", {{1, 0}}, "\tbsf\tSTATUS,5\t\t;select bank 1\n"},
      {"NYX14ZQ01", {{3, 0}, {1, 0}}, "\tbcf\tSTATUS,6\t\t;select bank 1\n"},
      {"NYX14ZQ01", {{1, 0}, {1, 1}}, "\tbsf\tSTATUS,5\t\t;select bank 1\n\tbcf\tSTATUS,6\t\t;select bank 1\n"},
      {"NYX14ZQ01", {{1, 0}, {2, 0}}, "\tbcf\tSTATUS,5\t\t;select bank 2\n\tbsf\tSTATUS,6\t\t;select bank 2\n"},
      {"NYX14ZQ01", {{3, 0}, {3, 0}}, ""},
      {"NYX14ZQ01", {{3, 0}, {3, 1}}, "\tbsf\tSTATUS,5\t\t;select bank 3\n\tbsf\tSTATUS,6\t\t;select bank 3\n"},
      {"NYX14ZQ01", {{240, 0}, {242, 0}}, "\tbsf\tSTATUS,7\t\t;select indirect bank 2/3\n"},
      {"NYX14ZQ01", {{242, 0}, {243, 0}}, ""},
      {"NYX14ZQ01", {{242, 0}, {241, 0}}, "\tbcf\tSTATUS,7\t\t;select indirect bank 0/1\n"},
      {"NYX14ZQ01", {{240, 0}}, ""},
      {"NYX14ZQ01", {{240, 1}}, "\tbcf\tSTATUS,7\t\t;select indirect bank 0/1\n"},
      /* The indirect bit leaves bank bits 5 and 6 as they were. */
      {"NYX14ZQ01", {{3, 0}, {242, 0}, {3, 0}}, ""},
      /* Any other value writes nothing, yet bank 0 is then no longer unknown. */
      {"NYX14ZQ01", {{7, 0}}, ""},
      {"NYX14ZQ01", {{7, 0}, {0, 0}}, ""},
      {"NYX12ZQ01", {{1, 0}}, "\tbsf\tFSR,5\t\t;select bank 1\n"},
      {"NYX12ZQ01", {{0, 0}}, "\tclrf\tFSR\t\t;select bank 0\n"},
  };
  for (const Case &c : cases) {
    std::string got = inDriver({"--chip=" + c.chip}, [&] {
      std::string last;
      // The text is overwritten by each call, so the earlier ones merely set the remembered bank.
      // They have to run in the same child as the last one, for that memory is lost with the
      // process.
      for (const auto &call : c.calls) last = written([&](FILE *f) { write_bank_select(f, call.first, call.second); });
      return last;
    });
    std::string seq;
    for (const auto &call : c.calls) seq += testutil::strprintf("%d%s ", call.first, call.second ? "!" : "");
    EXPECT_EQ(got, "@@" + c.want) << c.chip << " " << seq;
  }
}

// The configuration and ID words of the device's ranges, or of its family's
// where the description has none; any other address is the internal check.
TEST_F(Nyx1xSetup, ConfigurationAndIdWords) {
  // The org is the offset within the range, not the address: 8008h in a range starting at 8007h
  // gives 0x1, and ID word 2003h gives 0x3. The psect follows from the range that holds the
  // address.
  struct Case {
    std::string chip;
    uint64_t address, value;
    std::string want;
  } cases[] = {
      {"NYX14ZQ01", 0x2007, 0x3FFF, "\tpsect\tconfig\n\t\torg 0x0\n\t\tdw 0x3FFF\n"},
      {"NYX14ZQ01", 0x2001, 0x12, "\tpsect\tidloc\n\t\torg 0x1\n\t\tdw 0x12\n"},
      {"NYX14ZQ01", 0x2003, 0x7F, "\tpsect\tidloc\n\t\torg 0x3\n\t\tdw 0x7F\n"},
      {"EMIDFIX", 0x8008, 0x1FFF, "\tpsect\tconfig\n\t\torg 0x1\n\t\tdw 0x1FFF\n"},
      {"BASEFIX", 0x400, 0xFFF, "\tpsect\tconfig\n\t\torg 0x0\n\t\tdw 0xFFF\n"},
  };
  for (const Case &c : cases) {
    std::string got = configured({"--chip=" + c.chip}, [&] {
      return written([&](FILE *f) { target_write_config_word(f, c.address, 0x3FFF, c.value); });
    });
    EXPECT_EQ(got, "@@" + c.want) << c.chip << " " << hex(c.address);
  }
  // The three addresses lie just outside the ranges: one above the configuration word at 2007h,
  // one below the first ID word at 2000h and one above the last at 2003h.
  for (uint64_t address : {0x2008ull, 0x1FFFull, 0x2004ull}) {
    std::string got = configured({"--chip=NYX14ZQ01"}, [&] {
      zeldebug_assertMode = ZDB_ASSERT_WARNING;
      return written([&](FILE *f) { target_write_config_word(f, address, 0x3FFF, 0x3FFF); });
    });
    EXPECT_NE(got.find("(1501) assertion failure: !\"configuration address outside the configuration and ID memory\""),
              std::string::npos)
        << got;
    EXPECT_EQ(got.substr(got.find("@@")), "@@") << hex(address);
  }
  // The filler ends in the internal check and writes nothing even at 2007h, an address at which a
  // configuration word itself is accepted.
  std::string filler = configured({"--chip=NYX14ZQ01"}, [] {
    zeldebug_assertMode = ZDB_ASSERT_WARNING;
    return written([](FILE *f) { target_write_config_filler(f, 0x2007); });
  });
  EXPECT_NE(filler.find("(1501) assertion failure"), std::string::npos) << filler;
  EXPECT_EQ(filler.substr(filler.find("@@")), "@@");
}

// The reset-bits block at the byte the set-up reserved, selecting bank 0
// by movlb where the core has it and by the bank register's bits elsewhere.
TEST_F(Nyx1xSetup, ResetBitsSavedBeforeTheFirstClrwdt) {
  const std::string head = "\n\t; Save the TO, PD bit states before they are cleared by clrwdt instruction\n"
                           "\tglobal\t___resetbits\n\tglobal\t___powerdown\n\tglobal\t___timeout\n";
  // The two flags are bit addresses: the byte's address times eight plus the bit's number. For the
  // byte at 32 that makes 259 for bit 3 and 260 for bit 4.
  const std::string bits = "\t___powerdown\tequ\t(___resetbits*8)+3\n\t___timeout\tequ\t(___resetbits*8)+4\n";
  const std::string save = "\tmovf STATUS,w\n\tmovwf ___resetbits\n";
  struct Case {
    std::string chip, select;
  } cases[] = {
      {"NYX14ZQ01", "\tclrf\tSTATUS\t\t;select bank 0\n"},
      {"NYX12ZQ01", "\tclrf\tFSR\t\t;select bank 0\n"},
      {"NYX12ZQ02", "\tmovlb\t0\t\t;select bank 0\n"},
      {"NYX16ZQ01", "\tmovlb\t0\t\t;select bank 0\n"},
  };
  for (const Case &c : cases) {
    std::string got = configured({"--chip=" + c.chip, "--runtime=+resetbits"}, [] {
      /* Bank 0 is already selected: the block selects it all the same. */
      written([](FILE *f) { nyx1xstartup_selectBank0(f, 1); });
      // The address is put in front, with a bar behind it, because it differs between devices. The
      // test cuts it out again and builds the expected equ line from it, so the block and the
      // set-up must agree on the byte.
      return testutil::strprintf("%llu|", (unsigned long long)nyx1xsetup_resetbitsAddress()) +
             written([](FILE *f) { write_resetbits_save(f); });
    });
    size_t bar = got.find('|');
    ASSERT_NE(bar, std::string::npos) << got;
    std::string address = got.substr(2, bar - 2);
    EXPECT_EQ(got.substr(bar + 1), head + "\t___resetbits\tequ\t" + address + "\n" + bits + c.select + save) << c.chip;
    if (c.chip == "NYX14ZQ01") {
      // 32 is 20h, the first byte of BANK0, and the same byte that the reservation test finds
      // removed from the class.
      EXPECT_EQ(address, "32");
    }
  }
  // A core of another family: the check, and no block after the address.
  std::string other = inDriver({"--chip=NYX14ZQ01"}, [&] {
    co.chip = chip_find(ORVIK_STAGE "/nyx/dat/nyxc-18.ini", "NYX18ZQ01");
    if (co.chip == nullptr) return std::string("no device");
    zeldebug_assertMode = ZDB_ASSERT_WARNING;
    return written([](FILE *f) { write_resetbits_save(f); });
  });
  EXPECT_NE(other.find("(1501) assertion failure: !\"unknown architecture code\""), std::string::npos) << other;
  // No set-up ran in this child, so no byte is reserved and the address is written as 0. The block
  // ends there, since the check comes before the bit names and the bank selection.
  EXPECT_EQ(other.substr(other.find("@@")), "@@" + head + "\t___resetbits\tequ\t0\n");
}

// Bank 0 if needed: movlb only when another or no bank is known selected.
TEST(Nyx1xStartup, BankZeroByMovlbOnlyWhenNeeded) {
  struct Case {
    std::string chip;
    std::vector<int> before;  /* banks selected first, forced */
    std::string want;
  } cases[] = {
      {"NYX16ZQ01", {}, "\tmovlb\t0\t\t;select bank 0\n"},
      {"NYX16ZQ01", {0}, ""},
      {"NYX16ZQ01", {2}, "\tmovlb\t0\t\t;select bank 0\n"},
      {"NYX12ZQ03", {0}, ""},
      {"NYX14ZQ01", {1}, "\tbcf\tSTATUS,5\t\t;select bank 0\n"},
      {"NYX14ZQ01", {0}, ""},
  };
  for (const Case &c : cases) {
    std::string got = inDriver({"--chip=" + c.chip}, [&] {
      for (int b : c.before)
        written([&](FILE *f) {
          // Bank 0 goes through the function under test and other banks through write_bank_select.
          // Both update the same remembered bank, which is why the last, unforced call can leave
          // the instruction out after bank 0 and must write it after bank 2.
          if (b == 0) nyx1xstartup_selectBank0(f, 1);
          else write_bank_select(f, b, 1);
        });
      // On a core without movlb the unforced call falls back to single bits: after bank 1 it has
      // to clear bit 5 alone.
      return written([](FILE *f) { nyx1xstartup_selectBank0(f, 0); });
    });
    EXPECT_EQ(got, "@@" + c.want) << c.chip << " after " << c.before.size();
  }
}

// The baseline devices' calibration key is the OSCCAL register's data
// address, which the start-up code selects and writes with movwf.
TEST(Nyx1xStartup, BaselineCalibrationKeyIsTheRegistersAddress) {
  for (const char *name : {"NYX12ZQ01", "NYX12ZQ02", "NYX12ZQ03"}) {
    const ChipInfo *chip = chip_find(ORVIK_STAGE "/nyx/dat/nyxc.ini", name);
    ASSERT_NE(chip, nullptr) << name;
    // This is the 5 that appears as movwf 5 in the start-up body of the baseline devices. A
    // different key in the description would send the calibration value to another register.
    EXPECT_EQ(chip->c_chip.osccal, 5u) << name;
  }
}

// The family sets no programming unit: each word is listed alone, at its
// offset in the CONFIG range.
TEST_F(Nyx1xSetup, ConfigurationListingWordByWord) {
  std::string got = configured({"--chip=NYX14ZQ01", "--runtime=+config"}, [] {
    config_setup();
    return written([](FILE *f) { write_config_listing(f); });
  });
  // The value after 0x is left open, since it depends on the device's default word. What is pinned
  // is the psect and the offset 0x0 of the first word.
  EXPECT_NE(got.find("\tpsect\tconfig\n\t\torg 0x0\n\t\tdw 0x"), std::string::npos) << got;
}

// The module body of one or two writes in a run (the prelink's, then the
// final one's with the prelink's symbols): the fragments the last write
// must hold in this order, and those it must not hold.
TEST_F(Nyx1xSetup, StartupBodyOfEachFamily) {
  // The symbols steer the final module: a __L and __H pair that differ mean the psect holds code.
  // With __Lpowerup and __Hpowerup the body jumps to powerup instead of noting that there is none,
  // and with the intentry pair it counts an interrupt routine. The numbers in the symbol files are
  // hexadecimal, so 10 to 210 is a length of 200h.
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string sym;     /* the prelink's symbol file; empty: a single write */
    int reentrant;       /* the code generator found reentrant functions */
    // The stack range 2000h-203Fh holds 64 bytes. With --stack=software:auto:20 and an interrupt
    // it is split into 44 for main and 20 for the interrupt, as split_stack_sizes does above;
    // without an interrupt main gets the 64.
    uint32_t stackLo, stackHi;  /* the final link's stack range; 0, 0 for none */
    std::vector<std::string> want, lack;
  } cases[] = {
      {"baseline, user value and debugger", {"--chip=NYX12ZQ01", "--runtime=+oscval:3C", "--debugger=pylon2"}, "", 0, 0, 0,
       {"\tprocessor\tNYX12ZQ01\n\n", "reset_vec:\n\tmovlw 03Ch\t;user defined oscillator calibration value\n\tpsect\treset_wrap\n",
        "reset_wrap:\n\tnop\t; NOP inserted due to debugger requirements\n\n\tclrf\tFSR\t\t;select bank 0\n"},
       {"ds 1", "intentry", "; No interrupt routine"}},
      {"baseline power-up of 256 words", {"--chip=NYX12ZQ01", "--runtime=-osccal"}, "__Lpowerup 10 0 CODE 0\n__Hpowerup 210 0 CODE 0\n", 0,
       0, 0,
       {"; Power-up routine detected. Jumping to powerup - assumes powerup will jump back to start\n"
        "\tgoto\tpowerup & 0x1FF | (reset_wrap & not 0x1FF)\n\n\n\tpsect\tinit\nstart:\n\tclrf\tFSR\t\t;select bank 0\n\tpsect\tend_init\n"},
       {"No powerup routine", "movwf\t5"}},
      {"enhanced baseline without interrupt", {"--chip=NYX12ZQ02", "--codeoffset=10"}, "", 0, 0, 0,
       {"\tpsect\tintentry,class=ENTRY,delta=2\n\tglobal\tintlevel0,", "\tmovlb\t0\t\t;select bank 0\n\tmovwf\t5\t\t;calibrate oscillator\n",
        "\t; No powerup routine\n\n\n\tpsect\tinit\nstart:\n\tmovlb\t0\t\t;select bank 0\n\tpsect\tend_init\n"},
       {"prestart", "No interrupt routine"}},
      {"driver configuration, checksum and serial", {"--chip=NYX14ZQ01", "--pragmaconfig=driver", "--checksum=0-7FD@7FE", "--serial=1234@3FE"},
       "", 0, 0, 0,
       {"\tINDF\tset\t0\n\n\tpsect\tconfig,class=CONFIG,delta=2,space=4,noexec\n\tpsect\tidloc,class=IDLOC,delta=2,space=5,noexec\n"
        "\tPSECT\tchecksum,class=CODE,space=0,noexec\n\tGLOBAL\t__checksum0\n__checksum0:\n\n"
        "\tPSECT\tserial,class=CODE,space=0,noexec\n\tGLOBAL\t__serial0\n__serial0:\n\n\tSTATUS\tequ\t3\n"},
       {"OSCCAL"}},
      {"mid-range calibration and interrupt", {"--chip=OSCFIX"}, "__Lintentry 8 0 CODE 0\n__Hintentry 10 0 CODE 0\n", 0, 0, 0,
       {"\tOSCCAL\tequ\t0x8F\n\tpsect\tosccal,class=CODE,delta=2\nglobal ___osccal_val\n___osccal_val:\n"
        "\t;oscillator constant would be pre-programmed here\n\tSTATUS\tequ\t3\n",
        "\t; No powerup routine\n\tglobal start\n\n; jump to start\n\tgoto\tstart & 0x7FF | (reset_vec & not 0x7FF)\n\n\n\n",
        "\tpsect\tend_init\n\tbsf\tSTATUS,5\t\t;select bank 1\n\tfcall\t___osccal_val\nmovwf\t0x8F ^ 0x80\n"
        "\tbcf\tSTATUS,5\t\t;select bank 0\n\tglobal start_initialization\n"},
       {"No interrupt routine"}},
      {"mid-range user value", {"--chip=OSCFIX", "--runtime=+oscval:2a"}, "", 0, 0, 0,
       {"___osccal_val:\n\tretlw\t0x2A\t;user defined oscillator constant\n"}, {"pre-programmed"}},
      {"enhanced profiling, errata and power-up", {"--chip=CLKFIX", "--runtime=+flp", "--errata=+clocksw"},
       "__Lpowerup 10 0 CODE 0\n__Hpowerup 14 0 CODE 0\n", 0, 0, 0,
       {"\tPCLATH\tequ\t0Ah\n\tGLOBAL\t_HAS_FUNCTIONLEVELPROF_\n\t_HAS_FUNCTIONLEVELPROF_\tequ\t1\n",
        "reset_vec:\n\t; CLOCKSW errata - PC becomes invalid when restoring from an interrupt during a BRA or BRW instruction\n"
        "\tmovlb\t1\t\t;select bank 1\n\tOSCCON\tequ\t099h\n\tbsf\t(OSCCON)&07Fh,6\n\n",
        "\tljmp\tpowerup\n\n\t; No interrupt routine\n\n\n\tpsect\tinit\nstart:\n\tmovlb\t0\t\t;select bank 0\n",
        "\tglobal ___stacklo, ___stackhi\n\t___stacklo\tequ\t0\n\t___stackhi\tequ\t0\n\n\n\tpsect\tstack,class=STACK,space=2,noexec\n"
        "\tglobal ___sp,___int_sp\n\t___sp:\n\t___int_sp:\n\tpsect\tend_init\n\tglobal start_initialization\n"},
       {"Stack space", "No powerup routine"}},
      {"enhanced reentrant stack with interrupt", {"--chip=NYX16ZQ01", "--stack=software:auto:20"},
       "__Lintentry 8 0 CODE 0\n__Hintentry 10 0 CODE 0\n", 1, 0x2000, 0x203F,
       {"\n;Initialize the stack pointer (FSR1)\n;Stack space: 02000h-0203Fh (64 bytes)\n\n\tfsr1l\tequ\t6\n\tfsr1h\tequ\t7\n"
        "\tglobal ___stacklo, ___stackhi\n\t___stacklo\tequ\t02000h\n\t___stackhi\tequ\t0203Fh\n\n"
        "\n\tpsect\tstack,class=STACK,space=2,noexec\n\tglobal ___sp,___int_sp\n\t___sp:\n\tds 44\n\n\t___int_sp:\n\tds 20\n\n"},
       {"No interrupt routine"}},
      {"enhanced reentrant stack without interrupt", {"--chip=NYX16ZQ01", "--stack=software"}, "", 1, 0x2000, 0x203F,
       {"\t___sp:\n\tds 64\n\n\t___int_sp:\n"
        "\t;No data stack will be allocated for the interrupt as no interrupt function was detected\n\n\tpsect\tend_init\n"},
       {}},
      /* The final module goes on from the bank the prelink's left. */
      {"bank state carried to the final module", {"--chip=NYX16ZQ01"}, "__Lx 0 0 CODE 0\n", 0, 0, 0,
       {"\tpsect\tend_init\n\tglobal start_initialization\n"}, {"movlb"}},
  };
  for (const Case &c : cases) {
    std::string sym = c.sym.empty() ? "" : put("p.sym", c.sym);
    std::string got = configured(c.args, [&] {
      // Set inside the child, so the flag of one case does not carry over into the next.
      gFeatures.reentrant = c.reentrant;
      std::string text;
      symt_init();
      // With symbols given, the prelink's module is written first and its text thrown away. It is
      // needed for its effects: the bank it leaves selected is where the final module starts. The
      // last case gives one otherwise unused symbol just to get this first write, after which no
      // movlb may appear.
      if (!sym.empty()) {
        text = written([](FILE *f) { target_write_startup_body(f, 1); });
        read_symbol_file(sym.c_str());
      }
      // Has to come before the final write, which prints the range and sizes the stack from it. An
      // upper end of 0 means that the case has no range.
      if (c.stackHi) link_setStackRange(c.stackLo, c.stackHi);
      text = written([](FILE *f) { target_write_startup_body(f, 0); });
      // The interrupt flag found during the write is added behind a bar, and the last check of the
      // loop compares it.
      return text + testutil::strprintf("|%d", nyx1xlink_interrupt());
    });
    size_t at = got.find("@@");
    ASSERT_NE(at, std::string::npos) << c.name << ": " << got;
    std::string body = got.substr(at + 2);
    // The search for a fragment starts where the one before it ended, so the fragments must appear
    // in the listed order and cannot overlap. After a miss the position stays, and the remaining
    // fragments are still looked for.
    size_t from = 0;
    for (const std::string &w : c.want) {
      size_t p = body.find(w, from);
      EXPECT_NE(p, std::string::npos) << c.name << ": lacks\n" << w << "\nin\n" << body;
      if (p != std::string::npos) from = p + w.size();
    }
    for (const std::string &w : c.lack) EXPECT_EQ(body.find(w), std::string::npos) << c.name << ": holds " << w << "\n" << body;
    const std::string last = "\tljmp start_initialization\t;jump to C runtime clear & initialization\n|";
    int intentry = c.sym.find("__Lintentry") != std::string::npos;
    // The text must end with the jump, the bar and one digit. That digit is 1 exactly when the
    // symbols include __Lintentry, the sign of an interrupt routine in these cases.
    EXPECT_EQ(body.substr(body.size() - last.size() - 1), last + (intentry ? "1" : "0")) << c.name;
  }
}

// A core of another family: the fixed block and the jump, the check, no writer.
TEST(Nyx1xStartup, BodyOfAnUnknownCoreIsTheCheck) {
  std::string got = inDriver({"--chip=NYX14ZQ01"}, [] {
    // The device is exchanged after the options were read, so the writer meets a core outside its
    // families while the rest of the driver's state is in order.
    co.chip = chip_find(ORVIK_STAGE "/nyx/dat/nyxc-18.ini", "NYX18ZQ01");
    if (co.chip == nullptr) return std::string("no device");
    zeldebug_assertMode = ZDB_ASSERT_WARNING;
    return written([](FILE *f) { target_write_startup_body(f, 0); });
  });
  EXPECT_NE(got.find("(1501) assertion failure: !\"unknown architecture code\""), std::string::npos) << got;
  std::string body = got.substr(got.find("@@") + 2);
  EXPECT_EQ(body.find("STATUS"), std::string::npos) << body;
  // The full text is compared: the fixed declarations and the closing jump are the same for any
  // core, and nothing stands between them, neither register names nor a reset or stack part.
  EXPECT_EQ(body, "\tprocessor\tNYX18ZQ01\n\n\tglobal\t_main,start,reset_vec\n\tfnroot\t_main\n\tpsect\tcode,class=CODE,delta=2\n"
                  "\tpsect\tpowerup,class=CODE,delta=2\n\tpsect\treset_vec,class=CODE,delta=2\n\tpsect\tmaintext,class=CODE,delta=2\n"
                  "\tC\tset\t0\n\tZ\tset\t2\n\tPCL\tset\t2\n\tINDF\tset\t0\n\n"
                  "\tglobal start_initialization\n\tljmp start_initialization\t;jump to C runtime clear & initialization\n");
}

}  // namespace
