// The link stage's pieces that need no linker: the NYX18 linker options and
// stack range, the stack split, the start-up body, the support-symbol
// report and the start-up module's option comment.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "codegen.h"
#include "config.h"
#include "driver.h"
#include "htopt.h"
#include "lists.h"
#include "link.h"
#include "nyx18_link.h"
#include "nyx18_memory.h"
#include "stringcache.h"
#include "sym_table.h"
#include "target.h"
#include "drivertest.h"
#include "testutil.h"
#include "util.h"
#include "vector.h"
#include "zeldebug.h"
#include "zelinstdir.h"

namespace {

// Sets the driver up for a device as a command line would, in a forked
// child, and runs body there.  The child's messages and body's text come
// back, the text between "@@" marks.
std::string inDriverAll(const std::vector<std::string> &args, const std::function<std::string()> &body) {
  // The work runs in a child process because reading options and changing co or gFeatures alters
  // global state, which would otherwise leak into the next test.
  testutil::ChildRun r = testutil::runInChild([&] {
    // This copy of standard error is taken first, so the marked text still reaches the captured
    // stream if descriptor 2 is redirected while the driver is being set up or body runs.
    int err = dup(2);
    dup2(err, 1);  /* the driver's messages follow standard output */
    drivertest::readOptions(args);
    target_configure();
    set_output_dir(".");
    util_setObjectDir(".");
    std::string s = body();
    // The dprintf below bypasses stdio, so buffered messages must go out first. Left to exit, they
    // would land after the closing mark and break a test that compares everything up to the end of
    // the output.
    fflush(nullptr);
    dprintf(err, "@@%s@@", s.c_str());
    exit(0);
  });
  return r.err;
}

// Only body's text.
std::string inDriver(const std::vector<std::string> &args, const std::function<std::string()> &body) {
  std::string all = inDriverAll(args, body);
  // Searching from both ends keeps a "@@" inside body's own text. For "x@@ab@@" a is 1 and b is 5,
  // so two characters from index 3 are taken, "ab". With no pair of marks the child died early,
  // and the whole output is returned so that the failed expectation shows its messages.
  size_t a = all.find("@@"), b = all.rfind("@@");
  return a != std::string::npos && b > a ? all.substr(a + 2, b - a - 2) : all;
}

// Each word is followed by a space, the last one too, and an empty list gives an empty text. Exact
// comparisons must therefore end in a space, and has() relies on that space to find the last word.
std::string joined(Vector *list) {
  std::string s;
  for (uint32_t i = 0; i < vec_size(list); i++) s += std::string(((UtilArg *)vec_elementAt(list, i))->text) + " ";
  return s;
}

// Matches a whole word only: the added leading space lets the first word match, and a longer
// option that merely begins with the wanted text does not.
bool has(const std::string &s, const std::string &word) { return (" " + s).find(" " + word + " ") != std::string::npos; }

const std::vector<std::string> kDevice = {"-Q", "--chip=NYX18ZQT1"};

// Its put() writes a scratch file and returns the path, which the tests hand to read_symbol_file.
class DriverLink : public testutil::ScratchTest {};

}  // namespace

// The list reads main:low:high, and the "auto" entries share what the fixed ones leave. 255 splits
// into three times 85; with 256 the odd byte goes to main, 86. A fixed 100 leaves 156, or 78 each,
// and a fixed 20 in the middle leaves 236, or 118 each. A size above the total draws the message
// and falls back to the all-auto split.
TEST(DriverLinkStack, SplitSizes) {
  struct Case {
    const char *list;
    int total;
    int main, low, high;
    // Null where the row checks the sizes only.
    const char *message;
  } cases[] = {
      {"auto:auto:auto", 255, 85, 85, 85, nullptr},
      {"auto:auto:auto", 256, 86, 85, 85, nullptr},
      {"100:auto:auto", 256, 100, 78, 78, nullptr},
      {"auto:20:auto", 256, 118, 20, 118, nullptr},
      {"300", 256, 86, 85, 85, "(1454) stack size specified (300) is greater than available (256)"},
  };
  for (const Case &c : cases) {
    // The whole output is needed here, since the message of the last row is printed outside the
    // marks.
    std::string got = inDriverAll(kDevice, [&] {
      nyx18link_setIntFlags(INTF_LOW | INTF_HIGH);
      int sizes[3];
      stack_split_sizes(c.list, c.total, sizes);
      // The "=" pins the start of the first number, so that 86 cannot be found inside 186.
      return stringcache_printf("=%d/%d/%d", sizes[0], sizes[1], sizes[2]);
    });
    std::string want = stringcache_printf("=%d/%d/%d", c.main, c.low, c.high);
    EXPECT_NE(got.find(want), std::string::npos) << c.list << " over " << c.total << ": " << got;
    if (c.message) {
      EXPECT_NE(got.find(c.message), std::string::npos) << got;
    }
  }
}

