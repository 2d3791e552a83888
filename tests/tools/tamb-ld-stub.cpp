// tamb-ld-stub: stands in for the outside TAMB linker in the tamb-pa tests,
// doing only what tamb-pa relies on.
//
//   --version              prints a line holding "GNU ld"
//   ... --cref ... --print-output-filename ...   (the analysis link)
//       stdout: the header "Symbol" blanks "File", the table lines of the
//       file $TAMB_LD_XREF, then "Linker output filename:<-o value>";
//       stderr: the lines of the file $TAMB_LD_STDERR;
//       appends "== analysis", its arguments one a line, to $TAMB_LD_LOG;
//       status: $TAMB_LD_ANALYSIS_STATUS (0)
//   anything else          (the final link)
//       appends "== final" and its arguments, one a line, to $TAMB_LD_LOG;
//       copies every argument ending in ".o" into the directory
//       $TAMB_LD_KEEP as <n>_<file name>, n counting from 0;
//       with $TAMB_LD_FINAL_IMAGE set, copies the first of them to the -o
//       file (an output whose sections are that object's);
//       stdout/stderr: $TAMB_LD_FINAL_OUT / $TAMB_LD_FINAL_ERR as text;
//       status: $TAMB_LD_FINAL_STATUS (0)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string env(const char *name, const char *dflt = "") {
  const char *v = std::getenv(name);
  return v ? v : dflt;
}

std::string slurp(const std::string &path) {
  if (path.empty()) return "";
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--version") {
    std::cout << "GNU ld (tamb-ld-stub) 2.40\n";
    return 0;
  }
  bool cref = false, printName = false;
  std::string output = "a.out";
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] == "--cref") cref = true;
    if (args[i] == "--print-output-filename") printName = true;
    if (args[i] == "-o" && i + 1 < args.size()) output = args[i + 1];
  }
  std::string log = env("TAMB_LD_LOG");
  if (!log.empty()) {
    std::ofstream f(log, std::ios::app);
    f << (cref && printName ? "== analysis\n" : "== final\n");
    for (const std::string &a : args) f << a << "\n";
  }
  if (cref && printName) {
    std::cout << "Symbol                                            File\n" << slurp(env("TAMB_LD_XREF"));
    std::cout << "Linker output filename:" << output << "\n";
    std::cerr << slurp(env("TAMB_LD_STDERR"));
    return std::atoi(env("TAMB_LD_ANALYSIS_STATUS", "0").c_str());
  }
  std::string keep = env("TAMB_LD_KEEP");
  if (!keep.empty()) {
    int n = 0;
    for (const std::string &a : args) {
      if (a.size() < 2 || a.compare(a.size() - 2, 2, ".o") != 0) continue;
      size_t slash = a.find_last_of('/');
      std::string to = keep + "/" + std::to_string(n++) + "_" + (slash == std::string::npos ? a : a.substr(slash + 1));
      std::ifstream in(a, std::ios::binary);
      std::ofstream out(to, std::ios::binary);
      out << in.rdbuf();
    }
  }
  if (!env("TAMB_LD_FINAL_IMAGE").empty())
    for (const std::string &a : args)
      if (a.size() >= 2 && a.compare(a.size() - 2, 2, ".o") == 0) {
        std::ifstream in(a, std::ios::binary);
        std::ofstream out(output, std::ios::binary);
        out << in.rdbuf();
        break;
      }
  std::cout << env("TAMB_LD_FINAL_OUT");
  std::cerr << env("TAMB_LD_FINAL_ERR");
  return std::atoi(env("TAMB_LD_FINAL_STATUS", "0").c_str());
}
