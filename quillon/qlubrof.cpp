// The UBROF dump: records read through one byte reader that keeps the
// check sum and the record log.
#include "qlubrof.h"

#include <cstring>

#include "alert.h"
#include "qlopt.h"

// Shifts the register left once per bit of the byte and applies the polynomial when the bit
// shifted out differs from the data bit. From register 0, byte 0x01 gives 0x8005 after its first
// bit; the next bit is 0 but a 1 falls out, so 0x000A ^ 0x8005 leaves 0x800F.
uint16_t ubrof_crc_byte(uint16_t crc, uint8_t byte) {
  for (int i = 0; i < 8; i++) {
    uint32_t bit = (byte >> i) & 1, out = (crc >> 15) & 1;
    crc = (uint16_t)(crc << 1);
    if (out != bit) crc ^= 0x8005;
  }
  return crc;
}

void quil_hexdump(const uint8_t *bytes, size_t n, uint64_t addr) {
  for (size_t at = 0; at < n; at += 16) {
    size_t k = n - at < 16 ? n - at : 16;
    printf("%04lX:", (unsigned long)(addr + at));
    for (size_t i = 0; i < k; i++) printf(" %02X", bytes[at + i]);
    // Padding keeps the character column aligned: with n = 20 the second line has k = 4 and gets
    // twelve blank cells.
    for (size_t i = k; i < 16; i++) printf("   ");
    printf(" ");
    for (size_t i = 0; i < k; i++) putchar(bytes[at + i] >= 0x20 && bytes[at + i] <= 0x7E ? bytes[at + i] : '.');
    printf("\n");
  }
}

// State of one pass over a file. logHead stays 0 until the log is full and then advances with each
// byte, so the oldest byte is at logHead in both cases.
struct UbReader {
  FILE *fp;
  uint16_t crc;
  uint8_t log[UBROF_LOG_MAX];
  size_t logLen;  /* bytes kept, at most UBROF_LOG_MAX */
  size_t logHead; /* where the oldest kept byte is once the log is full */
  int ended;      /* the file ended inside a record (1044 reported) */
  long pos;
};

// Starts a new check-sum span. pos and ended are left alone, since they describe the whole pass
// and not the span.
static void ub_clear(UbReader *r) {
  r->crc = 0;
  r->logLen = r->logHead = 0;
}

/* The next byte, folded into the check sum and kept in the log; 0xFF, and
** message 1044 the first time, past the end of the file. */
static uint8_t ub_byte(UbReader *r) {
  int c = getc(r->fp);
  if (c == EOF) {
    if (!r->ended) alert_msg(1044);
    r->ended = 1;
    return 0xFF;
  }
  r->pos++;
  uint8_t b = (uint8_t)c;
  r->crc = ubrof_crc_byte(r->crc, b);
  if (r->logLen < UBROF_LOG_MAX) {
    r->log[r->logLen++] = b;
  } else {
    // A full log overwrites its oldest byte, and the one after it becomes the oldest.
    r->log[r->logHead] = b;
    r->logHead = (r->logHead + 1) % UBROF_LOG_MAX;
  }
  return b;
}

static uint32_t ub_u16(UbReader *r) {
  // The high byte is read in a statement of its own because the operands of | have no fixed
  // evaluation order.
  uint32_t v = ub_byte(r);
  return v << 8 | ub_byte(r);
}

static uint32_t ub_u32(UbReader *r) {
  uint32_t v = ub_u16(r);
  return v << 16 | ub_u16(r);
}

/* A fixed-size block; 1045 when the file ends inside it. */
static int ub_block(UbReader *r, uint8_t *buf, uint32_t n) {
  // If the end was already reported, the block fails without a second message.
  int before = r->ended;
  for (uint32_t i = 0; i < n; i++) {
    int c = getc(r->fp);
    if (c == EOF) {
      if (!before) alert_msg(1045, n);
      r->ended = 1;
      return 0;
    }
    // The byte is only peeked at, so that an end of file here gives 1045 and not the 1044 of
    // ub_byte; it is then read again through ub_byte to enter the check sum and the log.
    ungetc(c, r->fp);
    buf[i] = ub_byte(r);
  }
  return 1;
}

