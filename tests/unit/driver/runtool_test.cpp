// Running a pass: the command-file form of arguments (read back by the
// passes' own reader), the shared options, the -V line, exit statuses,
// refused arguments, and the get and set modes of the option files.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "arglist.h"
#include "driver.h"
#include "osdep.h"
#include "runtool.h"
#include "stringcache.h"
#include "testutil.h"
#include "util.h"
#include "zelinstdir.h"

namespace {

// Arguments the reader must give back exactly.
const std::vector<std::string> kTricky = {
    "plain",       "a b",          "x=\"1\"",      "",          "-DMSG=\"a b\"", "-DP=c:\\x\\", "it's",
    "\\\\server",  "trailing\\",   "'both\" kinds'", "cr\rin",   " lead",         "a  b",        "\"\"",
    std::string(2047, 'w')};

// The command files in a directory, each as its name's tool part and size.
std::string commandFiles(const std::string &dir) {
  std::string r;
  DIR *d = opendir(dir.c_str());
  if (d == nullptr) return "<no dir>";
  while (struct dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() < 4 || n.compare(n.size() - 4, 4, ".cmd") != 0) continue;
    struct stat st;
    stat((dir + "/" + n).c_str(), &st);
    r += n.substr(0, n.find('_')) + ":" + std::to_string(st.st_size) + " ";
  }
  closedir(d);
  return r;
}

// Runs body in a child after a run's set-up and returns the run directory
// it leaves (kept, as under --nodel) and what it printed.
std::pair<std::string, std::string> inRunDir(const std::string &tree, const std::function<void()> &body) {
  testutil::ChildRun r = testutil::runInChild([&] {
    driver_reset();
    zelinstdir_set(tree.c_str());
    co.nodel = 1;
    osdep_setKeepTemps(1);
    fprintf(stderr, "dir=%s\n", stringcache_dirname(tmp_name()));
    body();
    finish_and_exit(0);
  });
  size_t at = r.err.find("dir=");
  if (at == std::string::npos) return {"", r.err};
  return {r.err.substr(at + 4, r.err.find('\n', at) - at - 4), r.err};
}

}  // namespace

TEST(RunToolCommandLine, Forms) {
  const struct {
    std::string arg;
    const char *want;  // null: no form
  } cases[] = {
      {"a b", "\"a b\""},
      {"x=\"1\"", "x=\\\"1\\\""},
      {"", ""},
      {"-DMSG=\"a b\"", "\"-DMSG=\\\"a b\\\"\""},
      {"-DP=c:\\x\\", "-DP=c:\\\\x\\\\"},
      {"it's", "it\\'s"},
      {"cr\rin", "\"cr\rin\""},
      {"tab\there", nullptr},
      {"line\nfeed", nullptr},
      {std::string(2048, 'w'), nullptr},
  };
  for (const auto &c : cases) {
    const char *got = runtool_commandLine(c.arg.c_str());
    if (c.want == nullptr)
      EXPECT_EQ(got, nullptr) << c.arg.substr(0, 20);
    else
      EXPECT_STREQ(got, c.want) << c.arg;
  }
}

// The lines, read by the passes' argument reader, give every argument back.
TEST(RunToolCommandLine, ReadBackUnchanged) {
  std::string file;
  for (const std::string &a : kTricky) file += std::string(runtool_commandLine(a.c_str())) + "\n";
  std::string path = testutil::makeTempFile(file);
  ASSERT_FALSE(path.empty());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  testutil::ChildRun r = testutil::runInChild([&] {
    if (!freopen(path.c_str(), "r", stdin)) _exit(3);
    char **words;
    int n = osdep_readWords(0, "pass", &words);
    std::string all;
    for (int i = 1; i < n; i++) all += std::string(words[i]) + '\0';
    if (write(fds[1], all.data(), all.size()) != (ssize_t)all.size()) _exit(4);
    _exit(0);
  });
  close(fds[1]);
  std::string got;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, (size_t)n);
  close(fds[0]);
  unlink(path.c_str());
  EXPECT_EQ(0, testutil::exitCode(r.status)) << r.err;
  std::string want;
  for (const std::string &a : kTricky) want += a + '\0';
  EXPECT_EQ(want, got) << r.err;
}

