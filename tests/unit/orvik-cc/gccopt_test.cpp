// The gcc-style option table, its engine and the translators of outputs,
// passes, pass-through words and diagnostics, driven with word lists.
#include <gtest/gtest.h>


#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "alert.h"
#include "cmdline.h"
#include "gccopt.h"
#include "hash.h"
#include "stringcache.h"
#include "testutil.h"
#include "translate.h"
#include "vector.h"
#include "zelinstdir.h"

namespace {

// Messages captured since the last clear, shared by capture and allLines. SetUp empties it, and a
// test that checks several translations in turn has to clear it between them, because nothing else
// does.
std::vector<std::string> gLines;
// Installed as the alert output hook. The tests count entries as messages, so two unknown words
// are expected to leave two entries.
void capture(const char *line) { gLines.push_back(line); }

// Splits at runs of whitespace, so a word list in these tests cannot hold an empty word or one
// with a blank inside.
std::vector<std::string> split(const std::string &text) {
  std::vector<std::string> r;
  std::istringstream in(text);
  for (std::string w; in >> w;) r.push_back(w);
  return r;
}

// The vector stores bare pointers, and each std::string dies with the loop or the temporary list.
// The words therefore go through the string cache, which keeps them alive for the translators. The
// caller destroys the vector.
Vector *wordVector(const std::string &text) {
  Vector *v = vec_new();
  for (const std::string &w : split(text)) vec_add(v, stringcache_add(w.c_str()));
  return v;
}

// The inverse of wordVector, for comparing a result as one string. A blank is added once there is
// text before it, so an empty first element would leave no trace in the result.
std::string joinWords(const Vector *v) {
  std::string r;
  for (uint32_t i = 0; i < vec_size(v); i++) {
    if (!r.empty()) r += ' ';
    r += (const char *)vec_elementAt(v, i);
  }
  return r;
}

// No separator is added because each message brings its own newline. The result also serves as the
// failure text where a test expected silence.
std::string allLines() {
  std::string r;
  for (const std::string &l : gLines) r += l;
  return r;
}

/* Translates the words as orvik-cc does; without defaults, the walk of a
** top-level list that leaves out the defaults step. */
std::string translate(int type, const std::string &in, bool defaults = false) {
  Vector *words = wordVector(in);
  Vector *out = options_handler(words, type, nullptr, defaults ? 1 : 0, options_process_callback);
  // The words are copied into r before either vector is destroyed. The handler's result is a
  // vector of its own, so input and output are both released here.
  std::string r = joinWords(out);
  vec_destroy(out);
  vec_destroy(words);
  return r;
}

using ChildResult = testutil::ChildOutput;

/* fn in a forked child with its output in files, the messages unhooked. */
ChildResult inChild(const std::function<void()> &fn) {
  return testutil::runCaptured([&] {
    // The child inherits the capture hook. Left in place, it would collect messages in the child's
    // copy of gLines, which is lost when the child exits, and the tests that look in r.err would
    // find nothing.
    alert_setOutputHook(nullptr);
    fn();
  });
}

// Gives each test a freshly initialized option table for orvik-cc, clear translator state and an
// empty message list. A test that needs another tool mask or an override table must call
// gccopt_reset and initialize again itself.
class GccOpt : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both arrays are static so that anything the command line module keeps of them outlives this
    // call. The program name persists from one test to the next.
    static char prog[] = "/opt/orvik/bin/orvik-cc";
    static char *argv[] = {prog, nullptr};
    // Parsed once per process: later tests find the program name already set. The returned vector
    // is of no interest and is released at once.
    if (cmdline_progName() == nullptr) vec_destroy(cmdline_parse(1, argv, nullptr));
    // Must come before options_initialize, which does nothing when the table is already
    // initialized. Without the reset, a mask or an override row from the previous test would still
    // be in force.
    gccopt_reset();
    translate_reset();
    options_initialize(GCCOPT_ORVIKCC, nullptr);
    alert_setOutputHook(capture);
    alert_setWarnLevel(0);
    // Cleared last, so that anything reported while the table was being set up does not count
    // against the test.
    gLines.clear();
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
};

/* ---- The table ---- */