static void ub_string(UbReader *r, char *buf) {
  uint32_t n = ub_byte(r);
  for (uint32_t i = 0; i < n; i++) buf[i] = (char)ub_byte(r);
  buf[n] = 0;
}

struct UbStamp {
  uint32_t sec, min, hour, day, month, year;
};

static UbStamp ub_stamp(UbReader *r) {
  UbStamp s;
  s.sec = ub_byte(r);
  s.min = ub_byte(r);
  s.hour = ub_byte(r);
  s.day = ub_byte(r);
  s.month = ub_byte(r);
  s.year = ub_byte(r) + 1900u;
  return s;
}

// Only upper limits are tested: day 0 and month 0 pass, and the year is not looked at.
static int ub_stampValid(const UbStamp &s) { return s.sec <= 59 && s.min <= 59 && s.hour <= 23 && s.day <= 31 && s.month <= 12; }

int ubrof_identify(FILE *fp) {
  UbReader *r = new UbReader{};
  r->fp = fp;
  int c = getc(fp);
  int ok = 0;
  if (c == 0xA5) {
    UbStamp s = ub_stamp(r);
    // The ended test is needed as well: if only the year byte were missing, it would read as 0xFF
    // and the stamp would still pass.
    ok = !r->ended && ub_stampValid(s);
  }
  delete r;
  return ok;
}

/* The log in reading order. */
static void ub_dumpLog(const UbReader *r) {
  uint8_t ordered[UBROF_LOG_MAX];
  size_t n = r->logLen;
  // Before the log is full logHead is 0, so the index is simply i; with an empty log the loop does
  // not run and the modulo is never taken by zero.
  for (size_t i = 0; i < n; i++) ordered[i] = r->log[(r->logHead + i) % n];
  quil_hexdump(ordered, n, 0);
}

