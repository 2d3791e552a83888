// The hex tool's checksums: parsing, reservation, the passes and the algorithms.
#include "mxcheck.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "alert.h"
#include "mximage.h"
#include "mxopt.h"

// Turns each checksum request into an entry of mxck, marks the cells its result will occupy, then
// walks the image's blocks and feeds their bytes through begin, add and finish. The calls must
// come in that order: parse, reserve, compute. A checksum waits only while its range holds a
// reserved cell, so without the reservation it would be computed over cells whose final value is
// still to come. Each entry goes from pending to stored, and its result buffer belongs to mxck
// until the reset frees it.
MxCheckState mxck;

struct MxCkCode {
  int code, width;
};
// Keeps the code and width of each MXCK_CODES row and drops the text. A code added there is
// accepted by the parser at once, but adds nothing up until mxck_add has a case for it.
static const MxCkCode kCodes[] = {
#define MXCK_ROW(code, width, what) {code, width},
    MXCK_CODES(MXCK_ROW)
#undef MXCK_ROW
};

// The buffers are freed before the struct is cleared, since mxck holds the pointers; with n back
// at 0, a second call frees nothing.
void mxck_reset(void) {
  for (int i = 0; i < mxck.n; i++) free(mxck.specs[i].result);
  mxck = MxCheckState{};
}

/* ---------------------------------------------------------------- parsing */

/* The control letter c after the "@": the lower-case letter first. */
static const char *mx_control(const char *at, char c) {
  // The search covers all the text after the "@", so the controls may come in any order.
  const char *q = strchr(at, c);
  return q != nullptr ? q : strchr(at, toupper((unsigned char)c));
}

/* A decimal at p (no sign): 1 with *v and *end set, 0 when there is none. */
static int mx_decimal(const char *p, long *v, const char **end) {
  // strtol alone would also take leading blanks and a sign.
  if (!isdigit((unsigned char)*p)) return 0;
  char *e;
  *v = strtol(p, &e, 10);
  *end = e;
  return 1;
}

// The end of the number is ignored here, because other controls may follow it.
static uint32_t mx_ckHex(const char *p) {
  uint32_t v;
  const char *end;
  if (!mxopt_number(p, MXNUM_HEX, &v, &end)) usage_error(MXH_CK);
  return v;
}

