// nyxc's C runtime hooks: the library names, the code generator's feature
// lines, the runtime sources of each stage and the psect descriptions of the
// memory summary, read through the driver's own option table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "chipinfo.h"
#include "driver.h"
#include "drivertest.h"
#include "lists.h"
#include "nyx1x_setup.h"
#include "registry.h"
#include "target.h"
#include "testutil.h"
#include "vector.h"
#include "zeldebug.h"

namespace {

// Reads the words in a forked child, sets the device up as a run does and
// runs body there: the child's messages, then body's text after "@@".
std::string inDriver(const std::vector<std::string> &args, const std::function<std::string()> &body) {
  testutil::ChildRun r = testutil::runInChild([&] {
    int err = dup(2);
    dup2(err, 1);
    std::vector<std::string> words{"-Q"};
    words.insert(words.end(), args.begin(), args.end());
    drivertest::readOptions(words);
    target_configure();
    std::string s = body();
    fflush(nullptr);
    dprintf(err, "@@%s", s.c_str());
    exit(0);
  });
  return r.err;
}

// The body's text alone, without the set-up's messages (a device's own
// warnings of options it cannot have).
std::string body(const std::string &got) {
  size_t at = got.find("@@");
  return at == std::string::npos ? "<no body> " + got : got.substr(at + 2);
}

std::string bank0(void) {
  const DiscreteRange *t = find_class_in_spaces(co.spaces, "BANK0")->total;
  std::string r;
  for (const DiscreteRange *u = find_class_in_spaces(co.spaces, "BANK0")->used; u; u = u->next)
    r += testutil::strprintf("%X-%X ", u->lo, u->hi);
  return testutil::strprintf("total %X used ", t ? t->lo : 0) + r;
}

TEST(Nyx1xRuntime, LibraryNames) {
  struct Case {
    std::vector<std::string> args;
    std::string want;  /* stdlib intlib, the prefixed "libc", the runtime name of "x" */
  } cases[] = {
      {{"--chip=NYX16ZQ01"}, "nyx-stdlib-d24-sz nyx-intlib-d24-sz mrnyx--libc mrnyx--x"},
      {{"--chip=NYX14ZQ01"}, "nyx-stdlib-d24-sz nyx-intlib-d24-sz mrnyx--libc mrnyx--x"},
      /* --opt=local outside C99 makes double 32 bits, whatever --double says */
      {{"--chip=NYX16ZQ01", "--opt=+local", "--double=24"}, "nyx-stdlib-d32-sz nyx-intlib-d32-sz mrnyx-dlibc mrnyx-dx"},
      {{"--chip=NYX16ZQ01", "--opt=3"}, "nyx-stdlib-d24-sp nyx-intlib-d24-sp mrnyx--libc mrnyx--x"},
      {{"--chip=NYX16ZQ01", "--std=c99"}, "nyx-stdlib-d32-sz nyx-intlib-d32-sz mrnyx-dlibc mrnyx-dx"},
      {{"--chip=NYX16ZQ01", "--double=32"}, "nyx-stdlib-d32-sz nyx-intlib-d32-sz mrnyx-dlibc mrnyx-dx"},
  };
  for (const Case &c : cases) {
    std::string got = inDriver(c.args, [] {
      const char *x = "x";
      const char *n = target_runtime_library_name(x);
      return std::string(target_library_variant("nyx-stdlib")) + " " + target_library_variant("nyx-intlib") + " " +
             target_library_variant("libc") + " " + n + (n == x ? " (the argument)" : "");
    });
    EXPECT_EQ(got, "@@" + c.want) << c.args.back();
  }
  // The prefix goes before the file part of a name with a directory.
  EXPECT_EQ(inDriver({"--chip=NYX14ZQ01", "--double=32"},
                     [] {
                       return std::string(target_library_variant("sub/libc")) + " " + target_runtime_library_name("/abs/x") +
                              " " + target_runtime_library_name("a/b/");
                     }),
            "@@sub/mrnyx-dlibc /abs/mrnyx-dx a/b/mrnyx-d");
  // A kvg program (from the feature list) under C90 takes the same sizes.
  EXPECT_EQ(inDriver({"--chip=NYX14ZQ01"},
                     [] {
                       target_set_kvg(1);
                       return std::string(target_library_variant("nyx-stdlib"));
                     }),
            "@@nyx-stdlib-d32-sz");
}

// The runtime sources of a stage, relative to the install's runtime source
// directory ("!" before a path outside it), then "P" when -P was turned on.
std::string sources(uint32_t stage) {
  const char *dir = reg_instdir(REG_SOURCES);
  std::string prefix = std::string(dir) + "/", r;
  Vector *v = target_runtime_sources(stage);
  for (uint32_t i = 0; i < vec_size(v); i++) {
    const TargetSource *s = (const TargetSource *)vec_elementAt(v, i);
    std::string p = s->path;
    r += (p.rfind(prefix, 0) == 0 ? p.substr(prefix.size()) : "!" + p) + (s->library ? "(lib)" : "") + " ";
    free(vec_elementAt(v, i));
  }
  vec_destroy(v);
  return r + (co.ppAsm ? "P" : "");
}

TEST(Nyx1xRuntime, StageZeroSources) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {{"--chip=NYX12ZQ01"}, ""},
      {{"--chip=NYX12ZQ03"}, ""},
      {{"--chip=NYX14ZQ01"}, "nyx/__eeprom.c "},
      {{"--chip=NYX16ZQ01"}, "nyx/compiler_support.c "},
      {{"--chip=NYX16ZQ02"}, "nyx/__eeprom.c nyx/compiler_support.c "},
      {{"--chip=NYX16ZQ01", "--debugger=frostline"}, "nyx/frostline/__dc16.c nyx/frostline/__spi16.c nyx/compiler_support.c "},
      /* frostline's sources only on the enhanced mid-range */
      {{"--chip=NYX14ZQ01", "--debugger=frostline"}, "nyx/__eeprom.c "},
      {{"--chip=NYX16ZQ01", "--runtime=+flp"},
       "nyx/profile/__flp_nyx14e_send_entry.as nyx/profile/__flp_nyx14e_send_exit.as nyx/compiler_support.c P"},
      /* profiling leaves frostline's sources out */
      {{"--chip=NYX16ZQ01", "--runtime=+flp", "--debugger=frostline"},
       "nyx/profile/__flp_nyx14e_send_entry.as nyx/profile/__flp_nyx14e_send_exit.as nyx/compiler_support.c P"},
      /* the set-up takes profiling back on a mid-range device */
      {{"--chip=NYX14ZQ01", "--runtime=+flp"}, "nyx/__eeprom.c "},
  };
  for (const Case &c : cases) EXPECT_EQ(body(inDriver(c.args, [] { return sources(0); })), c.want) << c.args.back();
  // The C99 library has a source directory of its own.
  EXPECT_EQ(inDriver({"--chip=NYX16ZQ01", "--std=c99"}, [] {
              reg_set_c_stdlib("c99");
              return std::string(reg_instdir(REG_SOURCES)).substr(std::string(ORVIK_STAGE).size()) + " " + sources(0);
            }),
            "@@/nyx/sources/c99 nyx/compiler_support.c ");
}

