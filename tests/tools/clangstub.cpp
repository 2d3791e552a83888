// clangstub: stands in for the outside clang in the driver's tests.
//
// Installed as nyx/bin/clang of a test's install tree and started with
// "@<command file>", it reads the file (one argument a line, as the driver
// writes it), maps -isystem<dir> to -I<dir> and ignores -Xclang pairs,
// --language=, -std=, -W..., -pedantic and -w.  With -MD or -MMD and -MF it
// runs the tree's preq -Lgcc into the dependency file; with -E it runs preq
// (with -dM when given) into the -o file or standard output; with -S it runs
// preq and then parn into the -o file.  Its exit status is its last child's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

static std::string gBin;

static std::string decode(const std::string &line) {
  std::string r;
  size_t i = 0, end = line.size();
  if (end >= 2 && line[0] == '"' && line[end - 1] == '"') i = 1, end--;
  for (; i < end; i++) {
    if (line[i] == '\\' && i + 1 < end && strchr("\\'\"", line[i + 1])) i++;
    r += line[i];
  }
  return r;
}

static int run(const std::string &tool, const std::vector<std::string> &args) {
  std::string path = gBin + "/" + tool;
  std::vector<char *> argv{const_cast<char *>(tool.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return 127;
  int status;
  if (waitpid(pid, &status, 0) < 0) return 127;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static bool starts(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

int main(int argc, char **argv) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 125;
  self[n] = '\0';
  gBin = self;
  gBin = gBin.substr(0, gBin.rfind('/'));
  if (argc < 2 || argv[1][0] != '@') return 125;
  FILE *f = fopen(argv[1] + 1, "r");
  if (f == nullptr) return 125;
  std::vector<std::string> words;
  char *line = nullptr;
  size_t cap = 0;
  ssize_t len;
  while ((len = getline(&line, &cap, f)) >= 0) {
    std::string l(line, (size_t)len);
    if (!l.empty() && l.back() == '\n') l.pop_back();
    words.push_back(decode(l));
  }
  free(line);
  fclose(f);

  std::vector<std::string> pre;  // the preprocessor's own options
  std::string source, out, depFile;
  bool e = false, s = false, dM = false, dep = false;
  for (size_t i = 0; i < words.size(); i++) {
    const std::string &w = words[i];
    if (w == "-Xclang") {
      i++;
    } else if (starts(w, "--language=") || starts(w, "-std=") || starts(w, "-W") || w == "-pedantic" || w == "-w") {
    } else if (starts(w, "-isystem")) {
      pre.push_back("-I" + w.substr(8));
    } else if (w == "-E") {
      e = true;
    } else if (w == "-S") {
      s = true;
    } else if (w == "-dM") {
      dM = true;
    } else if (w == "-MD" || w == "-MMD") {
      dep = true;
    } else if (starts(w, "-MF")) {
      depFile = w.substr(3);
    } else if (starts(w, "-o")) {
      out = w.substr(2);
    } else if (w[0] == '-') {
      pre.push_back(w);
    } else {
      source = w;
    }
  }
  int status = 0;
  if (dep && !depFile.empty()) {
    std::vector<std::string> a = pre;
    a.insert(a.end(), {"-Lgcc", source, depFile});
    status = run("preq", a);
  }
  if (e) {
    std::vector<std::string> a = pre;
    if (dM) a.push_back("-dM");
    a.push_back(source);
    if (!out.empty()) a.push_back(out);
    status = run("preq", a);
  }
  if (s) {
    std::string tmp = out + ".clangstub.pre";
    std::vector<std::string> a = pre;
    a.insert(a.end(), {source, tmp});
    status = run("preq", a);
    if (status == 0) status = run("parn", {tmp, out});
    unlink(tmp.c_str());
  }
  return status;
}
