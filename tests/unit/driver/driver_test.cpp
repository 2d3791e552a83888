// The driver core's helpers: linker options that yield to the user's, the
// --checksum and --serial parsing, output names and temporary names.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "driver.h"
#include "codegen.h"
#include "config.h"
#include "feature.h"
#include "input.h"
#include "htopt.h"
#include "alert.h"
#include "chipinfo.h"
#include "zeldebug.h"
#include "interrupts.h"
#include "sym_table.h"
#include "arglist.h"
#include "llist.h"
#include "lists.h"
#include "target.h"
#include "nyx18_memory.h"
#include "stringcache.h"
#include "drivertest.h"
#include "testutil.h"
#include "util.h"
#include "vector.h"
#include "registry.h"
#include "zelinstdir.h"

namespace {

// Installs the user's options, offers one default option to add_link_option with an empty list,
// and returns what landed there as text/flags. A default that yields completely leaves the list
// empty, which is reported as "(dropped)".
std::string linkResult(const std::vector<const char *> &user, const char *option) {
  Vector *u = vec_new();
  for (const char *t : user) vec_add(u, t);
  util_setUserLinkOptions(u);
  Vector *list = vec_new();
  add_link_option(list, option);
  std::string r;
  for (uint32_t i = 0; i < vec_size(list); i++) {
    const UtilArg *a = (const UtilArg *)vec_elementAt(list, i);
    r += std::string(a->text) + "/" + std::to_string(a->flags) + " ";
  }
  // The user options are global, so they are set back to null before the vector behind them is
  // destroyed. Otherwise they would reach into the next case.
  util_setUserLinkOptions(nullptr);
  vec_destroy(u);
  vec_destroy(list);
  return r.empty() ? "(dropped)" : r.substr(0, r.size() - 1);
}

// Gives each test a scratch directory and a driver whose global state has been reset, so the
// values one test leaves in co don't decide the next.
class Driver : public testutil::ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    driver_reset();
  }
};

}  // namespace

// For -p, the default is cut from the first section the user placed: with the user's foo,
// "a=1h,b=2h,foo=3h,c=4h" keeps a and b but loses c as well as foo. If that section comes first,
// nothing is left. The user's section may stand anywhere in his own list, the case of the option
// letter doesn't matter, and names must match whole, so dat doesn't displace data. For -A just the
// class right after the letter is compared, so CODE in second place stays.
TEST(DriverLinkOptions, YieldToTheUser) {
  const struct {
    std::vector<const char *> user;
    const char *option, *want;
  } cases[] = {
      {{"-pdata=300h"}, "-pcode=100h,data=200h", "-pcode=100h/1"},
      {{"-Pdata=300h"}, "-pcode=100h,data=200h", "-pcode=100h/1"},
      {{"-ACODE=0-3FFFh"}, "-ACODE=0-7FFFh", "(dropped)"},
      {{"-pfoo=10h"}, "-pa=1h,b=2h,foo=3h,c=4h", "-pa=1h,b=2h/1"},
      {{"-pfoo=10h"}, "-pfoo=3h,c=4h", "(dropped)"},
      {{"-px=1h,data=300h"}, "-pcode=100h,data=200h", "-pcode=100h/1"},
      {{"-pdat=300h"}, "-pcode=100h,data=200h", "-pcode=100h,data=200h/1"},
      {{"-ACODE=0-3FFFh"}, "-Afoo=1h,CODE=2h", "-Afoo=1h,CODE=2h/1"},
      {{"-Adata=0-3FFFh"}, "-ACODE=0-7FFFh", "-ACODE=0-7FFFh/1"},
      {{"-pdata=300h"}, "-Q", "-Q/1"},
      {{}, "-pdata=200h", "-pdata=200h/1"},
  };
  for (const auto &c : cases) EXPECT_EQ(linkResult(c.user, c.option), c.want) << c.option;
}

// The size is the width plus the bytes that code inserts. Width 4 with AB.2 puts one byte after
// every two, giving 4 + 2 = 6; width 4 with 3412 puts two bytes after every one, giving 4 + 8 =
// 12. The order of width and code in the option makes no difference, since the size is the same
// both ways.
TEST_F(Driver, Checksum) {
  const struct {
    const char *spec;
    uint64_t start, end, dest;
    // The sign is stored as given and the size follows from the magnitude. Without a width the
    // algorithm supplies one: -256 for 10, -4 for 8 and -2 for the others tried here. Algorithm 10
    // counts in bits, so -256 makes 32 bytes and 64 makes 8.
    int32_t width, algorithm;
    uint64_t size;
    // At most eight digits are kept: 123456789 becomes 12345678, four bytes, and with the default
    // width of 2 the size is 2 + 2 * 4 = 10.
    const char *code;
    uint32_t interval;
  } cases[] = {
      {"0-7FFF@8000,width=-2,algorithm=2", 0, 0x7FFF, 0x8000, -2, 2, 2, "", 1},
      {"0-FF@100", 0, 0xFF, 0x100, -2, 1, 2, "", 1},
      {"0-FF@100,algorithm=10", 0, 0xFF, 0x100, -256, 10, 32, "", 1},
      {"0-FF@100,algorithm=10,width=64", 0, 0xFF, 0x100, 64, 10, 8, "", 1},
      {"0-FF@100,algorithm=8", 0, 0xFF, 0x100, -4, 8, 4, "", 1},
      {"0-FF@100,algorithm=-7", 0, 0xFF, 0x100, -2, -7, 2, "", 1},
      {"0-FF@100,algorithm=0x9", 0, 0xFF, 0x100, -2, 9, 2, "", 1},
      {"0-FF@100,width=2,code=34.1", 0, 0xFF, 0x100, 2, 1, 4, "34", 1},
      {"0-FF@100,code=34.1,width=2", 0, 0xFF, 0x100, 2, 1, 4, "34", 1},
      {"0-FF@100,code=3412,width=4", 0, 0xFF, 0x100, 4, 1, 12, "3412", 1},
      {"0-FF@100,width=4,code=AB.2", 0, 0xFF, 0x100, 4, 1, 6, "AB", 2},
      {"0-FF@100,width=0", 0, 0xFF, 0x100, 0, 1, 0, "", 1},
      {"10-1F@20,CODE=123456789", 0x10, 0x1F, 0x20, -2, 1, 10, "12345678", 1},
  };
  for (const auto &c : cases) {
    // Cleared before each parse because driver_parseChecksum supplies a fill when there is none
    // and leaves an existing one alone.
    co.fill = nullptr;
    driver_parseChecksum(c.spec);
    const DriverChecksum &k = co.ck;
    EXPECT_EQ(k.start, c.start) << c.spec;
    EXPECT_EQ(k.end, c.end) << c.spec;
    EXPECT_EQ(k.dest, c.dest) << c.spec;
    EXPECT_EQ(k.width, c.width) << c.spec;
    EXPECT_EQ(k.algorithm, c.algorithm) << c.spec;
    EXPECT_EQ(k.size, c.size) << c.spec;
    EXPECT_STREQ(k.code, c.code) << c.spec;
    EXPECT_EQ(k.codeInterval, c.interval) << c.spec;
  }
  co.fill = nullptr;
  driver_parseChecksum("0-7FFF@8000,width=-2,algorithm=2");
  // The supplied fill covers the summed range: 0-7FFF becomes 0x0:0x7FFF.
  EXPECT_STREQ(co.fill, "0xFFFF@0x0:0x7FFF");
  // A --fill of the user's own stays; the polynomial carries over to a later occurrence.
  co.fill = "0x00";
  // The numbers after polynomial and offset are read as hexadecimal without a prefix, and skip=2.3
  // is split at the dot into width 2 and count 3.
  driver_parseChecksum("0-FF@100,polynomial=1021,offset=FFFF,skip=2.3,revword=8");
  EXPECT_STREQ(co.fill, "0x00");
  EXPECT_EQ(co.ck.polynomial, 0x1021u);
  EXPECT_EQ(co.ck.offset, 0xFFFFu);
  EXPECT_EQ(co.ck.skipWidth, 2u);
  EXPECT_EQ(co.ck.skipCount, 3u);
  EXPECT_EQ(co.ck.revword, 8u);
  driver_parseChecksum("0-FF@100");
  EXPECT_EQ(co.ck.polynomial, 0x1021u);
  // Unlike the polynomial, the offset goes back to zero when a later occurrence doesn't give one.
  EXPECT_EQ(co.ck.offset, 0u);
}