TEST(Nyx1xRuntime, FeatureLines) {
  struct Case {
    std::vector<std::pair<const char *, const char *>> lines;
    std::string want;  /* stage 1's sources, then the stackcall and resetbits bits */
  } cases[] = {
      {{}, "| stackcall 0 resetbits 0"},
      {{{"any_eeprom_read___", "1"}, {"any_eeprom_write___", "0"}}, "nyx/__eeread.c | stackcall 0 resetbits 0"},
      {{{"any_eeprom_write___", "1"}}, "nyx/__eewrite.c | stackcall 0 resetbits 0"},
      {{{"any_eeprom_read___", "1"}, {"any_eeprom_write___", "yes"}}, "nyx/__eeread.c nyx/__eewrite.c | stackcall 0 resetbits 0"},
      /* a later line takes the flag back */
      {{{"any_eeprom_read___", "1"}, {"any_eeprom_read___", "0"}}, "| stackcall 0 resetbits 0"},
      {{{"any_stackcall___", "1"}}, "| stackcall 1 resetbits 0"},
      {{{"any_resetbits___", "0"}}, "| stackcall 0 resetbits 0"},
      {{{"any_other___", "1"}, {"any_eeprom___", "1"}}, "| stackcall 0 resetbits 0"},
  };
  for (const Case &c : cases) {
    std::string got = inDriver({"--chip=NYX14ZQ01"}, [&] {
      for (const auto &l : c.lines) target_feature_marker(l.first, l.second);
      std::string s = sources(1);
      return s + "| stackcall " + std::to_string(!!(co.runtime & RT1X_STACKCALL)) + " resetbits " +
             std::to_string(!!(co.runtime & RT1X_RESETBITS));
    });
    EXPECT_EQ(got, "@@" + c.want) << (c.lines.empty() ? "no lines" : c.lines[0].first);
  }
  // Off clears the user's --runtime=+stackcall; an unknown line keeps it.
  EXPECT_EQ(inDriver({"--chip=NYX14ZQ01", "--runtime=+stackcall"},
                     [] {
                       target_feature_marker("any_unknown___", "0");
                       std::string r = std::to_string(!!(co.runtime & RT1X_STACKCALL));
                       target_feature_marker("any_stackcall___", "0");
                       return r + std::to_string(!!(co.runtime & RT1X_STACKCALL));
                     }),
            "@@10");
  // Another stage is the internal check and no source.
  std::string got = inDriver({"--chip=NYX14ZQ01"}, [] {
    zeldebug_assertMode = ZDB_ASSERT_WARNING;
    return sources(2);
  });
  EXPECT_NE(got.find("(1501) assertion failure: !\"runtime sources of an unknown stage\""), std::string::npos) << got;
  EXPECT_EQ(got.substr(got.find("@@")), "@@");
}