TEST_F(GccOpt, TableHoldsEveryRowInOrder) {
  // The table ends with a row whose name is null, and that row is not part of the count.
  int n = 0;
  while (gccopt_table[n].name != nullptr) n++;
  EXPECT_EQ(n, GCCOPT_NROWS);
  struct {
    // Rows are numbered from 1 here, so row 18 is gccopt_table[17]. The tests further down index
    // the table directly, from 0.
    int row;
    uint64_t flags;
    // The key is compared with the row's subKey. In row 18, "LKR:," names the key under which the
    // linker's sub-options are looked up and, after the colon, the character that separates them.
    const char *name, *key, *help;
  } const kSamples[] = {
      {1, 0x18540, "--zeldebug", nullptr, "turns on zel debug features"},
      {18, 0xA401, "-Wl", "LKR:,", "Pass comma-separated options directly to the linker"},
      {19, 0xC480, "--memorysummary", "LKR",
       "Create an XML file containing a summary of program and data memory spaces"},
      {25, 0xC480, "-a", "ASM", "Generate assembler listing"},
      {55, 0x8409, "-mmaxichip", nullptr, "Build for hyperthetical maximized-resource device"},
      {59, 0x4400, "-nostdlib", "LKR", "Do not link the standard system startup or C library"},
      {134, 0x409, "-mconst-data-in-progmem", nullptr, "Keep constant data in progra memory, do not copy to RAM"},
      {142, 0x509, "-mno-cmacros", nullptr, "Don't predefine macros for C programs"},
  };
  for (const auto &s : kSamples) {
    const OptionRow &r = gccopt_table[s.row - 1];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(r.flags, s.flags);
    EXPECT_STREQ(r.name, s.name);
    EXPECT_STREQ(r.help, s.help);
    if (s.key) EXPECT_STREQ(r.subKey, s.key);
    else EXPECT_EQ(r.subKey, nullptr);
  }
}

TEST_F(GccOpt, TableCountsByFlag) {
  // Each row adds 0 or 1 to every counter, so a row with several flags is counted several times.
  // With 140 orvik-cc rows out of 142 and 51 for nyx-as, at least 140 + 51 - 142 = 49 rows belong
  // to both tools.
  int orvikcc = 0, nyxas = 0, containers = 0, subOptions = 0, hidden = 0, bothCases = 0;
  for (const OptionRow *r = gccopt_table; r->name != nullptr; r++) {
    orvikcc += (r->flags & GCCOPT_ORVIKCC) != 0;
    nyxas += (r->flags & GCCOPT_NYXAS) != 0;
    containers += (r->flags & GCCOPT_CONTAINER) != 0;
    subOptions += (r->flags & GCCOPT_SUBOPTION) != 0;
    hidden += (r->flags & GCCOPT_HIDDEN) != 0;
    bothCases += (r->flags & GCCOPT_BOTHCASES) != 0;
    // No row may be undocumented, and every row needs a help text. The help test relies on this
    // when it expects --help=undocumented to print the heading and no rows.
    EXPECT_EQ((r->flags & GCCOPT_UNDOCUMENTED), 0u) << r->name;
    EXPECT_NE(r->help, nullptr) << r->name;
  }
  EXPECT_EQ(orvikcc, 140);  // all but -misa and -mcallgraph
  EXPECT_EQ(nyxas, 51);
  EXPECT_EQ(containers, 2);
  EXPECT_EQ(subOptions, 8);
  EXPECT_EQ(hidden, 7);
  EXPECT_EQ(bothCases, 1);
}

/* ---- Registration and lookup ---- */

TEST_F(GccOpt, LookupProbesWordCutWordAndTwoCharacters) {
  struct {
    // Each word is tried whole, then cut at a separator, then as its first two characters.
    // "-DFOO=1" fails whole and as "-DFOO", then matches "-D". "-Map=x" matches "-Map" under the
    // key LKR, but without a key it falls through to "-M". "-V" finds "-v" through the one row
    // that accepts both cases, while "--HELP" finds nothing. A null row means that no match is
    // expected.
    const char *word, *key, *row;
  } const kCases[] = {
      {"-mcpu=18zq01", nullptr, "-mcpu"}, {"-Wl,-Map=x", nullptr, "-Wl"}, {"-DFOO=1", nullptr, "-D"},
      {"-I/usr/include", nullptr, "-I"},  {"-lm", nullptr, "-l"},          {"-Mx", nullptr, "-M"},
      {"-V", nullptr, "-v"},              {"--help=common", nullptr, "--help"},     {"--HELP", nullptr, nullptr},
      {"-O4", nullptr, nullptr},          {"-O", nullptr, nullptr},        {"-Map=x", nullptr, "-M"},
      {"-Map=x", "LKR", "-Map"},          {"-al", "ASM", "-a"},            {"-a", "LKR", nullptr},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.word);
    const OptionRow *r = option_lookup(gccopt.hash, c.word, c.key);
    if (c.row == nullptr) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_STREQ(r->name, c.row);
    }
  }
  // The first row under a key wins: plain -nostdlib and the linker's own.
  EXPECT_EQ(option_lookup(gccopt.hash, "-nostdlib", nullptr), &gccopt_table[57]);
  // Both rows have the same name, so the test compares addresses. Index 58 is row 59, the one
  // listed with the key LKR among the samples above.
  EXPECT_EQ(option_lookup(gccopt.hash, "-nostdlib", "LKR"), &gccopt_table[58]);
  // A lookup without a key must pass over the earlier row of the same name, row 19, because that
  // one is filed under LKR.
  EXPECT_EQ(option_lookup(gccopt.hash, "--memorysummary", nullptr), &gccopt_table[132]);
  // These are the characters at which a word is cut for the second probe: "=" turns "-mcpu=18zq01"
  // into "-mcpu", and the comma turns "-Wl,-Map=x" into "-Wl".
  EXPECT_STREQ(gccopt.separators, "=,");
}