// The code offset moves both vectors: reset_vec sits at 0x400 itself and intcode 8 above it, at
// 0x408. The library name is expected to end in "-sz" when --opt=space is given.
TEST(DriverLinkOptions, VectorsRamtopAndLibraries) {
  std::string s = inDriver({"-Q", "--chip=NYX18ZQT1", "--codeoffset=0x400", "--opt=space"}, [] {
    co.runtime |= RT_CLINK;
    nyx18link_setIntFlags(INTF_HIGH);
    Vector *v = vec_new();
    target_linker_options(v);
    // The bar marks where the library name starts, so the search below fails if anything is put in
    // front of the name.
    return joined(v) + "|" + target_library_variant("nyx18-stdlib");
  });
  EXPECT_TRUE(has(s, "-preset_vec=0400h,intcode=0408h,intcodelo,powerup,init")) << s;
  EXPECT_NE(s.find("|nyx18-stdlib-mrb-d24-f24-sz"), std::string::npos) << s;
  // BIGRAM free up to 0xF5F: the RAM top rounds up to the next page.
  std::string zq01 = inDriver(kDevice, [] {
    co.runtime |= RT_CLINK;
    add_class_range_exact(nyx18mem_findClass("BIGRAM"), 0, 0xF00, 0xF5F);
    Vector *v = vec_new();
    target_linker_options(v);
    return joined(v);
  });
  EXPECT_TRUE(has(zq01, "-pramtop=01000h")) << zq01;
  // Without clink only the configuration, ID and EEPROM classes.
  std::string plain = inDriver(kDevice, [] {
    // The constant is widened before the complement. The complement of a 32-bit unsigned value
    // would be zero-extended and clear the upper half of a 64-bit option word along with the one
    // bit.
    co.runtime &= ~(uint64_t)RT_CLINK;
    Vector *v = vec_new();
    target_linker_options(v);
    return joined(v);
  });
  // Compared whole, so an option that slips in without clink fails the test.
  EXPECT_EQ(plain, "-ACONFIG=0300000h-030000Dh -AIDLOC=0200000h-0200007h ");
}

// The symbol's ending picks the psect: _absaddr places foo_text and _absconstaddr places
// bar_const, with the file's value taken as hexadecimal. The ending must match exactly, so
// baz_absaddrx yields nothing.
TEST_F(DriverLink, AbsolutePsectsAtTheFinalLinkOnly) {
  std::string sym = put("p.sym", "foo_absaddr 1234\nbar_absconstaddr 200\nbaz_absaddrx 5\n");
  std::string s = inDriver(kDevice, [&] {
    define_psect_classes();
    symt_init();
    read_symbol_file(sym.c_str());
    Vector *pre = vec_new(), *fin = vec_new();
    // The two calls differ only in their list. The function keeps state between calls, so the
    // first one stands for the prelink and adds nothing, and the second stands for the final link.
    // Both must run in the same child, in this order.
    target_absolute_psect_options(pre);
    target_absolute_psect_options(fin);
    return joined(pre) + "|" + joined(fin);
  });
  size_t bar = s.find('|');
  ASSERT_NE(bar, std::string::npos) << s;
  EXPECT_EQ(s.substr(0, bar), "");
  std::string fin = s.substr(bar + 1);
  EXPECT_TRUE(has(fin, "-pfoo_text=1234h")) << fin;
  EXPECT_TRUE(has(fin, "-pbar_const=200h")) << fin;
  EXPECT_EQ(fin.find("baz"), std::string::npos) << fin;
}