// Reads and prints the record whose tag was just consumed. Returns 1 to go on and 0 to stop the
// dump; done is set only by the end tag. seg and addr belong to the caller because an origin
// record sets them for the data records that follow.
static int ub_record(UbReader *r, uint8_t tag, uint32_t *seg, uint32_t *addr, int *done) {
  int verbose = quil_opt.verbosity >= 1;
  char name[256];
  uint8_t b[16];
  switch (tag) {
  case 0xFF: *done = 1; return 1;
  case 0x3F: {
    long at = r->pos - 1;
    // Taken before the stored sum is read, since those two bytes are folded in too; the tag itself
    // is already included.
    uint16_t want = r->crc;
    size_t covered = r->logLen; /* through the tag; at most the kept bytes */
    uint32_t sum = ub_u16(r);
    if (r->ended) return 0;
    if (sum == want) {
      if (verbose) printf("CRC matched at %lX\n", (unsigned long)at);
      ub_clear(r);
      return 1;
    }
    alert_msg(1049, (unsigned long)covered, (unsigned)want);
    if (verbose) ub_dumpLog(r);
    return 0;
  }
  case 0xBD: {
    static const uint8_t kWant[13] = {0x00, 0x00, 0x05, 0xBA, 0x02, 0xBE, 0xFF, 0xBF, 0x02, 0xC0, 0xFF, 0xC1, 0x05};
    uint32_t version = ub_byte(r);
    if (!ub_block(r, b, 13)) return 0;
    printf("UBROF version %d\n", (int)version);
    if (memcmp(b, kWant, 13) != 0) {
      printf("Funny BD record; should be:\nBD 06 ");
      for (uint8_t w : kWant) printf("%02X ", w);
      printf("\nbut was:\nBD %02X ", version);
      for (int i = 0; i < 13; i++) printf("%02X ", b[i]);
      printf("\n");
    }
    return 1;
  }
  case 0x01:
  case 0x02: {
    uint32_t first = ub_byte(r);
    if (first != 0) {
      uint32_t cpu = ub_byte(r), lang = ub_byte(r), day = ub_byte(r), month = ub_byte(r), year = ub_byte(r);
      ub_string(r, name);
      if (day > 31 || month > 12) {
        alert_msg(1051);
        return 0;
      }
      printf("Program: \"%s\" %d/%d/%d ", name, (int)year + 1900, (int)month, (int)day);
      printf(" version %d, language 0x%0X, ", (int)first, lang);
      if (lang == 0) printf("(Assembler) ");
      else if (lang == 0x10) printf("(C) ");
      static const char *const kBits[4] = {"8 bit ", "16 bit ", "32 bit ", "segmented  "};
      // Bits 1 and 2 of cpu choose the width and bit 0 the bit order: cpu 3 gives index 1, "16 bit
      // ", with normal bit order.
      printf("%s", kBits[(cpu >> 1) & 3]);
      if (cpu & 1) printf("normal bit order");
      printf("\n");
      return 1;
    }
    /* A segment description: three bytes after the leading 0; the leading
    ** byte stands fourth, so all four are 0 exactly when the three are. */
    uint32_t v[4];
    for (int i = 0; i < 3; i++) v[i] = ub_byte(r);
    v[3] = first;
    ub_string(r, name);
    uint32_t flags = ub_byte(r), count = ub_byte(r);
    printf("Segment: ");
    if (v[0] | v[1] | v[2] | v[3]) printf("%02X %02X %02X %02X ", v[0], v[1], v[2], v[3]);
    printf("\"%s\" flags 0x%X\nStart\tLength\n", name, flags);
    // count can be up to 255, so the loop also stops at the end of the file instead of printing
    // rows made of 0xFF bytes.
    for (uint32_t i = 0; i < count && !r->ended; i++) {
      uint32_t start = ub_u32(r), len = ub_u32(r);
      printf("0x%04lX\t0x%04lX\n", (unsigned long)start, (unsigned long)len);
    }
    printf("\n");
    return 1;
  }
  case 0x51:
    *seg = ub_byte(r);
    *addr = ub_u32(r);
    if (verbose) printf("Origin 0x%lX in segment %d\n", (unsigned long)*addr, (int)*seg);
    return 1;
  case 0x39: {
    // A length byte is at most 255, so data always holds the record. The address then moves on by
    // n: after origin 0x100, 16 bytes of data put the next record at 0x110.
    uint32_t n = ub_byte(r);
    uint8_t data[256];
    for (uint32_t i = 0; i < n; i++) data[i] = ub_byte(r);
    printf("Data: %d bytes in seg %d at 0x%lX\n", (int)n, (int)*seg, (unsigned long)*addr);
    if (verbose) quil_hexdump(data, n, *addr);
    *addr += n;
    return 1;
  }
  case 0x47: {
    uint32_t line = ub_u16(r), sg = ub_u16(r), last = ub_u16(r), flags = ub_byte(r), value = ub_u16(r);
    printf("Statement: line %u", line);
    if (last != line) printf("-%u", last);
    printf(" seg %X flags ", sg);
    printf("%X %X\n", flags, value);
    return 1;
  }
  case 0xC0:
    if (!ub_block(r, b, 6)) return 0;
    printf("C0 record: %02X %02X %02X %02X %02X %02X\n", b[0], b[1], b[2], b[3], b[4], b[5]);
    return 1;
  case 0x52: {
    if (!ub_block(r, b, 5)) return 0;
    ub_string(r, name);
    UbStamp s = ub_stamp(r);
    printf("Debug record: ");
    static const uint8_t kPlain[5] = {0x00, 0xB9, 0x00, 0x00, 0x00};
    if (memcmp(b, kPlain, 5) != 0) printf("%02X %02X %02X %02X %02X ", b[0], b[1], b[2], b[3], b[4]);
    printf("\"%s\" ", name);
    if (!ub_stampValid(s)) {
      alert_msg(1050);
      return 0;
    }
    printf("modified %d/%d/%d %02d:%02d:%02d\n", (int)s.year, (int)s.month, (int)s.day, (int)s.hour, (int)s.min,
           (int)s.sec);
    return 1;
  }
  case 0x53: {
    uint32_t a = ub_byte(r), c = ub_byte(r);
    printf("Aux record: 0x%02X ", a);
    printf("0x%02X\n", c);
    return 1;
  }
  case 0x54: {
    uint32_t a = ub_byte(r), c = ub_byte(r);
    ub_string(r, name);
    printf("Translator: 0x%02X ", a);
    printf("0x%02X ", c);
    printf("\"%s\"\n", name);
    return 1;
  }
  case 0x4A: {
    // Nothing is printed, but the bytes must be consumed so that the next tag is read from the
    // right place; a string follows only after the marker 0x11.
    ub_u16(r);
    if (ub_byte(r) == 0x11) ub_string(r, name);
    return 1;
  }
  case 0x4C: {
    uint32_t scope = ub_byte(r), kind = ub_u16(r), a = ub_u32(r);
    ub_string(r, name);
    if (!ub_block(r, b, 3)) return 0;
    static const char *const kScope[6] = {nullptr, "public/abs ", "public/reloc ", "local/abs ", "local/reloc ", "external "};
    static const char *const kKind[8] = {nullptr, "CODE ", "DATA ", "XDATA ", "IDATA ", "BIT ", "REGISTER ", "CONST "};
    printf("Symbol; ");
    // The range test keeps the null entry 0 and values past the table out of printf; such values
    // are printed in hex.
    if (scope >= 1 && scope <= 5) printf("%s", kScope[scope]);
    else printf("type?? 0x%02X ", scope);
    if (kind >= 1 && kind <= 7) printf("%s", kKind[kind]);
    else printf("segment 0x%X ", kind);
    printf("addr = 0x%lX ", (unsigned long)a);
    printf(" \"%s\"", name);
    if (b[0] | b[1] | b[2]) printf(" %02X %02X %02X", b[0], b[1], b[2]);
    printf("\n");
    return 1;
  }
  // An unknown tag gives no length to skip by, so the dump cannot find the next record and stops.
  default: alert_msg(1052); return 0;
  }
}

