// The driver run twice in one process, as a fuzz target runs it: after
// preq_resetRun the second run sees nothing the first one left behind (its
// macros, an #if it never closed, its output file).
#include <gtest/gtest.h>

#include <string>

#include "preqmain.h"
#include "testutil.h"

namespace {

class PreqRun : public testutil::ScratchTest {
 protected:
  // The output of one run of the driver on src.
  std::string run(const std::string &name, const std::string &src) {
    std::string in = put(name + ".c", src), out = path(name + ".i");
    std::string prog = "preq";
    char *argv[] = {prog.data(), in.data(), out.data(), nullptr};
    preq_resetRun();
    preq_main(3, argv);
    return read(out);
  }
};

TEST_F(PreqRun, SecondRunStartsFromNothingTheFirstLeft) {
  std::string first = run("first", "#define LEFT first\nLEFT\n#if 0\nhidden\n");
  EXPECT_NE(first.find("\nfirst\n"), std::string::npos) << first;
  EXPECT_EQ(first.find("hidden"), std::string::npos) << first;

  std::string second = run("second", "LEFT\n#ifdef LEFT\ndefined\n#endif\n__LINE__\n");
  EXPECT_NE(second.find("\nLEFT\n"), std::string::npos) << second;
  EXPECT_EQ(second.find("first"), std::string::npos) << second;
  EXPECT_EQ(second.find("defined"), std::string::npos) << second;
  EXPECT_NE(second.find("\n5\n"), std::string::npos) << second;
  EXPECT_NE(second.find("second.c"), std::string::npos) << second;
}

}  // namespace
