// rtpack: packs the intermediate-code modules of one runtime-library
// variant into a library file through the library writer (utils/libfile).
//
//   rtpack OUT MODULE.parn...
//
// Each module keeps its file's base name and its symbols as the symbol
// reader finds them, in the order given; the bodies are scrambled after
// their first line, as the code generators read them.  Every time stamp is
// 0, so that the same sources always give the same bytes.  OUT is replaced
// only when the whole library is written.  A module that cannot be read is
// 141, a bad one 300, one past the directory's 16-bit counts 2170, a
// library that cannot be made or written 378 or 413; the status is then 1
// and OUT stays as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "libfile.h"
#include "modsyms.h"
#include "zeldebug.h"

void cleanExit(int status) {
  static int exiting;
  if (exiting) exit(status);
  exiting = 1;
  zeldebug_packageFinish();
  exit(status);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: rtpack OUT MODULE.parn...\n");
    return 2;
  }
  const char *out = argv[1];
  libf_reset();
  modsyms_reset();
  for (int a = 2; a < argc; a++) {
    const char *path = argv[a], *base = strrchr(path, '/');
    base = base ? base + 1 : path;
    int r = modsyms_addEntry(path, base, 0, libf_isIcodeName(base));
    if (r == MODSYMS_EOPEN) alert_fatal(141, "module", path);
    if (r == MODSYMS_ETOOMANY) alert_fatal(2170, out);
    if (r != MODSYMS_OK) alert_fatal(300);
  }
  int r = libf_writeFile(out);
  if (r == LIBF_ECREATE) alert_fatal(378, "library", out);
  if (r == LIBF_EWRITE) alert_fatal(413, out);
  libf_reset();
  modsyms_reset();
  cleanExit(0);
}
