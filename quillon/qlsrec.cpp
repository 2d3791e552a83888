// Motorola S-record images: identify, read into the model's data list, write it.
#include <cctype>
#include <cstring>

#include "alert.h"
#include "qlbytes.h"
#include "qlformat.h"
#include "qlmodel.h"
#include "vector.h"

// Recognises S-record text, loads its data records into the model and writes the model's data back
// as records. Identifying takes one line from the stream and leaves it consumed, so a caller that
// goes on to read must rewind first. Reading turns hex digits into an address and bytes for
// quil_add_data; writing cuts stored pieces into records of at most 16 data bytes.
enum { SR_LINE_MAX = 511 };

// strchr also matches the terminating zero of its set, so trailing zero bytes are cut along with
// the white space.
static void sr_chop(char *line, long *len) {
  while (*len > 0 && strchr("\t\n\v\f\r ", line[*len - 1])) line[--*len] = 0;
}

int quil_srec_identify(FILE *fp) {
  char line[SR_LINE_MAX + 1];
  int tooLong;
  long n = quil_read_line(fp, line, sizeof line, &tooLong);
  if (n < 2 || line[0] != 'S' || !isdigit((unsigned char)line[1])) return 0;
  sr_chop(line, &n);
  if (n % 2 != 0) return 0;
  for (long i = 1; i < n; i++)
    if (hex_digit((unsigned char)line[i]) > 15) return 0;
  return 1;
}

int quil_srec_read(FILE *fp, const char *name) {
  /* A whole record of 255 bytes is 514 characters, so the line buffer holds
  ** more than the identified first line; a longer line is malformed. */
  char line[2 * SR_LINE_MAX + 2];
  uint8_t bytes[256];
  int tooLong;
  long n;
  for (int lineNo = 1; (n = quil_read_line(fp, line, sizeof line, &tooLong)) >= 0; lineNo++) {
    if (line[0] != 'S') return 0;
    if (!isdigit((unsigned char)line[1])) return 1;
    int type = line[1] - '0';
    if (type == 0) continue;
    if (type > 3) return 1;
    sr_chop(line, &n);
    int alen = type + 1; /* address bytes */
    // 65535 makes the check below refuse a line too short to hold a count. The count covers
    // address, data and checksum: S1 with count 19 needs 4 + 2 * 18 = 40 characters, the checksum
    // left out.
    uint32_t count = n >= 4 ? hex_byte(line + 2) : 65535;
    /* The checksum is not verified, so a record may end with its data. */
    if (tooLong || count > 255 || count < (uint32_t)alen + 1 || 4 + 2 * ((long)count - 1) > n) {
      alert_msg(635, name, lineNo);
      return 0;
    }
    uint64_t addr = 0;
    for (int i = 0; i < alen; i++) {
      uint32_t b = hex_byte(line + 4 + 2 * i);
      if (b > 255) {
        alert_msg(635, name, lineNo);
        return 0;
      }
      addr = addr << 8 | b;
    }
    // Cannot wrap, since count was checked to be at least alen + 1.
    uint32_t len = count - alen - 1;
    const char *p = line + 4 + 2 * alen;
    for (uint32_t i = 0; i < len; i++) {
      uint32_t b = hex_byte(p + 2 * i);
      if (b > 255) {
        alert_msg(635, name, lineNo);
        return 0;
      }
      bytes[i] = (uint8_t)b;
    }
    if (len != 0) quil_add_data(addr, len, bytes, 0);
  }
  return 1;
}

static const char kHex[] = "0123456789ABCDEF";

static char *sr_byte(char *p, uint32_t b) {
  p[0] = kHex[(b >> 4) & 0xF];
  p[1] = kHex[b & 0xF];
  return p + 2;
}

int quil_srec_write(FILE *fp, const char *name) {
  char rec[2 + 2 * (1 + 4 + 16 + 1) + 2];
  Vector *data = quil_model.data;
  for (uint32_t i = 0; i < vec_size(data); i++) {
    const QuilData *d = (const QuilData *)vec_elementAt(data, i);
    for (uint64_t off = 0; off < d->da_len; off += 16) {
      uint64_t a = d->da_addr + off;
      uint32_t n = (uint32_t)(d->da_len - off < 16 ? d->da_len - off : 16);
      // The piece's first address picks the shortest form: 0xFFFF still gives S1, 0x10000 gives
      // S2.
      int alen = a > 0xFFFFFF ? 4 : a > 0xFFFF ? 3 : 2;
      uint32_t count = n + (uint32_t)alen + 1;
      uint32_t sum = count;
      char *p = rec;
      *p++ = 'S';
      *p++ = (char)('0' + alen - 1);
      p = sr_byte(p, count);
      for (int k = alen - 1; k >= 0; k--) {
        uint32_t b = (uint32_t)(a >> (8 * k)) & 0xFF;
        sum += b;
        p = sr_byte(p, b);
      }
      for (uint32_t k = 0; k < n; k++) {
        uint32_t b = d->da_data[off + k];
        sum += b;
        p = sr_byte(p, b);
      }
      // One byte 01 at 0x1000 sums to 04 + 10 + 00 + 01 = 15 in hex, so the checksum is EA.
      p = sr_byte(p, ~sum & 0xFF);
      *p++ = '\r';
      *p++ = '\n';
      fwrite(rec, 1, (size_t)(p - rec), fp);
    }
  }
  return 1;
}