void parse_checksum_spec(const char *value, int forced) {
  if (mxck.n == MXCK_MAX) alert_fatal(1198, "-CK", MXCK_MAX);
  CkSpec s{};
  s.code = 1;
  // mx_resultAt divides by perTrail, so it must be at least 1 even without a trailing code.
  s.perTrail = 1;
  s.skipCount = 1;
  s.forced = forced;
  s.state = MXCK_PENDING;
  const char *p = value;
  uint32_t start, end, dest;
  // Each call moves p past the number it read, so these tests depend on running from left to
  // right.
  if (!mxopt_number(p, MXNUM_HEX, &start, &p) || *p != '-' || !mxopt_number(p + 1, MXNUM_HEX, &end, &p) ||
      *p != '@' || !mxopt_number(p + 1, MXNUM_HEX, &dest, &p))
    usage_error(MXH_CK);
  const char *at = strchr(value, '@') + 1;
  const char *q;
  if ((q = strchr(at, '+')) != nullptr) s.init = mx_ckHex(q + 1);
  long w = 0;
  int widthGiven = 0;
  if ((q = mx_control(at, 'w')) != nullptr) {
    const char *d = q + 1, *e;
    // The sign picks the byte order and the size picks the width: "w2" is two bytes, high byte
    // first, "w-2" two bytes, low byte first.
    int neg = *d == '-';
    if (*d == '-' || *d == '+') d++;
    if (!mx_decimal(d, &w, &e) || w == 0) usage_error(MXH_CK);
    if (neg) w = -w;
    widthGiven = 1;
  }
  if ((q = mx_control(at, 't')) != nullptr) {
    const char *d = q + 1, *e;
    // The length of the trailing code comes from the digits written, leading zeros included and
    // "0x" left out: "t0034" gives two bytes, 00 and 34.
    if (d[0] == '0' && (d[1] == 'x' || d[1] == 'X')) d += 2;
    int digits = 0;
    while (isxdigit((unsigned char)d[digits])) digits++;
    s.trail = mx_ckHex(q + 1);
    s.trailBytes = digits / 2;
    if (d[digits] == '.') {
      long k;
      if (!mx_decimal(d + digits + 1, &k, &e) || k < 1 || k > 255) usage_error(MXH_CK);
      s.perTrail = (int)k;
    }
  }
  if ((q = mx_control(at, 'g')) != nullptr) {
    char *e;
    // Base 0 accepts a sign and a C prefix, so "g-5" selects the reflected CRC and "g010" is
    // octal, code 8.
    long g = strtol(q + 1, &e, 0);
    if (e == q + 1) usage_error(MXH_CK);
    s.code = (int)g;
  }
  if ((q = mx_control(at, 'p')) != nullptr) s.poly = mx_ckHex(q + 1);
  if ((q = mx_control(at, 'r')) != nullptr) {
    long r;
    const char *e;
    if (!mx_decimal(q + 1, &r, &e)) alert_msg(2061);
    else if (r != 0 && r != 2) alert_msg(2062, "0 (disabled) or 2");
    else s.reverse = (int)r;
  }
  if ((q = mx_control(at, 's')) != nullptr) {
    long sw, k;
    const char *e;
    if (!mx_decimal(q + 1, &sw, &e)) {
      alert_msg(2075);
    } else if (sw == 1) {
      alert_msg(2074, "0 (disabled) or greater than 1");
    } else if (sw >= 2) {
      /* The count checks matter only where bytes are skipped: "s0" and
      ** "s0.<n>" (the driver's "s0.1") mean no skipping. */
      s.skipWidth = (int)sw;
      if (*e == '.') {
        if (!mx_decimal(e + 1, &k, &e)) alert_msg(2077);
        else if (k < 1 || k >= sw) alert_msg(2076, "non-zero and less than the skip width");
        else s.skipCount = (int)k;
      }
      if (s.skipCount >= s.skipWidth) s.skipWidth = 0;
    }
  }

  int known = 0;
  for (const MxCkCode &c : kCodes)
    if (c.code == s.code) {
      known = 1;
      s.width = c.width;
    }
  if (!known) {
    alert_msg(1240, s.code);
    return;
  }
  // Width 0 in the table means that w must supply it. Code 10 keeps its 32 bytes from the table,
  // and w is compared with 256, the same size in bits.
  if (s.width == 0) {
    if (abs(s.code) == 5 && s.poly == 0) alert_msg(2060);
    if (!widthGiven || labs(w) > 4) alert_fatal(948);
    s.width = (int)labs(w);
  } else if (s.code == 10 && labs(w) != 256) {
    alert_msg(2072);
  }
  s.msbFirst = widthGiven && w > 0;
  if (end < start) alert_fatal(949);
  s.start = mximg_addr(start);
  s.end = mximg_end(end);
  s.dest = mximg_addr(dest);
  // Reversal works on whole 16-bit words, so the range must start even and end odd, such as 0x100
  // to 0x1FF; otherwise it is reported and switched off.
  if (s.reverse) {
    int bad = 0;
    if (s.start % 2) {
      alert_msg(2063, "start");
      bad = 1;
    }
    if ((s.end + 1) % 2) {
      alert_msg(2063, "end");
      bad = 1;
    }
    if (bad) s.reverse = 0;
  }
  if (s.trailBytes > 0) {
    if (s.width < s.perTrail) alert_msg(2078, s.perTrail, s.width);
    else if (s.width % s.perTrail) alert_msg(2079, s.width, s.perTrail);
  }
  s.result = (uint8_t *)calloc((size_t)s.width, 1);
  if (s.result == nullptr) alert_fatal(299, (unsigned)s.width, "checksum result");
  mxck.specs[mxck.n++] = s;
}

