/*
** cgseq: line starts of the sequence emitters' texts.
*/
#include "cgseq.h"

#include <cstdarg>
#include <cstdio>

#include "cgen.h"

enum { SEQ_TEXTMAX = 512 };  /* the longest text an emitter formats */

/* Where the formatted text starts once the line start is settled: a tab is
** put into an empty line, and the text's own tab skipped after one. */
static const char *seq_lineStart(const char *text) {
  if (*text == '\b') return text;
  if (gOut.len == 0) {
    if (*text != '\t') asmPutc('\t');
  } else if (*text == '\t' && gOut.len == 1 && gOut.buf[0] == '\t') {
    text++;
  }
  return text;
}

void seq_print(const char *fmt, ...) {
  char text[SEQ_TEXTMAX];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  for (const char *p = text; *p;) {
    p = seq_lineStart(p);
    if (*p == '\b') p++;
    while (*p && *p != '\n') asmPutc((unsigned char)*p++);
    if (*p == '\n') asmPutc((unsigned char)*p++);
  }
}

/* The text names its parts itself ("~k/nX"): it expands from no part
** selected, and the part the caller had is back afterwards. */
void seq_expand(Node *node, uint32_t match, const char *fmt, ...) {
  char text[SEQ_TEXTMAX];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  uint16_t offset = gExpand.partOffset, count = gExpand.partCount;
  gExpand.partOffset = gExpand.partCount = 0;
  cgen_expand(seq_lineStart(text), node, match);
  gExpand.partOffset = offset;
  gExpand.partCount = count;
}