// Two digits before the "@" make one byte. An odd last digit adds nothing, so ABC counts as 1, and
// no digits at all give 0.
TEST(DriverSerial, SizeInBytes) {
  EXPECT_EQ(driver_serialSize("1234@7F00"), 2u);
  EXPECT_EQ(driver_serialSize("ABC@7F00"), 1u);
  EXPECT_EQ(driver_serialSize("@7F00"), 0u);
}

// A name without an extension gets .hex, or .obj when the run stops at objects. A bare trailing
// dot counts as an extension, so "app." stays as it is. A directory in front is split off and
// becomes the output directory.
TEST_F(Driver, OutputNames) {
  ASSERT_EQ(mkdir(path("build").c_str(), 0755), 0);
  const struct {
    const char *name;
    int objOnly;
    const char *want;  // output name, a bar, the output directory as the user named it
  } cases[] = {
      {"build/app", 0, "app.hex|build"},
      {"app", 1, "app.obj|(none)"},
      {"app.", 0, "app.|(none)"},
      {"app.ubr", 0, "app.ubr|(none)"},
  };
  for (const auto &c : cases) {
    // The output directory is global state: without this reset the "build" of the first case could
    // still be set in the next, which expects none.
    driver_reset();
    co.objOnly = c.objOnly;
    set_output_name(c.name);
    // This is null when the name had no directory part, hence the test before it is joined to the
    // string.
    const char *od = util_outputDir();
    EXPECT_EQ(std::string(util_outputName()) + "|" + (od ? od : "(none)"), c.want) << c.name;
  }
  driver_reset();
  // From here the directories are set explicitly. object_file_name drops the source's own
  // directory and puts the object directory in front, so src/main.c becomes build/main.parn.
  set_output_dir(".");
  util_setObjectDir("build");
  // Names keep the directories as given, so that make's rules meet them.
  EXPECT_EQ(std::string(object_file_name("src/main.c", "parn")), "build/main.parn");
  set_output_name("prog");
  EXPECT_EQ(std::string(output_file_name("sym")), "prog.sym");
  // The extension is compared without regard to case, and .sx counts as assembler too.
  EXPECT_TRUE(is_asm_file("a.AS") && is_asm_file("b.sx") && !is_asm_file("c.c"));
  // With "." already chosen, naming another output directory ends the process with status 1. It
  // therefore runs in a child, which starts from the state set up above.
  testutil::ChildRun r = testutil::runInChild([&] { set_output_dir("build"); });
  EXPECT_EQ(testutil::exitCode(r.status), 1);
  EXPECT_NE(r.err.find("(1255)"), std::string::npos) << r.err;
}

