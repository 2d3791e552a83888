// tambgcc: stands in for the outside TAMB compiler driver (tamb-gcc) in the
// front's tests; staged for them, never installed.
//
// Its words are its arguments with every "@file" replaced by the words of
// that file, read as gcc reads one: white space separates words, quotes
// group them and a backslash takes the next character as it is.  It
// appends "== tamb-gcc" and its words, one a line, to $PASSREC_LOG.  Then:
// --target-help prints target help with the markers the front reads (two
// option blocks, "Known MCU names" with tamb1 and two devices, a linker
// and an assembler section); -E with -dM prints a "#define" line for each
// -D word and the include search list of the -I directories and its own
// include directory that exist; -o X (or -oX) creates X.  It exits with
// $STANDIN_EXIT, 0 when unset.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static std::string readAll(const char *path) {
  std::string s;
  FILE *f = fopen(path, "rb");
  if (f == nullptr) return s;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  fclose(f);
  return s;
}

static void splitWords(const std::string &text, std::vector<std::string> &out) {
  std::string w;
  bool inWord = false;
  char quote = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size()) {
      w += text[++i];
      inWord = true;
    } else if (quote != 0) {
      if (c == quote) quote = 0;
      else w += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (inWord) out.push_back(w);
      w.clear();
      inWord = false;
    } else {
      w += c;
      inWord = true;
    }
  }
  if (inWord) out.push_back(w);
}

static bool isDir(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

static const char kTargetHelp[] =
    "The following options are target specific:\n"
    "  -mmcu=MCU                   Select the target MCU.\n"
    "  -mskip-bug                  Work around the skip instruction bug.\n"
    "\n"
    "Known MCU names:\n"
    "  tamb1 tambzq9 tb9\n"
    "\n"
    "Linker options\n"
    "==============\n"
    "  --pmem-wrap-around=SIZE     Make program memory wrap around.\n"
    "\n"
    "Assembler options\n"
    "=================\n"
    "  -mall-opcodes               Accept all opcodes.\n"
    "\n"
    "The following options are specific to just the language C:\n"
    "  -Wc90-c99-compat            Warn about features not present in C90.\n";

int main(int argc, char **argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; i++) {
    if (argv[i][0] == '@') splitWords(readAll(argv[i] + 1), words);
    else words.push_back(argv[i]);
  }
  if (const char *log = getenv("PASSREC_LOG")) {
    FILE *f = fopen(log, "ab");
    if (f == nullptr) return 125;
    fputs("== tamb-gcc\n", f);
    for (const std::string &w : words) fprintf(f, "%s\n", w.c_str());
    if (fclose(f) != 0) return 125;
  }
  bool preprocess = false, macros = false;
  std::vector<std::string> defines, includes;
  std::string output;
  for (size_t i = 0; i < words.size(); i++) {
    const std::string &w = words[i];
    if (w == "--target-help") fputs(kTargetHelp, stdout);
    else if (w == "-E") preprocess = true;
    else if (w == "-dM") macros = true;
    else if (w.rfind("-D", 0) == 0 && w.size() > 2) defines.push_back(w.substr(2));
    else if (w.rfind("-I", 0) == 0 && w.size() > 2) includes.push_back(w.substr(2));
    else if (w == "-o" && i + 1 < words.size()) output = words[++i];
    else if (w.rfind("-o", 0) == 0 && w.size() > 2) output = w.substr(2);
  }
  if (preprocess && macros) {
    for (const std::string &d : defines) {
      size_t eq = d.find('=');
      if (eq == std::string::npos) printf("#define %s 1\n", d.c_str());
      else printf("#define %s %s\n", d.substr(0, eq).c_str(), d.substr(eq + 1).c_str());
    }
    std::string self = argv[0];
    size_t slash = self.rfind('/');
    includes.push_back((slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../include");
    printf("#include <...> search starts here:\n");
    for (const std::string &dir : includes)
      if (isDir(dir)) printf(" %s\n", dir.c_str());
    printf("End of search list.\n");
  }
  if (!output.empty()) {
    FILE *f = fopen(output.c_str(), "wb");
    if (f == nullptr || fclose(f) != 0) return 126;
  }
  fflush(stdout);
  const char *status = getenv("STANDIN_EXIT");
  return status ? atoi(status) : 0;
}
