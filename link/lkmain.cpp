// lkmain: the linker's run: start-up, the output files and the three passes.
#include "lkmain.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "alert.h"
#include "html.h"
#include "lkcall.h"
#include "lkio.h"
#include "lkmap.h"
#include "lkopt.h"
#include "lkout.h"
#include "lkplace.h"
#include "lkqdb.h"
#include "lkrange.h"
#include "lkreloc.h"
#include "lksym.h"
#include "lksymf.h"
#include "osdep.h"
#include "outfile.h"
#include "passopt.h"
#include "stringcache.h"
#include "zeldebug.h"

static OutFile *gMap, *gSym;

void linkra_exitRoutine(void) {
  static int depth;
  if (++depth == 1) {
    outfile_abort(lkio.out);
    lkio.out = nullptr;
    outfile_abort(gMap);
    gMap = nullptr;
    outfile_abort(gSym);
    gSym = nullptr;
  }
  depth--;
  zeldebug_packageFinish();
}

static OutFile *openOutput(const char *name, const char *kind) {
  OutFile *of = outfile_open(name);
  if (of == nullptr) alert_fatal(378, kind, name);
  return of;
}

/* Same file: the same name, or the same device and inode. */
static int sameFile(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) return 0;
  if (strcmp(a, b) == 0) return 1;
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

static void commit(OutFile **of, const char *name) {
  if (*of == nullptr) return;
  OutFile *f = *of;
  *of = nullptr;
  if (outfile_commit(f) != 0) alert_fatal(413, name);
}

int linkra_main(int argc, char **argv) {
  zeldebug_setTraceName("linkra");
  /* An interrupt or a terminate signal removes the temporaries of the
  ** outputs not yet committed, as an error end does. */
  osdep_cleanOnSignals();
  stringcache_setBuckets(1u << 16);
  lkopt_reset();
  lksym_reset();
  lkio_reset();
  lkreloc_reset();
  lkout_reset();
  lkplace_reset();
  lksymf_reset();
  lkmap_reset();
  lkqdb_reset();
  lkrange_reset();
  lkcall_reset();
  /* The map prints the call graph and the free ranges that these modules own. */
  lkmap_callGraphHook = print_call_graph;
  lkmap_freeRangesHook = lkrange_freeRanges;
  alert_setErrorLimit(30);
  alert_setPreReportHook(lksym_positionHook);

  passopt.progName = "linkra";
  char **words;
  int n = passopt_readWords(argc, argv, &words);
  int first = lkopt_parse(n, words);
  if (zeldebug_flags && passopt.commandFile != nullptr) zeldebug_logArgv(n, words);
  if (lkopt.binary && (lkopt.reloc || lkopt.keepReloc)) alert_fatal(616);
  if (first >= n) alert_fatal(397);
  if (lkopt.udfName != nullptr) {
    Vector *v = vec_new_func(__FILE__, __LINE__);
    for (int i = 0; i < n; i++) vec_add(v, words[i]);
    HTML_anchor("LINK");
    HTML_commandLine(v, n, "Linker");
  }
  if (lkopt.outName == nullptr) lkopt.outName = lkopt.binary ? "l.bin" : "l.obj";
  if (lkopt.symOn && lkopt.symName == nullptr) lkopt.symName = "l.sym";

  for (int i = first; i < n; i++) lkio_addInput(words[i]);
  /* An input named like an output (or the same file under another name)
  ** is refused before anything is written. */
  for (uint32_t i = 0; i < vec_size(lkio.inputs); i++) {
    const char *in = ((LkInput *)vec_elementAt(lkio.inputs, i))->name;
    if (sameFile(in, lkopt.outName) || sameFile(in, lkopt.mapName) || sameFile(in, lkopt.symName) ||
        sameFile(in, lkopt.qdbName))
      alert_fatal(398);
  }
  /* A map without a name goes to the standard output. */
  if (lkopt.mapOn) gMap = openOutput(lkopt.mapName, "map");
  lkio.outName = lkopt.outName;
  lkio.out = openOutput(lkopt.outName, "output");
  static char outBuffer[28672];
  setvbuf(lkio.out->fp, outBuffer, _IOFBF, sizeof outBuffer);
  lkio.binary = lkopt.binary;
  lkout_setBinary(lkopt.binBase);
  if (lkopt.symOn) gSym = openOutput(lkopt.symName, "sym");
  lksymf_setFile(gSym != nullptr ? gSym->fp : nullptr);
  if (lkopt.qdbName != nullptr) lkqdb_start();
  lkmap_setFile(gMap != nullptr ? gMap->fp : nullptr);
  lkmap_header(n, words);

  lksym.absPsect = sym_enter("", SY_ISPSECT | SY_GLOBAL | SY_OVRLD | SY_ABS);
  lkopt_applyClasses();
  lkplace_collectNames();
  for (uint32_t i = 0; i < vec_size(lkopt.usyms); i++) sym_enter((const char *)vec_elementAt(lkopt.usyms, i), SY_GLOBAL);

  for (int pass = 0; pass < 3; pass++) lkio_runPass(pass);

  HTML_close();
  /* A link that reported an error leaves none of its outputs: a later pass
  ** must not take a complete-looking object for a good one. */
  if (alert_errorsOccurred()) cleanExit(1);
  if (lkopt.qdbName != nullptr) lkqdb_finish(lkopt.qdbName);
  commit(&lkio.out, lkopt.outName);
  commit(&gMap, lkopt.mapName != nullptr ? lkopt.mapName : "(stdout)");
  commit(&gSym, lkopt.symName);
  zeldebug_packageFinish();
  return alert_errorsOccurred() ? 1 : 0;
}