// Every derived temporary lives in one private directory, created exclusively.
TEST_F(Driver, TemporaryNames) {
  // The tool's name loses its .exe and becomes the start of the file name, followed by an
  // underscore, so a command file can be matched to its tool.
  const char *cmd = tmp_cmd_file("asnyx18.exe");
  const char *as = tmp_file_with_ext("as");
  std::string base = strrchr(cmd, '/') + 1;
  EXPECT_EQ(base.rfind("asnyx18_", 0), 0u) << cmd;
  EXPECT_TRUE(stringcache_hasSuffix(cmd, ".cmd"));
  EXPECT_TRUE(stringcache_hasSuffix(as, ".as"));
  // Two different kinds of temporary must share the directory, since its mode is checked once for
  // both.
  EXPECT_STREQ(stringcache_dirname(cmd), stringcache_dirname(as));
  struct stat st, dst;
  // lstat looks at the name itself and would not follow a symbolic link. The modes that follow
  // leave file and directory to their owner alone.
  ASSERT_EQ(lstat(cmd, &st), 0);
  ASSERT_EQ(stat(stringcache_dirname(cmd), &dst), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(dst.st_mode & 0777, 0700u);
  // One call must delete both files, whichever function made them.
  remove_temp_files();
  EXPECT_NE(access(cmd, F_OK), 0);
  EXPECT_NE(access(as, F_OK), 0);
}

namespace {

// Runs the driver's own table over the words in a child (after the set-up
// a run does before it) and returns what body reports on stderr.
std::string runTable(const std::vector<std::string> &args, const std::function<std::string()> &report) {
  // The option handlers write to global state and may end the process, so each run gets its own
  // child and the parent's state stays as it was.
  testutil::ChildRun r = testutil::runInChild([&] {
    int err = dup(2);  // the banner makes descriptor 2 follow standard output
    drivertest::readOptions(args);
    // The report goes to the descriptor saved above, between two markers, so it can be picked out
    // of whatever messages the run printed on the same stream.
    dprintf(err, "@@%s@@", report().c_str());
    finish_and_exit(0);  // removes the run directory as a run does
  });
  // The first and last markers are taken. If the child ended before its report there are none, and
  // the exit status with the messages is returned instead, so a failed comparison shows why.
  size_t a = r.err.find("@@"), b = r.err.rfind("@@");
  return a != std::string::npos && b > a ? r.err.substr(a + 2, b - a - 2) : "exit " + std::to_string(testutil::exitCode(r.status)) + ": " + r.err;
}

// Joins a vector of C strings with single spaces, which makes the order of the recorded options
// part of the comparison. An empty vector gives an empty string.
std::string joined(const Vector *v) {
  std::string r;
  for (uint32_t i = 0; i < vec_size(v); i++) r += std::string(i ? " " : "") + (const char *)vec_elementAt(v, i);
  return r;
}

}  // namespace

// What the handlers record for the passes.
TEST(DriverHandlers, PassLists) {
  // These words go in front of each case's own, so every case is parsed for the same chip.
  const std::vector<std::string> dev = {"-Q", "-C", "--chip=NYX18ZQ01"};
  const struct {
    std::vector<std::string> args;
    // Called in the child after the options were read, because that is where the handlers changed
    // co. The parent's copy shows nothing of it.
    std::function<std::string()> report;
    // Several numbers are simply written after each other: "1x.sym1" is symflag 1, symfile x.sym,
    // undefints 1, and "12" is floatSize 1, doubleSize 2. Some cases check precedence: -U comes
    // before -I and -D although it was given last, an explicit --undefints=reset survives a later
    // -G, and repeated --msgdisable lists are joined with commas. A linker macro without a value
    // is defined as 0, and -L sends a library to two lists but an option to one.
    std::string want;
  } cases[] = {
      {{"-Ia", "-Ib", "-DX=1", "-Ufoo"}, [] { return joined(co.ppOptions); }, "-Ufoo -Ia -Ib -DX=1"},
      {{"-L-Pfoo=1000h", "-Lmylib.lpp"},
       [] { return joined(co.linkOptions) + "|" + joined(co.cgLibs) + "|" + joined(co.linkLibs); },
       "-Pfoo=1000h|mylib.lpp|mylib.lpp"},
      {{"--lkrmac=FOO", "--lkrmac=FOO=2"}, [] { return joined(co.lkrMacros); }, "-DFOO=0 -DFOO=2"},
      {{"-G", "-Goff"}, [] { return std::to_string(co.symflag); }, "0"},
      {{"-Gx.sym"}, [] { return std::to_string(co.symflag) + co.symfile + std::to_string(co.undefints); }, "1x.sym1"},
      {{"--undefints=reset", "-G"}, [] { return std::to_string(co.undefints); }, "2"},
      {{"-N=64"}, [] { return std::to_string(co.identlen); }, "64"},
      {{"-N30"}, [] { return std::to_string(co.identlen); }, "255"},
      {{"--getoption=link,out.txt"}, [] { return std::string(co.optionfiles[5]) + std::to_string(co.quiet); }, "out.txt1"},
      {{"--memorysummary"}, [] { return std::to_string(co.summary); }, "34"},
      {{"--ccmode=qcl", "--float=24"}, [] { return std::to_string(co.floatSize) + std::to_string(co.doubleSize); }, "12"},
      {{"--output=elf:multilocs:x"}, [] { return std::to_string(co.elfflags); }, "1"},
      {{"--msgdisable=1,2", "--msgdisable=3"}, [] { return std::string(co.msgdisable); }, "1,2,3"},
      {{"--pre"}, [] { return std::to_string(co.preonly) + std::to_string(co.objOnly); }, "11"},
      {{"--errata=default"}, [] { return std::to_string(co.errata); }, "1"},
      {{"--errata=-default,lfsr"}, [] { return std::to_string(co.errata); }, "4"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = dev;
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(runTable(args, c.report), c.want) << c.args[0];
  }
}

// An interrupt removes the run's temporaries and ends with the signal's
// number: with no pass running, at the driver's next check.
TEST(DriverSetup, InterruptRemovesTemporaries) {
  // The child makes the temporary name and is gone when the parent wants to look for it, so the
  // path travels through a pipe.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  testutil::ChildRun r = testutil::runInChild([&] {
    driver_reset();
    zelinstdir_set(ORVIK_STAGE);
    driver_tableInit();
    driver_setup(nullptr);
    const char *name = tmp_name();
    // The name has to be written before the signal is raised, because driver_checkInterrupt is not
    // expected to return.
    dprintf(fds[1], "%s", name);
    close(fds[1]);
    raise(SIGINT);
    driver_checkInterrupt();
    // Reached if the interrupt went unnoticed. 99 differs from SIGINT, so the status check below
    // then fails.
    _exit(99);
  });
  // The parent's write end is closed first: while it is open, a read from a pipe the child left
  // empty would block instead of returning 0.
  close(fds[1]);
  // The buffer is zeroed and the read leaves out its last byte, so the name is terminated whatever
  // its length.
  char buf[512] = {0};
  ssize_t n = read(fds[0], buf, sizeof buf - 1);
  close(fds[0]);
  ASSERT_GT(n, 0);
  EXPECT_EQ(testutil::exitCode(r.status), SIGINT) << r.err;
  EXPECT_NE(access(buf, F_OK), 0) << buf;
  // The private directory has to go as well as the file in it.
  EXPECT_NE(access(stringcache_dirname(buf), F_OK), 0) << buf;
}

namespace {

// The free ranges of the named classes after the options and the target
// configuration, one "-A" option a line.
std::string classRanges(const std::vector<const char *> &classes) {
  // The configuration comes first, because the classes are looked up in co.spaces as the options
  // and the device have left them. A class that isn't found is printed as "(no NAME)", so a
  // missing class differs visibly from one with other ranges.
  target_configure();
  std::string r;
  for (const char *name : classes) {
    MemoryClass *c = find_class_in_spaces(co.spaces, name);
    r += c ? format_class_ranges(c, "-A", name) : std::string("(no ") + name + ")";
    r += "\n";
  }
  return r;
}

// Everything a run of the table over the words (and then of then) prints, and its exit status.
std::string runMessages(const std::vector<std::string> &args, const std::function<void()> &then = nullptr) {
  testutil::ChildRun r = testutil::runInChild([&] {
    // Standard output is joined to standard error before the table runs, so banner, messages and
    // errors arrive in one text in the order they were printed.
    dup2(2, 1);
    drivertest::readOptions(args);
    // Runs after the options were read and before the exit, so its messages and any exit of its
    // own are part of the result.
    if (then) then();
    finish_and_exit(0);
  });
  return "exit " + std::to_string(testutil::exitCode(r.status)) + ": " + r.err;
}

}  // namespace

