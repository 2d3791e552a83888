// asmmain: the drivers' shared output handling (see asmmain.h).
#include "asmmain.h"

#include <cstdlib>
#include <strings.h>

#include "alert.h"
#include "astarget.h"
#include "html.h"
#include "lexutil.h"
#include "list.h"
#include "listing.h"
#include "objout.h"
#include "outfile.h"
#include "passopt.h"
#include "stringcache.h"
#include "vector.h"
#include "zeldebug.h"

// Gives the assembler drivers their command-line words, output streams, summary lines and HTML
// information page. An output lives in the caller's AsmOut from asmmain_open to asmmain_close,
// which commits or aborts it and then clears both pointers, so closing it again does nothing.
// asmmain_readCommandLine hands the leading options to the driver's callback and returns the words
// after them as inputs.
FILE *asmmain_open(AsmOut *o, const char *name) {
  o->name = name;
  o->of = outfile_open(name);
  o->fp = o->of != nullptr ? o->of->fp : nullptr;
  if (ASM_OUT_BUFFER > 0 && o->fp != nullptr) setvbuf(o->fp, nullptr, _IOFBF, ASM_OUT_BUFFER);
  return o->fp;
}

int asmmain_close(AsmOut *o, int failed) {
  if (o->fp == nullptr) return 0;
  if (alert_errorsOccurred()) {
    outfile_abort(o->of);
    o->of = nullptr;
    o->fp = nullptr;
    return 0;
  }
  // A buffered write can fail without its caller noticing, so the stream's error flag is checked
  // before the commit.
  int bad = failed || o->failed || ferror(o->fp);
  if (bad)
    outfile_abort(o->of);
  else
    bad = outfile_commit(o->of) != 0;
  o->of = nullptr;
  o->fp = nullptr;
  return bad;
}

void asmmain_listSummary(void) {
  char *text = nullptr;
  size_t size = 0;
  FILE *mem = open_memstream(&text, &size);
  if (mem == nullptr) return;
  emit_summary_comments(1, mem);
  // open_memstream sets text and size on a flush or close, so the stream is closed before text is
  // read.
  fclose(mem);
  if (gListing.out != nullptr) fputs(text, gListing.out);
  if (gListing.rlf) rlf_put_text(text);
  free(text);
}

Vector *asmmain_readCommandLine(int argc, char **argv, const char *progName, void (*option)(const char *arg),
                                char ***args, int *nargs) {
  passopt_reset();
  passopt.progName = progName;
  passopt.emptyEMode = 1;
  *args = nullptr;
  *nargs = passopt_readWords(argc, argv, args);
  lex_installPosition();
  char **a = *args;
  int n = *nargs, i = 1;
  // The first word without a leading '-' ends the options; words after it count as inputs even if
  // they start with '-'.
  for (; i < n && a[i] != nullptr && a[i][0] == '-'; i++) {
    option(a[i]);
    if (strncasecmp(a[i], "--zeldebug=", 11) == 0) zeldebug_logArgv(n, a);
  }
  Vector *inputs = vec_new();
  for (; i < n; i++)
    if (a[i] != nullptr) vec_add(inputs, stringcache_add(a[i]));
  return inputs;
}

const char *asmmain_openInfo(const char *name, char **args, int nargs) {
  if (name == nullptr || HTML_open(name, "Assembler information for ", name, "udf_styles.css") == nullptr)
    return nullptr;
  HTML_useTOC(3);
  HTML_anchor("AS");
  Vector *words = vec_new();
  for (int k = 0; k < nargs; k++)
    if (args[k] != nullptr) vec_add(words, args[k]);
  HTML_commandLine(words, (int)vec_size(words), "Assembler");
  vec_destroy(words);
  return name;
}
