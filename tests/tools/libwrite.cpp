// libwrite: makes a library file from module files through the library
// writer (utils/libfile), so that tests of the programs that read libraries
// need no librarian.  Usage: libwrite [-d DIRLEN] [-t BYTES] OUT MODULE...
//
// Each MODULE is "name:file:symbols", symbols being type:name pairs
// separated by blanks ("0:_f1 6:_x"; type 0 is a name the module defines).
// A module whose name ends in ".parn" is intermediate code: its first line
// is kept and the rest scrambled with the reader's table.  The header's
// directory length holds the low 16 bits of the true length unless -d
// gives another; -t cuts the file after that many bytes (both make damaged
// libraries for the readers' error paths).  A file that cannot be made or
// written is 378 or 413, and the old OUT stays as it was.
// Test-only; never installed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "alert.h"
#include "buffer.h"
#include "libfile.h"
#include "outfile.h"
#include "zeldebug.h"

void cleanExit(int status) {
  zeldebug_packageFinish();
  fflush(stdout);
  exit(status);
}

[[noreturn]] static void lw_die(const char *why, const char *what) {
  fprintf(stderr, "libwrite: %s: %s\n", why, what);
  exit(1);
}

static void lw_readFile(const char *path, Buf *b) {
  FILE *fp = fopen(path, "rb");
  if (fp == nullptr) lw_die("cannot open", path);
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, fp)) > 0) buf_append(b, chunk, n);
  fclose(fp);
}

/* A library with a forged header or cut short goes out as given. */
static void lw_writeDamaged(const char *out, long dirlen, long cut) {
  Buf img = BUF_INIT;
  libf_image(&img);
  if (dirlen >= 0) {
    img.data[0] = (char)(unsigned char)dirlen;
    img.data[1] = (char)(unsigned char)(dirlen >> 8);
  }
  if (cut >= 0 && (size_t)cut < img.len) img.len = (size_t)cut;
  OutFile *of = outfile_open(out);
  if (of == nullptr) alert_fatal(378, "library", out);
  if (fwrite(img.data, 1, img.len, of->fp) != img.len) {
    outfile_abort(of);
    alert_fatal(413, out);
  }
  if (outfile_commit(of) != 0) alert_fatal(413, out);
  buf_free(&img);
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
  libf_reset();
  for (; a < argc; a++) {
    std::string m = argv[a];
    size_t c1 = m.find(':'), c2 = c1 == std::string::npos ? c1 : m.find(':', c1 + 1);
    if (c2 == std::string::npos) lw_die("bad module", argv[a]);
    std::string name = m.substr(0, c1), file = m.substr(c1 + 1, c2 - c1 - 1), syms = m.substr(c2 + 1);
    Buf body = BUF_INIT;
    lw_readFile(file.c_str(), &body);
    if (libf_addModule(name.c_str(), 0, body.data, body.len, libf_isIcodeName(name.c_str())) != 0) lw_die("too many modules", argv[a]);
    buf_free(&body);
    for (size_t at = 0; at < syms.size();) {
      size_t end = syms.find(' ', at);
      if (end == std::string::npos) end = syms.size();
      std::string s = syms.substr(at, end - at);
      at = end + 1;
      if (s.empty()) continue;
      size_t colon = s.find(':');
      if (colon == std::string::npos) lw_die("bad symbol", s.c_str());
      if (libf_addSymbol((unsigned)strtoul(s.substr(0, colon).c_str(), nullptr, 0), s.c_str() + colon + 1) != 0)
        lw_die("too many symbols", argv[a]);
    }
  }
  if (dirlen >= 0 || cut >= 0) {
    lw_writeDamaged(out, dirlen, cut);
  } else {
    int r = libf_writeFile(out);
    if (r == LIBF_ECREATE) alert_fatal(378, "library", out);
    if (r == LIBF_EWRITE) alert_fatal(413, out);
  }
  libf_reset();
  return 0;
}
