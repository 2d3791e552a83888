// libwrite: makes a library file from module files, as the librarian
// writes it, so that tests of the programs that read libraries need no
// librarian.  Usage: libwrite [-d DIRLEN] [-t BYTES] OUT MODULE...
//
// Each MODULE is "name:file:symbols", symbols being type:name pairs
// separated by blanks ("0:_f1 6:_x"; type 0 is a name the module defines).
// A module whose name ends in ".parn" is intermediate code: its first line
// is kept and the rest scrambled with the reader's table.  The header's
// directory length holds the low 16 bits of the true length unless -d
// gives another; -t cuts the file after that many bytes.
// Test-only; never installed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "lex.h"

typedef std::vector<unsigned char> Bytes;

[[noreturn]] static void lw_die(const char *why, const char *what) {
  fprintf(stderr, "libwrite: %s: %s\n", why, what);
  exit(1);
}

static void lw_put16(Bytes &b, unsigned long v) {
  b.push_back((unsigned char)v);
  b.push_back((unsigned char)(v >> 8));
}

static void lw_put32(Bytes &b, unsigned long v) {
  for (int i = 0; i < 4; i++) b.push_back((unsigned char)(v >> (8 * i)));
}

static Bytes lw_readFile(const char *path) {
  FILE *fp = fopen(path, "rb");
  if (fp == nullptr) lw_die("cannot open", path);
  Bytes b;
  int c;
  while ((c = getc(fp)) != EOF) b.push_back((unsigned char)c);
  fclose(fp);
  return b;
}

/* Scrambling is its own inverse: the reader's step applied once more. */
static void lw_scramble(Bytes &body) {
  size_t i = 0;
  while (i < body.size() && body[i] != '\n') i++;
  uint8_t counter = 0;
  for (i++; i < body.size(); i++) body[i] = (unsigned char)lex_descrambleByte(&counter, body[i]);
}

int main(int argc, char **argv) {
  long dirlen = -1, cut = -1;
  int a = 1;
  for (; a + 1 < argc && argv[a][0] == '-'; a += 2) {
    if (strcmp(argv[a], "-d") == 0) dirlen = strtol(argv[a + 1], nullptr, 0);
    else if (strcmp(argv[a], "-t") == 0) cut = strtol(argv[a + 1], nullptr, 0);
    else lw_die("unknown option", argv[a]);
  }
  if (a >= argc) lw_die("usage", "libwrite [-d DIRLEN] [-t BYTES] OUT MODULE...");
  const char *out = argv[a++];
  Bytes dir, bodies;
  unsigned long count = 0;
  for (; a < argc; a++) {
    std::string m = argv[a];
    size_t c1 = m.find(':'), c2 = c1 == std::string::npos ? c1 : m.find(':', c1 + 1);
    if (c2 == std::string::npos) lw_die("bad module", argv[a]);
    std::string name = m.substr(0, c1), file = m.substr(c1 + 1, c2 - c1 - 1), syms = m.substr(c2 + 1);
    Bytes body = lw_readFile(file.c_str());
    if (name.size() >= 5 && strcasecmp(name.c_str() + name.size() - 5, ".parn") == 0) lw_scramble(body);
    Bytes list;
    unsigned long nsyms = 0;
    for (size_t at = 0; at < syms.size();) {
      size_t end = syms.find(' ', at);
      if (end == std::string::npos) end = syms.size();
      std::string s = syms.substr(at, end - at);
      at = end + 1;
      if (s.empty()) continue;
      size_t colon = s.find(':');
      if (colon == std::string::npos) lw_die("bad symbol", s.c_str());
      list.push_back((unsigned char)strtoul(s.substr(0, colon).c_str(), nullptr, 0));
      list.insert(list.end(), s.begin() + (long)colon + 1, s.end());
      list.push_back(0);
      nsyms++;
    }
    lw_put16(dir, list.size());
    lw_put16(dir, nsyms);
    lw_put32(dir, body.size());
    lw_put32(dir, 0);
    dir.insert(dir.end(), name.begin(), name.end());
    dir.push_back(0);
    dir.insert(dir.end(), list.begin(), list.end());
    bodies.insert(bodies.end(), body.begin(), body.end());
    count++;
  }
  Bytes all;
  lw_put16(all, dirlen >= 0 ? (unsigned long)dirlen : dir.size() & 0xFFFF);
  lw_put16(all, count);
  all.insert(all.end(), dir.begin(), dir.end());
  all.insert(all.end(), bodies.begin(), bodies.end());
  if (cut >= 0 && (size_t)cut < all.size()) all.resize((size_t)cut);
  FILE *fp = fopen(out, "wb");
  if (fp == nullptr) lw_die("cannot create", out);
  if (fwrite(all.data(), 1, all.size(), fp) != all.size() || fclose(fp) != 0) lw_die("cannot write", out);
  return 0;
}