TEST(Nyx1xRuntime, ResetBitsLineReservesOneByteOnce) {
  std::string got = inDriver({"--chip=NYX14ZQ01"}, [] {
    std::string r = bank0() + testutil::strprintf("at %llX | ", (unsigned long long)nyx1xsetup_resetbitsAddress());
    target_feature_marker("any_resetbits___", "1");
    target_feature_marker("any_resetbits___", "1");
    return r + bank0() + testutil::strprintf("at %llX bit %d", (unsigned long long)nyx1xsetup_resetbitsAddress(),
                                             !!(co.runtime & RT1X_RESETBITS));
  });
  EXPECT_EQ(got, "@@total 20 used 70-7F at 0 | total 20 used 20-20 70-7F at 20 bit 1");
  // Under --runtime=+resetbits the set-up reserved it already: the line adds nothing.
  got = inDriver({"--chip=NYX14ZQ01", "--runtime=+resetbits"}, [] {
    target_feature_marker("any_resetbits___", "1");
    return bank0() + testutil::strprintf("at %llX", (unsigned long long)nyx1xsetup_resetbitsAddress());
  });
  EXPECT_EQ(got, "@@total 20 used 20-20 70-7F at 20");
  // No free byte in BANK0: one error for the run, and no byte named.
  got = inDriver({"--chip=NYX14ZQ01", "--ram=default,-20-6F"}, [] {
    target_feature_marker("any_resetbits___", "1");
    target_feature_marker("any_resetbits___", "1");
    return testutil::strprintf("at %llX", (unsigned long long)nyx1xsetup_resetbitsAddress());
  });
  EXPECT_EQ(got, "(2620) no free byte in BANK0 to keep the reset status bits\n@@at 0");
}

// The psect entries of the named classes, "CLASS: name/unit ...", each
// class on a line; a class that does not exist is "CLASS -".
std::string psects(const std::vector<std::string> &classes) {
  std::string r;
  for (const std::string &n : classes) {
    MemoryClass *c = find_class_in_spaces(co.spaces, n.c_str());
    r += n + (c ? ":" : " -");
    for (PsectEntry *p = c ? c->psects : nullptr; p; p = p->next) r += testutil::strprintf(" %s/%u", p->name, p->unit);
    r += "\n";
  }
  return r;
}

std::string described(const std::vector<std::string> &classes) {
  define_psect_classes();
  return psects(classes);
}

