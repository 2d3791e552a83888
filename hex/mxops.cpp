// The hex tool's image operations: find/replace/delete, masks, serial
// numbers, strings and fills.
#include "mxops.h"

#include <cctype>
#include <cstring>
#include <strings.h>

#include "alert.h"
#include "mxhex.h"
#include "mximage.h"
#include "mxlog.h"
#include "mxopt.h"

// Turns the image options into specifications and later applies them to the image. The mxops_opt
// functions check the text, scale addresses by mximg.unit and append to the lists in mxops, or to
// mximg.masks for -MASK; a unit set afterwards would not change what is already scaled. The
// mxops_run functions pass their bytes to store_cell, so masks and the conflict rule apply to them
// too. Searches look at input bytes and so need the inputs in the image; unforced fills take just
// the cells still unused.
MxOpsState mxops;

void mxops_reset(void) { mxops = MxOpsState{}; }

/* The count of hex digits at p. */
static int mx_hexRun(const char *p) {
  int n = 0;
  while (isxdigit((unsigned char)p[n])) n++;
  return n;
}

/* The value of the first n (at most 16) hex digits at p; 2032 past 32 bits. */
static uint32_t mx_hexDigits(const char *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) {
    int c = (unsigned char)p[i];
    v = v << 4 | (uint64_t)(isdigit(c) ? c - '0' : tolower(c) - 'a' + 10);
    if (v > 0xFFFFFFFFu) alert_fatal(2032, 32);
  }
  return (uint32_t)v;
}

/* "<start>-<end>" in hex at *p: the scaled range (fatal 951 when end is
** below start); *p is left after it. */
static void mx_range(const char **p, MxHelpId row, uint32_t *start, uint32_t *end) {
  uint32_t s, e;
  if (!mxopt_number(*p, MXNUM_HEX, &s, p) || **p != '-' || !mxopt_number(*p + 1, MXNUM_HEX, &e, p)) usage_error(row);
  if (e < s) alert_fatal(951);
  *start = mximg_addr(s);
  *end = mximg_end(e);
}

/* ---------------------------------------------------------------- -MASK */

void mxops_optMask(const char *value) {
  if (mximg.nMasks == MXIMG_MAX_MASKS) alert_fatal(1198, "-MASK", MXIMG_MAX_MASKS);
  MaskSpec m{};
  int n = mx_hexRun(value);
  if (n < 2 || n > 2 * MXIMG_MASK_BYTES + 1) alert_fatal(1204, "-MASK", MXIMG_MASK_BYTES);
  if (n % 2) alert_msg(1203, "-MASK");
  m.len = (uint32_t)(n / 2);
  // Bytes keep the order of the text: FF0F gives FFh for even addresses and 0Fh for odd ones. An
  // odd last digit is left out, but p below still skips it.
  for (uint32_t i = 0; i < m.len; i++) m.bytes[i] = (uint8_t)mx_hexDigits(value + 2 * i, 2);
  const char *p = value + n;
  if (*p++ != '@') usage_error(MXH_MASK);
  mx_range(&p, MXH_MASK, &m.start, &m.end);
  if (*p != 0) usage_error(MXH_MASK);
  mximg.masks[mximg.nMasks++] = m;
}

/* ---------------------------------------------------------------- -FIND */

/* A code of exactly 2 * width hex digits at *p (1201 otherwise). */
static uint32_t mx_findCode(const char **p, int width) {
  int n = mx_hexRun(*p);
  if (n != 2 * width) alert_fatal(1201);
  uint32_t v = mx_hexDigits(*p, n);
  *p += n;
  return v;
}