TEST_F(GccOpt, MaskClearsOtherToolsRowsAndSecondCallDoesNothing) {
  EXPECT_NE(gccopt_table[4].translate, nullptr);  // -c, orvik-cc only
  // No reset comes before this call, so the new mask must have no effect and -c keeps its
  // translator.
  options_initialize(GCCOPT_NYXAS, nullptr);
  EXPECT_NE(gccopt_table[4].translate, nullptr);

  // After a reset the nyx-as mask does apply. The reset must also bring back translators that an
  // earlier mask cleared, or the next SetUp would leave orvik-cc without -c.
  gccopt_reset();
  options_initialize(GCCOPT_NYXAS, nullptr);
  EXPECT_EQ(gccopt_table[4].translate, nullptr);
  EXPECT_NE(gccopt_table[9].translate, nullptr);  // -o is nyx-as's too
  // A row without a translator is treated like an unknown word: -c is passed on with a warning,
  // while -o still takes its argument.
  EXPECT_EQ(translate(GCCOPT_TYPE_NYX, "-c -o x.hex"), "-c -ox.hex");
  EXPECT_NE(allLines().find("unrecognized option \"-c\""), std::string::npos);
}

// Puts the word in angle brackets, so the output shows that this translator ran and not the one
// from the table. The new word is cached because the output vector outlives this call.
int overrideTranslator(int, const char *word, Vector *out, Vector *, uint32_t) {
  vec_add(out, stringcache_printf("<%s>", word));
  return 0;
}

TEST_F(GccOpt, OverrideRowReplacesTheTableRow) {
  // SetUp has already initialized the table, so without this reset the override would be ignored.
  gccopt_reset();
  HashTable *over = hash_new(7, hash_string, hash_stringCompare);
  // Static because the hash table holds the address of the row, not a copy. The row's contents
  // replace the entry in gccopt_table itself and stay there until the next reset.
  static const OptionRow kRow = {0x8401, "-c", nullptr, "Assemble only", overrideTranslator};
  hash_insert(over, "-c", &kRow);
  options_initialize(GCCOPT_NYXAS, over);
  EXPECT_STREQ(gccopt_table[4].help, "Assemble only");
  EXPECT_EQ(translate(GCCOPT_TYPE_NYX, "-c"), "<-c>");
  hash_destroy(over);
}