/* ---------------------------------------------------------------- layout */

/* Result byte l sits at dest + l + (l / k) * t; the t trailing bytes follow
** each group of k result bytes (and a last, shorter group). */
static uint32_t mx_resultAt(const CkSpec *s, int l) {
  // With dest 0x100, four result bytes, k = 2 and t = 1, the result goes to 0x100, 0x101, 0x103
  // and 0x104, and the trailing bytes to 0x102 and 0x105.
  return s->dest + (uint32_t)l + (uint32_t)(l / s->perTrail) * (uint32_t)s->trailBytes;
}

// The most significant byte comes first. Shifting a 32-bit value by 32 or more is undefined, so
// bytes beyond the value's four are given as 0.
static uint8_t mx_trailByte(const CkSpec *s, int j) {
  int shift = 8 * (s->trailBytes - 1 - j);
  return shift < 32 ? (uint8_t)(s->trail >> shift) : 0;
}

static void mx_storeTrails(const CkSpec *s, uint8_t kind) {
  if (s->trailBytes == 0) return;
  for (int l = 0; l < s->width; l++) {
    // Only the last byte of a group, or of the whole result, is followed by a trailing code.
    if ((l + 1) % s->perTrail != 0 && l != s->width - 1) continue;
    uint32_t a = mx_resultAt(s, l) + 1;
    for (int j = 0; j < s->trailBytes; j++) store_cell(mx_trailByte(s, j), a + (uint32_t)j, kind);
  }
}

// Trailing codes get their final bytes here and mx_computeOne does not write them again, so a
// range that covers them needs no wait.
void mxck_reserve(void) {
  for (int i = 0; i < mxck.n; i++) {
    const CkSpec *s = &mxck.specs[i];
    uint8_t forced = s->forced ? MXK_FORCED : 0;
    for (int l = 0; l < s->width; l++) store_cell(0, mx_resultAt(s, l), (uint8_t)(MXK_RESERVED | forced));
    mx_storeTrails(s, (uint8_t)(MXK_TRAIL | forced));
  }
}

/* ---------------------------------------------------------------- algorithms */

static uint64_t mx_fold8(uint64_t x) { return (x & 0xFF) + ((x >> 8) & 0xFF); }
// A carry can remain: 0x1FFFF becomes 0xFFFF + 1 = 0x10000. That is why mxck_finish folds once
// more.
static uint64_t mx_fold16(uint64_t x) { return (x & 0xFFFF) + ((x >> 16) & 0xFFFF); }
/* Code 9 folds every 256 bytes, so its sums outgrow 16 bits: the whole high
** part is added back, keeping the sums exact modulo 255. */
static uint64_t mx_foldWide(uint64_t x) { return (x & 0xFF) + (x >> 8); }

void mxck_begin(const CkSpec *s, MxCkAcc *acc) {
  *acc = MxCkAcc{};
  int c = abs(s->code);
  // A shift by 64 or more is undefined, hence the separate case for wide results.
  uint64_t bits = s->width >= 8 ? ~(uint64_t)0 : ((uint64_t)1 << (8 * s->width)) - 1;
  acc->a = c >= 7 && c <= 9 ? 0 : s->init;
  if (s->code == -5) {
    /* A reflected CRC shifts right: bits above the width would move into
    ** the result, so the initial value is taken within the width. */
    acc->a &= bits;
    // Mirrors the polynomial within the width: for two bytes, 0x1021 becomes 0x8408.
    for (int i = 0; i < 8 * s->width; i++)
      if (s->poly >> i & 1) acc->rpoly |= (uint64_t)1 << (8 * s->width - 1 - i);
  }
  if (s->code == 10) sha256_init(&acc->sha);
}