void mxops_optFind(const char *value) {
  if (mxops.nFinds == MXOPS_MAX_FINDS) alert_fatal(1198, "-FIND", MXOPS_MAX_FINDS);
  FindSpec f{};
  const char *p = value;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  int n = mx_hexRun(p);
  if (n < 2 || n > 17) alert_fatal(1204, "-FIND", 8);
  if (n % 2) alert_msg(1203, "-FIND");
  f.width = n / 2;
  f.code = mx_hexDigits(p, 2 * f.width);
  p += n;
  f.mask = 0xFFFFFFFFu;
  if (*p == 'M' || *p == 'm') {
    p++;
    f.mask = mx_findCode(&p, f.width);
  }
  if (*p++ != '@') usage_error(MXH_FIND);
  mx_range(&p, MXH_FIND, &f.start, &f.end);
  f.align = 1;
  strcpy(f.title, "OPCode");
  // The modifiers may come in any order, except that a title runs on to the comma or the end and
  // so has to be the last.
  while (*p != 0 && *p != ',') {
    if (*p == '/') {
      uint32_t a;
      if (!mxopt_number(p + 1, MXNUM_HEX, &a, &p)) usage_error(MXH_FIND);
      if (a == 0) alert_fatal(1245, "-FIND /align");
      f.align = mximg_addr(a);
    } else if (*p == 'w' || *p == 'W') {
      f.warn = 1;
      p++;
    } else if (*p == 't' || *p == 'T') {
      int i = 0;
      for (p++; *p != 0 && *p != ','; p++)
        if (i < MXOPS_TITLE_MAX) f.title[i++] = *p == '#' ? ' ' : *p;
      f.title[i] = 0;
    } else {
      usage_error(MXH_FIND);
    }
  }
  // The first address is rounded up to a multiple of align: 101h with align 4 becomes 104h, and
  // the search steps on from there.
  if (f.start % f.align) f.start += f.align - f.start % f.align;
  if (*p == ',') {
    p++;
    if (strncasecmp(p, "REPLACE=", 8) == 0) {
      p += 8;
      f.replace = 1;
      f.replaceMask = 0xFFFFFFFFu;
      f.replaceCode = mx_findCode(&p, f.width);
      if (*p == 'M' || *p == 'm') {
        p++;
        f.replaceMask = mx_findCode(&p, f.width);
      }
      if (*p != 0) usage_error(MXH_REPLACE);
    } else if (strncasecmp(p, "DELETE", 6) == 0 && (p[6] == 0 || isspace((unsigned char)p[6]))) {
      f.del = 1;
    } else {
      usage_error(MXH_FIND);
    }
  }
  mxops.finds[mxops.nFinds++] = f;
}

/* The value of the width input bytes at a, or 0 when one of them is not
** input data (or forced): *ok tells. */
static uint64_t mx_findValue(uint32_t a, int width, int *ok) {
  uint64_t v = 0;
  *ok = 0;
  for (int i = 0; i < width; i++) {
    int c;
    MemBlock *b = find_cell(a + (uint32_t)i, &c);
    // Replaced and deleted cells have kinds below MXK_INPUT1, so bytes changed by one match are
    // not matched again at a later address or by another search.
    if (b == nullptr || b->kind[c] < MXK_INPUT1) return 0;
    // The lowest address holds the low byte: 34h 12h reads as 1234h.
    v |= (uint64_t)b->data[c] << (8 * i);
  }
  *ok = 1;
  return v;
}

static void mx_runFind(FindSpec *f) {
  // A shift by 64 is undefined, so width 8 gets its mask directly.
  uint64_t wmask = f->width >= 8 ? ~(uint64_t)0 : ((uint64_t)1 << (8 * f->width)) - 1;
  mxlog_searchStart(f->title, f->width, f->code, f->mask);
  for (uint32_t a = f->start; a < f->end; a += f->align) {
    /* An address in a gap cannot match: go on at the first aligned
    ** address of the next block. */
    MemBlock *next = mximg_blockFrom(a);
    if (next == nullptr) break;
    if (next->base > a) {
      // The step is rounded up to whole aligns, in 64 bits so that it cannot wrap: from 10h with
      // align 3 and the next block at 80h, 70h grows to 72h and a becomes 82h.
      uint64_t to = a + ((uint64_t)(next->base - a) + f->align - 1) / f->align * f->align;
      if (to >= f->end) break;
      a = (uint32_t)to;
    }
    int ok;
    uint64_t v = mx_findValue(a, f->width, &ok);
    if (ok && ((v ^ f->code) & f->mask & wmask) == 0) {
      f->count++;
      if (f->warn) alert_msg(1212, f->title, 2 * f->width, (unsigned long)v, (unsigned long)a);
      uint64_t nv = 0;
      // Bits outside replaceMask keep their found value: 1234h with code 00FFh and mask 00FFh
      // becomes 12FFh. The log shows nv as it is before store_cell applies the masks.
      if (f->replace) nv = (((uint64_t)f->replaceCode & f->replaceMask) | (v & ~(uint64_t)f->replaceMask)) & wmask;
      mxlog_searchMatch(f->width, v, a, f->replace ? 1 : f->del ? 2 : 0, nv);
      for (int i = 0; i < f->width; i++) {
        if (f->replace) store_cell((uint8_t)(nv >> (8 * i)), a + (uint32_t)i, MXK_REPLACE);
        else if (f->del) store_cell(0, a + (uint32_t)i, MXK_DELETE);
      }
    }
    if (a + f->align < a) break;
  }
  if (f->count == 0) mxlog_searchNone();
}

