// Path registry and install-layout setting on a scratch tree; layout
// discovery from a program's own path is covered by the e2e layout test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "registry.h"
#include "testutil.h"
#include "zeldebug.h"
#include "zelinstdir.h"

namespace {

// Tests path lookup, language names and the version banner. The path tests share a scratch install
// tree, built once for the suite and removed at its end, whose root is kept in these globals. The
// registry's settings are process-wide, so the fixture selects the 2.31 directory and clears
// overrides before each test. Expected paths are then composed from the root and compared as
// strings.
std::string gScratch;
std::string gRoot;  // <scratch>/inst

// Returns void because ASSERT macros need that. A failure here ends only this helper, not its
// caller. Directories that already exist are no error.
void mkdir_p(const std::string &p) {
  std::error_code ec;
  std::filesystem::create_directories(p, ec);
  ASSERT_FALSE(ec) << p;
}

class Registry : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gScratch = testutil::makeScratchDir();
    ASSERT_FALSE(gScratch.empty());
    gRoot = gScratch + "/inst";
    mkdir_p(gRoot + "/2.31/nyx/dat");
    mkdir_p(gRoot + "/bare");  // a version directory without "nyx"
    mkdir_p(gRoot + "/over/dat");
    // A regular file, needed later to show that an override must name a directory.
    FILE *f = fopen((gRoot + "/plainfile").c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
  }
  static void TearDownTestSuite() { testutil::removeTree(gScratch); }
  void SetUp() override {
    ASSERT_EQ(0, zelinstdir_set((gRoot + "/2.31").c_str()));
    reg_set_c_stdlib(nullptr);
    // These are the kinds that can be overridden; a null path drops an override left by an earlier
    // test.
    for (int k : {1, 2, 4, 5, 6}) reg_set_path(k, nullptr);
  }
};

// Building a std::string from a null pointer is undefined, so a missing path becomes a visible
// marker and the comparison fails normally.
std::string str(const char *s) { return s ? s : "(none)"; }

TEST_F(Registry, KindsBelowTheNyxDirectory) {
  const std::string v = gRoot + "/2.31", nyx = v + "/nyx";
  EXPECT_EQ(gRoot, str(zelinstdir(ZELINSTDIR_ORVIK)));
  EXPECT_EQ(v, str(zelinstdir(ZELINSTDIR_VERSION)));
  EXPECT_EQ(v + "/bin", str(zelinstdir(ZELINSTDIR_BIN)));
  EXPECT_EQ(v + "/nyx-as", str(zelinstdir(ZELINSTDIR_NYXAS)));
  // The end marker of the enumeration is not a directory and yields null.
  EXPECT_EQ(nullptr, zelinstdir(ZELINSTDIR_LAST));

  // Kinds 4 and 10 share "/include" as long as no standard library is chosen. Number 9 is a gap
  // and 11 lies past the end; both give null below.
  const struct { int kind; const char *dir; } rows[] = {
    {0, ""}, {1, "/bin"}, {2, "/lib"}, {3, "/help"}, {4, "/include"}, {5, "/dat"},
    {6, "/sources"}, {7, "/resources"}, {8, "/docs"}, {10, "/include"},
  };
  for (const auto &r : rows) EXPECT_EQ(nyx + r.dir, str(reg_instdir(r.kind))) << r.kind;
  EXPECT_EQ(nullptr, reg_instdir(9));
  EXPECT_EQ(nullptr, reg_instdir(11));

  EXPECT_EQ(nyx + "/dat/en_msgs.txt", str(reg_mkpath(REG_DAT, "en_msgs.txt")));
  // An absolute name is returned as it is, without the directory in front.
  EXPECT_EQ("/abs/name", str(reg_mkpath(REG_DAT, "/abs/name")));
  // Interned: the same text twice is the same pointer.
  EXPECT_EQ(reg_mkpath(REG_DAT, "x"), reg_mkpath(REG_DAT, "x"));
}

TEST_F(Registry, StandardLibraryDirectories) {
  const std::string nyx = gRoot + "/2.31/nyx";
  // The chosen name becomes an extra last directory for the library, its sources and its headers
  // only; general headers and data stay where they were.
  reg_set_c_stdlib("c99");
  EXPECT_STREQ("c99", reg_get_c_stdlib());
  EXPECT_EQ(nyx + "/lib/c99", str(reg_instdir(REG_LIB)));
  EXPECT_EQ(nyx + "/sources/c99", str(reg_instdir(REG_SOURCES)));
  EXPECT_EQ(nyx + "/include/c99", str(reg_instdir(REG_LIBINCLUDE)));
  EXPECT_EQ(nyx + "/include", str(reg_instdir(REG_INCLUDE)));
  EXPECT_EQ(nyx + "/dat", str(reg_instdir(REG_DAT)));
  EXPECT_EQ(nyx + "/lib/c99/libc.a", str(reg_mkpath(REG_LIB, "libc.a")));
}