TEST_F(GccOpt, ContainerWithoutSeparatorsEndsTheRun) {
  ChildResult r = inChild([] {
    gccopt_reset();
    HashTable *over = hash_new(7, hash_string, hash_stringCompare);
    // Like the table's own -Wl row, but with "LKR" in place of "LKR:,", so there is no separator
    // to split the sub-options with. Initialization itself ends the process, which is why it runs
    // in a child.
    static const OptionRow kRow = {0xA401, "-Wl", "LKR", "bad", translate_linker};
    hash_insert(over, "-Wl", &kRow);
    options_initialize(GCCOPT_ORVIKCC, over);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("invalid syntax for \"LKR\" option"), std::string::npos) << r.err;
}

/* ---- The walk ---- */

TEST_F(GccOpt, UnknownWordsWarnOnNyxOnlyAndArePassed) {
  EXPECT_EQ(translate(GCCOPT_TYPE_NYX, "-O4"), "-O4");
  EXPECT_EQ(allLines(), "(2044) unrecognized option \"-O4\" (warning)\n");
  // gLines keeps growing, so it is cleared before the next count. NYX and NYX18 warn about each
  // unknown word; TAMB and NONE pass the words on in silence.
  gLines.clear();
  EXPECT_EQ(translate(GCCOPT_TYPE_NYX18, "-O -mmcu=x"), "-O -mmcu=x");
  EXPECT_EQ(gLines.size(), 2u);
  gLines.clear();
  EXPECT_EQ(translate(GCCOPT_TYPE_TAMB, "-O4 -mprocessor=x"), "-O4 -mprocessor=x");
  EXPECT_EQ(translate(GCCOPT_TYPE_NONE, "-O4"), "-O4");
  EXPECT_TRUE(gLines.empty()) << allLines();
}

TEST_F(GccOpt, ConsumedWordsAreSkipped) {
  // X, a/b.hex and inc are arguments of the words before them. If the walk did not step over them,
  // they would show up a second time in the output, where they would read as input files like t.c.
  EXPECT_EQ(translate(GCCOPT_TYPE_NYX, "-D X -o a/b.hex -I inc t.c"), "-DX -ob.hex --objdir=a --outdir=a -Iinc t.c");
  EXPECT_TRUE(gLines.empty()) << allLines();
}

/* ---- Translations ---- */

struct Translation {
  int type;
  const char *in, *out;
  const char *warning;  // a text of the one message expected, or null for none
};

// Short names that keep the rows of the table below on one line.
const int NYX = GCCOPT_TYPE_NYX, TAMB = GCCOPT_TYPE_TAMB;

// An empty out means that the word is swallowed. Some words are merely held back: -c, -l and -L
// leave nothing for NYX here, because their effect appears in the defaults step, which this table
// does not run. A container is split at its commas and each piece is looked up under the
// container's key, so "-Wl,--memorysummary,mem.xml,-Map=x.map" gives the two summary words, with
// mem.xml used up as an argument, and then -Mx.map.
const Translation kTranslations[] = {
    // Outputs and passes.
    {NYX, "-c", "", nullptr},
    {TAMB, "-c -S", "-c -S", nullptr},
    {NYX, "-S -E", "-S --pre", nullptr},
    {TAMB, "-E", "-E", nullptr},
    {NYX, "-o out/prog.hex", "-oprog.hex --objdir=out --outdir=out", nullptr},
    {NYX, "-oprog.hex", "-oprog.hex", nullptr},
    {NYX, "-o/prog.hex", "-oprog.hex --objdir=/ --outdir=/", nullptr},
    {TAMB, "-o out/p.elf -oq.elf", "-oout/p.elf -oq.elf", nullptr},
    {NYX, "-###", "", nullptr},
    {TAMB, "-###", "-###", nullptr},
    {NYX, "-save-temps", "--nodel", nullptr},
    {NYX, "-v -V", "-v -V", nullptr},
    {NYX, "--version", "--ver", nullptr},
    {GCCOPT_TYPE_NONE, "--version", "--ver", nullptr},
    {TAMB, "--version", "--version", nullptr},
    // Preprocessor.
    {NYX, "-D X -DX=1 -U Y -I inc -Iinc2", "-DX -DX=1 -UY -Iinc -Iinc2", nullptr},
    {TAMB, "-D X -DX=1", "-DX -DX=1", nullptr},
    {NYX, "-C", "", "(1428) \"-C\" is not supported"},
    {TAMB, "-C", "-C", nullptr},
    {NYX, "-E -H -dM -save-temps", "--pre -Z-H --info=defvals --nodel", nullptr},
    {TAMB, "-H -dM", "-H -dM", nullptr},
    {NYX, "-M -MM", "--dep=+gcc,+stop --dep=+gcc,+stop,-sys", nullptr},
    {NYX, "-MD -MMD", "--dep=+gcc,+sys,-stop --dep=+gcc,-sys,-stop", nullptr},
    {NYX, "-MF d.d", "--dep=+gcc --depfile=d.d", nullptr},
    {NYX, "-MFd.d t.c", "--dep=+gcc --depfile=d.d t.c", nullptr},
    {NYX, "-MT x.o t.c", "t.c", "(1428) \"-MT\" is not supported"},
    {NYX, "-MQx.o t.c", "t.c", "(1428) \"-MQx.o\" is not supported"},
    {NYX, "-Mx", "", nullptr},
    {TAMB, "-MD -MF d.d -MFe.d -MT x.o", "-MD -MF d.d -MFe.d -MT x.o", nullptr},
    {NYX, "-Wp,-DA,-DB", "-Z-DA -Z-DB", nullptr},
    {TAMB, "-Wp,-DA", "-Wp,-DA", nullptr},
    {NYX, "-Xpreprocessor -DA", "-Z-DA", nullptr},
    {TAMB, "-Xpreprocessor -DA", "-Xpreprocessor -DA", nullptr},
    {NYX, "-nostdinc", "--runtime=-cinc", nullptr},
    {NYX, "-x c", "", nullptr},
    {NYX, "-x assembler -x assembler-with-cpp", "-P", nullptr},
    {NYX, "-x fortran", "", "(1428) \"-x\" is not supported"},
    {NYX, "-xc t.c", "t.c", nullptr},
    {NYX, "-xassembler-with-cpp", "-P", nullptr},
    {TAMB, "-x c -xassembler-with-cpp", "-x c -xassembler-with-cpp", nullptr},
    // Assembler.
    {NYX, "-Wa,-a", "--asmlist", nullptr},
    {TAMB, "-Wa,-a", "-Wa,-a", nullptr},
    {NYX, "-Wa,-al,-x", "--asmlist -A-x", nullptr},
    {NYX, "-Xassembler -al -Xassembler -x", "--asmlist -A-x", nullptr},
    {TAMB, "-Xassembler -x", "-Xassembler -x", nullptr},
    // Linker.
    {NYX, "-Wl,-foo", "-L-foo", nullptr},
    {NYX, "-Wl, -Wl", "", nullptr},
    {TAMB, "-Wl", "-Wl", nullptr},
    {TAMB, "-Wl,-foo", "-Wl,-foo", nullptr},
    {TAMB, "-Wl,--data-init,-foo", "-Wl,--data-init", nullptr},
    {TAMB, "-Wl,-nostdlib", "-nostdlib", nullptr},
    {NYX, "-Wl,--memorysummary,mem.xml,-Map=x.map", "--summary=+xml --summarydir=mem.xml -Mx.map", nullptr},
    {TAMB, "-Wl,--memorysummary,mem.xml,-Map=x.map", "-Wl,--memorysummary,mem.xml -Wl,-Map=x.map", nullptr},
    {NYX, "-Wl,-Map,x.map", "-Mx.map", nullptr},
    {NYX, "-Wl,-Map,-x", "-M", nullptr},
    {NYX, "-Wl,--memorysummary", "", "(1428) \"--memorysummary\" is not supported"},
    {TAMB, "-Wl,--memorysummary", "-Wl,--memorysummary,memoryfile.xml", nullptr},
    {NYX, "--memorysummary m.xml --memorysummary=n.xml",
     "--summary=+xml --summarydir=m.xml --summary=+xml --summarydir=n.xml", nullptr},
    {NYX, "-Wl,--data-init,--no-data-init",
     "--runtime=+clear --runtime=+init --runtime=-clear --runtime=-init", nullptr},
    {NYX, "-nostdlib -Wl,-nodefaultlibs,-nostartfiles",
     "--runtime=-clib --runtime=+no_startup --runtime=-clib --runtime=+no_startup", nullptr},
    {TAMB, "-nostdlib -nodefaultlibs -nostartfiles", "-nostdlib -nodefaultlibs -nostartfiles", nullptr},
    {NYX, "-Xlinker -Map=x.map", "-Mx.map", nullptr},
    {NYX, "-Xlinker -foo", "-L-foo", nullptr},
    {NYX, "-Xlinker --memorysummary=m.xml", "--summary=+xml --summarydir=m.xml", nullptr},
    {NYX, "-Xlinker -Map", "", "(1428) \"-Map\" is not supported"},
    {TAMB, "-Xlinker -Map=x.map", "-Xlinker -Map=x.map", nullptr},
    {NYX, "-lfoo -L lib", "", nullptr},
    {TAMB, "-l foo -lbar -L d -Le", "-lfoo -lbar -Ld -Le", nullptr},
    // Pass-through.
    {NYX, "-Xclang -foo -Xparser -a -Xparn -b", "-R-foo -R-a -R-b", nullptr},
    {TAMB, "-Xclang -foo", "-foo", "(1428) \"-Xclang\" is not supported"},
    {NYX, "-Xorvik --errformat=X", "--errformat=X", nullptr},
    {TAMB, "-Xorvik --opt", "--opt", "(1428) \"-Xorvik\" is not supported"},
    {NYX, "--fill=0xff --pragmaconfig=x", "--fill=0xff --pragmaconfig=x", nullptr},
    {TAMB, "--fill=0xff --pragmaconfig=x --zeldebug=trace", "--fill=0xff", nullptr},
    // Output formats and diagnostics.
    {NYX, "-gdwarf-3 -gcoff -ginhx32 -ginhx032",
     "--output=+elf:multilocs --output=+ccof --output=+inhx32 --output=+inhx032", nullptr},
    {TAMB, "-gdwarf-3 -gcoff", "-gdwarf-3 -gcoff", nullptr},
    {TAMB, "-ginhx32", "", "(1428) \"-ginhx32\" is not supported"},
    {NYX, "-w", "--msgdisable=0", nullptr},
    {TAMB, "-w -Wpedantic", "-w -Wpedantic", nullptr},
    {NYX, "-Wpedantic -Wpedantic", "--strict", nullptr},
    {NYX, "-mwarn=-2 -fmax-errors=5", "--warn=-2 --errors=5", nullptr},
    {TAMB, "-mwarn=3", "", "(1428) \"-mwarn=3\" is not supported"},
    {TAMB, "-fmax-errors=5", "-fmax-errors=5", nullptr},
    {TAMB, "--help", "--help", nullptr},
};

TEST_F(GccOpt, Translations) {
  for (const Translation &t : kTranslations) {
    SCOPED_TRACE(std::string(t.type == TAMB ? "TAMB " : "NYX ") + t.in);
    // Needed for each row because translators remember what they have seen. "-Wpedantic
    // -Wpedantic" gives one --strict, and without the reset a later row with that word would give
    // none.
    translate_reset();
    gLines.clear();
    EXPECT_EQ(translate(t.type, t.in), t.out);
    if (t.warning == nullptr) {
      EXPECT_TRUE(gLines.empty()) << allLines();
    } else {
      // Has to stop the test on failure, since the next line reads gLines[0].
      ASSERT_EQ(gLines.size(), 1u) << allLines();
      // Position 0 means that the message starts with the expected number and text. Whatever
      // follows is left open.
      EXPECT_EQ(gLines[0].find(t.warning), 0u) << gLines[0];
    }
  }
}

TEST_F(GccOpt, TranslatorsSetTheirFlags) {
  // Covers the flags that do not show in the output words. -v and -V both count, which gives a
  // verbosity of 2, and msgFormat stays 0 because no word here sets it.
  translate(NYX, "-Xorvik --errformat=X -Xorvik --warnformat=Y -v -V -###");
  EXPECT_EQ(translate_state.errFormat, 1);
  EXPECT_EQ(translate_state.warnFormat, 1);
  EXPECT_EQ(translate_state.msgFormat, 0);
  EXPECT_EQ(translate_state.verbose, 2u);
  EXPECT_EQ(translate_state.noExecute, 1);
  translate_reset();
  // For TAMB the same words are passed on for the next tool to act on, so they must not change the
  // driver's own state.
  translate(TAMB, "-### -c -w");
  EXPECT_EQ(translate_state.noExecute, 0);
  EXPECT_EQ(translate_state.compileOnly, 0);
  EXPECT_EQ(translate_state.noWarnings, 0);
}

/* ---- Defaults ---- */

TEST_F(GccOpt, NyxDefaults) {
  // Words the defaults step adds to every NYX run unless the user has chosen a value. They follow
  // the user's words and what the input files call for.
  const std::string tail = " --std=c99 --callgraph=none --warn=-3";
  struct {
    const char *in, *out;
  } const kCases[] = {
      {"-c t.c", "t.c --pass1"},
      {"-c a.as", "a.as -c"},
      {"-c a.as t.c", "a.as t.c -c --pass1"},
      {"t.c a.as", "t.c a.as"},
      {"-v t.c -v", "-v t.c -v"},
      {"a.S", "a.S -P"},
      {"a.sx -c", "a.sx -c -P"},
      {"-Wpedantic t.c -Wpedantic", "--strict t.c"},
  };
  // With -c, a C file calls for --pass1 and an assembler file for -c; a mix gets both, and without
  // -c neither is added. A .S or .sx file adds -P, because it has to be preprocessed.
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.in);
    translate_reset();
    EXPECT_EQ(translate(NYX, c.in, true), c.out + tail);
  }
  translate_reset();
  // -w leaves a mark in the state that makes the defaults step add -R-w, after the common tail.
  EXPECT_EQ(translate(NYX, "-w", true), "--msgdisable=0" + tail + " -R-w");
  translate_reset();
  // The warning level given by the user replaces the default, so --warn=-3 must be missing from
  // the end.
  EXPECT_EQ(translate(NYX, "-mwarn=1", true), "--warn=1 --std=c99 --callgraph=none");
  translate_reset();
  // Type NONE gets no defaults, not even --pass1, though -c is still swallowed.
  EXPECT_EQ(translate(GCCOPT_TYPE_NONE, "t.c -c", true), "t.c");
}