void mxops_runFinds(void) {
  if (mxops.nFinds == 0) return;
  mxlog_searchBegin();
  // The last -FIND goes first; what it replaces or deletes is out of reach for those given before
  // it.
  for (int i = mxops.nFinds - 1; i >= 0; i--) mx_runFind(&mxops.finds[i]);
  mxlog_searchEnd();
}

/* ---------------------------------------------------------------- -SERIAL */

void mxops_optSerial(const char *value, int forced) {
  if (strchr(value, ',') != nullptr) usage_error(MXH_SERIAL);
  if (mxops.nSerials == MXOPS_MAX_SERIALS) alert_fatal(1198, "-SERIAL", MXOPS_MAX_SERIALS);
  SerialSpec s{};
  s.forced = forced;
  const char *p = value;
  int n = mx_hexRun(p[0] == '0' && (p[1] == 'x' || p[1] == 'X') ? p + 2 : p);
  if (n > 8) alert_fatal(956, 4);
  if (!mxopt_number(p, MXNUM_HEX, &s.value, &p)) usage_error(MXH_SERIAL);
  // Leading zeros count and an odd digit takes a whole byte: 001 and 0001 both give two bytes.
  s.bytes = (n + 1) / 2;
  if ((*p == '+' || *p == '-') && !mxopt_signedNumber(p, MXNUM_HEX, &s.increment, &p)) usage_error(MXH_SERIAL);
  if (*p++ != '@' || !mxopt_number(p, MXNUM_HEX, &s.address, &p)) usage_error(MXH_SERIAL);
  s.address = mximg_addr(s.address);
  s.repeat = 1;
  // Copies adjoin by default. This interval is already in bytes; one given in the option is
  // multiplied by the unit below.
  s.interval = (uint32_t)s.bytes;
  while (*p != 0) {
    if (*p == 'r' || *p == 'R') {
      if (!mxopt_number(p + 1, MXNUM_DEC, &s.repeat, &p)) usage_error(MXH_SERIAL);
    } else if (*p == '+' || *p == '-') {
      if (!mxopt_signedNumber(p, MXNUM_HEX, &s.interval, &p)) usage_error(MXH_SERIAL);
      s.interval *= mximg.unit;
    } else {
      usage_error(MXH_SERIAL);
    }
  }
  mxops.serials[mxops.nSerials++] = s;
}

void mxops_runSerials(void) {
  for (int i = mxops.nSerials - 1; i >= 0; i--) {
    const SerialSpec *s = &mxops.serials[i];
    uint8_t kind = (uint8_t)(MXK_SERIAL | (s->forced ? MXK_FORCED : 0));
    uint32_t addr = s->address, value = s->value;
    for (uint32_t r = 0; r < s->repeat; r++) {
      // High byte first: 1234h is stored as 12h 34h. Bits carried beyond the field are lost, so a
      // one-byte FFh with increment 1 goes on with 00h.
      for (int j = 0; j < s->bytes; j++)
        store_cell((uint8_t)(value >> (8 * (s->bytes - 1 - j))), addr + (uint32_t)j, kind);
      addr += s->interval;
      value += s->increment;
    }
  }
}

/* ---------------------------------------------------------------- -STRING, -STRPACK */

