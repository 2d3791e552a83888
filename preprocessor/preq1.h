/*
** preq1: the preprocessor's line loop and its output stream.
**
** The output is one buffered stream on a descriptor (standard output or the
** file given for it); every write and the final close are checked, and a
** failure is fatal message 413.  An output file appears only when the run
** ends whole (see out_openFile).  The line loop turns the input into output
** lines with the line markers that keep the parser's line numbers right.
**
** The line loop writes one blank between two tokens that have none between
** them in the source only where they come from different places (a token
** flagged TF_SEAM) and would read back as one token or open a comment.
**
** Module state: the output buffer and descriptor, the output file being
** written through outfile, the discard flag (macro dump and dependency mode
** write no preprocessed text), the asm-block flag, the last marker name
** and the spacing state of the current output line.
*/
#ifndef PREQ1_H
#define PREQ1_H

#include <cstddef>
#include <cstdint>

#define OUT_BUFSIZE 65536

extern unsigned char gOutBuf[OUT_BUFSIZE];
extern size_t gOutLen;
extern int gOutDiscard;
extern int gAsmBlock;

void out_flushBuffer(void);
static inline void out_char(int c) {
  if (gOutDiscard) return;
  if (gOutLen == OUT_BUFSIZE) out_flushBuffer();
  gOutBuf[gOutLen++] = (unsigned char)c;
}
void out_write(const char *text, size_t len);
void out_str(const char *text);
/* Output goes to fd under name (for messages) from now on. */
void out_setTarget(int fd, const char *name);
/* Output goes to the file name from now on: a regular file through outfile
** (fatal 141 when it cannot be made). */
void out_openFile(const char *name);
/* Flushes and closes the output; 0 when a write or the close failed.  keep
** 0 drops what out_openFile's file received, 1 commits it over the target.
** Standard output cannot be taken back. */
int out_close(int keep);
/* Drops the output of out_openFile, if any (an end that is not whole). */
void out_abandon(void);
/* The output back to standard output, empty and open (a new run in the same process). */
void out_resetRun(void);

/* Pending output before a line: a marker when one is requested (or more
** than 4 lines were consumed), else one newline per consumed line. */
void out_pending(uint32_t consumed);
void emit_line_sync(void);
void line_loop(void);

#endif
