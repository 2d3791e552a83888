// The C front-end command lines (preq's compiler macros and dependency
// options, clang's language and dependency options) and the prototype
// header written from the parser's raw list.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>

#include "arglist.h"
#include "driver.h"
#include "frontend.h"
#include "htopt.h"
#include "llist.h"
#include "target.h"
#include "drivertest.h"
#include "testutil.h"
#include "util.h"
#include "zelinstdir.h"

namespace {

// The list a preprocessor run of tool over source builds after the options,
// as one line, and the output it chose.
std::string preprocessorLine(const std::vector<std::string> &args, uint32_t tool, const char *source, uint64_t dep,
                             const char *ext = nullptr) {
  testutil::ChildRun r = testutil::runInChild([&] {
    int err = dup(2);
    drivertest::readOptions(args);
    target_configure();
    set_output_dir(".");
    util_setObjectDir(".");
    const char *out = ext;
    ArgList *l = run_preprocessor(tool, "obj/m.", source, dep, &out);
    std::string s;
    for (ListNode *n = list_head(l->entries); n; n = list_next(n)) s += std::string(((ArgEntry *)list_data(n))->text) + " ";
    dprintf(err, "@@%s| %s@@", s.c_str(), out ? out : "(stdout)");
    finish_and_exit(0);
  });
  size_t a = r.err.find("@@"), b = r.err.rfind("@@");
  return a != std::string::npos && b > a ? r.err.substr(a + 2, b - a - 2) : r.err;
}

bool has(const std::string &s, const std::string &part) { return (" " + s).find(" " + part + " ") != std::string::npos; }

}  // namespace

TEST(DriverFrontEnd, PreprocessorLines) {
  const std::vector<std::string> dev = {"-Q", "--chip=NYX18ZQT1"};
  // preq: compiler macros in their order, then -N, the family's macros, source, output, include.
  std::string preq = preprocessorLine(dev, TOOL_PREQ, "m.c", 0);
  size_t vast = preq.find("-D_VAST_CODE_ "), stack = preq.find("-D__STACK=__STACK_COMPILED "),
         clib = preq.find("-D_CLIB_VERSION=1990 "), n = preq.find("-N0 "), device = preq.find("-D__NYX18ZQT1 ");
  EXPECT_TRUE(vast < stack && stack < clib && clib < n && n < device && device != std::string::npos) << preq;
  EXPECT_NE(preq.find(" m.c obj/m.pre --include=language_support.h | obj/m.pre"), std::string::npos) << preq;
  for (const char *m : {"-D_TEST_CHIP_", "-DMIRABEL_C", "-D_MRB_VER_PATCH_=48", "-D__CC_RAM=0x1", "-D__OPTIM_LOCAL=0x200000"})
    EXPECT_TRUE(has(preq, m)) << m << " in " << preq;
  // The dependency runs name their own outputs; an assembly source gets -N255 and no include.
  EXPECT_NE(preprocessorLine(dev, TOOL_PREQ, "m.c", DEP_GCC).find("-Lgcc --dep_nosys "), std::string::npos);
  std::string gcc = preprocessorLine(dev, TOOL_PREQ, "m.c", DEP_GCC);
  EXPECT_NE(gcc.find(" obj/m.d --include=language_support.h | obj/m.d"), std::string::npos) << gcc;
  EXPECT_NE(preprocessorLine(dev, TOOL_PREQ, "m.c", DEP_LIST).find("-Llist --dep_nosys "), std::string::npos);
  std::string as = preprocessorLine(dev, TOOL_PREQ, "s.as", 0);
  EXPECT_TRUE(has(as, "-N255") && as.find("--include=") == std::string::npos) << as;
  // A user -dM only reaches a --pre run.
  EXPECT_FALSE(has(preprocessorLine({"-Q", "--chip=NYX18ZQT1", "-Z-dM"}, TOOL_PREQ, "m.c", 0), "-dM"));
  EXPECT_TRUE(has(preprocessorLine({"-Q", "--chip=NYX18ZQT1", "-Z-dM", "--pre"}, TOOL_PREQ, "m.c", 0), "-dM"));
  // --pre without -O writes to standard output.
  EXPECT_NE(preprocessorLine({"-Q", "--chip=NYX18ZQT1", "--pre"}, TOOL_PREQ, "m.c", 0).find("| (stdout)"), std::string::npos);
  // IAR: its macro and header, and under C99 no version macros.
  std::string iar = preprocessorLine({"-Q", "--chip=NYX18ZQT1", "--ccmode=iar", "--std=c99"}, TOOL_PREQ, "m.c", 0);
  EXPECT_TRUE(has(iar, "-D__IAR__") && has(iar, "--include=iar.h") && iar.find("_MRB_VER_") == std::string::npos) << iar;

  // clang: its own macro and language options first, gcc-style dependencies, the caller's extension.
  std::string clang = preprocessorLine({"-Q", "--chip=NYX18ZQT1", "--std=c99", "-R-Wall"}, TOOL_CLANG, "m.c", DEP_GCC, "parn");
  EXPECT_EQ(0u, clang.find("-U__GNUC__ -D__CLANG__ --language=c -std=c99 -Wall ")) << clang;
  EXPECT_NE(clang.find(" -MMD -MFobj/m.d "), std::string::npos) << clang;
  EXPECT_NE(clang.find(" m.c -oobj/m.parn --include=language_support.h | obj/m.parn"), std::string::npos) << clang;
  EXPECT_EQ(clang.find("-N"), std::string::npos) << clang;
}

TEST(DriverFrontEnd, PrototypeHeader) {
  std::string raw = testutil::makeTempFile(
      "static void s(int (*cb)(int, char));\n"
      "extern int b(long x);\n"
      "extern char *a(void);\n" +
      std::string("extern int long_one(") + std::string(300, 'x') + ");\n");
  ASSERT_FALSE(raw.empty());
  testutil::ChildRun r = testutil::runInChild([&] { write_prototype_file(raw.c_str(), "obj/main."); });
  EXPECT_EQ(0, testutil::exitCode(r.status)) << r.err;
  std::string longOne = std::string("extern int long_one(") + std::string(300, 'x') + ");\n";
  EXPECT_EQ("/* Prototypes from obj/main.c */\n\n"
            "/* extern functions - include these in a header file */\n\n"
            "#if        PROTOTYPES\n"
            "extern char *a(void);\nextern int b(long x);\n" + longOne +
            "#else /* PROTOTYPES */\n"
            "extern char *a();\nextern int b();\nextern int long_one();\n"
            "#endif /* PROTOTYPES */\n\n"
            "/* static functions - include these in obj/main.c only */\n\n"
            "#if        PROTOTYPES\n"
            "static void s(int (*cb)(int, char));\n"
            "#else /* PROTOTYPES */\n"
            "static void s();\n"
            "#endif /* PROTOTYPES */\n\n",
            testutil::readFile(raw));
  unlink(raw.c_str());
}
