/*
** fuzz_replay: runs a fuzz target's entry on given inputs, without libFuzzer,
** so that the tests replay the seed corpus and every kept finding through
** the same code in the plain and the sanitizer builds.
**
** Arguments are files, or directories whose files (below them, in name
** order) are each one input; "DIR:PATTERN" takes only the file names that
** match the shell pattern.  "--exclude=PREFIX" leaves out, below the
** directories given, the paths that start with PREFIX, unless the argument
** itself does.  Files over 64 KiB are passed over, as the
** campaigns' seeds are.  Each input is reported on stderr before it runs, so
** a crash names it; the exit status is 0 when every input ran to its end.
*/
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

enum { REPLAY_MAX_SIZE = 64 * 1024 };

static std::vector<std::string> gExcluded;

static bool replay_excluded(const std::string &path, const std::string &arg) {
  for (const std::string &x : gExcluded)
    if (path.compare(0, x.size(), x) == 0 && arg.compare(0, x.size(), x) != 0) return true;
  return false;
}

static void replay_collect(const std::string &path, const std::string &arg, const std::string &pattern,
                           std::vector<std::string> *out) {
  if (replay_excluded(path, arg)) return;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    std::string base = path.substr(path.find_last_of('/') + 1);
    if (S_ISREG(st.st_mode) && st.st_size <= REPLAY_MAX_SIZE &&
        (pattern.empty() || fnmatch(pattern.c_str(), base.c_str(), 0) == 0))
      out->push_back(path);
    return;
  }
  DIR *d = opendir(path.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (struct dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &n : names) replay_collect(path + "/" + n, arg, pattern, out);
}

static bool replay_read(const std::string &path, std::vector<uint8_t> *data) {
  FILE *fp = fopen(path.c_str(), "rb");
  if (fp == nullptr) return false;
  uint8_t buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, fp)) > 0) data->insert(data->end(), buf, buf + n);
  bool ok = !ferror(fp);
  fclose(fp);
  return ok;
}

int main(int argc, char **argv) {
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i], pattern;
    if (arg.compare(0, 10, "--exclude=") == 0) {
      gExcluded.push_back(arg.substr(10));
      continue;
    }
    size_t colon = arg.find(':');
    if (colon != std::string::npos) {
      pattern = arg.substr(colon + 1);
      arg.resize(colon);
    }
    replay_collect(arg, arg, pattern, &inputs);
  }
  LLVMFuzzerInitialize(&argc, &argv);
  FILE *log = fdopen(dup(2), "w");
  int failed = 0;
  for (const std::string &path : inputs) {
    std::vector<uint8_t> data;
    if (!replay_read(path, &data)) {
      fprintf(log, "replay: cannot read %s\n", path.c_str());
      failed = 1;
      continue;
    }
    fprintf(log, "replay: %s\n", path.c_str());
    fflush(log);
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  fprintf(log, "replay: %zu inputs ran\n", inputs.size());
  fclose(log);
  return failed;
}