void mxck_add(const CkSpec *s, MxCkAcc *acc, uint8_t byte, uint32_t x) {
  uint64_t b = byte;
  switch (s->code) {
  case 1: acc->a += b; break;
  case -1: acc->a -= b; break;
  // The weight comes from the address, not from the place in the range: 34 at 0x100 and 12 at
  // 0x101 add 0x1234, while a range that starts at an odd address begins with a high byte.
  case 2: acc->a += b << (8 * (x % 2)); break;
  case -2: acc->a -= b << (8 * (x % 2)); break;
  case 3: acc->a += b << (8 * (x % 3)); break;
  case -3: acc->a -= b << (8 * (x % 3)); break;
  case 4: acc->a += b << (8 * (x % 4)); break;
  case -4: acc->a -= b << (8 * (x % 4)); break;
  case 5: {
    // Only bit top decides each step, so bits pushed above the width do no harm until the mask
    // drops them. With width 1, polynomial 0x07 and a zero start, byte 01 shifts to 0x80, then
    // gives 0x107, masked to 0x07.
    int top = 8 * s->width - 1;
    acc->a ^= b << (8 * (s->width - 1));
    for (int i = 0; i < 8; i++) acc->a = (acc->a >> top & 1) ? (acc->a << 1) ^ s->poly : acc->a << 1;
    acc->a &= top >= 63 ? ~(uint64_t)0 : ((uint64_t)1 << (top + 1)) - 1;
    break;
  }
  case -5:
    acc->a ^= b;
    for (int i = 0; i < 8; i++) acc->a = (acc->a & 1) ? (acc->a >> 1) ^ acc->rpoly : acc->a >> 1;
    break;
  case 7: case -7: case 9: case -9:
    acc->a += b;
    acc->b += acc->a;
    acc->n++;
    // Twenty bytes is the limit for mx_fold8, which drops bits above 15. Both sums are at most 510
    // after a fold, so b stays within 510 + 20 * 510 + 210 * 255 = 64260; for 21 bytes the bound
    // would be 70125.
    if (s->code == 7 && acc->n == 20) {
      acc->a = mx_fold8(acc->a);
      acc->b = mx_fold8(acc->b);
      acc->n = 0;
    } else if (s->code == 9 && acc->n == 256) {
      acc->a = mx_foldWide(acc->a);
      acc->b = mx_foldWide(acc->b);
      acc->n = 0;
    }
    break;
  case 8: case -8:
    acc->a += b << (8 * (x % 2));
    // The second sum moves only once the odd address has completed a word.
    if (x % 2) {
      acc->b += acc->a;
      acc->n++;
      if (s->code == 8 && acc->n == 256) {
        acc->a = mx_fold16(acc->a);
        acc->b = mx_fold16(acc->b);
        acc->n = 0;
      }
    }
    break;
  case 10: sha256_update(&acc->sha, &byte, 1); break;
  }
}

// Bytes 1, 2, 3 under code 7 give a = 6 and b = 1 + 3 + 6 = 10, so v is 0x0A06.
void mxck_finish(CkSpec *s, MxCkAcc *acc) {
  uint64_t v = acc->a;
  switch (s->code) {
  case 7:
    // The first fold is for bytes added since the last one and leaves at most 510; the next brings
    // that within a byte.
    if (acc->n != 0) acc->a = mx_fold8(acc->a), acc->b = mx_fold8(acc->b);
    acc->a = mx_fold8(acc->a);
    acc->b = mx_fold8(acc->b);
    v = (acc->a & 0xFF) | acc->b << 8;
    break;
  case 9:
    if (acc->n != 0) acc->a = mx_foldWide(acc->a), acc->b = mx_foldWide(acc->b);
    do acc->a = mx_foldWide(acc->a); while (acc->a > 0xFF);
    do acc->b = mx_foldWide(acc->b); while (acc->b > 0xFF);
    v = acc->a | acc->b << 8;
    break;
  case -7: case -9: v = (acc->a & 0xFF) | acc->b << 8; break;
  case 8:
    if (acc->n != 0) acc->a = mx_fold16(acc->a), acc->b = mx_fold16(acc->b);
    acc->a = mx_fold16(acc->a);
    acc->b = mx_fold16(acc->b);
    v = acc->b << 16 | (acc->a & 0xFFFF);
    break;
  case -8: v = acc->b << 16 | (acc->a & 0xFFFF); break;
  // The hash goes straight into the result buffer, so the byte split below must not run.
  case 10: sha256_final(&acc->sha, s->result); return;
  }
  // The buffer holds the low byte first whatever the w sign; mx_computeOne turns it round when
  // storing.
  for (int l = 0; l < s->width; l++) s->result[l] = (uint8_t)(v >> (8 * l));
}

