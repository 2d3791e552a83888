/*
** codeseq: line starts of the sequence emitters' texts.
*/
#include "codeseq.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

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

/* Each part escape "~k/nX" names byte k of n by itself: the text expands
** in pieces that each start at one with no part selected, and the part the
** caller had is back afterwards. */
void seq_expand(Node *node, uint32_t match, const char *fmt, ...) {
  char text[SEQ_TEXTMAX], piece[SEQ_TEXTMAX];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  uint16_t offset = gExpand.partOffset, count = gExpand.partCount;
  for (const char *p = seq_lineStart(text); *p;) {
    const char *end = p + 1;
    while (*end && !(*end == '~' && end[-1] != '~')) end++;
    size_t n = (size_t)(end - p);
    memcpy(piece, p, n);
    piece[n] = 0;
    gExpand.partOffset = gExpand.partCount = 0;
    cgen_expand(piece, node, match);
    p = end;
  }
  gExpand.partOffset = offset;
  gExpand.partCount = count;
}
