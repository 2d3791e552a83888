// Helpers of the tamb-pa unit tests: a private scratch directory, running a
// program from an argument vector, and making objects with tamb-mkobj.
#ifndef PA_TESTUTIL_H
#define PA_TESTUTIL_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pa/PAException.h"

extern char **environ;

namespace patest {

/* The text of the PAException f throws ("" where it throws none); the
** function the exception names goes to *function. */
template <typename F>
std::string paError(F f, std::string *function = nullptr) {
  try {
    f();
  } catch (const pa::PAException &e) {
    if (function) *function = e.function();
    return e.what();
  }
  return "";
}

struct RunResult {
  int status;
  std::string out, err;
};

/* Runs argv[0] (searched in PATH) with stdout and stderr sent to files in dir. */
inline RunResult run(const std::vector<std::string> &args, const std::string &dir) {
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  std::string outPath = dir + "/run.out", errPath = dir + "/run.err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  RunResult r{-1, "", ""};
  if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) == 0) {
    int st;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  posix_spawn_file_actions_destroy(&fa);
  auto slurp = [](const std::string &p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  };
  r.out = slurp(outPath);
  r.err = slurp(errPath);
  return r;
}

/* A scratch directory made with mkdtemp, removed at the end. */
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char tmpl[] = "/tmp/pa_test_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~ScratchDir() { std::filesystem::remove_all(path); }
  std::string operator/(const std::string &name) const { return path + "/" + name; }
};

inline std::string fixture(const std::string &name) {
  return std::string(ORVIK_SOURCE_DIR) + "/tests/fixtures/tamb-pa/" + name;
}

inline std::string mkobjPath() { return std::string(ORVIK_STAGE) + "/nyx/bin/tamb-mkobj"; }

/* Makes dir/<stem>.o from the fixture description <stem>.txt. */
inline std::string mkobj(const ScratchDir &dir, const std::string &stem) {
  std::string out = dir / (stem + ".o");
  RunResult r = run({mkobjPath(), fixture(stem + ".txt"), out}, dir.path);
  if (r.status != 0) throw std::runtime_error("tamb-mkobj " + stem + ": " + r.err);
  return out;
}

}  // namespace patest

#endif