namespace {

// A version directory whose passes are all passrec, with the staged message table.
class RunTool : public testutil::ScratchTest {
 protected:
  std::string tree, log;
  void SetUp() override {
    ScratchTest::SetUp();
    tree = path("v");
    log = path("log");
    ASSERT_EQ(0, mkdir(tree.c_str(), 0755));
    ASSERT_EQ(0, mkdir((tree + "/nyx").c_str(), 0755));
    ASSERT_EQ(0, mkdir((tree + "/nyx/bin").c_str(), 0755));
    ASSERT_EQ(0, symlink(ORVIK_STAGE "/nyx/dat", (tree + "/nyx/dat").c_str()));
    for (const char *tool : {"blendr", "preq", "parn", "linkra"})
      ASSERT_EQ(0, symlink(ORVIK_STAGE "/nyx/bin/passrec", (tree + "/nyx/bin/" + tool).c_str()));
    setenv("PASSREC_LOG", log.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("PASSREC_LOG");
    ScratchTest::TearDown();
  }
  // Runs setup, then run_tool on a list of tool with args, in a child; the
  // result, the exit status of the run and what it printed.
  std::string run(uint32_t tool, const std::vector<std::string> &args, const std::function<void()> &setup = nullptr,
                  const std::vector<std::string> &replaceable = {}) {
    testutil::ChildRun r = testutil::runInChild([&] {
      dup2(2, 1);
      driver_reset();
      zelinstdir_set(tree.c_str());
      alert_loadDefaultMsgs();
      if (setup) setup();
      ArgList *l = arglist_new(tool);
      for (const std::string &a : args) arglist_add(l, a.c_str());
      for (const std::string &a : replaceable) arglist_addFlaggedOwned(l, ARG_REPLACEABLE, stringcache_add(a.c_str()));
      bool ok = run_tool(l);
      printf("result %s\n", ok ? "true" : "false");
      finish_and_exit(0);
    });
    return "exit " + std::to_string(testutil::exitCode(r.status)) + "\n" + r.err;
  }
  std::string edf() const { return std::string("--edf=") + tree + "/nyx/dat/en_msgs.txt\n"; }
};

}  // namespace

TEST_F(RunTool, CommandFileSharedOptionsAndVerboseLine) {
  std::string out = run(2, {"-DMSG=\"a b\"", "x.pre"}, [] {
    co.verbose = 1;
    co.msgdisable = "1,2";
    co.errors = 5;
  });
  EXPECT_EQ("== parn\n" + edf() + "--msgdisable=1,2\n--emax=5\n\"-DMSG=\\\"a b\\\"\"\nx.pre\n", read(log));
  // <path> @<command file> [ <the written forms> ]
  std::string prefix = "exit 0\n" + tree + "/nyx/bin/parn @";
  EXPECT_EQ(0u, out.find(prefix)) << out;
  std::string rest = out.substr(prefix.size());
  EXPECT_NE(rest.find(".cmd [ --edf="), std::string::npos) << out;
  EXPECT_NE(rest.find(" --msgdisable=1,2 --emax=5 \"-DMSG=\\\"a b\\\"\" x.pre ]\nresult true\n"), std::string::npos) << out;
  // blendr gets none of the shared options.
  run(0, {"main.c", "obj/main.lst"});
  EXPECT_EQ("== parn\n" + edf() + "--msgdisable=1,2\n--emax=5\n\"-DMSG=\\\"a b\\\"\"\nx.pre\n== blendr\nmain.c\nobj/main.lst\n",
            read(log));
}

TEST_F(RunTool, ExitStatusesAndRefusedArguments) {
  setenv("PASSREC_STATUS_preq", "3", 1);
  EXPECT_EQ("exit 1\n(908) exit status = 3\nresult false\n", run(1, {"a.c"}));
  // In format mode the failure is only counted.
  EXPECT_EQ("exit 1\nresult false\n", run(1, {"a.c"}, [] { co.formatmode = 1; }));
  std::string out = run(1, {"a.c"}, [] { co.exefailmsg = 1; });
  EXPECT_NE(out.find("PREQ-FAILED[ preq @"), std::string::npos) << out;
  EXPECT_NE(out.find(".cmd]\n(908) exit status = 3\n"), std::string::npos) << out;
  unsetenv("PASSREC_STATUS_preq");
  // A program that is not there.
  out = run(5 + 1, {"x"});
  EXPECT_EQ(0u, out.find("exit 1\n")) << out;
  EXPECT_NE(out.find("(900) exec failed: " + tree + "/nyx/bin/romgen"), std::string::npos) << out;
  EXPECT_EQ(out.find("result"), std::string::npos) << out;

  // An argument the command file cannot carry stops the run before the pass.
  unlink(log.c_str());
  out = run(1, {"-DA=1\n2", "a.c"}, [] { co.verbose = 1; });
  EXPECT_EQ("exit 1\n(898) argument of preq cannot be written to its command file: \"-DA=1\\n2\"\n", out);
  EXPECT_EQ("<missing>", read(log));
  out = run(1, {std::string(3000, 'x')});
  EXPECT_NE(out.find("(898) argument of preq"), std::string::npos) << out.substr(0, 200);
}

// Nothing of a refused run is left in the run directory, even under
// --nodel; a pass switched off keeps its empty command file and never starts.
TEST_F(RunTool, CommandFilesLeftBehind) {
  auto [refused, err] = inRunDir(tree, [] {
    ArgList *l = arglist_new(1);
    arglist_add(l, "tab\there");
    run_tool(l);
  });
  EXPECT_NE(err.find("\"tab\\there\""), std::string::npos) << err;
  EXPECT_EQ("", commandFiles(refused)) << err;
  testutil::removeTree(refused);
  auto [off, err2] = inRunDir(tree, [] {
    co.setoptions = 1;
    co.optionfiles[5] = "off";
    ArgList *l = arglist_new(5);
    arglist_add(l, "x.obj");
    fprintf(stderr, "result %d\n", run_tool(l));
  });
  EXPECT_NE(err2.find("result 1"), std::string::npos) << err2;
  EXPECT_EQ("linkra:0 ", commandFiles(off)) << err2;
  EXPECT_EQ("<missing>", read(log));
  testutil::removeTree(off);
}

TEST_F(RunTool, OptionFiles) {
  std::string opt = path("opts.txt");
  auto getMode = [&] {
    co.getoptions = 1;
    co.optionfiles[2] = stringcache_add(opt.c_str());
  };
  // Get mode writes the replaceable options and starts nothing; a tool without a file succeeds.
  EXPECT_EQ("exit 0\nresult true\n", run(2, {"-v", "x.pre"}, getMode, {"-Tunsupported,s", "-Tdeprecated"}));
  EXPECT_EQ("-Tunsupported,s\n-Tdeprecated\n", read(opt));
  EXPECT_EQ("exit 0\nresult true\n", run(1, {"a.c"}, getMode));
  EXPECT_EQ("<missing>", read(log));

  const struct {
    std::string lines;
    std::vector<std::string> replaceable;
    const char *want;  // the stage's arguments after the shared options
  } cases[] = {
      // more lines than options: the extra ones follow the last replaced
      {"-A\n-B\n-C\n", {"-x", "-y"}, "first\n-A\n-B\n-C\n"},
      // fewer: the surplus options go
      {"-A\n", {"-x", "-y"}, "first\n-A\n"},
      // no replaceable options: the lines lead the list
      {"-A\n-B\n", {}, "-A\n-B\nfirst\n"},
      // a line is taken whole, however long
      {std::string(300, 'L') + "\n", {"-x"}, nullptr},
  };
  for (const auto &c : cases) {
    testutil::writeFile(opt, c.lines);
    unlink(log.c_str());
    run(2, {"first"}, [&] {
      co.setoptions = 1;
      co.optionfiles[2] = stringcache_add(opt.c_str());
    }, c.replaceable);
    std::string want = c.want ? c.want : "first\n" + c.lines;
    EXPECT_EQ("== parn\n" + edf() + want, read(log)) << c.lines.substr(0, 20);
  }
  // "off" starts nothing and succeeds; a missing option file is fatal 899.
  unlink(log.c_str());
  EXPECT_EQ("exit 0\nresult true\n", run(2, {"first"}, [] {
              co.setoptions = 1;
              co.optionfiles[2] = "OFF";
            }));
  EXPECT_EQ("<missing>", read(log));
  std::string out = run(2, {"first"}, [&] {
    co.setoptions = 1;
    co.optionfiles[2] = stringcache_add(path("none.txt").c_str());
  });
  EXPECT_NE(out.find("(899) can't open option file \"" + path("none.txt") + "\" for application \"parn\""), std::string::npos)
      << out;
}