TEST(Nyx1xPsects, EntriesOfTheInstalledDevices) {
  struct Case {
    std::string chip;
    std::vector<std::string> classes;
    std::string want;
  } cases[] = {
      /* one RAMBANK range: bank 0's psects only, of the four banks */
      {"NYX14ZQ01",
       {"BANK0", "BANK1", "COMMON", "EEDATA", "ENTRY", "STRING", "STACK"},
       "BANK0: cstackBANK0/2 bssBANK0/2 dataBANK0/2 dataBANK0l/2 dataBANK0h/2 nvBANK0/2 bitbssBANK0/1 bitnvBANK0/1\n"
       "BANK1:\n"
       "COMMON: cstackCOMMON/2 bssCOMMON/2 dataCOMMON/2 nvCOMMON/2 bitbssCOMMON/1 bitnvCOMMON/1\n"
       "EEDATA: eeprom_data/2\n"
       "ENTRY: functab/3\n"
       "STRING: strings/3\n"
       "STACK: stack/2\n"},
      {"NYX14ZQ01",
       {"CODE", "STRCODE", "CONFIG", "IDLOC", "ABS1"},
       "CODE: idataBANK0/3 maintext/3 text/3 ctext/3 powerup/3 cinit/3 reset_vec/3 clrtext/3 stringtext/3 jmp_tab/3 "
       "intentry/3 idata/3 strings/3 init/3 end_init/3 stringtab/3 cstrings/3 const/3 code/3\n"
       "STRCODE: stringtext/3\n"
       "CONFIG: config/3\n"
       "IDLOC: idloc/2\n"
       "ABS1: abs_s1/2\n"},
      /* baseline: init in ENTRY, no EEPROM space */
      {"NYX12ZQ01",
       {"CODE", "ENTRY", "EEDATA"},
       "CODE: idataBANK0/3 maintext/3 text/3 ctext/3 powerup/3 cinit/3 reset_vec/3 clrtext/3 stringtext/3 jmp_tab/3 "
       "idata12/3 stringtab/3 cstrings/3 const/3 code/3\n"
       "ENTRY: functab/3 init/3 end_init/3 strings12/3\n"
       "EEDATA -\n"},
      {"NYX12ZQ03", {"ENTRY"}, "ENTRY: functab/3 init/3 end_init/3 strings12/3 intentry/3\n"},
      /* two RAMBANK ranges */
      {"NYX12ZQ02", {"BANK1"}, "BANK1: cstackBANK1/2 bssBANK1/2 dataBANK1/2 dataBANK1l/2 dataBANK1h/2 nvBANK1/2 bitbssBANK1/1 "
                               "bitnvBANK1/1\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(body(inDriver({"--chip=" + c.chip}, [&] { return described(c.classes); })), c.want) << c.chip;
  // Descriptions take the bank number; a second call adds no entry twice.
  std::string got = inDriver({"--chip=NYX12ZQ02"}, [] {
    define_psect_classes();
    std::string r = psects({"CODE", "BANK1", "STACK"});
    define_psect_classes();
    MemoryClass *b = find_class_in_spaces(co.spaces, "BANK1"), *code = find_class_in_spaces(co.spaces, "CODE");
    return std::string(psects({"CODE", "BANK1", "STACK"}) == r ? "same " : "changed ") +
           find_psect(b, "bitnvBANK1")->description + " | " + find_psect(b, "dataBANK1h")->description + " | " +
           find_psect(code, "idataBANK1")->description;
  });
  EXPECT_EQ(got, "@@same Persistent Bank 1 bit variables | Data variables in bank 1 | Bank 1 data (ROM image)");
}

// STACK stands at [0, 0] only until the link has placed the stack.
TEST(Nyx1xPsects, StackRangeKeptOnceSet) {
  auto stack = [] {
    const DiscreteRange *t = find_class_in_spaces(co.spaces, "STACK")->total;
    std::string r;
    for (; t; t = t->next) r += testutil::strprintf("%X-%X ", t->lo, t->hi);
    return r;
  };
  std::string got = inDriver({"--chip=NYX14ZQ01"}, [&] {
    define_psect_classes();
    std::string r = stack() + "| ";
    MemoryClass *c = find_class_in_spaces(co.spaces, "STACK");
    free_discrete_ranges(c->total);
    c->total = nullptr;
    add_class_range(c, LIST_TOTAL, 0x40, 0x5F, 0);
    define_psect_classes();
    return r + stack();
  });
  EXPECT_EQ(got, "@@0-0 | 40-5F ");
}

// A description file's own devices: four RAMBANK ranges of eight banks.
class Nyx1xPsectFixture : public testutil::ScratchTest {
 protected:
  std::string dfp;
  void SetUp() override {
    ScratchTest::SetUp();
    dfp = dir + "/dfp";
    ASSERT_EQ(system(("mkdir -p " + dfp + "/nyx/dat").c_str()), 0);
    ASSERT_TRUE(testutil::writeFile(dfp + "/nyx/dat/nyxc.ini",
                                    "ARCH=NYX14\n[EIGHTFIX]\nPROCID=14F9\nROMSIZE=800\nPCBITS=B\nPAGESIZE=800\nBANKS=8\n"
                                    "BANKSELBITS=3\nBANKSIZE=80\nSTACKDEPTH=8\nRAMBANK=20-6F,A0-EF,120-16F,1A0-1EF\n"
                                    "COMMON=70-7F\n"));
  }
};

TEST_F(Nyx1xPsectFixture, BanksOfTheRambankRangesOnly) {
  std::string got = inDriver({"--dfp=" + dfp, "--chip=EIGHTFIX"}, [] {
    define_psect_classes();
    std::string r;
    for (uint32_t b = 0; b < 8; b++) {
      MemoryClass *c = find_class_in_spaces(co.spaces, testutil::strprintf("BANK%u", b).c_str());
      r += testutil::strprintf("%u:%s ", b, c == nullptr ? "-" : c->psects ? c->psects->name : "none");
    }
    MemoryClass *code = find_class_in_spaces(co.spaces, "CODE");
    for (PsectEntry *p = code->psects; p; p = p->next)
      if (strncmp(p->name, "idata", 5) == 0) r += std::string(p->name) + " ";
    return r;
  });
  EXPECT_EQ(got, "@@0:cstackBANK0 1:cstackBANK1 2:cstackBANK2 3:cstackBANK3 4:none 5:none 6:none 7:none "
                 "idataBANK0 idataBANK1 idataBANK2 idataBANK3 idata ");
}

}  // namespace
