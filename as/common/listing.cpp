// listing: the listing and the relocatable listing's text (see listing.h).
#include "listing.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "alert.h"
#include "astarget.h"
#include "objout.h"
#include "sym.h"
#include "util.h"
#include "zeldebug.h"

// Turns each line of assembly text into physical lines of the listing, and into text and
// relocation records for the relocatable listing. Callers leave an address and a queue of code
// fields in gListing; listing_line prints and clears them, so they must be set before their line.
// Text collects in gLst and gRlf until flushLine hands it on. Both outputs share one column count
// and one page state, where a pageLines of 0 means that a header is due.
ListingState gListing;


/* The column the text of a line starts in. */
#define LISTING_TEXT_COLUMN 32

namespace {

/* Printed characters of the current physical line. */
uint32_t gColumn;

/* The text not yet written: for the listing, and for the relocatable
** listing up to its next relocation record.  Written at each line's end. */
struct TextBuf {
  char *p;
  size_t len, cap;
};
TextBuf gLst, gRlf;

void bufAdd(TextBuf *b, const char *s, size_t n) {
  // The extra byte is for the terminator that flushRlf's string needs; len does not count it. A
  // first text of 10 characters allocates (10 + 1) * 2 + 256 = 278 bytes.
  if (b->len + n + 1 > b->cap) {
    b->cap = (b->len + n + 1) * 2 + 256;
    char *grown = (char *)realloc(b->p, b->cap);
    if (grown == nullptr) abort();
    b->p = grown;
  }
  memcpy(b->p + b->len, s, n);
  b->len += n;
  b->p[b->len] = 0;
}

void flushRlf(void) {
  if (gRlf.len > 0) rlf_put_text(gRlf.p);
  gRlf.len = 0;
}

void flushLine(void) {
  if (gListing.out != nullptr && gLst.len > 0) fwrite(gLst.p, 1, gLst.len, gListing.out);
  gLst.len = 0;
  flushRlf();
}

void putn(const char *s, size_t n) {
  if (gListing.out != nullptr) bufAdd(&gLst, s, n);
  if (gListing.rlf) bufAdd(&gRlf, s, n);
  const char *nl = (const char *)memrchr(s, '\n', n);
  // Only characters after the last newline count: "ab\ncd" leaves column 2, and text without a
  // newline adds its whole length.
  gColumn = nl != nullptr ? (uint32_t)(s + n - nl - 1) : gColumn + (uint32_t)n;
}

void put(const char *s) { putn(s, strlen(s)); }

void putf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
void putf(const char *fmt, ...) {
  char small[512];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(small, sizeof small, fmt, ap);
  va_end(ap);
  if (n >= 0 && (size_t)n < sizeof small) {
    putn(small, (size_t)n);
    return;
  }
  char *big = (char *)malloc((size_t)n + 1);
  if (big == nullptr) abort();
  va_start(ap, fmt);
  vsnprintf(big, (size_t)n + 1, fmt, ap);
  va_end(ap);
  putn(big, (size_t)n);
  free(big);
}

/* v in upper-case hexadecimal, at least digits long ("%*.*lX" with both
** digits); the length. */
size_t hexText(char *dst, uint64_t v, int digits) {
  // Digits come lowest first and are then reversed: 0x1F with 4 digits is F100 in tmp and 001F in
  // dst. Longer values are not cut.
  char tmp[20];
  size_t n = 0;
  do {
    tmp[n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v != 0);
  while (n < (size_t)digits) tmp[n++] = '0';
  for (size_t i = 0; i < n; i++) dst[i] = tmp[n - 1 - i];
  return n;
}

void putHex(uint64_t v, int digits, char after) {
  char text[24];
  size_t n = hexText(text, v, digits);
  text[n++] = after;
  putn(text, n);
}

/* A relocatable value: its digits and a quote in the listing, an LR_RELOC
** record and a space in the relocatable listing (the linker prints the
** final value there). */
void putReloc(const AsmValue *v, uint64_t base, uint64_t shown, uint32_t size, int digits) {
  char text[24];
  size_t n = hexText(text, shown, digits);
  text[n++] = '\'';
  if (gListing.out != nullptr) bufAdd(&gLst, text, n);
  if (gListing.rlf) {
    // The text gathered so far must go out first, or the record would come ahead of it.
    flushRlf();
    rlf_put_reloc(v, base, size, (uint32_t)digits);
    bufAdd(&gRlf, " ", 1);
  }
  // Both outputs advance by the listing's digits and quote, so the padding to the text column is
  // the same in both; 4 digits count 5.
  gColumn += (uint32_t)n;
}

int isRelocatable(const AsmValue *v) { return !expr_isConst(v); }

void newPageIfFull(void) {
  gListing.pageLines++;
  // With a form length of 60 the page ends when pageLines reaches 56. The 0 set here makes the
  // next line or symbol start with a header.
  if (gListing.formLength > 0 && gListing.pageLines >= (uint32_t)(gListing.formLength - 4)) {
    put("\f");
    gListing.pageLines = 0;
  }
}

/* The first lines of a page: the assembler's title, then the page title
** with the listing time and the subtitle. */
void pageHeader(const char *longTitle, const char *shortTitle, int symbolTable) {
  const char *version = gListing.version != nullptr ? gListing.version : "";
  if (gListing.formLength > 0) {
    gListing.page++;
    putf(longTitle, version, (int)(gListing.pageWidth - 40 - (int32_t)strlen(version)), "Page", (int)gListing.page);
  } else {
    putf(shortTitle, version);
  }
  int cols = gListing.pageWidth - 26 > 0 ? gListing.pageWidth - 26 : 0;
  const char *time = gListing.time != nullptr ? gListing.time : "";
  if (symbolTable)
    putf("%-*.*s %s\n", cols, cols, "Symbol Table", time);
  else
    putf("%-*.*s %s\n%s\n", cols, cols, gListing.title != nullptr ? gListing.title : "", time,
         gListing.subtitle != nullptr ? gListing.subtitle : "");
  // In a source header: two blank lines, two titles and the subtitle. Being above 0, it keeps
  // listing_line from printing another header.
  gListing.pageLines = 5;
}

void sourceHeader(void) {
  pageHeader("\n\nCorvane Tessaly Orvik Assembler %s%*s %d\n", "\n\nCorvane Tessaly Orvik Assembler %s\n", 0);
}

void symbolHeader(void) {
  pageHeader(ASM_LIST_SYMTAB_TITLE "%s%*s %d\n", ASM_LIST_SYMTAB_TITLE "%s\n", 1);
}

/* The queued fields of the line, each followed by a space. */
void putFields(void) {
  for (uint32_t i = 0; i < gListing.queued; i++) {
    const ListWord *w = &gListing.queue[i];
    int digits = listing_fieldDigits(w);
    DB_ASSERT(digits != 0);
    // Widths of 0 and from 64 up take the full mask, since a shift by 64 is undefined. The mask
    // keeps a negative offset in its field: width 16, offset -2 and constant bits 0x12340000 show
    // 0x1234FFFE.
    uint64_t mask = w->lw_width == 0 || w->lw_width >= 64 ? ~0ull : (1ull << w->lw_width) - 1;
    uint64_t shown = w->lw_value + ((uint64_t)w->lw_reloc.v_offs & mask);
    if (w->lw_relocatable) {
      // Whole bytes are passed as their number, other widths as 0xC0 plus the bits: 32 gives 4, 5
      // gives 0xC5.
      uint32_t size = w->lw_width % 8 == 0 ? w->lw_width / 8 : 0xC0 + w->lw_width;
      putReloc(&w->lw_reloc, w->lw_value, shown, size, digits);
      put(" ");
    } else {
      putHex(shown, digits, ' ');
    }
  }
}

}  // namespace

void listing_setAddress(const AsmValue *address) {
  copyexpr(&gListing.address, address);
  expr_fold(&gListing.address);
  gListing.addressPending = 1;
}

void listing_queueWord(uint64_t value, const AsmValue *reloc, uint32_t width) {
  listing_queueBytes(value, reloc, width, 0);
}

void listing_queueBytes(uint64_t value, const AsmValue *reloc, uint32_t width, uint32_t bytes) {
  if (gListing.queued == gListing.queueCap) {
    gListing.queueCap = gListing.queueCap ? gListing.queueCap * 2 : 8;
    ListWord *grown = (ListWord *)realloc(gListing.queue, gListing.queueCap * sizeof *grown);
    if (grown == nullptr) abort();
    gListing.queue = grown;
  }
  // The slot may hold an earlier line's field or raw memory from realloc, so it is cleared first.
  ListWord *w = &gListing.queue[gListing.queued++];
  *w = ListWord{};
  w->lw_value = value;
  w->lw_width = width;
  w->lw_bytes = bytes;
  if (reloc != nullptr) {
    copyexpr(&w->lw_reloc, reloc);
    w->lw_relocatable = 1;
  }
}

void listing_discardLine(void) {
  gListing.addressPending = 0;
  gListing.queued = 0;
}

void listing_line(const char *text) {
  gListing.line++;
  const char *p = text;
  while (*p == ' ' || *p == '\t') p++;
  int comment = p[0] == ';' && p[1] == ';';
  // At 132 columns, 100 are left for text. A width of 0 would cut nothing off and the loop would
  // never end.
  uint32_t width = gListing.pageWidth > LISTING_TEXT_COLUMN ? (uint32_t)(gListing.pageWidth - LISTING_TEXT_COLUMN) : 1;
  size_t left = strlen(text);
  if (left > 0 && text[left - 1] == '\n') left--;
  int first = 1;
  for (;;) {
    if (gListing.pageLines == 0) sourceHeader();
    gColumn = 0;
    if (first) {
      // "%6d " without the formatter: the line number, right-aligned.
      char number[24], *p = number + sizeof number;
      *--p = ' ';
      uint32_t k = gListing.line;
      do {
        *--p = (char)('0' + k % 10);
        k /= 10;
      } while (k != 0);
      while (number + sizeof number - p < 7) *--p = ' ';
      putn(p, (size_t)(number + sizeof number - p));
    } else {
      putn("      +", 7);
    }
    // With a 4-digit address each form takes 7 columns, as the blank filler does, so fields start
    // at column 14 and have 18 columns before the text.
    if (first && gListing.addressPending) {
      const AsmValue *a = &gListing.address;
      if (isRelocatable(a)) {
        // " XXXX' " in the listing, " <reloc>  " in the relocatable listing.
        put(" ");
        putReloc(a, 0, (uint64_t)a->v_offs, ASM_LIST_ADDRESS_RELOC, 4);
        put(" ");
      } else {
        put(" ");
        putHex((uint64_t)a->v_offs, 4, ' ');
        put(" ");
      }
    } else if (!comment) {
      put("       ");
    }
    gListing.addressPending = 0;
    if (first) putFields();
    if (!comment && gColumn < LISTING_TEXT_COLUMN) {
      static const char kSpaces[] = "                                ";
      static_assert(sizeof kSpaces > LISTING_TEXT_COLUMN, "a padding of the whole text column");
      // Points into the tail of the blanks so that just the missing columns remain: at column 23,
      // the last 9.
      put(kSpaces + sizeof kSpaces - 1 - (LISTING_TEXT_COLUMN - gColumn));
    }
    // Text of exactly this width gets no empty continuation line; 250 characters at width 100
    // print as 100, 100 and 50.
    if (left >= width) {
      putn(text, width);
      putn("\n", 1);
      text += width;
      left -= width;
      newPageIfFull();
      first = 0;
      if (left == 0) break;
      continue;
    }
    putn(text, left);
    putn("\n", 1);
    newPageIfFull();
    break;
  }
  flushLine();
  gListing.queued = 0;
}

namespace {

uint32_t gSymLine;  /* characters on the current symbol-table line */

int listedSymbol(const AsmSymbol *s) {
  // Bits outside the mask do not matter. 0x100, 0x1000 and 0x8000 are in the mask but in no case,
  // so any of them keeps a symbol out; 0x210 passes, 0x200 alone does not.
  switch (s->s_flags & 0x19b10) {
  case 0: case 0x10: case 0x210: case 0x800: case 0xa00: case 0x10000: case 0x10010: case 0x10200: case 0x10210:
    return s->s_refcount != 0;
  default:
    return 0;
  }
}

void symtabEntry(AsmSymbol *s, void *) {
  if (!listedSymbol(s)) return;
  uint32_t nameWidth = gSym.longest;
  if (gListing.pageLines == 0) symbolHeader();
  // With a longest name of 10 an entry counts 17 columns, so 7 fit in 132 and the eighth starts a
  // new line. The test for 0 avoids an empty line before an entry wider than the page.
  if (gSymLine > 0 && gSymLine + nameWidth + 7 > (uint32_t)gListing.pageWidth) {
    put("\n");
    gSymLine = 0;
    newPageIfFull();
    if (gListing.pageLines == 0) symbolHeader();
  }
  // listing_symbolValue resolves in place, so it works on v and not on the symbol's own value.
  AsmValue v;
  copyexpr(&v, &s->s_value);
  listing_symbolValue(&v);
  char mark = (s->s_flags & SF_UNDEFINED) ? '*' : ' ';
  if (isRelocatable(&v) && gListing.rlf) {
    // The listing shows the value and the mark; the relocatable listing the
    // value's relocation record and two spaces.
    putf("%*.*s ", (int)nameWidth, (int)nameWidth, s->s_name);
    char text[24];
    size_t n = hexText(text, (uint64_t)v.v_offs, ASM_LIST_SYMBOL_DIGITS);
    text[n++] = mark;
    text[n++] = ' ';
    if (gListing.out != nullptr) bufAdd(&gLst, text, n);
    flushRlf();
    rlf_put_reloc(&v, 0, ASM_LIST_SYMBOL_RELOC, ASM_LIST_SYMBOL_DIGITS);
    bufAdd(&gRlf, "  ", 2);
    gColumn += (uint32_t)n;
  } else {
    putf("%*.*s %*.*lX%c ", (int)nameWidth, (int)nameWidth, s->s_name, ASM_LIST_SYMBOL_DIGITS, ASM_LIST_SYMBOL_DIGITS,
         (unsigned long)v.v_offs, mark);
  }
  gSymLine += nameWidth + 7;
}

}  // namespace

void listing_symtab(void) {
  // A page just ended by newPageIfFull has pageLines 0 and gets no second form feed. The 0 set
  // next makes the first listed symbol print the table's header.
  if (gListing.formLength > 0 && gListing.pageLines > 0) put("\f");
  gListing.pageLines = 0;
  gSymLine = 0;
  sym_forEach(symtabEntry, nullptr);
  put("\n");
  if (gListing.formLength > 0 && gListing.pageLines > 0) put("\f");
  flushLine();
}

void listing_takeTime(void) {
  time_t now = time(nullptr);
  const char *t = ctime(&now);
  // ctime returns static storage that a later call may overwrite, hence the copy; a failed call
  // gives an empty text.
  size_t n = t != nullptr ? strcspn(t, "\n") : 0;
  char *copy = (char *)malloc(n + 1);
  if (copy == nullptr) abort();
  if (n > 0) memcpy(copy, t, n);
  copy[n] = 0;
  free((void *)gListing.time);
  gListing.time = copy;
}

// The stream is forgotten, not closed, and the title, subtitle and version are not freed: they
// stay with whoever set them. Text not yet flushed is dropped.
void listing_reset(void) {
  free(gLst.p);
  free(gRlf.p);
  gLst = gRlf = TextBuf{};
  free(gListing.queue);
  free((void *)gListing.time);
  gListing = ListingState{};
}
