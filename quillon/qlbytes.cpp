// Byte-order access, LEB128 and the text helpers of the converter.
#include "qlbytes.h"

#include <cctype>
#include <cstddef>

// Converts integers to and from bytes in either byte order, codes LEB128 numbers, and reads
// hexadecimal and case-insensitive text. Four byte loops do the fixed-width work; thin wrappers
// give them a width and fill one table per byte order. The quil_ functions pick a table through
// qb_order on each access, so code that changes the shared flag for a while must put it back. The
// LEB128 and text functions do not look at the flag.
QuilBytesState quil_bytes;

void quil_bytes_reset(void) { quil_bytes.bigEndian = 0; }

/* n bytes, least significant first. */
static uint64_t qb_getLe(const uint8_t *p, int n) {
  uint64_t v = 0;
  // Starting at the highest byte leaves p[0] in the low bits: 34 12 gives 0x12, then 0x1234.
  for (int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
  return v;
}

static uint64_t qb_getBe(const uint8_t *p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; i++) v = (v << 8) | p[i];
  return v;
}

// Bits of v above n bytes are dropped without notice. The returned end pointer lets lePut128 chain
// two calls.
static uint8_t *qb_putLe(uint8_t *p, uint64_t v, int n) {
  for (int i = 0; i < n; i++, v >>= 8) p[i] = (uint8_t)v;
  return p + n;
}

// Fills from the last byte backwards, so the low byte of v lands at p[n - 1].
static uint8_t *qb_putBe(uint8_t *p, uint64_t v, int n) {
  for (int i = n - 1; i >= 0; i--, v >>= 8) p[i] = (uint8_t)v;
  return p + n;
}

static uint64_t le16(const uint8_t *p) { return qb_getLe(p, 2); }
static uint64_t le32(const uint8_t *p) { return qb_getLe(p, 4); }
static uint64_t le64(const uint8_t *p) { return qb_getLe(p, 8); }
static void le128(const uint8_t *p, uint64_t *lo, uint64_t *hi) {
  *lo = qb_getLe(p, 8);
  *hi = qb_getLe(p + 8, 8);
}
static uint8_t *lePut16(uint8_t *p, uint64_t v) { return qb_putLe(p, v, 2); }
static uint8_t *lePut32(uint8_t *p, uint64_t v) { return qb_putLe(p, v, 4); }
static uint8_t *lePut64(uint8_t *p, uint64_t v) { return qb_putLe(p, v, 8); }
static uint8_t *lePut128(uint8_t *p, uint64_t lo, uint64_t hi) { return qb_putLe(qb_putLe(p, lo, 8), hi, 8); }

static uint64_t be16(const uint8_t *p) { return qb_getBe(p, 2); }
static uint64_t be32(const uint8_t *p) { return qb_getBe(p, 4); }
static uint64_t be64(const uint8_t *p) { return qb_getBe(p, 8); }
static void be128(const uint8_t *p, uint64_t *lo, uint64_t *hi) {
  *hi = qb_getBe(p, 8);
  *lo = qb_getBe(p + 8, 8);
}
static uint8_t *bePut16(uint8_t *p, uint64_t v) { return qb_putBe(p, v, 2); }
static uint8_t *bePut32(uint8_t *p, uint64_t v) { return qb_putBe(p, v, 4); }
static uint8_t *bePut64(uint8_t *p, uint64_t v) { return qb_putBe(p, v, 8); }
static uint8_t *bePut128(uint8_t *p, uint64_t lo, uint64_t hi) { return qb_putBe(qb_putBe(p, hi, 8), lo, 8); }

const QuilByteOrder quil_byteOrders[2] = {
    {le16, le32, le64, le128, lePut16, lePut32, lePut64, lePut128},
    {be16, be32, be64, be128, bePut16, bePut32, bePut64, bePut128},
};

/* The table in force; any non-zero flag means big-endian. */
static const QuilByteOrder *qb_order(void) { return &quil_byteOrders[quil_bytes.bigEndian != 0]; }

uint64_t quil_get8(const uint8_t *p) { return p[0]; }
uint64_t quil_get16(const uint8_t *p) { return qb_order()->get16(p); }
uint64_t quil_get32(const uint8_t *p) { return qb_order()->get32(p); }
uint64_t quil_get64(const uint8_t *p) { return qb_order()->get64(p); }
void quil_get128(const uint8_t *p, uint64_t *lo, uint64_t *hi) { qb_order()->get128(p, lo, hi); }
uint8_t *quil_put8(uint8_t *p, uint64_t v) {
  p[0] = (uint8_t)v;
  return p + 1;
}
uint8_t *quil_put16(uint8_t *p, uint64_t v) { return qb_order()->put16(p, v); }
uint8_t *quil_put32(uint8_t *p, uint64_t v) { return qb_order()->put32(p, v); }
uint8_t *quil_put64(uint8_t *p, uint64_t v) { return qb_order()->put64(p, v); }
uint8_t *quil_put128(uint8_t *p, uint64_t lo, uint64_t hi) { return qb_order()->put128(p, lo, hi); }