TEST_F(Registry, Overrides) {
  const std::string over = gRoot + "/over";
  EXPECT_EQ(1, reg_set_path(REG_DAT, over.c_str()));
  // An override replaces the base, not the whole path: the kind's own "/dat" is still appended to
  // it.
  EXPECT_EQ(over + "/dat", str(reg_instdir(REG_DAT)));
  EXPECT_EQ(over + "/dat/en_msgs.txt", str(reg_mkpath(REG_DAT, "en_msgs.txt")));
  EXPECT_EQ(gRoot + "/2.31/nyx/lib", str(reg_instdir(REG_LIB)));

  // The headers override also moves the library's headers.
  EXPECT_EQ(1, reg_set_path(REG_INCLUDE, over.c_str()));
  // "over" has no "include" directory, yet the override was accepted: only the given path is
  // checked, not what will be appended.
  reg_set_c_stdlib("c90");
  EXPECT_EQ(over + "/include/c90", str(reg_instdir(REG_LIBINCLUDE)));

  // Refused: kinds without an override, missing paths, files.
  EXPECT_EQ(0, reg_set_path(REG_HELP, over.c_str()));
  EXPECT_EQ(0, reg_set_path(REG_BASE, over.c_str()));
  EXPECT_EQ(0, reg_set_path(REG_LIBINCLUDE, over.c_str()));
  EXPECT_EQ(0, reg_set_path(REG_DAT, (gRoot + "/missing").c_str()));
  EXPECT_EQ(0, reg_set_path(REG_DAT, (gRoot + "/plainfile").c_str()));
  // The refused calls must leave the earlier override in force.
  EXPECT_EQ(over + "/dat", str(reg_instdir(REG_DAT)));

  // Null removes the override and counts as success, so lookup falls back to the version
  // directory.
  EXPECT_EQ(1, reg_set_path(REG_DAT, nullptr));
  EXPECT_EQ(gRoot + "/2.31/nyx/dat", str(reg_instdir(REG_DAT)));
}

TEST_F(Registry, SettingTheVersionDirectory) {
  // Without a "nyx" directory the version directory is the registry base.
  ASSERT_EQ(0, zelinstdir_set((gRoot + "/bare/").c_str()));
  // The trailing slash given above is dropped; otherwise joined paths would contain two.
  EXPECT_EQ(gRoot + "/bare", str(zelinstdir(ZELINSTDIR_VERSION)));
  EXPECT_EQ(gRoot + "/bare", str(reg_instdir(REG_BASE)));
  EXPECT_EQ(gRoot + "/bare/dat", str(reg_instdir(REG_DAT)));

  // Here 1 means failure and 0 success, the reverse of reg_set_path. After a failure the previous
  // directory stays set.
  EXPECT_EQ(1, zelinstdir_set((gRoot + "/missing").c_str()));
  EXPECT_EQ(gRoot + "/bare", str(zelinstdir(ZELINSTDIR_VERSION)));
  EXPECT_EQ(0, zelinstdir_save(gRoot.c_str()));
}

TEST(Language, NamesAndCodes) {
  // Names match regardless of case but only as a whole: "Germ" and the list "German;Deutsch" both
  // give 255, the answer for unknown text.
  const struct { const char *text; int id; } rows[] = {
    {"DE", 7}, {"deutsch", 7}, {"German", 7}, {"en", 9}, {"ENGLISH", 9}, {"fr", 12},
    {"francais", 12}, {"xx", 255}, {"", 255}, {"Germ", 255}, {"German;Deutsch", 255},
  };
  for (const auto &r : rows) EXPECT_EQ(r.id, lang_idFromName(r.text)) << r.text;
  EXPECT_STREQ("de", lang_code(7));
  EXPECT_STREQ("fr", lang_code(12));
  EXPECT_STREQ("en", lang_code(9));
  // A number without a known code falls back to "en".
  EXPECT_STREQ("en", lang_code(3));
  EXPECT_EQ(9, lang_default());
}

TEST(Version, Banner) {
  EXPECT_STREQ("2.31", version_string());
  // Must come before the banner, which prints this name as its component.
  zeldebug_setTraceName("code generator");
  testing::internal::CaptureStdout();
  version_banner();
  std::string out = testing::internal::GetCapturedStdout();
  const std::string head =
      "\nProduct:\tOrvik\nComponent:\tcode generator\nVersion:\t2.31 \nBuild date:\tOct 12 2020\n"
      "Release:\t\nBuild number:\t20201012212115\n";
  // Guards the substr call below, which throws if its start lies beyond the end of the text.
  ASSERT_GE(out.size(), head.size());
  EXPECT_EQ(head, out.substr(0, head.size()));
  std::string tail = out.substr(head.size());
  EXPECT_NE(std::string::npos, tail.find("2020"));
  // Exactly one line may follow the fixed part, and it must end in a newline.
  EXPECT_EQ(1, std::count(tail.begin(), tail.end(), '\n'));
}

}  // namespace
