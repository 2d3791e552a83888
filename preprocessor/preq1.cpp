// The preprocessor's line loop and output stream.
#include "preq1.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "macro.h"
#include "outfile.h"
#include "preq2.h"
#include "preq3.h"
#include "preq6.h"
#include "stringcache.h"

// Turns source into preprocessed text: line_loop sorts lines into blank, directive, skipped and
// live, and passes the tokens of live ones through out_write and out_char into gOutBuf, which
// out_flushBuffer empties to the current descriptor. Blank and skipped lines are only counted, and
// out_pending repays the count as newlines or a marker before the next text. A write failure stays
// latched in gOutFailed until out_resetRun, and out_close reports it and commits or drops the
// file.
unsigned char gOutBuf[OUT_BUFSIZE];
size_t gOutLen;
int gOutDiscard;
int gAsmBlock;

static int gOutFd = 1;
static const char *gOutName = "stdout";
static int gOutFailed;
static int gOutClosed;
static const char *gLastMarkerName;
static int gOutLastFlushed = '\n';  /* last byte written out, a newline before any */

/* ---------------------------------------------------------------- output */

static void outFailed(void) {
  // Emptied even on a repeated failure, because out_char stores a byte right after a flush and
  // relies on there being room.
  gOutLen = 0;
  if (gOutFailed) return;
  gOutFailed = 1;
  alert_msg(413, gOutName);
}

void out_flushBuffer(void) {
  size_t off = 0;
  // A short write moves off forward: if 4096 of 65536 bytes go out, the next call starts at byte
  // 4096.
  while (off < gOutLen && !gOutFailed) {
    ssize_t n = write(gOutFd, gOutBuf + off, gOutLen - off);
    if (n < 0) {
      if (errno == EINTR) continue;
      outFailed();
      return;
    }
    off += (size_t)n;
  }
  if (gOutLen > 0) gOutLastFlushed = gOutBuf[gOutLen - 1];
  gOutLen = 0;
}

void out_write(const char *text, size_t len) {
  if (gOutDiscard) return;
  while (len > 0) {
    if (gOutLen == OUT_BUFSIZE) out_flushBuffer();
    // A piece never exceeds the room left: with 65530 bytes buffered and 10 to add, 6 go in, the
    // buffer is flushed and 4 follow.
    size_t n = OUT_BUFSIZE - gOutLen < len ? OUT_BUFSIZE - gOutLen : len;
    memcpy(gOutBuf + gOutLen, text, n);
    gOutLen += n;
    text += n;
    len -= n;
  }
}

void out_str(const char *text) { out_write(text, strlen(text)); }

void out_setTarget(int fd, const char *name) {
  // Text already buffered belongs to the old descriptor, so it must leave before gOutFd changes.
  out_flushBuffer();
  gOutFd = fd;
  gOutName = stringcache_add(name);
}

/* A regular output file is written through outfile (a temporary beside it,
** renamed over it when the run ends whole, removed otherwise), so a fatal
** end leaves no half-written output.  preq writes the descriptor itself and
** never the stream's buffer.  Other targets (a device, a pipe, a symbolic
** link) are written in place, as before. */
static OutFile *gOutFile;

void out_openFile(const char *name) {
  struct stat st;
  int exists = lstat(name, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    // No call has failed here, so errno is set by hand for the message.
    errno = EISDIR;
    alert_fatal(141, "output", name);
  }
  if (exists && !S_ISREG(st.st_mode)) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) alert_fatal(141, "output", name);
    out_setTarget(fd, name);
    return;
  }
  // Renaming over a file needs no write permission on the file itself, so a read-only target has
  // to be refused here.
  if (exists && access(name, W_OK) != 0) alert_fatal(141, "output", name);
  OutFile *of = outfile_open(name);
  if (of == nullptr) alert_fatal(141, "output", name);
  /* A replaced file keeps its mode, as when it is opened for writing. */
  if (exists) fchmod(fileno(of->fp), st.st_mode & 07777);
  gOutFile = of;
  out_setTarget(fileno(of->fp), name);
}

void out_abandon(void) {
  outfile_abort(gOutFile);
  gOutFile = nullptr;
}

void out_resetRun(void) {
  out_abandon();
  gOutFd = 1;
  gOutName = "stdout";
  gOutFailed = 0;
  gOutClosed = 0;
  gOutLen = 0;
  gOutDiscard = 0;
  gOutLastFlushed = '\n';
  gLastMarkerName = nullptr;
  gAsmBlock = 0;
}

int out_close(int keep) {
  if (gOutClosed) {
    out_abandon();
    return !gOutFailed;
  }
  gOutClosed = 1;
  gOutDiscard = 0;
  /* Standard output and files written in place get what was produced. */
  if (keep || gOutFile == nullptr) out_flushBuffer();
  if (gOutFailed || (gOutFile != nullptr && !keep)) {
    out_abandon();
    return !gOutFailed;
  }
  if (gOutFile != nullptr) {
    OutFile *of = gOutFile;
    // Cleared before the commit so that a later out_abandon cannot abort a file already handed
    // over.
    gOutFile = nullptr;
    if (outfile_commit(of) != 0) {
      outFailed();
      return 0;
    }
    return 1;
  }
  if (close(gOutFd) != 0 && errno != EINTR) {
    outFailed();
    return 0;
  }
  return 1;
}

/* ---------------------------------------------------------------- markers */

