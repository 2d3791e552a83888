#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

#include "cmdline.h"
#include "testutil.h"
#include "vector.h"

using testutil::ChildRun;
using testutil::ScratchDirTest;

namespace {

using Words = std::vector<std::string>;

Words takeWords(Vector *v) {
  Words r;
  for (const char *s : testutil::takeVecItems<const char *>(v)) r.push_back(s);
  return r;
}

Words parse(const Words &args, CmdlineCallback cb = nullptr) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  return takeWords(cmdline_parse((int)args.size(), argv.data(), cb));
}

Words gSeen;
void seen(const char *arg) { gSeen.push_back(arg); }

class Cmdline : public ScratchDirTest {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    cmdline_reset();
  }
};

}  // namespace

// Each case: the command files it needs, the command line, the words it gives.
TEST_F(Cmdline, Expansion) {
  put("cmd", "w1 \"p\\\\ q\"\t\tw3\n");   // readArgs gives w1, "p\ q", "", w3
  put("outer", "first @inner last\n");
  put("inner", "i1 i2\n");
  put("self", "s1 @self s2\n");
  put("ping", "a1 @pong\n");
  put("pong", "b1 @ping\n");
  put("empty", "");
  struct Case {
    Words args, want;
  } cases[] = {
      {{"prog", "", "a"}, {"a"}},
      {{"prog", "@cmd"}, {"w1", "p q", "w3"}},
      {{"prog", "@missing", "@", "@empty"}, {"@missing", "@"}},
      {{"prog", "a\\ b", "c\\\\d", "e\\x", "\\'f\\\"", "g\\"}, {"a b", "c\\d", "e\\x", "'f\"", "g\\"}},
      {{"prog", "x", "@outer", "y"}, {"x", "first", "i1", "i2", "last", "y"}},
      {{"prog", "@self"}, {"s1", "@self", "s2"}},
      {{"prog", "@ping", "@ping"}, {"a1", "b1", "@ping", "a1", "b1", "@ping"}},
      {{"prog"}, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(parse(c.args), c.want) << c.args.back();
  EXPECT_EQ(parse({}), Words{});
}

// The program name is the base name of the first argv[0], kept afterwards;
// the callback sees every raw word, also those read from command files.
TEST_F(Cmdline, ProgramNameAndCallback) {
  EXPECT_EQ(cmdline_progName(), nullptr);
  put("inner", "i1\n");
  put("outer", "o\\ 1 @inner\n");
  gSeen.clear();
  EXPECT_EQ(parse({"/usr/x/bin/nyxc18", "@outer", "", "z"}, seen), (Words{"o 1", "i1", "z"}));
  EXPECT_EQ(gSeen, (Words{"@outer", "o 1", "@inner", "i1", "", "z"}));
  ASSERT_NE(cmdline_progName(), nullptr);
  EXPECT_STREQ(cmdline_progName(), "nyxc18");
  parse({"/bin/other", "a"});
  EXPECT_STREQ(cmdline_progName(), "nyxc18");
  EXPECT_FALSE(cmdline_debugGiven());
}

// A --zeldebug word is noticed and kept (in a child: it switches on tracing).
TEST_F(Cmdline, TraceOption) {
  ChildRun r = testutil::runInChild([] {
    Words w = parse({"prog", "--zeldebugx", "b"});
    _exit(cmdline_debugGiven() && w == Words{"--zeldebugx", "b"} ? 0 : 3);
  });
  EXPECT_EQ(testutil::exitCode(r.status), 0) << r.err;
}
