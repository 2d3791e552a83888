// The driver run twice in one process, as a fuzz target runs it: after
// parn_resetRun the second run of a unit writes what the first one wrote
// (attribute definitions, sections, interrupt functions and all).
#include <gtest/gtest.h>

#include <string>

#include "main.h"
#include "testutil.h"

namespace {

class ParnRun : public testutil::ScratchTest {};

// One run of the driver; it reopens and closes the standard streams, so
// each run gets stand-ins of its own.
static int runOnce(const std::string &in, const std::string &out) {
  stdin = fopen("/dev/null", "r");
  stdout = fopen("/dev/null", "w");
  std::string prog = "parn", cfg = "--cfgdata=disabled", spec = "-Tpack,Qconst", i = in, o = out;
  char *argv[] = {prog.data(), cfg.data(), spec.data(), i.data(), o.data(), nullptr};
  parn_resetRun();
  return parn_main(5, argv);
}

TEST_F(ParnRun, SecondRunWritesWhatTheFirstWrote) {
  std::string in = put("u.i",
                       "# 1 \"u.c\"\n"
                       "__attribute__((pack)) int p1;\n"
                       "__section(\"mysec\") int g1;\n"
                       "__interrupt(high_priority) void isr(void) { }\n"
                       "int f(int a) { return a + 1; }\n");
  std::string first = path("first.parn"), second = path("second.parn");
  testutil::ChildRun r = testutil::runInChild([&] {
    int a = runOnce(in, first);
    int b = runOnce(in, second);
    exit(a * 10 + b);
  });
  EXPECT_EQ(testutil::exitCode(r.status), 0) << r.err;
  std::string want = read(first);
  EXPECT_NE(want.find("[x X1 mysec ]"), std::string::npos) << want;
  EXPECT_NE(want.find("[v _p1 `Ci"), std::string::npos) << want;
  EXPECT_EQ(read(second), want);
}

}  // namespace