// Runs each test inside a temporary directory of its own, so that relative -L directories resolve
// to files the test has created.
class GccOptFiles : public GccOpt {
 protected:
  void SetUp() override {
    GccOpt::SetUp();
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char tmpl[] = "/tmp/gccopt_testXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    dir_ = std::filesystem::current_path().string();  // as the engine sees it
  }
  void TearDown() override {
    // Leave the directory before deleting it. Otherwise the process would stand in a directory
    // that no longer exists, and the next SetUp could not read its current path.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
    GccOpt::TearDown();
  }
  // Creates an empty file below the test directory along with its parent directories, so
  // touch("d/libbar.x") also makes d.
  void touch(const std::string &path) {
    std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + path).parent_path());
    FILE *fp = fopen((dir_ + "/" + path).c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fclose(fp);
  }
  std::string dir_;
  std::filesystem::path old_;
};

// Libraries are resolved after the whole walk, so -L counts even when it follows -l, and the
// results come after the default words. Directories are searched in the order of their -L words:
// with e before d, e/libbaz.lib wins over d/baz.lpp. A name found nowhere is passed on bare, and
// an absolute path is passed on as given.
TEST_F(GccOptFiles, LibrarySearch) {
  const std::string tail = "--std=c99 --callgraph=none --warn=-3 ";
  touch("libfoo.a");
  touch("d/libbar.x");
  touch("d/baz.lpp");
  touch("e/libbaz.lib");
  struct {
    const char *in;
    std::string out;
  } const kCases[] = {
      {"-lfoo -L.", dir_ + "/libfoo.a"},
      {"-lfoo", "foo"},
      {"-lbar.x -Ld", dir_ + "/d/libbar.x"},
      {"-lbar.x", "bar.x"},
      {"-lbaz -L e -Ld", dir_ + "/e/libbaz.lib"},  // every form in one directory before the next
      {"-Ld -Le -lbaz", dir_ + "/d/baz.lpp"},
      {"-lnone -lfoo -L.", "none " + dir_ + "/libfoo.a"},
      {"-l/abs/libfoo.a -L.", "/abs/libfoo.a"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.in);
    translate_reset();
    EXPECT_EQ(translate(NYX, c.in, true), tail + c.out);
  }
}