// The loop body runs before the test, so 0 still yields one byte. 300 gives 0xAC (low seven bits
// 0x2C plus the continuation bit), then 0x02.
uint32_t uleb128_put(uint8_t **cursor, uint64_t value) {
  uint8_t *p = *cursor;
  do {
    uint8_t b = value & 0x7F;
    value >>= 7;
    if (value != 0) b |= 0x80;
    *p++ = b;
  } while (value != 0);
  uint32_t n = (uint32_t)(p - *cursor);
  *cursor = p;
  return n;
}

uint32_t sleb128_put(uint8_t **cursor, int64_t value) {
  uint8_t *p = *cursor;
  for (;;) {
    uint8_t b = value & 0x7F;
    value >>= 7; /* arithmetic: the sign is kept */
    // Stopping needs both a remainder that is pure sign and a bit 6 that agrees with it, since the
    // reader extends from that bit. 64 leaves 0 but has bit 6 set, so it becomes C0 00; -64 leaves
    // -1 with bit 6 set and fits in 40.
    int last = (value == 0 && !(b & 0x40)) || (value == -1 && (b & 0x40));
    *p++ = last ? b : (uint8_t)(b | 0x80);
    if (last) break;
  }
  uint32_t n = (uint32_t)(p - *cursor);
  *cursor = p;
  return n;
}

uint64_t uleb128_get(const uint8_t **cursor) {
  const uint8_t *p = *cursor;
  uint64_t v = 0;
  unsigned shift = 0;
  uint8_t b;
  do {
    b = *p++;
    // Shifting a 64-bit value by 64 or more is undefined, so the payload of overlong encodings is
    // ignored while their bytes are still consumed.
    if (shift < 64) v |= (uint64_t)(b & 0x7F) << shift;
    shift += 7;
  } while (b & 0x80);
  *cursor = p;
  return v;
}

int64_t sleb128_get(const uint8_t **cursor) {
  const uint8_t *p = *cursor;
  uint64_t v = 0;
  unsigned shift = 0;
  uint8_t b;
  do {
    b = *p++;
    if (shift < 64) v |= (uint64_t)(b & 0x7F) << shift;
    shift += 7;
  } while (b & 0x80);
  // For the single byte 7F, v is 0x7F and shift is 7; setting every bit from 7 up gives -1.
  if (shift < 64 && (b & 0x40)) v |= ~(uint64_t)0 << shift;
  *cursor = p;
  return (int64_t)v;
}

uint32_t hex_digit(int c) {
  if (c >= '0' && c <= '9') return (uint32_t)(c - '0');
  if (c >= 'A' && c <= 'F') return (uint32_t)(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return (uint32_t)(c - 'a' + 10);
  return 65535;
}

uint32_t hex_byte(const char *text) {
  uint32_t hi = hex_digit((unsigned char)text[0]);
  // Returning here keeps text[1] unread when text[0] is the terminator.
  if (hi > 15) return 65535;
  uint32_t lo = hex_digit((unsigned char)text[1]);
  if (lo > 15) return 65535;
  return hi * 16 + lo;
}

uint32_t hex_word(const char *text) {
  uint32_t hi = hex_byte(text);
  /* The low pair lies past the terminator when the high pair is cut short. */
  uint32_t lo = (text[0] != 0 && text[1] != 0) ? hex_byte(text + 2) : 65535;
  return hi * 256 + lo;
}

char *stristr(const char *text, const char *pattern) {
  if (text == nullptr || *text == 0) return nullptr;
  // An empty pattern matches at the start, but only for a non-empty text, because the text is
  // tested first.
  if (pattern == nullptr || *pattern == 0) return (char *)text;
  for (const char *t = text; *t; t++) {
    size_t i = 0;
    while (pattern[i] && t[i] && tolower((unsigned char)t[i]) == tolower((unsigned char)pattern[i])) i++;
    if (pattern[i] == 0) return (char *)t;
  }
  return nullptr;
}

char *strichr(const char *text, int c) {
  if (text == nullptr) return nullptr;
  int lc = tolower((unsigned char)c);
  // The loop ends before the terminator, so searching for character 0 gives null.
  for (const char *t = text; *t; t++)
    if (tolower((unsigned char)*t) == lc) return (char *)t;
  return nullptr;
}

char *strupper(char *text) {
  // A null text passes through and is returned as null. The unsigned char cast matters because
  // toupper is undefined for negative values other than EOF.
  for (char *t = text; t && *t; t++) *t = (char)toupper((unsigned char)*t);
  return text;
}

char *strlower(char *text) {
  for (char *t = text; t && *t; t++) *t = (char)tolower((unsigned char)*t);
  return text;
}