void mxops_optString(const char *value, int packed, int forced) {
  MxHelpId row = packed ? MXH_STRPACK : MXH_STRING;
  const char *eq = strchr(value, '=');
  if (value[0] != '@' || eq == nullptr) usage_error(row);
  if (mxops.nStrings == MXOPS_MAX_STRINGS) alert_fatal(1198, "-STRING/-STRPACK", MXOPS_MAX_STRINGS);
  StringSpec s{};
  s.packed = packed;
  s.forced = forced;
  const char *p;
  if (!mxopt_number(value + 1, MXNUM_HEX, &s.address, &p)) usage_error(row);
  s.address = mximg_addr(s.address);
  if (!packed && (*p == 't' || *p == 'T')) {
    /* Half the characters from after the "t" to the "=", the "=" counted. */
    s.trailBytes = (int)(eq - p) / 2;
    // For t1234= the count above is 5 / 2 = 2 bytes; the digits read here give only the value.
    if (!mxopt_number(p + 1, MXNUM_HEX, &s.trail, &p)) usage_error(row);
  }
  if (p != eq) usage_error(row);
  // The text is not copied: value has to stay valid until mxops_runStrings.
  s.text = eq + 1;
  mxops.strings[mxops.nStrings++] = s;
}

void mxops_runStrings(void) {
  for (int i = mxops.nStrings - 1; i >= 0; i--) {
    const StringSpec *s = &mxops.strings[i];
    uint8_t forced = s->forced ? MXK_FORCED : 0;
    uint32_t a = s->address;
    const unsigned char *t = (const unsigned char *)s->text;
    size_t len = strlen(s->text);
    if (!s->packed) {
      // k reaches len, so the terminating zero is stored too, with its own trailing bytes: the
      // text A with the one-byte trail 34h gives 41h 34h 00h 34h.
      for (size_t k = 0; k <= len; k++) {
        store_cell(t[k], a++, (uint8_t)(MXK_STRING | forced));
        // The trail goes high byte first; bytes above the fourth are 0, since shifting 32 bits
        // that far is undefined.
        for (int j = s->trailBytes - 1; j >= 0; j--)
          store_cell(j < 4 ? (uint8_t)(s->trail >> (8 * j)) : 0, a++, (uint8_t)(MXK_TRAIL | forced));
      }
      continue;
    }
    /* Pairs as 14-bit words, low byte first; a pair starting at the end is
    ** the word 0, and the pair holding the end is the last one. */
    for (size_t k = 0;; k += 2) {
      // c2 is read only when c1 is not the end, which keeps the read within the text. AB gives 41h
      // << 7 | 42h = 20C2h, stored as C2h 20h, and then the word 0; A alone gives 2080h and stops.
      unsigned c1 = t[k], c2 = c1 != 0 ? t[k + 1] : 0;
      unsigned w = c1 != 0 ? (c1 << 7 | (c2 & 0x7F)) : 0;
      store_cell((uint8_t)w, a++, (uint8_t)(MXK_STRING | forced));
      store_cell((uint8_t)(w >> 8), a++, (uint8_t)(MXK_STRING | forced));
      if (c1 == 0 || c2 == 0) break;
    }
  }
}

/* ---------------------------------------------------------------- -FILL */

void mxops_optFill(const char *value, int forced) {
  if (mxops.nFills == MXOPS_MAX_FILLS) alert_fatal(1198, "-FILL", MXOPS_MAX_FILLS);
  FillSpec f{};
  f.forced = forced;
  const char *p = value;
  uint32_t width = 2;
  if (*p == 'w' || *p == 'W') {
    if (p[1] < '1' || p[1] > '9' || p[2] != ':') usage_error(MXH_FILL);
    width = (uint32_t)(p[1] - '0');
    p += 3;
  }
  for (;;) {
    uint32_t v;
    if (!mxopt_number(p, MXNUM_DEC, &v, &p)) usage_error(MXH_FILL);
    if (f.len + width > MXOPS_FILL_BYTES) alert_fatal(1204, "-FILL", MXOPS_FILL_BYTES);
    // Low byte first, cut or zero-padded to width: 0x3FFF gives FFh 3Fh at the default width and
    // FFh 3Fh 00h with w3.
    for (uint32_t i = 0; i < width; i++) f.pattern[f.len++] = i < 4 ? (uint8_t)(v >> (8 * i)) : 0;
    if (*p != ',') break;
    p++;
  }
  if ((p[0] == '+' || p[0] == '-') && p[1] == '=') {
    int down = p[0] == '-';
    // Only a pattern of one value can step; f.len > width means a list was given.
    if (f.len > width || !mxopt_number(p + 2, MXNUM_DEC, &f.increment, &p)) usage_error(MXH_FILL);
    if (down) f.increment = 0u - f.increment;
  }
  uint32_t s, e;
  if (*p++ != '@' || !mxopt_number(p, MXNUM_DEC, &s, &p)) usage_error(MXH_FILL);
  e = s;
  if (*p == ':' && !mxopt_number(p + 1, MXNUM_DEC, &e, &p)) usage_error(MXH_FILL);
  if (*p == ',' && strcasecmp(p + 1, "data") == 0) f.dataRowsOnly = 1;
  else if (*p != 0) usage_error(MXH_FILL);
  if (e < s) alert_fatal(951);
  // The 64-bit count keeps the full address range from wrapping to 0. Addresses 0 to 4 in unit 1
  // with a two-byte pattern leave 1 over and give message 2031.
  if (((uint64_t)(e - s) + 1) * mximg.unit % f.len != 0) alert_msg(2031);
  f.start = mximg_addr(s);
  f.end = mximg_end(e);
  mxops.fills[mxops.nFills++] = f;
}