TEST_F(GccOptFiles, TambDefaults) {
  // The file itself is of no interest; creating it makes the directory v, which then serves as the
  // installation directory.
  touch("v/x");
  ASSERT_EQ(zelinstdir_set((dir_ + "/v").c_str()), 0);
  EXPECT_EQ(translate(TAMB, "t.c", true), "t.c -Wl,--info-linker -mconst-data-in-progmem");
  // The first translation ran without this directory and must not mention -mdfp. Once it exists,
  // the same input gains the option.
  std::filesystem::create_directories(dir_ + "/v/dfp/orvik");
  translate_reset();
  EXPECT_EQ(translate(TAMB, "t.c", true),
            "t.c -Wl,--info-linker -mconst-data-in-progmem -mdfp=" + dir_ + "/v/dfp/orvik");
}

/* ---- Errors and help, which end the process ---- */

TEST_F(GccOpt, BadInputEndsTheRunWithStatusOne) {
  struct {
    // A word that needs a separate argument and is the last one reports a missing argument, and so
    // does -Map as the last piece of a container. An empty value after "=" is a syntax error
    // instead, as is -mwarn with no value at all.
    const char *in, *message;
  } const kCases[] = {
      {"t.c -MF", "missing argument after \"-MF\""},
      {"-o", "missing argument after \"-o\""},
      {"-Wl,-Map", "missing argument after \"-Map\""},
      {"--help=", "invalid syntax for \"--help=\" option"},
      {"-mwarn", "invalid syntax for \"-mwarn\" option"},
      {"-Wl,-Map=", "invalid syntax for \"-Map=\" option"},
      {"--memorysummary=", "invalid syntax for \"--memorysummary=\" option"},
      {"-MT", "missing argument after \"-MT\""},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.in);
    std::string in = c.in;
    // The errors end the process, so each case needs its own child. Defaults are on, as in a real
    // run.
    ChildResult r = inChild([&] { translate(NYX, in, true); });
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Messages belong on the error stream, so nothing may reach standard output, not even part of
    // a translation.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(GccOpt, HelpListsTheRequestedClasses) {
  const std::string head = "Usage: orvik-cc [options] file...\nOptions:\n";
  // Help also ends the process, but with status 0. Rows are printed in table order, not in the
  // order of the request.
  ChildResult r = inChild([] { translate(NYX, "--help=warnings"); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, head +
                       "  -w                        Suppress all warnings\n"
                       "  -Wpedantic                Flag use of non-standard keywords\n");
  r = inChild([] { translate(NYX, "t.c --help=undocumented"); });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, head);
  // Classes are separated by commas. The unknown one adds no rows and does not turn the run into
  // an error.
  r = inChild([] { translate(GCCOPT_TYPE_NONE, "--help=joined,nonsense"); });
  EXPECT_EQ(r.status, 0);
  // Every listed row that takes a joined value, in table order.
  EXPECT_EQ(r.out, head +
                       "  --help                    Help\n"
                       "  -mcpu                     Select device\n"
                       "  -maddrqual                Specify address space qualifier handling\n"
                       "  -memi                     Specify external memory interface mode\n"
                       "  -merrata                  Apply errata work-arounds\n"
                       "  -fmax-errors              Specify the maximum number of errors to report\n"
                       "  -mext                     Use specified language extensions\n"
                       "  -mwarn                    Set warning level\n"
                       "  -save-temps               Do not delete intermediate files\n"
                       "  -mundefints               Program unassigned interrupt vectors\n"
                       "  -std                      Specify language standard\n"
                       "  -mstack                   Specify default stack model and size\n"
                       "  -msummary                 Specify compilation summary information\n"
                       "  -mivt                     Select the initial IVT\n"
                       "  -mno-ivt                  Select the initial IVT\n"
                       "  -muse-ivt                 Select the initial IVT\n"
                       "  -mno-use-ivt              Select the initial IVT\n"
                       "  -mchecksum                Calculate and store a checksum in program memory\n"
                       "  -mcodeoffset              Specify the offset applied to reset and interrupt vectors\n"
                       "  -fcp                      Specify pointer size\n"
                       "  -mdebugger                Set debugger environment\n"
                       "  --fill                    Specify a fill value for unused program memory\n"
                       "  -mserial                  Insert a hexadecimal code or serial number\n"
                       "  -mreserve                 Reserve memory range\n"
                       "  -mrom                     Adjust program memory ranges\n"
                       "  -mram                     Adjust data memory ranges\n"
                       "  -mdfp                     Select device family pack\n"
                       "  -mcodecov                 Set code coverage instrumentation\n"
                       "  -mclink                   Generate and use linker options needed for C programs\n"
                       "  -mno-clink                Don't generate and use linker options needed for C programs\n"
                       "  -mcmacros                 Predefine macros for C programs\n"
                       "  -mno-cmacros              Don't predefine macros for C programs\n");
  r = inChild([] { translate(NYX, "--help"); });
  EXPECT_EQ(r.status, 0);
  // Checks just the beginning of the full list: the heading, the -c row and the start of the -C
  // row. This way new rows further down do not break the test.
  EXPECT_EQ(r.out.find(head + "  -c                        Compile/assemble to intermediate/object file\n"
                              "  -C "),
            0u)
      << r.out;
  EXPECT_EQ(r.out.find("--zeldebug"), std::string::npos);  // hidden
  EXPECT_EQ(r.out.find("-Map"), std::string::npos);        // a sub-option
}

TEST_F(GccOpt, HelpPutsLongNamesOnTheirOwnLine) {
  ChildResult r = inChild([] {
    gccopt_reset();
    HashTable *over = hash_new(7, hash_string, hash_stringCompare);
    // The row's name differs from the hash key "-w" on purpose: the key selects the table row to
    // replace, and the new name is what help prints. At 27 characters it is one too long for the
    // 26 columns between the two-space indent and the help text at column 28, so the text moves to
    // the next line.
    static const OptionRow kRow = {0x8411, "-wno-warnings-at-all-please", nullptr, "Suppress all warnings",
                                   translate_noWarnings};
    hash_insert(over, "-w", &kRow);
    options_initialize(GCCOPT_ORVIKCC, over);
    translate(NYX, "--help=warnings");
  });
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Usage: orvik-cc [options] file...\nOptions:\n"
            "  -wno-warnings-at-all-please\n"
            "                            Suppress all warnings\n"
            "  -Wpedantic                Flag use of non-standard keywords\n");
}

}  // namespace