TEST_F(DriverLink, PersistentDataWarnsUnderTheResetramErrata) {
  std::string sym = put("p.sym", "__Lnvram 10 0 COMRAM 1\n__Hnvram 12 0 COMRAM 1\n");
  auto finalLink = [&](uint64_t errata) {
    return inDriverAll(kDevice, [&] {
      co.runtime |= RT_CLINK;
      // The bit is added to whatever errata the device already has. The run with 0 thus also shows
      // that this device does not raise the warning by itself.
      co.errata |= errata;
      symt_init();
      read_symbol_file(sym.c_str());
      Vector *v = vec_new();
      target_param_psect_options(v);
      // Nothing is returned because only the driver's message matters, and that lies outside the
      // marks.
      return std::string();
    });
  };
  EXPECT_NE(finalLink(0x2000).find("(1232) persistent data may be corrupted during asynchronous reset (see errata)"),
            std::string::npos);
  EXPECT_EQ(finalLink(0).find("(1232)"), std::string::npos);
}

TEST(DriverLinkOptions, StackTakesTheLargestFreeBankRangeLowerOnEqual) {
  std::string s = inDriver(kDevice, [] {
    define_psect_classes();
    // STACK is looked up only after define_psect_classes has set up the classes.
    MemoryClass *stack = find_class_in_spaces(co.spaces, "STACK");
    add_class_range(stack, 0, 0x300, 0x3FF, 0);
    // This range and the one before it both hold 256 bytes, while the third holds 128. The lower
    // one is added second, so a choice by order of insertion would give 0300h and fail.
    add_class_range(stack, 0, 0x100, 0x1FF, 0);
    add_class_range(stack, 0, 0x500, 0x57F, 0);
    Vector *v = vec_new();
    add_stack_psect_options(v, nyx18link_unusedBankRange);
    return joined(v);
  });
  EXPECT_EQ(s, "-ASTACK=0100h-01FFh -pstack=STACK ");
}

TEST_F(DriverLink, StartupBody) {
  // At the prelink nothing is known: a stack of 0 and no ds.
  std::string pre = inDriver(kDevice, [] { return testutil::memOutput([](FILE *f) { target_write_startup_body(f, 1); }); });
  for (const char *part : {"\tprocessor\tNYX18ZQT1\n", "/nyx/include/proc/nyx18zqt1.cgen.inc\"\n", "\tpsect\treset_vec\nreset_vec:\n",
                           "\tstacklo\tequ\t0\n", "\n\n\tpsect\tinit\nstart:\n",
                           "\tglobal start_initialization\n\tgoto start_initialization\t;jump to C runtime clear & initialization\n"})
    EXPECT_NE(pre.find(part), std::string::npos) << part << " in:\n" << pre;
  EXPECT_EQ(pre.find("ds "), std::string::npos) << pre;
  // A stack range, reentrant functions and the lfsr errata: FSR1 by four moves.
  std::string fin = inDriver(kDevice, [] {
    // The two 256s expected below are different things. The one in low(256) and high(256) is the
    // start address 0x100 in decimal; the one in "ds 256" is the size, 0x1FF - 0x100 + 1.
    link_setStackRange(0x100, 0x1FF);
    gFeatures.reentrant = 1;
    co.errata |= 0x4;
    return testutil::memOutput([](FILE *f) { target_write_startup_body(f, 0); });
  });
  EXPECT_NE(fin.find("start:\n\tmovlw\tlow(256)\n\tmovwf\tfsr1l\n\tmovlw\thigh(256)\n\tmovwf\tfsr1h\n"), std::string::npos) << fin;
  EXPECT_NE(fin.find("\tstacklo\tequ\t0100h\n\tstackhi\tequ\t01FFh\n"), std::string::npos) << fin;
  EXPECT_NE(fin.find("___sp:\n\nds 256\n"), std::string::npos) << fin;
  EXPECT_EQ(fin.find("lfsr"), std::string::npos) << fin;
}