// The pattern is aligned to address 0, not to the start of the fill. It steps after its last byte
// is taken: 01h 00h with increment 1 gives 01h 00h, then 02h 00h. The step is kept in f, so each
// address has to be asked for once and in ascending order; it also counts where store_cell then
// drops the byte.
uint8_t fill_byte(FillSpec *f, uint32_t a) {
  uint32_t i = a % f->len;
  uint8_t b = f->pattern[i];
  if (f->increment != 0 && i == f->len - 1) {
    uint32_t n = f->len < 4 ? f->len : 4, v = 0;
    for (uint32_t k = 0; k < n; k++) v |= (uint32_t)f->pattern[k] << (8 * k);
    v += f->increment;
    for (uint32_t k = 0; k < n; k++) f->pattern[k] = (uint8_t)(v >> (8 * k));
  }
  return b;
}

/* Fills a to end (both inclusive, a <= end). */
static void mx_fillSpan(FillSpec *f, uint32_t a, uint32_t end) {
  uint8_t kind = (uint8_t)(MXK_FILL | (f->forced ? MXK_FORCED : 0));
  // The end test follows the store, because a <= end would hold forever with end at FFFFFFFFh.
  for (;; a++) {
    store_cell(fill_byte(f, a), a, kind);
    if (a == end) break;
  }
}

/* A row holds data other than fill when one of its cells has a kind byte
** other than 0, 1 and 8. */
static int mx_rowHoldsData(uint32_t row, uint32_t len) {
  for (uint32_t i = 0; i < len; i++) {
    int c;
    MemBlock *b = find_cell(row + i, &c);
    if (b != nullptr && b->kind[c] != MXK_UNUSED && b->kind[c] != MXK_FILL && b->kind[c] != MXK_DELETE) return 1;
    if (row + i == 0xFFFFFFFFu) break;
  }
  return 0;
}

void mxops_runFills(void) {
  // An unforced fill leaves used cells alone, so where two of them overlap the one given first
  // wins.
  for (int i = 0; i < mxops.nFills; i++) {
    FillSpec *f = &mxops.fills[i];
    if (!f->dataRowsOnly) {
      mx_fillSpan(f, f->start, f->end);
      continue;
    }
    uint32_t len = (uint32_t)mxhex.recordLength;
    // row has 64 bits, so that stepping past FFFFFFFFh ends the loop instead of wrapping.
    for (uint64_t row = f->start - f->start % len; row <= f->end; row += len) {
      /* Rows before the next block hold nothing: go on at its row. */
      MemBlock *next = mximg_blockFrom((uint32_t)row);
      if (next == nullptr || next->base > f->end) break;
      // Block bases need not be row starts: with len 48 and the next base at 100h the row is F0h.
      if (next->base > row + len - 1) row = next->base - next->base % len;
      if (!mx_rowHoldsData((uint32_t)row, len)) continue;
      uint64_t last = row + len - 1 < f->end ? row + len - 1 : f->end;
      mx_fillSpan(f, (uint32_t)row, (uint32_t)last);
    }
  }
}