static void markerName(const char *name) {
  char oct[8];
  out_str(" \"");
  for (const unsigned char *p = (const unsigned char *)name; *p; p++) {
    if (*p == '\\' || *p == '"') {
      out_char('\\');
      out_char(*p);
    } else if (*p < 32 || *p == 127) {
      // Three fixed digits keep a digit that follows in the name out of the escape: a tab becomes
      // \011.
      snprintf(oct, sizeof oct, "\\%03o", *p);
      out_str(oct);
    } else {
      out_char(*p);
    }
  }
  out_char('"');
}

void emit_line_sync(void) {
  uint32_t line = gLine;
  if (gAsmBlock) {
    out_str("\n#endasm");
    // The reopening #asm takes up one line after the marker. With gLine 40 the marker says 39,
    // #asm counts as 39 and the next text as 40.
    line--;
  }
  char buf[32];
  snprintf(buf, sizeof buf, "\n#%s %u", "", line);
  out_str(buf);
  if (gInput != nullptr && gInput->il_kind == IL_FILE) {
    const char *name = scan_levelName(gInput);
    // Compares pointers, not text; an equal name at another address is merely written again.
    if (name != gLastMarkerName) {
      gLastMarkerName = name;
      markerName(name);
    }
  }
  if (gAsmBlock) out_str("\n#asm");
  out_char('\n');
  gMarkerRequested = 0;
}

void out_pending(uint32_t consumed) {
  // Three consumed lines give three newlines, five give a marker. A request made outside a file
  // level does not force one and is dropped below.
  if ((gMarkerRequested && gInput->il_kind == IL_FILE) || consumed > 4) {
    emit_line_sync();
  } else {
    while (consumed-- > 0) out_char('\n');
  }
  gMarkerRequested = 0;
}

/* ---------------------------------------------------------------- line loop */

/* Whether two tokens written side by side would read back as other tokens
** (or start a comment). */
static int wouldJoin(int lastKind, int lastChar, int lastLen, const PPToken *t) {
  int b = (unsigned char)t->tk_text[0];
  /* L before a literal makes a wide literal. */
  if (lastKind == TK_IDENT && lastLen == 1 && lastChar == 'L' && (t->tk_kind == TK_STRING || t->tk_kind == TK_CHAR))
    return 1;
  int bw = scan_class[b] == CC_IDENT || scan_class[b] == CC_DIGIT;
  if ((lastKind == TK_IDENT || lastKind == TK_NUMBER) && bw) return 1;
  if (lastKind == TK_NUMBER && (b == '.' || ((lastChar == 'e' || lastChar == 'E') && (b == '+' || b == '-'))))
    return 1;
  if (lastKind == TK_PUNCT || lastKind == TK_OTHER) {
    if (lastChar == '.' && scan_class[b] == CC_DIGIT) return 1;
    static const char *const kPairs[] = {"++", "--", "->", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "==",
                                         "!=", "<=", ">=", "<<", ">>", "&&", "||", "##", "..", "//", "/*", nullptr};
    // One character from each side is enough: "<" before "<=" already matches "<<".
    for (const char *const *p = kPairs; *p; p++)
      if ((*p)[0] == lastChar && (*p)[1] == b) return 1;
  }
  return 0;
}

void line_loop(void) {
  uint32_t consumed = 0;
  for (;;) {
    scan_arenaReset();
    if (!macro_contextsEmpty()) macro_dropContexts();
    uint32_t spaces = 0;
    int c;
    for (;;) {
      c = get_char();
      if (scan_class[c] == CC_SPACE) {
        // Indentation is kept only inside an asm block; elsewhere leading blanks vanish.
        if (gAsmBlock) spaces++;
        continue;
      }
      if (c == '\n') {
        consumed++;
        spaces = 0;
        continue;
      }
      break;
    }
    if (c == 0) break;
    if (c == '#') {
      gCopyComments = 0;
      consumed = (uint32_t)control_line((int)consumed);
      // Recomputed because the directive may have switched the active state.
      gCopyComments = gPreq.keepComments && cond_active() && !gPreq.depStyle;
      continue;
    }
    if (!cond_active()) {
      unget_char(c);
      skip_line();
      consumed++;
      continue;
    }
    out_pending(consumed);
    consumed = 0;
    // Given back so that macro_next reads the first token whole.
    unget_char(c);
    if (gPreq.asmSource) vorasm_conditional();
    while (spaces-- > 0) out_char(' ');
    int first = 1, lastKind = TK_EOF, lastChar = 0, lastLen = 0, k;
    PPToken t;
    for (;;) {
      k = macro_next(&t);
      if (k == TK_NL || k == TK_EOF) break;
      if (!first) {
        if (t.tk_flags & TF_SPACE) out_char(' ');
        else if ((t.tk_flags & TF_SEAM) && wouldJoin(lastKind, lastChar, lastLen, &t)) out_char(' ');
      }
      out_write(t.tk_text, t.tk_len);
      first = 0;
      lastKind = t.tk_kind;
      lastChar = t.tk_len ? (unsigned char)t.tk_text[t.tk_len - 1] : 0;
      lastLen = (int)t.tk_len;
    }
    // Input ended inside a line; the check after the loop supplies the newline if the last byte
    // written was not one.
    if (k == TK_EOF) break;
    out_char('\n');
  }
  /* A partial last line is ended. */
  if ((gOutLen > 0 ? gOutBuf[gOutLen - 1] : gOutLastFlushed) != '\n') out_char('\n');
}