/* ---------------------------------------------------------------- passes */

/* One attempt at s: 1 when its result was stored, 0 when its range still
** holds a reservation. */
static int mx_computeOne(CkSpec *s) {
  MemBlock *b = mximg_blockFrom(s->start);
  if (b == nullptr) alert_fatal(2071, s->start);
  // The block found may begin after the start of the range, so the walk begins at the later of the
  // two.
  uint32_t x = s->start > b->base ? s->start : b->base;
  if (s->reverse) x++;
  int i = (int)(x - b->base);
  MxCkAcc acc;
  mxck_begin(s, &acc);
  int voids = 0;
  for (;;) {
    /* A reversed walk is over once a word starts past the end. */
    if ((s->reverse ? x & ~1u : x) > s->end) break;
    // With skip width 4 and count 1, addresses ending in 3, 7, B and F are left out.
    if (!(s->skipWidth && (int)(x % (uint32_t)s->skipWidth) >= s->skipWidth - s->skipCount))
      mxck_add(s, &acc, b->data[i], x);
    // The kind is tested for skipped bytes as well, so a reservation on one of them also delays
    // the checksum. Unused cells are added with the data they hold and lead only to the warning.
    uint8_t k = b->kind[i];
    if (MXK_WHO(k) == MXK_UNUSED || MXK_WHO(k) == MXK_DELETE) voids = 1;
    // Nothing has been stored yet, so the entry stays pending and a later pass starts again with a
    // new accumulator.
    if (k == MXK_RESERVED) return 0;
    int step;
    // The reversed order is 0x101, 0x100, 0x103, 0x102. Each byte keeps its own address, so the
    // plain sums are unchanged, while a CRC or hash differs.
    if (!s->reverse) step = 1;
    else step = x % 2 ? -1 : 3;  /* second byte, then first, then the next word's second */
    if (x == 0xFFFFFFFFu || (step == 3 && x + 3 < x)) break;
    x += (uint32_t)step;
    i += step;
    // A gap between blocks adds nothing and does not count as unused cells.
    if (i >= 64) {
      b = b->next;
      if (b == nullptr || b->base > s->end) break;
      x = b->base + (s->reverse ? 1 : 0);
      i = (int)(x - b->base);
    }
  }
  mxck_finish(s, &acc);
  for (int l = 0; l < s->width; l++)
    store_cell(s->result[s->msbFirst ? s->width - 1 - l : l], mx_resultAt(s, l), MXK_RESULT);
  s->state = MXCK_STORED;
  // Warned about only after storing, so an entry that waits several passes is reported once.
  if (voids) alert_msg(963);
  return 1;
}

void mxck_compute(void) {
  // If entry 0 covers the result of entry 1, the first pass stores 1, the second stores 0, and the
  // third stores nothing and ends the loop.
  for (int stored = 1; stored;) {
    stored = 0;
    for (int i = 0; i < mxck.n; i++)
      if (mxck.specs[i].state == MXCK_PENDING) stored |= mx_computeOne(&mxck.specs[i]);
  }
  for (int i = 0; i < mxck.n; i++)
    if (mxck.specs[i].state == MXCK_PENDING) alert_fatal(945, mxck.specs[i].start, mxck.specs[i].end);
}
