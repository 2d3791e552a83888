// The hex tool's log file and memory usage report.
#include "mxlog.h"

#include <cstdarg>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "alert.h"
#include "mxcheck.h"
#include "mximage.h"

// Writes the log in separate openings of the same file: created for the header, then appended to
// for the search section and for the memory report. The stream stays open from mxlog_searchBegin
// to mxlog_searchEnd, and the calls between them do nothing while fp is null. The report reads the
// image, its legend and the checksum list without changing them. mxlog_header has to run first,
// since it alone truncates an older log and marks the file as created by this run.
MxLogState mxlog;

void mxlog_reset(void) {
  if (mxlog.fp != nullptr) fclose(mxlog.fp);
  mxlog = MxLogState{};
}

static void mx_open(const char *mode) {
  mxlog.fp = fopen(mxlog.name, mode);
  if (mxlog.fp == nullptr) alert_fatal(378, "logfile", mxlog.name);
  if (mode[0] == 'w') mxlog.created = 1;
}

static void mx_close(void) {
  FILE *fp = mxlog.fp;
  // fp is cleared before anything can fail, so that mxlog_discard after fatal 413 does not close
  // the stream a second time.
  mxlog.fp = nullptr;
  // The flush brings out errors of buffered writes; fclose still runs when bad is set, as it
  // stands first in the condition.
  int bad = fflush(fp) != 0 || ferror(fp);
  if (fclose(fp) != 0 || bad) alert_fatal(413, mxlog.name);
}

static void mx_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void mx_printf(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  vfprintf(mxlog.fp, fmt, ap);
  va_end(ap);
}

void mxlog_header(void) {
  if (mxlog.name == nullptr) return;
  mx_open("w");
  mx_printf("### Mergix logfile and output summary ###\n");
  mx_close();
}

void mxlog_searchBegin(void) {
  if (mxlog.name == nullptr) return;
  mx_open("a");
  mx_printf("### OP Code find / replace / delete results ###");
}

void mxlog_searchStart(const char *title, int width, uint32_t code, uint32_t mask) {
  if (mxlog.fp != nullptr) mx_printf("\n Search results for %s (%0*Xh & %0*Xh):", title, 2 * width, code, 2 * width, mask);
}

void mxlog_searchMatch(int width, uint64_t value, uint32_t address, int how, uint64_t newValue) {
  if (mxlog.fp == nullptr) return;
  mx_printf("\n  found (%0*lXh) at address %Xh", 2 * width, (unsigned long)value, address);
  if (how == 1) mx_printf(", replaced with (%0*lXh)", 2 * width, (unsigned long)newValue);
  else if (how == 2) mx_printf(" and deleted");
}

void mxlog_searchNone(void) {
  if (mxlog.fp != nullptr) mx_printf("\n  No occurances found.");
}

void mxlog_searchEnd(void) {
  if (mxlog.fp == nullptr) return;
  mx_printf("\n\n");
  mx_close();
}

/* The ranges of one kind: a cell of the kind after another opens a range,
** another kind closes it; unused memory runs on across gaps between blocks
** (a gap with no range open is a range of its own), other kinds end at the
** end of a block that the next does not adjoin. */
static void mx_ranges(int kind) {
  int open = 0, any = 0;
  const char *text = mximg.legend[kind].text;
  for (MemBlock *b = mximg.first; b != nullptr; b = b->next) {
    // With no unused cell in the block at 0 and the next block at 80h, the gap prints as 40h -
    // 7Fh. A range that is already open simply runs on.
    if (b->prev != nullptr && b->base != b->prev->base + 64 && kind == MXK_UNUSED && !open) {
      if (!any) mx_printf("\n %s ranges:\n  ", text);
      any = 1;
      mx_printf("%Xh - %Xh\n  ", b->prev->base + 64, b->base - 1);
    }
    for (int i = 0; i < 64; i++) {
      uint32_t a = b->base + (uint32_t)i;
      int mine = MXK_WHO(b->kind[i]) == kind;
      if (mine && !open) {
        if (!any) mx_printf("\n %s ranges:\n  ", text);
        any = open = 1;
        mx_printf("%Xh - ", a);
      } else if (!mine && open) {
        mx_printf("%Xh\n  ", a - 1);
        open = 0;
      }
    }
    int adjoined = b->next != nullptr && b->next->base == b->base + 64;
    if (open && (b->next == nullptr || (!adjoined && kind != MXK_UNUSED))) {
      mx_printf("%Xh\n  ", b->base + 63);
      open = 0;
    }
  }
}

void write_memory_report(void) {
  if (mxlog.name == nullptr) return;
  mx_open("a");
  mx_printf("### Memory Usage ###");
  // The input kinds come last in the legend, so the first null text ends the loop at the first
  // input not given.
  for (int k = 0; k < MXIMG_KINDS && mximg.legend[k].text != nullptr; k++) mx_ranges(k);
  if (mximg.sizeOn) mx_printf("\nTotal data: %u (%Xh) bytes\n", mximg.size, mximg.size);
  if (mxck.n > 0) {
    mx_printf("\n### Checksum Reports ###\n");
    for (int i = 0; i < mxck.n; i++) {
      const CkSpec *s = &mxck.specs[i];
      mx_printf(" Checksum %i : (%Xh to %Xh) = 0x", i, s->start, s->end);
      for (int l = 0; l < s->width; l++) mx_printf("%02X", s->result[l]);
      mx_printf("\n");
    }
  }
  mx_printf("\n### Hex Memory Map ###\n Legend:\n");
  for (int k = 0; k < MXIMG_KINDS; k++)
    if (mximg.legend[k].text != nullptr) mx_printf("  %c = %s\n", mximg.legend[k].symbol, mximg.legend[k].text);
  for (MemBlock *b = mximg.first; b != nullptr; b = b->next) {
    // Eight digits, colon and space take 10 characters, the cells 64 and the newline 1: 75 of 76.
    // The symbols overwrite the terminator of snprintf, hence the fwrite with a length.
    char line[64 + 12];
    int n = snprintf(line, sizeof line, "%08X: ", b->base);
    for (int i = 0; i < 64; i++) {
      int who = MXK_WHO(b->kind[i]);
      line[n++] = mximg.legend[who < MXIMG_KINDS ? who : 0].symbol;
    }
    line[n++] = '\n';
    fwrite(line, 1, (size_t)n, mxlog.fp);
  }
  mx_close();
}

void mxlog_discard(void) {
  if (mxlog.fp != nullptr) fclose(mxlog.fp);
  mxlog.fp = nullptr;
  struct stat st;
  // lstat does not follow a symbolic link, so a link, like a device, is left in place.
  if (mxlog.name != nullptr && mxlog.created && lstat(mxlog.name, &st) == 0 && S_ISREG(st.st_mode))
    unlink(mxlog.name);
  mxlog.created = 0;
}
