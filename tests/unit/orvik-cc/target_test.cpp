// The device family test, the translators of device, language,
// optimisation, memory and runtime options, the command-file word and the
// device lists read from a device-support file.
#include <gtest/gtest.h>


#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "alert.h"
#include "cmdline.h"
#include "devices.h"
#include "gccopt.h"
#include "osdep.h"
#include "spawn.h"
#include "stringcache.h"
#include "testutil.h"
#include "translate.h"
#include "vector.h"

namespace {

const int NONE = GCCOPT_TYPE_NONE, NYX = GCCOPT_TYPE_NYX, NYX18 = GCCOPT_TYPE_NYX18, TAMB = GCCOPT_TYPE_TAMB;

// Shared by capture and the tests. It grows with each message until it is cleared, so a test that
// makes several calls sees all their numbers in order.
std::string gNums;  // message numbers reported, blank-separated
void capture(const char *line) {
  // Takes the first run of digits that stands alone in parentheses, so a line with "(1428)" adds
  // 1428. A line without such a number adds nothing.
  std::cmatch m;
  if (std::regex_search(line, m, std::regex("\\(([0-9]+)\\)"))) gNums += (gNums.empty() ? "" : " ") + m[1].str();
}

std::string joinWords(const Vector *v) {
  std::string r;
  for (uint32_t i = 0; i < vec_size(v); i++) r += (r.empty() ? "" : " ") + std::string((const char *)vec_elementAt(v, i));
  return r;
}

// Runs a line of options through the translator and gives the result back as one line. The input
// is split at white space, so an option holding a blank can't be tested this way. With defaults
// set, the options that the translator adds by itself are included.
std::string translate(int type, const std::string &in, bool defaults = false) {
  Vector *words = vec_new();
  std::istringstream s(in);
  // w is overwritten on each turn, so the vector gets the string cache's pointer and not one into
  // w's buffer.
  for (std::string w; s >> w;) vec_add(words, stringcache_add(w.c_str()));
  Vector *out = options_handler(words, type, nullptr, defaults ? 1 : 0, options_process_callback);
  // The text is copied into a string before the vectors are destroyed, so the result doesn't
  // depend on them.
  std::string r = joinWords(out);
  vec_destroy(out);
  vec_destroy(words);
  return r;
}

using ChildResult = testutil::ChildOutput;

/* fn in a forked child with its output in files, the messages unhooked. */
ChildResult inChild(const std::function<void()> &fn) {
  return testutil::runCaptured([&] {
    // With the hook gone, the messages reach the child's error output, where a test can search
    // their full text. The change is made after the fork, so the parent's hook and gNums stay as
    // they were.
    alert_setOutputHook(nullptr);
    fn();
  });
}

// The option tables, the translation state and the message hook are global to the process, so each
// test starts by setting them up again. Both resets come before options_initialize, which then
// selects the front whose options are known.
class Target : public ::testing::Test {
 protected:
  void SetUp() override {
    static char prog[] = "/opt/orvik/bin/orvik-cc";
    // Static, so that the strings stay valid after SetUp returns, for the tests that follow.
    static char *argv[] = {prog, nullptr};
    // The program name outlives a test, so the command line is parsed just when no name is set
    // yet. The vector of words isn't needed and is destroyed at once.
    if (cmdline_progName() == nullptr) vec_destroy(cmdline_parse(1, argv, nullptr));
    gccopt_reset();
    translate_reset();
    options_initialize(GCCOPT_ORVIKCC, nullptr);
    alert_setOutputHook(capture);
    alert_setWarnLevel(0);
    gNums.clear();
  }
  // The hook is global too. Removing it keeps code that runs after this test from adding to gNums.
  void TearDown() override { alert_setOutputHook(nullptr); }
};

TEST_F(Target, DeviceTypeByExactPrefix) {
  // The word may be a whole option or a bare device name, and case counts: "tb9" is a TAMB device
  // but "TB9" is none. A leading "nyx" is accepted only before a known NYX name, so "nyx" and
  // "nyxtb9" give none. In "-mmcu=tb1=18" the value starts after the first equals sign; taken from
  // the second it would be "18", another family.
  struct {
    const char *word;
    int type;
  } const kCases[] = {
      {"-mcpu=18zq01", NYX18}, {"-mcpu=nyx18zq01", NYX18}, {"-mcpu=16zq01", NYX},   {"-mcpu=12zq03", NYX},
      {"-mcpu=10f2", NYX},     {"-mcpu=nyx14zq01", NYX},   {"-mcpu=wz1", NYX},      {"-mcpu=kxt2", NYX},
      {"-mcpu=kxu3", NYX},     {"-mcpu=tambzq9", TAMB},    {"-mcpu=tb9", TAMB},     {"-mcpu=NYX18ZQ01", NONE},
      {"-mcpu=nyx", NONE},     {"-mcpu=zz99", NONE},       {"-mcpu=TB9", NONE},     {"-mcpu=", NONE},
      {"16zq01", NYX},         {"nyxtb9", NONE},           {"-mmcu=tb1=18", TAMB},  {"-mcpu", NONE},
  };
  for (const auto &c : kCases) EXPECT_EQ(option_DeviceType(c.word), c.type) << c.word;
}

// One row is a line of options for one device family and the line expected from the translator,
// both separated by blanks. An empty out means that the options are dropped, and messages tells
// whether that is reported or silent.
struct Translation {
  int type;
  const char *in, *out;
  const char *messages;  // the numbers reported, blank-separated
};

// The same option can be rewritten for one family and kept or refused for another: "-mplib"
// becomes "--runtime=+plib" for NYX but is dropped with message 1428 for TAMB. A reserved range
// becomes an excluded one with a leading minus, and a middle address is left out:
// "-mreserve=ram@0x100:0x150:0x1ff" gives "--ram=-0x100-0x1ff".
const Translation kTranslations[] = {
    // Device.
    {NYX, "-mcpu=16ZQ01 -mcpu=nyx16zq01", "--chip=16zq01 --chip=16zq01", ""},
    {NYX18, "-mcpu=NYX18ZQ01", "--chip=18zq01", ""},
    {TAMB, "-mcpu=TAMBZQ9", "-mmcu=tambzq9", ""},
    {NYX, "-mdevice=x -mdfp=/d", "--dfp=/d", ""},
    {TAMB, "-mdevice=x -mdfp=/d", "-mdevice=x -mdfp=/d", ""},
    // Language.
    {NYX, "-std=gnu99", "--std=c99", "2054"},
    {NYX, "-std=ISO9899:1990 -std=c89 -std=iso9899:199409 -ansi", "--std=c90 --std=c90 --std=c90 --std=c90", ""},
    {NYX, "-std=C99 -std=c9x -std=iso9899:1999 -std=iso9899:199x", "--std=c99 --std=c99 --std=c99 --std=c99", ""},
    {TAMB, "-std=gnu99 -ansi", "-std=gnu99 -ansi", ""},
    {NYX, "-mqcl", "--ext=qcl", "2050"},
    {NYX, "-mext=iar", "", "2048"},
    {NYX, "-mext=orvik -mext=ORVIK", "", ""},
    {NYX, "-mext=qcl -mext=gnu", "--ext=qcl --ext=gnu", "2044"},
    {TAMB, "-mqcl -mext=gnu -mext=orvik -mext=iar", "-mext=qcl -mext=gnu", "2050 2044 2048"},
    {NYX, "-funsigned-char -fno-signed-char", "--char=unsigned --char=unsigned", ""},
    {NYX, "-fsigned-char -fno-unsigned-char", "--char=signed --char=signed", ""},
    {TAMB, "-funsigned-char -fno-signed-char", "-funsigned-char -fno-signed-char", ""},
    {NYX, "-fshort-double -fno-short-double", "--double=24 --double=32", ""},
    {NYX, "-fshort-float -fno-short-float", "--float=24 --float=32", ""},
    {TAMB, "-fshort-double -fno-short-float", "", "1428 1428"},
    {NYX, "-mc90lib", "--runtime=+c90lib", ""},
    {TAMB, "-mc90lib", "", "1428"},
    // Optimisation.
    {NYX, "-O0", "", ""},
    {NYX, "-O1 -O2 -O3 -Og -Os", "--opt=+1 --opt=+2 --opt=+3 --opt=+debug --opt=+s", ""},
    {NYX, "-flocal -fasmfile", "--opt=+local --opt=+asmfile", ""},
    {TAMB, "-O0 -O2 -Os -flocal", "-O0 -O2 -Os -flocal", ""},
    // Memory, target and output settings.
    {NYX, "-maddrqual=require -memi=wordwrite -merrata=all -mstack=compiled",
     "--addrqual=require --emi=wordwrite --errata=all --stack=compiled", ""},
    {NYX, "-msummary=psect -mundefints=0 -mchecksum=0-ff@100 -mcodeoffset=0x100",
     "--summary=psect --undefints=0 --checksum=0-ff@100 --codeoffset=0x100", ""},
    {NYX, "-fcp=24 -mdebugger=none -mserial=1234@0x10 -mcodecov=ram",
     "--cp=24 --debugger=none --serial=1234@0x10 --codecov=ram", ""},
    {NYX, "-mrom=0-ff -mram=default,-20-2f", "--rom=0-ff --ram=default,-20-2f", ""},
    {TAMB, "-merrata=all -merrata", "-mskip-bug -mskip-bug", ""},
    {TAMB, "-mcodeoffset=0x100 -mcodecov=ram", "-mcodeoffset=0x100 -mcodecov=ram", ""},
    {TAMB, "-maddrqual=x -memi=x -mstack=x -msummary=x -mundefints=x -mchecksum=x", "",
     "1428 1428 1428 1428 1428 1428"},
    {TAMB, "-fcp=x -mdebugger=x -mserial=x -mrom=x -mram=x -mreserve=x", "", "1428 1428 1428 1428 1428 1428"},
    {NYX, "-mreserve=rom@0x10:0x1f -mreserve=ram@0x100:0x1ff", "--rom=-0x10-0x1f --ram=-0x100-0x1ff", ""},
    {NYX, "-mreserve=ram@0x100:0x150:0x1ff", "--ram=-0x100-0x1ff", ""},
    {NYX, "-mmaxichip -mmaxinyx -mshroud", "--maxinyx --maxinyx --shroud", ""},
    {TAMB, "-mmaxinyx -mshroud", "", "1428 1428"},
    // Runtime features.
    {NYX, "-mplib -mno-plib", "--runtime=+plib --runtime=-plib", ""},
    {NYX, "-mivt -mno-ivt -muse-ivt=0x100 -mno-use-ivt", "--runtime=+ivt --runtime=-ivt --runtime=+ivt:0x100 --runtime=-ivt",
     ""},
    {NYX, "-mdownload-hex -mno-download-hex -mdownload -mno-download",
     "--runtime=+download --runtime=-download --runtime=+download --runtime=-download", ""},
    {NYX, "-mstackcall -mno-stackcall", "--runtime=+stackcall --runtime=-stackcall", ""},
    {NYX, "-mresetbits -mno-resetbits -msave-resetbits -mno-save-resetbits",
     "--runtime=+resetbits --runtime=-resetbits --runtime=+resetbits --runtime=-resetbits", ""},
    {NYX, "-mconfig -mno-config -mdefault-config-bits -mno-default-config-bits",
     "--runtime=+config --runtime=-config --runtime=+config --runtime=-config", ""},
    {NYX, "-mosccal -mno-osccal -moscval=0x3400 -mno-oscval",
     "--runtime=+osccal --runtime=-osccal --runtime=+oscval:0x3400 --runtime=-oscval", ""},
    {NYX, "-mkeep-startup -mno-keep-startup", "--runtime=+keep --runtime=-keep", ""},
    {NYX, "-finstrument-functions -fno-instrument-functions", "--runtime=+flp --runtime=-flp", ""},
    {NYX, "-mclink -mno-clink -mcmacros -mno-cmacros",
     "--runtime=+clink --runtime=-clink --runtime=+cmacros --runtime=-cmacros", ""},
    {TAMB, "-mno-ivt -mdownload -mstackcall -mconfig -mosccal -moscval=1 -finstrument-functions",
     "-mno-ivt -mdownload -mstackcall -mconfig -mosccal -moscval=1 -finstrument-functions", ""},
    {TAMB, "-mplib -mresetbits -mkeep-startup -mclink -mcmacros", "", "1428 1428 1428 1428 1428"},
    {NYX, "-mconst-data-in-progmem", "", ""},
    {NYX, "-mno-const-data-in-progmem", "", "1428"},
    {TAMB, "-mno-const-data-in-progmem", "-mno-const-data-in-progmem", ""},
    {NYX, "-mprint-builtins", "--info=builtins", ""},
    {TAMB, "-mprint-builtins", "", ""},
};

TEST_F(Target, Translations) {
  for (const Translation &t : kTranslations) {
    SCOPED_TRACE(std::string(t.type == TAMB ? "TAMB " : "NYX ") + t.in);
    // The translator remembers what it has seen, so the state is cleared for each row and the rows
    // don't depend on their order. Defaults are off here, which leaves only the translated words
    // in the result.
    translate_reset();
    gNums.clear();
    EXPECT_EQ(translate(t.type, t.in), t.out);
    EXPECT_EQ(gNums, t.messages);
  }
}

/* -misa and -mcallgraph are the assembler front's. */
TEST_F(Target, IsaAndCallgraphOfTheAssemblerFront) {
  // SetUp has already chosen the compiler front, so its options are reset before those of the
  // assembler front are loaded.
  gccopt_reset();
  options_initialize(GCCOPT_NYXAS, nullptr);
  // Only the NYX18 family takes -misa. The NYX call and the two options of the TAMB call are
  // refused, which makes the three 1428 numbers checked below, collected over all the calls.
  EXPECT_EQ(translate(NYX18, "-misa=std"), "--isa=std");
  EXPECT_EQ(translate(NYX, "-misa=std"), "");
  EXPECT_EQ(translate(TAMB, "-misa=std -mcallgraph=std"), "");
  EXPECT_EQ(gNums, "1428 1428 1428");
  // The given -mcallgraph replaces the default "--callgraph=none", while the language and warning
  // defaults are still added after it.
  EXPECT_EQ(translate(NYX, "-mcallgraph=std", true), "--callgraph=std --std=c99 --warn=-3");
  EXPECT_EQ(translate_state.callgraph, 1);
}

TEST_F(Target, DefaultsSeeTheFlags) {
  // A default is added after the given words, and only if its option is absent. Here -mdevice is
  // filled in from -mcpu, in lower case; in the next call both -mdevice and
  // -mconst-data-in-progmem are given, so only the linker option is added.
  EXPECT_EQ(translate(TAMB, "-mcpu=TAMBZQ9", true), "-mmcu=tambzq9 -Wl,--info-linker -mdevice=tambzq9 -mconst-data-in-progmem");
  translate_reset();
  EXPECT_EQ(translate(TAMB, "-mcpu=tambzq9 -mdevice=tb9 -mconst-data-in-progmem", true),
            "-mmcu=tambzq9 -mdevice=tb9 -mconst-data-in-progmem -Wl,--info-linker");
  // Without this reset the flags seen in the previous call could still hold back defaults in the
  // next one.
  translate_reset();
  EXPECT_EQ(translate(NYX, "-ansi -w", true), "--std=c90 --msgdisable=0 --callgraph=none --warn=-3");
  translate_reset();
  // The same -w gives one word more than in the call above: "-R-w" is added with c99 but not with
  // c90.
  EXPECT_EQ(translate(NYX, "-std=c99 -w", true), "--std=c99 --msgdisable=0 --callgraph=none --warn=-3 -R-w");
}

TEST_F(Target, MalformedValuesEndTheRun) {
  // The -mreserve rows each break one part of the form memory@start:end: no end address, no "@",
  // nothing after the "@", an unknown memory, or no value at all. Most of the others lack a value
  // that their option needs.
  const char *const kCases[] = {"-mreserve=rom@0x10", "-mreserve=rom0x10:0x1f", "-mreserve=rom@", "-mreserve=eeprom@1:2",
                                "-mreserve", "-mcpu", "-std", "-mext", "-mext=", "-mstack", "-mdfp", "-muse-ivt"};
  for (const char *in : kCases) {
    SCOPED_TRACE(in);
    // A malformed value exits the process, so each word gets a child of its own and the loop can
    // go on.
    ChildResult r = inChild([&] { translate(NYX, in, true); });
    if (std::string(in) == "-muse-ivt") {  // the value is optional there
      // 99 is the status of a child whose function returned instead of exiting, so this word was
      // accepted.
      EXPECT_EQ(r.status, 99);
      continue;
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("(1195) invalid syntax for \"" + std::string(in) + "\" option"), std::string::npos) << r.err;
  }
}

TEST_F(Target, CommandFileWordsReadBackAsWritten) {
  struct {
    const char *word, *line;
  } const kCases[] = {
      {"plain", "plain"},         {"it's", "it\\'s"},           {"a b", "\"a\\ b\""},
      {"-DS=\"x\"", "-DS=\\\"x\\\""}, {"c\\d", "c\\\\d"},       {"x \"y z\"", "\"x\\ \\\"y\\ z\\\"\""},
      {"-DQ='a b'", "\"-DQ=\\'a\\ b\\'\""},
  };
  char *name = nullptr;
  int fd = osdep_tempOpen(nullptr, ".cmd", &name);
  ASSERT_GE(fd, 0);
  FILE *fp = fdopen(fd, "w");
  for (const auto &c : kCases) {
    EXPECT_STREQ(orvikcc_cmdFileWord(c.word), c.line);
    fprintf(fp, "%s\n", orvikcc_cmdFileWord(c.word));
  }
  // Closing flushes the words and also closes fd, which fdopen took over. It has to happen before
  // cmdline_parse opens the file by name.
  fclose(fp);
  // argv points into this string, so it must live until the parse is done.
  std::string at = std::string("@") + name;
  char prog[] = "orvik", *argv[] = {prog, at.data(), nullptr};
  Vector *back = cmdline_parse(2, argv, nullptr);
  // The seven words written come back as seven: the program name in argv[0] is not part of the
  // result.
  ASSERT_EQ(vec_size(back), sizeof kCases / sizeof kCases[0]);
  for (uint32_t i = 0; i < vec_size(back); i++) EXPECT_STREQ((const char *)vec_elementAt(back, i), kCases[i].word);
  vec_destroy(back);
  // Removing the file needs its name, so the name is freed last.
  osdep_tempRemove(name);
  free(name);
}

TEST_F(Target, TambBuiltinsSortedWithoutTheirUnderscores) {
  ChildResult r = inChild([] {
    // The second call must print the same full list again, which shows that the first one neither
    // used up nor changed the table. The child is there to catch what is printed.
    tamb_builtins();
    tamb_builtins();
  });
  const std::string list =
      "__builtin_software_breakpoint\n__builtin_tamb_cli\n__builtin_tamb_delay_cycles\n__builtin_tamb_flash_segment\n"
      "__builtin_tamb_fmul\n__builtin_tamb_fmuls\n__builtin_tamb_fmulsu\n__builtin_tamb_insert_bits\n"
      "__builtin_tamb_nop\n__builtin_tamb_nops\n__builtin_tamb_sei\n__builtin_tamb_sleep\n__builtin_tamb_swap\n"
      "__builtin_tamb_wdr\n";
  EXPECT_EQ(r.out, list + list);
}

// Writes the text to a new temporary file and returns its path, or an empty string if none could
// be created. The test that calls it has to remove the file.
std::string writeFixture(const std::string &text) {
  char *name = nullptr;
  int fd = osdep_tempOpen(nullptr, ".xml", &name);
  if (fd < 0) return "";
  FILE *fp = fdopen(fd, "w");
  fputs(text.c_str(), fp);
  fclose(fp);
  std::string r = name;
  free(name);
  return r;
}

/* Every attribute of every grandchild of the root, in document order;
** the root's, its children's and deeper elements' attributes are not devices. */
TEST_F(Target, SupportFileGivesTheGrandchildrensAttributes) {
  // The names 16zq09, 18zq09 and 12zq07 are valid devices at the wrong depth, so they would show
  // up in the list if the level were miscounted. zz99 is at the right depth but belongs to no
  // family, so even the mask for all devices leaves it out. NYX18ZQ01 comes back in lower case.
  std::string path = writeFixture(
      "<?xml version=\"1.0\"?>\n<devs name=\"16zq09\">\n"
      "  <a name=\"18zq09\"><d x=\"NYX18ZQ01\" y=\"16zq02\" z=\"zz99\"/><d q=\"tambzq9\"><e n=\"12zq07\"/></d></a>\n"
      "  <b><d n=\"12zq03\"/></b>\n</devs>\n");
  // Masks can be combined, and the result keeps the order of the document, not that of the
  // families. DEVICES_NYX alone doesn't include the NYX18 devices.
  struct {
    int mask;
    const char *names;
  } const kCases[] = {
      {DEVICES_ALL, "nyx18zq01 16zq02 tambzq9 12zq03"}, {DEVICES_NYX, "16zq02 12zq03"}, {DEVICES_NYX18, "nyx18zq01"},
      {DEVICES_TAMB, "tambzq9"}, {DEVICES_NYX | DEVICES_NYX18, "nyx18zq01 16zq02 12zq03"},
  };
  for (const auto &c : kCases) {
    Vector *list = getDeviceListFromSupportFile(path.c_str(), c.mask);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(joinWords(list), c.names) << c.mask;
    // Each call builds a new list that the caller must destroy.
    vec_destroy(list);
  }
  osdep_tempRemove(path.c_str());
  // The root is never closed. The device inside is complete, yet the result is null: a document
  // that fails to parse gives no partial list. A file that can't be opened gives null too.
  std::string bad = writeFixture("<devs><a><d n=\"16zq01\"/></a>");
  EXPECT_EQ(getDeviceListFromSupportFile(bad.c_str(), DEVICES_ALL), nullptr);
  osdep_tempRemove(bad.c_str());
  EXPECT_EQ(getDeviceListFromSupportFile("/nonexistent/deviceSupport.xml", DEVICES_ALL), nullptr);
}

}  // namespace
