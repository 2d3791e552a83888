// passrec: stands in for a pass program in the driver's tests.
//
// Started as the pass X (its argv[0]) with "@<command file>", it appends the
// line "== X" and the bytes of the command file to the file $PASSREC_LOG,
// copies the file $PASSREC_FIXTURE_X (when set; a list "a:b" gives the
// pass's first run, as the log counts them, a and every later run b) to
// the file the pass would write (the code generator's -A<file>, else the
// first -o<file>, else the librarian's library, the word after its key
// "r"), and exits with $PASSREC_STATUS_X (0 when unset).  With $PASSREC_WAIT_X set it then
// makes that file and waits for the interrupt signal, on which it appends
// "== X interrupted" to the log and exits with 1 (a pass that ends on its
// own once interrupted).  In variable names every character of X that is
// not a letter or digit reads as "_".  Started without an "@" word, it logs
// its argument words instead of a command file, one a line.  After either,
// each variable that $PASSREC_ENV names (blank-separated) is logged as
// "NAME=value", or "NAME unset".
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <signal.h>

static std::string readAll(const char *path) {
  std::string s;
  FILE *f = fopen(path, "rb");
  if (f == nullptr) return s;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  fclose(f);
  return s;
}

static bool writeAll(const char *path, const std::string &s, const char *mode) {
  FILE *f = fopen(path, mode);
  if (f == nullptr) return false;
  bool ok = fwrite(s.data(), 1, s.size(), f) == s.size();
  return fclose(f) == 0 && ok;
}

// One command-file line as the passes' reader gives it back: an argument in
// double quotes loses them, a backslash takes the next character as it is.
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

static volatile sig_atomic_t gInterrupted;
static void onInterrupt(int) { gInterrupted = 1; }

static const char *setting(const char *what, const std::string &pass) {
  std::string name = std::string("PASSREC_") + what + "_";
  for (char c : pass) name += isalnum((unsigned char)c) ? c : '_';
  return getenv(name.c_str());
}

// The fixture of this run: the list's k-th file (separated by ':') for the
// pass's k-th run, counted in the log, which holds this run's line already;
// the last file serves every later run, and the first one without a log.
static std::string fixtureOfRun(const char *list, const char *log, const std::string &pass) {
  if (list == nullptr) return "";
  std::vector<std::string> files;
  for (const char *p = list;; p++) {
    const char *colon = strchr(p, ':');
    files.push_back(colon ? std::string(p, colon) : std::string(p));
    if (colon == nullptr) break;
    p = colon;
  }
  size_t runs = 0;
  if (log) {
    std::string text = "\n" + readAll(log), mark = "\n== " + pass + "\n";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) runs++;
  }
  return files[std::min(runs > 0 ? runs - 1 : 0, files.size() - 1)];
}

int main(int argc, char **argv) {
  std::string pass = argv[0];
  if (pass.rfind('/') != std::string::npos) pass = pass.substr(pass.rfind('/') + 1);
  bool atFile = argc > 1 && argv[1][0] == '@';
  std::string cmd = atFile ? readAll(argv[1] + 1) : "";
  std::string record = cmd;
  if (!atFile)
    for (int i = 1; i < argc; i++) record += std::string(argv[i]) + "\n";
  if (const char *names = getenv("PASSREC_ENV")) {
    std::string list = names;
    for (size_t at = 0; at < list.size();) {
      size_t end = list.find(' ', at);
      if (end == std::string::npos) end = list.size();
      std::string name = list.substr(at, end - at);
      at = end + 1;
      if (name.empty()) continue;
      const char *value = getenv(name.c_str());
      record += value ? name + "=" + value + "\n" : name + " unset\n";
    }
  }
  const char *log = getenv("PASSREC_LOG");
  if (log && !writeAll(log, "== " + pass + "\n" + record, "ab")) return 125;

  std::string fixture = fixtureOfRun(setting("FIXTURE", pass), log, pass);
  if (!fixture.empty()) {
    std::vector<std::string> args;
    for (size_t at = 0; at < cmd.size();) {
      size_t nl = cmd.find('\n', at);
      if (nl == std::string::npos) nl = cmd.size();
      args.push_back(decode(cmd.substr(at, nl - at)));
      at = nl + 1;
    }
    std::string out;
    for (const std::string &a : args)
      if (out.empty() && a.rfind("-A", 0) == 0 && a.size() > 2) out = a.substr(2);
    for (const std::string &a : args)
      if (out.empty() && a.rfind("-o", 0) == 0 && a.size() > 2) out = a.substr(2);
    for (size_t i = 0; out.empty() && i + 1 < args.size(); i++)
      if (args[i] == "r") out = args[i + 1];
    if (!out.empty() && !writeAll(out.c_str(), readAll(fixture.c_str()), "wb")) return 126;
  }
  const char *wait = setting("WAIT", pass);
  if (wait) {
    /* Held off until the wait, so that a signal cannot slip in between the
    ** test of the flag and the wait. */
    sigset_t block, old;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &old);
    struct sigaction sa = {};
    sa.sa_handler = onInterrupt;
    sigaction(SIGINT, &sa, nullptr);
    if (!writeAll(wait, "", "wb")) return 127;
    while (!gInterrupted) sigsuspend(&old);
    if (log) writeAll(log, "== " + pass + " interrupted\n", "ab");
    return 1;
  }
  const char *status = setting("STATUS", pass);
  return status ? atoi(status) : 0;
}