int ubrof_dump(FILE *fp) {
  UbReader *r = new UbReader{};
  r->fp = fp;
  int result = 0;
  int c = getc(fp);
  if (c == EOF) {
    alert_msg(1044);
    delete r;
    return 1;
  }
  ungetc(c, fp);
  ub_clear(r);
  if (ub_byte(r) != 0xA5) {
    alert_msg(1047);
    delete r;
    return 0;
  }
  UbStamp s = ub_stamp(r);
  // Tested before the stamp, so a file cut short in its header gets 1044 alone and not 1048 too.
  if (r->ended) {
    delete r;
    return 0;
  }
  if (!ub_stampValid(s)) {
    alert_msg(1048);
    delete r;
    return 0;
  }
  printf("UBROF file: %d/%d/%d %02d:%02d:%02d ", (int)s.year, (int)s.month, (int)s.day, (int)s.hour, (int)s.min, (int)s.sec);
  uint32_t seg = 0, addr = 0;
  for (;;) {
    uint8_t tag = ub_byte(r);
    // Must come before ub_record: a missing tag reads as 0xFF, which is also the end tag, and a
    // truncated file would pass as complete.
    if (r->ended) break;
    int done = 0;
    if (!ub_record(r, tag, &seg, &addr, &done)) break;
    if (done) {
      result = 1;
      break;
    }
  }
  delete r;
  return result;
}