// A symbol's value links a removed feature to its alternative. The value 5 joins long$_names to
// short_names, whose text ends the message, while 0 means no alternative and gives the general
// advice. In the names "_" prints as a space and "$_" as a real underscore. No feature has the
// value 9, so alt@@lonely is counted as the one orphan.
TEST_F(DriverLink, UnsupportedFeatureSymbols) {
  std::string sym = put("p.sym", "nosup@@bit_fields 0\nnosup@@long$_names 5\nalt@@short_names 5\nalt@@lonely 9\n");
  std::string s = inDriverAll(kDevice, [&] {
    symt_init();
    read_symbol_file(sym.c_str());
    link_processSupportSymbols();
    return std::string();
  });
  EXPECT_NE(s.find("(1374) the compiler feature \"bit fields\" is no longer supported; consult the documentation for more details"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("the compiler feature \"long_names\" is no longer supported; short names"), std::string::npos) << s;
  EXPECT_NE(s.find("(process_nosup_syms) orphaned alternative support syms (1)"), std::string::npos) << s;
}

TEST(DriverLinkStartup, OptionCommentEscapesAndWraps) {
  // The words go into an assembler comment, where a raw newline would end the comment and leave
  // the rest to be read as code. Quotes pass unchanged.
  EXPECT_STREQ(link_commentWord("-DX=\"a\nb\"\t\r\x01"), "-DX=\"a\\nb\"\\t\\r\\x01");
  std::string s = inDriver(kDevice, [] {
    co.cmdline = vec_new();
    for (int i = 0; i < 8; i++) vec_add(co.cmdline, "--option-of-ten");
    return testutil::memOutput(link_writeOptionComment);
  });
  // Sixteen characters a word: four fit in 70, the fifth starts a new comment line.
  EXPECT_EQ(s, " --option-of-ten --option-of-ten --option-of-ten --option-of-ten \\\n\t; --option-of-ten --option-of-ten "
               "--option-of-ten --option-of-ten");
}

// Configuration words from the prelink's symbols: a symbol-file fixture
// read on NYX18ZQ01's data, the listing with the run-time option config
// off (only units with a programmed register) and its messages.
static std::string configListing(const std::string &sym, uint64_t runtimeOn = 0) {
  return inDriverAll({"-Q", "--chip=NYX18ZQ01", "--pragmaconfig=driver"}, [&] {
    // Bit 0x80 is cleared first, so runtimeOn alone decides it, whatever the device's defaults
    // are.
    co.runtime = (co.runtime & ~(uint64_t)0x80) | runtimeOn;
    config_setup();
    symt_init();
    // The symbol table must be initialised before the file is read into it, and config_readSymbols
    // then finds the settings there.
    read_symbol_file(sym.c_str());
    config_readSymbols();
    return testutil::memOutput(write_config_listing);
  });
}

// One setting brings out both bytes of its unit, so CONFIG2L is listed with its default and
// reported by 1311. In CONFIG2H, WDTE = OFF clears bit 0 and WDTPS keeps 0xF in the bits above it:
// 0xF << 1 is 0x1E. The org values are offsets from 0x300000.
TEST_F(DriverLink, ConfigListingWritesTheProgrammedUnitWhole) {
  std::string s = configListing(put("p.sym", "__CFG_WDTE$OFF 0 0 ABS 0\n_main 100 0 CODE 0\n"));
  EXPECT_NE(s.find("(1311) missing configuration setting for config word 0x300002; using default"), std::string::npos) << s;
  // The messages before the first mark are dropped, but the closing mark stays, which is why the
  // expected text ends in "@@".
  std::string listing = s.substr(s.find("@@") + 2);
  EXPECT_EQ(listing,
            "\n; Config register CONFIG2L @ 0x300002\n;\tunspecified using default value\n\n"
            "\tpsect config\t\n\t\torg 0x2\n\t\tdb 0x1F\n"
            "\n; Config register CONFIG2H @ 0x300003\n;\tWatchdog timer\n;\tWDTE = OFF, disabled\n"
            ";\tWatchdog postscaler\n;\tWDTPS = 0xF, unprogrammed default\n\n"
            "\tpsect config\t\n\t\torg 0x3\n\t\tdb 0x1E\n\n@@");
}

// The number after a symbol's name is the literal to program. WDTPS = 3 gives 3 << 1 = 6, and the
// untouched bit 0 makes it 0x7. In the second row 3145729 is 0x300001 in decimal, so both literals
// name the same register and the later one draws the reprogramming message.
TEST_F(DriverLink, ConfigSymbols) {
  struct Case {
    const char *symbols;
    uint64_t runtimeOn;
    // Both lists are searched for in the messages as well as in the listing.
    std::vector<const char *> want, unwanted;
  } cases[] = {
      // A whole register by its name, and a setting by a literal.
      {"__CFG_CONFIG1L$ 2 0 ABS 0\n__CFG_WDTPS$ 3 0 ABS 0\n",
       0,
       {"CONFIG1L @ 0x300000\n;\tusing specified literal value\n\n\tpsect config\t\n\t\torg 0x0\n\t\tdb 0x2\n",
        ";\tWDTPS = 0x3, user specified literal\n", "\t\torg 0x3\n\t\tdb 0x7\n"},
       {"CONFIG3L"}},
      // Two literals for one register, one of them for no register.
      {"__LITCFG_0x300001 5 0 ABS 0\n__LITCFG_3145729 6 0 ABS 0\n__LITCFG_12345678 1 0 ABS 0\n",
       0,
       {"(1373) reprogramming configuration register at 0x300001",
        "(1354) ignoring configuration programming of unimplemented register at 12345678",
        "CONFIG1H @ 0x300001\n;\tusing specified literal value\n"},
       {}},
      // A name without "$" has an empty value text.
      {"__CFG_CONFIG4H 1 0 ABS 0\n", 0, {"CONFIG4H @ 0x300007\n;\tusing specified literal value\n", "\t\torg 0x7\n\t\tdb 0x1\n"}, {}},
      // Nothing programmed: no words without the option, every unit with it.
      {"_main 0 0 CODE 0\n", 0, {}, {"; Config register"}},
      {"_main 0 0 CODE 0\n",
       0x80,
       {"CONFIG1L @ 0x300000\n;\tunspecified using default value\n", "CONFIG7H @ 0x30000D",
        "IDLOC7 @ 0x200007\n;\tunspecified using default value\n\n\tpsect idloc\t\n\t\torg 0x7\n\t\tdb 0xFF\n"},
       {"(1311) missing configuration setting for config word 0x200007"}},
  };
  for (const Case &c : cases) {
    std::string s = configListing(put("p.sym", c.symbols), c.runtimeOn);
    for (const char *w : c.want) EXPECT_NE(s.find(w), std::string::npos) << c.symbols << "lacks: " << w << "\n" << s;
    for (const char *u : c.unwanted) EXPECT_EQ(s.find(u), std::string::npos) << c.symbols << "has: " << u << "\n" << s;
  }
}

TEST(DriverLinkTrim, SfrUnlinkedStackHiddenOnlyWhenUnused) {
  struct Case {
    const char *stack;
    int reentrant;
    const char *want;
  } cases[] = {
      {"--stack=compiled", 0, "sfr=0 stack hidden=1"},
      {"--stack=compiled", 1, "sfr=0 stack hidden=0"},
      {"--stack=software", 0, "sfr=0 stack hidden=0"},
      {"--stack=hybrid", 0, "sfr=0 stack hidden=0"},
  };
  for (const Case &c : cases) {
    std::string s = inDriver({"-Q", "--chip=NYX18ZQT1", c.stack}, [&] {
      define_psect_classes();
      gFeatures.reentrant = c.reentrant;
      target_trim_classes();
      MemorySpace *stack = find_memory_space(co.spaces, "stack");
      // A missing stack space prints -1, which matches no row, so it cannot pass for a visible
      // one.
      return stringcache_printf("sfr=%d stack hidden=%d", find_class_in_spaces(co.spaces, "SFR") != nullptr,
                                stack ? stack->flags[0] : -1);
    });
    EXPECT_EQ(s, c.want) << c.stack << " reentrant " << c.reentrant;
  }
}

TEST(DriverConfigDeathTest, LayoutChecksUnderDeveloperChecks) {
  // In this style the child starts the test binary afresh instead of continuing from a bare fork,
  // so it does not inherit the state of other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    uint32_t count, delta, alignment;
    const char *check;
  } bad[] = {{0, 1, 2, "num_cregs != 0"}, {1, 1, 0, "alignment != 0"}, {1, 0, 1, "delta != 0"},
             {2, 1, 1, "num_cregs \\* delta\\) <= alignment"}};
  // The texts are regular expressions, hence the escaped star and bracket. The row with alignment
  // 0 also breaks the size rule, as 1 * 1 > 0, so the alignment check has to fire first.
  for (const Case &c : bad) {
    EXPECT_DEATH(
        {
          zeldebug_assertMode = ZDB_ASSERT_FATAL;
          config_setLayout(c.count, c.delta, c.alignment);
        },
        c.check);
  }
  zeldebug_assertMode = ZDB_ASSERT_FATAL;
  config_setLayout(2, 1, 2);  // the largest unit that fits its alignment
  // The call above ran in the test process itself, so the mode is put to ignore again; left fatal,
  // a failed check in a later test would end the whole run.
  zeldebug_assertMode = ZDB_ASSERT_IGNORE;
}
