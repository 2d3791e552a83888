// asmmain: the drivers' shared output handling (see asmmain.h).
#include "asmmain.h"

#include <cstdlib>

#include "astarget.h"
#include "list.h"
#include "listing.h"
#include "objout.h"
#include "outfile.h"

FILE *asmmain_open(AsmOut *o, const char *name) {
  o->name = name;
  o->of = outfile_open(name);
  o->fp = o->of != nullptr ? o->of->fp : nullptr;
  if (ASM_OUT_BUFFER > 0 && o->fp != nullptr) setvbuf(o->fp, nullptr, _IOFBF, ASM_OUT_BUFFER);
  return o->fp;
}

int asmmain_close(AsmOut *o, int failed) {
  if (o->fp == nullptr) return 0;
  int bad = failed || ferror(o->fp);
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
  fclose(mem);
  if (gListing.out != nullptr) fputs(text, gListing.out);
  if (gListing.rlf) rlf_put_text(text);
  free(text);
}