// A suffix xN repeats a range N times end to end: 00h-03FFFhx4 is four blocks of 4000h and covers
// 0-FFFFh. Classes made of blocks are cut at the block limits, so --ram=1F0-20F gives RAM two
// pieces of 10h bytes, 1F0-1FF and 200-20F, while BIGRAM keeps one range. In the same way
// --rom=3F00-40FF splits CODE at 4000h.
TEST(DriverMemoryModel, DeviceDefaultsAndRangeOptions) {
  const struct {
    // Ranges are subtracted with a leading minus: default,-7F0-7FF leaves 0-7EF and 800-FFFF.
    // "none" empties the space when it stands alone but takes nothing away after "default". With
    // nyxkit2 the top 240h bytes of program memory and the last 12 bytes of BANK14 (EF4-EFF)
    // disappear from the free ranges.
    std::vector<std::string> args;
    std::vector<const char *> classes;
    const char *want;
  } cases[] = {
      {{"--chip=NYX18ZQ01"},
       {"CODE", "CONST", "SMALLCONST", "MEDIUMCONST", "RAM", "FARRAM"},
       "-ACODE=00h-03FFFhx4\n-ACONST=00h-0FFFFh\n-ASMALLCONST=0F00h-0FFFhx241\n-AMEDIUMCONST=0F00h-0FFFFh\n"
       "-ARAM=060h-0FFh,0100h-01FFhx14\n(no FARRAM)\n"},
      {{"--chip=NYX18ZQ01", "--ram=1F0-20F"},
       {"RAM", "BANK1", "BANK2", "BIGRAM"},
       "-ARAM=01F0h-01FFhx2\n-ABANK1=01F0h-01FFh\n-ABANK2=0200h-020Fh\n-ABIGRAM=01F0h-020Fh\n"},
      {{"--chip=NYX18ZQ01", "--rom=3F00-40FF"}, {"CODE"}, "-ACODE=03F00h-03FFFhx2\n"},
      {{"--chip=NYX18ZQ01", "--codeoffset=800"}, {"CODE"}, "-ACODE=0800h-03FFFh,04000h-07FFFhx3\n"},
      {{"--chip=NYX18ZQ01", "--rom=default,-7F0-7FF"}, {"CONST"}, "-ACONST=00h-07EFh,0800h-0FFFFh\n"},
      {{"--chip=NYX18ZQ01", "--ram=none"}, {"RAM"}, "(no RAM)\n"},
      {{"--chip=NYX18ZQ01", "--ram=default,none"}, {"BANK14"}, "-ABANK14=0E00h-0EFFh\n"},
      // A tag with "+" adds the named space's ranges; without it moves the classes there.
      {{"--chip=NYX18ZQ01", "--rom=2000-20FF", "--ram=+code"}, {"BANK1"}, "-ABANK1=0100h-01FFh,02000h-020FFh\n"},
      {{"--chip=NYX18ZQ01", "--rom=2000-20FF", "--ram=code"}, {"BANK1", "CODE"},
       "-ABANK1=02000h-020FFh\n-ACODE=02000h-020FFh\n"},
      // The debugger's own memory (the device's PYLON2 ranges) is kept free.
      {{"--chip=NYX18ZQ01", "--debugger=nyxkit2"}, {"CONST", "BANK14"}, "-ACONST=00h-0FDBFh\n-ABANK14=0E00h-0EF3h\n"},
      {{"--chip=NYX18ZQ01", "--debugger=pylon3"}, {"CONST"}, "-ACONST=00h-0FFFFh\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(runTable(c.args, [&] { return classRanges(c.classes); }), c.want) << c.args.back();
}

// A word that isn't a range is taken for a memory space tag, so zz is reported as an unknown tag,
// while defaultx is a malformed specification. The tag code, which --ram accepts, is refused by
// --rom. The bounds of --checksum's destination are tested with a code offset here and without one
// further down.
TEST(DriverMemoryModel, RangeOptionErrors) {
  const struct {
    std::vector<std::string> args;
    const char *want;
  } cases[] = {
      {{"--chip=NYX18ZQ01", "--ram=2000-20FF"}, "(1054) additional RAM range out of bounds"},
      {{"--chip=NYX18ZQ01", "--codeoffset=100", "--checksum=0-FF@30000"}, "(1411) additional ROM range out of bounds"},
      {{"--chip=NYX18ZQ01", "--rom=defaultx"}, "(906) bad \"--rom\" memory option specification"},
      {{"--chip=NYX18ZQ01", "--rom=zz"}, "(907) unknown memory space tag \"zz\" in \"--rom\" option specification"},
      {{"--chip=NYX18ZQ01", "--rom=code"}, "(906) bad \"--rom\" memory option specification"},
      {{"--chip=NYX18ZQ01", "--codeoffset=800", "--codeoffset=400"},
       "(1472) --CODEOFFSET option ignored: duplicate or conflicting option"},
  };
  for (const auto &c : cases) {
    std::string out = runMessages(c.args);
    EXPECT_NE(out.find(c.want), std::string::npos) << c.args.back() << ": " << out;
  }
  // Without a code offset all program memory outside the special ranges is ROM.
  EXPECT_EQ(runTable({"--chip=NYX18ZQ01", "--checksum=0-FF@30000"},
                     [] { return std::string(alert_errorsOccurred() ? "errors" : "none"); }),
            "none");
  // The ignored second offset leaves the code where the first one put it.
  EXPECT_EQ(runTable({"--chip=NYX18ZQ01", "--codeoffset=800", "--codeoffset=400"},
                     [] {
                       char b[64];
                       snprintf(b, sizeof b, "%X %llX", nyx18mem_romLow(), (unsigned long long)nyx18mem_codeOffset());
                       return std::string(b);
                     }),
            "800 800");
  // runMessages starts its text with the exit status, so a match at position 0 checks the status
  // and not some words in a message.
  for (const char *exit1 : {"--ram=2000-20FF", "--checksum=0-FF@30000"})
    EXPECT_EQ(0u, runMessages({"--chip=NYX18ZQ01", "--codeoffset=100", exit1}).find("exit 1: ")) << exit1;
}

namespace {

// Configures the target, then collects the macros target_preq_macros appends for a C source, in
// list order and without their flags. The texts are copied into the string before the list is
// freed.
std::string preqMacros() {
  target_configure();
  ArgList *l = arglist_new(1);
  target_preq_macros("main.c", l);
  std::string r;
  for (ListNode *n = list_head(l->entries); n; n = list_next(n)) r += std::string(((ArgEntry *)list_data(n))->text) + " ";
  arglist_free(l);
  return r.substr(0, r.size() - 1);
}

// The sizes in the default dialect. The C99 case below differs from them in long long, which grows
// from 4 to 8.
const char *const kSizes =
    "-D__SIZEOF_CHAR__=1 -D__SIZEOF_SHORT__=2 -D__SIZEOF_INT__=2 -D__SIZEOF_SHORT_LONG__=3 -D__SIZEOF_INT24__=3 "
    "-D__SIZEOF___INT24__=3 -D__SIZEOF_LONG__=4 -D__SIZEOF_LONG_LONG__=4 -D__SIZEOF_FLOAT__=3 -D__SIZEOF_DOUBLE__=3 "
    "-D__SIZEOF_LONG_DOUBLE__=3";
// These agree with the memory test above: 65536 is the 10000h bytes of the CODE ranges, and 96 is
// the 60h bytes below the start of RAM at 060h.
const char *const kZq01Tail =
    "-D_ROMSIZE=65536 -D_RAMSIZE=4096 -D_EEPROMSIZE=256 -D_FLASH_ERASE_SIZE=64 -D_FLASH_WRITE_SIZE=32 -D_COMMON_=1 "
    "-D_COMMON_ADDR_=0 -D_COMMON_SIZE_=96 -DERRATA_4000_BOUNDARY -D_ERRATA_TYPES=1 -D_NYX18ZQ_FAMILY_ "
    "-D__TRADITIONAL18__=1 -D_NYX18 -D__NYXC18__ -D_RIR_";

}  // namespace

TEST(DriverTargetMacros, PreprocessorListInOrder) {
  // The whole list is compared at once, so a macro that is added, lost or moved fails here.
  std::string zq01 = std::string("-D__NYX18ZQ01 -D__NYX18ZQ01__ -D_NYX18ZQ01 -SP3,3,3,3,3,3,3 -S1,2,2,3,4,3,3 ") +
                     "-D__ZEL -D__ORVIK -D_HAS_INT24 " + kSizes + " " + kZq01Tail;
  EXPECT_EQ(zq01, runTable({"--chip=NYX18ZQ01"}, preqMacros));

  std::string c99 = runTable({"--chip=NYX18ZQ01", "--std=c99"}, preqMacros);
  // In C99 the size macros are undefined before they are defined again. The next checks want all
  // of that in one block: the last -U stands directly before the first -D. Were the order
  // reversed, the -U options would remove the new values.
  size_t u = c99.find("-U__SIZEOF_CHAR__"), d = c99.find("-D__SIZEOF_CHAR__=1");
  EXPECT_TRUE(u != std::string::npos && d != std::string::npos && u < d) << c99;
  EXPECT_NE(c99.find("-U__SIZEOF_LONG_DOUBLE__ -D__SIZEOF_CHAR__=1"), std::string::npos) << c99;
  EXPECT_NE(c99.find("-D__SIZEOF_LONG_LONG__=8"), std::string::npos) << c99;

  // An alias device defines the macros of its own name first and then those of the device it
  // stands for, so sources written for either name compile.
  EXPECT_EQ(0u, runTable({"--chip=NYX18LZQ01"}, preqMacros)
                    .find("-D__NYX18LZQ01 -D__NYX18LZQ01__ -D_NYX18LZQ01 -D__NYX18ZQ01 -D__NYX18ZQ01__ -D_NYX18ZQ01 -SP"));
  std::string j02 = runTable({"--chip=NYX18J02"}, preqMacros);
  // The trailing space marks the end of a word, so a longer value or name would not match. The
  // last entry has none and accepts whatever follows it.
  for (const char *m : {"-D__EXTMEM=1966080 ", "-D__J_PART ", "-D_NYX18X"})
    EXPECT_NE(j02.find(m), std::string::npos) << m << " in " << j02;

  // The extended instruction set takes the whole of a 0x60-byte common area.
  std::string xinst = runTable({"--chip=NYX18ZQ01", "--isa=xinst"}, [] {
    // This has to come before the class lookup, since preqMacros configures the target. If the
    // expected macro is missing, the whole list is returned in place of "size 0" so that the
    // failure shows it.
    std::string m = preqMacros();
    MemoryClass *c = find_class_in_spaces(co.spaces, "COMRAM");
    return std::string(format_class_ranges(c, "-A", "COMRAM")) + "|" +
           (m.find("-D_COMMON_SIZE_=0 ") != std::string::npos ? "size 0" : m);
  });
  // Nothing stands before the bar: no range is printed for COMRAM.
  EXPECT_EQ("|size 0", xinst);
}

namespace {

// Turns a list into its texts, separated by spaces, and frees it. The caller gives the list up and
// must not use it again.
std::string entries(ArgList *l) {
  std::string r;
  for (ListNode *n = list_head(l->entries); n; n = list_next(n)) r += std::string(((ArgEntry *)list_data(n))->text) + " ";
  arglist_free(l);
  return r.empty() ? r : r.substr(0, r.size() - 1);
}

// The options one pass hook appends after the options and the configuration.
std::function<std::string()> passOptions(char pass, int kvg = 0) {
  // Both values are captured by copy, because the closure runs in the child long after passOptions
  // has returned.
  return [pass, kvg] {
    target_set_kvg(kvg);
    target_configure();
    ArgList *l = arglist_new(0);
    // One letter picks the hook. Any other letter appends nothing, and the result is then an empty
    // string. The 'r' hook reads co.output, which the options have set by then.
    switch (pass) {
      case 'p': target_parser_options(l); break;
      case 'c': target_codegen_options(l); break;
      case 'a': target_assembler_options(l, 1, 0); break;
      case 'h': target_hextool_options(l); break;
      case 'r': target_romgen_options(l, co.output); break;
    }
    return entries(l);
  };
}

}  // namespace

// The fill value is normalised whatever its spelling: 0xFF and 255 both become 0FFh, and
// w2:0x1234@0:FF gives 01234h without its width and range. With binary output and no --fill the
// value is 0FFFFh. Without binary output the option isn't passed even if a fill was given.
TEST(DriverTargetPasses, OptionsOfEachPass) {
  const struct {
    std::vector<std::string> args;
    char pass;
    int kvg;
    // Entries in with must appear as whole words. Those in without must not appear even as part of
    // a word, so "--irq=" there rules out every interrupt option.
    std::vector<const char *> with, without;
  } cases[] = {
      {{"--chip=NYX18ZQ01", "--opt=speed"}, 'c', 0, {"-MSPEEDOPT"}, {"-MSPACEOPT"}},
      {{"--chip=NYX18ZQ01", "--opt=speed"}, 'a', 0, {"--opt=speed", "-no_pa", "-mcpu=NYX18ZQ01"}, {"--opt=space"}},
      {{"--chip=NYX18ZQ01", "--opt=space"}, 'c', 0, {"-MSPACEOPT"}, {"-MSPEEDOPT"}},
      {{"--chip=NYX18ZQ01", "--opt=space"}, 'a', 0, {"--opt=space"}, {"-no_pa", "--opt=speed"}},
      {{"--chip=NYX18ZQ01"}, 'c', 1, {"-MIEEE_DBL"}, {"-MIEEE_FLT"}},
      {{"--chip=NYX18J02"}, 'h', 0, {"-break=20000"}, {"-break=300000"}},
      {{"--chip=NYX18ZQ01"}, 'h', 0, {"-break=300000"}, {}},
      {{"--chip=NYX18ZQ01", "--output=bin"}, 'r', 0, {"-F0FFFFh"}, {}},
      {{"--chip=NYX18ZQ01", "--output=bin", "--fill=0xFF"}, 'r', 0, {"-F0FFh"}, {"-F00xFFh"}},
      {{"--chip=NYX18ZQ01", "--output=bin", "--fill=255"}, 'r', 0, {"-F0FFh"}, {}},
      {{"--chip=NYX18ZQ01", "--output=bin", "--fill=w2:0x1234@0:FF"}, 'r', 0, {"-F01234h"}, {}},
      {{"--chip=NYX18ZQ01", "--fill=0xFF"}, 'r', 0, {}, {"-F0FFh"}},
      {{"--chip=NYX18ZQ03"}, 'p', 0, {"--irq=0,SWINT", "--irq=35,TMR1", "--ivtbase=8"}, {}},
      {{"--chip=NYX18ZQ01"}, 'p', 0, {"-Gstrings,const -M -B -Y -r -J"}, {"--irq=", "--ivtbase"}},
  };
  for (const auto &c : cases) {
    // A space is put at both ends so that the first and last options can also be found as whole
    // words.
    std::string got = " " + runTable(c.args, passOptions(c.pass, c.kvg)) + " ";
    for (const char *w : c.with) EXPECT_NE(got.find(std::string(" ") + w + " "), std::string::npos) << w << " in" << got;
    for (const char *w : c.without) EXPECT_EQ(got.find(w), std::string::npos) << w << " in" << got;
  }
  std::string irqs = runTable({"--chip=NYX18ZQ03"}, passOptions('p'));
  size_t n = 0;
  // Counts the interrupt options one by one; the table above names just two of the seven.
  for (size_t at = irqs.find("--irq="); at != std::string::npos; at = irqs.find("--irq=", at + 1)) n++;
  EXPECT_EQ(7u, n) << irqs;
}

// The two options are read after target_configure and ivt_checkOptions have run, in that order. An
// address given with +ivt is printed again without its 0x, so 0x8000 gives 8000. One that can't be
// read turns into "none" and the run goes on, which is why the last check asks whether an error
// was recorded. -G changes the undefined interrupt choice from reset to swbp.
TEST(DriverInterrupts, VectorOptions) {
  auto options = [] {
    target_configure();
    ivt_checkOptions();
    return std::string(ivt_undefintsOption()) + " " + ivt_ivtinitOption();
  };
  const struct {
    std::vector<std::string> args;
    const char *want;
  } cases[] = {
      {{"--chip=NYX18ZQ03"}, "--undefints=reset --ivtinit=default"},
      {{"--chip=NYX18ZQ03", "-G"}, "--undefints=swbp --ivtinit=default"},
      {{"--chip=NYX18ZQ03", "--runtime=+ivt:0x8000"}, "--undefints=reset --ivtinit=8000"},
      {{"--chip=NYX18ZQ03", "--runtime=+ivt:zz"}, "--undefints=reset --ivtinit=none"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.want, runTable(c.args, options)) << c.args.back();
  // The bad address is an error of the build (2021).
  EXPECT_EQ("errors", runTable({"--chip=NYX18ZQ03", "--runtime=+ivt:zz"}, [&] {
              options();
              return std::string(alert_errorsOccurred() ? "errors" : "none");
            }));
}

// Of the four symbols, the two that start with ivt and end in _base lead to options. The plain
// ivt0x8 and other_base give none. The values are hexadecimal: 4000 becomes 04000h and 8 becomes
// 08h.
TEST_F(Driver, VectorTablePlacementsFromThePrelinkSymbols) {
  ASSERT_TRUE(testutil::writeFile(dir + "/p.sym", "ivt0x8_base 8\nivt0x8 8\nother_base 10\nivt0x4000_base 4000\n"));
  std::string got = runTable({"--chip=NYX18ZQ03"}, [&] {
    // The symbol table has to be set up before the file is read into it and before
    // write_ivt_options looks there.
    symt_init();
    read_symbol_file((dir + "/p.sym").c_str());
    ArgList *l = arglist_new(0);
    write_ivt_options(l);
    // The options are gathered in a set, so the order in which the symbols are visited doesn't
    // matter. Sorting by text puts ivt0x4000 ahead of ivt0x8.
    std::set<std::string> s;
    for (ListNode *n = list_head(l->entries); n; n = list_next(n)) s.insert(((ArgEntry *)list_data(n))->text);
    arglist_free(l);
    std::string r;
    for (const std::string &t : s) r += t + " ";
    return r;
  });
  EXPECT_EQ("-pivt0x4000=04000h -pivt0x8=08h ", got);
}

// nyx18-stdlib gets a suffix made of the double size, the float size and the optimisation, as in
// -d32-f32-sp for C99 with --opt=speed. Other names get a family prefix instead, whose last
// character is "-" with 24-bit doubles and "d" with 32-bit ones: nyx86l-c against nyx86ldc.
// --errata=lfsr changes the family part from nyx86 to nyx80.
TEST(DriverTargetConfigure, SettingsAndLibraryNames) {
  auto settings = [] {
    target_configure();
    // The peripheral library bit is read after target_configure, and the C99 case expects it off
    // although --runtime=+plib asked for it.
    return std::string("cp=") + std::to_string(co.cp) + " plib=" + ((co.runtime & 0x400000) ? "on" : "off") + " " +
           target_runtime_library_name("c") + " " + target_library_variant("nyx18-stdlib") + " " +
           target_library_variant("nyx18-other");
  };
  const struct {
    std::vector<std::string> args;
    const char *want;
  } cases[] = {
      {{"--chip=NYX18ZQ01", "--cp=auto"}, "cp=1 plib=off nyx86l-c nyx18-stdlib-mrb-d24-f24-sz nyx86l-nyx18-other"},
      {{"--chip=NYX18J02", "--cp=auto"}, "cp=2 plib=off nyx82l-c nyx18-stdlib-mrb-d24-f24-sz nyx82l-nyx18-other"},
      {{"--chip=NYX18ZQ01", "--std=c99", "--runtime=+plib", "--opt=speed"},
       "cp=1 plib=off nyx86ldc nyx18-stdlib-mrb-d32-f32-sp nyx86ldnyx18-other"},
      {{"--chip=NYX18ZQ01", "--double=32", "--float=32"}, "cp=1 plib=off nyx86ldc nyx18-stdlib-mrb-d32-f32-sz nyx86ldnyx18-other"},
      {{"--chip=NYX18ZQ01", "--errata=lfsr"}, "cp=1 plib=off nyx80l-c nyx18-stdlib-mrb-d24-f24-sz nyx80l-nyx18-other"},
  };
  for (const auto &c : cases) EXPECT_EQ(c.want, runTable(c.args, settings)) << c.args.back();
}

// The keyword rows the front ends are told about, by device, dialect and --addrqual.
TEST(DriverFeatureRows, RowsThatApply) {
  // The outer call fixes which front end is asked and the inner function runs later in the child,
  // so forClang is captured by copy.
  auto rows = [](int forClang) {
    return [forClang] {
      ArgList *l = arglist_new(2);
      add_feature_options(l, forClang);
      return entries(l);
    };
  };
  // One device is compared in full, which fixes the order of the rows as well as their content.
  // The table below then looks at single rows that change.
  EXPECT_EQ("-QCu,0,const -QN_,0,near -QI_,0,interrupt -QS_,0,persistent -QT_,0,inline -QQ,0,__pack "
            "-QR_,0,reentrant -QR_,0,software -QJ_,0,nonreentrant -QJ_,0,compiled -QU,0,__discrete "
            "-QAx,0,__minkvg -QE_0,1479,eeprom -QL_,0,low_priority -QH_,0,high_priority -Q00,1512,__invariant "
            "-Q00,1512,__stable -Q00,0,restrict -QW_s,0,bank0 -QX_s,0,bank1 -QY_s,0,bank2 -QZ_s,0,bank3 "
            "-QB_,0,bdata -QFu_,0,far -QPu,0,__rom -QMu,0,__ram",
            runTable({"--chip=NYX18ZQT1"}, rows(0)));
  // The eeprom row changes with the device: ZQ01 has a plain one where ZQT1 has 1479. The iar
  // dialect drops rows such as __pack and brings its own, like __irq. --addrqual=reject removes
  // near, the banks and bdata but leaves far.
  const struct {
    std::vector<std::string> args;
    std::vector<const char *> with, without;
  } cases[] = {
      {{"--chip=NYX18ZQ01"}, {"-QE_,0,eeprom"}, {"-QE_0,1479,eeprom"}},
      {{"--chip=NYX18ZQ01", "--ccmode=iar"},
       {"-Q00,1440,__big_endian", "-QI,0,__irq", "-QK,0,__fiq", "-QS,0,__no_init"},
       {"__pack", "restrict", "bdata", "__rom"}},
      {{"--chip=NYX18ZQ01", "--ccmode=qcl"}, {"-QQ,0,__pack", "-QMu,0,__ram"}, {"bdata", "__irq"}},
      {{"--chip=NYX18ZQ01", "--addrqual=reject"}, {"-QFu_,0,far"}, {"near", "bank0", "bank3", "bdata"}},
  };
  for (const auto &c : cases) {
    std::string got = " " + runTable(c.args, rows(0)) + " ";
    for (const char *w : c.with) EXPECT_NE(got.find(std::string(" ") + w + " "), std::string::npos) << w << " in" << got;
    for (const char *w : c.without) EXPECT_EQ(got.find(w), std::string::npos) << w << " in" << got;
  }
  // For clang the same rows come in the same order, each with -Xclang in front of it.
  EXPECT_EQ(0u, runTable({"--chip=NYX18ZQT1"}, rows(1)).find("-Xclang -QCu,0,const -Xclang -QN_,0,near "));
}

// The peripheral library for the code generator, and the runtime sources of each stage.
TEST(DriverTargetPasses, LibrariesAndRuntimeSources) {
  // Stands in for one stage of a run: configure, mark setjmp as used if asked, then fetch the
  // sources for that stage. The marker has to be set before the fetch, because the stage 1 case
  // gets __setjmp.c with it and nothing without it.
  auto sources = [](uint32_t stage, int setjmp) {
    return [stage, setjmp] {
      target_configure();
      if (setjmp) target_feature_marker("any_setjmp___", "1");
      Vector *v = target_runtime_sources(stage);
      // Read after the sources were fetched. The "-P" shows up in the cases that bring assembler
      // sources and not in the one that brings only __setjmp.c.
      std::string r = co.ppAsm ? "-P" : "";
      for (uint32_t i = 0; i < vec_size(v); i++) {
        TargetSource *s = (TargetSource *)vec_elementAt(v, i);
        std::string path = s->path;
        // Cuts off the installation path, so the result doesn't depend on where the tools are
        // installed. A path without /nyx18/ would be printed whole, since npos + 1 is 0.
        r += " " + path.substr(path.find("/nyx18/") + 1) + (s->library ? "/1" : "/0");
        // The entries belong to the caller, and each is freed once its path has been copied.
        // vec_destroy then releases the vector.
        free(s);
      }
      vec_destroy(v);
      return r;
    };
  };
  const struct {
    std::vector<std::string> args;
    // The profiling and frostline sources are expected in stage 0, and setjmp in stage 1 provided
    // the C library is not turned off. Stage 2 yields nothing even with the marker set.
    uint32_t stage;
    int setjmp;
    const char *want;
  } cases[] = {
      {{"--chip=NYX18ZQ01"}, 0, 0, ""},
      {{"--chip=NYX18ZQ01", "--runtime=+flp"}, 0, 0,
       "-P nyx18/profile/__flp_nyx18_data.c/0 nyx18/profile/__flp_nyx18_send_entry.as/0 "
       "nyx18/profile/__flp_nyx18_send_exit.as/0"},
      {{"--chip=NYX18ZQ01", "--debugger=frostline"}, 0, 0,
       "-P nyx18/frostline/__mraintpri.as/0 nyx18/frostline/__mrdata.c/0 nyx18/frostline/__mrdvorn.c/0"},
      {{"--chip=NYX18J02", "--debugger=frostline"}, 0, 0, ""},  // not a plain NYX18 device
      {{"--chip=NYX18ZQ01"}, 1, 1, " nyx18/__setjmp.c/0"},
      {{"--chip=NYX18ZQ01"}, 1, 0, ""},
      {{"--chip=NYX18ZQ01", "--runtime=-clib"}, 1, 1, ""},
      {{"--chip=NYX18ZQ01"}, 2, 1, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(c.want, runTable(c.args, sources(c.stage, c.setjmp))) << c.args.back() << " stage " << c.stage;

  auto libraries = [](int plib) {
    return [plib] {
      target_configure();
      // The bit is set after the configuration, because target_configure leaves it off for this
      // chip even when the user asks for it.
      if (plib) co.runtime |= 0x400000;
      Vector *v = target_codegen_libraries();
      std::string r = std::to_string(vec_size(v));
      // Compares pointers and not texts: the vector has to hold the very string
      // target_plib_library returns.
      if (vec_size(v)) r += std::string(" ") + ((const char *)vec_elementAt(v, 0) == target_plib_library() ? "plib" : "?");
      vec_destroy(v);
      return r;
    };
  };
  EXPECT_EQ("0", runTable({"--chip=NYX18ZQ01"}, libraries(0)));
  EXPECT_EQ("1 plib", runTable({"--chip=NYX18ZQ01"}, libraries(1)));
}

// Profiling cannot follow reentrant functions: a typed warning, numbered 0.
TEST(DriverTargetConfigure, ProfilingWarning) {
  const char *text = "Function-level profiling not supported in reentrant functions";
  // Both stack models that allow reentrant functions are tried together with profiling. The text
  // must appear with number 0, and as it is a warning the exit status stays 0.
  for (const char *stack : {"--stack=hybrid", "--stack=software"}) {
    std::string out = runMessages({"-Q", "--chip=NYX18ZQ01", "--runtime=+flp", stack}, target_configure);
    EXPECT_NE(out.find(std::string("(0) ") + text + " (warning)"), std::string::npos) << stack << ": " << out;
    EXPECT_EQ(0u, out.find("exit 0: ")) << out;
  }
  // Each half alone, profiling without a reentrant stack and a reentrant stack without profiling,
  // must stay silent.
  for (const std::vector<std::string> &args : {std::vector<std::string>{"--chip=NYX18ZQ01", "--runtime=+flp"},
                                                std::vector<std::string>{"--chip=NYX18ZQ01", "--stack=hybrid"}})
    EXPECT_EQ(runMessages(args, target_configure).find(text), std::string::npos) << args.back();
}

// Inputs sorted by kind, with the files their first stage makes; a linker
// script, an unknown kind and an unreadable input end the run.
TEST_F(Driver, InputClassification) {
  ASSERT_EQ(0, mkdir("obj", 0755));
  for (const char *f : {"main.c", "start.as", "boot.S", "dev.usb", "p.pre", "given.parn", "lib.lpp", "x.obj", "img.hex",
                        "usage.xml", "app.lkr"})
    ASSERT_TRUE(testutil::writeFile(path(f), "")) << f;
  // Replaces the empty file written above, so this input carries the heading of an intermediate
  // file.
  ASSERT_TRUE(testutil::writeFile(path("given.parn"), "Version 3.2 Mirabel Software Intermediate Code\n"));
  ASSERT_TRUE(testutil::writeFile(path("junk.bin"), std::string("\x7f\x01\x02 no kind", 11)));
  std::string got = runTable({"--chip=NYX18ZQ01"}, [&] {
    // The object directory decides where the derived names point, so both directories are set
    // before the first input is classified.
    set_output_dir(".");
    util_setObjectDir("obj");
    for (const char *f : {"main.c", "start.as", "boot.S", "dev.usb", "p.pre", "given.parn", "lib.lpp", "x.obj", "img.hex",
                          "usage.xml"})
      classify_driver_input(f);
    std::string r;
    const std::pair<const char *, Vector *> lists[] = {{"c", gInputs.cSources},    {"as", gInputs.asmSources},
                                                       {"parn", gInputs.parnFiles}, {"lpp", gInputs.parnLibs},
                                                       {"obj", gInputs.objects},    {"hex", gInputs.hexFiles}};
    for (const auto &[name, v] : lists) {
      r += std::string(name) + ":";
      for (uint32_t i = 0; i < vec_size(v); i++) {
        std::string e = (const char *)vec_elementAt(v, i);
        // Derived files are shortened to start at obj/, which removes the scratch directory from
        // the result. Inputs that were merely passed on keep the name they were given.
        r += " " + (e.rfind(dir, 0) == 0 || e.find("/obj/") != std::string::npos ? e.substr(e.rfind("/obj/") + 1) : e);
      }
      r += "\n";
    }
    // Ten inputs were given and ten are counted, usage.xml among them; the derived .parn and .obj
    // names don't count. The path of the XML file must be absolute, or "?" is printed instead of
    // its name.
    return r + "count " + std::to_string(gInputs.count) + " xml " +
           (gInputs.memoryXml && gInputs.memoryXml[0] == '/' ? stringcache_basename(gInputs.memoryXml) : "?");
  });
  EXPECT_EQ("c: main.c dev.usb p.pre\nas: start.as boot.S\nparn: obj/main.parn obj/dev.parn obj/p.parn given.parn\n"
            "lpp: lib.lpp\nobj: obj/start.obj obj/boot.obj x.obj\nhex: img.hex\ncount 10 xml usage.xml",
            got);
  const struct {
    const char *input, *want;
  } errors[] = {
      {"app.lkr", "(894) unknown source file type \"app.lkr\""},
      {"junk.bin", "(894) unknown source file type \"junk.bin\""},
      {"missing.c", "(141) can't open intput file \"missing.c\": No such file or directory"},
  };
  // One child for each input, because the first error ends the run. The script and the junk file
  // exist and are refused for their kind, while missing.c fails when it is opened.
  for (const auto &e : errors) {
    std::string out = runMessages({"-Q", "--chip=NYX18ZQ01"}, [&] { classify_driver_input(e.input); });
    EXPECT_EQ(0u, out.find("exit 1: ")) << out;
    EXPECT_NE(out.find(e.want), std::string::npos) << out;
  }
}

// Libraries of intermediate code: the family's variant name in the lib
// directory of the C library, with the extension the style prefers among
// those that exist (else its own).
TEST(DriverLibraries, IntermediateCodeLibraries) {
  std::string got = runTable({"--chip=NYX18ZQ01"}, [&] {
    // Sets the c90 directory that all four results start with.
    reg_set_c_stdlib("c90");
    std::string r;
    // With style 0 the preferred extension is .lpp, with style 1 it is .a. The standard library
    // comes back as .lpp under both, the fallback to an existing file, while "none" exists under
    // neither extension and shows the preference itself.
    for (int gcc : {0, 1}) {
      util_setGccStyle(gcc);
      for (const char *n : {"nyx18-stdlib", "none"}) {
        std::string p = resolve_pcode_library(n);
        r += (r.empty() ? "" : " ") + p.substr(p.find("/nyx/lib/") + 9);
      }
    }
    return r;
  });
  EXPECT_EQ("c90/nyx18-stdlib-mrb-d24-f24-sz.lpp c90/nyx86l-none.lpp c90/nyx18-stdlib-mrb-d24-f24-sz.lpp c90/nyx86l-none.a", got);
}

// The configuration data of a device: named by its alias, in lower case;
// off for a test device without an alias; a missing file is fatal 1364.
TEST(DriverConfigData, Paths) {
  // Sets up the configuration and asks for both paths with a null name, which stands for the chip
  // of the run. Everything up to /dat/ is cut off, and a null path is printed as "off".
  auto paths = [] {
    config_setup();
    const char *d = config_cfgdataPath(nullptr), *m = config_cfgmapPath(nullptr);
    auto tail = [](const char *p) { return p ? std::string(p).substr(std::string(p).find("/dat/") + 5) : std::string("off"); };
    return tail(d) + " " + tail(m);
  };
  // The chip is NYX18LZQ01, yet both files carry the name of the device it is an alias of.
  EXPECT_EQ("cfgdata/nyx18zq01.cfgdata cfgmap/nyx18zq01.cfgmap", runTable({"--chip=NYX18LZQ01"}, paths));
  EXPECT_EQ("off off", runTable({"--chip=NYX18ZQT1"}, paths));
  // A name passed in is used in place of the chip's and put in lower case, so NYX99 is looked for
  // as nyx99.cfgdata.
  std::string out = runMessages({"-Q", "--chip=NYX18ZQ01"}, [] { config_cfgdataPath("NYX99"); });
  EXPECT_EQ(0u, out.find("exit 1: ")) << out;
  EXPECT_NE(out.find("(1364) can't open configuration registers data file "), std::string::npos) << out;
  EXPECT_NE(out.find("/cfgdata/nyx99.cfgdata"), std::string::npos) << out;
}

TEST(DriverTargetDeathTest, UnexpectedRangeKeyIsADeveloperAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        zeldebug_assertMode = ZDB_ASSERT_FATAL;
        target_debug_range_key(nullptr, CHIPRANGE_RAMBANK, 0, 0xFF);
      },
      "");
  // The accepted key runs in the test process itself, with failed checks fatal, so an assertion
  // here would end the whole program. The mode is global and goes back to ignore afterwards, or
  // later tests would run with the checks on.
  zeldebug_assertMode = ZDB_ASSERT_FATAL;
  target_debug_range_key(nullptr, CHIPRANGE_GPRBANKS, 0, 0xFF);  // kept by the device model: no check fails
  zeldebug_assertMode = ZDB_ASSERT_IGNORE;
}
